// tests/symtab/source_test.cpp: the source path and "directory", opening sources through
// "$cdir" with the full name cached, line indexes, "list" in its forms, "info line",
// "info source" and the searches.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/strings.h"
#include "symtab/symtab_test_util.h"

// Runs the source commands as a user types them and compares the exact text they print with what a
// generated 30-line program should give. program() writes that program, builds symbols for it from
// a short text description and keeps its directory; tests that don't call it work on the search
// path or on symtabs of their own. The search path, the list size, the current source symtab and
// the last listed lines are globals, so SetUp and TearDown put them back around each test. Inside
// a test the order of commands matters, since "list", "info line" and the searches go on from
// where the one before stopped.
class SourceTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    saved_list_size = list_size;
    init_source_path();
  }
  void TearDown () override
  {
    list_size = saved_list_size;
    // A bare "list" and the searches start from these globals, so left alone they would carry one
    // test's position into the next.
    default_source_symtab = nullptr;
    list_first_line = list_last_line = 0;
    init_source_path();
    SymtabTest::TearDown();
  }
  // prog.c of 30 lines ("line N") in its own directory, and a kit objfile for it whose
  // compilation directory is that one; f starts at line 12 and line 14 has no code.
  symtab *program ()
  {
    std::string text;
    for (int i = 1; i <= 30; i++)
      text += "line " + std::to_string(i) + "\n";
    std::string path = write_file("prog.c", text);
    // The text before the last slash becomes the compilation directory, which "$cdir" in the
    // search path stands for.
    directory = path.substr(0, path.rfind('/'));
    build("file prog.c " + directory + " 0x1000\n"
          "function f 0x1000 0x1020\n"
          "end\n"
          "line 12 0x1000\n"
          "line 13 0x1008\n"
          "line 15 0x1010\n"
          "endfile 0x1020\n");
    symtab *s = symtab_for_filename("prog.c");
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has one to return.
    EXPECT_NE(s, nullptr);
    return s;
  }
  // The line numbers a listing printed, as "first-last".
  static std::string listed (const std::string &out)
  {
    int first = 0, last = 0;
    size_t at = 0;
    while (at < out.size())
      {
        // atoi stops at the first character that is no digit: "13\tline 13" gives 13, while the
        // heading "0x1008 is in f" gives 0 and is passed over. Output without numbered lines ends
        // as "0-0".
        int n = std::atoi(out.c_str() + at);
        if (n > 0)
          {
            if (!first)
              first = n;
            last = n;
          }
        size_t newline = out.find('\n', at);
        if (newline == std::string::npos)
          break;
        at = newline + 1;
      }
    return std::to_string(first) + "-" + std::to_string(last);
  }
  // A fresh empty directory.
  static std::string make_directory ()
  {
    // mkdtemp writes the final name over the X's, so this must be a writable array; the returned
    // string is a copy that outlives it.
    char pattern[] = "/tmp/vorn-source-XXXXXX";
    const char *made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    // Making a std::string from a null pointer is undefined, hence the fallback after the failed
    // expectation.
    return made ? made : "/tmp";
  }
  unsigned saved_list_size = 10;
  // Empty until program() sets it.
  std::string directory;
};

TEST_F(SourceTest, DirectoriesGoInFrontInOrderAndDuplicatesMove)
{
  std::string a = make_directory(), b = make_directory();
  run("directory " + a + " " + b);
  EXPECT_EQ(std::string(source_search_path), a + ":" + b + ":$cdir:$cwd");
  // b already stands second in the path; naming it again moves it to the front and adds no second
  // entry.
  run("directory " + b);
  EXPECT_EQ(std::string(source_search_path), b + ":" + a + ":$cdir:$cwd");
  // One call naming a directory twice adds it once.
  run("directory " + a + ":" + a);
  EXPECT_EQ(std::string(source_search_path), a + ":" + b + ":$cdir:$cwd");
  interpreter_output out = run("show directories");
  EXPECT_EQ(out.out, "Source directories searched: " + a + ":" + b + ":$cdir:$cwd\n");
}

TEST_F(SourceTest, RelativeMissingAndOddDirectoriesAreNormalised)
{
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  std::string here = cwd;
  std::string file = write_file("plain", "x");
  // Each case gives the argument, the entry expected at the front of the path and the expected
  // error text. Relative names are completed with the working directory, a trailing "/" or "/."
  // goes away except for the root itself, and a name starting with "$" stays as typed.
  struct { std::string argument, first, err; } cases[] = {
    { "no-such-dir-here", here + "/no-such-dir-here",
      "Warning: " + here + "/no-such-dir-here: No such file or directory.\n" },
    { ".", here, "" },
    { "/tmp/.", "/tmp", "" },
    { "/.", "/", "" },
    { "/tmp/", "/tmp", "" },
    { file, file, "warning: " + file + " is not a directory.\n" },
    { "$mine", "$mine", "" },
  };
  for (const auto &c : cases)
    {
      // Starting each case from the default path leaves just the new entry in front of
      // "$cdir:$cwd".
      init_source_path();
      interpreter_output out = run("directory " + c.argument);
      std::string path = source_search_path;
      EXPECT_EQ(path.substr(0, path.find(':')), c.first) << c.argument;
      EXPECT_EQ(out.err, c.err) << c.argument;
      // The directory is added even when it does not exist.
      EXPECT_EQ(path.substr(path.find(':') + 1), "$cdir:$cwd") << c.argument;
    }
}

TEST_F(SourceTest, AnEmptyDirectoryCommandResetsThePath)
{
  // Without a terminal the question answers itself with yes.
  run("directory /tmp");
  EXPECT_EQ(std::string(source_search_path), "/tmp:$cdir:$cwd");
  run("directory");
  EXPECT_EQ(std::string(source_search_path), "$cdir:$cwd");
}

TEST_F(SourceTest, SourcesOpenThroughTheCompilationDirectoryAndTheNameIsCached)
{
  symtab *s = program();
  // Building the symbols opens no source; the full name is filled in by the first lookup below.
  ASSERT_EQ(s->full_name, nullptr);
  const char *full = symtab_source_full_name(s);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(std::string(full), directory + "/prog.c");
  // Next time the cached name opens it, whatever the path says.
  std::free(source_search_path);
  // The global owns a heap string, so the old one is freed first and a copy takes its place, not
  // the literal.
  source_search_path = copy_string("/nonexistent");
  int fd = open_source_file(s);
  EXPECT_GE(fd, 0);
  close(fd);
  // A file that cannot be opened gives its own name; without a cached name it is not found.
  forget_source_caches();
  EXPECT_EQ(s->full_name, nullptr);
  // With the cache dropped and the path still "/nonexistent", the lookup fails and falls back to
  // the name recorded in the symbols.
  EXPECT_STREQ(symtab_source_full_name(s), "prog.c");
  EXPECT_EQ(symtab_source_full_name(nullptr), nullptr);
}

TEST_F(SourceTest, SearchPathsTryEachDirectoryAndBareNames)
{
  std::string dir = make_directory();
  std::string path = dir + "/inner.c";
  FILE *f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("x\n", f);
  std::fclose(f);
  char *full = nullptr;
  // The leading "./" is dropped before the search, so the full name comes out as the directory
  // plus "/inner.c". The caller owns both the descriptor and the name.
  int fd = open_on_search_path(("/nonexistent:" + dir).c_str(), 0, "./inner.c", O_RDONLY, 0, &full);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(std::string(full), path);
  std::free(full);
  // A name with a directory part that does not open as given is not searched for.
  full = reinterpret_cast<char *>(1);
  EXPECT_LT(open_on_search_path(dir.c_str(), 1, "sub/inner.c", O_RDONLY, 0, &full), 0);
  EXPECT_EQ(full, nullptr);
}

TEST_F(SourceTest, LinesAreCountedFromTheirStarts)
{
  // A final newline ends the last line and starts no new one: "one\n" has 1 line and "one\ntwo"
  // has 2. An empty file still counts as 1.
  struct { const char *text; int count; } cases[] = {
    { "one\ntwo", 2 },
    { "one\n", 1 },
    { "one\ntwo\n", 2 },
    { "", 1 },
    { "\n\n\n", 3 },
  };
  int n = 0;
  for (const auto &c : cases)
    {
      // A name of its own for each case keeps its file and symtab apart from the earlier ones.
      std::string name = "count" + std::to_string(n++) + ".c";
      std::string path = write_file(name, c.text);
      objfile *o = build("file " + path + " - 0\nline 1 0\nendfile 4\n");
      symtab *s = o->symtabs;
      char *full = nullptr;
      // The result is 1 when this call built the line index and 0 when it was there already; the
      // second call also shows that a null name pointer is accepted.
      EXPECT_EQ(source_file_prepare(s, &full), 1) << c.text;
      EXPECT_EQ(s->line_count, c.count) << c.text;
      EXPECT_EQ(source_file_prepare(s, nullptr), 0) << c.text;   // already indexed
    }
}

TEST_F(SourceTest, ListingsShowControlCharactersAsCarets)
{
  std::string path = write_file("odd.c", "a\tb\n\f\x7f\x01z\r\n");
  objfile *o = build("file " + path + " - 0\nline 1 0\nendfile 4\n");
  interpreter_output out = capture([&] { print_source_line_range(o->symtabs, 1, 3, 0); });
  EXPECT_EQ(out.out, "1\ta\tb\n2\t^L^?^Az\n");
  // The default line is the one after the last printed, where a plain "list" would go on.
  EXPECT_EQ(default_source_line, 3);
  EXPECT_EQ(list_first_line, 1);
  EXPECT_EQ(list_last_line, 2);
}

TEST_F(SourceTest, ListFormsAndTheirRanges)
{
  program();
  struct { const char *command; const char *lines; } cases[] = {
    { "list 10,20", "10-20" },
    { "list ,20", "11-20" },
    { "list 10,", "10-19" },
    { "list 15", "10-19" },
    { "list f", "7-16" },
    { "list prog.c:3,4", "3-4" },
    { "list 28", "23-30" },
    { "list *0x1008", "8-17" },
  };
  for (const auto &c : cases)
    {
      interpreter_output out = run(c.command);
      EXPECT_EQ(out.err, "") << c.command;
      EXPECT_EQ(listed(out.out), c.lines) << c.command;
    }
  // Continuing: "list" goes on after the last listing, "list -" shows the ten before.
  run("list 10,12");
  EXPECT_EQ(listed(run("list").out), "13-22");
  // The listing before this one began at 13, so the ten lines before it are 3 to 12.
  EXPECT_EQ(listed(run("list -").out), "3-12");
  // 36 characters cover the heading with its newline (28) and the first listed line without one
  // (8).
  EXPECT_EQ(run("list *0x1008").out.substr(0, 36), "0x1008 is in f (prog.c:13).\n8\tline 8");
}

TEST_F(SourceTest, ListErrors)
{
  // This has to come before program(), while no symbols are loaded.
  EXPECT_EQ(run("list").err, "No symbol table is loaded.  Use the \"file\" command.\n");
  program();
  std::string two = write_file("two.c", "a\nb\n");
  build("file " + two + " - 0x3000\nline 1 0x3000\nendfile 0x3010\n");
  struct { const char *command; std::string message; } cases[] = {
    { "list ,", "Two empty args do not say what lines to list.\n" },
    { "list 3 4", "Junk at end of line specification.\n" },
    { "list prog.c:3,two.c:4", "Specified start and end are in different files.\n" },
    { "list two.c:3,4", "Line number 3 out of range; " + two + " has 2 lines.\n" },
    { "list *0x9000", "No source file for address 0x9000.\n" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.command).err, c.message) << c.command;
}

TEST_F(SourceTest, InfoLineForLinesWithAndWithoutCode)
{
  program();
  struct { const char *command; const char *out; } cases[] = {
    { "info line 13", "Line 13 of \"prog.c\" starts at address 0x1008 <f+8> and ends at 0x1010 <f+16>.\n" },
    { "info line 14", "Line 14 of \"prog.c\" is at address 0x1010 <f+16> but contains no code.\n" },
    { "info line 99", "Line number 99 is out of range for \"prog.c\".\n" },
    { "info line f", "Line 12 of \"prog.c\" starts at address 0x1000 <f> and ends at 0x1008 <f+8>.\n" },
    // Without an argument: the line after the last one described.
    { "info line", "Line 13 of \"prog.c\" starts at address 0x1008 <f+8> and ends at 0x1010 <f+16>.\n" },
  };
  for (const auto &c : cases)
    {
      interpreter_output out = run(c.command);
      EXPECT_EQ(out.out, c.out) << c.command << out.err;
    }
}

TEST_F(SourceTest, InfoSourceDescribesTheCurrentFile)
{
  EXPECT_EQ(run("info source").out, "No current source file.\n");
  program();
  // Listing makes prog.c the current file and also opens it, which gives the located name and the
  // line count expected below.
  run("list 1,2");
  EXPECT_EQ(run("info source").out,
            "Current source file is prog.c\n"
            "Compilation directory is " + directory + "\n"
            "Located in " + directory + "/prog.c\n"
            "Contains 30 lines.\n"
            "Source language is c.\n"
            "Compiled with unknown debugging format.\n");
}

TEST_F(SourceTest, SearchesGoForwardAndBackFromTheLastLineListed)
{
  program();
  run("list 3,3");
  interpreter_output out = run("reverse-search line 1$");
  EXPECT_EQ(out.out, "1\tline 1\n");
  // A successful search leaves the number of the line found in $_.
  EXPECT_EQ(run("print $_").out, "$1 = 1\n");
  // Line 1 was the last listed: nothing before it.
  EXPECT_EQ(run("reverse-search line").err, "Expression not found\n");
  EXPECT_EQ(run("forward-search line 2.$").out, "20\tline 20\n");
  EXPECT_EQ(run("search line 2.$").out, "21\tline 21\n");
  EXPECT_EQ(run("forward-search nowhere").out, "Expression not found\n");
  run("list 30,30");
  EXPECT_EQ(run("forward-search line").err, "Expression not found\n");
  // In a basic regular expression "\(" opens a group, so the pattern fails to compile before any
  // line is looked at.
  EXPECT_EQ(run("reverse-search \\(").err, "Unmatched \\(\n");
}
