// tests/sim/crosscheck/crosscheck_test.cpp: our simulator against qemu-sh4, black box.
//
// For every seed the generator writes several random SH programs from unprivileged
// integer and floating-point instructions (forward branches of every kind with their
// delay slots, BRAF/BSRF/JMP/JSR/RTS included; counted backward BF and BF/S loops; the R0
// immediate forms; STS.L/LDS.L of
// PR, MACH, MACL and FPUL, STC GBR, STC.L/LDC.L GBR and PREF; FLDI1 and every FMOV.S
// addressing mode).  CROSSCHECK_SEEDS=N runs N seeds instead of the default set; the
// CTest entry sim_crosscheck_slow (ctest -C slow -L crosscheck-slow) runs 300.  A program's prologue loads the registers from
// a literal pool, sets FPSCR to 0 and GBR to a data buffer; its epilogue stores R0-R14, T,
// MACH, MACL, PR, FPUL and FR0-FR15 into an output block just before that buffer.  The
// same bytes run in our simulator (the epilogue ends in SLEEP) and, as an ELF twin, under
// qemu-sh4 -cpu sh7750r and qemu-sh4eb (the epilogue writes the output block and the
// buffer to standard output and exits through the Linux system-call trap).  Every stored
// word and every buffer byte must agree.
//
// Left out of the comparison, because our simulator deliberately differs from the
// processor there (see the instruction table tests for what it does instead):
//   - MAC.L (stops with SIGTRAP), MAC.W with S = 1 (saturation rules), and MACH beyond
//     10 bits after MAC.W: programs run with S = 0 and MACH is cleared before each MAC.W;
//   - SHAD/SHLD by a negative multiple of 32 (leaves Rn): shift counts are -31..31, not 0
//     when negative;
//   - PC-relative operands and branches in delay slots (we take the branch's address, a
//     branch there is illegal): slots hold plain register instructions;
//   - FPSCR modes (never consulted), NaN bit patterns (host's own), FTRC of a NaN
//     (0x80000000 here: a NaN is replaced by 1.0 before each FTRC), FLDI0-made zeros that
//     could feed them; SLEEP, TRAPA and exceptions; SR, banks, privileged instructions;
//   - cycles, stalls and every other counter (timing behaviour).
// Left out because qemu-sh4 7.2 is proven wrong there (KnownEmulatorFaults below checks
// each against the processor's programming model):
//   - ROTL and ROTR leave T at 0 under qemu: each is followed by CLRT or SETT, so the
//     rotated register is compared but not the T it made;
//   - ADDV and SUBV take their operands the wrong way round under qemu (the result lands
//     in Rm): they are generated with Rm = Rn and followed by CLRT or SETT;
//   - DIV1 with a zero divisor gets Q and T wrong under qemu: divisors are never 0;
//   - MAC.W reads its operands as 32-bit longs under qemu (a bus error at an address that
//     is 2 mod 4; big-endian takes the word at address + 2): operands are 4-aligned with
//     equal halves.
// Duplicate registers in @Rm+ / @-Rn (n == m) are not generated: the manual leaves them
// undefined.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "fixtures/fixture_kit.h"
#include "sim/shsim.h"

namespace {

// ---------------------------------------------------------------------------------------
// The program generator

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
    line("mov #" + std::to_string(1 + r.below(5)) + ",r15");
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
    int count = 60 + r.below(60);
    if (limit >= 0 && limit < count) count = limit;
    for (int i = 0; i < count; i++) {
      s += "! item " + std::to_string(i) + "\n";
      int pick = r.below(100);
      if (pick < 35) plain();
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
    epilogue();
    return s;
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
  }
};

// ---------------------------------------------------------------------------------------
// Running both sides

bool have_qemu () {
  static int known = -1;
  if (known < 0) known = system("command -v qemu-sh4 >/dev/null 2>&1 && command -v qemu-sh4eb >/dev/null 2>&1") == 0;
  return known == 1;
}

// Runs the ELF "bytes" under qemu; its standard output, or "" after a failure.
std::string run_qemu (const std::vector<uint8_t> &elf, bool little, int *status_out) {
  char path[] = "/tmp/sim_crosscheck_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  bool written = write(fd, elf.data(), elf.size()) == (ssize_t)elf.size();
  close(fd);
  chmod(path, 0700);
  std::string out;
  int pipe_fd[2];
  if (!written || pipe(pipe_fd) != 0) {
    unlink(path);
    return "";
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipe_fd[1], 1);
    close(pipe_fd[0]);
    close(pipe_fd[1]);
    const char *qemu = little ? "qemu-sh4" : "qemu-sh4eb";
    execlp(qemu, qemu, "-cpu", "sh7750r", path, (char *)nullptr);
    _exit(127);
  }
  close(pipe_fd[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipe_fd[0], buffer, sizeof buffer)) > 0) out.append(buffer, (size_t)n);
  close(pipe_fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  *status_out = status;
  unlink(path);
  return out;
}

struct side_by_side {
  std::string ours;
  std::string theirs;
  std::string error;
};

// Assembles "source" both ways, runs it in our simulator and under qemu.
side_by_side run_both (const std::string &source, bool little) {
  side_by_side result;
  fixkit_endian endian = little ? FIXKIT_LITTLE : FIXKIT_BIG;
  std::string errors;
  fixkit_object object;
  fixkit_asm_options options;
  options.endian = endian;
  if (!fixkit_assemble(source, options, &object, &errors)) {
    result.error = "assembler: " + errors;
    return result;
  }
  uint32_t out = 0;
  fixkit_label_value(object, "out", &out);
  std::vector<uint8_t> image;
  fixkit_assemble_image(source, endian, 0x1000, &image, &errors);

  sim_host_services services = sim_default_host_services;
  services.initialise(&services);
  const char *argv[] = {"crosscheck", "-E", little ? "little" : "big", "20", nullptr};
  shsim_open(0, &services, nullptr, const_cast<char *const *>(argv));
  shsim_create_program(1, nullptr);
  std::vector<unsigned char> zeros(1 << 20);
  shsim_write_memory(1, 0, zeros.data(), (int)zeros.size());
  shsim_write_memory(1, 0x1000, image.data(), (int)image.size());
  unsigned char pc[4];
  for (int i = 0; i < 4; i++) pc[i] = (unsigned char)(0x1000 >> (little ? 8 * i : 8 * (3 - i)));
  shsim_store_register(1, SH_REG_PC, pc, 4);
  shsim_resume(1, 0, 0);
  unsigned char cause[4];
  shsim_fetch_register(1, SH_SIM_STOP_CAUSE, cause, 4);
  if (cause[little ? 0 : 3] != SHSIM_SIGTRAP) {
    result.error = "our simulator stopped with cause " + std::to_string(cause[little ? 0 : 3]);
    return result;
  }
  result.ours.resize(OUT_BYTES + BUF_BYTES);
  shsim_read_memory(1, out, reinterpret_cast<unsigned char *>(result.ours.data()),
                    OUT_BYTES + BUF_BYTES);

  options.defines = {"QEMU"};
  fixkit_object twin;
  if (!fixkit_assemble(source, options, &twin, &errors)) {
    result.error = "assembler (twin): " + errors;
    return result;
  }
  int status = 0;
  result.theirs = run_qemu(fixkit_write_elf(twin), little, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    result.error = "qemu failed with status " + std::to_string(status);
  return result;
}

uint32_t word_at (const std::string &bytes, size_t offset, bool little) {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    uint32_t b = (unsigned char)bytes[offset + i];
    v |= b << (little ? 8 * i : 8 * (3 - i));
  }
  return v;
}

std::string word_name (int index) {
  static const char *const names[] = {"T", "MACH", "MACL", "PR", "FPUL"};
  if (index < 15) return "R" + std::to_string(index);
  if (index < 20) return names[index - 15];
  return "FR" + std::to_string(index - 20);
}

bool is_nan (uint32_t bits) { return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x7FFFFF); }

// The differences between the two sides, one line each; NaNs of any pattern are equal.
std::vector<std::string> differences (const side_by_side &run, bool little) {
  std::vector<std::string> lines;
  if (run.theirs.size() != run.ours.size()) {
    lines.push_back("qemu wrote " + std::to_string(run.theirs.size()) + " bytes");
    return lines;
  }
  char text[160];
  for (int w = 0; w < OUT_BYTES / 4; w++) {
    uint32_t a = word_at(run.ours, 4 * w, little), b = word_at(run.theirs, 4 * w, little);
    if (a == b || (w >= 20 && is_nan(a) && is_nan(b))) continue;
    snprintf(text, sizeof text, "%s: ours 0x%08x, qemu 0x%08x", word_name(w).c_str(), a, b);
    lines.push_back(text);
  }
  for (int i = OUT_BYTES; i < OUT_BYTES + BUF_BYTES; i++) {
    if (run.ours[i] == run.theirs[i]) continue;
    snprintf(text, sizeof text, "buf+%d: ours 0x%02x, qemu 0x%02x", i - OUT_BYTES,
             (unsigned char)run.ours[i], (unsigned char)run.theirs[i]);
    lines.push_back(text);
  }
  return lines;
}

// ---------------------------------------------------------------------------------------
// The tests

constexpr int SEEDS = 24;
constexpr int PROGRAMS_PER_SEED = 3;

class CrossCheck : public ::testing::TestWithParam<bool> {};

TEST_P(CrossCheck, RandomProgramsAgreeWithQemuOnEveryStoredValue) {
  if (!have_qemu()) GTEST_SKIP() << "qemu-sh4 and qemu-sh4eb are not installed (apt-get install qemu-user)";
  const bool little = GetParam();
  int mismatched_programs = 0;
  const char *seeds_text = getenv("CROSSCHECK_SEEDS");   // more seeds for a long run
  const int seeds = seeds_text ? atoi(seeds_text) : SEEDS;
  for (int seed = 1; seed <= seeds; seed++) {
    for (int p = 0; p < PROGRAMS_PER_SEED; p++) {
      generator g((uint64_t)seed * 1000 + p);
      std::string source = g.program();
      side_by_side run = run_both(source, little);
      ASSERT_EQ(run.error, "") << "seed " << seed << " program " << p << "\n" << source;
      std::vector<std::string> diff = differences(run, little);
      if (diff.empty()) continue;
      mismatched_programs++;
      std::string report;
      for (const std::string &d : diff) report += "  " + d + "\n";
      ADD_FAILURE() << "seed " << seed << " program " << p << ":\n" << report
                    << (mismatched_programs == 1 ? source : std::string());
    }
  }
  EXPECT_EQ(mismatched_programs, 0);
}

// A debugging aid, run by hand with --gtest_also_run_disabled_tests: with CROSSCHECK_SEED=N
// (and CROSSCHECK_PROGRAM=P) it finds the shortest body prefix of that program that
// disagrees and prints it; the last item is the culprit.
TEST_P(CrossCheck, DISABLED_ShortestDisagreeingPrefix) {
  const char *seed_text = getenv("CROSSCHECK_SEED");
  if (!seed_text || !have_qemu()) GTEST_SKIP() << "set CROSSCHECK_SEED to use";
  const char *program_text = getenv("CROSSCHECK_PROGRAM");
  uint64_t seed = (uint64_t)atoi(seed_text) * 1000 + (program_text ? atoi(program_text) : 0);
  const bool little = GetParam();
  auto disagrees = [&](int limit) {
    generator g(seed);
    side_by_side run = run_both(g.program(limit), little);
    return !run.error.empty() || !differences(run, little).empty();
  };
  if (!disagrees(-1)) GTEST_SKIP() << "agrees";
  int good = 0, bad = 200;
  while (bad - good > 1) {
    int mid = (good + bad) / 2;
    if (disagrees(mid)) bad = mid;
    else good = mid;
  }
  generator g(seed);
  std::string source = g.program(bad);
  side_by_side run = run_both(source, little);
  std::string report;
  for (const std::string &d : differences(run, little)) report += "  " + d + "\n";
  size_t at = source.find("! item " + std::to_string(bad - 1) + "\n");
  size_t end = source.find("done:");
  ADD_FAILURE() << "first disagreement after item " << bad - 1 << ":\n" << report
                << source.substr(at, end - at);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, CrossCheck, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Little" : "Big"; });

// Each fault of qemu-sh4 7.2 that the generator works around, shown on a small program:
// our simulator gives the processor's answer; when qemu starts to agree, the work-around
// can go.
TEST(CrossCheckEmulatorFaults, KnownEmulatorFaults) {
  if (!have_qemu()) GTEST_SKIP() << "qemu-sh4 is not installed";
  struct fault {
    const char *what;
    const char *code;   // leaves its answer in r0, which the epilogue stores as R0
    uint32_t processor;
  };
  const fault faults[] = {
    {"ROTR sets T from bit 0", "mov #1,r0\n  rotr r0\n  movt r0\n", 1},
    {"ROTL sets T from bit 31", "mov #-128,r0\n  shll16 r0\n  shll8 r0\n  rotl r0\n  movt r0\n", 1},
    {"SUBV: 0 - 0x80000000 overflows", "mov #0,r1\n  mov #1,r2\n  rotr r2\n  subv r2,r1\n  movt r0\n", 1},
    {"ADDV: 0x7fffffff + 1 overflows",
     "mov #1,r1\n  rotr r1\n  not r1,r1\n  mov #1,r2\n  addv r1,r2\n  movt r0\n", 1},
    {"ADDV: the sum goes to Rn", "mov #1,r1\n  mov #2,r2\n  addv r1,r2\n  mov r2,r0\n", 3},
    {"SUBV: the difference goes to Rn", "mov #1,r1\n  mov #5,r2\n  subv r1,r2\n  mov r2,r0\n", 4},
    {"MAC.W reads 16-bit words", "mov.l #buf,r1\n  mov #3,r2\n  mov.w r2,@r1\n  mov #100,r0\n"
     "  mov.w r0,@(2,r1)\n  mov r1,r3\n  clrmac\n  mac.w @r1+,@r3+\n  sts macl,r0\n", 9},
    {"DIV1 by zero: T", "mov #0,r1\n  mov #0,r2\n  div0u\n  div1 r2,r1\n  movt r0\n", 1},
    {"DIV1 by zero: Q", "mov #1,r1\n  rotr r1\n  mov #0,r2\n  div0u\n  div1 r2,r1\n  mov #0,r0\n  div1 r2,r0\n  mov r0,r0\n", 0},
  };
  for (const fault &f : faults) {
    generator g(1);
    g.s = "_start:\n  mov.l #buf,r14\n  " + std::string(f.code);
    g.epilogue();
    for (bool little : {false, true}) {
      side_by_side run = run_both(g.s, little);
      ASSERT_EQ(run.error, "") << f.what;
      uint32_t ours = word_at(run.ours, 0, little), theirs = word_at(run.theirs, 0, little);
      EXPECT_EQ(ours, f.processor) << f.what;
      printf("%s, %s-endian: processor %u, ours %u, qemu %u%s\n", f.what,
             little ? "little" : "big", f.processor, ours, theirs,
             theirs == f.processor ? " (qemu agrees here)" : "");
    }
  }
}

}  // namespace
