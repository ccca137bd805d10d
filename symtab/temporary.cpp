// symtab/temporary.cpp: temporary bodies for the symbol-table interfaces (see
// symtab/symtab.h).  Replaced when the real subsystem lands.
#include "symtab/symtab.h"

#include <cstdio>

#include "core/errors.h"
#include "core/services.h"

bool type_points_to_object (const type_node *) { return false; }
char *demangle_name (const char *, int) { return nullptr; }
char **complete_symbol_names (const char *, const char *) { return nullptr; }

void cmd_symbol_file (const char *file_name, int)
{
  FILE *file = std::fopen(file_name, "r");
  if (!file)
    report_system_error(file_name);
  std::fclose(file);
  report_error("\"%s\": symbol files cannot be read yet.", file_name);
}

void cmd_directory (const char *, int) {}
void forget_source_caches () {}

void source_module_init () {}
void symtab_module_init ()
{
  core_register_symbol_completer(complete_symbol_names);
}
void symfile_module_init () {}
void maint_dump_module_init () {}
void types_module_init () {}
void builder_module_init () {}
void maintenance_module_init () {}
void demangle_module_init () {}
void complaints_module_init () {}
