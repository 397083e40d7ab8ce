# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# scripts/run.sh where everything is installed but there is no apt-get or dpkg
# (another distribution) runs the program
# needs: xdotool xwd pngtopnm

# every command of this machine but the Debian package tools
farm="$scratch/bin"
link_commands_but "$farm" 'apt*' 'dpkg*'
PATH="$farm" command -v apt-get >/dev/null && fail "apt-get is still on PATH"
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$farm" timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || {
  cat "$scratch/run.log" >&2
  fail "scripts/run.sh failed without apt-get and dpkg"
}
[ -s "$tree/build-app/screenshot.png" ] || fail "no screenshot"
