// Built-in commands: the working-directory text "cd" keeps, byte order and architecture.
#include <string>

#include "top/builtins.h"
#include "top/interpreter_fixture.h"

namespace {

using BuiltinsTest = InterpreterTest;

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
  EXPECT_EQ(run("set endian").out,
            "\"set endian\" must be followed by \"auto\", \"big\" or \"little\".\n"
            "The target endianness is set automatically (currently little endian)\n");
  run("set endian big");

  EXPECT_EQ(run("set architecture sh3e").out, "");
  EXPECT_EQ(run("show architecture").out, "The target architecture is assumed to be sh3e\n");
  EXPECT_EQ(run("set architecture nonesuch").out, "Architecture `nonesuch' not reconized.\n");
  EXPECT_EQ(run("show architecture").out, "The target architecture is assumed to be sh3e\n");
  run("set architecture auto");
  EXPECT_EQ(run("show architecture").out,
            "The target architecture is set automatically (currently sh3e)\n");
  EXPECT_EQ(run("set processor").out,
            "\"set architecture\" must be followed by \"auto\" or an architecture name.\n");
}

}  // namespace
