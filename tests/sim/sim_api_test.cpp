// tests/sim/sim_api_test.cpp: the simulator's entry points, run loop rules and decoder.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "sim/sh_kinds.h"
#include "sim/sim_harness.h"
#include "sim/sim_internal.h"

namespace {

constexpr uint16_t SLEEP = 0x001B;
constexpr uint16_t NOP = 0x0009;

// Runs "body" with this process's standard output going to a file; returns what it wrote.
template <typename Body>
std::string capture_stdout (Body body) {
  fflush(stdout);
  char path[] = "/tmp/sim_stdout_XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(1);
  dup2(fd, 1);
  body();
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string text;
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  close(fd);
  unlink(path);
  return text;
}

// ---- decoder

TEST(SimDecoder, EveryKindOwnsExactlyTheWordsOfItsPatternAndTheRestAreIllegal) {
  static const char *const patterns[] = {
#define SH_KIND_PATTERN(name, pattern, marks) pattern,
    SH_KIND_LIST(SH_KIND_PATTERN)
#undef SH_KIND_PATTERN
  };
  std::vector<int> count(SH_KIND_END, 0);
  for (unsigned w = 0; w < 65536; w++) count[shsim_decode_kind(w)]++;
  EXPECT_EQ(count[0], 6741);
  for (int kind = 1; kind < SH_KIND_END; kind++) {
    int free_bits = 0;
    for (const char *p = patterns[kind - 1]; *p; p++) free_bits += (*p != '0' && *p != '1');
    EXPECT_EQ(count[kind], 1 << free_bits) << shsim_kind_name(kind);
  }
}

TEST(SimDecoder, SampleWordsDecodeToTheirKinds) {
  struct row { unsigned word; const char *kind; };
  const row rows[] = {
    {0x0009, "NOP"}, {0xC3C3, "TRAPA"}, {0x000B, "RTS"}, {0x412F, "MAC_W"},
    {0xF12E, "FMAC"}, {0xF07D, "FTST_NAN"}, {0x4FF3, "STCL_R7_BANK"}, {0xE1FF, "MOV_IMM"},
    {0xF0AD, "ILLEGAL"}, {0x0000, "ILLEGAL"}, {0xFFFF, "ILLEGAL"}, {0x3001, "ILLEGAL"},
  };
  for (const row &r : rows)
    EXPECT_STREQ(shsim_kind_name(shsim_decode_kind(r.word)), r.kind) << std::hex << r.word;
}

// ---- memory and registers

TEST(SimMemory, WritesWrapAtTheEndOfMemory) {
  sim_harness h;
  h.open(false, 19);
  const unsigned char bytes[] = {1, 2, 3, 4};
  EXPECT_EQ(shsim_write_memory(1, 0x80000 - 2, bytes, 4), 4);
  unsigned char end[2], start[2];
  shsim_read_memory(1, 0x7FFFE, end, 2);
  shsim_read_memory(1, 0, start, 2);
  EXPECT_EQ(end[0], 1);
  EXPECT_EQ(end[1], 2);
  EXPECT_EQ(start[0], 3);
  EXPECT_EQ(start[1], 4);
  unsigned char high[1];
  shsim_read_memory(1, 0x12380000, high, 1);   // any address wraps into memory
  EXPECT_EQ(high[0], 3);
}

TEST(SimMemory, SetMemorySizeReallocatesZeroedMemory) {
  sim_harness h;
  h.open(false, 19);
  h.poke(0x100, 0xFFFFFFFF, 4);
  shsim_command(1, "set-memory-size 24");
  EXPECT_EQ(h.peek(0x100, 4), 0u);
  unsigned char b[1] = {7};
  shsim_write_memory(1, 0xFFFFFF, b, 1);
  EXPECT_EQ(h.peek(0xFFFFFF, 1), 7u);
  EXPECT_EQ(h.peek(0x7FFFFF, 1), 0u);   // not wrapped at 8 MB
  EXPECT_EQ(sim_harness::printed, "");
  shsim_command(1, "set-memory-size\t19");
  EXPECT_EQ(h.peek(0xFFFFFF, 1), 0u);   // smaller again: new zeroed memory
}

TEST(SimRegisters, TransfersUseTheSimulatorByteOrderAndIgnoreFpscr) {
  sim_harness h;
  h.open(true);
  const unsigned char bytes[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(shsim_store_register(1, 3, bytes, 4), -1);
  unsigned char out[4];
  const char *big[] = {"vornsim", "-E", "big", nullptr};
  ASSERT_EQ(shsim_open(1, &h.table, nullptr, const_cast<char *const *>(big)), 1);
  EXPECT_EQ(shsim_fetch_register(1, 3, out, 4), -1);
  EXPECT_EQ(out[0], 0x44);   // stored little-endian as 0x44332211, fetched big-endian
  EXPECT_EQ(out[3], 0x11);
  const char *plain[] = {"vornsim", nullptr};
  shsim_open(1, &h.table, nullptr, const_cast<char *const *>(plain));
  shsim_fetch_register(1, 3, out, 4);
  EXPECT_EQ(out[0], 0x44);   // an open without -E keeps the order

  uint32_t before = h.reg(SH_REG_FPSCR);
  const unsigned char ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(shsim_store_register(1, SH_REG_FPSCR, ones, 4), -1);
  EXPECT_EQ(h.reg(SH_REG_FPSCR), before);
  EXPECT_EQ(shsim_store_register(1, 67, ones, 4), 0);
  EXPECT_EQ(shsim_fetch_register(1, -1, out, 4), 0);
}

TEST(SimRegisters, CreateProgramClearsEveryWord) {
  sim_harness h;
  h.open(false);
  for (int n = 0; n < SH_SIM_WORD_COUNT; n++) h.set_reg(n, 0x1234u + n);
  shsim_create_program(1, nullptr);
  for (int n = 0; n < SH_SIM_WORD_COUNT; n++) EXPECT_EQ(h.reg(n), 0u) << n;
}

// ---- open and commands

TEST(SimCommands, MessagesAndOpenArguments) {
  sim_harness h;
  h.open(false);
  struct row { const char *command; const char *printed; };
  const row rows[] = {
    {nullptr, "List of SH simulator commands:\n\nset-memory-size <n> -- Set the number of "
              "address bits to use\n\n"},
    {"help", "List of SH simulator commands:\n\nset-memory-size <n> -- Set the number of "
             "address bits to use\n\n"},
    {"set-memory-size", "Bad memory size 0; must be 1 to 24, inclusive\n"},
    {"set-memory-size 25", "Bad memory size 25; must be 1 to 24, inclusive\n"},
    {"set-memory-sizes 3", "Error: \"set-memory-sizes 3\" is not a valid SH simulator command.\n"},
    {"frob", "Error: \"frob\" is not a valid SH simulator command.\n"},
  };
  for (const row &r : rows) {
    sim_harness::printed.clear();
    shsim_command(1, r.command);
    EXPECT_EQ(sim_harness::printed, r.printed) << (r.command ? r.command : "(null)");
  }
  sim_harness::printed.clear();
  const char *missing[] = {"vornsim", "-E", nullptr};
  EXPECT_EQ(shsim_open(1, &h.table, nullptr, const_cast<char *const *>(missing)), 0);
  EXPECT_EQ(sim_harness::printed, "Missing argument to `-E'.\n");

  const char *small[] = {"vornsim", "--architecture=sh3e", "12", nullptr};
  EXPECT_EQ(shsim_open(1, &h.table, nullptr, const_cast<char *const *>(small)), 1);
  h.poke(0x1000, 0xAB, 1);
  EXPECT_EQ(h.peek(0, 1), 0xABu);   // 12 bits: 4 KB of memory
}

// ---- run loop

TEST(SimRun, StepRunsABranchWithItsSlotAndStopsAtTheTarget) {
  sim_harness h;
  h.open(false);
  h.put_code(0x1000, {0xA002, 0xE107, NOP, NOP, NOP});
  h.set_reg(SH_REG_PC, 0x1000);
  h.step();
  EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1008u);
  EXPECT_EQ(h.reg(1), 7u);
  EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), 1u);
  h.step();
  EXPECT_EQ(h.reg(SH_REG_PC), 0x100Au);
  EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), 2u);
}

TEST(SimRun, AnOddPcRunsTheWordBelowAndStopsWithSigbusAtTheOddAddress) {
  sim_harness h;
  h.open(false);
  h.put_code(0x1000, {0xE105, SLEEP});
  h.set_reg(SH_REG_PC, 0x1001);
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGBUS);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1001u);
  EXPECT_EQ(h.reg(1), 5u);
}

TEST(SimRun, TheFailingInstructionFailsAgainOnResume) {
  sim_harness h;
  h.open(false);
  h.put_code(0x1000, {NOP, 0xFFFF});
  h.set_reg(SH_REG_PC, 0x1000);
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGILL);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1002u);
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGILL);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1002u);
  EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), 3u);
}

TEST(SimRun, ExitReportsReasonExitedWithR5) {
  sim_harness h;
  h.open(false);
  h.put_code(0x1000, {0xC302});
  h.set_reg(SH_REG_PC, 0x1000);
  h.set_reg(0, 99);
  h.set_reg(5, 7);
  h.run();
  int reason = 0, value = 0;
  shsim_stop_cause(1, &reason, &value);
  EXPECT_EQ(reason, SHSIM_REASON_EXITED);
  EXPECT_EQ(value, 7);
  h.put_code(0x1002, {0xFFFF});
  h.run();
  shsim_stop_cause(1, &reason, &value);
  EXPECT_EQ(reason, SHSIM_REASON_STOPPED);
  EXPECT_EQ(value, SHSIM_SIGILL);
}

// Runs "nops" NOPs and a SLEEP; returns the number of quit polls.
int polls_for (int nops) {
  sim_harness h;
  h.open(false);
  std::vector<uint16_t> code(nops, NOP);
  code.push_back(SLEEP);
  h.put_code(0x1000, code);
  h.set_reg(SH_REG_PC, 0x1000);
  h.run();
  return sim_harness::poll_calls;
}

TEST(SimRun, TheQuitPollRunsOnTheFirstInstructionAndEvery1001st) {
  EXPECT_EQ(polls_for(0), 1);
  EXPECT_EQ(polls_for(1000), 1);
  EXPECT_EQ(polls_for(1001), 2);
  EXPECT_EQ(polls_for(2002), 3);
}

TEST(SimRun, AQuitPollAnswerStopsWithSigint) {
  sim_harness h;
  h.open(false);
  h.put_code(0x1000, {0xAFFE, NOP});   // a loop for ever
  h.set_reg(SH_REG_PC, 0x1000);
  sim_harness::poll_answer_at = 2;
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGINT);
  EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), 1002u);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1000u);
}

// A host without a quit poll gets the simulator's own SIGINT handler for the run.
TEST(SimRun, SigintDuringARunStopsIt) {
  sim_harness h;
  h.open(false);
  h.table.poll_quit = nullptr;
  h.put_code(0x1000, {0xAFFE, NOP});
  h.set_reg(SH_REG_PC, 0x1000);
  pthread_t runner = pthread_self();
  std::thread interrupter([runner] {
    usleep(50000);
    pthread_kill(runner, SIGINT);
  });
  h.run();
  interrupter.join();
  EXPECT_EQ(h.cause(), SHSIM_SIGINT);
  EXPECT_GT(h.reg(SH_SIM_INSTRUCTIONS), 1000u);
}

// A host that polls keeps its own SIGINT handler during a run (a single-stepping
// debugger resumes once per instruction: no handler swap, no system call per step);
// SIGFPE is ignored from the open to the close.
void caller_handler (int) {}
bool saw_caller_sigint, saw_sigfpe_ignored;
int poll_looking_at_handlers (sim_host_services *) {
  struct sigaction now;
  sigaction(SIGINT, nullptr, &now);
  saw_caller_sigint = now.sa_handler == caller_handler;
  sigaction(SIGFPE, nullptr, &now);
  saw_sigfpe_ignored = now.sa_handler == SIG_IGN;
  return 0;
}

TEST(SimRun, APollingHostKeepsItsSigintHandlerAndSigfpeIsIgnoredUntilClose) {
  shsim_close(1, 0);            // an earlier test's open may still ignore SIGFPE
  struct sigaction mine = {}, old_int, old_fpe, now;
  mine.sa_handler = caller_handler;
  sigemptyset(&mine.sa_mask);
  sigaction(SIGINT, &mine, &old_int);
  sigaction(SIGFPE, &mine, &old_fpe);
  sim_harness h;
  h.open(false);
  h.table.poll_quit = poll_looking_at_handlers;
  h.put_code(0x1000, {NOP, SLEEP});
  h.set_reg(SH_REG_PC, 0x1000);
  h.run();
  EXPECT_TRUE(saw_caller_sigint);
  EXPECT_TRUE(saw_sigfpe_ignored);
  shsim_close(1, 0);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, caller_handler);
  sigaction(SIGFPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, caller_handler);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGFPE, &old_fpe, nullptr);
}

// Outside a run the interrupt shows in the stop cause at once and is not lost: the next
// run executes its first instruction and stops with SIGINT, the one after runs on.  The
// same for an interrupt that comes while a single step is being set up.
TEST(SimRun, AnInterruptOutsideARunStopsTheNextRunAfterOneInstruction) {
  for (int step : {0, 1}) {
    SCOPED_TRACE(step ? "step" : "run");
    sim_harness h;
    h.open(false);
    h.put_code(0x1000, {NOP, NOP, SLEEP});
    h.set_reg(SH_REG_PC, 0x1000);
    EXPECT_EQ(shsim_interrupt(1), 1);
    int reason = 0, value = 0;
    shsim_stop_cause(1, &reason, &value);
    EXPECT_EQ(reason, SHSIM_REASON_STOPPED);
    EXPECT_EQ(value, SHSIM_SIGINT);
    step ? h.step() : h.run();
    EXPECT_EQ(h.cause(), SHSIM_SIGINT);
    EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), 1u);
    EXPECT_EQ(h.reg(SH_REG_PC), 0x1002u);
    h.run();
    EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
    EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), 3u);
  }
}

TEST(SimRun, TheLoadRegisterCarriesAcrossAResume) {
  sim_harness h;
  h.open(false);
  h.put_code(0x1000, {0x6122, 0x7101, SLEEP});
  h.set_reg(2, 0x2000);
  h.set_reg(SH_REG_PC, 0x1000);
  h.step();
  EXPECT_EQ(h.reg(SH_SIM_PREV_LOAD_REG), 1u);
  EXPECT_EQ(h.reg(SH_SIM_CUR_LOAD_REG), SH_NO_LOAD_REG);
  h.step();
  EXPECT_EQ(h.reg(SH_SIM_STALLS), 1u);
}

TEST(SimRun, TheBusCheckAppliesToTheFetchOfADelaySlot) {
  sim_harness h;
  h.open(false, 12);
  h.put_code(0xFFE, {0xA000});   // BRA at the last word: the slot is outside memory
  h.put_code(0x0, {0xE103});     // the slot word read from the wrapped address
  h.set_reg(SH_REG_PC, 0xFFE);
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGBUS);
  EXPECT_EQ(h.reg(1), 3u);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1000u);   // the word before the branch target
}

// ---- console output of traps and the serial port

TEST(SimConsole, TrapOneAndTheSerialPortPrintDirectly) {
  sim_harness h;
  h.open(false);
  // MOV #'A',R0; TRAPA #1; MOV.L serial,R1; MOV #'B',R2; MOV.B R2,@R1; MOV #13,R2;
  // MOV.B R2,@R1; SLEEP
  h.put_code(0x1000, {0xE041, 0xC301, 0xD102, 0xE242, 0x2120, 0xE20D, 0x2120, SLEEP});
  h.poke(0x1010, 0x05FFFECB, 4);
  h.set_reg(SH_REG_PC, 0x1000);
  std::string out = capture_stdout([&] { h.run(); });
  EXPECT_EQ(out, "AB");
  // The port lies outside memory: the first store to it stops with SIGBUS.
  EXPECT_EQ(h.cause(), SHSIM_SIGBUS);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1008u);
  h.set_reg(SH_REG_PC, 0x100A);
  out = capture_stdout([&] { h.run(); });
  EXPECT_EQ(out, "");   // a carriage return prints nothing
}

// The port compares the whole source register with a carriage return, so a MOV.B of
// 0x10D prints the byte 0x0D; a byte store to another address above 0x05000000 prints
// nothing (and only stops with SIGBUS).
TEST(SimConsole, TheSerialPortComparesTheWholeRegister) {
  sim_harness h;
  h.open(false);
  // MOV.L port,R1; MOV.L value,R2; MOV.B R2,@R1; SLEEP; (0x8) port; (0xC) value
  h.put_code(0x1000, {0xD101, 0xD202, 0x2120, SLEEP});
  h.poke(0x1008, 0x05FFFECB, 4);
  h.poke(0x100C, 0x10D, 4);
  h.set_reg(SH_REG_PC, 0x1000);
  EXPECT_EQ(capture_stdout([&] { h.run(); }), "\r");
  EXPECT_EQ(h.cause(), SHSIM_SIGBUS);
  h.poke(0x1008, 0x05FFFECA, 4);
  h.poke(0x100C, 'x', 4);
  h.set_reg(SH_REG_PC, 0x1000);
  EXPECT_EQ(capture_stdout([&] { h.run(); }), "");
  EXPECT_EQ(h.cause(), SHSIM_SIGBUS);
}

// ---- statistics

TEST(SimStatistics, ReportLinesAndTheRealTimeLines) {
  sim_harness h;
  h.open(false);
  shsim_print_statistics(1, 0);
  EXPECT_EQ(sim_harness::printed,
            "\n\n# instructions executed           0\n"
            "# cycles                          0\n"
            "# pipeline stalls                 0\n"
            "# misaligned load/store           0\n"
            "# real time taken            0.0000\n"
            "# virtual time taken         0.0000\n"
            "# profiling size                 17\n"
            "# profiling frequency             0\n"
            "# profile maxpc               80000\n");
  h.set_reg(SH_SIM_CYCLES, 72000000);
  h.set_reg(SH_SIM_REAL_TIME, 4);
  sim_harness::printed.clear();
  shsim_print_statistics(1, 0);
  EXPECT_NE(sim_harness::printed.find("# virtual time taken         2.0000\n"), std::string::npos);
  EXPECT_NE(sim_harness::printed.find("# cycles/second            18000000\n"), std::string::npos);
  EXPECT_NE(sim_harness::printed.find("# simulation ratio           0.5000\n"), std::string::npos);
}

// Each counter in a value of its own, so a line that printed another counter's word
// under its label shows.
TEST(SimStatistics, EachLineCarriesTheLabelOfTheCounterItPrints) {
  sim_harness h;
  h.open(false);
  h.set_reg(SH_SIM_INSTRUCTIONS, 101);
  h.set_reg(SH_SIM_CYCLES, 202);
  h.set_reg(SH_SIM_STALLS, 3);
  h.set_reg(SH_SIM_MISALIGNED, 4);
  sim_harness::printed.clear();
  shsim_print_statistics(1, 0);
  const std::string counters = "\n\n# instructions executed         101\n"
                               "# cycles                        202\n"
                               "# pipeline stalls                 3\n"
                               "# misaligned load/store           4\n";
  EXPECT_EQ(sim_harness::printed.substr(0, counters.size()), counters);
}

// The real time is counted in whole seconds of the host clock, so a run that the clock
// does not see tick takes 0 seconds.  A try during which the clock ticked (a run that
// straddled a second, or a machine so loaded that it took a second) proves nothing and
// is made again right after the next tick.
TEST(SimStatistics, AShortRunLeavesOutTheRateLines) {
  for (int attempt = 0; attempt < 10; attempt++) {
    if (attempt > 0)
      for (time_t now = time(nullptr); time(nullptr) == now;)
        usleep(1000);
    sim_harness h;
    h.open(false);
    std::vector<uint16_t> code(3000, NOP);
    code.push_back(SLEEP);
    h.put_code(0x1000, code);
    h.set_reg(SH_REG_PC, 0x1000);
    sim_harness::printed.clear();
    time_t before = time(nullptr);
    h.run();
    if (time(nullptr) != before)
      continue;
    shsim_print_statistics(1, 0);
    EXPECT_NE(sim_harness::printed.find("# instructions executed        3001\n"), std::string::npos);
    EXPECT_EQ(sim_harness::printed.find("cycles/second"), std::string::npos);
    return;
  }
  GTEST_SKIP() << "the host clock ticked during every try";
}

}  // namespace
