// tests/sim/sh_program_generator.h: random SH programs for the simulator's tests.
//
// `generator` writes an assembler source from a seed: a prologue that loads R0-R13, the
// floating-point registers, FPUL, MACH and MACL from literals, sets FPSCR to 0 and GBR and
// R14 to a data buffer "buf"; 60-119 random items (register instructions, memory accesses
// in every addressing mode into the buffer, forward branches of every kind with their
// slots, counted backward loops on R15, DIV1 sequences, MAC.W, shifts by register, system
// register transfers, floating point); an epilogue that stores R0-R14, T, MACH, MACL, PR,
// FPUL and FR0-FR15 into "out" (OUT_BYTES, just before the buffer's BUF_BYTES) and stops:
// by SLEEP, or with QEMU defined through the Linux system calls that write the output
// block and the buffer to standard output and exit.  The qemu cross-check
// (crosscheck/crosscheck_test.cpp) says which instructions are left out and why; the
// translator's tests (translate_test.cpp) add the "edges" items and "rounds".
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace shgen {

struct rng {
  uint64_t s;
  explicit rng (uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t next () {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return (uint32_t)(s >> 16);
  }
  int below (int n) { return (int)(next() % (uint32_t)n); }
  bool chance (int percent) { return below(100) < percent; }
};

constexpr int OUT_BYTES = 144;   // R0-R14, T, MACH, MACL, PR, FPUL, FR0-FR15
constexpr int BUF_BYTES = 256;

const char *const binops[] = {
  "add", "addc", "sub", "subc", "and", "or", "xor", "tst", "cmp/eq", "cmp/hs", "cmp/ge",
  "cmp/hi", "cmp/gt", "cmp/str", "xtrct", "mov", "not", "neg", "negc", "swap.b", "swap.w",
  "extu.b", "extu.w", "exts.b", "exts.w", "mul.l", "muls.w", "mulu.w", "dmuls.l",
  "dmulu.l", "div0s",
};
const char *const unops[] = {
  "shll", "shlr", "shal", "shar", "rotcl", "rotcr", "shll2", "shll8", "shll16", "shlr2",
  "shlr8", "shlr16", "dt", "cmp/pz", "cmp/pl", "movt",
};
const char *const fbinops[] = {"fadd", "fmul", "fdiv", "fcmp/eq", "fcmp/gt", "fmov"};

struct generator {
  rng r;
  std::string s;
  int label = 0;
  int fp_ops = 0;
  std::vector<uint32_t> fvals, buf;   // drawn before the body, so prefixes share them
  // For programs our simulator runs against itself only (the qemu cross-check leaves both
  // at their defaults, which draw exactly the numbers they always drew):
  bool edges = false;   // also the items of edge() and backward loops of up to 40 rounds
  int rounds = 1;       // the body runs this many times (a counter word in memory)

  explicit generator (uint64_t seed) : r(seed) {}

  void line (const std::string &text) { s += "  " + text + "\n"; }
  std::string reg (int n) { return "r" + std::to_string(n); }
  std::string freg (int n) { return "fr" + std::to_string(n); }
  int any_reg () { return r.below(14); }            // r0-r13: r14 is the buffer, r15 output
  int addr_reg () { return 1 + r.below(13); }       // r1-r13
  std::string new_label () { return ".Lg" + std::to_string(label++); }
  std::string hex (uint32_t v) {
    char b[16];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
  }

  uint32_t interesting_value () {
    static const uint32_t special[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF, 0xFFFF,
                                       0x8000, 0x7F, 0x80, 2, 31, 32};
    if (r.chance(30)) return special[r.below((int)std::size(special))];
    if (r.chance(30)) return (uint32_t)(r.below(512) - 256);
    return r.next() ^ (r.next() << 16);
  }

  // A register instruction safe anywhere, delay slots included.
  void plain () {
    int n = any_reg(), m = any_reg();
    switch (r.below(5)) {
    case 4: {   // the R0 immediate forms
      static const char *const imm_ops[] = {"and", "or", "xor", "tst", "cmp/eq"};
      int op = r.below((int)std::size(imm_ops));
      int imm = op == 4 ? r.below(256) - 128 : r.below(256);
      line(std::string(imm_ops[op]) + " #" + std::to_string(imm) + ",r0");
      return;
    }
    case 0: line(std::string(unops[r.below((int)std::size(unops))]) + " " + reg(n)); return;
    case 1: line("add #" + std::to_string(r.below(256) - 128) + "," + reg(n)); return;
    case 2: line("mov #" + std::to_string(r.below(256) - 128) + "," + reg(n)); return;
    default: line(std::string(binops[r.below((int)std::size(binops))]) + " " + reg(m) + "," + reg(n));
    }
  }

  // "rA" = the buffer plus "offset".
  void address (int a, int offset) {
    line("mov r14," + reg(a));
    if (offset) line("add #" + std::to_string(offset) + "," + reg(a));
  }

  void memory () {
    static const char sizes[] = {'b', 'w', 'l'};
    int si = r.below(3);
    int size = 1 << si;
    char sz = sizes[si];
    int a = addr_reg(), n = any_reg(), m = any_reg();
    int offset = size * r.below(124 / size);
    std::string mv = std::string("mov.") + sz;
    switch (r.below(10)) {
    case 0: address(a, offset); line(mv + " @" + reg(a) + "," + reg(n)); return;
    case 1: address(a, offset); line(mv + " " + reg(m) + ",@" + reg(a)); return;
    case 2:
      if (n == a) n = (a + 1) % 14;
      address(a, offset);
      line(mv + " @" + reg(a) + "+," + reg(n));
      return;
    case 3:
      if (m == a) m = (a + 1) % 14;
      address(a, offset + size);
      line(mv + " " + reg(m) + ",@-" + reg(a));
      return;
    case 4: {
      int disp = size * r.below(16);
      address(a, offset);
      if (sz == 'l') {
        if (r.chance(50)) line(mv + " @(" + std::to_string(disp) + "," + reg(a) + ")," + reg(n));
        else line(mv + " " + reg(m) + ",@(" + std::to_string(disp) + "," + reg(a) + ")");
      } else {
        if (r.chance(50)) line(mv + " @(" + std::to_string(disp) + "," + reg(a) + "),r0");
        else line(mv + " r0,@(" + std::to_string(disp) + "," + reg(a) + ")");
      }
      return;
    }
    case 5:
      if (a == 0) a = 1;
      line("mov #" + std::to_string(offset) + ",r0");
      line("mov r14," + reg(a));
      if (r.chance(50)) line(mv + " @(r0," + reg(a) + ")," + reg(n));
      else line(mv + " " + reg(m) + ",@(r0," + reg(a) + ")");
      return;
    case 6: {
      int disp = size * r.below(BUF_BYTES / size);
      if (r.chance(50)) line(mv + " @(" + std::to_string(disp) + ",gbr),r0");
      else line(mv + " r0,@(" + std::to_string(disp) + ",gbr)");
      return;
    }
    case 7: {
      static const char *const logic[] = {"or.b", "and.b", "xor.b", "tst.b"};
      line("mov #" + std::to_string(r.below(128)) + ",r0");
      line(std::string(logic[r.below(4)]) + " #" + std::to_string(r.below(256)) + ",@(r0,gbr)");
      return;
    }
    case 8: address(a, r.below(124)); line("tas.b @" + reg(a)); return;
    default: {   // PC-relative loads through the literal pool, and MOVA
      if (r.chance(40)) line("mov.l #" + hex(interesting_value()) + "," + reg(n));
      else if (r.chance(60)) line("mov.w #" + std::to_string((int)(int16_t)r.next()) + "," + reg(n));
      else {
        std::string data = new_label(), after = new_label();
        line("mova " + data + ",r0");
        line("bra " + after);
        line("nop");
        s += "  .align 4\n" + data + ":\n  .long " + hex(r.next()) + "\n" + after + ":\n";
      }
    }
    }
  }

  // System registers through memory and GBR as a general operand: STS.L/LDS.L of PR,
  // MACH, MACL and FPUL, STC GBR and STC.L/LDC.L GBR (GBR itself stays the buffer), PREF.
  void system_registers () {
    static const char *const regs[] = {"pr", "mach", "macl", "fpul"};
    int a = addr_reg(), n = any_reg();
    while (n == a) n = any_reg();
    int offset = 4 * (1 + r.below(29));
    switch (r.below(5)) {
    case 0:
      address(a, offset);
      line(std::string("sts.l ") + regs[r.below(4)] + ",@-" + reg(a));
      return;
    case 1:
      address(a, offset);
      line(std::string("lds.l @") + reg(a) + "+," + regs[r.below(4)]);
      return;
    case 2: line("stc gbr," + reg(n)); return;
    case 3:
      address(a, offset);
      line("stc.l gbr,@-" + reg(a));
      line("ldc.l @" + reg(a) + "+,gbr");
      return;
    default: address(a, offset); line("pref @" + reg(a)); return;
    }
  }

  void division () {
    int n = any_reg(), d = any_reg(), q = any_reg();
    while (d == n) d = any_reg();
    while (q == n || q == d) q = any_reg();
    uint32_t divisor = interesting_value();
    if (divisor == 0) divisor = 7;
    line("mov.l #" + hex(divisor) + "," + reg(d));
    if (r.chance(50)) line("div0u");
    else line("div0s " + reg(d) + "," + reg(n));
    int steps = 1 + r.below(8);
    for (int i = 0; i < steps; i++) {
      line("rotcl " + reg(q));
      line("div1 " + reg(d) + "," + reg(n));
    }
  }

  // qemu reads MAC.W's operands as longs (see KnownEmulatorFaults): each operand sits at
  // a multiple of 4 with both of its halves equal, so either reading gives the same word.
  void multiply_accumulate () {
    int a = addr_reg(), b = addr_reg();
    while (b == a) b = addr_reg();
    int va = any_reg(), vb = any_reg();
    while (va == a || va == b) va = any_reg();
    while (vb == a || vb == b) vb = any_reg();
    address(a, 4 * r.below(30));
    address(b, 4 * r.below(30));
    for (auto [p, v] : {std::pair{a, va}, std::pair{b, vb}}) {
      line("mov.w " + reg(v) + ",@" + reg(p));
      line("add #2," + reg(p));
      line("mov.w " + reg(v) + ",@" + reg(p));
      line("add #-2," + reg(p));
    }
    // MACH back inside the 10 bits our MAC.W keeps (DMULS.L and DMULU.L fill all 32),
    // MACL kept.
    int t = any_reg();
    while (t == a || t == b) t = any_reg();
    line("sts macl," + reg(t));
    line("clrmac");
    line("lds " + reg(t) + ",macl");
    line("mac.w @" + reg(a) + "+,@" + reg(b) + "+");
  }

  void shift_by_register () {
    int n = any_reg(), m = any_reg();
    while (m == n) m = any_reg();
    int count = r.below(63) - 31;
    if (count == 0) count = 5;
    line("mov #" + std::to_string(count) + "," + reg(m));
    line(std::string(r.chance(50) ? "shad " : "shld ") + reg(m) + "," + reg(n));
  }

  void qemu_wrong_t () {   // result compared, T overwritten afterwards
    int n = any_reg();
    switch (r.below(4)) {
    case 0: line("rotl " + reg(n)); break;
    case 1: line("rotr " + reg(n)); break;
    case 2: line("addv " + reg(n) + "," + reg(n)); break;   // see the note on qemu's ADDV
    default: line("subv " + reg(n) + "," + reg(n)); break;
    }
    line(r.chance(50) ? "clrt" : "sett");
  }

  // Forward jumps through registers: JMP, JSR and RTS to a MOVA-made address, BRAF and
  // BSRF over a counted number of one-word instructions.
  void register_jump () {
    std::string target = new_label();
    int skipped = r.below(4);
    int kind = r.below(5);
    if (kind <= 2) {
      line("mova " + target + ",r0");
      if (kind == 0) line("jmp @r0");
      else if (kind == 1) line("jsr @r0");
      else {
        line("lds r0,pr");
        line("rts");
      }
    } else {
      int x = addr_reg();
      line("mov #" + std::to_string(2 * skipped) + "," + reg(x));
      line(std::string(kind == 3 ? "braf " : "bsrf ") + reg(x));
    }
    plain();   // the delay slot
    for (int i = 0; i < skipped; i++) plain();
    if (kind <= 2) line(".align 4");   // MOVA's target: the padding is jumped over
    s += target + ":\n";
  }

  // A counted backward loop on R15 (nothing else in the body uses it): BF or BF/S with its
  // slot back over one to three register instructions.
  void backward_loop () {
    std::string top = new_label();
    line("mov #" + std::to_string(1 + r.below(edges ? 40 : 5)) + ",r15");
    s += top + ":\n";
    int body = 1 + r.below(3);
    for (int i = 0; i < body; i++) plain();
    line("dt r15");
    if (r.chance(50)) {
      line("bf " + top);
    } else {
      line("bf/s " + top);
      plain();   // the delay slot, run on every round
    }
  }

  void branch () {
    if (r.chance(20)) return backward_loop();
    if (r.chance(25)) return register_jump();
    static const char *const kinds[] = {"bra", "bt", "bf", "bt/s", "bf/s", "bsr"};
    std::string kind = kinds[r.below((int)std::size(kinds))];
    std::string target = new_label();
    line(kind + " " + target);
    if (kind != "bt" && kind != "bf") plain();   // the delay slot
    int skipped = r.below(4);
    for (int i = 0; i < skipped; i++) plain();
    s += target + ":\n";
  }

  void floating () {
    if (fp_ops >= 10) return plain();
    fp_ops++;
    int n = r.below(16), m = r.below(16);
    int a = addr_reg();
    switch (r.below(11)) {
    case 9: line("fldi1 " + freg(n)); return;
    case 10:
      if (a == 0) a = 1;
      line("mov r14," + reg(a));
      line("mov #" + std::to_string(4 * r.below(30)) + ",r0");
      if (r.chance(50)) line("fmov.s @(r0," + reg(a) + ")," + freg(n));
      else line("fmov.s " + freg(m) + ",@(r0," + reg(a) + ")");
      return;
    case 0: {
      std::string op = fbinops[r.below((int)std::size(fbinops))];
      line(op + " " + freg(m) + "," + freg(n));
      return;
    }
    case 1:
      if (m == n) m = (n + 1) % 16;
      line("fsub " + freg(m) + "," + freg(n));
      return;
    case 2: line(std::string(r.chance(50) ? "fabs " : "fneg ") + freg(n)); return;
    case 3: line("fabs " + freg(n)); line("fsqrt " + freg(n)); return;
    case 4: line("fmac fr0," + freg(m) + "," + freg(n)); return;
    case 5: line("lds " + reg(any_reg()) + ",fpul"); line("float fpul," + freg(n)); return;
    case 6: {
      // FTRC of a NaN (FRm may hold buffer bits) is 0x80000000 here by design: a NaN is
      // replaced by 1.0 first.
      std::string ok = new_label();
      line("fcmp/eq " + freg(m) + "," + freg(m));
      line("bt " + ok);
      line("fldi1 " + freg(m));
      s += ok + ":\n";
      line("ftrc " + freg(m) + ",fpul");
      line("sts fpul," + reg(any_reg()));
      return;
    }
    case 7: line("flds " + freg(m) + ",fpul"); line("fsts fpul," + freg(n)); return;
    default:
      address(a, 4 * r.below(30));
      switch (r.below(4)) {
      case 0: line("fmov.s @" + reg(a) + "," + freg(n)); return;
      case 1: line("fmov.s " + freg(m) + ",@" + reg(a)); return;
      case 2: line("fmov.s @" + reg(a) + "+," + freg(n)); return;
      default:
        line("add #4," + reg(a));
        line("fmov.s " + freg(m) + ",@-" + reg(a));
        return;
      }
    }
  }

  uint32_t float_value () {
    float f = std::ldexp(1.0f + (float)r.below(1 << 20) / (float)(1 << 20), r.below(8) - 2);
    if (r.chance(50)) f = -f;
    uint32_t bits;
    memcpy(&bits, &f, 4);
    return bits;
  }

  // The program with the first "limit" body items (all when negative).
  std::string program (int limit = -1) {
    s = "_start:\n";
    fvals.clear();
    buf.clear();
    for (int i = 0; i < 16; i++) fvals.push_back(float_value());
    for (int i = 0; i < BUF_BYTES / 4; i++) buf.push_back(r.next() ^ (r.next() << 16));
    line("mov #0,r1");
    line("lds r1,fpscr");
    line("mov.l #buf,r14");
    line("ldc r14,gbr");
    line("mov.l #fvals,r0");
    for (int i = 0; i < 16; i++) line("fmov.s @r0+," + freg(i));
    line("mov.l #" + hex(interesting_value()) + ",r1");
    line("lds r1,fpul");
    line("mov.l #" + hex((uint32_t)(r.below(512) - 256)) + ",r1");
    line("lds r1,mach");
    line("mov.l #" + hex(interesting_value()) + ",r1");
    line("lds r1,macl");
    line("clrs");
    line("div0u");
    if (r.chance(50)) line("sett");
    for (int i = 0; i < 14; i++) line("mov.l #" + hex(interesting_value()) + "," + reg(i));
    pool_break();
    if (rounds > 1) s += ".Lround:\n";
    int count = 60 + r.below(60);
    if (limit >= 0 && limit < count) count = limit;
    for (int i = 0; i < count; i++) {
      s += "! item " + std::to_string(i) + "\n";
      int pick = r.below(100);
      if (edges && r.chance(12)) edge();
      else if (pick < 35) plain();
      else if (pick < 55) memory();
      else if (pick < 63) branch();
      else if (pick < 68) division();
      else if (pick < 72) multiply_accumulate();
      else if (pick < 77) shift_by_register();
      else if (pick < 82) qemu_wrong_t();
      else if (pick < 92) floating();
      else if (pick < 96) system_registers();
      else line(r.chance(50) ? "clrt" : "sett");
      if (i % 30 == 29) pool_break();
    }
    if (rounds > 1) round_end();
    epilogue();
    return s;
  }

  // Back to ".Lround" until the counter word runs out (R0 and R1 are overwritten).
  void round_end () {
    pool_break();
    line("mov.l #rounds_left,r0");
    line("mov.l @r0,r1");
    line("dt r1");
    line("mov.l r1,@r0");
    line("bt .Lrounds_done");
    line("mov.l #.Lround,r0");
    line("jmp @r0");
    line("nop");
    pool_break();
    s += ".Lrounds_done:\n";
  }

  // What the cross-check leaves out, for programs that our simulator runs both ways: an
  // access that faults when bit 16 or 17 of a register is set (outside a 64 KB memory), a
  // store of a MOV #imm over an instruction ahead (in a delay slot at times), a switch of
  // the R0-R7 bank, S for the MAC.Ws that follow, shifts by any count, ROTL, ROTR, ADDV
  // and SUBV with the T they make, DIV1 by zero, a load right before a use that stalls,
  // a two-register instruction (DIV1 too) with Rn = Rm.
  void edge () {
    int a = addr_reg(), n = any_reg(), m = any_reg();
    switch (r.below(9)) {
    case 0: {
      static const char sizes[] = {'b', 'w', 'l'};
      int x = any_reg();
      while (x == a) x = any_reg();
      line("mov.l #0x30000," + reg(a));
      line("and " + reg(x) + "," + reg(a));
      line("add r14," + reg(a));
      std::string mv = std::string("mov.") + sizes[r.below(3)];
      if (r.chance(50)) line(mv + " @" + reg(a) + "," + reg(n));
      else line(mv + " " + reg(m) + ",@" + reg(a));
      return;
    }
    case 1: {
      std::string target = new_label(), after = new_label();
      int b = any_reg();
      while (b == a) b = any_reg();
      unsigned word = 0xE000u | (unsigned)any_reg() << 8 | (unsigned)r.below(256);
      line("mov.l #" + target + "," + reg(a));
      line("mov.w #" + std::to_string((int)(int16_t)word) + "," + reg(b));
      line("mov.w " + reg(b) + ",@" + reg(a));
      for (int i = r.below(3); i > 0; i--) plain();
      bool slot = r.chance(30);
      if (slot) line("bra " + after);
      s += target + ":\n";
      line("mov #" + std::to_string(r.below(256) - 128) + "," + reg(n));
      if (slot) s += after + ":\n";
      return;
    }
    case 2: {
      int x = 8 + r.below(6), y = 8 + r.below(6);
      while (y == x) y = 8 + r.below(6);
      line("stc sr," + reg(x));
      line("mov.l #0x60000000," + reg(y));
      line("xor " + reg(y) + "," + reg(x));
      line("ldc " + reg(x) + ",sr");
      if (r.chance(50)) line("stc r" + std::to_string(r.below(8)) + "_bank," + reg(n));
      else line("ldc " + reg(n) + ",r" + std::to_string(r.below(8)) + "_bank");
      return;
    }
    case 3: line(r.chance(50) ? "sets" : "clrs"); return;
    case 4:
      while (m == n) m = any_reg();
      line("mov #" + std::to_string(r.below(256) - 128) + "," + reg(m));
      line(std::string(r.chance(50) ? "shad " : "shld ") + reg(m) + "," + reg(n));
      return;
    case 5: {
      static const char *const ops[] = {"rotl", "rotr"};
      if (r.chance(50)) line(std::string(ops[r.below(2)]) + " " + reg(n));
      else line(std::string(r.chance(50) ? "addv " : "subv ") + reg(m) + "," + reg(n));
      return;
    }
    case 6:
      while (m == n) m = any_reg();
      line("mov #0," + reg(m));
      line("div1 " + reg(m) + "," + reg(n));
      return;
    case 7:
      if (r.chance(30)) line("div1 " + reg(n) + "," + reg(n));
      else line(std::string(binops[r.below((int)std::size(binops))]) + " " + reg(n) + "," + reg(n));
      return;
    default: {
      static const char *const uses[] = {"shll", "dt", "cmp/pz", "rotcl", "shlr8"};
      while (n == a) n = any_reg();
      address(a, 4 * r.below(31));
      line("mov.l @" + reg(a) + "," + reg(n));
      line(std::string(uses[r.below(5)]) + " " + reg(n));
      return;
    }
    }
  }

  void pool_break () {
    std::string after = new_label();
    line("bra " + after);
    line("nop");
    s += "  .pool\n" + after + ":\n";
  }

  void epilogue () {
    s += "done:\n";
    line("mov.l #out,r15");
    for (int i = 0; i < 15; i++) line("mov.l " + reg(i) + ",@(" + std::to_string(4 * i) + ",r15)");
    line("movt r0");
    line("mov.l r0,@(60,r15)");
    line("add #64,r15");
    line("sts mach,r0");
    line("mov.l r0,@r15");
    line("sts macl,r0");
    line("mov.l r0,@(4,r15)");
    line("sts pr,r0");
    line("mov.l r0,@(8,r15)");
    line("sts fpul,r0");
    line("mov.l r0,@(12,r15)");
    line("add #16,r15");
    for (int i = 0; i < 16; i++) {
      line("mov #" + std::to_string(4 * i) + ",r0");
      line("fmov.s " + freg(i) + ",@(r0,r15)");
    }
    line("mov.l #out,r5");
    line("mov.l #" + std::to_string(OUT_BYTES + BUF_BYTES) + ",r6");
    s += ".ifdef QEMU\n";
    line("mov #4,r3");
    line("mov #1,r4");
    line("trapa #0x17");
    line("mov #1,r3");
    line("mov #0,r4");
    line("trapa #0x17");
    s += ".else\n";
    line("sleep");
    for (int i = 0; i < 5; i++) line("nop");
    s += ".endif\n";
    line(".pool");
    line(".align 4");
    s += "fvals:\n";
    for (int i = 0; i < 16; i++) line(".long " + hex(i < (int)fvals.size() ? fvals[i] : 0));
    s += "out:\n";
    line(".space " + std::to_string(OUT_BYTES));
    s += "buf:\n";
    for (int i = 0; i < BUF_BYTES / 4; i++) line(".long " + hex(i < (int)buf.size() ? buf[i] : 0));
    if (rounds > 1) {
      s += "rounds_left:\n";
      line(".long " + std::to_string(rounds));
    }
  }
};

}  // namespace shgen
