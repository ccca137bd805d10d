// readers/temporary.cpp: empty bodies for the readers that have not landed yet: the stabs
// scanner's COFF entries (no stabs are read) and the module initialisers.
#include "readers/readers.h"

void stabs_scan_coff_sections (objfile *, section_offset_table *, int, uint64_t, uint64_t,
                               coff_stab_section_node *, uint32_t, uint32_t) {}
void stabs_reader_state_begin (objfile *) {}

void stabs_reader_module_init () {}
void elf_reader_module_init () {}
void ecoff_reader_module_init () {}
void stabs_module_init () {}
void stabsect_reader_module_init () {}
void mdebug_module_init () {}
void dbgfile_reader_module_init () {}
