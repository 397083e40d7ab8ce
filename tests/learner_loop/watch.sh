# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# scripts/run.sh --watch as a learner uses it:
# - without a display: each save shows on the next screenshot (a white
#   fragment stage), a burst of saves is one more start with the newest text,
#   both shaders changed at once are one start, a save of the same text starts
#   nothing, a typo is shown at its file, line and column after the program's
#   own lines and the last good picture stays (--replace shows the failed
#   start), a build error in src/ is shown and the watch goes on, a deleted
#   shader gives no start until it is back, shaders/ replaced and the build
#   folder removed are taken up again, a shader linked to a file elsewhere or
#   inside the checkout (the link made while the watch runs) restarts on that
#   file's save, inotify watches the watched folders alone and its limit falls
#   back to looks at the files, and Ctrl-C or a kill -9 leaves nothing running;
# - on a display: the version line comes at start, each old program ends
#   with 0 when asked to close, a hang-up leaves nothing running, nor does a
#   kill of the watch alone; a display that dies is named and the watch stops.
# needs: Xvfb xwd pngtopnm python3

# starts the watch in a session of its own, with Ctrl-C heard as at a
# terminal; its output in $scratch/watch.log
start_watch() {
  : >"$scratch/watch.log"
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@" >"$scratch/watch.log" 2>&1 &
  watch_pid=$!
  # the build first (minutes on a loaded machine), then the program's first
  # start, then the watch's word, within seconds of it
  wait_for_line_matching '^[0-9]+\.[0-9]+ ' 300
  wait_for_line "== watching" 60
}
# watch_headless [OPTION...]: run.sh --watch without a display
watch_headless() { start_watch env -u DISPLAY -u WAYLAND_DISPLAY "$tree/scripts/run.sh" --watch "$@"; }
# wait_for_line TEXT [SECONDS]: until the watch has printed a line holding
# TEXT; the bound (120 s) guards against a hang alone
wait_for_line() { wait_for_grep -F "$1" "${2:-120}"; }
# wait_for_line_matching REGEX SECONDS: likewise, for a line REGEX matches
wait_for_line_matching() { wait_for_grep -E "$1" "$2"; }
wait_for_grep() {
  local until=$((SECONDS + $3))
  while [ "$SECONDS" -lt "$until" ]; do
    grep -q "$1" -- "$2" "$scratch/watch.log" && return 0
    child_runs "$watch_pid" || break
    sleep 0.1
  done
  cat "$scratch/watch.log" >&2
  fail "the watch never said '$2'"
}
# count TEXT: how many lines of the watch's hold it
count() { grep -cF -- "$1" "$scratch/watch.log" || true; }
# versions: how many starts the watch has made (a version line each)
versions() { grep -cE '^[0-9]+\.[0-9]+ ' "$scratch/watch.log" || true; }
# ends: how many cycles have ended (a screenshot, or a start that failed)
ends() { grep -cE '^== (screenshot|no screenshot|started again|the start failed)' "$scratch/watch.log" || true; }
# settled: waits until the watch has ended a cycle past BEFORE ends and then
# gone quiet (no new line for a second): what a burst gives is all there
settled() {
  local before=$1 lines until=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$until" ]; do
    if [ "$(ends)" -gt "$before" ]; then
      lines=$(wc -l <"$scratch/watch.log")
      sleep 1
      [ "$(wc -l <"$scratch/watch.log")" -eq "$lines" ] && return 0
      continue
    fi
    child_runs "$watch_pid" || break
    sleep 0.1
  done
  cat "$scratch/watch.log" >&2
  fail "the watch ended no cycle after the saves"
}
# until COMMAND...: polls it until it succeeds, while the watch runs; a
# bound against a hang alone, which a loaded machine keeps well within
until_true() {
  local until=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$until" ]; do
    "$@" && return 0
    child_runs "$watch_pid" || break
    sleep 0.1
  done
  "$@"
}
more_than() { [ "$("$1" "${@:3}")" -gt "$2" ]; }
# stop_watch SIGNAL [alone]: sends it to the watch's process group, as a
# terminal does; or to the watch alone, as a kill from elsewhere does. Fails
# unless all of the watch has ended within 30 s (a stop takes well under a
# second on an idle machine, a few at four times the cores' load).
stop_watch() {
  child_runs "$watch_pid" || { cat "$scratch/watch.log" >&2; fail "the watch had ended before the $1"; }
  case ${2:-} in
    alone) kill -s "$1" "$watch_pid" ;;
    *) kill -s "$1" -- "-$watch_pid" ;;
  esac
  local until=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$until" ]; do
    [ -z "$(ps -e -o sid=,pid= | awk -v sid="$watch_pid" '$1 == sid')" ] && [ -z "$(case_xvfbs)" ] && return 0
    sleep 0.1
  done
  cat "$scratch/watch.log" >&2
  ps -e -o sid=,pid=,stat=,wchan:20=,args= | awk -v sid="$watch_pid" '$1 == sid' >&2
  fail "after $1 the watch left running: $(ps -e -o sid=,args= | awk -v sid="$watch_pid" '$1 == sid') $(case_xvfbs)"
}
# the virtual displays the watches of this case started (in sessions of
# their own), found by the case's mark
case_xvfbs() {
  local pid
  for pid in $(case_processes); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && [ "$pid" != "${xvfb_pid:-}" ] && echo "$pid"
  done
  true
}
shot="$tree/build-app/screenshot.png"
read -r centre_x centre_y <<<"$expected_centre_pixel"
vertex="$tree/shaders/$vertex_shader_file"
shows() { [ "$(pixel "$shot" "$centre_x" "$centre_y")" = "$1" ]; }
shipped='fragColor = vec4(vertexColor, 1.0);'
# colour R G: the fragment stage writes (R, G, 1.0)
colour() { sed -i "s/^\( *fragColor = \).*;/\1vec4($1, $2, 1.0, 1.0);/" "$fragment"; }
# rgb R G: the pixel of that colour
rgb() { awk -v r="$1" -v g="$2" 'BEGIN { printf "%d %d 255", r * 255 + 0.5, g * 255 + 0.5 }'; }

watch_headless
shows_triangle "$shot" || fail "the first screenshot shows no triangle: $seen"
# the program's output as it prints it: its version line before its start ends
[ "$(grep -m 1 -nE '^[0-9]+\.[0-9]+ ' "$scratch/watch.log" | cut -d : -f 1)" -lt \
  "$(grep -m 1 -n '^== screenshot:' "$scratch/watch.log" | cut -d : -f 1)" ] 2>/dev/null ||
  { cat "$scratch/watch.log" >&2; fail "the version line did not come before the first start's screenshot"; }
sed -i "s/$shipped/fragColor = vec4(1.0);/" "$fragment"
wait_for_line "changed: shaders/$fragment_shader_file"
until_true more_than count 1 "== screenshot:"
until_true shows "255 255 255" || fail "the saved white stage is not on the screenshot"
[ "$(count "== screenshot:")" -eq 2 ] || fail "one save gave $(count "== screenshot:") screenshots in all"

# 8 saves of 8 colours, each once the one before is on its screenshot;
# beside them in shaders/ a file that cannot be read, as an editor's or
# sed -i's that goes, which the program does not read
ln -s gone "$tree/shaders/notes"
for red in 0.0 0.4; do
  for green in 0.2 0.4 0.6 0.8; do
    before=$(ends)
    colour "$red" "$green"
    settled "$before"
    shows "$(rgb "$red" "$green")" || fail "the save of ($red, $green, 1.0) is on no screenshot (the last shows" \
      "$(pixel "$shot" "$centre_x" "$centre_y")); the watch said: $(grep '^==' "$scratch/watch.log" | tail -n 4)"
  done
done
rm "$tree/shaders/notes"

# bursts: 10 saves 0.1 s apart and 200 saves 22 ms apart give at most two
# starts after the first, and the last shows the last text
for burst in "10 0.1" "200 0.022"; do
  read -r saves gap <<<"$burst"
  starts=$(versions)
  before=$(ends)
  for i in $(seq "$saves"); do
    colour "0.$((i % 10))" 0.5
    sleep "$gap"
  done
  settled "$before"
  [ $(($(versions) - starts)) -le 3 ] ||
    fail "a burst of $saves saves gave $(($(versions) - starts)) starts: $(grep '^==' "$scratch/watch.log" | tail -n 6)"
  shows "$(rgb "0.$((saves % 10))" 0.5)" || fail "after a burst of $saves saves, the screenshot is not of the last text"
  grep -q "saves\? came during the last start: one start, with the newest text" "$scratch/watch.log" ||
    fail "a burst of $saves saves is not said to be merged"
done

# a save of the same text starts nothing; both shaders changed at once (as
# git checkout or a stash does) are one start
starts=$(versions)
cp "$fragment" "$scratch/same"
cp "$scratch/same" "$fragment"
touch "$fragment"
colour 0.2 0.2
cp "$fragment" "$scratch/fragment.new"
cp "$vertex" "$scratch/vertex.new"
colour 0.6 0.6
echo "// a comment" >>"$scratch/vertex.new"
before=$(ends)
mv "$scratch/fragment.new" "$fragment" && mv "$scratch/vertex.new" "$vertex"
settled "$before"
[ $(($(versions) - starts)) -eq 2 ] ||
  fail "a save of the same text, then one of both shaders at once, gave $(($(versions) - starts)) starts, not 2"
shows "$(rgb 0.2 0.2)" || fail "both shaders saved at once are not on the screenshot"

# a typo on line 8 of the fragment stage: the program's block, then the
# place; the screenshot keeps the last good picture
line=$(grep -n 'fragColor = vec4(0.2, 0.2, 1.0, 1.0);' "$fragment" | cut -d : -f 1)
before=$(ends)
sed -i 's/fragColor = vec4(0.2, 0.2, 1.0, 1.0);/fragColor = colour;/' "$fragment"
settled "$before"
grep -q "keeps the last good picture" "$scratch/watch.log" ||
  { cat "$scratch/watch.log" >&2; fail "a failed start is not said to keep the last good picture"; }
block=$(grep -n "^${expected_compile_prefix}FRAGMENT" "$scratch/watch.log" | tail -n 1 | cut -d : -f 1)
place=$(grep -n "^shaders/$fragment_shader_file:$line:[0-9]*: error: \`colour' undeclared" "$scratch/watch.log" |
  tail -n 1 | cut -d : -f 1)
[ -n "$block" ] && [ -n "$place" ] && [ "$place" -gt "$block" ] ||
  { cat "$scratch/watch.log" >&2; fail "the typo is not shown at its place after the program's own lines"; }
grep -qF "$line |     fragColor = colour;" "$scratch/watch.log" || fail "the typo's source line is not shown"
shows "$(rgb 0.2 0.2)" || fail "after a failed start the screenshot is not the last good one"

# a build error in src/: shown, and the watch goes on to the next save,
# which says that the program running is the last one built
echo "this is not C++" >>"$tree/src/keyboard.cpp"
wait_for_line "the build failed" 300
grep -q "keyboard.cpp.*error" "$scratch/watch.log" || fail "the compiler's error is not shown"
before=$(ends)
sed -i "s/fragColor = colour;/$shipped/" "$fragment"
settled "$before"
grep -q "the program running is the last one built" "$scratch/watch.log" ||
  fail "a save after a failed build does not say the program is the last one built"
sed -i '$ d' "$tree/src/keyboard.cpp"
wait_for_line "changed: src/keyboard.cpp" 300
before=$(ends)
settled "$before"

# what VS Code's task makes of all that, with the fragment stage open: the
# typo at its place, the C++ error at its file, each start ending the
# task's activity after its errors, and nothing left once all is mended
vscode_problems() {
  python3 "$source_dir/tests/support/vscode_tasks.py" "$source_dir/.vscode/tasks.json" "Brimvale_Shaders: run and watch" "$tree" \
    "$fragment" <"$scratch/watch.log"
}
problems=$(vscode_problems) || fail "VS Code would not read .vscode/tasks.json's matchers"
grep -qF "$tree/shaders/$fragment_shader_file:$line:" <<<"$problems" ||
  fail "VS Code shows the typo nowhere at shaders/$fragment_shader_file:$line: $problems"
grep -q "^$tree/src/keyboard.cpp:[0-9]*:[0-9]*: error: .*\[cxx\]$" <<<"$problems" ||
  fail "VS Code shows the C++ error nowhere in src/keyboard.cpp: $problems"
[ "$(vscode_problems | sed -n '/^== idle$/h; /^== idle$/!H; ${x; p}')" = "== idle"$'\n'"== end: idle" ] ||
  fail "once all was mended, VS Code's task is not idle with no problems: $(vscode_problems)"
# each cycle's end comes after its start's errors: no line of an error
# stands between a cycle's end and the next one's begin
awk '/^== changed: / { active = 1; next }
  /^== (watching|screenshot|no screenshot|no start|started again|the start failed|the build failed)/ { active = 0; next }
  !active && /^shaders\/[^ ]*:[0-9]+/ { print; bad = 1 } END { exit bad }' "$scratch/watch.log" ||
  fail "a shader error came after its cycle had ended (VS Code would mark it late)"

# a shader deleted: no start until it is back, then exactly one
before=$(count "== screenshot:")
mv "$fragment" "$scratch/away.fs"
wait_for_line "shaders/$fragment_shader_file is gone"
sed -i "s/$shipped/fragColor = vec4(1.0);/" "$scratch/away.fs"
mv "$scratch/away.fs" "$fragment"
until_true shows "255 255 255" || fail "no start of the shader as it came back"
[ "$(count "== screenshot:")" -eq $((before + 1)) ] ||
  fail "a shader deleted and brought back gave $(($(count "== screenshot:") - before)) starts, not 1"

# shaders/ replaced by a folder moved in, then the build folder removed: each
# is taken up at the next save
mv "$tree/shaders" "$scratch/old-shaders"
cp -r "$scratch/old-shaders" "$tree/shaders.new"
mv "$tree/shaders.new" "$tree/shaders"
before=$(ends)
colour 0.8 0.2
settled "$before"
shows "$(rgb 0.8 0.2)" || fail "after shaders/ was replaced, a save is not on the screenshot"
grep -q "^== shaders/ is another folder now" "$scratch/watch.log" || fail "the replaced shaders/ is not said"
rm -rf "$tree/build-app"
wait_for_line "is gone: configuring it again" 300
before=$(ends)
settled "$before"
shows "$(rgb 0.8 0.2)" || fail "after the build folder was removed, no screenshot came"
stop_watch INT

# inotify watches the watched folders alone: one watch each, the checkout's
# own, and none of its build folders, git's or the docs'
watch_headless
watches=$(cat /proc/"$watch_pid"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true)
folders=$(($(find "$tree/shaders" "$tree/src" "$tree/cmake" "$tree/third_party" -type d | wc -l) + 1))
[ "$watches" -eq "$folders" ] || fail "the watch holds $watches inotify watches, for $folders watched folders"
# a shader made a link while the watch runs, to a file inside the checkout,
# then to one elsewhere: a save of the file it leads to restarts
mkdir -p "$tree/mine" "$scratch/elsewhere"
colour_at() { sed -i "s/^\( *fragColor = \).*;/\1vec4($2, 1.0, 1.0, 1.0);/" "$1"; }
for link in "0.4|$tree/mine" "0.6|$scratch/elsewhere"; do
  IFS='|' read -r red folder <<<"$link"
  cp "$fragment" "$folder/stage.fs"
  before=$(ends)
  ln -sf "$folder/stage.fs" "$fragment"
  sleep 1
  colour_at "$folder/stage.fs" "$red"
  settled "$before"
  shows "$(awk -v r="$red" 'BEGIN { printf "%d 255 255", r * 255 + 0.5 }')" ||
    fail "a save of the file a link made while the watch runs leads to ($folder) is not on the screenshot"
  grep -qF "== a shader's link leads to $(readlink -f "$folder"): watching it too" "$scratch/watch.log" ||
    fail "the link to $folder is not said"
done
rm "$fragment"
cp "$scratch/elsewhere/stage.fs" "$fragment"
# a kill -9 of the watch leaves nothing: its guard ends what it started
stop_watch KILL alone

# --replace: a failed start replaces the last good picture
watch_headless --replace
before=$(ends)
sed -i 's/^\( *fragColor = \).*;/\1colour;/' "$fragment"
settled "$before"
shows_triangle "$shot" && fail "with --replace, the failed start's screenshot still shows a triangle"
sed -i "s/fragColor = colour;/$shipped/" "$fragment"
stop_watch INT alone

# its own virtual display gone: said, and the watch stops, leaving nothing
watch_headless
kill -KILL $(case_xvfbs)
until=$((SECONDS + 120))
while [ "$SECONDS" -lt "$until" ] && child_runs "$watch_pid"; do sleep 0.1; done
child_runs "$watch_pid" && fail "the watch ran on after its own virtual display ended"
grep -qE "^== (the virtual display \(Xvfb\) .*|the display \(the watch's own virtual one\) .* has gone): the watch stops" \
  "$scratch/watch.log" || { cat "$scratch/watch.log" >&2; fail "the end of its own virtual display was not said"; }
stop_watch_ended() { [ -z "$(ps -e -o sid=,pid= | awk -v sid="$watch_pid" '$1 == sid')" ]; }
until_true stop_watch_ended ||
  fail "the watch left processes after its virtual display ended:" \
    "$(ps -e -o sid=,pid=,stat=,args= | awk -v sid="$watch_pid" '$1 == sid')"

# at inotify's limit of watches (lowered in a user namespace of its own,
# never this machine's), the watch says so and looks at the files instead,
# a second save of the same size within a look's time included
if unshare -Ur true 2>/dev/null; then
  start_watch unshare -Ur sh -c 'echo 3 >/proc/sys/user/max_inotify_watches && exec "$@"' sh \
    env -u DISPLAY -u WAYLAND_DISPLAY "$tree/scripts/run.sh" --watch
  grep -q "^== inotify cannot watch the checkout here" "$scratch/watch.log" || fail "no word of inotify's limit"
  before=$(ends)
  colour 0.2 0.4
  colour 0.4 0.2
  settled "$before"
  shows "$(rgb 0.4 0.2)" || fail "at inotify's limit, the second of two saves is not on the screenshot"
  stop_watch INT
fi

# on a display: the version line at start, each old program ending with 0
start_xvfb "$scratch" "$expected_screen" || fail "no Xvfb"
start_watch env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY" "$tree/scripts/run.sh" --watch
until_true more_than versions 0 || fail "no version line at start"
for red in 0.2 0.4; do
  before=$(ends)
  colour "$red" 0.5
  settled "$before"
done
[ "$(versions)" -eq 3 ] || fail "two saves did not give two starts"
[ "$(count "== started again with the saved files")" -eq 2 ] || fail "two saves were not said to start again"
# on a display too, each start ends the activity of VS Code's task
[ "$(vscode_problems | tail -n 1)" = "== end: idle" ] || fail "on a display, VS Code's task never ends its activity"
grep -qE "the program ended with|it was killed|was ended by" "$scratch/watch.log" &&
  fail "an old program did not end with 0 when asked to close: $(grep -E "ended|killed" "$scratch/watch.log")"
stop_watch HUP
grep -qE "the program (ended|was ended)" "$scratch/watch.log" && fail "the stop was reported as the program's failure"

start_watch env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY" "$tree/scripts/run.sh" --watch
stop_watch TERM alone

# a display that dies: named, and the watch stops
start_watch env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY" "$tree/scripts/run.sh" --watch
end_child "$xvfb_pid" KILL
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
until=$((SECONDS + 120))
while [ "$SECONDS" -lt "$until" ] && child_runs "$watch_pid"; do sleep 0.1; done
child_runs "$watch_pid" && fail "the watch ran on after its display died"
grep -q "^== the display .* has gone: the watch stops" "$scratch/watch.log" ||
  { cat "$scratch/watch.log" >&2; fail "the display's end was not named"; }
