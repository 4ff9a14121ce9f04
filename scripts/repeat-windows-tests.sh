#!/usr/bin/env bash
# Runs the whole Windows suite N times in a row, each time on a new test prefix as a fresh machine
# (or CI, which clones afresh) has it, and prints how many runs failed; exit status 1 if any did.
# Usage: repeat-windows-tests.sh [-B build-folder] N
# The build folder defaults to the preset's build/windows; RETUSCAN_BUILD moves the prefix, the locale
# and the logs (each run's output, and the screenshots of a failed run, go to its repeat-logs/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

build_dir=$root/build/windows
if [ "${1:-}" = "-B" ]; then build_dir=$(realpath -m "$2"); shift 2; fi
runs=${1:?usage: repeat-windows-tests.sh [-B build-folder] N}

source scripts/wine-env.sh
bash scripts/build-mingw-deps.sh
bash scripts/fetch-real-pictures.sh build/real-pictures
# The end-to-end tests run two native helpers: the preview tool and the drag source.
cmake --preset native >/dev/null
cmake --build --preset native --target picture-preview xdnd-drag
cmake --preset windows -B "$build_dir" >/dev/null
cmake --build "$build_dir"

logs=$retuscan_build/repeat-logs
rm -rf "$logs"
mkdir -p "$logs"
failures=0
for run in $(seq 1 "$runs"); do
  rm -rf "$retuscan_build/wine-test-prefix"
  rm -f "$build_dir"/tests/e2e/*.png
  log=$logs/run-$run.log
  # The preset's test settings, for whichever build folder: one test at a time, output on failure.
  if run_windows_tests --test-dir "$build_dir" --output-on-failure >"$log" 2>&1; then
    echo "run $run of $runs: passed"
  else
    failures=$((failures + 1))
    mkdir -p "$logs/run-$run-shots"
    cp "$build_dir"/tests/e2e/*.png "$logs/run-$run-shots/" 2>/dev/null || true
    failed=$(sed -n '/tests FAILED/,$s/^[[:space:]]*[0-9]* - \([^ ]*\).*/\1/p' "$log" | paste -sd ' ')
    echo "run $run of $runs: FAILED: ${failed:-before the tests} (see $log)"
  fi
done
echo "failures: $failures of $runs runs"
[ "$failures" -eq 0 ]
