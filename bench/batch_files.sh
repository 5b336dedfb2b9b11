#!/usr/bin/env bash
# Files per second of a batch conversion: `gemimg convert FILE... -d DIR` over 1,000 small files
# (the bundled samples, 4 to 60 KB each, copied under 1,000 names), with -j 1 and with one job
# per processor (the default), alternating the two over several runs; prints the medians.
#   bench/batch_files.sh BUILD_DIR [RUNS] [FORMAT]
# FORMAT is the output format (png by default).
set -euo pipefail

build=${1:?usage: batch_files.sh BUILD_DIR [RUNS] [FORMAT]}
runs=${2:-5}
format=${3:-png}
gemimg="$build/gemimg"
[ -x "$gemimg" ] || { echo "no $gemimg" >&2; exit 1; }
samples="$(cd "$(dirname "$0")/.." && pwd)/samples"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
mapfile -t sources < <(ls "$samples"/*.img)
for ((i = 0; i < 1000; ++i)); do
  cp "${sources[i % ${#sources[@]}]}" "$work/in/file$i.img"
done

# Milliseconds one batch takes.
batch() {
  rm -rf "$work/out"
  local start=${EPOCHREALTIME/./}
  "$gemimg" convert --format "$format" "$work"/in/*.img -d "$work/out" "$@" 2>/dev/null
  local end=${EPOCHREALTIME/./}
  echo $(((end - start) / 1000))
}

source "$(dirname "$0")/timing.sh"

for ((r = 0; r < runs; ++r)); do
  batch -j 1 >>"$work/one"
  batch >>"$work/all"
done
one=$(median <"$work/one")
all=$(median <"$work/all")
echo "1,000 files to $format, median of $runs runs each, alternating ($(nproc) processors):"
awk -v one="$one" -v all="$all" 'BEGIN {
  printf "  -j 1      %6d ms  %7.0f files/s\n", one, 1000000 / one
  printf "  default   %6d ms  %7.0f files/s  (%.1fx)\n", all, 1000000 / all, one / all }'
