// driver/interp.h: the interpreter of spec strings.
//
// A spec is a template of literal words and %-escapes with conditional groups in braces
// that test the command-line switches or the input's suffix.  Interpreting one collects
// argument words in the argument buffer and runs the buffer as a command (execute.h) at
// every newline.  All state is global to the run, shared by nested interpretations.
#pragma once

#include <cstddef>

namespace marl {

// Interprets "spec" from a clean argument buffer; runs what is left at the end.  Returns 0
// on success, negative when a command failed or a %e escape reported an error.
int run_spec (const char *spec);

// The interpreter proper: "inswitch" appends every character literally (switch texts,
// file names); "soft_matched_part" is what %* substitutes.  Returns 0, -1 on a reported
// failure, or the non-zero result of execute.
int do_spec_1 (const char *spec, int inswitch, const char *soft_matched_part);

// Marks as validated every switch that some spec, compiler row or the link command tests.
void mark_spec_switches ();

// 1 when switch "index" is live (not cancelled by a later opposite switch).
int switch_is_live (int index, int prefix_length);

// Sets the current input for %b, %i, %w and the suffix tests: "name" is input "index".
void set_input (const char *name, int index);

// Creates the argument buffer and the word arena (main does it once).
void interp_init ();

// Empties the argument buffer and forgets the temporary names made so far.
void interp_reset ();

// Test access: the words collected so far (valid until the next run), and their count.
char **interp_words_for_test (int *count);

}  // namespace marl
