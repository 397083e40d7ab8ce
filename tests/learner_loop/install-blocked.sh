# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# scripts/deps.sh where an install cannot go ahead, with stand-ins in place
# of apt-get and sudo (this machine's own package system is never held):
# - another install holds dpkg's lock: apt is told to wait for it as long as
#   a stall may last, and once it gives up, the holder and the way out are
#   named;
# - another holds the package lists, where apt-get update fails at once
#   (apt 2.6 waits for dpkg's lock alone): the update is tried again, for
#   as long, and goes on once they are free, or names the holder;
# - not root, sudo wants a password, and there is no terminal to ask on:
#   said at once, with the command to run by hand, and apt-get not started.
# needs: setpriv

as_user=()
mkdir -p "$scratch/stand-ins"
echo "cmd:brimvale-nowhere | hello | hello | hello" >"$scratch/needs.list"
chmod 755 "$scratch"
chmod 644 "$scratch/needs.list"
# as apt-get 2.6 waits for a lock that another install holds
cat >"$scratch/stand-ins/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
echo "$*" >>"${0%/*}/apt-get.calls"
wait=
for argument; do [[ $argument == DPkg::Lock::Timeout=* ]] && wait=${argument#*=}; done
[ -n "$wait" ] || { echo "E: the stand-in was not told how long to wait (-o DPkg::Lock::Timeout=N)"; exit 99; }
for ((second = 0; second < wait; second++)); do
  echo "Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)... ${second}s"
  sleep 1
done
echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)"
exit 100
STAND_IN
printf '#!/bin/sh\necho "sudo: a password is required" >&2\nexit 1\n' >"$scratch/stand-ins/sudo"
chmod 755 "$scratch/stand-ins" "$scratch/stand-ins/"*

if [ "$(id -u)" -eq 0 ]; then
  status=0
  PATH="$scratch/stand-ins:$PATH" BRIMVALE_APT_STALL_SECONDS=3 timeout 300 "$tree/scripts/deps.sh" \
    "$scratch/needs.list" >"$scratch/deps.log" 2>&1 || status=$?
  cat "$scratch/deps.log"
  [ "$status" -eq 1 ] || fail "behind another install's lock, deps.sh ended with $status"
  grep -q "DPkg::Lock::Timeout=3" "$scratch/stand-ins/apt-get.calls" || fail "apt-get was not told to wait 3 s for the lock"
  grep -qF "Another install holds the package system (process 4242 (apt-get)); it was waited for 3 s." \
    "$scratch/deps.log" || fail "the lock's holder is not named"
  grep -qF "Let it finish (or end it), then run this again" "$scratch/deps.log" || fail "no way out named"
  rm -f "$scratch/stand-ins/apt-get.calls"

  # as apt-get 2.6 updates where another update holds the lists: LOCKED
  # of its updates (or all) fail at once; the rest, and installs, succeed
  mkdir -p "$scratch/lists-held"
  cat >"$scratch/lists-held/apt-get" <<'STAND_IN'
#!/usr/bin/env bash
calls="${0%/*}/apt-get.calls"
echo "$*" >>"$calls"
[[ " $* " == *" update "* ]] || exit 0
if [ "$LOCKED" = all ] || [ "$(grep -c ' update ' "$calls")" -le "$LOCKED" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4243 (apt-get)"
  echo "E: Unable to lock directory /var/lib/apt/lists/"
  exit 100
fi
echo "Reading package lists..."
STAND_IN
  chmod 755 "$scratch/lists-held" "$scratch/lists-held/apt-get"
  # LOCKED | how long deps.sh waits | the status | what deps.sh must say
  # (each try takes a second or more: the one that waits long enough for
  # two is given ample time on a loaded machine)
  while IFS='|' read -r locked stall want said; do
    read -r locked stall want <<<"$locked $stall $want"
    said=${said# }
    rm -f "$scratch/lists-held/apt-get.calls"
    status=0
    LOCKED=$locked PATH="$scratch/lists-held:$PATH" BRIMVALE_APT_STALL_SECONDS=$stall timeout 300 \
      "$tree/scripts/deps.sh" "$scratch/needs.list" >"$scratch/deps.log" 2>&1 || status=$?
    cat "$scratch/deps.log"
    [ "$status" -eq "$want" ] || fail "with $locked updates behind the lists' lock, deps.sh ended with $status"
    grep -qF "$said" "$scratch/deps.log" || fail "with $locked updates behind the lists' lock, no word: $said"
    grep -c ' update ' "$scratch/lists-held/apt-get.calls" | grep -qvx 1 ||
      fail "with $locked updates behind the lists' lock, the update was not tried again"
  done <<'CASES'
2   | 120 | 0 | another install holds the package lists (process 4243 (apt-get)); waiting for it
all | 3   | 1 | Another install holds the package system (process 4243 (apt-get)); it was waited for 3 s.
CASES
  grep -q " install " "$scratch/lists-held/apt-get.calls" && fail "an update that never went ahead was followed by an install"
  as_user=(setpriv --reuid nobody --regid nogroup --clear-groups)
fi

status=0
"${as_user[@]}" env PATH="$scratch/stand-ins:$PATH" timeout 300 "$tree/scripts/deps.sh" "$scratch/needs.list" \
  </dev/null >"$scratch/deps.log" 2>&1 || status=$?
cat "$scratch/deps.log"
[ "$status" -eq 1 ] || fail "without a terminal for sudo's password, deps.sh ended with $status"
grep -qF "sudo needs a password, and there is no" "$scratch/deps.log" || fail "the missing terminal is not named"
grep -qF "  sudo apt-get install hello" "$scratch/deps.log" || fail "the command to run by hand is not named"
[ ! -e "$scratch/stand-ins/apt-get.calls" ] || fail "apt-get was started all the same"
