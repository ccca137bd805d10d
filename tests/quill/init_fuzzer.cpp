// Fuzz target: arbitrary text as an init file ("~/.inputrc"): every line is parsed as a
// binding, a "set" or a directive, then the bindings are listed in both forms and a short
// line is typed with them in force.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "quill/quill.h"
#include "quill/quill_test.h"

static std::FILE *fuzz_output;

extern "C" int LLVMFuzzerInitialize (int *, char ***)
{
  fuzz_output = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  zq_reset_everything_for_test();
  zq_set_application_name("vorn");
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find('\0') == std::string::npos)
      zq_parse_init_line(line.c_str());
    start = end + 1;
  }
  zq_set_output_stream(fuzz_output);
  zq_print_bindings(0);
  zq_print_bindings(1);
  static const char keys[] = "ab\017\033x\030q\t\r";
  int fds[2];
  if (pipe(fds) == 0) {
    (void) !write(fds[1], keys, sizeof keys - 1);
    close(fds[1]);
    std::FILE *in = fdopen(fds[0], "r");
    zq_set_input_stream(in);
    while (char *line = zq_read_line("> "))
      std::free(line);
    std::fclose(in);
  }
  zq_reset_everything_for_test();
  return 0;
}
