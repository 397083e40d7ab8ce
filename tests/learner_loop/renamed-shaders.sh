# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, expected_*
# A learner starting a project of their own renames the two shader files:
# the files moved, their names in src/shader_files.h and the READMEs' words
# changed, and nothing else; the new names share one extension. Then run.sh
# builds and shows the triangle from the new files, and maps an error to the
# new file's place; the READMEs' check passes. Each place a rename misses
# fails, naming that place, as does a name that the scripts cannot carry.
# needs: xdotool xwd pngtopnm

# names of its own, both with one extension, so that only their order in
# src/shader_files.h tells the stages apart
vertex_new=first_stage.glsl
fragment_new=second_stage.glsl
if [ "$vertex_shader_file" = "$vertex_new" ] || [ "$fragment_shader_file" = "$fragment_new" ]; then
  vertex_new=renamed_$vertex_new
  fragment_new=renamed_$fragment_new
fi
shot="$tree/build-app/screenshot.png"
cp "$source_dir/README.md" "$tree/"
mkdir -p "$tree/tests/scripts"
cp "$source_dir/tests/scripts/readme_test.sh" "$tree/tests/scripts/"

# run_plain: run.sh without a display, as a learner first runs it; sets status
run_plain() {
  status=0
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 300 "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
}

# the files moved alone: run.sh names the file that still names them
mv "$tree/shaders/$vertex_shader_file" "$tree/shaders/$vertex_new"
mv "$tree/shaders/$fragment_shader_file" "$tree/shaders/$fragment_new"
run_plain
[ "$status" -ne 0 ] || fail "with the files renamed but not src/shader_files.h, run.sh went on"
grep -q "shaders/$vertex_shader_file is missing" "$scratch/run.log" && grep -q "src/shader_files.h names it" "$scratch/run.log" ||
  fail "the rename that src/shader_files.h misses is not named: $(cat "$scratch/run.log")"

# their names in a form the build does not read: named so, with the form it wants
cp "$tree/src/shader_files.h" "$scratch/shader_files.h"
sed -i "s/^constexpr const char\* vertexShaderFile = .*/const char* vertexShaderFile = \"$vertex_new\";/" \
  "$tree/src/shader_files.h"
run_plain
[ "$status" -ne 0 ] || fail "with src/shader_files.h in a form the build does not read, run.sh went on"
grep -qF 'src/shader_files.h names no vertex shader file as the build reads it' "$scratch/run.log" ||
  fail "a src/shader_files.h that the build cannot read is not named: $(cat "$scratch/run.log")"

# a name with a blank, which the scripts would split: named so, with a name
# they take
sed -i "s/^const char\* vertexShaderFile = .*/constexpr const char* vertexShaderFile = \"my $vertex_new\";/" \
  "$tree/src/shader_files.h"
run_plain
[ "$status" -ne 0 ] || fail "with a shader file named with a blank, run.sh went on"
grep -qF "names the vertex shader file \"my $vertex_new\": the scripts take" "$scratch/run.log" &&
  grep -qF "as in \"my_$vertex_new\"" "$scratch/run.log" ||
  fail "a shader file's name with a blank is not named, with one that the scripts take: $(cat "$scratch/run.log")"

# the names given: the program reads the new files, and their errors are theirs
sed -e "s/\"$vertex_shader_file\"/\"$vertex_new\"/" -e "s/\"$fragment_shader_file\"/\"$fragment_new\"/" \
  "$scratch/shader_files.h" >"$tree/src/shader_files.h"
run_headless
shows_triangle "$shot" || fail "renamed, the program shows no triangle: $seen"
cp "$tree/shaders/$fragment_new" "$scratch/kept.frag"
sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = colour;/' "$tree/shaders/$fragment_new"
run_plain
cp "$scratch/kept.frag" "$tree/shaders/$fragment_new"
grep -qE "^shaders/$fragment_new:[0-9]+:[0-9]+: error: \`colour' undeclared" "$scratch/run.log" ||
  fail "an error of the renamed fragment stage is not shown at its file: $(cat "$scratch/run.log")"
grep -qxF "shaders/$vertex_new: link error: linking with uncompiled/unspecialized shader" "$scratch/run.log" ||
  fail "the link error is not shown on the renamed vertex stage: $(cat "$scratch/run.log")"

# the READMEs' words: their check names each README the rename missed
status=0
bash "$tree/tests/scripts/readme_test.sh" "$tree" >"$scratch/readme.log" 2>&1 || status=$?
[ "$status" -ne 0 ] && grep -qF "README.md does not name $vertex_new" "$scratch/readme.log" &&
  grep -qF "packaging/README.txt does not name $fragment_new" "$scratch/readme.log" ||
  fail "READMEs that name the old files are not named: $(cat "$scratch/readme.log")"
sed -i -e "s/$vertex_shader_file/$vertex_new/g" -e "s/$fragment_shader_file/$fragment_new/g" \
  "$tree/README.md" "$tree/packaging/README.txt"
bash "$tree/tests/scripts/readme_test.sh" "$tree" >"$scratch/readme.log" 2>&1 ||
  fail "with their words changed, the READMEs' check fails: $(cat "$scratch/readme.log")"
echo "passed: a rename is the files, src/shader_files.h and the READMEs' words; each place missed is named"
