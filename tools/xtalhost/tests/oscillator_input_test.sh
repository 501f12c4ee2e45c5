#!/usr/bin/env bash
# xtalhost oscillator (under Wine) against bad input: each case ends with its
# exit status and a message naming the value, and writes nothing; a crystal
# that cannot start is a result, not an error; --verify without ngspice names
# the package; the text view gives the figures in their order and the JSON
# view exactly its keys.
#   oscillator_input_test.sh WINE_RUN XTALHOST WORK_DIR
set -uo pipefail
wine_run=$1 xtalhost=$2 work=$3
mkdir -p "$work"
cd "$work" || exit 1
failures=0
entry="8 MHz HC-49"
# Wine finds no ngspice: the PATH of its own holds none, and nothing is added.
export WINEPATH=

run() { timeout 120 "$wine_run" "$xtalhost" "$@" 2>&1; }

# outcome NAME PASSED DETAIL OUTPUT: one line, and on failure why and the output.
outcome() {
  local mark=ok
  [ "$2" = yes ] || mark=FAIL
  printf '%-5s %s\n' "$mark" "$1"
  [ "$mark" = ok ] && return
  failures=$((failures + 1))
  printf '      %s\n' "$3"
  sed 's/^/      | /' <<<"$4" | head -n 20
}

# expect NAME STATUS PATTERN ARGS...: the exit status, an extended regular
# expression the output must match, and, on failure, no deck written.
expect() {
  local name=$1 status=$2 pattern=$3 output got passed=yes
  shift 3
  rm -f deck.cir
  output=$(run "$@" --spice deck.cir)
  got=$?
  { [ "$got" -eq "$status" ] && grep -q -E -- "$pattern" <<<"$output"; } || passed=no
  { [ "$status" -ne 0 ] && [ -e deck.cir ]; } && passed=no
  outcome "$name" $passed "status $got, expected $status; output must match: $pattern" "$output"
}

expect "no --gm: usage" 2 "--gm is required" oscillator "$entry"
expect "gm of 0" 1 '--gm "0" must be above 0' oscillator "$entry" --gm 0
expect "gm negative" 1 '--gm "-2m" must be above 0' oscillator "$entry" --gm -2m
expect "gm not a number" 1 '--gm "nan" is not a number' oscillator "$entry" --gm nan
expect "gm infinite" 1 '--gm "1e999" is not a number' oscillator "$entry" --gm 1e999
expect "a negative resistor" 1 '--rext "-10" must not be negative' \
  oscillator "$entry" --gm 1m --rext -10
expect "Rout of 0" 1 '--rout "0" must be above 0' oscillator "$entry" --gm 1m --rout 0
expect "a negative capacitor" 1 '--cl2 "-1p" must be above 0' \
  oscillator "$entry" --gm 1m --cl1 10p --cl2 -1p
expect "one load capacitor" 1 "give both --cl1 and --cl2" oscillator "$entry" --gm 1m --cl1 10p
expect "a target at the strays" 1 "--cl: a load capacitance of 3 pF is not above the 3 pF" \
  oscillator "$entry" --gm 1m --cl 3p
expect "a target below the strays" 1 "--cl: a load capacitance of 2 pF is not above the 5 pF" \
  oscillator "$entry" --gm 1m --cl 2p --stray 5p
expect "an entry for series mode" 1 "series mode \(CL 0\).*give --cl or --cl1/--cl2" \
  oscillator "1 MHz extensional mode" --gm 1m
expect "no such entry" 1 'no catalogue entry "nine MHz"' oscillator "nine MHz" --gm 1m
expect "a budget without the crystal's tolerance" 1 "--budget needs --frequency-tolerance" \
  oscillator "$entry" --gm 1m --budget 50
# The runs' tolerance is checked as simulate checks it.
expect "a tolerance the plug-in reads as another value" 1 \
  'the plug-in reads "5.5" as 0 %; write a whole percent, e.g. 6' \
  oscillator "$entry" --gm 1m --runs 3 --tolerance 5.5
expect "ngspice missing" 1 "--verify needs ngspice.*install the package ngspice" \
  oscillator "$entry" --gm 1m --verify
# Too little gain is a result: exit 0, starts false.
expect "a crystal that does not start" 0 "starts +no" oscillator "$entry" --gm 5u
# No gain starts the 32 kHz fork with Rf 1 MOhm across it: a result, too.
expect "no critical point" 0 "f_osc_hz +none: no gain makes this circuit oscillate" \
  oscillator "32.768 kHz tuning fork (cylinder 3x8)" --gm 1m

# The figures in the order named, in both views.
keys="cl_f cl1_f cl2_f stray_f fl_hz fl_ppm trim_ppm_per_pf esr_load_ohm gm_crit_closed_a_per_v gm_crit_a_per_v f_osc_hz gain_margin gain_margin_closed negative_resistance_ohm growth_per_s startup_s drive_level_w drive_level_closed_w verdict"
text=$(run oscillator "$entry" --gm 1m --vpp 1)
order=$(awk '/^[a-z_0-9]+( |$)/ { print $1 }' <<<"$text" | tr '\n' ' ')
outcome "text: the figures in their order" \
  "$([ "$order" = "$keys " ] && echo yes || echo no)" "got: $order" "$text"
json=$(run --json oscillator "$entry" --gm 1m --vpp 1)
got=$(jq -r 'keys_unsorted | join(" ")' <<<"$json" 2>&1)
outcome "json: exactly the keys, in order" "$([ "$got" = "$keys" ] && echo yes || echo no)" \
  "got: $got" "$json"
got=$(jq -r '.verdict | "\(.starts) \(.margin_ok) \(.budget_ok) \(.drive_ok)"' <<<"$json" 2>&1)
outcome "json: verdicts not asked are null" "$([ "$got" = "true true null null" ] && echo yes || echo no)" \
  "got: $got" "$json"
# A maximum drive level and a budget make their verdicts.
json=$(run --json oscillator "$entry" --gm 1m --vpp 1 --max-drive 500n --budget 40 \
  --frequency-tolerance 30)
got=$(jq -r '.verdict | "\(.budget_ok) \(.drive_ok)"' <<<"$json" 2>&1)
outcome "json: budget and drive verdicts" "$([ "$got" = "false false" ] && echo yes || echo no)" \
  "got: $got" "$json"
json=$(run --json oscillator "$entry" --gm 1m --runs 200 --tolerance 5)
got=$(jq -r '.runs | "\(.count) \(.fl_hz.min < .fl_hz.max) \(.gain_margin.std_dev > 0) \(.share_margin_ok)"' <<<"$json" 2>&1)
outcome "json: the runs' spread" "$([ "$got" = "200 true true 1" ] && echo yes || echo no)" \
  "got: $got" "$json"

# Far too much gain: a margin of a thousand, and neither the instance nor any
# run starts, Cs across the amplifier taking the negative resistance away.
json=$(run --json oscillator "$entry" --gm 15m --runs 100 --tolerance 5)
got=$(jq -r '"\(.verdict.starts) \(.gain_margin > 1000) \(.runs.gain_margin.min > 5) \(.runs.share_margin_ok)"' <<<"$json" 2>&1)
outcome "json: runs with margin that do not start are not counted" \
  "$([ "$got" = "false true true 0" ] && echo yes || echo no)" "got: $got" "$json"

echo "$failures failures"
[ "$failures" -eq 0 ]
