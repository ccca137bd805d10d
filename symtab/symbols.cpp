// symtab/symbols.cpp: symbols, blocks and symtabs: the record constructors the readers
// call, the partial-symbol arrays, sorting, and the search of one block.
// Divisions: records; partial symbols; sorting; block search; sections.
#include "symtab/symtab.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "support/memory.h"
#include "support/radix_sort.h"
#include "core/output.h"

bool symbol_class_is_parameter (symbol_class c)
{
  switch (c)
    {
    case LOC_ARG: case LOC_ARG_BY_REFERENCE: case LOC_REGPARM: case LOC_REGPARM_ADDR:
    case LOC_SHUFFLED_ARG: case LOC_BASEREG_PARAM:
      return true;
    default:
      return false;
    }
}

// ---- Records --------------------------------------------------------------------------------

char *arena_copy_chars (const char *text, int length, arena *a)
{
  return arena_copy_string(a, text, static_cast<size_t>(length));
}

char *arena_concat_strings (arena *a, const char *x, const char *y, const char *z)
{
  for (const char *part : { x, y, z })
    if (part)
      arena_grow(a, part, std::strlen(part));
  arena_grow1(a, 0);
  return static_cast<char *>(arena_finish(a));
}

symtab *new_symtab_record (const char *file_name, objfile *o)
{
  auto *s = static_cast<symtab *>(arena_alloc(&o->symbol_arena, sizeof(symtab)));
  std::memset(s, 0, sizeof *s);
  s->file_name = arena_copy_string(&o->symbol_arena, file_name);
  s->language = language_for_file_suffix(file_name);
  s->debug_format = arena_copy_string(&o->symbol_arena, "unknown");
  s->objfile = o;
  s->next = o->symtabs;
  o->symtabs = s;
  return s;
}

psymtab *new_psymtab_record (const char *file_name, objfile *o)
{
  psymtab *p = o->free_psymtabs;
  if (p)
    o->free_psymtabs = p->next;
  else
    p = static_cast<psymtab *>(arena_alloc(&o->psymbol_arena, sizeof(psymtab)));
  std::memset(p, 0, sizeof *p);
  p->file_name = arena_copy_string(&o->psymbol_arena, file_name);
  p->objfile = o;
  p->next = o->psymtabs;
  o->psymtabs = p;
  return p;
}

// Unlinks "p" from its objfile's list; false when it was not on it.
static bool psymtab_unlink (psymtab *p)
{
  for (psymtab **link = &p->objfile->psymtabs; *link; link = &(*link)->next)
    if (*link == p)
      {
        *link = p->next;
        p->next = nullptr;
        return true;
      }
  return false;
}

void psymtab_discard (psymtab *p)
{
  psymtab_unlink(p);
  p->next = p->objfile->free_psymtabs;
  p->objfile->free_psymtabs = p;
}

// A psymtab of the objfile that lists "p" among its dependencies, or null.
static psymtab *psymtab_dependent_of (psymtab *p)
{
  for (psymtab *q = p->objfile->psymtabs; q; q = q->next)
    for (int i = 0; i < q->dependency_count; i++)
      if (q->dependencies[i] == p)
        return q;
  return nullptr;
}

void psymtab_remove_with_dependents (psymtab *p)
{
  if (!psymtab_unlink(p))
    return;
  while (psymtab *dependent = psymtab_dependent_of(p))
    psymtab_remove_with_dependents(dependent);
}

psymtab *begin_psymtab (objfile *o, section_offset_table *offsets, const char *file_name,
                        uint64_t text_start, psymbol **globals_position,
                        psymbol **statics_position)
{
  psymtab *p = new_psymtab_record(file_name, o);
  p->offsets = offsets;
  p->text_start = p->text_end = text_start;
  p->globals_first = static_cast<int>(globals_position - o->global_psymbol_array.base);
  p->statics_first = static_cast<int>(statics_position - o->static_psymbol_array.base);
  return p;
}

// ---- Partial symbols ------------------------------------------------------------------------

// Makes room for one more entry: 255 entries when there are none, else twice as many.
static void psymbol_array_grow (psymbol_array *array)
{
  int used = array->base ? static_cast<int>(array->next_free - array->base) : 0;
  if (array->base && used < array->capacity)
    return;
  int capacity = array->capacity == 0 ? 255 : array->capacity * 2;
  array->base = static_cast<psymbol **>(checked_realloc(array->base, capacity * sizeof(psymbol *)));
  array->next_free = array->base + used;
  array->capacity = capacity;
}

int psymbol_append (const char *name, int name_length, symbol_namespace name_space,
                    symbol_class address_class, psymbol_array *array, int64_t integer,
                    uint64_t address, int language, objfile *o)
{
  // The name with its terminator, then the whole record: identical partial symbols of
  // different files become one.  The record is zeroed first so its padding compares.
  char small[BYTE_CACHE_MAX_LENGTH];
  char *buffer = name_length < BYTE_CACHE_MAX_LENGTH
                 ? small : static_cast<char *>(checked_alloc(name_length + 1));
  std::memcpy(buffer, name, name_length);
  buffer[name_length] = 0;
  const char *interned_name = static_cast<const char *>(
    byte_cache_intern(buffer, name_length + 1, &o->psymbol_cache));
  if (buffer != small)
    std::free(buffer);

  psymbol record;
  std::memset(static_cast<void *>(&record), 0, sizeof record);
  record.name = interned_name;
  if (integer != 0)
    record.value.integer = integer;
  else
    record.value.address = address;
  record.demangled_name = nullptr;
  record.language = language;
  record.section_index = 0;
  record.section = nullptr;
  record.name_space = name_space;
  record.address_class = address_class;
  auto *interned = static_cast<psymbol *>(const_cast<void *>(
    byte_cache_intern(&record, sizeof record, &o->psymbol_cache)));

  psymbol_array_grow(array);
  int position = static_cast<int>(array->next_free - array->base);
  *array->next_free++ = interned;
  o->stats.psymbols++;
  return position;
}

void psymbol_arrays_reserve (objfile *o, int symbol_count)
{
  for (psymbol_array *array : { &o->global_psymbol_array, &o->static_psymbol_array })
    {
      std::free(array->base);
      *array = {};
      array->capacity = symbol_count / 10;
      if (array->capacity > 0)
        {
          array->base = static_cast<psymbol **>(checked_alloc(array->capacity * sizeof(psymbol *)));
          array->next_free = array->base;
        }
    }
}

// ---- Sorting --------------------------------------------------------------------------------

// Names in byte order; a null name sorts first.
static bool name_below (const char *a, const char *b)
{
  if (!a || !b)
    return !a && b;
  if (*a != *b)
    return static_cast<signed char>(*a) < static_cast<signed char>(*b);
  return std::strcmp(a, b) < 0;
}

// A name's first eight bytes as one number that orders as name_below does: the first byte
// compared signed (its sign bit flipped into unsigned order), the others unsigned, zeros
// past the end of a shorter name.  Equal keys with a last byte of zero mean equal names;
// with another last byte, the names' first eight bytes are equal and the rest decides.
static uint64_t name_sort_key (const char *name)
{
  uint64_t key = 0;
  for (int i = 0; i < 8 && name[i]; i++)
    key |= uint64_t(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
  return key ^ (uint64_t(0x80) << 56);
}

template <typename T> struct keyed_record {
  uint64_t key;                                // name_sort_key
  const char *name;                            // not null
  T *record;
};

// Sorts "records" as a stable sort with name_below would: the null names first, the
// others by their keys (a radix sort, which visits no name), then names of eight bytes
// or more that share their first eight by the rest.  A comparison sort of a large block
// spends most of its time reaching names spread over the arenas.
template <typename T> static void sort_by_name (T **records, int count)
{
  std::vector<keyed_record<T>> keyed;
  keyed.reserve(static_cast<size_t>(count));
  int nulls = 0;
  for (int i = 0; i < count; i++)
    if (const char *name = records[i]->name)
      keyed.push_back({ name_sort_key(name), name, records[i] });
    else
      records[nulls++] = records[i];
  radix_sort_by_key(keyed, &keyed_record<T>::key);
  auto tail_below = [] (const keyed_record<T> &a, const keyed_record<T> &b) {
    return std::strcmp(a.name + 8, b.name + 8) < 0;
  };
  for (size_t i = 0; i < keyed.size();)
    {
      size_t j = i + 1;
      while (j < keyed.size() && keyed[j].key == keyed[i].key)
        j++;
      if (j - i > 1 && (keyed[i].key & 0xff) != 0)
        std::stable_sort(keyed.begin() + i, keyed.begin() + j, tail_below);
      i = j;
    }
  for (size_t i = 0; i < keyed.size(); i++)
    records[nulls + i] = keyed[i].record;
}

void psymtab_sort_globals (psymtab *p)
{
  sort_by_name(p->objfile->global_psymbol_array.base + p->globals_first, p->globals_count);
}

void block_sort_symbols (block *b)
{
  sort_by_name(b->symbols, b->symbol_count);
}

static bool block_is_sorted (const block *b)
{
  return b->symbol_count >= BLOCK_SORT_THRESHOLD && !b->function;
}

void symtab_sort_large_blocks (symtab *s)
{
  if (!s->blocks)
    return;
  for (int i = 0; i < s->blocks->block_count; i++)
    if (block_is_sorted(s->blocks->blocks[i]))
      block_sort_symbols(s->blocks->blocks[i]);
}

// ---- Block search ---------------------------------------------------------------------------

static bool names_match (const symbol *s, const char *name)
{
  if (s->name && std::strcmp(s->name, name) == 0)
    return true;
  const char *demangled = symbol_demangled_name(s);
  return demangled && compare_ignoring_blanks(demangled, name) == 0;
}

// The alias of "candidate" live at the current pc, or the candidate itself.  Without a
// program there are no registers: the candidate stays.
static symbol *alias_at_current_pc (symbol *candidate)
{
  if (!candidate->aliases)
    return candidate;
  uint64_t pc;
  if (!symtab_hooks.read_pc_register || !symtab_hooks.read_pc_register(&pc))
    return candidate;
  for (symbol_alias *a = candidate->aliases; a; a = a->next)
    {
      if (!a->symbol->live_ranges)
        return a->symbol;
      for (live_range *r = a->symbol->live_ranges; r; r = r->next)
        if (r->start <= pc && pc < r->end)
          return a->symbol;
    }
  return candidate;
}

// Bisects a sorted block.  Returns the match, or null with "*need_linear" set when a C++
// symbol was probed (its demangled name may match where the stored one does not).
static symbol *bisect_sorted_block (const block *b, const char *name, symbol_namespace ns,
                                    bool *need_linear)
{
  int low = 0, high = b->symbol_count;
  bool saw_cplus = false;
  while (high - low + 1 > 3)
    {
      int probe = low + (high - low + 1) / 2;
      const symbol *s = b->symbols[probe];
      saw_cplus = saw_cplus || s->language == language_cplus;
      if (name_below(s->name, name))
        low = probe;
      else
        high = probe;
    }
  for (int i = low; i < b->symbol_count; i++)
    {
      const symbol *s = b->symbols[i];
      if (name_below(name, s->name))
        break;
      if (s->name && std::strcmp(s->name, name) == 0 && s->name_space == ns)
        return b->symbols[i];
    }
  *need_linear = saw_cplus;
  return nullptr;
}

symbol *block_find_symbol (const block *b, const char *name, symbol_namespace ns)
{
  if (block_is_sorted(b))
    {
      bool need_linear = false;
      if (symbol *found = bisect_sorted_block(b, name, ns, &need_linear))
        return found;
      if (!need_linear)
        return nullptr;
    }
  symbol *parameter = nullptr;
  for (int i = 0; i < b->symbol_count; i++)
    {
      symbol *s = b->symbols[i];
      if (s->name_space != ns || !names_match(s, name))
        continue;
      s = alias_at_current_pc(s);
      if (!symbol_class_is_parameter(s->address_class))
        return s;
      parameter = s;
    }
  return parameter;
}

symbol *block_function_symbol (const block *b)
{
  for (; b; b = b->outer_block)
    if (b->function)
      return b->function;
  return nullptr;
}

bool block_within_block (const block *inner, const block *outer)
{
  return inner && outer && outer->start <= inner->start && inner->end <= outer->end;
}

// ---- Sections -------------------------------------------------------------------------------

symbol_common *symbol_section_fill (symbol_common *s, objfile *o)
{
  if (s->section || !s->name)
    return s;
  if (msymbol *m = msymbol_by_name(s->name, o))
    s->section = m->section;
  return s;
}

void *file_symtabs_replaced_stub (const char *)
{
  return nullptr;
}
