// lang/valops.cpp: the value operations that compute no arithmetic: casts, values at
// addresses, zero values, assignment to every kind of lvalue, "@", the value of a symbol,
// address-of and dereference, array, string and bit-string literals, slices, complex
// numbers.
//
// Divisions: coercions; casts; values at addresses; assignment; repetition and symbols;
// pointers; literals; slices; complex numbers.
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- Coercions ----------------------------------------------------------------------

value_object *value_coerce_reference (value_object *value)
{
  // Resolving the type first means that a typedef naming a reference is followed too. A value of
  // any other type comes back as the same object, not a copy.
  type_node *resolved = type_resolve(value->type);
  if (resolved->code != TYPE_CODE_REF)
    return value;
  // The reference's own bytes hold the address of its target. The target is made lazy, so only the
  // reference is read here and the object's memory is left until something needs its contents.
  uint32_t address = static_cast<uint32_t>(unpack_long(resolved, value_contents(value)));
  value_object *target = value_at_address_lazy(resolved->target_type, address, value->section_hint);
  return target;
}

value_object *value_coerce_array_and_function (value_object *value)
{
  if (current_language->arrays_decay && value->type->code == TYPE_CODE_ARRAY)
    return value_array_to_pointer(value);
  if (value->type->code == TYPE_CODE_FUNC)
    return value_function_to_pointer(value);
  return value;
}

// The reference has to go first: a reference to an array is neither an array nor a function, so
// the decay step would pass it through unchanged if the order were reversed.
value_object *value_coerce (value_object *value)
{
  return value_coerce_array_and_function(value_coerce_reference(value));
}

// ---- Casts --------------------------------------------------------------------------

static bool is_scalar_code (int code)
{
  // Characters and booleans are missing here because the caller passes codes through counted_code
  // first, which turns both into TYPE_CODE_INT.
  return code == TYPE_CODE_INT || code == TYPE_CODE_FLT || code == TYPE_CODE_ENUM
         || code == TYPE_CODE_RANGE;
}

static int counted_code (int code)
{
  return code == TYPE_CODE_CHAR || code == TYPE_CODE_BOOL ? TYPE_CODE_INT : code;
}

// The array's low bound, 0 when its index range has none.
static int64_t array_low_bound (type_node *array)
{
  // A negative result from discrete_type_bounds means the bounds could not be found. What it may
  // have left in low is then ignored.
  int64_t low = 0, high = 0;
  if (array->nfields > 0 && array->fields[0].type
      && discrete_type_bounds(array->fields[0].type, &low, &high) >= 0)
    return low;
  return 0;
}

static const char *class_name_of (const type_node *type)
{
  return type->tagname ? type->tagname : type->name;
}

// Gives the resolved structure a pointer leads to, or null for a non-pointer or a pointer to
// something else, so callers use it both as a test and as a lookup.
static type_node *pointed_struct (type_node *pointer)
{
  if (pointer->code != TYPE_CODE_PTR || !pointer->target_type)
    return nullptr;
  type_node *target = type_resolve(pointer->target_type);
  return target->code == TYPE_CODE_STRUCT ? target : nullptr;
}

// A pointer to a class cast to a pointer to one of its base classes points at the base
// inside the object; the other way round it points back at the derived object.  Null when
// the classes are not related that way (the pointer is then only retyped).
static value_object *cast_between_class_pointers (type_node *type, type_node *target,
                                                  type_node *source, value_object *value)
{
  // A zero pointer is left to plain retyping. Moving it by a base class offset would turn a null
  // pointer into a small non-null address.
  type_node *to = pointed_struct(target), *from = pointed_struct(source);
  if (!to || !from || value_to_address(value) == 0)
    return nullptr;
  // Towards a base: the object pointed at is searched for a base class of the wanted name, and the
  // address of the part found is the answer. The pointer is then given the requested type in place
  // of the one value_address_of built.
  if (class_name_of(to))
    if (value_object *base = search_struct_member(class_name_of(to), value_ind(value), 0, from, 1))
      {
        value_object *pointer = value_address_of(base);
        pointer->type = type;
        return pointer;
      }
  if (class_name_of(from))
    {
      // Towards a derived class: no derived object is at hand yet, so a zero-filled one serves
      // only to learn where the base lies inside it. With the base at offset 8, a pointer holding
      // 0x1008 becomes 0x1000.
      value_object *zero = value_zero_of_type(to, LVAL_NONE);
      if (value_object *base = search_struct_member(class_name_of(from), zero, 0, to, 1))
        {
          int64_t address = value_to_address(value) - base->offset;
          value_object *pointer = value_new_integer(type, address);
          pointer->section_hint = value->section_hint;
          return pointer;
        }
    }
  return nullptr;
}

// The capacity of a varying string's array field: its element count, -1 when unknown.
static int64_t varying_capacity (type_node *varying)
{
  // A varying string is a structure whose field 0 holds the current length and field 1 the array
  // of characters. Bounds 0 to 9 give a capacity of 10.
  type_node *array = type_resolve(varying->fields[1].type);
  int64_t low = 0, high = -1;
  if (array->nfields < 1 || discrete_type_bounds(array->fields[0].type, &low, &high) < 0)
    return -1;
  return high - low + 1;
}

static value_object *value_to_varying_string (type_node *type, type_node *target,
                                              type_node *source, value_object *value)
{
  if (source->code == TYPE_CODE_BIT_ARRAY)
    report_error("not implemented: converting bitstring to varying type");
  type_node *array = type_resolve(target->fields[1].type);
  int element = type_resolve(array->target_type)->length;
  // Characters are copied byte for byte further down, so the element sizes must agree. A source
  // with no element type is measured as plain characters.
  if ((source->code != TYPE_CODE_ARRAY && source->code != TYPE_CODE_STRING)
      || type_resolve(source->target_type ? source->target_type : builtin_char)->length != element)
    report_error("Invalid conversion to varying type");
  // When the source bounds are unknown, capacity is forced to -1 so that the zero count still
  // exceeds it and the error is raised. An unknown target capacity is refused in the same way,
  // even for an empty source.
  int64_t capacity = varying_capacity(target);
  int64_t low = 0, high = -1, count = 0;
  if (source->nfields > 0 && discrete_type_bounds(source->fields[0].type, &low, &high) >= 0)
    count = high - low + 1;
  else
    capacity = -1;
  if (count > capacity)
    report_error("target varying type is too small");
  // Starting from zero bytes leaves the unused tail of the array field cleared, since only the
  // first count elements are written.
  value_object *result = value_zero_of_type(type, LVAL_NONE);
  store_unsigned_integer(result->contents, type_resolve(target->fields[0].type)->length,
                         static_cast<uint64_t>(count));
  std::memcpy(result->contents + target->fields[1].bitpos / 8, value_contents(value),
              static_cast<size_t>(count * element));
  return result;
}

// A cast of an object in memory to a reference refers to that object, as a cast of its
// address to a pointer to the reference's target would point (a base class inside it, a
// derived object around it); the object's own bytes are never read as the address.
static value_object *reference_to_object (type_node *type, type_node *target,
                                          value_object *object)
{
  // Going through the pointer conversion reuses the base and derived adjustments of
  // cast_between_class_pointers. The address that results becomes the contents of the new
  // reference.
  value_object *pointer = value_convert_to_type(pointer_type_to(target->target_type),
                                                value_address_of(object));
  value_object *reference = value_new_integer(type, value_to_address(pointer));
  reference->section_hint = object->section_hint;
  return reference;
}

// The order of the cases matters: references to objects and assumed-size arrays are handled before
// decay, special representations before plain numbers, and reuse of the same bytes under another
// type comes after the conversions that change the value.
value_object *value_convert_to_type (type_node *type, value_object *value)
{
  if (value->type == type)
    return value;
  type_node *target = type_resolve(type);
  value = value_coerce_reference(value);
  // Bit-fields are excluded because they need not start on a byte, so no address could stand for
  // them.
  if (target->code == TYPE_CODE_REF && value->lval == LVAL_IN_MEMORY && !value->bit_size)
    return reference_to_object(type, target, value);
  type_node *source = type_resolve(value->type);
  if (target->code == TYPE_CODE_ARRAY && target->upper_bound_kind == BOUND_ASSUMED_SIZE)
    {
      // The array is sized to cover the object: a 12-byte object cast to an array of 4-byte
      // elements with low bound 0 gets the range 0 to 2. This has to happen before the decay
      // below, which would leave only a pointer and lose the object's length.
      int element = type_resolve(target->target_type)->length;
      if (element > 0)
        {
          if (source->length % element != 0)
            report_warning("array element type size does not divide object size in cast");
          int64_t low = array_low_bound(target);
          type_node *range = type_new_range(nullptr, builtin_int, low,
                                            low + source->length / element - 1);
          value->type = type_new_array(nullptr, target->target_type, range);
          return value;
        }
    }
  value = value_coerce_array_and_function(value);
  // Decay may have replaced the array or function by a pointer, so the source type must be looked
  // up again. The same holds after a varying string is replaced by its current text.
  source = type_resolve(value->type);
  if (type_is_varying_string(source))
    {
      value = value_varying_string_contents(value);
      source = type_resolve(value->type);
    }
  if (target->code == TYPE_CODE_COMPLEX_FLT)
    return value_cast_to_complex(type, value);
  int to = counted_code(target->code), from = counted_code(source->code);
  bool scalar = is_scalar_code(from);
  // A derived object converts to the base part inside it. The part is duplicated before it is
  // retyped, so the value the search returned keeps its own type. Unrelated classes fall through
  // to the length tests below.
  if (to == TYPE_CODE_STRUCT && from == TYPE_CODE_STRUCT && class_name_of(target))
    if (value_object *base = search_struct_member(class_name_of(target), value, 0, source, 1))
      {
        base = value_duplicate(base);
        base->type = type;
        return base;
      }
  if (to == TYPE_CODE_FLT && scalar)
    return value_new_float(type, extended_from_host(value_to_double(value)));
  // Pointers are accepted as a source here, but a pointer target is not in the list: an integer of
  // pointer size becomes a pointer through the equal-length case below.
  if ((to == TYPE_CODE_INT || to == TYPE_CODE_ENUM || to == TYPE_CODE_RANGE)
      && (scalar || from == TYPE_CODE_PTR))
    {
      // value_to_integer truncates a float toward zero and saturates outside 64 bits.
      return value_new_integer(type, value_to_integer(value));
    }
  // With equal lengths the bytes can stand as they are under the new type. Class pointers are
  // tried first because their address may have to move; a null result means that a retyped copy is
  // enough.
  if (target->length == source->length)
    {
      if (value_object *moved = cast_between_class_pointers(type, target, source, value))
        return moved;
      value_object *copy = value_duplicate(value);
      copy->type = type;
      return copy;
    }
  if (type_is_varying_string(target))
    return value_to_varying_string(type, target, source, value);
  // Lengths differ, so the copy already held cannot serve. The object's address is viewed again as
  // the new type, and the new length decides how many bytes are read when the contents are needed.
  if (value->lval == LVAL_IN_MEMORY)
    return value_at_address_lazy(type, value->location.address + value->offset,
                                 value->section_hint);
  if (target->code == TYPE_CODE_VOID)
    return value_zero_of_type(builtin_void, LVAL_NONE);
  report_error("Invalid cast.");
}

// ---- Values at addresses ------------------------------------------------------------

value_object *value_zero_of_type (type_node *type, lval_kind kind)
{
  // The kind parameter lets the caller say what the value stands for; LVAL_NONE makes a pure value
  // that value_assign_to refuses as a target.
  value_object *value = value_new_of_type(type);
  std::memset(value->contents, 0, value_length(value));
  value->lval = kind;
  return value;
}

value_object *value_at_address_lazy (type_node *type, uint32_t address, zib_section *section)
{
  // A void type has no contents to fetch. Checking here also covers value_at_address and the
  // pointer case of value_ind, which both come through this function.
  if (type_resolve(type)->code == TYPE_CODE_VOID)
    report_error("Attempt to dereference a generic pointer.");
  value_object *value = value_new_of_type(type);
  value->lval = LVAL_IN_MEMORY;
  value->location.address = address;
  value->section_hint = section;
  // The flag marks the contents as not read yet. Type, address and section hint are already
  // usable, so taking the address of such a value costs no memory access.
  value->lazy = 1;
  return value;
}

value_object *value_at_address (type_node *type, uint32_t address, zib_section *section)
{
  value_object *value = value_at_address_lazy(type, address, section);
  value_fetch_contents(value);
  return value;
}

// ---- Assignment ---------------------------------------------------------------------

// Writes target memory; tests put a fake program memory here.
static void write_through_targets (uint32_t address, const unsigned char *bytes, int length)
{
  write_memory_or_error(address, bytes, length);
}

// Both assignment to memory and literals placed in program memory write through this pointer, so
// replacing it redirects all of them together.
void (*value_memory_writer) (uint32_t address, const unsigned char *bytes, int length) =
  write_through_targets;

static void assign_in_memory (value_object *to, value_object *from)
{
  uint32_t address = to->location.address + to->offset;
  if (to->bit_size)
    {
      // Counts the bytes the field touches from its starting address: bit position 6 with 5 bits
      // gives (6 + 5 + 7) / 8 = 2. The limit of 8 matches the buffer below.
      int count = static_cast<int>((to->bit_position + to->bit_size + 7) / 8);
      if (count > 8)
        report_error("Can't handle bitfields which don't fit in a %d bit word.", 64);
      unsigned char bytes[8];
      // The bytes are read before the field is stored into them, so that neighbouring fields
      // sharing those bytes are written back unchanged.
      value_memory_reader(address, bytes, count, to->section_hint);
      bitfield_store(bytes, value_to_integer(from), static_cast<int>(to->bit_position),
                     static_cast<int>(to->bit_size));
      value_memory_writer(address, bytes, count);
      return;
    }
  // The length is that of the target. This relies on value_assign_to having converted the source
  // to the target's type beforehand.
  value_memory_writer(address, value_contents(from), value_length(to));
}

static void assign_in_register (value_object *to, value_object *from)
{
  // For a register value, location.address is a byte offset into the register storage, and the
  // value's own offset selects a part within it.
  int offset = static_cast<int>(to->location.address) + to->offset;
  if (to->bit_size)
    {
      if (to->bit_size + to->bit_position > 32)
        report_error("Can't handle bitfield which doesn't fit in a single register.");
      unsigned char bytes[4];
      // A bit-field is changed inside a whole 4-byte group, so the other bits are read first and
      // written back as they were.
      read_register_bytes(offset, bytes, 4);
      bitfield_store(bytes, value_to_integer(from), static_cast<int>(to->bit_position),
                     static_cast<int>(to->bit_size));
      write_register_byte_range(offset, bytes, 4);
    }
  else
    write_register_byte_range(offset, value_contents(from), value_length(to));
  // Frames are worked out from register contents, so what was cached before the write may no
  // longer hold.
  reset_frame_cache();
}

value_object *value_assign_to (value_object *to, value_object *from)
{
  // This is tested on the operand as given, before a reference is followed.
  if (!to->modifiable)
    report_error("Left operand of assignment is not a modifiable lvalue.");
  to = value_coerce_reference(to);
  // A convenience variable takes on the type of whatever is assigned to it, so the source is only
  // coerced. Every other target keeps its type and the source is converted to match.
  if (to->lval == LVAL_CONVENIENCE)
    from = value_coerce(from);
  else
    from = value_convert_to_type(to->type, from);
  switch (to->lval)
    {
    case LVAL_IN_MEMORY:
      assign_in_memory(to, from);
      break;
    case LVAL_IN_REGISTER:
      assign_in_register(to, from);
      break;
    case LVAL_CONVENIENCE:
      convenience_var_assign(to->location.variable, from);
      // Returns early because the variable may now have another type and length, which the copy
      // built from the old target at the end could not represent.
      return convenience_var_value(to->location.variable);
    case LVAL_CONVENIENCE_PART:
      convenience_var_assign_component(to->location.variable, to->offset,
                                       static_cast<int>(to->bit_position),
                                       static_cast<int>(to->bit_size), from);
      break;
    case LVAL_FRAME_REGISTERS:
      report_error("Value being assigned to is no longer active.");
    default:
      report_error("Left operand of assignment is not an lvalue.");
    }
  // The result is built from the assigned bytes, without reading the target again. Clearing lazy
  // keeps a later access from fetching over them.
  value_object *result = value_duplicate(to);
  result->lazy = 0;
  result->type = type_resolve(to->type);
  int length = value_length(result);
  std::memcpy(result->contents, value_contents(from),
              length < value_length(from) ? length : value_length(from));
  // The result shows what the field can hold, not the full number assigned. Storing 5 in a signed
  // 3-bit field leaves binary 101, whose top bit is set, so the result is -3; an unsigned field
  // gives 5. A width of 64 is left out because shifting a 64-bit number by 64 is undefined.
  if (to->bit_size && to->bit_size < 64)
    {
      uint64_t number = static_cast<uint64_t>(value_to_integer(from));
      number &= (1ULL << to->bit_size) - 1;
      if (!(result->type->flags & TYPE_FLAG_UNSIGNED) && ((number >> (to->bit_size - 1)) & 1))
        number |= ~0ULL << to->bit_size;
      store_unsigned_integer(result->contents, length, number);
    }
  return result;
}

// ---- Repetition and symbols ---------------------------------------------------------

void value_check_repeat_count (const value_object *value, int count)
{
  if (count < 1)
    report_error("Invalid number %d of repetitions.", count);
  // The debugger holds a copy of the whole array: a count whose array would not fit one
  // value is refused like one below 1, whatever the nesting of "@".
  uint64_t element = static_cast<uint64_t>(value_length(value));
  // The product is taken in 64 bits, where an element length times an int count cannot wrap around
  // and slip under the limit.
  if (element * static_cast<uint64_t>(count) > static_cast<uint64_t>(VALUE_MAX_BYTES))
    report_error("Invalid number %d of repetitions.", count);
}

value_object *value_repeat_in_memory (value_object *value, int count)
{
  if (value->lval != LVAL_IN_MEMORY)
    report_error("Only values in memory can be extended with '@'.");
  value_check_repeat_count(value, count);
  value_object *array = value_new_array_of_count(value->type, count);
  array->lval = LVAL_IN_MEMORY;
  // The offset is folded into the address so that repeating a structure member starts at the
  // member, not at the structure around it. The array is then fetched at once, so unreadable
  // memory shows up here.
  array->location.address = value->location.address + value->offset;
  array->section_hint = value->section_hint;
  array->lazy = 1;
  value_fetch_contents(array);
  return array;
}

// The frame in which "sym" of block "b" has its value: the innermost frame executing in
// the block, or null (the selected frame) for a symbol without a block or one that needs
// no frame.  Errors when no frame executes in the block or none is selected.
frame_record *frame_of_symbol_in_block (const symbol *sym, const block *b)
{
  if (!b || !symbol_value_needs_frame(sym))
    {
      // Without a block the caller gets null, meaning the selected frame. That is acceptable with
      // no frame selected only if the symbol needs none.
      if (!selected_frame && symbol_value_needs_frame(sym))
        report_error("No frame selected.");
      return nullptr;
    }
  if (frame_record *frame = innermost_frame_in_block(b))
    return frame;
  const block *scope = b;
  // A block nested in a function has no function of its own, so the search goes outwards to the
  // enclosing one just to name it in the message.
  while (scope && !scope->function)
    scope = scope->outer_block;
  if (scope && scope->function && scope->function->name)
    report_error("No frame is currently executing in block %s.", scope->function->name);
  report_error("No frame is currently executing in specified block");
}

value_object *value_of_symbol_in_block (const symbol *sym, const block *b)
{
  switch (sym->address_class)
    {
    case LOC_STATIC:
    case LOC_CODE_LABEL:
      return value_at_address_lazy(sym->type, static_cast<uint32_t>(sym->value.address),
                                   sym->section);
    // A function's value lies at the start of its block. Without a block, the address is 0.
    case LOC_FUNCTION:
      return value_at_address_lazy(sym->type,
                                   static_cast<uint32_t>(sym->value.function_block
                                                         ? sym->value.function_block->start : 0),
                                   sym->section);
    case LOC_CONSTANT_INT:
      return value_new_integer(sym->type, sym->value.integer);
    case LOC_CONSTANT_BYTES:
      {
        value_object *value = value_new_of_type(sym->type);
        // The bytes are copied, so changing the value cannot alter the symbol table.
        std::memcpy(value->contents, sym->value.bytes, value_length(value));
        return value;
      }
    case LOC_UNRESOLVED:
      // The address comes from the minimal symbol of the same name. If none exists, control leaves
      // the switch and reaches the error at the end.
      if (const msymbol *minimal = msymbol_by_name(sym->name, nullptr))
        return value_at_address_lazy(sym->type, static_cast<uint32_t>(minimal->address),
                                     minimal->section);
      break;
    case LOC_OPTIMIZED_AWAY:
      {
        // The zero bytes are only a placeholder; optimized_out is what tells users of the value
        // that there is nothing to show.
        value_object *value = value_zero_of_type(sym->type, LVAL_NONE);
        value->optimized_out = 1;
        return value;
      }
    default:
      // The remaining classes are left to symbol_value_in_frame, with the frame chosen from the
      // block. A null result ends in the error below.
      if (value_object *value = symbol_value_in_frame(const_cast<symbol *>(sym),
                                                      frame_of_symbol_in_block(sym, b)))
        return value;
      break;
    }
  report_error("Address of symbol \"%s\" is unknown.", sym->name);
}

// ---- Pointers -----------------------------------------------------------------------

static uint32_t address_in_memory_or_error (value_object *value)
{
  if (value->lval != LVAL_IN_MEMORY)
    report_error("Attempt to take address of value not located in memory.");
  return value->location.address + value->offset;
}

value_object *value_array_to_pointer (value_object *array)
{
  // The pointer is to the element type, so the array's length is lost from here on. The array's
  // contents are not read, only its location.
  uint32_t address = address_in_memory_or_error(array);
  type_node *element = type_resolve(array->type)->target_type;
  value_object *pointer = value_new_integer(pointer_type_to(element), address);
  pointer->section_hint = array->section_hint;
  return pointer;
}

value_object *value_function_to_pointer (value_object *function)
{
  uint32_t address = address_in_memory_or_error(function);
  value_object *pointer = value_new_integer(pointer_type_to(function->type), address);
  pointer->section_hint = function->section_hint;
  return pointer;
}

value_object *value_address_of (value_object *value)
{
  type_node *resolved = type_resolve(value->type);
  if (resolved->code == TYPE_CODE_REF)
    {
      // A reference already holds the wanted address, so a copy of it is retyped as a pointer. The
      // contents must be fetched before lval is cleared, because a lazy copy would otherwise no
      // longer know where to read them.
      value_object *copy = value_duplicate(value);
      value_contents(copy);
      copy->type = pointer_type_to(resolved->target_type);
      copy->lval = LVAL_NONE;
      return copy;
    }
  if (value->type->code == TYPE_CODE_FUNC)
    return value_function_to_pointer(value);
  uint32_t address = address_in_memory_or_error(value);
  value_object *pointer = value_new_integer(pointer_type_to(value->type), address);
  pointer->section_hint = value->section_hint;
  return pointer;
}

value_object *value_ind (value_object *value)
{
  // After coercion an array that decays is a pointer to its first element, so dereferencing it
  // yields that element.
  value = value_coerce(value);
  type_node *resolved = type_resolve(value->type);
  switch (resolved->code)
    {
    case TYPE_CODE_MEMBER:
      report_error("not implemented: member types in value_ind");
    // A plain integer is taken as the address of an int, which is read immediately. The pointer
    // case stays lazy.
    case TYPE_CODE_INT:
      return value_at_address(builtin_int, static_cast<uint32_t>(value_to_integer(value)),
                              value->section_hint);
    case TYPE_CODE_PTR:
      return value_at_address_lazy(resolved->target_type,
                                   static_cast<uint32_t>(value_to_address(value)),
                                   value->section_hint);
    default:
      report_error("Attempt to take contents of a non-pointer value.");
    }
}

// ---- Literals -----------------------------------------------------------------------

// Bytes copied into memory the program allocated ("malloc"), for the languages whose
// arrays decay to pointers.
static value_object *value_in_program_memory (type_node *type, const unsigned char *bytes,
                                              int length, zib_section *section)
{
  // Returns a value in memory, so the literal can later decay to a pointer or have its address
  // taken like any other object.
  uint32_t address = allocate_in_program_memory_address(length);
  value_memory_writer(address, bytes, length);
  return value_at_address_lazy(type, address, section);
}

value_object *value_new_array_literal (int64_t lower, int64_t upper, value_object **elements)
{
  // The span is limited to 2147483646 so that adding 1 still fits an int. Refusing upper below
  // lower also guarantees that elements[0] exists.
  if (upper < lower || static_cast<uint64_t>(upper - lower) > 2147483646u)
    report_error("bad array bounds (%d, %d)", static_cast<int>(lower), static_cast<int>(upper));
  int count = static_cast<int>(upper - lower + 1);
  int element = value_length(elements[0]);
  // Only the lengths are compared; the element type of the array is taken from the first element.
  for (int i = 1; i < count; i++)
    if (value_length(elements[i]) != element)
      report_error("array elements must all be the same size");
  type_node *range = type_new_range(nullptr, builtin_int, lower, upper);
  type_node *type = type_new_array(nullptr, elements[0]->type, range);
  // Elements of no bytes (Chill's '') make an array of no bytes: nothing to copy.
  std::vector<unsigned char> bytes(static_cast<size_t>(element) * count);
  for (int i = 0; i < count && element > 0; i++)
    std::memcpy(bytes.data() + static_cast<size_t>(i) * element, value_contents(elements[i]),
                element);
  if (current_language->arrays_decay)
    return value_in_program_memory(type, bytes.data(), static_cast<int>(bytes.size()),
                                   elements[0]->section_hint);
  value_object *array = value_new_of_type(type);
  if (!bytes.empty())
    std::memcpy(array->contents, bytes.data(), bytes.size());
  array->section_hint = elements[0]->section_hint;
  return array;
}

value_object *value_new_string_literal (const unsigned char *bytes, int length)
{
  int low = current_language->string_lower_bound;
  // With low bound 1, three characters give the range 1 to 3. An empty string gives a high bound
  // one below the low one, which counts as zero elements.
  type_node *range = type_new_range(nullptr, builtin_int, low, low + length - 1);
  type_node *type = type_new_string(nullptr, range);
  if (current_language->arrays_decay)
    return value_in_program_memory(type, bytes, length, nullptr);
  value_object *value = value_new_of_type(type);
  if (length > 0)               // an empty string may come with no bytes at all
    std::memcpy(value->contents, bytes, length);
  return value;
}

value_object *value_new_bitstring_literal (const unsigned char *bytes, int bit_count)
{
  type_node *range = type_new_range(nullptr, builtin_int, 0, bit_count - 1);
  // The type is built as a set over 0 to bit_count - 1 and then relabelled, so it keeps the
  // storage length computed for the set. The caller's buffer must supply that many bytes, since
  // they are all copied.
  type_node *type = type_new_set(nullptr, range);
  type->code = TYPE_CODE_BIT_ARRAY;
  value_object *value = value_new_of_type(type);
  std::memcpy(value->contents, bytes, value_length(value));
  return value;
}

// ---- Slices -------------------------------------------------------------------------

value_object *value_slice_of (value_object *array, int64_t lower, int64_t count)
{
  // A varying string is sliced on its current text, so positions beyond its present length are out
  // of range even if the capacity would allow them.
  if (type_is_varying_string(type_resolve(array->type)))
    array = value_varying_string_contents(array);
  type_node *resolved = type_resolve(array->type);
  if (resolved->code != TYPE_CODE_ARRAY && resolved->code != TYPE_CODE_STRING
      && resolved->code != TYPE_CODE_BIT_ARRAY)
    report_error("cannot take slice of non-array");
  int64_t low = 0, high = 0;
  if (resolved->nfields < 1 || discrete_type_bounds(resolved->fields[0].type, &low, &high) < 0)
    report_error("slice from bad array or bitstring");
  // For bounds 1 to 10, a slice from 8 may have 3 elements, as 8 + 3 - 1 = 10, but not 4. A count
  // of 0 is accepted except for Chill arrays.
  if (lower < low || count < 0 || lower + count - 1 > high
      || (current_language->id == LANG_CHILL && resolved->code == TYPE_CODE_ARRAY && count == 0))
    report_error("slice out of range");
  // The slice keeps the index values of the original: three elements taken from 8 are still
  // numbered 8 to 10.
  type_node *range = type_new_range(nullptr, builtin_int, lower, lower + count - 1);
  if (resolved->code == TYPE_CODE_BIT_ARRAY)
    {
      type_node *type = type_new_set(nullptr, range);
      type->code = TYPE_CODE_BIT_ARRAY;
      // The bits are repacked into a new value that is not an lvalue, so a bit-string slice cannot
      // be assigned to. Zero bytes to begin with mean that only the set bits need storing.
      value_object *slice = value_zero_of_type(type, LVAL_NONE);
      const unsigned char *source = value_contents(array);
      for (int64_t i = 0; i < count; i++)
        {
          int bit = set_bit_test(resolved, source, static_cast<int32_t>(lower + i));
          if (bit < 0)
            report_error("internal error accessing bitstring");
          if (bit)
            {
              // Bit i goes to byte i / 8, counted from the low end on a little-endian target and
              // from the high end otherwise. Bit 10 lands in byte 1 with shift 2 or shift 5.
              int shift = target_byte_order == BYTE_ORDER_LITTLE ? i % 8 : 7 - i % 8;
              slice->contents[i / 8] |= static_cast<unsigned char>(1 << shift);
            }
        }
      return slice;
    }
  type_node *type = type_new_array(nullptr, resolved->target_type, range);
  // Copying the code keeps a slice of a string a string, although its type was built as an array.
  type->code = resolved->code;
  value_object *slice = value_new_of_type(type);
  int element = type_resolve(resolved->target_type)->length;
  // The distance in bytes from the start of the array: low bound 1, slice from 3 and 4-byte
  // elements give 8.
  int64_t skip = (lower - low) * element;
  // A lazy array has no contents to copy yet. Its slice stays lazy too, and the offset set below
  // tells the later fetch where to start, so only the slice is read.
  if (array->lazy)
    slice->lazy = 1;
  else
    std::memcpy(slice->contents, array->contents + skip, value_length(slice));
  // A slice of a convenience variable is marked as a part of it, so that assigning to the slice
  // changes those elements and does not replace the whole variable.
  slice->lval = array->lval == LVAL_CONVENIENCE ? LVAL_CONVENIENCE_PART : array->lval;
  slice->location = array->location;
  slice->offset = static_cast<int32_t>(array->offset + skip);
  slice->section_hint = array->section_hint;
  return slice;
}

// ---- Complex numbers ----------------------------------------------------------------

value_object *value_varying_string_contents (value_object *value)
{
  // Field 0 gives the number of characters in use and the slice takes that many from index 0 of
  // field 1. The slicing function calls back here only for varying strings, so the plain array
  // passed to it ends the recursion.
  value_object *length = value_of_field(value, 0);
  return value_slice_of(value_of_field(value, 1), 0, value_to_integer(length));
}

value_object *value_new_complex (value_object *real, value_object *imaginary, type_node *type)
{
  type_node *part = type_resolve(type)->target_type;
  // Both parts are converted to the component type first, so they have one length and fill the
  // value exactly, real part first.
  value_object *re = value_convert_to_type(part, real);
  value_object *im = value_convert_to_type(part, imaginary);
  value_object *value = value_new_of_type(type);
  int length = value_length(re);
  std::memcpy(value->contents, value_contents(re), length);
  std::memcpy(value->contents + length, value_contents(im), length);
  return value;
}

value_object *value_cast_to_complex (type_node *type, value_object *value)
{
  type_node *resolved = type_resolve(value->type);
  if (resolved->code == TYPE_CODE_COMPLEX_FLT)
    {
      // The parts are taken apart using the source's component length, then rebuilt by
      // value_new_complex, which converts each one. Narrow and wide complex types can therefore be
      // cast to each other.
      type_node *part = resolved->target_type;
      int length = type_resolve(part)->length;
      value_object *re = value_new_of_type(part);
      value_object *im = value_new_of_type(part);
      std::memcpy(re->contents, value_contents(value), length);
      std::memcpy(im->contents, value_contents(value) + length, length);
      return value_new_complex(re, im, type);
    }
  // A real number becomes a complex one with imaginary part 0. The codes are compared directly, so
  // characters, booleans and enumerations end in the error.
  if (resolved->code == TYPE_CODE_INT || resolved->code == TYPE_CODE_FLT)
    return value_new_complex(value, value_new_integer(builtin_int, 0), type);
  report_error("cannot cast non-number to complex");
}

// The value operations register no commands or settings of their own.
void value_ops_module_init () {}
