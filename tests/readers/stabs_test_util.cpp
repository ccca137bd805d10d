// tests/readers/stabs_test_util.cpp: see stabs_test_util.h.
#include "stabs_test_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "core/errors.h"
#include "core/hooks.h"
#include "zib/zib.h"

// Loads the stabs of a COFF file into an objfile, then expands and searches what came of them.
// Loading gathers the stab sections in section-list order and hands them with their string section
// to the scanner, which leaves partial symtabs on the objfile. The partial-symbol helpers work
// straight after that, while the symbol lookup walks full symtabs and so sees only what has been
// expanded. The fuzz body repeats load and expansion in one process, clearing the shared state
// after each input.
static bool is_stab_section_name (const char *name)
{
  if (std::strncmp(name, ".stab", 5) != 0)
    return false;
  for (const char *p = name + 5; *p; p++)
    if (*p < '0' || *p > '9')
      return false;
  return true;
}

objfile *stabs_test_load_file (zib_file *file)
{
  // A null file ends in the same null result as a wrong format; only a real one is closed here, as
  // no objfile has been made for it.
  if (!file || !zib_identify_format(file, zib_kind_object))
    {
      if (file)
        zib_close_file(file);
      return nullptr;
    }
  std::vector<coff_stab_section_node> nodes;
  zib_section *strings = nullptr;
  uint64_t text_address = 0, text_size = 0;
  for (zib_section *s = file->sections; s; s = s->next)
    {
      if (std::strcmp(s->name, ".text") == 0)
        text_address = s->vma;
      // The size sums each section whose name starts with ".text", but the address comes from
      // ".text" alone: sizes 0x100 and 0x20 give 0x120.
      if (std::strncmp(s->name, ".text", 5) == 0)
        text_size += s->size;
      if (std::strcmp(s->name, ".stabstr") == 0)
        strings = s;
      else if (is_stab_section_name(s->name))
        nodes.push_back({ nullptr, s });
    }
  if (nodes.empty() || !strings)
    {
      zib_close_file(file);
      return nullptr;
    }
  // Linked only once the vector has stopped growing, since push_back may move the nodes and leave
  // earlier pointers dangling.
  for (size_t i = 0; i + 1 < nodes.size(); i++)
    nodes[i].next = &nodes[i + 1];
  objfile *o = objfile_create(file, 0);
  auto *offsets = static_cast<section_offset_table *>(arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  *offsets = {};
  o->offsets = offsets;
  stabs_scan_coff_sections(o, offsets, 1, text_address, text_size, &nodes[0],
                           strings->contents_position, static_cast<uint32_t>(strings->size));
  return o;
}

objfile *stabs_test_load (const std::string &path)
{
  return stabs_test_load_file(zib_open_read(path.c_str(), nullptr));
}

void stabs_test_expand (psymtab *p)
{
  if (p->is_read_in || !p->read_in)
    return;
  symbol_reading_depth++;
  // The cleanup lowers the depth even when read_in unwinds with an error; on the normal path
  // run_cleanups_to does it.
  cleanup_mark mark = push_cleanup([] (void *) { symbol_reading_depth--; }, nullptr);
  p->read_in(p);
  run_cleanups_to(mark);
}

void stabs_test_expand_all (objfile *o)
{
  for (psymtab *p = o->psymtabs; p; p = p->next)
    stabs_test_expand(p);
}

psymtab *stabs_test_psymtab (objfile *o, const std::string &name)
{
  for (psymtab *p = o->psymtabs; p; p = p->next)
    if (name == p->file_name)
      return p;
  return nullptr;
}

symbol *stabs_test_symbol (objfile *o, const std::string &name, symbol_namespace ns)
{
  for (symtab *st = o->symtabs; st; st = st->next)
    {
      if (!st->blocks)
        continue;
      for (int b = 0; b < st->blocks->block_count; b++)
        {
          block *bl = st->blocks->blocks[b];
          for (int i = 0; i < bl->symbol_count; i++)
            if (bl->symbols[i]->name && name == bl->symbols[i]->name && bl->symbols[i]->name_space == ns)
              return bl->symbols[i];
        }
    }
  return nullptr;
}

std::vector<std::string> stabs_test_psymbol_names (psymtab *p)
{
  std::vector<std::string> names;
  objfile *o = p->objfile;
  for (int i = 0; i < p->globals_count; i++)
    {
      // A psymtab holds only a range of the objfile's shared array: first 10 and count 3 read
      // entries 10 to 12.
      psymbol *s = o->global_psymbol_array.base[p->globals_first + i];
      names.push_back(std::string(s->name) + "/" + std::to_string(s->name_space));
    }
  for (int i = 0; i < p->statics_count; i++)
    {
      psymbol *s = o->static_psymbol_array.base[p->statics_first + i];
      names.push_back(std::string(s->name) + "/" + std::to_string(s->name_space));
    }
  return names;
}

static int discard_output (const char *, FILE *) { return 0; }
static void no_flush (FILE *) {}

// A writable array, because mkstemp replaces the X's in place; afterwards it holds the real path.
static char fuzz_input_path[] = "/tmp/vorn-readers-fuzz-XXXXXX";
static objfile *(*fuzz_load) (const std::string &path);

static int fuzz_load_and_expand (void *)
{
  objfile *o = fuzz_load(fuzz_input_path);
  if (o)
    stabs_test_expand_all(o);
  return 1;
}

int stabs_test_fuzz_file (const uint8_t *data, size_t size, void (*set_up) (),
                          objfile *(*load) (const std::string &path))
{
  static bool ready = false;
  if (!ready)
    {
      on_console_write = discard_output;
      on_console_flush = no_flush;
      set_up();
      int fd = mkstemp(fuzz_input_path);
      if (fd < 0)
        return 0;
      close(fd);
      std::atexit([] { unlink(fuzz_input_path); });
      ready = true;
    }
  if (size == 0)
    return 0;
  FILE *input = std::fopen(fuzz_input_path, "wb");
  if (!input)
    return 0;
  // Buffered bytes may fail to reach the file until fclose, so both results count before the input
  // is loaded.
  bool written = std::fwrite(data, 1, size, input) == size;
  if (std::fclose(input) != 0 || !written)
    return 0;
  fuzz_load = load;
  call_catching_errors(fuzz_load_and_expand, nullptr, nullptr, CATCH_ALL);
  // Pending cleanups run before the depth is zeroed, as one of them may still decrement it.
  run_cleanups_to(nullptr);
  symbol_reading_depth = 0;
  objfiles_destroy_all();
  return 0;
}
