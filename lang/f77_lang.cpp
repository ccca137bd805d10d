// lang/f77_lang.cpp: the Fortran 77 language module: characters and strings as Fortran
// literals, the Fortran fundamental and builtin types, the COMMON-block lookup and the
// record "fortran".
//
// Divisions: the builtin types; character and string literals; fundamental types; COMMON
// blocks; the operator table, the record and fortran_language_module_init.
#include <cstring>
#include <iterator>

#include "lang/parse.h"

#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

// ---- The builtin types ----------------------------------------------------------------

static type_node *f77_void, *f77_character, *f77_logical_1, *f77_integer_2, *f77_logical_2,
  *f77_integer, *f77_logical_4, *f77_real, *f77_real_8, *f77_real_16, *f77_complex_8,
  *f77_complex_16, *f77_complex_32;

// The "builtin types" slot: the list "set language fortran" offers to the grammar.
static type_node **const f77_builtin_types[] = {
  &f77_character, &f77_logical_4, &f77_logical_1, &f77_logical_2, &f77_integer,
  &f77_integer_2, &f77_real, &f77_real_8, &f77_real_16, &f77_complex_8, &f77_complex_16,
  &f77_void, nullptr,
};

// Every builtin, complex*32 too (which the list above leaves out).
static type_node **const f77_all_types[] = {
  &f77_void, &f77_character, &f77_logical_1, &f77_integer_2, &f77_logical_2, &f77_integer,
  &f77_logical_4, &f77_real, &f77_real_8, &f77_real_16, &f77_complex_8, &f77_complex_16,
  &f77_complex_32,
};

// Finds a builtin by exact, case-sensitive name, so "VOID" matches and "void" does not. The parser
// turns each type word into one of these names, and a null answer there means "not a type": a name
// changed in make_builtin_types but not in the parser makes that word a syntax error. The node
// returned is the shared one, not a copy.
type_node *f77_builtin_type (const char *name)
{
  // The table holds the addresses of the pointers, not their values, so it can be a constant
  // although the types are created at run time. Until fortran_language_module_init has run, the
  // slots are null and are skipped.
  for (type_node **slot : f77_all_types)
    if (*slot && std::strcmp((*slot)->name, name) == 0)
      return *slot;
  return nullptr;
}

// "length" covers the real and imaginary parts together, so it is twice the length of "part":
// complex*8 is two 4-byte reals. The part is linked as the target type and must exist already.
static type_node *make_complex (int length, const char *name, type_node *part)
{
  type_node *type = type_create(TYPE_CODE_COMPLEX_FLT, length, 0, name, nullptr);
  type->target_type = part;
  return type;
}

// Fills the static slots that the two tables above point at. The names are lookup keys as well as
// display text, since f77_builtin_type compares against them.
static void make_builtin_types ()
{
  f77_void = type_create(TYPE_CODE_VOID, 1, 0, "VOID", nullptr);
  // A character is a one-byte integer by type code; only its name and length set it apart from the
  // other integers here.
  f77_character = type_create(TYPE_CODE_INT, 1, 0, "character", nullptr);
  f77_logical_1 = type_create(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1", nullptr);
  f77_integer_2 = type_create(TYPE_CODE_INT, 2, 0, "integer*2", nullptr);
  f77_logical_2 = type_create(TYPE_CODE_BOOL, 2, TYPE_FLAG_UNSIGNED, "logical*2", nullptr);
  // Also the type the parser gives to the result of "sizeof (type)".
  f77_integer = type_create(TYPE_CODE_INT, 4, 0, "integer", nullptr);
  f77_logical_4 = type_create(TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "logical*4", nullptr);
  f77_real = type_create(TYPE_CODE_FLT, 4, 0, "real", nullptr);
  // Floating literals in expressions get this type, whatever their number of digits.
  f77_real_8 = type_create(TYPE_CODE_FLT, 8, 0, "real*8", nullptr);
  f77_real_16 = type_create(TYPE_CODE_FLT, 16, 0, "real*16", nullptr);
  // The complex types come after the reals because make_complex stores the pointer's value at the
  // time of the call; created earlier, they would keep a null target.
  f77_complex_8 = make_complex(8, "complex*8", f77_real);
  f77_complex_16 = make_complex(16, "complex*16", f77_real_8);
  f77_complex_32 = make_complex(32, "complex*32", f77_real_16);
}

// ---- Character and string literals --------------------------------------------------

void f77_print_char_literal (int c, FILE *stream)
{
  paged_fputs("'", stream);
  // The escaper is told which quote surrounds the character, so this argument must agree with the
  // quotes written before and after it.
  c_print_char_escaped(c, stream, '\'');
  paged_fputs("'", stream);
}

// As the C string printer, but quoted with "'", nothing dropped at the end, and '' for
// an empty string.
void f77_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                               int force_ellipses)
{
  // The quote and the single-character printer are passed together and must agree:
  // f77_print_char_literal writes the same "'" itself.
  print_quoted_string_bytes(stream, bytes, length, force_ellipses, '\'', f77_print_char_literal);
}

// ---- Fundamental types --------------------------------------------------------------

type_node *f77_make_fundamental_type (objfile *owner, int kind)
{
  struct row { type_code code; int length; int flags; const char *name; };
  static const row rows[] = {   // ORDER FUNDAMENTAL: by fundamental_type_id, 0..25
    { TYPE_CODE_VOID, 1, 0, "VOID" },
    { TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "boolean" },
    { TYPE_CODE_INT, 1, 0, "character" },
    { TYPE_CODE_INT, 1, 0, "integer*1" },
    { TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "logical*1" },
    { TYPE_CODE_INT, 2, 0, "integer*2" },
    { TYPE_CODE_INT, 2, 0, "short" },
    { TYPE_CODE_BOOL, 2, TYPE_FLAG_UNSIGNED, "logical*2" },
    { TYPE_CODE_INT, 4, 0, "integer*4" },
    { TYPE_CODE_INT, 4, 0, "integer" },
    { TYPE_CODE_BOOL, 4, TYPE_FLAG_UNSIGNED, "logical*4" },
    { TYPE_CODE_INT, 4, 0, "long" },
    { TYPE_CODE_INT, 4, 0, "long" },
    { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long" },
    { TYPE_CODE_INT, 8, 0, "long long" },
    { TYPE_CODE_INT, 8, 0, "signed long long" },
    { TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long" },
    { TYPE_CODE_FLT, 4, 0, "real" },
    { TYPE_CODE_FLT, 8, 0, "real*8" },
    { TYPE_CODE_FLT, 16, 0, "real*16" },
    { TYPE_CODE_COMPLEX_FLT, 8, 0, "complex*8" },
    { TYPE_CODE_COMPLEX_FLT, 16, 0, "complex*16" },
    { TYPE_CODE_COMPLEX_FLT, 32, 0, "complex*32" },
    { TYPE_CODE_STRING, 1, 0, "string" },
    { TYPE_CODE_INT, 4, 0, "fixed decimal" },
    { TYPE_CODE_FLT, 8, 0, "floating decimal" },
  };
  // Catches a missing or extra row, but not two rows swapped: the order must still be checked by
  // hand against fundamental_type_id.
  static_assert(std::size(rows) == FUND_FLOAT_DECIMAL + 1);
  // The size is cast to int so that the comparison stays signed. Kinds 0 to 25 pass; -1 and 26
  // take the fallback.
  if (kind < 0 || kind >= static_cast<int>(std::size(rows)))
    {
      report_warning("internal error: no F77 fundamental type %d", kind);
      // An unknown kind still yields a type, a signed four-byte integer with a telltale name, so
      // the caller can carry on after the warning.
      return type_create(TYPE_CODE_INT, 4, 0, "<?type?>", owner);
    }
  const row &r = rows[kind];
  // Each call creates a new node for "owner", separate from the builtin of the same name, which
  // has no owner.
  type_node *type = type_create(r.code, r.length, r.flags, r.name, owner);
  // The part types are set here because the constant rows cannot hold pointers that are filled at
  // run time. They are the shared builtins, so the module must be initialised before a complex
  // type is made, or the target is null.
  if (kind == FUND_COMPLEX)
    type->target_type = f77_real;
  else if (kind == FUND_DOUBLE_COMPLEX)
    type->target_type = f77_real_8;
  else if (kind == FUND_LONG_DOUBLE_COMPLEX)
    type->target_type = f77_real_16;
  return type;
}

// ---- COMMON blocks --------------------------------------------------------------------

// The COMMON blocks the debugger knows.  No reader of this system records one, so the
// list stays empty and every lookup answers none.
static common_block_record *common_block_list = nullptr;

// The start for walking all blocks: follow "next" until null.
const common_block_record *common_block_first ()
{
  return common_block_list;
}

const common_block_record *find_common_block (const char *block_name, const char *function_name)
{
  // Both names must match, because functions may each declare a COMMON block of the same name. The
  // comparison is case-sensitive and the first match wins.
  for (const common_block_record *b = common_block_list; b; b = b->next)
    if (std::strcmp(b->name, block_name) == 0 && std::strcmp(b->owning_function, function_name) == 0)
      return b;
  return nullptr;
}

// ---- The operator table, the record and fortran_language_module_init ------------------

static const operator_print_row f77_operator_table[] = {
  { "+", OP_ADD, 12, 0 },
  { "+", OP_UNARY_PLUS, 16, 0 },
  { "-", OP_SUBTRACT, 12, 0 },
  { "-", OP_NEGATE, 16, 0 },
  { "*", OP_MULTIPLY, 13, 0 },
  { "/", OP_DIVIDE, 13, 0 },
  { "DIV", OP_INTEGER_DIVIDE, 13, 0 },
  { "MOD", OP_REMAINDER, 13, 0 },
  { "=", OP_ASSIGN_TO, 3, 1 },
  { ".OR.", OP_OR_ELSE, 4, 0 },
  { ".AND.", OP_AND_THEN, 5, 0 },
  { ".NOT.", OP_NOT, 16, 0 },
  { ".EQ.", OP_EQUAL_TO, 9, 0 },
  { ".NE.", OP_NOT_EQUAL_TO, 9, 0 },
  { ".LE.", OP_LESS_OR_EQUAL, 10, 0 },
  { ".GE.", OP_GREATER_OR_EQUAL, 10, 0 },
  { ".GT.", OP_GREATER_THAN, 10, 0 },
  { ".LT.", OP_LESS_THAN, 10, 0 },
  { "**", OP_DEREFERENCE, 16, 0 },
  { "@", OP_ARTIFICIAL_ARRAY, 14, 0 },
  { nullptr, 0, 0, 0 },
};

// The number formats take a host long, as every record's do.
static const language_vector f77_language_record = {
  .name                 = "fortran",
  .id                   = LANG_FORTRAN,
  .builtin_types        = f77_builtin_types,
  .range_check_default  = CHECK_ON,
  .type_check_default   = CHECK_ON,
  .parse                = f77_grammar_parse,
  .report_parse_error   = f77_grammar_error,
  .evaluate             = eval_subexp_default,
  .print_char           = f77_print_char_literal,
  .print_string         = f77_print_string_literal,
  .make_fundamental_type = f77_make_fundamental_type,
  .print_type           = f77_print_type_decl,
  .print_value_contents = f77_print_value_contents,
  .print_value          = c_print_value_object,
  .binary_format        = { "", "", "", "" },
  .octal_format         = { "0%lo", "0", "o", "" },
  .decimal_format       = { "%ld", "", "d", "" },
  .hex_format           = { "0x%lx", "0x", "x", "" },
  .operator_table       = f77_operator_table,
  .arrays_decay         = 0,
  .string_lower_bound   = 1,
  .string_char_type     = &f77_character,
  .magic                = LANGUAGE_MAGIC,
};

// Run this before any Fortran type is looked up or made. A second call would replace the nodes in
// the slots, while types built earlier would still point at the old ones.
void fortran_language_module_init ()
{
  // Comes before the registration because the record reaches the types through the slots, for its
  // builtin list and its string character type.
  make_builtin_types();
  builtin_string = type_create(TYPE_CODE_STRING, 1, 0, "character string", nullptr);
  // The record is passed by address; being static, it lasts as long as the program.
  language_register(&f77_language_record);
}
