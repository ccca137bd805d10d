// tests/readers/dwarf2_test_util.cpp: see dwarf2_test_util.h.
#include "dwarf2_test_util.h"

#include <cstring>

#include "core/errors.h"

// Loads DWARF sections held in byte vectors into a fresh objfile and gives tests ways to inspect
// the result. Section bytes are copied into the objfile's own arena before the scan, so they don't
// depend on the caller's vectors. The lookups then walk the lists hanging off that objfile. The
// symbol lookup reads only o->symtabs and expands nothing itself.
static const uint8_t *copy_onto (objfile *o, const std::vector<uint8_t> &bytes)
{
  // An absent section is passed on as a null pointer with size 0.
  if (bytes.empty())
    return nullptr;
  auto *p = static_cast<uint8_t *>(arena_alloc(&o->psymbol_arena, bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  return p;
}

objfile *dwarf2_test_load (const dwarf2_test_sections &s, objfile **made, uint64_t text_offset)
{
  objfile *o = objfile_create(nullptr, 0);
  // Set before the scan, so the caller holds the objfile even if an error leaves this function
  // early.
  if (made)
    *made = o;
  auto *offsets = static_cast<section_offset_table *>(arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  // One offset serves every section, whichever index a reader picks.
  for (auto &v : offsets->offsets)
    v = text_offset;
  o->offsets = offsets;
  o->offset_count = SECTION_OFFSET_COUNT;
  dwarf2_section_buffers b {};
  b.info = copy_onto(o, s.info);
  b.info_size = static_cast<uint32_t>(s.info.size());
  b.abbrev = copy_onto(o, s.abbrev);
  b.abbrev_size = static_cast<uint32_t>(s.abbrev.size());
  b.line = copy_onto(o, s.line);
  b.line_size = static_cast<uint32_t>(s.line.size());
  msymbol_collection_discard();
  msymbol_collection_begin();
  // Covers an error exit from the scan or install; on success it runs after the install.
  cleanup_mark mark = push_cleanup(msymbol_collection_discard, nullptr);
  dwarf2_scan_buffers(o, offsets, 1, b, s.big_endian, s.format_address_size, s.has_relocations);
  msymbol_collection_install(o);
  run_cleanups_to(mark);
  return o;
}

psymtab *dwarf2_test_psymtab (objfile *o, const std::string &name)
{
  for (psymtab *p = o->psymtabs; p; p = p->next)
    if (p->file_name && name == p->file_name)
      return p;
  return nullptr;
}

void dwarf2_test_expand_all (objfile *o)
{
  // The flag is tested on reaching each entry, so one already read in by an earlier expansion is
  // skipped.
  for (psymtab *p = o->psymtabs; p; p = p->next)
    if (!p->is_read_in)
      expand_psymtab(p);
}

// Returns the first match in symtab, block, then symbol order, or null.
symbol *dwarf2_test_symbol (objfile *o, const std::string &name, symbol_namespace ns)
{
  for (symtab *s = o->symtabs; s; s = s->next)
    {
      if (!s->blocks)
        continue;
      for (int i = 0; i < s->blocks->block_count; i++)
        {
          block *b = s->blocks->blocks[i];
          for (int j = 0; j < b->symbol_count; j++)
            if (b->symbols[j]->name && name == b->symbols[j]->name && b->symbols[j]->name_space == ns)
              return b->symbols[j];
        }
    }
  return nullptr;
}

std::vector<std::string> dwarf2_test_psymbol_names (psymtab *p)
{
  std::vector<std::string> names;
  objfile *o = p->objfile;
  // The objfile-wide array is shared, so first 4 with count 2 reads entries 4 and 5.
  for (int i = 0; i < p->globals_count; i++)
    {
      psymbol *s = o->global_psymbol_array.base[p->globals_first + i];
      names.push_back(std::string(s->name) + "/" + std::to_string(s->name_space) + "/g");
    }
  for (int i = 0; i < p->statics_count; i++)
    {
      psymbol *s = o->static_psymbol_array.base[p->statics_first + i];
      names.push_back(std::string(s->name) + "/" + std::to_string(s->name_space) + "/s");
    }
  return names;
}
