#!/bin/bash
# pipeline.sh -- the wipes program's whole render, Y4M in and Y4M out, against the input and
# output it cannot avoid, and the same transitions through the tools a user would pick
# instead (ffmpeg's xfade, melt's luma transition), all timed side by side in one run.
#
# usage: bench/pipeline.sh [--runs N] [--build DIR] [--work DIR] [--sizes "WxH ..."] [--pipeline-only]
#        bench/pipeline.sh --edits [--runs N] [--build DIR] [--work DIR] [--edit-sizes "WxH ..."]
#                          [--formats "prores h264"] [--seconds S]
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
#
# --edits times whole edits of encoded footage instead (see edits() below): ProRes 422 HQ with
# PCM sound in .mov and H.264 with AAC in .mp4, at 1920x1080 and 3840x2160 by default, clips of
# S seconds (default 10), median of N runs (default 3). The clips are made once with ffmpeg in the
# work folder; making all eight clips of 10 s took about 4 minutes here (the 3840x2160 pairs a
# minute or two each), the whole default --edits run about 25 minutes.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
work=""
sizes="720x576 1920x1080"
compare=1
edits=0
edit_sizes="1920x1080 3840x2160"
formats="prores h264"
seconds=10
usage='usage: bench/pipeline.sh [--runs N] [--build DIR] [--work DIR] [--sizes "WxH ..."] [--pipeline-only]
       bench/pipeline.sh --edits [--runs N] [--build DIR] [--work DIR] [--edit-sizes "WxH ..."]
                         [--formats "prores h264"] [--seconds S]'
runs=""
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) runs=$2; shift 2 ;;
        --build) build=$(cd "$2" && pwd); shift 2 ;;
        --work) work=$2; shift 2 ;;
        --sizes) sizes=$2; shift 2 ;;
        --pipeline-only) compare=0; shift ;;
        --edits) edits=1; shift ;;
        --edit-sizes) edit_sizes=$2; shift 2 ;;
        --formats) formats=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        *) echo "$usage" >&2; exit 2 ;;
    esac
done
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -ge 2 ] ||
    { echo "pipeline.sh: --seconds takes whole seconds, 2 or more, not '$seconds'" >&2; exit 2; }
for f in $formats; do
    case "$f" in prores | h264) ;; *) echo "pipeline.sh: --formats takes prores and h264, not '$f'" >&2; exit 2 ;; esac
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
for tool in ffmpeg ffprobe; do
    command -v $tool > /dev/null || { echo "pipeline.sh: $tool is missing; run make demo first" >&2; exit 1; }
done
have_melt=0
command -v melt > /dev/null && have_melt=1
mkdir -p "$work"
# An editing build renders the whole edit by default; the transition alone is what is timed.
only=""
"$wipes" --help | grep -q -- '--transition-only' && only=--transition-only
# A build that copies the frames the transition leaves alone re-encodes them on request.
reencode=""
"$wipes" --help | grep -q -- '--reencode' && reencode=--reencode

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

# timed NAME WHAT...: runs the command that WHAT (floor, render, xfade, luma or one of the
# edits' rows, and their arguments) sets in cmd, writing the file out, which is removed first,
# and appends "wall-seconds cpu-seconds peak-KiB" to the record of NAME; then check NAME looks
# at what it wrote. CPU time (user and system) counts every process the command started; the
# peak is the largest one's (GNU time's maximum resident set), not their sum.
timed() {
    local name=$1
    shift
    "$@"
    rm -f "$out"
    local t0 t1
    t0=$(date +%s%N)
    "$gnutime" -f "%U %S %M" -o "$work/time.txt" "${cmd[@]}" > /dev/null 2> "$work/stderr.txt" || {
        echo "pipeline.sh: $name failed:" >&2
        echo "  ${cmd[*]}" >&2
        cat "$work/stderr.txt" >&2
        exit 1
    }
    t1=$(date +%s%N)
    read -r user sys peak < <(tail -n 1 "$work/time.txt")
    echo "$(( (t1 - t0) / 1000 )) $user $sys $peak" |
        awk '{ printf "%.4f %.3f %d\n", $1 / 1e6, $2 + $3, $4 }' >> "$work/times_$name"
    $check "$name"
}

# The output must hold the transition's frames, or the comparison is not of like with like.
check_frames() {
    local bytes=$(stat -c %s "$out")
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

floor() { cmd=("$iofloor" "$a" "$b" "$out" "$out_bytes" ${1:+"$1"}); }

render() { cmd=("$wipes" --quiet render "$1" "$a" "$b" -o "$out" --length $length $only ${2:+--option "$2"}); }

xfade() {
    local threads=()
    [ "$2" = 1 ] && threads=(-threads 1 -filter_threads 1 -filter_complex_threads 1)
    cmd=(ffmpeg -v error -nostdin -y "${threads[@]}" -i "$a" -i "$b" -filter_complex \
        "[0:v][1:v]xfade=transition=$1:duration=$duration:offset=0,format=yuv422p" \
        -frames:v $frames -pix_fmt yuv422p -f yuv4mpegpipe "$out")
}

# The luma transition over the whole of both clips, with diamond's map as the luma picture.
luma() {
    cmd=(melt -quiet "$a" out=$length "$b" in=0 out=$length -mix $frames -mixer luma resource="$work/maps/wipe_diamond.pgm" \
        -consumer avformat:"$out" f=yuv4mpegpipe pix_fmt=yuv422p real_time=-1)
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

y4m() {
    out=$work/out.y4m check=check_frames
    echo "wipes render, Y4M to Y4M, $frames frames, against its I/O floor (median of $runs runs)"
    printf "%-10s %13s %14s %9s %14s %15s\n" size "floor 128K s" "floor frame s" "render s" "x 128K floor" "x frame floor"
    for size in $sizes; do
        make_clips "$size"
        a=$work/a_$size.y4m b=$work/b_$size.y4m
        frame_bytes=$(( ${size%x*} * ${size#*x} * 2 ))
        rm -f "$work"/times_*
        render diamond  # once first: it warms the page cache and gives the output's size
        rm -f "$out"  # the program replaces no file without -y
        "${cmd[@]}"
        out_bytes=$(stat -c %s "$out")
        for ((r = 0; r < runs; r++)); do
            timed floor floor
            timed framefloor floor $((frame_bytes + 6))
            timed render render diamond
        done
        f=$(median floor 1) ff=$(median framefloor 1) w=$(median render 1)
        printf "%-10s %13.3f %14.3f %9.3f %13.2fx %14.2fx\n" "$size" "$f" "$ff" "$w" \
            "$(echo "$w $f" | awk '{ print $1 / $2 }')" "$(echo "$w $ff" | awk '{ print $1 / $2 }')"
    done

    [ "$compare" = 1 ] || return 0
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
}

# Whole edits of encoded footage (--edits). Clips A and B of S seconds at 25 frames per second
# (F frames each), a transition of 25 frames (--length 24: positions 0 .. 24, a frame each) over
# A's last 25 frames and B's first, where wipes render puts it by default: A's frames 0 .. F - 26,
# the transition, then B's frames 25 .. F - 1, 2F - 25 frames in all (475 for 10 s clips). Every
# row writes that many frames, with the sound, encoded as wipes encodes that footage: ProRes
# with prores_ks, profile 3 (422 HQ), yuv422p10le and 16-bit PCM in .mov; H.264 with libx264,
# crf 18 at its default preset, A's yuv420p and AAC in .mp4. The rows:
# - the hard cut: all of A, then B from the transition's end (frame 25), the sound cut at the
#   same place, through ffmpeg's trim and concat filters: both clips decoded and the edit's
#   frames encoded, nothing else, the least a tool that decodes and encodes every frame takes;
# - ffmpeg's xfade (wipeleft) with acrossfade, and melt's luma with diamond's map and its mix
#   of the sound, over the same 25 frames;
# - wipes render diamond: its default, where the frames the transition leaves alone may be
#   copied; with --reencode every frame decoded and encoded; with --transition-only the 25
#   transition frames alone, from the same in-points.
ed_rate=25
ed_trans=25
ed_trans_s=1  # ed_trans / ed_rate

# edit_format prores|h264: the encoder, container and what an output of it must show.
edit_format() {
    case $1 in
        prores)
            ext=mov title="ProRes 422 HQ, PCM"
            venc=(-c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le) aenc=(-c:a pcm_s16le)
            menc=(vcodec=prores_ks profile=3 pix_fmt=yuv422p10le acodec=pcm_s16le)
            want_video="codec_name=prores profile=HQ pix_fmt=yuv422p10le" want_sound=pcm_s16le ;;
        h264)
            ext=mp4 title="H.264, AAC"
            venc=(-c:v libx264 -crf 18 -pix_fmt yuv420p) aenc=(-c:a aac)
            menc=(vcodec=libx264 crf=18 pix_fmt=yuv420p acodec=aac)
            want_video="codec_name=h264 pix_fmt=yuv420p" want_sound=aac ;;
    esac
}

# A (testsrc2, a tone of 440 Hz) and B (mandelbrot, 660 Hz) of one format and size, stereo
# sound at 48 kHz, made once; a clip cut short by an interruption is never taken for whole.
make_edit_clips() {
    local size=$1 which src tone clip part
    for which in a b; do
        clip=$work/edit_${which}_${size}_${seconds}s.$ext
        [ "$which" = a ] && src=testsrc2 tone=440 || src=mandelbrot tone=660
        eval "clip_$which=\$clip"
        [ -s "$clip" ] && continue
        part=${clip%.*}.part.$ext
        echo "making $clip"
        ffmpeg -v error -nostdin -y -f lavfi -i "$src=size=$size:rate=$ed_rate" \
            -f lavfi -i "sine=frequency=$tone:sample_rate=48000" -t "$seconds" -ac 2 \
            "${venc[@]}" "${aenc[@]}" "$part"
        mv "$part" "$clip"
    done
    a=$clip_a b=$clip_b
}

edit_cut() {
    want=$total out=$work/edit_out.$ext
    cmd=(ffmpeg -v error -nostdin -y -i "$a" -i "$b" -filter_complex \
        "[0:v]trim=end_frame=$clip_frames,setpts=PTS-STARTPTS[va];[0:a]atrim=end=$seconds,asetpts=PTS-STARTPTS[sa];\
[1:v]trim=start_frame=$ed_trans,setpts=PTS-STARTPTS[vb];[1:a]atrim=start=$ed_trans_s,asetpts=PTS-STARTPTS[sb];\
[va][sa][vb][sb]concat=n=2:v=1:a=1[v][s]" \
        -map "[v]" -map "[s]" "${venc[@]}" "${aenc[@]}" "$out")
}

# xfade gives its last frame a duration that ffmpeg's constant-rate output repeats it for: the
# frame count is set, as in the comparison above.
edit_xfade() {
    want=$total out=$work/edit_out.$ext
    cmd=(ffmpeg -v error -nostdin -y -i "$a" -i "$b" -filter_complex \
        "[0:v][1:v]xfade=transition=wipeleft:duration=$ed_trans_s:offset=$((seconds - ed_trans_s))[v];\
[0:a][1:a]acrossfade=d=$ed_trans_s[s]" \
        -map "[v]" -map "[s]" -frames:v $total "${venc[@]}" "${aenc[@]}" "$out")
}

edit_melt() {
    want=$total out=$work/edit_out.$ext
    cmd=(melt -quiet "$a" out=$((clip_frames - 1)) "$b" in=0 out=$((clip_frames - 1)) -mix $ed_trans \
        -mixer luma resource="$work/maps/wipe_diamond.pgm" -mixer mix:-1 \
        -consumer avformat:"$out" "${menc[@]}" real_time=-1)
}

edit_wipes() {
    want=$total out=$work/edit_out.$ext
    [ "${1:-}" = --transition-only ] && want=$ed_trans
    cmd=("$wipes" ${quiet-"--quiet"} render diamond "$a" "$b" -o "$out" --length $((ed_trans - 1)) "$@")
}

# What the program's summary says of the default edit's frames: which it copied, which it encoded.
# The run is not timed; it reads both clips into the page cache before the rounds.
edit_summary() {
    quiet="" edit_wipes
    rm -f "$out"
    "${cmd[@]}" 2>&1 | tr '\r' '\n' | sed -n 's/^ *\(copied\|encoded\)/wipes render diamond: \1/p' |
        sed "s|$work/||g" > "$work/summary.txt"
    rm -f "$out"
}

# The output must hold the frames it should, coded as the footage asks, with its sound lasting
# as long as its pictures (within a frame), or the row is not the same work as the others.
check_edit() {
    local video sound want_length length w
    video=$(ffprobe -v error -select_streams v:0 -count_packets \
        -show_entries stream=codec_name,profile,pix_fmt,width,height,nb_read_packets -of default=nw=1 "$out")
    for w in $want_video width=${size%x*} height=${size#*x} nb_read_packets=$want; do
        grep -qx -- "$w" <<< "$video" || {
            echo "pipeline.sh: $1 wrote $out without $w:" $video >&2
            exit 1
        }
    done
    sound=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration -of default=nw=1 "$out")
    grep -qx -- "codec_name=$want_sound" <<< "$sound" || {
        echo "pipeline.sh: $1 wrote $out without $want_sound sound:" $sound >&2
        exit 1
    }
    length=$(sed -n 's/^duration=//p' <<< "$sound")
    awk -v l="$length" -v n="$want" -v r=$ed_rate 'BEGIN { d = l - n / r; exit !(d < 1 / r && d > -1 / r) }' || {
        echo "pipeline.sh: $1 wrote $out with $length s of sound for $want frames" >&2
        exit 1
    }
}

edit_rows=(
    "ffmpeg hard cut: decode + encode|edit_cut"
    "ffmpeg xfade wipeleft, acrossfade|edit_xfade"
    "melt luma, diamond's map, mix|edit_melt"
    "wipes render diamond|edit_wipes"
    "wipes render diamond --reencode|edit_wipes --reencode"
    "wipes render diamond --transition-only|edit_wipes --transition-only"
)

edits() {
    local started=$SECONDS f i what label wall cpu peak base_wall base_cpu
    clip_frames=$((seconds * ed_rate))
    total=$((2 * clip_frames - ed_trans))
    out=$work/edit_out.mov check=check_edit
    echo "whole edits: A and B of $seconds s at $ed_rate fps, a transition of $ed_trans frames at A's end,"
    echo "$total frames; median of $runs interleaved rounds; ratios to the hard cut"
    [ "$have_melt" = 1 ] || echo "(melt is not installed: its row is left out)"
    [ -n "$reencode" ] || echo "(this wipes has no --reencode: its row is left out)"
    [ -n "$only" ] || echo "(this wipes has no --transition-only: its row is left out)"
    for f in $formats; do
        edit_format "$f"
        for size in $edit_sizes; do
            make_edit_clips "$size"
            rm -f "$work"/times_*
            edit_summary
            # As in the comparison above: every row once in each round, a pause before each run.
            for ((r = 0; r < runs; r++)); do
                for i in "${!edit_rows[@]}"; do
                    what=${edit_rows[$i]#*|}
                    [ "$what" = edit_melt ] && [ "$have_melt" = 0 ] && continue
                    [ "$what" = "edit_wipes --reencode" ] && [ -z "$reencode" ] && continue
                    [ "$what" = "edit_wipes --transition-only" ] && [ -z "$only" ] && continue
                    sleep 1
                    timed "row$i" $what
                done
            done
            rm -f "$out"
            echo
            printf "%-42s %8s %8s %9s %8s %8s\n" "$title, $size" "wall s" "cpu s" "peak MiB" "wall x" "cpu x"
            for i in "${!edit_rows[@]}"; do
                [ -f "$work/times_row$i" ] || continue
                label=${edit_rows[$i]%%|*}
                wall=$(median "row$i" 1) cpu=$(median "row$i" 2) peak=$(median "row$i" 3)
                [ "$i" = 0 ] && base_wall=$wall base_cpu=$cpu
                printf "%-42s %8.2f %8.2f %9.1f %7.2fx %7.2fx\n" "$label" "$wall" "$cpu" \
                    "$(echo "$peak" | awk '{ print $1 / 1024 }')" \
                    "$(echo "$wall $base_wall" | awk '{ print $1 / $2 }')" "$(echo "$cpu $base_cpu" | awk '{ print $1 / $2 }')"
            done
            cat "$work/summary.txt"
        done
    done
    echo
    echo "the edits took $(( (SECONDS - started) / 60 )) min $(( (SECONDS - started) % 60 )) s"
}

"$wipes" --quiet maps "$work/maps" > /dev/null
if [ "$edits" = 1 ]; then
    runs=${runs:-3}
    edits
else
    runs=${runs:-5}
    y4m
fi
rm -f "$out" "$work/time.txt" "$work/stderr.txt" "$work/summary.txt" "$work"/times_*
