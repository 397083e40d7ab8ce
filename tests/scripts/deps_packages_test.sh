#!/usr/bin/env bash
# What scripts/deps.sh names for each need, against the distribution's own
# records: for each row whose check this machine meets, the file that meets
# it (the command, pkg-config module, library or file) must belong to one of
# the row's Debian packages, or to a package they depend on, by dpkg's file
# lists; and every Debian package it names must be in the archive. A row
# this machine does not meet is named as unchecked. Fedora's and Arch's
# columns cannot be checked here.
# Usage: deps_packages_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
deps="$source_dir/scripts/deps.sh"
fail_count=0
fail() {
  echo "FAILED: $*" >&2
  fail_count=$((fail_count + 1))
}

# the files that meet a check here, one a line, or nothing
meeting_files() {
  local kind=${1%%:*} what=${1#*:} path
  case "$kind" in
    cmd) type -ap "$what" 2>/dev/null || true ;;
    pc) pkg-config --path "$what" 2>/dev/null || true ;;
    lib)
      (ldconfig -p || /sbin/ldconfig -p) 2>/dev/null |
        awk -v pattern="^${what//\*/.*}\$" '$1 ~ pattern { print $NF; exit }' ;;
    file)
      for path in $what; do
        [ -e "$path" ] && echo "$path"
      done ;;
  esac
  return 0
}

# the paths dpkg may know a file by: as it is, where a link leads, and the
# other half of a merged /usr
known_as() {
  local path=$1 candidate
  for candidate in "$path" "$(realpath "$path" 2>/dev/null || echo "$path")"; do
    echo "$candidate"
    case "$candidate" in
      /usr/*) echo "${candidate#/usr}" ;;
      *) echo "/usr$candidate" ;;
    esac
  done
}

# which packages hold each file, as dpkg's file lists say, asked once for
# every file that meets a row here: "package ... : path" a line
declare -A holders
load_holders() {
  local line packages path
  while IFS= read -r line; do
    packages=${line%%: /*}
    path=/${line#*: /}
    holders[$path]="${holders[$path]:-} $(sed 's/:[a-z0-9]*//g; s/,//g' <<<"$packages")"
  done < <(dpkg-query -S "$@" 2>/dev/null || true)
}

# the packages that hold PATH under any of its names
owners() {
  local name
  while read -r name; do
    for package in ${holders[$name]:-}; do echo "$package"; done
  done < <(known_as "$1") | sort -u
}

# what each installed package depends on, read once: "package dependency ..."
declare -A depends_on
while read -r package dependencies; do
  depends_on[$package]=$dependencies
done < <(dpkg-query -W -f='${Package} ${Depends}, ${Pre-Depends}\n' |
  sed -E 's/\([^)]*\)//g; s/:any//g; s/[,|]/ /g; s/  +/ /g')

# the packages PACKAGES pull in when installed: themselves and what they
# depend on, as far as it is installed
pulled() {
  local todo=("$@") next dependency
  local -A seen=()
  while [ ${#todo[@]} -gt 0 ]; do
    next=${todo[0]}
    todo=("${todo[@]:1}")
    [ -z "${seen[$next]:-}" ] || continue
    seen[$next]=1
    echo "$next"
    for dependency in ${depends_on[$next]:-}; do
      todo+=("$dependency")
    done
  done
}

archive_known=false
apt-cache show dpkg >/dev/null 2>&1 && archive_known=true
# the architectures whose packages apt knows here; a need whose packages are
# of another one (i386, which the Windows checks add) is not looked up
architectures=" $(dpkg --print-architecture) $(dpkg --print-foreign-architectures | paste -sd ' ' -) "
unlooked=()
unchecked=()
checked=0
declare -A named
mapfile -t needs < <("$deps" --needs)
for list in "$source_dir"/tests/*/needs.list; do
  [ -e "$list" ] && needs+=("$list")
done
rows=()
declare -A other_architecture
for need in "${needs[@]}"; do
  # deps.sh refuses a row that lacks a family's column
  need_rows=$("$deps" --rows "$need") || fail "scripts/deps.sh --rows $need failed"
  while IFS= read -r row; do
    rows+=("$need|$row")
    IFS='|' read -r _ debian _ <<<"$row"
    for package in $debian; do
      [[ $package != *:* || $architectures == *" ${package#*:} "* ]] ||
        other_architecture[$need]=${package#*:}
    done
  done < <(grep -v '^ *$' <<<"$need_rows")
done
paths=()
for row in "${rows[@]}"; do
  IFS='|' read -r _ check _ <<<"$row"
  read -r check <<<"$check"
  while read -r candidate; do
    [ -n "$candidate" ] && while read -r name; do paths+=("$name"); done < <(known_as "$candidate")
  done < <(meeting_files "$check")
done
[ ${#paths[@]} -eq 0 ] || load_holders "${paths[@]}"

for row in "${rows[@]}"; do
  IFS='|' read -r need check debian _ <<<"$row"
  {
    read -r check <<<"$check"
    read -r -a packages <<<"$debian"
    # a package of another architecture (libgl1:i386) holds the same files
    packages=("${packages[@]%%:*}")
    if [ -n "${other_architecture[$need]:-}" ]; then
      unlooked+=("$need")
    else
      for package in "${packages[@]}"; do
        named[$package]="$need: $check"
      done
    fi
    # every file that meets it here (each command of that name on PATH):
    # one of them must be of a package the row brings; a tool of another
    # package first on PATH (a farm of links to g++-11) is no fault of it
    met_by=() owned_by=
    while read -r candidate; do
      [ -n "$candidate" ] || continue
      holders_here=$(owners "$candidate")
      [ -n "$holders_here" ] || continue
      met_by+=("$candidate")
      owned_by+="$holders_here"$'\n'
    done < <(meeting_files "$check")
    if [ ${#met_by[@]} -eq 0 ]; then
      unchecked+=("$check")
      continue
    fi
    checked=$((checked + 1))
    provided=false
    while read -r package; do
      grep -qxF "$package" <<<"$owned_by" && { provided=true; break; }
    done < <(pulled "${packages[@]}")
    $provided || fail "$need: $check is met by ${met_by[*]}, of $(sort -u <<<"$owned_by" | grep -v '^$' | paste -sd ' ' -), which none of ${packages[*]} brings"
  }
done
if $archive_known; then
  known=$(apt-cache show --no-all-versions "${!named[@]}" 2>/dev/null | sed -n 's/^Package: //p' | sort -u)
  for package in "${!named[@]}"; do
    grep -qxF "$package" <<<"$known" ||
      fail "${named[$package]} names $package, which the archive does not have"
  done
fi
[ ${#unchecked[@]} -eq 0 ] || echo "unchecked, not met here: ${unchecked[*]}"
[ ${#unlooked[@]} -eq 0 ] ||
  echo "not looked up in the archive, whose packages of their architecture apt lacks here: $(printf '%s\n' "${unlooked[@]}" | sort -u | paste -sd ' ' -)"
# configure's word when GLFW can be neither found nor downloaded names the
# same GLFW packages as deps.sh
glfw_row=$("$deps" --rows build | grep '^pc:glfw3 ')
IFS='|' read -r _ glfw_packages <<<"$glfw_row"
for package in ${glfw_packages//|/ }; do
  grep -qE "(install|-S) $package"'\\n' "$source_dir/cmake/Glfw.cmake" ||
    fail "cmake/Glfw.cmake's message does not name $package, GLFW's package in scripts/deps.sh"
done

[ "$fail_count" -eq 0 ] || exit 1
echo "passed: each of $checked rows met here is met by a file of the packages it names"
