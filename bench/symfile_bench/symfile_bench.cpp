// symfile_bench: the speed of symbol-file loading.
//
// Generates a COFF program of 50,000 functions, each with ".bf"/".ef", two locals and
// three line numbers, assembled by the fixture kit into a temporary file; then prints the
// time "symbol-file" takes to load it (minimal symbols, symtabs, blocks, lines, types)
// and the time to expand every partial symtab and visit every block of every symtab.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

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

std::string program_source (int functions)
{
  std::string text = "        .text\n        .file   \"bench.c\"\n";
  for (int i = 0; i < functions; i++)
    {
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

} // namespace

int main ()
{
  constexpr int functions = 50000;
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

  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  on_console_write = discard_output;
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
  long blocks = 0, symbols = 0;
  for (psymtab *p = o->psymtabs; p; p = p->next)
    expand_psymtab(p);
  for (symtab *s = o->symtabs; s; s = s->next)
    if (s->is_primary && s->blocks)
      for (int b = 0; b < s->blocks->block_count; b++)
        {
          blocks++;
          symbols += s->blocks->blocks[b]->symbol_count;
        }
  double expand = seconds_since(start);

  std::printf("file: %d functions, %zu bytes, %d minimal symbols\n", functions, bytes.size(),
              o->msymbol_count);
  std::printf("symbol-file: %.3f s\n", load);
  std::printf("full expansion (%ld blocks, %ld symbols): %.3f s\n", blocks, symbols, expand);
  return 0;
}
