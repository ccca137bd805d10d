// readers/stabs.h: the stabs machinery as the other readers of this folder use it: the
// scanner's entry points, the per-objfile record the COFF reader allocates, the symbol
// and type parsers, and the fix-ups the symtab builder runs at the end of every symtab.
//
// Internal to readers/ (the folder's public header is readers/readers.h).
//
// Two passes read stabs.  The scan (stabs_scan_coff_sections, stabs_reader_read) reads
// every 12-byte entry once, records minimal symbols and makes one partial symtab per
// compilation unit, plus one per header file it includes.  The expansion
// (stabs_psymtab_read_in, stored in each partial symtab) re-reads one unit and hands each
// symbol string to stabs_define_symbol, which reads the type part with stabs_read_type.
//
// Outside input: the ".stab"/".stabstr" bytes come from the file being debugged.  Every
// string offset is checked as unit base + offset against the table, which carries a NUL
// after its last byte; the parsers never write into the table; numbers, counts and
// lengths read from strings are bounded before they size anything.
#pragma once

#include <cstdint>

#include "readers/readers.h"
#include "symtab/symtab.h"

struct header_file_entry;
struct stabs_reference_map;

// The stabs reader's record of one objfile (its `reader_state`), allocated zeroed on the
// objfile's memory by the reader's init or the COFF reader's init.
struct stabs_reader_info {
  uint64_t text_address;                       // of ".text"
  uint64_t text_size;                          // of every ".text*" section
  int entry_count;                             // 12-byte entries in all ".stab" sections
  char *string_table;                          // on the psymbol arena, NUL after the end
  uint32_t string_table_size;                  // bytes of the section (without the NUL)
  int64_t symtab_position;                     // file position of the first entry
  int entry_size;                              // 12
  void *elf_sections;                          // unused for COFF
  header_file_entry *header_files;             // on the objfile's arena
  int header_file_count;
  int header_file_capacity;
  zib_section *text_section;                   // a.out only
  zib_section *data_section;
  zib_section *bss_section;
  stabs_reference_map *references;             // the "#n" references of this objfile
};

// ---- The scanner (stabs_scan.cpp) -----------------------------------------------------

// The COFF entry (`stabs_scan_coff_sections`, declared in readers/readers.h with
// `stabs_reader_state_begin`): reads ".stabstr" whole and scans the entries of the
// ".stab" sections.  Errors: "ridiculous string table size: %d bytes" for a string
// section larger than the file, the system error for a failed read; the scan's own
// errors.
// The read slot (also of the flavour-1 reader): the scan, then the minimal symbols.
void stabs_reader_read (objfile *objfile, section_offset_table *offsets, int mainline);
void stabs_reader_new_objfile (objfile *objfile);
void stabs_reader_init (objfile *objfile);
void stabs_reader_finish (objfile *objfile);
// The read-in routine of every stabs partial symtab.
void stabs_psymtab_read_in (psymtab *psymtab);
// The string of the next entry (the parser's continuation fetch).
const char *stab_continuation_next (objfile *objfile);
// One entry of the expansion pass.
void stabs_process_entry (int type, int description, uint64_t value, const char *string,
                          section_offset_table *offsets, objfile *objfile);

// The name scan of the scan pass for a partial symtab another reader opened (the ECOFF
// reader's "@stabs" files): partial symbols by descriptor, function text ranges.
struct stabs_name_scan {
  psymtab *open;                               // where the partial symbols go (or null)
  int language;                                // the psymtab language
  bool text_low_unset;
  uint64_t last_function_start;
};
void stabs_scan_name_entry (stabs_name_scan *scan, int type, uint64_t value, const char *string,
                            section_offset_table *offsets, objfile *objfile);
// The flavour-6 entry: partial symtabs from the stabs of the sections named
// "stab_name"/"string_name", the text address and size from "text_name".  Nothing without
// the stab section; errors "stabsect_build_psymtabs:  Found stabs (%s), but not string
// section (%s)" and "Can't find %s section in symbol file".
void stabsect_build_psymtabs (objfile *objfile, section_offset_table *offsets, int mainline,
                              const char *stab_name, const char *string_name,
                              const char *text_name);

// A unit of stabs embedded in another reader's tables (the ECOFF "@stabs" files), read
// entry by entry through stabs_process_entry between these two: the begin sets up the
// expansion state for "objfile" and pushes the cleanups that give back what an error
// leaves open; the end makes the symtab (or null) and ends the parser's unit.
void stabs_embedded_unit_begin (objfile *objfile);
symtab *stabs_embedded_unit_end (objfile *objfile, uint64_t text_start, uint64_t text_end);
// Links a symbol into the global-symbol table for resolution by name (stabs_fixups.cpp).
void global_symbol_table_add (symbol *symbol);

// ---- The parsers (stabs_symbols.cpp, stabs_types.cpp) ----------------------------------

// The fetch the parsers call when a string ends in '\' (or "?" at its very end): the
// next entry's string.  Null: the text ends there.
extern const char *(*stabs_continuation_fetch) (objfile *objfile);

// Makes the symbol of one stab string and puts it on the builder's list; null when the
// string defines no symbol.  Complains about malformed strings and goes on.
symbol *stabs_define_symbol (uint64_t value, const char *string, int description, int stab_type,
                             objfile *objfile);
// Reads one type at "*position" and moves past it; never null (the error type instead).
type_node *stabs_read_type (const char **position, objfile *objfile);
// The number of a "#n" reference (0 when the text has none), and past a following '='.
int alias_reference_parse (const char **position);
// Records reference "number" of the current objfile, unless it is recorded already.
void alias_reference_note (objfile *objfile, int number, const char *text, uint64_t value);
// Runs the cfront class completions queued while the unit was read.
void deferred_stabs_run (objfile *objfile);

// ---- Unit state and fix-ups (stabs_fixups.cpp) -----------------------------------------

void stabs_parser_new_objfile ();
void stabs_parser_unit_init ();
void stabs_parser_unit_begin ();
void stabs_parser_unit_end ();
void common_block_open (const char *name, objfile *objfile);
void common_block_close (objfile *objfile);
void undefined_type_add (type_node *type);
void cleanup_undefined_types ();
void stabs_resolve_deferred_symbols (objfile *objfile);
void stabs_globals_from_msymbols (objfile *objfile);
// The companion-file reader's hold on the parser: the objfile whose symbols are being
// defined (null when done), and the OS-9000 form of the strings, which the reader turns on
// after the parser's start-of-file step (stabs_parser_unit_begin turns it off).
void stabs_parser_set_objfile (objfile *objfile);
void stabs_parser_set_os9k_form (int on);
// Empties the global-symbol table and the undefined-type list (a cleanup).
void stabs_pending_lists_clear (void *unused = nullptr);
