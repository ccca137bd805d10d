// bench/sim_speed: how fast the SH simulator runs six small kernels.
//
// Each kernel is assembled in-process with the fixture assembler, loaded at 0x1000 and
// run through the simulator's entry points until its closing SLEEP.  For every kernel the
// program prints the instructions executed, the seconds taken and millions of
// instructions per second.  When qemu-sh4 is installed, each kernel's ELF twin (the same
// code ending in a Linux exit call, at the same iteration count) also runs under it, with
// its default translator and with one instruction per block (-singlestep, this qemu's
// spelling of -one-insn-per-tb).  qemu's start-up is timed on a twin that exits at once
// (the fastest of three runs) and subtracted, so the figures are the kernel's own time;
// the ratios are qemu's net seconds over ours (above 1: the simulator is faster).
//
//   sim_speed [--no-qemu] [--scale N] [--only NAME]
//   (N multiplies every kernel's iteration count; --only runs the one kernel NAME, for a
//   profile or an instruction count of it alone)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "sim/shsim.h"
#include "tests/fixtures/fixture_kit.h"

namespace {

struct kernel {
  const char *name;
  const char *source;   // "ITER" is replaced by the iteration count
  long iterations;
};

// The end of every kernel: SLEEP for the simulator, exit(0) for qemu.
const char kernel_end[] = R"(
  .text
done:
.ifdef QEMU
  mov #1, r3
  mov #0, r4
  trapa #0x17
.else
  sleep
.endif
  .pool
)";

const kernel kernels[] = {
  {"alu_dt_loop", R"(
_start:
  mov.l #ITER, r1
  mov #1, r3
  mov #0, r2
loop:
  add r3, r2
  xor r2, r4
  shll r3
  or r4, r5
  sub r5, r6
  not r6, r7
  and r7, r3
  add #1, r3
  dt r1
  bf loop
  bra done
  nop
)", 6000000},
  {"memcpy_postinc", R"(
_start:
  mov.l #ITER, r8
outer:
  mov.l #src, r4
  mov.l #dst, r5
  mov #64, r6
copy:
  mov.l @r4+, r0
  mov.l r0, @r5
  add #4, r5
  dt r6
  bf copy
  dt r8
  bf outer
  bra done
  nop
  .pool
  .data                  ! data on other pages than code: qemu retranslates written pages
  .space 8192
src:
  .space 256, 0x5a
dst:
  .space 256
)", 200000},
  {"bubble_sort", R"(
_start:
  mov.l #ITER, r8
again:
  mov.l #array, r4       ! fill 32 words in descending order
  mov #32, r5
fill:
  mov.l r5, @r4
  add #4, r4
  dt r5
  bf fill
  mov #31, r9            ! passes
pass:
  mov.l #array, r4
  mov r9, r6
inner:
  mov.l @r4, r0
  mov.l @(4,r4), r1
  cmp/gt r1, r0
  bf noswap
  mov.l r1, @r4
  mov.l r0, @(4,r4)
noswap:
  add #4, r4
  dt r6
  bf inner
  dt r9
  bf pass
  dt r8
  bf again
  bra done
  nop
  .pool
  .data
  .space 8192
array:
  .space 128
)", 10000},
  {"div1_chain", R"(
_start:
  mov.l #ITER, r8
  mov.l #7, r2
divide:
  mov r8, r0
  mov #0, r1
  div0u
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  div1 r2, r1
  rotcl r0
  add r0, r9
  dt r8
  bf divide
  bra done
  nop
)", 1500000},
  {"call_return", R"(
_start:
  mov.l #ITER, r8
  mov.l #stack, r15
call:
  bsr leaf
  nop
  mov.l #leaf2, r1
  jsr @r1
  nop
  dt r8
  bf call
  bra done
  nop
leaf:
  sts.l pr, @-r15
  add #1, r2
  lds.l @r15+, pr
  rts
  nop
leaf2:
  rts
  add #2, r3
  .pool
  .data
  .space 8192
stack:
)", 3000000},
  {"fmac_loop", R"(
_start:
  mov #0, r0
  lds r0, fpscr          ! single precision, as the simulator always computes
  mov.l #ITER, r8
  fldi1 fr0
  fldi0 fr2
  fldi1 fr1
  fneg fr1
fm:
  fmac fr0, fr1, fr2
  fadd fr0, fr3
  fmul fr0, fr4
  fmac fr0, fr3, fr5
  dt r8
  bf fm
  bra done
  nop
)", 8000000},
};

std::string kernel_source (const kernel &k, long scale) {
  std::string s = k.source;
  size_t at = s.find("ITER");
  s.replace(at, 4, std::to_string(k.iterations * scale));
  return s + kernel_end;
}

// Writes the little-endian ELF twin of "source" to a temporary file; its path or "".
std::string write_twin (const std::string &source) {
  fixkit_asm_options options;
  options.endian = FIXKIT_LITTLE;
  options.defines = {"QEMU"};
  fixkit_object object;
  std::string errors;
  if (!fixkit_assemble(source, options, &object, &errors)) {
    fprintf(stderr, "%s\n", errors.c_str());
    return "";
  }
  std::vector<uint8_t> elf = fixkit_write_elf(object);
  char path[] = "/tmp/sim_speed_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return "";
  bool ok = write(fd, elf.data(), elf.size()) == (ssize_t)elf.size();
  close(fd);
  chmod(path, 0755);
  if (!ok) unlink(path);
  return ok ? path : "";
}

// A twin that exits at once: what qemu spends on starting and ending a program.
const char empty_source[] = "_start:\n  bra done\n  nop\n";

double now_seconds () {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Runs "path" under "qemu" with "extra" options; the wall time, or -1 when it failed.
double run_qemu (const char *qemu, const char *extra, const std::string &path) {
  double start = now_seconds();
  pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    if (extra) execlp(qemu, qemu, "-cpu", "sh7750r", extra, path.c_str(), (char *)nullptr);
    else execlp(qemu, qemu, "-cpu", "sh7750r", path.c_str(), (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return now_seconds() - start;
}

bool have_program (const char *name) {
  std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(command.c_str()) == 0;
}

}  // namespace

int main (int argc, char **argv) {
  bool use_qemu = true;
  long scale = 1;
  const char *only = nullptr;
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--no-qemu") == 0) use_qemu = false;
    else if (strcmp(argv[i], "--scale") == 0 && i + 1 < argc) scale = atol(argv[++i]);
    else if (strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
  }
  if (only && std::none_of(std::begin(kernels), std::end(kernels),
                           [only](const kernel &k) { return strcmp(k.name, only) == 0; })) {
    fprintf(stderr, "sim_speed: no kernel named %s\n", only);
    return 2;
  }
  if (scale < 1) scale = 1;
  use_qemu = use_qemu && have_program("qemu-sh4");

  sim_host_services services = sim_default_host_services;
  services.initialise(&services);
  const char *sim_argv[] = {"sim_speed", nullptr};
  shsim_open(0, &services, nullptr, const_cast<char *const *>(sim_argv));

  // qemu's start-up: the fastest of three runs of a twin that exits at once.
  double qemu_startup = 0, qemu1_startup = 0;
  if (use_qemu) {
    std::string empty = write_twin(std::string(empty_source) + kernel_end);
    if (empty.empty()) return 1;
    for (int run = 0; run < 3; run++) {
      double q = run_qemu("qemu-sh4", nullptr, empty);
      double q1 = run_qemu("qemu-sh4", "-singlestep", empty);
      if (q < 0 || q1 < 0) return 1;
      if (run == 0 || q < qemu_startup) qemu_startup = q;
      if (run == 0 || q1 < qemu1_startup) qemu1_startup = q1;
    }
    unlink(empty.c_str());
    printf("qemu start-up %.4f s, with -singlestep %.4f s (subtracted below)\n", qemu_startup,
           qemu1_startup);
  }

  printf("%-16s %12s %9s %9s", "kernel", "instructions", "seconds", "MIPS");
  if (use_qemu) printf(" %10s %8s %12s %8s", "qemu s", "ratio", "qemu-1 s", "ratio");
  printf("\n");
  uint64_t total_insns = 0;
  double total_seconds = 0;
  for (const kernel &k : kernels) {
    if (only && strcmp(k.name, only) != 0) continue;
    std::string source = kernel_source(k, scale);
    std::vector<uint8_t> image;
    std::string errors;
    if (!fixkit_assemble_image(source, FIXKIT_BIG, 0x1000, &image, &errors)) {
      fprintf(stderr, "%s: %s\n", k.name, errors.c_str());
      return 1;
    }
    shsim_create_program(1, nullptr);
    shsim_write_memory(1, 0x1000, image.data(), (int)image.size());
    const unsigned char pc[4] = {0, 0, 0x10, 0};
    shsim_store_register(1, SH_REG_PC, pc, 4);
    double start = now_seconds();
    shsim_resume(1, 0, 0);
    double seconds = now_seconds() - start;
    unsigned char b[4];
    shsim_fetch_register(1, SH_SIM_INSTRUCTIONS, b, 4);
    uint32_t insns = (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
    shsim_fetch_register(1, SH_SIM_STOP_CAUSE, b, 4);
    if (b[3] != SHSIM_SIGTRAP) {
      fprintf(stderr, "%s: stopped with cause %d\n", k.name, b[3]);
      return 1;
    }
    total_insns += insns;
    total_seconds += seconds;
    printf("%-16s %12u %9.4f %9.1f", k.name, insns, seconds, insns / seconds / 1e6);

    if (use_qemu) {
      std::string twin = write_twin(source);
      if (twin.empty()) return 1;
      double q = run_qemu("qemu-sh4", nullptr, twin);
      double q1 = run_qemu("qemu-sh4", "-singlestep", twin);
      unlink(twin.c_str());
      if (q < 0 || q1 < 0) {
        fprintf(stderr, "%s: qemu-sh4 failed\n", k.name);
        return 1;
      }
      q = q > qemu_startup ? q - qemu_startup : 0;
      q1 = q1 > qemu1_startup ? q1 - qemu1_startup : 0;
      printf(" %10.4f %8.2f %12.4f %8.2f", q, q / seconds, q1, q1 / seconds);
    }
    printf("\n");
  }
  printf("%-16s %12llu %9.4f %9.1f\n", "total", (unsigned long long)total_insns, total_seconds,
         total_insns / total_seconds / 1e6);
  if (use_qemu)
    printf("ratio = qemu's seconds less its start-up / simulator seconds (above 1: the simulator"
           " is faster)\n");
  return 0;
}
