// lusk/lusk_test_hooks.h: test-only access to the coverage tool (tests, the fuzz target
// and the solver benchmark).  The program never calls these.
#pragma once

#include <cstddef>
#include <cstdio>

namespace lusk {

// Sends results to "out" and messages to "err" (null: standard output, error stream).
void lusk_set_streams_for_test (FILE *out, FILE *err);

// Lets "count" more allocations succeed and fails the ones after; -1 never fails.
void lusk_fail_allocation_after_for_test (long count);

// Makes every allocation of more than "largest" bytes fail as exhausted memory does
// (SIZE_MAX: no limit), so that a fuzz run meets the tool's memory limit quickly.
void lusk_limit_allocation_size_for_test (size_t largest);

// Frees everything a run read and resets the settings, so that a test can run the tool
// again in the same process.
void lusk_reset_for_test ();

// Makes the tool's exits call "hook" (which must not return, e.g. it jumps back to the
// caller of a fuzz run) instead of ending the process; null restores the exits.
void lusk_set_exit_hook_for_test (void (*hook) (int status));

// With "full" true, the solver visits every block in every pass instead of only the blocks
// whose visit can change something, so that a test can hold the two to the same results.
void lusk_solve_by_full_passes_for_test (bool full);

}  // namespace lusk
