// Built-in commands: the working-directory text "cd" keeps, byte order and architecture.
#include <cstdlib>
#include <string>
#include <vector>

#include "top/builtins.h"
#include "core/cli.h"
#include "core/input_backend.h"
#include "core/interpreter_fixture.h"

namespace {

using BuiltinsTest = InterpreterTest;

// The path is treated as text, component by component: "." is dropped and ".." removes the name
// before it, so "/tmp/../tmp/./x" becomes "/tmp/x". Only whole components count, which is why ".b"
// and "..c" survive.
TEST(NormaliseDirectory, Table)
{
  struct {
    const char *path;
    const char *normalised;
  } cases[] = {
    { "/tmp/../tmp/./x", "/tmp/x" },
    { "/a/b/../c", "/a/c" },
    { "/./a/.", "/a" },
    { "/../a", "/../a" },              // before any name ".." is kept
    { "/sub", "/sub" },
    { "/a/sub", "/a/sub" },
    { "/a/..", "/" },                  // not the empty text
    { "/a/b/../..", "/" },
    { "/a/.b/..c", "/a/.b/..c" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(normalise_directory_text(c.path), c.normalised) << c.path;
}

TEST_F(BuiltinsTest, CdAndPwdArgumentErrors)
{
  EXPECT_EQ(run("cd").err, "Argument required (new working directory).\n");
  EXPECT_EQ(run("cd /no/such/dir").err, "/no/such/dir: No such file or directory.\n");
  EXPECT_EQ(run("pwd now").err, "The \"pwd\" command does not take an argument: now\n");
}

TEST_F(BuiltinsTest, EndianAndArchitecture)
{
  EXPECT_EQ(run("show endian").out,
            "The target endianness is set automatically (currently big endian)\n");
  run("set endian little");
  EXPECT_EQ(run("show endian").out, "The target is assumed to be little endian\n");
  run("set endian auto");
  // Going back to auto keeps the order last in force, here little. A missing value prints the hint
  // and then the current setting, and changes nothing.
  EXPECT_EQ(run("set endian").out,
            "\"set endian\" must be followed by \"auto\", \"big\" or \"little\".\n"
            "The target endianness is set automatically (currently little endian)\n");
  run("set endian big");

  EXPECT_EQ(run("set architecture sh3e").out, "");
  EXPECT_EQ(run("show architecture").out, "The target architecture is assumed to be sh3e\n");
  EXPECT_EQ(run("set architecture nonesuch").out, "Architecture `nonesuch' not reconized.\n");
  // An unknown name must leave the earlier choice in place.
  EXPECT_EQ(run("show architecture").out, "The target architecture is assumed to be sh3e\n");
  run("set architecture auto");
  EXPECT_EQ(run("show architecture").out,
            "The target architecture is set automatically (currently sh3e)\n");
  EXPECT_EQ(run("set processor").out,
            "\"set architecture\" must be followed by \"auto\" or an architecture name.\n");
}

// The numbers "show commands" lists, one line each, from its output.
static std::vector<int> listed_numbers (const std::string &text)
{
  std::vector<int> numbers;
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1)
    {
      // atoi skips the leading blanks and stops after the number, so "   15  echo 15" yields 15.
      numbers.push_back(std::atoi(text.c_str() + at));
      // On a last line without a newline, find returns npos and the loop's step would wrap round
      // to 0 and start over, so the loop has to end here.
      if (text.find('\n', at) == std::string::npos)
        break;
    }
  return numbers;
}

static std::vector<int> number_range (int first, int last)
{
  std::vector<int> numbers;
  for (int n = first; n <= last; n++)
    numbers.push_back(n);
  return numbers;
}

TEST_F(BuiltinsTest, ShowCommandsListsTenAroundANumberAndAPlusContinues)
{
  // The numbers expected below hold only if entry n is "echo n", which requires an empty list
  // whose numbering starts at 1.
  ASSERT_EQ(input_history_length(), 0);
  input_history_set_limit(256);     // the start-up default, whatever tests before set
  for (int n = 1; n <= 100; n++)
    input_history_add(("echo " + std::to_string(n)).c_str());
  int base = input_history_base();
  ASSERT_EQ(base, 1);

  // Runs the line directly with 1 as its last argument, marking it as typed at the terminal, since
  // that is what makes the command rewrite the line to be repeated.
  interpreter_output out = capture([] { execute_command_line("show commands 20", 1); });
  // The window has five entries before the requested one and four after it: 20 gives 15 to 24, and
  // "+" goes on from 25.
  EXPECT_EQ(listed_numbers(out.out), number_range(15, 24));
  EXPECT_EQ(out.out.substr(0, 15), "   15  echo 15\n");
  // Typed at the terminal, an empty line next repeats it as "show commands +".
  EXPECT_STREQ(last_command(), "show commands +");
  EXPECT_EQ(listed_numbers(run("show commands +").out), number_range(25, 34));
  EXPECT_EQ(listed_numbers(run("show commands").out), number_range(91, 100));
  // Near either end the ten entries stay within the list.
  EXPECT_EQ(listed_numbers(run("show commands 2").out), number_range(1, 10));
  // Centred on 99 the window would be 94 to 103, so it is moved back to end at 100 and still shows
  // ten entries.
  EXPECT_EQ(listed_numbers(run("show commands 99").out), number_range(91, 100));
}

}  // namespace
