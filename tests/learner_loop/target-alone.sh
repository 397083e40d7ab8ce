# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# as an IDE's Run/F5 or `cmake --build B --target Brimvale_Shaders` builds,
# the program's target alone in a fresh folder: the shader copies come with
# it, and follow an edit at the next such build
# needs:

build="$tree/build"
cmake -S "$tree" -B "$build" >"$scratch/configure.log" 2>&1 || {
  cat "$scratch/configure.log" >&2
  fail "configure failed"
}
for edit in "as shipped" "after an edit"; do
  [ "$edit" = "after an edit" ] && echo "// edited" >>"$fragment"
  cmake --build "$build" --target Brimvale_Shaders >"$scratch/build.log" 2>&1 || {
    tail -n 30 "$scratch/build.log" >&2
    fail "the build of Brimvale_Shaders alone failed"
  }
  for name in "$vertex_shader_file" "$fragment_shader_file"; do
    cmp -s "$tree/shaders/$name" "$build/$name" ||
      fail "built alone, the program has no copy of $name that follows shaders/ $edit"
  done
done
