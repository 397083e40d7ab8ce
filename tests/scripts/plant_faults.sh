#!/usr/bin/env bash
# Plants faults in the program one at a time, on a scratch copy of the tree,
# and runs the suite against each: every fault must fail at least one test.
# Prints, per fault, the tests that failed and how long the suite took.
# Usage: tests/scripts/plant_faults.sh [FAULT ...]   (default: all of them)
# Slow (a build and a suite run per fault): a maintainer's check, not CI's.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
jobs=${JOBS:-$(nproc)}

main=src/main.cpp
mesh=src/render/triangle_mesh.cpp
shader=src/render/shader_program.cpp
keys=src/keyboard.cpp
poly='glPolygonMode(GL_FRONT_AND_BACK, wireframeHeld ? GL_LINE : GL_FILL);'

# name | file | perl substitution
faults() {
  cat <<LIST
mode-on-change|$main|s/\Q$poly\E/{ static int last = -1; if (last != wireframeHeld) { $poly last = wireframeHeld; } }/
mode-after-draw|$main|s/\Q$poly\E\n(.*?mesh\.draw\(\);)/\$1\n$poly/s
clear-color-every-frame|$main|s/(glClear\(GL_COLOR_BUFFER_BIT\);)/glClearColor(0.2f, 0.3f, 0.3f, 1.0f); \$1/
draw-arrays|$mesh|s/glDrawElements\(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr\)/glDrawArrays(GL_TRIANGLES, 0, 3)/
link-log-512|$shader|s/glGetProgramInfoLog\(object, sizeof log/glGetProgramInfoLog(object, 512/
fragment-opened-first|$shader|s/(vertexFile\.open\(vertexPath\);)\n(\s*)(fragmentFile\.open\(fragmentPath\);)/\$3\n\$2\$1/
unflushed-diagnostics|$shader|s/<< logTrailer << std::endl;/<< logTrailer << "\\\\n";/
viewport-on-resize|$main|s/(glClear\(GL_COLOR_BUFFER_BIT\);)/{ int w, h; glfwGetFramebufferSize(window, &w, &h); glViewport(0, 0, w, h); } \$1/
leak-64-bytes-a-frame|$main|s/(glfwSwapBuffers\(window\);)/{ static void* volatile kept; kept = new char[64]; } \$1/
shading-language-version|$main|s/glGetString\(GL_VERSION\)/glGetString(GL_SHADING_LANGUAGE_VERSION)/
not-resizable|$main|s/(glfwWindowHint\(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE\);)/\$1 glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);/
terminate-before-release|$main|s/mesh\.release\(\);\n(\s*)glfwTerminate\(\);/glfwTerminate();\n\$1mesh.release();/
depth-test|$main|s/(glfwSetKeyCallback\(window, onKey\);)/\$1 glEnable(GL_DEPTH_TEST);/
wait-events|$main|s/glfwPollEvents\(\)/glfwWaitEvents()/
repeat-clears-outline|$keys|s/else if \(action == GLFW_RELEASE\)/else/
clear-color-off|$main|s/glClearColor\(0\.2f/glClearColor(0.3f/
LIST
}

wanted=("$@")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"
status=0
while IFS='|' read -r name file substitution; do
  if [ ${#wanted[@]} -gt 0 ] && [[ " ${wanted[*]} " != *" $name "* ]]; then
    continue
  fi
  rm -rf "$tree"
  mkdir -p "$tree"
  (cd "$source_dir" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$tree"
  perl -0pi -e "$substitution" "$tree/$file"
  if cmp -s "$source_dir/$file" "$tree/$file"; then
    echo "$name: the fault did not apply to $file" >&2
    status=1
    continue
  fi
  cmake -S "$tree" -B "$tree/build" -DBRIMVALE_BUILD_TESTS=ON -DBRIMVALE_BUILD_BENCH=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  if ! cmake --build "$tree/build" -j "$jobs" >"$scratch/build.log" 2>&1; then
    echo "$name: does not build" >&2
    tail -n 20 "$scratch/build.log" >&2
    status=1
    continue
  fi
  start=$SECONDS
  (cd "$tree/build" && ctest -j "$jobs" -E '^learner_loop' >"$scratch/ctest.log" 2>&1) || true
  # the names listed after ctest's "The following tests FAILED:"
  failed=$(sed -n '/^The following tests FAILED:/,$p' "$scratch/ctest.log" |
    sed -nE 's/^\s+[0-9]+ - ([^ ]+).*/\1/p' | paste -sd ',' - || true)
  if [ -z "$failed" ]; then
    echo "$name: NOT CAUGHT ($((SECONDS - start)) s)"
    status=1
  else
    echo "$name: caught in $((SECONDS - start)) s by $failed"
  fi
done < <(faults)
exit "$status"
