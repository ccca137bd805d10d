// readers/dwarfread.cpp: the DWARF version 1 reader's front half: the entry decoder, the
// unit language and compiler marker, the ".line" tables, the scan that makes one partial
// symtab per compilation unit, and the read-in that re-reads one unit and hands it to the
// walker of dwarfread_symbols.cpp.
// Divisions: state and complaints; values and forms; entries; units; line tables; the
// partial scan; the entry; read-in.
#include "readers/dwarf1.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "lang/lang.h"
#include "support/memory.h"
#include "zib/zib.h"

// ---- State and complaints -----------------------------------------------------------------

dwarf1_reader_state dwarf1_state;

// The complaints in this group start with the entry's ".debug" offset and name. Code that holds no
// entry record, such as dwarf1_fetch_value, takes them from dwarf1_state, so they describe the
// entry whose header was read last.
static complaint malformed_die_complaint = {
  "DIE @ 0x%x \"%s\", malformed DIE, bad length (%d bytes)", 0, nullptr
};
static complaint unknown_form_complaint = {
  "DIE @ 0x%x \"%s\", unknown attribute form (0x%x)", 0, nullptr
};
static complaint unknown_length_complaint = {
  "DIE @ 0x%x \"%s\", unknown attribute length, skipped remaining attributes", 0, nullptr
};
static complaint data_size_complaint = {
  "DIE @ 0x%x \"%s\", no zib support for %d byte data object", 0, nullptr
};
complaint dwarf1_outside_unit_complaint = {
  "DIE @ 0x%x \"%s\", reference to DIE (0x%x) outside compilation unit", 0, nullptr
};

// The private record of a DWARF 1 partial symtab (its `reader_data`, on the psymbol arena).
namespace {
// Holds file positions and offsets rather than pointers, because the buffer of the partial scan is
// freed before any read-in. dwarf1_read_unit uses these numbers to load just this unit's bytes
// again.
struct dwarf1_unit_private {
  uint64_t debug_position;                     // file position of ".debug"
  uint32_t unit_offset;                        // of the compile-unit entry in ".debug"
  uint32_t unit_length;                        // to the entry after its last child
  uint64_t line_position;                      // file position of its table, 0 for none
};
}  // namespace

// Gives an empty string for a missing entry or name, so the result can go straight to a "%s".
const char *dwarf1_die_name (const dwarf1_die *die)
{
  return die && die->name ? die->name : "";
}

// ---- Values and forms ---------------------------------------------------------------------

uint32_t dwarf1_fetch_value (const unsigned char *position, int size, objfile *o)
{
  const zib_format_vector *v = o->file->vector;
  switch (size)
    {
    case 1: return position[0];
    case 2: return v->fetch_u16(position);
    case 4: return v->fetch_u32(position);
    // No attribute this reader stores has an 8-byte form: the low 32 bits are used.
    case 8: return static_cast<uint32_t>(v->fetch_u64(position));
    default:
      report_complaint(&data_size_complaint, dwarf1_state.current_die_ref,
                       dwarf1_state.current_die_name, size);
      return 0;
    }
}

// The form is the low four bits of the attribute code. For the two block forms the result is only
// the size of the length field that precedes the block, and for a string it is 0;
// dwarf1_read_die_attributes works out the full extent in those cases. An unknown form gives -1,
// after which the rest of the entry cannot be decoded.
int dwarf1_attribute_size (uint16_t attribute)
{
  switch (attribute & 0xf)
    {
    case FORM_ADDR:
    case FORM_REF:
    case FORM_BLOCK4:
    case FORM_DATA4: return 4;
    case FORM_BLOCK2:
    case FORM_DATA2: return 2;
    case FORM_DATA8: return 8;
    case FORM_STRING: return 0;
    default:
      report_complaint(&unknown_form_complaint, dwarf1_state.current_die_ref,
                       dwarf1_state.current_die_name, attribute & 0xf);
      return -1;
    }
}

// References count from the start of ".debug", while the buffer may hold a single unit, so the
// unit's offset is taken off first. With a unit loaded from 0x400, reference 0x450 is byte 0x50 of
// the buffer. A reference equal to the end is accepted, because the sibling of a last entry points
// there; the result may therefore be one past the last byte and must be compared with an end
// before it is read.
const unsigned char *dwarf1_ref_position (uint32_t ref)
{
  if (ref < dwarf1_state.unit_offset || ref - dwarf1_state.unit_offset > dwarf1_state.debug_size)
    return nullptr;
  return dwarf1_state.debug_data + (ref - dwarf1_state.unit_offset);
}

// Finds where a walk continues once the entry and its children are done. For an entry at 0x100 of
// length 0x20, sibling 0x180 skips the children between 0x120 and 0x180, and sibling 0x120 means
// there are none. Sibling 0xf0 is complained about, and the walk goes on at 0x120. The length must
// come from a header that was accepted, or "after" would not move forward.
const unsigned char *dwarf1_next_entry (const dwarf1_die *die, const unsigned char *end)
{
  const unsigned char *after = die->position + die->length;
  if (!die->has_sibling)
    return after;
  // A sibling must lie past the entry (a backward one would walk the same entries
  // forever) and not beyond the walk's end.
  const unsigned char *at = dwarf1_ref_position(die->sibling);
  if (at && at >= after && at <= end)
    return at;
  report_complaint(&dwarf1_outside_unit_complaint, dwarf1_state.current_die_ref,
                   dwarf1_state.current_die_name, die->sibling);
  return after;
}

// ---- Entries ------------------------------------------------------------------------------

void dwarf1_read_die_header (dwarf1_die *die, const unsigned char *position, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  std::memset(static_cast<void *>(die), 0, sizeof *die);
  die->position = position;
  // The reference is the offset in the whole ".debug" section, whichever part is loaded: byte 0x30
  // of a unit loaded from 0x200 gives 0x230. It is in the same terms as the references that other
  // entries hold.
  die->die_ref = static_cast<uint32_t>(position - st.debug_data) + st.unit_offset;
  st.current_die_ref = die->die_ref;
  st.current_die_name = "";
  const unsigned char *data_end = st.debug_data + st.debug_size;
  size_t left = position < data_end ? static_cast<size_t>(data_end - position) : 0;
  // The length is read only when its four bytes are there.
  uint32_t length = left >= 4 ? dwarf1_fetch_value(position, 4, o) : 0;
  // The length counts its own four bytes, so less than 4 is malformed, as is more than what
  // remains in the buffer.
  if (left >= 4 && length >= 4 && length <= left)
    {
      die->length = length;
      // An entry of 4 or 5 bytes has no room for a tag. It is accepted with tag 0, and the walks
      // step over it as padding.
      if (length >= 6)
        die->tag = static_cast<uint16_t>(dwarf1_fetch_value(position + 4, 2, o));
      return;
    }
  report_complaint(&malformed_die_complaint, die->die_ref, "", static_cast<int>(length));
  die->length = 0;
}

// Stores one attribute whose value starts at "value" (already checked to lie inside the
// entry) into the record.
static void store_attribute (dwarf1_die *die, uint16_t attribute, const unsigned char *value,
                             int size, objfile *o)
{
  auto number = [&] () { return dwarf1_fetch_value(value, size, o); };
  const char *text = reinterpret_cast<const char *>(value);
  switch (attribute)
    {
    case AT_sibling: die->sibling = number(); die->has_sibling = true; break;
    case AT_location: die->location = value; break;
    case AT_name: die->name = text; break;
    case AT_fund_type:
      die->fund_type = static_cast<uint16_t>(number());
      die->has_fund_type = true;
      break;
    case AT_mod_fund_type: die->mod_fund_type = value; die->has_mod_fund_type = true; break;
    case AT_user_def_type: die->user_def_type = number(); die->has_user_def_type = true; break;
    case AT_mod_u_d_type: die->mod_u_d_type = value; die->has_mod_u_d_type = true; break;
    case AT_ordering: die->ordering = static_cast<uint16_t>(number()); break;
    case AT_subscr_data: die->subscr_data = value; break;
    case AT_byte_size: die->byte_size = number(); die->flags |= DIE_HAS_BYTE_SIZE; break;
    case AT_bit_offset: die->bit_offset = static_cast<uint16_t>(number()); break;
    case AT_bit_size: die->bit_size = number(); break;
    case AT_short_element_list:
      die->element_list = value;
      die->flags |= DIE_SHORT_ELEMENT_LIST;
      break;
    case AT_element_list:
      die->element_list = value;
      die->flags &= ~DIE_SHORT_ELEMENT_LIST;
      break;
    // The flag records that the attribute was present, since 0 is a valid offset: it is where the
    // first table in the line section starts.
    case AT_stmt_list: die->stmt_list = number(); die->flags |= DIE_HAS_STMT_LIST; break;
    // Addresses are relocated here, once, so users of the record must not add the base address
    // again. The flag tells a real address of 0 from a missing attribute; the high address has no
    // such flag and stays 0 when absent.
    case AT_low_pc:
      die->low_pc = number() + dwarf1_state.base_address;
      die->flags |= DIE_HAS_LOW_PC;
      break;
    case AT_high_pc: die->high_pc = number() + dwarf1_state.base_address; break;
    case AT_language: die->language = number(); break;
    case AT_member: die->member = number(); break;
    case AT_discr: die->discr = number(); break;
    case AT_discr_value: die->discr_value = value; break;
    case AT_string_length: die->string_length = value; break;
    case AT_comp_dir:
      {
        // "host:/src/dir" names the directory on the host: only the path is kept.
        const char *colon = std::strrchr(text, ':');
        die->comp_dir = colon ? colon + 1 : text;
        break;
      }
    case AT_producer: die->producer = text; break;
    case AT_prototyped: die->prototyped = text; break;
    case AT_start_scope: die->start_scope = number(); break;
    case AT_stride_size: die->stride_size = number(); break;
    case AT_vendor_8016: die->vendor_8016 = number(); break;
    default: break;
    }
}

// Needs a record filled by dwarf1_read_die_header. Attributes start after the 4-byte length and
// 2-byte tag, each a 2-byte code followed by its value. The values carry no common length field,
// so one that cannot be measured hides where the next begins: decoding stops there, and the
// attributes already stored are kept.
void dwarf1_read_die_attributes (dwarf1_die *die, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  st.die_count++;
  const unsigned char *p = die->position + 6;
  const unsigned char *end = die->position + die->length;
  while (p < end)
    {
      // The code, and then the whole value (a block with its length field, a string with
      // its NUL) must lie inside the entry: otherwise the rest cannot be decoded.
      bool fits = end - p >= 2;
      uint16_t attribute = fits ? static_cast<uint16_t>(dwarf1_fetch_value(p, 2, o)) : 0;
      int size = fits ? dwarf1_attribute_size(attribute) : -1;
      const unsigned char *value = p + 2;
      // Extents are 64 bits wide so that a block length near the 32-bit limit plus its length
      // field cannot wrap and pass the check against "room". A 2-byte length field holding 3 gives
      // an extent of 5; the string "int" gives 4 with its NUL.
      uint64_t extent = 0;
      if (size >= 0)
        {
          uint64_t room = static_cast<uint64_t>(end - value);
          switch (attribute & 0xf)
            {
            case FORM_BLOCK2:
            case FORM_BLOCK4:
              if (room < static_cast<uint64_t>(size))
                fits = false;
              else
                extent = size + static_cast<uint64_t>(dwarf1_fetch_value(value, size, o));
              break;
            case FORM_STRING:
              {
                const void *nul = std::memchr(value, 0, room);
                if (nul)
                  extent = static_cast<const unsigned char *>(nul) - value + 1;
                else
                  fits = false;
                break;
              }
            default:
              extent = static_cast<uint64_t>(size);
              break;
            }
          if (extent > room)
            fits = false;
        }
      if (size < 0 || !fits)
        {
          report_complaint(&unknown_length_complaint, die->die_ref, dwarf1_die_name(die));
          break;
        }
      store_attribute(die, attribute, value, size, o);
      // From here on, complaints about this entry can show its name; before this they show an
      // empty one.
      if (attribute == AT_name)
        st.current_die_name = die->name;
      p = value + extent;
    }
}

// ---- Units --------------------------------------------------------------------------------

void dwarf1_set_unit_language (const dwarf1_die *unit)
{
  int id;
  switch (unit->language)
    {
    case 1:                                     // LANG_C89
    case 2: id = language_c; break;             // LANG_C
    case 4: id = language_cplus; break;         // LANG_C_PLUS_PLUS
    case 7:                                     // LANG_FORTRAN77
    case 8: id = language_fortran; break;       // LANG_FORTRAN90
    case 10: id = language_m2; break;           // LANG_MODULA2
    case 0x9af3: id = language_chill; break;
    case 3:                                     // LANG_ADA83
    case 5:                                     // LANG_COBOL74
    case 6:                                     // LANG_COBOL85
    case 9: id = language_unknown; break;       // LANG_PASCAL83
    default: id = language_for_file_suffix(unit->name ? unit->name : ""); break;
    }
  dwarf1_state.language_id = id;
  dwarf1_state.language = language_vector_of_id(id);
}

static bool begins_with (const char *text, const char *prefix)
{
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void dwarf1_note_producer (const char *text)
{
  static const char c_prefix[] = "Kivu C ";
  // The index is that of the character just after the prefix, since sizeof counts the NUL as well.
  // A '2' there gives marker 2; anything else, even the end of the text, gives 1. The C++ prefixes
  // cannot match here because the C prefix ends in a space where they have a '+'.
  if (begins_with(text, c_prefix))
    compiler_marker = text[sizeof c_prefix - 1] == '2' ? 2 : 1;
  else if (begins_with(text, "Kivu C++ ") || begins_with(text, "Kivu Chill "))
    compiler_marker = 1;
  else
    compiler_marker = 0;
  // The producer picks a demangling style only while the automatic style is in force, so a style
  // chosen explicitly is kept.
  if (current_demangling_style & DEMANGLE_STYLE_AUTO)
    {
      if (begins_with(text, "Kivu C++ "))
        demangle_style_select("kivu");
      else if (begins_with(text, "NCR C/C++"))
        demangle_style_select("lucid");
    }
}

// ---- Line tables --------------------------------------------------------------------------

void dwarf1_decode_lines (const unsigned char *table, uint32_t size)
{
  objfile *o = dwarf1_state.reading_objfile;
  if (!table || size < 8 || !current_source_file)
    return;
  uint32_t length = dwarf1_fetch_value(table, 4, o);
  uint64_t base = dwarf1_fetch_value(table + 4, 4, o);
  // Only whole entries of the loaded table count.
  if (length > size)
    length = size;
  // The test for at least 10 keeps "length - 10" from wrapping below zero. Length 28 gives entries
  // at 8 and 18; length 27 gives only the one at 8, because the second is not whole.
  for (uint32_t at = 8; length >= 10 && at <= length - 10; at += 10)
    {
      int line = static_cast<int>(dwarf1_fetch_value(table + at, 4, o));
      uint32_t offset = dwarf1_fetch_value(table + at + 6, 4, o);
      if (line == 0)
        continue;
      line_entry_add(current_source_file, line, base + dwarf1_state.base_address + offset);
    }
}

// ---- The partial scan ---------------------------------------------------------------------

static int array_used (const psymbol_array &a)
{
  return a.base ? static_cast<int>(a.next_free - a.base) : 0;
}

static void add_psymbol (const char *name, symbol_namespace ns, symbol_class cls, bool global,
                         uint64_t address, objfile *o)
{
  psymbol_array *array = global ? &o->global_psymbol_array : &o->static_psymbol_array;
  psymbol_append(name, static_cast<int>(std::strlen(name)), ns, cls, array, 0, address,
                 dwarf1_state.language_id, o);
}

// The name must not be null, since its length is taken; the callers test that. Functions carry
// their address, while variables are entered with 0: their location is not decoded in this scan.
static void dwarf1_add_partial_symbol (const dwarf1_die *die, objfile *o)
{
  switch (die->tag)
    {
    case TAG_global_subroutine:
      add_psymbol(die->name, NAMESPACE_VARIABLE, LOC_FUNCTION, true, die->low_pc, o);
      break;
    case TAG_subroutine:
      add_psymbol(die->name, NAMESPACE_VARIABLE, LOC_FUNCTION, false, die->low_pc, o);
      break;
    case TAG_global_variable:
      add_psymbol(die->name, NAMESPACE_VARIABLE, LOC_STATIC, true, 0, o);
      break;
    case TAG_local_variable:
      add_psymbol(die->name, NAMESPACE_VARIABLE, LOC_STATIC, false, 0, o);
      break;
    case TAG_typedef:
      add_psymbol(die->name, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, o);
      break;
    case TAG_class_type:
    case TAG_enumeration_type:
    case TAG_structure_type:
    case TAG_union_type:
      // A tag without a size is a declaration: no partial symbol.
      if (die->flags & DIE_HAS_BYTE_SIZE)
        {
          add_psymbol(die->name, NAMESPACE_STRUCT, LOC_TYPE, false, 0, o);
          // In C++ a class, union or enumeration name can be used as a type without its keyword,
          // so it must also be found among ordinary names.
          if (dwarf1_state.language_id == language_cplus)
            add_psymbol(die->name, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, o);
        }
      break;
    default:
      break;
    }
}

// Calls "each" with the value and name of every whole element of the entry's element list
// (the list was checked to lie inside its entry; a name must end inside the list).
template <typename F>
static void for_each_element (const dwarf1_die *die, objfile *o, F each)
{
  const unsigned char *list = die->element_list;
  if (!list)
    return;
  // The list begins with its own length, 2 or 4 bytes wide depending on which attribute supplied
  // it.
  int field = (die->flags & DIE_SHORT_ELEMENT_LIST) ? 2 : 4;
  const unsigned char *p = list + field;
  const unsigned char *end = p + dwarf1_fetch_value(list, field, o);
  // The smallest element is a 4-byte value and an empty name's NUL, 5 bytes. A list of 17 bytes
  // may hold "RED" (4 + 4) and "BLUE" (4 + 5); fewer than 5 bytes left over are ignored.
  while (end - p >= 5)
    {
      int32_t value = static_cast<int32_t>(dwarf1_fetch_value(p, 4, o));
      const char *name = reinterpret_cast<const char *>(p + 4);
      const void *nul = std::memchr(name, 0, static_cast<size_t>(end - (p + 4)));
      if (!nul)
        break;
      each(value, name);
      p = static_cast<const unsigned char *>(nul) + 1;
    }
}

static void dwarf1_add_enumerator_psymbols (const dwarf1_die *die, objfile *o)
{
  for_each_element(die, o, [&] (int32_t, const char *name) {
    add_psymbol(name, NAMESPACE_VARIABLE, LOC_CONSTANT_INT, false, 0, o);
  });
}

// Advances by each entry's own length, not by its sibling, so it descends into children and also
// finds tags nested in a structure. Only a function that was entered as a symbol has its children
// skipped. Attributes are decoded just for tags that can give a symbol.
static void dwarf1_scan_partial_dies (const unsigned char *start, const unsigned char *end,
                                      objfile *o)
{
  const unsigned char *p = start;
  while (p < end)
    {
      dwarf1_die die;
      dwarf1_read_die_header(&die, p, o);
      if (die.length < 4)
        break;
      const unsigned char *next = p + die.length;
      switch (die.tag)
        {
        case TAG_class_type:
        case TAG_structure_type:
        case TAG_typedef:
        case TAG_union_type:
          dwarf1_read_die_attributes(&die, o);
          if (die.name)
            dwarf1_add_partial_symbol(&die, o);
          break;
        case TAG_enumeration_type:
          dwarf1_read_die_attributes(&die, o);
          if (die.name)
            dwarf1_add_partial_symbol(&die, o);
          // Done for an unnamed enumeration too, because the enumerators are names in their own
          // right.
          dwarf1_add_enumerator_psymbols(&die, o);
          break;
        case TAG_global_subroutine:
        case TAG_subroutine:
          dwarf1_read_die_attributes(&die, o);
          // An entry with neither an address nor a location is taken as a declaration and gets no
          // partial symbol.
          if (die.name && ((die.flags & DIE_HAS_LOW_PC) || die.location))
            {
              dwarf1_add_partial_symbol(&die, o);
              // The function's children (its locals) are skipped.
              next = dwarf1_next_entry(&die, end);
            }
          break;
        case TAG_global_variable:
        case TAG_local_variable:
          dwarf1_read_die_attributes(&die, o);
          if (die.name && ((die.flags & DIE_HAS_LOW_PC) || die.location))
            dwarf1_add_partial_symbol(&die, o);
          break;
        default:
          break;
        }
      p = next;
    }
}

static void dwarf1_psymtab_read_in (psymtab *psymtab);

// Makes one partial symtab per compile-unit entry and then jumps to that unit's end. Entries met
// outside a unit are passed over one at a time. A unit entry without a sibling ends at its own
// last byte, so what follows it is passed over in the same way.
static void dwarf1_scan_units (const unsigned char *start, const unsigned char *end,
                               uint64_t debug_position, uint64_t line_position, objfile *o)
{
  dwarf1_reader_state &st = dwarf1_state;
  const unsigned char *p = start;
  while (p < end)
    {
      dwarf1_die die;
      dwarf1_read_die_header(&die, p, o);
      if (die.length < 4)
        break;
      if (die.tag != TAG_compile_unit)
        {
          p += die.length;
          continue;
        }
      dwarf1_read_die_attributes(&die, o);
      dwarf1_set_unit_language(&die);
      const unsigned char *unit_end = dwarf1_next_entry(&die, end);
      // A unit without a name still needs a file name for its partial symtab.
      const char *name = die.name ? die.name : "<unknown>";
      // The current ends of both symbol arrays mark where this unit's symbols begin. The units
      // therefore have to be scanned one after another, each finishing its symbols before the next
      // begins.
      psymtab *ps = begin_psymtab(o, st.section_offsets, name, die.low_pc,
                                  o->global_psymbol_array.next_free,
                                  o->static_psymbol_array.next_free);
      ps->text_end = die.high_pc;
      auto *priv = static_cast<dwarf1_unit_private *>(
        arena_alloc(&o->psymbol_arena, sizeof(dwarf1_unit_private)));
      priv->debug_position = debug_position;
      priv->unit_offset = die.die_ref;
      priv->unit_length = static_cast<uint32_t>(unit_end - p);
      // The attribute is an offset within the line section, so the section's file position is
      // added. The flag is tested rather than the value, as an offset of 0 is valid.
      priv->line_position = (die.flags & DIE_HAS_STMT_LIST) ? line_position + die.stmt_list : 0;
      ps->reader_data = priv;
      ps->read_in = dwarf1_psymtab_read_in;
      dwarf1_scan_partial_dies(p + die.length, unit_end, o);
      // The arrays are shared by all units, so a count is the growth since this unit began: 120
      // symbols in use with the first at 100 gives 20. It has to be taken after the children are
      // scanned and before the sort, which works on this unit's range.
      ps->globals_count = array_used(o->global_psymbol_array) - ps->globals_first;
      ps->statics_count = array_used(o->static_psymbol_array) - ps->statics_first;
      psymtab_sort_globals(ps);
      file_symtabs_replaced_stub(ps->file_name);
      p = unit_end;
    }
}

// ---- The entry ----------------------------------------------------------------------------

// Cleanup of a scan or read-in: the loaded bytes and the pointers to them.
static void release_loaded (void *)
{
  dwarf1_reader_state &st = dwarf1_state;
  std::free(const_cast<unsigned char *>(st.debug_data));
  std::free(const_cast<unsigned char *>(st.line_data));
  st.debug_data = st.line_data = nullptr;
  st.debug_size = st.line_size = 0;
  st.reading_objfile = nullptr;
  st.current_die_name = "";
}

// Reads "size" bytes at file position "position" into a new heap buffer (null for 0
// bytes); false, with nothing allocated, when the bytes are not all in the file.
static bool read_file_bytes (objfile *o, uint64_t position, uint64_t size, unsigned char **out)
{
  *out = nullptr;
  long file_size = zib_file_size(o->file);
  // A size beyond the file is refused before anything is allocated for it.
  if (file_size < 0 || position > static_cast<uint64_t>(file_size)
      || size > static_cast<uint64_t>(file_size) - position)
    return false;
  if (size == 0)
    return zib_seek_file(o->file, static_cast<int64_t>(position), 0) == 0;
  auto *buffer = static_cast<unsigned char *>(checked_alloc(size));
  if (zib_seek_file(o->file, static_cast<int64_t>(position), 0) != 0
      || zib_read_bytes(buffer, 1, size, o->file) != size)
    {
      std::free(buffer);
      return false;
    }
  *out = buffer;
  return true;
}

// Loads the whole ".debug" section, makes the partial symtabs from it and frees it again. Full
// symbols wait until a partial symtab's read_in is called.
void dwarf1_scan_objfile (objfile *o, section_offset_table *offsets, int mainline,
                          uint32_t debug_position, uint32_t debug_size, uint32_t line_position,
                          uint32_t line_size)
{
  (void) line_size;
  dwarf1_reader_state &st = dwarf1_state;
  unsigned char *buffer;
  if (!read_file_bytes(o, debug_position, debug_size, &buffer))
    report_error("can't read DWARF data from '%s'", o->name ? o->name : "");
  st.reading_objfile = o;
  st.debug_data = buffer;
  st.debug_size = static_cast<uint32_t>(debug_size);
  // The buffer starts at the section's first byte, so references are already offsets into it.
  st.unit_offset = 0;
  st.line_data = nullptr;
  st.line_size = 0;
  cleanup_mark mark = push_cleanup(release_loaded, nullptr);
  if (mainline || o->global_psymbol_array.capacity == 0 || o->static_psymbol_array.capacity == 0)
    psymbol_arrays_reserve(o, 1024);
  // Must be set before the scan: the base address is added to each address as its attribute is
  // stored, and the offsets are handed to every partial symtab.
  st.section_offsets = offsets;
  st.base_address = offsets ? offsets->offsets[0] : 0;
  if (buffer)
    dwarf1_scan_units(buffer, buffer + st.debug_size, debug_position, line_position, o);
  run_cleanups_to(mark);
}

// ---- Read-in ------------------------------------------------------------------------------

// The symtab the unit's compile-unit entry made (set by the walker), or null.
symtab *dwarf1_unit_symtab = nullptr;

// Loads one unit's entries and its line table, if it has one, and sets up the shared state as the
// scan did, but with the unit as the buffer. References outside the unit then resolve to null.
static void dwarf1_read_unit (psymtab *ps)
{
  dwarf1_reader_state &st = dwarf1_state;
  objfile *o = ps->objfile;
  auto *priv = static_cast<dwarf1_unit_private *>(ps->reader_data);
  unsigned char *buffer;
  if (!read_file_bytes(o, priv->debug_position + priv->unit_offset, priv->unit_length, &buffer))
    report_error("can't read DWARF data");
  st.reading_objfile = o;
  st.die_count = 0;
  st.debug_data = buffer;
  st.debug_size = priv->unit_length;
  st.unit_offset = priv->unit_offset;
  st.line_data = nullptr;
  st.line_size = 0;
  st.section_offsets = ps->offsets;
  st.base_address = ps->offsets ? ps->offsets->offsets[0] : 0;
  // Registered before the line table is read, so that an error there still releases the entries.
  // The table is released by the same cleanup once it is stored in the state.
  cleanup_mark mark = push_cleanup(release_loaded, nullptr);

  if (priv->line_position != 0)
    {
      unsigned char size_bytes[4];
      if (zib_seek_file(o->file, static_cast<int64_t>(priv->line_position), 0) != 0
          || zib_read_bytes(size_bytes, 1, 4, o->file) != 4)
        report_error("can't read DWARF line number table size");
      // The length counts the header, itself included. The table is therefore read again from its
      // start, not from after these four bytes, and dwarf1_decode_lines finds the length at offset
      // 0.
      uint32_t length = dwarf1_fetch_value(size_bytes, 4, o);
      // A table shorter than its header has no lines: nothing past it is read.
      if (length >= 8)
        {
          unsigned char *table;
          if (!read_file_bytes(o, priv->line_position, length, &table))
            report_error("can't read DWARF line numbers");
          st.line_data = table;
          st.line_size = length;
        }
    }

  // These fields outlive a unit, so each read-in starts them afresh: no types left from an earlier
  // unit, symbols going to the file-level list, and no symtab until the walker makes one.
  std::memset(st.fundamental_types, 0, sizeof st.fundamental_types);
  st.symbols_in_scope = &file_pending;
  dwarf1_unit_symtab = nullptr;
  if (buffer)
    dwarf1_process_dies(buffer, buffer + st.debug_size, o);
  run_cleanups_to(mark);
  // The unit's own symtab: the head of the objfile's list would be another unit's when
  // this one made none.
  ps->symtab = dwarf1_unit_symtab;
}

static void already_read_warning (psymtab *ps)
{
  report_warning("psymtab for %s already read in.  Shouldn't happen.", ps->file_name);
}

// Reads the dependencies first, recursively, then the unit itself. The builder's state is shared,
// so a dependency has to be finished before this unit resets it. Dependencies already read are
// skipped without a warning.
static void dwarf1_expand_psymtab (psymtab *ps)
{
  if (ps->is_read_in)
    {
      already_read_warning(ps);
      return;
    }
  for (int i = 0; i < ps->dependency_count; i++)
    if (!ps->dependencies[i]->is_read_in)
      {
        if (verbose_flag)
          {
            paged_puts(" ");
            set_wrap_point("");
            paged_puts("and ");
            set_wrap_point("");
            paged_printf("%s...", ps->dependencies[i]->file_name);
            set_wrap_point("");
            flush_stream(stdout);
          }
        dwarf1_expand_psymtab(ps->dependencies[i]);
      }
  auto *priv = static_cast<dwarf1_unit_private *>(ps->reader_data);
  if (priv && priv->unit_length != 0)
    {
      // The builder's reset forgets its lists: whatever was left pending goes back first.
      builder_free_pendings();
      builder_state_reset();
      // Frees what the builder still holds if the read-in ends early, and does the same on the
      // normal way out.
      cleanup_mark mark = push_cleanup(builder_free_pendings, nullptr);
      dwarf1_read_unit(ps);
      if (verbose_flag)
        {
          paged_printf("%d DIE's, sorting...", dwarf1_state.die_count);
          set_wrap_point("");
          flush_stream(stdout);
        }
      if (ps->symtab)
        symtab_sort_large_blocks(ps->symtab);
      run_cleanups_to(mark);
    }
  // Set last, so a read-in that was cut short by an error does not count as done.
  ps->is_read_in = 1;
}

// The read_in function of each partial symtab made here. It prints the start and end of one
// progress line, and dwarf1_expand_psymtab fills in the middle: for a.c depending on b.c, "Reading
// in symbols for a.c... and b.c...12 DIE's, sorting...40 DIE's, sorting...done.", where 12 belongs
// to b.c.
static void dwarf1_psymtab_read_in (psymtab *ps)
{
  if (!ps)
    return;
  if (ps->is_read_in)
    {
      already_read_warning(ps);
      return;
    }
  auto *priv = static_cast<dwarf1_unit_private *>(ps->reader_data);
  if ((priv && priv->unit_length != 0) || ps->dependency_count > 0)
    {
      if (verbose_flag)
        {
          paged_printf("Reading in symbols for %s...", ps->file_name);
          flush_stream(stdout);
        }
      dwarf1_expand_psymtab(ps);
      if (verbose_flag)
        {
          paged_printf("done.\n");
          flush_stream(stdout);
        }
    }
}
