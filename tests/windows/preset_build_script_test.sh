#!/usr/bin/env bash
# The Windows job's build through the preset, .ci/windows-preset-build.cmd,
# under Wine's cmd with stand-ins: a vswhere that reports one Visual Studio
# (in a folder named as 2026's is, 18), its VsDevCmd.bat, which sets up the
# architecture it is asked for and puts a cmake on PATH that writes down
# each call and the architecture it was made in. The script must configure
# and build the preset in that Visual Studio's x86 environment, whatever its
# release, and stop with a message when vswhere finds none.
# Usage: preset_build_script_test.sh SOURCE_DIR   (WINEPREFIX set)
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
# the prefix's wineserver ends with this test, as after every Wine run, so
# the next run's starts on that run's own display
trap 'wineserver -k 2>/dev/null; wineserver -w; rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
windows() { winepath -w "$1" 2>/dev/null; }
crlf() { sed 's/$/\r/' >"$1"; }

vs="$scratch/Microsoft Visual Studio/18/Community"
mkdir -p "$vs/Common7/Tools" "$scratch/bin"
crlf "$scratch/vswhere.cmd" <<EOF_VSWHERE
@echo off
echo $(windows "$vs")
EOF_VSWHERE
crlf "$scratch/no-vswhere.cmd" <<'EOF_NONE'
@echo off
EOF_NONE
# as the real one, the architecture of -arch=ARCH into VSCMD_ARG_TGT_ARCH
# (cmd splits the argument at the =); Wine's findstr matches what it must not
crlf "$vs/Common7/Tools/VsDevCmd.bat" <<EOF_DEVCMD
@echo off
:next
if "%~1"=="" goto done
if "%~1"=="-arch" set "VSCMD_ARG_TGT_ARCH=%~2"
shift
goto next
:done
set "PATH=$(windows "$scratch/bin");%PATH%"
exit /b 0
EOF_DEVCMD
crlf "$scratch/bin/cmake.cmd" <<EOF_CMAKE
@echo off
echo %VSCMD_ARG_TGT_ARCH% %*>>"$(windows "$scratch/cmake.log")"
EOF_CMAKE

# started by its name in its folder, as the workflow does: Wine's cmd, given
# a quoted path with brackets in it (a folder such as "ci (copy)"), splits it
cd "$source_dir/.ci"
script=windows-preset-build.cmd
if ! BRIMVALE_VSWHERE=$(windows "$scratch/vswhere.cmd") wine cmd /c "$script" </dev/null \
  >"$scratch/out.txt" 2>&1; then
  cat "$scratch/out.txt" >&2
  fail "the build through the preset failed"
fi
wanted=$'x86 --preset windows-x86-release\r\nx86 --build --preset windows-x86-release\r'
[ "$(cat "$scratch/cmake.log")" = "$wanted" ] ||
  fail "cmake was called as $(cat -A "$scratch/cmake.log"), not in x86 with the release preset"
grep -qF "Visual Studio: $(windows "$vs")" "$scratch/out.txt" || fail "it does not name the Visual Studio it took"

if BRIMVALE_VSWHERE=$(windows "$scratch/no-vswhere.cmd") wine cmd /c "$script" </dev/null \
  >"$scratch/none.txt" 2>&1; then
  fail "it passed where vswhere found no Visual Studio"
fi
grep -q "No Visual Studio with its C++ tools" "$scratch/none.txt" ||
  fail "without a Visual Studio it says: $(cat "$scratch/none.txt")"
echo "passed: the preset is configured and built in the x86 environment vswhere's Visual Studio sets up"
