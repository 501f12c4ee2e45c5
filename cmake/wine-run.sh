#!/usr/bin/env bash
# Runs a Windows program of the build under Wine.
#
# The prefix lives in the build tree, next to the program's bin/ folder. A
# persistent wineserver is started once per prefix, detached from the caller's
# output, so that test runners are not kept waiting on Wine's daemons.
set -euo pipefail

program=$1
bin_dir=$(cd "$(dirname "$program")" && pwd)
export WINEPREFIX=${WINEPREFIX:-$(dirname "$bin_dir")/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No desktop process: the programs show no window (a message-only window needs
# none), and Wine's explorer would wait 10 s for an RPC service at its start
# and keep the caller's output open.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;explorer.exe=d}

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
[ -x "$wineserver" ] || wineserver=$(command -v wineserver)

mkdir -p "$WINEPREFIX"
# A server that starts here (status 0; 2 means one is running already) gets
# Wine's own services started at once, detached from the caller's output:
# otherwise the first program would start them, and they would hold the test
# runner's pipe open until the server exits.
flock -o "$WINEPREFIX.lock" bash -c '
  if "$1" -p60 </dev/null >/dev/null 2>&1 || [ ! -f "$WINEPREFIX/.hepxtal-ready" ]; then
    "$2" wineboot -i </dev/null >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.hepxtal-ready"
  fi
' _ "$wineserver" "$wine"

# A test may ask for a smaller address space (HX_ADDRESS_SPACE_KB, in KiB), so
# that a request beyond it fails as on a machine without that much memory.
# The server started above is not limited.
if [ -n "${HX_ADDRESS_SPACE_KB:-}" ]; then ulimit -v "$HX_ADDRESS_SPACE_KB"; fi

exec "$wine" "$@"
