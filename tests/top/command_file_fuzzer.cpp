// Fuzz target: a command file read and run by the command loop (lookup, settings, echo
// escapes, if and while bodies, help and completion).  Commands that leave the process,
// start programs, change the directory, read other files or page are removed first, and
// every "while" loop ends after a few rounds, so every input ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <climits>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/test_hooks.h"
#include "top/startup.h"

static int fuzz_discard_output (const char *, FILE *) { return 0; }
static void fuzz_no_flush (FILE *) {}

static void fuzz_set_up ()
{
  on_console_write = fuzz_discard_output;
  on_console_flush = fuzz_no_flush;
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  static const char *const removed[] = { "shell", "make", "cd", "quit", "q", "source",
                                         "define", "document", nullptr };
  for (const char *const *name = removed; *name; name++)
    unregister_command(*name, &top_level_commands);
  unregister_command("height", &set_subcommands);
  unregister_command("history", &set_subcommands);
  screen_height = UINT_MAX;
  cli_limit_loops_for_test(16);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      fuzz_set_up();
      ready = true;
    }
  if (size == 0)
    return 0;
  FILE *stream = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (!stream)
    return 0;
  try
    {
      read_commands_from_stream(stream);
    }
  catch (const unwind_exception &)
    {
    }
  run_cleanups_to(nullptr);
  command_input = stdin;
  screen_height = UINT_MAX;
  std::fclose(stream);
  return 0;
}
