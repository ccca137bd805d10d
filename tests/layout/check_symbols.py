#!/usr/bin/env python3
"""Fails when one external name is defined by two libraries of the build.

Usage: check_symbols.py BUILD_DIR

Every static library of the build (lib*.a below BUILD_DIR, but for the SH archives the
fixture kit writes into BUILD_DIR/fixtures) is listed by reading the symbol tables of its
ELF members; a name with a strong (global, not weak) definition in two libraries is
printed with the libraries.  Whichever the linker takes first wins silently, so such a pair
is a fault unless one of them is a test double that replaces the other on purpose: those
are listed in DOUBLES below with the reason.

It also fails when a library refers to a name that only a library above it defines (the
interpreter's core calling into the program's start-up, say): the include check cannot see
a declaration that crosses the layers.

Exits 0 when all is well, 1 otherwise, 2 when nothing could be listed.
"""
import glob
import os
import struct
import sys

# (name, library of the double): a test double that replaces a library's definition.
DOUBLES = {
}

STB_GLOBAL = 1                  # weak (2) and unique (10) definitions may repeat
STB_WEAK = 2
SHN_UNDEF = 0
SHT_SYMTAB = 2


def archive_members(data):
    """(name, bytes) of each member of a System V/GNU archive."""
    if not data.startswith(b"!<arch>\n"):
        return
    offset = 8
    while offset + 60 <= len(data):
        header = data[offset:offset + 60]
        name = header[:16].decode("latin-1").strip()
        size = int(header[48:58].decode("latin-1").strip() or 0)
        body = data[offset + 60:offset + 60 + size]
        yield name, body
        offset += 60 + size + (size & 1)


def elf_symbols(body):
    """(defined strong globals, undefined references) of a 64-bit little-endian ELF object."""
    if body[:4] != b"\x7fELF" or body[4] != 2 or body[5] != 1:
        return set(), set()
    shoff, = struct.unpack_from("<Q", body, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", body, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", body, shoff + i * shentsize)
                for i in range(shnum)]
    names = set()
    undefined = set()
    for section in sections:
        if section[1] != SHT_SYMTAB:
            continue
        sym_offset, sym_size, link, entsize = section[4], section[5], section[6], section[9]
        str_offset = sections[link][4]
        for i in range(sym_size // entsize):
            st_name, st_info, _, st_shndx = struct.unpack_from(
                "<IBBH", body, sym_offset + i * entsize)
            if st_info >> 4 not in (STB_GLOBAL, STB_WEAK) or st_name == 0:
                continue
            end = body.index(b"\0", str_offset + st_name)
            name = body[str_offset + st_name:end].decode("latin-1")
            if st_shndx == SHN_UNDEF:
                undefined.add(name)
            elif st_info >> 4 == STB_GLOBAL:
                names.add(name)
    return names, undefined


def archive_symbols(archive):
    """(strong external names defined, names referenced but not defined) of "archive"."""
    with open(archive, "rb") as f:
        data = f.read()
    names, undefined = set(), set()
    for _, body in archive_members(data):
        defined, wanted = elf_symbols(body)
        names |= defined
        undefined |= wanted
    return names, undefined - names


def link_problems(libraries):
    """References of a layered library that only a library above it defines.

    "libraries" maps a library's file name to (defined, undefined).  A library libvorn_X
    may use what the folders X may include (tests/layout/check_includes.py); a reference
    that no library of the build defines (the C and C++ runtimes) is not ours to judge.
    """
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import check_includes as layers
    folder_of = {lib: lib[len("libvorn_"):-2] for lib in libraries
                 if lib.startswith("libvorn_") and lib[len("libvorn_"):-2] in layers.ALLOWED}
    owners = {}
    for lib, (defined, _) in libraries.items():
        for name in defined:
            owners.setdefault(name, set()).add(lib)
    problems = []
    for lib, folder in sorted(folder_of.items()):
        allowed = set(layers.ALLOWED[folder]) | {folder}
        if folder in layers.SUBSYSTEMS | {"vorntk"}:
            allowed |= layers.SUBSYSTEMS
        allowed |= {target for (source, header) in layers.EXCEPTIONS if source == folder
                    for target in [header.split("/", 1)[0]]}
        for name in sorted(libraries[lib][1]):
            definers = owners.get(name)
            if not definers:
                continue
            if not any(folder_of.get(d) in allowed for d in definers):
                problems.append(f"{lib}: {name} is defined only by {', '.join(sorted(definers))}")
    return problems


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    archives = sorted(glob.glob(os.path.join(build, "**", "lib*.a"), recursive=True))
    fixtures = os.path.join(os.path.abspath(build), "fixtures") + os.sep
    archives = [a for a in archives if not os.path.abspath(a).startswith(fixtures)]
    if not archives:
        print(f"no libraries under {build}")
        return 2
    owners = {}
    symbols = {}
    for archive in archives:
        library = os.path.basename(archive)
        symbols[library] = archive_symbols(archive)
        for name in symbols[library][0]:
            owners.setdefault(name, []).append(library)
    twice = {}
    for name, libraries in owners.items():
        if len(libraries) < 2:
            continue
        libraries = [l for l in libraries if (name, l) not in DOUBLES]
        if len(libraries) >= 2:
            twice[name] = libraries
    for name in sorted(twice):
        print(f"{name}: defined by {', '.join(twice[name])}")
    upward = link_problems(symbols)
    for problem in upward:
        print(problem)
    if twice or upward:
        if twice:
            print(f"{len(twice)} name(s) defined by two libraries")
        if upward:
            print(f"{len(upward)} reference(s) reach a library above their own")
        return 1
    print(f"{len(owners)} names, each defined by one of {len(archives)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
