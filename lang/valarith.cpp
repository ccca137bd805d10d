// lang/valarith.cpp: value arithmetic: pointer addition and subtraction, subscripts,
// binary operations with their promotions, comparisons, negation and complement, string
// concatenation and repetition, set membership, and the tests for C++ operators.
//
// Integer arithmetic is done in unsigned 64 bits where the result is taken modulo 2^64,
// so no operation has signed overflow; divisors are checked before dividing.
//
// Divisions: coercions; pointers and subscripts; user-defined operators; binary
// arithmetic; tests and comparisons; unary operators; strings and sets.
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- Coercions ----------------------------------------------------------------------

// Steps (1) and (4): references are followed, enumerations become unsigned int.
static value_object *coerce_reference_and_enum (value_object *value)
{
  value = value_coerce_reference(value);
  // The test is on the resolved type, so a typedef of an enumeration is converted too. Later code
  // then needs no case for enumerations.
  if (type_resolve(value->type)->code == TYPE_CODE_ENUM)
    value = value_convert_to_type(builtin_unsigned_int, value);
  return value;
}

// All four steps.
static value_object *coerce_numeric (value_object *value)
{
  value = value_coerce(value);
  if (type_resolve(value->type)->code == TYPE_CODE_ENUM)
    value = value_convert_to_type(builtin_unsigned_int, value);
  return value;
}

// Type code with typedefs looked through. The operators choose their branch by this code after
// coercing, so it must be read again whenever an operand is replaced.
static int resolved_code (value_object *value)
{
  return type_resolve(value->type)->code;
}

// ---- Pointers and subscripts --------------------------------------------------------

static value_object *pointer_result (type_node *type, uint64_t address, zib_section *section)
{
  // Addresses are kept to 32 bits, so arithmetic wraps at 4 GB: 0xfffffffc plus 8 gives 4. The
  // section of the original pointer is carried along to the result.
  value_object *result = value_new_integer(type, static_cast<int64_t>(address & 0xffffffffu));
  result->section_hint = section;
  return result;
}

// Adds an integer to a pointer in either order, scaled by the size of the pointed-to type; other
// pairs go to value_arith_binary. That function refuses pointers, so the sum of two pointers ends
// in an error there.
value_object *value_sum (value_object *left, value_object *right)
{
  left = coerce_numeric(left);
  right = coerce_numeric(right);
  int lc = resolved_code(left), rc = resolved_code(right);
  if ((lc == TYPE_CODE_PTR && rc == TYPE_CODE_INT) || (lc == TYPE_CODE_INT && rc == TYPE_CODE_PTR))
    {
      value_object *pointer = lc == TYPE_CODE_PTR ? left : right;
      value_object *integer = lc == TYPE_CODE_PTR ? right : left;
      type_node *type = type_resolve(pointer->type);
      int64_t size = type_resolve(type->target_type)->length;
      // A target type of length zero steps by one byte; otherwise the integer would have no
      // effect.
      if (size == 0)
        size = 1;
      // Unsigned arithmetic lets a negative integer work by wrapping. With 4-byte elements, 0x1000
      // plus 3 gives 0x100c, and 0x1000 plus -1 gives 0xffc.
      uint64_t address = static_cast<uint64_t>(value_to_address(pointer))
                         + static_cast<uint64_t>(size) * static_cast<uint64_t>(value_to_integer(integer));
      return pointer_result(type, address, pointer->section_hint);
    }
  return value_arith_binary(left, right, OP_ADD);
}

// Handles pointer minus integer and pointer minus pointer. A left operand that is not a pointer
// goes to value_arith_binary, which rejects an integer minus a pointer.
value_object *value_difference (value_object *left, value_object *right)
{
  left = coerce_numeric(left);
  right = coerce_numeric(right);
  if (resolved_code(left) != TYPE_CODE_PTR)
    return value_arith_binary(left, right, OP_SUBTRACT);
  type_node *type = type_resolve(left->type);
  int64_t size = type_resolve(type->target_type)->length;
  if (resolved_code(right) == TYPE_CODE_INT)
    {
      uint64_t address = static_cast<uint64_t>(value_to_address(left))
                         - static_cast<uint64_t>(size) * static_cast<uint64_t>(value_to_integer(right));
      return pointer_result(left->type, address, left->section_hint);
    }
  // Two pointers are accepted when their targets have equal length; the target types themselves
  // are not compared.
  if (resolved_code(right) == TYPE_CODE_PTR
      && type_resolve(type_resolve(right->type)->target_type)->length == size)
    {
      // The distance is divided by this size below, so zero has to be refused first.
      if (size == 0)
        report_error("Erroneous arithmetic operation.");
      // The subtraction is done in 32 unsigned bits and then read as signed, so a lower left
      // address gives a negative count. For 0x1000 minus 0x1010 with 4-byte elements the
      // difference is 0xfffffff0, read as -16, and the result is -4.
      int64_t distance = static_cast<int64_t>(static_cast<uint32_t>(value_to_address(left))
                                              - static_cast<uint32_t>(value_to_address(right)));
      distance = static_cast<int32_t>(distance);
      return value_new_integer(builtin_long, distance / size);
    }
  report_error("First argument of `-' is a pointer and second argument is neither\n"
               "an integer nor a pointer of the same type.");
}

// Takes an element out of the array's own value instead of going through a pointer, so it also
// works for arrays that are not in memory. "lower" is the index of the first element. An index
// outside the array is an error, not a warning.
value_object *value_index_rvalue (value_object *array, value_object *index, int32_t lower)
{
  type_node *resolved = type_resolve(array->type);
  type_node *element_type = type_resolve(resolved->target_type);
  int64_t element = element_type->length;
  int64_t wanted = value_to_integer(index);
  // Subtracting in 64 bits avoids overflow, and holding n to 32 bits keeps the product with the
  // element size within 64 bits.
  int64_t n = wanted - lower;
  if (n < INT32_MIN || n > INT32_MAX)
    report_error("Value out of range.");
  uint64_t offset = static_cast<uint64_t>(element * n);
  // With lower bound 1 and 4-byte elements, index 3 gives offset 8, which fits an array of 12
  // bytes; index 4 gives offset 12 and is refused. The check must come before the copy below.
  if (wanted < lower || offset >= static_cast<uint64_t>(static_cast<uint32_t>(resolved->length)))
    report_error("no such vector element");
  value_object *result = value_new_of_type(resolved->target_type);
  // A lazy array has no contents to copy yet, so the element is made lazy as well and relies on
  // the location and offset set below.
  if (array->lazy)
    result->lazy = 1;
  else
    std::memcpy(result->contents, array->contents + offset, element);
  // The element keeps the array's place and adds its own offset. An element of a convenience
  // variable gets a separate kind, since it is only part of that variable.
  result->lval = array->lval == LVAL_CONVENIENCE ? LVAL_CONVENIENCE_PART : array->lval;
  result->location = array->location;
  result->offset = static_cast<int32_t>(array->offset + static_cast<int64_t>(offset));
  result->section_hint = array->section_hint;
  return result;
}

// Arrays and strings come first, then bit arrays; anything else is treated as a pointer where the
// language lets arrays decay. In-memory arrays may be indexed past their bounds, with a warning in
// languages without decay.
value_object *value_index (value_object *array, value_object *index)
{
  array = value_coerce_reference(array);
  type_node *resolved = type_resolve(array->type);
  if (resolved->code == TYPE_CODE_ARRAY || resolved->code == TYPE_CODE_STRING)
    {
      // The defaults describe an empty range, used when the array has no index type.
      int64_t low = 0, high = -1;
      if (resolved->nfields > 0)
        discrete_type_bounds(resolved->fields[0].type, &low, &high);
      // Without a memory address there is no pointer to form, so the element must come from the
      // value itself.
      if (array->lval != LVAL_IN_MEMORY)
        return value_index_rvalue(array, index, static_cast<int32_t>(low));
      if (!current_language->arrays_decay)
        {
          int64_t wanted = value_to_integer(index);
          if (wanted >= low && wanted <= high)
            return value_index_rvalue(array, index, static_cast<int32_t>(low));
          // Only a warning: control goes on to the pointer path below, which reads memory at the
          // computed address even though it lies outside the declared bounds.
          report_warning("array or string index out of range");
        }
      // Pointer arithmetic counts from zero, so the lower bound is taken off first: index 3 in an
      // array starting at 1 becomes 2.
      if (low != 0)
        index = value_difference(index, value_new_integer(builtin_int, low));
      value_object *pointer = value_array_to_pointer(array);
      return value_ind(value_sum(pointer, index));
    }
  if (resolved->code == TYPE_CODE_BIT_ARRAY)
    {
      int64_t low = 0, high = -1;
      int64_t wanted = value_to_integer(index);
      // The bounds call must succeed before low and high are used, and the tests run in this order
      // for that reason. An index outside them is an error here, because a bit has no pointer to
      // fall back on.
      if (resolved->nfields < 1 || discrete_type_bounds(resolved->fields[0].type, &low, &high) < 0
          || wanted < low || wanted > high)
        report_error("bitstring index out of range");
      // With low 0 and index 10, the bit is number 2 of byte 1. On a little-endian target it is
      // shifted down by 2; on a big-endian one bits count from the top, so the shift is 5.
      int64_t relative = wanted - low, byte = relative / 8, bit = relative % 8;
      int shift = target_byte_order == BYTE_ORDER_LITTLE ? static_cast<int>(bit)
                                                         : 7 - static_cast<int>(bit);
      int holds = (value_contents(array)[byte] >> shift) & 1;
      value_object *result = value_new_integer(language_boolean_type(), holds);
      // The result still describes where the bit lives: offset names its byte and bit_position the
      // bit's number within that byte. That number is the one before the big-endian adjustment,
      // not the shift.
      result->bit_size = 1;
      result->bit_position = static_cast<uint32_t>(bit);
      result->lval = array->lval == LVAL_CONVENIENCE ? LVAL_CONVENIENCE_PART : array->lval;
      result->location = array->location;
      result->offset = static_cast<int32_t>(array->offset + byte);
      return result;
    }
  // This is the C rule that a[i] means *(a + i). Since value_sum takes the pointer on either side,
  // 3[p] works as well as p[3].
  if (current_language->arrays_decay)
    return value_ind(value_sum(array, index));
  report_error("not an array or string");
}

// ---- User-defined operators ---------------------------------------------------------

static bool is_struct_or_reference_to_struct (value_object *value)
{
  type_node *resolved = type_resolve(value->type);
  if (resolved->code == TYPE_CODE_STRUCT)
    return true;
  return resolved->code == TYPE_CODE_REF && resolved->target_type
         && resolved->target_type->code == TYPE_CODE_STRUCT;
}

// A structure on either side is enough here, but value_call_user_binary_operator needs one on the
// left. An integer plus a structure therefore passes this test and ends in an error there.
int binary_op_wants_user_operator (int opcode, value_object *left, value_object *right)
{
  if (opcode == OP_ASSIGN_TO || opcode == OP_CONCATENATE)
    return 0;
  return is_struct_or_reference_to_struct(left) || is_struct_or_reference_to_struct(right);
}

// Taking an address stays built in even for a structure. For other operations, references are
// followed to their end before the type is tested.
int unary_op_wants_user_operator (int opcode, value_object *operand)
{
  if (opcode == OP_ADDRESS_OF)
    return 0;
  type_node *type = type_resolve(operand->type);
  while (type && type->code == TYPE_CODE_REF)
    type = type->target_type;
  return type && type->code == TYPE_CODE_STRUCT;
}

// The operator's text after "operator", or null for an operation no class can define.
static const char *binary_operator_text (int opcode, int compound)
{
  // A compound assignment has a single opcode, and "compound" tells which operation goes with it.
  // For other opcodes "compound" is ignored.
  if (opcode == OP_ASSIGN_WITH)
    switch (compound)
      {
      case OP_ADD: return "+=";
      case OP_SUBTRACT: return "-=";
      case OP_MULTIPLY: return "*=";
      case OP_DIVIDE: return "/=";
      case OP_REMAINDER: return "%=";
      case OP_BIT_AND: return "&=";
      case OP_BIT_OR: return "|=";
      case OP_BIT_XOR: return "^=";
      default: return nullptr;
      }
  switch (opcode)
    {
    case OP_ADD: return "+";
    case OP_SUBTRACT: return "-";
    case OP_MULTIPLY: return "*";
    case OP_DIVIDE: return "/";
    case OP_REMAINDER: return "%";
    case OP_SHIFT_LEFT: return "<<";
    case OP_SHIFT_RIGHT: return ">>";
    case OP_AND_THEN: return "&&";
    case OP_OR_ELSE: return "||";
    case OP_BIT_AND: return "&";
    case OP_BIT_OR: return "|";
    case OP_BIT_XOR: return "^";
    case OP_EQUAL_TO: return "==";
    case OP_NOT_EQUAL_TO: return "!=";
    case OP_LESS_THAN: return "<";
    case OP_GREATER_THAN: return ">";
    case OP_LESS_OR_EQUAL: return "<=";
    case OP_GREATER_OR_EQUAL: return ">=";
    case OP_ASSIGN_TO: return "=";
    case OP_INDEX: return "[]";
    default: return nullptr;
    }
}

// Prefix and postfix forms share one name, so the name alone does not tell the called function
// which was written.
static const char *unary_operator_text (int opcode)
{
  switch (opcode)
    {
    case OP_NEGATE: return "-";
    case OP_NOT: return "!";
    case OP_BIT_NOT: return "~";
    case OP_DEREFERENCE: return "*";
    case OP_PRE_INCREMENT: case OP_POST_INCREMENT: return "++";
    case OP_PRE_DECREMENT: case OP_POST_DECREMENT: return "--";
    default: return nullptr;
    }
}

// The operator's member function of the first operand's class, called in the program
// with the operand's address first (dropped for a static member).
static value_object *call_user_operator (const std::string &name, value_object **operands,
                                         int count, eval_mode mode)
{
  value_object *object = operands[0];
  // Checked before the argument list is built, so the error can name the missing operator
  // function.
  if (!struct_has_field_or_method(object->type, name.c_str()))
    report_error("member function %s not found", name.c_str());
  std::vector<value_object *> arguments;
  arguments.push_back(value_address_of(object));
  for (int i = 1; i < count; i++)
    arguments.push_back(operands[i]);
  // The null marks the end of the list for the lookup. It is removed again right after, because
  // the call takes an explicit count and would otherwise pass it as an argument.
  arguments.push_back(nullptr);
  int is_static = 0;
  value_object *function = value_struct_elt(&object, arguments.data(), name.c_str(), &is_static,
                                            "structure");
  arguments.pop_back();
  // Known only after the lookup: a static member has no object, so the address placed first must
  // go.
  if (is_static)
    arguments.erase(arguments.begin());
  // When just the type is wanted the program must not run, so a zero value of the function's
  // return type stands for the result. The function may be given through a pointer, which is
  // followed first; a function with no recorded return type counts as returning int.
  if (mode == EVAL_TYPE_ONLY)
    {
      type_node *type = type_resolve(function->type);
      if (type->code == TYPE_CODE_PTR)
        type = type_resolve(type->target_type);
      return value_zero_of_type(type->target_type ? type->target_type : builtin_int, operands[0]->lval);
    }
  return call_function_in_program(function, static_cast<int>(arguments.size()), arguments.data());
}

// The left operand's class must supply the operator. For "a += b" the opcode is OP_ASSIGN_WITH,
// "compound" is OP_ADD, and the function looked up is "operator+=".
value_object *value_call_user_binary_operator (value_object *left, value_object *right, int opcode,
                                               int compound, eval_mode mode)
{
  left = coerce_reference_and_enum(left);
  right = coerce_reference_and_enum(right);
  if (resolved_code(left) != TYPE_CODE_STRUCT)
    report_error("Can't do that binary op on that type");
  const char *text = binary_operator_text(opcode, compound);
  if (!text)
    report_error("Invalid binary operation specified.");
  value_object *operands[2] = {left, right};
  return call_user_operator(std::string("operator") + text, operands, 2, mode);
}

// The operand is passed by address as the object and there are no further arguments.
value_object *value_call_user_unary_operator (value_object *operand, int opcode, eval_mode mode)
{
  operand = coerce_reference_and_enum(operand);
  if (resolved_code(operand) != TYPE_CODE_STRUCT)
    report_error("Can't do that unary op on that type");
  const char *text = unary_operator_text(opcode);
  if (!text)
    report_error("Invalid unary operation specified.");
  value_object *operands[1] = {operand};
  return call_user_operator(std::string("operator") + text, operands, 1, mode);
}

// ---- Binary arithmetic --------------------------------------------------------------

static bool arithmetic_code (int code)
{
  // Enumerations are absent because the callers have already turned them into integers. Pointers
  // are absent because value_sum and value_difference must deal with them first.
  return code == TYPE_CODE_FLT || code == TYPE_CODE_CHAR || code == TYPE_CODE_INT
         || code == TYPE_CODE_BOOL || code == TYPE_CODE_RANGE;
}

// Computes in the host's long double whatever the operand sizes, and only the result type depends
// on them: long double if either operand is longer than 8 bytes, otherwise double. Operations
// outside the four basic ones, comparisons included, are errors.
static value_object *float_arith (value_object *left, value_object *right, int opcode)
{
  long double a = value_to_double(left), b = value_to_double(right), r;
  switch (opcode)
    {
    case OP_ADD: r = a + b; break;
    case OP_SUBTRACT: r = a - b; break;
    case OP_MULTIPLY: r = a * b; break;
    case OP_DIVIDE: r = a / b; break;
    default: report_error("Integer-only operation on floating point number.");
    }
  bool wide = type_resolve(left->type)->length > 8 || type_resolve(right->type)->length > 8;
  return value_new_float(wide ? builtin_long_double : builtin_double, extended_from_host(r));
}

// Used only when both operands are boolean, and the result keeps the left operand's type. A
// boolean paired with an integer takes the ordinary integer path.
static value_object *boolean_arith (value_object *left, value_object *right, int opcode)
{
  uint64_t a = static_cast<uint64_t>(value_to_integer(left));
  uint64_t b = static_cast<uint64_t>(value_to_integer(right));
  uint64_t r;
  switch (opcode)
    {
    case OP_BIT_AND: r = a & b; break;
    case OP_BIT_OR: r = a | b; break;
    case OP_BIT_XOR: r = a ^ b; break;
    default: report_error("Invalid operation on booleans.");
    }
  return value_new_integer(type_resolve(left->type), static_cast<int64_t>(r));
}

// The promoted length and signedness of one operand: shorter than int promotes to a
// signed int.
static void promote (type_node *type, int *length, bool *is_unsigned)
{
  type_node *resolved = type_resolve(type);
  *length = resolved->length;
  *is_unsigned = (resolved->flags & TYPE_FLAG_UNSIGNED) != 0;
  // For example, an unsigned short of 2 bytes becomes a signed int, since a 4-byte int can hold
  // all of its values.
  if (builtin_int->length > *length)
    {
      *is_unsigned = false;
      *length = builtin_int->length;
    }
}

// The integer operations shared by the signed and unsigned forms; "a" and "b" are the
// operands as 64-bit patterns.
static uint64_t integer_arith (uint64_t a, uint64_t b, bool is_unsigned, int opcode)
{
  // Both views of the same bits are kept: the unsigned one for wrapping arithmetic, the signed one
  // where sign changes the answer, as in division, right shift and ordering.
  int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
  switch (opcode)
    {
    case OP_ADD: return a + b;
    case OP_SUBTRACT: return a - b;
    case OP_MULTIPLY: return a * b;
    case OP_DIVIDE:
    case OP_REMAINDER:
      if (b == 0)
        report_error("Erroneous arithmetic operation.");
      if (is_unsigned)
        return opcode == OP_DIVIDE ? a / b : a % b;
      if (sb == -1)                     // INT64_MIN / -1 wraps; its remainder is 0
        return opcode == OP_DIVIDE ? 0 - a : 0;
      return static_cast<uint64_t>(opcode == OP_DIVIDE ? sa / sb : sa % sb);
    case OP_MODULO:
      {
        // This comes before the zero test below, so in this language a zero divisor is an error
        // and never reaches the rule that follows.
        if (current_language->id == LANG_CHILL && sb <= 0)
          report_error("Second operand of MOD must be greater than zero.");
        // Unlike the remainder, which reports an error, modulo by zero returns the left operand.
        if (b == 0)
          return a;
        uint64_t q;
        if (is_unsigned)
          q = a / b;
        else if (sb == -1)
          q = 0 - a;
        else
          {
            int64_t sq = sa / sb;
            if (sq < 0 && sa % sb != 0)
              sq--;
            q = static_cast<uint64_t>(sq);
          }
        return a - q * b;
      }
    // The count is reduced modulo 64 because C++ leaves larger shifts undefined: a shift by 65
    // moves the bits by one.
    case OP_SHIFT_LEFT: return a << (b % 64);
    case OP_SHIFT_RIGHT:
      // Unsigned operands are filled with zero bits from the top, while signed ones keep their
      // sign.
      if (is_unsigned)
        return a >> (b % 64);
      return static_cast<uint64_t>(sa >> (b % 64));
    case OP_AND_THEN: return a != 0 && b != 0;
    case OP_OR_ELSE: return a != 0 || b != 0;
    case OP_BIT_AND: return a & b;
    case OP_BIT_OR: return a | b;
    case OP_BIT_XOR: return a ^ b;
    case OP_EQUAL_TO: return a == b;
    case OP_LESS_THAN: return is_unsigned ? a < b : sa < sb;
    default: report_error("Invalid binary operation on numbers.");
    }
}

// Brings two scalar operands to a common length and signedness, then hands their bits to a helper.
// The floating test precedes the boolean one, so a boolean with a floating number is computed in
// floating point.
value_object *value_arith_binary (value_object *left, value_object *right, int opcode)
{
  left = coerce_reference_and_enum(left);
  right = coerce_reference_and_enum(right);
  int lc = resolved_code(left), rc = resolved_code(right);
  if (!arithmetic_code(lc) || !arithmetic_code(rc))
    report_error("Argument to arithmetic operation not a number or boolean.");
  if (lc == TYPE_CODE_FLT || rc == TYPE_CODE_FLT)
    return float_arith(left, right, opcode);
  if (lc == TYPE_CODE_BOOL && rc == TYPE_CODE_BOOL)
    return boolean_arith(left, right, opcode);
  int left_length, right_length;
  bool left_unsigned, right_unsigned;
  promote(left->type, &left_length, &left_unsigned);
  promote(right->type, &right_length, &right_unsigned);
  int length;
  bool is_unsigned;
  // The longer operand decides both length and signedness; at equal length one unsigned operand
  // makes the result unsigned. So an 8-byte signed value with a 4-byte unsigned one stays signed.
  if (left_length > right_length)
    length = left_length, is_unsigned = left_unsigned;
  else if (right_length > left_length)
    length = right_length, is_unsigned = right_unsigned;
  else
    length = left_length, is_unsigned = left_unsigned || right_unsigned;
  uint64_t a = static_cast<uint64_t>(value_to_integer(left));
  uint64_t b = static_cast<uint64_t>(value_to_integer(right));
  // A negative operand arrives sign-extended to 64 bits and must be cut to the common length
  // first. With 4-byte operands, -1 against an unsigned 1 becomes 0xffffffff, so it divides and
  // compares as a large number.
  if (is_unsigned && length < 8)
    {
      uint64_t mask = (1ULL << (8 * length)) - 1;
      a &= mask;
      b &= mask;
    }
  uint64_t r = integer_arith(a, b, is_unsigned, opcode);
  // The result is typed as long or long long rather than int, whatever the operands were.
  type_node *type = is_unsigned ? (length <= 4 ? builtin_unsigned_long : builtin_unsigned_long_long)
                                : (length <= 4 ? builtin_long : builtin_long_long);
  return value_new_integer(type, static_cast<int64_t>(r));
}

// ---- Tests and comparisons ----------------------------------------------------------

int value_is_zero (value_object *value)
{
  value = coerce_numeric(value);
  // Floating values are compared as numbers because negative zero has its sign bit set and would
  // fail the byte test below.
  if (resolved_code(value) == TYPE_CODE_FLT)
    return value_to_double(value) == 0;
  // For everything else zero means that each byte is zero, which holds in either byte order.
  const unsigned char *bytes = value_contents(value);
  int length = value_length(value);
  for (int i = 0; i < length; i++)
    if (bytes[i])
      return 0;
  return 1;
}

// Tries the numeric pairs first, then a pointer with an integer, and last a plain comparison of
// bytes.
int value_compare_equal (value_object *left, value_object *right)
{
  left = coerce_numeric(left);
  right = coerce_numeric(right);
  int lc = resolved_code(left), rc = resolved_code(right);
  if (lc == TYPE_CODE_INT && rc == TYPE_CODE_INT)
    return static_cast<int>(value_to_integer(value_arith_binary(left, right, OP_EQUAL_TO)));
  // Reached with at least one floating operand, since two integers were handled above; both are
  // compared as floating numbers.
  if ((lc == TYPE_CODE_INT || lc == TYPE_CODE_FLT) && (rc == TYPE_CODE_INT || rc == TYPE_CODE_FLT))
    return value_to_double(left) == value_to_double(right);
  // Both sides are cut to 32 bits, so the address 0xffffffff equals the integer -1.
  if (lc == TYPE_CODE_PTR && rc == TYPE_CODE_INT)
    return static_cast<uint32_t>(value_to_address(left)) == static_cast<uint32_t>(value_to_integer(right));
  if (lc == TYPE_CODE_INT && rc == TYPE_CODE_PTR)
    return static_cast<uint32_t>(value_to_integer(left)) == static_cast<uint32_t>(value_to_address(right));
  // Two pointers, two booleans or two structures end up here. Structures are compared over their
  // whole length, padding bytes included.
  if (lc == rc && value_length(left) == value_length(right))
    return std::memcmp(value_contents(left), value_contents(right), value_length(left)) == 0;
  report_error("Invalid type combination in equality test.");
}

// Gives only "less than". The integer pair goes through value_arith_binary so that the same
// promotions apply as in arithmetic.
int value_compare_less (value_object *left, value_object *right)
{
  left = coerce_numeric(left);
  right = coerce_numeric(right);
  int lc = resolved_code(left), rc = resolved_code(right);
  if (lc == TYPE_CODE_INT && rc == TYPE_CODE_INT)
    return static_cast<int>(value_to_integer(value_arith_binary(left, right, OP_LESS_THAN)));
  if ((lc == TYPE_CODE_INT || lc == TYPE_CODE_FLT) && (rc == TYPE_CODE_INT || rc == TYPE_CODE_FLT))
    return value_to_double(left) < value_to_double(right);
  // At least one side is a pointer here, so the order is that of unsigned 32-bit addresses. An
  // integer -1 counts as 0xffffffff and is not less than any address.
  if ((lc == TYPE_CODE_PTR || lc == TYPE_CODE_INT) && (rc == TYPE_CODE_PTR || rc == TYPE_CODE_INT))
    return static_cast<uint32_t>(value_to_integer(left)) < static_cast<uint32_t>(value_to_integer(right));
  report_error("Invalid type combination in ordering comparison.");
}

// ---- Unary operators ----------------------------------------------------------------

value_object *value_negate (value_object *value)
{
  value = coerce_reference_and_enum(value);
  type_node *resolved = type_resolve(value->type);
  if (resolved->code == TYPE_CODE_FLT)
    return value_new_float(value->type, extended_from_host(-value_to_double(value)));
  if (resolved->code == TYPE_CODE_INT || resolved->code == TYPE_CODE_CHAR
      || resolved->code == TYPE_CODE_BOOL || resolved->code == TYPE_CODE_RANGE)
    {
      type_node *type = resolved->length < builtin_int->length ? builtin_int : value->type;
      // Subtracting from zero in unsigned arithmetic makes the most negative 64-bit number wrap to
      // itself instead of overflowing.
      return value_new_integer(type, static_cast<int64_t>(0 - static_cast<uint64_t>(value_to_integer(value))));
    }
  report_error("Argument to negate operation not a number.");
}

// Uses the same widening rule as value_negate, but floating operands are refused. Complementing a
// one-byte 5 therefore gives the int -6.
value_object *value_bit_complement (value_object *value)
{
  value = coerce_reference_and_enum(value);
  type_node *resolved = type_resolve(value->type);
  if (resolved->code == TYPE_CODE_INT || resolved->code == TYPE_CODE_CHAR
      || resolved->code == TYPE_CODE_BOOL || resolved->code == TYPE_CODE_RANGE)
    {
      type_node *type = resolved->length < builtin_int->length ? builtin_int : value->type;
      return value_new_integer(type, ~value_to_integer(value));
    }
  report_error("Argument to complement operation not an integer.");
}

// ---- Strings and sets ---------------------------------------------------------------

static void append_bytes_of (std::vector<unsigned char> &out, value_object *value)
{
  // Works for a string and for a single character alike, since both are taken as their raw bytes.
  const unsigned char *bytes = value_contents(value);
  out.insert(out.end(), bytes, bytes + value_length(value));
}

// With an integer on either side this repeats the other operand; otherwise it joins two strings or
// characters. The result is a new string in both cases, even when two single characters are
// joined.
value_object *value_concatenate (value_object *left, value_object *right)
{
  // Puts the count on the left, so only one order needs handling. Two integers still fail below,
  // because an integer is not something that can be repeated.
  if (resolved_code(right) == TYPE_CODE_INT)
    std::swap(left, right);
  int lc = resolved_code(left), rc = resolved_code(right);
  std::vector<unsigned char> bytes;
  if (lc == TYPE_CODE_INT)
    {
      if (rc == TYPE_CODE_BIT_ARRAY || rc == TYPE_CODE_BOOL)
        report_error("unimplemented support for bitstring/boolean repeats");
      if (rc != TYPE_CODE_STRING && rc != TYPE_CODE_CHAR)
        report_error("can't repeat values of that type");
      int64_t count = value_to_integer(left);
      // Limiting the count to 32 bits keeps the product with the length inside 64 bits, so the
      // size test can rely on it.
      if (count < INT32_MIN || count > INT32_MAX)
        report_error("Value out of range.");
      // The repeated string must fit in one value: refused before any of it is built.
      int64_t total = count * value_length(right);
      if (total > VALUE_MAX_BYTES)
        report_error("Value of %lld bytes is too large: VORN holds at most %d bytes in one value.",
                     static_cast<long long>(total), VALUE_MAX_BYTES);
      // One copy of the piece after another into room made once; an empty piece makes
      // nothing however often it is repeated.
      const unsigned char *piece = value_contents(right);
      size_t length = value_length(right);
      // A zero or negative count gives an empty string, not an error; a negative total passes the
      // size test above and must be kept away from reserve. An empty piece skips a loop that could
      // otherwise run two billion times for nothing.
      if (length > 0 && count > 0)
        {
          bytes.reserve(size_t(total));
          for (int64_t i = 0; i < count; i++)
            bytes.insert(bytes.end(), piece, piece + length);
        }
    }
  else
    {
      bool left_bits = lc == TYPE_CODE_BIT_ARRAY || lc == TYPE_CODE_BOOL;
      bool right_bits = rc == TYPE_CODE_BIT_ARRAY || rc == TYPE_CODE_BOOL;
      // Only the left operand is tested here, so a bit string on the right of a string gets the
      // later message about strings.
      if (left_bits)
        report_error(right_bits ? "unimplemented support for bitstring/boolean concatenation."
                                : "Bitstrings or booleans can only be concatenated with other bitstrings or booleans.");
      if (lc != TYPE_CODE_STRING && lc != TYPE_CODE_CHAR)
        report_error("illegal operands for concatenation.");
      if (rc != TYPE_CODE_STRING && rc != TYPE_CODE_CHAR)
        report_error("Strings can only be concatenated with other strings.");
      append_bytes_of(bytes, left);
      append_bytes_of(bytes, right);
    }
  return value_new_string_literal(bytes.data(), static_cast<int>(bytes.size()));
}

// Returns the bit as 0 or 1, -1 when the element is outside the set's range, and -2 when the type
// has no usable bounds. Callers must test for a negative result before treating it as true or
// false.
int set_bit_test (type_node *type, const unsigned char *bytes, int32_t element)
{
  int64_t low = 0, high = 0;
  if (type->nfields < 1 || discrete_type_bounds(type->fields[0].type, &low, &high) < 0)
    return -2;
  if (element < low || element > high)
    return -1;
  // Bits are counted from the lowest member. In a set starting at 1, element 10 is at distance 9,
  // which is bit 1 of byte 1: shift 1 on a little-endian target, 6 on a big-endian one.
  int64_t relative = element - low;
  int shift = target_byte_order == BYTE_ORDER_LITTLE ? static_cast<int>(relative % 8)
                                                     : 7 - static_cast<int>(relative % 8);
  return (bytes[relative / 8] >> shift) & 1;
}

value_object *value_in_set (value_object *element, value_object *set)
{
  type_node *set_type = type_resolve(set->type);
  if (set_type->code != TYPE_CODE_SET)
    report_error("Second argument of 'IN' has wrong type");
  type_node *element_type = type_resolve(element->type);
  // A range is judged by its base type, looked at one level deep.
  int code = element_type->code == TYPE_CODE_RANGE && element_type->target_type
               ? element_type->target_type->code : element_type->code;
  if (code != TYPE_CODE_INT && code != TYPE_CODE_CHAR && code != TYPE_CODE_ENUM
      && code != TYPE_CODE_BOOL)
    report_error("First argument of 'IN' has wrong type");
  int holds = set_bit_test(set_type, value_contents(set),
                           static_cast<int32_t>(value_to_integer(element)));
  // Both failure codes from set_bit_test become the same error, so being outside the range is
  // reported rather than answered as "not a member".
  if (holds < 0)
    report_error("First argument of 'IN' not in range");
  return value_new_integer(language_boolean_type(), holds);
}

// The value arithmetic registers no commands or settings of their own.
void value_arith_module_init () {}
