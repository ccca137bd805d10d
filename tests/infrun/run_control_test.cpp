// Run control over a scripted target: what the wait loop makes of each event (exits,
// signals by their stop/print/pass settings, kills, instruction steps with counts,
// stepping over a call through the step-resume breakpoint) and what it resumes with.
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "infrun/fake_target.h"
#include "infrun/run_control_internal.h"
#include "infrun/test_hooks.h"
#include "core/interpreter_fixture.h"

namespace {

// One event the target reports at the next wait: its status and the registers then.
struct scripted_event {
  wait_kind kind;
  // Copied unchanged into the wait status: the exit code for WAIT_EXITED, a signal in the
  // debugger's own numbering for WAIT_STOPPED and WAIT_SIGNALLED.
  int value;
  uint32_t pc;
  // An event that leaves this out resets pr to 0; the events that stand for a stop inside a call
  // give the return address here.
  uint32_t pr = 0;
};

struct resume_request {
  int step;
  int signal;
};

// Shared by the target functions below and the tests: a test fills events, the wait takes them
// from the front, and each resume is logged in order for the test to check.
struct scripted_state {
  std::deque<scripted_event> events;
  std::vector<resume_request> resumes;
  std::map<target_address, uint8_t> memory;
  // The program's side of the registers. The debugger sees them through its register cache, which
  // scripted_fetch fills and scripted_store copies back.
  uint32_t registers[REGISTER_COUNT] = {};
  int kills = 0;
} script;

// A negative regno fetches the whole set. Values pass through target byte order because the cache
// holds raw target bytes, not host integers.
void scripted_fetch (int regno)
{
  for (int r = 0; r < REGISTER_COUNT; ++r)
    if (regno < 0 || r == regno)
      {
        uint8_t bytes[REGISTER_SIZE];
        store_target_unsigned(bytes, REGISTER_SIZE, script.registers[r]);
        fill_register_cache_entry(r, bytes);
      }
}

// The reverse of scripted_fetch: it reads the cache's raw bytes, so the cache entry must hold the
// new value before this is called.
void scripted_store (int regno)
{
  for (int r = 0; r < REGISTER_COUNT; ++r)
    if (regno < 0 || r == regno)
      {
        uint8_t bytes[REGISTER_SIZE];
        read_raw_register(r, bytes);
        script.registers[r] = static_cast<uint32_t>(extract_target_unsigned(bytes, REGISTER_SIZE));
      }
}

void scripted_prepare () {}

// Never fails or comes up short, so the debugger can read and write at any address. A nonzero
// write means towards the program.
int scripted_xfer (target_address address, uint8_t *buffer, int length, int write, target_vector *)
{
  // The count test before the lookup matters: operator[] alone would add an entry for every
  // address merely read. Bytes never written read as 0.
  for (int i = 0; i < length; ++i)
    if (write)
      script.memory[address + i] = buffer[i];
    else
      buffer[i] = script.memory.count(address + i) ? script.memory[address + i] : 0;
  return length;
}

// Nothing runs here. The request is logged, and the next scripted_wait decides where the program
// "went".
void scripted_resume (int, int step, int signal)
{
  script.resumes.push_back({step, signal});
}

// Each call uses up one event. The result, 42, is the pid that SetUp puts in program_pid.
int scripted_wait (int, wait_status *status)
{
  if (script.events.empty())
    {
      // An empty script ends the program instead of blocking, so a wait loop that resumes too
      // often fails a test rather than hanging it. Exit codes print in octal, so 99 appears as
      // 0143.
      status->kind = WAIT_EXITED;
      status->value = 99;             // the script ran out: shows in the output
      return 42;
    }
  // A copy, since a reference to the front element would dangle after pop_front.
  scripted_event e = script.events.front();
  script.events.pop_front();
  status->kind = e.kind;
  status->value = e.value;
  // Writes the program's registers and not the cache, so the debugger sees the new pc after it
  // fetches again. The stack and frame registers keep their values from one event to the next.
  script.registers[PC_REGNUM] = e.pc;
  script.registers[PR_REGNUM] = e.pr;
  return 42;
}

// Clears program_pid itself, so the program counts as gone as soon as the kill returns.
void scripted_kill () { ++script.kills; program_pid = 0; }
void scripted_mourn () { generic_mourn_program(); }

// The initializers must stay in the order of the fields' declaration. Slots left null get the
// target stack's defaults, and has_all_memory keeps vectors below from being asked for memory.
target_vector scripted_target = {
  .short_name = "scripted",
  .long_name = "scripted program",
  .doc = "A program whose events the test writes.",
  .target_open = nullptr, .target_close = nullptr, .target_attach = nullptr,
  .target_detach = nullptr, .target_resume = scripted_resume, .target_wait = scripted_wait,
  .target_fetch_registers = scripted_fetch, .target_store_registers = scripted_store,
  .target_prepare_to_store = scripted_prepare, .target_xfer_memory = scripted_xfer,
  .target_files_info = nullptr, .target_insert_breakpoint = nullptr,
  .target_remove_breakpoint = nullptr, .target_terminal_init = nullptr,
  .target_terminal_inferior = nullptr, .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours = nullptr, .target_terminal_info = nullptr,
  .target_kill = scripted_kill, .target_load = nullptr, .target_lookup_symbol = nullptr,
  .target_create_inferior = nullptr, .target_mourn_inferior = scripted_mourn,
  .target_can_run = nullptr, .target_notice_signals = nullptr,
  .target_thread_alive = nullptr, .target_stop = nullptr,
  .stratum = process_stratum, .spare = 0, .has_all_memory = 1, .has_memory = 1,
  .has_stack = 1, .has_registers = 1, .has_execution = 1, .sections_start = nullptr,
  .sections_end = nullptr, .magic = TARGET_VECTOR_MAGIC,
};

class RunControlTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    reset_targets();
    // Replacing the whole state drops events, resumes and memory left by the test before.
    script = scripted_state{};
    script.registers[PC_REGNUM] = 0x1000;
    script.registers[SP_REGNUM] = 0x7fff0;
    script.registers[FP_REGNUM] = 0x7fff0;
    push_target_vector(&scripted_target);
    program_pid = 42;
    // Both caches are emptied after the registers are set, so that the first read fetches pc
    // 0x1000 from the script and not a value from an earlier test.
    invalidate_register_cache();
    reset_frame_cache();
  }
  void TearDown () override
  {
    // Tests here change signal settings with "handle", and those tables outlive the fixture.
    reset_signal_tables();
    program_pid = 0;
    reset_targets();
    InterpreterTest::TearDown();
  }
};

// Code 8 is 010 and 255 is 0377 in octal, while $_exitcode prints in decimal. The $1 to $3
// prefixes count the values printed so far, so the cases depend on their order.
TEST_F(RunControlTest, ExitCodesPrintInOctalAndSetExitcode)
{
  struct {
    int code;
    const char *report;
    const char *exitcode;
  } cases[] = {
    {8, "\nProgram exited with code 010.\n", "$1 = 8\n"},
    {0, "\nProgram exited normally.\n", "$2 = 0\n"},
    {255, "\nProgram exited with code 0377.\n", "$3 = 255\n"},
  };
  for (const auto &c : cases)
    {
      // The mourn of the previous case set this to 0, and "continue" would refuse without a
      // program.
      program_pid = 42;
      script.events = {{WAIT_EXITED, c.code, 0x1000}};
      EXPECT_EQ(run("continue").out, c.report) << c.code;
      EXPECT_EQ(program_pid, 0) << "the mourn forgets the program";
      EXPECT_EQ(run("print $_exitcode").out, c.exitcode);
    }
}

TEST_F(RunControlTest, SignalsStopPrintAndPassByTheirSettings)
{
  struct {
    const char *handle;               // null: the start-up settings
    int signal;
    const char *output;
    int delivered;                    // the signal of the resume after the event
  } cases[] = {
    // SIGALRM starts as nostop noprint pass: delivered silently.
    {nullptr, TARGET_SIGNAL_ALRM, "\nProgram exited normally.\n", TARGET_SIGNAL_ALRM},
    {"handle SIGALRM print", TARGET_SIGNAL_ALRM,
     "\nProgram received signal SIGALRM, Alarm clock.\n\nProgram exited normally.\n",
     TARGET_SIGNAL_ALRM},
    {"handle SIGUSR1 nostop noprint nopass", 30, "\nProgram exited normally.\n", 0},
  };
  for (const auto &c : cases)
    {
      // Settings add up over the cases: the second turns on printing only, and SIGALRM is still
      // nostop, so the program runs on to its exit.
      if (c.handle)
        run(c.handle);
      program_pid = 42;
      // After this, entry 0 is the resume of "continue" itself and entry 1 the one that follows
      // the signal.
      script.resumes.clear();
      script.events = {{WAIT_STOPPED, c.signal, 0x1010}, {WAIT_EXITED, 0, 0x1020}};
      EXPECT_EQ(run("continue").out, c.output) << c.signal;
      ASSERT_EQ(script.resumes.size(), 2u);
      EXPECT_EQ(script.resumes[1].signal, c.delivered) << c.signal;
      EXPECT_EQ(script.resumes[1].step, 0);
    }
}

TEST_F(RunControlTest, AStoppingSignalIsReportedWithTheFrameAndKeptForTheNextResume)
{
  script.events = {{WAIT_STOPPED, TARGET_SIGNAL_SEGV, 0x1042}};
  EXPECT_EQ(run("continue").out,
            "\nProgram received signal SIGSEGV, Segmentation fault.\n0x1042 in ?? ()\n");
  EXPECT_EQ(run("info program").out,
            "Program stopped at 0x1042.\nIt stopped with signal SIGSEGV, Segmentation fault.\n"
            "Type \"info stack\" or \"info registers\" for more information.\n");
  // Continuing passes the signal on; "signal 0" drops it.
  script.events = {{WAIT_STOPPED, TARGET_SIGNAL_SEGV, 0x1042}};
  run("continue");
  EXPECT_EQ(script.resumes.back().signal, TARGET_SIGNAL_SEGV);
  script.events = {{WAIT_EXITED, 0, 0x1042}};
  run("signal 0");
  EXPECT_EQ(script.resumes.back().signal, 0);
}

TEST_F(RunControlTest, AKilledProgramIsReportedAndGone)
{
  script.events = {{WAIT_SIGNALLED, TARGET_SIGNAL_KILL, 0x1000}};
  EXPECT_EQ(run("continue").out,
            "\nProgram terminated with signal SIGKILL, Killed.\nThe program no longer exists.\n");
  // The wait loop calls the target's kill slot once, even though the event already says that the
  // program died.
  EXPECT_EQ(script.kills, 1);
}

TEST_F(RunControlTest, LoadedAndSpuriousEventsOnlyResumeAgain)
{
  script.events = {{WAIT_LOADED, 0, 0x1000}, {WAIT_SPURIOUS, 0, 0x1000}, {WAIT_EXITED, 3, 0x1000}};
  EXPECT_EQ(run("continue").out, "\nProgram exited with code 03.\n");
  // One resume for "continue" and one after each of the two ignored events; the exit causes none.
  EXPECT_EQ(script.resumes.size(), 3u);
}

TEST_F(RunControlTest, StepiWithACountStepsEachTimeAndReportsOnlyTheLastStop)
{
  script.events = {{WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1002},
                   {WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1004},
                   {WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1006}};
  // Three steps use up three events. A fourth wait would find the script empty and add an exit
  // with code 0143 to the output.
  EXPECT_EQ(run("stepi 3").out, "0x1006 in ?? ()\n");
  ASSERT_EQ(script.resumes.size(), 3u);
  for (const auto &r : script.resumes)
    EXPECT_EQ(r.step, 1);
  EXPECT_EQ(run("info program").out,
            "Program stopped at 0x1006.\nIt stopped after being stepped.\n"
            "Type \"info stack\" or \"info registers\" for more information.\n");
}

TEST_F(RunControlTest, NextiRunsThroughACallStepiStopsInsideIt)
{
  // 0x1000 is a plain instruction; 0x1002 calls 0x2000 (pr = 0x1006).  "nexti" plants a
  // breakpoint at the return address, runs freely and stops back at 0x1006 with the
  // breakpoint's bytes gone from memory again; "stepi" over a call stops inside it.
  script.memory[0x1006] = 0x12;
  script.memory[0x1007] = 0x34;
  script.events = {{WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1002}};
  EXPECT_EQ(run("nexti").out, "0x1002 in ?? ()\n");

  script.resumes.clear();
  // The first step lands at 0x2000 with pr 0x1006, which marks it as a call from 0x1002. The
  // second event is the breakpoint at 0x1006 being hit.
  script.events = {{WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x2000, 0x1006},
                   {WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x1006, 0x1006}};
  EXPECT_EQ(run("nexti").out, "0x1006 in ?? ()\n");
  ASSERT_EQ(script.resumes.size(), 2u);
  EXPECT_EQ(script.resumes[0].step, 1);
  EXPECT_EQ(script.resumes[1].step, 0) << "runs freely to the return";
  EXPECT_EQ(script.memory[0x1006], 0x12);
  EXPECT_EQ(script.memory[0x1007], 0x34);

  script.resumes.clear();
  // Another call, from 0x1006 with return address 0x100a. One resume is enough, because "stepi"
  // reports the stop wherever it lands.
  script.events = {{WAIT_STOPPED, TARGET_SIGNAL_TRAP, 0x3000, 0x100a}};
  EXPECT_EQ(run("stepi").out, "0x3000 in ?? ()\n");
  EXPECT_EQ(script.resumes.size(), 1u);
}

TEST_F(RunControlTest, CommandsRefuseWithoutAProgram)
{
  // The scripted target stays pushed; clearing the pid alone makes the commands refuse. "finish 1"
  // shows that its argument check comes before the check for a program.
  program_pid = 0;
  struct {
    const char *line;
    const char *error;
  } cases[] = {
    {"continue", "The program is not being run.\n"},
    {"stepi", "The program is not being run.\n"},
    {"next", "The program is not being run.\n"},
    {"finish", "The program is not running.\n"},
    {"until", "The program is not running.\n"},
    {"jump *0x1000", "The program is not being run.\n"},
    {"signal SIGINT", "The program is not being run.\n"},
    {"finish 1", "The \"finish\" command does not take any arguments.\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.line).err, c.error) << c.line;
  // This one is ordinary output and not an error, so it is compared with out instead of err.
  EXPECT_EQ(run("info program").out, "The program being debugged is not being run.\n");
}

// Frame 0 is both innermost and outermost here. A plain "up" is refused, while "up 5" goes as far
// as it can and prints the frame it ends on.
TEST_F(RunControlTest, StackCommandsOnTheInnermostFrame)
{
  struct {
    const char *line;
    const char *out;
    const char *err;
  } cases[] = {
    {"backtrace", "#0  0x1000 in ?? ()\n", ""},
    {"frame", "#0  0x1000 in ?? ()\n", ""},
    {"up", "", "Initial frame selected; you cannot go up.\n"},
    {"down", "", "Bottom (i.e., innermost) frame selected; you cannot go down.\n"},
    {"up 5", "#0  0x1000 in ?? ()\n", ""},
    {"frame 1 2", "", "Too many args in frame specification\n"},
    {"finish", "", "\"finish\" not meaningful in the outermost frame.\n"},
    {"next", "", "Cannot find bounds of current function\n"},
    {"info locals", "No symbol table info available.\n", ""},
    {"info args", "No symbol table info available.\n", ""},
  };
  // No stop has happened yet to select a frame, so the test selects one itself.
  run("select-frame 0");
  // The cases share one stopped program, so none may resume it: the script is empty, and a resume
  // would end the program for the cases after it.
  for (const auto &c : cases)
    {
      interpreter_output o = run(c.line);
      EXPECT_EQ(o.out, c.out) << c.line;
      EXPECT_EQ(o.err, c.err) << c.line;
    }
}

} // namespace
