// tests/top/source_fuzzer.cpp: any bytes as a source file: its lines are indexed, listed
// whole (control characters and all), searched forward and backward with the remembered
// pattern, and "info line" and "list" run over it.  The bytes are written to a file because sources
// are opened by name through the search path.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"
#include "top/startup.h"

static int fuzz_discard_output (const char *, FILE *) { return 0; }
static void fuzz_no_flush (FILE *) {}

static std::string fuzz_path;

static void fuzz_set_up ()
{
  on_console_write = fuzz_discard_output;
  on_console_flush = fuzz_no_flush;
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  const char *dir = std::getenv("TMPDIR");
  fuzz_path = std::string(dir && *dir ? dir : "/tmp") + "/source_fuzz." + std::to_string(getpid()) + ".c";
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      fuzz_set_up();
      ready = true;
    }
  FILE *file = std::fopen(fuzz_path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::string error;
  objfile *o = symtab_kit_build("file " + fuzz_path + " - 0x1000\n"
                                "function f 0x1000 0x1010\n"
                                "end\n"
                                "line 1 0x1000\n"
                                "line 3 0x1008\n"
                                "endfile 0x1010\n", &error);
  if (!o)
    std::abort();
  symtab *s = o->symtabs;
  for (const char *command : { "list 1,100000", "list", "list -", "info line 2", "info source",
                               "list f", "forward-search ^[a-z]", "reverse-search [0-9]$" })
    {
      try
        {
          execute_command_line(command, 0);
        }
      catch (const unwind_exception &)
        {
        }
      run_cleanups_to(nullptr);
    }
  if (s->line_starts && (s->line_count < 1 || s->line_starts[0] != 0))
    std::abort();
  for (int i = 1; s->line_starts && i < s->line_count; i++)
    if (s->line_starts[i] <= s->line_starts[i - 1] || static_cast<size_t>(s->line_starts[i]) > size)
      std::abort();
  objfiles_destroy_all();
  std::remove(fuzz_path.c_str());
  return 0;
}
