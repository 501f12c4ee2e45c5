#!/usr/bin/env bash
# ngspice judges xtalhost's oscillator check (under Wine) on one catalogue
# entry: the Pierce circuit around the plug-in's elements, simulated from
# the deck xtalhost writes and runs (--verify).
#  - The linear start-up grows at 1.3 x gm_crit and decays at 0.8 x; its
#    growth rate is within 10 % of growth_per_s, its frequency within 2 ppm of
#    the crystal's pole at that gm. The deck's fixed step is halved: the
#    frequency as sampled moves by the trapezoidal rule's (w h)^2 / 12, a
#    quarter of it is left, while the frequency with the warping undone
#    stays put (within 1 ppm, where the samples moved by 150).
#  - The steady state's frequency and amplitude are printed, not judged.
#  - For Rf, Rout none, Rext 0 and CL1 = CL2 the exact gm_crit and the design
#    guides' closed form agree within 0.1 % where R1 is small against the
#    reactances around it (LIMIT yes); otherwise their ratio is printed.
#   oscillator_judge.sh WINE_RUN XTALHOST WORK_DIR LIMIT ENTRY [OPTIONS...]
set -uo pipefail
wine_run=$1 xtalhost=$2 work=$3 limit_holds=$4 entry=$5
shift 5
options=("$@")
command -v ngspice >/dev/null || { echo "ngspice is not installed (scripts/install-deps.sh)"; exit 1; }
command -v jq >/dev/null || { echo "jq is not installed (scripts/install-deps.sh)"; exit 1; }
mkdir -p "$work"
cd "$work" || exit 1
failures=0
# Wine runs this system's ngspice from a folder on WINEPATH.
export WINEPATH="Z:$(dirname "$(command -v ngspice)" | tr / '\\')"

oscillator() { timeout 300 "$wine_run" "$xtalhost" --json oscillator "$entry" "${options[@]}" "$@"; }

# check NAME CONDITION DETAIL: CONDITION is an awk expression.
check() {
  if awk "BEGIN { exit !($2) }"; then
    printf '  ok    %-58s %s\n' "$1" "$3"
  else
    printf '  FAIL  %-58s %s\n' "$1" "$3"
    failures=$((failures + 1))
  fi
}

echo "$entry ${options[*]}"
if ! nominal=$(oscillator --gm 1m); then
  echo "  FAIL  xtalhost oscillator did not run"
  exit 1
fi
gm_crit=$(jq -r .gm_crit_a_per_v <<<"$nominal")
echo "  gm_crit $gm_crit A/V, f_osc $(jq -r .f_osc_hz <<<"$nominal") Hz"

for margin in 1.3 0.8; do
  gm=$(awk -v g="$gm_crit" -v m="$margin" 'BEGIN { printf "%.9e", g * m }')
  declare -A sampled=() corrected=()
  for steps in 128 256; do
    if ! result=$(oscillator --gm "$gm" --verify --steps-per-cycle "$steps"); then
      echo "  FAIL  $margin x gm_crit, $steps steps a cycle: xtalhost --verify failed"
      failures=$((failures + 1))
      continue
    fi
    predicted=$(jq -r .growth_per_s <<<"$result")
    simulated=$(jq -r .simulated.growth_per_s <<<"$result")
    pole=$(jq -r .simulated.predicted.startup_frequency_hz <<<"$result")
    frequency=$(jq -r .simulated.startup_frequency_hz <<<"$result")
    as_sampled=$(jq -r .simulated.startup_frequency_as_sampled_hz <<<"$result")
    step=$(jq -r .simulated.step_s <<<"$result")
    label="$margin x gm_crit, $steps steps a cycle"
    if [ "$margin" = 1.3 ]; then
      check "$label: it grows" "$simulated > 0" "$simulated /s"
    else
      check "$label: it decays" "$simulated < 0" "$simulated /s"
    fi
    check "$label: growth within 10 %" \
      "($simulated / $predicted - 1) <= 0.1 && ($simulated / $predicted - 1) >= -0.1" \
      "$simulated against $predicted /s"
    offset=$(awk -v f="$frequency" -v p="$pole" 'BEGIN { printf "%+.4f", (f / p - 1) * 1e6 }')
    check "$label: frequency within 2 ppm of the pole's" "$offset <= 2 && $offset >= -2" \
      "$frequency against $pole Hz ($offset ppm)"
    sampled[$steps]=$(awk -v f="$as_sampled" -v p="$pole" 'BEGIN { printf "%.4f", (f / p - 1) * 1e6 }')
    warp=$(awk -v f="$pole" -v h="$step" 'BEGIN { w = 2 * 3.14159265358979 * f * h; printf "%.4f", -w * w / 12 * 1e6 }')
    corrected[$steps]=$offset
    echo "        as sampled ${sampled[$steps]} ppm from the pole, (w h)^2 / 12 predicts $warp ppm"
    steady=$(jq -r '.simulated | "\(.steady_frequency_hz) Hz, \(.steady_amplitude_v) V, drifting \(.steady_amplitude_drift_per_s) /s, drive \(.drive_level_w) W"' <<<"$result")
    echo "        steady state (reported): $steady"
  done
  if [ -n "${sampled[128]:-}" ] && [ -n "${sampled[256]:-}" ]; then
    check "$margin x gm_crit: halving the step quarters the warping" \
      "${sampled[128]} / ${sampled[256]} > 3.8 && ${sampled[128]} / ${sampled[256]} < 4.2" \
      "${sampled[128]} -> ${sampled[256]} ppm"
    check "$margin x gm_crit: with the warping undone the step moves it below 1 ppm" \
      "(${corrected[128]} - ${corrected[256]}) < 1 && (${corrected[128]} - ${corrected[256]}) > -1" \
      "${corrected[128]} -> ${corrected[256]} ppm"
  fi
done

# The design guides' limit: an ideal amplifier, no feedback or series
# resistor, equal load capacitors.
if limit=$(timeout 300 "$wine_run" "$xtalhost" --json oscillator "$entry" --gm 1m --rf none \
  --rout none --rext 0 --cl1 10p --cl2 10p); then
  ratio=$(jq -r '.gm_crit_a_per_v / .gm_crit_closed_a_per_v' <<<"$limit")
  if [ "$limit_holds" = yes ]; then
    check "ideal circuit, CL1 = CL2: exact and closed gm_crit within 0.1 %" \
      "($ratio - 1) <= 0.001 && ($ratio - 1) >= -0.001" "ratio $ratio"
  else
    echo "        ideal circuit, CL1 = CL2: exact over closed gm_crit $ratio (R1 is not small here)"
  fi
else
  echo "  FAIL  the ideal circuit did not run"
  failures=$((failures + 1))
fi

echo "$failures failures"
[ "$failures" -eq 0 ]
