#!/usr/bin/env python3
"""End-to-end case runner for the tool set's programs.

A case is one small text file: a few header lines, then sections that each start with a
line "--- NAME [ARG] [(OPTION)]".  The runner makes a fresh working directory and a fresh
HOME, writes the case's input files, runs the program with the case's arguments, standard
input and environment (locale variables unset), and compares standard output, standard
error, the exit status and any files the case expects to be written.

    # what the case shows (comment lines start with '#')
    program: vorn                 # a name in --bin, or an absolute path
    args: -nx --batch -x cmds     # split like a shell would (quotes, backslashes)
    env: NAME=VALUE               # repeatable; $CWD $HOME $BIN $FIXTURES expand
    unset: NAME                   # repeatable: drop a variable the runner would pass on
    link: TARGET NAME             # repeatable: symlink NAME (relative to $CWD) to TARGET
    device: NAME MAJOR MINOR      # repeatable: a character device node NAME in $CWD; the
                                  # case is skipped (exit status 77) unless run as root
    cwd: SUBDIR                   # run in $CWD/SUBDIR instead of $CWD
    timeout: 20                   # seconds (default 20)

    --- file NAME [(mode 755)]    # a file written into $CWD before the run; (crlf): its
                                  # lines end in CR LF; (hex): the body is hex bytes
    --- home-file NAME            # the same, in $HOME
    --- stdin                     # the program's standard input (default: empty); (crlf)
                                  # and (hex) as for files
    --- stdout [(regex)]          # expected standard output (absent: must be empty)
    --- stderr [(regex)]          # expected standard error (absent: must be empty)
    --- status                    # expected exit status (absent: 0); "signal N" for a signal
    --- expect-file NAME          # a file the run must leave in $CWD, with this content
    --- no-file NAME              # a file that must not exist after the run
    --- expect-node NAME          # what NAME is after the run (links not followed), one
                                  # line: "link TARGET", "char MAJOR MINOR" or "file MODE"
    --- normalise                 # lines "s/REGEX/REPLACEMENT/" applied to stdout and stderr

Options on a section line: "(no newline)" drops the final newline of the body; "(regex)"
on stdout/stderr makes every expected line a full-line regular expression; "(any)" on
stdout/stderr turns the check off.  A body line that begins with "---" is written "\\---".
Before comparing, the paths of the case's working directory and HOME in the output are
replaced by "$CWD" and "$HOME".

Usage: run_cases.py --bin DIR [--fixtures DIR] [--expect-fail] CASE...
Exit status 0 when every case passed (or, with --expect-fail, when every case failed);
77 when every case was skipped.
"""

import argparse
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile

LOCALE_VARIABLES = ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LC_COLLATE",
                    "LC_NUMERIC", "LC_TIME", "LC_MONETARY")
HEADER_KEYS = ("program", "args", "env", "unset", "link", "device", "cwd", "timeout")
SECTION_NAMES = ("file", "home-file", "stdin", "stdout", "stderr", "status", "expect-file",
                 "no-file", "expect-node", "normalise")
SKIPPED = 77


class CaseError(Exception):
    """A case file that cannot be read as a case."""


class CaseSkipped(Exception):
    """A case that cannot run here (it needs root)."""


class Section:
    def __init__(self, name, arg, options, lineno):
        self.name, self.arg, self.options, self.lineno = name, arg, options, lineno
        self.lines = []

    def body(self):
        text = "\n".join(l[1:] if l.startswith("\\---") else l for l in self.lines)
        if self.lines and "no newline" not in self.options:
            text += "\n"
        return text


def parse_case(path):
    """Reads a case file into (headers, sections); raises CaseError on a malformed one."""
    headers = {k: [] for k in HEADER_KEYS}
    sections = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    current = None
    for lineno, line in enumerate(lines, 1):
        if line.startswith("---") and not line.startswith("\\---"):
            m = re.match(r"^---\s+([a-z-]+)\s*(.*?)\s*((?:\([^)]*\)\s*)*)$", line)
            if not m or m.group(1) not in SECTION_NAMES:
                raise CaseError(f"{path}:{lineno}: unknown section line: {line}")
            options = re.findall(r"\(([^)]*)\)", m.group(3))
            current = Section(m.group(1), m.group(2), options, lineno)
            sections.append(current)
            continue
        if current is not None:
            current.lines.append(line)
            continue
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        key, sep, value = line.partition(":")
        key = key.strip()
        if not sep or key not in HEADER_KEYS:
            raise CaseError(f"{path}:{lineno}: unknown header line: {line}")
        headers[key].append(value.strip())
    if not headers["program"]:
        raise CaseError(f"{path}: no 'program:' line")
    return headers, sections


def expand(text, names):
    for name, value in names.items():
        text = text.replace("$" + name, value)
    return text


def apply_normalisation(text, rules, names):
    for real, shown in (("CWD", names["CWD"]), ("HOME", names["HOME"])):
        text = text.replace(os.path.realpath(shown), "$" + real).replace(shown, "$" + real)
    for rule in rules:
        text = re.sub(rule[0], rule[1], text, flags=re.M)
    return text


def parse_rules(section, path):
    rules = []
    for line in section.lines:
        if not line.strip():
            continue
        m = re.match(r"^s(.)(.*?)\1(.*?)\1$", line)
        if not m:
            raise CaseError(f"{path}:{section.lineno}: bad normalise rule: {line}")
        rules.append((m.group(2), m.group(3)))
    return rules


def compare_stream(label, expected_section, actual):
    """Returns a list of failure texts for one output stream."""
    if expected_section is not None and "any" in expected_section.options:
        return []
    expected = expected_section.body() if expected_section is not None else ""
    if expected_section is not None and "regex" in expected_section.options:
        want = expected.split("\n")
        got = actual.split("\n")
        if len(want) == len(got) and all(re.fullmatch(w, g) for w, g in zip(want, got)):
            return []
    elif expected == actual:
        return []
    return [f"{label} differs\n--- expected\n{expected}--- actual\n{actual}---"]


def file_bytes(section, names, path):
    """The bytes a file or stdin section gives: its text (with CR LF line ends for
    "crlf"), or for "hex" the bytes its hex digits spell.  $CWD and the others expand in
    files, not in standard input."""
    text = section.body()
    if section.name != "stdin":
        text = expand(text, names)
    if "hex" in section.options:
        digits = "".join(text.split())
        try:
            return bytes.fromhex(digits)
        except ValueError:
            raise CaseError(f"{path}:{section.lineno}: bad hex bytes")
    if "crlf" in section.options:
        text = text.replace("\n", "\r\n")
    return text.encode("utf-8")


def describe_node(path):
    """What a path is, in the words of an expect-node section."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return "missing"
    if stat.S_ISLNK(st.st_mode):
        return f"link {os.readlink(path)}"
    if stat.S_ISCHR(st.st_mode):
        return f"char {os.major(st.st_rdev)} {os.minor(st.st_rdev)}"
    if stat.S_ISREG(st.st_mode):
        return f"file {stat.S_IMODE(st.st_mode):o}"
    return f"other {stat.S_IFMT(st.st_mode):o}"


def describe_status(returncode):
    return f"signal {-returncode}" if returncode < 0 else str(returncode)


def run_case(path, bindir, fixtures):
    """Runs one case; returns a list of failure texts (empty when it passed)."""
    headers, sections = parse_case(path)
    if headers["device"] and os.geteuid() != 0:
        raise CaseSkipped("making device nodes needs root")
    by_name = {}
    for s in sections:
        by_name.setdefault(s.name, []).append(s)
    top = tempfile.mkdtemp(prefix="vorn-e2e-")
    try:
        cwd = os.path.join(top, "cwd")
        home = os.path.join(top, "home")
        os.makedirs(cwd)
        os.makedirs(home)
        names = {"CWD": cwd, "HOME": home, "BIN": bindir, "FIXTURES": fixtures or ""}
        for s in by_name.get("file", []) + by_name.get("home-file", []):
            base = cwd if s.name == "file" else home
            dest = os.path.join(base, expand(s.arg, names))
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            with open(dest, "wb") as f:
                f.write(file_bytes(s, names, path))
            for opt in s.options:
                m = re.match(r"mode\s+([0-7]+)$", opt)
                if m:
                    os.chmod(dest, int(m.group(1), 8))
        for link in headers["link"]:
            target, name = shlex.split(expand(link, names))
            dest = os.path.join(cwd, name)
            os.makedirs(os.path.dirname(dest), exist_ok=True)
            os.symlink(target, dest)
        for device in headers["device"]:
            try:
                name, major, minor = shlex.split(expand(device, names))
                numbers = os.makedev(int(major), int(minor))
            except ValueError:
                raise CaseError(f"{path}: bad device line: {device}")
            os.mknod(os.path.join(cwd, name), 0o666 | stat.S_IFCHR, numbers)

        env = {k: v for k, v in os.environ.items() if k not in LOCALE_VARIABLES}
        env["HOME"] = home
        env["PWD"] = cwd
        env.setdefault("ASAN_OPTIONS", "")
        env["ASAN_OPTIONS"] = "detect_leaks=0:" + env["ASAN_OPTIONS"]
        for name in headers["unset"]:
            env.pop(name, None)
        for assignment in headers["env"]:
            key, _, value = assignment.partition("=")
            env[key] = expand(value, names)

        program = expand(headers["program"][0], names)
        if not os.path.isabs(program):
            program = os.path.join(bindir, program)
        args = shlex.split(expand(headers["args"][0], names)) if headers["args"] else []
        run_dir = os.path.join(cwd, headers["cwd"][0]) if headers["cwd"] else cwd
        timeout = float(headers["timeout"][0]) if headers["timeout"] else 20.0
        stdin = file_bytes(by_name["stdin"][0], names, path) if "stdin" in by_name else b""
        try:
            proc = subprocess.run([program] + args, input=stdin, cwd=run_dir, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        except subprocess.TimeoutExpired:
            return [f"timed out after {timeout:g} s"]
        except OSError as e:
            return [f"cannot run {program}: {e}"]

        rules = []
        for s in by_name.get("normalise", []):
            rules += parse_rules(s, path)
        out = apply_normalisation(proc.stdout.decode("utf-8", "replace"), rules, names)
        err = apply_normalisation(proc.stderr.decode("utf-8", "replace"), rules, names)
        failures = []
        failures += compare_stream("stdout", (by_name.get("stdout") or [None])[0], out)
        failures += compare_stream("stderr", (by_name.get("stderr") or [None])[0], err)
        want_status = by_name["status"][0].body().strip() if "status" in by_name else "0"
        if want_status != describe_status(proc.returncode):
            failures.append(f"exit status {describe_status(proc.returncode)}, expected {want_status}")
        for s in by_name.get("expect-file", []):
            dest = os.path.join(cwd, expand(s.arg, names))
            if not os.path.exists(dest):
                failures.append(f"file {s.arg} was not written")
                continue
            with open(dest, encoding="utf-8", errors="replace", newline="") as f:
                got = apply_normalisation(f.read(), rules, names)
            if got != s.body():
                failures.append(f"file {s.arg} differs\n--- expected\n{s.body()}--- actual\n{got}---")
        for s in by_name.get("no-file", []):
            if os.path.exists(os.path.join(cwd, expand(s.arg, names))):
                failures.append(f"file {s.arg} exists")
        for s in by_name.get("expect-node", []):
            got = describe_node(os.path.join(cwd, expand(s.arg, names)))
            want = s.body().strip()
            if got != want:
                failures.append(f"{s.arg} is \"{got}\", expected \"{want}\"")
        return failures
    finally:
        shutil.rmtree(top, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description="Run end-to-end cases.")
    parser.add_argument("--bin", required=True, help="folder holding the built programs")
    parser.add_argument("--fixtures", default="", help="folder of generated fixtures")
    parser.add_argument("--expect-fail", action="store_true",
                        help="succeed only when every case fails (the runner's own tests)")
    parser.add_argument("cases", nargs="+")
    opts = parser.parse_args()
    bad = 0
    skipped = 0
    for path in opts.cases:
        try:
            failures = run_case(path, os.path.abspath(opts.bin), opts.fixtures)
        except CaseError as e:
            failures = [f"malformed case: {e}"]
        except CaseSkipped as e:
            print(f"skipped {path}: {e}")
            skipped += 1
            continue
        if opts.expect_fail:
            ok = bool(failures) and not any(f.startswith("malformed case") for f in failures)
            print(f"{'ok' if ok else 'FAIL'} (expected to fail) {path}")
            bad += not ok
            continue
        if failures:
            bad += 1
            print(f"FAIL {path}")
            for f in failures:
                print("  " + f.replace("\n", "\n  "))
        else:
            print(f"ok {path}")
    if bad:
        return 1
    return SKIPPED if skipped and skipped == len(opts.cases) else 0


if __name__ == "__main__":
    sys.exit(main())
