# shellcheck shell=bash
# Sourced by scripts/run.sh and scripts/test.sh, in the checkout: a build
# folder that CMake can use, one run at a time, or the reason it cannot be,
# with the way out.

# say_and_fail LINE...: the lines on standard error, then a failure
say_and_fail() {
  printf '%s\n' "$@" >&2
  return 1
}

# checkout_writable SCRIPT: fails, saying so, where the checkout cannot be
# written to, as CMake must write its build folder into it
checkout_writable() {
  [ -w . ] || say_and_fail "$1: this checkout ($PWD) is read-only, and the build is made inside it." \
    "Copy it to a folder of yours and run it there:" \
    "  cp -r \"$PWD\" ~/Brimvale_Shaders && ~/Brimvale_Shaders/scripts/${1#*/}"
}

# shader_names [CHECKOUT]: the shader files the program reads and the build
# copies beside it, the vertex stage's first, as src/shader_files.h names
# them (of the checkout here, or CHECKOUT); fails, saying what it wants,
# where that file does not name one of them as the build reads it, or names
# one that these scripts cannot carry (they split the names on blanks)
shader_names() {
  local stage name names=()
  for stage in vertex fragment; do
    name=$(sed -n "s/^constexpr const char\* ${stage}ShaderFile = \"\([^\"]*\)\";\r\{0,1\}\$/\1/p" \
      "${1:-.}/src/shader_files.h" 2>/dev/null)
    [ -n "$name" ] && [[ $name != *$'\n'* ]] || {
      echo "src/shader_files.h names no $stage shader file as the build reads it, on a line of its own:" \
        "constexpr const char* ${stage}ShaderFile = \"NAME\";" >&2
      return 1
    }
    [[ $name =~ ^[[:alnum:]_.+][[:alnum:]_.+-]*$ ]] || {
      echo "src/shader_files.h names the $stage shader file \"$name\": the scripts take a shader" \
        "file's name of letters, digits and . _ + - alone, as in \"${name//[^[:alnum:]_.+-]/_}\"." \
        "Rename the file and that line; a build by hand with CMake takes the name as it is." >&2
      return 1
    }
    names+=("$name")
  done
  echo "${names[*]}"
}

# shaders_present: fails, naming it, where a file the build copies beside
# the program is gone from shaders/
shaders_present() {
  local name names
  names=$(shader_names) || return 1
  for name in $names; do
    [ -f "shaders/$name" ] || say_and_fail "shaders/$name is missing (deleted, or renamed?):" \
      "src/shader_files.h names it, the build copies it beside the program, and the program reads it." \
      "Bring it back, for example with" \
      "  git checkout -- shaders/$name" \
      "or, where you renamed it, give src/shader_files.h its new name." || return 1
    [ -r "shaders/$name" ] || say_and_fail \
      "shaders/$name cannot be read: its permissions ($(stat -c '%A, owned by %U' "shaders/$name")) do not let you ($(id -un)) read it," \
      "and the build copies it beside the program. Make it readable:" \
      "  chmod a+r \"$PWD/shaders/$name\"" || return 1
  done
}

# fresh_start FOLDER WHY: removes what configure made in FOLDER (its cache
# and CMakeFiles/, and the build folders of what it fetched), so that the
# next configure starts afresh; keeps what cannot be made again offline: the
# sources FetchContent fetched, which are handed over again
fresh_start() {
  local folder=$1 why=$2 source
  echo "$folder/ cannot be used as it is: $why. Starting it afresh (what it fetched is kept)." >&2
  rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles" "$folder"/_deps/*-build "$folder"/_deps/*-subbuild
  # a GLFW fetched before, given back as its source rather than fetched again
  source="$PWD/$folder/_deps/glfw-src"
  if [ -z "${FETCHCONTENT_SOURCE_DIR_GLFW:-}" ] && [ -f "$source/CMakeLists.txt" ]; then
    export FETCHCONTENT_SOURCE_DIR_GLFW="$source"
  fi
}

# linked_folder_buildable FOLDER: fails, saying why and what to do, where
# FOLDER is a link to a folder elsewhere and the CMake here is older than
# 3.25: its Makefiles name the sources relative to the link, and make, in
# the folder the link leads to, does not find them (seen with 3.22.1)
linked_folder_buildable() {
  local version
  [ -L "$1" ] || return 0
  version=$(cmake --version | sed -n '1s/^cmake version \([0-9][0-9.]*\).*/\1/p')
  [ -n "$version" ] && [ "$(printf '%s\n' 3.25 "$version" | sort -V | head -n 1)" = 3.25 ] && return 0
  say_and_fail "$1 is a link to $(readlink -f -- "$1"), and CMake $version cannot build there: its Makefiles" \
    "name the sources relative to the link, which make does not follow back (CMake 3.25 and later build" \
    "there). Make $1 a folder of its own (the link alone goes; what it leads to stays):" \
    "  rm \"$PWD/$1\"" \
    "or run this with CMake 3.25 or later first on PATH."
}

# take_build_lock FOLDER: one run at a time builds in FOLDER; a second waits
# for the first, up to BRIMVALE_LOCK_WAIT_SECONDS (600 s), naming it. The
# lock is on descriptor 9, which the kernel lets go with this run however it
# ends; a command run while it is held gets 9>&-, so that nothing it leaves
# behind holds it on.
take_build_lock() {
  local folder=$1 wait=${BRIMVALE_LOCK_WAIT_SECONDS:-600} holder command state
  # opened to append: a run that waits must not wipe the holder's name
  exec 9>>"$folder/.run-lock"
  if ! flock -n 9; then
    # the holder names itself just after it takes the lock, which a loaded
    # machine may take seconds to come to
    for _ in $(seq 100); do
      holder=$(head -n 1 "$folder/.run-lock" 2>/dev/null || true)
      [ -z "$holder" ] || break
      sleep 0.05
    done
    command=
    [[ $holder =~ ^[0-9]+$ ]] && command=$(tr '\0' ' ' <"/proc/$holder/cmdline" 2>/dev/null || true)
    if [ -n "$command" ]; then
      echo "$folder/ is in use by another run: process $holder (${command% })." >&2
      # its state, the field after the command's name in parentheses
      state=$(sed 's/.*) //' "/proc/$holder/stat" 2>/dev/null | cut -d ' ' -f 1 || true)
      if [ "$state" = T ] || [ "$state" = t ]; then
        echo "It is stopped (Ctrl-Z in its terminal): resume it there with fg, or end it: kill $holder" >&2
      fi
    else
      echo "$folder/ is in use by another run." >&2
    fi
    echo "Waiting for it for up to $wait s (BRIMVALE_LOCK_WAIT_SECONDS sets how long)." >&2
    flock -w "$wait" 9 || say_and_fail "$folder/ is still in use after $wait s. End that run${command:+ (kill $holder)}," \
      "or let it finish, then run this again." || return 1
  fi
  : >"$folder/.run-lock"
  echo "$$" >&9
}

# release_build_lock: lets another run build
release_build_lock() { exec 9>&-; }

# dated_back FOLDER: a build folder whose files are dated in the future (a
# clock set back, a folder copied from another machine) would be taken as
# newer than any edit, and the old program run: its files are dated back to
# long ago, so that everything is built again
dated_back() {
  local folder=$1 soon
  soon=$(($(date +%s) + 60))
  [ -n "$(find -H "$folder" -newermt "@$soon" -print -quit 2>/dev/null)" ] || return 0
  echo "$folder/ holds files dated in the future (a clock set back, or a folder copied from elsewhere):" \
    "dating them back, so that everything is built again." >&2
  find -H "$folder" -newermt "@$soon" -exec touch -h -c -d @0 {} + 2>/dev/null || true
}

# cached FOLDER NAME: a variable's value in FOLDER's CMake cache
cached() {
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

# build_folder_ready SCRIPT FOLDER: makes FOLDER fit for `cmake --preset`
# and takes its lock for this run, waiting while another run builds there;
# fails, saying why and what to do, where it cannot be made fit
build_folder_ready() {
  local script=$1 folder=$2 me owner
  me=$(id -un)
  checkout_writable "$script" || return 1
  shaders_present || return 1
  # a folder of another user's (made by sudo scripts/run.sh, say): CMake
  # would fail on each file it cannot write
  if [ "$(id -u)" -ne 0 ] && [ -e "$folder" ] &&
    [ -n "$(find -H "$folder" ! -user "$(id -u)" -print -quit 2>/dev/null)" ]; then
    owner=$(find -H "$folder" ! -user "$(id -u)" -printf '%u\n' -quit 2>/dev/null)
    say_and_fail "$folder/ holds files of $owner's, not yours ($me): a run as $owner made it" \
      "(sudo $script, say), and you cannot write there. Make it yours, or remove it:" \
      "  sudo chown -R $me: \"$PWD/$folder\"" \
      "  sudo rm -rf \"$PWD/$folder\"" || return 1
  fi
  if [ -e "$folder" ] && [ ! -d "$folder" ]; then
    say_and_fail "$folder is a file, not a folder: the build is made in a folder of that name." \
      "Move the file away, or remove it, then run this again:" \
      "  mv \"$PWD/$folder\" \"$PWD/$folder.old\"" || return 1
  fi
  linked_folder_buildable "$folder" || return 1
  mkdir -p "$folder"
  take_build_lock "$folder" || return 1
  dated_back "$folder"
  [ -f "$folder/CMakeCache.txt" ] || return 0
  local home compiler make generator
  home=$(cached "$folder" CMAKE_HOME_DIRECTORY)
  compiler=$(cached "$folder" CMAKE_CXX_COMPILER)
  make=$(cached "$folder" CMAKE_MAKE_PROGRAM)
  generator=$(cached "$folder" CMAKE_GENERATOR)
  if [ -n "$home" ] && [ "$home" != "$PWD" ]; then
    fresh_start "$folder" "it was made for $home, and the checkout is now at $PWD"
  elif [ -n "$compiler" ] && ! command -v "$compiler" >/dev/null; then
    fresh_start "$folder" "the compiler it was made with, $compiler, is not there any more"
  elif [ -z "$make" ] || [[ $make == *-NOTFOUND ]] || ! command -v "$make" >/dev/null; then
    fresh_start "$folder" "the build tool of its generator ($generator) is not there${make:+ ($make)}"
  elif [ -n "${CMAKE_GENERATOR:-}" ] && [ "$CMAKE_GENERATOR" != "$generator" ]; then
    fresh_start "$folder" "it was made with the generator $generator, and CMAKE_GENERATOR is $CMAKE_GENERATOR"
  fi
}
