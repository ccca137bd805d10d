// The debugger's signal numbering, its host mapping, "handle" and "info signals".
#include <string>

#include "infrun/fake_target.h"
#include "infrun/infrun_internal.h"
#include "core/interpreter_fixture.h"

namespace {

// The signal tables are global. They are reset before each test, to start from the start-up
// settings, and after it, so that changes made by "handle" don't reach other suites.
class SignalsTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    reset_targets();
    reset_signal_tables();
  }
  void TearDown () override
  {
    reset_signal_tables();
    InterpreterTest::TearDown();
  }
};

// The real-time signals from SIG33 to SIG63 sit 12 above the number in their name: 45 - 12 = 33
// and 75 - 12 = 63. SIGPRIO has no text of its own and is described by its name.
TEST_F(SignalsTest, NamesAndDescriptionsFollowTheDebuggersOwnNumbering)
{
  struct {
    int signal;
    const char *name;
    const char *description;
  } cases[] = {
    {0, "0", "Signal 0"},
    {11, "SIGSEGV", "Segmentation fault"},
    {23, "SIGIO", "I/O possible"},
    {33, "SIGPOLL", "Pollable event occurred"},
    {40, "SIGRETRACT", "Need to relinguish monitor mode"},
    {44, "SIGPRIO", "SIGPRIO"},
    {45, "SIG33", "Real-time event 33"},
    {75, "SIG63", "Real-time event 63"},
    {76, "?", "Unknown signal"},
    {77, nullptr, "Internal error: printing TARGET_SIGNAL_DEFAULT"},
    {78, nullptr, "TARGET_SIGNAL_MAGIC"},
  };
  for (const auto &c : cases)
    {
      // A null here means that signal_name must itself return null, unlike signal 76, whose name
      // is the string "?".
      if (c.name)
        EXPECT_STREQ(signal_name(c.signal), c.name) << c.signal;
      else
        EXPECT_EQ(signal_name(c.signal), nullptr) << c.signal;
      EXPECT_STREQ(signal_description(c.signal), c.description) << c.signal;
    }
}

TEST_F(SignalsTest, NameLookupIsExactAndHostNumbersMapOnlyWhereTheyExist)
{
  EXPECT_EQ(signal_from_name("SIGSEGV"), 11);
  EXPECT_EQ(signal_from_name("SIG63"), 75);
  EXPECT_EQ(signal_from_name("sigsegv"), TARGET_SIGNAL_UNKNOWN);
  EXPECT_EQ(signal_from_name("SIGNOPE"), TARGET_SIGNAL_UNKNOWN);
  // Signal 0 is named "0", but the name lookup doesn't accept that back.
  EXPECT_EQ(signal_from_name("0"), TARGET_SIGNAL_UNKNOWN);

  EXPECT_EQ(signal_from_host(31), 31);
  EXPECT_EQ(signal_from_host(32), TARGET_SIGNAL_UNKNOWN);
  // SIGPOLL has the debugger number 33 but goes out as host signal 23, so the two numberings can't
  // be swapped for each other.
  EXPECT_EQ(signal_to_host(33), 23);
  EXPECT_EQ(signal_to_host(17), 17);
  // A signal the host lacks maps to 0 with a warning, so a caller gets "no signal" and not a wrong
  // one. The capture catches the warning's text.
  auto out = capture([] { EXPECT_EQ(signal_to_host(45), 0); });
  EXPECT_EQ(out.err, "warning: Signal SIG33 does not exist on this system.\n\n");
}

// A low byte of 0x7f means stopped, with the signal in the next byte: 0x0b7f gives 0x0b = 11,
// SIGSEGV. A zero low byte means an exit, so 0x0100 is code 1, and 0x0009 is death by signal 9.
TEST_F(SignalsTest, HostWaitStatusesDecodeAsExitStopOrDeath)
{
  struct {
    int host_status;
    int kind;
    int value;
  } cases[] = {
    {0x0b7f, WAIT_STOPPED, TARGET_SIGNAL_SEGV},
    {0x0100, WAIT_EXITED, 1},
    {0x0009, WAIT_SIGNALLED, TARGET_SIGNAL_KILL},
    {0x2a7f, WAIT_STOPPED, TARGET_SIGNAL_UNKNOWN},     // host 42 has no debugger number
  };
  for (const auto &c : cases)
    {
      // Starts from impossible values, so a field that the decoding leaves unset shows up as -1.
      wait_status status{-1, -1};
      decode_host_wait_status(&status, c.host_status);
      EXPECT_EQ(status.kind, c.kind) << c.host_status;
      EXPECT_EQ(status.value, c.value) << c.host_status;
    }
}

TEST_F(SignalsTest, InfoSignalsShowsTheStartUpTablesInItsColumns)
{
  auto out = run("info signals SIGALRM");
  EXPECT_EQ(out.out, "Signal        Stop\tPrint\tPass to program\tDescription\n"
                     "SIGALRM       No\tNo\tYes\t\tAlarm clock\n");
  out = run("info signals 5");
  EXPECT_EQ(out.out, "Signal        Stop\tPrint\tPass to program\tDescription\n"
                     "SIGTRAP       Yes\tYes\tNo\t\tTrace/breakpoint trap\n");
  out = run("info signals");
  // Found at position 0, which pins the heading, the blank line and SIGHUP as the first row:
  // signal 0 is not listed.
  EXPECT_EQ(out.out.find("Signal        Stop\tPrint\tPass to program\tDescription\n\n"
                         "SIGHUP        Yes\tYes\tYes\t\tHangup\n"), 0u);
  EXPECT_NE(out.out.find("SIGRETRACT    Yes\tYes\tYes\t\tNeed to relinguish monitor mode\n"),
            std::string::npos);
  // SIG63 is the last row, directly before the closing hint; the unknown signal 76 after it is
  // left out.
  EXPECT_NE(out.out.find("SIG63         Yes\tYes\tYes\t\tReal-time event 63\n"
                         "\nUse the \"handle\" command to change these tables.\n"),
            std::string::npos);
  EXPECT_EQ(out.out.find("Unknown signal"), std::string::npos);
}

// Settings pull each other along: "stop" also turns printing on, as for SIGALRM (14) in the range
// 14-10, and "noprint" also turns stopping off, as in "SIGHUP nopr".
TEST_F(SignalsTest, HandleAppliesEachActionToTheSignalsSelectedBeforeIt)
{
  struct {
    const char *words;
    int signal;
    int stop, print, pass;
  } cases[] = {
    {"SIGUSR1 nostop noprint", 30, 0, 0, 1},
    {"nostop SIGUSR1", 30, 1, 1, 1},             // the action came before the signal
    {"14-10 stop", 12, 1, 1, 1},                 // a range in either order
    {"14-10 stop", 14, 1, 1, 1},
    {"SIGALRM pr", 14, 0, 1, 1},                 // "print" needs two letters
    {"SIGHUP i", 1, 1, 1, 0},                    // "ignore" one
    {"SIGHUP nopa", 1, 1, 1, 0},
    {"SIGHUP nopr", 1, 0, 0, 1},
    {"all nopass", 11, 1, 1, 0},
    {"all nopass", 2, 1, 1, 0},                  // SIGINT: pass was already off
    {"all nopass", 5, 1, 1, 0},
  };
  for (const auto &c : cases)
    {
      // Each row starts from the start-up tables, so its expected values don't depend on the rows
      // before.
      reset_signal_tables();
      auto out = run(std::string("handle ") + c.words);
      EXPECT_EQ(out.err, "") << c.words;
      EXPECT_EQ(signal_stops_program(c.signal), c.stop) << c.words;
      EXPECT_EQ(signal_is_printed(c.signal), c.print) << c.words;
      EXPECT_EQ(signal_is_passed(c.signal), c.pass) << c.words;
    }
  // "all" leaves SIGINT and SIGTRAP alone: their stop entries survive "all nostop".
  reset_signal_tables();
  run("handle all nostop");
  EXPECT_EQ(signal_stops_program(TARGET_SIGNAL_INT), 1);
  EXPECT_EQ(signal_stops_program(TARGET_SIGNAL_TRAP), 1);
  // Shows that "all nostop" did take effect, so the two checks above it mean something.
  EXPECT_EQ(signal_stops_program(TARGET_SIGNAL_SEGV), 0);
}

// Both ends of a range are checked, so 3-16 is refused although 3 is valid. A word that is no
// signal name is reported as a bad flag word.
TEST_F(SignalsTest, HandleRefusesBadNumbersAndUnknownWords)
{
  struct {
    const char *line;
    const char *message;
  } cases[] = {
    {"handle 16 stop", "Only signals 1-15 are valid as numeric signals.\n"
                       "Use \"info signals\" for a list of symbolic signals.\n"},
    {"handle 0 stop", "Only signals 1-15 are valid as numeric signals.\n"
                      "Use \"info signals\" for a list of symbolic signals.\n"},
    {"handle 3-16 stop", "Only signals 1-15 are valid as numeric signals.\n"
                         "Use \"info signals\" for a list of symbolic signals.\n"},
    {"handle SIGFOO stop", "Unrecognized or ambiguous flag word: \"SIGFOO\".\n"},
    {"handle", "Argument required (signal to handle).\n"},
    {"info signals 16", "Only signals 1-15 are valid as numeric signals.\n"
                        "Use \"info signals\" for a list of symbolic signals.\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.line).err, c.message) << c.line;
}

TEST_F(SignalsTest, ChangingTheDebuggersOwnSignalsNeedsAYesAndTypedHandlePrintsTheLines)
{
  // The "n" must stay unread: if the query took it as its answer, SIGINT would keep its stop
  // setting and the check below would fail.
  feed_stdin("n\n");
  // Called directly so that its second argument can be 1, as for a typed command, which makes it
  // print the rows of the selected signals.
  auto out = capture([] { cmd_handle("SIGINT SIGSEGV nostop", 1); });
  // Without a terminal the query answers yes by itself.
  EXPECT_EQ(signal_stops_program(TARGET_SIGNAL_INT), 0);
  EXPECT_EQ(out.out, "Signal        Stop\tPrint\tPass to program\tDescription\n"
                     "SIGINT        No\tYes\tNo\t\tInterrupt\n"
                     "SIGSEGV       No\tYes\tYes\t\tSegmentation fault\n");
}

}  // namespace
