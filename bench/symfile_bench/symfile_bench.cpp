// symfile_bench: the speed of symbol-file loading.
//
// For each size given (1x, 2x, 4x, 8x: the default is 1x), generates a COFF program of
// 50,000 functions per unit of size, each with ".bf"/".ef", two locals and three line
// numbers, assembled by the fixture kit into a temporary file; then prints the time
// "symbol-file" takes to load it (minimal symbols, symtabs, blocks, lines, types) and the
// time to expand every partial symtab and visit every block of every symtab.  A COFF
// section holds at most 65,535 line entries (a function takes four), so the functions
// are spread over code sections of 12,500 each, a source file to each section.  Each size is loaded by a child process
// of its own, so one load does not weigh on the next.
//
//   symfile_bench [SIZE...]      (SIZE: 1x, 2x, 4x, 8x, ...)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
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

constexpr int functions_per_section = 12500;

std::string program_source (int functions)
{
  std::string text;
  for (int i = 0; i < functions; i++)
    {
      // Each code section is a source file of its own, whose ".text" entry gives the
      // file's range: the part of .text for the first; an empty one for the others,
      // whose code is in another section, so that their range spans their functions
      // (without an entry of its own, a file would take the range of the section
      // entries that follow the last file).
      if (i % functions_per_section == 0)
        {
          int file = i / functions_per_section;
          int last = std::min(functions, i + functions_per_section) - 1;
          text += file == 0 ? std::string("        .text\n")
                            : "        .section .text" + std::to_string(file) + "\n";
          text += "        .file   \"bench" + std::to_string(file) + ".c\"\n";
          text += file == 0 ? "        .def .text\n        .val _f0\n        .scl 3\n        .type 0\n"
                              "        .size .Lend" + std::to_string(last) + "-_f0\n        .endef\n"
                            : std::string("        .def .text\n        .val 0\n        .scl 3\n"
                                          "        .type 0\n        .size 0\n        .endef\n");
        }
      std::string f = "_f" + std::to_string(i);
      std::string end = ".Lend" + std::to_string(i);
      text += "        .global " + f + "\n";
      text += "        .def " + f + "\n        .val " + f + "\n        .scl 2\n        .type 0x24\n"
              "        .size " + end + "-" + f + "\n        .endef\n";
      text += f + ":\n";
      text += "        .def .bf\n        .scl 101\n        .line " + std::to_string(i % 60000 + 1)
              + "\n        .endef\n";
      text += "        .def a\n        .val 0\n        .scl 1\n        .type 4\n        .endef\n";
      text += "        .def b\n        .val 4\n        .scl 1\n        .type 4\n        .endef\n";
      text += "        .ln 1\n        mov r4,r0\n        .ln 2\n        rts\n        .ln 3\n"
              "        add r4,r0\n";
      text += "        .def .ef\n        .scl 101\n        .line 3\n        .endef\n";
      text += end + ":\n";
    }
  return text;
}

int discard_output (const char *, FILE *) { return 0; }

// Generates, loads and expands the program of "size" x 50,000 functions; prints a line.
int measure (int size)
{
  const int functions = 50000 * size;
  fixkit_asm_options options;
  fixkit_object object;
  std::string errors;
  if (!fixkit_assemble(program_source(functions), options, &object, &errors))
    {
      std::fprintf(stderr, "symfile_bench: %s\n", errors.c_str());
      return 1;
    }
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  std::string path = "/tmp/symfile_bench." + std::to_string(getpid()) + ".coff";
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
      std::fprintf(stderr, "symfile_bench: the load failed\n");
      return 1;
    }

  start = std::chrono::steady_clock::now();
  long blocks = 0, symbols = 0, empty_blocks = 0;
  for (psymtab *p = o->psymtabs; p; p = p->next)
    expand_psymtab(p);
  for (symtab *s = o->symtabs; s; s = s->next)
    if (s->is_primary && s->blocks)
      for (int b = 0; b < s->blocks->block_count; b++)
        {
          blocks++;
          symbols += s->blocks->blocks[b]->symbol_count;
          // A function block cut to nothing means a file range that missed its code.
          if (b > STATIC_BLOCK && s->blocks->blocks[b]->start >= s->blocks->blocks[b]->end)
            empty_blocks++;
        }
  double expand = seconds_since(start);

  long lines = 0;
  for (symtab *s = o->symtabs; s; s = s->next)
    if (s->lines)
      lines += s->lines->entry_count;

  std::printf("%dx: %d functions, %zu bytes, %d minimal symbols, %ld lines; symbol-file %.3f s; "
              "full expansion (%ld blocks, %ld symbols, %ld function blocks without code) %.3f s\n",
              size, functions, bytes.size(), o->msymbol_count, lines, load, blocks, symbols,
              empty_blocks, expand);
  return 0;
}

} // namespace

int main (int argc, char **argv)
{
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  on_console_write = discard_output;
  return bench_run_sizes(argc, argv, "symfile_bench", measure);
}
