#!/usr/bin/env bash
# Tries the README's commands as a new user of a Debian suite would: a fresh
# minimal system made with debootstrap, with git alone, this tree cloned into
# it, then scripts/run.sh with no display, scripts/test.sh, and scripts/test.sh
# glfw34 when FETCHCONTENT_SOURCE_DIR_GLFW names an unpacked GLFW source (it is
# copied in, since the system has no network but Debian's archive). Prints
# what the system has and how long each command took. Needs root.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

usage() {
  cat <<'TEXT'
Usage: tools/test-debian.sh [--keep] SUITE
Makes a fresh minimal Debian SUITE (trixie, forky, testing, bookworm, ...) with
debootstrap in a scratch folder, clones this tree into it and runs the README's
commands there as root. Needs root, debootstrap and about 3 GB of disk.
  --keep   leave the system in place and print its folder
Environment: DEBIAN_MIRROR, the Debian archive to use (default: the one this
machine's apt uses, through its proxy if apt has one);
FETCHCONTENT_SOURCE_DIR_GLFW, an unpacked GLFW source, adds scripts/test.sh glfw34;
TMPDIR, where the system is made.
TEXT
}
keep=false
case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  --keep) keep=true; shift ;;
esac
[ $# -eq 1 ] || { usage >&2; exit 2; }
suite=$1
[ "$(id -u)" -eq 0 ] || { echo "test-debian.sh: needs root (debootstrap and chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || scripts/deps.sh debootstrap
# the Debian archive this machine's apt uses, so that a mirror or proxy set
# up here is followed: the first of its sources for a suite itself (not its
# -security, -updates or -backports)
machine_mirror() {
  apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 2>/dev/null |
    awk '$2 !~ /-(security|updates|backports)$/ { print $1; exit }'
}
mirror=${DEBIAN_MIRROR:-$(machine_mirror)}
if [ -z "$mirror" ]; then
  echo "test-debian.sh: this machine's apt has no Debian archive among its sources;" >&2
  echo "  set DEBIAN_MIRROR to the address of one (a mirror of Debian's archive)" >&2
  exit 2
fi
# apt's own proxy, for debootstrap's downloads and the new system's apt
apt_proxy=$(apt-config dump 2>/dev/null | grep -E '^Acquire::https?::Proxy ' || true)
if [ -z "${http_proxy:-}" ]; then
  proxy=$(sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' <<<"$apt_proxy" | head -n 1)
  [ -n "$proxy" ] && export http_proxy=$proxy
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/brimvale-$suite.XXXXXX")
# the system's root, open to its other users (the tests run sway as nobody)
chmod 755 "$root"
# Every mount is made inside a private mount namespace (below), so none can
# outlive this script or be left bound when the folder is removed.
cleanup() { $keep && echo "The system is kept in $root" || rm -rf --one-file-system "$root"; }
trap cleanup EXIT

# A suite whose archive copy is old may have a Release file past its
# Valid-Until date; apt then refuses it. Accepted for testing alone.
stale_ok=false
case "$suite" in
  testing | forky | unstable | sid)
    stale_ok=true
    echo "$suite: an expired Release file is accepted for this suite (a stale archive copy)" ;;
esac

started=$SECONDS
echo "== debootstrap $suite from $mirror"
# a suite newer than this debootstrap is made as every later suite is, by sid's script
script=/usr/share/debootstrap/scripts/$suite
[ -e "$script" ] || script=/usr/share/debootstrap/scripts/sid
debootstrap --variant=minbase --include=git,ca-certificates "$suite" "$root" "$mirror" "$script" \
  >"$root.debootstrap.log" 2>&1 || {
  tail -n 20 "$root.debootstrap.log" >&2
  rm -f "$root.debootstrap.log"
  exit 1
}
rm -f "$root.debootstrap.log"
echo "deb $mirror $suite main" >"$root/etc/apt/sources.list"
[ -z "$apt_proxy" ] || echo "$apt_proxy" >"$root/etc/apt/apt.conf.d/90brimvale-proxy-of-the-machine"
if $stale_ok; then
  echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/99brimvale-stale-archive"
fi
echo "   $((SECONDS - started)) s"

# the tree as a learner's clone has it; from a copy without .git, its files
tree="$root/root/Brimvale_Shaders"
if git rev-parse --git-dir >/dev/null 2>&1; then
  git clone --quiet "$PWD" "$tree"
else
  mkdir -p "$tree"
  tar --exclude='./build*' -cf - . | tar -xf - -C "$tree"
fi
glfw_step=
if [ -f "${FETCHCONTENT_SOURCE_DIR_GLFW:-}/CMakeLists.txt" ]; then
  cp -r "$FETCHCONTENT_SOURCE_DIR_GLFW" "$root/root/glfw-source"
  glfw_step='step "scripts/test.sh glfw34" env FETCHCONTENT_SOURCE_DIR_GLFW=/root/glfw-source scripts/test.sh glfw34'
fi

# what runs inside: the README's commands, timed, each with its own log
cat >"$root/root/learner.sh" <<SCRIPT
#!/bin/bash
set -euo pipefail
cd /root/Brimvale_Shaders
step() {
  local name=\$1 started=\$SECONDS status=0
  shift
  echo "== \$name"
  "\$@" >/root/step.log 2>&1 || status=\$?
  grep -E '^(100% tests passed|[0-9]+% tests passed|The following tests FAILED|[[:space:]]+[0-9]+ - )' /root/step.log || true
  if [ "\$status" -ne 0 ]; then
    tail -n 60 /root/step.log
    echo "FAILED: \$name ended with \$status after \$((SECONDS - started)) s"
    exit 1
  fi
  echo "   \$((SECONDS - started)) s"
}
step "scripts/run.sh" env -u DISPLAY -u WAYLAND_DISPLAY scripts/run.sh
[ -s build-app/screenshot.png ] || { echo "FAILED: no screenshot"; exit 1; }
step "scripts/test.sh" scripts/test.sh
$glfw_step
echo "== versions"
. /etc/os-release; echo "   \$PRETTY_NAME"
echo "   \$(c++ --version | head -n 1); \$(cmake --version | head -n 1)"
echo "   GLFW \$(pkg-config --modversion glfw3); Mesa \$(dpkg-query -W -f '\${Version}' libgl1-mesa-dri)"
SCRIPT
chmod +x "$root/root/learner.sh"

echo "== the README's commands in $suite"
status=0
unshare --mount --propagation private bash -c '
  set -e
  root=$1
  mount -t proc proc "$root/proc"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
  mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
  exec chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb /root/learner.sh
' bash "$root" || status=$?
echo "== $suite: $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s, $(du -sh --one-file-system "$root" | cut -f1) of disk"
exit "$status"
