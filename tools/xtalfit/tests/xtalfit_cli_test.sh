#!/usr/bin/env bash
# xtalfit from outside: exit statuses and messages, --dump, the reports, the
# plot and deck, the catalogue update, several files at once, and nothing
# written whenever an input is bad.
#   xtalfit_cli_test.sh XTALFIT TESTS_DIR CATALOGUE WORK_DIR NATIVE [RUNNER]
# NATIVE is 1 where gnuplot and ngspice run beside xtalfit, 0 for the Windows
# build under Wine, where --plot must fail cleanly instead. RUNNER runs the
# program (cmake/wine-run.sh for the Windows build).
set -uo pipefail
xtalfit=$1 tests=$2 catalogue=$3 work=$4 native=$5
runner=()
[ $# -ge 6 ] && [ -n "$6" ] && runner=("$6")
sweep=$tests/data/crystal-10MHz-25C.s2p
corpus=$tests/corpus
rm -rf "$work"
mkdir -p "$work"
failures=0

# Every run is bounded: a wait that does not end fails its case.
limit=${XTALFIT_TEST_TIMEOUT:-120}
run() { timeout "$limit" "${runner[@]}" "$xtalfit" "$@"; }

# expect NAME STATUS PATTERN ARGS...: the exit status, and an extended regular
# expression that stdout and stderr together must match.
expect() {
  local name=$1 status=$2 pattern=$3 output got
  shift 3
  output=$(run "$@" 2>&1)
  got=$?
  if [ "$got" -eq "$status" ] && grep -q -E -- "$pattern" <<<"$output"; then
    echo "ok    $name"
  else
    echo "FAIL  $name: status $got, expected $status; output must match: $pattern"
    sed 's/^/      | /' <<<"$output" | head -n 20
    failures=$((failures + 1))
  fi
}

# check NAME CONDITION...: a shell test.
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok    $name"
  else
    echo "FAIL  $name"
    failures=$((failures + 1))
  fi
}

expect "version" 0 "^xtalfit [0-9]+\.[0-9]+" --version
expect "help names the fixtures" 0 "series, shunt, reflection, pi or impedance" --help
expect "no file" 2 "FILE is required" --json
expect "unknown option" 2 "--frobnicate" --frobnicate "$sweep"
expect "unknown fixture" 2 "--fixture: \"bridge\" is none of" --fixture bridge "$sweep"
expect "window backwards" 2 "--window: the first frequency must be below the second" \
  --window 10.01M:9.99M "$sweep"
expect "window not a range" 2 "--window: \"10M\" is not F1:F2" --window 10M "$sweep"
expect "termination without pi" 2 "--termination needs --fixture pi" --termination 25 "$sweep"
expect "json and csv" 2 "--json and --csv: choose one" --json --csv "$sweep"
expect "replace without a catalogue" 2 "--replace goes with --add-to" --replace "$sweep"
expect "plot of two files" 2 "--plot draws one FILE" --plot "$work/p.png" "$sweep" "$sweep"
expect "catalogue without a name" 2 "--add-to needs --name" --add-to "$work/DBXtal.xml" "$sweep"
expect "dump with a report option" 2 "--dump reads one FILE" --dump --json "$sweep"

# --dump: what was read, one row per frequency, with the reader's note.
run --dump "$sweep" >"$work/dump.csv" 2>"$work/dump.err"
check "dump exits 0" test $? -eq 0
check "dump has a header and 6401 rows" test "$(wc -l <"$work/dump.csv")" -eq 6402
check "dump header" test "$(head -n 1 "$work/dump.csv")" = \
  "f_hz,s11_re,s11_im,s21_re,s21_im,s12_re,s12_im,s22_re,s22_im,z0_ohm"
check "dump of the rebuilt grid" grep -q -E "^10000031\.25," "$work/dump.csv"
check "dump notes the rebuilt frequencies" grep -q "note: .*uniform grid" "$work/dump.err"
expect "dump of a 2.0 file in 21_12 order" 0 "^2e\+09,211,0,221,0,212,0,222,0,50$" \
  --dump "$corpus/ex_3.ts"
# The dump reads back: the same sweep, the same fit to the bit (its cells from
# the fixture to the warnings; the dump needs no grid rebuilt, the file did).
fitCells() { run --csv "$1" | awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == "warning_codes") last = i - 1 }
  NR == 2 { for (i = 2; i <= last; ++i) printf "%s,", $i; print "" }'; }
fitCells "$sweep" >"$work/fit-of-file.csv"
fitCells "$work/dump.csv" >"$work/fit-of-dump.csv"
check "the dump fits as the file does" cmp -s "$work/fit-of-file.csv" "$work/fit-of-dump.csv"
run --dump "$work/dump.csv" >"$work/dump-again.csv" 2>/dev/null
check "the dump of the dump is the dump" cmp -s "$work/dump.csv" "$work/dump-again.csv"
# frequency,re,im: the unit from --frequency-unit, refused without it.
awk -F, 'NR == 1 { print "frequency,re,im"; next } { printf "%.10f,%s,%s\n", $1 / 1e6, $4, $5 }' \
  "$work/dump.csv" >"$work/reim.csv"
expect "frequency, re, im without a unit" 1 "reim\.csv:1:1: .*give --frequency-unit" "$work/reim.csv"
expect "frequency, re, im in MHz" 0 "fs +10003[0-9]{3}\.[0-9]{3} Hz" --frequency-unit MHz "$work/reim.csv"
expect "a frequency unit of none of four" 2 "--frequency-unit: \"THz\" is none of" \
  --frequency-unit THz "$work/reim.csv"

# A scalar analyser's |S21| in dB (the measured sweep's, from its dump): read,
# dumped as a linear magnitude, fitted by |S21| alone without a word of a
# phase; an absolute level is refused where it stands.
awk -F, 'NR > 1 { printf "%s,%.6f\n", $1, 10 * log($4 * $4 + $5 * $5) / log(10) }' \
  "$work/dump.csv" | { echo "Frequency (Hz),Level (dB)"; cat; } >"$work/scalar.csv"
expect "dump of a scalar sweep" 0 "^f_hz,s21_mag" --dump "$work/scalar.csv"
run --json "$work/scalar.csv" >"$work/scalar.json" 2>&1
check "scalar sweep fitted" grep -q '"fixture": *"series"' "$work/scalar.json"
check "scalar sweep without a phase warning" test "$(grep -c 'phase of S21' "$work/scalar.json")" -eq 0
printf 'f_hz,Level (dBm)\n1,-30\n' >"$work/dbm.csv"
expect "absolute level refused" 1 "dbm\.csv:1:6: .*absolute level" "$work/dbm.csv"

# Bad input: a message with file, line and column, status 1, nothing written.
cp "$catalogue" "$work/DBXtal.xml"
printf '# Hz S RI R 50\n1 0 0 0 0 0 0 0 0\n2 0 0 0 0 x 0 0 0\n' >"$work/bad.s2p"
outputs=(--plot "$work/out.png" --spice "$work/out.cir" -o "$work/out.json" --json
  --add-to "$work/DBXtal.xml" --name "never")
expect "malformed file" 1 "^xtalfit: .*bad\.s2p:3:11: a number expected, found \"x\"" \
  "${outputs[@]}" "$work/bad.s2p"
check "the report names the file not fitted" grep -q -E \
  '"error": ".*bad\.s2p:3:11: a number expected' "$work/out.json"
expect "four ports" 1 "ex_4\.ts:7:19: 4-port data" "${outputs[@]}" "$corpus/ex_4.ts"
expect "one bad file among good ones" 1 "bad\.s2p:3:11" --csv "$sweep" "$work/bad.s2p" "$sweep"
expect "missing file" 1 "nowhere\.s2p: cannot open" "$work/nowhere.s2p"
expect "not a sweep by its name" 1 "notes\.txt: not a sweep file by its name" "$work/notes.txt"
expect "output over an input" 1 "--output .* is an input file" -o "$sweep" "$sweep"

# Special files as inputs never block: a FIFO is read as a stream, a device,
# a file beyond the size limit (told by its size, before it is read) and a
# FIFO as the catalogue are refused. Under Wine a FIFO without a writer reads
# as empty at once; natively its reader waits 10 s for a writer.
mkfifo "$work/fifo.s2p" "$work/fifo-catalogue.xml"
timeout 30 cat "$sweep" >"$work/fifo.s2p" &
run --dump "$work/fifo.s2p" >"$work/fifo-dump.csv" 2>/dev/null
check "dump of a FIFO read as a stream" test "$(wc -l <"$work/fifo-dump.csv")" -eq 6402
if [ "$native" = 1 ]; then nobody_writes="nothing came for 10 s"; else nobody_writes="no data"; fi
expect "FIFO without a writer" 1 "fifo\.s2p.*$nobody_writes" "${outputs[@]}" "$work/fifo.s2p"
ln -s /dev/zero "$work/zero.s2p"
expect "a device behind a sweep's name" 1 "zero\.s2p: a device, not a file" "${outputs[@]}" \
  "$work/zero.s2p"
truncate -s 2G "$work/sparse.s2p"
expect "2 GiB of nothing refused by its size" 1 \
  "sparse\.s2p: larger than 256 MiB \(2147483648 bytes\)" "${outputs[@]}" "$work/sparse.s2p"
expect "a FIFO as the catalogue" 1 "fifo-catalogue\.xml: cannot read: a FIFO \(named pipe\), not a file" \
  --add-to "$work/fifo-catalogue.xml" --name never "$sweep"
# A stream past the limit holds about the limit at most: 3 x 256 MiB at the
# peak (measured natively; Wine's own memory would hide the program's, and
# ThreadSanitizer's shadow memory, XTALFIT_SHADOW_MEMORY=1, the program's).
if [ "$native" = 1 ] && [ "${XTALFIT_SHADOW_MEMORY:-0}" = 0 ] && [ -x /usr/bin/time ]; then
  timeout 30 head -c 300M /dev/zero >"$work/fifo.s2p" &
  /usr/bin/time -f "%M" -o "$work/peak.txt" timeout "$limit" "$xtalfit" --dump "$work/fifo.s2p" \
    >/dev/null 2>&1
  peak=$(tail -n 1 "$work/peak.txt")
  check "a 300 MiB stream peaks at $peak KiB, at most 3 x 256 MiB" test "$peak" -le $((3 * 256 * 1024))

  # Files as long as the limit admits, of many short rows: a reader stops at
  # the 2 000 001st point, and the longest sweep read is dumped, all within 3 x
  # 256 MiB. The peak is the program's: AddressSanitizer's quarantine, which
  # keeps up to 256 MiB of freed blocks of its own, is off for it. (The fit of
  # 2 000 000 points, a minute under the sanitizers, is measured by make bench.)
  #   peak NAME STATUS PATTERN FILE ARGS...: the run's status, its message and
  #   its peak.
  peak() {
    local name=$1 status=$2 pattern=$3 file=$4 got kib
    shift 4
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" /usr/bin/time -f "%M" \
      -o "$work/peak.txt" timeout "$limit" "$xtalfit" "$@" "$file" >"$work/peak.out" 2>&1
    got=$?
    kib=$(tail -n 1 "$work/peak.txt")
    check "$name: status $got" test "$got" -eq "$status"
    check "$name: says so" grep -q -E -- "$pattern" "$work/peak.out"
    check "$name peaks at $kib KiB, at most 3 x 256 MiB" test "$kib" -le $((3 * 256 * 1024))
  }
  seq -f '%.0f 1 0' 10000000 29999999 | { echo "# Hz S RI R 50"; cat; } >"$work/rows.s1p"
  too_long="more than 2000000 frequencies: xtalfit reads sweeps of at most 2000000 points"
  peak "20 million one-port rows (260 MB) dumped" 1 "rows\.s1p:2000002:1: $too_long" \
    "$work/rows.s1p" --dump
  peak "20 million one-port rows fitted" 1 "rows\.s1p:2000002:1: $too_long" "$work/rows.s1p"
  rm -f "$work/rows.s1p"
  seq -f '%.0f,1,0' 10000000 29999999 | { echo "f_hz,r_ohm,x_ohm"; cat; } >"$work/rows.csv"
  peak "20 million CSV rows fitted" 1 "rows\.csv:2000002:1: $too_long" "$work/rows.csv"
  rm -f "$work/rows.csv"
  {
    printf '[Version] 2.0\n# Hz S RI R 50\n[Number of Ports] 2\n[Two-Port Data Order] 12_21\n'
    printf '[Number of Frequencies] 2000000\n[Network Data]\n'
    seq -f '%.0f 0.012345678901 -0.01234567890 0.987654321098 -0.12345678901 0.987654321098 -0.12345678901 0.012345678901 -0.01234567890' \
      10000000 11999999
    echo "[End]"
  } >"$work/longest.ts"
  peak "2 million two-port rows (258 MB) dumped" 0 "^11999999,0\.012345678901," \
    "$work/longest.ts" --dump
  check "2 million two-port rows: every one dumped" test "$(wc -l <"$work/peak.out")" -eq 2000001
  rm -f "$work/longest.ts" "$work/peak.out"
fi
rm -f "$work/sparse.s2p"

check "nothing but the report written after bad input" test ! -e "$work/out.png" \
  -a ! -e "$work/out.cir" -a ! -e "$work/DBXtal.xml.bak"
check "catalogue unchanged after bad input" cmp -s "$catalogue" "$work/DBXtal.xml"
check "no temporary file left" test -z "$(find "$work" -name '*.partial-*')"

# A batch with bad files: every good file reported, each bad one named with
# its reason on stderr and in the report, status 1 at the end.
#   batch NAME GOOD BAD FORMAT FILES...: the status is 1, the report holds
#   GOOD fits and BAD errors, and stderr names every bad file.
printf '# Hz S RI R 50\n' >"$work/empty.s2p"
batch() {
  local name=$1 good=$2 bad=$3 format=$4 got fitted errors named=1 file
  shift 4
  run $format "$@" >"$work/batch.out" 2>"$work/batch.err"
  got=$?
  case $format in
    --csv) fitted=$(grep -c ',series,' "$work/batch.out")
      errors=$(grep -c -E ',+"?[^,]*(s2p|csv):.*[^,]$' "$work/batch.out") ;;
    --json) fitted=$(grep -c '"fixture":' "$work/batch.out")
      errors=$(grep -c '"error":' "$work/batch.out") ;;
    *) fitted=$(grep -c '^  fs ' "$work/batch.out")
      errors=$(grep -c '^  not fitted: ' "$work/batch.out") ;;
  esac
  for file in "$@"; do
    case $file in *bad*|*empty*|*nowhere*) grep -q -F "xtalfit: $file" "$work/batch.err" || named=0 ;; esac
  done
  check "$name" test "$got" -eq 1 -a "$fitted" -eq "$good" -a "$errors" -eq "$bad" -a "$named" -eq 1
}
batch "batch: csv, one bad among good" 2 1 --csv "$sweep" "$work/bad.s2p" "$sweep"
batch "batch: json, two bad" 1 2 --json "$work/empty.s2p" "$sweep" "$work/nowhere.s2p"
batch "batch: table, bad first" 1 1 "" "$work/bad.s2p" "$sweep"
batch "batch: csv, every file bad" 0 2 --csv "$work/bad.s2p" "$work/empty.s2p"
batch "batch: one file, bad, json" 0 1 --json "$work/bad.s2p"
check "batch: the bad row is last" grep -q "bad\.s2p" <(run --csv "$work/bad.s2p" "$sweep" 2>/dev/null | tail -n 1)
run --csv -o "$work/batch.csv" "$sweep" "$work/bad.s2p" 2>/dev/null
check "batch: the report file lists both" test "$(grep -c -E 'bad\.s2p:3:11|,series,' "$work/batch.csv")" -eq 2
expect "batch: groups with a bad file" 1 "not fitted: .*bad\.s2p:3:11" --match 1 "$sweep" "$work/bad.s2p"

# The fit of the measured sweep.
expect "table" 0 "fs +10003[0-9]{3}\.[0-9]{3} Hz" "$sweep"
run --json "$sweep" >"$work/fit.json" 2>"$work/fit.err"
check "json exits 0" test $? -eq 0
for key in file fixture points_in_window points_used left_out fs_hz fp_hz r1_ohm l1_h c1_f c0_f \
  q sigma systematic uncertainty notch_hz rms rms_fitted classic warnings bandwidth_3db \
  phase_45 fs_fp; do
  check "json key $key" grep -q "\"$key\":" "$work/fit.json"
done
check "json names the series fixture" grep -q '"fixture": "series"' "$work/fit.json"

# Several files fitted at once, sorted by fs, grouped.
for i in 1 2 3; do cp "$sweep" "$work/copy$i.s2p"; done
run --csv "$work/copy3.s2p" "$work/copy1.s2p" "$work/copy2.s2p" >"$work/all.csv"
check "csv of three files" test "$(wc -l <"$work/all.csv")" -eq 4
check "csv header" grep -q "^file,fixture,points_in_window,points_used,fs_hz," "$work/all.csv"
expect "match groups the copies" 0 "^1 group of crystals.*within 1\.000 Hz" \
  --match 1 "$work/copy1.s2p" "$work/copy2.s2p"
run --csv -o "$work/report.csv" "$work/copy1.s2p" >"$work/stdout.txt"
check "report to a file" grep -q "copy1\.s2p,series" "$work/report.csv"
check "nothing on stdout with --output" test ! -s "$work/stdout.txt"

# The deck runs in ngspice as it is; the plot is a PNG (natively: under Wine
# there is no gnuplot, and --plot must fail without writing anything).
run --spice "$work/fit.cir" --name "fitted 10 MHz" "$sweep" >/dev/null
check "deck written" grep -q -E "^\.subckt fitted_10_MHz_[0-9a-f]{8} 1 2" "$work/fit.cir"
if [ "$native" = 1 ]; then
  # A quote in the name: gnuplot gets it as a string, never as a command.
  expect "plot" 0 "fs" --plot "$work/it's fit.png" "$sweep"
  check "plot is a PNG" test "$(head -c 4 "$work/it's fit.png" | tail -c 3)" = "PNG"
  spice=$(ngspice -b "$work/fit.cir" 2>&1)
  check "ngspice runs the deck" grep -q -E "^s21_at_fs += +[0-9.e+-]+" <<<"$spice"
  # The resonance in twelve digits, within 2 ppm of the fitted fs.
  fs=$(run --json "$sweep" | grep -m1 -o '"fs_hz": [0-9.e+]*' | awk '{print $2}')
  resonance=$(grep -E "^s21_resonance_hz = [0-9]\.[0-9]{11,}e\+07" <<<"$spice" | awk '{print $3}')
  check "the deck measures the resonance to ppm" awk -v f="$fs" -v m="$resonance" \
    'BEGIN { d = (m - f) / f; exit !(m > 0 && d < 2e-6 && d > -2e-6) }'
else
  expect "plot without gnuplot" 1 "cannot run gnuplot" --plot "$work/fit.png" \
    --spice "$work/never.cir" "$sweep"
  check "nothing written without gnuplot" test ! -e "$work/fit.png" -a ! -e "$work/never.cir"
fi

# The catalogue: added, refused when the name is there, replaced.
cp "$catalogue" "$work/DBXtal.xml"
expect "add to the catalogue" 0 "fs" --add-to "$work/DBXtal.xml" --name "fitted 10 MHz" "$sweep"
check "backup is the old catalogue" cmp -s "$catalogue" "$work/DBXtal.xml.bak"
check "entry written" grep -q 'name="fitted 10 MHz"' "$work/DBXtal.xml"
check "source names the file and the fit" grep -q \
  'source="xtalfit: fitted to crystal-10MHz-25C.s2p (series fixture' "$work/DBXtal.xml"
check "source says what the fit held and warned" grep -q -E \
  'source="[^"]*C0 held at [0-9.e-]+ F, 734 points from [0-9.]+ to [0-9.]+ Hz, 66 of them left out, rms [0-9.]+; warned: [a-z0-9_, ]*poor_fit' \
  "$work/DBXtal.xml"
cp "$work/DBXtal.xml" "$work/added.xml"
expect "existing name refused" 1 "is there already \(--replace replaces it\)" \
  --add-to "$work/DBXtal.xml" --name "fitted 10 MHz" "$sweep"
check "catalogue unchanged after a refusal" cmp -s "$work/added.xml" "$work/DBXtal.xml"
expect "replace" 0 "fs" --add-to "$work" --name "fitted 10 MHz" --replace --nominal 10M "$sweep"
check "one entry of the name after replacing" test "$(grep -c 'name="fitted 10 MHz"' "$work/DBXtal.xml")" -eq 1
check "no temporary file left" test -z "$(find "$work" -name '*.partial-*')"

# The crystal at a load without a catalogue: fL, its offset from the nominal,
# the trim sensitivity beside its first-order form, the load that meets the
# nominal; more than 50 ppm off warned of.
expect "load capacitance alone" 0 \
  "^    trim sensitivity -[0-9.]+ ppm/pF \(to first order" \
  --load-capacitance 18p "$sweep"
expect "load capacitance and nominal" 0 \
  "[+-][0-9.]+ ppm from the nominal 10004000\.000 Hz; a load of [0-9.]+ pF meets it" \
  --load-capacitance 18p --nominal 10.004M "$sweep"
expect "nominal alone, far off" 0 "fL [0-9.]+ Hz misses the nominal 10010000\.000 Hz by -[0-9.]+ ppm" \
  --nominal 10.01M "$sweep"
run --csv --load-capacitance 18p "$sweep" "$sweep" >"$work/load.csv"
check "load columns in a batch" test "$(grep -c -E ',1\.8e-11,1000[0-9.]+,' "$work/load.csv")" -eq 2
# With the catalogue: the far nominal warned of, and without a nominal the
# entry's Fnom is fL at its load.
cp "$catalogue" "$work/load.xml"
expect "add-to warns of a nominal far off" 0 "misses the nominal" \
  --add-to "$work/load.xml" --name "far off" --nominal 10.01M "$sweep"
run --json --add-to "$work/load.xml" --name "at 18 pF" --load-capacitance 18p "$sweep" >"$work/load.json"
fl=$(grep -o '"fl_hz": [0-9.e+]*' "$work/load.json" | awk '{print $2}')
fnom=$(grep -A2 'name="at 18 pF"' "$work/load.xml" | grep -o '<Fnom>[^<]*' | cut -c7-)
check "the entry's Fnom is fL at its load" awk -v a="$fl" -v b="$fnom" \
  'BEGIN { exit !(a > 0 && (a - b) / a < 1e-9 && (b - a) / a < 1e-9) }'

# Names with what a terminal acts on (ESC, BEL) are written out in every
# report and message, never printed as they are; a long name is cut.
hostile="$work/"$'\e'"[2Jred"$'\a'".s2p"
cp "$sweep" "$hostile"
printf '# Hz S RI\n1 x\n' >"$work/"$'\e'"]0;title"$'\a'"bad.s2p"
for format in "" --csv --json; do
  run $format "$hostile" "$work/"$'\e'"]0;title"$'\a'"bad.s2p" >"$work/hostile.out" 2>&1
  check "no control character printed ${format:-(table)}" \
    test "$(tr -d -c '\033\007' <"$work/hostile.out" | wc -c)" -eq 0
  check "the name written out ${format:-(table)}" grep -q -F '\x1B' "$work/hostile.out"
done
expect "a control character in an option written out" 2 '--fixture: "\\x1B\[2J" is none of' \
  --fixture $'\e[2J' "$sweep"
cp "$catalogue" "$work/long.xml"
long=$(head -c 10000 /dev/zero | tr '\0' x)
run --add-to "$work/long.xml" --name "$long" "$sweep" >/dev/null 2>"$work/long.err"
check "a long name is cut in the message" grep -q -F '... (10000 characters)": the name has 10000' \
  "$work/long.err"
check "a long name is not echoed whole" test "$(wc -c <"$work/long.err")" -lt 300

# A catalogue whose fields 0 to 3 the plug-in would read as other values:
# refused, untouched, the order found named.
printf '<catalogue>\n  <field name="L1"/>\n  <field name="C0"/>\n  <field name="C1"/>\n  <field name="R1"/>\n</catalogue>\n' \
  >"$work/order.xml"
cp "$work/order.xml" "$work/order-before.xml"
expect "catalogue in another field order" 1 "fields 0 to 3 are declared L1, C0, C1, R1" \
  --add-to "$work/order.xml" --name "10 MHz" "$sweep"
check "catalogue in another order untouched" cmp -s "$work/order.xml" "$work/order-before.xml"
check "no backup of a refused catalogue" test ! -e "$work/order.xml.bak"

# Special files as outputs, for each option that writes one: a link is
# written through (the link stays, the file it leads to gets the bytes), a
# FIFO or a device node is written as a stream and never replaced.
special=$work/special
mkdir -p "$special"
run --csv "$sweep" >"$special/report.csv" 2>/dev/null
# kind OPTION: what the option writes, checked by its first bytes.
options=(-o --spice)
[ "$native" = 1 ] && options+=(--plot)
for option in "${options[@]}"; do
  named=()
  case $option in
    -o) start=$(head -c 8 "$special/report.csv") ;;
    --spice) start="* " named=(--name fitted) ;;
    --plot) start=$'\x89PNG' ;;
  esac
  starts() { [ "$(head -c ${#start} "$1" 2>/dev/null)" = "$start" ]; }
  name=${option#-}
  name=${name#-}
  echo old >"$special/$name-target"
  ln -s "$name-target" "$special/$name-link"
  run --csv "$option" "$special/$name-link" "${named[@]}" "$sweep" >/dev/null 2>&1
  check "$option through a link: the link stays" test -L "$special/$name-link"
  check "$option through a link: its file written" starts "$special/$name-target"
  mkfifo "$special/$name-fifo"
  timeout 60 cat "$special/$name-fifo" >"$special/$name-taken" &
  reader=$!
  run --csv "$option" "$special/$name-fifo" "${named[@]}" "$sweep" >/dev/null 2>&1
  wait "$reader"
  check "$option to a FIFO: written as a stream" starts "$special/$name-taken"
  check "$option to a FIFO: the FIFO stays" test -p "$special/$name-fifo"
  if mknod "$special/$name-null" c 1 3 2>/dev/null; then
    expect "$option to a device node" 0 "" --csv "$option" "$special/$name-null" "${named[@]}" \
      "$sweep"
    check "$option to a device node: the node stays" test -c "$special/$name-null"
  fi
done
if [ -c "$special/o-null" ]; then
  expect "two outputs to one device node" 0 "" --csv -o "$special/o-null" \
    --spice "$special/o-null" --name fitted "$sweep"
fi
ln -s /dev/null "$special/dev.xml"
expect "a device as the catalogue" 1 "dev\.xml: cannot read: a device, not a file" \
  --add-to "$special/dev.xml" --name never "$sweep"
if [ "$native" = 1 ]; then
  # A link to nothing yet makes its file; /dev/stdout is the descriptor as the
  # shell gave it: a pipe stays a pipe, `>>` appends.
  ln -s made.csv "$special/dangling.csv"
  run --csv -o "$special/dangling.csv" "$sweep" 2>/dev/null
  check "-o through a link to nothing: the link stays" test -L "$special/dangling.csv"
  check "-o through a link to nothing: its file made" cmp -s "$special/made.csv" "$special/report.csv"
  check "-o /dev/stdout into a pipe" cmp -s <(run --csv -o /dev/stdout "$sweep" 2>/dev/null | cat) \
    "$special/report.csv"
  cp "$special/report.csv" "$special/appended.csv"
  run --csv -o /dev/stdout "$sweep" >>"$special/appended.csv" 2>/dev/null
  check "-o /dev/stdout appends under >>" cmp -s "$special/appended.csv" \
    <(cat "$special/report.csv" "$special/report.csv")
fi
check "no temporary file left by special outputs" test -z "$(find "$special" -name '*.partial-*')"

# Eight programs adding to one catalogue at once: each takes the catalogue's
# lock from its read to its rename, so every one that says it added its
# entry has it in the catalogue at the end, and none is lost.
together=$work/together
mkdir -p "$together"
cp "$catalogue" "$together/DBXtal.xml"
pids=()
for i in 1 2 3 4 5 6 7 8; do
  run --add-to "$together/DBXtal.xml" --name "together $i" "$sweep" >"$together/$i.out" 2>&1 &
  pids+=($!)
done
added=0 lost=0
for i in 1 2 3 4 5 6 7 8; do
  wait "${pids[$((i - 1))]}" || continue
  added=$((added + 1))
  [ "$(grep -c "name=\"together $i\"" "$together/DBXtal.xml")" -eq 1 ] || lost=$((lost + 1))
done
check "eight at once: $added added, $lost of them lost" test "$added" -eq 8 -a "$lost" -eq 0
check "eight at once: no lock or temporary file left" \
  test -z "$(find "$together" -name '*.lock' -o -name '*.partial-*')"
if [ "$native" = 1 ] && command -v flock >/dev/null; then
  # A lock held elsewhere for 3 s: waited for, with a word on the way.
  flock "$together/DBXtal.xml.lock" sleep 3 &
  holder=$!
  sleep 0.5
  expect "a lock held elsewhere is waited for, and said" 0 \
    "note: another program is changing the catalogue .*; waiting up to 60 s" \
    --add-to "$together/DBXtal.xml" --name "after the wait" "$sweep"
  wait "$holder"
  check "the entry added after the wait" grep -q 'name="after the wait"' "$together/DBXtal.xml"
fi

# Signals. A catalogue of 100 000 entries takes a second or more to load
# back: the signal comes while its temporary file, those of -o and --spice
# and its lock are there. SIGINT and SIGTERM remove them and end the program
# by the signal (under Wine SIGINT is Ctrl+C, and SIGTERM ends a Windows
# program outright as SIGKILL does). What a program killed outright leaves
# is named with its process, and the next run beside the same targets
# removes it.
signals=$work/signals
mkdir -p "$signals"
{
  echo "<catalogue>"
  printf '<field name="%s"/>\n' R1 C1 C0 L1
  seq -f '<entry name="crystal %06g"><R1>8</R1><C1>2.7e-14</C1><C0>5.57e-12</C0><L1>0.0147</L1></entry>' 100000
  echo "</catalogue>"
} >"$signals/big.xml"
# interrupt SIGNAL: an update with -o and --spice, sent SIGNAL once the
# catalogue's temporary file is there; its status.
interrupt() {
  rm -f "$signals"/DBXtal.xml* "$signals"/out.*
  cp "$signals/big.xml" "$signals/DBXtal.xml"
  env --default-signal=INT "${runner[@]}" "$xtalfit" --add-to "$signals/DBXtal.xml" \
    --name interrupted -o "$signals/out.json" --spice "$signals/out.cir" "$sweep" >/dev/null 2>&1 &
  local pid=$! tries=0
  until compgen -G "$signals/DBXtal.xml.partial-*" >/dev/null || [ "$tries" -ge 6000 ]; do
    sleep 0.01
    tries=$((tries + 1))
  done
  kill -"$1" "$pid"
  wait "$pid"
}
left_in_signals() { find "$signals" -name '*.partial-*' -o -name '*.lock'; }
if [ "$native" = 1 ]; then removing=(INT TERM) leaving=(KILL); else removing=(INT) leaving=(TERM KILL); fi
for signal in "${removing[@]}"; do
  interrupt "$signal"
  status=$?
  if [ "$native" = 1 ]; then
    check "SIG$signal ends the program by the signal (status $status)" \
      test "$status" -eq $((128 + $(kill -l "$signal")))
  else
    check "SIG$signal ends the program as interrupted (status $status)" test "$status" -ne 0
  fi
  check "SIG$signal: no temporary file or lock left" test -z "$(left_in_signals)"
  check "SIG$signal: the catalogue unchanged" cmp -s "$signals/big.xml" "$signals/DBXtal.xml"
done
for signal in "${leaving[@]}"; do
  interrupt "$signal"
  check "SIG$signal: its files are left, named with its process" \
    test -n "$(find "$signals" -name 'DBXtal.xml.partial-[0-9]*-*')"
  expect "SIG$signal: the next run" 0 "" --add-to "$signals/DBXtal.xml" --name next \
    -o "$signals/out.json" --spice "$signals/out.cir" "$sweep"
  check "SIG$signal: the next run removes what was left" test -z "$(left_in_signals)"
done

# What replacing keeps. The catalogue a link leads to is the one updated,
# with its backup beside it, and the link stays; a catalogue keeps its mode
# and owner (the backup takes them too); a read-only catalogue, and one this
# user may not write, is refused with nothing written.
keep=$work/keep
mkdir -p "$keep/real"
cp "$catalogue" "$keep/real/DBXtal.xml"
ln -s real/DBXtal.xml "$keep/link.xml"
expect "a catalogue behind a link" 0 "fs" --add-to "$keep/link.xml" --name "linked" "$sweep"
check "the link to the catalogue stays" test -L "$keep/link.xml"
check "the catalogue behind the link is updated" grep -q 'name="linked"' "$keep/real/DBXtal.xml"
check "its backup lies beside it" cmp -s "$catalogue" "$keep/real/DBXtal.xml.bak"
check "no backup beside the link" test ! -e "$keep/link.xml.bak"
cp "$catalogue" "$keep/read-only.xml"
chmod 444 "$keep/read-only.xml"
expect "a read-only catalogue refused" 1 "read-only\.xml: it is read-only" \
  --add-to "$keep/read-only.xml" --name never "$sweep"
check "the read-only catalogue untouched" cmp -s "$catalogue" "$keep/read-only.xml"
check "no backup of the read-only catalogue" test ! -e "$keep/read-only.xml.bak"
if [ "$native" = 1 ]; then
  # Wine's files get the mode Wine gives them: the modes are checked natively.
  for mode in 640 600; do
    cp "$catalogue" "$keep/mode-$mode.xml"
    chmod "$mode" "$keep/mode-$mode.xml"
    [ "$(id -u)" = 0 ] && chown 65534:65534 "$keep/mode-$mode.xml"
    before=$(stat -c '%a %u %g' "$keep/mode-$mode.xml")
    run --add-to "$keep/mode-$mode.xml" --name "mode $mode" "$sweep" >/dev/null 2>&1
    check "a $mode catalogue keeps mode and owner ($before)" \
      test "$(stat -c '%a %u %g' "$keep/mode-$mode.xml")" = "$before"
    check "the backup of a $mode catalogue takes them" \
      test "$(stat -c '%a %u %g' "$keep/mode-$mode.xml.bak" 2>&1)" = "$before"
  done
  if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    mkdir -p "$keep/shared"
    chmod 777 "$keep/shared"
    cp "$catalogue" "$keep/shared/DBXtal.xml"
    chmod 644 "$keep/shared/DBXtal.xml"
    as_nobody=$(timeout "$limit" setpriv --reuid=65534 --regid=65534 --clear-groups \
      "$xtalfit" --add-to "$keep/shared/DBXtal.xml" --name never "$sweep" 2>&1)
    check "a catalogue this user may not write refused" grep -q \
      "shared/DBXtal\.xml: Permission denied: you may not write it" <<<"$as_nobody"
    check "nothing written by the user who may not" test -z \
      "$(find "$keep/shared" -newer "$keep/shared/DBXtal.xml" -o -name '*.partial-*')"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
