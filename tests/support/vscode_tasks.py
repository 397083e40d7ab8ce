#!/usr/bin/env python3
"""Replays a task's output through its problem matchers as VS Code does.

Usage: vscode_tasks.py TASKS_JSON LABEL WORKSPACE [OPEN_FILE] < OUTPUT

Reads .vscode/tasks.json as VS Code does (comments and trailing commas
allowed), takes the task LABEL, and feeds it the lines of OUTPUT with VS
Code's rules for problem matchers: ${workspaceFolder} and ${fileDirname}
(the folder of OPEN_FILE, the file open in the editor) as VS Code sets them,
fileLocation (relative, absolute, autoDetect), a problem only where a line
gives a file, a message and a place (a line, a location, or "kind": "file"),
and a background task's activity (activeOnStart, beginsPattern,
endsPattern), with the Problems panel cleared of what a new cycle no longer
reports once it ends. Prints, each time the task becomes idle and at the
end of the output:

    == idle
    FILE:LINE:COLUMN: SEVERITY: MESSAGE [OWNER]
    ...
    == end: idle | active

Exit status 2 for a key that VS Code does not know or a variable it would not
set, as VS Code would ignore or refuse them.
"""

import json
import os
import re
import sys

MATCHER_KEYS = {"base", "owner", "source", "severity", "applyTo", "fileLocation", "pattern",
                "background", "watching", "label", "name"}
PATTERN_KEYS = {"regexp", "kind", "file", "location", "line", "column", "endLine", "endColumn",
                "code", "severity", "message", "loop"}
BACKGROUND_KEYS = {"activeOnStart", "beginsPattern", "endsPattern"}


def refuse(text):
    print(f"vscode_tasks: {text}", file=sys.stderr)
    sys.exit(2)


def read_jsonc(path):
    """JSON with comments and trailing commas, as VS Code reads tasks.json."""
    text = open(path, encoding="utf-8").read()
    out, i, in_string = [], 0, False
    while i < len(text):
        c = text[i]
        if in_string:
            out.append(c)
            if c == "\\":
                out.append(text[i + 1])
                i += 1
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
            out.append(c)
        elif text.startswith("//", i):
            i = text.find("\n", i)
            i = len(text) if i < 0 else i
            continue
        elif text.startswith("/*", i):
            i = text.index("*/", i) + 2
            continue
        else:
            out.append(c)
        i += 1
    return json.loads(re.sub(r",(\s*[}\]])", r"\1", "".join(out)))


def substitute(value, variables):
    def one(match):
        name = match.group(1)
        if name not in variables:
            refuse(f"${{{name}}} is not set here")
        return variables[name]
    return re.sub(r"\$\{([^}]+)\}", one, value)


def js_regexp(pattern):
    """A JavaScript regular expression, of the kinds that tasks use, in Python's words."""
    return re.compile(re.sub(r"\(\?<([A-Za-z_]\w*)>", r"(?P<\1>", pattern))


class Matcher:
    def __init__(self, definition, variables):
        for key in definition:
            if key not in MATCHER_KEYS:
                refuse(f"'{key}' is not a key of a problem matcher")
        self.owner = definition.get("owner", "external")
        self.severity = definition.get("severity")
        location = definition.get("fileLocation", ["relative", "${workspaceFolder}"])
        if isinstance(location, str):
            location = [location]
        self.kind = location[0].lower()
        if self.kind not in ("relative", "absolute", "autodetect"):
            refuse(f"fileLocation '{location[0]}' is not replayed here")
        self.prefix = substitute(location[1], variables) if len(location) > 1 else variables["workspaceFolder"]
        pattern = definition["pattern"]
        if isinstance(pattern, list):
            refuse("multi-line patterns are not replayed here")
        for key in pattern:
            if key not in PATTERN_KEYS:
                refuse(f"'{key}' is not a key of a problem pattern")
        if pattern.get("kind", "location") not in ("file", "location"):
            refuse(f"\"kind\": \"{pattern['kind']}\" is not VS Code's")
        self.pattern = dict(pattern, regexp=js_regexp(pattern["regexp"]))
        self.background = None
        background = definition.get("background", definition.get("watching"))
        if background is not None:
            for key in background:
                if key not in BACKGROUND_KEYS:
                    refuse(f"'{key}' is not a key of a problem matcher's background")
            self.background = {
                "active": bool(background.get("activeOnStart")),
                "begins": js_regexp(background["beginsPattern"]) if "beginsPattern" in background else None,
                "ends": js_regexp(background["endsPattern"]) if "endsPattern" in background else None,
            }

    def resource(self, name):
        if self.kind == "absolute":
            path = name
        elif self.kind == "autodetect":
            relative = os.path.join(self.prefix, name)
            path = relative if os.path.exists(relative) else name
        else:
            path = os.path.join(self.prefix, name)
        return os.path.normpath(path)

    def problem(self, line):
        """(resource, marker) of a line, or None, as VS Code's single-line matcher makes them."""
        p = self.pattern
        match = p["regexp"].search(line)
        if not match:
            return None

        def group(key, default=None):
            index = p.get(key, default)
            if index is None or index > (match.re.groups):
                return None
            value = match.group(index)
            return value.strip() if value is not None else None
        name, message = group("file", 1), group("message", 0)
        if p.get("kind") == "file":
            place = (0, 0)
        elif "location" in p:
            parts = (group("location") or "").split(",")
            place = (int(parts[0]), int(parts[1]) if len(parts) > 1 else 1) if parts[0].isdigit() else None
        elif group("line"):
            column = group("column")
            place = (int(group("line")), int(column) if column else 1)
        else:
            place = None
        if not (name and message and place):
            return None
        severity = (group("severity") or "").lower()
        severity = {"warn": "warning", "hint": "info", "note": "info", "e": "error", "w": "warning",
                    "i": "info"}.get(severity, severity)
        if severity not in ("error", "warning", "info"):
            severity = self.severity or "error"
        return self.resource(name), f"{place[0]}:{place[1]}: {severity}: {message}"


def replay(matchers, lines):
    panel = {}     # (owner, resource) -> markers shown
    cache = {}     # (owner, resource) -> markers recorded since the last begin or end
    to_clean = {}  # owner -> resources a cycle has not yet reported again

    def idle():
        print("== idle")
        for (owner, resource), markers in sorted(panel.items()):
            for marker in markers:
                print(f"{resource}:{marker} [{owner}]")

    for m in matchers:
        if m.background and m.background["active"]:
            to_clean[m.owner] = {r for (o, r) in panel if o == m.owner}
    for line in lines:
        line = line.rstrip("\n")
        began = ended = False
        for m in matchers:
            b = m.background
            if b and b["begins"] and b["begins"].search(line) and not b["active"]:
                b["active"] = began = True
                cache.clear()
                to_clean[m.owner] = {r for (o, r) in panel if o == m.owner}
        if not began:
            for m in matchers:
                b = m.background
                if b and b["ends"] and b["ends"].search(line) and b["active"]:
                    b["active"] = False
                    ended = True
                    for resource in to_clean.pop(m.owner, set()):
                        panel.pop((m.owner, resource), None)
                    cache.clear()
        if began or ended:
            if ended and not any(m.background and m.background["active"] for m in matchers):
                idle()
            continue
        for m in matchers:
            found = m.problem(line)
            if found:
                key = (m.owner, found[0])
                to_clean.get(m.owner, set()).discard(found[0])
                cache.setdefault(key, []).append(found[1])
                panel[key] = list(cache[key])
                break
    idle()
    active = any(m.background and m.background["active"] for m in matchers)
    print(f"== end: {'active' if active else 'idle'}")


def main():
    if len(sys.argv) not in (4, 5):
        refuse(__doc__.splitlines()[2])
    tasks_json, label, workspace = sys.argv[1:4]
    workspace = os.path.abspath(workspace)
    variables = {"workspaceFolder": workspace, "workspaceFolderBasename": os.path.basename(workspace)}
    if len(sys.argv) == 5:
        opened = os.path.abspath(sys.argv[4])
        variables.update(file=opened, fileDirname=os.path.dirname(opened))
    tasks = [t for t in read_jsonc(tasks_json)["tasks"] if t.get("label") == label]
    if not tasks:
        refuse(f"no task '{label}'")
    definitions = tasks[0].get("problemMatcher", [])
    definitions = definitions if isinstance(definitions, list) else [definitions]
    matchers = [Matcher(one, variables) for one in definitions if isinstance(one, dict)]
    replay(matchers, sys.stdin)


if __name__ == "__main__":
    main()
