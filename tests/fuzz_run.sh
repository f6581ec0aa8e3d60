#!/usr/bin/env bash
# One fuzz test, in two parts, neither of which depends on how fast the
# machine is or how busy.
#  1. The target's flat run (<target>_flat, tests/fuzz/flat_main.cpp): its
#     entry point given the seeds and copies of them round after round; it
#     fails when the bytes the target holds, the step log or the debug
#     record grow from round to round, or a block is left unreachable.
#  2. The fuzzer (<target>_fuzz) for its seconds from a fresh working
#     corpus and the seed folder, with libFuzzer's leak check on.  It fails
#     as the target fails (a crash, a check, a leak, memory past 2 GB), and
#     when the seeds reached fewer points of the code than the target's
#     floor: libFuzzer's "INITED cov:" count, the same on every machine.
#   fuzz_run.sh <target path without _fuzz> <seeds> <work folder> <seconds> <least coverage> [libFuzzer flags]
set -u
target=$1 seeds=$2 work=$3 seconds=$4 least=$5
shift 5
log=$work.log
rm -rf "$work" && mkdir -p "$work" || exit 1
"${target}_flat" "$seeds" || { echo "the flat run failed" >&2; rm -rf "$work"; exit 1; }
"${target}_fuzz" -max_total_time="$seconds" -rss_limit_mb=2048 "$@" "$work" "$seeds" > "$log" 2>&1
status=$?
cat "$log"
covered=$(sed -n 's/.*INITED cov: \([0-9][0-9]*\).*/\1/p' "$log" | head -n 1)
rm -rf "$log" "$work"
[ "$status" -eq 0 ] || exit "$status"
if [ -z "$covered" ]; then
    echo "no count of the code the seeds reached" >&2
    exit 1
fi
echo "the seeds reached $covered points of the code (at least $least)"
[ "$covered" -ge "$least" ] || { echo "the seeds reach too little of the code: has the target stopped reaching it?" >&2; exit 1; }
