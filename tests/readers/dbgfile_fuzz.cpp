// Fuzz target: the ".stb" and ".dbg" companions of a small flavour-12 object, read by the
// companion-file reader and every partial symtab expanded.  The input is framed as the
// seeds (dwarf1_seeds) are: a byte choosing the byte order (even big, odd little), the
// ".stb" length as 4 big-endian bytes, the ".stb" bytes, then the ".dbg" bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "core/errors.h"
#include "core/hooks.h"
#include "dwarf1_test_util.h"
#include "stabs_test_util.h"

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

static std::string object_paths[2];

static int load_and_expand (void *path)
{
  objfile *o = dbgfile_test_load(*static_cast<std::string *>(path));
  if (o)
    stabs_test_expand_all(o);
  return 1;
}

static bool write_part (const std::string &path, const uint8_t *data, size_t size)
{
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      on_console_write = discard_output;
      on_console_flush = no_flush;
      types_module_init();
      stabs_module_init();
      complaint_limit = 0;
      std::string base = "dbgfile-fuzz-" + std::to_string(getpid());
      object_paths[0] = dwarf1_test_write(base + "-be.o", dwarf1_test_object({}, {}, FIXKIT_BIG, false));
      object_paths[1] = dwarf1_test_write(base + "-le.o", dwarf1_test_object({}, {}, FIXKIT_LITTLE, false));
      ready = true;
    }
  if (size < 5)
    return 0;
  std::string &path = object_paths[data[0] & 1];
  size_t stb_size = (static_cast<size_t>(data[1]) << 24) | (static_cast<size_t>(data[2]) << 16)
                    | (static_cast<size_t>(data[3]) << 8) | data[4];
  if (stb_size > size - 5)
    stb_size = size - 5;
  if (!write_part(path + ".stb", data + 5, stb_size)
      || !write_part(path + ".dbg", data + 5 + stb_size, size - 5 - stb_size))
    return 0;
  call_catching_errors(load_and_expand, &path, nullptr, CATCH_ALL);
  run_cleanups_to(nullptr);
  symbol_reading_depth = 0;
  objfiles_destroy_all();
  return 0;
}
