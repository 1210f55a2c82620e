#!/bin/sh
# previews.sh -- the gallery's preview of each plug-in, for its Kdenlive composition.
# Usage: previews.sh WIPES OUT PLUGIN[:CHOICE]... Runs `wipes demo` (its built-in clips, every
# plug-in and option) in a temporary folder and copies each plug-in's preview, that of CHOICE
# (its default choice) for a plug-in with an option, to OUT/PLUGIN.webp. The demo's Y4M files
# go with the temporary folder.
set -eu
wipes=$1
out=$2
shift 2
work=$(mktemp -d "${TMPDIR:-/tmp}/wipes-previews-XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
(cd "$work" && "$wipes" --quiet demo)
mkdir -p "$out"
for p in "$@"; do
    plugin=${p%%:*}
    case $p in
        *:*) from="$work/demo/previews/${plugin}_${p#*:}.webp" ;;
        *) from="$work/demo/previews/$plugin.webp" ;;
    esac
    cp "$from" "$out/$plugin.webp"
done
