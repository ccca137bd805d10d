// sim/sh_registers.h: the SH register numbering shared by the debugger and the simulator.
//
// The debugger numbers the SH registers 0-58; the simulator's register block uses the same
// numbers for its first 59 words, so a register entry indexes the block directly.  Words
// 59-66 of the block are the simulator's own run counters and stop cause.  Execution
// control includes this header for the register numbers; nothing here depends on the
// simulator.
#pragma once

enum sh_register_number {
  SH_REG_R0 = 0,          // R0-R15 are 0-15; R15 is the stack pointer
  SH_REG_R15 = 15,
  SH_REG_SP = 15,
  SH_REG_PC = 16,
  SH_REG_PR = 17,
  SH_REG_GBR = 18,
  SH_REG_VBR = 19,
  SH_REG_MACH = 20,
  SH_REG_MACL = 21,
  SH_REG_SR = 22,
  SH_REG_FPUL = 23,
  SH_REG_FPSCR = 24,
  SH_REG_FR0 = 25,        // FR0-FR15 are 25-40, single-precision bit patterns
  SH_REG_FR15 = 40,
  SH_REG_SSR = 41,
  SH_REG_SPC = 42,
  SH_REG_BANK0_R0 = 43,   // bank 0's R0-R7 while bank 1 is live: 43-50
  SH_REG_BANK1_R0 = 51,   // bank 1's R0-R7 while bank 0 is live: 51-58
  SH_REG_DEBUGGER_COUNT = 59,  // registers the debugger knows

  // The simulator's own words after the debugger's registers.
  SH_SIM_REAL_TIME = 59,      // elapsed real time of all runs, seconds
  SH_SIM_STALLS = 60,         // pipeline stalls
  SH_SIM_MISALIGNED = 61,     // memory accesses counted as misaligned
  SH_SIM_CYCLES = 62,
  SH_SIM_INSTRUCTIONS = 63,
  SH_SIM_PREV_LOAD_REG = 64,  // register loaded by the last instruction of the last run
  SH_SIM_CUR_LOAD_REG = 65,   // register being loaded by the current instruction
  SH_SIM_STOP_CAUSE = 66,
  SH_SIM_WORD_COUNT = 67,     // words in the simulator's register block
};

// Bits of SR.
enum sh_sr_bit : unsigned {
  SH_SR_T = 1u << 0,
  SH_SR_S = 1u << 1,
  SH_SR_Q = 1u << 8,
  SH_SR_M = 1u << 9,
  SH_SR_BL = 1u << 28,
  SH_SR_RB = 1u << 29,
  SH_SR_MD = 1u << 30,
};

// The load-register words hold this when no register is being loaded.
constexpr unsigned SH_NO_LOAD_REG = 30;
