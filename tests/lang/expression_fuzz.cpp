// tests/lang/expression_fuzz.cpp: expression texts through the C grammar, then through
// the evaluator with no program.  Errors are expected; crashes, leaks and hangs are not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "lang/parse.h"
#include "symtab/symtab.h"

static int fuzz_console_write (const char *, FILE *)
{
  return 1;
}

static int fuzz_parse_and_evaluate (void *text)
{
  parsed_expression *expression = parse_expression_string(static_cast<const char *>(text));
  push_cleanup(std::free, expression);
  char *dump = expression_dump_text(expression);
  std::free(dump);
  value_chain_mark_t mark = value_chain_mark();
  expression_evaluate(expression);
  value_chain_free_back_to(mark);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool set_up = false;
  if (!set_up)
    {
      // The expression subsystem alone: its settings, the types and the C language.
      on_console_write = fuzz_console_write;
      init_command_lists();
      types_module_init();
      value_module_init();
      parse_module_init();
      language_module_init();
      c_language_module_init();
      language_select_by_id(LANG_C);
      set_up = true;
    }
  std::string text(reinterpret_cast<const char *>(data), size);
  text = text.c_str();            // the parser reads NUL-terminated text
  value_chain_mark_t mark = value_chain_mark();
  call_catching_errors(fuzz_parse_and_evaluate, text.data(), nullptr, CATCH_ALL);
  value_chain_free_back_to(mark);
  return 0;
}
