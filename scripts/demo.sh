#!/usr/bin/env bash
# The demo: the reference host xtalhost loads HepXtal.dll under Wine, binds it
# to the catalogue library and the sample catalogue, and shows the crystal
# component at work, in English and in Spanish. Each step prints the command
# it runs, ready to paste at the top of the tree. The impedance of one
# instance is drawn to build/demo/impedance.png and the fs of its Monte Carlo
# runs to build/demo/fs-histogram.png; a Pierce oscillator around the entry,
# checked by ngspice, to build/demo/oscillator.png. Last, a measured crystal goes the whole
# way: xtalfit (native, the optimised build users run) fits its sweep, draws the
# fit to build/demo/fit.png and adds it to a copy of the sample catalogue, and
# xtalhost simulates the new entry through the plug-in.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build/demo
mkdir -p "$out"
entry="8 MHz HC-49"

# An argument as a shell reads it back: in double quotes unless it is plain.
quoted() {
  if [[ $1 =~ ^[A-Za-z0-9_./=:,+-]+$ ]]; then
    printf '%s' "$1"
  else
    local escaped=${1//\\/\\\\}
    escaped=${escaped//\"/\\\"}
    escaped=${escaped//\$/\\\$}
    escaped=${escaped//\`/\\\`}
    printf '"%s"' "$escaped"
  fi
}

# step ARGS...: prints "=== ./xtalhost ARGS", ready to paste, then runs it.
step() {
  printf '=== ./xtalhost'
  local arg
  for arg in "$@"; do printf ' %s' "$(quoted "$arg")"; done
  printf '\n'
  ./xtalhost "$@"
  echo
}

for lang in 9 10; do
  step --lang "$lang" describe
  step --lang "$lang" simulate "$entry" --tolerance 5 --runs 1000 \
    --sweep "$out/impedance-$lang.csv" --runs-csv "$out/runs-$lang.csv"
  step --lang "$lang" print
done

csv=$out/impedance-9.csv
# value NAME [FILE]: the figure of a "# NAME VALUE" line of a file xtalhost wrote.
value() { awk -v name="$1" '$1 == "#" && $2 == name { print $3 }' "${2:-$csv}"; }
# A value with its SI prefix, four digits: "2.713e-14" F is "27.13 fF".
engineering() {
  awk -v v="$1" -v unit="$2" 'BEGIN {
    split("f p n µ m _ k M G", prefix, " ")
    g = v == 0 ? 0 : int(log(v) / log(1000) + (v < 1 ? -0.9999999 : 0))
    g = g < -5 ? -5 : g > 3 ? 3 : g
    p = prefix[g + 6]; if (p == "_") p = ""
    printf "%.4g %s%s", v / 1000 ^ g, p, unit
  }'
}
title="$entry, one instance at tolerance 5 %: R1 $(engineering "$(value R1)" Ω), C1 $(engineering "$(value C1)" F), C0 $(engineering "$(value C0)" F), L1 $(engineering "$(value L1)" H)"
gnuplot -e "csv='$csv'; png='$out/impedance.png'; fs=$(value fs); fp=$(value fp); title='$title'" \
  tools/xtalhost/impedance.gp
echo "Impedance plot: $root/$out/impedance.png"
# The runs against fs at tolerance 0, with Fnom and fL marked where the entry
# gives them.
runs=$out/runs-9.csv
marks="fs0=$(value fs_at_tolerance_0_hz "$runs")"
for mark in fnom:fnom_hz fl:fl_at_tolerance_0_hz; do
  figure=$(value "${mark#*:}" "$runs")
  if [ -n "$figure" ]; then marks="$marks; ${mark%%:*}=$figure"; fi
done
gnuplot -e "csv='$runs'; png='$out/fs-histogram.png'; title='$entry: fs of 1000 runs at tolerance 5 %, against fs at tolerance 0'; $marks" \
  tools/xtalhost/histogram.gp
echo "fs histogram: $root/$out/fs-histogram.png"

# A Pierce oscillator around the same entry: the exact circuit beside the
# design guides' closed forms, checked by ngspice, its start-up drawn.
step oscillator "$entry" --gm 100u --vpp 1 --max-drive 100u --verify --plot "$out/oscillator.png"
echo "Oscillator plot: $root/$out/oscillator.png"
echo

# A measured crystal: fitted, drawn, added to a copy of the sample catalogue,
# then simulated through the plug-in.
fitted="10 MHz measured at 25 C"
mkdir -p "$out/catalogue"
cp data/DBXtal.xml "$out/catalogue/DBXtal.xml"
rm -f "$out/catalogue/DBXtal.xml.bak"
fit=(tools/xtalfit/tests/data/crystal-10MHz-25C.s2p --plot "$out/fit.png"
  --add-to "$out/catalogue/DBXtal.xml" --name "$fitted")
xtalfit=build/release/bin/xtalfit
printf '=== %s' "$xtalfit"
for arg in "${fit[@]}"; do printf ' %s' "$(quoted "$arg")"; done
printf '\n'
"$xtalfit" "${fit[@]}"
echo
echo "Why this sweep fits poorly: for some 300 Hz above fs its |S21| trails far above the crystal's steady state, and no stepped sweep explains it; the fit leaves those points out, and the plot draws them in magenta, 'left out of the fit'."
echo "Fit plot: $root/$out/fit.png"
echo
step simulate "$fitted" --catalogue "$out/catalogue"
