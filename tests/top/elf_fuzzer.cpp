// Fuzz target: any bytes as a file of the test-only ELF32 container, loaded as a symbol
// file (the container's sections and both symbol tables, the ELF reader's minimal
// symbols and section records, the stabs it hands on), every partial symtab expanded,
// then freed.  A failed load must leave no objfile.  Seeds: the ELF fixtures (the qemu
// twins with their stabs and labels, and the symbol-table cases of elfsyms).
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
#include "zib/elf32_format.h"

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

static std::string input_path;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      on_console_write = discard_output;
      on_console_flush = no_flush;
      want_window_interface = 0;   // no graphical front end here
      set_up_debugger("vorn");
      elf32_test_formats_register();
      complaint_limit = 1000;   // the complaint texts are formatted too
      const char *dir = std::getenv("TMPDIR");
      input_path = std::string(dir && *dir ? dir : "/tmp") + "/elf_fuzz." + std::to_string(getpid());
      ready = true;
    }
  FILE *file = std::fopen(input_path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  objfile *o = nullptr;
  try
    {
      o = load_symbol_file(input_path.c_str(), 0, 0, 1, 0, 0);
    }
  catch (const unwind_exception &)
    {
      if (objfile_list)
        std::abort();     // a failed load left an objfile behind
    }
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
  std::remove(input_path.c_str());
  return 0;
}
