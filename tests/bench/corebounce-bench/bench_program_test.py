#!/usr/bin/env python3
"""corebounce-bench as a program, on tiny sweeps (a few frames, so nothing
here is a timing): the JSON it writes, the child process that times
openmp-passive, and its answers to bad command lines.

    bench_program_test.py PATH/TO/corebounce-bench PATH/TO/speed-check
"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

BENCH = None
SPEED_CHECK = None
TINY = ["--level", "0,1", "--threads", "1,2", "--frames", "3", "--warmup", "1", "--quiet"]


def run(*args, env=None):
    return subprocess.run([BENCH, *args], capture_output=True, text=True, timeout=300, env=env)


class BenchProgram(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def sweep(self, *extra, env=None):
        path = os.path.join(self.dir.name, "run.json")
        done = run(*TINY, *extra, "--json", path, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(path, encoding="utf-8") as f:
            return json.load(f)

    def test_every_engine_reports_a_row_per_configuration(self):
        doc = self.sweep()
        rows = {(r["engine"], r["mode"], r["level"], r["threads"]) for r in doc["runs"]}
        for level in (0, 1):
            for threads in (1, 2):
                for engine in ("corebounce", "openmp", "pixman", "openmp-passive", "corebounce-child"):
                    self.assertIn((engine, "banded", level, threads), rows)
            self.assertIn(("pixman", "single", level, 1), rows)
        self.assertEqual(len(rows), len(doc["runs"]))  # no configuration twice
        for r in doc["runs"]:
            self.assertEqual(r["pace_ms"], 0)
            self.assertEqual(r["frames"], 3)
            self.assertGreater(r["render_us"]["median"], 0)
        self.assertEqual(doc["config"]["baselines"], ["pixman", "openmp", "openmp-passive"])
        self.assertEqual(doc["targets"], [])
        wake = doc["context"]["wake_floor_us"]
        self.assertGreater(wake["one"], 0)
        self.assertGreaterEqual(wake["threads"], 1)
        self.assertLessEqual(wake["threads"], 8)

    def test_the_child_inherits_the_frames_but_not_a_wait_policy(self):
        # A spinning policy set by the user must not reach the passive child
        # (the parent checks what the child ran with, and fails otherwise).
        env = dict(os.environ, OMP_WAIT_POLICY="active")
        doc = self.sweep("--pace", "1", "--no-pin", "--seed", "7", "--baseline", "openmp-passive", env=env)
        engines = {r["engine"] for r in doc["runs"]}
        self.assertEqual(engines, {"corebounce", "corebounce-child", "openmp-passive"})
        for r in doc["runs"]:
            self.assertEqual(r["pace_ms"], 1)
            self.assertFalse(r["pinned"])
        self.assertEqual(doc["config"]["pace_ms"], 1)

    def test_speed_check_reads_what_the_bench_writes(self):
        path = os.path.join(self.dir.name, "run.json")
        done = run("--level", "2", "--threads", "1,2", "--frames", "3", "--warmup", "0", "--quiet", "--json", path)
        self.assertEqual(done.returncode, 0, done.stderr)
        check = subprocess.run([sys.executable, SPEED_CHECK, path], capture_output=True, text=True, timeout=60)
        self.assertEqual(check.returncode, 1, check.stderr)  # level 10 and 8 workers are missing
        self.assertIn("not measured: level 10 not in", check.stdout)

    def test_bad_command_lines_are_one_line_and_status_2(self):
        for args in (["--pace", "-3"], ["--frob"], ["--baseline", "openmp,cairo"], ["--level"], ["stray"]):
            with self.subTest(args=args):
                done = run(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
                self.assertTrue(done.stderr.startswith("corebounce-bench: "), done.stderr)
                self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    BENCH = sys.argv.pop(1)
    SPEED_CHECK = sys.argv.pop(1)
    unittest.main()
