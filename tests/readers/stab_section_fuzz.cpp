// Fuzz target: a whole COFF file with ".stab"/".stabstr" sections, scanned and every
// partial symtab expanded, as "symbol-file" and the lookups that follow would do.  Seeds:
// the fixture programs with stabs (both byte orders) and the damaged stabs fixtures.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "readers/readers.h"
#include "stabs_test_util.h"

static void set_up ()
{
  types_module_init();
  stabs_module_init();
  complaint_limit = 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  return stabs_test_fuzz_file(data, size, set_up, stabs_test_load);
}
