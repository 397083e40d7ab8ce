#!/usr/bin/env bash
# VS Code's F5 (.vscode/launch.json): a configuration for each system's
# debugger (Visual Studio's on Windows, gdb on Linux, lldb on macOS), each
# starting the program CMake Tools built in its own folder, where the shader
# copies are; a start elsewhere prints only the file diagnostics.
# Usage: vscode_launch_test.sh SOURCE_DIR
set -euo pipefail
python3 - "$1/.vscode/launch.json" <<'PY'
import json
import re
import sys

# VS Code reads the file as JSON with comments
text = re.sub(r"^\s*//.*$", "", open(sys.argv[1]).read(), flags=re.M)
configurations = json.loads(text)["configurations"]
problems = []
debuggers = set()
for c in configurations:
    debuggers.add((c.get("type"), c.get("MIMode")))
    if c.get("program") != "${command:cmake.launchTargetPath}":
        problems.append(f"{c['name']}: starts {c.get('program')}, not the target CMake Tools built")
    if c.get("cwd") != "${command:cmake.launchTargetDirectory}":
        problems.append(f"{c['name']}: starts in {c.get('cwd')}, not the program's own folder")
for wanted in (("cppvsdbg", None), ("cppdbg", "gdb"), ("cppdbg", "lldb")):
    if wanted not in debuggers:
        problems.append(f"no configuration for the debugger {wanted}")
for problem in problems:
    print("FAILED:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "passed: F5 in VS Code starts the program in its own folder, with each system's debugger"
