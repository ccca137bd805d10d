// tests/symtab/symquery_test.cpp: "info functions", "info variables", "info types",
// "info sources", "rbreak", operator names in the expressions, and the completer of
// symbol names.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/output.h"
#include "symtab/symtab_test_util.h"

// Runs the symbol search commands, the operator-name parser and the symbol completer against one
// small described program, and compares their exact output. SetUp builds that program for every
// test: main.c is read in, lib.c is a partial symtab with expansion text, and unused.c is a
// partial symtab without any. SetUp also replaces the type printer, so the expected listings
// depend on the lambda there. Commands go through run, while the parser and the completer are
// called directly.
class SymqueryTest : public SymtabTest {
protected:
  void SetUp () override
  {
    // The base SetUp has to come first: it saves symtab_hooks, and TearDown restores that copy,
    // which removes the printer installed below.
    SymtabTest::SetUp();
    rbreak_recorded_requests_clear();
    // A small type printer of our own keeps the listings independent of the language's.
    symtab_hooks.print_type = [] (type_node *type, const char *name, FILE *stream, int) {
      // For a function the target type is its return type, which gives "int main()". The "static",
      // "typedef" and ";" of the expected listings are not produced here.
      if (type->code == TYPE_CODE_FUNC)
        paged_fprintf(stream, "%s %s()", type_display_name(type->target_type), name);
      else if (type->code == TYPE_CODE_STRUCT)
        paged_fprintf(stream, "struct %s%s%s", type_display_name(type), *name ? " " : "", name);
      else
        paged_fprintf(stream, "%s%s%s", type_display_name(type), *name ? " " : "", name);
    };
    // main.c includes defs.h (two symtabs sharing one block vector); lib.c is still a
    // partial symtab; "raw" and "table" have no debugging symbols.
    build("file main.c - 0x1000\n"
          "function main 0x1000 0x1010\n"
          "end\n"
          "static-function print_one 0x1010 0x1020\n"
          "end\n"
          "global total static 0x8000\n"
          "static hits static 0x8004\n"
          "global LIMIT const 3\n"
          "global word typedef 0 unsigned_int\n"
          "struct point 8\n"
          "line 1 0x1000\n"
          "include defs.h\n"
          "line 2 0x1008\n"
          "endfile 0x1020\n"
          "psymtab lib.c 0x2000 0x2100\n"
          "pglobal print_all function 0x2000\n"
          "pglobal printer static 0x8100\n"
          "expand\n"
          "file lib.c - 0x2000\n"
          "function print_all 0x2000 0x2010\n"
          "end\n"
          "global printer static 0x8100\n"
          "line 1 0x2000\n"
          "endfile 0x2100\n"
          "endpsymtab\n"
          "psymtab unused.c 0x3000 0x3100\n"
          "pglobal primitive static 0x8200\n"
          "endpsymtab\n"
          "msymbol main 0x1000 text\n"
          "msymbol raw 0x4000 text\n"
          "msymbol print_raw 0x4010 file-text\n"
          "msymbol table 0x9000 data\n"
          "msymbol total 0x8000 data\n");
  }
  // Returns copies of the completer's candidates, so its array can be freed before returning; a
  // null array gives an empty vector. Without a word argument, the word starts at the beginning of
  // the text.
  std::vector<std::string> completions (const char *text, const char *word = nullptr)
  {
    std::vector<std::string> out;
    char **list = complete_symbol_names(text, word ? word : text + std::strlen(text) - std::strlen(text));
    for (char **p = list; p && *p; p++)
      out.push_back(*p);
    if (list)
      free_completion_array(list);
    return out;
  }
};

TEST_F(SymqueryTest, InfoFunctionsListsFilesThenNonDebuggingSymbols)
{
  interpreter_output out = run("info functions ^print");
  EXPECT_EQ(out.err, "");
  // print_all gets its "int" from the expansion text of lib.c, as its partial symbol carries no
  // type. print_raw has only a minimal symbol, so it is listed by address, without a type.
  EXPECT_EQ(out.out,
            "All functions matching regular expression \"^print\":\n"
            "\n"
            "File lib.c:\n"
            "int print_all();\n"
            "\n"
            "File main.c:\n"
            "static int print_one();\n"
            "\n"
            "Non-debugging symbols:\n"
            "\t00004010  print_raw\n");
  // Without a matching function outside the symtabs, no such section.
  EXPECT_EQ(run("info functions main").out,
            "All functions matching regular expression \"main\":\n\nFile main.c:\nint main();\n");
  EXPECT_EQ(run("info functions [").err, "Invalid regexp (Premature end of regular expression): [\n");
}

TEST_F(SymqueryTest, InfoVariablesAndTypes)
{
  // LIMIT, word and point are symbols of main.c too, but a constant, a typedef and a tag are not
  // listed as variables. total also has a minimal symbol, yet appears only under its file; table
  // has nothing else and falls into the last section.
  EXPECT_EQ(run("info variables").out,
            "All defined variables:\n"
            "\n"
            "File lib.c:\n"
            "int printer;\n"
            "\n"
            "File main.c:\n"
            "int total;\n"
            "static int hits;\n"
            "\n"
            "Non-debugging symbols:\n"
            "\t00009000  table\n");
  EXPECT_EQ(run("info types").out,
            "All defined types:\n"
            "\n"
            "File main.c:\n"
            "typedef unsigned int word;\n"
            "struct point;\n");
}

TEST_F(SymqueryTest, RbreakSetsBreakpointsThroughTheFileName)
{
  // Without the breakpoint module's "break" the texts it would be given are recorded.
  auto break_command = symtab_hooks.break_command;
  symtab_hooks.break_command = nullptr;
  interpreter_output out = run("rbreak ^print");
  symtab_hooks.break_command = break_command;
  // The file expanded by the search comes first in the objfile's list.
  EXPECT_EQ(out.out, "int print_all();\nstatic int print_one();\n<function, no debug info> print_raw;\n");
  std::vector<std::string> requests;
  for (int i = 0; rbreak_recorded_request(i); i++)
    requests.push_back(rbreak_recorded_request(i));
  // A function with a symtab is requested as file:'name', which ties print_one to main.c;
  // print_raw has no file and is requested by its bare name.
  EXPECT_EQ(requests, (std::vector<std::string>{ "lib.c:'print_all'", "main.c:'print_one'", "print_raw" }));
}

TEST_F(SymqueryTest, InfoSourcesNamesEachFileOncePerSection)
{
  // A second objfile with its own main.c gives two symtabs of the same name, which the listing
  // must merge. No search has run in this test, so lib.c is still waiting to be read in.
  build("file main.c - 0x5000\nline 1 0x5000\nendfile 0x5010\n");
  EXPECT_EQ(run("info sources").out,
            "Source files for which symbols have been read in:\n\n"
            "main.c, defs.h\n\n"
            "Source files for which symbols will be read in on demand:\n\n"
            "unused.c, lib.c\n");
  objfiles_destroy_all();
  EXPECT_EQ(run("info sources").err, "No symbol table is loaded.  Use the \"file\" command.\n");
}

TEST_F(SymqueryTest, OperatorNamesAndTheirErrors)
{
  // An empty op marks text that is not an operator name, and rest then repeats the whole text.
  // Rows with an error leave op and rest null.
  struct { const char *text; const char *op; const char *rest; const char *error; } cases[] = {
    { "operator+", "+", "", nullptr },
    { "operator +=x", "+=", "x", nullptr },
    { "operator<<=", "<<", "=", nullptr },
    { "operator ->", "-", ">", nullptr },
    { "operator()", "()", "", nullptr },
    { "operator[] ", "[]", " ", nullptr },
    { "operator  int", "int", "", nullptr },
    { "operator?:", "?:", "", nullptr },
    { "operatorx", "", "operatorx", nullptr },
    { "operator", "", "operator", nullptr },
    { "plus", "", "plus", nullptr },
    { "operator ( )", nullptr, nullptr, "`operator ()' must be specified without whitespace in `()'\n" },
    { "operator ? :", nullptr, nullptr, "`operator ?:' must be specified without whitespace in `?:'\n" },
    { "operator [ ]", nullptr, nullptr, "`operator []' must be specified without whitespace in `[]'\n" },
    { "operator @", nullptr, nullptr, "`operator @' not supported\n" },
  };
  for (const auto &c : cases)
    {
      const char *op = nullptr, *end = nullptr;
      interpreter_output out = capture([&] { op = parse_operator_name(c.text, &end); });
      if (c.error)
        {
          EXPECT_EQ(out.err, c.error) << c.text;
          // The null op and rest of an error row must not reach the comparisons below.
          continue;
        }
      // This has to stop the test, because after an unwound call op is still null and the next
      // line dereferences it.
      ASSERT_FALSE(out.unwound) << c.text;
      // The operator is the stretch from op up to end: for "operator +=x" that is two characters,
      // leaving "x". When op is empty, end is not used.
      EXPECT_EQ(std::string(op, *op ? end - op : 0), c.op) << c.text;
      EXPECT_STREQ(*op ? end : c.text, c.rest) << c.text;
    }
  // The search normalises the blanks: both spellings look for the same operator.
  EXPECT_EQ(run("info functions operator +").out.substr(0, 56),
            "All functions matching regular expression \"operator+\":\n");
  EXPECT_EQ(run("info functions operator  int").out.substr(0, 59),
            "All functions matching regular expression \"operator int\":\n");
  EXPECT_EQ(run("info functions operator ( )").err,
            "`operator ()' must be specified without whitespace in `()'\n");
}

TEST_F(SymqueryTest, CompletionOffersEachNameOnce)
{
  std::vector<std::string> got = completions("pri");
  // A multiset leaves the order free but keeps duplicates, so a name offered twice fails the
  // comparison.
  std::multiset<std::string> seen(got.begin(), got.end());
  // The names come from partial symtabs (primitive, print_all, printer), from main.c (print_one)
  // and from the minimal symbols (print_raw).
  EXPECT_EQ(seen, (std::multiset<std::string>{ "primitive", "print_all", "printer", "print_raw", "print_one" }));
  // Inside double quotes nothing; inside single quotes the quoted text is completed.
  EXPECT_EQ(completions("x \"pri"), std::vector<std::string>{});
  EXPECT_EQ(completions("'print_o").size(), 1u);
  // The completion is relative to the word being completed.
  const char *text = "tot";
  // The word starts one character into the text, so "total" comes back without its "t". total is
  // both a full and a minimal symbol, and still gives one candidate.
  EXPECT_EQ(completions(text, text + 1), std::vector<std::string>{ "otal" });
  const char *line = "x.tot";
  // Here the word starts before the symbol, so the "x." in front is kept in the candidate.
  EXPECT_EQ(completions(line, line), std::vector<std::string>{ "x.total" });
  EXPECT_EQ(completions("zzz"), std::vector<std::string>{});
}
