// symtab/temporary.cpp: stand-ins for the symbol-table interfaces whose modules have not
// landed yet (see symtab/symtab.h): symbol lookup over the loaded symtabs only, the
// physical names of methods without operators, no completion, no source path.  Each goes
// when its module lands.
#include "symtab/symtab.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "support/strings.h"
#include "core/commands.h"
#include "core/errors.h"

// Searches "block" and its outer blocks, then the global and static blocks of every
// symtab (no partial symtabs, no minimal symbols, no "this").
symbol *find_symbol_by_name (const char *name, const block *b, symbol_namespace ns,
                             int *is_a_field_of_this, symtab **symtab_out)
{
  if (is_a_field_of_this)
    *is_a_field_of_this = 0;
  if (symtab_out)
    *symtab_out = nullptr;
  for (; b; b = b->outer_block)
    if (symbol *s = block_find_symbol(b, name, ns))
      {
        last_lookup_block = const_cast<block *>(b);
        return s;
      }
  for (int which : { GLOBAL_BLOCK, STATIC_BLOCK })
    for (objfile *o = objfile_list; o; o = o->next)
      for (symtab *st = o->symtabs; st; st = st->next)
        {
          if (!st->blocks || st->blocks->block_count <= which)
            continue;
          block *scope = st->blocks->blocks[which];
          if (symbol *s = block_find_symbol(scope, name, ns))
            {
              last_lookup_block = scope;
              if (symtab_out)
                *symtab_out = st;
              return s;
            }
        }
  return nullptr;
}

// The mangled name of a method from its field name, qualifiers, class name and stored
// signature; operator names are not mangled yet.
char *method_physname_build (type_node *class_type, int list_index, int overload_index)
{
  const method_field_list &list = class_type->type_specific.cplus_stuff->fn_fieldlists[list_index];
  const method_field &f = list.overloads[overload_index];
  const char *field_name = list.name ? list.name : "";
  const char *signature = f.physname ? f.physname : "";
  const char *class_name = class_type->name;
  bool destructor = signature[0] == '_' && cplus_marker_test(signature[1]) && signature[2] == '_';
  bool complete_constructor =
    (std::strncmp(signature, "__", 2) == 0
     && (std::strchr("0123456789Qt", signature[2]) && signature[2] != 0))
    || std::strncmp(signature, "__ct", 4) == 0;
  if (destructor || std::strncmp(signature, "__dt", 4) == 0 || complete_constructor)
    return copy_string(signature);
  bool constructor = class_name && std::strcmp(field_name, class_name) == 0;
  if (std::strncmp(field_name, "op", 2) == 0 && cplus_marker_test(field_name[2]))
    report_error("No mangling for \"%s\"", field_name);
  bool uses_class = class_name && signature[0] != 't' && signature[0] != 'Q';
  char *result = nullptr;
  char length_text[24] = "";
  if (uses_class)
    std::snprintf(length_text, sizeof length_text, "%zu", std::strlen(class_name));
  format_to_new_string(&result, "%s__%s%s%s%s%s", constructor ? "" : field_name,
                       (f.bits & METHOD_IS_CONST) ? "C" : "", (f.bits & METHOD_IS_VOLATILE) ? "V" : "",
                       length_text, uses_class ? class_name : "", signature);
  if (!result)
    report_out_of_memory(0);
  return result;
}

char **complete_symbol_names (const char *, const char *) { return nullptr; }

void cmd_directory (const char *, int) {}
void forget_source_caches () {}

void source_module_init () {}
