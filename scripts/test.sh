#!/usr/bin/env bash
# Runs every test: the portable code natively (ASan + UBSan, a short fuzz run, the Debian package of
# the scanner), the benchmark, and the Windows build under Wine on a private X display. Installs
# whatever is missing first (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
# Pictures that editing programs wrote, from Debian's packages: the native scanner's tests and the
# package's read them, and so do the drops of the Windows tests.
bash scripts/fetch-real-pictures.sh build/real-pictures

echo "== native tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

echo "== benchmark"
cmake --preset bench >/dev/null
cmake --build --preset bench
ctest --test-dir build/bench -R scanner_memory_bound --output-on-failure
build/bench/tests/bench/identify_bench --benchmark_min_time=0.3
build/bench/tests/bench/averaging_bench
build/bench/tests/bench/decoders_bench --benchmark_min_time=0.2

echo "== Windows build, tests under Wine"
bash scripts/build-mingw-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows

echo "== release, built twice from fresh clones and compared"
bash scripts/check-release.sh

source scripts/wine-env.sh
run_windows_tests --preset windows
