// lang/examine.cpp: "x", which prints target memory in lines of formatted units, and the
// automatic displays: expressions registered with "display" and printed at every stop,
// with the commands that list, enable, disable and delete them.  Both remember where the
// last examination ended, so that "x" without an address goes on from there, and both
// leave "$_" and "$__".
//
// Divisions: the examine state; examining memory; "x"; display records; showing
// displays; the display commands; registration.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- The examine state --------------------------------------------------------------

// The address of the last unit printed and its value (kept off the value chain, so it
// outlives the command; null before the first examination).
static uint64_t last_examine_address = 0;
static value_object *last_examine_value = nullptr;

// The unit types, one per size letter (made on first use).
static type_node *examine_b_type, *examine_h_type, *examine_w_type, *examine_g_type;

// All four types are made together, so the byte type alone serves as the flag that the set exists.
static void make_examine_types ()
{
  if (examine_b_type)
    return;
  examine_b_type = type_create(TYPE_CODE_INT, 1, 0, "examine_b_type", nullptr);
  examine_h_type = type_create(TYPE_CODE_INT, 2, 0, "examine_h_type", nullptr);
  examine_w_type = type_create(TYPE_CODE_INT, 4, 0, "examine_w_type", nullptr);
  examine_g_type = type_create(TYPE_CODE_INT, 8, 0, "examine_g_type", nullptr);
}

// Maps a size letter to its type; 'w' and a letter that is not given (0) both end up with the
// 4-byte type.
static type_node *examine_unit_type (int size)
{
  make_examine_types();
  switch (size)
    {
    case 'b': return examine_b_type;
    case 'h': return examine_h_type;
    case 'g': return examine_g_type;
    default: return examine_w_type;
    }
}

// Moves the point where the next "x" without an address begins and publishes it as "$_", typed as
// a pointer to void. The remembered section, last value and "$__" are left as they were.
void set_examine_address (uint64_t address)
{
  // Target addresses are kept to 32 bits, so 0x100000010 becomes 0x10.
  next_examine_address = address & 0xffffffffu;
  convenience_var_set_integer("_", pointer_type_to(builtin_void),
                              static_cast<int64_t>(next_examine_address));
}

// ---- Examining memory ---------------------------------------------------------------

static void remember_last_value (value_object *value)
{
  // The value must leave the chain before it is kept: a later value_chain_free_back_to would
  // otherwise free it while last_examine_value still points at it. The previous value is owned
  // here and freed here; on the first call that is null, which free accepts.
  value_unlink_from_chain(value);
  std::free(last_examine_value);
  last_examine_value = value;
}

// Prints count units starting at address, using next_examine_address and next_examine_section as
// the running position. Both are set even when count is zero or negative and nothing is printed,
// and they stay where the last unit left them for the next "x".
void examine_memory_lines (int count, int format, int size, uint64_t address,
                           zib_section *section)
{
  next_examine_address = address & 0xffffffffu;
  next_examine_section = section;
  // Strings and instructions have no fixed unit size, so whatever size letter came in is replaced
  // by 'b' and each item gets a line of its own.
  if (format == 's' || format == 'i')
    size = 'b';
  type_node *unit = examine_unit_type(size);
  // Bytes and halfwords go eight to a line. With size 'w' and a count of 10 the lines hold 4, 4
  // and 2 units.
  int per_line = 8;
  if (size == 'w')
    per_line = 4;
  else if (size == 'g')
    per_line = 2;
  if (format == 's' || format == 'i')
    per_line = 1;
  // The inner loop is what lowers count, so a last line that is only partly filled ends both loops
  // together.
  while (count > 0)
    {
      poll_interrupt();
      print_address_full(next_examine_address, stdout);
      paged_puts(":");
      for (int i = 0; i < per_line && count > 0; i++, count--)
        {
          paged_puts("\t");
          // Noted before the unit is read and printed, because those calls may move
          // next_examine_address on; "$_" needs the start of the last unit, not the address after
          // it.
          last_examine_address = next_examine_address;
          value_object *value = value_at_address(unit, static_cast<uint32_t>(next_examine_address),
                                                 next_examine_section);
          remember_last_value(value);
          // The printer gets a duplicate, so the value kept for "$__" is not the object being
          // printed.
          value_object *shown = value_duplicate(value);
          print_value_with_format(shown, format, size);
          // The loop adds no length of its own: the advance comes from the calls above, which
          // matters for strings and instructions of varying length. This line only wraps the
          // result to 32 bits.
          next_examine_address &= 0xffffffffu;
        }
      paged_puts("\n");
      flush_stream(stdout);
    }
}

// ---- "x" ----------------------------------------------------------------------------

static void free_expression_cleanup (void *expression)
{
  std::free(expression);
}

// An empty line after "x ADDRESS" examines on from where this one ends: the line is cut
// where the address expression begins, keeping the /FMT.
static void repeat_without_address (const char *expression_text)
{
  // For the line "x/4xw buf" and the text "buf", the last 3 characters are cut and the blank
  // before them dropped, which leaves "x/4xw". If the line does not end in the expression text,
  // the repeat command is left alone.
  std::string line = last_command();
  size_t rest = std::strlen(expression_text);
  if (rest <= line.size() && line.compare(line.size() - rest, rest, expression_text) == 0)
    {
      line.erase(line.size() - rest);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.pop_back();
      set_repeat_command_text(line.c_str());
    }
}

void handle_examine_command (const char *argument, int from_tty)
{
  // Without a /FMT the count is 1 and the letters are those of the last successful "x";
  // parse_format_letters gets the same letters as defaults and moves the cursor past the format.
  print_format format{1, static_cast<char>(last_format_letter), static_cast<char>(last_size_letter)};
  const char *cursor = argument ? argument : "";
  if (*cursor == '/')
    {
      cursor++;
      format = parse_format_letters(&cursor, last_format_letter, last_size_letter);
    }
  // Both letters are checked before the address is evaluated, so a bad format leaves the position
  // and the default letters untouched. A size of 0 is let through.
  if (!print_format_letter_known(format.format))
    report_error("Undefined output format \"%c\".", format.format);
  if (format.size && !std::strchr("bhwg", format.size))
    report_error("Undefined output size \"%c\".", format.size);
  if (*cursor)
    {
      if (from_tty)
        repeat_without_address(cursor);
      parsed_expression *expression = parse_expression_string(cursor);
      // Pushed straight after parsing, so that an error during evaluation also frees the
      // expression.
      cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
      value_object *value = expression_evaluate(expression);
      // A reference is followed first, so that the memory examined is that of the object it refers
      // to.
      if (type_resolve(value->type)->code == TYPE_CODE_REF)
        value = value_coerce_reference(value);
      // A function lying in memory is examined at its own address, its code, without going through
      // value_to_address. No mask is needed here, since examine_memory_lines applies it.
      if (type_resolve(value->type)->code == TYPE_CODE_FUNC && value->lval == LVAL_IN_MEMORY)
        next_examine_address = value->location.address;
      else
        next_examine_address = static_cast<uint64_t>(value_to_address(value)) & 0xffffffffu;
      // An expression without a section hint keeps the section of the earlier examination.
      if (value->section_hint)
        next_examine_section = value->section_hint;
      run_cleanups_to(mark);
    }
  examine_memory_lines(format.count, format.format, format.size, next_examine_address,
                       next_examine_section);
  // Saved only after the examination has run through, so an "x" that fails keeps the old defaults.
  // After "x/3s" the default size is 'b', matching the unit that was really used.
  last_size_letter = format.format == 's' || format.format == 'i' ? 'b' : format.size;
  last_format_letter = format.format;
  if (last_examine_value)
    {
      // "$_" points to the unit type, so "*$_" reads the last unit again. After "x/4xw 0x1000" it
      // holds 0x100c, and "$__" holds the word found there.
      convenience_var_set_integer("_", pointer_type_to(last_examine_value->type),
                                  static_cast<int64_t>(last_examine_address));
      // The mark brackets the assignment, so the duplicate and other temporaries are taken off the
      // chain afterwards; the kept value is not on the chain and survives.
      value_chain_mark_t values = value_chain_mark();
      convenience_var_assign(convenience_var_lookup_or_create("__"),
                             value_duplicate(last_examine_value));
      value_chain_free_back_to(values);
    }
}

// ---- Display records ----------------------------------------------------------------

namespace {
// One registered display. A nonzero format.size is what marks it as a memory display in the manner
// of "x"; with size 0 the value of the expression is printed as "print" would.
struct display_record {
  display_record *next;
  parsed_expression *expression;    // owned
  int number;
  print_format format;
  const block *scope;               // innermost block of the expression's symbols, or null
  int enabled;
};
}

static display_record *display_list = nullptr;      // newest first
// It is not reset when displays are deleted, so a number is not given out again. The first display
// gets 1, which leaves -1 free to mean "none".
static int display_counter = 0;                     // the last number given
// An error while showing leaves this set, which is how display_disable_current finds the display
// that failed.
static int current_display_number = -1;             // the display being shown

// Frees the record and its expression but does not unlink it; callers take it off display_list
// first.
static void display_free (display_record *d)
{
  free_parsed_expression(d->expression);
  delete d;
}

void displays_clear_all ()
{
  while (display_list)
    {
      display_record *d = display_list;
      // The head moves on before the record is freed, so the list does not hold a dangling
      // pointer.
      display_list = d->next;
      display_free(d);
    }
}

static display_record *display_by_number (int number)
{
  for (display_record *d = display_list; d; d = d->next)
    if (d->number == number)
      return d;
  return nullptr;
}

// True when the record's scope (if any) holds the selected frame's block.
static bool display_in_scope (const display_record *d)
{
  if (!d->scope)
    return true;
  // With no selected frame a display bound to a block is out of scope, while one without a scope
  // can still be shown.
  const block *here = selected_frame ? selected_frame_block() : nullptr;
  return here && block_within_block(here, d->scope);
}

// ---- Showing displays ---------------------------------------------------------------

static void display_show_one_record (display_record *d)
{
  if (!d->enabled || !display_in_scope(d))
    return;
  // Set before anything is evaluated, so that both the error unwinding and a nested stop can see
  // which display is in progress.
  current_display_number = d->number;
  annot_display_begin();
  paged_printf("%d", d->number);
  annot_display_number_end();
  paged_puts(": ");
  value_chain_mark_t values = value_chain_mark();
  // The heading is written before the expression is evaluated, so a failing display has already
  // named itself. "display/4xw buf" gives "1: x/4xw buf" and a new line; with a count of 1 the
  // memory follows on the same line after two blanks.
  if (d->format.size)
    {
      annot_display_format();
      paged_puts("x/");
      if (d->format.count != 1)
        paged_printf("%d", d->format.count);
      paged_printf("%c", d->format.format);
      // For 'i' and 's' the size is the 'b' that cmd_display filled in, not one the user chose, so
      // it is not shown.
      if (d->format.format != 'i' && d->format.format != 's')
        paged_printf("%c", d->format.size);
      paged_puts(" ");
      annot_display_expression();
      print_parsed_expression(d->expression, stdout);
      annot_display_expression_end();
      paged_puts(d->format.count != 1 ? "\n" : "  ");
      value_object *value = expression_evaluate(d->expression);
      uint64_t address = static_cast<uint64_t>(value_to_address(value));
      annot_display_value();
      // This moves the shared examine position, so an "x" without an address goes on from the end
      // of the display. Unlike in "x", the section is replaced even when the value has no hint.
      examine_memory_lines(d->format.count, d->format.format, d->format.size, address,
                           value->section_hint);
    }
  else
    {
      annot_display_format();
      if (d->format.format)
        paged_printf("/%c ", d->format.format);
      annot_display_expression();
      print_parsed_expression(d->expression, stdout);
      annot_display_expression_end();
      paged_puts(" = ");
      annot_display_value();
      print_value_with_format(expression_evaluate(d->expression), d->format.format,
                              d->format.size);
      paged_puts("\n");
    }
  // Frees the temporaries of the evaluation; the last examined value was unlinked from the chain
  // and stays.
  value_chain_free_back_to(values);
  annot_display_end();
  flush_stream(stdout);
  // Reached only when the display was shown without an error.
  current_display_number = -1;
}

void display_show_one (void *record)
{
  display_show_one_record(static_cast<display_record *>(record));
}

static int display_show_guarded (void *record)
{
  display_show_one(record);
  return 1;
}

void displays_show_all ()
{
  // A stop while a display is being shown (a call in its expression that stops) leaves
  // the displays alone: showing them again would make the same call and stop again.
  if (current_display_number >= 0)
    return;
  // Each display under its own catch point: one that fails is reported and disabled (by
  // the unwinding) without taking the others, or the rest of the stop report, with it.
  for (display_record *d = display_list; d;)
    {
      // Read before the call, so the walk does not need d again once its expression has been run.
      display_record *next = d->next;
      call_catching_errors(display_show_guarded, d, "", CATCH_ALL);
      d = next;
    }
}

void display_disable_current ()
{
  if (current_display_number < 0)
    return;
  // Looked up by number, not through a saved pointer, so a record deleted in the meantime is
  // simply not found.
  if (display_record *d = display_by_number(current_display_number))
    d->enabled = 0;
  raw_fprintf(stderr, "Disabling display %d to avoid infinite recursion.\n",
              current_display_number);
  // Without this reset displays_show_all would take a display to be still in progress and return
  // at once at every later stop.
  current_display_number = -1;
}

// ---- The display commands -----------------------------------------------------------

void cmd_display (const char *argument, int from_tty)
{
  // An empty line after "display EXP" must not register the same expression a second time.
  suppress_command_repeat();
  if (!argument || !*argument)
    {
      // Unlike the displays of a stop, a failing one fails the command (after the
      // unwinding has disabled it), so a command file stops there.
      for (display_record *d = display_list; d;)
        {
          display_record *next = d->next;
          display_show_one(d);
          d = next;
        }
      return;
    }
  // The defaults are zeros, not the letters of the last "x", so a plain "display n" stays a value
  // display. The count of 0 does no harm there, as it is read only when a size is set.
  print_format format{0, 0, 0};
  const char *cursor = argument;
  if (*cursor == '/')
    {
      cursor++;
      format = parse_format_letters(&cursor, 0, 0);
      // A size letter alone asks for memory, shown in hex. 'i' and 's' always mean memory, so
      // giving them a size here is what sends "display/i $pc" down the memory path.
      if (format.size && !format.format)
        format.format = 'x';
      if (format.format == 'i' || format.format == 's')
        format.size = 'b';
    }
  // Cleared first because it is read back after the parse as the scope of the new display; a block
  // left by an earlier parse would tie the display to the wrong place.
  parse_innermost_block = nullptr;
  parsed_expression *expression = parse_expression_string(cursor);
  // Made only after the parse succeeded, so a syntax error adds no record and uses up no number.
  auto *d = new display_record{display_list, expression, ++display_counter, format,
                               parse_innermost_block, 1};
  // Linked in before the first showing, so that if this fails the record can be found by its
  // number and disabled.
  display_list = d;
  if (from_tty && active_target.has_execution)
    display_show_one(d);
}

// Calls "each" with every number of the list; a word that is not a number fails.
template <typename Each>
static void for_each_display_number (const char *text, Each each)
{
  // Each number is acted on as soon as it is read: in "1 2 foo" the first two are done before
  // "foo" raises the error.
  const char *p = text;
  while (*p)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      if (!*p)
        break;
      const char *start = p;
      while (*p >= '0' && *p <= '9')
        p++;
      // The digits must be followed by a blank or the end, so "12a" fails, and so does "-1", which
      // has no digit at its start.
      if (p == start || (*p && *p != ' ' && *p != '\t'))
        report_error("Arguments must be display numbers.");
      long number = std::strtol(start, nullptr, 10);
      // Nine digits, at most 999999999, fit an int. Longer numbers become -1, which matches no
      // display, so the caller reports them as unknown instead of acting on a truncated number.
      if (p - start > 9)
        number = -1;            // more digits than any display number has
      each(static_cast<int>(number));
    }
}

void cmd_undisplay (const char *argument, int)
{
  suppress_command_repeat();
  if (!argument || !*argument)
    {
      if (ask_yes_no("Delete all auto-display expressions? "))
        displays_clear_all();
      return;
    }
  // The walk holds the address of the link, not of the record, so removing the newest display
  // works like removing one from the middle.
  for_each_display_number(argument, [] (int number) {
    for (display_record **link = &display_list; *link; link = &(*link)->next)
      if ((*link)->number == number)
        {
          display_record *d = *link;
          *link = d->next;
          display_free(d);
          return;
        }
    // An unknown number ends the command here, with the displays named before it already deleted;
    // enabling and disabling print a message instead and go on with the rest.
    report_error("No display number %d.", number);
  });
}

static void set_displays_enabled (const char *argument, int enabled)
{
  if (!argument || !*argument)
    {
      for (display_record *d = display_list; d; d = d->next)
        d->enabled = enabled;
      return;
    }
  for_each_display_number(argument, [enabled] (int number) {
    if (display_record *d = display_by_number(number))
      d->enabled = enabled;
    else
      paged_printf("No display number %d.\n", number);
  });
}

void cmd_enable_display (const char *argument, int)
{
  set_displays_enabled(argument, 1);
}

void cmd_disable_display (const char *argument, int)
{
  set_displays_enabled(argument, 0);
}

void cmd_info_display (const char *, int)
{
  if (!display_list)
    {
      raw_printf("There are no auto-display expressions now.\n");
      return;
    }
  paged_printf("Auto-display expressions now in effect:\nNum Enb Expression\n");
  for (display_record *d = display_list; d; d = d->next)
    {
      paged_printf("%d:   %c  ", d->number, d->enabled ? 'y' : 'n');
      // The size letter comes before the format letter here, so "display/4xw buf" is listed as
      // "/4wx buf".
      if (d->format.size)
        paged_printf("/%d%c%c ", d->format.count, d->format.size, d->format.format);
      else if (d->format.format)
        paged_printf("/%c ", d->format.format);
      print_parsed_expression(d->expression, stdout);
      // Depends on the selected frame alone; a disabled display can carry this note as well.
      if (!display_in_scope(d))
        paged_printf(" (cannot be evaluated in the current context)");
      paged_printf("\n");
      flush_stream(stdout);
    }
}

// ---- Registration -------------------------------------------------------------------

// The list of the prefix command "name" (registered by the breakpoint commands), or null.
static command_record **prefix_list_of (const char *name)
{
  // Searches only the top-level commands, and also gives null when the command found has no prefix
  // list.
  for (command_record *c = top_level_commands; c; c = c->next_command)
    if (c->command_name && std::strcmp(c->command_name, name) == 0)
      return c->prefix_list;
  return nullptr;
}

#define X_DOC                                                                                 \
  "Examine memory: x/FMT ADDRESS.\n"                                                          \
  "ADDRESS is an expression for the memory address to examine.\n"                             \
  "FMT is a repeat count followed by a format letter and a size letter.\n"                    \
  "Format letters are o(octal), x(hex), d(decimal), u(unsigned decimal),\n"                   \
  "  t(binary), f(float), a(address), i(instruction), c(char) and s(string).\n"               \
  "Size letters are b(byte), h(halfword), w(word), g(giant, 8 bytes).\n"                      \
  "The specified number of objects of the specified size are printed\n"                       \
  "according to the format.\n"                                                                \
  "\n"                                                                                        \
  "Defaults for format and size letters are those previously used.\n"                         \
  "Default count is 1.  Default address is following last thing printed\n"                    \
  "with this command or \"print\"."

void examine_module_init ()
{
  register_top_command("x", class_data, handle_examine_command, X_DOC);
  register_top_command("display", class_data, cmd_display,
                       "Print value of expression EXP each time the program stops.\n"
                       "A /FMT before EXP chooses the format as for \"print\".  A size letter, or\n"
                       "the format \"i\" or \"s\", takes EXP as an address and shows memory there\n"
                       "as \"x\" does.\n"
                       "Without an argument, every display is shown now.  \"undisplay\" cancels\n"
                       "displays.");
  // Shared by "undisplay" and "delete display", which also run the same handler.
  const char *undisplay_doc =
    "Cancel some expressions to be displayed when program stops.\n"
    "Give the numbers of the displays (\"info display\" lists them); without a\n"
    "number, every display is cancelled.";
  register_top_command("undisplay", class_data, cmd_undisplay, undisplay_doc);
  register_info_command("display", cmd_info_display,
                        "Expressions to display when program stops, with code numbers.");
  struct { const char *prefix; command_function handler; const char *doc; } subcommands[] = {
    {"delete", cmd_undisplay, undisplay_doc},
    {"enable", cmd_enable_display,
     "Enable some expressions to be displayed when program stops.\n"
     "Give the numbers of the displays; without a number, every display is enabled."},
    {"disable", cmd_disable_display,
     "Disable some expressions to be displayed when program stops.\n"
     "Give the numbers of the displays; without a number, every display is disabled."},
  };
  // A prefix command that is not registered yet is skipped without a message, so the breakpoint
  // commands must be registered before this runs for "delete display" and the others to exist.
  for (const auto &row : subcommands)
    if (command_record **list = prefix_list_of(row.prefix))
      register_command("display", class_data, row.handler, row.doc, list);
}
