# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# scripts/run.sh --watch as a learner uses it:
# - without a display: each save shows on the next screenshot (a white
#   fragment stage), a typo is shown at its file, line and column after the
#   program's own lines, a build error in src/ is shown and the watch goes
#   on, a deleted shader gives no start until it is back, a shader linked
#   to a file elsewhere restarts on that file's save, inotify watches the
#   watched folders alone and its limit falls back to looks at the files,
#   and Ctrl-C or a kill -9 leaves nothing running, nor a Ctrl-C that only
#   its watcher heard;
# - on a display: the version line comes at start, each old program ends
#   with 0 when asked to close, and a hang-up leaves nothing running; nor
#   does a kill of run.sh alone.
# needs: xdotool xwd pngtopnm inotifywait python3

# starts the watch in a session of its own, with Ctrl-C heard as at a
# terminal; its output in $scratch/watch.log
start_watch() {
  : >"$scratch/watch.log"
  python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.setsid()
os.execvp(sys.argv[1], sys.argv[1:])' "$@" "$tree/scripts/run.sh" --watch >"$scratch/watch.log" 2>&1 &
  watch_pid=$!
  wait_for_line "== watching" 300
}
# wait_for_line TEXT [SECONDS]: until the watch has printed a line holding
# TEXT; the bound (120 s) guards against a hang alone
wait_for_line() {
  local tenths
  for tenths in $(seq $((${2:-120} * 10))); do
    grep -qF -- "$1" "$scratch/watch.log" && return 0
    child_runs "$watch_pid" || break
    sleep 0.1
  done
  cat "$scratch/watch.log" >&2
  fail "the watch never said '$1'"
}
# count TEXT: how many lines of the watch's hold it
count() { grep -cF -- "$1" "$scratch/watch.log" || true; }
# versions: how many starts the watch has made on a display (a version line each)
versions() { grep -cE '^[0-9]+\.[0-9]+ ' "$scratch/watch.log" || true; }
# until COMMAND...: polls it until it succeeds, while the watch runs; a
# bound against a hang alone, which a loaded machine keeps well within
until_true() {
  local tenths
  for tenths in $(seq 1200); do
    "$@" && return 0
    child_runs "$watch_pid" || break
    sleep 0.1
  done
  "$@"
}
more_than() { [ "$("$1" "${@:3}")" -gt "$2" ]; }
# the watch's inotifywait, or the stand-in that it waits on while it polls
watcher_of_watch() {
  ps -e -o sid=,pid=,args= | awk -v sid="$watch_pid" \
    '$1 == sid && ($3 == "inotifywait" || ($3 == "sleep" && $4 == "infinity")) { print $2 }'
}
# stop_watch SIGNAL [alone|watcher]: sends it to the watch's process group,
# as a terminal does; or to run.sh alone, as a kill from elsewhere does; or
# to its watcher alone, as a Ctrl-C that bash drops (it does where another
# of its children ends on its own at once) reaches the rest of the group.
# Fails unless all of the watch has ended within seconds.
stop_watch() {
  child_runs "$watch_pid" || { cat "$scratch/watch.log" >&2; fail "the watch had ended before the $1"; }
  case ${2:-} in
    alone) kill -s "$1" "$watch_pid" ;;
    watcher) kill -s "$1" "$(watcher_of_watch)" ;;
    *) kill -s "$1" -- "-$watch_pid" ;;
  esac
  for _ in $(seq 1200); do
    [ -z "$(ps -e -o sid=,pid= | awk -v sid="$watch_pid" '$1 == sid')" ] && return 0
    sleep 0.1
  done
  # what the watch said, and where each process left stands (its state and
  # what it waits in)
  cat "$scratch/watch.log" >&2
  ps -e -o sid=,pid=,stat=,wchan:20=,args= | awk -v sid="$watch_pid" '$1 == sid' >&2
  fail "after $1 the watch left running: $(ps -e -o sid=,args= | awk -v sid="$watch_pid" '$1 == sid')"
}
shot="$tree/build-app/screenshot.png"
read -r centre_x centre_y <<<"$expected_centre_pixel"

start_watch env -u DISPLAY -u WAYLAND_DISPLAY
shows_triangle "$shot" || fail "the first screenshot shows no triangle: $seen"
sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
wait_for_line "changed: shaders/$fragment_shader_file"
until_true more_than count 1 "== screenshot:"
shows() { [ "$(pixel "$shot" "$centre_x" "$centre_y")" = "$1" ]; }
until_true shows "255 255 255" || fail "the saved white stage is not on the screenshot"
[ "$(count "== screenshot:")" -eq 2 ] || fail "one save gave $(count "== screenshot:") screenshots in all"

# 20 saves of 20 colours in a row: each on a screenshot of its own (a
# loaded machine may see a save as two, so the last start is waited for);
# beside them in shaders/ a file that cannot be copied, as an editor's or
# sed -i's that goes while it is copied, which the program does not read
ln -s gone "$tree/shaders/notes"
for red in 0.0 0.2 0.4 0.6 0.8; do
  for green in 0.2 0.4 0.6 0.8; do
    before=$(count "== screenshot:")
    sed -i "s/^\( *fragColor = \).*;/\1vec4($red, $green, 1.0, 1.0);/" "$fragment"
    wanted="$(awk -v r="$red" -v g="$green" 'BEGIN { printf "%d %d 255", r * 255 + 0.5, g * 255 + 0.5 }')"
    until_true more_than count "$before" "== screenshot:" && until_true shows "$wanted" ||
      fail "the save of ($red, $green, 1.0) is on no screenshot (the last shows" \
        "$(pixel "$shot" "$centre_x" "$centre_y")); the watch said: $(grep '^==' "$scratch/watch.log" | tail -n 4)"
  done
done
rm "$tree/shaders/notes"
before=$(count "== screenshot:")
sed -i 's/^\( *fragColor = \).*;/\1vec4(1.0);/' "$fragment"
until_true more_than count "$before" "== screenshot:" || fail "the save of white gave no start"

# a typo on line 8 of the fragment stage: the program's block, then the place
line=$(grep -n 'fragColor = vec4(1.0);' "$fragment" | cut -d : -f 1)
sed -i 's/fragColor = vec4(1.0);/fragColor = colour;/' "$fragment"
wait_for_line "shaders/$fragment_shader_file:$line:"
block=$(grep -n "^${expected_compile_prefix}FRAGMENT" "$scratch/watch.log" | cut -d : -f 1)
place=$(grep -n "^shaders/$fragment_shader_file:$line:[0-9]*: error: \`colour' undeclared" "$scratch/watch.log" |
  cut -d : -f 1)
[ -n "$block" ] && [ -n "$place" ] && [ "$place" -gt "$block" ] ||
  { cat "$scratch/watch.log" >&2; fail "the typo is not shown at its place after the program's own lines"; }
grep -qF "$line |     fragColor = colour;" "$scratch/watch.log" || fail "the typo's source line is not shown"

# a build error in src/: shown, and the watch goes on to the next save
echo "this is not C++" >>"$tree/src/keyboard.cpp"
wait_for_line "the build failed" 300
grep -q "keyboard.cpp.*error" "$scratch/watch.log" || fail "the compiler's error is not shown"
sed -i '$ d' "$tree/src/keyboard.cpp"
wait_for_line "changed: src/keyboard.cpp" 300
sed -i 's/fragColor = colour;/fragColor = vec4(vertexColor, 1.0);/' "$fragment"
before=$(count "== screenshot:")
until_true more_than count "$before" "== screenshot:" || fail "after the build error the watch did not go on"

# what VS Code's task makes of all that, with the fragment stage open: the
# typo at its place, the C++ error at its file, each start ending the
# task's activity, and nothing left once all is mended
vscode_problems() {
  python3 "$source_dir/tests/support/vscode_tasks.py" "$source_dir/.vscode/tasks.json" "Brimvale_Shaders: run and watch" "$tree" \
    "$fragment" <"$scratch/watch.log"
}
problems=$(vscode_problems) || fail "VS Code would not read .vscode/tasks.json's matchers"
grep -qF "$tree/shaders/$fragment_shader_file:$line:" <<<"$problems" ||
  fail "VS Code shows the typo nowhere at shaders/$fragment_shader_file:$line: $problems"
grep -q "^$tree/src/keyboard.cpp:[0-9]*:[0-9]*: error: .*\[cxx\]$" <<<"$problems" ||
  fail "VS Code shows the C++ error nowhere in src/keyboard.cpp: $problems"
# (a loaded machine may see one save as two, so the last start is waited for)
mended() { [ "$(vscode_problems | sed -n '/^== idle$/h; /^== idle$/!H; ${x; p}')" = "== idle"$'\n'"== end: idle" ]; }
until_true mended || fail "once all was mended, VS Code's task is not idle with no problems: $(vscode_problems)"

# a shader deleted: no start until it is back, then exactly one. It leaves
# white and comes back as shipped, so that the start of its return is told
# by its picture from any start made while it was gone
sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
before=$(count "== screenshot:")
until_true more_than count "$before" "== screenshot:" || fail "no start after a save"
[ "$(pixel "$shot" "$centre_x" "$centre_y")" = "255 255 255" ] || fail "the white stage is not on the screenshot"
before=$(count "== screenshot:")
mv "$fragment" "$scratch/away.fs"
wait_for_line "shaders/$fragment_shader_file is gone"
sed -i 's/fragColor = vec4(1.0);/fragColor = vec4(vertexColor, 1.0);/' "$scratch/away.fs"
mv "$scratch/away.fs" "$fragment"
returned() { more_than count "$before" "== screenshot:" && [ "$(pixel "$shot" "$centre_x" "$centre_y")" != "255 255 255" ]; }
until_true returned || fail "no start of the shader as it came back"
[ "$(count "== screenshot:")" -eq $((before + 1)) ] ||
  fail "a shader deleted and brought back gave $(($(count "== screenshot:") - before)) starts, not 1"
stop_watch INT

# inotify watches the watched folders alone: one watch each, the
# checkout's own, and none of its build folders, git's or the docs'
start_watch env -u DISPLAY -u WAYLAND_DISPLAY
watcher=$(ps -e -o sid=,pid=,comm= | awk -v sid="$watch_pid" '$1 == sid && $3 == "inotifywait" { print $2 }')
watches=$(cat /proc/"$watcher"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true)
folders=$(($(find "$tree/shaders" "$tree/src" "$tree/cmake" "$tree/third_party" -type d | wc -l) + 1))
[ "$watches" -eq "$folders" ] || fail "inotifywait holds $watches watches, for $folders watched folders"
# a kill -9 of the watch leaves nothing: its guard ends what it started
stop_watch KILL alone

# a shader that is a link to a file elsewhere: a save of that file restarts
mkdir "$scratch/elsewhere"
mv "$fragment" "$scratch/elsewhere/stage.fs"
ln -s "$scratch/elsewhere/stage.fs" "$fragment"
start_watch env -u DISPLAY -u WAYLAND_DISPLAY
before=$(count "== screenshot:")
sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$scratch/elsewhere/stage.fs"
until_true more_than count "$before" "== screenshot:" || fail "a save of a linked shader's file gave no start"
[ "$(pixel "$shot" "$centre_x" "$centre_y")" = "255 255 255" ] || fail "the linked shader's save is not on the screenshot"
stop_watch INT watcher
rm "$fragment"
sed 's/fragColor = vec4(1.0);/fragColor = vec4(vertexColor, 1.0);/' "$scratch/elsewhere/stage.fs" >"$fragment"

# at inotify's limit of watches (lowered in a user namespace of its own,
# never this machine's), the watch says so and looks at the files instead
if unshare -Ur true 2>/dev/null; then
  start_watch unshare -Ur sh -c 'echo 3 >/proc/sys/user/max_inotify_watches && exec "$@"' sh \
    env -u DISPLAY -u WAYLAND_DISPLAY
  grep -q "^== inotify cannot watch the checkout here" "$scratch/watch.log" || fail "no word of inotify's limit"
  before=$(count "== screenshot:")
  sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
  until_true more_than count "$before" "== screenshot:" || fail "at inotify's limit, a save gave no start"
  sed -i 's/fragColor = vec4(1.0);/fragColor = vec4(vertexColor, 1.0);/' "$fragment"
  until_true more_than count $((before + 1)) "== screenshot:" || fail "at inotify's limit, a save gave no start"
  stop_watch INT watcher
fi

# on a display: the version line at start, each old program ending with 0
start_xvfb "$scratch" "$expected_screen" || fail "no Xvfb"
start_watch env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY"
until_true more_than versions 0 || fail "no version line at start"
for edit in 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' \
  's/fragColor = vec4(1.0);/fragColor = vec4(vertexColor, 1.0);/'; do
  before=$(versions)
  sed -i "$edit" "$fragment"
  until_true more_than versions "$before"
done
[ "$(versions)" -eq 3 ] || fail "two saves did not give two starts"
# a save at once after the one before: the program that one started has not
# yet mapped its window, and is closed as its user would once it has
changes=$(count "== changed:")
before=$(versions)
sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
until_true more_than count "$changes" "== changed:" || fail "a save gave no start"
sed -i 's/fragColor = vec4(1.0);/fragColor = vec4(vertexColor, 1.0);/' "$fragment"
until_true more_than versions $((before + 1)) || fail "two saves at once did not give two starts"
# on a display too, each start ends the activity of VS Code's task
vscode_idle() { [ "$(vscode_problems | tail -n 1)" = "== end: idle" ]; }
until_true vscode_idle || fail "on a display, VS Code's task never ends its activity"
grep -qE "the program ended with|it was killed" "$scratch/watch.log" &&
  fail "an old program did not end with 0 when asked to close: $(grep -E "ended with|killed" "$scratch/watch.log")"
stop_watch HUP

start_watch env -u WAYLAND_DISPLAY DISPLAY="$DISPLAY"
stop_watch TERM alone
