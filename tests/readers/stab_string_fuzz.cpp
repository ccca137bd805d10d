// Fuzz target: stab symbol strings through the symbol and type parsers.  The input is a
// list of lines; each line is one stab string defined in one unit (the lines after it are
// its continuations when it ends in '\'), with the stab type taken from its first byte.
// Every few strings the unit ends (end_symtab, the fix-ups) and a new one begins, so the
// type slots, the undefined-type list and the global table are exercised as well.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "readers/readers.h"
#include "readers/stabs_internal.h"

static std::vector<std::string> lines;
static size_t next_line = 0;

static const char *next_string (objfile *)
{
  if (next_line >= lines.size())
    return nullptr;
  return lines[next_line++].c_str();
}

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

static int run_strings (void *argument)
{
  objfile *o = static_cast<objfile *>(argument);
  symtab_build_begin("fuzz.cc", nullptr, 0x1000);
  stabs_parser_unit_begin();
  int in_unit = 0;
  while (next_line < lines.size())
    {
      const std::string &line = lines[next_line++];
      static const int types[] = { 0x80, 0x24, 0x20, 0x26, 0x28, 0x40, 0xa0, 0x80 };
      int type = line.empty() ? 0x80 : types[static_cast<unsigned char>(line[0]) % 8];
      stabs_define_symbol(0x1000 + next_line, line.c_str(), 0, type, o);
      if (++in_unit == 8)
        {
          end_symtab(0x2000, o, 0);
          stabs_parser_unit_end();
          symtab_build_begin("fuzz.c", nullptr, 0x2000);
          stabs_parser_unit_begin();
          in_unit = 0;
        }
    }
  end_symtab(0x3000, o, 0);
  stabs_parser_unit_end();
  stabs_globals_from_msymbols(o);
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      on_console_write = discard_output;
      on_console_flush = no_flush;
      types_module_init();
      stabs_module_init();
      complaint_limit = 0;
      ready = true;
    }
  lines.clear();
  next_line = 0;
  std::string line;
  for (size_t i = 0; i < size; i++)
    {
      if (data[i] == '\n')
        {
          lines.push_back(line);
          line.clear();
        }
      else if (data[i] != 0)
        line += static_cast<char>(data[i]);
    }
  lines.push_back(line);

  objfile *o = objfile_create(nullptr, 0);
  header_list_reset();
  stabs_objfile = o;
  stabs_continuation_fetch = next_string;
  builder_state_reset();
  cleanup_mark mark = push_cleanup(builder_free_pendings, nullptr);
  push_cleanup(stabs_pending_lists_clear, nullptr);
  // As in an expansion: no stub is completed from other symtabs while strings are read.
  symbol_reading_depth = 1;
  call_catching_errors(run_strings, o, nullptr, CATCH_ALL);
  symbol_reading_depth = 0;
  run_cleanups_to(mark);
  context_depth = 0;
  stabs_parser_unit_end();
  stabs_objfile = nullptr;
  objfile_destroy(o);
  return 0;
}
