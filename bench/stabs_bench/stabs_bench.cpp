// stabs_bench: the speed of the stabs scanner and of the expansion.
//
// For each size given (1x, 2x, 4x, 8x: the default is 1x), generates a COFF program of 400
// stabs units per unit of size, each with its builtin types, a struct, an enum, a header
// file (defined by the first unit, excluded by the others) and 50 functions with a
// parameter, a local in a block and three lines, assembled by the fixture kit into a
// temporary file; then prints the time "symbol-file" takes (the COFF reader and the
// stabs scan: minimal symbols, partial symtabs) and the time to expand every partial
// symtab (symbols, types, blocks, lines, global resolution: what "-readnow" does).  Each
// size is loaded by a child process of its own.
//
//   stabs_bench [SIZE...]        (SIZE: 1x, 2x, 4x, 8x, ...)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_sizes.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "tests/fixtures/fixture_kit.h"
#include "symtab/symtab.h"
#include "top/startup.h"

namespace {

double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string stabs (const std::string &text, int type, int description, const std::string &value)
{
  return "        .stabs \"" + text + "\"," + std::to_string(type) + ",0," + std::to_string(description)
         + "," + value + "\n";
}

std::string program_source (int units, int functions)
{
  std::string text = "        .text\n";
  for (int u = 0; u < units; u++)
    {
      std::string unit = "unit" + std::to_string(u) + ".c";
      std::string first = "_u" + std::to_string(u) + "f0";
      text += "        .stab_unit \"" + unit + "\"\n";
      text += stabs(unit, 0x64, 0, first);
      text += stabs("int:t1=r1;-2147483648;2147483647;", 0x80, 0, "0");
      text += stabs("char:t2=r2;0;127;", 0x80, 0, "0");
      text += stabs("bench.h", u == 0 ? 0x82 : 0xc2, 0, "0");
      if (u == 0)
        {
          text += stabs("count_t:t(1,1)=(0,1)", 0x80, 0, "0");
          text += "        .stabn 0xa2,0,0,0\n";
        }
      text += stabs("pair:T3=s8a:1,0,32;b:4=*3,32,32;;", 0x80, 0, "0");
      text += stabs("shade:T5=eRED:0,GREEN:1,BLUE:2,;", 0x80, 0, "0");
      for (int f = 0; f < functions; f++)
        {
          std::string name = "_u" + std::to_string(u) + "f" + std::to_string(f);
          std::string end = ".Le" + std::to_string(u) + "_" + std::to_string(f);
          text += "        .global " + name + "\n";
          text += stabs(name.substr(1) + ":F(1,1)", 0x24, 1, name);
          text += stabs("p:p4", 0xa0, 1, "4");
          text += name + ": .stabn 0x44,0,2,0\n        mov r4,r0\n";
          text += ".Lm" + name + ": .stabn 0x44,0,3,.Lm" + name + "-" + name + "\n        rts\n";
          text += "        add r4,r0\n";
          text += end + ":\n";
          text += stabs("v:1", 0x80, 4, "0");
          text += "        .stabn 0xc0,0,0,0\n        .stabn 0xe0,0,0," + end + "-" + name + "\n";
          text += stabs("", 0x24, 0, end + "-" + name);
        }
      text += stabs("counter" + std::to_string(u) + ":G1", 0x20, 0, "0");
      text += "        .stabs \"\",0x64,0,0,.\n";
    }
  return text;
}

int discard_output (const char *, FILE *) { return 0; }

// Generates, scans and expands the program of "size" x 400 units; prints a line.
int measure (int size)
{
  const int units = 400 * size, functions = 50;
  fixkit_asm_options options;
  fixkit_object object;
  std::string errors;
  if (!fixkit_assemble(program_source(units, functions), options, &object, &errors))
    {
      std::fprintf(stderr, "stabs_bench: %s\n", errors.c_str());
      return 1;
    }
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  std::string path = "/tmp/stabs_bench." + std::to_string(getpid()) + ".coff";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                               std::streamsize(bytes.size()));

  objfile *o = nullptr;
  auto start = std::chrono::steady_clock::now();
  try
    {
      o = load_symbol_file(path.c_str(), 0, 0, 1, 0, 0);
    }
  catch (const unwind_exception &)
    {
    }
  double load = seconds_since(start);
  std::remove(path.c_str());
  if (!o)
    {
      std::fprintf(stderr, "stabs_bench: the load failed\n");
      return 1;
    }
  long psymtabs = 0;
  for (psymtab *p = o->psymtabs; p; p = p->next)
    psymtabs++;

  start = std::chrono::steady_clock::now();
  long blocks = 0, symbols = 0, lines = 0;
  try
    {
      for (psymtab *p = o->psymtabs; p; p = p->next)
        expand_psymtab(p);
    }
  catch (const unwind_exception &)
    {
      std::fprintf(stderr, "stabs_bench: an expansion failed\n");
      return 1;
    }
  for (symtab *s = o->symtabs; s; s = s->next)
    {
      if (s->lines)
        lines += s->lines->entry_count;
      if (s->is_primary && s->blocks)
        for (int b = 0; b < s->blocks->block_count; b++)
          {
            blocks++;
            symbols += s->blocks->blocks[b]->symbol_count;
          }
    }
  double expand = seconds_since(start);

  std::printf("%dx: %d units of %d functions, %zu bytes, %d stab entries read (both passes); "
              "symbol-file (scan, %ld partial symtabs, %d partial symbols) %.3f s; "
              "full expansion (%ld blocks, %ld symbols, %ld lines) %.3f s\n", size, units,
              functions, bytes.size(), o->stats.stabs, psymtabs, o->stats.psymbols, load, blocks,
              symbols, lines, expand);
  return 0;
}

} // namespace

int main (int argc, char **argv)
{
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  on_console_write = discard_output;
  return bench_run_sizes(argc, argv, "stabs_bench", measure);
}
