// The program's environment and "kill" typed at a terminal, where they ask first: "kill"
// without a program refuses, "unset environment" without a name asks (no keeps the
// variables, yes deletes them all, and "show paths" is empty then), a typed "path" shows
// the new path, and "kill" at a breakpoint on the simulator asks (no keeps the program,
// yes kills it and shows where it was).
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "harness/pty.h"

using namespace std::chrono_literals;

namespace {

class ProgramCommandsAtTerminal : public ::testing::Test {
protected:
  pty_session session;

  void SetUp () override
  {
    char pattern[] = "/tmp/vorn-tty-XXXXXX";
    std::string home = mkdtemp(pattern);
    pty_options options;
    options.argv = { VORN_PROGRAM, "-nx", "-q", "--nw" };
    options.env = { "HOME=" + home, "TERM=vt100", "PATH=/usr/bin:/bin",
                    "VORN_TERMINAL_TEST=kept" };
    options.cwd = home;
    std::string error;
    ASSERT_TRUE(pty_start(session, options, &error)) << error;
    ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  }

  // Types "line" and expects "answer" (then nothing more is typed before it came).
  void command (const std::string &line, const std::string &answer)
  {
    pty_type(session, line + "\r");
    ASSERT_TRUE(pty_expect(session, answer, 10s))
      << "after " << line << ":\n" << pty_unconsumed(session);
  }
};

const std::string prompt = "\r\n(vorn) ";
const std::string ask_delete = "Delete all environment variables? (y or n) ";
const std::string ask_kill = "Kill the program being debugged? (y or n) ";

TEST_F(ProgramCommandsAtTerminal, UnsetEnvironmentAsksAndPathShowsWhatItMade)
{
  command("kill", "The program is not being run." + prompt);
  command("unset environment", ask_delete);
  command("n", prompt);
  command("show environment VORN_TERMINAL_TEST", "VORN_TERMINAL_TEST = kept" + prompt);
  command("unset environment", ask_delete);
  command("y", prompt);
  command("show environment VORN_TERMINAL_TEST",
          "Environment variable \"VORN_TERMINAL_TEST\" not defined." + prompt);
  command("show paths", "Executable and object file path: " + prompt);
  command("path /usr/bin", "Executable and object file path: /usr/bin" + prompt);
  pty_type(session, "quit\r");
  EXPECT_EQ(pty_wait_exit(session), 0);
}

TEST_F(ProgramCommandsAtTerminal, KillAtABreakpointAsksAndKills)
{
  command(std::string("file ") + VORN_FIXTURE_DIR "/loop-be.coff", prompt);
  command("target sim", "Connected to the simulator." + prompt);
  command("load", prompt);
  command("break 10", prompt);
  command("run", "Breakpoint 1, main () at loop.c:10");
  ASSERT_TRUE(pty_expect(session, prompt));
  command("kill", ask_kill);
  command("n", "Not confirmed." + prompt);
  command("info program", "Program stopped at 0x104c.");
  ASSERT_TRUE(pty_expect(session, prompt));
  command("kill", ask_kill);
  command("y", "In simulator,\r\n#0  main () at loop.c:10\r\n");
  ASSERT_TRUE(pty_expect(session, prompt));
  command("info program", "The program being debugged is not being run." + prompt);
  command("kill", "The program is not being run." + prompt);
  pty_type(session, "quit\r");
  EXPECT_EQ(pty_wait_exit(session), 0);
}

}  // namespace
