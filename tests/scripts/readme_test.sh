#!/usr/bin/env bash
# What each README tells a learner of the two shader files: README.md (the
# source's) and packaging/README.txt (the zip's and the install folder's)
# must each name both files the program reads, and wherever a file is named
# with its stage, "(vertex stage)" or "(fragment stage)", the stage must be
# the one the program builds from that file. The files must be the ones in
# shaders/, which the build ships. The names are those src/shader_files.h
# gives, as the build reads them.
# Usage: readme_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# shellcheck source=../../scripts/lib/build_folder.sh
source "$source_dir/scripts/lib/build_folder.sh"
read -r vertex_shader_file fragment_shader_file <<<"$(cd "$source_dir" && shader_names)"
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

for file in "$vertex_shader_file" "$fragment_shader_file"; do
  [ -f "$source_dir/shaders/$file" ] || fail "shaders/ has no $file, which the program reads"
done
for readme in README.md packaging/README.txt; do
  # one line, so that a name and its stage may stand on two lines
  text=$(tr -s ' \r\n' '   ' <"$source_dir/$readme")
  for file in "$vertex_shader_file" "$fragment_shader_file"; do
    [[ $text == *"$file"* ]] || fail "$readme does not name $file"
  done
  # each "NAME` (STAGE stage)" or "NAME (STAGE stage)"
  while read -r name stage; do
    case "$name" in
      "$vertex_shader_file") wanted=vertex ;;
      "$fragment_shader_file") wanted=fragment ;;
      *) fail "$readme names $name ($stage stage), which the program does not read"; continue ;;
    esac
    [ "$stage" = "$wanted" ] || fail "$readme calls $name the $stage stage; the program builds the $wanted stage from it"
  done < <(grep -oE '[A-Za-z0-9_.]+\.[A-Za-z0-9]+`? \((vertex|fragment) stage\)' <<<"$text" |
    sed -E 's/`? \((vertex|fragment) stage\)/ \1/')
  grep -qE '\((vertex|fragment) stage\)' <<<"$text" || fail "$readme names no file with its stage"
done
[ "$failed" -eq 0 ] || exit 1
echo "passed: both READMEs name the two files with the stages the program builds from them"
