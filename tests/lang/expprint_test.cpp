// tests/lang/expprint_test.cpp: expressions printed back as source text ("display",
// "info display" and the breakpoint table show them) parse to the same expression: over
// the C operator table in every nesting of two operators, over the expressions the
// end-to-end cases type, and for the forms that used to change meaning.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"

namespace {

// A text printed into memory; the cleanup closes the stream and frees the text, also
// when printing fails.
struct memory_text {
  FILE *stream;
  char *text;
  size_t length;
};

void close_memory_text (void *argument)
{
  auto *out = static_cast<memory_text *>(argument);
  std::fclose(out->stream);
  std::free(out->text);
}

class ExpressionPrinterTest : public LangTest {
protected:
  objfile *program = nullptr;
  block *file_block = nullptr;        // names are looked up from file scope

  void SetUp () override
  {
    LangTest::SetUp();
    std::string error;
    // Every name the round trips use, so that each text parses; types do not matter to
    // the parse except for the struct tags.
    // The names in the order of the builder's sorted blocks (the lookup searches them
    // by halves), each at its own address.
    auto hex = [] (unsigned n) { char b[16]; std::snprintf(b, sizeof b, "0x%x", n); return std::string(b); };
    std::map<std::string, std::string> globals;
    for (const char *name : { "a", "b", "c", "x", "n", "counter", "calls_made", "total",
                              "sum", "v", "w", "word", "area", "distance", "early", "grid",
                              "label", "origin", "other", "ratio", "secret", "shade", "hue",
                              "visits", "y", "a_rather_long_global_name", "badref", "fwd",
                              "op", "handler", "callback", "twice", "loop" })
      globals[name] = "int";
    for (const char *name : { "p", "greeting", "message", "path", "nodes", "counts",
                              "selfarr" })
      globals[name] = "*int";
    // Variables and functions share the file's global block: one sorted run of names.
    std::map<std::string, std::string> entries;
    unsigned address = 0x3000;
    for (const auto &[name, type] : globals)
      entries[name] = "global " + name + " static " + hex(address += 4) + " " + type + "\n";
    std::map<std::string, std::string> functions = {
      { "f", "local y local 4 int\n" },
      { "g", "local a arg 8 int\nlocal b arg 12 int\n" },
    };
    for (const char *name : { "add", "bump", "fault", "make_pair", "next_char",
                              "same_double", "twice_old", "walk", "main" })
      functions[name] = "";
    unsigned start = 0x1000;
    for (const auto &[name, body] : functions)
      {
        entries[name] = "function " + name + " " + hex(start) + " " + hex(start + 0x10)
                        + " int\n" + body + "end\n";
        start += 0x10;
      }
    std::string text = "file a.c\nstruct node 20\nstruct point 8\n";
    for (const auto &entry : entries)
      text += entry.second;
    text += "endfile " + hex(start) + "\n";
    program = symtab_kit_build(text, &error);
    ASSERT_NE(program, nullptr) << error;
    file_block = program->symtabs->blocks->blocks[1];
  }
  void TearDown () override
  {
    objfile_destroy(program);
    LangTest::TearDown();
  }

  // "text" parsed and printed back, or the error it raised.
  std::string printed (const std::string &text)
  {
    std::string result;
    std::string err = error_of([&] {
      const char *cursor = text.c_str();
      parsed_expression *expression = parse_expression_at(&cursor, file_block, 0);
      if (*cursor)
        report_error("Junk after end of expression.");
      cleanup_mark mark = push_cleanup(std::free, expression);
      memory_text out{};
      out.stream = open_memstream(&out.text, &out.length);
      push_cleanup(close_memory_text, &out);
      print_parsed_expression(expression, out.stream);
      std::fflush(out.stream);
      result.assign(out.text, out.length);
      run_cleanups_to(mark);
    });
    return err.empty() ? result : "error: " + err;
  }

  // Parses "text", prints it back, parses the printed text and compares the two prefix
  // dumps; printing the second parse gives the same text again.  False (with a failure
  // reported) when the text does not parse at all and "must_parse" is set.
  std::string parsed (const std::string &text)
  {
    std::string rest;
    std::string result = dump_at(text, 0, &rest, file_block);
    return rest.empty() ? result : "junk: " + rest;
  }

  bool round_trip (const std::string &text, bool must_parse = true)
  {
    std::string first = parsed(text);
    std::string shown = printed(text);
    if (shown.rfind("error: ", 0) == 0)
      {
        if (must_parse)
          ADD_FAILURE() << "\"" << text << "\" does not parse: " << shown;
        return false;
      }
    EXPECT_EQ(parsed(shown), first) << "\"" << text << "\" printed as \"" << shown << "\"";
    EXPECT_EQ(printed(shown), shown) << "\"" << text << "\"";
    return true;
  }
};

TEST_F(ExpressionPrinterTest, FormsThatChangedMeaningPrintAsTheyParse)
{
  struct row { const char *text, *shown; };
  const row cases[] = {
    { "a & (b ^ c)", "a & (b ^ c)" },
    { "(a ^ b) & c", "(a ^ b) & c" },
    { "a | b ^ c & x", "a | b ^ c & x" },
    { "-(-a)", "- -a" },
    { "-(--a)", "- --a" },
    { "*&a", "*&a" },
    { "- - 1", "- -1" },
    { "sizeof(a)", "sizeof a" },
    { "sizeof(-a)", "sizeof -a" },
    { "$", "$" },
    { "$$", "$$" },
    { "$$2", "$$2" },
    { "$0", "$" },
    { "$12", "$12" },
    { "1.0/3", "1.0 / 3" },
    { "0.1 + 1.5f + 2.5l", "0.1 + 1.5f + 2.5l" },
    { "1e300 * 1e999", "1e+300 * 1e999" },
    { "'x'", "'x'" },
    { "'\\n' + '\\\\'", "'\\n' + '\\\\'" },
    { "10u + 5l + 6lu + 7ll + 8ull", "10u + 5l + 6ul + 7ll + 8ull" },
    { "4294967296 + 2147483648", "4294967296ll + 2147483648u" },
    { "a = b = c", "a = b = c" },
    { "(a = b) = c", "(a = b) = c" },
    { "a - (b - c)", "a - (b - c)" },
    { "a += 1", "a += 1" },
    { "f(1, (2, 3))", "f (1, (2, 3))" },
    { "a ? b : c ? x : n", "a ? b : (c ? x : n)" },
    { "\"aaaaaaaaaaaaaaaaaaaaaaaa\"", "\"aaaaaaaaaaaaaaaaaaaaaaaa\"" },   // no <repeats N times>
    { "sizeof \"a\\001\\n\\\"b\"", "sizeof \"a\\001\\n\\\"b\"" },
    { "'\\001' + '\\''", "'\\001' + '\\''" },
    { "(1).x + (1.5)->y", "(1).x + (1.5)->y" },          // 1.x would read as a number
    { "$a + '$b-c'", "$a + '$b-c'" },                     // a convenience name in quotes
    { "$a<b'c> >= 0", "$a<b'c> >= 0" },                   // a quote in a name: as it came
    { "$C$.'&i9#' + x.'9a'", "$C$.'&i9#' + x.'9a'" },    // member names in quotes
    { "x.y<int>", "x.y<int>" },                           // a template member, unquoted
    { "\"\\0\" + \"a\\0b\"", "\"\\000\" + \"a\\000b\"" },   // a NUL is kept, at the end too
  };
  for (const auto &c : cases)
    {
      EXPECT_EQ(printed(c.text), c.shown) << c.text;
      if (std::string(c.shown).rfind("error: ", 0) != 0)
        round_trip(c.text);
    }
}

TEST_F(ExpressionPrinterTest, IntegersPrintInTheInputRadix)
{
  input_radix = 16;
  EXPECT_EQ(printed("10 + a"), "0d16 + a");
  round_trip("10 + a");
  input_radix = 10;
}

// Every pair of operators of the C table nested both ways round the operands, and each
// prefix and postfix operator applied to every other.
TEST_F(ExpressionPrinterTest, EveryOperatorPairRoundTrips)
{
  std::vector<std::string> binary, prefix;
  for (const operator_print_row *row = current_language->operator_table; row->opcode; row++)
    {
      std::string text = row->text;
      while (!text.empty() && text.back() == ' ')
        text.pop_back();
      if (row->opcode <= OP_END_OF_BINARY)
        binary.push_back(text);
      else if (text != "::")
        prefix.push_back(text);
    }
  for (const std::string &op : std::vector<std::string>{ "+", "-", "*", "/", "%", "&", "|",
                                                         "^", "<<", ">>" })
    binary.push_back(op + "=");
  std::vector<std::string> texts;
  for (const auto &one : binary)
    for (const auto &two : binary)
      {
        texts.push_back("a " + one + " (b " + two + " c)");
        texts.push_back("(a " + one + " b) " + two + " c");
        texts.push_back("a " + one + " b " + two + " c");
      }
  for (const auto &one : prefix)
    {
      for (const auto &two : prefix)
        texts.push_back(one + "(" + two + " a)");
      for (const auto &two : binary)
        {
          texts.push_back(one + "(a " + two + " b)");
          texts.push_back("(" + one + " a) " + two + " b");
        }
      texts.push_back("(" + one + " a)++");
      texts.push_back(one + "(a--)");
      texts.push_back(one + "f(a)[b]");
      texts.push_back("(" + one + " a) ? b : c");
      texts.push_back("(char) " + one + "a");
    }
  texts.push_back("::a + ::x");
  int parsed = 0;
  for (const auto &text : texts)
    parsed += round_trip(text, false);
  EXPECT_GT(parsed, static_cast<int>(texts.size() * 9 / 10));
}

// The expressions the end-to-end cases type at "print", "display" and the like.
TEST_F(ExpressionPrinterTest, TheEndToEndCasesExpressionsRoundTrip)
{
  std::ifstream corpus(VORN_LANG_TEST_SOURCE_DIR "/roundtrip/e2e_expressions.txt");
  ASSERT_TRUE(corpus.good());
  std::string line;
  int count = 0;
  while (std::getline(corpus, line))
    if (!line.empty() && line[0] != '#')
      {
        round_trip(line);
        count++;
      }
  EXPECT_GT(count, 100);
}

} // namespace
