// zib/libzib.cpp: byte-order access and file I/O.
//
// Divisions: fetch and store in memory; reading, writing and positioning a file's stream;
// section contents through the file; small routines.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "support/hex.h"

// ============================================================================================
// Fetch and store in memory
// ============================================================================================

uint32_t zib_fetch_be16 (const uint8_t *p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t zib_fetch_le16 (const uint8_t *p) { return uint32_t(p[1]) << 8 | p[0]; }
// Narrowing to int16_t makes bit 15 the sign, and widening back to 32 bits repeats it: the bytes
// FF FE come out as -2, not 65534.
int32_t zib_fetch_be16_signed (const uint8_t *p) { return int16_t(zib_fetch_be16(p)); }
int32_t zib_fetch_le16_signed (const uint8_t *p) { return int16_t(zib_fetch_le16(p)); }
void zib_store_be16 (uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 8); p[1] = uint8_t(v); }
void zib_store_le16 (uint8_t *p, uint32_t v) { p[1] = uint8_t(v >> 8); p[0] = uint8_t(v); }

// The shifted bytes are widened to uint32_t first; as a promoted int, a first byte of 0x80 or more
// would run into the sign bit. Bytes are taken singly, so p needs no alignment and the host's byte
// order has no effect. 12 34 56 78 gives 0x12345678 here and 0x78563412 from zib_fetch_le32.
uint32_t zib_fetch_be32 (const uint8_t *p)
{
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t zib_fetch_le32 (const uint8_t *p)
{
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
int32_t zib_fetch_be32_signed (const uint8_t *p) { return int32_t(zib_fetch_be32(p)); }
int32_t zib_fetch_le32_signed (const uint8_t *p) { return int32_t(zib_fetch_le32(p)); }
void zib_store_be32 (uint8_t *p, uint32_t v)
{
  p[0] = uint8_t(v >> 24); p[1] = uint8_t(v >> 16); p[2] = uint8_t(v >> 8); p[3] = uint8_t(v);
}
void zib_store_le32 (uint8_t *p, uint32_t v)
{
  p[3] = uint8_t(v >> 24); p[2] = uint8_t(v >> 16); p[1] = uint8_t(v >> 8); p[0] = uint8_t(v);
}

// The library keeps no 64-bit values: these report the assertion and yield 0.
uint64_t zib_fetch_be64 (const uint8_t *) { zib_assertion_failed("libzib", 1); return 0; }
uint64_t zib_fetch_le64 (const uint8_t *) { zib_assertion_failed("libzib", 2); return 0; }
int64_t zib_fetch_be64_signed (const uint8_t *) { zib_assertion_failed("libzib", 3); return 0; }
int64_t zib_fetch_le64_signed (const uint8_t *) { zib_assertion_failed("libzib", 4); return 0; }
void zib_store_be64 (uint8_t *, uint64_t) { zib_assertion_failed("libzib", 5); }
void zib_store_le64 (uint8_t *, uint64_t) { zib_assertion_failed("libzib", 6); }

// ============================================================================================
// Reading, writing and positioning
// ============================================================================================

FILE *zib_stream_of (zib_file *file)
{
  // The file at the head of the cache with its stream open needs no cache call. Otherwise
  // zib_cache_stream supplies the stream, and a null result is what the callers below test for.
  if (file == zib_cache_head() && file->stream)
    return static_cast<FILE *>(file->stream);
  return zib_cache_stream(file);
}

// An in-memory file keeps a zib_memory_buffer in the stream field where other files keep a FILE,
// so this test has to come before zib_stream_of is used.
static bool zib_in_memory (const zib_file *file) { return file->file_flags & ZIB_IN_MEMORY; }

// The result counts bytes, not items as fread does. A short count goes with a recorded error:
// zib_err_truncated when the data ran out, zib_err_syscall when the stream failed or could not be
// had.
size_t zib_read_bytes (void *buffer, size_t size, size_t count, zib_file *file)
{
  size_t wanted = size * count;
  if (zib_in_memory(file)) {
    auto *memory = static_cast<zib_memory_buffer *>(file->stream);
    // A position at or past the end leaves 0 bytes instead of an unsigned wrap. With size 10 and
    // position 8, a request for 4 finds 2 available, copies those and records the truncation.
    size_t have = file->position < memory->size ? memory->size - file->position : 0;
    size_t got = wanted;
    if (wanted > have) {
      zib_record_error(zib_err_truncated);
      got = have;
    }
    memcpy(buffer, memory->data + file->position, got);
    file->position += uint32_t(got);
    return got;
  }
  FILE *stream = zib_stream_of(file);
  if (!stream) {
    zib_record_error(zib_err_syscall);
    return 0;
  }
  size_t got = fread(buffer, 1, wanted, stream);
  file->position += uint32_t(got);
  if (got != wanted)
    zib_record_error(ferror(stream) ? zib_err_syscall : zib_err_truncated);
  return got;
}

size_t zib_write_bytes (const void *data, size_t size, size_t count, zib_file *file)
{
  if (zib_in_memory(file))
    abort();
  size_t wanted = size * count;
  FILE *stream = zib_stream_of(file);
  if (!stream) {
    zib_record_error(zib_err_syscall);
    return 0;
  }
  size_t put = fwrite(data, 1, wanted, stream);
  file->position += uint32_t(put);
  if (put != wanted) {
    // A partly completed write is put down to a full device, whatever errno held. This has to be
    // settled before errno is handed to the cache.
    if (put > 0)
      errno = ENOSPC;
    zib_cache_note_write_failure(file, errno);
    zib_record_error(zib_err_syscall);
  }
  return put;
}

void zib_write_be32_word (zib_file *file, uint32_t value)
{
  uint8_t bytes[4];
  zib_store_be32(bytes, value);
  if (zib_write_bytes(bytes, 1, 4, file) != 4)
    abort();
}

// Asks the stream and refreshes the cached position with the answer. For an archive member the
// position counts from the member's origin: origin 68 with the stream at 100 gives 32.
uint32_t zib_file_position (zib_file *file)
{
  if (zib_in_memory(file))
    return file->position;
  FILE *stream = zib_stream_of(file);
  if (!stream)
    return file->position;
  long where = ftell(stream);
  if (file->archive)
    where -= long(file->origin);
  file->position = uint32_t(where);
  return file->position;
}

int zib_seek_file (zib_file *file, int64_t offset, int whence)
{
  if (whence == 1 && offset == 0)
    return 0;
  if (whence != 0 && whence != 1)
    zib_assertion_failed("libzib", 7);
  if (zib_in_memory(file)) {
    file->position = uint32_t(whence == 0 ? offset : file->position + offset);
    return 0;
  }
  // An archive and its members go through one underlying file, so another of them may have moved
  // the stream and the cached position proves nothing. For other files, an absolute seek to the
  // cached position is skipped.
  bool shared = file->format_kind == zib_kind_archive || file->archive != nullptr;
  if (whence == 0 && !shared && offset == int64_t(file->position))
    return 0;
  FILE *stream = zib_stream_of(file);
  if (!stream) {
    zib_record_error(zib_err_syscall);
    return -1;
  }
  // The origin is added to an absolute target alone, and file->position is later set from the
  // uncorrected offset. Offset 32 in a member with origin 68 seeks to 100 and records 32.
  int64_t target = offset;
  if (whence == 0 && file->archive)
    target += file->origin;
  if (target < 0 && whence == 0) {
    zib_record_error(zib_err_truncated);   // what the C library says of a negative position
    return -1;
  }
  if (fseek(stream, long(target), whence) == 0) {
    file->position = uint32_t(whence == 0 ? offset : file->position + offset);
    return 0;
  }
  // zib_file_position calls into the C library and may change errno, so the cause of the failed
  // seek is kept first. That call brings the cached position back in line with the stream.
  int saved = errno;
  zib_file_position(file);
  if (saved == EINVAL) {
    zib_record_error(zib_err_truncated);
  } else {
    errno = saved;
    zib_record_error(zib_err_syscall);
  }
  return -1;
}

int zib_flush_file (zib_file *file)
{
  if (zib_in_memory(file))
    return 0;
  FILE *stream = zib_stream_of(file);
  return stream ? fflush(stream) : EOF;
}

int zib_stat_file (zib_file *file, struct stat *status)
{
  if (zib_in_memory(file))
    abort();
  FILE *stream = zib_stream_of(file);
  if (!stream) {
    zib_record_error(zib_err_syscall);
    return -1;
  }
  int result = fstat(fileno(stream), status);
  if (result != 0)
    zib_record_error(zib_err_syscall);
  return result;
}

// ============================================================================================
// Section contents through the file
// ============================================================================================

bool zib_read_contents_from_file (zib_file *file, zib_section *section, void *buffer,
                                  zib_size offset, zib_size count)
{
  if (count == 0)
    return true;
  // The sum is formed in 64 bits so that it cannot wrap: offset 0xFFFFFFF0 with count 0x20 gives
  // 0x100000010 and is refused, not taken for 0x10.
  if (uint64_t(offset) + count > section->size) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  if (zib_seek_file(file, int64_t(section->contents_position) + offset, 0) != 0)
    return false;
  return zib_read_bytes(buffer, 1, count, file) == count;
}

bool zib_write_contents_to_file (zib_file *file, zib_section *section, const void *data,
                                 zib_size offset, zib_size count)
{
  if (count == 0)
    return true;
  if (zib_seek_file(file, int64_t(section->contents_position) + offset, 0) != 0)
    return false;
  return zib_write_bytes(data, 1, count, file) == count;
}

bool zib_read_decoded_contents (zib_file *file, zib_section *section, void *buffer,
                                zib_size offset, zib_size count,
                                bool (*decode) (zib_file *, zib_section *, uint8_t *out))
{
  // The whole section is decoded at the first request and kept in format_section_data, from which
  // later requests are copied. The field is set after decode succeeds, so a failed attempt is made
  // again next time.
  if (!section->format_section_data) {
    auto *bytes = static_cast<uint8_t *>(zib_pool_alloc_zeroed(file, section->size));
    if (!bytes || !decode(file, section, bytes))
      return false;
    section->format_section_data = bytes;
  }
  if (uint64_t(offset) + count > section->size) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  memcpy(buffer, static_cast<uint8_t *>(section->format_section_data) + offset, count);
  return true;
}

// ============================================================================================
// Small routines
// ============================================================================================

unsigned zib_log2_ceiling (uint32_t value)
{
  // Smallest n with 2 to the n at least value: 5 gives 3, 8 gives 3, and 0 or 1 gives 0. The
  // 64-bit shift keeps values above 0x80000000 right; they give 32.
  unsigned n = 0;
  while (n < 32 && (uint64_t(1) << n) < value)
    n++;
  return n;
}

bool zib_local_label_test (zib_file *file, const char *name)
{
  char prefix = file->vector->symbol_prefix_char == '_' ? 'L' : '.';
  return name[0] == prefix;
}

void zib_clear_three_words (uint32_t *words) { words[0] = words[1] = words[2] = 0; }

void zib_init_hex_table ()
{
  static bool done = false;
  if (!done) {
    init_hex_value_table();
    done = true;
  }
}

void zib_format_bad_character (int c, char out[8])
{
  // The range test comes first because isalnum and ispunct are undefined for most negative
  // arguments. A newline comes out as \012, a space as \040 and -1 as \377; the longest result,
  // with its null, takes 5 of the 8 bytes.
  if (c >= 0 && c < 128 && (isalnum(c) || ispunct(c)))
    snprintf(out, 8, "%c", c);
  else
    snprintf(out, 8, "\\%03o", unsigned(c) & 0xff);
}

// Fillers with fixed signatures.
const char *zib_core_command_refused (zib_file *)
{
  zib_record_error(zib_err_bad_operation);
  return nullptr;
}
int zib_core_signal_refused (zib_file *)
{
  zib_record_error(zib_err_bad_operation);
  return 0;
}
bool zib_core_match_refused (zib_file *, zib_file *)
{
  zib_record_error(zib_err_bad_operation);
  return false;
}
bool zib_contents_window_abort (zib_file *, zib_section *, void *, zib_size, zib_size)
{
  abort();
}
bool zib_split_section_none (zib_file *, zib_section *) { return false; }

// ============================================================================================
// Buffered text reading
// ============================================================================================

void zib_text_reader_start (zib_text_reader *reader, zib_file *file)
{
  reader->file = file;
  reader->length = reader->at = 0;
  // base is the file position of the first byte in the buffer. Refills read from wherever the file
  // then stands, so the caller must not move the file while the reader is in use.
  reader->base = zib_file_position(file);
  reader->at_end = reader->failed = false;
}

int zib_text_getc (zib_text_reader *reader)
{
  if (reader->at < reader->length)
    return reader->buffer[reader->at++];
  if (reader->at_end)
    return -1;
  reader->base += uint32_t(reader->length);
  reader->at = 0;
  reader->length = zib_read_bytes(reader->buffer, 1, sizeof reader->buffer, reader->file);
  // A short read means the end, and no further read is tried. Running out of data is the ordinary
  // end of the text; failed is set just for a system error.
  if (reader->length < sizeof reader->buffer) {
    reader->at_end = true;
    reader->failed = zib_last_error() == zib_err_syscall;
  }
  if (reader->length == 0)
    return -1;
  return reader->buffer[reader->at++];
}
