// lang/scm_lang.cpp: Scheme, for a program that carries a Scheme interpreter of its own:
// the reader (the parse slot), the evaluation of names and quoted forms by calls into the
// program's "scm_lookup_cstr" and "scm_evstr", the SCM type and the printer and integer
// conversion of SCM words, and the record "scheme".
//
// SCM words are tagged: a fixnum n is n * 4 + 2, immediates have the low 3 bits 100, a
// word with the low 3 bits 000 is the address of a cell of two words (CAR, CDR), and one
// with the low 3 bits 001 is a glued reference to the word at word - 1.
//
// Divisions: SCM words; the reader; evaluation; the printer; the literals, the record and
// scheme_language_module_init.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lang/parse.h"

#include "infrun/target.h"
#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

type_node *builtin_type_scm = nullptr;

// ---- SCM words ----------------------------------------------------------------------

constexpr int64_t SCM_FALSE = 0x2174;
constexpr int64_t SCM_TRUE = 0x2374;
constexpr int SCM_SIZE = 4;
// How deep lists, vectors and closures print before "...".
constexpr int SCM_MAX_DEPTH = 6;
// Glued references followed in a row before the word is shown as it is.
constexpr int SCM_MAX_REFERENCES = 64;

static int64_t scm_fixnum (int64_t n)
{
  return static_cast<int64_t>(static_cast<uint64_t>(n) * 4 + 2);
}

static bool scm_is_fixnum (int64_t word)
{
  return (word & 3) == 2;
}

bool scm_is_scm_type (const type_node *type)
{
  return type && type->code == TYPE_CODE_INT && type->name && std::strcmp(type->name, "SCM") == 0;
}

static int64_t scm_cell_word (int64_t cell, int n)
{
  unsigned char bytes[SCM_SIZE];
  read_memory_or_error(static_cast<target_address>(cell + n * SCM_SIZE), bytes, SCM_SIZE);
  return extract_signed_integer(bytes, SCM_SIZE);
}

int64_t scm_unpack_word (type_node *type, const unsigned char *bytes)
{
  int64_t word = extract_signed_integer(bytes, type->length);
  if (scm_is_fixnum(word))
    return word >> 2;
  if ((word & 0xff) == 0xf4)
    return (word >> 8) & 0xff;
  if (word == SCM_FALSE)
    return 0;
  if (word == SCM_TRUE)
    return 1;
  if ((word & 7) == 0 || (word & 7) == 1)
    return word;
  report_error("Value can't be converted to integer.");
}

// ---- The reader ---------------------------------------------------------------------

static int scm_written = 0;            // subexpressions written by the datum being read

static int scm_skip_space ()
{
  for (;;)
    {
      int c = static_cast<unsigned char>(*parse_cursor);
      if (c == 0)
        return 0;
      parse_cursor++;
      if (c == ';')
        {
          while (*parse_cursor && *parse_cursor != '\n')
            parse_cursor++;
          continue;
        }
      if (c != ' ' && c != '\t' && c != '\n' && c != '\f' && c != '\r')
        return c;
    }
}

static bool scm_is_delimiter (int c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '"' || c == '('
         || c == ')' || c == ';' || c == '[' || c == ']';
}

// Moves the cursor over a token, leaving it on the delimiter.  Extended (after "#{"):
// a backslash takes the next character, "}#" ends it.
static void scm_skip_token (bool extended)
{
  while (*parse_cursor)
    {
      if (extended)
        {
          if (parse_cursor[0] == '}' && parse_cursor[1] == '#')
            {
              parse_cursor += 2;
              return;
            }
          if (parse_cursor[0] == '\\' && parse_cursor[1])
            parse_cursor++;
        }
      else if (scm_is_delimiter(static_cast<unsigned char>(*parse_cursor)))
        return;
      parse_cursor++;
    }
}

int64_t scm_parse_number (const char *text, int length, int radix)
{
  const char *p = text, *end = text + length;
  if (length == 1 && (*p == '+' || *p == '-'))
    return SCM_FALSE;
  bool radix_seen = false, exactness_seen = false;
  while (end - p >= 2 && *p == '#')
    {
      switch (p[1])
        {
        case 'b': case 'B': case 'o': case 'O': case 'd': case 'D': case 'x': case 'X':
          if (radix_seen)
            return SCM_FALSE;
          radix_seen = true;
          radix = std::strchr("bB", p[1]) ? 2 : std::strchr("oO", p[1]) ? 8
                  : std::strchr("dD", p[1]) ? 10 : 16;
          break;
        case 'e': case 'E':
        case 'i': case 'I':
          if (exactness_seen)
            return SCM_FALSE;
          exactness_seen = true;
          if (p[1] == 'i' || p[1] == 'I')
            return SCM_FALSE;         // inexact numbers are not read
          break;
        default:
          return SCM_FALSE;
        }
      p += 2;
    }
  if (p == end)
    return SCM_FALSE;
  bool negative = false;
  if (*p == '+' || *p == '-')
    {
      negative = *p == '-';
      if (++p == end)
        return SCM_FALSE;
    }
  uint64_t value = 0;
  for (; p < end; p++)
    {
      int c = static_cast<unsigned char>(*p), digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else
        return SCM_FALSE;
      if (digit >= radix)
        return SCM_FALSE;
      value = value * radix + digit;
    }
  int64_t n = static_cast<int64_t>(value);
  return scm_fixnum(negative ? -n : n);
}

static void scm_write_literal (int64_t word)
{
  expression_append_integer_literal(builtin_type_scm, word);
  scm_written++;
}

static void scm_write_symbol (const char *start, int length)
{
  if (start[0] == '$')
    expression_append_dollar_ref(start, length);
  else
    {
      expression_append_opcode(OP_NAME_TEXT);
      expression_append_string(start, length);
      expression_append_opcode(OP_NAME_TEXT);
    }
  scm_written++;
}

value_object *scm_evaluate_text (const char *text, int length);

static void scm_read_datum (bool skip);

// After "(" or "[" (or "#(", "#["): the members up to the closing bracket.
static void scm_read_list (bool skip)
{
  for (;;)
    {
      int c = scm_skip_space();
      if (c == ')' || c == ']')
        return;
      if (c == 0)
        report_error("missing close paren");
      parse_cursor--;
      scm_read_datum(skip);
    }
}

static void scm_skip_block_comment ()
{
  int level = 1;
  while (level > 0)
    {
      if (*parse_cursor == '\0')
        report_error("unbalanced comment");
      if (parse_cursor[0] == '#' && parse_cursor[1] == '|')
        {
          level++;
          parse_cursor += 2;
        }
      else if (parse_cursor[0] == '|' && parse_cursor[1] == '#')
        {
          level--;
          parse_cursor += 2;
        }
      else
        parse_cursor++;
    }
}

static void scm_read_datum (bool skip)
{
  int c = scm_skip_space();
  const char *start = parse_cursor - 1;
  switch (c)
    {
    case 0:
      return;
    case ')':
    case ']':
      report_error("unexpected #\\%c", c);
    case '\'':
    case '`':
      {
        scm_read_datum(true);
        if (skip)
          return;
        value_object *result = scm_evaluate_text(start, static_cast<int>(parse_cursor - start));
        if (!scm_is_scm_type(result->type))
          report_error("quoted scm form yields non-SCM value");
        scm_write_literal(extract_signed_integer(value_contents(result), SCM_SIZE));
        return;
      }
    case ',':
      if (*parse_cursor == '@')
        parse_cursor++;
      scm_read_datum(skip);
      return;
    case '(':
    case '[':
      scm_read_list(skip);
      return;
    case '"':
      for (;;)
        {
          char d = *parse_cursor;
          if (d == '\0')
            report_error("non-terminated string literal");
          parse_cursor++;
          if (d == '"')
            return;
          if (d == '\\')
            {
              if (*parse_cursor == '\0')
                report_error("non-terminated string literal");
              parse_cursor++;
            }
        }
    case '#':
      {
        int next = static_cast<unsigned char>(*parse_cursor);
        if (next == 0)
          return;                     // a "#" that ends the text
        parse_cursor++;
        switch (next)
          {
          case '(':
          case '[':
            scm_read_list(skip);
            return;
          case 't': case 'T': case 'f': case 'F':
            if (!skip)
              scm_write_literal(next == 't' || next == 'T' ? SCM_TRUE : SCM_FALSE);
            return;
          case 'b': case 'B': case 'd': case 'D': case 'e': case 'E': case 'i': case 'I':
          case 'o': case 'O': case 'x': case 'X':
            break;                    // a number, read below from the "#"
          case '{':
            scm_skip_token(true);
            return;
          case '\\':
            if (*parse_cursor)
              parse_cursor++;
            scm_skip_token(false);
            return;
          case '*':
            scm_skip_token(false);
            return;
          case '|':
            scm_skip_block_comment();
            scm_read_datum(skip);
            return;
          default:
            scm_read_datum(skip);
            return;
          }
        [[fallthrough]];
      }
    case '+': case '-': case '.':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
    case '9':
      {
        scm_skip_token(false);
        if (skip)
          return;
        int length = static_cast<int>(parse_cursor - start);
        int64_t word = scm_parse_number(start, length, 10);
        if (word != SCM_FALSE)
          scm_write_literal(word);
        else
          scm_write_symbol(start, length);
        return;
      }
    case ':':
      scm_skip_token(false);
      return;
    default:
      scm_skip_token(false);
      if (!skip)
        scm_write_symbol(start, static_cast<int>(parse_cursor - start));
      return;
    }
}

// Every datum of the text, joined in order as a sequence (its value is the last one's);
// a datum that writes nothing (a string, a character, a keyword) has no value to give.
int scheme_parse_expression ()
{
  scm_written = 0;
  while (scm_skip_space() != 0)
    {
      parse_cursor--;
      const char *datum = parse_cursor;
      int before = scm_written;
      scm_read_datum(false);
      if (scm_written == before)
        {
          parse_cursor = datum;
          c_grammar_error("parse error");
        }
    }
  for (int i = 1; i < scm_written; i++)
    expression_append_opcode(OP_SEQUENCE);
  return 0;
}

// ---- Evaluation ---------------------------------------------------------------------

static value_object *scm_false_value ()
{
  return value_new_integer(builtin_type_scm, SCM_FALSE);
}

static uint32_t scm_copy_to_program (const char *text, int length, bool with_nul)
{
  int size = length + (with_nul ? 1 : 0);
  uint32_t address = allocate_in_program_memory_address(size > 0 ? size : 1);
  std::vector<uint8_t> bytes(text, text + length);
  if (with_nul)
    bytes.push_back(0);
  if (!bytes.empty())
    write_memory_or_error(address, bytes.data(), static_cast<int>(bytes.size()));
  return address;
}

// The environment names are looked up in: inside the interpreter's evaluator (a source
// file ending in "eval.c") its "env", otherwise #f.
static value_object *scm_environment ()
{
  const char *file = default_source_symtab ? default_source_symtab->file_name : nullptr;
  size_t length = file ? std::strlen(file) : 0;
  if (length > 5 && length >= 6 && std::strcmp(file + length - 6, "eval.c") == 0)
    {
      const block *found_in = nullptr;
      if (const symbol *env = lang_lookup_symbol("env", parse_context_block, nullptr, &found_in))
        return value_of_symbol_in_block(env, found_in);
    }
  return scm_false_value();
}

value_object *scm_lookup_name (const std::string &name)
{
  int length = static_cast<int>(name.size());
  uint32_t address = scm_copy_to_program(name.data(), length, false);
  value_object *arguments[3] = { value_new_integer(builtin_int, address),
                                 value_new_integer(builtin_int, length), scm_environment() };
  value_object *function = find_function_in_program("scm_lookup_cstr");
  value_object *result = call_function_in_program(function, 3, arguments);
  if (unpack_long(result->type, value_contents(result)) != 0)
    return value_ind(result);
  const block *found_in = nullptr;
  if (const symbol *sym = lang_lookup_symbol(name.c_str(), parse_context_block, nullptr, &found_in))
    return value_of_symbol_in_block(sym, found_in);
  report_error("No symbol \"%s\" in current context.", name.c_str());
}

value_object *scm_evaluate_text (const char *text, int length)
{
  uint32_t address = scm_copy_to_program(text, length, true);
  value_object *arguments[1] = { value_new_integer(builtin_int, address) };
  value_object *function = find_function_in_program("scm_evstr");
  return call_function_in_program(function, 1, arguments);
}

value_object *scheme_eval_subexp (type_node *expected, parsed_expression *expression,
                                  int *position, eval_mode mode)
{
  int opcode = element_opcode(expression->elements[*position]);
  if (opcode != OP_NAME_TEXT && opcode != OP_EXPRESSION_TEXT)
    return eval_subexp_default(expected, expression, position, mode);
  int length = static_cast<int>(element_integer(expression->elements[*position + 1]));
  std::string text(reinterpret_cast<const char *>(expression->elements[*position + 2].raw),
                   length);
  *position += 4 + (length + 12) / 12;
  if (mode == EVAL_WALK_ONLY)
    return value_new_integer(builtin_long, 1);
  if (opcode == OP_NAME_TEXT)
    return scm_lookup_name(text);
  return scm_evaluate_text(text.data(), length);
}

// ---- The printer --------------------------------------------------------------------

static const char *const scm_immediate_names[] = {
  "and", "begin", "case", "cond", "do", "if", "lambda", "let", "let*", "letrec", "or",
  "quote", "set!", "define", "apply", "call-with-current-continuation", "#f", "#t",
  "#<undefined>", "#<eof>", "()", "#<unspecified>",
};

void scheme_print_char_literal (int c, FILE *stream)
{
  paged_fprintf(stream, "#\\%c", c);
}

static void scm_print_word (int64_t word, FILE *stream, int format, int depth);

static void scm_print_unknown (const char *name, int64_t word, FILE *stream)
{
  paged_fprintf(stream, "#<unknown-%s", name);
  if ((word & (SCM_SIZE - 1)) == 0)
    paged_fprintf(stream, " (0x%lx . 0x%lx) @",
                  static_cast<unsigned long>(scm_cell_word(word, 0) & 0xffffffff),
                  static_cast<unsigned long>(scm_cell_word(word, 1) & 0xffffffff));
  paged_fprintf(stream, " 0x%x>", static_cast<unsigned int>(word));
}

static bool scm_is_cell (int64_t word)
{
  return (word & 7) == 0;
}

static void scm_print_list (int64_t cell, FILE *stream, int format, int depth)
{
  if (depth > SCM_MAX_DEPTH)
    {
      paged_fputs("...", stream);
      return;
    }
  std::set<int64_t> seen{ cell };
  scm_print_word(scm_cell_word(cell, 0), stream, format, depth + 1);
  int64_t rest = scm_cell_word(cell, 1);
  unsigned int count = 1;
  for (;;)
    {
      if (!scm_is_cell(rest))
        break;
      int64_t car = scm_cell_word(rest, 0);
      if (!((car & 1) == 0 || (car & 7) == 1))
        break;
      if (count >= print_max_elements || !seen.insert(rest).second)
        {
          // The element limit, or a list that comes back to one of its own cells.
          paged_fputs(" ...", stream);
          return;
        }
      paged_fputs(" ", stream);
      scm_print_word(car, stream, format, depth + 1);
      rest = scm_cell_word(rest, 1);
      count++;
    }
  if (rest != SCM_FALSE)
    {
      paged_fputs(" . ", stream);
      scm_print_word(rest, stream, format, depth + 1);
    }
}

static void scm_print_string (int64_t address, unsigned int length, FILE *stream)
{
  bool cut = false;
  if (print_max_elements && print_max_elements < length)
    {
      length = print_max_elements;
      cut = true;
    }
  paged_fputs("\"", stream);
  for (unsigned int done = 0; done < length;)
    {
      unsigned char piece[64];
      int count = length - done < sizeof piece ? static_cast<int>(length - done) : 64;
      read_memory_or_error(static_cast<target_address>(address + done), piece, count);
      for (int i = 0; i < count; i++)
        {
          char text[3] = { 0, 0, 0 };
          if (piece[i] == '"' || piece[i] == '\\')
            {
              text[0] = '\\';
              text[1] = static_cast<char>(piece[i]);
            }
          else
            text[0] = static_cast<char>(piece[i]);
          if (piece[i] == 0)
            paged_fputs("\\000", stream);
          else
            paged_fputs(text, stream);
        }
      done += count;
    }
  paged_fputs(cut ? "...\"" : "\"", stream);
}

static void scm_print_cell (int64_t word, FILE *stream, int format, int depth)
{
  int64_t type_word = scm_cell_word(word, 0);
  int kind = static_cast<int>(type_word & 0x7f);
  if ((type_word & 1) == 0)
    {
      paged_fputs("(", stream);
      scm_print_list(word, stream, format, depth);
      paged_fputs(")", stream);
      return;
    }
  if ((type_word & 7) == 1)
    {
      if (scm_cell_word(type_word - 1, 1) == 0)
        {
          paged_fprintf(stream, "#<latte ???");
          paged_fprintf(stream, " #X%lX>", static_cast<unsigned long>(word & 0xffffffff));
        }
      else
        {
          paged_fputs("(", stream);
          scm_print_list(word, stream, format, depth);
          paged_fputs(")", stream);
        }
      return;
    }
  if ((type_word & 7) == 3)
    {
      paged_fputs("#<CLOSURE ", stream);
      int64_t code = scm_cell_word(type_word - 3, 0);
      if (scm_is_cell(code))
        scm_print_list(code, stream, format, depth + 1);
      else
        scm_print_word(code, stream, format, depth + 1);
      paged_fputs(">", stream);
      return;
    }
  uint64_t length = static_cast<uint64_t>(type_word) >> 8 & 0xffffff;
  switch (kind)
    {
    case 5:
    case 7:
      {
        std::string name(length, '\0');
        if (length)
          read_memory_or_error(static_cast<target_address>(scm_cell_word(word, 1)),
                               reinterpret_cast<uint8_t *>(name.data()), static_cast<int>(length));
        paged_fputs(name.c_str(), stream);
        return;
      }
    case 0x0d:
      scm_print_string(scm_cell_word(word, 1), static_cast<unsigned int>(length), stream);
      return;
    case 0x15:
      {
        if (depth > SCM_MAX_DEPTH)
          {
            paged_fputs("#(...)", stream);
            return;
          }
        int64_t elements = scm_cell_word(word, 1);
        paged_fputs("#(", stream);
        for (uint64_t i = 0; i < length; i++)
          {
            if (i >= print_max_elements)
              {
                paged_fputs(" ...", stream);
                break;
              }
            if (i)
              paged_fputs(" ", stream);
            scm_print_word(scm_cell_word(elements + static_cast<int64_t>(i) * SCM_SIZE, 0), stream,
                           format, depth + 1);
          }
        paged_fputs(")", stream);
        return;
      }
    case 0x55: case 0x57: case 0x5d: case 0x5f: case 0x65: case 0x67: case 0x6d: case 0x6f:
    case 0x75: case 0x77: case 0x7d:
      paged_fprintf(stream, "#<primitive-procedure #%d>", static_cast<int>(type_word >> 8));
      return;
    default:
      scm_print_unknown("type", word, stream);
      return;
    }
}

static void scm_print_word (int64_t word, FILE *stream, int format, int depth)
{
  for (int followed = 0; (word & 7) == 1; followed++)
    {
      if (followed == SCM_MAX_REFERENCES)
        {
          scm_print_unknown("reference", word, stream);
          return;
        }
      word = scm_cell_word(word - 1, 0);
    }
  int low = static_cast<int>(word & 7);
  if (low == 7 || low == 3 || low == 5)
    {
      scm_print_unknown("immediate", word, stream);
      return;
    }
  if (scm_is_fixnum(word))
    {
      print_integer_formatted(stream, format ? format : 'd', 1, word >> 2);
      return;
    }
  if (low == 4)
    {
      int64_t index = word >> 9;
      if ((word & 0xff) == 0xf4)
        scheme_print_char_literal(static_cast<int>((word >> 8) & 0xff), stream);
      else if ((word & 0x87) == 4 && index >= 0 && index < 22)
        paged_fputs(scm_immediate_names[index], stream);
      else if ((word & 0xff) == 0xfc)
        paged_fprintf(stream, "#@%ld%c%ld", static_cast<long>((word >> 8) & 0x7ff),
                      (word & (1 << 19)) ? '-' : '+', static_cast<long>(word >> 20));
      else
        scm_print_unknown("immediate", word, stream);
      return;
    }
  scm_print_cell(word, stream, format, depth);
}

int scheme_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                                 FILE *stream, int format, int deref_ref, int recurse, int pretty)
{
  if (!scm_is_scm_type(type))
    return c_val_print(type, bytes, address, stream, format, deref_ref, recurse, pretty);
  scm_print_word(extract_signed_integer(bytes, type->length), stream, format, 0);
  flush_stream(stream);
  return 0;
}

int scheme_print_value_object (value_object *value, FILE *stream, int format, int pretty)
{
  if (value->lazy)
    value_fetch_contents(value);
  uint64_t address = value->lval == LVAL_IN_MEMORY ? value->location.address + value->offset : 0;
  return print_value_contents(value->type, value_contents(value), address, stream, format, 1, 0,
                              pretty);
}

// ---- The literals, the record and scheme_language_module_init -----------------------

// The text up to its first 0 byte, within its length.
void scheme_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                                  int)
{
  unsigned int shown = 0;
  while (shown < length && bytes[shown])
    shown++;
  paged_fprintf(stream, "\"%.*s\"", static_cast<int>(shown), reinterpret_cast<const char *>(bytes));
}

static type_node **const scheme_builtin_types[] = {
  &builtin_int, &builtin_long, &builtin_short, &builtin_char, &builtin_float, &builtin_double,
  &builtin_void, &builtin_long_long, &builtin_signed_char, &builtin_unsigned_char,
  &builtin_unsigned_short, &builtin_unsigned_int, &builtin_unsigned_long,
  &builtin_unsigned_long_long, &builtin_long_double, &builtin_complex, &builtin_double_complex,
  nullptr,
};

static const operator_print_row scheme_operator_table[] = {
  { nullptr, 0, 0, 0 },
};

static const language_vector scheme_language_record = {
  .name                  = "scheme",
  .id                    = LANG_SCHEME,
  .builtin_types         = scheme_builtin_types,
  .range_check_default   = CHECK_OFF,
  .type_check_default    = CHECK_OFF,
  .parse                 = scheme_parse_expression,
  .report_parse_error    = c_grammar_error,
  .evaluate              = scheme_eval_subexp,
  .print_char            = scheme_print_char_literal,
  .print_string          = scheme_print_string_literal,
  // No fundamental types of its own: a reader asking while scheme is current gets C's.
  .make_fundamental_type = c_make_fundamental_type,
  .print_type            = c_print_type_decl,
  .print_value_contents  = scheme_print_value_contents,
  .print_value           = scheme_print_value_object,
  .binary_format         = { "", "", "", "" },
  .octal_format          = { "#o%lo", "#o", "o", "" },
  .decimal_format        = { "%ld", "", "d", "" },
  .hex_format            = { "#x%lX", "#X", "X", "" },
  .operator_table        = scheme_operator_table,
  .arrays_decay          = 1,
  .string_lower_bound    = 0,
  .string_char_type      = &builtin_char,
  .magic                 = LANGUAGE_MAGIC,
};

void scheme_language_module_init ()
{
  language_register(&scheme_language_record);
  if (!builtin_type_scm)
    builtin_type_scm = type_create(TYPE_CODE_INT, SCM_SIZE, 0, "SCM", nullptr);
}
