// The bridge's start-up at a terminal without a display: Tk's refusal is printed, the
// interpreter goes, and the debugger works at "(vorn) " with its terminal hooks; quitting
// a running program asks the terminal's question, not the front end's.
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "harness/pty.h"

using namespace std::chrono_literals;

namespace {

TEST(BridgeStartup, WithoutDisplayReportsTkAndGoesOnAtTheTerminal)
{
  char pattern[] = "/tmp/vorn-gui-XXXXXX";
  std::string home = mkdtemp(pattern);
  pty_session session;
  pty_options options;
  options.argv = { VORN_PROGRAM, "-nx", VORN_FIXTURE_DIR "/loop-be.coff" };
  options.env = { "HOME=" + home, "TERM=vt100" };   // no DISPLAY
  options.cwd = home;
  std::string error;
  ASSERT_TRUE(pty_start(session, options, &error)) << error;

  ASSERT_TRUE(pty_expect(session,
                         "Tk_Init failed: no display name and no $DISPLAY environment variable"))
    << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  pty_type(session, "echo at the terminal\\n\r");
  ASSERT_TRUE(pty_expect(session, "at the terminal")) << pty_unconsumed(session);

  for (const char *line : { "target sim", "load", "break main" })
    {
      pty_type(session, std::string(line) + "\r");
      ASSERT_TRUE(pty_expect(session, "(vorn) ")) << line << ": " << pty_unconsumed(session);
    }
  pty_type(session, "run\r");
  ASSERT_TRUE(pty_expect(session, "Breakpoint 1, main () at loop.c:9")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);

  pty_type(session, "quit\r");
  ASSERT_TRUE(pty_expect(session, "The program is running.  Exit anyway? (y or n) "))
    << pty_unconsumed(session);
  pty_type(session, "y\r");
  EXPECT_EQ(pty_wait_exit(session, 20s), 0) << pty_unconsumed(session);
  std::string remove = "rm -rf '" + home + "'";
  EXPECT_EQ(std::system(remove.c_str()), 0);
}

}  // namespace
