// sim/translate.h: the block translator, which writes host code for hot decoded blocks
// (not for other folders).
//
// Translated code does what the interpreter's handlers do for the same ops, with the
// guest registers held in host registers.  At a block's end it makes the block's counts
// itself and goes on into the next block (written on, or linked once translated);
// anything out of the ordinary (an instruction it does not translate, a memory
// access outside memory or over decoded code, a stop cause set, the host's quit poll
// falling due, a successor not yet translated) leaves the code for the interpreter at the
// op where the interpreter takes over, with every register written back.
#pragma once

#include <atomic>
#include <cstdint>

#include "sim/sh_blocks.h"

// What the run loop and translated code share while the code runs.  The counters are the
// run loop's own, copied in before and out after; the instructions are what the quit
// poll's countdown went down by (every block's end takes its instructions off it).
struct sh_jit_frame {
  uint32_t *regs;               // the register block
  uint8_t *memory;
  const uint8_t *code_map;      // a byte per halfword of memory: 1 when decoded
  uint32_t npc;                 // the next PC, as the run loop's
  uint32_t stalls;
  uint32_t misaligned;
  uint32_t cycles;              // the extra cycles of taken branches
  uint32_t prev_load;
  int32_t poll_countdown;       // instructions to the host's next quit poll
  uint32_t t_bit, q_bit, m_bit; // SR's T, Q and M while translated code runs (0 or 1)
  uint8_t *link;                // set on leaving for want of a linked successor
};

// What a translation is made for.
struct sh_translate_env {
  bool little;                  // the simulated byte order
  uint32_t bmask;               // the memory size less one
  uint32_t generation;          // the block cache's generation
  const sh_block_ref *blocks;   // the block table: blocks to go on into, computed jumps
  uint32_t block_table_mask;    // entries of the block table less one
  const std::atomic<int> *stop_cause;
};

// True when this host has a translator and its code memory could be had (made on the
// first call).
bool sh_translator_ready ();

// Host code for the block "ref" (decoded, of generation env.generation), or null when its
// first op is not translated.  Sets "full" (and returns null) when the code memory has no
// room left: the caller then forgets every block.
const void *sh_translate_block (const sh_block_ref &ref, const sh_translate_env &env,
                                bool &full);

// Runs translated code from "code" until it leaves.  Returns the op the run loop goes on
// with, or null: the loop goes to the block at frame->npc (the current block's counts
// already made).
const sh_op *sh_translated_run (sh_jit_frame *frame, const void *code);

// Makes the jump at "link" (from a frame's link) go to "code" from now on.
void sh_translate_link (uint8_t *link, const void *code);
