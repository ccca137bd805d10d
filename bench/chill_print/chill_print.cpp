// chill_print: the speed of the Chill value printer and of the powerset builtins.
//
// 1. "print" in Chill of an array of 100,000 4-byte integers in program memory holding runs of
//    equal elements (each run printed as one "(low:high): value" group), with "set print
//    elements 0", the output thrown away: the time and the bytes of output.
// 2. CARD, MAX and MIN of a powerset of 65,536 members (a convenience variable holding
//    every third member): the time of each.
// The program memory is a host buffer put in place of the value reader.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "lang/lang.h"
#include "symtab/symtab.h"
#include "top/startup.h"

namespace {

constexpr uint32_t ARRAY_ADDRESS = 0x100000;
constexpr int ARRAY_COUNT = 100000;
constexpr int SET_MEMBERS = 65536;

std::vector<unsigned char> program_memory;
long bytes_written = 0;

void bench_memory (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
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

double timed (const std::string &line, bool *ok)
{
  auto start = std::chrono::steady_clock::now();
  *ok = run(line) && *ok;
  return seconds_since(start);
}

} // namespace

int main ()
{
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  program_memory.resize(4 * ARRAY_COUNT);
  for (int i = 0; i < ARRAY_COUNT; i++)
    {
      uint32_t v = static_cast<uint32_t>(i / 5);       // runs of five equal elements
      for (int b = 0; b < 4; b++)
        program_memory[4 * i + b] = static_cast<unsigned char>(v >> (8 * (3 - b)));
    }
  value_memory_reader = bench_memory;
  on_console_write = count_output;
  run("set print elements 0");
  run("set height 0");
  run("set width 0");

  // The array as a convenience variable whose value is read from the program memory.
  type_node *index = type_new_range(nullptr, builtin_int, 1, ARRAY_COUNT);
  type_node *array_type = type_new_array(nullptr, builtin_int, index);
  convenience_var_assign(convenience_var_lookup_or_create("chill_array"),
                         value_at_address(array_type, ARRAY_ADDRESS, nullptr));
  bool ok = run("set language chill");
  bytes_written = 0;
  double array_time = timed("print $chill_array", &ok);
  long array_bytes = bytes_written;

  type_node *members = type_new_range(nullptr, builtin_int, 0, SET_MEMBERS - 1);
  type_node *set_type = type_new_set(nullptr, members);
  value_object *set = value_new_of_type(set_type);
  unsigned char *bits = value_contents(set);
  for (int k = 0; k < SET_MEMBERS; k += 3)
    bits[k / 8] |= static_cast<unsigned char>(0x80 >> (k % 8));
  convenience_var_assign(convenience_var_lookup_or_create("chill_set"), set);
  bytes_written = 0;
  double card_time = timed("print CARD($chill_set)", &ok);
  double max_time = timed("print MAX($chill_set)", &ok);
  double min_time = timed("print MIN($chill_set)", &ok);

  std::printf("Chill print of a %d-element array in runs of 5 (elements unlimited): %.3f s, "
              "%ld bytes of output\n", ARRAY_COUNT, array_time, array_bytes);
  std::printf("CARD of a %d-member powerset: %.6f s; MAX %.6f s; MIN %.6f s%s\n", SET_MEMBERS,
              card_time, max_time, min_time, ok ? "" : " (a command failed)");
  return ok ? 0 : 1;
}
