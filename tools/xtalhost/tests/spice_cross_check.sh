#!/usr/bin/env bash
# Cross-check of the plug-in's elements with an independent simulator: for
# each entry, xtalhost (under Wine) writes the SPICE deck of one instance at
# tolerance 0; ngspice sweeps it in AC around the resonances and its |Z|
# minimum and maximum must lie within 10 ppm of fs = 1/(2 pi sqrt(L1 C1)) and
# fp = fs sqrt(1 + C1/C0), the catalogue's figures. xtalhost's own nodal solve
# must give the same within 10 ppm. The deck as written must also run on its
# own (ngspice -b deck.cir) and write |Z| and phase with the same minimum, its
# subcircuit named after the entry; where the entry gives a load capacitance,
# the deck's commented bench with CL in series must put the minimum at fL.
# Then a deck with spaces and non-ASCII in its name and folder, and one whose
# analysis cannot run, which must fail with a message.
#   spice_cross_check.sh WINE_RUN XTALHOST CATALOGUE_XML WORK_DIR ENTRY...
set -euo pipefail
wine_run=$1 xtalhost=$2 catalogue=$3 work=$4
shift 4
command -v ngspice >/dev/null || { echo "ngspice is not installed (scripts/install-deps.sh)"; exit 1; }
mkdir -p "$work"
failures=0

# "R1 C1 C0 L1 CL" of an entry, read from the catalogue file itself (CL 0
# where it gives none); fails when there is no such entry.
figures() {
  awk -v name="name=\"$1\"" 'BEGIN { RS = "</entry>" }
    index($0, name) {
      for (i = 1; i <= 5; ++i) {
        field = substr("R1C1C0L1CL", 2 * i - 1, 2)
        if (match($0, "<" field ">[^<]*</" field ">")) printf "%s ", substr($0, RSTART + 4, RLENGTH - 9)
        else printf "0 "
      }
      found = 1
    }
    END { exit !found }' "$catalogue"
}

# The data file that a deck's own run writes, as xtalhost names it in its
# output: "SPICE deck  FILE (ngspice -b writes RESULTS)".
results_of() { sed -n 's/^SPICE deck .*(ngspice -b writes \(.*\))$/\1/p' "$1"; }

# The frequency of the smallest |Z| in a data file of the deck's own run.
minimum() {
  awk 'NR > 1 && NF == 3 { if (n++ == 0 || $2 < best) { best = $2; at = $1 } } END { printf "%.6f", at }' "$1"
}

# near NAME GOT WANT STEP: GOT within STEP of WANT.
near() {
  if awk -v got="$2" -v want="$3" -v step="$4" 'BEGIN { d = got - want; exit !(d <= step && d >= -step) }'; then
    echo "  ok    $1 at $2 Hz, within $4 Hz of $3 Hz"
  else
    echo "  FAIL  $1 at $2 Hz, expected within $4 Hz of $3 Hz"
    failures=$((failures + 1))
  fi
}

# alone DIR DECK RESULTS: ngspice -b runs the deck in its folder and writes
# RESULTS there with the sweep's 4001 rows.
alone() {
  rm -f "$1/$3"
  if (cd "$1" && ngspice -b "$2" >"$2.alone.log" 2>&1) && [ -n "$3" ] && [ -s "$1/$3" ]; then
    rows=$(awk 'NR > 1 && NF == 3' "$1/$3" | wc -l)
    if [ "$rows" -eq 4001 ]; then
      echo "  ok    $2 runs on its own: $rows rows of |Z| and phase in $3"
    else
      echo "  FAIL  $2 on its own wrote $rows rows to $3, expected 4001"
      failures=$((failures + 1))
    fi
  else
    echo "  FAIL  $2 does not run on its own or writes no \"$3\": see $1/$2.alone.log"
    failures=$((failures + 1))
    return 1
  fi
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
  read -r _ c1 c0 l1 cl <<<"$values"
  read -r fs fp fl <<<"$(awk -v c1="$c1" -v c0="$c0" -v l1="$l1" -v cl="$cl" 'BEGIN {
    fs = 1 / (2 * 3.14159265358979323846 * sqrt(l1 * c1))
    printf "%.6f %.6f %.6f", fs, fs * sqrt(1 + c1 / c0), fs * sqrt(1 + c1 / (c0 + cl)) }')"

  deck=$work/$slug.cir
  "$wine_run" "$xtalhost" simulate "$entry" --tolerance 0 --spice "$deck" >"$work/$slug.txt"
  check "xtalhost fs (nodal solve)" "$(awk '$1 == "fs" { print $2 }' "$work/$slug.txt")" "$fs"
  check "xtalhost fp (nodal solve)" "$(awk '$1 == "fp" { print $2 }' "$work/$slug.txt")" "$fp"

  # The subcircuit is the entry's: its name made of the entry's letters and
  # digits (a hash after them where the name is not one as it stands).
  readable=$(sed -E 's/[^A-Za-z0-9]+/_/g; s/^_+//' <<<"$entry" | cut -c1-40 | sed -E 's/_+$//')
  subckt=$(awk '$1 == ".subckt" { print $2 }' "$deck")
  if [[ $subckt =~ ^${readable}(_[0-9a-f]{8})?$ ]] && grep -q -x "Xcrystal pin0 0 $subckt" "$deck" &&
    grep -q -x ".ends $subckt" "$deck"; then
    echo "  ok    the subcircuit is named after the entry: $subckt"
  else
    echo "  FAIL  the subcircuit \"$subckt\" is not named after \"$entry\", or not used so"
    failures=$((failures + 1))
  fi

  # The deck on its own: its control section runs the sweep and writes
  # frequency, |Z| and phase to the file xtalhost names, in the current folder.
  # Its sweep is 1/1000 of the fs-fp gap per step: fs within a step, or
  # within the 10 ppm of the other checks where that is wider.
  step=$(awk -v fs="$fs" -v fp="$fp" 'BEGIN { s = (fp - fs) / 1000; if (s < fs * 1e-5) s = fs * 1e-5; printf "%.6f", s }')
  results=$(results_of "$work/$slug.txt")
  if alone "$work" "$slug.cir" "$results"; then
    near "its |Z| minimum" "$(minimum "$work/$results")" "$fs" "$step"
  fi

  # The bench with the entry's load capacitance, uncommented in place of the
  # crystal alone: the minimum moves to fL.
  if awk -v cl="$cl" 'BEGIN { exit !(cl > 0) }'; then
    awk '/^Xcrystal pin0 0 / { print "*" $0; next }
      /^\*Xcrystal pin0 load / || /^\*Cload load 0 / { print substr($0, 2); next } { print }' \
      "$deck" >"$work/$slug.load.cir"
    if alone "$work" "$slug.load.cir" "$results"; then
      near "with CL in series, its |Z| minimum" "$(minimum "$work/$results")" "$fl" "$step"
    fi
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

# A deck whose name and folder hold spaces and non-ASCII letters: its data
# file is one word to ngspice, written where the deck runs.
echo "a deck named with spaces and non-ASCII, in a folder of such a name"
odd="$work/deck folder ü"
mkdir -p "$odd"
"$wine_run" "$xtalhost" simulate "$1" --tolerance 0 --spice "$odd/my xtal ü.cir" >"$odd/simulate.txt"
results=$(results_of "$odd/simulate.txt")
if [[ $results =~ ^[A-Za-z0-9_]+-impedance\.txt$ ]]; then
  echo "  ok    its data file is one word: $results"
else
  echo "  FAIL  its data file \"$results\" is not one word"
  failures=$((failures + 1))
fi
alone "$odd" "my xtal ü.cir" "$results" || true

# A deck whose analysis cannot run (a voltage source across the one that
# drives the pins) ends with status 1 and says so, writing nothing.
echo "a deck whose analysis does not run"
awk '{ print } /^Vpins / { print "Vshort pin0 0 DC 1" }' "$odd/my xtal ü.cir" >"$work/no-analysis.cir"
rm -f "$work/$results"
if (cd "$work" && ngspice -b no-analysis.cir >no-analysis.log 2>&1); then
  echo "  FAIL  ngspice ended with status 0: see $work/no-analysis.log"
  failures=$((failures + 1))
elif grep -q "error: the AC analysis gave no impedance: $results not written" "$work/no-analysis.log" &&
  [ ! -e "$work/$results" ]; then
  echo "  ok    it ends with status 1 and says so"
else
  echo "  FAIL  it failed without the deck's message, or wrote $results: see $work/no-analysis.log"
  failures=$((failures + 1))
fi

echo "$failures failures"
[ "$failures" -eq 0 ]
