# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree
# A learner's build with ASan from the environment's flags, as a tutorial
# says to try (CXXFLAGS and LDFLAGS with -fsanitize=address): scripts/run.sh
# builds it and runs it, and the program draws its triangle.
# needs: xdotool xwd pngtopnm

asan=-fsanitize=address
run_headless env CFLAGS="$asan" CXXFLAGS="$asan" LDFLAGS="$asan"
grep -q "libasan" <(ldd "$tree/build-app/Brimvale_Shaders") || fail "the flags did not make an ASan build"
shows_triangle "$tree/build-app/screenshot.png" || fail "the ASan build drew no triangle: $seen"
