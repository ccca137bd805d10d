// The program environment: vectors of NAME=value texts, the commands that edit the
// program's environment, and "run" handing it to the target.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/fake_target.h"
#include "infrun/infrun_internal.h"
#include "core/cli.h"
#include "core/interpreter_fixture.h"

// Exercises the environment at two levels: first the vector functions directly, then the commands
// that edit the debugger's own vector. In the command tests a value goes in through "set
// environment" or "path", is read back through "show", and at "run" arrives as a null-terminated
// array in the hook of a recording target. Entries keep their order throughout, so the tests can
// compare whole lists.
extern char **environ;

namespace {

std::vector<std::string> entries_of (environment_vector *vector)
{
  std::vector<std::string> texts;
  for (char **walk = environment_entries(vector); *walk; walk++)
    texts.push_back(*walk);
  return texts;
}

TEST(EnvironmentVector, GrowsPastItsFirstRoomAndClosesGaps)
{
  environment_vector *vector = environment_new();
  EXPECT_TRUE(entries_of(vector).empty());
  // Past the ten entries a new vector has room for, and past the next ten.
  for (int i = 0; i < 25; i++)
    environment_set(vector, ("V" + std::to_string(i)).c_str(), std::to_string(i * i).c_str());
  ASSERT_EQ(entries_of(vector).size(), 25u);
  EXPECT_STREQ(environment_get(vector, "V24"), "576");
  // Replacing keeps the place; removing closes the gap.
  environment_set(vector, "V0", "zero");
  environment_unset(vector, "V1");
  // The second removal finds nothing and must change nothing: 25 entries less one leaves 24, and
  // V2 moves up to index 1.
  environment_unset(vector, "V1");
  std::vector<std::string> texts = entries_of(vector);
  ASSERT_EQ(texts.size(), 24u);
  EXPECT_EQ(texts[0], "V0=zero");
  EXPECT_EQ(texts[1], "V2=4");
  EXPECT_EQ(texts.back(), "V24=576");
  // A name is matched whole: "V2" is not "V24", nor "V" any of them.
  EXPECT_STREQ(environment_get(vector, "V2"), "4");
  EXPECT_EQ(environment_get(vector, "V"), nullptr);
  EXPECT_EQ(environment_get(vector, "V1"), nullptr);
  environment_free(vector);
}

TEST(EnvironmentVector, CopiesTheDebuggersEnvironment)
{
  setenv("VORN_ENVIRONMENT_TEST", "a=b c", 1);
  environment_vector *vector = environment_new();
  // An entry the host does not have, to show that the copy replaces the old contents instead of
  // adding to them.
  environment_set(vector, "STALE", "1");
  environment_copy_host(vector);
  EXPECT_STREQ(environment_get(vector, "VORN_ENVIRONMENT_TEST"), "a=b c");
  EXPECT_EQ(environment_get(vector, "STALE"), nullptr);
  size_t host_count = 0;
  while (environ[host_count])
    host_count++;
  EXPECT_EQ(entries_of(vector).size(), host_count);
  // The copies are the vector's own.
  setenv("VORN_ENVIRONMENT_TEST", "changed", 1);
  EXPECT_STREQ(environment_get(vector, "VORN_ENVIRONMENT_TEST"), "a=b c");
  unsetenv("VORN_ENVIRONMENT_TEST");
  environment_free(vector);
}

class EnvironmentCommandsTest : public InterpreterTest {
protected:
  void TearDown () override
  {
    reset_targets();
    InterpreterTest::TearDown();
  }
};

TEST_F(EnvironmentCommandsTest, SetEnvironmentForms)
{
  // The first blank or equals sign ends the name. In "FOO bar=1" the blank comes first, so the
  // value is "bar=1"; in "D=x y=z" the equals sign does, so it is "x y=z". Blanks around that
  // separator are dropped, while the double blank inside "spaced  value" stays.
  const struct { const char *line; const char *variable; const char *shown; const char *out; } cases[] = {
    { "set environment FOO = bar", "FOO", "FOO = bar\n", "" },
    { "set environment FOO bar=1", "FOO", "FOO = bar=1\n", "" },
    { "set environment FOO", "FOO", "FOO = \n",
      "Setting environment variable \"FOO\" to null value.\n" },
    { "set environment FOO=", "FOO", "FOO = \n",
      "Setting environment variable \"FOO\" to null value.\n" },
    { "set environment A=b=c", "A", "A = b=c\n", "" },
    { "set environment B  \t= spaced  value", "B", "B = spaced  value\n", "" },
    { "set environment C two words", "C", "C = two words\n", "" },
    { "set environment D=x y=z", "D", "D = x y=z\n", "" },
  };
  for (const auto &c : cases)
    {
      interpreter_output o = run(c.line);
      EXPECT_FALSE(o.unwound) << c.line;
      EXPECT_EQ(o.out, c.out) << c.line;
      EXPECT_EQ(run(std::string("show environment ") + c.variable).out, c.shown) << c.line;
    }
  interpreter_output o = run("set environment");
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "Argument required (environment variable and value).\n");
  o = run("set environment =value");
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "Argument required (environment variable to set).\n");
  EXPECT_EQ(run("show environment NOT_SET_ANYWHERE").out,
            "Environment variable \"NOT_SET_ANYWHERE\" not defined.\n");
}

// A target that only records what "run" gave it.
std::vector<std::string> created_with;
void record_environment (const char *, const char *, char **environment)
{
  // Copies the texts into strings, since the array belongs to the caller; a null pointer ends it.
  created_with.clear();
  for (char **walk = environment; *walk; walk++)
    created_with.push_back(*walk);
}

TEST_F(EnvironmentCommandsTest, RunGivesTheProgramEnvironmentAndPathEditsIt)
{
  // Starts from nothing, so the lists expected below are exact and do not depend on the host's
  // variables.
  run("unset environment");
  EXPECT_EQ(run("show environment").out, "");
  EXPECT_EQ(run("show paths").out, "Executable and object file path: \n");
  run("set environment TERM vt100");
  // "path" puts directories in front, once each, and shows the path when typed.
  run("path /usr/bin:/bin");
  // The final 1 marks the command as typed, which makes it show the path. /bin is already present,
  // so it moves to the front group instead of appearing twice: /sbin, /bin, then the remaining
  // /usr/bin.
  interpreter_output o = capture([] { execute_command_line("path /sbin /bin", 1); });
  EXPECT_EQ(o.out, "Executable and object file path: /sbin:/bin:/usr/bin\n");
  EXPECT_EQ(run("show environment").out, "TERM=vt100\nPATH=/sbin:/bin:/usr/bin\n");

  // A copy with one hook replaced, so fake_target itself keeps its own.
  target_vector recorder = fake_target;
  recorder.target_create_inferior = record_environment;
  push_target_vector(&recorder);
  created_with.clear();
  run("run");
  EXPECT_EQ(created_with, (std::vector<std::string>{ "TERM=vt100", "PATH=/sbin:/bin:/usr/bin" }));

  run("unset environment TERM");
  run("run");
  EXPECT_EQ(created_with, (std::vector<std::string>{ "PATH=/sbin:/bin:/usr/bin" }));
}

TEST_F(EnvironmentCommandsTest, UnsetAloneListsItsSubcommands)
{
  interpreter_output o = run("unset");
  // rfind with position 0 can match only at the start, so this is a prefix test and further
  // subcommands may follow.
  EXPECT_EQ(o.out.rfind("\"unset\" must be followed by the name of an unset subcommand.\n"
                        "List of unset subcommands:\n\n"
                        "unset environment -- Cancel environment variable VAR for the program\n",
                        0),
            0u)
    << o.out;
}

}  // namespace
