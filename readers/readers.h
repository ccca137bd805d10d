// readers/readers.h: the debugging-information readers' module initialisers.
//
// Temporary: readers/temporary.cpp gives them empty bodies until the readers land.
#pragma once

void stabs_reader_module_init ();
void coff_reader_module_init ();
void elf_reader_module_init ();
void ecoff_reader_module_init ();
void stabs_module_init ();
void stabsect_reader_module_init ();
void mdebug_module_init ();
void dbgfile_reader_module_init ();
