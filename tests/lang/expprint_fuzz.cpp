// tests/lang/expprint_fuzz.cpp: an expression text through the C grammar, printed back as
// source text ("display" and the breakpoint table show that text), and the printed text
// parsed again: both parses must give the same expression, and printing the second gives
// the same text.  A text that does not parse, or an expression the printer refuses, is
// no finding; a printed text that parses differently, or not at all, aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "lang/lang_fuzz.h"
#include "lang/parse.h"

// A text printed into memory; the cleanup closes the stream and frees the text, also
// when printing fails.
struct memory_text {
  FILE *stream;
  char *text;
  size_t length;
};

static void close_memory_text (void *argument)
{
  auto *out = static_cast<memory_text *>(argument);
  std::fclose(out->stream);
  std::free(out->text);
}

struct round_trip {
  const char *text;          // in: the text to parse
  std::string dump;          // out: the prefix dump of the parse
  std::string printed;       // out: the expression printed back
};

static int parse_and_print (void *argument)
{
  auto *trip = static_cast<round_trip *>(argument);
  parsed_expression *expression = parse_expression_string(trip->text);
  cleanup_mark mark = push_cleanup(std::free, expression);
  char *dump = expression_dump_text(expression);
  trip->dump = dump;
  std::free(dump);
  memory_text out{};
  out.stream = open_memstream(&out.text, &out.length);
  if (!out.stream)
    std::abort();
  push_cleanup(close_memory_text, &out);
  print_parsed_expression(expression, out.stream);
  std::fflush(out.stream);
  trip->printed.assign(out.text, out.length);
  run_cleanups_to(mark);
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  lang_fuzz_set_up();
  std::string text = lang_fuzz_text(data, size);
  round_trip first{text.c_str(), {}, {}};
  if (!call_catching_errors(parse_and_print, &first, nullptr, CATCH_ALL))
    return 0;
  round_trip second{first.printed.c_str(), {}, {}};
  if (!call_catching_errors(parse_and_print, &second, nullptr, CATCH_ALL)
      || second.dump != first.dump || second.printed != first.printed)
    {
      std::fprintf(stderr, "round trip broken:\n  typed   %s\n  printed %s\n  dump    %s\n"
                   "  again   %s\n", text.c_str(), first.printed.c_str(), first.dump.c_str(),
                   second.dump.c_str());
      std::abort();
    }
  return 0;
}
