#!/usr/bin/env bash
# The links of the README and docs/: each relative link names a file of the
# tree, and each #part a heading of that page (as GitHub makes its anchors:
# lower case, spaces to hyphens, punctuation dropped).
# Usage: docs_links_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
python3 - README.md docs/*.md <<'PY'
import os
import re
import sys


def anchors(path):
    found = set()
    for line in open(path, encoding="utf-8"):
        heading = re.match(r"#+\s+(.*)", line)
        if heading:
            text = re.sub(r"[^\w\- ]", "", heading.group(1).strip().lower())
            found.add(text.replace(" ", "-"))
    return found


problems = []
for page in sys.argv[1:]:
    text = open(page, encoding="utf-8").read()
    # links outside code spans and blocks
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    text = re.sub(r"`[^`]*`", "", text)
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, part = target.partition("#")
        linked = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(linked):
            problems.append(f"{page}: {target}: no {linked}")
        elif part and linked.endswith(".md") and part not in anchors(linked):
            problems.append(f"{page}: {target}: {linked} has no heading '{part}'")
for problem in problems:
    print("FAILED:", problem, file=sys.stderr)
sys.exit(1 if problems else 0)
PY
echo "passed: every link of the README and docs/ leads to a file and heading that are there"
