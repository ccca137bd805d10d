// run_bench: run control on the simulator.
//
// Assembles two programs with the fixture kit (after the fixtures' start-up code): an
// endless counting loop and a recursion 1,000 calls deep that ends on an illegal word.
// Prints the rate of "stepi" over 100,000 steps of the loop; the time of "next" over a
// loop written on one line (100,000 iterations, 1.1M instructions) and of the bare "run"
// through the same program; the time per hit of a breakpoint in that loop whose
// condition is never true (100,000 hits); and the time of "backtrace" at the bottom of
// the recursion with the number of frames it printed.  Then a software watchpoint over a
// countdown loop of 20,000 iterations: the rate of its checks (one after every single
// step, as many as the watchpoint's hit count).
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "infrun/target.h"
#include "tests/fixtures/fixture_kit.h"
#include "top/startup.h"

namespace {

double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string captured;
int capture_output (const char *text, FILE *stream)
{
  if (stream == stdout)
    captured += text;
  return 1;
}

// Runs one command as a command file would; false after an error.
bool command (const std::string &line)
{
  try
    {
      execute_command_line(line.c_str(), 0);
      return true;
    }
  catch (const unwind_exception &)
    {
      return false;
    }
}

const char *const loop_source = R"(
        .text
        .global _main
_main:  mov     #0,r3
.Lagain:
        add     #1,r3
        bra     .Lagain
        nop
)";

const char *const recursion_source = R"(
        .text
        .global _main
_main:  sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov     r15,r14
        mov.l   #1000,r4
        mov.l   #_down,r1
        jsr     @r1
        nop
        mov     r14,r15
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop
        .pool
        .global _down
_down:  sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov     r15,r14
        tst     r4,r4
        bf      .Ldeeper
        .word   0xfffd
.Ldeeper:
        add     #-1,r4
        mov.l   #_down,r1
        jsr     @r1
        nop
        mov     r14,r15
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop
        .pool
)";

// "main" of a C program whose line 9 is a whole loop of 100,000 iterations counting
// "counter" (11 instructions each), with line stabs; line 11 returns.  "_body" is the
// loop's first instruction.
const char *const one_line_loop_source = R"(
        .text
        .stab_unit "oneline.c"
        .stabs  "oneline.c",0x64,0,0,_main
        .stabs  "int:t1=r1;-2147483648;2147483647;",0x80,0,0,0
        .stabs  "counter:G1",0x20,0,0,0
        .global _main
        .stabs  "main:F1",0x24,0,5,_main
_main:  .stabn  0x44,0,6,0
        sts.l   pr,@-r15
        mov.l   r14,@-r15
        mov     r15,r14
        add     #-4,r15
.LM9:   .stabn  0x44,0,9,.LM9-_main
        mov     #0,r1
        mov.l   r1,@r15
        bra     .Lcond
        nop
_body:  mov.l   #_counter,r2
        mov.l   @r2,r3
        add     #1,r3
        mov.l   r3,@r2
        mov.l   @r15,r1
        add     #1,r1
        mov.l   r1,@r15
.Lcond: mov.l   @r15,r1
        mov.l   #100000,r2
        cmp/ge  r2,r1
        bf      _body
.LM11:  .stabn  0x44,0,11,.LM11-_main
        mov.l   #_counter,r2
        mov.l   @r2,r0
        mov     r14,r15
        mov.l   @r15+,r14
        lds.l   @r15+,pr
        rts
        nop
        .pool
.Lend:  .stabs  "i:1",0x80,0,0,-4
        .stabn  0xc0,0,0,.LM9-_main
        .stabn  0xe0,0,0,.Lend-_main
        .stabs  "",0x24,0,0,.Lend-_main
        .stabs  "",0x64,0,0,.Lend
        .bss
        .global _counter
_counter:
        .space  4
)";

// A countdown of 20,000 iterations (two instructions each), then one store into the
// watched word "_done".
const char *const watched_loop_source = R"(
        .text
        .global _main
_main:  mov.l   #20000,r3
.Lcount:
        dt      r3
        bf      .Lcount
        mov.l   #_done,r1
        mov     #1,r2
        mov.l   r2,@r1
        rts
        nop
        .pool
        .data
        .global _done
_done:  .long   0
)";

// Writes runtime.s followed by "program" as a simulator COFF file; its path, or "".
// "labels" (when given) receives the values of the labels it names.
std::string write_program (const std::string &program, const std::string &name,
                           std::vector<std::pair<std::string, uint32_t>> *labels = nullptr)
{
  std::ifstream runtime_file(std::string(VORN_FIXTURE_SOURCE_DIR) + "/programs/runtime.s");
  std::string runtime((std::istreambuf_iterator<char>(runtime_file)), std::istreambuf_iterator<char>());
  if (runtime.empty())
    {
      // Without its start-up code a program runs with no stack and stops at once.
      std::fprintf(stderr, "run_bench: cannot read %s/programs/runtime.s\n",
                   VORN_FIXTURE_SOURCE_DIR);
      return "";
    }
  fixkit_asm_options options;
  options.defines = {"SIM"};
  fixkit_object object;
  std::string errors;
  if (!fixkit_assemble(runtime + program, options, &object, &errors))
    {
      std::fprintf(stderr, "run_bench: %s\n", errors.c_str());
      return "";
    }
  if (labels)
    for (auto &[label, value] : *labels)
      if (!fixkit_label_value(object, label, &value))
        {
          std::fprintf(stderr, "run_bench: no label %s\n", label.c_str());
          return "";
        }
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  std::string path = "/tmp/run_bench." + std::to_string(getpid()) + "." + name + ".coff";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                               std::streamsize(bytes.size()));
  return path;
}

int count_lines (const std::string &text, const char *start)
{
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(start, 0) == 0)
      ++n;
  return n;
}

} // namespace

int main ()
{
  std::string loop = write_program(loop_source, "loop");
  std::string recursion = write_program(recursion_source, "recursion");
  if (loop.empty() || recursion.empty())
    return 1;
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  on_console_write = capture_output;

  // "stepi": the loop is started, stopped by an interrupt, then stepped.
  command("exec-file " + loop);
  command("target sim");
  command("load");
  install_signal_handler(SIGINT, on_interrupt_signal);
  std::thread interrupter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGINT);
  });
  command("run");
  interrupter.join();
  quit_requested = 0;
  constexpr int steps = 100000;
  captured.clear();
  auto start = std::chrono::steady_clock::now();
  bool stepped = command("stepi " + std::to_string(steps));
  double stepi_time = seconds_since(start);
  if (stepped)
    std::printf("stepi: %d steps in %.3f s, %.0f steps/s\n", steps, stepi_time, steps / stepi_time);
  else
    std::printf("stepi: failed: %s\n", captured.c_str());

  // "next" over the one-line loop, against a bare "run" of the same program.
  std::vector<std::pair<std::string, uint32_t>> body = {{"_body", 0}};
  std::string one_line = write_program(one_line_loop_source, "oneline", &body);
  if (!one_line.empty())
    {
      command("kill");
      command("exec-file " + one_line);
      command("symbol-file " + one_line);
      command("target sim");
      command("load");
      start = std::chrono::steady_clock::now();
      command("run");
      double run_time = seconds_since(start);
      command("break main");
      command("run");
      captured.clear();
      start = std::chrono::steady_clock::now();
      bool nexted = command("next");
      double next_time = seconds_since(start);
      captured.clear();
      command("info line *$pc");
      if (nexted && captured.find("Line 11 ") != std::string::npos)
        std::printf("next over a one-line loop of 100,000 iterations: %.3f s "
                    "(bare run of the program: %.3f s)\n", next_time, run_time);
      else
        std::printf("next over a one-line loop: failed: %s\n", captured.c_str());

      // A breakpoint in the loop whose condition is never true: 100,000 hits.
      command("delete");
      char text[64];
      std::snprintf(text, sizeof text, "break *0x%x if counter < 0",
                    static_cast<unsigned>(body[0].second));
      command(text);
      captured.clear();
      start = std::chrono::steady_clock::now();
      command("run");
      double hits_time = seconds_since(start);
      std::string run_output = captured;
      captured.clear();
      command("info breakpoints");
      long hits = 0;
      size_t at = captured.find("breakpoint already hit ");
      if (at != std::string::npos)
        hits = std::atol(captured.c_str() + at + std::strlen("breakpoint already hit "));
      if (hits >= 100000)
        std::printf("conditional breakpoint, never true: %ld hits in %.3f s, %.2f us a hit\n",
                    hits, hits_time, hits_time / hits * 1e6);
      else
        std::printf("conditional breakpoint: failed (%ld hits): %s%s\n", hits,
                    run_output.c_str(), captured.c_str());
      command("delete");
      if (!std::getenv("RUN_BENCH_KEEP"))
        std::remove(one_line.c_str());
    }

  // "backtrace" at the bottom of the recursion.
  command("kill");
  command("exec-file " + recursion);
  command("target sim");
  command("load");
  command("run");
  captured.clear();
  start = std::chrono::steady_clock::now();
  command("backtrace");
  double backtrace_time = seconds_since(start);
  std::printf("backtrace at depth 1,000: %d frames printed in %.3f s\n",
              count_lines(captured, "#"), backtrace_time);

  // A software watchpoint checked after every step of the countdown.
  std::vector<std::pair<std::string, uint32_t>> labels = {{"_main", 0}, {"_done", 0}};
  std::string watched = write_program(watched_loop_source, "watched", &labels);
  if (!watched.empty())
    {
      char text[64];
      command("kill");
      command("exec-file " + watched);
      command("target sim");
      command("load");
      std::snprintf(text, sizeof text, "break *0x%x", static_cast<unsigned>(labels[0].second));
      command(text);
      command("run");
      std::snprintf(text, sizeof text, "watch *(int *) 0x%x", static_cast<unsigned>(labels[1].second));
      command(text);
      captured.clear();
      start = std::chrono::steady_clock::now();
      bool stopped = command("continue");
      double watch_time = seconds_since(start);
      bool changed = captured.find("New value = 1") != std::string::npos;
      captured.clear();
      command("info breakpoints");
      int checks = 0;
      // The watchpoint's row comes after the breakpoint's.
      size_t at = captured.find("breakpoint already hit ", captured.find("watchpoint "));
      if (at != std::string::npos)
        checks = std::atoi(captured.c_str() + at + std::strlen("breakpoint already hit "));
      if (stopped && changed && checks > 0)
        std::printf("software watchpoint over 20,000 iterations: %d checks in %.3f s, "
                    "%.0f checks/s\n", checks, watch_time, checks / watch_time);
      else
        std::printf("software watchpoint: failed: %s\n", captured.c_str());
      std::remove(watched.c_str());
    }

  std::remove(loop.c_str());
  std::remove(recursion.c_str());
  return 0;
}
