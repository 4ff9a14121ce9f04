#!/usr/bin/env python3
"""The job array of scripts/cluster on a real Slurm of one node: the merged parts are the rows of one
plain run of the scanner over the same list, and again after a task is stopped midway and requeued.

Usage: slurm_array_test.py RETUSCAN_SCAN REPO_DIR

Needs root, as slurmd starts each task as its user. Not root, or without Slurm and munge installed
(scripts/install-deps.sh installs them), it says so and ends with status 77, which ctest counts as
skipped.
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import unittest

SCANNER, REPO = sys.argv[1:3]
sys.path.insert(0, os.path.join(REPO, "tests", "scanner"))
from scan_cases import unescape  # noqa: E402
from reader_traps import deep_crw  # noqa: E402
from single_node_slurm import SingleNodeSlurm, missing_programs, wait_for  # noqa: E402

SBATCH = os.path.join(REPO, "scripts", "cluster", "scan-array.sbatch")
MERGE = os.path.join(REPO, "scripts", "cluster", "merge-parts.py")
REAL_PICTURES = os.path.join(REPO, "build", "real-pictures")
SHARDS = 4
ENDED = {"COMPLETED", "FAILED", "CANCELLED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED",
         "BOOT_FAIL", "DEADLINE"}
# Below the scanner's 2 GiB limit, so read whole; sparse, so made at once and read at memory speed,
# long enough for a task to be seen reading it.
SLOW_FILE_BYTES = 2047 << 20
SKIPPED = 77


def fnv1a64(data):
    value = 0xCBF29CE484222325
    for byte in data:
        value = ((value ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def shard_of(path):
    return fnv1a64(path) % SHARDS


def path_of(row):
    return unescape(row["path"]) if row["path_escaped"] else row["path"].encode("utf-8")


def read_rows(path):
    with open(path, "rb") as f:
        return [json.loads(line) for line in f.read().split(b"\n")[:-1]]


def tail_of(path):
    with open(path, errors="replace") as f:
        return f.read()[-2000:]


def make_corpus(folder):
    """Three hundred small files in nested folders, with and without a trace, names with spaces, a
    newline and a byte that is not UTF-8, and a link and a pipe, which are rows too."""
    for n in range(300):
        sub = os.path.join(folder, f"d{n % 3}", f"e{n % 7}")
        os.makedirs(sub, exist_ok=True)
        name = f"f{n:03d}" + (" with space" if n % 11 == 0 else "") + ("\nline" if n % 97 == 0 else "")
        if n % 5 == 0:
            data = b'<x stEvt:softwareAgent="Tool %d" stEvt:when="2020-01-%02dT10:00:00"/>' % (n, n % 28 + 1)
        else:
            data = bytes([n % 251]) * (n * 7)
        with open(os.path.join(sub, name), "wb") as f:
            f.write(data)
    with open(os.path.join(os.fsencode(folder), b"caf\xe9.png"), "wb") as f:
        f.write(b'softwareAgent="Caf\xe9"')
    # A link to a file: named in a list, a link to a folder is walked, which the list's walk did not.
    os.symlink(os.path.join("d1", "e1", "f001"), os.path.join(folder, "link"))
    os.mkfifo(os.path.join(folder, "pipe"))


class SlurmArray(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="retuscan-slurm-")
        cls.addClassCleanup(subprocess.run, ["rm", "-rf", cls.folder])
        cls.slurm = SingleNodeSlurm(os.path.join(cls.folder, "cluster"), cls.folder, cpus=SHARDS)
        cls.slurm.__enter__()
        cls.addClassCleanup(cls.slurm.stop)

    def make_run(self, name, corpus):
        # The real pictures are fetched by scripts/test.sh; a run without them has the made files.
        paths = [REAL_PICTURES, corpus] if os.path.isdir(REAL_PICTURES) else [corpus]
        run = os.path.join(self.folder, name)
        os.makedirs(run)
        with open(os.path.join(run, "list"), "wb") as listed:
            subprocess.run([SCANNER, "--list-only", "-0", *paths], stdout=listed, check=True, timeout=60)
        return run

    def submit(self, run, array, *options):
        result = self.slurm.command(
            "sbatch", "--parsable", f"--array={array}", f"--chdir={run}", f"--output={run}/%A_%a.log",
            f"--export=ALL,RETUSCAN_SCAN={SCANNER}", SBATCH, run, *options)
        return result.stdout.strip().split(";")[0]

    def task_states(self, job):
        """{array task id: state} of every task of the job, the pending ones too."""
        lines = self.slurm.command("squeue", "-h", "-r", "-t", "all", "-j", job, "-o", "%K %T").stdout.split("\n")
        return {int(task): state for task, state in (line.split() for line in lines if line.strip())}

    def wait_until_ended(self, run, job, tasks):
        def ended():
            states = self.task_states(job)
            return states if set(states) == set(tasks) and set(states.values()) <= ENDED else None
        try:
            return wait_for(ended, f"the tasks {tasks} of job {job} to end", 120)
        except TimeoutError as error:
            logs = [f"== {name}\n{tail_of(os.path.join(run, name))}"
                    for name in sorted(os.listdir(run)) if name.endswith(".log")]
            raise AssertionError("\n".join([str(error), str(self.task_states(job)), *logs,
                                             self.slurm.log_tail("slurmd")])) from None

    def exit_codes(self, job):
        codes = {}
        for line in self.slurm.command("scontrol", "-o", "show", "job", job).stdout.split("\n"):
            fields = dict(field.split("=", 1) for field in line.split() if "=" in field)
            if "ArrayTaskId" in fields:
                codes[int(fields["ArrayTaskId"])] = fields["ExitCode"]
        return codes

    def plain_rows(self, run, *options):
        result = subprocess.run([SCANNER, "--format", "jsonl", *options, "-0", "--files-from", os.path.join(run, "list")],
                                capture_output=True, timeout=120)
        self.assertIn(result.returncode, (0, 1), result.stderr)
        return result.stdout.split(b"\n")[:-1]

    def merged_rows(self, run):
        merged = os.path.join(run, "merged.jsonl")
        result = subprocess.run([sys.executable, MERGE, run, merged], capture_output=True, text=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(merged, "rb") as f:
            return f.read().split(b"\n")[:-1]

    def assert_same_rows(self, merged, plain):
        self.assertGreater(len(plain), 300)
        for number, (got, want) in enumerate(zip(merged, plain)):
            self.assertEqual(got, want, f"row {number} of the merged parts")
        self.assertEqual(len(merged), len(plain))

    def assert_parts_hold_their_shards(self, run, job):
        """Every row of a shard's parts is of a path that hashes to that shard, and each task's status is
        the scanner's: 0 when its rows are all read (or links), 1 otherwise."""
        codes = self.exit_codes(job)
        for task, shard in zip(sorted(codes), range(SHARDS)):
            rows = [row for name in sorted(os.listdir(os.path.join(run, "parts")))
                    if name.startswith(f"shard-{shard}-of-{SHARDS}.job-{job}.")
                    for row in read_rows(os.path.join(run, "parts", name))]
            self.assertTrue(rows, f"shard {shard} has no row")
            for row in rows:
                self.assertEqual(shard_of(path_of(row)), shard, row["path"])
            all_read = all(row["status"] in ("read", "link") for row in rows)
            self.assertEqual(codes[task], "0:0" if all_read else "1:0", f"task {task}, shard {shard}")

    def test_array_gives_the_rows_of_one_run(self):
        corpus = os.path.join(self.folder, "corpus")
        make_corpus(corpus)
        run = self.make_run("whole", corpus)
        # Task ids from 1: the shard is the place in the range, not the id.
        job = self.submit(run, "1-4", "-j", "2")
        states = self.wait_until_ended(run, job, [1, 2, 3, 4])
        self.assertTrue(set(states.values()) <= {"COMPLETED", "FAILED"}, states)
        self.assert_parts_hold_their_shards(run, job)
        plain = self.plain_rows(run)
        self.assert_same_rows(self.merged_rows(run), plain)

        # Submitted again into the same run, the array reads again only what was not read.
        again = self.submit(run, "1-4", "-j", "2")
        self.wait_until_ended(run, again, [1, 2, 3, 4])
        rows = [row for name in os.listdir(os.path.join(run, "parts")) if f".job-{again}." in name
                for row in read_rows(os.path.join(run, "parts", name))]
        self.assertEqual(sorted(row["index"] for row in rows),
                         [number for number, line in enumerate(plain) if json.loads(line)["status"] != "read"])
        self.assert_same_rows(self.merged_rows(run), plain)

    def test_a_file_that_stops_a_helper_is_read_once(self):
        corpus = os.path.join(self.folder, "corpus-trap")
        make_corpus(corpus)
        # Exiv2 recurses through its directories until the stack overflows: the helper that reads
        # it stops, the task does not.
        trap = os.path.join(corpus, "d2", "deep.crw")
        with open(trap, "wb") as f:
            f.write(deep_crw(100000))
        shard = shard_of(os.fsencode(trap))
        run = self.make_run("trap", corpus)
        job = self.submit(run, "0-3", "-j", "2", "--evidence")
        states = self.wait_until_ended(run, job, [0, 1, 2, 3])
        self.assertTrue(set(states.values()) <= {"COMPLETED", "FAILED"}, states)
        self.assert_parts_hold_their_shards(run, job)
        plain = self.plain_rows(run, "--evidence")
        self.assert_same_rows(self.merged_rows(run), plain)
        trapped = [json.loads(line) for line in plain if json.loads(line)["path"] == trap]
        self.assertEqual([(row["status"], row["evidence"][-1]["detail"]) for row in trapped],
                         [("read", "metadata not read whole: the metadata reader stopped: stack overflow")])
        # Again: the file's row is a read one, so no task reads it again.
        again = self.submit(run, "0-3", "-j", "2", "--evidence")
        self.wait_until_ended(run, again, [0, 1, 2, 3])
        rows = [row for name in os.listdir(os.path.join(run, "parts")) if f".job-{again}." in name
                for row in read_rows(os.path.join(run, "parts", name))]
        self.assertNotIn(trap, [row["path"] for row in rows])
        self.assertEqual(self.exit_codes(again)[shard], self.exit_codes(job)[shard])
        self.assert_same_rows(self.merged_rows(run), plain)

    def test_task_stopped_midway_resumes_where_it_stopped(self):
        corpus = os.path.join(self.folder, "corpus-stopped")
        make_corpus(corpus)
        # Two slow files side by side in one shard's middle: with one worker, the task is seen reading
        # one of them with the rows before written and the rows after not yet scanned.
        stopped = shard_of(os.fsencode(os.path.join(corpus, "d1", "e3", "f150")))
        slow = []
        for n in range(1000):
            path = os.path.join(corpus, "d1", "e3", f"f150-slow{n:03d}")
            if shard_of(os.fsencode(path)) == stopped:
                slow.append(path)
                if len(slow) == 2:
                    break
        for path in slow:
            with open(path, "wb") as f:
                f.truncate(SLOW_FILE_BYTES)
        run = self.make_run("stopped", corpus)
        task = 3 * stopped
        job = self.submit(run, "0-9:3", "-j", "1")

        wait_for(lambda: self.readers_of(slow), "the task to read a slow file", 60)
        self.slurm.command("scontrol", "requeue", f"{job}_{task}")
        wait_for(lambda: self.task_states(job).get(task) == "PENDING", "the requeued task to be pending", 60)
        # A file that the first attempt read, changed before the second: its new row is the one kept.
        first = os.path.join(run, "parts", f"shard-{stopped}-of-{SHARDS}.job-{job}.attempt-0.jsonl")
        first_rows = read_rows(first)
        self.assertTrue(first_rows, "the first attempt was stopped before it wrote a row")
        changed = next(path_of(row) for row in first_rows
                       if row["status"] == "read" and path_of(row).startswith(os.fsencode(corpus)))
        with open(changed, "wb") as f:
            f.write(b'changed: softwareAgent="Changed Tool" when="2021-02-03T04:05:06"')
        # Requeued, a task waits some two minutes before it may start again.
        self.slurm.command("scontrol", "update", f"JobId={job}_{task}", "StartTime=now")
        states = self.wait_until_ended(run, job, [0, 3, 6, 9])
        self.assertTrue(set(states.values()) <= {"COMPLETED", "FAILED"}, states)

        with open(first, "rb") as f:
            self.assertTrue(f.read().endswith(b"\n"), "the stopped scanner left a row cut off")
        second_rows = read_rows(first.replace(".attempt-0.", ".attempt-1."))
        shard_paths = [path_of(row) for row in second_rows]
        done = {path_of(row) for row in first_rows if row["status"] == "read"}
        self.assertIn(changed, shard_paths)
        self.assertEqual([p for p in shard_paths if p in done], [changed], "the second attempt read again what the first had")
        self.assertLess(max(row["index"] for row in first_rows), max(row["index"] for row in second_rows))
        self.assert_parts_hold_their_shards(run, job)
        self.assert_same_rows(self.merged_rows(run), self.plain_rows(run))

    @staticmethod
    def readers_of(paths):
        """PIDs of the processes that have one of these files open."""
        targets = set(paths)
        readers = []
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                fds = os.listdir(f"/proc/{pid}/fd")
                if any(os.readlink(f"/proc/{pid}/fd/{fd}") in targets for fd in fds):
                    readers.append(int(pid))
            except OSError:
                continue
        return readers


def main():
    if os.geteuid() != 0:
        print("cluster_slurm: skipped: needs root, as slurmd starts each task as its user", flush=True)
        return SKIPPED
    missing = missing_programs()
    if missing:
        print(f"cluster_slurm: skipped: {', '.join(missing)} not installed (slurm-wlm, munge: "
              "scripts/install-deps.sh)", flush=True)
        return SKIPPED
    # ctest ends a test that runs too long with SIGTERM: the daemons are stopped all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
