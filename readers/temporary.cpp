// readers/temporary.cpp: empty module initialisers until the readers land.
#include "readers/readers.h"

void stabs_reader_module_init () {}
void coff_reader_module_init () {}
void elf_reader_module_init () {}
void ecoff_reader_module_init () {}
void stabs_module_init () {}
void stabsect_reader_module_init () {}
void mdebug_module_init () {}
void dbgfile_reader_module_init () {}
