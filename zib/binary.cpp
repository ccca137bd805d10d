// zib/binary.cpp: the "binary" format, a file read as a raw memory image.
//
// Reading gives one section ".data" holding the whole file and three symbols that
// describe it; writing places each loaded section's bytes at its load address relative to
// the lowest one.  Identification never picks this format: it must be named.
//
// Divisions: recognition and contents; symbols; writing; the format vector.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cctype>
#include <cstring>
#include <sys/stat.h>

// ============================================================================================
// Recognition and contents
// ============================================================================================

static const zib_format_vector *zib_binary_recognize (zib_file *file)
{
  // No byte of the file is examined here, so the contents can never cause a mismatch. Without this
  // test, every file that can be opened and sized would match.
  if (file->format_defaulted) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  // Must agree with read_symtab, which builds exactly three symbols, and with symtab_bound, which
  // leaves room for those three and a null.
  file->symbol_count = 3;
  struct stat status;
  if (zib_stat_file(file, &status) != 0) {
    zib_record_error(zib_err_syscall);
    return nullptr;
  }
  zib_section *section = zib_create_section(file, ".data");
  if (!section)
    return nullptr;
  section->flags = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_DATA | ZIB_SEC_HAS_CONTENTS;
  section->vma = 0;
  section->size = zib_size(status.st_size);
  // With both address and position zero, an offset into the section is also an offset into the
  // file. read_contents depends on this: it seeks to the plain offset and ignores its section
  // argument.
  section->contents_position = 0;
  // Kept for read_symtab, which takes the section from here and fails if it is null.
  file->format_data = section;
  return &zib_binary_vector;
}

static bool zib_binary_read_contents (zib_file *file, zib_section *, void *buffer,
                                      zib_size offset, zib_size count)
{
  if (zib_seek_file(file, offset, 0) != 0)
    return false;
  // A short read counts as failure, so a range running past the end of the file gives false even
  // though part of the buffer may be filled.
  return zib_read_bytes(buffer, 1, count, file) == count;
}

// ============================================================================================
// Symbols
// ============================================================================================

static long zib_binary_symtab_bound (zib_file *) { return 4 * sizeof(zib_symbol *); }

// "_binary_" + the file name + "_" + the suffix, every character that is not a letter or
// a digit made '_'; the empty name when the pool has no room.
static const char *zib_binary_symbol_name (zib_file *file, const char *suffix)
{
  // The final 1 is for the terminating null. For file "a.bin" and suffix "start" the sum is 8 + 5
  // + 1 + 5 + 1 = 20, and the name becomes "_binary_a_bin_start", 19 characters.
  size_t length = strlen("_binary_") + strlen(file->filename) + 1 + strlen(suffix) + 1;
  auto *name = static_cast<char *>(zib_pool_alloc(file, length));
  if (!name)
    return "";
  snprintf(name, length, "_binary_%s_%s", file->filename, suffix);
  // The pass covers the whole name, so slashes and dots in a path become '_' too, while the
  // prefix's own underscores stay as they are. The cast is needed because isalnum is undefined for
  // negative char values.
  for (char *p = name; *p; p++)
    if (!isalnum(static_cast<unsigned char>(*p)))
      *p = '_';
  return name;
}

// The caller's array must hold four pointers, the amount symtab_bound reports. The symbols and
// their names come from the file's pool, and each call allocates a new set.
static long zib_binary_read_symtab (zib_file *file, zib_symbol **array)
{
  auto *section = static_cast<zib_section *>(file->format_data);
  auto *symbols = static_cast<zib_symbol *>(zib_pool_alloc_zeroed(file, 3 * sizeof(zib_symbol)));
  if (!symbols || !section)
    return -1;
  static const char *const suffixes[] = { "start", "end", "size" };
  for (int i = 0; i < 3; i++) {
    symbols[i].owner = file;
    // A failed name allocation does not stop the loop: that symbol gets the empty name and is
    // still returned.
    symbols[i].name = zib_binary_symbol_name(file, suffixes[i]);
    symbols[i].flags = ZIB_SYM_GLOBAL;
    array[i] = &symbols[i];
  }
  // For a 100-byte file, start is 0 and end is 100, one past the last byte, both relative to the
  // section. The size symbol is also 100 but sits in the absolute section, since a length must not
  // change when the data is moved to another address.
  symbols[0].value = 0;
  symbols[0].section = section;
  symbols[1].value = section->size;
  symbols[1].section = section;
  symbols[2].value = section->size;
  symbols[2].section = &zib_abs_section;
  array[3] = nullptr;
  return 3;
}

// ============================================================================================
// Writing
// ============================================================================================

static bool zib_binary_write_contents (zib_file *file, zib_section *section, const void *data,
                                       zib_size offset, zib_size count)
{
  // Skipped sections report success, so a caller writing every section in turn is not stopped by
  // one that has no place in the image.
  if (!(section->flags & (ZIB_SEC_ALLOC | ZIB_SEC_LOAD)) || (section->flags & ZIB_SEC_NEVER_LOAD))
    return true;
  // The layout is computed once, at the first write that passes the test above. Every section and
  // its load address must be settled by then, as later changes do not alter the positions.
  if (!file->output_begun) {
    // All three flags are required here, so a section without contents, such as zero-initialised
    // data, cannot lower the base and push the real bytes further into the file.
    const uint32_t loaded = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS;
    bool found = false;
    zib_vma lowest = 0;
    // The found flag lets the first match replace the initial 0, which would otherwise pass for
    // the lowest address.
    for (zib_section *s = file->sections; s; s = s->next)
      if ((s->flags & loaded) == loaded && (!found || s->lma < lowest)) {
        lowest = s->lma;
        found = true;
      }
    // Sections loaded at 0x8000 and 0x8100 get positions 0 and 0x100, so the distance between load
    // addresses is kept in the file. If no section qualified, the base stays 0 and each position
    // equals the load address.
    for (zib_section *s = file->sections; s; s = s->next)
      s->contents_position = s->lma - lowest;
    file->output_begun = true;
  }
  return zib_write_contents_to_file(file, section, data, offset, count);
}

// Nothing precedes the contents in the output, which is why the lowest loaded section can be given
// position 0.
static int zib_binary_header_size (zib_file *, bool) { return 0; }

// ============================================================================================
// The format vector
// ============================================================================================

const zib_format_vector zib_binary_vector = {
  .name = "binary",
  .format_family = zib_family_none,
  .data_byte_order = zib_order_unknown,
  .header_byte_order = zib_order_unknown,
  .allowed_file_flags = 0x2,
  .allowed_section_flags = 0x2f3,
  .symbol_prefix_char = 0,
  .archive_pad_char = ' ',
  .archive_name_limit = 16,
  ZIB_BIG_ENDIAN_DATA_SLOTS,
  ZIB_BIG_ENDIAN_HEADER_SLOTS,
  .recognize_unknown = zib_not_this_format,
  .recognize_object = zib_binary_recognize,
  .recognize_archive = zib_not_this_format,
  .recognize_core = zib_not_this_format,
  .prepare_unknown = zib_refuse_false,
  .prepare_object = zib_succeed,
  .prepare_archive = zib_refuse_false,
  .prepare_core = zib_refuse_false,
  .emit_unknown = zib_refuse_false,
  .emit_object = zib_succeed,
  .emit_archive = zib_refuse_false,
  .emit_core = zib_refuse_false,
  .close_cleanup = zib_succeed,
  .free_cached_data = zib_succeed,
  .section_created = zib_succeed,
  .read_section_contents = zib_binary_read_contents,
  .read_section_window = zib_contents_window_abort,
  ZIB_NO_PRIVATE_DATA_SLOTS,
  ZIB_NO_CORE_FILE_SLOTS,
  ZIB_NOT_AN_ARCHIVE_SLOTS,
  .symtab_bound = zib_binary_symtab_bound,
  .read_symtab = zib_binary_read_symtab,
  .new_symbol = zib_new_plain_symbol,
  .dump_symbol = zib_do_nothing,
  .symbol_summary = zib_fill_symbol_summary,
  .is_local_label = zib_local_label_test,
  .symbol_lines = zib_refuse_null,
  .find_line = zib_refuse_false,
  .new_debug_symbol = zib_refuse_null,
  .read_compact_symbols = zib_read_compact_symbols,
  .compact_to_symbol = zib_compact_to_symbol,
  .relocs_bound = zib_return_zero,
  .read_relocs = zib_return_zero,
  .reloc_rule_lookup = zib_refuse_null,
  .set_arch = zib_generic_store_arch,
  .write_section_contents = zib_binary_write_contents,
  .header_size = zib_binary_header_size,
  .relocated_contents = zib_plain_relocated_contents,
  .relax = zib_relax_nothing,
  .link_table_create = zib_plain_link_table_create,
  .link_add_symbols = zib_plain_link_add_symbols,
  .final_link = zib_plain_final_link,
  .split_section = zib_split_section_none,
  .dynamic_symtab_bound = zib_refuse_minus_one,
  .read_dynamic_symtab = zib_refuse_minus_one,
  .dynamic_relocs_bound = zib_refuse_minus_one,
  .read_dynamic_relocs = zib_refuse_minus_one,
  .backend = nullptr,
};
