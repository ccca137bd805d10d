// driver/test_hooks.h: what the driver's tests use beyond the modules' own interfaces.
#pragma once

namespace marl {

// Puts every module of the driver back to its start: state, specs and compiler table,
// prefix lists and registry handle, multilib matches, the interpreter's buffer and
// temporary-name cache, the deletion lists (nothing is deleted).
void driver_reset_for_test ();

}  // namespace marl
