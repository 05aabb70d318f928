#!/usr/bin/env bash
# make bench-run: runs the benchmark programs built by `make bench` (all but the window front
# end's, which needs a display) and ends with the summary of their figures (bench/summary.py):
#
#   NAME VALUE TARGET ok|miss
#
# and fails when a figure misses. Each program runs its benchmarks REPETITIONS times, interleaved,
# and each figure counts the fastest repetition of both sides: many short repetitions, so that on
# a shared machine each side has some that no other load disturbed.
#
#   bench/run.sh BUILD
#   REPETITIONS (12), MIN_TIME (0.05 s a repetition), BENCH_CPU (a core to pin the runs to, with
#   taskset; default none), BENCH_FILTER (a regular expression of the benchmarks to run).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-bench}
repetitions=${REPETITIONS:-12}
min_time=${MIN_TIME:-0.05}
filter=${BENCH_FILTER:-.}
pin=()
if [[ -n ${BENCH_CPU:-} ]]; then pin=(taskset -c "$BENCH_CPU"); fi

results=$build/bench-results
rm -rf "$results"
mkdir -p "$results"
for program in game_render video_spans loaders startup; do
  "${pin[@]}" "$build/bin/bench_$program" --benchmark_repetitions="$repetitions" \
    --benchmark_min_time="$min_time" --benchmark_enable_random_interleaving=true \
    --benchmark_filter="$filter" --benchmark_out="$results/$program.json" \
    --benchmark_out_format=json --benchmark_display_aggregates_only=true
done
python3 bench/summary.py "$results"/*.json
