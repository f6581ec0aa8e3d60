#!/usr/bin/env bash
# One fuzz test: the target run for its seconds from a fresh working corpus
# (where it keeps the inputs it finds) and the seed folder, with its
# libFuzzer flags.  It fails as the target fails, and also when the target
# met too few inputs: fewer than its floor for each second of processor
# time it had (the count is libFuzzer's last line, "Done <n> runs in <s>
# second(s)").  A harness grown several times slower explores that much
# less, and would pass unseen otherwise.  The count is taken per second of
# processor time, not of the clock, because on a machine busy with other
# tests and builds a target gets a share of a processor that changes up
# to fivefold from run to run, while what it does with a second of one
# changes little.
#   fuzz_run.sh <target> <seeds> <work folder> <seconds> <least inputs a processor-second> [libFuzzer flags]
set -u
target=$1 seeds=$2 work=$3 seconds=$4 least=$5
shift 5
log=$work.log cpu=$work.cpu
rm -rf "$work" && mkdir -p "$work" || exit 1
TIMEFORMAT='%3U %3S'
{ time "$target" -max_total_time="$seconds" -rss_limit_mb=2048 "$@" "$work" "$seeds" > "$log" 2>&1; } 2> "$cpu"
status=$?
cat "$log"
runs=$(sed -n 's/^Done \([0-9][0-9]*\) runs in .*/\1/p' "$log" | tail -n 1)
read -r user system < "$cpu"
rm -f "$log" "$cpu"
[ "$status" -eq 0 ] || exit "$status"
if [ -z "$runs" ]; then
    echo "no count of the inputs run" >&2
    exit 1
fi
awk -v runs="$runs" -v seconds="$seconds" -v user="$user" -v sys="$system" -v least="$least" 'BEGIN {
    used = user + sys
    rate = used > 0 ? runs / used : runs
    printf "%d inputs in %d seconds, %.2f s of processor: %.0f a processor-second (at least %d)\n", runs, seconds, used, rate, least
    exit (rate >= least ? 0 : 1)
}' || { echo "fewer inputs a processor-second than this target meets" >&2; exit 1; }
