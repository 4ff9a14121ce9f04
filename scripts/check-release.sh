#!/usr/bin/env bash
# Proves the release reproducible: two fresh clones of the last commit, in two folders of different
# names and depths, each run scripts/release.sh, one after the other, each building its own MinGW
# libraries; their archives and programs must be the same bytes. Prints the hashes and leaves the
# archive and its SHA256SUMS in build/release-check/, where the e2e_release test unpacks it.
# Installs whatever it finds missing first (as root).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"

work=$(mktemp -d /tmp/retuscan-release-check.XXXXXX)
first=$work/first/retuscan
second="$work/a second place/deeper still/checkout"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"

for clone in "$first" "$second"; do
  git clone -q "$root" "$clone"
  echo "== release in $clone, $(date -u +%H:%M:%S)"
  (cd "$clone" && bash scripts/release.sh)
done

status=0
for built in "$first"/build/release/*.zip "$first"/build/release/SHA256SUMS; do
  name=$(basename "$built")
  if ! cmp -s "$built" "$second/build/release/$name"; then
    echo "check-release: $name differs between the two builds" >&2
    status=1
  fi
done
echo "== hashes of the first build; the second's:"
cat "$first/build/release/SHA256SUMS"
cat "$second/build/release/SHA256SUMS"
rm -rf "$root/build/release-check"
mkdir -p "$root/build/release-check"
cp "$first"/build/release/*.zip "$first/build/release/SHA256SUMS" "$root/build/release-check/"
if [ "$status" = 0 ]; then
  rm -rf "$work"
  echo "check-release: the two builds are the same bytes"
else
  echo "check-release: both builds kept in $work to compare" >&2
fi
exit "$status"
