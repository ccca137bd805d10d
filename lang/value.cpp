// lang/value.cpp: values: the record and its chain, making and releasing, the lazy fetch,
// target-order integers, floats and bit-fields, and the conversions of contents to host
// numbers.
//
// Divisions: the chain; making and releasing; reading; target-order integers and floats;
// conversions; bit-fields.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "infrun/target.h"
#include "lang/parse.h"
#include "support/floatformat.h"
#include "support/memory.h"
#include "symtab/symtab.h"
#include "core/errors.h"

// ---- The chain ----------------------------------------------------------------------

static value_object *all_values_chain = nullptr;

// The mark is simply the value at the head of the chain, or null when the chain is empty. It stays
// usable only while that value remains on the chain: once it is unlinked or freed, a later free
// back to this mark runs to the chain's end.
value_chain_mark_t value_chain_mark ()
{
  return all_values_chain;
}

// New values are added at the head, so this frees everything made after the mark and keeps the
// mark itself and all older values. With a null mark the whole chain goes.
void value_chain_free_back_to (value_chain_mark_t mark)
{
  while (all_values_chain && all_values_chain != mark)
    {
      value_object *value = all_values_chain;
      // The successor is read before the record is freed, since the link lives inside the record.
      all_values_chain = value->next;
      std::free(value);
    }
}

void value_chain_free_all ()
{
  value_chain_free_back_to(nullptr);
}

// Takes the value out of reach of the chain's freeing functions, so whoever holds it must release
// it from then on. A value that is not on the chain is left untouched.
void value_unlink_from_chain (value_object *value)
{
  // The walk holds the address of the link rather than the record, so removing the head needs no
  // separate case.
  for (value_object **link = &all_values_chain; *link; link = &(*link)->next)
    if (*link == value)
      {
        *link = value->next;
        value->next = nullptr;
        return;
      }
}

// The values newer than the mark are cut off as one null-terminated list, still linked newest
// first, and nothing is freed. The caller gets the head, or null when nothing was made since the
// mark.
value_object *value_chain_detach_to_mark (value_chain_mark_t mark)
{
  if (all_values_chain == mark)
    return nullptr;
  value_object *list = all_values_chain;
  value_object *last = nullptr;
  for (value_object *v = all_values_chain; v && v != mark; v = v->next)
    last = v;
  all_values_chain = last->next;          // the mark, or null when it was not on the chain
  last->next = nullptr;
  return list;
}

// ---- Making and releasing -----------------------------------------------------------

int value_length (const value_object *value)
{
  // The length is taken from the resolved type, so a typedef has the size of what it names. Zero
  // and negative lengths both count as no contents.
  int length = type_resolve(value->type)->length;
  return length > 0 ? length : 0;
}

// The record and its contents are one allocation, which is why a single free releases both. The
// new value is not lazy, is modifiable, has no location, and is already on the chain; its contents
// are for the caller to fill.
value_object *value_new_of_type (type_node *type)
{
  int length = type_resolve(type)->length;
  if (length > VALUE_MAX_BYTES)
    report_error("Value of %d bytes is too large: VORN holds at most %d bytes in one value.",
                 length, VALUE_MAX_BYTES);
  // The contents are rounded up to a multiple of eight: 5 bytes take (5 + 7) & ~7 = 8, and 12 take
  // 16.
  size_t bytes = length > 0 ? (static_cast<size_t>(length) + 7) & ~static_cast<size_t>(7) : 0;
  auto *value = static_cast<value_object *>(checked_alloc(sizeof(value_object) + bytes));
  value->lval = LVAL_NONE;
  value->modifiable = 1;
  value->location.address = 0;
  value->offset = 0;
  value->bit_size = 0;
  value->bit_position = 0;
  value->frame_address = 0;
  value->type = type;
  value->register_number = -1;
  value->lazy = 0;
  value->optimized_out = 0;
  value->section_hint = nullptr;
  value->next = all_values_chain;
  all_values_chain = value;
  return value;
}

// The index range starts at the current language's lower bound for strings: five elements run 0 to
// 4 when that bound is 0, and 1 to 5 when it is 1.
value_object *value_new_array_of_count (type_node *element_type, int count)
{
  int low = current_language->string_lower_bound;
  type_node *range = type_new_range(nullptr, builtin_int, low, low + count - 1);
  return value_new_of_type(type_new_array(nullptr, element_type, range));
}

value_object *value_duplicate (const value_object *value)
{
  value_object *copy = value_new_of_type(value->type);
  // The header copy below overwrites the link too, so the copy's own link is saved first and put
  // back. Otherwise the copy, now the chain's head, would point past the values made since the
  // original.
  value_object *next = copy->next;
  size_t header = sizeof(value_object);
  std::memcpy(copy, value, header);
  copy->next = next;
  // A lazy value has no contents to copy yet. The duplicate stays lazy with the same location and
  // does its own read when first needed.
  if (!value->lazy)
    std::memcpy(copy->contents, value->contents, value_length(value));
  return copy;
}

// ---- Reading ------------------------------------------------------------------------

static void read_through_targets (uint32_t address, unsigned char *buffer, int length,
                                  zib_section *section)
{
  read_section_memory_or_error(address, buffer, length, section);
}

// Every lazy fetch goes through this pointer, so pointing it at another function changes where
// contents come from without touching the callers.
void (*value_memory_reader) (uint32_t address, unsigned char *buffer, int length,
                             zib_section *section) = read_through_targets;

void value_fetch_contents (value_object *value)
{
  int length = value_length(value);
  if (length > 0)
    value_memory_reader(value->location.address + value->offset, value->contents, length,
                        value->section_hint);
  // Cleared only once the reader has returned, so a read that is abandoned by an error leaves the
  // value lazy and it can be tried again.
  value->lazy = 0;
}

// Use this rather than the contents field itself whenever the value may be lazy: the first call
// reads the target, later calls return the bytes already held.
unsigned char *value_contents (value_object *value)
{
  if (value->lazy)
    value_fetch_contents(value);
  return value->contents;
}

// ---- Target-order integers and floats -----------------------------------------------

static bool target_is_big_endian ()
{
  // Any byte order other than little-endian is handled as big-endian.
  return target_byte_order != BYTE_ORDER_LITTLE;
}

uint64_t extract_unsigned_integer (const unsigned char *bytes, int length)
{
  if (length > 8)
    length = 8;
  uint64_t number = 0;
  for (int i = 0; i < length; i++)
    {
      // Bytes are taken from the most significant down, whichever end that is. The bytes 12 34
      // (hex) give 0x1234 in big-endian order and 0x3412 in little-endian order.
      int at = target_is_big_endian() ? i : length - 1 - i;
      number = (number << 8) | bytes[at];
    }
  return number;
}

int64_t extract_signed_integer (const unsigned char *bytes, int length)
{
  if (length > 8)
    length = 8;
  uint64_t number = extract_unsigned_integer(bytes, length);
  // Copies the sign bit into all higher bits: the single byte 0xFF is read as 255, bit 7 is set,
  // and the result is -1. The length tests keep both shift counts in range; a full eight bytes
  // need no extension.
  if (length > 0 && length < 8 && (number >> (8 * length - 1)) & 1)
    number |= ~0ULL << (8 * length);
  return static_cast<int64_t>(number);
}

void store_unsigned_integer (unsigned char *bytes, int length, uint64_t number)
{
  // Here i counts from the least significant byte. Bytes past the eighth are written as zero,
  // because shifting a 64-bit number that far is undefined. A number too big for the length loses
  // its high bytes without a warning.
  for (int i = 0; i < length; i++)
    {
      int at = target_is_big_endian() ? length - 1 - i : i;
      bytes[at] = i < 8 ? static_cast<unsigned char>(number >> (8 * i)) : 0;
    }
}

// The target floating format of a float type's length; null for a length without one.
// Lengths of 16 bytes hold the 12-byte extended format followed by four zero bytes.
static const float_format *target_float_format (int length)
{
  bool big = target_is_big_endian();
  switch (length)
    {
    case 4: return big ? &float_format_ieee_single_big : &float_format_ieee_single_little;
    case 8: return big ? &float_format_ieee_double_big : &float_format_ieee_double_little;
    case 12:
    case 16: return big ? &float_format_ext96_big : &float_format_ext96_little;
    default: return nullptr;
    }
}

static long double value_float_from_bytes (const unsigned char *bytes, int length)
{
  const float_format *format = target_float_format(length);
  if (!format)
    report_error("Unexpected type encountered for floating constant.");
  long double number = 0;
  unpack_target_float(format, bytes, &number);
  return number;
}

static void value_float_to_bytes (unsigned char *bytes, int length, long double number)
{
  const float_format *format = target_float_format(length);
  if (!format)
    report_error("Unexpected type encountered for floating constant.");
  // Rounded to the target's precision first: the packing itself cuts the mantissa off.
  if (length == 4)
    number = static_cast<float>(number);
  else if (length == 8)
    number = static_cast<double>(number);
  // Clears the bytes that the format does not cover, such as the last four of a 16-byte float.
  std::memset(bytes, 0, length);
  pack_target_float(format, &number, bytes);
}

// ---- Conversions --------------------------------------------------------------------

int64_t unpack_long (type_node *type, const unsigned char *bytes)
{
  // A Scheme interpreter's tagged word is the object it stands for.
  if (current_language->id == LANG_SCHEME && scm_is_scm_type(type))
    return scm_unpack_word(type, bytes);
  // The loop comes round again only for a typedef, with the type replaced by the one it resolves
  // to.
  for (;;)
    switch (type->code)
      {
      case TYPE_CODE_PTR:
      case TYPE_CODE_REF:
        // Pointers and references are read as four bytes and zero-extended, so 0xFFFFFFFC becomes
        // 4294967292 and not -4.
        return static_cast<int64_t>(extract_unsigned_integer(bytes, 4));
      case TYPE_CODE_ENUM:
      case TYPE_CODE_INT:
      case TYPE_CODE_RANGE:
      case TYPE_CODE_CHAR:
      case TYPE_CODE_BOOL:
        if (type->flags & TYPE_FLAG_UNSIGNED)
          return static_cast<int64_t>(extract_unsigned_integer(bytes, type->length));
        return extract_signed_integer(bytes, type->length);
      case TYPE_CODE_FLT:
        {
          long double number = value_float_from_bytes(bytes, type->length);
          // Converting an out-of-range float to an integer is undefined in C++, so the limits are
          // handled here: 1e30 gives INT64_MAX, -1e30 gives INT64_MIN, and a NaN, which is unequal
          // to itself, gives 0.
          if (!(number == number) || std::fabs(number) >= 9223372036854775808.0L)
            return number < 0 ? INT64_MIN : (number == number ? INT64_MAX : 0);
          return static_cast<int64_t>(number);   // truncated toward zero
        }
      case TYPE_CODE_TYPEDEF:
        {
          type_node *resolved = type_resolve(type);
          // A typedef that resolves to itself has nothing behind it; without this test the loop
          // would never end.
          if (resolved == type)
            report_error("Value can't be converted to integer.");
          type = resolved;
          continue;
        }
      case TYPE_CODE_MEMBER:
        report_error("not implemented: member types in unpack_long");
      default:
        report_error("Value can't be converted to integer.");
      }
}

int64_t bytes_to_address (type_node *type, const unsigned char *bytes)
{
  return unpack_long(type, bytes);
}

long double bytes_to_double (type_node *type, const unsigned char *bytes)
{
  type_node *resolved = type_resolve(type);
  if (resolved->code == TYPE_CODE_FLT)
    return value_float_from_bytes(bytes, resolved->length);
  int64_t number = unpack_long(resolved, bytes);
  // Eight bytes of ones come back from unpack_long as -1; going through uint64_t makes them
  // 18446744073709551615 again for an unsigned type.
  if (resolved->flags & TYPE_FLAG_UNSIGNED)
    return static_cast<long double>(static_cast<uint64_t>(number));
  return static_cast<long double>(number);
}

// The value of the object a reference refers to, lazy, at the address it holds.
static value_object *value_dereference_reference (value_object *reference)
{
  type_node *resolved = type_resolve(reference->type);
  uint32_t address = static_cast<uint32_t>(unpack_long(resolved, value_contents(reference)));
  // Only the reference's own bytes are read here. The object it refers to is read when its
  // contents are first asked for, and the new value joins the chain like any other.
  value_object *target = value_new_of_type(resolved->target_type);
  target->lval = LVAL_IN_MEMORY;
  target->location.address = address;
  target->lazy = 1;
  target->section_hint = reference->section_hint;
  return target;
}

// A pointer value of "pointer_type" holding "address".
static value_object *pointer_value (type_node *pointer_type, uint32_t address)
{
  value_object *pointer = value_new_of_type(pointer_type);
  store_unsigned_integer(pointer->contents, 4, address);
  return pointer;
}

int64_t value_to_integer (value_object *value)
{
  if (type_resolve(value->type)->code == TYPE_CODE_REF)
    value = value_dereference_reference(value);
  // Arrays decay to a pointer to their first element, functions to a pointer to
  // themselves: both are the object's address.
  if ((current_language->arrays_decay && value->type->code == TYPE_CODE_ARRAY)
      || value->type->code == TYPE_CODE_FUNC)
    {
      // A value held elsewhere, such as a computed result, has no address to decay to.
      if (value->lval != LVAL_IN_MEMORY)
        report_error("Attempt to take address of value not located in memory.");
      type_node *target = value->type->code == TYPE_CODE_ARRAY ? value->type->target_type
                                                               : value->type;
      // The address comes from the value's location alone, so a lazy array is not read from the
      // target just to learn where it is.
      value = pointer_value(pointer_type_to(target), value->location.address + value->offset);
    }
  return unpack_long(value->type, value_contents(value));
}

int64_t value_to_address (value_object *value)
{
  return value_to_integer(value);
}

long double value_to_double (value_object *value)
{
  return bytes_to_double(value->type, value_contents(value));
}

value_object *value_new_integer (type_node *type, int64_t number)
{
  // The walk through typedefs uses t, while the value is made with the type as given, so the
  // result keeps its typedef.
  for (type_node *t = type;;)
    switch (t->code)
      {
      case TYPE_CODE_PTR:
      case TYPE_CODE_REF:
        {
          value_object *value = value_new_of_type(type);
          store_unsigned_integer(value->contents, 4, static_cast<uint64_t>(number));
          return value;
        }
      case TYPE_CODE_ENUM:
      case TYPE_CODE_INT:
      case TYPE_CODE_RANGE:
      case TYPE_CODE_CHAR:
      case TYPE_CODE_BOOL:
        {
          value_object *value = value_new_of_type(type);
          // Only the low bytes that fit are kept: 300 stored in a one-byte type becomes 44.
          store_unsigned_integer(value->contents, value_length(value),
                                 static_cast<uint64_t>(number));
          return value;
        }
      case TYPE_CODE_TYPEDEF:
        {
          type_node *resolved = type_resolve(t);
          if (resolved == t)
            report_error("Unexpected type (%d) encountered for integer constant.", t->code);
          t = resolved;
          continue;
        }
      default:
        report_error("Unexpected type (%d) encountered for integer constant.", t->code);
      }
}

value_object *value_new_float (type_node *type, const extended_float &number)
{
  type_node *resolved = type_resolve(type);
  if (resolved->code != TYPE_CODE_FLT)
    report_error("Unexpected type encountered for floating constant.");
  value_object *value = value_new_of_type(type);
  value_float_to_bytes(value->contents, resolved->length, extended_to_host(number));
  return value;
}

int value_is_true (value_object *value)
{
  type_node *resolved = type_resolve(value->type);
  // Floats are compared as floats, because the integer conversion truncates and would turn 0.5
  // into zero, that is, false.
  if (resolved->code == TYPE_CODE_FLT)
    return value_to_double(value) != 0;
  return value_to_integer(value) != 0;
}

// ---- Bit-fields ---------------------------------------------------------------------

// Bit "k" of a field's containing bytes, numbered as the target's byte order says.
static int field_bit (const unsigned char *bytes, int k)
{
  // Bit 0 is the top bit of the first byte in big-endian order and the bottom bit otherwise. Bit
  // 10 lies in byte 1, under mask 0x20 or 0x04 respectively.
  int mask = target_is_big_endian() ? 0x80 >> (k % 8) : 1 << (k % 8);
  return (bytes[k / 8] & mask) != 0;
}

static void set_field_bit (unsigned char *bytes, int k, int bit)
{
  unsigned char mask = static_cast<unsigned char>(target_is_big_endian() ? 0x80 >> (k % 8)
                                                                         : 1 << (k % 8));
  if (bit)
    bytes[k / 8] |= mask;
  else
    bytes[k / 8] &= static_cast<unsigned char>(~mask);
}

// The field's position counts from the start of the structure's bytes, and the field may cross
// byte boundaries since it is gathered bit by bit. For size 3 at position 2 in the byte 0x28,
// big-endian order reads 1, 0, 1, which is 5, or -3 when signed; little-endian order gives 2.
int64_t bitfield_extract (type_node *struct_type, const unsigned char *bytes, int field)
{
  const type_field &f = struct_type->fields[field];
  int position = f.bitpos, size = f.bitsize;
  if (size <= 0 || size > 64 || position < 0)
    return 0;
  uint64_t number = 0;
  for (int i = 0; i < size; i++)
    {
      // Most significant bit first in big-endian order, least significant first otherwise.
      uint64_t bit = static_cast<uint64_t>(field_bit(bytes, position + i));
      if (target_is_big_endian())
        number = (number << 1) | bit;
      else
        number |= bit << i;
    }
  bool is_unsigned = f.type && (f.type->flags & TYPE_FLAG_UNSIGNED);
  // Sign extension from the field's top bit; a field with no type counts as signed. At 64 bits
  // there is nothing to extend, and the shift would be undefined.
  if (size < 64 && !is_unsigned && ((number >> (size - 1)) & 1))
    number |= ~0ULL << size;
  return static_cast<int64_t>(number);
}

// Writes only the field's own bits and leaves its neighbours in the same bytes as they were. A
// size or position out of range writes nothing.
void bitfield_store (unsigned char *bytes, int64_t number, int bit_position, int bit_size)
{
  if (bit_size <= 0 || bit_size > 64 || bit_position < 0)
    return;
  uint64_t bits = static_cast<uint64_t>(number);
  if (bit_size < 64)
    {
      uint64_t high = bits >> (bit_size - 1);
      uint64_t all_ones = ~0ULL >> (bit_size - 1);
      uint64_t mask = (1ULL << bit_size) - 1;
      // Accepts a number that fits either as signed or as unsigned: three bits take -4 to 7. For
      // -4 every bit from bit 2 up is set; for 7 nothing remains above bit 2. Storing 8 warns,
      // then goes on and stores its low three bits, 0.
      if (high != all_ones && (bits >> bit_size) != 0)
        report_warning("Value does not fit in %d bits.", bit_size);
      bits &= mask;
    }
  for (int i = 0; i < bit_size; i++)
    {
      // Takes the bits in the same order as bitfield_extract reads them, so a stored field reads
      // back unchanged.
      int bit = target_is_big_endian() ? (bits >> (bit_size - 1 - i)) & 1 : (bits >> i) & 1;
      set_field_bit(bytes, bit_position + i, static_cast<int>(bit));
    }
}
