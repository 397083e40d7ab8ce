#!/usr/bin/env bash
# A process the scripts started ends, bash reaps it, and the kernel gives its
# number to someone else's next process: the scripts' helpers must then leave
# that process alone. Run in a process namespace of its own, where the next
# number can be chosen (ns_last_pid), so that the stranger is sure to get it.
# Usage: children_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
if [ "${2:-}" != inside ]; then
  unshare -Urpf --mount-proc true 2>/dev/null || { echo "no process namespace can be made here: left out"; exit 77; }
  # the namespace's first process is the parent that orphans go to: not
  # the shell under test
  exec unshare -Urpf --mount-proc sh -c 'bash "$1" "$2" inside; exit $?' sh "$0" "$source_dir"
fi
# shellcheck source=../../scripts/lib/children.sh
source "$source_dir/scripts/lib/children.sh"
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

sleep 600 &
child=$!
child_runs "$child" || fail "a running child is not seen to run"
# as wait_for_window asks, from a command substitution
[ "$(child_runs "$child" && echo runs)" = runs ] || fail "a subshell does not see the shell's child run"
(sleep 600 & child_runs $! && echo runs) | grep -q runs || fail "a subshell does not see its own child run"

end_child "$child" || fail "end_child did not end a running child"
wait "$child" 2>/dev/null || true
child_runs "$child" && fail "an ended child is seen to run"
# its number to a process of another parent
(echo $((child - 1)) >/proc/sys/kernel/ns_last_pid; exec sleep 600 &)
for _ in $(seq 100); do [ "$(cat "/proc/$child/comm" 2>/dev/null)" = sleep ] && break; sleep 0.1; done
[ "$(cat "/proc/$child/comm" 2>/dev/null)" = sleep ] || fail "the stranger did not get the child's number"
read -r stranger_parent < <(ps -o ppid= -p "$child")
[ "$stranger_parent" != "$$" ] || fail "the stranger is this shell's own child"

child_runs "$child" && fail "a stranger with an ended child's number is seen to run as the child"
end_child "$child" && fail "end_child signalled a stranger with an ended child's number"
sleep 0.2
[ "$(cat "/proc/$child/comm" 2>/dev/null)" = sleep ] || fail "the stranger with an ended child's number was ended"
echo "passed: an ended child's number, passed to a stranger, is left alone"
