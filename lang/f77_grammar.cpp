// lang/f77_grammar.cpp: the expression grammar of Fortran 77: the lexer (dot words, type
// words, quoted strings), the number reader, the parser and the syntax error.
//
// Like the C grammar, the parser is written by hand: recursive descent for the prefix,
// primary and postfix forms and for types, and one operator-precedence loop for the
// two-operand operators, so long chains take no stack depth.  Nesting is limited to
// F77_GRAMMAR_MAX_NESTING levels and then ends with "parser stack overflow".  Every
// reduction writes the postfix elements a table-driven grammar would.
//
// Divisions: tokens; the number reader; the lexer; the parser (names, types, primaries and
// postfix forms, prefix forms, binary operators, the start); the entry points.
#include "lang/parse.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory.h"
#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/settings.h"

// ---- Tokens -------------------------------------------------------------------------

namespace {
enum f77_token : int {
  TOK_END = 0,
  INT = 258, FLOAT, STRING_LITERAL, BOOLEAN_LITERAL, NAME, TYPENAME, NAME_OR_INT, SIZEOF,
  ERROR, INT_KEYWORD, INT_S2_KEYWORD, LOGICAL_S1_KEYWORD, LOGICAL_S2_KEYWORD, LOGICAL_KEYWORD,
  REAL_KEYWORD, REAL_S8_KEYWORD, REAL_S16_KEYWORD, COMPLEX_S8_KEYWORD, COMPLEX_S16_KEYWORD,
  COMPLEX_S32_KEYWORD, CHARACTER, BOOL_AND, BOOL_OR, BOOL_NOT, EQUAL, NOTEQUAL, LESSTHAN,
  GREATERTHAN, LEQ, GEQ, VARIABLE,
};

struct counted_text {
  const char *text;
  int length;
};

// What a token carries; each kind fills the part it needs.
struct token_value {
  struct { int64_t value; type_node *type; } typed_int;   // INT, BOOLEAN_LITERAL
  extended_float typed_float;                             // FLOAT
  counted_text string;                                    // STRING_LITERAL
  struct {
    counted_text name;
    const symbol *sym;                                    // or null
    const block *found_in;
  } symbol_token;                                         // NAME, NAME_OR_INT
  struct { counted_text name; type_node *type; } type_token;   // TYPENAME
};
}

static token_value lex_value;               // the value of the token last lexed

// ---- The number reader ---------------------------------------------------------------

// The integer part of the number reader: "text" of "length" characters in the input
// radix or the base its prefix names.  ERROR for a bad digit or a letter other than a
// final "l" or "u".  A value that does not fit 32 bits is reported through the range
// check ("Overflow on numeric constant."), which unwinds when the check is on.
static int f77_read_integer (const char *text, int length, token_value *out)
{
  int base = input_radix;
  const char *p = text;
  int remaining = length;
  if (p[0] == '0')
    {
      char second = remaining > 1 ? static_cast<char>(p[1] | 0x20) : '\0';
      if ((second == 'd' || second == 't' || second == 'x') && remaining >= 3)
        {
          base = second == 'x' ? 16 : 10;
          p += 2;
          remaining -= 2;
        }
      else
        base = 8;
    }
  uint64_t value = 0;
  bool is_long = false, is_unsigned = false, overflow = false;
  for (int i = 0; i < remaining; i++)
    {
      int c = p[i] | 0x20;
      if (c == 'l' || c == 'u')
        {
          if (i != remaining - 1)
            return ERROR;
          (c == 'l' ? is_long : is_unsigned) = true;
          continue;
        }
      int digit;
      if (p[i] >= '0' && p[i] <= '9')
        digit = p[i] - '0';
      else if (c >= 'a' && c <= 'z')
        digit = c - 'a' + 10;
      else
        return ERROR;
      if (digit >= base)
        return ERROR;
      uint64_t shifted;
      if (__builtin_mul_overflow(value, static_cast<uint64_t>(base), &shifted)
          || __builtin_add_overflow(shifted, static_cast<uint64_t>(digit), &value))
        overflow = true;
      if (value >> 32)
        overflow = true;
    }
  if (overflow && range_check != CHECK_OFF)
    range_check_report("Overflow on numeric constant.");
  bool unsigned_form = is_unsigned || overflow || (value & (1ULL << 31));
  out->typed_int.value = static_cast<int64_t>(value & 0xffffffffu);
  if (!unsigned_form && (value & (1ULL << 31)) == 0)
    out->typed_int.value = static_cast<int64_t>(value);
  if (is_long)
    out->typed_int.type = unsigned_form ? builtin_unsigned_long : builtin_long;
  else
    out->typed_int.type = unsigned_form ? builtin_unsigned_int : builtin_int;
  return INT;
}

// Reads the "length" characters at "text" as a number: INT or FLOAT with "out" filled, or
// ERROR.  "parsed_float": the lexer saw a point or an exponent letter ("e" or "d").  The
// conversion is the C locale's whatever the host's locale, and text the conversion does
// not take whole ("1.5x") is no number.
static int f77_grammar_number (const char *text, int length, bool parsed_float, token_value *out)
{
  if (!parsed_float)
    return f77_read_integer(text, length, out);
  std::string copy(text, length);
  for (char &c : copy)
    if (c == 'd' || c == 'D')
      c = 'e';
  double number = 0;
  auto [end, status] = std::from_chars(copy.data(), copy.data() + copy.size(), number);
  if (status == std::errc::invalid_argument || end != copy.data() + copy.size())
    return ERROR;
  out->typed_float = extended_from_host(number);
  return FLOAT;
}

// ---- The lexer ----------------------------------------------------------------------

struct word_token {
  const char *text;
  int token;
  int value;                      // a logical constant's value
};

// The logical constants and the dot operators, in the order they are tried.
static const word_token dot_words[] = {
  { ".true.", BOOLEAN_LITERAL, 1 }, { ".TRUE.", BOOLEAN_LITERAL, 1 },
  { ".false.", BOOLEAN_LITERAL, 0 }, { ".FALSE.", BOOLEAN_LITERAL, 0 },
  { ".and.", BOOL_AND, 0 }, { ".AND.", BOOL_AND, 0 }, { ".or.", BOOL_OR, 0 },
  { ".OR.", BOOL_OR, 0 }, { ".not.", BOOL_NOT, 0 }, { ".NOT.", BOOL_NOT, 0 },
  { ".eq.", EQUAL, 0 }, { ".EQ.", EQUAL, 0 }, { ".eqv.", EQUAL, 0 },
  { ".NEQV.", NOTEQUAL, 0 }, { ".neqv.", NOTEQUAL, 0 }, { ".EQV.", EQUAL, 0 },
  { ".ne.", NOTEQUAL, 0 }, { ".NE.", NOTEQUAL, 0 }, { ".le.", LEQ, 0 }, { ".LE.", LEQ, 0 },
  { ".ge.", GEQ, 0 }, { ".GE.", GEQ, 0 }, { ".gt.", GREATERTHAN, 0 },
  { ".GT.", GREATERTHAN, 0 }, { ".lt.", LESSTHAN, 0 }, { ".LT.", LESSTHAN, 0 },
};

// The type words; each matches only a whole name equal to it.
static const word_token type_words[] = {
  { "complex_16", COMPLEX_S16_KEYWORD, 0 }, { "complex_32", COMPLEX_S32_KEYWORD, 0 },
  { "character", CHARACTER, 0 }, { "integer_2", INT_S2_KEYWORD, 0 },
  { "logical_1", LOGICAL_S1_KEYWORD, 0 }, { "logical_2", LOGICAL_S2_KEYWORD, 0 },
  { "complex_8", COMPLEX_S8_KEYWORD, 0 }, { "integer", INT_KEYWORD, 0 },
  { "logical", LOGICAL_KEYWORD, 0 }, { "real_16", REAL_S16_KEYWORD, 0 },
  { "complex", COMPLEX_S8_KEYWORD, 0 }, { "sizeof", SIZEOF, 0 },
  { "real_8", REAL_S8_KEYWORD, 0 }, { "real", REAL_KEYWORD, 0 },
};

// The string reader's buffer: it survives between parses and only grows.
static char *string_buffer = nullptr;
static size_t string_capacity = 0;

static bool is_name_char (int c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
         || c == '$';
}

// Characters that can start no token.
static bool is_bad_char (int c)
{
  return (c >= 1 && c <= 8) || (c >= 11 && c <= 31) || c == '"' || c == '#' || c == ';'
         || c == '\\' || c == '`' || c >= 127;
}

static int lex_number ()
{
  const char *start = parse_cursor;
  const char *p = start;
  bool hex = input_radix > 10, got_dot = false, got_e = false, got_d = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
    {
      p += 2;
      hex = true;
    }
  else if (p[0] == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D'))
    {
      p += 2;
      hex = false;
    }
  const char *exponent_letter = nullptr;
  for (;; p++)
    {
      if (!hex && !got_e && (*p == 'e' || *p == 'E'))
        {
          got_dot = got_e = true;
          exponent_letter = p;
        }
      else if (!hex && !got_d && (*p == 'd' || *p == 'D'))
        {
          got_dot = got_d = true;
          exponent_letter = p;
        }
      else if (!hex && !got_dot && *p == '.')
        got_dot = true;
      else if (exponent_letter && p == exponent_letter + 1 && (*p == '-' || *p == '+'))
        continue;
      else if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9')))
        break;
    }
  int length = static_cast<int>(p - start);
  int token = f77_grammar_number(start, length, got_dot, &lex_value);
  if (token == ERROR)
    report_error("Invalid number \"%.*s\".", length, start);
  parse_cursor = p;
  return token;
}

// A quoted string at the cursor: STRING_LITERAL with the buffer in the token value, or 0
// when the text ends first or the string is empty (the cursor does not move then).
static int lex_string ()
{
  const char *p = parse_cursor + 1;
  size_t count = 0;
  for (;;)
    {
      if (string_capacity - count < 2)
        {
          string_capacity += 64;
          string_buffer = static_cast<char *>(checked_realloc(string_buffer, string_capacity));
        }
      if (*p == '\0')
        return 0;
      if (*p == '\'')
        {
          if (p[1] != '\'')
            break;
          p++;                    // two quotes stand for one
        }
      string_buffer[count++] = *p++;
    }
  if (count == 0)
    return 0;
  string_buffer[count] = '\0';
  parse_cursor = p + 1;
  lex_value.string = { string_buffer, static_cast<int>(count) };
  return STRING_LITERAL;
}

// Type words, $-names and looked-up names, for a name at "name" of "length" characters
// (the cursor is already past it).
static int classify_name (const char *name, int length)
{
  for (const word_token &w : type_words)
    if (std::strlen(w.text) == static_cast<size_t>(length) && std::memcmp(w.text, name, length) == 0)
      return w.token;
  if (name[0] == '$')
    {
      expression_append_dollar_ref(name, length);
      return VARIABLE;
    }
  std::string text(name, length);
  const block *found_in = nullptr;
  const symbol *sym = lang_lookup_symbol(text.c_str(), parse_context_block, nullptr, &found_in);
  counted_text counted{ name, length };
  lex_value.symbol_token = { counted, sym, found_in };
  if (sym && lang_symbol_is_typedef(sym))
    {
      lex_value.type_token = { counted, lang_symbol_type(sym) };
      return TYPENAME;
    }
  if (type_node *builtin = language_builtin_type_by_name(text.c_str()))
    {
      lex_value.type_token = { counted, builtin };
      return TYPENAME;
    }
  int first = static_cast<unsigned char>(name[0]);
  if (!sym && input_radix > 10
      && ((first >= 'a' && first < 'a' + input_radix - 10)
          || (first >= 'A' && first < 'A' + input_radix - 10)))
    {
      token_value number;
      if (f77_grammar_number(name, length, false, &number) == INT)
        return NAME_OR_INT;
    }
  return NAME;
}

static int lex_name ()
{
  const char *start = parse_cursor;
  const char *p = start;
  while (is_name_char(static_cast<unsigned char>(*p)))
    p++;
  int length = static_cast<int>(p - start);
  if (length == 2 && start[0] == 'i' && start[1] == 'f')
    return TOK_END;               // "x if y": the expression ends before "if"
  parse_cursor = p;
  return classify_name(start, length);
}

static int f77_grammar_lex ()
{
  for (;;)
    {
      const char *p = parse_cursor;
      if (*p == '.')
        for (const word_token &w : dot_words)
          if (std::strncmp(p, w.text, std::strlen(w.text)) == 0)
            {
              parse_cursor += std::strlen(w.text);
              lex_value.typed_int = { w.value, nullptr };
              return w.token;
            }
      int c = static_cast<unsigned char>(*p);
      switch (c)
        {
        case '\0':
          return TOK_END;
        case ' ':
        case '\t':
        case '\n':
          parse_cursor++;
          continue;
        case '(':
          parse_paren_depth++;
          parse_cursor++;
          return c;
        case ')':
          if (parse_paren_depth == 0)
            return TOK_END;
          parse_paren_depth--;
          parse_cursor++;
          return c;
        case ',':
          if (parse_stop_at_comma && parse_paren_depth == 0)
            return TOK_END;
          parse_cursor++;
          return c;
        case '.':
          if (p[1] >= '0' && p[1] <= '9')
            return lex_number();
          parse_cursor++;
          return c;
        case '\'':
          if (int token = lex_string())
            return token;
          report_error("Invalid character '%c' in expression.", c);
        default:
          break;
        }
      if (c >= '0' && c <= '9')
        return lex_number();
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$')
        return lex_name();
      if (is_bad_char(c))
        report_error("Invalid character '%c' in expression.", c);
      parse_cursor++;
      return c;
    }
}

// ---- The parser ---------------------------------------------------------------------

namespace {
// The parser's position: the lookahead token and its value.
struct parser {
  int token;
  token_value value;
  int depth;                      // nesting of parenthesised and prefix forms
};
}

static parser P;

static void advance ()
{
  P.token = f77_grammar_lex();
  P.value = lex_value;
}

[[noreturn]] static void syntax_error ()
{
  f77_grammar_error("parse error");
}

static void expect (int token)
{
  if (P.token != token)
    syntax_error();
  advance();
}

// Entered by every form that nests; the matching leave() follows it.
static void enter ()
{
  if (++P.depth > F77_GRAMMAR_MAX_NESTING)
    f77_grammar_error("parser stack overflow");
}

static void leave ()
{
  P.depth--;
}

// ---- Names --------------------------------------------------------------------------

// `variable: name_not_typename`: the symbol, else the minimal symbol, else the error.
static void emit_named_variable (const token_value &value)
{
  const auto &t = value.symbol_token;
  if (t.sym)
    {
      if (lang_symbol_needs_frame(t.sym))
        parse_note_innermost_block(t.found_in);
      expression_append_variable(nullptr, t.sym);
      return;
    }
  std::string text(t.name.text, t.name.length);
  if (const msymbol *minimal = lang_lookup_minimal_symbol(text.c_str()))
    {
      expression_append_minimal_symbol(minimal);
      return;
    }
  if (!lang_any_symbols_loaded())
    report_error("No symbol table is loaded.  Use the \"file\" command.");
  report_error("No symbol \"%s\" in current context.", text.c_str());
}

// ---- Types --------------------------------------------------------------------------

// The Fortran builtin type a type word stands for, or null for another token.
static type_node *type_of_type_word (int token)
{
  switch (token)
    {
    case INT_KEYWORD: return f77_builtin_type("integer");
    case INT_S2_KEYWORD: return f77_builtin_type("integer*2");
    case CHARACTER: return f77_builtin_type("character");
    case LOGICAL_KEYWORD: return f77_builtin_type("logical*4");
    case LOGICAL_S2_KEYWORD: return f77_builtin_type("logical*2");
    case LOGICAL_S1_KEYWORD: return f77_builtin_type("logical*1");
    case REAL_KEYWORD: return f77_builtin_type("real");
    case REAL_S8_KEYWORD: return f77_builtin_type("real*8");
    case REAL_S16_KEYWORD: return f77_builtin_type("real*16");
    case COMPLEX_S8_KEYWORD: return f77_builtin_type("complex*8");
    case COMPLEX_S16_KEYWORD: return f77_builtin_type("complex*16");
    case COMPLEX_S32_KEYWORD: return f77_builtin_type("complex*32");
    default: return nullptr;
    }
}

static bool starts_type (int token)
{
  return token == TYPENAME || type_of_type_word(token);
}

static type_node *parse_type ();
static void parse_abs_decl ();

// The rest of a `func_mod` after its "(": ")" or a list of types and ")".
static void parse_func_mod_rest ()
{
  if (P.token != ')')
    {
      parse_type();
      while (P.token == ',')
        {
          advance();
          parse_type();
        }
    }
  expect(')');
  type_stack_push_marker(TYPE_MOD_FUNCTION);
}

static void parse_direct_abs_decl ()
{
  if (P.token != '(')
    syntax_error();
  advance();
  if (P.token == ')' || starts_type(P.token))
    parse_func_mod_rest();
  else
    {
      enter();
      parse_abs_decl();
      leave();
      expect(')');
    }
  while (P.token == '(')
    {
      advance();
      parse_func_mod_rest();
    }
}

static void parse_abs_decl ()
{
  if (P.token == '*' || P.token == '&')
    {
      type_modifier marker = P.token == '*' ? TYPE_MOD_POINTER : TYPE_MOD_REFERENCE;
      advance();
      if (P.token == '*' || P.token == '&' || P.token == '(')
        {
          enter();
          parse_abs_decl();
          leave();
        }
      type_stack_push_marker(marker);
      return;
    }
  parse_direct_abs_decl();
}

// `type`: a typebase and an abstract declarator.  Inside a cast "(" may start only a
// declarator, so a type is followed by "*", "&", "(" or its end.
static type_node *parse_type ()
{
  type_node *base = P.token == TYPENAME ? P.value.type_token.type : type_of_type_word(P.token);
  if (!base)
    syntax_error();
  advance();
  if (P.token != '*' && P.token != '&' && P.token != '(')
    return base;
  type_stack_push_marker(TYPE_MOD_END);
  parse_abs_decl();
  return type_stack_apply(base);
}

// ---- Primaries and postfix forms ----------------------------------------------------

static void parse_binary ();
static void parse_unary ();

// The argument list after "(": "(" arglist ")" with its count, as OP_F77_CALL_OR_INDEX.
static void parse_call_rest ()
{
  int count = 0;
  if (P.token != ')')
    {
      parse_binary();
      count = 1;
      if (P.token == ':')
        {
          advance();
          parse_binary();
          count = 2;
        }
      while (P.token == ',')
        {
          advance();
          parse_binary();
          count++;
        }
    }
  expect(')');
  expression_append_opcode(OP_F77_CALL_OR_INDEX);
  expression_append_integer(count);
  expression_append_opcode(OP_F77_CALL_OR_INDEX);
}

static void parse_postfix ()
{
  int nested = 0;
  while (P.token == '(')
    {
      advance();
      enter();
      nested++;
      parse_call_rest();
    }
  P.depth -= nested;
}

// "(" already read: a cast, a parenthesised expression or a complex literal.
static void parse_paren_rest ()
{
  enter();
  if (starts_type(P.token))
    {
      type_node *type = parse_type();
      expect(')');
      parse_unary();
      expression_append_opcode(OP_CAST_TO);
      expression_append_type(type);
      expression_append_opcode(OP_CAST_TO);
      leave();
      return;
    }
  parse_binary();
  if (P.token == ',')
    {
      advance();
      parse_binary();
      expression_append_opcode(OP_COMPLEX_LITERAL);
    }
  expect(')');
  leave();
  parse_postfix();
}

static void emit_string_literal (const counted_text &text)
{
  expression_append_opcode(OP_STRING_LITERAL);
  expression_append_string(text.text, text.length);
  expression_append_opcode(OP_STRING_LITERAL);
}

static void parse_primary ()
{
  switch (P.token)
    {
    case INT:
      expression_append_integer_literal(P.value.typed_int.type, P.value.typed_int.value);
      advance();
      break;
    case NAME_OR_INT:
      {
        token_value number;
        const counted_text &name = P.value.symbol_token.name;
        f77_grammar_number(name.text, name.length, false, &number);
        expression_append_integer_literal(number.typed_int.type, number.typed_int.value);
        advance();
        break;
      }
    case FLOAT:
      expression_append_opcode(OP_FLOAT_LITERAL);
      expression_append_type(f77_builtin_type("real*8"));
      expression_append_float(P.value.typed_float);
      expression_append_opcode(OP_FLOAT_LITERAL);
      advance();
      break;
    case BOOLEAN_LITERAL:
      expression_append_opcode(OP_BOOLEAN_LITERAL);
      expression_append_integer(P.value.typed_int.value);
      expression_append_opcode(OP_BOOLEAN_LITERAL);
      advance();
      break;
    case STRING_LITERAL:
      emit_string_literal(P.value.string);
      advance();
      break;
    case VARIABLE:
      advance();                  // its elements were written when it was read
      break;
    case NAME:
      {
        // The name is written before the next token is read.
        token_value name = P.value;
        emit_named_variable(name);
        advance();
        break;
      }
    case '(':
      advance();
      parse_paren_rest();
      return;
    default:
      syntax_error();
    }
  parse_postfix();
}

// ---- Prefix forms -------------------------------------------------------------------

static int prefix_opcode (int token)
{
  switch (token)
    {
    case '*': return OP_DEREFERENCE;
    case '&': return OP_ADDRESS_OF;
    case '-': return OP_NEGATE;
    case BOOL_NOT: return OP_NOT;
    case '~': return OP_BIT_NOT;
    default: return OP_NULL;
    }
}

// "sizeof" already read: "sizeof (type)" is the type's length as an integer, any other
// operand is sized when it is evaluated.
static void parse_sizeof ()
{
  if (P.token == '(')
    {
      advance();
      if (starts_type(P.token))
        {
          type_node *type = parse_type();
          expect(')');
          expression_append_integer_literal(f77_builtin_type("integer"), type_resolve(type)->length);
          return;
        }
      parse_paren_rest();
    }
  else
    parse_unary();
  expression_append_opcode(OP_SIZE_OF);
}

static void parse_unary ()
{
  int opcode = prefix_opcode(P.token);
  if (opcode == OP_NULL && P.token != SIZEOF)
    {
      parse_primary();
      return;
    }
  bool is_sizeof = P.token == SIZEOF;
  advance();
  enter();
  if (is_sizeof)
    parse_sizeof();
  else
    {
      parse_unary();
      expression_append_opcode(opcode);
    }
  leave();
}

// ---- Binary operators ---------------------------------------------------------------

namespace {
struct pending_operator {
  int precedence;
  int opcode;
};
}

// Precedence levels, lowest first.
enum : int {
  PREC_ASSIGN = 1, PREC_BOOL_OR, PREC_BOOL_AND, PREC_BIT_OR, PREC_BIT_XOR, PREC_BIT_AND,
  PREC_EQUALITY, PREC_RELATION, PREC_ABOVE, PREC_ADDITIVE, PREC_MULTIPLICATIVE,
};

// The two-operand operator of a token; false when it is none.
static bool binary_operator (int token, pending_operator *op)
{
  struct row { int token, precedence, opcode; };
  static const row rows[] = {
    { '=', PREC_ASSIGN, OP_ASSIGN_TO }, { BOOL_OR, PREC_BOOL_OR, OP_OR_ELSE },
    { BOOL_AND, PREC_BOOL_AND, OP_AND_THEN }, { '|', PREC_BIT_OR, OP_BIT_OR },
    { '^', PREC_BIT_XOR, OP_BIT_XOR }, { '&', PREC_BIT_AND, OP_BIT_AND },
    { EQUAL, PREC_EQUALITY, OP_EQUAL_TO }, { NOTEQUAL, PREC_EQUALITY, OP_NOT_EQUAL_TO },
    { LESSTHAN, PREC_RELATION, OP_LESS_THAN }, { GREATERTHAN, PREC_RELATION, OP_GREATER_THAN },
    { LEQ, PREC_RELATION, OP_LESS_OR_EQUAL }, { GEQ, PREC_RELATION, OP_GREATER_OR_EQUAL },
    { '@', PREC_ABOVE, OP_ARTIFICIAL_ARRAY }, { '+', PREC_ADDITIVE, OP_ADD },
    { '-', PREC_ADDITIVE, OP_SUBTRACT }, { '*', PREC_MULTIPLICATIVE, OP_MULTIPLY },
    { '/', PREC_MULTIPLICATIVE, OP_DIVIDE }, { '%', PREC_MULTIPLICATIVE, OP_REMAINDER },
  };
  for (const row &r : rows)
    if (r.token == token)
      {
        *op = { r.precedence, r.opcode };
        return true;
      }
  return false;
}

// `exp` with every two-operand operator; "=" is right-associative, the rest left.
static void parse_binary ()
{
  std::vector<pending_operator> stack;
  parse_unary();
  pending_operator op;
  while (binary_operator(P.token, &op))
    {
      while (!stack.empty()
             && (stack.back().precedence > op.precedence
                 || (stack.back().precedence == op.precedence && op.precedence != PREC_ASSIGN)))
        {
          expression_append_opcode(stack.back().opcode);
          stack.pop_back();
        }
      stack.push_back(op);
      advance();
      parse_unary();
    }
  while (!stack.empty())
    {
      expression_append_opcode(stack.back().opcode);
      stack.pop_back();
    }
}

// ---- The start ----------------------------------------------------------------------

// `start: exp | type_exp`.
static void parse_start ()
{
  if (starts_type(P.token))
    {
      type_node *type = parse_type();
      expression_append_opcode(OP_TYPE_NAME);
      expression_append_type(type);
      expression_append_opcode(OP_TYPE_NAME);
    }
  else
    parse_binary();
  if (P.token != TOK_END)
    syntax_error();
}

// ---- Entry points -------------------------------------------------------------------

int f77_grammar_parse ()
{
  P.depth = 0;
  advance();
  parse_start();
  return 0;
}

void f77_grammar_error (const char *message)
{
  report_error("A %s in expression, near `%s'.", message ? message : "error", parse_cursor);
}
