#!/usr/bin/env bash
# make fuzz-run: builds the libFuzzer harnesses with clang in a tree of their own and runs each
# on a copy of its seed corpus for SECONDS (and at most RUNS inputs, when given), as many at a
# time as there are cores. Ends with one line per harness:
#
#   fuzz NAME EXECS EXECS_PER_S CRASHES
#
# and fails when any harness crashed; the input of a crash is kept in BUILD/crashes/NAME/.
#
#   fuzz/run.sh SECONDS [RUNS]
#   FUZZ_BUILD (build-fuzz) the tree, FUZZ_JOBS (the cores) harnesses at a time and build jobs,
#   FUZZ_CC / FUZZ_CXX (clang / clang++) the compilers.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-}
runs=${2:-}
if [[ ! $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz-run: SECONDS must be a whole number of seconds above 0, not '$seconds'" >&2
  exit 2
fi
if [[ -n $runs && ! $runs =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz-run: RUNS must be a whole number above 0, not '$runs'" >&2
  exit 2
fi
build=${FUZZ_BUILD:-build-fuzz}
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cc=${FUZZ_CC:-clang}
cxx=${FUZZ_CXX:-clang++}
for compiler in "$cc" "$cxx"; do
  if ! command -v "$compiler" >/dev/null 2>&1; then
    echo "fuzz-run: the harnesses need clang, and '$compiler' is not installed" \
      "(Debian: sudo apt-get install clang)" >&2
    exit 1
  fi
done

CC=$cc CXX=$cxx cmake -S . -B "$build" -DMAZE_FUZZ=ON -DMAZE_TESTS=OFF -DMAZE_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target fuzz -j "$jobs"

build=$(cd "$build" && pwd)
run_dir=$build/fuzz-run
rm -rf "$run_dir"
# The harnesses' DOS directories go here rather than in /tmp: one that crashes cannot remove its
# own, and this one goes after the run.
mkdir -p "$run_dir/tmp"
started=$run_dir/started
touch "$started"

names=()
shopt -s nullglob
for exe in "$build"/bin/*_fuzz; do
  names+=("$(basename "$exe")")
done
if ((${#names[@]} == 0)); then
  echo "fuzz-run: no harnesses in $build/bin" >&2
  exit 1
fi

run_one() {
  local name=$1
  local corpus=$run_dir/corpus/$name
  mkdir -p "$corpus" "$build/crashes/$name"
  if [[ -d $build/fuzz/seeds/$name ]]; then
    cp -R "$build/fuzz/seeds/$name/." "$corpus/"
  fi
  local limits=(-max_total_time="$seconds")
  if [[ -n $runs ]]; then
    limits+=(-runs="$runs")
  fi
  local status=0
  TMPDIR=$run_dir/tmp "$build/bin/$name" "${limits[@]}" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/crashes/$name/" "$corpus" >"$run_dir/$name.log" 2>&1 || status=$?
  echo "$status" >"$run_dir/$name.status"
}

trap 'kill $(jobs -p) 2>/dev/null; exit 130' INT TERM
running=0
for name in "${names[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait
trap - INT TERM
rm -rf "$run_dir/tmp"

# What libFuzzer keeps of a failing input: crash-, leak-, timeout- and oom- files.
kept_inputs() {
  find "$build/crashes/$1" -type f -newer "$started" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \)
}

failed=0
summary=()
for name in "${names[@]}"; do
  log=$run_dir/$name.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  kept=$(kept_inputs "$name" | wc -l)
  status=$(cat "$run_dir/$name.status")
  crashes=$kept
  # An end without a kept input (the harness could not start, say) counts as one all the same.
  if ((status != 0 && crashes == 0)); then
    crashes=1
  fi
  if ((crashes > 0)); then
    failed=1
    echo "fuzz-run: $name failed (exit status $status); log: $log" >&2
    kept_inputs "$name" | sed 's/^/  input kept: /' >&2
    grep -m 3 -E '^(==[0-9]+==ERROR|SUMMARY|fuzz:)' "$log" | sed 's/^/  /' >&2 || true
  fi
  summary+=("fuzz $name ${execs:-0} ${rate:-0} $crashes")
done
printf '%s\n' "${summary[@]}"
exit "$failed"
