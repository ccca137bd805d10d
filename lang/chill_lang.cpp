// lang/chill_lang.cpp: the Chill language module: its builtin and fundamental types, its
// character and string literals, the Chill name rule, the bounds of a mode, the evaluator
// slot (calls and indexing written alike, the builtins LOWER, UPPER, LENGTH, CARD, MAX,
// MIN) and the record "chill".
//
// Divisions: builtin types; character and string literals; fundamental types; the name
// rule; bounds of modes; the evaluator; the record and chill_language_module_init.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "lang/parse.h"

#include "symtab/symtab.h"
#include "core/errors.h"
#include "core/output.h"

// ---- Builtin types ------------------------------------------------------------------

type_node *builtin_chill_bool;
type_node *builtin_chill_char;
// Four bytes, signed. Besides serving as a named mode it is the type of the dummy LOWER or UPPER
// result in walk-only evaluation, and the printers fall back on it for a range without a target
// type.
type_node *builtin_chill_long;
type_node *builtin_chill_ulong;
type_node *builtin_chill_real;

// Creates the shared builtin types once. The BOOL pointer doubles as the "already made" mark, so a
// second call returns early and pointers already handed out stay valid.
static void chill_make_builtin_types ()
{
  if (builtin_chill_bool)
    return;
  builtin_chill_bool = type_create(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "BOOL", nullptr);
  builtin_chill_char = type_create(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "CHAR", nullptr);
  builtin_chill_long = type_create(TYPE_CODE_INT, 4, 0, "LONG", nullptr);
  builtin_chill_ulong = type_create(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "ULONG", nullptr);
  builtin_chill_real = type_create(TYPE_CODE_FLT, 8, 0, "LONG_REAL", nullptr);
}

// ---- Character and string literals --------------------------------------------------

static bool chill_control_byte (int c)
{
  // Picks the bytes that a string literal must write in the numeric ^(n) form: below 32, 127, and,
  // when print_sevenbit_strings is set, anything with the top bit on.
  return c < 32 || c == 127 || (print_sevenbit_strings && (c & 0x80));
}

// Writes one character between single quotes. A newline, 10, comes out as '^(10)', while a quote
// or a caret is doubled because both have a meaning inside the literal.
void chill_print_char_literal (int c, FILE *stream)
{
  // The caller may pass a sign-extended char, so only the low byte is kept: -1 becomes 255. The
  // range tests below rely on a value from 0 to 255.
  c &= 0xff;
  if (c < 32 || (c >= 127 && c <= 159) || (print_sevenbit_strings && (c & 0x80)))
    paged_fprintf(stream, "'^(%u)'", static_cast<unsigned int>(c));
  else if (c == '\'' || c == '^')
    paged_fprintf(stream, "'%c%c'", c, c);
  else
    paged_fprintf(stream, "'%c'", c);
}

// Writes the bytes as pieces joined by //, the Chill concatenation operator. Plain text stands in
// double quotes, control bytes are gathered in ^(n,n) groups inside those quotes, and long runs
// become a single character literal with a repeat count. Embedded zero bytes are printed like
// other control bytes, since the length alone ends the text.
void chill_print_string_literal (FILE *stream, const unsigned char *bytes, unsigned int length,
                                 int force_ellipses)
{
  // An empty string returns here, so it prints as two quotes and gets no ellipsis even when
  // force_ellipses is set.
  if (length == 0)
    {
      paged_fputs("\"\"", stream);
      return;
    }
  unsigned int limit = print_max_elements;
  unsigned int threshold = print_repeat_threshold;
  // The index i moves through the input, while counted measures output against the limit. They
  // part at a long run, which moves i by the whole run but counted only by the threshold.
  unsigned int i = 0, counted = 0;
  // At most one of in_literal and in_control is true. Both mean that a double quote is open;
  // in_control means that a ^( group is open inside it as well.
  bool in_literal = false, in_control = false, concat_due = false;
  while (i < length && counted < limit)
    {
      poll_interrupt();
      // The joining // is held back until another piece is known to follow, so a string that ends
      // with a repeated run has no dangling operator.
      if (concat_due)
        {
          paged_fputs("//", stream);
          concat_due = false;
        }
      // The run is measured afresh from i. A run no longer than the threshold is therefore printed
      // one byte per turn, with a shorter run found each time.
      unsigned int run = 1;
      while (i + run < length && bytes[i + run] == bytes[i])
        run++;
      // With a threshold of 10, twelve 'a' bytes and one 'b' give 'a'<repeats 12 times>//"b". The
      // run moves i to 12 and counted to 10, and the next turn writes the // and opens a quote for
      // the 'b'.
      if (run > threshold)
        {
          // The repeated piece stands outside the quotes, so whatever is open must be closed
          // first: the control group and its quote, or the quote alone.
          if (in_control)
            paged_fputs(")\"//", stream);
          else if (in_literal)
            paged_fputs("\"//", stream);
          in_control = in_literal = false;
          chill_print_char_literal(bytes[i], stream);
          paged_fprintf(stream, "<repeats %u times>", run);
          i += run;
          counted += threshold;
          concat_due = true;
          continue;
        }
      int c = bytes[i];
      if (!in_literal && !in_control)
        {
          paged_fputs("\"", stream);
          in_literal = true;
        }
      if (chill_control_byte(c))
        {
          // Neighbouring control bytes share one group, so 13 followed by 10 prints as ^(13,10).
          if (in_control)
            paged_fputs(",", stream);
          else
            {
              paged_fputs("^(", stream);
              in_control = true;
              in_literal = false;
            }
          paged_fprintf(stream, "%d", c);
        }
      else
        {
          // A printable byte ends the control group but stays inside the same quotes, so only the
          // parenthesis is closed.
          if (in_control)
            {
              paged_fputs(")", stream);
              in_control = false;
              in_literal = true;
            }
          // Room for a doubled character and the terminator. A double quote or a caret is written
          // twice, as either would otherwise end the literal or start a control group.
          char text[3] = { static_cast<char>(c), '\0', '\0' };
          if (c == '"' || c == '^')
            text[1] = static_cast<char>(c);
          paged_fputs(text, stream);
        }
      i++;
      counted++;
    }
  if (in_control)
    paged_fputs(")", stream);
  // Both flags are false if the last piece was a repeated run, and then no quote is open to be
  // closed.
  if (in_literal || in_control)
    paged_fputs("\"", stream);
  // Input left over means that the element limit stopped the loop. The caller can also force the
  // mark when it knows that the text goes on.
  if (force_ellipses || i < length)
    paged_fputs("...", stream);
}

// ---- Fundamental types --------------------------------------------------------------

type_node *chill_make_fundamental_type (objfile *owner, int kind)
{
  struct row { type_code code; int length; int flags; const char *name; };
  // The row number is the id itself, so a row must not be moved. Ids 8, 9, 11 and 12, for example,
  // all give the same four-byte signed LONG.
  static const row rows[] = {   // by fundamental_type_id; null names have no Chill mode
    { TYPE_CODE_VOID, 0, 0, "<?VOID?>" },
    { TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "BOOL" },
    { TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "CHAR" },
    { TYPE_CODE_INT, 1, 0, "BYTE" },
    { TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "UBYTE" },
    { TYPE_CODE_INT, 2, 0, "INT" },
    { TYPE_CODE_UNDEF, 0, 0, nullptr },
    { TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "UINT" },
    { TYPE_CODE_INT, 4, 0, "LONG" },
    { TYPE_CODE_INT, 4, 0, "LONG" },
    { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "ULONG" },
    { TYPE_CODE_INT, 4, 0, "LONG" },
    { TYPE_CODE_INT, 4, 0, "LONG" },
    { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "ULONG" },
    { TYPE_CODE_UNDEF, 0, 0, nullptr },
    { TYPE_CODE_UNDEF, 0, 0, nullptr },
    { TYPE_CODE_UNDEF, 0, 0, nullptr },
    { TYPE_CODE_FLT, 4, 0, "REAL" },
    { TYPE_CODE_FLT, 8, 0, "LONG_REAL" },
  };
  // Ties the table length to the last id, so a row added or dropped stops the build. Two rows
  // swapped would not be noticed.
  static_assert(std::size(rows) == FUND_DOUBLE + 1);
  // The range test must come before the name test, because kind is used as an index. Id 6 is in
  // range but has a null name, so it takes the warning path below.
  if (kind >= 0 && kind < static_cast<int>(std::size(rows)) && rows[kind].name)
    return type_create(rows[kind].code, rows[kind].length, rows[kind].flags, rows[kind].name,
                       owner);
  // An id without a Chill mode is not fatal: the user is warned and the caller receives a two-byte
  // integer type with a placeholder name.
  report_warning("internal error: no chill fundamental type %d", kind);
  return type_create(TYPE_CODE_INT, 2, 0, "<?type?>", owner);
}

// ---- The name rule ------------------------------------------------------------------

char *chill_demangle_name (const char *name)
{
  const char *p = cplus_marker_find(name);
  // The name qualifies only when the marker character stands twice in a row. Reading p[1] stays
  // within the string, since at worst it is the terminating zero. A null result means that the
  // rule does not apply.
  if (!p || p[1] != *p)
    return nullptr;
  // Keeps the part before the doubled marker. If the marker is '$', then "abc$$5" gives "abc". The
  // copy comes from malloc and belongs to the caller.
  size_t length = static_cast<size_t>(p - name);
  char *copy = static_cast<char *>(std::malloc(length + 1));
  std::memcpy(copy, name, length);
  copy[length] = '\0';
  return copy;
}

// ---- Bounds of modes ----------------------------------------------------------------

int64_t chill_mode_bound (int opcode, type_node *mode, type_node **bound_type)
{
  // Walks from the given mode to the one that holds the bounds: a varying string leads to its
  // string field, an array or string to its index mode, and an index range to its numbers. The
  // limit of 64 steps ends the walk if damaged types refer to each other in a circle.
  for (int depth = 0; mode && depth < 64; depth++)
    {
      mode = type_resolve(mode);
      *bound_type = mode;
      switch (mode->code)
        {
        case TYPE_CODE_ARRAY:
        case TYPE_CODE_STRING:
        case TYPE_CODE_BIT_ARRAY:
          // A break inside this switch leads to the break after it, which leaves the loop and ends
          // in the error. Only continue takes another step.
          if (mode->nfields < 1 || !mode->fields[0].type)
            break;
          mode = mode->fields[0].type;
          // The index mode has to resolve to a range. An array indexed directly by an enumeration
          // stops here with the error.
          if (type_resolve(mode)->code != TYPE_CODE_RANGE)
            break;
          continue;
        case TYPE_CODE_RANGE:
          if (mode->nfields < 2)
            break;
          *bound_type = mode->target_type ? mode->target_type : builtin_int;
          // A range keeps its bounds in the bitpos of its two fields: for 2:9, field 0 holds 2 and
          // field 1 holds 9. The bound is typed by the range's target, or by builtin_int when it
          // has none.
          return mode->fields[opcode == OP_LOWER_BOUND ? 0 : 1].bitpos;
        case TYPE_CODE_STRUCT:
          if (!type_is_varying_string(mode))
            break;
          // Field 1 of a varying string is the character storage, so UPPER gives the bound of the
          // declared maximum, not of the current length.
          mode = mode->fields[1].type;
          continue;
        case TYPE_CODE_ENUM:
        case TYPE_CODE_INT:
        case TYPE_CODE_CHAR:
        case TYPE_CODE_BOOL:
          {
            int64_t low = 0, high = 0;
            // For a discrete mode the bounds come from the type itself, and bound_type already
            // names that mode from the top of this turn.
            if (discrete_type_bounds(mode, &low, &high) < 0)
              break;
            return opcode == OP_LOWER_BOUND ? low : high;
          }
        default:
          break;
        }
      break;
    }
  // Reached by a null mode, an unsuitable one or an exhausted step limit. There is no return after
  // it, so the function depends on report_error not coming back.
  report_error("unknown mode for LOWER/UPPER builtin");
}

// ---- The evaluator ------------------------------------------------------------------

static value_object *chill_operand (parsed_expression *expression, int *position, eval_mode mode,
                                    type_node *expected = nullptr)
{
  // Operands are evaluated through the expression's own language, not by a direct call. The call
  // moves *position past the operand, which is why operands must be evaluated in order, exactly
  // once each.
  return expression->language->evaluate(expected, expression, position, mode);
}

// Chill writes calls and subscripts alike, so the type of the first operand decides. The operand
// count sits one element after the opcode, and the operator takes three elements before its first
// operand.
static value_object *chill_call_or_index (type_node *expected, parsed_expression *expression,
                                          int *position, eval_mode mode)
{
  int count = static_cast<int>(element_integer(expression->elements[*position + 1]));
  *position += 3;
  value_object *first = chill_operand(expression, position, mode);
  type_node *type = type_resolve(first->type);
  // An integer followed by a single parenthesized operand is neither a call nor a subscript; both
  // values go to value_concatenate.
  if (count == 1 && type->code == TYPE_CODE_INT)
    {
      value_object *operand = chill_operand(expression, position, mode);
      return value_concatenate(first, operand);
    }
  // A pointer is accepted here only if it leads to a function. Subscripting through a reference
  // value is refused rather than dereferenced silently.
  if (type->code == TYPE_CODE_PTR && type->target_type
      && type_resolve(type->target_type)->code != TYPE_CODE_FUNC)
    report_error("reference value used as function");
  type_node *function_type = type->code == TYPE_CODE_PTR ? type_resolve(type->target_type) : type;
  if (function_type && function_type->code == TYPE_CODE_FUNC && mode != EVAL_TYPE_ONLY)
    {
      // The parameter list ends at a null entry or at builtin_void, whichever comes first, so a
      // list holding only void counts as no parameters.
      int parameters = 0;
      if (type_node **list = function_type->type_specific.arg_types)
        while (list[parameters] && list[parameters] != builtin_void)
          parameters++;
      // The spare slot keeps a null after the last argument and gives the vector storage even when
      // the call has no arguments.
      std::vector<value_object *> arguments(static_cast<size_t>(count) + 1, nullptr);
      for (int k = 1; k <= count; k++)
        {
          // A declared parameter type is passed down as the expected type. With two parameters and
          // three arguments, the third is evaluated without one.
          type_node *parameter = k <= parameters ? function_type->type_specific.arg_types[k - 1]
                                                 : nullptr;
          arguments[k - 1] = chill_operand(expression, position, mode, parameter);
        }
      (void) expected;
      return call_function_in_program(first, count, arguments.data());
    }
  value_object *result = first;
  // Several subscripts apply from left to right, so a(i, j) is evaluated as a(i) and then (j) on
  // that result.
  for (int k = 0; k < count; k++)
    {
      // The index is evaluated in type-only mode too, although its value is not used there,
      // because *position must move past it.
      value_object *index = chill_operand(expression, position, mode);
      if (mode == EVAL_FULL)
        result = value_index(result, index);
      else if (mode == EVAL_TYPE_ONLY)
        {
          type_node *resolved = type_resolve(result->type);
          if (!resolved->target_type)
            report_error("cannot subscript something of type `%s'",
                         resolved->name ? resolved->name : "");
          result = value_zero_of_type(resolved->target_type, result->lval);
        }
    }
  return result;
}

// The range of a set's members: its member type, resolved, and the member type's bounds.
static type_node *set_member_bounds (type_node *set, int64_t *low, int64_t *high,
                                     const char *builtin)
{
  if (set->code != TYPE_CODE_SET || set->nfields < 1)
    {
      if (std::strcmp(builtin, "CARD") == 0)
        report_error("bad argument to CARD builtin");
      report_error("bad argument to %s builtin", builtin);
    }
  // The member type must be discrete, since set members are visited by number between its bounds.
  type_node *member = type_resolve(set->fields[0].type);
  if (!member || discrete_type_bounds(member, low, high) < 0)
    report_error("bad argument to %s builtin", builtin);
  // Only members whose bit lies inside the set's bytes can be present: a member range
  // wider than the set (from a damaged file) is walked no further than that.
  int64_t bits = static_cast<int64_t>(set->length) * 8;
  // A 4-byte set declared over 0:99 has 32 bits, so high drops from 99 to 31.
  if (*high - *low >= bits)
    *high = *low + bits - 1;
  return member;
}

// Shared body of CARD, MAX and MIN. All three visit the members from the set's bounds and test
// their bits; CARD counts them, and the other two stop at the first one found.
static value_object *chill_set_builtin (int opcode, parsed_expression *expression, int *position,
                                        eval_mode mode)
{
  *position += 1;
  value_object *set = chill_operand(expression, position, mode);
  if (mode == EVAL_WALK_ONLY)
    return value_new_integer(builtin_int, 0);
  type_node *type = type_resolve(set->type);
  const char *name = opcode == OP_CARDINALITY ? "CARD" : opcode == OP_CHILL_MAX ? "MAX" : "MIN";
  int64_t low = 0, high = 0;
  type_node *member = set_member_bounds(type, &low, &high, name);
  const unsigned char *bytes = value_contents(set);
  if (opcode == OP_CARDINALITY)
    {
      int64_t count = 0;
      for (int64_t k = low; k <= high; k++)
        {
          // Polls once every 65536 members, so a very large set can be interrupted without slowing
          // small ones.
          if (((k - low) & 0xffff) == 0)
            poll_interrupt();
          // The test is for a positive result, so a negative answer, meaning that the bit could
          // not be tested, is not counted as a member.
          if (set_bit_test(type, bytes, static_cast<int32_t>(k)) > 0)
            count++;
        }
      return value_new_integer(builtin_int, count);
    }
  // For a member range the result has the type underneath, so the MAX of a set over part of an
  // enumeration is a value of that enumeration.
  type_node *result_type = member->code == TYPE_CODE_RANGE && member->target_type
                             ? member->target_type : member;
  bool downward = opcode == OP_CHILL_MAX;
  // One loop serves both directions. For a set holding 2 and 5 over 0:7, MAX tests 7, 6 and 5 and
  // returns 5; MIN tests 0, 1 and 2 and returns 2.
  for (int64_t k = downward ? high : low; downward ? k >= low : k <= high; k += downward ? -1 : 1)
    {
      if (((k - low) & 0xffff) == 0)
        poll_interrupt();
      if (set_bit_test(type, bytes, static_cast<int32_t>(k)) > 0)
        return value_new_integer(result_type, k);
    }
  // An empty set has no largest or smallest member, whereas CARD simply returns 0 for it.
  report_error("%s for empty powerset", name);
}

static value_object *chill_length_of (parsed_expression *expression, int *position,
                                      eval_mode mode)
{
  *position += 1;
  value_object *operand = chill_operand(expression, position, mode);
  if (mode == EVAL_WALK_ONLY)
    return value_new_integer(builtin_int, 0);
  type_node *type = type_resolve(operand->type);
  switch (type->code)
    {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRING:
    case TYPE_CODE_BIT_ARRAY:
      {
        type_node *bound_type = nullptr;
        int64_t low = chill_mode_bound(OP_LOWER_BOUND, type, &bound_type);
        int64_t high = chill_mode_bound(OP_UPPER_BOUND, type, &bound_type);
        // Both bounds are inclusive, hence the added one: an index range of 2:9 has length 8.
        return value_new_integer(builtin_int, high - low + 1);
      }
    case TYPE_CODE_STRUCT:
      if (type_is_varying_string(type))
        {
          // A varying string carries its current length in field 0, so the answer comes from the
          // value's bytes and not from its type. The field offset is in bits and is divided by 8.
          const unsigned char *bytes = value_contents(operand);
          type_node *length_type = type->fields[0].type;
          return value_new_integer(builtin_int,
                                   unpack_long(length_type, bytes + type->fields[0].bitpos / 8));
        }
      break;
    default:
      break;
    }
  report_error("bad argument to LENGTH builtin");
}

value_object *chill_eval_subexp (type_node *expected, parsed_expression *expression,
                                 int *position, eval_mode mode)
{
  // Without an element at this position there is no opcode to read, so the general evaluator deals
  // with it.
  if (*position < 0 || *position >= expression->count)
    return eval_subexp_default(expected, expression, position, mode);
  int opcode = element_opcode(expression->elements[*position]);
  switch (opcode)
    {
    case OP_SEQUENCE:
      report_error("',' operator used in invalid context");
    case OP_MULTI_INDEX:
      // In walk-only mode nothing is to be called or subscripted; the break passes the whole
      // operation to the general evaluator.
      if (mode == EVAL_WALK_ONLY)
        break;
      return chill_call_or_index(expected, expression, position, mode);
    case OP_LOWER_BOUND:
    case OP_UPPER_BOUND:
      {
        *position += 1;
        if (mode == EVAL_WALK_ONLY)
          {
            // The operand is walked only to move *position past it; its value is dropped and a
            // dummy 1 is returned.
            chill_operand(expression, position, mode);
            return value_new_integer(builtin_long, 1);
          }
        // The bounds depend on the operand's type alone, so it is evaluated for its type only, and
        // a function call inside it is not carried out.
        value_object *operand = chill_operand(expression, position, EVAL_TYPE_ONLY);
        type_node *bound_type = nullptr;
        int64_t bound = chill_mode_bound(opcode, operand->type, &bound_type);
        return value_new_integer(bound_type, bound);
      }
    case OP_LENGTH_OF:
      return chill_length_of(expression, position, mode);
    case OP_CARDINALITY:
    case OP_CHILL_MAX:
    case OP_CHILL_MIN:
      return chill_set_builtin(opcode, expression, position, mode);
    default:
      break;
    }
  return eval_subexp_default(expected, expression, position, mode);
}

// ---- The record and chill_language_module_init --------------------------------------

static type_node **const chill_builtin_types[] = {
  &builtin_chill_bool, &builtin_chill_char, &builtin_chill_long, &builtin_chill_ulong,
  &builtin_chill_real, nullptr,
};

// Rows give the text, the opcode and a rank, where '*' at 13 stands above '+' at 12. The texts "-"
// and "->" each appear twice with different opcodes, so text alone does not identify a row. The
// null row ends the table.
static const operator_print_row chill_operator_table[] = {
  { "AND", OP_AND_THEN, 5, 0 },
  { "OR", OP_OR_ELSE, 4, 0 },
  { "NOT", OP_NOT, 16, 0 },
  { "MOD", OP_MODULO, 13, 0 },
  { "REM", OP_REMAINDER, 13, 0 },
  { "SIZE", OP_SIZE_OF, 18, 0 },
  { "LOWER", OP_LOWER_BOUND, 18, 0 },
  { "UPPER", OP_UPPER_BOUND, 18, 0 },
  { "CARD", OP_CARDINALITY, 18, 0 },
  { "MAX", OP_CHILL_MAX, 18, 0 },
  { "MIN", OP_CHILL_MIN, 18, 0 },
  { ":=", OP_ASSIGN_TO, 3, 1 },
  { "=", OP_EQUAL_TO, 9, 0 },
  { "/=", OP_NOT_EQUAL_TO, 9, 0 },
  { "<=", OP_LESS_OR_EQUAL, 10, 0 },
  { ">=", OP_GREATER_OR_EQUAL, 10, 0 },
  { ">", OP_GREATER_THAN, 10, 0 },
  { "<", OP_LESS_THAN, 10, 0 },
  { "+", OP_ADD, 12, 0 },
  { "-", OP_SUBTRACT, 12, 0 },
  { "*", OP_MULTIPLY, 13, 0 },
  { "/", OP_DIVIDE, 13, 0 },
  { "//", OP_CONCATENATE, 16, 0 },
  { "-", OP_NEGATE, 16, 0 },
  { "->", OP_DEREFERENCE, 17, 1 },
  { "->", OP_ADDRESS_OF, 16, 0 },
  { ":", OP_RANGE_COLON, 3, 0 },
  { nullptr, 0, 0, 0 },
};

// Designated initializers must follow the order in which language_vector declares its members. The
// builtin types are listed by the address of their variables, so the record can be constant
// although the types are created at run time.
static const language_vector chill_language_record = {
  .name                 = "chill",
  .id                   = LANG_CHILL,
  .builtin_types        = chill_builtin_types,
  .range_check_default  = CHECK_ON,
  .type_check_default   = CHECK_ON,
  .parse                = chill_grammar_parse,
  .report_parse_error   = chill_grammar_error,
  .evaluate             = chill_eval_subexp,
  .print_char           = chill_print_char_literal,
  .print_string         = chill_print_string_literal,
  .make_fundamental_type = chill_make_fundamental_type,
  .print_type           = chill_print_type_decl,
  .print_value_contents = chill_val_print,
  .print_value          = chill_print_value_object,
  .binary_format        = { "", "B'", "", "" },
  .octal_format         = { "O'%lo", "O'", "o", "" },
  .decimal_format       = { "D'%ld", "D'", "d", "" },
  .hex_format           = { "H'%lx", "H'", "x", "" },
  .operator_table       = chill_operator_table,
  .arrays_decay         = 0,
  .string_lower_bound   = 0,
  .string_char_type     = &builtin_chill_char,
  .magic                = LANGUAGE_MAGIC,
};

void chill_language_module_init ()
{
  // The types are made before the record is registered, so whoever finds the language through the
  // registry sees no null builtin types.
  chill_make_builtin_types();
  language_register(&chill_language_record);
}
