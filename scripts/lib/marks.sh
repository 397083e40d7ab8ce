# shellcheck shell=bash
# Sourced: the processes that carry a mark in their environment, in whatever
# session they run; what a run starts is found and ended by its mark, never
# by a name, which another's processes may share.

# marked_processes NAME=VALUE: the ids of the processes whose environment
# holds that entry, this shell aside. Only grep is started, with NAME taken
# off its environment, so that a helper does not count itself.
marked_processes() {
  local files file
  files=$(env -u "${1%%=*}" grep -lzx -- "$1" /proc/[0-9]*/environ 2>/dev/null) || true
  for file in $files; do
    file=${file#/proc/}
    [ "${file%/environ}" = "$$" ] || echo "${file%/environ}"
  done
}

# end_marked NAME=VALUE: ends the processes that carry the mark, returning as
# soon as they are gone: TERM, KILL to what runs on 10 s later (a loaded
# machine ends slowly), and KILL again to what a process started while it
# was being ended
end_marked() {
  local pids until
  pids=$(marked_processes "$1")
  # bounded by the clock: a look through every process takes long on a
  # loaded machine
  until=$((SECONDS + 10))
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086 # a list of process numbers
    kill -s TERM $pids 2>/dev/null || true
    # a stopped one ends only once it goes on
    # shellcheck disable=SC2086
    kill -s CONT $pids 2>/dev/null || true
    while [ "$SECONDS" -le "$until" ] && [ -n "$(marked_processes "$1")" ]; do
      sleep 0.1
    done
  fi
  until=$((SECONDS + 10))
  while [ "$SECONDS" -le "$until" ]; do
    pids=$(marked_processes "$1")
    [ -n "$pids" ] || break
    # shellcheck disable=SC2086
    kill -s KILL $pids 2>/dev/null || true
    sleep 0.1
  done
}
