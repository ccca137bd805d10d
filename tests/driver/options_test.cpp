// Long-option translation and the C++ driver's argument rewriting, as tables of vectors.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver/cxx.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/test_hooks.h"

using namespace marl;

// Runs one argument vector through expand_long_options and returns the resulting words joined by
// "|", with the messages in *errors. The separator keeps word boundaries visible: "-o|a.out" is
// two words, "-DX" is one.
static std::string expand (std::vector<const char *> words, std::string *errors)
{
  std::vector<char *> argv{ const_cast<char *>("marl") };
  for (const char *w : words)
    argv.push_back(const_cast<char *>(w));
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;
  char **v = argv.data();
  testing::internal::CaptureStderr();
  // Count and array are passed by address because the translation can change both: the single word
  // --output=a.out becomes two.
  expand_long_options(&argc, &v);
  *errors = testing::internal::GetCapturedStderr();
  std::string text;
  for (int i = 1; i < argc; i++)
    text += std::string(i > 1 ? "|" : "") + v[i];
  // The new vector has to keep its null terminator at the new count.
  EXPECT_EQ(v[argc], nullptr);
  return text;
}

TEST(LongOptions, TranslationTable)
{
  // An abbreviation must fit one option only: --verb becomes -v, but --ver is ambiguous and yields
  // no word. An unknown name turns into an -f option, so --foo gives -ffoo. Most errors drop the
  // option, while --ansi=x reports its surplus argument and still gives -ansi. Short options and
  // their separate arguments pass through unchanged.
  struct { std::vector<const char *> in; const char *out; const char *errors; } cases[] = {
    { { "--output=a.out" }, "-o|a.out", "" },
    { { "--output", "a.out" }, "-o|a.out", "" },
    { { "--define-macro=X" }, "-DX", "" },
    { { "--verb" }, "-v", "" },
    { { "--ver" }, "", "marl: Ambiguous abbreviation --ver\n" },
    { { "--a" }, "", "marl: Ambiguous abbreviation --a\n" },
    { { "--" }, "", "marl: Ambiguous abbreviation --\n" },
    { { "--machine-sh3" }, "-msh3", "" },
    { { "--machine-" }, "", "marl: Incomplete `--machine-' option\n" },
    // An unambiguous abbreviation of a prefix row is just as incomplete.
    { { "--warn" }, "", "marl: Incomplete `--warn-' option\n" },
    { { "--wa" }, "", "marl: Incomplete `--warn-' option\n" },
    { { "--help" }, "-fhelp", "" },
    { { "--foo" }, "-ffoo", "" },
    { { "--ansi=x" }, "-ansi", "marl: Extraneous argument to `--ansi' option\n" },
    { { "--output" }, "", "marl: Missing argument to `--output' option\n" },
    { { "--debug=3" }, "-g3", "" },
    { { "--version" }, "-dumpversion", "" },
    { { "--warn-all" }, "-Wall", "" },
    { { "--print-file-name", "libc.a" }, "-print-file-name=libc.a", "" },
    { { "-o" }, "-o", "" },
    { { "-Tdata", "0x0", "-Xlinker", "-M", "a.c" }, "-Tdata|0x0|-Xlinker|-M|a.c", "" },
    { { "-I", "dir", "-Idir2", "+e1", "-" }, "-I|dir|-Idir2|+e1|-", "" },
  };
  for (auto &c : cases) {
    std::string errors;
    EXPECT_EQ(expand(c.in, &errors), c.out) << c.in[0];
    EXPECT_EQ(errors, c.errors) << c.in[0];
  }
}

// Runs the C++ driver's rewriting on one vector and joins the words with blanks. *added receives
// the number of library words appended, and errors go to driver_fatal, which ends the process.
static std::string rewrite (std::vector<const char *> words, int *added)
{
  std::vector<char *> argv{ const_cast<char *>("wox++") };
  for (const char *w : words)
    argv.push_back(const_cast<char *>(w));
  argv.push_back(nullptr);
  int argc = static_cast<int>(argv.size()) - 1;
  char **v = argv.data();
  *added = 0;
  cxx_rewrite_args(driver_fatal, &argc, &v, added);
  std::string text;
  for (int i = 1; i < argc; i++)
    text += std::string(i > 1 ? " " : "") + v[i];
  return text;
}

TEST(CxxRewriting, LanguagesAndLibrariesTable)
{
  // A C input is wrapped, -xc++ before it and -xnone after it, so that later files go by their
  // suffix again. In "-o x.c" the name is an option's argument and is not wrapped. Both libraries
  // are added unless linking is not done or they are refused. When a word beginning with -lm is
  // present, only -lstdc++ is added, just before it, and the count is 1; -lmath is treated the
  // same way.
  struct { std::vector<const char *> in; const char *out; int added; } cases[] = {
    { { "a.cc" }, "a.cc -lstdc++ -lm", 2 },
    { { "a.c" }, "-xc++ a.c -xnone -lstdc++ -lm", 2 },
    { { "a.i" }, "-xc++-cpp-output a.i -xnone -lstdc++ -lm", 2 },
    { { "-xc", "a.c" }, "-xc a.c -lstdc++ -lm", 2 },
    // One-character words are skipped, so the separate "-x c" still applies to a.c and
    // it stays C; a longer language word is the one left alone.
    { { "-x", "c", "a.c" }, "-x c a.c -lstdc++ -lm", 2 },
    { { "-x", "c++", "a.c" }, "-x c++ -xc++ a.c -xnone -lstdc++ -lm", 2 },
    { { "-c", "a.cc" }, "-c a.cc", 0 },
    { { "-S", "a.cc" }, "-S a.cc", 0 },
    { { "-E", "a.cc" }, "-E a.cc", 0 },
    { { "-MM", "a.cc" }, "-MM a.cc", 0 },
    { { "-c", "a.c" }, "-c -xc++ a.c -xnone", 0 },
    { { "a.o", "-lm", "-lc" }, "a.o -lstdc++ -lm -lc", 1 },
    { { "a.o", "-lmath" }, "a.o -lstdc++ -lmath", 1 },
    { { "-nostdlib", "a.o" }, "-nostdlib a.o", 0 },
    { { "-nodefaultlibs", "a.o" }, "-nodefaultlibs a.o", 0 },
    { { "-v" }, "-v", 0 },
    { {}, "-lstdc++ -lm", 2 },
    { { "-o", "x.c", "a.cc" }, "-o x.c a.cc -lstdc++ -lm", 2 },
  };
  for (auto &c : cases) {
    int added;
    EXPECT_EQ(rewrite(c.in, &added), c.out) << (c.in.empty() ? "(none)" : c.in[0]);
    EXPECT_EQ(added, c.added) << (c.in.empty() ? "(none)" : c.in[0]);
  }
  EXPECT_EQ(pre_link_hook(), 0);
}

TEST(CxxRewritingDeathTest, AnOptionMissingItsArgumentIsFatal)
{
  int added;
  // Returning normally would fail this check, as the exit status and message come from
  // driver_fatal in the child process. The second newline in the pattern is part of the expected
  // output.
  EXPECT_EXIT(rewrite({ "a.cc", "-o" }, &added), testing::ExitedWithCode(1),
              "^marl: argument to `-o' missing\n\n$");
}
