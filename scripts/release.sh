#!/usr/bin/env bash
# Builds the release from the last commit: build/release/retuscan-VERSION-win32.zip with
# retuscan.exe, retuscan-scan.exe, retuscan-evidence.exe, README.txt and NOTICES.txt, and SHA256SUMS
# beside it. The same commit gives the same bytes, whatever the folder and the time (scripts/check-release.sh proves it).
# Installs whatever it finds missing first (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "release.sh: the tree has changes that are not committed; a release is built from a commit" >&2
  exit 1
fi

bash scripts/install-deps.sh
bash scripts/build-mingw-deps.sh

# Every time that goes into the release is the last commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8

rm -rf build/release
cmake --preset release >/dev/null
cmake --build --preset release
python3 scripts/release/package.py build/release/build build/deps "$root" build/release
echo "release: $(ls build/release/*.zip)"
