// platform/paths.cpp: POSIX and Windows path forms; identity on this host (see paths.h).
#include "platform/paths.h"

#include <cstring>

// Copies "text" into "out" when it fits; else leaves the empty string there.
static int bounded_copy (const char *text, char *out, size_t out_size)
{
  size_t length = std::strlen(text);
  if (length + 1 > out_size) {
    if (out_size > 0)
      out[0] = 0;
    return -1;
  }
  std::memmove(out, text, length + 1);
  return 0;
}

int tarsk32_conv_to_posix_path (const char *path, char *out, size_t out_size)
{
  return bounded_copy(path, out, out_size);
}

int tarsk32_conv_to_full_win32_path (const char *path, char *out, size_t out_size)
{
  return bounded_copy(path, out, out_size);
}

int tarsk32_posix_path_list_p (const char *) { return 1; }

size_t tarsk32_posix_to_win32_path_list_buf_size (const char *list)
{
  return std::strlen(list) + 1;
}

int tarsk32_posix_to_win32_path_list (const char *list, char *out, size_t out_size)
{
  return bounded_copy(list, out, out_size);
}
