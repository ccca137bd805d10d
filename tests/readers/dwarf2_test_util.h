// tests/readers/dwarf2_test_util.h: DWARF 2 sections made by the fixture kit's builder,
// scanned into an objfile without a file (the way the ELF reader hands them over), and
// the look-ups the DWARF 2 tests make on what the scan and the expansion built.  Shared by
// the DWARF 2 tests and the fuzz target.
#pragma once

#include <string>
#include <vector>

#include "readers/dwarf2.h"

struct dwarf2_test_sections {
  std::vector<uint8_t> info, abbrev, line;
  bool big_endian = true;
  int format_address_size = 4;
  bool has_relocations = false;
};

// Scans the sections into a new objfile (the sections are copied onto its arena); the
// minimal symbols are installed.  Errors of the scan unwind after the objfile is made:
// "*made" receives it first.
objfile *dwarf2_test_load (const dwarf2_test_sections &sections, objfile **made = nullptr,
                           uint64_t text_offset = 0);
psymtab *dwarf2_test_psymtab (objfile *o, const std::string &name);
// Expands every psymtab of the objfile.
void dwarf2_test_expand_all (objfile *o);
// The first symbol of that name and namespace in any block of the objfile's symtabs.
symbol *dwarf2_test_symbol (objfile *o, const std::string &name,
                            symbol_namespace ns = NAMESPACE_VARIABLE);
// "name/namespace/g" or ".../s" for the partial symbols of "p" (globals then statics).
std::vector<std::string> dwarf2_test_psymbol_names (psymtab *p);
