// readers/dwarf2_units.cpp: the DWARF 2 reader's front half: the sections of an object
// file, bounded fetches, abbreviation tables, partial dies and the unit scan that makes one
// partial symtab per compilation unit, the full dies of one unit with their table,
// attribute lookup, references and sibling walk, and the read-in routine of the psymtabs.
// Divisions: state and fetches; sections; abbreviations; attribute values; partial dies;
// the unit scan; full dies; die services; read-in.
#include "readers/dwarf2.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "lang/lang.h"
#include "support/memory.h"
#include "zib/zib.h"

// Walks .debug_info twice over. A first pass goes through the units with partial dies and appends
// names and addresses to the objfile's partial symbol arrays; later a single unit can be decoded
// into a linked list of full dies that is queried by attribute, offset and sibling. Both passes
// work through this one global, which holds the buffers, byte order, current unit bounds,
// abbreviation table and scratch arena. The order therefore matters: dwarf2_read_unit_header sets
// the bounds, dwarf2_load_abbrevs fills the table, and only then can a die of that unit be
// decoded. Bytes are read through a bounded cursor.
dwarf2_reader_state dwarf2_state;

// These complaints mark input that can be passed over: after report_complaint the reading goes on
// without the bad reference. Damage that leaves the position of the next value unknown goes to
// report_error instead, which does not return.
static complaint absolute_sibling_complaint = { "ignoring absolute DW_AT_sibling", 0, nullptr };
static complaint ref_form_complaint = { "unsupported die ref attribute form: '%s'", 0, nullptr };
static complaint sibling_outside_complaint = {
  "DW_AT_sibling of die at offset 0x%x lies outside its unit or before it (ignored)", 0, nullptr
};
static complaint reference_outside_complaint = {
  "die reference 0x%x of die at offset 0x%x lies outside its unit (ignored)", 0, nullptr
};

// ---- State and fetches ----------------------------------------------------------------------

dwarf2_cursor dwarf2_cursor_at (const uint8_t *position, const uint8_t *end)
{
  dwarf2_cursor c;
  c.position = position;
  c.end = end;
  // A cursor that starts null or beyond its end counts as overrun at once, so no later fetch forms
  // a negative distance. A unit whose length is 5 ends at offset + 9, before its first die at
  // offset + 11, and is caught this way.
  c.overrun = !position || position > end;
  return c;
}

// True when "count" more bytes lie before the end (marks the overrun otherwise).
static bool cursor_has (dwarf2_cursor *c, uint64_t count)
{
  // The overrun flag stays set once raised: every later fetch then yields 0 or null and does not
  // move. Callers can thus decode several fields in a row and test the flag once at the end. The
  // flag is tested first because the subtraction is meaningful only for a cursor that is in
  // bounds.
  if (c->overrun || static_cast<uint64_t>(c->end - c->position) < count)
    {
      c->overrun = true;
      return false;
    }
  return true;
}

uint32_t dwarf2_fetch_u8 (dwarf2_cursor *c)
{
  if (!cursor_has(c, 1))
    return 0;
  return *c->position++;
}

int32_t dwarf2_fetch_s8 (dwarf2_cursor *c)
{
  // The narrowing cast does the sign extension: a byte of 0xff becomes -1. The 16 and 32-bit
  // signed versions work the same way.
  return static_cast<int8_t>(dwarf2_fetch_u8(c));
}

uint32_t dwarf2_fetch_u16 (dwarf2_cursor *c)
{
  if (!cursor_has(c, 2))
    return 0;
  const uint8_t *p = c->position;
  c->position += 2;
  return dwarf2_state.big_endian ? zib_fetch_be16(p) : zib_fetch_le16(p);
}

int32_t dwarf2_fetch_s16 (dwarf2_cursor *c)
{
  return static_cast<int16_t>(dwarf2_fetch_u16(c));
}

uint32_t dwarf2_fetch_u32 (dwarf2_cursor *c)
{
  if (!cursor_has(c, 4))
    return 0;
  const uint8_t *p = c->position;
  c->position += 4;
  return dwarf2_state.big_endian ? zib_fetch_be32(p) : zib_fetch_le32(p);
}

int32_t dwarf2_fetch_s32 (dwarf2_cursor *c)
{
  return static_cast<int32_t>(dwarf2_fetch_u32(c));
}

uint64_t dwarf2_fetch_u64 (dwarf2_cursor *c)
{
  if (!cursor_has(c, 8))
    return 0;
  // Two 32-bit halves: the object library of this configuration has no 64-bit fetch (it
  // reports an assertion and yields 0), and 8-byte values must still give their low word.
  const uint8_t *p = c->position;
  c->position += 8;
  if (dwarf2_state.big_endian)
    return (uint64_t { zib_fetch_be32(p) } << 32) | zib_fetch_be32(p + 4);
  return (uint64_t { zib_fetch_le32(p + 4) } << 32) | zib_fetch_le32(p);
}

uint64_t dwarf2_fetch_address (dwarf2_cursor *c)
{
  // The size to consume comes from the unit header, while the result keeps at most 32 bits; all 8
  // bytes are still passed over when the unit uses 8-byte addresses, or the next attribute would
  // be read from the wrong place.
  uint64_t value = dwarf2_state.address_size == 8 ? dwarf2_fetch_u64(c) & 0xffffffffu
                                                  : dwarf2_fetch_u32(c);
  // A format with addresses narrower than the unit's gets the surplus high bits cut off. With a
  // format size of 2 and a unit size of 4 the mask is (1 << 16) - 1, so 0xffff8000 becomes 0x8000.
  // Sizes of 4 and up need no mask, since the value already fits 32 bits.
  int format_size = dwarf2_state.format_address_size;
  if (format_size < dwarf2_state.address_size && format_size > 0 && format_size <= 3)
    value &= (uint64_t { 1 } << (8 * format_size)) - 1;
  return value;
}

const char *dwarf2_fetch_string (dwarf2_cursor *c)
{
  if (c->overrun)
    return nullptr;
  // The terminator has to lie before the cursor's end, so a string without one cannot lead the
  // reader into the next unit; it marks the overrun instead.
  const void *nul = std::memchr(c->position, 0, static_cast<size_t>(c->end - c->position));
  if (!nul)
    {
      c->overrun = true;
      return nullptr;
    }
  const char *text = reinterpret_cast<const char *>(c->position);
  c->position = static_cast<const uint8_t *>(nul) + 1;
  // The result points into the section buffer and lives as long as that buffer. An empty string
  // comes back as null, although the cursor has moved past its terminator, so a null result alone
  // does not mean an overrun; look at the flag for that.
  return *text ? text : nullptr;
}

// Seven bits per byte into 32 bits; bits beyond the 32nd are dropped.
static uint32_t fetch_leb128 (dwarf2_cursor *c, int *length, bool is_signed)
{
  uint32_t result = 0;
  int shift = 0, count = 0;
  uint32_t byte = 0;
  // The bytes come lowest group first, and the top bit says that another follows: 0x80 0x01 gives
  // 0 | (1 << 7) = 128. Groups beyond the 32nd bit are still consumed so that the cursor ends
  // after the whole value. On an overrun the partial result is returned with the flag set.
  do
    {
      if (!cursor_has(c, 1))
        break;
      byte = *c->position++;
      count++;
      // A shift of 32 or more on a 32-bit value is undefined in C++, hence the test here and in
      // the sign step below.
      if (shift < 32)
        result |= (byte & 0x7f) << shift;
      shift += 7;
    }
  while (byte & 0x80);
  // Bit 0x40 of the last byte is the sign. The single byte 0x7f gives 0x7f with shift 7; or-ing in
  // 0xffffff80 makes 0xffffffff, which dwarf2_fetch_sleb128 returns as -1. With five or more bytes
  // the 32 bits are already filled and nothing is extended.
  if (is_signed && shift < 32 && (byte & 0x40))
    result |= ~uint32_t { 0 } << shift;
  if (length)
    *length = count;
  return result;
}

uint32_t dwarf2_fetch_uleb128 (dwarf2_cursor *c, int *length)
{
  return fetch_leb128(c, length, false);
}

int32_t dwarf2_fetch_sleb128 (dwarf2_cursor *c, int *length)
{
  return static_cast<int32_t>(fetch_leb128(c, length, true));
}

void dwarf2_scratch_begin ()
{
  // Starting again drops the blocks of the previous use, so no dwarf2_block obtained before this
  // call may be used after it.
  if (dwarf2_state.scratch_live)
    dwarf2_scratch_free();
  arena_begin_checked(&dwarf2_state.scratch);
  dwarf2_state.scratch_live = true;
}

void dwarf2_scratch_free (void *)
{
  // The flag makes a second call harmless, which matters because this runs both as a cleanup and
  // from dwarf2_scratch_begin. The unused pointer parameter gives it the shape push_cleanup
  // expects.
  if (dwarf2_state.scratch_live)
    arena_free_to(&dwarf2_state.scratch, nullptr);
  dwarf2_state.scratch_live = false;
}

dwarf2_block *dwarf2_scratch_block (dwarf2_cursor *c, uint32_t size)
{
  if (!dwarf2_state.scratch_live)
    dwarf2_scratch_begin();
  // Only the small descriptor is allocated; its data points straight into the section buffer. A
  // block is therefore valid while both the scratch arena and that buffer live. If "size" bytes
  // are not there, the block has size 0 and the cursor is marked overrun.
  auto *b = static_cast<dwarf2_block *>(arena_alloc(&dwarf2_state.scratch, sizeof(dwarf2_block)));
  b->size = 0;
  b->data = c->position;
  if (cursor_has(c, size))
    {
      b->size = size;
      c->position += size;
    }
  return b;
}

// ---- Sections -------------------------------------------------------------------------------

static const char *const section_names[8] = {
  ".debug_info", ".debug_abbrev", ".debug_line", ".debug_pubnames",
  ".debug_aranges", ".debug_loc", ".debug_macinfo", ".debug_str",
};

static void dwarf2_note_section (zib_file *, zib_section *section, void *)
{
  // The index in section_names is the index in dwarf2_state.sections, and the loader relies on 0,
  // 1 and 2 being info, abbrev and line, so the order of the names cannot change alone. When a
  // file has two sections of one name, the later one visited wins.
  for (int i = 0; i < 8; i++)
    if (section->name && std::strcmp(section->name, section_names[i]) == 0)
      {
        dwarf2_state.sections[i].position = section->contents_position;
        dwarf2_state.sections[i].size = static_cast<uint32_t>(section->size);
      }
}

bool dwarf2_sections_found (zib_file *file)
{
  for (int i = 0; i < 3; i++)
    dwarf2_state.sections[i] = {};
  zib_for_each_section(file, dwarf2_note_section, nullptr);
  // A position of 0 stands for a section that was not found. Info and abbreviations are both
  // required, as a die cannot be decoded without its abbreviation; a file without .debug_line
  // still qualifies.
  return dwarf2_state.sections[0].position != 0 && dwarf2_state.sections[1].position != 0;
}

static const uint8_t *dwarf2_load_section (objfile *o, uint32_t position, uint32_t size)
{
  if (size == 0)
    return nullptr;
  // A size the file cannot hold is refused before anything is allocated for it.
  long file_size = zib_file_size(o->file);
  // The sum is made in 64 bits because position and size are both 32-bit and could wrap. A
  // negative file size skips this test, and the seek and read below then have to detect a short
  // file.
  if (file_size >= 0 && static_cast<uint64_t>(position) + size > static_cast<uint64_t>(file_size))
    report_error("Dwarf Error: Can't read DWARF data from '%s'", o->name);
  // The buffer belongs to the objfile's psymbol arena. It has to outlast the scan, since partial
  // symbols are recorded with names that point into it and each psymtab keeps pointers to it for
  // its read-in.
  auto *buffer = static_cast<uint8_t *>(arena_alloc(&o->psymbol_arena, size));
  if (zib_seek_file(o->file, position, 0) != 0 || zib_read_bytes(buffer, 1, size, o->file) != size)
    report_error("Dwarf Error: Can't read DWARF data from '%s'", o->name);
  return buffer;
}

static void dwarf2_scan_units (objfile *o, section_offset_table *offsets);

void dwarf2_scan_buffers (objfile *o, section_offset_table *offsets, int mainline,
                          const dwarf2_section_buffers &buffers, bool big_endian,
                          int format_address_size, bool has_relocations)
{
  // A null buffer is given size 0 whatever size came with it, so the loops and offset checks that
  // follow see an empty section and do not use the pointer.
  dwarf2_state.info = buffers.info;
  dwarf2_state.info_size = buffers.info ? buffers.info_size : 0;
  dwarf2_state.abbrev = buffers.abbrev;
  dwarf2_state.abbrev_size = buffers.abbrev ? buffers.abbrev_size : 0;
  dwarf2_state.line = buffers.line;
  dwarf2_state.line_size = buffers.line ? buffers.line_size : 0;
  dwarf2_state.big_endian = big_endian;
  dwarf2_state.format_address_size = format_address_size;
  dwarf2_state.has_relocations = has_relocations;
  // The symbol arrays are shared by the whole objfile, so a scan that is not for the main file
  // adds to what is there and reserves space only if one of the arrays has none yet.
  if (mainline || o->global_psymbol_array.capacity == 0 || o->static_psymbol_array.capacity == 0)
    psymbol_arrays_reserve(o, 1024);
  dwarf2_scan_units(o, offsets);
}

void dwarf2_scan_objfile (objfile *o, section_offset_table *offsets, int mainline)
{
  dwarf2_section_buffers b {};
  b.info = dwarf2_load_section(o, dwarf2_state.sections[0].position, dwarf2_state.sections[0].size);
  b.info_size = dwarf2_state.sections[0].size;
  b.abbrev = dwarf2_load_section(o, dwarf2_state.sections[1].position, dwarf2_state.sections[1].size);
  b.abbrev_size = dwarf2_state.sections[1].size;
  b.line = dwarf2_load_section(o, dwarf2_state.sections[2].position, dwarf2_state.sections[2].size);
  b.line_size = dwarf2_state.sections[2].size;
  const zib_arch_record *arch = zib_file_arch_record(o->file);
  // The architecture's address width becomes the smallest address size dwarf2_read_unit_header
  // accepts; 4 bytes are assumed when there is no architecture record.
  int format_size = arch ? static_cast<int>(arch->bits_per_address / 8) : 4;
  dwarf2_scan_buffers(o, offsets, mainline, b,
                      o->file->vector->data_byte_order == zib_big_endian, format_size,
                      (o->file->file_flags & ZIB_HAS_RELOC) != 0);
}

// ---- Abbreviations --------------------------------------------------------------------------

void dwarf2_clear_abbrevs (void *)
{
  // Taking the bucket by reference leaves each list head null once its list is freed, so the table
  // is ready for the next unit and clearing it again does nothing.
  for (auto &bucket : dwarf2_state.abbrevs)
    while (bucket)
      {
        dwarf2_abbrev *a = bucket;
        bucket = a->next;
        std::free(a->specs);
        std::free(a);
      }
}

dwarf2_abbrev *dwarf2_lookup_abbrev (unsigned number)
{
  for (dwarf2_abbrev *a = dwarf2_state.abbrevs[number % DWARF2_ABBREV_BUCKETS]; a; a = a->next)
    if (a->number == number)
      return a;
  return nullptr;
}

[[noreturn]] static void abbrev_overrun ()
{
  report_error("Dwarf Error: abbreviation table runs past the end of .debug_abbrev "
               "(compilation unit at offset 0x%lx).",
               static_cast<unsigned long>(dwarf2_state.unit_offset));
}

void dwarf2_load_abbrevs (uint32_t offset)
{
  // Abbreviation numbers have meaning only within one table, so the entries of the previous unit
  // have to go before any of this one are added. The caller must pass an offset below abbrev_size;
  // dwarf2_read_unit_header checks that.
  dwarf2_clear_abbrevs();
  const uint8_t *start = dwarf2_state.abbrev;
  dwarf2_cursor c = dwarf2_cursor_at(start + offset, start + dwarf2_state.abbrev_size);
  unsigned number = dwarf2_fetch_uleb128(&c);
  if (c.overrun)
    abbrev_overrun();
  while (number != 0)
    {
      auto *a = static_cast<dwarf2_abbrev *>(checked_alloc(sizeof(dwarf2_abbrev)));
      std::memset(a, 0, sizeof *a);
      a->number = number;
      // The entry enters the table before its attributes are read, so that dwarf2_clear_abbrevs
      // can still find and free it if an error stops the reading half way.
      a->next = dwarf2_state.abbrevs[number % DWARF2_ABBREV_BUCKETS];
      dwarf2_state.abbrevs[number % DWARF2_ABBREV_BUCKETS] = a;
      a->tag = dwarf2_fetch_uleb128(&c);
      a->has_children = static_cast<uint8_t>(dwarf2_fetch_u8(&c));
      for (;;)
        {
          // Name and form are fetched as a pair even for the closing 0, 0, which leaves the cursor
          // on the next abbreviation's number.
          unsigned name = dwarf2_fetch_uleb128(&c);
          unsigned form = dwarf2_fetch_uleb128(&c);
          if (c.overrun)
            abbrev_overrun();
          if (name == 0)
            break;
          // Capacity grows in steps of four: a fifth attribute takes it from 4 to 8. The first
          // growth starts from the null pointer left by the memset.
          if (a->attribute_count == a->capacity)
            {
              a->capacity += 4;
              a->specs = static_cast<dwarf2_attr_spec *>(
                checked_realloc(a->specs, a->capacity * sizeof(dwarf2_attr_spec)));
            }
          a->specs[a->attribute_count++] = { name, form };
        }
      // A table may end in three ways: with number 0, with the end of the section, or with a
      // number that is already in the table. The last is taken as the start of another unit's
      // table, where numbering begins again; going on would put foreign entries in front of this
      // unit's own.
      if (c.position >= c.end)
        break;
      number = dwarf2_fetch_uleb128(&c);
      if (c.overrun)
        abbrev_overrun();
      if (dwarf2_lookup_abbrev(number))
        break;
    }
}

// ---- Attribute values -----------------------------------------------------------------------

[[noreturn]] void dwarf2_unit_overrun ()
{
  report_error("Dwarf Error: value runs past the end of the compilation unit at offset 0x%lx.",
               static_cast<unsigned long>(dwarf2_state.unit_offset));
}

static void decode_attribute (dwarf2_attribute *attribute, const dwarf2_attr_spec &spec,
                              dwarf2_cursor *c)
{
  // All value fields are reset first, so a consumer that looks at the wrong one finds 0 or null
  // and not leftovers. A DW_AT_location in DW_FORM_data4, for example, leaves the block null.
  attribute->name = spec.name;
  attribute->form = spec.form;
  attribute->value = 0;
  attribute->string = nullptr;
  attribute->block = nullptr;
  switch (spec.form)
    {
    case DW_FORM_addr:
    case DW_FORM_ref_addr:
      attribute->value = dwarf2_fetch_address(c);
      break;
    case DW_FORM_block2:
      attribute->block = dwarf2_scratch_block(c, dwarf2_fetch_u16(c));
      break;
    case DW_FORM_block4:
      attribute->block = dwarf2_scratch_block(c, dwarf2_fetch_u32(c));
      break;
    case DW_FORM_block:
      attribute->block = dwarf2_scratch_block(c, dwarf2_fetch_uleb128(c));
      break;
    case DW_FORM_block1:
      attribute->block = dwarf2_scratch_block(c, dwarf2_fetch_u8(c));
      break;
    case DW_FORM_data2:
    case DW_FORM_ref2:
      attribute->value = dwarf2_fetch_u16(c);
      break;
    case DW_FORM_data4:
    case DW_FORM_ref4:
      attribute->value = dwarf2_fetch_u32(c);
      break;
    case DW_FORM_data8:
      // The value word keeps the low 32 bits of an 8-byte constant, as the reader has
      // always done: the targets it serves have no wider constants in their attributes.
      attribute->value = dwarf2_fetch_u64(c) & 0xffffffffu;
      break;
    case DW_FORM_string:
      attribute->string = dwarf2_fetch_string(c);
      break;
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1:
      attribute->value = dwarf2_fetch_u8(c);
      break;
    case DW_FORM_sdata:
      // The signed value is widened before it becomes unsigned, so -1 is stored as 64 one bits and
      // a cast back to a signed type restores it.
      attribute->value = static_cast<uint64_t>(static_cast<int64_t>(dwarf2_fetch_sleb128(c)));
      break;
    case DW_FORM_udata:
    case DW_FORM_ref_udata:
      attribute->value = dwarf2_fetch_uleb128(c);
      break;
    default:
      // An unknown form has to stop the read: its length is not known, so neither the next
      // attribute nor the next die could be found.
      report_error("Dwarf Error: Cannot handle %s in DWARF reader.", dwarf2_form_text(spec.form));
    }
  // One test covers every case above, because the fetches yield harmless zeros after an overrun.
  // No decoded value may be used before this point.
  if (c->overrun)
    dwarf2_unit_overrun();
}

static bool form_is_reference (unsigned form)
{
  // These are the same forms that dwarf2_reference_offset can convert, and the two lists must stay
  // in step; a form accepted only here would turn into a complaint and offset 0 there.
  return form == DW_FORM_ref_addr || form == DW_FORM_ref1 || form == DW_FORM_ref2
         || form == DW_FORM_ref4 || form == DW_FORM_ref_udata;
}

uint32_t dwarf2_reference_offset (dwarf2_attribute *attribute)
{
  switch (attribute->form)
    {
    case DW_FORM_ref_addr:
      return static_cast<uint32_t>(attribute->value);
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    case DW_FORM_ref4:
    case DW_FORM_ref_udata:
      // The short forms count from the start of the unit header, while DW_FORM_ref_addr counts
      // from the start of the section. In a unit at 0x100, a ref4 of 0x2b means section offset
      // 0x12b. Results are section offsets, the same measure as the offset stored in a die.
      return static_cast<uint32_t>(dwarf2_state.unit_offset + attribute->value);
    default:
      report_complaint(&ref_form_complaint, dwarf2_form_text(attribute->form));
      return 0;
    }
}

// True when a die may start at "offset" of the current unit.
static bool offset_in_unit (uint64_t offset)
{
  // The first die can start only after the header, and unit_end itself already belongs to the next
  // unit.
  return offset >= static_cast<uint64_t>(dwarf2_state.unit_offset) + DWARF2_UNIT_HEADER_SIZE
         && offset < dwarf2_state.unit_end;
}

// ---- Partial dies ---------------------------------------------------------------------------

static const uint8_t *unit_end_pointer ()
{
  return dwarf2_state.info + dwarf2_state.unit_end;
}

static const uint8_t *read_partial_die (dwarf2_partial_die *d, const uint8_t *position,
                                        bool *has_pc_range, int follow_depth);

// The name (and external flag) of the die an abstract origin or specification names;
// the chain is followed while it leads to new dies.
static void name_from_origin (dwarf2_partial_die *d, uint32_t origin_offset)
{
  // The chain may loop back, so each visited offset is remembered, starting with the die itself.
  // Without this, two nameless dies that refer to each other would never let the loop end.
  std::vector<uint32_t> seen { d->offset };
  uint32_t offset = origin_offset;
  for (;;)
    {
      if (!offset_in_unit(offset))
        {
          report_complaint(&reference_outside_complaint, offset, d->offset);
          return;
        }
      for (uint32_t s : seen)
        if (s == offset)
          return;
      seen.push_back(offset);
      dwarf2_partial_die origin;
      bool ignored;
      read_partial_die(&origin, dwarf2_state.info + offset, &ignored, 1);
      // An origin's external flag is passed on even when that die has no name and the walk
      // continues, so a definition whose declaration is external counts as external too.
      if (origin.external)
        d->external = 1;
      if (origin.name)
        {
          d->name = origin.name;
          return;
        }
      // read_partial_die leaves the next link of the chain in `sibling` when asked to.
      if (!origin.sibling)
        return;
      offset = static_cast<uint32_t>(origin.sibling - dwarf2_state.info);
    }
}

// Reads one partial die at "position"; returns the position after it.  With
// "follow_depth" 1 the die is read only for its name: an origin it names is handed back in
// `sibling` instead of being followed.
static const uint8_t *read_partial_die (dwarf2_partial_die *d, const uint8_t *position,
                                        bool *has_pc_range, int follow_depth)
{
  // A null die keeps these zeros apart from its offset, and abbrev_number 0 is how callers
  // recognize it.
  std::memset(d, 0, sizeof *d);
  *has_pc_range = false;
  dwarf2_cursor c = dwarf2_cursor_at(position, unit_end_pointer());
  d->offset = static_cast<uint32_t>(position - dwarf2_state.info);
  unsigned number = dwarf2_fetch_uleb128(&c);
  if (c.overrun)
    dwarf2_unit_overrun();
  if (number == 0)
    return c.position;
  dwarf2_abbrev *a = dwarf2_lookup_abbrev(number);
  if (!a)
    report_error("Dwarf Error: Could not find abbrev number %d.", static_cast<int>(number));
  d->tag = a->tag;
  d->has_children = a->has_children;
  d->abbrev_number = number;
  // The range at the end counts only if both bounds were present and low is below high: 0x1000 to
  // 0x1000 is no range. A low bound of 0 is accepted only for a file with relocations, where code
  // may really start at 0 before linking.
  bool has_low = false, has_high = false;
  bool have_origin = false;
  uint32_t origin_offset = 0;
  for (unsigned i = 0; i < a->attribute_count; i++)
    {
      dwarf2_attribute attribute;
      decode_attribute(&attribute, a->specs[i], &c);
      switch (attribute.name)
        {
        // The linkage name wins in either order: DW_AT_name fills only an empty slot, while the
        // linkage name overwrites what is there.
        case DW_AT_name:
          if (!d->name)
            d->name = attribute.string;
          break;
        case DW_AT_linkage_name_vendor:
          d->name = attribute.string;
          break;
        case DW_AT_low_pc:
          has_low = true;
          d->low_pc = attribute.value;
          break;
        case DW_AT_high_pc:
          has_high = true;
          d->high_pc = attribute.value;
          break;
        case DW_AT_location:
          d->location = attribute.block;
          break;
        case DW_AT_language:
          d->language = static_cast<unsigned>(attribute.value);
          break;
        case DW_AT_declaration:
          d->declaration = attribute.value != 0;
          break;
        case DW_AT_external:
          d->external = attribute.value != 0;
          break;
        case DW_AT_type:
          d->has_type = 1;
          break;
        case DW_AT_sibling:
          if (attribute.form == DW_FORM_ref_addr)
            report_complaint(&absolute_sibling_complaint);
          else if (form_is_reference(attribute.form))
            {
              // The target must lie after this die because scan_partial_dies jumps to it; a
              // backward link would make the scan repeat the same dies for ever. In a unit at
              // 0x100, a die at 0x120 with value 0x10 points to 0x110 and is ignored with a
              // complaint.
              uint64_t target = dwarf2_state.unit_offset + attribute.value;
              // A sibling counts only after its die and inside its unit.
              if (target > static_cast<uint64_t>(d->offset) && target < dwarf2_state.unit_end)
                d->sibling = dwarf2_state.info + target;
              else
                report_complaint(&sibling_outside_complaint, d->offset);
            }
          break;
        case DW_AT_abstract_origin:
        case DW_AT_specification:
          if (form_is_reference(attribute.form))
            {
              have_origin = true;
              origin_offset = dwarf2_reference_offset(&attribute);
            }
          break;
        default:
          break;
        }
    }
  // The origin is handled after the attribute loop, since a name may follow the reference in the
  // abbreviation. With a depth of 1 the next link is only handed back, so name_from_origin walks a
  // long chain in a loop and not by recursion. The die's real sibling is lost in that mode.
  if (follow_depth > 0)
    {
      d->sibling = nullptr;
      if (have_origin && !d->name && offset_in_unit(origin_offset))
        d->sibling = dwarf2_state.info + origin_offset;
    }
  else if (have_origin && !d->name)
    name_from_origin(d, origin_offset);
  *has_pc_range = has_low && has_high && d->low_pc < d->high_pc
                  && (d->low_pc != 0 || dwarf2_state.has_relocations);
  return c.position;
}

// ---- The unit scan --------------------------------------------------------------------------

int dwarf2_choose_unit_language (unsigned code)
{
  switch (code)
    {
    case DW_LANG_C89:
    case DW_LANG_C:
      return LANG_C;
    case DW_LANG_C_plus_plus:
      return LANG_CPLUSPLUS;
    case DW_LANG_Fortran77:
    case DW_LANG_Fortran90:
      return LANG_FORTRAN;
    case DW_LANG_Mips_Assembler:
      return LANG_ASM;
    default:
      // Codes without a case, including the 0 of a unit die with no language attribute, end here
      // and the scan goes on with LANG_UNKNOWN.
      return LANG_UNKNOWN;
    }
}

static void set_unit_language (unsigned code)
{
  dwarf2_state.language = dwarf2_choose_unit_language(code);
  dwarf2_state.language_record = language_vector_of_id(dwarf2_state.language);
}

void dwarf2_read_unit_header (uint32_t offset, uint32_t *abbrev_offset)
{
  // The header is 11 bytes: length at +0, version at +4, abbreviation offset at +6 and address
  // size at +10. The cursor is bounded by the section here, because the unit's own end is not
  // known until the length has been checked.
  const uint8_t *start = dwarf2_state.info + offset;
  dwarf2_cursor c = dwarf2_cursor_at(start, dwarf2_state.info + dwarf2_state.info_size);
  uint64_t length = dwarf2_fetch_u32(&c);
  unsigned version = dwarf2_fetch_u16(&c);
  uint32_t abbrev = dwarf2_fetch_u32(&c);
  int address_size = static_cast<int>(dwarf2_fetch_u8(&c));
  // Set ahead of the checks, while unit_end and address_size are stored only after all of them
  // pass. Code that decodes dies needs all three to describe the same unit.
  dwarf2_state.unit_offset = offset;
  if (c.overrun)
    report_error("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0).",
                 static_cast<unsigned long>(length), static_cast<unsigned long>(offset));
  if (version != 2)
    report_error("Dwarf Error: wrong version in compilation unit header.");
  if (abbrev >= dwarf2_state.abbrev_size)
    report_error("Dwarf Error: bad offset (0x%lx) in compilation unit header (offset 0x%lx + 6).",
                 static_cast<unsigned long>(abbrev), static_cast<unsigned long>(offset));
  // Computed in 64 bits: a length near 2^32 must not wrap to a small end.
  if (offset + length + 4 > dwarf2_state.info_size)
    report_error("Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0).",
                 static_cast<unsigned long>(length), static_cast<unsigned long>(offset));
  if (address_size < dwarf2_state.format_address_size || (address_size != 4 && address_size != 8))
    report_error("Dwarf Error: bad address size (%ld) in compilation unit header (offset 0x%lx + 11).",
                 static_cast<long>(address_size), static_cast<unsigned long>(offset));
  // The length does not count its own 4 bytes: a unit at 0x100 with length 0x40 ends at 0x144.
  dwarf2_state.unit_end = static_cast<uint32_t>(offset + length + 4);
  dwarf2_state.address_size = address_size;
  *abbrev_offset = abbrev;
}

static void record_partial_symbol (const dwarf2_partial_die &d, objfile *o)
{
  uint64_t base = dwarf2_state.base_address;
  // The name must not be null here; scan_partial_dies calls this only for dies that have one.
  int length = static_cast<int>(std::strlen(d.name));
  int language = dwarf2_state.language;
  switch (d.tag)
    {
    case DW_TAG_class_type:
    case DW_TAG_enumeration_type:
    case DW_TAG_structure_type:
    case DW_TAG_union_type:
      // A type without children has no members to show, as with a mere forward declaration, so it
      // gets no symbol; otherwise a lookup could stop at the empty one.
      if (!d.has_children)
        return;
      psymbol_append(d.name, length, NAMESPACE_STRUCT, LOC_TYPE, &o->static_psymbol_array, 0, 0,
                     language, o);
      // In C++ a class name can be used without its keyword, so it is entered in the ordinary
      // namespace as well as among the struct tags.
      if (language == LANG_CPLUSPLUS)
        psymbol_append(d.name, length, NAMESPACE_VARIABLE, LOC_TYPE, &o->static_psymbol_array,
                       0, 0, language, o);
      break;
    case DW_TAG_typedef:
    case DW_TAG_base_type:
      psymbol_append(d.name, length, NAMESPACE_VARIABLE, LOC_TYPE, &o->static_psymbol_array, 0, 0,
                     language, o);
      break;
    case DW_TAG_enumerator:
      psymbol_append(d.name, length, NAMESPACE_VARIABLE, LOC_CONSTANT_INT,
                     &o->static_psymbol_array, 0, 0, language, o);
      break;
    case DW_TAG_subprogram:
      // A function is entered twice: as a minimal symbol by address, and as a partial symbol in
      // the global or static array by its external flag. Both addresses have the load offset added
      // to the low pc from the file.
      msymbol_record(d.name, base + d.low_pc, d.external ? MSYM_TEXT : MSYM_FILE_TEXT, o);
      psymbol_append(d.name, length, NAMESPACE_VARIABLE, LOC_FUNCTION,
                     d.external ? &o->global_psymbol_array : &o->static_psymbol_array, 0,
                     base + d.low_pc, language, o);
      break;
    case DW_TAG_variable:
      if (d.external)
        {
          // An external variable without a location is usually declared here and defined
          // elsewhere. It is kept with address 0 plus the base if it has a type, and dropped if it
          // has neither.
          uint64_t address = 0;
          if (d.location)
            address = dwarf2_eval_location(d.location, o);
          else if (!d.has_type)
            return;
          psymbol_append(d.name, length, NAMESPACE_VARIABLE, LOC_STATIC,
                         &o->global_psymbol_array, 0, base + address, language, o);
        }
      else if (d.location)
        {
          uint64_t address = dwarf2_eval_location(d.location, o);
          msymbol_record(d.name, base + address, MSYM_FILE_DATA, o);
          psymbol_append(d.name, length, NAMESPACE_VARIABLE, LOC_STATIC,
                         &o->static_psymbol_array, 0, base + address, language, o);
        }
      break;
    default:
      break;
    }
}

// The partial dies after the unit die; "low" and "high" receive the range of the named
// subprograms (low all ones when there is none).
static void scan_partial_dies (const uint8_t *position, objfile *o, uint64_t *low, uint64_t *high)
{
  // Level 1 means a direct child of the unit die. Dies with children raise it and null dies lower
  // it, so the null die that closes the unit's own children brings it to 0 and ends the walk.
  int level = 1;
  *low = ~uint64_t { 0 };
  *high = 0;
  const uint8_t *end = unit_end_pointer();
  while (level > 0 && position < end)
    {
      dwarf2_partial_die d;
      bool has_pc_range;
      const uint8_t *after = read_partial_die(&d, position, &has_pc_range, 0);
      if (d.abbrev_number == 0)
        {
          level--;
          position = after;
          continue;
        }
      if (d.name)
        switch (d.tag)
          {
          case DW_TAG_class_type:
          case DW_TAG_enumeration_type:
          case DW_TAG_structure_type:
          case DW_TAG_typedef:
          case DW_TAG_union_type:
          case DW_TAG_variable:
            // Names nested deeper, such as a function's local variables, are left out unless they
            // are external, and plain declarations are left to the unit that holds the definition.
            if ((d.external || level == 1) && !d.declaration)
              record_partial_symbol(d, o);
            break;
          case DW_TAG_base_type:
            if (level == 1)
              record_partial_symbol(d, o);
            break;
          case DW_TAG_enumerator:
            // Enumerators have no scope of their own in C, so those of an enumeration at the top
            // level are recorded; they sit at level 2. Those of an enumeration inside a function
            // or structure are deeper and are skipped.
            if (level == 2)
              record_partial_symbol(d, o);
            break;
          case DW_TAG_subprogram:
            if (has_pc_range)
              {
                // The range grows for each named subprogram with code, also for nested ones and
                // declarations that get no symbol below.
                if (d.low_pc < *low)
                  *low = d.low_pc;
                if (d.high_pc > *high)
                  *high = d.high_pc;
                if ((d.external || level == 1) && !d.declaration)
                  record_partial_symbol(d, o);
              }
            break;
          default:
            break;
          }
      // A sibling link skips the whole subtree, and level stays as it is because the children's
      // closing null die is skipped too. Enumerations are entered regardless of their link, or
      // their enumerators would be missed. Without a link, "after" is the first child if the die
      // has children.
      if (d.sibling && d.tag != DW_TAG_enumeration_type)
        position = d.sibling;
      else
        {
          position = after;
          if (d.has_children)
            level++;
        }
    }
  // With no subprogram found both ends become 0, which makes an empty range and not one that
  // starts at the highest address.
  if (*low == ~uint64_t { 0 })
    *low = *high;
}

static void dwarf2_scan_units (objfile *o, section_offset_table *offsets)
{
  dwarf2_state.current_objfile = o;
  dwarf2_scratch_begin();
  // The cleanups release the scratch arena and the abbreviation table; the first mark covers both,
  // so the one run_cleanups_to at the end is enough.
  cleanup_mark mark = push_cleanup(dwarf2_scratch_free, nullptr);
  push_cleanup(dwarf2_clear_abbrevs, nullptr);
  const uint32_t size = dwarf2_state.info_size;
  uint64_t position = 0;
  while (position + position % 4 < size)
    {
      // Fewer bytes than a header are left over padding, not a unit.
      if (size - position < DWARF2_UNIT_HEADER_SIZE)
        break;
      uint32_t abbrev_offset;
      dwarf2_read_unit_header(static_cast<uint32_t>(position), &abbrev_offset);
      dwarf2_load_abbrevs(abbrev_offset);

      dwarf2_partial_die unit;
      bool has_pc_range;
      const uint8_t *after = read_partial_die(&unit, dwarf2_state.info + position
                                                       + DWARF2_UNIT_HEADER_SIZE,
                                              &has_pc_range, 0);
      set_unit_language(unit.language);
      dwarf2_state.base_address = offsets->offsets[0];
      uint64_t base = dwarf2_state.base_address;
      // The two next_free pointers mark where this unit's symbols begin. They must be taken before
      // scan_partial_dies appends anything.
      psymtab *p = begin_psymtab(o, offsets, unit.name ? unit.name : "", base + unit.low_pc,
                                 o->global_psymbol_array.next_free,
                                 o->static_psymbol_array.next_free);
      auto *priv = static_cast<dwarf2_unit_private *>(
        arena_alloc(&o->psymbol_arena, sizeof(dwarf2_unit_private)));
      // The unit's context is copied out of dwarf2_state because the next scan overwrites those
      // fields, while the psymtab may be read in much later. The record lives in the psymbol arena
      // beside the buffers it points to.
      priv->info = dwarf2_state.info;
      priv->info_size = dwarf2_state.info_size;
      priv->unit_offset = static_cast<uint32_t>(position);
      priv->abbrev = dwarf2_state.abbrev;
      priv->abbrev_size = dwarf2_state.abbrev_size;
      priv->line = dwarf2_state.line;
      priv->line_size = dwarf2_state.line_size;
      priv->big_endian = dwarf2_state.big_endian;
      priv->format_address_size = dwarf2_state.format_address_size;
      priv->has_relocations = dwarf2_state.has_relocations;
      p->reader_data = priv;
      p->read_in = dwarf2_psymtab_read_in;

      uint64_t low = unit.low_pc, high = unit.high_pc;
      if (unit.abbrev_number != 0 && unit.has_children)
        {
          uint64_t scanned_low, scanned_high;
          scan_partial_dies(after, o, &scanned_low, &scanned_high);
          // The range stated by the unit die has priority, and the one collected from subprograms
          // fills in when it is missing. The children are scanned in both cases, since that is
          // also what records the symbols.
          if (!has_pc_range)
            {
              low = scanned_low;
              high = scanned_high;
            }
        }
      else if (!has_pc_range)
        low = high = 0;
      p->text_start = base + low;
      p->text_end = base + high;
      // globals_first is an index from the start of the array: with 120 entries now in use and a
      // first index of 100, this unit owns 20. The counts have to be taken before the sort, which
      // needs to know the extent of the unit's entries.
      p->globals_count = static_cast<int>(o->global_psymbol_array.next_free
                                          - o->global_psymbol_array.base) - p->globals_first;
      p->statics_count = static_cast<int>(o->static_psymbol_array.next_free
                                          - o->static_psymbol_array.base) - p->statics_first;
      psymtab_sort_globals(p);
      file_symtabs_replaced_stub(p->file_name);
      // unit_end lies beyond the current position, as the unit die was read from between the two,
      // so each round makes progress.
      position = dwarf2_state.unit_end;
    }
  run_cleanups_to(mark);
}

// ---- Full dies ------------------------------------------------------------------------------

void dwarf2_free_dies (void *)
{
  // The "next" list owns the dies; the hash buckets only chain the same dies through table_next.
  // Both must be reset together, or dwarf2_die_at_offset would return freed memory.
  dwarf2_die *d = dwarf2_state.first_die;
  while (d)
    {
      dwarf2_die *next = d->next;
      std::free(d->attributes);
      std::free(d);
      d = next;
    }
  dwarf2_state.first_die = nullptr;
  std::memset(dwarf2_state.dies, 0, sizeof dwarf2_state.dies);
}

void dwarf2_read_unit_dies (uint32_t offset, objfile *)
{
  // Only one unit's dies exist at a time, so pointers to dies of an earlier unit are dead after
  // this call. The header and abbreviations of the unit must be loaded first, and "offset" is the
  // section offset of its first die.
  dwarf2_free_dies();
  dwarf2_cursor c = dwarf2_cursor_at(dwarf2_state.info + offset, unit_end_pointer());
  dwarf2_die **link = &dwarf2_state.first_die;
  int depth = 0;
  do
    {
      if (c.position >= c.end)
        break;                                 // the unit ends before its last null die
      uint32_t die_offset = static_cast<uint32_t>(c.position - dwarf2_state.info);
      unsigned number = dwarf2_fetch_uleb128(&c);
      if (c.overrun)
        dwarf2_unit_overrun();
      auto *d = static_cast<dwarf2_die *>(checked_alloc(sizeof(dwarf2_die)));
      std::memset(d, 0, sizeof *d);
      d->offset = die_offset;
      d->abbrev_number = number;
      *link = d;
      // Appending at the tail keeps the dies in file order, null dies included;
      // dwarf2_next_sibling depends on both. As the die is linked before its attributes are
      // decoded, dwarf2_free_dies can also release it after an error.
      link = &d->next;
      if (number != 0)
        {
          dwarf2_abbrev *a = dwarf2_lookup_abbrev(number);
          if (!a)
            report_error("Dwarf Error: could not find abbrev number %d.", static_cast<int>(number));
          d->tag = a->tag;
          d->has_children = a->has_children;
          if (a->attribute_count)
            d->attributes = static_cast<dwarf2_attribute *>(
              checked_alloc(a->attribute_count * sizeof(dwarf2_attribute)));
          for (unsigned i = 0; i < a->attribute_count; i++)
            {
              decode_attribute(&d->attributes[i], a->specs[i], &c);
              // The count rises only after an attribute is decoded, so a die left behind by an
              // error never claims array slots that were not filled. Decoded strings point into
              // .debug_info and blocks into the scratch arena, so the arena must outlive the use
              // of the dies.
              d->attribute_count = i + 1;
            }
          // A unit die with children makes the depth 1, and the null die that closes them returns
          // it to 0 and ends the loop. A unit die without children leaves it at 0, so the loop
          // stops after that one die.
          if (d->has_children)
            depth++;
        }
      else
        depth--;
      d->table_next = dwarf2_state.dies[die_offset % DWARF2_DIE_BUCKETS];
      dwarf2_state.dies[die_offset % DWARF2_DIE_BUCKETS] = d;
    }
  while (depth > 0);
}

// ---- Die services ---------------------------------------------------------------------------

dwarf2_attribute *dwarf2_die_attribute (dwarf2_die *die, unsigned name)
{
  // Origin chains are followed while they lead to dies not seen yet.
  dwarf2_die *seen[16];
  int seen_count = 0;
  std::vector<dwarf2_die *> more;
  while (die)
    {
      dwarf2_attribute *origin = nullptr;
      for (unsigned i = 0; i < die->attribute_count; i++)
        {
          dwarf2_attribute *a = &die->attributes[i];
          // The die's own attribute comes before an inherited one. Only after the whole list fails
          // does the search move to the origin; if a die has both kinds of origin reference, the
          // later one is followed.
          if (a->name == name)
            return a;
          if (a->name == DW_AT_abstract_origin || a->name == DW_AT_specification)
            origin = a;
        }
      if (!origin || !form_is_reference(origin->form))
        return nullptr;
      // The first 16 dies of a chain are kept on the stack, so the vector allocates nothing for
      // chains of usual length.
      if (seen_count < 16)
        seen[seen_count++] = die;
      else
        more.push_back(die);
      // The table holds only the current unit, so a reference into another unit yields null and
      // the search ends without a result.
      dwarf2_die *next = dwarf2_die_at_offset(dwarf2_reference_offset(origin));
      for (int i = 0; i < seen_count; i++)
        if (seen[i] == next)
          return nullptr;
      for (dwarf2_die *m : more)
        if (m == next)
          return nullptr;
      die = next;
    }
  return nullptr;
}

uint64_t dwarf2_die_number (dwarf2_die *die, unsigned name, uint64_t fallback)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, name);
  // The fallback is for an absent attribute only; one that is present with the value 0 returns 0.
  // For a string or block attribute the value is 0 as well.
  return a ? a->value : fallback;
}

bool dwarf2_die_flag (dwarf2_die *die, unsigned name)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, name);
  return a && a->value != 0;
}

dwarf2_die *dwarf2_next_sibling (dwarf2_die *die)
{
  if (!die->has_children)
    {
      dwarf2_die *next = die->next;
      return next && next->abbrev_number != 0 ? next : nullptr;
    }
  // The walk counts open child lists rather than using DW_AT_sibling. For S with members a and b
  // followed by T the list is S, a, b, null, T: the count stays 1 over a and b, falls to 0 at the
  // null die, and d then stands on T. A null die in that place means S was the last child.
  int count = 1;
  dwarf2_die *d = die->next;
  while (d && count > 0)
    {
      if (d->abbrev_number == 0)
        count--;
      else if (d->has_children)
        count++;
      d = d->next;
    }
  return d && d->abbrev_number != 0 ? d : nullptr;
}

const char *dwarf2_die_symbol_name (dwarf2_die *die)
{
  dwarf2_attribute *a = dwarf2_die_attribute(die, DW_AT_linkage_name_vendor);
  // The search for the linkage name follows origins before DW_AT_name is tried, so an inherited
  // linkage name is preferred to the die's own plain name. An empty linkage name is stored as null
  // and falls through.
  if (a && a->string)
    return a->string;
  a = dwarf2_die_attribute(die, DW_AT_name);
  return a ? a->string : nullptr;
}

dwarf2_die *dwarf2_die_at_offset (uint32_t offset)
{
  // The offset counts from the start of .debug_info, as stored by dwarf2_read_unit_dies, and must
  // hit the first byte of a die exactly; one that points into the middle of a die finds nothing.
  for (dwarf2_die *d = dwarf2_state.dies[offset % DWARF2_DIE_BUCKETS]; d; d = d->table_next)
    if (d->offset == offset)
      return d;
  return nullptr;
}

bool dwarf2_die_pc_range (dwarf2_die *die, uint64_t *low, uint64_t *high, objfile *)
{
  dwarf2_attribute *l = dwarf2_die_attribute(die, DW_AT_low_pc);
  dwarf2_attribute *h = dwarf2_die_attribute(die, DW_AT_high_pc);
  if (!l || !h)
    return false;
  // Equal bounds pass here as an empty range, whereas read_partial_die demands low below high. The
  // outputs are written only when the result is true, so callers must not read them after false.
  if (h->value < l->value)
    return false;
  if (l->value == 0 && !dwarf2_state.has_relocations)
    return false;
  *low = l->value;
  *high = h->value;
  return true;
}

// ---- Read-in --------------------------------------------------------------------------------

void dwarf2_psymtab_read_in (psymtab *p)
{
  // Expanding a psymtab twice would build its symbols a second time, so a repeated request only
  // warns and returns.
  if (p->is_read_in)
    {
      report_warning("bug: psymtab for %s is already read in.", p->file_name);
      return;
    }
  if (verbose_flag)
    {
      paged_printf("Reading in symbols for %s...", p->file_name);
      // The line has no newline yet, so it is flushed to be visible while the unit is expanded;
      // "done." then completes it.
      flush_stream(stdout);
    }
  dwarf2_expand_unit(p);
  if (verbose_flag)
    paged_printf("done.\n");
}
