#!/usr/bin/env bash
# Plants faults in the program one at a time, on a scratch copy of the tree,
# and runs the suite against each: every fault must fail at least one test.
# Runs the suite once clean first, then prints, per fault, the tests that
# failed and how long the suite took beside the clean time.
# Usage: tools/plant_faults.sh [--glfw34 | --check] [FAULT ...]   (default: all)
#   --glfw34  against GLFW built here and linked statically
#             (FETCHCONTENT_SOURCE_DIR_GLFW hands over its source)
#   --check   only checks, in seconds, that every fault still applies to the
#             source it names, each of its substitutions, and that a planted
#             C++ source still compiles (CI runs this; a refactor can make
#             one miss, and a fault that does not build catches nothing)
# A folder of tests may add faults of its own, in tests/*/planted_faults.list
# (lines as below), with the command of its own that must catch them.
# JOBS sets the build's and the suite's parallelism (default: every core).
# Slow (a build and a suite run per fault): a maintainer's check, not CI's.
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${JOBS:-$(nproc)}
configure_args=(-DBRIMVALE_BUILD_TESTS=ON -DBRIMVALE_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo)
check_only=false
case "${1:-}" in
  --glfw34)
    shift
    configure_args+=(-DFETCHCONTENT_TRY_FIND_PACKAGE_MODE=NEVER -DBRIMVALE_BUILD_BENCH=OFF)
    [ -n "${FETCHCONTENT_SOURCE_DIR_GLFW:-}" ] &&
      configure_args+=(-DFETCHCONTENT_SOURCE_DIR_GLFW="$FETCHCONTENT_SOURCE_DIR_GLFW") ;;
  --check)
    shift
    check_only=true ;;
esac

main=src/main.cpp
mesh=src/render/triangle_mesh.cpp
shader=src/render/shader_program.cpp
shader_file=src/render/shader_file.cpp
keys=src/keyboard.cpp
lists=CMakeLists.txt
# shellcheck source=../scripts/lib/build_folder.sh
source "$source_dir/scripts/lib/build_folder.sh"
read -r vertex _ <<<"$(cd "$source_dir" && shader_names)"
vertex=shaders/$vertex
profile='glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);'
# the program's own polygon-mode and clear-colour calls, whatever they say
poly='glPolygonMode\([^;]*\);'
clear_color='glClearColor\([^;]*\);'

# name | file | perl substitution [| the command whose tests must catch it,
# run in the tree, when it is not the CMake suite [| used: planted in a tree
# that a clean run of that command or suite has used, so that what an
# earlier run left must not pass for this run's result]]
faults() {
  local list
  for list in "$source_dir"/tests/*/planted_faults.list; do
    [ -e "$list" ] && grep -v -e '^#' -e '^$' "$list"
  done
  cat <<LIST
mode-on-change|$main|s/($poly)/{ static int last = -1; if (last != wireframeHeld) { \$1 last = wireframeHeld; } }/
mode-after-draw|$main|s/($poly)\n(.*?mesh\.draw\(\);)/\$2\n\$1/s
clear-color-every-frame|$main|s/($clear_color)(.*?)(glClear\(GL_COLOR_BUFFER_BIT\);)/\$1\$2\$1 \$3/s
draw-arrays|$mesh|s/glDrawElements\(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr\)/glDrawArrays(GL_TRIANGLES, 0, 3)/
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
clear-color-off|$main|s/glClearColor\(([0-9.]+)f/"glClearColor(" . (\$1 < 0.5 ? \$1 + 0.1 : \$1 - 0.1) . "f"/e
error-callback-prints|$main|s/(if \(!glfwInit\(\)\))/glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\\\\n", code, text); }); \$1/
version-line-flushed|$main|s/std::printf\("%s\\\\n", (.*?)\);/std::cout << \$1 << std::endl;/
p-prints|$keys|s/(wireframeHeld = true;)/{ \$1 std::puts("outline"); }/;s/^/#include <cstdio>\n/
configure-time-copies|$lists|s/(add_custom_target\(brimvale_shader_copies ALL.*?VERBATIM\n\))/if(NOT multi_config)\nforeach(name IN LISTS shader_names)\nconfigure_file(shaders\/\\\${name} \\\${program_dir}\/\\\${name} COPYONLY)\nendforeach()\nadd_custom_target(brimvale_shader_copies)\nelse()\n\$1\nendif()/s
fourth-hint|$main|s/(glfwWindowHint\(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE\);)/\$1 glfwWindowHint(GLFW_SAMPLES, 4);/
escape-on-release|$keys|s/if \(action == GLFW_PRESS\)\n(\s*)glfwSetWindowShouldClose/if (action == GLFW_RELEASE)\n\$1glfwSetWindowShouldClose/
escape-cleared-on-release|$keys|s/(\s*glfwSetWindowShouldClose\(window, GLFW_TRUE\);)/\$1\n        else if (action == GLFW_RELEASE)\n            glfwSetWindowShouldClose(window, GLFW_FALSE);/
glsl-410|$vertex|s/#version 330 core/#version 410 core/
vertex-line-added-docs-unchanged|$vertex|s/(#version 330 core\n)/\$1\/\/ one line more above the typo the READMEs show\n/
locations-left-to-the-driver|$vertex|s/layout \(location = [01]\) in/in/g
copies-not-a-dependency|$lists|s/add_dependencies\(Brimvale_Shaders brimvale_shader_copies\)\n//
opens-maximized|$main|s/(\Q$profile\E)/\$1 glfwWindowHint(GLFW_MAXIMIZED, GLFW_TRUE);/
size-limits|$main|s/(glfwMakeContextCurrent\(window\);)/\$1 glfwSetWindowSizeLimits(window, 800, 600, GLFW_DONT_CARE, GLFW_DONT_CARE);/
aspect-ratio|$main|s/(glfwMakeContextCurrent\(window\);)/\$1 glfwSetWindowAspectRatio(window, 4, 3);/
crlf-counted-twice|$shader_file|s/(\n(\s*)file\.peek\(\);)/\n\$2for (char\& c : text)\n\$2    if (c == 13)\n\$2        c = 10;\$1/
install-prefix-default|cmake/Package.cmake|s/if\(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT\)\n.*?\nendif\(\)\n//s
warnings-fatal-for-users|CMakePresets.json|s/("CMAKE_BUILD_TYPE": "RelWithDebInfo",)/\$1\n        "CMAKE_COMPILE_WARNING_AS_ERROR": "ON",/
run-sh-beside-a-compositor|scripts/run.sh|s/^export XDG_SESSION_TYPE=x11\n/: no session type\n/m
run-sh-leaves-its-xvfb|scripts/run.sh|s/end_child "\\\$\{xvfb_pid:-\}" && wait "\\\$\{xvfb_pid:-\}" 2>\/dev\/null; //
build-type-not-forced|$lists|s/(set\(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "[^"]*") FORCE\)/\$1)/
deps-row-lacks-a-column|scripts/deps.sh|s/^(cmd:xdotool\s+\x7c\s*xdotool\s+\x7c\s*xdotool\s*)\x7c\s*xdotool\n/\$1\n/m
needs-row-lacks-a-column|tests/windows/needs.list|s/^(cmd:file\s+\x7c\s*file\s+\x7c\s*file\s*)\x7c\s*file\n/\$1\n/m
deps-wrong-package|scripts/deps.sh|s/^(cmd:xwininfo\s+\x7c\s*)x11-utils/\$1x11-xserver-utils/m
readme-stages-swapped|packaging/README.txt|s/\(vertex stage\)/(STAGE)/;s/\(fragment stage\)/(vertex stage)/;s/\(STAGE\)/(fragment stage)/
preset-of-one-visual-studio|CMakePresets.json|s/"generator": "Ninja",/"generator": "Visual Studio 17 2022",/
install-takes-release-unbuilt|cmake/Package.cmake|s/\n\s*install\(SCRIPT cmake\/CheckInstallConfig.cmake ALL_COMPONENTS\)//
workflow-condition-matches-no-image|.github/workflows/ci.yml|s/if: startsWith\(matrix.image, 'fedora'\)/if: matrix.image == 'fedora'/|tools/check-workflow.sh
workflow-image-of-an-unknown-family|.github/workflows/ci.yml|s/"archlinux:latest"\]/"archlinux:latest", "opensuse\/tumbleweed"]/|tools/check-workflow.sh
workflow-uploads-what-no-step-writes|.github/workflows/ci.yml|s/path: build\/Brimvale_Shaders-\*-win32.zip/path: build\/Release\/Brimvale_Shaders-*-win32.zip/|tools/check-workflow.sh
workflow-upload-finds-nothing-quietly|.github/workflows/ci.yml|s/\n\s*if-no-files-found: error//|tools/check-workflow.sh
macos-run-killed|.ci/macos-run.sh|s/osascript <<SCRIPT.*?\nSCRIPT\n/kill "\\\$program"\n/s
macos-control-ignored|.ci/macos-run.sh|s/  if \\\$gets_context; then\n.*?\n  fi\n//s
macos-run-outside-its-folder|.ci/macos-run.sh|s/^cd "\\\$build_dir"\n\.\/Brimvale_Shaders/"\\\$build_dir"\/Brimvale_Shaders/m
test-sh-swallows-failures|scripts/test.sh|s/\x7c\x7c status=\\\$\?/\x7c\x7c true/
screenshot-of-the-whole-screen|scripts/window_shot/window_picture.cpp|s/XGetImage\(display, window, 0, 0, static_cast<unsigned>\(attributes.width\),\s*static_cast<unsigned>\(attributes.height\)/XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(WidthOfScreen(attributes.screen)), static_cast<unsigned>(HeightOfScreen(attributes.screen))/s
app-glfw34-takes-the-installed-glfw|CMakePresets.json|s/("name": "app-glfw34".*?)"FETCHCONTENT_TRY_FIND_PACKAGE_MODE": "NEVER",\n\s*/\$1/s
readme-runs-from-the-source-folder|README.md|s/^cd build && \.\/Brimvale_Shaders\n/.\/build\/Brimvale_Shaders\n/m
readme-txt-typo-on-line-9|packaging/README.txt|s/0:10\(16\): error/0:9(16): error/
f-key-keeps-a-fill-of-its-own|$main|s/glfwSetKeyCallback\(window, onKey\);/glfwSetKeyCallback(window, [](GLFWwindow* w, int k, int s, int a, int m) { static bool filled = false; if (k == GLFW_KEY_F \&\& a == GLFW_PRESS) filled = !filled; onKey(w, k, s, a, m); if (filled) wireframeHeld = false; });/
line-width-3|$main|s/($clear_color)/\$1 glLineWidth(3.0f);/
unknown-size-taken-for-cut|$shader_file|s/if \(!sizeUnknown && text.size\(\) < size\)/if (text.size() < size)/
suite-stop-leaves-its-work|scripts/test.sh|s/^trap end_of_suite EXIT\n//m
stuck-build-folder-used-as-it-is|scripts/lib/build_folder.sh|s/^fresh_start\(\) \{\n/fresh_start() {\n  return 0\n/m
refusal-taken-for-no-server|scripts/run.sh|s/^\s*\*\[Aa\]uthorization\*[^\n]*\n//m
run-sh-beside-its-link|scripts/run.sh|s/^here=\\\$\(readlink -f -- "\\\$\{BASH_SOURCE\[0\]\}"\)\n/here=\\\$\{BASH_SOURCE[0]}\n/m
deps-waits-out-a-stalled-proxy|scripts/deps.sh|s/if \[ "\\\$quiet" -ge "\\\$stall" \]; then/if false; then/
watch-output-held-back|scripts/watch/main.cpp|s/        words = \{w.stdbuf, "-oL", "-eL"\};\n//
watch-guard-ends-nothing|scripts/watch/guard.cpp|s/        kill\(each, SIGKILL\);\n//
nvidia-errors-left-unplaced|scripts/watch/shader_errors.cpp|s/std::regex nvidia\("\^\[0-9\]\*/std::regex nvidia("^[0-9]*:/
amd-apple-severity-kept-in-the-message|scripts/watch/shader_errors.cpp|s/place.message = severity \+ ": " \+ std::string\(m\[3\]\);/place.message = std::string(m[1]) + ": " + std::string(m[3]);/
mesa-column-dropped|scripts/watch/shader_errors.cpp|s/\(column \? ":" \+ std::to_string\(column\) : ""\)/std::string()/
mesa-column-not-mapped|scripts/watch/shader_errors.cpp|s/column = seen.at\[static_cast<size_t>\(k\) - 1\].second;/column = k;/
line-directive-ignored|scripts/watch/shader_errors.cpp|s/nextNumber = std::stoi\(m\[1\]\);/nextNumber = nextNumber;/
amd-count-taken-for-an-error|scripts/watch/shader_errors.cpp|s/return std::regex_search\(text, count\) \x7c\x7c /return /
cl-picks-debug|$lists|s/\(brimvale_no_build_type OR NOT CMAKE_BUILD_TYPE\)/NOT CMAKE_BUILD_TYPE/
install-config-in-one-case|cmake/CheckInstallConfig.cmake|s/\n\s*string\(TOUPPER "\\\$\{config\}" config\)//
cpack-packs-debug|cmake/Package.cmake|s/\n\s*set\(CPACK_PROJECT_CONFIG_FILE [^)]*\)//
watch-holds-the-lock-idle|scripts/run.sh|s/^release_build_lock\n/\\\$watching \x7c\x7c release_build_lock\n/m
build-lock-in-the-checkout|scripts/lib/build_folder.sh|s/"\\\$folder\/\.run-lock"/".run-lock"/g||used
build-lock-waits-without-a-bound|scripts/lib/build_folder.sh|s/flock -w "\\\$wait" 9/flock 9/
cdpath-followed|scripts/lib/environment.sh|s/^unset CDPATH\n//m
turkish-ranges|scripts/lib/environment.sh|s/^export LC_COLLATE=C LC_CTYPE=C\n//m
deps-run-by-its-run-bit|scripts/run.sh|s/^bash scripts\/deps.sh/scripts\/deps.sh/m
lib-beside-the-build-folder|scripts/run.sh|s/^source "\\\$checkout\/scripts\/lib\/headless_x.sh"\nscratch/source ..\/scripts\/lib\/headless_x.sh\nscratch/m
future-build-taken-as-new|scripts/lib/build_folder.sh|s/^  dated_back "\\\$folder"\n//m
build-folder-a-file-unnamed|scripts/lib/build_folder.sh|s/if \[ -e "\\\$folder" \] && \[ ! -d "\\\$folder" \]; then/if false; then/
failed-screenshot-kept|scripts/run.sh|s/    0\)\n      mv screenshot.png.new/    0 \x7c 1)\n      mv screenshot.png.new/
black-window-saved|scripts/window_shot/window_shot.cpp|s/&& capturePicture\(display, window, picture\) && pictureDrawn\(picture\)/\&\& capturePicture(display, window, picture)/
unreadable-shader-unnamed|scripts/lib/build_folder.sh|s/\[ -r "shaders\/\\\$name" \] \x7c\x7c/true \x7c\x7c/
asan-runtime-not-first|scripts/run.sh|s/verify_asan_link_order=0/verify_asan_link_order=1/
apt-lock-holder-unnamed|scripts/deps.sh|s/if grep -q 'Could not get lock' "\\\$log"; then/if false; then/
scripts-kept-crlf|.gitattributes|s/^\*\.sh text eol=lf\n//m
marks-count-their-helpers|scripts/lib/marks.sh|s/(marked_processes\(\) \{\n).*?\n\}\n/\$1  env -u "\\\${1%%=*}" grep -lzx -- "\\\$1" \/proc\/[0-9]*\/environ 2>\/dev\/null \x7c\n    cut -d \/ -f 3 \x7c grep -vx "\\\$\\\$" \x7c\x7c true\n}\n/s
children-by-number-alone|scripts/lib/children.sh|s/ && \{ \[ "\\\$2" = .*?; \}\n/\n/
watch-burst-not-merged|scripts/watch/main.cpp|s/    if \(busy\) \{\n        \+\+w.merged;\n        w.burst = true;\n        return;\n    \}\n//
watch-last-good-program-ended|scripts/watch/main.cpp|s/const bool good = run->errors.blocks == 0;/const bool good = true;/
apt-update-not-tried-behind-the-lists-lock|scripts/deps.sh|s/grep -q 'Could not get lock \/var\/lib\/apt\/lists\/lock' "\\\$log" &&/false \&\&/
watch-column-in-bytes|scripts/watch/shader_errors.cpp|s/if \(\(static_cast<unsigned char>\(text\[i\]\) & 0xC0\) != 0x80\)\n            \+\+column;/++column;/
ctest-without-its-preset|scripts/test.sh|s/ctest --preset "\\\$preset"/ctest --test-dir "build-\\\$preset"/
watch-starts-on-a-gone-shader|scripts/watch/main.cpp|s/        all = false;\n//
vscode-files-beside-the-open-one|.vscode/tasks.json|s/"relative",\n(\s*)"\\\$\{workspaceFolder\}"/"relative",\n\$1"\\\${fileDirname}"/
vscode-background-key-not-vscodes|.vscode/tasks.json|s/"activeOnStart"/"activeBegins"/g
vscode-file-errors-without-a-place|.vscode/tasks.json|s/\n\s*"kind": "file",//g
vscode-start-never-ends-the-task|.vscode/tasks.json|s/\x7cstarted again//
workflow-preset-build-never-run|.github/workflows/ci.yml|s/windows_run_check.exe build-win32\\\\release out\\\\preset/windows_run_check.exe build\\\\Release out\\\\preset/|tools/check-workflow.sh
other-key-held-flips-the-outline|$keys|s/\n    \}\n\}\n\z/\n    } else { static bool kept; if (action == GLFW_PRESS) { kept = wireframeHeld; wireframeHeld = !kept; } else if (action == GLFW_RELEASE) { wireframeHeld = kept; } }\n}\n/
watch-start-note-changed|scripts/watch/main.cpp|s/note\("watching shaders\//note("looking at shaders\//
mapping-stages-by-extension|scripts/watch/main.cpp|s/std::string type = m\[1\];/std::string type = std::string(m[2]).find(".vs") != std::string::npos ? "vertex" : "fragment";/
shader-name-with-a-blank-taken|scripts/lib/build_folder.sh|s/    \[\[ \\\$name =~ .*?\n    \}\n//s
vscode-starts-in-the-workspace|.vscode/launch.json|s/"cwd": "\\\$\{command:cmake.launchTargetDirectory\}"/"cwd": "\\\$\{workspaceFolder\}"/
LIST
}

wanted=("$@")
chosen() { [ ${#wanted[@]} -eq 0 ] || [[ " ${wanted[*]} " == *" $1 "* ]]; }

# a fault's substitutions, one a line: those its perl program holds, each
# "s/.../.../flags" and separated by a semicolon
substitutions() {
  perl -e 'print "$_\n" for split /(?<=\/[a-z]{0,4});(?=s\/)/, $ARGV[0]' -- "$1"
}

# compiles a planted C++ source as the build would, for its syntax alone
compiles() {
  local planted=$1 original=$2
  # shellcheck disable=SC2046 # the flags are words
  c++ -std=c++17 -fsyntax-only -x c++ -iquote "$(dirname "$original")" -I "$source_dir/src" \
    -iquote "$source_dir/scripts/window_shot" -isystem "$source_dir/third_party/glad/include" \
    $(pkg-config --cflags glfw3 libuv 2>/dev/null) \
    "$planted"
}

if $check_only; then
  # a compiler and GLFW's headers, for the planted sources
  "$source_dir/scripts/deps.sh" build >/dev/null
  status=0
  count=0
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  while IFS='|' read -r name file substitution _; do
    chosen "$name" || continue
    count=$((count + 1))
    cp "$source_dir/$file" "$scratch/planted"
    # each substitution in turn must change what the ones before it left
    while read -r one; do
      cp "$scratch/planted" "$scratch/before"
      perl -0pi -e "$one" "$scratch/planted"
      if cmp -s "$scratch/before" "$scratch/planted"; then
        echo "$name: $one no longer applies to $file" >&2
        status=1
      fi
    done < <(substitutions "$substitution")
    case "$file" in
      # Windows programs: with MinGW-w64, where the Windows checks put it
      .ci/windows-run-check/*.c | tests/windows/*.c)
        ! command -v i686-w64-mingw32-gcc >/dev/null ||
          i686-w64-mingw32-gcc -fsyntax-only -x c "$scratch/planted" 2>"$scratch/compile.log" || {
          echo "$name: $file no longer compiles with the fault in it:" >&2
          head -n 5 "$scratch/compile.log" >&2
          status=1
        } ;;
      *.cpp | *.c | *.h)
        compiles "$scratch/planted" "$source_dir/$file" 2>"$scratch/compile.log" || {
          echo "$name: $file no longer compiles with the fault in it:" >&2
          head -n 5 "$scratch/compile.log" >&2
          status=1
        } ;;
    esac
  done < <(faults)
  [ "$status" -eq 0 ] && echo "Planted faults: all $count still apply, each substitution, and compile"
  exit "$status"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/tree"

# builds the scratch tree and runs its suite; sets suite_time and failed (the
# names of the failed tests, comma-separated); false when it does not build
build_and_run() {
  cmake -S "$tree" -B "$tree/build" "${configure_args[@]}" >"$scratch/configure.log" 2>&1 || {
    tail -n 20 "$scratch/configure.log" >&2
    return 1
  }
  if ! cmake --build "$tree/build" -j "$jobs" >"$scratch/build.log" 2>&1; then
    tail -n 20 "$scratch/build.log" >&2
    return 1
  fi
  local start=$SECONDS
  (cd "$tree/build" && ctest -j "$jobs" >"$scratch/ctest.log" 2>&1) || true
  suite_time=$((SECONDS - start))
  # the names listed after ctest's "The following tests FAILED:", each
  # "<number> - <name> (<why>)", where a name may hold spaces
  failed=$(sed -n '/^The following tests FAILED:/,$p' "$scratch/ctest.log" |
    sed -nE 's/^\s+[0-9]+ - (.+) \([^()]*\)$/\1/p' | paste -sd ',' - || true)
}

fresh_tree() {
  rm -rf "$tree"
  mkdir -p "$tree"
  (cd "$source_dir" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$tree"
}

# failed_output: what each failed test printed, from ctest's log of the run,
# read before the scratch tree goes
failed_output() {
  local name names
  IFS=, read -r -a names <<<"$failed"
  for name in "${names[@]}"; do
    echo "---- $name:"
    awk -v name="$name" 'index($0, " Testing: " name) && substr($0, index($0, " Testing: ") + 10) == name { on = 1 }
      on && /^<end of output>$/ { exit }
      on && seen { print }
      on && /^Output:$/ { seen = 1 }' "$tree/build/Testing/Temporary/LastTest.log"
  done
}

fresh_tree
build_and_run || { echo "the clean tree does not build" >&2; exit 1; }
if [ -n "$failed" ]; then
  echo "the clean suite fails: $failed" >&2
  failed_output >&2
  exit 1
fi
clean_time=$suite_time
echo "clean: passed in $clean_time s"

# a fault's own command on the scratch tree, timed as above: the tests its
# ctest names as failed, or else the command itself when it fails
command_run() {
  local start=$SECONDS status=0
  (cd "$tree" && $1) >"$scratch/ctest.log" 2>&1 || status=$?
  suite_time=$((SECONDS - start))
  failed=$(sed -n '/^The following tests FAILED:/,$p' "$scratch/ctest.log" |
    sed -nE 's/^\s+[0-9]+ - (.+) \([^()]*\)$/\1/p' | paste -sd ',' - || true)
  [ -n "$failed" ] || [ "$status" -eq 0 ] || failed="$1 (exit status $status)"
}

status=0
declare -A command_clean_time
while IFS='|' read -r name file substitution suite tree_kind; do
  chosen "$name" || continue
  if [ -n "$suite" ] && [ -z "${command_clean_time[$suite]:-}" ]; then
    fresh_tree
    command_run "$suite"
    [ -z "$failed" ] || { echo "the clean run of $suite fails: $failed" >&2; exit 1; }
    command_clean_time[$suite]=$suite_time
    echo "clean, $suite: passed in $suite_time s"
  fi
  fresh_tree
  if [ "$tree_kind" = used ]; then
    if [ -n "$suite" ]; then command_run "$suite"; else build_and_run || failed="(the build)"; fi
    [ -z "$failed" ] || { echo "$name: the clean run before it fails: $failed" >&2; exit 1; }
  fi
  perl -0pi -e "$substitution" "$tree/$file"
  if cmp -s "$source_dir/$file" "$tree/$file"; then
    echo "$name: the fault did not apply to $file" >&2
    status=1
    continue
  fi
  if [ -n "$suite" ]; then
    command_run "$suite"
  elif ! build_and_run; then
    echo "$name: does not build" >&2
    status=1
    continue
  fi
  clean=$clean_time
  [ -n "$suite" ] && clean=${command_clean_time[$suite]}
  if [ -z "$failed" ]; then
    echo "$name: NOT CAUGHT ($suite_time s; clean $clean s)"
    status=1
  else
    echo "$name: caught in $suite_time s (clean $clean s) by $failed"
  fi
done < <(faults)
exit "$status"
