// zib/internal.h: what the files of the object-file library share among themselves.
// Nothing outside zib/ includes it.
#pragma once

#include "zib/zib.h"

// The fixed-width fetch and store slots of a format vector (slots 1-18), one macro per byte
// order for the data slots and one for the header slots, so that a vector names its orders
// instead of repeating nine accessors twice.  Each expands to designated initialisers in
// the record's order with no trailing comma:
//   .archive_name_limit = 16,
//   ZIB_BIG_ENDIAN_DATA_SLOTS,
//   ZIB_BIG_ENDIAN_HEADER_SLOTS,
//   .recognize_unknown = ...
#define ZIB_BIG_ENDIAN_DATA_SLOTS                           \
  .fetch_u64 = zib_fetch_be64,                              \
  .fetch_s64 = zib_fetch_be64_signed,                       \
  .store_64 = zib_store_be64,                               \
  .fetch_u32 = zib_fetch_be32,                              \
  .fetch_s32 = zib_fetch_be32_signed,                       \
  .store_32 = zib_store_be32,                               \
  .fetch_u16 = zib_fetch_be16,                              \
  .fetch_s16 = zib_fetch_be16_signed,                       \
  .store_16 = zib_store_be16
#define ZIB_BIG_ENDIAN_HEADER_SLOTS                         \
  .header_fetch_u64 = zib_fetch_be64,                       \
  .header_fetch_s64 = zib_fetch_be64_signed,                \
  .header_store_64 = zib_store_be64,                        \
  .header_fetch_u32 = zib_fetch_be32,                       \
  .header_fetch_s32 = zib_fetch_be32_signed,                \
  .header_store_32 = zib_store_be32,                        \
  .header_fetch_u16 = zib_fetch_be16,                       \
  .header_fetch_s16 = zib_fetch_be16_signed,                \
  .header_store_16 = zib_store_be16
#define ZIB_LITTLE_ENDIAN_DATA_SLOTS                        \
  .fetch_u64 = zib_fetch_le64,                              \
  .fetch_s64 = zib_fetch_le64_signed,                       \
  .store_64 = zib_store_le64,                               \
  .fetch_u32 = zib_fetch_le32,                              \
  .fetch_s32 = zib_fetch_le32_signed,                       \
  .store_32 = zib_store_le32,                               \
  .fetch_u16 = zib_fetch_le16,                              \
  .fetch_s16 = zib_fetch_le16_signed,                       \
  .store_16 = zib_store_le16
#define ZIB_LITTLE_ENDIAN_HEADER_SLOTS                      \
  .header_fetch_u64 = zib_fetch_le64,                       \
  .header_fetch_s64 = zib_fetch_le64_signed,                \
  .header_store_64 = zib_store_le64,                        \
  .header_fetch_u32 = zib_fetch_le32,                       \
  .header_fetch_s32 = zib_fetch_le32_signed,                \
  .header_store_32 = zib_store_le32,                        \
  .header_fetch_u16 = zib_fetch_le16,                       \
  .header_fetch_s16 = zib_fetch_le16_signed,                \
  .header_store_16 = zib_store_le16

// The filler slots of a format that keeps no private data, reads no core files or is no
// archive: every private-data slot succeeds, every core query refuses, every archive slot
// refuses (a member's stat is still answered from its header).  Used like the accessor
// macros above, with no trailing comma.
#define ZIB_NO_PRIVATE_DATA_SLOTS                           \
  .copy_private_file_data = zib_succeed,                    \
  .merge_private_file_data = zib_succeed,                   \
  .copy_private_section_data = zib_succeed,                 \
  .copy_private_symbol_data = zib_succeed,                  \
  .set_private_flags = zib_succeed,                         \
  .print_private_data = zib_succeed
#define ZIB_NO_CORE_FILE_SLOTS                              \
  .core_command_name = zib_core_command_refused,            \
  .core_signal_number = zib_core_signal_refused,            \
  .core_matches_exec = zib_core_match_refused
#define ZIB_NOT_AN_ARCHIVE_SLOTS                            \
  .read_armap = zib_refuse_false,                           \
  .read_long_names = zib_refuse_false,                      \
  .build_long_names = zib_refuse_false,                     \
  .shorten_member_name = zib_do_nothing,                    \
  .emit_symbol_map = zib_refuse_false,                      \
  .read_member_header = zib_refuse_null,                    \
  .next_archived_file = zib_refuse_null,                    \
  .archived_file_at_index = zib_refuse_null,                \
  .stat_archived_file = zib_archive_member_stat,            \
  .refresh_armap_time = zib_refuse_false

// Frees a record and its pool (the stream must be released already).
void zib_free_file_record (zib_file *file);

// The stream to use for "file": its own when it is the head of the cache ring, else the
// one the cache hands out (reopened when it was closed).  Null when that fails.
FILE *zib_stream_of (zib_file *file);

// Archives: called when a file is closed; an archive closes the members it still holds
// open, a member leaves its archive's member cache.
void zib_archive_close_hook (zib_file *file);

// The hexadecimal digit table, filled on first use.
void zib_init_hex_table ();

// Prints a character of a text format's error message: letters, digits and punctuation
// as themselves, anything else as a backslash and three octal digits.
void zib_format_bad_character (int c, char out[8]);

// The new_symbol slot of the formats whose symbols are plain records: a zeroed symbol
// (so no field holds stale pool bytes) owned by "file", or null when the pool is out.
zib_symbol *zib_new_plain_symbol (zib_file *file);

// The read_section_contents slot of the text formats, which decode a section's bytes
// once: the first call has "decode" fill a zeroed copy of the whole section (kept as
// its format_section_data), every call then copies "count" bytes at "offset" from it.
// False when decoding fails, or with zib_err_bad_value when the range runs past the
// section's end.
bool zib_read_decoded_contents (zib_file *file, zib_section *section, void *buffer,
                                zib_size offset, zib_size count,
                                bool (*decode) (zib_file *, zib_section *, uint8_t *out));

// The text formats' next section, ".secN" with N its number counted from 1: loaded, with
// contents, at "address", "size" bytes long, its first record at file position
// "position".  Null when the name or the section cannot be made.
zib_section *zib_new_numbered_section (zib_file *file, zib_vma address, zib_size size,
                                       uint32_t position);

// The section "zib_coff_recognize" and friends hand to "section_created" when made.
bool zib_section_symbol_for (zib_file *file, zib_section *section);

// A buffered character reader over a file, for the text formats.  It reads from the
// file's current position; `position` tells where the next character lies.
struct zib_text_reader {
  zib_file *file;
  uint8_t buffer[4096];
  size_t length, at;
  uint32_t base;                 // file position of buffer[0]
  bool at_end;
  bool failed;                   // the last read failed with a system error
};
void zib_text_reader_start (zib_text_reader *reader, zib_file *file);
// The next character, or -1 at the end of the file (or after a read error).
int zib_text_getc (zib_text_reader *reader);
inline uint32_t zib_text_position (const zib_text_reader *reader)
{
  return reader->base + uint32_t(reader->at);
}
