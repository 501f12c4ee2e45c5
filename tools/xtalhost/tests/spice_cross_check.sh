#!/usr/bin/env bash
# Cross-check of the plug-in's elements with an independent simulator: for
# each entry, xtalhost (under Wine) writes the SPICE deck of one instance at
# tolerance 0; ngspice sweeps it in AC around the resonances and its |Z|
# minimum and maximum must lie within 10 ppm of fs = 1/(2 pi sqrt(L1 C1)) and
# fp = fs sqrt(1 + C1/C0), the catalogue's figures. xtalhost's own nodal solve
# must give the same within 10 ppm. The deck as written must also run on its
# own (ngspice -b deck.cir) and write |Z| and phase with the same minimum.
#   spice_cross_check.sh WINE_RUN XTALHOST CATALOGUE_XML WORK_DIR ENTRY...
set -euo pipefail
wine_run=$1 xtalhost=$2 catalogue=$3 work=$4
shift 4
command -v ngspice >/dev/null || { echo "ngspice is not installed (scripts/install-deps.sh)"; exit 1; }
mkdir -p "$work"
failures=0

# "R1 C1 C0 L1" of an entry, read from the catalogue file itself; fails when
# there is no such entry.
figures() {
  awk -v name="name=\"$1\"" 'BEGIN { RS = "</entry>" }
    index($0, name) {
      for (i = 1; i <= 4; ++i) {
        field = substr("R1C1C0L1", 2 * i - 1, 2)
        match($0, "<" field ">[^<]*</" field ">")
        printf "%s ", substr($0, RSTART + 4, RLENGTH - 9)
      }
      found = 1
    }
    END { exit !found }' "$catalogue"
}

# The frequency of the largest (sign 1) or smallest (sign -1) second column
# of a wrdata file; 0 when it lies on the first or last row, outside the sweep.
extreme() {
  awk -v sign="$2" 'NF >= 2 { ++n; v = sign * $2; if (n == 1 || v > best) { best = v; at = $1; row = n } }
    END { printf "%.6f", (row == 1 || row == n) ? 0 : at }' "$1"
}

# Relative difference in ppm, and whether it is within 10.
ppm() { awk -v got="$1" -v want="$2" 'BEGIN { printf "%+.4f", (got / want - 1) * 1e6 }'; }
within() { awk -v d="$1" 'BEGIN { exit !(d <= 10 && d >= -10) }'; }

check() {  # what got expected
  local difference
  difference=$(ppm "$2" "$3")
  if within "$difference"; then
    printf '  ok    %-26s %18s Hz, expected %18s Hz (%s ppm)\n' "$1" "$2" "$3" "$difference"
  else
    printf '  FAIL  %-26s %18s Hz, expected %18s Hz (%s ppm)\n' "$1" "$2" "$3" "$difference"
    failures=$((failures + 1))
  fi
}

for entry in "$@"; do
  echo "$entry"
  slug=$(echo "$entry" | tr -c 'A-Za-z0-9\n' '_')
  if ! values=$(figures "$entry"); then
    echo "  FAIL  no such entry in $catalogue"
    failures=$((failures + 1))
    continue
  fi
  read -r _ c1 c0 l1 <<<"$values"
  read -r fs fp <<<"$(awk -v c1="$c1" -v c0="$c0" -v l1="$l1" 'BEGIN {
    fs = 1 / (2 * 3.14159265358979323846 * sqrt(l1 * c1)); printf "%.6f %.6f", fs, fs * sqrt(1 + c1 / c0) }')"

  deck=$work/$slug.cir
  "$wine_run" "$xtalhost" simulate "$entry" --tolerance 0 --spice "$deck" >"$work/$slug.txt"
  check "xtalhost fs (nodal solve)" "$(awk '$1 == "fs" { print $2 }' "$work/$slug.txt")" "$fs"
  check "xtalhost fp (nodal solve)" "$(awk '$1 == "fp" { print $2 }' "$work/$slug.txt")" "$fp"

  # The deck on its own: its control section runs the sweep and writes
  # frequency, |Z| and phase to <deck name>-impedance.txt in the current folder.
  results=$work/$slug-impedance.txt
  rm -f "$results"
  if (cd "$work" && ngspice -b "$slug.cir" >"$slug.alone.log" 2>&1) && [ -s "$results" ]; then
    rows=$(awk 'NR > 1 && NF == 3' "$results" | wc -l)
    if [ "$rows" -eq 4001 ]; then
      echo "  ok    the deck runs on its own: $rows rows of |Z| and phase"
    else
      echo "  FAIL  the deck on its own wrote $rows rows, expected 4001"
      failures=$((failures + 1))
    fi
    # Its sweep is 1/1000 of the fs-fp gap per step: fs within a step, or
    # within the 10 ppm of the other checks where that is wider.
    step=$(awk -v fs="$fs" -v fp="$fp" 'BEGIN { s = (fp - fs) / 1000; if (s < fs * 1e-5) s = fs * 1e-5; printf "%.6f", s }')
    got=$(awk 'NR > 1 && NF == 3 { if (n++ == 0 || $2 < best) { best = $2; at = $1 } } END { printf "%.6f", at }' "$results")
    if awk -v got="$got" -v fs="$fs" -v step="$step" 'BEGIN { d = got - fs; exit !(d <= step && d >= -step) }'; then
      echo "  ok    its |Z| minimum at $got Hz, within $step Hz of fs"
    else
      echo "  FAIL  its |Z| minimum at $got Hz, expected within $step Hz of $fs Hz"
      failures=$((failures + 1))
    fi
  else
    echo "  FAIL  the deck does not run on its own: see $work/$slug.alone.log"
    failures=$((failures + 1))
  fi

  # The deck with a control section of its own: two fine sweeps of +-200 ppm,
  # 0.1 ppm apart.
  run=$work/$slug.run.cir
  {
    awk 'tolower($0) == ".control" { skip = 1 } !skip && tolower($0) != ".end" { print } tolower($0) == ".endc" { skip = 0 }' "$deck"
    echo ".control"
    for name in fs fp; do
      awk -v f="${!name}" -v out="$work/$slug.$name.txt" 'BEGIN {
        printf "ac lin 4001 %.6f %.6f\nwrdata %s mag(i(vpins))\n", f * (1 - 2e-4), f * (1 + 2e-4), out }'
    done
    printf 'quit 0\n.endc\n.end\n'
  } >"$run"
  ngspice -b "$run" >"$work/$slug.ngspice.log" 2>&1 || { echo "  FAIL  ngspice: see $work/$slug.ngspice.log"; failures=$((failures + 1)); continue; }
  # |Z| = 1 / |I| with 1 V across the pins: its minimum is the current's maximum.
  check "ngspice |Z| minimum" "$(extreme "$work/$slug.fs.txt" 1)" "$fs"
  check "ngspice |Z| maximum" "$(extreme "$work/$slug.fp.txt" -1)" "$fp"
done

echo "$failures failures"
[ "$failures" -eq 0 ]
