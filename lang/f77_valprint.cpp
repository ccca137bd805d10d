// lang/f77_valprint.cpp: the Fortran 77 type and value printers, the array bounds that
// live in a stack frame (which the evaluator's subscripts use too) and "info common".
//
// Divisions: bounds; the type printer; the value printer; "info common" and
// fortran_value_print_module_init.
#include <cstring>

#include "lang/parse.h"

#include "infrun/frame.h"
#include "symtab/symtab.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"

// Prints Fortran 77 types and values and works out array bounds. Constant bounds come straight
// from the type node, while the other kinds are read through the selected frame, so the text for
// one type can change with the frame. f77_print_type_decl writes a type as base type, prefix, name
// and suffix, in that order. f77_print_value_contents resolves a type and branches on its code;
// arrays get a table of extents and byte distances first, and a recursive walk over that table
// then prints the elements. The "info common" command finds blocks through the selected frame's
// function and prints their members in that frame.
constexpr int F77_MAX_DIMENSIONS = 7;
// Depth 1000 is still accepted; the guard that would make it 1001 raises the error.
constexpr int F77_TYPE_PRINT_MAX_DEPTH = 1000;

// ---- Bounds ---------------------------------------------------------------------------

// The bound of kind "kind" with the constant "constant" of the index range: the constant
// itself, or the word the selected frame holds at its address plus the constant (kind 3),
// or the word at the address held there (kind 4).  F77_BOUND_UNKNOWN without a frame.
static int read_bound (int kind, int64_t constant, int *out)
{
  // A constant bound needs no frame, so it is settled before the frame is looked at.
  if (kind == BOUND_CONSTANT)
    {
      *out = static_cast<int>(constant);
      return 1;
    }
  // Tested before the frame, so an unknown kind is an error even with no frame selected.
  // BOUND_ASSUMED_SIZE would end here too, which is why both callers deal with it first.
  if (kind != BOUND_VALUE_IN_FRAME && kind != BOUND_ADDRESS_IN_FRAME)
    report_error("??? unhandled dynamic array bound type ???");
  // *out is left untouched here; the callers fill in their own placeholder.
  if (!selected_frame)
    return F77_BOUND_UNKNOWN;
  unsigned char word[4];
  // The constant acts as an offset from the frame address and may be negative: frame address
  // 0x1000 with constant -8 reads the word at 0xff8.
  value_memory_reader(static_cast<uint32_t>(selected_frame->frame_address + constant), word, 4,
                      nullptr);
  // Signed extraction keeps negative bounds, so a word of 0xfffffffb becomes -5.
  int64_t bound = extract_signed_integer(word, 4);
  if (kind == BOUND_ADDRESS_IN_FRAME)
    {
      // Here the first word was an address. The cast to 32 bits undoes the sign extension of an
      // address with its top bit set before the real bound is fetched.
      value_memory_reader(static_cast<uint32_t>(bound), word, 4, nullptr);
      bound = extract_signed_integer(word, 4);
    }
  *out = static_cast<int>(bound);
  return 1;
}

// The index range is field 0 of the array, and the range's own fields 0 and 1 keep the lower and
// upper constants in bitpos. For the frame kinds that number is the offset read_bound adds, not a
// bound.
static int64_t range_field (type_node *array, int which)
{
  // Both tests come before the indexing below, so a damaged node gives an error instead of a read
  // past its fields.
  type_node *range = array->nfields >= 1 ? array->fields[0].type : nullptr;
  if (!range || range->nfields < 2)
    report_error("Type node corrupt! F77 array has no index range");
  return range->fields[which].bitpos;
}

// Returns 1 with the bound in *out, or F77_BOUND_UNKNOWN with -999999 there. Callers must test the
// result, since the placeholder is an ordinary int.
int f77_array_lower_bound (type_node *array, int *out)
{
  if (array->lower_bound_kind == BOUND_ASSUMED_SIZE)
    report_error("Lower bound may not be '*' in F77");
  if (read_bound(array->lower_bound_kind, range_field(array, 0), out) == F77_BOUND_UNKNOWN)
    {
      *out = -999999;
      return F77_BOUND_UNKNOWN;
    }
  return 1;
}

// Returns like the lower bound function, with 999999 as the placeholder. An assumed-size upper
// bound yields the lower bound, so that level counts as one element: lower 1 gives upper 1 and
// extent 1.
int f77_array_upper_bound (type_node *array, int *out)
{
  if (array->upper_bound_kind == BOUND_ASSUMED_SIZE)
    return f77_array_lower_bound(array, out);
  if (read_bound(array->upper_bound_kind, range_field(array, 1), out) == F77_BOUND_UNKNOWN)
    {
      *out = 999999;
      return F77_BOUND_UNKNOWN;
    }
  return 1;
}

// The extent of one array level, upper - lower + 1 (0 for a reversed range), or the
// errors "Cannot obtain dynamic upper/lower bound" without a frame.
static int64_t array_extent (type_node *array, int64_t *lower_out)
{
  int upper = 0, lower = 0;
  if (f77_array_upper_bound(array, &upper) == F77_BOUND_UNKNOWN)
    report_error("Cannot obtain dynamic upper bound");
  if (f77_array_lower_bound(array, &lower) == F77_BOUND_UNKNOWN)
    report_error("Cannot obtain dynamic lower bound");
  if (lower_out)
    *lower_out = lower;
  // The subtraction is done in 64 bits because an int could overflow with a large upper and a
  // negative lower bound. Bounds 0:9 give 10, and 5:3 gives -1, which becomes 0.
  int64_t extent = static_cast<int64_t>(upper) - lower + 1;
  return extent < 0 ? 0 : extent;
}

// Recomputes the byte length from the current bounds and stores it in the type node itself, so
// everyone sharing that node sees the new length. A caller that needs the old length must save it
// first.
int f77_array_length_from_bounds (type_node *type)
{
  // Inner levels are brought up to date first, because their stored length is the element size
  // used below.
  type_node *target = type_resolve(type->target_type);
  if (target && (target->code == TYPE_CODE_ARRAY || target->code == TYPE_CODE_STRING))
    f77_array_length_from_bounds(target);
  int lower = 0, upper = 0;
  if (f77_array_lower_bound(type, &lower) == F77_BOUND_UNKNOWN)
    report_error("Cannot obtain valid array lower bound");
  if (f77_array_upper_bound(type, &upper) == F77_BOUND_UNKNOWN)
    report_error("Cannot obtain valid array upper bound");
  int64_t extent = static_cast<int64_t>(upper) - lower + 1;
  // Without a target type the elements count as one byte, so the length equals the extent.
  int64_t element = target ? target->length : 1;
  int64_t length = extent < 0 ? 0 : extent * element;
  // An extent is at most 2^32 and an element length fits in 31 bits, so the product stays within
  // 64 bits and can be compared before it is narrowed.
  if (length > INT32_MAX)
    report_error("Array of %lld bytes is too large.", static_cast<long long>(length));
  type->length = static_cast<int32_t>(length);
  return type->length;
}

// ---- The type printer -----------------------------------------------------------------

namespace {
// Counts the nesting of one type printer; a type containing itself (from a damaged
// file) ends in an error instead of recursing for ever.
struct type_print_depth {
  // One counter is shared by the prefix, suffix and base printers, which each hold a guard while
  // they recurse.
  static inline int depth = 0;
  type_print_depth ()
  {
    if (++depth > F77_TYPE_PRINT_MAX_DEPTH)
      {
        // This constructor does not finish, so its destructor will not run and take the count
        // back. Clearing it gives the next print the full depth again.
        depth = 0;
        report_error("Type nested too deeply to print.");
      }
  }
  // The test keeps the count from going below zero when outer guards end after the reset above.
  ~type_print_depth () { if (depth > 0) depth--; }
};
}

static int declarator_depth = 0;          // array suffixes being printed

// The codes for which f77_print_type_decl writes a space after the base type even when there is no
// variable name.
static bool is_declarator_code (type_code code)
{
  return code == TYPE_CODE_PTR || code == TYPE_CODE_ARRAY || code == TYPE_CODE_FUNC
         || code == TYPE_CODE_MEMBER || code == TYPE_CODE_METHOD || code == TYPE_CODE_REF;
}

// Writes what stands before the name. It descends to the target before writing, and the sole text
// it produces is the "(" of a function reached through a pointer.
void f77_declarator_prefix (type_node *type, FILE *stream, int show, int passed_a_pointer)
{
  // A type shown by its name is already complete from the base printer. The recursive calls pass
  // show 0, so the walk ends at the first named target.
  if (!type || (type->name && show <= 0))
    return;
  type_print_depth guard;
  poll_interrupt();
  switch (type->code)
    {
    case TYPE_CODE_PTR:
      f77_declarator_prefix(type->target_type, stream, 0, 1);
      break;
    case TYPE_CODE_ARRAY:
      f77_declarator_prefix(type->target_type, stream, 0, 0);
      break;
    case TYPE_CODE_FUNC:
      f77_declarator_prefix(type->target_type, stream, 0, 0);
      // Paired with the ")" the suffix printer writes under the same flag. A variable p pointing
      // to a function returning integer comes out as "PTR TO -> ( integer (p)())".
      if (passed_a_pointer)
        paged_fputs("(", stream);
      break;
    default:
      break;
    }
}

static void print_array_suffix (type_node *type, FILE *stream, int demangled_args)
{
  declarator_depth++;
  // Just the outermost level opens the parenthesis; nested levels add their bounds to the same
  // list.
  if (declarator_depth == 1)
    paged_fputs("(", stream);
  type_node *target = type->target_type;
  bool target_is_array = target && target->code == TYPE_CODE_ARRAY;
  // The nested array goes first because it holds the earlier subscript. An outer level 1:5 over an
  // inner level 1:3 prints as "(3,5)".
  if (target_is_array)
    f77_declarator_suffix(target, stream, 0, 0, 0);
  int lower = 0, upper = 0;
  // An unreadable bound becomes question marks here, not an error, so a type can be printed
  // without a frame. A lower bound of 1 is the Fortran default and is left out, while 0 prints as
  // "0:".
  if (f77_array_lower_bound(type, &lower) == F77_BOUND_UNKNOWN)
    paged_fputs("???:", stream);
  else if (lower != 1)
    paged_fprintf(stream, "%d:", lower);
  // Must come before the bound is asked for, as f77_array_upper_bound would answer with the lower
  // bound and the "*" would be lost.
  if (type->upper_bound_kind == BOUND_ASSUMED_SIZE)
    paged_fputs("*", stream);
  else if (f77_array_upper_bound(type, &upper) == F77_BOUND_UNKNOWN)
    paged_fputs("???", stream);
  else
    paged_fprintf(stream, "%d", upper);
  if (!target_is_array)
    f77_declarator_suffix(target, stream, 0, 0, demangled_args);
  // A nested level ends with a comma since the bounds of the level around it follow.
  paged_fputs(declarator_depth == 1 ? ")" : ",", stream);
  declarator_depth--;
}

// Writes what stands after the name, using the same stop rule as the prefix. The two must walk the
// same targets, or the parentheses around a function pointer no longer pair up.
void f77_declarator_suffix (type_node *type, FILE *stream, int show, int passed_a_pointer,
                            int demangled_args)
{
  if (!type || (type->name && show <= 0))
    return;
  type_print_depth guard;
  poll_interrupt();
  switch (type->code)
    {
    case TYPE_CODE_ARRAY:
      print_array_suffix(type, stream, demangled_args);
      break;
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
      // For a pointer, the ")" written next closes the "PTR TO -> ( " that the base printer
      // opened.
      f77_declarator_suffix(type->target_type, stream, 0, 1, 0);
      paged_fputs(")", stream);
      break;
    case TYPE_CODE_FUNC:
      f77_declarator_suffix(type->target_type, stream, 0, passed_a_pointer, 0);
      if (passed_a_pointer)
        paged_fputs(")", stream);
      paged_fputs("()", stream);
      break;
    default:
      break;
    }
}

void f77_type_print_base (type_node *type, FILE *stream, int show, int indentation)
{
  type_print_depth guard;
  poll_interrupt();
  set_wrap_point("    ");
  if (!type)
    {
      paged_fputs("<type unknown>", stream);
      return;
    }
  // With show at 0 or below the name is enough. A floating type is written by its size, so a
  // length of 8 gives "real*8" whatever its name.
  if (show <= 0 && type->name)
    {
      if (type->code == TYPE_CODE_FLT)
        paged_fprintf(stream, "real*%d", type->length);
      else
        paged_fputs(type->name, stream);
      return;
    }
  // A typedef is kept as it is so that its own case below can print the target with show 0, which
  // removes one layer and not all of them.
  if (type->code != TYPE_CODE_TYPEDEF)
    type = type_resolve(type);
  switch (type->code)
    {
    // Arrays and functions contribute nothing here but their element or return type; the
    // dimensions and "()" come from the suffix printer.
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_FUNC:
      f77_type_print_base(type->target_type, stream, show, indentation);
      return;
    case TYPE_CODE_PTR:
      paged_fputs("PTR TO -> ( ", stream);
      f77_type_print_base(type->target_type, stream, 0, indentation);
      return;
    case TYPE_CODE_TYPEDEF:
      f77_type_print_base(type->target_type, stream, 0, indentation);
      return;
    case TYPE_CODE_VOID: paged_fputs("VOID", stream); return;
    case TYPE_CODE_UNDEF: paged_fputs("struct <unknown>", stream); return;
    case TYPE_CODE_ERROR: paged_fputs("<unknown type>", stream); return;
    case TYPE_CODE_RANGE: paged_fputs("<range type>", stream); return;
    case TYPE_CODE_CHAR: paged_fputs("character", stream); return;
    case TYPE_CODE_INT:
      // An integer type named "char" is shown as the Fortran word; one without a name falls back
      // to "integer".
      paged_fputs(type->name && std::strcmp(type->name, "char") == 0 ? "character"
                  : type->name ? type->name : "integer", stream);
      return;
    case TYPE_CODE_COMPLEX_FLT: paged_fprintf(stream, "complex*%d", type->length); return;
    case TYPE_CODE_FLT: paged_fprintf(stream, "real*%d", type->length); return;
    case TYPE_CODE_STRING:
      {
        // The upper bound alone serves as the length, so an upper bound of 10 prints
        // "character*10". The assumed-size test comes first for the same reason as in
        // print_array_suffix.
        int upper = 0;
        if (type->upper_bound_kind == BOUND_ASSUMED_SIZE)
          paged_fputs("character*(*)", stream);
        else if (f77_array_upper_bound(type, &upper) == F77_BOUND_UNKNOWN)
          paged_fputs("character*???", stream);
        else
          paged_fprintf(stream, "character*%d", upper);
        return;
      }
    default:
      // Other codes up to TYPE_CODE_TYPEDEF can still be shown by name; a nameless type or a
      // higher code is reported as an error.
      if (type->name && type->code <= TYPE_CODE_TYPEDEF)
        paged_fputs(type->name, stream);
      else
        report_error("Invalid type code (%d) in symbol table.", static_cast<int>(type->code));
    }
}

// The variable may be null or empty, which prints the bare type.
void f77_print_type_decl (type_node *type, const char *variable, FILE *stream, int show,
                          int indentation)
{
  f77_type_print_base(type, stream, show, indentation);
  bool named_variable = variable && *variable;
  if (named_variable
      || (type && (show > 0 || !type->name) && is_declarator_code(type->code)))
    paged_fputs(" ", stream);
  f77_declarator_prefix(type, stream, show, 0);
  if (named_variable)
    paged_fputs(variable, stream);
  size_t length = variable ? std::strlen(variable) : 0;
  // An error inside a suffix skips its decrement. Without this reset the next array would start at
  // depth 2 and lose its "(" and its final ")".
  declarator_depth = 0;
  f77_declarator_suffix(type, stream, show, 0, length > 0 && variable[length - 1] == ')');
}

// ---- The value printer ----------------------------------------------------------------

namespace {
// One array level being printed, from the outermost (index 0).
struct dimension {
  int64_t count;                  // elements of this level
  // For an outer level this is the size of the whole inner array, so a step here skips a complete
  // row.
  int64_t distance;               // bytes between consecutive elements
  type_node *element;             // the type one element of this level has
};

// What one array print shares between its levels.
struct array_print {
  const unsigned char *bytes;
  uint64_t address;
  int64_t held;                   // bytes of the value: no element is read beyond them
  FILE *stream;
  int format, deref_ref, recurse, pretty;
  uint64_t printed;               // elements printed so far, over all levels
  bool stopped;                   // the element limit (or the bytes held) was reached
  dimension dims[F77_MAX_DIMENSIONS];
  int count;
};
}

static bool element_limit_reached (const array_print &a)
{
  // The value 0xffffffff means no limit. A limit of 0 stops before the first element, leaving
  // "...".
  return print_max_elements != 0xffffffffu && a.printed >= print_max_elements;
}

// Prints level k starting at byte "offset" of the value. Outer levels wrap a recursive call in
// parentheses, and the innermost one prints the elements. Once "stopped" is set, the loops above
// end too, but they still close the parentheses they opened.
static void print_dimension (array_print &a, int k, int64_t offset)
{
  const dimension &d = a.dims[k];
  for (int64_t i = 0; i < d.count && !a.stopped; i++)
    {
      poll_interrupt();
      int64_t at = offset + i * d.distance;
      if (k + 1 < a.count)
        {
          paged_fputs("( ", a.stream);
          print_dimension(a, k + 1, at);
          paged_fputs(") ", a.stream);
          continue;
        }
      // Catches a limit reached exactly at the end of the previous row: a 2 by 2 array with a
      // limit of 2 prints "(( 1, 2) ( ...) )". The length test covers bounds that describe more
      // elements than the value has bytes for.
      if (element_limit_reached(a) || at + type_resolve(d.element)->length > a.held)
        {
          a.stopped = true;
          paged_fputs("...", a.stream);
          return;
        }
      print_value_contents(d.element, a.bytes + at, a.address + at, a.stream, a.format,
                           a.deref_ref, a.recurse, a.pretty);
      a.printed++;
      if (i + 1 < d.count)
        {
          // Tested again before the comma, so that 7, 8, 9 with a limit of 2 prints "7, 8..." with
          // no separator left hanging.
          if (element_limit_reached(a))
            {
              a.stopped = true;
              paged_fputs("...", a.stream);
              return;
            }
          paged_fputs(", ", a.stream);
        }
    }
}

// Multiplies with the 64-bit overflow check the dimension table needs.
static int64_t checked_product (int64_t a, int64_t b)
{
  int64_t product;
  if (__builtin_mul_overflow(a, b, &product))
    report_error("Array too large to print.");
  return product;
}

static void print_f77_array (type_node *type, const unsigned char *bytes, uint64_t address,
                             FILE *stream, int format, int deref_ref, int recurse, int pretty)
{
  // The type's length is taken as the bytes held, before any bound is read.
  array_print a{ bytes, address, type->length, stream, format, deref_ref, recurse, pretty,
                 0, false, {}, 0 };
  a.count = fortran_array_dimensions(type);
  // The table has F77_MAX_DIMENSIONS entries, so this check must come before the loop that fills
  // it.
  if (a.count > F77_MAX_DIMENSIONS)
    report_error("Type node corrupt! F77 arrays cannot have %d subscripts (%d Max)", a.count,
                 F77_MAX_DIMENSIONS);
  // The whole table first, so that a bound that cannot be read fails before any text.
  int assumed_size = 0;
  type_node *level = type;
  for (int k = 0; k < a.count; k++)
    {
      assumed_size += level->upper_bound_kind == BOUND_ASSUMED_SIZE;
      // Errors out if a bound needs a frame and none is selected. An assumed-size level gets an
      // extent of 1.
      a.dims[k].count = array_extent(level, nullptr);
      a.dims[k].element = level->target_type;
      level = type_resolve(level->target_type);
    }
  a.dims[a.count - 1].distance = type_resolve(a.dims[a.count - 1].element)->length;
  // Built from the innermost level outward, since a distance needs the one inside it. For 4-byte
  // elements in a(3,5) the inner distance is 4 and the outer 4 * 3 = 12, so a(2,3) lies at 2 * 12
  // + 1 * 4 = 28.
  for (int k = a.count - 2; k >= 0; k--)
    a.dims[k].distance = checked_product(a.dims[k + 1].distance, a.dims[k + 1].count);
  paged_fputs("(", stream);
  // One marker for each assumed-size level, written ahead of the elements.
  for (int i = 0; i < assumed_size; i++)
    paged_fputs("<assumed size array> ", stream);
  print_dimension(a, 0, 0);
  paged_fputs(")", stream);
}

// A logical of "length" bytes: .FALSE., .TRUE. or the number it holds.
static void print_logical (type_node *type, const unsigned char *bytes, FILE *stream)
{
  // Other lengths raise an error before any text is written.
  if (type->length != 1 && type->length != 2 && type->length != 4)
    report_error("Logicals of length %d bytes not supported", type->length);
  int64_t number = unpack_long(type, bytes);
  if (number == 0)
    paged_fputs(".FALSE.", stream);
  else if (number == 1)
    paged_fputs(".TRUE.", stream);
  else
    print_integer_of_type(type, bytes, stream);
}

static void print_complex (type_node *type, const unsigned char *bytes, FILE *stream)
{
  // The length covers both halves, so the part type is half as large: 8 bytes are two "real"
  // values and 16 bytes two "real*8".
  const char *part_name = type->length == 8 ? "real" : type->length == 16 ? "real*8"
                          : type->length == 32 ? "real*16" : nullptr;
  if (!part_name)
    report_error("Cannot print out complex*%d variables", type->length);
  type_node *part = f77_builtin_type(part_name);
  paged_fputs("(", stream);
  print_float_value(bytes, part, stream);
  paged_fputs(",", stream);
  // The imaginary part follows directly after the real one, part->length bytes into the value.
  print_float_value(bytes + part->length, part, stream);
  paged_fputs(")", stream);
}

// Returns the count derived from the target string, or 0 when no string is printed.
static int print_f77_pointer (type_node *type, const unsigned char *bytes, FILE *stream,
                              int format)
{
  if (format && format != 's')
    {
      print_scalar_with_format(bytes, type, format, 0, stream);
      return 0;
    }
  // The mask drops any sign extension, so an address with its top bit set stays a 32-bit number.
  uint64_t pointer = static_cast<uint64_t>(unpack_long(type, bytes)) & 0xffffffffu;
  type_node *target = type_resolve(type->target_type);
  if (target && target->code == TYPE_CODE_FUNC)
    {
      print_address_or_zero(pointer, stream, print_demangle);
      return 0;
    }
  if (print_address && format != 's')
    paged_fprintf(stream, "0x%llx", static_cast<unsigned long long>(pointer));
  // Only a non-null pointer to a one-byte integer is followed as a string; for others the address,
  // if shown, is the whole output.
  if (!target || target->length != 1 || target->code != TYPE_CODE_INT || pointer == 0)
    return 0;
  if (print_address)
    paged_fputs(" ", stream);
  int count = print_target_string(pointer, 0, stream);
  // One is added unless the count equals the element limit or the limit is 0. With a limit of 200,
  // a count of 5 returns 6 and a count of 200 stays 200.
  if (print_max_elements != 0 && static_cast<unsigned int>(count) != print_max_elements)
    count++;
  return count;
}

// The result is 0 for all types but pointers, which pass on the count from print_f77_pointer.
int f77_print_value_contents (type_node *type, const unsigned char *bytes, uint64_t address,
                              FILE *stream, int format, int deref_ref, int recurse, int pretty)
{
  type = type_resolve(type);
  int result = 0;
  // The default output format applies to integers and logicals alone. Floats, functions and
  // pointers look at the explicit format, and strings and complex values use neither.
  int natural = format ? format : output_format;
  switch (type->code)
    {
    case TYPE_CODE_STRING:
      {
        // The bytes held are those of the type as the value was read; bounds read from
        // the frame since may say more, and the printer never goes past what is held.
        int held = type->length;
        // This call overwrites type->length, so "held" has to be saved before it. With 10 bytes
        // held, a new length of 20 prints 10 characters and a new length of 4 prints 4.
        int length = f77_array_length_from_bounds(type);
        current_language->print_string(stream, bytes, static_cast<unsigned int>(
                                         length < held ? length : held), 0);
        break;
      }
    case TYPE_CODE_ARRAY:
      print_f77_array(type, bytes, address, stream, format, deref_ref, recurse, pretty);
      break;
    case TYPE_CODE_PTR:
      result = print_f77_pointer(type, bytes, stream, format);
      break;
    case TYPE_CODE_FUNC:
      if (format)
        {
          print_scalar_with_format(bytes, type, format, 0, stream);
          break;
        }
      paged_fputs("{", stream);
      // Show is -1, so a named type is printed by its name.
      f77_print_type_decl(type, "", stream, -1, 0);
      paged_fputs("} ", stream);
      print_address_or_zero(address, stream, print_demangle);
      break;
    case TYPE_CODE_FLT:
      if (format)
        print_scalar_with_format(bytes, type, format, 0, stream);
      else
        print_float_value(bytes, type, stream);
      break;
    case TYPE_CODE_INT:
      if (natural)
        {
          print_scalar_with_format(bytes, type, natural, 0, stream);
          break;
        }
      print_integer_of_type(type, bytes, stream);
      // A one-byte integer may be a character, so it is shown both ways, the number first.
      if (type->length == 1)
        {
          paged_fputs(" ", stream);
          current_language->print_char(static_cast<int>(unpack_long(type, bytes)), stream);
        }
      break;
    case TYPE_CODE_BOOL:
      if (natural)
        print_scalar_with_format(bytes, type, natural, 0, stream);
      else
        print_logical(type, bytes, stream);
      break;
    case TYPE_CODE_COMPLEX_FLT:
      print_complex(type, bytes, stream);
      break;
    case TYPE_CODE_VOID: paged_fputs("VOID", stream); break;
    case TYPE_CODE_RANGE: paged_fputs("<range type>", stream); break;
    case TYPE_CODE_ERROR: paged_fputs("<error type>", stream); break;
    case TYPE_CODE_UNDEF: paged_fputs("<incomplete type>", stream); break;
    default:
      report_error("Invalid F77 type code %d in symbol table.", static_cast<int>(type->code));
    }
  flush_stream(stream);
  return result;
}

// ---- "info common" and fortran_value_print_module_init --------------------------------

static void cmd_info_common (const char *argument, int)
{
  if (!selected_frame)
    report_error("No frame selected");
  const char *function_name = nullptr;
  // The name stays null when the pc lies in no known function. The empty string set below keeps
  // strcmp and the message usable.
  pc_function_bounds(selected_frame->pc, &function_name, nullptr, nullptr);
  if (!function_name)
    function_name = "";
  if (!argument || !*argument)
    {
      paged_fputs("All COMMON blocks visible at this level:\n\n", debugger_stdout);
      for (const common_block_record *b = common_block_first(); b; b = b->next)
        if (std::strcmp(b->owning_function, function_name) == 0)
          paged_fprintf(debugger_stdout, "%s\n", b->name);
      return;
    }
  // The lookup takes the function's name as well, as different functions can have common blocks of
  // the same name.
  const common_block_record *b = find_common_block(argument, function_name);
  if (!b)
    {
      paged_fprintf(debugger_stdout, "Cannot locate the common block %s in function '%s'\n", argument,
                    function_name);
      return;
    }
  // The unnamed common block is recorded under this name, so it gets a heading that does not show
  // it.
  if (std::strcmp(b->name, "__BLANK") == 0)
    paged_fputs("Contents of blank COMMON block:\n", debugger_stdout);
  else
    paged_fprintf(debugger_stdout, "Contents of F77 COMMON block '%s':\n", b->name);
  paged_fputs("\n", debugger_stdout);
  for (const common_block_member *m = b->members; m; m = m->next)
    {
      paged_fprintf(debugger_stdout, "%s = ", lang_symbol_name(m->sym));
      // Members are read in the selected frame, in the order of the block's list.
      print_symbol_value_in_frame(m->sym, selected_frame, debugger_stdout);
      paged_fputs("\n", debugger_stdout);
    }
}

// Must run once at startup, before "info common" can be used.
void fortran_value_print_module_init ()
{
  register_info_command("common", cmd_info_common,
                        "Print out the values contained in a Fortran COMMON block.");
}
