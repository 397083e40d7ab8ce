# shellcheck shell=bash disable=SC2154 # run_case.sh sets scratch, tree, glfw_source
# Each preset's GLFW as a user starts the preset, offline (git reaches no
# server), with FETCHCONTENT_SOURCE_DIR_GLFW unset or naming GLFW's source:
# app takes the installed GLFW; app-glfw34 and glfw34 build GLFW here, so they
# never take the installed one (an X11-only GLFW 3.3 is what --glfw34 is the
# way out of), and offline without the source they stop and ask for it.
# needs:

# preset | the source handed over | what configure must say | what it must not
cases=(
  "app||GLFW: the installed one|GLFW: built here"
  "app-glfw34||-DFETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW|GLFW: the installed one"
  "glfw34||-DFETCHCONTENT_SOURCE_DIR_GLFW=<unpacked GLFW|GLFW: the installed one"
)
[ -n "$glfw_source" ] && cases+=(
  "app-glfw34|$glfw_source|GLFW: built here from $glfw_source|GLFW: the installed one"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r preset source says never <<<"$entry"
  rm -rf "$tree/build-$preset"
  status=0
  (cd "$tree" && env -u FETCHCONTENT_SOURCE_DIR_GLFW ${source:+FETCHCONTENT_SOURCE_DIR_GLFW="$source"} \
    GIT_ALLOW_PROTOCOL=file cmake --preset "$preset") >"$scratch/configure.log" 2>&1 || status=$?
  grep -qF -- "$says" "$scratch/configure.log" ||
    { cat "$scratch/configure.log" >&2; fail "$preset${source:+ with the source}: configure does not say '$says'"; }
  ! grep -qF -- "$never" "$scratch/configure.log" ||
    fail "$preset${source:+ with the source}: configure says '$never'"
  if [ -z "$source" ] && [ "$preset" != app ] && [ "$status" -eq 0 ]; then
    fail "$preset: configure went on without GLFW's source"
  fi
done
