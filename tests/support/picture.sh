# shellcheck shell=bash
# Sourced by the shell tests, after expected.sh and scripts/lib/headless_x.sh: the
# picture the program must show, checked in a screenshot.

# shows_triangle PNG: whether the window at the PNG's top left shows the
# background in its corner and each of the triangle's corners a fiftieth of
# the way to its centre; sets `seen` to what it found there
shows_triangle() {
  local x y r g b centre_x centre_y shown=0
  read -r centre_x centre_y <<<"$expected_centre_pixel"
  seen="background $(pixel "$1" 20 20), corners"
  near "$(pixel "$1" 20 20)" "$expected_background_pixel" || shown=1
  while read -r x y r g b; do
    x=$((x + (centre_x - x) / 50))
    y=$((y + (centre_y - y) / 50))
    seen+=" $(pixel "$1" "$x" "$y") (wanted $r $g $b)"
    near "$(pixel "$1" "$x" "$y")" "$r $g $b" 8 || shown=1
  done <<<"$expected_corner_pixels"
  return "$shown"
}

# png_size PNG: "WIDTH HEIGHT" of a PNG, from its header (IHDR)
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1") && [ "${#b[@]}" -eq 8 ] || return 1
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3])) $(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}
