#!/usr/bin/env python3
"""scripts/contention-check with stand-ins for stress-ng and the two benches:
which runs its figures come from, and one line and the documented status for
every way it can go wrong.

    contention_check_test.py PATH/TO/contention-check
"""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPT = None

# Prints a --metrics-brief cpu line with the rate in $FAKE_RATE, after
# sleeping the --timeout it was given.
FAKE_STRESS = """#!/bin/sh
while [ $# -gt 0 ]; do case "$1" in --timeout) t=${2%s}; shift;; esac; shift; done
echo "stress-ng: info:  [1] dispatching hogs: 15 cpu"
sleep "$t"
echo "stress-ng: metrc: [1] stressor bogo ops real time usr time sys time bogo ops/s bogo ops/s"
echo "stress-ng: metrc: [1] cpu 100 1.00 1.00 0.00 ${FAKE_RATE:-1000.5} 50.0"
"""

# A bench whose n-th run (counted in a file beside it) reports median
# 1000 + n at every worker count; FAIL makes it fail.
FAKE_BENCH = """#!/bin/sh
count="$0.count"; n=$(cat "$count" 2>/dev/null || echo 0); echo $((n + 1)) > "$count"
[ -n "$FAIL" ] && { echo "refused" >&2; exit 3; }
while [ $# -gt 0 ]; do case "$1" in --json) out=$2; shift;; --threads) threads=$2; shift;; esac; shift; done
sleep 0.3
rows=""
for t in $(echo "$threads" | tr , ' '); do
  rows="$rows${rows:+,}{\\"engine\\": \\"corebounce\\", \\"threads\\": $t, \\"render_us\\": {\\"median\\": $((1000 + n))}}"
done
echo "{\\"runs\\": [$rows]}" > "$out"
"""


def write(path, text, mode=0o755):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, mode)


class ContentionCheck(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.bin = os.path.join(self.tmp.name, "bin")
        os.mkdir(self.bin)
        write(os.path.join(self.bin, "stress-ng"), FAKE_STRESS)
        self.before = os.path.join(self.tmp.name, "before")
        self.after = os.path.join(self.tmp.name, "after")
        write(self.before, FAKE_BENCH)
        write(self.after, FAKE_BENCH)

    def tearDown(self):
        self.tmp.cleanup()

    def run_check(self, *args, path=None, env=None, stdout=subprocess.PIPE):
        environment = dict(os.environ, PATH=path if path is not None else self.bin + ":/usr/bin:/bin")
        environment.update(env or {})
        return subprocess.run([sys.executable, SCRIPT, *args], stdout=stdout, stderr=subprocess.PIPE,
                              text=True, env=environment, timeout=120)

    def test_the_figures_leave_out_the_run_that_outlived_the_stressor(self):
        done = self.run_check("--rounds", "1", "--seconds", "2", self.before, self.after)
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        alone = next(l for l in lines if " alone " in l)
        self.assertIn("1000.5", alone)
        for name, program in (("before", self.before), ("after", self.after)):
            line = next(l for l in lines if f" {name} " in l).split()
            with open(program + ".count") as f:
                started = int(f.read())
            measured = started - 1
            self.assertEqual(int(line[2]), measured, line)
            # runs 0 .. measured-1 report 1000 .. 999+measured; their median
            expected = 1000 + (measured - 1) / 2
            for figure in line[3:-1]:
                self.assertAlmostEqual(float(figure), expected, delta=0.5, msg=line)

    def test_bad_usage_is_one_line_and_status_2(self):
        not_executable = os.path.join(self.tmp.name, "plain")
        write(not_executable, "#!/bin/sh\n", mode=0o644)
        fifo = os.path.join(self.tmp.name, "fifo")
        os.mkfifo(fifo)
        cases = [
            ("a missing program", [os.path.join(self.tmp.name, "missing"), self.after]),
            ("a folder", [self.tmp.name, self.after]),
            ("a file that is not executable", [self.before, not_executable]),
            ("a FIFO", [fifo, self.after]),
            ("no rounds", ["--rounds", "0", self.before, self.after]),
            ("a negative length", ["--seconds", "-3", self.before, self.after]),
            ("one program only", [self.before]),
        ]
        for name, args in cases:
            with self.subTest(name):
                done = self.run_check(*args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertEqual(done.stdout, "")
                self.assertNotIn("Traceback", done.stderr)

    def test_no_stress_ng_is_status_2(self):
        done = self.run_check(self.before, self.after, path=os.path.join(self.tmp.name, "empty"))
        self.assertEqual(done.returncode, 2)
        self.assertIn("stress-ng", done.stderr)

    def test_a_failing_bench_is_one_line_and_status_1(self):
        done = self.run_check("--rounds", "1", "--seconds", "1", self.before, self.after, env={"FAIL": "1"})
        self.assertEqual(done.returncode, 1)
        self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
        self.assertIn("status 3", done.stderr)
        self.assertIn("refused", done.stderr)

    def test_a_stressor_without_a_rate_is_status_1(self):
        write(os.path.join(self.bin, "stress-ng"), "#!/bin/sh\necho nothing useful\n")
        done = self.run_check("--rounds", "1", "--seconds", "1", self.before, self.after)
        self.assertEqual(done.returncode, 1)
        self.assertIn("no bogo-ops rate", done.stderr)
        self.assertNotIn("Traceback", done.stderr)

    def test_a_table_lost_on_a_full_standard_output_is_status_2(self):
        with open("/dev/full", "w") as full:
            done = self.run_check("--rounds", "1", "--seconds", "1", self.before, self.after, stdout=full)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertEqual(len(done.stderr.strip().splitlines()), 1, done.stderr)
        self.assertIn("cannot write the table", done.stderr)


if __name__ == "__main__":
    SCRIPT = sys.argv.pop(1)
    unittest.main()
