# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# as an IDE builds: one configure, then only builds (Unix Makefiles, and Ninja
# Multi-Config as Visual Studio); the copies beside the executables follow an
# edit and a file moved back with an older date
# needs: ninja

# of the build folder $build, for each of its $configs
build_all() {
  for config in "${configs[@]}"; do
    cmake --build "$build" --config "${config/./Release}" >/dev/null
  done
}
copies_follow() {
  for config in "${configs[@]}"; do
    cmp -s "$fragment" "$build/$config/$fragment_shader_file" ||
      fail "$generator: the copy in $config/ does not follow shaders/ $1"
  done
}
cp -p "$fragment" "$scratch/backup.fs"
for generator in "Unix Makefiles" "Ninja Multi-Config"; do
  build="$tree/build $generator"
  configs=(.)
  [ "$generator" = "Ninja Multi-Config" ] && configs=(Release Debug)
  # one configure; builds alone from here on, as an IDE does
  cmake -S "$tree" -B "$build" -G "$generator" >/dev/null
  build_all
  for config in "${configs[@]}"; do
    [ -x "$build/$config/Brimvale_Shaders" ] || fail "$generator: no $config/Brimvale_Shaders"
  done
  copies_follow "after the first build"
  echo "// edited" >>"$fragment"
  build_all
  copies_follow "after an edit"
  # moved back, older than the copies
  cp -p "$scratch/backup.fs" "$fragment"
  touch -d '2 days ago' "$fragment"
  build_all
  copies_follow "after a file moved back with an older date"
done
