// zib/archive.cpp: ar archives.
//
// An archive is "!<arch>\n" followed by members, each a 60-byte text header and its
// contents, at even offsets.  Special members carry the symbol map ("/" in the COFF form,
// "__.SYMDEF" in the sorted-entries form) and the long-name table ("//").  Members are
// opened as files of their own that read from inside the archive; writing makes an
// archive from a list of member files, with a symbol map and a long-name table.
//
// Every size and offset taken from the archive is bounded by the archive's size before
// anything is allocated or looked up.
//
// Divisions: the private records; reading member headers; symbol maps; the long-name
// table; recognition; opening members; member status; writing; variants no vector uses.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

// ============================================================================================
// The private records
// ============================================================================================

struct zib_archive_cache_entry {
  uint32_t position;             // file offset of the member header
  zib_file *member;              // null once the member was closed
  zib_archive_cache_entry *next;
};

// The record a file's format_data points to while it is handled as an archive. It is allocated
// zeroed in the pool of that file, as are the cache entries, the map and the name table it points
// to, so none of these is freed one by one.
struct zib_archive_data {
  uint32_t first_member;         // always even
  // Opened members in the order they were first opened. An entry stays in the list after its
  // member is closed, with its member pointer set to null.
  zib_archive_cache_entry *cache;
  uint32_t reserved;
  zib_symbol_map_entry *map;
  uint32_t map_count;
  // The "//" table after zib_archive_read_long_names has turned its line ends into NULs, or null
  // when the archive has none. Member names point straight into it, so it must stay in place as
  // long as those members' headers are in use.
  char *long_names;
  uint32_t long_names_size;
  // The date last put into a sorted-entries map's header. zib_archive_refresh_bsd_map_time
  // compares it with the file's modification time.
  int64_t map_timestamp;
  uint32_t map_date_offset;
  void *format_private;
  // Every archive record made for a file, so that closing the file closes the members
  // that any of them opened (identification may try several formats).
  zib_file *owner;
  zib_archive_data *next_made;
};

// Head of the list through next_made, newest record first. It holds the records of different
// archives together, so a walk has to compare owner.
static zib_archive_data *archive_records = nullptr;

static zib_archive_data *archive_of (zib_file *file)
{
  return static_cast<zib_archive_data *>(file->format_data);
}

// Makes a record and links it into archive_records but leaves format_data alone. The two callers
// store it there themselves, which lets recognition put the previous value back.
static zib_archive_data *archive_new_data (zib_file *file)
{
  auto *data = static_cast<zib_archive_data *>(zib_pool_alloc_zeroed(file, sizeof(zib_archive_data)));
  if (!data)
    return nullptr;
  // The first member header follows the 8-byte magic. Reading a symbol map or a long-name table
  // moves this position further on.
  data->first_member = 8;
  data->owner = file;
  data->next_made = archive_records;
  archive_records = data;
  return data;
}

// Closes the members still open from a record and forgets it.
static void archive_forget (zib_archive_data *data)
{
  // The record is unlinked before its members are closed, so a close hook that runs for one of
  // them no longer meets this record in the list.
  for (zib_archive_data **p = &archive_records; *p; p = &(*p)->next_made)
    if (*p == data) {
      *p = data->next_made;
      break;
    }
  for (zib_archive_cache_entry *e = data->cache; e; e = e->next)
    if (zib_file *member = e->member) {
      // The pointer is cleared before the close, so the entry never refers to a member that is
      // already going away. The entry itself lives in the pool, which keeps e->next valid after
      // the close.
      e->member = nullptr;
      zib_close_file(member);
    }
}

// Handles a closing file in both its roles. As a member it is struck from the caches of its
// archive, and as an archive it has its records forgotten, which closes the members still open
// from them.
void zib_archive_close_hook (zib_file *file)
{
  // Without this step zib_archive_member_at would hand out the closed member again for the same
  // position. Several records can belong to one archive, hence the walk through the whole list.
  if (zib_file *archive = file->archive) {
    for (zib_archive_data *d = archive_records; d; d = d->next_made)
      if (d->owner == archive)
        for (zib_archive_cache_entry *e = d->cache; e; e = e->next)
          if (e->member == file)
            e->member = nullptr;
  }
  for (zib_archive_data **p = &archive_records; *p;) {
    zib_archive_data *d = *p;
    if (d->owner != file) {
      p = &d->next_made;
      continue;
    }
    archive_forget(d);
    // archive_forget has unlinked the record that p may have led to, and closing members can
    // change the list further, so the search starts again at the head. It ends because a pass that
    // forgets a record also shortens the list.
    p = &archive_records;
  }
}

// Gives a file an empty archive record, with no map, no names and an empty cache, without reading
// anything from it.
bool zib_archive_prepare (zib_file *file)
{
  zib_archive_data *data = archive_new_data(file);
  if (!data)
    return false;
  file->format_data = data;
  return true;
}

// Members start at even offsets: 97 becomes 98 and 98 stays 98. The sum is formed in 64 bits, so
// adding 1 cannot wrap before the result is narrowed to 32 bits.
static uint32_t round_even (uint64_t value) { return uint32_t((value + 1) & ~uint64_t(1)); }

// A short read: a system error is kept, anything else becomes "code".
static void short_read (zib_error_code code)
{
  // Callers use this after a read that came back short, where the last error tells a failing
  // system call from a file that simply ended.
  if (zib_last_error() != zib_err_syscall)
    zib_record_error(code);
}

// Parses a decimal or octal number from a blank-padded header field.
static bool field_number (const char *field, size_t width, int base, long *value)
{
  // Header fields sit side by side without a terminator, so the digits are copied out first.
  // Otherwise strtol would run on into the next field.
  char text[24];
  size_t n = width < sizeof text - 1 ? width : sizeof text - 1;
  memcpy(text, field, n);
  text[n] = 0;
  char *end;
  errno = 0;
  *value = strtol(text, &end, base);
  // A blank field, a number out of range for long and a negative number are refused here, so a
  // caller that gets true holds a value of zero or more.
  if (end == text || errno != 0 || *value < 0)
    return false;
  // Only blanks may follow the digits: "120       " gives 120, while "120x      " is refused.
  while (*end == ' ')
    end++;
  return *end == 0;
}

// ============================================================================================
// Reading member headers
// ============================================================================================

static bool archive_long_name (zib_file *archive, const char *field, const char **name)
{
  // Turns a reference such as "/20" into a pointer into the long-name table. The first byte of the
  // field is skipped and the other 15 are read as a decimal offset, here 20.
  zib_archive_data *data = archive_of(archive);
  char text[16];
  memcpy(text, field + 1, 15);
  text[15] = 0;
  char *end;
  errno = 0;
  long offset = strtol(text, &end, 10);
  // A reference without digits, or outside the table, is a malformed archive.
  if (end == text || errno != 0 || offset < 0 || uint64_t(offset) >= data->long_names_size) {
    zib_record_error(zib_err_bad_archive);
    return false;
  }
  *name = data->long_names + offset;
  // The name is not copied. It ends at the NUL put in place of its line end, or at the latest at
  // the zero byte read_member_contents adds behind the table.
  return true;
}

// Reads the header at the current position and leaves the file at the start of the member's
// contents. "alt_magic" may name a second pair of closing bytes to accept besides the usual one,
// and null allows the usual pair alone.
static zib_member_header *archive_parse_member_header (zib_file *archive, const char *alt_magic)
{
  char raw[60];
  if (zib_read_bytes(raw, 1, 60, archive) != 60) {
    short_read(zib_err_archive_exhausted);
    return nullptr;
  }
  // The last two bytes of a header are a backquote and a newline. Checking them first catches a
  // position that does not lie on a member header.
  bool magic = raw[58] == 0x60 && raw[59] == 0x0a;
  if (!magic && alt_magic && raw[58] == alt_magic[0] && raw[59] == alt_magic[1])
    magic = true;
  long size = 0;
  if (!magic || !field_number(raw + 48, 10, 10, &size)) {
    zib_record_error(zib_err_bad_archive);
    return nullptr;
  }
  zib_archive_data *data = archive_of(archive);
  unsigned width = archive->vector->archive_name_limit;
  const char *name = nullptr;
  std::string own;
  bool holds_slash = memchr(raw, '/', width) != nullptr;
  // References are followed once the table is loaded. Until then the map and the table member
  // themselves, whose names also begin with '/', are taken by the last branch as plain names.
  if (data && data->long_names && (raw[0] == '/' || (raw[0] == ' ' && !holds_slash))) {
    if (!archive_long_name(archive, raw, &name))
      return nullptr;
  } else if (raw[0] == '#' && raw[1] == '1' && raw[2] == '/' && isdigit(uint8_t(raw[3]))) {
    // In the "#1/20" form the name is not in the header: its length is, and the 20 bytes of the
    // name stand in front of the contents and count towards the member's size.
    long length = 0;
    char text[14];
    memcpy(text, raw + 3, 13);
    text[13] = 0;
    length = strtol(text, nullptr, 10);
    // The length is taken off the size below, so a length above the size would make the contents
    // negative. The check also bounds the buffer by the size the header states.
    if (length < 0 || length > size) {
      zib_record_error(zib_err_bad_archive);
      return nullptr;
    }
    own.resize(size_t(length));
    if (zib_read_bytes(own.data(), 1, size_t(length), archive) != size_t(length)) {
      short_read(zib_err_archive_exhausted);
      return nullptr;
    }
    // The stored name may be filled up with NULs, and the text is cut at the first of them.
    own.resize(strnlen(own.c_str(), own.size()));
    // The size now covers the contents alone, and the file stands behind the name. With "#1/20"
    // and a size field of 120, the member has 100 bytes starting 20 bytes after the header.
    size -= length;
  } else {
    // The name ends at its first NUL; without one at the first '/'; without either at the
    // first blank (a name written with its pad character may hold blanks).
    const void *end = memchr(raw, 0, width);
    if (!end)
      end = memchr(raw, '/', width);
    if (!end)
      end = memchr(raw, ' ', width);
    // With the name "foo.o/" followed by blanks, the search for a NUL fails, the '/' is found at 5
    // and the name is "foo.o". A field with none of the three end marks is taken at its full
    // width.
    own.assign(raw, end ? size_t(static_cast<const char *>(end) - raw) : width);
  }
  // A short name is stored directly behind the header in the same allocation, with one byte for
  // its NUL. A long name stays in the table and needs no room here.
  size_t extra = name ? 0 : own.size() + 1;
  auto *header = static_cast<zib_member_header *>(
    zib_pool_alloc_zeroed(archive, sizeof(zib_member_header) + extra));
  if (!header)
    return nullptr;
  // The raw bytes are kept because zib_archive_member_stat parses the date, owner and mode from
  // them later, and zib_archive_emit copies them when the member goes into a new archive.
  memcpy(header->raw_header, raw, 60);
  header->raw = header->raw_header;
  header->size = zib_size(size);
  if (!name) {
    char *text = reinterpret_cast<char *>(header + 1);
    memcpy(text, own.c_str(), own.size() + 1);
    name = text;
  }
  header->name = name;
  return header;
}

zib_member_header *zib_archive_read_member_header (zib_file *archive)
{
  return archive_parse_member_header(archive, nullptr);
}

// ============================================================================================
// Symbol maps
// ============================================================================================

static bool name_field_is (const char *field, const char *name)
{
  // Compares all 16 bytes, so the names passed in must be padded with blanks to exactly that
  // width.
  return memcmp(field, name, 16) == 0;
}

// The contents of a special member, bounded by the archive's size; "extra" zero bytes are
// added behind them.
static uint8_t *read_member_contents (zib_file *archive, zib_size size, size_t extra)
{
  // The sum is formed in 64 bits so that a huge size cannot wrap round and pass the comparison
  // with the file size.
  uint64_t end = uint64_t(zib_file_position(archive)) + size;
  if (end > uint64_t(zib_file_size(archive))) {
    zib_record_error(zib_err_bad_archive);
    return nullptr;
  }
  auto *bytes = static_cast<uint8_t *>(zib_pool_alloc_zeroed(archive, size + extra));
  if (!bytes)
    return nullptr;
  if (zib_read_bytes(bytes, 1, size, archive) != size) {
    short_read(zib_err_bad_archive);
    return nullptr;
  }
  return bytes;
}

// Reads the 16-byte name field of the member that starts here and steps back to it: 1
// when it was read, 0 at the end of the archive, -1 when reading or seeking fails.
static int peek_member_name (zib_file *archive, char field[16])
{
  // Lets a reader choose by name and then parse the member from its start. An archive that holds
  // nothing after its magic gives 0, which is not a failure.
  size_t got = zib_read_bytes(field, 1, 16, archive);
  if (got == 0)
    return 0;
  if (got < 16 || zib_seek_file(archive, -16, 1) != 0)
    return -1;
  return 1;
}

// The names of the sorted-entries map, with and without the slash.
static bool is_sorted_map_name (const char field[16])
{
  return name_field_is(field, "__.SYMDEF       ") || name_field_is(field, "__.SYMDEF/      ");
}

// Reads the symbol map member that starts here: its bytes (one zero byte behind them) and,
// through "size", its size.  Null with zib_err_bad_archive when it is shorter than
// "minimum" bytes, or with the error of the header or contents reader that failed.
static uint8_t *read_map_member (zib_file *archive, zib_size minimum, zib_size *size)
{
  zib_member_header *header = zib_archive_read_member_header(archive);
  if (!header)
    return nullptr;
  // The minimum covers the fixed words of a map form, so the decoders can fetch them and subtract
  // them from the size without a further check.
  if (header->size < minimum) {
    zib_record_error(zib_err_bad_archive);
    return nullptr;
  }
  *size = header->size;
  return read_member_contents(archive, header->size, 1);
}

// Zeroed room for "count" map entries (at least one), or null when the pool is out.
static zib_symbol_map_entry *new_map_entries (zib_file *archive, uint32_t count)
{
  // Asking for at least one entry keeps an empty map apart from a failure, since null then means
  // the pool had no room.
  return static_cast<zib_symbol_map_entry *>(
    zib_pool_alloc_zeroed(archive, (count ? count : 1) * sizeof(zib_symbol_map_entry)));
}

// Fills "map" from "count" 8-byte entries (name offset into "strings", member position;
// header byte order).  An offset past the "strings_size" bytes gives the empty name.
static void decode_offset_entries (const zib_format_vector *v, const uint8_t *entries,
                                   uint32_t count, const char *strings, uint32_t strings_size,
                                   zib_symbol_map_entry *map)
{
  // Names are not copied: they point into the string bytes read with the map. The zero byte that
  // read_map_member adds behind the contents ends a last name that lacks its own NUL.
  for (uint32_t i = 0; i < count; i++) {
    uint32_t name = v->header_fetch_u32(entries + 8 * i);
    map[i].name = name < strings_size ? strings + name : "";
    map[i].member_position = v->header_fetch_u32(entries + 8 * i + 4);
  }
}

// Decodes a big-endian count, that many big-endian member positions and then the names one after
// another in the same order. With a size of 30 and a count of 2, the positions take bytes 4 to 11
// and the names the 18 bytes from 12 on.
static bool read_coff_map (zib_file *archive, zib_archive_data *data)
{
  zib_size size;
  uint8_t *bytes = read_map_member(archive, 4, &size);
  if (!bytes)
    return false;
  uint32_t count = zib_fetch_be32(bytes);
  bool little = false;
  // The product is formed in 64 bits, because a count of 0x40000000 times 4 would be 0 in 32 bits
  // and pass.
  if (uint64_t(count) * 4 > size - 4) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  uint32_t strings = size - 4 - 4 * count;
  // For this architecture an unexpectedly large string area makes the reader try the count in the
  // other byte order. In a 2097152-byte map, count bytes 00 01 00 00 read as 65536 and leave
  // 1835004 string bytes, above 0xfffff. Read the other way the count is 256, which fits, so the
  // positions are taken as little-endian too.
  if (strings > 0xfffff && archive->arch->arch == 4
      && archive->vector->format_family == zib_family_coff) {
    uint32_t swapped = zib_fetch_le32(bytes);
    if (uint64_t(swapped) * 4 <= size - 4) {
      count = swapped;
      strings = size - 4 - 4 * count;
      little = true;
    }
  }
  zib_symbol_map_entry *map = new_map_entries(archive, count);
  if (!map)
    return false;
  const char *names = reinterpret_cast<const char *>(bytes + 4 + 4 * count);
  const char *names_end = names + strings;
  // Names have no offsets in this form, so entry i gets the i-th string. When the strings run out
  // early the remaining entries get the empty name and keep their positions.
  const char *at = names;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t *word = bytes + 4 + 4 * i;
    map[i].member_position = little ? zib_fetch_le32(word) : zib_fetch_be32(word);
    map[i].name = at < names_end ? at : "";
    if (at < names_end)
      at += strnlen(at, size_t(names_end - at)) + 1;
  }
  // The record is changed only after the whole map is decoded, so a failure above leaves its
  // former map and count untouched.
  data->map = map;
  data->map_count = count;
  return true;
}

// Decodes a word with the byte length of the entries, the 8-byte entries, a word before the
// strings, and the strings. If the first word is 16 there are 2 entries, and the strings begin at
// 4 + 16 + 4 = 24.
static bool read_sorted_map (zib_file *archive, zib_archive_data *data)
{
  zib_size size;
  uint8_t *bytes = read_map_member(archive, 8, &size);
  if (!bytes)
    return false;
  const zib_format_vector *v = archive->vector;
  uint32_t count = v->header_fetch_u32(bytes) / 8;
  // Two words besides the entries must fit. read_map_member has ensured at least 8 bytes, so the
  // subtraction cannot go below zero.
  if (uint64_t(count) * 8 > size - 4 - 4) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  const char *strings = reinterpret_cast<const char *>(bytes + 4 + 8 * count + 4);
  // The string area is measured from the member's size, not from the word stored in front of it,
  // so name offsets are bounded by bytes that were really read. A size of 40 with 2 entries leaves
  // 16.
  uint32_t strings_size = size - 8 - 8 * count;
  zib_symbol_map_entry *map = new_map_entries(archive, count);
  if (!map)
    return false;
  decode_offset_entries(v, bytes + 4, count, strings, strings_size, map);
  data->map = map;
  data->map_count = count;
  return true;
}

// Expects the file to stand at the first member. It picks the decoder by the member's name, then
// moves first_member past the map, which zib_archive_read_long_names relies on.
bool zib_archive_read_armap (zib_file *archive)
{
  zib_archive_data *data = archive_of(archive);
  char field[16];
  int got = peek_member_name(archive, field);
  if (got <= 0)
    return got == 0;
  bool ok;
  if (is_sorted_map_name(field)) {
    ok = read_sorted_map(archive, data);
  } else if (name_field_is(field, "/               ")) {
    ok = read_coff_map(archive, data);
  } else if (name_field_is(field, "/SYM64/         ")) {
    zib_record_error(zib_err_wrong_format);
    return false;
  } else {
    // The archive starts with some other member. That is no error, and first_member keeps its
    // value, so the member is not skipped.
    archive->has_symbol_map = false;
    return true;
  }
  if (!ok)
    return false;
  // The decoder has read the map's contents to their end, so the position is where the next member
  // begins, apart from the padding byte of an odd size: 97 becomes 98.
  data->first_member = round_even(zib_file_position(archive));
  // A second "/" member directly after the map is skipped too.
  char next[60];
  // The blank after the slash tells a second map from the long-name table "//" and from a
  // reference like "/20". If this read or seek fails, the position found above simply stands.
  if (zib_seek_file(archive, data->first_member, 0) == 0
      && zib_read_bytes(next, 1, 60, archive) == 60 && next[0] == '/' && next[1] == ' ') {
    long size = 0;
    // The step covers the header, the contents and the padding: from 98 with a size of 41, 98 + 60
    // + 41 is 199, which is rounded up to 200.
    if (field_number(next + 48, 10, 10, &size))
      data->first_member = uint32_t((uint64_t(data->first_member) + size + 60 + 1) & ~uint64_t(1));
  }
  archive->has_symbol_map = true;
  return true;
}

// ============================================================================================
// The long-name table
// ============================================================================================

bool zib_archive_read_long_names (zib_file *archive)
{
  // Has to run after the map reader, because it looks for the table exactly at first_member.
  zib_archive_data *data = archive_of(archive);
  if (zib_seek_file(archive, data->first_member, 0) != 0)
    return false;
  char field[16];
  // Fewer than 16 bytes left means there is no further member, which is a valid archive without a
  // table.
  if (zib_read_bytes(field, 1, 16, archive) < 16)
    return true;
  if (zib_seek_file(archive, -16, 1) != 0)
    return false;
  if (!name_field_is(field, "//              ") && !name_field_is(field, "ARFILENAMES/    ")) {
    data->long_names = nullptr;
    return true;
  }
  zib_member_header *header = zib_archive_read_member_header(archive);
  if (!header)
    return false;
  uint8_t *table = read_member_contents(archive, header->size, 1);
  if (!table) {
    data->long_names = nullptr;
    return false;
  }
  // Ends the names in place, so the offsets stored in member headers stay right. In
  // "foo.o/\nbar.o/\n" the slash at 5 becomes NUL and the second name still starts at 7. Names
  // ended by a bare newline work as well, since the newline itself then becomes NUL.
  for (uint32_t i = 0; i < header->size; i++) {
    if (table[i] == '\\')
      table[i] = '/';
    if (table[i] == '\n') {
      if (i > 0 && table[i - 1] == '/')
        table[i - 1] = 0;
      else
        table[i] = 0;
    }
  }
  data->long_names = reinterpret_cast<char *>(table);
  data->long_names_size = header->size;
  // Ordinary members begin behind the table, so a walk through the archive meets neither the map
  // nor the names.
  data->first_member = round_even(zib_file_position(archive));
  return true;
}

// ============================================================================================
// Recognition
// ============================================================================================

const zib_format_vector *zib_archive_recognize (zib_file *file)
{
  char magic[8];
  if (zib_read_bytes(magic, 1, 8, file) != 8) {
    short_read(zib_err_wrong_format);
    return nullptr;
  }
  if (memcmp(magic, "!<arch>\n", 8) != 0 && memcmp(magic, "!<bout>\n", 8) != 0)
    return nullptr;
  // The file may be under trial for several formats, so the value found here is kept and put back
  // on refusal.
  void *saved = file->format_data;
  zib_archive_data *data = archive_new_data(file);
  if (!data)
    return nullptr;
  file->format_data = data;
  // Undoes the trial: members opened through the new record are closed, the record leaves the list
  // and format_data gets its old value. A system error stays as the reported error, and others
  // become zib_err_wrong_format.
  auto refuse = [&] () -> const zib_format_vector * {
    archive_forget(data);
    file->format_data = saved;
    short_read(zib_err_wrong_format);
    return nullptr;
  };
  // The order matters, because the table is looked for at the position the map reader leaves in
  // first_member.
  if (!file->vector->read_armap(file) || !file->vector->read_long_names(file))
    return refuse();
  // Without a symbol map the members are not examined, and the archive is accepted for the vector
  // under trial.
  if (!file->has_symbol_map)
    return file->vector;
  // An archive with a map but no readable first member is still accepted. A member opened here
  // stays in the cache, so a later walk gets the same file.
  zib_file *first = zib_open_next_member(file, nullptr);
  if (!first)
    return file->vector;
  // A first member that is an object of another format, or that could be an object of
  // several, means the archive is not of this format.
  first->format_defaulted = false;
  bool object = zib_identify_format(first, zib_kind_object);
  // A first member that is no object at all, such as a text file, does not count against the
  // format, as long as the failure was not an ambiguous match.
  if ((object && first->vector != file->vector)
      || (!object && zib_last_error() == zib_err_ambiguous)) {
    zib_record_error(zib_err_wrong_format);
    return refuse();
  }
  return file->vector;
}

// ============================================================================================
// Opening members
// ============================================================================================

zib_file *zib_archive_new_member (zib_file *archive) { return zib_new_member_record(archive); }

// Returns the member whose header is at "position", opening it at most once while it stays open,
// so repeated lookups through the map or a walk give the same file.
zib_file *zib_archive_member_at (zib_file *archive, uint32_t position)
{
  zib_archive_data *data = archive_of(archive);
  zib_archive_cache_entry **tail = &data->cache;
  for (zib_archive_cache_entry *e = data->cache; e; e = e->next) {
    if (e->position == position && e->member)
      return e->member;
    // After the loop this addresses the last null link, where a new entry is attached without a
    // second walk. Entries of closed members are passed over but keep their place.
    tail = &e->next;
  }
  if (zib_seek_file(archive, position, 0) != 0)
    return nullptr;
  zib_member_header *header = archive->vector->read_member_header(archive);
  if (!header)
    return nullptr;
  zib_file *member = zib_new_member_record(archive);
  if (!member)
    return nullptr;
  // The header reader has left the file at the contents, behind a "#1/" name if there is one, so
  // this offset fits header->size in both cases.
  member->origin = zib_file_position(archive);
  member->member_header = header;
  member->filename = header->name;
  auto *entry = static_cast<zib_archive_cache_entry *>(
    zib_pool_alloc_zeroed(archive, sizeof(zib_archive_cache_entry)));
  if (!entry) {
    // The member is not in the cache yet, so nothing else would close it.
    zib_close_without_writing(member);
    return nullptr;
  }
  entry->position = position;
  entry->member = member;
  *tail = entry;
  return member;
}

// Finds the next header from the previous member alone: with contents at 68 and a size of 13 they
// end at 81, so the header is at 82. At the end of the archive the header read fails, and null
// comes back with that error recorded.
zib_file *zib_archive_next_member (zib_file *archive, zib_file *previous)
{
  zib_archive_data *data = archive_of(archive);
  uint32_t position = data->first_member;
  if (previous)
    position = round_even(uint64_t(previous->origin) + previous->member_header->size);
  return zib_archive_member_at(archive, position);
}

zib_file *zib_open_next_member (zib_file *archive, zib_file *previous)
{
  // Members can be walked in a file already recognised as an archive and not opened just for
  // writing. The last test keeps the functions behind the vector from working without a record.
  if (archive->format_kind != zib_kind_archive || archive->direction == zib_direction_write
      || !archive->format_data) {
    zib_record_error(zib_err_bad_operation);
    return nullptr;
  }
  return archive->vector->next_archived_file(archive, previous);
}

zib_file *zib_archive_member_at_index (zib_file *archive, uint32_t index)
{
  zib_archive_data *data = archive_of(archive);
  // The index is one returned by zib_archive_next_map_entry. An archive without a map has a count
  // of 0, so it is refused here too.
  if (!data || index >= data->map_count) {
    zib_record_error(zib_err_bad_operation);
    return nullptr;
  }
  return zib_archive_member_at(archive, data->map[index].member_position);
}

long zib_archive_next_map_entry (zib_file *archive, long index, zib_symbol_map_entry **entry)
{
  zib_archive_data *data = archive->format_kind == zib_kind_archive ? archive_of(archive) : nullptr;
  if (!data || !archive->has_symbol_map) {
    zib_record_error(zib_err_bad_operation);
    return -1;
  }
  // A negative index starts the walk and the returned index continues it. The end gives -1 with no
  // error recorded, while a file without a map gives -1 with zib_err_bad_operation.
  long next = index < 0 ? 0 : index + 1;
  if (next >= long(data->map_count))
    return -1;
  *entry = &data->map[next];
  return next;
}

bool zib_archive_set_members (zib_file *archive, zib_file *first_member)
{
  archive->first_member = first_member;
  return true;
}

// ============================================================================================
// Member status
// ============================================================================================

// Reads one numeric field of a member header: false when it holds no digits.
static bool zib_header_field (const char *field, size_t width, int base, long *value)
{
  // More lenient than field_number: what follows the digits is ignored and a negative value
  // passes. The widths used below are at most 12, so the 15 bytes that fit are enough.
  char text[16];
  size_t n = width < sizeof text - 1 ? width : sizeof text - 1;
  for (size_t i = 0; i < n; i++)
    text[i] = field[i];
  text[n] = 0;
  char *end;
  *value = strtol(text, &end, base);
  return end != text;
}

// Fills in the date, owner, group, mode and size, and leaves the other fields of "status" as the
// caller had them.
int zib_archive_member_stat (zib_file *member, struct stat *status)
{
  zib_member_header *header = member->member_header;
  if (!header) {
    zib_record_error(zib_err_bad_operation);
    return -1;
  }
  const char *raw = header->raw;
  long date, uid, gid, mode;
  if (!zib_header_field(raw + 16, 12, 10, &date) || !zib_header_field(raw + 28, 6, 10, &uid)
      || !zib_header_field(raw + 34, 6, 10, &gid) || !zib_header_field(raw + 40, 8, 8, &mode))
    return -1;
  status->st_mtime = date;
  status->st_uid = uid_t(uid);
  status->st_gid = gid_t(gid);
  status->st_mode = mode_t(mode);
  // Taken from the parsed size and not from the raw field, which for a "#1/" member also counts
  // the name.
  status->st_size = off_t(header->size);
  return 0;
}



// ============================================================================================
// Writing
// ============================================================================================

// The part of a path after its last '/'.
static const char *zib_member_name_tail (const char *path)
{
  const char *slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Copies "name" (of "length" bytes) into a header's name field, followed by the pad
// character when it is shorter than the limit, or exactly as long and the limit is at
// most 15.
static void put_member_name (zib_file *archive, char *field, const char *name, size_t length)
{
  // The caller must pass a length within the name limit, since nothing is cut here. With a pad
  // character of '/', "foo.o" becomes "foo.o/" and blanks.
  unsigned width = archive->vector->archive_name_limit;
  memset(field, ' ', 16);
  memcpy(field, name, length);
  // With a limit of 16 a 16-byte name fills the field and there is no byte left for a pad
  // character.
  if (length < width || (length == width && width <= 15))
    field[length] = archive->vector->archive_pad_char;
}

// Fits a name by dropping what exceeds the limit, so two long names with the same beginning get
// the same field. This is the form for archives flagged ZIB_TRADITIONAL_FORMAT.
static void zib_archive_cut_member_name (zib_file *archive, const char *path, char *field)
{
  unsigned width = archive->vector->archive_name_limit;
  const char *tail = zib_member_name_tail(path);
  size_t length = strlen(tail);
  if (length > width)
    length = width;
  memset(field, ' ', 16);
  memcpy(field, tail, length);
  if (length < width)
    field[length] = archive->vector->archive_pad_char;
}

void zib_archive_shorten_name (zib_file *archive, const char *path, char *field)
{
  if (archive->file_flags & ZIB_TRADITIONAL_FORMAT) {
    zib_archive_cut_member_name(archive, path, field);
    return;
  }
  const char *tail = zib_member_name_tail(path);
  size_t length = strlen(tail);
  if (length > archive->vector->archive_name_limit)
    return;   // left to the long-name table
  put_member_name(archive, field, tail, length);
}

// Prints a value into a header field of "width" bytes, never past it.
static void put_field (char *raw, size_t at, size_t width, const char *format, long value)
{
  // Formatting goes through a buffer because snprintf adds a NUL, which must not land in the next
  // field. A text longer than the field loses its last digits.
  char text[32];
  int n = snprintf(text, sizeof text, format, value);
  memcpy(raw + at, text, size_t(n) < width ? size_t(n) : width);
}

static zib_member_header *zib_member_header_from_path (zib_file *archive, const char *path)
{
  struct stat status;
  if (stat(path, &status) != 0) {
    zib_record_error(zib_err_syscall);
    return nullptr;
  }
  auto *header = static_cast<zib_member_header *>(
    zib_pool_alloc_zeroed(archive, sizeof(zib_member_header)));
  if (!header)
    return nullptr;
  char *raw = header->raw_header;
  // Header fields are padded with blanks, and the name field stays blank here until the vector's
  // shorten_member_name or the long-name pass fills it.
  memset(raw, ' ', 60);
  put_field(raw, 16, 12, "%-12ld", long(status.st_mtime));
  put_field(raw, 28, 6, "%ld", long(status.st_uid));
  put_field(raw, 34, 6, "%ld", long(status.st_gid));
  put_field(raw, 40, 8, "%-8lo", long(status.st_mode));
  put_field(raw, 48, 10, "%-10ld", long(status.st_size));
  raw[58] = 0x60;
  raw[59] = 0x0a;
  header->raw = raw;
  header->size = zib_size(status.st_size);
  // This points into "path" and is no copy, so the path must outlive the header.
  header->name = zib_member_name_tail(path);
  return header;
}

// Works in two passes over the members: the first adds up the table's size and corrects short
// names in the headers, the second fills the table and writes the references. Both must pick the
// same members, or the text would not fit the space allocated.
static bool zib_archive_make_long_names (zib_file *archive, bool trailing_slash, char **table,
                                         zib_size *table_size)
{
  unsigned width = archive->vector->archive_name_limit;
  bool traditional = archive->file_flags & ZIB_TRADITIONAL_FORMAT;
  uint64_t size = 0;
  for (zib_file *m = archive->first_member; m; m = m->next_member) {
    const char *tail = zib_member_name_tail(m->filename);
    size_t length = strlen(tail);
    if (traditional && length > width)
      length = width;
    if (length > width) {
      size += length + 1 + (trailing_slash ? 1 : 0);
      continue;
    }
    char *field = m->member_header->raw_header;
    // A member taken from another archive brings its old header, perhaps with a reference into
    // that archive's table or a different pad character. Such a field is rewritten, and one that
    // already matches is left alone.
    bool differs = memcmp(field, tail, length) != 0
                   || (length <= 15 && field[length] != archive->vector->archive_pad_char);
    if (differs)
      put_member_name(archive, field, tail, length);
  }
  *table = nullptr;
  *table_size = 0;
  // No name was too long, so the caller gets a null table of size 0 and writes no "//" member. In
  // traditional format this is always the way out, as names are cut to the limit first.
  if (size == 0)
    return true;
  auto *text = static_cast<char *>(zib_pool_alloc(archive, size_t(size)));
  if (!text)
    return false;
  size_t at = 0;
  for (zib_file *m = archive->first_member; m; m = m->next_member) {
    const char *tail = zib_member_name_tail(m->filename);
    size_t length = strlen(tail);
    if (length <= width || traditional)
      continue;
    char *field = m->member_header->raw_header;
    memset(field, ' ', width);
    field[0] = archive->vector->archive_pad_char;
    char number[16];
    // The reference is the offset where the name starts. An 18-byte name takes 20 bytes with its
    // slash and newline, so the first two references are "/0" and "/20" when the pad character is
    // '/'.
    int n = snprintf(number, sizeof number, "%-d", int(at));
    memcpy(field + 1, number, size_t(n) < width - 1 ? size_t(n) : width - 1);
    memcpy(text + at, tail, length);
    at += length;
    if (trailing_slash)
      text[at++] = '/';
    text[at++] = '\n';
  }
  *table = text;
  *table_size = zib_size(at);
  return true;
}

bool zib_archive_build_long_names (zib_file *archive, char **table, zib_size *table_size)
{
  return zib_archive_make_long_names(archive, true, table, table_size);
}

bool zib_archive_build_long_names_plain (zib_file *archive, char **table, zib_size *table_size)
{
  return zib_archive_make_long_names(archive, false, table, table_size);
}

static bool write_all (zib_file *file, const void *data, size_t size)
{
  return zib_write_bytes(data, 1, size, file) == size;
}

bool zib_archive_emit_symbol_map (zib_file *archive, zib_size long_names_size,
                                  zib_map_build_entry *entries, uint32_t count,
                                  zib_size string_bytes)
{
  // Counts the count word, one word per entry and the names with their NULs. Two entries with 9
  // bytes of names make 4 + 8 + 9 = 21, so one padding byte follows and the header says 22.
  uint64_t map_size = 4 + 4 * uint64_t(count) + string_bytes;
  bool odd = map_size & 1;
  char raw[60];
  memset(raw, ' ', 60);
  raw[0] = '/';
  put_field(raw, 16, 12, "%ld", long(time(nullptr)));
  put_field(raw, 28, 6, "%d", 0);
  put_field(raw, 34, 6, "%d", 0);
  put_field(raw, 40, 8, "%-7o", 0);
  put_field(raw, 48, 10, "%-10ld", long(map_size + (odd ? 1 : 0)));
  raw[58] = 0x60;
  raw[59] = 0x0a;
  if (!write_all(archive, raw, 60))
    return false;
  std::vector<uint8_t> words(4 + 4 * size_t(count));
  zib_store_be32(words.data(), count);
  // Position of the first ordinary member's header, behind the magic, the map and the long-name
  // member. For the 22-byte map without long names it is 8 + 60 + 22 = 90. "long_names_size" must
  // already include that member's header and padding.
  uint64_t offset = 8 + 60 + map_size + (odd ? 1 : 0) + long_names_size;
  uint32_t e = 0;
  // The entries must be grouped in member order, as zib_archive_collect_symbols builds them, since
  // this is one forward walk over both lists. A member without entries still moves the offset on.
  for (zib_file *m = archive->first_member; m && e < count; m = m->next_member) {
    while (e < count && entries[e].member == m)
      zib_store_be32(&words[4 + 4 * size_t(e++)], uint32_t(offset));
    offset = round_even(offset + 60 + m->member_header->size);
  }
  if (!write_all(archive, words.data(), words.size()))
    return false;
  for (uint32_t i = 0; i < count; i++)
    if (!write_all(archive, entries[i].name, strlen(entries[i].name) + 1))
      return false;
  // The byte written is the NUL that ends the empty literal.
  return !odd || write_all(archive, "", 1);
}

// Builds the symbol map of the members that are objects with symbols and writes it.
static bool zib_archive_collect_symbols (zib_file *archive, zib_size long_names_size)
{
  // The whole space of the "//" member, which zib_archive_emit writes after the map: a 21-byte
  // table takes 21 + 60 = 81, rounded up to 82.
  uint32_t long_part = long_names_size ? round_even(long_names_size + 60) : 0;
  // Leading members of this name are dropped from the list, so an old map is not carried along as
  // an ordinary member beside the new one.
  while (archive->first_member && strcmp(archive->first_member->filename, "__.SYMDEF") == 0)
    archive->first_member = archive->first_member->next_member;
  void *mark = zib_pool_alloc(archive, 1);
  if (!mark)
    return false;
  std::vector<zib_map_build_entry> entries;
  entries.reserve(1024);
  std::vector<zib_symbol *> symbols;
  uint64_t string_bytes = 0;
  bool ok = true;
  for (zib_file *m = archive->first_member; m && ok; m = m->next_member) {
    // Members of other kinds and objects without symbols add no entries, but they remain in the
    // archive.
    if (!zib_identify_format(m, zib_kind_object) || !(m->file_flags & ZIB_HAS_SYMS))
      continue;
    long bound = m->vector->symtab_bound(m);
    if (bound < 0) {
      ok = false;
      break;
    }
    // The bound is in bytes, the vector in pointers. The buffer is shared by the members and only
    // grows, so its size follows the largest symbol table.
    if (symbols.size() < size_t(bound) / sizeof(zib_symbol *) + 1)
      symbols.resize(size_t(bound) / sizeof(zib_symbol *) + 1);
    long count = m->vector->read_symtab(m, symbols.data());
    if (count < 0) {
      ok = false;
      break;
    }
    for (long i = 0; i < count; i++) {
      zib_symbol *s = symbols[size_t(i)];
      // The map is there to find the member that defines a name, so local symbols are left out,
      // and so are references to undefined ones. Common symbols count as definitions.
      bool wanted = (s->flags & (ZIB_SYM_GLOBAL | ZIB_SYM_WEAK | ZIB_SYM_INDIRECT))
                    || (s->section && (s->section->flags & ZIB_SEC_IS_COMMON));
      if (!wanted || s->section == &zib_und_section)
        continue;
      size_t length = strlen(s->name);
      // The name is copied into the archive's pool because the member's cached data is dropped
      // before the map is written.
      auto *name = static_cast<char *>(zib_pool_alloc(archive, length + 1));
      if (!name) {
        ok = false;
        break;
      }
      memcpy(name, s->name, length + 1);
      // The offset is the total before this name is added: "a" and "bc" get 0 and 2, and the total
      // is then 5 with both NULs.
      entries.push_back({ name, m, uint32_t(string_bytes) });
      string_bytes += length + 1;
    }
    if (ok && !m->vector->free_cached_data(m))
      ok = false;
  }
  if (ok)
    ok = archive->vector->emit_symbol_map(archive, long_part, entries.data(),
                                          uint32_t(entries.size()), zib_size(string_bytes));
  // The entries' names come from the pool after this mark and are needed until the map is written,
  // so the release comes last. It is reached on failure too.
  zib_pool_release(archive, mark);
  return ok;
}

// Writes the magic, the symbol map, the long-name table and the members, in that order. Names and
// headers are settled before the first byte goes out, because the map holds positions that depend
// on the sizes of everything in front of the members.
bool zib_archive_emit (zib_file *archive)
{
  bool want_map = false;
  for (zib_file *m = archive->first_member; m; m = m->next_member) {
    // The contents are read from the member below, so one that is open for writing is refused.
    if (m->direction == zib_direction_write || m->direction == zib_direction_both) {
      zib_record_error(zib_err_bad_operation);
      return false;
    }
    // A member that came out of an archive keeps its header. One from the file system gets a
    // header made from its status, with the name filled in by the vector.
    if (!m->member_header) {
      m->member_header = zib_member_header_from_path(archive, m->filename);
      if (!m->member_header)
        return false;
      archive->vector->shorten_member_name(archive, m->filename, m->member_header->raw_header);
    }
    // One object is enough to ask for a map, and after that no further member is examined here. An
    // archive without objects gets no map even if the flag is set.
    if (archive->has_symbol_map && !want_map && zib_identify_format(m, zib_kind_object))
      want_map = true;
  }
  char *table = nullptr;
  zib_size table_size = 0;
  // Must come before the map is written, since the table's size shifts each member position the
  // map stores.
  if (!archive->vector->build_long_names(archive, &table, &table_size))
    return false;
  if (zib_seek_file(archive, 0, 0) != 0 || !write_all(archive, "!<arch>\n", 8))
    return false;
  if (want_map && !zib_archive_collect_symbols(archive, table_size))
    return false;
  if (table_size) {
    char raw[60];
    memset(raw, ' ', 60);
    memcpy(raw, "//", 2);
    put_field(raw, 48, 10, "%-10d", long(round_even(table_size)));
    raw[58] = 0x60;
    raw[59] = 0x0a;
    if (!write_all(archive, raw, 60) || !write_all(archive, table, table_size)
        || ((table_size & 1) && !write_all(archive, "\n", 1)))
      return false;
  }
  std::vector<uint8_t> block(8192);
  for (zib_file *m = archive->first_member; m; m = m->next_member) {
    char raw[60];
    memcpy(raw, m->member_header->raw_header, 60);
    // Headers must be plain text, so NULs left in a field are written as blanks. This is done on a
    // copy, and the member's own header is not changed.
    for (char &c : raw)
      if (c == 0)
        c = ' ';
    if (!write_all(archive, raw, 60) || zib_seek_file(m, 0, 0) != 0)
      return false;
    // Copies in pieces of at most 8192 bytes: 20000 bytes go out as 8192, 8192 and 3616. A member
    // shorter than its header states ends the writing with an error.
    zib_size left = m->member_header->size;
    while (left) {
      size_t piece = left < block.size() ? left : block.size();
      if (zib_read_bytes(block.data(), 1, piece, m) != piece) {
        short_read(zib_err_bad_archive);
        return false;
      }
      if (!write_all(archive, block.data(), piece))
        return false;
      left -= zib_size(piece);
    }
    // The padding newline keeps the next header at an even offset. It is not counted in the
    // member's size, and readers step over it by rounding.
    if ((m->member_header->size & 1) && !write_all(archive, "\n", 1))
      return false;
  }
  // A rewritten date is itself a write that can move the file's modification time, so the check is
  // repeated. After five tries the archive is accepted as it is.
  if (want_map)
    for (int tries = 0; tries < 5 && !archive->vector->refresh_armap_time(archive); tries++)
      ZIB_MESSAGE("Warning: writing archive was slow: rewriting timestamp\n");
  return true;
}

// ============================================================================================
// Variants no vector of this configuration uses
// ============================================================================================

// The raw 60-byte header of a member file's status (null when it cannot be examined).
const char *zib_raw_member_header_from_path (zib_file *archive, const char *path)
{
  zib_member_header *header = zib_member_header_from_path(archive, path);
  return header ? header->raw : nullptr;
}

// Copies at most the limit of the last path component and, when the name was cut and
// ends in ".o", keeps ".o" as the last two bytes; the pad character follows a result of
// at most 15 bytes.
void zib_archive_cut_member_name_keep_o (zib_file *archive, const char *path, char *field)
{
  unsigned width = archive->vector->archive_name_limit;
  const char *tail = zib_member_name_tail(path);
  size_t length = strlen(tail);
  memset(field, ' ', 16);
  size_t copied = length < width ? length : width;
  memcpy(field, tail, copied);
  // With a limit of 15, "averylongfilename.o" is first cut to "averylongfilena", and its last two
  // bytes are then overwritten to give "averylongfile.o".
  if (copied < length && length >= 2 && strcmp(tail + length - 2, ".o") == 0 && copied >= 2) {
    field[copied - 2] = '.';
    field[copied - 1] = 'o';
  }
  if (copied <= 15)
    field[copied] = archive->vector->archive_pad_char;
}

// The "/" map with a 16-bit entry count (header byte order), a 32-bit string size, the
// strings, then 8-byte entries (name offset, member position).
static bool read_short_count_map (zib_file *archive, zib_archive_data *data)
{
  zib_size size;
  uint8_t *bytes = read_map_member(archive, 6, &size);
  if (!bytes)
    return false;
  const zib_format_vector *v = archive->vector;
  uint32_t count = v->header_fetch_u16(bytes);
  uint32_t strings_size = v->header_fetch_u32(bytes + 2);
  // The first test bounds the entries and the second the strings and entries together, both in 64
  // bits. With 2 entries and 10 string bytes the map needs 6 + 10 + 16 = 32 bytes.
  if (uint64_t(count) * 8 > size - 2
      || uint64_t(strings_size) + 6 + 8 * uint64_t(count) > size) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  const char *strings = reinterpret_cast<const char *>(bytes + 6);
  // The entries follow the strings directly, so their place depends on the stored string size,
  // which the test above has bounded.
  const uint8_t *entries = bytes + 6 + strings_size;
  zib_symbol_map_entry *map = new_map_entries(archive, count);
  if (!map)
    return false;
  decode_offset_entries(v, entries, count, strings, strings_size, map);
  data->map = map;
  data->map_count = count;
  return true;
}

// Reads a map in the short-count form ("__.SYMDEF" maps as usual).
bool zib_archive_read_armap_short_count (zib_file *archive)
{
  // Keeps to the same contract as zib_archive_read_armap: the file stands at the first member on
  // entry, and first_member is past the map afterwards. Here a second "/" member is not skipped.
  zib_archive_data *data = archive_of(archive);
  char field[16];
  int got = peek_member_name(archive, field);
  if (got <= 0)
    return got == 0;
  bool ok;
  if (is_sorted_map_name(field)) {
    ok = read_sorted_map(archive, data);
  } else if (name_field_is(field, "/               ")) {
    ok = read_short_count_map(archive, data);
  } else {
    archive->has_symbol_map = false;
    return true;
  }
  if (!ok)
    return false;
  data->first_member = round_even(zib_file_position(archive));
  archive->has_symbol_map = true;
  return true;
}

// The sorted-entries map "__.SYMDEF", dated the archive's modification time plus 60.
bool zib_archive_emit_bsd_map (zib_file *archive, zib_size long_names_size,
                               zib_map_build_entry *entries, uint32_t count,
                               zib_size string_bytes)
{
  zib_archive_data *data = archive_of(archive);
  struct stat status;
  // The extra minute leaves time to write the rest of the archive before the file becomes newer
  // than its map. zib_archive_refresh_bsd_map_time moves the date on if that was not enough.
  int64_t stamp = (zib_stat_file(archive, &status) == 0 ? int64_t(status.st_mtime) : 0) + 60;
  data->map_timestamp = stamp;
  // The map is the first member and the date field begins 16 bytes into its header, so the date
  // can later be overwritten at offset 24.
  data->map_date_offset = 8 + 16;
  uint32_t padded_strings = round_even(string_bytes);
  // The 8 covers the two length words. Two entries with 9 bytes of names, padded to 10, make 16 +
  // 10 + 8 = 34, which is even, so no padding is needed behind the member.
  uint64_t map_size = 8 * uint64_t(count) + padded_strings + 8;
  char raw[60];
  memset(raw, ' ', 60);
  memcpy(raw, "__.SYMDEF", 9);
  put_field(raw, 16, 12, "%ld", long(stamp));
  put_field(raw, 28, 6, "%ld", 666);
  put_field(raw, 34, 6, "%ld", 42);
  put_field(raw, 48, 10, "%-10ld", long(map_size));
  raw[58] = 0x60;
  raw[59] = 0x0a;
  if (!write_all(archive, raw, 60))
    return false;
  const zib_format_vector *v = archive->vector;
  std::vector<uint8_t> words(4 + 8 * size_t(count) + 4);
  // The first word is the byte length of the entries and not their number, which is why
  // read_sorted_map divides it by 8.
  v->header_store_32(words.data(), 8 * count);
  uint64_t offset = 8 + 60 + map_size + long_names_size;
  uint32_t e = 0;
  // As in the "/" form, the entries must follow the member order. The words are written through
  // the vector, so they take the target's header byte order.
  for (zib_file *m = archive->first_member; m && e < count; m = m->next_member) {
    for (; e < count && entries[e].member == m; e++) {
      v->header_store_32(&words[4 + 8 * size_t(e)], entries[e].name_offset);
      v->header_store_32(&words[8 + 8 * size_t(e)], uint32_t(offset));
    }
    offset = round_even(offset + 60 + m->member_header->size);
  }
  v->header_store_32(&words[4 + 8 * size_t(count)], padded_strings);
  if (!write_all(archive, words.data(), words.size()))
    return false;
  for (uint32_t i = 0; i < count; i++)
    if (!write_all(archive, entries[i].name, strlen(entries[i].name) + 1))
      return false;
  return padded_strings == string_bytes || write_all(archive, "", 1);
}

// Makes the map's date newer than the archive's modification time: true when it is (or
// cannot be made so), false after rewriting it (check again).
bool zib_archive_refresh_bsd_map_time (zib_file *archive)
{
  zib_archive_data *data = archive_of(archive);
  struct stat status;
  // Pending output has to reach the file first, or the modification time would not yet reflect it.
  zib_flush_file(archive);
  if (zib_stat_file(archive, &status) != 0) {
    ZIB_MESSAGE("Reading archive file mod timestamp: %s", zib_error_text(zib_err_syscall));
    return true;
  }
  // With a map date of 1060, a modification time of 1000 passes. A time of 1100 moves the date to
  // 1160 and leads to another check.
  if (int64_t(status.st_mtime) <= data->map_timestamp)
    return true;
  data->map_timestamp = int64_t(status.st_mtime) + 60;
  // The full 12-byte field is written, padded with blanks, so no digit of the old date can remain.
  char field[12];
  memset(field, ' ', sizeof field);
  char text[24];
  int n = snprintf(text, sizeof text, "%ld", long(data->map_timestamp));
  memcpy(field, text, size_t(n) < sizeof field ? size_t(n) : sizeof field);
  // The offset and the date come from the record filled by zib_archive_emit_bsd_map, which must
  // have written the map before.
  if (zib_seek_file(archive, data->map_date_offset, 0) != 0
      || !write_all(archive, field, sizeof field)) {
    ZIB_MESSAGE("Writing updated armap timestamp: %s", zib_error_text(zib_err_syscall));
    return true;
  }
  return false;
}
