// readers/elfread.cpp: the symbol reader of ELF-family object files (flavour 4).
//
// It records the ELF symbol table (and from the dynamic table the call stubs, or the
// whole table when the file has no ordinary symbols) as minimal symbols, notes for each
// source file where its data, bss and read-only data went (the "Bbss.bss", "Ddata.data"
// and "Drodata.rodata" records the stabs reader uses to place a unit's statics), finds
// the debugging sections and hands them on: ".mdebug" to the ECOFF debugging-information
// reader, ".stab" to the stabs scanner, the DWARF 2 sections to the DWARF 2 reader, and
// otherwise ".debug" with ".line" to the DWARF 1 reader.
//
// Outside input: the symbols come through the object-file library, which checks the
// file's tables; every name is compared whole and nothing here indexes by a file value.
#include "readers/readers.h"

#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "readers/stabs.h"
#include "readers/stabs_internal.h"
#include "support/memory.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- Records ------------------------------------------------------------------------------

// Where the debugging sections of the file lie (found by the section walk).
struct elf_section_locations {
  uint32_t debug_position, debug_size;       // ".debug"
  uint32_t line_position, line_size;         // ".line"
  zib_section *stab_section;                 // ".stab"
  zib_section *stab_index_section;           // ".stab.index"
  zib_section *mdebug_section;               // ".mdebug"
};

// Where one source file's data (1), bss (2) and read-only data (3) start; entry 0 (text)
// is never set.  A list on the objfile's arena, hung in the stabs reader's record.
struct stab_section_info {
  const char *file_name;                     // null: no file symbol came before
  uint64_t sections[SECTION_OFFSET_COUNT];
  stab_section_info *next;
  int use_count;
};

static complaint missing_file_symbol_complaint = {
  "elf/stab section information %s without a preceding file symbol", 0, nullptr };
static complaint duplicated_complaint = {
  "duplicated elf/stab section information for %s", 0, nullptr };
static complaint questionable_complaint = {
  "elf/stab section information questionable for %s", 0, nullptr };
static complaint missing_complaint = {
  "elf/stab section information missing for %s", 0, nullptr };

static stab_section_info **section_info_head (objfile *o)
{
  return reinterpret_cast<stab_section_info **>(&stabs_info_of(o)->elf_sections);
}

static void section_info_append (objfile *o, stab_section_info *record)
{
  stab_section_info **tail = section_info_head(o);
  while (*tail)
    tail = &(*tail)->next;
  *tail = record;
}

// A cleanup: the list lives on the objfile's arena, so forgetting it is freeing it.
static void section_info_forget (void *argument)
{
  auto *o = static_cast<objfile *>(argument);
  if (o->reader_state)
    *section_info_head(o) = nullptr;
}

// ---- Minimal symbols ----------------------------------------------------------------------

static void elf_record_msymbol (const char *name, uint64_t address, msymbol_kind kind,
                                uint32_t size, zib_section *section, objfile *o)
{
  int index = -1;
  switch (kind)
    {
    case MSYM_TEXT: case MSYM_FILE_TEXT: index = 0; break;
    case MSYM_DATA: case MSYM_FILE_DATA: index = 1; break;
    case MSYM_BSS: case MSYM_FILE_BSS: index = 2; break;
    default: break;
    }
  msymbol_record_full(name, address, kind, size, index, section, o);
}

static bool starts_with (const char *name, const char *prefix)
{
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// What one pass over a symbol table keeps between symbols.
struct elf_symtab_walk {
  objfile *o;
  uint64_t text_offset;
  const char *file_name;                     // the current file symbol's name
  stab_section_info *pending;                // the current file's record, not yet listed
};

static void section_info_note (elf_symtab_walk &w, const char *name, int entry,
                               uint64_t address)
{
  if (!w.pending)
    {
      auto *record = static_cast<stab_section_info *>(
        arena_alloc(&w.o->psymbol_arena, sizeof(stab_section_info)));
      std::memset(record, 0, sizeof *record);
      if (w.file_name)
        record->file_name = arena_copy_string(&w.o->psymbol_arena, w.file_name);
      else
        report_complaint(&missing_file_symbol_complaint, name);
      w.pending = record;
    }
  if (w.pending->sections[entry] != 0)
    report_complaint(&duplicated_complaint,
                     w.pending->file_name ? w.pending->file_name : "");
  w.pending->sections[entry] = address;
}

static void section_info_flush (elf_symtab_walk &w)
{
  if (w.pending)
    section_info_append(w.o, w.pending);
  w.pending = nullptr;
}

// One symbol of the ordinary table, or of the dynamic table when the file has no
// ordinary symbols.
static void elf_symbol (elf_symtab_walk &w, zib_symbol *sym)
{
  const char *name = sym->name;
  uint32_t flags = sym->flags;
  zib_section *section = sym->section;
  uint32_t size = 0, index = 0;
  if (sym->owner && sym->owner->vector
      && sym->owner->vector->format_family == zib_family_elf)
    {
      const auto *record = reinterpret_cast<const zib_elf_symbol *>(sym);
      size = record->size;
      index = record->section_index;
    }

  if (flags & ZIB_SYM_FILE)
    {
      section_info_flush(w);
      w.file_name = name;
      return;
    }
  if (!(flags & (ZIB_SYM_LOCAL | ZIB_SYM_GLOBAL | ZIB_SYM_WEAK)) || !section)
    return;

  bool absolute = section == &zib_abs_section;
  uint64_t address = uint64_t(section->vma) + sym->value;
  if (!absolute)
    address += w.text_offset;
  msymbol_kind kind;
  if (absolute)
    {
      // The special indexes name the text, data and small-common areas; such a symbol
      // gets the text offset here, once (it got none above, being in "*ABS*").
      if (index >= ZIB_ELF_INDEX_BSS && index <= ZIB_ELF_INDEX_DATA)
        {
          if (name[0] == '.')
            return;
          address += w.text_offset;
          kind = index == ZIB_ELF_INDEX_TEXT ? MSYM_TEXT
               : index == ZIB_ELF_INDEX_DATA ? MSYM_DATA : MSYM_BSS;
        }
      else
        kind = MSYM_ABS;
    }
  else if (section->flags & ZIB_SEC_CODE)
    {
      if (starts_with(name, ".L"))
        return;
      if (flags & ZIB_SYM_GLOBAL)
        kind = MSYM_TEXT;
      else if (flags & ZIB_SYM_LOCAL)
        {
          if (starts_with(name, "$L"))
            return;
          kind = MSYM_FILE_TEXT;
        }
      else
        kind = MSYM_UNKNOWN;
    }
  else if (section->flags & ZIB_SEC_ALLOC)
    {
      bool loaded = (section->flags & ZIB_SEC_LOAD) != 0;
      if (flags & ZIB_SYM_GLOBAL)
        kind = loaded ? MSYM_DATA : MSYM_BSS;
      else if (flags & ZIB_SYM_LOCAL)
        {
          int entry = std::strcmp(name, "Bbss.bss") == 0 ? 2
                    : std::strcmp(name, "Ddata.data") == 0 ? 1
                    : std::strcmp(name, "Drodata.rodata") == 0 ? 3 : 0;
          if (entry)
            {
              section_info_note(w, name, entry, address);
              return;
            }
          kind = loaded ? MSYM_FILE_DATA : MSYM_FILE_BSS;
        }
      else
        kind = MSYM_UNKNOWN;
    }
  else
    return;
  elf_record_msymbol(name, address, kind, size, section, w.o);
}

// Reads the ordinary (dynamic false) or the dynamic symbol table.  "ordinary_count" is
// the number of symbols the ordinary table had (it decides what the dynamic table gives).
static long elf_symtab_read (objfile *o, uint64_t text_offset, bool dynamic,
                             long ordinary_count)
{
  zib_file *file = o->file;
  const zib_format_vector *v = file->vector;
  long bound = dynamic ? v->dynamic_symtab_bound(file) : v->symtab_bound(file);
  if (bound < 0)
    {
      if (dynamic)
        return 0;
      report_error("Can't read symbols from %s: %s", o->name, zib_error_text(zib_last_error()));
    }
  if (bound == 0)
    return 0;
  auto **symbols = static_cast<zib_symbol **>(checked_alloc(size_t(bound)));
  cleanup_mark mark = push_cleanup(std::free, symbols);
  long count = dynamic ? v->read_dynamic_symtab(file, symbols) : v->read_symtab(file, symbols);
  if (count < 0)
    report_error("Can't read symbols from %s: %s", o->name, zib_error_text(zib_last_error()));

  elf_symtab_walk w = { o, text_offset, nullptr, nullptr };
  for (long i = 0; i < count; i++)
    {
      zib_symbol *sym = symbols[i];
      if (!sym->name || !sym->name[0])
        continue;
      if (dynamic)
        {
          if (sym->section == &zib_und_section && (sym->flags & ZIB_SYM_FUNCTION)
              && sym->value != 0)
            {
              elf_record_msymbol(sym->name, sym->value + text_offset, MSYM_TRAMPOLINE, 0,
                                 sym->section, o);
              continue;
            }
          if (ordinary_count > 0)
            continue;
        }
      elf_symbol(w, sym);
    }
  section_info_flush(w);
  run_cleanups_to(mark);
  return count;
}

// ---- Sections -----------------------------------------------------------------------------

static void elf_locate_sections (zib_file *, zib_section *section, void *argument)
{
  auto *where = static_cast<elf_section_locations *>(argument);
  const char *name = section->name;
  if (std::strcmp(name, ".debug") == 0)
    {
      where->debug_position = section->contents_position;
      where->debug_size = section->size;
    }
  else if (std::strcmp(name, ".line") == 0)
    {
      where->line_position = section->contents_position;
      where->line_size = section->size;
    }
  else if (std::strcmp(name, ".stab") == 0)
    where->stab_section = section;
  else if (std::strcmp(name, ".stab.index") == 0)
    where->stab_index_section = section;
  else if (std::strcmp(name, ".mdebug") == 0)
    where->mdebug_section = section;
}

// ---- The reader record --------------------------------------------------------------------

static void elf_reader_new_objfile (objfile *)
{
  stabs_parser_new_objfile();
  builder_free_pendings();
  builder_new_objfile_init();
}

static void elf_reader_init (objfile *o)
{
  o->flags |= reordered;
}

static void elf_reader_finish (objfile *o)
{
  if (o->reader_state)
    {
      stabs_reader_finish(o);
      o->reader_state = nullptr;   // on the objfile's arena
    }
}

static void elf_reader_read (objfile *o, section_offset_table *offsets, int mainline)
{
  msymbol_collection_begin();
  cleanup_mark mark = push_cleanup(msymbol_collection_discard, nullptr);
  o->reader_state = nullptr;
  stabs_info_of(o);
  push_cleanup(section_info_forget, o);

  uint64_t text_offset = offsets->offsets[0];
  long ordinary = elf_symtab_read(o, text_offset, false, 0);
  elf_symtab_read(o, text_offset, true, ordinary);

  if (mainline)
    {
      psymbol_arrays_reserve(o, 0);
      mainline = 0;
    }

  elf_section_locations where;
  std::memset(&where, 0, sizeof where);
  zib_for_each_section(o->file, elf_locate_sections, &where);

  if (where.mdebug_section && o->file->format_data)
    {
      const auto *data = static_cast<const zib_elf_file_data *>(o->file->format_data);
      if (data->debug_swap)
        mdebug_read_section(o, data->debug_swap, where.mdebug_section, offsets);
    }
  if (where.stab_section)
    if (zib_section *strings = zib_find_section(o->file, ".stabstr"))
      stabs_scan_elf_sections(o, offsets, mainline, where.stab_section->contents_position,
                              where.stab_section->size, strings->contents_position,
                              strings->size);
  if (dwarf2_sections_found(o->file))
    dwarf2_scan_objfile(o, offsets, mainline);
  else if (where.debug_position && where.line_position)
    dwarf1_scan_objfile(o, offsets, mainline, where.debug_position, where.debug_size,
                        where.line_position, where.line_size);

  msymbol_collection_install(o);
  run_cleanups_to(mark);
}

// ---- Section offsets of a stabs partial symtab ----------------------------------------------

void elf_stab_section_offsets (objfile *o, psymtab *p)
{
  const char *base = std::strrchr(p->file_name, '/');
  base = base ? base + 1 : p->file_name;
  stab_section_info *list = *section_info_head(o);
  stab_section_info *found = nullptr, *last = nullptr;
  for (stab_section_info *r = list; r; r = r->next)
    if (r->file_name && std::strcmp(r->file_name, base) == 0)
      {
        last = r;
        if (r->use_count == 0)
          {
            found = r;
            break;
          }
      }
  if (!found && last)
    {
      report_complaint(&questionable_complaint, base);
      found = last;
    }
  if (!found)
    {
      if (list)
        report_complaint(&missing_complaint, base);
      return;
    }
  found->use_count++;
  auto *table = static_cast<section_offset_table *>(
    arena_alloc(&o->psymbol_arena, sizeof(section_offset_table)));
  for (int i = 0; i < SECTION_OFFSET_COUNT; i++)
    table->offsets[i] = found->sections[i];
  p->offsets = table;
}

static symbol_reader elf_reader = {
  .flavour         = zib_family_elf,
  .new_objfile     = elf_reader_new_objfile,
  .init            = elf_reader_init,
  .read            = elf_reader_read,
  .finish          = elf_reader_finish,
  .section_offsets = symfile_offsets_uniform,
  .next            = nullptr,
};

void elf_reader_module_init ()
{
  register_symbol_reader(&elf_reader);
}
