// Fuzz target: prints every word of an arbitrary byte image in both byte orders, with the
// image placed at an address taken from its first bytes, so that literal peeks reach in
// and out of the buffer and addresses wrap.
#include "disasm/disasm.h"

#include <cstddef>
#include <cstdint>

static int discard_output (void *, const char *, ...) { return 0; }

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  if (size < 4)
    return 0;
  uint32_t base = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) |
                  (uint32_t(data[2]) << 8) | data[3];
  base &= ~1u;
  data += 4;
  size -= 4;
  disassembly_context context =
      disasm_buffer_context(data, static_cast<uint32_t>(size), base, discard_output, nullptr);
  for (size_t offset = 0; offset < size + 2; offset += 2) {
    uint32_t address = base + static_cast<uint32_t>(offset);
    int big = sh_disassemble_big(address, &context);
    int little = sh_disassemble_little(address, &context);
    if (big != little || (big != 2 && big != -1))
      __builtin_trap();
  }
  return 0;
}
