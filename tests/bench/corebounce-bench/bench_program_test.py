#!/usr/bin/env python3
"""corebounce-bench as a program, on tiny sweeps (a few frames, so nothing
here is a timing): the JSON it writes, the child process that times
openmp-passive, its answers to bad command lines, where its reports go when
a shell sends them to devices, FIFOs, links, a failing output or one file
twice, and hostile --chart-from documents.

    bench_program_test.py PATH/TO/corebounce-bench PATH/TO/speed-check
"""

import json
import os
import resource
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

BENCH = None
SPEED_CHECK = None
TINY = ["--level", "0,1", "--threads", "1,2", "--frames", "3", "--warmup", "1", "--quiet"]


def cap_memory():
    # A reader that grows without end fails here instead of taking the machine.
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


def run(*args, env=None, stdout=None, cwd=None):
    return subprocess.run([BENCH, *args], stdout=stdout if stdout is not None else subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300, env=env, cwd=cwd,
                          preexec_fn=cap_memory)


ROW = {"engine": "corebounce", "mode": "banded", "level": 10, "threads": 1, "render_us": {"median": 5}}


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
            # Every engine's frames cost the process some CPU. (No more can be said: on a crowded
            # machine a frame's time is mostly spent waiting for a CPU.)
            self.assertGreater(r["cpu_us_per_frame"], 0, r)
            # Only corebounce's own rows know when their bands ran, and a band lies within its frame.
            has_bands = r["engine"] in ("corebounce", "corebounce-child")
            self.assertEqual("band_start_us" in r and "longest_band_us" in r, has_bands, r)
            if has_bands:
                self.assertLessEqual(r["longest_band_us"]["min"], r["render_us"]["max"], r)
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

    def test_reports_go_where_a_shell_sends_them(self):
        # The tree's example run, beside scripts/speed-check.
        example = os.path.join(os.path.dirname(SPEED_CHECK), "..", "docs", "bench", "example.json")
        self.assertTrue(os.path.isfile(example), example)
        chart = ["--chart-from", example]
        readers = []
        tiny = ["--level", "0", "--threads", "1", "--frames", "1", "--warmup", "0", "--baseline", "none"]

        def fifo_with_reader(d):
            os.mkfifo(os.path.join(d, "f"))
            reader = subprocess.Popen(["sh", "-c", 'exec cat "$0/f" > "$0/got"', d])
            readers.append(reader)
            self.addCleanup(reader.wait)
            self.addCleanup(reader.kill)  # a reader left waiting, should the bench never open the FIFO
            return chart + ["--chart", os.path.join(d, "f")]

        def link(d):
            with open(os.path.join(d, "t"), "w") as f:
                f.write("old")
            os.symlink("t", os.path.join(d, "l"))
            return chart + ["--chart", os.path.join(d, "l")]

        def check_link(d):
            self.assertTrue(os.path.islink(os.path.join(d, "l")), "the link stays")
            with open(os.path.join(d, "t")) as f:
                self.assertTrue(f.read().startswith("<?xml"), "its target holds the chart")

        def check_fifo(d):
            readers[-1].wait(timeout=60)
            self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(d, "f")).st_mode))
            with open(os.path.join(d, "got")) as f:
                self.assertIn("<svg", f.read())

        def nothing_written(d):
            self.assertEqual(os.listdir(d), [])

        def document_not_named_in_utf8(d):
            shutil.copy(example, os.path.join(os.fsencode(d), b"x\xff.json"))
            return ["--chart-from", os.fsdecode(b"x\xff.json"), "--chart", "c.svg"]

        def images_not_named_in_utf8(d):
            os.mkdir(os.path.join(os.fsencode(d), b"d\xff"))
            return tiny + ["--images", os.fsdecode(b"d\xff")]

        # (name, setup(dir) -> arguments, status, said on standard error, check(dir))
        cases = [
            ("a FIFO with a reader", fifo_with_reader, 0, "", check_fifo),
            ("a symbolic link", link, 0, "", check_link),
            ("the full device", lambda d: chart + ["--chart", "/dev/full"], 1, "'/dev/full': No space left on device", None),
            ("one file in two spellings", lambda d: tiny + ["--json", "r.json", "--chart", "./r.json"], 2,
             "same file", nothing_written),
            ("a name that is not UTF-8", lambda d: chart + ["--chart", os.fsdecode(b"x\xff.svg")], 2, "UTF-8",
             nothing_written),
            # read, not written: the name as Qt read it would be another file's
            ("a document named not in UTF-8", document_not_named_in_utf8, 1, "name is not valid UTF-8",
             lambda d: self.assertFalse(os.path.exists(os.path.join(d, "c.svg")))),
            ("an --images folder named not in UTF-8", images_not_named_in_utf8, 2, "name is not valid UTF-8", None),
        ]
        for name, setup, status, said, check in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                done = run(*setup(d), cwd=d)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(said, done.stderr)
                if status != 0:
                    self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
                if check:
                    check(d)

    def test_a_table_lost_on_a_failing_standard_output_is_status_1(self):
        with open("/dev/full", "w") as full:
            done = run("--level", "0", "--threads", "1", "--frames", "1", "--warmup", "0", "--baseline", "none",
                       stdout=full)
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("standard output", done.stderr)

    def test_chart_from_refuses_figures_out_of_range(self):
        scaling = lambda e: {"machine_scaling": [{"threads": 1, "efficiency": 1}, {"threads": 2, "efficiency": e}]}
        documents = [
            ("efficiency 1e300", {"runs": [dict(ROW, efficiency=1e300)]}),
            ("threads 2000000000", {"runs": [dict(ROW, threads=2000000000)]}),
            ("machine scaling 1e300", {"context": scaling(1e300), "runs": [ROW]}),
            ("machine scaling 1e7", {"context": scaling(1e7), "runs": [ROW]}),
        ]
        for name, document in documents:
            with self.subTest(name), tempfile.TemporaryDirectory() as d:
                path = os.path.join(d, "run.json")
                with open(path, "w") as f:
                    json.dump(document, f)
                done = run("--chart-from", path, "--chart", os.path.join(d, "run.svg"))
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
                self.assertIn("outside", done.stderr)
                self.assertFalse(os.path.exists(os.path.join(d, "run.svg")), "no chart left")


if __name__ == "__main__":
    BENCH = os.path.abspath(sys.argv.pop(1))
    SPEED_CHECK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
