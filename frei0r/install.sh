#!/bin/sh
# install.sh -- copies the frei0r modules and their i386 side into a frei0r folder, and the
# modules' Kdenlive compositions into a Kdenlive transitions folder.
# Usage: install.sh MAIN_BUILD MODULES [FREI0R_BUILD KDENLIVE]. The modules go into MODULES,
# where MLT and GStreamer look for frei0r modules; the worker, the plug-ins and the host
# libraries into MODULES/wipes-i386/, the layout the modules and the worker expect (bin/,
# plugins/, lib/ side by side). With FREI0R_BUILD and KDENLIVE, the compositions
# (FREI0R_BUILD/kdenlive/wipe_<name>.xml) and the previews beside them, where built, go into
# KDENLIVE. DESTDIR, when set, is put before MODULES and KDENLIVE, as packagers stage a package.
set -eu
build=$1
prefix="${DESTDIR:-}$2"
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
[ $# -ge 4 ] || exit 0
compositions="${DESTDIR:-}$4"
mkdir -p "$compositions"
for x in "$3"/kdenlive/wipe_*.xml "$3"/kdenlive/wipe_*.webp; do
    [ -e "$x" ] && install -m 0644 "$x" "$compositions/"
done
echo "install-frei0r: $(ls "$3"/kdenlive/wipe_*.xml | wc -l) Kdenlive compositions in $compositions"
