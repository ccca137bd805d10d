// Threads over the fake target: numbering in the order of discovery, the listing newest
// first with the current one marked, switching and applying commands by number and
// range, threads the target reports dead, and the refusals of the commands.
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "infrun/breakpoint.h"
#include "infrun/fake_target.h"
#include "infrun/run_control_internal.h"
#include "core/interpreter_fixture.h"

namespace {

// Pids the fake target reports as dead. Any pid not in the set counts as alive, so a test ends a
// thread by inserting its pid. It is a global because the target hook is a plain function without
// a fixture to reach into.
std::set<int> dead_pids;
// Counts the calls of the hook below, so that a test can compare the value before and after a
// command to see whether the target was asked.
int alive_queries = 0;

// Answers 0 for a pid in dead_pids and 1 for the rest. With dead_pids holding 5, a query for 5
// gives 0 and one for 9 gives 1.
int fake_thread_alive (int pid)
{
  ++alive_queries;
  return dead_pids.count(pid) ? 0 : 1;
}

// Three threads over one fake target, with pid 9 current. Each test starts from the same table:
// pid 5 is thread 1, pid 9 is thread 2 and pid 7 is thread 3. All of them share the one register
// set of the fake, so the listing shows the same pc for each.
class ThreadTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    dead_pids.clear();
    alive_queries = 0;
    // The hook goes into the shared fake_target, so TearDown has to clear it again or it would
    // stay installed for other fixtures.
    fake_target.target_thread_alive = fake_thread_alive;
    push_fake_target(9);
    fake.registers[PC_REGNUM] = 0x1000;
    fake.registers[FP_REGNUM] = 0x7fff0;
    fake.registers[SP_REGNUM] = 0x7fff0;
    // Empties the table before the records are added, since a record left in it would shift the
    // numbers the tests expect.
    forget_all_threads();
    // The pids are deliberately out of ascending order, so numbering or listing by pid instead of
    // by discovery would fail the tests.
    for (int pid : {5, 9, 7})
      add_thread_record(pid);
  }
  void TearDown () override
  {
    forget_all_threads();
    reset_targets();
    fake_target.target_thread_alive = nullptr;
    InterpreterTest::TearDown();
  }
};

TEST_F(ThreadTest, ThreadsAreNumberedByDiscoveryAndListedNewestFirst)
{
  EXPECT_EQ(thread_number_of_pid(5), 1);
  EXPECT_EQ(thread_number_of_pid(9), 2);
  EXPECT_EQ(thread_number_of_pid(7), 3);
  // An unknown pid gives 0, which no thread has because numbering starts at 1. An unknown number
  // gives -1.
  EXPECT_EQ(thread_number_of_pid(4), 0);
  EXPECT_EQ(pid_of_thread_number(3), 7);
  EXPECT_EQ(pid_of_thread_number(4), -1);

  interpreter_output o = run("info threads");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "  3 process 7  0x1000 in ?? ()\n"
            "* 2 process 9  0x1000 in ?? ()\n"
            "  1 process 5  0x1000 in ?? ()\n");
  EXPECT_EQ(program_pid, 9) << "the listing switches back to the current thread";

  // Forgetting them all starts the numbering again.
  forget_all_threads();
  add_thread_record(11);
  EXPECT_EQ(thread_number_of_pid(11), 1);
}

TEST_F(ThreadTest, SwitchingAndApplyingCommandsByNumberAndRange)
{
  interpreter_output o = run("thread 3");
  EXPECT_EQ(o.out, "[Switching to process 7]\n#0  0x1000 in ?? ()\n");
  EXPECT_EQ(program_pid, 7);

  // The range 1-2 runs the command in threads 1 and 2. Number 4 has no thread, which brings only a
  // warning, so the output of the first two is kept. Thread 3 is current but not in the list, so
  // it gets no heading.
  o = run("thread apply 1-2 4 info program");
  EXPECT_EQ(program_pid, 7) << "apply returns to the thread that was current";
  EXPECT_NE(o.out.find("\nThread 1 (process 5):\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\nThread 2 (process 9):\n"), std::string::npos) << o.out;
  EXPECT_LT(o.out.find("Thread 1 ("), o.out.find("Thread 2 ("));
  EXPECT_EQ(o.out.find("Thread 3 ("), std::string::npos);
  EXPECT_EQ(o.err, "warning: Unknown thread 4.\n");

  // The doubled backslash hands echo a backslash and an n, which it prints as a newline. With
  // "all" the threads come newest first, 3, 2, 1, while a range runs in ascending order.
  o = run("thread apply all echo here\\n");
  EXPECT_EQ(o.out,
            "\nThread 3 (process 7):\nhere\n"
            "\nThread 2 (process 9):\nhere\n"
            "\nThread 1 (process 5):\nhere\n");
}

TEST_F(ThreadTest, ADeadThreadIsRefusedAndNoLongerListed)
{
  // Pid 5 is thread 1 and not the current one. Its record stays in the table until a listing asks
  // about it.
  dead_pids.insert(5);
  interpreter_output o = run("thread 1");
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "Thread ID 1 has terminated.\n\n");
  EXPECT_EQ(program_pid, 9);

  // Here a dead thread is a warning and not an error as in "thread 1", and not even its heading is
  // printed.
  o = run("thread apply 1 echo x\\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "warning: Thread 1 has terminated.\n");

  o = run("info threads");
  EXPECT_EQ(o.out, "  3 process 7  0x1000 in ?? ()\n* 2 process 9  0x1000 in ?? ()\n");
  EXPECT_FALSE(thread_number_exists(1)) << "listing prunes the dead thread";
  // Taken after the listing has dropped thread 1, so an unchanged count afterwards means the
  // number was refused from the table alone.
  int queries = alive_queries;
  run("thread apply 1 echo x\\n");
  EXPECT_EQ(alive_queries, queries) << "a pruned thread is not asked about again";
}

TEST_F(ThreadTest, RefusalsOfTheThreadCommands)
{
  // The rows run one after another in the same fixture, so each refusal must leave pid 9 current
  // for the next. In "thread apply 1 2" both numbers belong to the list, which leaves no command.
  struct {
    const char *line;
    const char *error;
  } cases[] = {
    {"thread", "Please specify a thread ID.  Use the \"info threads\" command to\n"
               "see the IDs of currently known threads.\n"},
    {"thread 8", "Thread ID 8 not known.  Use the \"info threads\" command to\n"
                 "see the IDs of currently known threads.\n"},
    {"thread apply", "Please specify a thread ID list\n"},
    {"thread apply 1 2", "Please specify a command following the thread ID list\n"},
    {"thread apply all", "Please specify a command following the thread ID list\n"},
  };
  for (const auto &c : cases)
    {
      interpreter_output o = run(c.line);
      EXPECT_TRUE(o.unwound) << c.line;
      EXPECT_EQ(o.err, c.error) << c.line;
      EXPECT_EQ(o.out, "") << c.line;
      EXPECT_EQ(program_pid, 9) << c.line;
    }
  // The numbers are read as they are used: thread 1 runs before the error.
  interpreter_output o = run("thread apply 1,2 echo x");
  EXPECT_EQ(o.out, "\nThread 1 (process 5):\nx");
  EXPECT_EQ(o.err, "Error parsing ,2 echo x\n");
  // The error comes after thread 1 was made current for its command, so this checks that the old
  // thread is restored on the error path too.
  EXPECT_EQ(program_pid, 9);
  // Without a target there is no process to list, and the command ends with the stack error.
  reset_targets();
  o = run("info threads");
  EXPECT_EQ(o.err, "No stack.\n");
}

TEST_F(ThreadTest, SteppingWordsAreKeptPerThread)
{
  thread_stepping_words words{};
  words.previous_pc = 0x1234;
  words.step_range_low = 0x1200;
  words.step_range_high = 0x1240;
  words.another_trap = 1;
  save_thread_stepping_state(7, words);
  save_thread_stepping_state(4, thread_stepping_words{});   // unknown pid: nothing

  // Starts cleared, so the values checked below can only have come from the saved record of pid 7.
  thread_stepping_words back{};
  restore_thread_stepping_state(7, &back);
  EXPECT_EQ(back.previous_pc, 0x1234u);
  EXPECT_EQ(back.step_range_high, 0x1240u);
  EXPECT_EQ(back.another_trap, 1);
  thread_stepping_words other{};
  // A nonzero mark: the zero expected below shows that the restore really wrote the cleared words
  // of pid 5 over it.
  other.previous_pc = 99;
  restore_thread_stepping_state(5, &other);
  EXPECT_EQ(other.previous_pc, 0u) << "a thread starts with cleared words";
  restore_thread_stepping_state(4, &other);
  EXPECT_EQ(other.previous_pc, 0u);

  delete_thread_record(9);
  EXPECT_FALSE(pid_is_known_thread(9));
  EXPECT_TRUE(pid_is_known_thread(7));
}

} // namespace

namespace {

// A program whose wait reports the events of a script, each from a pid.
struct thread_event {
  // The pid the wait returns, that is, the thread the event belongs to.
  int pid;
  wait_kind kind;
  // The signal number for a stop, or the exit status for an exit.
  int value;
  uint32_t pc;
};
std::vector<thread_event> thread_events;
// Each resume in order. A pid of -1 stands for the whole program, and a signal of 0 for none.
std::vector<std::pair<int, int>> thread_resumes;   // (pid, signal)

// Takes the next event off the front of the script, whatever pid was asked for. When the script is
// empty it reports a normal exit with status 0, so a loop that waits once too often ends instead
// of hanging.
int threaded_wait (int, wait_status *status)
{
  if (thread_events.empty())
    {
      status->kind = WAIT_EXITED;
      status->value = 0;
      return program_pid;
    }
  thread_event e = thread_events.front();
  thread_events.erase(thread_events.begin());
  status->kind = e.kind;
  status->value = e.value;
  // The pc must be in place before the return, since the caller reads the registers to see where
  // the thread stopped. It overwrites the one set that all threads share.
  fake.registers[PC_REGNUM] = e.pc;
  return e.pid;
}

void threaded_resume (int pid, int, int signal) { thread_resumes.push_back({pid, signal}); }

// Runs "continue" against scripted events and records how the program was resumed. Pid 5 is
// current at the start and the thread table is empty, so each test adds the threads it wants known
// beforehand.
class ThreadedProgramTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    thread_events.clear();
    thread_resumes.clear();
    fake_target.target_wait = threaded_wait;
    fake_target.target_resume = threaded_resume;
    push_fake_target(5);
    fake.registers[PC_REGNUM] = 0x1000;
    fake.registers[FP_REGNUM] = 0x7ff0;
    fake.registers[SP_REGNUM] = 0x7ff0;
    // Zero bytes from 0x7f00 through 0x7fff, around the frame and stack pointers at 0x7ff0.
    fake.poke(0x7f00, std::vector<uint8_t>(0x100, 0));
    forget_all_threads();
  }
  void TearDown () override
  {
    forget_all_threads();
    reset_targets();
    fake_target.target_wait = nullptr;
    fake_target.target_resume = nullptr;
    InterpreterTest::TearDown();
  }
};

TEST_F(ThreadedProgramTest, TheWaitLoopNotesNewThreadsAndSwitchesToTheOneThatStopped)
{
  add_thread_record(5);
  // Thread 7 appears; then it gets a signal that is only passed on; then a stopping one.
  thread_events = {{7, WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1010},
                   {7, WAIT_STOPPED, TARGET_SIGNAL_ALRM, 0x1010},
                   {7, WAIT_STOPPED, TARGET_SIGNAL_SEGV, 0x1020}};
  interpreter_output o = run("continue");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "[New process 7]\n"
            "[Switching to process 7]\n"
            "\nProgram received signal SIGSEGV, Segmentation fault.\n"
            "0x1020 in ?? ()\n");
  EXPECT_EQ(program_pid, 7);
  EXPECT_EQ(thread_number_of_pid(7), 2);
  // One resume for "continue" itself, one after the new thread appears and one that passes on
  // SIGALRM. SIGSEGV stops the program, so no fourth follows.
  ASSERT_EQ(thread_resumes.size(), 3u);
  EXPECT_EQ(thread_resumes[1], std::make_pair(-1, 0)) << "a new thread: the program goes on";
  EXPECT_EQ(thread_resumes[2], std::make_pair(7, int{TARGET_SIGNAL_ALRM}))
      << "a passed signal goes to the thread that got it";

  o = run("info threads");
  EXPECT_EQ(o.out, "* 2 process 7  0x1020 in ?? ()\n  1 process 5  0x1020 in ?? ()\n");
}

TEST_F(ThreadedProgramTest, ABreakpointForAnotherThreadIsSteppedOverInTheThreadThatHitIt)
{
  // Fills 0x1000 through 0x103f with one two-byte instruction, so the step from 0x1010 ends at
  // 0x1012.
  fake.poke_words(0x1000, std::vector<uint16_t>(0x20, 0x0009));
  add_thread_record(5);
  add_thread_record(7);
  ASSERT_EQ(run("break *0x1010").err, "");
  // This is a thread number, not a pid: 2 is pid 7, the second record added.
  breakpoint_by_number(1)->thread_number = 2;
  // Thread 1 (pid 5) reaches it: one step of pid 5 without breakpoints, then the program
  // goes on; thread 2 (pid 7) reaching it stops there.
  thread_events = {{5, WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1010},
                   {5, WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1012},
                   {7, WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1010}};
  interpreter_output o = run("continue");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "[Switching to process 7]\n\nBreakpoint 1, 0x1010 in ?? ()\n");
  EXPECT_EQ(program_pid, 7);
  ASSERT_EQ(thread_resumes.size(), 3u);
  EXPECT_EQ(thread_resumes[1], std::make_pair(5, 0)) << "the step of the thread that hit it";
  EXPECT_EQ(thread_resumes[2], std::make_pair(-1, 0));
  // The word 0x0009 is stored high byte first, so both bytes are checked to see that no breakpoint
  // instruction was left behind.
  EXPECT_EQ(fake.memory[0x1010], 0x00) << "the program's own instruction is back";
  EXPECT_EQ(fake.memory[0x1011], 0x09);
}

} // namespace
