// readers/temporary.cpp: stand-ins for readers not built yet: empty module initialisers,
// and the entries the ELF reader hands sections to, which find nothing and read nothing.
#include "readers/readers.h"

void ecoff_reader_module_init () {}
void stabsect_reader_module_init () {}
void mdebug_module_init () {}

void mdebug_read_section (objfile *, const mdebug_swap_ops *, zib_section *,
                          section_offset_table *) {}
bool dwarf2_sections_found (zib_file *) { return false; }
void dwarf2_scan_objfile (objfile *, section_offset_table *, int) {}
