// lang/m2_lang.cpp: the Modula-2 language module: its builtin types, its fundamental types,
// its character and string literals and the record "modula-2".
//
// Divisions: literals; fundamental types; the builtin list and the operator table; the
// record and modula2_language_module_init.
#include "lang/parse.h"

#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

// Supplies what is particular to Modula-2 and hands it to the language registry as one record of
// functions and tables; C's routines do the work where the two agree. The five builtin types start
// out null and are created by modula2_language_module_init. The static tables therefore hold the
// addresses of these pointers, not their values, and see the types once they exist. The number
// formats in the record match the suffixes the lexer reads: 255 in hex prints as 0FFH, whose
// leading 0 makes it start like a number and not like a name.
type_node *builtin_m2_integer = nullptr;
type_node *builtin_m2_cardinal = nullptr;
type_node *builtin_m2_real = nullptr;
type_node *builtin_m2_char = nullptr;
type_node *builtin_m2_boolean = nullptr;

// ---- Literals -----------------------------------------------------------------------

void m2_print_char_literal (int c, FILE *stream)
{
  c_print_char_literal(c, stream);
}

// As C's, but a trailing 0 byte is part of the string: Modula-2 strings are not
// terminated, so the 0 is data.
void m2_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                              int force_ellipses)
{
  c_print_string_bytes(stream, bytes, length, force_ellipses);
}

// ---- Fundamental types --------------------------------------------------------------

type_node *m2_make_fundamental_type (objfile *owner, int kind)
{
  switch (kind)
    {
    case FUND_BOOLEAN:
      // One byte, unlike the four-byte builtin BOOLEAN made in modula2_language_module_init; the
      // two are separate types.
      return type_create(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean", owner);
    case FUND_COMPLEX:
    case FUND_DOUBLE_COMPLEX:
    case FUND_LONG_DOUBLE_COMPLEX:
      {
        static const char *const names[] = { "complex", "double complex",
                                             "long double complex" };
        // The offset from FUND_COMPLEX picks name, size and part type together:
        // FUND_DOUBLE_COMPLEX gives 1, so 8 << 1 = 16 bytes with FUND_FLOAT + 1 as the part. This
        // needs the three complex kinds to be consecutive, and the float kinds to run in the same
        // order.
        int index = kind - FUND_COMPLEX;
        type_node *complex = type_create(TYPE_CODE_COMPLEX_FLT, 8 << index, 0, names[index],
                                         owner);
        // Each complex type gets a part type of its own.
        complex->target_type = m2_make_fundamental_type(owner, FUND_FLOAT + index);
        return complex;
      }
    case FUND_STRING:
      return type_create(TYPE_CODE_STRING, 1, 0, "string", owner);
    case FUND_FIXED_DECIMAL:
      return type_create(TYPE_CODE_INT, 4, 0, "fixed decimal", owner);
    case FUND_FLOAT_DECIMAL:
      return type_create(TYPE_CODE_FLT, 8, 0, "floating decimal", owner);
    default:
      // The void, character, integer and float kinds come from C's function. The part types of the
      // complex kinds arrive here too, through the recursive call above.
      if (kind == FUND_VOID || (kind >= FUND_CHAR && kind <= FUND_LONG_DOUBLE))
        return c_make_fundamental_type(owner, kind);
      // An unknown kind only warns: the caller still gets a usable four-byte integer type instead
      // of null.
      report_warning("internal error: no Modula fundamental type %d", kind);
      return type_create(TYPE_CODE_INT, 4, 0, "<?type?>", owner);
    }
}

// ---- The builtin list and the operator table ----------------------------------------

static type_node **const m2_builtin_types[] = {
  &builtin_m2_char, &builtin_m2_integer, &builtin_m2_cardinal, &builtin_m2_real,
  &builtin_m2_boolean, nullptr,
};

// This table serves printing, apart from the one in binary_operator, so a new operator needs a row
// in both. Its precedences are on a scale of their own, not the parser's 1 to 7. An expression
// typed with # prints as <>, since both spellings share OP_NOT_EQUAL_TO. The null row marks the
// end.
static const operator_print_row m2_operator_table[] = {
  { "+", OP_ADD, 12, 0 },
  { "+", OP_UNARY_PLUS, 16, 0 },
  { "-", OP_SUBTRACT, 12, 0 },
  { "-", OP_NEGATE, 16, 0 },
  { "*", OP_MULTIPLY, 13, 0 },
  { "/", OP_DIVIDE, 13, 0 },
  { "DIV", OP_INTEGER_DIVIDE, 13, 0 },
  { "MOD", OP_REMAINDER, 13, 0 },
  { ":=", OP_ASSIGN_TO, 3, 1 },
  { "OR", OP_OR_ELSE, 4, 0 },
  { "AND", OP_AND_THEN, 5, 0 },
  { "NOT", OP_NOT, 16, 0 },
  { "=", OP_EQUAL_TO, 9, 0 },
  { "<>", OP_NOT_EQUAL_TO, 9, 0 },
  { "<=", OP_LESS_OR_EQUAL, 10, 0 },
  { ">=", OP_GREATER_OR_EQUAL, 10, 0 },
  { ">", OP_GREATER_THAN, 10, 0 },
  { "<", OP_LESS_THAN, 10, 0 },
  { "^", OP_DEREFERENCE, 16, 0 },
  { "@", OP_ARTIFICIAL_ARRAY, 14, 0 },
  { "CAP", OP_M2_CAP, 18, 0 },
  { "CHR", OP_M2_CHR, 18, 0 },
  { "ORD", OP_M2_ORD, 18, 0 },
  { "FLOAT", OP_M2_FLOAT, 18, 0 },
  { "HIGH", OP_M2_HIGH, 18, 0 },
  { "MAX", OP_M2_MAX, 18, 0 },
  { "MIN", OP_M2_MIN, 18, 0 },
  { "ODD", OP_M2_ODD, 18, 0 },
  { "TRUNC", OP_M2_TRUNC, 18, 0 },
  { nullptr, 0, 0, 0 },
};

// ---- The record and modula2_language_module_init ------------------------------------

static const language_vector m2_language_record = {
  .name                  = "modula-2",
  .id                    = LANG_MODULA2,
  .builtin_types         = m2_builtin_types,
  .range_check_default   = CHECK_ON,
  .type_check_default    = CHECK_ON,
  .parse                 = m2_grammar_parse,
  .report_parse_error    = m2_grammar_error,
  .evaluate              = eval_subexp_default,
  .print_char            = m2_print_char_literal,
  .print_string          = m2_print_string_literal,
  .make_fundamental_type = m2_make_fundamental_type,
  .print_type            = m2_print_type_decl,
  .print_value_contents  = m2_print_value_contents,
  .print_value           = c_print_value_object,
  .binary_format         = { "", "", "", "" },
  .octal_format          = { "%loB", "", "o", "B" },
  .decimal_format        = { "%ld", "", "d", "" },
  .hex_format            = { "0%lXH", "0", "X", "H" },
  .operator_table        = m2_operator_table,
  .arrays_decay          = 0,
  .string_lower_bound    = 0,
  .string_char_type      = &builtin_m2_char,
  .magic                 = LANGUAGE_MAGIC,
};

void modula2_language_module_init ()
{
  // builtin_m2_integer stands for all five: they are made together, so a second call keeps the
  // existing types, and pointers already taken to them still match.
  if (!builtin_m2_integer)
    {
      builtin_m2_integer = type_create(TYPE_CODE_INT, 4, 0, "INTEGER", nullptr);
      builtin_m2_cardinal = type_create(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "CARDINAL", nullptr);
      builtin_m2_real = type_create(TYPE_CODE_FLT, 4, 0, "REAL", nullptr);
      builtin_m2_char = type_create(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "CHAR", nullptr);
      builtin_m2_boolean = type_create(TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "BOOLEAN", nullptr);
    }
  // The types are in place before the record is registered, so its string_char_type already leads
  // to a real type by then.
  language_register(&m2_language_record);
}
