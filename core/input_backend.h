// core/input_backend.h: the one place where the command interpreter meets the line editor
// and its history: reading an edited line, the history list, the history file, history
// expansion and tilde expansion.
#pragma once

#include <string>

// One line read with editing from the terminal after "prompt"; a heap line or null at
// end of input.
char *input_read_edited_line (const char *prompt);

// The history list.
void input_history_add (const char *line);
void input_history_set_limit (int limit);
void input_history_clear_limit ();
int input_history_length ();
int input_history_base ();
// The text of entry "number" (input_history_base() .. base + length - 1), or null.
const char *input_history_entry (int number);
// Loads or writes the history file; 0 or an errno.
int input_history_load (const char *file_name);
int input_history_save (const char *file_name);
// History expansion of "line": 0 nothing expanded, 1 expanded, -1 an error or a line not
// to run; "*out" gets the expansion (or the error text) as a heap string.
int input_history_expand (const char *line, char **out);

// "text" with its "~" words expanded to home directories.
std::string input_expand_tildes (const char *text);

// Tells the line editor about our completion function, word breaks, quote characters and
// application name.
void input_configure_editor ();
