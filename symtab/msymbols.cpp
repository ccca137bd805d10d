// symtab/msymbols.cpp: minimal symbols: collecting them while a reader scans an object
// file, installing them into the objfile sorted by address and demangled once, and the
// lookups by name and by pc.
// Divisions: collection; installation; lookup by name; lookup by pc.
#include "symtab/symtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"
#include "core/output.h"

// ---- Collection -----------------------------------------------------------------------------

constexpr int BUNCH_SIZE = 127;

struct msymbol_bunch {
  msymbol_bunch *next;
  msymbol records[BUNCH_SIZE];
};

static msymbol_bunch *bunches = nullptr;       // newest first
static int bunch_fill = BUNCH_SIZE;            // records used in the head bunch
static int collected_count = 0;

// The option bits for symbol names: parameters and ANSI qualifiers.
constexpr int MSYMBOL_DEMANGLE_OPTIONS = 0x3;

void msymbol_collection_discard (void *)
{
  while (bunches)
    {
      msymbol_bunch *next = bunches->next;
      std::free(bunches);
      bunches = next;
    }
  bunch_fill = BUNCH_SIZE;
  collected_count = 0;
}

void msymbol_record (const char *name, uint64_t address, msymbol_kind kind, objfile *o)
{
  int section_index;
  switch (kind)
    {
    case MSYM_TEXT: case MSYM_TRAMPOLINE: case MSYM_FILE_TEXT: section_index = 0; break;
    case MSYM_DATA: case MSYM_FILE_DATA: section_index = 1; break;
    case MSYM_BSS: case MSYM_FILE_BSS: section_index = 2; break;
    default: section_index = -1; break;
    }
  msymbol_record_full(name, address, kind, 0, section_index, nullptr, o);
}

// True for the symbols compilers leave to mark the files they made.
static bool is_compiler_marker (const char *name, objfile *o)
{
  if (std::strcmp(name, "marl_compiled.") == 0 || std::strcmp(name, "marl2_compiled.") == 0)
    return true;
  int leading = objfile_leading_char(o ? o->file : nullptr);
  if (leading && static_cast<unsigned char>(name[0]) == leading)
    name++;
  return std::strncmp(name, "__kivu_compiled", 15) == 0;
}

msymbol *msymbol_record_full (const char *name, uint64_t address, msymbol_kind kind,
                              uint64_t info, int section_index, zib_section *section,
                              objfile *o)
{
  if (kind == MSYM_FILE_TEXT && name && is_compiler_marker(name, o))
    return nullptr;
  if (bunch_fill == BUNCH_SIZE)
    {
      auto *bunch = static_cast<msymbol_bunch *>(checked_alloc(sizeof(msymbol_bunch)));
      bunch->next = bunches;
      bunches = bunch;
      bunch_fill = 0;
    }
  msymbol *m = &bunches->records[bunch_fill++];
  *m = {};
  m->name = name ? arena_copy_string(&o->symbol_arena, name) : nullptr;
  m->address = address;
  m->section_index = static_cast<int16_t>(section_index);
  m->section = section;
  m->info = info;
  m->kind = kind;
  collected_count++;
  o->stats.msymbols++;
  return m;
}

// A collection left over (installed but not discarded) is freed, not dropped.
void msymbol_collection_begin ()
{
  msymbol_collection_discard();
}

// ---- Installation ---------------------------------------------------------------------------

// By address, equal addresses by name (strcmp order), records without a name last.
static bool msymbol_below (const msymbol &a, const msymbol &b)
{
  if (a.address != b.address)
    return a.address < b.address;
  if (!a.name || !b.name)
    return a.name && !b.name;
  return std::strcmp(a.name, b.name) < 0;
}

static bool same_name (const char *a, const char *b)
{
  return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Drops each record whose address and name equal the next one's (the next takes its kind
// when it has none); returns the number kept.  The last record is always kept.
static int compact_msymbols (msymbol *records, int count)
{
  if (count == 0)
    return 0;
  int kept = 0;
  for (int i = 0; i < count - 1; i++)
    {
      msymbol &next = records[i + 1];
      if (records[i].address == next.address && same_name(records[i].name, next.name))
        {
          if (next.kind == MSYM_UNKNOWN)
            next.kind = records[i].kind;
          continue;
        }
      records[kept++] = records[i];
    }
  records[kept++] = records[count - 1];
  return kept;
}

// Decides a record's language once: the C++ demangler, then the Chill name rule.
static void demangle_msymbol (msymbol *m, objfile *o)
{
  if (!m->name)
    {
      m->language = language_unknown;
      return;
    }
  if (m->language == language_cplus || m->language == language_auto)
    if (char *demangled = demangle_name(m->name, MSYMBOL_DEMANGLE_OPTIONS))
      {
        m->language = language_cplus;
        m->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
        std::free(demangled);
        return;
      }
  if ((m->language == language_chill || m->language == language_auto)
      && symtab_hooks.chill_demangle_name)
    if (char *chill = symtab_hooks.chill_demangle_name(m->name))
      {
        m->language = language_chill;
        m->demangled_name = arena_copy_string(&o->symbol_arena, chill);
        std::free(chill);
        return;
      }
  if (m->language == language_auto)
    m->language = language_unknown;
}

void msymbol_collection_install (objfile *o)
{
  if (collected_count == 0)
    return;
  int total = o->msymbol_count + collected_count;
  arena *a = &o->symbol_arena;
  arena_blank(a, (total + 1) * sizeof(msymbol));
  auto *records = static_cast<msymbol *>(arena_object_base(a));
  if (o->msymbol_count > 0)
    std::memcpy(records, o->msymbols, o->msymbol_count * sizeof(msymbol));

  int leading = objfile_leading_char(o->file);
  int n = o->msymbol_count;
  int fill = bunch_fill;
  for (msymbol_bunch *bunch = bunches; bunch; bunch = bunch->next, fill = BUNCH_SIZE)
    for (int i = 0; i < fill; i++)
      {
        msymbol m = bunch->records[i];
        m.language = language_auto;
        if (leading && m.name && static_cast<unsigned char>(m.name[0]) == leading)
          m.name++;
        records[n++] = m;
      }

  std::sort(records, records + n, msymbol_below);
  int kept = compact_msymbols(records, n);
  // Give back the room of the dropped records: the array ends with its terminator.
  a->next_free = reinterpret_cast<char *>(records + kept + 1);
  records[kept] = {};
  o->msymbols = static_cast<msymbol *>(arena_finish(a));
  o->msymbol_count = kept;
  for (int i = 0; i < kept; i++)
    demangle_msymbol(&o->msymbols[i], o);
}

void msymbols_sort (objfile *o)
{
  if (o->msymbols && o->msymbol_count > 0)
    std::sort(o->msymbols, o->msymbols + o->msymbol_count, msymbol_below);
}

// ---- Lookup by name -------------------------------------------------------------------------

static bool msymbol_name_matches (const msymbol *m, const char *name)
{
  if (m->name && std::strcmp(m->name, name) == 0)
    return true;
  return (m->language == language_cplus || m->language == language_chill) && m->demangled_name
         && compare_ignoring_blanks(m->demangled_name, name) == 0;
}

msymbol *msymbol_by_name (const char *name, objfile *only)
{
  msymbol *trampoline = nullptr, *file_local = nullptr;
  for (objfile *o = only ? only : objfile_list; o; o = only ? nullptr : o->next)
    for (int i = 0; i < o->msymbol_count; i++)
      {
        msymbol *m = &o->msymbols[i];
        if (!msymbol_name_matches(m, name))
          continue;
        switch (m->kind)
          {
          case MSYM_TRAMPOLINE:
            if (!trampoline)
              trampoline = m;
            break;
          case MSYM_FILE_TEXT: case MSYM_FILE_DATA: case MSYM_FILE_BSS:
            file_local = m;
            break;
          default:
            return m;
          }
      }
  return file_local ? file_local : trampoline;
}

msymbol *msymbol_text_by_name (const char *name, objfile *only)
{
  msymbol *file_text = nullptr;
  for (objfile *o = only ? only : objfile_list; o; o = only ? nullptr : o->next)
    for (int i = 0; i < o->msymbol_count; i++)
      {
        msymbol *m = &o->msymbols[i];
        if (!msymbol_name_matches(m, name))
          continue;
        if (m->kind == MSYM_TEXT)
          return m;
        if (m->kind == MSYM_FILE_TEXT)
          file_text = m;
      }
  return file_text;
}

msymbol *msymbol_trampoline_by_name (const char *name, objfile *only)
{
  for (objfile *o = only ? only : objfile_list; o; o = only ? nullptr : o->next)
    for (int i = 0; i < o->msymbol_count; i++)
      if (o->msymbols[i].kind == MSYM_TRAMPOLINE && msymbol_name_matches(&o->msymbols[i], name))
        return &o->msymbols[i];
  return nullptr;
}

// ---- Lookup by pc ---------------------------------------------------------------------------

// The index of the best record of "o" at or below "pc" (in "section" when given), or -1.
static int msymbol_index_at_pc (const objfile *o, uint64_t pc, const zib_section *section)
{
  const msymbol *r = o->msymbols;
  int lo = 0, hi = o->msymbol_count - 1;
  while (r[hi].address > pc)
    {
      int mid = (lo + hi) / 2;
      if (r[mid].address >= pc || mid == lo)
        hi = mid;
      else
        lo = mid;
      if (hi == lo && r[hi].address > pc)
        return -1;
    }
  while (hi + 1 < o->msymbol_count && r[hi + 1].address == r[hi].address)
    hi++;
  while (hi >= 0 && r[hi].kind == MSYM_ABS)
    hi--;
  if (section)
    while (hi >= 0 && r[hi].section != section)
      hi--;
  return hi;
}

msymbol *msymbol_at_pc_in_section (uint64_t pc, zib_section *section)
{
  if (!objsection_at_mapped_pc(pc))
    return nullptr;
  msymbol *best = nullptr;
  for (objfile *o = objfile_list; o; o = o->next)
    {
      if (o->msymbol_count == 0 || o->msymbols[0].address > pc)
        continue;
      int hi = msymbol_index_at_pc(o, pc, section);
      if (hi < 0)
        continue;
      if (!best || o->msymbols[hi].address > best->address)
        best = &o->msymbols[hi];
    }
  return best;
}

msymbol *msymbol_at_pc (uint64_t pc)
{
  zib_section *overlay = symtab_hooks.mapped_overlay_section_at_pc
                         ? symtab_hooks.mapped_overlay_section_at_pc(pc) : nullptr;
  return msymbol_at_pc_in_section(pc, overlay);
}

msymbol *msymbol_trampoline_at_pc (uint64_t pc)
{
  msymbol *m = msymbol_at_pc_in_section(pc, nullptr);
  return m && m->kind == MSYM_TRAMPOLINE ? m : nullptr;
}

uint64_t trampoline_target (uint64_t pc)
{
  msymbol *trampoline = msymbol_trampoline_at_pc(pc);
  if (!trampoline || !trampoline->name)
    return 0;
  for (objfile *o = objfile_list; o; o = o->next)
    for (int i = 0; i < o->msymbol_count; i++)
      if (o->msymbols[i].kind == MSYM_TEXT && std::strcmp(o->msymbols[i].name, trampoline->name) == 0)
        return o->msymbols[i].address;
  return 0;
}
