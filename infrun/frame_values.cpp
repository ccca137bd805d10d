// infrun/frame_values.cpp: variables and registers as values seen from a frame.
//
// Divisions: register types; values held in registers; variables by symbol class;
// addresses of variables; registers of the selected frame.
#include "infrun/frame.h"

#include <cstring>

#include "core/errors.h"
#include "core/output.h"
#include "infrun/infrun_internal.h"
#include "lang/lang.h"
#include "symtab/symtab.h"
#include "symtab/types.h"

// ---- Register types -----------------------------------------------------------------

type_node *register_type (int regno)
{
  return register_is_float(regno) ? builtin_float : builtin_int;
}

// Turns the place locate_saved_register reports into the kind of lvalue a value carries.
// LVAL_FRAME_REGISTERS has no counterpart here, because one register lies in one place;
// value_from_register picks that kind itself for values that span several.
static lval_kind value_lval_of (register_lval place)
{
  switch (place)
    {
    case REGISTER_LVAL_NONE:
      return LVAL_NONE;
    case REGISTER_LVAL_MEMORY:
      return LVAL_IN_MEMORY;
    case REGISTER_LVAL_REGISTER:
      return LVAL_IN_REGISTER;
    }
  return LVAL_NONE;
}

// ---- Values held in registers -------------------------------------------------------

value_object *value_from_register (type_node *type, int first, frame_record *frame)
{
  int length = type_resolve(type)->length;
  // Rounds up to whole registers: with 4-byte registers a length of 4 or less, 0 included, gives
  // 1, while 5 and 8 both give (length - 1) / 4 + 1 = 2.
  int count = length <= REGISTER_SIZE ? 1 : (length - 1) / REGISTER_SIZE + 1;
  value_object *value = value_new_of_type(type);
  value->register_number = static_cast<int16_t>(first);

  if (count == 1)
    {
      uint8_t bytes[REGISTER_SIZE];
      int optimized_out = 0;
      target_address address = 0;
      register_lval place = REGISTER_LVAL_NONE;
      locate_saved_register(bytes, &optimized_out, &address, frame, first, &place);
      value->lval = value_lval_of(place);
      value->location.address = static_cast<uint32_t>(address);
      value->optimized_out = static_cast<uint8_t>(optimized_out);
      // A short value sits in the low-order end of its register.
      int skip = target_byte_order == 4321 && length < REGISTER_SIZE ? REGISTER_SIZE - length : 0;
      // The location keeps the start of the register and the offset leads to the value inside it.
      // A 2-byte value in a 4-byte big-endian register has skip 2, so bytes 2 and 3 are copied and
      // the offset is 2.
      value->offset = skip;
      std::memcpy(value->contents, bytes + skip, length);
      return value;
    }

  uint8_t buffer[REGISTER_BYTES];
  int in_registers = 0, in_memory = 0;
  bool memory_consecutive = true;
  target_address first_address = 0, previous_address = 0;
  int optimized_out = 0;
  // Gathers the registers side by side in the buffer and notes where each was found. The counts
  // and addresses collected here decide the lvalue kind after the loop.
  for (int i = 0; i < count && first + i < REGISTER_COUNT; i++)
    {
      target_address address = 0;
      register_lval place = REGISTER_LVAL_NONE;
      int optimized = 0;
      locate_saved_register(buffer + REGISTER_SIZE * i, &optimized, &address, frame, first + i,
                            &place);
      // One optimized-out register is enough to mark the whole value so.
      optimized_out |= optimized;
      if (place == REGISTER_LVAL_REGISTER)
        in_registers++;
      if (place != REGISTER_LVAL_MEMORY)
        continue;
      if (in_memory == 0)
        first_address = address;
      else if (address != previous_address + REGISTER_SIZE)
        memory_consecutive = false;
      // Kept so that the next saved register can be checked for adjacency. With 4-byte registers,
      // saves at 0x100 and 0x104 count as consecutive; 0x100 and 0xfc do not, although they touch,
      // because the order is reversed.
      previous_address = address;
      in_memory++;
    }

  // No single address describes a value split between live registers and memory, or saved in
  // scattered slots. The value then records the first register's number and the frame's address
  // instead, with 0 standing for a null frame.
  if ((in_registers && in_memory) || (in_memory && !memory_consecutive))
    {
      value->lval = LVAL_FRAME_REGISTERS;
      value->frame_address = frame ? static_cast<uint32_t>(frame->frame_address) : 0;
      value->location.address = static_cast<uint32_t>(first);
    }
  else if (in_memory)
    {
      value->lval = LVAL_IN_MEMORY;
      value->location.address = static_cast<uint32_t>(first_address);
    }
  else if (in_registers)
    {
      value->lval = LVAL_IN_REGISTER;
      // A byte offset into the register file, not a register number: with 4-byte registers, first
      // = 4 gives 16. The LVAL_FRAME_REGISTERS case above stores the bare number in the same
      // field, so readers must check lval first.
      value->location.address = static_cast<uint32_t>(REGISTER_SIZE * first);
    }
  else
    {
      // Only register snapshots held it (a frame above a call dummy): the value is known
      // but cannot be assigned to.  This is no reason to end the debugger.
      value->lval = LVAL_NONE;
    }
  value->optimized_out = static_cast<uint8_t>(optimized_out);
  // Copies from the start of the buffer whatever the byte order; the low-order shift applies only
  // to values that fit in one register.
  std::memcpy(value->contents, buffer, length);
  return value;
}

// ---- Variables by symbol class ------------------------------------------------------

int symbol_value_needs_frame (const symbol *s)
{
  switch (s->address_class)
    {
    case LOC_UNDEFINED:
    case LOC_CONSTANT_INT:
    case LOC_STATIC:
    case LOC_TYPE:
    case LOC_CODE_LABEL:
    case LOC_FUNCTION:
    case LOC_CONSTANT_BYTES:
    case LOC_UNRESOLVED:
    case LOC_OPTIMIZED_AWAY:
      return 0;
    // Arguments, locals, register variables and base-register variables land here, and so does a
    // class not listed above, which is thus taken to need a frame.
    default:
      return 1;
    }
}

// The value of a register in "frame" as an address.
static target_address register_in_frame (int regno, frame_record *frame)
{
  uint8_t bytes[REGISTER_SIZE];
  locate_saved_register(bytes, nullptr, nullptr, frame, regno, nullptr);
  return extract_target_address(bytes, REGISTER_SIZE);
}

// Starts from a value assumed to be in memory. A class whose contents are known at once fills them
// in and returns from its case; the others work out an address and break to the common tail, which
// leaves the bytes to be fetched later.
value_object *symbol_value_in_frame (symbol *s, frame_record *frame)
{
  // There may be no selected frame either, so the frame can still be null below and the cases for
  // arguments, locals and registers test it again.
  if (!frame)
    frame = selected_frame;
  // Relies on the order of the address classes: the usable ones must lie between LOC_CONSTANT_INT
  // and LOC_OPTIMIZED_AWAY.
  if (s->address_class < LOC_CONSTANT_INT || s->address_class > LOC_OPTIMIZED_AWAY)
    report_error("Cannot look up value of a botched symbol.");
  if (s->address_class == LOC_TYPE)
    report_error("Cannot look up value of a typedef");

  value_object *value = value_new_of_type(s->type);
  value->lval = LVAL_IN_MEMORY;
  value->section_hint = s->section;
  int length = value_length(value);
  target_address address = 0;
  switch (s->address_class)
    {
    case LOC_CONSTANT_INT:
      store_target_signed(value->contents, length, s->value.integer);
      value->lval = LVAL_NONE;
      return value;
    case LOC_STATIC:
      address = overlay_symbol_address(s->value.address, s->section);
      break;
    case LOC_ARG:
    case LOC_ARG_BY_REFERENCE:
      // A frame address of 0 counts as no frame for arguments; the case for locals tests only for
      // a null frame.
      if (!frame || frame->frame_address == 0)
        return nullptr;
      address = frame->frame_address + s->value.address;
      // The argument's slot holds a 4-byte pointer to the variable. It is read from the target
      // now, so a variable passed by reference costs a memory read even though its own contents
      // stay lazy.
      if (s->address_class == LOC_ARG_BY_REFERENCE)
        address = read_target_unsigned(address, 4);
      break;
    case LOC_LOCAL:
    case LOC_SHUFFLED_ARG:
      if (!frame)
        return nullptr;
      address = frame->frame_address + s->value.address;
      break;
    case LOC_CODE_LABEL:
      // The label's value is its address, stored as the contents, so there is nothing left to
      // fetch and nothing to assign to.
      store_target_address(value->contents, length,
                           overlay_symbol_address(s->value.address, s->section));
      value->lval = LVAL_NONE;
      return value;
    case LOC_FUNCTION:
      // Returns before the tail can mark the value lazy, which is why symbol_address_value tests
      // for function types separately.
      value->location.address = static_cast<uint32_t>(
        overlay_symbol_address(s->value.function_block->start, s->section));
      return value;
    case LOC_CONSTANT_BYTES:
      std::memcpy(value->contents, s->value.bytes, length);
      value->lval = LVAL_NONE;
      return value;
    case LOC_BASEREG:
    case LOC_BASEREG_PARAM:
      address = register_in_frame(s->base_register, frame) + s->value.address;
      break;
    case LOC_UNRESOLVED:
      {
        // The symbol carries no usable address of its own, so the minimal symbol of the same name
        // supplies both the address and the section hint.
        msymbol *minimal = msymbol_by_name(s->name, nullptr);
        if (!minimal)
          return nullptr;
        address = overlay_symbol_address(minimal->address, minimal->section);
        value->section_hint = minimal->section;
        break;
      }
    case LOC_OPTIMIZED_AWAY:
      value->lval = LVAL_NONE;
      value->optimized_out = 1;
      return value;
    case LOC_REG:
    case LOC_REGPARM:
      if (!frame)
        return nullptr;
      // For the register classes value.address holds a register number. The result is a separate
      // value built by value_from_register, not the one allocated above.
      return value_from_register(s->type, static_cast<int>(s->value.address), frame);
    case LOC_REGPARM_ADDR:
      {
        if (!frame)
          return nullptr;
        // The register holds the variable's address rather than the variable. It is read as a
        // pointer, and the address taken from it goes to the tail like that of any variable in
        // memory.
        value_object *pointer = value_from_register(pointer_type_to(s->type),
                                                    static_cast<int>(s->value.address), frame);
        address = extract_target_address(pointer->contents, value_length(pointer));
        break;
      }
    default:
      break;
    }
  value->location.address = static_cast<uint32_t>(address);
  // From here the location alone identifies the variable; symbol_address_value takes this flag as
  // the sign that the location can be pointed to.
  value->lazy = 1;
  return value;
}

// ---- Addresses of variables ---------------------------------------------------------

// The name a message shows: the demangled one of a C++ or Chill symbol when demangling
// is on and there is one.
static const char *shown_name (const symbol *s)
{
  bool demangles = s->language == language_cplus || s->language == language_chill;
  if (demangles && print_demangle && s->demangled_name)
    return s->demangled_name;
  return s->name;
}

value_object *symbol_address_value (symbol *s, frame_record *frame)
{
  // Finding the variable does not read its contents when it is lazy, so its address can be had
  // without fetching the variable itself.
  value_object *value = symbol_value_in_frame(s, frame);
  if (!value)
    report_error("Address of \"%s\" is unknown.", shown_name(s));
  bool function = type_resolve(value->type)->code == TYPE_CODE_FUNC;
  if (value->lazy || function)
    {
      value_object *pointer = value_new_integer(pointer_type_to(value->type),
                                                value->location.address + value->offset);
      pointer->section_hint = value->section_hint;
      return pointer;
    }
  // A value spread over registers and memory is reported as being in a register too, since it has
  // no single address.
  if (value->lval == LVAL_IN_REGISTER || value->lval == LVAL_FRAME_REGISTERS)
    report_error("Address requested for identifier \"%s\" which is in a register.",
                 shown_name(s));
  // Constants, labels and optimized-out variables end here with LVAL_NONE. report_error does not
  // return, so the function needs no return statement after it.
  report_error("Can't take address of \"%s\" which isn't an lvalue.", shown_name(s));
}

// ---- Registers of the selected frame ------------------------------------------------

value_object *selected_frame_register_value (int regno)
{
  value_object *value = value_new_of_type(register_type(regno));
  int optimized_out = 0;
  target_address address = 0;
  register_lval place = REGISTER_LVAL_NONE;
  // The register's bytes go straight into the value with no byte-order shift, which relies on the
  // type from register_type being as wide as a register.
  locate_saved_register(value->contents, &optimized_out, &address, selected_frame, regno, &place);
  value->lval = value_lval_of(place);
  // What this number means depends on the lval set just before: a target address for a saved
  // register, an offset into the register file for a live one.
  value->location.address = static_cast<uint32_t>(address);
  value->register_number = static_cast<int16_t>(regno);
  value->optimized_out = static_cast<uint8_t>(optimized_out);
  return value;
}
