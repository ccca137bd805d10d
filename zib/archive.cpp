// zib/archive.cpp: ar archives (being built).
#include "zib/zib.h"
#include "zib/internal.h"

#include <cstdlib>
#include <sys/stat.h>

// Reads one numeric field of a member header: false when it holds no digits.
static bool zib_header_field (const char *field, size_t width, int base, long *value)
{
  char text[16];
  size_t n = width < sizeof text - 1 ? width : sizeof text - 1;
  for (size_t i = 0; i < n; i++)
    text[i] = field[i];
  text[n] = 0;
  char *end;
  *value = strtol(text, &end, base);
  return end != text;
}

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
  status->st_size = off_t(header->size);
  return 0;
}

void zib_archive_close_hook (zib_file *) {}

// Until the archive reader and writer are built, the COFF vectors' archive slots refuse.
bool zib_archive_prepare (zib_file *) { zib_record_error(zib_err_bad_operation); return false; }
const zib_format_vector *zib_archive_recognize (zib_file *)
{
  zib_record_error(zib_err_wrong_format);
  return nullptr;
}
bool zib_archive_read_armap (zib_file *) { zib_record_error(zib_err_bad_operation); return false; }
bool zib_archive_read_long_names (zib_file *) { zib_record_error(zib_err_bad_operation); return false; }
zib_member_header *zib_archive_read_member_header (zib_file *)
{
  zib_record_error(zib_err_bad_operation);
  return nullptr;
}
zib_file *zib_archive_next_member (zib_file *, zib_file *)
{
  zib_record_error(zib_err_bad_operation);
  return nullptr;
}
zib_file *zib_archive_member_at_index (zib_file *, uint32_t)
{
  zib_record_error(zib_err_bad_operation);
  return nullptr;
}
bool zib_archive_build_long_names (zib_file *, char **, zib_size *)
{
  zib_record_error(zib_err_bad_operation);
  return false;
}
void zib_archive_shorten_name (zib_file *, const char *, char *) {}
bool zib_archive_emit_symbol_map (zib_file *, zib_size, zib_map_build_entry *, uint32_t, zib_size)
{
  zib_record_error(zib_err_bad_operation);
  return false;
}
bool zib_archive_emit (zib_file *) { zib_record_error(zib_err_bad_operation); return false; }
