// core/settings.h: set and show settings.
//
// A setting is a pair of command records: a set record (in set_subcommands or a sub-list)
// and a show record derived from it.  The kinds (`var_type`, top/commands.h):
//
//   kind_on_off           int: 1 or 0; "on"/"off" and their leading parts, 1/0, yes/no
//   kind_count_unlimited  unsigned int: an expression; 0 is stored as all ones (unlimited)
//   kind_int_unlimited    int: an expression; 0 is stored as INT_MAX (unlimited); above
//                         2147483646 as unsigned is "integer %u out of range"
//   kind_text_escaped     char *: optional text with backslash escapes decoded
//   kind_text_verbatim    char *: optional text as typed
//   kind_path             char *: required, tilde-expanded
//   kind_count            unsigned int: an expression, stored as given
//   kind_choice           const char *: one word of the record's choice_words
//
// Text variables hold a heap string (std::malloc) or null, owned by the setting.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "core/commands.h"

// Executes a set or show record; "argument" is the rest of the line (or null).
void do_setshow_command (const char *argument, int from_tty, command_record *c);
// 1 or 0; anything that is no leading part of on/1/yes/off/0/no is an error.
int parse_on_off (const char *text);
// Shows every setting of "list", sub-lists first, each as "PREFIXNAME:  " and its line.
void show_settings_in_list (command_record *list, int from_tty, const char *prefix);
// "show" with no sub-command and "info set".
void cmd_show_all_settings (const char *argument, int from_tty);
// Decodes the escape after a backslash at *cursor: the character, 0 at the end of the
// text, -2 for an escaped newline.  The cursor moves past what was used.
int decode_escape (const char **cursor);
// Prints "c" as itself or as an escape, with "quote" escaped too.
void print_char_escaped (int c, FILE *stream, int quote);
// The text print_char_escaped prints for each byte of "text" (its first "length" bytes).
std::string escaped_text (const char *text, size_t length, int quote);

// The core's settings.
extern char *prompt_text;               // "prompt"
extern int verbose_flag;                // "verbose"
extern int editing_flag;                // "editing"
extern int history_expansion_flag;      // "history expansion"
extern int history_save_flag;           // "history save"
extern int history_size_setting;        // "history size"
extern char *history_file_name;         // "history filename"
extern int confirm_flag;                // "confirm"
extern unsigned int remote_debug;       // "remotedebug"
extern int remote_baud_rate;            // --baud, -b, "remotebaud"; -1 unset
extern int remote_timeout;              // "remotetimeout", seconds

// Registers the settings of the core (called by init_top_level_commands).
void init_core_settings ();
// The handlers of "set history" and "show history" alone.
void cmd_set_history (const char *argument, int from_tty);
void cmd_show_history (const char *argument, int from_tty);
