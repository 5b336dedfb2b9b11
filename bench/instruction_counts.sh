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
  cases=(mono_text mono_noise mono_blank planar4 planar8 indexed8 rgb24 every_plane8 every_plane_rgb24)
fi
times=2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Instructions per delivered byte of one case: decoded in one go, or paused after every row.
per_byte() {
  local out="$work/$1$2.out" summary bytes instructions
  summary=$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*decodeOnce*' \
    "$counter" "$1" "$times" $2 2>/dev/null)
  # "NAME: TIMES x BYTES delivered bytes"
  bytes=$(awk '{print $2 * $4}' <<<"$summary")
  instructions=$(awk '/^summary:/ {print $2}' "$out")
  awk -v i="$instructions" -v b="$bytes" 'BEGIN {printf "%d %.3f\n", i, i / b}'
}

printf '%-12s %16s %14s %14s\n' case instructions per_byte paused_per_byte
for name in "${cases[@]}"; do
  read -r instructions whole < <(per_byte "$name" "")
  read -r _ paused < <(per_byte "$name" paused)
  printf '%-12s %16d %14s %14s\n' "$name" "$instructions" "$whole" "$paused"
done
