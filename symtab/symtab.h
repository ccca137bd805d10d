// symtab/symtab.h: symbol tables, types and source files as the command interpreter uses
// them.
//
// Temporary: until the symbol-table subsystem lands, symtab/temporary.cpp gives these
// interfaces a minimal body (no symbols, no demangling, nothing to load, empty module
// initialisers).  The real subsystem replaces both files.
#pragma once

struct type_node;

// True when "type" is a pointer to a non-void type.
bool type_points_to_object (const type_node *type);
// The demangled form of a C++ name (a heap string), or null.
char *demangle_name (const char *name, int options);
// Completer of symbol names: (text, word) -> null-terminated heap array, or null.
char **complete_symbol_names (const char *text, const char *word);
void cmd_symbol_file (const char *file_name, int from_tty);
void cmd_directory (const char *directories, int from_tty);
void forget_source_caches ();

// Module initialisers.
void source_module_init ();
void symtab_module_init ();
void symfile_module_init ();
void maint_dump_module_init ();
void types_module_init ();
void builder_module_init ();
void maintenance_module_init ();
void demangle_module_init ();
void complaints_module_init ();
