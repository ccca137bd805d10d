#!/usr/bin/env python3
"""Fails when one external name is defined by two libraries of the build.

Usage: check_symbols.py BUILD_DIR

Every static library of the build (lib*.a below BUILD_DIR, but for the SH archives the
fixture kit writes into BUILD_DIR/fixtures) is listed by reading the symbol tables of its
ELF members; a name with a strong (global, not weak) definition in two libraries is
printed with the libraries.  Whichever the linker takes first wins silently, so such a pair
is a fault unless one of them is a test double that replaces the other on purpose: those
are listed in DOUBLES below with the reason.

Exits 0 when no name is defined twice, 1 otherwise, 2 when nothing could be listed.
"""
import glob
import os
import struct
import sys

# (name, library of the double): a test double that replaces a library's definition.
DOUBLES = {
}

STB_GLOBAL = 1                  # weak (2) and unique (10) definitions may repeat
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


def elf_global_definitions(body):
    """The names of the strong global definitions of a 64-bit little-endian ELF object."""
    if body[:4] != b"\x7fELF" or body[4] != 2 or body[5] != 1:
        return set()
    shoff, = struct.unpack_from("<Q", body, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", body, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", body, shoff + i * shentsize)
                for i in range(shnum)]
    names = set()
    for section in sections:
        if section[1] != SHT_SYMTAB:
            continue
        sym_offset, sym_size, link, entsize = section[4], section[5], section[6], section[9]
        str_offset = sections[link][4]
        for i in range(sym_size // entsize):
            st_name, st_info, _, st_shndx = struct.unpack_from(
                "<IBBH", body, sym_offset + i * entsize)
            if st_info >> 4 != STB_GLOBAL or st_shndx == SHN_UNDEF:
                continue
            end = body.index(b"\0", str_offset + st_name)
            names.add(body[str_offset + st_name:end].decode("latin-1"))
    return names


def defined_names(archive):
    """The strong external names defined in "archive"."""
    with open(archive, "rb") as f:
        data = f.read()
    names = set()
    for _, body in archive_members(data):
        names |= elf_global_definitions(body)
    return names


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    archives = sorted(glob.glob(os.path.join(build, "**", "lib*.a"), recursive=True))
    fixtures = os.path.join(os.path.abspath(build), "fixtures") + os.sep
    archives = [a for a in archives if not os.path.abspath(a).startswith(fixtures)]
    if not archives:
        print(f"no libraries under {build}")
        return 2
    owners = {}
    for archive in archives:
        library = os.path.basename(archive)
        for name in defined_names(archive):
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
    if twice:
        print(f"{len(twice)} name(s) defined by two libraries")
        return 1
    print(f"{len(owners)} names, each defined by one of {len(archives)} libraries")
    return 0


if __name__ == "__main__":
    sys.exit(main())
