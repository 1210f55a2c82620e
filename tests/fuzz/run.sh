#!/bin/sh
# run.sh BUILD SECONDS JOBS -- fuzzes every target of the fuzz tree BUILD for SECONDS each,
# JOBS targets at a time; fails when any of them found a fault.
#
# BUILD/fuzz/targets.txt names each target and its corpus: a folder of tests/fuzz/corpus/, or
# an absolute path (the frei0r tree's target keeps its corpus in frei0r/tests/fuzz/corpus/).
# Each target starts from a copy of its committed corpus in BUILD/fuzz/work/<target>/, so new
# inputs stay in the build tree; a faulting input lands in BUILD/fuzz/findings/<target>/ and
# the target's output in BUILD/fuzz/logs/<target>.log. A fault's input, once mended, is
# copied into the target's corpus folder, where `make test` replays it.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

# run.sh --one BUILD SECONDS TARGET CORPUS: one target, one line of result.
if [ "$1" = --one ]; then
    fuzz=$2/fuzz seconds=$3 target=$4 corpus=$5
    work=$fuzz/work/$target findings=$fuzz/findings/$target log=$fuzz/logs/$target.log
    mkdir -p "$work" "$findings" "$fuzz/logs"
    case $corpus in
        /*) seeds=$corpus dict=$corpus.dict ;;
        *) seeds=$here/corpus/$corpus dict=$here/$corpus.dict ;;
    esac
    cp "$seeds/"* "$work/"
    set -- -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/"
    [ -f "$dict" ] && set -- "$@" -dict="$dict"
    if "$fuzz/$target" "$@" "$work" >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "$target: clean, $runs runs in ${seconds}s, corpus $(ls "$work" | wc -l) inputs"
        exit 0
    fi
    echo "$target: FAULT -- $(grep -m1 -E 'ERROR|runtime error|deadly|timeout' "$log" || echo see log)"
    echo "    log: $log"
    echo "    input: $(ls -t "$findings" | head -1 | sed "s|^|$findings/|")"
    exit 1
fi

build=$(cd "$1" && pwd) seconds=$2 jobs=$3
targets=$build/fuzz/targets.txt
echo "fuzzing $(wc -l <"$targets") targets for ${seconds}s each, $jobs at a time"
if ! xargs -P "$jobs" -L 1 sh "$0" --one "$build" "$seconds" <"$targets"; then
    echo "fuzzing found faults (above)"
    exit 1
fi
