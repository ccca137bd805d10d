// sim/sh_blocks.h: the interpreter's decoded blocks, as the run loop and the block
// translator share them (not for other folders).
//
// A block is a straight run of decoded instructions (sim/interp.cpp says where one ends);
// each instruction is one op, and every block ends in one of the loop's own end ops.  The
// translator reads the ops of a hot block and writes host code that does what they do.
#pragma once

#include <cstdint>

#include "sim/sh_kinds.h"

// One decoded instruction, or one of the loop's own ops (the fetch fault before an
// instruction fetched outside memory, and the block's end).
struct sh_op {
  const void *handler;     // the handler in the loop that decoded it
  uint8_t index;           // the handler's index: a kind, or one of the loop's ops below
  uint32_t pc;             // the PC its handler sees (a slot: its branch's address)
  uint16_t insn;           // the instruction word
  uint8_t n, m;            // bits 8-11 and 4-7 of the word
  uint16_t seq;            // instructions of the block up to and including this one
  uint8_t stalls;          // stalls of the block so far, less the entry checks
  uint8_t misaligned;      // misaligned accesses of the block so far
  uint8_t load_after;      // the register loaded, as the next instruction sees it
  uint8_t entry;           // bit 0: entry check e0 made so far; bit 1: e1
  uint8_t e0, e1;          // registers compared with the load before the block
  bool in_slot;            // a delay slot: the next PC is the branch's target
};

// Delayed branches: the next word runs in their slot.
inline bool sh_kind_delayed (int kind) {
  switch (kind) {
  case SH_KIND_BRAF: case SH_KIND_BSRF: case SH_KIND_RTS: case SH_KIND_RTE:
  case SH_KIND_JMP: case SH_KIND_JSR: case SH_KIND_BRA: case SH_KIND_BSR:
  case SH_KIND_BT_S: case SH_KIND_BF_S:
    return true;
  default:
    return false;
  }
}

// "load_after" of an instruction that loaded nothing and ran first in its run: the load
// register the run started with still counts (the register block's "current load").
constexpr uint8_t SH_KEEP_LOAD = 0xFE;

// A block in the cache's table, by start address.
struct sh_block_ref {
  uint32_t pc;             // the start address
  uint32_t generation;     // valid while it equals the cache's
  uint32_t fall;           // the address after the block's last instruction
  uint32_t count;          // instructions the block counts when it runs to its end
  const sh_op *ops;        // the first op
  const void *code;        // its translation, or null
  uint32_t entries;        // times the run loop entered it untranslated
};

// The handler indexes of the loop's own ops, after the kinds'.
enum : int {
  SH_OP_FETCH_FAULT = SH_KIND_END,   // the next instruction was fetched outside memory
  SH_OP_SLOT_ILLEGAL,                // an instruction refused in a delay slot
  // The block ran to its end; one op per kind of end: after no branch, a conditional
  // branch, a conditional delayed branch, a jump, a call, a return.
  SH_OP_END,
  SH_OP_END_COND,
  SH_OP_END_COND_DELAYED,
  SH_OP_END_JUMP,
  SH_OP_END_CALL,
  SH_OP_END_RETURN,
  SH_OP_HANDLERS
};

