// lang/language.cpp: the language registry, the current language, "set language", "set
// check type/range" and their show forms, the number-format routines, and the records
// "unknown", "local" and "auto".
//
// Divisions: the unknown records; state; the registry; setting texts and the checks; the
// set and show handlers; reports and number formats; language_module_init.
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "infrun/target.h"
#include "lang/parse.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- The unknown records ------------------------------------------------------------

static int unknown_parse () { return 1; }

// Fills the report_parse_error slot for the unknown language. The parser's own message is ignored,
// and control does not come back, because report_error leaves for the command level.
[[noreturn]] static void unknown_parse_error (const char *)
{
  report_error("Attempted to parse an expression with unknown language");
}

// This stub and the ones below fill function slots in the three records made further down, so code
// that calls through current_language reaches an error message instead of a null pointer. They
// produce no result: the ones declared to return a value end in report_error and need no return
// statement.
static void unknown_print_char (int, FILE *)
{
  report_error("internal error - unimplemented function unk_lang_printchar called.");
}

static void unknown_print_string (FILE *, const unsigned char *, unsigned int, int)
{
  report_error("internal error - unimplemented function unk_lang_printstr called.");
}

static type_node *unknown_make_fundamental_type (objfile *, int)
{
  report_error("internal error - unimplemented function unk_lang_create_fundamental_type called.");
}

static void unknown_print_type (type_node *, const char *, FILE *, int, int)
{
  report_error("internal error - unimplemented function unk_lang_print_type called.");
}

static int unknown_print_value_contents (type_node *, const unsigned char *, uint64_t, FILE *,
                                         int, int, int, int)
{
  report_error("internal error - unimplemented function unk_lang_val_print called.");
}

static int unknown_print_value (value_object *, FILE *, int, int)
{
  report_error("internal error - unimplemented function unk_lang_value_print called.");
}

static type_node **const unknown_builtin_types[] = { nullptr };
// The single row with opcode 0 is the end mark that operator_text_of stops at, so a lookup under
// these records finds no operator and gives null.
static const operator_print_row unknown_operator_table[] = { { nullptr, 0, 0, 0 } };

// The three records differ only in name and id.
#define UNKNOWN_LANGUAGE_RECORD(NAME, ID)                                           \
  {                                                                                 \
    .name                 = NAME,                                                   \
    .id                   = ID,                                                     \
    .builtin_types        = unknown_builtin_types,                                  \
    .range_check_default  = CHECK_OFF,                                              \
    .type_check_default   = CHECK_OFF,                                              \
    .parse                = unknown_parse,          /* always fails */             \
    .report_parse_error   = unknown_parse_error,                                    \
    .evaluate             = eval_subexp_default,                                    \
    .print_char           = unknown_print_char,                                     \
    .print_string         = unknown_print_string,                                   \
    .make_fundamental_type = unknown_make_fundamental_type,                         \
    .print_type           = unknown_print_type,                                     \
    .print_value_contents = unknown_print_value_contents,                           \
    .print_value          = unknown_print_value,                                    \
    .binary_format        = { "", "", "", "" },                                     \
    .octal_format         = { "0%lo", "0", "o", "" },                               \
    .decimal_format       = { "%ld", "", "d", "" },                                 \
    .hex_format           = { "0x%lx", "0x", "x", "" },                             \
    .operator_table       = unknown_operator_table,                                 \
    .arrays_decay         = 1,                                                      \
    .string_lower_bound   = 0,                                                      \
    .string_char_type     = &builtin_char,                                          \
    .magic                = LANGUAGE_MAGIC,                                         \
  }

// Initial value of current_language, which lets the rest of the module read through that pointer
// without a null test, even before language_module_init has run.
static const language_vector unknown_language_record = UNKNOWN_LANGUAGE_RECORD("unknown", LANG_UNKNOWN);
// This record and the next are names for "set language" to match. Choosing either by name does not
// make it current: handle_set_language sees LANG_AUTO and turns on automatic mode instead.
static const language_vector local_language_record = UNKNOWN_LANGUAGE_RECORD("local", LANG_AUTO);
static const language_vector auto_language_record = UNKNOWN_LANGUAGE_RECORD("auto", LANG_AUTO);

// ---- State --------------------------------------------------------------------------

const language_vector *current_language = &unknown_language_record;
// The record last reported by language_report_current or last put in force by "set language". It
// is compared by pointer, to tell whether there is a change still to be announced.
const language_vector *announced_language = nullptr;
// Reads the opposite way to its name: 0 means the language is chosen automatically, 1 means the
// user named one.
int language_auto_mode = 0;
// The levels in force. Starting both at CHECK_OFF agrees with the defaults of the unknown record,
// so no mismatch is reported before a language is selected.
int type_check = CHECK_OFF;
int range_check = CHECK_OFF;
static int type_mode = 0;                 // 0 follows the language, 1 set by the user
static int range_mode = 0;
// Each text has two roles: the settings code stores what the user typed in it, and the handler
// then rewrites it as the text to show, such as "auto; currently off". They must be null or heap
// strings, because replace_text frees them.
static char *language_text = nullptr;     // the three setting texts
static char *type_text = nullptr;
static char *range_text = nullptr;

// Holds pointers, not copies, so a registered record must live as long as the program uses the
// registry. Entries keep their order of registration, and searches by id rely on that order.
static const language_vector **language_registry = nullptr;
static int language_count = 0;
static int language_capacity = 0;

// Filled by register_check_setting and read by the two prefix handlers. The prefix commands are
// given the address of these lists, so the order of registration does not matter to them.
static command_record *set_check_subcommands = nullptr;
static command_record *show_check_subcommands = nullptr;

// ---- The registry -------------------------------------------------------------------

void language_register (const language_vector *record)
{
  // A wrong magic value means the record does not have the layout expected here, so nothing beyond
  // its name is used and the program stops.
  if (record->magic != LANGUAGE_MAGIC)
    {
      std::fprintf(stderr, "Magic number of %s language struct wrong\n", record->name);
      std::abort();
    }
  // The array grows to 4, 8, 16 and so on. The first call passes a null registry to the
  // reallocation, which then acts as a plain allocation.
  if (language_count == language_capacity)
    {
      language_capacity = language_capacity ? language_capacity * 2 : 4;
      language_registry = static_cast<const language_vector **>(
        checked_realloc(language_registry, sizeof(*language_registry) * language_capacity));
    }
  language_registry[language_count++] = record;
}

// Ids need not be unique. "local" and "auto" share LANG_AUTO, and the one registered first is
// returned, which is "local" in the order language_module_init uses. An id with no record gives
// null.
const language_vector *language_vector_of_id (int id)
{
  for (int i = 0; i < language_count; i++)
    if (language_registry[i]->id == id)
      return language_registry[i];
  return nullptr;
}

// The capitalised "Unknown" means that no record has the id; the registered LANG_UNKNOWN record
// gives "unknown" in lower case.
const char *language_name_of_id (int id)
{
  const language_vector *record = language_vector_of_id(id);
  return record ? record->name : "Unknown";
}

// ---- Setting texts and the checks ---------------------------------------------------

static void replace_text (char **text, const std::string &fresh)
{
  // The old text can go first because fresh holds its own characters. Pointers into the old text
  // are dead after this call, which matters to handle_set_language.
  std::free(*text);
  *text = copy_string(fresh.c_str());
}

// Must run after each change of current_language or of the mode. With C current, the text is
// "auto; currently c" in automatic mode and plain "c" otherwise.
static void refresh_language_text ()
{
  std::string name = current_language->name;
  replace_text(&language_text, language_auto_mode == 0 ? "auto; currently " + name : name);
}

static const char *check_word (int level, const char *unrecognized)
{
  switch (level)
    {
    case CHECK_OFF: return "off";
    case CHECK_WARN: return "warn";
    case CHECK_ON: return "on";
    default: report_error("%s", unrecognized);
    }
}

static void refresh_check_text (char **text, int level, int mode, const char *unrecognized)
{
  // The word is worked out before the old text is replaced, so a level outside the three known
  // ones raises the error and leaves the old text in place.
  std::string word = check_word(level, unrecognized);
  replace_text(text, mode == 0 ? "auto; currently " + word : word);
}

static void refresh_type_text ()
{
  refresh_check_text(&type_text, type_check, type_mode, "Unrecognized type check setting.");
}

static void refresh_range_text ()
{
  refresh_check_text(&range_text, range_check, range_mode, "Unrecognized range check setting.");
}

// Expects current_language to be set already. Only a check whose mode is 0 takes the language's
// default; a level the user fixed survives a change of language. Both texts are rebuilt in either
// case.
static void checks_follow_language ()
{
  if (range_mode == 0)
    range_check = current_language->range_check_default;
  if (type_mode == 0)
    type_check = current_language->type_check_default;
  refresh_type_text();
  refresh_range_text();
}

// Makes the first record with this id current and brings the checks and texts into line. An id
// with no record changes nothing. The result is the id in force before the call, so a caller can
// switch back by passing it in again. Neither language_auto_mode nor announced_language is
// touched, so a later language_report_current(1) will announce the new language. Selecting the id
// already in force is a way to rebuild the texts, and handle_set_language uses it so.
int language_select_by_id (int id)
{
  int previous = current_language->id;
  for (int i = 0; i < language_count; i++)
    if (language_registry[i]->id == id)
      {
        current_language = language_registry[i];
        checks_follow_language();
        refresh_language_text();
        break;
      }
  return previous;
}

// ---- The set and show handlers ------------------------------------------------------

static void language_frame_mismatch_warn ()
{
  int frame_language = selected_frame_language();
  // In automatic mode a difference is not worth a warning, and a frame of unknown language gives
  // nothing to compare with.
  if (language_auto_mode == 1 && frame_language != LANG_UNKNOWN
      && frame_language != current_language->id)
    paged_printf("%s\n", "Warning: the current language does not match this frame.");
}

// Compares levels, not modes: a level set by the user stays silent when it happens to equal the
// language's default.
static void type_check_mismatch_warn ()
{
  if (type_check != current_language->type_check_default)
    raw_printf("Warning: the current type check setting does not match the language.\n");
}

static void range_check_mismatch_warn ()
{
  if (range_check != current_language->range_check_default)
    raw_printf("Warning: the current range check setting does not match the language.\n");
}

static void list_understood_languages ()
{
  raw_printf("The currently understood settings are:\n\n");
  raw_printf("local or auto    Automatic setting based on source file\n");
  for (int i = 0; i < language_count; i++)
    {
      const language_vector *record = language_registry[i];
      // "local" and "auto" are already covered by the line printed above, so the records with ids
      // up to LANG_AUTO are passed over.
      if (record->id <= LANG_AUTO)
        continue;
      // A record named "pascal" is listed as "Use the Pascal language": the first letter is raised
      // and the rest printed from the second character. A name must therefore not be empty. The
      // cast keeps a negative char away from toupper, which is undefined for it.
      raw_printf("%-16s Use the %c%s language\n", record->name,
                 std::toupper(static_cast<unsigned char>(record->name[0])), record->name + 1);
    }
}

// Runs after the settings code has stored the typed name in language_text, and turns that raw text
// into a state. Every path rebuilds language_text, so the typed word does not remain as the shown
// value. Until that rebuilding, text points straight into language_text and may be read;
// afterwards it may not.
static void handle_set_language (const char *, int, command_record *)
{
  const char *text = language_text ? language_text : "";
  if (*text == '\0')
    {
      list_understood_languages();
      // Reselects the language already in force, only to replace the empty text by the proper one.
      language_select_by_id(current_language->id);
      return;
    }
  for (int i = 0; i < language_count; i++)
    {
      const language_vector *record = language_registry[i];
      if (std::strcmp(record->name, text) != 0)
        continue;
      if (record->id == LANG_AUTO)
        {
          // Set before any refresh, since refresh_language_text reads the mode to decide on the
          // "auto; currently" lead.
          language_auto_mode = 0;
          int frame_language = selected_frame_language();
          if (frame_language != LANG_UNKNOWN)
            language_select_by_id(frame_language);
          // Needed when the frame's language is unknown or has no record, for then
          // language_select_by_id has not rebuilt the text. The current language is kept: going
          // from "c" to automatic without a known frame language shows "auto; currently c".
          refresh_language_text();
        }
      else
        {
          language_auto_mode = 1;
          // Takes the matched record itself instead of searching by id, so the name typed decides
          // even if another record has the same id.
          current_language = record;
          checks_follow_language();
          refresh_language_text();
        }
      // The user has just asked for this language, so language_report_current(1) need not announce
      // it.
      announced_language = current_language;
      return;
    }
  // Copied before the next call, which frees language_text and with it the characters text points
  // to. That call puts the shown value back to the language still in force, and must come before
  // report_error, which does not return.
  std::string given = text;
  language_select_by_id(current_language->id);
  report_error("Unknown language `%s'.", given.c_str());
}

static void show_language_after (const char *, int, command_record *)
{
  language_frame_mismatch_warn();
}

// The text "on", "warn", "off" or "auto" just stored in "*text" for one check.
static void handle_set_check (char **text, int *level, int *mode, void (*refresh) (),
                              void (*mismatch_warn) ())
{
  std::string word = *text ? *text : "";
  if (word == "on" || word == "warn" || word == "off")
    {
      *level = word == "on" ? CHECK_ON : word == "warn" ? CHECK_WARN : CHECK_OFF;
      *mode = 1;
      refresh();
      mismatch_warn();
      return;
    }
  // Returning to automatic needs no mismatch warning, as the level is now copied from the
  // language's default.
  if (word == "auto")
    {
      *mode = 0;
      checks_follow_language();
      return;
    }
  // Any other text, an empty one included, leaves level and mode alone and is overwritten with the
  // present setting. The start-up calls also come here: once one check's "auto" is handled, both
  // texts read "auto; currently off", which matches none of the words above.
  refresh();
  mismatch_warn();
}

static void handle_set_check_type (const char *, int, command_record *)
{
  handle_set_check(&type_text, &type_check, &type_mode, refresh_type_text,
                   type_check_mismatch_warn);
}

static void handle_set_check_range (const char *, int, command_record *)
{
  handle_set_check(&range_text, &range_check, &range_mode, refresh_range_text,
                   range_check_mismatch_warn);
}

static void show_type_after (const char *, int, command_record *) { type_check_mismatch_warn(); }
static void show_range_after (const char *, int, command_record *) { range_check_mismatch_warn(); }

static void handle_set_check_prefix (const char *, int)
{
  raw_printf("\"set check\" must be followed by the name of a check subcommand.\n");
  print_command_list_help(set_check_subcommands, "set check ", class_none, stdout);
}

static void handle_show_check_prefix (const char *, int from_tty)
{
  show_settings_in_list(show_check_subcommands, from_tty, "");
}

// ---- Reports and number formats -----------------------------------------------------

void language_report_current (int only_when_changed)
{
  // Compares records by pointer, so the short form prints once after a change and then stays quiet
  // until the next one. A zero argument always prints, and adds the two checks.
  if (only_when_changed && current_language == announced_language)
    return;
  announced_language = current_language;
  // The fallbacks here and below serve calls made before language_module_init has set the texts;
  // "off" agrees with the initial levels.
  raw_printf("Current language:  %s\n", language_text ? language_text : current_language->name);
  language_frame_mismatch_warn();
  if (only_when_changed)
    return;
  raw_printf("Type checking:     %s\n", type_text ? type_text : "off");
  type_check_mismatch_warn();
  raw_printf("Range checking:    %s\n", range_text ? range_text : "off");
  range_check_mismatch_warn();
}

// Fortran and C++ prefer the type the debugged program itself defines. The type code is tested
// because a symbol called "logical" or "bool" may stand for something that is not a boolean.
// Without a usable symbol Fortran falls back to its two-byte logical, while C++ drops through to
// int like the remaining languages.
type_node *language_boolean_type ()
{
  if (current_language->id == LANG_CHILL)
    return builtin_chill_bool;
  if (current_language->id == LANG_FORTRAN)
    {
      if (const symbol *sym = lang_lookup_symbol("logical", nullptr, nullptr, nullptr))
        if (type_node *type = lang_symbol_type(sym); type && type->code == TYPE_CODE_BOOL)
          return type;
      return f77_builtin_type("logical*2");
    }
  if (current_language->id == LANG_CPLUSPLUS)
    if (const symbol *sym = lang_lookup_symbol("bool", nullptr, nullptr, nullptr))
      if (type_node *type = lang_symbol_type(sym); type && type->code == TYPE_CODE_BOOL)
        return type;
  return builtin_int;
}

const char *language_hex_string (int64_t number)
{
  // Static because the caller receives a pointer to it; the next call overwrites the result, so
  // copy it if it must last. The same holds for the custom functions below, each of which has a
  // buffer of its own.
  static char text[64];
  std::snprintf(text, sizeof text, current_language->hex_format.printf_format,
                static_cast<long>(number));
  return text;
}

// Builds a printf format, not a number. The "%%" leaves one percent sign, so prefix "0x", flags
// "08" and letters "x" give "0x%08x". Null flags count as none.
static const char *custom_format (char *buffer, size_t size, const number_format &notation,
                                  const char *flags)
{
  std::snprintf(buffer, size, "%s%%%s%s%s", notation.prefix, flags ? flags : "",
                notation.letters, notation.suffix);
  return buffer;
}

// The result has no length modifier unless flags end in one: with letters "x", flags "08l" give
// "0x%08lx". The caller must match it to the argument it prints.
const char *language_hex_format_custom (const char *flags)
{
  static char text[64];
  return custom_format(text, sizeof text, current_language->hex_format, flags);
}

// Here flags must hold no length modifier, because one is inserted below.
const char *language_hex_string_custom (int64_t number, const char *flags)
{
  static char text[96];
  char format[64];
  custom_format(format, sizeof format, current_language->hex_format, flags);
  // The conversion letters are the language's own ("x"); "l" is added for the 64-bit host
  // number the formats are given.
  std::string wide = format;
  // Searching from the end skips the same letter in the prefix. In "0x%08x" the last "x" is at
  // index 5, giving "0x%08llx", and 255 prints as "0x000000ff"; a search from the front would have
  // split the "0x".
  size_t at = wide.rfind(current_language->hex_format.letters);
  if (at != std::string::npos)
    wide.insert(at, "ll");
  std::snprintf(text, sizeof text, wide.c_str(), static_cast<long long>(number));
  return text;
}

const char *language_octal_format_custom (const char *flags)
{
  static char text[64];
  return custom_format(text, sizeof text, current_language->octal_format, flags);
}

const char *language_decimal_format_custom (const char *flags)
{
  static char text[64];
  return custom_format(text, sizeof text, current_language->decimal_format, flags);
}

// Prints the message at whatever level is set. CHECK_WARN leads it with the warning text, the
// other levels with the error preparation, and only CHECK_ON then unwinds. Callers must be ready
// for a return at the other levels.
void range_check_report (const char *format, ...)
{
  if (range_check == CHECK_WARN)
    raw_fputs(warning_lead_text ? warning_lead_text : "", stderr);
  else
    prepare_error_output();
  va_list args;
  va_start(args, format);
  raw_vfprintf(stderr, format, args);
  va_end(args);
  raw_fputs("\n", stderr);
  // Comes last so that the whole line is out and va_end has been reached before control leaves.
  if (range_check == CHECK_ON)
    unwind_to_top_level(UNWIND_ERROR);
}

const char *operator_text_of (int opcode)
{
  // A row with opcode 0 ends the table, so opcode 0 itself cannot be looked up. A language without
  // a table also yields null.
  for (const operator_print_row *row = current_language->operator_table; row && row->opcode;
       row++)
    if (row->opcode == opcode)
      return row->text;
  return nullptr;
}

// The format must take exactly one string, the operator's text, which is empty when the language
// has none for the opcode.
void operator_check_report (const char *format, int opcode, int is_error)
{
  const char *text = operator_text_of(opcode);
  std::string message;
  // The first pass only measures. For "bad %s" and "+" it returns 5; the second pass writes those
  // 5 characters and the terminator into the string's own closing position. A negative result,
  // meaning failure, is treated as length 0.
  int length = std::snprintf(nullptr, 0, format, text ? text : "");
  message.resize(length > 0 ? length : 0);
  std::snprintf(message.data(), message.size() + 1, format, text ? text : "");
  // Passed through "%s" because the finished message may contain a percent sign, for instance from
  // an operator spelled "%". The call does not return, so the warning below is for the other case
  // alone.
  if (is_error)
    report_error("%s", message.c_str());
  report_warning("%s", message.c_str());
}

// ---- language_module_init -----------------------------------------------------------

static void register_check_setting (const char *name, const char *doc, char **text,
                                    setting_function set_handler, setting_function show_handler)
{
  command_record *set = register_setting(name, class_support, kind_text_verbatim, text, doc,
                                         &set_check_subcommands);
  set->after_change = set_handler;
  command_record *show = derive_show_command(set, &show_check_subcommands);
  show->after_change = show_handler;
}

// Start-up order matters towards the end: the "auto" record has to be registered before
// handle_set_language looks that name up, or start-up would stop with the unknown language error.
void language_module_init ()
{
  command_record *set = register_setting("language", class_support, kind_text_verbatim,
                                         &language_text, "Set the current source language.",
                                         &set_subcommands);
  set->after_change = handle_set_language;
  command_record *show = derive_show_command(set, &show_subcommands);
  show->after_change = show_language_after;

  register_check_setting("type", "Set type checking.  (on/warn/off/auto)", &type_text,
                         handle_set_check_type, show_type_after);
  register_check_setting("range", "Set range checking.  (on/warn/off/auto)", &range_text,
                         handle_set_check_range, show_range_after);

  register_prefix_command("check", class_none, handle_set_check_prefix,
                          "Set the status of the type/range checker", &set_check_subcommands,
                          "set check ", 0, &set_subcommands);
  register_command_alias("c", "check", class_none, 1, &set_subcommands);
  register_command_alias("ch", "check", class_none, 1, &set_subcommands);
  register_prefix_command("check", class_none, handle_show_check_prefix,
                          "Show the status of the type/range checker", &show_check_subcommands,
                          "show check ", 0, &show_subcommands);
  register_command_alias("c", "check", class_none, 1, &show_subcommands);
  register_command_alias("ch", "check", class_none, 1, &show_subcommands);

  language_register(&unknown_language_record);
  language_register(&local_language_record);
  language_register(&auto_language_record);

  // Start-up imitates the user typing "auto" for all three settings: the texts are stored first
  // and the ordinary handlers then interpret them, giving "auto; currently unknown" when no frame
  // language is known.
  replace_text(&language_text, "auto");
  replace_text(&type_text, "auto");
  replace_text(&range_text, "auto");
  handle_set_language(nullptr, 0, set);
  handle_set_check_type(nullptr, 0, nullptr);
  handle_set_check_range(nullptr, 0, nullptr);
}
