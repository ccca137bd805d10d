// Fuzz target: a small COFF object whose ".debug" and ".line" sections are scanned by the
// DWARF 1 reader and every partial symtab expanded, as the ELF reader and the lookups that
// follow would do.  Seeds: the fixture kit's sample units, whole and damaged, both byte
// orders (dwarf1_seeds).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "core/errors.h"
#include "core/hooks.h"
#include "dwarf1_test_util.h"
#include "stabs_test_util.h"

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

static char input_path[] = "/tmp/vorn-dwarf1-fuzz-XXXXXX";

static int load_and_expand (void *)
{
  objfile *o = dwarf1_test_load(input_path);
  if (o)
    stabs_test_expand_all(o);
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      on_console_write = discard_output;
      on_console_flush = no_flush;
      types_module_init();
      complaint_limit = 0;
      int fd = mkstemp(input_path);
      if (fd < 0)
        return 0;
      close(fd);
      std::atexit([] { unlink(input_path); });
      ready = true;
    }
  if (size == 0)
    return 0;
  FILE *input = std::fopen(input_path, "wb");
  if (!input)
    return 0;
  bool written = std::fwrite(data, 1, size, input) == size;
  if (std::fclose(input) != 0 || !written)
    return 0;
  call_catching_errors(load_and_expand, nullptr, nullptr, CATCH_ALL);
  run_cleanups_to(nullptr);
  symbol_reading_depth = 0;
  objfiles_destroy_all();
  return 0;
}
