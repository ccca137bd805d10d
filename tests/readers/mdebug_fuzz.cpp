// Fuzz targets of the ECOFF and flavour-6 readers.  With VORN_FUZZ_TABLES the input is one
// selector byte (bit 0 little-endian, bit 1 the ELF family instead of flavour 3) and the
// bytes of a ".mdebug" section, which the fixture toolkit puts into a container file with a
// small program; otherwise the input is a whole container file (the flavour-6 seeds).
// Either way the file is loaded as a symbol file, every partial symtab expanded, and all of
// it freed; a failed load must leave no objfile.  Seeds: the toolkit's sample tables, and
// the flavour-6 fixtures.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/interpreter_fixture.h"
#include "fixtures/mdebug_builder.h"
#include "readers/ecoff.h"
#include "symtab/symtab.h"
#include "zib/elf32_format.h"

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

static std::string input_path;

#ifdef VORN_FUZZ_TABLES
// The container around the section: a program of nops at 0x1000.
static std::vector<uint8_t> container (const uint8_t *data, size_t size)
{
  fixkit_endian endian = size && (data[0] & 1) ? FIXKIT_LITTLE : FIXKIT_BIG;
  uint8_t flavour = size && (data[0] & 2) ? 0 : 3;
  fixkit_object object;
  object.endian = endian;
  object.entry = 0x1000;
  fixkit_section text;
  text.name = ".text";
  text.kind = FIXKIT_SECTION_CODE;
  text.type_word = 0x20;
  text.vma = text.lma = 0x1000;
  text.data.assign(0x40, 0);
  text.size = 0x40;
  text.vma_given = true;
  object.sections = { text };
  fixkit_elf_extras extras;
  extras.flavour_marker = flavour;
  std::vector<uint8_t> section(data + (size ? 1 : 0), data + size);
  extras.sections.push_back({ ".mdebug", 1, 0, 0, section, 0 });
  return fixkit_write_elf(object, extras);
}
#endif

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      on_console_write = discard_output;
      on_console_flush = no_flush;
      interpreter_fixture_set_up_program();   // the program's start-up
      elf32_test_debug_swap = &mdebug_kit_swap_ops;
      elf32_test_formats_register();
      complaint_limit = 1000;   // the complaint texts are formatted too
      const char *dir = std::getenv("TMPDIR");
      input_path = std::string(dir && *dir ? dir : "/tmp") + "/mdebug_fuzz." + std::to_string(getpid());
      ready = true;
    }
#ifdef VORN_FUZZ_TABLES
  std::vector<uint8_t> bytes = container(data, size);
#else
  std::vector<uint8_t> bytes(data, data + size);
#endif
  FILE *file = std::fopen(input_path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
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
