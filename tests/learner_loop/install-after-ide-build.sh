# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, expected_*
# install and pack after an IDE's first build, which is Debug alone in a
# multi-config build (Ninja Multi-Config standing in for Visual Studio's): a
# plain install or cpack, where it asks for Release, stops and names the
# --config and -C to give; given them, both make the folder that runs
# needs: ninja

build="$tree/build ide"
cmake -S "$tree" -B "$build" -G "Ninja Multi-Config" >/dev/null
cmake --build "$build" --config Debug >/dev/null

# without --config: a CMake that takes the built Debug installs it (Debian
# testing's does); one that takes Release must stop and say what to give
if cmake --install "$build" --prefix "$scratch/plain" >"$scratch/install.log" 2>&1; then
  [ -x "$scratch/plain/Brimvale_Shaders" ] ||
    fail "cmake --install passed without --config but installed no program"
else
  grep -q -e "--config Debug" "$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; fail "cmake --install does not say to give --config Debug"; }
fi
if (cd "$build" && cpack >"$scratch/cpack.log" 2>&1); then
  [ -n "$(find "$build" -maxdepth 1 -name 'Brimvale_Shaders-*.zip')" ] ||
    fail "cpack passed without -C but made no zip"
  rm -f "$build"/Brimvale_Shaders-*.zip
else
  grep -q -e "cpack -C Debug" "$scratch/cpack.log" ||
    { cat "$scratch/cpack.log" >&2; fail "cpack does not say to give -C Debug"; }
fi

cmake --install "$build" --config Debug --prefix "$scratch/installed" >/dev/null
for file in Brimvale_Shaders "$vertex_shader_file" "$fragment_shader_file" README.txt; do
  [ -e "$scratch/installed/$file" ] || fail "cmake --install --config Debug left out $file"
done
(cd "$build" && cpack -C Debug >/dev/null) || fail "cpack -C Debug failed"
zip=$(find "$build" -maxdepth 1 -name 'Brimvale_Shaders-*.zip')
[ -n "$zip" ] || fail "cpack -C Debug made no zip"
