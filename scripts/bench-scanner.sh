#!/usr/bin/env bash
# Benchmark, not a test: retuscan-scan's verdict, --history and --evidence modes against ExifTool asked
# for the same things, --history against one exiv2 -pX process, and one worker against several, over
# one folder of real pictures, warm cache, each three times under /usr/bin/time -v; files/s, MB/s and
# peak memory, the ratios, and which files each finds a history, a trace or a program in.
#   scripts/bench-scanner.sh [FOLDER | --large-pngs]
# Without FOLDER, the corpus of scripts/bench-corpus.txt is built (once) in build/bench-corpus. With
# --large-pngs, a folder of large PNGs (RETUSCAN_BENCH_LARGE_PNGS of them, 900 unless set, 7.5 MB each)
# is made (once) in build/bench-large-pngs: what a PNG costs whose metadata is a small part of it.
# Every timed command runs on the processors RETUSCAN_BENCH_CPUS (a taskset list, 0-3 unless set), the
# scanner with one worker for each, so that the figures do not depend on how many cores the machine has.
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

# Photographs' size: 1600 x 1600 RGB of noise, which deflate cannot shrink (so it is stored), in IDAT chunks of
# 8 KiB as libpng writes them by default, with a Software text chunk and an XMP packet before the image
# data and a comment after it, as writers place them. Each file is its own, so that none is read from
# another's cache lines. Made with Python's zlib, in the same bytes on every machine.
large_pngs() {
  local base=$root/build/bench-large-pngs count=${RETUSCAN_BENCH_LARGE_PNGS:-900}
  local done=$base/done-$count
  if [ ! -e "$done" ]; then
    rm -rf "$base" && mkdir -p "$base/pictures"
    python3 - "$base/pictures" "$count" <<'PY'
import random, struct, sys, zlib
folder, count = sys.argv[1], int(sys.argv[2])
width = height = 1600
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
xmp = (b'XML:com.adobe.xmp\0\0\0\0\0<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
       b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
       b'xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:CreatorTool="Bench Writer 1.0"/></rdf:RDF></x:xmpmeta>')
for index in range(count):
    pixels = random.Random(index).randbytes(height * 3 * width)
    stream = zlib.compress(b"".join(b"\0" + pixels[r * 3 * width:(r + 1) * 3 * width] for r in range(height)), 0)
    with open("%s/large-%04d.png" % (folder, index), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"tEXt", b"Software\0Bench Writer 1.0") + chunk(b"iTXt", xmp))
        f.write(b"".join(chunk(b"IDAT", stream[i:i + 8192]) for i in range(0, len(stream), 8192)))
        f.write(chunk(b"tEXt", b"Comment\0made for the benchmark") + chunk(b"IEND", b""))
PY
    touch "$done"
  fi
  echo "$base/pictures"
}

folder=${1:-}
large=no
if [ "$folder" = --large-pngs ]; then
  folder=$(large_pngs)
  large=yes
fi
[ -n "$folder" ] || folder=$(corpus)
folder=$(cd "$folder" && pwd)

scanner=$root/build/bench/scanner/retuscan-scan
(cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench --target retuscan-scan >/dev/null)
for tool in exiftool exiv2 taskset; do
  command -v "$tool" >/dev/null || { echo "$tool missing: run scripts/install-deps.sh" >&2; exit 1; }
done

cpus=${RETUSCAN_BENCH_CPUS:-0-3}
# The worker count is given, so that the figures do not rest on the default.
workers=$(taskset -c "$cpus" nproc)
pinned="taskset -c $cpus"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Warm cache: every byte read once before the first timed run.
find -H "$folder" -type f -print0 | xargs -0 cat >/dev/null

# exiv2 takes every file on one command line: one process, as the scanner is one.
invocations=$(find -H "$folder" -type f -print0 | xargs -0 -n 1000000 -s 2000000 sh -c 'echo "$#"' - | wc -l)
[ "$invocations" = 1 ] || echo "warning: the files need $invocations exiv2 processes, not one" >&2

declare -A command=(
  [verdict]="$scanner -j $workers --format jsonl $folder"
  [history]="$scanner -j $workers --history --format jsonl $folder"
  [history-j1]="$scanner -j 1 --history --format jsonl $folder"
  [evidence]="$scanner -j $workers --evidence --format jsonl $folder"
  [evidence-j1]="$scanner -j 1 --evidence --format jsonl $folder"
  [exiftool]="exiftool -fast -HistorySoftwareAgent -HistoryWhen -r $folder"
  [exiftool-ev]="exiftool -fast -Software -CreatorTool -ProcessingSoftware -HistorySoftwareAgent -JPEGDigest -PhotoshopQuality -r $folder"
  [exiv2]="sh -c 'find -H \"\$0\" -type f -print0 | xargs -0 -n 1000000 -s 2000000 exiv2 -pX' $folder"
  # Every byte read, as the verdict must read them, and nothing done with them: what no reader of
  # whole files can beat on this machine.
  [read-all]="sh -c 'find -H \"\$0\" -type f -print0 | xargs -0 -P $workers -n 64 cat >/dev/null' $folder"
)
modes="verdict history history-j1 evidence evidence-j1 exiftool exiftool-ev exiv2 read-all"
for run in $(seq "$runs"); do
  # Side by side: each run times every mode in turn, so that a slow spell of the machine hits all.
  for mode in $modes; do
    # A word-split command line (eval for exiv2's pipe): the folder comes from `cd && pwd` and has no
    # spaces in the corpus.
    eval "$pinned /usr/bin/time -v -o \"$work/$mode.$run.time\" ${command[$mode]}" \
      >"$work/$mode.$run.out" 2>"$work/$mode.$run.err" ||
      true  # exit status 1 where some file could not be read; the rows tell which
  done
done

python3 - "$work" "$folder" "$runs" "$workers" "$cpus" "$modes" "$root/scanner/evidence/encoder_signatures.tsv" "$large" <<'EOF'
import collections, json, os, re, sys

work, folder, runs, workers, cpus = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
modes, signatures, large_pngs = sys.argv[6].split(), sys.argv[7], sys.argv[8] == "yes"
paths = [os.path.join(d, f) for d, _, names in os.walk(folder) for f in names]
paths = [p for p in paths if os.path.isfile(p) and not os.path.islink(p)]
sizes = [os.lstat(p).st_size for p in paths]
files, megabytes = len(sizes), sum(sizes) / 1e6
jpegs, whole = 0, []
for path, size in zip(paths, sizes):
    with open(path, "rb") as f:
        start = f.read(8)
    jpegs += start[:3] == b"\xff\xd8\xff"
    if start[:3] != b"\xff\xd8\xff" and start != b"\x89PNG\r\n\x1a\n":
        whole.append(size)
# What a helper holds of one file: all of it up to 64 MiB (a JPEG's segments before its scan only, a
# PNG's chunks but its image data), beyond that a piece of 128 KiB, then the XMP packet. A file beyond a worker's share of 16 MiB is read
# by the one helper of the larger files, so the bound holds whatever the files' sizes. The verdict
# reads pieces of 128 KiB alone. /usr/bin/time gives the largest process's peak; the sum over the
# run and its helpers is held to the bound by the test scanner_memory_bound.
largestHeld = max([s for s in whole if s <= 64 << 20] or [0]) / 2**20
base, perWorker, share = 96, 32, 16


def timing(path):
    text = open(path).read()
    wall = re.search(r"Elapsed \(wall clock\) time.*: (?:(\d+):)?(\d+):([\d.]+)", text)
    seconds = int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))
    peak = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", text).group(1)) / 1024
    return max(seconds, 0.01), peak  # time's resolution: a small folder can take "0:00.00"


def verdict(met):
    return "met" if met else "NOT met"


best = {}
print("%d files (%d JPEGs), %.1f MB in %s; processors %s (%d), the scanner with -j %d unless -j 1" %
      (files, jpegs, megabytes, folder, cpus, workers, workers))
for mode in modes:
    for run in range(1, runs + 1):
        seconds, peak = timing(os.path.join(work, "%s.%d.time" % (mode, run)))
        print("%-11s run %d  %7.2f s  %8.0f files/s  %8.1f MB/s  peak %6.1f MiB" %
              (mode, run, seconds, files / seconds, megabytes / seconds, peak))
        fastest = best.get(mode, (float("inf"), 0))[0]
        best[mode] = (min(seconds, fastest), max(peak, best.get(mode, (0, 0))[1]))

print("\nfastest of %d runs, highest peak:" % runs)
for mode, against, target in (("verdict", "exiftool", 20), ("history", "exiftool", 2),
                              ("evidence", "exiftool-ev", 10)):
    ratio = best[against][0] / best[mode][0]
    print("%-11s %7.1f x %s's throughput (target %d x: %s)" % (mode, ratio, against, target, verdict(ratio >= target)))
print("%-11s %7.1f x exiftool-ev's throughput: cat, %d at once (the verdict %.2f x its time, --evidence %.2f x)" % (
    "read-all", best["exiftool-ev"][0] / best["read-all"][0], workers, best["verdict"][0] / best["read-all"][0],
    best["evidence"][0] / best["read-all"][0]))
if large_pngs:
    ratio = best["exiftool-ev"][0] / best["evidence"][0]
    print("%-11s %7.1f x exiftool-ev's throughput on large PNGs (target 20 x: %s)" % ("evidence", ratio, verdict(ratio >= 20)))
print("%-11s peak %6.1f MiB (bound 64 MiB, pieces of 128 KiB: %s)" % ("verdict", best["verdict"][1],
                                                                    verdict(best["verdict"][1] <= 64)))
for mode, jobs in (("history", workers), ("history-j1", 1), ("evidence", workers), ("evidence-j1", 1)):
    bound = base + perWorker * jobs
    print("%-11s peak %6.1f MiB (bound %d MiB = %d MiB + %d MiB a worker, %d of them: %s)" % (
        mode, best[mode][1], bound, base, perWorker, jobs, verdict(best[mode][1] <= bound)))
print("the largest file held whole: %.1f MiB (%s the %d MiB of a worker's share%s)" %
      (largestHeld, "within" if largestHeld <= share else "beyond", share,
       "" if largestHeld <= share else ": read by the helper of the larger files"))
for mode in ("exiftool", "exiftool-ev", "exiv2"):
    print("%-11s peak %6.1f MiB" % (mode, best[mode][1]))

print("\nthreads, on %d processors (%s):" % (workers, cpus))
for mode in ("history", "evidence"):
    one, many = files / best[mode + "-j1"][0], files / best[mode][0]
    print("%-11s -j 1 %8.0f files/s, -j %d %8.0f files/s: %.2f x (target 2.5 x: %s)" %
          (mode, one, workers, many, many / one, verdict(many / one >= 2.5)))
ratio = best["exiv2"][0] / best["history-j1"][0]
print("history -j 1 %.2f s against one exiv2 -pX process %.2f s: %.2f x its throughput (%s)" % (
    best["history-j1"][0], best["exiv2"][0], ratio,
    "faster" if ratio >= 1 else "%.2f x slower" % (1 / ratio)))


def rows(mode):
    return [json.loads(line) for line in open(os.path.join(work, mode + ".1.out"), encoding="utf-8")]


def exiftoolFiles(mode):
    # {path: {tag name: value}} from ExifTool's "======== path" blocks of "Tag Name   : value" lines.
    found, current = {}, None
    for line in open(os.path.join(work, mode + ".1.out"), encoding="utf-8", errors="replace"):
        if line.startswith("======== "):
            current = found.setdefault(os.path.abspath(line[9:].rstrip("\n")), {})
        elif current is not None and ":" in line:
            name, value = line.split(":", 1)
            current[name.strip()] = value.strip()
    return found


traced = {r["path"] for r in rows("verdict") if r["trace"]}
history_rows = rows("history")
with_history = {r["path"] for r in history_rows if r["history"]}
errors = [r for r in history_rows if r["history_error"]]
exiftool = {p for p, tags in exiftoolFiles("exiftool").items() if any(t.startswith("History") for t in tags)}
print("\nfiles with a trace (verdict): %d; with a history (--history): %d; with a history (ExifTool): %d" %
      (len(traced), len(with_history), len(exiftool)))
print("--history errors: %d%s" % (len(errors), "".join("\n  %s: %s" % (r["path"], r["history_error"])
                                                       for r in errors[:10])))
print("history found by --history, no trace in the verdict (%d):" % len(with_history - traced))
for path in sorted(with_history - traced):
    print("  " + os.path.relpath(path, folder))
for name, only in (("ExifTool only", exiftool - with_history), ("--history only", with_history - exiftool)):
    print("%s (%d):%s" % (name, len(only), "".join("\n  " + os.path.relpath(p, folder) for p in sorted(only))))

evidence_rows = {r["path"]: r for r in rows("evidence")}
saved = {p for p, r in evidence_rows.items() if r["saved_by"] is not None}
tagged = exiftoolFiles("exiftool-ev")
fields = ("Software", "Creator Tool", "Processing Software", "History Software Agent")
digests = {p: tags["JPEG Digest"] for p, tags in tagged.items() if "JPEG Digest" in tags}
unknown = {p for p, digest in digests.items() if digest.startswith("Unknown")}
named_by_fields = {p for p, tags in tagged.items() if any(f in tags for f in fields)}
named = named_by_fields | (set(digests) - unknown)
print("\nfiles in which a program is named: --evidence (saved_by) %d; the verdict (trace) %d; ExifTool %d "
      "(%d by Software, CreatorTool, ProcessingSoftware or the history, %d by a JPEGDigest it recognises)" %
      (len(saved), len(traced), len(named), len(named_by_fields), len(set(digests) - unknown)))
print("ExifTool's JPEGDigest: %d of the %d JPEGs (%d \"Unknown\")%s" % (
    len(digests), jpegs, len(unknown), "" if digests else ": none computed; is Digest::MD5 installed?"))
print("saved_by by kind: %s" % ", ".join("%s %d" % (kind, n) for kind, n in collections.Counter(
    r["saved_by_kind"] for r in evidence_rows.values() if r["saved_by_kind"]).most_common()))
for name, only in (("ExifTool names a program, --evidence none", named - saved),
                   ("--evidence names a program, ExifTool none", saved - named)):
    print("%s (%d):%s" % (name, len(only), "".join("\n  " + os.path.relpath(p, folder) for p in sorted(only)[:10])
                          + ("\n  ..." if len(only) > 10 else "")))
not_read = [p for p, r in evidence_rows.items() if any("not read" in e["detail"] for e in r["evidence"])]
print("files whose evidence says something was not read: %d" % len(not_read))

# Where each signature came from: the first file of its table line, for each program and setting.
provenance = {}
for line in open(signatures, encoding="utf-8"):
    columns = line.rstrip("\n").split("\t")
    if line.startswith("#") or len(columns) != 5 or columns[0] == "program":
        continue
    for program, setting in zip(columns[0].split(" | "), columns[1].split(" | ")):
        provenance.setdefault((program, setting), columns[4].split(" | ")[0].split(" sha256 ")[0])
encoders = collections.Counter()
for path in unknown:
    row = evidence_rows.get(path, {"evidence": []})
    pieces = [e for e in row["evidence"] if e["kind"] == "encoder" and e["program"] is not None]
    for piece in pieces[:1]:
        setting = piece["detail"].split(": ", 1)[-1]
        encoders[(piece["program"], piece["detail"], provenance.get((piece["program"], setting), "the IJG formula"
                  if piece["program"] == "IJG libjpeg" else "-"))] += 1
print("ExifTool's \"Unknown\" digests that --evidence names by an encoder piece with a program: %d of %d%s" % (
    sum(encoders.values()), len(unknown), "".join("\n  %4d  %s: %s (from %s)" % (n, program, detail, source)
                                                  for (program, detail, source), n in encoders.most_common())))
left = collections.Counter(next((e["detail"] for e in evidence_rows[p]["evidence"] if e["kind"] == "encoder"
                                 and e["detail"].startswith("quantization")), "-")
                           for p in unknown if p in evidence_rows and not any(
                               e["kind"] == "encoder" and e["program"] for e in evidence_rows[p]["evidence"]))
print("the rest, as --evidence gives their tables:%s" % "".join("\n  %4d  %s" % (n, d) for d, n in left.most_common()))
EOF

# Shards on one machine: 1, 2 and 4 tasks of -j 4 side by side over one list made by --list-only,
# against one run of -j 16 over the same list (not pinned: 16 workers want more than 4 processors).
list=$work/all.list
"$scanner" --list-only -0 "$folder" >"$list"
files=$(tr -cd '\0' <"$list" | wc -c)
seconds_now() { date +%s.%N; }
echo
echo "shards of one walk ($files files), fastest of $runs runs:"
for mode in "" --evidence; do
  for tasks in 1 2 4 one; do
    best=
    for _ in $(seq "$runs"); do
      start=$(seconds_now)
      if [ "$tasks" = one ]; then
        "$scanner" $mode -j 16 --format jsonl --files-from "$list" -0 >/dev/null || true
      else
        for k in $(seq 0 $((tasks - 1))); do
          "$scanner" $mode -j 4 --format jsonl --files-from "$list" -0 --shard "$k/$tasks" >/dev/null &
        done
        wait || true
      fi
      took=$(awk -v a="$(seconds_now)" -v b="$start" 'BEGIN { print a - b }')
      best=$(awk -v t="$took" -v b="${best:-inf}" 'BEGIN { print (b == "inf" || t < b) ? t : b }')
    done
    label=$([ "$tasks" = one ] && echo "one run of -j 16" || echo "$tasks tasks of -j 4")
    printf '%-10s %-18s %6.2f s %8.0f files/s\n' "${mode:-verdict}" "$label" "$best" "$(awk -v f="$files" -v t="$best" 'BEGIN { print f / t }')"
  done
done

# The helper processes that read the metadata, against the scanner that read it in its own process
# (RETUSCAN_BENCH_BASELINE, a commit; by default the last before the helpers), built beside it:
# the whole folder at -j 1 (the target: at most 15 % slower), and -j 4 against -j 1 on 10,000 small
# JPEGs that each carry an XMP packet, whose decoding one process-wide lock held to one at a time
# (the target: 3 x the files/s).
baseline_commit=${RETUSCAN_BENCH_BASELINE:-8444580}
baseline_tree=$root/build/bench-baseline/$baseline_commit
if [ ! -e "$baseline_tree/CMakeLists.txt" ]; then
  mkdir -p "$baseline_tree"
  git -C "$root" archive "$baseline_commit" | tar -x -C "$baseline_tree"
fi
mkdir -p "$baseline_tree/build"
ln -sfn "$root/build/real-pictures" "$baseline_tree/build/real-pictures"
(cd "$baseline_tree" && cmake --preset bench >/dev/null && cmake --build --preset bench --target retuscan-scan >/dev/null)
baseline=$baseline_tree/build/bench/scanner/retuscan-scan

xmp_jpegs=$work/xmp-jpegs
python3 - "$xmp_jpegs" <<'PY'
import os, struct, sys
folder = sys.argv[1]
packet = ('<?xpacket begin="\ufeff"?><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
          'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
          'xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmlns:mm="http://ns.adobe.com/xap/1.0/mm/" '
          'xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" xmp:CreatorTool="Bench %d">'
          '<mm:History><rdf:Seq><rdf:li stEvt:action="saved" stEvt:softwareAgent="Bench %d"/></rdf:Seq>'
          '</mm:History></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')
for n in range(10000):
    sub = os.path.join(folder, "%02d" % (n % 100))
    os.makedirs(sub, exist_ok=True)
    body = b"http://ns.adobe.com/xap/1.0/\0" + (packet % (n, n)).encode()
    with open(os.path.join(sub, "%05d.jpg" % n), "wb") as f:
        f.write(b"\xff\xd8\xff\xe1" + struct.pack(">H", len(body) + 2) + body + b"\xff\xd9")
PY

fastest() {  # seconds, the fastest of $runs runs of the command
  local best=
  for _ in $(seq "$runs"); do
    local start took
    start=$(seconds_now)
    "$@" >/dev/null || true
    took=$(awk -v a="$(seconds_now)" -v b="$start" 'BEGIN { print a - b }')
    best=$(awk -v t="$took" -v b="${best:-inf}" 'BEGIN { print (b == "inf" || t < b) ? t : b }')
  done
  echo "$best"
}
echo
echo "metadata helpers, fastest of $runs runs:"
for mode in --history --evidence; do
  before=$(fastest $pinned "$baseline" -j 1 $mode --format jsonl "$folder")
  now=$(fastest $pinned "$scanner" -j 1 $mode --format jsonl "$folder")
  awk -v m="$mode" -v a="$before" -v b="$now" 'BEGIN { r = b / a; printf "%-10s -j 1, the folder: in-process %6.2f s, helpers %6.2f s: %.2f x the time (target at most 1.15 x: %s)\n", m, a, b, r, (r <= 1.15 ? "met" : "NOT met") }'
done
xmp_files=$(find "$xmp_jpegs" -type f | wc -l)
# What the machine gives four processes that share nothing, each on a processor of its own with a
# quarter of the files: the ceiling of any -j 4.
read -r -a processors <<<"$(taskset -c "$cpus" python3 -c 'import os; print(*sorted(os.sched_getaffinity(0)))')"
shards_of_four() {
  local k
  for k in 0 1 2 3; do
    taskset -c "${processors[k % ${#processors[@]}]}" "$baseline" -j 1 --evidence --format jsonl --shard "$k/4" "$xmp_jpegs" >/dev/null &
  done
  wait
}
one=$(fastest taskset -c "${processors[0]}" "$baseline" -j 1 --evidence --format jsonl "$xmp_jpegs")
four=$(fastest shards_of_four)
awk -v files="$xmp_files" -v a="$one" -v b="$four" 'BEGIN { printf "ceiling    %d JPEGs with XMP: one process %8.0f files/s, four that share nothing %8.0f files/s: %.2f x\n", files, files / a, files / b, a / b }'
for binary in baseline scanner; do
  one=$(fastest $pinned "${!binary}" -j 1 --evidence --format jsonl "$xmp_jpegs")
  four=$(fastest $pinned "${!binary}" -j 4 --evidence --format jsonl "$xmp_jpegs")
  awk -v name="$binary" -v files="$xmp_files" -v a="$one" -v b="$four" 'BEGIN { r = a / b; printf "%-10s %d JPEGs with XMP: -j 1 %8.0f files/s, -j 4 %8.0f files/s: %.2f x (target 3 x: %s)\n", name, files, files / a, files / b, r, (r >= 3 ? "met" : "NOT met") }'
done

# The hand-off from the walk to the workers: 10,000 tiny files at -j 1 against a bare walk and read
# of the same files (find and cat), in processor time (user and system, the run's and its children's,
# so that the machine's other load weighs less than in wall time); the target: at most 1.3 x.
tiny=$work/tiny
python3 - "$tiny" <<'PY'
import os, sys
for n in range(10000):
    sub = os.path.join(sys.argv[1], "%02d" % (n % 100))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "%05d.bin" % n), "wb") as f:
        f.write(bytes(range(64)))
PY
least_processor_time() {  # seconds of processor, the least of $runs runs of the command
  local best=
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%U %S" -o "$work/processor" "$@" >/dev/null 2>&1 || true
    best=$(awk -v b="${best:-inf}" '{ t = $1 + $2; print (b == "inf" || t < b) ? t : b }' "$work/processor")
  done
  echo "$best"
}
echo
echo "hand-off, least processor time of $runs runs:"
bare=$(least_processor_time sh -c 'find "$0" -type f -print0 | xargs -0 cat' "$tiny")
scan=$(least_processor_time $pinned "$scanner" -j 1 --format jsonl "$tiny")
awk -v a="$bare" -v b="$scan" 'BEGIN { r = b / (a > 0 ? a : 0.01); printf "tiny files 10000 of 64 bytes: a bare walk and read %.2f s, the scanner -j 1 %.2f s: %.2f x (target at most 1.3 x: %s)\n", a, b, r, (r <= 1.3 ? "met" : "NOT met") }'

# --shard 0/100 over a list of 10^6 lines, as --list-only writes it (1,000 folders, each of a tiny
# file and 999 hard links to it), against the same task's files from a list of their own; the
# target, with --no-recursion (the list holds no folder): at most 2 x.
million=$work/million
python3 - "$million" <<'PY'
import os, sys
for d in range(1000):
    sub = os.path.join(sys.argv[1], "%03d" % d)
    os.makedirs(sub)
    first = os.path.join(sub, "0000.bin")
    with open(first, "wb") as f:
        f.write(bytes(range(64)))
    for n in range(1, 1000):
        os.link(first, os.path.join(sub, "%04d.bin" % n))
PY
"$scanner" --list-only -0 "$million" >"$work/million.list"
"$scanner" --list-only -0 --shard 0/100 --files-from "$work/million.list" >"$work/own.list"
own_files=$(tr -cd '\0' <"$work/own.list" | wc -c)
# Runs of a tenth of a second: more of them, so that a slow spell of the machine weighs less.
shard_run="$pinned $scanner -j $workers --format jsonl -0"
whole=$(runs=7 fastest $shard_run --shard 0/100 --files-from "$work/million.list")
unwalked=$(runs=7 fastest $shard_run --no-recursion --shard 0/100 --files-from "$work/million.list")
own=$(runs=7 fastest $shard_run --files-from "$work/own.list")
unwalked_processor=$(runs=7 least_processor_time $shard_run --no-recursion --shard 0/100 --files-from "$work/million.list")
own_processor=$(runs=7 least_processor_time $shard_run --files-from "$work/own.list")
# Without --no-recursion each part learns which lines are folders from their folders' listings.
awk -v f="$own_files" -v a="$own" -v b="$whole" -v c="$unwalked" -v p="$unwalked_processor" -v q="$own_processor" 'BEGIN {
  printf "--shard 0/100 of 1000000 lines, fastest of 7 runs: its %d files from a list of their own %.3f s\n", f, a
  printf "  with --no-recursion %.3f s: %.2f x (target at most 2 x: %s)\n", c, c / a, (c / a <= 2 ? "met" : "NOT met")
  printf "  the same in processor time, least of 7: %.2f s against %.2f s: %.2f x\n", p, q, p / (q > 0 ? q : 0.01)
  printf "  without it (the kind of each line from the listing of its folder) %.3f s: %.2f x\n", b, b / a }'
