// lang/lookup.cpp: the symbol-table services the grammars use, over symtab/'s lookups,
// and the slots symtab/ calls back into the current language.
#include <cstring>

#include "lang/parse.h"
#include "symtab/symtab.h"

const symbol *lang_lookup_symbol (const char *name, const block *context, int *is_field_of_this,
                                  const block **found_in)
{
  if (is_field_of_this)
    *is_field_of_this = 0;
  last_lookup_block = nullptr;
  symbol *sym = find_symbol_by_name(name, context, NAMESPACE_VARIABLE, is_field_of_this, nullptr);
  if (found_in)
    *found_in = sym ? last_lookup_block : nullptr;
  return sym;
}

bool lang_symbol_is_function (const symbol *sym)
{
  return sym->address_class == LOC_FUNCTION;
}

bool lang_symbol_is_typedef (const symbol *sym)
{
  return sym->address_class == LOC_TYPE;
}

// Reading the value of a symbol of these classes needs the frame it lives in.
bool lang_symbol_needs_frame (const symbol *sym)
{
  switch (sym->address_class)
    {
    case LOC_REG: case LOC_ARG: case LOC_ARG_BY_REFERENCE: case LOC_REGPARM:
    case LOC_REGPARM_ADDR: case LOC_LOCAL: case LOC_SHUFFLED_ARG: case LOC_BASEREG:
    case LOC_BASEREG_PARAM:
      return true;
    default:
      return false;
    }
}

type_node *lang_symbol_type (const symbol *sym) { return sym->type; }
const char *lang_symbol_name (const symbol *sym) { return sym->name; }

const block *lang_symbol_function_block (const symbol *sym)
{
  return sym->address_class == LOC_FUNCTION ? sym->value.function_block : nullptr;
}

// The static block of the symtab found by that file name (expanding its partial symtab
// when needed), or null when no source file has that name.
const block *lang_source_file_static_block (const char *name)
{
  symtab *s = symtab_for_filename(name);
  if (!s || !s->blocks || s->blocks->block_count <= STATIC_BLOCK)
    return nullptr;
  return s->blocks->blocks[STATIC_BLOCK];
}

bool lang_block_within_block (const block *inner, const block *outer)
{
  return block_within_block(inner, outer);
}

const msymbol *lang_lookup_minimal_symbol (const char *name)
{
  return msymbol_by_name(name, nullptr);
}

bool lang_any_symbols_loaded ()
{
  return any_symtabs_loaded() || any_psymtabs_loaded();
}

uint32_t lang_minimal_symbol_address (const msymbol *minimal)
{
  return static_cast<uint32_t>(minimal->address);
}

int lang_minimal_symbol_kind (const msymbol *minimal)
{
  switch (minimal->kind)
    {
    case MSYM_TEXT: case MSYM_TRAMPOLINE: case MSYM_FILE_TEXT:
      return 0;
    case MSYM_DATA: case MSYM_BSS: case MSYM_FILE_DATA: case MSYM_FILE_BSS:
      return 1;
    default:
      return 2;
    }
}

// ---- The slots symtab/ calls ---------------------------------------------------------

static type_node *current_fundamental_type (objfile *owner, int id)
{
  return current_language->make_fundamental_type(owner, id);
}

static type_node *current_string_char_type ()
{
  return *current_language->string_char_type;
}

static void current_print_type (type_node *type, const char *name, FILE *stream, int show)
{
  current_language->print_type(type, name, stream, show, 0);
}

void lang_register_symtab_services ()
{
  symtab_hooks.make_fundamental_type = current_fundamental_type;
  symtab_hooks.string_char_type = current_string_char_type;
  symtab_hooks.eval_type = eval_type;
  symtab_hooks.print_type = current_print_type;
  symtab_hooks.chill_demangle_name = chill_demangle_name;
  symtab_hooks.print_address_full = print_address_full;
  symtab_hooks.set_examine_address = set_examine_address;
}
