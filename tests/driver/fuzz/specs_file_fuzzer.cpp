// Fuzz target: a specs file read as a non-main and as a main file, then the scan that
// validates switches and the multilib selection over whatever it defined.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/interp.h"
#include "driver/multilib.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "fuzz_common.h"

using namespace marl;

extern "C" int LLVMFuzzerInitialize (int *argc, char ***argv)
{
  fuzz_setup(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size)
{
  static std::string path = std::string(std::getenv("TMPDIR")) + "/input.specs";
  for (bool main_file : { false, true }) {
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
    driver_reset_for_test();
    static switch_entry switches[] = {
      { "ml", nullptr, 0, 0 }, { "m2", nullptr, 0, 0 }, { "O2", nullptr, 0, 0 }, {},
    };
    driver.switches = switches;
    driver.switch_count = 3;
    try {
      load_builtin_spec_list();
      init_compiler_table();
      load_specs_file(path.c_str(), main_file);
      mark_spec_switches();
      set_multilib_dir();
      const char *names[] = { "a.c", "b.cc", "c.foo", "-", "x-" };
      for (const char *name : names)
        find_compiler(name, std::strlen(name), nullptr);
    } catch (const fuzz_exit &) {
    }
  }
  remove_temp_files();
  return 0;
}
