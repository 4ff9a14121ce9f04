#!/usr/bin/env bash
# Benchmark, not a test: retuscan-scan's verdict mode and its --history mode against ExifTool over one
# folder of real pictures, warm cache, each three times under /usr/bin/time -v; files/s, MB/s and
# peak memory, the ratios against ExifTool, and which files each finds a history or trace in.
#   scripts/bench-scanner.sh [FOLDER]
# Without FOLDER, the corpus of scripts/bench-corpus.txt is built (once) in build/bench-corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=3

corpus() {
  local base=$root/build/bench-corpus
  mkdir -p "$base/debs" "$base/extracted" "$base/pictures" "$base/done"
  local package version
  while IFS=$'\t' read -r package version _; do
    [ -e "$base/done/$package" ] && continue
    local deb=("$base/debs/${package}_"*.deb)
    [ -e "${deb[0]}" ] || (cd "$base/debs" && apt-get download -q "$package=$version" >&2)
    deb=("$base/debs/${package}_"*.deb)
    rm -rf "$base/extracted/$package" "$base/pictures/$package"
    mkdir -p "$base/extracted/$package" "$base/pictures/$package"
    dpkg-deb -x "${deb[0]}" "$base/extracted/$package"
    # Hard links: the corpus costs no second copy of the bytes.
    (cd "$base/extracted/$package" &&
      find . -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.png' \) -print0 |
      xargs -0 -r cp -l --parents -t "$base/pictures/$package")
    touch "$base/done/$package"
  done < <(grep -v '^#' "$root/scripts/bench-corpus.txt")
  echo "$base/pictures"
}

folder=${1:-}
[ -n "$folder" ] || folder=$(corpus)
folder=$(cd "$folder" && pwd)

scanner=$root/build/bench/scanner/retuscan-scan
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target retuscan-scan >/dev/null)
command -v exiftool >/dev/null || { echo "exiftool missing: run scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Warm cache: every byte read once before the first timed run.
find "$folder" -type f -print0 | xargs -0 cat >/dev/null

declare -A command=(
  [verdict]="$scanner --format jsonl $folder"
  [history]="$scanner --history --format jsonl $folder"
  [exiftool]="exiftool -fast -HistorySoftwareAgent -HistoryWhen -r $folder"
)
for run in $(seq "$runs"); do
  # Side by side: each run times the three in turn, so that a slow spell of the machine hits all.
  for mode in verdict history exiftool; do
    # A word-split command line: the folder comes from `cd && pwd` and has no spaces in the corpus.
    /usr/bin/time -v -o "$work/$mode.$run.time" ${command[$mode]} >"$work/$mode.$run.out" 2>"$work/$mode.$run.err" ||
      true  # exit status 1 where some file could not be read; the rows tell which
  done
done

python3 - "$work" "$folder" "$runs" "$(nproc)" <<'EOF'
import json, os, re, sys

work, folder, runs, processors = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
sizes = [os.lstat(os.path.join(d, f)).st_size for d, _, names in os.walk(folder) for f in names
         if os.path.isfile(os.path.join(d, f)) and not os.path.islink(os.path.join(d, f))]
files, megabytes = len(sizes), sum(sizes) / 1e6
# Each worker maps at most one file at a time for --history (the verdict reads pieces of 1 MiB).
mapped = sum(sorted(sizes)[-processors:]) / 2**20


def timing(path):
    text = open(path).read()
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", text)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
    return seconds, peak


best = {}
print("%d files, %.1f MB in %s; %d processors" % (files, megabytes, folder, processors))
for mode in ("verdict", "history", "exiftool"):
    for run in range(1, runs + 1):
        seconds, peak = timing(os.path.join(work, "%s.%d.time" % (mode, run)))
        print("%-9s run %d  %7.2f s  %8.0f files/s  %8.1f MB/s  peak %6.1f MiB" %
              (mode, run, seconds, files / seconds, megabytes / seconds, peak))
        fastest = best.get(mode, (float("inf"), 0))[0]
        best[mode] = (min(seconds, fastest), max(peak, best.get(mode, (0, 0))[1]))

print("\nfastest of %d runs, highest peak:" % runs)
for mode, target in (("verdict", 20), ("history", 2)):
    ratio = best["exiftool"][0] / best[mode][0]
    print("%-9s %7.1f x ExifTool's throughput (target %d x: %s)" % (mode, ratio, target,
          "met" if ratio >= target else "NOT met"))
bounds = {"verdict": 64, "history": 64 + mapped}
for mode, bound in bounds.items():
    print("%-9s peak %.1f MiB (bound %.1f MiB = 64 MiB + the %d largest files mapped: %s)" % (
        mode, best[mode][1], bound, processors if mode == "history" else 0,
        "met" if best[mode][1] < bound else "NOT met"))
print("exiftool  peak %.1f MiB" % best["exiftool"][1])


def rows(mode):
    return [json.loads(line) for line in open(os.path.join(work, mode + ".1.out"), encoding="utf-8")]


traced = {r["path"] for r in rows("verdict") if r["trace"]}
history_rows = rows("history")
with_history = {r["path"] for r in history_rows if r["history"]}
errors = [r for r in history_rows if r["history_error"]]
exiftool = set()
current = None
for line in open(os.path.join(work, "exiftool.1.out"), encoding="utf-8", errors="replace"):
    if line.startswith("======== "):
        current = line[9:].rstrip("\n")
    elif line.startswith("History") and current:
        exiftool.add(os.path.abspath(current))
print("\nfiles with a trace (verdict): %d; with a history (--history): %d; with a history (ExifTool): %d" %
      (len(traced), len(with_history), len(exiftool)))
print("--history errors: %d%s" % (len(errors), "".join("\n  %s: %s" % (r["path"], r["history_error"])
                                                       for r in errors[:10])))
print("history found by --history, no trace in the verdict (%d):" % len(with_history - traced))
for path in sorted(with_history - traced):
    print("  " + os.path.relpath(path, folder))
for name, only in (("ExifTool only", exiftool - with_history), ("--history only", with_history - exiftool)):
    print("%s (%d):%s" % (name, len(only), "".join("\n  " + os.path.relpath(p, folder) for p in sorted(only))))
EOF
