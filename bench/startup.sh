#!/usr/bin/env bash
# Start-up benchmark: wall time and peak memory of the app from launch to its
# first drawn root view, against a minimal Material Qt Quick window built the
# same way. Prints medians over RUNS runs and their ratios.
# Usage: bench/startup.sh [build-dir] [runs]
set -euo pipefail
build=${1:-build}
runs=${2:-7}
probe="$build/bench/vorelune_startup_probe"
baseline="$build/bench/minimal_quick_window"
for exe in "$probe" "$baseline"; do
  [ -x "$exe" ] || { echo "missing $exe: build the bench targets first" >&2; exit 1; }
done

measure() {  # prints "seconds kilobytes" for one run of "$@"
  local out profile
  profile=$(mktemp -d)
  out=$(XDG_CONFIG_HOME="$profile/config" XDG_CACHE_HOME="$profile/cache" \
        /usr/bin/time -f '%e %M' "$@" 2>&1 >/dev/null | tail -n 1)
  rm -rf "$profile"
  echo "$out"
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

run_all() {
  local label=$1; shift
  local times=() mems=()
  measure "$@" >/dev/null  # warm the page cache
  for _ in $(seq "$runs"); do
    read -r t m < <(measure "$@")
    times+=("$t"); mems+=("$m")
  done
  local mt mm
  mt=$(printf '%s\n' "${times[@]}" | median)
  mm=$(printf '%s\n' "${mems[@]}" | median)
  echo "$label $mt $mm"
}

body() {
  read -r _ at am < <(run_all app "$probe")
  read -r _ bt bm < <(run_all baseline "$baseline")
  printf 'app:      %6.3f s  %7.1f MB  (median of %d)\n' "$at" "$(echo "$am/1024" | bc -l)" "$runs"
  printf 'baseline: %6.3f s  %7.1f MB\n' "$bt" "$(echo "$bm/1024" | bc -l)"
  printf 'ratio:    time %.2fx  peak memory %.2fx\n' "$(echo "$at/$bt" | bc -l)" "$(echo "$am/$bm" | bc -l)"
}

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build" "$runs"
fi
body
