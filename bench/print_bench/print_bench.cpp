// print_bench: the speed of the print commands.
//
// 1. "print" of an array of 250,000 ints in program memory with "set print elements 0",
//    the output thrown away: the time, and how many program-memory reads it took (the
//    array should come in one read, not one per element).  The program memory is a host
//    buffer put in place of the value reader.
// 2. A command file of 50,000 lines of print, output and whatis, run with "source".
// 3. "x/1000i" and "disassemble" of 64 KiB of code (a mix of moves, arithmetic,
//    PC-relative loads and branches, whose targets print with their symbolic form), read
//    from an S-record executable through the target stack: instructions per second.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "infrun/target.h"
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

// "code" at "address" as an S-record file (S0, S2 records of 32 bytes, S8).
void write_srecords (const std::string &path, uint32_t address, const std::vector<uint8_t> &code)
{
  std::FILE *file = std::fopen(path.c_str(), "w");
  if (!file)
    return;
  auto record = [&] (char kind, uint32_t at, const uint8_t *data, size_t length) {
    unsigned count = static_cast<unsigned>(length) + 4;
    unsigned sum = count + (at >> 16 & 0xff) + (at >> 8 & 0xff) + (at & 0xff);
    std::fprintf(file, "S%c%02X%06X", kind, count, static_cast<unsigned>(at));
    for (size_t i = 0; i < length; i++)
      {
        std::fprintf(file, "%02X", data[i]);
        sum += data[i];
      }
    std::fprintf(file, "%02X\n", ~sum & 0xff);
  };
  std::fprintf(file, "S0030000FC\n");
  for (size_t offset = 0; offset < code.size(); offset += 32)
    record('2', static_cast<uint32_t>(address + offset), code.data() + offset,
           std::min<size_t>(32, code.size() - offset));
  record('8', address, nullptr, 0);
  std::fclose(file);
}

} // namespace

int main ()
{
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  program_memory.resize(4 * ARRAY_COUNT);
  for (int i = 0; i < ARRAY_COUNT; i++)
    {
      uint32_t v = static_cast<uint32_t>(i * 7);
      for (int b = 0; b < 4; b++)
        program_memory[4 * i + b] = static_cast<unsigned char>(v >> (8 * (3 - b)));
    }
  auto target_reader = value_memory_reader;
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
  long file_bytes = bytes_written;

  // Instructions: 64 KiB of code in an S-record image.
  constexpr uint32_t CODE_ADDRESS = 0x10000;
  constexpr int CODE_BYTES = 64 * 1024;
  const uint16_t words[] = {0xe305, 0x3c2c, 0xd102, 0x6023, 0xa010, 0x8b04, 0x2f36, 0x0009,
                            0x410b, 0x4f22, 0x60f2, 0x7f08, 0xc901, 0x2008, 0x000b, 0x4f26};
  std::vector<uint8_t> code(CODE_BYTES);
  for (int i = 0; i < CODE_BYTES / 2; i++)
    {
      code[2 * i] = static_cast<uint8_t>(words[i % 16] >> 8);
      code[2 * i + 1] = static_cast<uint8_t>(words[i % 16]);
    }
  std::string image = "/tmp/print_bench." + std::to_string(getpid()) + ".srec";
  write_srecords(image, CODE_ADDRESS, code);
  run("file " + image);          // its symbols part fails: S-records carry none
  std::remove(image.c_str());
  bool loaded = true;
  value_memory_reader = target_reader;   // "x" reads its units through the targets
  run("x/i " + std::to_string(CODE_ADDRESS));     // untimed: the first read opens the image
  bytes_written = 0;
  start = std::chrono::steady_clock::now();
  bool examined = loaded && run("x/1000i " + std::to_string(CODE_ADDRESS));
  double examine_time = seconds_since(start);
  long examine_bytes = bytes_written;
  bytes_written = 0;
  start = std::chrono::steady_clock::now();
  bool dumped = loaded && run("disassemble " + std::to_string(CODE_ADDRESS) + " "
                                 + std::to_string(CODE_ADDRESS + CODE_BYTES));
  double dump_time = seconds_since(start);
  long dump_bytes = bytes_written;
  on_console_write = nullptr;

  std::printf("print of a %d-int array (elements unlimited): %.3f s, %ld program-memory "
              "reads, %ld bytes of output%s\n", ARRAY_COUNT, array_time, array_reads,
              array_bytes, printed ? "" : " (the command failed)");
  std::printf("50,000-line command file of print/output/whatis: %.3f s, %ld bytes of "
              "output%s\n", file_time, file_bytes, sourced ? "" : " (the file failed)");
  std::printf("x/1000i: %.3f s, %.0f instructions per second, %ld bytes of output%s\n",
              examine_time, examine_time > 0 ? 1000 / examine_time : 0.0, examine_bytes,
              examined ? "" : " (the command failed)");
  std::printf("disassemble of 64 KiB (%d instructions): %.3f s, %.0f instructions per second, "
              "%ld bytes of output%s\n", CODE_BYTES / 2, dump_time,
              dump_time > 0 ? CODE_BYTES / 2 / dump_time : 0.0, dump_bytes,
              dumped ? "" : " (the command failed)");
  return printed && sourced && examined && dumped ? 0 : 1;
}
