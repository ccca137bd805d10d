// quill/internal.h: what the line editor's own files share.  Nothing outside quill/
// includes this; the rest of the system uses quill/quill.h.
//
// The editor is one per process: its state is the set of variables below, defined in
// the file named beside each group.  Every allocation goes through zq_alloc/zq_realloc,
// the support library's checked allocation: out of memory ends the program.
#pragma once

#include <string>

#include "quill/quill.h"

// ---------------------------------------------------------------------------------------
// Memory (core.cpp)
// ---------------------------------------------------------------------------------------

void *zq_alloc (size_t size);
void *zq_realloc (void *block, size_t size);
char *zq_copy_string (const char *text);
char *zq_copy_bytes (const char *text, size_t length);

// ---------------------------------------------------------------------------------------
// The line and the read loop (core.cpp)
// ---------------------------------------------------------------------------------------

struct zq_undo_record {
  zq_undo_record *next;                 // older record
  int start, end;                       // character range in the line
  char *text;                           // deleted text (deletion records), else null
  int kind;                             // ZQ_UNDO_*
};
enum { ZQ_UNDO_DELETE = 0, ZQ_UNDO_INSERT = 1, ZQ_UNDO_BEGIN = 2, ZQ_UNDO_END = 3 };

extern std::string zq_line;             // the line being edited
extern int zq_point;                    // cursor offset 0 .. zq_line.size()
extern int zq_mark;                     // -1: no mark
extern int zq_done;                     // set by accept-line
extern const char *zq_prompt_text;      // prompt of the current call (owned copy)
extern int zq_pending;                  // key to read next; 0 none, -1 end of file pending
extern bool zq_have_pending;
extern int zq_numeric_arg;
extern int zq_arg_sign;
extern int zq_arg_given;
extern zq_command *zq_last_command;
extern int zq_key_seq_length;
extern int zq_kill_chain;
extern zq_keymap *zq_keymap_now;        // keymap in which the next key is looked up
extern int zq_mode;                     // 1 emacs, 0 vi
extern int zq_eof_char;
extern int zq_echoing;
extern zq_undo_record *zq_undo_list;
extern int zq_undoing;
extern bool zq_aborting;                // "abort" ran: unwind to the read loop
extern std::string zq_macro_text;       // the keyboard macro being or last defined
extern int zq_defining_macro;

std::FILE *zq_in ();
std::FILE *zq_out ();

// Reading keys.  zq_next_key returns 0-255 or -1 at end of input.
int zq_next_key ();
int zq_read_byte (std::FILE *stream);
void zq_dispatch_key (int key, zq_keymap *map);
void zq_queue_key (int key);
int zq_unqueue_key (int *key);
int zq_requeue_key_front (int key);
int zq_queue_space ();
int zq_queue_length ();
void zq_set_pending_key (int key);
void zq_reset_macros ();

// Text and undo primitives.
void zq_delete_text (int from, int to);            // zq_delete_range with a bounded order
char *zq_copy_range (int from, int to);
void zq_record_undo (int kind, int start, int end, char *text);
void zq_begin_undo_group ();
void zq_end_undo_group ();
void zq_save_range_for_undo (int from, int to);
int zq_undo_step ();
void zq_discard_undo_list ();
void zq_free_undo_list (zq_undo_record *list);
void zq_set_line_text (const char *text);         // replaces the whole line, cursor kept in range

void zq_reset_argument ();
int zq_read_numeric_argument ();
int zq_abort_line ();
int zq_is_word_char (int c);
int zq_discard_argument ();
int zq_swap_point_and_mark ();
int zq_do_nothing ();
// Reads and drops the rest of a terminal's control sequence whose byte after the
// introducer (ESC [ or ESC O) is "key": parameter and intermediate bytes up to the final
// byte.  Rings the bell; -1.  So an unknown key (Home, Delete, F5) inserts nothing.
int zq_discard_control_sequence (int key);

// ---------------------------------------------------------------------------------------
// Commands (commands.cpp, history_commands in search.cpp, vi.cpp, complete.cpp, bind.cpp)
// ---------------------------------------------------------------------------------------

#define ZQ_COMMAND(name) int name (int count, int key)
ZQ_COMMAND(zq_abort);
ZQ_COMMAND(zq_accept_line);
ZQ_COMMAND(zq_arrow_key_prefix);
ZQ_COMMAND(zq_backward_char);
ZQ_COMMAND(zq_backward_delete_char);
ZQ_COMMAND(zq_backward_kill_line);
ZQ_COMMAND(zq_backward_kill_word);
ZQ_COMMAND(zq_backward_word);
ZQ_COMMAND(zq_beginning_of_history);
ZQ_COMMAND(zq_beginning_of_line);
ZQ_COMMAND(zq_call_last_kbd_macro);
ZQ_COMMAND(zq_capitalize_word);
ZQ_COMMAND(zq_clear_screen);
ZQ_COMMAND(zq_complete_command);
ZQ_COMMAND(zq_delete_char);
ZQ_COMMAND(zq_delete_horizontal_space);
ZQ_COMMAND(zq_digit_argument);
ZQ_COMMAND(zq_do_lowercase_version);
ZQ_COMMAND(zq_downcase_word);
ZQ_COMMAND(zq_dump_functions);
ZQ_COMMAND(zq_end_kbd_macro);
ZQ_COMMAND(zq_end_of_history);
ZQ_COMMAND(zq_end_of_line);
ZQ_COMMAND(zq_forward_char);
ZQ_COMMAND(zq_forward_search_history);
ZQ_COMMAND(zq_forward_word);
ZQ_COMMAND(zq_insert_completions);
ZQ_COMMAND(zq_kill_line);
ZQ_COMMAND(zq_kill_word);
ZQ_COMMAND(zq_next_history);
ZQ_COMMAND(zq_noninc_forward_search);
ZQ_COMMAND(zq_noninc_reverse_search);
ZQ_COMMAND(zq_possible_completions);
ZQ_COMMAND(zq_previous_history);
ZQ_COMMAND(zq_quoted_insert);
ZQ_COMMAND(zq_re_read_init_file);
ZQ_COMMAND(zq_redraw_current_line);
ZQ_COMMAND(zq_reverse_search_history);
ZQ_COMMAND(zq_revert_line);
ZQ_COMMAND(zq_self_insert);
ZQ_COMMAND(zq_start_kbd_macro);
ZQ_COMMAND(zq_tab_insert);
ZQ_COMMAND(zq_transpose_chars);
ZQ_COMMAND(zq_transpose_words);
ZQ_COMMAND(zq_undo_command);
ZQ_COMMAND(zq_universal_argument);
ZQ_COMMAND(zq_unix_line_discard);
ZQ_COMMAND(zq_unix_word_rubout);
ZQ_COMMAND(zq_upcase_word);
ZQ_COMMAND(zq_yank);
ZQ_COMMAND(zq_yank_nth_arg);
ZQ_COMMAND(zq_yank_pop);
ZQ_COMMAND(zq_tilde_expand_command);
ZQ_COMMAND(zq_emacs_editing_mode);
// vi (vi.cpp)
ZQ_COMMAND(zq_vi_append_eol);
ZQ_COMMAND(zq_vi_append_mode);
ZQ_COMMAND(zq_vi_arg_digit);
ZQ_COMMAND(zq_vi_bWord);
ZQ_COMMAND(zq_vi_bracktype_command);
ZQ_COMMAND(zq_vi_bword);
ZQ_COMMAND(zq_vi_change_case);
ZQ_COMMAND(zq_vi_change_char);
ZQ_COMMAND(zq_vi_change_to);
ZQ_COMMAND(zq_vi_char_search);
ZQ_COMMAND(zq_vi_column);
ZQ_COMMAND(zq_vi_comment);
ZQ_COMMAND(zq_vi_complete);
ZQ_COMMAND(zq_vi_delete);
ZQ_COMMAND(zq_vi_delete_to);
ZQ_COMMAND(zq_vi_eWord);
ZQ_COMMAND(zq_vi_editing_mode);
ZQ_COMMAND(zq_vi_end_word);
ZQ_COMMAND(zq_vi_eof_maybe);
ZQ_COMMAND(zq_vi_eword);
ZQ_COMMAND(zq_vi_fWord);
ZQ_COMMAND(zq_vi_first_print);
ZQ_COMMAND(zq_vi_fword);
ZQ_COMMAND(zq_vi_insert_beg);
ZQ_COMMAND(zq_vi_insertion_mode);
ZQ_COMMAND(zq_vi_match);
ZQ_COMMAND(zq_vi_movement_mode);
ZQ_COMMAND(zq_vi_next_word);
ZQ_COMMAND(zq_vi_overstrike);
ZQ_COMMAND(zq_vi_overstrike_delete);
ZQ_COMMAND(zq_vi_prev_word);
ZQ_COMMAND(zq_vi_put);
ZQ_COMMAND(zq_vi_replace);
ZQ_COMMAND(zq_vi_search);
ZQ_COMMAND(zq_vi_search_again);
ZQ_COMMAND(zq_vi_subst);
ZQ_COMMAND(zq_vi_yank_arg);
ZQ_COMMAND(zq_vi_yank_to);
ZQ_COMMAND(zq_vi_repeat_last_change);
ZQ_COMMAND(zq_vi_goto_history_line);
ZQ_COMMAND(zq_vi_expand_tilde);
ZQ_COMMAND(zq_to_emacs_mode);
ZQ_COMMAND(zq_vi_possible_completions);

// The kill primitive (commands.cpp).
int zq_kill_range (int from, int to);
void zq_kill_ring_reset ();

// ---------------------------------------------------------------------------------------
// Keymaps (commands.cpp builds the emacs maps, vi.cpp the vi maps, bind.cpp the rest)
// ---------------------------------------------------------------------------------------

extern zq_keymap zq_emacs_standard_keymap;
extern zq_keymap zq_emacs_meta_keymap;
extern zq_keymap zq_emacs_ctlx_keymap;
extern zq_keymap zq_vi_insertion_keymap;
extern zq_keymap zq_vi_movement_keymap;
void zq_init_emacs_keymaps ();
void zq_init_vi_keymaps ();
void zq_ensure_keymaps ();
void zq_clear_keymap (zq_keymap &map);
void zq_set_command (zq_keymap &map, int key, zq_command *command);
void zq_set_prefix (zq_keymap &map, int key, zq_keymap *sub);
// Binds the terminal's arrow-key finals (A to D, either case) in "map" to the commands
// "arrow-key-prefix" runs for them: for a keymap that takes the place of that command.
void zq_bind_arrow_keys (zq_keymap &map);
void zq_init_function_names ();

// ---------------------------------------------------------------------------------------
// Editor variables (bind.cpp)
// ---------------------------------------------------------------------------------------

extern int zq_convert_meta;             // "convert-meta", on
extern int zq_meta_flag;                // "meta-flag", off
extern int zq_mark_modified_lines;      // "mark-modified-lines", off
extern std::string zq_comment_begin;    // "comment-begin"; empty: "#"
extern int zq_query_items;              // "completion-query-items", 100
extern std::string zq_app_name;         // "other"
extern int zq_init_skipping;            // the init file's conditional skip flag
void zq_reset_init_conditionals ();

// ---------------------------------------------------------------------------------------
// Display, terminal, signals (display.cpp)
// ---------------------------------------------------------------------------------------

extern int zq_width;                    // usable columns (window columns less one)
extern int zq_height;
extern int zq_display_fixed;
int zq_display_cursor_col ();          // column of the terminal cursor
void zq_init_terminal_state ();
void zq_bind_terminal_keys (zq_keymap *keymap);
void zq_new_prompt ();
void zq_show_message (const char *text);  // shows "text" in place of the prompt
void zq_erase_chars_back (int n);
int zq_char_display_width (int c, int column);
void zq_enter_raw_mode (int meta);
void zq_leave_raw_mode ();
void zq_install_signal_handlers ();
void zq_restore_signal_handlers ();
void zq_handle_pending_signals ();
int zq_wake_fd ();                      // readable when a signal arrived; -1 none
void zq_restart_output ();
void zq_stop_output ();
void zq_write_char (int c);
void zq_write_bytes (const char *text, size_t length);
void zq_write_text (const char *text);
void zq_backspace (int n);
void zq_write_newline ();
void zq_flush ();
void zq_show_char (int c);
void zq_keypad_mode (int on);
void zq_move_to_column_zero ();
void zq_display_reset_for_test ();

// ---------------------------------------------------------------------------------------
// History (history.cpp) and the editor's use of it (search.cpp)
// ---------------------------------------------------------------------------------------

extern void (*zq_hist_free_data) (void *data);
void zq_hist_drop_saved_line ();
void zq_hist_save_typed_line ();
void zq_hist_restore_typed_line ();
void zq_hist_update_current_entry ();
bool zq_hist_have_saved_line ();
void zq_hist_load_entry (hist_entry *entry);
extern hist_entry *zq_saved_line;

// ---------------------------------------------------------------------------------------
// Completion (complete.cpp) and vi (vi.cpp)
// ---------------------------------------------------------------------------------------

int zq_complete (int what);
void zq_default_word_delimiters ();
void zq_vi_enter_insertion ();
void zq_vi_note_command (int key, int count, int sign);
void zq_vi_keep_on_char ();
void zq_vi_close_insert_group ();
void zq_vi_reset_last_command ();
bool zq_vi_is_changing_key (int key);
int zq_noninc_search (int direction, int prompt_char);
int zq_noninc_search_again (const char *text, int direction);
extern std::string zq_last_search_string;
extern int zq_vi_redoing;

// Resets every piece of state to its first-use value (quill_test.h).
void zq_core_reset_for_test ();
void zq_commands_reset_for_test ();
void zq_bind_reset_for_test ();
void zq_complete_reset_for_test ();
void zq_vi_reset_for_test ();
void zq_search_reset_for_test ();
void zq_history_reset_for_test ();
void zq_reset_everything_for_test ();
