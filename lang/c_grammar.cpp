// lang/c_grammar.cpp: the expression grammar of C, C++ and assembler: the lexer, the number
// reader, the parser and the syntax error.
//
// The parser is written by hand: recursive descent for the prefix, primary and postfix
// forms and for types, and one operator-precedence loop with an explicit operator stack
// for the binary, assignment and conditional operators, so that long chains of operators
// (left- or right-leaning) take no stack depth.  Nesting (parentheses, prefix operators,
// casts) is limited to C_GRAMMAR_MAX_NESTING levels and then ends with the grammar's
// "parser stack overflow" error.  Every reduction writes the same postfix elements, in the
// same order, as the table-driven grammar it replaces would.
//
// Divisions: tokens; the number reader; the lexer; the parser (names, types, primaries and
// postfix forms, prefix forms, binary operators, the start); the entry points.
#include "lang/parse.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/memory.h"
#include "symtab/symtab.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/settings.h"

// ---- Tokens -------------------------------------------------------------------------

enum c_token : int {
  // Single-character tokens are represented by their own character code, so the named ones start
  // above 255 to keep the two apart. Zero marks the end. ERROR is a result of the number reader;
  // lex_number turns it into a reported error and the parser does not see it.
  TOK_END = 0,
  INT = 258, FLOAT, STRING_LITERAL, NAME, TYPENAME, NAME_OR_INT, BLOCK_NAME, VARIABLE,
  STRUCT_KEYWORD, CLASS_KEYWORD, UNION_KEYWORD, ENUM_KEYWORD, SIZEOF, UNSIGNED_KEYWORD,
  SIGNED_KEYWORD, LONG_KEYWORD, SHORT_KEYWORD, INT_KEYWORD, CONST_KEYWORD, VOLATILE_KEYWORD,
  DOUBLE_KEYWORD, TEMPLATE_KEYWORD, THIS_KEYWORD, ASSIGN_MODIFY, INCREMENT, DECREMENT,
  ARROW, BOOL_AND, BOOL_OR, SCOPE, LSH, RSH, EQUAL, NOTEQUAL, LEQ, GEQ, ERROR,
};

// A piece of text that is neither owned nor, in general, terminated; the length is what bounds it.
// Names point into the expression being parsed, which must stay in place until the parse is over,
// and string literals point into string_buffer.
struct counted_text {
  const char *text;
  int length;
};

// What a token carries; each kind fills the part it needs.
struct token_value {
  // The value is a 64-bit pattern; whether it counts as signed is told by the type alone.
  struct { int64_t value; type_node *type; } typed_int;
  struct { extended_float value; type_node *type; } typed_float;
  counted_text string;                      // STRING_LITERAL
  struct {
    counted_text name;
    const symbol *sym;                      // or null
    int is_field_of_this;
    const block *found_in;                  // where the lookup found it
  } symbol_token;
  // These parts are separate members, not a union. For a type name, symbol_token is filled from
  // the same lookup as well.
  struct { counted_text name; type_node *type; } type_token;
  int opcode;                               // ASSIGN_MODIFY
};

// Parts that the current token does not fill keep what an earlier token left there, so code must
// look at the token kind before it reads a part.
static token_value lex_value;               // the value of the token last lexed

// ---- The number reader ---------------------------------------------------------------

// Reads the "length" characters at "text" as a number: INT or FLOAT with "out" filled, or
// ERROR.  "parsed_float": the lexer saw a point or an exponent.
static int c_grammar_number (const char *text, int length, bool parsed_float, token_value *out)
{
  if (parsed_float)
    {
      // The C library's floating conversion; strtod rather than scanf, which takes a
      // dangling exponent letter ("1e") into the number it reads.
      std::string copy(text, length);
      char *end = nullptr;
      double number = std::strtod(copy.c_str(), &end);
      // The copy limits strtod to the characters of this token. For "1.5f" it uses 3 of 4
      // characters and the last one is examined as a suffix; for "1e" it uses only the "1", and
      // the "e" left over is refused.
      int consumed = static_cast<int>(end - copy.c_str());
      if (consumed == 0)
        return ERROR;
      type_node *type = builtin_double;
      if (consumed == length - 1)
        {
          char suffix = copy[consumed];
          if (suffix == 'f' || suffix == 'F')
            type = builtin_float;
          else if (suffix == 'l' || suffix == 'L')
            type = builtin_long_double;
          else
            return ERROR;
        }
      else if (consumed != length)
        return ERROR;
      out->typed_float.value = extended_from_host(number);
      out->typed_float.type = type;
      return FLOAT;
    }
  // A number without a prefix is read in the user's input radix; a leading zero overrides that.
  int base = input_radix;
  const char *p = text;
  int remaining = length;
  // "0x1f" is hexadecimal, "0d10" and "0t10" are decimal ten even when the radix is 16, and
  // another leading zero means octal. A prefix needs at least one character after it: a bare "0x"
  // falls through to octal and fails on the "x". A plain "0" is octal zero.
  if (p[0] == '0')
    {
      char second = remaining > 1 ? p[1] : '\0';
      if ((second == 'd' || second == 'D' || second == 't' || second == 'T') && remaining >= 3)
        {
          p += 2;
          remaining -= 2;
          base = 10;
        }
      else if ((second == 'x' || second == 'X') && remaining >= 3)
        {
          p += 2;
          remaining -= 2;
          base = 16;
        }
      else
        base = 8;
    }
  uint64_t value = 0;
  int long_count = 0;
  bool is_unsigned = false, saw_suffix = false;
  for (int i = 0; i < remaining; i++)
    {
      int c = std::tolower(static_cast<unsigned char>(p[i]));
      // The suffix letters are tested before the digits, which causes no clash because hexadecimal
      // digits end at "f". They may come in any order and mixture, as in "1ul" or "1lu".
      if (c == 'l')
        {
          long_count++;
          saw_suffix = true;
          continue;
        }
      if (c == 'u')
        {
          is_unsigned = true;
          saw_suffix = true;
          continue;
        }
      int digit;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base > 10 && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else
        return ERROR;
      // A digit after a suffix, as in "1u2", or one too large for the base, as in "08", makes the
      // whole text invalid.
      if (saw_suffix || digit >= base)
        return ERROR;
      // An exact overflow test: the value must fit in 64 bits.
      uint64_t shifted;
      if (__builtin_mul_overflow(value, static_cast<uint64_t>(base), &shifted)
          || __builtin_add_overflow(shifted, static_cast<uint64_t>(digit), &value))
        report_error("Numeric constant too large.");
      // A value beyond the signed 64-bit range can only be represented by an unsigned type,
      // whether or not a "u" was written.
      if (value > static_cast<uint64_t>(INT64_MAX))
        is_unsigned = true;
    }
  bool fits_32 = (value >> 32) == 0;
  uint64_t sign_bit;
  type_node *signed_type, *unsigned_type;
  // The type is the smallest that holds the value and honours the suffixes. Without an "l",
  // 4294967295 still fits in 32 bits, while 4294967296 becomes a long long. One "l" gives a long
  // if the value fits in 32 bits; two give a long long in either case.
  if (long_count == 0 && fits_32)
    {
      sign_bit = 1ULL << 31;
      signed_type = builtin_int;
      unsigned_type = builtin_unsigned_int;
    }
  else if (long_count <= 1 && fits_32)
    {
      sign_bit = 1ULL << 31;
      signed_type = builtin_long;
      unsigned_type = builtin_unsigned_long;
    }
  else
    {
      sign_bit = 1ULL << 63;
      signed_type = builtin_long_long;
      unsigned_type = builtin_unsigned_long_long;
    }
  out->typed_int.value = static_cast<int64_t>(value);
  // A value that reaches the sign bit of the chosen width becomes unsigned: 0x7fffffff is an int,
  // 0x80000000 an unsigned int.
  out->typed_int.type = (is_unsigned || (value & sign_bit)) ? unsigned_type : signed_type;
  return INT;
}

// ---- The lexer ----------------------------------------------------------------------

struct operator_token {
  const char *text;
  int token;
  // Carries information only for ASSIGN_MODIFY, where it names the operation to combine with the
  // assignment. The other rows hold OP_END_OF_BINARY as a filler.
  int opcode;
};

// Tried before the two-character table; otherwise ">>=" would be split into ">>" and "=". For the
// same reason the two-character table is tried before single characters.
static const operator_token three_char_operators[] = {
  { ">>=", ASSIGN_MODIFY, OP_SHIFT_RIGHT },
  { "<<=", ASSIGN_MODIFY, OP_SHIFT_LEFT },
};

static const operator_token two_char_operators[] = {
  { "+=", ASSIGN_MODIFY, OP_ADD },
  { "-=", ASSIGN_MODIFY, OP_SUBTRACT },
  { "*=", ASSIGN_MODIFY, OP_MULTIPLY },
  { "/=", ASSIGN_MODIFY, OP_DIVIDE },
  { "%=", ASSIGN_MODIFY, OP_REMAINDER },
  { "|=", ASSIGN_MODIFY, OP_BIT_OR },
  { "&=", ASSIGN_MODIFY, OP_BIT_AND },
  { "^=", ASSIGN_MODIFY, OP_BIT_XOR },
  { "++", INCREMENT, OP_END_OF_BINARY },
  { "--", DECREMENT, OP_END_OF_BINARY },
  { "->", ARROW, OP_END_OF_BINARY },
  { "&&", BOOL_AND, OP_END_OF_BINARY },
  { "||", BOOL_OR, OP_END_OF_BINARY },
  { "::", SCOPE, OP_END_OF_BINARY },
  { "<<", LSH, OP_END_OF_BINARY },
  { ">>", RSH, OP_END_OF_BINARY },
  { "==", EQUAL, OP_END_OF_BINARY },
  { "!=", NOTEQUAL, OP_END_OF_BINARY },
  { "<=", LEQ, OP_END_OF_BINARY },
  { ">=", GEQ, OP_END_OF_BINARY },
};

// The lexer's string buffer: it survives between parses and only grows.
static char *string_buffer = nullptr;
// The allocated size of string_buffer. It starts at 0, so the first string literal makes the first
// allocation.
static size_t string_capacity = 0;

// Includes "$", so that convenience variables and register names are read as one name, and digits,
// so the caller has to check the first character itself.
static bool is_name_char (int c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
         || c == '$';
}

static bool language_is_cplus ()
{
  return current_language->id == LANG_CPLUSPLUS;
}

static bool is_space (int c)
{
  return c == ' ' || c == '\t' || c == '\n';
}

// Finds the extent of the number, and leaves its meaning to c_grammar_number. Letters are taken
// even if they cannot belong to a number, so "12abc" is refused as a whole rather than split into
// 12 and a name.
static int lex_number ()
{
  const char *start = parse_cursor;
  const char *p = start;
  // In a hexadecimal number "e" is a digit, not an exponent. With radix 16, "1e5" is therefore the
  // integer 0x1e5; with radix 10 it is a floating number.
  bool hex = input_radix > 10, got_dot = false, got_e = false;
  const char *exponent_letter = nullptr;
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
  for (;; p++)
    {
      if (!hex && !got_e && (*p == 'e' || *p == 'E'))
        {
          // An exponent also makes the number floating and rules out a later point, so "1e5.2"
          // ends before the point.
          got_dot = got_e = true;
          exponent_letter = p;
        }
      else if (!got_dot && *p == '.')
        got_dot = true;
      else if (exponent_letter && p == exponent_letter + 1 && (*p == '-' || *p == '+'))
        continue;
      else if (!std::isalnum(static_cast<unsigned char>(*p)) || static_cast<unsigned char>(*p) > 127)
        break;
    }
  int length = static_cast<int>(p - start);
  int token = c_grammar_number(start, length, got_dot, &lex_value);
  if (token == ERROR)
    report_error("Invalid number \"%.*s\".", length, start);
  // Moved only after the number has been accepted.
  parse_cursor = p;
  return token;
}

static int lex_string ()
{
  const char *p = parse_cursor + 1;
  size_t count = 0;
  for (;;)
    {
      // Keeps room for one more character and the terminator. A round of the loop stores at most
      // one character, so testing here is enough for the write after the loop too.
      if (string_capacity - count < 2)
        {
          string_capacity += 64;
          string_buffer = static_cast<char *>(checked_realloc(string_buffer, string_capacity));
        }
      if (*p == '\0')
        report_error("Unterminated string in expression.");
      if (*p == '"')
        break;
      if (*p == '\\')
        {
          p++;
          if (*p == '\0')
            report_error("Unterminated string in expression.");
          // Expects the character after the backslash and moves the pointer past the whole escape.
          // A result of -2 means that the escape stands for no character, and nothing is stored.
          int c = decode_escape(&p);
          if (c != -2)
            string_buffer[count++] = static_cast<char>(c);
          continue;
        }
      string_buffer[count++] = *p++;
    }
  string_buffer[count] = '\0';
  parse_cursor = p + 1;
  // The length is kept because an escape can put a zero byte inside the text. The text lives in
  // the shared buffer, so it must be used before another string literal is lexed; parse_primary
  // therefore writes it out before it advances.
  lex_value.string = { string_buffer, static_cast<int>(count) };
  return STRING_LITERAL;
}

static int classify_name (const char *name, int length);

// Decides between a character constant and a quoted name. It reads one character or escape and
// looks for the closing quote right behind it; if the quote is not there, it goes back to the
// opening quote and takes the text as a name.
static int lex_quote ()
{
  const char *p = parse_cursor + 1;
  if (*p == '\0')
    report_error("Unmatched single quote.");
  int c;
  if (*p == '\\')
    {
      p++;
      if (*p == '\0')
        report_error("Unmatched single quote.");
      c = decode_escape(&p);
    }
  else if (*p == '\'')
    report_error("Empty character constant.");
  else
    c = static_cast<unsigned char>(*p++);
  // Characters are signed here: a code of 255 becomes -1.
  lex_value.typed_int.value = static_cast<signed char>(c);
  lex_value.typed_int.type = builtin_char;
  if (*p == '\'')
    {
      parse_cursor = p + 1;
      return INT;
    }
  // A quoted name: 'file.c' or 'operator+'.
  const char *end = end_of_quoted_token(parse_cursor);
  // Two quotes with nothing between them, or less, cannot hold a name.
  if (end - parse_cursor <= 2)
    report_error("Invalid character constant.");
  if (end[-1] != '\'')
    report_error("Unmatched single quote.");
  const char *name = parse_cursor + 1;
  parse_cursor = end;
  // Both quotes are left out of the name: 'file.c' spans 8 characters and yields a name of 6. It
  // is classified like an unquoted name, which is how a source file becomes a BLOCK_NAME.
  return classify_name(name, static_cast<int>(end - 1 - name));
}

struct keyword {
  const char *text;
  int token;
  // In other languages these words are ordinary names, so a C variable called "class" can still be
  // used.
  bool cplus_only;
};

static const keyword keywords[] = {
  { "int", INT_KEYWORD, false },
  { "enum", ENUM_KEYWORD, false },
  { "long", LONG_KEYWORD, false },
  { "class", CLASS_KEYWORD, true },
  { "union", UNION_KEYWORD, false },
  { "short", SHORT_KEYWORD, false },
  { "const", CONST_KEYWORD, false },
  { "struct", STRUCT_KEYWORD, false },
  { "signed", SIGNED_KEYWORD, false },
  { "sizeof", SIZEOF, false },
  { "double", DOUBLE_KEYWORD, false },
  { "unsigned", UNSIGNED_KEYWORD, false },
  { "volatile", VOLATILE_KEYWORD, false },
  { "template", TEMPLATE_KEYWORD, true },
};

// After a typedef name: "::" and another name that, joined to the first, names a typedef
// too, is taken into the token.
static void extend_scoped_typedef (const char *name, int length)
{
  for (;;)
    {
      // Looks ahead with a pointer of its own. The cursor moves only when a joined name has proved
      // to be a typedef; on the early returns the "::" is left for the parser to handle.
      const char *p = parse_cursor;
      while (is_space(*p))
        p++;
      if (p[0] != ':' || p[1] != ':')
        return;
      p += 2;
      while (is_space(*p))
        p++;
      const char *second = p;
      while (is_name_char(static_cast<unsigned char>(*p)))
        p++;
      // No name follows, as in "T::*" or "T::~T"; these forms belong to parse_scoped_rest.
      if (p == second)
        return;
      std::string joined = std::string(name, length) + "::" + std::string(second, p - second);
      const symbol *sym = lang_lookup_symbol(joined.c_str(), parse_context_block, nullptr, nullptr);
      if (!sym || !lang_symbol_is_typedef(sym))
        return;
      lex_value.type_token.type = lang_symbol_type(sym);
      parse_cursor = p;
    }
}

// Keywords, $-names and looked-up names, for a name at "name" of "length" characters (the
// cursor is already past it).
static int classify_name (const char *name, int length)
{
  // The lengths are compared first because the name is not terminated: "integer" must not match
  // "int", nor "in".
  for (const keyword &k : keywords)
    if (std::strlen(k.text) == static_cast<size_t>(length) && std::memcmp(k.text, name, length) == 0
        && (!k.cplus_only || language_is_cplus()))
      return k.token;
  // "this" is a keyword only where the current block really has such an argument; elsewhere it is
  // looked up like another name.
  if (length == 4 && std::memcmp(name, "this", 4) == 0 && language_is_cplus()
      && lang_lookup_symbol("$this", parse_context_block, nullptr, nullptr))
    return THIS_KEYWORD;
  if (name[0] == '$')
    {
      // The elements of a $-name are written to the expression while it is being lexed, not when
      // the parser reaches it. The parser must therefore have written whatever belongs before it
      // by the time it calls advance().
      expression_append_dollar_ref(name, length);
      return VARIABLE;
    }
  std::string text(name, length);
  int is_field_of_this = 0;
  const block *found_in = nullptr;
  const symbol *sym = lang_lookup_symbol(text.c_str(), parse_context_block,
                                         language_is_cplus() ? &is_field_of_this : nullptr,
                                         &found_in);
  counted_text counted{ name, length };
  // Filled before the classification below, so each of the tokens returned from here on has it
  // available.
  lex_value.symbol_token = { counted, sym, is_field_of_this, found_in };
  // Functions and source files share one token because both can stand to the left of "::".
  // block_of_block_name later repeats the two tests in the same order.
  if ((sym && lang_symbol_is_function(sym)) || lang_source_file_static_block(text.c_str()))
    return BLOCK_NAME;
  if (sym && lang_symbol_is_typedef(sym))
    {
      lex_value.type_token = { counted, lang_symbol_type(sym) };
      extend_scoped_typedef(name, length);
      return TYPENAME;
    }
  // Reached by type names that the keyword table lacks, such as "char". A typedef of the same name
  // has been preferred above.
  if (type_node *builtin = language_builtin_type_by_name(text.c_str()))
    {
      lex_value.type_token = { counted, builtin };
      return TYPENAME;
    }
  int first = static_cast<unsigned char>(name[0]);
  // With a radix above 10 a word may also be a number: for radix 16 the first letter must be a to
  // f, for radix 12 a or b. "face" then becomes NAME_OR_INT, while "fog" fails on the "o" and
  // stays a NAME. A word that names a symbol is not considered.
  if (!sym && input_radix > 10
      && ((first >= 'a' && first < 'a' + input_radix - 10)
          || (first >= 'A' && first < 'A' + input_radix - 10)))
    {
      token_value number;
      if (c_grammar_number(name, length, false, &number) == INT)
        return NAME_OR_INT;
    }
  return NAME;
}

static int lex_name ()
{
  const char *start = parse_cursor;
  const char *p = start;
  while (is_name_char(static_cast<unsigned char>(*p)))
    {
      p++;
      // Only a "<" directly behind a name character is examined, so a blank before it keeps it a
      // comparison.
      if (*p != '<')
        continue;
      // A template argument list joins the name when its ">" is there.
      const char *scan = p + 1;
      // Counts the "<" already seen. For "A<B<int>>" the depth goes 1, 2, 1, 0, and the name
      // extends past the last ">". If the text ends first, the name stops before the "<", and
      // "a<b" stays a comparison.
      int depth = 1;
      for (; *scan && depth > 0; scan++)
        {
          if (*scan == '<')
            depth++;
          else if (*scan == '>')
            depth--;
        }
      if (depth == 0)
        p = scan;
      else
        break;
    }
  int length = static_cast<int>(p - start);
  if (length == 2 && start[0] == 'i' && start[1] == 'f')
    return TOK_END;               // "x if y": the expression ends before "if"
  // Not done for "if": the cursor is left in front of that word for the code that reads the rest
  // of the command. It must come before classify_name, which may look beyond the name and move the
  // cursor further.
  parse_cursor = p;
  return classify_name(start, length);
}

static int c_grammar_lex ()
{
  for (;;)
    {
      // Blanks lead back here, so that the operator tables are tried again at the next character.
      const char *p = parse_cursor;
      for (const operator_token &op : three_char_operators)
        if (std::strncmp(p, op.text, 3) == 0)
          {
            parse_cursor += 3;
            lex_value.opcode = op.opcode;
            return op.token;
          }
      for (const operator_token &op : two_char_operators)
        if (p[0] == op.text[0] && p[1] == op.text[1])
          {
            parse_cursor += 2;
            lex_value.opcode = op.opcode;
            return op.token;
          }
      int c = static_cast<unsigned char>(*p);
      switch (c)
        {
        case '\0':
          // The cursor stays put, so asking again gives TOK_END again.
          return TOK_END;
        case ' ':
        case '\t':
        case '\n':
          parse_cursor++;
          continue;
        case '(':
          // The depth tells whether a later ")" or "," belongs to this expression or to the text
          // around it.
          parse_paren_depth++;
          parse_cursor++;
          return c;
        case ')':
          // A ")" with no "(" of its own ends the expression and is left unread.
          if (parse_paren_depth == 0)
            return TOK_END;
          parse_paren_depth--;
          parse_cursor++;
          return c;
        case ',':
          // With the stop requested, a comma ends the expression only outside parentheses:
          // "f(1,2), x" ends before the second comma, not the first.
          if (parse_stop_at_comma && parse_paren_depth == 0)
            return TOK_END;
          parse_cursor++;
          return c;
        case '.':
          // ".5" is a number, whereas a point followed by something else is member selection.
          if (p[1] >= '0' && p[1] <= '9')
            return lex_number();
          parse_cursor++;
          return c;
        case '\'':
          return lex_quote();
        case '"':
          return lex_string();
        default:
          break;
        }
      if (c >= '0' && c <= '9')
        return lex_number();
      if (std::strchr("!%&*+-/:<=>?@[]^{|}~", c) && c != '\0')
        {
          parse_cursor++;
          return c;
        }
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'))
        report_error("Invalid character '%c' in expression.", c);
      return lex_name();
    }
}

// ---- The parser ---------------------------------------------------------------------

namespace {
// The parser's position: the lookahead token and its value.
struct parser {
  // The lookahead has already been read, so parse_cursor stands behind it. There is one parser
  // object and one lexer value, which means that a second parse cannot be started inside a running
  // one.
  int token;
  token_value value;
  int depth;                      // nesting of parenthesised and prefix forms
};
}

static parser P;

static void advance ()
{
  P.token = c_grammar_lex();
  // Takes a copy, so a parser function that needs the value after its next advance() has to save
  // it first.
  P.value = lex_value;
}

[[noreturn]] static void syntax_error ()
{
  c_grammar_error("parse error");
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
  // An error leaves without the matching leave(), so the depth is not unwound; c_grammar_parse
  // sets it back to 0 for the next parse.
  if (++P.depth > C_GRAMMAR_MAX_NESTING)
    c_grammar_error("parser stack overflow");
}

static void leave ()
{
  P.depth--;
}

// An element with operands has its opcode on both sides: for the member "x" the sequence is the
// opcode, the text, and the opcode again. The other writers in this parser follow the same
// pattern.
static void emit_counted (int opcode, const counted_text &name)
{
  expression_append_opcode(opcode);
  expression_append_string(name.text, name.length);
  expression_append_opcode(opcode);
}

static bool is_any_name (int token)
{
  return token == NAME || token == BLOCK_NAME || token == TYPENAME || token == NAME_OR_INT;
}

// The text of a NAME, BLOCK_NAME, TYPENAME or NAME_OR_INT token.
static counted_text token_name (int token, const token_value &value)
{
  return token == TYPENAME ? value.type_token.name : value.symbol_token.name;
}

// Accepts a name even if it is also a type, a function or a number, as is right after "::" or
// "struct". The text stays valid after the advance, since it points into the expression and not
// into the lexer's value.
static counted_text take_any_name ()
{
  if (!is_any_name(P.token))
    syntax_error();
  counted_text name = token_name(P.token, P.value);
  advance();
  return name;
}

static std::string text_of (const counted_text &name)
{
  return std::string(name.text, name.length);
}

// ---- Names --------------------------------------------------------------------------

// A name no symbol has: its minimal symbol, or the error.
static void emit_minimal_or_fail (const counted_text &name)
{
  std::string text = text_of(name);
  if (const msymbol *minimal = lang_lookup_minimal_symbol(text.c_str()))
    {
      expression_append_minimal_symbol(minimal);
      return;
    }
  // Tells the user which of two things is wrong: no program has been loaded, or the name is
  // unknown in the one that is.
  if (!lang_any_symbols_loaded())
    report_error("No symbol table is loaded.  Use the \"file\" command.");
  report_error("No symbol \"%s\" in current context.", text.c_str());
}

// `variable: name_not_typename`, with the symbol token of a NAME or BLOCK_NAME.
static void emit_named_variable (const token_value &value)
{
  const auto &t = value.symbol_token;
  // The order decides what a name means: first a symbol, then a member of the class of "this", and
  // last a minimal symbol.
  if (t.sym)
    {
      // A variable that lives in a frame ties the expression to the block where it was found.
      // Variables with a fixed location leave the innermost block alone.
      if (lang_symbol_needs_frame(t.sym))
        parse_note_innermost_block(t.found_in);
      expression_append_variable(nullptr, t.sym);
      return;
    }
  if (t.is_field_of_this)
    {
      parse_note_innermost_block(t.found_in);
      // A bare member name "x" is written exactly as "this->x" would be.
      expression_append_opcode(OP_THIS_ARG);
      expression_append_opcode(OP_THIS_ARG);
      emit_counted(OP_MEMBER_VIA_POINTER, t.name);
      return;
    }
  emit_minimal_or_fail(t.name);
}

// `variable: SCOPE any_name`: the global symbol, without the innermost-block update.
static void parse_global_name ()
{
  advance();                      // past "::"
  counted_text name = take_any_name();
  std::string text = text_of(name);
  // The null block leaves out local scopes, so a local variable of the same name does not hide the
  // global one.
  if (const symbol *sym = lang_lookup_symbol(text.c_str(), nullptr, nullptr, nullptr))
    {
      expression_append_variable(nullptr, sym);
      return;
    }
  emit_minimal_or_fail(name);
}

// The block a BLOCK_NAME token stands for.
static const block *block_of_block_name (const token_value &value)
{
  const auto &t = value.symbol_token;
  if (t.sym && lang_symbol_is_function(t.sym))
    return lang_symbol_function_block(t.sym);
  std::string text = text_of(t.name);
  if (const block *b = lang_source_file_static_block(text.c_str()))
    return b;
  report_error("No file or function \"%s\".", text.c_str());
}

// A BLOCK_NAME as an operand: "f::x", "f::g::x", "'file.c'::x", or the name itself.
static void parse_block_name ()
{
  // Saved because the advance overwrites the lookahead, and whether this is a scope or an operand
  // is known only from the token after it.
  token_value first = P.value;
  advance();
  if (P.token != SCOPE)
    {
      emit_named_variable(first);
      return;
    }
  const block *b = block_of_block_name(first);
  for (;;)
    {
      advance();                  // past "::"
      counted_text name = take_any_name();
      std::string text = text_of(name);
      // The lookup wants a place for this answer, but a member of "this" has no meaning inside a
      // named scope, so the result is not used.
      int dummy = 0;
      const block *found_in = nullptr;
      const symbol *sym = lang_lookup_symbol(text.c_str(), b, &dummy, &found_in);
      // Each name but the last must be a function, whose block becomes the scope for the next. In
      // "f::g::x", g is looked up in f and x in g. The last name may be another kind of symbol.
      if (P.token == SCOPE)
        {
          if (!sym || !lang_symbol_is_function(sym))
            report_error("No function \"%s\" in specified context.", text.c_str());
          b = lang_symbol_function_block(sym);
          continue;
        }
      if (!sym)
        report_error("No symbol \"%s\" in specified context.", text.c_str());
      expression_append_variable(found_in, sym);
      return;
    }
}

// ---- Types --------------------------------------------------------------------------

static bool starts_type (int token)
{
  // One token is enough to tell a type from an expression. The callers rely on this after "(", "{"
  // and "sizeof (" and at the start of the input.
  switch (token)
    {
    case TYPENAME: case INT_KEYWORD: case LONG_KEYWORD: case SHORT_KEYWORD:
    case UNSIGNED_KEYWORD: case SIGNED_KEYWORD: case DOUBLE_KEYWORD: case STRUCT_KEYWORD:
    case CLASS_KEYWORD: case UNION_KEYWORD: case ENUM_KEYWORD: case TEMPLATE_KEYWORD:
    case CONST_KEYWORD: case VOLATILE_KEYWORD:
      return true;
    default:
      return false;
    }
}

static bool is_int_typename (int token)
{
  return token == TYPENAME || token == INT_KEYWORD || token == LONG_KEYWORD
         || token == SHORT_KEYWORD;
}

// The name of an `int_typename`'s type: a TYPENAME's type name, or "int", "long", "short".
static std::string int_typename_text (int token, const token_value &value)
{
  switch (token)
    {
    case INT_KEYWORD: return "int";
    case LONG_KEYWORD: return "long";
    case SHORT_KEYWORD: return "short";
    default:
      {
        // Prefers the name stored in the type over the one typed, so that "unsigned" in front of a
        // typedef asks for the unsigned form of the type behind it.
        type_node *type = value.type_token.type;
        return type && type->name ? type->name : text_of(value.type_token.name);
      }
    }
}

static type_node *parse_type ();

static type_node *parse_typebase ()
{
  switch (P.token)
    {
    case TYPENAME:
      {
        // Read before the advance, which replaces the lookahead value.
        type_node *type = P.value.type_token.type;
        advance();
        return type;
      }
    case INT_KEYWORD:
      advance();
      return builtin_int;
    case LONG_KEYWORD:
      advance();
      // The words are consumed one at a time, so "long", "long int", "long double", "long long"
      // and "long long int" are told apart by whatever follows; a word that does not fit is left
      // for the caller.
      if (P.token == INT_KEYWORD)
        {
          advance();
          return builtin_long;
        }
      if (P.token == DOUBLE_KEYWORD)
        {
          advance();
          return builtin_long_double;
        }
      if (P.token == LONG_KEYWORD)
        {
          advance();
          if (P.token == INT_KEYWORD)
            advance();
          return builtin_long_long;
        }
      return builtin_long;
    case SHORT_KEYWORD:
      advance();
      if (P.token == INT_KEYWORD)
        advance();
      return builtin_short;
    case DOUBLE_KEYWORD:
      advance();
      return builtin_double;
    case UNSIGNED_KEYWORD:
      advance();
      if (P.token == LONG_KEYWORD)
        {
          advance();
          if (P.token == INT_KEYWORD)
            {
              advance();
              return builtin_unsigned_long;
            }
          if (P.token == LONG_KEYWORD)
            {
              advance();
              if (P.token == INT_KEYWORD)
                advance();
              return builtin_unsigned_long_long;
            }
          return unsigned_type_by_name("long");
        }
      if (P.token == SHORT_KEYWORD)
        {
          advance();
          if (P.token == INT_KEYWORD)
            {
              advance();
              return builtin_unsigned_short;
            }
          return unsigned_type_by_name("short");
        }
      // Long and short have been dealt with above, so what arrives here is "int" or a type name.
      if (is_int_typename(P.token))
        {
          std::string name = int_typename_text(P.token, P.value);
          advance();
          return unsigned_type_by_name(name.c_str());
        }
      // "unsigned" alone, followed by something that is not an integer type name, means unsigned
      // int.
      return builtin_unsigned_int;
    case SIGNED_KEYWORD:
      advance();
      if (is_int_typename(P.token))
        {
          std::string name = int_typename_text(P.token, P.value);
          advance();
          return signed_type_by_name(name.c_str());
        }
      return builtin_int;
    case STRUCT_KEYWORD:
    case CLASS_KEYWORD:
    case UNION_KEYWORD:
    case ENUM_KEYWORD:
      {
        // Remembered because the name has to be read before the lookup can be chosen. "struct" and
        // "class" use the same lookup.
        int keyword = P.token;
        advance();
        std::string name = text_of(take_any_name());
        if (keyword == UNION_KEYWORD)
          return union_type_by_name(name.c_str(), parse_context_block);
        if (keyword == ENUM_KEYWORD)
          return enum_type_by_name(name.c_str(), parse_context_block);
        return struct_type_by_name(name.c_str(), parse_context_block);
      }
    case TEMPLATE_KEYWORD:
      {
        advance();
        std::string name = text_of(take_any_name());
        expect('<');
        type_node *argument = parse_type();
        expect('>');
        return template_type_by_name(name.c_str(), argument, parse_context_block);
      }
    case CONST_KEYWORD:
    case VOLATILE_KEYWORD:
      {
        advance();
        // The qualifier has no effect on the type returned. The recursion is counted as nesting,
        // so a long row of qualifiers runs into the limit instead of using up the stack.
        enter();
        type_node *type = parse_typebase();
        leave();
        return type;
      }
    default:
      syntax_error();
    }
}

static bool starts_abs_decl (int token)
{
  return token == '*' || token == '&' || token == '(' || token == '[';
}

static void parse_abs_decl ();

// `array_mod` (the count, -1 for "[]") pushed with its marker.
static void parse_array_mod ()
{
  expect('[');
  int count = -1;
  if (P.token == INT)
    {
      // A count that does not fit the type stack's int is refused, not narrowed.
      uint64_t number = static_cast<uint64_t>(P.value.typed_int.value);
      if (number > static_cast<uint64_t>(INT32_MAX))
        report_error("Array size %llu is too large.", static_cast<unsigned long long>(number));
      count = static_cast<int>(number);
      advance();
    }
  expect(']');
  // The count goes in below its marker, so that whoever takes the marker off the stack finds the
  // count next.
  type_stack_push_int(count);
  type_stack_push_marker(TYPE_MOD_ARRAY);
}

// The rest of a `func_mod` after its "(": ")" or a list of types and ")".  The parameter
// types are not kept.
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
  if (P.token == '(')
    {
      advance();
      // A "(" is ambiguous here. If ")" or a type follows, it opens a parameter list; otherwise it
      // groups an inner declarator, as in "(*)".
      if (P.token == ')' || starts_type(P.token))
        parse_func_mod_rest();
      else
        {
          enter();
          parse_abs_decl();
          leave();
          expect(')');
        }
    }
  else if (P.token == '[')
    parse_array_mod();
  else
    syntax_error();
  // Further array and function parts apply to what came before. For "int (*)(char)" the pointer
  // marker is pushed first and the function marker second, so the one nearest to int ends on top:
  // a pointer to a function returning int.
  for (;;)
    {
      if (P.token == '[')
        parse_array_mod();
      else if (P.token == '(')
        {
          advance();
          parse_func_mod_rest();
        }
      else
        return;
    }
}

static void parse_abs_decl ()
{
  if (P.token == '*' || P.token == '&')
    {
      type_modifier marker = P.token == '*' ? TYPE_MOD_POINTER : TYPE_MOD_REFERENCE;
      advance();
      // The rest of the declarator is pushed before this marker, because it binds tighter. "int
      // *[3]" pushes the array first and the pointer on top of it, which reads as an array of
      // three pointers.
      if (starts_abs_decl(P.token))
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

// `ptype` after its typebase: qualifiers are dropped, an abstract declarator applied.
static type_node *parse_ptype_rest (type_node *base)
{
  if (P.token == CONST_KEYWORD || P.token == VOLATILE_KEYWORD)
    advance();
  if (!starts_abs_decl(P.token))
    return base;
  parse_abs_decl();
  return type_stack_apply(base);
}

// "Type::*" (a member pointer type) when the lookahead is SCOPE and "*" follows.
static type_node *member_pointer_type (type_node *base)
{
  return member_type_of(builtin_int, base);
}

static bool is_aggregate (const type_node *type)
{
  return type && (type->code == TYPE_CODE_STRUCT || type->code == TYPE_CODE_UNION);
}

static void check_destructor_name (type_node *type, const std::string &name)
{
  const char *class_name = type_display_name(type);
  std::string bare = class_name ? class_name : "";
  // The template arguments are cut off the class name, so that for "List<int>" the destructor is
  // written "~List".
  size_t angle = bare.find('<');
  if (angle != std::string::npos)
    bare.resize(angle);
  if (name != bare)
    report_error("name of destructor must equal name of class");
}

// After "typebase ::": a scoped name (written as an operand) or, with "*", a member
// pointer type.  Returns the type for the latter, null for the former.
static type_node *parse_scoped_rest (type_node *base)
{
  advance();                      // past "::"
  // "T::*" names a type and writes nothing to the expression; the other forms below write an
  // operand and return null. The callers tell the two apart by that result alone.
  if (P.token == '*')
    {
      advance();
      return member_pointer_type(base);
    }
  if (!is_aggregate(base))
    {
      const char *name = type_display_name(base);
      report_error("`%s' is not defined as an aggregate type.", name ? name : "");
    }
  std::string name;
  if (P.token == '~')
    {
      advance();
      name = text_of(take_any_name());
      // Checked before the "~" is put in front, since the comparison is with the bare class name.
      check_destructor_name(base, name);
      name = "~" + name;
    }
  else
    name = text_of(take_any_name());
  expression_append_opcode(OP_QUALIFIED_NAME);
  expression_append_type(base);
  expression_append_string(name.data(), static_cast<int>(name.size()));
  expression_append_opcode(OP_QUALIFIED_NAME);
  return nullptr;
}

// A type, or a scoped name beginning with a type.  Returns the type, or null when a
// scoped name was written as an operand.
static type_node *parse_type_or_scoped ()
{
  // When this returns null, an operand has been written although parsing began with a type. An
  // expression is then under way, and the caller continues with its postfix forms and operators.
  type_node *base = parse_typebase();
  if (P.token == SCOPE)
    return parse_scoped_rest(base);
  return parse_ptype_rest(base);
}

static type_node *parse_type ()
{
  type_node *type = parse_type_or_scoped();
  if (!type)
    syntax_error();               // a scoped name where a type must be
  return type;
}

// ---- Primaries and postfix forms ----------------------------------------------------

static void parse_binary (bool have_first);
static void parse_comma (bool have_first);
static void parse_unary ();
static void parse_postfix ();

// `arglist` up to the closing token; the count goes to parse_call_arg_count.
static void parse_arglist (int closing)
{
  // For an empty list the count remains as call_args_begin left it.
  if (P.token == closing)
    return;
  // Uses parse_binary and not parse_comma, so that a comma separates arguments instead of forming
  // a sequence.
  parse_binary(false);
  // Set after the first argument, which may itself contain calls that use the same counter. In
  // "f(a, g(b, c))" the pair of call_args functions around g has to bring back the outer 1, which
  // then becomes 2.
  parse_call_arg_count = 1;
  while (P.token == ',')
    {
      advance();
      parse_binary(false);
      parse_call_arg_count++;
    }
}

static void emit_string_literal (const counted_text &text)
{
  // A string is written as an array of characters with a closing zero. "ab" gives three literals
  // and the bounds 0 and 2. The loop goes by the length, so zero bytes inside the text are kept.
  for (int i = 0; i < text.length; i++)
    expression_append_integer_literal(builtin_char, static_cast<signed char>(text.text[i]));
  expression_append_integer_literal(builtin_char, 0);
  expression_append_opcode(OP_ARRAY_LITERAL);
  expression_append_integer(0);
  expression_append_integer(text.length);
  expression_append_opcode(OP_ARRAY_LITERAL);
}

// "(" already read: a cast, a parenthesised expression, or a scoped name inside parens.
static void parse_paren_rest ()
{
  enter();
  if (starts_type(P.token))
    {
      type_node *type = parse_type_or_scoped();
      if (type)
        {
          expect(')');
          // The operand is a unary expression: "(int) a + b" converts only a, while "(int) a.b"
          // converts the member, because postfix forms are part of the operand. For that reason
          // this branch has no parse_postfix of its own.
          parse_unary();
          expression_append_opcode(OP_CAST_TO);
          expression_append_type(type);
          expression_append_opcode(OP_CAST_TO);
          leave();
          return;
        }
      // "(T::x + 1)": the first operand has been written already, so parsing goes on with its
      // postfix forms and then its operators.
      parse_postfix();
      parse_comma(true);
    }
  else
    parse_comma(false);
  expect(')');
  leave();
  parse_postfix();
}

// "{" already read: a memory cast "{type} exp" or an array literal.
static void parse_brace_rest ()
{
  enter();
  // Started before it is known whether a type or a list follows. The cast branch must therefore
  // end it too, or the argument count of a surrounding call would be lost.
  call_args_begin();
  if (starts_type(P.token))
    {
      type_node *type = parse_type();
      expect('}');
      call_args_end();
      parse_unary();
      expression_append_opcode(OP_MEMORY_AS);
      expression_append_type(type);
      expression_append_opcode(OP_MEMORY_AS);
      leave();
      return;
    }
  parse_arglist('}');
  expect('}');
  // The array literal wants its highest index, not its length: "{1,2,3}" gives the bounds 0 and 2.
  int upper = call_args_end() - 1;
  expression_append_opcode(OP_ARRAY_LITERAL);
  expression_append_integer(0);
  expression_append_integer(upper);
  expression_append_opcode(OP_ARRAY_LITERAL);
  leave();
  parse_postfix();
}

// One primary expression, followed by its postfix forms.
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
        // Where an operand is expected, the word is taken as a number, and its text is converted
        // again because the lexer kept only the name. After "->" or "::" the same token would be
        // used as a name. The reference into the lookahead is used up before the advance.
        c_grammar_number(name.text, name.length, false, &number);
        expression_append_integer_literal(number.typed_int.type, number.typed_int.value);
        advance();
        break;
      }
    case FLOAT:
      expression_append_opcode(OP_FLOAT_LITERAL);
      expression_append_type(P.value.typed_float.type);
      expression_append_float(P.value.typed_float.value);
      expression_append_opcode(OP_FLOAT_LITERAL);
      advance();
      break;
    case STRING_LITERAL:
      // Has to come before the advance: a second literal would overwrite the lexer's buffer.
      emit_string_literal(P.value.string);
      advance();
      break;
    case VARIABLE:
      advance();                  // its elements were written when it was read
      break;
    case THIS_KEYWORD:
      expression_append_opcode(OP_THIS_ARG);
      expression_append_opcode(OP_THIS_ARG);
      advance();
      break;
    case NAME:
      {
        // The name is written before the next token is read.
        token_value name = P.value;
        emit_named_variable(name);
        advance();
        break;
      }
    case BLOCK_NAME:
      parse_block_name();
      break;
    case SCOPE:
      parse_global_name();
      break;
    case '(':
      advance();
      parse_paren_rest();
      // The function just called has already read the postfix forms, so the call at the end is
      // skipped.
      return;
    case '{':
      advance();
      parse_brace_rest();
      return;
    default:
      if (!starts_type(P.token))
        syntax_error();
      // A scoped name such as "T::x" returns null and is an operand; a real type, as in "1 + int",
      // is an error here.
      if (parse_type_or_scoped())
        syntax_error();           // a type where an operand must be
      break;
    }
  parse_postfix();
}

// After "->" or ".": a member name, a scoped name, or "*" and a member pointer operand.
static void parse_member_rest (bool via_pointer)
{
  int pointer_opcode = via_pointer ? OP_MEMBER_POINTER_OF_POINTER : OP_MEMBER_POINTER_OF_OBJECT;
  if (P.token == '*')
    {
      advance();
      // In "p->*m" the right side is a unary expression, written before the opcode that combines
      // the two.
      parse_unary();
      expression_append_opcode(pointer_opcode);
      return;
    }
  if (P.token == TYPENAME)
    {
      token_value name = P.value;
      advance();
      // A member may share its name with a type. Without a "::" behind it, the type is ignored and
      // the name is used as a member; with one, it is the class part of a scoped name.
      if (P.token != SCOPE)
        {
          emit_counted(via_pointer ? OP_MEMBER_VIA_POINTER : OP_MEMBER, name.type_token.name);
          return;
        }
      if (parse_scoped_rest(name.type_token.type))
        syntax_error();
    }
  else if (starts_type(P.token))
    {
      type_node *base = parse_typebase();
      if (P.token != SCOPE || parse_scoped_rest(base))
        syntax_error();
    }
  else
    {
      counted_text name = take_any_name();
      emit_counted(via_pointer ? OP_MEMBER_VIA_POINTER : OP_MEMBER, name);
      return;
    }
  // "p->T::x" is written as if it were "p->*(&T::x)": the scoped name, its address, then the
  // operation on a member pointer.
  expression_append_opcode(OP_ADDRESS_OF);
  expression_append_opcode(pointer_opcode);
}

static void parse_postfix ()
{
  // Postfix forms are applied from left to right, each writing its opcode after the operand so
  // far. A break leaves only the switch; the loop ends when a token is not a postfix form.
  for (;;)
    switch (P.token)
      {
      case INCREMENT:
        advance();
        expression_append_opcode(OP_POST_INCREMENT);
        break;
      case DECREMENT:
        advance();
        expression_append_opcode(OP_POST_DECREMENT);
        break;
      case ARROW:
        advance();
        parse_member_rest(true);
        break;
      case '.':
        advance();
        parse_member_rest(false);
        break;
      case '[':
        advance();
        enter();
        // A comma inside the brackets forms a sequence, whose last value is the index.
        parse_comma(false);
        expect(']');
        leave();
        expression_append_opcode(OP_INDEX);
        break;
      case '(':
        {
          advance();
          enter();
          // The function is written already. "f(1, 2)" yields f, 1, 2 and then OP_CALL, the count
          // 2 and OP_CALL again.
          call_args_begin();
          parse_arglist(')');
          expect(')');
          int count = call_args_end();
          leave();
          expression_append_opcode(OP_CALL);
          expression_append_integer(count);
          expression_append_opcode(OP_CALL);
          break;
        }
      default:
        return;
      }
}

// ---- Prefix forms -------------------------------------------------------------------

static int prefix_opcode (int token)
{
  switch (token)
    {
    case '*': return OP_DEREFERENCE;
    case '&': return OP_ADDRESS_OF;
    case '-': return OP_NEGATE;
    case '!': return OP_NOT;
    case '~': return OP_BIT_NOT;
    case INCREMENT: return OP_PRE_INCREMENT;
    case DECREMENT: return OP_PRE_DECREMENT;
    // Not a prefix operator: parse_unary goes on to "sizeof" or a primary. INCREMENT and DECREMENT
    // have different opcodes here from those in parse_postfix.
    default: return OP_NULL;
    }
}

static void parse_sizeof ()
{
  advance();                      // past "sizeof"
  if (P.token != '(')
    {
      // The operand is a unary expression, so "sizeof a + 1" adds 1 to the size of a.
      parse_unary();
      expression_append_opcode(OP_SIZE_OF);
      return;
    }
  advance();
  if (!starts_type(P.token))
    {
      enter();
      parse_comma(false);
      expect(')');
      leave();
      // What follows the parentheses still belongs to the operand: "sizeof (a)[1]" is the size of
      // the element, and OP_SIZE_OF is written last.
      parse_postfix();
      expression_append_opcode(OP_SIZE_OF);
      return;
    }
  type_node *type = parse_type_or_scoped();
  if (type)
    {
      expect(')');
      // The size of a type is known at once, so a plain integer is written and nothing is left to
      // compute later. Typedefs are resolved first to get at the real length.
      expression_append_integer_literal(builtin_int, type_resolve(type)->length);
      parse_postfix();
      return;
    }
  enter();
  parse_postfix();
  parse_comma(true);
  expect(')');
  leave();
  parse_postfix();
  expression_append_opcode(OP_SIZE_OF);
}

static void parse_unary ()
{
  int opcode = prefix_opcode(P.token);
  if (opcode != OP_NULL)
    {
      advance();
      // Each prefix operator is one level of nesting. The opcode is written after the operand,
      // which puts the innermost operator first: "-*p" gives p, the dereference, then the
      // negation.
      enter();
      parse_unary();
      leave();
      expression_append_opcode(opcode);
      return;
    }
  if (P.token == SIZEOF)
    {
      enter();
      parse_sizeof();
      leave();
      return;
    }
  parse_primary();
}

// ---- Binary operators ---------------------------------------------------------------

namespace {
// A pending operator of the precedence loop.
struct pending_operator {
  // A higher number binds tighter.
  int precedence;
  bool right_assoc;
  int opcode;                     // what it writes; OP_CONDITIONAL for "?" and ":"
  int modify_opcode;              // ASSIGN_MODIFY: the two-operand operation
  // While this is set, no operator arriving later may write out this entry or one below it, as if
  // the middle operand stood in parentheses.
  bool open_question;             // a "?" still waiting for its ":": a barrier
};
}

// Precedence levels, lowest first; the comma is handled by parse_comma.
enum : int {
  // The order of the names is the grammar. "@" binds looser than "+", so "a@2+1" takes 2+1 as the
  // count; "==" binds tighter than "&", so "a & b == c" compares first.
  PREC_ASSIGN = 2, PREC_CONDITIONAL, PREC_BOOL_OR, PREC_BOOL_AND, PREC_BIT_OR, PREC_BIT_XOR,
  PREC_BIT_AND, PREC_EQUALITY, PREC_RELATION, PREC_SHIFT, PREC_ABOVE, PREC_ADDITIVE,
  PREC_MULTIPLICATIVE,
};

// The binary operator of a token: its precedence and opcode; false when it is none.
static bool binary_operator (int token, pending_operator *op)
{
  struct row { int token, precedence, opcode; };
  static const row rows[] = {
    { '=', PREC_ASSIGN, OP_ASSIGN_TO }, { ASSIGN_MODIFY, PREC_ASSIGN, OP_ASSIGN_WITH },
    { BOOL_OR, PREC_BOOL_OR, OP_OR_ELSE }, { BOOL_AND, PREC_BOOL_AND, OP_AND_THEN },
    { '|', PREC_BIT_OR, OP_BIT_OR }, { '^', PREC_BIT_XOR, OP_BIT_XOR },
    { '&', PREC_BIT_AND, OP_BIT_AND }, { EQUAL, PREC_EQUALITY, OP_EQUAL_TO },
    { NOTEQUAL, PREC_EQUALITY, OP_NOT_EQUAL_TO }, { '<', PREC_RELATION, OP_LESS_THAN },
    { '>', PREC_RELATION, OP_GREATER_THAN }, { LEQ, PREC_RELATION, OP_LESS_OR_EQUAL },
    { GEQ, PREC_RELATION, OP_GREATER_OR_EQUAL }, { LSH, PREC_SHIFT, OP_SHIFT_LEFT },
    { RSH, PREC_SHIFT, OP_SHIFT_RIGHT }, { '@', PREC_ABOVE, OP_ARTIFICIAL_ARRAY },
    { '+', PREC_ADDITIVE, OP_ADD }, { '-', PREC_ADDITIVE, OP_SUBTRACT },
    { '*', PREC_MULTIPLICATIVE, OP_MULTIPLY }, { '/', PREC_MULTIPLICATIVE, OP_DIVIDE },
    { '%', PREC_MULTIPLICATIVE, OP_REMAINDER },
  };
  // Of the operators in the table only the assignments group from the right. modify_opcode is left
  // empty here because the token number alone does not tell "+=" from "-="; parse_binary fills it
  // from the token's value.
  for (const row &r : rows)
    if (r.token == token)
      {
        *op = { r.precedence, r.precedence == PREC_ASSIGN, r.opcode, OP_NULL, false };
        return true;
      }
  return false;
}

static void emit_operator (const pending_operator &op)
{
  expression_append_opcode(op.opcode);
  // "a += 1" becomes a, 1 and then OP_ASSIGN_WITH, OP_ADD, OP_ASSIGN_WITH.
  if (op.opcode == OP_ASSIGN_WITH)
    {
      expression_append_opcode(op.modify_opcode);
      expression_append_opcode(op.opcode);
    }
}

// Writes the pending operators that bind tighter than one of "precedence" arriving.
static void reduce_before (std::vector<pending_operator> &stack, int precedence, bool right_assoc)
{
  while (!stack.empty())
    {
      const pending_operator &top = stack.back();
      if (top.open_question)
        return;
      // In "a+b*c" the "+" stays when "*" arrives, so the product is written first. At equal
      // precedence the left-associative operators are written, which makes "a-b-c" mean (a-b)-c,
      // while "a=b=c" keeps both waiting and assigns from the right.
      if (top.precedence < precedence || (top.precedence == precedence && right_assoc))
        return;
      emit_operator(top);
      stack.pop_back();
    }
}

// `exp` with every binary, assignment and conditional operator; "have_first": its first
// operand (with its postfix forms) is already written.
static void parse_binary (bool have_first)
{
  // A fresh stack for each expression, so operators outside a parenthesis or an argument cannot be
  // written out from inside it.
  std::vector<pending_operator> stack;
  if (!have_first)
    parse_unary();
  for (;;)
    {
      pending_operator op;
      if (P.token == '?')
        {
          // Writes the operators of the condition but lets an earlier conditional wait, so "a ? b
          // : c ? d : e" groups as a ? b : (c ? d : e).
          reduce_before(stack, PREC_CONDITIONAL, true);
          stack.push_back({ PREC_CONDITIONAL, true, OP_CONDITIONAL, OP_NULL, true });
        }
      else if (P.token == ':')
        {
          // The middle operand is complete: write it down to its "?".
          while (!stack.empty() && !stack.back().open_question)
            {
              emit_operator(stack.back());
              stack.pop_back();
            }
          // A ":" for which no "?" is waiting.
          if (stack.empty())
            syntax_error();
          // From now on the entry is an ordinary pending operator, written after the third
          // operand.
          stack.back().open_question = false;
        }
      else if (binary_operator(P.token, &op))
        {
          // Taken now, because the advance below replaces the token's value.
          if (op.opcode == OP_ASSIGN_WITH)
            op.modify_opcode = P.value.opcode;
          reduce_before(stack, op.precedence, op.right_assoc);
          stack.push_back(op);
        }
      else
        break;
      // Must come after the reduction above. In "a*b + $c" the advance already writes the elements
      // of $c, and the multiplication has to stand before them.
      advance();
      parse_unary();
    }
  while (!stack.empty())
    {
      // A "?" without its ":" shows only here, once the operators have run out.
      if (stack.back().open_question)
        syntax_error();
      emit_operator(stack.back());
      stack.pop_back();
    }
}

static void parse_comma (bool have_first)
{
  parse_binary(have_first);
  while (P.token == ',')
    {
      advance();
      parse_binary(false);
      // Written after each further operand, so "a, b, c" gives a, b, sequence, c, sequence. The
      // loop needs no extra stack for a long list.
      expression_append_opcode(OP_SEQUENCE);
    }
}

// ---- The start ----------------------------------------------------------------------

// `start: comma_exp | type_exp`.
static void parse_start ()
{
  if (starts_type(P.token))
    {
      // The input may be a type on its own, such as "int *", or an expression that merely begins
      // with one, such as "T::x + 1".
      type_node *type = parse_type_or_scoped();
      if (type)
        {
          // A type must be the entire input. TOK_END also stands for the places where the lexer
          // stops early: an unmatched ")", a comma when asked to stop there, or the word "if".
          if (P.token != TOK_END)
            syntax_error();
          expression_append_opcode(OP_TYPE_NAME);
          expression_append_type(type);
          expression_append_opcode(OP_TYPE_NAME);
          return;
        }
      parse_postfix();
      parse_comma(true);
    }
  else
    parse_comma(false);
  // Catches input that continues after a complete expression, such as "1 2".
  if (P.token != TOK_END)
    syntax_error();
}

// ---- Entry points -------------------------------------------------------------------

int c_grammar_parse ()
{
  // An earlier parse that ended in an error may have left the depth above zero.
  P.depth = 0;
  // Loads the first lookahead token. The cursor, the parenthesis depth, the comma setting and the
  // context block are not set here; the caller must have prepared them. Failures leave through
  // report_error, so a return means success.
  advance();
  parse_start();
  return 0;
}

void c_grammar_error (const char *message)
{
  // The text shown begins at parse_cursor, behind the lookahead token. For "1 2 3" the error is
  // found at the 2 and the message quotes what follows it, " 3".
  report_error("A %s in expression, near `%s'.", message ? message : "error", parse_cursor);
}
