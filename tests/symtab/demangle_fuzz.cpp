// Fuzz target: demangles an arbitrary name with options and a style taken from the
// first byte (less '0', so that seeds start with a printable digit: the low two bits are
// the options, the rest picks the style: the current one, auto, kivu, lucid or arm), and
// reads it as an operator name.  Every result must be a string that ends where it says.
#include "symtab/demangle.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  static const int styles[] = { 0, DEMANGLE_STYLE_AUTO, DEMANGLE_STYLE_KIVU,
                                DEMANGLE_STYLE_LUCID, DEMANGLE_STYLE_ARM };
  unsigned selector = static_cast<uint8_t>(data[0] - '0');
  int options = static_cast<int>(selector & 3) | styles[(selector >> 2) % 5];
  std::string name(reinterpret_cast<const char *>(data + 1), size - 1);

  char *text = demangle_name(name.c_str(), options);
  if (text && std::strlen(text) > (1u << 22))
    __builtin_trap();
  std::free(text);
  char *op = demangle_operator_name(name.c_str(), options);
  if (op && std::strncmp(op, "operator", 8) != 0)
    __builtin_trap();
  std::free(op);
  mangle_operator_name(name.c_str(), options);
  return 0;
}
