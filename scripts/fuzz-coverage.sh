#!/usr/bin/env bash
# Line coverage of src/ by the fuzz corpora, with clang's source-based
# coverage. Builds the fuzz targets in build/coverage (instrumented for
# coverage, no sanitizers), runs each once over every input of its corpora,
# and prints llvm-cov's report of the files under src/, with the total in its
# last line. Every target of build/coverage/bin is run, whatever its number.
#   scripts/fuzz-coverage.sh [--seeds] [JOBS]
# The corpora are fuzz/corpus/<target> and, unless --seeds is given, what the
# fuzz runs added in build/fuzz/corpus/<target>. Lines the corpora do not reach:
#   llvm-cov show -instr-profile=build/coverage/profiles/fuzz.profdata \
#     build/coverage/bin/<target>_fuzz src/<file> -show-line-counts-or-regions
set -euo pipefail
seeds_only=0
if [ "${1:-}" = --seeds ]; then
  seeds_only=1
  shift
fi
jobs=${1:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/coverage
profiles=$build/profiles

cmake --preset coverage >/dev/null
cmake --build --preset coverage -j "$jobs" --target fuzz_targets >/dev/null

rm -rf "$profiles"
mkdir -p "$profiles"
targets=("$build"/bin/*_fuzz)
[ -x "${targets[0]}" ] || { echo "no fuzz targets in $build/bin" >&2; exit 1; }
objects=()
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  corpora=()
  for dir in "$root/fuzz/corpus/$name" "$root/build/fuzz/corpus/$name"; do
    [ "$dir" = "$root/build/fuzz/corpus/$name" ] && [ $seeds_only = 1 ] && continue
    [ -d "$dir" ] && corpora+=("$dir")
  done
  [ ${#corpora[@]} -gt 0 ] || { echo "$name: no corpus" >&2; exit 1; }
  # -runs=0: each input of the corpora once, then stop.
  if ! LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" "$target" -runs=0 -timeout=10 \
      "${corpora[@]}" >"$profiles/$name.log" 2>&1; then
    echo "$name: an input failed (see $profiles/$name.log)" >&2
    exit 1
  fi
  # llvm-cov takes the first program as such, the others after -object.
  [ ${#objects[@]} -eq 0 ] && objects+=("$target") || objects+=(-object "$target")
done

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/fuzz.profdata"
llvm-cov report -instr-profile="$profiles/fuzz.profdata" "${objects[@]}" "$root/src"
