#!/usr/bin/env python3
"""Joins the JSONL parts that scan-array.sbatch's tasks wrote under RUN/parts into one file in the
walk's order, as one run of the scanner over RUN/list would have written it.

Usage: merge-parts.py RUN OUT.jsonl

For each index it takes the row of the shard's latest attempt (a later job, then a later restart).
It fails, writing nothing, when a shard has no part, when an index is missing, given by two shards,
or beyond the list, when a part is not the scanner's JSONL, or when parts were written in different
modes (with or without --history, --evidence), whose rows do not make one file. The parts are read side by side, each
once, so memory does not grow with the number of rows.
"""
import heapq
import json
import os
import re
import resource
import sys

PART_NAME = re.compile(r"shard-(\d+)-of-(\d+)\.job-(\d+)\.attempt-(\d+)\.jsonl")


class MergeError(Exception):
    pass


def find_parts(folder):
    """{shard: [(job, attempt, path)]} and the count of shards, every part of the same count."""
    if not os.path.isdir(folder):
        raise MergeError(f"{folder} is missing: no task has run")
    parts = {}
    counts = set()
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".jsonl"):
            continue
        match = PART_NAME.fullmatch(name)
        if not match:
            raise MergeError(f"{folder}/{name} is not named as a part: shard-K-of-N.job-J.attempt-R.jsonl")
        shard, count, job, attempt = map(int, match.groups())
        if shard >= count:
            raise MergeError(f"{folder}/{name}: shard {shard} of {count}")
        counts.add(count)
        parts.setdefault(shard, []).append((job, attempt, os.path.join(folder, name)))
    if not counts:
        raise MergeError(f"{folder} holds no part")
    if len(counts) > 1:
        raise MergeError(f"{folder} holds parts of {sorted(counts)} shards: one count a run")
    count = counts.pop()
    absent = [shard for shard in range(count) if shard not in parts]
    if absent:
        raise MergeError(f"no part of shard(s) {absent} of {count}: their tasks did not start")
    return parts, count


ROW_START = re.compile(rb'\{"index":(0|[1-9][0-9]*),"')


def index_of(line):
    """The row's index, or None for a line that is not a row. The scanner writes the index first, which
    is read without parsing the whole row; a row written otherwise is parsed."""
    start = ROW_START.match(line)
    if start and line.endswith(b"}\n"):
        return int(start.group(1))
    try:
        index = json.loads(line)["index"]
    except (ValueError, KeyError, TypeError):
        return None
    return index if isinstance(index, int) and not isinstance(index, bool) else None


def rows_of(path, shard, attempt):
    """(index, attempt, shard, line) for each whole row of a part, in the part's order."""
    last_index = -1
    with open(path, "rb") as part:
        for number, line in enumerate(part, 1):
            if not line.endswith(b"\n"):
                # A task stopped in the middle of a row; the row's file is scanned again by the next attempt.
                return
            index = index_of(line)
            if index is None:
                raise MergeError(f"{path}:{number}: not a row of the scanner's JSONL with an index")
            if index <= last_index:
                raise MergeError(f"{path}:{number}: index {index!r} after {last_index}: not the walk's order")
            last_index = index
            yield index, attempt, shard, line


def mode_of(path):
    """The options that a part's rows were written with, as its first whole row shows them; None for a
    part without one."""
    with open(path, "rb") as part:
        line = part.readline()
    if not line.endswith(b"\n"):
        return None
    try:
        first = json.loads(line)
    except ValueError:
        return None  # rows_of names the line
    if not isinstance(first, dict):
        return None
    return " ".join(option for option in ("--history", "--evidence") if option[2:] in first) or "plain"


def check_one_mode(paths):
    modes = {}
    for path in paths:
        mode = mode_of(path)
        if mode is not None:
            modes.setdefault(mode, []).append(path)
    if len(modes) > 1:
        raise MergeError("parts of different modes, whose rows do not make one run: " + "; ".join(
            f"{mode}: {named(paths)}" for mode, paths in sorted(modes.items())))


def named(paths, most=3):
    """A few parts by name, so that a thousand tasks' parts still make a line to read."""
    names = sorted(os.path.basename(p) for p in paths)
    more = f" and {len(names) - most} more" if len(names) > most else ""
    return ", ".join(names[:most]) + more


def count_listed(list_path):
    with open(list_path, "rb") as listed:
        data = listed.read()
    return data.count(b"\0") + (0 if data.endswith(b"\0") or not data else 1)


def merge(run, out):
    parts, count = find_parts(os.path.join(run, "parts"))
    check_one_mode(path for attempts in parts.values() for _, _, path in attempts)
    total = count_listed(os.path.join(run, "list"))
    files = sum(len(attempts) for attempts in parts.values())
    # Every part is open at once: a thousand tasks, each requeued once, pass the usual soft limit.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = files + 16
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted if hard == resource.RLIM_INFINITY else min(wanted, hard), hard))
    streams = [rows_of(path, shard, (job, attempt))
               for shard, attempts in parts.items() for job, attempt, path in attempts]
    partial = out + ".partial"
    expected = 0
    try:
        with open(partial, "wb") as merged:
            chosen = None
            for index, attempt, shard, line in heapq.merge(*streams):
                if chosen is not None and index == chosen[0]:
                    if shard != chosen[2]:
                        raise MergeError(f"index {index} given by shards {chosen[2]} and {shard}")
                    chosen = (index, attempt, shard, line)
                    continue
                if chosen is not None:
                    merged.write(chosen[3])
                    expected += 1
                if index != expected:
                    raise MergeError(f"no row of index {expected}" + (f" to {index - 1}" if index - 1 > expected else ""))
                if index >= total:
                    raise MergeError(f"index {index} beyond the {total} paths of {run}/list")
                chosen = (index, attempt, shard, line)
            if chosen is not None:
                merged.write(chosen[3])
                expected += 1
        if expected != total:
            raise MergeError(f"no row of index {expected}" + (f" to {total - 1}" if total - 1 > expected else "")
                             + f": {run}/list holds {total} paths")
        os.replace(partial, out)
    finally:
        if os.path.exists(partial):
            os.remove(partial)
    return total


def main(argv):
    if len(argv) != 3:
        print("usage: merge-parts.py RUN OUT.jsonl", file=sys.stderr)
        return 2
    try:
        total = merge(argv[1], argv[2])
    except (MergeError, OSError) as error:
        print(f"merge-parts: {error}", file=sys.stderr)
        return 1
    print(f"merge-parts: {total} rows into {argv[2]}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
