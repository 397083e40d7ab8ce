# shellcheck shell=bash
# Sourced: whether a process this shell started still runs, and ending it.
# Bash reaps a child the moment it ends, and the kernel may then give its
# number to anyone's next process; a busy machine goes round its numbers in
# seconds. So `kill -0 $pid` alone may find a stranger, and `kill $pid` end
# one: these act on PID only while it is still a child of this shell.

# child_runs PID: whether PID still runs as a child of this shell (or of the
# subshell that asks, for what a subshell started)
child_runs() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  # past the command's name, which may hold blanks and brackets: the state,
  # then the parent
  # shellcheck disable=SC2086 # split into its fields
  set -- ${stat##*) }
  [ "$1" != Z ] && { [ "$2" = "$$" ] || [ "$2" = "$BASHPID" ]; }
}

# end_child PID [SIGNAL]: sends SIGNAL (TERM by default) to PID while it
# still runs as a child of this shell; fails where it does not
end_child() {
  child_runs "$1" && kill -s "${2:-TERM}" "$1" 2>/dev/null
}
