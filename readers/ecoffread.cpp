// readers/ecoffread.cpp: the symbol readers of flavour 3 (ECOFF: the file's debugging tables
// through its format's swap operations, and the dynamic symbol table of architecture 25)
// and of flavour 6 (the file's own symbols as minimal symbols, stabs in ".stab"), and the
// initialiser of the ECOFF debugging-information reader.
//
// The dynamic-table walk and the GOT reads stay inside their sections: every entry is read
// only when all its bytes lie in the section's buffer.
// Divisions: the back-end word; dynamic symbols; the ECOFF reader; the flavour-6 reader;
// initialisers.
#include "readers/readers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "readers/ecoff.h"
#include "readers/mdebug_internal.h"
#include "readers/stabs.h"
#include "support/memory.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- The back-end word ----------------------------------------------------------------------------

// The swap operations of the file's format (its back-end word), or null.
static const mdebug_swap_ops *format_swap_ops (zib_file *file)
{
  zib_format_family family = file->vector->format_family;
  // The cast below is unchecked, so a format of either family that sets format_data must point it
  // at a zib_elf_file_data. A null result, from here or from an unset debug_swap, is what
  // ecoff_reader_read turns into a wrong-format error.
  if ((family != zib_family_ecoff && family != zib_family_elf) || !file->format_data)
    return nullptr;
  return static_cast<const zib_elf_file_data *>(file->format_data)->debug_swap;
}

// ---- Dynamic symbols ----------------------------------------------------------------------------

constexpr uint32_t DYNAMIC_ARCH = 25;
constexpr uint32_t DT_LOCAL_GOTNO = 0x7000000a;
constexpr uint32_t DT_GOTSYM = 0x70000013;

// The whole contents of the section "name" (exact name); false when absent or unreadable.
static bool section_bytes (zib_file *file, const char *name, std::vector<uint8_t> *bytes)
{
  zib_section *s = nullptr;
  for (zib_section *q = file->sections; q; q = q->next)
    if (q->name && std::strcmp(q->name, name) == 0)
      {
        s = q;
        break;
      }
  if (!s)
    return false;
  long file_size = zib_file_size(file);
  // The size comes from the file, so it is held against the file's length before the resize;
  // otherwise a bogus header could ask for a huge buffer. A negative length means it is unknown
  // and skips the test.
  if (file_size >= 0 && uint64_t(s->size) > uint64_t(file_size))
    return false;
  bytes->resize(s->size);
  // An empty section succeeds with an empty vector and no read, so callers must test sizes before
  // indexing.
  return s->size == 0 || zib_read_section_bytes(file, s, bytes->data(), 0, s->size);
}

// A 64-bit field in the header byte order, from two 32-bit fetches (the library's formats
// are 32-bit and have no 64-bit fetch).
static uint64_t fetch64 (const zib_format_vector *v, const uint8_t *p)
{
  uint64_t first = v->header_fetch_u32(p), second = v->header_fetch_u32(p + 4);
  // With fetched words 1 then 2, little-endian gives 0x0000000200000001 and big-endian gives
  // 0x0000000100000002.
  return v->header_byte_order == zib_little_endian ? second << 32 | first : first << 32 | second;
}

// Adds minimal symbols from the dynamic tables to the collection the caller has already begun. It
// returns quietly when the architecture differs, one of the four sections is missing, or either
// GOT tag is absent, since stub addresses can't be worked out without them.
static void ecoff_reader_dynamic_symbols (section_offset_table *offsets, objfile *o)
{
  zib_file *file = o->file;
  if (zib_file_arch(file) != DYNAMIC_ARCH)
    return;
  std::vector<uint8_t> dynsym, dynstr, dynamic, got;
  if (!section_bytes(file, ".dynsym", &dynsym) || !section_bytes(file, ".dynstr", &dynstr)
      || !section_bytes(file, ".dynamic", &dynamic) || !section_bytes(file, ".got", &got))
    return;
  const zib_format_vector *v = file->vector;
  bool have_local = false, have_gotsym = false;
  uint32_t local_gotno = 0, gotsym = 0;
  // Entries are 16 bytes and a partial tail is ignored: with 40 bytes the loop reads at 0 and 16,
  // then stops because 32 + 16 exceeds 40. A zero tag ends the table early, and the first
  // occurrence of each wanted tag wins.
  for (size_t at = 0; at + 16 <= dynamic.size(); at += 16)
    {
      uint32_t tag = v->header_fetch_u32(&dynamic[at]);
      uint32_t value = v->header_fetch_u32(&dynamic[at + 8]);
      if (tag == 0)
        break;
      if (tag == DT_LOCAL_GOTNO && !have_local)
        {
          local_gotno = value;
          have_local = true;
        }
      else if (tag == DT_GOTSYM && !have_gotsym)
        {
          gotsym = value;
          have_gotsym = true;
        }
    }
  if (!have_local || !have_gotsym)
    return;
  // A bound larger than one pointer means the file has symbols of its own; defined dynamic symbols
  // are then skipped below, and only undefined functions are still taken.
  bool has_symbols = zib_symtab_bound(file) > static_cast<long>(sizeof(zib_symbol *));
  // Entry 0 is the reserved null symbol of an ELF table, so the walk starts at 1. The condition
  // requires all 24 bytes of an entry: 72 bytes give indexes 1 and 2.
  for (size_t index = 1; (index + 1) * 24 <= dynsym.size(); index++)
    {
      const uint8_t *e = &dynsym[index * 24];
      uint32_t name_offset = v->header_fetch_u32(e);
      uint64_t value = fetch64(v, e + 8);
      unsigned info = e[20];
      unsigned section_index = v->header_fetch_u16(e + 22);
      if (name_offset >= dynstr.size())
        continue;
      const char *name = reinterpret_cast<const char *>(&dynstr[name_offset]);
      // The NUL must be found inside the string table before the name is used as a C string. Empty
      // names and names starting with a dot are dropped.
      if (!std::memchr(name, 0, dynstr.size() - name_offset) || !*name || name[0] == '.')
        continue;
      bool global = (info >> 4) == 1;
      if (section_index != 0)
        {
          if (has_symbols)
            continue;
          // The section index picks both the kind and the offset slot: 0 for text, 1 for data, 2
          // for bss. Absolute symbols are not relocated, and any other index records nothing.
          switch (section_index)
            {
            case 0xff01:
              msymbol_record(name, value + offsets->offsets[0], global ? MSYM_TEXT : MSYM_FILE_TEXT, o);
              break;
            case 0xff02:
              msymbol_record(name, value + offsets->offsets[1], global ? MSYM_DATA : MSYM_FILE_DATA, o);
              break;
            case 0xff00:
              msymbol_record(name, value + offsets->offsets[2], global ? MSYM_BSS : MSYM_FILE_BSS, o);
              break;
            case 0xfff1:
              msymbol_record(name, value, MSYM_ABS, o);
              break;
            default:
              break;
            }
          continue;
        }
      // What remains is undefined here; only global functions can have a call stub or GOT entry
      // worth recording as a trampoline.
      if (!global || (info & 0xf) != 2)
        continue;
      if (value != 0)
        {
          msymbol_record(name, value, MSYM_TRAMPOLINE, o);
          continue;
        }
      // GOT entries for symbols follow the local ones, in dynamic symbol order starting at gotsym.
      // With index 12, local_gotno 5 and gotsym 10 the slot is 7, bytes 56 to 63, so the GOT must
      // hold at least 64 bytes. Signed 64-bit arithmetic lets a negative slot be seen and skipped
      // instead of wrapping.
      int64_t slot = int64_t(index) + int64_t(local_gotno) - int64_t(gotsym);
      if (slot < 0 || uint64_t(slot + 1) * 8 > got.size())
        continue;
      uint64_t target = fetch64(v, &got[size_t(slot) * 8]);
      if (target != 0)
        msymbol_record(name, target, MSYM_TRAMPOLINE, o);
    }
}

// ---- The ECOFF reader ------------------------------------------------------------------------------

static void ecoff_reader_new_objfile (objfile *)
{
  stabs_parser_new_objfile();
  builder_new_objfile_init();
}

static void ecoff_reader_init (objfile *) {}
// Nothing to free: the tables made by the read entry come from the objfile's own arena.
static void ecoff_reader_finish (objfile *) {}

static void ecoff_reader_read (objfile *o, section_offset_table *offsets, int mainline)
{
  msymbol_collection_discard();
  msymbol_collection_begin();
  // Registered before the first step that can report an error, so that a half-built collection can
  // be dropped.
  cleanup_mark mark = push_cleanup(msymbol_collection_discard, nullptr);
  const mdebug_swap_ops *swap = format_swap_ops(o->file);
  if (!swap)
    report_error("Error reading symbol table: %s", zib_error_text(zib_err_wrong_format));
  // The tables live with the objfile (the format keeps no private record for them here).
  auto *info = mdebug_arena_new<mdebug_info>(&o->psymbol_arena);
  if (!swap->read_debug_info(o->file, nullptr, info))
    report_error("Error reading symbol table: %s", zib_error_text(zib_last_error()));
  mdebug_make_psymtabs(o, swap, info, offsets);
  // Must run before the install below, so that the dynamic symbols join the same collection as
  // those from the debugging tables.
  ecoff_reader_dynamic_symbols(offsets, o);
  msymbol_collection_install(o);
  // Only the main program with a known entry point gets here, and a range that is already set is
  // kept.
  if (mainline && o->entry_point != UINT64_MAX && o->entry_file_start == UNKNOWN_RANGE_START)
    {
      msymbol *at = nullptr;
      // Keeps the last symbol at or below the entry point, which is the nearest one only when
      // addresses ascend. For symbols at 0x1000, 0x1200 and 0x1400 and entry point 0x1210, the
      // range becomes 0x1200 to 0x1400. Without a named following symbol there is no end address,
      // and the range stays unknown.
      for (int i = 0; i < o->msymbol_count; i++)
        if (o->msymbols[i].address <= o->entry_point)
          at = &o->msymbols[i];
      if (at && at + 1 < o->msymbols + o->msymbol_count && at[1].name)
        {
          o->entry_file_start = at->address;
          o->entry_file_end = at[1].address;
        }
    }
  // This also runs the discard registered above, so the install has to come first.
  run_cleanups_to(mark);
}

static symbol_reader ecoff_reader = {
  .flavour         = zib_family_ecoff,
  .new_objfile     = ecoff_reader_new_objfile,
  .init            = ecoff_reader_init,
  .read            = ecoff_reader_read,
  .finish          = ecoff_reader_finish,
  .section_offsets = symfile_offsets_uniform,
  .next            = nullptr,
};

// ---- The flavour-6 reader ----------------------------------------------------------------------------

static void stabsect_reader_new_objfile (objfile *)
{
  stabs_parser_new_objfile();
  builder_new_objfile_init();
}

static void stabsect_reader_init (objfile *) {}

static void stabsect_reader_finish (objfile *o)
{
  // Clearing the pointer after the free makes a repeated finish harmless.
  if (o->format_state)
    {
      std::free(o->format_state);
      o->format_state = nullptr;
    }
}

static void stabsect_minimal_symbols (objfile *o, section_offset_table *offsets)
{
  zib_file *file = o->file;
  long size = zib_symtab_bound(file);
  if (size < 0)
    report_error("Can't read symbols from %s: %s", o->name, zib_error_text(zib_last_error()));
  if (size == 0)
    return;
  auto **symbols = static_cast<zib_symbol **>(checked_alloc(size_t(size)));
  // Pushed after the mark taken in stabsect_reader_read, so the pointer array is released by that
  // function's run_cleanups_to.
  push_cleanup(std::free, symbols);
  long count = zib_read_symtab(file, symbols);
  if (count < 0)
    report_error("Can't read symbols from %s: %s", o->name, zib_error_text(zib_last_error()));
  for (long i = 0; i < count; i++)
    {
      zib_symbol *s = symbols[i];
      if (!s || !s->name || !s->section)
        continue;
      // Symbol values are relative to their section: vma 0x400000, value 0x120 and offset 0x1000
      // give 0x401120. Absolute symbols get no load offset, and every other section uses offset
      // slot 0.
      uint64_t address = uint64_t(s->section->vma) + s->value;
      if (s->section != &zib_abs_section)
        address += offsets->offsets[0];
      // The code flag is tested first, so a section flagged as both code and data yields text
      // symbols.
      msymbol_kind kind = (s->section->flags & ZIB_SEC_CODE) ? MSYM_TEXT
                        : (s->section->flags & ZIB_SEC_DATA) ? MSYM_DATA : MSYM_UNKNOWN;
      msymbol_record(s->name, address, kind, o);
    }
}

static void stabsect_reader_read (objfile *o, section_offset_table *offsets, int mainline)
{
  msymbol_collection_discard();
  msymbol_collection_begin();
  cleanup_mark mark = push_cleanup(msymbol_collection_discard, nullptr);
  stabsect_minimal_symbols(o, offsets);
  stabsect_build_psymtabs(o, offsets, mainline, ".stab", ".stabstr", ".text");
  // The lookup comes after the partial symtabs are built, so that this file's own "main" can be
  // found. The recorded range changes only when the result is a function with a block.
  symbol *main_symbol = find_symbol_by_name("main", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
  if (main_symbol && main_symbol->address_class == LOC_FUNCTION && main_symbol->value.function_block)
    {
      o->main_function_start = main_symbol->value.function_block->start;
      o->main_function_end = main_symbol->value.function_block->end;
    }
  msymbol_collection_install(o);
  run_cleanups_to(mark);
}

static symbol_reader stabsect_reader = {
  .flavour         = zib_family_stabsect,
  .new_objfile     = stabsect_reader_new_objfile,
  .init            = stabsect_reader_init,
  .read            = stabsect_reader_read,
  .finish          = stabsect_reader_finish,
  .section_offsets = symfile_offsets_uniform,
  .next            = nullptr,
};

// ---- Initialisers ----------------------------------------------------------------------------------

void ecoff_reader_module_init ()
{
  // The record is registered by address, so it must remain a static object.
  register_symbol_reader(&ecoff_reader);
}

void stabsect_reader_module_init ()
{
  register_symbol_reader(&stabsect_reader);
}

void mdebug_module_init ()
{
  // No symbol_reader is registered for these tables, because their entries are called directly, as
  // ecoff_reader_read does with mdebug_make_psymtabs; only the type support needs setting up.
  mdebug_types_module_init();
}
