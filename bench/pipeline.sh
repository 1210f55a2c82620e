#!/bin/bash
# pipeline.sh -- the wipes program's whole render, Y4M in and Y4M out, against the input and
# output it cannot avoid, and the same transitions through the tools a user would pick
# instead (ffmpeg's xfade, melt's luma transition), all timed side by side in one run.
#
# usage: bench/pipeline.sh [--runs N] [--build DIR] [--work DIR] [--sizes "WxH ..."] [--pipeline-only]
# Run from the top of a clone after `make demo`. Clips of 51 frames (a transition of length
# 50 at 25 frames per second) are made once per size with ffmpeg in the work folder (default
# BUILD/pipeline); every figure is the median of N runs (default 5). The runs of the render
# and its floors are interleaved, so that a change of load on the machine shows in all of
# them, and so are the rounds of the comparison with the other tools.
#
# The floor is build/bench/wipes-iofloor: it reads both input files to their ends, a block of
# each in turn, and writes a new file of exactly the rendered output's size from the blocks it
# read, with nothing parsed, converted or rendered. It runs twice: with blocks of 128 KiB (as
# cat reads), which stay in the processor's cache between read and write, the least these
# reads and writes can cost; and with blocks of one frame, the least for a program that holds
# whole frames, as a render does.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
work=""
runs=5
sizes="720x576 1920x1080"
compare=1
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --build) build=$(cd "$2" && pwd); shift 2 ;;
        --work) work=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --pipeline-only) compare=0; shift ;;
        *) echo "usage: bench/pipeline.sh [--runs N] [--build DIR] [--work DIR] [--sizes \"WxH ...\"] [--pipeline-only]" >&2
           exit 2 ;;
    esac
done
work=${work:-$build/pipeline}
wipes=$build/host/wipes
iofloor=$build/bench/wipes-iofloor
frames=51
length=$((frames - 1))
rate=25
duration=$(awk "BEGIN { print $length / $rate }")  # seconds from the first frame to the last
gnutime=/usr/bin/time

for tool in "$wipes" "$iofloor" "$gnutime"; do
    [ -x "$tool" ] || { echo "pipeline.sh: $tool is missing; run make demo first" >&2; exit 1; }
done
command -v ffmpeg > /dev/null || { echo "pipeline.sh: ffmpeg is missing; run make demo first" >&2; exit 1; }
have_melt=0
command -v melt > /dev/null && have_melt=1
mkdir -p "$work"
# An editing build renders the whole edit by default; the transition alone is what is timed.
only=""
"$wipes" --help | grep -q -- '--transition-only' && only=--transition-only

# Two moving clips of one size, 8-bit 4:2:2, made once.
make_clips() {
    local size=$1
    [ -s "$work/a_$size.y4m" ] ||
        ffmpeg -v error -nostdin -y -f lavfi -i "testsrc2=size=$size:rate=$rate" -frames:v $frames \
            -pix_fmt yuv422p "$work/a_$size.y4m"
    [ -s "$work/b_$size.y4m" ] ||
        ffmpeg -v error -nostdin -y -f lavfi -i "testsrc=size=$size:rate=$rate" -frames:v $frames \
            -pix_fmt yuv422p "$work/b_$size.y4m"
}

# timed NAME WHAT...: runs the command that WHAT (floor, render, xfade or luma and their
# arguments) sets in cmd, with the output file removed first, and appends "wall-seconds
# cpu-seconds peak-KiB" to the record of NAME.
timed() {
    local name=$1
    shift
    "$@"
    rm -f "$work/out.y4m"
    local t0 t1
    t0=$(date +%s%N)
    "$gnutime" -f "%U %S %M" -o "$work/time.txt" "${cmd[@]}" > /dev/null 2> "$work/stderr.txt" || {
        echo "pipeline.sh: $name failed:" >&2
        cat "$work/stderr.txt" >&2
        exit 1
    }
    t1=$(date +%s%N)
    read -r user sys peak < <(tail -n 1 "$work/time.txt")
    echo "$(( (t1 - t0) / 1000 )) $user $sys $peak" |
        awk '{ printf "%.4f %.3f %d\n", $1 / 1e6, $2 + $3, $4 }' >> "$work/times_$name"
    check_frames "$name"
}

# The output must hold the transition's frames, or the comparison is not of like with like.
check_frames() {
    local bytes=$(stat -c %s "$work/out.y4m")
    local per=$((frame_bytes + 6))
    if [ "$bytes" -lt $((frames * per)) ] || [ "$bytes" -ge $(((frames + 1) * per)) ]; then
        echo "pipeline.sh: $1 wrote $bytes bytes, not $frames frames of $size" >&2
        exit 1
    fi
}

# median NAME COLUMN: the median of one column of the record of NAME.
median() {
    cut -d' ' -f"$2" "$work/times_$1" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

floor() { cmd=("$iofloor" "$a" "$b" "$work/out.y4m" "$out_bytes" ${1:+"$1"}); }

render() { cmd=("$wipes" --quiet render "$1" "$a" "$b" -o "$work/out.y4m" --length $length $only ${2:+--option "$2"}); }

xfade() {
    local threads=()
    [ "$2" = 1 ] && threads=(-threads 1 -filter_threads 1 -filter_complex_threads 1)
    cmd=(ffmpeg -v error -nostdin -y "${threads[@]}" -i "$a" -i "$b" -filter_complex \
        "[0:v][1:v]xfade=transition=$1:duration=$duration:offset=0,format=yuv422p" \
        -frames:v $frames -pix_fmt yuv422p -f yuv4mpegpipe "$work/out.y4m")
}

# The luma transition over the whole of both clips, with diamond's map as the luma picture.
luma() {
    cmd=(melt -quiet "$a" out=$length "$b" in=0 out=$length -mix $frames -mixer luma resource="$work/maps/wipe_diamond.pgm" \
        -consumer avformat:"$work/out.y4m" f=yuv4mpegpipe pix_fmt=yuv422p real_time=-1)
}

# Each wipes plug-in beside the tools' transitions nearest to it: the same shape of edge or
# the same motion.
comparisons=(
    "wipes diamond|render diamond"
    "  ffmpeg xfade wipeleft, 1 thread|xfade wipeleft 1"
    "  ffmpeg xfade wipeleft, default threads|xfade wipeleft 0"
    "  melt luma, diamond's map|luma"
    "wipes sweep|render sweep"
    "  ffmpeg xfade radial, 1 thread|xfade radial 1"
    "  ffmpeg xfade radial, default threads|xfade radial 0"
    "wipes fluid1|render fluid1"
    "  ffmpeg xfade dissolve, 1 thread|xfade dissolve 1"
    "  ffmpeg xfade dissolve, default threads|xfade dissolve 0"
    "wipes flap left|render flap left"
    "  ffmpeg xfade slideleft, 1 thread|xfade slideleft 1"
    "  ffmpeg xfade slideleft, default threads|xfade slideleft 0"
)

"$wipes" --quiet maps "$work/maps" > /dev/null

echo "wipes render, Y4M to Y4M, $frames frames, against its I/O floor (median of $runs runs)"
printf "%-10s %13s %14s %9s %14s %15s\n" size "floor 128K s" "floor frame s" "render s" "x 128K floor" "x frame floor"
for size in $sizes; do
    make_clips "$size"
    a=$work/a_$size.y4m b=$work/b_$size.y4m
    frame_bytes=$(( ${size%x*} * ${size#*x} * 2 ))
    rm -f "$work"/times_*
    render diamond  # once first: it warms the page cache and gives the output's size
    rm -f "$work/out.y4m"  # the program replaces no file without -y
    "${cmd[@]}"
    out_bytes=$(stat -c %s "$work/out.y4m")
    for ((r = 0; r < runs; r++)); do
        timed floor floor
        timed framefloor floor $((frame_bytes + 6))
        timed render render diamond
    done
    f=$(median floor 1) ff=$(median framefloor 1) w=$(median render 1)
    printf "%-10s %13.3f %14.3f %9.3f %13.2fx %14.2fx\n" "$size" "$f" "$ff" "$w" \
        "$(echo "$w $f" | awk '{ print $1 / $2 }')" "$(echo "$w $ff" | awk '{ print $1 / $2 }')"
done

[ "$compare" = 1 ] || { rm -f "$work/out.y4m" "$work/time.txt" "$work/stderr.txt" "$work"/times_*; exit 0; }
echo
echo "the same clips through other tools (median of $runs interleaved rounds; ratios to the wipes row above each group)"
[ "$have_melt" = 1 ] || echo "(melt is not installed: its row is left out)"
for size in $sizes; do
    a=$work/a_$size.y4m b=$work/b_$size.y4m
    frame_bytes=$(( ${size%x*} * ${size#*x} * 2 ))
    rm -f "$work"/times_*
    # Round by round, every row once in each round, so that a change of the machine's load
    # falls on all the rows alike rather than on one group. A pause before each run lets the
    # previous tool's exit (ffmpeg and melt release some 200 MiB) end before the clock starts.
    for ((r = 0; r < runs; r++)); do
        for i in "${!comparisons[@]}"; do
            what=${comparisons[$i]#*|}
            [ "${what%% *}" = luma ] && [ "$have_melt" = 0 ] && continue
            sleep 0.3
            timed "row$i" $what
        done
    done
    echo
    printf "%-42s %8s %8s %9s %8s %8s\n" "$size, $frames frames" "wall s" "cpu s" "peak MiB" "wall x" "cpu x"
    for i in "${!comparisons[@]}"; do
        [ -f "$work/times_row$i" ] || continue
        label=${comparisons[$i]%%|*}
        wall=$(median "row$i" 1) cpu=$(median "row$i" 2) peak=$(median "row$i" 3)
        if [ "${label#wipes}" != "$label" ]; then
            base_wall=$wall base_cpu=$cpu
            printf "%-42s %8.3f %8.3f %9.1f\n" "$label" "$wall" "$cpu" "$(echo "$peak" | awk '{ print $1 / 1024 }')"
        else
            printf "%-42s %8.3f %8.3f %9.1f %7.2fx %7.2fx\n" "$label" "$wall" "$cpu" \
                "$(echo "$peak" | awk '{ print $1 / 1024 }')" \
                "$(echo "$wall $base_wall" | awk '{ print $1 / $2 }')" "$(echo "$cpu $base_cpu" | awk '{ print $1 / $2 }')"
        fi
    done
done
rm -f "$work/out.y4m" "$work/time.txt" "$work/stderr.txt" "$work"/times_*
