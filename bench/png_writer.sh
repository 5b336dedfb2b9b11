#!/usr/bin/env bash
# The PNG writer against another build of gemimg (the writer before, say), in one run, the two
# alternating so that both see the same moments of a busy machine:
#   1. the 1000 x 30000 tiled text (pbmtext | pnmtile | pbmtogem) to PNG, against the same
#      file to PBM: the ratio of the medians, for each build;
#   2. the 65535 x 4096 flat 24-bit picture (gemimg_bench_image rgb24_flat) to PNG: the median
#      time and the pixels' megabytes (3 bytes a pixel) per second, for each build;
#   3. the size of the PNG of every sample, every file of ../shared/wild and the two pictures
#      above, from each build, and the largest ratio of ours to theirs.
# Both builds load the same module, this build's.
#   bench/png_writer.sh BUILD_DIR OTHER_GEMIMG [RUNS]
# BUILD_DIR is a Release build with -DGEMIMG_BUILD_BENCH=ON; OTHER_GEMIMG a gemimg command of
# another build (see README, Performance). RUNS (default 21) is the number of timed runs of each
# conversion of the text; the flat picture gets a third as many. Needs netpbm.
set -euo pipefail

build=${1:?usage: png_writer.sh BUILD_DIR OTHER_GEMIMG [RUNS]}
other=${2:?usage: png_writer.sh BUILD_DIR OTHER_GEMIMG [RUNS]}
runs=${3:-21}
ours="$build/gemimg"
module="$build/gemfilter.so"
image_of_case="$build/bench/gemimg_bench_image"
wild="${GEMIMG_WILD_DIR:-$(dirname "$0")/../../shared/wild}"
for program in "$ours" "$other" "$image_of_case"; do
  [ -x "$program" ] || { echo "no $program (a Release build with -DGEMIMG_BUILD_BENCH=ON)" >&2; exit 1; }
done
for tool in pbmtext pnmtile pbmtogem; do
  command -v "$tool" >/dev/null || { echo "netpbm's $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/timing.sh"
convert() { "$1" --module "$module" convert "$2" "$3" 2>/dev/null; }

pbmtext "The quick brown fox jumps over the lazy dog, 0123456789." >"$work/line.pbm"
pnmtile 1000 30000 "$work/line.pbm" | pbmtogem >"$work/text.img"
"$image_of_case" rgb24_flat "$work/flat.img"

echo "== the text, 1000 x 30000, to PBM and to PNG (median of $runs runs each, alternating)"
for ((i = 0; i < runs; ++i)); do
  elapsed convert "$ours" "$work/text.img" "$work/ours.pbm" >>"$work/ours-text-pbm"
  elapsed convert "$ours" "$work/text.img" "$work/ours.png" >>"$work/ours-text-png"
  elapsed convert "$other" "$work/text.img" "$work/other.pbm" >>"$work/other-text-pbm"
  elapsed convert "$other" "$work/text.img" "$work/other.png" >>"$work/other-text-png"
done
printf '%-8s %10s %10s %9s\n' build "PBM ms" "PNG ms" PNG/PBM
for who in ours other; do
  pbm=$(median <"$work/$who-text-pbm")
  png=$(median <"$work/$who-text-png")
  awk -v w="$who" -v a="$pbm" -v b="$png" 'BEGIN { printf "%-8s %10.1f %10.1f %8.2fx\n", w, a / 1000, b / 1000, b / a }'
done

flat_runs=$(((runs + 2) / 3))
echo "== the flat picture, 65535 x 4096 24-bit, to PNG (median of $flat_runs runs each, alternating)"
for ((i = 0; i < flat_runs; ++i)); do
  elapsed convert "$ours" "$work/flat.img" "$work/ours-flat.png" >>"$work/ours-flat"
  elapsed convert "$other" "$work/flat.img" "$work/other-flat.png" >>"$work/other-flat"
done
printf '%-8s %10s %16s\n' build "PNG ms" "MB/s of pixels"
for who in ours other; do
  awk -v w="$who" -v t="$(median <"$work/$who-flat")" -v bytes=$((65535 * 4096 * 3)) \
    'BEGIN { printf "%-8s %10.0f %16.0f\n", w, t / 1000, bytes / t }'
done

echo "== PNG sizes in bytes"
sizes() {
  for file in "$@"; do
    convert "$ours" "$file" "$work/size-ours.png" 2>/dev/null
    convert "$other" "$file" "$work/size-other.png" 2>/dev/null
    printf '%-24s %10d %10d\n' "$(basename "$file")" "$(stat -c %s "$work/size-other.png")" \
      "$(stat -c %s "$work/size-ours.png")"
  done | awk '{ r = $3 / $2; printf "%s %9.3f\n", $0, r; if (NR == 1 || r > most) { most = r; at = $1 } }
              END { if (NR > 1) printf "%-24s largest ratio %.3f (%s)\n", "", most, at }'
}
printf '%-24s %10s %10s %9s\n' file other ours ours/other
files=("$(dirname "$0")"/../samples/*.img)
[ -d "$wild" ] && files+=("$wild"/*.img)
sizes "${files[@]}"
sizes "$work/text.img"
sizes "$work/flat.img"
