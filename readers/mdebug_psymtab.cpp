// readers/mdebug_psymtab.cpp: the ECOFF debugging-information tables into partial symtabs:
// the checked accessors of the tables, the entries (".mdebug" section, tables already
// read), the partial-symbol pass (externals, native symbols, "@stabs" files, dependencies)
// and the read-in routine of the partial symtabs it makes.
// Divisions: complaints; state and accessors; storage classes; pending types; partial
// symtabs; the partial-symbol pass; the entries; read-in.
#include "readers/mdebug_internal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "lang/lang.h"
#include "readers/stabs.h"
#include "support/memory.h"
#include "zib/zib.h"

// ---- Complaints --------------------------------------------------------------------------------

static complaint bad_ifd_complaint = { "bad ifd for external symbol: %d (max %d)", 0, nullptr };
static complaint bad_iss_complaint = { "bad iss for external symbol: %ld (max %ld)", 0, nullptr };
static complaint unknown_external_complaint = { "unknown external symbol %s", 0, nullptr };
static complaint bad_aux_complaint = { "bad aux index at symbol %s", 0, nullptr };
static complaint bad_proc_end_complaint = { "bad proc end in aux found from symbol %s", 0, nullptr };
static complaint bad_block_aux_complaint = { "bad aux index at block symbol %s", 0, nullptr };
static complaint unknown_local_complaint = { "unknown local symbol %s", 0, nullptr };
// Reported right after unknown_local_complaint, so that the symbol's name and its type number come
// out together.
static complaint unknown_local_type_complaint = { "with type %d", 0, nullptr };
static complaint bad_file_number_complaint = { "bad file number %d", 0, nullptr };
static complaint unknown_stab_type_complaint = { "unknown symbol type %s", 0, nullptr };

// ---- State and accessors -------------------------------------------------------------------------

mdebug_reader_state mdebug_state;
int mdebug_psymtab_language = language_unknown;
bool mdebug_found_native = false;

// Needs mdebug_state.info to be set. Of the accessors below only mdebug_fdr tests for that first,
// so the others may be called only once mdebug_make_psymtabs has filled in the state.
static const ecoff_hdrr &header () { return mdebug_state.info->symbolic_header; }

const ecoff_fdr *mdebug_fdr (int index)
{
  if (!mdebug_state.info || !mdebug_state.info->fdr || index < 0 || index >= header().ifdMax)
    return nullptr;
  return &mdebug_state.info->fdr[index];
}

// Takes an index into the whole symbol table, not one relative to a file. The record is converted
// afresh on each call, so the caller gets its own copy and nothing is cached.
static bool symbol_at (int64_t absolute, ecoff_symr *out)
{
  if (absolute < 0 || absolute >= header().isymMax)
    return false;
  // The table still holds the file's own record layout, so the stride is the swap table's external
  // size and not sizeof(ecoff_symr).
  mdebug_state.swap->swap_sym_in(mdebug_state.file, mdebug_state.info->external_sym
                                 + absolute * mdebug_state.swap->external_sym_size, out);
  return true;
}

// Checks the index twice: against the file's own count here and against the whole table in
// symbol_at. With isymBase 100 and csym 20, index 5 reads symbol 105, while index 20 is refused
// even if symbol 120 exists, because it belongs to another file.
bool mdebug_file_symbol (const ecoff_fdr *fdr, int index, ecoff_symr *out)
{
  if (!fdr || index < 0 || index >= fdr->csym)
    return false;
  return symbol_at(int64_t(fdr->isymBase) + index, out);
}

// A string of "area" ("size" bytes) at "offset" whose NUL lies inside the area, or "".
static const char *string_in (const char *area, int64_t size, int64_t offset)
{
  if (!area || offset < 0 || offset >= size)
    return "";
  // The search covers just the bytes left in the area: with size 10 and offset 7 it looks at bytes
  // 7 to 9. Without it a last string lacking its NUL would let strlen or strcmp run past the area.
  if (!std::memchr(area + offset, 0, static_cast<size_t>(size - offset)))
    return "";
  return area + offset;
}

const char *mdebug_local_string (const ecoff_fdr *fdr, int64_t iss)
{
  if (!fdr)
    return "";
  // The sum is formed in 64 bits, so a large base and offset cannot wrap back into the valid
  // range.
  return string_in(mdebug_state.info->ss, header().issMax, int64_t(fdr->issBase) + iss);
}

// External names are offsets into one area common to all files, so no file base is added as for
// the local strings.
const char *mdebug_external_string (int64_t iss)
{
  return string_in(mdebug_state.info->ssext, header().issExtMax, iss);
}

const char *mdebug_file_symbol_name (const ecoff_fdr *fdr, int index)
{
  ecoff_symr s;
  if (!mdebug_file_symbol(fdr, index, &s))
    return "";
  return mdebug_local_string(fdr, s.iss);
}

bool mdebug_aux_word (int64_t base, int64_t index, int big_endian, uint32_t *out)
{
  int64_t at = base + index;
  // A negative index is refused on its own, since base + index could still be a valid position
  // that belongs to an earlier file. The upper limit is the whole table, not the file's own caux.
  if (index < 0 || at < 0 || at >= header().iauxMax)
    return false;
  // Entries are 4 bytes wide and keep the byte order given by the file descriptor, which is why it
  // is passed in. The bytes 00 00 01 02 give 0x102 when big-endian and 0x02010000 when
  // little-endian.
  const uint8_t *p = mdebug_state.info->external_aux + at * 4;
  *out = big_endian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                    : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  return true;
}

bool mdebug_aux_tir (int64_t base, int64_t index, int big_endian, ecoff_tir *out)
{
  int64_t at = base + index;
  if (index < 0 || at < 0 || at >= header().iauxMax)
    return false;
  // Bit-field layout differs with byte order as well as byte position, so the swap routine gets
  // the raw bytes and not the word mdebug_aux_word would build.
  mdebug_state.swap->swap_tir_in(big_endian, mdebug_state.info->external_aux + at * 4, out);
  return true;
}

bool mdebug_aux_rndx (int64_t base, int64_t index, int big_endian, ecoff_rndxr *out)
{
  int64_t at = base + index;
  if (index < 0 || at < 0 || at >= header().iauxMax)
    return false;
  mdebug_state.swap->swap_rndx_in(big_endian, mdebug_state.info->external_aux + at * 4, out);
  return true;
}

// Only the position is checked. The file number stored there is returned as it is, so a caller
// must still test it against ifdMax, as mdebug_fdr and the dependency pass do.
int mdebug_rfd_entry (int64_t position)
{
  if (position < 0 || position >= header().crfd)
    return -1;
  int32_t value;
  mdebug_state.swap->swap_rfd_in(mdebug_state.file, mdebug_state.info->external_rfd
                                 + position * mdebug_state.swap->external_rfd_size, &value);
  return value;
}

bool mdebug_pdr (int64_t index, ecoff_pdr *out)
{
  if (index < 0 || index >= header().ipdMax)
    return false;
  mdebug_state.swap->swap_pdr_in(mdebug_state.file, mdebug_state.info->external_pdr
                                 + index * mdebug_state.swap->external_pdr_size, out);
  return true;
}

bool mdebug_external (int64_t index, ecoff_extr *out)
{
  if (index < 0 || index >= header().iextMax)
    return false;
  mdebug_state.swap->swap_ext_in(mdebug_state.file, mdebug_state.info->external_ext
                                 + index * mdebug_state.swap->external_ext_size, out);
  return true;
}

// Needs a non-null descriptor. The two special values of rss give fixed placeholder names, so a
// file without a usable name still gets a partial symtab that can be listed.
const char *mdebug_file_name (const ecoff_fdr *fdr)
{
  if (fdr->rss == -1)
    return "<stripped file>";
  if (fdr->rss == 0)
    return "<NFY>";
  return mdebug_local_string(fdr, fdr->rss);
}

int mdebug_file_of_rfd (int file_index, int relative_index)
{
  const ecoff_fdr *fdr = mdebug_fdr(file_index);
  if (!fdr)
    return -1;
  // With no relative-file run the index is already a file number and is passed back unchecked. A
  // file whose run fdr_clamp emptied also comes here, as its rfdBase was set to 0.
  if (fdr->rfdBase == 0)
    return relative_index;
  return mdebug_rfd_entry(int64_t(fdr->rfdBase) + relative_index);
}

// Moves the shared symbol index on as well as returning the text, so the loop that asked for the
// continuation does not visit that symbol again. Past the file's last symbol the result is "". The
// objfile is not needed because the position lives in mdebug_state.
const char *mdebug_next_stab_text (objfile *)
{
  mdebug_state.symbol_index++;
  return mdebug_file_symbol_name(mdebug_state.fdr, mdebug_state.symbol_index);
}

// A file descriptor whose runs do not lie inside the header's tables keeps only what is
// inside: a run that does not fit is emptied, so that later reads need only the relative
// checks.
static void fdr_clamp (ecoff_fdr *f)
{
  const ecoff_hdrr &h = header();
  // A run may end exactly at the total: base 90 with count 10 fits a table of 100, count 11 does
  // not. The parameters are 64 bits wide so that base + count cannot overflow.
  auto fits = [] (int64_t base, int64_t count, int64_t total) {
    return base >= 0 && count >= 0 && base + count <= total;
  };
  // With csym at 0 the file is passed over by scan_partial_symbols and gets no partial symtab.
  if (!fits(f->isymBase, f->csym, h.isymMax))
    f->isymBase = f->csym = 0;
  if (!fits(f->iauxBase, f->caux, h.iauxMax))
    f->iauxBase = f->caux = 0;
  if (!fits(f->ipdFirst, f->cpd, h.ipdMax))
    f->ipdFirst = f->cpd = 0;
  // The zero base also matters to mdebug_file_of_rfd, which then takes relative indexes as plain
  // file numbers.
  if (!fits(f->rfdBase, f->crfd, h.crfd))
    f->rfdBase = f->crfd = 0;
  if (!fits(f->cbLineOffset, f->cbLine, h.cbLine))
    f->cbLineOffset = f->cbLine = 0;
  if (f->cline < 0)
    f->cline = 0;
}

// ---- Storage classes ------------------------------------------------------------------------------

int mdebug_sc_group (int sc)
{
  switch (sc)
    {
    case scText: case scRConst:
      return GROUP_TEXT;
    case scData: case scSData: case scRData: case scXData: case scPData:
      return GROUP_DATA;
    case scBss: case scSBss:
      return GROUP_BSS;
    // scInit and scFini end here too, so mdebug_relocate leaves their values alone;
    // external_msymbol names these two classes itself when it adds the text offset to labels.
    default:
      return GROUP_NONE;
    }
}

// For example, value 0x1000 of class scData with a data offset of 0x20000 gives 0x21000, while the
// same value of class scAbs stays 0x1000. A null offset table means no relocation. The sum is
// unsigned, so a negative value wraps in a defined way.
uint64_t mdebug_relocate (int64_t value, int sc, section_offset_table *offsets)
{
  int group = mdebug_sc_group(sc);
  uint64_t v = static_cast<uint64_t>(value);
  if (group == GROUP_NONE || !offsets)
    return v;
  return v + offsets->offsets[group];
}

// A stab is carried in the index field: the bits under the mask hold a fixed marker and the low
// byte holds the stab type. 0x8f324 masked with 0xfff00 is 0x8f300, so it is a stab, of type 0x24.
bool mdebug_is_encoded_stab (const ecoff_symr &s)
{
  return (s.index & ENCODED_STAB_MASK) == ENCODED_STAB_BASE;
}

// Both passes over the locals and both over the externals use this test to drop symbols that have
// no place in this file.
bool mdebug_sc_undefined (int sc)
{
  return sc == scNil || sc == scUndefined || sc == scSUndefined;
}

static uint64_t text_offset ()
{
  return mdebug_state.offsets ? mdebug_state.offsets->offsets[GROUP_TEXT] : 0;
}

// ---- Pending types ------------------------------------------------------------------------------

type_node *mdebug_pending_lookup (int file_index, int position)
{
  // The list heads exist only once scan_partial_symbols has allocated them; before that, and for a
  // file number outside the table, nothing is found.
  if (!mdebug_state.pending_list || file_index < 0 || file_index >= header().ifdMax)
    return nullptr;
  for (mdebug_pending_type *p = mdebug_state.pending_list[file_index]; p; p = p->next)
    if (p->position == position)
      return p->type;
  return nullptr;
}

void mdebug_pending_add (int file_index, int position, type_node *type)
{
  if (!mdebug_state.pending_list || file_index < 0 || file_index >= header().ifdMax)
    return;
  // The first type recorded for a position stays. A second call for it changes nothing, so
  // pointers already handed out by the lookup keep naming the same type.
  if (mdebug_pending_lookup(file_index, position))
    return;
  objfile *o = mdebug_state.objfile;
  // The record lives on the objfile's arena, as the list heads do, so neither is freed one by one.
  auto *p = static_cast<mdebug_pending_type *>(arena_alloc(&o->psymbol_arena, sizeof(mdebug_pending_type)));
  p->next = mdebug_state.pending_list[file_index];
  p->position = position;
  p->type = type;
  mdebug_state.pending_list[file_index] = p;
}

// ---- Partial symtabs ------------------------------------------------------------------------------

static mdebug_private *new_private (objfile *o, int file_index)
{
  // Copies what a later expansion needs out of mdebug_state, because that state is cleared when
  // the tables of another objfile are read. The record starts zeroed, so externals is null and
  // external_count 0 until scan_file_externals sets them; "@stabs" files keep them that way.
  auto *priv = mdebug_arena_new<mdebug_private>(&o->psymbol_arena);
  priv->file_index = file_index;
  priv->objfile = o;
  priv->swap = mdebug_state.swap;
  priv->info = mdebug_state.info;
  priv->pending_list = mdebug_state.pending_list;
  priv->language = mdebug_psymtab_language;
  return priv;
}

psymtab *mdebug_new_psymtab (const char *name, objfile *o, section_offset_table *offsets)
{
  psymtab *p = new_psymtab_record(name, o);
  p->offsets = offsets;
  // File index -1 marks a partial symtab that stands for no file descriptor.
  p->reader_data = new_private(o, -1);
  p->read_in = mdebug_psymtab_read_in;
  return p;
}

static int array_used (const psymbol_array &a)
{
  // An array that has not been allocated yet has a null base and counts as empty.
  return a.base ? static_cast<int>(a.next_free - a.base) : 0;
}

// A constant passes its number in "integer" and an address of 0; a symbol with a place passes 0
// and its address. The language is the current mdebug_psymtab_language, so that must be set for
// the file before its symbols are added.
static void add_psymbol (const char *name, symbol_namespace ns, symbol_class cls, bool global,
                         int64_t integer, uint64_t address, objfile *o)
{
  psymbol_array *array = global ? &o->global_psymbol_array : &o->static_psymbol_array;
  psymbol_append(name, static_cast<int>(std::strlen(name)), ns, cls, array, integer, address,
                 mdebug_psymtab_language, o);
  o->stats.psymbols++;
}

// Closes "p" as the stabs scanner closes its partial symtabs: counts, includes (each a
// partial symtab of its own depending on "p"), sorted globals; an empty one is discarded.
static psymtab *close_psymtab (psymtab *p, const std::vector<const char *> &includes,
                               uint64_t text_high)
{
  objfile *o = p->objfile;
  p->text_end = text_high;
  // Each count is what was appended since the partial symtab was opened: with 130 globals in use
  // and globals_first at 100, this file has 30. No other partial symtab may add symbols between
  // the opening and this point.
  p->globals_count = array_used(o->global_psymbol_array) - p->globals_first;
  p->statics_count = array_used(o->static_psymbol_array) - p->statics_first;
  for (const char *name : includes)
    {
      // An included file gets no symbols or text range of its own. Its only dependency is "p",
      // through which its contents are reached.
      psymtab *sub = new_psymtab_record(name, o);
      sub->offsets = p->offsets;
      sub->reader_data = new_private(o, -1);
      sub->text_start = sub->text_end = 0;
      sub->dependencies = static_cast<psymtab **>(arena_alloc(&o->psymbol_arena, sizeof(psymtab *)));
      sub->dependencies[0] = p;
      sub->dependency_count = 1;
      sub->read_in = mdebug_psymtab_read_in;
    }
  psymtab_sort_globals(p);
  file_symtabs_replaced_stub(p->file_name);
  // With includes present "p" must stay even if it has no symbols, since their dependency arrays
  // point at it. When it is discarded the null result tells the caller to leave it out of the
  // dependencies too.
  if (includes.empty() && p->globals_count == 0 && p->statics_count == 0)
    {
      psymtab_discard(p);
      return nullptr;
    }
  return p;
}

// ---- The partial-symbol pass ------------------------------------------------------------------------

// Enumerators of an enum (or an enum-like block) become static constants.
static void psymbol_enumerators (objfile *o, const ecoff_fdr *fdr, int st, int64_t value)
{
  // Looks at the symbols after mdebug_state.symbol_index, which must therefore still be at the
  // block itself. Structs and unions leave without adding anything.
  ecoff_symr next;
  if (!mdebug_file_symbol(fdr, mdebug_state.symbol_index + 1, &next))
    return;
  if (st != stEnum)
    {
      if (st != stBlock || next.st != stMember)
        return;
      // A plain block is taken as an enum only if its first member has no real type: no auxiliary
      // index, or index 0 in a block of value 0, or an unqualified nil or void type, or an enum
      // type when the block's value is 0.
      if (next.index != ECOFF_INDEX_NIL && !(next.index == 0 && value == 0))
        {
          ecoff_tir tir;
          if (!mdebug_aux_tir(fdr->iauxBase, next.index, fdr->fBigendian, &tir))
            return;
          if (!((tir.bt == btNil || tir.bt == btVoid || (tir.bt == btEnum && value == 0))
                && tir.tq0 == tqNil))
            return;
        }
    }
  // Stops at the first symbol that is not a member. For a block at 10 with members at 11 to 13 and
  // its end at 14, three constants are added.
  for (int i = mdebug_state.symbol_index + 1; mdebug_file_symbol(fdr, i, &next) && next.st == stMember; i++)
    add_psymbol(mdebug_local_string(fdr, next.iss), NAMESPACE_VARIABLE, LOC_CONSTANT_INT, false,
                next.value, 0, o);
}

bool mdebug_typedef_is_opaque (const ecoff_fdr *fdr, const ecoff_symr &s)
{
  // The entries are read in a row: with iauxBase 200 and index 40 the type word is at 240, the
  // reference at 241 and, if the reference holds the escape value, the full file number at 242. A
  // failed read answers false, so a typedef with damaged entries is still treated as an ordinary
  // one.
  if (s.index == ECOFF_INDEX_NIL)
    return false;
  ecoff_tir tir;
  if (!mdebug_aux_tir(fdr->iauxBase, s.index, fdr->fBigendian, &tir))
    return false;
  if (tir.bt != btStruct && tir.bt != btUnion && tir.bt != btEnum)
    return false;
  ecoff_rndxr r;
  if (!mdebug_aux_rndx(fdr->iauxBase, int64_t(s.index) + 1, fdr->fBigendian, &r))
    return false;
  int64_t file = r.rfd;
  if (r.rfd == ECOFF_RFD_ESCAPE)
    {
      uint32_t word;
      if (!mdebug_aux_word(fdr->iauxBase, int64_t(s.index) + 2, fdr->fBigendian, &word))
        return false;
      // The sign matters: the word 0xffffffff has to become -1 to meet the test below.
      file = static_cast<int32_t>(word);
    }
  return file == -1;
}

namespace {
// The text range gathered for one file. A low of 0 stands for "not known yet", which is why the
// tests on it treat 0 apart.
struct file_range {
  uint64_t low;
  uint64_t high;
};
}  // namespace

// The end of the procedure at "symbol_index" from its auxiliary entry; updates the text
// range from the stEnd symbol before it.  Returns the index to continue at.
static int procedure_end (objfile *o, const ecoff_fdr *fdr, const ecoff_symr &s, const char *name,
                          uint64_t address, bool relocatable, file_range *range, bool skip)
{
  // Relies on mdebug_state.symbol_index still being at the procedure "s".
  int current = mdebug_state.symbol_index;
  uint32_t end_word;
  if (!mdebug_aux_word(fdr->iauxBase, s.index, fdr->fBigendian, &end_word))
    {
      report_complaint(&bad_aux_complaint, name);
      return current + 1;
    }
  int64_t end = static_cast<int32_t>(end_word);
  // The entry must point past the procedure. Going on from an earlier or equal index would repeat
  // symbols or never finish, so the scan moves by one symbol instead.
  if (end <= current)
    {
      report_complaint(&bad_proc_end_complaint, name);
      return current + 1;
    }
  ecoff_symr last;
  // The entry names the symbol after the procedure's stEnd, and the value of that stEnd is the
  // procedure's size. For a procedure at symbol 10 with entry 25, symbol 24 is looked at; with
  // size 0x40 and address 0x1000 the range is widened to reach 0x1040.
  if (mdebug_file_symbol(fdr, static_cast<int>(end - 1), &last) && last.st == stEnd)
    {
      uint64_t size = static_cast<uint64_t>(last.value);
      // In a relocatable file the low end stays as the caller set it, because there 0 can be a
      // real address and would be confused with "not known yet".
      if (!relocatable && (range->low == 0 || range->low > address))
        range->low = address;
      if (address + size > range->high)
        range->high = address + size;
    }
  (void) o;
  // The "@stabs" scan passes false, since it must still visit the stabs that lie between the
  // procedure and its end.
  if (!skip)
    return current + 1;
  if (end > fdr->csym)
    end = fdr->csym;
  return static_cast<int>(end);
}

static void scan_native_symbols (objfile *o, const ecoff_fdr *fdr, bool relocatable, file_range *range)
{
  section_offset_table *offsets = mdebug_state.offsets;
  // The position is kept in the shared state and not in a local, because procedure_end and
  // psymbol_enumerators read it from there.
  mdebug_state.symbol_index = 0;
  while (mdebug_state.symbol_index < fdr->csym)
    {
      int current = mdebug_state.symbol_index;
      ecoff_symr s;
      if (!mdebug_file_symbol(fdr, current, &s))
        break;
      // Without an auxiliary index a symbol has no type or end to follow and is skipped, except
      // for a static that is not absolute: its address alone is worth recording.
      if (mdebug_is_encoded_stab(s) || mdebug_sc_undefined(s.sc)
          || (s.index == ECOFF_INDEX_NIL && !(s.st == stStatic && s.sc != scAbs)))
        {
          mdebug_state.symbol_index = current + 1;
          continue;
        }
      const char *name = mdebug_local_string(fdr, s.iss);
      // The value of an stEnd in text is a size and not an address, so adding the text offset
      // would spoil it.
      uint64_t value = (s.sc == scText && s.st == stEnd) ? uint64_t(s.value)
                                                         : mdebug_relocate(s.value, s.sc, offsets);
      int next = current + 1;
      switch (s.st)
        {
        case stStatic:
          {
            // Every class outside the data group is recorded as bss here, with section index 2.
            bool data = mdebug_sc_group(s.sc) == GROUP_DATA;
            msymbol_record_full(name, value, data ? MSYM_FILE_DATA : MSYM_FILE_BSS, 0, data ? 1 : 2,
                                nullptr, o);
            add_psymbol(name, NAMESPACE_VARIABLE, LOC_STATIC, false, 0, value, o);
            break;
          }
        case stProc:
        case stStaticProc:
          // Only static procedures need a minimal symbol from this pass; a global one gets its own
          // from the external table, in external_msymbol.
          if (s.st == stStaticProc)
            msymbol_record_full(name, value, MSYM_FILE_TEXT, 0, 0, nullptr, o);
          add_psymbol(name, NAMESPACE_VARIABLE, LOC_FUNCTION, s.st == stProc, 0, value, o);
          // Jumps past the whole body, so a procedure's parameters, locals and inner blocks do not
          // become partial symbols.
          next = procedure_end(o, fdr, s, name, value, relocatable, range, true);
          break;
        case stLocal: case stLabel: case stEnd: case stFile: case stIndirect:
          break;
        case stBlock: case stStruct: case stUnion: case stEnum:
          {
            // For a block the index names the symbol after its end. When that is current + 2 only
            // the end symbol lies between, so the block is empty and its tag is not recorded; a
            // block at 10 with index 12 is such a case.
            if ((s.sc == scInfo || s.sc == scCommon || s.sc == scSCommon) && s.iss != 0
                && int64_t(s.index) != int64_t(current) + 2)
              add_psymbol(name, NAMESPACE_STRUCT, LOC_TYPE, false, 0, 0, o);
            // Must come before the jump below, which passes over the members.
            psymbol_enumerators(o, fdr, s.st, s.value);
            // An end at or before the block is reported and the scan goes on with the next symbol.
            // An end beyond the file's symbols is cut to csym, which ends the loop.
            if (int64_t(s.index) <= current)
              {
                report_complaint(&bad_block_aux_complaint, name);
                next = current + 1;
              }
            else
              next = s.index > unsigned(fdr->csym) ? fdr->csym : static_cast<int>(s.index);
            break;
          }
        case stTypedef:
          // Typedefs without a name or for an opaque type are left out, as they would give a
          // lookup nothing to use.
          if (*name && !mdebug_typedef_is_opaque(fdr, s))
            add_psymbol(name, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, value, o);
          break;
        case stConstant:
          add_psymbol(name, NAMESPACE_VARIABLE, LOC_CONSTANT_INT, false, 0, value, o);
          break;
        default:
          report_complaint(&unknown_local_complaint, name);
          report_complaint(&unknown_local_type_complaint, int(s.st));
          break;
        }
      // Moves at least one symbol forward whatever the case above chose, so damaged indexes cannot
      // keep the loop from ending.
      mdebug_state.symbol_index = next > current ? next : current + 1;
    }
}

// The stab types of the "@stabs" scan (besides the ones that relocate or scan a name).
static bool ignored_stab_type (int type)
{
  // Asked only after the switch in scan_stabs_symbols found no case for the type: a type listed
  // here passes silently, another one is reported.
  static const int ignored[] = {
    0, 1, 2, 3, 4, 10, 11, 12, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1f,
    0x22, 0x2a, 0x32, 0x38, 0x3c, 0x40, 0x44, 0x46, 0x48, 0x4a, 0x50, 0x54, 0x60, 0x62, 0x82,
    0xa0, 0xa2, 0xa4, 0xc0, 0xc2, 0xe2, 0xe4, 0xe8, 0xf0, 0xf2, 0xf4, 0xfe,
  };
  for (int t : ignored)
    if (t == type)
      return true;
  return false;
}

static void scan_stabs_symbols (objfile *o, psymtab *p, const ecoff_fdr *fdr, bool relocatable,
                                file_range *range, std::vector<const char *> *includes,
                                bool *text_low_unset)
{
  section_offset_table *offsets = mdebug_state.offsets;
  // The scan record is what the shared stabs routine sees and changes. Its language and
  // text_low_unset are carried back out after the loop.
  stabs_name_scan scan = {};
  scan.open = p;
  scan.language = mdebug_psymtab_language;
  scan.text_low_unset = *text_low_unset;
  // Starts at 2 because symbol 1 is the "@stabs" marker by which the caller picked this scan.
  for (mdebug_state.symbol_index = 2; mdebug_state.symbol_index < fdr->csym; mdebug_state.symbol_index++)
    {
      ecoff_symr s;
      if (!mdebug_file_symbol(fdr, mdebug_state.symbol_index, &s))
        break;
      uint64_t value = static_cast<uint64_t>(s.value);
      // An ordinary ECOFF symbol among the stabs gives only a minimal symbol and a wider text
      // range. The partial symbols come from the stabs, so adding them here too would list them
      // twice.
      if (!mdebug_is_encoded_stab(s))
        {
          const char *name = mdebug_local_string(fdr, s.iss);
          if (s.st == stProc || s.st == stStaticProc)
            {
              value += text_offset();
              if (s.st == stStaticProc)
                msymbol_record_full(name, value, MSYM_FILE_TEXT, 0, 0, nullptr, o);
              // The returned index is not needed: the loop goes on symbol by symbol.
              procedure_end(o, fdr, s, name, value, relocatable, range, false);
            }
          else if (s.st == stStatic && !mdebug_sc_undefined(s.sc) && s.sc != scAbs)
            {
              bool data = mdebug_sc_group(s.sc) == GROUP_DATA;
              msymbol_record_full(name, mdebug_relocate(s.value, s.sc, offsets),
                                  data ? MSYM_FILE_DATA : MSYM_FILE_BSS, 0, data ? 1 : 2, nullptr, o);
            }
          continue;
        }
      // What is left of the index is the stab type: 0x8f324 gives 0x24.
      int type = static_cast<int>(s.index - ENCODED_STAB_BASE);
      std::string text = mdebug_local_string(fdr, s.iss);
      // A name ending in a backslash goes on in the next symbol's name.
      for (int joins = 0; !text.empty() && text.back() == '\\' && joins < 1000; joins++)
        {
          // With no symbol left to join, the text keeps its backslash. The limit of 1000 joins
          // bounds the length of one chain.
          if (mdebug_state.symbol_index + 1 >= fdr->csym)
            break;
          // The backslash is dropped before the next piece is added, so "ab\" followed by "cd"
          // becomes "abcd". Fetching moves symbol_index, and the loop's own step then passes the
          // last piece used.
          text.pop_back();
          text += mdebug_next_stab_text(o);
        }
      // Valid for this pass of the loop only, as it points into "text". A name that has to last
      // longer is copied to the arena, as for the includes below.
      const char *string = text.c_str();
      switch (type)
        {
        case 0x05: case 0xf1:
          value += offsets->offsets[GROUP_TEXT];
          break;
        case 0x06: case 0x07: case 0xf3:
          value += offsets->offsets[GROUP_DATA];
          break;
        case 0x08: case 0x09: case 0x1d: case 0xf5:
          value += offsets->offsets[GROUP_BSS];
          break;
        case 0x20: case 0x24: case 0x26: case 0x28: case 0x2c: case 0x30: case 0x42: case 0x80:
        case 0xc4: case 0xf6: case 0xf8:
          stabs_scan_name_entry(&scan, type, value, string, offsets, o);
          break;
        // Starts the list of includes over, so names gathered before this stab do not become
        // partial symtabs.
        case 0x64:
          scan.text_low_unset = false;
          includes->clear();
          break;
        case 0x84:
          {
            // The suffix can change the language, except that one meaning C does not turn a C++
            // file back into C.
            int language = language_for_file_suffix(string);
            if (language != language_unknown
                && !(language == language_c && scan.language == language_cplus))
              scan.language = language;
            if (std::strcmp(string, p->file_name) == 0)
              break;
            // Each name is listed once, and the main file's own name not at all, since
            // close_psymtab makes one partial symtab for each entry.
            bool listed = false;
            for (const char *name : *includes)
              listed = listed || std::strcmp(name, string) == 0;
            if (!listed)
              includes->push_back(arena_copy_string(&o->psymbol_arena, string));
            break;
          }
        case 0xe0:
          if (value > range->high)
            range->high = value;
          break;
        default:
          if (!ignored_stab_type(type))
            report_complaint(&unknown_stab_type_complaint, language_hex_string(type));
          break;
        }
    }
  // Hands the language on to the next file, which keeps it if its own name does not tell.
  mdebug_psymtab_language = scan.language;
  *text_low_unset = scan.text_low_unset;
  // The caller stores range->low in p->text_start after this, so a lower start already in "p", or
  // any start when the range has none, has to be taken over here.
  if (p->text_start < range->low || range->low == 0)
    range->low = p->text_start;
}

// Externals of one file become partial symbols (native reading only).
static void scan_file_externals (objfile *o, psymtab *p, int f, std::vector<int> &counts,
                                 std::vector<int> &firsts, ecoff_extr *table)
{
  // Slot f + 1 belongs to file f, because slot 0 holds the externals of file number -1. The record
  // points into the arena table, which outlives this pass and so can be used when the file is
  // expanded.
  auto *priv = static_cast<mdebug_private *>(p->reader_data);
  priv->externals = table + firsts[f + 1];
  priv->external_count = counts[f + 1];
  for (int i = 0; i < priv->external_count; i++)
    {
      const ecoff_extr &e = priv->externals[i];
      if (mdebug_sc_undefined(e.asym.sc))
        continue;
      uint64_t value = mdebug_relocate(e.asym.value, e.asym.sc, mdebug_state.offsets);
      const char *name = mdebug_external_string(e.asym.iss);
      switch (e.asym.st)
        {
        // Procedures get their partial symbol from the local symbol in scan_native_symbols; adding
        // them here would give a second one.
        case stNil: case stProc: case stStaticProc:
          break;
        case stLabel:
          add_psymbol(name, NAMESPACE_VARIABLE, LOC_CODE_LABEL, true, 0, value, o);
          break;
        default:
          if (e.asym.st != stGlobal)
            report_complaint(&unknown_external_complaint, name);
          // A common symbol has not been given an address yet, so there is nothing to record.
          if (e.asym.sc == scCommon || e.asym.sc == scSCommon)
            break;
          add_psymbol(name, NAMESPACE_VARIABLE, LOC_STATIC, true, 0, value, o);
          break;
        }
    }
}

// A minimal symbol for one external (pass 2).
static void external_msymbol (objfile *o, const ecoff_extr &e)
{
  // Needs a non-null offset table. The value is relocated in each case separately, because here
  // the symbol type decides the offset as well as the storage class: a procedure gets the text
  // offset whatever its class.
  if (mdebug_sc_undefined(e.asym.sc))
    return;
  const char *name = mdebug_external_string(e.asym.iss);
  section_offset_table *offsets = mdebug_state.offsets;
  uint64_t value = static_cast<uint64_t>(e.asym.value);
  int group = mdebug_sc_group(e.asym.sc);
  switch (e.asym.st)
    {
    case stProc:
      msymbol_record(name, value + offsets->offsets[GROUP_TEXT], MSYM_TEXT, o);
      return;
    case stStaticProc:
      msymbol_record(name, value + offsets->offsets[GROUP_TEXT], MSYM_FILE_TEXT, o);
      return;
    case stGlobal:
      if (e.asym.sc == scCommon || e.asym.sc == scSCommon)
        return;
      // A global in neither data nor bss is recorded as absolute, without any offset.
      if (group == GROUP_DATA)
        msymbol_record(name, value + offsets->offsets[GROUP_DATA], MSYM_DATA, o);
      else if (group == GROUP_BSS)
        msymbol_record(name, value + offsets->offsets[GROUP_BSS], MSYM_BSS, o);
      else
        msymbol_record(name, value, MSYM_ABS, o);
      return;
    case stLabel:
      if (e.asym.sc == scText || e.asym.sc == scRConst || e.asym.sc == scInit || e.asym.sc == scFini)
        msymbol_record(name, value + offsets->offsets[GROUP_TEXT], MSYM_FILE_TEXT, o);
      else if (group == GROUP_DATA)
        msymbol_record(name, value + offsets->offsets[GROUP_DATA], MSYM_FILE_DATA, o);
      else if (group == GROUP_BSS)
        msymbol_record(name, value + offsets->offsets[GROUP_BSS], MSYM_FILE_BSS, o);
      else
        msymbol_record(name, value, MSYM_ABS, o);
      return;
    case stNil:
    case stLocal:
      // A name starting with a dot is dropped silently. Other names of these types fall out of the
      // switch, are reported and are still recorded, with kind unknown and the value unrelocated.
      if (name[0] == '.')
        return;
      break;
    default:
      break;
    }
  report_complaint(&unknown_external_complaint, name);
  msymbol_record(name, value, MSYM_UNKNOWN, o);
}

// Gets the address of the pointer variable and not the block itself, so that variable must still
// exist when the cleanup runs.
static void free_heap_vector (void *address) { std::free(*static_cast<void **>(address)); }

static void scan_partial_symbols (objfile *o, section_offset_table *offsets)
{
  const ecoff_hdrr &h = header();
  zib_section *text = zib_find_section(o->file, ".text");
  bool relocatable = text && text->reloc_count > 0;
  int ifd_max = h.ifdMax;
  // The extra entry keeps the request above zero bytes when the file has no externals.
  auto *extern_table = static_cast<ecoff_extr *>(arena_alloc(&o->psymbol_arena, (size_t(h.iextMax) + 1) * sizeof(ecoff_extr)));
  stabs_continuation_fetch = mdebug_next_stab_text;
  unit_source_name = nullptr;

  std::vector<psymtab *> file_psymtab(size_t(ifd_max) + 1, nullptr);   // from -1
  // Used to group the externals by file: counts[f + 1] is the number for file f and firsts[f + 1]
  // is where they start in extern_table.
  std::vector<int> counts(size_t(ifd_max) + 1, 0), firsts(size_t(ifd_max) + 1, 0);
  psymtab *dummy = mdebug_new_psymtab("", o, offsets);
  file_psymtab[0] = dummy;
  // Must exist before the loop over the files, as new_private copies the pointer into each record.
  // The dummy was made earlier and is given it by hand below.
  mdebug_state.pending_list = static_cast<mdebug_pending_type **>(
    arena_alloc(&o->psymbol_arena, (size_t(ifd_max) + 1) * sizeof(mdebug_pending_type *)));
  std::memset(mdebug_state.pending_list, 0, (size_t(ifd_max) + 1) * sizeof(mdebug_pending_type *));
  static_cast<mdebug_private *>(dummy->reader_data)->pending_list = mdebug_state.pending_list;

  // The externals, swapped in once.
  auto *externals = static_cast<ecoff_extr *>(checked_alloc((size_t(h.iextMax) + 1) * sizeof(ecoff_extr)));
  cleanup_mark mark = push_cleanup(free_heap_vector, &externals);
  for (int i = 0; i < h.iextMax; i++)
    mdebug_external(i, &externals[i]);
  // Must accept exactly the externals that the placing loop below accepts. If that loop let one
  // more through, it would be written into the next file's run.
  auto usable = [&] (const ecoff_extr &e) {
    return e.ifd >= -1 && e.ifd < ifd_max && e.asym.iss >= 0 && e.asym.iss < h.issExtMax;
  };
  for (int i = 0; i < h.iextMax; i++)
    if (usable(externals[i]))
      counts[size_t(externals[i].ifd + 1)]++;
  // Turns counts into starting places: counts 1, 2, 0, 3 give firsts 0, 1, 3, 3. The counts go
  // back to 0 to serve as fill positions and reach their old values again in the next loop.
  for (int f = 0, running = 0; f <= ifd_max; f++)
    {
      firsts[size_t(f)] = running;
      running += counts[size_t(f)];
      counts[size_t(f)] = 0;
    }
  for (int i = 0; i < h.iextMax; i++)
    {
      const ecoff_extr &e = externals[i];
      if (e.ifd < -1 || e.ifd >= ifd_max)
        {
          report_complaint(&bad_ifd_complaint, int(e.ifd), ifd_max);
          continue;
        }
      if (e.asym.iss < 0 || e.asym.iss >= h.issExtMax)
        {
          report_complaint(&bad_iss_complaint, long(e.asym.iss), long(h.issExtMax));
          continue;
        }
      size_t slot = size_t(e.ifd + 1);
      extern_table[firsts[slot] + counts[slot]++] = e;
      // Also done for file number -1. Such externals get a minimal symbol but no partial symbol,
      // as scan_file_externals runs only for real files.
      external_msymbol(o, e);
    }

  // One partial symtab per file.
  for (int f = 0; f < ifd_max; f++)
    {
      const ecoff_fdr *fdr = mdebug_fdr(f);
      mdebug_state.fdr = fdr;
      mdebug_state.fdr_index = f;
      // A file without symbols leaves a null in file_psymtab, which the dependency pass skips.
      if (fdr->csym == 0)
        continue;
      uint64_t low = 0;
      // Without procedures the start stays 0, meaning not known. An address of 0 gets the text
      // offset only in a relocatable file, where 0 is a real place.
      if (fdr->cpd != 0)
        low = fdr->adr + ((relocatable || fdr->adr != 0) ? offsets->offsets[GROUP_TEXT] : 0);
      const char *name = mdebug_file_name(fdr);
      // The current ends of both symbol arrays mark where this file's symbols begin, so the file
      // must be scanned and closed before the next one is opened.
      psymtab *p = begin_psymtab(o, offsets, name, low, o->global_psymbol_array.next_free,
                                 o->static_psymbol_array.next_free);
      mdebug_private *priv = new_private(o, f);
      // The private record leads the later expansion back to file f, and the read-in routine makes
      // it go through this reader.
      p->reader_data = priv;
      p->read_in = mdebug_psymtab_read_in;
      int language = fdr->lang == ECOFF_LANG_CPLUS_V2 ? language_cplus : language_for_file_suffix(name);
      if (language != language_unknown)
        mdebug_psymtab_language = language;
      // new_private took the language before it was worked out from this file's name, so it is
      // stored again.
      priv->language = mdebug_psymtab_language;
      file_range range = { low, low };
      bool stabs_file = fdr->csym >= 2 && std::strcmp(mdebug_file_symbol_name(fdr, 1), "@stabs") == 0;
      compiler_marker = stabs_file ? 2 : 0;
      std::vector<const char *> includes;
      bool text_low_unset = true;
      if (stabs_file)
        scan_stabs_symbols(o, p, fdr, relocatable, &range, &includes, &text_low_unset);
      else
        {
          scan_native_symbols(o, fdr, relocatable, &range);
          scan_file_externals(o, p, f, counts, firsts, extern_table);
        }
      p->text_start = range.low;
      // Must follow the setting of text_start above. The result may be null, so "p" is not to be
      // used after this.
      psymtab *kept = close_psymtab(p, includes, range.high);
      file_psymtab[size_t(f) + 1] = kept;
      if (!kept)
        continue;
      // The end is exclusive: an entry point equal to text_end belongs to another file.
      if (o->entry_point >= kept->text_start && o->entry_point < kept->text_end)
        {
          o->entry_file_start = kept->text_start;
          o->entry_file_end = kept->text_end;
        }
      // Looks for a file that starts no later than this one but ends inside it, as 0x1000-0x1800
      // does against 0x1400-0x2000. One such pair is enough, so the search is not repeated once
      // the flag is set.
      if (kept->text_start != 0 && !(o->flags & reordered))
        for (psymtab *q = o->psymtabs; q; q = q->next)
          if (q != kept && q->text_start <= kept->text_start && q->text_end > kept->text_start
              && q->text_end < kept->text_end)
            {
              o->flags |= reordered;
              break;
            }
    }

  // Dependencies through the relative-file table.
  for (int f = 0; f < ifd_max; f++)
    {
      // A separate pass, because a file may depend on one with a higher number, whose partial
      // symtab did not exist during the loop above.
      psymtab *p = file_psymtab[size_t(f) + 1];
      const ecoff_fdr *fdr = mdebug_fdr(f);
      if (!p || fdr->crfd <= 1)
        continue;
      // Entry 0 of the run is not used, so crfd - 1 places are the most that can be filled. Bad
      // numbers, the file itself and discarded files are left out, and dependency_count tells how
      // many are valid.
      p->dependencies = static_cast<psymtab **>(arena_alloc(&o->psymbol_arena, size_t(fdr->crfd - 1) * sizeof(psymtab *)));
      p->dependency_count = 0;
      for (int r = 1; r < fdr->crfd; r++)
        {
          int target = mdebug_rfd_entry(int64_t(fdr->rfdBase) + r);
          if (target < 0 || target >= ifd_max)
            {
              report_complaint(&bad_file_number_complaint, target);
              continue;
            }
          if (target == f || !file_psymtab[size_t(target) + 1])
            continue;
          p->dependencies[p->dependency_count++] = file_psymtab[size_t(target) + 1];
        }
    }

  // The dummy goes only when it is alone in the list and empty. The list head is then cleared, so
  // the objfile shows no partial symtabs.
  if (o->psymtabs == dummy && !dummy->next && dummy->dependency_count == 0
      && dummy->globals_count == 0 && dummy->statics_count == 0)
    {
      psymtab_discard(dummy);
      o->psymtabs = nullptr;
    }
  mdebug_state.fdr = nullptr;
  mdebug_state.fdr_index = -1;
  run_cleanups_to(mark);
}

// ---- The entries ----------------------------------------------------------------------------------

void mdebug_make_psymtabs (objfile *o, const mdebug_swap_ops *swap, mdebug_info *info,
                           section_offset_table *offsets)
{
  // Clears all that the last objfile left behind, including the pending list and the current file.
  // The fields below must be set before any accessor is used.
  mdebug_state = {};
  mdebug_state.objfile = o;
  mdebug_state.file = o->file;
  mdebug_state.swap = swap;
  mdebug_state.info = info;
  mdebug_state.offsets = offsets;
  mdebug_state.fdr_index = -1;
  const ecoff_hdrr &h = info->symbolic_header;
  // The descriptors are converted once and kept in "info", so tables that come with them already
  // converted are used as they are. The clamping is done only here, for those converted now.
  if (!info->fdr && h.ifdMax > 0)
    {
      auto *fdrs = static_cast<ecoff_fdr *>(arena_alloc(&o->psymbol_arena, size_t(h.ifdMax) * sizeof(ecoff_fdr)));
      for (int i = 0; i < h.ifdMax; i++)
        {
          swap->swap_fdr_in(o->file, info->external_fdr + size_t(i) * swap->external_fdr_size, &fdrs[i]);
          fdr_clamp(&fdrs[i]);
        }
      info->fdr = fdrs;
    }
  scan_partial_symbols(o, offsets);
}

void mdebug_read_section (objfile *o, const mdebug_swap_ops *swap, zib_section *section,
                          section_offset_table *offsets)
{
  // On the arena because each private record keeps a pointer to it for the later expansion.
  auto *info = mdebug_arena_new<mdebug_info>(&o->psymbol_arena);
  if (!swap->read_debug_info(o->file, section, info))
    report_error("Error reading ECOFF debugging information: %s", zib_error_text(zib_last_error()));
  mdebug_make_psymtabs(o, swap, info, offsets);
}

// ---- Read-in ----------------------------------------------------------------------------------------

void mdebug_psymtab_read_in (psymtab *p)
{
  // A partial symtab can be reached several times, by itself or as a dependency, but is expanded
  // once.
  if (p->is_read_in)
    return;
  if (verbose_flag)
    {
      paged_printf("Reading in symbols for %s...", p->file_name);
      flush_stream(stdout);
    }
  // Registered before the expansion so that the stabs lists are also cleared if an error ends it
  // early.
  cleanup_mark mark = push_cleanup(stabs_pending_lists_clear, nullptr);
  // The hook is a global shared with the stabs code, so it is set for each read-in instead of
  // counting on the value the scan left.
  stabs_continuation_fetch = mdebug_next_stab_text;
  mdebug_expand_psymtab(p, p->file_name);
  // Has to come after the expansion and before the cleanup that clears the stabs pending lists.
  stabs_globals_from_msymbols(p->objfile);
  run_cleanups_to(mark);
  if (verbose_flag)
    paged_printf("done.\n");
}
