#!/usr/bin/env bash
# xtalhost (under Wine) against bad input, broken libraries and nonsense
# catalogues: each case must end with its exit status and one clear message,
# never a crash or a hang (every run is bounded by a timeout). Then the Monte
# Carlo runs against the bounds their tolerance allows, check-catalogue on the
# sample (clean) and on the broken fixtures (every fault flagged), and a
# catalogue of 70 000 entries made here.
#   host_input_test.sh WINE_RUN XTALHOST LIBRARY_DOUBLES_DIR BROKEN_CATALOGUE WORK_DIR
set -uo pipefail
wine_run=$1 xtalhost=$2 doubles=$3 broken=$4 work=$5
# Beside the broken catalogue: one of nonsense figures, with Fnom and CL, and
# one whose fields are declared in another order.
nonsense=$(dirname "$broken")/nonsense/DBXtal.xml
order=$(dirname "$broken")/order/DBXtal.xml
mkdir -p "$work"
failures=0
# Long enough for the slowest case under a loaded machine; a hang ends here.
limit=${XTALHOST_TEST_TIMEOUT:-120}

run() { timeout "$limit" "$wine_run" "$xtalhost" "$@" 2>&1; }

report() {  # NAME OK DETAIL OUTPUT
  if [ "$2" = yes ]; then
    echo "ok    $1"
  else
    echo "FAIL  $1: $3"
    sed 's/^/      | /' <<<"$4" | head -n 20
    failures=$((failures + 1))
  fi
}

# expect NAME STATUS PATTERN ARGS...: the exit status and an extended regular
# expression that the output (stdout and stderr) must match. Nothing printed
# holds a raw ESC or BEL, which a terminal would act on.
expect() {
  local name=$1 status=$2 pattern=$3 output got
  shift 3
  output=$(run "$@")
  got=$?
  local ok=no
  [ "$got" -eq "$status" ] && grep -q -E -- "$pattern" <<<"$output" &&
    ! LC_ALL=C grep -q $'[\a\e]' <<<"$output" && ok=yes
  report "$name" $ok "status $got, expected $status, no raw ESC or BEL; output must match: $pattern" \
    "$output"
}

# refute NAME PATTERN ARGS...: the output must not match.
refute() {
  local name=$1 pattern=$2 output
  shift 2
  output=$(run "$@")
  local ok=yes
  grep -q -E -- "$pattern" <<<"$output" && ok=no
  report "$name" $ok "output must not match: $pattern" "$output"
}

printf '<catalogue>\n  <entry name="x">\n</catalogue>\n' >"$work/DBXtal.xml"
printf 'not a library\n' >"$work/notadll.dll"
cp "$(dirname "$broken")/../../../data/DBXtal.xml" "$work/other-name.xml" 2>/dev/null ||
  cp "$broken" "$work/other-name.xml"

# Libraries and files.
expect "missing plug-in" 1 "cannot load the plug-in .*nowhere.HepXtal\.dll" \
  --plugin nowhere/HepXtal.dll describe
expect "a library without the exports" 1 "is not a complete HepXtal plug-in: it lacks PElectro, Identity" \
  --plugin "$doubles/numconv.dll" describe
expect "missing catalogue library" 1 "cannot load the catalogue library .*nowhere.catalg\.dll" \
  --catalg nowhere/catalg.dll describe
expect "system texts are filled in" 1 "cannot load the plug-in .*notadll\.dll: .*notadll\.dll.*\(error 193\)" \
  --plugin "$work/notadll.dll" describe
refute "no system text keeps its %1" "%1" --plugin "$work/notadll.dll" describe
expect "unwritable sweep file says why" 1 "cannot write .*nowhere.sweep\.csv: No such file or directory" \
  simulate 5 --sweep nowhere/sweep.csv
for message in "^HepXtal report: 0101;HepXtal\.dll; StrHepToFloat=nil, error = 2$" \
  "InitParCompo did not expand the instance"; do
  expect "value-conversion library without StrHepToFloat: $message" 1 "$message" \
    --numconv "$doubles/numconv_without_StrHepToFloat.dll" simulate 5
done
expect "run-time error of the plug-in" 3 "InitParCompo raised an overflow error \(0xC0000095\)" \
  simulate "8 MHz HC-49" --first-id 65535

# The catalogue named is the one read, as a file or as its folder.
expect "catalogue folder missing" 1 "no catalogue file or folder .*nowhere" \
  --catalogue nowhere describe
expect "a file at the root that is not there" 1 "no catalogue file or folder \"/DBXtal\.xml\"" \
  check-catalogue /DBXtal.xml
expect "an empty catalogue path" 2 "--catalogue: an empty path names no catalogue" \
  --catalogue "" describe
expect "a catalogue the plug-in would not read" 1 "reads its catalogue only as DBXtal\.xml" \
  --catalogue "$work/other-name.xml" describe
expect "catalogue malformed" 1 "cannot read the catalogue: .*DBXtal\.xml.*line 3" \
  --catalogue "$work" print
expect "catalogue malformed, by file" 1 "cannot read the catalogue: .*DBXtal\.xml.*line 3" \
  --catalogue "$work/DBXtal.xml" describe
expect "catalogue by file for simulate" 0 "Instance +entry 1, \"8 MHz HC-49;\"" \
  --catalogue "$nonsense" simulate 1
expect "catalogue by folder for check-catalogue" 4 "entries with faults" check-catalogue "$(dirname "$broken")"

# The command line.
expect "help" 0 "Usage: xtalhost \[OPTIONS\] SUBCOMMAND" --help
expect "short help" 0 "Usage: xtalhost" -h
expect "command help shows defaults" 0 "--tolerance TEXT=0" simulate --help
expect "version" 0 "^xtalhost [0-9]+\.[0-9]+" --version
expect "unknown command" 2 "unknown command \"frobnicate\"" frobnicate
expect "no command" 2 "A subcommand is required" --lang 9
expect "unknown option" 2 "not expected: --no-such-option" describe --no-such-option
expect "option without its value" 2 "--runs" simulate 1 --runs
expect "runs out of range" 2 "--runs.*not in range" simulate 1 --runs -3
expect "runs not a number" 2 "--runs" simulate 1 --runs many
# Windows hands a program at most 32 766 characters of command line: the
# launcher at the top of the tree says so for a longer one, which Wine would
# end with status 1 and no word; one that fits exactly still runs.
top=$(cd "$(dirname "$0")/../../.." && pwd)
if [ "$xtalhost" -ef "$top/build/windows/tools/xtalhost.exe" ]; then
  # The program's path, quoted with its drive, and " simulate ".
  program=$top/build/windows/tools/xtalhost.exe
  fits=$((32766 - (${#program} + 4) - 10))
  for extra in 0 1; do
    name=$(head -c $((fits + extra)) /dev/zero | tr '\0' x)
    output=$(timeout "$limit" "$top/xtalhost" simulate "$name" 2>&1)
    got=$?
    if [ "$extra" = 0 ]; then
      ok=$([ "$got" = 1 ] && grep -q "no catalogue entry" <<<"$output" && echo yes)
    else
      ok=$([ "$got" = 2 ] && grep -q -E "^xtalhost: the command line has 32767 characters: Windows passes at most 32766 to a program \(argument 2 has $((fits + 1))\)$" <<<"$output" && echo yes)
    fi
    report "a command line of $((32766 + extra)) characters through the launcher" "${ok:-no}" \
      "status $got" "$(head -c 300 <<<"$output")"
  done
fi
expect "unknown entry" 1 "no catalogue entry \"No such crystal\" \(10 entries" \
  simulate "No such crystal"
expect "entry number beyond the catalogue" 1 "no catalogue entry \"11\"" simulate 11
# Names and values from outside, as messages and tables show them: a long one
# cut with its length said, control characters written out.
expect "a long entry name, cut with its length" 1 \
  "no catalogue entry \"x{32}\.\.\. \(30000 characters\)\" \(10 entries" \
  simulate "$(head -c 30000 /dev/zero | tr '\0' x)"
expect "control characters of an entry name written out" 1 \
  'no catalogue entry "\\x1B\[31mred\\x07" \(10 entries' simulate $'\e[31mred\a'
expect "control characters of a tolerance written out" 1 \
  'the plug-in reads "5\\x07" as 0 %' simulate 5 --tolerance $'5\a'
expect "control characters of an unknown command written out" 2 \
  'unknown command "\\x1B\[31mX"' $'\e[31mX'
expect "control characters of an argument CLI11 refuses written out" 2 \
  'not expected: \\x1B\[31mX\\x07' describe $'\e[31mX\a'
expect "a path's backslashes as they are" 1 \
  'no catalogue file or folder "C:\\nowhere\\x": ' --catalogue 'C:\nowhere\x' describe
expect "control characters of a path written out" 1 \
  'no catalogue file or folder "/nowhere/\\x1B": ' --catalogue $'/nowhere/\e' describe
expect "control characters of an output file's name written out" 1 \
  "^xtalhost: cannot write .*/deck\\\\x07\.cir: " simulate 5 --spice "$work/deck"$'\a'".cir"
expect "the deck's title is one line whatever the tolerance holds" 0 "tolerance" \
  simulate 5 --tolerance $'5;\n.control\necho INJECTED\n.endc' --spice "$work/title.cir"
ok=no
if [ "$(grep -c -i -x -e '.control' -e 'echo injected' "$work/title.cir")" = 1 ] &&
  head -n 1 "$work/title.cir" | grep -q -F '5;\n.control\necho INJECTED\n.endc;'; then ok=yes; fi
report "the deck's title holds the tolerance written out, and no line of it" $ok \
  "a line of the text became a line of the deck" "$(head -n 3 "$work/title.cir" 2>&1)"

# The tolerance: every form the plug-in's check keeps means the same number
# here; a text it changes is shown and warned about. A change of the value
# the expansion reads ("5%" read as 0 %) is no result: exit 1 after the
# warning, with a whole percent to write instead. A change of form only goes on.
expect "hexadecimal tolerance" 0 "checked to \"0x10;\": 16 %" simulate 5 --tolerance 0x10
while IFS='|' read -r typed advice; do
  expect "tolerance \"$typed\": the check's change is shown" 1 \
    "warning: the plug-in's check changed the tolerance \"$typed\" to \"0\"" \
    simulate 5 --tolerance "$typed"
  expect "tolerance \"$typed\": read as another value, refused" 1 \
    "^xtalhost: the plug-in reads \"$typed\" as 0 %; write a whole percent$advice$" \
    simulate 5 --tolerance "$typed"
done <<'EOF'
5%|, e.g. 5
10%|, e.g. 10
2.5|, e.g. 2
5.0|, e.g. 5
1e1|, e.g. 10
10 |, e.g. 10
-5| from 0 to 100, e.g. 5
101| from 0 to 100, e.g. 100
abc| from 0 to 100, e.g. 5
EOF
expect "tolerance \"0.0\": a change of form only goes on" 0 "checked to \"0;\": 0 %" \
  simulate 5 --tolerance 0.0
expect "tolerance \"5;\": the warning names the text the table shows" 0 \
  "warning: the tolerance \"5;\" holds a \";\": the plug-in checks the parameter text \"5;;\" and reads the tolerance from its first field, \"5\"" \
  simulate 5 --tolerance "5;"
expect "tolerance \"5;\": the table shows the same text" 0 "^Tolerance +\"5;;\" checked to \"5;;\": 5 %" \
  simulate 5 --tolerance "5;"
expect "a tolerance the parameter cell cannot hold" 1 \
  "the tolerance \"0000000000000005\" has 16 characters: a parameter cell holds 15" \
  simulate 5 --tolerance 0000000000000005
expect "tolerance 0 runs are all equal" 0 "all 20 runs give fs [0-9.]+ Hz, \+0\.0 ppm from fs at tolerance 0" \
  simulate 5 --runs 20

# Resonances that cannot be computed are an error naming the entry.
expect "values whose resonance underflows" 1 "entry 6 \"fs of inf\": the resonance .* cannot be computed" \
  --catalogue "$nonsense" simulate "fs of inf"
expect "values whose resonance overflows" 1 "entry 7 \"fs of 0\": the resonance .* cannot be computed" \
  --catalogue "$nonsense" simulate "fs of 0" --runs 10

# Monte Carlo: every accepted tolerance simulates, and each run's fs lies
# within what the tolerance allows: fs = 1/(2 pi sqrt(L1 C1)) with L1 and C1
# each varied by a factor in [1 - t, 1 + t), so fs / nominal lies in
# (1 / (1 + t), 1 / (1 - t)]. The zero-phase fs lies above the series
# branch's own resonance by parts per billion: a slack of 1e-6 above.
for tolerance in 0 5 50 100 0x10; do
  csv=$work/runs-$tolerance.csv
  output=$(run simulate 5 --tolerance "$tolerance" --runs 400 --seed 7 --runs-csv "$csv")
  got=$?
  verdict=$(awk -F, -v tolerance="$tolerance" '/^#/ || $1 == "run" { next }
    BEGIN { t = (tolerance == "0x10" ? 16 : tolerance) / 100 }
    $6 == "\"resonance\"" {
      ratio = 1 + $5 / 1e6; ++solved
      if (ratio <= 1 / (1 + t) - 1e-12 || (t < 1 && ratio > 1 / (1 - t) + 1e-6)) ++outside
      if (ratio < 0.95 || ratio > 1.05) ++beyond5
      next
    }
    { ++unsolved }
    END { printf "%d %d %d %d", solved, outside, beyond5, unsolved }' "$csv" 2>/dev/null)
  read -r solved outside beyond5 unsolved <<<"$verdict"
  ok=no
  if [ "$got" -eq 0 ] && [ "${solved:-0}" -ge 380 ] && [ "${outside:-1}" -eq 0 ] &&
    [ $((solved + unsolved)) -eq 400 ]; then ok=yes; fi
  # A tolerance of 16 % reaches beyond 5 % in some of 400 runs.
  if [ "$tolerance" = 0x10 ] && [ "${beyond5:-0}" -eq 0 ]; then ok=no; fi
  report "runs at tolerance $tolerance within their bounds" $ok \
    "status $got; solved ${solved:-?}, outside the bounds ${outside:-?}, unsolved ${unsolved:-?}" "$output"
done
# The runs' file names what they are measured against, and the histogram
# draws them so: against fs at tolerance 0, with the entry's Fnom and its fL
# at tolerance 0 marked (gnuplot's text terminal shows the labels).
runs=$work/runs-5.csv
reference() { awk -v name="$1" '$1 == "#" && $2 == name { print $3 }' "$runs"; }
ok=no
fs0=$(reference fs_at_tolerance_0_hz) fnom=$(reference fnom_hz) fl=$(reference fl_at_tolerance_0_hz)
if [[ $fs0 == 7988763.9* && $fnom == 8000000.000000 && $fl == 800000[12].* ]] &&
  awk -F, -v fs0="$fs0" '$6 == "\"resonance\"" { d = ($4 / fs0 - 1) * 1e6 - $5; if (d > 1e-3 || d < -1e-3) bad = 1; ++n }
    END { exit bad || n == 0 }' "$runs"; then ok=yes; fi
report "the runs' file: fs at tolerance 0, Fnom and fL, each run against fs at tolerance 0" $ok \
  "got fs0 '$fs0', fnom '$fnom', fl '$fl'" "$(head -5 "$runs" 2>&1)"
if command -v gnuplot >/dev/null; then
  rm -f "$work/histogram.txt"
  plot=$(gnuplot -e "csv='$runs'; png='$work/histogram.txt'; title='runs'; terminal='dumb size 160,40'; fs0=$fs0; fnom=$fnom; fl=$fl" \
    "$(dirname "$0")/../histogram.gp" 2>&1 && cat "$work/histogram.txt")
  for label in "fs − fs at tolerance 0 \(%\)" "Fnom 8000000\.000 Hz" "fL 800000[12]\.[0-9]{3} Hz"; do
    ok=no
    grep -q -E "$label" <<<"$plot" && ok=yes
    report "the fs histogram shows: $label" $ok "gnuplot's drawing lacks it" "$plot"
  done
else
  report "the fs histogram" no "gnuplot is not installed (scripts/install-deps.sh)" ""
fi
expect "describe as JSON" 0 "\"entries\": \[" --json describe
# --json holds for every command: stdout is JSON and nothing else, one object
# (its first line "{", its last "}"), or for print one object per print line.
json_lines='^\{"line":[0-9]+,"number_a":-?[0-9.]+,"number_b":-?[0-9.]+,"text":"[^"]*"\}$'
for command in describe print "simulate 5" check-catalogue; do
  # shellcheck disable=SC2086
  output=$(timeout "$limit" "$wine_run" "$xtalhost" --json $command 2>/dev/null)
  case $command in
    print) ok=$(grep -v -c -E "$json_lines" <<<"$output") ;;
    *) ok=$([ "$(head -n 1 <<<"$output")" = "{" ] && [ "$(tail -n 1 <<<"$output")" = "}" ] && echo 0) ;;
  esac
  report "--json $command gives JSON only" "$([ "$ok" = 0 ] && echo yes)" \
    "stdout is not JSON alone" "$output"
done
expect "print --json: one object per print line, numbers as the table" 0 \
  '^\{"line":11,"number_a":0\.0,"number_b":-1\.0,"text":"HepXtal Ozy V16\.0 ' --json print
expect "simulate as JSON, runs included" 0 "\"fs_at_tolerance_0_hz\": 7988763\.9" \
  --json simulate 5 --tolerance 5 --runs 5
expect "runs without a resonance are counted, not fatal" 0 \
  "[0-9]+ runs drew values without a series and parallel resonance: not solved" \
  --catalogue "$nonsense" simulate "8 MHz HC-49 with R1 of 1.7 kOhm" --tolerance 50 --runs 200
# The same seed, the same choices of element index and first id; the
# plug-in's draws stay its own.
for copy in a b; do
  run simulate 5 --tolerance 5 --runs 20 --seed 11 --runs-csv "$work/seeded-$copy.csv" >/dev/null
done
# A column of the runs, without the file's "#" lines and header.
column() { grep -v -e '^#' -e '^run,' "$2" 2>/dev/null | cut -d, -f"$1"; }
choices() { column 2,3 "$1"; }
ok=no
if [ -s "$work/seeded-a.csv" ] && [ "$(choices "$work/seeded-a.csv")" = "$(choices "$work/seeded-b.csv")" ] &&
  [ "$(column 4 "$work/seeded-a.csv")" != "$(column 4 "$work/seeded-b.csv")" ] &&
  [ "$(choices "$work/seeded-a.csv" | sort -u | wc -l)" -gt 2 ]; then ok=yes; fi
report "--seed repeats this host's choices, not the plug-in's draws" $ok \
  "the runs' element index and first id differ between two runs of seed 11" "$(head -5 "$work/seeded-a.csv" 2>&1)"
# The choices follow the seed: another seed, other choices; a given first id
# is every run's, and the element index is still chosen.
run simulate 5 --tolerance 5 --runs 20 --seed 12 --runs-csv "$work/seeded-c.csv" >/dev/null
run simulate 5 --tolerance 5 --runs 20 --seed 11 --first-id 9 --runs-csv "$work/seeded-d.csv" >/dev/null
ok=no
if [ -s "$work/seeded-c.csv" ] && [ "$(choices "$work/seeded-a.csv")" != "$(choices "$work/seeded-c.csv")" ] &&
  [ "$(column 3 "$work/seeded-d.csv" | sort -u)" = 9 ] &&
  [ "$(column 2 "$work/seeded-d.csv" | sort -u | wc -l)" -gt 3 ]; then ok=yes; fi
report "--seed: another seed chooses otherwise; --first-id fixes the id alone" $ok \
  "seed 12 chose as seed 11 did, or --first-id 9 was not every run's" "$(head -5 "$work/seeded-d.csv" 2>&1)"
expect "the runs say whose draws the values are" 0 \
  "element values: the plug-in's own draws, from its clock at every expansion; they differ from run to run, and no seed repeats them" \
  simulate 5 --runs 2 --seed 3
expect "the largest seed" 0 "this host's choices from seed 18446744073709551615 \(--seed 18446744073709551615 repeats them\)" \
  simulate 5 --runs 2 --seed 18446744073709551615
for seed in -1 18446744073709551616 1.5 +7 ""; do
  expect "seed \"$seed\" refused" 2 "--seed: \"${seed//+/\\+}\" is not a whole number from 0 to 18446744073709551615" \
    simulate 5 --runs 2 --seed "$seed"
done

# check-catalogue.
# The sample: every entry meets its nominal within 100 ppm but the measured
# 20 MHz crystal, whose source says that it misses its marking.
expect "sample catalogue: one entry off nominal" 4 "^1 of 10 entries with faults, 0 catalogue faults$" check-catalogue
expect "sample catalogue: the measured 20 MHz entry" 4 \
  "OFF NOMINAL: fL 2\.00163e\+07 Hz is 816\.02 ppm from the nominal 2e\+07 Hz \(more than 100\)" check-catalogue
expect "sample catalogue: the 77.5 kHz entry meets its nominal" 4 \
  "nominal 77500\.000 Hz, series mode: fL 77(499\.9|500\.0)[0-9]+ Hz, [-+]0\.0 ppm" check-catalogue
expect "check-catalogue says its limit of fL from Fnom" 0 "more than ±100 ppm from its Fnom" check-catalogue --help
expect "sample entries meet their nominal" 4 "nominal 8000000\.000 Hz, CL 4\.02 pF: fL 8000001\.[0-9]+ Hz, \+0\.2 ppm" \
  check-catalogue
for fault in \
  "UNUSABLE: gives 3 of the 4 numeric fields" \
  "UNUSABLE: C0 = 0 F is not a positive value" \
  "the name contains \";\"" \
  "the name has 300 characters" \
  "fs 7988763\.8" \
  "^4 of 5 entries with faults, 0 catalogue faults$"; do
  expect "broken catalogue: $fault" 4 "$fault" check-catalogue "$broken"
done
for fault in \
  "UNUSABLE: L1 = 0 H is not a positive value" \
  "IMPLAUSIBLE: fs inf Hz lies outside 1 kHz to 1 GHz" \
  "IMPLAUSIBLE: fs 0 Hz lies outside" \
  "IMPLAUSIBLE: fs 1\.59156e\+159 Hz lies outside" \
  "IMPLAUSIBLE: Q 9\.22331 lies outside" \
  "OFF NOMINAL: fL 7\.98876e\+06 Hz is -1404\.52 ppm from the nominal" \
  "^10 of 11 entries with faults, 0 catalogue faults$"; do
  expect "nonsense figures: $fault" 4 "$fault" check-catalogue "$nonsense"
done
expect "fields declared in another order" 4 \
  "CATALOGUE: numeric field 0 is declared \"L1\": the plug-in reads it by position as R1" \
  check-catalogue "$order"
expect "check-catalogue as JSON" 4 "\"faulty_entries\": 10" --json check-catalogue "$nonsense"

# A file the catalogue library refuses for a value that is no number: every
# such value is named at its entry, with its line and column, and the other
# faults of the file come in the same run. A fault of the document after
# them ends the list; one before any is the library's refusal alone.
unread=$work/unread
mkdir -p "$unread/document" "$unread/first"
awk 'BEGIN {
  print "<catalogue>"
  split("R1 C1 C0 L1 Fnom CL", names, " ")
  for (i = 1; i <= 6; ++i) printf "<field name=\"%s\"/>", names[i]
  print ""
  split("A:8:20f:4.02e-12 B:8:2.7e-14:4p C:-8:2.7e-14:4.02e-12 D:8:2.7e-14:4.02e-12", entries, " ")
  for (i = 1; i <= 4; ++i) {
    split(entries[i], e, ":")
    printf "<entry name=\"%s\"><R1>%s</R1><C1>%s</C1><C0>5.57e-12</C0><L1>0.0147</L1><Fnom>8e6</Fnom><CL>%s</CL></entry>\n", e[1], e[2], e[3], e[4]
  }
  print "</catalogue>"
}' >"$unread/DBXtal.xml"
sed 's#^</catalogue>#<crystal/>\n&#' "$unread/DBXtal.xml" >"$unread/document/DBXtal.xml"
printf '<catalogue>\n<entry name="x">\n</catalogue>\n' >"$unread/first/DBXtal.xml"
while IFS='|' read -r name pattern; do
  expect "values that are no number: $name" 4 "$pattern" check-catalogue "$unread"
done <<'EOF'
the library's refusal|^  CATALOGUE: the catalogue library cannot read it: .*line 3, column 28: entry "A": C1 "20f" is not a number$
the first at its entry|^     UNREADABLE: line 3, column 28: entry "A": C1 "20f" is not a number$
the next at its entry|^     UNREADABLE: line 4, column 92: entry "B": CL "4p" is not a number$
another fault in the same run|^     UNUSABLE: R1 = -8 Ω is not a positive value$
the count|^3 of 4 entries with faults, 1 catalogue faults$
EOF
while IFS='|' read -r name pattern; do
  expect "values that are no number, then a fault of the document: $name" 4 "$pattern" \
    check-catalogue "$unread/document"
done <<'EOF'
the values|^  CATALOGUE: line 4, column 92: entry "B": CL "4p" is not a number$
the document's fault last|^  CATALOGUE: line 7, column 2: unknown element <crystal> in <catalogue>$
the count|^0 of 0 entries with faults, 4 catalogue faults$
EOF
expect "a file whose first fault ends the load" 1 \
  "^xtalhost: cannot read the catalogue: .*line 3, column 13: an end tag does not match" \
  check-catalogue "$unread/first"

# Names that more than one entry has: each flagged with the others, and
# refused by simulate, where a number still chooses.
shared=$work/shared
mkdir -p "$shared"
awk 'BEGIN {
  print "<catalogue>"
  split("R1 C1 C0 L1", names, " ")
  for (i = 1; i <= 4; ++i) printf "<field name=\"%s\"/>\n", names[i]
  split("dup solo dup many many many many many", entries, " ")
  for (i = 1; i <= 8; ++i)
    printf "<entry name=\"%s\"><R1>8</R1><C1>2.7e-14</C1><C0>5.57e-12</C0><L1>0.0147</L1></entry>\n", entries[i]
  print "</catalogue>"
}' >"$shared/DBXtal.xml"
while IFS='|' read -r name pattern; do
  expect "shared names: $name" 4 "$pattern" check-catalogue "$shared"
done <<'EOF'
entry 1 listed|^  1  dup$
entry 1 flagged|AMBIGUOUS: the name is also that of entry 3: a choice by name cannot tell them apart
entry 3 flagged|AMBIGUOUS: the name is also that of entry 1: a choice by name cannot tell them apart
five of a name|AMBIGUOUS: the name is also that of entries 4, 5, 6 and 1 more: a choice
the count|^7 of 8 entries with faults, 0 catalogue faults$
EOF
expect "shared names: simulate refuses the name" 1 \
  "the name \"dup\" is that of entries 1 and 3: give the number of the one meant" \
  --catalogue "$shared" simulate dup
expect "shared names: simulate takes the number" 0 "Instance +entry 3, \"dup;\"" \
  --catalogue "$shared" simulate 3
expect "shared names: a name of one entry still chooses" 0 "Instance +entry 2, \"solo;\"" \
  --catalogue "$shared" simulate solo

# Values that round up into the next SI prefix are written with it: an
# inductor and a resistor of 0.9999996 read "1 H" and "1 Ω", never "1000 mH".
carry=$work/carry
mkdir -p "$carry"
printf '%s\n' '<catalogue>' '<field name="R1"/><field name="C1"/><field name="C0"/><field name="L1"/>' \
  '<entry name="near 1"><R1>0.9999996</R1><C1>2.7e-14</C1><C0>5.57e-12</C0><L1>0.9999996</L1></entry>' \
  '</catalogue>' >"$carry/DBXtal.xml"
expect "a value that rounds up takes the next prefix" 0 "R1 1 Ω  C1 27 fF  C0 5\.57 pF  L1 1 H$" \
  check-catalogue "$carry"
refute "no value is written 1000 of a smaller prefix" " 1000 m" --catalogue "$carry" simulate 1 \
  --tolerance 0

# 70 000 entries: every one listed, an entry beyond 65 536 refused with the
# reason, and both limits reported by check-catalogue.
# catalogue FOLDER COUNT PREFIX DIGITS: COUNT entries of the 8 MHz figures,
# named PREFIX and the entry's number in DIGITS digits.
catalogue() {
  mkdir -p "$1"
  awk -v count="$2" -v prefix="$3" -v digits="$4" 'BEGIN {
    print "<catalogue>"
    split("R1 C1 C0 L1", names, " ")
    for (i = 1; i <= 4; ++i) printf "<field name=\"%s\"/>\n", names[i]
    for (i = 1; i <= count; ++i)
      printf "<entry name=\"%s%0*d\"><R1>8</R1><C1>2.7e-14</C1><C0>5.57e-12</C0><L1>0.0147</L1></entry>\n", prefix, digits, i
    print "</catalogue>"
  }' >"$1/DBXtal.xml"
}
big=$work/big
catalogue "$big" 70000 "crystal " 5
expect "70000 entries: describe lists them all" 0 "^  70000  crystal 70000$" --catalogue "$big" describe
expect "70000 entries: an entry beyond 65536" 1 "entry 66000 cannot be placed: an instance's catalogue index is 16-bit" \
  --catalogue "$big" simulate "crystal 66000"
expect "70000 entries: the last placeable entry" 0 "Instance +entry 65536, \"crystal 65536;\"" \
  --catalogue "$big" simulate 65536
expect "70000 entries: check-catalogue sees both limits" 4 \
  "CATALOGUE: entries 65537 to 70000 cannot be placed" --catalogue "$big" check-catalogue
expect "70000 entries: the print lines' limit" 4 \
  "CATALOGUE: the listing takes 1050008 units in English: the plug-in's print lines stop after entry 19999 of 70000" \
  --catalogue "$big" check-catalogue

# The print lines of a catalogue whose listing passes the plug-in's 300 000
# units: the shortest such catalogue, 1200 entries of 255 characters.
long=$work/long
catalogue "$long" 1200 "$(printf 'x%.0s' {1..250}) " 4
expect "long names: print says where its lines stop" 0 \
  "print lines stop after entry 1167 of 1200: the plug-in builds them from a listing of at most 299999 units" \
  --catalogue "$long" print

# Special files as outputs, for each option that writes one: a link is
# written through (the link stays, the file it leads to gets the bytes), a
# FIFO with a reader and a device node get the bytes as a stream and stay.
special=$work/special
rm -rf "$special"
mkdir -p "$special"
holds() {  # NAME CONDITION...: a shell test
  local name=$1
  shift
  if "$@"; then report "$name" yes "" ""; else report "$name" no "does not hold" ""; fi
}
for option in --runs-csv --sweep --spice; do
  case $option in
    --runs-csv) start="# fs_at_tolerance_0_hz" ;;
    --sweep) start="# fs" ;;
    --spice) start="* " ;;
  esac
  starts() { [ "$(head -c ${#start} "$1" 2>/dev/null)" = "$start" ]; }
  name=${option#--}
  echo old >"$special/$name-target"
  ln -s "$name-target" "$special/$name-link"
  run simulate 5 --runs 3 "$option" "$special/$name-link" >/dev/null
  holds "$option through a link: the link stays" test -L "$special/$name-link"
  holds "$option through a link: its file written" starts "$special/$name-target"
  mkfifo "$special/$name-fifo"
  timeout 60 cat "$special/$name-fifo" >"$special/$name-taken" &
  reader=$!
  run simulate 5 --runs 3 "$option" "$special/$name-fifo" >/dev/null
  wait "$reader"
  holds "$option to a FIFO: written as a stream" starts "$special/$name-taken"
  holds "$option to a FIFO: the FIFO stays" test -p "$special/$name-fifo"
  if mknod "$special/$name-null" c 1 3 2>/dev/null; then
    expect "$option to a device node" 0 "" simulate 5 --runs 3 "$option" "$special/$name-null"
    holds "$option to a device node: the node stays" test -c "$special/$name-null"
  fi
done
holds "no temporary file left by special outputs" test -z "$(find "$special" -name '*.partial-*')"

echo "$failures failures"
[ "$failures" -eq 0 ]
