#!/bin/sh
# install.sh -- copies the frei0r modules and their i386 side into a frei0r folder.
# Usage: install.sh MAIN_BUILD PREFIX. The modules go into PREFIX, where MLT looks for frei0r
# modules; the worker, the plug-ins and the host libraries into PREFIX/wipes-i386/, the layout
# the modules and the worker expect (bin/, plugins/, lib/ side by side).
set -eu
build=$1
prefix=$2
side="$prefix/wipes-i386"
mkdir -p "$prefix" "$side/bin" "$side/plugins" "$side/lib"
for m in "$build"/frei0r/wipe_*.so; do
    install -m 0755 "$m" "$prefix/"
done
install -m 0755 "$build/bin/wipes-frei0r-worker" "$side/bin/"
for p in "$build"/plugins/wipe_*.so; do
    install -m 0755 "$p" "$side/plugins/"
done
for l in "$build"/lib/*.so*; do
    cp -P "$l" "$side/lib/"
done
echo "install-frei0r: $(ls "$build"/frei0r/wipe_*.so | wc -l) modules in $prefix, their worker and plug-ins in $side"
