#!/usr/bin/env bash
# The oscillator check timed as a user runs it: the whole command under Wine,
# the wineserver already running, against simulate of the same entry in the
# same run. Each command runs ROUNDS times; the median is printed, with the
# ratio to simulate and the goal.
#   oscillator_timing.sh WINE_RUN XTALHOST [ROUNDS]
set -euo pipefail
wine_run=$1 xtalhost=$2 rounds=${3:-21}
entry="8 MHz HC-49"

# One run's wall time in microseconds.
once() {
  local start end
  start=$(date +%s%N)
  "$wine_run" "$xtalhost" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() {
  local name=$1 samples=()
  shift
  for ((i = 0; i < rounds; ++i)); do samples+=("$(once "$@")"); done
  printf '%s\n' "${samples[@]}" | sort -n | awk -v n="$rounds" 'NR == int((n + 1) / 2)'
}

# The server and the prefix are up before the first sample.
"$wine_run" "$xtalhost" --version >/dev/null

row() {  # NAME GOAL_MS REFERENCE_US ARGS...
  local name=$1 goal=$2 reference=$3 us
  shift 3
  us=$(median "$name" "$@")
  awk -v name="$name" -v us="$us" -v ref="$reference" -v goal="$goal" 'BEGIN {
    printf "%-44s %9.1f ms", name, us / 1000
    if (ref > 0) printf "   %5.2f x simulate", us / ref; else printf "   %16s", ""
    if (goal > 0) printf "   goal %g ms: %s", goal, (us / 1000 <= goal ? "met" : "MISSED")
    printf "\n" }'
  echo "$us" >"$work/$name.us"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Medians of $rounds runs each, under $("$wine_run" "$xtalhost" --version 2>/dev/null | head -1) and $(wine --version 2>/dev/null)"
row simulate 0 0 simulate "$entry"
row oscillator 50 "$(cat "$work/simulate.us")" oscillator "$entry" --gm 1m
row "simulate --runs 10000" 0 0 simulate "$entry" --runs 10000 --tolerance 5
row "oscillator --runs 10000" 2000 "$(cat "$work/simulate --runs 10000.us")" \
  oscillator "$entry" --gm 1m --runs 10000 --tolerance 5
