#!/usr/bin/env bash
# Checks that what a task needs is here: commands on PATH, libraries through
# pkg-config or the dynamic linker. Whatever is missing is installed with
# apt-get where there is one (through sudo when not root); elsewhere its
# packages are named for each family of distributions below, and this stops.
set -euo pipefail
# shellcheck source=lib/environment.sh
source "$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")/lib/environment.sh"
# shellcheck source=lib/children.sh
source "$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")/lib/children.sh"

# The families of distributions whose packages this names, in the order of
# the package columns of every row below (and of tests/*/needs.list): the
# family, how a user installs its packages, and the container images of it
# (an image's name without its registry path and tag). Debian's are
# installed here with apt-get. A new family is a line here and a column in
# every row.
families() {
  cat <<'LIST'
debian | Debian/Ubuntu | sudo apt-get install | debian ubuntu
fedora | Fedora        | sudo dnf install     | fedora
arch   | Arch          | sudo pacman -S       | archlinux
LIST
}
family_names=()
while IFS='|' read -r name _; do
  read -r name <<<"$name"
  family_names+=("$name")
done < <(families)

usage() {
  cat <<'TEXT'
Usage: scripts/deps.sh NEED ...
       scripts/deps.sh --packages FAMILY NEED ...
       scripts/deps.sh --rows NEED ...
       scripts/deps.sh --families
       scripts/deps.sh --needs
Checks for what each NEED takes and installs what is missing (apt-get, through
sudo when not root); without apt-get, names the packages and ends with 1.
--packages prints every package that the NEEDs take in a FAMILY of
distributions (debian, fedora, arch), on one line, to install them by hand
(sudo dnf install $(scripts/deps.sh --packages fedora build run test)).
--rows prints the NEEDs' rows of this script's table as they stand: a check,
then the packages of each family, in the order --families lists them.
--families prints the families, one a line: the family, then the container
images of it (for the workflow's checks). --needs prints the NEEDs below.
  build        CMake 3.22 or later, a C++ compiler, make, pkg-config, GLFW, and
               the X11, Xdamage, libpng and libuv headers of the screenshot
               helper and the watch
  run          an OpenGL driver (Mesa's renders in software without a GPU)
  headless     Xvfb and the tools that find its windows and type keys
  test         what the tests use: GoogleTest, X11 headers, valgrind, strace,
               apitrace, ninja, openbox, a locale's source, xwd and netpbm
               to read pixels, and the headless and wayland tools
  glfw-source  what building GLFW needs (X11; Wayland for its backend)
  wayland      a headless Wayland compositor (sway) and its screenshot tool
  bench        Xvfb, valgrind and Python 3, for the benchmark
  format       clang-format
  debug        gdb, the debugger of VS Code's F5 on Linux (.vscode/launch.json)
  libcxx       clang, LLVM's libc++ and GoogleTest's source, for that build
  debootstrap  debootstrap, for tools/test-debian.sh
  FILE         a list in the form of this script's own (a NEED with a / in
               it): what a folder of tests needs beyond these
TEXT
}
packages_of=
rows_only=false
case "${1:-}" in
  --rows) rows_only=true; shift ;;
  -h | --help) usage; exit 0 ;;
  "") usage >&2; exit 2 ;;
  --needs)
    usage | sed -n 's/^  \([a-z][a-z0-9-]*\)  .*/\1/p' | grep -vx FILE || true
    exit 0 ;;
  --families)
    while IFS='|' read -r name _ _ images; do
      echo "$(xargs <<<"$name") $(xargs <<<"$images")"
    done < <(families)
    exit 0 ;;
  --packages)
    packages_of=${2:-}
    [[ " ${family_names[*]} " == *" $packages_of "* ]] || { usage >&2; exit 2; }
    shift 2 ;;
esac

# the oldest CMake the project builds with (Ubuntu 22.04's)
cmake_oldest=3.22

# what each need takes: a check, then the packages of each family, in the
# order of families() (Debian | Fedora | Arch)
#   cmd:NAME  a command;  pc:NAME  a pkg-config module;  lib:NAME  a shared
#   library the dynamic linker knows;  file:GLOB  a file
items() {
  case "$1" in
    build) cat <<'LIST' ;;
cmd:cmake           | cmake                        | cmake               | cmake
cmd:c++             | g++                          | gcc-c++             | gcc
cmd:make            | make                         | make                | make
cmd:pkg-config      | pkg-config                   | pkgconf-pkg-config  | pkgconf
pc:glfw3            | libglfw3-dev                 | glfw-devel          | glfw
pc:x11              | libx11-dev                   | libX11-devel        | libx11
pc:xdamage          | libxdamage-dev               | libXdamage-devel    | libxdamage
pc:libpng           | libpng-dev                   | libpng-devel        | libpng
pc:libuv            | libuv1-dev                   | libuv-devel         | libuv
LIST
    # an OpenGL driver; Mesa's renders in software where there is no GPU
    run)
      cat <<'LIST'
lib:libGL.so.1      | libgl1 libglx-mesa0          | mesa-libGL          | libglvnd
lib:libGLX_*        | libglx-mesa0                 | mesa-libGL          | mesa
file:/usr/lib*/*/dri/swrast_dri.so /usr/lib*/dri/swrast_dri.so | libgl1-mesa-dri | mesa-dri-drivers | mesa
LIST
      # libdecor, which a GLFW that speaks Wayland draws its window's frame
      # with, needs a plugin for it, as a desktop has
      if have lib:libdecor-0.so.0; then cat <<'LIST'; fi ;;
file:/usr/lib*/*/libdecor/plugins-1/*.so /usr/lib*/libdecor/plugins-1/*.so | libdecor-0-plugin-1-cairo | libdecor | libdecor
LIST
    # a private X server and the tools that read its pixels and send it keys
    headless) cat <<'LIST' ;;
cmd:Xvfb            | xvfb                         | xorg-x11-server-Xvfb | xorg-server-xvfb
cmd:xwininfo        | x11-utils                    | xwininfo            | xorg-xwininfo
cmd:xdotool         | xdotool                      | xdotool             | xdotool
LIST
    # strace and apitrace record file opens and GL calls; ninja, sway and
    # openbox serve the tests of a multi-config build, of a Wayland session
    # and of a desktop's window manager
    test) items headless; items wayland; cat <<'LIST' ;;
cmd:xwd             | x11-apps                     | xwd                 | xorg-xwd
cmd:pngtopnm        | netpbm                       | netpbm-progs        | netpbm
pc:gtest            | libgtest-dev                 | gtest-devel         | gtest
pc:x11              | libx11-dev                   | libX11-devel        | libx11
pc:xtst             | libxtst-dev                  | libXtst-devel       | libxtst
pc:xdamage          | libxdamage-dev               | libXdamage-devel    | libxdamage
cmd:python3         | python3                      | python3             | python
cmd:valgrind        | valgrind                     | valgrind            | valgrind
cmd:strace          | strace                       | strace              | strace
cmd:apitrace        | apitrace                     | apitrace            | apitrace
file:/usr/lib*/*/apitrace/wrappers/glxtrace.so /usr/lib*/apitrace/wrappers/glxtrace.so | apitrace-tracers | apitrace | apitrace
cmd:ninja           | ninja-build                  | ninja-build         | ninja
cmd:openbox         | openbox                      | openbox             | openbox
cmd:xprop           | x11-utils                    | xprop               | xorg-xprop
cmd:xauth           | xauth                        | xorg-x11-xauth      | xorg-xauth
file:/usr/share/i18n/locales/tr_TR | locales           | glibc-locale-source | glibc
LIST
    # what GLFW's own build needs, for GLFW built here: X11 and Wayland
    glfw-source) cat <<'LIST' ;;
cmd:pkg-config      | pkg-config                   | pkgconf-pkg-config  | pkgconf
cmd:wayland-scanner | libwayland-bin               | wayland-devel       | wayland
pc:wayland-client   | libwayland-dev               | wayland-devel       | wayland
pc:xkbcommon        | libxkbcommon-dev             | libxkbcommon-devel  | libxkbcommon
pc:xrandr           | libxrandr-dev                | libXrandr-devel     | libxrandr
pc:xinerama         | libxinerama-dev              | libXinerama-devel   | libxinerama
pc:xcursor          | libxcursor-dev               | libXcursor-devel    | libxcursor
pc:xi               | libxi-dev                    | libXi-devel         | libxi
LIST
    # a headless Wayland compositor with a seat, and its screenshot tool
    wayland) cat <<'LIST' ;;
cmd:sway            | sway                         | sway                | sway
cmd:grim            | grim                         | grim                | grim
cmd:pngtopnm        | netpbm                       | netpbm-progs        | netpbm
LIST
    bench) cat <<'LIST' ;;
cmd:Xvfb            | xvfb                         | xorg-x11-server-Xvfb | xorg-server-xvfb
cmd:valgrind        | valgrind                     | valgrind            | valgrind
cmd:python3         | python3                      | python3             | python
LIST
    libcxx) cat <<'LIST' ;;
cmd:clang++         | clang                        | clang               | clang
file:/usr/include/c++/v1/fstream /usr/lib/llvm-*/include/c++/v1/fstream | libc++-dev libc++abi-dev | libcxx-devel libcxxabi-devel | libc++
file:/usr/src/googletest/CMakeLists.txt | googletest | gtest-devel | gtest
LIST
    debug) cat <<'LIST' ;;
cmd:gdb             | gdb                          | gdb                 | gdb
LIST
    format) cat <<'LIST' ;;
cmd:clang-format    | clang-format                 | clang-tools-extra   | clang
LIST
    debootstrap) cat <<'LIST' ;;
cmd:debootstrap     | debootstrap                  | debootstrap         | debootstrap
LIST
    */*) grep -v -e '^#' -e '^ *$' "$1" ;;
    *) echo "deps: unknown need '$1' (scripts/deps.sh --help lists them)" >&2; exit 2 ;;
  esac
}

known_libraries=
have() {
  local kind=${1%%:*} what=${1#*:} path
  case "$kind" in
    cmd) command -v "$what" >/dev/null ;;
    pc) command -v pkg-config >/dev/null && pkg-config --exists "$what" ;;
    lib)
      [ -n "$known_libraries" ] ||
        known_libraries=$( (ldconfig -p || /sbin/ldconfig -p) 2>/dev/null | awk '{print $1}')
      # shellcheck disable=SC2053
      grep -q "^${what//\*/.*}\$" <<<"$known_libraries" ;;
    file)
      for path in $what; do
        [ -e "$path" ] && return 0
      done
      return 1 ;;
  esac
}

# an older CMake is there but cannot read the project: no package of the
# distribution may have a newer one, so say where one comes from
check_cmake_version() {
  command -v cmake >/dev/null || return 0
  local version
  version=$(cmake --version | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  if [ -n "$version" ] && [ "$(printf '%s\n' "$cmake_oldest" "$version" | sort -V | head -n 1)" != "$cmake_oldest" ]; then
    echo "CMake $version is here ($(command -v cmake)); this project needs $cmake_oldest or later. Get a newer one:" >&2
    echo "  pip install cmake           (or pipx install cmake; then open a new shell)" >&2
    echo "  your distribution's backports, or Kitware's APT repository for Ubuntu (apt.kitware.com)" >&2
    echo "  a release from cmake.org, unpacked, with its bin/ first on PATH" >&2
    exit 1
  fi
}

# rows NEED: the need's rows, each with a package column for every family
rows() {
  local list row columns
  list=$(items "$1")
  while IFS= read -r row; do
    [ -n "${row// /}" ] || continue
    columns=$(($(tr -cd '|' <<<"$row" | wc -c)))
    if [ "$columns" -ne "${#family_names[@]}" ]; then
      echo "deps: a row of '$1' has $columns package columns, not ${#family_names[@]} (${family_names[*]}): $row" >&2
      exit 2
    fi
    echo "$row"
  done <<<"$list"
}

if $rows_only; then
  for need in "$@"; do
    rows "$need"
  done
  exit 0
fi

missing_checks=()
declare -A wanted=()
for need in "$@"; do
  list=$(rows "$need")
  while IFS='|' read -r check columns; do
    read -r check <<<"$check" # trimmed
    [ -z "$packages_of" ] && have "$check" && continue
    missing_checks+=("${check#*:}")
    IFS='|' read -r -a columns <<<"$columns"
    for i in "${!family_names[@]}"; do
      wanted[${family_names[$i]}]+=" ${columns[$i]}"
    done
  done <<<"$list"
done
unique() { printf '%s\n' "$@" | awk 'NF && !seen[$0]++' | paste -sd ' ' -; }
# packages FAMILY: what the missing checks take there, each once
packages() {
  # shellcheck disable=SC2086 # a list of package names
  unique ${wanted[$1]:-}
}
if [ -n "$packages_of" ]; then
  packages "$packages_of"
  exit 0
fi

# the CMake version is checked last, after any install: a distribution's own
# CMake, just installed, may still be too old
finish() {
  if [[ " $* " == *" build "* ]]; then
    check_cmake_version
  fi
  exit 0
}
[ ${#missing_checks[@]} -eq 0 ] && finish "$@"

if ! command -v apt-get >/dev/null; then
  echo "Missing: $(unique "${missing_checks[@]}")" >&2
  echo "Install them with your package manager, then run this again:" >&2
  while IFS='|' read -r name label command _; do
    printf '  %-15s%s %s\n' "$(xargs <<<"$label"):" "$(xargs <<<"$command")" "$(packages "$(xargs <<<"$name")")" >&2
  done < <(families)
  exit 1
fi

as_root=()
packages=$(packages debian)
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing: $(unique "${missing_checks[@]}"); as root, install: apt-get install $packages" >&2
    exit 1
  fi
  # sudo may ask for a password only where there is a terminal to ask on
  if ! sudo -n true 2>/dev/null && ! [ -t 0 ]; then
    echo "Missing: $(unique "${missing_checks[@]}"). sudo needs a password, and there is no" >&2
    echo "terminal here to ask for it on. Install them by hand, then run this again:" >&2
    echo "  sudo apt-get install $packages" >&2
    exit 1
  fi
  as_root=(sudo)
fi

# apt_get ARG...: apt-get as root, its lines shown as they come. It gives up
# once it has made no progress for BRIMVALE_APT_STALL_SECONDS (120 s), as
# behind a proxy that never answers, and names the proxy apt uses: a slow
# mirror that works makes progress, however long it takes in all. It waits
# for the package system's lock, held by another install, as long: apt-get
# waits for dpkg's itself, but an update fails at once where another holds
# the package lists, and is tried again.
apt_get() {
  local stall=${BRIMVALE_APT_STALL_SECONDS:-120} began=$SECONDS log shown status holder told=
  while :; do
    apt_run "$@"
    holder=$(grep -o 'held by process [0-9]* ([^)]*)' "$log" | tail -n 1 | sed 's/held by //' || true)
    if [ "$status" -ne 0 ] && grep -q 'Could not get lock /var/lib/apt/lists/lock' "$log" &&
      [ $((SECONDS - began)) -lt "$stall" ]; then
      [ -n "$told" ] || echo "  apt-get $1: another install holds the package lists (${holder:-a process}); waiting for it"
      told=yes
      rm -f "$log" "$log.status"
      sleep 1
      continue
    fi
    break
  done
  tail -c +$((shown + 1)) "$log" | sed -e '/^ *$/d' -e 's/^/  /'
  if [ "$status" -ne 0 ]; then
    echo "apt-get $1 failed (status $status)" >&2
    # another install held the package system for as long as this waits
    if grep -q 'Could not get lock' "$log"; then
      echo "Another install holds the package system ($holder); it was waited for $stall s." >&2
      echo "Let it finish (or end it), then run this again; BRIMVALE_APT_STALL_SECONDS sets how long to wait." >&2
    fi
  fi
  rm -f "$log" "$log.status"
  [ "$status" -eq 0 ] || exit 1
}

# apt_run ARG...: one run of apt-get for apt_get, which holds stall; sets
# its log, how much of it was shown and its status
apt_run() {
  local progress= now since=$SECONDS quiet=0 said=0 pid last
  shown=0
  status=0
  log=$(mktemp)
  # its status lines (APT::Status-Fd) tell progress within a download too
  "${as_root[@]}" apt-get -o DPkg::Lock::Timeout="$stall" -o Dpkg::Use-Pty=0 -o APT::Status-Fd=3 \
    "$@" >"$log" 2>&1 3>"$log.status" &
  pid=$!
  while child_runs "$pid"; do
    sleep 1
    # progress: more lines, or another figure on the status line (which
    # apt repeats while it waits)
    now="$(stat -c %s "$log") $(tail -n 1 "$log.status" 2>/dev/null)"
    if [ "$now" != "$progress" ]; then
      tail -c +$((shown + 1)) "$log" | sed -e 's/(Reading database \.\.\. [0-9]*%//g' -e '/^ *$/d' -e 's/^/  /'
      shown=$(stat -c %s "$log")
      progress=$now
      since=$SECONDS
      said=0
      continue
    fi
    # by the clock, not by the turns of this loop: a loaded machine takes
    # longer than a second a turn
    quiet=$((SECONDS - since))
    if [ "$quiet" -ge "$stall" ]; then
      child_runs "$pid" && { "${as_root[@]}" kill "$pid" 2>/dev/null || true; }
      wait "$pid" 2>/dev/null || true
      last=$(grep -v '^ *$' "$log" | tail -n 1 || true)
      [ -n "$last" ] || last=$(tail -n 1 "$log.status" 2>/dev/null | cut -d : -f 4- || true)
      echo "apt-get $1 made no progress for $stall s, and was stopped. Its last word:" >&2
      echo "  ${last:-(none: it had not reached the archive)}" >&2
      apt_proxy >&2
      rm -f "$log" "$log.status"
      exit 1
    fi
    if [ $((quiet / 15)) -gt "$said" ]; then
      said=$((quiet / 15))
      echo "  apt-get $1: no progress for $quiet s (it gives up at $stall s)"
    fi
  done
  wait "$pid" || status=$?
}

# what apt goes through to reach the archive, for a download that stalls
apt_proxy() {
  local proxies
  proxies=$(apt-config dump 2>/dev/null | grep -i -E '^Acquire::(http|https|ftp)::Proxy ' || true)
  if [ -n "$proxies" ] || [ -n "${http_proxy:-}${https_proxy:-}" ]; then
    echo "apt reaches the archive through a proxy, which may not answer:"
    [ -z "$proxies" ] || sed 's/^/  (apt.conf) /' <<<"$proxies"
    [ -z "${http_proxy:-}" ] || echo "  http_proxy=$http_proxy"
    [ -z "${https_proxy:-}" ] || echo "  https_proxy=$https_proxy"
    echo "Mend or remove that setting (apt.conf.d, or the environment), then run this again."
  else
    echo "apt uses no proxy: the archive in /etc/apt/sources.list* does not answer from here."
  fi
  echo "BRIMVALE_APT_STALL_SECONDS sets how long to wait without progress."
}

echo "Installing: $packages"
export DEBIAN_FRONTEND=noninteractive
if [[ " $packages" == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -x i386 >/dev/null; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
apt_get update -q
# shellcheck disable=SC2086
apt_get install -y -q --no-install-recommends $packages
finish "$@"
