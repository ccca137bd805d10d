// tests/symtab/pcline_test.cpp: from a pc to its symtab and line (return addresses, pcs
// before the first line, included files), from a line to its pc, line ranges and function
// starts.
#include <cstring>

#include "symtab/symtab_test_util.h"

class PcLineTest : public SymtabTest {
protected:
  // main.c: lines 10 (0x1000), 11 (0x1008, a call ending at 0x1010), 13 (0x1010) and 15
  // (0x1020); its code starts at 0x0ff0, before the first line entry.  "mid" starts
  // in the middle of line 20.
  objfile *program ()
  {
    return build(
      "file main.c - 0x0ff0\n"
      "function main 0x1000 0x1030\n"
      "end\n"
      "function mid 0x1034 0x1050\n"
      "end\n"
      "line 10 0x1000\n"
      "line 11 0x1008\n"
      "line 13 0x1010\n"
      "line 15 0x1020\n"
      "line 20 0x1030\n"
      "line 21 0x1040\n"
      "endfile 0x1050\n");
  }
  symbol *function (const char *name)
  {
    return find_symbol_by_name(name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
  }
};

TEST_F(PcLineTest, PcsFindTheirLinesAndRanges)
{
  objfile *o = program();
  symtab *s = o->symtabs;
  struct { uint64_t pc; int not_current; int line; uint64_t start, end; bool has_symtab; } cases[] = {
    { 0x1000, 0, 10, 0x1000, 0x1008, true },
    { 0x100c, 0, 11, 0x1008, 0x1010, true },
    // A return address right after a call that ends line 11 belongs to line 11.
    { 0x1010, 1, 11, 0x1008, 0x1010, true },
    { 0x1010, 0, 13, 0x1010, 0x1020, true },
    // The last entry's line runs to the end of the file's code.
    { 0x1044, 0, 21, 0x1040, 0x1050, true },
    // Before the first entry: the line before it, the end of the code as pc and the
    // first entry as end (what the stepping code expects).
    { 0x0ff4, 0, 9, 0x1050, 0x1000, true },
    // No symtab: line 0 and the pc itself.
    { 0x5000, 0, 0, 0x5000, 0, false },
    { 0x5000, 1, 0, 0x5000, 0, false },
  };
  for (const auto &c : cases)
    {
      source_position p = source_line_at_pc(c.pc, c.not_current);
      EXPECT_EQ(p.symtab, c.has_symtab ? s : nullptr) << std::hex << c.pc;
      EXPECT_EQ(p.line, c.line) << std::hex << c.pc;
      EXPECT_EQ(p.pc, c.start) << std::hex << c.pc;
      EXPECT_EQ(p.end, c.end) << std::hex << c.pc;
    }
  uint64_t start, end;
  EXPECT_TRUE(pc_line_extent(0x1014, &start, &end));
  EXPECT_EQ(start, 0x1010u);
  EXPECT_EQ(end, 0x1020u);
  EXPECT_FALSE(pc_line_extent(0x5000, &start, &end));
  EXPECT_EQ(symtab_at_pc(0x104f), s);
  EXPECT_EQ(symtab_at_pc(0x1050), nullptr);
}

TEST_F(PcLineTest, LinesFindTheirBestEntry)
{
  objfile *o = program();
  symtab *s = o->symtabs;
  struct { int line; int exact; uint64_t pc; } cases[] = {
    { 10, 1, 0x1000 },
    { 12, 0, 0x1010 },        // no code for 12: the smallest later line, 13
    { 14, 0, 0x1020 },
    { 22, -1, 0 },            // beyond every line
    { 0, -1, 0 },
  };
  for (const auto &c : cases)
    {
      int exact = -1;
      int index = line_table_best_entry(s->lines, c.line, &exact);
      if (c.exact < 0)
        EXPECT_EQ(index, -1) << c.line;
      else
        {
          ASSERT_GE(index, 0) << c.line;
          EXPECT_EQ(exact, c.exact) << c.line;
        }
      EXPECT_EQ(pc_of_source_line(s, c.line), c.pc) << c.line;
    }
  EXPECT_EQ(pc_of_source_line(nullptr, 10), 0u);

  // Line 12 has no code of its own: its range is empty at line 13's pc.
  uint64_t start = 1, end = 1;
  ASSERT_TRUE(source_line_pc_range({ s, nullptr, 12, 0, 0 }, &start, &end));
  EXPECT_EQ(start, 0x1010u);
  EXPECT_EQ(end, 0x1010u);
  ASSERT_TRUE(source_line_pc_range({ s, nullptr, 13, 0, 0 }, &start, &end));
  EXPECT_EQ(start, 0x1010u);
  EXPECT_EQ(end, 0x1020u);
  EXPECT_FALSE(source_line_pc_range({ s, nullptr, 40, 0, 0 }, &start, &end));
}

TEST_F(PcLineTest, AnotherSymtabOfTheSameFileMayHoldACloserLine)
{
  // The header is included by two compilations; only the second has code for line 13.
  build("file a.c - 0x1000\n"
        "include common.h\n"
        "line 10 0x1000\n"
        "line 15 0x1004\n"
        "endfile 0x1010\n"
        "file b.c - 0x2000\n"
        "include common.h\n"
        "line 13 0x2000\n"
        "endfile 0x2010\n");
  symtab *first = symtab_for_filename("common.h");
  ASSERT_NE(first, nullptr);
  line_table *table = nullptr;
  int index = -1, exact = -1;
  ASSERT_TRUE(symtab_best_line_entry(first, 12, &table, &index, &exact));
  EXPECT_EQ(exact, 0);
  EXPECT_EQ(table->entries[index].line, 13);
  EXPECT_EQ(table->entries[index].pc, 0x2000u);
  ASSERT_TRUE(symtab_best_line_entry(first, 13, &table, &index, &exact));
  EXPECT_EQ(exact, 1);
  EXPECT_EQ(pc_of_source_line(first, 15), 0x1004u);
}

TEST_F(PcLineTest, IncludedFilesOfOneCompilationCompeteForThePc)
{
  // main.c and an included file share the blocks; the entry with the highest pc at or
  // below the pc wins, whichever table holds it.
  objfile *o = build("file main.c - 0x1000\n"
                     "line 5 0x1000\n"
                     "include inc.h\n"
                     "line 2 0x1008\n"
                     "endfile 0x1020\n");
  symtab *inc = nullptr, *main_c = nullptr;
  for (symtab *s = o->symtabs; s; s = s->next)
    (std::strcmp(s->file_name, "inc.h") == 0 ? inc : main_c) = s;
  ASSERT_NE(inc, nullptr);
  ASSERT_NE(main_c, nullptr);
  source_position p = source_line_at_pc(0x1004, 0);
  EXPECT_EQ(p.symtab, main_c);
  EXPECT_EQ(p.line, 5);
  EXPECT_EQ(p.end, 0x1008u);          // the included file's first entry ends it
  p = source_line_at_pc(0x100a, 0);
  EXPECT_EQ(p.symtab, inc);
  EXPECT_EQ(p.line, 2);
  EXPECT_EQ(p.end, 0x1020u);
}

// A function without line entries of its own (its lines were cut off the table) never
// takes the lines of the function before it: its pcs have no line information, while
// the code between two functions still belongs to the line that began before it.
TEST_F(PcLineTest, AFunctionWithoutLinesNeverTakesAnotherFunctionsLines)
{
  build("file cut.c - 0x1000\n"
        "function with_lines 0x1000 0x1010\n"
        "end\n"
        "function without 0x1010 0x1020\n"
        "end\n"
        "line 5 0x1000\n"
        "line 6 0x1008\n"
        "endfile 0x1020\n");
  source_position p = source_line_at_pc(0x100c, 0);
  EXPECT_EQ(p.line, 6);
  for (uint64_t pc : { 0x1010u, 0x101cu })
    {
      p = source_line_at_pc(pc, 0);
      EXPECT_EQ(p.symtab, nullptr) << std::hex << pc;
      EXPECT_EQ(p.line, 0) << std::hex << pc;
    }
}

TEST_F(PcLineTest, TheNarrowestGlobalBlockHoldingThePcWins)
{
  build("file wide.c - 0x1000\nline 1 0x1000\nendfile 0x2000\n");
  objfile *narrow = build("file narrow.c - 0x1400\nline 1 0x1400\nendfile 0x1500\n");
  EXPECT_EQ(symtab_at_pc(0x1450), narrow->symtabs);
  EXPECT_STREQ(symtab_at_pc(0x1600)->file_name, "wide.c");
}

TEST_F(PcLineTest, FunctionsStartAtTheirFirstWholeLine)
{
  program();
  // No program memory here, so no prologue is skipped; "mid" begins inside line 20,
  // so it starts at line 21, still inside the function.
  source_position p = function_start_position(function("main"), 1);
  EXPECT_EQ(p.line, 10);
  EXPECT_EQ(p.pc, 0x1000u);
  p = function_start_position(function("mid"), 0);
  EXPECT_EQ(p.line, 21);
  EXPECT_EQ(p.pc, 0x1040u);
}

TEST_F(PcLineTest, ReorderedFilesAreSettledByTheMinimalSymbolAtThePc)
{
  // Two partial symtabs claim the pc; the second's function starts where the minimal
  // symbol below the pc does.
  objfile *o = build("objfile reo reordered\n"
                     "section 0x1000 0x2000\n"
                     "psymtab one.c 0x1000 0x2000\n"
                     "pglobal first function 0x1000\n"
                     "endpsymtab\n"
                     "psymtab two.c 0x1000 0x2000\n"
                     "pglobal second function 0x1800\n"
                     "endpsymtab\n"
                     "msymbol first 0x1000 text\n"
                     "msymbol second 0x1800 text\n");
  psymtab *two = o->psymtabs, *one = o->psymtabs->next;
  ASSERT_STREQ(one->file_name, "one.c");
  EXPECT_EQ(psymtab_at_pc(0x1900), two);
  EXPECT_EQ(psymtab_at_pc(0x1100), one);
  EXPECT_STREQ(psymbol_at_pc(one, 0x1900)->name, "first");
  EXPECT_EQ(psymbol_at_pc(two, 0x1100), nullptr);
  EXPECT_EQ(psymtab_at_pc(0x2000), nullptr);
}
