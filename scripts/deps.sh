#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages that a task needs, when any is missing.
# Usage: scripts/deps.sh build|run|headless|test|bench|format|windows|wine ...
set -euo pipefail

# a private X server and the tools that read its pixels and send it keys
headless_packages=(xvfb x11-utils x11-apps netpbm xdotool)

packages=()
for need in "$@"; do
  case "$need" in
    build) packages+=(cmake make g++ libglfw3-dev) ;;
    # Mesa's GL driver, software rendering where there is no GPU
    run) packages+=(libgl1-mesa-dri libglx-mesa0) ;;
    headless) packages+=("${headless_packages[@]}") ;;
    # strace and apitrace record file opens and GL calls; ninja-build and
    # weston serve the tests of the build and of scripts/run.sh
    test) packages+=("${headless_packages[@]}" libx11-dev libxtst-dev libxdamage-dev libgtest-dev
      python3-glad valgrind strace apitrace apitrace-tracers ninja-build weston) ;;
    bench) packages+=(xvfb valgrind python3) ;;
    format) packages+=(clang-format) ;;
    # the Windows cross-build: MinGW-w64, and dpkg-source to unpack GLFW's source
    windows) packages+=(cmake make g++-mingw-w64-i686-win32 dpkg-dev file) ;;
    # Wine for 32-bit programs, with 32-bit Mesa for their GL
    wine) packages+=(wine wine32 libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386) ;;
    *) echo "deps: unknown need '$need'" >&2; exit 2 ;;
  esac
done

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "This is not a Debian or Ubuntu system, so nothing can be installed for you." >&2
  echo "Install these (Debian names; your distribution's may differ): ${packages[*]}" >&2
  exit 1
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Missing packages: ${missing[*]}; install them as root (there is no sudo here)." >&2
    exit 1
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for package in "${missing[@]}"; do
  if [[ $package == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
done
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
