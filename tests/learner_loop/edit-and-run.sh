# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, fragment, expected_*
# scripts/run.sh shows an edited shader, and the diagnostic of a shader broken
# on purpose, on the next run
# needs: xdotool xwd pngtopnm

# the triangle's centre mixes its three corners
read -r centre_x centre_y <<<"$expected_centre_pixel"
run_headless
# a GLFW that speaks Wayland too is told at once that this is X11
grep -q 'XDG_RUNTIME_DIR' "$scratch/run.log" && fail "run.sh printed: $(grep XDG_RUNTIME_DIR "$scratch/run.log")"
shows_triangle "$tree/build-app/screenshot.png" || fail "the shipped shaders drew no triangle: $seen"

shipped=$(pixel "$tree/build-app/screenshot.png" "$centre_x" "$centre_y")

cp -p "$fragment" "$scratch/backup.fs"
sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(1.0);/' "$fragment"
grep -q 'fragColor = vec4(1.0);' "$fragment" || fail "the edit did not apply"
run_headless
seen=$(pixel "$tree/build-app/screenshot.png" "$centre_x" "$centre_y")
[ "$seen" = "255 255 255" ] || fail "after the edit to white the centre is $seen"

# a colour on half steps, drawn as GL rounds it to 8 bits
sed -i "s/fragColor = vec4(1.0);/fragColor = vec4($expected_half_step_colour, 1.0);/" "$fragment"
run_headless
seen=$(pixel "$tree/build-app/screenshot.png" "$centre_x" "$centre_y")
[ "$seen" = "$expected_half_step_pixel" ] ||
  fail "after the edit to ($expected_half_step_colour) the centre is $seen, not $expected_half_step_pixel"

# the backup moved back is older than the copy the build made
mv "$scratch/backup.fs" "$fragment"
touch -d '2 days ago' "$fragment"
run_headless
seen=$(pixel "$tree/build-app/screenshot.png" "$centre_x" "$centre_y")
[ "$seen" = "$shipped" ] || fail "with the shipped shader moved back the centre is $seen, not $shipped"

sed -i 's/fragColor = vec4(vertexColor, 1.0);/fragColor = vec4(vertexColor, 1.0)/' "$fragment"
run_headless
grep -qxF "${expected_compile_prefix}FRAGMENT" "$scratch/run.log" || {
  cat "$scratch/run.log" >&2
  fail "a broken fragment shader gave no compile diagnostic"
}
seen=$(pixel "$tree/build-app/screenshot.png" "$centre_x" "$centre_y")
[ "$seen" = "$expected_background_pixel" ] || fail "with a broken shader the centre is $seen, not background"
