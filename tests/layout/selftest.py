#!/usr/bin/env python3
"""Self-tests of the layering checks: each is run on a small tree made to break its rule
and on the same tree mended.

Usage: selftest.py LAYOUT_DIR CXX

The libraries are archives written here (the check reads only their ELF members), so the
test needs nothing of the host but the compiler that builds the project.
"""
import os
import subprocess
import sys
import tempfile

layout, cxx = sys.argv[1:3]
failures = []


def run(script, *args):
    return subprocess.run([sys.executable, os.path.join(layout, script), *args],
                          capture_output=True, text=True)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def write_archive(path, member):
    """A System V archive holding the one object file MEMBER."""
    with open(member, "rb") as f:
        body = f.read()
    name = os.path.basename(member) + "/"
    header = f"{name:<16}{0:<12}{0:<6}{0:<6}{644:<8}{len(body):<10}`\n".encode("latin-1")
    with open(path, "wb") as f:
        f.write(b"!<arch>\n" + header + body + (b"\n" if len(body) & 1 else b""))


def expect(what, result, status, needle):
    if result.returncode != status or needle not in result.stdout:
        failures.append(f"{what}: status {result.returncode}, output:\n{result.stdout}")


with tempfile.TemporaryDirectory() as root:
    # An interpreter file that includes the program's start-up, and a subsystem that
    # reaches past another's public header.
    write(f"{root}/core/cli.cpp", '#include "core/cli.h"\n#include "top/startup.h"\n')
    write(f"{root}/top/startup.h", "#pragma once\n")
    write(f"{root}/lang/CMakeLists.txt", "# Public headers: lang/lang.h\n")
    write(f"{root}/lang/lang.h", "#pragma once\n")
    write(f"{root}/lang/eval.cpp", '#include "infrun/frames_internal.h"\n#include "symtab/symtab.h"\n')
    write(f"{root}/infrun/CMakeLists.txt", "# Public headers: infrun/target.h\n")
    write(f"{root}/infrun/frames_internal.h", "#pragma once\n")
    write(f"{root}/symtab/CMakeLists.txt", "# Public headers: symtab/symtab.h\n")
    write(f"{root}/symtab/symtab.h", "#pragma once\n")
    write(f"{root}/tests/core/cli_test.cpp", '#include "top/startup.h"\n')
    result = run("check_includes.py", root)
    expect("upward includes", result, 1, "core/cli.cpp:2:")
    expect("a private header of another subsystem", result, 1, "lang/eval.cpp:1:")
    expect("a test including above its folder", result, 1, "tests/core/cli_test.cpp:1:")
    if "symtab.h" in result.stdout:
        failures.append("a public header of another subsystem was refused")
    os.remove(f"{root}/core/cli.cpp")
    os.remove(f"{root}/lang/eval.cpp")
    os.remove(f"{root}/tests/core/cli_test.cpp")
    expect("the mended tree", run("check_includes.py", root), 0, "follow the layers")

with tempfile.TemporaryDirectory() as build:
    # Two libraries defining one name; a weak (inline) definition in both is allowed.
    source = "int shared_name () { return 1; }\ninline int in_both () { return 2; }\n" \
             "int use_inline () { return in_both(); }\n"
    for library in ("one", "two"):
        os.makedirs(f"{build}/{library}")
        write(f"{build}/{library}/{library}.cpp",
              source.replace("use_inline", f"use_inline_{library}"))
        subprocess.run([cxx, "-c", f"{build}/{library}/{library}.cpp", "-o",
                        f"{build}/{library}/{library}.o"], check=True)
        write_archive(f"{build}/{library}/libvorn_{library}.a", f"{build}/{library}/{library}.o")
    result = run("check_symbols.py", build)
    expect("a name defined twice", result, 1, "_Z11shared_namev: defined by libvorn_one.a, libvorn_two.a")
    if "in_both" in result.stdout:
        failures.append("a weak definition was counted as a second definition")
    os.remove(f"{build}/two/libvorn_two.a")
    expect("one definition", run("check_symbols.py", build), 0, "each defined by one")

with tempfile.TemporaryDirectory() as build:
    # The interpreter's core calling into the program's start-up is refused; the start-up
    # calling into the core is the layers' own direction.
    sources = {
        "core": "void from_top ();\nint core_service () { from_top(); return 1; }\n",
        "top": "int core_service ();\nvoid from_top () {}\nint main_part () { return core_service(); }\n",
    }
    for library, source in sources.items():
        os.makedirs(f"{build}/{library}")
        write(f"{build}/{library}/{library}.cpp", source)
        subprocess.run([cxx, "-c", f"{build}/{library}/{library}.cpp", "-o",
                        f"{build}/{library}/{library}.o"], check=True)
        write_archive(f"{build}/{library}/libvorn_{library}.a", f"{build}/{library}/{library}.o")
    result = run("check_symbols.py", build)
    expect("a reference upward", result, 1,
           "libvorn_core.a: _Z8from_topv is defined only by libvorn_top.a")
    if "libvorn_top.a:" in result.stdout:
        failures.append("a reference downward was refused")

for failure in failures:
    print(failure)
print("FAILED" if failures else "the layering checks catch what they look for")
sys.exit(1 if failures else 0)
