#!/usr/bin/env bash
# Regenerates the OpenGL loader in third_party/glad with glad's version-1
# generator, 0.1.36: GL 4.6, compatibility profile, no extensions.
# Usage: tools/regen-glad.sh [--check] [GLAD_SOURCE]
#   GLAD_SOURCE  an unpacked glad-0.1.36 source folder (or set GLAD_SOURCE_DIR);
#                without one, the generator installed for python3
#                (pip install glad==0.1.36) is used
#   --check      generates into a scratch folder and fails if the result
#                differs from the committed files
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dest="$root/third_party/glad"
wanted=0.1.36
python=${PYTHON:-python3}

check=false
if [ "${1:-}" = "--check" ]; then
  check=true
  shift
fi
source_dir=${1:-${GLAD_SOURCE_DIR:-}}
if [ -n "$source_dir" ]; then
  export PYTHONPATH="$(cd "$source_dir" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
fi

# Debian's python3-glad is glad 2, a different generator under the same name
found=$("$python" -c 'import glad; print(getattr(glad, "__version__", "none"))' 2>/dev/null || true)
if [ "$found" != "$wanted" ]; then
  echo "regen-glad: needs glad $wanted for python3, found ${found:-none}." >&2
  echo "  Install it with: pip install glad==$wanted" >&2
  echo "  or give an unpacked glad-$wanted source folder: tools/regen-glad.sh [--check] FOLDER" >&2
  exit 1
fi

generate() {
  "$python" -m glad --quiet --profile compatibility --api gl=4.6 --generator c \
    --extensions "" --reproducible --out-path "$1"
}

if $check; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  generate "$scratch"
  for f in include/glad/glad.h include/KHR/khrplatform.h src/glad.c; do
    if ! cmp -s "$scratch/$f" "$dest/$f"; then
      echo "regen-glad: third_party/glad/$f differs from what glad $wanted generates" >&2
      exit 1
    fi
  done
  echo "regen-glad: the committed loader is what glad $wanted generates"
else
  rm -rf "$dest/include" "$dest/src"
  generate "$dest"
fi
