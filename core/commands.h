// core/commands.h: command records, the command lists, registration, lookup, help and
// completion of command words.
//
// Every command, setting and help class is a `command_record` on a singly linked list
// sorted by name (strcmp order).  Modules register into the global lists below from their
// initialisers.  A word typed by the user selects the entry it names exactly, or the only
// entry it begins; aliases stand for their target; prefix commands ("info", "set") look
// the next word up in their own list.
//
// Records are never freed.  When a registration replaces an entry of the same name, the
// old record stays allocated (aliases and hooks may still hold it) and aliases and hooks
// that pointed at it are moved to the new record, so "define quit" leaves "q" working.
#pragma once

#include <string>

#include <cstdio>

struct command_node;
struct command_record;

// Help classes.  Each class 0..11 is also a top-level entry with no handler (a topic).
enum command_class : int {
  class_help_list   = -2,       // help only: the list of classes
  class_none        = -1,       // sub-commands that belong to no class
  class_running     = 0,
  class_data        = 1,
  class_stack       = 2,
  class_files       = 3,
  class_support     = 4,
  class_status      = 5,
  class_breakpoints = 6,
  class_tracepoints = 7,
  class_aliases     = 8,
  class_obscure     = 9,
  class_user        = 10,       // user-defined
  class_internals   = 11,
};

enum cmd_type : int {
  cmd_plain = 0,
  cmd_set   = 1,
  cmd_show  = 2,
};

// Kinds of settings (see top/settings.h for how each parses and shows).
enum var_type : int {
  kind_on_off          = 0,
  kind_count_unlimited = 1,
  kind_int_unlimited   = 2,
  kind_text_escaped    = 3,
  kind_text_verbatim   = 4,
  kind_path            = 5,
  kind_count           = 6,
  kind_choice          = 7,
};

// An ordinary command: called with the argument (null when none) and from_tty.
using command_function = void (*) (const char *argument, int from_tty);
// A setting's after-change callback: (null, from_tty, record) after every set and show.
using setting_function = void (*) (const char *argument, int from_tty, command_record *c);
// A completer: (text, word) -> a null-terminated malloc'd array of malloc'd strings, or null.
using completer_function = char **(*) (const char *text, const char *word);

struct command_record {
  command_record *next_command;     // next entry of the same list
  const char *command_name;         // the command word (the caller's text is kept)
  int class_;                       // `command_class`; -1 for sub-commands of no class
  command_function handler;         // ordinary commands; null for a help topic
  setting_function after_change;    // settings: the after-change callback (never null)
  const char *doc;                  // help text; its first line is the summary
  command_record *hook;             // the user "hook-" command run before this one
  command_record **prefix_list;     // sub-command list of a prefix command
  const char *prefix_name;          // "info ", "set history " ...
  signed char allow_unknown;        // >0: unknown sub-words go to the handler;
                                    // <0: an ambiguous sub-word selects the prefix
  unsigned char abbrev_flag;        // 1 hides the entry from help and completion
  completer_function completer;     // completer of the arguments
  cmd_type type;                    // plain, set or show
  void *var;                        // settings: the variable
  var_type kind;                    // settings: its kind
  const char *const *choice_words;  // kind_choice: the allowed words, null-terminated
  command_node *user_body;          // user-defined commands: the body
  command_record *hooked_command;   // a "hook-" user command: the command it hooks
  command_record *alias_target;     // an alias: the command it stands for
  bool doc_owned;                   // the doc is a heap copy owned by the record
  bool hook_running;                // its hook is running: the command runs without it
  signed char secret_word;          // 1 + the index of the argument word that is a secret
                                    // (a password): masked in logs and history; 0 none
};

// True when the record is a help topic (no handler of either kind).
bool command_is_help_topic (const command_record *c);

// The global command lists.
extern command_record *top_level_commands;
extern command_record *info_subcommands;
extern command_record *set_subcommands;
extern command_record *show_subcommands;
extern command_record *set_history_list;
extern command_record *show_history_list;
extern command_record *set_print_list;
extern command_record *show_print_list;
extern command_record *set_endian_list;

// Empties every list head above.
void init_command_lists ();

// ---- Registration -------------------------------------------------------------------

command_record *register_command (const char *name, int class_, command_function handler,
                                  const char *doc, command_record **list);
command_record *register_prefix_command (const char *name, int class_,
                                         command_function handler, const char *doc,
                                         command_record **sub_list, const char *prefix_name,
                                         int allow_unknown, command_record **list);
command_record *register_abbrev_prefix_command (const char *name, int class_,
                                                command_function handler, const char *doc,
                                                command_record **sub_list,
                                                const char *prefix_name, int allow_unknown,
                                                command_record **list);
// Null when "old_name" does not resolve in the list (entries named "name" are removed).
command_record *register_command_alias (const char *name, const char *old_name, int class_,
                                        int abbrev_flag, command_record **list);
command_record *register_setting (const char *name, int class_, var_type kind, void *var,
                                  const char *doc, command_record **list);
command_record *register_enum_setting (const char *name, int class_,
                                       const char *const *words, const char **var,
                                       const char *doc, command_record **list);
command_record *derive_show_command (command_record *set_record, command_record **show_list);
void unregister_command (const char *name, command_record **list);
// Aliases of "c" take its current doc (after "document" replaced it).
void commands_refresh_alias_docs (command_record *c);

command_record *register_top_command (const char *name, int class_, command_function handler,
                                      const char *doc);
command_record *register_top_alias (const char *name, const char *old_name, int class_,
                                    int abbrev_flag);
command_record *register_info_command (const char *name, command_function handler,
                                       const char *doc);
command_record *register_info_alias (const char *name, const char *old_name, int abbrev_flag);

void empty_command_handler (const char *argument, int from_tty);
void setting_changed_noop (const char *argument, int from_tty, command_record *c);

// ---- Lookup -------------------------------------------------------------------------

// The marker find_command_word returns for an ambiguous word.
extern command_record *const ambiguous_command;

// Looks the words at *cursor up in "list" (see the file comment).  Returns the record,
// null, or `ambiguous_command`; *found_in receives the list (or, on an ambiguity, the
// prefix command's list where it arose, null at the top).  The cursor moves past the
// words consumed.
command_record *find_command_word (const char **cursor, command_record *list,
                                   command_record **found_in_prefix,
                                   bool ignore_help_classes);

// Like find_command_word, raising "Undefined ..." and "Ambiguous ..." errors; with
// allow_unknown nonzero an unknown word gives null, and with it negative an ambiguous
// top-level word gives null too (an ambiguous sub-word follows its prefix command's
// allow_unknown).  Blanks after the words are skipped.
command_record *resolve_command (const char **cursor, command_record *list,
                                 const char *prefix_name, int allow_unknown,
                                 bool ignore_help_classes);

// ---- Secret words -------------------------------------------------------------------

// Marks the argument word "index" (0 the first after the command word) of "c" secret.
void mark_command_secret_word (command_record *c, int index);
// "line" as it may be recorded (history, session log): when its command has a secret
// word, that word is replaced by "********".  Lookup errors are never raised.
std::string mask_secret_words (const char *line);

// ---- Help and completion ------------------------------------------------------------

void print_command_help (const char *argument, FILE *stream);
void print_command_list_help (command_record *list, const char *prefix_name, int class_,
                              FILE *stream);
void list_class_commands (command_record *list, int class_, const char *prefix_name,
                          bool recurse, FILE *stream);
void print_doc_first_line (FILE *stream, const char *doc);
void cmd_help (const char *argument, int from_tty);

char **command_completions (command_record *list, const char *text, const char *word);
char **word_completions (const char *const *words, const char *text, const char *word);
// The generator the line editor calls with state 0, 1, 2...; each result is a heap string
// the caller frees; null at the end.
char *complete_command_line (const char *text, int state, const char *line, int cursor);
void cmd_complete (const char *argument, int from_tty);
char **complete_paths (const char *text, const char *word);
char **complete_nothing (const char *text, const char *word);
// The word-break characters completion sets for the line editor.
extern const char *const completion_word_breaks;
extern const char *const completion_command_word_breaks;
// The breaks currently asked for (what the line editor should use).
const char *completion_current_word_breaks ();
// End of the word starting at "text", honouring the completer's quote character.
const char *end_of_quoted_token (const char *text);
// Frees a null-terminated array of heap strings.
void free_completion_array (char **array);
