// disasm_speed: instructions printed per second by the SH instruction printer.
//
// Prints every 16-bit word of a 128 KB image (each word once, in order, so literal peeks
// and every table entry are met) into a memory buffer, in both byte orders, and reports
// the rate with the first-match index.  The first pass also pays for building the index,
// reported on its own line.
#include "disasm/disasm.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

struct sink {
  char text[128];
  size_t used;
};

int print_into_sink (void *stream, const char *format, ...) {
  auto *s = static_cast<sink *>(stream);
  va_list args;
  va_start(args, format);
  int n = vsnprintf(s->text + s->used, sizeof s->text - s->used, format, args);
  va_end(args);
  if (n > 0)
    s->used = std::min(sizeof s->text - 1, s->used + size_t(n));
  return n;
}

double seconds_since (std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main () {
  std::vector<uint8_t> image(2 * 65536);
  for (uint32_t w = 0; w < 65536; w++) {
    image[2 * w] = uint8_t(w >> 8);
    image[2 * w + 1] = uint8_t(w);
  }
  sink out{};
  disassembly_context context = disasm_buffer_context(
      image.data(), uint32_t(image.size()), 0x10000, print_into_sink, &out);

  auto start = std::chrono::steady_clock::now();
  out.used = 0;
  sh_disassemble_big(0x10000, &context);
  printf("first instruction (builds the index): %.3f ms\n", seconds_since(start) * 1e3);

  const int rounds = 20;
  for (int order = 0; order < 2; order++) {
    start = std::chrono::steady_clock::now();
    long printed = 0;
    for (int r = 0; r < rounds; r++) {
      for (uint32_t offset = 0; offset < image.size(); offset += 2) {
        out.used = 0;
        int n = order == 0 ? sh_disassemble_big(0x10000 + offset, &context)
                           : sh_disassemble_little(0x10000 + offset, &context);
        printed += n == 2;
      }
    }
    double s = seconds_since(start);
    printf("%s-endian: %ld instructions in %.3f s: %.2f million instructions per second\n",
           order == 0 ? "big" : "little", printed, s, printed / s / 1e6);
  }
  return 0;
}
