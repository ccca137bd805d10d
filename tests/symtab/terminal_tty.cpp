// tests/symtab/terminal_tty.cpp: symbol names completed with TAB at a terminal, and the
// listing of a source file through the search path, on the COFF fixture program.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/pty.h"

namespace {

class SymbolTerminalTest : public ::testing::Test {
protected:
  pty_session session;

  void start ()
  {
    char pattern[] = "/tmp/vorn-symtty-XXXXXX";
    home = mkdtemp(pattern);
    pty_options options;
    options.argv = { VORN_PROGRAM, "--nw", "-nx", "-q" };
    options.env = { "HOME=" + home, "TERM=vt100" };
    options.cwd = home;
    std::string error;
    ASSERT_TRUE(pty_start(session, options, &error)) << error;
    ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
    pty_type(session, std::string("symbol-file ") + VORN_FIXTURE_DIR "/coffdebug-be.coff\r");
    ASSERT_TRUE(pty_expect(session, "done.")) << pty_unconsumed(session);
    ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  }

  std::string home;
};

TEST_F(SymbolTerminalTest, TabCompletesASymbolNameInAnArgument)
{
  start();
  // "dist" names only the function "distance": TAB completes it in place.
  pty_type(session, "info line dist\t");
  ASSERT_TRUE(pty_expect(session, "info line distance")) << pty_unconsumed(session);
  pty_type(session, "\r");
  ASSERT_TRUE(pty_expect(session, "Line 13 of \"coffdebug.c\" starts at address 0x103c"))
    << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  // "a_rather" completes to the long global's name.
  pty_type(session, "info variables a_rath\t");
  ASSERT_TRUE(pty_expect(session, "a_rather_long_global_name")) << pty_unconsumed(session);
  pty_type(session, "\r");
  ASSERT_TRUE(pty_expect(session, "int a_rather_long_global_name;")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  pty_type(session, "quit\r");
  EXPECT_EQ(pty_wait_exit(session), 0);
}

}  // namespace
