// lang/valstruct.cpp: members of structure and union values with what C++ adds: anonymous
// unions, base classes (virtual ones through the compiler's base pointers), static data
// members, methods chosen by name and argument types, virtual functions through the
// virtual table, destructors, pointers to members, `this`, and the complete object behind
// a base-class pointer.
//
// Divisions: helpers; components; base classes; data members; methods; member access;
// pointers to members; `this`; complete objects.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

// ---- Helpers ------------------------------------------------------------------------

value_object *const METHOD_FOUND_NOTHING_FITS =
  reinterpret_cast<value_object *>(static_cast<intptr_t>(-1));

// Base classes take up the first entries of the field array, so this count is also the index of
// the first data member. It gives 0 for types that are not classes or lack a C++ part. The type
// must already be resolved, since its code is read directly.
static int base_class_count (const type_node *type)
{
  if ((type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION)
      || !type->type_specific.cplus_stuff)
    return 0;
  return type->type_specific.cplus_stuff->n_baseclasses;
}

// Has the same guard as base_class_count. Loops bounded by it may call method_list, which does no
// checking of its own.
static int method_list_count (const type_node *type)
{
  if ((type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION)
      || !type->type_specific.cplus_stuff)
    return 0;
  return type->type_specific.cplus_stuff->nfn_fields;
}

static method_field_list *method_list (const type_node *type, int i)
{
  return &type->type_specific.cplus_stuff->fn_fieldlists[i];
}

static bool base_is_virtual (const type_node *type, int i)
{
  const cplus_part *part = type->type_specific.cplus_stuff;
  // One bit per base class: base 10 is bit 2 of byte 1. Without a bit table no base is virtual.
  return part && part->virtual_field_bits && ((part->virtual_field_bits[i / 8] >> (i % 8)) & 1);
}

// The tag name wins over the type name. Both may be missing, so callers have to expect null.
static const char *class_name (const type_node *type)
{
  return type->tagname ? type->tagname : type->name;
}

static bool is_aggregate (const type_node *type)
{
  return type->code == TYPE_CODE_STRUCT || type->code == TYPE_CODE_UNION;
}

// The name of a method list as the user writes it: operator names demangled.
static std::string method_list_name (const method_field_list *list)
{
  const char *name = list->name ? list->name : "";
  // These prefixes only pick out names worth trying. An ordinary name such as "open" also passes,
  // and comes back unchanged if the demangler gives null.
  if (std::strncmp(name, "__", 2) == 0 || std::strncmp(name, "op", 2) == 0
      || std::strncmp(name, "type", 4) == 0)
    {
      char *text = demangle_operator_name(name, DEMANGLE_OPT_QUALIFIERS);
      if (!text)
        text = demangle_operator_name(name, 0);
      if (text)
        {
          // The demangler's text is copied first, because it has to be released with free.
          std::string result(text);
          std::free(text);
          return result;
        }
    }
  return name;
}

// The callers read 1 as a static method and anything above 1 as a virtual one whose table index is
// two less: 5 means entry 3. The remaining values are ordinary methods.
static int voffset_of (const method_field *method)
{
  return static_cast<int>(method_field_voffset(method));
}

// The object seen as one of its classes: *(class *) &object.
static value_object *object_as_class (value_object *object, type_node *class_type)
{
  // An object already of the class is returned as it is, with no address taken.
  if (type_resolve(object->type) == type_resolve(class_type))
    return object;
  return value_ind(value_convert_to_type(pointer_type_to(class_type), value_address_of(object)));
}

// ---- Components ---------------------------------------------------------------------

value_object *value_of_component (value_object *value, int offset, int n, type_node *type)
{
  // offset is where this type starts inside the value's contents: 0 for the value's own type, more
  // for a base class or an anonymous union. n is not checked against the number of fields.
  type = type_resolve(type);
  const type_field &field = type->fields[n];
  value_object *component;
  // A positive bitsize marks a bitfield. It has no byte address of its own, so its bits are
  // extracted into a new integer at once, even when the value is lazy.
  if (field.bitsize > 0)
    {
      component = value_new_integer(field.type,
                                    bitfield_extract(type, value_contents(value) + offset, n));
      // Only the position within the byte is kept here, the whole bytes going into offset below:
      // bit 37 becomes offset 4 and bit 5.
      component->bit_position = static_cast<uint32_t>(field.bitpos % 8);
      component->bit_size = static_cast<uint32_t>(field.bitsize);
    }
  else
    {
      component = value_new_of_type(field.type);
      // A lazy value has no contents to copy yet. The component stays lazy too and is found later
      // through the location and offset set below.
      if (value->lazy)
        component->lazy = 1;
      else
        std::memcpy(component->contents, value->contents + offset + field.bitpos / 8,
                    value_length(component));
    }
  // A part of a convenience variable gets a kind of its own; other parts keep the kind of the
  // whole, so the location fields copied below keep their meaning.
  component->lval = value->lval == LVAL_CONVENIENCE ? LVAL_CONVENIENCE_PART : value->lval;
  component->location = value->location;
  component->frame_address = value->frame_address;
  component->register_number = value->register_number;
  component->section_hint = value->section_hint;
  component->modifiable = value->modifiable;
  // Offsets add up through nested parts. A field at bit 32 of a base class at 8, in a value whose
  // own offset is 16, ends up at 28.
  component->offset = offset + value->offset + field.bitpos / 8;
  return component;
}

value_object *value_of_field (value_object *value, int n)
{
  return value_of_component(value, 0, n, value->type);
}

// ---- Base classes -------------------------------------------------------------------

int is_virtual_base_pointer_field (type_node *type, int i, type_node *base)
{
  // Two spellings are accepted: "_vb" followed by a marker character, or "__vb_". The name alone
  // is not enough; the field must also be a pointer to the wanted base.
  const char *name = type->fields[i].name;
  if (!name)
    return 0;
  bool named = (name[0] == '_' && name[1] == 'v' && name[2] == 'b' && name[3]
                && cplus_marker_test(name[3]))
               || std::strncmp(name, "__vb_", 5) == 0;
  if (!named)
    return 0;
  type_node *pointer = type_resolve(type->fields[i].type);
  if (pointer->code != TYPE_CODE_PTR)
    return 0;
  type_node *target = type_resolve(pointer->target_type);
  type_node *wanted = type_resolve(base);
  // One class can have several type records, so records that differ still match when their class
  // names are equal.
  if (target == wanted)
    return 1;
  const char *a = class_name(target), *b = class_name(wanted);
  return a && b && std::strcmp(a, b) == 0;
}

// The base pointer to "base" among the data fields of "type", as an offset from the
// object's address; -1 when there is none.
static int virtual_base_pointer_offset (type_node *type, type_node *base, const unsigned char *bytes,
                                        uint32_t address)
{
  // Starts behind the base classes, since base pointers are stored as data members.
  for (int j = base_class_count(type); j < type->nfields; j++)
    if (is_virtual_base_pointer_field(type, j, base))
      {
        // A pointer the debugging information places outside the object is not read.
        if (type->fields[j].bitpos < 0 || type->fields[j].bitpos / 8 + 4 > type->length)
          continue;
        uint32_t pointer = static_cast<uint32_t>(
          extract_unsigned_integer(bytes + type->fields[j].bitpos / 8, 4));
        // Unsigned subtraction followed by the cast gives a signed distance: pointer 0x1010 and
        // address 0x1000 give 16, and a base below the object gives a negative number.
        return static_cast<int>(pointer - address);
      }
  return -1;
}

// bytes and address must describe the same object, the first its contents and the second its place
// in program memory, because the stored base pointer is turned into a distance from address.
// Returns -1 when no pointer to the base is found.
int virtual_base_offset (type_node *type, int i, const unsigned char *bytes, uint32_t address)
{
  type = type_resolve(type);
  if (!base_is_virtual(type, i))
    return type->fields[i].bitpos / 8;
  type_node *base = type->fields[i].type;
  int found = virtual_base_pointer_offset(type, base, bytes, address);
  if (found != -1)
    return found;
  // The pointer may be inherited from a following base class.
  for (int j = i + 1; j < base_class_count(type); j++)
    {
      type_node *other = type_resolve(type->fields[j].type);
      int at = type->fields[j].bitpos / 8;
      // A base that does not lie wholly inside this object is skipped, as its bytes are not in the
      // buffer.
      if (type->fields[j].bitpos < 0 || at + other->length > type->length)
        continue;
      // Both the bytes and the address move to the inner base, so the distance counts from there
      // and needs "at" added back: 24 found in a base at 8 gives 32.
      int offset = virtual_base_pointer_offset(other, base, bytes + at, address + at);
      if (offset != -1 && offset != 0)
        return offset + at;
    }
  return -1;
}

// Where base class i of "type" lies for the object "value" seen at "offset": its byte
// offset inside the value's storage, or a fresh value read from memory (in "outside")
// when a virtual base lies beyond the object.
static int place_base_class (value_object *value, int offset, type_node *type, int i,
                             value_object **outside)
{
  *outside = nullptr;
  // An ordinary base has a fixed place and needs neither the contents nor the program's memory.
  if (!base_is_virtual(type, i))
    return offset + type->fields[i].bitpos / 8;
  // Program address of the part being looked at: start of the value, its own offset, then the
  // offset of this class within it.
  uint32_t address = value->location.address + value->offset + offset;
  int base_offset = virtual_base_offset(type, i, value_contents(value) + offset, address);
  if (base_offset == -1)
    report_error("virtual baseclass botch");
  type_node *base = type_resolve(type->fields[i].type);
  // Both ends must fit the storage held for the value. With 12 bytes held, an 8-byte virtual base
  // at 8 would end at 16 and has to be read separately.
  if (offset + base_offset < 0 || offset + base_offset + base->length > value_length(value))
    {
      // Only a value in program memory has surroundings from which the base could be read.
      if (value->lval != LVAL_IN_MEMORY)
        report_error("virtual baseclass botch");
      value_object *copy = value_new_of_type(base);
      uint32_t at = address + static_cast<uint32_t>(base_offset);
      if (read_target_memory(at, copy->contents, base->length) != 0)
        report_error("virtual baseclass botch");
      // The copy gets its own memory address, so later address arithmetic starts from the base
      // itself. That is also why the offset returned with it is 0.
      copy->lval = LVAL_IN_MEMORY;
      copy->location.address = at;
      copy->section_hint = value->section_hint;
      *outside = copy;
      return 0;
    }
  return offset + base_offset;
}

// ---- Data members -------------------------------------------------------------------

value_object *value_of_static_member (type_node *type, int n)
{
  type = type_resolve(type);
  type_field &field = type->fields[n];
  // A bitsize of -2 means an earlier call already found the member and left its address in bitpos.
  if (field.bitsize == -2)
    return value_at_address(field.type, static_cast<uint32_t>(field.bitpos), nullptr);
  // The readers keep no physical name for a static member: it is found by its source
  // name inside the class, then as a linker symbol of that name.
  const char *owner = class_name(type);
  if (!owner || !field.name)
    return nullptr;
  // Class Counter with member total is looked up as "Counter::total".
  std::string qualified = std::string(owner) + "::" + field.name;
  uint32_t address = 0;
  zib_section *section = nullptr;
  // Only a symbol with static storage is accepted. Otherwise the linker symbols are tried, and
  // null tells the caller that neither knows the member.
  if (symbol *sym = find_symbol_by_name(qualified.c_str(), nullptr, NAMESPACE_VARIABLE, nullptr,
                                        nullptr);
      sym && sym->address_class == LOC_STATIC)
    {
      address = static_cast<uint32_t>(sym->value.address);
      section = sym->section;
    }
  else if (msymbol *minimal = msymbol_by_name(qualified.c_str(), nullptr))
    {
      address = static_cast<uint32_t>(minimal->address);
      section = minimal->section;
    }
  else
    return nullptr;
  // Caches the address in the type itself so that the lookup runs once. From here on bitpos is not
  // a position in the object, so code must test for a negative bitsize before using it as one.
  field.bitpos = static_cast<int32_t>(address);
  field.bitsize = -2;
  return value_at_address(field.type, address, section);
}

value_object *search_struct_member (const char *name, value_object *value, int offset,
                                    type_node *type, int looking_for_base)
{
  // Looks through the class's own fields from last to first, descending into anonymous members,
  // then through the base classes in order. With looking_for_base set, only the names of base
  // classes are compared and the result is the base part itself. Null means not found, and offset
  // is where this type starts in the value's contents.
  type = type_resolve(type);
  int bases = base_class_count(type);
  if (!looking_for_base)
    for (int i = type->nfields - 1; i >= bases; i--)
      {
        const type_field &field = type->fields[i];
        if (field.name && std::strcmp(field.name, name) == 0)
          {
            // Static members must be split off before value_of_component, which would take bitpos
            // for a place in the object.
            if (field.bitsize < 0)
              {
                value_object *member = value_of_static_member(type, i);
                if (!member)
                  report_error("there is no field named %s", name);
                return member;
              }
            return value_of_component(value, offset, i, type);
          }
        // A field without a name counts as anonymous, and so does a union member called "else".
        bool anonymous = !field.name || !*field.name
                         || (type->code == TYPE_CODE_UNION && std::strcmp(field.name, "else") == 0);
        if (!anonymous)
          continue;
        type_node *inner = type_resolve(field.type);
        if (!is_aggregate(inner))
          continue;
        int inner_offset = offset;
        // An inner structure counts its fields from its own start, and so does a union whose first
        // field is at bit 0, so the member's place is added. Other unions already count from the
        // outer start: with the union and its first field both at bit 64, adding would give 16
        // instead of 8.
        if (inner->code == TYPE_CODE_STRUCT || (inner->nfields > 0 && inner->fields[0].bitpos == 0))
          inner_offset += field.bitpos / 8;
        if (value_object *found = search_struct_member(name, value, inner_offset, inner, 0))
          return found;
      }

  for (int i = 0; i < bases; i++)
    {
      type_node *base = type_resolve(type->fields[i].type);
      const char *base_name = class_name(base);
      bool is_wanted = looking_for_base && base_name && std::strcmp(base_name, name) == 0;
      value_object *outside = nullptr;
      // Runs for each base, wanted or not, because the search below needs the place as well. For a
      // virtual base it may read program memory or raise an error.
      int base_offset = place_base_class(value, offset, type, i, &outside);
      value_object *found;
      if (is_wanted)
        {
          // The value read from memory already is the wanted base.
          if (outside)
            return outside;
          // value_of_component takes the place from the field's recorded position, which does not
          // hold for a virtual base. Offset and contents are therefore set again from base_offset.
          found = value_of_component(value, offset, i, type);
          found->offset = value->offset + base_offset;
          // A lazy value has no contents to copy; the corrected offset is enough for it.
          if (!value->lazy)
            std::memcpy(found->contents, value->contents + base_offset, value_length(found));
          return found;
        }
      // A value read separately starts at the base, so its offset begins again at 0.
      found = outside ? search_struct_member(name, outside, 0, base, looking_for_base)
                      : search_struct_member(name, value, base_offset, base, looking_for_base);
      if (found)
        return found;
    }
  return nullptr;
}

// ---- Methods ------------------------------------------------------------------------

int method_arguments_match (int is_static, type_node **parameters, value_object **arguments)
{
  // Returns 0 when the arguments fit, otherwise a nonzero number, which for a mismatch at position
  // i is i + 1. The argument array ends with a null and has the object at index 0; the parameter
  // list ends with void or a null. A null argument array never fits.
  if (!arguments)
    return 1;
  // Without a parameter list, a static method fits only if nothing follows the first argument.
  if (is_static && !parameters)
    return arguments[0] && arguments[1] ? 1 : 0;
  if (!parameters)
    return 1;
  if (parameters[0] && parameters[0]->code == TYPE_CODE_VOID)
    return 0;
  // In a non-static method's list index 0 stands for the object, so the comparison starts at 1.
  int i = is_static ? 0 : 1;
  if (!parameters[i])
    return 0;
  // With no object at index 0 the arguments are not compared and the method is taken as fitting.
  if (i == 1 && !arguments[0])
    return 1;
  for (; parameters[i] && parameters[i]->code != TYPE_CODE_VOID; i++)
    {
      // Too few arguments: the list still has a parameter here.
      if (!arguments[i])
        return i + 1;
      type_node *parameter = parameters[i];
      value_object *argument = arguments[i];
      // For a reference parameter the argument is replaced by its address, or an array by a
      // pointer to it. This changes the caller's array, which is then ready for the call.
      if (parameter->code == TYPE_CODE_REF && parameter->target_type
          && parameter->target_type->code == argument->type->code)
        {
          arguments[i] = type_resolve(argument->type)->code == TYPE_CODE_ARRAY
                           ? value_array_to_pointer(argument) : value_address_of(argument);
          continue;
        }
      type_node *p = parameter, *a = argument->type;
      // Pointer levels are peeled off both sides together, with an array argument counting as a
      // pointer: char ** against an array of four char * ends up comparing char with char.
      while (p->code == TYPE_CODE_PTR && p->target_type
             && (a->code == TYPE_CODE_ARRAY || a->code == TYPE_CODE_PTR) && a->target_type)
        {
          p = p->target_type;
          a = a->target_type;
        }
      // Only type codes are compared, not sizes or class names, so two integer types of different
      // length both fit.
      if (p->code == a->code)
        continue;
      if (type_resolve(p)->code != type_resolve(a)->code)
        return i + 1;
    }
  // A list ended by a null (after "...") takes any further arguments.
  if (!parameters[i])
    return 0;
  // The list ended in void, so an argument left over is a mismatch.
  return arguments[i] ? i + 1 : 0;
}

value_object *value_of_method (value_object **object, method_field_list *list, int j,
                               type_node *type, int)
{
  // Returns null when the method has no symbol, and in that case leaves the caller's object
  // untouched.
  method_field *method = &list->overloads[j];
  symbol *sym = method->physname ? find_symbol_by_name(method->physname, nullptr,
                                                       NAMESPACE_VARIABLE, nullptr, nullptr)
                                 : nullptr;
  if (!sym)
    return nullptr;
  value_object *function = value_new_of_type(method->type);
  // The function is represented by its address in program memory, the start of its block, or 0 if
  // the symbol has no block.
  function->lval = LVAL_IN_MEMORY;
  function->location.address = sym->value.function_block
                                 ? static_cast<uint32_t>(sym->value.function_block->start) : 0;
  function->section_hint = sym->section;
  // The object becomes the class in which the method was found, since that is the class its code
  // expects to work on.
  if (object && *object)
    *object = object_as_class(*object, type);
  return function;
}

value_object *value_of_virtual_method (value_object **object, method_field_list *list, int j,
                                       type_node *type, int)
{
  // Calls through the object's own table, so an override in a derived class is the one found. The
  // caller's object is replaced only at the very end, after the last check that can raise an
  // error.
  method_field *method = &list->overloads[j];
  int index = voffset_of(method) - 2;
  // This call has to come before vptr_basetype and vptr_fieldno are read, here and again for the
  // class chosen below.
  type_find_vptr_field(type);
  // The table is taken from the class recorded with the method, else from the base that holds the
  // table pointer, else from the type itself.
  type_node *context = method->fcontext ? method->fcontext : type_resolve(type)->vptr_basetype;
  if (!context)
    context = type;
  // The object must be seen as that class first, because the number of the table pointer field is
  // valid only there.
  value_object *target = object_as_class(*object, context);
  type_node *resolved = type_resolve(context);
  type_find_vptr_field(resolved);
  if (resolved->vptr_fieldno < 0)
    report_error("I'm confused:  virtual function table has bad type");
  value_object *table = value_ind(value_of_field(target, resolved->vptr_fieldno));
  value_object *entry = value_index(table, value_new_integer(builtin_int, index));
  type_node *entry_type = type_resolve(entry->type);
  value_object *function;
  // Tables come in two forms. A structure entry holds an object adjustment in field 0 and the
  // function in field 2; a plain pointer entry is the function itself and needs no adjustment.
  if (entry_type->code == TYPE_CODE_STRUCT)
    {
      int64_t delta = value_to_integer(value_of_field(entry, 0));
      if (delta)
        {
          // The method expects the object moved by delta bytes: 0x2000 with delta -8 becomes
          // 0x1ff8. An object in memory is looked at afresh from the new address, while for others
          // just the offset is moved.
          if (target->lval == LVAL_IN_MEMORY)
            target = value_at_address_lazy(target->type,
                                           static_cast<uint32_t>(target->location.address
                                                                 + target->offset + delta),
                                           target->section_hint);
          else
            target->offset += static_cast<int32_t>(delta);
        }
      function = value_of_field(entry, 2);
    }
  else if (entry_type->code == TYPE_CODE_PTR)
    function = entry;
  else
    report_error("I'm confused:  virtual function table has bad type");
  // The duplicate keeps the table entry itself unchanged. Its contents are fetched while it still
  // has the entry's type, and only then is it given the type of a pointer to the method.
  function = value_duplicate(function);
  value_contents(function);
  function->type = pointer_type_to(method->type);
  *object = target;
  return function;
}

value_object *search_struct_method (const char *name, value_object **object,
                                    value_object **arguments, int offset, int *static_flag,
                                    type_node *type)
{
  // There are three outcomes: a function, METHOD_FOUND_NOTHING_FITS when the name exists but no
  // overload takes the arguments, and null when the name is unknown. static_flag is only ever set
  // to 1 here, so the caller must clear it first.
  type = type_resolve(type);
  bool name_found = false;
  for (int i = method_list_count(type) - 1; i >= 0; i--)
    {
      method_field_list *list = method_list(type, i);
      if (method_list_name(list) != name)
        continue;
      name_found = true;
      // Without arguments there is nothing to choose an overload by.
      if (list->length > 1 && !arguments)
        report_error("cannot resolve overloaded method `%s'", name);
      for (int j = list->length - 1; j >= 0; j--)
        {
          // A stub has to be completed before its offset and parameter types are read; the method
          // pointer is taken afterwards.
          if (list->overloads[j].bits & METHOD_IS_STUB)
            method_stub_complete(type, i, j);
          method_field *method = &list->overloads[j];
          int is_static = voffset_of(method) == 1;
          type_node **parameters = method->type ? method->type->type_specific.arg_types : nullptr;
          // Overloads are tried from last to first, and the first that fits is used even if
          // another would match more closely.
          if (method_arguments_match(is_static, parameters, arguments) != 0)
            continue;
          if (voffset_of(method) > 1)
            return value_of_virtual_method(object, list, j, type, offset);
          if (is_static)
            *static_flag = 1;
          return value_of_method(object, list, j, type, offset);
        }
    }
  for (int i = base_class_count(type) - 1; i >= 0; i--)
    {
      type_node *base = type_resolve(type->fields[i].type);
      value_object *outside = nullptr;
      // The place of a virtual base can be worked out only from a real object. Without one, the
      // recorded field position is used.
      int base_offset = object && *object ? place_base_class(*object, offset, type, i, &outside)
                                          : offset + type->fields[i].bitpos / 8;
      value_object *found;
      if (outside)
        {
          // The search works on a separate pointer, so the caller's object changes to the
          // separately read base only if a method was really found there.
          value_object *copy = outside;
          found = search_struct_method(name, &copy, arguments, 0, static_flag, base);
          if (found && found != METHOD_FOUND_NOTHING_FITS)
            *object = copy;
        }
      else
        found = search_struct_method(name, object, arguments, base_offset, static_flag, base);
      // The name is remembered but the search goes on, since another base may have an overload
      // that fits.
      if (found == METHOD_FOUND_NOTHING_FITS)
        name_found = true;
      else if (found)
        return found;
    }
  return name_found ? METHOD_FOUND_NOTHING_FITS : nullptr;
}

int is_destructor_name_of_class (const char *name, type_node *type)
{
  // Gives 0 for a name without "~" and 1 for a match, while a wrong destructor name raises an
  // error instead of returning. Callers can therefore use it as a plain test.
  if (name[0] != '~')
    return 0;
  const char *owner = class_name(type_resolve(type));
  if (owner)
    {
      // Template arguments are left out of the comparison, so "~List" matches the class
      // "List<int>".
      size_t length = std::strcspn(owner, "<");
      if (std::strlen(name + 1) == length && std::strncmp(name + 1, owner, length) == 0)
        return 1;
    }
  report_error("name of destructor must equal name of class");
}

// ---- Member access ------------------------------------------------------------------

value_object *value_struct_elt (value_object **object, value_object **arguments,
                                const char *name, int *static_flag, const char *kind)
{
  // Follows pointers and references, however many, down to the object. On success the caller's
  // object is replaced by the one the member was found on, which may be a base class part.
  value_object *target = value_coerce(*object);
  for (;;)
    {
      type_node *resolved = type_resolve(target->type);
      if (resolved->code == TYPE_CODE_PTR)
        target = value_ind(target);
      else if (resolved->code == TYPE_CODE_REF)
        target = value_coerce_reference(target);
      else
        break;
    }
  type_node *type = type_resolve(target->type);
  if (type->code == TYPE_CODE_MEMBER)
    report_error("not implemented: member type in value_struct_elt");
  if (!is_aggregate(type))
    report_error("Attempt to extract a component of a value that is not a %s.", kind);
  *static_flag = 0;
  // Without arguments data members are looked up before methods; with arguments it is the other
  // way round.
  if (!arguments)
    {
      value_object *member = search_struct_member(name, target, 0, type, 0);
      if (member)
        {
          *object = target;
          return member;
        }
      if (is_destructor_name_of_class(name, type))
        report_error("Cannot get value of destructor");
      // A null argument array never fits a method, so a method with this name shows up as
      // METHOD_FOUND_NOTHING_FITS and gets the message about addresses.
      member = search_struct_method(name, &target, nullptr, 0, static_flag, type);
      if (member == METHOD_FOUND_NOTHING_FITS)
        report_error("Cannot take address of a method");
      if (!member)
        {
          if (method_list_count(type))
            report_error("There is no member or method named %s.", name);
          report_error("There is no member named %s.", name);
        }
      *object = target;
      return member;
    }
  if (is_destructor_name_of_class(name, type))
    {
      // Index 0 is the object, so anything at index 1 was given by the user.
      if (arguments[0] && arguments[1])
        report_error("destructor should not have any argument");
      int list = 0, overload = 0;
      value_object *destructor = nullptr;
      if (type_find_destructor(type, &list, &overload))
        destructor = value_of_method(&target, method_list(type, list), overload, type, 0);
      if (!destructor)
        report_error("could not find destructor function named %s.", name);
      *object = target;
      return destructor;
    }
  value_object *member = search_struct_method(name, &target, arguments, 0, static_flag, type);
  if (member == METHOD_FOUND_NOTHING_FITS)
    report_error("Argument list of %s mismatch with component in the structure.", name);
  if (!member)
    {
      // No method has this name, but a data member may, for instance a pointer to a function that
      // is being called.
      member = search_struct_member(name, target, 0, type, 0);
      if (!member)
        report_error("Structure has no component named %s.", name);
    }
  *object = target;
  return member;
}

int struct_has_field_or_method (type_node *type, const char *name)
{
  // Works on types alone and needs no value, so nothing is read from the program. Base classes are
  // searched last, by recursion.
  type = type_resolve(type);
  int bases = base_class_count(type);
  for (int i = type->nfields - 1; i >= bases; i--)
    if (type->fields[i].name && std::strcmp(type->fields[i].name, name) == 0)
      return 1;
  if (name[0] == '~')
    {
      int list = 0, overload = 0;
      if (type_find_destructor(type, &list, &overload))
        return 1;
    }
  for (int i = method_list_count(type) - 1; i >= 0; i--)
    if (method_list_name(method_list(type, i)) == name)
      return 1;
  for (int i = bases - 1; i >= 0; i--)
    if (struct_has_field_or_method(type->fields[i].type, name))
      return 1;
  return 0;
}

int check_field (value_object *value, const char *name)
{
  value = value_coerce(value);
  type_node *type = type_resolve(value->type);
  // Pointers and references are followed in the type only, so a bad pointer does no harm to the
  // test.
  while (type->code == TYPE_CODE_PTR || type->code == TYPE_CODE_REF)
    type = type_resolve(type->target_type);
  if (type->code == TYPE_CODE_MEMBER)
    report_error("not implemented: member type in check_field");
  if (!is_aggregate(type))
    report_error("Internal error: `this' is not an aggregate");
  return struct_has_field_or_method(type, name);
}

// ---- Pointers to members ------------------------------------------------------------

value_object *value_struct_elt_for_reference (type_node *domain, int offset, type_node *current,
                                              const char *name, type_node *instance)
{
  // current moves down into the base classes while domain stays the class the pointer to member
  // belongs to. offset gathers the distance between the two.
  type_node *type = type_resolve(current);
  if (!is_aggregate(type))
    report_error("Internal error: non-aggregate type to value_struct_elt_for_reference");
  int bases = base_class_count(type);
  for (int i = type->nfields - 1; i >= bases; i--)
    {
      const type_field &field = type->fields[i];
      if (!field.name || std::strcmp(field.name, name) != 0)
        continue;
      // A static member has no place inside the object, so the member itself is returned instead
      // of an offset.
      if (field.bitsize < 0)
        {
          value_object *member = value_of_static_member(type, i);
          if (!member)
            report_error("Internal error: could not find static variable %s", name);
          return member;
        }
      // The result is a byte offset, which cannot name single bits.
      if (field.bitsize > 0)
        report_error("pointers to bitfield members not allowed");
      // The number stored is the byte offset from the start of domain: a field at bit 32 of a base
      // at 8 gives 12.
      return value_new_integer(reference_type_to(member_type_of(field.type, domain)),
                               offset + field.bitpos / 8);
    }
  if (name[0] == '~' && is_destructor_name_of_class(name, type))
    report_error("member pointers to destructors not implemented yet");
  if (instance)
    {
      // Pointers are stripped because the overloads below are compared by method type, not by
      // pointer to method.
      instance = type_resolve(instance);
      while (instance->code == TYPE_CODE_PTR)
        instance = type_resolve(instance->target_type);
    }
  for (int i = method_list_count(type) - 1; i >= 0; i--)
    {
      method_field_list *list = method_list(type, i);
      if (method_list_name(list) != name)
        continue;
      int j = 0;
      if (!instance)
        {
          if (list->length > 1)
            report_error("non-unique member `%s' requires type instantiation", name);
        }
      else
        {
          // An overload matches only if its resolved type is the very same record as the requested
          // one.
          for (j = list->length - 1; j >= 0; j--)
            if (list->overloads[j].type && type_resolve(list->overloads[j].type) == instance)
              break;
          if (j < 0)
            report_error("no member function matches that type instantiation");
        }
      if (list->overloads[j].bits & METHOD_IS_STUB)
        method_stub_complete(type, i, j);
      method_field *method = &list->overloads[j];
      // A virtual method is represented by its table index with 2 to the power 31 added, which
      // keeps it apart from small member offsets. An offset value of 5 gives index 3 and the
      // number 2147483651.
      if (voffset_of(method) > 1)
        return value_new_integer(reference_type_to(member_type_of(method->type, domain)),
                                 static_cast<int64_t>(voffset_of(method) - 2) + (int64_t(1) << 31));
      // Other methods have a fixed address, so the value of the function's symbol is returned, or
      // null without a symbol.
      symbol *sym = method->physname ? find_symbol_by_name(method->physname, nullptr,
                                                           NAMESPACE_VARIABLE, nullptr, nullptr)
                                     : nullptr;
      if (!sym)
        return nullptr;
      return value_of_symbol_in_block(sym, nullptr);
    }
  for (int i = bases - 1; i >= 0; i--)
    {
      // A virtual base has no fixed distance without an object, so it adds nothing.
      int base_offset = base_is_virtual(type, i) ? 0 : type->fields[i].bitpos / 8;
      if (value_object *found = value_struct_elt_for_reference(domain, offset + base_offset,
                                                               type->fields[i].type, name,
                                                               instance))
        return found;
    }
  return nullptr;
}

// ---- `this` -------------------------------------------------------------------------

value_object *value_of_this_argument (int complain)
{
  // complain governs only the two last failures, a function without `this` and an unreadable one,
  // where 0 gives null. A missing frame, function or argument list raises an error in either case.
  if (!selected_frame)
    report_error("no frame selected");
  symbol *function = function_of_frame(selected_frame);
  if (!function)
    report_error("no `this' in nameless context");
  const block *b = function->value.function_block;
  if (!b || b->symbol_count == 0)
    report_error("no args, no `this'");
  symbol *self = nullptr;
  for (int i = 0; i < b->symbol_count && !self; i++)
    if (b->symbols[i]->name && std::strcmp(b->symbols[i]->name, "this") == 0)
      self = b->symbols[i];
  if (!self)
    {
      if (complain)
        report_error("current stack frame not in method");
      return nullptr;
    }
  // The value is read in the selected frame, so the result changes when the user selects another.
  value_object *value = symbol_value_in_frame(self, selected_frame);
  if (!value && complain)
    report_error("`this' argument at unknown address");
  return value;
}

// ---- Complete objects ---------------------------------------------------------------

// The most entries the complete-object search reads from one virtual table.
constexpr int64_t VTABLE_ENTRY_LIMIT = 1024;

value_object *value_full_object_from_vtable (value_object *pointer, type_node *type)
{
  // Finds the class of the whole object by way of its virtual table, then moves the pointer to the
  // start of that object and gives it the new type. The type must have a table pointer, which
  // value_full_object checks before calling.
  type = type_resolve(type);
  type_find_vptr_field(type);
  type_node *base = type->vptr_basetype ? type->vptr_basetype : type;
  // The table pointer's field number belongs to the base that holds it, so the pointer is
  // converted to that base first, unless the type is itself that base.
  value_object *as_base = type_resolve(base) == type
                            ? pointer : value_convert_to_type(pointer_type_to(base), pointer);
  type_node *resolved_base = type_resolve(base);
  type_find_vptr_field(resolved_base);
  value_object *object = value_ind(as_base);
  value_object *table_pointer = value_of_field(object, resolved_base->vptr_fieldno);
  value_object *table = value_ind(table_pointer);
  uint32_t table_address = static_cast<uint32_t>(value_to_address(table_pointer));

  // The linker symbol at the table's address shows whether this is a virtual table, and its name
  // may supply the class.
  msymbol *minimal = msymbol_at_pc(table_address);
  const char *table_name = minimal ? minimal->name : nullptr;
  // Accepts "_VT" or "_vt" followed by a marker character. The tests run left to right and stop at
  // the first wrong character, so a short name is not read past its end.
  if (!table_name || table_name[0] != '_'
      || !((table_name[1] == 'V' && table_name[2] == 'T') || (table_name[1] == 'v' && table_name[2] == 't'))
      || !cplus_marker_test(table_name[3]))
    {
      type_node *target = type_resolve(pointer->type)->target_type;
      // What the pointer leads to is not a known table, so the same address is returned under the
      // type name "suspicious *". The type is a fresh record, because renaming the original would
      // change every value that shares it.
      type_node *suspicious = new_type_record(nullptr);
      *suspicious = *type_resolve(pointer->type);
      suspicious->name = "suspicious *";
      suspicious->target_type = target;
      // The copied links to derived pointer and reference types belong to the original record and
      // must not be shared.
      suspicious->pointer_type = nullptr;
      suspicious->reference_type = nullptr;
      value_object *copy = value_duplicate(pointer);
      copy->type = suspicious;
      return copy;
    }

  // With structure entries, entry 0 holds the number of entries in field 2. A table of plain
  // pointers has no such count, so the scan is skipped and the class name comes from the table's
  // symbol.
  value_object *first = value_index(table, value_new_integer(builtin_int, 0));
  int64_t count = type_resolve(first->type)->code == TYPE_CODE_STRUCT
                    ? value_to_integer(value_of_field(first, 2)) : 0;
  // The count comes from program memory: a damaged table must not make the scan run on.
  if (count > VTABLE_ENTRY_LIMIT)
    count = VTABLE_ENTRY_LIMIT;
  value_object *winner = nullptr;
  int64_t best = 0;
  for (int64_t i = 1; i <= count; i++)
    {
      value_object *entry = value_index(table, value_new_integer(builtin_int, i));
      if (type_resolve(entry->type)->code != TYPE_CODE_STRUCT)
        break;
      int64_t delta = value_to_integer(value_of_field(entry, 0));
      // Looks for the lowest adjustment that is not positive, the later entry winning a tie. With
      // 0, -8, -4 and -8 the fourth entry is chosen and best is -8.
      if (delta <= 0 && (!winner || delta <= best))
        {
          winner = entry;
          best = delta;
        }
    }
  std::string name;
  if (winner)
    {
      // The winning entry's function names the class: "Shape::draw(int)" is cut at the first colon
      // and leaves "Shape".
      symbol *function = function_at_pc(static_cast<target_address>(
        value_to_address(value_of_field(winner, 2))));
      char *demangled = function ? demangle_name(function->name, DEMANGLE_OPT_QUALIFIERS) : nullptr;
      name = demangled ? demangled : function ? function->name : "";
      // free accepts null, so a failed demangling needs no separate case.
      std::free(demangled);
      size_t colon = name.find(':');
      if (colon != std::string::npos)
        name.resize(colon);
    }
  else
    name = table_name + 4;
  symbol *class_symbol = find_symbol_by_name(name.c_str(), nullptr, NAMESPACE_VARIABLE, nullptr,
                                             nullptr);
  if (!class_symbol)
    report_error("could not find type declaration for `%s'", name.c_str());
  value_object *result = pointer;
  // The pointer is turned into an integer first so that best is added in bytes, not in whole
  // objects: 0x2008 and -8 give 0x2000.
  if (winner)
    result = value_sum(value_convert_to_type(builtin_int, pointer), value_new_integer(builtin_int, best));
  // The duplicate is given the new type so that the caller's pointer keeps its own.
  result = value_duplicate(result);
  result->type = pointer_type_to(class_symbol->type);
  return result;
}

value_object *value_full_object (value_object *pointer, type_node *type)
{
  type = type_resolve(type);
  type_find_vptr_field(type);
  // Without a virtual table pointer the complete class cannot be found out, and null tells the
  // caller so.
  if (type->vptr_fieldno < 0)
    return nullptr;
  return value_full_object_from_vtable(pointer, type);
}

value_object *find_virtual_method_by_index (value_object **object, type_node *type, int index)
{
  // index counts table entries as value_of_virtual_method does, two less than the stored offset.
  // Only the methods of this class itself are searched, not those of its bases; null means none
  // has that index.
  type = type_resolve(type);
  for (int i = method_list_count(type) - 1; i >= 0; i--)
    {
      method_field_list *list = method_list(type, i);
      for (int j = list->length - 1; j >= 0; j--)
        if (voffset_of(&list->overloads[j]) > 1 && voffset_of(&list->overloads[j]) - 2 == index)
          return value_of_virtual_method(object, list, j, type, 0);
    }
  return nullptr;
}
