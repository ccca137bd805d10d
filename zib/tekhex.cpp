// zib/tekhex.cpp: Tektronix extended hex, "tekhex".
//
// A text format of records "%", length, type, checksum and data: '6' data records, '3'
// symbol records (section ranges and symbols), '8' the termination record.  The file is
// read whole at recognition into an in-memory image of sparse 8 KiB chunks with sections
// and symbols; contents and symbols are served from the image, and writing turns the
// image back into records.
//
// Divisions: tables and numbers; the image; reading records; section contents; symbols;
// writing; the vector.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cstring>
#include <string>

#include "support/hex.h"

// ============================================================================================
// Tables and numbers
// ============================================================================================

static unsigned char tekhex_sum_value[256];

// Fills the checksum weights: digits weigh 0 to 9, capitals 10 to 35, the four signs 36 to 39 and
// small letters 40 to 65. Any other character keeps weight 0. Recognition and object preparation
// both call this, so the weights and the shared hex table are ready before a record is read or
// written.
static void zib_tekhex_init_tables ()
{
  static bool done = false;
  if (done)
    return;
  for (int c = '0'; c <= '9'; c++)
    tekhex_sum_value[c] = uint8_t(c - '0');
  for (int c = 'A'; c <= 'Z'; c++)
    tekhex_sum_value[c] = uint8_t(c - 'A' + 10);
  tekhex_sum_value[uint8_t('$')] = 36;
  tekhex_sum_value[uint8_t('%')] = 37;
  tekhex_sum_value[uint8_t('.')] = 38;
  tekhex_sum_value[uint8_t('_')] = 39;
  for (int c = 'a'; c <= 'z'; c++)
    tekhex_sum_value[c] = uint8_t(c - 'a' + 40);
  zib_init_hex_table();
  done = true;
}

// A cursor over one record's data; reading past its end fails.
struct tekhex_cursor {
  const char *at, *end;
};

// Reads a count digit and then that many hex digits: 41000 is four digits, 0x1000. The value is
// set only on success, but the cursor keeps the digits it consumed before a failure, so a caller
// cannot retry from the same place.
static bool zib_tekhex_get_value (tekhex_cursor *cursor, zib_vma *value)
{
  if (cursor->at >= cursor->end || !is_hex_digit(uint8_t(*cursor->at)))
    return false;
  int length = hex_value(uint8_t(*cursor->at++));
  // A count of 0 means 16, the length that one hex digit could not express otherwise.
  if (length == 0)
    length = 16;
  zib_vma v = 0;
  for (int i = 0; i < length; i++) {
    if (cursor->at >= cursor->end || !is_hex_digit(uint8_t(*cursor->at)))
      return false;
    v = v << 4 | zib_vma(hex_value(uint8_t(*cursor->at++)));
  }
  *value = v;
  return true;
}

// Uses the counted form of zib_tekhex_get_value with plain characters, so 4main is the name main.
// The result is a copy in the file's pool because the record buffer has no NUL after each name and
// does not outlast the read.
static bool zib_tekhex_get_name (zib_file *file, tekhex_cursor *cursor, const char **name)
{
  if (cursor->at >= cursor->end || !is_hex_digit(uint8_t(*cursor->at)))
    return false;
  int length = hex_value(uint8_t(*cursor->at++));
  if (length == 0)
    length = 16;
  if (cursor->end - cursor->at < length)
    return false;
  auto *copy = static_cast<char *>(zib_pool_alloc(file, size_t(length) + 1));
  if (!copy)
    return false;
  memcpy(copy, cursor->at, size_t(length));
  copy[length] = 0;
  cursor->at += length;
  *name = copy;
  return true;
}

static const char hex_upper[] = "0123456789ABCDEF";

// The fewest digits: a count digit, then the value's digits from its highest non-zero one.
static void zib_tekhex_put_value (std::string *out, zib_vma value)
{
  // Starting from one digit makes zero come out as 10. For 0x1000 the highest non-zero digit is at
  // i = 3, so digits is 4 and the text is 41000. The search starts at digit 7, which keeps the
  // count between 1 and 8.
  int digits = 1;
  for (int i = 7; i > 0; i--)
    if (value >> (4 * i)) {
      digits = i + 1;
      break;
    }
  out->push_back(hex_upper[digits]);
  for (int i = digits - 1; i >= 0; i--)
    out->push_back(hex_upper[value >> (4 * i) & 0xf]);
}

// Names longer than 16 characters are cut to 16 (count digit '0'); an empty name is "$".
static void zib_tekhex_put_name (std::string *out, const char *name)
{
  if (!name || !*name) {
    out->append("1$");
    return;
  }
  size_t length = strlen(name);
  if (length > 16)
    length = 16;
  // The mask turns 16 into 0, the count that zib_tekhex_get_name reads back as 16; .text becomes
  // 5.text.
  out->push_back(hex_upper[length & 0xf]);
  out->append(name, length);
}

// ============================================================================================
// The image
// ============================================================================================

constexpr zib_vma TEKHEX_CHUNK = 8192;

// One aligned window of the address space. The present flags tell a stored zero from a byte nobody
// wrote: absent bytes read as 0, and the writer leaves out blocks in which no flag is set.
struct tekhex_chunk {
  uint8_t data[TEKHEX_CHUNK];
  uint8_t present[TEKHEX_CHUNK];
  // The address of data[0], a multiple of TEKHEX_CHUNK; an address minus this is the index into
  // both arrays.
  zib_vma base;
  tekhex_chunk *next;
};

struct tekhex_symbol {
  zib_symbol symbol;             // first: a tekhex_symbol* is a zib_symbol*
  tekhex_symbol *previous;       // the symbol read before it
};

// Hangs on the file's format_data and is allocated from its pool, like the chunks and symbols it
// links, so none of them is freed singly here.
struct tekhex_image {
  uint32_t words[2];             // 0 and 1 at creation
  tekhex_symbol *symbols;        // the last symbol read
  tekhex_chunk *chunks;          // newest first
  tekhex_chunk *last_chunk;      // the chunk found last: reading runs in address order
};

static tekhex_image *image_of (zib_file *file)
{
  return static_cast<tekhex_image *>(file->format_data);
}

static bool zib_tekhex_prepare_object (zib_file *file)
{
  zib_tekhex_init_tables();
  // An image that is already there is kept, so a repeated call does not lose chunks or symbols.
  if (file->format_data)
    return true;
  auto *image = static_cast<tekhex_image *>(zib_pool_alloc_zeroed(file, sizeof(tekhex_image)));
  if (!image)
    return false;
  image->words[1] = 1;
  file->format_data = image;
  return true;
}

// The chunk of "address"; made (zeroed) when "create" is set, else null when absent.
static tekhex_chunk *zib_tekhex_find_chunk (zib_file *file, zib_vma address, bool create)
{
  tekhex_image *image = image_of(file);
  // Clearing the low 13 bits gives the base: 0x12345 lies in the chunk at 0x12000, at index 0x345.
  zib_vma base = address & ~(TEKHEX_CHUNK - 1);
  if (image->last_chunk && image->last_chunk->base == base)
    return image->last_chunk;
  for (tekhex_chunk *c = image->chunks; c; c = c->next)
    if (c->base == base)
      return image->last_chunk = c;
  if (!create)
    return nullptr;
  // The zeroed memory matters: it marks every byte absent and gives unwritten bytes the value 0
  // that zib_tekhex_emit_object puts out for them.
  auto *c = static_cast<tekhex_chunk *>(zib_pool_alloc_zeroed(file, sizeof(tekhex_chunk)));
  if (!c)
    return nullptr;
  c->base = base;
  c->next = image->chunks;
  image->chunks = c;
  return image->last_chunk = c;
}

static bool zib_tekhex_store_byte (zib_file *file, zib_vma address, uint8_t value)
{
  tekhex_chunk *c = zib_tekhex_find_chunk(file, address, true);
  if (!c)
    return false;
  c->data[address - c->base] = value;
  c->present[address - c->base] = 1;
  return true;
}

// ============================================================================================
// Reading records
// ============================================================================================

static bool tekhex_add_symbol (zib_file *file, zib_section *section, tekhex_cursor *cursor,
                               uint32_t flags)
{
  const char *name;
  zib_vma address;
  // The name comes before the address in the record. Both are read before the symbol is made, so
  // an unreadable item adds nothing to the list or the count.
  if (!zib_tekhex_get_name(file, cursor, &name) || !zib_tekhex_get_value(cursor, &address))
    return false;
  auto *s = static_cast<tekhex_symbol *>(zib_pool_alloc_zeroed(file, sizeof(tekhex_symbol)));
  if (!s)
    return false;
  s->symbol.owner = file;
  s->symbol.name = name;
  // The file holds absolute addresses while a symbol holds an offset: 0x1010 in a section at
  // 0x1000 becomes 0x10. The vma used is the one known at this point; zib_tekhex_emit_object
  // writes the section ranges ahead of the symbols.
  s->symbol.value = address - section->vma;
  s->symbol.flags = flags;
  s->symbol.section = section;
  tekhex_image *image = image_of(file);
  // Linking at the front leaves the list in reverse file order, which zib_tekhex_read_symtab
  // undoes.
  s->previous = image->symbols;
  image->symbols = s;
  file->symbol_count++;
  file->file_flags |= ZIB_HAS_SYMS;
  return true;
}

// The record handler of the reader.  False is a hard failure (memory, a malformed section
// range); items it cannot read end the record.
static bool zib_tekhex_first_pass (zib_file *file, char type, const char *data, size_t length)
{
  tekhex_cursor cursor { data, data + length };
  if (type == '6') {
    zib_vma address;
    if (!zib_tekhex_get_value(&cursor, &address))
      return true;
    // Takes digits in pairs: after the address 41000, the text 0AFF stores 0x0A at 0x1000 and 0xFF
    // at 0x1001. A lone last digit or a character that is not hex ends the data without an error.
    while (cursor.end - cursor.at >= 2 && is_hex_digit(uint8_t(cursor.at[0]))
           && is_hex_digit(uint8_t(cursor.at[1]))) {
      uint8_t byte = uint8_t(hex_value(uint8_t(cursor.at[0])) << 4 | hex_value(uint8_t(cursor.at[1])));
      if (!zib_tekhex_store_byte(file, address++, byte))
        return false;
      cursor.at += 2;
    }
    return true;
  }
  if (type != '3')
    return true;
  const char *section_name;
  if (!zib_tekhex_get_name(file, &cursor, &section_name))
    return true;
  // A section may be spread over several records, as the writer does with its range and its
  // symbols. The first record that names it creates it and later ones find it again.
  zib_section *section = zib_find_section(file, section_name);
  if (!section)
    section = zib_create_section(file, section_name);
  if (!section)
    return false;
  while (cursor.at < cursor.end) {
    char item = *cursor.at++;
    switch (item) {
    case '1': {
      zib_vma start, end;
      if (!zib_tekhex_get_value(&cursor, &start) || !zib_tekhex_get_value(&cursor, &end))
        return true;
      // Both numbers have been consumed by now, so ignoring the range leaves the cursor on the
      // next item.
      if (zib_is_standard_section(section))
        break;   // the library's own sections are never given a range by a file
      // A range that ends before it starts is malformed.
      if (end < start) {
        zib_record_error(zib_err_bad_value);
        return false;
      }
      section->vma = section->lma = start;
      // The end is one past the last byte: 0x1000 and 0x1020 give size 0x20, and equal numbers
      // give an empty section. A later range for the same section replaces this one.
      section->size = section->relaxed_size = end - start;
      section->flags = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS;
      break;
    }
    case '0': case '2': case '3': case '4':
      // When the add fails, the last recorded error decides: out of memory fails the whole read,
      // anything else ends only this record and keeps the symbols already added.
      if (!tekhex_add_symbol(file, section, &cursor, ZIB_SYM_GLOBAL))
        return zib_last_error() != zib_err_out_of_memory;
      break;
    case '6': case '7': case '8':
      if (!tekhex_add_symbol(file, section, &cursor, ZIB_SYM_LOCAL))
        return zib_last_error() != zib_err_out_of_memory;
      break;
    default:
      return true;   // an item this reader does not know ends the record
    }
  }
  return true;
}

static bool zib_tekhex_read_records (zib_file *file,
                                     bool (*handler) (zib_file *, char, const char *, size_t))
{
  if (zib_seek_file(file, 0, 0) != 0)
    return false;
  zib_text_reader reader;
  zib_text_reader_start(&reader, file);
  for (;;) {
    int c;
    // Skips whatever stands between records, line ends included. Input that ends here is the
    // normal end of the walk, unless the reader has marked a failed read; input that ends inside a
    // record is an error.
    while ((c = zib_text_getc(&reader)) != '%')
      if (c < 0)
        return !reader.failed;
    // Holds two length digits, the type and two checksum digits. In %0781010 these are 07, 8 and
    // 10, and the remaining 10 is data.
    char head[5];
    for (int i = 0; i < 5; i++) {
      int h = zib_text_getc(&reader);
      if (h < 0) {
        zib_record_error(reader.failed ? zib_err_syscall : zib_err_truncated);
        return false;
      }
      head[i] = char(h);
    }
    if (!is_hex_digit(uint8_t(head[0])) || !is_hex_digit(uint8_t(head[1])))
      return true;
    unsigned length = unsigned(hex_value(uint8_t(head[0])) * 16 + hex_value(uint8_t(head[1])));
    // The length counts these five header characters but not the '%', so 5 is a record without
    // data and the subtractions below cannot wrap.
    if (length < 5)
      return true;   // a record shorter than its own header ends the walk
    // Two hex digits give at most 255, so the data is at most 250 characters and its closing NUL
    // fits.
    char data[260];
    for (unsigned i = 0; i < length - 5; i++) {
      int d = zib_text_getc(&reader);
      if (d < 0) {
        zib_record_error(reader.failed ? zib_err_syscall : zib_err_truncated);
        return false;
      }
      data[i] = char(d);
    }
    data[length - 5] = 0;
    // The handler returns true for types it does not use, so a termination record does not stop
    // the walk; only the end of input, a bad header or a failure does.
    if (!handler(file, head[2], data, length - 5))
      return false;
  }
}

static const zib_format_vector *zib_tekhex_recognize (zib_file *file)
{
  zib_tekhex_init_tables();
  uint8_t head[4];
  if (zib_seek_file(file, 0, 0) != 0)
    return nullptr;
  if (zib_read_bytes(head, 1, 4, file) != 4) {
    // A file too short for the test counts as another format, but a system error is left in place
    // so that the caller sees the real cause.
    if (zib_last_error() != zib_err_syscall)
      zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  if (head[0] != '%' || !is_hex_digit(head[1]) || !is_hex_digit(head[2]) || !is_hex_digit(head[3])) {
    zib_record_error(zib_err_wrong_format);
    return nullptr;
  }
  // The image must exist before the records are read, since the handler stores into it. Once this
  // succeeds, contents and symbols come from memory and the file is not read again for them.
  if (!zib_tekhex_prepare_object(file) || !zib_tekhex_read_records(file, zib_tekhex_first_pass))
    return nullptr;
  return file->vector;
}

// ============================================================================================
// Section contents
// ============================================================================================

static void zib_tekhex_move_bytes (zib_file *file, zib_vma address, uint8_t *buffer,
                                   zib_size count, bool writing)
{
  for (zib_size i = 0; i < count; i++) {
    zib_vma at = address + i;
    // Passing the direction as the create flag keeps reads from adding chunks. The lookup is done
    // for each byte because a range may cross a chunk border; the remembered last chunk makes it
    // cheap within one chunk.
    tekhex_chunk *c = zib_tekhex_find_chunk(file, at, writing);
    if (writing) {
      if (c) {
        c->data[at - c->base] = buffer[i];
        c->present[at - c->base] = 1;
      }
    } else {
      buffer[i] = c && c->present[at - c->base] ? c->data[at - c->base] : 0;
    }
  }
}

static bool zib_tekhex_read_contents (zib_file *file, zib_section *section, void *buffer,
                                      zib_size offset, zib_size count)
{
  // Either flag is enough. Sections read from a tekhex file get both along with their range.
  if (!(section->flags & (ZIB_SEC_ALLOC | ZIB_SEC_LOAD)))
    return false;
  zib_tekhex_move_bytes(file, section->vma + offset, static_cast<uint8_t *>(buffer), count,
                        false);
  return true;
}

// Every byte written is marked present, zeros included: a loader that writes only the
// bytes a file holds would otherwise leave stale memory where zeros belong.
static bool zib_tekhex_write_contents (zib_file *file, zib_section *section, const void *data,
                                       zib_size offset, zib_size count)
{
  if (!(section->flags & (ZIB_SEC_ALLOC | ZIB_SEC_LOAD)))
    return false;
  // The first write makes the chunks of all non-empty loaded sections, because here a lack of
  // memory can still be returned; zib_tekhex_move_bytes has no result to report it with.
  if (!file->output_begun) {
    for (zib_section *s = file->sections; s; s = s->next) {
      if (!(s->flags & ZIB_SEC_LOAD) || s->size == 0)
        continue;
      // Starts at the rounded-down base so that each chunk the section touches is made: vma 0x1ff0
      // with size 0x20 needs the chunks at 0 and 0x2000. The 64-bit sum keeps the end test right
      // for a section that ends at the top of a 32-bit address space.
      for (uint64_t at = s->vma & ~(TEKHEX_CHUNK - 1); at < uint64_t(s->vma) + s->size;
           at += TEKHEX_CHUNK)
        if (!zib_tekhex_find_chunk(file, zib_vma(at), true))
          return false;
    }
    file->output_begun = true;
  }
  zib_tekhex_move_bytes(file, section->vma + offset,
                        const_cast<uint8_t *>(static_cast<const uint8_t *>(data)), count, true);
  return true;
}

// ============================================================================================
// Symbols
// ============================================================================================

static zib_symbol *zib_tekhex_new_symbol (zib_file *file)
{
  auto *s = static_cast<tekhex_symbol *>(zib_pool_alloc_zeroed(file, sizeof(tekhex_symbol)));
  if (!s)
    return nullptr;
  s->symbol.owner = file;
  return &s->symbol;
}

// The array holds host pointers: it is sized by their size.
static long zib_tekhex_symtab_bound (zib_file *file)
{
  return long((file->symbol_count + 1) * sizeof(zib_symbol *));
}

static long zib_tekhex_read_symtab (zib_file *file, zib_symbol **array)
{
  tekhex_image *image = image_of(file);
  uint32_t n = file->symbol_count;
  array[n] = nullptr;
  uint32_t i = n;
  // The list starts at the last symbol, so the array is filled from its end: three symbols go to
  // slots 2, 1 and 0, which restores file order. Slot 3 holds the null, the extra pointer that
  // zib_tekhex_symtab_bound allows for.
  for (tekhex_symbol *s = image ? image->symbols : nullptr; s && i > 0; s = s->previous)
    array[--i] = &s->symbol;
  return long(n);
}

static void zib_tekhex_dump_symbol (zib_file *, FILE *stream, zib_symbol *symbol, int how)
{
  // Mode 0 gives the bare name and mode 2 the full line with the section; any other mode prints
  // nothing.
  if (how == 0) {
    fprintf(stream, "%s", symbol->name);
  } else if (how == 2) {
    zib_print_symbol_line(stream, symbol);
    fprintf(stream, " %-5s %s", symbol->section ? symbol->section->name : "", symbol->name);
  }
}

static int zib_tekhex_header_size (zib_file *, bool) { return 0; }

// ============================================================================================
// Writing
// ============================================================================================

static bool zib_tekhex_write_record (zib_file *file, char type, const std::string &data)
{
  // Adds the five header characters that the reader subtracts again. The longest record written
  // here is a data record, with up to 9 characters of address and 64 of bytes: 73 + 5 is 78,
  // written 4E, so two digits are enough.
  unsigned length = unsigned(data.size()) + 5;
  char len[2] = { hex_upper[length >> 4 & 0xf], hex_upper[length & 0xf] };
  // The checksum covers the length digits, the type and the data, but neither the '%' nor its own
  // two digits. Only the low 8 bits of the sum are written.
  unsigned sum = tekhex_sum_value[uint8_t(len[0])] + tekhex_sum_value[uint8_t(len[1])]
                 + tekhex_sum_value[uint8_t(type)];
  for (char c : data)
    sum += tekhex_sum_value[uint8_t(c)];
  std::string line = "%";
  line += len[0];
  line += len[1];
  line += type;
  line += hex_upper[sum >> 4 & 0xf];
  line += hex_upper[sum & 0xf];
  line += data;
  line += '\n';
  return zib_write_bytes(line.data(), 1, line.size(), file) == line.size();
}

// The item character of a symbol's class letter: 0 skips it, -1 cannot be written.
static int tekhex_item_for (char letter)
{
  // Capitals are global and small letters local, matching the items that zib_tekhex_first_pass
  // reads as global or local. Data and bss share an item, so only the section name in the record
  // still tells them apart, and a weak symbol reads back as an ordinary global.
  switch (letter) {
  case 'A': return '2';
  case 'T': return '3';
  case 'B': case 'D': case 'O': case 'W': return '4';   // weak symbols count as global data
  case 'a': return '6';
  case 't': return '7';
  case 'b': case 'd': case 'o': return '8';
  // One common or undefined symbol makes zib_tekhex_emit_object fail as a whole, after the data
  // and section records have been written.
  case 'C': case 'U': return -1;
  default: return 0;
  }
}

static bool zib_tekhex_emit_object (zib_file *file)
{
  tekhex_image *image = image_of(file);
  if (zib_seek_file(file, 0, 0) != 0)
    return false;
  // Chunks come newest first, so the data records need not be in address order; each carries its
  // own address.
  for (tekhex_chunk *c = image->chunks; c; c = c->next)
    for (zib_vma block = 0; block < TEKHEX_CHUNK; block += 32) {
      bool any = false;
      // One present byte is enough to write the whole block of 32. The absent bytes around it go
      // out as zeros and will count as present when the file is read back.
      for (int i = 0; i < 32 && !any; i++)
        any = c->present[block + i];
      if (!any)
        continue;
      std::string data;
      zib_tekhex_put_value(&data, c->base + block);
      for (int i = 0; i < 32; i++) {
        data.push_back(hex_upper[c->data[block + i] >> 4]);
        data.push_back(hex_upper[c->data[block + i] & 0xf]);
      }
      if (!zib_tekhex_write_record(file, '6', data))
        return false;
    }
  for (zib_section *s = file->sections; s; s = s->next) {
    std::string data;
    zib_tekhex_put_name(&data, s->name);
    data.push_back('1');
    zib_tekhex_put_value(&data, s->vma);
    // Writes the end address, not the size, because the reader takes the size as end minus start.
    zib_tekhex_put_value(&data, s->vma + s->size);
    if (!zib_tekhex_write_record(file, '3', data))
      return false;
  }
  for (zib_symbol **p = file->output_symbols; p && *p; p++) {
    zib_symbol *s = *p;
    int item = tekhex_item_for(zib_symbol_class_letter(s));
    if (item < 0) {
      zib_record_error(zib_err_wrong_format);
      return false;
    }
    if (item == 0)
      continue;
    std::string data;
    zib_tekhex_put_name(&data, s->section ? s->section->name : "*ABS*");
    data.push_back(char(item));
    zib_tekhex_put_name(&data, s->name);
    // Adds back the vma that tekhex_add_symbol subtracts, so the file holds an absolute address.
    zib_tekhex_put_value(&data, s->value + (s->section ? s->section->vma : 0));
    if (!zib_tekhex_write_record(file, '3', data))
      return false;
  }
  // A finished record with its checksum worked out: length 07, type 8 and data 10, the counted
  // form of zero. The weights 0 + 7 + 8 + 1 + 0 make 16, written as 10, so a change to the data
  // needs a new sum.
  static const char end[] = "%0781010\n";
  return zib_write_bytes(end, 1, sizeof end - 1, file) == sizeof end - 1;
}

// ============================================================================================
// The vector
// ============================================================================================

const zib_format_vector zib_tekhex_vector = {
  .name = "tekhex",
  .format_family = zib_family_tekhex,
  .data_byte_order = zib_order_unknown,
  .header_byte_order = zib_order_unknown,
  .allowed_file_flags = 0x1bf,
  .allowed_section_flags = 0x2e7,
  .symbol_prefix_char = 0,
  .archive_pad_char = ' ',
  .archive_name_limit = 16,
  ZIB_BIG_ENDIAN_DATA_SLOTS,
  ZIB_BIG_ENDIAN_HEADER_SLOTS,
  .recognize_unknown = zib_not_this_format,
  .recognize_object = zib_tekhex_recognize,
  .recognize_archive = zib_not_this_format,
  .recognize_core = zib_not_this_format,
  .prepare_unknown = zib_refuse_false,
  .prepare_object = zib_tekhex_prepare_object,
  .prepare_archive = zib_archive_prepare,
  .prepare_core = zib_refuse_false,
  .emit_unknown = zib_refuse_false,
  .emit_object = zib_tekhex_emit_object,
  .emit_archive = zib_archive_emit,
  .emit_core = zib_refuse_false,
  .close_cleanup = zib_succeed,
  .free_cached_data = zib_succeed,
  .section_created = zib_succeed,
  .read_section_contents = zib_tekhex_read_contents,
  .read_section_window = zib_contents_window_abort,
  ZIB_NO_PRIVATE_DATA_SLOTS,
  ZIB_NO_CORE_FILE_SLOTS,
  ZIB_NOT_AN_ARCHIVE_SLOTS,
  .symtab_bound = zib_tekhex_symtab_bound,
  .read_symtab = zib_tekhex_read_symtab,
  .new_symbol = zib_tekhex_new_symbol,
  .dump_symbol = zib_tekhex_dump_symbol,
  .symbol_summary = zib_fill_symbol_summary,
  .is_local_label = zib_local_label_test,
  .symbol_lines = zib_refuse_null,
  .find_line = zib_refuse_false,
  .new_debug_symbol = zib_refuse_null,
  .read_compact_symbols = zib_read_compact_symbols,
  .compact_to_symbol = zib_compact_to_symbol,
  .relocs_bound = zib_refuse_minus_one,
  .read_relocs = zib_refuse_minus_one,
  .reloc_rule_lookup = zib_refuse_null,
  .set_arch = zib_generic_store_arch,
  .write_section_contents = zib_tekhex_write_contents,
  .header_size = zib_tekhex_header_size,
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
