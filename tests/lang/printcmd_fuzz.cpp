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
#include "lang/lang.h"
#include "lang/lang_fuzz.h"

static int run_line (void *line)
{
  execute_command_line(static_cast<const char *>(line), 0);
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  lang_fuzz_set_up();
  if (size == 0)
    return 0;
  static const char *const commands[] = { "printf ", "print/", "output/", "x/", "display/" };
  std::string line = commands[data[0] % (sizeof commands / sizeof commands[0])];
  line += lang_fuzz_text(data + 1, size - 1);      // one line: up to a NUL or newline
  line = line.substr(0, line.find('\n'));
  value_chain_mark_t mark = value_chain_mark();
  call_catching_errors(run_line, const_cast<char *>(line.c_str()), nullptr, CATCH_ALL);
  value_chain_free_back_to(mark);
  displays_clear_all();
  return 0;
}
