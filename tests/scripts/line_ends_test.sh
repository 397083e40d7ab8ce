#!/usr/bin/env bash
# A clone made with core.autocrlf=true, as on Windows and then used from WSL:
# every script (a file that starts with #!), and every file that a script
# sources or reads, keeps LF line ends, so that bash can start and read it;
# and the learner's scripts start there. The tree is committed to a scratch
# repository as it stands, then cloned so.
# Usage: line_ends_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

mkdir "$scratch/repo"
(cd "$source_dir" && tar --exclude='./build*' --exclude='./.git' -cf - .) | tar -xf - -C "$scratch/repo"
git -C "$scratch/repo" init -q
git -C "$scratch/repo" add -A
git -C "$scratch/repo" -c user.name=test -c user.email=test@localhost commit -qm tree
git -c core.autocrlf=true clone -q "$scratch/repo" "$scratch/clone"

crlf=()
while IFS= read -r -d '' file; do
  name=${file#"$scratch/clone/"}
  # what bash or awk reads: scripts, what they source, and lists they parse
  case "$name" in
    *.sh | *.awk | *.in | *.list) ;;
    *) head -c 2 "$file" | grep -q '^#!' || continue ;;
  esac
  ! grep -q $'\r' "$file" || crlf+=("$name")
done < <(find "$scratch/clone" -path "$scratch/clone/.git" -prune -o -type f -print0)
[ ${#crlf[@]} -eq 0 ] || fail "CR LF in a clone made with core.autocrlf=true: ${crlf[*]}"
for script in scripts/run.sh scripts/test.sh scripts/deps.sh; do
  "$scratch/clone/$script" --help >/dev/null 2>"$scratch/err" || fail "$script --help in that clone: $(cat "$scratch/err")"
done
echo "passed: a clone made with core.autocrlf=true keeps its scripts LF, and they start"
