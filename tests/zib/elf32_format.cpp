// tests/zib/elf32_format.cpp: the test-only ELF32 container (see elf32_format.h).
//
// Divisions: the file record and header checks; recognition and sections; symbols;
// the vectors.
#include "zib/elf32_format.h"

#include <cstring>

#include "zib/internal.h"
#include "zib/test_hooks.h"

// Reads small SH object files wrapped in an ELF32 layout and presents them to the library through
// a set of format vectors that share one set of functions. A marker byte in the header tells the
// families apart, so one reader serves them all. elf32_recognize comes first: it checks the
// header, creates the sections and stores an elf32_file in format_data. The content and symbol
// readers rely on that record or on the sections made from it, so they need a recognized file.
// Memory comes from the file's pool, and failures leave an error code recorded.
const mdebug_swap_ops *elf32_test_debug_swap;

// Chosen in elf32_recognize when the header's flags word equals ELF32_TEST_ARCH_FLAGS; other files
// get the record that zib_find_arch_record returns.
const zib_arch_record elf32_test_arch_25 = {
  .bits_per_word = 32,
  .bits_per_address = 32,
  .bits_per_byte = 8,
  .arch = 25,
  .machine = 0,
  .arch_name = "test25",
  .printable_name = "test25",
  .section_alignment_power = 2,
  .is_default = true,
  .compatible = zib_arch_compatible_default,
  .name_matches = zib_arch_name_matches_default,
  .next = nullptr,
};

// ============================================================================================
// The file record and header checks
// ============================================================================================

namespace {

// Byte sizes of the packed records in the file. A section header is ten 32-bit words, hence 40; a
// symbol is three words, two single bytes and one 16-bit index, hence 16.
constexpr uint32_t HEADER_SIZE = 52;
constexpr uint32_t SECTION_HEADER_SIZE = 40;
constexpr uint32_t SYMBOL_SIZE = 16;
constexpr uint32_t SHT_NULL = 0, SHT_SYMTAB = 2, SHT_STRTAB = 3, SHT_NOBITS = 8,
                   SHT_DYNSYM = 11;
constexpr uint32_t SHF_WRITE = 0x1, SHF_ALLOC = 0x2, SHF_EXECINSTR = 0x4;
constexpr uint32_t ET_REL = 1, ET_EXEC = 2;
constexpr uint32_t EM_SH = 42;

// One symbol table of the file: where its entries and its string table lie.
struct elf32_table {
  // Stays false from the zeroed allocation until read_table succeeds, so it also serves to detect
  // a second table of the same kind.
  bool present;
  uint32_t position;
  uint32_t count;                // entries, the null entry included
  uint32_t strings_position;
  uint32_t strings_size;
};

// The private data of a file (`format_data`): the family record first.
struct elf32_file {
  // Both records share offset 0, so code that sees format_data as its family record finds it
  // there. Which member is live depends on the vector's family, and storing into the other one
  // would overwrite it.
  union {
    zib_elf_file_data common;    // the ELF family and the families sharing its records
    zib_aout_file_data aout;     // flavour 1: the classic symbol table
  };
  uint32_t file_type;
  uint32_t section_count;        // section headers, the null one included
  // Indexed by the file's own section numbers, which is how symbols name their section. Entry 0
  // and the hidden sections stay null.
  zib_section **by_index;        // section_count entries; null for sections not shown
  elf32_table symbols;
  elf32_table dynamic_symbols;
};

// Field order follows the file exactly and all fields are 32-bit, because header_at fills them as
// a run of ten words. Reordering or adding a field would break that decoding.
struct elf32_section_header {
  uint32_t name, type, flags, address, offset, size, link, info, align, entry_size;
};

elf32_file *elf32_of (zib_file *file) { return static_cast<elf32_file *>(file->format_data); }

// Subtracts instead of adding, so position + size cannot wrap. With a 110-byte file, position 100
// and size 20 fail because 20 > 10; position 110 with size 0 passes.
bool fits (uint64_t position, uint64_t size, uint64_t file_size)
{
  return position <= file_size && size <= file_size - position;
}

// Reads exactly count bytes from an absolute position. A short read counts as truncation, and the
// buffer may then be partly filled.
bool read_at (zib_file *file, uint32_t position, void *buffer, uint32_t count)
{
  if (zib_seek_file(file, position, 0) != 0)
    return false;
  if (zib_read_bytes(buffer, 1, count, file) != count) {
    zib_record_error(zib_err_truncated);
    return false;
  }
  return true;
}

// Records the error and yields a null pointer of the wanted type, so a failing check can be a
// single return statement.
template <typename T> T *refuse (zib_error_code code)
{
  zib_record_error(code);
  return nullptr;
}

// Maps a family to the byte its files carry in the header. The -1 for other families can't equal
// an unsigned byte, so such a vector would match no file.
int expected_marker (zib_format_family family)
{
  switch (family) {
  case zib_family_elf: return 0;
  case zib_family_ecoff: return 3;
  case zib_family_stabsect: return 6;
  case zib_family_os9k: return 12;
  case zib_family_aout: return 1;
  default: return -1;
  }
}

// ============================================================================================
// Recognition and sections
// ============================================================================================

bool read_table (zib_file *file, const zib_format_vector *v, const uint8_t *headers,
                 uint32_t section_count, const elf32_section_header &h, uint64_t file_size,
                 elf32_table *table)
{
  // An entry size of 0 is accepted as meaning 16. The total must still be a whole number of
  // entries, and the link must name a real section other than the null one, since it locates the
  // string table.
  if ((h.entry_size != SYMBOL_SIZE && h.entry_size != 0) || h.size % SYMBOL_SIZE != 0
      || h.link == 0 || h.link >= section_count) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  // Decodes only the three words needed from the linked header: type at 4, offset at 16 and size
  // at 20, the same places as in elf32_section_header.
  const uint8_t *strings = headers + h.link * SECTION_HEADER_SIZE;
  if (v->header_fetch_u32(strings + 4) != SHT_STRTAB) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  uint32_t strings_position = v->header_fetch_u32(strings + 16);
  uint32_t strings_size = v->header_fetch_u32(strings + 20);
  // Both ranges are checked here, before the table is filled in, so read_table_symbols can later
  // size its buffers from these fields. On failure the caller's table is left untouched.
  if (!fits(h.offset, h.size, file_size) || !fits(strings_position, strings_size, file_size)) {
    zib_record_error(zib_err_truncated);
    return false;
  }
  (void) file;
  *table = { true, h.offset, h.size / SYMBOL_SIZE, strings_position, strings_size };
  return true;
}

// Returns the file's own vector on a match and null otherwise. Mismatched identity bytes give
// zib_err_wrong_format; once those match, damage is reported as a bad value or truncation instead.
// No seek comes first, so the file must already be positioned at its header.
const zib_format_vector *elf32_recognize (zib_file *file)
{
  const zib_format_vector *v = file->vector;
  uint8_t header[HEADER_SIZE];
  if (zib_read_bytes(header, 1, HEADER_SIZE, file) != HEADER_SIZE)
    return refuse<const zib_format_vector>(zib_err_wrong_format);
  // ELF codes byte order as 1 for little endian and 2 for big. Checking it before the multi-byte
  // fields matters because the vector's fetch functions assume that order.
  int order = v->data_byte_order == zib_little_endian ? 1 : 2;
  if (memcmp(header, "\177ELF", 4) != 0 || header[4] != 1 || header[5] != order
      || header[ELF32_TEST_FLAVOUR_OFFSET] != expected_marker(v->format_family)
      || v->header_fetch_u16(header + 18) != EM_SH)
    return refuse<const zib_format_vector>(zib_err_wrong_format);

  long file_size = zib_file_size(file);
  if (file_size < 0)
    return nullptr;
  uint32_t file_type = v->header_fetch_u16(header + 16);
  uint32_t section_offset = v->header_fetch_u32(header + 32);
  uint32_t entry_size = v->header_fetch_u16(header + 46);
  uint32_t section_count = v->header_fetch_u16(header + 48);
  uint32_t names_index = v->header_fetch_u16(header + 50);
  // With no section headers, the entry size and the name table index mean nothing and are not
  // checked. Otherwise names_index must be in range, because header_at does no checking of its
  // own.
  if (section_count != 0 && (entry_size != SECTION_HEADER_SIZE || names_index >= section_count))
    return refuse<const zib_format_vector>(zib_err_bad_value);
  // The product is formed in 64 bits. The count is a 16-bit field, so the table is at most 65535 *
  // 40 = 2621400 bytes and the later 32-bit sizes hold it too.
  if (!fits(section_offset, uint64_t(section_count) * SECTION_HEADER_SIZE, uint64_t(file_size)))
    return refuse<const zib_format_vector>(zib_err_truncated);

  // Zeroing matters: both symbol tables start as not present, and the family record starts empty.
  auto *data = static_cast<elf32_file *>(zib_pool_alloc_zeroed(file, sizeof(elf32_file)));
  if (!data)
    return nullptr;
  // The classic family uses the other union member, so this store would land on its symbol table
  // fields. The pointer is copied now; changing elf32_test_debug_swap later affects only files
  // recognized afterwards.
  if (v->format_family != zib_family_aout)
    data->common.debug_swap = elf32_test_debug_swap;
  data->file_type = file_type;
  data->section_count = section_count;
  // Without section headers there is no name table to load, so this path ends before the rest of
  // the parsing. by_index stays null, and read_table_symbols returns before using it because
  // neither table is present.
  if (section_count == 0) {
    file->format_data = data;
    file->arch = zib_find_arch_record(ZIB_ARCH_SH, 0);
    file->start_address = v->header_fetch_u32(header + 24);
    return v;
  }
  uint32_t table_bytes = section_count * SECTION_HEADER_SIZE;
  auto *headers = static_cast<uint8_t *>(zib_pool_alloc(file, table_bytes));
  data->by_index = static_cast<zib_section **>(
    zib_pool_alloc_zeroed(file, section_count * sizeof(zib_section *)));
  if (!headers || !data->by_index || !read_at(file, section_offset, headers, table_bytes))
    return nullptr;

  // Decodes one header from the raw table in the vector's byte order. The index must be below
  // section_count.
  auto header_at = [&] (uint32_t index) {
    const uint8_t *p = headers + index * SECTION_HEADER_SIZE;
    elf32_section_header h;
    uint32_t *fields = &h.name;
    for (int i = 0; i < 10; i++)
      fields[i] = v->header_fetch_u32(p + 4 * i);
    return h;
  };

  // The section names, with a NUL after the table so that a last name runs no further.
  elf32_section_header names = header_at(names_index);
  // The name table is loaded before the other sections are examined, since both the classic symbol
  // lookup and section creation need names.
  if (names.type != SHT_STRTAB)
    return refuse<const zib_format_vector>(zib_err_bad_value);
  if (!fits(names.offset, names.size, uint64_t(file_size)))
    return refuse<const zib_format_vector>(zib_err_truncated);
  auto *name_text = static_cast<char *>(zib_pool_alloc(file, names.size + 1));
  if (!name_text || !read_at(file, names.offset, name_text, names.size))
    return nullptr;
  name_text[names.size] = 0;

  // Sections the container keeps to itself: the symbol tables, their strings, the names.
  auto *hidden = static_cast<bool *>(zib_pool_alloc_zeroed(file, section_count));
  if (!hidden)
    return nullptr;
  // Section 0 is the null header. The name table only serves the container, so neither becomes a
  // visible section.
  hidden[0] = hidden[names_index] = true;
  // Symbol tables are found in a pass of their own, because a linked string table may come earlier
  // in the file than the table using it. Hiding must be complete before sections are created.
  for (uint32_t i = 1; i < section_count; i++) {
    elf32_section_header h = header_at(i);
    if (h.type != SHT_SYMTAB && h.type != SHT_DYNSYM)
      continue;
    elf32_table *table = h.type == SHT_SYMTAB ? &data->symbols : &data->dynamic_symbols;
    // At most one static and one dynamic table are accepted. If present is set here, this is a
    // second one and no error has been recorded yet; otherwise read_table failed and recorded its
    // own.
    if (table->present
        || !read_table(file, v, headers, section_count, h, uint64_t(file_size), table)) {
      if (table->present)
        zib_record_error(zib_err_bad_value);
      return nullptr;
    }
    hidden[i] = hidden[h.link] = true;
  }
  // Flavour 1: the classic symbol table and its strings are the container's own.
  if (v->format_family == zib_family_aout) {
    // These two sections are matched by name alone, whatever their type. One with a bad name
    // offset or range is passed over here and left to the checks in the main loop.
    for (uint32_t i = 1; i < section_count; i++) {
      elf32_section_header h = header_at(i);
      if (h.name >= names.size || !fits(h.offset, h.size, uint64_t(file_size)))
        continue;
      const char *name = name_text + h.name;
      if (std::strcmp(name, AOUT_SYMBOLS_SECTION) == 0) {
        data->aout.symbol_position = h.offset;
        // Classic entries are 12 bytes, not the 16 of ELF symbols, so a 36-byte section gives 3
        // symbols.
        data->aout.symbol_count = h.size / 12;
        data->aout.entry_size = 12;
        hidden[i] = true;
      } else if (std::strcmp(name, AOUT_STRINGS_SECTION) == 0) {
        data->aout.string_position = h.offset;
        hidden[i] = true;
      }
    }
    data->aout.dynamic = data->dynamic_symbols.present;
  }

  file->format_data = data;
  for (uint32_t i = 1; i < section_count; i++) {
    elf32_section_header h = header_at(i);
    if (hidden[i] || h.type == SHT_NULL)
      continue;
    // Checking where the name starts is enough, since the added NUL bounds its end. The offset
    // must be tested before name_text is indexed.
    if (h.name >= names.size)
      return refuse<const zib_format_vector>(zib_err_bad_value);
    // A NOBITS section takes up memory but no file bytes, so its size may exceed the file. Its
    // contents position is set to 0 below for the same reason.
    if (h.type != SHT_NOBITS && !fits(h.offset, h.size, uint64_t(file_size)))
      return refuse<const zib_format_vector>(zib_err_truncated);
    zib_section *s = zib_create_section(file, name_text + h.name);
    if (!s)
      return nullptr;
    uint32_t flags = 0;
    // Code and data are exclusive, with code winning: a section both writable and executable is
    // marked as code. An allocated section with neither flag gets neither mark, only read-only.
    if (h.flags & SHF_ALLOC) {
      flags |= ZIB_SEC_ALLOC;
      if (h.type != SHT_NOBITS)
        flags |= ZIB_SEC_LOAD;
      if (h.flags & SHF_EXECINSTR)
        flags |= ZIB_SEC_CODE;
      else if (h.flags & SHF_WRITE)
        flags |= ZIB_SEC_DATA;
    }
    if (!(h.flags & SHF_WRITE))
      flags |= ZIB_SEC_READONLY;
    if (h.type != SHT_NOBITS)
      flags |= ZIB_SEC_HAS_CONTENTS;
    // Only unallocated sections qualify. The first test is a prefix match, so .debug_info counts;
    // .line and .mdebug must match exactly.
    if (!(h.flags & SHF_ALLOC) && (strncmp(s->name, ".debug", 6) == 0
                                   || strcmp(s->name, ".line") == 0
                                   || strcmp(s->name, ".mdebug") == 0))
      flags |= ZIB_SEC_DEBUGGING;
    s->flags = flags;
    s->vma = s->lma = h.address;
    s->size = h.size;
    s->contents_position = h.type == SHT_NOBITS ? 0 : h.offset;
    s->target_index = i;
    // Finds the smallest power of two not below the alignment: 16 gives 4, 12 also gives 4, and 0
    // or 1 gives 0. The limit of 31 keeps the shift within 32 bits.
    unsigned power = 0;
    while (power < 31 && (1u << power) < h.align)
      power++;
    s->alignment_power = power;
    // Lets symbols reach this section by its file index, which differs from creation order once
    // some sections are hidden.
    data->by_index[i] = s;
  }

  file->arch = zib_find_arch_record(ZIB_ARCH_SH, 0);
  if (v->header_fetch_u32(header + 36) == ELF32_TEST_ARCH_FLAGS)
    file->arch = &elf32_test_arch_25;
  file->start_address = v->header_fetch_u32(header + 24);
  if (file_type == ET_EXEC)
    file->file_flags |= ZIB_EXEC_P;
  if (file_type == ET_REL)
    file->file_flags |= ZIB_HAS_RELOC;
  // A table holding only the null entry counts as having no symbols. The null entry is left out of
  // symbol_count, matching what elf32_read_symtab returns.
  if (data->symbols.present && data->symbols.count > 1) {
    file->file_flags |= ZIB_HAS_SYMS;
    file->symbol_count = data->symbols.count - 1;
  }
  return v;
}

bool elf32_read_contents (zib_file *file, zib_section *section, void *buffer, zib_size offset,
                          zib_size count)
{
  // Sections without file contents read as zeros. The requested range isn't compared with the
  // section size on this path.
  if (!(section->flags & ZIB_SEC_HAS_CONTENTS)) {
    if (count)
      memset(buffer, 0, count);
    return true;
  }
  // Keeps the read inside the section, not just inside the file. The section's own range was
  // checked against the file during recognition.
  if (!fits(offset, count, section->size)) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  return count == 0 || read_at(file, section->contents_position + offset, buffer, count);
}

// ============================================================================================
// Symbols
// ============================================================================================

long table_bound (const elf32_table &table)
{
  // Bytes needed for the pointer array. Counting the null entry leaves room for the closing null
  // pointer: 5 entries mean 4 symbols plus the end mark. An absent or empty table still needs one
  // slot.
  return long((table.present && table.count > 0 ? table.count : 1) * sizeof(zib_symbol *));
}

// Fills the array with pointers and a closing null, and returns the symbol count, or -1 on
// failure. The array must be at least as large as table_bound says. A failure midway may leave
// some pointers written and no closing null.
long read_table_symbols (zib_file *file, const elf32_table &table, bool dynamic,
                         zib_symbol **array)
{
  elf32_file *data = elf32_of(file);
  const zib_format_vector *v = file->vector;
  if (!table.present || table.count <= 1) {
    array[0] = nullptr;
    return 0;
  }
  uint32_t count = table.count - 1;
  uint32_t bytes = table.count * SYMBOL_SIZE;
  auto *raw = static_cast<uint8_t *>(zib_pool_alloc(file, bytes));
  auto *strings = static_cast<char *>(zib_pool_alloc(file, table.strings_size + 1));
  // Each call builds new records in the file's pool, and symbol names point into the strings
  // buffer beside them, so both must live as long as the symbols.
  auto *records = static_cast<zib_elf_symbol *>(
    zib_pool_alloc_zeroed(file, count * sizeof(zib_elf_symbol)));
  if (!raw || !strings || !records || !read_at(file, table.position, raw, bytes)
      || !read_at(file, table.strings_position, strings, table.strings_size))
    return -1;
  strings[table.strings_size] = 0;
  for (uint32_t i = 0; i < count; i++) {
    // Skips the null entry: symbol 0 is read from byte 16 of the raw table, which is why count is
    // one less than the table's.
    const uint8_t *p = raw + (i + 1) * SYMBOL_SIZE;
    uint32_t name = v->fetch_u32(p), value = v->fetch_u32(p + 4), size = v->fetch_u32(p + 8);
    unsigned info = p[12], index = v->fetch_u16(p + 14);
    // A name must start inside the string table, and the NUL added above ends it. Offset 0 is
    // tolerated with an empty string table, where there is nothing to index.
    if (name >= table.strings_size && !(name == 0 && table.strings_size == 0)) {
      zib_record_error(zib_err_bad_value);
      return -1;
    }
    zib_elf_symbol *r = &records[i];
    zib_symbol *s = &r->symbol;
    s->owner = file;
    s->name = table.strings_size ? strings + name : "";
    r->section_index = index;
    r->size = size;
    // The info byte packs binding in the high half and type in the low half: 0x12 is binding 1 and
    // type 2, a global function.
    unsigned bind = info >> 4, type = info & 0xf;
    // The special indexes must be tested before the section lookup. The common index lies within
    // the reserved range from 0xff00, so it must also come before that test or it would be taken
    // as absolute.
    if (index == ZIB_ELF_INDEX_UNDEFINED) {
      s->section = &zib_und_section;
      s->value = value;
    } else if (index == ZIB_ELF_INDEX_COMMON) {
      s->section = &zib_com_section;
      // A common symbol has no address yet, so its value carries the size to be reserved.
      s->value = size;
    } else if (index >= 0xff00) {
      s->section = &zib_abs_section;
      s->value = value;
    } else if (index < data->section_count && data->by_index[index]) {
      s->section = data->by_index[index];
      // Symbol values are kept relative to their section. Relocatable files already store them so;
      // others store addresses, so 0x1010 in a section at 0x1000 becomes 0x10.
      s->value = data->file_type == ET_REL ? value : value - s->section->vma;
    } else {
      // Reached for an index out of range and for sections kept hidden, whose by_index entry is
      // null. One such symbol fails the whole read.
      zib_record_error(zib_err_bad_value);
      return -1;
    }
    uint32_t flags = 0;
    // Undefined and common symbols are recognised by their section, so they get neither the local
    // nor the global flag. The weak flag below is applied regardless of section.
    if (s->section != &zib_und_section && s->section != &zib_com_section) {
      if (bind == 0)
        flags |= ZIB_SYM_LOCAL;
      else if (bind == 1)
        flags |= ZIB_SYM_GLOBAL;
    }
    if (bind == 2)
      flags |= ZIB_SYM_WEAK;
    if (type == 1)
      flags |= ZIB_SYM_OBJECT;
    else if (type == 2)
      flags |= ZIB_SYM_FUNCTION;
    else if (type == 3)
      flags |= ZIB_SYM_SECTION;
    else if (type == 4)
      flags |= ZIB_SYM_FILE | ZIB_SYM_DEBUGGING;
    if (dynamic)
      flags |= ZIB_SYM_DYNAMIC;
    s->flags = flags;
    array[i] = s;
  }
  array[count] = nullptr;
  return long(count);
}

long elf32_symtab_bound (zib_file *file) { return table_bound(elf32_of(file)->symbols); }

long elf32_read_symtab (zib_file *file, zib_symbol **array)
{
  return read_table_symbols(file, elf32_of(file)->symbols, false, array);
}

long elf32_dynamic_symtab_bound (zib_file *file)
{
  // A missing dynamic table is an error here, whereas a missing static table just reads as empty.
  // The same test guards elf32_read_dynamic_symtab.
  if (!elf32_of(file)->dynamic_symbols.present) {
    zib_record_error(zib_err_no_symbols);
    return -1;
  }
  return table_bound(elf32_of(file)->dynamic_symbols);
}

long elf32_read_dynamic_symtab (zib_file *file, zib_symbol **array)
{
  if (!elf32_of(file)->dynamic_symbols.present) {
    zib_record_error(zib_err_no_symbols);
    return -1;
  }
  return read_table_symbols(file, elf32_of(file)->dynamic_symbols, true, array);
}

// Allocates the larger ELF record and hands out the symbol inside it, the same form
// read_table_symbols produces, so code needing the ELF fields can treat both alike. Everything but
// the owner starts as zero.
zib_symbol *elf32_new_symbol (zib_file *file)
{
  auto *r = static_cast<zib_elf_symbol *>(zib_pool_alloc_zeroed(file, sizeof(zib_elf_symbol)));
  if (!r)
    return nullptr;
  r->symbol.owner = file;
  return &r->symbol;
}

} // namespace

// ============================================================================================
// The vectors
// ============================================================================================

#define ELF32_TEST_VECTOR(vector_name, text, family, order, DATA_SLOTS, HEADER_SLOTS)        \
  const zib_format_vector vector_name = {                                                  \
    .name = text,                                                                          \
    .format_family = family,                                                               \
    .data_byte_order = order,                                                              \
    .header_byte_order = order,                                                            \
    .allowed_file_flags = ZIB_HAS_RELOC | ZIB_EXEC_P | ZIB_HAS_SYMS | ZIB_HAS_LOCALS,     \
    .allowed_section_flags = 0x3ffff,                                                      \
    .symbol_prefix_char = '_',                                                             \
    .archive_pad_char = ' ',                                                               \
    .archive_name_limit = 16,                                                              \
    DATA_SLOTS,                                                                            \
    HEADER_SLOTS,                                                                          \
    .recognize_unknown = zib_not_this_format,                                              \
    .recognize_object = elf32_recognize,                                                   \
    .recognize_archive = zib_not_this_format,                                              \
    .recognize_core = zib_not_this_format,                                                 \
    .prepare_unknown = zib_refuse_false,                                                   \
    .prepare_object = zib_refuse_false,                                                    \
    .prepare_archive = zib_refuse_false,                                                   \
    .prepare_core = zib_refuse_false,                                                      \
    .emit_unknown = zib_refuse_false,                                                      \
    .emit_object = zib_refuse_false,                                                       \
    .emit_archive = zib_refuse_false,                                                      \
    .emit_core = zib_refuse_false,                                                         \
    .close_cleanup = zib_succeed,                                                          \
    .free_cached_data = zib_succeed,                                                       \
    .section_created = zib_succeed,                                                        \
    .read_section_contents = elf32_read_contents,                                          \
    .read_section_window = zib_contents_window_abort,                                      \
    ZIB_NO_PRIVATE_DATA_SLOTS,                                                             \
    ZIB_NO_CORE_FILE_SLOTS,                                                                \
    ZIB_NOT_AN_ARCHIVE_SLOTS,                                                              \
    .symtab_bound = elf32_symtab_bound,                                                    \
    .read_symtab = elf32_read_symtab,                                                      \
    .new_symbol = elf32_new_symbol,                                                        \
    .dump_symbol = zib_do_nothing,                                                         \
    .symbol_summary = zib_fill_symbol_summary,                                             \
    .is_local_label = zib_local_label_test,                                                \
    .symbol_lines = zib_refuse_null,                                                       \
    .find_line = zib_refuse_false,                                                         \
    .new_debug_symbol = zib_refuse_null,                                                   \
    .read_compact_symbols = zib_read_compact_symbols,                                      \
    .compact_to_symbol = zib_compact_to_symbol,                                            \
    .relocs_bound = zib_return_zero,                                                       \
    .read_relocs = zib_return_zero,                                                        \
    .reloc_rule_lookup = zib_refuse_null,                                                  \
    .set_arch = zib_generic_store_arch,                                                    \
    .write_section_contents = zib_refuse_false,                                            \
    .header_size = zib_return_zero,                                                        \
    .relocated_contents = zib_plain_relocated_contents,                                    \
    .relax = zib_relax_nothing,                                                            \
    .link_table_create = zib_plain_link_table_create,                                      \
    .link_add_symbols = zib_plain_link_add_symbols,                                        \
    .final_link = zib_refuse_false,                                                        \
    .split_section = zib_split_section_none,                                               \
    .dynamic_symtab_bound = elf32_dynamic_symtab_bound,                                    \
    .read_dynamic_symtab = elf32_read_dynamic_symtab,                                      \
    .dynamic_relocs_bound = zib_refuse_minus_one,                                          \
    .read_dynamic_relocs = zib_refuse_minus_one,                                           \
    .backend = nullptr,                                                                    \
  }

// The byte order is given twice, as a value and through the two slot groups, and these must agree:
// recognition checks the file against the value but decodes it with the slots. Each family gets a
// big-endian and a little-endian vector.
ELF32_TEST_VECTOR(elf32_test_sh_vector, "elf32-sh-test", zib_family_elf, zib_big_endian,
                  ZIB_BIG_ENDIAN_DATA_SLOTS, ZIB_BIG_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(elf32_test_shl_vector, "elf32-shl-test", zib_family_elf, zib_little_endian,
                  ZIB_LITTLE_ENDIAN_DATA_SLOTS, ZIB_LITTLE_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(ecoff_test_sh_vector, "ecoff-sh-test", zib_family_ecoff, zib_big_endian,
                  ZIB_BIG_ENDIAN_DATA_SLOTS, ZIB_BIG_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(ecoff_test_shl_vector, "ecoff-shl-test", zib_family_ecoff, zib_little_endian,
                  ZIB_LITTLE_ENDIAN_DATA_SLOTS, ZIB_LITTLE_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(som_test_sh_vector, "som-sh-test", zib_family_stabsect, zib_big_endian,
                  ZIB_BIG_ENDIAN_DATA_SLOTS, ZIB_BIG_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(som_test_shl_vector, "som-shl-test", zib_family_stabsect, zib_little_endian,
                  ZIB_LITTLE_ENDIAN_DATA_SLOTS, ZIB_LITTLE_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(aout_test_sh_vector, "aout-sh-test", zib_family_aout, zib_big_endian,
                  ZIB_BIG_ENDIAN_DATA_SLOTS, ZIB_BIG_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(aout_test_shl_vector, "aout-shl-test", zib_family_aout, zib_little_endian,
                  ZIB_LITTLE_ENDIAN_DATA_SLOTS, ZIB_LITTLE_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(os9k_test_sh_vector, "os9k-sh-test", zib_family_os9k, zib_big_endian,
                  ZIB_BIG_ENDIAN_DATA_SLOTS, ZIB_BIG_ENDIAN_HEADER_SLOTS);
ELF32_TEST_VECTOR(os9k_test_shl_vector, "os9k-shl-test", zib_family_os9k, zib_little_endian,
                  ZIB_LITTLE_ENDIAN_DATA_SLOTS, ZIB_LITTLE_ENDIAN_HEADER_SLOTS);

// Registers the ten vectors and returns true only if all registrations succeed.
bool elf32_test_formats_register ()
{
  static const zib_format_vector *const all[] = {
    &elf32_test_sh_vector, &elf32_test_shl_vector, &ecoff_test_sh_vector,
    &ecoff_test_shl_vector, &som_test_sh_vector, &som_test_shl_vector,
    &os9k_test_sh_vector, &os9k_test_shl_vector, &aout_test_sh_vector, &aout_test_shl_vector,
  };
  bool ok = true;
  // The call stands before ok in the expression, so one failure doesn't stop the remaining vectors
  // from being registered.
  for (const zib_format_vector *v : all)
    ok = zib_register_test_vector(v) && ok;
  return ok;
}

// Gives file builders the same marker that recognition expects. An unsupported family yields 0,
// which is also the ELF marker, so the result alone can't tell the two apart.
unsigned elf32_test_flavour_marker (zib_format_family family)
{
  int marker = expected_marker(family);
  return marker < 0 ? 0 : unsigned(marker);
}
