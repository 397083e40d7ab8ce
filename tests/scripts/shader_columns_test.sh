#!/usr/bin/env bash
# The column of a compile error, as this machine's Mesa counts it, mapped back
# to the file's by the watch's mapper: the real program is run on
# fragment stages with an undeclared `colour` after comments, tabs, runs of
# blanks, a continued line, a macro, a #line and CR LF line ends, and the
# mapped place must be where `colour` is in the file, with the caret under
# it; after a function-like macro no column is given, and no caret.
# Usage: shader_columns_test.sh EXPECTED_SH PROGRAM SOURCE_DIR WATCH
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
source_dir=$3
watch=$4
# shellcheck source=../../scripts/lib/headless_x.sh
source "$source_dir/scripts/lib/headless_x.sh"
scratch=$(mktemp -d)
xvfb_pid=
trap 'end_child "$xvfb_pid"; rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}
start_xvfb "$scratch" "$expected_screen" || { echo "FAILED: no Xvfb" >&2; exit 1; }
cp "$source_dir/shaders/$vertex_shader_file" "$scratch/"
fragment=$fragment_shader_file

# name | the fragment stage's text (printf %b) | the column is given
cases=(
  "indented|    fragColor = colour;|yes"
  "tabs and runs of blanks|\t\tfragColor    =     colour;|yes"
  "block comments before it| /* one */ /* two */   fragColor = colour;|yes"
  "a comment over two lines|    /* a\n  long comment */ fragColor = colour;|yes"
  "a continued line|    fragColor = vec4(1.0) + \\\\\n  \t  colour;|yes"
  "an object-like macro before it|#define X (1.0 + 2.0)\n    fragColor = vec4(X, colour);|yes"
  "a long line|$(printf '%1500s')fragColor = colour;|yes"
  "a function-like macro before it|#define F(a) (a)\n    fragColor = vec4(F(1.0), colour);|no"
)
for entry in "${cases[@]}" "#line|#line 100\n    fragColor = colour;|yes" "CR LF|    fragColor = colour;|crlf"; do
  IFS='|' read -r name body column <<<"$entry"
  printf '#version 330 core\nin vec3 vertexColor;\nout vec4 fragColor;\nvoid main()\n{\n%b\n}\n' "$body" >"$scratch/$fragment"
  [ "$column" = crlf ] && sed -i 's/$/\r/' "$scratch/$fragment"
  # where `colour` is in the file
  read -r line col < <(awk '{ i = index($0, "colour") } i { print NR, i; exit }' "$scratch/$fragment")
  # emptied here: the program's run opens it only once it has started, and
  # the last case's output must not pass for this one's
  : >"$scratch/raw.txt"
  (cd "$scratch" && exec timeout 120 "$program" >"$scratch/raw.txt" 2>&1) &
  run=$!
  # its diagnostics end with the link block's closing line; it then runs
  # on, drawing the background
  for _ in $(seq 600); do
    awk '/PROGRAM_LINKING_ERROR/ { link = 1 } link && /^ -- -+ -- *$/ { found = 1 } END { exit !found }' \
      "$scratch/raw.txt" && break
    child_runs "$run" || break
    sleep 0.1
  done
  end_child "$run" || true
  wait "$run" || true
  "$watch" --map "$scratch" VERTEX="$vertex_shader_file" FRAGMENT="$fragment" <"$scratch/raw.txt" >"$scratch/out.txt"
  placed=$(grep -A 2 "^$fragment:[0-9:]*: error: \`colour' undeclared" "$scratch/out.txt" || true)
  if [ "$column" = no ]; then
    wanted="$fragment:$line: error: \`colour' undeclared"
    [ "$(head -n 1 <<<"$placed")" = "$wanted" ] && ! grep -q '\^$' <<<"$placed" ||
      fail "$name: wanted '$wanted' without a caret, got: $placed"
    continue
  fi
  [ "$(head -n 1 <<<"$placed")" = "$fragment:$line:$col: error: \`colour' undeclared" ] ||
    { fail "$name: wanted $fragment:$line:$col, got: $placed"; continue; }
  # the caret under the c of colour, tabs kept
  text=$(sed -n "${line}p" "$scratch/$fragment" | tr -d '\r')
  [ "$(sed -n 3p <<<"$placed")" = "      | $(printf '%s' "${text:0:col-1}" | tr -c '\t' ' ')^" ] ||
    fail "$name: the caret is not under colour: $placed"
done
[ "$failed" -eq 0 ] || exit 1
echo "passed: Mesa's columns are mapped to the file's, with the caret under the fault"
