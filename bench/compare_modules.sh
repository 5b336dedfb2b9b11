#!/usr/bin/env bash
# Decoding speed of two modules side by side: gemimg_bench runs RUNS times with each module in
# turn (alternating, so that both see the same moments of a busy machine), on one processor
# where taskset is there. For every case it prints the fastest time each module took over all
# runs, beside the fastest memcpy of the same rows seen in the whole comparison, and each as a
# percentage of that copy's speed; and the medians of the runs' percentages, for the spread.
# The fastest times are the figures to compare: on a machine whose speed changes from one
# minute to the next, they are the ones both modules reached at its full speed.
#   bench/compare_modules.sh BUILD_DIR OTHER_MODULE [RUNS] [CASES]
# BUILD_DIR is a Release build with -DGEMIMG_BUILD_BENCH=ON; its own module is the first. CASES
# is a regular expression of case names (mono_text|planar4), all cases without it.
set -euo pipefail

build=${1:?usage: compare_modules.sh BUILD_DIR OTHER_MODULE [RUNS] [CASES]}
other=${2:?usage: compare_modules.sh BUILD_DIR OTHER_MODULE [RUNS] [CASES]}
runs=${3:-5}
filter=${4:-.*}
bench="$build/bench/gemimg_bench"
[ -x "$bench" ] || { echo "no $bench: build with -DGEMIMG_BUILD_BENCH=ON" >&2; exit 1; }
ours="$build/gemfilter.so"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) > 1 ? 1 : 0))"); fi

# One run: "kind/case milliseconds percent" for every repetition of every case.
one_run() {
  GEMIMG_MODULE="$1" "${pin[@]}" "$bench" --benchmark_filter="/($filter)\$" \
    --benchmark_repetitions=7 --benchmark_min_time=0.05 2>/dev/null |
    awk '$1 ~ /^(memcpy|decode|paused)\// && $1 !~ /_(mean|median|stddev|cv)$/ {
      print $1, $2, $NF }'
}

for ((i = 0; i < runs; ++i)); do
  one_run "$ours" >>"$work/ours"
  one_run "$other" >>"$work/other"
done

fastest() { # name file -> the fastest time of the name
  awk -v n="$1" '$1 == n {print $2}' "$2" | sort -g | head -1
}
median() { # name file -> median percentage of memcpy over the runs
  awk -v n="$1" '$1 == n {print $3}' "$2" | sort -g | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m }'
}
percent() { awk -v copy="$1" -v t="$2" 'BEGIN { printf "%.1f", 100 * copy / t }'; }

printf '%-20s %8s %9s %7s %9s %7s   %s\n' case memcpy ours % other % "medians: ours, other"
for name in $(awk '$1 !~ /^memcpy/ {print $1}' "$work/ours" | awk '!seen[$0]++'); do
  copy_name="memcpy/${name#*/}"
  copy=$( (fastest "$copy_name" "$work/ours"; fastest "$copy_name" "$work/other") | sort -g | head -1)
  a=$(fastest "$name" "$work/ours")
  b=$(fastest "$name" "$work/other")
  printf '%-20s %8s %9s %7s %9s %7s   %s, %s\n' "$name" "$copy" "$a" "$(percent "$copy" "$a")" \
    "$b" "$(percent "$copy" "$b")" "$(median "$name" "$work/ours")" "$(median "$name" "$work/other")"
done
echo "(times in ms, fastest of $runs runs x 7 repetitions each, alternating; % of memcpy's speed)"
