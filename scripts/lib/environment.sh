# shellcheck shell=bash
# Sourced first by the learner's scripts: what of the user's environment
# would change what they do, set aside for them alone.

# cd goes where it is told, not to a folder of the same name elsewhere
unset CDPATH
# Text is parsed in the C locale's order and character classes: in Turkish,
# [A-Z] holds no I and I lowers to a dotless i. Messages stay in the user's
# language, as LC_ALL chose it, and in UTF-8 where the system has C.UTF-8.
if [ -n "${LC_ALL:-}" ]; then
  export LANG=$LC_ALL
  unset LC_ALL
fi
export LC_COLLATE=C LC_CTYPE=C
if locale -a 2>/dev/null | grep -ix -e C.UTF-8 -e C.utf8 >/dev/null; then export LC_CTYPE=C.UTF-8; fi
