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
#include "sim/sh_program_generator.h"
#include "sim/shsim.h"

namespace {

using shgen::BUF_BYTES;
using shgen::OUT_BYTES;
using shgen::generator;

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
