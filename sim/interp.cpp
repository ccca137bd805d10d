// sim/interp.cpp: the SH interpreter: decode table, decoded-instruction cache, run loop
// and the instruction set.
//
// Divisions: the decode and mark tables; the instruction helpers; the decoded-instruction
// cache (blocks, their counts, invalidation); translation; the run loop (one
// instantiation per byte order and profiling); `shsim_run`, which brackets a run with the
// signal handlers, the clock and the counters.
//
// The loop keeps PC, the next PC, the masks and the counters in locals and writes them
// back at the end of the run.  Instructions are decoded once into blocks (see the cache's
// division); each op jumps straight to the next op's handler, and the counting, the
// host's quit poll (every 1001 instructions) and the check for a stop are made once per
// block.  A block entered often is translated to host code (sim/translate.h), which then
// runs it and the blocks after it until something needs the loop.  No allocation or
// indirect call happens on the way except for traps, the serial port, the profile, the
// quit poll, translated code and the decoding or translating of a block not yet cached.
#include <bit>
#include <cmath>
#include <csignal>
#include <cstring>
#include <ctime>

#include "sim/sh_blocks.h"
#include "sim/sh_kinds.h"
#include "sim/sim_internal.h"
#include "sim/translate.h"

// ---------------------------------------------------------------------------------------
// Decode and mark tables

struct sh_kind_row {
  const char *name;
  const char *pattern;
  unsigned char marks;
};

static const sh_kind_row sh_kind_rows[] = {
  {"ILLEGAL", "", 0},
#define SH_KIND_ROW(name, pattern, marks) {#name, pattern, (unsigned char)(marks)},
  SH_KIND_LIST(SH_KIND_ROW)
#undef SH_KIND_ROW
};
static_assert(std::size(sh_kind_rows) == SH_KIND_END);   // ORDER SHKIND

static unsigned char sh_decode_table[65536];   // kind of every instruction word
static bool sh_tables_built;

// Fills the decode table from the kind list: every word matching a kind's fixed bits gets
// that kind's number.  Patterns do not overlap, so the order of filling does not matter.
static void sh_build_tables () {
  if (sh_tables_built) return;
  for (int kind = 1; kind < SH_KIND_END; kind++) {
    const char *p = sh_kind_rows[kind].pattern;
    unsigned mask = 0, value = 0;
    for (int bit = 0; bit < 16; bit++) {
      mask <<= 1;
      value <<= 1;
      if (p[bit] == '0' || p[bit] == '1') mask |= 1;
      if (p[bit] == '1') value |= 1;
    }
    // Walk the words of this pattern only: the free bits count through all values.
    unsigned free_bits = ~mask & 0xFFFF;
    unsigned sub = 0;
    do {
      sh_decode_table[value | sub] = (unsigned char)kind;
      sub = (sub - free_bits) & free_bits;
    } while (sub != 0);
  }
  sh_tables_built = true;
}

int shsim_decode_kind (unsigned word) {
  sh_build_tables();
  return sh_decode_table[word & 0xFFFF];
}

const char *shsim_kind_name (int kind) {
  if (kind < 0 || kind >= SH_KIND_END) return "?";
  return sh_kind_rows[kind].name;
}

// ---------------------------------------------------------------------------------------
// Instruction helpers

static inline uint32_t sext8 (uint32_t v) { return (uint32_t)(int32_t)(int8_t)v; }
static inline uint32_t sext16 (uint32_t v) { return (uint32_t)(int32_t)(int16_t)v; }
static inline uint32_t sext12 (uint32_t v) {
  return (v & 0x800) ? (v | 0xFFFFF000u) : (v & 0xFFF);
}

// The live register bank: 1 when SR.MD and SR.RB are both set.
static inline int sh_live_bank (uint32_t sr) {
  return ((sr & SH_SR_MD) && (sr & SH_SR_RB)) ? 1 : 0;
}

// Writes a new SR; when the live bank changes, R0-R7 go to the old bank's save area and
// come from the new bank's.
static inline void sh_set_sr (uint32_t *R, uint32_t value) {
  int old_bank = sh_live_bank(R[SH_REG_SR]);
  int new_bank = sh_live_bank(value);
  if (old_bank != new_bank) {
    uint32_t *old_area = R + SH_REG_BANK0_R0 + 8 * old_bank;
    uint32_t *new_area = R + SH_REG_BANK0_R0 + 8 * new_bank;
    memcpy(old_area, R, 8 * sizeof *R);
    memcpy(R, new_area, 8 * sizeof *R);
  }
  R[SH_REG_SR] = value;
}

// The word holding register "b" of the bank that is not live (the Rn_BANK operands):
// save area 0 when SR.RB is set, save area 1 when it is clear.
static inline uint32_t &sh_other_bank (uint32_t *R, unsigned b) {
  unsigned base = (R[SH_REG_SR] & SH_SR_RB) ? SH_REG_BANK0_R0 : SH_REG_BANK1_R0;
  return R[base + (b & 7)];
}

static inline float sh_f (const uint32_t *R, unsigned i) {
  return std::bit_cast<float>(R[SH_REG_FR0 + i]);
}

// Truncation toward zero; NaN gives 0x80000000, values beyond the int range saturate.
static inline uint32_t sh_ftrc (float f) {
  if (std::isnan(f)) return 0x80000000u;
  if (f >= 2147483648.0f) return 0x7FFFFFFFu;
  if (f <= -2147483648.0f) return 0x80000000u;
  return (uint32_t)(int32_t)f;
}

template <bool Little>
static inline uint32_t sh_load16 (const uint8_t *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap16(v);
  return v;
}

template <bool Little>
static inline uint32_t sh_load32 (const uint8_t *p) {
  uint32_t v;
  memcpy(&v, p, 4);
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap32(v);
  return v;
}

template <bool Little>
static inline void sh_store16 (uint8_t *p, uint32_t value) {
  uint16_t v = (uint16_t)value;
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap16(v);
  memcpy(p, &v, 2);
}

template <bool Little>
static inline void sh_store32 (uint8_t *p, uint32_t value) {
  uint32_t v = value;
  if constexpr ((std::endian::native == std::endian::little) != Little) v = __builtin_bswap32(v);
  memcpy(p, &v, 4);
}

static inline void sh_bus_error () {
  shsim_live_stop_cause.store(SHSIM_SIGBUS, std::memory_order_relaxed);
}


// ---------------------------------------------------------------------------------------
// The decoded-instruction cache
//
// A run executes blocks: straight runs of decoded instructions, each ending at a branch
// (after its delay slot), a conditional branch, a trap, SLEEP, MAC.L, an illegal word, the
// end of memory or SH_BLOCK_GROUPS instructions.  A block is decoded once and kept under
// its start address; one "single" block of exactly one instruction (and its slot) is kept
// besides, for the places where the run must be able to stop after any instruction: a
// single step, profiling, and the host's quit poll.
//
// The counts of a block are fixed when it is decoded: the instructions, the pipeline
// stalls between its own instructions and the misaligned accesses (which depend on the
// instructions' addresses only).  Only the stalls of its first instruction (and that
// one's slot) depend on the instruction before the block; those registers are kept as
// "entry checks".  Every decoded op also carries the counts of the block up to and
// including itself, so a block that must stop early (a bus error, a store into decoded
// code, a conditional delayed branch not taken) adds exactly what ran.
//
// Every decoded halfword of memory has its byte in "code_map".  A store into a marked
// halfword (by the program, the trap handler, the debugger or a load) forgets every
// block; so do a new memory and a change of byte order or of profiling (the blocks hold
// the handler addresses of one instantiation of the run loop).

constexpr int SH_BLOCK_GROUPS = 64;               // instructions a block holds at most
constexpr int SH_BLOCK_OPS = 2 * SH_BLOCK_GROUPS + 3;
constexpr uint32_t SH_BLOCK_TABLE = 4096;        // blocks kept, by start address
constexpr uint32_t SH_CACHE_OPS = 1u << 15;       // decoded ops kept in all

struct sh_code_cache {
  const void *const *owner;            // the handler table of the loop that decoded
  uint32_t generation;                 // 0 before the first block
  std::vector<sh_block_ref> blocks;    // SH_BLOCK_TABLE entries, by (pc >> 1)
  std::vector<sh_block_ref> singles;   // the same for one-instruction blocks
  std::vector<sh_op> ops;              // SH_CACHE_OPS ops
  uint32_t used;                       // ops given to blocks of this generation
  std::vector<uint8_t> code_map;       // a byte per halfword of memory: 1 when decoded
  std::vector<uint32_t> marked;        // the halfwords marked 1
};

static sh_code_cache sh_cache;

// Forgets every block: a new generation, all ops free, no halfword marked.
void shsim_forget_code () {
  sh_code_cache &c = sh_cache;
  for (uint32_t i : c.marked) c.code_map[i] = 0;
  c.marked.clear();
  c.used = 0;
  if (++c.generation == 0) {   // wrapped: entries of generation 0 would look valid
    for (sh_block_ref &r : c.blocks) r.generation = 0;
    for (sh_block_ref &r : c.singles) r.generation = 0;
    c.generation = 1;
  }
}

// True when a halfword of memory offsets "from" to "to" (inclusive) was decoded.
static bool sh_code_marked (uint32_t from, uint32_t to) {
  const std::vector<uint8_t> &map = sh_cache.code_map;
  for (uint32_t h = from >> 1, last = to >> 1; h <= last && h < map.size(); h++)
    if (map[h]) return true;
  return false;
}

void shsim_code_written (uint32_t address, uint32_t length) {
  const uint32_t size = shsim_machine().memory_size;
  if (sh_cache.marked.empty() || length == 0 || size == 0) return;
  if (sh_cache.code_map.size() != (size >> 1) + 2 || length >= size) {
    shsim_forget_code();
    return;
  }
  uint32_t at = address & (size - 1);
  uint32_t end = at + length - 1;   // at most 2 * size - 2: no overflow
  bool hit = end < size ? sh_code_marked(at, end)
                        : sh_code_marked(at, size - 1) || sh_code_marked(0, end - size);
  if (hit) shsim_forget_code();
}

// Makes the cache fit a run of the loop whose handler table is "owner" on memory of
// "size" bytes: blocks of another loop or memory size are forgotten.
static void sh_cache_prepare (const void *const *owner, uint32_t size) {
  sh_code_cache &c = sh_cache;
  if (c.blocks.empty()) {
    c.blocks.assign(SH_BLOCK_TABLE, sh_block_ref{});
    c.singles.assign(SH_BLOCK_TABLE, sh_block_ref{});
    c.ops.assign(SH_CACHE_OPS, sh_op{});
  }
  if (c.code_map.size() != (size >> 1) + 2) {
    c.marked.clear();
    c.code_map.assign((size >> 1) + 2, 0);
    shsim_forget_code();
  }
  if (c.owner != owner) {
    shsim_forget_code();
    c.owner = owner;
  }
  if (c.generation == 0) shsim_forget_code();
}

// Marks the halfword at memory offset "at" decoded.
static void sh_mark_code (uint32_t at) {
  sh_code_cache &c = sh_cache;
  uint32_t h = at >> 1;
  if (c.code_map[h]) return;
  c.code_map[h] = 1;
  c.marked.push_back(h);
}

// Kinds that end a block after themselves: they may change the next PC or stop the run.
static bool sh_kind_ends_block (int kind) {
  switch (kind) {
  case SH_KIND_ILLEGAL: case SH_KIND_BT: case SH_KIND_BF: case SH_KIND_SLEEP:
  case SH_KIND_TRAPA: case SH_KIND_MAC_L:
    return true;
  default:
    return false;
  }
}

// Kinds refused in a delay slot (an illegal slot instruction, after their marks are
// counted): every branch, SLEEP and TRAPA.  That also keeps a branch in its own slot
// from looping.
static bool sh_kind_slot_illegal (int kind) {
  return sh_kind_delayed(kind) || kind == SH_KIND_BT || kind == SH_KIND_BF ||
         kind == SH_KIND_SLEEP || kind == SH_KIND_TRAPA;
}

// The end op of a block whose last instruction is of "kind".
static int sh_end_op (int kind) {
  switch (kind) {
  case SH_KIND_BT: case SH_KIND_BF: return SH_OP_END_COND;
  case SH_KIND_BT_S: case SH_KIND_BF_S: return SH_OP_END_COND_DELAYED;
  case SH_KIND_BRA: case SH_KIND_BRAF: case SH_KIND_JMP: return SH_OP_END_JUMP;
  case SH_KIND_BSR: case SH_KIND_BSRF: case SH_KIND_JSR: return SH_OP_END_CALL;
  case SH_KIND_RTS: case SH_KIND_RTE: return SH_OP_END_RETURN;
  default: return SH_OP_END;
  }
}

// The counts of a block while it is decoded, in the order the run loop makes them.
struct sh_block_counts {
  int groups = 0;          // instructions so far (a branch and its slot count one)
  int stalls = 0;
  int misaligned = 0;
  int prev = -1;           // the load the instruction sees; -1: the one before the block
  int cur = 0;             // the load it makes
  uint8_t entry = 0;
  uint8_t e0 = 0, e1 = 0;
};

// Counts the marks of "kind" (word "insn", run with PC "pc") into "k" and fills the op's
// counts from them.
static void sh_count_marks (sh_block_counts &k, int kind, unsigned insn, uint32_t pc,
                            sh_op &op) {
  unsigned marks = sh_kind_rows[kind].marks;
  int reg = (marks & ST_N) ? (int)((insn >> 8) & 15) : (marks & ST_M) ? (int)((insn >> 4) & 15) : -1;
  if (reg >= 0) {
    if (k.prev >= 0) {
      k.stalls += reg == k.prev;
    } else if (!(k.entry & 1)) {
      k.e0 = (uint8_t)reg;
      k.entry |= 1;
    } else {
      k.e1 = (uint8_t)reg;
      k.entry |= 2;
    }
  }
  if (marks & LD_N) k.cur = (int)((insn >> 8) & 15);
  else if (marks & LD_0) k.cur = 0;
  if (marks & MIS) k.misaligned += (pc >> 1) & 1;
  op.seq = (uint16_t)k.groups;
  op.stalls = (uint8_t)k.stalls;
  op.misaligned = (uint8_t)k.misaligned;
  op.load_after = (uint8_t)k.cur;
  op.entry = k.entry;
  op.e0 = k.e0;
  op.e1 = k.e1;
}

// Decodes the block at "pc" into "ref" (at most one instruction when "single") with the
// handlers of the loop that will run it; memory is "mem", its word mask "wmask".
template <bool Little>
static void sh_decode_block (sh_block_ref &ref, uint32_t pc, bool single,
                             const void *const *handlers, const uint8_t *mem, uint32_t wmask) {
  sh_code_cache &c = sh_cache;
  if (c.used + SH_BLOCK_OPS > c.ops.size()) shsim_forget_code();
  sh_op *const first = &c.ops[c.used];
  sh_op *o = first;
  sh_block_counts k;
  // Only a single block can be a run's first: its instruction keeps the run's load
  // register when it loads nothing; after any step the register is cleared.
  k.cur = single ? SH_KEEP_LOAD : (int)SH_NO_LOAD_REG;
  const int limit = single ? 1 : SH_BLOCK_GROUPS;
  uint32_t a = pc;

  // Appends the op of "kind" (or a loop op) for the word at "at", run with PC "run_pc".
  auto emit = [&](int handler, int kind, uint32_t run_pc, unsigned insn, bool in_slot) {
    o->handler = handlers[handler];
    o->index = (uint8_t)handler;
    o->pc = run_pc;
    o->insn = (uint16_t)insn;
    o->n = (uint8_t)((insn >> 8) & 15);
    o->m = (uint8_t)((insn >> 4) & 15);
    o->in_slot = in_slot;
    sh_count_marks(k, kind, insn, run_pc, *o);
    o++;
  };
  // Fetches the word at "at" (marking it decoded); a fetch outside memory first gets the
  // fault op, as the interpreter's fetch raises the bus error before the instruction runs.
  auto fetch = [&](uint32_t at) -> unsigned {
    if (at & ~wmask) emit(SH_OP_FETCH_FAULT, SH_KIND_ILLEGAL, at, 0, false);
    sh_mark_code(at & wmask);
    return sh_load16<Little>(mem + (at & wmask));
  };

  uint32_t fall = pc;
  int last_kind = SH_KIND_ILLEGAL;
  for (;;) {
    if (k.groups > 0) {   // the step between two instructions
      if ((a & ~wmask) || k.groups == limit) break;   // a fetch fault starts a block
      k.prev = k.cur;
      k.cur = SH_NO_LOAD_REG;
    }
    unsigned insn = fetch(a);
    int kind = sh_decode_table[insn];
    last_kind = kind;
    k.groups++;
    emit(kind, kind, a, insn, false);
    fall = a + 2;
    if (sh_kind_delayed(kind)) {
      unsigned slot = fetch(a + 2);
      int slot_kind = sh_decode_table[slot];
      emit(sh_kind_slot_illegal(slot_kind) ? SH_OP_SLOT_ILLEGAL : slot_kind, slot_kind, a, slot,
           true);
      break;
    }
    if (sh_kind_ends_block(kind)) break;
    a += 2;
  }
  emit(sh_end_op(last_kind), SH_KIND_ILLEGAL, fall, 0, false);
  ref.pc = pc;
  ref.generation = c.generation;
  ref.fall = fall;
  ref.count = (uint32_t)k.groups;
  ref.ops = first;
  ref.code = nullptr;
  ref.entries = 0;
  c.used += (uint32_t)(o - first);
}

// ---------------------------------------------------------------------------------------
// Translation: a block entered this many times is translated (0: never).

constexpr int SH_TRANSLATE_AFTER = 16;
static int sh_translation_threshold = SH_TRANSLATE_AFTER;

void shsim_set_translation_threshold_for_test (int threshold) {
  sh_translation_threshold = threshold < 0 ? SH_TRANSLATE_AFTER : threshold;
}

bool shsim_translation_available () {
  return sh_translator_ready();
}

// ---------------------------------------------------------------------------------------
// The run loop

// One run of the interpreter on "m" in byte order "Little".  The stop cause is already
// set for this run (SIGTRAP for a single step, else 0).  "Profile" is true when samples
// are taken; without it the cycles are not counted per instruction but made at the end
// from the instructions and the extra cycles of taken branches, which is the same sum.
//
// The loop runs the cached blocks (above): each op's handler ends by jumping straight to
// the next op's handler; the block's end adds the block's counts, polls the host, takes
// the profile's sample and looks for a stop.  A run's first block, every block while
// profiling and a block that would pass the host's next quit poll are single blocks, so
// those happen after exactly the instruction they always followed.
template <bool Little, bool Profile>
static void sh_run_loop (shsim_state &m) {
  uint32_t *const R = m.regs;
  uint8_t *const mem = m.memory;
  const uint32_t bmask = m.memory_size - 1;
  const uint32_t wmask = bmask & ~1u;
  const uint32_t lmask = bmask & ~3u;
  const uint32_t freq = m.profile_frequency;
  sim_host_services *const host = m.host;
  const bool polls = host->poll_quit != nullptr;
  // Profiling runs every block one instruction at a time: nothing is translated.
  const bool translating = !Profile && sh_translation_threshold > 0;

  uint32_t pc = R[SH_REG_PC];
  uint32_t npc = pc;
  uint32_t target = 0;
  uint32_t instructions = 0, cycles = 0, stalls = 0, misaligned = 0;
  int poll_countdown = 0;
  uint32_t prev_load = R[SH_SIM_PREV_LOAD_REG];
  uint32_t entry_cur = R[SH_SIM_CUR_LOAD_REG];   // the run's load register, for its first
  bool leave = false;   // the block stops after the current op (bus error, code written)

  // The handlers, by kind, then the loop's own ops.
  static const void *const handlers[256] = {
    &&k_ILLEGAL,
#define SH_KIND_LABEL(name, pattern, marks) &&k_##name,
    SH_KIND_LIST(SH_KIND_LABEL)
#undef SH_KIND_LABEL
    &&op_fetch_fault, &&slot_illegal, &&op_end, &&op_end_cond, &&op_end_cond_delayed,
    &&op_end_jump, &&op_end_call, &&op_end_return,   // ORDER SHOP
  };
  static_assert(SH_OP_HANDLERS == SH_KIND_END + 8);
  sh_cache_prepare(handlers, m.memory_size);
  sh_code_cache &cache = sh_cache;
  const uint8_t *const code_map = cache.code_map.data();
  sh_block_ref *const blocks = cache.blocks.data();
  sh_block_ref *const singles = cache.singles.data();
  sh_block_ref *jit_block = nullptr;   // the block translated or run translated
  // Filled on each entry into translated code: a run of single steps never needs it.
  sh_jit_frame jit;

  // Memory access: the address is masked to its size's alignment inside memory; any bit
  // outside the mask is a bus error, but the access is still made at the masked offset.
  // A store into a decoded halfword forgets the cached blocks; either stops the block.
  auto rd8 = [&](uint32_t a) -> uint32_t {
    if (a & ~bmask) [[unlikely]] { sh_bus_error(); leave = true; }
    return mem[a & bmask];
  };
  auto rd16 = [&](uint32_t a) -> uint32_t {
    if (a & ~wmask) [[unlikely]] { sh_bus_error(); leave = true; }
    return sh_load16<Little>(mem + (a & wmask));
  };
  auto rd32 = [&](uint32_t a) -> uint32_t {
    if (a & ~lmask) [[unlikely]] { sh_bus_error(); leave = true; }
    return sh_load32<Little>(mem + (a & lmask));
  };
  auto wrote_code = [&](uint32_t at, bool two_halfwords) {
    uint16_t both;
    memcpy(&both, code_map + (at >> 1), 2);   // the map has bytes past the last halfword
    if (two_halfwords ? both != 0 : code_map[at >> 1] != 0) [[unlikely]] {
      shsim_forget_code();
      leave = true;
    }
  };
  // A byte store above 0x05000000 (signed) goes to the serial port first; "v" is the whole
  // source value, which the port compares with a carriage return.
  auto wr8 = [&](uint32_t a, uint32_t v) {
    if ((int32_t)a > 0x05000000) [[unlikely]] shsim_serial_port_access(a, 1, v);
    if (a & ~bmask) [[unlikely]] { sh_bus_error(); leave = true; }
    mem[a & bmask] = (uint8_t)v;
    wrote_code(a & bmask, false);
  };
  auto wr16 = [&](uint32_t a, uint32_t v) {
    if (a & ~wmask) [[unlikely]] { sh_bus_error(); leave = true; }
    sh_store16<Little>(mem + (a & wmask), v);
    wrote_code(a & wmask, false);
  };
  auto wr32 = [&](uint32_t a, uint32_t v) {
    if (a & ~lmask) [[unlikely]] { sh_bus_error(); leave = true; }
    sh_store32<Little>(mem + (a & lmask), v);
    wrote_code(a & lmask, true);
  };
  auto T = [&]() -> uint32_t { return R[SH_REG_SR] & 1u; };
  auto setT = [&](bool t) { R[SH_REG_SR] = (R[SH_REG_SR] & ~1u) | (t ? 1u : 0u); };
  auto setF = [&](unsigned n, float f) { R[SH_REG_FR0 + n] = std::bit_cast<uint32_t>(f); };
  auto sample = [&]() {
    R[SH_SIM_CYCLES] += freq;
    cycles -= freq;
    uint32_t slot = pc >> 2;
    if (slot < m.histogram.size() && m.histogram[slot] <= 64999) m.histogram[slot]++;
  };

  // Threaded dispatch: every handler ends in its own jump to the next op's handler, so
  // each handler's jump is predicted on its own.  NEXT is that jump.
  const sh_op *op = nullptr;
  bool single = true;   // the run's first block
#define DISPATCH() goto *op->handler
#define NEXT                                                                                \
  do {                                                                                      \
    op++;                                                                                   \
    DISPATCH();                                                                             \
  } while (0)
  // The same after a memory access, which may stop the block.
#define NEXT_M                                                                              \
  do {                                                                                      \
    if (leave) [[unlikely]] goto cut;                                                       \
    op++;                                                                                   \
    DISPATCH();                                                                             \
  } while (0)

  // Goes to the block at "pc": the cached one, or decoded now.
#define GO_TO_BLOCK()                                                                       \
  do {                                                                                      \
    sh_block_ref *r_ = &blocks[(pc >> 1) & (SH_BLOCK_TABLE - 1)];                           \
    if (!single) {                                                                          \
      if (r_->pc != pc || r_->generation != cache.generation) [[unlikely]]                  \
        sh_decode_block<Little>(*r_, pc, false, handlers, mem, wmask);                      \
      if (polls && (int)r_->count > poll_countdown) {                                       \
        single = true;                                                                      \
      } else if (r_->code) {                                                                \
        jit_block = r_;                                                                     \
        goto run_translated;                                                                \
      } else if (translating && ++r_->entries == (uint32_t)sh_translation_threshold) {      \
        jit_block = r_;                                                                     \
        goto translate;                                                                     \
      }                                                                                     \
    }                                                                                       \
    if (single) {                                                                           \
      r_ = &singles[(pc >> 1) & (SH_BLOCK_TABLE - 1)];                                      \
      if (r_->pc != pc || r_->generation != cache.generation) [[unlikely]]                  \
        sh_decode_block<Little>(*r_, pc, true, handlers, mem, wmask);                       \
      single = Profile;                                                                     \
    }                                                                                       \
    npc = r_->fall;                                                                         \
    op = r_->ops;                                                                           \
    DISPATCH();                                                                             \
  } while (0)

  // After the block (or its part up to "op"), as after every instruction of the
  // interpreter: the counts, the next PC, the host's poll, the profile, the stop; then the
  // next block.  Each kind of block end has its own copy, so that its jump to the next
  // block is predicted on its own.
#define END_BLOCK()                                                                         \
  do {                                                                                      \
    const sh_op *e_ = op;                                                                   \
    instructions += e_->seq;                                                                \
    stalls += e_->stalls;                                                                   \
    if (e_->entry) [[unlikely]] {                                                           \
      if (e_->entry & 1) stalls += e_->e0 == prev_load;                                     \
      if (e_->entry & 2) stalls += e_->e1 == prev_load;                                     \
    }                                                                                       \
    misaligned += e_->misaligned;                                                           \
    prev_load = e_->load_after == SH_KEEP_LOAD ? entry_cur : e_->load_after;                \
    entry_cur = SH_NO_LOAD_REG;                                                             \
    pc = npc;                                                                               \
    if (polls) {                                                                            \
      poll_countdown -= e_->seq;                                                            \
      if (poll_countdown < 0) [[unlikely]] {                                                \
        poll_countdown = 1000;                                                              \
        if (host->poll_quit(host)) shsim_interrupt(1);                                      \
      }                                                                                     \
    }                                                                                       \
    if constexpr (Profile) {                                                                \
      cycles += e_->seq;                                                                    \
      if (cycles >= freq) [[unlikely]] sample();                                            \
    }                                                                                       \
    if (shsim_live_stop_cause.load(std::memory_order_relaxed) != 0) [[unlikely]] goto out;  \
    GO_TO_BLOCK();                                                                          \
  } while (0)

  GO_TO_BLOCK();

  // A hot block: translated now (its code then runs it), or the loop's own ops run it
  // when it cannot be.  With the code memory full, every block is forgotten and this one
  // decoded again, so that its words are marked decoded while it runs.
translate: {
    bool full = false;
    const sh_translate_env env = {Little, bmask, cache.generation, blocks, SH_BLOCK_TABLE - 1,
                                  &shsim_live_stop_cause};
    jit_block->code = sh_translate_block(*jit_block, env, full);
    if (full) {
      shsim_forget_code();
      GO_TO_BLOCK();
    }
    if (jit_block->code) goto run_translated;
    npc = jit_block->fall;
    op = jit_block->ops;
    DISPATCH();
  }

  // Runs translated code, which leaves with the op the loop goes on with, or for the
  // block at the next PC (the counts of the blocks it ran made).  A block left for want
  // of a link to its successor gets the link when the successor is translated.
run_translated: {
    jit.regs = R;
    jit.memory = mem;
    jit.code_map = code_map;
    jit.stalls = stalls;
    jit.misaligned = misaligned;
    jit.cycles = cycles;
    jit.prev_load = prev_load;
    const int32_t countdown = polls ? poll_countdown : INT32_MAX;
    jit.poll_countdown = countdown;
    jit.link = nullptr;
    const sh_op *next = sh_translated_run(&jit, jit_block->code);
    instructions += (uint32_t)(countdown - jit.poll_countdown);   // each block counts down
    stalls = jit.stalls;
    misaligned = jit.misaligned;
    cycles = jit.cycles;
    prev_load = jit.prev_load;
    if (polls) poll_countdown = jit.poll_countdown;
    if (next) {
      npc = jit.npc;
      op = next;
      DISPATCH();
    }
    pc = jit.npc;
    if (jit.link) {
      const sh_block_ref &t = blocks[(pc >> 1) & (SH_BLOCK_TABLE - 1)];
      if (t.pc == pc && t.generation == cache.generation && t.code)
        sh_translate_link(jit.link, t.code);
    }
    GO_TO_BLOCK();
  }

  // The handlers see their op's fields under the names of the instruction's parts.
#define pc ((uint32_t)op->pc)
#define insn ((uint32_t)op->insn)
#define n ((unsigned)op->n)
#define mr ((unsigned)op->m)
#define D4 (insn & 15u)
#define D8 (insn & 0xFFu)

      k_ILLEGAL:
        shsim_live_stop_cause.store(SHSIM_SIGILL, std::memory_order_relaxed);
        NEXT;

      // ---- 0000
      k_STC_SR: R[n] = R[SH_REG_SR]; NEXT;
      k_STC_GBR: R[n] = R[SH_REG_GBR]; NEXT;
      k_STC_VBR: R[n] = R[SH_REG_VBR]; NEXT;
      k_STC_SSR: R[n] = R[SH_REG_SSR]; NEXT;
      k_STC_SPC: R[n] = R[SH_REG_SPC]; NEXT;
      k_STC_R0_BANK: k_STC_R1_BANK: k_STC_R2_BANK:
      k_STC_R3_BANK: k_STC_R4_BANK: k_STC_R5_BANK:
      k_STC_R6_BANK: k_STC_R7_BANK:
        R[n] = sh_other_bank(R, mr);
        NEXT;
      k_PREF: NEXT;
      k_BRAF: target = pc + 4 + R[n]; goto delayed;
      k_BSRF:
        target = pc + 4 + R[n];
        R[SH_REG_PR] = pc + 4;
        goto delayed;
      k_MOVB_S_R0: wr8(R[0] + R[n], R[mr]); NEXT_M;
      k_MOVW_S_R0: wr16(R[0] + R[n], R[mr]); NEXT_M;
      k_MOVL_S_R0: wr32(R[0] + R[n], R[mr]); NEXT_M;
      k_MUL_L: R[SH_REG_MACL] = R[n] * R[mr]; NEXT;
      k_CLRS: R[SH_REG_SR] &= ~SH_SR_S; NEXT;
      k_CLRT: R[SH_REG_SR] &= ~SH_SR_T; NEXT;
      k_SETT: R[SH_REG_SR] |= SH_SR_T; NEXT;
      k_LDTLB: NEXT;   // no TLB: a no-operation
      k_SETS: R[SH_REG_SR] |= SH_SR_S; NEXT;
      k_CLRMAC: R[SH_REG_MACH] = R[SH_REG_MACL] = 0; NEXT;
      k_NOP: NEXT;
      k_DIV0U: R[SH_REG_SR] &= ~(SH_SR_M | SH_SR_Q | SH_SR_T); NEXT;
      k_MOVT: R[n] = T(); NEXT;
      k_STS_FPSCR: R[n] = R[SH_REG_FPSCR]; NEXT;
      k_STS_MACH: R[n] = R[SH_REG_MACH]; NEXT;
      k_STS_MACL: R[n] = R[SH_REG_MACL]; NEXT;
      k_STS_FPUL: R[n] = R[SH_REG_FPUL]; NEXT;
      k_STS_PR: R[n] = R[SH_REG_PR]; NEXT;
      k_SLEEP:
        npc = pc;
        shsim_trap(0xC3, R, mem, lmask, wmask, Little);
        NEXT;
      k_RTS: target = R[SH_REG_PR]; goto delayed;
      k_RTE:
        target = R[SH_REG_SPC];
        sh_set_sr(R, R[SH_REG_SSR]);
        goto delayed;
      k_MOVB_L_R0: R[n] = sext8(rd8(R[0] + R[mr])); NEXT_M;
      k_MOVW_L_R0: R[n] = sext16(rd16(R[0] + R[mr])); NEXT_M;
      k_MOVL_L_R0: R[n] = rd32(R[0] + R[mr]); NEXT_M;
      k_MAC_L:
        // Not executed: stops with SIGTRAP past the instruction, operands unchanged.
        shsim_trap(0xFF, R, mem, lmask, wmask, Little);
        NEXT;

      // ---- 0001, 0101
      k_MOVL_S_DISP: wr32(R[n] + (D4 << 2), R[mr]); NEXT_M;
      k_MOVL_L_DISP: R[n] = rd32(R[mr] + (D4 << 2)); NEXT_M;

      // ---- 0010
      k_MOVB_S: wr8(R[n], R[mr]); NEXT_M;
      k_MOVW_S: wr16(R[n], R[mr]); NEXT_M;
      k_MOVL_S: wr32(R[n], R[mr]); NEXT_M;
      k_MOVB_S_DEC: { uint32_t v = R[mr]; wr8(R[n] - 1, v); R[n] -= 1; NEXT_M; }
      k_MOVW_S_DEC: { uint32_t v = R[mr]; wr16(R[n] - 2, v); R[n] -= 2; NEXT_M; }
      k_MOVL_S_DEC: { uint32_t v = R[mr]; wr32(R[n] - 4, v); R[n] -= 4; NEXT_M; }
      k_DIV0S: {
        uint32_t q = R[n] >> 31, mm = R[mr] >> 31;
        uint32_t sr = R[SH_REG_SR] & ~(SH_SR_Q | SH_SR_M | SH_SR_T);
        R[SH_REG_SR] = sr | (q << 8) | (mm << 9) | (q ^ mm);
        NEXT;
      }
      k_TST: setT((R[n] & R[mr]) == 0); NEXT;
      k_AND: R[n] &= R[mr]; NEXT;
      k_XOR: R[n] ^= R[mr]; NEXT;
      k_OR: R[n] |= R[mr]; NEXT;
      k_CMP_STR: {
        uint32_t x = R[n] ^ R[mr];
        setT((x & 0xFF000000u) == 0 || (x & 0x00FF0000u) == 0 || (x & 0x0000FF00u) == 0 ||
             (x & 0x000000FFu) == 0);
        NEXT;
      }
      k_XTRCT: R[n] = (R[mr] << 16) | (R[n] >> 16); NEXT;
      k_MULU_W: R[SH_REG_MACL] = (R[n] & 0xFFFF) * (R[mr] & 0xFFFF); NEXT;
      k_MULS_W:
        R[SH_REG_MACL] = (uint32_t)((int32_t)(int16_t)R[n] * (int32_t)(int16_t)R[mr]);
        NEXT;

      // ---- 0011
      k_CMP_EQ: setT(R[n] == R[mr]); NEXT;
      k_CMP_HS: setT(R[n] >= R[mr]); NEXT;
      k_CMP_GE: setT((int32_t)R[n] >= (int32_t)R[mr]); NEXT;
      k_CMP_HI: setT(R[n] > R[mr]); NEXT;
      k_CMP_GT: setT((int32_t)R[n] > (int32_t)R[mr]); NEXT;
      k_DIV1: {
        // One step of the non-restoring division: Q and M choose subtract or add, the
        // carry out of that step and the old top bit give the new Q, T = (Q == M).
        uint32_t sr = R[SH_REG_SR];
        uint32_t old_q = (sr >> 8) & 1, mbit = (sr >> 9) & 1;
        uint32_t top = R[n] >> 31;
        uint32_t divisor = R[mr];
        uint32_t x = (R[n] << 1) | (sr & 1);
        uint32_t carry;
        if (old_q == mbit) {
          uint32_t r = x - divisor;
          carry = r > x;
          x = r;
        } else {
          uint32_t r = x + divisor;
          carry = r < x;
          x = r;
        }
        R[n] = x;
        uint32_t q = top ^ carry ^ mbit;
        sr = (sr & ~(SH_SR_Q | SH_SR_T)) | (q << 8) | (q == mbit ? 1u : 0u);
        R[SH_REG_SR] = sr;
        NEXT;
      }
      k_DMULU_L: {
        uint64_t p = (uint64_t)R[n] * (uint64_t)R[mr];
        R[SH_REG_MACH] = (uint32_t)(p >> 32);
        R[SH_REG_MACL] = (uint32_t)p;
        NEXT;
      }
      k_DMULS_L: {
        int64_t p = (int64_t)(int32_t)R[n] * (int64_t)(int32_t)R[mr];
        R[SH_REG_MACH] = (uint32_t)((uint64_t)p >> 32);
        R[SH_REG_MACL] = (uint32_t)p;
        NEXT;
      }
      k_SUB: R[n] -= R[mr]; NEXT;
      k_ADD: R[n] += R[mr]; NEXT;
      k_SUBC: {
        uint32_t a = R[n], b = R[mr], t = T();
        uint32_t r1 = a - b, r = r1 - t;
        R[n] = r;
        setT((a < r1) || (r1 < r));
        NEXT;
      }
      k_ADDC: {
        uint32_t a = R[n], b = R[mr], t = T();
        uint32_t r1 = a + b, r = r1 + t;
        R[n] = r;
        setT((a > r1) || (r1 > r));
        NEXT;
      }
      k_SUBV: {
        uint32_t a = R[n], b = R[mr], r = a - b;
        R[n] = r;
        setT((((a ^ b) & (a ^ r)) >> 31) != 0);
        NEXT;
      }
      k_ADDV: {
        uint32_t a = R[n], b = R[mr], r = a + b;
        R[n] = r;
        setT(((~(a ^ b) & (a ^ r)) >> 31) != 0);
        NEXT;
      }

      // ---- 0100: shifts, rotates, compares
      k_SHAL: k_SHLL: setT(R[n] >> 31); R[n] <<= 1; NEXT;
      k_DT: R[n] -= 1; setT(R[n] == 0); NEXT;
      k_CMP_PZ: setT((int32_t)R[n] >= 0); NEXT;
      k_CMP_PL: setT((int32_t)R[n] > 0); NEXT;
      k_SHAR: setT(R[n] & 1); R[n] = (uint32_t)((int32_t)R[n] >> 1); NEXT;
      k_SHLR: setT(R[n] & 1); R[n] >>= 1; NEXT;
      k_ROTL: setT(R[n] >> 31); R[n] = (R[n] << 1) | (R[n] >> 31); NEXT;
      k_ROTR: setT(R[n] & 1); R[n] = (R[n] >> 1) | (R[n] << 31); NEXT;
      k_ROTCL: { uint32_t t = T(); setT(R[n] >> 31); R[n] = (R[n] << 1) | t; NEXT; }
      k_ROTCR: { uint32_t t = T(); setT(R[n] & 1); R[n] = (R[n] >> 1) | (t << 31); NEXT; }
      k_SHLL2: R[n] <<= 2; NEXT;
      k_SHLL8: R[n] <<= 8; NEXT;
      k_SHLL16: R[n] <<= 16; NEXT;
      k_SHLR2: R[n] >>= 2; NEXT;
      k_SHLR8: R[n] >>= 8; NEXT;
      k_SHLR16: R[n] >>= 16; NEXT;
      k_SHAD: {
        int32_t s = (int32_t)R[mr];
        if (s >= 0) R[n] <<= (s & 31);
        else R[n] = (uint32_t)((int32_t)R[n] >> ((0u - (uint32_t)s) & 31));
        NEXT;
      }
      k_SHLD: {
        int32_t s = (int32_t)R[mr];
        if (s >= 0) R[n] <<= (s & 31);
        else R[n] >>= ((0u - (uint32_t)s) & 31);
        NEXT;
      }

      // ---- 0100: system register stores (STS.L, STC.L: pre-decrement, long)
      k_STSL_PR: R[n] -= 4; wr32(R[n], R[SH_REG_PR]); NEXT_M;
      k_STSL_FPSCR: R[n] -= 4; wr32(R[n], R[SH_REG_FPSCR]); NEXT_M;
      k_STSL_MACH: R[n] -= 4; wr32(R[n], R[SH_REG_MACH]); NEXT_M;
      k_STSL_MACL: R[n] -= 4; wr32(R[n], R[SH_REG_MACL]); NEXT_M;
      k_STSL_FPUL: R[n] -= 4; wr32(R[n], R[SH_REG_FPUL]); NEXT_M;
      k_STCL_SPC: R[n] -= 4; wr32(R[n], R[SH_REG_SPC]); NEXT_M;
      k_STCL_VBR: R[n] -= 4; wr32(R[n], R[SH_REG_VBR]); NEXT_M;
      k_STCL_SR: R[n] -= 4; wr32(R[n], R[SH_REG_SR]); NEXT_M;
      k_STCL_SSR: R[n] -= 4; wr32(R[n], R[SH_REG_SSR]); NEXT_M;
      k_STCL_GBR: R[n] -= 4; wr32(R[n], R[SH_REG_GBR]); NEXT_M;
      k_STCL_R0_BANK: k_STCL_R1_BANK: k_STCL_R2_BANK:
      k_STCL_R3_BANK: k_STCL_R4_BANK: k_STCL_R5_BANK:
      k_STCL_R6_BANK: k_STCL_R7_BANK:
        R[n] -= 4;
        wr32(R[n], sh_other_bank(R, mr));
        NEXT_M;

      // ---- 0100: system register loads (LDS.L, LDC.L: post-increment, long)
      k_LDSL_MACH: R[SH_REG_MACH] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDSL_FPSCR: R[SH_REG_FPSCR] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDSL_MACL: R[SH_REG_MACL] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDSL_FPUL: R[SH_REG_FPUL] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDSL_PR: R[SH_REG_PR] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDCL_SPC: R[SH_REG_SPC] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDCL_GBR: R[SH_REG_GBR] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDCL_VBR: R[SH_REG_VBR] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDCL_SSR: R[SH_REG_SSR] = rd32(R[n]); R[n] += 4; NEXT_M;
      k_LDCL_SR: {
        // As the manual orders it: SR first, then the increment (in the new bank when
        // the write switched banks and R[mr] is one of R0-R7).
        uint32_t v = rd32(R[n]);
        sh_set_sr(R, v);
        R[n] += 4;
        NEXT_M;
      }
      k_LDCL_R0_BANK: k_LDCL_R1_BANK: k_LDCL_R2_BANK:
      k_LDCL_R3_BANK: k_LDCL_R4_BANK: k_LDCL_R5_BANK:
      k_LDCL_R6_BANK: k_LDCL_R7_BANK: {
        uint32_t v = rd32(R[n]);
        R[n] += 4;
        sh_other_bank(R, mr) = v;
        NEXT_M;
      }

      // ---- 0100: register-to-system-register moves and jumps
      k_LDS_PR: R[SH_REG_PR] = R[n]; NEXT;
      k_LDS_FPSCR: R[SH_REG_FPSCR] = R[n]; NEXT;
      k_LDS_MACL: R[SH_REG_MACL] = R[n]; NEXT;
      k_LDS_FPUL: R[SH_REG_FPUL] = R[n]; NEXT;
      k_LDS_MACH: R[SH_REG_MACH] = R[n]; NEXT;
      k_LDC_SR: sh_set_sr(R, R[n]); NEXT;
      k_LDC_GBR: R[SH_REG_GBR] = R[n]; NEXT;
      k_LDC_VBR: R[SH_REG_VBR] = R[n]; NEXT;
      k_LDC_SSR: R[SH_REG_SSR] = R[n]; NEXT;
      k_LDC_SPC: R[SH_REG_SPC] = R[n]; NEXT;
      k_LDC_R0_BANK: k_LDC_R1_BANK: k_LDC_R2_BANK:
      k_LDC_R3_BANK: k_LDC_R4_BANK: k_LDC_R5_BANK:
      k_LDC_R6_BANK: k_LDC_R7_BANK:
        sh_other_bank(R, mr) = R[n];
        NEXT;
      k_JMP: target = R[n]; goto delayed;
      k_JSR:
        target = R[n];
        R[SH_REG_PR] = pc + 4;
        if (freq) shsim_profile_arc(R[SH_REG_PR], target);
        goto delayed;
      k_TAS_B: {
        uint32_t a = R[n];
        uint32_t v = rd8(a);
        setT(v == 0);
        wr8(a, v | 0x80);
        NEXT_M;
      }
      k_MAC_W: {
        int32_t a = (int32_t)(int16_t)rd16(R[mr]);
        R[mr] += 2;
        int32_t b = (int32_t)(int16_t)rd16(R[n]);
        R[n] += 2;
        int32_t product = a * b;   // |a * b| <= 2^30: no overflow
        if (R[SH_REG_SR] & SH_SR_S) {
          int64_t sum = (int64_t)(int32_t)R[SH_REG_MACL] + product;
          if (sum > INT32_MAX || sum < INT32_MIN) {
            R[SH_REG_MACL] = product >= 0 ? 0x7FFFFFFFu : 0x80000000u;
            R[SH_REG_MACH] |= 1;
          } else {
            R[SH_REG_MACL] = (uint32_t)sum;
          }
        } else {
          uint64_t mac = ((uint64_t)R[SH_REG_MACH] << 32) | R[SH_REG_MACL];
          mac += (uint64_t)(int64_t)product;
          uint32_t mach = (uint32_t)(mac >> 32) & 0x3FF;
          if (mach & 0x200) mach |= 0xFFFFFC00u;
          R[SH_REG_MACH] = mach;
          R[SH_REG_MACL] = (uint32_t)mac;
        }
        NEXT_M;
      }

      // ---- 0110
      k_MOVB_L: R[n] = sext8(rd8(R[mr])); NEXT_M;
      k_MOVW_L: R[n] = sext16(rd16(R[mr])); NEXT_M;
      k_MOVL_L: R[n] = rd32(R[mr]); NEXT_M;
      k_MOV: R[n] = R[mr]; NEXT;
      k_MOVB_L_INC: {
        uint32_t v = sext8(rd8(R[mr]));
        if (n != mr) R[mr] += 1;
        R[n] = v;
        NEXT_M;
      }
      k_MOVW_L_INC: {
        uint32_t v = sext16(rd16(R[mr]));
        if (n != mr) R[mr] += 2;
        R[n] = v;
        NEXT_M;
      }
      k_MOVL_L_INC: {
        uint32_t v = rd32(R[mr]);
        if (n != mr) R[mr] += 4;
        R[n] = v;
        NEXT_M;
      }
      k_NOT: R[n] = ~R[mr]; NEXT;
      k_SWAP_B:
        R[n] = (R[mr] & 0xFFFF0000u) | ((R[mr] & 0xFF) << 8) | ((R[mr] >> 8) & 0xFF);
        NEXT;
      k_SWAP_W: R[n] = (R[mr] << 16) | (R[mr] >> 16); NEXT;
      k_NEGC: {
        uint32_t t = T(), r1 = 0 - R[mr], r = r1 - t;
        R[n] = r;
        setT((0 < r1) || (r1 < r));
        NEXT;
      }
      k_NEG: R[n] = 0 - R[mr]; NEXT;
      k_EXTU_B: R[n] = R[mr] & 0xFF; NEXT;
      k_EXTU_W: R[n] = R[mr] & 0xFFFF; NEXT;
      k_EXTS_B: R[n] = sext8(R[mr]); NEXT;
      k_EXTS_W: R[n] = sext16(R[mr]); NEXT;

      // ---- 0111, 1110
      k_ADD_IMM: R[n] += sext8(D8); NEXT;
      k_MOV_IMM: R[n] = sext8(D8); NEXT;

      // ---- 1000: conditional branches and short displacements
      k_BT:
        if (T()) { npc = pc + 4 + (sext8(D8) << 1); cycles += 2; }
        NEXT;
      k_BF:
        if (!T()) { npc = pc + 4 + (sext8(D8) << 1); cycles += 2; }
        NEXT;
      k_BT_S:
        if (T()) { target = pc + 4 + (sext8(D8) << 1); cycles += 2; goto delayed; }
        goto cut;   // not taken: the next instruction is no slot
      k_BF_S:
        if (!T()) { target = pc + 4 + (sext8(D8) << 1); cycles += 2; goto delayed; }
        goto cut;   // not taken: the next instruction is no slot
      k_CMP_EQ_IMM: setT(R[0] == sext8(D8)); NEXT;
      k_MOVB_L4: R[0] = sext8(rd8(R[mr] + D4)); NEXT_M;
      k_MOVB_S4: wr8(R[mr] + D4, R[0]); NEXT_M;
      k_MOVW_L4: R[0] = sext16(rd16(R[mr] + (D4 << 1))); NEXT_M;
      k_MOVW_S4: wr16(R[mr] + (D4 << 1), R[0]); NEXT_M;

      // ---- 1001, 1010, 1011, 1101
      k_MOVW_L_PC: R[n] = sext16(rd16(pc + 4 + (D8 << 1))); NEXT_M;
      k_MOVL_L_PC: R[n] = rd32((pc & ~3u) + 4 + (D8 << 2)); NEXT_M;
      k_BRA: target = pc + 4 + (sext12(insn & 0xFFF) << 1); goto delayed;
      k_BSR:
        target = pc + 4 + (sext12(insn & 0xFFF) << 1);
        R[SH_REG_PR] = pc + 4;
        goto delayed;

      // ---- 1100: R0 and GBR forms
      k_MOVA: R[0] = (pc & ~3u) + 4 + (D8 << 2); NEXT;
      k_MOVB_S_GBR: wr8(R[SH_REG_GBR] + D8, R[0]); NEXT_M;
      k_MOVW_S_GBR: wr16(R[SH_REG_GBR] + (D8 << 1), R[0]); NEXT_M;
      k_MOVL_S_GBR: wr32(R[SH_REG_GBR] + (D8 << 2), R[0]); NEXT_M;
      k_MOVB_L_GBR: R[0] = sext8(rd8(R[SH_REG_GBR] + D8)); NEXT_M;
      k_MOVW_L_GBR: R[0] = sext16(rd16(R[SH_REG_GBR] + (D8 << 1))); NEXT_M;
      k_MOVL_L_GBR: R[0] = rd32(R[SH_REG_GBR] + (D8 << 2)); NEXT_M;
      k_OR_IMM: R[0] |= D8; NEXT;
      k_AND_IMM: R[0] &= D8; NEXT;
      k_XOR_IMM: R[0] ^= D8; NEXT;
      k_TST_IMM: setT((R[0] & D8) == 0); NEXT;
      k_OR_B: {
        uint32_t a = R[SH_REG_GBR] + R[0];
        wr8(a, rd8(a) | D8);
        NEXT_M;
      }
      k_AND_B: {
        uint32_t a = R[SH_REG_GBR] + R[0];
        wr8(a, rd8(a) & D8);
        NEXT_M;
      }
      k_XOR_B: {
        uint32_t a = R[SH_REG_GBR] + R[0];
        wr8(a, rd8(a) ^ D8);
        NEXT_M;
      }
      k_TST_B: setT((rd8(R[SH_REG_GBR] + R[0]) & D8) == 0); NEXT_M;
      k_TRAPA:
        if (D8 == 0xC3) {
          npc = pc;   // a breakpoint: PC stays on the trap
          shsim_trap(0xC3, R, mem, lmask, wmask, Little);
        } else if (D8 <= 19 || D8 == 34) {
          shsim_trap((int)D8, R, mem, lmask, wmask, Little);
        } else if (!(R[SH_REG_SR] & SH_SR_BL)) {
          R[SH_REG_SSR] = R[SH_REG_SR];
          R[SH_REG_SPC] = pc + 2;
          sh_set_sr(R, R[SH_REG_SR] | SH_SR_MD | SH_SR_RB | SH_SR_BL);
          npc = R[SH_REG_VBR] + 0x100;
        }
        NEXT;

      // ---- 1111: floating point
      k_FADD: setF(n, sh_f(R, n) + sh_f(R, mr)); NEXT;
      k_FSUB: setF(n, sh_f(R, n) - sh_f(R, mr)); NEXT;
      k_FMUL: setF(n, sh_f(R, n) * sh_f(R, mr)); NEXT;
      k_FDIV: setF(n, sh_f(R, n) / sh_f(R, mr)); NEXT;
      k_FCMP_EQ: setT(sh_f(R, n) == sh_f(R, mr)); NEXT;
      k_FCMP_GT: setT(sh_f(R, n) > sh_f(R, mr)); NEXT;
      k_FMOVS_L_R0: R[SH_REG_FR0 + n] = rd32(R[0] + R[mr]); NEXT_M;
      k_FMOVS_S_R0: wr32(R[0] + R[n], R[SH_REG_FR0 + mr]); NEXT_M;
      k_FMOVS_L: R[SH_REG_FR0 + n] = rd32(R[mr]); NEXT_M;
      k_FMOVS_L_INC: R[SH_REG_FR0 + n] = rd32(R[mr]); R[mr] += 4; NEXT_M;
      k_FMOVS_S: wr32(R[n], R[SH_REG_FR0 + mr]); NEXT_M;
      k_FMOVS_S_DEC: R[n] -= 4; wr32(R[n], R[SH_REG_FR0 + mr]); NEXT_M;
      k_FMOV: R[SH_REG_FR0 + n] = R[SH_REG_FR0 + mr]; NEXT;
      k_FABS: R[SH_REG_FR0 + n] &= 0x7FFFFFFFu; NEXT;
      k_FNEG: R[SH_REG_FR0 + n] ^= 0x80000000u; NEXT;
      k_FLDS: R[SH_REG_FPUL] = R[SH_REG_FR0 + n]; NEXT;
      k_FSTS: R[SH_REG_FR0 + n] = R[SH_REG_FPUL]; NEXT;
      k_FLOAT: setF(n, (float)(int32_t)R[SH_REG_FPUL]); NEXT;
      k_FTST_NAN: setT(std::isnan(sh_f(R, n))); NEXT;
      k_FLDI0: R[SH_REG_FR0 + n] = 0; NEXT;
      k_FLDI1: R[SH_REG_FR0 + n] = 0x3F800000u; NEXT;
      k_FSQRT: setF(n, std::sqrt(sh_f(R, n))); NEXT;
      k_FTRC: R[SH_REG_FPUL] = sh_ftrc(sh_f(R, n)); NEXT;
      k_FMAC: setF(n, std::fma(sh_f(R, 0), sh_f(R, mr), sh_f(R, n))); NEXT;


  delayed:
    // A delayed branch: the next PC is the target; the slot op runs now, with PC still
    // the branch's address.
    npc = target;
    NEXT;

  slot_illegal:
    shsim_live_stop_cause.store(SHSIM_SIGILL, std::memory_order_relaxed);
    NEXT;

  op_fetch_fault:
    sh_bus_error();
    NEXT;

#undef pc
#undef insn
#undef n
#undef mr
#undef D4
#undef D8

  cut:
    // The block stops after "op": the next PC is the one after it unless it ran in a slot.
    leave = false;
    if (!op->in_slot) npc = op->pc + 2;
    END_BLOCK();

  op_end: END_BLOCK();
  op_end_cond: END_BLOCK();
  op_end_cond_delayed: END_BLOCK();
  op_end_jump: END_BLOCK();
  op_end_call: END_BLOCK();
  op_end_return: END_BLOCK();

  out:
#undef NEXT
#undef NEXT_M
#undef DISPATCH
#undef GO_TO_BLOCK
#undef END_BLOCK
  int cause = shsim_live_stop_cause.load(std::memory_order_relaxed);
  if (cause == SHSIM_SIGILL || cause == SHSIM_SIGBUS) pc -= 2;
  R[SH_SIM_CYCLES] += Profile ? cycles : cycles + instructions;
  R[SH_SIM_STALLS] += stalls;
  R[SH_SIM_MISALIGNED] += misaligned;
  R[SH_SIM_INSTRUCTIONS] += instructions;
  R[SH_REG_PC] = pc;
  R[SH_SIM_PREV_LOAD_REG] = prev_load;
  R[SH_SIM_CUR_LOAD_REG] = SH_NO_LOAD_REG;
}

// ---------------------------------------------------------------------------------------
// shsim_run

static void sh_sigint_handler (int) {
  shsim_interrupt(1);
}

static struct sigaction sh_caller_fpe;
static bool sh_fpe_ignored = false;

void shsim_ignore_float_trap () {
  if (sh_fpe_ignored) return;
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGFPE, &ignore, &sh_caller_fpe);
  sh_fpe_ignored = true;
}

void shsim_release_float_trap () {
  if (!sh_fpe_ignored) return;
  sigaction(SIGFPE, &sh_caller_fpe, nullptr);
  sh_fpe_ignored = false;
}

void shsim_run (int step) {
  shsim_state &m = shsim_machine();
  time_t start = time(nullptr);
  // A host that polls keeps its own handler: no system call per run.
  const bool own_sigint = !m.host || !m.host->poll_quit;
  struct sigaction on_int = {}, old_int;
  if (own_sigint) {
    on_int.sa_handler = sh_sigint_handler;
    sigemptyset(&on_int.sa_mask);
    sigaction(SIGINT, &on_int, &old_int);
  }
  shsim_ignore_float_trap();

  shsim_prepare();
  sh_build_tables();
  shsim_live_stop_cause.store(step ? SHSIM_SIGTRAP : SHSIM_RUNNING, std::memory_order_relaxed);
  // Taken after the start value is stored: an interrupt arriving in between sets both the
  // flag and the cause, so it is seen either way.
  if (shsim_interrupt_pending.load(std::memory_order_relaxed))
    shsim_live_stop_cause.store(SHSIM_SIGINT, std::memory_order_relaxed);
  shsim_set_running(true);
  const bool profile = m.profile_frequency != 0;
  if (m.little_endian) profile ? sh_run_loop<true, true>(m) : sh_run_loop<true, false>(m);
  else profile ? sh_run_loop<false, true>(m) : sh_run_loop<false, false>(m);
  shsim_set_running(false);
  int cause = shsim_live_stop_cause.load(std::memory_order_relaxed);
  // The interrupt is reported by this stop; one arriving after the load stays pending.
  if (cause == SHSIM_SIGINT) shsim_interrupt_pending.store(false, std::memory_order_relaxed);
  m.regs[SH_SIM_STOP_CAUSE] = (uint32_t)cause;
  m.regs[SH_SIM_REAL_TIME] += (uint32_t)(time(nullptr) - start);

  if (m.profile_file) shsim_profile_write();
  if (own_sigint) sigaction(SIGINT, &old_int, nullptr);
}
