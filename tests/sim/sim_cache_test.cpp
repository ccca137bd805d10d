// tests/sim/sim_cache_test.cpp: the interpreter's decoded instructions never outlive the
// words they were decoded from.
//
// Code is decoded once and kept; every way of changing it must be seen by the next
// instruction that runs there: the program's own stores (into the block running, into a
// delay slot, into code that already ran), the debugger's writes (a breakpoint, a reload),
// the trap handler's read into memory, a new memory and the other byte order.
#include <gtest/gtest.h>

#include "sim/sim_harness.h"

namespace {

constexpr uint32_t CODE = 0x1000;
constexpr uint16_t SLEEP = 0x001B;
constexpr uint16_t NOP = 0x0009;
constexpr uint16_t BREAKPOINT = 0xC3C3;   // TRAPA #0xC3: stops with PC on it

struct reg_value {
  int reg;
  uint32_t value;
};

// ---- the program's own stores

struct store_case {
  const char *name;
  std::vector<uint16_t> code;        // at CODE
  std::vector<reg_value> before;
  std::vector<reg_value> after;
  uint32_t instructions;
  uint32_t start = CODE;             // the first PC
};

std::vector<store_case> store_cases (bool little) {
  // MOV.L R2,@R1 of two words: the value that puts "first" at the lower address.
  auto two_words = [little](uint16_t first, uint16_t second) {
    return little ? (uint32_t)second << 16 | first : (uint32_t)first << 16 | second;
  };
  // Each program starts with a NOP: a run's first instruction is decoded alone, and the
  // store must hit words decoded before it ran.
  return {
    {.name = "MOV.W over a later word of the running block",
     .code = {NOP, 0x2121, NOP, NOP, 0xE301, SLEEP},   // MOV.W R2,@R1 ... MOV #1,R3
     .before = {{1, CODE + 8}, {2, 0xE307}},           // MOV #7,R3
     .after = {{3, 7}}, .instructions = 6},
    {.name = "MOV.W over a word that already ran, the loop runs the new one",
     // MOV #1,R3; ADD R3,R4; MOV.W R2,@R1; DT R5; BF back to the MOV; SLEEP
     .code = {NOP, 0xE301, 0x343C, 0x2121, 0x4510, 0x8BFA, SLEEP},
     .before = {{1, CODE + 2}, {2, 0xE305}, {5, 2}},   // the second pass runs MOV #5,R3
     .after = {{3, 5}, {4, 6}, {5, 0}}, .instructions = 12},
    {.name = "MOV.L over the delay slot of the next branch",
     // MOV.L R2,@R1; BRA to the SLEEP; slot MOV #1,R3; MOV #2,R4 (skipped); SLEEP
     .code = {NOP, NOP, 0x2122, 0xA001, 0xE301, 0xE402, SLEEP},
     .before = {{1, CODE + 8}, {2, two_words(0xE309, NOP)}},
     .after = {{3, 9}, {4, 0}}, .instructions = 5},
    {.name = "MOV.L whose second word is decoded code, on the third pass of a loop",
     // (a data word); MOV #1,R3; ADD R3,R4; MOV.L R2,@R1; ADD R6,R2; DT R5; BF back to
     // the first MOV; SLEEP.  The first pass stores the MOV unchanged, the second MOV #5.
     .code = {0x0000, 0xE301, 0x343C, 0x2122, 0x326C, 0x4510, 0x8BF9, SLEEP},
     .before = {{1, CODE}, {2, two_words(0x0000, 0xE301)}, {5, 3}, {6, little ? 4u << 16 : 4u}},
     .after = {{3, 5}, {4, 7}, {5, 0}}, .instructions = 19, .start = CODE + 2},
  };
}

class StoresIntoCode : public ::testing::TestWithParam<bool> {};

TEST_P(StoresIntoCode, TheNextRunOfAWrittenWordRunsWhatWasWritten) {
  const bool little = GetParam();
  for (const store_case &c : store_cases(little)) {
    SCOPED_TRACE(c.name);
    sim_harness h;
    h.open(little);
    h.put_code(CODE, c.code);
    for (auto [reg, value] : c.before) h.set_reg(reg, value);
    h.set_reg(SH_REG_PC, c.start);
    h.run();
    EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
    EXPECT_EQ(h.reg(SH_REG_PC), CODE + 2 * (uint32_t)(c.code.size() - 1));
    for (auto [reg, value] : c.after) EXPECT_EQ(h.reg(reg), value) << "register " << reg;
    EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), c.instructions);
  }
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, StoresIntoCode, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Little" : "Big"; });

// ---- changes between two runs of decoded code

// MOV #1,R3; ADD R3,R4; MOV #5,R5; SLEEP.
const std::vector<uint16_t> base_program = {0xE301, 0x343C, 0xE505, SLEEP};

struct change_case {
  const char *name;
  void (*change) (sim_harness &h);
  int cause;
  uint32_t pc;
  std::vector<reg_value> after;   // R3-R5 were cleared before the second run
};

int fake_reads;   // calls of fake_read

// The first read gives nothing; every later one gives MOV #7,R3 (in the simulated byte
// order of a big-endian machine).
int fake_read (sim_host_services *, int, char *buffer, int length) {
  if (fake_reads++ == 0 || length < 2) return 0;
  buffer[0] = (char)0xE3;
  buffer[1] = (char)0x07;
  return 2;
}

const change_case change_cases[] = {
  {"a breakpoint written over a decoded word",
   [](sim_harness &h) { h.poke(CODE + 2, BREAKPOINT, 2); }, SHSIM_SIGTRAP, CODE + 2,
   {{3, 1}, {4, 0}, {5, 0}}},
  {"the breakpoint taken out again",
   [](sim_harness &h) {
     h.poke(CODE + 2, BREAKPOINT, 2);
     h.run();
     h.poke(CODE + 2, base_program[1], 2);
     h.set_reg(SH_REG_PC, CODE);
     h.set_reg(3, 0);
   },
   SHSIM_SIGTRAP, CODE + 6, {{3, 1}, {4, 1}, {5, 5}}},
  {"a reload of other code at the same address",
   [](sim_harness &h) { h.put_code(CODE, {0xE302, 0x343C, 0xE506, SLEEP}); }, SHSIM_SIGTRAP,
   CODE + 6, {{3, 2}, {4, 2}, {5, 6}}},
  {"a write to the last word of a block",
   [](sim_harness &h) { h.poke(CODE + 4, 0xE507, 2); }, SHSIM_SIGTRAP, CODE + 6,
   {{3, 1}, {4, 1}, {5, 7}}},
  {"a new memory size: the zeroed memory holds illegal words",
   [](sim_harness &) { shsim_command(1, "set-memory-size 18"); }, SHSIM_SIGILL, CODE, {}},
};

TEST(SimCodeCache, EveryChangeOfDecodedCodeIsRunByTheNextRun) {
  for (const change_case &c : change_cases) {
    SCOPED_TRACE(c.name);
    sim_harness h;
    h.open(false);
    h.put_code(CODE, base_program);
    h.set_reg(SH_REG_PC, CODE);
    h.run();
    ASSERT_EQ(h.reg(5), 5u);
    for (int r : {3, 4, 5}) h.set_reg(r, 0);
    h.set_reg(SH_REG_PC, CODE);
    c.change(h);
    h.run();
    EXPECT_EQ(h.cause(), c.cause);
    EXPECT_EQ(h.reg(SH_REG_PC), c.pc);
    for (auto [reg, value] : c.after) EXPECT_EQ(h.reg(reg), value) << "register " << reg;
  }
}

// A read system call whose buffer is decoded code: the words read in are the ones run.
TEST(SimCodeCache, AReadSystemCallIntoCodeIsRunByTheNextRun) {
  sim_harness h;
  h.open(false);
  h.table.read = fake_read;
  fake_reads = 0;
  // MOV #3,R4; TRAPA #34 (read R5, buffer R6, length R7); NOP; MOV #1,R3; SLEEP
  h.put_code(CODE, {0xE403, 0xC322, NOP, 0xE301, SLEEP});
  h.set_reg(6, CODE + 6);
  h.set_reg(7, 2);
  for (uint32_t expected : {1u, 7u}) {
    h.set_reg(SH_REG_PC, CODE);
    h.run();
    EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
    EXPECT_EQ(h.reg(3), expected);
  }
  EXPECT_EQ(fake_reads, 2);
}

// The same bytes decode as other instructions in the other byte order: E3 E4 is MOV #-28,R3
// big-endian and MOV #-29,R4 little-endian; C3 C3 is the breakpoint either way.
TEST(SimCodeCache, ReopeningInTheOtherByteOrderDecodesTheBytesAgain) {
  sim_harness h;
  h.open(false);
  h.put_code(CODE, {0xE3E4, BREAKPOINT});
  h.set_reg(SH_REG_PC, CODE);
  h.run();
  EXPECT_EQ(h.reg(3), 0xFFFFFFE4u);
  EXPECT_EQ(h.reg(4), 0u);

  const char *argv[] = {"vornsim", "-E", "little", nullptr};
  ASSERT_EQ(shsim_open(1, &h.table, nullptr, const_cast<char *const *>(argv)), 1);
  h.little = true;
  h.set_reg(SH_REG_PC, CODE);
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
  EXPECT_EQ(h.reg(SH_REG_PC), CODE + 2);
  EXPECT_EQ(h.reg(3), 0xFFFFFFE4u);
  EXPECT_EQ(h.reg(4), 0xFFFFFFE3u);
}

}  // namespace
