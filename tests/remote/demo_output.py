#!/usr/bin/env python3
"""The README demo's output: runs scripts/demo.vorn in the fixture folder with the
fixture sources as source directory, as scripts/demo.sh does, and compares what vorn
prints with demo.expected.  Normalised: the path of the program, and the statistics
report's times with the rate lines, which it prints only when the host clock ticked a
second during a run (so they cannot be known in advance).
Usage: demo_output.py VORN FIXTURE_DIR SOURCE_DIR DEMO_VORN EXPECTED"""
import difflib
import re
import subprocess
import sys


def main():
    vorn, fixtures, sources, demo, expected_path = sys.argv[1:6]
    proc = subprocess.run([vorn, "--nw", "-nx", "--batch", "--directory=" + sources, "-x",
                           demo], cwd=fixtures,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    out = proc.stdout.decode("utf-8", "replace")
    out = re.sub(r"running program .*/", "running program FIXTURES/", out)
    out = re.sub(r"time taken( +)[0-9.]+", r"time taken\1T", out)
    out = re.sub(r"^# (cycles/second|simulation ratio) .*\n", "", out, flags=re.M)
    with open(expected_path, encoding="utf-8") as f:
        expected = f.read()
    if out != expected or proc.returncode != 0:
        sys.stdout.writelines(difflib.unified_diff(expected.splitlines(True), out.splitlines(True),
                                                   "demo.expected", "vorn"))
        print("status", proc.returncode)
        print("(when the change is meant, the new output belongs in tests/remote/demo.expected)")
        sys.exit(1)


if __name__ == "__main__":
    main()
