// remote/dcache.cpp: the data cache of slow-line targets, "remotecache", "info dcache".
//
// Divisions: lists and lines; bytes; transfers; words; the commands.
#include "remote/dcache.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "support/memory.h"

int data_cache_enabled = 0;

// The cache "info dcache" shows: the one created last.
static data_cache_record *last_cache = nullptr;

// ---- Lists and lines ----------------------------------------------------------------

static target_address line_address_of (target_address address)
{
  return address & ~static_cast<target_address>(DATA_CACHE_LINE_SIZE - 1);
}

static void append_line (data_cache_line **head, data_cache_line **tail, data_cache_line *line)
{
  line->link = nullptr;
  if (*tail)
    (*tail)->link = line;
  else
    *head = line;
  *tail = line;
}

static data_cache_line *take_head (data_cache_line **head, data_cache_line **tail)
{
  data_cache_line *line = *head;
  if (!line)
    return nullptr;
  *head = line->link;
  if (!*head)
    *tail = nullptr;
  line->link = nullptr;
  return line;
}

void data_cache_invalidate (data_cache_record *cache)
{
  cache->free_head = cache->free_tail = nullptr;
  cache->valid_head = cache->valid_tail = nullptr;
  for (int i = 0; i < DATA_CACHE_DEPTH; ++i)
    append_line(&cache->free_head, &cache->free_tail, &cache->lines[i]);
  cache->in_use = 0;
}

data_cache_record *data_cache_create (data_cache_read_routine read,
                                      data_cache_write_routine write)
{
  auto *cache = static_cast<data_cache_record *>(checked_alloc(sizeof(data_cache_record)));
  std::memset(cache, 0, sizeof *cache);
  cache->read = read;
  cache->write = write;
  cache->lines = static_cast<data_cache_line *>(
    checked_alloc(DATA_CACHE_DEPTH * sizeof(data_cache_line)));
  std::memset(cache->lines, 0, DATA_CACHE_DEPTH * sizeof(data_cache_line));
  data_cache_invalidate(cache);
  last_cache = cache;
  return cache;
}

void data_cache_free (data_cache_record *cache)
{
  if (!cache)
    return;
  if (last_cache == cache)
    last_cache = nullptr;
  std::free(cache->lines);
  std::free(cache);
}

// The valid line holding "address", counting the reference; null when none does.
static data_cache_line *lookup_line (data_cache_record *cache, target_address address)
{
  target_address wanted = line_address_of(address);
  for (data_cache_line *line = cache->valid_head; line; line = line->link)
    if (line->address == wanted)
      {
        line->reference_count++;
        return line;
      }
  return nullptr;
}

// Sends each run of dirty bytes of "line" with the write routine: 1, or 0 when a write
// failed (the bytes not sent stay dirty).
static int write_back_line (data_cache_record *cache, data_cache_line *line)
{
  if (!line->dirty)
    return 1;
  int i = 0;
  while (i < DATA_CACHE_LINE_SIZE)
    {
      if (line->state[i] != DATA_CACHE_DIRTY)
        {
          ++i;
          continue;
        }
      int end = i;
      while (end < DATA_CACHE_LINE_SIZE && line->state[end] == DATA_CACHE_DIRTY)
        ++end;
      int done = i;
      while (done < end)
        {
          int count = cache->write(line->address + done, line->data + done, end - done);
          if (count <= 0)
            return 0;
          done += count;
        }
      for (int k = i; k < end; ++k)
        line->state[k] = DATA_CACHE_VALID;
      i = end;
    }
  line->dirty = 0;
  return 1;
}

static int write_back_all (data_cache_record *cache)
{
  for (data_cache_line *line = cache->valid_head; line; line = line->link)
    if (!write_back_line(cache, line))
      return 0;
  return 1;
}

// A line for "address" at the tail of the valid list: a free one, else the oldest valid
// one after its dirty bytes were sent.  Null (errno 5) when that write-back failed: the
// dirty bytes are the user's writes, and dropping them silently would lose them.
static data_cache_line *allocate_line (data_cache_record *cache, target_address address)
{
  data_cache_line *line = take_head(&cache->free_head, &cache->free_tail);
  if (!line)
    {
      if (!write_back_line(cache, cache->valid_head))
        {
          errno = TARGET_EIO;
          return nullptr;
        }
      line = take_head(&cache->valid_head, &cache->valid_tail);
    }
  line->address = line_address_of(address);
  std::memset(line->state, DATA_CACHE_UNKNOWN, sizeof line->state);
  line->dirty = 0;
  append_line(&cache->valid_head, &cache->valid_tail, line);
  return line;
}

// ---- Bytes --------------------------------------------------------------------------

// Reads "count" bytes at "address" from the target into "bytes", asking again for what a
// call left; the user may interrupt while the read waits.  1, or 0 when the read routine
// failed.
static int read_from_target (data_cache_record *cache, target_address address, uint8_t *bytes,
                             int count)
{
  int saved_quit_immediately = quit_immediately;
  quit_immediately = 1;
  int done = 0;
  while (done < count)
    {
      int piece = cache->read(address + done, bytes + done, count - done);
      if (piece <= 0)
        break;
      done += piece;
    }
  quit_immediately = saved_quit_immediately;
  return done == count;
}

// Fills "line" from the target: 1, or 0 when the read failed.
static int fill_line (data_cache_record *cache, data_cache_line *line)
{
  if (!read_from_target(cache, line->address, line->data, DATA_CACHE_LINE_SIZE))
    return 0;
  std::memset(line->state, DATA_CACHE_VALID, sizeof line->state);
  line->dirty = 0;
  return 1;
}

// Reads the "count" bytes of "line" from "offset" on in one request (repeated for what
// is left) and keeps those that were unknown: the fallback of a line the target will not
// give whole (a trace frame holds only the bytes collected; memory may end inside a
// line).  Bytes already known keep their values.  1, or 0 when this read failed too.
static int fill_asked_bytes (data_cache_record *cache, data_cache_line *line, int offset,
                             int count)
{
  uint8_t bytes[DATA_CACHE_LINE_SIZE];
  if (!read_from_target(cache, line->address + offset, bytes, count))
    return 0;
  for (int i = 0; i < count; ++i)
    if (line->state[offset + i] == DATA_CACHE_UNKNOWN)
      {
        line->data[offset + i] = bytes[i];
        line->state[offset + i] = DATA_CACHE_VALID;
      }
  return 1;
}

// The byte at "address" into *out: 1, or 0 when it cannot be read.  "wanted" counts the
// bytes of the transfer from "address" to the end of its line (at least 1): when the line
// cannot be filled whole, just those are read.
static int read_byte (data_cache_record *cache, target_address address, uint8_t *out,
                      int wanted)
{
  int offset = static_cast<int>(address & (DATA_CACHE_LINE_SIZE - 1));
  data_cache_line *line = lookup_line(cache, address);
  if (line && line->state[offset] != DATA_CACHE_UNKNOWN)
    {
      *out = line->data[offset];
      return 1;
    }
  if (line)
    {
      // The fill overwrites the whole line: the debugger's writes go out first.
      if (!write_back_line(cache, line))
        return 0;
    }
  else if (!(line = allocate_line(cache, address)))
    return 0;
  if (!fill_line(cache, line) && !fill_asked_bytes(cache, line, offset, wanted))
    return 0;
  *out = line->data[offset];
  return 1;
}

static int write_byte (data_cache_record *cache, target_address address, uint8_t byte)
{
  int offset = static_cast<int>(address & (DATA_CACHE_LINE_SIZE - 1));
  data_cache_line *line = lookup_line(cache, address);
  if (!line && !(line = allocate_line(cache, address)))
    return 0;
  line->data[offset] = byte;
  line->state[offset] = DATA_CACHE_DIRTY;
  line->dirty = 1;
  return 1;
}

// ---- Transfers ----------------------------------------------------------------------

int data_cache_transfer (data_cache_record *cache, target_address address, uint8_t *buffer,
                         int length, int write)
{
  if (!data_cache_enabled)
    {
      if (cache->in_use)
        data_cache_invalidate(cache);
      return write ? cache->write(address, buffer, length) : cache->read(address, buffer, length);
    }
  for (int i = 0; i < length; ++i)
    {
      target_address at = address + i;
      int to_line_end = DATA_CACHE_LINE_SIZE - static_cast<int>(at & (DATA_CACHE_LINE_SIZE - 1));
      int ok = write ? write_byte(cache, at, buffer[i])
                     : read_byte(cache, at, &buffer[i], std::min(length - i, to_line_end));
      if (!ok)
        return 0;
    }
  cache->in_use = 1;
  if (!write_back_all(cache))
    {
      errno = TARGET_EIO;
      return 0;
    }
  return length;
}

// ---- Words --------------------------------------------------------------------------

uint32_t data_cache_fetch_word (data_cache_record *cache, target_address address)
{
  uint8_t bytes[4];
  if (data_cache_transfer(cache, address, bytes, 4, 0) < 4)
    report_memory_error(TARGET_EIO, address);
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word;
}

int data_cache_store_word (data_cache_record *cache, target_address address, uint32_t word)
{
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  if (data_cache_transfer(cache, address, bytes, 4, 1) < 4)
    return 0;
  return write_back_all(cache);
}

// ---- The commands -------------------------------------------------------------------

static void cmd_info_dcache (const char *, int)
{
  if (!data_cache_enabled)
    {
      paged_printf("Dcache not enabled\n");
      return;
    }
  paged_printf("Dcache enabled, line width %d, depth %d\n", DATA_CACHE_LINE_SIZE,
               DATA_CACHE_DEPTH);
  paged_printf("Cache state:\n");
  if (!last_cache)
    return;
  for (data_cache_line *line = last_cache->valid_head; line; line = line->link)
    {
      paged_printf("Line at %08xd, referenced %d times\n", static_cast<unsigned>(line->address),
                   line->reference_count);
      for (uint8_t byte : line->data)
        paged_printf("%02x", byte);
      paged_printf("\n");
      for (uint8_t state : line->state)
        paged_printf(" %2x", state);
      paged_printf("\n");
    }
}

void init_data_cache_module ()
{
  command_record *c =
    register_setting("remotecache", class_support, kind_on_off, &data_cache_enabled,
                     "Set cache use for remote targets.\n"
                     "When on, use data caching for remote targets.  For many remote targets\n"
                     "this option can offer better throughput for reading target memory.\n"
                     "Unfortunately, vorn does not currently know anything about volatile\n"
                     "registers and thus data caching will produce incorrect results with\n"
                     "volatile registers are in use.  By default, this option is on.",
                     &set_subcommands);
  derive_show_command(c, &show_subcommands);
  register_info_command("dcache", cmd_info_dcache, "Print information on the dcache performance.");
}
