// zib/srec.cpp: Motorola S-records, "srec" and "symbolsrec".
//
// Reading turns runs of contiguous data records into sections ".sec1", ".sec2"... and the
// symbol block of "symbolsrec" into absolute symbols; writing collects the contents handed
// to it and writes them as S-records at close.
//
// Divisions: private records; recognition and the scan; section contents; symbols;
// writing; the two vectors.
#include "zib/zib.h"
#include "zib/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/hex.h"

// ============================================================================================
// Private records
// ============================================================================================

struct srec_chunk {              // contents to write
  // Links the chunks in ascending address order, which chunk_insert maintains and srec_emit relies
  // on when it walks the list from the head.
  srec_chunk *next;
  // A copy taken from the file's pool, since the records are not written until srec_emit runs,
  // long after the call that supplied the bytes.
  uint8_t *data;
  // Load address of the first byte: the section's lma plus the offset of the write, not its vma.
  zib_vma address;
  zib_size count;
};

// One symbol as the scan finds it. The number of symbols is unknown until the scan ends, so they
// are gathered in a list first and zib_srec_read_symtab later turns the list into one array.
struct srec_symbol_read {
  srec_symbol_read *next;
  const char *name;
  zib_vma value;
};

// State that hangs off file->format_data for both formats. Reading fills the symbol list and, on
// demand, the symbol array; writing fills the chunk list and raises record_type. It starts out
// zeroed, so empty lists need no setup.
struct srec_data {
  srec_chunk *head, *tail;
  int record_type;               // 1, 2 or 3
  srec_symbol_read *symbols_head, *symbols_tail;
  zib_symbol *symbols;           // made from the list on first use
};

// Yields null until zib_srec_prepare_object has run; zib_srec_read_symtab checks for that, while
// the other users count on the preparation having happened.
static srec_data *srec_of (zib_file *file) { return static_cast<srec_data *>(file->format_data); }

// Attaches the private data to a file, for reading and writing alike. A second call keeps what is
// already there, so symbols or chunks gathered earlier are not lost.
static bool zib_srec_prepare_object (zib_file *file)
{
  zib_init_hex_table();
  if (file->format_data)
    return true;
  auto *data = static_cast<srec_data *>(zib_pool_alloc_zeroed(file, sizeof(srec_data)));
  if (!data)
    return false;
  // The narrowest data record, with 16-bit addresses; it is the only field whose starting value is
  // not zero.
  data->record_type = 1;
  file->format_data = data;
  return true;
}

// ============================================================================================
// Recognition and the scan
// ============================================================================================

static unsigned address_bytes (int type)
{
  // Gives the width of the address field by record type, for the scan, the section reader and the
  // writer alike. Zero marks a type without a known layout, which the scan takes as its cue to
  // skip the record.
  switch (type) {
  case 0: case 1: case 5: case 9: return 2;
  case 2: case 8: return 3;
  case 3: case 7: return 4;
  default: return 0;
  }
}

// Joins two digits, the high one first: "2A" gives 2 * 16 + 10 = 42. The caller must have two
// characters at p, and the hex table must have been set up, which recognition and preparation both
// do before digits are decoded.
static unsigned hex_byte (const uint8_t *p) { return hex_value(p[0]) * 16 + hex_value(p[1]); }

// A character where none belongs: the message names it; at the end of the file the
// failure is a truncated file (nothing printed; nothing at all after a read error).
static bool srec_bad_character (zib_file *file, int line, int c)
{
  if (c < 0) {
    zib_record_error(zib_last_error() == zib_err_syscall ? zib_err_syscall : zib_err_truncated);
    return false;
  }
  char shown[8];
  zib_format_bad_character(c, shown);
  ZIB_MESSAGE("%s:%d: Unexpected character `%s' in S-record file\n", file->filename, line, shown);
  zib_record_error(zib_err_bad_value);
  return false;
}

// Appends at the tail so that symbols keep their file order. The name is copied because the
// caller's string is gone after the pair is parsed. symbol_count must rise with each node: it
// later sizes the array that the whole list is poured into.
static bool srec_add_symbol (zib_file *file, const std::string &name, zib_vma value)
{
  srec_data *data = srec_of(file);
  auto *s = static_cast<srec_symbol_read *>(zib_pool_alloc_zeroed(file, sizeof(srec_symbol_read)));
  auto *copy = static_cast<char *>(zib_pool_alloc(file, name.size() + 1));
  // Both allocations are tested before anything is linked, so a failure leaves the list and the
  // count as they were.
  if (!s || !copy)
    return false;
  memcpy(copy, name.c_str(), name.size() + 1);
  s->name = copy;
  s->value = value;
  if (data->symbols_tail)
    data->symbols_tail->next = s;
  else
    data->symbols_head = s;
  data->symbols_tail = s;
  file->symbol_count++;
  return true;
}

// Walks the whole file once, a character at a time, and creates sections and symbols without
// keeping data bytes; those are decoded again on demand by srec_read_section. It succeeds at an
// end record or at a clean end of file between lines, so a file without an end record is accepted.
static bool srec_scan (zib_file *file)
{
  zib_text_reader reader;
  if (zib_seek_file(file, 0, 0) != 0)
    return false;
  zib_text_reader_start(&reader, file);
  int line = 1;
  // The section that the next data record may extend, or null when the next one must open a new
  // section.
  zib_section *current = nullptr;
  for (;;) {
    // Taken before the character is read, so for a record it is the position of its 'S'. A section
    // opened by this record is given that position, and srec_read_section later seeks to it and
    // expects the 'S' there.
    uint32_t start = zib_text_position(&reader);
    int c = zib_text_getc(&reader);
    if (c < 0) {
      if (reader.failed) {
        zib_record_error(zib_err_syscall);
        return false;
      }
      return true;
    }
    // Line ends merely separate records and leave the run open. Anything else, such as a comment
    // or symbol line, closes it, so even a record at the very next address then starts a new
    // section.
    if (c != 'S' && c != '\r' && c != '\n')
      current = nullptr;
    switch (c) {
    case '\n':
      line++;
      continue;
    case '\r':
      continue;
    case '$':
      // The text of a '$' line is skipped whole, which covers both the opening line with the file
      // name and the closing "$$" of a symbol block. Ending the file inside such a line counts as
      // truncation.
      while ((c = zib_text_getc(&reader)) != '\n')
        if (c < 0)
          return srec_bad_character(file, line, c);
      line++;
      continue;
    // A line that starts with a blank holds pairs of a name and a hex value, several to a line if
    // blanks separate them. "  main $1f00" followed by a line end adds "main" with value 0x1f00; "
    // a $1 b $2" adds two symbols.
    case ' ': {
      for (;;) {
        do
          c = zib_text_getc(&reader);
        while (c == ' ' || c == '\t');
        // Reached for a line of blanks alone and for blanks after the last pair; neither adds a
        // symbol.
        if (c == '\n') {
          line++;
          break;
        }
        if (c < 0)
          return srec_bad_character(file, line, c);
        std::string name;
        while (c >= 0 && c != ' ' && c != '\t' && c != '\n' && c != '\r') {
          name.push_back(char(c));
          c = zib_text_getc(&reader);
        }
        while (c == ' ' || c == '\t')
          c = zib_text_getc(&reader);
        // The '$' before the value is optional.
        if (c == '$')
          c = zib_text_getc(&reader);
        zib_vma value = 0;
        while (c >= 0 && is_hex_digit(uint8_t(c))) {
          value = value * 16 + zib_vma(hex_value(uint8_t(c)));
          c = zib_text_getc(&reader);
        }
        if (!srec_add_symbol(file, name, value))
          return false;
        // The writer ends its lines with a carriage return: it ends the pair like a blank.
        while (c == '\r')
          c = zib_text_getc(&reader);
        // A blank after the value may introduce another pair, so the inner loop goes round again.
        // A line end finishes the line, and any other character is an error.
        if (c == ' ' || c == '\t')
          continue;
        if (c == '\n') {
          line++;
          break;
        }
        return srec_bad_character(file, line, c);
      }
      continue;
    }
    case 'S': {
      // Holds the type character and the two count digits. The 'S' itself has already been
      // consumed.
      uint8_t header[3];
      for (int i = 0; i < 3; i++) {
        int h = zib_text_getc(&reader);
        if (h < 0)
          return srec_bad_character(file, line, h);
        header[i] = uint8_t(h);
      }
      for (int i = 1; i < 3; i++)
        if (!is_hex_digit(header[i]))
          return srec_bad_character(file, line, header[i]);
      // The count covers address, data and checksum in bytes, two characters each. Two hex digits
      // give at most 255, so at most 510 characters follow and body has room for them.
      unsigned count = hex_byte(header + 1);
      uint8_t body[512];
      for (unsigned i = 0; i < count * 2; i++) {
        int b = zib_text_getc(&reader);
        if (b < 0)
          return srec_bad_character(file, line, b);
        body[i] = uint8_t(b);
      }
      int type = header[0] - '0';
      // A header or count record carries no section data, and it also breaks the run: data after
      // it opens a new section even where the addresses meet.
      if (type == 0 || type == 5) {
        current = nullptr;
        continue;
      }
      unsigned width = address_bytes(type);
      // The record's characters have been consumed by now, so skipping it leaves the reader just
      // behind it.
      if (width == 0 || header[0] < '0' || header[0] > '9')
        continue;   // types 4 and 6 (and other letters) are ignored
      zib_vma address = 0;
      // Most significant byte first: "012345" in a type 2 record gives 0x012345. The test against
      // count keeps a short end record from using characters that were never read; data records
      // that short are turned away further down.
      for (unsigned i = 0; i < width && i < count; i++)
        address = address << 8 | hex_byte(body + 2 * i);
      // An end record supplies the start address and stops the scan; whatever follows it in the
      // file is not looked at.
      if (type >= 7) {
        file->start_address = address;
        return true;
      }
      // A count that leaves no room for the address and checksum is a bad value.
      if (count < width + 1) {
        zib_record_error(zib_err_bad_value);
        return false;
      }
      // A type 1 record with count 0x13 holds 19 - 2 - 1 = 16 data bytes.
      zib_size length = count - width - 1;
      // Only a record that begins exactly at the end of the section extends it. With a section at
      // 0x1000 of 16 bytes, a record at 0x1010 joins it, while one at 0x1020, or one that goes
      // back to 0x1000, opens another section.
      if (current && address == current->vma + current->size) {
        current->size += length;
        current->relaxed_size = current->size;
        continue;
      }
      current = zib_new_numbered_section(file, address, length, start);
      if (!current)
        return false;
      continue;
    }
    default:
      return srec_bad_character(file, line, c);
    }
  }
}

// Tests the first bytes cheaply before the full scan. The length selects the test: 4 wants 'S' and
// three hex digits, otherwise the first two bytes must equal magic. On success the sections,
// symbols and start address are already in place.
static const zib_format_vector *srec_recognize_with (zib_file *file, const char *magic,
                                                     size_t length)
{
  uint8_t head[4];
  // A file too short for the test is simply not of this format, but a failed read keeps its own
  // error.
  if (zib_read_bytes(head, 1, length, file) != length) {
    if (zib_last_error() != zib_err_syscall)
      zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  zib_init_hex_table();
  bool ok = length == 4 ? head[0] == 'S' && is_hex_digit(head[1]) && is_hex_digit(head[2])
                              && is_hex_digit(head[3])
                        : memcmp(head, magic, 2) == 0;
  if (!ok) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  // The private data must exist before the scan, because srec_add_symbol stores into it. The scan
  // seeks back to the start, so the bytes read for the test are seen again.
  if (!zib_srec_prepare_object(file) || !srec_scan(file))
    return nullptr;
  return file->vector;
}

static const zib_format_vector *zib_srec_recognize (zib_file *file)
{
  return srec_recognize_with(file, "S", 4);
}

static const zib_format_vector *zib_symbolsrec_recognize (zib_file *file)
{
  return srec_recognize_with(file, "$$", 2);
}

// ============================================================================================
// Section contents
// ============================================================================================

// Decodes the records of one section.  The buffer comes zeroed, so a section that turns
// out shorter than the scan promised reads as zeros beyond what the records hold.
static bool srec_read_section (zib_file *file, zib_section *section, uint8_t *out)
{
  if (zib_seek_file(file, section->contents_position, 0) != 0)
    return false;
  zib_text_reader reader;
  zib_text_reader_start(&reader, file);
  zib_size collected = 0;
  // The section ends where its bytes are complete: what follows (a comment or symbol line
  // the scan ended the section at) is not looked at, so it draws no assertion.
  while (collected < section->size) {
    int c;
    do
      c = zib_text_getc(&reader);
    while (c == '\r' || c == '\n');
    // Leaving the loop early here or below is not a failed read: the undecoded rest stays zero,
    // the size mismatch raises the assertion after the loop, and the function still returns true.
    if (c < 0)
      break;
    if (c != 'S') {
      zib_assertion_failed("srec", 1);
      break;
    }
    uint8_t header[3];
    int got = 0;
    for (; got < 3 && (c = zib_text_getc(&reader)) >= 0; got++)
      header[got] = uint8_t(c);
    if (got < 3)
      break;
    int type = header[0] - '0';
    if (type < 1 || type > 3)
      break;
    unsigned count = hex_byte(header + 1);
    uint8_t body[512];
    unsigned have = 0;
    for (; have < count * 2 && (c = zib_text_getc(&reader)) >= 0; have++)
      body[have] = uint8_t(c);
    if (have < count * 2)
      break;
    unsigned width = address_bytes(type);
    if (count < width + 1)
      break;
    zib_vma address = 0;
    for (unsigned i = 0; i < width; i++)
      address = address << 8 | hex_byte(body + 2 * i);
    // Each record must carry on exactly where the bytes decoded so far end; otherwise its data
    // would land at the wrong offset in the buffer.
    if (address != section->vma + collected)
      break;
    for (unsigned i = 0; i < count - width - 1; i++) {
      // Keeps the write inside the buffer even if a record holds more than the section has left.
      // The bytes are still counted, so the excess shows up in the size check after the loop.
      if (collected < section->size)
        out[collected] = uint8_t(hex_byte(body + 2 * (width + i)));
      collected++;
    }
  }
  if (collected != section->size)
    zib_assertion_failed("srec", 2);
  return true;
}

// Leaves offset and count to the shared helper; srec_read_section itself knows only how to decode
// a section from its first byte.
static bool zib_srec_read_contents (zib_file *file, zib_section *section, void *buffer,
                                    zib_size offset, zib_size count)
{
  return zib_read_decoded_contents(file, section, buffer, offset, count, srec_read_section);
}

// ============================================================================================
// Symbols
// ============================================================================================

static long zib_srec_symtab_bound (zib_file *file)
{
  // One slot more than there are symbols, for the null that ends the array.
  return long((file->symbol_count + 1) * sizeof(zib_symbol *));
}

// Fills the caller's array with pointers to the symbols and returns their number, or -1 when
// memory runs out. The symbols are built once and kept, so repeated calls hand out the same
// objects.
static long zib_srec_read_symtab (zib_file *file, zib_symbol **array)
{
  srec_data *data = srec_of(file);
  if (!data) {
    array[0] = nullptr;
    return 0;
  }
  if (!data->symbols && file->symbol_count) {
    data->symbols = static_cast<zib_symbol *>(
      zib_pool_alloc_zeroed(file, file->symbol_count * sizeof(zib_symbol)));
    if (!data->symbols)
      return -1;
    zib_symbol *s = data->symbols;
    // The array was sized by symbol_count, which srec_add_symbol raises once per node, so list and
    // array end together.
    for (srec_symbol_read *r = data->symbols_head; r; r = r->next, s++) {
      s->owner = file;
      s->name = r->name;
      s->value = r->value;
      s->flags = ZIB_SYM_GLOBAL;
      // The file gives plain addresses with no link to a section, so the value is stored unchanged
      // against the absolute section.
      s->section = &zib_abs_section;
    }
  }
  for (uint32_t i = 0; i < file->symbol_count; i++)
    array[i] = &data->symbols[i];
  array[file->symbol_count] = nullptr;
  return long(file->symbol_count);
}

static void zib_srec_dump_symbol (zib_file *, FILE *stream, zib_symbol *symbol, int how)
{
  if (how == 0) {
    fprintf(stream, "%s", symbol->name);
    return;
  }
  zib_print_symbol_line(stream, symbol);
  fprintf(stream, " %-5s %s", symbol->section ? symbol->section->name : "", symbol->name);
}

static bool zib_srec_set_arch (zib_file *file, uint32_t arch, uint32_t machine)
{
  // Architecture 0 is accepted directly as the unknown one; other values go through the generic
  // routine, which decides the result.
  if (arch == 0) {
    file->arch = &zib_unknown_arch;
    return true;
  }
  return zib_generic_store_arch(file, arch, machine);
}

static int zib_srec_header_size (zib_file *, bool) { return 0; }

// ============================================================================================
// Writing
// ============================================================================================

// Keeps a chunk in the sorted list: appended when not below the last, else inserted
// before the first chunk whose address is not below its own.  Shared with Intel hex.
static void chunk_insert (srec_chunk **head, srec_chunk **tail, srec_chunk *chunk)
{
  if (!*head || chunk->address >= (*tail)->address) {
    if (*tail)
      (*tail)->next = chunk;
    else
      *head = chunk;
    *tail = chunk;
    return;
  }
  // The walk needs no test for the end of the list: the new address is below the tail's, so it
  // stops at the tail at the latest. Inserting 0x200 between 0x100 and 0x300 stops at 0x300, and
  // the tail pointer stays valid.
  srec_chunk **at = head;
  while ((*at)->address < chunk->address)
    at = &(*at)->next;
  chunk->next = *at;
  *at = chunk;
}

// The data records grow to type 2 (24-bit addresses) or 3 (32-bit) as needed to hold
// "address", never back.
static void widen_record_type (srec_data *sd, zib_vma address)
{
  if (address > 0xffff)
    sd->record_type = address > 0xffffff || sd->record_type >= 2 ? 3 : 2;
}

static bool zib_srec_write_contents (zib_file *file, zib_section *section, const void *data,
                                     zib_size offset, zib_size count)
{
  // Contents that are not both allocated and loaded are dropped and reported as success. Returning
  // early on a zero count also keeps the "count - 1" below from wrapping.
  if (!(section->flags & ZIB_SEC_ALLOC) || !(section->flags & ZIB_SEC_LOAD) || count == 0)
    return true;
  srec_data *sd = srec_of(file);
  auto *chunk = static_cast<srec_chunk *>(zib_pool_alloc_zeroed(file, sizeof(srec_chunk)));
  auto *bytes = static_cast<uint8_t *>(zib_pool_alloc(file, count));
  if (!chunk || !bytes)
    return false;
  // Bytes past the end of the 32-bit address space have no record address.
  uint64_t last = uint64_t(offset) + section->lma + count - 1;
  // The sum is done in 64 bits so that it cannot wrap before the test. Sixteen bytes at 0xfffffff0
  // end at 0xffffffff and pass; a seventeenth is refused.
  if (last > 0xffffffffu) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  memcpy(bytes, data, count);
  chunk->data = bytes;
  chunk->address = offset + section->lma;
  chunk->count = count;
  // Uses the last byte's address rather than the first, since a chunk may start below a width
  // limit and end above it.
  widen_record_type(sd, zib_vma(last));
  chunk_insert(&sd->head, &sd->tail, chunk);
  return true;
}

// Builds a complete record in memory and writes it in one call. Address, data and checksum
// together must fit the two-digit count, which holds for the pieces of at most 40 bytes passed by
// srec_emit.
static bool srec_write_record (zib_file *file, int type, zib_vma address, const uint8_t *data,
                               unsigned count)
{
  static const char digits[] = "0123456789ABCDEF";
  unsigned width = address_bytes(type);
  char line[2 + 2 + 8 + 2 * 255 + 2 + 2];
  size_t n = 0;
  line[n++] = 'S';
  line[n++] = char('0' + type);
  // The 1 stands for the checksum byte, which the count includes.
  unsigned total = width + count + 1;
  unsigned sum = total;
  auto put = [&] (unsigned byte) {
    line[n++] = digits[byte >> 4 & 0xf];
    line[n++] = digits[byte & 0xf];
  };
  put(total);
  for (int i = int(width) - 1; i >= 0; i--) {
    unsigned byte = address >> (8 * i) & 0xff;
    sum += byte;
    put(byte);
  }
  for (unsigned i = 0; i < count; i++) {
    sum += data[i];
    put(data[i]);
  }
  // The checksum is the low byte of the complemented sum of count, address and data. Type 1 at
  // 0x1000 with bytes 01 02 sums to 05 + 10 + 00 + 01 + 02 = 18 hex, so E7 follows and the line is
  // S10510000102E7.
  put(~sum & 0xff);
  line[n++] = '\r';
  line[n++] = '\n';
  return zib_write_bytes(line, 1, n, file) == n;
}

// Writes the whole file from the start: the symbol block if wanted, a header record, the data in
// address order and the end record. One record type serves all data records, so it must be final
// before the first of them is written.
static bool srec_emit (zib_file *file, bool with_symbols)
{
  srec_data *sd = srec_of(file);
  if (zib_seek_file(file, 0, 0) != 0)
    return false;
  if (with_symbols) {
    // The leading "$$" is what zib_symbolsrec_recognize looks for at the start of a file.
    std::string block = std::string("$$ ") + file->filename + "\r\n";
    for (zib_symbol **p = file->output_symbols; p && *p; p++) {
      zib_symbol *s = *p;
      if ((s->flags & ZIB_SYM_DEBUGGING) || zib_symbol_is_local_label(file, s))
        continue;
      zib_vma value = s->value;
      // Turns a section-relative value into a load address. A value of 0x10 in a section placed at
      // offset 0x200 of an output section with lma 0x8000 becomes 0x8210. Without an output
      // section, the section's own lma is the base.
      if (s->section)
        value += s->section->output_offset
                 + (s->section->output_section ? s->section->output_section->lma : s->section->lma);
      char number[16];
      snprintf(number, sizeof number, "%08lx", (unsigned long)value);
      const char *digits = number;
      // Drops leading zeros but keeps the last digit: "00001f00" becomes "1f00", and zero is still
      // written as "0".
      while (digits[0] == '0' && digits[1])
        digits++;
      // The leading blanks make the scan treat the line as symbols, and the '$' introduces the
      // value it parses.
      block += std::string("  ") + s->name + " $" + digits + "\r\n";
    }
    block += "$$ \r\n";
    if (zib_write_bytes(block.data(), 1, block.size(), file) != block.size())
      return false;
  }
  // The end record (9, 8 or 7 after data records of type 1, 2 or 3) must hold the start
  // address as well: the records widen as far as it needs.
  int start_type = file->start_address > 0xffffff ? 3 : file->start_address > 0xffff ? 2 : 1;
  // A start address of 0x12345 lifts type 1 to type 2, so the data goes out as S2 records and the
  // end record as S8.
  sd->record_type = std::max(sd->record_type, start_type);
  size_t name_length = strlen(file->filename);
  // The header record carries the file name as its data, cut to 40 bytes, at address 0.
  if (!srec_write_record(file, 0, 0, reinterpret_cast<const uint8_t *>(file->filename),
                         unsigned(name_length < 40 ? name_length : 40)))
    return false;
  for (srec_chunk *c = sd->head; c; c = c->next)
    for (zib_size done = 0; done < c->count;) {
      // At most 21 data bytes go into a record: a chunk of 50 bytes becomes records of 21, 21 and
      // 8. Chunks are not merged, so each one starts a record of its own.
      unsigned piece = c->count - done < 21 ? unsigned(c->count - done) : 21;
      if (!srec_write_record(file, sd->record_type, c->address + done, c->data + done, piece))
        return false;
      done += piece;
    }
  return srec_write_record(file, 10 - sd->record_type, file->start_address, nullptr, 0);
}

static bool zib_srec_emit_object (zib_file *file) { return srec_emit(file, false); }
static bool zib_symbolsrec_emit_object (zib_file *file) { return srec_emit(file, true); }

// ============================================================================================
// The two vectors
// ============================================================================================

#define SREC_VECTOR(var, text_name, recognizer, emitter)                                    \
  const zib_format_vector var = {                                                           \
    .name = text_name,                                                                      \
    .format_family = zib_family_srec,                                                       \
    .data_byte_order = zib_order_unknown,                                                   \
    .header_byte_order = zib_order_unknown,                                                 \
    .allowed_file_flags = 0x1bf,                                                            \
    .allowed_section_flags = 0x2e7,                                                         \
    .symbol_prefix_char = 0,                                                                \
    .archive_pad_char = ' ',                                                                \
    .archive_name_limit = 16,                                                               \
    ZIB_BIG_ENDIAN_DATA_SLOTS,                                                              \
    ZIB_BIG_ENDIAN_HEADER_SLOTS,                                                            \
    .recognize_unknown = zib_not_this_format,                                               \
    .recognize_object = recognizer,                                                         \
    .recognize_archive = zib_not_this_format,                                               \
    .recognize_core = zib_not_this_format,                                                  \
    .prepare_unknown = zib_refuse_false,                                                    \
    .prepare_object = zib_srec_prepare_object,                                              \
    .prepare_archive = zib_archive_prepare,                                                 \
    .prepare_core = zib_refuse_false,                                                       \
    .emit_unknown = zib_refuse_false,                                                       \
    .emit_object = emitter,                                                                 \
    .emit_archive = zib_archive_emit,                                                       \
    .emit_core = zib_refuse_false,                                                          \
    .close_cleanup = zib_succeed,                                                           \
    .free_cached_data = zib_succeed,                                                        \
    .section_created = zib_succeed,                                                         \
    .read_section_contents = zib_srec_read_contents,                                        \
    .read_section_window = zib_contents_window_abort,                                       \
    ZIB_NO_PRIVATE_DATA_SLOTS,                                                              \
    ZIB_NO_CORE_FILE_SLOTS,                                                                 \
    ZIB_NOT_AN_ARCHIVE_SLOTS,                                                               \
    .symtab_bound = zib_srec_symtab_bound,                                                  \
    .read_symtab = zib_srec_read_symtab,                                                    \
    .new_symbol = zib_new_plain_symbol,                                                     \
    .dump_symbol = zib_srec_dump_symbol,                                                    \
    .symbol_summary = zib_fill_symbol_summary,                                              \
    .is_local_label = zib_local_label_test,                                                 \
    .symbol_lines = zib_refuse_null,                                                        \
    .find_line = zib_refuse_false,                                                          \
    .new_debug_symbol = zib_refuse_null,                                                    \
    .read_compact_symbols = zib_read_compact_symbols,                                       \
    .compact_to_symbol = zib_compact_to_symbol,                                             \
    .relocs_bound = zib_return_zero,                                                        \
    .read_relocs = zib_return_zero,                                                         \
    .reloc_rule_lookup = zib_refuse_null,                                                   \
    .set_arch = zib_srec_set_arch,                                                          \
    .write_section_contents = zib_srec_write_contents,                                      \
    .header_size = zib_srec_header_size,                                                    \
    .relocated_contents = zib_plain_relocated_contents,\
    .relax = zib_relax_nothing,                                                              \
    .link_table_create = zib_plain_link_table_create,\
    .link_add_symbols = zib_plain_link_add_symbols,                                                   \
    .final_link = zib_plain_final_link,                                                         \
    .split_section = zib_split_section_none,                                                \
    .dynamic_symtab_bound = zib_refuse_minus_one,                                           \
    .read_dynamic_symtab = zib_refuse_minus_one,                                            \
    .dynamic_relocs_bound = zib_refuse_minus_one,                                           \
    .read_dynamic_relocs = zib_refuse_minus_one,                                            \
    .backend = nullptr,                                                                     \
  };

// The two formats differ only in name, recognizer and emitter. Reading contents, symbols and
// section writes are shared, so a change to those functions affects both.
SREC_VECTOR(zib_srec_vector, "srec", zib_srec_recognize, zib_srec_emit_object)
SREC_VECTOR(zib_symbolsrec_vector, "symbolsrec", zib_symbolsrec_recognize,
            zib_symbolsrec_emit_object)
