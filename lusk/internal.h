// lusk/internal.h: what the files of the coverage tool share and nothing outside uses.
#pragma once

#include "lusk/lusk.h"

namespace lusk {

// The three coverage files of the run, filled by the command-line step.
coverage_input *lusk_bb_input ();
coverage_input *lusk_bbg_input ();
coverage_input *lusk_da_input ();

// Opens "name" for reading and takes its whole contents into "input".  False when it
// cannot be opened ("input" is then closed and empty).
bool lusk_open_input (coverage_input *input, const char *name);
// Releases the contents of "input" and closes it.
void lusk_close_input (coverage_input *input);

// The words of ".bb" once read_files has taken it in: the raw bytes, whole words only.
const uint8_t *lusk_bb_words (size_t *word_count);

// The value of the 4-byte word "index" of ".bb".
int64_t lusk_bb_word (const uint8_t *words, size_t index);

// Skips the name that follows a marker word at "index" (the -1 of a file name or the -2 of
// a function name): returns the index just after the closing marker, or "word_count" when
// the file ends first.  "name" receives a copy of the name's text (up to its NUL, never
// past the closing marker or the end of the file).
size_t lusk_bb_skip_name (const uint8_t *words, size_t word_count, size_t index,
                          int64_t marker, char **name);

// Frees the per-file state of output_data.
void lusk_release_output ();

// Frees everything read so far and resets the settings: the state of a fresh run.
void lusk_release_run ();

}  // namespace lusk
