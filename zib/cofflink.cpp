// zib/cofflink.cpp: the linker of the SH COFF formats.  It works on the raw COFF symbol
// entries of its inputs: external symbols go into a link hash table whose entries also keep
// their COFF type, storage class and auxiliary entries; structure, union and enumeration
// tags defined alike in several inputs are written once; local symbols are written input
// by input and the global ones at the end; symbol references in auxiliary entries, line
// numbers and relocations are renumbered; relocations are applied by the SH link
// relocation (sh-link.cpp) and stab sections are merged (stabs-merge.cpp).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zib/internal.h"
#include "zib/zib.h"

#define COFFLINK_ASSERT_FAIL() zib_assertion_failed("cofflink", __LINE__)

namespace {

// The backend table holds the format's entry sizes, its encode and decode routines and optional
// hooks, which is why callers below test most hooks for null before they use them.
const zib_coff_backend *backend_of (zib_file *file) { return file->vector->backend; }
zib_coff_data *coff_data_of (zib_file *file)
{
  return static_cast<zib_coff_data *>(file->format_data);
}

// The derived type sits in the bits above the base type, and the value 2 there means a function.
// With the fallback mask 0x30 and shift 4, type 0x24 gives 0x20 >> 4 = 2 and counts as a function,
// while 0x14 gives 1 and does not.
bool is_function_type (zib_file *file, uint16_t type)
{
  zib_coff_data *d = coff_data_of(file);
  uint32_t mask = d && d->derived_mask ? d->derived_mask : 0x30;
  uint32_t shift = d && d->derived_shift ? d->derived_shift : 4;
  return ((type & mask) >> shift) == 2;
}

// A class other than ZIB_C_EXT counts as global when the backend's hook accepts it. The symbol
// reading, the archive search and the final link share this test, so they agree on which symbols
// go through the hash table.
bool is_global_class (zib_file *file, zib_coff_syment *s)
{
  if (s->storage_class == ZIB_C_EXT)
    return true;
  const zib_coff_backend *b = backend_of(file);
  return b->link_add_one_symbol_hook && b->link_add_one_symbol_hook(file, s);
}

}  // namespace

// ============================================================================================
// Raw symbols of an input
// ============================================================================================

bool zib_coff_read_external_symbols (zib_file *file)
{
  // A second call is cheap: the table is read once and stays in external_symbols. An input without
  // symbols succeeds and leaves that pointer null, so callers must look at raw_count before they
  // use it.
  zib_coff_data *data = coff_data_of(file);
  if (!data) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  if (data->external_symbols || data->raw_count == 0)
    return true;
  // The product is formed in 64 bits so that a huge count cannot wrap, and it is held against the
  // file size before the allocation. A damaged header thus gives a truncation error instead of an
  // enormous request.
  uint64_t bytes = uint64_t(data->raw_count) * backend_of(file)->symbol_entry_size;
  if (uint64_t(data->symbol_position) + bytes > uint64_t(zib_file_size(file))) {
    zib_record_error(zib_err_truncated);
    return false;
  }
  auto *table = static_cast<uint8_t *>(zib_heap_alloc(size_t(bytes)));
  if (!table)
    return false;
  if (zib_seek_file(file, data->symbol_position, 0) != 0
      || zib_read_bytes(table, 1, size_t(bytes), file) != bytes) {
    // external_symbols is set after a complete read, so a failed read leaves it null and a later
    // call starts afresh.
    free(table);
    return false;
  }
  data->external_symbols = table;
  return true;
}

void zib_coff_free_external_symbols (zib_file *file)
{
  zib_coff_data *data = coff_data_of(file);
  // keep_symbols is the owner's request to hold on to the raw table; while it is set this call
  // does nothing. zib_coff_link_add_symbols sets it for the time it walks the table.
  if (data && data->external_symbols && !data->keep_symbols) {
    free(data->external_symbols);
    data->external_symbols = nullptr;
  }
}

bool zib_coff_close_cleanup (zib_file *file)
{
  // Archives of these vectors keep their own data.
  zib_coff_data *data = file->format_kind == zib_kind_object ? coff_data_of(file) : nullptr;
  // Closing ends the life of the raw symbols and the stab data whatever keep_symbols says. Both
  // pointers are cleared, so a second cleanup finds nothing to release.
  if (data) {
    free(data->external_symbols);
    data->external_symbols = nullptr;
    if (data->stab_info) {
      zib_free_stab_info(data->stab_info);
      data->stab_info = nullptr;
    }
  }
  return true;
}

// The name of a decoded entry: inline (copied into "buffer", 9 bytes) or from the string
// table; an offset outside the table gives the empty name, an unreadable table null.
const char *zib_coff_entry_name (zib_file *file, const zib_coff_syment *s, char buffer[9])
{
  // An inline name of exactly eight characters has no terminator in the entry, so it is copied and
  // closed with a zero. The result then points into the caller's buffer and lasts no longer than
  // that buffer.
  if (!s->name_in_table) {
    memcpy(buffer, s->name, 8);
    buffer[8] = 0;
    return buffer;
  }
  const char *strings = zib_coff_string_table(file);
  if (!strings)
    return nullptr;
  uint32_t size = coff_data_of(file)->strings_size;
  // Offsets count from the start of the string table, whose first four bytes are its size word,
  // while "strings" begins after that word. Offset 4 is therefore the first name, and anything
  // lower would point into the size.
  if (s->name_offset < 4 || s->name_offset >= size)
    return "";
  return strings + (s->name_offset - 4);
}

// Number 0 stands for two cases told apart by the value: zero is an undefined symbol, nonzero a
// common symbol of that size. A positive number that no section carries gives the undefined
// section, which makes link_input_file drop the symbol.
zib_section *zib_coff_section_of_number (zib_file *file, int number, zib_vma value)
{
  if (number == -1 || number == -2)
    return &zib_abs_section;
  if (number == 0)
    return value ? &zib_com_section : &zib_und_section;
  for (zib_section *s = file->sections; s; s = s->next)
    if (s->target_index == uint32_t(number))
      return s;
  return &zib_und_section;
}

// ============================================================================================
// The link hash table
// ============================================================================================

zib_hash_entry *zib_coff_link_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                         const char *string)
{
  // A caller with a larger entry type passes its own memory; null means that an entry of this size
  // is taken from the table. The generic fields are set first, then the COFF ones.
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table, sizeof(zib_coff_link_entry)));
  if (!entry)
    return nullptr;
  entry = zib_link_hash_new_entry(entry, table, string);
  auto *e = reinterpret_cast<zib_coff_link_entry *>(entry);
  // An index of -1 means that the symbol has no place in the output yet. The final link uses -2
  // for a symbol that must be written because a relocation needs it, and a value of 0 or more is
  // the output index.
  e->index = -1;
  e->type = 0;
  e->storage_class = 0;
  e->aux_count = 0;
  e->aux_source = nullptr;
  e->aux = nullptr;
  return entry;
}

bool zib_coff_link_table_init (zib_coff_link_table *table, zib_file *output)
{
  // No merged stabs exist at the start; zib_coff_link_add_symbols hands this pointer to the stabs
  // merging when the first input with stab sections comes.
  table->stab_info = nullptr;
  return zib_link_hash_table_init(&table->root, output, zib_coff_link_new_entry);
}

// The table lives in the output file's pool and is given back to it if the setup fails. Callers
// receive the embedded generic root and cast it back to the COFF table where same_family allows
// it.
zib_link_hash_table *zib_coff_link_table_new (zib_file *output)
{
  auto *table = static_cast<zib_coff_link_table *>(zib_pool_alloc(output,
                                                                  sizeof(zib_coff_link_table)));
  if (!table)
    return nullptr;
  if (!zib_coff_link_table_init(table, output)) {
    zib_pool_release(output, table);
    return nullptr;
  }
  return &table->root;
}

// Entries of the hash table may be cast to zib_coff_link_entry when the table was created for this
// format family. With another creator the extra fields do not exist, and writing them would run
// past the entry.
static bool same_family (const zib_link_hash_table *table, zib_file *file)
{
  return table->creator && table->creator->format_family == file->vector->format_family;
}

// Enters the global symbols of one input and records, by raw symbol index, the hash entry of each.
// The final link reads that array to get from a symbol or relocation of the input to its global
// entry.
bool zib_coff_link_add_symbols (zib_file *input, zib_link_info *info)
{
  zib_coff_data *data = coff_data_of(input);
  const zib_coff_backend *b = backend_of(input);
  // The raw table must stay in memory while the loop decodes from it, whatever the routines called
  // in between do. The earlier setting is put back at the end, also after a failure.
  bool kept = data->keep_symbols;
  data->keep_symbols = true;
  bool ok = zib_coff_read_external_symbols(input);
  uint32_t count = data->raw_count;
  if (ok && count) {
    // Symbols and auxiliary entries share one index space, so the loops step through the table
    // with a single stride. That holds as long as both kinds of entry have the same size.
    if (b->symbol_entry_size != b->aux_entry_size)
      COFFLINK_ASSERT_FAIL();
    // One pointer for each raw entry, zeroed, so that local symbols and auxiliary entries read as
    // null. A null here is how the relocation code recognises a local symbol.
    data->link_entries = static_cast<zib_coff_link_entry **>(
      zib_pool_alloc_zeroed(input, count * sizeof(zib_coff_link_entry *)));
    ok = data->link_entries != nullptr;
  }
  bool coff_table = same_family(info->hash, input);
  for (uint32_t i = 0; ok && i < count;) {
    zib_coff_syment s;
    b->decode_symbol(input, data->external_symbols + size_t(i) * b->symbol_entry_size, &s);
    uint32_t n = 1 + s.aux_count;
    if (is_global_class(input, &s)) {
      char inline_name[9];
      const char *name = zib_coff_entry_name(input, &s, inline_name);
      if (!name) {
        ok = false;
        break;
      }
      // An inline name lies in inline_name on the stack and is gone after this turn of the loop,
      // so it has to be copied. A name from the string table is shared if the link keeps its
      // inputs in memory.
      bool copy = !info->keep_memory || !s.name_in_table;
      uint32_t flags;
      zib_section *section;
      zib_vma value = s.value;
      // Section 0 with value 0 is a reference; section 0 with value 24 is a common symbol of 24
      // bytes, and the value is passed on as its size.
      if (s.section_number == 0 && s.value == 0) {
        section = &zib_und_section;
        flags = 0;
      } else if (s.section_number == 0) {
        section = &zib_com_section;
        flags = ZIB_SYM_GLOBAL;
      } else {
        flags = ZIB_SYM_GLOBAL;
        section = zib_coff_section_of_number(input, s.section_number, s.value);
        // COFF values include the section's address, whereas the hash table holds offsets within
        // the section. With a section at 0x1000, a value of 0x1010 is entered as 0x10.
        if (!zib_is_standard_section(section))
          value -= section->vma;
      }
      zib_link_hash_entry *entry = nullptr;
      auto enter = b->link_enter_symbol ? b->link_enter_symbol : zib_link_enter_symbol;
      ok = enter(info, input, name, flags, section, value, nullptr, copy, false, &entry);
      if (!ok)
        break;
      data->link_entries[i] = reinterpret_cast<zib_coff_link_entry *>(entry);
      // A common symbol may not ask for more alignment than the format's default power, so a
      // larger request is cut down to it.
      if (entry && entry->kind == zib_link_common && entry->u.common.info
          && entry->u.common.info->alignment_power > b->default_alignment_power)
        entry->u.common.info->alignment_power = b->default_alignment_power;
      if (entry && coff_table) {
        auto *c = reinterpret_cast<zib_coff_link_entry *>(entry);
        // The storage class is taken from the first sight of the name, from a definition in a
        // section, or from a common symbol while no definition exists. A later plain reference
        // thus leaves the definition's class alone.
        if ((c->storage_class == 0 && c->type == 0) || s.section_number != 0
            || (s.value != 0 && entry->kind != zib_link_defined))
          c->storage_class = s.storage_class;
        if (s.type != 0) {
          // A type of 0 carries no information and never replaces a known one. Two different known
          // types give a warning, and the later one stays.
          if (c->type != 0 && c->type != s.type)
            ZIB_MESSAGE("Warning: type of symbol `%s' changed from %d to %d in %s", name,
                        int(c->type), int(s.type), input->filename);
          c->type = s.type;
        }
        // Auxiliary entries that would run past the end of the symbol table are ignored. The
        // decoded copies come from the hash table's memory because write_global needs them after
        // the raw symbols of this input may have been freed.
        if (s.aux_count && i + s.aux_count < count) {
          auto *aux = static_cast<zib_coff_auxent *>(
            zib_hash_allocate(&info->hash->table, s.aux_count * sizeof(zib_coff_auxent)));
          if (!aux) {
            ok = false;
            break;
          }
          for (unsigned j = 0; j < s.aux_count; j++)
            b->decode_aux(input, data->external_symbols + size_t(i + 1 + j) * b->aux_entry_size,
                          s.type, s.storage_class, j, s.aux_count, &aux[j]);
          c->aux = aux;
          c->aux_count = s.aux_count;
          c->aux_source = input;
        }
      }
    }
    i += n;
  }
  // Stab sections of this input join the merged stabs of a final link.
  if (ok && !info->relocatable && !info->traditional_format && coff_table
      && info->strip != zib_strip_all && info->strip != zib_strip_debugger) {
    // Both sections are needed, since the stabs refer to names in the string section. The
    // resulting per-section data is what later makes link_input_file write the section through the
    // stabs merging.
    zib_section *stab = zib_find_section(input, ".stab");
    zib_section *stabstr = zib_find_section(input, ".stabstr");
    if (stab && stabstr) {
      zib_coff_section_data *sd = zib_coff_section_data_of(input, stab);
      auto *table = reinterpret_cast<zib_coff_link_table *>(info->hash);
      ok = sd && zib_link_section_stabs(input, &table->stab_info, stab, stabstr, &sd->stab_info);
    }
  }
  data->keep_symbols = kept;
  return ok;
}

static bool coff_link_add_object_symbols (zib_file *input, zib_link_info *info)
{
  // The table is read here before it is walked, and released after success and failure alike
  // unless the link keeps memory. link_input_file reads it again when it is gone.
  bool ok = zib_coff_read_external_symbols(input) && zib_coff_link_add_symbols(input, info);
  if (!info->keep_memory)
    zib_coff_free_external_symbols(input);
  return ok;
}

// Whether a member defines (or offers as common) a name that is undefined in the table.
static bool zib_coff_member_defines_undefined (zib_file *member, zib_link_info *info,
                                              const char **name_out)
{
  // Walks the raw symbols and stops at the first useful definition or common symbol. The caller
  // must have read the symbols before; the member adds nothing to the hash table at this stage.
  zib_coff_data *data = coff_data_of(member);
  const zib_coff_backend *b = backend_of(member);
  for (uint32_t i = 0; i < data->raw_count;) {
    zib_coff_syment s;
    b->decode_symbol(member, data->external_symbols + size_t(i) * b->symbol_entry_size, &s);
    // Section 0 with value 0 is itself just a reference and can satisfy nothing, so it is passed
    // over.
    if (is_global_class(member, &s) && (s.section_number != 0 || s.value != 0)) {
      char inline_name[9];
      const char *name = zib_coff_entry_name(member, &s, inline_name);
      zib_link_hash_entry *e = name ? zib_link_hash_lookup(info->hash, name, false, false, true)
                                    : nullptr;
      // An entry of another kind, such as a weak undefined or a common one, does not pull the
      // member in. The name returned is the table's copy, because an inline name would vanish with
      // this function's buffer.
      if (e && e->kind == zib_link_undefined) {
        *name_out = e->root.string;
        return true;
      }
    }
    i += 1 + s.aux_count;
  }
  return false;
}

// Called for the members of an archive during the search. The symbols of a member are entered
// after the callback has agreed to it; if the callback refuses, *needed stays false and the search
// fails.
bool zib_coff_check_archive_member (zib_file *member, zib_link_info *info, bool *needed)
{
  *needed = false;
  if (!coff_data_of(member)) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  if (!zib_coff_read_external_symbols(member))
    return false;
  const char *name = nullptr;
  bool ok = true;
  if (zib_coff_member_defines_undefined(member, info, &name)) {
    ok = info->callbacks->member_wanted(info, member, name);
    *needed = ok;
    if (ok)
      ok = zib_coff_link_add_symbols(member, info);
  }
  // Raw symbols of a member that is not taken are dropped even when the link keeps memory, since
  // nothing will refer to them again.
  if (!info->keep_memory || !*needed)
    zib_coff_free_external_symbols(member);
  return ok;
}

// Objects add their symbols at once, while archives go through the generic archive search with the
// member test above. Any other kind of file is a format error.
bool zib_coff_link_enter_symbols (zib_file *file, zib_link_info *info)
{
  switch (file->format_kind) {
  case zib_kind_object:
    return coff_link_add_object_symbols(file, info);
  case zib_kind_archive:
    return zib_link_add_archive_symbols(file, info, zib_coff_check_archive_member);
  default:
    zib_record_error(zib_err_wrong_format);
    return false;
  }
}

// ============================================================================================
// The final link
// ============================================================================================

namespace {

// One tag definition seen: its members and where it went in the output.
struct merge_element {
  // Members of a tag in their order of appearance. Two tags are equal when these lists match in
  // name, type and tag reference, element by element and with the same length.
  merge_element *next;
  const char *name;
  uint16_t type;
  // The output index of the tag that the member's type refers to, or 0 when there is none or it
  // has no known index. Output indexes are used because input indexes cannot be compared between
  // files.
  int32_t tag_index;
};
struct merge_type {
  merge_type *next;
  uint8_t storage_class;
  // Output index of the definition that was written; references to equal tags from later inputs
  // are directed here.
  int32_t index;
  merge_element *elements;
};
struct merge_entry {
  zib_hash_entry root;
  // Different definitions can share a name, above all the empty name of the anonymous tags, so an
  // entry holds a list with the newest first.
  merge_type *types;
};

zib_hash_entry *zib_debug_merge_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                           const char *string)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table, sizeof(merge_entry)));
  if (!entry)
    return nullptr;
  entry = zib_hash_new_entry(entry, table, string);
  reinterpret_cast<merge_entry *>(entry)->types = nullptr;
  return entry;
}

struct output_reloc {
  // When "global" is set, the symbol index in here is a placeholder until the globals have been
  // written.
  zib_coff_reloc_entry entry;
  zib_coff_link_entry *global;     // a global whose output index is not known yet
};

// State carried across the inputs of one link, together with scratch arrays that link_input_file
// refills for each input.
struct final_state {
  zib_link_info *info;
  zib_file *output;
  zib_string_table *strings;
  zib_hash_table merge;
  bool merge_ready = false;
  std::vector<std::vector<output_reloc>> relocs;   // relocatable output, by target index
  // The last file symbol written, or -1. Its value field must hold the index of the next file
  // symbol, which is unknown when it is written, so a copy is kept and the entry is rewritten
  // later.
  long last_file_index = -1;
  zib_coff_syment last_file {};
  // Index of the auxiliary entry of the last ".bf" symbol that still waits for its successor, or
  // -1. The chain runs across inputs in the same way as the file symbols.
  long last_bf_index = -1;
  zib_coff_auxent last_bf {};
  bool global_to_static = false;
  // Set by write_global, because the traversal gives its caller no result that would show a
  // failure.
  bool failed = false;
  uint32_t symbol_count = 0;        // output symbol entries written or placed so far
  // File position of symbol entry 0. Entry n lies at this position plus n * 18, auxiliary entries
  // counted too.
  uint32_t symbol_position = 0;
  // Per input, reused.
  std::vector<zib_coff_syment> isyms;
  std::vector<zib_section *> sections;
  // Output index for each input entry, or -1 if it was not written. A value below the input's
  // first index refers to an equal tag that came from an earlier input.
  std::vector<int32_t> indexes;
  // 1 where a symbol begins and 0 for its auxiliary entries, so that an index from the file can be
  // checked before it is taken as a symbol.
  std::vector<uint8_t> primary;
  // The encoded output symbols of the current input, written to the file in one piece once the
  // later steps have patched them.
  std::vector<uint8_t> outsyms;
};

bool write_at (zib_file *file, uint32_t position, const void *data, size_t size)
{
  return zib_seek_file(file, position, 0) == 0 && zib_write_bytes(data, 1, size, file) == size;
}

// Adds a name to the output string table; the entry's name field then refers to it.
bool set_output_name (final_state &st, zib_coff_syment *out, const char *name)
{
  size_t length = strlen(name);
  // A name of eight characters fills the field exactly and needs no terminator. One of nine goes
  // to the string table.
  if (length <= 8) {
    memset(out->name, 0, 8);
    memcpy(out->name, name, length);
    out->name_in_table = false;
    return true;
  }
  bool hash = !(st.output->file_flags & ZIB_TRADITIONAL_FORMAT);
  long index = zib_string_table_add(st.strings, name, hash, !st.info->keep_memory);
  if (index < 0)
    return false;
  out->name_in_table = true;
  // String table indexes do not count the leading size word, but offsets in a symbol do. A name
  // added at index 10 gets offset 14.
  out->name_offset = uint32_t(index + 4);
  return true;
}

// Rewrites the entry at output index "index": in this input's buffer when it lies there,
// else in the output file.
bool rewrite_symbol (final_state &st, uint32_t first, long index, const zib_coff_syment &s)
{
  const zib_coff_backend *b = backend_of(st.output);
  uint8_t raw[18];
  b->encode_symbol(st.output, &s, raw);
  // Entries of the current input are not in the file yet, and the later write of the buffer would
  // cover a change made there. With first = 100, index 102 is patched at byte 36 of the buffer,
  // while index 99 belongs to an earlier input and is patched in the file.
  if (index >= long(first) && size_t(index - first) * 18 + 18 <= st.outsyms.size()) {
    memcpy(&st.outsyms[size_t(index - first) * 18], raw, 18);
    return true;
  }
  return write_at(st.output, st.symbol_position + uint32_t(index) * 18, raw, 18);
}
// Works like rewrite_symbol for an auxiliary entry. The symbol's type, class and count must be
// passed along, because the layout of the 18 bytes depends on them.
bool rewrite_aux (final_state &st, uint32_t first, long index, const zib_coff_auxent &a,
                  unsigned type, unsigned storage_class, unsigned aux_index, unsigned count)
{
  const zib_coff_backend *b = backend_of(st.output);
  uint8_t raw[18];
  b->encode_aux(st.output, &a, type, storage_class, aux_index, count, raw);
  if (index >= long(first) && size_t(index - first) * 18 + 18 <= st.outsyms.size()) {
    memcpy(&st.outsyms[size_t(index - first) * 18], raw, 18);
    return true;
  }
  return write_at(st.output, st.symbol_position + uint32_t(index) * 18, raw, 18);
}

// Classes that stripping the debugger symbols removes when the symbol has section number -1.
// Symbols with section number -2 go without this test.
bool debugging_class (int storage_class)
{
  switch (storage_class) {
  case 1: case 4: case 8: case 16: case 11: case 9: case 17: case 18: case 102: return true;
  default: return false;
  }
}

// The name under which a tag is merged: anonymous tags ("~", "." or "$" first, after the
// format's prefix or not) all merge under the empty name.
const char *merge_name (zib_file *file, const char *name)
{
  const char *p = name;
  if (file->vector->symbol_prefix_char && *p == file->vector->symbol_prefix_char)
    p++;
  // Both the plain name and the name after the prefix are tested. With the prefix "_", the name
  // "_.5" is anonymous; an ordinary name is returned whole, with its prefix.
  if (*p == '~' || *p == '.' || *p == '$' || *name == '~' || *name == '.' || *name == '$')
    return "";
  return name;
}

// Reads the internal relocations of an input section (from the file, or from the
// relaxation's cache).  Null with the error code on failure; count 0 gives an empty array.
zib_internal_reloc *read_internal_relocs (zib_file *input, zib_section *section)
{
  zib_coff_section_data *sd = static_cast<zib_coff_section_data *>(section->format_section_data);
  if (sd && sd->relocs)
    return sd->relocs;
  return zib_coff_read_internal_relocs(input, section, false);
}

// Writes one input completely: its symbols are chosen and numbered first, then their auxiliary
// entries are fixed, line numbers are moved, the symbols are written, and at last the contents are
// relocated. Later steps read the index map of the first, so this order must stay.
bool link_input_file (final_state &st, zib_file *input)
{
  zib_link_info *info = st.info;
  zib_file *output = st.output;
  zib_coff_data *data = coff_data_of(input);
  const zib_coff_backend *b = backend_of(input);
  const zib_coff_backend *ob = backend_of(output);
  // Line entries are decoded and encoded in the same buffer further down, which works when both
  // formats use the same size.
  if (b->line_entry_size != ob->line_entry_size)
    COFFLINK_ASSERT_FAIL();
  if (!zib_coff_read_external_symbols(input))
    return false;
  uint32_t count = data->raw_count;
  st.isyms.assign(count, zib_coff_syment {});
  st.sections.assign(count, nullptr);
  st.indexes.assign(count, -1);
  st.primary.assign(count, 0);
  std::vector<uint8_t> marked(count, 0);
  const uint8_t *ext = data->external_symbols;
  for (uint32_t i = 0; i < count;) {
    b->decode_symbol(input, ext + size_t(i) * b->symbol_entry_size, &st.isyms[i]);
    st.primary[i] = 1;
    const zib_coff_syment &s = st.isyms[i];
    // The section is resolved once here; the arrays isyms and sections are also what the
    // relocation routine receives, indexed by the symbol index of a relocation.
    st.sections[i] = zib_coff_section_of_number(input, s.section_number, s.value);
    i += 1 + s.aux_count;
  }
  // A relocatable link that strips or discards keeps the symbols relocations use.
  if (info->relocatable && (info->strip != zib_strip_none || info->discard != zib_discard_none)
      && (input->file_flags & ZIB_HAS_SYMS)) {
    for (zib_section *s = input->sections; s; s = s->next) {
      if (!s->reloc_count)
        continue;
      zib_internal_reloc *r = read_internal_relocs(input, s);
      if (!r)
        return false;
      // Marked symbols escape the strip and discard tests for local symbols below. Indexes outside
      // the table are passed over here so that a damaged relocation cannot write beyond the array.
      for (uint32_t k = 0; k < s->reloc_count; k++)
        if (r[k].symbol_index >= 0 && uint32_t(r[k].symbol_index) < count)
          marked[r[k].symbol_index] = 1;
    }
  }

  // Output index where this input starts. Comparing an index with it later tells whether the entry
  // is in the current buffer.
  uint32_t first = st.symbol_count;
  uint32_t next = first;
  st.outsyms.clear();
  bool traditional = output->file_flags & ZIB_TRADITIONAL_FORMAT;
  std::vector<uint32_t> kept_aux_count(count, 0);
  // Tags and members skipped because an equal definition was written before.
  for (uint32_t i = 0; i < count;) {
    zib_coff_syment s = st.isyms[i];
    uint32_t n = 1 + s.aux_count;
    // A symbol whose auxiliary count runs past the table is cut to the entries that exist: at
    // index 8 of 10, a count of 4 gives n = 2.
    if (i + s.aux_count >= count)
      n = count - i;
    char inline_name[9];
    const char *name = zib_coff_entry_name(input, &s, inline_name);
    if (!name)
      return false;
    bool global = is_global_class(input, &s);
    bool skip = false;
    if (info->strip == zib_strip_all) {
      skip = !marked[i];
    } else if (global) {
      // Globals other than functions are left for write_global at the end, when their final value
      // is known. Functions are placed here so that their line numbers and auxiliary references
      // can be tied to this input's entries.
      if (!is_function_type(input, s.type))
        skip = true;
    } else if (info->discard == zib_discard_all) {
      skip = !marked[i];
    }
    if (!skip && !marked[i] && info->strip == zib_strip_debugger
        && (s.section_number == -2 || (s.section_number == -1 && debugging_class(s.storage_class))))
      skip = true;
    // Two filters share this test. Stripping by list drops names absent from keep_table, and
    // discarding local labels asks the format whether a non-global name is one.
    if (!skip && !marked[i]
        && ((info->strip == zib_strip_some && !(info->keep_table
                                                 && zib_hash_lookup(info->keep_table, name, false, false)))
            || (!global && info->discard == zib_discard_local_labels
                && input->vector->is_local_label(input, name))))
      skip = true;
    // A section symbol of a section that is not in the output, or a symbol in one.
    zib_section *section = st.sections[i];
    if (!skip && s.section_number > 0
        && (zib_is_standard_section(section) || !section->output_section))
      skip = true;

    // Tag merging needs exactly one auxiliary entry, because its end index bounds the member list.
    // Traditional output keeps each tag as it came.
    if (!skip && !traditional && s.aux_count == 1
        && (s.storage_class == ZIB_C_STRTAG || s.storage_class == ZIB_C_UNTAG
            || s.storage_class == ZIB_C_ENTAG) && st.merge_ready) {
      zib_coff_auxent tag_aux;
      b->decode_aux(input, ext + size_t(i + 1) * b->aux_entry_size, s.type, s.storage_class, 0, 1,
                    &tag_aux);
      auto *me = reinterpret_cast<merge_entry *>(
        zib_hash_lookup(&st.merge, merge_name(input, name), true, true));
      auto *mt = static_cast<merge_type *>(zib_pool_alloc_zeroed(input, sizeof(merge_type)));
      if (!me || !mt)
        return false;
      mt->storage_class = s.storage_class;
      merge_element **tail = &mt->elements;
      uint32_t end = tag_aux.end_index;
      if (end > count)
        end = count;
      // Members start after the tag and its auxiliary entry and run up to the end index. A tag at
      // 10 with end index 16 has its members in 12 to 15; a damaged end index is cut to the table,
      // and a start inside an auxiliary entry ends the list.
      for (uint32_t m = i + 2; m < end;) {
        if (!st.primary[m])
          break;
        const zib_coff_syment &ms = st.isyms[m];
        char member_inline[9];
        const char *member_name = zib_coff_entry_name(input, &ms, member_inline);
        auto *el = static_cast<merge_element *>(zib_pool_alloc_zeroed(input, sizeof(merge_element)));
        if (!el || !member_name)
          return false;
        size_t length = strlen(member_name) + 1;
        auto *copy = static_cast<char *>(zib_pool_alloc(input, length));
        if (!copy)
          return false;
        memcpy(copy, member_name, length);
        el->name = copy;
        el->type = ms.type;
        if (ms.aux_count && ms.type != 0 && ms.storage_class != ZIB_C_FILE
            && ms.storage_class != 102 && m + 1 < count) {
          zib_coff_auxent ma;
          b->decode_aux(input, ext + size_t(m + 1) * b->aux_entry_size, ms.type,
                        ms.storage_class, 0, ms.aux_count, &ma);
          // A tag defined earlier in the input already has an output index, so references can be
          // compared by it. A reference to the tag itself or to a later one counts as 0, which
          // lets self-referring structures compare equal.
          if (ma.tag_index > 0 && ma.tag_index < i) {
            int32_t mapped = st.indexes[ma.tag_index];
            el->tag_index = mapped < 0 ? 0 : mapped;
          }
        }
        *tail = el;
        tail = &el->next;
        m += 1 + ms.aux_count;
      }
      merge_type *found = nullptr;
      for (merge_type *t = me->types; t && !found; t = t->next) {
        // Definitions from the current input have an index of at least "first" and are not
        // candidates, so two alike tags within one input both stay.
        if (t->storage_class != mt->storage_class || t->index >= int32_t(first))
          continue;
        merge_element *x = t->elements, *y = mt->elements;
        while (x && y && strcmp(x->name, y->name) == 0 && x->type == y->type
               && x->tag_index == y->tag_index) {
          x = x->next;
          y = y->next;
        }
        // Equality needs both lists to end together; a definition that is a mere beginning of
        // another one does not match.
        if (!x && !y)
          found = t;
      }
      if (found) {
        zib_pool_release(input, mt);
        // This index is below "first", so later references find the earlier definition while the
        // second pass does not take the tag for an entry of this input.
        st.indexes[i] = found->index;
        // The tag and its members up to the end are written no more.
        uint32_t stop = end > i ? end : i + n;
        for (uint32_t m = i + 1; m < stop && m < count; m++)
          if (st.primary[m] && m != i)
            st.indexes[m] = -1;
        // Goes on at the end index, past the members, but at least past the tag's own entries. A
        // damaged end index that points backwards thus cannot stop the loop from advancing.
        i = stop > i + n ? stop : i + n;
        continue;
      }
      // No test below can drop the tag any more, so "next" is certainly the index it gets.
      mt->index = int32_t(next);
      mt->next = me->types;
      me->types = mt;
    }
    if (skip) {
      i += n;
      continue;
    }

    zib_coff_syment out = s;
    // Inline names travel unchanged inside the entry. Names in a string table need a new offset,
    // as the output has a table of its own.
    if (s.name_in_table && !set_output_name(st, &out, name))
      return false;
    if (s.section_number > 0) {
      zib_section *os = section->output_section;
      out.section_number = int16_t(os->target_index);
      // Moves the value from the input section's address to its place in the output. Value 0x110
      // in a section at 0x100, placed at offset 0x40 of an output section at 0x8000, becomes
      // 0x8050.
      out.value = s.value + section->output_offset - section->vma + os->vma;
    }
    if (s.storage_class == ZIB_C_FILE) {
      // The previous file symbol, possibly from another input, now learns where its successor
      // stands.
      if (st.last_file_index >= 0) {
        st.last_file.value = next;
        if (!rewrite_symbol(st, first, st.last_file_index, st.last_file))
          return false;
      }
      st.last_file = out;
      st.last_file_index = long(next);
    }
    // Task linking turns external symbols into static ones. The saved hash entry still gets its
    // index below, so relocations find the symbol as usual.
    if (info->task_link && out.storage_class == ZIB_C_EXT)
      out.storage_class = ZIB_C_STAT;
    uint8_t raw[18];
    ob->encode_symbol(output, &out, raw);
    st.outsyms.insert(st.outsyms.end(), raw, raw + 18);
    // Auxiliary entries are placed now and written in the second pass.
    st.outsyms.resize(st.outsyms.size() + size_t(n - 1) * 18, 0);
    st.indexes[i] = int32_t(next);
    kept_aux_count[i] = n - 1;
    if (global) {
      zib_coff_link_entry *e = data->link_entries ? data->link_entries[i] : nullptr;
      if (!e) {
        zib_record_error(zib_err_bad_value);
        return false;
      }
      // Recording the index keeps write_global from writing the symbol again and gives later
      // relocations against it their final number at once.
      e->index = int32_t(next);
    }
    next += n;
    i += n;
  }

  // The first kept symbol at or after each entry, for end indexes.
  std::vector<int32_t> next_kept(count + 1, int32_t(next));
  for (uint32_t i = count; i-- > 0;)
    next_kept[i] = st.primary[i] && st.indexes[i] >= int32_t(first) ? st.indexes[i] : next_kept[i + 1];

  // Second pass: the auxiliary entries, their references renumbered.
  for (uint32_t i = 0; i < count; i++) {
    if (!st.primary[i] || st.indexes[i] < int32_t(first) || !kept_aux_count[i])
      continue;
    const zib_coff_syment &s = st.isyms[i];
    uint32_t out_index = uint32_t(st.indexes[i]);
    char inline_name[9];
    const char *name = zib_coff_entry_name(input, &s, inline_name);
    for (uint32_t j = 1; j <= kept_aux_count[i]; j++) {
      zib_coff_auxent a;
      b->decode_aux(input, ext + size_t(i + j) * b->aux_entry_size, s.type, s.storage_class,
                    j - 1, s.aux_count, &a);
      if (s.storage_class == ZIB_C_FILE) {
        // A long file name moves to the output string table like a symbol name. One with an offset
        // outside the input's table is replaced by an empty inline name.
        if (a.file_name_in_table) {
          const char *strings = zib_coff_string_table(input);
          if (!strings || a.file_name_offset < 4 || a.file_name_offset >= data->strings_size) {
            a.file_name_in_table = false;
            memset(a.file_name, 0, sizeof a.file_name);
          } else {
            long index = zib_string_table_add(st.strings, strings + (a.file_name_offset - 4),
                                              !traditional, !info->keep_memory);
            if (index < 0)
              return false;
            a.file_name_offset = uint32_t(index + 4);
          }
        }
      } else if (!(s.storage_class == ZIB_C_STAT && s.type == 0)) {
        // The auxiliary entry of a static symbol with type 0 describes a section and holds no
        // symbol index, so it skips this branch. For the others, the end index is valid just for
        // the classes listed here.
        bool has_end = is_function_type(input, s.type) || s.storage_class == ZIB_C_STRTAG
                       || s.storage_class == ZIB_C_UNTAG || s.storage_class == ZIB_C_ENTAG
                       || s.storage_class == ZIB_C_BLOCK || s.storage_class == ZIB_C_FCN;
        if (has_end && a.end_index != 0 && a.end_index < count)
          a.end_index = uint32_t(next_kept[a.end_index]);
        else if (has_end && a.end_index != 0)
          a.end_index = 0;
        if (a.tag_index != 0) {
          // A dropped or out-of-range tag gives 0, which means no tag. A merged one gives the
          // index of the definition written for an earlier input.
          int32_t mapped = a.tag_index < count ? st.indexes[a.tag_index] : 0;
          a.tag_index = mapped < 0 ? 0 : uint32_t(mapped);
        }
        if (j == 1 && s.storage_class == ZIB_C_FCN && name && strcmp(name, ".bf") == 0) {
          if (st.last_bf_index >= 0) {
            // The end index of a ".bf" entry points at the next ".bf" symbol. The last one of an
            // earlier input had none, so it is joined here to the first one of this input.
            st.last_bf.end_index = out_index;
            if (!rewrite_aux(st, first, st.last_bf_index, st.last_bf, 0, ZIB_C_FCN, 0, 1))
              return false;
          }
          // An end index of 0 marks the last ".bf" so far. It is remembered until another one
          // turns up; a nonzero index was already renumbered above and leaves nothing pending.
          if (a.end_index == 0) {
            st.last_bf = a;
            st.last_bf_index = long(out_index + 1);
          } else {
            st.last_bf_index = -1;
          }
        }
      }
      uint8_t raw[18];
      ob->encode_aux(output, &a, s.type, s.storage_class, j - 1, s.aux_count, raw);
      memcpy(&st.outsyms[size_t(out_index + j - first) * 18], raw, 18);
    }
  }

  // Line numbers.
  if (info->strip == zib_strip_none || info->strip == zib_strip_some) {
    for (zib_section *s = input->sections; s; s = s->next) {
      if (!s->line_count || !s->output_section || zib_is_standard_section(s->output_section)
          || !(s->output_section->flags & ZIB_SEC_HAS_CONTENTS))
        continue;
      zib_section *os = s->output_section;
      uint64_t bytes = uint64_t(s->line_count) * b->line_entry_size;
      if (uint64_t(s->lines_position) + bytes > uint64_t(zib_file_size(input))) {
        zib_record_error(zib_err_truncated);
        return false;
      }
      std::vector<uint8_t> lines(bytes);
      auto *sd = static_cast<const zib_coff_section_data *>(s->format_section_data);
      if (sd && sd->lines) {
        memcpy(lines.data(), sd->lines, size_t(bytes));   // as relaxation moved them
      } else if (zib_seek_file(input, s->lines_position, 0) != 0
                 || zib_read_bytes(lines.data(), 1, size_t(bytes), input) != bytes) {
        return false;
      }
      for (uint32_t k = 0; k < s->line_count; k++) {
        uint8_t *p = &lines[size_t(k) * b->line_entry_size];
        zib_coff_line_entry l;
        b->decode_line(input, p, &l);
        if (l.line != 0) {
          // A nonzero line number goes with an address, which moves with its section. A zero line
          // number starts a function and goes with a symbol index instead.
          l.index_or_address += s->output_offset + os->vma - s->vma;
        } else {
          // A symbol index: out of range counts as stripped.
          uint32_t old = l.index_or_address;
          int32_t mapped = old < count && st.primary[old] ? st.indexes[old] : -1;
          l.index_or_address = mapped < 0 ? 0 : uint32_t(mapped);
          // When the function's symbol is in the current buffer, its first auxiliary entry is
          // decoded from there, given the file position of its line numbers and encoded again.
          // This must come before the buffer is written out.
          if (mapped >= int32_t(first) && st.isyms[old].aux_count
              && (is_function_type(input, st.isyms[old].type)
                  || st.isyms[old].storage_class == ZIB_C_BLOCK)) {
            const zib_coff_syment &fs = st.isyms[old];
            zib_coff_auxent a;
            const zib_coff_backend *obk = ob;
            obk->decode_aux(output, &st.outsyms[size_t(mapped + 1 - first) * 18], fs.type,
                            fs.storage_class, 0, fs.aux_count, &a);
            // line_count holds the entries already placed in the output section by earlier input
            // sections. With lines at 0x400, 10 entries placed, 6-byte entries and k = 3, the
            // position is 0x400 + 60 + 18 = 0x44e.
            a.line_pointer = os->lines_position + os->line_count * ob->line_entry_size
                             + k * ob->line_entry_size;
            obk->encode_aux(output, &a, fs.type, fs.storage_class, 0, fs.aux_count,
                            &st.outsyms[size_t(mapped + 1 - first) * 18]);
          }
        }
        ob->encode_line(output, &l, p);
      }
      if (!write_at(output, os->lines_position + os->line_count * ob->line_entry_size,
                    lines.data(), lines.size()))
        return false;
      // The count serves as the write cursor: the next input section with lines for this output
      // section goes behind these entries.
      os->line_count += s->line_count;
    }
  }

  // For now the last file symbol of this input points at the first entry after the input. A file
  // symbol in a later input or the end of the link sets the same field again.
  if (st.last_file_index >= long(first)) {
    st.last_file.value = next;
    if (!rewrite_symbol(st, first, st.last_file_index, st.last_file))
      return false;
  }
  // Done after the auxiliary entries and line pointers are in place, because the buffer is the
  // single copy of them until now.
  if (!st.outsyms.empty()
      && !write_at(output, st.symbol_position + first * 18, st.outsyms.data(), st.outsyms.size()))
    return false;
  st.symbol_count = next;
  if (st.outsyms.size() != size_t(next - first) * 18)
    COFFLINK_ASSERT_FAIL();

  // Section contents, relocated.  The section made for the merged stab strings is
  // written by the stabs merging.
  auto *link_table = reinterpret_cast<zib_coff_link_table *>(info->hash);
  zib_section *merged_strings = same_family(info->hash, input) && link_table->stab_info
                                  ? zib_stab_strings_section(link_table->stab_info) : nullptr;
  for (zib_section *s = input->sections; s; s = s->next) {
    // zib_coff_link_output has marked the sections that the output's link orders name; an unmarked
    // one has no place in the output.
    if (!(s->state & ZIB_SEC_LINKER_MARK) || s == merged_strings)
      continue;
    bool has_contents = s->flags & ZIB_SEC_HAS_CONTENTS;
    // A section without contents has no bytes to relocate, so relocations in it are an error.
    // Without them there is simply nothing to write.
    if (!has_contents) {
      if (s->reloc_count) {
        ZIB_MESSAGE("%s: relocs in section `%s', but it has no contents", input->filename,
                    s->name);
        zib_record_error(zib_err_no_contents);
        return false;
      }
      continue;
    }
    if (!s->size && !s->reloc_count)
      continue;
    zib_size size = s->relaxed_size ? s->relaxed_size : s->size;
    zib_coff_section_data *sd = static_cast<zib_coff_section_data *>(s->format_section_data);
    std::vector<uint8_t> buffer;
    uint8_t *contents;
    if (sd && sd->contents) {
      // Relaxation may have changed the bytes already, and those must be used, since the
      // relocations belong to the changed contents.
      contents = sd->contents;
    } else {
      if (uint64_t(s->size) > uint64_t(zib_file_size(input))) {
        zib_record_error(zib_err_truncated);
        return false;
      }
      // At least one byte is allocated, so that the relocation routine receives a valid pointer
      // for an empty section too.
      buffer.resize(s->size ? s->size : 1);
      if (s->size && !zib_read_section_bytes(input, s, buffer.data(), 0, s->size))
        return false;
      contents = buffer.data();
    }
    if (s->reloc_count) {
      zib_internal_reloc *relocs = read_internal_relocs(input, s);
      if (!relocs)
        return false;
      // The contents are changed in memory before they are written. A failure ends the link here,
      // with symbols and line numbers of this input already in the file.
      if (!ob->link_relocate_section
          || !ob->link_relocate_section(output, info, input, s, contents, relocs,
                                        st.isyms.data(), st.sections.data()))
        return false;
      if (info->relocatable) {
        zib_section *os = s->output_section;
        std::vector<output_reloc> &list = st.relocs[os->target_index];
        for (uint32_t k = 0; k < s->reloc_count; k++) {
          const zib_internal_reloc &r = relocs[k];
          // Relocations of type 0 are not carried over, so the list can be shorter than the room
          // reserved for it. The final count is taken from the list.
          if (r.type == 0)
            continue;
          output_reloc o {};
          o.entry.address = r.address - s->vma + s->output_offset + os->vma;
          o.entry.offset = r.offset;
          o.entry.type = r.type;
          o.entry.symbol_index = -1;
          if (r.symbol_index >= 0 && uint32_t(r.symbol_index) < count
              && st.primary[r.symbol_index]) {
            zib_coff_link_entry *e = data->link_entries ? data->link_entries[r.symbol_index]
                                                        : nullptr;
            if (e) {
              if (e->index >= 0) {
                o.entry.symbol_index = e->index;
              } else {
                // The symbol waits for write_global. The value -2 makes sure that it is written
                // even if stripping would drop it, and the pointer lets the index be filled in
                // afterwards.
                e->index = -2;
                o.global = e;
              }
            } else if (st.indexes[r.symbol_index] >= 0) {
              o.entry.symbol_index = st.indexes[r.symbol_index];
            } else {
              char inline_name[9];
              const char *name = zib_coff_entry_name(input, &st.isyms[r.symbol_index], inline_name);
              // The relocation's local symbol was not written. The callback decides whether the
              // link goes on; if it does, the relocation keeps symbol index -1.
              if (!info->callbacks->unattached_reloc_report(info, name ? name : "", input, s,
                                                            r.address - s->vma))
                return false;
            }
          }
          list.push_back(o);
        }
        os->reloc_count += s->reloc_count;
      }
    }
    if (sd && sd->stab_info) {
      auto *table = reinterpret_cast<zib_coff_link_table *>(info->hash);
      // Stab sections are written by the merging code, which works from the data collected when
      // the symbols were read.
      if (!zib_write_section_stabs(output, &table->stab_info, s, &sd->stab_info, contents))
        return false;
    } else if (s->output_section && !zib_is_standard_section(s->output_section)) {
      if (!zib_write_section_bytes(output, s->output_section, contents, s->output_offset, size))
        return false;
    }
  }
  if (!info->keep_memory)
    zib_coff_free_external_symbols(input);
  return true;
}

struct global_walk {
  final_state *st;
  // True for the first of two walks in a task link. That walk writes the defined symbols as static
  // ones, so they come before the symbols that stay external.
  bool task_only;
};

bool write_global (zib_link_hash_entry *entry, void *data)
{
  auto *walk = static_cast<global_walk *>(data);
  final_state &st = *walk->st;
  auto *e = reinterpret_cast<zib_coff_link_entry *>(entry);
  // Already in the output, either as a function written with its input or from the earlier walk.
  // This makes a second traversal harmless.
  if (e->index >= 0)
    return true;
  zib_link_info *info = st.info;
  if (walk->task_only && entry->kind != zib_link_defined && entry->kind != zib_link_defined_weak)
    return true;
  // An index of -2 overrides stripping, as a relocation in the output needs the symbol to exist.
  if (e->index != -2
      && (info->strip == zib_strip_all
          || (info->strip == zib_strip_some
              && !(info->keep_table && zib_hash_lookup(info->keep_table, entry->root.string,
                                                       false, false)))))
    return true;
  zib_coff_syment out {};
  switch (entry->kind) {
  case zib_link_new:
  case zib_link_indirect:
  case zib_link_warning:
    return true;
  case zib_link_undefined:
  case zib_link_undefined_weak:
    out.section_number = 0;
    out.value = 0;
    break;
  case zib_link_defined:
  case zib_link_defined_weak: {
    zib_section *s = entry->u.defined.section;
    zib_section *os = s ? s->output_section : nullptr;
    if (!os || os == &zib_abs_section || zib_is_standard_section(os)) {
      out.section_number = -1;
      // A symbol in an input section without a place in the output becomes absolute. Its offset
      // and the section's own address are added: offset 0x10 in a section at 0x1000 gives 0x1010.
      out.value = entry->u.defined.value + (s && !zib_is_standard_section(s) ? s->vma : 0);
      if (os == &zib_abs_section || !s || zib_is_standard_section(s))
        out.value = entry->u.defined.value;
    } else {
      out.section_number = int16_t(os->target_index);
      out.value = entry->u.defined.value + s->output_offset + os->vma;
    }
    break;
  }
  case zib_link_common:
    // Section 0 with the size as the value is the same form that zib_coff_link_add_symbols reads
    // as a common symbol.
    out.section_number = 0;
    out.value = entry->u.common.size;
    break;
  }
  if (!set_output_name(st, &out, entry->root.string)) {
    st.failed = true;
    return false;
  }
  // A symbol that no COFF input described, such as one made by the linker, has class 0 and is
  // written as external.
  out.storage_class = e->storage_class ? e->storage_class : ZIB_C_EXT;
  bool to_static = st.global_to_static || walk->task_only;
  if (to_static) {
    // Symbols of another class than external are not turned into static ones; in a task link the
    // second walk writes them with their own class.
    if (out.storage_class != ZIB_C_EXT)
      return true;
    out.storage_class = ZIB_C_STAT;
  }
  out.type = e->type;
  out.aux_count = e->aux ? e->aux_count : 0;
  const zib_coff_backend *ob = backend_of(st.output);
  uint8_t raw[18];
  ob->encode_symbol(st.output, &out, raw);
  if (!write_at(st.output, st.symbol_position + st.symbol_count * 18, raw, 18)) {
    st.failed = true;
    return false;
  }
  // From here on the waiting relocations can read this index. It names the symbol itself, and the
  // auxiliary entries take the numbers after it.
  e->index = int32_t(st.symbol_count);
  st.symbol_count++;
  for (unsigned j = 0; j < out.aux_count; j++) {
    zib_coff_auxent a = e->aux[j];
    // These fields still hold indexes of the input the entry was read from. They mean nothing in
    // the output, so they are cleared.
    a.end_index = 0;
    a.tag_index = 0;
    ob->encode_aux(st.output, &a, out.type, out.storage_class, j, out.aux_count, raw);
    if (!write_at(st.output, st.symbol_position + st.symbol_count * 18, raw, 18)) {
      st.failed = true;
      return false;
    }
    st.symbol_count++;
  }
  return true;
}

// Makes one output relocation against a named symbol, as ordered by the link itself and not by an
// input section. It is queued with those of the input sections and written at the end.
bool coff_reloc_link_order (final_state &st, zib_section *section, zib_link_order *order)
{
  zib_reloc_link_order *p = order->u.reloc;
  const zib_reloc_rule *rule = p ? zib_reloc_rule_for_code(st.output, p->code) : nullptr;
  if (!rule) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  if (order->kind == zib_link_order_section_reloc) {
    // Section relocations have no COFF form.
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  if (p->addend) {
    int size = zib_reloc_size(rule);
    if (size < 0) {
      zib_record_error(zib_err_bad_value);
      return false;
    }
    // The relocation entry is not used to carry the addend, so it goes into the section contents.
    // It is applied to a zeroed field, which is then written at the order's offset.
    uint8_t buffer[16] = {};
    int status = zib_relocate_contents(rule, st.output, p->addend, buffer);
    // An overflow is reported, and the callback's answer decides whether the cut value is written
    // or the link stops.
    if (status == zib_reloc_overflow
        && !st.info->callbacks->overflow_report(st.info, p->u.name, rule->name ? rule->name : "",
                                                p->addend, nullptr, nullptr, 0))
      return false;
    if (size && !zib_write_section_bytes(st.output, section, buffer, order->offset, zib_size(size)))
      return false;
  }
  output_reloc o {};
  o.entry.address = order->offset + section->vma;
  o.entry.type = uint16_t(rule->type);
  o.entry.symbol_index = 0;
  auto *e = reinterpret_cast<zib_coff_link_entry *>(
    zib_wrapped_link_hash_lookup(st.output, st.info, p->u.name, false, false, true));
  // A known symbol without an index is marked with -2 as in link_input_file, so write_global will
  // emit it. An unknown name is reported, and if the callback lets it pass, the relocation refers
  // to index 0.
  if (e) {
    if (e->index >= 0) {
      o.entry.symbol_index = e->index;
    } else {
      e->index = -2;
      o.global = e;
    }
  } else if (!st.info->callbacks->unattached_reloc_report(st.info, p->u.name, nullptr, nullptr, 0)) {
    return false;
  }
  st.relocs[section->target_index].push_back(o);
  return true;
}

}  // namespace

// Lays out the file, links the inputs, then writes the remaining globals, the relocations, the
// merged stab strings and the string table. Relocations wait for the globals, whose indexes they
// need, and the string table waits for the last name.
bool zib_coff_link_output (zib_file *output, zib_link_info *info)
{
  zib_coff_data *odata = coff_data_of(output);
  const zib_coff_backend *ob = backend_of(output);
  final_state st;
  st.info = info;
  st.output = output;
  st.strings = zib_string_table_create();
  if (!st.strings)
    return false;
  bool ok = zib_hash_table_init(&st.merge, zib_debug_merge_new_entry);
  st.merge_ready = ok;
  // Section numbers and contents_end come from the layout, so it has to be done before any
  // position below is worked out. It is skipped when output has begun already.
  if (ok && !output->output_begun && !ob->output_has_begun(output))
    ok = ob->layout_hook(output);
  if (ok && ob->final_link_start_hook)
    ok = ob->final_link_start_hook(output, info);
  // Counts and file positions: relocations after the contents, line numbers after them,
  // then the symbols.
  uint32_t position = odata->contents_end;
  for (zib_section *o = output->sections; ok && o; o = o->next) {
    o->reloc_count = 0;
    o->line_count = 0;
    for (zib_link_order *l = o->link_order_head; l; l = l->next) {
      if (l->kind == zib_link_order_indirect && l->u.section) {
        zib_section *in = l->u.section;
        // The mark tells link_input_file which sections of an input belong to the output.
        in->state |= ZIB_SEC_LINKER_MARK;
        // The counts gathered in this loop reserve room. The real numbers can be lower, because
        // some entries are dropped while linking.
        if (info->strip == zib_strip_none || info->strip == zib_strip_some)
          o->line_count += in->line_count;
        if (info->relocatable)
          o->reloc_count += in->reloc_count;
      } else if ((l->kind == zib_link_order_section_reloc
                  || l->kind == zib_link_order_symbol_reloc) && info->relocatable) {
        o->reloc_count++;
      }
    }
    if (o->reloc_count) {
      if (!info->relocatable)
        COFFLINK_ASSERT_FAIL();
      o->flags |= ZIB_SEC_RELOC;
      o->relocs_position = position;
      position += o->reloc_count * ob->reloc_entry_size;
    } else {
      o->relocs_position = 0;
    }
  }
  // The lists are indexed by target_index, and section numbers start at 1, so more slots than
  // sections are needed.
  if (ok && info->relocatable)
    st.relocs.assign(output->section_count + 2, {});
  for (zib_section *o = output->sections; ok && o; o = o->next) {
    if (o->line_count) {
      o->lines_position = position;
      position += o->line_count * ob->line_entry_size;
    } else {
      o->lines_position = 0;
    }
    // Both counts have served to reserve room and start again from zero. link_input_file uses
    // line_count as its write cursor and would otherwise write behind the reserved area.
    o->reloc_count = 0;
    o->line_count = 0;
  }
  st.symbol_position = position;
  for (zib_file *in = info->input_files; in; in = in->link_next)
    in->output_begun = false;

  // The input files, in the order their sections come.
  std::vector<zib_file *> done;
  for (zib_section *o = output->sections; ok && o; o = o->next)
    for (zib_link_order *l = o->link_order_head; ok && l; l = l->next) {
      if (l->kind == zib_link_order_indirect && l->u.section && l->u.section->owner
          && l->u.section->owner->vector->format_family == zib_family_coff) {
        zib_file *in = l->u.section->owner;
        // One call handles all sections of an input. Its other sections turn up in later link
        // orders, and without the flag its symbols would be written again for each of them.
        if (!in->output_begun) {
          ok = link_input_file(st, in);
          in->output_begun = true;
        }
      } else if (l->kind == zib_link_order_section_reloc
                 || l->kind == zib_link_order_symbol_reloc) {
        // In a final link no relocations are kept, so such an order has no effect.
        ok = info->relocatable ? coff_reloc_link_order(st, o, l) : true;
      } else {
        // Takes the orders left over, such as plain data or sections of inputs in another format.
        ok = zib_default_link_order(output, info, o, l);
      }
    }
  // Inputs without any section in the output still give their symbols.
  for (zib_file *in = info->input_files; ok && in; in = in->link_next)
    if (!in->output_begun && in->vector->format_family == zib_family_coff) {
      ok = link_input_file(st, in);
      in->output_begun = true;
    }
  if (ok && ob->link_postscript)
    ok = ob->link_postscript(output, info);
  if (st.merge_ready)
    zib_hash_table_free(&st.merge);

  // The last file symbol must point at the first global. Inputs linked after it without a file
  // symbol of their own have moved that place, so its value is brought up to the count before any
  // global is written.
  if (ok && st.last_file_index >= 0 && st.last_file.value != st.symbol_count) {
    st.last_file.value = st.symbol_count;
    uint8_t raw[18];
    ob->encode_symbol(output, &st.last_file, raw);
    ok = write_at(output, st.symbol_position + uint32_t(st.last_file_index) * 18, raw, 18);
  }
  // In a task link the defined globals go first, as static symbols; the walk after this one then
  // finds their index set and passes them by.
  if (ok && info->task_link) {
    global_walk walk { &st, true };
    zib_link_hash_traverse(info->hash, write_global, &walk);
    ok = !st.failed;
  }
  if (ok) {
    global_walk walk { &st, false };
    zib_link_hash_traverse(info->hash, write_global, &walk);
    ok = !st.failed;
  }
  // The globals have their indexes now, so the queued relocations can be completed and written in
  // one piece for each section.
  if (ok && info->relocatable) {
    for (zib_section *o = output->sections; ok && o; o = o->next) {
      if (o->target_index >= st.relocs.size())
        continue;
      std::vector<output_reloc> &list = st.relocs[o->target_index];
      if (list.empty())
        continue;
      std::vector<uint8_t> raw(list.size() * ob->reloc_entry_size);
      for (size_t k = 0; k < list.size(); k++) {
        output_reloc &r = list[k];
        if (r.global) {
          if (r.global->index < 0)
            COFFLINK_ASSERT_FAIL();
          // The symbol index was left at -1 when the relocation was queued; the entry's final
          // index replaces it here.
          r.entry.symbol_index = r.global->index < 0 ? 0 : r.global->index;
        }
        ob->encode_reloc(output, &r.entry, &raw[k * ob->reloc_entry_size]);
      }
      // The count in the section is that of the relocations really written, which leaves out those
      // of type 0.
      o->reloc_count = uint32_t(list.size());
      ok = write_at(output, o->relocs_position, raw.data(), raw.size());
    }
  }
  if (ok) {
    auto *table = reinterpret_cast<zib_coff_link_table *>(info->hash);
    if (same_family(info->hash, output) && table->stab_info)
      ok = zib_write_stab_strings(output, &table->stab_info);
  }
  if (ok && st.symbol_count > 0) {
    uint8_t word[4];
    // The size word counts itself: 100 bytes of names give 104. It follows directly after the last
    // symbol entry, which is where readers of COFF look for it.
    output->vector->header_store_32(word, zib_string_table_size(st.strings) + 4);
    ok = write_at(output, st.symbol_position + st.symbol_count * 18, word, 4)
         && zib_string_table_emit(output, st.strings);
  }
  zib_string_table_free(st.strings);
  if (ok) {
    // The symbols are already in the file, so the output's generic symbol list is emptied and the
    // true count and position are kept in the COFF data.
    odata->linked = true;
    odata->linked_symbol_count = st.symbol_count;
    odata->symbol_position = st.symbol_position;
    output->symbol_count = 0;
    output->output_symbols = nullptr;
  }
  return ok;
}

// The carried generic relocate-section routine of the COFF formats; no vector of this
// library uses it (the SH formats have their own).
bool zib_coff_generic_relocate_section (zib_file *, zib_link_info *info, zib_file *input,
                                        zib_section *section, uint8_t *contents,
                                        zib_internal_reloc *relocs, zib_coff_syment *syms,
                                        zib_section **sections)
{
  zib_coff_data *data = coff_data_of(input);
  const zib_coff_backend *b = backend_of(input);
  for (uint32_t k = 0; k < section->reloc_count; k++) {
    zib_internal_reloc &r = relocs[k];
    zib_coff_syment *sym = nullptr;
    zib_coff_link_entry *e = nullptr;
    zib_vma addend = 0;
    // A negative index means a relocation without a symbol; value and addend then stay 0.
    if (r.symbol_index >= 0) {
      if (uint32_t(r.symbol_index) >= data->raw_count) {
        zib_record_error(zib_err_bad_value);
        return false;
      }
      sym = &syms[r.symbol_index];
      e = data->link_entries ? data->link_entries[r.symbol_index] : nullptr;
      if (sym->section_number != 0)
        addend = zib_vma(0) - sym->value;
    }
    const zib_reloc_rule *rule = b->rule_for_type(r.type);
    if (!rule)
      return false;
    // For these rules the contents do not include the symbol's value. A relocatable link leaves
    // the field alone, and a final link adds the value back, so that the addend is 0 again.
    if (rule->pc_relative && rule->pc_relative_offset) {
      if (info->relocatable)
        continue;
      if (sym && sym->section_number != 0)
        addend += sym->value;
    }
    zib_vma value = 0;
    if (!e) {
      if (sym) {
        zib_section *s = sections[r.symbol_index];
        // A local symbol moves with its section. One in a standard section or in a section without
        // a place in the output keeps its raw value.
        if (s && !zib_is_standard_section(s) && s->output_section)
          value = s->output_section->vma + s->output_offset + sym->value - s->vma;
        else
          value = sym->value;
      }
    } else if (e->root.kind == zib_link_defined || e->root.kind == zib_link_defined_weak) {
      zib_section *s = e->root.u.defined.section;
      // Values in the hash table are offsets within the section, as zib_coff_link_add_symbols
      // entered them, so no input address is taken off here.
      value = e->root.u.defined.value
              + (s && s->output_section ? s->output_section->vma + s->output_offset : 0);
    } else if (!info->relocatable
               && !info->callbacks->undefined_reference(info, e->root.root.string, input, section,
                                                        r.address - section->vma)) {
      return false;
    }
    int status = zib_final_link_relocate(rule, input, section, contents, r.address - section->vma,
                                         value, addend);
    // An overflow may be accepted by the callback, whereas any other bad status means that the
    // relocation could not be applied and ends the link.
    if (status == zib_reloc_overflow) {
      const char *name = e ? e->root.root.string : "*ABS*";
      if (!info->callbacks->overflow_report(info, name, rule->name ? rule->name : "", 0, input,
                                            section, r.address - section->vma))
        return false;
    } else if (status != zib_reloc_ok) {
      ZIB_MESSAGE("%s: bad reloc address 0x%lx in section `%s'", input->filename,
                  (unsigned long)r.address, section->name);
      zib_record_error(zib_err_bad_value);
      return false;
    }
  }
  return true;
}
