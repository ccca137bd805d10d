// sim/translate.cpp: the block translator for x86-64 hosts.
//
// Divisions: the code memory; the instruction writer (the x86-64 encodings the translator
// uses); the trampoline; the guest-register cache of one translation; the translation of
// the ops; the block's end (its counts, the checks, going on to the next block).  Other
// hosts get a translator that is never ready, and the interpreter runs every block.
//
// Translated code runs on a fixed register plan: r13 holds the frame, r15 the register
// block, r14 memory and r12 the countdown to the host's quit poll (every block's end
// takes its instructions off it); rbx, rbp, rsi, rdi and r8-r11 hold guest registers;
// rax, rcx and rdx are scratch.  The run loop enters through a trampoline at the start of
// the code memory that saves the host's registers, loads the fixed ones and jumps to the
// code; every way out jumps to its epilogue with the op to go on with in rax (null: go to
// the block at the frame's next PC), every guest register written back.
//
// A translation starts at one block with nothing cached: a guest register is loaded on
// first use.  Where a block goes on to a fixed address, the translation goes on into the
// block decoded there (two deep) with the registers as they are; elsewhere the registers
// are written back and the code jumps to the next block's translation through a 32-bit
// displacement, which first points at a stub leaving for the run loop and is patched once
// that block is translated (sh_translate_link).  A translation that comes back to its own
// start and whose registers all fit in host registers is written as a loop: every
// register loaded once at the start and kept from pass to pass, written back only on the
// ways out.
//
// Code is written for one generation of the block cache: when the generation moves on,
// the code memory starts again from the trampoline.  A link goes only to code of the same
// generation, so it never outlives its target.
#include "sim/translate.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <sys/mman.h>

#include <vector>

#include "sim/sh_registers.h"

namespace {

// ---------------------------------------------------------------------------------------
// The code memory

constexpr size_t CODE_SIZE = 16u << 20;
// The most ops one translation takes in (its first block's and those of the blocks it goes
// on into, for each of a loop's two copies), and room for their code: an op's code and
// its ways out stay under 400 bytes.
constexpr int REGION_OPS = 160;
constexpr size_t BLOCK_ROOM = 128u << 10;
static_assert(2 * REGION_OPS * 400 < BLOCK_ROOM);   // a loop is written twice

struct code_memory {
  uint8_t *base = nullptr;      // null until made; MAP_FAILED-free
  bool failed = false;
  uint8_t *start = nullptr;     // after the trampoline: where blocks begin
  uint8_t *next = nullptr;
  uint32_t generation = 0;
  bool any = false;             // a block of "generation" was written
  const sh_op *(*enter) (sh_jit_frame *, const void *) = nullptr;
  uint8_t *epilogue = nullptr;
};

code_memory code;

// ---------------------------------------------------------------------------------------
// The instruction writer

enum reg : int {
  RAX, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15
};

constexpr int FRAME = R13, REGS = R15, MEM = R14, COUNTDOWN = R12;

enum cond : int {
  CC_O = 0, CC_NO = 1, CC_B = 2, CC_AE = 3, CC_E = 4, CC_NE = 5, CC_BE = 6, CC_A = 7,
  CC_S = 8, CC_NS = 9, CC_L = 12, CC_GE = 13, CC_LE = 14, CC_G = 15
};

// The group-1 operations, by their /digit (immediate forms) and opcode (register forms).
enum alu : int { ADD = 0, OR = 1, ADC = 2, SBB = 3, AND = 4, SUB = 5, XOR = 6, CMP = 7 };
// Shifts and rotates, by their /digit.
enum shift : int { ROL = 0, ROR = 1, RCL = 2, RCR = 3, SHL = 4, SHR = 5, SAR = 7 };

// A memory operand: [base + index + disp] (index -1: none).
struct mem_ref {
  int base;
  int index;
  int32_t disp;
};
mem_ref at (int base, int32_t disp) { return {base, -1, disp}; }
mem_ref at (int base, int index, int32_t disp) { return {base, index, disp}; }

struct writer {
  uint8_t *p;

  void byte (unsigned v) { *p++ = (uint8_t)v; }
  void dword (uint32_t v) { memcpy(p, &v, 4); p += 4; }
  void qword (uint64_t v) { memcpy(p, &v, 8); p += 8; }

  // REX: w 64-bit operand, r the ModRM reg field, x the SIB index, b the ModRM rm or SIB
  // base; "bytes" when an 8-bit register operand above 3 must not mean AH-BH.
  void rex (bool w, int r, int x, int b, bool bytes = false) {
    unsigned v = 0x40 | (w ? 8 : 0) | ((r & 8) ? 4 : 0) | ((x >= 0 && (x & 8)) ? 2 : 0) |
                 ((b & 8) ? 1 : 0);
    if (v != 0x40 || (bytes && ((r & 15) >= 4 || (b & 15) >= 4))) byte(v);
  }
  void modrm_reg (int r, int rm) { byte(0xC0 | ((r & 7) << 3) | (rm & 7)); }
  // Always the 32-bit displacement form: every base works, RBP and R13 included.
  void modrm_mem (int r, const mem_ref &m) {
    if (m.index < 0 && (m.base & 7) != 4) {
      byte(0x80 | ((r & 7) << 3) | (m.base & 7));
    } else {
      byte(0x80 | ((r & 7) << 3) | 4);
      byte(((m.index < 0 ? 4 : m.index & 7) << 3) | (m.base & 7));
    }
    dword((uint32_t)m.disp);
  }
  void op_rr (bool w, std::initializer_list<unsigned> opcode, int r, int rm,
              bool bytes = false) {
    rex(w, r, -1, rm, bytes);
    for (unsigned o : opcode) byte(o);
    modrm_reg(r, rm);
  }
  void op_rm (bool w, std::initializer_list<unsigned> opcode, int r, const mem_ref &m,
              bool bytes = false) {
    rex(w, r, m.index, m.base, bytes);
    for (unsigned o : opcode) byte(o);
    modrm_mem(r, m);
  }

  // 32-bit register operations.
  void mov (int d, int s) { if (d != s) op_rr(false, {0x89}, s, d); }
  void mov_imm (int d, uint32_t v) {
    rex(false, 0, -1, d);
    byte(0xB8 + (d & 7));
    dword(v);
  }
  void mov64_imm (int d, uint64_t v) {
    rex(true, 0, -1, d);
    byte(0xB8 + (d & 7));
    qword(v);
  }
  void alu_rr (alu op, int d, int s) { op_rr(false, {(unsigned)(op << 3) | 1}, s, d); }
  void alu_ri (alu op, int d, uint32_t v) {
    if ((int32_t)v >= -128 && (int32_t)v <= 127) {
      op_rr(false, {0x83}, op, d);
      byte(v);
    } else {
      op_rr(false, {0x81}, op, d);
      dword(v);
    }
  }
  void test_rr (int a, int b) { op_rr(false, {0x85}, b, a); }
  void test_ri (int a, uint32_t v) {
    op_rr(false, {0xF7}, 0, a);
    dword(v);
  }
  void shift_ri (shift op, int d, unsigned count) {
    if (count == 1) {
      op_rr(false, {0xD1}, op, d);
    } else {
      op_rr(false, {0xC1}, op, d);
      byte(count);
    }
  }
  void rol16_8 (int d) {   // ROL r16, 8: swaps the low two bytes
    byte(0x66);
    op_rr(false, {0xC1}, ROL, d);
    byte(8);
  }
  void not_ (int d) { op_rr(false, {0xF7}, 2, d); }
  void neg (int d) { op_rr(false, {0xF7}, 3, d); }
  void bswap (int d) {
    rex(false, 0, -1, d);
    byte(0x0F);
    byte(0xC8 + (d & 7));
  }
  void bt0 (int d) {   // BT r32, 0: CF = bit 0
    op_rr(false, {0x0F, 0xBA}, 4, d);
    byte(0);
  }
  void setcc (cond c, int d) { op_rr(false, {0x0F, 0x90u + c}, 0, d, true); }
  void movzx8 (int d, int s) { op_rr(false, {0x0F, 0xB6}, d, s, true); }
  void movzx16 (int d, int s) { op_rr(false, {0x0F, 0xB7}, d, s); }
  void movsx8 (int d, int s) { op_rr(false, {0x0F, 0xBE}, d, s, true); }
  void movsx16 (int d, int s) { op_rr(false, {0x0F, 0xBF}, d, s); }
  void imul (int d, int s) { op_rr(false, {0x0F, 0xAF}, d, s); }
  void mul_edx_eax (int s, bool is_signed) { op_rr(false, {0xF7}, is_signed ? 5 : 4, s); }
  void lea (int d, const mem_ref &m) { op_rm(false, {0x8D}, d, m); }

  // Memory operations.
  void load32 (int d, const mem_ref &m) { op_rm(false, {0x8B}, d, m); }
  void load64 (int d, const mem_ref &m) { op_rm(true, {0x8B}, d, m); }
  void load16zx (int d, const mem_ref &m) { op_rm(false, {0x0F, 0xB7}, d, m); }
  void load8sx (int d, const mem_ref &m) { op_rm(false, {0x0F, 0xBE}, d, m); }
  void store32 (const mem_ref &m, int s) { op_rm(false, {0x89}, s, m); }
  void store64 (const mem_ref &m, int s) { op_rm(true, {0x89}, s, m); }
  void store16 (const mem_ref &m, int s) {
    byte(0x66);
    op_rm(false, {0x89}, s, m);
  }
  void store8 (const mem_ref &m, int s) { op_rm(false, {0x88}, s, m, true); }
  void store32_imm (const mem_ref &m, uint32_t v) {
    op_rm(false, {0xC7}, 0, m);
    dword(v);
  }
  void alu_mi (alu op, const mem_ref &m, uint32_t v) {   // dword [m] op= imm
    if ((int32_t)v >= -128 && (int32_t)v <= 127) {
      op_rm(false, {0x83}, op, m);
      byte(v);
    } else {
      op_rm(false, {0x81}, op, m);
      dword(v);
    }
  }
  void alu_mr (alu op, const mem_ref &m, int s) {   // dword [m] op= s
    op_rm(false, {(unsigned)(op << 3) | 1}, s, m);
  }
  void alu_mr_load (alu op, int d, const mem_ref &m) {   // d op= dword [m]
    op_rm(false, {(unsigned)(op << 3) | 3}, d, m);
  }
  void cmp8_mi (const mem_ref &m, uint8_t v) {
    op_rm(false, {0x80}, CMP, m);
    byte(v);
  }
  void cmp16_mi (const mem_ref &m, uint8_t v) {
    byte(0x66);
    op_rm(false, {0x83}, CMP, m);
    byte(v);
  }

  // Control.  The 32-bit jumps return where their displacement is, for a later patch.
  uint8_t *jcc (cond c) {
    byte(0x0F);
    byte(0x80 + c);
    dword(0);
    return p - 4;
  }
  uint8_t *jmp () {
    byte(0xE9);
    dword(0);
    return p - 4;
  }
  void jmp_to (const void *to) { patch(jmp(), to); }
  void jmp_reg (int r) { op_rr(false, {0xFF}, 4, r); }
  static void patch (uint8_t *field, const void *to) {
    int32_t rel = (int32_t)((const uint8_t *)to - (field + 4));
    memcpy(field, &rel, 4);
  }
  void add_rsp (int8_t v) {   // ADD rsp, imm8 (64-bit)
    byte(0x48);
    byte(0x83);
    modrm_reg(ADD, RSP);
    byte((uint8_t)v);
  }
  void imul_imm (int d, int s, uint32_t v) {   // IMUL r32, r32, imm32
    op_rr(false, {0x69}, d, s);
    dword(v);
  }
  void add64 (int d, int s) { op_rr(true, {0x01}, s, d); }
  void add64_mem (int d, const mem_ref &m) { op_rm(true, {0x03}, d, m); }   // ADD r64, [m]
  void test64 (int a, int b) { op_rr(true, {0x85}, b, a); }
  void cmp_mr (const mem_ref &m, int s) { op_rm(false, {0x39}, s, m); }   // CMP [m], r32
  void push (int r) {
    rex(false, 0, -1, r);
    byte(0x50 + (r & 7));
  }
  void pop (int r) {
    rex(false, 0, -1, r);
    byte(0x58 + (r & 7));
  }
};

// ---------------------------------------------------------------------------------------
// The trampoline

#define FRAME_AT(field) at(FRAME, (int32_t)offsetof(sh_jit_frame, field))


void make_trampoline () {
  writer w{code.base + 16};   // a gap first: nothing before the entry looks like code
  uint8_t *entry = w.p;
  for (int r : {RBX, RBP, R12, R13, R14, R15}) w.push(r);
  w.add_rsp(-8);   // six pushes and the return address: 8 more keeps rsp 16-aligned
  w.op_rr(true, {0x89}, RDI, FRAME);   // mov r13, rdi
  w.load64(REGS, FRAME_AT(regs));
  w.load64(MEM, FRAME_AT(memory));
  w.load32(COUNTDOWN, FRAME_AT(poll_countdown));
  // SR's T, Q and M into the frame.
  w.load32(RAX, at(REGS, 4 * SH_REG_SR));
  w.mov(RCX, RAX);
  w.alu_ri(AND, RCX, 1);
  w.store32(FRAME_AT(t_bit), RCX);
  w.mov(RCX, RAX);
  w.shift_ri(SHR, RCX, 8);
  w.alu_ri(AND, RCX, 1);
  w.store32(FRAME_AT(q_bit), RCX);
  w.shift_ri(SHR, RAX, 9);
  w.alu_ri(AND, RAX, 1);
  w.store32(FRAME_AT(m_bit), RAX);
  w.jmp_reg(RSI);
  code.epilogue = w.p;
  w.store32(FRAME_AT(poll_countdown), COUNTDOWN);
  // ... and back into SR (rax holds the result).
  w.load32(RCX, at(REGS, 4 * SH_REG_SR));
  w.alu_ri(AND, RCX, ~(SH_SR_Q | SH_SR_M | SH_SR_T));
  w.alu_mr_load(OR, RCX, FRAME_AT(t_bit));
  w.load32(RDX, FRAME_AT(q_bit));
  w.shift_ri(SHL, RDX, 8);
  w.alu_rr(OR, RCX, RDX);
  w.load32(RDX, FRAME_AT(m_bit));
  w.shift_ri(SHL, RDX, 9);
  w.alu_rr(OR, RCX, RDX);
  w.store32(at(REGS, 4 * SH_REG_SR), RCX);
  w.add_rsp(8);
  for (int r : {R15, R14, R13, R12, RBP, RBX}) w.pop(r);
  w.byte(0xC3);
  code.enter = reinterpret_cast<const sh_op *(*)(sh_jit_frame *, const void *)>(entry);
  code.start = code.next = (uint8_t *)(((uintptr_t)w.p + 63) & ~(uintptr_t)63);
}

bool ready () {
  if (code.base) return true;
  if (code.failed) return false;
  void *m = mmap(nullptr, CODE_SIZE, PROT_READ | PROT_WRITE | PROT_EXEC,
                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) {
    code.failed = true;
    return false;
  }
  code.base = (uint8_t *)m;
  make_trampoline();
  return true;
}

// ---------------------------------------------------------------------------------------
// The guest-register cache of one translation
//
// Besides the register-block words, SR's T, Q and M bits are held alone, as 0 or 1, which
// is what compares, DT and the division steps work on.  While translated code runs their
// home is the frame (the trampoline takes them out of SR and the epilogue puts them back),
// so SR's word in the register block has stale copies of them meanwhile.

constexpr int HOST_REGS[] = {RBX, RBP, RSI, RDI, R8, R9, R10, R11};
constexpr int HOST_COUNT = (int)std::size(HOST_REGS);

// The bits' numbers, after the register block's words.
constexpr int BIT_T = 100, BIT_Q = 101, BIT_M = 102;

// Where a guest register lives while it is not cached.
mem_ref home (int guest) {
  switch (guest) {
  case BIT_T: return at(FRAME, (int32_t)offsetof(sh_jit_frame, t_bit));
  case BIT_Q: return at(FRAME, (int32_t)offsetof(sh_jit_frame, q_bit));
  case BIT_M: return at(FRAME, (int32_t)offsetof(sh_jit_frame, m_bit));
  default: return at(REGS, 4 * guest);
  }
}

struct cached {
  int guest = -1;     // the register-block word or bit held, or -1
  bool dirty = false;
  unsigned used = 0;  // the op that last used it
};

// A dirty register at a point of the code: written back on a way out from there.
struct dirty_reg {
  int host;
  int guest;
};

void write_back (writer &w, const std::vector<dirty_reg> &regs) {
  for (const dirty_reg &d : regs) w.store32(home(d.guest), d.host);
}

constexpr int GUEST_LIMIT = 128;   // above every guest register's number

// What a translation used, on all its paths: every register it cached, every one it
// changed, and whether one had to go to make room.
struct guest_usage {
  bool touched[GUEST_LIMIT] = {};
  bool changed[GUEST_LIMIT] = {};
  bool evicted = false;
};

// The cache on one path of the code; a copy goes down another path (a branch's two
// ways), and every copy records into the translation's one usage.
struct guest_cache {
  cached slot[HOST_COUNT];
  unsigned op_number = 1;
  guest_usage *usage;
  int known_prev = -1;   // the frame's last load register on this path, when known here

  explicit guest_cache (guest_usage *u) : usage(u) {}

  int find (int guest) const {
    for (int i = 0; i < HOST_COUNT; i++)
      if (slot[i].guest == guest) return i;
    return -1;
  }
  // A slot for "guest": a free one, or the least recently used not used by this op
  // (written back first when dirty).
  int take (writer &w, int guest) {
    int pick = -1;
    for (int i = 0; i < HOST_COUNT; i++)
      if (slot[i].guest < 0) { pick = i; break; }
    if (pick < 0) {
      for (int i = 0; i < HOST_COUNT; i++)
        if (slot[i].used != op_number && (pick < 0 || slot[i].used < slot[pick].used)) pick = i;
      if (slot[pick].dirty) w.store32(home(slot[pick].guest), HOST_REGS[pick]);
      usage->evicted = true;
    }
    slot[pick] = cached{guest, false, op_number};
    usage->touched[guest] = true;
    return pick;
  }
  // The host register holding "guest", loaded.
  int get (writer &w, int guest) {
    int i = find(guest);
    if (i < 0) {
      i = take(w, guest);
      w.load32(HOST_REGS[i], home(guest));
    }
    slot[i].used = op_number;
    return HOST_REGS[i];
  }
  // The host register holding "guest", loaded, which the op then changes.
  int modify (writer &w, int guest) {
    int r = get(w, guest);
    slot[find(guest)].dirty = true;
    usage->changed[guest] = true;
    return r;
  }
  // The host register to hold a new value of "guest" (its old one not needed).
  int define (writer &w, int guest) {
    int i = find(guest);
    if (i < 0) i = take(w, guest);
    slot[i].used = op_number;
    slot[i].dirty = true;
    usage->changed[guest] = true;
    return HOST_REGS[i];
  }
  std::vector<dirty_reg> dirty () const {
    std::vector<dirty_reg> out;
    for (int i = 0; i < HOST_COUNT; i++)
      if (slot[i].guest >= 0 && slot[i].dirty) out.push_back({HOST_REGS[i], slot[i].guest});
    return out;
  }
  // Writes every dirty register back; they stay cached, clean.
  void write_back (writer &w) {
    for (int i = 0; i < HOST_COUNT; i++) {
      if (slot[i].guest >= 0 && slot[i].dirty) {
        w.store32(home(slot[i].guest), HOST_REGS[i]);
        slot[i].dirty = false;
      }
    }
  }
};

// ---------------------------------------------------------------------------------------
// The translation of the ops

// A way out written after the block's code: the registers to write back, the next PC to
// store (when "store_npc"), the op to go on with (null: the block at the next PC) and the
// jumps that come to it.
struct exit_stub {
  std::vector<uint8_t *> from;
  std::vector<dirty_reg> regs;
  bool store_npc;
  uint32_t npc;
  const sh_op *op;
  uint8_t *link;   // a link stub: the displacement to patch
};

struct translation {
  writer w;
  guest_usage usage;
  guest_cache c{&usage};
  const sh_translate_env &env;
  const sh_block_ref &ref;          // the first block, where the code starts
  const sh_block_ref *cur;          // the block whose ops are being written
  int region_ops = 0;               // ops written so far, of every block
  std::vector<exit_stub> stubs;
  uint32_t wmask, lmask;
  // A block that branches back to its own start keeps its registers in host registers
  // from one pass to the next: "head" is where a pass starts (null: no such loop).
  uint8_t *head = nullptr;
  // The loop is written twice: the first pass, whose stall checks look at the load before
  // the loop, and then every later pass, which follows a known last pass.  The first
  // pass's ways back go to the second's start (patched in when it is written).
  bool later_passes = false;
  std::vector<uint8_t *> to_later;
  int back_load = -2;   // the load at the first pass's ways back: -2 none yet, -1 they differ

  // "plan": what an earlier translation of the same block used, which found it a loop
  // whose registers fit; null for a plain translation.
  const guest_usage *plan;
  bool loops = false;   // a taken branch goes back to the block's start

  translation (uint8_t *at_, const sh_translate_env &e, const sh_block_ref &r,
               const guest_usage *loop_plan)
      : w{at_}, env(e), ref(r), cur(&r), wmask(e.bmask & ~1u), lmask(e.bmask & ~3u),
        plan(loop_plan) {}

  bool translate ();
  bool emit_block (int depth);
  void go_on (const sh_op &counts, const sh_op &leave_op, uint32_t next, int depth);
  const sh_block_ref *successor (uint32_t pc, int depth) const;

  // A conditional way out before "op" with the registers dirty now; the next PC is the
  // block's fall-through unless the op is in a slot (its branch stored the target).
  void exit_before (cond cc, const sh_op &op) {
    stubs.push_back({{w.jcc(cc)}, c.dirty(), !op.in_slot, cur->fall, &op, nullptr});
  }

  // T from a condition code of the flags just made.
  void set_t (cond cc) {
    int t = c.define(w, BIT_T);
    w.setcc(cc, RAX);
    w.movzx8(t, RAX);
    t_flags_end = w.p;
    t_flags = cc;
  }
  // The condition T was set from, while the host's flags still hold it (nothing written
  // since): a conditional branch right after tests the flags themselves.
  uint8_t *t_flags_end = nullptr;
  cond t_flags = CC_E;
  // The jump taken when T is "when" (T's register is cached).
  uint8_t *jump_on_t (bool when) {
    if (w.p == t_flags_end) return w.jcc(when ? t_flags : (cond)(t_flags ^ 1));
    int t = c.get(w, BIT_T);
    w.test_rr(t, t);
    return w.jcc(when ? CC_NE : CC_E);
  }

  // The address of a memory access (in "addr"), checked: outside memory (or misaligned
  // under the access's mask) leaves before the op.
  void check_address (const sh_op &op, int addr, uint32_t mask) {
    w.test_ri(addr, ~mask);
    exit_before(CC_NE, op);
  }
  // A store over decoded code leaves before the op (the interpreter stores and forgets).
  void check_code (const sh_op &op, int addr, int size) {
    w.mov(RCX, addr);
    w.shift_ri(SHR, RCX, 1);
    w.add64_mem(RCX, FRAME_AT(code_map));
    if (size == 4) w.cmp16_mi(at(RCX, 0), 0);
    else w.cmp8_mi(at(RCX, 0), 0);
    exit_before(CC_NE, op);
  }
  uint32_t size_mask (int size) const {
    return size == 4 ? lmask : size == 2 ? wmask : env.bmask;
  }
  // Loads "size" bytes at "addr" (checked) into "d", sign-extended as the SH loads do.
  void load (int d, int addr, int size) {
    mem_ref m = at(MEM, addr, 0);
    if (size == 4) {
      w.load32(d, m);
      if (!env.little) w.bswap(d);
    } else if (size == 2) {
      w.load16zx(d, m);
      if (!env.little) w.rol16_8(d);
      w.movsx16(d, d);
    } else {
      w.load8sx(d, m);
    }
  }
  // Stores the low "size" bytes of "s" at "addr" (checked); edx is used for the swap.
  void store (int s, int addr, int size) {
    mem_ref m = at(MEM, addr, 0);
    if (size == 4) {
      if (!env.little) {
        w.mov(RDX, s);
        w.bswap(RDX);
        s = RDX;
      }
      w.store32(m, s);
    } else if (size == 2) {
      if (!env.little) {
        w.mov(RDX, s);
        w.rol16_8(RDX);
        s = RDX;
      }
      w.store16(m, s);
    } else {
      w.store8(m, s);
    }
  }

  bool op (const sh_op &o);
  bool branch (const sh_op *ops, size_t i, int depth);
  void close (const sh_op &counts, const sh_op &leave_op, bool static_next, uint32_t next,
              const std::vector<dirty_reg> &regs, uint32_t due);
  void end (const sh_op &counts, const sh_op &leave_op, bool static_next, uint32_t next);
  void count (const sh_op &counts);

  const void *finish (uint8_t *begin);
};

// Where a load or store finds its address: @Rm, @Rn, @Rm+ (into Rn), @Rn+ (into a
// system register), @-Rn, @(disp,Rm), @(disp,Rn), @(R0,Rm), @(R0,Rn), @(disp,GBR) and
// the 4-bit displacement forms on Rm with R0.
enum addressing {
  A_RM, A_RN, A_INC, A_INC_RN, A_DEC, A_DISP_RM, A_DISP_RN, A_R0_RM, A_R0_RN, A_GBR, A_DISP4
};

bool translation::op (const sh_op &o) {
  c.op_number++;
  const unsigned n = o.n, m = o.m, d8 = o.insn & 0xFFu, d4 = o.insn & 15u;
  const uint32_t simm = (uint32_t)(int32_t)(int8_t)d8;
  auto rr = [&](alu a) {
    int s = c.get(w, (int)m);
    int d = c.modify(w, (int)n);
    w.alu_rr(a, d, s);
  };
  auto cmp = [&](cond cc) {
    int s = c.get(w, (int)m);
    int d = c.get(w, (int)n);
    w.alu_rr(CMP, d, s);
    set_t(cc);
  };
  auto shift_t = [&](shift sh) {
    int d = c.modify(w, (int)n);
    w.shift_ri(sh, d, 1);
    set_t(CC_B);
  };
  auto shift_only = [&](shift sh, unsigned count) {
    int d = c.modify(w, (int)n);
    w.shift_ri(sh, d, count);
  };
  auto unary = [&](auto emit) {
    int s = c.get(w, (int)m);
    int d = c.define(w, (int)n);
    emit(d, s);
  };
  auto move_from = [&](int guest) {   // Rn = a system register
    int s = c.get(w, guest);
    int d = c.define(w, (int)n);
    w.mov(d, s);
  };
  auto move_to = [&](int guest) {     // a system register = Rn
    int s = c.get(w, (int)n);
    int d = c.define(w, guest);
    w.mov(d, s);
  };
  // Loads and stores: "data" is the register-block word loaded or stored.
  auto access = [&](bool is_store, int size, addressing a, int data) {
    const uint32_t mask = size_mask(size);
    int base = -1;
    int addr = RAX;   // a register's own host register, else computed into eax
    switch (a) {
    case A_RM: case A_INC: addr = c.get(w, (int)m); break;
    case A_RN: case A_INC_RN: addr = c.get(w, (int)n); break;
    case A_DEC: w.lea(RAX, at(c.get(w, (int)n), -size)); break;
    case A_DISP_RM: w.lea(RAX, at(c.get(w, (int)m), (int32_t)(d4 * (unsigned)size))); break;
    case A_DISP_RN: w.lea(RAX, at(c.get(w, (int)n), (int32_t)(d4 * (unsigned)size))); break;
    case A_DISP4: w.lea(RAX, at(c.get(w, (int)m), (int32_t)(d4 * (unsigned)size))); break;
    case A_R0_RM: base = (int)m; [[fallthrough]];
    case A_R0_RN:
      if (base < 0) base = (int)n;
      {
        int r0 = c.get(w, 0);
        int rb = c.get(w, base);
        w.lea(RAX, at(r0, rb, 0));
      }
      break;
    case A_GBR: w.lea(RAX, at(c.get(w, SH_REG_GBR), (int32_t)(d8 * (unsigned)size))); break;
    }
    check_address(o, addr, mask);
    if (is_store) {
      check_code(o, addr, size);
      store(c.get(w, data), addr, size);
      if (a == A_DEC) w.alu_ri(SUB, c.modify(w, (int)n), (uint32_t)size);
    } else {
      load(c.define(w, data), addr, size);
      // The increment after the load, which read the address (none when the register
      // incremented is the one loaded).
      if (a == A_INC && n != m) w.alu_ri(ADD, c.modify(w, (int)m), (uint32_t)size);
      if (a == A_INC_RN) w.alu_ri(ADD, c.modify(w, (int)n), (uint32_t)size);
    }
  };
  // A load from a PC-relative address, which is known now.
  auto load_pc = [&](uint32_t address, int size) {
    if (address & ~size_mask(size)) return false;
    w.mov_imm(RAX, address);
    load(c.define(w, (int)n), RAX, size);
    return true;
  };

  switch (o.index) {
  case SH_KIND_NOP: return true;
  case SH_KIND_MOV: unary([&](int d, int s) { w.mov(d, s); }); return true;
  case SH_KIND_MOV_IMM: w.mov_imm(c.define(w, (int)n), simm); return true;
  case SH_KIND_ADD: rr(ADD); return true;
  case SH_KIND_SUB: rr(SUB); return true;
  case SH_KIND_AND: rr(AND); return true;
  case SH_KIND_OR: rr(OR); return true;
  case SH_KIND_XOR: rr(XOR); return true;
  case SH_KIND_ADD_IMM: w.alu_ri(ADD, c.modify(w, (int)n), simm); return true;
  case SH_KIND_AND_IMM: w.alu_ri(AND, c.modify(w, 0), d8); return true;
  case SH_KIND_OR_IMM: w.alu_ri(OR, c.modify(w, 0), d8); return true;
  case SH_KIND_XOR_IMM: w.alu_ri(XOR, c.modify(w, 0), d8); return true;
  case SH_KIND_NOT: unary([&](int d, int s) { w.mov(d, s); w.not_(d); }); return true;
  case SH_KIND_NEG: unary([&](int d, int s) { w.mov(d, s); w.neg(d); }); return true;
  case SH_KIND_EXTU_B: unary([&](int d, int s) { w.movzx8(d, s); }); return true;
  case SH_KIND_EXTU_W: unary([&](int d, int s) { w.movzx16(d, s); }); return true;
  case SH_KIND_EXTS_B: unary([&](int d, int s) { w.movsx8(d, s); }); return true;
  case SH_KIND_EXTS_W: unary([&](int d, int s) { w.movsx16(d, s); }); return true;
  case SH_KIND_SWAP_W: unary([&](int d, int s) { w.mov(d, s); w.shift_ri(ROL, d, 16); });
    return true;
  case SH_KIND_SWAP_B:
    unary([&](int d, int s) { w.mov(RAX, s); w.rol16_8(RAX); w.mov(d, RAX); });
    return true;
  case SH_KIND_XTRCT: {
    int s = c.get(w, (int)m);
    w.mov(RAX, s);
    w.shift_ri(SHL, RAX, 16);
    int d = c.modify(w, (int)n);
    w.shift_ri(SHR, d, 16);
    w.alu_rr(OR, d, RAX);
    return true;
  }
  case SH_KIND_TST: {
    int s = c.get(w, (int)m);
    int d = c.get(w, (int)n);
    w.test_rr(d, s);
    set_t(CC_E);
    return true;
  }
  case SH_KIND_TST_IMM: w.test_ri(c.get(w, 0), d8); set_t(CC_E); return true;
  case SH_KIND_CMP_EQ: cmp(CC_E); return true;
  case SH_KIND_CMP_HS: cmp(CC_AE); return true;
  case SH_KIND_CMP_GE: cmp(CC_GE); return true;
  case SH_KIND_CMP_HI: cmp(CC_A); return true;
  case SH_KIND_CMP_GT: cmp(CC_G); return true;
  case SH_KIND_CMP_EQ_IMM: w.alu_ri(CMP, c.get(w, 0), simm); set_t(CC_E); return true;
  case SH_KIND_CMP_PZ: w.alu_ri(CMP, c.get(w, (int)n), 0); set_t(CC_GE); return true;
  case SH_KIND_CMP_PL: w.alu_ri(CMP, c.get(w, (int)n), 0); set_t(CC_G); return true;
  case SH_KIND_DT: w.alu_ri(SUB, c.modify(w, (int)n), 1); set_t(CC_E); return true;
  case SH_KIND_SHAL: case SH_KIND_SHLL: shift_t(SHL); return true;
  case SH_KIND_SHLR: shift_t(SHR); return true;
  case SH_KIND_SHAR: shift_t(SAR); return true;
  case SH_KIND_ROTL: shift_t(ROL); return true;
  case SH_KIND_ROTR: shift_t(ROR); return true;
  case SH_KIND_ROTCL: case SH_KIND_ROTCR: {
    // The bit going out becomes T, the old T comes in at the other end.
    int t = c.modify(w, BIT_T);
    int d = c.modify(w, (int)n);
    bool left = o.index == SH_KIND_ROTCL;
    w.mov(RAX, d);
    w.shift_ri(left ? SHR : SHL, RAX, 31);
    if (!left) w.shift_ri(SHR, RAX, 31);
    w.shift_ri(left ? SHL : SHR, d, 1);
    if (!left) w.shift_ri(SHL, t, 31);
    w.alu_rr(OR, d, t);
    w.mov(t, RAX);
    return true;
  }
  case SH_KIND_SHLL2: shift_only(SHL, 2); return true;
  case SH_KIND_SHLL8: shift_only(SHL, 8); return true;
  case SH_KIND_SHLL16: shift_only(SHL, 16); return true;
  case SH_KIND_SHLR2: shift_only(SHR, 2); return true;
  case SH_KIND_SHLR8: shift_only(SHR, 8); return true;
  case SH_KIND_SHLR16: shift_only(SHR, 16); return true;
  case SH_KIND_MOVT: {
    int t = c.get(w, BIT_T);
    w.mov(c.define(w, (int)n), t);
    return true;
  }
  case SH_KIND_CLRT: w.mov_imm(c.define(w, BIT_T), 0); return true;
  case SH_KIND_SETT: w.mov_imm(c.define(w, BIT_T), 1); return true;
  case SH_KIND_CLRS: w.alu_ri(AND, c.modify(w, SH_REG_SR), ~SH_SR_S); return true;
  case SH_KIND_SETS: w.alu_ri(OR, c.modify(w, SH_REG_SR), SH_SR_S); return true;
  case SH_KIND_DIV0U:
    for (int bit : {BIT_Q, BIT_M, BIT_T}) w.mov_imm(c.define(w, bit), 0);
    return true;
  case SH_KIND_DIV0S: {
    int s = c.get(w, (int)m);
    int d = c.get(w, (int)n);
    int q = c.define(w, BIT_Q), mm = c.define(w, BIT_M), t = c.define(w, BIT_T);
    w.mov(q, d);
    w.shift_ri(SHR, q, 31);
    w.mov(mm, s);
    w.shift_ri(SHR, mm, 31);
    w.mov(t, q);
    w.alu_rr(XOR, t, mm);
    return true;
  }
  case SH_KIND_DIV1: {
    // One step of the non-restoring division, without a branch.  With Q != M the divisor
    // is added, else subtracted: both as x - y - c with borrow b out, y the divisor
    // (inverted to add) and c = Q ^ M.  Then the new Q = old Q ^ top ^ b, T = (Q == M).
    // y is made before Rn changes: the divisor may be Rn itself.
    int s = c.get(w, (int)m);
    int q = c.modify(w, BIT_Q);
    int mm = c.get(w, BIT_M);
    int t = c.modify(w, BIT_T);
    int d = c.modify(w, (int)n);
    w.mov(RCX, q);
    w.alu_rr(XOR, RCX, mm);          // ecx = c: 1 to add
    w.mov(RAX, RCX);
    w.neg(RAX);
    w.alu_rr(XOR, RAX, s);           // y
    w.mov(RDX, d);
    w.shift_ri(SHR, RDX, 31);        // edx = the old top bit
    w.shift_ri(SHL, d, 1);
    w.alu_rr(OR, d, t);              // x = (d << 1) | T
    w.bt0(RCX);
    w.alu_rr(SBB, d, RAX);
    w.setcc(CC_B, RAX);
    w.movzx8(RAX, RAX);
    w.alu_rr(XOR, q, RDX);
    w.alu_rr(XOR, q, RAX);           // the new Q
    w.mov(t, q);
    w.alu_rr(XOR, t, mm);
    w.alu_ri(XOR, t, 1);             // T = (Q == M)
    return true;
  }
  case SH_KIND_ADDC: case SH_KIND_SUBC: {
    int s = c.get(w, (int)m);
    int t = c.modify(w, BIT_T);
    int d = c.modify(w, (int)n);
    w.bt0(t);
    w.alu_rr(o.index == SH_KIND_ADDC ? ADC : SBB, d, s);
    set_t(CC_B);
    return true;
  }
  case SH_KIND_ADDV: case SH_KIND_SUBV: {
    int s = c.get(w, (int)m);
    int d = c.modify(w, (int)n);
    w.alu_rr(o.index == SH_KIND_ADDV ? ADD : SUB, d, s);
    set_t(CC_O);
    return true;
  }
  case SH_KIND_NEGC: {
    int s = c.get(w, (int)m);
    int t = c.modify(w, BIT_T);
    w.mov_imm(RDX, 0);
    w.bt0(t);
    w.alu_rr(SBB, RDX, s);
    set_t(CC_B);
    w.mov(c.define(w, (int)n), RDX);
    return true;
  }
  case SH_KIND_MUL_L: {
    int s = c.get(w, (int)m);
    int d = c.get(w, (int)n);
    w.mov(RAX, d);
    w.imul(RAX, s);
    w.mov(c.define(w, SH_REG_MACL), RAX);
    return true;
  }
  case SH_KIND_MULU_W: case SH_KIND_MULS_W: {
    int s = c.get(w, (int)m);
    int d = c.get(w, (int)n);
    bool is_signed = o.index == SH_KIND_MULS_W;
    if (is_signed) { w.movsx16(RAX, d); w.movsx16(RCX, s); }
    else { w.movzx16(RAX, d); w.movzx16(RCX, s); }
    w.imul(RAX, RCX);
    w.mov(c.define(w, SH_REG_MACL), RAX);
    return true;
  }
  case SH_KIND_DMULU_L: case SH_KIND_DMULS_L: {
    int s = c.get(w, (int)m);
    int d = c.get(w, (int)n);
    w.mov(RAX, d);
    w.mul_edx_eax(s, o.index == SH_KIND_DMULS_L);
    w.mov(c.define(w, SH_REG_MACH), RDX);
    w.mov(c.define(w, SH_REG_MACL), RAX);
    return true;
  }
  case SH_KIND_CLRMAC:
    w.mov_imm(c.define(w, SH_REG_MACH), 0);
    w.mov_imm(c.define(w, SH_REG_MACL), 0);
    return true;

  case SH_KIND_STS_PR: move_from(SH_REG_PR); return true;
  case SH_KIND_STS_MACH: move_from(SH_REG_MACH); return true;
  case SH_KIND_STS_MACL: move_from(SH_REG_MACL); return true;
  case SH_KIND_STS_FPUL: move_from(SH_REG_FPUL); return true;
  case SH_KIND_STS_FPSCR: move_from(SH_REG_FPSCR); return true;
  case SH_KIND_STC_SR: {   // SR's word with the bits put in
    int sr = c.get(w, SH_REG_SR);
    int t = c.get(w, BIT_T), q = c.get(w, BIT_Q), mm = c.get(w, BIT_M);
    int d = c.define(w, (int)n);
    w.mov(RAX, sr);
    w.alu_ri(AND, RAX, ~(SH_SR_Q | SH_SR_M | SH_SR_T));
    w.alu_rr(OR, RAX, t);
    w.mov(RCX, q);
    w.shift_ri(SHL, RCX, 8);
    w.alu_rr(OR, RAX, RCX);
    w.mov(RCX, mm);
    w.shift_ri(SHL, RCX, 9);
    w.alu_rr(OR, RAX, RCX);
    w.mov(d, RAX);
    return true;
  }
  case SH_KIND_STC_GBR: move_from(SH_REG_GBR); return true;
  case SH_KIND_STC_VBR: move_from(SH_REG_VBR); return true;
  case SH_KIND_LDS_PR: move_to(SH_REG_PR); return true;
  case SH_KIND_LDS_MACH: move_to(SH_REG_MACH); return true;
  case SH_KIND_LDS_MACL: move_to(SH_REG_MACL); return true;
  case SH_KIND_LDS_FPUL: move_to(SH_REG_FPUL); return true;
  case SH_KIND_LDC_GBR: move_to(SH_REG_GBR); return true;
  case SH_KIND_LDC_VBR: move_to(SH_REG_VBR); return true;
  case SH_KIND_MOVA: w.mov_imm(c.define(w, 0), (o.pc & ~3u) + 4 + (d8 << 2)); return true;

  // Loads and stores.
  case SH_KIND_MOVB_L: access(false, 1, A_RM, (int)n); return true;
  case SH_KIND_MOVW_L: access(false, 2, A_RM, (int)n); return true;
  case SH_KIND_MOVL_L: access(false, 4, A_RM, (int)n); return true;
  case SH_KIND_MOVB_L_INC: access(false, 1, A_INC, (int)n); return true;
  case SH_KIND_MOVW_L_INC: access(false, 2, A_INC, (int)n); return true;
  case SH_KIND_MOVL_L_INC: access(false, 4, A_INC, (int)n); return true;
  case SH_KIND_MOVB_S: access(true, 1, A_RN, (int)m); return true;
  case SH_KIND_MOVW_S: access(true, 2, A_RN, (int)m); return true;
  case SH_KIND_MOVL_S: access(true, 4, A_RN, (int)m); return true;
  case SH_KIND_MOVB_S_DEC: access(true, 1, A_DEC, (int)m); return true;
  case SH_KIND_MOVW_S_DEC: access(true, 2, A_DEC, (int)m); return true;
  case SH_KIND_MOVL_S_DEC: access(true, 4, A_DEC, (int)m); return true;
  case SH_KIND_MOVL_L_DISP: access(false, 4, A_DISP_RM, (int)n); return true;
  case SH_KIND_MOVL_S_DISP: access(true, 4, A_DISP_RN, (int)m); return true;
  case SH_KIND_MOVB_L4: access(false, 1, A_DISP4, 0); return true;
  case SH_KIND_MOVW_L4: access(false, 2, A_DISP4, 0); return true;
  case SH_KIND_MOVB_S4: access(true, 1, A_DISP4, 0); return true;
  case SH_KIND_MOVW_S4: access(true, 2, A_DISP4, 0); return true;
  case SH_KIND_MOVB_L_R0: access(false, 1, A_R0_RM, (int)n); return true;
  case SH_KIND_MOVW_L_R0: access(false, 2, A_R0_RM, (int)n); return true;
  case SH_KIND_MOVL_L_R0: access(false, 4, A_R0_RM, (int)n); return true;
  case SH_KIND_MOVB_S_R0: access(true, 1, A_R0_RN, (int)m); return true;
  case SH_KIND_MOVW_S_R0: access(true, 2, A_R0_RN, (int)m); return true;
  case SH_KIND_MOVL_S_R0: access(true, 4, A_R0_RN, (int)m); return true;
  case SH_KIND_MOVB_L_GBR: access(false, 1, A_GBR, 0); return true;
  case SH_KIND_MOVW_L_GBR: access(false, 2, A_GBR, 0); return true;
  case SH_KIND_MOVL_L_GBR: access(false, 4, A_GBR, 0); return true;
  case SH_KIND_MOVB_S_GBR: access(true, 1, A_GBR, 0); return true;
  case SH_KIND_MOVW_S_GBR: access(true, 2, A_GBR, 0); return true;
  case SH_KIND_MOVL_S_GBR: access(true, 4, A_GBR, 0); return true;
  case SH_KIND_STSL_PR: access(true, 4, A_DEC, SH_REG_PR); return true;
  case SH_KIND_STSL_MACH: access(true, 4, A_DEC, SH_REG_MACH); return true;
  case SH_KIND_STSL_MACL: access(true, 4, A_DEC, SH_REG_MACL); return true;
  case SH_KIND_STCL_GBR: access(true, 4, A_DEC, SH_REG_GBR); return true;
  case SH_KIND_LDSL_PR: access(false, 4, A_INC_RN, SH_REG_PR); return true;
  case SH_KIND_LDSL_MACH: access(false, 4, A_INC_RN, SH_REG_MACH); return true;
  case SH_KIND_LDSL_MACL: access(false, 4, A_INC_RN, SH_REG_MACL); return true;
  case SH_KIND_LDCL_GBR: access(false, 4, A_INC_RN, SH_REG_GBR); return true;
  case SH_KIND_MOVW_L_PC: return load_pc(o.pc + 4 + (d8 << 1), 2);
  case SH_KIND_MOVL_L_PC: return load_pc((o.pc & ~3u) + 4 + (d8 << 2), 4);
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------------------
// The block's end

// The block's counts, as the run loop's block end adds them (the instructions are taken
// off the countdown by the caller).  The load before the block is known when this path
// came from a block written just before: its stall checks are then made here.
void translation::count (const sh_op &counts) {
  uint32_t stalls = counts.stalls;
  for (int e = 0; e < 2; e++) {
    if (!(counts.entry & (1 << e))) continue;
    unsigned reg = e == 0 ? counts.e0 : counts.e1;
    if (c.known_prev >= 0) {
      stalls += (unsigned)c.known_prev == reg;
      continue;
    }
    w.alu_mi(CMP, FRAME_AT(prev_load), reg);
    w.setcc(CC_E, RAX);
    w.movzx8(RAX, RAX);
    w.alu_mr(ADD, FRAME_AT(stalls), RAX);
  }
  if (stalls) w.alu_mi(ADD, FRAME_AT(stalls), stalls);
  if (counts.misaligned) w.alu_mi(ADD, FRAME_AT(misaligned), counts.misaligned);
  if (c.known_prev != (int)counts.load_after)
    w.store32_imm(FRAME_AT(prev_load), counts.load_after);
  c.known_prev = counts.load_after;
}

// The checks and counts of the current block's end, going on to "next" (when
// "static_next", else to the frame's next PC): the stop cause where the code goes back or
// through a computed jump, the host's poll falling due within "due" instructions (either
// leaves for "leave_op", whose handler then makes the end itself, with "regs" written
// back), then the counts of "counts" and its instructions off the countdown.
void translation::close (const sh_op &counts, const sh_op &leave_op, bool static_next,
                         uint32_t next, const std::vector<dirty_reg> &regs, uint32_t due) {
  exit_stub leave{{}, regs, static_next, next, &leave_op, nullptr};
  // Only an interrupt can set the stop cause while translated code runs (whatever else
  // stops a run leaves the code first), and a run that goes on for long goes back or
  // through a computed jump: the cause is looked at there.
  if (!static_next || next <= cur->pc) {
    w.mov64_imm(RAX, (uint64_t)(uintptr_t)env.stop_cause);
    w.alu_mi(CMP, at(RAX, 0), 0);
    leave.from.push_back(w.jcc(CC_NE));
  }
  w.alu_ri(CMP, COUNTDOWN, due);
  leave.from.push_back(w.jcc(CC_L));
  stubs.push_back(leave);
  count(counts);
  w.alu_ri(SUB, COUNTDOWN, counts.seq);
}

// The end of the block as the run loop's block end makes it, with every register written
// back: the checks and counts (close), then the jump to the next block: "next" when
// "static_next", else the address the frame's next PC holds.
void translation::end (const sh_op &counts, const sh_op &leave_op, bool static_next,
                       uint32_t next) {
  close(counts, leave_op, static_next, next, {}, counts.seq);
  if (static_next) {   // the next PC is stored only on the way out, by the link stub
    uint8_t *field = w.jmp();
    stubs.push_back({{field}, {}, true, next, nullptr, field});
    return;
  }
  // A computed address: the block table's entry for it, when valid and translated.
  exit_stub go{{}, {}, false, 0, nullptr, nullptr};
  w.load32(RAX, FRAME_AT(npc));
  w.mov(RCX, RAX);
  w.shift_ri(SHR, RCX, 1);
  w.alu_ri(AND, RCX, env.block_table_mask);
  w.imul_imm(RCX, RCX, (uint32_t)sizeof(sh_block_ref));
  w.mov64_imm(RDX, (uint64_t)(uintptr_t)env.blocks);   // made once, never moved
  w.add64(RDX, RCX);
  w.cmp_mr(at(RDX, (int32_t)offsetof(sh_block_ref, pc)), RAX);
  go.from.push_back(w.jcc(CC_NE));
  w.alu_mi(CMP, at(RDX, (int32_t)offsetof(sh_block_ref, generation)), env.generation);
  go.from.push_back(w.jcc(CC_NE));
  w.load64(RDX, at(RDX, (int32_t)offsetof(sh_block_ref, code)));
  w.test64(RDX, RDX);
  go.from.push_back(w.jcc(CC_E));
  w.jmp_reg(RDX);
  stubs.push_back(go);
}

// A block decoded at "pc" to write on into, or null: at most two blocks deep and
// REGION_OPS ops in all, so that the code of a block stays within BLOCK_ROOM.
const sh_block_ref *translation::successor (uint32_t pc, int depth) const {
  if (depth >= 2) return nullptr;
  const sh_block_ref &b = env.blocks[(pc >> 1) & env.block_table_mask];
  if (b.pc != pc || b.generation != env.generation || !b.ops) return nullptr;
  if (region_ops + 2 * (int)b.count + 3 > REGION_OPS) return nullptr;   // its ops, at most
  return &b;
}

// The end of the current block where it goes on to the fixed address "next", the
// registers as they are: to the first block in a loop kept in host registers, the next
// pass (the registers stay; every way out writes them back); to a block decoded and near
// enough, that block's code written on here (its counts and checks made as at a block's
// end, the registers kept); else the block's end with the registers written back.
void translation::go_on (const sh_op &counts, const sh_op &leave_op, uint32_t next,
                         int depth) {
  if (next == ref.pc) loops = true;
  const bool back = head && next == ref.pc;
  const sh_block_ref *to = back ? nullptr : successor(next, depth);
  if (!back && !to) {
    c.write_back(w);
    end(counts, leave_op, true, next);
    return;
  }
  // One check for the poll falling due within this block or the next (the run loop then
  // makes this block's end, and runs the next one instruction at a time).
  const sh_block_ref &next_block = back ? ref : *to;
  close(counts, leave_op, true, next, c.dirty(), counts.seq + next_block.count);
  if (back) {
    if (later_passes) {
      writer::patch(w.jmp(), head);
    } else {
      to_later.push_back(w.jmp());
      back_load = back_load == -2 || back_load == c.known_prev ? c.known_prev : -1;
    }
    return;
  }
  const sh_block_ref *was = cur;
  cur = to;
  emit_block(depth + 1);
  cur = was;
}

// The branch at ops[i] (a kind that ends its block) and what follows it: true when
// translated to the block's end, false when the code must leave before ops[i] (nothing of
// it written).
bool translation::branch (const sh_op *ops, size_t i, int depth) {
  const sh_op &o = ops[i];
  const uint32_t d8 = o.insn & 0xFFu;
  const uint32_t near_target = o.pc + 4 + ((uint32_t)(int32_t)(int8_t)d8 << 1);
  const uint32_t d12 = o.insn & 0xFFFu;
  const uint32_t far_target = o.pc + 4 + (((d12 & 0x800) ? (d12 | 0xFFFFF000u) : d12) << 1);
  c.op_number++;

  switch (o.index) {
  case SH_KIND_BT: case SH_KIND_BF: {
    const sh_op &end_op = ops[i + 1];
    uint8_t *taken = jump_on_t(o.index == SH_KIND_BT);
    guest_cache kept = c;   // the taken path's registers
    go_on(end_op, end_op, cur->fall, depth);
    c = kept;
    writer::patch(taken, w.p);
    w.alu_mi(ADD, FRAME_AT(cycles), 2);
    go_on(end_op, end_op, near_target, depth);
    return true;
  }
  case SH_KIND_BT_S: case SH_KIND_BF_S: {
    uint8_t *taken = jump_on_t(o.index == SH_KIND_BT_S);
    // Not taken: the next instruction is no slot; the block ends after the branch.
    guest_cache kept = c;
    go_on(o, o, o.pc + 2, depth);
    c = kept;
    writer::patch(taken, w.p);
    w.alu_mi(ADD, FRAME_AT(cycles), 2);
    w.store32_imm(FRAME_AT(npc), near_target);
    break;
  }
  case SH_KIND_BRA:
    w.store32_imm(FRAME_AT(npc), far_target);
    break;
  case SH_KIND_BSR:
    w.store32_imm(FRAME_AT(npc), far_target);
    w.mov_imm(c.define(w, SH_REG_PR), o.pc + 4);
    break;
  case SH_KIND_JMP:
    w.store32(FRAME_AT(npc), c.get(w, (int)o.n));
    break;
  case SH_KIND_JSR:
    w.store32(FRAME_AT(npc), c.get(w, (int)o.n));
    w.mov_imm(c.define(w, SH_REG_PR), o.pc + 4);
    break;
  case SH_KIND_BRAF: case SH_KIND_BSRF:
    w.lea(RAX, at(c.get(w, (int)o.n), (int32_t)(o.pc + 4)));
    w.store32(FRAME_AT(npc), RAX);
    if (o.index == SH_KIND_BSRF) w.mov_imm(c.define(w, SH_REG_PR), o.pc + 4);
    break;
  case SH_KIND_RTS:
    w.store32(FRAME_AT(npc), c.get(w, SH_REG_PR));
    break;
  default:
    return false;
  }

  // A delayed branch: its slot, then the block's end.
  const sh_op &slot = ops[i + 1];
  const sh_op &end_op = ops[i + 2];
  if (!op(slot)) {
    stubs.push_back({{w.jmp()}, c.dirty(), false, 0, &slot, nullptr});
    return true;
  }
  switch (o.index) {
  case SH_KIND_BT_S: case SH_KIND_BF_S: go_on(end_op, end_op, near_target, depth); break;
  case SH_KIND_BRA: case SH_KIND_BSR: go_on(end_op, end_op, far_target, depth); break;
  default:
    c.write_back(w);
    end(end_op, end_op, false, 0);
    break;
  }
  return true;
}

// Writes the ways out after the block's code; returns the code's start.
const void *translation::finish (uint8_t *begin) {
  for (exit_stub &s : stubs) {
    for (uint8_t *f : s.from) writer::patch(f, w.p);
    write_back(w, s.regs);
    if (s.store_npc) w.store32_imm(FRAME_AT(npc), s.npc);
    if (s.link) {
      w.mov64_imm(RAX, (uint64_t)(uintptr_t)s.link);
      w.store64(FRAME_AT(link), RAX);
      w.mov_imm(RAX, 0);
    } else if (s.op) {
      w.mov64_imm(RAX, (uint64_t)(uintptr_t)s.op);
    } else {
      w.mov_imm(RAX, 0);
    }
    w.jmp_to(code.epilogue);
  }
  if ((size_t)(w.p - begin) > BLOCK_ROOM) abort();   // past the room the caller made sure of
  code.next = (uint8_t *)(((uintptr_t)w.p + 15) & ~(uintptr_t)15);
  return begin;
}

// Writes the block's code: false when not even its first op is translated.
bool translation::translate () {
  // A block longer than the instructions left to the host's quit poll is run by the loop
  // one instruction at a time: go to it through the loop.
  w.alu_ri(CMP, COUNTDOWN, ref.count);
  stubs.push_back({{w.jcc(CC_L)}, {}, true, ref.pc, nullptr, nullptr});
  if (plan) {
    // Every register the loop uses, loaded once; the ones it changes count as changed
    // from the start, since a later pass comes here with them changed.
    for (int g = 0; g < GUEST_LIMIT; g++) {
      if (!plan->touched[g]) continue;
      c.get(w, g);
      if (plan->changed[g]) c.modify(w, g);
    }
    head = w.p;
  }
  guest_cache at_head = c;
  if (!emit_block(0)) return false;
  if (!plan || to_later.empty()) return true;
  // Every later pass: the registers as at the head, the load before it known when every
  // way back agrees on it.
  c = at_head;
  c.known_prev = back_load >= 0 ? back_load : -1;
  head = w.p;
  later_passes = true;
  for (uint8_t *f : to_later) writer::patch(f, head);
  region_ops = 0;
  emit_block(0);
  return true;
}

// Writes the ops of the current block, "depth" blocks after the first: false when not
// even its first op is translated (nothing written then).
bool translation::emit_block (int depth) {
  const sh_op *ops = cur->ops;
  for (size_t i = 0;; i++) {
    const sh_op &o = ops[i];
    if (o.index >= SH_OP_END) {   // the end after the last instruction, no branch
      go_on(o, o, cur->fall, depth);
      return true;
    }
    region_ops++;
    if (o.index == SH_KIND_BT || o.index == SH_KIND_BF || sh_kind_delayed(o.index)) {
      if (branch(ops, i, depth)) return true;
    } else if (op(o)) {
      continue;
    }
    if (i == 0 && depth == 0) return false;
    stubs.push_back({{w.jmp()}, c.dirty(), !o.in_slot, cur->fall, &o, nullptr});
    return true;
  }
}

}  // namespace

bool sh_translator_ready () {
  return ready();
}

const void *sh_translate_block (const sh_block_ref &ref, const sh_translate_env &env,
                                bool &full) {
  full = false;
  if (!ready()) return nullptr;
  if (!code.any || code.generation != env.generation) {
    code.next = code.start;
    code.generation = env.generation;
    code.any = true;
  }
  if (code.next + BLOCK_ROOM > code.base + CODE_SIZE) {
    full = true;
    return nullptr;
  }
  translation first(code.next, env, ref, nullptr);
  if (!first.translate()) return nullptr;
  // A loop whose registers all fit in host registers is written again to keep them there
  // from pass to pass.
  int used = 0;
  for (bool b : first.usage.touched) used += b;
  if (first.loops && !first.usage.evicted && used <= HOST_COUNT) {
    translation loop(code.next, env, ref, &first.usage);
    if (loop.translate() && !loop.usage.evicted) {
      return loop.finish(code.next);
    }
  }
  if (first.loops) {   // written over by the loop's attempt: again
    translation again(code.next, env, ref, nullptr);
    again.translate();
    return again.finish(code.next);
  }
  return first.finish(code.next);
}

const sh_op *sh_translated_run (sh_jit_frame *frame, const void *block) {
  return code.enter(frame, block);
}

void sh_translate_link (uint8_t *link, const void *block) {
  writer::patch(link, block);
}

#else   // no translator on this host

bool sh_translator_ready () {
  return false;
}

const void *sh_translate_block (const sh_block_ref &, const sh_translate_env &, bool &full) {
  full = false;
  return nullptr;
}

const sh_op *sh_translated_run (sh_jit_frame *, const void *) {
  return nullptr;
}

void sh_translate_link (uint8_t *, const void *) {}

#endif
