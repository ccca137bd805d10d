// lang/m2_grammar.cpp: the expression grammar of Modula-2: the lexer, the number reader,
// the parser and the syntax error.
//
// The parser is written by hand like the C grammar's: recursive descent for the prefix,
// primary and postfix forms, and one operator-precedence loop for the binary operators,
// all of which are left-associative.  Every reduction writes the postfix elements the
// table-driven grammar would.  Several forms parse but have no evaluation (the standard
// evaluator refuses them); the set forms are refused here.
//
// Divisions: tokens; the number reader; the lexer; the parser (names, primaries and
// postfix forms, prefix forms, binary operators, the start); the entry points.
#include "lang/parse.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "symtab/symtab.h"
#include "core/errors.h"

// Turns the Modula-2 expression text at parse_cursor into postfix expression elements.
// m2_grammar_parse drives it: advance pulls one token of lookahead from m2lex into P, and the
// parse functions write an operator after the elements of its operands. The lexer looks names up
// in parse_context_block, so the parser receives them already sorted into block names, types,
// debugger variables and plain names. m2_number_sign links the two sides: unary minus sets it to
// -1 for its operand, and m2_grammar_number picks the token by it. Errors leave through
// report_error, which does not return, so each parse resets the depth and the sign first.
int m2_number_sign = 1;

// ---- Tokens -------------------------------------------------------------------------

namespace {
// The named tokens start above 255 because a one-character operator is passed on as its own
// character code, so '+' and INT can share one int without clashing.
enum m2_token : int {
  TOK_END = 0,
  INT = 258, UINT, FLOAT, CHAR_LITERAL, STRING_LITERAL, TRUE_LITERAL, FALSE_LITERAL, NAME,
  BLOCK_NAME, TYPENAME, VARIABLE, ERROR,
  KW_OR, KW_IN, KW_AND, KW_ABS, KW_CHR, KW_DEC, KW_NOT, KW_DIV, KW_INC, KW_MAX, KW_MIN, KW_MOD,
  KW_ODD, KW_CAP, KW_ORD, KW_VAL, KW_EXCL, KW_HIGH, KW_INCL, KW_SIZE, KW_FLOAT, KW_TRUNC,
  SCOPE, ASSIGN, LEQ, GEQ, NOTEQUAL, FIELD_DOT,
};

// The text points into the expression being parsed and has no terminator of its own, so length
// must go with it; text_of makes a terminated copy for the lookups.
struct counted_text {
  const char *text;
  int length;
};

// These are separate members, not a union, and none is cleared between tokens. Only the member
// that belongs to the current token means anything; the others may still hold values from earlier
// ones.
struct token_value {
  int64_t integer;              // INT, UINT, CHAR_LITERAL, TRUE_LITERAL, FALSE_LITERAL
  extended_float number;        // FLOAT
  counted_text text;            // STRING_LITERAL and names
  type_node *type;              // TYPENAME
};
}

static token_value lex_value;

// ---- The number reader ---------------------------------------------------------------

static int digit_value (int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  // Only upper-case letters count as digits. A lower-case one gives -1, which m2_grammar_number
  // turns into ERROR.
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads the number of "length" characters at parse_cursor into lex_value and moves the
// cursor past it.
static int m2_grammar_number (int length)
{
  const char *p = parse_cursor;
  char last = p[length - 1];
  // The last character is tried as a base suffix before input_radix applies: 17B is 1 * 8 + 7 =
  // 15, 0FFH is 255, and 101C is the character with code 65. With input_radix 16 a final B or C is
  // still the suffix, so 1B reads as 1.
  int base = input_radix, digits = length;
  bool is_char = false;
  if (last == 'H')
    base = 16;
  else if (last == 'B')
    base = 8;
  else if (last == 'C')
    {
      base = 8;
      is_char = true;
    }
  // Comparing the bases alone is not enough: 17B under input_radix 8 leaves base equal to
  // input_radix, yet the B must still be dropped from the digits.
  if (base != input_radix || last == 'H' || last == 'B' || last == 'C')
    digits = length - 1;
  if (std::memchr(p, '.', digits))
    {
      // A suffix always moves base away from 10, so past this check there is none and digits
      // equals length.
      if (base != 10)
        report_error("Floating point numbers must be base 10.");
      std::string copy(p, digits);
      lex_value.number = extended_from_host(std::atof(copy.c_str()));
      parse_cursor += digits;
      return FLOAT;
    }
  // In base 10 the offending character is named at once; in other bases a bad digit mostly ends as
  // ERROR, and lex_number then reports the whole number.
  if (base == 10)
    for (int i = 0; i < digits; i++)
      if (p[i] < '0' || p[i] > '9')
        report_error("Invalid digit '%c' in number.", p[i]);
  uint64_t value = 0;
  bool reported = false;
  for (int i = 0; i < digits; i++)
    {
      int c = static_cast<unsigned char>(p[i]);
      if (base == 8 && (c == '8' || c == '9'))
        report_error("Invalid digit '%c' in octal number.", c);
      int digit = digit_value(c);
      if (digit < 0 || digit >= base)
        return ERROR;
      // The value must fit 32 bits (and must not wrap on the way).
      uint64_t shifted;
      bool wrapped = __builtin_mul_overflow(value, static_cast<uint64_t>(base), &shifted)
                     || __builtin_add_overflow(shifted, static_cast<uint64_t>(digit), &value);
      // 4294967295 passes, while 4294967296 leaves 1 in value >> 32 and is reported. The flag
      // keeps the remaining digits of the same number from raising the report again.
      if ((wrapped || (value >> 32) != 0) && range_check != CHECK_OFF && !reported)
        {
          reported = true;
          range_check_report("Overflow on numeric constant.");
        }
    }
  parse_cursor += length;
  lex_value.integer = static_cast<int64_t>(value);
  if (is_char)
    return CHAR_LITERAL;
  // The sign only chooses the literal's type: parse_primary makes UINT a CARDINAL and INT an
  // INTEGER. The value stays positive, so -5 becomes INTEGER 5 followed by OP_NEGATE.
  return m2_number_sign == 1 ? UINT : INT;
}

// ---- The lexer ----------------------------------------------------------------------

static bool is_name_char (int c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
         || c == '$';
}

static bool is_digit (int c)
{
  return c >= '0' && c <= '9';
}

static int lex_quoted ()
{
  char quote = *parse_cursor;
  const char *p = parse_cursor + 1;
  // Only the quote that opened the text closes it, so the other kind may appear inside. The cursor
  // stays on the opening quote until the closing one has been found.
  while (*p != quote)
    {
      if (*p == '\0')
        report_error("Unterminated string or character constant.");
      if (*p == '\\')
        {
          // The escape stays as written; the scan steps over it, never past the end.
          p++;
          if (*p == '\0')
            report_error("Unterminated string or character constant.");
          // A backslash takes up to three digits with it: in \101 this loop stops on the last 1,
          // and the step below moves past it.
          if (is_digit(*p))
            for (int i = 0; i < 2 && is_digit(p[1]); i++)
              p++;
        }
      p++;
    }
  const char *start = parse_cursor + 1;
  int length = static_cast<int>(p - start);
  parse_cursor = p + 1;
  // The length decides, not the kind of quote: "A" is a character, while 'AB' and "" are strings.
  // An escape such as '\n' counts as two characters here because it is kept as written, so it is a
  // string too.
  if (length == 1)
    {
      lex_value.integer = static_cast<unsigned char>(*start);
      return CHAR_LITERAL;
    }
  lex_value.text = { start, length };
  return STRING_LITERAL;
}

static const struct { const char *text; int token; } keywords[] = {
  { "OR", KW_OR }, { "IN", KW_IN }, { "AND", KW_AND }, { "ABS", KW_ABS }, { "CHR", KW_CHR },
  { "DEC", KW_DEC }, { "NOT", KW_NOT }, { "DIV", KW_DIV }, { "INC", KW_INC }, { "MAX", KW_MAX },
  { "MIN", KW_MIN }, { "MOD", KW_MOD }, { "ODD", KW_ODD }, { "CAP", KW_CAP }, { "ORD", KW_ORD },
  { "VAL", KW_VAL }, { "EXCL", KW_EXCL }, { "HIGH", KW_HIGH }, { "INCL", KW_INCL },
  { "SIZE", KW_SIZE }, { "FLOAT", KW_FLOAT }, { "TRUNC", KW_TRUNC },
};

static int classify_name (const char *name, int length)
{
  // Comparing the lengths first keeps INC from matching the start of INCL. Keywords match in upper
  // case only and win over any program symbol of the same name.
  for (const auto &k : keywords)
    if (std::strlen(k.text) == static_cast<size_t>(length) && std::memcmp(k.text, name, length) == 0)
      return k.token;
  if (name[0] == '$')
    {
      // The elements go out while the token is being read, not when the parser reaches it. The
      // parser must therefore have written whatever belongs before a $ name before it calls
      // advance.
      expression_append_dollar_ref(name, length);
      return VARIABLE;
    }
  lex_value.text = { name, length };
  std::string text(name, length);
  // The order of these tests settles names with several meanings: source file first, then
  // function, then type. A variable that shares its name with a source file thus comes back as
  // BLOCK_NAME.
  if (lang_source_file_static_block(text.c_str()))
    return BLOCK_NAME;
  const symbol *sym = lang_lookup_symbol(text.c_str(), parse_context_block, nullptr, nullptr);
  if (sym && lang_symbol_is_function(sym))
    return BLOCK_NAME;
  if (type_node *type = type_by_name(text.c_str(), parse_context_block, 1))
    {
      lex_value.type = type;
      return TYPENAME;
    }
  // TRUE and FALSE are not keywords. They are literals only when no symbol has that name, so a
  // program's own TRUE takes precedence.
  if (!sym)
    {
      if (text == "TRUE")
        {
          lex_value.integer = 1;
          return TRUE_LITERAL;
        }
      if (text == "FALSE")
        {
          lex_value.integer = 0;
          return FALSE_LITERAL;
        }
      return NAME;
    }
  // What arrives here has a symbol but is not a function, and type_by_name found no type for it.
  // Apart from the classes singled out below, it is passed on as a NAME.
  switch (sym->address_class)
    {
    case LOC_UNDEFINED:
      report_error("internal:  Undefined class in m2lex()");
    case LOC_TYPE:
      lex_value.type = lang_symbol_type(sym);
      return TYPENAME;
    case LOC_CODE_LABEL:
    case LOC_UNRESOLVED:
      report_error("internal:  Unforseen case in m2lex()");
    default:
      return NAME;
    }
}

static int lex_number ()
{
  const char *p = parse_cursor;
  bool got_dot = false, got_exponent = false;
  for (;; p++)
    {
      // The base is unknown until the last character is seen, so hex digits and H are collected
      // whatever input_radix is; 1F in base 10 is gathered whole and refused by m2_grammar_number.
      if (is_digit(*p) || (*p >= 'A' && *p <= 'F') || *p == 'H')
        {
          // An E followed by a sign must be an exponent, since otherwise 1.5E+3 would end at the
          // plus. 1.5E3 needs no such step, because its E already passes as a hex digit.
          if (*p == 'E' && !got_exponent && (p[1] == '+' || p[1] == '-'))
            {
              got_exponent = true;
              p++;
            }
          continue;
        }
      if (*p == '.' && !got_dot)
        {
          got_dot = true;
          continue;
        }
      if (*p == 'e' && !got_exponent)
        {
          got_exponent = true;
          if (p[1] == '+' || p[1] == '-')
            p++;
          continue;
        }
      break;
    }
  int length = static_cast<int>(p - parse_cursor);
  const char *start = parse_cursor;
  int token = m2_grammar_number(length);
  if (token == ERROR)
    report_error("Invalid number \"%.*s\".", length, start);
  return token;
}

static int m2lex ()
{
  static const struct { const char *text; int token; } two_char_operators[] = {
    { "<>", NOTEQUAL }, { ":=", ASSIGN }, { "<=", LEQ }, { ">=", GEQ }, { "::", SCOPE },
  };
  for (;;)
    {
      const char *p = parse_cursor;
      // Pairs are tried before single characters; otherwise "<=" would come out as '<' and then
      // '='.
      for (const auto &op : two_char_operators)
        if (p[0] == op.text[0] && p[1] == op.text[1])
          {
            parse_cursor += 2;
            return op.token;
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
          // A closing parenthesis that this expression did not open belongs to the caller. It ends
          // the expression, and the cursor stays on it; the comma and "if" below are left in place
          // in the same way.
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
        case '"':
        case '\'':
          return lex_quoted();
        case '.':
          if (is_digit(p[1]))
            break;
          parse_cursor++;
          return FIELD_DOT;
        default:
          // strchr would also match a 0 byte, through the terminator of its string, but the '\0'
          // case above has already returned.
          if (std::strchr("#&*+-/<=>@[]^{}~", c))
            {
              parse_cursor++;
              return c;
            }
          if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$')
            {
              const char *end = p;
              while (is_name_char(static_cast<unsigned char>(*end)))
                end++;
              int length = static_cast<int>(end - p);
              // A lower-case "if" is the end of the expression, so "x if y" is parsed as x and the
              // caller finds the cursor at "if".
              if (length == 2 && p[0] == 'i' && p[1] == 'f')
                return TOK_END;
              parse_cursor = end;
              return classify_name(p, length);
            }
          if (is_digit(c))
            return lex_number();
          break;
        }
      report_error("Invalid character '%c' in expression.", c);
    }
}

// ---- The parser ---------------------------------------------------------------------

namespace {
// One token of lookahead and the current nesting. The value is a copy of lex_value, so anything
// still needed from it must be taken out before the next advance overwrites it.
struct parser {
  int token;
  token_value value;
  int depth;
};
}

static parser P;

static void advance ()
{
  P.token = m2lex();
  P.value = lex_value;
}

[[noreturn]] static void syntax_error ()
{
  m2_grammar_error("parse error");
}

static void expect (int token)
{
  if (P.token != token)
    syntax_error();
  advance();
}

static void enter ()
{
  // Paired with leave around a recursive step, so that deeply nested input ends in an error
  // instead of using up the stack. An error skips the matching leave, which is why
  // m2_grammar_parse sets depth back to 0.
  if (++P.depth > C_GRAMMAR_MAX_NESTING)
    m2_grammar_error("parser stack overflow");
}

static void leave ()
{
  P.depth--;
}

[[noreturn]] static void sets_not_implemented ()
{
  report_error("Sets are not implemented.");
}

static void emit_typed (int opcode, type_node *type)
{
  // The opcode stands on both sides of its operand, as it does for the literals: a cast is written
  // OP_CAST_TO, type, OP_CAST_TO after the elements of the value.
  expression_append_opcode(opcode);
  expression_append_type(type);
  expression_append_opcode(opcode);
}

static std::string text_of (const counted_text &name)
{
  return std::string(name.text, name.length);
}

static void parse_binary (bool have_first = false);
static void parse_unary ();
static void parse_postfix ();

// ---- Names --------------------------------------------------------------------------

// `variable: NAME`.
static void emit_named_variable (const counted_text &name)
{
  std::string text = text_of(name);
  const block *found_in = nullptr;
  if (const symbol *sym = lang_lookup_symbol(text.c_str(), parse_context_block, nullptr, &found_in))
    {
      // A plain name is written without a block, so the block of a symbol that needs a frame is
      // noted separately. A name qualified by "::" carries its block in the element instead.
      if (lang_symbol_needs_frame(sym))
        parse_note_innermost_block(found_in);
      expression_append_variable(nullptr, sym);
      return;
    }
  // Minimal symbols are tried only after the full symbols, so a name known to both uses the full
  // one, which has a type.
  if (const msymbol *minimal = lang_lookup_minimal_symbol(text.c_str()))
    {
      expression_append_minimal_symbol(minimal);
      return;
    }
  if (!lang_any_symbols_loaded())
    report_error("No symbol table is loaded.  Use the \"symbol-file\" command.");
  report_error("No symbol \"%s\" in current context.", text.c_str());
}

// A BLOCK_NAME operand: the function itself, or "f::x", "f::g::x".  A name that only
// names a source file has no symbol to stand for.
static void parse_block_name ()
{
  std::string first = text_of(P.value.text);
  const symbol *sym = lang_lookup_symbol(first.c_str(), parse_context_block, nullptr, nullptr);
  if (!sym)
    report_error("No symbol \"%s\" in current context.", first.c_str());
  advance();
  if (P.token != SCOPE)
    {
      expression_append_variable(nullptr, sym);
      return;
    }
  const block *b = lang_symbol_function_block(sym);
  for (;;)
    {
      advance();                  // past "::"
      if (P.token != NAME && P.token != BLOCK_NAME)
        syntax_error();
      std::string text = text_of(P.value.text);
      const block *found_in = nullptr;
      // The lexer sorted this name by parse_context_block, but the symbol that counts is the one
      // found from b, so the name is looked up again here.
      const symbol *inner = lang_lookup_symbol(text.c_str(), b, nullptr, &found_in);
      if (P.token == BLOCK_NAME)
        {
          if (!inner || !lang_symbol_is_function(inner))
            report_error("No function \"%s\" in specified context.", text.c_str());
          advance();
          if (P.token == SCOPE)
            {
              // Each function in the chain supplies the block for the next name: in f::g::x, g is
              // looked up from f's block, then x from g's.
              b = lang_symbol_function_block(inner);
              continue;
            }
          expression_append_variable(nullptr, inner);
          return;
        }
      if (!inner)
        report_error("No symbol \"%s\" in specified context.", text.c_str());
      advance();
      expression_append_variable(found_in, inner);
      return;
    }
}

// ---- Primaries and postfix forms ----------------------------------------------------

// `arglist` up to "closing"; returns the count.
static int parse_arglist (int closing)
{
  // Only an empty list is tested for here, giving 0. The closing token is never consumed; the
  // caller checks it with expect.
  if (P.token == closing)
    return 0;
  int count = 1;
  parse_binary();
  while (P.token == ',')
    {
      advance();
      parse_binary();
      count++;
    }
  return count;
}

// A set constructor's "{" arglist "}" (the "{" is the lookahead); then the refusal.
[[noreturn]] static void parse_set_rest ()
{
  // The whole set is parsed before it is refused, so a malformed one gets a syntax error and only
  // a well-formed one gets the refusal.
  expect('{');
  parse_arglist('}');
  expect('}');
  sets_not_implemented();
}

static type_node *take_type ()
{
  if (P.token != TYPENAME)
    syntax_error();
  type_node *type = P.value.type;
  advance();
  return type;
}

// After a type as an operand: `type "(" exp ")"` (a cast) or `type "{" arglist "}"`.
static void parse_type_operand (type_node *type)
{
  // Postfix forms after the cast are left to the caller: parse_primary runs parse_postfix for it,
  // and so does m2_grammar_parse.
  if (P.token == '{')
    parse_set_rest();
  expect('(');
  enter();
  parse_binary();
  expect(')');
  leave();
  emit_typed(OP_CAST_TO, type);
}

// "NAME (" exp ")" for the one-operand builtins.
static void parse_builtin_call (int opcode)
{
  advance();
  expect('(');
  enter();
  parse_binary();
  expect(')');
  leave();
  expression_append_opcode(opcode);
}

static void parse_primary ()
{
  switch (P.token)
    {
    case INT:
    case UINT:
      expression_append_integer_literal(P.token == INT ? builtin_m2_integer : builtin_m2_cardinal,
                           P.value.integer);
      advance();
      break;
    case CHAR_LITERAL:
      expression_append_integer_literal(builtin_m2_char, P.value.integer);
      advance();
      break;
    case TRUE_LITERAL:
    case FALSE_LITERAL:
      expression_append_opcode(OP_BOOLEAN_LITERAL);
      expression_append_integer(P.value.integer);
      expression_append_opcode(OP_BOOLEAN_LITERAL);
      advance();
      break;
    case FLOAT:
      expression_append_opcode(OP_FLOAT_LITERAL);
      expression_append_type(builtin_m2_real);
      expression_append_float(P.value.number);
      expression_append_opcode(OP_FLOAT_LITERAL);
      advance();
      break;
    case STRING_LITERAL:
      expression_append_opcode(OP_M2_STRING_LITERAL);
      expression_append_string(P.value.text.text, P.value.text.length);
      expression_append_opcode(OP_M2_STRING_LITERAL);
      advance();
      break;
    case VARIABLE:
      advance();                  // its elements were written when it was read
      break;
    case NAME:
      {
        counted_text name = P.value.text;
        emit_named_variable(name);
        advance();
        break;
      }
    case BLOCK_NAME:
      parse_block_name();
      break;
    case TYPENAME:
      parse_type_operand(take_type());
      break;
    case '(':
      advance();
      enter();
      parse_binary();
      expect(')');
      leave();
      break;
    case '{':
      {
        advance();
        // After "{" a type means the form "{type} operand"; anything else is read as a set without
        // a type and refused.
        if (P.token != TYPENAME)
          {
            parse_arglist('}');
            expect('}');
            sets_not_implemented();
          }
        type_node *type = take_type();
        expect('}');
        enter();
        parse_unary();
        leave();
        emit_typed(OP_MEMORY_AS, type);
        // The parse_postfix at the end is skipped because parse_unary has already taken the
        // postfix forms as part of the operand: {INTEGER} p^ dereferences p before OP_MEMORY_AS
        // applies.
        return;
      }
    case KW_CAP: parse_builtin_call(OP_M2_CAP); break;
    case KW_ORD: parse_builtin_call(OP_M2_ORD); break;
    case KW_ABS: parse_builtin_call(OP_M2_ABS); break;
    case KW_HIGH: parse_builtin_call(OP_M2_HIGH); break;
    case KW_FLOAT: parse_builtin_call(OP_M2_FLOAT); break;
    case KW_CHR: parse_builtin_call(OP_M2_CHR); break;
    case KW_ODD: parse_builtin_call(OP_M2_ODD); break;
    case KW_TRUNC: parse_builtin_call(OP_M2_TRUNC); break;
    case KW_MIN:
    case KW_MAX:
      {
        int opcode = P.token == KW_MIN ? OP_M2_MIN : OP_M2_MAX;
        advance();
        expect('(');
        type_node *type = take_type();
        expect(')');
        emit_typed(opcode, type);
        break;
      }
    case KW_VAL:
      {
        advance();
        expect('(');
        type_node *type = take_type();
        expect(',');
        enter();
        parse_binary();
        expect(')');
        leave();
        emit_typed(OP_M2_VAL, type);
        break;
      }
    case KW_INC:
    case KW_DEC:
      {
        bool inc = P.token == KW_INC;
        advance();
        expect('(');
        enter();
        parse_binary();
        // INC(x, 3) is written x, 3, OP_ASSIGN_WITH, OP_ADD, OP_ASSIGN_WITH, while INC(x) is x and
        // OP_PRE_INCREMENT.
        if (P.token == ',')
          {
            advance();
            parse_binary();
            expression_append_opcode(OP_ASSIGN_WITH);
            expression_append_opcode(inc ? OP_ADD : OP_SUBTRACT);
            expression_append_opcode(OP_ASSIGN_WITH);
          }
        else
          expression_append_opcode(inc ? OP_PRE_INCREMENT : OP_PRE_DECREMENT);
        expect(')');
        leave();
        break;
      }
    case KW_INCL:
    case KW_EXCL:
      advance();
      expect('(');
      parse_binary();
      expect(',');
      parse_binary();
      expect(')');
      sets_not_implemented();
    default:
      syntax_error();
    }
  parse_postfix();
}

static void parse_postfix ()
{
  for (;;)
    switch (P.token)
      {
      case '^':
        advance();
        expression_append_opcode(OP_DEREFERENCE);
        break;
      case FIELD_DOT:
        {
          advance();
          if (P.token != NAME)
            syntax_error();
          counted_text name = P.value.text;
          expression_append_opcode(OP_MEMBER);
          expression_append_string(name.text, name.length);
          expression_append_opcode(OP_MEMBER);
          advance();
          break;
        }
      case '[':
      case '(':
        {
          bool index = P.token == '[';
          advance();
          enter();
          call_args_begin();
          // f() is a call with no arguments, but an index needs at least one value.
          if (index && P.token == ']')
            syntax_error();
          // The count is built in a local of parse_arglist and stored only once the list is
          // complete, so a call nested among the arguments cannot leave its own count here.
          parse_call_arg_count = parse_arglist(index ? ']' : ')');
          expect(index ? ']' : ')');
          int count = call_args_end();
          leave();
          expression_append_opcode(index ? OP_MULTI_INDEX : OP_CALL);
          expression_append_integer(count);
          expression_append_opcode(index ? OP_MULTI_INDEX : OP_CALL);
          break;
        }
      default:
        return;
      }
}

// ---- Prefix forms -------------------------------------------------------------------

static void parse_unary ()
{
  int opcode;
  switch (P.token)
    {
    case '-':
      // The sign is known before the operand's first token is read.
      m2_number_sign = -1;
      advance();
      enter();
      parse_unary();
      leave();
      // Back to 1 before the next operand: in -5 + 3 the 5 is an INTEGER and the 3 a CARDINAL.
      // Only the operator after the 5 was read under the old sign.
      m2_number_sign = 1;
      expression_append_opcode(OP_NEGATE);
      return;
    case '+': opcode = OP_UNARY_PLUS; break;
    case KW_NOT: case '~': opcode = OP_NOT; break;
    case KW_SIZE:
      advance();
      if (P.token == '(')
        {
          // "SIZE (type)" is the type's recorded length; "SIZE (exp)" an operand.
          const char *after = parse_cursor;
          int depth = parse_paren_depth;
          token_value saved = P.value;
          advance();
          if (P.token == TYPENAME)
            {
              type_node *type = P.value.type;
              advance();
              if (P.token == ')')
                {
                  advance();
                  expression_append_integer_literal(builtin_int, type->length);
                  parse_postfix();
                  return;
                }
            }
          // Read it again as a parenthesised operand.
          parse_cursor = after;
          parse_paren_depth = depth;
          P.token = '(';
          P.value = saved;
        }
      enter();
      parse_unary();
      leave();
      expression_append_opcode(OP_SIZE_OF);
      return;
    default:
      parse_primary();
      return;
    }
  advance();
  enter();
  parse_unary();
  leave();
  expression_append_opcode(opcode);
}

// ---- Binary operators ---------------------------------------------------------------

// Precedence of a binary token (0: none) and its opcode.
static int binary_operator (int token, int *opcode)
{
  struct row { int token, precedence, opcode; };
  static const row rows[] = {
    { ASSIGN, 1, OP_ASSIGN_TO }, { '=', 2, OP_EQUAL_TO }, { NOTEQUAL, 2, OP_NOT_EQUAL_TO },
    { '#', 2, OP_NOT_EQUAL_TO }, { '<', 2, OP_LESS_THAN }, { '>', 2, OP_GREATER_THAN },
    { LEQ, 2, OP_LESS_OR_EQUAL }, { GEQ, 2, OP_GREATER_OR_EQUAL }, { KW_IN, 2, OP_NULL },
    { KW_OR, 3, OP_OR_ELSE }, { KW_AND, 4, OP_AND_THEN }, { '@', 5, OP_ARTIFICIAL_ARRAY },
    { '+', 6, OP_ADD }, { '-', 6, OP_SUBTRACT }, { '*', 7, OP_MULTIPLY }, { '/', 7, OP_DIVIDE },
    { KW_DIV, 7, OP_INTEGER_DIVIDE }, { KW_MOD, 7, OP_REMAINDER },
  };
  // Higher numbers bind tighter. IN carries OP_NULL because parse_binary refuses the set before
  // that opcode could be stacked.
  for (const row &r : rows)
    if (r.token == token)
      {
        *opcode = r.opcode;
        return r.precedence;
      }
  return 0;
}

// `exp` with its binary operators; "have_first": the first operand is already written.
static void parse_binary (bool have_first)
{
  struct pending { int precedence, opcode; };
  std::vector<pending> stack;
  if (!have_first)
    parse_unary();
  for (;;)
    {
      int opcode = OP_NULL;
      int precedence = binary_operator(P.token, &opcode);
      if (precedence == 0)
        break;
      // Equal precedence is written out too, which makes operators left-associative: 7 - 2 - 1
      // gives 7 2 - 1 -, while 1 + 2 * 3 keeps the + waiting and gives 1 2 3 * +. This must come
      // before advance: in a * b + $x, reading $x writes its elements, and the multiplication has
      // to be out by then.
      while (!stack.empty() && stack.back().precedence >= precedence)
        {
          expression_append_opcode(stack.back().opcode);
          stack.pop_back();
        }
      bool is_in = P.token == KW_IN;
      advance();
      if (is_in)
        {
          // exp IN m2_set: "{" arglist "}" or type "{" arglist "}".
          if (P.token == TYPENAME)
            advance();
          parse_set_rest();
        }
      stack.push_back({ precedence, opcode });
      parse_unary();
    }
  // The operators left over have rising precedence from bottom to top, so writing them from the
  // top puts the tightest first.
  while (!stack.empty())
    {
      expression_append_opcode(stack.back().opcode);
      stack.pop_back();
    }
}

// ---- Entry points -------------------------------------------------------------------

int m2_grammar_parse ()
{
  P.depth = 0;
  // Both resets come before the first advance, since that call may already read a number, and an
  // earlier parse may have ended in an error below a unary minus.
  m2_number_sign = 1;
  advance();
  if (P.token == TYPENAME)
    {
      // `start: type_exp`, unless the type goes on as an operand.
      type_node *type = P.value.type;
      advance();
      if (P.token == TOK_END)
        {
          emit_typed(OP_TYPE_NAME, type);
          return 0;
        }
      // In INTEGER(x) + 1 the type was consumed to look past it, so the cast is finished here,
      // then its postfix forms, and parse_binary(true) goes on at the + without reading a first
      // operand.
      parse_type_operand(type);
      parse_postfix();
      parse_binary(true);
    }
  else
    parse_binary();
  // Leftover tokens are an error, as in "1 2"; the stops that m2lex reports as TOK_END, such as an
  // unopened ')', are accepted.
  if (P.token != TOK_END)
    syntax_error();
  return 0;
}

void m2_grammar_error (const char *message)
{
  // The quoted text starts at the cursor, which normally lies just past the lookahead token that
  // caused the error, so that token itself is not shown.
  report_error("A %s in expression, near `%s'.", message ? message : "error", parse_cursor);
}
