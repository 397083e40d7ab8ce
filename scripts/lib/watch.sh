# shellcheck shell=bash
# Sourced by scripts/run.sh --watch, in the build folder, after the first
# build: the program runs, and each save in the checkout starts it again,
# with a build first where src/ or the build files changed. Ends on Ctrl-C
# or a closed terminal, with nothing left running.

# what a change is to: the checkout's own files, not its build folders, its
# git data, or an editor's swap, backup and probe files
watched='^(shaders|src|cmake|third_party)/|^(CMakeLists\.txt|CMakePresets\.json)$'
ignored='(^|/)(\.[^/]*|[^/]*~|4913)$|\.sw[a-z]$'

program=
window=
headless=false
# the process whose output the watch waits on (inotifywait's events, or
# the stand-in's nothing while it polls), and its output
watcher=
events=
polling=false
guard=
# the watched files as the looks without inotify last saw them
looked=
# the shaders whose last copy beside the program failed
uncopied=
# whether a window manager runs on the display (yes or no), once asked
window_manager=
# the files that shaders linked to files elsewhere are links to: each one's
# link, shaders/NAME
declare -A linked=()

# says a line of the watch's own, apart from the program's
note() { echo "== $*"; }

# run_program: starts the program in the background, what it prints passed
# through show_errors; sets program
run_program() {
  run_mapped ./Brimvale_Shaders &
  program=$!
  window=
}

# end_program [PID WINDOW]: ends the running program (or the one given) as
# its user would, where that can be done from outside: the window manager's
# close request (wmctrl -c), or Escape to its window; a signal otherwise (a
# native Wayland window). A program saved over just after its start may not
# have mapped its window yet: it is given 30 s to. It never lingers: a kill
# follows after 10 s.
end_program() {
  local pid=${1-$program} window=${2-$window} sent= status=0 tries
  [ -z "${1+given}" ] && program=
  [ -n "$pid" ] || return 0
  if child_runs "$pid"; then
    # an X11 window, unless a compositor is there too (GLFW then takes it)
    if [ -z "$window" ] && [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      window=$(wait_for_window "$pid" 30 || true)
    fi
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    if [ -n "${DISPLAY:-}" ] && [ -n "$window" ]; then
      if [ -z "$window_manager" ]; then
        window_manager=no
        wmctrl -m >/dev/null 2>&1 && window_manager=yes
      fi
      if [ "$window_manager" = yes ]; then
        wmctrl -i -c "$window" 2>/dev/null || true
      else
        # no window manager (the virtual display): Escape, typed into the
        # program's window once it has the focus
        xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
      fi
    elif child_runs "$pid"; then
      end_child "$pid" TERM && sent=143
    fi
    for tries in $(seq 1000); do
      child_runs "$pid" || break
      sleep 0.01
    done
    if child_runs "$pid"; then
      end_child "$pid" KILL
      note "the program had not ended 10 s after it was asked to close; it was killed"
      sent=137
    fi
  fi
  wait "$pid" 2>/dev/null || status=$?
  # the program's own failure, not the signal this sent it
  [ "$status" -eq 0 ] || [ "$status" = "$sent" ] || note "the program ended with $status"
}

# screenshot_when_drawn: where there is no display of the user's, saves the
# window's picture once it has drawn, names the file and ends the program,
# so that nothing draws between saves
screenshot_when_drawn() {
  $headless || return 0
  # its first frame: the window is black until then, and a loaded machine
  # may take long to build the shaders; a window just mapped may still be
  # replaced by GLFW, so it is looked up anew where it goes. The helper
  # waits for the window to be drawn on, and encodes the picture it keeps
  # alone: a save waits on this.
  local until=$((SECONDS + 60)) status=2
  window=
  while [ "$SECONDS" -lt "$until" ]; do
    [ -n "$window" ] || window=$(xdotool search --onlyvisible --pid "$program" 2>/dev/null | head -n 1 || true)
    if [ -n "$window" ]; then
      status=0
      ./brimvale_window_shot "$window" screenshot.png.new $((until - SECONDS)) || status=$?
      # 3: the window went
      [ "$status" = 3 ] || break
      window=
    else
      sleep 0.01
    fi
    child_runs "$program" || break
  done
  if [ "$status" = 0 ]; then
    mv screenshot.png.new screenshot.png
    note "screenshot: $PWD/screenshot.png"
  elif [ -z "$window" ]; then
    note "the program showed no window (it ended, or runs without one)"
  elif [ "$status" = 2 ]; then
    note "no screenshot: the program's window stayed black for 60 s"
  else
    note "no screenshot: the program's window could not be read (above)"
  fi
  rm -f screenshot.png.new
  end_program
}

# next_change: waits for a change in the checkout and for the saves that
# follow it at once (an editor writes more than once); sets the array
# changed to the paths, relative to the checkout. It runs in the watch's
# own shell, where a stop is heard even while it waits.
next_change() {
  local line path paths=()
  changed=()
  if ! $polling; then
    # inotifywait's lines: "EVENTS PATH", until 30 ms pass without one, or
    # until a shader that the program reads has been written whole (a wait
    # would be a large share of a start); if inotifywait ends (its limit
    # reached as folders are made), the looks go on
    if ! read -r -u "$events" line; then
      stop_if_watcher_stopped
      note "inotifywait has ended: looking at the files four times a second instead"
      poll
      looked=$(signature)
      return 0
    fi
    while :; do
      path=${line#* }
      [ -z "${linked[$path]:-}" ] || path=${linked[$path]}
      path=${path#"$checkout/"}
      paths+=("$path")
      [[ ${line%% *} =~ CLOSE_WRITE|MOVED_TO ]] && [[ " $needed_shaders " == *" $path "* ]] && break
      read -r -t 0.03 -u "$events" line || break
    done
    # a file that came and went within the batch is an editor's or a tool's
    # (sed -i's), unless it is one the build needs: asked once the batch is
    # over, as a slow machine may still see it while the events come. In
    # shaders/ only the files the program reads count: a slow machine may
    # split a batch before sed -i's file has gone.
    for path in "${paths[@]}"; do
      if [[ $path == shaders/* ]]; then
        [[ " $needed_shaders " == *" $path "* ]] && changed+=("$path")
      elif [[ $path =~ $watched ]] && ! [[ $path =~ $ignored ]] &&
        { [ -e "$checkout/$path" ] || [[ " $needed " == *" $path "* ]]; }; then
        changed+=("$path")
      fi
    done
  else
    # no inotify: a few looks a second at the files' times and sizes
    # against the files as they were at the last change acted on, so that
    # a save made during a start is seen too
    local after
    [ -n "$looked" ] || looked=$(signature)
    while :; do
      pause 0.25
      after=$(signature)
      [ "$after" = "$looked" ] || break
    done
    pause 0.05
    after=$(signature)
    mapfile -t changed < <(diff <(printf '%s\n' "$looked") <(printf '%s\n' "$after") |
      sed -n 's/^[<>] \([^ ]*\) .*/\1/p' | sort -u)
    looked=$after
    [ ${#changed[@]} -gt 0 ] || changed=(shaders/)
  fi
  # each path once, in the order seen, without a process of its own: a save
  # waits on this
  local -A seen=()
  local kept=()
  for path in ${changed[@]+"${changed[@]}"}; do
    [ -n "${seen[$path]:-}" ] || kept+=("$path")
    seen[$path]=1
  done
  changed=(${kept[@]+"${kept[@]}"})
}

# shader_files_named: the shaders the program reads, as src/shader_files.h
# names them now, in needed_shaders (shaders/NAME) and the output's mapping;
# fails, saying why, where that file names them not as the build reads it
shader_files_named() {
  local names
  names=$(shader_names "$checkout") || return 1
  needed_shaders="shaders/${names// / shaders/}"
  needed="$needed_shaders CMakeLists.txt CMakePresets.json src/shader_files.h"
  mapping_names
}

# the watched files as "PATH TIME SIZE" lines, for the looks without inotify
signature() {
  (cd "$checkout" && find -L shaders src cmake third_party CMakeLists.txt CMakePresets.json -type f \
    -printf '%p %T@ %s\n' 2>/dev/null | sort)
}

# start_watcher: inotifywait on the checkout's watched folders alone (the
# rest, build folders and git's among them, left out of its watches), once
# its watches are in place; or, where inotify cannot watch them all (its
# limit of watches reached), a note, and the looks at the files instead
start_watcher() {
  local entry left_out=() also=() said name target folder
  for entry in "$checkout"/* "$checkout"/.[!.]*; do
    [ -d "$entry" ] && ! [[ ${entry#"$checkout/"} =~ ^(shaders|src|cmake|third_party)$ ]] && left_out+=("@$entry")
  done
  # a shader that is a link to a file elsewhere: that file's folder too,
  # without the folders in it, and its saves taken for the link's
  for name in $(shader_names "$checkout"); do
    [ -L "$checkout/shaders/$name" ] || continue
    target=$(readlink -f -- "$checkout/shaders/$name") || continue
    [[ $target == "$checkout"/* ]] && continue
    linked[$target]=shaders/$name
    folder=${target%/*}
    also+=("$folder")
    for entry in "$folder"/*/ "$folder"/.[!.]*/; do [ -d "$entry" ] && left_out+=("@${entry%/}"); done
  done
  said=$(mktemp)
  # with Ctrl-C heard: bash 5.3 and later start a coprocess with it ignored
  coproc watch_events { exec env --default-signal=INT inotifywait -m -r -e close_write,create,delete,moved_to,moved_from \
    --format '%e %w%f' "$checkout" "${also[@]}" "${left_out[@]}" 2>"$said"; }
  watcher=$watch_events_PID
  events=${watch_events[0]}
  while child_runs "$watcher" && ! grep -q "^Watches established" "$said"; do sleep 0.05; done
  if ! child_runs "$watcher"; then
    stop_if_watcher_stopped
    note "inotify cannot watch the checkout here ($(grep -m 1 -i -e failed -e error "$said" || echo "it ended")):" \
      "looking at the files four times a second instead"
    poll
    looked=$(signature)
  fi
  rm -f "$said"
}

# Bash drops a Ctrl-C that comes as another of its children ends on its own
# (it takes it for one that child caught), and an old program ends so as it
# is closed. The watcher, in the watch's process group, is ended by it all
# the same: its end by the terminal's Ctrl-C or hang-up is the watch's stop.
stop_if_watcher_stopped() {
  local status=0
  wait "$watcher" 2>/dev/null || status=$?
  case $status in 130 | 129) exit "$status" ;; esac
}

# poll: the looks at the files from now on, with a stand-in for inotifywait
# that prints nothing: the watch waits on it between looks, and so hears a
# stop as it did
poll() {
  polling=true
  coproc stand_in { exec env --default-signal=INT sleep infinity; }
  watcher=$stand_in_PID
  events=${stand_in[0]}
}

# pause SECONDS: a sleep that ends the watch where the terminal stopped it;
# a stand-in ended otherwise is replaced
pause() {
  local status=0
  read -r -t "$1" -u "$events" _ || status=$?
  [ "$status" -gt 128 ] && return 0
  stop_if_watcher_stopped
  poll
}

# watch_guard: a kill -9 of the watch runs none of its traps; this ends,
# once the watch has gone, whatever still carries its mark
watch_guard() {
  trap '' INT HUP
  exec 9>&-
  # the watch has ended once this is no longer its child: its number may
  # pass to another process, but this is given to another parent at once
  while child_runs "$BASHPID"; do sleep 1; done
  end_marked "BRIMVALE_WATCH=$BRIMVALE_WATCH"
}

stop_watching() {
  trap - EXIT INT HUP TERM
  # the guard first: what follows may take a while on a loaded machine
  [ -z "${guard:-}" ] || end_child "$guard" || true
  end_program
  [ -z "$watcher" ] || end_child "$watcher" || true
  [ -z "${xvfb_pid:-}" ] || { end_child "$xvfb_pid" && wait "$xvfb_pid" 2>/dev/null; } || true
  # and whatever a stop in the middle of a start left: an old program held
  # still, its output filter
  [ -z "${BRIMVALE_WATCH:-}" ] || end_marked "BRIMVALE_WATCH=$BRIMVALE_WATCH"
  rm -f screenshot.png.new
}

watch() {
  trap stop_watching EXIT
  trap 'exit 130' INT
  trap 'exit 129' HUP
  trap 'exit 143' TERM
  # what it starts carries this mark, which its guard ends them by
  export BRIMVALE_WATCH="$$-$RANDOM"
  watch_guard &
  guard=$!
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    headless=true
    window_shot_built || exit 1
    note "no display here: the program runs on a virtual one, and each start is saved as a screenshot"
    scratch=$(mktemp -d)
    start_xvfb "$scratch" 3840x2160 || exit 1
    rm -rf "$scratch"
    export XDG_SESSION_TYPE=x11
    unset WAYLAND_DISPLAY
  fi
  if command -v inotifywait >/dev/null; then
    start_watcher
  else
    note "no inotifywait (inotify-tools): looking at the files four times a second instead"
    poll
    looked=$(signature)
  fi
  needed_shaders=
  shader_files_named || exit 1
  run_program
  screenshot_when_drawn
  note "watching shaders/, src/ and the build files; Ctrl-C ends this"
  local path rebuild missing previous previous_window
  while next_change; do
    [ ${#changed[@]} -gt 0 ] || continue
    rebuild=false
    missing=()
    for path in "${changed[@]}"; do
      case "$path" in
        shaders/*) ;;
        src/shader_files.h)
          rebuild=true
          shader_files_named || { note "the program runs on as it was, watching on"; continue 2; } ;;
        *) rebuild=true ;;
      esac
    done
    for path in $needed_shaders; do
      [ -f "$checkout/$path" ] || missing+=("$path")
    done
    if [ ${#missing[@]} -gt 0 ]; then
      note "${missing[*]} is gone (deleted, or shaders/ renamed): the program would find no such file;" \
        "watching on for it to come back"
      continue
    fi
    note "changed: ${changed[*]}"
    if $rebuild; then
      # the build folder is another run's to build in but while this builds
      (cd "$checkout" && take_build_lock "build-$preset" && cmake --build --preset "$preset" 9>&-) ||
        { note "the build failed (above); the program runs on as it was, watching on"; continue; }
    else
      # the changed files the program reads alone (an editor's or a tool's
      # file in shaders/, as sed -i's, may go while it is being copied), in
      # one copy: a save waits on it
      local copies=()
      for path in $needed_shaders; do
        [[ " ${changed[*]} $uncopied " == *" $path "* ]] && copies+=("$checkout/$path")
      done
      if [ ${#copies[@]} -gt 0 ] && ! cp "${copies[@]}" . 2>/dev/null; then
        uncopied="${copies[*]#"$checkout/"}"
        note "${copies[*]#"$checkout/"} could not be copied (it went as it was saved?); watching on"
        continue
      fi
      uncopied=
    fi
    # the next program starts before the old one is ended, which its user
    # would see go at once (without a display the old one ended with its
    # screenshot)
    previous=$program
    previous_window=$window
    run_program
    # the old one stands still, its picture kept, until the new one's X11
    # window is there: the two would share the machine while the new one
    # starts (a save waits on that)
    if [ -n "$previous" ] && [ -n "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! $headless &&
      end_child "$previous" STOP; then
      wait_for_window "$program" 30 >/dev/null || true
      end_child "$previous" CONT || true
    fi
    end_program "$previous" "$previous_window"
    screenshot_when_drawn
    # a line that ends the start, as the screenshot's does without a display
    # (an editor's task waits for one)
    $headless || note "started again with the saved files"
  done
}
