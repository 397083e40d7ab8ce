#!/usr/bin/env bash
# The presets each host lists, as Visual Studio's Open Folder, VS Code's CMake
# Tools and `cmake --list-presets` see them: the file with the host's name in
# place of ${hostSystemName}. Presets that need Linux (the tests, sanitizers, libc++)
# show on Linux alone; Windows lists its own presets alone: the others set no
# generator or architecture, so they would not give its 32-bit build.
# Usage: presets_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# host | configure presets | build presets | test presets, in the order listed
cases=(
  "Linux|default app app-glfw34 bench ci glfw34 asan asan-release libcxx|default app app-glfw34 bench ci glfw34 asan asan-release libcxx|default ci glfw34 asan asan-release libcxx"
  "Windows|windows-x86-debug windows-x86-release|windows-x86-debug windows-x86-release|"
  "Darwin|app app-glfw34|app app-glfw34|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r host configure build tests <<<"$entry"
  mkdir -p "$scratch/$host"
  sed "s/\${hostSystemName}/$host/g" "$source_dir/CMakePresets.json" >"$scratch/$host/CMakePresets.json"
  # "all" also lists presets whose generator this CMake lacks (Visual Studio's)
  (cd "$scratch/$host" && cmake --list-presets=all) >"$scratch/$host/listed.txt"
  for kind in configure build test; do
    listed=$(sed -n "/^Available $kind presets:/,/^Available/p" "$scratch/$host/listed.txt" |
      sed -n 's/^ *"\([^"]*\)".*/\1/p' | paste -sd' ' -)
    case "$kind" in
      configure) wanted=$configure ;;
      build) wanted=$build ;;
      test) wanted=$tests ;;
    esac
    [ "$listed" = "$wanted" ] || fail "$host lists the $kind presets '$listed', wanted '$wanted'"
  done
done

# What each Windows preset asks for, resolved through its inherits as Visual
# Studio and CMake Tools resolve it: a compiler and generator that every
# Visual Studio release has (Ninja and cl), never one release's generator;
# the 32-bit compiler, set up by the IDE (strategy external), first; a build
# type and folder of its own; build presets that build each.
python3 - "$scratch/Windows/CMakePresets.json" <<'PY' || failed=1
import json, re, sys

presets = json.load(open(sys.argv[1]))
configure = {p["name"]: p for p in presets["configurePresets"]}
problems = []


def field(name, key):
    preset = configure[name]
    if key in preset:
        return preset[key]
    parents = preset.get("inherits", [])
    for parent in [parents] if isinstance(parents, str) else parents:
        value = field(parent, key)
        if value is not None:
            return value
    return None


def cache(name):
    preset = configure[name]
    parents = preset.get("inherits", [])
    merged = {}
    for parent in reversed([parents] if isinstance(parents, str) else parents):
        merged.update(cache(parent))
    merged.update(preset.get("cacheVariables", {}))
    return merged


def shown(name):
    # the file has the host's name in place of ${hostSystemName} already
    condition = field(name, "condition") or {"type": "const", "value": True}
    if condition["type"] == "equals":
        met = condition["lhs"] == condition["rhs"]
    elif condition["type"] == "notEquals":
        met = condition["lhs"] != condition["rhs"]
    else:
        met = condition["value"]
    return met and not configure[name].get("hidden")


listed = [n for n in configure if shown(n)]
# the presets for Windows alone, not those every host lists
windows = [n for n in listed if (field(n, "condition") or {}).get("type") == "equals"]
if not windows or listed[0] != windows[0]:
    problems.append(f"the first preset listed on Windows, {listed[:1]}, is not a Windows one")
folders = {}
for name in windows:
    generator = field(name, "generator") or ""
    if re.match(r"Visual Studio \d+ \d{4}", generator):
        problems.append(f"{name} names one Visual Studio release: {generator}")
    if generator != "Ninja":
        problems.append(f"{name} builds with '{generator}', not Ninja, which every release has")
    for key, wanted in (("architecture", "x86"), ("toolset", None)):
        value = field(name, key)
        if value is None:
            continue
        if not isinstance(value, dict) or value.get("strategy") != "external":
            problems.append(f"{name}: {key} is not left to the IDE (strategy external): {value}")
        elif wanted and value.get("value") != wanted:
            problems.append(f"{name}: {key} {value.get('value')}, not {wanted}")
    if field(name, "architecture") is None:
        problems.append(f"{name} asks for no architecture, so the IDE sets up 64 bits")
    variables = cache(name)
    for compiler in ("CMAKE_C_COMPILER", "CMAKE_CXX_COMPILER"):
        if variables.get(compiler) != "cl":
            problems.append(f"{name}: {compiler} is {variables.get(compiler)}, not Visual Studio's cl")
    if variables.get("CMAKE_BUILD_TYPE") not in ("Debug", "Release"):
        problems.append(f"{name}: a single-config build without Debug or Release")
    folder = field(name, "binaryDir")
    if folder in folders:
        problems.append(f"{name} builds in {folders[folder]}'s folder {folder}")
    folders[folder] = name
    if folder in (None, "${sourceDir}/build"):
        problems.append(f"{name} builds in {folder}, the hand build's folder")
built = {b["configurePreset"] for b in presets["buildPresets"]}
for name in windows:
    if name not in built:
        problems.append(f"no build preset builds {name}")
for problem in problems:
    print("FAILED:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
[ "$failed" -eq 0 ] && echo "passed: each host lists the presets that work there, and the Windows ones ask for what every Visual Studio has"
exit "$failed"
