// core/settings.cpp: parsing and showing settings, escapes, and the core's own settings.
//
// Divisions: escapes; parsing by kind; showing; do_setshow_command; listing; the core's
// settings.
#include "core/services.h"
#include "core/settings.h"

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/strings.h"
#include "core/annotate.h"
#include "core/errors.h"
#include "core/input_backend.h"
#include "core/output.h"

// Carries out "set" and "show" on typed variables reached through command records.
// do_setshow_command sends a set record to settings_set, which parses the argument by the record's
// kind and stores it through c->var, and a show record to settings_show_value, which reads it back
// the same way; both then run the record's after_change hook. The escape routines serve both
// directions, decoding what the user types and encoding what is shown. init_core_settings ties the
// variables below to their records and must run before verbose_changed can be called, since that
// hook uses the two records saved there.
char *prompt_text = nullptr;
int verbose_flag = 0;
int editing_flag = 1;
int history_expansion_flag = 0;
int history_save_flag = 0;
int history_size_setting = 0;
char *history_file_name = nullptr;
int confirm_flag = 1;
unsigned int remote_debug = 0;
int remote_baud_rate = -1;
int remote_timeout = 20;

// ---- Escapes ------------------------------------------------------------------------

int decode_escape (const char **cursor)
{
  // The cursor stands just after the backslash. At the end of the text it is left where it is, so
  // a caller never steps over the terminator. Going through unsigned char keeps bytes above 127
  // positive and apart from the -2 result.
  int c = static_cast<unsigned char>(**cursor);
  if (c == '\0')
    return 0;
  (*cursor)++;
  switch (c)
    {
    case '\n':
      return -2;
    case 'a': return 7;
    case 'b': return 8;
    case 'e': return 27;
    case 'f': return 12;
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'v': return 11;
    case '^':
      {
        int next = static_cast<unsigned char>(**cursor);
        // A caret at the very end has nothing to make a control character of.
        if (next == '\0')
          return 0;
        (*cursor)++;
        // The character after the caret may itself be an escape, so it is decoded first and the
        // control mapping is applied to the result.
        if (next == '\\')
          next = decode_escape(cursor);
        if (next == '?')
          return 127;
        // Keeps the top bit and the low five bits: "\^A" takes 'A' (octal 101) to 1, and "\^["
        // takes octal 133 to octal 33, which is escape.
        return (next & 0200) | (next & 037);
      }
    default:
      break;
    }
  if (c >= '0' && c <= '7')
    {
      // Takes at most three octal digits, the first already read. "\101" gives 65, while "\18"
      // gives 1 and leaves the 8 as ordinary text.
      int value = c - '0';
      for (int count = 1; count < 3 && **cursor >= '0' && **cursor <= '7'; count++)
        value = value * 8 + (*(*cursor)++ - '0');
      return value;
    }
  // Characters with no special meaning stand for themselves, which is how an escaped backslash or
  // quote gets through.
  return c;
}

// Appends to "out" what "c" prints as: itself, itself after a backslash (a backslash or
// the quote), or an escape.
static void append_char_escaped (std::string &out, int c, int quote)
{
  // Callers may pass a sign-extended char; the mask brings it to 0..255 before the range tests.
  c &= 0xff;
  // Bytes 128 to 159 and 127 go on to the escapes whatever the seven-bit setting says; that
  // setting decides only about 160 and above.
  if ((c >= 32 && c <= 126) || (!print_sevenbit_strings && c >= 160))
    {
      if (c == '\\' || c == quote)
        out += '\\';
      out += static_cast<char>(c);
      return;
    }
  switch (c)
    {
    case 7: out += "\\a"; return;
    case 8: out += "\\b"; return;
    case 9: out += "\\t"; return;
    case 10: out += "\\n"; return;
    case 12: out += "\\f"; return;
    case 13: out += "\\r"; return;
    case 27: out += "\\e"; return;
    default:
      {
        char octal[8];
        // Always three digits, so a digit that follows in the text cannot be read as part of the
        // escape: byte 1 before a '2' becomes "\0012", which decode_escape reads back as 1 and
        // then '2'. The longest form, "\377", fits the buffer with its terminator.
        std::snprintf(octal, sizeof octal, "\\%.3o", c);
        out += octal;
        return;
      }
    }
}

void print_char_escaped (int c, FILE *stream, int quote)
{
  std::string text;
  append_char_escaped(text, c, quote);
  paged_fputs(text.c_str(), stream);
}

// Goes by length and not by a terminator, so null bytes inside the text are kept and come out as
// "\000".
std::string escaped_text (const char *text, size_t length, int quote)
{
  std::string out;
  for (size_t i = 0; i < length; i++)
    append_char_escaped(out, static_cast<unsigned char>(text[i]), quote);
  return out;
}

// ---- Parsing by kind ----------------------------------------------------------------

int parse_on_off (const char *text)
{
  // A setting named without a value is turned on.
  if (!text || !*text)
    return 1;
  size_t length = std::strlen(text);
  // Trailing blanks are dropped so that "off  " still matches. Text made only of blanks shrinks to
  // length 0, which matches the first word and so means on, like an empty argument.
  while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
    length--;
  static const char *const yes_words[] = { "on", "1", "yes" };
  static const char *const no_words[] = { "off", "0", "no" };
  // Comparing over the argument's length accepts any leading part of a word, and the yes words are
  // tried first: "o" means on, and "of" is the shortest form that reaches "off". "onx" fails
  // because its third character meets the terminator of "on".
  for (const char *word : yes_words)
    if (std::strncmp(text, word, length) == 0)
      return 1;
  for (const char *word : no_words)
    if (std::strncmp(text, word, length) == 0)
      return 0;
  report_error("\"on\" or \"off\" expected.");
}

// Returns heap text the setting will own; settings_replace_text later releases it with std::free.
static char *settings_copy (const std::string &text)
{
  char *copy = copy_string(text.c_str());
  if (!copy)
    report_out_of_memory(text.size() + 1);
  return copy;
}

// The text of "argument" with its backslash escapes decoded.
static std::string settings_decode_escaped (const char *argument)
{
  std::string decoded;
  const char *p = argument;
  while (*p)
    {
      char c = *p++;
      if (c != '\\')
        {
          decoded += c;
          continue;
        }
      // A lone backslash at the end of the argument is dropped.
      if (*p == '\0')
        break;
      int value = decode_escape(&p);
      // Zero ends the value, whether it comes from the end of the text or from an escape such as
      // "\0", since the result is stored as a null-terminated string.
      if (value == 0)
        break;
      // The negative result for an escaped newline adds nothing, so the text on both sides of it
      // is joined.
      if (value > 0)
        decoded += static_cast<char>(value);
    }
  return decoded;
}

static void settings_replace_text (command_record *c, const std::string &text)
{
  char **variable = static_cast<char **>(c->var);
  // The copy is made before the old text is freed, so the variable does not point at freed memory
  // if the allocation fails. The old value must be null or come from the heap, never a literal.
  char *fresh = settings_copy(text);
  std::free(*variable);
  *variable = fresh;
}

static uint64_t settings_integer_argument (const char *argument)
{
  if (!argument)
    report_missing_argument("integer to set it to.");
  // With no evaluator registered the result is 0, which the two unlimited kinds then store as
  // unlimited.
  if (!core_expressions().evaluate_to_address)
    return 0;
  return core_expressions().evaluate_to_address(argument);
}

static void settings_set_choice (const char *argument, command_record *c)
{
  const char *const *words = c->choice_words;
  if (!argument)
    {
      std::string message = "Requires an argument. Valid arguments are ";
      for (const char *const *w = words; w && *w; w++)
        {
          if (w != words)
            message += ", ";
          message += *w;
        }
      message += ".";
      report_error("%s", message.c_str());
    }
  // Only the first word of the argument counts; anything after a space is ignored.
  size_t length = std::strcspn(argument, " ");
  const char *match = nullptr;
  int match_count = 0;
  // Counts every word that begins with what was typed. With the words "auto", "off" and "on", "a"
  // selects "auto", while "o" matches two and is reported as ambiguous. What is stored is the
  // table's own pointer, not a heap copy, so the table must outlive the setting and this value
  // must not be freed.
  for (const char *const *w = words; w && *w; w++)
    if (std::strncmp(argument, *w, length) == 0)
      {
        match = *w;
        match_count++;
      }
  if (match_count == 0)
    report_error("Undefined item: \"%s\".", argument);
  if (match_count > 1)
    report_error("Ambiguous item \"%s\".", argument);
  *static_cast<const char **>(c->var) = match;
}

// c->var is untyped, so the record's kind must agree with the variable's real type. Each case
// parses before it stores, so an argument that is refused leaves the old value in place.
static void settings_set (const char *argument, command_record *c)
{
  switch (c->kind)
    {
    case kind_on_off:
      *static_cast<int *>(c->var) = parse_on_off(argument);
      return;
    case kind_count_unlimited:
      {
        // Typing 0 stores UINT_MAX, which settings_show_value prints as "unlimited"; 10 is stored
        // as 10.
        auto value = static_cast<unsigned int>(settings_integer_argument(argument));
        *static_cast<unsigned int *>(c->var) = value == 0 ? UINT_MAX : value;
        return;
      }
    case kind_int_unlimited:
      {
        auto value = static_cast<unsigned int>(settings_integer_argument(argument));
        // The limit is INT_MAX - 1: INT_MAX itself is kept to mean unlimited, and anything larger
        // would turn negative in the int. So 2147483646 is accepted and 2147483647 is an error.
        if (value > 2147483646u)
          report_error("integer %u out of range", value);
        *static_cast<int *>(c->var) = value == 0 ? INT_MAX : static_cast<int>(value);
        return;
      }
    case kind_count:
      *static_cast<unsigned int *>(c->var)
        = static_cast<unsigned int>(settings_integer_argument(argument));
      return;
    case kind_text_escaped:
      settings_replace_text(c, settings_decode_escaped(argument ? argument : ""));
      return;
    case kind_text_verbatim:
      settings_replace_text(c, argument ? argument : "");
      return;
    case kind_path:
      if (!argument)
        report_missing_argument("filename to set it to.");
      settings_replace_text(c, input_expand_tildes(argument));
      return;
    case kind_choice:
      settings_set_choice(argument, c);
      return;
    }
  // Reached only when the kind matches no case, because every case above returns.
  report_error("vorn internal error: bad var_type in do_setshow_command");
}

// ---- Showing ------------------------------------------------------------------------

static void settings_show_quoted (const char *text)
{
  paged_printf("\"%s\"", text ? text : "");
}

static void settings_show_value (command_record *c)
{
  switch (c->kind)
    {
    case kind_on_off:
      paged_puts(*static_cast<int *>(c->var) ? "on" : "off");
      return;
    case kind_count_unlimited:
      {
        unsigned int value = *static_cast<unsigned int *>(c->var);
        if (value == UINT_MAX)
          paged_puts("unlimited");
        else
          paged_printf("%u", value);
        return;
      }
    case kind_int_unlimited:
      {
        int value = *static_cast<int *>(c->var);
        if (value == INT_MAX)
          paged_puts("unlimited");
        else
          paged_printf("%d", value);
        return;
      }
    case kind_count:
      paged_printf("%u", *static_cast<unsigned int *>(c->var));
      return;
    case kind_text_escaped:
      {
        const char *text = *static_cast<char **>(c->var);
        paged_puts("\"");
        // Encodes each byte again, so a decoded escape character is shown as "\e" rather than sent
        // raw to the terminal, and a quote inside the value cannot be taken for the closing one.
        for (const char *p = text ? text : ""; *p; p++)
          print_char_escaped(static_cast<unsigned char>(*p), stdout, '"');
        paged_puts("\"");
        return;
      }
    case kind_text_verbatim:
    case kind_path:
      settings_show_quoted(*static_cast<char **>(c->var));
      return;
    case kind_choice:
      settings_show_quoted(*static_cast<const char **>(c->var));
      return;
    }
  report_error("vorn internal error: bad var_type in do_setshow_command");
}

// ---- do_setshow_command -------------------------------------------------------------

void do_setshow_command (const char *argument, int from_tty, command_record *c)
{
  if (c->type == cmd_set)
    {
      // The cast makes a negative kind fail as well. The test treats kind_choice as the highest
      // kind, so one added after it would be refused until this bound moves.
      if (static_cast<unsigned int>(c->kind) > kind_choice)
        report_error("vorn internal error: bad var_type in do_setshow_command");
      settings_set(argument, c);
    }
  else if (c->type == cmd_show)
    {
      const char *doc = c->doc ? c->doc : "";
      // Skips the five characters of "Show ", so "Show verbosity." is printed from "verbosity." on
      // and the value follows after " is ". Shorter texts are used whole.
      print_doc_first_line(stdout, std::strlen(doc) >= 5 ? doc + 5 : doc);
      paged_puts(" is ");
      set_wrap_point("    ");
      settings_show_value(c);
      paged_puts(".\n");
    }
  else
    report_error("vorn internal error: bad cmd_type in do_setshow_command");
  // Runs after showing as well as after setting, and without a null test, so every record needs a
  // hook. On a set the new value is already stored by now; if parsing reported an error, this is
  // not reached.
  c->after_change(nullptr, from_tty, c);
}

// ---- Listing ------------------------------------------------------------------------

void show_settings_in_list (command_record *list, int from_tty, const char *prefix)
{
  for (command_record *c = list; c; c = c->next_command)
    {
      // Abbreviation records are passed over so that a sub-list reached under two names is listed
      // once.
      if (c->prefix_list && !c->abbrev_flag)
        {
          // The sub-list's prefix name already holds the whole path, so it replaces the caller's
          // prefix instead of being added to it. Dropping "show " turns "show history " into
          // "history ", giving lines such as "history size:  ".
          const char *name = c->prefix_name ? c->prefix_name : "";
          show_settings_in_list(*c->prefix_list, from_tty,
                                std::strlen(name) >= 5 ? name + 5 : "");
        }
      if (c->type == cmd_show)
        {
          paged_printf("%s%s:  ", prefix, c->command_name);
          do_setshow_command(nullptr, from_tty, c);
        }
    }
}

void cmd_show_all_settings (const char *, int from_tty)
{
  show_settings_in_list(show_subcommands, from_tty, "");
}

void cmd_set_history (const char *, int)
{
  paged_puts("\"set history\" must be followed by the name of a history subcommand.\n");
  print_command_list_help(set_history_list, "set history ", class_none, stdout);
}

void cmd_show_history (const char *, int from_tty)
{
  show_settings_in_list(show_history_list, from_tty, "");
}

// ---- The core's settings ------------------------------------------------------------

static command_record *verbose_set_record = nullptr;
static command_record *verbose_show_record = nullptr;

// Rewrites the help of both records to suit the new flag, so it works on the saved records and
// ignores its arguments. The show text may be on the heap and is freed first; clearing doc_owned
// then keeps the literals assigned below from ever being passed to std::free.
static void verbose_changed (const char *, int, command_record *)
{
  if (verbose_show_record->doc_owned)
    std::free(const_cast<char *>(verbose_show_record->doc));
  verbose_show_record->doc_owned = false;
  if (verbose_flag)
    {
      verbose_set_record->doc = "Set verbose printing of informational messages.";
      verbose_show_record->doc = "Show verbose printing of informational messages.";
    }
  else
    {
      verbose_set_record->doc = "Set verbosity.";
      verbose_show_record->doc = "Show verbosity.";
    }
}

static void history_size_changed (const char *, int, command_record *)
{
  // A typed 0 arrives here as INT_MAX and removes the limit; "set history size 100" passes 100 on.
  if (history_size_setting == INT_MAX)
    input_history_clear_limit();
  else if (history_size_setting >= 0)
    input_history_set_limit(history_size_setting);
  else
    {
      // settings_set does not store negative values, so this handles one put in the variable some
      // other way. The variable is reset before the error is reported, because report_error does
      // not come back.
      history_size_setting = INT_MAX;
      report_error("History size must be non-negative");
    }
}

// Registers a setting and its show record; returns the set record.
static command_record *settings_add (const char *name, int class_, var_type kind, void *var,
                                     const char *doc, command_record **set_list,
                                     command_record **show_list)
{
  // The show record is derived from the set record, so that one has to be registered first. The
  // set record is returned so that the caller can attach a hook to it.
  command_record *c = register_setting(name, class_, kind, var, doc, set_list);
  derive_show_command(c, show_list);
  return c;
}

void init_core_settings ()
{
  // A prompt chosen before this call is kept. The default is a heap copy because the first "set
  // prompt" frees the old text.
  if (!prompt_text)
    prompt_text = settings_copy("(vorn) ");
  settings_add("prompt", class_support, kind_text_escaped, &prompt_text, "Set vorn's prompt",
               &set_subcommands, &show_subcommands);

  verbose_set_record = register_setting("verbose", class_support, kind_on_off, &verbose_flag,
                                        "Set verbosity.", &set_subcommands);
  verbose_show_record = derive_show_command(verbose_set_record, &show_subcommands);
  verbose_set_record->after_change = verbose_changed;
  // Called once by hand so that the help texts match the flag's starting value; both saved records
  // must be filled in by this point.
  verbose_changed(nullptr, 0, verbose_set_record);

  settings_add("editing", class_support, kind_on_off, &editing_flag,
               "Set editing of command lines as they are typed.\n"
               "Use \"on\" to enable the editing, and \"off\" to disable it.\n"
               "Without an argument, command line editing is enabled.  To edit, use\n"
               "EMACS-like or VI-like commands like control-P or ESC.",
               &set_subcommands, &show_subcommands);

  register_prefix_command("history", class_support, cmd_set_history,
                          "Generic command for setting command history parameters.",
                          &set_history_list, "set history ", 0, &set_subcommands);
  // Same name as the prefix above but in the show list. The name must begin with "show " for
  // show_settings_in_list to cut it correctly.
  register_prefix_command("history", class_support, cmd_show_history,
                          "Generic command for showing command history parameters.",
                          &show_history_list, "show history ", 0, &show_subcommands);
  settings_add("expansion", class_none, kind_on_off, &history_expansion_flag,
               "Set history expansion on command input.\n"
               "Without an argument, history expansion is enabled.",
               &set_history_list, &show_history_list);
  settings_add("save", class_none, kind_on_off, &history_save_flag,
               "Set saving of the history record on exit.\n"
               "Use \"on\" to enable the saving, and \"off\" to disable it.\n"
               "Without an argument, saving is enabled.",
               &set_history_list, &show_history_list);
  command_record *c = settings_add("size", class_none, kind_int_unlimited,
                                   &history_size_setting,
                                   "Set the size of the command history, \n"
                                   "ie. the number of previous commands to keep a record of.",
                                   &set_history_list, &show_history_list);
  // Attached after the show record was derived, and to the set record, whose hook passes a new
  // size on to the input history.
  c->after_change = history_size_changed;
  // The variable starts out null, which is shown as an empty quoted string until a name is set.
  settings_add("filename", class_none, kind_path, &history_file_name,
               "Set the filename in which to record the command history\n"
               " (the list of previous commands of which a record is kept).",
               &set_history_list, &show_history_list);

  settings_add("confirm", class_support, kind_on_off, &confirm_flag,
               "Set whether to confirm potentially dangerous operations.", &set_subcommands,
               &show_subcommands);
  settings_add("remotebaud", class_none, kind_count, &remote_baud_rate,
               "Set baud rate for remote serial I/O.\n"
               "This value is used to set the speed of the serial port when debugging\n"
               "using remote targets.",
               &set_subcommands, &show_subcommands);
  settings_add("remotedebug", class_none, kind_count, &remote_debug,
               "Set debugging of remote protocol.\n"
               "When enabled, each packet sent or received with the remote target\n"
               "is displayed.",
               &set_subcommands, &show_subcommands);
  settings_add("remotetimeout", class_none, kind_int_unlimited, &remote_timeout,
               "Set timeout limit to wait for target to respond.\n"
               "This value is used to set the time limit for vorn to wait for a response\n"
               "from he target.",
               &set_subcommands, &show_subcommands);
  settings_add("annotate", class_obscure, kind_count, &annotation_level,
               "Set annotation_level.\n"
               "0 == normal;     1 == fullname (for use when running under emacs)\n"
               "2 == output annotated suitably for use by programs that control VORN.",
               &set_subcommands, &show_subcommands);
}
