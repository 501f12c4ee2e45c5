#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for a bounded time each, starting from
# the seed corpus in fuzz/corpus/<target>, at most PARALLEL targets at a time
# (each uses one core). New inputs go to build/fuzz/corpus/<target>, inputs
# that fail to build/fuzz/findings/<target>.
#   scripts/run-fuzzers.sh SECONDS [PARALLEL]
set -euo pipefail
seconds=${1:-60}
parallel=${2:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/bin
# AddressSanitizer clears the shadow of a large block by writing it rather than
# by mapping fresh pages: PrintCompo's 600 KB listing at every call ran 35 %
# faster so. No check is given up.
export ASAN_OPTIONS="clear_shadow_mmap_threshold=8388608${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
targets=("$bin"/*_fuzz)
[ -x "${targets[0]}" ] || { echo "no fuzz targets in $bin" >&2; exit 1; }

run() {
  local target=$1 name
  name=$(basename "$target" _fuzz)
  local work=$root/build/fuzz/corpus/$name findings=$root/build/fuzz/findings/$name
  local log=$root/build/fuzz/$name.log
  mkdir -p "$work" "$findings"
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    local runs
    runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz $name: FAILED (see $log)"
    grep -v '^"' "$log" | tail -n 40
    return 1
  fi
}

status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  run "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
