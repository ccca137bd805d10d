// symtab/symquery.cpp: the symbol queries "info variables" and "info functions": every
// objfile's partial symbols (expanded when they may match), symtabs and minimal symbols,
// listed by file, with an optional regular expression.
//
// For now: no operator-name normalisation of the expression, no "info types", "info
// sources" or "rbreak"; types are printed through the language's type printer.
// Divisions: matching; listing; the initialiser.
#include "symtab/symtab.h"

#include <cstring>
#include <initializer_list>

#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/services.h"
#include "support/regexp.h"

enum search_kind : int {
  SEARCH_VARIABLES = 0,
  SEARCH_FUNCTIONS = 1,
};

static const char *const search_class_names[] = { "variable", "function" };   // ORDER SEARCH
static const msymbol_kind search_msymbol_kinds[][4] = {                       // ORDER SEARCH
  { MSYM_DATA, MSYM_BSS, MSYM_FILE_DATA, MSYM_FILE_BSS },
  { MSYM_TEXT, MSYM_FILE_TEXT, MSYM_TRAMPOLINE, MSYM_TEXT },
};

// ---- Matching -------------------------------------------------------------------------------

static bool name_matches (const char *expression, const symbol_common *s)
{
  if (!expression)
    return true;
  if (s->name && regexp_match_current(s->name))
    return true;
  const char *demangled = symbol_demangled_name(s);
  return demangled && regexp_match_current(demangled);
}

static bool class_fits (search_kind kind, symbol_class c, bool full_symbol)
{
  if (kind == SEARCH_FUNCTIONS)
    return c == LOC_FUNCTION;
  return c != LOC_TYPE && c != LOC_FUNCTION && (!full_symbol || c != LOC_CONSTANT_INT);
}

static bool msymbol_of_kind (const msymbol *m, search_kind kind)
{
  for (msymbol_kind k : search_msymbol_kinds[kind])
    if (m->kind == k)
      return true;
  return false;
}

static bool msymbol_name_matches (const char *expression, const msymbol *m)
{
  if (!expression)
    return true;
  if (regexp_match_current(m->name))
    return true;
  bool has_demangled = m->language == language_cplus || m->language == language_chill;
  return has_demangled && m->demangled_name && regexp_match_current(m->demangled_name);
}

// True when some symtab's global block covers "address".
static bool address_in_symtab (uint64_t address)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      if (s->blocks && s->blocks->block_count > GLOBAL_BLOCK)
        {
          block *b = s->blocks->blocks[GLOBAL_BLOCK];
          if (b->start <= address && address < b->end)
            return true;
        }
  return false;
}

static bool has_variable_symbol (const msymbol *m)
{
  return find_symbol_by_name(m->name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr) != nullptr;
}

// A minimal symbol the search lists among the non-debugging symbols.
static bool is_non_debugging (const char *expression, const msymbol *m, search_kind kind)
{
  if (!msymbol_of_kind(m, kind) || !msymbol_name_matches(expression, m))
    return false;
  if (kind == SEARCH_FUNCTIONS && address_in_symtab(m->address))
    return false;
  return !has_variable_symbol(m);
}

static void poll ()
{
  poll_interrupt();
  if (on_busy_tick)
    on_busy_tick();
}

// Expands every partial symtab holding a partial symbol that may be listed.
static void expand_matching_psymtabs (const char *expression, search_kind kind)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      {
        if (p->is_read_in)
          continue;
        struct run { psymbol_array *array; int first, count; };
        const run runs[] = { { &o->global_psymbol_array, p->globals_first, p->globals_count },
                             { &o->static_psymbol_array, p->statics_first, p->statics_count } };
        bool expanded = false;
        for (const run &r : runs)
          for (int i = 0; !expanded && r.array->base && i < r.count; i++)
            {
              poll();
              const psymbol *ps = r.array->base[r.first + i];
              if (name_matches(expression, ps) && class_fits(kind, ps->address_class, false))
                {
                  expand_psymtab(p);
                  expanded = true;
                }
            }
      }
}

// ---- Listing --------------------------------------------------------------------------------

static void print_symbol_declaration (symbol *s)
{
  const char *name = print_demangle && symbol_demangled_name(s) ? symbol_demangled_name(s) : s->name;
  if (symtab_hooks.print_type)
    symtab_hooks.print_type(s->type, name, debugger_stdout, 0);
  else
    {
      const char *type_name = s->type ? type_display_name(s->type) : nullptr;
      paged_printf("%s %s", type_name ? type_name : "<unnamed type>", name);
    }
  paged_puts(";\n");
}

static void list_symtab_symbols (const char *expression, search_kind kind)
{
  const block_vector *previous = nullptr;
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *st = o->symtabs; st; st = st->next)
      {
        if (!st->blocks || st->blocks == previous)
          continue;
        previous = st->blocks;
        bool heading = false;
        for (int which : { GLOBAL_BLOCK, STATIC_BLOCK })
          {
            if (st->blocks->block_count <= which)
              continue;
            block *b = st->blocks->blocks[which];
            if (b->symbol_count < BLOCK_SORT_THRESHOLD || b->function)
              block_sort_symbols(b);
            for (int i = 0; i < b->symbol_count; i++)
              {
                poll();
                symbol *s = b->symbols[i];
                if (!name_matches(expression, s) || !class_fits(kind, s->address_class, true))
                  continue;
                if (!heading)
                  {
                    paged_printf("\nFile %s:\n", st->file_name);
                    heading = true;
                  }
                if (which == STATIC_BLOCK)
                  paged_puts("static ");
                print_symbol_declaration(s);
              }
          }
      }
}

static void list_non_debugging (const char *expression, search_kind kind)
{
  bool heading = false;
  for (objfile *o = objfile_list; o; o = o->next)
    for (int i = 0; o->msymbols && i < o->msymbol_count; i++)
      {
        poll();
        const msymbol *m = &o->msymbols[i];
        if (!is_non_debugging(expression, m, kind))
          continue;
        if (!heading)
          {
            paged_puts("\nNon-debugging symbols:\n");
            heading = true;
          }
        bool has_demangled = m->language == language_cplus || m->language == language_chill;
        const char *name = print_demangle && has_demangled && m->demangled_name ? m->demangled_name : m->name;
        paged_printf("\t%08lx  %s\n", static_cast<unsigned long>(m->address), name);
      }
}

static void search_and_list_symbols (const char *expression, search_kind kind)
{
  if (expression && !*expression)
    expression = nullptr;
  if (expression)
    if (const char *why = regexp_set_current(expression))
      report_error("Invalid regexp (%s): %s", why, expression);
  expand_matching_psymtabs(expression, kind);

  bool any_non_debugging = false;
  if (kind == SEARCH_FUNCTIONS)
    for (objfile *o = objfile_list; o && !any_non_debugging; o = o->next)
      for (int i = 0; o->msymbols && i < o->msymbol_count && !any_non_debugging; i++)
        any_non_debugging = is_non_debugging(expression, &o->msymbols[i], kind);

  if (expression)
    paged_printf("All %ss matching regular expression \"%s\":\n", search_class_names[kind], expression);
  else
    paged_printf("All defined %ss:\n", search_class_names[kind]);
  list_symtab_symbols(expression, kind);
  if (kind != SEARCH_FUNCTIONS || any_non_debugging)
    list_non_debugging(expression, kind);
}

static void cmd_info_variables (const char *argument, int)
{
  search_and_list_symbols(argument, SEARCH_VARIABLES);
}

static void cmd_info_functions (const char *argument, int)
{
  search_and_list_symbols(argument, SEARCH_FUNCTIONS);
}

// ---- The initialiser ------------------------------------------------------------------------

void symtab_module_init ()
{
  register_info_command("variables", cmd_info_variables,
                        "All global and static variable names, or those matching REGEXP.");
  register_info_command("functions", cmd_info_functions,
                        "All function names, or those matching REGEXP.");
  core_register_symbol_completer(complete_symbol_names);
}
