// print_bench: the speed of the print commands.
//
// 1. "print" of an array of 250,000 ints in program memory with "set print elements 0",
//    the output thrown away: the time, and how many program-memory reads it took (the
//    array should come in one read, not one per element).  The program memory is a host
//    buffer put in place of the value reader.
// 2. A command file of 50,000 lines of print, output and whatis, run with "source".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "lang/lang.h"
#include "top/startup.h"

namespace {

constexpr uint32_t ARRAY_ADDRESS = 0x100000;
constexpr int ARRAY_COUNT = 250000;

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

double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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

} // namespace

int main ()
{
  set_up_debugger("vorn");
  program_memory.resize(4 * ARRAY_COUNT);
  for (int i = 0; i < ARRAY_COUNT; i++)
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

  auto start = std::chrono::steady_clock::now();
  bool printed = run("print *(int (*)[" + std::to_string(ARRAY_COUNT) + "]) "
                     + std::to_string(ARRAY_ADDRESS));
  double array_time = seconds_since(start);
  long array_bytes = bytes_written;
  long array_reads = memory_reads;

  std::string path = "/tmp/print_bench." + std::to_string(getpid()) + ".cmds";
  {
    std::ofstream file(path);
    for (int i = 0; i < 50000; i++)
      switch (i % 3)
        {
        case 0: file << "print " << i << " * 3 + (" << i << " % 7)\n"; break;
        case 1: file << "output/x " << i << " << 2\n"; break;
        default: file << "whatis " << i << ".5 / 2\n"; break;
        }
  }
  bytes_written = 0;
  start = std::chrono::steady_clock::now();
  bool sourced = run("source " + path);
  double file_time = seconds_since(start);
  std::remove(path.c_str());
  on_console_write = nullptr;

  std::printf("print of a %d-int array (elements unlimited): %.3f s, %ld program-memory "
              "reads, %ld bytes of output%s\n", ARRAY_COUNT, array_time, array_reads,
              array_bytes, printed ? "" : " (the command failed)");
  std::printf("50,000-line command file of print/output/whatis: %.3f s, %ld bytes of "
              "output%s\n", file_time, bytes_written, sourced ? "" : " (the file failed)");
  return printed && sourced ? 0 : 1;
}
