# Sourced: start_sway SCRATCH TITLE WxH starts a headless sway (a wlroots
# compositor with a seat, as desktops have) with an output of that size and
# its sockets in SCRATCH/runtime, where windows titled TITLE float at the
# size they ask for,
# and sets sway_pid, sway_socket (its IPC socket) and as_user. Sway refuses
# to run as root, so as root it runs as the user nobody; as_user then holds
# the command that runs a program as nobody too. The caller ends it (end_child).
start_sway() {
  local scratch=$1 title=$2 screen=$3
  as_user=()
  if [ "$(id -u)" -eq 0 ]; then
    # nobody's own group: nogroup on Debian, nobody on Fedora and Arch
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
    chmod 755 "$scratch"
  fi
  mkdir -m 700 "$scratch/runtime"
  [ ${#as_user[@]} -gt 0 ] && chown nobody "$scratch/runtime"
  cat >"$scratch/sway.config" <<CONFIG
xwayland disable
output HEADLESS-1 resolution $screen
default_border none
default_floating_border none
for_window [title="$title"] floating enable
CONFIG
  chmod 644 "$scratch/sway.config"
  # a clean environment but for the marks that a suite and a test find their
  # own processes by
  local marks=()
  [ -z "${BRIMVALE_SUITE:-}" ] || marks+=("BRIMVALE_SUITE=$BRIMVALE_SUITE")
  [ -z "${BRIMVALE_CASE:-}" ] || marks+=("BRIMVALE_CASE=$BRIMVALE_CASE")
  "${as_user[@]}" env -i "${marks[@]}" PATH="$PATH" HOME="$scratch/runtime" XDG_RUNTIME_DIR="$scratch/runtime" \
    WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    sway -c "$scratch/sway.config" >"$scratch/sway.log" 2>&1 &
  sway_pid=$!
  sway_socket=
  for _ in $(seq 600); do
    sway_socket=$(find "$scratch/runtime" -maxdepth 1 -name 'sway-ipc.*.sock' | head -n 1)
    [ -n "$sway_socket" ] && [ -S "$scratch/runtime/wayland-1" ] && return 0
    child_runs "$sway_pid" || { tail -n 20 "$scratch/sway.log" >&2; return 1; }
    sleep 0.1
  done
  echo "sway made no sockets in 60 s" >&2
  return 1
}
