# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# no GLFW installed and no way to download it: configure stops with one
# message that says what to install
# needs:

# git may not reach any server: as offline, whatever this machine's
# network; and no GLFW is found, as where none is installed
status=0
GIT_ALLOW_PROTOCOL=file cmake -S "$tree" -B "$tree/build" \
  -DCMAKE_DISABLE_FIND_PACKAGE_glfw3=ON >"$scratch/configure.log" 2>&1 || status=$?
cat "$scratch/configure.log"
[ "$status" -ne 0 ] || fail "configure went on without GLFW"
for wanted in "cannot be downloaded" "libglfw3-dev" "dnf install glfw-devel" "pacman -S glfw" \
  "brew install glfw" "vcpkg install glfw3" "mingw-w64-i686-glfw" \
  "-DFETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW"; do
  grep -qF -- "$wanted" "$scratch/configure.log" || fail "the message does not name $wanted"
done
! grep -q "Build step for glfw failed" "$scratch/configure.log" || fail "the download was tried"
