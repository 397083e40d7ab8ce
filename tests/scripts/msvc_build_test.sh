#!/usr/bin/env bash
# What configure and the install rules decide for Microsoft's compiler,
# which cannot run here: cl presented to CMake by a toolchain file with
# stubs for the tools (tests/cmake/msvc), Ninja Multi-Config standing in for
# Visual Studio's generators, the program a stand-in file with its .exe.
# - Ninja and cl without a build type: RelWithDebInfo, and configure says
#   so, where cl's platform file alone would pick Debug.
# - The solution's start-up project and the debugger's folder, as set.
# - The install folder: the program, its shaders, the launcher and the
#   runtime DLLs beside it, with --config in any case; a configuration that
#   was not built is named.
# - cpack of a Debug build stops: its zip would need Visual Studio's debug
#   runtime.
# Usage: msvc_build_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# shellcheck source=../../scripts/lib/build_folder.sh
source "$source_dir/scripts/lib/build_folder.sh"
msvc="$source_dir/tests/cmake/msvc"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
configure() {
  # a build type from the environment would be a build type given
  local build=$1
  shift
  env -u CMAKE_BUILD_TYPE cmake -S "$source_dir" -B "$scratch/$build" -DCMAKE_TOOLCHAIN_FILE="$msvc/toolchain.cmake" \
    -Dglfw3_DIR="$msvc" -DCMAKE_PROJECT_Brimvale_Shaders_INCLUDE="$msvc/report.cmake" "$@" \
    >"$scratch/$build.log" 2>&1 || { cat "$scratch/$build.log" >&2; fail "configure of $build"; }
}
cache() { sed -n "s/^$2:[A-Z]*=//p" "$scratch/$1/CMakeCache.txt"; }

# generator | arguments | build type in the cache | what configure must say
cases=(
  "Ninja||RelWithDebInfo|No CMAKE_BUILD_TYPE given: building RelWithDebInfo"
  "Ninja|-DCMAKE_BUILD_TYPE=Debug|Debug|"
  "Ninja|-DCMAKE_BUILD_TYPE=Release|Release|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r generator args type says <<<"$entry"
  # shellcheck disable=SC2086 # one argument or none
  configure single -G "$generator" $args
  [ "$(cache single CMAKE_BUILD_TYPE)" = "$type" ] ||
    fail "$generator $args: the build type is '$(cache single CMAKE_BUILD_TYPE)', not $type"
  if [ -n "$says" ]; then
    grep -qF "$says" "$scratch/single.log" || fail "$generator $args: configure does not say '$says'"
  elif grep -q "No CMAKE_BUILD_TYPE given" "$scratch/single.log"; then
    fail "$generator $args: configure says no build type was given"
  fi
  rm -rf "$scratch/single"
done

runtime="$scratch/redist/vcruntime140.dll"
mkdir -p "$scratch/redist" && touch "$runtime"
configure multi -G "Ninja Multi-Config" -DCMAKE_INSTALL_SYSTEM_RUNTIME_LIBS="$runtime"
grep -qx -- "-- VS_STARTUP_PROJECT: Brimvale_Shaders" "$scratch/multi.log" ||
  fail "the solution's start-up project is not Brimvale_Shaders"
grep -qx -- '-- VS_DEBUGGER_WORKING_DIRECTORY: $<TARGET_FILE_DIR:Brimvale_Shaders>' "$scratch/multi.log" ||
  fail "Visual Studio's debugger does not start the program in its own folder"

# as an IDE's build of Release leaves it
mkdir -p "$scratch/multi/Release"
touch "$scratch/multi/Release/Brimvale_Shaders.exe"
for config in Release release RELEASE; do
  cmake --install "$scratch/multi" --config "$config" --prefix "$scratch/install $config" \
    >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log" >&2; fail "install --config $config"; }
  # shellcheck disable=SC2046 # the two names
  for file in Brimvale_Shaders.exe $(cd "$source_dir" && shader_names) README.txt \
    "Start Brimvale_Shaders.cmd" vcruntime140.dll; do
    [ -f "$scratch/install $config/$file" ] || fail "install --config $config: no $file beside the program"
  done
done
if cmake --install "$scratch/multi" --config Debug --prefix "$scratch/install Debug" >"$scratch/install.log" 2>&1; then
  fail "install --config Debug, never built, passed"
fi
grep -q "has no Debug build here, only Release" "$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "install --config Debug does not name the Release build"; }

# as an IDE's first build, Debug, leaves it: no zip of it
touch "$scratch/multi/Release/Brimvale_Shaders.exe"
mkdir -p "$scratch/multi/Debug"
touch "$scratch/multi/Debug/Brimvale_Shaders.exe"
if (cd "$scratch/multi" && cpack -C Debug) >"$scratch/cpack.log" 2>&1; then
  fail "cpack -C Debug made a zip"
fi
grep -q "debug runtime" "$scratch/cpack.log" || { cat "$scratch/cpack.log" >&2; fail "cpack -C Debug does not say why"; }
echo "passed: Microsoft's compiler: the build type, the solution's settings, install and cpack"
