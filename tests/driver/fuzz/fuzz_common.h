// tests/driver/fuzz/fuzz_common.h: what the driver's fuzz targets share.  A fatal error
// or an internal-error report ends only the current input: the exit hook unwinds to the
// target, which resets the driver's modules.
#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "driver/messages.h"
#include "driver/tempfiles.h"
#include "driver/test_hooks.h"

namespace {
struct fuzz_exit {
  int status;
};
}

extern "C" const char *__asan_default_options () { return "detect_leaks=0"; }

[[noreturn]] inline void fuzz_exit_hook (int status) { throw fuzz_exit{ status }; }

// The driver keeps its stores for the whole run by design, so leaks are not faults here;
// temporary files go to a private folder.
inline void fuzz_setup (int *argc, char ***argv)
{
  static std::vector<char *> args(*argv, *argv + *argc);
  static char no_leaks[] = "-detect_leaks=0";
  args.insert(args.begin() + 1, no_leaks);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  static char folder[] = "/tmp/driver-fuzz-XXXXXX";
  if (mkdtemp(folder)) {
    setenv("TMPDIR", folder, 1);
    std::atexit([] {
      unlink((std::string(folder) + "/input.specs").c_str());
      rmdir(folder);
    });
  }
  marl::driver_set_exit_hook_for_test(fuzz_exit_hook);
}
