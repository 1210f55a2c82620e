#!/bin/sh
# bootstrap.sh -- install what a fresh Debian 12 machine lacks to build and test wipes.
# Installs only what is missing, with sudo when not run as root; a second run does nothing.
set -eu

need=""
want() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" || need="$need $1"; }

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# 32-bit Windows packages (wine32) need the i386 architecture before apt can see them.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    fresh_arch=1
fi

# The sanitizer tree takes gcc's i386 sanitizer runtimes (lib32asan8, lib32ubsan1); the fuzz
# tree takes clang with compiler-rt's i386 libFuzzer and sanitizer runtimes, and
# llvm-symbolizer (llvm-14) to name the source lines in their reports. The demo's gallery is
# checked in headless Chromium. The frei0r modules take frei0r.h from frei0r-plugins-dev and are
# tested in melt (a Kdenlive project too, whose tracks MLT's Qt module composites) and in
# GStreamer (gst-inspect-1.0 and gst-launch-1.0, the frei0r wrapper of plugins-bad, rawvideoparse
# of plugins-base); melt and GNU time also serve bench/pipeline.sh's comparison with other tools.
# wipes join reads OpenTimelineIO edit lists, which are JSON, with nlohmann-json3-dev (headers).
# The x64 Windows modules are built with the x86-64 mingw-w64 compiler and run under wine64,
# which shares the prefix with wine32 (the modules' 32-bit workers).
for p in g++-multilib cmake make googletest \
         gcc-mingw-w64-i686 g++-mingw-w64-i686 binutils-mingw-w64-i686 libz-mingw-w64-dev \
         gcc-mingw-w64-x86-64 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 \
         zlib1g-dev lib32z1-dev ffmpeg libstb-dev wine wine32 wine64 \
         lib32asan8 lib32ubsan1 clang libclang-rt-14-dev llvm-14 chromium \
         frei0r-plugins-dev melt time nlohmann-json3-dev \
         gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-bad; do
    want "$p"
done

if [ -n "$need" ]; then
    echo "bootstrap: installing$need"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $need
elif [ "${fresh_arch:-0}" -eq 1 ]; then
    as_root apt-get update -q
fi
