// readers/dwarf2_types.cpp: type dies of a DWARF 2 unit into type nodes: the lookups
// through DW_AT_type, the per-unit fundamental types, and one builder per kind of type die
// (aggregates with fields, base classes and methods, enumerations, arrays, pointers,
// references, member pointers, strings, functions, typedefs, base types).  Each type die is
// built once: its node is kept in the die.  A die asked for while its own type is being
// built (a typedef or array chain leading back to itself) is refused instead of recursing.
// Divisions: complaints; lookups; aggregates; other builders; dispatch.
#include "readers/dwarf2.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "lang/lang.h"

// Builds the type node of a die on first demand and stores it in the die for later callers. A
// lookup through DW_AT_type passes type_of_referenced_die and dwarf2_type_of_die to read_type_die,
// which picks the builder; builders look up the types they consist of, so the calls recurse along
// the references. dwarf2_handle_die enters many of the same builders directly, and whichever path
// comes first does the work. Aggregates and enumerations store their node before reading children,
// while builders that must look up another type first mark the die as in progress. Fields and
// methods are gathered in vectors and then copied into memory allocated for the type.
static complaint unexpected_tag_complaint = { "unexepected tag in read_type_die: '%s'", 0, nullptr };
static complaint accessibility_complaint = { "unsupported accessibility %d", 0, nullptr };
static complaint static_member_complaint = { "unrecognized static data member name '%s'", 0, nullptr };
static complaint method_type_complaint = { "member function type missing for '%s'", 0, nullptr };
static complaint vptr_complaint = {
  "virtual function table pointer not found when defining class '%s'", 0, nullptr
};
static complaint bounds_form_complaint = { "non-constant array bounds form '%s' ignored", 0, nullptr };
static complaint const_qualifier_complaint = { "type qualifier 'const' ignored", 0, nullptr };
static complaint volatile_qualifier_complaint = { "type qualifier 'volatile' ignored", 0, nullptr };
static complaint encoding_complaint = { "unsupported DW_AT_encoding: '%s'", 0, nullptr };

// ---- Lookups --------------------------------------------------------------------------------

type_node *dwarf2_unit_fundamental_type (objfile *o, int id)
{
  if (id < 0 || id >= FUND_TYPE_COUNT)
    report_error("Dwarf Error: internal error - invalid fundamental type id %d.", id);
  // The slot is a reference into the shared state, so filling it below also fills the cache.
  // handle_unit_die empties the cache at the start of a unit, because the result depends on that
  // unit's language.
  type_node *&slot = dwarf2_state.fundamental_types[id];
  if (!slot)
    {
      // A unit in a language without fundamental types of its own (unknown, Modula-2 and
      // the other codes the reader does not know) gets C's.
      const language_vector *l = dwarf2_state.language_record;
      if (!l || l->id == LANG_UNKNOWN || l->id == LANG_AUTO)
        l = language_vector_of_id(LANG_C);
      slot = l && l->make_fundamental_type ? l->make_fundamental_type(o, id)
                                           : fundamental_type_for_objfile(o, id);
    }
  return slot;
}

static type_node *type_of_referenced_die (dwarf2_die *die, dwarf2_attribute *a, objfile *o,
                                          const char *problem)
{
  uint32_t offset = dwarf2_reference_offset(a);
  dwarf2_die *target = dwarf2_die_at_offset(offset);
  // report_error must not return here or below, since the target is used right after the test.
  if (!target)
    report_error("Dwarf Error: Cannot find referent at offset %d.", static_cast<int>(offset));
  // This is where a loop is caught. For a typedef A that names B while B names A, building A asks
  // for B, B asks for A, and A is in progress without a type. A target that already has its node
  // passes, even if its members are still being read.
  if (!target->type && target->type_in_progress)
    {
      dwarf2_print_die(die);
      report_error("%s", problem);
    }
  type_node *t = dwarf2_type_of_die(target, o);
  if (!t)
    {
      dwarf2_print_die(target);
      report_error("%s", problem);
    }
  return t;
}

type_node *dwarf2_type_from_attribute (dwarf2_die *die, objfile *o)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_type);
  // DWARF leaves the attribute out for void, so the absence is an answer and not an error: a
  // function returning nothing and the target of a "void *" both get the void type this way.
  if (!a)
    return dwarf2_unit_fundamental_type(o, FUND_VOID);
  return type_of_referenced_die(die, a, o, "Dwarf Error: Problem turning type die at offset into vorn type.");
}

type_node *dwarf2_containing_type_of (dwarf2_die *die, objfile *o)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_containing_type);
  // Unlike DW_AT_type, this attribute has no default, so callers that can do without it test for
  // it first.
  if (!a)
    report_error("Dwarf Error: Problem turning containing type into vorn type.");
  return type_of_referenced_die(die, a, o, "Dwarf Error: Problem turning containing type into vorn type.");
}

type_node *dwarf2_type_of_die (dwarf2_die *die, objfile *o)
{
  // A tag that read_type_die cannot handle, or a die already in progress, leaves the type null and
  // ends in the error below, so a normal return is never null.
  if (!die->type && !die->type_in_progress)
    read_type_die(die, o);
  if (!die->type)
    {
      dwarf2_print_die(die);
      report_error("Dwarf Error: Cannot find type of die.");
    }
  return die->type;
}

// Marks a die's type as being built.  "begun" is false when the die already has its type
// or is being built further up.  The mark stays: every builder ends by storing the type,
// which the checks look at first, and an error frees the dies before it unwinds.
struct build_guard {
  bool begun;
  explicit build_guard (dwarf2_die *d) : begun(!d->type && !d->type_in_progress)
  {
    if (begun)
      d->type_in_progress = 1;
  }
};

static const char *die_name (dwarf2_die *die)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_name);
  return a ? a->string : nullptr;
}

static bool is_big_endian () { return dwarf2_state.big_endian; }

// ---- Aggregates -----------------------------------------------------------------------------

struct field_entry {
  // 1 is public, 2 protected and 3 private, as install_fields reads them; other values draw a
  // complaint there.
  int accessibility;
  // Both 1 and 2 count as virtual, and this is looked at only for base classes.
  int virtuality;
  int32_t bitpos;
  // The width of a bit field; 0 stands for an ordinary member and -1 for a static one.
  int32_t bitsize;
  type_node *type;
  const char *name;
};

struct field_collection {
  std::vector<field_entry> fields;
  // install_fields takes the first base_count entries of the vector as the base classes, so
  // inheritance dies have to come before the other fields.
  int base_count = 0;
  bool not_public = false;
};

struct method_entry {
  const char *physname;
  type_node *type;
  type_node *fcontext;
  // Flag bits lie below METHOD_VOFFSET_SHIFT. The number above it is 0 for an ordinary method, 1
  // for a static one, and the table index plus 2 for a virtual one.
  uint32_t bits;
};

struct method_list_entry {
  std::string name;
  std::vector<method_entry> methods;
};

static void collect_field (dwarf2_die *die, field_collection *list, objfile *o)
{
  field_entry f {};
  // A die without DW_AT_accessibility is private if it is a base class and public otherwise.
  f.accessibility = die->tag == DW_TAG_inheritance ? 3 : 1;
  if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_accessibility))
    f.accessibility = static_cast<int>(a->value);
  f.virtuality = static_cast<int>(dwarf2_die_number(die, DW_AT_virtuality, 0));
  int bits_per_byte = dwarf2_state.bits_per_byte ? dwarf2_state.bits_per_byte : 8;
  if (die->tag == DW_TAG_member)
    {
      f.type = dwarf2_type_from_attribute(die, o);
      f.bitsize = static_cast<int32_t>(dwarf2_die_number(die, DW_AT_bit_size, 0));
      if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_data_member_location))
        f.bitpos = static_cast<int32_t>(dwarf2_eval_location(a->block, o) * bits_per_byte);
      // DW_AT_bit_offset counts from the most significant bit of the storage unit. Big-endian
      // positions count the same way, so it is simply added. On little-endian it is turned round:
      // a 5-bit field in a 4-byte unit with bit offset 24 gets 32 - 24 - 5 = 3. The field's size
      // has to be read before this step.
      if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_bit_offset))
        {
          int32_t bit_offset = static_cast<int32_t>(a->value);
          if (is_big_endian())
            f.bitpos += bit_offset;
          else
            {
              int64_t byte_size = static_cast<int64_t>(
                dwarf2_die_number(die, DW_AT_byte_size, static_cast<uint64_t>(f.type ? f.type->length : 0)));
              f.bitpos += static_cast<int32_t>(byte_size * bits_per_byte - bit_offset - f.bitsize);
            }
        }
      const char *name = die_name(die);
      f.name = arena_copy_string(&o->type_arena, name ? name : "");
      // A member made by the compiler is recorded as private whatever its own accessibility says,
      // which also causes the access bits to be allocated.
      if (dwarf2_die_flag(die, DW_AT_artificial))
        f.accessibility = 3;
    }
  else if (die->tag == DW_TAG_variable)
    {
      const char *physname = dwarf2_die_symbol_name(die);
      if (!physname)
        return;
      const char *field_name = nullptr;
      // The member name is what follows the first marker character: where '$' is a marker,
      // "_3foo$bar" gives "bar". Without one the field is kept under an empty name after a
      // complaint, while a die with no symbol name at all is dropped.
      for (const char *p = physname; *p; p++)
        if (cplus_marker_test(*p))
          {
            field_name = p + 1;
            break;
          }
      if (!field_name)
        {
          report_complaint(&static_member_complaint, physname);
          field_name = "";
        }
      // A static member: bit size -1 marks it (the field record has no word for the
      // member's full name on this host).
      f.bitsize = -1;
      f.bitpos = 0;
      f.type = dwarf2_type_from_attribute(die, o);
      f.name = arena_copy_string(&o->type_arena, field_name);
    }
  else
    {
      if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_data_member_location))
        f.bitpos = static_cast<int32_t>(dwarf2_eval_location(a->block, o) * bits_per_byte);
      f.bitsize = 0;
      f.type = dwarf2_type_from_attribute(die, o);
      // A base class is named after its type, not after the die, and its position is that of the
      // base part inside the object.
      const char *name = f.type ? type_display_name(f.type) : nullptr;
      f.name = name ? name : "";
      list->base_count++;
    }
  // One entry that is not public is enough to make install_fields allocate access bits for the
  // whole list.
  if (f.accessibility != 1)
    list->not_public = true;
  list->fields.push_back(f);
}

static void install_fields (type_node *t, field_collection *list)
{
  int count = static_cast<int>(list->fields.size());
  t->nfields = static_cast<int16_t>(count);
  t->fields = static_cast<type_field *>(type_alloc(t, count * sizeof(type_field)));
  std::memset(t->fields, 0, count * sizeof(type_field));
  cplus_part *part = nullptr;
  // A plain structure with public fields and no bases gets no C++ part here, so part stays null
  // and the later uses are guarded by the same two conditions.
  if (list->not_public || list->base_count)
    {
      type_add_cplus_part(t);
      part = t->type_specific.cplus_stuff;
    }
  if (list->not_public)
    {
      // Field i is bit i % 8 of byte i / 8, so field 10 is bit 2 of byte 1. The size leaves a
      // spare byte when count is a multiple of 8, and the memory is cleared because bits are only
      // ever set below.
      size_t bytes = count / 8 + 1;
      part->private_field_bits = static_cast<unsigned char *>(type_alloc(t, bytes));
      part->protected_field_bits = static_cast<unsigned char *>(type_alloc(t, bytes));
      part->absent_field_bits = static_cast<unsigned char *>(type_alloc(t, bytes));
      std::memset(part->private_field_bits, 0, bytes);
      std::memset(part->protected_field_bits, 0, bytes);
      std::memset(part->absent_field_bits, 0, bytes);
    }
  if (list->base_count)
    {
      size_t bytes = list->base_count / 8 + 1;
      part->virtual_field_bits = static_cast<unsigned char *>(type_alloc(t, bytes));
      std::memset(part->virtual_field_bits, 0, bytes);
      part->n_baseclasses = static_cast<int16_t>(list->base_count);
    }
  for (int i = 0; i < count; i++)
    {
      const field_entry &f = list->fields[i];
      t->fields[i] = { f.bitpos, f.bitsize, f.type, f.name };
      if (list->not_public)
        {
          if (f.accessibility == 2)
            part->protected_field_bits[i / 8] |= static_cast<unsigned char>(1 << (i % 8));
          else if (f.accessibility == 3)
            part->private_field_bits[i / 8] |= static_cast<unsigned char>(1 << (i % 8));
          else if (f.accessibility != 1)
            report_complaint(&accessibility_complaint, f.accessibility);
        }
      // The virtual bits cover base classes alone, so the index test also keeps the write inside
      // that smaller array.
      if (i < list->base_count && (f.virtuality == 1 || f.virtuality == 2))
        part->virtual_field_bits[i / 8] |= static_cast<unsigned char>(1 << (i % 8));
    }
}

// Where the method name ends in a mangled name: the "__" after the leading underscores
// (with "___" the name keeps one underscore); null when there is none.
static const char *method_name_end (const char *name)
{
  // Leading underscores belong to the name: "__eq__3Bar" is searched from "eq", which ends the
  // name after "__eq". Searching from the start would find an empty name.
  const char *p = name;
  while (*p == '_')
    p++;
  const char *found = std::strstr(p, "__");
  if (!found)
    return nullptr;
  // In "foo___3Bar" the first match is one character early; moving on by one gives "foo_".
  if (found[2] == '_')
    found++;
  return found;
}

static void collect_method (dwarf2_die *die, type_node *class_type, std::vector<method_list_entry> *lists,
                            objfile *o)
{
  const char *name = dwarf2_die_symbol_name(die);
  if (!name)
    return;
  std::string list_name;
  // Constructors look like "__3foo", with a digit, Q or t starting the class part, and destructors
  // like "_$_3foo" where '$' is a marker. An operator such as "__eq__3foo" fits neither form.
  // Testing name[1] first keeps name[2] from being read past a short name.
  bool structor = (name[0] == '_' && name[1] == '_'
                   && ((name[2] >= '0' && name[2] <= '9') || name[2] == 'Q' || name[2] == 't'))
                  || (name[0] == '_' && name[1] && cplus_marker_test(name[1]) && name[2] == '_');
  if (structor)
    {
      if (class_type->tagname)
        {
          // Template arguments are cut off, so the structors of "vec<int>" are listed under "vec".
          const char *angle = std::strchr(class_type->tagname, '<');
          list_name = angle ? std::string(class_type->tagname, angle) : std::string(class_type->tagname);
        }
    }
  else
    {
      const char *end = method_name_end(name);
      // A name without the "__" separator is not a mangled method name and is left out of the
      // class.
      if (!end)
        return;
      list_name.assign(name, end);
    }
  method_list_entry *list = nullptr;
  for (auto &l : *lists)
    if (l.name == list_name)
      list = &l;
  if (!list)
    {
      lists->push_back({ list_name, {} });
      // The pointer is taken after the push, because growing the vector may move its elements.
      // Nothing is added to lists after this point, so it stays valid to the end.
      list = &lists->back();
    }
  method_entry m {};
  m.physname = arena_copy_string(&o->type_arena, name);
  m.type = new_type_record(o);
  type_node *function = die->type;
  if (function && function->code == TYPE_CODE_FUNC)
    {
      int count = function->nfields;
      bool varargs = (function->flags & TYPE_FLAG_VARARGS) != 0;
      auto **args = static_cast<type_node **>(type_alloc(m.type, (count + 1) * sizeof(type_node *)));
      for (int i = 0; i < count; i++)
        args[i] = function->fields[i].type;
      // The argument list carries its own end: void closes a fixed list and null an open one. A
      // method taking this and an int is stored as this, int, void.
      args[count] = varargs ? nullptr : dwarf2_unit_fundamental_type(o, FUND_VOID);
      type_make_method(m.type, class_type, function->target_type, args);
      // dwarf2_build_function_type keeps the artificial flag of a parameter in its bitpos. If the
      // first parameter is not artificial there is no hidden this, so the method is marked static
      // with the number 1.
      if (count == 0 || function->fields[0].bitpos == 0)
        m.bits |= 1u << METHOD_VOFFSET_SHIFT;
    }
  else
    report_complaint(&method_type_complaint, name);
  if (dwarf2_die_attribute(die, DW_AT_containing_type))
    m.fcontext = dwarf2_containing_type_of(die, o);
  uint64_t accessibility = dwarf2_die_number(die, DW_AT_accessibility, 1);
  if (accessibility == 2)
    m.bits |= METHOD_IS_PROTECTED;
  else if (accessibility == 3)
    m.bits |= METHOD_IS_PRIVATE;
  if (dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_vtable_elem_location))
    {
      uint64_t index = dwarf2_eval_location(a->block, o);
      // The mask keeps the flag bits and replaces the number above them. Adding 2 keeps table
      // index 0, stored as 2, apart from the ordinary and static marks.
      m.bits = (m.bits & ((1u << METHOD_VOFFSET_SHIFT) - 1))
               | (static_cast<uint32_t>(index + 2) << METHOD_VOFFSET_SHIFT);
    }
  list->methods.push_back(m);
}

static void install_methods (type_node *t, std::vector<method_list_entry> *lists)
{
  // install_fields may already have filled the C++ part. Its base class count is read again after
  // this call, so the part has to survive it.
  type_add_cplus_part(t);
  cplus_part *part = t->type_specific.cplus_stuff;
  int count = static_cast<int>(lists->size());
  part->fn_fieldlists = static_cast<method_field_list *>(type_alloc(t, count * sizeof(method_field_list)));
  int total = 0;
  for (int i = 0; i < count; i++)
    {
      method_list_entry &l = (*lists)[i];
      method_field_list &out = part->fn_fieldlists[i];
      out.name = arena_copy_string(&t->objfile->type_arena, l.name.c_str());
      out.length = static_cast<int>(l.methods.size());
      out.overloads = static_cast<method_field *>(type_alloc(t, out.length * sizeof(method_field)));
      for (int j = 0; j < out.length; j++)
        out.overloads[j] = { l.methods[j].physname, l.methods[j].type, l.methods[j].fcontext,
                             l.methods[j].bits };
      total += out.length;
    }
  part->nfn_fields = static_cast<int16_t>(count);
  part->nfn_fields_total = total;
}

void dwarf2_build_aggregate_type (dwarf2_die *die, objfile *o)
{
  if (die->type || die->type_in_progress)
    return;
  type_code code = die->tag == DW_TAG_union_type ? TYPE_CODE_UNION : TYPE_CODE_STRUCT;
  type_node *t = type_create(code, static_cast<int>(dwarf2_die_number(die, DW_AT_byte_size, 0)), 0,
                             nullptr, o);
  if (const char *name = die_name(die))
    t->tagname = arena_copy_string(&o->type_arena, name);
  // The node is stored before the children are read, so a structure holding a pointer to itself
  // finds this type instead of being refused. Its fields are not there yet, so code reached from
  // the children must not rely on them.
  die->type = t;
  if (!die->has_children)
    {
      // Without children there is nothing to fill in, so the type is left as a stub of the given
      // size and no symbol is made for it.
      t->flags |= TYPE_FLAG_STUB;
      return;
    }
  field_collection fields;
  std::vector<method_list_entry> methods;
  for (dwarf2_die *child = die->next; child && child->tag != 0; child = dwarf2_next_sibling(child))
    switch (child->tag)
      {
      case DW_TAG_member:
      case DW_TAG_variable:
      case DW_TAG_inheritance:
        collect_field(child, &fields, o);
        break;
      case DW_TAG_subprogram:
        // This has to run before collect_method, which reads the function type from the die. It
        // also makes the symbol of a method that has a code range.
        dwarf2_handle_die(child, o);
        collect_method(child, t, &methods, o);
        break;
      default:
        dwarf2_handle_die(child, o);
        break;
      }
  if (!fields.fields.empty())
    install_fields(t, &fields);
  if (!methods.empty())
    {
      install_methods(t, &methods);
      if (dwarf2_die_attribute(die, DW_AT_containing_type))
        {
          type_node *holder = dwarf2_containing_type_of(die, o);
          t->vptr_basetype = holder;
          // The class holds its own table pointer, so the field is looked for among its members,
          // from the last back to the first one after the bases. For any other holder the field
          // number is copied from that type.
          if (holder == t)
            {
              int first = t->type_specific.cplus_stuff->n_baseclasses;
              bool found = false;
              for (int i = t->nfields - 1; i >= first; i--)
                {
                  const char *n = t->fields[i].name;
                  if (n && std::strncmp(n, "_vptr", 5) == 0 && cplus_marker_test(n[5]))
                    {
                      t->vptr_fieldno = i;
                      found = true;
                      break;
                    }
                }
              if (!found)
                report_complaint(&vptr_complaint, t->tagname ? t->tagname : "");
            }
          else
            t->vptr_fieldno = holder->vptr_fieldno;
        }
    }
  // The early return at the top means that this runs once per die, whether the die was reached by
  // the walk or through a reference.
  dwarf2_make_symbol(die, t, o);
}

// ---- Other builders -------------------------------------------------------------------------

void dwarf2_build_enum_type (dwarf2_die *die, objfile *o)
{
  if (die->type || die->type_in_progress)
    return;
  type_node *t = type_create(TYPE_CODE_ENUM, static_cast<int>(dwarf2_die_number(die, DW_AT_byte_size, 0)),
                             0, nullptr, o);
  if (const char *name = die_name(die))
    t->tagname = arena_copy_string(&o->type_arena, name);
  // Stored early, since the enumerators made below take this type for their symbols.
  die->type = t;
  std::vector<type_field> fields;
  bool negative = false;
  if (die->has_children)
    for (dwarf2_die *child = die->next; child && child->tag != 0; child = dwarf2_next_sibling(child))
      {
        if (child->tag != DW_TAG_enumerator || !die_name(child))
          {
            dwarf2_handle_die(child, o);
            continue;
          }
        dwarf2_make_symbol(child, t, o);
        // DW_FORM_sdata values come sign-extended from the decoder.
        int64_t value = static_cast<int64_t>(dwarf2_die_number(child, DW_AT_const_value, 0));
        if (value < 0)
          negative = true;
        // An enumeration constant has no position, so its value is kept in the bitpos slot of the
        // field.
        fields.push_back({ static_cast<int32_t>(value), 0, nullptr,
                           arena_copy_string(&o->type_arena, die_name(child)) });
      }
  // One negative value makes the enumeration signed; an empty one counts as unsigned.
  if (!negative)
    t->flags |= TYPE_FLAG_UNSIGNED;
  if (!fields.empty())
    {
      t->nfields = static_cast<int16_t>(fields.size());
      t->fields = static_cast<type_field *>(type_alloc(t, fields.size() * sizeof(type_field)));
      std::memcpy(t->fields, fields.data(), fields.size() * sizeof(type_field));
    }
  dwarf2_make_symbol(die, t, o);
}

// A bound of a subrange: only constant forms count.
static int64_t array_bound (dwarf2_die *die, unsigned name, int64_t fallback, bool upper)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, name);
  if (!a)
    return fallback;
  switch (a->form)
    {
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_udata:
      return static_cast<int64_t>(a->value);
    case DW_FORM_sdata:
      return static_cast<int64_t>(a->value);
    default:
      // An upper bound given as a block is worked out at run time, so it becomes -1 without a
      // complaint. With a lower bound of 0 that is an empty range, the same as for a missing upper
      // bound.
      if (upper && a->form == DW_FORM_block1)
        return -1;
      report_complaint(&bounds_form_complaint, dwarf2_form_text(a->form));
      return upper ? 1 : 0;
    }
}

void dwarf2_build_array_type (dwarf2_die *die, objfile *o)
{
  // The node cannot exist before its element type is known, so the mark stands in for it while
  // that type is looked up.
  build_guard guard(die);
  if (!guard.begun)
    return;
  type_node *element = dwarf2_type_from_attribute(die, o);
  std::vector<type_node *> ranges;
  if (die->has_children)
    for (dwarf2_die *child = die->next; child && child->tag != 0; child = dwarf2_next_sibling(child))
      {
        if (child->tag != DW_TAG_subrange_type)
          continue;
        type_node *index = dwarf2_type_from_attribute(child, o);
        int64_t low = array_bound(child, DW_AT_lower_bound, dwarf2_state.language == LANG_FORTRAN ? 1 : 0, false);
        int64_t high = array_bound(child, DW_AT_upper_bound, -1, true);
        ranges.push_back(type_new_range(nullptr, index, low, high));
      }
  // An array die without subranges gets the range 0 to -1, which stands for an unknown length.
  if (ranges.empty())
    ranges.push_back(type_new_range(nullptr, dwarf2_unit_fundamental_type(o, FUND_INT), 0, -1));
  type_node *t = element;
  // The last range is applied first, because it lies next to the element. For "int a[2][3]" this
  // makes an array of 3 ints and then an array of 2 of those. The decrement inside the test keeps
  // the unsigned index from wrapping in the body.
  for (size_t i = ranges.size(); i-- > 0;)
    t = type_new_array(nullptr, t, ranges[i]);
  die->type = t;
}

void dwarf2_build_pointer_type (dwarf2_die *die, objfile *o)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  type_node *t = pointer_type_to(dwarf2_type_from_attribute(die, o));
  int length = static_cast<int>(dwarf2_die_number(die, DW_AT_byte_size, static_cast<uint64_t>(dwarf2_state.address_size)));
  // The node may belong to another objfile or to none. Its length is then left alone, because
  // other users of that node would see the change.
  if (t->objfile == o)
    t->length = length;
  die->type = t;
}

void dwarf2_build_reference_type (dwarf2_die *die, objfile *o)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  type_node *t = reference_type_to(dwarf2_type_from_attribute(die, o));
  int length = static_cast<int>(dwarf2_die_number(die, DW_AT_byte_size, static_cast<uint64_t>(dwarf2_state.address_size)));
  // The same ownership rule applies as for pointers.
  if (t->objfile == o)
    t->length = length;
  die->type = t;
}

void dwarf2_build_member_pointer_type (dwarf2_die *die, objfile *o)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  // Both lookups can fail with an error, so they come before the new record is allocated.
  type_node *member = dwarf2_type_from_attribute(die, o);
  type_node *domain = dwarf2_containing_type_of(die, o);
  type_node *t = new_type_record(o);
  type_make_member(t, domain, member);
  die->type = t;
}

static void build_qualified_type (dwarf2_die *die, objfile *o, complaint *which)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  report_complaint(which);
  // The qualifier is dropped by sharing the target's node: "const int" and "int" are one type
  // afterwards, so a change made through one shows in the other.
  die->type = dwarf2_type_from_attribute(die, o);
}

void dwarf2_build_string_type (dwarf2_die *die, objfile *o)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  int64_t length = static_cast<int64_t>(dwarf2_die_number(die, DW_AT_string_length, 1));
  // Strings are indexed from 1, so a length of 10 gives the range 1 to 10.
  type_node *range = type_new_range(nullptr, dwarf2_unit_fundamental_type(o, FUND_INT), 1, length);
  type_node *t = type_new_array(nullptr, dwarf2_unit_fundamental_type(o, FUND_CHAR), range);
  t->code = TYPE_CODE_STRING;
  die->type = t;
}

void dwarf2_build_function_type (dwarf2_die *die, objfile *o)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  type_node *t = function_type_returning(dwarf2_type_from_attribute(die, o));
  if (t->objfile != o)
    {
      // A return type without an objfile: the function type still belongs to this one.
      type_node *own = new_type_record(o);
      *own = *t;
      // The structure copy brings the old owner along, so the objfile has to be set after it.
      own->objfile = o;
      t = own;
    }
  // C++ functions count as prototyped even when the attribute is missing.
  if (dwarf2_die_flag(die, DW_AT_prototyped) || dwarf2_state.language == LANG_CPLUSPLUS)
    t->flags |= TYPE_FLAG_HAS_PROTOTYPE;
  // The bitpos of each entry holds the artificial flag of the parameter, not a position;
  // collect_method relies on it to tell static methods.
  std::vector<type_field> parameters;
  if (die->has_children)
    for (dwarf2_die *child = die->next; child && child->tag != 0; child = dwarf2_next_sibling(child))
      {
        if (child->tag == DW_TAG_unspecified_parameters)
          t->flags |= TYPE_FLAG_VARARGS;
        else if (child->tag == DW_TAG_formal_parameter)
          parameters.push_back({ static_cast<int32_t>(dwarf2_die_number(child, DW_AT_artificial, 0)), 0,
                                 dwarf2_type_from_attribute(child, o), nullptr });
      }
  if (!parameters.empty())
    {
      t->nfields = static_cast<int16_t>(parameters.size());
      t->fields = static_cast<type_field *>(type_alloc(t, parameters.size() * sizeof(type_field)));
      std::memcpy(t->fields, parameters.data(), parameters.size() * sizeof(type_field));
    }
  die->type = t;
}

static void build_typedef (dwarf2_die *die, objfile *o)
{
  build_guard guard(die);
  if (!guard.begun)
    return;
  type_node *target = dwarf2_type_from_attribute(die, o);
  // The typedef has no length of its own, and its flag marks the target as still to be completed.
  type_node *t = type_create(TYPE_CODE_TYPEDEF, 0, TYPE_FLAG_TARGET_INCOMPLETE, die_name(die), o);
  t->target_type = target;
  die->type = t;
}

static type_node *unnamed_base_type (unsigned encoding, int size, objfile *o)
{
  int id;
  // Size picks the width only where a case tests it: a signed type of 1 byte becomes signed char,
  // of 2 bytes signed short, and of any other size signed int. An unknown encoding also gives
  // signed int.
  switch (encoding)
    {
    case DW_ATE_address: id = FUND_VOID; break;
    case DW_ATE_boolean: id = FUND_BOOLEAN; break;
    case DW_ATE_complex_float: id = size == 16 ? FUND_DOUBLE_COMPLEX : FUND_COMPLEX; break;
    case DW_ATE_float: id = size == 8 ? FUND_DOUBLE : FUND_FLOAT; break;
    case DW_ATE_signed:
      id = size == 1 ? FUND_SIGNED_CHAR : size == 2 ? FUND_SIGNED_SHORT : FUND_SIGNED_INT;
      break;
    case DW_ATE_signed_char: id = FUND_SIGNED_CHAR; break;
    case DW_ATE_unsigned:
      id = size == 1 ? FUND_UNSIGNED_CHAR : size == 2 ? FUND_UNSIGNED_SHORT : FUND_UNSIGNED_INT;
      break;
    case DW_ATE_unsigned_char: id = FUND_UNSIGNED_CHAR; break;
    default: id = FUND_SIGNED_INT; break;
    }
  return dwarf2_unit_fundamental_type(o, id);
}

void dwarf2_build_base_type (dwarf2_die *die, objfile *o)
{
  // No mark is needed here, because a base type refers to no other die.
  if (die->type || die->type_in_progress)
    return;
  unsigned encoding = static_cast<unsigned>(dwarf2_die_number(die, DW_AT_encoding, 0));
  int size = static_cast<int>(dwarf2_die_number(die, DW_AT_byte_size, 0));
  const char *name = die_name(die);
  if (!name)
    {
      die->type = unnamed_base_type(encoding, size, o);
      return;
    }
  type_code code = TYPE_CODE_INT;
  int flags = 0;
  type_node *target = nullptr;
  switch (encoding)
    {
    case DW_ATE_address:
      // An address type becomes an unsigned pointer to void, the one case here that needs a
      // target.
      code = TYPE_CODE_PTR;
      flags = TYPE_FLAG_UNSIGNED;
      target = dwarf2_unit_fundamental_type(o, FUND_VOID);
      break;
    case DW_ATE_boolean:
      code = TYPE_CODE_BOOL;
      flags = TYPE_FLAG_UNSIGNED;
      break;
    case DW_ATE_complex_float:
      code = TYPE_CODE_COMPLEX_FLT;
      break;
    case DW_ATE_float:
      code = TYPE_CODE_FLT;
      break;
    case DW_ATE_signed:
    case DW_ATE_signed_char:
      break;
    case DW_ATE_unsigned:
    case DW_ATE_unsigned_char:
      flags = TYPE_FLAG_UNSIGNED;
      break;
    default:
      // The type is still built, as a signed integer of the given size.
      report_complaint(&encoding_complaint, dwarf2_encoding_text(encoding));
      break;
    }
  type_node *t = type_create(code, size, flags, name, o);
  t->target_type = target;
  die->type = t;
}

// ---- Dispatch -------------------------------------------------------------------------------

void read_type_die (dwarf2_die *die, objfile *o)
{
  if (die->type || die->type_in_progress)
    return;
  // Typedefs and qualifiers are built only from here, when something refers to them; the walk in
  // dwarf2_handle_die looks up their target type but does not store a node for the die itself.
  switch (die->tag)
    {
    case DW_TAG_array_type:
      dwarf2_build_array_type(die, o);
      break;
    case DW_TAG_class_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      dwarf2_build_aggregate_type(die, o);
      break;
    case DW_TAG_enumeration_type:
      dwarf2_build_enum_type(die, o);
      break;
    case DW_TAG_pointer_type:
      dwarf2_build_pointer_type(die, o);
      break;
    case DW_TAG_reference_type:
      dwarf2_build_reference_type(die, o);
      break;
    case DW_TAG_string_type:
      dwarf2_build_string_type(die, o);
      break;
    case DW_TAG_subroutine_type:
    case DW_TAG_subprogram:
      dwarf2_build_function_type(die, o);
      break;
    case DW_TAG_typedef:
      build_typedef(die, o);
      break;
    case DW_TAG_ptr_to_member_type:
      dwarf2_build_member_pointer_type(die, o);
      break;
    case DW_TAG_base_type:
      dwarf2_build_base_type(die, o);
      break;
    case DW_TAG_const_type:
      build_qualified_type(die, o, &const_qualifier_complaint);
      break;
    case DW_TAG_volatile_type:
      build_qualified_type(die, o, &volatile_qualifier_complaint);
      break;
    default:
      // The die keeps a null type, which dwarf2_type_of_die then turns into an error.
      report_complaint(&unexpected_tag_complaint, dwarf2_tag_text(die->tag));
      break;
    }
}
