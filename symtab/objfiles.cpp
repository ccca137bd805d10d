// symtab/objfiles.cpp: objfiles: the list, creation and destruction, the section table,
// relocation by new section offsets, the entry-point information, the uniform offset table,
// the language of a file suffix, and resetting what depends on the symbols.
// Divisions: state; creation and the section table; the list; destruction; relocation;
// queries; symbol dependents.
#include "symtab/symtab.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "support/memory.h"
#include "support/strings.h"
#include "core/errors.h"
#include "zib/zib.h"

// ---- State ----------------------------------------------------------------------------------

objfile *objfile_list = nullptr;
objfile *main_objfile = nullptr;
// A standing request that objfile_create answers with a warning and then clears, so one request
// warns once and later objfiles are read normally.
int mapped_file_request = 0;
int symbol_reading_depth = 0;
// Points into the symbol arena of some objfile, so it must be cleared before that arena is freed;
// forget_pointers_into does this.
block *last_lookup_block = nullptr;
// Goes with default_source_line: both places that clear one here clear the other, since a line
// means nothing without its symtab.
symtab *default_source_symtab = nullptr;
int default_source_line = 0;
// Every hook starts null and is tested before each call here, so this code works before other
// modules install theirs.
symtab_services symtab_hooks = {};

// ---- Creation and the section table ---------------------------------------------------------

static void append_to_list (objfile *o)
{
  // Walking the address of each link, not the node, makes an empty list and a full one the same
  // case. Appending keeps creation order, which the searches below rely on for their first match.
  objfile **link = &objfile_list;
  while (*link)
    link = &(*link)->next;
  *link = o;
  o->next = nullptr;
}

objfile *objfile_create (zib_file *file, int mapped)
{
  if (mapped || mapped_file_request)
    {
      report_warning("mapped symbol tables are not supported on this machine; missing or broken mmap().");
      mapped_file_request = 0;
    }
  // The memory is raw, so it is zeroed first; the cache and arenas are begun only afterwards, or
  // the memset would wipe their state. Zeroing also gives the null lists and arrays that the loops
  // elsewhere test for.
  auto *o = static_cast<objfile *>(checked_alloc(sizeof(objfile)));
  std::memset(o, 0, sizeof *o);
  byte_cache_begin(&o->psymbol_cache);
  arena_begin_checked(&o->psymbol_arena);
  arena_begin_checked(&o->symbol_arena);
  arena_begin_checked(&o->type_arena);
  // Zero could be a real entry address, so the unknown value is UINT64_MAX.
  o->entry_point = UINT64_MAX;
  if (file)
    {
      // The objfile now owns the file: objfile_destroy closes it. The name is a private copy, so
      // it remains usable in the warning given when that close fails.
      o->file = file;
      o->name = copy_string(file->filename ? file->filename : "");
      o->mtime = zib_file_mtime(file);
      if (objfile_build_sections(o) != 0)
        report_error("Can't find the file sections in `%s': %s", o->name,
                     zib_error_text(zib_last_error()));
    }
  append_to_list(o);
  return o;
}

// Builds the address-range table from the file's section list. Without a file it leaves the table
// as it was and returns 0.
int objfile_build_sections (objfile *o)
{
  if (!o->file)
    return 0;
  int count = 0;
  for (zib_section *s = o->file->sections; s; s = s->next)
    {
      // Unallocated and empty sections cover no addresses, so they could never match a pc.
      if (!(s->flags & ZIB_SEC_ALLOC) || zib_section_size(s) == 0)
        continue;
      objfile_section entry = {};
      entry.address = s->vma;
      // The end is exclusive: a vma of 0x1000 and a size of 0x200 give 0x1000 to 0x1200, and
      // 0x1200 itself is outside.
      entry.end_address = s->vma + zib_section_size(s);
      entry.section = s;
      entry.objfile = o;
      // The table grows as one contiguous object in the arena, which the table + count arithmetic
      // below needs; nothing else may be allocated from this arena until arena_finish.
      arena_grow(&o->psymbol_arena, &entry, sizeof entry);
      count++;
    }
  auto *table = static_cast<objfile_section *>(arena_finish(&o->psymbol_arena));
  // An empty table is stored as two null pointers, so the "s && s < sections_end" loops run zero
  // times.
  o->sections = count ? table : nullptr;
  o->sections_end = count ? table + count : nullptr;
  return 0;
}

// ---- The list -------------------------------------------------------------------------------

void objfile_unlink (objfile *o)
{
  // An objfile that is not on the list is left untouched.
  for (objfile **link = &objfile_list; *link; link = &(*link)->next)
    if (*link == o)
      {
        *link = o->next;
        o->next = nullptr;
        return;
      }
}

void objfile_move_to_front (objfile *o)
{
  // Unlinking first prevents a cycle. An objfile that was not on the list is simply inserted at
  // the head.
  objfile_unlink(o);
  o->next = objfile_list;
  objfile_list = o;
}

// ---- Destruction ----------------------------------------------------------------------------

static void psymbol_array_free (psymbol_array *array)
{
  // Frees only the vector of pointers, not the partial symbols they point to. Resetting the array
  // leaves no dangling base.
  std::free(array->base);
  *array = {};
}

// Clears every global that points into "o" (its symtabs, blocks and caches).
static void forget_pointers_into (objfile *o)
{
  if (main_objfile == o)
    main_objfile = nullptr;
  if (default_source_symtab && default_source_symtab->objfile == o)
    {
      default_source_symtab = nullptr;
      default_source_line = 0;
    }
  // The block is matched by where its storage lies, so this test has to run while the symbol arena
  // still exists.
  if (last_lookup_block && arena_contains(&o->symbol_arena, last_lookup_block))
    last_lookup_block = nullptr;
  // The cache is flushed whichever objfile goes, as nothing here can tell whose function it holds.
  if (symtab_hooks.clear_pc_function_cache)
    symtab_hooks.clear_pc_function_cache();
}

// Takes the objfile apart in dependency order: the reader finishes while file, symbols and arenas
// are still intact, then outside pointers are cut, then the separately allocated pieces are freed,
// and the arenas and the record itself go last. The caller's pointer is invalid afterwards.
void objfile_destroy (objfile *o)
{
  if (o->reader && o->reader->finish)
    o->reader->finish(o);
  // A failed close only warns, and destruction goes on.
  if (o->file && !zib_close_file(o->file))
    report_warning("cannot close \"%s\": %s", o->name ? o->name : "",
                   zib_error_text(zib_last_error()));
  o->file = nullptr;
  objfile_unlink(o);
  forget_pointers_into(o);
  // Types elsewhere may hold links into this objfile's types (a typedef's resolved
  // target, a stub completed from one of them): cut them before the arenas go.
  types_forget_objfile(o);
  // The full names are heap strings, released one by one while the symtab list can still be
  // walked.
  for (symtab *s = o->symtabs; s; s = s->next)
    std::free(s->full_name);
  msymbol_index_forget(o);
  // The name is freed once, here.
  std::free(o->name);
  psymbol_array_free(&o->global_psymbol_array);
  psymbol_array_free(&o->static_psymbol_array);
  byte_cache_free(&o->psymbol_cache);
  arena_free_to(&o->psymbol_arena, nullptr);
  arena_free_to(&o->symbol_arena, nullptr);
  arena_free_to(&o->type_arena, nullptr);
  std::free(o);
}

void objfiles_destroy_all ()
{
  // Each call unlinks the head it is given, so the loop advances and ends with an empty list.
  while (objfile_list)
    objfile_destroy(objfile_list);
  reset_symbol_dependents();
}

// ---- Relocation -----------------------------------------------------------------------------

// The delta of a section index, or 0 for an index outside the table.
static int64_t delta_of (const int64_t *delta, int count, int index)
{
  return index >= 0 && index < count ? delta[index] : 0;
}

static void shift_symtab (symtab *s, const int64_t *delta, int count)
{
  // Lines and block bounds move by the delta of the symtab's own section, while each symbol below
  // uses the delta of its own section.
  int64_t d = delta_of(delta, count, s->section_index);
  if (s->lines)
    for (int i = 0; i < s->lines->entry_count; i++)
      s->lines->entries[i].pc += d;
  // Blocks are reached only through a primary symtab, so a block vector shared by several symtabs
  // is not shifted once for each of them.
  if (!s->is_primary || !s->blocks)
    return;
  for (int b = 0; b < s->blocks->block_count; b++)
    {
      block *bl = s->blocks->blocks[b];
      bl->start += d;
      bl->end += d;
      for (int i = 0; i < bl->symbol_count; i++)
        {
          symbol *sym = bl->symbols[i];
          // Only these classes are treated as holding an address to relocate; for the others the
          // value is left alone. A negative section index also means no move.
          if ((sym->address_class == LOC_STATIC || sym->address_class == LOC_CODE_LABEL)
              && sym->section_index >= 0)
            sym->value.address += delta_of(delta, count, sym->section_index);
        }
    }
}

static int psymbol_pointer_compare (const void *a, const void *b)
{
  // Compares instead of subtracting, because a pointer difference may not fit in the int that
  // qsort expects.
  auto x = *static_cast<psymbol *const *>(a), y = *static_cast<psymbol *const *>(b);
  return x < y ? -1 : x > y;
}

// Moves every distinct partial symbol of both arrays once.
static void shift_all_psymbols (objfile *o, const int64_t *delta, int count)
{
  // An array that was never allocated has a null base and counts as zero entries.
  size_t total = (o->global_psymbol_array.base ? o->global_psymbol_array.next_free - o->global_psymbol_array.base : 0)
                 + (o->static_psymbol_array.base ? o->static_psymbol_array.next_free - o->static_psymbol_array.base : 0);
  if (total == 0)
    return;
  auto **all = static_cast<psymbol **>(checked_alloc(total * sizeof(psymbol *)));
  size_t n = 0;
  for (psymbol_array *array : { &o->global_psymbol_array, &o->static_psymbol_array })
    for (psymbol **p = array->base; p && p < array->next_free; p++)
      all[n++] = *p;
  // Sorting the pointers makes the shared records adjacent: each is moved once.
  std::qsort(all, n, sizeof *all, psymbol_pointer_compare);
  for (size_t i = 0; i < n; i++)
    {
      // With A and B in the global array and A again in the static one, the sorted list is A, A,
      // B. The second A is skipped, so a delta of 0x100 moves it by 0x100 and not 0x200.
      if (i > 0 && all[i] == all[i - 1])
        continue;
      psymbol *ps = all[i];
      if (ps->section_index >= 0)
        ps->value.address += delta_of(delta, count, ps->section_index);
    }
  std::free(all);
}

static void shift_range (uint64_t *start, uint64_t *end, int64_t d)
{
  // The start alone marks an unknown range; shifting the marker would make it look like a real
  // address.
  if (*start == UNKNOWN_RANGE_START)
    return;
  *start += d;
  *end += d;
}

// Moves everything recorded for the objfile from its present offsets to new ones. The argument
// holds absolute offsets, not deltas, so repeating a call with the same table changes nothing.
void objfile_shift_addresses (objfile *o, const section_offset_table *new_offsets)
{
  int count = o->offset_count;
  if (count > SECTION_OFFSET_COUNT)
    count = SECTION_OFFSET_COUNT;
  int64_t delta[SECTION_OFFSET_COUNT] = {};
  bool any = false;
  for (int i = 0; i < count; i++)
    {
      // Without a stored table the symbols are taken to be at offset 0.
      uint64_t old_offset = o->offsets ? o->offsets->offsets[i] : 0;
      // The unsigned subtraction wraps and the cast restores the sign: from 0x3000 to 0x1000 gives
      // -0x2000.
      delta[i] = static_cast<int64_t>(new_offsets->offsets[i] - old_offset);
      any = any || delta[i] != 0;
    }
  // Leaves early when nothing moves, which includes an offset_count of 0, so breakpoints are not
  // re-resolved needlessly.
  if (!any)
    return;

  for (symtab *s = o->symtabs; s; s = s->next)
    shift_symtab(s, delta, count);
  for (psymtab *p = o->psymtabs; p; p = p->next)
    {
      p->text_start += delta[0];
      p->text_end += delta[0];
    }
  shift_all_psymbols(o, delta, count);
  for (int i = 0; i < o->msymbol_count; i++)
    {
      msymbol *m = &o->msymbols[i];
      if (m->section_index >= 0)
        m->address += delta_of(delta, count, m->section_index);
    }
  // Sections can move by different amounts, which can change the address order. With code at
  // 0x1000 moved by 0x5000 and data at 0x2000 unmoved, the code symbol now comes after the data
  // symbol.
  msymbols_sort(o);

  // Stored only after the deltas were taken from the old table. The contents are copied, so the
  // caller keeps its own table.
  if (!o->offsets)
    o->offsets = static_cast<section_offset_table *>(
      arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  *o->offsets = *new_offsets;

  for (objfile_section *s = o->sections; s && s < o->sections_end; s++)
    {
      // The first match decides: code uses delta 0, other loaded or data sections delta 1, and
      // sections that are merely allocated delta 2. Code is tested first because a code section
      // can carry the load flag too.
      uint32_t flags = s->section ? s->section->flags : 0;
      int64_t d = (flags & ZIB_SEC_CODE) ? delta[0]
                : (flags & (ZIB_SEC_LOAD | ZIB_SEC_DATA)) ? delta[1]
                : (flags & ZIB_SEC_ALLOC) ? delta[2] : 0;
      s->address += d;
      s->end_address += d;
    }

  // Adding to the unknown marker would wrap to a plausible address: UINT64_MAX plus 0x1000 is
  // 0xfff.
  if (o->entry_point != UINT64_MAX)
    o->entry_point += delta[0];
  shift_range(&o->entry_file_start, &o->entry_file_end, delta[0]);
  shift_range(&o->entry_function_start, &o->entry_function_end, delta[0]);
  shift_range(&o->main_function_start, &o->main_function_end, delta[0]);

  // Comes last, so that breakpoints are resolved against addresses that have all moved.
  if (symtab_hooks.reresolve_all_breakpoints)
    symtab_hooks.reresolve_all_breakpoints();
}

// ---- Queries --------------------------------------------------------------------------------

bool any_psymtabs_loaded ()
{
  for (objfile *o = objfile_list; o; o = o->next)
    if (o->psymtabs)
      return true;
  return false;
}

bool any_symtabs_loaded ()
{
  for (objfile *o = objfile_list; o; o = o->next)
    if (o->symtabs)
      return true;
  return false;
}

bool any_msymbols_loaded ()
{
  for (objfile *o = objfile_list; o; o = o->next)
    if (o->msymbol_count > 0)
      return true;
  return false;
}

// Returns the first match in list order, or null. A null section accepts any section; a given one
// picks between sections that share the same addresses, as overlays do.
objfile_section *objsection_at_pc (uint64_t pc, zib_section *section)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (objfile_section *s = o->sections; s && s < o->sections_end; s++)
      if (s->address <= pc && pc < s->end_address && (!section || s->section == section))
        return s;
  return nullptr;
}

objfile_section *objsection_at_mapped_pc (uint64_t pc)
{
  // register_overlay_commands installs this hook. With no hook or no mapped overlay the result is
  // null, and the search falls back to the address alone.
  zib_section *overlay = symtab_hooks.mapped_overlay_section_at_pc
                         ? symtab_hooks.mapped_overlay_section_at_pc(pc) : nullptr;
  return objsection_at_pc(pc, overlay);
}

void objfile_init_entry_info (objfile *o)
{
  // Only an executable file supplies an entry point. The three ranges start as unknown, which
  // shift_range leaves alone.
  o->entry_point = o->file && (o->file->file_flags & ZIB_EXEC_P) ? o->file->start_address : UINT64_MAX;
  o->entry_file_start = o->entry_function_start = o->main_function_start = UNKNOWN_RANGE_START;
  o->entry_file_end = o->entry_function_end = o->main_function_end = UNKNOWN_RANGE_END;
}

uint64_t symfile_entry_point ()
{
  // Gives 0 without a main objfile, but UINT64_MAX when there is one whose entry point is unknown.
  return main_objfile ? main_objfile->entry_point : 0;
}

int objfile_leading_char (zib_file *file)
{
  // A null file stands for the main objfile's file; if that is missing too, the answer is 0.
  if (!file && main_objfile)
    file = main_objfile->file;
  if (!file || !file->vector)
    return 0;
  // The cast keeps a prefix character above 127 from becoming a negative int.
  return static_cast<unsigned char>(file->vector->symbol_prefix_char);
}

section_offset_table *symfile_offsets_uniform (objfile *o, uint64_t address)
{
  // Set so that objfile_shift_addresses covers every entry. The table itself is returned, not
  // stored in the objfile, and lives as long as its arena.
  o->offset_count = SECTION_OFFSET_COUNT;
  auto *table = static_cast<section_offset_table *>(
    arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  for (uint64_t &offset : table->offsets)
    offset = address;
  return table;
}

int language_for_file_suffix (const char *file_name)
{
  static const struct {
    const char *suffix;
    int language;
  } suffixes[] = {
    { ".c", language_c },       { ".cc", language_cplus },  { ".C", language_cplus },
    { ".cxx", language_cplus }, { ".cpp", language_cplus }, { ".cp", language_cplus },
    { ".c++", language_cplus }, { ".ch", language_chill },  { ".c186", language_chill },
    { ".c286", language_chill }, { ".f", language_fortran }, { ".F", language_fortran },
    { ".mod", language_m2 },    { ".s", language_asm },     { ".S", language_asm },
  };
  if (!file_name)
    return language_unknown;
  // Only the text from the last dot counts, and case matters: "a.b.c" is C, while "a.C" is C++.
  const char *dot = std::strrchr(file_name, '.');
  if (!dot)
    return language_unknown;
  for (const auto &entry : suffixes)
    if (std::strcmp(dot, entry.suffix) == 0)
      return entry.language;
  return language_unknown;
}

// ---- Symbol dependents ----------------------------------------------------------------------

void reset_symbol_dependents ()
{
  // Drops the user-visible state that can refer to symbols or types, then has breakpoints resolved
  // again against whatever objfiles remain.
  value_history_clear();
  displays_clear_all();
  convenience_vars_clear();
  if (symtab_hooks.reresolve_all_breakpoints)
    symtab_hooks.reresolve_all_breakpoints();
  if (symtab_hooks.forget_default_breakpoint_location)
    symtab_hooks.forget_default_breakpoint_location();
  default_source_symtab = nullptr;
  default_source_line = 0;
  if (symtab_hooks.clear_pc_function_cache)
    symtab_hooks.clear_pc_function_cache();
}
