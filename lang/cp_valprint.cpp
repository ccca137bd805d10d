// lang/cp_valprint.cpp: the C++ value printer: the members of structs and classes for the
// C value printer (base classes in "<Name> = {...}" form, each virtual base once per
// printed object, static members printed once per object, bit-fields), the C++ pointers
// to data members and to methods, the virtual-table predicates, and the settings "set
// print static-members", "set print vtbl" and "set print object".
//
// Divisions: settings; the lists of what one printed object has shown; helpers; the
// virtual-table predicates; fields; base classes; static members; pointers to members;
// the module initialiser.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/frame.h"
#include "infrun/target.h"
#include "lang/parse.h"
#include "support/arena.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"

// ---- Settings -------------------------------------------------------------------------

int print_static_members = 1;
int print_vtbl = 0;
int print_object = 0;

// ---- The lists of what one printed object has shown -----------------------------------
//
// Two growing lists, each the growing object of its own arena: the virtual base classes
// already printed (type pointers) and the static members of struct type already printed
// (32-bit target addresses).  One printed object owns a segment at the list's end: the
// outermost printer opens a fresh segment (remembering where the list ended and where the
// enclosing object's segment began) and cuts the list back when it is done, so a member
// that prints a whole other object starts that object with nothing seen.  Membership looks
// at the open segment only.  The cut-back is a cleanup, so an error half-way through a
// print leaves the lists as they were before it.

struct printed_list {
  arena storage;                      // the entries are its growing object
  size_t entry_size;
  size_t segment_start;               // byte offset of the open segment's first entry
};

static printed_list printed_virtual_bases = { {}, sizeof(type_node *), 0 };
static printed_list printed_static_members = { {}, sizeof(uint32_t), 0 };

// A printed object's list of virtual bases is the open segment of printed_virtual_bases;
// the record only says that a list is given.
struct printed_virtual_base_list {
  int unused;
};

static size_t printed_list_end (const printed_list *list)
{
  return arena_object_size(&list->storage);
}

static bool printed_list_holds (const printed_list *list, const void *entry)
{
  const char *base = static_cast<const char *>(arena_object_base(&list->storage));
  for (size_t at = list->segment_start; at < printed_list_end(list); at += list->entry_size)
    if (std::memcmp(base + at, entry, list->entry_size) == 0)
      return true;
  return false;
}

static void printed_list_append (printed_list *list, const void *entry)
{
  arena_grow(&list->storage, entry, list->entry_size);
}

// What a cut-back restores: the list's end and the enclosing segment's start.
struct printed_list_saved {
  printed_list *list;
  size_t end;
  size_t segment_start;
};

static void printed_list_cut_back (void *argument)
{
  auto *saved = static_cast<printed_list_saved *>(argument);
  arena_shrink_object(&saved->list->storage, saved->end);
  saved->list->segment_start = saved->segment_start;
  delete saved;
}

// Opens a fresh segment; the returned mark runs the cut-back.
static cleanup_mark printed_list_open_segment (printed_list *list)
{
  auto *saved = new printed_list_saved{list, printed_list_end(list), list->segment_start};
  list->segment_start = saved->end;
  return push_cleanup(printed_list_cut_back, saved);
}

// ---- Helpers --------------------------------------------------------------------------

static int base_class_count (const type_node *type)
{
  const cplus_part *part = type->type_specific.cplus_stuff;
  if ((type->code != TYPE_CODE_STRUCT && type->code != TYPE_CODE_UNION) || !part)
    return 0;
  return part->n_baseclasses;
}

static bool field_bit_set (const unsigned char *bits, int i)
{
  return bits && ((bits[i / 8] >> (i % 8)) & 1);
}

static bool base_is_virtual (const type_node *type, int i)
{
  return field_bit_set(type->type_specific.cplus_stuff->virtual_field_bits, i);
}

static bool field_is_absent (const type_node *type, int i)
{
  const cplus_part *part = type->type_specific.cplus_stuff;
  return (type->code == TYPE_CODE_STRUCT || type->code == TYPE_CODE_UNION) && part
         && field_bit_set(part->absent_field_bits, i);
}

// The "length" bytes at byte "offset" of an object whose "held" bytes are at "bytes" and
// which lies at target "address": inside the bytes held, a pointer into them; outside,
// read from the program's memory into "buffer".  Null when they cannot be had (outside
// with no address, or the read failed).  A base class outside the object is read even
// when the object has no address (0): a virtual base's offset is then the address its
// base pointer holds.
static const unsigned char *object_part (const unsigned char *bytes, int64_t held,
                                         uint64_t address, int64_t offset, int64_t length,
                                         std::vector<unsigned char> *buffer,
                                         bool is_base = false)
{
  if (offset >= 0 && length >= 0 && offset + length <= held)
    return bytes + offset;
  if ((address == 0 && !is_base) || length < 0 || length > (1 << 24))
    return nullptr;
  buffer->assign(static_cast<size_t>(length), 0);
  target_address at = static_cast<target_address>(address + static_cast<uint64_t>(offset));
  if (length > 0 && read_target_memory(at, buffer->data(), static_cast<int>(length)) != 0)
    return nullptr;
  return buffer->data();
}

// A field or method name as the symbol-name printer shows it, for the inspect record:
// with `"` and `\` escaped, so the name cannot end the record's strings.
static void print_inspect_name (const char *name, FILE *stream)
{
  char *demangled = print_demangle
                      ? demangle_name(name, DEMANGLE_OPT_QUALIFIERS | DEMANGLE_OPT_PARAMS)
                      : nullptr;
  std::string text;
  for (const char *p = demangled ? demangled : name; *p; p++)
    {
      if (*p == '"' || *p == '\\')
        text += '\\';
      text += *p;
    }
  std::free(demangled);
  paged_fputs(text.c_str(), stream);
}

// ---- The virtual-table predicates -----------------------------------------------------

int cplus_is_vtbl_pointer_type (type_node *type)
{
  const char *name = type ? type_display_name(type) : nullptr;
  return name && (std::strcmp(name, "__vtbl_ptr_type") == 0
                  || std::strcmp(name, "$vtbl_ptr_type") == 0);
}

int cplus_is_vtbl_member (type_node *type)
{
  if (!type || type->code != TYPE_CODE_PTR)
    return 0;
  type_node *table = type->target_type;
  if (!table || table->code != TYPE_CODE_ARRAY)
    return 0;
  type_node *entry = table->target_type;
  if (!entry || (entry->code != TYPE_CODE_STRUCT && entry->code != TYPE_CODE_PTR))
    return 0;
  return cplus_is_vtbl_pointer_type(entry);
}

// ---- Fields ---------------------------------------------------------------------------

// The heading of field i: the editor's record form in inspect mode, else the name with
// its annotations and " = ".
static void print_field_heading (type_node *type, int i, FILE *stream)
{
  const type_field &field = type->fields[i];
  const char *name = field.name ? field.name : "";
  bool is_static = field.bitsize < 0;
  if (print_inspect_mode)
    {
      bool pointer = field.type && field.type->code == TYPE_CODE_PTR;
      paged_fputs(pointer ? "\"( ptr \"" : "\"( nodef \"", stream);
      if (is_static)
        paged_fputs("static ", stream);
      print_inspect_name(name, stream);
      paged_fputs("\" \"", stream);
      print_inspect_name(name, stream);
      paged_fputs("\") \"", stream);
      return;
    }
  annot_field_begin(field.type);
  if (is_static)
    paged_fputs("static ", stream);
  paged_print_symbol_name(stream, name, LANG_CPLUSPLUS,
                          DEMANGLE_OPT_QUALIFIERS | DEMANGLE_OPT_PARAMS);
  annot_field_name_end();
  paged_fputs(" = ", stream);
  annot_field_value();
}

// The value of field i of "type" (its bytes at "bytes", its object at "address").
static void print_field_value (type_node *type, int i, const unsigned char *bytes,
                               uint64_t address, FILE *stream, int format, int recurse,
                               int pretty)
{
  const type_field &field = type->fields[i];
  if (field_is_absent(type, i))
    {
      paged_fputs("<optimized out or zero length>", stream);
      return;
    }
  if (field.bitsize < 0)
    {
      value_object *member = value_of_static_member(type, i);
      if (!member)
        paged_fputs("<optimized out>", stream);
      else
        cplus_print_static_member(field.type, member, stream, format, recurse + 1, pretty);
      return;
    }
  std::vector<unsigned char> outside;
  if (field.bitsize > 0)
    {
      // The bytes that hold the bit-field, wherever they are, and the field moved to
      // the first of them.
      int64_t first = field.bitpos / 8;
      int64_t last = (static_cast<int64_t>(field.bitpos) + field.bitsize + 7) / 8;
      const unsigned char *part = object_part(bytes, type->length, address, first, last - first,
                                              &outside);
      if (!part)
        {
          paged_fputs("<invalid address>", stream);
          return;
        }
      type_field moved = field;
      moved.bitpos = field.bitpos % 8;
      type_node holder = *type;
      holder.fields = &moved;
      holder.nfields = 1;
      value_chain_mark_t mark = value_chain_mark();
      value_object *value = value_new_integer(field.type, bitfield_extract(&holder, part, 0));
      print_value_contents(field.type, value_contents(value), 0, stream, format, 0,
                           recurse + 1, pretty);
      value_chain_free_back_to(mark);
      return;
    }
  int64_t offset = field.bitpos / 8;
  const unsigned char *part = object_part(bytes, type->length, address, offset,
                                          type_resolve(field.type)->length, &outside);
  if (!part)
    {
      paged_fputs("<invalid address>", stream);
      return;
    }
  print_value_contents(field.type, part,
                       address ? address + static_cast<uint64_t>(offset) : 0, stream, format,
                       0, recurse + 1, pretty);
}

void cplus_print_struct_fields (type_node *type, const unsigned char *bytes, uint64_t address,
                                FILE *stream, int format, int recurse, int pretty,
                                const printed_virtual_base_list *virtual_bases,
                                int static_member)
{
  type = type_resolve(type);
  paged_fputs("{", stream);
  int bases = base_class_count(type);
  if (bases > 0)
    cplus_print_base_classes(type, bytes, address, stream, format, recurse + 1, pretty,
                             virtual_bases);
  if (type->nfields <= bases)
    {
      paged_fputs("<No data fields>", stream);
      paged_fputs("}", stream);
      return;
    }
  cleanup_mark mark = static_member ? nullptr
                                    : printed_list_open_segment(&printed_static_members);
  bool first = true;
  for (int i = bases; i < type->nfields; i++)
    {
      poll_interrupt();
      if (type->fields[i].bitsize < 0 && !print_static_members)
        continue;
      if (!first)
        paged_fputs(", ", stream);
      else if (bases > 0 && pretty)
        {
          paged_fputs("\n", stream);
          paged_spaces(2 + 2 * recurse, stream);
          paged_fputs("members of ", stream);
          const char *name = type_display_name(type);
          paged_fputs(name ? name : "", stream);
          paged_fputs(": ", stream);
        }
      first = false;
      if (pretty)
        {
          paged_fputs("\n", stream);
          paged_spaces(2 + 2 * recurse, stream);
        }
      else
        set_wrap_point(blank_string(2 + 2 * recurse));
      print_field_heading(type, i, stream);
      print_field_value(type, i, bytes, address, stream, format, recurse, pretty);
      annot_field_end();
    }
  if (!static_member)
    run_cleanups_to(mark);
  if (pretty)
    {
      paged_fputs("\n", stream);
      paged_spaces(2 * recurse, stream);
    }
  paged_fputs("}", stream);
}

// ---- Base classes ---------------------------------------------------------------------

void cplus_print_base_classes (type_node *type, const unsigned char *bytes, uint64_t address,
                               FILE *stream, int format, int recurse, int pretty,
                               const printed_virtual_base_list *virtual_bases)
{
  type = type_resolve(type);
  printed_virtual_base_list own = {0};
  bool outermost = !virtual_bases;
  cleanup_mark mark = outermost ? printed_list_open_segment(&printed_virtual_bases) : nullptr;
  if (outermost)
    virtual_bases = &own;
  for (int i = 0; i < base_class_count(type); i++)
    {
      poll_interrupt();
      type_node *base = type_resolve(type->fields[i].type);
      if (base_is_virtual(type, i))
        {
          if (printed_list_holds(&printed_virtual_bases, &base))
            continue;
          printed_list_append(&printed_virtual_bases, &base);
        }
      int offset = virtual_base_offset(type, i, bytes, static_cast<uint32_t>(address));
      if (pretty)
        {
          paged_fputs("\n", stream);
          paged_spaces(2 * recurse, stream);
        }
      const char *name = type_display_name(base);
      paged_fputs("<", stream);
      paged_fputs(name ? name : "", stream);
      paged_fputs("> = ", stream);
      std::vector<unsigned char> outside;
      const unsigned char *part = offset == -1 ? nullptr
                                               : object_part(bytes, type->length, address,
                                                             offset, base->length, &outside,
                                                             true);
      if (!part)
        paged_fputs("<invalid address>", stream);
      else
        cplus_print_struct_fields(base, part, address + static_cast<uint64_t>(int64_t(offset)),
                                  stream, format, recurse, pretty, virtual_bases, 0);
      paged_fputs(", ", stream);
    }
  if (outermost)
    run_cleanups_to(mark);
}

// ---- Static members -------------------------------------------------------------------

void cplus_print_static_member (type_node *type, value_object *value, FILE *stream, int format,
                                int recurse, int pretty)
{
  uint64_t address = value->lval == LVAL_IN_MEMORY
                       ? static_cast<uint64_t>(value->location.address + value->offset) : 0;
  // A typedef of a struct is a struct too: printing it the other way would start a fresh
  // list, and a static member of its own type would print itself for ever.
  if (type_resolve(type)->code != TYPE_CODE_STRUCT)
    {
      print_value_contents(value->type, value_contents(value), address, stream, format, 0,
                           recurse, pretty);
      return;
    }
  uint32_t entry = static_cast<uint32_t>(address);
  if (printed_list_holds(&printed_static_members, &entry))
    {
      paged_fputs("<same as static member of an already seen type>", stream);
      return;
    }
  printed_list_append(&printed_static_members, &entry);
  cplus_print_struct_fields(type_resolve(type), value_contents(value), address, stream, format,
                            recurse, pretty, nullptr, 1);
}

// ---- Pointers to members --------------------------------------------------------------

void cplus_print_member_pointer (const unsigned char *bytes, type_node *domain, FILE *stream,
                                 const char *prefix)
{
  int64_t byte_offset = extract_signed_integer(bytes, 4);
  int64_t offset = byte_offset * 8;                  // in bits, wide enough for any int
  type_node *resolved = domain ? type_resolve(domain) : nullptr;
  int count = resolved ? resolved->nfields : 0;
  int i = resolved ? base_class_count(resolved) : 0;
  int64_t extra = 0;
  bool in_bits = false;
  for (; i < count; i++)
    {
      poll_interrupt();
      int64_t position = resolved->fields[i].bitpos;
      if (offset == position)
        break;
      if (offset < position && i != 0)
        {
          i--;
          extra = offset - resolved->fields[i].bitpos;
          if (extra % 8 != 0)
            in_bits = true;
          else
            extra /= 8;
          break;
        }
    }
  if (i >= count)
    {
      paged_fprintf(stream, "%d", static_cast<int>(byte_offset));
      return;
    }
  paged_fputs(prefix, stream);
  const char *name = type_display_name(resolved);
  if (name)
    paged_fputs(name, stream);
  else
    c_print_type_base(resolved, stream, 0, 0);
  paged_fputs("::", stream);
  paged_fputs(resolved->fields[i].name ? resolved->fields[i].name : "", stream);
  if (extra != 0)
    paged_fprintf(stream, " + %d bytes", static_cast<int>(extra));
  if (in_bits)
    paged_fputs(" (offset in bits)", stream);
}

// The method of "domain" whose virtual-table slot is "slot" (v = slot + 2), or whose
// physical name is "physname"; stub methods are completed on the way.
static const method_field *find_method (type_node *domain, int64_t slot, const char *physname)
{
  const cplus_part *part = domain->type_specific.cplus_stuff;
  int lists = (domain->code == TYPE_CODE_STRUCT || domain->code == TYPE_CODE_UNION) && part
                ? part->nfn_fields : 0;
  for (int i = 0; i < lists; i++)
    {
      method_field_list *list = &part->fn_fieldlists[i];
      for (int j = 0; j < list->length; j++)
        {
          poll_interrupt();
          if (list->overloads[j].bits & METHOD_IS_STUB)
            method_stub_complete(domain, i, j);
          const method_field *method = &list->overloads[j];
          if (physname ? method->physname && std::strcmp(method->physname, physname) == 0
                       : static_cast<int64_t>(method_field_voffset(method)) == slot + 2)
            return method;
        }
    }
  return nullptr;
}

void cplus_print_method_pointer (const unsigned char *bytes, type_node *type, FILE *stream)
{
  type_node *method_type = type->target_type ? type_resolve(type->target_type) : nullptr;
  if (method_type && method_type->code == TYPE_CODE_MEMBER && method_type->target_type)
    method_type = type_resolve(method_type->target_type);     // a member of method type
  type_node *domain = method_type ? method_type->vptr_basetype : nullptr;
  if (!domain)
    {
      paged_fputs("<unknown>", stream);
      return;
    }
  domain = type_resolve(domain);
  uint32_t address = static_cast<uint32_t>(extract_unsigned_integer(bytes, 4));
  const method_field *method;
  const char *kind = "";
  if (address & 0x80000000u)
    {
      method = find_method(domain, address & 0x7fffffffu, nullptr);
      kind = "virtual ";
    }
  else
    {
      symbol *function = function_at_pc(address);
      if (!function)
        report_error("invalid pointer to member function");
      method = find_method(domain, 0, function->name);
    }
  if (!method)
    {
      paged_fputs("(", stream);
      print_type_via_language(type, "", stream, -1);
      paged_fprintf(stream, ") %d", static_cast<int32_t>(address) >> 3);
      return;
    }
  paged_fputs("&", stream);
  paged_fputs(kind, stream);
  char *demangled = demangle_name(method->physname,
                                  DEMANGLE_OPT_QUALIFIERS | DEMANGLE_OPT_PARAMS);
  if (demangled)
    paged_fputs(demangled, stream);
  else
    paged_fprintf(stream, "<badly mangled name %s>", method->physname);
  std::free(demangled);
}

// ---- Module initialiser ---------------------------------------------------------------

static void printed_list_begin (printed_list *list, size_t alignment)
{
  arena_begin(&list->storage, 128, alignment, checked_alloc, std::free);
  list->segment_start = 0;
}

void cplus_value_print_module_init ()
{
  printed_list_begin(&printed_virtual_bases, 0);
  printed_list_begin(&printed_static_members, 4);
  struct { const char *name; int *variable; const char *doc; } rows[] = {
    {"static-members", &print_static_members, "Set printing of C++ static members."},
    {"vtbl", &print_vtbl, "Set printing of C++ virtual function tables."},
    {"object", &print_object, "Set printing of object's derived type based on vtable info."},
  };
  for (const auto &row : rows)
    derive_show_command(register_setting(row.name, class_support, kind_on_off, row.variable,
                                         row.doc, &set_print_list),
                        &show_print_list);
}
