# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, expected_*
# scripts/run.sh where a learner's machine or copy is set up otherwise than
# ours, each of which once broke it: it works, or says what is wrong and the
# way out, and leaves nothing behind. First, one run through all of these:
# - scripts that lost their run bits (a zip download), started with bash;
# - an exported CDPATH naming a folder that holds a build-app/ of its own;
# - a Turkish locale, where [A-Z] holds no I (made here by localedef);
# - build-app/ a symbolic link to a folder elsewhere, where CMake 3.25 and
#   later build (an older CMake's Makefiles cannot: it is said, with the way
#   out, and the case goes on with a folder of its own);
# then a second run under the locale, which uses the build folder as it is.
# needs: xdotool xwd pngtopnm localedef setpriv

mkdir -p "$scratch/locale" "$scratch/elsewhere/build-app" "$scratch/linked"
localedef -i tr_TR -f UTF-8 "$scratch/locale/tr_TR.UTF-8" 2>/dev/null || true
turkish=(env LOCPATH="$scratch/locale" LC_ALL=tr_TR.UTF-8)
# the case proves nothing where the locale does not hold the trap
! "${turkish[@]}" grep -qx '[A-Z]' <<<I || fail "the Turkish locale made here holds I in grep's [A-Z]"
printf '#!/bin/sh\necho "the program of another folder"\n' >"$scratch/elsewhere/build-app/Brimvale_Shaders"
chmod +x "$scratch/elsewhere/build-app/Brimvale_Shaders"
find "$tree/scripts" -type f -exec chmod a-x {} +
ln -s "$scratch/linked" "$tree/build-app"
learner=("${turkish[@]}" CDPATH="$scratch/elsewhere" bash)
version=$(cmake --version | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
if [ "$(printf '%s\n' 3.25 "$version" | sort -V | head -n 1)" != 3.25 ]; then
  status=0
  env -u DISPLAY timeout 300 "${learner[@]}" "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
  [ "$status" -ne 0 ] && grep -q "build-app is a link to .*, and CMake $version cannot build there" "$scratch/run.log" ||
    fail "with CMake $version, a linked build-app is not named: $(cat "$scratch/run.log")"
  rm "$tree/build-app"
fi
run_headless "${learner[@]}"
grep -q "another folder" "$scratch/run.log" && fail "CDPATH sent the run to another folder's program"
shows_triangle "$tree/build-app/screenshot.png" || fail "no triangle: $seen"
run_headless "${learner[@]}"
grep -q "cannot be used as it is" "$scratch/run.log" &&
  fail "under the Turkish locale the second run started afresh: $(grep "cannot be used" "$scratch/run.log")"
# what deps.sh tells is the same in any locale
for question in --needs "--packages fedora build run test" "--rows build"; do
  # shellcheck disable=SC2086 # the question's words
  [ "$("${turkish[@]}" bash "$tree/scripts/deps.sh" $question)" = "$(LC_ALL=C bash "$tree/scripts/deps.sh" $question)" ] ||
    fail "deps.sh $question says otherwise under the Turkish locale"
done

# a build folder dated in the future (a clock set back, a copied folder):
# an edit to src/ is built, and the edited program runs
find -H "$tree/build-app" -exec touch -h -d "$(date -d '+1 day' '+%Y-%m-%d %H:%M:%S')" {} +
sed -i 's/std::printf("%s\\n", /std::printf("edited %s\\n", /' "$tree/src/main.cpp"
grep -q 'printf("edited ' "$tree/src/main.cpp" || fail "the edit of src/main.cpp did not apply"
run_headless bash
grep -q "dated in the future" "$scratch/run.log" || fail "the future dates are not named"
grep -q "^edited " "$scratch/run.log" || fail "after a future-dated build, the edit to src/ did not run"

# the virtual display gone when the screenshot is taken, the file half
# written: no file left. A stand-in for the screenshot helper, newer than
# what the helper is built from, is kept by the build; then put back.
shooter="$tree/build-app/brimvale_window_shot"
mv "$shooter" "$scratch/window_shot"
printf '#!/bin/sh\nprintf "half" >"$2"\necho "brimvale_window_shot: cannot open the display" >&2\nexit 1\n' >"$shooter"
chmod +x "$shooter"
status=0
env -u DISPLAY timeout 300 bash "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
mv "$scratch/window_shot" "$shooter"
[ ! -e "$tree/build-app/screenshot.png" ] && [ ! -e "$tree/build-app/screenshot.png.new" ] ||
  fail "a screenshot that could not be taken left a file"
grep -q "No screenshot: the virtual display could not be read" "$scratch/run.log" ||
  fail "the failed screenshot is not named: $(cat "$scratch/run.log")"

# build-app/ a file: named, with no wait and no CMake error
mv "$tree/build-app" "$scratch/link"
echo "notes" >"$tree/build-app"
status=0
env -u DISPLAY timeout 300 bash "$tree/scripts/run.sh" >"$scratch/run.log" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "a run with build-app a file went on"
grep -q "build-app is a file, not a folder" "$scratch/run.log" || fail "the file is not named: $(cat "$scratch/run.log")"
grep -qiE "cmake error|in use|waiting" "$scratch/run.log" && fail "more than the file was said: $(cat "$scratch/run.log")"
rm "$tree/build-app"
mv "$scratch/link" "$tree/build-app"

# a shader that its user cannot read (root reads anything: tried as nobody)
if [ "$(id -u)" -eq 0 ]; then
  chmod a+x "$tree"/scripts/*.sh
  chmod 755 "$scratch"
  chmod -R a+rX "$tree"
  chmod a+w "$tree"
  chmod 000 "$fragment"
  run_as_nobody
  chmod 644 "$fragment"
  [ "$status" -ne 0 ] || fail "a run with an unreadable shader went on"
  grep -qF "shaders/$fragment_shader_file cannot be read: its permissions (----------, owned by root) do not let you (nobody)" \
    "$scratch/run.log" || fail "the unreadable shader is not named: $(cat "$scratch/run.log")"
  grep -qF "chmod a+r" "$scratch/run.log" || fail "no way out named"
fi
