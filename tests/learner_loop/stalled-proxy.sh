# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# A missing package behind a proxy that takes the connection and never
# answers: scripts/deps.sh shows apt's progress, gives up once there has
# been none for a while (5 s here) rather than waiting for minutes in
# silence, and names the proxy. Only root installs, so only a run as root
# tries it; apt is handed the proxy alone, without this machine's settings.
# needs: apt-get python3

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the install is not tried here"
  exit 0
fi
python3 -c 'import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
held = []
server.settimeout(1)
for _ in range(120):
    try:
        held.append(server.accept()[0])
    except socket.timeout:
        pass' >"$scratch/port" &
proxy=$!
for _ in $(seq 50); do [ -s "$scratch/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$scratch/port")
mkdir "$scratch/apt.conf.d"
cat >"$scratch/apt.conf" <<CONF
Dir::Etc::parts "$scratch/apt.conf.d";
Dir::Etc::main "/dev/null";
Acquire::http::Proxy "http://127.0.0.1:$port/";
Acquire::https::Proxy "http://127.0.0.1:$port/";
CONF
echo "cmd:brimvale-nowhere | hello | hello | hello" >"$scratch/needs.list"
start=$SECONDS
status=0
APT_CONFIG="$scratch/apt.conf" BRIMVALE_APT_STALL_SECONDS=5 timeout 120 "$tree/scripts/deps.sh" \
  "$scratch/needs.list" >"$scratch/deps.log" 2>&1 || status=$?
kill "$proxy" 2>/dev/null || true
cat "$scratch/deps.log"
[ "$status" -eq 1 ] || fail "behind a proxy that never answers, deps.sh ended with $status"
[ $((SECONDS - start)) -lt 60 ] || fail "deps.sh took $((SECONDS - start)) s to give up"
grep -q "made no progress for 5 s" "$scratch/deps.log" || fail "no word of the stall"
grep -q "Acquire::http::Proxy \"http://127.0.0.1:$port/\"" "$scratch/deps.log" || fail "the proxy is not named"
