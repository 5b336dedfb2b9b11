#!/usr/bin/env bash
# Instructions per delivered byte of each benchmark case, counted by callgrind: stable where
# timings are not (a shared or loaded machine), so that a change in the decoder can be judged
# by one run of this script before and after it.
#   bench/instruction_counts.sh BUILD_DIR [CASE...]
# BUILD_DIR is a build configured with -DGEMIMG_BUILD_BENCH=ON (Release for meaningful counts).
set -euo pipefail

build=${1:?usage: instruction_counts.sh BUILD_DIR [CASE...]}
shift
counter="$build/bench/gemimg_decode_count"
[ -x "$counter" ] || { echo "no $counter: build with -DGEMIMG_BUILD_BENCH=ON" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }

cases=("$@")
if [ "${#cases[@]}" -eq 0 ]; then
  cases=(mono_text mono_noise mono_blank planar4 planar8 indexed8 rgb24)
fi
times=2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-12s %16s %14s\n' case instructions per_byte
for name in "${cases[@]}"; do
  out="$work/$name.out"
  summary=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*decodeOnce*' \
    "$counter" "$name" "$times" 2>/dev/null)
  # "NAME: TIMES x BYTES delivered bytes"
  bytes=$(awk '{print $2 * $4}' <<<"$summary")
  instructions=$(awk '/^summary:/ {print $2}' "$out")
  awk -v n="$name" -v i="$instructions" -v b="$bytes" \
    'BEGIN {printf "%-12s %16d %14.3f\n", n, i, i / b}'
done
