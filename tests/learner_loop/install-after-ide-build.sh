# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, expected_*
# install and pack after an IDE's first build, which is Debug alone in a
# multi-config build (Ninja Multi-Config standing in for Visual Studio's): a
# plain install or cpack, which asks for Release, stops and names the
# --config and -C to give; given them, both make the folder that runs
# needs: ninja

build="$tree/build ide"
cmake -S "$tree" -B "$build" -G "Ninja Multi-Config" >/dev/null
cmake --build "$build" --config Debug >/dev/null

if cmake --install "$build" --prefix "$scratch/plain" >"$scratch/install.log" 2>&1; then
  fail "cmake --install of a build with Debug alone passed, with no Release to install"
fi
grep -q -e "--config Debug" "$scratch/install.log" ||
  { cat "$scratch/install.log" >&2; fail "cmake --install does not say to give --config Debug"; }
if (cd "$build" && cpack >"$scratch/cpack.log" 2>&1); then
  fail "cpack of a build with Debug alone passed, with no Release to pack"
fi
grep -q -e "cpack -C Debug" "$scratch/cpack.log" ||
  { cat "$scratch/cpack.log" >&2; fail "cpack does not say to give -C Debug"; }

cmake --install "$build" --config Debug --prefix "$scratch/installed" >/dev/null
for file in Brimvale_Shaders "$expected_vertex_file" "$expected_fragment_file" README.txt; do
  [ -e "$scratch/installed/$file" ] || fail "cmake --install --config Debug left out $file"
done
(cd "$build" && cpack -C Debug >/dev/null) || fail "cpack -C Debug failed"
zip=$(find "$build" -maxdepth 1 -name 'Brimvale_Shaders-*.zip')
[ -n "$zip" ] || fail "cpack -C Debug made no zip"
