// lang/temporary.cpp: stand-ins for the parts of the expression subsystem and of its
// neighbours that are not built yet.  Each division is replaced by its own module when
// that lands:
//   - the type lookups by name for the grammar, over the symbol lookup (until the symbol
//     tables offer their own);
//   - the Chill name rule, and the empty module initialisers.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- Type lookups by name for the grammar -------------------------------------------

type_node *lang_builtin_type_by_name (const char *name)
{
  for (type_node **const *slot = current_language->builtin_types; slot && *slot; slot++)
    if (**slot && (**slot)->name && std::strcmp((**slot)->name, name) == 0)
      return **slot;
  return nullptr;
}

// The type of a typedef of that name seen from "context", else the current language's
// builtin type, else null.
static type_node *type_by_name_quiet (const std::string &name, const block *context)
{
  const symbol *sym = find_symbol_by_name(name.c_str(), context, NAMESPACE_VARIABLE, nullptr,
                                          nullptr);
  if (sym && sym->address_class == LOC_TYPE)
    return sym->type;
  return lang_builtin_type_by_name(name.c_str());
}

static type_node *type_by_name_or_error (const std::string &name)
{
  if (type_node *type = type_by_name_quiet(name, nullptr))
    return type;
  report_error("No type named %s.", name.c_str());
}

type_node *lang_unsigned_type_by_name (const char *name)
{
  return type_by_name_or_error(std::string("unsigned ") + name);
}

type_node *lang_signed_type_by_name (const char *name)
{
  if (type_node *type = type_by_name_quiet(std::string("signed ") + name, nullptr))
    return type;
  return type_by_name_or_error(name);
}

// The tag of that name in the struct namespace, with the messages for a missing tag and
// for a tag of another kind.
static type_node *tag_type (const char *name, const block *context, type_code code,
                            const char *missing, const char *other_kind)
{
  const symbol *sym = find_symbol_by_name(name, context, NAMESPACE_STRUCT, nullptr, nullptr);
  if (!sym)
    report_error(missing, name);
  if (type_resolve(sym->type)->code != code)
    report_error(other_kind, name);
  return sym->type;
}

type_node *lang_struct_type_by_name (const char *name, const block *context)
{
  return tag_type(name, context, TYPE_CODE_STRUCT, "No struct type named %s.",
                  "This context has class, union or enum %s, not a struct.");
}

type_node *lang_union_type_by_name (const char *name, const block *context)
{
  return tag_type(name, context, TYPE_CODE_UNION, "No union type named %s.",
                  "This context has class, struct or enum %s, not a union.");
}

type_node *lang_enum_type_by_name (const char *name, const block *context)
{
  return tag_type(name, context, TYPE_CODE_ENUM, "No enum type named %s.",
                  "This context has class, struct or union %s, not an enum.");
}

type_node *lang_template_type_by_name (const char *name, type_node *argument, const block *context)
{
  std::string full = std::string(name) + "<" + (argument && argument->name ? argument->name : "")
                     + " >";
  const symbol *sym = find_symbol_by_name(full.c_str(), context, NAMESPACE_VARIABLE, nullptr,
                                          nullptr);
  if (!sym)
    report_error("No template type named %s.", name);
  if (type_resolve(sym->type)->code != TYPE_CODE_STRUCT)
    report_error("This context has class, union or enum %s, not a struct.", name);
  return sym->type;
}

// ---- The Chill name rule, empty initialisers ---------------------------------------

char *chill_demangle_name (const char *)
{
  return nullptr;
}

void value_ops_module_init () {}
void value_arith_module_init () {}

void chill_language_module_init () {}
void fortran_language_module_init () {}
void modula2_language_module_init () {}
void scheme_language_module_init () {}
void fortran_value_print_module_init () {}
