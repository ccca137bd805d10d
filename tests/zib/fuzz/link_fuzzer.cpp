// Fuzz target: the linkers.  The bytes are an SH COFF object or an archive; they are
// linked with the good parts of the three-part program, once before and once after the
// good objects, into S-records (the generic linker) and into SH COFF with relaxation and
// stabs merging (the COFF linker), through zibtool's link command (which lays out the
// sections and allocates the commons as a linker program does).
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "zib/zib.h"
#include "zib/zibtool.h"

static void quiet_printer (const char *, ...) {}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  zib_install_error_printer(quiet_printer);
  static const std::string base = "/tmp/zib_link_fuzz." + std::to_string(getpid());
  const std::string input = base + ".in", output = base + ".srec";
  FILE *in = fopen(input.c_str(), "wb");
  if (!in)
    return 0;
  fwrite(data, 1, size, in);
  fclose(in);
  const std::string runtime = VORN_FIXTURE_DIR "/link_runtime-be.o";
  const std::string main_part = VORN_FIXTURE_DIR "/link_main-be.o";
  FILE *sink = fopen("/dev/null", "w");
  for (int order = 0; order < 4 && sink; order++) {
    std::vector<const char *> argv { "zibtool", "link", "-o", output.c_str(), "-b",
                                     order < 2 ? "srec" : "coff-sh" };
    if (order >= 2)
      argv.push_back("--relax");
    if (order % 2 == 0)
      argv.push_back(input.c_str());
    argv.push_back(runtime.c_str());
    argv.push_back(main_part.c_str());
    if (order % 2 == 1)
      argv.push_back(input.c_str());
    zibtool_run(int(argv.size()), argv.data(), sink, sink);
  }
  if (sink)
    fclose(sink);
  unlink(input.c_str());
  unlink(output.c_str());
  return 0;
}
