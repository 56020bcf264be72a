#!/usr/bin/env python3
"""examples/systemd: the screening service and its timer.

    systemd_units_test.py verify  CMAKE BUILD_DIR UNITS_DIR COREBOUNCE_LOAD
    systemd_units_test.py command CMAKE BUILD_DIR UNITS_DIR COREBOUNCE_LOAD

verify: `systemd-analyze verify` on the units, with ExecStart's program the
build's and the man pages installed into a scratch prefix, so that their
Documentation= is looked up too; no word of output allowed. Exit status 77
(skipped) where systemd-analyze is not installed.

command: the service's ExecStart run for real for 2 seconds, its files moved
into a scratch folder: it must end with status 0 and write the OpenMetrics
file and the JSON document, and every file it writes must lie where the
unit's sandbox lets it write (ReadWritePaths=, StateDirectory=).
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
SERVICE = "corebounce-screen.service"
TIMER = "corebounce-screen.timer"
# The options whose value is a file the run writes.
WRITTEN = ("--openmetrics", "--json", "--chart")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


def directives(text):
    """Key and value of every directive, continuation lines joined."""
    joined = re.sub(r"\\\n\s*", " ", text)
    return [tuple(part.strip() for part in line.split("=", 1)) for line in joined.splitlines()
            if "=" in line and not line.lstrip().startswith(("#", ";"))]


def exec_start(unit_text):
    starts = [value for key, value in directives(unit_text) if key == "ExecStart"]
    if len(starts) != 1:
        raise SystemExit(f"{SERVICE} has {len(starts)} ExecStart lines, not 1")
    return shlex.split(starts[0])


def with_program(unit_text, program):
    """The unit with ExecStart's program replaced."""
    original = exec_start(unit_text)[0]
    return unit_text.replace(f"ExecStart={original}", f"ExecStart={program}", 1)


def verify(cmake, build, units, program):
    analyze = shutil.which("systemd-analyze")
    if analyze is None:
        print("SKIPPED: systemd-analyze is not installed (Debian's systemd)")
        return SKIP
    with tempfile.TemporaryDirectory() as scratch:
        prefix = os.path.join(scratch, "prefix")
        installed = run([cmake, "--install", build, "--component", "man", "--prefix", prefix])
        if installed.returncode != 0:
            print(installed.stdout + installed.stderr)
            return 1
        paths = []
        for name in (SERVICE, TIMER):
            text = open(os.path.join(units, name), encoding="utf-8").read()
            if name == SERVICE:
                text = with_program(text, program)
            paths.append(os.path.join(scratch, name))
            with open(paths[-1], "w", encoding="utf-8") as out:
                out.write(text)
        env = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"), SYSTEMD_LOG_COLOR="0")
        checked = run([analyze, "verify", *paths], env=env, cwd=scratch)
        said = (checked.stdout + checked.stderr).strip()
        print(f"systemd-analyze verify: status {checked.returncode}{': ' + said if said else ''}")
        return 0 if checked.returncode == 0 and not said else 1


def writable(unit_text):
    """Where the unit's sandbox lets the service write."""
    places = []
    for key, value in directives(unit_text):
        if key == "ReadWritePaths":
            places += [path.lstrip("-+") for path in value.split()]
        elif key == "StateDirectory":
            places += [os.path.join("/var/lib", name) for name in value.split()]
    return places


def command(units, program):
    unit_text = open(os.path.join(units, SERVICE), encoding="utf-8").read()
    arguments = exec_start(unit_text)
    problems = []
    if os.path.basename(arguments[0]) != "corebounce-load":
        problems.append(f"ExecStart runs {arguments[0]}, not corebounce-load")
    allowed = writable(unit_text)
    with tempfile.TemporaryDirectory() as scratch:
        moved, written = [program], []
        for i, argument in enumerate(arguments[1:], start=1):
            before = arguments[i - 1]
            if before in WRITTEN:
                if not any(os.path.commonpath([argument, place]) == place for place in allowed):
                    problems.append(f"{before} {argument} is outside what the unit may write ({', '.join(allowed)})")
                argument = os.path.join(scratch, argument.lstrip("/"))
                os.makedirs(os.path.dirname(argument), exist_ok=True)
                written.append((before, argument))
            elif before in ("-d", "--duration"):
                argument = "2"
            moved.append(argument)
        print("running:", shlex.join(moved))
        ran = run(moved)
        if ran.returncode != 0:
            problems.append(f"status {ran.returncode}: {ran.stderr.strip()}")
        for option, path in written:
            if not os.path.isfile(path) or os.path.getsize(path) == 0:
                problems.append(f"{option} {path} was not written")
            elif option == "--json" and json.load(open(path, encoding="utf-8")).get("program") != "corebounce-load":
                problems.append(f"{path} is not corebounce-load's document")
            elif option == "--openmetrics" and "# TYPE " not in open(path, encoding="utf-8").read():
                problems.append(f"{path} holds no metric family")
        if "--openmetrics" not in dict(written):
            problems.append("the service writes no --openmetrics file")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


def main():
    mode, cmake, build, units, program = sys.argv[1:6]
    return verify(cmake, build, units, program) if mode == "verify" else command(units, program)


if __name__ == "__main__":
    sys.exit(main())
