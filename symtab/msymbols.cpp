// symtab/msymbols.cpp: minimal symbols: collecting them while a reader scans an object
// file, installing them into the objfile sorted by address and demangled once, and the
// lookups by name and by pc.
// Divisions: collection; installation; lookup by name; lookup by pc.
#include "symtab/symtab.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/memory.h"
#include "support/radix_sort.h"
#include "core/output.h"
#include "zib/zib.h"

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

// True when a section of "flags" is the kind of section a symbol of group "index" (0 code,
// 1 data, 2 bss) lies in.
static bool section_suits_group (uint32_t flags, int index)
{
  switch (index)
    {
    case 0: return (flags & ZIB_SEC_CODE) != 0;
    case 1: return (flags & ZIB_SEC_CODE) == 0 && (flags & ZIB_SEC_LOAD) != 0;
    case 2: return (flags & (ZIB_SEC_CODE | ZIB_SEC_LOAD)) == 0;
    default: return false;
    }
}

// The section of "o" whose current range holds "address": one of the group's kind when
// there is one, else any, else null.  The readers that know only the symbol's kind get
// the section from here (any record of a group without one), so that the lookups by
// section find their symbols.
static zib_section *section_holding (const objfile *o, uint64_t address, int index)
{
  zib_section *any = nullptr;
  for (const objfile_section *s = o->sections; s && s < o->sections_end; s++)
    {
      if (address < s->address || address >= s->end_address || !s->section)
        continue;
      if (section_suits_group(s->section->flags, index))
        return s->section;
      if (!any)
        any = s->section;
    }
  return any;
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
  m->section = section || section_index < 0 ? section : section_holding(o, address, section_index);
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
static bool address_and_name_below (uint64_t a_address, const char *a_name, uint64_t b_address,
                                    const char *b_name)
{
  if (a_address != b_address)
    return a_address < b_address;
  if (!a_name || !b_name)
    return a_name && !b_name;
  return std::strcmp(a_name, b_name) < 0;
}

static bool msymbol_below (const msymbol &a, const msymbol &b)
{
  return address_and_name_below(a.address, a.name, b.address, b.name);
}

// What the sort of a collection compares, beside the record's place.
struct msymbol_sort_entry {
  uint64_t address;
  const char *name;
  int index;                                   // of the record in the collected order
};

static bool entry_below (const msymbol_sort_entry &a, const msymbol_sort_entry &b)
{
  return address_and_name_below(a.address, a.name, b.address, b.name);
}

// Sorts the collected records by msymbol_below, in the order std::sort gives them.
// When no two records compare equal (the common case) that order is the only sorted one,
// so a radix sort by address (names deciding between equal addresses) finds it without
// the comparisons; when some do, std::sort decides their order as it always has, moving
// entries a third of a record's size (it decides by the comparisons alone, so the
// records end where a sort of them would put them).
static void sort_msymbols_in_place (msymbol *records, int count)
{
  std::vector<msymbol_sort_entry> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; i++)
    entries[i] = { records[i].address, records[i].name, i };
  radix_sort_by_key(entries, &msymbol_sort_entry::address);
  for (size_t i = 0; i < entries.size();)
    {
      size_t j = i + 1;
      while (j < entries.size() && entries[j].address == entries[i].address)
        j++;
      if (j - i > 1)
        std::sort(entries.begin() + i, entries.begin() + j, entry_below);
      i = j;
    }
  for (size_t i = 1; i < entries.size(); i++)
    if (!entry_below(entries[i - 1], entries[i]))
      {
        for (int k = 0; k < count; k++)
          entries[k] = { records[k].address, records[k].name, k };
        std::sort(entries.begin(), entries.end(), entry_below);
        break;
      }
  // Each place takes the record its entry names, one cycle of the permutation at a time.
  for (int i = 0; i < count; i++)
    {
      if (entries[i].index < 0)
        continue;
      msymbol first = records[i];
      int place = i;
      for (;;)
        {
          int from = entries[place].index;
          entries[place].index = -1;
          if (from == i)
            {
              records[place] = first;
              break;
            }
          records[place] = records[from];
          place = from;
        }
    }
}

static bool same_name (const char *a, const char *b)
{
  return a == b || (a && b && std::strcmp(a, b) == 0);
}

// Drops each record whose address and name equal the next one's (the next takes its kind
// and its section when it has none); returns the number kept.  The last record is always
// kept.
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
          if (!next.section && records[i].section)
            {
              next.section = records[i].section;
              next.section_index = records[i].section_index;
            }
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

  sort_msymbols_in_place(records, n);
  int kept = compact_msymbols(records, n);
  // Give back the room of the dropped records: the array ends with its terminator.
  a->next_free = reinterpret_cast<char *>(records + kept + 1);
  records[kept] = {};
  msymbol_index_forget(o);
  o->msymbols = static_cast<msymbol *>(arena_finish(a));
  o->msymbol_count = kept;
  for (int i = 0; i < kept; i++)
    demangle_msymbol(&o->msymbols[i], o);
}

void msymbols_sort (objfile *o)
{
  msymbol_index_forget(o);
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

// The index by name: a chained hash table over the names and the C++/Chill demangled
// names, both hashed without blanks (the demangled names match ignoring blanks).  Each
// chain holds its records in array order, so the lookups below see the candidates in the
// order a scan of the whole array would.  Built on first use; forgotten whenever the
// array changes.
struct msymbol_name_index {
  const msymbol *base;                         // the array it was built for
  int count;
  unsigned mask;                               // bucket count - 1
  int *heads;                                  // first entry of each bucket, -1 none
  int *next;                                   // per entry: the next in its bucket
  int *record;                                 // per entry: the record's index
};

// The hash of a name without its blanks; with "stop_at_parenthesis" only the part before
// the first '(' counts, as compare_ignoring_blanks compares a demangled name.
static unsigned name_hash_ignoring_blanks (const char *name, bool stop_at_parenthesis = false)
{
  unsigned h = 2166136261u;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++)
    {
      if (stop_at_parenthesis && *p == '(')
        break;
      if (!std::isspace(*p))
        h = (h ^ *p) * 16777619u;
    }
  return h;
}

void msymbol_index_forget (objfile *o)
{
  if (msymbol_name_index *x = o->msymbol_index)
    {
      std::free(x->heads);
      std::free(x->next);
      std::free(x->record);
      std::free(x);
      o->msymbol_index = nullptr;
    }
}

static msymbol_name_index *msymbol_index_of (objfile *o)
{
  msymbol_name_index *x = o->msymbol_index;
  if (x && x->base == o->msymbols && x->count == o->msymbol_count)
    return x;
  msymbol_index_forget(o);
  x = static_cast<msymbol_name_index *>(checked_alloc(sizeof *x));
  x->base = o->msymbols;
  x->count = o->msymbol_count;
  unsigned buckets = 64;
  while (buckets < 2u * static_cast<unsigned>(x->count))
    buckets *= 2;
  x->mask = buckets - 1;
  x->heads = static_cast<int *>(checked_alloc(buckets * sizeof(int)));
  for (unsigned b = 0; b < buckets; b++)
    x->heads[b] = -1;
  size_t entries = 2 * static_cast<size_t>(x->count) + 1;
  x->next = static_cast<int *>(checked_alloc(entries * sizeof(int)));
  x->record = static_cast<int *>(checked_alloc(entries * sizeof(int)));
  int used = 0;
  // Filled from the last record to the first: pushing at the heads leaves each chain in
  // array order.
  for (int i = x->count - 1; i >= 0; i--)
    {
      const msymbol *m = &o->msymbols[i];
      unsigned seen = 0;
      bool have_seen = false;
      const char *demangled = (m->language == language_cplus || m->language == language_chill)
                              ? m->demangled_name : nullptr;
      for (const char *name : { demangled, m->name })
        {
          if (!name)
            continue;
          unsigned b = name_hash_ignoring_blanks(name, name == demangled) & x->mask;
          if (have_seen && b == seen)
            continue;                          // one entry per record and bucket
          x->record[used] = i;
          x->next[used] = x->heads[b];
          x->heads[b] = used++;
          seen = b;
          have_seen = true;
        }
    }
  o->msymbol_index = x;
  return x;
}

// Calls "take" with every record of "o" whose name matches, in array order, until it
// answers true; returns that record or null.
template <typename Take>
static msymbol *msymbols_named (objfile *o, const char *name, Take take)
{
  if (o->msymbol_count == 0 || !o->msymbols)
    return nullptr;
  msymbol_name_index *x = msymbol_index_of(o);
  // Two entries of one record can share a bucket only when they were pushed together,
  // and then they are neighbours; a chain may still list a record twice when its name
  // and demangled name fall in one bucket, so equal neighbours are skipped.
  int previous = -1;
  for (int e = x->heads[name_hash_ignoring_blanks(name) & x->mask]; e >= 0; e = x->next[e])
    {
      int i = x->record[e];
      if (i == previous)
        continue;
      previous = i;
      msymbol *m = &o->msymbols[i];
      if (msymbol_name_matches(m, name) && take(m))
        return m;
    }
  return nullptr;
}

msymbol *msymbol_by_name (const char *name, objfile *only)
{
  msymbol *trampoline = nullptr, *file_local = nullptr;
  for (objfile *o = only ? only : objfile_list; o; o = only ? nullptr : o->next)
    {
      msymbol *global = msymbols_named(o, name, [&] (msymbol *m) {
        switch (m->kind)
          {
          case MSYM_TRAMPOLINE:
            if (!trampoline)
              trampoline = m;
            return false;
          case MSYM_FILE_TEXT: case MSYM_FILE_DATA: case MSYM_FILE_BSS:
            file_local = m;
            return false;
          default:
            return true;
          }
      });
      if (global)
        return global;
    }
  return file_local ? file_local : trampoline;
}

msymbol *msymbol_text_by_name (const char *name, objfile *only)
{
  msymbol *file_text = nullptr;
  for (objfile *o = only ? only : objfile_list; o; o = only ? nullptr : o->next)
    {
      msymbol *text = msymbols_named(o, name, [&] (msymbol *m) {
        if (m->kind == MSYM_FILE_TEXT)
          file_text = m;
        return m->kind == MSYM_TEXT;
      });
      if (text)
        return text;
    }
  return file_text;
}

msymbol *msymbol_first_named (const char *name, objfile *o)
{
  return msymbols_named(o, name, [name] (msymbol *m) {
    return m->kind != MSYM_FILE_TEXT && m->kind != MSYM_FILE_DATA && m->kind != MSYM_FILE_BSS
           && m->name && std::strcmp(m->name, name) == 0;
  });
}

msymbol *msymbol_trampoline_by_name (const char *name, objfile *only)
{
  for (objfile *o = only ? only : objfile_list; o; o = only ? nullptr : o->next)
    if (msymbol *m = msymbols_named(o, name, [] (msymbol *m) { return m->kind == MSYM_TRAMPOLINE; }))
      return m;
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
