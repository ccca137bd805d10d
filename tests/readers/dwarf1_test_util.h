// tests/readers/dwarf1_test_util.h: DWARF version 1 and companion-file inputs for the
// readers' tests and fuzz targets: builder-made ".debug"/".line" bytes put into a small SH
// COFF object (a ".text" section and the two debugging sections) written to a file, then
// scanned as the ELF reader hands them over; and the flavour-12 reader run over an object
// with its ".stb"/".dbg" companions beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "symtab/symtab.h"
#include "fixtures/dwarf1_kit.h"

// The object's ".text" section.
constexpr uint32_t DWARF1_TEST_TEXT_ADDRESS = FIXKIT_DWARF1_TEXT_ADDRESS;
constexpr uint32_t DWARF1_TEST_TEXT_SIZE = FIXKIT_DWARF1_TEXT_SIZE;

// A COFF object holding ".text", ".debug" and ".line" (the last two omitted when empty
// and "keep_empty" is false).
inline std::vector<uint8_t> dwarf1_test_object (const std::vector<uint8_t> &debug,
                                                const std::vector<uint8_t> &line, fixkit_endian endian,
                                                bool keep_empty = true)
{
  return fixkit_dwarf1_coff(debug, line, endian, keep_empty);
}
// Writes "bytes" to a file "name" in the temporary directory ($TMPDIR or /tmp); its path.
std::string dwarf1_test_write (const std::string &name, const std::vector<uint8_t> &bytes);
// Opens the COFF object at "path", makes its objfile and scans its ".debug" and ".line"
// with every section offset "text_offset".  Null when the file is no object or lacks the
// sections; errors of the scan unwind (the objfile is then destroyed first).
objfile *dwarf1_test_load (const std::string &path, uint64_t text_offset = 0);
// The builder's sections written and loaded.
objfile *dwarf1_test_load_built (fixkit_dwarf1 &builder, fixkit_endian endian,
                                 const std::string &name, uint64_t text_offset = 0);

// Runs the flavour-12 reader's slots on the object at "path" (its companions are
// "path.stb" and "path.dbg"): new objfile, init, read.  The objfile, or null when the file
// is no object; errors unwind.
objfile *dbgfile_test_load (const std::string &path, uint64_t text_offset = 0);
