#!/bin/bash
# pipeline_edits_test.sh -- bench/pipeline.sh --edits on 2 s clips of 320x180, one round.
# The script stops at the first output that lacks its frames, codec, pixel format or sound (a
# message beginning "pipeline.sh:"); here it must get through, print each format's table with
# every row the machine and the program offer, and refuse wrong options before making anything.
# usage: pipeline_edits_test.sh SOURCE-TREE BUILD-TREE WORK-FOLDER
set -u
top=$1 build=$2 work=$3
script=$top/bench/pipeline.sh
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Wrong options: status 2 and a message naming what was wrong, nothing made.
bad_options=(
    "--seconds 1|--seconds takes whole seconds, 2 or more"
    "--seconds 2.5|--seconds takes whole seconds, 2 or more"
    "--formats vp9|--formats takes prores and h264, not 'vp9'"
    "--frobnicate|usage: bench/pipeline.sh"
)
rm -rf "$work"
for c in "${bad_options[@]}"; do
    args=${c%%|*} want=${c#*|}
    said=$(bash "$script" --edits --build "$build" --work "$work" $args 2>&1)
    status=$?
    [ "$status" = 2 ] || fail "$args: status $status, not 2"
    grep -qF -- "$want" <<< "$said" || fail "$args: said '$said', not '$want'"
done
[ -e "$work" ] && fail "a refused option made $work"

out=$(bash "$script" --edits --build "$build" --work "$work" --edit-sizes 320x180 --seconds 2 --runs 1 2>&1)
status=$?
echo "$out"
[ "$status" = 0 ] || fail "pipeline.sh --edits ended with status $status"
grep -q '^pipeline.sh:' <<< "$out" && fail "pipeline.sh reported a failure"
grep -qx '75 frames; median of 1 interleaved rounds; ratios to the hard cut' <<< "$out" ||
    fail "no line giving 75 frames (two clips of 50, a transition of 25)"

rows=("ffmpeg hard cut: decode + encode" "ffmpeg xfade wipeleft, acrossfade" "wipes render diamond")
command -v melt > /dev/null && rows+=("melt luma, diamond's map, mix")
help=$("$build/host/wipes" --help)
grep -q -- --reencode <<< "$help" && rows+=("wipes render diamond --reencode")
grep -q -- --transition-only <<< "$help" && rows+=("wipes render diamond --transition-only")
number='[0-9]+\.[0-9]+'
literal() { sed 's/[][\.*^$+?(){}|]/\\&/g' <<< "$1"; }
for title in "ProRes 422 HQ, PCM" "H.264, AAC"; do
    table=$(sed -n "/^$title, 320x180 /,/^\$/p" <<< "$out")
    [ -n "$table" ] || { fail "no table for $title"; continue; }
    for row in "${rows[@]}"; do
        grep -Eq "^$(literal "$row") +$number +$number +$number +${number}x +${number}x\$" <<< "$table" ||
            fail "$title: no figures for '$row'"
    done
    # The ratios are to the hard cut, which is therefore 1 to itself.
    grep -Eq "^$(literal "${rows[0]}") +$number +$number +$number +1\.00x +1\.00x\$" <<< "$table" ||
        fail "$title: the hard cut's ratios to itself are not 1.00x"
done
rm -rf "$work"
[ "$failures" = 0 ]
