// tests/lang/expression_fuzz.cpp: expression texts through the C grammar, then through
// the evaluator with no program.  Errors are expected; crashes, leaks and hangs are not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "lang/parse.h"

// The program's set-up (tests/top/fixture_program.cpp).
void interpreter_fixture_set_up_program ();

static int fuzz_console_write (const char *, FILE *)
{
  return 1;
}

static int fuzz_parse_and_evaluate (void *text)
{
  parsed_expression *expression = parse_expression_string(static_cast<const char *>(text));
  cleanup_mark mark = push_cleanup(std::free, expression);
  char *dump = expression_dump_text(expression);
  std::free(dump);
  value_chain_mark_t values = value_chain_mark();
  expression_evaluate(expression);
  value_chain_free_back_to(values);
  run_cleanups_to(mark);
  return 0;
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
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str();            // the parser reads NUL-terminated text
  value_chain_mark_t mark = value_chain_mark();
  call_catching_errors(fuzz_parse_and_evaluate, text.data(), nullptr, CATCH_ALL);
  value_chain_free_back_to(mark);
  return 0;
}
