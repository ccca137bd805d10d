// lang/expprint.cpp: a parsed expression printed back as source text in the syntax of the
// language that parsed it, with parentheses only where the precedence levels need them.
//
// Precedence levels, larger binding tighter: 0 the whole expression, 1 the comma operator,
// 2 elements of argument lists, 3 assignments, 4-14 the binary operators of the operator
// tables, 15 the parts of a conditional, 16 prefix operators, 17 postfix operators and the
// left side of calls, subscripts and member accesses, 18 builtins written NAME(operand).
// Operators print from the parsing language's operator table; those with a syntax of
// their own have their own rules below.  The text printed back parses to the same
// expression: literals of the C family are written with the suffixes that give them their
// type, history references in the $, $$ and $$N forms, and a blank keeps two prefix
// operators apart where they would fuse into another token (- -x, not --x).
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

namespace {

[[noreturn]] void invalid_expression ()
{
  report_error("Invalid expression");
}

// One walk over a prefix-order expression.
struct expression_printer {
  parsed_expression *expression;
  FILE *stream;

  const expression_element &at (int index) const
  {
    if (index < 0 || index >= expression->count)
      invalid_expression();
    return expression->elements[index];
  }
  int64_t integer_at (int index) const { return element_integer(at(index)); }
  void *pointer_at (int index) const { return element_pointer(at(index)); }

  // The counted text whose length element is at "index": its bytes, and in *after the
  // index just past the closing opcode element.
  std::string counted_text (int index, int *after) const
  {
    int64_t length = integer_at(index);
    if (length < 0 || length > 12 * static_cast<int64_t>(expression->count))
      invalid_expression();
    int blocks = static_cast<int>((length + 12) / 12);
    at(index + blocks + 2);               // the closing opcode must be there
    *after = index + blocks + 3;
    return std::string(reinterpret_cast<const char *>(at(index + 1).raw),
                       static_cast<size_t>(length));
  }

  void puts (const char *text) const { paged_fputs(text, stream); }

  // What "print" at "position" and "level" writes, as text (the position advances).
  std::string print_to_text (int *position, int level);

  void print (int *position, int level);
  void print_string_whole (const unsigned char *bytes, unsigned int length);
  bool print_c_literal (type_node *type, int64_t number);
  bool print_c_float_literal (type_node *type, extended_float number);
  void print_table_operator (int *position, int level, int opcode);
  void print_array_literal (int *position);
};

const operator_print_row *find_row (const language_vector *language, int opcode)
{
  for (const operator_print_row *row = language->operator_table; row && row->opcode != 0; row++)
    if (row->opcode == opcode)
      return row;
  return nullptr;
}

std::string expression_printer::print_to_text (int *position, int level)
{
  char *text = nullptr;
  size_t length = 0;
  FILE *memory = open_memstream(&text, &length);
  if (!memory)
    report_error("Cannot print the expression: no memory for its text.");
  FILE *saved = stream;
  stream = memory;
  // The cleanup closes the memory stream and frees its text, also when printing fails
  // (the error then abandons this printer).
  struct capture { FILE *memory; char **text; };
  capture held{memory, &text};
  cleanup_mark mark = push_cleanup([] (void *p) {
    auto *c = static_cast<capture *>(p);
    std::fclose(c->memory);
    std::free(*c->text);
  }, &held);
  print(position, level);
  std::fflush(memory);
  std::string result(text, length);
  stream = saved;
  run_cleanups_to(mark);
  return result;
}

// True when "before" followed directly by "after" would read as other tokens: the last
// character of a prefix operator and the first of its operand joining into "--", "++",
// "&&", or a keyword joining a name.
static bool texts_would_fuse (const char *before, const std::string &after)
{
  size_t n = std::strlen(before);
  if (n == 0 || after.empty())
    return false;
  char last = before[n - 1];
  char first = after[0];
  auto word = [] (char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  if (word(last) && word(first))
    return true;
  return (last == '-' && first == '-') || (last == '+' && first == '+') || (last == '&' && first == '&');
}

void expression_printer::print_table_operator (int *position, int level, int opcode)
{
  const operator_print_row *row = find_row(expression->language, opcode);
  if (!row)
    invalid_expression();
  int precedence = row->precedence;
  int assoc = row->right_assoc ? 1 : 0;
  ++*position;
  if (precedence < level)
    puts("(");
  if (opcode > OP_END_OF_BINARY)
    {
      if (assoc)
        {
          print(position, 17);
          puts(row->text);
        }
      else
        {
          puts(row->text);
          if (precedence == 18)
            {
              puts("(");
              print(position, 16);
              puts(")");
            }
          else
            {
              std::string operand = print_to_text(position, 16);
              if (texts_would_fuse(row->text, operand))
                puts(" ");
              puts(operand.c_str());
            }
        }
    }
  else
    {
      print(position, precedence + assoc);
      if (row->text[0] == ',')
        paged_fprintf(stream, "%s ", row->text);
      else
        paged_fprintf(stream, " %s ", row->text);
      print(position, precedence + 1 - assoc);
    }
  if (precedence < level)
    puts(")");
}

void expression_printer::print_array_literal (int *position)
{
  int p = *position;
  int64_t lower = integer_at(p + 1);
  int64_t upper = integer_at(p + 2);
  int64_t n = upper - lower + 1;
  if (n < 0 || n > expression->count)
    invalid_expression();
  *position = p + 4;
  bool chill = expression->language->id == LANG_CHILL;
  if (expression->language->id == LANG_C && n > 0)
    {
      // A literal array of chars prints as the string it spells (without its NUL).
      std::vector<unsigned char> bytes;
      int q = *position;
      for (int64_t i = 0; i < n; i++, q += 4)
        {
          if (q + 3 >= expression->count || element_opcode(expression->elements[q]) != OP_INTEGER_LITERAL
              || element_pointer(expression->elements[q + 1]) != builtin_char)
            break;
          bytes.push_back(static_cast<unsigned char>(element_integer(expression->elements[q + 2])));
        }
      if (static_cast<int64_t>(bytes.size()) == n)
        {
          print_string_whole(bytes.data(), static_cast<unsigned int>(n - 1));
          *position = q;
          return;
        }
    }
  puts(chill ? " [" : " {");
  for (int64_t i = 0; i < n; i++)
    {
      if (i)
        puts(", ");
      print(position, 2);
    }
  puts(chill ? "]" : "}");
}

// The limits of "set print elements" and "set print repeats", put back after a literal.
struct string_limits {
  unsigned int elements, repeats;
};

static void restore_string_limits (void *saved)
{
  auto *limits = static_cast<string_limits *>(saved);
  print_max_elements = limits->elements;
  print_repeat_threshold = limits->repeats;
}

// A string literal through the language's print-string slot, every character of it (a
// NUL too) and none folded into "<repeats N times>": the text must read back as the same
// literal.
void expression_printer::print_string_whole (const unsigned char *bytes, unsigned int length)
{
  string_limits saved{print_max_elements, print_repeat_threshold};
  cleanup_mark mark = push_cleanup(restore_string_limits, &saved);
  print_max_elements = UINT_MAX;
  print_repeat_threshold = UINT_MAX;
  // The slot takes a last NUL for the terminator and leaves it out: one more is added,
  // so that a literal ending in "\0" keeps it.
  std::vector<unsigned char> text(bytes, bytes + length);
  text.push_back(0);
  current_language->print_string(stream, text.data(), length + 1, 0);
  run_cleanups_to(mark);
}

// The languages whose literals the C grammar reads.
static bool c_family (const language_vector *language)
{
  return language->id == LANG_C || language->id == LANG_CPLUSPLUS || language->id == LANG_ASM;
}

// True when the C lexer reads "name" back unquoted as one name: a name's characters, not
// starting with a digit, with template argument lists ("<...>") joined in.  A member
// name that came in quotes ('&x') goes back in them; one holding a quote cannot have
// been quoted, and goes back as it came.
static bool reads_back_as_name (const std::string &name)
{
  auto name_char = [] (char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  };
  if (name.find('\'') != std::string::npos)
    return true;
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
    return false;
  // The lexer's own walk: name characters, each of which may be followed by a whole
  // argument list.
  size_t i = 0;
  while (i < name.size() && name_char(name[i]))
    {
      i++;
      if (i == name.size() || name[i] != '<')
        continue;
      size_t scan = i + 1;
      int depth = 1;
      for (; scan < name.size() && depth > 0; scan++)
        depth += name[scan] == '<' ? 1 : name[scan] == '>' ? -1 : 0;
      if (depth != 0)
        return false;
      i = scan;
    }
  return i == name.size();
}

// An integer literal of the C family as the grammar reads it back: a char constant
// quoted, any other integer in decimal (after "0d" when the input radix is not ten) with
// the suffix its type needs.  False for a literal of another type or language.
bool expression_printer::print_c_literal (type_node *type, int64_t number)
{
  if (!c_family(expression->language) || !type)
    return false;
  if (type == builtin_char)
    {
      expression->language->print_char(static_cast<int>(number & 0xff), stream);
      return true;
    }
  struct suffix_row { type_node *type; const char *suffix; };
  const suffix_row suffixes[] = {
    { builtin_int, "" }, { builtin_unsigned_int, "u" }, { builtin_long, "l" },
    { builtin_unsigned_long, "ul" }, { builtin_long_long, "ll" },
    { builtin_unsigned_long_long, "ull" },
  };
  for (const auto &row : suffixes)
    if (row.type == type && number >= 0)
      {
        paged_fprintf(stream, "%s%llu%s", input_radix == 10 ? "" : "0d",
                      static_cast<unsigned long long>(number), row.suffix);
        return true;
      }
  return false;
}

// A floating literal of the C family: the shortest decimal text that reads back as the
// same double, with a point or an exponent, and the suffix of a float or long double;
// an infinity (from a literal beyond the range) as 1e999.
bool expression_printer::print_c_float_literal (type_node *type, extended_float number)
{
  if (!c_family(expression->language) || !type)
    return false;
  const char *suffix = type == builtin_float ? "f" : type == builtin_long_double ? "l"
                       : type == builtin_double ? "" : nullptr;
  if (!suffix)
    return false;
  double value = static_cast<double>(extended_to_host(number));
  if (std::isnan(value) || value < 0)
    return false;
  std::string text = "1e999";
  if (!std::isinf(value))
    {
      char buffer[40];
      for (int digits = 1; digits <= 17; digits++)
        {
          std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
          if (std::strtod(buffer, nullptr) == value)
            break;
        }
      text = buffer;
      if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    }
  text += suffix;
  puts(text.c_str());
  return true;
}

void expression_printer::print (int *position, int level)
{
  int p = *position;
  int opcode = element_opcode(at(p));
  switch (opcode)
    {
    case OP_INTEGER_LITERAL:
      {
        auto *type = static_cast<type_node *>(pointer_at(p + 1));
        int64_t number = integer_at(p + 2);
        *position = p + 4;
        if (print_c_literal(type, number))
          return;
        value_chain_mark_t mark = value_chain_mark();
        print_value_object(value_new_integer(type, number), stream, 0, 0);
        value_chain_free_back_to(mark);
        return;
      }
    case OP_FLOAT_LITERAL:
      {
        auto *type = static_cast<type_node *>(pointer_at(p + 1));
        extended_float number = element_float(at(p + 2));
        *position = p + 4;
        if (print_c_float_literal(type, number))
          return;
        value_chain_mark_t mark = value_chain_mark();
        print_value_object(value_new_float(type, number), stream, 0, 0);
        value_chain_free_back_to(mark);
        return;
      }
    case OP_VARIABLE:
      {
        auto *b = static_cast<const block *>(pointer_at(p + 1));
        auto *sym = static_cast<const symbol *>(pointer_at(p + 2));
        at(p + 3);
        *position = p + 4;
        auto source_name = [] (const symbol *s) {
          const char *demangled = symbol_demangled_name(s);
          return print_demangle && demangled ? demangled : s->name;
        };
        if (b && b->function && b->function->name)
          {
            puts(source_name(b->function));
            puts("::");
          }
        puts(sym && sym->name ? source_name(sym) : "");
        return;
      }
    case OP_HISTORY_REF:
      {
        // Stored as the grammar reads them: N for $N, 0 for $, -1 for $$, -N for $$N.
        int64_t number = integer_at(p + 1);
        *position = p + 3;
        if (number == 0)
          puts("$");
        else if (number == -1)
          puts("$$");
        else if (number < 0)
          paged_fprintf(stream, "$$%llu", 0ull - static_cast<unsigned long long>(number));
        else
          paged_fprintf(stream, "$%lld", static_cast<long long>(number));
        return;
      }
    case OP_REGISTER:
      {
        int64_t regno = integer_at(p + 1);
        *position = p + 3;
        const char *name = regno >= 0 && regno < REGISTER_COUNT && register_names[regno]
                           ? register_names[regno] : "";
        paged_fprintf(stream, "$%s", name);
        return;
      }
    case OP_CONVENIENCE_VAR:
      {
        auto *variable = static_cast<convenience_var *>(pointer_at(p + 1));
        at(p + 2);
        *position = p + 3;
        // A name that is no identifier came in quotes ('$a-b'), and goes back in them;
        // one holding a quote cannot have been quoted: the lexer read it whole as a name
        // with a template argument list ($a<b'c>), and it goes back as it came.
        const char *name = variable ? convenience_var_name(variable) : "";
        bool plain = true;
        for (const char *c = name; *c; c++)
          if (!std::isalnum(static_cast<unsigned char>(*c)) && *c != '_' && *c != '$')
            plain = false;
        if (std::strchr(name, '\''))
          plain = true;
        paged_fprintf(stream, plain ? "$%s" : "'$%s'", name);
        return;
      }
    case OP_BOOLEAN_LITERAL:
      *position = p + 3;
      puts(integer_at(p + 1) ? "TRUE" : "FALSE");
      return;
    case OP_STRING_LITERAL:
      {
        std::string text = counted_text(p + 1, position);
        print_string_whole(reinterpret_cast<const unsigned char *>(text.data()),
                           static_cast<unsigned int>(text.size()));
        return;
      }
    case OP_BITSTRING_LITERAL:
      {
        int64_t bits = integer_at(p + 1);
        if (bits < 0 || bits > 96 * static_cast<int64_t>(expression->count))
          invalid_expression();
        int blocks = static_cast<int>(((bits + 7) / 8 + 11) / 12);
        at(p + blocks + 3);
        *position = p + blocks + 4;
        puts("B'<unimplemented>'");
        return;
      }
    case OP_NAME_TEXT:
    case OP_EXPRESSION_TEXT:
      puts(counted_text(p + 1, position).c_str());
      return;
    case OP_QUALIFIED_NAME:
      {
        auto *type = static_cast<type_node *>(pointer_at(p + 1));
        std::string name = counted_text(p + 2, position);
        const char *type_name = type ? type_display_name(type) : nullptr;
        puts(type_name ? type_name : "");
        puts("::");
        puts(name.c_str());
        return;
      }
    case OP_THIS_ARG:
      at(p + 1);
      *position = p + 2;
      puts("this");
      return;
    case OP_MEMBER:
    case OP_MEMBER_VIA_POINTER:
      {
        std::string name = counted_text(p + 1, position);
        // A number before "." would take the point into itself: (1).x, not 1.x.
        int object = *position < expression->count ? element_opcode(expression->elements[*position]) : 0;
        bool number = object == OP_INTEGER_LITERAL || object == OP_FLOAT_LITERAL;
        if (number)
          puts("(");
        print(position, 17);
        if (number)
          puts(")");
        puts(opcode == OP_MEMBER ? "." : "->");
        bool quoted = c_family(expression->language) && !reads_back_as_name(name);
        if (quoted)
          puts("'");
        puts(name.c_str());
        if (quoted)
          puts("'");
        return;
      }
    case OP_LABELED_FIELD:
      {
        std::string name = counted_text(p + 1, position);
        if (expression->language->id == LANG_CHILL)
          {
            puts(".");
            puts(name.c_str());
            bool next_is_field = *position < expression->count
                                 && element_opcode(expression->elements[*position]) == OP_LABELED_FIELD;
            puts(next_is_field ? ", " : ": ");
          }
        else
          {
            puts(name.c_str());
            puts(": ");
          }
        print(position, 17);
        return;
      }
    case OP_CALL:
    case OP_MULTI_INDEX:
      {
        int64_t count = integer_at(p + 1);
        at(p + 2);
        if (count < 0 || count > expression->count)
          invalid_expression();
        *position = p + 3;
        print(position, 17);
        puts(opcode == OP_CALL ? " (" : " [");
        for (int64_t i = 0; i < count; i++)
          {
            if (i)
              puts(", ");
            print(position, 2);
          }
        puts(opcode == OP_CALL ? ")" : "]");
        return;
      }
    case OP_INDEX:
      *position = p + 1;
      print(position, 17);
      puts("[");
      print(position, 2);
      puts("]");
      return;
    case OP_SLICE:
    case OP_SLICE_COUNT:
      *position = p + 1;
      print(position, 17);
      puts("(");
      print(position, 2);
      puts(opcode == OP_SLICE ? " : " : " UP ");
      print(position, 2);
      puts(")");
      return;
    case OP_CONDITIONAL:
      *position = p + 1;
      if (level > 1)
        puts("(");
      print(position, 15);
      puts(" ? ");
      print(position, 15);
      puts(" : ");
      print(position, 15);
      if (level > 1)
        puts(")");
      return;
    case OP_POST_INCREMENT:
    case OP_POST_DECREMENT:
      *position = p + 1;
      print(position, 17);
      puts(opcode == OP_POST_INCREMENT ? "++" : "--");
      return;
    case OP_CAST_TO:
      {
        auto *type = static_cast<type_node *>(pointer_at(p + 1));
        at(p + 2);
        *position = p + 3;
        if (level > 16)
          puts("(");
        puts("(");
        print_type_via_language(type, "", stream, 0);
        puts(") ");
        print(position, 16);
        if (level > 16)
          puts(")");
        return;
      }
    case OP_MEMORY_AS:
      {
        auto *type = static_cast<type_node *>(pointer_at(p + 1));
        at(p + 2);
        *position = p + 3;
        if (level > 16)
          puts("(");
        int q = *position;
        if (type && type_resolve(type)->code == TYPE_CODE_FUNC && q < expression->count
            && element_opcode(expression->elements[q]) == OP_INTEGER_LITERAL)
          {
            // {int ()} 0x1000 prints as the function value at that address.
            auto address = static_cast<uint32_t>(integer_at(q + 2));
            at(q + 3);
            *position = q + 4;
            value_chain_mark_t mark = value_chain_mark();
            print_value_object(value_at_address_lazy(type, address, nullptr), stream, 0, 0);
            value_chain_free_back_to(mark);
          }
        else
          {
            puts("{");
            print_type_via_language(type, "", stream, 0);
            puts("} ");
            print(position, 16);
          }
        if (level > 16)
          puts(")");
        return;
      }
    case OP_ARRAY_LITERAL:
      print_array_literal(position);
      return;
    case OP_M2_VAL:
      {
        auto *type = static_cast<type_node *>(pointer_at(p + 1));
        at(p + 2);
        *position = p + 3;
        puts("VAL(");
        print_type_via_language(type, "", stream, 0);
        puts(",");
        print(position, 16);
        puts(")");
        return;
      }
    case OP_ASSIGN_WITH:
      {
        int binary = static_cast<int>(integer_at(p + 1));
        at(p + 2);
        *position = p + 3;
        const operator_print_row *row = find_row(expression->language, binary);
        if (!row || binary > OP_END_OF_BINARY)
          invalid_expression();
        if (3 < level)
          puts("(");
        print(position, 3 + 1);
        paged_fprintf(stream, " %s= ", row->text);
        print(position, 3 + 1 - 1);
        if (3 < level)
          puts(")");
        return;
      }
    case OP_RESERVED_33:
    case OP_RESERVED_34:
      report_error("print_subexp:  Not implemented.");
    default:
      print_table_operator(position, level, opcode);
      return;
    }
}

} // namespace

void print_subexp (parsed_expression *expression, int *position, FILE *stream, int level)
{
  expression_printer printer{expression, stream};
  printer.print(position, level);
}

void print_parsed_expression (parsed_expression *expression, FILE *stream)
{
  int position = 0;
  print_subexp(expression, &position, stream, 0);
}
