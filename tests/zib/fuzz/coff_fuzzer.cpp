// Fuzz target: SH COFF recognition, symbols, relocations, line numbers and dumps.
// The bytes are written to a file (the library reads files through its stream cache)
// and opened without a format name and as each COFF variant in turn.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "zib/zib.h"

static std::string scratch_path ()
{
  // The static is built once per process, and the process id in the name keeps fuzzers that run
  // side by side from overwriting each other's input.
  static std::string path = "/tmp/zib_coff_fuzz." + std::to_string(getpid());
  return path;
}

// Opens the file once and walks it as an object. A null format leaves the choice to the library,
// and a file that isn't recognised goes straight to the close.
static void exercise (const char *path, const char *format)
{
  zib_file *file = zib_open_read(path, format);
  if (!file)
    return;
  if (zib_identify_format(file, zib_kind_object)) {
    long bound = zib_symtab_bound(file);
    std::vector<zib_symbol *> symbols;
    if (bound >= 0) {
      // The bound is in bytes. The extra slot gives even a zero bound one element, and resize sets
      // the slots to null.
      symbols.resize(size_t(bound) / sizeof(zib_symbol *) + 1);
      if (zib_read_symtab(file, symbols.data()) < 0)
        symbols.clear();
    }
    FILE *sink = fopen("/dev/null", "w");
    for (zib_symbol **s = symbols.data(); sink && s && *s; s++)
      zib_dump_symbol(file, sink, *s, 2);
    for (zib_section *section = file->sections; section; section = section->next) {
      long relocs_bound = zib_relocs_bound(file, section);
      if (relocs_bound > 0 && !symbols.empty()) {
        std::vector<zib_reloc *> relocs(size_t(relocs_bound) / sizeof(zib_reloc *) + 1);
        zib_read_relocs(file, section, relocs.data(), symbols.data());
      }
      uint8_t buffer[64];
      // The count is cut to the 64-byte buffer, so a section that claims a huge size can't overrun
      // it.
      zib_read_section_bytes(file, section, buffer, 0, section->size < 64 ? section->size : 64);
      const char *name, *function;
      unsigned line;
      // Tries offsets 0, 6, 12 up to 60, whatever the section's size, so short sections are also
      // asked about places past their end.
      for (zib_vma offset = 0; offset < 64; offset += 6)
        zib_find_line(file, section, symbols.empty() ? nullptr : symbols.data(), offset, &name,
                      &function, &line);
    }
    if (sink)
      fclose(sink);
  }
  zib_close_file(file);
}

static void quiet_printer (const char *, ...) {}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  zib_install_error_printer(quiet_printer);
  std::string path = scratch_path();
  FILE *out = fopen(path.c_str(), "wb");
  if (!out)
    return 0;
  fwrite(data, 1, size, out);
  fclose(out);
  // The same bytes go through all three openings, so the file is removed after the last one.
  exercise(path.c_str(), nullptr);
  exercise(path.c_str(), "coff-shl");
  exercise(path.c_str(), "coff-sh-small");
  unlink(path.c_str());
  return 0;
}
