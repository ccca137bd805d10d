// tests/sim/sim_insn_test.cpp: the instruction set as executed, one row per behaviour.
//
// Every row runs in both byte orders: the code goes to 0x1000 and ends with SLEEP (0x001B),
// which stops with SIGTRAP with PC on it, unless the row expects another stop.  Registers
// and memory not named by a row start at 0.
#include <bit>
#include <cmath>
#include <gtest/gtest.h>

#include "sim/sim_harness.h"

namespace {

// Holds a table of small machine programs with the registers and memory they start from, and
// checks what the simulator makes of each. One loader puts a row into a freshly opened machine;
// the first test runs it and compares the result with the row, the second compares a whole run
// with the same program taken in single steps. Both go through the table once big-endian and once
// little-endian, so a row's expected values must hold in either order. No row depends on another,
// as each load starts from a new open.
constexpr uint32_t CODE = 0x1000;
constexpr uint16_t SLEEP = 0x001B;
constexpr uint16_t NOP = 0x0009;
// Marks a program counter or counter field that a row leaves out. A row that really expected
// 0xDEADBEEF in one of those fields would go unchecked. Registers and memory need no such mark:
// what is not listed is not compared with the row.
constexpr uint32_t NOT_CHECKED = 0xDEADBEEF;

// Turns a float into the word that the register accessors carry. Expected values are thus compared
// bit for bit: F(1.0f) is 0x3F800000, a NaN can be matched by its pattern, and -0.0f differs from
// 0.0f.
uint32_t F (float f) { return std::bit_cast<uint32_t>(f); }

// A value of 1, 2 or 4 bytes in the simulated byte order, used both to fill memory and to check
// it. As an expectation the value must fit the size, because peek returns it with zeros above: a
// stored byte of 0x1234 is expected as 0x34. A negative operand is written in its own width, so
// the -2 read by MAC.W is 0xFFFE with size 2.
struct mem_value {
  uint32_t address;
  uint32_t value;
  int size;
};

// Words placed away from the main program, such as a jump target or the exception vector at
// 0x3100. Unlike the row's own code they get no SLEEP appended, so a block must bring its own
// stop.
struct code_block {
  uint32_t address;
  std::vector<uint16_t> words;
};

// One row of the table. The rows use designated initializers, which C++ accepts only in the order
// of declaration: a new field has to go where the rows that name it can keep that order, and
// reordering the fields breaks them. Each field has a default, so a row names just what it cares
// about.
struct insn_case {
  const char *name;
  // May be empty: the SLEEP row gives no words and runs the appended one at 0x1000.
  std::vector<uint16_t> code = {};                     // at 0x1000, SLEEP appended
  std::vector<std::pair<int, uint32_t>> before = {};   // registers
  std::vector<mem_value> memory = {};                  // memory before
  // Only the registers listed here are compared. SR is compared whole, so a flag the instruction
  // leaves alone must be listed too: DIV0U starts with M, Q, T and S set and expects S.
  std::vector<std::pair<int, uint32_t>> after = {};    // registers expected
  std::vector<mem_value> memory_after = {};            // memory expected
  std::vector<code_block> more_code = {};              // further code elsewhere
  // Another stop does not mean the instruction had no effect. The misaligned load from 0x2001
  // expects SIGBUS and also R2 filled from 0x2000, so such rows still list registers or memory.
  int cause = SHSIM_SIGTRAP;
  // The default holds only for a row that stops with SIGTRAP. A row that branches away, or has a
  // SLEEP of its own, must give the address: JMP to 0x1008 ends there and not at the word after
  // its code. With another cause and no address, the stop address is not compared.
  uint32_t pc = NOT_CHECKED;                      // default: the SLEEP after the code
  // Includes the instruction that stops the run. BRA with its slot counts one and the SLEEP
  // another, giving 2. BF/S that is not taken gives 4, as its slot then counts as an ordinary
  // instruction. An illegal word counts as well: NOP and 0xFFFF give 2.
  uint32_t instructions = NOT_CHECKED;
  // A taken BT costs two cycles more than one not taken: with the SLEEP the rows expect 4 against
  // 2. BT/S taken also gives 4, so its slot adds nothing.
  uint32_t cycles = NOT_CHECKED;
  // Counts a use directly after the load that feeds it. 0x6122 loads R1 and 0x7101 adds to R1,
  // which gives 1; a NOP between the two gives 0. Not every reader counts: 0x331C also reads R1,
  // yet its row expects 0.
  uint32_t stalls = NOT_CHECKED;
  // Depends on where the instruction lies, not on the address it reads. In NOP, load, load the
  // loads are at 0x1002 and 0x1004; the first has bit 1 of its address set and the second has not,
  // so the row expects 1. Adding a word in front of such a row changes its count.
  uint32_t misaligned = NOT_CHECKED;
};

// Plain register numbers for set_reg and reg. They name the bank in use when they are read, while
// the SH_REG_BANK0_R0 and SH_REG_BANK1_R0 numbers name the save areas. After LDC SR switches
// banks, R0 reads 0xB0, which came from bank 1, and the former 0xA0 is found at SH_REG_BANK0_R0.
const int R0 = 0, R1 = 1, R2 = 2, R3 = 3, R4 = 4, R5 = 5, R6 = 6, R7 = 7;
const int SR = SH_REG_SR, PR = SH_REG_PR, GBR = SH_REG_GBR, VBR = SH_REG_VBR;
const int MACH = SH_REG_MACH, MACL = SH_REG_MACL, FPUL = SH_REG_FPUL;
const int SSR = SH_REG_SSR, SPC = SH_REG_SPC;
int FR (int i) { return SH_REG_FR0 + i; }
// Bits of SR, combined with | in the rows. DIV1 with a zero divisor shows them at work: shifting
// 0x80000000 left moves its top bit into Q and leaves R1 at 0, subtracting 0 borrows nothing, so Q
// stays 1. T is set when Q equals M; with M at 0 it is clear, and the row expects Q alone.
const uint32_t T1 = 1, S = 2, Q = 0x100, M = 0x200;

// DIV0U, then 32 steps of ROTCL R0; DIV1 R2,R1, then ROTCL R0: R1:R0 / R2 into R0.
std::vector<uint16_t> div_chain () {
  // DIV0U must come first: it clears M, Q and T, which each DIV1 builds on, and the cleared T is
  // also what the first ROTCL shifts into R0.
  std::vector<uint16_t> words = {0x0019};
  // Each ROTCL moves the next dividend bit from the top of R0 into T and stores the previous
  // quotient bit at the bottom. DIV1 takes that T into R1, adds or subtracts R2, and leaves the
  // new quotient bit in T. The order of the two words matters, since T carries a bit in both
  // directions.
  for (int i = 0; i < 32; i++) {
    words.push_back(0x4024);
    words.push_back(0x3124);
  }
  // The last quotient bit is still in T after 32 steps; this rotate brings it into R0 and pushes
  // out the 0 left by DIV0U. For 100 / 7 R0 becomes 14. R1 then holds -5, not the remainder 2,
  // because the last step went below zero and 7 was not added back, so the rows check R0 and not
  // R1.
  words.push_back(0x4024);
  return words;
}

// Builds the whole table anew on each call, so a caller may keep or extend its copy. Memory
// expectations use the width of the store for the sake of both byte orders. After MOV.B of 0x34 to
// 0x2000 and MOV.W of 0x1234 to 0x2002, a long read at 0x2000 would give 0x34001234 big-endian but
// 0x12340034 little-endian; the separate byte and word reads give the same values in both.
std::vector<insn_case> insn_cases () {
  // Branch targets and PC-relative operands count from the instruction's address plus 4. 0xA002 at
  // 0x1000 goes to 0x1000 + 4 + 2 * 2 = 0x1008. In the slot row MOVA lies at 0x1004 behind a
  // branch at 0x1002 and expects (0x1002 + 4) with the low two bits cleared, 0x1004; its own
  // address would give 0x1008. FMAC shows a single rounding: the exact product is 1 - 2^-46, so
  // adding -1 leaves -2^-46, while a product rounded first would be 1 and leave 0.
  return {
    // ---- arithmetic and flags
    {.name = "ADD", .code = {0x312C}, .before = {{R1, 5}, {R2, (uint32_t)-3}}, .after = {{R1, 2}}},
    {.name = "ADD #imm sign-extends", .code = {0x71FF}, .before = {{R1, 5}}, .after = {{R1, 4}}},
    {.name = "MOV #imm sign-extends", .code = {0xE180}, .after = {{R1, 0xFFFFFF80}}},
    {.name = "ADDC sets carry", .code = {0x312E}, .before = {{R1, 0xFFFFFFFF}, {R2, 1}},
     .after = {{R1, 0}, {SR, T1}}},
    {.name = "ADDC adds T", .code = {0x312E}, .before = {{R1, 1}, {R2, 1}, {SR, T1}},
     .after = {{R1, 3}, {SR, 0}}},
    {.name = "ADDV overflow", .code = {0x312F}, .before = {{R1, 0x7FFFFFFF}, {R2, 1}},
     .after = {{R1, 0x80000000}, {SR, T1}}},
    {.name = "ADDV no overflow", .code = {0x312F}, .before = {{R1, 0x7FFFFFFF}, {R2, 0xFFFFFFFF}},
     .after = {{R1, 0x7FFFFFFE}, {SR, 0}}},
    {.name = "SUB", .code = {0x3128}, .before = {{R1, 5}, {R2, 7}}, .after = {{R1, (uint32_t)-2}}},
    {.name = "SUBC borrows with T", .code = {0x312A}, .before = {{SR, T1}},
     .after = {{R1, 0xFFFFFFFF}, {SR, T1}}},
    {.name = "SUBV 0 - min overflows", .code = {0x312B}, .before = {{R1, 0}, {R2, 0x80000000}},
     .after = {{R1, 0x80000000}, {SR, T1}}},
    {.name = "SUBV min - 0 does not", .code = {0x312B}, .before = {{R1, 0x80000000}, {R2, 0}},
     .after = {{R1, 0x80000000}, {SR, 0}}},
    {.name = "NEG", .code = {0x612B}, .before = {{R2, 5}}, .after = {{R1, (uint32_t)-5}}},
    {.name = "NEGC of 0 with T", .code = {0x612A}, .before = {{SR, T1}},
     .after = {{R1, 0xFFFFFFFF}, {SR, T1}}},
    {.name = "NEGC of 5", .code = {0x612A}, .before = {{R2, 5}},
     .after = {{R1, (uint32_t)-5}, {SR, T1}}},
    {.name = "NEGC of 0 without T", .code = {0x612A}, .after = {{R1, 0}, {SR, 0}}},
    {.name = "DT reaches zero", .code = {0x4110}, .before = {{R1, 1}}, .after = {{R1, 0}, {SR, T1}}},
    {.name = "DT not zero", .code = {0x4110}, .before = {{R1, 2}, {SR, T1}},
     .after = {{R1, 1}, {SR, 0}}},

    // ---- compares
    {.name = "CMP/EQ", .code = {0x3120}, .before = {{R1, 9}, {R2, 9}}, .after = {{SR, T1}}},
    {.name = "CMP/HS unsigned", .code = {0x3122}, .before = {{R1, 1}, {R2, 0xFFFFFFFF}},
     .after = {{SR, 0}}},
    {.name = "CMP/GE signed", .code = {0x3123}, .before = {{R1, 1}, {R2, 0xFFFFFFFF}},
     .after = {{SR, T1}}},
    {.name = "CMP/HI unsigned", .code = {0x3126}, .before = {{R1, 1}, {R2, 0xFFFFFFFF}},
     .after = {{SR, 0}}},
    {.name = "CMP/GT signed", .code = {0x3127}, .before = {{R1, 1}, {R2, 0xFFFFFFFF}},
     .after = {{SR, T1}}},
    {.name = "CMP/PZ of 0", .code = {0x4111}, .after = {{SR, T1}}},
    {.name = "CMP/PL of 0", .code = {0x4115}, .before = {{SR, T1}}, .after = {{SR, 0}}},
    {.name = "CMP/STR one equal byte", .code = {0x212C},
     .before = {{R1, 0x12345678}, {R2, 0xAB34CDEF}}, .after = {{SR, T1}}},
    {.name = "CMP/STR no equal byte", .code = {0x212C},
     .before = {{R1, 0x12345678}, {R2, 0xAB43CDEF}, {SR, T1}}, .after = {{SR, 0}}},
    {.name = "CMP/EQ #imm sign-extends", .code = {0x88FF}, .before = {{R0, 0xFFFFFFFF}},
     .after = {{SR, T1}}},
    {.name = "TST", .code = {0x2128}, .before = {{R1, 0xF0}, {R2, 0x0F}}, .after = {{SR, T1}}},
    {.name = "TST #imm", .code = {0xC80F}, .before = {{R0, 0xF1}}, .after = {{SR, 0}}},

    // ---- logic and data movement between registers
    {.name = "AND OR XOR NOT", .code = {0x6327, 0x2129, 0x242B, 0x252A},
     .before = {{R1, 0xFF00}, {R2, 0x0FF0}, {R4, 0xF000}, {R5, 0xFFFF}},
     .after = {{R1, 0x0F00}, {R3, 0xFFFFF00F}, {R4, 0xFFF0}, {R5, 0xF00F}}},
    {.name = "AND OR XOR #imm on R0", .code = {0xC90F, 0xCBF0, 0xCAFF}, .before = {{R0, 0x1234}},
     .after = {{R0, 0x000B}}},
    {.name = "SWAP.B", .code = {0x6128}, .before = {{R2, 0x11223344}}, .after = {{R1, 0x11224433}}},
    {.name = "SWAP.W", .code = {0x6129}, .before = {{R2, 0x11223344}}, .after = {{R1, 0x33441122}}},
    {.name = "EXTU.B", .code = {0x612C}, .before = {{R2, 0x1234ABCD}}, .after = {{R1, 0xCD}}},
    {.name = "EXTU.W", .code = {0x612D}, .before = {{R2, 0x1234ABCD}}, .after = {{R1, 0xABCD}}},
    {.name = "EXTS.B", .code = {0x612E}, .before = {{R2, 0x1234ABCD}}, .after = {{R1, 0xFFFFFFCD}}},
    {.name = "EXTS.W", .code = {0x612F}, .before = {{R2, 0x1234ABCD}}, .after = {{R1, 0xFFFFABCD}}},
    {.name = "XTRCT", .code = {0x212D}, .before = {{R1, 0x11112222}, {R2, 0x33334444}},
     .after = {{R1, 0x44441111}}},
    {.name = "MOV", .code = {0x6123}, .before = {{R2, 77}}, .after = {{R1, 77}}},
    {.name = "MOVT", .code = {0x0129}, .before = {{SR, T1}}, .after = {{R1, 1}}},
    {.name = "SETT SETS then CLRT", .code = {0x0018, 0x0058, 0x0008}, .after = {{SR, S}}},
    {.name = "CLRS", .code = {0x0048}, .before = {{SR, S | T1}}, .after = {{SR, T1}}},
    {.name = "CLRMAC", .code = {0x0028}, .before = {{MACH, 1}, {MACL, 2}},
     .after = {{MACH, 0}, {MACL, 0}}},
    {.name = "PREF and LDTLB do nothing", .code = {0x0183, 0x0038}, .before = {{R1, 0x2000}},
     .after = {{R1, 0x2000}}},

    // ---- shifts and rotates
    {.name = "SHLL", .code = {0x4100}, .before = {{R1, 0x80000001}}, .after = {{R1, 2}, {SR, T1}}},
    {.name = "SHAL", .code = {0x4120}, .before = {{R1, 0x40000001}, {SR, T1}},
     .after = {{R1, 0x80000002}, {SR, 0}}},
    {.name = "SHLR", .code = {0x4101}, .before = {{R1, 0x80000001}},
     .after = {{R1, 0x40000000}, {SR, T1}}},
    {.name = "SHAR", .code = {0x4121}, .before = {{R1, 0x80000001}},
     .after = {{R1, 0xC0000000}, {SR, T1}}},
    {.name = "ROTL", .code = {0x4104}, .before = {{R1, 0x80000001}}, .after = {{R1, 3}, {SR, T1}}},
    {.name = "ROTR sets T from bit 0", .code = {0x4105}, .before = {{R1, 1}},
     .after = {{R1, 0x80000000}, {SR, T1}}},
    {.name = "ROTCL", .code = {0x4124}, .before = {{R1, 0x80000000}}, .after = {{R1, 0}, {SR, T1}}},
    {.name = "ROTCR", .code = {0x4125}, .before = {{R1, 1}, {SR, T1}},
     .after = {{R1, 0x80000000}, {SR, T1}}},
    {.name = "SHLL2 SHLL8 SHLL16", .code = {0x4108, 0x4218, 0x4328},
     .before = {{R1, 0x12345678}, {R2, 0x12345678}, {R3, 0x12345678}},
     .after = {{R1, 0x48D159E0}, {R2, 0x34567800}, {R3, 0x56780000}}},
    {.name = "SHLR2 SHLR8 SHLR16", .code = {0x4109, 0x4219, 0x4329},
     .before = {{R1, 0x92345678}, {R2, 0x92345678}, {R3, 0x92345678}},
     .after = {{R1, 0x248D159E}, {R2, 0x00923456}, {R3, 0x9234}}},
    {.name = "SHAD left", .code = {0x412C}, .before = {{R1, 1}, {R2, 4}}, .after = {{R1, 16}}},
    {.name = "SHAD left uses the low five bits", .code = {0x412C}, .before = {{R1, 1}, {R2, 33}},
     .after = {{R1, 2}}},
    {.name = "SHAD -1 shifts right arithmetically", .code = {0x412C},
     .before = {{R1, 0x80000000}, {R2, (uint32_t)-1}}, .after = {{R1, 0xC0000000}}},
    {.name = "SHAD -32 leaves Rn", .code = {0x412C},
     .before = {{R1, 0x80000000}, {R2, (uint32_t)-32}}, .after = {{R1, 0x80000000}}},
    {.name = "SHLD -1 shifts right logically", .code = {0x412D},
     .before = {{R1, 0x80000000}, {R2, (uint32_t)-1}}, .after = {{R1, 0x40000000}}},
    {.name = "SHAD by the most negative count leaves Rn", .code = {0x412C},
     .before = {{R1, 0x80000000}, {R2, 0x80000000}}, .after = {{R1, 0x80000000}}},
    {.name = "SHLD -32 leaves Rn", .code = {0x412D},
     .before = {{R1, 0x80000000}, {R2, (uint32_t)-32}}, .after = {{R1, 0x80000000}}},

    // ---- multiplies and the step division
    {.name = "MUL.L", .code = {0x0127}, .before = {{R1, 0x10000}, {R2, 0x10001}},
     .after = {{MACL, 0x00010000}}},
    {.name = "MULS.W", .code = {0x212F}, .before = {{R1, 0x1FFFF}, {R2, 2}},
     .after = {{MACL, 0xFFFFFFFE}}},
    {.name = "MULU.W", .code = {0x212E}, .before = {{R1, 0x1FFFF}, {R2, 2}},
     .after = {{MACL, 0x1FFFE}}},
    {.name = "DMULS.L", .code = {0x312D}, .before = {{R1, (uint32_t)-2}, {R2, 3}},
     .after = {{MACH, 0xFFFFFFFF}, {MACL, 0xFFFFFFFA}}},
    {.name = "DMULU.L", .code = {0x3125}, .before = {{R1, 0xFFFFFFFF}, {R2, 2}},
     .after = {{MACH, 1}, {MACL, 0xFFFFFFFE}}},
    {.name = "DIV0U clears M Q T", .code = {0x0019}, .before = {{SR, M | Q | T1 | S}},
     .after = {{SR, S}}},
    {.name = "DIV0S", .code = {0x2127}, .before = {{R1, 0x80000000}, {R2, 1}},
     .after = {{SR, Q | T1}}},
    {.name = "DIV1 with a zero divisor", .code = {0x3124}, .before = {{R1, 0x80000000}},
     .after = {{R1, 0}, {SR, Q}}},
    {.name = "DIV1 chain: 100 / 7 unsigned", .code = div_chain(), .before = {{R0, 100}, {R2, 7}},
     .after = {{R0, 14}}},
    {.name = "DIV1 chain: 0xFFFFFFFF / 0x10 unsigned", .code = div_chain(),
     .before = {{R0, 0xFFFFFFFF}, {R2, 0x10}}, .after = {{R0, 0x0FFFFFFF}}},

    // ---- MAC
    {.name = "MAC.W accumulates", .code = {0x412F},
     .before = {{R1, 0x2000}, {R2, 0x3000}, {MACL, 10}},
     .memory = {{0x2000, 0x0003, 2}, {0x3000, 0xFFFE, 2}},
     .after = {{MACL, 4}, {MACH, 0}, {R1, 0x2002}, {R2, 0x3002}}},
    {.name = "MAC.W with S saturates", .code = {0x412F},
     .before = {{R1, 0x2000}, {R2, 0x3000}, {MACL, 0x7FFFFFF0}, {SR, S}},
     .memory = {{0x2000, 0x7FFF, 2}, {0x3000, 0x7FFF, 2}},
     .after = {{MACL, 0x7FFFFFFF}, {MACH, 1}}},
    {.name = "MAC.W with S saturates negative", .code = {0x412F},
     .before = {{R1, 0x2000}, {R2, 0x3000}, {MACL, 0x80000010}, {SR, S}},
     .memory = {{0x2000, 0x8000, 2}, {0x3000, 0x7FFF, 2}},
     .after = {{MACL, 0x80000000}, {MACH, 1}}},
    {.name = "MAC.W keeps ten bits of MACH", .code = {0x412F},
     .before = {{R1, 0x2000}, {R2, 0x3000}, {MACH, 0x1FF}, {MACL, 0xFFFFFFFF}},
     .memory = {{0x2000, 1, 2}, {0x3000, 1, 2}},
     .after = {{MACH, 0xFFFFFE00}, {MACL, 0}}},
    {.name = "MAC.W same register reads two words", .code = {0x411F},
     .before = {{R1, 0x2000}}, .memory = {{0x2000, 3, 2}, {0x2002, 5, 2}},
     .after = {{MACL, 15}, {R1, 0x2004}}},
    {.name = "MAC.L stops with SIGTRAP past it", .code = {0x012F},
     .before = {{R1, 0x2000}, {R2, 0x3000}}, .after = {{R1, 0x2000}, {R2, 0x3000}, {MACL, 0}},
     .pc = CODE + 2},

    // ---- loads and stores
    {.name = "MOV.L store and load", .code = {0x2122, 0x6312}, .before = {{R1, 0x2000}, {R2, 0x11223344}},
     .after = {{R3, 0x11223344}}, .memory_after = {{0x2000, 0x11223344, 4}}},
    {.name = "MOV.B load sign-extends", .code = {0x6120}, .before = {{R2, 0x2000}},
     .memory = {{0x2000, 0x80, 1}}, .after = {{R1, 0xFFFFFF80}}},
    {.name = "MOV.W load sign-extends", .code = {0x6121}, .before = {{R2, 0x2000}},
     .memory = {{0x2000, 0x8001, 2}}, .after = {{R1, 0xFFFF8001}}},
    {.name = "MOV.B and MOV.W stores", .code = {0x2120, 0x2321},
     .before = {{R1, 0x2000}, {R2, 0x1234}, {R3, 0x2002}},
     .memory_after = {{0x2000, 0x34, 1}, {0x2002, 0x1234, 2}}},
    {.name = "MOV.L @-Rn", .code = {0x2126}, .before = {{R1, 0x2004}, {R2, 0xCAFE}},
     .after = {{R1, 0x2000}}, .memory_after = {{0x2000, 0xCAFE, 4}}},
    {.name = "MOV.W and MOV.B @-Rn", .code = {0x2125, 0x2124}, .before = {{R1, 0x2004}, {R2, 0xABCD}},
     .after = {{R1, 0x2001}}, .memory_after = {{0x2002, 0xABCD, 2}, {0x2001, 0xCD, 1}}},
    {.name = "MOV.L @Rm+", .code = {0x6126}, .before = {{R2, 0x2000}},
     .memory = {{0x2000, 0x55667788, 4}}, .after = {{R1, 0x55667788}, {R2, 0x2004}}},
    {.name = "MOV.W and MOV.B @Rm+", .code = {0x6325, 0x6124}, .before = {{R2, 0x2000}},
     .memory = {{0x2000, 0x8000, 2}, {0x2002, 0x7F, 1}},
     .after = {{R1, 0x7F}, {R3, 0xFFFF8000}, {R2, 0x2003}}},
    {.name = "MOV.L @Rn+,Rn keeps the loaded value", .code = {0x6116}, .before = {{R1, 0x2000}},
     .memory = {{0x2000, 0x55, 4}}, .after = {{R1, 0x55}}},
    {.name = "MOV @(R0,Rn) forms", .code = {0x0126, 0x0324, 0x0425, 0x051E, 0x063C, 0x074D},
     .before = {{R0, 0x10}, {R1, 0x2000}, {R2, 0x12345678}, {R3, 0x2010}, {R4, 0x2012}},
     .after = {{R5, 0x12345678}, {R6, 0x78}, {R7, 0x5678}},
     .memory_after = {{0x2010, 0x12345678, 4}, {0x2020, 0x78, 1}, {0x2022, 0x5678, 2}}},
    {.name = "MOV.L @(disp,Rn) both ways", .code = {0x1123, 0x5313},
     .before = {{R1, 0x2000}, {R2, 0x99}}, .after = {{R3, 0x99}}, .memory_after = {{0x200C, 0x99, 4}}},
    {.name = "MOV.B and MOV.W R0 with disp", .code = {0x8013, 0x8112, 0x8413, 0x6303, 0x8512},
     .before = {{R0, 0xFF81}, {R1, 0x2000}},
     .after = {{R3, 0xFFFFFF81}, {R0, 0xFFFFFF81}},
     .memory_after = {{0x2003, 0x81, 1}, {0x2004, 0xFF81, 2}}},
    {.name = "GBR forms", .code = {0xC202, 0xC005, 0xC101, 0xE000, 0xC602, 0x6303, 0xC405, 0x6403, 0xC501},
     .before = {{GBR, 0x2000}, {R0, 0x8182}},
     .after = {{R3, 0x8182}, {R4, 0xFFFFFF82}, {R0, 0xFFFF8182}},
     .memory_after = {{0x2008, 0x8182, 4}, {0x2005, 0x82, 1}, {0x2002, 0x8182, 2}}},
    {.name = "OR.B AND.B XOR.B TST.B", .code = {0xCF0F, 0xCDFC, 0xCEFF, 0xCC3C},
     .before = {{GBR, 0x2000}, {R0, 5}}, .memory = {{0x2005, 0x30, 1}},
     .after = {{SR, T1}}, .memory_after = {{0x2005, 0xC3, 1}}},
    {.name = "TAS.B", .code = {0x411B}, .before = {{R1, 0x2000}},
     .after = {{SR, T1}}, .memory_after = {{0x2000, 0x80, 1}}},
    {.name = "TAS.B of a non-zero byte", .code = {0x411B}, .before = {{R1, 0x2000}, {SR, T1}},
     .memory = {{0x2000, 0x01, 1}}, .after = {{SR, 0}}, .memory_after = {{0x2000, 0x81, 1}}},
    {.name = "MOV.L @(disp,PC)", .code = {0xD101, SLEEP, NOP, NOP}, .memory = {{0x1008, 0xA1B2C3D4, 4}},
     .after = {{R1, 0xA1B2C3D4}}, .pc = CODE + 2},
    {.name = "MOV.L @(disp,PC) clears bit 1 of PC", .code = {NOP, 0xD101, SLEEP, NOP},
     .memory = {{0x1008, 0xA1B2C3D4, 4}}, .after = {{R1, 0xA1B2C3D4}}, .pc = CODE + 4},
    {.name = "MOV.W @(disp,PC)", .code = {0x9101, SLEEP, NOP}, .memory = {{0x1006, 0x8002, 2}},
     .after = {{R1, 0xFFFF8002}}, .pc = CODE + 2},
    {.name = "MOVA", .code = {NOP, 0xC701}, .after = {{R0, 0x1008}}},

    // ---- system registers
    {.name = "LDS and STS", .code = {0x410A, 0x411A, 0x412A, 0x415A, 0x020A, 0x031A, 0x042A, 0x055A},
     .before = {{R1, 0x5555}}, .after = {{MACH, 0x5555}, {MACL, 0x5555}, {PR, 0x5555}, {FPUL, 0x5555},
                                      {R2, 0x5555}, {R3, 0x5555}, {R4, 0x5555}, {R5, 0x5555}}},
    {.name = "LDS FPSCR and STS FPSCR", .code = {0x416A, 0x026A}, .before = {{R1, 0x40001}},
     .after = {{SH_REG_FPSCR, 0x40001}, {R2, 0x40001}}},
    {.name = "LDC and STC", .code = {0x411E, 0x412E, 0x413E, 0x414E, 0x0212, 0x0322, 0x0432, 0x0542},
     .before = {{R1, 0x7777}}, .after = {{GBR, 0x7777}, {VBR, 0x7777}, {SSR, 0x7777}, {SPC, 0x7777},
                                      {R2, 0x7777}, {R3, 0x7777}, {R4, 0x7777}, {R5, 0x7777}}},
    {.name = "STC SR", .code = {0x0102}, .before = {{SR, 0x301}}, .after = {{R1, 0x301}}},
    {.name = "STS.L and LDS.L", .code = {0x4122, 0x4212, 0x4326, 0x4316},
     .before = {{R1, 0x2008}, {R2, 0x2010}, {PR, 0xAAAA}, {MACL, 0xBBBB}, {R3, 0x3000}},
     .memory = {{0x3000, 0x1111, 4}, {0x3004, 0x2222, 4}},
     .after = {{R1, 0x2004}, {R2, 0x200C}, {PR, 0x1111}, {MACL, 0x2222}, {R3, 0x3008}},
     .memory_after = {{0x2004, 0xAAAA, 4}, {0x200C, 0xBBBB, 4}}},
    {.name = "STC.L and LDC.L", .code = {0x4113, 0x4227, 0x4203},
     .before = {{R1, 0x2008}, {GBR, 0x1234}, {R2, 0x3000}, {SR, 0x40000000}},
     .memory = {{0x3000, 0x9999, 4}},
     .after = {{R1, 0x2004}, {VBR, 0x9999}, {R2, 0x3000}},
     .memory_after = {{0x2004, 0x1234, 4}, {0x3000, 0x40000000, 4}}},

    // ---- register banks
    {.name = "LDC SR with MD and RB switches to bank 1", .code = {0x410E},
     .before = {{R0, 0xA0}, {R1, 0x60000000}, {R2, 0xA2}, {SH_REG_BANK1_R0, 0xB0},
                {SH_REG_BANK1_R0 + 1, 0xB1}, {SH_REG_BANK1_R0 + 7, 0xB7}},
     .after = {{R0, 0xB0}, {R1, 0xB1}, {SH_REG_BANK0_R0, 0xA0}, {R7, 0xB7}, {SH_REG_BANK0_R0 + 1, 0x60000000},
               {SH_REG_BANK0_R0 + 2, 0xA2}, {SH_REG_BANK1_R0 + 7, 0xB7}, {SR, 0x60000000}}},
    {.name = "STC R0_BANK with RB clear reads save area 1", .code = {0x0282},
     .before = {{SR, 0x40000000}, {SH_REG_BANK1_R0, 0x51}, {SH_REG_BANK0_R0, 0x43}},
     .after = {{R2, 0x51}}},
    {.name = "STC R3_BANK with RB set reads save area 0", .code = {0x02B2},
     .before = {{SR, 0x20000000}, {SH_REG_BANK1_R0 + 3, 0x54}, {SH_REG_BANK0_R0 + 3, 0x46}},
     .after = {{R2, 0x46}}},
    {.name = "LDC Rm,R3_BANK writes the other bank", .code = {0x42BE},
     .before = {{SR, 0x40000000}, {R2, 0x99}}, .after = {{SH_REG_BANK1_R0 + 3, 0x99}, {R3, 0}}},
    {.name = "STC.L and LDC.L Rn_BANK", .code = {0x41F3, 0x42C7},
     .before = {{R1, 0x2004}, {R2, 0x3000}, {SH_REG_BANK1_R0 + 7, 0x77}},
     .memory = {{0x3000, 0x44, 4}},
     .after = {{R1, 0x2000}, {R2, 0x3004}, {SH_REG_BANK1_R0 + 4, 0x44}},
     .memory_after = {{0x2000, 0x77, 4}}},

    // ---- branches and delay slots
    {.name = "BRA runs its slot and counts one instruction and cycle", .code = {0xA002, 0xE101, 0xE202, SLEEP, SLEEP},
     .after = {{R1, 1}, {R2, 0}}, .pc = CODE + 8, .instructions = 2, .cycles = 2},
    {.name = "BSR sets PR", .code = {0xB002, NOP, NOP, NOP, SLEEP}, .after = {{PR, CODE + 4}},
     .pc = CODE + 8},
    {.name = "BRA backwards", .code = {0xA003, NOP, SLEEP, NOP, NOP, 0xAFFB, NOP},
     .pc = CODE + 4, .instructions = 3},
    {.name = "BRAF", .code = {0x0323, NOP, NOP, NOP, SLEEP}, .before = {{R3, 4}}, .pc = CODE + 8},
    {.name = "BSRF", .code = {0x0303, NOP, NOP, NOP, SLEEP}, .before = {{R3, 4}},
     .after = {{PR, CODE + 4}}, .pc = CODE + 8},
    {.name = "JMP", .code = {0x432B, NOP}, .before = {{R3, 0x1008}},
     .more_code = {{0x1008, {SLEEP}}}, .pc = 0x1008},
    {.name = "JSR", .code = {0x430B, NOP}, .before = {{R3, 0x1008}},
     .after = {{PR, CODE + 4}}, .more_code = {{0x1008, {SLEEP}}}, .pc = 0x1008},
    {.name = "RTS", .code = {0x000B, 0xE105}, .before = {{PR, 0x1010}},
     .after = {{R1, 5}}, .more_code = {{0x1010, {SLEEP}}}, .pc = 0x1010},
    {.name = "RTE restores SR and PC", .code = {0x002B, NOP},
     .before = {{SPC, 0x1010}, {SSR, 0x1}, {SR, 0x70000000}},
     .after = {{SR, 1}}, .more_code = {{0x1010, {SLEEP}}}, .pc = 0x1010},
    {.name = "BT taken adds two cycles", .code = {0x8901, NOP, NOP, SLEEP}, .before = {{SR, T1}},
     .pc = CODE + 6, .instructions = 2, .cycles = 4},
    {.name = "BT not taken", .code = {0x8901}, .instructions = 2, .cycles = 2},
    {.name = "BF taken", .code = {0x8B01, NOP, NOP, SLEEP}, .pc = CODE + 6, .cycles = 4},
    {.name = "BT/S taken runs its slot", .code = {0x8D01, 0xE101, 0xE202, SLEEP}, .before = {{SR, T1}},
     .after = {{R1, 1}, {R2, 0}}, .pc = CODE + 6, .instructions = 2, .cycles = 4},
    {.name = "BF/S not taken runs on", .code = {0x8F01, 0xE101, 0xE202}, .before = {{SR, T1}},
     .after = {{R1, 1}, {R2, 2}}, .instructions = 4, .cycles = 4},
    {.name = "slot PC-relative operands use the branch address", .code = {NOP, 0xA001, 0xC700, NOP, SLEEP},
     .after = {{R0, 0x1004}}, .pc = CODE + 8},
    {.name = "a branch in a delay slot is illegal", .code = {0xA002, 0xA002, NOP, NOP, NOP},
     .cause = SHSIM_SIGILL, .pc = CODE + 6},
    // A call in a slot is refused before it runs: PR keeps its value.
    {.name = "BSR in a delay slot leaves PR", .code = {0xA002, 0xB002, NOP, NOP, NOP},
     .before = {{PR, 0x1234}}, .after = {{PR, 0x1234}}, .cause = SHSIM_SIGILL, .pc = CODE + 6},
    {.name = "BSRF in a delay slot leaves PR", .code = {0xA002, 0x0103, NOP, NOP, NOP},
     .before = {{PR, 0x1234}, {R1, 2}}, .after = {{PR, 0x1234}}, .cause = SHSIM_SIGILL,
     .pc = CODE + 6},
    {.name = "JSR in a delay slot leaves PR", .code = {0xA002, 0x410B, NOP, NOP, NOP},
     .before = {{PR, 0x1234}, {R1, CODE}}, .after = {{PR, 0x1234}}, .cause = SHSIM_SIGILL,
     .pc = CODE + 6},
    {.name = "an illegal word in a delay slot", .code = {0xA002, 0xFFFF, NOP, NOP, NOP},
     .cause = SHSIM_SIGILL, .pc = CODE + 6},

    // ---- stops
    {.name = "illegal word 0xFFFF", .code = {NOP, 0xFFFF}, .cause = SHSIM_SIGILL, .pc = CODE + 2,
     .instructions = 2},
    {.name = "illegal word 0xF0AD", .code = {0xF0AD}, .cause = SHSIM_SIGILL, .pc = CODE},
    {.name = "SLEEP stays on itself", .code = {}, .pc = CODE, .instructions = 1},
    {.name = "the breakpoint trap stays on itself", .code = {NOP, 0xC3C3}, .pc = CODE + 2},
    {.name = "TRAPA #2 exits", .code = {0xC302}, .before = {{R5, 7}}, .cause = SHSIM_SIGQUIT,
     .pc = CODE + 2},
    {.name = "TRAPA #0 and #19 do nothing", .code = {0xC300, 0xC313}},
    {.name = "TRAPA #0x20 enters the exception vector", .code = {0xC320},
     .before = {{VBR, 0x3000}, {SR, 0x301}, {R0, 0xA0}, {SH_REG_BANK1_R0, 0xB0}},
     .after = {{SSR, 0x301}, {SPC, CODE + 2}, {SR, 0x70000301}, {R0, 0xB0}, {SH_REG_BANK0_R0, 0xA0}},
     .more_code = {{0x3100, {SLEEP}}}, .pc = 0x3100},
    {.name = "TRAPA #0x20 with BL set does nothing", .code = {0xC320},
     .before = {{VBR, 0x3000}, {SR, 0x10000000}}, .after = {{SPC, 0}, {SR, 0x10000000}}},
    {.name = "misaligned long load", .code = {0x6212}, .before = {{R1, 0x2001}},
     .memory = {{0x2000, 0x01020304, 4}}, .after = {{R2, 0x01020304}}, .cause = SHSIM_SIGBUS,
     .pc = CODE},
    {.name = "a load at the memory size reads address 0", .code = {0x6212},
     .before = {{R1, 0x80000}}, .memory = {{0, 0x0BADF00D, 4}}, .after = {{R2, 0x0BADF00D}},
     .cause = SHSIM_SIGBUS, .pc = CODE},
    {.name = "misaligned word store", .code = {0x2121}, .before = {{R1, 0x2003}, {R2, 0xBEEF}},
     .memory_after = {{0x2002, 0xBEEF, 2}}, .cause = SHSIM_SIGBUS, .pc = CODE},

    // ---- floating point
    {.name = "FADD FSUB FMUL FDIV", .code = {0xF120, 0xF321, 0xF422, 0xF523},
     .before = {{FR(1), F(1.5f)}, {FR(2), F(2.25f)}, {FR(3), F(1.0f)}, {FR(4), F(3.0f)}, {FR(5), F(9.0f)}},
     .after = {{FR(1), F(3.75f)}, {FR(3), F(-1.25f)}, {FR(4), F(6.75f)}, {FR(5), F(4.0f)}}},
    {.name = "FCMP/EQ and FCMP/GT", .code = {0xF124, 0x0229, 0xF125}, .before = {{FR(1), F(2.0f)}, {FR(2), F(1.0f)}},
     .after = {{R2, 0}, {SR, T1}}},
    {.name = "FCMP/GT is false with a NaN", .code = {0xF125},
     .before = {{FR(1), 0x7FC00000}, {FR(2), F(1.0f)}, {SR, T1}}, .after = {{SR, 0}}},
    {.name = "FMOV.S memory forms", .code = {0xF128, 0xF339, 0xF11A, 0xF41B, 0xF536, 0xF117},
     .before = {{R2, 0x2000}, {R3, 0x2010}, {R4, 0x2030}, {R0, 4}, {R1, 0x2020}},
     .memory = {{0x2000, 0x11111111, 4}, {0x2018, 0x33333333, 4}, {0x2010, 0x22222222, 4}},
     .after = {{FR(1), 0x11111111}, {FR(3), 0x22222222}, {R3, 0x2014}, {R4, 0x202C}, {FR(5), 0x33333333}},
     .memory_after = {{0x2020, 0x11111111, 4}, {0x202C, 0x11111111, 4}, {0x2024, 0x11111111, 4}}},
    {.name = "FMOV FABS FNEG", .code = {0xF12C, 0xF15D, 0xF34D}, .before = {{FR(2), F(-2.0f)}, {FR(3), F(1.0f)}},
     .after = {{FR(1), F(2.0f)}, {FR(3), F(-1.0f)}}},
    {.name = "FLDS FSTS", .code = {0xF11D, 0xF20D}, .before = {{FR(1), 0x12345678}},
     .after = {{FPUL, 0x12345678}, {FR(2), 0x12345678}}},
    {.name = "FLOAT of a negative FPUL", .code = {0xF12D}, .before = {{FPUL, (uint32_t)-3}},
     .after = {{FR(1), F(-3.0f)}}},
    {.name = "FTRC truncates toward zero", .code = {0xF13D}, .before = {{FR(1), F(-2.5f)}},
     .after = {{FPUL, (uint32_t)-2}}},
    {.name = "FTRC of a NaN", .code = {0xF13D}, .before = {{FR(1), 0x7FC00000}},
     .after = {{FPUL, 0x80000000}}},
    {.name = "FLDI0 FLDI1", .code = {0xF18D, 0xF29D}, .before = {{FR(1), 5}},
     .after = {{FR(1), 0}, {FR(2), 0x3F800000}}},
    {.name = "FSQRT", .code = {0xF16D}, .before = {{FR(1), F(2.25f)}}, .after = {{FR(1), F(1.5f)}}},
    {.name = "NaN test", .code = {0xF17D, 0x0329, 0xF27D}, .before = {{FR(1), 0x7FC00000}, {FR(2), F(1.0f)}},
     .after = {{R3, 1}, {SR, 0}}},
    {.name = "FMAC rounds once", .code = {0xF12E},
     .before = {{FR(0), F(1.0f + 0x1p-23f)}, {FR(2), F(1.0f - 0x1p-23f)}, {FR(1), F(-1.0f)}},
     .after = {{FR(1), F(-0x1p-46f)}}},

    // ---- counters
    {.name = "a load then a compared use stalls", .code = {0x6122, 0x7101}, .before = {{R2, 0x2000}},
     .stalls = 1},
    {.name = "no stall with an instruction between", .code = {0x6122, NOP, 0x7101},
     .before = {{R2, 0x2000}}, .stalls = 0},
    {.name = "no stall for an instruction outside the list", .code = {0x6122, 0x331C},
     .before = {{R2, 0x2000}}, .stalls = 0},
    {.name = "stall on bits 4-7 for MOV.B @(disp,Rm),R0", .code = {0x6122, 0x8410},
     .before = {{R2, 0x2000}}, .stalls = 1},
    {.name = "MOV.B @(disp,Rm),R0 loads R0", .code = {0x8420, 0xE001}, .before = {{R2, 0x2000}},
     .stalls = 1},
    {.name = "misaligned count at PC bit 1", .code = {NOP, 0x6122, 0x6122}, .before = {{R2, 0x2000}},
     .misaligned = 1},
    {.name = "MAC.W is not counted misaligned", .code = {NOP, 0x412F},
     .before = {{R1, 0x2000}, {R2, 0x3000}}, .misaligned = 0},
  };
}

}  // namespace

// The parameter is true for little-endian. The fixture keeps no state of its own; each test makes
// a harness for each row. The class stands outside the unnamed namespace, so no other source file
// linked into the same test program may define a different class of this name.
class InstructionTable : public ::testing::TestWithParam<bool> {};

// Opens the machine and puts row "c" into it, PC on its first instruction.
void load_case (sim_harness &h, const insn_case &c, bool little) {
  // Has to come first: it zeroes memory and fixes the byte order that the calls below write in.
  // The default memory size matters too, since the row that loads from 0x80000 expects the first
  // address past 19 bits of memory to read address 0.
  h.open(little);
  std::vector<uint16_t> code = c.code;
  // Added to a copy, so that c.code.size() still counts the row's own words and gives the position
  // of this SLEEP.
  code.push_back(SLEEP);
  h.put_code(CODE, code);
  for (const code_block &b : c.more_code) h.put_code(b.address, b.words);
  // Written after the code because a row may lay data over it. For MOV.L @(disp,PC) the four words
  // end at 0x1007 and the appended SLEEP falls on 0x1008, just where the constant 0xA1B2C3D4 goes.
  // That row therefore carries a SLEEP at 0x1002 and names it as its stop; with the order
  // reversed, the SLEEP would damage the constant.
  for (const mem_value &v : c.memory) h.poke(v.address, v.value, v.size);
  for (auto [reg, value] : c.before) h.set_reg(reg, value);
  // Set last, so that the start is CODE whatever the row lists among its registers.
  h.set_reg(SH_REG_PC, CODE);
}

// Checks use EXPECT and not ASSERT, so one wrong value hides neither the rest of its row nor the
// rows after it.
TEST_P(InstructionTable, EveryRowGivesItsRegistersMemoryCountersAndStop) {
  const bool little = GetParam();
  // The table returned by the call lives until the loop ends, so the references to its rows stay
  // valid.
  for (const insn_case &c : insn_cases()) {
    // Adds the row's name to each failure reported in this pass; without it a failure would show a
    // register number but not the instruction.
    SCOPED_TRACE(c.name);
    sim_harness h;
    load_case(h, c, little);
    h.run();
    EXPECT_EQ(h.cause(), c.cause);
    uint32_t pc = c.pc;
    // The SLEEP follows the row's words, two bytes each: a row of one word stops at 0x1002, an
    // empty one at 0x1000. Words in more_code do not count here, so a row that ends in them must
    // give its own address.
    if (pc == NOT_CHECKED && c.cause == SHSIM_SIGTRAP) pc = CODE + 2 * (uint32_t)c.code.size();
    if (pc != NOT_CHECKED) {
      EXPECT_EQ(h.reg(SH_REG_PC), pc);
    }
    for (auto [reg, value] : c.after)
      EXPECT_EQ(h.reg(reg), value) << "register " << reg;
    // Reads with the row's own size, which makes the comparison the same in both byte orders.
    for (const mem_value &v : c.memory_after)
      EXPECT_EQ(h.peek(v.address, v.size), v.value) << "memory at " << std::hex << v.address;
    // The counters are compared only where a row asks, so most rows can gain or lose a word
    // without a count to adjust.
    if (c.instructions != NOT_CHECKED) {
      EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), c.instructions);
    }
    if (c.cycles != NOT_CHECKED) {
      EXPECT_EQ(h.reg(SH_SIM_CYCLES), c.cycles);
    }
    if (c.stalls != NOT_CHECKED) {
      EXPECT_EQ(h.reg(SH_SIM_STALLS), c.stalls);
    }
    if (c.misaligned != NOT_CHECKED) {
      EXPECT_EQ(h.reg(SH_SIM_MISALIGNED), c.misaligned);
    }
  }
}

// A run counts whole decoded blocks at once; single steps count one instruction at a time.
// Every row, and a straight run longer than a block, must end with the same register
// block (counters, load register and stop cause included) and the same memory either way.
TEST_P(InstructionTable, SingleStepsEndWhereOneRunEnds) {
  const bool little = GetParam();
  // A copy of its own, so that the long program below can be added for this test alone. The rows'
  // expected values are not used here: what one run leaves behind is the expectation.
  std::vector<insn_case> cases = insn_cases();
  insn_case long_run = {.name = "200 loads and uses, some misaligned"};
  // Gives 200 words and, with the SLEEP, 201 instructions. The load steps R2 on when i is a
  // multiple of 3, which happens 34 times from 0 to 99, so R2 ends at 0x2000 + 34 * 4 = 0x2088.
  // The ADD follows for odd i, 50 times. The two periods differ, so both kinds of load meet both
  // kinds of follower.
  for (int i = 0; i < 100; i++) {
    long_run.code.push_back(i % 3 ? 0x6122 : 0x6126);   // MOV.L @R2,R1 or MOV.L @R2+,R1
    long_run.code.push_back(i % 2 ? 0x7101 : 0x0009);   // ADD #1,R1 (a stall) or NOP
  }
  long_run.before = {{R2, 0x2000}};
  cases.push_back(long_run);
  for (const insn_case &c : cases) {
    SCOPED_TRACE(c.name);
    sim_harness h;
    load_case(h, c, little);
    h.run();
    // Copied out before the machine is loaded again, because there is only one simulated machine
    // and the second load overwrites what the run left.
    std::vector<uint32_t> run_regs;
    for (int r = 0; r < SH_SIM_WORD_COUNT; r++) run_regs.push_back(h.reg(r));
    std::vector<uint32_t> run_memory;
    // Covers the rows' data around 0x2000 and 0x3000 and the vector code at 0x3100. A store
    // outside 0x2000 to 0x31FF would not be compared, so a new row should keep its data inside or
    // this range must grow, here and in the loop below.
    for (uint32_t a = 0x2000; a < 0x3200; a += 4) run_memory.push_back(h.peek(a, 4));

    // The whole load is repeated, not just the PC: registers, flags and memory have to start as
    // they did for the run, and the counters add up over the steps, so they must start again as
    // well.
    load_case(h, c, little);
    // As many steps as the run counted instructions (a branch and its slot are one).
    for (uint32_t i = 0; i < run_regs[SH_SIM_INSTRUCTIONS]; i++) h.step();
    // The last step is the instruction that stopped the run, since that one is counted too. This
    // is why the stop cause can be compared along with the rest: for NOP and 0xFFFF the first step
    // ends normally and the second leaves SIGILL, as the run did. One step too few would leave the
    // cause of an ordinary step.
    for (int r = 0; r < SH_SIM_WORD_COUNT; r++) {
      // The two passes may fall on either side of a full second, so this word can differ without
      // any difference in the simulation.
      if (r == SH_SIM_REAL_TIME) continue;   // whole seconds of the host's clock
      EXPECT_EQ(h.reg(r), run_regs[r]) << "register word " << r;
    }
    // The address and the index advance together, one entry for four bytes, in the order the
    // values were saved: 0x3100 is entry 0x1100 / 4 = 1088. Start and step must match the loop
    // that filled run_memory.
    for (uint32_t a = 0x2000, i = 0; a < 0x3200; a += 4, i++)
      EXPECT_EQ(h.peek(a, 4), run_memory[i]) << "memory at " << std::hex << a;
  }
}

// Runs both tests once for each byte order, four tests in all. The function replaces the numeric
// suffix with a readable one, so a single order can be picked by name, as in
// ByteOrders/InstructionTable.SingleStepsEndWhereOneRunEnds/Little. The names it returns must be
// different for each value.
INSTANTIATE_TEST_SUITE_P(ByteOrders, InstructionTable, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Little" : "Big"; });
