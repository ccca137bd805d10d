// infrun/infrun_internal.h: what the files of execution control share among themselves.
// Nothing outside infrun/ (tests apart, through infrun/test_hooks.h) includes it.
#pragma once

#include "infrun/frame.h"
#include "infrun/target.h"

// ---- The target stack ---------------------------------------------------------------

// Fills every empty operation slot of "record" with its default body.
void fill_default_slots (target_vector *record);
// Merges `active_target` from the pushed vectors (no defaults, no tracing).
void rebuild_current_target ();
// The top pushed vector, or null.
target_vector *top_pushed_vector ();
target_vector *dummy_target_vector ();
// Empties the stack down to the dummy vector.
void reset_target_stack ();

// ---- Signals ------------------------------------------------------------------------

// Ends the process when the signal table lost its check entry.
void check_signal_table ();
// All stop/print/pass entries back to their start-up values.
void reset_signal_tables ();

// ---- Registers ----------------------------------------------------------------------

// The full SH register names (ORDER SHREGS).
extern const char *const all_register_names[REGISTER_COUNT];
// The cached contents of a register, without fetching (tracing reads what a fetch left).
uint32_t peek_register_value (int regno);

// ---- What the symbol tables answer (symbols.cpp) and other stand-ins ----------------

// The main symbol file's name, or null.
const char *main_symbol_file_name ();
// The main symbol file's entry point, 0 without one.
target_address main_symbol_entry_point ();
// The entry file's range [low, high) and main's; false when unknown.
bool entry_file_range (target_address *low, target_address *high);
bool main_function_range (target_address *low, target_address *high);
// False when no symbols are loaded (no objfile, no test stand-in): then no block, partial
// symtab or minimal symbol holds any pc, and every function lookup fails.
bool symbols_may_hold_functions ();
// The function holding "pc" from the symbols: name, start, end (end 0: unknown).
bool symbols_function_bounds (target_address pc, const char **name, target_address *start,
                              target_address *end);
// Fills the symbol tables' slots for what they call of execution control.
void register_symtab_services ();
// Breakpoints forget their inserted state for a new program.
void reset_breakpoints_for_new_program ();

// ---- The program environment (environment.cpp) -------------------------------------

// Registers "set/show/unset environment", "unset", "path" and "show paths", and makes the
// program environment a copy of the debugger's own (from init_run_commands_module).
void register_environment_commands ();
// The program environment's entries, handed to the target by "run".
char **program_environment_entries ();
