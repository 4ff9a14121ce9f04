"""A private Slurm cluster of one node on 127.0.0.1: its own munge key and daemon, slurmctld and slurmd in
the foreground, every file in one folder, every daemon stopped by its PID."""
import ctypes
import os
import signal
import socket
import subprocess
import time

# Off Slurm's defaults (6817, 6818), so that a machine's own cluster, if it has one, is left alone.
CONTROLLER_PORT = 16817
NODE_PORT = 16818
NODE_NAME = "retuscan-node"
PR_SET_PDEATHSIG = 1
PROGRAMS = ("mungekey", "munged", "slurmctld", "slurmd", "sbatch", "squeue", "scontrol", "scancel", "sinfo")


def end_with_parent():
    """In the daemon before its exec: killed with the test, if the test is killed beyond catching."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


def missing_programs():
    return [name for name in PROGRAMS
            if not any(os.access(os.path.join(folder, name), os.X_OK)
                       for folder in os.environ.get("PATH", "").split(":") + ["/usr/sbin", "/sbin"])]


def wait_for(condition, what, seconds):
    """Polls `condition` until it gives a true value, which it returns; fails naming `what` after `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"gave up after {seconds} s waiting for {what}")
        time.sleep(0.05)


def slurm_conf(folder, munge_socket, cpus):
    host = socket.gethostname().split(".")[0]
    return f"""\
ClusterName=retuscan-test
SlurmctldHost={host}(127.0.0.1)
SlurmctldPort={CONTROLLER_PORT}
SlurmdPort={NODE_PORT}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={munge_socket}
StateSaveLocation={folder}/state
SlurmdSpoolDir={folder}/spool
SlurmctldPidFile={folder}/slurmctld.pid
SlurmdPidFile={folder}/slurmd.pid
SlurmctldLogFile={folder}/slurmctld.log
SlurmdLogFile={folder}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
NodeName={NODE_NAME} NodeAddr=127.0.0.1 NodeHostname={host} CPUs={cpus} State=UNKNOWN
PartitionName=test Nodes={NODE_NAME} Default=YES MaxTime=INFINITE State=UP
"""


class SingleNodeSlurm:
    """Use as a context manager: on leaving, whatever happened, every daemon it started is stopped, and
    every process of its tasks, which run in `jobs_folder` (sbatch --chdir) or below it."""

    def __init__(self, folder, jobs_folder, cpus=4):
        self.folder = folder
        self.jobs_folder = os.path.realpath(jobs_folder)
        self.cpus = cpus
        self.daemons = []
        self.conf = os.path.join(folder, "slurm.conf")
        self.munge_socket = os.path.join(folder, "munge", "munge.socket")
        self.env = dict(os.environ, SLURM_CONF=self.conf)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        munge = os.path.join(self.folder, "munge")
        os.makedirs(self.folder, mode=0o700, exist_ok=True)
        for sub in ("munge", "state", "spool"):
            os.makedirs(os.path.join(self.folder, sub), mode=0o700, exist_ok=True)
        key = os.path.join(munge, "munge.key")
        subprocess.run(["mungekey", "--create", "--keyfile", key], check=True, capture_output=True)
        self.spawn("munged", ["munged", "--foreground", "--force", "--key-file", key,
                              "--socket", self.munge_socket, "--pid-file", os.path.join(munge, "munged.pid"),
                              "--log-file", os.path.join(munge, "munged.log"),
                              "--seed-file", os.path.join(munge, "munged.seed")])
        wait_for(lambda: os.path.exists(self.munge_socket), "munged's socket", 20)
        with open(self.conf, "w") as f:
            f.write(slurm_conf(self.folder, self.munge_socket, self.cpus))
        self.spawn("slurmctld", ["slurmctld", "-D", "-c", "-f", self.conf])
        self.spawn("slurmd", ["slurmd", "-D", "-N", NODE_NAME, "-f", self.conf])
        wait_for(self.node_is_idle, "the node to be idle in sinfo", 60)

    def spawn(self, name, argv):
        log = open(os.path.join(self.folder, name + ".out"), "wb")
        process = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   env=self.env, start_new_session=True, preexec_fn=end_with_parent)
        log.close()
        self.daemons.append((name, process))

    def node_is_idle(self):
        for name, process in self.daemons:
            if process.poll() is not None:
                raise RuntimeError(f"{name} ended with status {process.returncode}:\n{self.log_tail(name)}")
        result = self.command("sinfo", "-h", "-N", "-o", "%T", check=False)
        return result.returncode == 0 and result.stdout.strip() == "idle"

    def log_tail(self, name):
        texts = []
        for path in (os.path.join(self.folder, name + ".out"), os.path.join(self.folder, name + ".log")):
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    texts.append(f.read()[-3000:])
        return "\n".join(texts)

    def command(self, *argv, check=True):
        result = subprocess.run(list(argv), capture_output=True, text=True, env=self.env, timeout=60)
        if check and result.returncode != 0:
            raise RuntimeError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr}")
        return result

    def stop(self):
        if self.running("slurmctld") and self.running("slurmd"):
            try:
                self.command("scancel", "--user=root", check=False)
                wait_for(lambda: self.command("squeue", "-h", check=False).stdout.strip() == "",
                         "the cancelled jobs to end", 30)
            except (TimeoutError, subprocess.SubprocessError, RuntimeError):
                pass
        # slurmstepd outlives slurmd by design: a task that the cancel did not end is ended by its PID.
        for name, process in reversed(self.daemons):
            if name == "slurmd":
                self.end(process)
        self.end_processes_in(self.jobs_folder)
        for name, process in reversed(self.daemons):
            self.end(process)
        self.daemons.clear()

    def running(self, name):
        return any(daemon == name and process.poll() is None for daemon, process in self.daemons)

    @staticmethod
    def end(process):
        if process.poll() is None:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    @staticmethod
    def end_processes_in(folder):
        def pids_in():
            pids = []
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    cwd = os.readlink(f"/proc/{pid}/cwd")
                except OSError:
                    continue
                if int(pid) != os.getpid() and (cwd == folder or cwd.startswith(folder + "/")):
                    pids.append(int(pid))
            return pids

        for pid in pids_in():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            wait_for(lambda: not pids_in(), "the tasks' processes to end", 10)
        except TimeoutError:
            for pid in pids_in():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
