// Fuzz target: a spec string interpreted with a few switches and an input, the commands
// going to the recording process layer (nothing runs).  Specs nested deeper than a few
// braces are skipped: each "%{*:...}" level can repeat what it holds, so deep nests grow
// exponentially by design and would hide real hangs.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "driver/interp.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "fuzz_common.h"
#include "../recording_layer.h"

using namespace marl;

extern "C" int LLVMFuzzerInitialize (int *argc, char ***argv)
{
  fuzz_setup(argc, argv);
  return 0;
}

static constexpr int deepest_nest = 4;

// The deepest "%{" nesting of "spec".
static int nesting_depth (const std::string &spec)
{
  int depth = 0, deepest = 0;
  for (std::size_t i = 0; i < spec.size(); i++)
    if (spec[i] == '%' && i + 1 < spec.size() && spec[i + 1] == '{')
      deepest = std::max(deepest, ++depth), i++;
    else if (spec[i] == '}' && depth > 0)
      depth--;
  return deepest;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t *data, std::size_t size)
{
  std::string spec(reinterpret_cast<const char *>(data), size);
  if (nesting_depth(spec) > deepest_nest)
    return 0;
  driver_reset_for_test();
  set_process_layer(&recording_layer);
  recorded() = recording{};
  static const char *o_args[] = { "x.o", nullptr };
  static switch_entry switches[] = {
    { "ml", nullptr, 0, 0 }, { "o", o_args, 0, 0 }, { "O2", nullptr, 0, 0 },
    { "fno-foo", nullptr, 0, 0 }, { "ffoo", nullptr, 0, 0 }, { "pipe", nullptr, 0, 0 }, {},
  };
  for (switch_entry &s : switches)
    s.live = s.validated = 0;
  driver.switches = switches;
  driver.switch_count = 6;
  static const char *outputs[2];
  outputs[0] = "dir/a.c";
  driver.output_names = outputs;
  driver.input_count = 1;
  driver.machine_suffix = "sh-hms/brindle-1.1a/";
  driver.short_machine_suffix = "sh-hms/";
  set_input("dir/a.c", 0);
  try {
    load_builtin_spec_list();
    run_spec(spec.c_str());
    mark_spec_switches();
  } catch (const fuzz_exit &) {
  }
  remove_temp_files();
  forget_failure_files();
  return 0;
}
