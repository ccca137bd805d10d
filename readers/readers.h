// readers/readers.h: the debugging-information readers: their module initialisers and the
// entries by which one reader hands a file's sections to another.
//
// The COFF reader (coffread.cpp) reads the COFF symbols and line numbers of an objfile and
// then gives its ".stab" sections to the stabs scanner through `stabs_scan_coff_sections`.
// The stabs machinery's own interface for this folder is readers/stabs.h;
// readers/temporary.cpp gives the initialisers of readers not built yet empty bodies.
#pragma once

#include <cstdint>

struct objfile;
struct psymtab;
struct section_offset_table;
struct zib_file;
struct zib_section;
struct mdebug_swap_ops;

// One ".stab" section (named ".stab" or ".stab" and decimal digits), in section order.
struct coff_stab_section_node {
  coff_stab_section_node *next;
  zib_section *section;
};

// The stabs scanner's entry for COFF files: makes partial symtabs from the ".stab"
// sections "stab_sections" with the string section at "string_position" ("string_size"
// bytes).  The COFF reader calls it only when there is a ".stabstr" section.
void stabs_scan_coff_sections (objfile *objfile, section_offset_table *offsets, int mainline,
                               uint64_t text_address, uint64_t text_size,
                               coff_stab_section_node *stab_sections, uint32_t string_position,
                               uint32_t string_size);
// Gives "objfile" the stabs reader's zeroed private record (its `reader_state`); the
// COFF reader's init calls it.
void stabs_reader_state_begin (objfile *objfile);

// ---- What the ELF reader (elfread.cpp) hands on ---------------------------------------------
//
// The ELF reader records the minimal symbols and then gives the debugging sections to the
// reader that understands them, through these entries.  Readers not built yet have
// stand-ins in readers/temporary.cpp.

// The stabs scanner's ELF entry: ".stab" at "stab_position" ("stab_size" bytes) with its
// strings at "string_position".  Error: "Can't find .text section in symbol file".
void stabs_scan_elf_sections (objfile *objfile, section_offset_table *offsets, int mainline,
                              uint32_t stab_position, uint32_t stab_size,
                              uint32_t string_position, uint32_t string_size);
// Called by the stabs scanner for every partial symtab it opens in an ELF-family file:
// gives the psymtab the data, bss and read-only data addresses its source file's section
// records name.
void elf_stab_section_offsets (objfile *objfile, psymtab *psymtab);
// The ECOFF debugging-information reader's entry for a ".mdebug" section.
void mdebug_read_section (objfile *objfile, const mdebug_swap_ops *swap, zib_section *section,
                          section_offset_table *offsets);
// DWARF 2: whether the file has ".debug_info" and ".debug_abbrev", and the scan that
// makes the partial symtabs.
bool dwarf2_sections_found (zib_file *file);
void dwarf2_scan_objfile (objfile *objfile, section_offset_table *offsets, int mainline);
// The DWARF version 1 reader's entry (the ELF reader calls it when a file has ".debug" and
// ".line" and no DWARF 2 sections): makes one partial symtab per compilation unit of the
// ".debug" bytes at "debug_position" ("debug_size" bytes); each unit's line table lies in
// the ".line" bytes at "line_position".  The error "can't read DWARF data from '%s'" when
// ".debug" cannot be read.
void dwarf1_scan_objfile (objfile *objfile, section_offset_table *offsets, int mainline,
                          uint32_t debug_position, uint32_t debug_size, uint32_t line_position,
                          uint32_t line_size);

void stabs_reader_module_init ();
void coff_reader_module_init ();
void elf_reader_module_init ();
void ecoff_reader_module_init ();
void stabs_module_init ();
void stabsect_reader_module_init ();
void mdebug_module_init ();
void dbgfile_reader_module_init ();
