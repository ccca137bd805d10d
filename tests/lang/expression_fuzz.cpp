// tests/lang/expression_fuzz.cpp: expression texts through the parser of the language
// FUZZ_LANGUAGE_ID (C's grammar unless the build names Modula-2's or Scheme's reader),
// then through the evaluator with no program.  Errors are expected; crashes, leaks, hangs
// and reads past the end of the text are not.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "lang/lang_fuzz.h"
#include "lang/parse.h"

#ifndef FUZZ_LANGUAGE_ID
#define FUZZ_LANGUAGE_ID LANG_C
#endif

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
  lang_fuzz_set_up();
  language_select_by_id(FUZZ_LANGUAGE_ID);
  std::string text = lang_fuzz_text(data, size);
  value_chain_mark_t mark = value_chain_mark();
  call_catching_errors(fuzz_parse_and_evaluate, text.data(), nullptr, CATCH_ALL);
  value_chain_free_back_to(mark);
  return 0;
}
