// lang/expression.cpp: the expression representation: elements and their accessors, the
// parser state, the element writers, the type stack, the element-length rule, the
// reordering into prefix order, the dump, and the two parse entry points.
//
// Divisions: extended floats and elements; parser state; the expression being built and
// its writers; support routines; the type stack; lengths and the prefix order; the dump;
// entry points; parse_module_init.
#include "lang/parse.h"

#include <bit>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/target.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/errors.h"
#include "infrun/frame.h"

// ---- Extended floats and elements ---------------------------------------------------

static_assert(sizeof(long double) >= 10, "the host's extended float holds 10 bytes");

// Copies the ten significant bytes of an x87-style extended float. The rest of the result stays
// zero from the value initialization, so equal numbers give equal element bytes.
extended_float extended_from_host (long double number)
{
  extended_float result{};
  std::memcpy(result.bytes, &number, 10);
  return result;
}

// The reverse of extended_from_host. Only ten bytes are copied, so the result is set to 0 first
// and the host's padding bytes don't start out uninitialized.
long double extended_to_host (const extended_float &number)
{
  long double result = 0;
  std::memcpy(&result, number.bytes, 10);
  return result;
}

// Elements carry no tag saying what they hold. This reads the first four bytes whatever was stored
// there, so the caller must know from the position within a head that the element is an opcode.
int element_opcode (const expression_element &element)
{
  int32_t opcode;
  std::memcpy(&opcode, element.raw, 4);
  return opcode;
}

// The number is held as two 32-bit words, low word first, and is put together unsigned before the
// final cast so that the shift never touches a sign bit. For -1 both words are 0xFFFFFFFF, which
// gives -1 back.
int64_t element_integer (const expression_element &element)
{
  uint32_t low, high;
  std::memcpy(&low, element.raw, 4);
  std::memcpy(&high, element.raw + 4, 4);
  return static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
}

extended_float element_float (const expression_element &element)
{
  extended_float result;
  std::memcpy(result.bytes, element.raw, 12);
  return result;
}

void *element_pointer (const expression_element &element)
{
  void *pointer;
  std::memcpy(&pointer, element.raw, sizeof pointer);
  return pointer;
}

// The bytes after the opcode are zeroed by the value initialization, so no indeterminate bytes end
// up in the expression.
static expression_element element_of_opcode (int opcode)
{
  expression_element element{};
  int32_t word = opcode;
  std::memcpy(element.raw, &word, 4);
  return element;
}

static expression_element element_of_integer (int64_t number)
{
  expression_element element{};
  uint64_t bits = static_cast<uint64_t>(number);
  uint32_t low = static_cast<uint32_t>(bits), high = static_cast<uint32_t>(bits >> 32);
  std::memcpy(element.raw, &low, 4);
  std::memcpy(element.raw + 4, &high, 4);
  return element;
}

// Only the pointer itself is stored, not what it points to, so the symbol, block, type or variable
// has to outlive the expression. The const is lost here, as element_pointer hands back a plain
// void pointer.
static expression_element element_of_pointer (const void *pointer)
{
  static_assert(sizeof pointer <= sizeof(expression_element), "a pointer fits an element");
  expression_element element{};
  std::memcpy(element.raw, &pointer, sizeof pointer);
  return element;
}

// ---- Parser state -------------------------------------------------------------------

const char *parse_cursor = nullptr;
int parse_stop_at_comma = 0;
// One buffer shared by all callers of token_copy_to_name_buffer. Its content lasts only until the
// next copy.
char *parse_name_buffer = nullptr;
static size_t parse_name_capacity = 0;
int parse_paren_depth = 0;
// The block given to parse_expression_at, or the selected frame's block when the caller gave null.
const block *parse_context_block = nullptr;
// Not reset by parse_expression_at, so it carries over from one parse to the next. A caller that
// wants the innermost block of a single expression must clear it beforehand.
const block *parse_innermost_block = nullptr;
int parse_call_arg_count = 0;

// ---- The expression being built -----------------------------------------------------

static parsed_expression *building = nullptr;   // owned by the parse's cleanup
// Elements that may be used. The block itself always has room for one more, because
// building_reserve allocates capacity + 1.
static int building_capacity = 0;

static size_t expression_block_size (int elements)
{
  return offsetof(parsed_expression, elements) + sizeof(expression_element) * elements;
}

// Grows to at least twice the old capacity, or to "needed" if that is larger, and never shrinks.
// Growing can move the block, so a pointer into building->elements is stale after any append.
static void building_reserve (int needed)
{
  if (needed <= building_capacity)
    return;
  int capacity = building_capacity * 2;
  if (capacity < needed)
    capacity = needed;
  building = static_cast<parsed_expression *>(
    checked_realloc(building, expression_block_size(capacity + 1)));
  building_capacity = capacity;
}

int expression_built_count ()
{
  return building ? building->count : 0;
}

// Needs a block with a nonzero capacity, since doubling zero would allocate nothing.
// parse_expression_at provides this by reserving 10 elements before the language's parser runs;
// the eleventh append then raises the capacity to 20.
void expression_append_element (const expression_element &element)
{
  if (building->count >= building_capacity)
    building_reserve(building_capacity * 2);
  building->elements[building->count++] = element;
}

void expression_append_opcode (int opcode) { expression_append_element(element_of_opcode(opcode)); }
void expression_append_symbol (const symbol *sym) { expression_append_element(element_of_pointer(sym)); }
void expression_append_block (const block *b) { expression_append_element(element_of_pointer(b)); }
void expression_append_integer (int64_t number) { expression_append_element(element_of_integer(number)); }
void expression_append_type (const type_node *type) { expression_append_element(element_of_pointer(type)); }

void expression_append_convenience_var (convenience_var *variable)
{
  expression_append_element(element_of_pointer(variable));
}

// The bit_cast compiles only while an extended float and an element have the same size, so a
// change to either type shows up here.
void expression_append_float (const extended_float &number)
{
  expression_append_element(std::bit_cast<expression_element>(number));
}

// Appends the length element, "byte_count" bytes packed into "packed" elements, and the
// length element again; "length_word" is what the two length elements hold.
static void append_counted (const unsigned char *bytes, int byte_count, int packed,
                            int64_t length_word)
{
  // The 2 stands for the two length elements. Room for the whole run is made at once, because the
  // bytes are written straight into the block below and not through expression_append_element.
  int needed = building->count + packed + 2;
  if (needed >= building_capacity)
    {
      int grown = needed + 10;
      if (grown < building_capacity * 2)
        grown = building_capacity * 2;
      building_reserve(grown);
    }
  // The length goes on both sides of the bytes so that a head can be measured from its start or
  // from its end; head_shape_starting_at and head_shape_ending_at each read the copy nearest to
  // them.
  expression_append_integer(length_word);
  unsigned char *out = building->elements[building->count].raw;
  // Zeroing the packed elements first supplies the NUL after a string and clears the unused tail
  // of the last element.
  std::memset(out, 0, sizeof(expression_element) * packed);
  if (byte_count > 0)
    std::memcpy(out, bytes, byte_count);
  building->count += packed;
  expression_append_integer(length_word);
}

// Writes only the counted part; the caller appends the opcode before and after it. A length of 11
// takes 23 / 12 = 1 element with the NUL as its last byte, and a length of 12 takes 24 / 12 = 2.
// The same formula is repeated in the head_shape functions and must change with them.
void expression_append_string (const char *bytes, int length)
{
  // The bytes and their NUL take (length + 12) / 12 elements.
  append_counted(reinterpret_cast<const unsigned char *>(bytes), length, (length + 12) / 12,
                 length);
}

// The length elements hold bits, not bytes, and there is no closing NUL. 100 bits make 13 bytes
// and so 2 elements; 0 bits make no packed element at all.
void expression_append_bitstring (const unsigned char *bytes, int bit_count)
{
  int byte_count = (bit_count + 7) / 8;
  append_counted(bytes, byte_count, (byte_count + 11) / 12, bit_count);
}

// The three types of variables known only by a minimal symbol; made by parse_module_init.
static type_node *msym_text_type, *msym_data_type, *msym_other_type;

// The opcode is written at both ends, as in every head longer than one element, so that the
// expression can be walked from either direction. These four elements are the size that the
// head_shape functions expect.
void expression_append_integer_literal (const type_node *type, int64_t value)
{
  expression_append_opcode(OP_INTEGER_LITERAL);
  expression_append_type(type);
  expression_append_integer(value);
  expression_append_opcode(OP_INTEGER_LITERAL);
}

void expression_append_variable (const block *b, const symbol *sym)
{
  expression_append_opcode(OP_VARIABLE);
  expression_append_block(b);
  expression_append_symbol(sym);
  expression_append_opcode(OP_VARIABLE);
}

// Keeps the most deeply nested block seen so far: a block replaces the current one only when it
// lies within it. A null "found_in" changes nothing once a block has been noted.
void parse_note_innermost_block (const block *found_in)
{
  if (!parse_innermost_block || (found_in && lang_block_within_block(found_in, parse_innermost_block)))
    parse_innermost_block = found_in;
}

void expression_append_minimal_symbol (const msymbol *minimal)
{
  expression_append_integer_literal(pointer_type_to(builtin_void),
                                    lang_minimal_symbol_address(minimal));
  expression_append_opcode(OP_MEMORY_AS);
  switch (lang_minimal_symbol_kind(minimal))
    {
    case 0: expression_append_type(msym_text_type); break;
    case 1: expression_append_type(msym_data_type); break;
    default: expression_append_type(msym_other_type); break;
    }
  expression_append_opcode(OP_MEMORY_AS);
}

// True for a length of zero, which is how expression_append_dollar_ref takes a bare $ or $$ as a
// history reference.
static bool all_digits (const char *text, int length)
{
  for (int i = 0; i < length; i++)
    if (text[i] < '0' || text[i] > '9')
      return false;
  return true;
}

// Tries three meanings in order: history reference, register, convenience variable. A register
// name therefore hides a convenience variable of the same name. $ gives 0, $$ gives -1, $3 gives 3
// and $$3 gives -3.
void expression_append_dollar_ref (const char *text, int length)
{
  // $ and $$ alone, or followed only by digits: a history reference.
  int dollars = (length >= 2 && text[1] == '$') ? 2 : 1;
  if (all_digits(text + dollars, length - dollars))
    {
      int64_t number = dollars == 2 ? -1 : 0;
      if (length > dollars)
        {
          number = 0;
          for (int i = dollars; i < length; i++)
            {
              // Kept whole (the evaluator's narrowing reports a number beyond an
              // int); only a number beyond 64 bits stops growing.
              if (number > (INT64_MAX - 9) / 10)
                number = INT64_MAX;
              else
                number = number * 10 + (text[i] - '0');
            }
          // Cannot overflow, because the number is at most INT64_MAX, whose negative is
          // representable.
          if (dollars == 2)
            number = -number;
        }
      expression_append_opcode(OP_HISTORY_REF);
      expression_append_integer(number);
      expression_append_opcode(OP_HISTORY_REF);
      return;
    }
  // Only the first $ is skipped, so $$abc is looked up as "$abc", here and as a convenience
  // variable below.
  int regno = register_number_from_name(text + 1, length - 1);
  if (regno >= 0)
    {
      expression_append_opcode(OP_REGISTER);
      expression_append_integer(regno);
      expression_append_opcode(OP_REGISTER);
      return;
    }
  std::string name(text + 1, length - 1);
  expression_append_opcode(OP_CONVENIENCE_VAR);
  expression_append_convenience_var(convenience_var_lookup_or_create(name.c_str()));
  expression_append_opcode(OP_CONVENIENCE_VAR);
}

// ---- Support routines ---------------------------------------------------------------

char *token_copy_to_name_buffer (const char *text, int length)
{
  size_t needed = static_cast<size_t>(length) + 1;
  if (needed > parse_name_capacity)
    {
      // Rounds up to a multiple of four, so 6 needed bytes become 8. The old content is of no use,
      // hence free and allocate instead of a realloc that would copy it.
      parse_name_capacity = (needed + 3) & ~static_cast<size_t>(3);
      std::free(parse_name_buffer);
      parse_name_buffer = static_cast<char *>(checked_alloc(parse_name_capacity));
    }
  std::memcpy(parse_name_buffer, text, length);
  parse_name_buffer[length] = '\0';
  return parse_name_buffer;
}

// Counts of the enclosing calls while an inner call's arguments are parsed. Created on first use
// and then kept; later only its content is cleared.
static std::vector<int> *saved_arg_counts = nullptr;

// Puts the enclosing call's count aside and starts at zero. In f(a, g(b), c) the count for f is
// saved while g's arguments are counted, and call_args_end brings it back.
void call_args_begin ()
{
  if (!saved_arg_counts)
    saved_arg_counts = new std::vector<int>;
  saved_arg_counts->push_back(parse_call_arg_count);
  parse_call_arg_count = 0;
}

// Returns the count of the call just finished and restores that of the enclosing one. With nothing
// saved, the current count is left as it is.
int call_args_end ()
{
  int count = parse_call_arg_count;
  if (saved_arg_counts && !saved_arg_counts->empty())
    {
      parse_call_arg_count = saved_arg_counts->back();
      saved_arg_counts->pop_back();
    }
  return count;
}

// Empties the stack so that counts left by a parse that ended in an error can't reach the next
// one; parse_expression_at calls it at the start and also as a cleanup.
void call_args_stack_free ()
{
  if (saved_arg_counts)
    saved_arg_counts->clear();
}

// ---- The type stack -----------------------------------------------------------------

static int *type_stack = nullptr;
static int type_stack_depth = 0;
static int type_stack_capacity = 0;

static void type_stack_push (int word)
{
  if (type_stack_depth == type_stack_capacity)
    {
      type_stack_capacity = type_stack_capacity ? type_stack_capacity * 2 : 80;
      type_stack = static_cast<int *>(checked_realloc(type_stack,
                                                      sizeof(int) * type_stack_capacity));
    }
  type_stack[type_stack_depth++] = word;
}

void type_stack_push_marker (type_modifier marker) { type_stack_push(marker); }
void type_stack_push_int (int number) { type_stack_push(number); }

// An empty stack reads as TYPE_MOD_END, so type_stack_apply stops even when no end marker was
// pushed.
type_modifier type_stack_pop_marker ()
{
  if (type_stack_depth == 0)
    return TYPE_MOD_END;
  return static_cast<type_modifier>(type_stack[--type_stack_depth]);
}

int type_stack_pop_int ()
{
  if (type_stack_depth == 0)
    return 0;
  return type_stack[--type_stack_depth];
}

// Wraps the base type in one modifier after another, the last one pushed being applied first. Each
// break only leaves the switch; the loop ends at the end marker or on an empty stack.
type_node *type_stack_apply (type_node *base)
{
  type_node *type = base;
  for (;;)
    switch (type_stack_pop_marker())
      {
      case TYPE_MOD_END:
        return type;
      case TYPE_MOD_POINTER:
        type = pointer_type_to(type);
        break;
      case TYPE_MOD_REFERENCE:
        type = reference_type_to(type);
        break;
      case TYPE_MOD_ARRAY:
        {
          // The size must have been pushed before the array marker, since the marker comes off
          // first. A negative size means that no bound was given.
          int count = type_stack_pop_int();
          // The array's length must fit a type's length: a size that does not is an
          // error, never a clamped or wrapped length.
          int64_t element = type_resolve(type)->length;
          // Divides instead of multiplying, so the test itself can't overflow. With 4-byte
          // elements the largest count allowed is 2147483647 / 4 = 536870911.
          if (count > 0 && element > 0 && count > INT32_MAX / element)
            report_error("Array type of %d elements of %lld bytes is too large.", count,
                         static_cast<long long>(element));
          // The range is inclusive: 5 elements give 0 to 4, and 0 elements give 0 to -1. An array
          // without a bound gets the range 0 to 0 and is told apart by its bound kind alone.
          type_node *range = type_new_range(nullptr, builtin_int, 0, count < 0 ? 0 : count - 1);
          type = type_new_array(nullptr, type, range);
          if (count < 0)
            type->upper_bound_kind = BOUND_ASSUMED_SIZE;
          break;
        }
      case TYPE_MOD_FUNCTION:
        type = function_type_returning(type);
        break;
      }
}

// ---- Lengths and the prefix order ---------------------------------------------------

// The head of one opcode: its element count and the number of operand subexpressions.
struct head_shape {
  int elements;
  int operands;
};

[[noreturn]] static void length_error ()
{
  report_error("?error in length_of_subexp");
}

// Refuses negative counts, so a head never has a size below one and the walks keep moving. The
// limit of half an int leaves room for the small constants that the callers add to the result.
static int narrow_count (int64_t number)
{
  if (number < 0 || number > INT32_MAX / 2)
    length_error();
  return static_cast<int>(number);
}

// The shape of the head whose last element is elements[end - 1] ("end" >= 1), reading the
// count or length elements that sit before its closing opcode.
static head_shape head_shape_ending_at (const expression_element *elements, int end)
{
  // In both orders a head's own elements stay together and unchanged, so this table also describes
  // heads in the prefix form. Every opcode with a variable size must be listed here and in
  // head_shape_starting_at.
  int opcode = element_opcode(elements[end - 1]);
  // "back" counts from the end of the head: 1 is the closing opcode and 2 the element just before
  // it.
  auto word_before = [&] (int back) -> int64_t {
    if (end - back < 0)
      length_error();
    return element_integer(elements[end - back]);
  };
  switch (opcode)
    {
    case OP_ASSIGN_WITH: return { 3, 2 };
    case OP_M2_VAL: return { 3, 1 };
    case OP_CONDITIONAL:
    case OP_SLICE:
    case OP_SLICE_COUNT: return { 1, 3 };
    case OP_MULTI_INDEX:
    case OP_CALL:
    // The stored number counts arguments only; the added one is the thing being called or indexed.
    // f(a, b) has a count of 2 and so 3 operands.
    case OP_F77_CALL_OR_INDEX: return { 3, narrow_count(word_before(2)) + 1 };
    case OP_INTEGER_LITERAL:
    case OP_FLOAT_LITERAL:
    case OP_VARIABLE: return { 4, 0 };
    case OP_HISTORY_REF:
    case OP_REGISTER:
    case OP_CONVENIENCE_VAR:
    case OP_M2_MAX:
    case OP_M2_MIN:
    case OP_BOOLEAN_LITERAL:
    case OP_TYPE_NAME: return { 3, 0 };
    case OP_COMPLEX_LITERAL: return { 1, 2 };
    case OP_STRING_LITERAL:
    case OP_M2_STRING_LITERAL:
    case OP_NAME_TEXT:
    case OP_EXPRESSION_TEXT: return { 4 + (narrow_count(word_before(2)) + 12) / 12, 0 };
    case OP_MEMBER:
    case OP_MEMBER_VIA_POINTER:
    case OP_LABELED_FIELD: return { 4 + (narrow_count(word_before(2)) + 12) / 12, 1 };
    // One element more than a string, for the type that sits between the opening opcode and the
    // first length.
    case OP_QUALIFIED_NAME: return { 5 + (narrow_count(word_before(2)) + 12) / 12, 0 };
    case OP_BITSTRING_LITERAL:
      return { 4 + ((narrow_count(word_before(2)) + 7) / 8 + 11) / 12, 0 };
    case OP_ARRAY_LITERAL:
      {
        // The bounds are stored lower first. Bounds 0 and 2 ask for 3 operands, bounds 1 and 0 for
        // none; anything lower is refused by narrow_count.
        int64_t upper = word_before(2), lower = word_before(3);
        return { 4, narrow_count(upper - lower + 1) };
      }
    case OP_CAST_TO:
    case OP_MEMORY_AS: return { 3, 1 };
    case OP_THIS_ARG: return { 2, 0 };
    // Depends on the order of the opcode enumeration: what is not listed above counts as binary up
    // to OP_RANGE_COLON and as unary after it. A new opcode with another shape needs its own case.
    default: return { 1, opcode <= OP_RANGE_COLON ? 2 : 1 };
    }
}

// For a + b, with 4 elements per variable and 1 for the operator, end is 9. The operator moves the
// position to 8 and leaves 2 wanted, the variables move it to 4 and then 0 with none wanted, and
// the length is 9.
int length_of_subexp (const expression_element *elements, int end)
{
  // Walking backwards, every head read stands for one subexpression and asks for its
  // operands, which precede it; the walk ends when nothing more is asked for.
  if (end < 1)
    length_error();
  int position = end;
  int64_t wanted = 1;
  while (wanted > 0)
    {
      if (position < 1)
        length_error();
      head_shape shape = head_shape_ending_at(elements, position);
      position -= shape.elements;
      wanted += shape.operands - 1;
    }
  // The last head read may claim more elements than there are before it, which the test inside the
  // loop doesn't catch.
  if (position < 0)
    length_error();
  return end - position;
}

// The shape of the head that starts at elements[start], reading the count or length
// elements that follow its first opcode; an error when it runs past "count" elements or
// its last element is not the same opcode.
static head_shape head_shape_starting_at (const expression_element *elements, int start,
                                          int count)
{
  // "ahead" counts from the opening opcode, so 1 is the element right after it. The bound is the
  // element count, because here the walk runs towards the end.
  auto word_after = [&] (int ahead) -> int64_t {
    if (start + ahead >= count)
      length_error();
    return element_integer(elements[start + ahead]);
  };
  int opcode = element_opcode(elements[start]);
  head_shape shape;
  switch (opcode)
    {
    case OP_MULTI_INDEX:
    case OP_CALL:
    case OP_F77_CALL_OR_INDEX: shape = { 3, narrow_count(word_after(1)) + 1 }; break;
    case OP_STRING_LITERAL:
    case OP_M2_STRING_LITERAL:
    case OP_NAME_TEXT:
    case OP_EXPRESSION_TEXT: shape = { 4 + (narrow_count(word_after(1)) + 12) / 12, 0 }; break;
    case OP_MEMBER:
    case OP_MEMBER_VIA_POINTER:
    case OP_LABELED_FIELD: shape = { 4 + (narrow_count(word_after(1)) + 12) / 12, 1 }; break;
    // The length is the second element after the opcode, as the type comes first.
    case OP_QUALIFIED_NAME: shape = { 5 + (narrow_count(word_after(2)) + 12) / 12, 0 }; break;
    case OP_BITSTRING_LITERAL:
      shape = { 4 + ((narrow_count(word_after(1)) + 7) / 8 + 11) / 12, 0 };
      break;
    case OP_ARRAY_LITERAL:
      shape = { 4, narrow_count(word_after(2) - word_after(1) + 1) };
      break;
    default:
      // OP_NULL is refused here, since the table read from the end would take it for a binary
      // operator.
      if (opcode <= OP_NULL || opcode > OP_LAST)
        length_error();
      // Every other head has a fixed size, which the table read from its end gives
      // without looking at any count.
      shape = head_shape_ending_at(elements, start + 1);
      break;
    }
  // The size is tested first, so that the closing opcode is read only when it lies within the
  // expression.
  if (start + shape.elements > count
      || element_opcode(elements[start + shape.elements - 1]) != opcode)
    length_error();
  return shape;
}

// Rewrites the expression in place from operands-first to operator-first order. For a + b * c the
// parser leaves a b c * + and this yields + a * b c. The total size doesn't change, and an empty
// expression is left alone.
void expression_to_prefix (parsed_expression *expression)
{
  int count = expression->count;
  if (count == 0)
    return;
  // The heads are read from this copy, because the loop below overwrites the original while parts
  // of it are still needed.
  std::vector<expression_element> postfix(expression->elements, expression->elements + count);
  // start_of[e]: where the subexpression ending at e begins.  One backward walk per head
  // would make long right-leaning expressions quadratic, so one forward pass over the
  // heads records them all: each head takes its operands' starts off a stack and leaves
  // its own.
  // The same pass measures how deeply operators nest, which bounds the recursion of every
  // walker of the expression (the evaluator, the printers).
  std::vector<int> start_of(count + 1, -1);
  struct pending { int start, depth; };
  std::vector<pending> starts;
  int deepest = 0;
  for (int position = 0; position < count;)
    {
      head_shape shape = head_shape_starting_at(postfix.data(), position, count);
      if (static_cast<int>(starts.size()) < shape.operands)
        length_error();
      // A head without operands starts at its own position and has depth 1. Otherwise the last
      // entry popped is the leftmost operand, so its start becomes the start of the whole
      // subexpression.
      int start = position, depth = 0;
      for (int i = 0; i < shape.operands; i++)
        {
          start = starts.back().start;
          if (starts.back().depth > depth)
            depth = starts.back().depth;
          starts.pop_back();
        }
      depth++;
      if (depth > deepest)
        deepest = depth;
      position += shape.elements;
      start_of[position] = start;
      starts.push_back({ start, depth });
    }
  // Exactly one subexpression must remain; more would mean operands that no operator takes.
  if (starts.size() != 1)
    length_error();
  if (deepest > EXPRESSION_MAX_DEPTH)
    expression->language->report_parse_error("parser stack overflow");
  // Emit heads in prefix order: each work item is the end of a subexpression.
  int out = 0;
  std::vector<int> work{ count };
  std::vector<int> operand_ends;
  while (!work.empty())
    {
      int end = work.back();
      work.pop_back();
      head_shape shape = head_shape_ending_at(postfix.data(), end);
      int head_start = end - shape.elements;
      // Moves the head as a block, with its counts and packed bytes as they are; only the order of
      // the heads changes.
      std::memcpy(&expression->elements[out], &postfix[head_start],
                  sizeof(expression_element) * shape.elements);
      out += shape.elements;
      // The operands end, rightmost first, at head_start, then where each one starts.
      operand_ends.clear();
      // In a b c * + with 4-element variables, + has its head at 13. Its right operand ends at 13
      // and starts at 4, so its left operand ends at 4.
      int operand_end = head_start;
      for (int i = 0; i < shape.operands; i++)
        {
          // A -1 in start_of marks a position where no head ends, so an operand can't end there.
          if (operand_end < 1 || start_of[operand_end] < 0)
            length_error();
          operand_ends.push_back(operand_end);
          operand_end = start_of[operand_end];
        }
      // Pushed rightmost first, so the leftmost operand is emitted next.
      for (int e : operand_ends)
        work.push_back(e);
    }
  // Every element must have been written exactly once, or the result would still hold leftovers of
  // the old order.
  if (out != count)
    length_error();
}

// ---- The dump -----------------------------------------------------------------------

static const char *const opcode_names[] = {   // ORDER OPCODE
  "OP_NULL", "OP_ADD", "OP_SUBTRACT", "OP_MULTIPLY", "OP_DIVIDE", "OP_REMAINDER", "OP_MODULO",
  "OP_SHIFT_LEFT", "OP_SHIFT_RIGHT", "OP_AND_THEN", "OP_OR_ELSE", "OP_BIT_AND", "OP_BIT_OR",
  "OP_BIT_XOR", "OP_EQUAL_TO", "OP_NOT_EQUAL_TO", "OP_LESS_THAN", "OP_GREATER_THAN",
  "OP_LESS_OR_EQUAL", "OP_GREATER_OR_EQUAL", "OP_ARTIFICIAL_ARRAY", "OP_ASSIGN_TO",
  "OP_SEQUENCE", "OP_INDEX", "OP_RESERVED_24", "OP_RESERVED_25", "OP_RESERVED_26",
  "OP_SCOPE_PREFIX", "OP_MEMBER_POINTER_OF_OBJECT", "OP_MEMBER_POINTER_OF_POINTER",
  "OP_INTEGER_DIVIDE", "OP_ASSIGN_WITH", "OP_M2_VAL", "OP_RESERVED_33", "OP_RESERVED_34",
  "OP_CONCATENATE", "OP_IN_SET", "OP_RANGE_COLON", "OP_END_OF_BINARY", "OP_CONDITIONAL",
  "OP_SLICE", "OP_SLICE_COUNT", "OP_MULTI_INDEX", "OP_INTEGER_LITERAL", "OP_FLOAT_LITERAL",
  "OP_VARIABLE", "OP_HISTORY_REF", "OP_REGISTER", "OP_CONVENIENCE_VAR", "OP_CALL",
  "OP_F77_CALL_OR_INDEX", "OP_COMPLEX_LITERAL", "OP_STRING_LITERAL", "OP_BITSTRING_LITERAL",
  "OP_ARRAY_LITERAL", "OP_CAST_TO", "OP_MEMORY_AS", "OP_NEGATE", "OP_NOT", "OP_BIT_NOT",
  "OP_DEREFERENCE", "OP_ADDRESS_OF", "OP_PRE_INCREMENT", "OP_POST_INCREMENT",
  "OP_PRE_DECREMENT", "OP_POST_DECREMENT", "OP_SIZE_OF", "OP_UNARY_PLUS", "OP_M2_CAP",
  "OP_M2_CHR", "OP_M2_ORD", "OP_M2_ABS", "OP_M2_FLOAT", "OP_M2_HIGH", "OP_M2_MAX",
  "OP_M2_MIN", "OP_M2_ODD", "OP_M2_TRUNC", "OP_LOWER_BOUND", "OP_UPPER_BOUND",
  "OP_LENGTH_OF", "OP_CARDINALITY", "OP_CHILL_MAX", "OP_CHILL_MIN", "OP_BOOLEAN_LITERAL",
  "OP_M2_STRING_LITERAL", "OP_MEMBER", "OP_MEMBER_VIA_POINTER", "OP_THIS_ARG",
  "OP_QUALIFIED_NAME", "OP_LABELED_FIELD", "OP_TYPE_NAME", "OP_NAME_TEXT",
  "OP_EXPRESSION_TEXT",
};
// Checks the number of names but not their order, so an opcode inserted in the enumeration needs
// its name at the same place in the table.
static_assert(std::size(opcode_names) == OP_LAST + 1);

// A type's own name wins; only unnamed types are spelled out from their target types, recursively.
static std::string dump_type_name (const type_node *type)
{
  if (!type)
    return "<null>";
  if (type->name)
    return type->name;
  switch (type->code)
    {
    case TYPE_CODE_PTR: return dump_type_name(type->target_type) + " *";
    case TYPE_CODE_REF: return dump_type_name(type->target_type) + " &";
    case TYPE_CODE_FUNC: return dump_type_name(type->target_type) + " ()";
    case TYPE_CODE_ARRAY:
      {
        // The upper bound is read from the second field of the array's range type. Adding one
        // gives the element count for a range from zero: an upper bound of 4 prints [5]. Without a
        // range the bound is taken as 0.
        int64_t high = type->fields && type->fields[0].type && type->fields[0].type->fields
                         ? type->fields[0].type->fields[1].bitpos : 0;
        std::string bound = type->upper_bound_kind == BOUND_ASSUMED_SIZE
                              ? "" : std::to_string(high + 1);
        return dump_type_name(type->target_type) + " [" + bound + "]";
      }
    case TYPE_CODE_MEMBER:
      return dump_type_name(type->target_type) + " " + dump_type_name(type->vptr_basetype)
             + "::*";
    default:
      return type->tagname ? type->tagname : "<unnamed>";
    }
}

static std::string counted_text (const expression_element *elements, int at, int length)
{
  return std::string(reinterpret_cast<const char *>(elements[at].raw), length);
}

// Lists the heads in stored order, without following operands, each with its detail in
// parentheses, as in OP_ADD OP_VARIABLE(a) OP_VARIABLE(b).
char *expression_dump_text (const parsed_expression *expression)
{
  std::string out;
  const expression_element *e = expression->elements;
  int position = 0;
  while (position < expression->count)
    {
      int opcode = element_opcode(e[position]);
      if (opcode < 0 || opcode > OP_LAST)
        {
          out += "?";
          break;
        }
      // Done before any detail is read: it raises an error for a head that is cut short or not
      // closed, so the fixed offsets used below stay within the expression.
      int end = position + head_shape_starting_at(e, position, expression->count).elements;
      if (!out.empty())
        out += ' ';
      out += opcode_names[opcode];
      std::string detail;
      switch (opcode)
        {
        case OP_INTEGER_LITERAL:
          detail = dump_type_name(static_cast<type_node *>(element_pointer(e[position + 1])))
                   + " " + std::to_string(element_integer(e[position + 2]));
          break;
        case OP_FLOAT_LITERAL:
          {
            char text[64];
            // %Lg gives at most six significant digits, so the text fits the buffer easily and the
            // dumped value can be rounded.
            std::snprintf(text, sizeof text, "%Lg", extended_to_host(element_float(e[position + 2])));
            detail = dump_type_name(static_cast<type_node *>(element_pointer(e[position + 1])))
                     + " " + text;
            break;
          }
        case OP_HISTORY_REF:
        case OP_REGISTER:
        case OP_BOOLEAN_LITERAL:
        case OP_CALL:
        case OP_F77_CALL_OR_INDEX:
        case OP_MULTI_INDEX:
          detail = std::to_string(element_integer(e[position + 1]));
          break;
        case OP_ASSIGN_WITH:
          {
            // The middle element is the operator combined with the assignment. It is not a head of
            // its own and hasn't been checked yet, so its range is tested before it indexes the
            // names.
            int binary = element_opcode(e[position + 1]);
            detail = binary >= 0 && binary <= OP_LAST ? opcode_names[binary] : "?";
            break;
          }
        case OP_ARRAY_LITERAL:
          detail = std::to_string(element_integer(e[position + 1])) + " "
                   + std::to_string(element_integer(e[position + 2]));
          break;
        case OP_CONVENIENCE_VAR:
          detail = std::string("$")
                   + convenience_var_name(static_cast<convenience_var *>(element_pointer(e[position + 1])));
          break;
        case OP_VARIABLE:
          {
            // The element at position + 1 is the block, which the dump leaves out.
            auto *sym = static_cast<const symbol *>(element_pointer(e[position + 2]));
            detail = sym ? lang_symbol_name(sym) : "<null>";
            break;
          }
        case OP_CAST_TO:
        case OP_MEMORY_AS:
        case OP_TYPE_NAME:
        case OP_M2_MAX:
        case OP_M2_MIN:
        case OP_M2_VAL:
          detail = dump_type_name(static_cast<type_node *>(element_pointer(e[position + 1])));
          break;
        case OP_STRING_LITERAL:
        case OP_M2_STRING_LITERAL:
        case OP_NAME_TEXT:
        case OP_EXPRESSION_TEXT:
        case OP_MEMBER:
        case OP_MEMBER_VIA_POINTER:
        case OP_LABELED_FIELD:
          detail = "\"" + counted_text(e, position + 2,
                                       static_cast<int>(element_integer(e[position + 1]))) + "\"";
          break;
        case OP_QUALIFIED_NAME:
          detail = dump_type_name(static_cast<type_node *>(element_pointer(e[position + 1])))
                   + " \"" + counted_text(e, position + 3,
                                          static_cast<int>(element_integer(e[position + 2])))
                   + "\"";
          break;
        case OP_BITSTRING_LITERAL:
          detail = std::to_string(element_integer(e[position + 1])) + " bits";
          break;
        default:
          break;
        }
      if (!detail.empty())
        out += "(" + detail + ")";
      position = end;
    }
  return copy_string(out.c_str());
}

// ---- Entry points -------------------------------------------------------------------

static void free_building_expression (void *)
{
  std::free(building);
  building = nullptr;
  building_capacity = 0;
}

static void free_saved_arg_counts (void *)
{
  call_args_stack_free();
}

void free_parsed_expression (parsed_expression *expression)
{
  std::free(expression);
}

// On success the caller owns the result, to be released with free_parsed_expression, and *cursor
// is moved to where the parser stopped. When an error is raised, *cursor keeps its old value.
parsed_expression *parse_expression_at (const char **cursor, block *context, int stop_at_comma)
{
  const char *text = cursor ? *cursor : nullptr;
  parse_cursor = text;
  parse_paren_depth = 0;
  type_stack_depth = 0;
  parse_stop_at_comma = stop_at_comma;
  // A null cursor, null text and empty text are all treated as a missing argument, before anything
  // is allocated or any cleanup pushed.
  if (!text || *text == '\0')
    report_missing_argument("expression to compute");
  cleanup_mark mark = push_cleanup(free_saved_arg_counts, nullptr);
  call_args_stack_free();
  parse_call_arg_count = 0;
  parse_context_block = context ? context : selected_frame_block();   // null: the frame's block
  // Sizes the name buffer for the whole text, so any token taken from it during the parse fits
  // without another allocation.
  token_copy_to_name_buffer(text, static_cast<int>(std::strlen(text)));
  // Frees a block that a parse may have left behind by failing between the allocation and the push
  // of its cleanup.
  std::free(building);
  building = nullptr;
  building_capacity = 0;
  building_reserve(10);
  building->language = current_language;
  building->count = 0;
  push_cleanup(free_building_expression, nullptr);
  if (current_language->parse())
    current_language->report_parse_error(nullptr);
  // Cut to size and reorder while the cleanup still owns the block: the reordering can
  // refuse an expression nested too deeply.
  building = static_cast<parsed_expression *>(
    checked_realloc(building, expression_block_size(building->count > 0 ? building->count : 1)));
  building_capacity = building->count;
  expression_to_prefix(building);
  // The cleanups are discarded without being run: the block now passes to the caller, and the
  // static pointer is cleared so that the next parse doesn't free it.
  drop_cleanups_to(mark);
  parsed_expression *result = building;
  building = nullptr;
  building_capacity = 0;
  *cursor = parse_cursor;
  return result;
}

// Parses in the selected frame's block, doesn't ask to stop at a comma, and insists that the whole
// text is used up.
parsed_expression *parse_expression_string (const char *text)
{
  const char *cursor = text;
  parsed_expression *expression = parse_expression_at(&cursor, nullptr, 0);
  if (*cursor != '\0')
    {
      // Must come before report_error, which doesn't return; by this time no cleanup owns the
      // expression.
      std::free(expression);
      report_error("Junk after end of expression.");
    }
  return expression;
}

// ---- parse_module_init --------------------------------------------------------------

void parse_module_init ()
{
  lang_register_interpreter_services();
  lang_register_symtab_services();
  // The stack is kept if this runs again. type_stack_push can also start from an empty stack, with
  // the same 80 entries.
  if (!type_stack)
    {
      type_stack_capacity = 80;
      type_stack = static_cast<int *>(checked_alloc(sizeof(int) * type_stack_capacity));
    }
  types_module_init();
  // Without debug information, code is taken as a function returning int, data as a 4-byte
  // integer, and everything else as a 1-byte integer. The bracketed names are what dump_type_name
  // prints for them.
  msym_text_type = type_create(TYPE_CODE_FUNC, 1, 0, "<text variable, no debug info>", nullptr);
  msym_text_type->target_type = builtin_int;
  msym_data_type = type_create(TYPE_CODE_INT, 4, 0, "<data variable, no debug info>", nullptr);
  msym_other_type = type_create(TYPE_CODE_INT, 1, 0,
                                "<variable (not text or data), no debug info>", nullptr);
}
