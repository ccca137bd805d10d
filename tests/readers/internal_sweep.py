#!/usr/bin/env python3
# tests/readers/internal_sweep.py: no user command reaches an internal error on any
# undamaged fixture.  For every fixture file the debugger can be pointed at, a first run
# loads it and dumps its partial and minimal symbols; a second run asks "ptype", "list",
# "info line", "break" and "info symbol" about every name found there and "list", "info
# line" and "break" about line 1 of every file (twice, as a second query meets the
# symtab the first one made), each on the file loaded afresh; the test fails on any
# "Internal" text or a crash.
#
# Usage: internal_sweep.py VORN FIXTURE_DIR
import os
import re
import subprocess
import sys
import tempfile

# The fixtures made damaged on purpose (their own tests show what each gives), the
# companion files (read through their object file) and the stamps.
SKIPPED = re.compile(r"^bad-|damaged|badlen|\.stamp$|\.(dbg|stb)$")


def run (vorn, directory, commands):
    """Runs the debugger in "directory" (the fixtures', so that companion files are
    found) on "commands" (one a line, read from standard input, so that an error ends
    only its own command); returns (status, output)."""
    done = subprocess.run([vorn, "--nw", "-nx", "-q"], input="\n".join(commands) + "\n",
                          capture_output=True, text=True, cwd=directory, timeout=300,
                          errors="replace")
    return done.returncode, done.stdout + done.stderr


def names_and_files (psymbols, msymbols, sources):
    """The symbol names and file names of the dumps and the "info sources" text."""
    names, files = set(), set()
    for line in psymbols.splitlines():
        m = re.match(r"^Partial symtab for source file (\S+)", line)
        if m:
            files.add(m.group(1))
        m = re.match(r"^\s+`([^']+)', (struct namespace, )?", line)
        if m:
            names.add(("struct " if m.group(2) else "") + m.group(1))
    for line in msymbols.splitlines():
        m = re.match(r"^\[\s*\d+\] \S+ 0x[0-9a-f]+ (\S+)", line)
        if m:
            names.add(m.group(1))
    for line in sources.splitlines():
        if line.startswith("Source files") or not line.strip():
            continue
        for name in line.split(","):
            if name.strip():
                files.add(name.strip())
    return sorted(names), sorted(files)


def sweep (vorn, path, work):
    """The problems found for one fixture, as text lines; the dumps go to "work"."""
    base, fixtures = os.path.basename(path), os.path.dirname(path)
    psym = os.path.join(work, base + ".psymbols")
    msym = os.path.join(work, base + ".msymbols")
    status, out = run(vorn, fixtures, ["set confirm off", "set height 0",
                                   "symbol-file " + base,
                                   "maintenance print psymbols " + psym,
                                   "maintenance print msymbols " + msym,
                                   "echo ===sources\\n", "info sources"])
    problems = []
    if status < 0 or "Internal" in out:
        problems.append("%s: loading: status %d\n%s" % (base, status, out))
    read = lambda p: open(p, errors="replace").read() if os.path.exists(p) else ""
    sources = out.split("===sources\n", 1)[1] if "===sources\n" in out else ""
    names, files = names_and_files(read(psym), read(msym), sources)
    # Each name and each file is asked about on a freshly loaded file, with no breakpoint
    # left to be set again, so that no earlier query has expanded the partial symtab it
    # meets.
    commands = ["set confirm off", "set height 0"]
    for name in names:
        plain = name[len("struct "):] if name.startswith("struct ") else name
        commands += ["delete", "symbol-file", "symbol-file " + base, "ptype " + name, "info symbol " + plain,
                     "list " + plain, "info line " + plain, "break " + plain]
    for name in files:
        commands += ["delete", "symbol-file", "symbol-file " + base]
        for _ in range(2):
            commands += ["list %s:1" % name, "info line %s:1" % name, "break %s:1" % name]
    status, out = run(vorn, fixtures, commands)
    if status < 0:
        problems.append("%s: the queries end with status %d" % (base, status))
    for line in out.splitlines():
        if "Internal" in line:
            problems.append("%s: %s" % (base, line))
    return problems


def main ():
    vorn, fixtures = sys.argv[1], sys.argv[2]
    problems, swept = [], 0
    with tempfile.TemporaryDirectory() as work:
        for name in sorted(os.listdir(fixtures)):
            path = os.path.join(fixtures, name)
            if SKIPPED.search(name) or not os.path.isfile(path):
                continue
            swept += 1
            problems += sweep(vorn, path, work)
    for p in problems:
        print(p)
    print("%d fixtures swept, %d problems" % (swept, len(problems)))
    return 1 if problems or swept == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
