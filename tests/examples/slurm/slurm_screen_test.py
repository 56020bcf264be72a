#!/usr/bin/env python3
"""examples/slurm/corebounce-screen.sbatch on a real one-node Slurm.

The test starts the cluster itself, as root, in private network and process
namespaces (unshare), so that its daemons listen on loopback only and end
with it: munged as user munge with a key made for the run, slurmctld and
slurmd from a generated slurm.conf with this host as the only node and its
real CPUs, state and spool in a scratch folder, proctrack/linuxproc. Then
each case submits the script with sbatch --wait and checks the job's exit
status, the per-node document and the merged one.

    slurm_screen_test.py SCRIPT COREBOUNCE_LOAD
Exit status 77 (skipped, with the reason) where the packages are missing,
the test is not root or the namespaces cannot be had.
"""

import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
INSIDE = "COREBOUNCE_SLURM_TEST_INSIDE"
TOOLS = {"munged": "munge", "mungekey": "munge", "munge": "munge", "unmunge": "munge",
         "slurmctld": "slurmctld", "slurmd": "slurmd", "sbatch": "slurm-client", "srun": "slurm-client",
         "sinfo": "slurm-client", "scontrol": "slurm-client", "unshare": "util-linux", "ip": "iproute2"}


def skip(reason):
    print(f"SKIPPED: {reason}")
    return SKIP


def run(command, timeout=60, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=timeout, **kwargs)


def wait_for(what, ready, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if ready():
            return
        time.sleep(0.2)
    raise RuntimeError(f"{what} not ready after {timeout} s")


def free_ports(count):
    sockets = [socket.socket() for _ in range(count)]
    for s in sockets:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in sockets]
    for s in sockets:
        s.close()
    return ports


class Cluster:
    """munged, slurmctld and slurmd in the foreground, all under one folder."""

    def __init__(self, root):
        self.root = root
        self.daemons = []
        self.munge = os.path.join(root, "munge")
        self.slurm = os.path.join(root, "slurm")
        self.conf = os.path.join(self.slurm, "slurm.conf")
        self.socket = os.path.join(self.munge, "run", "munge.socket")
        self.env = dict(os.environ, SLURM_CONF=self.conf)

    def start_munge(self):
        # munged refuses a key, socket or log folder others may write to or
        # read, so each has a folder of its own, owned by munge.
        os.chmod(self.root, 0o755)
        os.mkdir(self.munge, 0o755)
        for name, mode in (("etc", 0o700), ("run", 0o755), ("log", 0o700), ("lib", 0o700)):
            os.mkdir(os.path.join(self.munge, name))
            os.chmod(os.path.join(self.munge, name), mode)
        shutil.chown(self.munge, "munge", "munge")
        for name in ("etc", "run", "log", "lib"):
            shutil.chown(os.path.join(self.munge, name), "munge", "munge")
        key = os.path.join(self.munge, "etc", "munge.key")
        as_munge = {"user": "munge", "group": "munge", "extra_groups": []}
        run(["mungekey", "--create", f"--keyfile={key}"], check=True, **as_munge)
        self.daemons.append(self.daemon(
            ["munged", "--foreground", f"--socket={self.socket}", f"--key-file={key}",
             f"--pid-file={self.munge}/run/munged.pid", f"--log-file={self.munge}/log/munged.log",
             f"--seed-file={self.munge}/lib/munged.seed"], "munged.out", **as_munge))

        def credential_decodes():
            made = run(["munge", "-S", self.socket, "-n"])
            return made.returncode == 0 and run(["unmunge", "-S", self.socket], input=made.stdout).returncode == 0
        wait_for("munged", credential_decodes)

    def write_conf(self):
        # slurmd -C: this host's name, CPUs, sockets, cores, threads and memory.
        node = run(["slurmd", "-C"], check=True).stdout.splitlines()[0]
        node = re.sub(r"\s+UpTime=\S+", "", node)
        self.node = re.match(r"NodeName=(\S+)", node).group(1)
        self.cpus = int(re.search(r"\bCPUs=(\d+)", node).group(1))
        ctld_port, slurmd_port = free_ports(2)
        for name in ("state", "spool", "log"):
            os.makedirs(os.path.join(self.slurm, name))
        with open(self.conf, "w", encoding="utf-8") as conf:
            conf.write(f"""ClusterName=corebounce-test
SlurmctldHost={self.node}(127.0.0.1)
SlurmctldPort={ctld_port}
SlurmdPort={slurmd_port}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket={self.socket}
CommunicationParameters=NoInAddrAny
StateSaveLocation={self.slurm}/state
SlurmdSpoolDir={self.slurm}/spool
SlurmctldPidFile={self.slurm}/slurmctld.pid
SlurmdPidFile={self.slurm}/slurmd.pid
SlurmctldLogFile={self.slurm}/log/slurmctld.log
SlurmdLogFile={self.slurm}/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
{node} NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=screen Nodes={self.node} Default=YES MaxTime=INFINITE State=UP
""")

    def start_slurm(self):
        self.write_conf()
        self.daemons.append(self.daemon(["slurmctld", "-D", "-i", "-f", self.conf], "slurmctld.out", env=self.env))
        self.daemons.append(self.daemon(["slurmd", "-D", "-f", self.conf], "slurmd.out", env=self.env))
        wait_for("the node", lambda: run(["sinfo", "-h", "-o", "%T"], env=self.env).stdout.strip() == "idle")

    def daemon(self, command, output, **kwargs):
        """A daemon in the foreground, its terminal output in the scratch folder."""
        with open(os.path.join(self.root, output), "w", encoding="utf-8") as out:
            return subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, **kwargs)

    def stop(self):
        for daemon in reversed(self.daemons):
            daemon.terminate()
            try:
                daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                daemon.kill()
                daemon.wait()

    def logs(self):
        for name in ("munged.out", "slurmctld.out", "slurmd.out"):
            path = os.path.join(self.root, name)
            if os.path.exists(path):
                print(f"--- {name} (end)")
                print("".join(open(path, encoding="utf-8", errors="replace").readlines()[-20:]))


def stand_in(root, real, document, status):
    """A corebounce-load whose runs copy DOCUMENT (or write nothing) and end
    with STATUS; --merge is the real program's."""
    path = os.path.join(root, f"stand-in-{status}")
    copy = f'cp "{document}" "$json"' if document else ":"
    with open(path, "w", encoding="utf-8") as out:
        out.write(f"""#!/bin/sh
[ "$1" = --merge ] && exec "{real}" "$@"
while [ $# -gt 0 ]; do [ "$1" = --json ] && json=$2; shift; done
{copy}
exit {status}
""")
    os.chmod(path, 0o755)
    return path


def mismatch_document(root, real):
    """A real run's document whose self-test flip is turned into a fault the
    check found: the shape of a CPU that computed wrong."""
    path = os.path.join(root, "self-test.json")
    # Level 2: a sanitizer's build catches the flip well within its second.
    # A run a slow or shared machine ended before the flip, or kept from
    # checking it within its second, is made again, twice as long.
    for seconds in (2, 4, 8, 16, 32):
        made = run([real, "--self-test", "--threads", "1", "--level", "2", "--duration", str(seconds), "--quiet",
                    "--json", path], timeout=60 + seconds)
        if "ended before the bit was flipped" not in made.stderr and "was caught only" not in made.stderr:
            break
    made.check_returncode()
    with open(path, encoding="utf-8") as f:
        document = json.load(f)
    for error in document["errors"]:
        error["injected"] = False
    document["summary"].pop("self_test")
    document["summary"]["errors"] = len(document["errors"])
    wrong = os.path.join(root, "mismatch.json")
    with open(wrong, "w", encoding="utf-8") as f:
        json.dump(document, f)
    return wrong, document["errors"][0]["wrong_cpu"]


def submit(cluster, script, folder, arguments, program):
    out = os.path.join(cluster.root, os.path.basename(folder) + ".out")
    env = dict(cluster.env, COREBOUNCE_LOAD=program)
    job = run(["sbatch", "--wait", "--chdir", cluster.root, "--output", out, script, *arguments], timeout=180,
              env=env)
    text = open(out, encoding="utf-8", errors="replace").read() if os.path.exists(out) else ""
    return job.returncode, text + job.stderr


def check_real_run(cluster, folder, output):
    problems = []
    node = os.path.join(folder, "nodes", cluster.node + ".json")
    if not os.path.isfile(node):
        return [f"no {node}"]
    document = json.load(open(node, encoding="utf-8"))
    # All of the node's CPUs, not the one CPU Slurm would tie a task to; of
    # those, the ones this test (and so slurmd) may use where it is confined
    # to fewer than the machine has (a container's cpuset, taskset).
    cpus = min(cluster.cpus, len(os.sched_getaffinity(0)))
    for field, value in (("usable_cpus", document["context"]["usable_cpus"]),
                         ("threads", document["options"]["threads"])):
        if value != cpus:
            problems.append(f"{field} is {value}, the node has {cpus} CPUs")
    if document["options"]["load"] != 25:
        problems.append("the option after FOLDER did not reach corebounce-load")
    merged = json.load(open(os.path.join(folder, "fleet.json"), encoding="utf-8"))
    hosts = [(r["host"], r["mismatches"], r["verdict"]) for r in merged["runs"]]
    if hosts != [(document["context"]["host"], 0, "ok")]:
        problems.append(f"fleet.json holds {hosts}")
    if not re.search(r"^1 runs, 0 mismatches$", output, re.M):
        problems.append("the merged table is not in the job's output")
    return problems


def check_mismatch(cluster, folder, output, wrong_cpu):
    merged = json.load(open(os.path.join(folder, "fleet.json"), encoding="utf-8"))
    if [r["wrong_cpus"] for r in merged["runs"]] != [[wrong_cpu]]:
        return [f"fleet.json blames {[r['wrong_cpus'] for r in merged['runs']]}, not CPU {wrong_cpu}"]
    # On fewer than three CPUs no third computation can say which was wrong.
    named = f"CPU {wrong_cpu}" if wrong_cpu is not None else "a CPU not settled"
    if f"MISMATCH: {named} computed wrong" not in output:
        return [f"the job's output does not say '{named}'"]
    return []


def cases(cluster, script, real):
    root = cluster.root
    wrong, wrong_cpu = mismatch_document(root, real)
    if wrong_cpu is None:
        print("a CPU computed wrong: fewer than three CPUs here name none; the unsettled verdict is checked instead")
    taken = os.path.join(root, "taken")
    os.makedirs(os.path.join(taken, "nodes"))
    earlier = os.path.join(taken, "nodes", cluster.node + ".json")
    shutil.copy(wrong, earlier)
    kept = open(earlier, "rb").read()
    def fresh(name):
        return os.path.join(root, name)
    # name, FOLDER, program, options after FOLDER, exit status, check(folder, output)
    return [
        ("a real run on all CPUs", fresh("real"), real, ["--load", "25"], 0,
         lambda f, o: check_real_run(cluster, f, o)),
        ("a CPU computed wrong", fresh("wrong"), stand_in(root, real, wrong, 1), [], 1,
         lambda f, o: check_mismatch(cluster, f, o, wrong_cpu)),
        ("a node's run not reported", fresh("unreported"), stand_in(root, real, None, 3), [], 3,
         lambda f, o: [] if f"{cluster.node} wrote no document" in o else ["the missing node is not named"]),
        ("a bad option", fresh("bad"), real, ["--load", "500"], 2, lambda f, o: []),
        ("the folder of an earlier run", taken, real, [], 3,
         lambda f, o: [] if open(earlier, "rb").read() == kept else ["the earlier document was replaced"]),
    ]


def inside(script, real):
    # Slurm resolves names with AI_ADDRCONFIG, which finds no IPv4 address
    # where loopback's 127.0.0.1 is the only one: a documentation address
    # (RFC 5737) on loopback is one. So is the host's own address where its
    # name resolves to one: srun and slurmd reach each other by it.
    run(["ip", "link", "set", "lo", "up"], check=True)
    addresses = {a[4][0] for a in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)}
    for address in sorted({"192.0.2.1"} | {a for a in addresses if not a.startswith("127.")}):
        run(["ip", "addr", "add", f"{address}/32", "dev", "lo"], check=True)
    failed = 0
    with tempfile.TemporaryDirectory(prefix="corebounce-slurm-") as root:
        cluster = Cluster(root)
        try:
            cluster.start_munge()
            cluster.start_slurm()
            plain = run(["srun", "--ntasks=1", "nproc"], env=cluster.env).stdout.strip()
            print(f"node {cluster.node}: {cluster.cpus} CPUs; a plain srun task is given {plain}")
            for name, folder, program, extra, status, check in cases(cluster, script, real):
                code, output = submit(cluster, script, folder, ["3", folder, *extra], program)
                problems = [] if code == status else [f"exit status {code}, expected {status}"]
                if code == status:
                    problems += check(folder, output)
                print(f"{name}: {'ok' if not problems else 'FAILED'}")
                for problem in problems:
                    print(f"  {problem}")
                if problems:
                    print("  job output:\n    " + output.strip().replace("\n", "\n    "))
                failed += bool(problems)
        except Exception as error:  # the cluster itself did not come up
            print(f"FAILED: {error}")
            cluster.logs()
            failed += 1
        finally:
            cluster.stop()
    return 1 if failed else 0


def main():
    script, real = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if os.environ.get(INSIDE):
        return inside(script, real)
    if os.geteuid() != 0:
        return skip("not root: munged, slurmctld and slurmd are started as root")
    missing = sorted({package for tool, package in TOOLS.items() if shutil.which(tool) is None})
    if missing:
        return skip(f"not installed: {', '.join(missing)}")
    try:
        import pwd
        pwd.getpwnam("munge")
    except KeyError:
        return skip("no user munge (Debian's munge package makes it)")
    if run(["unshare", "--net", "--pid", "--fork", "--mount-proc", "true"]).returncode != 0:
        return skip("cannot make private network and process namespaces (unshare): "
                    "slurmctld would listen on every interface")
    # PID 1 of its own namespace: whatever the cluster leaves ends with it.
    return subprocess.run(["unshare", "--net", "--pid", "--fork", "--mount-proc", sys.executable, __file__,
                           script, real], env=dict(os.environ, **{INSIDE: "1"}), timeout=900).returncode


if __name__ == "__main__":
    sys.exit(main())
