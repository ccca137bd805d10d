// readers/temporary.cpp: stand-ins for readers not built yet: the DWARF 2 entries the ELF
// reader hands sections to, which find nothing and read nothing.
#include "readers/readers.h"

bool dwarf2_sections_found (zib_file *) { return false; }
void dwarf2_scan_objfile (objfile *, section_offset_table *, int) {}
