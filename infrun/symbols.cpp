// infrun/symbols.cpp: what execution control asks of the symbol tables, and what it
// hands them.
//
// Divisions: the main symbol file; functions at a pc; the test stand-ins; the services
// the symbol tables call.
#include "infrun/infrun_internal.h"
#include "infrun/breakpoint.h"

#include "infrun/test_hooks.h"
#include "symtab/symtab.h"

// ---- Test stand-ins -----------------------------------------------------------------

static infrun_function_bounds_fn function_bounds_for_test = nullptr;
static target_address entry_point_for_test = 0;

void infrun_test_set_function_bounds (infrun_function_bounds_fn lookup)
{
  function_bounds_for_test = lookup;
  clear_pc_function_cache();
}

void infrun_test_set_entry_point (target_address address)
{
  entry_point_for_test = address;
}

// ---- The main symbol file -----------------------------------------------------------

const char *main_symbol_file_name ()
{
  return main_objfile ? main_objfile->name : nullptr;
}

target_address main_symbol_entry_point ()
{
  if (entry_point_for_test)
    return entry_point_for_test;
  return symfile_entry_point();
}

// A range the reader never filled keeps its "unknown" marks (start above end).
static bool known_range (uint64_t start, uint64_t end, target_address *low, target_address *high)
{
  if (start == UNKNOWN_RANGE_START && end == UNKNOWN_RANGE_END)
    return false;
  *low = start;
  *high = end;
  return true;
}

bool entry_file_range (target_address *low, target_address *high)
{
  return main_objfile
         && known_range(main_objfile->entry_file_start, main_objfile->entry_file_end, low, high);
}

bool main_function_range (target_address *low, target_address *high)
{
  return main_objfile
         && known_range(main_objfile->main_function_start, main_objfile->main_function_end, low,
                        high);
}

// ---- Functions at a pc --------------------------------------------------------------

// The minimal symbol at or below "pc" answers, provided the pc lies in a section of an
// objfile: it starts the function, the next minimal symbol above it (below the
// section's end) or the section's end ends it.
static bool msymbol_function_bounds (target_address pc, const char **name, target_address *start,
                                     target_address *end)
{
  objfile_section *section = objsection_at_pc(pc, nullptr);
  msymbol *symbol = msymbol_at_pc(pc);
  if (!section || !symbol)
    return false;
  *name = symbol->name;
  *start = symbol->address;
  *end = section->end_address;
  for (msymbol *next = symbol + 1; next->name; next++)
    if (next->address > symbol->address)
      {
        if (next->address < section->end_address)
          *end = next->address;
        break;
      }
  return true;
}

bool symbols_may_hold_functions ()
{
  return function_bounds_for_test || objfile_list;
}

bool symbols_function_bounds (target_address pc, const char **name, target_address *start,
                              target_address *end)
{
  if (function_bounds_for_test)
    return function_bounds_for_test(pc, name, start, end);
  return msymbol_function_bounds(pc, name, start, end);
}

// ---- The services the symbol tables call --------------------------------------------

static bool pc_if_registers (uint64_t *pc)
{
  if (!active_target.has_registers)
    return false;
  *pc = read_pc_register();
  return true;
}

void register_symtab_services ()
{
  symtab_hooks.clear_pc_function_cache = clear_pc_function_cache;
  symtab_hooks.read_pc_register = pc_if_registers;
  symtab_hooks.target_terminal_ours = target_terminal_ours;
  register_breakpoint_services();
}
