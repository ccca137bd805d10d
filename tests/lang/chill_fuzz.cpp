// tests/lang/chill_fuzz.cpp: expression texts through the Chill grammar, the Chill
// evaluator with no program, and the Chill printers (output discarded).  Errors are
// expected; crashes, leaks and hangs are not.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "lang/lang_fuzz.h"
#include "lang/parse.h"

static int fuzz_parse_evaluate_print (void *text)
{
  parsed_expression *expression = parse_expression_string(static_cast<const char *>(text));
  cleanup_mark mark = push_cleanup(std::free, expression);
  char *dump = expression_dump_text(expression);
  std::free(dump);
  value_chain_mark_t values = value_chain_mark();
  value_object *value = expression_evaluate(expression);
  print_value_object(value, stdout, 0, 0);
  value_chain_free_back_to(values);
  run_cleanups_to(mark);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  lang_fuzz_set_up();
  language_select_by_id(LANG_CHILL);
  std::string text = lang_fuzz_text(data, size);
  value_chain_mark_t mark = value_chain_mark();
  call_catching_errors(fuzz_parse_evaluate_print, text.data(), nullptr, CATCH_ALL);
  value_chain_free_back_to(mark);
  return 0;
}
