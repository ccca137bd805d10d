// tests/lang/printcmd_fuzz.cpp: the texts of the print commands that the user writes
// besides expressions: "printf" format strings with their arguments, and the /FMT letters
// of "print", "output", "x" and "display" (count, format and size letters).  The first byte
// chooses the command, the rest is its argument text; the program's set-up has no
// program, so memory reads fail.  Errors are expected; crashes, leaks and hangs are not.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "lang/lang.h"

// The program's set-up (tests/top/fixture_program.cpp).
void interpreter_fixture_set_up_program ();

static int fuzz_console_write (const char *, FILE *)
{
  return 1;
}

static int run_line (void *line)
{
  execute_command_line(static_cast<const char *>(line), 0);
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool set_up = false;
  if (!set_up)
    {
      on_console_write = fuzz_console_write;
      interpreter_fixture_set_up_program();
      set_up = true;
    }
  if (size == 0)
    return 0;
  static const char *const commands[] = { "printf ", "print/", "output/", "x/", "display/" };
  std::string line = commands[data[0] % (sizeof commands / sizeof commands[0])];
  std::string rest(reinterpret_cast<const char *>(data + 1), size - 1);
  line += rest.c_str();           // one line of text: up to the first NUL or newline
  line = line.substr(0, line.find('\n'));
  value_chain_mark_t mark = value_chain_mark();
  call_catching_errors(run_line, const_cast<char *>(line.c_str()), nullptr, CATCH_ALL);
  value_chain_free_back_to(mark);
  displays_clear_all();
  return 0;
}
