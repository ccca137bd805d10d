// quill/quill.h: the line editor, with its command history and completion.
//
// One editor per process: its state (the line being edited, keymaps, kill ring, history,
// macros, settings) lives inside quill/ and is reached only through this header.
//
// Divisions: reading a line; the line being edited; keymaps and commands; key bindings and
// the init file; display and terminal; completion and tilde expansion; the history list;
// the history file; history expansion.
//
// Ownership: every string handed out (a line read, a completion candidate, an expansion)
// is a fresh heap block that the receiver releases with free().  Strings handed in are
// copied unless a comment says the editor takes them.
#pragma once

#include <cstdio>

// ---------------------------------------------------------------------------------------
// Reading a line
// ---------------------------------------------------------------------------------------

// Reads one line from the input stream with editing, showing "prompt" (null: none).
// Returns the line without its newline (the caller frees it), or null at end of input
// (C-d on an empty line, or the input closed with nothing typed).  The terminal is in the
// editor's raw mode only during the call and is put back before it returns.
char *zq_read_line (const char *prompt);

// The streams read from and written to; null (the default) means standard input and output.
void zq_set_input_stream (std::FILE *stream);
void zq_set_output_stream (std::FILE *stream);

// Makes the next zq_read_line return null at once (the end of input is pending).
void zq_set_pending_eof ();

// The application's name, tested by "$if NAME" in the init file; the debugger sets "vorn"
// before its first line is read.  Initially "other".
void zq_set_application_name (const char *name);

// ---------------------------------------------------------------------------------------
// The line being edited (for completion functions and hooks)
// ---------------------------------------------------------------------------------------

const char *zq_line_text ();            // the line, NUL-terminated; valid until the next edit
int zq_line_length ();
int zq_cursor_pos ();

// Inserts text at the cursor; deletes the characters between two positions.  For hooks
// that run inside a line read.
void zq_insert_text (const char *text);
void zq_delete_range (int from, int to);

// ---------------------------------------------------------------------------------------
// Keymaps and commands
// ---------------------------------------------------------------------------------------

// A command: (count, key) -> 0, or -1 after ringing the bell when it cannot act.
using zq_command = int (int count, int key);

enum zq_entry_kind : unsigned char {
  ZQ_ENTRY_COMMAND = 0,                 // "command": the function, null for an unbound key
  ZQ_ENTRY_KEYMAP = 1,                  // a prefix key: "keymap" leads on
  ZQ_ENTRY_MACRO = 2,                   // "macro": key text typed when the key is pressed
};

struct zq_keymap;
struct zq_keymap_entry {
  zq_entry_kind kind;
  zq_command *command;                  // kind command
  zq_keymap *keymap;                    // kind keymap
  char *macro;                          // kind macro, owned by the entry
};
struct zq_keymap {
  zq_keymap_entry entries[256];         // indexed by the key's byte value
};

// The built-in keymaps: "emacs" (standard), "emacs-meta", "emacs-ctlx", "vi-insert" and
// "vi-move"; null for any other name.  Accepts the aliases "emacs-standard", "vi" and
// "vi-command".
zq_keymap *zq_keymap_by_name (const char *name);
zq_keymap *zq_current_keymap ();
void zq_set_keymap (zq_keymap *keymap);
zq_keymap *zq_keymap_for_mode ();       // selects and returns the keymap of the editing mode
int zq_editing_mode ();                 // 1 emacs, 0 vi

// A new keymap: unbound except "A".."Z", which run "do-lowercase-version".
zq_keymap *zq_new_keymap ();
zq_keymap *zq_new_plain_keymap ();      // printable keys insert, C-h and DEL rub out
zq_keymap *zq_copy_keymap (const zq_keymap *keymap);
void zq_free_keymap_macros (zq_keymap *keymap);

// The command named "name" (case-insensitive), null when there is none.
zq_command *zq_function_by_name (const char *name);
// Adds a named command and, unless "key" is -1, binds the key to it.
void zq_add_named_function (const char *name, zq_command *command, int key);
// Every command name, sorted; the array and names belong to the editor (null-terminated).
const char *const *zq_list_function_names ();
void zq_print_function_names ();

// Runs a string as keyboard input (the editor takes the string: it must come from malloc).
void zq_push_macro_input (char *keys);

// The position of the opening bracket that matches "closing" (")", "]" or "}"), scanning
// back from "position" and skipping quoted text; -1 when there is none.
int zq_find_open_bracket (const char *text, int position, int closing);

// The bell: writes BEL (7) to the standard error stream when echoing; returns -1.
int zq_ring_bell ();

// Library services that the debugger does not call: ring the bell and drop a numeric
// argument being typed; exchange cursor and mark (-1 and the bell when there is no mark);
// a command that does nothing (0).
int zq_discard_argument ();
int zq_swap_point_and_mark ();
int zq_do_nothing ();

// ---------------------------------------------------------------------------------------
// Key bindings and the init file
// ---------------------------------------------------------------------------------------

int zq_bind_key (int key, zq_command *command);     // in the current keymap; -1 refused
int zq_bind_key_in_map (int key, zq_command *command, zq_keymap *keymap);
int zq_unbind_key (int key);
int zq_unbind_key_in_map (int key, zq_keymap *keymap);
// Key sequences use the init file's notation (\C-x, \M-x, \e, ...); -1 for an empty one.
int zq_bind_sequence (const char *sequence, zq_command *command, zq_keymap *keymap);
int zq_bind_macro (const char *sequence, const char *text, zq_keymap *keymap);
// Translates the notation into key bytes (at most "size" - 1 of them, NUL-terminated in
// "out"); stores the number of bytes in "length".  Returns 0.
int zq_translate_keyseq (const char *text, char *out, int size, int *length);

// The entry a sequence leads to in "keymap" (null: current); kind in "kind" (may be null).
const zq_keymap_entry *zq_function_for_keyseq (const char *keys, zq_keymap *keymap, int *kind);
// Every key sequence bound to "command" in "keymap", as printable text; null-terminated
// array of malloc'd strings (free each and the array), or null when there are none.
char **zq_keyseqs_for_function (zq_command *command, zq_keymap *keymap);
// The "dump-functions" listing on the output stream; "readable" gives init-file lines.
void zq_print_bindings (int readable);

// Reads an init file ("name" null: the last one read, or "~/.inputrc").  0 or an errno.
int zq_read_init_file (const char *name);
// Handles one line of an init file (a binding, "set" or a "$" directive).
void zq_parse_init_line (const char *line);

// ---------------------------------------------------------------------------------------
// Display and terminal
// ---------------------------------------------------------------------------------------

void zq_refresh_display ();
void zq_forget_display ();              // the screen is taken as blank from the cursor on
void zq_redraw_all ();
void zq_restore_prompt ();
// The screen width the editor uses (the window's columns less one) and height.
int zq_screen_width ();
int zq_screen_height ();
// Asks the terminal on "fd" for its size (TIOCGWINSZ); unless "ignore_environment",
// COLUMNS and LINES fill in a size the terminal does not give.
void zq_query_window_size (int fd, int ignore_environment);
// Terminal output control: resume (tcflow TCOON) or suspend (TCOOFF) output; show one
// character in printable form ("M-" for meta, "^X" for control); keypad switching (no
// keypad sequence is known, so nothing is written).
void zq_restart_output ();
void zq_stop_output ();
void zq_show_char (int c);
void zq_keypad_mode (int on);
// Re-runs the terminal set-up ("name" is accepted and unused: there is no terminal database).
int zq_reset_terminal (const char *name);

// ---------------------------------------------------------------------------------------
// Completion and tilde expansion
// ---------------------------------------------------------------------------------------

// A generator: called with state 0, 1, 2, ... returns the next candidate for "text" (a
// malloc'd string) or null at the end.
using zq_generator = char *(const char *text, int state);

// The application's generator (null: the file-name generator).  The debugger sets its
// command and symbol completer here; it reads zq_line_text and zq_cursor_pos.
void zq_set_completion_generator (zq_generator *generator);
// The characters that separate words for completion (null: the default set), the
// characters that open a quoted word, and delimiters that stay part of the word.  The
// strings are copied.
void zq_set_word_delimiters (const char *characters);
const char *zq_word_delimiters ();
void zq_set_quote_chars (const char *characters);
void zq_set_special_prefixes (const char *characters);
// The listing asks first from this many candidates on (the "completion-query-items"
// variable; 100).
void zq_set_completion_query_items (int count);
// An application's own completion step, tried before the generator: it gets the word's
// text and its start and end in the line and returns a match list (as
// zq_completion_matches makes), null to fall back to the generator, or zq_no_completion() for
// no completion at all.  Null (the default) means none.
using zq_attempt_function = char **(const char *text, int start, int end);
inline char **zq_no_completion () { return reinterpret_cast<char **>(-1); }
void zq_set_attempt_hook (zq_attempt_function *hook);
// A generator whose candidates are file names sets this; it is cleared before each completion.
void zq_set_filename_completion (int on);

// The match list of "text": element 0 the longest common prefix, then the candidates,
// null-terminated; null when there is none.  Free each string and the array.
char **zq_completion_matches (const char *text, zq_generator *generator);
char *zq_file_name_generator (const char *text, int state);   // offers no names here
char *zq_user_name_generator (const char *text, int state);   // names from the user database

// "/" directory, "@" symbolic link, "=" socket, "*" executable file, else "".
const char *zq_file_type_char (const char *path);

// "~" words at the start of the text or after a blank become HOME (or the tilde hook's
// answer for "~name"); the result is a fresh string.
char *expand_tildes_in_text (const char *text);
char *expand_tilde_word (const char *word);
void zq_set_tilde_hook (char *(*hook) (const char *user_name));

// ---------------------------------------------------------------------------------------
// The history list
// ---------------------------------------------------------------------------------------

struct hist_entry {
  char *line;                           // owned
  void *data;                           // the editor's undo list of an edited recalled line
};

struct hist_state {
  hist_entry **entries;
  int position;
  int length;
  int capacity;
};

void hist_add_entry (const char *line);
void hist_set_limit (int limit);        // negative counts as 0; drops the oldest entries
int hist_clear_limit ();                // minus the old limit when one was in force
int hist_is_limited ();
int hist_limit ();
int hist_length ();
int hist_base ();                       // number of the oldest entry (1 at first)
hist_entry *hist_entry_at (int number); // by number (hist_base() .. hist_base() + length - 1)
// Puts a new entry at "index" and returns the old one (free it with hist_free_entry);
// null when the index is beyond the list.
hist_entry *hist_replace_entry (int index, const char *line, void *data);
hist_entry *hist_remove_entry (int index);
void hist_free_entry (hist_entry *entry);  // frees the line and the entry (not the data)
int hist_position ();
int hist_set_position (int position);   // 0 when the position is out of range
void hist_go_to_end ();
hist_entry *hist_current_entry ();
hist_entry *hist_previous_entry ();
hist_entry *hist_next_entry ();
hist_entry **hist_list ();              // null-terminated, null when empty
int hist_total_bytes ();
// Searches from the position toward older (direction < 0) or newer entries; the offset
// of the match in the entry found (the position moves there), or -1.
int hist_search (const char *text, int direction);
int hist_search_prefix (const char *text, int direction);
int hist_search_at (const char *text, int direction, int position);
hist_state hist_get_state ();
void hist_set_state (const hist_state &state);
// Empties the list, keeping the limit.
void hist_clear ();

// ---------------------------------------------------------------------------------------
// The history file
// ---------------------------------------------------------------------------------------

char *hist_file_name (const char *name);  // a copy of "name", or "$HOME/.history"
int hist_load_file (const char *name);    // 0 or an errno; a file not fully read adds nothing
int hist_load_file_range (const char *name, int from, int to);
// Writes every entry, replacing the file: through a temporary file in the same folder
// renamed over the old one, so a failure leaves the old file whole.  0 or an errno.
int hist_save_file (const char *name);
int hist_append_file (int count, const char *name);
int hist_truncate_file (const char *name, int lines);

// ---------------------------------------------------------------------------------------
// History expansion
// ---------------------------------------------------------------------------------------

// Expands "!" events and the "^old^new^" form.  "*out" gets a fresh string: the expanded
// line, or the error text ("%s: %s.").  Returns 0 (nothing expanded), 1 (expanded), or -1
// (an error, or a ":p" line, which is added to the history and not run).
int hist_expand_line (const char *line, char **out);
char *hist_extract_words (int first, int last, const char *line);
char **hist_split_words (const char *line);   // null-terminated; free each and the array
// The expansion, quick-substitution characters (default '!' and '^').
void hist_set_expansion_chars (char expansion, char substitution);
