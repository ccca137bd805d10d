// Fuzz target: a small COFF object whose ".debug" and ".line" sections are scanned by the
// DWARF 1 reader and every partial symtab expanded, as the ELF reader and the lookups that
// follow would do.  Seeds: the fixture kit's sample units, whole and damaged, both byte
// orders (dwarf1_seeds).
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "dwarf1_test_util.h"
#include "stabs_test_util.h"

static void set_up ()
{
  types_module_init();
  complaint_limit = 0;
}

static objfile *load (const std::string &path)
{
  return dwarf1_test_load(path);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  return stabs_test_fuzz_file(data, size, set_up, load);
}
