#!/usr/bin/env python3
"""Usage: add-must-show-rows.py [--without-generated]

Adds to tests/picture/must_show/must_show.tsv a row for each drop of a picture that shows today and
that no row holds for: the tests' and the program's own pictures, the real pictures in
build/real-pictures (scripts/fetch-real-pictures.sh) and what real encoders write at test time,
made afresh first (make_generated.sh).
Rows already there are kept as they are, whatever the picture shows now: a row that no longer holds
is for its developer to look into, and the must-show test fails on it until then. Builds
must-show-rows and cmyk-jpeg in the native preset first. For developers; no test runs it."""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "tests", "picture", "must_show", "must_show.tsv")
BUILT = os.path.join(ROOT, "build", "native", "tests", "picture", "must_show")
DROPS = {"off": {"off"}, "on": {"on"}, "both": {"off", "on"}}


def main():
    args = sys.argv[1:]
    if args not in ([], ["--without-generated"]):
        sys.exit(__doc__)
    subprocess.run(["cmake", "--build", "--preset", "native", "--target", "must-show-rows", "cmyk-jpeg"],
                   cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    if not args:
        subprocess.run(["bash", os.path.join(ROOT, "tests", "picture", "must_show", "make_generated.sh"),
                        os.path.join(BUILT, "cmyk-jpeg"), os.path.join(BUILT, "generated")], check=True)
    made = subprocess.run([os.path.join(BUILT, "must-show-rows")], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.splitlines()

    with open(TABLE, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if not lines or lines[0] != made[0]:
        sys.exit(f"{TABLE}: its header is not must-show-rows' header:\n  {made[0]}")
    held = {}  # (source, path): the drops that rows hold for
    for line in lines[1:]:
        source, path, animate = line.split("\t")[:3]
        held.setdefault((source, path), set()).update(DROPS[animate])

    added = []
    for line in made[1:]:
        fields = line.split("\t")
        drops = DROPS[fields[2]] - held.get((fields[0], fields[1]), set())
        if not drops:
            continue
        # What a "both" row of the picture would say holds for each of its drops alone.
        for drop in sorted(drops) if drops != DROPS[fields[2]] else [fields[2]]:
            added.append("\t".join(fields[:2] + [drop] + fields[3:]))
    with open(TABLE, "a", encoding="utf-8") as f:
        f.writelines(line + "\n" for line in added)
    print(f"add-must-show-rows: {len(added)} rows added to {os.path.relpath(TABLE, ROOT)}")
    for line in added:
        print("  " + line)


if __name__ == "__main__":
    main()
