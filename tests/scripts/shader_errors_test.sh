#!/usr/bin/env bash
# The watch's mapper (brimvale_watch --map), which shows each driver message
# of the program's diagnostics again at its file, line and column: fed the
# program's output with logs in each driver's published form (only Mesa runs
# here), it passes every line on and adds the mapped ones after each block.
# VS Code's problem matchers (.vscode/tasks.json) must take each of those
# lines, with its file and line.
# Usage: shader_errors_test.sh SOURCE_DIR WATCH
set -euo pipefail
source_dir=$1
watch=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
# the stages' files of one extension: the stage is told by src/shader_files.h
mkdir -p "$scratch/shaders" "$scratch/src"
printf 'line %s of the vertex stage\n' 1 2 3 4 5 6 7 8 9 10 >"$scratch/shaders/first.glsl"
printf 'line %s of the fragment stage\n' 1 2 3 4 5 6 7 8 9 10 >"$scratch/shaders/second.glsl"
# line 11: a comment of letters beyond ASCII before the error, which an
# editor counts one column each (in bytes, 32); line 12: a tab, counted as
# one
printf '/* caf\xc3\xa9 \xe2\x80\x94 \xc3\xbc */ fragColor = colour\n\tfragColor = colour\n' >>"$scratch/shaders/second.glsl"
printf 'constexpr const char* vertexShaderFile = "first.glsl";\nconstexpr const char* fragmentShaderFile = "second.glsl";\n' \
  >"$scratch/src/shader_files.h"
compile='ERROR::SHADER_COMPILATION_ERROR of type: '
dash=' -- --------------------------------------------------- -- '

# name | where the log's form comes from | the stage | its log, lines split
# by ";" | what is added, lines split by ";", where "caret N" is the line of
# a caret under column N
cases=(
  "Mesa|this machine's Mesa (llvmpipe)|FRAGMENT|0:8(19): error: \`colour' undeclared;0:8(14): error: cannot construct \`vec4' from a non-numeric data type;|shaders/second.glsl:8:19: error: \`colour' undeclared;    8 | line 8 of the fragment stage;caret 19;shaders/second.glsl:8:14: error: cannot construct \`vec4' from a non-numeric data type;    8 | line 8 of the fragment stage;caret 14"
  "Mesa warning|this machine's Mesa|VERTEX|0:3(1): warning: extension not supported|shaders/first.glsl:3:1: warning: extension not supported;    3 | line 3 of the vertex stage;caret 1"
  "NVIDIA|andykorth/Pencil.Gaming#48 quotes 0(106) : error C0000|FRAGMENT|0(8) : error C1008: undefined variable \"colour\"|shaders/second.glsl:8: error: C1008: undefined variable \"colour\";    8 | line 8 of the fragment stage"
  "NVIDIA's link log|patriciogonzalezvivo/glslViewer#51 quotes one|PROGRAM|Vertex info;-----------;(0) : error C0000: syntax error, unexpected \$end;;Fragment info;-------------;0(9) : warning C7011: implicit cast from \"int\" to \"float\"|shaders/first.glsl: link error: (0) : error C0000: syntax error, unexpected \$end;shaders/second.glsl:9: warning: C7011: implicit cast from \"int\" to \"float\";    9 | line 9 of the fragment stage"
  "AMD|stuntrally/stuntrally3#46 quotes one|VERTEX|ERROR: 0:10: 'colour' : undeclared identifier ;ERROR: 1 compilation errors.  No code generated.|shaders/first.glsl:10: error: 'colour' : undeclared identifier ;   10 | line 10 of the vertex stage"
  "AMD's older driver|yvt/openspades#144 quotes one, with its header|VERTEX|Vertex shader failed to compile with the following errors:;ERROR: 0:7: error(#143) Undeclared identifier: colour;ERROR: error(#273) 1 compilation errors.  No code generated|shaders/first.glsl:7: error: (#143) Undeclared identifier: colour;    7 | line 7 of the vertex stage"
  "Mesa after letters beyond ASCII|this machine's Mesa, whose column is of its text without the comment|FRAGMENT|0:11(14): error: \`colour' undeclared|shaders/second.glsl:11:28: error: \`colour' undeclared;   11 | /* café — ü */ fragColor = colour;caret 28"
  "Mesa after a tab|this machine's Mesa|FRAGMENT|0:12(14): error: \`colour' undeclared|shaders/second.glsl:12:14: error: \`colour' undeclared;   12 | 	fragColor = colour;tabbed caret 14"
  "Apple|assumed: AMD's form without the count|FRAGMENT|ERROR: 0:8: Use of undeclared identifier 'colour'|shaders/second.glsl:8: error: Use of undeclared identifier 'colour'"';    8 | line 8 of the fragment stage'
  "no place|this machine's Mesa|VERTEX|syntax error, unexpected end of file|shaders/first.glsl: error: syntax error, unexpected end of file"
  "link|this machine's Mesa|PROGRAM|error: linking with uncompiled/unspecialized shader|shaders/first.glsl: link error: linking with uncompiled/unspecialized shader;shaders/second.glsl: link error: linking with uncompiled/unspecialized shader"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name _ stage log added <<<"$entry"
  while [[ $added =~ tabbed\ caret\ ([0-9]+) ]]; do
    added=${added/"tabbed caret ${BASH_REMATCH[1]}"/"      | "$'\t'"$(printf "%$((BASH_REMATCH[1] - 2))s")^"}
  done
  while [[ $added =~ caret\ ([0-9]+) ]]; do
    added=${added/"caret ${BASH_REMATCH[1]}"/"      | $(printf "%$((BASH_REMATCH[1] - 1))s")^"}
  done
  header="$compile$stage"
  [ "$stage" = PROGRAM ] && header='ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM'
  printf '4.5 (Core Profile) Mesa 22.3.6\n%s\n%s\n%s\n' "$header" "${log//;/$'\n'}" "$dash" >"$scratch/out.txt"
  { cat "$scratch/out.txt"; printf '%s\n' "${added//;/$'\n'}"; } >"$scratch/wanted.txt"
  # as Windows and a terminal end lines too
  sed 's/$/\r/' "$scratch/out.txt" >"$scratch/out-crlf.txt"
  for input in out.txt out-crlf.txt; do
    "$watch" --map "$scratch" <"$scratch/$input" >"$scratch/got.txt"
    diff "$scratch/wanted.txt" "$scratch/got.txt" >"$scratch/diff.txt" ||
      { fail "$name ($input): not as compilers print it:"; cat "$scratch/diff.txt" >&2; }
  done
  printf '%s\n' "${added//;/$'\n'}" | grep '^shaders/' >>"$scratch/placed.txt"
done

# each through VS Code's problem matchers, as VS Code runs them on the
# watch's output, with a shader open in the editor: a problem at its file
# and line, or on the file where it has no line
task="Brimvale_Shaders: run and watch"
{ echo "== changed: shaders/second.glsl"; cat "$scratch/placed.txt"; echo "== screenshot: shot.png"; } |
  python3 "$source_dir/tests/support/vscode_tasks.py" "$source_dir/.vscode/tasks.json" "$task" "$scratch" \
    "$scratch/shaders/second.glsl" >"$scratch/problems.txt" || fail "VS Code would not read .vscode/tasks.json's matchers"
while IFS= read -r line; do
  file=${line%%:*}
  place=0:0
  [[ $line =~ ^[^:]+:([0-9]+):([0-9]+:)?\  ]] && place=${BASH_REMATCH[1]}:${BASH_REMATCH[2]:-1:}
  place=${place%:}
  grep -qF "$scratch/$file:$place:" "$scratch/problems.txt" ||
    { echo "FAILED: VS Code shows no problem at $file:$place for: $line" >&2; failed=1; }
done <"$scratch/placed.txt"

# a C++ build's errors, as the watch shows a rebuild's, at their file, line
# and column: GCC's (with its "fatal error"), and Clang's (the libcxx
# preset's compiler, and macOS's)
mkdir -p "$scratch/src"
: >"$scratch/src/keyboard.cpp"
cxx=(
  "$scratch/src/keyboard.cpp:12:5: error: 'wireframe' was not declared in this scope"
  "$scratch/src/keyboard.cpp:1:10: fatal error: GLFW/glfw4.h: No such file or directory"
  "$scratch/src/keyboard.cpp:14:9: error: use of undeclared identifier 'wireframe'"
)
printf '%s\n' "== changed: src/keyboard.cpp" "${cxx[@]}" "== the build failed (above); the program runs on as it was, watching on" |
  python3 "$source_dir/tests/support/vscode_tasks.py" "$source_dir/.vscode/tasks.json" "$task" "$scratch" \
    "$scratch/shaders/second.glsl" >"$scratch/problems.txt" || fail "VS Code would not read .vscode/tasks.json's matchers"
for line in "${cxx[@]}"; do
  place=${line#"$scratch/src/keyboard.cpp:"}
  grep -qF "$scratch/src/keyboard.cpp:${place%%: *}: error: ${place#*: *error: }" "$scratch/problems.txt" ||
    { echo "FAILED: VS Code shows no problem for: $line" >&2; failed=1; }
done
[ "$failed" -eq 0 ] || exit 1
echo "passed: each driver's form is shown at its file, line and column"
