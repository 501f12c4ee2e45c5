#!/usr/bin/env bash
# The demo: the reference host xtalhost loads build/windows/bin/HepXtal.dll
# under Wine, binds it to the catalogue library and the sample catalogue, and
# shows the crystal component at work, in English and in Spanish. The
# impedance sweep of one instance is drawn to build/demo/impedance.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
out=build/demo
mkdir -p "$out"
host() { cmake/wine-run.sh build/windows/tools/xtalhost.exe "$@"; }
entry="8 MHz HC-49"

for lang in 9 10; do
  echo "=== xtalhost --lang $lang describe"
  host --lang "$lang" describe
  echo
  echo "=== xtalhost --lang $lang simulate \"$entry\" --tolerance 5 --runs 1000 --sweep"
  host --lang "$lang" simulate "$entry" --tolerance 5 --runs 1000 --sweep "$out/impedance-$lang.csv"
  echo
  echo "=== xtalhost --lang $lang print"
  host --lang "$lang" print
  echo
done

csv=$out/impedance-9.csv
fs=$(awk '$1 == "#" && $2 == "fs" { print $3 }' "$csv")
fp=$(awk '$1 == "#" && $2 == "fp" { print $3 }' "$csv")
gnuplot -e "csv='$csv'; png='$out/impedance.png'; fs=$fs; fp=$fp; title='$entry, one instance at tolerance 5 %'" \
  tools/xtalhost/impedance.gp
echo "Impedance plot: $root/$out/impedance.png"
