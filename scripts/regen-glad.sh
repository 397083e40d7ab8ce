#!/usr/bin/env bash
# Regenerates the OpenGL loader in third_party/glad with Debian's glad 2.
# With --check, generates into a scratch folder and fails if the result
# differs from the committed files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dest="$root/third_party/glad"

generate() {
  glad --quiet --api gl:compatibility=4.6 --extensions '' --reproducible \
    --out-path "$1" c
}

if ! command -v glad >/dev/null; then
  echo "regen-glad: the 'glad' generator is missing (Debian package python3-glad)" >&2
  exit 1
fi

if [ "${1:-}" = "--check" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  generate "$scratch"
  for f in include/glad/gl.h include/KHR/khrplatform.h src/gl.c; do
    if ! cmp -s "$scratch/$f" "$dest/$f"; then
      echo "regen-glad: third_party/glad/$f differs from freshly generated output" >&2
      exit 1
    fi
  done
  echo "regen-glad: committed loader matches the generator"
else
  rm -rf "$dest/include" "$dest/src"
  generate "$dest"
fi
