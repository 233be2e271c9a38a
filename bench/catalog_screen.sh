#!/usr/bin/env bash
# The catalogue screen with a small and a large catalogue: time to the first
# drawn rows, peak memory and what is held after (medians over RUNS runs, each
# a fresh process against a fresh demo server), the ratios large/small, and the
# frame times of one scroll from top to bottom of the large list.
# Usage: bench/catalog_screen.sh [build-dir] [runs] [small] [large]
set -euo pipefail
build=${1:-build}
runs=${2:-5}
small=${3:-60}
large=${4:-10000}
exe="$build/bench/catalog_screen_bench"
[ -x "$exe" ] || { echo "missing $exe: build the bench targets first" >&2; exit 1; }

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
field() { grep -o "$1=[0-9.]*" | head -n 1 | cut -d= -f2; }

declare -A first mem held
for size in "$small" "$large"; do
  times=() mems=() helds=()
  for _ in $(seq "$runs"); do
    profile=$(mktemp -d)
    out=$(XDG_CONFIG_HOME="$profile/config" XDG_CACHE_HOME="$profile/cache" "$exe" "$size" 2>/dev/null)
    rm -rf "$profile"
    times+=("$(echo "$out" | head -n 1 | field first_rows_ms)")
    mems+=("$(echo "$out" | head -n 1 | field peak_rss_mib)")
    helds+=("$(echo "$out" | head -n 1 | field resident_mib)")
    [ "$size" = "$large" ] && scroll=$(echo "$out" | tail -n 1)
  done
  first[$size]=$(printf '%s\n' "${times[@]}" | median)
  mem[$size]=$(printf '%s\n' "${mems[@]}" | median)
  held[$size]=$(printf '%s\n' "${helds[@]}" | median)
  echo "$size tracks: first rows ${first[$size]} ms, peak memory ${mem[$size]} MiB," \
       "resident after ${held[$size]} MiB (median of $runs)"
done
echo "ratio $large/$small: first rows $(echo "scale=2; ${first[$large]} / ${first[$small]}" | bc)," \
     "peak memory $(echo "scale=2; ${mem[$large]} / ${mem[$small]}" | bc)," \
     "resident after +$(echo "${held[$large]} - ${held[$small]}" | bc) MiB"
echo "scroll of $large tracks (last run): $scroll"
