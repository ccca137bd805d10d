// End-to-end tests of the program lusk: coverage files written by the test's own writer
// from a description with known counts, the program run in a fresh directory, and its
// standard output, error stream, exit status and listings compared whole.
#include "lusk/coverage_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


namespace cw = coverage_writer;

namespace {

std::string read_whole (const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct run_result {
  int status;
  std::string out;
  std::string err;
};

// A fresh directory per test, removed afterwards.
class LuskRun : public testing::Test {
 protected:
  void SetUp () override {
    char pattern[] = "/tmp/lusk_run_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown () override { std::filesystem::remove_all(dir); }

  std::string path (const std::string &name) const { return dir + "/" + name; }

  // Runs the program with "args" in the test's directory.
  run_result run (const std::vector<std::string> &args) const {
    std::string out_path = path(".stdout"), err_path = path(".stderr");
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0)
        _exit(120);
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(stdout_device ? open(stdout_device, O_WRONLY) : out, 1);
      dup2(err, 2);
      std::vector<char *> argv;
      argv.push_back(const_cast<char *>("lusk"));
      for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
      argv.push_back(nullptr);
      execv(LUSK_PROGRAM, argv.data());
      _exit(121);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run_result r{ WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_whole(out_path),
                  read_whole(err_path) };
    std::filesystem::remove(out_path);
    std::filesystem::remove(err_path);
    return r;
  }

  bool exists (const std::string &name) const { return std::filesystem::exists(path(name)); }

  std::string dir;
  const char *stdout_device = nullptr;   // standard output goes there ("/dev/full") instead
};

// The source of the if/else function, and its graph: block 0 (lines 2-3) branches to the
// "then" block 1 (line 4, which calls g) or falls through to the "else" block 2 (line 6);
// both reach the exit block 3, which leads back to the entry.  The spanning tree is
// 0->1, 0->2 and 3->0; the run measured the others.
const char if_else_source[] =
    "int f (int x)\n"
    "{\n"
    "  if (x > 0)\n"
    "    return g (x);\n"
    "  else\n"
    "    return 0;\n"
    "}\n";

cw::unit if_else_unit (int64_t then_count, int64_t else_count) {
  cw::function f;
  f.name = "f";
  f.file = "t.c";
  f.blocks = {
    { { { 1, 0, then_count }, { 2, cw::ON_TREE | cw::FALL_THROUGH, 0 } }, { 2, 3 }, "" },
    { { { 3, cw::FAKE, 0 }, { 3, cw::FALL_THROUGH, then_count } }, { 4 }, "" },
    { { { 3, 0, else_count } }, { 6 }, "" },
    { { { 0, cw::ON_TREE, 0 } }, {}, "" },
  };
  f.listed_blocks = 3;
  return { f };
}

TEST_F(LuskRun, IfElseWithBranchesGivesSummaryAndListing) {
  struct {
    const char *what;
    int64_t then_count, else_count;
    const char *summary;
    const char *listing;
  } cases[] = {
    { "both arms", 3, 1,
      "100.00% of 4 source lines executed in file t.c\n"
      "100.00% of 2 branches executed in file t.c\n"
      "100.00% of 2 branches taken at least once in file t.c\n"
      "100.00% of 1 calls executed in file t.c\n"
      "Creating t.c.lusk.\n",
      "\t\tint f (int x)\n"
      "           4    {\n"
      "           4      if (x > 0)\n"
      "branch 0 taken = 75%\n"
      "           3        return g (x);\n"
      "call 0 returns = 100%\n"
      "\t\t  else\n"
      "           1        return 0;\n"
      "branch 0 taken = 100%\n"
      "\t\t}\n" },
    { "else never run", 4, 0,
      " 75.00% of 4 source lines executed in file t.c\n"
      " 50.00% of 2 branches executed in file t.c\n"
      " 50.00% of 2 branches taken at least once in file t.c\n"
      "100.00% of 1 calls executed in file t.c\n"
      "Creating t.c.lusk.\n",
      "\t\tint f (int x)\n"
      "           4    {\n"
      "           4      if (x > 0)\n"
      "branch 0 taken = 100%\n"
      "           4        return g (x);\n"
      "call 0 returns = 100%\n"
      "\t\t  else\n"
      "      ######        return 0;\n"
      "branch 0 never executed\n"
      "\t\t}\n" },
    // 1 of 3 rounds to 33, 2 of 3 to 67; counts past 2^31 keep their value.
    { "rounding and big counts", 2000000000LL, 4000000000LL,
      "100.00% of 4 source lines executed in file t.c\n"
      "100.00% of 2 branches executed in file t.c\n"
      "100.00% of 2 branches taken at least once in file t.c\n"
      "100.00% of 1 calls executed in file t.c\n"
      "Creating t.c.lusk.\n",
      "\t\tint f (int x)\n"
      "  6000000000    {\n"
      "  6000000000      if (x > 0)\n"
      "branch 0 taken = 33%\n"
      "  2000000000        return g (x);\n"
      "call 0 returns = 100%\n"
      "\t\t  else\n"
      "  4000000000        return 0;\n"
      "branch 0 taken = 100%\n"
      "\t\t}\n" },
  };
  for (const auto &c : cases) {
    cw::write_unit(path("t"), if_else_unit(c.then_count, c.else_count));
    cw::write_text(path("t.c"), if_else_source);
    run_result r = run({ "-b", "t.c" });
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.out, c.summary) << c.what;
    EXPECT_EQ(read_whole(path("t.c.lusk")), c.listing) << c.what;
  }
}

TEST_F(LuskRun, WithoutBranchOptionListsCountsOnly) {
  cw::write_unit(path("t"), if_else_unit(2, 1));
  cw::write_text(path("t.c"), if_else_source);
  run_result r = run({ "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "100.00% of 4 source lines executed in file t.c\nCreating t.c.lusk.\n");
  EXPECT_EQ(read_whole(path("t.c.lusk")),
            "\t\tint f (int x)\n"
            "           3    {\n"
            "           3      if (x > 0)\n"
            "           2        return g (x);\n"
            "\t\t  else\n"
            "           1        return 0;\n"
            "\t\t}\n");
}

TEST_F(LuskRun, MissingCountFileMeansAllCountsZero) {
  cw::write_unit(path("t"), if_else_unit(3, 1), false);
  cw::write_text(path("t.c"), if_else_source);
  run_result r = run({ "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Could not open data file t.da.\nAssuming that all execution counts are zero.\n");
  EXPECT_EQ(r.out, "  0.00% of 4 source lines executed in file t.c\nCreating t.c.lusk.\n");
  EXPECT_EQ(read_whole(path("t.c.lusk")),
            "\t\tint f (int x)\n"
            "      ######    {\n"
            "      ######      if (x > 0)\n"
            "      ######        return g (x);\n"
            "\t\t  else\n"
            "      ######        return 0;\n"
            "\t\t}\n");
}

TEST_F(LuskRun, OptionsAndUsageErrors) {
  const char *usage = "lusk [-b] [-v] [-n] [-l] [-f] [-o OBJDIR] file\n";
  const char *version = "Kivu lusk version 1.5\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
    { { "-v" }, std::string(version) + usage },
    { {}, usage },
    { { "-x", "t.c" }, usage },
    { { "-", "t.c" }, usage },
    { { "-ofoo", "t.c" }, usage },
    { { "t.c", "u.c" }, usage },
    { { "-o" }, usage },
  };
  for (const auto &c : cases) {
    run_result r = run(c.args);
    EXPECT_EQ(r.status, 33) << testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(LuskRun, OptionLettersCountWhateverFollowsThem) {
  cw::write_unit(path("t"), if_else_unit(3, 1));
  cw::write_text(path("t.c"), if_else_source);
  // "-bogus" is -b, "-nothing" is -n, and -v goes on parsing.
  run_result r = run({ "-bogus", "-v", "-nothing", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Kivu lusk version 1.5\n");
  EXPECT_EQ(r.out,
            "100.00% of 4 source lines executed in file t.c\n"
            "100.00% of 2 branches executed in file t.c\n"
            "100.00% of 2 branches taken at least once in file t.c\n"
            "100.00% of 1 calls executed in file t.c\n");
  EXPECT_FALSE(exists("t.c.lusk"));
}

TEST_F(LuskRun, MissingOrEmptyGraphFilesStopTheTool) {
  cw::unit u = if_else_unit(3, 1);
  struct {
    const char *what;
    bool bb, bbg, empty_bbg;
    const char *err;
  } cases[] = {
    { "no .bb", false, true, false, "Could not open basic block file t.bb.\n" },
    { "no .bbg", true, false, false, "Could not open program flow graph file t.bbg.\n" },
    { "empty .bbg", true, true, true, "No executable code associated with file t.c.\n" },
  };
  for (const auto &c : cases) {
    std::filesystem::remove(path("t.bb"));
    std::filesystem::remove(path("t.bbg"));
    cw::write_file(path("t.da"), cw::da_bytes(u));
    if (c.bb)
      cw::write_file(path("t.bb"), cw::bb_bytes(u));
    if (c.bbg)
      cw::write_file(path("t.bbg"), c.empty_bbg ? std::vector<uint8_t>{} : cw::bbg_bytes(u));
    run_result r = run({ "t.c" });
    EXPECT_EQ(r.status, 33) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST_F(LuskRun, ObjectDirectoryHoldsTheCoverageFilesAndRelativeSources) {
  std::filesystem::create_directory(path("obj"));
  cw::write_unit(path("obj/t"), if_else_unit(3, 1));
  cw::write_text(path("obj/t.c"), if_else_source);
  run_result r = run({ "-o", "obj", "src/t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "100.00% of 4 source lines executed in file obj/t.c\nCreating t.c.lusk.\n");
  EXPECT_TRUE(exists("t.c.lusk"));
}

TEST_F(LuskRun, DotInADirectoryIsNotTheSuffix) {
  std::filesystem::create_directory(path("v1.2"));
  cw::write_unit(path("v1.2/foo"), if_else_unit(3, 1));
  cw::write_text(path("t.c"), if_else_source);
  run_result r = run({ "-n", "v1.2/foo" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "100.00% of 4 source lines executed in file t.c\n");
}

// A function in t.c with a block whose lines come from the header t.h.
cw::unit unit_with_header () {
  cw::function f;
  f.name = "f";
  f.file = "t.c";
  f.blocks = {
    { { { 1, 0, 5 } }, { 2 }, "" },
    { { { 2, cw::ON_TREE, 0 } }, { 1, 2 }, "t.h" },
    { { { 0, cw::ON_TREE, 0 } }, { 3 }, "" },
  };
  return { f };
}

TEST_F(LuskRun, ListingNamesWithAndWithoutLongNames) {
  cw::write_text(path("t.c"), "a\nb\nc\n");
  cw::write_text(path("t.h"), "h1\nh2\n");
  std::filesystem::create_directory(path("d"));
  cw::write_unit(path("t"), unit_with_header());
  cw::write_unit(path("d/t"), unit_with_header());
  struct {
    std::vector<std::string> args;
    std::string out;
    std::vector<std::string> listings;
  } cases[] = {
    // The source list runs in reverse order of first appearance.
    { { "t.c" },
      "100.00% of 2 source lines executed in file t.h\nCreating t.h.lusk.\n"
      "100.00% of 2 source lines executed in file t.c\nCreating t.c.lusk.\n",
      { "t.h.lusk", "t.c.lusk" } },
    { { "-l", "t.c" },
      "100.00% of 2 source lines executed in file t.h\nCreating t.c.t.h.lusk.\n"
      "100.00% of 2 source lines executed in file t.c\nCreating t.c.lusk.\n",
      { "t.c.t.h.lusk", "t.c.lusk" } },
    // The comparison is with the whole argument, so the main source gets the long form too.
    { { "-l", "d/t.c" },
      "100.00% of 2 source lines executed in file t.h\nCreating t.c.t.h.lusk.\n"
      "100.00% of 2 source lines executed in file t.c\nCreating t.c.t.c.lusk.\n",
      { "t.c.t.h.lusk", "t.c.t.c.lusk" } },
  };
  for (const auto &c : cases) {
    run_result r = run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    for (const auto &name : c.listings) {
      EXPECT_TRUE(exists(name)) << name;
      std::filesystem::remove(path(name));
    }
  }
  run({ "t.c" });
  EXPECT_EQ(read_whole(path("t.h.lusk")), "           5    h1\n           5    h2\n");
  EXPECT_EQ(read_whole(path("t.c.lusk")), "\t\ta\n           5    b\n           5    c\n");
}

TEST_F(LuskRun, FunctionSummaries) {
  cw::function f = if_else_unit(3, 0)[0];
  cw::function g;
  g.name = "g";
  g.file = "t.c";
  g.blocks = { { { { 1, 0, 0 } }, { 9 }, "" }, { { { 0, cw::ON_TREE, 0 } }, {}, "" } };
  g.listed_blocks = 1;
  cw::write_unit(path("t"), { f, g });
  cw::write_text(path("t.c"), std::string(if_else_source) + "\nint g (int x)\n{ return x; }\n");
  run_result r = run({ "-f", "-b", "-n", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            " 75.00% of 4 source lines executed in function f\n"
            " 50.00% of 2 branches executed in function f\n"
            " 50.00% of 2 branches taken at least once in function f\n"
            "100.00% of 1 calls executed in function f\n"
            "  0.00% of 1 source lines executed in function g\n"
            "  0.00% of 1 branches executed in function g\n"
            "  0.00% of 1 branches taken at least once in function g\n"
            "No calls in function g\n"
            " 60.00% of 5 source lines executed in file t.c\n"
            " 33.33% of 3 branches executed in file t.c\n"
            " 33.33% of 3 branches taken at least once in file t.c\n"
            "100.00% of 1 calls executed in file t.c\n");
}

// A source file named in ".bb" without lines of its own, and functions without lines or
// branches: the "No ..." forms of the summaries.  Function f of t.c has its lines in t.h;
// g has neither lines nor any arc but fall-through ones.  A function's summary goes with
// the file whose record came last before the next function, so f's appears (empty) under
// t.c, where g's record follows a record of t.c.
TEST_F(LuskRun, SummariesOfFilesAndFunctionsWithoutLinesOrBranches) {
  cw::function f;
  f.name = "f";
  f.file = "t.c";
  f.blocks = { { { { 1, 0, 5 } }, { 1, 2 }, "t.h" }, { { { 0, cw::ON_TREE, 0 } }, {}, "" } };
  f.listed_blocks = 1;
  cw::function g;
  g.name = "g";
  g.file = "t.c";
  g.blocks = { { { { 1, cw::FALL_THROUGH, 0 } }, {}, "" },
               { { { 0, cw::ON_TREE | cw::FALL_THROUGH, 0 } }, {}, "" } };
  g.listed_blocks = 1;
  // ".bb": file t.c, function f, file t.h, lines 1 2, block end; file t.c, function g,
  // block end.
  cw::write_unit(path("t"), { f, g });
  cw::write_text(path("t.c"), "x\ny\n");
  cw::write_text(path("t.h"), "h1\nh2\n");
  run_result r = run({ "-b", "-f", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "100.00% of 2 source lines executed in file t.h\n"
            "100.00% of 1 branches executed in file t.h\n"
            "100.00% of 1 branches taken at least once in file t.h\n"
            "No calls in file t.h\n"
            "Creating t.h.lusk.\n"
            "No executable source lines in function f\n"
            "No branches in function f\n"
            "No calls in function f\n"
            "No executable source lines in function g\n"
            "No branches in function g\n"
            "No calls in function g\n"
            "No executable source lines in file t.c\n"
            "No branches in file t.c\n"
            "No calls in file t.c\n"
            "Creating t.c.lusk.\n");
  EXPECT_EQ(read_whole(path("t.h.lusk")),
            "           5    h1\n           5    h2\nbranch 0 taken = 100%\n");
  EXPECT_EQ(read_whole(path("t.c.lusk")), "\t\tx\n\t\ty\n");
}

// A listing that cannot be created (a directory has its name): the message, and the run
// goes on without it but does not end as a complete one.
TEST_F(LuskRun, ListingThatCannotBeCreated) {
  cw::write_unit(path("t"), if_else_unit(3, 1));
  cw::write_text(path("t.c"), if_else_source);
  std::filesystem::create_directory(path("t.c.lusk"));
  run_result r = run({ "t.c" });
  EXPECT_EQ(r.status, 33);
  EXPECT_EQ(r.err, "Could not open output file t.c.lusk.\n");
  EXPECT_EQ(r.out, "100.00% of 4 source lines executed in file t.c\n");
}

// Summaries sent where they cannot be written: the message, a failure status, and the
// listing is still made.  /dev/full is only written to, never replaced.
TEST_F(LuskRun, SummariesThatCannotBeWritten) {
  cw::write_unit(path("t"), if_else_unit(3, 1));
  cw::write_text(path("t.c"), if_else_source);
  stdout_device = "/dev/full";
  run_result r = run({ "t.c" });
  EXPECT_EQ(r.status, 33);
  EXPECT_EQ(r.err, "Could not write standard output: No space left on device.\n");
  EXPECT_TRUE(exists("t.c.lusk"));
}

TEST_F(LuskRun, SourceTextEdgeCases) {
  cw::unit u = if_else_unit(3, 1);
  std::string long_line(450, 'x');
  struct {
    const char *what;
    std::string source;
    std::string listing;
    std::string err;
  } cases[] = {
    // A line longer than the 200-byte buffer is copied whole, annotated once; lines after
    // the counted part keep their text too.
    { "long line",
      "int f (int x)\n{" + long_line + "\n  if (x > 0)\n    return g (x);\n  else\n"
      "    return 0;\n}" + long_line + "\n",
      "\t\tint f (int x)\n           4    {" + long_line +
          "\n           4      if (x > 0)\n           3        return g (x);\n\t\t  else\n"
          "           1        return 0;\n\t\t}" + long_line + "\n",
      "" },
    // A source shorter than its line records: the counted part ends with the message.
    { "short source", "int f (int x)\n{\n  if (x > 0)\n",
      "\t\tint f (int x)\n           4    {\n           4      if (x > 0)\n",
      "Unexpected EOF while reading source file t.c.\n" },
    // CR LF line ends read as LF, also where the buffer ends between the CR and the LF;
    // a CR elsewhere stays.
    { "CR LF",
      "int f (int x)\r\n{" + std::string(197, 'y') + "\r\n  if (x > 0)\r\n    return g (x);\r\n"
      "  else\r\n    return 0;\r\n}\r\r\n",
      "\t\tint f (int x)\n           4    {" + std::string(197, 'y') +
          "\n           4      if (x > 0)\n           3        return g (x);\n\t\t  else\n"
          "           1        return 0;\n\t\t}\r\n",
      "" },
    // The last line has no newline.
    { "no final newline", "int f (int x)\n{\n  if (x > 0)\n    return g (x);\n  else\n"
      "    return 0;",
      "\t\tint f (int x)\n           4    {\n           4      if (x > 0)\n"
      "           3        return g (x);\n\t\t  else\n           1        return 0;",
      "" },
  };
  for (const auto &c : cases) {
    cw::write_unit(path("t"), u);
    cw::write_text(path("t.c"), c.source);
    run_result r = run({ "t.c" });
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(read_whole(path("t.c.lusk")), c.listing) << c.what;
  }
}

TEST_F(LuskRun, MissingSourceStillGivesTheSummary) {
  cw::write_unit(path("t"), if_else_unit(3, 1));
  run_result r = run({ "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Could not open source file t.c.\n");
  EXPECT_EQ(r.out, "100.00% of 4 source lines executed in file t.c\n");
}

TEST_F(LuskRun, CountFileOfTheWrongLengthIsWarnedAbout) {
  cw::unit u = if_else_unit(3, 1);
  cw::write_unit(path("t"), u);
  cw::write_text(path("t.c"), if_else_source);
  std::vector<uint8_t> da = cw::da_bytes(u);
  cw::put_counted(da, 7, 8);
  cw::write_file(path("t.da"), da);
  run_result r = run({ "-n", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, ".da file contents not exhausted\n");
  EXPECT_EQ(r.out, "100.00% of 4 source lines executed in file t.c\n");
}

TEST_F(LuskRun, BlockEntriesThatDoNotMatchTheGraph) {
  // Two blocks fewer in ".bb" than in the graph: reported, and the run goes on.
  cw::unit u = if_else_unit(3, 1);
  u[0].listed_blocks = 1;
  cw::function g = u[0];
  g.name = "g";
  u.push_back(g);
  cw::write_unit(path("t"), u);
  cw::write_text(path("t.c"), if_else_source);
  run_result r = run({ "-n", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "didn't use all bb entries of graph, function f\nblock_num = 1, num_blocks = 4\n");
}

// A function whose graph has two blocks more than ".bb" lists: at the next function
// record the branches of the first unlisted block go to the last line too.
TEST_F(LuskRun, BranchesOfTheBlockAfterTheListedOnesGoToTheLastLine) {
  cw::function f;
  f.name = "f";
  f.file = "t.c";
  f.blocks = { { { { 1, 0, 5 } }, { 2 }, "" },
               { { { 2, 0, 5 } }, {}, "" },
               { { { 0, cw::ON_TREE, 0 } }, {}, "" } };
  f.listed_blocks = 1;
  cw::function g;
  g.name = "g";
  g.file = "t.c";
  g.blocks = { { { { 1, 0, 2 } }, { 4 }, "" }, { { { 0, cw::ON_TREE, 0 } }, {}, "" } };
  g.listed_blocks = 1;
  cw::write_unit(path("t"), { f, g });
  cw::write_text(path("t.c"), "a\nb\nc\nd\n");
  run_result r = run({ "-b", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_whole(path("t.c.lusk")),
            "\t\ta\n"
            "           5    b\n"
            "branch 0 taken = 100%\n"
            "branch 1 taken = 100%\n"
            "\t\tc\n"
            "           2    d\n"
            "branch 0 taken = 100%\n");
}

// Counts that belong to no real run (a count file from another build) are not guarded
// against, but the percentages made of them stay within 64 bits: a call arc of -2^62 and a
// branch of 2^62 out of a block that ran once give percentages beyond any 64-bit value,
// held to the lowest and highest (the call's returns being 100 minus the lowest).
TEST_F(LuskRun, PercentagesOfCountsFromAnotherRunStayInRange) {
  const int64_t huge = int64_t(1) << 62;
  cw::function f;
  f.name = "f";
  f.file = "t.c";
  f.blocks = {
    { { { 1, cw::FAKE, -huge }, { 1, 0, huge }, { 1, cw::FALL_THROUGH, 1 } },
      { 1 }, "" },
    { { { 0, cw::ON_TREE, 0 } }, { 2 }, "" },
  };
  cw::write_unit(path("t"), { f });
  cw::write_text(path("t.c"), "a\nb\n");
  run_result r = run({ "-b", "t.c" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_whole(path("t.c.lusk")),
            "           1    a\n"
            "call 0 returns = 9223372036854775807%\n"
            "branch 1 taken = 9223372036854775807%\n"
            "           1    b\n"
            "branch 0 taken = 100%\n");
}

// Damaged coverage files: each ends the tool with its internal error and status 33.
TEST_F(LuskRun, DamagedFilesGiveInternalErrors) {
  cw::unit u = if_else_unit(3, 1);
  auto bbg_with = [&](int64_t blocks, int64_t arcs, std::vector<int64_t> body) {
    std::vector<uint8_t> out;
    cw::put_counted(out, blocks);
    cw::put_counted(out, arcs);
    for (int64_t w : body)
      cw::put_counted(out, w);
    return out;
  };
  std::vector<uint8_t> leading_only;
  cw::put_counted(leading_only, 0, 8);
  std::vector<uint8_t> bad_bb = cw::bb_bytes(u);
  cw::put_counted(bad_bb, -3);
  std::vector<uint8_t> unterminated_name;
  cw::put_counted(unterminated_name, -1);
  unterminated_name.insert(unterminated_name.end(), { 't', '.', 'c', 0 });
  cw::put_counted(unterminated_name, -3);   // inside the name: never read as a word
  std::vector<uint8_t> extra_function = cw::bb_bytes(u);
  cw::put_name(extra_function, -2, "h");
  std::vector<uint8_t> extra_block = cw::bb_bytes(u);
  for (int i = 0; i < 2; i++)
    cw::put_counted(extra_block, 0);
  std::vector<uint8_t> line_after_last_block = cw::bb_bytes(u);
  cw::put_counted(line_after_last_block, 0);
  cw::put_counted(line_after_last_block, 5);

  struct {
    const char *what;
    std::vector<uint8_t> bbg, da, bb;
    std::string err;
  } cases[] = {
    // One block with two arcs: the arc count says one too few, then one too many.
    { "fewer arcs announced", bbg_with(1, 1, { 2, 0, 0, 0, 0, -1 }), {}, {},
      "lusk:501: Internal compiler error in function create_program_flow_graph\n" },
    { "more arcs announced", bbg_with(1, 3, { 2, 0, 0, 0, 0, -1 }), {}, {},
      "lusk:517: Internal compiler error in function create_program_flow_graph\n" },
    { "bad end marker", bbg_with(1, 0, { 0, -2 }), {}, {},
      "lusk:523: Internal compiler error in function create_program_flow_graph\n" },
    { "count file with only its leading value", {}, leading_only, {},
      "lusk:546: Internal compiler error in function create_program_flow_graph\n" },
    { "empty count file", {}, std::vector<uint8_t>{ 1, 2 }, {},
      "lusk:690: Internal compiler error in function read_files\n" },
    { "arc to a block outside the function", bbg_with(2, 1, { 1, 2, 0, 0, -1 }), {}, {},
      "lusk:505: Internal compiler error in function create_program_flow_graph\n" },
    { "negative arc count", bbg_with(1, 0, { -5, -1 }), {}, {},
      "lusk:505: Internal compiler error in function create_program_flow_graph\n" },
    { "block count the file cannot hold", bbg_with(0x7fffffff, 0, { 0, -1 }), {}, {},
      "lusk:495: Internal compiler error in function create_program_flow_graph\n" },
    { "record cut short", bbg_with(2, 2, { 1, 1, 0, 1 }), {}, {},
      "lusk:490: Internal compiler error in function create_program_flow_graph\n" },
    { "too many tree arcs", bbg_with(2, 4, { 2, 1, 1, 1, 1, 2, 0, 1, 0, 1, -1 }), {}, {},
      "lusk:675: Internal compiler error in function solve_program_flow_graph\n" },
    { "negative word in .bb", {}, {}, bad_bb,
      "lusk:816: Internal compiler error in function scan_for_source_files\n" },
    { "name without its closing marker", {}, {}, unterminated_name, "" },
    { ".bb with more functions than the graph", {}, {}, extra_function,
      "ERROR: too many functions in .bb file h\n"
      "lusk:1090: Internal compiler error in function output_data\n" },
    { ".bb with more blocks than the graph", {}, {}, extra_block,
      "ERROR: too many basic blocks in .bb file f\n"
      "lusk:1100: Internal compiler error in function output_data\n" },
    { "line after the last block", {}, {}, line_after_last_block,
      "ERROR: too many basic blocks in .bb file f\n"
      "lusk:1100: Internal compiler error in function output_data\n" },
  };
  for (const auto &c : cases) {
    cw::write_unit(path("t"), u);
    if (!c.bbg.empty()) {
      cw::write_file(path("t.bbg"), c.bbg);
      std::filesystem::remove(path("t.da"));
    }
    if (!c.da.empty())
      cw::write_file(path("t.da"), c.da);
    if (!c.bb.empty())
      cw::write_file(path("t.bb"), c.bb);
    run_result r = run({ "-n", "t.c" });
    std::string expected_err = c.err;
    if (!c.bbg.empty())
      expected_err = "Could not open data file t.da.\nAssuming that all execution counts are zero.\n" +
                     expected_err;
    if (c.err.empty()) {
      // Not damage that stops the tool: the name ends at the end of the file.
      EXPECT_EQ(r.status, 0) << c.what;
      continue;
    }
    EXPECT_EQ(r.status, 33) << c.what;
    EXPECT_EQ(r.err, expected_err) << c.what;
  }
}

}  // namespace
