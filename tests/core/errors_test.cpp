// Errors, the unwind and the cleanup chains.
#include <cerrno>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/interpreter_fixture.h"

namespace {

// The cleanups add their labels here as they run, so the order of the entries is the order of
// running. It is shared by the whole file and emptied before each test.
std::vector<std::string> events;

void note_cleanup (void *argument)
{
  events.push_back(static_cast<const char *>(argument));
}

// Cleanups take a plain void pointer, so const has to be cast away. That does no harm here:
// note_cleanup just reads the text, and string literals last as long as the program.
char *label (const char *text) { return const_cast<char *>(text); }

class ErrorsTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    events.clear();
  }
};

// There is no return statement because report_error does not come back. The two cleanups can
// therefore run only through the unwind.
int fail_with_cleanups (void *)
{
  push_cleanup(note_cleanup, label("inner 1"));
  push_cleanup(note_cleanup, label("inner 2"));
  report_error("bad %s", "thing");
}

// Sets the flag as an interrupt would and then polls it. The poll unwinds, so 7 is not returned.
int quit_inside (void *)
{
  push_cleanup(note_cleanup, label("inner"));
  quit_requested = 1;
  poll_interrupt();
  return 7;
}

int succeed_leaving_cleanup (void *)
{
  push_cleanup(note_cleanup, label("forgotten"));
  return 42;
}

TEST_F(ErrorsTest, CaughtErrorRunsItsCleanupsNewestFirstAndKeepsTheCallers)
{
  // The mark stands for the chain as it was before this push, so running back to it later includes
  // "outer" itself.
  cleanup_mark mark = push_cleanup(note_cleanup, label("outer"));
  // Starts at a value the call does not return here, so the 0 checked below must come from the
  // caught error.
  int result = -1;
  interpreter_output out = capture([&] {
    result = call_catching_errors(fail_with_cleanups, nullptr, "Lead: ", CATCH_ERRORS);
  });
  EXPECT_FALSE(out.unwound);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out.err, "Lead: bad thing\n");
  EXPECT_EQ(events, (std::vector<std::string>{ "inner 2", "inner 1" }));
  events.clear();
  run_cleanups_to(mark);
  EXPECT_EQ(events, (std::vector<std::string>{ "outer" }));
}

TEST_F(ErrorsTest, QuitIsNotCaughtByAnErrorOnlyMask)
{
  push_cleanup(note_cleanup, label("outer"));
  interpreter_output out = capture([&] {
    call_catching_errors(quit_inside, nullptr, nullptr, CATCH_ERRORS);
  });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "Quit\n");
  // The inner cleanup ran with the unwind, the caller's as the unwind went on outward.
  EXPECT_EQ(events, (std::vector<std::string>{ "inner", "outer" }));
  // The request is used up by the quit; left set, it would make the next poll quit again.
  EXPECT_EQ(quit_requested, 0);
}

TEST_F(ErrorsTest, QuitIsCaughtByEveryMaskWithTheQuitBit)
{
  // A caught quit looks like a caught error to the caller: the result is 0 and the message follows
  // the lead text.
  for (catch_mask mask : { CATCH_QUITS, CATCH_ALL })
    {
      interpreter_output out = capture([&] {
        EXPECT_EQ(call_catching_errors(quit_inside, nullptr, "Q: ", mask), 0);
      });
      EXPECT_FALSE(out.unwound) << mask;
      EXPECT_EQ(out.err, "Q: Quit\n") << mask;
    }
}

TEST_F(ErrorsTest, ErrorIsNotCaughtByAQuitOnlyMask)
{
  interpreter_output out = capture([&] {
    call_catching_errors(fail_with_cleanups, nullptr, nullptr, CATCH_QUITS);
  });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "bad thing\n");
}

TEST_F(ErrorsTest, SuccessDropsTheCleanupsTheCallLeft)
{
  EXPECT_EQ(call_catching_errors(succeed_leaving_cleanup, nullptr, nullptr, CATCH_ALL), 42);
  // Runs whatever is still on the chain. "forgotten" does not appear, so the successful call had
  // already dropped it.
  run_cleanups_to(nullptr);
  EXPECT_TRUE(events.empty());
}

TEST_F(ErrorsTest, RunAndDropToMarks)
{
  cleanup_mark before_a = push_cleanup(note_cleanup, label("a"));
  cleanup_mark before_b = push_cleanup(note_cleanup, label("b"));
  run_cleanups_to(current_cleanup_mark());
  EXPECT_TRUE(events.empty());           // the newest position runs nothing
  // Removes what was pushed since before_b, which is "b" alone. "a" is older and stays for the
  // next step.
  drop_cleanups_to(before_b);
  EXPECT_TRUE(events.empty());           // "b" dropped without running
  run_cleanups_to(before_a);
  EXPECT_EQ(events, (std::vector<std::string>{ "a" }));
  push_cleanup(note_cleanup, label("c"));
  push_cleanup(note_cleanup, label("d"));
  run_cleanups_to(nullptr);              // none: the whole chain
  EXPECT_EQ(events, (std::vector<std::string>{ "a", "d", "c" }));
  EXPECT_EQ(current_cleanup_mark(), nullptr);
}

void pushes_while_running (void *)
{
  events.push_back("first");
  push_cleanup(note_cleanup, label("pushed by a cleanup"));
}

TEST_F(ErrorsTest, ACleanupThatPushesSeesAConsistentChain)
{
  // The pushing cleanup is the newest and runs first. It must be off the chain before it is
  // called, so that its own push lands on top of "oldest" and runs next.
  push_cleanup(note_cleanup, label("oldest"));
  push_cleanup(pushes_while_running, nullptr);
  run_cleanups_to(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{ "first", "pushed by a cleanup", "oldest" }));
}

TEST_F(ErrorsTest, ExitChainIsSeparate)
{
  // Pushed first, yet running the whole ordinary chain leaves it alone. It takes the separate exit
  // call to run it.
  push_exit_cleanup(note_cleanup, label("at exit"));
  push_cleanup(note_cleanup, label("ordinary"));
  run_cleanups_to(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{ "ordinary" }));
  run_exit_cleanups_to(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{ "ordinary", "at exit" }));
}

TEST_F(ErrorsTest, SystemErrorNamesThePathAndClearsErrno)
{
  interpreter_output out = capture([] {
    // errno is set right before the call, inside the capture, so that nothing in between can
    // change it.
    errno = ENOENT;
    report_system_error("/nonexistent/file");
  });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "/nonexistent/file: No such file or directory.\n");
  EXPECT_EQ(errno, 0);
}

TEST_F(ErrorsTest, WarningsReturnAndUseTheirLeadText)
{
  warning_lead_text = "warning: ";
  interpreter_output out = capture([] { report_warning("odd %d", 3); });
  // Unlike an error, a warning returns to its caller, so the capture ends normally.
  EXPECT_FALSE(out.unwound);
  EXPECT_EQ(out.err, "warning: odd 3\n");
}

}  // namespace
