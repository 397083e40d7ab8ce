# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, expected_*
# The command blocks of the README and docs/ that run on Linux, run as
# written in a fresh copy, and the sample outputs printed there (and the
# zip's README.txt's Mesa line), against real runs (the driver's version
# line aside). A block that no entry below
# names fails the case: say how it is checked, or why it is left out.
# needs: xdotool xwd pngtopnm

# each fenced block of the source's README.md and docs/*.md into blocks/, one file each
# (PAGE.N.LANG), its indentation taken off
mkdir -p "$scratch/blocks"
python3 - "$source_dir" "$scratch/blocks" <<'PY'
import pathlib
import re
import sys

tree, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
for page in [tree / "README.md", *sorted((tree / "docs").glob("*.md"))]:
    for n, block in enumerate(re.finditer(r"^( *)```(\w*)\n(.*?)^\1```", page.read_text(), re.M | re.S)):
        indent, lang, body = block.groups()
        body = "".join(line[len(indent):] + "\n" for line in body.splitlines())
        name = f"{page.relative_to(tree)}".replace("/", "_")
        (out / f"{name}.{n}.{lang or 'text'}").write_text(body)
PY

start_xvfb "$scratch" "$expected_screen" || fail "no Xvfb"

# the program's window, once it shows; fails after SECONDS (default 300)
window_of_the_program() {
  local window
  for _ in $(seq $((${1:-300} * 10))); do
    window=$(xdotool search --onlyvisible --name "^$expected_title\$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && { echo "$window"; return 0; }
    sleep 0.1
  done
  return 1
}

# runs the block's lines in the fresh copy, as one shell would, in the
# background: the last one starts the program, whose output goes to
# $scratch/block.out and which is looked at and ended with Escape
run_hand_build() {
  head -n -1 "$1" >"$scratch/block.build"
  tail -n 1 "$1" >"$scratch/block.run"
  (cd "$tree" && source "$scratch/block.build" >"$scratch/block.err" 2>&1 &&
    source "$scratch/block.run" >"$scratch/block.out" 2>>"$scratch/block.err") &
  local block=$! window status=0
  window=$(window_of_the_program) || { cat "$scratch/block.err" >&2; fail "$2: no window"; }
  # its first frames may come late on a loaded machine; a picture that two
  # looks in a row see the same, once drawn, is the one it shows
  local shown=false
  for _ in $(seq 300); do
    xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$scratch/block.png"
    shows_triangle "$scratch/block.png" && { shown=true; break; }
    [ "$(pixel "$scratch/block.png" 20 20)" != "0 0 0" ] && cmp -s "$scratch/block.png" "$scratch/before.png" && break
    cp "$scratch/block.png" "$scratch/before.png"
    sleep 0.1
  done
  $shown || fail "$2: the window shows no triangle: $seen"
  end_with_escape "$block" 10 || fail "$2: still running 10 s after Escape"
  wait "$block" || status=$?
  [ "$status" -eq 0 ] || { cat "$scratch/block.err" >&2; fail "$2: ended with $status"; }
  [ "$(grep -c '' "$scratch/block.out")" -eq 1 ] && grep -qE '^[0-9]+\.[0-9]+' "$scratch/block.out" ||
    fail "$2: printed more or less than the version line: $(cat "$scratch/block.out")"
}

# the program of the hand build in folder $1 (made by prepare), ended with
# Escape once its window shows; what it printed, the version line aside
printed_in() {
  # standard output alone: a GLFW that speaks Wayland may say more on standard error
  (cd "$1" && exec "$tree/build/Brimvale_Shaders" >"$scratch/printed.txt" 2>"$scratch/printed.err") &
  local program=$!
  window_of_the_program 30 >/dev/null || fail "no window in $1"
  end_with_escape "$program" 10 || fail "still running 10 s after Escape in $1"
  wait "$program" || true
  tail -n +2 "$scratch/printed.txt"
}

# a sample output against the real one, the version line aside
# readme_says TEXT...: README.md says each TEXT, lines joined by blanks;
# zip_says likewise of packaging/README.txt
readme_says() { says README.md "$@"; }
zip_says() { says packaging/README.txt "$@"; }
says() {
  local file=$1 text
  text=$(tr -s ' \r\n' '   ' <"$source_dir/$file")
  shift
  while [ $# -gt 0 ]; do
    [[ $text == *"$1"* ]] || fail "$file does not say '$1', as the shipped files have it"
    shift
  done
}

same_as_printed() {
  local sample=$1 real=$2 what=$3
  # trailing spaces aside, which Markdown does not keep
  diff -Z <(tail -n +2 "$sample") <(printf '%s\n' "$real") >"$scratch/diff.txt" ||
    { cat "$scratch/diff.txt" >&2; fail "$what: the sample output is not what a real run prints"; }
}

checked=0
# the commands first: the samples are compared with the hand build's program
for block in "$scratch"/blocks/*.sh "$scratch"/blocks/*.bat "$scratch"/blocks/*.text; do
  [ -e "$block" ] || continue
  name=${block##*/}
  first=$(head -n 1 "$block")
  case "$name:$first" in
    README.md.*.sh:"scripts/run.sh "*)
      # the learner's two commands: run.sh is what every case runs; test.sh
      # would run the suite inside itself (suite-verdict tests its verdict)
      run_headless ;;
    README.md.*.sh:"cmake -B build "*)
      run_hand_build "$block" "the hand build" ;;
    README.md.*.sh:"scripts/run.sh --watch "*)
      : "the watch, which stays: learner_loop_watch runs it as a learner does" ;;
    README.md.*.text:"shaders/"*)
      # the error lines of run.sh, for the edit the text names
      mkdir -p "$scratch/mapped"
      cp "$tree/shaders/"* "$scratch/mapped/"
      sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = colour;/' "$scratch/mapped/$fragment_shader_file"
      # the prose names the line the shipped file has it on
      line=$(grep -n 'fragColor = colour;' "$scratch/mapped/$fragment_shader_file" | cut -d : -f 1)
      [ -n "$line" ] || fail "the shipped fragment stage has no 'fragColor = vec4(vertexColor, 1.0);' to misspell"
      readme_says "For \`fragColor = colour;\` on line $line of the fragment stage"
      printed_in "$scratch/mapped" >"$scratch/mapped.txt"
      mkdir -p "$scratch/mapped-root/shaders"
      cp "$scratch/mapped/"* "$scratch/mapped-root/shaders/"
      "$tree/build/brimvale_watch" --map "$scratch/mapped-root" VERTEX="shaders/$vertex_shader_file" \
        FRAGMENT="shaders/$fragment_shader_file" <"$scratch/mapped.txt" >"$scratch/mapped-lines.txt"
      while IFS= read -r line; do
        grep -qxF -- "$line" "$scratch/mapped-lines.txt" ||
          { cat "$scratch/mapped-lines.txt" >&2; fail "run.sh does not show: $line"; }
      done <"$block" ;;
    README.md.*.text:"4.5 (Core Profile) Mesa "*)
      if [ "$(grep -c '' "$block")" -eq 1 ]; then
        grep -qE '^[0-9]+\.[0-9]+ \(Core Profile\) Mesa [0-9.]+$' "$block" || fail "$name: not a version line"
      elif grep -q "FILE_NOT_SUCCESSFULLY_READ" "$block"; then
        # no shader files; and one file missing, said to print the same
        mkdir -p "$scratch/none" "$scratch/one"
        same_as_printed "$block" "$(printed_in "$scratch/none")" "no shader files"
        cp "$tree/shaders/$vertex_shader_file" "$scratch/one/"
        same_as_printed "$block" "$(printed_in "$scratch/one")" "one file missing"
      elif grep -q "of type: VERTEX" "$block" && grep -q "error: \`colour' undeclared" "$block"; then
        # the typo of the vertex stage, on whatever line the shipped file
        # has its first "= color;"
        mkdir -p "$scratch/typo"
        cp "$tree/shaders/"* "$scratch/typo/"
        sed -i '0,/= color;/s//= colour;/' "$scratch/typo/$vertex_shader_file"
        line=$(grep -n '= colour;' "$scratch/typo/$vertex_shader_file" | cut -d : -f 1)
        [ -n "$line" ] || fail "the shipped vertex stage has no '= color;' to misspell"
        printed=$(printed_in "$scratch/typo")
        same_as_printed "$block" "$printed" "a typo on line $line of the vertex stage"
        column=$(sed -n "s/^0:$line(\([0-9]*\)): error: \`colour' undeclared$/\1/p" <<<"$printed")
        [ -n "$column" ] || fail "a typo on line $line: no Mesa line of it in: $printed"
        text=$(sed -n "${line}p" "$scratch/typo/$vertex_shader_file" | sed 's/^[[:blank:]]*//')
        readme_says "(\`$text\` on line $line);" "\`0:$line($column)\` is source string 0 (the whole file), line $line, column $column:"
        zip_says "\`colour\` in place of \`color\` on line $line of $vertex_shader_file" "0($line) : error" "ERROR: 0:$line: 'colour'"
        # the zip's README.txt shows Mesa's line of the same edit
        zip_line=$(tr -d '\r' <"$source_dir/packaging/README.txt" | grep -o "0:[0-9]*([0-9]*): error: .*undeclared" || true)
        [ -n "$zip_line" ] || fail "packaging/README.txt shows no Mesa line of the typo"
        grep -qxF -- "$zip_line" <<<"$printed" ||
          fail "packaging/README.txt's '$zip_line' is not what a real run prints"
      else
        fail "$name: a sample output no entry here checks"
      fi ;;
    README.md.*.text:"The program could not start "*)
      status=0
      env -u DISPLAY -u WAYLAND_DISPLAY MESA_GL_VERSION_OVERRIDE=3.0 timeout 300 "$tree/scripts/run.sh" \
        >"$scratch/run.log" 2>&1 || status=$?
      while IFS= read -r line; do
        grep -qxF -- "$line" "$scratch/run.log" || { cat "$scratch/run.log" >&2; fail "run.sh does not print: $line"; }
      done <"$block" ;;
    docs_windows.md.*.bat:*)
      : "Windows: cmd and PowerShell cannot run here" ;;
    docs_benchmark.md.*.sh:"tools/bench.sh "*)
      : "a maintainer's benchmark, minutes of measured runs" ;;
    *)
      fail "$name: a command block or sample no entry here runs, or says why not: $first" ;;
  esac
  checked=$((checked + 1))
done
[ "$checked" -gt 0 ] || fail "no blocks found"
echo "checked $checked blocks"
