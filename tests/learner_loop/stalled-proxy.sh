# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# A missing package behind a proxy that takes the connection and never
# answers: scripts/deps.sh shows apt's progress, gives up once there has
# been none for a while (5 s here) rather than waiting for minutes in
# silence, and names the proxy. Only root installs, so only a run as root
# tries it; apt is handed the proxy alone, without this machine's settings,
# and lists of its own.
# needs: apt-get python3

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the install is not tried here"
  exit 0
fi
python3 -c 'import socket
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
held = []
while True:
    held.append(server.accept()[0])' >"$scratch/port" &
proxy=$!
# its port, once it listens: however long a loaded machine takes to start it
for _ in $(seq 600); do
  [ -s "$scratch/port" ] && break
  child_runs "$proxy" || fail "the stand-in proxy ended before it listened"
  sleep 0.1
done
port=$(head -n 1 "$scratch/port")
[[ $port =~ ^[0-9]+$ ]] || fail "the stand-in proxy gave no port in 60 s"
# package lists and cache of its own: another suite's apt at once would hold
# the machine's lists' lock, and this apt would fail before it stalls
mkdir -p "$scratch/apt.conf.d" "$scratch/lists/partial" "$scratch/cache/archives/partial"
cat >"$scratch/apt.conf" <<CONF
Dir::Etc::parts "$scratch/apt.conf.d";
Dir::Etc::main "/dev/null";
Dir::State::Lists "$scratch/lists";
Dir::Cache "$scratch/cache";
Acquire::http::Proxy "http://127.0.0.1:$port/";
Acquire::https::Proxy "http://127.0.0.1:$port/";
CONF
echo "cmd:brimvale-nowhere | hello | hello | hello" >"$scratch/needs.list"
status=0
# the stall, not a bound of this test's, ends it: 300 s only guards a hang
APT_CONFIG="$scratch/apt.conf" BRIMVALE_APT_STALL_SECONDS=5 timeout 300 "$tree/scripts/deps.sh" \
  "$scratch/needs.list" >"$scratch/deps.log" 2>&1 || status=$?
end_child "$proxy" || true
cat "$scratch/deps.log"
[ "$status" -eq 1 ] || fail "behind a proxy that never answers, deps.sh ended with $status"
grep -q "made no progress for 5 s" "$scratch/deps.log" || fail "no word of the stall"
grep -q "Acquire::http::Proxy \"http://127.0.0.1:$port/\"" "$scratch/deps.log" || fail "the proxy is not named"
