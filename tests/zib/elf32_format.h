// tests/zib/elf32_format.h: the test-only ELF32 container (never part of the debugger).
//
// The object-file library carries no ELF format, so the readers that handle ELF files
// and the readers that share the container (ECOFF debugging tables in ".mdebug", stabs
// in sections, companion-file symbols) are reached through these vectors.  They read
// what the fixture toolkit's ELF writer makes, in either byte order: sections by name,
// the symbol table and the dynamic symbol table.  Every symbol handed out is a
// `zib_elf_symbol` (zib/zib.h) with its ELF section index and size; indexes 0xff00-0xff02
// and the absolute index lie in "*ABS*".
//
// One byte of the identification block, ELF32_TEST_FLAVOUR_OFFSET, says which flavour
// the file is read as: 0 the ELF family (4), or 1, 3, 6 or 12.  Each flavour has a vector
// of each byte order; a file is recognised only by the vector of its own flavour.  A
// flavour-1 file keeps its classic symbol table in the section AOUT_SYMBOLS_SECTION and
// the string table (length word first) in AOUT_STRINGS_SECTION, both the container's own;
// its private data is a `zib_aout_file_data`.
//
// Every count and offset is checked against the file before it is used; a file whose
// header is ELF but whose tables run outside it is refused with zib_err_truncated or
// zib_err_bad_value.
#pragma once

#include "zib/zib.h"

constexpr unsigned ELF32_TEST_FLAVOUR_OFFSET = 9;

extern const zib_format_vector elf32_test_sh_vector;     // "elf32-sh-test", family 4
extern const zib_format_vector elf32_test_shl_vector;    // "elf32-shl-test"
extern const zib_format_vector ecoff_test_sh_vector;     // "ecoff-sh-test", family 3
extern const zib_format_vector ecoff_test_shl_vector;    // "ecoff-shl-test"
extern const zib_format_vector som_test_sh_vector;       // "som-sh-test", family 6
extern const zib_format_vector som_test_shl_vector;      // "som-shl-test"
constexpr const char *AOUT_SYMBOLS_SECTION = ".aout.syms";
constexpr const char *AOUT_STRINGS_SECTION = ".aout.strs";

extern const zib_format_vector aout_test_sh_vector;      // "aout-sh-test", family 1
extern const zib_format_vector aout_test_shl_vector;     // "aout-shl-test"
extern const zib_format_vector os9k_test_sh_vector;      // "os9k-sh-test", family 12
extern const zib_format_vector os9k_test_shl_vector;     // "os9k-shl-test"

// The swap description of ".mdebug" tables that every file opened afterwards offers in its
// `zib_elf_file_data` (null: none).  Set by whoever provides the ECOFF swap operations.
extern const mdebug_swap_ops *elf32_test_debug_swap;

// The header flags word that makes a file's architecture the test record numbered 25 (the
// architecture whose files the ECOFF reader reads dynamic symbols of).
constexpr uint32_t ELF32_TEST_ARCH_FLAGS = 25;
extern const zib_arch_record elf32_test_arch_25;

// Registers the ten vectors with the library (zib/test_hooks.h).  True when all fit.
bool elf32_test_formats_register ();

// The flavour byte a file of "family" carries (0 for the ELF family).
unsigned elf32_test_flavour_marker (zib_format_family family);
