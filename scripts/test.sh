#!/usr/bin/env bash
# Runs every test: the portable code natively (ASan + UBSan, a short fuzz run, the Debian package of
# the scanner), the benchmark, and the Windows build under Wine on a private X display. Installs
# whatever is missing first (as root). Ends with a line for each part: its tests passed, failed and
# skipped, and the cases that passed tests skipped inside.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

summary="$root/build/test-summary"
rm -rf "$summary"
mkdir -p "$summary"
trap 'python3 scripts/test-summary.py "$summary" || true' EXIT
# CTest's report of a part, with each test's whole output, in which the skipped cases are counted.
ctest_report() { # ctest_report PART
  echo --output-junit "$summary/$1.xml" --test-output-size-passed 4194304 --test-output-size-failed 4194304
}
commands_part() { # commands_part PART COMMAND...: runs COMMAND, noting whether it passed
  local part=$1; shift
  echo failed >"$summary/$part.status"
  "$@"
  echo passed >"$summary/$part.status"
}

bash scripts/install-deps.sh
# Pictures that editing programs wrote, from Debian's packages: the native scanner's tests and the
# package's read them, and so do the drops of the Windows tests.
bash scripts/fetch-real-pictures.sh build/real-pictures
bash scripts/fetch-real-pictures.sh build/wallpaper-photos tests/scanner/wallpaper_photos.tsv
# Camera originals from the test data of Debian's source packages, for --content's false alarms.
bash scripts/fetch-real-pictures.sh build/camera-originals tests/scanner/camera_originals.tsv

echo "== native tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native $(ctest_report native)

echo "== benchmark"
run_benchmarks() {
  cmake --preset bench >/dev/null
  cmake --build --preset bench
  ctest --test-dir build/bench -R scanner_memory_bound --output-on-failure
  build/bench/tests/bench/identify_bench --benchmark_min_time=0.3
  build/bench/tests/bench/averaging_bench
  build/bench/tests/bench/decoders_bench --benchmark_min_time=0.2
}
commands_part benchmark run_benchmarks

echo "== Windows build, tests under Wine"
bash scripts/build-mingw-deps.sh
cmake --preset windows >/dev/null
cmake --build --preset windows

echo "== release, built twice from fresh clones and compared"
commands_part release bash scripts/check-release.sh

source scripts/wine-env.sh
run_windows_tests --preset windows $(ctest_report Windows)
