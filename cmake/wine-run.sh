#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...] -- runs a Windows program (32-bit, or x64 in the x64
# tree, whose prefix runs both) under wine in the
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
            wineboot -i </dev/null >/dev/null 2>&1
            wineserver -w
            touch "$prefix/.wipes-ready"
        fi
    ) 9>"$prefix.lock"
fi
# The wine server that a program starts inherits its output and keeps it open for seconds
# after the program ends, and ctest waits for its pipes to close; so the program writes to
# files, passed on when it ends.
out=$(mktemp)
err=$(mktemp)
status=0
wine "$@" >"$out" 2>"$err" </dev/null || status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit $status
