#!/usr/bin/env python3
"""The installed man pages against the programs' --help.

`cmake --install` of the build's man component into a temporary prefix; for
each page: man finds it by name there, `man --warnings -l` and `groff -ww`
render it without a warning, its NAME line names the program, every option
--help mentions is in the page and no other, and its EXIT STATUS section says
word for word what --help's says.

    man_pages_test.py CMAKE BUILD_DIR NAME=PROGRAM...
Exit status 77 (skipped) where man-db or groff is not installed.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*[a-z0-9]")
SHORT_OPTION = re.compile(r"(?<![\w-])-[a-zA-Z](?![\w-])")
# A section heading of a rendered page or of a man-like --help.
HEADING = re.compile(r"^[A-Z][A-Z ]*[A-Z]$", re.M)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


def options(text):
    return set(LONG_OPTION.findall(text)) | set(SHORT_OPTION.findall(text))


def section(text, title):
    """The body of a section, up to the next heading; None when it has none.
    Qt's help (corebounce) ends with an "Exit status:" block of its own."""
    match = re.search(rf"^(?:{re.escape(title)}|{re.escape(title.capitalize())}:)$", text, re.M)
    if match is None:
        return None
    following = HEADING.search(text, match.end())
    return text[match.end():following.start() if following else len(text)]


def same_words(text):
    """Text without its layout: line breaks, filling and hyphens (a rendered
    page breaks lines and may set a hyphen as another character)."""
    return re.sub(r"[\s\-\u2010\u2212]+", "", text)


def rendered(page):
    """The page as plain text, unhyphenated and in long lines, so that an
    option never breaks across lines."""
    out = run(["groff", "-man", "-Tascii", "-rHY=0", "-rLL=300n", page], check=True).stdout
    return re.sub(r".\x08", "", out)


def warnings(page, env):
    problems = []
    for command in (["man", "--warnings", "-l", page], ["groff", "-man", "-ww", "-z", page]):
        shown = run(command, env=env)
        if shown.returncode != 0 or shown.stderr.strip():
            problems.append(f"`{' '.join(command[:-1])}` {shown.returncode}: {shown.stderr.strip()}")
    return problems


def compare(name, page_text, help_text):
    problems = []
    if not re.search(rf"^NAME\n\s+{re.escape(name)} - \S", page_text, re.M):
        problems.append(f"no NAME line for {name}")
    in_help, in_page = options(help_text), options(page_text)
    if not in_help:
        problems.append("no option found in --help")
    for option in sorted(in_help - in_page):
        problems.append(f"{option} is in --help but not in the page")
    for option in sorted(in_page - in_help):
        problems.append(f"{option} is in the page but not in --help")
    help_status, page_status = section(help_text, "EXIT STATUS"), section(page_text, "EXIT STATUS")
    if help_status is None or page_status is None:
        problems.append("EXIT STATUS missing from " + ("--help" if help_status is None else "the page"))
    elif same_words(help_status) != same_words(page_status):
        problems.append(f"EXIT STATUS differs:\n--help:{help_status}\npage:{page_status}")
    return problems


def check(prefix, name, program):
    env = dict(os.environ, MANPATH=os.path.join(prefix, "share", "man"), LC_ALL="C.UTF-8")
    page = os.path.join(prefix, "share", "man", "man1", name + ".1")
    if not os.path.isfile(page):
        return [f"{page} was not installed"]
    found = run(["man", "-w", name], env=env)
    problems = []
    if found.stdout.strip() != page:
        problems.append(f"man -w {name} finds {found.stdout.strip() or found.stderr.strip()!r}, not {page}")
    problems += warnings(page, env)
    help_run = run([program, "--help"], env=env)
    if help_run.returncode != 0:
        return problems + [f"{program} --help exits with {help_run.returncode}: {help_run.stderr.strip()}"]
    return problems + compare(name, rendered(page), help_run.stdout)


def main():
    cmake, build, pairs = sys.argv[1], sys.argv[2], sys.argv[3:]
    for tool, package in (("man", "man-db"), ("groff", "groff-base")):
        if shutil.which(tool) is None:
            print(f"SKIPPED: {tool} is not installed (Debian's {package})")
            return SKIP
    failed = 0
    with tempfile.TemporaryDirectory() as prefix:
        installed = run([cmake, "--install", build, "--component", "man", "--prefix", prefix])
        if installed.returncode != 0:
            print(installed.stdout + installed.stderr)
            return 1
        for pair in pairs:
            name, program = pair.split("=", 1)
            problems = check(prefix, name, program)
            print(f"{name}: {'ok' if not problems else 'FAILED'}")
            for problem in problems:
                print(f"  {problem}")
            failed += bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
