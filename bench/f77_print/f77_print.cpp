// f77_print: the speed of the Fortran value printer.
//
// With "set language fortran" and "set print elements 0", the output thrown away:
// 1. "print" of an integer array of 250,000 elements in program memory;
// 2. "print" of a 500 x 500 integer array (250,000 elements in 500 groups).
// Each prints its seconds and the program-memory reads it took (the array should come
// in one read, not one per element).  The program memory is a host buffer put in place
// of the value reader; the arrays are reached through pointers made with C's casts,
// which Fortran's grammar has no syntax for.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "lang/lang.h"
#include "top/startup.h"

namespace {

constexpr uint32_t ARRAY_ADDRESS = 0x100000;
constexpr int ELEMENT_COUNT = 250000;

std::vector<unsigned char> program_memory;
long memory_reads = 0;
long bytes_written = 0;

void bench_memory (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
  memory_reads++;
  if (address < ARRAY_ADDRESS || address - ARRAY_ADDRESS + length > program_memory.size())
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  std::memcpy(buffer, program_memory.data() + (address - ARRAY_ADDRESS), length);
}

int count_output (const char *text, FILE *)
{
  bytes_written += static_cast<long>(std::strlen(text));
  return 1;
}

// Runs one command line as a script line would, reporting an error instead of unwinding.
bool run (const std::string &line)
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

// Prints "*$pointer" in Fortran: seconds, reads and bytes of output.
void measure (const char *what, const char *pointer)
{
  memory_reads = 0;
  bytes_written = 0;
  auto start = std::chrono::steady_clock::now();
  bool printed = run(std::string("print *") + pointer);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%s: %.3f s, %ld program-memory reads, %ld bytes of output%s\n", what, seconds,
              memory_reads, bytes_written, printed ? "" : " (the command failed)");
}

} // namespace

int main ()
{
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  program_memory.resize(4 * ELEMENT_COUNT);
  for (int i = 0; i < ELEMENT_COUNT; i++)
    {
      uint32_t v = static_cast<uint32_t>(i * 7);
      for (int b = 0; b < 4; b++)
        program_memory[4 * i + b] = static_cast<unsigned char>(v >> (8 * (3 - b)));
    }
  value_memory_reader = bench_memory;
  on_console_write = count_output;
  run("set print elements 0");
  run("set height 0");
  run("set width 0");
  run("set language c");
  run("set $vector = (int (*)[250000]) " + std::to_string(ARRAY_ADDRESS));
  run("set $matrix = (int (*)[500][500]) " + std::to_string(ARRAY_ADDRESS));
  run("set language fortran");
  measure("print of a 250,000-element integer array", "$vector");
  measure("print of a 500x500 integer array", "$matrix");
  return 0;
}
