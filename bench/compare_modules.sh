#!/usr/bin/env bash
# Decoding speed of two modules side by side: gemimg_bench runs RUNS times with each module in
# turn (alternating, so that both see the same moments of a busy machine), and the median over
# the runs of each case's percentage of memcpy is printed for both.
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

# One run: "case pct" for every decoding case (medians of 3 repetitions).
one_run() {
  GEMIMG_MODULE="$1" "$bench" --benchmark_filter="/($filter)" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '$1 ~ /_median$/ && $1 !~ /^memcpy/ {sub(/_median$/, "", $1); print $1, $NF}'
}

for ((i = 0; i < runs; ++i)); do
  one_run "$ours" >>"$work/ours"
  one_run "$other" >>"$work/other"
done

median() { # case -> median pct of the file's runs
  awk -v c="$1" '$1 == c {print $2}' "$2" | sort -g | awk '{v[NR] = $1} END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-22s %10s %10s\n' case "$(basename "$ours")" "$(basename "$other")"
for c in $(awk '{print $1}' "$work/ours" | awk '!seen[$0]++'); do
  printf '%-22s %10.1f %10.1f\n' "$c" "$(median "$c" "$work/ours")" "$(median "$c" "$work/other")"
done
echo "($runs runs each, alternating; % of memcpy, medians)"
