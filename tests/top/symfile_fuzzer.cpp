// Fuzz target: any bytes loaded as a symbol file through the debugger's reader registry (the COFF
// reader and whatever reader the file's format selects), then expanded in full.  The
// bytes are written to a file because symbol files are opened by name; a load that
// fails must leave no objfile behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "symtab/symtab.h"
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
  complaint_limit = 1000;   // the complaint texts are formatted too
  const char *dir = std::getenv("TMPDIR");
  fuzz_path = std::string(dir && *dir ? dir : "/tmp") + "/symfile_fuzz." + std::to_string(getpid());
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
  objfile *o = nullptr;
  try
    {
      // Loaded without "readnow": an error of the expansion below is no failed load.
      o = load_symbol_file(fuzz_path.c_str(), 0, 0, 1, 0, 0);
    }
  catch (const unwind_exception &)
    {
      if (objfile_list)
        std::abort();     // a failed load left an objfile behind
    }
  // An expansion may fail on damaged debugging information; the objfile stays loaded.
  if (o)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      try
        {
          expand_psymtab(p);
        }
      catch (const unwind_exception &)
        {
        }
  run_cleanups_to(nullptr);
  objfiles_destroy_all();
  std::remove(fuzz_path.c_str());
  return 0;
}
