// lang/printf.cpp: "printf", a C-style format string printed with the values of debugger
// expressions (mostly in user-defined commands).
//
// The format is copied with its escapes decoded and split into pieces of literal text,
// each followed by one conversion.  Every conversion is parsed here and checked (flags,
// width, precision, length modifiers and the conversion letter), and the host's printf is
// only ever handed a format rebuilt from those checked parts with an argument of the type
// it names: a 32-bit integer, a double or a string read from the program's memory.
//
// Divisions: the format; the arguments; printing; the command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

namespace {

// ---- The format ---------------------------------------------------------------------

enum argument_class { ARG_INTEGER, ARG_LONG_LONG, ARG_STRING, ARG_FLOATING };

// Widths and precisions above this are refused (the output of one conversion is built
// in memory before it is printed).
constexpr long FIELD_LIMIT = 65535;
// A %s argument is read up to its NUL, but never more than this many bytes.
constexpr int STRING_LIMIT = 1 << 20;

struct conversion {
  std::string literal;          // the text before it, "%%" already made "%"
  argument_class kind;
  std::string host_format;      // rebuilt: "%" flags width precision [h|hh] letter
  std::string as_written;       // for messages
  char letter;
};

// Decodes the quoted format at *cursor (standing on the opening quote) and moves the
// cursor past the closing one.
std::string decode_format (const char **cursor)
{
  const char *p = *cursor + 1;
  std::string text;
  for (;;)
    {
      char c = *p++;
      if (c == '\0')
        report_error("Bad format string, non-terminated '\"'.");
      if (c == '"')
        break;
      if (c != '\\')
        {
          text += c;
          continue;
        }
      char e = *p++;
      switch (e)
        {
        case '\\': text += '\\'; break;
        case 'a': text += '\a'; break;
        case 'b': text += '\b'; break;
        case 'f': text += '\f'; break;
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case 'v': text += '\v'; break;
        case '"': text += '"'; break;
        case '\0':
          report_error("Bad format string, non-terminated '\"'.");
        default:
          report_error("Unrecognized escape character \\%c in format string.", e);
        }
    }
  *cursor = p;
  return text;
}

// A run of digits as a field width or precision.
long read_field (const char **p)
{
  long number = 0;
  while (**p >= '0' && **p <= '9')
    {
      number = number * 10 + (**p - '0');
      if (number > FIELD_LIMIT)
        report_error("Field width or precision too large in printf.");
      ++*p;
    }
  return number;
}

// Splits the decoded format into conversions; "tail" gets the text after the last one.
std::vector<conversion> parse_conversions (const std::string &format, std::string *tail)
{
  std::vector<conversion> result;
  std::string literal;
  const char *p = format.c_str();
  const char *end = p + format.size();
  while (p < end)
    {
      if (*p != '%')
        {
          literal += *p++;
          continue;
        }
      const char *start = p++;
      if (*p == '%')
        {
          literal += '%';
          p++;
          continue;
        }
      std::string spec = "%";
      while (*p && std::strchr("-+ #0", *p))
        spec += *p++;
      if (*p >= '0' && *p <= '9')
        spec += std::to_string(read_field(&p));
      if (*p == '.')
        {
          p++;
          spec += "." + std::to_string(read_field(&p));
        }
      int h_count = 0, l_count = 0;
      while (*p == 'h' || *p == 'l' || *p == 'L')
        (*p++ == 'h' ? h_count : l_count)++;
      char letter = *p;
      if (letter == '\0')
        report_error("Incomplete format specifier at end of format string.");
      p++;
      std::string written(start, p);
      if (letter == '*')
        report_error("`*' not supported for precision or width in printf");
      if (letter == 'n')
        report_error("Format specifier `n' not supported in printf");
      argument_class kind;
      if (letter == 's')
        kind = ARG_STRING;
      else if (std::strchr("efgEG", letter))
        kind = ARG_FLOATING;            // %E and %G are the upper-case %e and %g
      else if (letter && std::strchr("diouxXc", letter))
        kind = l_count > 1 ? ARG_LONG_LONG : ARG_INTEGER;
      else
        report_error("Unrecognized format specifier '%c' in printf.", letter);
      bool modifiers_fit = kind == ARG_STRING ? h_count + l_count == 0
                           : kind == ARG_FLOATING ? h_count == 0 && l_count <= 1
                           : (h_count == 0 || l_count == 0) && h_count <= 2 && l_count <= 2;
      if (!modifiers_fit)
        report_error("Inappropriate modifiers to format specifier '%c' in printf.", letter);
      if (kind == ARG_INTEGER && h_count)
        spec += h_count == 2 ? "hh" : "h";
      spec += letter;
      result.push_back(conversion{literal, kind, spec, written, letter});
      literal.clear();
    }
  *tail = literal;
  return result;
}

// ---- The arguments ------------------------------------------------------------------

// Refuses a value the conversion cannot print, before anything is printed.
value_object *checked_argument (value_object *value, const conversion &c, int number)
{
  type_node *type = type_resolve(value->type);
  bool fits;
  switch (c.kind)
    {
    case ARG_STRING:
      fits = type->code == TYPE_CODE_PTR || type->code == TYPE_CODE_INT
             || type->code == TYPE_CODE_ARRAY || type->code == TYPE_CODE_CHAR;
      break;
    case ARG_FLOATING:
      fits = type->code == TYPE_CODE_FLT || type->code == TYPE_CODE_INT
             || type->code == TYPE_CODE_CHAR || type->code == TYPE_CODE_ENUM
             || type->code == TYPE_CODE_BOOL || type->code == TYPE_CODE_RANGE
             || type->code == TYPE_CODE_PTR;
      break;
    default:
      fits = type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION
             && type->code != TYPE_CODE_VOID && type->code != TYPE_CODE_SET
             && type->code != TYPE_CODE_STRING && type->code != TYPE_CODE_ERROR;
      break;
    }
  if (!fits)
    report_error("Argument %d does not suit the conversion %s in printf.", number,
                 c.as_written.c_str());
  if (c.kind == ARG_FLOATING && (type->length == 4 || type->length == 8))
    {
      // The bytes are taken as a float or double of their length, not converted.
      value = value_duplicate(value);
      value->type = type->length == 4 ? builtin_float : builtin_double;
    }
  return value;
}

// ---- Printing -----------------------------------------------------------------------

template <typename Argument>
void print_converted (const std::string &format, Argument argument)
{
  int length = std::snprintf(nullptr, 0, format.c_str(), argument);
  if (length < 0)
    report_error("Cannot format the argument of %s in printf.", format.c_str());
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format.c_str(), argument);
  text.resize(static_cast<size_t>(length));
  paged_fputs(text.c_str(), stdout);
}

// The NUL-terminated string at "address", read in pieces (polling for Ctrl-C) up to its
// NUL or STRING_LIMIT bytes; an unreadable byte before the NUL is a memory error.
std::string program_string (target_address address)
{
  std::string text;
  unsigned char piece[256];
  while (static_cast<int>(text.size()) < STRING_LIMIT)
    {
      poll_interrupt();
      int error = 0;
      int got = read_target_memory_partial(static_cast<target_address>(address + text.size()),
                                           piece, sizeof piece, &error);
      for (int i = 0; i < got; i++)
        {
          if (piece[i] == 0)
            return text;
          text += static_cast<char>(piece[i]);
        }
      if (got < static_cast<int>(sizeof piece))
        report_memory_error(error ? error : 5, static_cast<target_address>(address + text.size()));
    }
  text.resize(STRING_LIMIT);
  return text;
}

void print_one (const conversion &c, value_object *value)
{
  paged_fputs(c.literal.c_str(), stdout);
  switch (c.kind)
    {
    case ARG_STRING:
      {
        auto address = static_cast<target_address>(value_to_address(value));
        std::string text = program_string(address);
        print_converted(c.host_format, text.c_str());
        break;
      }
    case ARG_FLOATING:
      print_converted(c.host_format, static_cast<double>(value_to_double(value)));
      break;
    case ARG_LONG_LONG:
      report_error("long long not supported in printf");
    case ARG_INTEGER:
      {
        auto low = static_cast<uint32_t>(value_to_integer(value));
        if (c.letter == 'd' || c.letter == 'i')
          print_converted(c.host_format, static_cast<int>(static_cast<int32_t>(low)));
        else if (c.letter == 'c')
          print_converted(c.host_format, static_cast<int>(low));
        else
          print_converted(c.host_format, static_cast<unsigned int>(low));
        break;
      }
    }
}

} // namespace

// ---- The command --------------------------------------------------------------------

void cmd_printf (const char *argument, int)
{
  if (!argument || !*argument)
    report_missing_argument("format-control string and values to print");
  const char *p = argument;
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p != '"')
    report_error("Bad format string, missing '\"'.");
  std::string format = decode_format(&p);
  while (*p == ' ' || *p == '\t')
    p++;
  if (*p != ',' && *p != '\0')
    report_error("Invalid argument syntax");
  if (*p == ',')
    p++;
  while (*p == ' ' || *p == '\t')
    p++;

  std::string tail;
  std::vector<conversion> conversions = parse_conversions(format, &tail);
  std::vector<value_object *> values;
  values.reserve(20);
  while (*p)
    {
      parsed_expression *expression = parse_expression_at(&p, nullptr, 1);
      cleanup_mark mark = push_cleanup([] (void *e) { std::free(e); }, expression);
      values.push_back(expression_evaluate(expression));
      run_cleanups_to(mark);
      if (*p == ',')
        p++;
    }
  if (values.size() != conversions.size())
    report_error("Wrong number of arguments for specified format-string");
  for (size_t i = 0; i < values.size(); i++)
    values[i] = checked_argument(values[i], conversions[i], static_cast<int>(i + 1));
  for (size_t i = 0; i < values.size(); i++)
    print_one(conversions[i], values[i]);
  paged_fputs(tail.c_str(), stdout);
}

void printf_module_init ()
{
  register_top_command("printf", class_data, cmd_printf,
                       "printf \"printf format string\", arg1, arg2, arg3, ..., argn\n"
                       "This is useful for formatted output in user-defined commands.");
}
