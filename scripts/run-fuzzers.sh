#!/usr/bin/env bash
# Runs every fuzz target of build/fuzz for a bounded time each, starting from
# the seed corpus in fuzz/corpus/<target>. New inputs go to build/fuzz/corpus.
#   scripts/run-fuzzers.sh SECONDS
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/build/fuzz/bin
status=0
for target in "$bin"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  work=$root/build/fuzz/corpus/$name
  mkdir -p "$work" "$root/build/fuzz/findings/$name"
  log=$root/build/fuzz/$name.log
  if "$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$root/build/fuzz/findings/$name/" "$work" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
    echo "fuzz $name: ${runs:-?} executions in ${seconds}s, no finding"
  else
    echo "fuzz $name: FAILED (see $log)"
    tail -n 30 "$log"
    status=1
  fi
done
exit $status
