// lang/chill_grammar.cpp: the expression grammar of Chill: the lexer `ch_lex` (numbers
// with radix prefixes, bit strings, character and string literals with control sequences,
// keywords in any case, names classified by their symbols) and a recursive-descent parser
// with three tokens of lookahead.
//
// Every reader stops at the end of the text.  Nesting (parentheses, prefix operators,
// tuples, ":=" chains) is limited to CHILL_GRAMMAR_MAX_NESTING levels, past which the parse
// ends with "parser stack overflow".
//
// Divisions: tokens; literal readers; the lexer; the lookahead; the parser; entry points.
#include "lang/parse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/target.h"
#include "symtab/symtab.h"
#include "core/errors.h"

// ---- Tokens -------------------------------------------------------------------------

enum chill_token : int {
  // Returned at the terminating NUL without moving the cursor, so asking again gives CH_END again.
  CH_END = 0,
  // Named tokens start above the range of a char, so ch_lex can return punctuation as its own
  // character code; expect() relies on this when it treats codes of 256 and up as unprintable.
  CH_INTEGER = 300, CH_BOOLEAN, CH_CHARACTER, CH_FLOAT, CH_STRING, CH_BIT_STRING,
  CH_LOCATION_NAME, CH_PROCEDURE_NAME, CH_MODE_NAME, CH_FIELD_NAME, CH_VARIABLE, CH_ILLEGAL,
  CH_ASSIGN, CH_CONCAT, CH_ARROW, CH_NOT_EQUAL, CH_LESS_EQUAL, CH_GREATER_EQUAL,
  KW_ARRAY, KW_LENGTH, KW_LOWER, KW_UPPER, KW_ANDIF, KW_PRED, KW_SUCC, KW_CARD, KW_SIZE,
  KW_ORIF, KW_NUM, KW_ABS, KW_MAX, KW_MIN, KW_MOD, KW_REM, KW_NOT, KW_XOR, KW_AND, KW_IN,
  KW_OR, KW_UP, KW_ADDR, KW_NULL,
};

// Entries must be lower case, because classify_name lowers the name before comparing. Whole names
// are compared, so "and" and "andif" may stand in either order.
static const struct { const char *text; int token; } chill_keywords[] = {
  { "array", KW_ARRAY }, { "length", KW_LENGTH }, { "lower", KW_LOWER }, { "upper", KW_UPPER },
  { "andif", KW_ANDIF }, { "pred", KW_PRED }, { "succ", KW_SUCC }, { "card", KW_CARD },
  { "size", KW_SIZE }, { "orif", KW_ORIF }, { "num", KW_NUM }, { "abs", KW_ABS },
  { "max", KW_MAX }, { "min", KW_MIN }, { "mod", KW_MOD }, { "rem", KW_REM },
  { "not", KW_NOT }, { "xor", KW_XOR }, { "and", KW_AND }, { "in", KW_IN }, { "or", KW_OR },
  { "up", KW_UP }, { "addr", KW_ADDR }, { "null", KW_NULL },
};

// What a token carries; each kind fills the part it needs.
struct chill_value {
  int64_t number = 0;                 // CH_INTEGER, CH_BOOLEAN, CH_CHARACTER
  double real = 0;                    // CH_FLOAT
  type_node *type = nullptr;          // CH_INTEGER, CH_CHARACTER, CH_MODE_NAME
  const symbol *sym = nullptr;        // CH_LOCATION_NAME, CH_PROCEDURE_NAME
  std::string text;                   // CH_STRING, CH_FIELD_NAME; CH_BIT_STRING's bytes
  int bit_count = 0;                  // CH_BIT_STRING
};

// Filled by the readers and not cleared between tokens: a field means something only for the token
// kinds that set it. peek() copies it into a slot before the next token can overwrite it.
static chill_value lex_value;

// ---- Literal readers ----------------------------------------------------------------

static int digit_value (char c)
{
  // Accepts hexadecimal digits whatever the radix in use, so each caller compares the result with
  // its own limit.
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  // Also the answer for NUL, which is what stops the digit loops at the end of the text.
  return -1;
}

static int radix_of_prefix (char c)
{
  // The letter alone proves nothing, since names can start with it too; read_integer_literal also
  // requires a quote after it.
  switch (c)
    {
    case 'b': case 'B': return 2;
    case 'd': case 'D': return 10;
    case 'h': case 'H': return 16;
    case 'o': case 'O': return 8;
    default: return 0;
    }
}

// Digits of "radix" at "*cursor" ("_" ignored) into "*value"; false when there is none.
// A value beyond 64 bits is refused rather than wrapped.
static bool read_digits (const char **cursor, int radix, uint64_t *value)
{
  // Works on a copy, so the caller's cursor stays put when no digit is found.
  const char *p = *cursor;
  uint64_t number = 0;
  bool any = false;
  for (;; p++)
    {
      if (*p == '_')
        continue;
      int d = digit_value(*p);
      if (d < 0 || d >= radix)
        break;
      // The test for number * radix + d > UINT64_MAX, rearranged so that it cannot overflow
      // itself. In radix 10, after 1844674407370955161 a digit 5 passes (the limit is
      // 1844674407370955161) and a digit 6 is refused (the limit drops to 1844674407370955160).
      if (number > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(radix))
        report_error("Overflow on numeric constant.");
      number = number * static_cast<uint64_t>(radix) + static_cast<uint64_t>(d);
      // Set by real digits only, so a run of "_" alone does not count as a number.
      any = true;
    }
  if (!any)
    return false;
  *cursor = p;
  *value = number;
  return true;
}

// An integer literal, with an optional radix prefix; false (cursor kept) when none is here.
static bool read_integer_literal (const char **cursor, uint64_t *value)
{
  const char *p = *cursor;
  int radix = 10;
  bool prefixed = false;
  if (radix_of_prefix(p[0]) && p[1] == '\'')
    {
      radix = radix_of_prefix(p[0]);
      prefixed = true;
      p += 2;
    }
  if (prefixed)
    {
      // A prefixed run of digits closed by a quote is a bit string.
      const char *q = p;
      // Scans over any hexadecimal digit rather than the digits of "radix", so B'12' also counts
      // as closed and is left to read_bit_string, which reports the bad digit. H'1F without a
      // closing quote goes on to be the integer 31.
      while (*q == '_' || digit_value(*q) >= 0)
        q++;
      if (*q == '\'')
        return false;
    }
  else if (!std::isdigit(static_cast<unsigned char>(*p)))
    return false;
  if (!read_digits(&p, radix, value))
    return false;
  // read_digits stops quietly at a digit too large for the radix: O'78 gives 7 and stops at the 8,
  // which is caught here rather than becoming a separate token.
  if (prefixed && digit_value(*p) >= 0)
    report_error("Too-large digit in bitstring or integer.");
  *cursor = p;
  return true;
}

static bool read_float_literal (const char **cursor, double *value)
{
  const char *p = *cursor;
  // The number is rebuilt for strtod, without "_" and with a "d" exponent turned into "e": 1_0.5d2
  // becomes "10.5e2", which is 1050.
  std::string text;
  bool digits = false, fraction = false, exponent = false;
  for (; std::isdigit(static_cast<unsigned char>(*p)) || *p == '_'; p++)
    if (*p != '_')
      {
        text += *p;
        digits = true;
      }
  if (*p == '.')
    {
      fraction = true;
      text += *p++;
      for (; std::isdigit(static_cast<unsigned char>(*p)) || *p == '_'; p++)
        if (*p != '_')
          {
            text += *p;
            digits = true;
          }
    }
  if (digits && (*p == 'd' || *p == 'D' || *p == 'e' || *p == 'E'))
    {
      // The exponent is tried on a separate pointer and taken only if a digit follows the letter
      // and sign. Otherwise "p" stays on the letter, which is left for the next token.
      const char *q = p + 1;
      std::string tail = "e";
      if (*q == '+' || *q == '-')
        tail += *q++;
      if (std::isdigit(static_cast<unsigned char>(*q)))
        {
          for (; std::isdigit(static_cast<unsigned char>(*q)); q++)
            tail += *q;
          text += tail;
          exponent = true;
          p = q;
        }
    }
  // A plain run of digits is left to read_integer_literal, and a "." without digits is left to the
  // field name case of ch_lex. Both ".5" and "5." pass as floats.
  if (!digits || (!fraction && !exponent))
    return false;
  char *end = nullptr;
  double number = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size())
    return false;
  *value = number;
  *cursor = p;
  return true;
}

// A bit string literal: B'...', O'...' or H'...' closed by a quote.
static bool read_bit_string (const char **cursor)
{
  const char *p = *cursor;
  int width = 0;
  // Bits per digit. There is no case for "d", because a decimal digit does not stand for a whole
  // number of bits.
  switch (p[0])
    {
    case 'b': case 'B': width = 1; break;
    case 'o': case 'O': width = 3; break;
    case 'h': case 'H': width = 4; break;
    default: return false;
    }
  if (p[1] != '\'')
    return false;
  const char *q = p + 2;
  // The closing quote is found before anything is decoded, so an unclosed literal returns false
  // with the cursor and lex_value untouched.
  while (*q && *q != '\'')
    q++;
  if (*q != '\'')
    return false;
  // The target's byte order decides how bits fill a byte. H'A5' gives the byte 0xA5 on a
  // big-endian target, filled from the top bit with each digit's high bit first, and 0x5A on a
  // little-endian one, filled from the bottom bit with each digit's low bit first.
  bool big_endian = target_byte_order == BYTE_ORDER_BIG;
  std::string bytes;
  int bits = 0;
  for (const char *r = p + 2; r < q; r++)
    {
      if (*r == '_')
        continue;
      int d = digit_value(*r);
      if (d < 0 || d >= (1 << width))
        report_error("Too-large digit in bitstring or integer.");
      for (int k = 0; k < width; k++)
        {
          int bit = big_endian ? (d >> (width - 1 - k)) & 1 : (d >> k) & 1;
          // A zero byte is added at every eighth bit, so the last byte may be partly used and only
          // bit_count tells where the literal ends.
          if (bits % 8 == 0)
            bytes += '\0';
          if (bit)
            bytes.back() = static_cast<char>(static_cast<unsigned char>(bytes.back())
                                             | (big_endian ? 0x80 >> (bits % 8) : 1 << (bits % 8)));
          bits++;
        }
    }
  lex_value.text = bytes;
  lex_value.bit_count = bits;
  *cursor = q + 1;
  return true;
}

// "^(" integer {"," integer} ")" at "*cursor" (past the "^("), each code appended to "out".
// Returns false, the cursor at the character that ended it, when the sequence runs into
// the end of the text or a closing quote.
static bool read_control_sequence (const char **cursor, std::string *out, bool single)
{
  const char *p = *cursor;
  for (;;)
    {
      while (*p == ' ' || *p == '\t')
        p++;
      // Read with the full integer syntax, so ^(H'41) works as well as ^(65). Only the low 8 bits
      // are kept: 300 becomes 44.
      uint64_t code = 0;
      if (!read_integer_literal(&p, &code))
        {
          *cursor = p;
          // In a string a quote in place of a number is an error here, while for a single
          // character it is passed back as false for the caller to judge.
          if (*p == '\0' || (single && *p == '\''))
            return false;
          report_error("Invalid control sequence");
        }
      *out += static_cast<char>(code & 0xff);
      while (*p == ' ' || *p == '\t')
        p++;
      // Only strings may list several codes: ^(65,66) appends "AB". With "single" set, a comma
      // falls through to the error below, so success means exactly one byte was appended.
      if (*p == ',' && !single)
        {
          p++;
          continue;
        }
      if (*p == ')')
        {
          *cursor = p + 1;
          return true;
        }
      *cursor = p;
      if (*p == '\0' || *p == '"' || *p == '\'')
        return false;
      report_error("Invalid control sequence");
    }
}

static bool read_string_literal (const char **cursor)
{
  const char *p = *cursor;
  // Either quote character may open the string, and only the same one closes it; the other is
  // ordinary text inside.
  char quote = *p++;
  std::string text;
  for (;;)
    {
      if (*p == '\0')
        return false;
      if (*p == quote)
        {
          // A doubled quote stands for one quote character and does not end the string.
          if (p[1] == quote)
            {
              text += quote;
              p += 2;
              continue;
            }
          p++;
          break;
        }
      if (*p == '^')
        {
          if (p[1] == '^')
            {
              text += '^';
              p += 2;
              continue;
            }
          if (p[1] != '(')
            report_error("Invalid control sequence");
          p += 2;
          // A false result at the end of the text means an unclosed string, which is no string
          // token; at a quote it means the control sequence was left open, which is an error.
          if (!read_control_sequence(&p, &text, false))
            {
              if (*p == '\0')
                return false;
              report_error("Invalid control sequence");
            }
          continue;
        }
      text += *p++;
    }
  // One character in single quotes is a character literal, so 'a' is refused here and ch_lex tries
  // read_character_literal next. 'ab' and the empty '' remain strings. Nothing has been stored
  // yet, so the refusal leaves no trace.
  if (quote == '\'' && text.size() == 1)
    return false;
  lex_value.text = text;
  *cursor = p;
  return true;
}

static bool read_character_literal (const char **cursor)
{
  const char *p = *cursor;
  int64_t code = 0;
  // The form with a hexadecimal code: C'41' is 65. If digits or the closing quote are missing,
  // false is returned and ch_lex can still read the "c" as the start of a name.
  if ((p[0] == 'C' || p[0] == 'c') && p[1] == '\'')
    {
      p += 2;
      uint64_t number = 0;
      if (!read_digits(&p, 16, &number) || *p != '\'')
        return false;
      code = static_cast<int64_t>(number & 0xff);
      p++;
    }
  else if (p[0] == '\'')
    {
      p++;
      if (*p == '\0')
        return false;
      // Both quotes are needed here: the pair stands for one quote character, and the literal's
      // own closing quote is checked further down.
      if (p[0] == '\'' && p[1] == '\'')
        {
          code = '\'';
          p += 2;
        }
      else if (p[0] == '^' && p[1] == '^')
        {
          code = '^';
          p += 2;
        }
      else if (p[0] == '^' && p[1] == '(')
        {
          p += 2;
          std::string one;
          if (!read_control_sequence(&p, &one, true))
            return false;
          // "one" holds exactly one byte, since "single" was set. The cast keeps codes of 128 and
          // up positive.
          code = static_cast<unsigned char>(one[0]);
        }
      else if (p[0] == '^')
        report_error("Invalid control sequence");
      else
        code = static_cast<unsigned char>(*p++);
      if (*p != '\'')
        return false;
      p++;
    }
  else
    return false;
  lex_value.number = code;
  lex_value.type = builtin_chill_char;
  *cursor = p;
  return true;
}

// ---- The lexer ----------------------------------------------------------------------

static bool name_start (char c)
{
  // The cast matters: isalpha is undefined for negative values, which a plain char can have.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

static bool name_char (char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

static int classify_name (const char *start, int length)
{
  std::string name = token_copy_to_name_buffer(start, length);
  std::string lower = name;
  for (char &c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Keywords are tried before symbols, so a symbol spelled like a keyword is not found here. Field
  // names are not affected, because ch_lex reads the name after a "." without calling this
  // function.
  for (const auto &keyword : chill_keywords)
    if (lower == keyword.text)
      return keyword.token;
  if (lower == "true" || lower == "false")
    {
      lex_value.number = lower == "true";
      return CH_BOOLEAN;
    }
  const block *found_in = nullptr;
  // The spelling as typed wins; the lower-case form is tried only when that finds nothing.
  const symbol *sym = lang_lookup_symbol(name.c_str(), parse_context_block, nullptr, &found_in);
  if (!sym && lower != name)
    sym = lang_lookup_symbol(lower.c_str(), parse_context_block, nullptr, &found_in);
  if (!sym)
    {
      if (!lang_any_symbols_loaded())
        report_error("No symbol table is loaded.  Use the \"file\" command.");
      report_error("No symbol \"%s\" in current context.", name.c_str());
    }
  lex_value.sym = sym;
  // The symbol's storage class picks the token, and through it the grammar rule: modes lead to
  // casts, tuples and type names, while locations and procedures become variables.
  switch (sym->address_class)
    {
    case LOC_UNDEFINED:
    case LOC_CONSTANT_BYTES:
    case LOC_OPTIMIZED_AWAY:
      report_error("Symbol \"%s\" names no location.", name.c_str());
    case LOC_UNRESOLVED:
      report_error("unhandled SYMBOL_CLASS in ch_lex()");
    case LOC_CONSTANT_INT:
    case LOC_STATIC:
    case LOC_CODE_LABEL:
      return CH_LOCATION_NAME;
    case LOC_TYPE:
      lex_value.type = lang_symbol_type(sym);
      return CH_MODE_NAME;
    case LOC_FUNCTION:
      return CH_PROCEDURE_NAME;
    default:
      // The remaining classes also report the block in which the name was found; the constant,
      // static and label cases above do not.
      parse_note_innermost_block(found_in);
      return CH_LOCATION_NAME;
    }
}

static int ch_lex ()
{
  // A reference to the shared cursor: a reader that succeeds moves parse_cursor itself, and one
  // that returns false leaves it for the next to try.
  const char *&p = parse_cursor;
  while (std::isspace(static_cast<unsigned char>(*p)))
    p++;
  char c = *p;
  // Must come before the strchr tests below, because strchr also finds the terminating NUL and
  // would take the end of the text for punctuation.
  if (c == '\0')
    return CH_END;
  if (std::strchr(";()*+,!=[]", c))
    {
      p++;
      return c;
    }
  // Tried before names, since C'41' starts like one.
  if ((c == 'C' || c == 'c') && read_character_literal(&p))
    return CH_CHARACTER;
  if (c == '$')
    {
      const char *start = p++;
      while (name_char(*p) || *p == '$')
        p++;
      // The reference is appended to the expression while it is being lexed, not when the parser
      // consumes it. So the parser must not look ahead to a "$" token before everything to its
      // left has been appended.
      expression_append_dollar_ref(start, static_cast<int>(p - start));
      return CH_VARIABLE;
    }
  if (c == '"' || c == '\'')
    {
      // The order matters for single quotes: read_string_literal refuses a one-character text,
      // which then goes to read_character_literal. If both refuse, the quote ends up as
      // CH_ILLEGAL.
      if (read_string_literal(&p))
        return CH_STRING;
      if (c == '\'' && read_character_literal(&p))
        return CH_CHARACTER;
    }
  static const struct { const char *text; int token; } pairs[] = {
    { ":=", CH_ASSIGN }, { "//", CH_CONCAT }, { "->", CH_ARROW }, { "/=", CH_NOT_EQUAL },
    { "<=", CH_LESS_EQUAL }, { ">=", CH_GREATER_EQUAL },
  };
  // Pairs are tried before the single characters below; otherwise ":=" would be read as ":" and
  // then "=".
  for (const auto &pair : pairs)
    if (p[0] == pair.text[0] && p[1] == pair.text[1])
      {
        p += 2;
        return pair.token;
      }
  if (std::strchr("-/:<>", c))
    {
      p++;
      return c;
    }
  // Floats come before integers, or "1.5" would yield the integer 1. Integers and bit strings come
  // before names, because H'1F and B'101' begin with a letter.
  if (read_float_literal(&p, &lex_value.real))
    return CH_FLOAT;
  uint64_t number = 0;
  if (read_integer_literal(&p, &number))
    {
      lex_value.number = static_cast<int64_t>(number);
      // The value picks the type: 2147483647 is an int, 2147483648 a long long.
      lex_value.type = number <= INT32_MAX ? builtin_int : builtin_long_long;
      return CH_INTEGER;
    }
  if (read_bit_string(&p))
    return CH_BIT_STRING;
  if (name_start(c))
    {
      const char *start = p;
      while (name_char(*p))
        p++;
      return classify_name(start, static_cast<int>(p - start));
    }
  if (c == '.')
    {
      p++;
      while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
      // Blanks are allowed between the "." and the name. The name keeps its spelling and is not
      // looked up, as it belongs to whatever stands on its left.
      if (name_start(*p))
        {
          const char *start = p;
          while (name_char(*p))
            p++;
          lex_value.text.assign(start, static_cast<size_t>(p - start));
          return CH_FIELD_NAME;
        }
      return '.';
    }
  // The character is passed over and returned as a token that no rule accepts, so the parse ends
  // in a syntax error.
  p++;
  return CH_ILLEGAL;
}

// ---- The lookahead ------------------------------------------------------------------

namespace {

struct slot {
  bool full = false;
  int token = 0;
  chill_value value;
};

// Full slots form an unbroken run from slot 0, the current token. parse_cursor stands after the
// last token read ahead, so the text quoted in error messages may begin beyond the current token.
slot lookahead[3];
int nesting = 0;

int peek (int i)
{
  if (i > 2)
    report_fatal("internal error - too much lookahead");
  // Fills the gaps from the front, which keeps tokens in the order of the text.
  for (int k = 0; k <= i; k++)
    if (!lookahead[k].full)
      {
        lookahead[k].token = ch_lex();
        lookahead[k].value = lex_value;
        lookahead[k].full = true;
      }
  return lookahead[i].token;
}

int current () { return peek(0); }

// The reference is to slot 0, which consume() overwrites; callers must use or copy what they need
// before consuming.
const chill_value &current_value ()
{
  peek(0);
  return lookahead[0].value;
}

void consume ()
{
  lookahead[0] = std::move(lookahead[1]);
  lookahead[1] = std::move(lookahead[2]);
  // Moving from a slot does not clear its "full" flag, so the last one is emptied explicitly.
  // Without this, peek() would return an old token again.
  lookahead[2] = slot{};
}

bool accept (int token)
{
  if (current() != token)
    return false;
  consume();
  return true;
}

void expect (int token, const char *message)
{
  if (accept(token))
    return;
  if (message)
    report_error("%s", message);
  // A named token has no character to print, so it gets the short message.
  if (token >= 256)
    report_error("syntax error");
  report_error("syntax error - expected a '%c' here \"%s\"", token, parse_cursor);
}

// For a token the caller has already checked; a mismatch is a mistake in the parser and not in the
// text, hence the fatal error.
void expect_seen (int token)
{
  if (!accept(token))
    report_fatal("internal parser error - expected token %d", token);
}

// One level deeper for a nested construct; the guard gives it back.
struct nesting_guard {
  nesting_guard ()
  {
    // A level counted by a guard whose constructor ends in the error is not given back by its
    // destructor; chill_grammar_parse resets the count for the next parse.
    if (++nesting > CHILL_GRAMMAR_MAX_NESTING)
      report_error("parser stack overflow");
  }
  ~nesting_guard () { nesting--; }
  nesting_guard (const nesting_guard &) = delete;
  nesting_guard &operator= (const nesting_guard &) = delete;
};

// Code is appended in postfix order, so the value to cast must already be there. An element with
// data has its opcode on both sides of the data, a form the literals, names and index lists here
// share.
void emit_cast (type_node *type)
{
  expression_append_opcode(OP_CAST_TO);
  expression_append_type(type);
  expression_append_opcode(OP_CAST_TO);
}

void emit_named (int opcode, const std::string &name)
{
  expression_append_opcode(opcode);
  expression_append_string(name.data(), static_cast<int>(name.size()));
  expression_append_opcode(opcode);
}

// ---- The parser ---------------------------------------------------------------------

void parse_expression ();
void parse_level1 ();
void parse_primary ();

void parse_argument ()
{
  // A parenthesised tuple is a whole argument: this returns right after ")", so no operator or
  // index can follow it. Other arguments start at level 1, which leaves out a bare ":=".
  if (current() == '(' && peek(1) == '[')
    {
      nesting_guard guard;
      consume();
      parse_expression();
      expect(')', "missing ')'");
      return;
    }
  parse_level1();
}

void parse_parenthesised_operand ()
{
  expect('(', nullptr);
  parse_expression();
  expect(')', "missing right parenthesis");
}

void parse_tuple_element (type_node *mode)
{
  if (current() == CH_FIELD_NAME)
    {
      std::vector<std::string> names;
      for (;;)
        {
          if (current() != CH_FIELD_NAME)
            report_error("expected a field name here `%s'", parse_cursor);
          names.push_back(current_value().text);
          consume();
          if (accept(','))
            continue;
          if (current() == ':')
            break;
          report_error("syntax error near `%s' in named record tuple element", parse_cursor);
        }
      expect_seen(':');
      parse_expression();
      // The value comes first, then the labels from last to first: ".a, .b: 5" appends 5, the
      // label b, then the label a.
      for (size_t k = names.size(); k-- > 0;)
        emit_named(OP_LABELED_FIELD, names[k]);
      return;
    }
  if (current() == '(' && peek(1) == '*')
    {
      consume();
      consume();
      // The bounds come from the array mode in front of the tuple, so without a mode there is
      // nothing to expand "(*)" into.
      if (!mode)
        report_error("(*) only possible with modename in front of tuple (mode[..])");
      type_node *resolved = type_resolve(mode);
      if (resolved->code != TYPE_CODE_ARRAY)
        report_error("(*) in invalid context");
      int64_t low = 0, high = 0;
      if (resolved->nfields < 1 || discrete_type_bounds(resolved->fields[0].type, &low, &high) < 0)
        report_error("cannot determine bounds for (*)");
      // "(*)" becomes an explicit range: for an index of 1 to 5 it appends 1, 5 and
      // OP_RANGE_COLON, as if (1:5) had been written.
      type_node *index = resolved->fields[0].type;
      expression_append_integer_literal(index, low);
      expression_append_integer_literal(index, high);
      expression_append_opcode(OP_RANGE_COLON);
      expect(')', "missing ')' after '*' case label list");
    }
  else if (current() == '(' && peek(1) != '[')
    {
      nesting_guard guard;
      consume();
      // Labels are joined pairwise, so n of them give n - 1 OP_SEQUENCE: "(1, 3:5)" appends 1, 3,
      // 5, OP_RANGE_COLON, OP_SEQUENCE.
      bool first = true;
      for (;;)
        {
          parse_expression();
          if (accept(':'))
            {
              parse_expression();
              expression_append_opcode(OP_RANGE_COLON);
            }
          if (!first)
            expression_append_opcode(OP_SEQUENCE);
          first = false;
          if (!accept(','))
            break;
        }
      expect(')', nullptr);
    }
  else
    parse_argument();
  // The same opcode joins a label list to its value and the two ends of a range.
  if (accept(':'))
    {
      parse_argument();
      expression_append_opcode(OP_RANGE_COLON);
    }
}

void parse_tuple (type_node *mode)
{
  nesting_guard guard;
  // The resolved mode serves the checks and the "(*)" bounds; the cast at the end gets the mode as
  // it was named.
  type_node *resolved = mode ? type_resolve(mode) : nullptr;
  expect_seen('[');
  // Begin and end must pair up on every successful path, since a tuple or call nested in an
  // element counts its own arguments in the same parse_call_arg_count.
  call_args_begin();
  if (current() != ']')
    for (;;)
      {
        parse_tuple_element(resolved);
        parse_call_arg_count++;
        if (current() == ']')
          break;
        if (!accept(','))
          report_error("bad syntax in tuple");
      }
  expect(']', "missing ']' after tuple");
  int count = call_args_end();
  expression_append_opcode(OP_ARRAY_LITERAL);
  // The bounds of the literal, counted from 0: three elements give 0 and 2, an empty tuple gives 0
  // and -1.
  expression_append_integer(0);
  expression_append_integer(count - 1);
  expression_append_opcode(OP_ARRAY_LITERAL);
  if (mode)
    {
      if (resolved->code != TYPE_CODE_ARRAY && resolved->code != TYPE_CODE_STRUCT
          && resolved->code != TYPE_CODE_SET)
        report_error("invalid tuple mode");
      emit_cast(mode);
    }
}

// "(" mode-name ")" for SIZE, LOWER and UPPER: the mode, or null when the argument is
// anything else (then it is parsed as an argument and the cursor is past it).
type_node *parse_mode_or_argument ()
{
  expect('(', nullptr);
  type_node *mode = nullptr;
  // The ")" must follow at once. In SIZE(m(x)) the mode name begins a conversion, so it is parsed
  // as an argument.
  if (current() == CH_MODE_NAME && peek(1) == ')')
    {
      mode = current_value().type;
      consume();
    }
  else
    parse_argument();
  expect(')', "missing right parenthesis");
  return mode;
}

void parse_literal ()
{
  // "v" refers to the current slot, so the token is consumed only after its value has been
  // appended.
  const chill_value &v = current_value();
  switch (current())
    {
    case CH_INTEGER:
    case CH_CHARACTER:
      expression_append_integer_literal(v.type, v.number);
      break;
    case CH_STRING:
      expression_append_opcode(OP_STRING_LITERAL);
      expression_append_string(v.text.data(), static_cast<int>(v.text.size()));
      expression_append_opcode(OP_STRING_LITERAL);
      break;
    case CH_BIT_STRING:
      expression_append_opcode(OP_BITSTRING_LITERAL);
      expression_append_bitstring(reinterpret_cast<const unsigned char *>(v.text.data()),
                                  v.bit_count);
      expression_append_opcode(OP_BITSTRING_LITERAL);
      break;
    default:
      report_fatal("internal parser error - expected token %d", CH_STRING);
    }
  consume();
}

void parse_builtin_primary (int token)
{
  switch (token)
    {
    case KW_NUM:
      consume();
      parse_parenthesised_operand();
      emit_cast(builtin_int);
      return;
    case KW_PRED:
    case KW_SUCC:
    case KW_ABS:
      consume();
      // The operand is parsed before the refusal, so a syntax error inside it is reported first.
      parse_parenthesised_operand();
      report_error("not implemented:  %s builtin function",
                   token == KW_PRED ? "PRED" : token == KW_SUCC ? "SUCC" : "ABS");
    case KW_CARD: case KW_MAX: case KW_MIN: case KW_ADDR: case KW_LENGTH:
      consume();
      parse_parenthesised_operand();
      expression_append_opcode(token == KW_CARD ? OP_CARDINALITY
                               : token == KW_MAX ? OP_CHILL_MAX
                               : token == KW_MIN ? OP_CHILL_MIN
                               : token == KW_ADDR ? OP_ADDRESS_OF : OP_LENGTH_OF);
      return;
    case KW_SIZE:
      {
        consume();
        // A mode gives its length as a constant at once. For anything else the argument's code has
        // already been appended, and the operator is put after it.
        if (type_node *mode = parse_mode_or_argument())
          expression_append_integer_literal(builtin_int, type_resolve(mode)->length);
        else
          expression_append_opcode(OP_SIZE_OF);
        return;
      }
    case KW_LOWER:
    case KW_UPPER:
      {
        consume();
        int opcode = token == KW_LOWER ? OP_LOWER_BOUND : OP_UPPER_BOUND;
        if (type_node *mode = parse_mode_or_argument())
          {
            type_node *bound_type = nullptr;
            // The bound of a mode is worked out now and appended as a constant with its own type;
            // other arguments leave the work to the operator.
            int64_t bound = chill_mode_bound(opcode, mode, &bound_type);
            expression_append_integer_literal(bound_type, bound);
          }
        else
          expression_append_opcode(opcode);
        return;
      }
    case KW_ARRAY:
      {
        consume();
        expect('(', nullptr);
        expect(')', nullptr);
        if (current() != CH_MODE_NAME)
          report_error("missing MODENAME after ARRAY()");
        type_node *element = current_value().type;
        consume();
        parse_parenthesised_operand();
        // The 0 to 0 range only gives the array an index type; marking the upper bound as
        // assumed-size says that the length is not known from it.
        type_node *range = type_new_range(nullptr, builtin_int, 0, 0);
        type_node *array = type_new_array(nullptr, element, range);
        array->upper_bound_kind = BOUND_ASSUMED_SIZE;
        emit_cast(array);
        return;
      }
    default:
      // parse_primary_head sends every token it does not know here, so this is the error for any
      // token that cannot start an operand.
      report_error("invalid expression syntax at `%s'", parse_cursor);
    }
}

void parse_primary_head ()
{
  int token = current();
  const chill_value &v = current_value();
  switch (token)
    {
    case '(':
      {
        nesting_guard guard;
        consume();
        parse_expression();
        expect(')', "missing right parenthesis");
        return;
      }
    case '[':
      parse_tuple(nullptr);
      return;
    case CH_INTEGER:
    case CH_CHARACTER:
    case CH_STRING:
    case CH_BIT_STRING:
      parse_literal();
      return;
    case CH_BOOLEAN:
      expression_append_opcode(OP_BOOLEAN_LITERAL);
      expression_append_integer(v.number);
      expression_append_opcode(OP_BOOLEAN_LITERAL);
      consume();
      return;
    case CH_FLOAT:
      expression_append_opcode(OP_FLOAT_LITERAL);
      expression_append_type(builtin_double);
      expression_append_float(extended_from_host(v.real));
      expression_append_opcode(OP_FLOAT_LITERAL);
      consume();
      return;
    case CH_PROCEDURE_NAME:
    case CH_LOCATION_NAME:
      expression_append_variable(nullptr, v.sym);
      consume();
      return;
    case KW_NULL:
      expression_append_integer_literal(pointer_type_to(builtin_void), 0);
      consume();
      return;
    case CH_MODE_NAME:
      {
        // Copied out because consume() replaces the value that "v" refers to.
        type_node *mode = v.type;
        consume();
        if (current() == '(')
          {
            parse_parenthesised_operand();
            emit_cast(mode);
          }
        else if (current() == '[')
          parse_tuple(mode);
        else
          report_error("typename in invalid context");
        return;
      }
    case CH_VARIABLE:
      // Nothing to append: ch_lex did that when it read the "$" reference.
      consume();
      return;
    default:
      parse_builtin_primary(token);
    }
}

void parse_primary ()
{
  parse_primary_head();
  // Postfix forms pile up from left to right, as in a(1).b->. Each "break" leaves only the switch
  // and goes round again; a token that continues nothing returns.
  for (;;)
    switch (current())
      {
      case '(':
        {
          nesting_guard guard;
          consume();
          call_args_begin();
          int next = current();
          // Leaves room for an empty list, as in "f()".
          if (next != ')' && next != ',' && next != ':')
            {
              parse_argument();
              parse_call_arg_count++;
            }
          if (current() == KW_UP || current() == ':')
            {
              // A slice has either its end or a length after the start: "a(2:5)" appends a, 2, 5,
              // OP_SLICE, and "a(2 UP 3)" ends in OP_SLICE_COUNT.
              int opcode = current() == KW_UP ? OP_SLICE_COUNT : OP_SLICE;
              consume();
              parse_expression();
              expect(')', "expected ')' to terminate slice");
              // The count is not needed for a slice, but the call still has to close the
              // call_args_begin above.
              call_args_end();
              expression_append_opcode(opcode);
              break;
            }
          while (accept(','))
            {
              parse_argument();
              parse_call_arg_count++;
            }
          expect(')', nullptr);
          int count = call_args_end();
          // Calls and array indexing look the same here and share one opcode: "f(x, y)" appends f,
          // x, y and a count of 2.
          expression_append_opcode(OP_MULTI_INDEX);
          expression_append_integer(count);
          expression_append_opcode(OP_MULTI_INDEX);
          break;
        }
      case CH_CHARACTER:
      case CH_STRING:
      case CH_BIT_STRING:
        // A literal directly after an operand acts as a single argument in parentheses and yields
        // the same code.
        parse_literal();
        expression_append_opcode(OP_MULTI_INDEX);
        expression_append_integer(1);
        expression_append_opcode(OP_MULTI_INDEX);
        break;
      case CH_FIELD_NAME:
        emit_named(OP_MEMBER, current_value().text);
        consume();
        break;
      case CH_ARROW:
        consume();
        if (current() == CH_MODE_NAME)
          {
            // "p->m" first casts p to a pointer to the mode m and then dereferences it; a plain
            // "p->" keeps the pointer's own type.
            emit_cast(pointer_type_to(current_value().type));
            consume();
          }
        expression_append_opcode(OP_DEREFERENCE);
        break;
      default:
        return;
      }
}

void parse_operand ()
{
  // In front of an operand the arrow takes an address, while after one parse_primary reads it as a
  // dereference. Postfix forms bind tighter: "->a(1)" is the address of a(1).
  if (accept(CH_ARROW))
    {
      nesting_guard guard;
      parse_primary();
      expression_append_opcode(OP_ADDRESS_OF);
      return;
    }
  parse_primary();
}

void parse_level6 ()
{
  // One sign or NOT per operand, binding tighter than every binary operator: "NOT a = b" compares
  // NOT a with b. A second prefix needs parentheses.
  if (current() == '-' || current() == KW_NOT)
    {
      nesting_guard guard;
      int opcode = current() == '-' ? OP_NEGATE : OP_NOT;
      consume();
      parse_operand();
      expression_append_opcode(opcode);
      return;
    }
  parse_operand();
}

// One left-associative level: its operands from "next", its operators from "table".
struct level_operator { int token; int opcode; };

template <size_t N>
void parse_binary_level (void (*next) (), const level_operator (&table)[N])
{
  next();
  for (;;)
    {
      int token = current();
      // Zero means that no row matched, so an opcode listed in a table must not be zero.
      int opcode = 0;
      for (const auto &row : table)
        if (row.token == token)
          opcode = row.opcode;
      if (!opcode)
        return;
      consume();
      next();
      // Appending after each right operand makes the level left-associative: "a - b - c" gives a,
      // b, OP_SUBTRACT, c, OP_SUBTRACT.
      expression_append_opcode(opcode);
    }
}

void parse_level5 ()
{
  static const level_operator table[] = {
    { '*', OP_MULTIPLY }, { '/', OP_DIVIDE }, { KW_MOD, OP_MODULO }, { KW_REM, OP_REMAINDER },
  };
  // Operands come from the next tighter level, which is what sets precedence: "1 + 2 * 3" appends
  // 1, 2, 3, OP_MULTIPLY, OP_ADD.
  parse_binary_level(parse_level6, table);
}

void parse_level4 ()
{
  static const level_operator table[] = {
    { '+', OP_ADD }, { '-', OP_SUBTRACT }, { CH_CONCAT, OP_CONCATENATE },
  };
  parse_binary_level(parse_level5, table);
}

void parse_level3 ()
{
  static const level_operator table[] = {
    { KW_IN, OP_IN_SET }, { '<', OP_LESS_THAN }, { '=', OP_EQUAL_TO }, { '>', OP_GREATER_THAN },
    { CH_NOT_EQUAL, OP_NOT_EQUAL_TO }, { CH_GREATER_EQUAL, OP_GREATER_OR_EQUAL },
    { CH_LESS_EQUAL, OP_LESS_OR_EQUAL },
  };
  parse_binary_level(parse_level4, table);
}

void parse_level2 ()
{
  static const level_operator table[] = { { KW_AND, OP_BIT_AND }, { KW_ANDIF, OP_AND_THEN } };
  parse_binary_level(parse_level3, table);
}

void parse_level1 ()
{
  // These three share one level, so "a OR b XOR c" groups as (a OR b) XOR c, while AND and ANDIF
  // bind tighter.
  static const level_operator table[] = {
    { KW_OR, OP_BIT_OR }, { KW_ORIF, OP_OR_ELSE }, { KW_XOR, OP_BIT_XOR },
  };
  parse_binary_level(parse_level2, table);
}

void parse_expression ()
{
  parse_level1();
  if (accept(CH_ASSIGN))
    {
      nesting_guard guard;
      // Recursion makes ":=" right-associative: "a := b := c" appends a, b, c and then
      // OP_ASSIGN_TO twice. The guard above counts each link of the chain as a level.
      parse_expression();
      expression_append_opcode(OP_ASSIGN_TO);
    }
}

}  // namespace

// ---- Entry points -------------------------------------------------------------------

int chill_grammar_parse ()
{
  // Tokens and nesting left by an earlier parse, perhaps one that ended in an error, must not leak
  // into this one.
  for (slot &s : lookahead)
    s = slot{};
  nesting = 0;
  // A mode name that is the whole text stands for the type itself. This has to be decided first,
  // because parse_primary_head rejects a mode name with nothing after it.
  if (current() == CH_MODE_NAME && peek(1) == CH_END)
    {
      expression_append_opcode(OP_TYPE_NAME);
      expression_append_type(current_value().type);
      expression_append_opcode(OP_TYPE_NAME);
      consume();
      return 0;
    }
  parse_expression();
  if (current() == CH_END)
    return 0;
  if (current() == ',' && parse_stop_at_comma)
    {
      // Steps back so that the caller finds the cursor on the comma. One character is enough
      // because nothing beyond the comma has been read ahead.
      parse_cursor--;
      return 0;
    }
  report_error("Junk after end of expression.");
}

// Empty because the parser reports each syntax error itself, at the point where it finds it.
void chill_grammar_error (const char *)
{
}
