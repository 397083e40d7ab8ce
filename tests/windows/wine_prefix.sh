#!/usr/bin/env bash
# Makes the Wine prefix every run shares, once: WINEPREFIX=PREFIX.
# Usage: wine_prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX=$1
[ -f "$WINEPREFIX/system.reg" ] && { echo "the Wine prefix is there"; exit 0; }
echo "Creating the Wine prefix"
# no Mono or Gecko: the program needs neither, and they would be downloaded
WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY='' wineboot --init >/dev/null 2>&1
wineserver --wait
[ -f "$WINEPREFIX/system.reg" ] || { echo "FAILED: wineboot made no prefix in $WINEPREFIX" >&2; exit 1; }
