// driver/options.h: long options and the words each option takes.
//
// expand_long_options rewrites the argument vector before the command line is read:
// every "--name" becomes the driver's short form (unambiguous abbreviations accepted) and
// every short option is copied with the words it takes.
#pragma once

namespace marl {

// Replaces *argc / *argv by the rewritten vector (null-terminated, from driver_alloc).
// Problems are reported with driver_error, do not count as errors, and drop the word.
void expand_long_options (int *argc, char ***argv);

// True when the switch letter "c" (after '-') takes the next word when nothing follows it.
bool switch_takes_arg (char c);
// True when the switch text (after '-') takes the next word.
bool word_switch_takes_arg (const char *text);

}  // namespace marl
