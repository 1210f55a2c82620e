#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...] -- runs a 32-bit Windows program under wine in the
# build tree's own wine prefix, creating the prefix on first use. The build runs it for test
# discovery and ctest for every Windows test; a lock keeps parallel first uses from creating the
# prefix twice. Wine's own diagnostics are off, the program's exit status is the script's.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/.wipes-ready" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/.wipes-ready" ]; then
            wineboot -i >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.wipes-ready"
        fi
    ) 9>"$prefix.lock"
fi
exec wine "$@"
