// readers/temporary.cpp: empty module initialisers until their readers land.
#include "readers/readers.h"

void elf_reader_module_init () {}
void ecoff_reader_module_init () {}
void stabsect_reader_module_init () {}
void mdebug_module_init () {}
