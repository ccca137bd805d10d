#!/usr/bin/env python3
"""Checks that every folder includes only the folders below it.

Usage: check_includes.py ROOT

The layers, lowest first, and what each folder may include besides itself:

  platform                             nothing of ours
  support                              platform
  quill, zib                           support, platform
  disasm, sim                          zib and below
  core                                 quill and below
  symtab, readers, lang, infrun,       core, zib, disasm, sim and below, and the public
  remote                               headers of the other four
  vorntk                               all of those (the five's public headers only)
  top, bench                           everything
  driver, lusk                         support, platform

A folder's public headers are named on the "Public headers:" line of the opening comment
of its CMakeLists.txt.  tests/X may include what X may, its own folder, the fixture kit
and the terminal harness; a header named "X/name.h" from a test resolves to tests/X when
that file exists there, else to the source folder X.

Prints each include that points upward (file:line: text) and exits 1 if there is one.
"""
import os
import re
import sys

BELOW_ZIB = {"zib", "support", "platform"}
BELOW_CORE = {"core", "quill", "support", "platform"}
SUBSYSTEMS = {"symtab", "readers", "lang", "infrun", "remote"}
SUBSYSTEM_BASE = BELOW_CORE | BELOW_ZIB | {"disasm", "sim"}

ALLOWED = {
    "platform": set(),
    "support": {"platform"},
    "quill": {"support", "platform"},
    "zib": {"support", "platform"},
    "disasm": BELOW_ZIB,
    "sim": BELOW_ZIB,
    "core": {"quill", "support", "platform"},
    "vorntk": SUBSYSTEM_BASE,
    "driver": {"support", "platform"},
    "lusk": {"support", "platform"},
}
# The test helpers: the fixture kit writes object files and runs programs; the terminal
# harness drives a program on a pseudo-terminal.
TEST_HELPER_ALLOWED = {
    "fixtures": BELOW_ZIB | {"sim", "disasm"},
    "harness": {"support", "platform"},
}
for name in SUBSYSTEMS:
    ALLOWED[name] = SUBSYSTEM_BASE
EVERYTHING = {"top", "bench"}

# Includes that cross the layers on purpose, with the reason.
EXCEPTIONS = {
    # The coverage tool carries the drivers' growing-object arena in its program without
    # using it; the arena has no other home.
    ("lusk", "driver/arena.h"),
}

TEST_HELPERS = {"fixtures", "harness"}
# Test helpers of one subsystem that the tests of the others may use: the symtab kit builds
# objfiles from a short text through the real builder, for lookups before the readers; the
# infrun tests' scripted target gives memory and registers to tests that read or write
# the program.
SHARED_TEST_HEADERS = {"symtab/symtab_kit.h", "infrun/fake_target.h"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def public_headers(root, folder):
    """The headers named on the "Public headers:" line of folder/CMakeLists.txt."""
    path = os.path.join(root, folder, "CMakeLists.txt")
    try:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if not line.startswith("#"):
                    break
                m = re.search(r"Public headers?:\s*(.*)", line)
                if m:
                    return set(m.group(1).replace(",", " ").split())
    except OSError:
        pass
    return set()


def may_include(root, folder, target_folder, header, publics):
    """True when code of "folder" may include "header" of "target_folder"."""
    if target_folder == folder or folder in EVERYTHING:
        return True
    if (folder, header) in EXCEPTIONS:
        return True
    allowed = ALLOWED.get(folder, TEST_HELPER_ALLOWED.get(folder))
    if allowed is None:
        return False
    if target_folder in allowed:
        return True
    if folder in SUBSYSTEMS | {"vorntk"} and target_folder in SUBSYSTEMS:
        return header in publics[target_folder]
    return False


def check_file(root, path, folder, in_tests, publics):
    problems = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m or "/" not in m.group(1):
                continue
            header = m.group(1)
            target = header.split("/", 1)[0]
            if target.startswith("."):
                continue                # a file beside the includer
            if in_tests:
                if target in TEST_HELPERS or target == folder:
                    continue
                if header in SHARED_TEST_HEADERS and folder in SUBSYSTEMS | {"vorntk"}:
                    continue
            if not os.path.isdir(os.path.join(root, target)) and not (
                    in_tests and os.path.isdir(os.path.join(root, "tests", target))):
                continue
            if not may_include(root, folder, target, header, publics):
                rel = os.path.relpath(path, root)
                problems.append(f"{rel}:{number}: {line.strip()}")
    return problems


def has_sources(top):
    for _, _, files in os.walk(top):
        if any(name.endswith((".h", ".cpp", ".c")) for name in files):
            return True
    return False


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    publics = {name: public_headers(root, name) for name in SUBSYSTEMS}
    problems = []
    for base, in_tests in ((root, False), (os.path.join(root, "tests"), True)):
        for folder in sorted(os.listdir(base)):
            top = os.path.join(base, folder)
            if not os.path.isdir(top) or folder.startswith(".") or folder == "build":
                continue
            if not in_tests and folder == "tests":
                continue
            known = ALLOWED.keys() | EVERYTHING | (TEST_HELPER_ALLOWED.keys() if in_tests else set())
            if folder not in known:
                if not in_tests and has_sources(top):
                    problems.append(f"{folder}/: a folder of sources missing from the layers")
                continue
            for dirpath, _, files in os.walk(top):
                for name in files:
                    if name.endswith((".h", ".cpp", ".c")):
                        problems += check_file(root, os.path.join(dirpath, name), folder,
                                               in_tests, publics)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) point upward")
        return 1
    print("includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
