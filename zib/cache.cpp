// zib/cache.cpp: the open-file cache.
//
// The files whose streams are open form one ring, most recently used first: `head` is
// the most recent, head->cache_next the least recent, and cache_next leads from there
// toward the more recent ones.  At most ZIB_CACHE_LIMIT streams are open through it; the
// least recently used cacheable stream is closed when another is needed and reopened, at
// its saved position, the next time its file is used.  Files made on a caller's
// descriptor or stream are in the ring but never closed by it unless marked cacheable.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "support/files.h"

static zib_file *cache_head = nullptr;
static unsigned cache_open_streams = 0;

unsigned zib_cache_open_count () { return cache_open_streams; }
zib_file *zib_cache_head () { return cache_head; }

static void cache_insert_at_head (zib_file *file)
{
  if (!cache_head) {
    file->cache_next = file->cache_prev = file;
  } else {
    file->cache_next = cache_head->cache_next;
    file->cache_prev = cache_head;
    cache_head->cache_next->cache_prev = file;
    cache_head->cache_next = file;
  }
  cache_head = file;
}

static void cache_unlink (zib_file *file)
{
  if (file->cache_next == file) {
    cache_head = nullptr;
  } else {
    file->cache_next->cache_prev = file->cache_prev;
    file->cache_prev->cache_next = file->cache_next;
    if (cache_head == file)
      cache_head = file->cache_prev;
  }
  file->cache_next = file->cache_prev = nullptr;
}

bool zib_cache_drop (zib_file *file)
{
  bool ok = true;
  if (fclose(static_cast<FILE *>(file->stream)) != 0) {
    zib_cache_note_write_failure(file, errno);
    zib_record_error(zib_err_syscall);
    ok = false;
  }
  cache_unlink(file);
  file->stream = nullptr;
  cache_open_streams--;
  return ok;
}

bool zib_cache_evict_oldest ()
{
  if (!cache_head)
    return true;
  for (zib_file *file = cache_head->cache_next; file != cache_head; file = file->cache_next) {
    if (!file->cacheable)
      continue;
    file->position = uint32_t(ftell(static_cast<FILE *>(file->stream)));
    return zib_cache_drop(file);
  }
  return true;
}

bool zib_cache_adopt (zib_file *file)
{
  if (!file->stream)
    zib_assertion_failed("cache", 1);
  if (cache_open_streams >= ZIB_CACHE_LIMIT && !zib_cache_evict_oldest())
    return false;
  cache_insert_at_head(file);
  cache_open_streams++;
  return true;
}

FILE *zib_cache_open (zib_file *file)
{
  file->cacheable = true;
  if (cache_open_streams >= ZIB_CACHE_LIMIT && !zib_cache_evict_oldest())
    return nullptr;
  FILE *stream = nullptr;
  switch (file->direction) {
  case zib_direction_none:
  case zib_direction_read:
    stream = fopen(file->filename, "rb");
    break;
  case zib_direction_write:
  case zib_direction_both:
    if (file->opened_before) {
      const char *name = file->replacement ? file->replacement->written.c_str() : file->filename;
      stream = fopen(name, "r+b");
      if (!stream)
        stream = fopen(name, "w+b");
    } else {
      // The file of that name is not removed first: the bytes go to a new file that
      // takes its place at the close, so a device stays a device, a link a link, the
      // mode stays, and a failed write leaves the old file whole.
      auto *replacement = new file_replacement;
      if (int error = file_replace_begin(file->filename, replacement)) {
        delete replacement;
        errno = error;
        break;
      }
      stream = fdopen(replacement->descriptor, "wb");
      if (!stream) {
        int error = errno;
        file_replace_abandon(replacement);
        delete replacement;
        errno = error;
        break;
      }
      replacement->descriptor = -1;   // the stream's now
      file->replacement = replacement;
      file->opened_before = true;
    }
    break;
  }
  if (!stream)
    return nullptr;
  file->stream = stream;
  if (!zib_cache_adopt(file)) {
    fclose(stream);
    file->stream = nullptr;
    return nullptr;
  }
  return stream;
}

FILE *zib_cache_stream (zib_file *file)
{
  if (file->file_flags & ZIB_IN_MEMORY)
    abort();
  while (file->archive)
    file = file->archive;
  if (!file->stream) {
    if (!zib_cache_open(file))
      return nullptr;
    if (fseek(static_cast<FILE *>(file->stream), long(file->position), SEEK_SET) != 0) {
      zib_record_error(zib_err_syscall);
      return nullptr;
    }
    return static_cast<FILE *>(file->stream);
  }
  if (file != cache_head) {
    cache_unlink(file);
    cache_insert_at_head(file);
  }
  return static_cast<FILE *>(file->stream);
}

bool zib_cache_finish_replacement (zib_file *file)
{
  file_replacement *replacement = file->replacement;
  if (!replacement)
    return true;
  file->replacement = nullptr;
  int error = file_replace_finish(replacement);
  delete replacement;
  if (!error)
    return true;
  errno = error;
  zib_record_error(zib_err_syscall);
  return false;
}

void zib_cache_abandon_replacement (zib_file *file)
{
  if (!file->replacement)
    return;
  file_replace_abandon(file->replacement);
  delete file->replacement;
  file->replacement = nullptr;
}

void zib_cache_note_write_failure (zib_file *file, int error)
{
  while (file->archive)
    file = file->archive;
  if (file->replacement && !file->replacement->error)
    file->replacement->error = error ? error : EIO;
}

bool zib_cache_release (zib_file *file)
{
  if (!file->stream || (file->file_flags & ZIB_IN_MEMORY))
    return true;
  return zib_cache_drop(file);
}
