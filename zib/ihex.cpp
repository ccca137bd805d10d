// zib/ihex.cpp: Intel hex, "ihex".
//
// Records are ":", count, address, type, data and a checksum in hexadecimal.  Reading
// turns runs of contiguous data into sections ".sec1", ".sec2"...; writing collects the
// contents handed to it and writes them at close, with extended segment or linear
// address records for addresses above 64 KiB.  Intel hex carries no symbols.
//
// Divisions: private records; recognition and the scan; section contents; writing; the
// vector.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cstring>

#include "support/hex.h"

// ============================================================================================
// Private records
// ============================================================================================

struct ihex_chunk {
  // The list is kept in ascending address order, which zib_ihex_emit_object relies on when it
  // moves its base addresses.
  ihex_chunk *next;
  // A copy in the file's pool, independent of the writer's buffer.
  uint8_t *data;
  zib_vma address;
  zib_size count;
};

struct ihex_data {
  // Both are null for an empty list. The tail makes the usual in-order write an append without a
  // walk.
  ihex_chunk *head, *tail;
};

// Serves both as the prepare slot for writing and as a step of recognition. Existing private data
// is kept, and new data is zeroed, which makes an empty chunk list.
static bool zib_ihex_prepare_object (zib_file *file)
{
  zib_init_hex_table();
  if (!file->format_data) {
    file->format_data = zib_pool_alloc_zeroed(file, sizeof(ihex_data));
    if (!file->format_data)
      return false;
  }
  return true;
}

// ============================================================================================
// Recognition and the scan
// ============================================================================================

static unsigned hex_byte (const uint8_t *p) { return hex_value(p[0]) * 16 + hex_value(p[1]); }

// Handles both a character that does not belong and a negative value from the reader. It returns
// false in each case, so callers can return its result directly.
static bool ihex_bad_character (zib_file *file, int line, int c)
{
  if (c < 0) {
    // A negative character means the input ended inside a record, which counts as truncation
    // unless the reader met a system error.
    zib_record_error(zib_last_error() == zib_err_syscall ? zib_err_syscall : zib_err_truncated);
    return false;
  }
  char shown[8];
  zib_format_bad_character(c, shown);
  ZIB_MESSAGE("%s:%d: unexpected character `%s' in Intel Hex file\n", file->filename, line,
              shown);
  zib_record_error(zib_err_bad_value);
  return false;
}

// Reads "count" hexadecimal digits into "out"; false (with the error set) on anything else.
static bool ihex_read_digits (zib_text_reader *reader, zib_file *file, int line, uint8_t *out,
                              size_t count)
{
  for (size_t i = 0; i < count; i++) {
    int c = zib_text_getc(reader);
    if (c < 0 || !is_hex_digit(uint8_t(c)))
      return ihex_bad_character(file, line, c);
    // Digits are stored as characters and decoded later by hex_byte, two per byte.
    out[i] = uint8_t(c);
  }
  return true;
}

// A record whose length does not suit its type: the message, and a bad value.
#define ZIB_BAD_LENGTH(format)                                                            \
  do {                                                                                    \
    ZIB_MESSAGE(format, file->filename, line);                                            \
    zib_record_error(zib_err_bad_value);                                                  \
    return false;                                                                         \
  } while (0)

// Checks all records up to the end record and creates the sections, but stores no data bytes. Each
// section only remembers where its first record starts, and ihex_read_section decodes from there
// on demand.
static bool ihex_scan (zib_file *file)
{
  if (zib_seek_file(file, 0, 0) != 0)
    return false;
  zib_text_reader reader;
  zib_text_reader_start(&reader, file);
  int line = 1;
  // Both bases are added to the 16-bit address of each data record, and each stays in force until
  // a record of its own type replaces it.
  zib_vma segment_base = 0, linear_base = 0;
  // Zero stands for "no start address yet", which the end record tests.
  file->start_address = 0;
  zib_section *current = nullptr;
  for (;;) {
    // Taken before the colon is read, because ihex_read_section expects to find the colon at the
    // section's position.
    uint32_t start = zib_text_position(&reader);
    int c = zib_text_getc(&reader);
    if (c < 0) {
      if (reader.failed) {
        zib_record_error(zib_err_syscall);
        return false;
      }
      // A file that stops between records is accepted even without an end record.
      return true;
    }
    if (c == '\r')
      continue;
    if (c == '\n') {
      line++;
      continue;
    }
    if (c != ':')
      return ihex_bad_character(file, line, c);
    // Eight digits: two for the count, four for the address and two for the type.
    uint8_t head[8];
    if (!ihex_read_digits(&reader, file, line, head, 8))
      return false;
    unsigned count = hex_byte(head);
    zib_vma address = hex_byte(head + 2) << 8 | hex_byte(head + 4);
    unsigned type = hex_byte(head + 6);
    // Sized for the largest count, 255 bytes of two digits each, plus the two checksum digits.
    uint8_t body[2 * 255 + 2];
    if (!ihex_read_digits(&reader, file, line, body, count * 2 + 2))
      return false;
    unsigned sum = count + (address >> 8) + (address & 0xff) + type;
    for (unsigned i = 0; i < count; i++)
      sum += hex_byte(body + 2 * i);
    // The checksum brings the byte sum to a multiple of 256. For ":0100000041BE" the sum is 0x01 +
    // 0x41 = 0x42, and 0x100 - 0x42 = 0xBE. The outer mask turns 0x100 into 0 when the low byte of
    // the sum is already zero.
    unsigned expected = (0x100 - (sum & 0xff)) & 0xff;
    unsigned found = hex_byte(body + 2 * count);
    if (expected != found) {
      ZIB_MESSAGE("%s:%d: bad checksum in Intel Hex file (expected %u, found %u)",
                  file->filename, line, expected, found);
      zib_record_error(zib_err_bad_value);
      return false;
    }
    // Reads the first "bytes" data bytes as a big-endian number. Callers check the record's count
    // first, so that only digits of the data are used.
    auto value = [&] (unsigned bytes) {
      uint32_t v = 0;
      for (unsigned i = 0; i < bytes; i++)
        v = v << 8 | hex_byte(body + 2 * i);
      return v;
    };
    switch (type) {
    case 0: {
      zib_vma full = linear_base + segment_base + address;
      // Data that starts where the current section ends extends it. After 16 bytes at 0x100, a
      // record at 0x110 joins the section, while one at 0x120 starts a new one.
      if (current && current->vma + current->size == full) {
        current->size += count;
        current->relaxed_size = current->size;
        break;
      }
      // An empty record that continues nothing must not create an empty section.
      if (count == 0)
        break;
      current = zib_new_numbered_section(file, full, count, start);
      if (!current)
        return false;
      break;
    }
    case 1:
      // The end record's address serves as the start address only if no earlier record supplied
      // one. Whatever follows the end record is not read.
      if (file->start_address == 0)
        file->start_address = address;
      return true;
    case 2:
      if (count != 2)
        ZIB_BAD_LENGTH("%s:%d: bad extended address record length in Intel Hex file");
      // The value counts units of 16 bytes, so 0x1234 gives a base of 0x12340.
      segment_base = value(2) << 4;
      // Forces the next data record into a new section even if its address is contiguous.
      // ihex_read_section accepts nothing but data records inside a section, so no section may
      // span a record of another type.
      current = nullptr;
      break;
    case 3:
      if (count != 4)
        ZIB_BAD_LENGTH("%s:%d: bad extended start address length in Intel Hex file");
      // The first two bytes are a segment and the last two an offset. 0xF000 and 0x1234 contribute
      // 0xF0000 + 0x1234 = 0xF1234.
      file->start_address += (value(2) << 4) + (value(4) & 0xffff);
      current = nullptr;
      break;
    case 4:
      if (count != 2)
        ZIB_BAD_LENGTH("%s:%d: bad extended linear address record length in Intel Hex file");
      // The value is the upper half of a 32-bit address: 0x0012 gives 0x120000.
      linear_base = value(2) << 16;
      current = nullptr;
      break;
    case 5:
      // Two lengths are accepted: two bytes add an upper half to the start address, four bytes
      // replace it entirely.
      if (count == 2)
        file->start_address += value(2) << 16;
      else if (count == 4)
        file->start_address = value(4);
      else
        ZIB_BAD_LENGTH("%s:%d: bad extended linear start address length in Intel Hex file");
      current = nullptr;
      break;
    // Recognition checks the type of the first record only, so an unknown type further on arrives
    // here and is reported as a bad value, not as another format.
    default:
      ZIB_MESSAGE("%s:%d: unrecognized ihex type %u in Intel Hex file\n", file->filename, line,
                  type);
      zib_record_error(zib_err_bad_value);
      return false;
    }
  }
}

static const zib_format_vector *zib_ihex_recognize (zib_file *file)
{
  zib_init_hex_table();
  uint8_t head[9];
  // A file shorter than nine bytes is a plain mismatch, which lets identification go on to other
  // formats. A system error is kept, so that it ends the search.
  if (zib_read_bytes(head, 1, 9, file) != 9) {
    if (zib_last_error() != zib_err_syscall)
      zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  bool ok = head[0] == ':';
  for (int i = 1; ok && i < 9; i++)
    ok = is_hex_digit(head[i]);
  // The last cheap test. Up to here a failure means "another format", but once the scan starts, a
  // malformed record reports its own error and ends identification.
  if (!ok || hex_byte(head + 7) > 5) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  // Preparation and the scan both alter the file. On failure nothing is undone here, because
  // identification restores the saved state.
  if (!zib_ihex_prepare_object(file) || !ihex_scan(file))
    return nullptr;
  return file->vector;
}

// ============================================================================================
// Section contents
// ============================================================================================

// Decodes the records of one section into "out" (zeroed by the caller).
static bool ihex_read_section (zib_file *file, zib_section *section, uint8_t *out)
{
  // The position is that of the colon of the section's first record, as noted by the scan.
  if (zib_seek_file(file, section->contents_position, 0) != 0)
    return false;
  zib_text_reader reader;
  zib_text_reader_start(&reader, file);
  zib_size collected = 0;
  for (;;) {
    int c;
    // Line breaks between records are skipped, so any mix of carriage returns and newlines will
    // do.
    do
      c = zib_text_getc(&reader);
    while (c == '\r' || c == '\n');
    if (c < 0) {
      if (collected >= section->size)
        return true;
      ZIB_MESSAGE("%s: bad section length in ihex_read_section", file->filename);
      zib_record_error(zib_err_bad_value);
      return false;
    }
    if (c != ':')
      zib_assertion_failed("ihex", 1);
    uint8_t head[8];
    for (int i = 0; i < 8; i++) {
      int d = zib_text_getc(&reader);
      // End of file is replaced by a '0' digit, so that hex_byte is not handed a negative value
      // cut down to a byte.
      head[i] = uint8_t(d < 0 ? '0' : d);
    }
    unsigned count = hex_byte(head);
    // The scan ends a section at every record of types 2 to 5, so a section's run of records
    // should hold data only.
    if (hex_byte(head + 6) != 0) {
      ZIB_MESSAGE("%s: internal error in ihex_read_section", file->filename);
      zib_record_error(zib_err_bad_value);
      return false;
    }
    for (unsigned i = 0; i < count; i++) {
      uint8_t pair[2];
      for (int k = 0; k < 2; k++) {
        int d = zib_text_getc(&reader);
        pair[k] = uint8_t(d < 0 ? '0' : d);
      }
      // Bytes beyond the section's size are counted but not stored, which keeps a long last record
      // from writing past "out".
      if (collected < section->size)
        out[collected] = uint8_t(hex_byte(pair));
      collected++;
    }
    if (collected >= section->size)
      return true;
    // Skips the two checksum digits, which the scan has already verified, to reach the line break
    // or the next colon.
    zib_text_getc(&reader);
    zib_text_getc(&reader);
  }
}

static bool zib_ihex_read_contents (zib_file *file, zib_section *section, void *buffer,
                                    zib_size offset, zib_size count)
{
  return zib_read_decoded_contents(file, section, buffer, offset, count, ihex_read_section);
}

static bool zib_ihex_set_arch (zib_file *file, uint32_t arch, uint32_t machine)
{
  // Architecture zero is accepted as the unknown architecture, and other values go through the
  // generic check.
  if (arch == 0) {
    file->arch = &zib_unknown_arch;
    return true;
  }
  return zib_generic_store_arch(file, arch, machine);
}

// Records start at file position 0, with no header to reserve room for.
static int zib_ihex_header_size (zib_file *, bool) { return 0; }

// ============================================================================================
// Writing
// ============================================================================================

static bool zib_ihex_write_contents (zib_file *file, zib_section *section, const void *data,
                                     zib_size offset, zib_size count)
{
  // Only sections both allocated and loaded reach the output. Writes to others succeed but are
  // dropped, so a caller can pass all sections through without special cases.
  if (count == 0 || !(section->flags & ZIB_SEC_ALLOC) || !(section->flags & ZIB_SEC_LOAD))
    return true;
  auto *hd = static_cast<ihex_data *>(file->format_data);
  // Both blocks come from the file's pool, so a failure of one needs no release of the other.
  // Zeroing leaves "next" null, as an append requires.
  auto *chunk = static_cast<ihex_chunk *>(zib_pool_alloc_zeroed(file, sizeof(ihex_chunk)));
  auto *bytes = static_cast<uint8_t *>(zib_pool_alloc(file, count));
  if (!chunk || !bytes)
    return false;
  // Records are produced only by zib_ihex_emit_object, so the bytes must outlive the caller's
  // buffer.
  memcpy(bytes, data, count);
  chunk->data = bytes;
  // The load address is used, not the run-time address in vma.
  chunk->address = offset + section->lma;
  chunk->count = count;
  if (!hd->head || chunk->address >= hd->tail->address) {
    if (hd->tail)
      hd->tail->next = chunk;
    else
      hd->head = chunk;
    hd->tail = chunk;
    return true;
  }
  // Reached only when the new address is below the tail's, so the walk stops at the tail at the
  // latest and the tail stays the same. With chunks at 0x100 and 0x300, one at 0x200 goes in
  // before 0x300.
  ihex_chunk **at = &hd->head;
  while ((*at)->address < chunk->address)
    at = &(*at)->next;
  chunk->next = *at;
  *at = chunk;
  return true;
}

// Formats one whole record and writes it with a single call. "count" must not exceed 255, the most
// that its two digits and the line buffer can hold, and only the low 16 bits of "address" are
// written.
static bool ihex_write_record (zib_file *file, unsigned type, zib_vma address,
                               const uint8_t *data, unsigned count)
{
  static const char digits[] = "0123456789ABCDEF";
  // The 13 covers the colon, eight header digits, two checksum digits and the two line-end
  // characters. Each data byte takes two more.
  char line[13 + 2 * 255];
  size_t n = 0;
  unsigned sum = 0;
  // Adds every byte to the sum as it is written, so the checksum below covers the count, address,
  // type and data. The end record sums to 1 and becomes ":00000001FF".
  auto put = [&] (unsigned byte) {
    sum += byte;
    line[n++] = digits[byte >> 4 & 0xf];
    line[n++] = digits[byte & 0xf];
  };
  line[n++] = ':';
  put(count);
  put(address >> 8 & 0xff);
  put(address & 0xff);
  put(type);
  for (unsigned i = 0; i < count; i++)
    put(data[i]);
  put((0x100 - (sum & 0xff)) & 0xff);
  line[n++] = '\r';
  line[n++] = '\n';
  return zib_write_bytes(line, 1, n, file) == n;
}

// A piece never crosses a 64 KiB boundary: a record's 16-bit address cannot carry on
// into the next 64 KiB, so a reader would place the bytes past the boundary at its start.
static bool zib_ihex_emit_object (zib_file *file)
{
  auto *hd = static_cast<ihex_data *>(file->format_data);
  zib_vma segment_base = 0, linear_base = 0;
  if (zib_seek_file(file, 0, 0) != 0)
    return false;
  // Chunks come in ascending start address, so the base normally only moves upwards and a base
  // record is needed just when the address leaves the current window.
  for (ihex_chunk *c = hd->head; c; c = c->next) {
    for (zib_size done = 0; done < c->count;) {
      zib_vma address = c->address + done;
      // At most 21 data bytes go into a record: a chunk of 50 bytes becomes records of 21, 21 and
      // 8.
      unsigned piece = c->count - done < 21 ? unsigned(c->count - done) : 21;
      // Bytes left before the next 64 KiB boundary. At address 0xFFF8 the room is 8, so the piece
      // is cut to 8 and the rest follows under a new base.
      uint32_t room = 0x10000 - (address & 0xffff);
      if (piece > room)
        piece = room;
      // The current bases cover a window of 64 KiB. Both start at zero, so data below 0x10000
      // needs no base record.
      if (address > segment_base + linear_base + 0xffff || address < segment_base + linear_base) {
        uint8_t value[2];
        if (address < 0x100000) {
          if (linear_base != 0)
            zib_assertion_failed("ihex", 2);
          // Below 1 MiB a segment record is enough. Address 0x12345 gives base 0x10000, stored as
          // 0x1000, and the data record then carries 0x2345.
          segment_base = address & 0xf0000;
          zib_store_be16(value, segment_base >> 4);
          if (!ihex_write_record(file, 2, 0, value, 2))
            return false;
        } else {
          // A reader adds both bases, as ihex_scan does, so an earlier segment base has to be
          // cancelled before a linear one takes over.
          if (segment_base != 0) {
            zib_store_be16(value, 0);
            if (!ihex_write_record(file, 2, 0, value, 2))
              return false;
            segment_base = 0;
          }
          // For address 0x123456 the base is 0x120000, the record holds 0x0012 and the data record
          // carries 0x3456.
          linear_base = address & 0xffff0000;
          zib_store_be16(value, linear_base >> 16);
          if (!ihex_write_record(file, 4, 0, value, 2))
            return false;
        }
      }
      if (!ihex_write_record(file, 0, address - segment_base - linear_base, c->data + done, piece))
        return false;
      done += piece;
    }
  }
  // Zero means no start address, as in the scan, so no start record is written for it.
  if (file->start_address != 0) {
    uint8_t start[4];
    zib_vma s = file->start_address;
    if (s < 0x100000) {
      // The inverse of the sum in ihex_scan. 0xF1234 is split into segment 0xF000 and offset
      // 0x1234, which a reader joins again as 0xF0000 + 0x1234.
      zib_store_be16(start, (s >> 4) & 0xf000);
      zib_store_be16(start + 2, s & 0xffff);
      if (!ihex_write_record(file, 3, 0, start, 4))
        return false;
    } else {
      // From 1 MiB up the segment form cannot hold the address, so all four bytes go into a type 5
      // record.
      zib_store_be32(start, s);
      if (!ihex_write_record(file, 5, 0, start, 4))
        return false;
    }
  }
  // The end record comes last because ihex_scan stops reading at it.
  return ihex_write_record(file, 1, 0, nullptr, 0);
}

// ============================================================================================
// The vector
// ============================================================================================

const zib_format_vector zib_ihex_vector = {
  .name = "ihex",
  .format_family = zib_family_ihex,
  .data_byte_order = zib_order_unknown,
  .header_byte_order = zib_order_unknown,
  .allowed_file_flags = 0x0,
  .allowed_section_flags = 0x203,
  .symbol_prefix_char = 0,
  .archive_pad_char = ' ',
  .archive_name_limit = 16,
  ZIB_BIG_ENDIAN_DATA_SLOTS,
  ZIB_BIG_ENDIAN_HEADER_SLOTS,
  .recognize_unknown = zib_not_this_format,
  .recognize_object = zib_ihex_recognize,
  .recognize_archive = zib_not_this_format,
  .recognize_core = zib_not_this_format,
  .prepare_unknown = zib_refuse_false,
  .prepare_object = zib_ihex_prepare_object,
  .prepare_archive = zib_archive_prepare,
  .prepare_core = zib_refuse_false,
  .emit_unknown = zib_refuse_false,
  .emit_object = zib_ihex_emit_object,
  .emit_archive = zib_archive_emit,
  .emit_core = zib_refuse_false,
  .close_cleanup = zib_succeed,
  .free_cached_data = zib_succeed,
  .section_created = zib_succeed,
  .read_section_contents = zib_ihex_read_contents,
  .read_section_window = zib_contents_window_abort,
  ZIB_NO_PRIVATE_DATA_SLOTS,
  ZIB_NO_CORE_FILE_SLOTS,
  ZIB_NOT_AN_ARCHIVE_SLOTS,
  .symtab_bound = zib_return_zero,
  .read_symtab = zib_return_zero,
  .new_symbol = zib_new_plain_symbol,
  .dump_symbol = zib_do_nothing,
  .symbol_summary = zib_do_nothing,
  .is_local_label = zib_refuse_false,
  .symbol_lines = zib_refuse_null,
  .find_line = zib_refuse_false,
  .new_debug_symbol = zib_refuse_null,
  .read_compact_symbols = zib_refuse_minus_one,
  .compact_to_symbol = zib_refuse_null,
  .relocs_bound = zib_return_zero,
  .read_relocs = zib_return_zero,
  .reloc_rule_lookup = zib_refuse_null,
  .set_arch = zib_ihex_set_arch,
  .write_section_contents = zib_ihex_write_contents,
  .header_size = zib_ihex_header_size,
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
