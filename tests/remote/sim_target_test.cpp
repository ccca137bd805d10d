// The simulator target inside the whole debugger: interrupts while the simulator runs,
// the trace lines of "set remotedebug", the memory-size argument and the "sim" command.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "infrun/target.h"
#include "core/errors.h"
#include "core/interpreter_fixture.h"

namespace {

const std::string fixtures = VORN_FIXTURE_DIR;

class SimTargetTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    // A SIGINT outside the simulator's own handler only asks to quit.
    install_signal_handler(SIGINT, on_interrupt_signal);
  }
  void TearDown () override
  {
    run("set remotedebug 0");
    if (program_pid)
      active_target.target_kill();
    // Each test opens its own simulator: the next one starts without any.
    if (std::strcmp(active_target.short_name, "sim") == 0)
      run("detach");
    run("target exec");
    quit_requested = 0;
    InterpreterTest::TearDown();
  }

  void open_program (const std::string &fixture, const std::string &arguments = "")
  {
    run("exec-file " + fixtures + "/" + fixture);
    ASSERT_EQ(run("target sim" + (arguments.empty() ? "" : " " + arguments)).out,
              "Connected to the simulator.\n");
    run("load");
  }

  // Runs "line" while another thread interrupts the process "count" times, the first
  // after "delay".
  interpreter_output run_interrupted (const std::string &line, int count = 1,
                                      std::chrono::milliseconds delay = std::chrono::milliseconds(150))
  {
    std::thread interrupter([count, delay] {
      std::this_thread::sleep_for(delay);
      for (int i = 0; i < count; ++i)
        {
          kill(getpid(), SIGINT);
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    interpreter_output o = run(line);
    interrupter.join();
    quit_requested = 0;
    return o;
  }
};

TEST_F(SimTargetTest, AnInterruptStopsTheEndlessLoopAndContinueGoesOn)
{
  open_program("spin-be.coff");
  interpreter_output first = run_interrupted("run");
  EXPECT_EQ(first.err, "");
  EXPECT_NE(first.out.find("\nProgram received signal SIGINT, Interrupt.\n0x10"), std::string::npos)
      << first.out;
  uint32_t count_then = read_register_value(3);
  target_address pc = read_pc_register();
  EXPECT_GE(pc, 0x1040u);
  EXPECT_LT(pc, 0x1050u);

  // Two interrupts in quick succession: one stop, the debugger carries on.
  interpreter_output second = run_interrupted("continue", 2);
  EXPECT_NE(second.out.find("Program received signal SIGINT, Interrupt."), std::string::npos);
  EXPECT_GT(read_register_value(3), count_then) << "the loop went on counting";
  EXPECT_EQ(program_pid, 42);
}

TEST_F(SimTargetTest, RemotedebugTracesTheVectorsOperations)
{
  open_program("spin-be.coff");
  run_interrupted("run");
  run("set remotedebug 1");
  std::string out = run("stepi").out;
  for (const char *line : {"vornsim_resume: step 1, signal 0\n", "vornsim_wait\n",
                           "vornsim_fetch_register: 16\t0x"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  std::string reopen = run("target sim").out;
  EXPECT_NE(reopen.find("vornsim_open: args \"(null)\"\n"), std::string::npos) << reopen;
  EXPECT_NE(reopen.find("vornsim_close: quitting 0\n"), std::string::npos) << reopen;
}

TEST_F(SimTargetTest, ADigitArgumentSetsTheMemorySize)
{
  // The default memory is 512 KB, so 0x80000 wraps onto 0; with 20 bits (1 MB) it does not.
  struct {
    const char *arguments;
    bool wraps;
  } cases[] = {{"", true}, {"20", false}};
  for (const auto &c : cases)
    {
      open_program("exit7-be.coff", c.arguments);
      const uint8_t marker[4] = {0xde, 0xad, 0xbe, 0xef};
      uint8_t low[4] = {};
      write_target_memory(0x80000, marker, 4);
      read_target_memory(0, low, 4);
      EXPECT_EQ(std::memcmp(low, marker, 4) == 0, c.wraps) << c.arguments;
    }
}

TEST_F(SimTargetTest, SimCommandsGoToTheSimulator)
{
  EXPECT_EQ(run("sim help").err, "Not connected to the simulator target\n");
  open_program("exit7-be.coff");
  interpreter_output help = run("sim help");
  EXPECT_EQ(help.err, "");
  EXPECT_NE(help.out.find("set-memory-size"), std::string::npos) << help.out;
}

TEST_F(SimTargetTest, DetachEndsTheSimulatorAndMemoryIsRefusedWithoutAProgram)
{
  run("exec-file " + fixtures + "/exit7-be.coff");
  run("target sim");
  uint8_t byte = 0;
  interpreter_output o = capture([&] { read_memory_or_error(0x1000, &byte, 1); });
  EXPECT_EQ(o.err, "No program loaded.\n");
  run("detach");
  EXPECT_FALSE(active_target.has_execution);
  EXPECT_EQ(run("sim help").err, "Not connected to the simulator target\n");
}

// A watchpoint whose condition cannot be read stops the run with the error; the stop
// status built so far is freed on the way out (LeakSanitizer watches this one).
TEST_F(SimTargetTest, AnErrorWhileTheStopIsExaminedFreesThePartialStopStatus)
{
  run("file " + fixtures + "/calls-be.coff");
  run("watch calls_made if calls_made > 100");
  run("target sim");
  interpreter_output o = run("run");
  EXPECT_NE(o.err.find("No program loaded.\n"), std::string::npos) << o.err;
  run("delete");
}

// "load" of a file without start-up information of its own (S-records, no executable):
// "run" starts where the load said it would.
TEST_F(SimTargetTest, RunStartsAtTheStartAddressTheLoadReported)
{
  ASSERT_EQ(run("target sim").out, "Connected to the simulator.\n");
  interpreter_output load = run("load " + fixtures + "/loop-be.srec");
  EXPECT_NE(load.out.find("Start address 0x1000\n"), std::string::npos) << load.out;
  interpreter_output o = run("run");
  EXPECT_NE(o.out.find("Program exited with code 012."), std::string::npos) << o.out << o.err;
}

} // namespace
