#!/usr/bin/env bash
# xtalhost (under Wine) against bad input and broken libraries: each case
# must end with its exit status and one clear message, never a crash. Then
# check-catalogue on the sample (clean) and on the broken fixture (every fault
# flagged).
#   host_input_test.sh WINE_RUN XTALHOST LIBRARY_DOUBLES_DIR BROKEN_CATALOGUE WORK_DIR
set -uo pipefail
wine_run=$1 xtalhost=$2 doubles=$3 broken=$4 work=$5
mkdir -p "$work"
failures=0

# expect NAME STATUS PATTERN ARGS...: the exit status and an extended regular
# expression that the output (stdout and stderr) must match.
expect() {
  local name=$1 status=$2 pattern=$3 output got
  shift 3
  output=$("$wine_run" "$xtalhost" "$@" 2>&1)
  got=$?
  if [ "$got" -eq "$status" ] && grep -q -E -- "$pattern" <<<"$output"; then
    echo "ok    $name"
  else
    echo "FAIL  $name: status $got, expected $status; output must match: $pattern"
    sed 's/^/      | /' <<<"$output" | head -n 20
    failures=$((failures + 1))
  fi
}

printf '<catalogue>\n  <entry name="x">\n</catalogue>\n' >"$work/DBXtal.xml"

expect "missing plug-in" 1 "cannot load the plug-in .*nowhere.HepXtal\.dll" \
  --plugin nowhere/HepXtal.dll describe
expect "a library without the exports" 1 "is not a complete HepXtal plug-in: it lacks PElectro, Identity" \
  --plugin "$doubles/numconv.dll" describe
expect "missing catalogue library" 1 "cannot load the catalogue library .*nowhere.catalg\.dll" \
  --catalg nowhere/catalg.dll describe
expect "catalogue folder missing" 1 "cannot read the catalogue: catalogue folder .*nowhere.* does not exist" \
  --catalogue nowhere describe
expect "catalogue malformed" 1 "cannot read the catalogue: .*DBXtal\.xml.*line 3" \
  --catalogue "$work" print
expect "unknown entry" 1 "no catalogue entry \"No such crystal\" \(10 entries" \
  simulate "No such crystal"
expect "entry number beyond the catalogue" 1 "no catalogue entry \"11\"" simulate 11
expect "unknown command" 2 "unknown command frobnicate" frobnicate
expect "option without its value" 2 "--runs needs a value" simulate 1 --runs
for message in "^HepXtal report: 0101;HepXtal\.dll; StrHepToFloat=nil, error = 2$" \
  "InitParCompo did not expand the instance"; do
  expect "value-conversion library without StrHepToFloat: $message" 1 "$message" \
    --numconv "$doubles/numconv_without_StrHepToFloat.dll" simulate 5
done
expect "run-time error of the plug-in" 3 "InitParCompo raised an overflow error \(0xC0000095\)" \
  simulate "8 MHz HC-49" --first-id 65535
expect "unwritable sweep file" 1 "cannot write .*nowhere.sweep\.csv" \
  simulate 5 --sweep nowhere/sweep.csv

expect "sample catalogue is clean" 0 "^0 of 10 entries unusable$" check-catalogue
for fault in \
  "gives 3 of the numeric fields R1, C1, C0, L1" \
  "C0 = 0 F is not a positive value" \
  "the name contains \";\"" \
  "the name has 300 characters" \
  "fs 7988763\.8" \
  "^4 of 5 entries unusable$"; do
  expect "broken catalogue: $fault" 1 "$fault" check-catalogue "$broken"
done

echo "$failures failures"
[ "$failures" -eq 0 ]
