#!/usr/bin/env python3
"""scripts/speed-check on small corebounce-bench documents: which rows each
target compares, at which pace, and what it says when it cannot judge.

    speed_check_test.py PATH/TO/speed-check
"""

import json
import os
import resource
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

SCRIPT = None


def row(engine, level, threads, median, mode="banded", pace=0):
    return {"engine": engine, "mode": mode, "level": level, "threads": threads, "pace_ms": pace,
            "render_us": {"min": median, "median": median, "p95": median, "max": median}}


def document(pace, rows, usable=15, scaling=None, with_pace=True):
    doc = {"version": "0.1.0",
           "context": {"usable_cpus": usable,
                       "machine_scaling": [{"threads": t, "efficiency": e}
                                           for t, e in (scaling or {1: 1.0, 4: 0.9, 8: 0.8}).items()]},
           "config": {"pace_ms": pace} if with_pace else {},
           "runs": rows}
    if not with_pace:
        for r in rows:
            r.pop("pace_ms", None)
    return doc


def back_to_back(changes=None):
    """Every back-to-back target met, with the ratios listed in EXPECTED_BACK."""
    medians = {("corebounce", 10, 1, "banded"): 600, ("pixman", 10, 1, "single"): 1000,
               ("corebounce", 10, 8, "banded"): 200, ("pixman", 10, 8, "banded"): 500,
               ("corebounce", 10, 15, "banded"): 150, ("pixman", 10, 15, "banded"): 400,
               ("corebounce-child", 2, 8, "banded"): 80, ("openmp-passive", 2, 8, "banded"): 100,
               # spinning OpenMP, which targets 9 and 10 allow a lead over us
               ("openmp", 10, 8, "banded"): 190, ("openmp", 2, 8, "banded"): 50, ("corebounce", 2, 8, "banded"): 70}
    medians.update(changes or {})
    return [row(e, l, t, m, mode) for (e, l, t, mode), m in medians.items()]


def paced(changes=None):
    medians = {("corebounce", 10, 1, "banded"): 1000, ("corebounce", 10, 4, "banded"): 300,
               ("corebounce", 10, 8, "banded"): 180, ("corebounce-child", 10, 8, "banded"): 190,
               ("openmp-passive", 10, 8, "banded"): 400}
    medians.update(changes or {})
    return [row(e, l, t, m, mode, pace=16) for (e, l, t, mode), m in medians.items()]


TABLE_LINES = ("target ", "1 ", "2 ", "3a ", "3b ", "4 ", "5 ", "6 ", "7 ", "8 ", "9 ", "10 ", "11 ")
# 8: 150 / 200 (15 workers against 8); 9: 200 / 190; 10: 70 / 50
EXPECTED_BACK = {"1": "0.600", "2": "0.400", "5": "0.800", "6": "0.375", "8": "0.750", "9": "1.053", "10": "1.400"}
# 3a: 1000 / (4 x 300) / 0.9; 3b: 1000 / (8 x 180) / 0.8; 4 and 11: 190 / 400;
# 7: 180 paced / 200 back to back
EXPECTED_PACED = {"3a": "0.926", "3b": "0.868", "4": "0.475", "7": "0.900", "11": "0.475"}
ALL_TARGETS = ["1", "10", "11", "2", "3a", "3b", "4", "5", "6", "7", "8", "9"]
# The verdicts of a --json report, in the table's order.
REPORTED_TARGETS = ["1", "2", "3a", "3b", "4", "5", "6", "7", "8", "9", "10", "11"]


class SpeedCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, content):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(content if isinstance(content, str) else json.dumps(content))
        return path

    def run_check(self, *paths):
        done = subprocess.run([sys.executable, SCRIPT, *paths], capture_output=True, text=True, timeout=60)
        lines = {}
        for line in done.stdout.splitlines()[1:]:
            lines[line.split()[0]] = line
        return done.returncode, lines, done.stderr

    def test_each_target_compares_its_own_rows_at_its_own_pace(self):
        back = self.write("back.json", document(0, back_to_back()))
        pace = self.write("paced.json", document(16, paced()))
        for order in ((back, pace), (pace, back)):
            status, lines, _ = self.run_check(*order)
            self.assertEqual(sorted(lines), ALL_TARGETS)
            for target, ratio in {**EXPECTED_BACK, **EXPECTED_PACED}.items():
                self.assertIn(f" {ratio}  ", lines[target], target)
            met = {t: " met (" in line for t, line in lines.items()}
            self.assertEqual(met, {**{t: True for t in ALL_TARGETS}, "3b": False})
            self.assertEqual(status, 1)  # 3b is not met

    def test_exit_status_zero_only_when_every_target_is_met(self):
        back = self.write("back.json", document(0, back_to_back()))
        pace = self.write("paced.json", document(16, paced(), scaling={1: 1.0, 4: 0.9, 8: 0.75}))
        status, lines, _ = self.run_check(back, pace)
        self.assertIn(" 0.926  met", lines["3b"])  # 1000 / 1440 / 0.75
        self.assertEqual(status, 0)

    def test_failures_that_a_wrong_row_would_hide(self):
        cases = [
            # (what, back-to-back changes, paced changes, target that must fail)
            ("target 5 uses the child's corebounce, not the parent's",
             {("corebounce-child", 2, 8, "banded"): 120}, {}, "5"),
            ("target 4 uses the child's corebounce, not the parent's",
             {}, {("corebounce-child", 10, 8, "banded"): 430}, "4"),
            ("target 1 against pixman's single thread, not its banded 1-worker row",
             {("pixman", 10, 1, "single"): 900, ("pixman", 10, 1, "banded"): 2000}, {}, "1"),
            ("target 6 at the usable maximum",
             {("corebounce", 10, 15, "banded"): 300}, {}, "6"),
            ("targets 3 from the paced run, not the back-to-back one",
             {("corebounce", 10, 4, "banded"): 150}, {("corebounce", 10, 4, "banded"): 400}, "3a"),
            ("target 7 sets the paced run against the back-to-back one, not against itself",
             {}, {("corebounce", 10, 8, "banded"): 240}, "7"),
            ("target 8 against our own 8-worker row",
             {("corebounce", 10, 15, "banded"): 180}, {}, "8"),
            ("target 9 against spinning openmp, at level 10",
             {("openmp", 10, 8, "banded"): 150}, {}, "9"),
            ("target 10 against spinning openmp, at level 2",
             {("openmp", 2, 8, "banded"): 40}, {}, "10"),
            ("target 11 uses the child's corebounce, not the parent's",
             {}, {("corebounce-child", 10, 8, "banded"): 220}, "11"),
        ]
        for what, back_changes, paced_changes, target in cases:
            with self.subTest(what):
                back = self.write("back.json", document(0, back_to_back(back_changes)))
                pace = self.write("paced.json", document(16, paced(paced_changes)))
                status, lines, _ = self.run_check(back, pace)
                self.assertIn("NOT MET", lines[target])
                self.assertEqual(status, 1)

    def test_target_7_tells_whether_the_paced_time_is_in_the_bands_start_or_their_work(self):
        def with_band_times(rows, start, longest):
            for r in rows:
                if (r["engine"], r["level"], r["threads"]) == ("corebounce", 10, 8):
                    r["band_start_us"] = {"min": 0, "median": start, "p95": start, "max": start}
                    r["longest_band_us"] = {"min": 0, "median": longest, "p95": longest, "max": longest}
            return rows
        back = self.write("back.json", document(0, with_band_times(back_to_back(), 0.7, 150)))
        paced_rows = paced({("corebounce", 10, 8, "banded"): 300})
        pace = self.write("paced.json", document(16, with_band_times(paced_rows, 2.44, 280)))
        status, lines, _ = self.run_check(back, pace)
        self.assertEqual(sorted(lines), ALL_TARGETS)
        self.assertIn("NOT MET (", lines["7"])
        self.assertIn("the last band starts 2.4 us after the dispatch paced, 0.7 us back to back; "
                      "the longest band takes 280 us paced, 150 us back to back)", lines["7"])
        # Rows without band times (other engines, older documents) say nothing more.
        plain = self.write("plain.json", document(16, paced({("corebounce", 10, 8, "banded"): 300})))
        _, lines, _ = self.run_check(back, plain)
        self.assertNotIn("band", lines["7"])
        self.assertEqual(status, 1)

    def test_a_ratio_at_the_limit_meets_it(self):
        back = self.write("back.json", document(0, back_to_back({("corebounce", 10, 8, "banded"): 250.2})))
        _, lines, _ = self.run_check(back)
        self.assertIn(" 0.500  met", lines["2"])

    def test_what_cannot_be_judged_says_why(self):
        cases = [
            ("no paced run", [document(0, back_to_back())], "3a", "needs a run with --pace 16"),
            ("no back-to-back run", [document(16, paced())], "1", "needs a run back to back"),
            ("a small machine", [document(0, [r for r in back_to_back() if r["threads"] <= 4], usable=4)], "2",
             "this machine has 4 usable CPUs"),
            ("no openmp-passive child",
             [document(0, [r for r in back_to_back() if r["engine"] != "openmp-passive"])], "5",
             "openmp-passive (banded) not in"),
            ("no machine scaling", [document(16, paced(), scaling={1: 1.0})], "3b", "no machine scaling at 8 workers"),
            ("target 7 without a back-to-back run", [document(16, paced())], "7", "needs a run back to back"),
            ("target 7 without a paced run", [document(0, back_to_back())], "7", "needs a run with --pace 16"),
            ("target 8 on 8 CPUs", [document(0, [r for r in back_to_back() if r["threads"] <= 8], usable=8)], "8",
             "needs more than 8 usable CPUs"),
        ]
        for what, docs, target, says in cases:
            with self.subTest(what):
                paths = [self.write(f"doc{i}.json", d) for i, d in enumerate(docs)]
                status, lines, _ = self.run_check(*paths)
                self.assertIn("not measured: " + says, lines[target])
                self.assertEqual(status, 1)

    def test_a_small_machine_judges_target_6_at_its_own_maximum(self):
        rows = back_to_back({("corebounce", 10, 4, "banded"): 300, ("pixman", 10, 4, "banded"): 700})
        _, lines, _ = self.run_check(self.write("back.json", document(0, rows, usable=4)))
        self.assertIn("level 10, 4 workers, back to back", lines["6"])
        self.assertIn(" 0.429  met", lines["6"])

    def test_documents_from_before_pacing_count_as_back_to_back(self):
        _, lines, _ = self.run_check(self.write("old.json", document(0, back_to_back(), with_pace=False)))
        self.assertIn(" 0.600  met", lines["1"])

    def bad_input_cases(self):
        """(what, path) for documents that must be refused, each in its own file."""
        names = iter(range(1000))

        def bad(content):
            return self.write(f"bad{next(names)}.json", content)

        def changed(change):
            doc = document(0, back_to_back())
            change(doc)
            return bad(doc)

        def text_with(old, new):
            text = json.dumps(document(0, back_to_back()))
            self.assertIn(old, text)
            return bad(text.replace(old, new, 1))

        def first_run(key, value):
            return lambda doc: doc["runs"][0].__setitem__(key, value)

        huge = os.path.join(self.dir.name, "huge.json")
        with open(huge, "wb") as f:
            f.truncate(1 << 30)  # sparse: 1 GiB of zero bytes
        over = os.path.join(self.dir.name, "over.json")
        with open(over, "wb") as f:
            f.truncate((64 << 20) + 1)
        with open(os.path.join(self.dir.name, "latin1.json"), "wb") as f:
            f.write(b'{"runs": [], "note": "caf\xe9"}')
        os.mkdir(os.path.join(self.dir.name, "folder.json"))
        first_median = '"median": 600'
        return [
            ("a missing file", os.path.join(self.dir.name, "missing.json")),
            ("a directory", os.path.join(self.dir.name, "folder.json")),
            ("not JSON", bad("{ not json")),
            ("JSON of another kind", bad([1, 2, 3])),
            ("an object without runs", bad({"context": {}})),
            ("not UTF-8", os.path.join(self.dir.name, "latin1.json")),
            ("a million [", bad("[" * 10 ** 6)),
            ("an integer of 5,000 digits", text_with(first_median, '"median": ' + "7" * 5000)),
            ("more values than a report holds", bad('{"runs": [' + ",".join(["[]"] * 600000) + "]}")),
            ("a 1 GiB file", huge),
            ("a file just over 64 MiB", over),
            ("/dev/zero", "/dev/zero"),
            ("machine_scaling: 5", changed(lambda doc: doc["context"].__setitem__("machine_scaling", 5))),
            ("a machine_scaling entry that is no object", changed(lambda doc: doc["context"]["machine_scaling"].append(7))),
            ("a machine efficiency that is text", changed(lambda doc: doc["context"]["machine_scaling"][0].__setitem__("efficiency", "x"))),
            ("context: a list", changed(lambda doc: doc.__setitem__("context", []))),
            ("config: 5", changed(lambda doc: doc.__setitem__("config", 5))),
            ("a negative pace", changed(lambda doc: doc["config"].__setitem__("pace_ms", -16))),
            ("usable_cpus as text", changed(lambda doc: doc["context"].__setitem__("usable_cpus", "15"))),
            ("a run that is a number", changed(lambda doc: doc["runs"].append(5))),
            ("render_us: fast", changed(first_run("render_us", "fast"))),
            ("a median that is text", changed(lambda doc: doc["runs"][0]["render_us"].__setitem__("median", "fast"))),
            ("a run without a median", changed(lambda doc: doc["runs"][0]["render_us"].pop("median"))),
            ("threads: true", changed(first_run("threads", True))),
            ("level: 10.5", changed(first_run("level", 10.5))),
            ("engine: 5", changed(first_run("engine", 5))),
            ("a run without a mode", changed(lambda doc: doc["runs"][0].pop("mode"))),
            ("a NaN median", text_with(first_median, '"median": NaN')),
            ("an Infinity median", text_with(first_median, '"median": Infinity')),
            ("a -Infinity median", text_with(first_median, '"median": -Infinity')),
            ("a median of 1e400", text_with(first_median, '"median": 1e400')),
            ("a NaN efficiency", text_with('"efficiency": 0.9', '"efficiency": NaN')),
            ("a zero median", text_with(first_median, '"median": 0')),
            ("a negative median", text_with(first_median, '"median": -600')),
            ("band_start_us: 5", changed(first_run("band_start_us", 5))),
            ("a band start median that is text", changed(first_run("band_start_us", {"median": "soon"}))),
            ("a negative longest band", changed(first_run("longest_band_us", {"median": -1}))),
            ("a longest band without a median", changed(first_run("longest_band_us", {"p95": 3}))),
        ]

    def test_bad_input_is_one_line_and_status_2(self):
        for what, path in self.bad_input_cases():
            with self.subTest(what):
                status, lines, err = self.run_check(path)
                self.assertEqual(status, 2, err)
                self.assertEqual(lines, {})
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertTrue(err.startswith("speed-check: "), err)
        # Reading each stayed bounded: at most the 64 MiB read and its parse.
        peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        self.assertLess(peak_mib, 512)
        done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 2)
        self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)

    def test_each_bad_document_gets_its_own_line(self):
        good = self.write("good.json", document(0, back_to_back()))
        nan = self.write("nan.json", json.dumps(document(16, paced())).replace('"median": 1000', '"median": NaN', 1))
        status, lines, err = self.run_check(nan, good, "/dev/zero")
        self.assertEqual(status, 2)
        self.assertEqual(lines, {})
        said = err.strip().splitlines()
        self.assertEqual(len(said), 2, err)
        self.assertIn("nan.json", said[0])
        self.assertIn("/dev/zero", said[1])

    def test_a_ratio_too_large_or_too_small_to_judge_is_never_met(self):
        cases = [
            ("overflows", {("corebounce", 10, 1, "banded"): 1e300, ("pixman", 10, 1, "single"): 1e-300}),
            ("vanishes", {("corebounce", 10, 1, "banded"): 1e-300, ("pixman", 10, 1, "single"): 1e300}),
            ("shows as 0.000", {("corebounce", 10, 1, "banded"): 0.001, ("pixman", 10, 1, "single"): 1000}),
        ]
        for what, changes in cases:
            with self.subTest(what):
                status, lines, _ = self.run_check(self.write("back.json", document(0, back_to_back(changes))))
                self.assertIn("not measured: the ratio is out of range", lines["1"])
                self.assertEqual(status, 1)

    def run_with_report(self, target, stdout=subprocess.PIPE, limit_file_size=None):
        back = self.write("back.json", document(0, back_to_back()))

        def limit():
            if limit_file_size is not None:  # Python ignores SIGXFSZ: the write fails with EFBIG
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit_file_size, limit_file_size))
        done = subprocess.run([sys.executable, SCRIPT, back, "--json", target], stdout=stdout,
                              stderr=subprocess.PIPE, text=True, timeout=60, preexec_fn=limit)
        return done.returncode, done.stderr

    def test_the_report_goes_where_it_is_named(self):
        d = self.dir.name

        def verdicts_in(path):
            with open(path, encoding="utf-8") as f:
                return [v["id"] for v in json.load(f)] == REPORTED_TARGETS

        def link():
            self.write("old.json", "old")
            os.symlink("old.json", os.path.join(d, "link"))
            return os.path.join(d, "link"), lambda: (os.path.islink(os.path.join(d, "link"))
                                                     and verdicts_in(os.path.join(d, "old.json")))

        def dangling_link():
            os.symlink("made.json", os.path.join(d, "link"))
            return os.path.join(d, "link"), lambda: verdicts_in(os.path.join(d, "made.json"))

        def fifo():
            path = os.path.join(d, "fifo")
            os.mkfifo(path)
            got = []

            def read():
                with open(path, encoding="utf-8") as f:
                    got.append(f.read())
            reader = threading.Thread(target=read, daemon=True)
            reader.start()

            def check():
                reader.join(30)
                return stat.S_ISFIFO(os.stat(path).st_mode) and len(json.loads(got[0])) == len(REPORTED_TARGETS)
            return path, check

        def device():  # a null device of our own, so a fault could not replace the system's
            if os.geteuid() != 0:
                return None, "needs root to make a device node"
            path = os.path.join(d, "null")
            os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))
            return path, lambda: stat.S_ISCHR(os.stat(path).st_mode)

        def old_report():
            path = self.write("verdicts.json", "old")
            os.chmod(path, 0o640)
            return path, lambda: verdicts_in(path) and stat.S_IMODE(os.stat(path).st_mode) == 0o640

        cases = [
            ("a link: its target written, the link kept", link, 1),
            ("a dangling link: the file it names made", dangling_link, 1),
            ("a FIFO with a reader", fifo, 1),
            ("a device node", device, 1),
            ("an old report, replaced whole with its mode", old_report, 1),
        ]
        for what, make, want in cases:
            with self.subTest(what):
                for name in os.listdir(d):
                    os.remove(os.path.join(d, name))
                target, check = make()
                if target is None:
                    print(f"skipped: {what}: {check}", file=sys.stderr)
                    continue
                status, err = self.run_with_report(target)
                self.assertEqual(status, want, err)  # 3b is not met without a paced run
                self.assertTrue(check(), what)
                self.assertEqual([n for n in os.listdir(d) if n.endswith(".tmp")], [], "nothing left beside it")

    def test_a_report_not_written_is_one_line_and_status_2(self):
        d = self.dir.name
        back = os.path.join(d, "back.json")
        old = self.write("old.json", "old")
        cases = [
            ("the full device", "/dev/full", {}, "No space left on device"),
            ("a write that fails over an old report", old, {"limit_file_size": 100}, "File too large"),
            ("the document it reads, by another spelling", os.path.join(d, ".", "back.json"), {}, "names the document"),
            ("a folder", d, {}, ""),
        ]
        for what, target, how, said in cases:
            with self.subTest(what):
                status, err = self.run_with_report(target, **how)
                self.assertEqual(status, 2, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)
                self.assertIn(said, err)
                with open(old, encoding="utf-8") as f:
                    self.assertEqual(f.read(), "old", "an old report stays as it was")
                with open(back, encoding="utf-8") as f:
                    self.assertEqual(len(json.load(f)["runs"]), len(back_to_back()), "the document stays")
                self.assertEqual([n for n in os.listdir(d) if n.endswith(".tmp")], [], "nothing left beside it")

    def test_a_table_lost_on_a_failing_standard_output_is_status_2(self):
        back = self.write("back.json", document(0, back_to_back()))
        for what, argv in (("the table", []), ("the report on -", ["--json", "-"]), ("the help", ["--help"])):
            with self.subTest(what), open("/dev/full", "w") as full:
                done = subprocess.run([sys.executable, SCRIPT, back, *argv], stdout=full, stderr=subprocess.PIPE,
                                      text=True, timeout=60)
                self.assertEqual(done.returncode, 2, done.stderr)
                said = [line for line in done.stderr.splitlines() if not line.startswith(TABLE_LINES)]
                self.assertEqual(len(said), 1, done.stderr)  # with --json -, the table itself is on stderr
                self.assertIn("No space left on device", said[0])


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
