#!/usr/bin/env bash
# Fails when a source file of ours differs from what clang-format makes of it
# with the project's .clang-format (the generated loader is left alone).
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh format

# the layout of our files is clang-format 14's (Debian 12's); other versions
# lay out a few constructs otherwise, so their verdict may differ
expected=14
found=$(clang-format --version | sed -n 's/.*clang-format version \([0-9]*\).*/\1/p')
if [ "$found" != "$expected" ]; then
  echo "check-format: this is clang-format ${found:-of an unknown version}; the project's files are laid out by clang-format $expected, so differences below may be the version's" >&2
fi

files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(find src tests bench scripts \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Some files are not formatted; tools/check-format.sh --fix formats them." >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format wants them"
