// infrun/test_hooks.h: what tests may set inside execution control (never used by the
// programs).  The tests' fake targets stand in for a program; these stand in for the
// symbol tables that tell where functions begin and where a called function returns.
#pragma once

#include "infrun/infrun_internal.h"

// Answers which function holds a pc (name, start, end; end 0 when unknown); null: none.
using infrun_function_bounds_fn = bool (*) (target_address pc, const char **name,
                                            target_address *start, target_address *end);
void infrun_test_set_function_bounds (infrun_function_bounds_fn lookup);
// The address called functions return into (the main symbol file's entry point).
void infrun_test_set_entry_point (target_address address);
// Forgets what the terminal probe recorded (and the program's saved terminal), so the
// next probe looks at descriptor 0 afresh.
void infrun_test_forget_terminal ();
