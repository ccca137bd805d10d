// tests/symtab/linespec_test.cpp: location specifications: line numbers and their "+"
// and "-" moves, files, functions (static ones with their canonical names), variables,
// minimal symbols, addresses, convenience variables, class methods with the overload menu,
// and the errors; the text after a location stays at the cursor.
#include <cstdlib>
#include <cstring>
#include <string>

#include "lang/lang.h"
#include "symtab/symtab_test_util.h"

// Feeds location texts to the parser and checks the positions it returns, the canonical names that
// let a location be found again, and the text left at the cursor. SetUp builds two small source
// files with line tables, plus one address known only from a minimal symbol. The parse helper runs
// the parser inside a capture, so an error comes back as text with the unwound flag set. Position
// lists belong to the caller, so a test frees the items it receives.
class LinespecTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    o = build("file main.c - 0x1000\n"
              "global count static 0x8000\n"
              "function main 0x1000 0x1020\n"
              "end\n"
              "line 30 0x1000\n"
              "line 31 0x1010\n"
              "endfile 0x1040\n"
              "file other.c - 0x2000\n"
              "static-function helper 0x2000 0x2010\n"
              "end\n"
              "line 7 0x2000\n"
              "endfile 0x2010\n"
              "msymbol nodebug 0x3000 text\n");
    main_c = symtab_for_filename("main.c");
    other_c = symtab_for_filename("other.c");
    count = find_symbol_by_name("count", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
  }
  void TearDown () override
  {
    // The default may point at a symtab of this test's objfile, so it is cleared before the base
    // class tears down.
    default_source_symtab = nullptr;
    default_source_line = 0;
    SymtabTest::TearDown();
  }
  struct parsed {
    // Starts empty, so a parse that unwinds leaves a count of 0 and no items to free.
    source_position_list list = { nullptr, 0 };
    std::string rest;
    std::string canonical;
    interpreter_output out;
  };
  // Gathers all the results of one parse. On an error the assignment inside the capture does not
  // happen, so the list stays empty and the message is in out.
  parsed parse (const char *text, int skip_prologue = 0, symtab *default_symtab = nullptr, int default_line = 0)
  {
    parsed result;
    const char *cursor = text;
    char **canonical = nullptr;
    result.out = capture([&] {
      result.list = parse_location_spec(&cursor, skip_prologue, default_symtab, default_line, &canonical);
    });
    result.rest = cursor;
    if (canonical)
      {
        // The canonical names run parallel to the positions, and an entry may be null when its
        // position needs none. Both the strings and the array are the caller's to free; the names
        // are joined with blanks so that a test can compare one string.
        for (int i = 0; i < result.list.count; i++)
          {
            if (canonical[i])
              result.canonical += (result.canonical.empty() ? "" : " ") + std::string(canonical[i]);
            std::free(canonical[i]);
          }
        std::free(canonical);
      }
    return result;
  }
  objfile *o = nullptr;
  symtab *main_c = nullptr, *other_c = nullptr;
  symbol *count = nullptr;
};

TEST_F(LinespecTest, LineNumbersAndTheirMoves)
{
  // The default position is main.c line 20.
  struct { const char *text; const char *file; int line; const char *rest; const char *canonical; } cases[] = {
    { "10", "main.c", 10, "", "main.c:10" },
    { "+", "main.c", 25, "", "main.c:25" },
    { "+3", "main.c", 23, "", "main.c:23" },
    { "-", "main.c", 5, "", "main.c:5" },
    { "-4", "main.c", 16, "", "main.c:16" },
    { "other.c:7", "other.c", 7, "", "" },
    { "other.c:+3", "other.c", 3, "", "" },
    // A file and a backward move: line 1.
    { "other.c:-5", "other.c", 1, "", "" },
    { "12, 20", "main.c", 12, ", 20", "main.c:12" },
    { "12 if x", "main.c", 12, "if x", "main.c:12" },
    { "other.c : 3,4", "other.c", 3, ",4", "" },
    // A number too large for a line is clamped, not overflowed.
    { "99999999999999999999", "main.c", 1073741823, "", "main.c:1073741823" },
  };
  for (const auto &c : cases)
    {
      parsed p = parse(c.text, 0, main_c, 20);
      ASSERT_FALSE(p.out.unwound) << c.text << ": " << p.out.err;
      ASSERT_EQ(p.list.count, 1) << c.text;
      ASSERT_NE(p.list.items[0].symtab, nullptr) << c.text;
      EXPECT_STREQ(p.list.items[0].symtab->file_name, c.file) << c.text;
      EXPECT_EQ(p.list.items[0].line, c.line) << c.text;
      // A line number is not turned into an address at this stage; the pc stays 0.
      EXPECT_EQ(p.list.items[0].pc, 0u) << c.text;
      // Blanks after the location are skipped but a comma is kept, so the caller can see that a
      // second location follows.
      EXPECT_EQ(p.rest, c.rest) << c.text;
      EXPECT_EQ(p.canonical, c.canonical) << c.text;
      std::free(p.list.items);
    }
}

TEST_F(LinespecTest, ABareNumberWithoutDefaultUsesTheCurrentSourceFile)
{
  default_source_symtab = other_c;
  default_source_line = 4;
  parsed p = parse("+2");
  ASSERT_EQ(p.list.count, 1) << p.out.err;
  EXPECT_EQ(p.list.items[0].symtab, other_c);
  EXPECT_EQ(p.list.items[0].line, 6);
  std::free(p.list.items);
}

TEST_F(LinespecTest, FunctionsVariablesAndMinimalSymbols)
{
  struct { const char *text; int skip; const char *file; int line; uint64_t pc; const char *canonical; } cases[] = {
    { "main", 1, "main.c", 30, 0x1000, "" },
    // A static function found without a file gets "file:function" for re-resolving.
    { "helper", 1, "other.c", 7, 0x2000, "other.c:helper" },
    { "other.c:helper", 1, "other.c", 7, 0x2000, "" },
    { "'main'", 0, "main.c", 30, 0x1000, "" },
    // A variable gives its definition line.
    { "count", 0, "main.c", 12, 0, "" },
    // A function with only a minimal symbol: no symtab, its address.
    { "nodebug", 1, nullptr, 0, 0x3000, "" },
  };
  count->line = 12;
  for (const auto &c : cases)
    {
      parsed p = parse(c.text, c.skip, main_c, 1);
      ASSERT_FALSE(p.out.unwound) << c.text << ": " << p.out.err;
      ASSERT_EQ(p.list.count, 1) << c.text;
      const source_position &pos = p.list.items[0];
      // A null file in the table means that the position must have no symtab at all, so its file
      // name cannot be looked at in that case.
      if (c.file)
        {
          ASSERT_NE(pos.symtab, nullptr) << c.text;
          EXPECT_STREQ(pos.symtab->file_name, c.file) << c.text;
        }
      else
        EXPECT_EQ(pos.symtab, nullptr) << c.text;
      EXPECT_EQ(pos.line, c.line) << c.text;
      EXPECT_EQ(pos.pc, c.pc) << c.text;
      EXPECT_EQ(p.canonical, c.canonical) << c.text;
      EXPECT_EQ(p.rest, "") << c.text;
      std::free(p.list.items);
    }
}

TEST_F(LinespecTest, AddressesAndConvenienceVariables)
{
  parsed p = parse("*0x1014 if x", 0, main_c, 1);
  ASSERT_EQ(p.list.count, 1) << p.out.err;
  EXPECT_EQ(p.list.items[0].symtab, main_c);
  EXPECT_EQ(p.list.items[0].line, 31);
  EXPECT_EQ(p.list.items[0].pc, 0x1014u);
  EXPECT_EQ(p.rest, "if x");
  EXPECT_EQ(p.canonical, "");
  std::free(p.list.items);

  // An integer variable serves as a line number in the default file. The canonical name holds its
  // value, "main.c:31", so a later change of the variable does not move the location.
  convenience_var_assign(convenience_var_lookup_or_create("where"), value_new_integer(builtin_int, 31));
  p = parse("$where", 0, main_c, 1);
  ASSERT_EQ(p.list.count, 1) << p.out.err;
  EXPECT_EQ(p.list.items[0].line, 31);
  EXPECT_EQ(p.canonical, "main.c:31");
  std::free(p.list.items);
  p = parse("$nothing", 0, main_c, 1);
  EXPECT_TRUE(p.out.unwound);
  EXPECT_EQ(p.out.err, "Convenience variables used in line specs must have integer values.\n");
}

TEST_F(LinespecTest, ErrorsSayWhatWasNotFound)
{
  count->line = 0;
  struct { const char *text; int skip; const char *message; } cases[] = {
    { "nosuch", 0, "Function \"nosuch\" not defined.\n" },
    { "nofile.c:3", 0, "No source file named nofile.c.\n" },
    { "count", 1, "\"count\" is not a function\n" },
    { "count", 0, "Line number not known for symbol \"count\"\n" },
    { "'main", 0, "Unmatched single quote.\n" },
    { "a<b:3", 0, "non-matching '<' and '>' in command\n" },
  };
  for (const auto &c : cases)
    {
      parsed p = parse(c.text, c.skip, main_c, 1);
      EXPECT_TRUE(p.out.unwound) << c.text;
      EXPECT_EQ(p.out.err, c.message) << c.text;
    }
  // This has to come after the table, which still needs the fixture's symbols. The parses below
  // pass a null default because main_c no longer belongs to a loaded file.
  objfiles_destroy_all();
  for (const char *text : { "main", "x.c:3" })
    {
      parsed p = parse(text, 0, nullptr, 0);
      EXPECT_EQ(p.out.err, "No symbol table is loaded.  Use the \"file\" command.\n") << text;
    }
}

TEST_F(LinespecTest, TheWholeTextFormMustUseItAll)
{
  // The string form takes no default position, so the text is read against these globals. It also
  // has no cursor to hand back, so anything left after the location is an error.
  default_source_symtab = main_c;
  default_source_line = 5;
  source_position_list list = parse_location_spec_string("31", 0);
  EXPECT_EQ(list.count, 1);
  std::free(list.items);
  for (const auto &c : { std::make_pair("31 junk", "Junk at end of line specification: junk\n") })
    {
      interpreter_output out = capture([&] { parse_location_spec_string(c.first, 0); });
      EXPECT_TRUE(out.unwound);
      EXPECT_EQ(out.err, c.second);
    }
  interpreter_output out = capture([&] { parse_location_spec_string(nullptr, 0); });
  EXPECT_EQ(out.err, "Empty line specification.\n");
}

// A class "Point" with overloads of "move" (two functions) and a method "gone" whose
// function does not exist.
class ClassLinespecTest : public LinespecTest {
protected:
  // The base class builds first, since these tests still use main_c as the default file. The
  // method table is then attached to the struct by hand, with memory from type_alloc that the
  // tests do not free.
  void SetUp () override
  {
    LinespecTest::SetUp();
    build("file point.cc - 0x4000\n"
          "struct Point 8\n"
          "function move__5Pointi 0x4000 0x4010\n"
          "end\n"
          "function move__5Pointd 0x4010 0x4020\n"
          "end\n"
          "line 40 0x4000\n"
          "line 50 0x4010\n"
          "endfile 0x4020\n");
    symbol *tag = find_symbol_by_name("Point", nullptr, NAMESPACE_STRUCT, nullptr, nullptr);
    ASSERT_NE(tag, nullptr);
    type_node *t = tag->type;
    t->name = "Point";
    type_add_cplus_part(t);
    cplus_part *c = t->type_specific.cplus_stuff;
    // Counts method names, not overloads: "move" with its two functions is one entry and "gone" is
    // the other.
    c->nfn_fields = 2;
    c->fn_fieldlists = static_cast<method_field_list *>(type_alloc(t, 2 * sizeof(method_field_list)));
    auto *moves = static_cast<method_field *>(type_alloc(t, 2 * sizeof(method_field)));
    // The physname ties a method to its code: it equals the name of a function built above, and
    // the position comes from that function. "gone__5Point" matches none, so that method is listed
    // but cannot be located.
    moves[0].physname = "move__5Pointi";
    moves[1].physname = "move__5Pointd";
    c->fn_fieldlists[0] = { "move", 2, moves };
    auto *gone = static_cast<method_field *>(type_alloc(t, sizeof(method_field)));
    gone[0].physname = "gone__5Point";
    c->fn_fieldlists[1] = { "gone", 1, gone };
  }
};

TEST_F(ClassLinespecTest, AnOverloadedMethodAsksWhichOnesAreMeant)
{
  struct { const char *answer; int count; std::vector<int> lines; const char *extra; } cases[] = {
    { "2\n", 1, { 50 }, "" },
    // The menu lists the overloads from the last to the first.
    { "3\n", 1, { 40 }, "" },
    { "1\n", 2, { 50, 40 }, "" },
    { "2 2\n", 1, { 50 }, "duplicate request for 2 ignored.\n" },
    { "3 9 2\n", 2, { 40, 50 }, "No choice number 9.\n" },
  };
  for (const auto &c : cases)
    {
      // The answer must be waiting before the parse starts, because the menu reads it from inside
      // the parser.
      feed_stdin(c.answer);
      parsed p = parse("Point::move", 0, main_c, 1);
      ASSERT_FALSE(p.out.unwound) << c.answer << p.out.err;
      EXPECT_EQ(p.out.out, std::string("[0] cancel\n[1] all\n[2] move__5Pointd at point.cc:50\n"
                                       "[3] move__5Pointi at point.cc:40\n> ") + c.extra)
        << c.answer;
      ASSERT_EQ(p.list.count, c.count) << c.answer;
      for (int i = 0; i < c.count; i++)
        EXPECT_EQ(p.list.items[i].line, c.lines[i]) << c.answer;
      std::free(p.list.items);
    }
  // Unlike a bad number among good ones, these answers give up the whole parse and return no
  // positions.
  struct { const char *answer; const char *message; } errors[] = {
    { "0\n", "cancelled\n" },
    { "x\n", "Arguments must be choice numbers.\n" },
    { "\n", "Argument required (one or more choice numbers).\n" },
  };
  for (const auto &e : errors)
    {
      feed_stdin(e.answer);
      parsed p = parse("Point::move", 0, main_c, 1);
      EXPECT_TRUE(p.out.unwound) << e.answer;
      EXPECT_EQ(p.out.err, e.message) << e.answer;
    }
}

TEST_F(ClassLinespecTest, ClassErrorsPrintAHint)
{
  // A class that is missing, a method without a function and a destructor that the class lacks all
  // end with the completion hint. A destructor named after another class gets the bare message.
  struct { const char *text; const char *message; } cases[] = {
    { "Nowhere::move", "can't find class, struct, or union named \"Nowhere\"\n"
                       "Hint: try 'Nowhere::move<TAB> or 'Nowhere::move<ESC-?>\n"
                       "(Note leading single quote.)\n" },
    { "Point::gone", "the class Point does not have any method named gone\n"
                     "Hint: try 'Point::gone<TAB> or 'Point::gone<ESC-?>\n"
                     "(Note leading single quote.)\n" },
    { "Point::~Point", "the class `Point' does not have destructor defined\n"
                       "Hint: try 'Point::~Point<TAB> or 'Point::~Point<ESC-?>\n"
                       "(Note leading single quote.)\n" },
    { "Point::~Other", "name of destructor must equal name of class\n" },
  };
  for (const auto &c : cases)
    {
      parsed p = parse(c.text, 0, main_c, 1);
      EXPECT_TRUE(p.out.unwound) << c.text;
      EXPECT_EQ(p.out.err, c.message) << c.text;
    }
}

TEST_F(ClassLinespecTest, QuotedAndParenthesisedNamesAreOneSymbol)
{
  struct { const char *text; int line; const char *rest; } cases[] = {
    { "'move__5Pointd'", 50, "" },
    { "move__5Pointi(int) x", 40, "x" },
  };
  for (const auto &c : cases)
    {
      // The second form names the symbol with its argument list; give it that name.
      symbol *s = find_symbol_by_name("move__5Pointi", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
      ASSERT_NE(s, nullptr);
      s->name = "move__5Pointi(int)";
      parsed p = parse(c.text, 0, main_c, 1);
      // The old name goes back before the first assertion that can leave the test, and before the
      // next round looks the symbol up by it.
      s->name = "move__5Pointi";
      ASSERT_EQ(p.list.count, 1) << c.text << p.out.err;
      // The parentheses belong to the name, so "(int)" is matched as part of the symbol, and only
      // the text after the blank stays at the cursor.
      EXPECT_EQ(p.list.items[0].line, c.line) << c.text;
      EXPECT_EQ(p.rest, c.rest) << c.text;
      std::free(p.list.items);
    }
}
