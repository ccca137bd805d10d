// tests/sim/translate_test.cpp: translated blocks do exactly what the interpreter does.
//
// Every program runs three ways in each byte order: never translated (threshold 0), each
// block translated when it is first entered (1), and at its second entry (2: it runs
// interpreted once, then translated).  After every resume the whole register block is
// kept (every word but the real time: R0-R15, the system and floating-point registers,
// SSR, SPC, both banks, the run counters and the stop cause); at the end, every memory
// byte, what the run printed (the services table and the serial port) and the number of
// quit polls.  The translated runs must equal the interpreted run in all of them.
//
// Divisions: the machine and its outcome; the table of small programs, each aimed at one
// kind of instruction or one way a translated block must stop; the random programs.
//
// On a host without the translator, threshold 1 and 2 run the interpreter too: the tests
// then check the programs themselves (each must stop where and how its table row says).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "fixtures/fixture_kit.h"
#include "sim/sh_program_generator.h"
#include "sim/sim_harness.h"
#include "sim/sim_internal.h"

namespace {

constexpr uint32_t CODE = 0x1000;
constexpr int MEMORY_BITS = 16;   // 64 KB: a pointer passing 0x10000 is a bus error
constexpr uint16_t BREAKPOINT = 0xC3C3;   // TRAPA #0xC3: stops with PC on it

// ---------------------------------------------------------------------------------------
// The machine and its outcome

typedef std::array<uint32_t, SH_SIM_WORD_COUNT> register_block;

struct outcome {
  std::vector<register_block> stops;   // the register block after each resume
  std::vector<uint8_t> memory;         // every byte at the end
  std::string printed;                 // the services' print and the serial port
  int polls = 0;                       // quit polls asked
};

// A program assembled at CODE in one byte order.
struct assembled {
  fixkit_object object;
  std::vector<uint8_t> image;
  std::string error;   // the assembler's messages when it failed

  assembled (const std::string &source, bool little) {
    fixkit_asm_options options;
    options.endian = little ? FIXKIT_LITTLE : FIXKIT_BIG;
    options.text_address = CODE;
    if (fixkit_assemble(source, options, &object, &error))
      image = fixkit_write_binary(object);   // from the lowest address: CODE
    else
      error = "assembler: " + error + "\n" + source;
  }
  uint32_t label (const char *name) const {
    uint32_t value = 0;
    EXPECT_TRUE(fixkit_label_value(object, name, &value)) << name;
    return value;
  }
};

// The simulator's one machine running an assembled program, recording each stop.
struct machine {
  sim_harness h;
  const assembled *program;
  outcome result;

  uint32_t label (const char *name) const { return program->label(name); }
  void record () {
    register_block block;
    for (int i = 0; i < SH_SIM_WORD_COUNT; i++) block[i] = h.reg(i);
    block[SH_SIM_REAL_TIME] = 0;   // seconds of the host's clock: not the program's
    result.stops.push_back(block);
  }
  void run () { h.run(); record(); }
  void step () { h.step(); record(); }
  int cause () const { return h.cause(); }
  void restart () { h.set_reg(SH_REG_PC, CODE); }
  // After a stop at an instruction (a bus error, SLEEP), goes on after it.
  void skip () { h.set_reg(SH_REG_PC, h.reg(SH_REG_PC) + 2); }
};

typedef void (*drive_function) (machine &m);

// The host's quit poll: the harness's (answering on call "poll_answer_at"), on every
// call that is a multiple of "poll_answer_every" (when not 0), and on every call past the
// 500th, so that a program that never stops ends its runs.
constexpr int POLL_LIMIT = 500;
int poll_answer_every;
int guarded_poll (sim_host_services *) {
  const int call = ++sim_harness::poll_calls;
  return call == sim_harness::poll_answer_at ||
         (poll_answer_every && call % poll_answer_every == 0) || call > POLL_LIMIT;
}

void run_once (machine &m) { m.run(); }

std::string word_name (int w) {
  static const char *const system_names[] = {"PC", "PR", "GBR", "VBR", "MACH", "MACL", "SR",
                                             "FPUL", "FPSCR"};
  static const char *const counter_names[] = {"real time", "stalls", "misaligned", "cycles",
                                              "instructions", "previous load register",
                                              "current load register", "stop cause"};
  static_assert(std::size(counter_names) == SH_SIM_WORD_COUNT - SH_SIM_REAL_TIME);
  if (w < 16) return "R" + std::to_string(w);
  if (w < SH_REG_FR0) return system_names[w - SH_REG_PC];
  if (w <= SH_REG_FR15) return "FR" + std::to_string(w - SH_REG_FR0);
  if (w == SH_REG_SSR) return "SSR";
  if (w == SH_REG_SPC) return "SPC";
  if (w < SH_REG_BANK1_R0) return "bank 0 R" + std::to_string(w - SH_REG_BANK0_R0);
  if (w < SH_SIM_REAL_TIME) return "bank 1 R" + std::to_string(w - SH_REG_BANK1_R0);
  return counter_names[w - SH_SIM_REAL_TIME];
}

// What differs between the interpreter's outcome and a translated one, a line each (at
// most a dozen); "" when they are the same.
std::string differences (const outcome &interpreted, const outcome &translated) {
  std::string report;
  int lines = 0;
  char text[200];
  auto add = [&](const std::string &line) {
    if (lines++ < 12) report += "  " + line + "\n";
  };
  if (interpreted.stops.size() != translated.stops.size())
    add("stops: interpreted " + std::to_string(interpreted.stops.size()) + ", translated " +
        std::to_string(translated.stops.size()));
  for (size_t s = 0; s < interpreted.stops.size() && s < translated.stops.size(); s++) {
    for (int w = 0; w < SH_SIM_WORD_COUNT; w++) {
      uint32_t a = interpreted.stops[s][w], b = translated.stops[s][w];
      if (a == b) continue;
      snprintf(text, sizeof text, "stop %zu, %s: interpreted 0x%08x, translated 0x%08x", s + 1,
               word_name(w).c_str(), a, b);
      add(text);
    }
  }
  for (size_t i = 0; interpreted.memory != translated.memory && i < interpreted.memory.size();
       i++) {
    if (interpreted.memory[i] == translated.memory[i]) continue;
    snprintf(text, sizeof text, "memory 0x%05zx: interpreted 0x%02x, translated 0x%02x", i,
             interpreted.memory[i], translated.memory[i]);
    add(text);
  }
  if (interpreted.printed != translated.printed)
    add("printed: interpreted \"" + interpreted.printed + "\", translated \"" +
        translated.printed + "\"");
  if (interpreted.polls != translated.polls)
    add("quit polls: interpreted " + std::to_string(interpreted.polls) + ", translated " +
        std::to_string(translated.polls));
  if (lines > 12) report += "  (" + std::to_string(lines - 12) + " more)\n";
  return report;
}

// Sets the translation threshold for one scope, the default back at its end.
struct threshold_scope {
  explicit threshold_scope (int threshold) { shsim_set_translation_threshold_for_test(threshold); }
  ~threshold_scope () { shsim_set_translation_threshold_for_test(-1); }
};

// Loads "program" at CODE, starts PC there and lets "drive" run it, with translation
// threshold "threshold"; "capture" also takes this process's standard output (where the
// serial port writes); the quit poll answers on every "poll_every"th call (0: never).
outcome run_program (const assembled &program, bool little, int threshold,
                     drive_function drive, bool capture = false, int poll_every = 0) {
  threshold_scope scope(threshold);
  machine m;
  m.program = &program;
  m.h.open(little, MEMORY_BITS);
  m.h.table.poll_quit = guarded_poll;
  poll_answer_every = poll_every;
  shsim_write_memory(1, CODE, program.image.data(), (int)program.image.size());
  m.restart();
  if (capture) testing::internal::CaptureStdout();
  drive(m);
  if (capture) m.result.printed = testing::internal::GetCapturedStdout();
  m.result.printed = sim_harness::printed + m.result.printed;
  m.result.polls = sim_harness::poll_calls;
  m.result.memory.resize(1u << MEMORY_BITS);
  shsim_read_memory(1, 0, m.result.memory.data(), (int)m.result.memory.size());
  return m.result;
}

const char *order_name (bool little) { return little ? "little-endian" : "big-endian"; }

// ---------------------------------------------------------------------------------------
// The table of programs
//
// Each program starts at its first line, and its text is followed by a literal pool, the
// word "lit", a data area "data" of 1 KB and the label "stack" after it.  R8 counts the
// passes of the loops; R9 changes on every pass (adding the odd constant in R10), so that
// every pass works on other values; most passes push their results, so memory keeps each
// pass's work.

const char *const tail = R"(
  .pool
  .align 4
lit:
  .long 0x13579bdf
  .long 0x80000001
data:
  .space 1024
stack:
)";

// The common start: the stack, the changing value and the pass count "passes".
std::string start (int passes) {
  return "  mov.l #stack,r15\n  mov.l #0x9e3779b9,r10\n  mov.l #0x80ff7f01,r9\n"
         "  mov.l #" + std::to_string(passes) + ",r8\n";
}

// "text" repeated "count" times.
std::string repeat (const std::string &text, int count) {
  std::string s;
  for (int i = 0; i < count; i++) s += text;
  return s;
}

struct program_case {
  std::string name;
  std::string source;                 // followed by "tail"
  int cause = SHSIM_SIGTRAP;          // of the last stop
  const char *stop_label = nullptr;   // where the last stop leaves PC, when it matters
  drive_function drive = run_once;
  bool capture = false;               // the program writes to the serial port
};

// ---- drives

// Runs, then goes on after each stop (a bus error, SLEEP) until "n" runs were made.
template <int N>
void run_past_stops (machine &m) {
  for (int i = 0; i < N; i++) {
    if (i > 0) m.skip();
    m.run();
  }
}

// Runs the program to its end (every block hot), then again from the start.
void run_twice (machine &m) {
  m.run();
  m.restart();
  m.run();
}

// Runs it hot, then single-steps 60 instructions from the start and runs to the end.
void steps_after_a_run (machine &m) {
  m.run();
  m.restart();
  for (int i = 0; i < 60; i++) m.step();
  m.run();
}

// Runs it hot; a breakpoint at "bp" stops the next run there; taken out, the run goes on.
void breakpoint_between_runs (machine &m) {
  m.run();
  const uint32_t bp = m.label("bp");
  const uint32_t word = m.h.peek(bp, 2);
  m.restart();
  m.h.poke(bp, BREAKPOINT, 2);
  m.run();
  m.h.poke(bp, word, 2);
  m.run();
}

// Runs it hot; an interrupt asked for before the next run stops it after one instruction.
void interrupt_before_a_run (machine &m) {
  m.run();
  m.restart();
  shsim_interrupt(1);
  m.run();
  m.run();
}

// The host's quit poll answers on its Nth call; the program is then run to its end.
template <int N>
void quit_at_poll (machine &m) {
  sim_harness::poll_answer_at = N;
  m.run();
  m.run();
}

// ---- programs

// A counted loop around "body": R8 passes.  A "far" loop goes back by BRA, as a body of
// more than 100 lines does (BF reaches 256 bytes back).
std::string loop (int passes, const std::string &body, bool far = false) {
  far = far || std::count(body.begin(), body.end(), '\n') > 100;
  return start(passes) + "top:\n  add r10,r9\n" + body +
         (far ? "  dt r8\n  bt end\n  bra top\n  nop\nend:\n  sleep\n"
              : "  dt r8\n  bf top\n  sleep\n");
}

// "body" with a BT to the next line after each of its instructions: every instruction ends
// a block of its own, so that one the translator leaves to the interpreter does not take
// the ones after it in the same block along.
std::string one_a_block (const std::string &body) {
  std::string s;
  size_t from = 0;
  for (int label = 0; from < body.size(); label++) {
    size_t end = body.find('\n', from);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(from, end - from);
    from = end + 1;
    s += line + "\n";
    if (line.size() < 3 || line.compare(0, 2, "  ") != 0) continue;   // a label or nothing
    std::string next = ".Lnext" + std::to_string(label);
    s += "  bt " + next + "\n" + next + ":\n";
  }
  return s;
}

std::vector<program_case> program_cases () {
  std::vector<program_case> cases;
  auto add = [&](program_case c) { cases.push_back(std::move(c)); };

  // ---- every kind of instruction, in a loop: once as written and once with each
  // instruction in a block of its own

  auto add_group = [&](const char *name, const std::string &before, int passes,
                       const std::string &body, const std::string &after = "") {
    add({.name = name, .source = before + loop(passes, body) + after});
    add({.name = std::string(name) + ", an instruction a block",
         .source = before + loop(passes, one_a_block(body), true) + after});
  };

  add_group("moves, extensions and swaps", "", 12, R"(
  mov r9,r1
  mov #-100,r2
  mov.w #-30000,r3
  mov.l #0x12345678,r4
  swap.b r9,r5
  swap.w r9,r6
  xtrct r4,r6
  extu.b r9,r7
  exts.b r9,r11
  extu.w r9,r12
  exts.w r9,r13
  mov.l r5,@-r15
  mov.l r6,@-r15
  mov.l r7,@-r15
  mov.l r11,@-r15
  mov.l r12,@-r15
  mov.l r13,@-r15
  not r9,r1
  neg r9,r2
  mova lit,r0
  mov.l @r0,r14
  movt r3
  add r1,r14
)");

  // Each compare's T is shifted into R11 by ROTCL, so every T of every pass is kept.
  add_group("arithmetic, logic and compares", "", 12, R"(
  mov r9,r1
  add r8,r1
  add #-7,r1
  mov r9,r2
  shlr8 r2
  sub r1,r2
  cmp/eq r1,r2
  rotcl r11
  cmp/hs r1,r2
  rotcl r11
  cmp/ge r1,r2
  rotcl r11
  cmp/hi r1,r2
  rotcl r11
  cmp/gt r1,r2
  rotcl r11
  cmp/pz r2
  rotcl r11
  cmp/pl r2
  rotcl r11
  cmp/str r1,r9
  rotcl r11
  mov r9,r0
  and #0xf0,r0
  or #0x05,r0
  xor #0x3c,r0
  tst #0x10,r0
  rotcl r11
  cmp/eq #0x39,r0
  rotcl r11
  tst r1,r2
  rotcl r11
  and r9,r1
  or r8,r2
  xor r1,r2
  mov.l r1,@-r15
  mov.l r2,@-r15
  mov.l r11,@-r15
  clrt
  addc r9,r3
  addc r1,r4
  rotcl r12
  subc r2,r5
  subc r9,r6
  rotcl r12
  mov #-1,r13
  mov #0,r14
  sett
  addc r14,r13
  rotcl r12
  sett
  subc r14,r14
  rotcl r12
  mov.l r13,@-r15
  mov.l r14,@-r15
  mov r9,r7
  addv r7,r7
  rotcl r12
  subv r1,r7
  rotcl r12
  negc r9,r13
  rotcl r12
  mov.l r12,@-r15
  mul.l r9,r1
  sts macl,r2
  mulu.w r9,r1
  sts macl,r3
  muls.w r9,r1
  sts macl,r4
  dmulu.l r9,r1
  sts mach,r5
  sts macl,r6
  dmuls.l r9,r1
  sts mach,r7
  mov.l r2,@-r15
  mov.l r3,@-r15
  mov.l r4,@-r15
  mov.l r5,@-r15
  mov.l r6,@-r15
  mov.l r7,@-r15
  clrmac
)");

  // Rn and Rm the same register: R1 starts from R9 for each, its result is pushed and SR
  // (T, Q, M) is folded into R11; the memory forms point R1 into the data.
  {
    std::string body;
    for (const char *op : {"add", "sub", "and", "or", "xor", "tst", "cmp/eq", "cmp/hs",
                           "cmp/ge", "cmp/hi", "cmp/gt", "cmp/str", "addc", "subc", "addv",
                           "subv", "negc", "neg", "not", "swap.b", "swap.w", "xtrct",
                           "extu.b", "exts.w", "mul.l", "mulu.w", "muls.w", "dmulu.l",
                           "dmuls.l", "div0s", "div1", "mov"})
      body += std::string("  mov r9,r1\n  ") + op +
              " r1,r1\n  mov.l r1,@-r15\n  stc sr,r2\n  xor r2,r11\n  rotl r11\n";
    body += R"(
  sts mach,r3
  sts macl,r4
  mov.l #data,r1
  mov.w @r1+,r1
  mov.l #data+8,r1
  mov.b r1,@-r1
  mov.l #data+16,r1
  mac.w @r1+,@r1+
  mov.l r1,@-r15
  mov #4,r0
  mov.l #data+24,r1
  mov.l r1,@(r0,r1)
  mov.l @(r0,r1),r1
  mov.l #data+32,r1
  mov.l r1,@(4,r1)
  mov.l @(4,r1),r1
  mov.l r1,@-r15
)";
    add_group("two-register instructions with Rn = Rm", "", 6, body);
  }

  add_group("shifts and rotates", "", 12, R"(
  mov r9,r1
  shll r1
  rotcl r11
  shlr r1
  rotcl r11
  shal r1
  rotcl r11
  shar r1
  rotcl r11
  rotl r1
  rotcl r11
  rotr r1
  rotcl r11
  rotcr r1
  rotcl r11
  mov r9,r2
  shll2 r2
  shll8 r2
  shll16 r2
  mov r9,r3
  shlr2 r3
  shlr8 r3
  shlr16 r3
  mov r9,r4
  shad r9,r4
  mov r9,r5
  shld r9,r5
  mov #-32,r0
  mov r9,r6
  shad r0,r6
  mov r9,r7
  shld r0,r7
  mov #-1,r0
  mov r9,r12
  shad r0,r12
  mov r9,r13
  shld r0,r13
  mov #31,r0
  mov r9,r14
  shad r0,r14
  mov.l r1,@-r15
  mov.l r2,@-r15
  mov.l r3,@-r15
  mov.l r4,@-r15
  mov.l r5,@-r15
  mov.l r6,@-r15
  mov.l r7,@-r15
  mov.l r12,@-r15
  mov.l r13,@-r15
  mov.l r14,@-r15
  mov.l r11,@-r15
)");

  // A 64-by-32 unsigned division (R1:R0 by R2) and a signed 32-by-16 one, 32 and 16 steps.
  add_group("DIV0U, DIV0S and DIV1", "", 6,
    "  mov r9,r1\n  shlr2 r1\n  mov r9,r0\n  mov.l #0x7654321,r2\n  add r8,r2\n  div0u\n" +
    repeat("  rotcl r0\n  div1 r2,r1\n", 32) +
    "  rotcl r0\n  mov.l r0,@-r15\n  mov.l r1,@-r15\n  stc sr,r3\n  mov.l r3,@-r15\n"
    "  mov r9,r4\n  exts.w r4,r4\n  mov.l #-1234,r5\n  add r8,r5\n  shll16 r5\n"
    "  div0s r5,r4\n" + repeat("  div1 r5,r4\n", 16) +
    "  rotcl r4\n  mov.l r4,@-r15\n  stc sr,r3\n  mov.l r3,@-r15\n");

  add_group("T, S and SR", "", 10, R"(
  clrt
  movt r1
  sett
  movt r2
  add r1,r11
  add r2,r11
  sets
  stc sr,r3
  clrs
  stc sr,r4
  mov r9,r0
  and #0x03,r0
  shll8 r0
  stc sr,r5
  or r0,r5
  ldc r5,sr
  stc sr,r6
  mov #10,r7
  dt r7
  movt r12
  mov.l r3,@-r15
  mov.l r4,@-r15
  mov.l r6,@-r15
  mov.l r12,@-r15
)");

  // R14 walks through the data, 16 bytes a pass; GBR is the data.
  add_group("loads and stores in every addressing mode",
            "  mov.l #data,r14\n  ldc r14,gbr\n", 10, R"(
  mov.l r9,@r14
  mov.l @r14,r1
  mov.b @r14,r2
  mov.w @r14,r3
  mov r9,r0
  mov.w r0,@(6,r14)
  mov.b r0,@(9,r14)
  mov.l r9,@(12,r14)
  mov.w @(6,r14),r0
  mov r0,r4
  mov.b @(9,r14),r0
  mov r0,r5
  mov.l @(12,r14),r6
  mov #8,r0
  mov.l r9,@(r0,r14)
  mov.b @(r0,r14),r7
  mov.w @(r0,r14),r11
  mov.l @(r0,r14),r12
  mov.b r1,@(r0,r14)
  mov.w r2,@(r0,r14)
  mov.l @r14+,r1
  mov.w @r14+,r3
  mov.b @r14+,r2
  mov.b r3,@-r14
  mov.w r2,@-r14
  mov.l r1,@-r14
  mov.l #data,r13
  mov.l @r13+,r13
  mov.l r13,@-r15
  mov.l #data+64,r13
  mov.l r13,@-r13
  mov.l r9,@-r15
  mov r15,r0
  mov.l @r0+,r0
  mov.l r0,@-r15
  mov.b @r13+,r13
  mov.l r13,@-r15
  mov r9,r0
  mov.l r0,@(512,gbr)
  mov.w r0,@(6,gbr)
  mov.b r0,@(3,gbr)
  mov.l @(512,gbr),r0
  mov.w @(6,gbr),r0
  mov.b @(3,gbr),r0
  mov #16,r0
  or.b #0x81,@(r0,gbr)
  and.b #0xf7,@(r0,gbr)
  xor.b #0x3c,@(r0,gbr)
  tst.b #0x04,@(r0,gbr)
  movt r1
  tas.b @r14
  movt r2
  mov.l lit,r3
  mov.w #-2,r4
  mova lit,r0
  mov.l @(4,r0),r5
  mov.l r1,@-r15
  mov.l r2,@-r15
  mov.l r3,@-r15
  mov.l r4,@-r15
  mov.l r5,@-r15
  mov.l r13,@-r15
  add #16,r14
)");

  add_group("system registers: PR, MACH, MACL, GBR, VBR, SSR, SPC", "", 10, R"(
  lds r9,pr
  sts pr,r1
  lds r8,mach
  sts mach,r2
  lds r9,macl
  sts macl,r3
  ldc r9,gbr
  stc gbr,r4
  ldc r8,vbr
  stc vbr,r5
  ldc r9,ssr
  stc ssr,r6
  ldc r8,spc
  stc spc,r7
  sts.l pr,@-r15
  sts.l mach,@-r15
  sts.l macl,@-r15
  stc.l gbr,@-r15
  stc.l vbr,@-r15
  stc.l ssr,@-r15
  stc.l spc,@-r15
  mov r15,r14
  lds.l @r14+,pr
  lds.l @r14+,mach
  lds.l @r14+,macl
  ldc.l @r14+,gbr
  ldc.l @r14+,vbr
  ldc.l @r14+,ssr
  ldc.l @r14+,spc
  sts pr,r11
  stc gbr,r12
  stc spc,r13
  add r11,r1
  add r12,r1
  add r13,r1
  mov.l r1,@-r15
)");

  // T comes from bit 0 and 1 of R8, so each branch goes both ways over the passes.
  add({.name = "branches of every kind", .source = loop(12, R"(
  mov r8,r0
  tst #1,r0
  bt t1
  add #1,r1
t1:
  bf t2
  add #2,r1
t2:
  tst #2,r0
  bt/s t3
  add #4,r2
  add #8,r2
t3:
  bf/s t4
  add #16,r2
  add #32,r2
t4:
  bra t5
  mov r9,r3
  add #1,r3
t5:
  bsr sub1
  sts pr,r4
  mov.l #sub2,r5
  jsr @r5
  mov r9,r5
  mov.l #t6,r6
  jmp @r6
  mov r9,r6
  add #1,r6
t6:
  mov #4,r7
  braf r7
  add #1,r7
  add #1,r7
  add #1,r7
t7:
  mov #2,r7
  bsrf r7
  nop
  add #1,r11
  mov.l r1,@-r15
  mov.l r2,@-r15
  mov.l r3,@-r15
  mov.l r4,@-r15
  mov.l r5,@-r15
  mov.l r6,@-r15
  mov.l r7,@-r15
  mov.l r12,@-r15
  bra next
  nop
sub1:
  rts
  add #1,r12
sub2:
  sts.l pr,@-r15
  bsr sub1
  nop
  lds.l @r15+,pr
  rts
  add #2,r12
next:
)")});

  add_group("floating point between integer work",
            "  mov #0,r0\n  lds r0,fpscr\n  mov.l #data,r14\n", 10, R"(
  lds r9,fpul
  float fpul,fr1
  fldi1 fr2
  fadd fr1,fr2
  fmul fr2,fr3
  fldi0 fr4
  fsub fr1,fr4
  fabs fr4
  fneg fr4
  fdiv fr2,fr4
  fsqrt fr2
  fmac fr0,fr1,fr5
  fmov fr2,fr6
  fcmp/gt fr1,fr2
  rotcl r11
  fcmp/eq fr1,fr1
  rotcl r11
  ftrc fr2,fpul
  sts fpul,r1
  flds fr4,fpul
  fsts fpul,fr7
  fmov.s fr2,@r14
  fmov.s @r14,fr8
  fmov.s fr4,@-r15
  fmov.s @r15+,fr9
  mov #8,r0
  fmov.s fr1,@(r0,r14)
  fmov.s @(r0,r14),fr10
  fmov.s @r14+,fr11
  mov.l r1,@-r15
  mov.l r11,@-r15
)");

  add_group("MAC.W with S clear and set, then MAC.L stops", "  mov.l #data,r14\n", 8, R"(
  mov r14,r1
  mov r14,r2
  mov.w r9,@r14
  mov.l r9,@(4,r14)
  clrs
  mac.w @r1+,@r2+
  mac.w @r1+,@r2+
  sts macl,r3
  sets
  mac.w @r1+,@r2+
  clrs
  sts mach,r4
  sts macl,r5
  mov.l r3,@-r15
  mov.l r4,@-r15
  mov.l r5,@-r15
  add #8,r14
)", "  mov.l #data,r1\n  mac.l @r1+,@r1+\n  nop\n");

  // ---- loops: blocks chained to themselves and to each other

  add({.name = "a counted loop of 3,000 passes", .source = start(3000) + R"(
top:
  add r8,r1
  xor r1,r2
  dt r8
  bf top
  sleep
)"});

  add({.name = "a loop of several blocks and a call, 400 passes", .source = start(400) + R"(
top:
  add r10,r9
  mov r9,r0
  tst #3,r0
  bt skip
  add #1,r1
skip:
  bsr count
  add #1,r2
  cmp/pz r9
  bt/s positive
  add #1,r5
  add #1,r6
positive:
  dt r8
  bf/s top
  add #1,r4
  sleep
count:
  mov.l r9,@-r15
  add #4,r15
  rts
  add #3,r3
)", .drive = run_twice});

  // ---- a run that stops in the middle of a hot block

  // A load or a store in the middle of a hot loop goes outside memory on the eighth pass
  // (a store still lands at its offset in memory: 0x10100 wraps to 0x100).
  for (const char *access : {"mov.l @r1,r4", "mov.b @r1,r4", "mov.w r9,@r1", "mov.l r9,@r1"}) {
    add({.name = std::string("a bus error in the middle of a hot loop: ") + access,
         .source = start(100) + R"(
  mov.l #0xc100,r1
  mov.l #0x800,r2
top:
  add r10,r9
  add r2,r1
  mov r9,r3
bad:
  )" + std::string(access) + R"(
  add r4,r5
  add r9,r5
  mov.l r5,@-r15
  dt r8
  bf top
  sleep
)", .cause = SHSIM_SIGBUS, .stop_label = "bad"});
  }

  // The wrapped offset of the faulting store is the loop's own first instruction; resumed,
  // the loop runs what was stored there.
  add({.name = "a bus error on a store that wraps onto the running code", .source =
    start(100) + R"(
  mov.l #top+0xc000,r1
  mov.l #0x800,r2
  mov.w #0x7501,r3
top:
  add r2,r1
bad:
  mov.w r3,@r1
  add #1,r5
  dt r8
  bf top
  sleep
)", .cause = SHSIM_SIGBUS, .stop_label = "bad", .drive = run_past_stops<3>});

  // The address is data + 2 on the eighth pass.
  add({.name = "a misaligned load on the eighth pass", .source = start(10) + R"(
  mov.l #data,r6
top:
  add r10,r9
  mov r8,r0
  cmp/eq #3,r0
  movt r1
  add r1,r1
  add r6,r1
bad:
  mov.l @r1,r3
  add r3,r9
  mov.l r3,@-r15
  dt r8
  bf top
  sleep
)", .cause = SHSIM_SIGBUS, .stop_label = "bad"});

  // A load in the slot of each kind of delayed branch goes outside memory on the eighth
  // pass; each run after the first goes on after the stop.
  for (const char *branch : {"bf/s top", "bra top", "bsr top", "jmp @r13", "jsr @r13", "rts",
                             "braf r12", "bsrf r12"}) {
    add({.name = branch, .source = start(100) + R"(
  mov.l #0xc000,r1
  mov.l #0x800,r2
  mov.l #top,r13
  mov.l #top-after,r12
top:
  lds r13,pr
  add r10,r9
  add r2,r1
  dt r8
  bt done
  )" + std::string(branch) + R"(
  mov.l @r1,r4
after:
done:
  sleep
)", .cause = SHSIM_SIGBUS, .drive = run_past_stops<3>});
  }

  // The fetch outside memory is a bus error; the word at the wrapped offset (the loop's
  // first) still runs.
  add({.name = "a jump outside memory on the fourth pass", .source = start(10) + R"(
top:
  add r10,r9
  mov.l #top,r5
  mov r8,r0
  cmp/eq #7,r0
  bf near
  mov.l #top+0x20000,r5
near:
  add #1,r6
  dt r8
  bt done
  jmp @r5
  add #1,r7
done:
  sleep
)", .cause = SHSIM_SIGBUS});

  // The run after a bus error on a load starts with the loaded register's use: a stall.
  add({.name = "resumed after each bus error, the loop goes on", .source = start(12) + R"(
  mov.l #0xe000,r1
  mov.l #0x800,r2
top:
  add r10,r9
  add r2,r1
  mov.l @r1,r4
  add #1,r4
  add r4,r5
  mov.l r5,@-r15
  dt r8
  bf top
  sleep
)", .drive = run_past_stops<10>});

  // ---- stores into decoded code
  //
  // The store's address is "patch" on the pass where R8 is 3, otherwise a data word: it is
  // made from T without a branch, so the store and the patched word stay in one block.

  auto patch_on_pass_3 = [](const std::string &before_patch, const std::string &from_patch,
                            const std::string &after = "") {
    return start(6) + R"(
  mov.l #data,r6
  mov.l #patch-data,r5
  mov.w #0x7305,r2
top:
  mov r8,r0
  cmp/eq #4,r0
  movt r4
  neg r4,r4
  and r5,r4
  add r6,r4
)" + before_patch + from_patch + "  mov.l r3,@-r15\n  sleep\n" + after;
  };
  add({.name = "a store into a later word of the running block, on the third pass",
       .source = patch_on_pass_3("  mov.w r2,@r4\n  nop\n  add #1,r7\n",
                                 "patch:\n  add #1,r3\n  dt r8\n  bf top\n")});
  add({.name = "a store into the very next word, on the third pass",
       .source = patch_on_pass_3("  mov.w r2,@r4\n", "patch:\n  add #1,r3\n  dt r8\n  bf top\n")});
  add({.name = "a store into the delay slot of the loop's branch, on the third pass",
       .source = patch_on_pass_3("  mov.w r2,@r4\n  add #1,r7\n  dt r8\n  bf/s top\n",
                                 "patch:\n  add #1,r3\n")});
  // The long's first halfword is never run (the BRA jumps over it), so only its second
  // one is decoded code.
  add({.name = "MOV.L whose second word only is decoded code, on the third pass",
       .source = patch_on_pass_3("  mov.l newcode,r2\n  mov.l r2,@r4\n  bra patch+2\n  nop\n",
                                 "  .align 4\npatch:\n  .word 0\n  add #1,r3\n  dt r8\n  bf top\n",
                                 "  .align 4\nnewcode:\n  .word 0\n  add #5,r3\n")});

  // The subroutine's slot becomes MOV #R8,R3 on every pass.
  add({.name = "a store into a called block on every pass", .source = start(10) + R"(
  mov.l #slot,r1
top:
  mov.w #0xe300,r2
  mov r8,r0
  or r0,r2
  mov.w r2,@r1
  bsr sub
  nop
  mov.l r3,@-r15
  dt r8
  bf top
  sleep
sub:
  rts
slot:
  mov #0,r3
)"});

  // XOR.B on the byte at "patch": ADD #3,R3 becomes ADD #3,R9 big-endian (the byte is the
  // high one) and ADD #9,R3 little-endian.
  add({.name = "XOR.B @(R0,GBR) into the running block", .source = start(4) + R"(
  mov.l #patch,r1
  ldc r1,gbr
top:
  mov #0,r0
  xor.b #0x0a,@(r0,gbr)
  nop
patch:
  add #3,r3
  mov.l r3,@-r15
  mov.l r9,@-r15
  dt r8
  bf top
  sleep
)"});

  // ---- the serial port: a byte store above 0x05000000 goes to it, then is a bus error

  add({.name = "byte stores to the serial port, resumed after each", .source = start(6) + R"(
  mov.l #0x05fffecb,r1
  mov.l #0x05000001,r2
  mov #'a',r3
top:
  mov.b r3,@r1
  add #1,r3
  mov #13,r0
  mov.b r0,@r1
  mov.b r3,@r2
  dt r8
  bf top
  sleep
)", .drive = run_past_stops<19>, .capture = true});

  // ---- the counts: stalls at block starts, misaligned accesses

  // Each loaded register is used by the next instruction, by a kind that checks for the
  // stall (the one-register kinds and MOV.B @(disp,Rm),R0): inside a block, at a block's
  // start after a load in the slot that went there (the loop's BF/S, BSR, RTS), and at a
  // block whose first instruction and its slot both check (JMP and DT).
  add({.name = "loads right before their uses, in and across blocks", .source =
    "  mov.l #data,r1\n  ldc r1,gbr\n  mov.l r1,@(4,r1)\n" + start(10) + R"(
  mova back,r0
  mov r0,r13
top:
  add #1,r2
  shll r2
  mov.l @r1,r3
  add #5,r3
  mov.l @(4,r1),r5
  mov.b @(2,r5),r0
  add #1,r0
  mov.l @r1+,r6
  dt r6
  add #-4,r1
  mov.l @(8,gbr),r0
  shlr r0
  mov.w #1234,r7
  cmp/pz r7
  bsr sub
  mov.l @r1,r12
  cmp/pz r5
  bsr jump
  mov.l @(4,r1),r12
  .align 4
back:
  mov.l r12,@-r15
  dt r8
  bf/s top
  mov.l @(12,r1),r2
  sleep
sub:
  rotcl r12
  rts
  mov.l @r1,r5
jump:
  jmp @r13
  dt r12
)"});

  // A block of 64 instructions ends without a branch; its last one loads, the next uses.
  add({.name = "a load as the 64th instruction of a long block", .source =
    "  mov.l #data,r1\n" + start(5) + "top:\n" + repeat("  add #1,r2\n", 63) +
    "  mov.l @r1,r3\n  add #1,r3\n  add r3,r4\n  dt r8\n  bf top\n  sleep\n"});

  add_group("memory accesses at both halfword alignments",
            "  mov.l #data,r14\n  ldc r14,gbr\n", 8, R"(
  mov.l r9,@r14
  nop
  mov.l r9,@(4,r14)
  mov.w @r14,r1
  nop
  mov.b @r14,r2
  mov #4,r0
  mov.l @(r0,r14),r3
  nop
  mov.l r3,@(r0,r14)
  mov.l @(8,gbr),r0
  nop
  mov.l r0,@(8,gbr)
  mov.l @r14+,r4
  add #-4,r14
)");

  // ---- stops the host makes

  add({.name = "the quit poll stops a loop of three-instruction blocks", .source =
    start(2000) + "top:\n  add r8,r1\n  dt r8\n  bf top\n  sleep\n", .drive = quit_at_poll<2>});
  add({.name = "the quit poll stops a loop of six-instruction blocks", .source =
    start(2000) + "top:\n  add r8,r1\n  xor r1,r2\n  add r2,r3\n  mov.l r3,@r15\n  dt r8\n"
    "  bf top\n  sleep\n", .drive = quit_at_poll<4>});
  add({.name = "the quit poll stops a loop of 64-instruction blocks", .source =
    start(200) + "top:\n" + repeat("  add r8,r1\n", 64) + "  dt r8\n  bf top\n  sleep\n",
    .drive = quit_at_poll<3>});
  add({.name = "the quit poll's first answer stops after one instruction", .source =
    start(50) + "top:\n  add r8,r1\n  dt r8\n  bf top\n  sleep\n", .drive = quit_at_poll<1>});

  add({.name = "single steps over a loop that ran hot", .source = start(8) + R"(
top:
  add r10,r9
  mov.l r9,@-r15
  bsr sub
  add #1,r1
  dt r8
  bf/s top
  add #2,r2
  sleep
sub:
  rts
  mov.l @r15,r3
)", .drive = steps_after_a_run});

  add({.name = "a breakpoint written into a hot loop between runs", .source = start(10) + R"(
top:
  add r10,r9
  add #1,r1
bp:
  add #2,r2
  mov.l r9,@-r15
  dt r8
  bf top
  sleep
)", .drive = breakpoint_between_runs});
  add({.name = "a breakpoint at the start of a hot block", .source = start(10) + R"(
top:
  add r10,r9
  bsr sub
  add #1,r1
  dt r8
  bf top
  sleep
sub:
bp:
  add #2,r2
  rts
  mov.l r9,@-r15
)", .drive = breakpoint_between_runs});

  add({.name = "an interrupt before a run of a hot loop", .source = start(20) + R"(
top:
  add r10,r9
  mov.l r9,@-r15
  dt r8
  bf top
  sleep
)", .drive = interrupt_before_a_run});

  // ---- SR's banks, exceptions and the stops of the program

  // LDC.L @R0+,SR switches banks; the increment goes to the new bank's R0 (both banks'
  // R0 walk the table of SR values, which toggles MD and RB and some flags).
  add({.name = "R0-R7 bank switches", .source = R"(
  mov.l #stack,r15
  mov.l #0x9e3779b9,r10
  mov.l #srtab,r0
  ldc r0,r0_bank
  mov #20,r8
top:
  add r10,r9
  add r9,r1
  add r8,r2
  ldc.l @r0+,sr
  add r9,r1
  add r8,r3
  stc r2_bank,r11
  ldc r11,r5_bank
  stc.l r1_bank,@-r15
  ldc.l @r15+,r6_bank
  stc r6_bank,r12
  mov.l r12,@-r15
  stc sr,r13
  mov.l #0x60000000,r14
  xor r14,r13
  ldc r13,sr
  add #1,r4
  xor r14,r13
  ldc r13,sr
  mov.l r1,@-r15
  mov r8,r0
  and #7,r0
  shll2 r0
  mov.l #srtab,r5
  add r5,r0
  dt r8
  bf top
  sleep
  .align 4
srtab:
  .long 0x60000000
  .long 0x00000301
  .long 0x70000002
  .long 0x40000100
  .long 0x60000201
  .long 0x20000000
  .long 0x60000003
  .long 0x00000000
)"});

  // TRAPA #32 goes to VBR + 0x100 (MD, RB and BL set: bank 1); the handler's RTE comes back.
  add({.name = "a trap to VBR + 0x100 and RTE back, in a loop", .source = start(10) + R"(
  mov.l #handler-0x100,r1
  ldc r1,vbr
top:
  add r10,r9
  mov r9,r0
  trapa #32
  add r0,r1
  mov.l r1,@-r15
  dt r8
  bf top
  sleep
handler:
  stc ssr,r0
  stc spc,r1
  add r1,r0
  stc r0_bank,r2
  add r2,r0
  rte
  add #1,r0
)"});

  add({.name = "SLEEP in a hot loop, resumed after each", .source = start(8) + R"(
top:
  add r10,r9
  mov.l r9,@-r15
  sleep
  add #1,r1
  dt r8
  bf top
  sleep
)", .drive = run_past_stops<9>});

  add({.name = "an illegal word reached on the fifth pass", .source = start(10) + R"(
top:
  add r10,r9
  mov r8,r0
  cmp/eq #6,r0
  bt bad
  mov.l r9,@-r15
  dt r8
  bf top
  sleep
bad:
  .word 0
)", .cause = SHSIM_SIGILL, .stop_label = "bad"});

  add({.name = "a branch in a delay slot after a hot loop", .source = start(10) + R"(
top:
  add r10,r9
  mov.l r9,@-r15
  dt r8
  bf top
  bra top
  bra top
  sleep
)", .cause = SHSIM_SIGILL});

  // BT/S not taken: the TRAPA after it is no slot and goes to VBR + 0x100, whose RTE comes
  // back; taken on the last pass, TRAPA is an illegal slot instruction.
  add({.name = "TRAPA after a BT/S, run as no slot and then in the slot", .source =
    start(10) + R"(
  mov.l #handler-0x100,r1
  ldc r1,vbr
top:
  add r10,r9
  mov.l r9,@-r15
  dt r8
  bt/s out
  trapa #33
  bra top
  nop
out:
  sleep
handler:
  rte
  add #1,r2
)", .cause = SHSIM_SIGILL});

  return cases;
}

class Translated : public ::testing::TestWithParam<bool> {};

TEST_P(Translated, EachProgramOfTheTableEndsAsInterpreted) {
  const bool little = GetParam();
  for (const program_case &c : program_cases()) {
    SCOPED_TRACE(c.name);
    const assembled program(c.source + tail, little);
    ASSERT_EQ(program.error, "");
    outcome interpreted = run_program(program, little, 0, c.drive, c.capture);
    ASSERT_FALSE(interpreted.stops.empty());
    const register_block &last = interpreted.stops.back();
    EXPECT_EQ((int)last[SH_SIM_STOP_CAUSE], c.cause) << "PC " << std::hex << last[SH_REG_PC];
    EXPECT_LE(interpreted.polls, POLL_LIMIT) << "the program does not stop by itself";
    if (c.stop_label) {
      EXPECT_EQ(last[SH_REG_PC], program.label(c.stop_label));
    }
    for (int threshold : {1, 2}) {
      outcome translated = run_program(program, little, threshold, c.drive, c.capture);
      std::string report = differences(interpreted, translated);
      EXPECT_EQ(report, "") << c.name << ", " << order_name(little) << ", threshold "
                            << threshold << ":\n" << c.source;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Random programs
//
// The qemu cross-check's generator with its edges (faulting accesses, stores into code
// ahead, bank switches, longer loops...) and two to five rounds of its body.  In every
// third program the quit poll answers on every second call (at the first instruction of
// a run or in its middle); every run that stops with a bus error or at the poll is
// resumed (after the faulting instruction), up to eight times.
// TRANSLATE_SEEDS=N runs N seeds instead of the default: 40, or 10 under the address
// sanitizer, whose build runs the assembler about fifteen times slower (it is there for
// memory faults; the g++ build runs all 40).

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRANSLATE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TRANSLATE_TEST_SANITIZED)
constexpr int RANDOM_SEEDS = 10;
#else
constexpr int RANDOM_SEEDS = 40;
#endif

void run_past_bus_errors (machine &m) {
  m.run();
  for (int i = 0; i < 8 && (m.cause() == SHSIM_SIGBUS || m.cause() == SHSIM_SIGINT); i++) {
    if (m.cause() == SHSIM_SIGBUS) m.skip();
    m.run();
  }
}

TEST_P(Translated, RandomProgramsEndAsInterpreted) {
  const bool little = GetParam();
  const char *seeds_text = getenv("TRANSLATE_SEEDS");
  const int seeds = seeds_text ? atoi(seeds_text) : RANDOM_SEEDS;
  int mismatched = 0;
  for (int seed = 1; seed <= seeds; seed++) {
    shgen::generator g((uint64_t)seed * 7919);
    g.edges = true;
    g.rounds = 2 + seed % 4;
    const std::string source = g.program();
    const assembled program(source, little);
    ASSERT_EQ(program.error, "") << "seed " << seed;
    const int poll_every = seed % 3 == 0 ? 2 : 0;
    outcome interpreted = run_program(program, little, 0, run_past_bus_errors, false, poll_every);
    for (int threshold : {1, 2}) {
      outcome translated =
          run_program(program, little, threshold, run_past_bus_errors, false, poll_every);
      std::string report = differences(interpreted, translated);
      if (report.empty()) continue;
      ADD_FAILURE() << "seed " << seed << ", " << order_name(little) << ", threshold "
                    << threshold << ":\n" << report << (mismatched == 0 ? source : "");
      mismatched++;
    }
  }
  EXPECT_EQ(mismatched, 0);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Translated, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Little" : "Big"; });

}  // namespace
