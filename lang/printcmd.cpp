// lang/printcmd.cpp: the commands that evaluate an expression and print its value
// ("print", "p", "inspect", "call", "output", "set", "set variable"), the /FMT syntax they
// share with "x" and "display", and the two formatted printers: a whole value in a format,
// and the bytes of a scalar in a format letter and size letter.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"

// Runs the commands that evaluate an expression and show its value, from the optional /FMT text
// through to the printed result. A command parses and checks the format, has the expression parsed
// and evaluated, then hands the value to print_value_with_format, which picks the whole-value
// printer or the scalar printer. The globals here carry state between commands: the last accepted
// format letter, and the address just past the last value printed from memory. Expressions are
// released through cleanups pushed right after parsing. print_commands_module_init must run before
// the commands can be typed.
int last_format_letter = 'x';
// The print and output commands pass 0 as their default size rather than this letter, so it has no
// effect on them.
int last_size_letter = 'w';
// Nonzero only while print_command_common is running for an inspect request; a cleanup puts it
// back to 0.
int print_inspect_mode = 0;
int inspect_epoch_flag = 0;
// Moves only when a value is printed: an int of 4 bytes at 0x1000 leaves 0x1004 here. Values that
// do not live in memory leave it alone unless printed as 's' or 'i'.
uint64_t next_examine_address = 0;
zib_section *next_examine_section = nullptr;

// ---- /FMT -------------------------------------------------------------------------------

print_format parse_format_letters (const char **cursor, int default_format, int default_size)
{
  // The cursor must already be past the '/'. The text is read in a set order: digits, then
  // lower-case letters, then blanks, and the cursor is left on the first character after them.
  // "2xw foo" gives count 2, format 'x', size 'w' and leaves "foo".
  const char *p = *cursor;
  // '?' marks a letter that was not given. It cannot collide with typed input, since only 'a' to
  // 'z' are accepted below.
  print_format result{1, '?', '?'};
  if (*p >= '0' && *p <= '9')
    {
      int64_t count = 0;
      while (*p >= '0' && *p <= '9')
        {
          count = count * 10 + (*p - '0');
          // Testing after every digit keeps the 64-bit count from overflowing however long the
          // number is. 2147483647 is accepted and 2147483648 is refused.
          if (count > INT32_MAX)
            report_error("Item count too large.");
          p++;
        }
      result.count = static_cast<int32_t>(count);
    }
  while (*p >= 'a' && *p <= 'z')
    {
      // These four letters are sizes and every other letter is taken as a format, known or not.
      // When letters of one sort repeat, the last wins, so "xd" means 'd'.
      if (*p == 'b' || *p == 'h' || *p == 'w' || *p == 'g')
        result.size = *p;
      else
        result.format = *p;
      p++;
    }
  while (*p == ' ' || *p == '\t')
    p++;
  *cursor = p;
  // Fills in what was not typed. With neither letter, both defaults are taken unchanged. With only
  // a size, the default format applies, except that 'i' turns into 'x'. With only a format, the
  // size depends on that format. A default size of 0 stays 0 on every path, which lets
  // check_print_format treat a nonzero size as one the user typed.
  if (result.format == '?' && result.size == '?')
    {
      result.format = static_cast<char>(default_format);
      result.size = static_cast<char>(default_size);
    }
  else if (result.format == '?')
    result.format = static_cast<char>(default_format == 'i' ? 'x' : default_format);
  else if (result.size == '?')
    switch (result.format)
      {
      case 'a':
      case 's':
        result.size = default_size ? 'w' : 0;
        break;
      case 'c':
        result.size = default_size ? 'b' : 0;
        break;
      // A float keeps a default of 'w' or 'g'; a leftover 'b' or 'h' becomes 'g'.
      case 'f':
        result.size = default_size == 'w' || default_size == 'g' ? static_cast<char>(default_size)
                      : default_size == 0 ? 0 : 'g';
        break;
      default:
        result.size = static_cast<char>(default_size);
      }
  return result;
}

bool print_format_letter_known (int letter)
{
  // Zero means no format was asked for and counts as known. The test for a positive letter keeps
  // negative values away from strchr.
  return letter == 0 || (letter > 0 && std::strchr("xduotacfsi", letter) != nullptr);
}

void check_print_format (const print_format &format, const char *command)
{
  // Relies on the caller having parsed with a default size of 0. A typed count of 1, as in "/1x",
  // cannot be told from no count and passes.
  if (format.size)
    report_error("Size letters are meaningless in \"%s\" command.", command);
  if (format.count != 1)
    report_error("Item count other than 1 is meaningless in \"%s\" command.", command);
  if (format.format == 'i' || format.format == 's')
    report_error("Format letter \"%c\" is meaningless in \"%s\" command.", format.format,
                 command);
  // An unknown letter is left to the printer, which refuses it after the value has been
  // recorded and its "$N = " printed.
}

// ---- The formatted printers -------------------------------------------------------------

static std::string binary_text (uint64_t number, int width, bool keep_zeros)
{
  // Goes from the top bit of the width down, so bits above the width are dropped. For 5 in width 8
  // the result is "00000101" with zeros kept and "101" without. Zero with its zeros dropped would
  // leave no text, hence the "0" at the end.
  std::string text;
  for (int bit = width - 1; bit >= 0; bit--)
    {
      bool one = (number >> bit) & 1;
      if (!one && !keep_zeros && text.empty())
        continue;
      text += one ? '1' : '0';
    }
  if (text.empty())
    text = "0";
  return text;
}

void print_scalar_with_format (const unsigned char *bytes, type_node *type, int format,
                               int size, FILE *stream)
{
  type_node *resolved = type_resolve(type);
  int length = resolved->length;
  int64_t number = 0;
  bool have_number = false;
  // Integers wider than 8 bytes do not fit the 64-bit number used below. An unsigned one whose
  // value still fits goes on with the requested format; any other is printed whole by
  // print_integer_of_type, and the format letter is ignored. The test for a nonzero format comes
  // first because strchr would match 0 against the string's terminator.
  if (length > 8 && format && std::strchr("tcoudx", format))
    {
      uint64_t fits;
      if ((resolved->flags & TYPE_FLAG_UNSIGNED)
          && extract_unsigned_if_fits(bytes, length, &fits))
        {
          number = static_cast<int64_t>(fits);
          have_number = true;
        }
      else
        {
          print_integer_of_type(resolved, bytes, stream);
          return;
        }
    }
  if (format != 'f' && !have_number)
    number = unpack_long(resolved, bytes);
  // Cuts the sign extension off for every format but 'd'. A one-byte -1 becomes 0xff, so 'u' shows
  // 255 while 'd' still shows -1. Length 8 is left out because a shift by 64 bits is undefined,
  // and no masking is needed there.
  if (format != 'd' && length < 8 && length > 0)
    number = static_cast<int64_t>(static_cast<uint64_t>(number)
                                  & ((1ULL << (8 * length)) - 1));
  switch (format)
    {
    case 'x':
      if (!size)
        print_integer_formatted(stream, 'x', 1, number);
      else if (size == 'b' || size == 'h' || size == 'w' || size == 'g')
        print_integer_formatted(stream, size, 1, number);
      else
        report_error("Undefined output size \"%c\".", size);
      break;
    case 'd':
      print_integer_formatted(stream, 'd', 1, number);
      break;
    case 'u':
      print_integer_formatted(stream, 'u', 0, number);
      break;
    case 'o':
      // Zero bypasses the integer printer and comes out as a bare 0.
      if (number == 0)
        paged_fputs("0", stream);
      else
        print_integer_formatted(stream, 'o', 1, number);
      break;
    case 'a':
      // Works from the raw bytes, not from the masked number, and keeps the low 32 bits:
      // 0xffffffff80001000 is shown as the address 0x80001000.
      print_address_full(static_cast<uint64_t>(bytes_to_address(resolved, bytes)) & 0xffffffffu,
                         stream);
      break;
    case 'c':
      print_value_object(value_new_integer(builtin_char, number), stream, 0, 2);
      break;
    case 'f':
      {
        // The length decides how the bytes are read, so a 4-byte int has its bits taken as a float
        // instead of being converted. Lengths other than 4 and 8 keep the value's own type.
        type_node *as = length == 4 ? builtin_float : length == 8 ? builtin_double : type;
        print_float_value(bytes, as, stream);
        break;
      }
    case 't':
      {
        // No size and 'g' both look at 64 bits, but only a given size keeps leading zeros. A size
        // also narrows the value: 0x105 with 'b' shows just the low eight bits, 00000101. The
        // prefix and suffix come from the current language.
        int width;
        switch (size)
          {
          case 0: case 'g': width = 64; break;
          case 'b': width = 8; break;
          case 'h': width = 16; break;
          case 'w': width = 32; break;
          default: report_error("Undefined output size \"%c\".", size);
          }
        const number_format &notation = current_language->binary_format;
        std::string text = std::string(notation.prefix)
                           + binary_text(static_cast<uint64_t>(number), width, size != 0)
                           + notation.suffix;
        paged_fputs(text.c_str(), stream);
        break;
      }
    default:
      report_error("Undefined output format \"%c\".", format);
    }
}

void print_value_with_format (value_object *value, int format, int size)
{
  type_node *resolved = type_resolve(value->type);
  // Done before printing, so the 's' and 'i' branches can replace the address with one based on
  // how many bytes they consumed.
  if (value->lval == LVAL_IN_MEMORY)
    {
      next_examine_address = value->location.address + resolved->length;
      next_examine_section = value->section_hint;
    }
  // Strings and instructions are read from the target at the value's address, not from its
  // contents. check_print_format refuses both letters for print and output, so those commands do
  // not get here with them.
  if (format == 's')
    {
      int consumed = print_target_string(value->location.address, 0, stdout);
      next_examine_address = value->location.address + consumed;
      return;
    }
  if (format == 'i')
    {
      set_wrap_point("    ");
      next_examine_address = value->location.address
                             + print_one_instruction(value->location.address, stdout);
      return;
    }
  // Aggregates go to the value printer even when a format is given, and the format is passed along
  // while the size is dropped. The scalar printer gets the resolved type, so a typedef is judged
  // by what it names.
  if (format == 0 || resolved->code == TYPE_CODE_ARRAY || resolved->code == TYPE_CODE_STRING
      || resolved->code == TYPE_CODE_STRUCT || resolved->code == TYPE_CODE_UNION)
    print_value_object(value, stdout, format, 2);
  else
    print_scalar_with_format(value_contents(value), resolved, format, size, stdout);
}

// ---- The commands -----------------------------------------------------------------------

static void free_expression_cleanup (void *expression)
{
  // Has the signature push_cleanup wants. No destructor runs, so the expression must come from the
  // malloc family.
  std::free(expression);
}

static void clear_inspect_mode (void *)
{
  print_inspect_mode = 0;
}

// The expression text quoted for the editor's record: '"' and '\' escaped.
static std::string inspect_quoted (const char *text)
{
  // For example, s == "a" becomes s == \"a\", which can sit inside the quoted string of the
  // record.
  std::string quoted;
  for (const char *p = text; *p; p++)
    {
      if (*p == '"' || *p == '\\')
        quoted += '\\';
      quoted += *p;
    }
  return quoted;
}

// With "set print object": a pointer or reference to a class with a virtual table becomes
// a pointer to the complete object its table names; any other value stays as it is.
static value_object *complete_object_of (value_object *value)
{
  type_node *type = value->type;
  if ((type->code != TYPE_CODE_PTR && type->code != TYPE_CODE_REF) || !type->target_type)
    return value;
  type_node *target = type->target_type;
  if (target->code != TYPE_CODE_STRUCT && target->code != TYPE_CODE_UNION)
    return value;
  if (type->code == TYPE_CODE_PTR)
    {
      // A null answer means no complete object was found, and the value is then printed with its
      // declared type.
      value_object *complete = value_full_object(value, target);
      return complete ? complete : value;
    }
  // A reference: the search goes through a pointer to the object, and the answer is a
  // reference to the complete object.
  uint64_t address = extract_unsigned_integer(value_contents(value), 4);
  // Target addresses are 4 bytes. Both cases search through a pointer, so the reference's address
  // is wrapped in one first.
  value_object *pointer = value_new_integer(pointer_type_to(target),
                                            static_cast<int64_t>(address));
  value_object *complete = value_full_object(pointer, target);
  if (!complete)
    return value;
  type_node *complete_pointer = type_resolve(complete->type);
  if (complete_pointer->name)
    return complete;                  // "suspicious *": the table names no class
  return value_new_integer(reference_type_to(complete_pointer->target_type),
                           value_to_address(complete));
}

void print_command_common (const char *text, int inspect, int print_void)
{
  // Set before parsing and evaluation, with its cleanup pushed at once. The mark from that first
  // push also covers the expression pushed later, so one run_cleanups_to releases both.
  print_inspect_mode = inspect;
  cleanup_mark mark = push_cleanup(clear_inspect_mode, nullptr);
  // Format 0 means the value's natural form. A plain "print b" therefore ignores the remembered
  // letter, while "print / b" after "print /x a" prints in hex again.
  print_format format{1, 0, 0};
  const char *cursor = text ? text : "";
  if (*cursor == '/')
    {
      cursor++;
      format = parse_format_letters(&cursor, last_format_letter, 0);
      check_print_format(format, "print");
      // Stored only after the check, so a refused format does not become the next default.
      last_format_letter = format.format;
    }
  value_object *value;
  if (*cursor)
    {
      parsed_expression *expression = parse_expression_string(cursor);
      push_cleanup(free_expression_cleanup, expression);
      value = expression_evaluate(expression);
      if (print_object && value && value->type)
        value = complete_object_of(value);
    }
  else
    value = value_history_fetch(0);
  // Only call passes print_void as 0: a void or missing result then ends the command without
  // output or a history entry, after the same cleanups as the normal exit.
  if (!print_void
      && (!value || !value->type || value->type->code == TYPE_CODE_VOID))
    {
      run_cleanups_to(mark);
      return;
    }
  // Recording comes before printing because the number is part of the output. A negative number
  // means there is no history entry: "$N = " is left out, and the plain value annotations replace
  // the history ones, at both the beginning and the end.
  int number = value_history_append(value);
  if (number >= 0)
    annot_value_history_begin(number, value->type);
  else
    annot_value_begin(value->type);
  // Opens a string that the closing text after the value completes, so everything printed in
  // between becomes part of the record. The cursor is past any /FMT, so only the expression is
  // quoted.
  if (inspect)
    raw_printf("\031(vorn-makebuffer \"%s\"  %d '(\"", inspect_quoted(cursor).c_str(), number);
  else if (number >= 0)
    paged_printf("$%d = ", number);
  if (number >= 0)
    annot_value_history_value();
  print_value_with_format(value, format.format, format.size);
  paged_printf("\n");
  if (number >= 0)
    annot_value_history_end();
  else
    annot_value_end();
  if (inspect)
    raw_printf("\") )\030");
  run_cleanups_to(mark);
}

void cmd_print (const char *argument, int)
{
  print_command_common(argument, 0, 1);
}

void cmd_inspect (const char *argument, int)
{
  // With the flag at 0 this behaves exactly like print.
  print_command_common(argument, inspect_epoch_flag, 1);
}

void cmd_call (const char *argument, int)
{
  if (!argument || !*argument)
    report_missing_argument("expression to compute");
  print_command_common(argument, 0, 0);
}

void handle_output_command (const char *argument, int)
{
  if (!argument || !*argument)
    report_missing_argument("expression to compute");
  print_format format{1, 0, 0};
  const char *cursor = argument;
  if (*cursor == '/')
    {
      cursor++;
      // Both defaults are 0, so output neither uses nor changes the letter print remembers.
      format = parse_format_letters(&cursor, 0, 0);
      check_print_format(format, "output");
    }
  parsed_expression *expression = parse_expression_string(cursor);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  value_object *value = expression_evaluate(expression);
  // Uses the plain value annotations, since nothing enters the history.
  annot_value_begin(value->type);
  print_value_with_format(value, format.format, format.size);
  annot_value_end();
  // No newline is printed, so the text could otherwise wait in the stream's buffer.
  flush_stream(stdout);
  run_cleanups_to(mark);
}

void cmd_set_variable (const char *argument, int)
{
  if (!argument || !*argument)
    report_missing_argument("expression to compute");
  // Taken before parsing, so the values made from here on can be freed at the end. The result is
  // neither printed nor recorded; the command is run for the assignment the expression makes.
  value_chain_mark_t values = value_chain_mark();
  parsed_expression *expression = parse_expression_string(argument);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, expression);
  expression_evaluate(expression);
  run_cleanups_to(mark);
  value_chain_free_back_to(values);
}

// Shared by "set" and "set variable". It ends in a newline so that each command's own string
// literal, joined by the compiler, starts on a fresh line.
#define SET_VARIABLE_DOC                                                                    \
  "Evaluate expression EXP and assign result to variable VAR, using assignment\n"          \
  "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"             \
  "example).  VAR may be a debugger \"convenience\" variable (names starting\n"            \
  "with $), a register (a few standard names starting with $), or an actual\n"             \
  "variable in the program being debugged.  EXP is any valid expression.\n"

void examine_module_init ();
void printf_module_init ();
void address_print_module_init ();

void print_commands_module_init ()
{
  last_format_letter = 'x';
  last_size_letter = 'w';
  examine_module_init();
  printf_module_init();
  address_print_module_init();
  register_prefix_command("set", class_data, cmd_set_variable,
                          SET_VARIABLE_DOC
                          "Use \"set variable\" for variables with names identical to set subcommands.\n"
                          "\nWith a subcommand, this command modifies parts of the vorn environment.\n"
                          "You can see these environment settings with the \"show\" command.",
                          &set_subcommands, "set ", 1, &top_level_commands);
  // Goes into the list that "set" searches for subcommands and runs the same handler, which keeps
  // a variable reachable when its name matches a subcommand.
  register_command("variable", class_data, cmd_set_variable,
                   SET_VARIABLE_DOC
                   "This may usually be abbreviated to simply \"set\".",
                   &set_subcommands);
  register_top_command("print", class_data, cmd_print,
                       "Print value of expression EXP.\n"
                       "Variables accessible are those of the lexical environment of the selected\n"
                       "stack frame, plus all those whose scope is global or an entire file.\n"
                       "\n"
                       "$NUM gets previous value number NUM.  $ and $$ are the last two values.\n"
                       "$$NUM refers to the NUM'th value back from the last one.\n"
                       "Names starting with $ refer to registers (with the values they would have\n"
                       "if the program were to return to the stack frame now selected, restoring\n"
                       "all registers saved by frames farther in) or else to debugger\n"
                       "\"convenience\" variables (any such name not a known register).\n"
                       "Use assignment expressions to give values to convenience variables.\n"
                       "\n"
                       "EXP may be preceded with /FMT, where FMT is a format letter\n"
                       "but no count or size letter (see \"x\" command).");
  register_top_alias("p", "print", class_data, 1);
  register_top_command("inspect", class_data, cmd_inspect,
                       "Same as \"print\" command, except that if you are running in the epoch\n"
                       "environment, the value is printed in its own window.");
  register_top_command("call", class_data, cmd_call,
                       "Call a function in the program.\n"
                       "The argument is the function name and arguments, in the notation of the\n"
                       "current working language.  The result is printed and saved in the value\n"
                       "history, if it is not void.");
  register_top_command("output", class_data, handle_output_command,
                       "Like \"print\" but don't put in value history and don't print newline.\n"
                       "This is useful in user-defined commands.");
}
