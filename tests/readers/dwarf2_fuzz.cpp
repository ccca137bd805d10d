// Fuzz target: DWARF 2 section bytes put into an ELF file of the test-only container
// (around a small program), opened through the object-file library, its DWARF 2 sections
// found and scanned as the ELF reader hands them on, every partial symtab expanded, then
// freed.  The input frames the
// three sections: one flags byte (bit 0: little-endian), the sizes of ".debug_info" and
// ".debug_abbrev" (two bytes each, big-endian), then their bytes, and the rest is
// ".debug_line".  Seeds: the DWARF 2 twins of the fixture programs and the builder's
// small units (dwarf2_seeds).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "fixtures/fixture_kit.h"
#include "lang/lang.h"
#include "readers/readers.h"
#include "symtab/symtab.h"
#include "zib/elf32_format.h"
#include "zib/zib.h"

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

static std::string input_path;

// The container around the sections: a few instructions and a data word, so that the
// sections have a text range and labels to meet.
static std::vector<uint8_t> container (fixkit_endian endian, std::vector<uint8_t> info,
                                       std::vector<uint8_t> abbrev, std::vector<uint8_t> line)
{
  static const char source[] =
    "        .text\n        .global _main\n_main:  mov #1,r0\n        rts\n        nop\n"
    "        .data\n        .global _counter\n_counter: .long 0\n";
  fixkit_asm_options options;
  options.endian = endian;
  fixkit_object object;
  std::string errors;
  if (!fixkit_assemble(source, options, &object, &errors))
    std::abort();
  fixkit_elf_extras extras;
  const char *names[3] = { ".debug_info", ".debug_abbrev", ".debug_line" };
  std::vector<uint8_t> *bytes[3] = { &info, &abbrev, &line };
  for (int i = 0; i < 3; i++)
    {
      fixkit_elf_section s;
      s.name = names[i];
      s.data = *bytes[i];
      extras.sections.push_back(s);
    }
  return fixkit_write_elf(object, extras);
}

// The objfile takes the file over; its sections are found and scanned as the ELF reader
// does, and every psymtab is expanded (an expansion error leaves the others to do).
static int load_and_expand (void *argument)
{
  auto *elf = static_cast<zib_file *>(argument);
  objfile *o = objfile_create(elf, 0);
  auto *offsets = static_cast<section_offset_table *>(arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  *offsets = {};
  o->offsets = offsets;
  msymbol_collection_discard();
  msymbol_collection_begin();
  cleanup_mark mark = push_cleanup(msymbol_collection_discard, nullptr);
  if (dwarf2_sections_found(elf))
    dwarf2_scan_objfile(o, offsets, 1);
  msymbol_collection_install(o);
  run_cleanups_to(mark);
  for (psymtab *p = o->psymtabs; p; p = p->next)
    call_catching_errors([] (void *ps) { expand_psymtab(static_cast<psymtab *>(ps)); return 1; }, p,
                         nullptr, CATCH_ALL);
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
      language_module_init();
      c_language_module_init();
      fortran_language_module_init();
      elf32_test_formats_register();
      complaint_limit = 1000;   // the complaint texts are formatted too
      const char *dir = std::getenv("TMPDIR");
      input_path = std::string(dir && *dir ? dir : "/tmp") + "/dwarf2_fuzz." + std::to_string(getpid());
      ready = true;
    }
  if (size < 5)
    return 0;
  fixkit_endian endian = (data[0] & 1) ? FIXKIT_LITTLE : FIXKIT_BIG;
  size_t info_size = (size_t { data[1] } << 8) | data[2];
  size_t abbrev_size = (size_t { data[3] } << 8) | data[4];
  const uint8_t *p = data + 5;
  size_t left = size - 5;
  if (info_size > left)
    info_size = left;
  std::vector<uint8_t> info(p, p + info_size);
  p += info_size;
  left -= info_size;
  if (abbrev_size > left)
    abbrev_size = left;
  std::vector<uint8_t> abbrev(p, p + abbrev_size);
  p += abbrev_size;
  left -= abbrev_size;
  std::vector<uint8_t> line(p, p + left);
  std::vector<uint8_t> file_bytes = container(endian, info, abbrev, line);

  FILE *file = std::fopen(input_path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(file_bytes.data(), 1, file_bytes.size(), file);
  std::fclose(file);
  zib_file *elf = zib_open_read(input_path.c_str(), nullptr);
  if (!elf)
    return 0;
  if (!zib_identify_format(elf, zib_kind_object))
    {
      zib_close_file(elf);
      return 0;
    }
  call_catching_errors(load_and_expand, elf, nullptr, CATCH_ALL);
  run_cleanups_to(nullptr);
  symbol_reading_depth = 0;
  objfiles_destroy_all();
  std::remove(input_path.c_str());
  return 0;
}
