// Fuzz target for one reader of the object-file library: the bytes are written to a file
// and opened as ZIB_FUZZ_FORMAT ("srec", "ihex", "tekhex", "binary") or, for archives,
// identified as an archive whose members are walked and identified in turn.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "zib/zib.h"

#ifndef ZIB_FUZZ_FORMAT
#error "ZIB_FUZZ_FORMAT names the format under test"
#endif

static void quiet_printer (const char *, ...) {}

static void read_object (zib_file *file)
{
  long bound = zib_symtab_bound(file);
  if (bound >= 0) {
    std::vector<zib_symbol *> symbols(size_t(bound) / sizeof(zib_symbol *) + 1);
    zib_read_symtab(file, symbols.data());
  }
  for (zib_section *s = file->sections; s; s = s->next) {
    std::vector<uint8_t> bytes(s->size < 4096 ? s->size : 4096);
    zib_read_section_bytes(file, s, bytes.data(), 0, zib_size(bytes.size()));
  }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  zib_install_error_printer(quiet_printer);
  std::string path = "/tmp/zib_fuzz." + std::to_string(getpid());
  FILE *out = fopen(path.c_str(), "wb");
  if (!out)
    return 0;
  fwrite(data, 1, size, out);
  fclose(out);
  bool archive = strcmp(ZIB_FUZZ_FORMAT, "archive") == 0;
  zib_file *file = zib_open_read(path.c_str(), archive ? nullptr : ZIB_FUZZ_FORMAT);
  if (file && !archive && zib_identify_format(file, zib_kind_object))
    read_object(file);
  if (file && archive && zib_identify_format(file, zib_kind_archive)) {
    zib_symbol_map_entry *entry;
    for (long i = zib_archive_next_map_entry(file, -1, &entry); i >= 0 && i < 64;
         i = zib_archive_next_map_entry(file, i, &entry))
      zib_archive_member_at_index(file, uint32_t(i));
    zib_file *member = nullptr;
    for (int n = 0; n < 64 && (member = zib_open_next_member(file, member)) != nullptr; n++)
      if (zib_identify_format(member, zib_kind_object))
        read_object(member);
  }
  if (file)
    zib_close_file(file);
  unlink(path.c_str());
  return 0;
}
