#!/usr/bin/env bash
# Fails when a source file of ours differs from what clang-format makes of it
# with the project's .clang-format (the generated loader is left alone).
# With --fix, formats them in place instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh format

files=()
while IFS= read -r -d '' file; do
  files+=("$file")
done < <(find src tests bench \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print0 | sort -z)

if [ "${1:-}" = "--fix" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
  echo "Some files are not formatted; scripts/check-format.sh --fix formats them." >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files as .clang-format wants them"
