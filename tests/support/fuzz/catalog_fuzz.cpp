// Fuzzes the catalog file reader: checking the file and looking messages up in it, by
// hash table and by binary search.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/catalog.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static const char *const messages[] = { "File truncated", "File format not recognized",
                                          "%s: not in executable format", "section %d of %s", "", "zzz" };
  for (const char *m : messages) {
    const char *t = catalog_lookup_in_bytes_for_test(data, size, m);
    if (t)
      (void) std::strlen(t);
  }
  // A message taken from the input's tail, so lookups also hit entries the file names.
  if (size > 32) {
    std::string tail(reinterpret_cast<const char *>(data) + size - 16, 16);
    tail = tail.c_str();
    catalog_lookup_in_bytes_for_test(data, size, tail.c_str());
  }
  return 0;
}
