// zib/coffgen.cpp: COFF symbols, line numbers and the string table.
//
// Reading: the string table, the decoded raw table with its cross references, the
// canonical symbols handed to callers, the per-section line-number tables.  Lookup: the
// source line of an address, from the stabs sections first and the COFF line numbers
// second.  Dumps of symbols.  Writing: renumbering the output symbols, the symbol table,
// the string table and the line numbers.
//
// Every offset and count taken from the file is checked against the table or the file it
// points into: an offset outside its table gives the empty name, a count that the file
// cannot hold fails before anything is allocated.
#include "zib/zib.h"
#include "zib/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The per-file COFF state that the readers below fill in stages: the string table, the raw table,
// then the canonical symbols with their index map. Each of these stages is stored once complete,
// and a later call returns the stored result.
static zib_coff_data *coff_data (zib_file *file)
{
  return static_cast<zib_coff_data *>(file->format_data);
}

// The cast holds because the generic symbol is the first part of a zib_coff_symbol;
// zib_coff_new_symbol hands out that same address. The format family of the owner decides, so a
// symbol without an owner, or one from another format, gives null, and callers must test for it.
zib_coff_symbol *zib_coff_symbol_of (zib_symbol *symbol)
{
  if (!symbol || !symbol->owner || !symbol->owner->vector
      || symbol->owner->vector->format_family != zib_family_coff)
    return nullptr;
  return reinterpret_cast<zib_coff_symbol *>(symbol);
}

// ============================================================================================
// The string table
// ============================================================================================

const char *zib_coff_string_table (zib_file *file)
{
  zib_coff_data *data = coff_data(file);
  if (data->strings_read)
    return data->strings;
  // Position 0 stands for a file without a symbol table; the string table is located from the end
  // of the symbols, so it can't be found either.
  if (data->symbol_position == 0) {
    zib_record_error(zib_err_no_symbols);
    return nullptr;
  }
  // The string table follows the last symbol entry directly. The sum is made in 64 bits because
  // entry size times count can pass 32 bits, and a position beyond 32 bits is refused. With
  // symbols at 0x200 and 10 entries of 18 bytes, the table starts at 0x200 + 180 = 0x2b4.
  uint64_t at = uint64_t(data->symbol_position) + uint64_t(data->symbol_entry_size) * data->raw_count;
  if (at > 0xffffffffu || zib_seek_file(file, int64_t(at), 0) != 0)
    return nullptr;
  uint8_t word[4];
  size_t got = zib_read_bytes(word, 1, 4, file);
  uint32_t length = 4;
  if (got == 4) {
    length = file->vector->header_fetch_u32(word);
  } else if (got != 0 || zib_last_error() != zib_err_truncated) {
    return nullptr;
  }
  // The length counts its own four bytes, so a smaller one is malformed, and "length - 4" below
  // would wrap round to a huge size.
  if (length < 4) {
    ZIB_MESSAGE("%s: bad string table size %lu", file->filename, (unsigned long)length);
    zib_record_error(zib_err_bad_value);
    return nullptr;
  }
  // The table's length is bounded by the file before it is allocated; the copy ends in
  // a NUL whatever the file holds.
  if (uint64_t(at) + length > uint64_t(zib_file_size(file))) {
    zib_record_error(zib_err_truncated);
    return nullptr;
  }
  // A table of length 20 holds 16 bytes of names, so 17 bytes are taken. The extra byte ends a
  // last name that has no NUL of its own.
  auto *kept = static_cast<char *>(zib_pool_alloc(file, length - 4 + 1));
  if (!kept)
    return nullptr;
  if (zib_read_bytes(kept, 1, length - 4, file) != length - 4)
    return nullptr;
  kept[length - 4] = 0;
  data->strings = kept;
  data->strings_size = length;
  data->strings_read = true;
  return kept;
}

// The name at string-table offset "offset" (counted from the start of the table, so the
// first name is at 4); empty when the offset lies outside the table.
static const char *coff_table_name (zib_file *file, uint32_t offset)
{
  const char *strings = zib_coff_string_table(file);
  if (!strings)
    return nullptr;
  uint32_t size = coff_data(file)->strings_size;
  if (offset < 4 || offset >= size)
    return "";
  return strings + (offset - 4);
}

// Makes a terminated copy in the file's pool. Names stored inside an entry may fill their field
// with no NUL, so they can't be handed out in place.
static char *pool_copy (zib_file *file, const char *text, size_t length)
{
  auto *copy = static_cast<char *>(zib_pool_alloc(file, length + 1));
  if (!copy)
    return nullptr;
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// ============================================================================================
// The raw table
// ============================================================================================

// The "bytes" bytes of an external table at file position "position", in a heap block the
// caller frees.  The size is checked against the file before anything is allocated: null
// with zib_err_truncated when the table runs past the file's end, and null with their own
// error when allocating, seeking or reading fails.
static uint8_t *read_external_table (zib_file *file, uint32_t position, uint64_t bytes)
{
  // Both operands are widened before the addition, so a position near the 32-bit limit cannot wrap
  // round and pass the test.
  if (uint64_t(position) + bytes > uint64_t(zib_file_size(file))) {
    zib_record_error(zib_err_truncated);
    return nullptr;
  }
  auto *table = static_cast<uint8_t *>(zib_heap_alloc(size_t(bytes)));
  if (!table)
    return nullptr;
  if (zib_seek_file(file, position, 0) != 0
      || zib_read_bytes(table, 1, size_t(bytes), file) != bytes) {
    free(table);
    return nullptr;
  }
  return table;
}

// Decodes the external table into an array with the same indices as the file, auxiliary entries
// included. That one-to-one layout is what lets an index from the file become a pointer into the
// array, forward references included, and lets pointer differences give the index back.
static bool coff_read_raw_table (zib_file *file)
{
  zib_coff_data *data = coff_data(file);
  if (data->raw)
    return true;
  uint32_t count = data->raw_count;
  if (count == 0)
    return true;
  const zib_coff_backend *b = file->vector->backend;
  // The count comes from the file, so the product is made in 64 bits and checked by
  // read_external_table before the larger decoded array is allocated.
  uint64_t bytes = uint64_t(count) * b->symbol_entry_size;
  uint8_t *external = read_external_table(file, data->symbol_position, bytes);
  if (!external)
    return false;
  // Zeroed memory matters here: marks, references, is_aux and canonical are set below or later for
  // some entries and must read as unset for the rest.
  auto *raw = static_cast<zib_coff_combined *>(
    zib_pool_alloc_zeroed(file, size_t(count) * sizeof(zib_coff_combined)));
  if (!raw) {
    free(external);
    return false;
  }
  uint32_t walked = 0;
  for (uint32_t i = 0; i < count;) {
    zib_coff_combined *sym = &raw[i];
    b->decode_symbol(file, external + size_t(i) * b->symbol_entry_size, &sym->symbol);
    unsigned aux_count = sym->symbol.aux_count;
    unsigned type = sym->symbol.type, storage_class = sym->symbol.storage_class;
    walked++;
    uint32_t j = 1;
    // The second condition stops auxiliary entries that would run past the table. With 10 entries,
    // a symbol at index 8 claiming 5 auxiliary entries gets one, at index 9, and the outer loop
    // then ends at 10. aux_count itself keeps the claimed value, so later loops need their own
    // bound.
    for (; j <= aux_count && i + j < count; j++) {
      zib_coff_combined *aux = &raw[i + j];
      aux->is_aux = true;
      b->decode_aux(file, external + size_t(i + j) * b->symbol_entry_size, type, storage_class,
                    j - 1, aux_count, &aux->aux);
      walked++;
      // The auxiliary entries of a section symbol hold sizes and counts, and those of a file
      // symbol hold its name. Neither has entry indices to resolve.
      if ((storage_class == ZIB_C_STAT && type == 0) || storage_class == ZIB_C_FILE)
        continue;
      // A hook that returns true has dealt with the references itself, so the general rule below
      // is passed over.
      if (b->aux_reference_hook && b->aux_reference_hook(file, sym, aux))
        continue;
      // Index 0 means no reference. An index outside the table stays a plain number with no mark
      // set; readers of "tag" test the mark first and otherwise fall back on tag_index.
      if (aux->aux.tag_index > 0 && aux->aux.tag_index < count) {
        aux->tag = &raw[aux->aux.tag_index];
        aux->marks |= ZIB_COFF_MARK_TAG;
      }
      // Function types and the tag, block and function classes are the ones whose auxiliary entry
      // carries an end index. For other entries that field is not taken as a reference.
      bool has_end = (type & 0x30) == 0x20 || storage_class == ZIB_C_STRTAG
                     || storage_class == ZIB_C_UNTAG || storage_class == ZIB_C_ENTAG
                     || storage_class == ZIB_C_BLOCK || storage_class == ZIB_C_FCN;
      if (has_end && aux->aux.end_index > 0 && aux->aux.end_index < count) {
        aux->end = &raw[aux->aux.end_index];
        aux->marks |= ZIB_COFF_MARK_END;
      }
    }
    i += j;
  }
  free(external);
  if (walked != count)
    zib_assertion_failed("coffgen", 1);
  // Stored after the whole table is decoded, since a non-null "raw" is what marks the table as
  // read. raw_entries keeps the size of this array even when renumbering for output changes
  // raw_count.
  data->raw = raw;
  data->raw_entries = count;
  return true;
}

// The name of primary entry "i": null when the string table is needed and unreadable.
static const char *coff_entry_name (zib_file *file, uint32_t i)
{
  zib_coff_data *data = coff_data(file);
  zib_coff_combined *e = &data->raw[i];
  const zib_coff_syment &s = e->symbol;
  // The bound is needed because aux_count may claim an entry that the table does not have. Such a
  // file symbol falls through and is named from its own entry.
  if (s.storage_class == ZIB_C_FILE && s.aux_count && i + 1 < data->raw_entries) {
    const zib_coff_auxent &a = data->raw[i + 1].aux;
    if (a.file_name_in_table)
      return coff_table_name(file, a.file_name_offset);
    return pool_copy(file, a.file_name, strnlen(a.file_name, 14));
  }
  // A name of exactly 8 characters fills the field without a NUL, so the length is limited to 8
  // before copying.
  if (!s.name_in_table)
    return pool_copy(file, reinterpret_cast<const char *>(s.name),
                     strnlen(reinterpret_cast<const char *>(s.name), 8));
  // Offset 0 is an empty name and is answered here, so that a file with nameless symbols does not
  // need a readable string table for them.
  if (s.name_offset == 0)
    return "";
  return coff_table_name(file, s.name_offset);
}

// ============================================================================================
// Canonical symbols
// ============================================================================================

static zib_section *coff_section_for_number (zib_file *file, int number)
{
  if (number == -1 || number == -2)
    return &zib_abs_section;
  if (number <= 0)
    return &zib_und_section;
  for (zib_section *s = file->sections; s; s = s->next)
    if (s->target_index == uint32_t(number))
      return s;
  return &zib_und_section;
}

static bool coff_read_section_lines (zib_file *file, zib_section *section);

// Turns the storage class into generic flags and a value. The caller must have set the name, the
// section and the native entry first, because the value is made relative to the section and the
// message for an unknown class prints the name. A section at 0x1000 and a stored value of 0x1010
// give 0x10.
static void coff_classify (zib_file *file, zib_coff_symbol *c)
{
  zib_symbol &s = c->symbol;
  const zib_coff_syment &n = c->native->symbol;
  switch (n.storage_class) {
  case ZIB_C_EXT:
    // For an external symbol in section 0 the value decides: zero is an undefined reference, and
    // anything else is a common symbol whose value is kept as stored. Neither gets a flag here.
    if (n.section_number == 0 && n.value == 0) {
      s.section = &zib_und_section;
      s.value = 0;
    } else if (n.section_number == 0) {
      s.section = &zib_com_section;
      s.value = n.value;
    } else {
      s.flags = ZIB_SYM_GLOBAL;
      s.value = n.value - s.section->vma;
      // These type bits mark a function. The function flag also decides the output order, since
      // is_plain_global leaves such symbols out.
      if ((n.type & 0x30) == 0x20)
        s.flags |= ZIB_SYM_FUNCTION | ZIB_SYM_KEEP_G;
    }
    return;
  case ZIB_C_STAT:
  case ZIB_C_LABEL:
    s.flags = n.section_number == -2 ? ZIB_SYM_DEBUGGING : ZIB_SYM_LOCAL;
    s.value = s.section ? n.value - s.section->vma : n.value;
    return;
  case ZIB_C_BLOCK:
  case ZIB_C_FCN:
  case ZIB_C_EFCN:
    s.flags = ZIB_SYM_LOCAL;
    s.value = n.value - s.section->vma;
    return;
  // For these classes the value is kept as stored, because it need not be an address. For a file
  // symbol it is the index of the next file symbol, which coff_file_for follows.
  case 1: case 4: case 8: case 9: case 10: case 11: case 12: case 13: case 15: case 16:
  case 17: case 18: case 19: case 102: case ZIB_C_FILE:
    s.flags = ZIB_SYM_DEBUGGING;
    s.value = n.value;
    return;
  // An unknown class does not stop the reading: the symbol is kept as a debugging symbol with its
  // raw value.
  default:
    ZIB_MESSAGE("%s: Unrecognized storage class %d for %s symbol `%s'", file->filename,
                int(n.storage_class), s.section->name, s.name);
    s.flags = ZIB_SYM_DEBUGGING;
    s.value = n.value;
    return;
  }
}

// Builds one canonical symbol for each primary entry, then reads the line numbers of the sections.
// The lines must come last because they look up symbols through raw_to_canonical and attach
// themselves to them.
bool zib_coff_read_symbols (zib_file *file)
{
  zib_coff_data *data = coff_data(file);
  if (!data)
    return true;
  if (data->symbols_read)
    return true;
  if (!coff_read_raw_table(file))
    return false;
  uint32_t count = data->raw_entries;
  // Sized for the raw count, which is an upper bound since auxiliary entries make no canonical
  // symbol. At least one element is requested so that an empty table does not ask for zero bytes.
  auto *symbols = static_cast<zib_coff_symbol *>(
    zib_pool_alloc_zeroed(file, size_t(count ? count : 1) * sizeof(zib_coff_symbol)));
  auto *map = static_cast<uint32_t *>(zib_pool_alloc(file, size_t(count ? count : 1) * 4));
  if (!symbols || !map)
    return false;
  // The value ~0 marks indices that have no canonical symbol. It stays in place for auxiliary
  // entries, and the line-number reader uses it to recognise an index naming one.
  for (uint32_t i = 0; i < count; i++)
    map[i] = ~0u;
  uint32_t canonical = 0;
  for (uint32_t i = 0; i < count; i += 1 + data->raw[i].symbol.aux_count) {
    zib_coff_combined *e = &data->raw[i];
    zib_coff_symbol *c = &symbols[canonical];
    // With a first symbol that has one auxiliary entry and a second that has none, map[0] is 0,
    // map[1] stays ~0 and map[2] is 1.
    map[i] = canonical++;
    c->symbol.owner = file;
    c->symbol.name = coff_entry_name(file, i);
    if (!c->symbol.name)
      return false;
    c->symbol.section = coff_section_for_number(file, e->symbol.section_number);
    // The two tables are linked both ways: native leads to the raw entry for dumping and writing,
    // and canonical leads back from a raw entry, which coff_file_for needs for file names.
    c->native = e;
    e->canonical = c;
    coff_classify(file, c);
  }
  data->symbols = symbols;
  data->raw_to_canonical = map;
  file->symbol_count = canonical;
  data->symbols_read = true;
  for (zib_section *s = file->sections; s; s = s->next)
    if (!coff_read_section_lines(file, s))
      return false;
  return true;
}

// Returns the size in bytes of the array that zib_coff_read_symtab fills, with one slot more for
// its closing null. It has to read the symbols to know their number.
long zib_coff_symtab_bound (zib_file *file)
{
  if (!zib_coff_read_symbols(file))
    return -1;
  return long((file->symbol_count + 1) * sizeof(zib_symbol *));
}

// The array must have room for symbol_count + 1 pointers. The pointers lead into the table kept
// with the file, so repeated calls give the same symbols.
long zib_coff_read_symtab (zib_file *file, zib_symbol **array)
{
  if (!zib_coff_read_symbols(file))
    return -1;
  zib_coff_data *data = coff_data(file);
  for (uint32_t i = 0; i < file->symbol_count; i++)
    array[i] = &data->symbols[i].symbol;
  array[file->symbol_count] = nullptr;
  return long(file->symbol_count);
}

// The symbol starts without a native entry. The writer then builds an entry from its flags and
// section, unless zib_coff_set_storage_class adds one.
zib_symbol *zib_coff_new_symbol (zib_file *file)
{
  auto *c = static_cast<zib_coff_symbol *>(zib_pool_alloc_zeroed(file, sizeof(zib_coff_symbol)));
  if (!c)
    return nullptr;
  c->symbol.owner = file;
  return &c->symbol;
}

zib_symbol *zib_coff_new_debug_symbol (zib_file *file)
{
  zib_symbol *symbol = zib_coff_new_symbol(file);
  if (!symbol)
    return nullptr;
  // Auxiliary entries must directly follow their primary entry in memory, as the writer reaches
  // them as e[j]. One block of ten therefore leaves room for nine. aux_count starts at zero, so
  // none of them is written until it is raised.
  auto *native = static_cast<zib_coff_combined *>(
    zib_pool_alloc_zeroed(file, 10 * sizeof(zib_coff_combined)));
  if (!native)
    return nullptr;
  reinterpret_cast<zib_coff_symbol *>(symbol)->native = native;
  symbol->section = &zib_abs_section;
  symbol->flags = ZIB_SYM_DEBUGGING;
  return symbol;
}

// A symbol without a native entry gets a zeroed one here, with type 0 and no auxiliary entries.
// From then on it takes the native path: coff_fix_value sets its section number and value, and the
// class given here is the one written.
bool zib_coff_set_storage_class (zib_file *file, zib_symbol *symbol, unsigned storage_class)
{
  zib_coff_symbol *c = zib_coff_symbol_of(symbol);
  if (!c) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  if (!c->native) {
    c->native = static_cast<zib_coff_combined *>(
      zib_pool_alloc_zeroed(file, sizeof(zib_coff_combined)));
    if (!c->native)
      return false;
  }
  c->native->symbol.storage_class = uint8_t(storage_class);
  return true;
}

// When the value is held as a reference to another entry, the summary shows the index of that
// entry in the raw table in place of the generic value.
void zib_coff_symbol_summary (zib_file *file, zib_symbol *symbol, zib_symbol_summary *summary)
{
  zib_fill_symbol_summary(file, symbol, summary);
  zib_coff_symbol *c = zib_coff_symbol_of(symbol);
  zib_coff_data *data = coff_data(file);
  if (c && c->native && (c->native->marks & ZIB_COFF_MARK_VALUE) && c->native->value_ref
      && data && data->raw)
    summary->value = zib_vma(c->native->value_ref - data->raw);
}

bool zib_coff_local_label_test (zib_file *, const char *name)
{
  return name[0] == '.' && name[1] == 'L';
}

zib_line_entry *zib_coff_symbol_lines (zib_file *, zib_symbol *symbol)
{
  zib_coff_symbol *c = zib_coff_symbol_of(symbol);
  return c ? c->lines : nullptr;
}

// ============================================================================================
// Line numbers
// ============================================================================================

static bool coff_read_section_lines (zib_file *file, zib_section *section)
{
  // Reading a section twice would attach the lines to the symbols again, so a table that is
  // already there is reported and kept.
  if (section->lines) {
    zib_assertion_failed("coffcode", 1);
    return true;
  }
  if (section->line_count == 0)
    return true;
  zib_coff_data *data = coff_data(file);
  const zib_coff_backend *b = file->vector->backend;
  uint64_t bytes = uint64_t(section->line_count) * b->line_entry_size;
  uint8_t *raw = read_external_table(file, section->lines_position, bytes);
  if (!raw)
    return false;
  auto *table = static_cast<zib_line_entry *>(
    zib_pool_alloc_zeroed(file, (section->line_count + 1) * sizeof(zib_line_entry)));
  if (!table) {
    free(raw);
    return false;
  }
  for (uint32_t i = 0; i < section->line_count; i++) {
    zib_coff_line_entry entry;
    b->decode_line(file, raw + i * b->line_entry_size, &entry);
    zib_line_entry *l = &table[i];
    l->line = entry.line;
    if (entry.line != 0) {
      // Made relative like the symbol values: 0x1010 in a section at 0x1000 is kept as 0x10. The
      // lookup compares it directly with an offset, and the writer adds the output address back.
      l->u.address = entry.index_or_address - section->vma;
      continue;
    }
    uint32_t index = entry.index_or_address;
    // An index outside the table, or naming an auxiliary entry, is illegal.
    bool legal = index < data->raw_entries && data->raw_to_canonical[index] != ~0u;
    if (!legal) {
      ZIB_MESSAGE("%s: warning: illegal symbol index %ld in line numbers", file->filename,
                  long(int32_t(index)));
      // Entry 0 is a primary entry in any table that is not empty, so its slot in the map is set
      // and the lookup below cannot meet the ~0 mark.
      index = 0;
    }
    // With no symbols at all, not even entry 0 can be looked up. The null function is what the
    // lookup later tests for.
    if (data->raw_entries == 0) {
      l->u.function = nullptr;
      continue;
    }
    zib_coff_symbol *c = &data->symbols[data->raw_to_canonical[index]];
    l->u.function = &c->symbol;
    if (c->lines && legal)
      ZIB_MESSAGE("%s: warning: duplicate line number information for `%s'", file->filename,
                  c->symbol.name);
    c->lines = l;
  }
  free(raw);
  section->lines = table;
  return true;
}

// ============================================================================================
// Finding the line of an address: the stabs
// ============================================================================================

struct zib_coff_stab_function {
  zib_vma address;
  const uint8_t *stab;             // the function's own stab entry
  uint32_t string_base;
  const char *directory;
  const char *file_name;
  char *name;
};

// The loaded stabs of a file, kept between lookups. The "last" fields remember where the previous
// lookup ended so that rising addresses within a function resume there; they have to change
// together, or a line of one function could be given for another.
struct zib_coff_stabs {
  bool absent;                     // no ".stab" or ".stabstr": never found
  uint8_t *stabs;
  zib_size stabs_size;
  char *strings;
  zib_size strings_size;
  zib_coff_stab_function *index;
  uint32_t index_count;            // the final entry included
  zib_coff_stab_function *last_function;
  zib_vma last_address;
  const uint8_t *last_line_stab;
  const char *last_file;
  char *joined;                    // the last joined file name (pool)
};

enum : uint8_t { N_UNDF = 0, N_FUN = 0x24, N_SLINE = 0x44, N_DSLINE = 0x46, N_BSLINE = 0x48,
                 N_SO = 0x64, N_SOL = 0x84 };

// The offset is 64 bits wide so that a unit base plus a 32-bit string index cannot wrap. An offset
// past the section gives "", which the callers treat as having no name.
static const char *stab_string (zib_coff_stabs *st, uint64_t offset)
{
  return offset < st->strings_size ? st->strings + offset : "";
}

// Patches the loaded copy of the stabs, so that function and file addresses are final before the
// index is built and sorted.
static bool coff_stabs_apply_relocs (zib_file *file, zib_section *stab, zib_coff_stabs *st,
                                     zib_symbol **symbols)
{
  long bound = zib_coff_read_symbols(file) ? long((stab->reloc_count + 1) * sizeof(zib_reloc *))
                                           : -1;
  if (bound < 0)
    return false;
  // If the caller gave no symbol array, the file's own symbols are used. The vector must outlive
  // read_relocs and the loop, because the relocations reach their symbols through slots in that
  // array.
  std::vector<zib_symbol *> own;
  if (!symbols) {
    own.resize(file->symbol_count + 1);
    zib_coff_read_symtab(file, own.data());
    symbols = own.data();
  }
  std::vector<zib_reloc *> relocs(stab->reloc_count + 1);
  long count = file->vector->read_relocs(file, stab, relocs.data(), symbols);
  if (count < 0)
    return false;
  const zib_format_vector *v = file->vector;
  for (long i = 0; i < count; i++) {
    const zib_reloc *r = relocs[size_t(i)];
    const zib_reloc_rule *rule = r->rule;
    // A plain 32-bit absolute relocation is the one kind handled. Any other would need shifting or
    // a partial field, and the whole setup fails rather than index half-relocated addresses.
    if (rule->right_shift != 0 || rule->size_code != 2 || rule->bit_size != 32
        || rule->pc_relative || rule->bit_position != 0 || rule->destination_mask != 0xffffffff) {
      ZIB_MESSAGE("Unsupported .stab relocation");
      zib_record_error(zib_err_bad_operation);
      return false;
    }
    // A relocation whose four bytes do not fit in the section is passed over, which keeps the
    // store below inside the buffer.
    if (uint64_t(r->address) + 4 > st->stabs_size)
      continue;
    zib_symbol *symbol = *r->symbol_slot;
    uint8_t *place = st->stabs + r->address;
    zib_vma sym = symbol ? symbol->value + (symbol->section ? symbol->section->vma : 0) : 0;
    // The word already there counts as part of the addend: a stored 0x10, a symbol at 0x20 in a
    // section at 0x1000 and an addend of 0 give 0x1030.
    v->store_32(place, (v->fetch_u32(place) & rule->destination_mask) + sym + r->addend);
  }
  return true;
}

// Loads both sections, relocates the stabs and builds the sorted function index. It returns true
// with "absent" set when there is nothing to search, so that the lookup moves on to the COFF line
// numbers; false means a real failure.
static bool coff_stabs_setup (zib_file *file, zib_coff_stabs *st, zib_symbol **symbols)
{
  zib_section *stab = zib_find_section(file, ".stab");
  zib_section *str = zib_find_section(file, ".stabstr");
  if (!stab || !str) {
    st->absent = true;
    return true;
  }
  // Sizes from the headers are bounded by the file before the contents are allocated.
  uint64_t file_size = uint64_t(zib_file_size(file));
  if (uint64_t(stab->contents_position) + stab->size > file_size
      || uint64_t(str->contents_position) + str->size > file_size) {
    zib_record_error(zib_err_truncated);
    return false;
  }
  st->stabs_size = stab->size;
  st->strings_size = str->size;
  st->stabs = static_cast<uint8_t *>(zib_pool_alloc(file, stab->size));
  st->strings = static_cast<char *>(zib_pool_alloc(file, size_t(str->size) + 1));
  if (!st->stabs || !st->strings)
    return false;
  if (!zib_read_section_bytes(file, stab, st->stabs, 0, stab->size)
      || !zib_read_section_bytes(file, str, st->strings, 0, str->size))
    return false;
  st->strings[str->size] = 0;
  if (stab->reloc_count && !coff_stabs_apply_relocs(file, stab, st, symbols))
    return false;

  const zib_format_vector *v = file->vector;
  // A stab is 12 bytes: the string index at 0, the type at 4, a 16-bit line at 6 and the value at
  // 8. The division drops a partial entry at the end.
  uint32_t entries = st->stabs_size / 12;
  uint32_t functions = 0;
  // The first pass counts all function stabs, nameless ones included, so the count is an upper
  // bound for the index filled by the second pass.
  for (uint32_t i = 0; i < entries; i++)
    if (st->stabs[i * 12 + 4] == N_FUN)
      functions++;
  if (functions == 0) {
    st->absent = true;
    return true;
  }
  st->index = static_cast<zib_coff_stab_function *>(
    zib_pool_alloc_zeroed(file, (functions + 1) * sizeof(zib_coff_stab_function)));
  if (!st->index)
    return false;
  uint32_t n = 0;
  uint64_t base = 0, pending = 0;
  const char *directory = nullptr, *file_name = nullptr;
  for (uint32_t i = 0; i < entries; i++) {
    const uint8_t *e = st->stabs + i * 12;
    uint32_t strx = v->fetch_u32(e);
    uint8_t type = e[4];
    uint32_t value = v->fetch_u32(e + 8);
    switch (type) {
    case N_UNDF:
      // Each unit opens with a stab whose value is the size of that unit's strings, and the base
      // moves by the size announced before it. Units of 100 and 60 bytes get bases 0 and 100. If
      // the step would leave the string section, base and pending stay as they are.
      if (base + pending < st->strings_size) {
        base += pending;
        pending = value;
      }
      break;
    case N_SO: {
      const char *name = stab_string(st, base + strx);
      directory = nullptr;
      file_name = name;
      // Two N_SO stabs in a row give the directory and then the file, and the second is consumed
      // here. A lone one gives the file with no directory.
      if (i + 1 < entries && st->stabs[(i + 1) * 12 + 4] == N_SO) {
        directory = name;
        file_name = stab_string(st, base + v->fetch_u32(e + 12));
        i++;
      }
      if (!*name)
        directory = file_name = nullptr;
      break;
    }
    case N_SOL:
      // An included file becomes the current file, so a function that starts after this stab is
      // recorded under it and not under the unit's main file.
      file_name = stab_string(st, base + strx);
      break;
    case N_FUN: {
      const char *name = stab_string(st, base + strx);
      // A function stab without a name opens no function and gets no index entry. The count test
      // keeps the last slot free for the closing entry.
      if (!*name || n >= functions)
        break;
      zib_coff_stab_function &f = st->index[n++];
      f.address = value;
      f.stab = e;
      f.string_base = uint32_t(base);
      f.directory = directory;
      f.file_name = file_name;
      f.name = const_cast<char *>(name);
      break;
    }
    default:
      break;
    }
  }
  // The closing entry has the highest 32-bit address, so the last real function also has an upper
  // bound. Both the search and the remembered-function test read the entry after a function
  // without checking for the end.
  st->index[n].address = 0xffffffffu;
  st->index[n].stab = st->stabs + entries * 12;
  st->index_count = n + 1;
  // Stabs need not come in address order, but the search needs it. The closing entry is left out
  // of the sort. Functions with equal addresses keep their stab order, and the search then finds
  // the last of them, since the range of the earlier ones is empty.
  std::stable_sort(st->index, st->index + n, [] (const zib_coff_stab_function &a,
                                                 const zib_coff_stab_function &b) {
    return zib_compare_words(a.address, b.address) < 0;
  });
  return true;
}

// The stabs part of the lookup: false on a hard failure, "*found" when the stabs answer.
static bool coff_stabs_find_line (zib_file *file, zib_section *section, zib_symbol **symbols,
                                  zib_vma offset, bool *found, const char **file_name_out,
                                  const char **function_out, unsigned *line_out)
{
  *found = false;
  zib_coff_data *data = coff_data(file);
  if (!data->stabs) {
    data->stabs = static_cast<zib_coff_stabs *>(
      zib_pool_alloc_zeroed(file, sizeof(zib_coff_stabs)));
    if (!data->stabs)
      return false;
    // After a failed setup the index may be incomplete. Marking it absent keeps later lookups from
    // searching it or trying the setup again.
    if (!coff_stabs_setup(file, data->stabs, symbols)) {
      data->stabs->absent = true;
      return false;
    }
  }
  zib_coff_stabs *st = data->stabs;
  if (st->absent)
    return true;
  zib_vma address = offset + section->vma;
  const zib_format_vector *v = file->vector;

  zib_coff_stab_function *f = nullptr;
  const uint8_t *start = nullptr;
  unsigned line = 0;
  const char *file_name = nullptr;
  // Resumes from the previous lookup if the address is in the same function and not below the line
  // found then. A lower address needs the walk to start again from the function's stab, because
  // the walk goes forward only.
  if (st->last_function && address >= st->last_address && address >= st->last_function->address
      && address < (st->last_function + 1)->address) {
    f = st->last_function;
    start = st->last_line_stab;
    file_name = st->last_file;
    // If no line had been reached yet, the remembered stab is the function's own and its line
    // field is not an answer, so the line starts at 0. Otherwise the remembered line stands until
    // a later one is met.
    line = start == f->stab ? 0 : v->fetch_u16(start + 6);
  } else {
    uint32_t lo = 0, hi = st->index_count - 1;   // the final entry bounds the search
    while (lo < hi) {
      uint32_t mid = (lo + hi) / 2;
      // An entry covers the addresses from its own up to the next one's. With functions at 0x100,
      // 0x200 and 0x300, address 0x250 belongs to the second. An address below the first function
      // leaves f null, and the lookup goes on to the COFF lines.
      if (st->index[mid].address <= address && address < st->index[mid + 1].address) {
        f = &st->index[mid];
        break;
      }
      if (st->index[mid].address > address)
        hi = mid;
      else
        lo = mid + 1;
    }
    if (!f)
      return true;
    start = f->stab;
    file_name = f->file_name;
    // The remembered line belongs to this function from now on: a line of the function
    // matched before must not be taken up by a later lookup of this one.
    st->last_line_stab = f->stab;
    st->last_address = f->address;
  }
  const uint8_t *end = st->stabs + (st->stabs_size / 12) * 12;
  for (const uint8_t *e = start + 12; e < end; e += 12) {
    uint8_t type = e[4];
    if (type == N_FUN || type == N_SO)
      break;
    zib_vma value = v->fetch_u32(e + 8);
    if (type == N_SLINE || type == N_DSLINE || type == N_BSLINE) {
      // The value of a line stab counts from the start of the function, whereas that of an N_SOL
      // stab is compared as a full address below.
      zib_vma line_address = f->address + value;
      if (line_address > address)
        break;
      line = v->fetch_u16(e + 6);
      st->last_line_stab = e;
      st->last_address = line_address;
    } else if (type == N_SOL && value <= address) {
      file_name = stab_string(st, uint64_t(f->string_base) + v->fetch_u32(e));
      line = 0;
    }
  }
  st->last_function = f;
  st->last_file = file_name;

  *found = true;
  *file_name_out = file->filename;
  if (file_name) {
    if (file_name[0] != '/' && f->directory) {
      // The directory is put in front as it stands, with no separator added, so it has to end in
      // one. An absolute file name is used alone.
      std::string joined = std::string(f->directory) + file_name;
      // A new copy is made only when the joined name changes, so that repeated lookups in one
      // source file do not use up more of the pool. The older copy is not overwritten, and names
      // already returned keep their text.
      if (!st->joined || joined != st->joined)
        st->joined = pool_copy(file, joined.data(), joined.size());
      *file_name_out = st->joined ? st->joined : file_name;
    } else {
      *file_name_out = file_name;
    }
  }
  // The type description after the name is cut off in the loaded strings themselves: "main:F1"
  // becomes "main". The cut stays, so a later lookup finds no colon and returns the same text.
  if (char *colon = strchr(f->name, ':'))
    *colon = 0;
  *function_out = f->name;
  *line_out = line;
  return true;
}

// ============================================================================================
// Finding the line of an address: the COFF line numbers
// ============================================================================================

// The source file of an address: the ".file" entry whose first symbol in the section lies
// at or below the address and closest to it.
static const char *coff_file_for (zib_file *file, zib_section *section, zib_vma offset)
{
  zib_coff_data *data = coff_data(file);
  uint32_t count = data->raw_entries;
  uint32_t p = 0;
  while (p < count && data->raw[p].symbol.storage_class != ZIB_C_FILE)
    p += 1 + data->raw[p].symbol.aux_count;
  if (p >= count)
    return nullptr;
  const char *name = data->raw[p].canonical ? data->raw[p].canonical->symbol.name : nullptr;
  zib_vma address = offset + section->vma;
  uint64_t best = ~uint64_t(0);
  for (;;) {
    // Looks at the entries up to the next file symbol and judges the file by the first one that
    // lies in the section. If two files' first symbols are 0x450 and 0x50 below the address, the
    // second file wins; on a tie the earlier one stays.
    for (uint32_t q = p + 1 + data->raw[p].symbol.aux_count; q < count;
         q += 1 + data->raw[q].symbol.aux_count) {
      const zib_coff_syment &s = data->raw[q].symbol;
      if (s.storage_class == ZIB_C_FILE)
        break;
      if (s.section_number > 0 && coff_section_for_number(file, s.section_number) == section) {
        if (s.value <= address && address - s.value < best) {
          best = address - s.value;
          name = data->raw[p].canonical ? data->raw[p].canonical->symbol.name : name;
        }
        break;
      }
    }
    uint32_t next = data->raw[p].symbol.value;
    // The next index has to be higher than the current one, so a chain that loops back ends here.
    // An index naming an auxiliary entry or another kind of symbol ends it too, as does the 0 in
    // the last file symbol.
    if (next <= p || next >= count || data->raw[next].is_aux
        || data->raw[next].symbol.storage_class != ZIB_C_FILE)
      break;
    p = next;
  }
  return name;
}

// Asks the stabs first and uses the COFF line numbers if they have no answer. The COFF walk takes
// entries in table order until one lies beyond the offset, so it relies on their addresses rising
// through the section.
bool zib_coff_find_line (zib_file *file, zib_section *section, zib_symbol **symbols,
                         zib_vma offset, const char **file_name, const char **function_name,
                         unsigned *line)
{
  bool found = false;
  if (!coff_stabs_find_line(file, section, symbols, offset, &found, file_name, function_name,
                            line))
    return false;
  if (found)
    return true;
  *file_name = nullptr;
  *function_name = nullptr;
  *line = 0;
  zib_coff_data *data = coff_data(file);
  if (file->vector->format_family != zib_family_coff || !data || !data->raw)
    return false;
  *file_name = coff_file_for(file, section, offset);

  zib_coff_section_data *cache = section->owner == file ? zib_coff_section_data_of(file, section)
                                                        : nullptr;
  uint32_t i = 0, base = 0;
  const char *function = nullptr;
  // A walk resumes from the cache if the offset has not gone down since. The function and its base
  // line must be restored too, because the entry that set them may lie before the resume point.
  if (cache && cache->line_cached && offset >= cache->line_offset) {
    i = cache->line_index;
    function = cache->line_function;
    base = cache->line_base;
  }
  zib_line_entry *lines = section->lines;
  for (; lines && i < section->line_count; i++) {
    const zib_line_entry &l = lines[i];
    if (l.line != 0) {
      if (offset < l.u.address)
        break;
      *line = base + l.line - 1;
      continue;
    }
    zib_symbol *fn = l.u.function;
    if (!fn)
      continue;
    // Both values are relative to the section. A function that starts beyond the offset ends the
    // walk, and the function and line found before it stand.
    if (offset < fn->value)
      break;
    function = fn->name;
    zib_coff_symbol *c = zib_coff_symbol_of(fn);
    if (!c || !c->native || !data->raw)
      continue;
    // The function's ".bf" entry follows it (an XCOFF-style debugging entry may come
    // between); its first auxiliary entry holds the base line.
    uint32_t at = uint32_t(c->native - data->raw);
    at += 1 + data->raw[at].symbol.aux_count;
    if (at < data->raw_entries && !data->raw[at].is_aux && data->raw[at].symbol.section_number == -2)
      at += 1 + data->raw[at].symbol.aux_count;
    if (at + 1 < data->raw_entries && !data->raw[at].is_aux && data->raw[at].symbol.aux_count) {
      base = data->raw[at + 1].aux.line;
      *line = base;
    }
  }
  *function_name = function;
  // The cache keeps the last entry taken, not the one that stopped the walk, so that a
  // lookup resuming there sees that entry's line again.
  if (cache) {
    cache->line_offset = offset;
    // If the walk stopped at entry 7, entry 6 is saved. A later lookup at the same offset takes
    // entry 6 again and so sets the line, which the caller's variable no longer holds after being
    // cleared above.
    cache->line_index = i > 0 ? i - 1 : 0;
    cache->line_function = function;
    cache->line_base = base;
    cache->line_cached = true;
  }
  return true;
}

// ============================================================================================
// Dumping symbols
// ============================================================================================

static long entry_index (zib_file *file, const zib_coff_combined *e)
{
  zib_coff_data *data = coff_data(file);
  if (data && data->raw && e >= data->raw && e < data->raw + data->raw_entries)
    return long(e - data->raw);
  return long(e->output_index);
}

// The level "how" selects the name alone (0), a short tag (1) or the full form. The full form of a
// symbol without a native entry falls back on the generic line, since there are no COFF fields to
// show.
void zib_coff_dump_symbol (zib_file *file, FILE *stream, zib_symbol *symbol, int how)
{
  zib_coff_symbol *c = zib_coff_symbol_of(symbol);
  if (how == 0) {
    fprintf(stream, "%s", symbol->name);
    return;
  }
  bool native = c && c->native;
  bool lines = c && c->lines;
  if (how == 1) {
    fprintf(stream, "coff %s %s", native ? "n" : "g", lines ? "l" : " ");
    return;
  }
  if (!native) {
    zib_print_symbol_line(stream, symbol);
    fprintf(stream, " %-5s %s %s %s", symbol->section ? symbol->section->name : "*none*",
            native ? "n" : "g", lines ? "l" : " ", symbol->name);
    return;
  }
  zib_coff_combined *e = c->native;
  const zib_coff_syment &s = e->symbol;
  // A value that is a reference is shown as an entry index, because the stored number need not
  // match the entry it now points to.
  unsigned long value = (e->marks & ZIB_COFF_MARK_VALUE) && e->value_ref
                          ? (unsigned long)entry_index(file, e->value_ref) : s.value;
  fprintf(stream, "[%3ld]", entry_index(file, e));
  fprintf(stream, "(sec %2d)(fl 0x%02x)(ty %3x)(scl %3d) (nx %d) 0x%08lx %s",
          int(s.section_number), unsigned(e->marks), unsigned(s.type),
          int(s.storage_class), int(s.aux_count), value, symbol->name);
  zib_coff_data *data = coff_data(file);
  const zib_coff_backend *b = file->vector->backend;
  for (unsigned i = 1; i <= s.aux_count; i++) {
    zib_coff_combined *aux = e + i;
    // aux_count may claim more entries than the table holds, so the loop stops at the end of the
    // table.
    if (data && data->raw && aux >= data->raw + data->raw_entries)
      break;
    fprintf(stream, "\n");
    if (b && b->print_aux_hook && b->print_aux_hook(file, stream, e, aux, i - 1))
      continue;
    const zib_coff_auxent &a = aux->aux;
    if (s.storage_class == ZIB_C_STAT && s.type == 0) {
      fprintf(stream, "AUX scnlen 0x%lx nreloc %d nlnno %d", (unsigned long)a.length,
              int(a.reloc_count), int(a.line_count));
      if (a.checksum || a.associated || a.selection)
        fprintf(stream, " checksum 0x%lx assoc %d comdat %d", (unsigned long)a.checksum,
                int(a.associated), int(a.selection));
    } else if (s.storage_class == ZIB_C_FILE) {
      fprintf(stream, "File ");
    } else {
      long tag = (aux->marks & ZIB_COFF_MARK_TAG) && aux->tag ? entry_index(file, aux->tag)
                                                              : long(a.tag_index);
      fprintf(stream, "AUX lnno %d size 0x%x tagndx %ld", int(a.line), unsigned(a.size), tag);
      if ((aux->marks & ZIB_COFF_MARK_END) && aux->end)
        fprintf(stream, " endndx %ld", entry_index(file, aux->end));
    }
  }
  if (c->lines) {
    // The first entry of the run names the function, and the lines start at the second. Addresses
    // are kept relative to the section, so its address is added back for printing.
    fprintf(stream, "\n%s :", c->lines->u.function ? c->lines->u.function->name : symbol->name);
    zib_vma vma = symbol->section ? symbol->section->vma : 0;
    for (zib_line_entry *l = c->lines + 1; l->line != 0; l++)
      fprintf(stream, "\n%4d : 0x%lx", int(l->line), (unsigned long)(vma + l->u.address));
  }
}

// ============================================================================================
// Writing symbols
// ============================================================================================

static bool is_plain_global (const zib_symbol *s)
{
  return (s->flags & (ZIB_SYM_GLOBAL | ZIB_SYM_FUNCTION)) == ZIB_SYM_GLOBAL;
}

static bool is_common (const zib_symbol *s)
{
  return s->section && (s->section->flags & ZIB_SEC_IS_COMMON);
}

// Other formats' debugging symbols are not written, so they take no entry.
static bool written (const zib_symbol *s)
{
  zib_coff_symbol *c = zib_coff_symbol_of(const_cast<zib_symbol *>(s));
  return (c && c->native) || !(s->flags & ZIB_SYM_DEBUGGING);
}

// A section that was not assigned to an output section stands for itself, as when the file being
// written owns it directly.
static zib_section *output_of (const zib_section *section)
{
  if (!section)
    return nullptr;
  return section->output_section ? section->output_section : const_cast<zib_section *>(section);
}

// Recomputes a native entry's section number and value for the output.
static void coff_fix_value (zib_coff_symbol *c)
{
  zib_symbol &s = c->symbol;
  zib_coff_syment &n = c->native->symbol;
  // The value of a debugging symbol need not be an address; for a file symbol it is the chain
  // index, which must not be overwritten.
  if (s.flags & ZIB_SYM_DEBUGGING)
    return;
  if (is_common(&s)) {
    n.section_number = 0;
    n.value = s.value;
  } else if (s.section == &zib_und_section) {
    n.section_number = 0;
    n.value = 0;
  } else if (s.section == &zib_abs_section) {
    n.section_number = -1;
    n.value = s.value;
  } else {
    zib_section *out = output_of(s.section);
    n.section_number = int16_t(out->target_index);
    // The value moves from the input section to the output address: 0x10 in a section placed at
    // offset 0x200 of an output section at 0x1000 becomes 0x1210.
    n.value = s.value + s.section->output_offset + out->vma;
  }
}

// Puts the output symbols in three groups, each in its former order: local symbols and functions,
// then commons and other globals, then undefined ones. It then numbers the entries. It must run
// before zib_coff_write_symbols, which uses these numbers for references, and it leaves the list
// ending in null, as the writers expect.
bool zib_coff_renumber_symbols (zib_file *file, uint32_t *first_undefined)
{
  zib_coff_data *data = coff_data(file);
  uint32_t count = file->symbol_count;
  auto **sorted = static_cast<zib_symbol **>(zib_pool_alloc(file, (count + 1) * sizeof(zib_symbol *)));
  if (!sorted)
    return false;
  uint32_t n = 0;
  zib_symbol **in = file->output_symbols;
  for (uint32_t i = 0; i < count; i++)
    if (in[i]->section != &zib_und_section && !is_common(in[i]) && !is_plain_global(in[i]))
      sorted[n++] = in[i];
  for (uint32_t i = 0; i < count; i++)
    if (in[i]->section != &zib_und_section && (is_common(in[i]) || is_plain_global(in[i])))
      sorted[n++] = in[i];
  *first_undefined = n;
  for (uint32_t i = 0; i < count; i++)
    if (in[i]->section == &zib_und_section)
      sorted[n++] = in[i];
  sorted[n] = nullptr;
  file->output_symbols = sorted;

  // Number the entries; chain the ".file" entries; fix the values.
  uint32_t native_index = 0;
  zib_coff_combined *last_file = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    zib_symbol *s = sorted[i];
    // This is the position in the sorted list. zib_coff_write_symbols replaces it with the entry
    // index, which is larger once auxiliary entries come before the symbol.
    s->format_word = i;
    zib_coff_symbol *c = zib_coff_symbol_of(s);
    if (c && c->native) {
      zib_coff_combined *e = c->native;
      // Auxiliary entries take numbers as well. A symbol with two of them at index 5 uses 5, 6 and
      // 7, and the next symbol gets 8.
      for (unsigned j = 0; j <= e->symbol.aux_count; j++)
        e[j].output_index = native_index++;
      if (e->symbol.storage_class == ZIB_C_FILE) {
        // The index of a file symbol is known only now, so it is filled into the one before it.
        if (last_file)
          last_file->symbol.value = e->output_index;
        last_file = e;
      }
      coff_fix_value(c);
    } else if (written(s)) {
      native_index++;
    }
  }
  if (last_file)
    last_file->symbol.value = 0;   // the last one ends the chain
  // raw_count becomes the number of entries to be written. raw_entries still describes the table
  // that was read.
  data->raw_count = native_index;
  data->first_undefined = *first_undefined;
  return true;
}

// Counts the entries each output section will need: one that names the function plus one for each
// of its lines, so a function with 3 lines adds 4. The output list must end in null.
// zib_coff_write_lines passes over sections whose count is zero.
void zib_coff_count_lines (zib_file *file)
{
  for (zib_section *s = file->sections; s; s = s->next)
    s->line_count = 0;
  for (zib_symbol **p = file->output_symbols; *p; p++) {
    zib_coff_symbol *c = zib_coff_symbol_of(*p);
    if (!c || !c->lines || !(*p)->section)
      continue;
    zib_section *out = output_of((*p)->section);
    if (!out || zib_is_standard_section(out))
      continue;
    out->line_count++;
    for (zib_line_entry *l = c->lines + 1; l->line != 0; l++)
      out->line_count++;
  }
}

struct coff_string_table_builder {
  std::string bytes;               // the names after the length word
  // Offsets count from the start of the table, length word included. The first name gets 4; if it
  // has 11 characters it takes 12 bytes with its NUL, and the next gets 16. Equal names are not
  // shared.
  uint32_t add (const char *name)
  {
    uint32_t offset = uint32_t(bytes.size()) + 4;
    bytes.append(name);
    bytes.push_back(0);
    return offset;
  }
};

static bool write_entry (zib_file *file, const uint8_t *raw)
{
  return zib_write_bytes(raw, 1, 18, file) == 18;
}

// Writes the entries in the order set by zib_coff_renumber_symbols and collects the long names on
// the way, so the string table can follow directly after the last entry. That is the place where
// zib_coff_string_table looks for it.
bool zib_coff_write_symbols (zib_file *file)
{
  zib_coff_data *data = coff_data(file);
  const zib_coff_backend *b = file->vector->backend;
  coff_string_table_builder strings;
  if (zib_seek_file(file, data->symbol_position, 0) != 0)
    return false;
  uint32_t written_index = 0;
  for (zib_symbol **p = file->output_symbols; *p; p++) {
    zib_symbol *s = *p;
    const char *name = s->name ? s->name : "strange";
    zib_coff_symbol *c = zib_coff_symbol_of(s);
    uint8_t raw[18];
    if (!c || !c->native) {
      if (s->flags & ZIB_SYM_DEBUGGING)
        continue;
      zib_coff_syment n {};
      // A symbol without a native entry is written as static or external from its flags alone. For
      // externals in section 0, the reader tells common from undefined by a value other than zero.
      n.storage_class = (s->flags & ZIB_SYM_LOCAL) ? ZIB_C_STAT : ZIB_C_EXT;
      if (s->section == &zib_und_section || is_common(s)) {
        n.section_number = 0;
        n.value = is_common(s) ? s->value : 0;
      } else if (s->section == &zib_abs_section || !s->section) {
        n.section_number = -1;
        n.value = s->value;
      } else {
        zib_section *out = output_of(s->section);
        n.section_number = int16_t(out->target_index);
        n.value = s->value + s->section->output_offset + out->vma;
      }
      // The entry was zeroed, so a short name is padded with zeros, and one of exactly 8
      // characters has no NUL. The reader limits its length in the same way.
      if (strlen(name) <= 8) {
        memcpy(n.name, name, strlen(name));
      } else {
        n.name_in_table = true;
        n.name_offset = strings.add(name);
      }
      b->encode_symbol(file, &n, raw);
      if (!write_entry(file, raw))
        return false;
      s->format_word = written_index++;
      continue;
    }
    zib_coff_combined *e = c->native;
    s->format_word = e->output_index;
    // Keeps the running index in step for a later symbol without a native entry, which takes its
    // number from here.
    written_index = e->output_index + 1 + e->symbol.aux_count;
    // The function's line numbers: the line-0 entry names the symbol, the first auxiliary
    // entry points at the running line position, addresses move into the output section.
    zib_section *out = output_of(s->section);
    if (c->lines && out && !zib_is_standard_section(out)) {
      // The pointer is the file position of this function's lines. It comes out right only if
      // zib_coff_write_lines writes the functions of a section in the same order, which it does by
      // walking the same list.
      if (e->symbol.aux_count)
        e[1].aux.line_pointer = out->moving_lines_position;
      out->moving_lines_position += 8;
      for (zib_line_entry *l = c->lines + 1; l->line != 0; l++) {
        // The addresses are changed in place, and zib_coff_write_lines writes them as they stand.
        // The symbols must therefore be written first, and once: a second pass would add the
        // output address again.
        l->u.address += s->section->output_offset + out->vma;
        out->moving_lines_position += 8;
      }
    }
    // References back to indices.
    zib_coff_syment n = e->symbol;
    if ((e->marks & ZIB_COFF_MARK_VALUE) && e->value_ref)
      n.value = e->value_ref->output_index;
    if (e->marks & ZIB_COFF_MARK_LINE) {
      if (!(s->flags & ZIB_SYM_DEBUGGING))
        zib_assertion_failed("coffgen", 2);
      // Here the value counts line entries and becomes a file position: entry 3 with lines
      // starting at 0x400 gives 0x400 + 3 * 8 = 0x418.
      n.value = n.value * 8 + (out ? out->lines_position : 0);
      n.section_number = -1;
    }
    // A file symbol is itself named ".file"; its real name goes into the first auxiliary entry
    // below.
    const char *entry_name = e->symbol.storage_class == ZIB_C_FILE ? ".file" : name;
    memset(n.name, 0, 8);
    n.name_in_table = false;
    n.name_offset = 0;
    if (strlen(entry_name) <= 8) {
      memcpy(n.name, entry_name, strlen(entry_name));
    } else {
      n.name_in_table = true;
      n.name_offset = strings.add(entry_name);
    }
    b->encode_symbol(file, &n, raw);
    if (!write_entry(file, raw))
      return false;
    for (unsigned j = 1; j <= e->symbol.aux_count; j++) {
      zib_coff_auxent a = e[j].aux;
      // The output index replaces the number that was read, since sorting and dropped symbols move
      // the entries. Fields without a mark are written as they are.
      if ((e[j].marks & ZIB_COFF_MARK_TAG) && e[j].tag)
        a.tag_index = e[j].tag->output_index;
      if ((e[j].marks & ZIB_COFF_MARK_END) && e[j].end)
        a.end_index = e[j].end->output_index;
      if (e->symbol.storage_class == ZIB_C_FILE && j == 1) {
        memset(a.file_name, 0, sizeof a.file_name);
        a.file_name_in_table = false;
        // Up to 14 characters fit in the entry itself, the same limit as the reader applies.
        // Longer names go to the string table.
        if (strlen(name) <= 14) {
          memcpy(a.file_name, name, strlen(name));
        } else {
          a.file_name_in_table = true;
          a.file_name_offset = strings.add(name);
        }
      }
      b->encode_aux(file, &a, e->symbol.type, e->symbol.storage_class, j - 1,
                    e->symbol.aux_count, raw);
      if (!write_entry(file, raw))
        return false;
    }
  }
  uint8_t length[4];
  // The length includes its own four bytes, so a file without long names gets a table of length 4.
  file->vector->header_store_32(length, uint32_t(strings.bytes.size() + 4));
  if (zib_write_bytes(length, 1, 4, file) != 4)
    return false;
  return zib_write_bytes(strings.bytes.data(), 1, strings.bytes.size(), file)
         == strings.bytes.size();
}

// Goes through the output symbols once for each section and writes the runs of that section one
// after another from lines_position. The positions given out by zib_coff_write_symbols rest on
// this order.
bool zib_coff_write_lines (zib_file *file)
{
  const zib_coff_backend *b = file->vector->backend;
  for (zib_section *section = file->sections; section; section = section->next) {
    if (!section->line_count)
      continue;
    if (zib_seek_file(file, section->lines_position, 0) != 0)
      return false;
    for (zib_symbol **p = file->output_symbols; *p; p++) {
      zib_coff_symbol *c = zib_coff_symbol_of(*p);
      if (!c || !c->lines || output_of((*p)->section) != section)
        continue;
      uint8_t raw[8];
      zib_coff_line_entry entry { uint32_t((*p)->format_word), 0 };
      b->encode_line(file, &entry, raw);
      if (zib_write_bytes(raw, 1, 8, file) != 8)
        return false;
      for (zib_line_entry *l = c->lines + 1; l->line != 0; l++) {
        entry = { l->u.address, l->line };
        b->encode_line(file, &entry, raw);
        if (zib_write_bytes(raw, 1, 8, file) != 8)
          return false;
      }
    }
  }
  return true;
}

// ============================================================================================
// Native entries for callers
// ============================================================================================

static uint32_t reference_index (zib_file *file, const zib_coff_combined *e)
{
  return uint32_t(entry_index(file, e));
}

// Hands out a copy in which a referenced value is given as an entry index, so the caller gets no
// pointer into the table. A symbol without a native entry fails with zib_err_bad_value.
bool zib_coff_get_syment (zib_file *file, zib_symbol *symbol, zib_coff_syment *out)
{
  zib_coff_symbol *c = zib_coff_symbol_of(symbol);
  if (!c || !c->native) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  *out = c->native->symbol;
  if ((c->native->marks & ZIB_COFF_MARK_VALUE) && c->native->value_ref)
    out->value = reference_index(file, c->native->value_ref);
  return true;
}

// The index counts auxiliary entries from 0, so index 0 is the entry right after the primary one.
// An index at or beyond aux_count fails. Tag and end references are turned into entry indices in
// the copy.
bool zib_coff_get_auxent (zib_file *file, zib_symbol *symbol, unsigned index,
                          zib_coff_auxent *out)
{
  zib_coff_symbol *c = zib_coff_symbol_of(symbol);
  if (!c || !c->native || index >= c->native->symbol.aux_count) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  const zib_coff_combined *aux = c->native + 1 + index;
  *out = aux->aux;
  if ((aux->marks & ZIB_COFF_MARK_TAG) && aux->tag)
    out->tag_index = reference_index(file, aux->tag);
  if ((aux->marks & ZIB_COFF_MARK_END) && aux->end)
    out->end_index = reference_index(file, aux->end);
  return true;
}
