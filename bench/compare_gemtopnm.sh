#!/usr/bin/env bash
# Whole-process comparison with netpbm's gemtopnm: times `gemimg convert FILE OUT` against
# `gemtopnm FILE > OUT` on the same files, alternating the two over several runs, and prints
# the median of each and their ratio; then the peak memory of both on images of one width and
# growing height.
#   bench/compare_gemtopnm.sh BUILD_DIR [RUNS]
# BUILD_DIR holds gemimg (and, for the page and the 4-plane chart, the benchmark programs of a
# -DGEMIMG_BUILD_BENCH=ON build); RUNS (default 21) is the number of timed runs of each. Needs
# netpbm (pbmtext, pnmtile, pbmtogem, gemtopnm) and /usr/bin/time (Debian package time).
#
# `gemimg convert` writes OUT under a temporary name and renames it; the column "gemimg -" is
# gemimg writing to standard output instead, the same work as gemtopnm's.
set -euo pipefail

build=${1:?usage: compare_gemtopnm.sh BUILD_DIR [RUNS]}
runs=${2:-21}
gemimg="$build/gemimg"
image_of_case="$build/bench/gemimg_bench_image"
[ -x "$gemimg" ] || { echo "no $gemimg" >&2; exit 1; }
for tool in pbmtext pnmtile pbmtogem gemtopnm; do
  command -v "$tool" >/dev/null || { echo "netpbm's $tool is needed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/timing.sh"

milliseconds() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }

run_gemtopnm() { gemtopnm "$1" >"$work/peer.$2"; }
run_gemimg() { "$gemimg" convert "$1" "$work/out.$2"; }
run_gemimg_stdout() { "$gemimg" convert -f "$2" "$1" - >"$work/stdout.$2"; }

pbmtext "The quick brown fox jumps over the lazy dog, 0123456789." >"$work/line.pbm"
text_file() { pnmtile 1000 "$1" "$work/line.pbm" | pbmtogem >"$2"; }

files=()
text_file 30000 "$work/text-1000x30000.img" && files+=("text-1000x30000.img pbm")
if [ -x "$image_of_case" ]; then
  "$image_of_case" mono_text "$work/page-4960x7016.img" && files+=("page-4960x7016.img pbm")
  "$image_of_case" planar4 "$work/planar4-2480x3000.img" && files+=("planar4-2480x3000.img ppm")
else
  echo "(no $image_of_case: build with -DGEMIMG_BUILD_BENCH=ON for the page and the 4-plane chart)"
fi

echo "Whole processes, median of $runs runs each, alternating (milliseconds):"
printf '%-24s %8s %10s %8s %7s %10s %7s\n' file bytes gemtopnm gemimg ratio "gemimg -" ratio
for entry in "${files[@]}"; do
  read -r name format <<<"$entry"
  file="$work/$name"
  # One untimed run of each puts the file and the programs in the page cache.
  run_gemtopnm "$file" "$format"
  run_gemimg "$file" "$format"
  run_gemimg_stdout "$file" "$format"
  peer=() ours=() ours_stdout=()
  for ((i = 0; i < runs; i++)); do
    peer+=("$(elapsed run_gemtopnm "$file" "$format")")
    ours+=("$(elapsed run_gemimg "$file" "$format")")
    ours_stdout+=("$(elapsed run_gemimg_stdout "$file" "$format")")
  done
  p=$(printf '%s\n' "${peer[@]}" | median)
  o=$(printf '%s\n' "${ours[@]}" | median)
  s=$(printf '%s\n' "${ours_stdout[@]}" | median)
  printf '%-24s %8s %10s %8s %7s %10s %7s' "$name" "$(stat -c %s "$file")" \
    "$(milliseconds "$p")" "$(milliseconds "$o")" "$(ratio "$p" "$o")x" \
    "$(milliseconds "$s")" "$(ratio "$p" "$s")x"
  # Monochrome pictures are the same bits; gemtopnm gives 4-plane images colours of its own.
  if [ "$format" = pbm ]; then
    cmp -s "$work/peer.$format" "$work/out.$format" && printf '  same output' || printf '  OUTPUTS DIFFER'
  fi
  printf '\n'
done

echo
if [ ! -x /usr/bin/time ]; then
  echo "(no /usr/bin/time: install the package time for the peak memory)"
  exit 0
fi
echo "Peak memory (maximum resident set, KiB) converting 1000-pixel-wide text to PBM:"
printf '%8s %10s %10s %10s\n' height bytes gemimg gemtopnm
for height in 1000 2000 4000 8000 16000 32000; do
  file="$work/text-$height.img"
  text_file "$height" "$file"
  ours=$(/usr/bin/time -f %M "$gemimg" convert "$file" "$work/memory.pbm" 2>&1 >/dev/null | tail -1)
  peer=$(/usr/bin/time -f %M gemtopnm "$file" 2>&1 >/dev/null | tail -1)
  printf '%8s %10s %10s %10s\n' "$height" "$(stat -c %s "$file")" "$ours" "$peer"
done
