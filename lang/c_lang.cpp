// lang/c_lang.cpp: the C language module: characters and strings as C literals, the
// fundamental types of C, and the records "c", "c++" and "asm", which share every slot.
//
// Divisions: character and string literals; fundamental types; the builtin list and the
// operator table; the records and c_language_module_init.
#include <iterator>

#include "lang/parse.h"

#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

// ---- Character and string literals --------------------------------------------------

void c_print_char_escaped (int c, FILE *stream, int quote)
{
  // Masking to 0..255 undoes the sign extension a plain char suffers when widened to int: -1
  // becomes 255. It also keeps the octal escape below within three digits.
  c &= 0xff;
  // Bytes 32..126 and 160..255 go out as they are; 127..159 are always escaped. With
  // print_sevenbit_strings set, all bytes from 128 up are escaped as well, so 233 prints as \351.
  bool printable = c >= 32 && !(c >= 127 && c <= 159) && !(print_sevenbit_strings && (c & 0x80));
  if (printable)
    {
      // Only the quote that surrounds the text needs a backslash. An apostrophe therefore stays
      // bare inside a double-quoted string but becomes \' in a character literal.
      if (c == '\\' || c == quote)
        paged_fputs("\\", stream);
      char text[2] = { static_cast<char>(c), '\0' };
      paged_fputs(text, stream);
      return;
    }
  // Control bytes with a short escape use it. \e for 27 is a GNU extension rather than standard C,
  // and a byte with no case here, such as vertical tab (11), falls to the octal form and prints as
  // \013.
  switch (c)
    {
    case 7: paged_fputs("\\a", stream); return;
    case 8: paged_fputs("\\b", stream); return;
    case 9: paged_fputs("\\t", stream); return;
    case 10: paged_fputs("\\n", stream); return;
    case 12: paged_fputs("\\f", stream); return;
    case 13: paged_fputs("\\r", stream); return;
    case 27: paged_fputs("\\e", stream); return;
    // Octal is padded to three digits because a C octal escape takes at most three. Byte 1
    // followed by the character 2 prints as \0012, which reads back as those two bytes; an
    // unpadded \12 would read as a newline.
    default: paged_fprintf(stream, "\\%.3o", static_cast<unsigned int>(c)); return;
    }
}

// Besides filling the print_char slot of the records, this is the callback that
// c_print_string_bytes hands down for printing the repeated byte of a long run.
void c_print_char_literal (int c, FILE *stream)
{
  paged_fputs("'", stream);
  c_print_char_escaped(c, stream, '\'');
  paged_fputs("'", stream);
}

void c_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                             int force_ellipses)
{
  // One trailing NUL is taken as the terminator and dropped, so the four bytes of "abc" print as
  // three; further NULs before it still show as \000. With force_ellipses the text is marked as
  // continuing, so a final NUL is kept as data. The length test guards the index when there are no
  // bytes.
  if (!force_ellipses && length > 0 && bytes[length - 1] == 0)
    length--;
  c_print_string_bytes(stream, bytes, length, force_ellipses);
}

// Prints the bytes as a comma-separated mix of quoted stretches and repeat groups. Two counters
// run side by side: i is the position in bytes, counted is what has been charged against
// print_max_elements. With a threshold of 10, two letters "ab" and then twelve x's print as "ab",
// 'x' <repeats 12 times>, leaving i at 14 and counted at 12.
void print_quoted_string_bytes (FILE *stream, const unsigned char *bytes, unsigned int length,
                                int force_ellipses, int quote_char,
                                void (*print_char_literal) (int c, FILE *stream))
{
  const char plain[] = { static_cast<char>(quote_char), '\0' };
  const char inspect[] = { '\\', static_cast<char>(quote_char), '\0' };
  // No bytes means just a pair of quotes; the early return also means force_ellipses adds nothing
  // here.
  if (length == 0)
    {
      paged_fputs(plain, stream);
      paged_fputs(plain, stream);
      return;
    }
  const char *quote = print_inspect_mode ? inspect : plain;
  unsigned int limit = print_max_elements;
  unsigned int threshold = print_repeat_threshold;
  unsigned int i = 0, counted = 0;
  bool in_quotes = false, comma_due = false;
  while (i < length && counted < limit)
    {
      poll_interrupt();
      // The comma after a repeat group waits until another element is really about to be printed,
      // so a group that ends the output leaves no dangling separator.
      if (comma_due)
        {
          paged_fputs(", ", stream);
          comma_due = false;
        }
      // The run is measured up to length, not up to the print limit, so the reported count is the
      // true one. A short run is measured again from each of its bytes, but it only gets shorter
      // and so cannot turn into a repeat group halfway through.
      unsigned int run = 1;
      while (i + run < length && bytes[i + run] == bytes[i])
        run++;
      // The comparison is strict: a run exactly as long as the threshold is still printed byte by
      // byte.
      if (run > threshold)
        {
          // A repeat group stands outside the quotes, so an open stretch has to be closed and
          // separated first.
          if (in_quotes)
            {
              paged_fputs(quote, stream);
              paged_fputs(", ", stream);
              in_quotes = false;
            }
          print_char_literal(bytes[i], stream);
          paged_fprintf(stream, " <repeats %u times>", run);
          i += run;
          // A group costs threshold elements however long it is, while i skips the entire run. A
          // thousand equal bytes thus use up little of the limit and the text after them can still
          // appear.
          counted += threshold;
          comma_due = true;
          continue;
        }
      // Quotes open only when an ordinary byte is due, so output that starts with a repeat group,
      // or follows one, gets no empty pair.
      if (!in_quotes)
        {
          paged_fputs(quote, stream);
          in_quotes = true;
        }
      c_print_char_escaped(bytes[i], stream, quote_char);
      i++;
      counted++;
    }
  if (in_quotes)
    paged_fputs(quote, stream);
  // The dots go after the closing quote, to show they are not part of the data. i < length here
  // means the element limit stopped the loop.
  if (force_ellipses || i < length)
    paged_fputs("...", stream);
}

// Unlike c_print_string_literal, this keeps a trailing NUL and shows it as \000.
void c_print_string_bytes (FILE *stream, const unsigned char *bytes, unsigned int length,
                           int force_ellipses)
{
  print_quoted_string_bytes(stream, bytes, length, force_ellipses, '"', c_print_char_literal);
}

// ---- Fundamental types --------------------------------------------------------------

type_node *c_make_fundamental_type (objfile *owner, int kind)
{
  struct row { type_code code; int length; int flags; const char *name; };
  // The row index is the fundamental type id, so rows must not be reordered. A null name marks an
  // id that C lacks. Void has length 1, as in GNU C, where sizeof(void) is 1.
  static const row rows[] = {   // ORDER FUNDAMENTAL: by fundamental_type_id, 0..19
    { TYPE_CODE_VOID, 1, 0, "void" },
    { TYPE_CODE_UNDEF, 0, 0, nullptr },           // boolean: not in C
    { TYPE_CODE_INT, 1, 0, "char" },
    { TYPE_CODE_INT, 1, 0, "signed char" },
    { TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char" },
    { TYPE_CODE_INT, 2, 0, "short" },
    { TYPE_CODE_INT, 2, 0, "short" },
    { TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short" },
    { TYPE_CODE_INT, 4, 0, "int" },
    { TYPE_CODE_INT, 4, 0, "int" },
    { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int" },
    { TYPE_CODE_INT, 4, 0, "long" },
    { TYPE_CODE_INT, 4, 0, "long" },
    { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long" },
    { TYPE_CODE_INT, 8, 0, "long long" },
    { TYPE_CODE_INT, 8, 0, "signed long long" },
    { TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long" },
    { TYPE_CODE_FLT, 4, 0, "float" },
    { TYPE_CODE_FLT, 8, 0, "double" },
    { TYPE_CODE_FLT, 16, 0, "long double" },
  };
  // This catches a missing or extra row at compile time, but not two rows that have been swapped.
  static_assert(std::size(rows) == FUND_LONG_DOUBLE + 1);
  // The range tests must come before rows[kind] is read, as kind may be negative or too large.
  if (kind >= 0 && kind < static_cast<int>(std::size(rows)) && rows[kind].name)
    return type_create(rows[kind].code, rows[kind].length, rows[kind].flags, rows[kind].name,
                       owner);
  // An id outside the table, or the boolean one, gives a warning and a four-byte signed
  // placeholder, so the caller still has a type to carry on with.
  report_warning("internal error: no C/C++ fundamental type %d", kind);
  return type_create(TYPE_CODE_INT, 4, 0, "<?type?>", owner);
}

// ---- The builtin list and the operator table ----------------------------------------

static type_node **const c_builtin_types[] = {
  &builtin_int, &builtin_long, &builtin_short, &builtin_char, &builtin_float, &builtin_double,
  &builtin_void, &builtin_long_long, &builtin_signed_char, &builtin_unsigned_char,
  &builtin_unsigned_short, &builtin_unsigned_int, &builtin_unsigned_long,
  &builtin_unsigned_long_long, &builtin_long_double, &builtin_complex, &builtin_double_complex,
  nullptr,
};

// The third column is the binding level, higher being tighter; the fourth is 1 only for "=", which
// groups from the right. "-", "*" and "&" each appear twice, and the opcode tells the binary row
// from the unary one at level 16. "sizeof " carries its own space to keep it apart from the
// operand. The null row ends the table.
static const operator_print_row c_operator_table[] = {
  { ",", OP_SEQUENCE, 1, 0 },
  { "=", OP_ASSIGN_TO, 3, 1 },
  { "||", OP_OR_ELSE, 4, 0 },
  { "&&", OP_AND_THEN, 5, 0 },
  { "|", OP_BIT_OR, 6, 0 },
  // The levels follow the grammar's precedence, so that a printed expression parses
  // back the same: C binds & tighter than ^ (and ^ tighter than |), so a & (b ^ c)
  // keeps its parentheses.
  { "^", OP_BIT_XOR, 7, 0 },
  { "&", OP_BIT_AND, 8, 0 },
  { "==", OP_EQUAL_TO, 9, 0 },
  { "!=", OP_NOT_EQUAL_TO, 9, 0 },
  { "<=", OP_LESS_OR_EQUAL, 10, 0 },
  { ">=", OP_GREATER_OR_EQUAL, 10, 0 },
  { ">", OP_GREATER_THAN, 10, 0 },
  { "<", OP_LESS_THAN, 10, 0 },
  // "@" binds tighter than the shifts and looser than "+" in the grammar.
  { ">>", OP_SHIFT_RIGHT, 11, 0 },
  { "<<", OP_SHIFT_LEFT, 11, 0 },
  { "@", OP_ARTIFICIAL_ARRAY, 12, 0 },
  { "+", OP_ADD, 13, 0 },
  { "-", OP_SUBTRACT, 13, 0 },
  { "*", OP_MULTIPLY, 14, 0 },
  { "/", OP_DIVIDE, 14, 0 },
  { "%", OP_REMAINDER, 14, 0 },
  { "-", OP_NEGATE, 16, 0 },
  { "!", OP_NOT, 16, 0 },
  { "~", OP_BIT_NOT, 16, 0 },
  { "*", OP_DEREFERENCE, 16, 0 },
  { "&", OP_ADDRESS_OF, 16, 0 },
  { "sizeof ", OP_SIZE_OF, 16, 0 },
  { "++", OP_PRE_INCREMENT, 16, 0 },
  { "--", OP_PRE_DECREMENT, 16, 0 },
  { "::", OP_SCOPE_PREFIX, 16, 0 },
  { nullptr, 0, 0, 0 },
};

// ---- The records and c_language_module_init -----------------------------------------

// The three records differ only in name and id.
#define C_LANGUAGE_RECORD(NAME, ID)                                                 \
  {                                                                                 \
    .name                 = NAME,                                                   \
    .id                   = ID,                                                     \
    .builtin_types        = c_builtin_types,                                        \
    .range_check_default  = CHECK_OFF,                                              \
    .type_check_default   = CHECK_OFF,                                              \
    .parse                = c_grammar_parse,                                        \
    .report_parse_error   = c_grammar_error,                                        \
    .evaluate             = eval_subexp_default,                                    \
    .print_char           = c_print_char_literal,                                   \
    .print_string         = c_print_string_literal,                                 \
    .make_fundamental_type = c_make_fundamental_type,                               \
    .print_type           = c_print_type_decl,                                      \
    .print_value_contents = c_val_print,                                            \
    .print_value          = c_print_value_object,                                   \
    .binary_format        = { "", "", "", "" },                                     \
    .octal_format         = { "0%lo", "0", "o", "" },                               \
    .decimal_format       = { "%ld", "", "d", "" },                                 \
    .hex_format           = { "0x%lx", "0x", "x", "" },                             \
    .operator_table       = c_operator_table,                                       \
    .arrays_decay         = 1,                                                      \
    .string_lower_bound   = 0,                                                      \
    .string_char_type     = &builtin_char,                                          \
    .magic                = LANGUAGE_MAGIC,                                         \
  }

static const language_vector c_language_record = C_LANGUAGE_RECORD("c", LANG_C);
static const language_vector cplus_language_record = C_LANGUAGE_RECORD("c++", LANG_CPLUSPLUS);
// Sharing every slot means expressions in assembler code are parsed, evaluated and printed with C
// syntax, and an edit to the macro changes all three languages at once.
static const language_vector asm_language_record = C_LANGUAGE_RECORD("asm", LANG_ASM);

// Registration passes addresses, which stay valid because the records have static storage
// duration.
void c_language_module_init ()
{
  language_register(&c_language_record);
  language_register(&cplus_language_record);
  language_register(&asm_language_record);
}
