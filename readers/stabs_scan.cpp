// readers/stabs_scan.cpp: the stabs scanner and the partial-symtab expansion: the entry
// stream over one or more ".stab" sections, the string table with its unit bases, the
// scan pass (minimal symbols, partial symtabs, header files and their dependencies), the
// expansion of one unit (sources, blocks, lines, functions, common blocks, header files)
// and the reader's record.
// Divisions: state; the entry stream; strings; minimal symbols; partial symtabs; the scan
// pass; the COFF entry and the read slot; expansion; one entry of the expansion; the
// reader record.
#include "readers/stabs_internal.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "lang/lang.h"
#include "readers/readers.h"
#include "support/strings.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------------

// Stab types (standard numbering).
enum : int {
  // N_EXT is a flag added to the linker symbol types: a global text symbol is N_TEXT | N_EXT, that
  // is 0x05.
  N_UNDF = 0x00, N_EXT = 0x01, N_ABS = 0x02, N_TEXT = 0x04, N_DATA = 0x06, N_BSS = 0x08,
  N_INDR = 0x0a, N_FN_SEQ = 0x0c, N_SETV = 0x1c, N_FN = 0x1f,
  N_GSYM = 0x20, N_FNAME = 0x22, N_FUN = 0x24, N_STSYM = 0x26, N_LCSYM = 0x28, N_MAIN = 0x2a,
  N_ROSYM = 0x2c, N_PC = 0x30, N_NSYMS = 0x32, N_NOMAP = 0x34, N_OBJ = 0x38, N_OPT = 0x3c,
  N_RSYM = 0x40, N_M2C = 0x42, N_SLINE = 0x44, N_DSLINE = 0x46, N_BSLINE = 0x48, N_DEFD = 0x4a,
  N_EHDECL = 0x50, N_CATCH = 0x54, N_SSYM = 0x60, N_ENDM = 0x62, N_SO = 0x64, N_LSYM = 0x80,
  N_BINCL = 0x82, N_SOL = 0x84, N_PSYM = 0xa0, N_EINCL = 0xa2, N_ENTRY = 0xa4, N_LBRAC = 0xc0,
  N_EXCL = 0xc2, N_SCOPE = 0xc4, N_RBRAC = 0xe0, N_BCOMM = 0xe2, N_ECOMM = 0xe4, N_ECOML = 0xe8,
  N_NBTEXT = 0xf0, N_NBDATA = 0xf2, N_NBBSS = 0xf4, N_NBSTS = 0xf6, N_NBLCS = 0xf8, N_LENG = 0xfe,
};
// For example N_GSYM (0x20) passes this test and N_FN (0x1f) does not. stabs_read_unit uses it to
// pick the entries that go to stabs_process_entry.
constexpr int STAB_BITS = 0xe0;                // any of these set: a debugging stab
// Four bytes of string offset, one of type, one that is not read, two of description and four of
// value.
constexpr int ENTRY_SIZE = 12;
constexpr int BUFFER_ENTRIES = 4096;
// Indexes into a section offset table. stabs_msymbol_add uses the same first three numbers as
// section indexes.
constexpr int SECTION_TEXT = 0, SECTION_DATA = 1, SECTION_BSS = 2, SECTION_RODATA = 3;

// The extra record of a stabs partial symtab (its `reader_data`).
struct stabs_psymtab_extra {
  // Counted from entry numbers: a unit that begins at entry 100 has the offset 1200.
  int64_t symbol_offset;                       // of the unit's first entry from the position
  int64_t symbol_length;                       // bytes of entries; 0 for a header file
  int entry_size;
  // Copied when the partial symtab is opened, because stab_buffer_fill changes the objfile's value
  // each time it moves to another section.
  int64_t symtab_position;                     // file position the offsets count from
  // Put back into unit_base before the unit is expanded, since string offsets in the entries count
  // from here.
  uint64_t string_base;                        // the unit's part of the string table
};

static complaint bad_string_complaint = { "bad string table offset in symbol %d", 0, nullptr };
static complaint unknown_type_complaint = { "unknown symbol type %s", 0, nullptr };
static complaint unknown_descriptor_complaint = { "unknown symbol descriptor `%c'", 0, nullptr };
static complaint block_order_complaint = { "block start larger than block end", 0, nullptr };
static complaint unmatched_lbrac_complaint = { "unmatched N_LBRAC before symtab pos %d", 0, nullptr };
static complaint lbrac_mismatch_complaint = { "N_LBRAC/N_RBRAC symbol mismatch at symtab pos %d", 0, nullptr };
static complaint scan_repeated_header_complaint = {
  "\"repeated\" header file %s not previously seen, at symtab pos %d", 0, nullptr
};
static complaint orphan_bincl_complaint = { "N_BINCL %s not in entries for any file, at symtab pos %d", 0, nullptr };

// When set, an N_UNDF entry with string offset 1 moves the string base. The classic symbol table
// leaves it off and uses one base for the whole table.
static bool stabs_in_sections = false;         // units open with a header entry
static uint64_t unit_base = 0;                 // string base of the current unit
// Where the strings of the next unit begin. With units of 100 and 50 string bytes the bases are 0
// and 100, and this ends at 150.
static uint64_t next_unit_base = 0;
// Decides in stabs_process_entry which section offset a static variable with descriptor 'S' gets.
static bool relocatable_file = false;
static bool function_relative = false;         // block and line values are function-relative
// Added to every line address. It is the current function's start in function-relative formats and
// the text offset in the others.
static uint64_t function_start_offset = 0;
static bool options_seen = false;              // an N_OPT other than the marker string

// ---- The entry stream ---------------------------------------------------------------------

struct stab_entry {
  uint32_t string_offset;
  int type;
  int description;
  uint64_t value;
};

// There is one buffer for scan and expansion alike. Whoever seeks the file for the stream has to
// empty it with stream_reset, or entries from the old place are handed out first.
static struct {
  unsigned char bytes[BUFFER_ENTRIES * ENTRY_SIZE];
  int fill;                                    // entries in the buffer
  int next;                                    // the next one to decode
  coff_stab_section_node *more_sections;       // sections still to read, or null
  bool sectioned;                              // the section rules apply
  int64_t bytes_left;                          // of the current section
  int64_t bytes_read;                          // of all sections so far
} stream;

// Besides emptying the buffer this turns the section rules off, so the next reads run straight on
// from wherever the file is positioned.
static void stream_reset ()
{
  stream.fill = stream.next = 0;
  stream.more_sections = nullptr;
  stream.sectioned = false;
  stream.bytes_left = stream.bytes_read = 0;
}

// Reads up to 4096 entries, and under the section rules no further than the end of the current
// section. It returns with at least one entry buffered or raises an error.
static void stab_buffer_fill (objfile *o)
{
  stabs_reader_info *info = stabs_info_of(o);
  size_t count = sizeof stream.bytes;
  if (stream.sectioned)
    {
      // The current section is used up and another follows: seek there and start its byte count.
      if (stream.bytes_left <= 0 && stream.more_sections)
        {
          zib_section *s = stream.more_sections->section;
          if (zib_seek_file(o->file, s->contents_position, 0) != 0)
            report_system_error(o->name);
          stream.bytes_left = static_cast<int64_t>(s->size);
          // Shifts the base so that entry number times 12 still gives a file position. With 1200
          // bytes read and the next section at 5000 the base becomes 3800, and entry 100 is found
          // at 3800 + 1200 = 5000.
          info->symtab_position = static_cast<int64_t>(s->contents_position) - stream.bytes_read;
          stream.more_sections = stream.more_sections->next;
        }
      // The bytes behind a section are not entries, so the read stops at its end. Without the
      // section rules the buffer may run past the last entry; the callers' entry counts keep those
      // bytes from being used.
      if (stream.bytes_left > 0 && static_cast<uint64_t>(stream.bytes_left) < count)
        count = static_cast<size_t>(stream.bytes_left);
    }
  size_t got = zib_read_bytes(stream.bytes, 1, count, o->file);
  if (got == 0)
    report_error("Premature end of file reading symbol table");
  stream.bytes_left -= static_cast<int64_t>(got);
  stream.bytes_read += static_cast<int64_t>(got);
  stream.fill = static_cast<int>(got / ENTRY_SIZE);
  stream.next = 0;
  // Fewer than 12 bytes make no entry. Raising the error here means stab_entry_next can decode
  // without testing again.
  if (stream.fill == 0)
    report_error("Premature end of file reading symbol table");
}

// A field of "bytes" bytes at "p" in the file's byte order "big" (one load, swapped when
// the orders differ).
static uint32_t entry_field (const unsigned char *p, bool big, int bytes)
{
  uint32_t word = 0;
  std::memcpy(&word, p, bytes);
  // For example the bytes 00 00 01 2c of a big-endian file load as 0x2c010000 on a little-endian
  // host and swap to 0x12c, which is 300.
  if (big != (std::endian::native == std::endian::big))
    word = bytes == 4 ? __builtin_bswap32(word) : __builtin_bswap16(static_cast<uint16_t>(word));
  return word;
}

// Decodes the next entry (refilling the buffer first when it is used up).  Every entry of
// a file passes here, so the fields of the two byte orders are decoded in place; a format
// of no fixed order goes through its vector.
static stab_entry stab_entry_next (objfile *o)
{
  // After stream_reset both counters are 0, so the first call reads from the file.
  if (stream.next >= stream.fill)
    stab_buffer_fill(o);
  const unsigned char *p = stream.bytes + stream.next++ * ENTRY_SIZE;
  const zib_format_vector *v = o->file->vector;
  stab_entry e;
  e.type = p[4];
  if (v->data_byte_order == zib_big_endian || v->data_byte_order == zib_little_endian)
    {
      bool big = v->data_byte_order == zib_big_endian;
      e.string_offset = entry_field(p, big, 4);
      // The description is taken as unsigned, from 0 to 65535, with no sign extension.
      e.description = static_cast<int>(entry_field(p + 6, big, 2));
      e.value = entry_field(p + 8, big, 4);
    }
  else
    {
      e.string_offset = v->fetch_u32(p);
      e.description = static_cast<int>(v->fetch_u16(p + 6));
      e.value = v->fetch_u32(p + 8);
    }
  // Counts decoded entries: continuations are included, and an entry decoded again in an expansion
  // counts again.
  o->stats.stabs++;
  return e;
}

// ---- Strings ------------------------------------------------------------------------------

// The text of an entry's string: unit base + offset, checked against the table.  In a
// classic table offset 0 is no string: the length word lies there, not a NUL.
static const char *entry_string (objfile *o, uint32_t offset)
{
  if (offset == 0 && o->file && o->file->vector->format_family == zib_family_aout)
    return "";
  auto *info = static_cast<stabs_reader_info *>(o->reader_state);   // made at the read's start
  if (!info)
    info = stabs_info_of(o);
  // The sum is formed in 64 bits, so a large base plus a 32-bit offset cannot wrap round and pass
  // the test below.
  uint64_t at = unit_base + offset;
  if (!info->string_table || at >= info->string_table_size)
    {
      report_complaint(&bad_string_complaint, stabs_entry_number);
      // The replacement text has no ':', so scan_name finds no symbol in it.
      return "<bad string table offset>";
    }
  return info->string_table + at;
}

// Consumes the entry for the loops as well. If the loop is at entry 40 and one continuation is
// fetched, the number becomes 41 and the loop goes on with 42.
const char *stab_continuation_next (objfile *o)
{
  stab_entry e = stab_entry_next(o);
  stabs_entry_number++;
  return entry_string(o, e.string_offset);
}

// The unit being expanded: where its entries are in the file.
static int64_t unit_symtab_position = 0;

// Reads one entry into a local buffer and leaves the stream's buffer alone, but it does move the
// file position. Before the stream is refilled, stab_stream_seek_after has to put the position
// right. The result depends on unit_base still being that of the unit.
const char *stab_entry_string_by_index (objfile *o, int index)
{
  unsigned char bytes[ENTRY_SIZE];
  if (index < 0 || zib_seek_file(o->file, unit_symtab_position + static_cast<int64_t>(index) * ENTRY_SIZE, 0) != 0
      || zib_read_bytes(bytes, 1, ENTRY_SIZE, o->file) != ENTRY_SIZE)
    return nullptr;
  return entry_string(o, o->file->vector->fetch_u32(bytes));
}

// With index 7 the file is placed 8 * 12 = 96 bytes after the unit's table position. The reset is
// needed so that entries buffered earlier are not returned instead.
void stab_stream_seek_after (objfile *o, int index)
{
  if (zib_seek_file(o->file, unit_symtab_position + (static_cast<int64_t>(index) + 1) * ENTRY_SIZE, 0) != 0)
    report_system_error(o->name);
  stream_reset();
}

// ---- Minimal symbols ----------------------------------------------------------------------

static uint64_t lowest_text_address = UINT64_MAX;   // of text minimal symbols, or none

// Skips the format's leading character, then wants "_V" or "_v", a 't' and a C++ marker character.
// Each character is tested before the next is read, so a short name ends the test at its NUL.
static bool is_vtable_name (const char *name, objfile *o)
{
  int leading = objfile_leading_char(o->file);
  if (leading && name[0] == leading)
    name++;
  return name[0] == '_' && (name[1] == 'V' || name[1] == 'v') && name[2] == 't' && cplus_marker_test(name[3]);
}

// Turns a linker symbol type into a minimal symbol kind and section. Types without a case here,
// such as N_NBTEXT | N_EXT, are still recorded, as MSYM_UNKNOWN with section index -1. The section
// pointers are set only by stabs_reader_init and stay null for other readers.
static void stabs_msymbol_add (const char *name, uint64_t address, int type, objfile *o)
{
  stabs_reader_info *info = stabs_info_of(o);
  msymbol_kind kind = MSYM_UNKNOWN;
  int section_index = -1;
  zib_section *section = nullptr;
  switch (type)
    {
    case N_TEXT | N_EXT: kind = MSYM_TEXT; section_index = 0; section = info->text_section; break;
    case N_DATA | N_EXT:
    case N_SETV | N_EXT: kind = MSYM_DATA; section_index = 1; section = info->data_section; break;
    case N_BSS | N_EXT: kind = MSYM_BSS; section_index = 2; section = info->bss_section; break;
    case N_ABS | N_EXT: kind = MSYM_ABS; break;
    case N_SETV: kind = MSYM_FILE_DATA; section_index = 1; section = info->data_section; break;
    case N_TEXT:
    case N_NBTEXT:
    case N_FN:
    case N_FN_SEQ: kind = MSYM_FILE_TEXT; section_index = 0; section = info->text_section; break;
    case N_DATA:
      // These local data symbols are recorded as MSYM_DATA, so a lookup that passes over
      // file-local symbols still finds them.
      kind = std::strcmp(name, "__DYNAMIC") == 0 || is_vtable_name(name, o) ? MSYM_DATA : MSYM_FILE_DATA;
      section_index = 1;
      section = info->data_section;
      break;
    case N_BSS: kind = MSYM_FILE_BSS; section_index = 2; section = info->bss_section; break;
    default: break;
    }
  // The lowest text address serves at the end of the scan, where stabs_scan_entries works out the
  // end of the last unit from it.
  if ((kind == MSYM_TEXT || kind == MSYM_FILE_TEXT) && address < lowest_text_address)
    lowest_text_address = address;
  msymbol_record_full(name, address, kind, 0, section_index, section, o);
}

// ---- Partial symtabs ----------------------------------------------------------------------

static bool scan_has_lines = false;

// Opens a unit at the present ends of the two partial symbol arrays, so that stabs_psymtab_close
// can find its counts by subtraction. Only one unit may be adding symbols at a time.
static psymtab *stabs_psymtab_open (objfile *o, section_offset_table *offsets, const char *name,
                                    uint64_t text_start, int64_t symbol_offset, int *language)
{
  psymtab *p = begin_psymtab(o, offsets, name, text_start, o->global_psymbol_array.next_free,
                             o->static_psymbol_array.next_free);
  // The table position and string base are recorded now because both move on as the scan proceeds.
  // The length stays 0 until the close.
  auto *extra = static_cast<stabs_psymtab_extra *>(arena_alloc(&o->psymbol_arena, sizeof(stabs_psymtab_extra)));
  stabs_reader_info *info = stabs_info_of(o);
  *extra = { symbol_offset, 0, ENTRY_SIZE, info->symtab_position, unit_base };
  p->reader_data = extra;
  p->read_in = stabs_psymtab_read_in;
  if (o->file && o->file->vector && o->file->vector->format_family == zib_family_elf)
    elf_stab_section_offsets(o, p);
  *language = language_for_file_suffix(name);
  return p;
}

// Before anything is allocated the base is null and the count is 0.
static int array_used (const psymbol_array &a)
{
  return a.base ? static_cast<int>(a.next_free - a.base) : 0;
}

// Finishes a unit: its entry range, text end, symbol counts and dependencies, then one small
// partial symtab for each included file name. Returns null when the unit was empty and has been
// discarded.
static psymtab *stabs_psymtab_close (psymtab *p, const std::vector<const char *> &includes,
                                     int64_t capping_offset, uint64_t capping_text,
                                     const std::vector<psymtab *> &dependencies)
{
  objfile *o = p->objfile;
  auto *extra = static_cast<stabs_psymtab_extra *>(p->reader_data);
  // A unit that opened at entry 10 and closes at entry 25 has the offset 120 and the cap 300, so
  // its length is 180 bytes or 15 entries. The value -1 leaves the length as it is.
  if (capping_offset != -1)
    extra->symbol_length = capping_offset - extra->symbol_offset;
  p->text_end = capping_text;
  p->globals_count = array_used(o->global_psymbol_array) - p->globals_first;
  p->statics_count = array_used(o->static_psymbol_array) - p->statics_first;
  p->dependency_count = static_cast<int>(dependencies.size());
  p->dependencies = nullptr;
  if (!dependencies.empty())
    {
      // The vector is cleared by the caller for the next unit, so the dependencies are copied to
      // the arena.
      p->dependencies = static_cast<psymtab **>(arena_alloc(&o->psymbol_arena, dependencies.size() * sizeof(psymtab *)));
      std::memcpy(p->dependencies, dependencies.data(), dependencies.size() * sizeof(psymtab *));
    }
  for (const char *name : includes)
    {
      psymtab *sub = new_psymtab_record(name, o);
      sub->offsets = p->offsets;
      auto *sub_extra = static_cast<stabs_psymtab_extra *>(arena_alloc(&o->psymbol_arena, sizeof(stabs_psymtab_extra)));
      *sub_extra = { 0, 0, extra->entry_size, extra->symtab_position, extra->string_base };
      // The zero length tells stabs_psymtab_expand that a header has no entries of its own.
      sub->reader_data = sub_extra;
      // An empty text range contains no address; the code of a header counts as part of its unit's
      // range.
      sub->text_start = sub->text_end = 0;
      sub->dependencies = static_cast<psymtab **>(arena_alloc(&o->psymbol_arena, sizeof(psymtab *)));
      // Depending on the unit is how reading in a header works: the expansion follows this link
      // and reads the whole unit.
      sub->dependencies[0] = p;
      sub->dependency_count = 1;
      sub->globals_first = sub->statics_first = 0;
      sub->read_in = stabs_psymtab_read_in;
    }
  psymtab_sort_globals(p);
  file_symtabs_replaced_stub(p->file_name);
  // With no includes there is no header symtab pointing at this unit and no N_BINCL record naming
  // it, so discarding it leaves nothing dangling. The line flag covers the whole scan: after the
  // first N_SLINE no unit is discarded any more.
  if (includes.empty() && dependencies.empty() && p->globals_count == 0 && p->statics_count == 0
      && !scan_has_lines)
    {
      psymtab_discard(p);
      return nullptr;
    }
  return p;
}

// ---- The scan pass ------------------------------------------------------------------------

struct include_record {
  // Points into the string table, which lives on the objfile's arena and so outlasts the scan.
  const char *name;
  uint64_t instance;
  // The unit whose entries hold the header's definitions; a later N_EXCL makes its own unit depend
  // on this one.
  struct psymtab *psymtab;
};

// Everything one scan keeps (released with the scan, also by an error: it is a local).
struct scan_state {
  psymtab *open = nullptr;
  // Names met in the open unit through N_BINCL and N_SOL; emptied at each close.
  std::vector<const char *> include_names;
  std::vector<psymtab *> dependencies;
  // Kept across units, unlike the two lists above, because an N_EXCL refers to a header that an
  // earlier unit defined.
  std::vector<include_record> includes;
  // Address of the last entry that named an object file or library; valid only when marker_set is
  // true.
  uint64_t marker_position = 0;
  bool marker_set = false;
  bool past_first_source = false;
  bool text_low_unset = true;
  // Needed because the entry that ends a function gives only its size.
  uint64_t last_function_start = 0;
  // The unit's entries begin at the first N_SO of a run, although the unit is opened at the one
  // that names the file.
  int first_so_of_run = 0;
  int language = language_unknown;
};
// The start value must not equal -1, or an N_SO at entry 0 would seem to follow another one.
static int previous_so_number = -10;

// Ends the open unit, if there is one, just before the entry at "capping_offset" and readies the
// per-unit lists for the next.
static void scan_close_open (scan_state &st, int64_t capping_offset, uint64_t capping_text)
{
  if (!st.open)
    return;
  // Function end entries may have moved the end beyond the capping address already; the larger of
  // the two is kept.
  uint64_t text = capping_text > st.open->text_end ? capping_text : st.open->text_end;
  stabs_psymtab_close(st.open, st.include_names, capping_offset, text, st.dependencies);
  st.open = nullptr;
  st.include_names.clear();
  st.dependencies.clear();
}

// A symbol met while no unit is open is dropped. "integer" carries the value of constants and
// "address" that of everything else.
static void scan_psymbol (scan_state &st, const char *name, int length, symbol_namespace ns,
                          symbol_class cls, bool global, int64_t integer, uint64_t address, objfile *o)
{
  if (!st.open)
    return;
  psymbol_array *array = global ? &o->global_psymbol_array : &o->static_psymbol_array;
  psymbol_append(name, length, ns, cls, array, integer, address, st.language, o);
  o->stats.psymbols++;
}

// Enumerators of a 'T' or 't' string become static partial symbols.
static void scan_enumerators (scan_state &st, const char *p, objfile *o)
{
  // Skips the type number and the '=': in "(0,5)=ered:0,green:1,;" this stops at the 'e'. Any
  // other letter there means the type is no enumeration.
  while ((*p >= '0' && *p <= '9') || *p == '(' || *p == ',' || *p == ')' || *p == '=')
    p++;
  if (*p != 'e')
    return;
  p++;
  // An enumeration may carry a leading part that starts with '-' and ends at ':'. In "e-5:red:0,;"
  // the names begin after the first ':', at "red".
  if (*p == '-')
    {
      const char *colon = std::strchr(p, ':');
      if (!colon)
        return;
      p = colon + 1;
    }
  // From "red:0,green:1,;" the loop records red and green and stops at the ';' left after the last
  // comma.
  for (int continuations = 0; *p && *p != ';' && *p != ',';)
    {
      // The list goes on in the next entry. The limit of 1000 ends the walk on damaged input that
      // keeps asking for more.
      if (*p == '\\' || (*p == '?' && p[1] == 0))
        {
          if (++continuations > 1000 || !stabs_continuation_fetch)
            return;
          p = stabs_continuation_fetch(o);
          if (!p)
            return;
          continue;
        }
      const char *q = p;
      while (*q && *q != ':')
        q++;
      // Only the name is recorded, with 0 for the value; the number behind the ':' is skipped.
      scan_psymbol(st, p, static_cast<int>(q - p), NAMESPACE_VARIABLE, LOC_CONSTANT_INT, false, 0, 0, o);
      p = q;
      while (*p && *p != ',')
        p++;
      if (*p)
        p++;
    }
}

// Files one debugging string as partial symbols, going by the letter after the first ':'. It also
// keeps the text range of the open unit up to date from function starts and ends.
static void scan_name (scan_state &st, const stab_entry &e, const char *string, section_offset_table *offsets,
                       uint64_t text_address, objfile *o)
{
  // An N_FUN without a name ends a function and its value is the function's size. With the start
  // at 0x1000 and the value 0x40 the unit's end is raised to at least 0x1040.
  if (e.type == N_FUN && !*string)
    {
      uint64_t end = e.value + st.last_function_start;
      if (st.open && (st.open->text_end == 0 || st.open->text_end < end))
        st.open->text_end = end;
      return;
    }
  // Without a ':' the string defines no symbol.
  const char *colon = std::strchr(string, ':');
  if (!colon)
    return;
  int length = static_cast<int>(colon - string);
  const char *p = colon + 1;
  char descriptor = *p;
  switch (descriptor)
    {
    case 'S':
    case 'G':
      // Both letters take the data offset; 'G' goes to the global array and 'S' to the static one.
      scan_psymbol(st, string, length, NAMESPACE_VARIABLE, LOC_STATIC, descriptor == 'G', 0,
                   e.value + offsets->offsets[SECTION_DATA], o);
      break;
    case 'T':
      p++;
      // A nameless tag such as ":T(0,4)=e..." gives no symbol of its own, but its enumerators are
      // still scanned below.
      if (length > 0)
        {
          scan_psymbol(st, string, length, NAMESPACE_STRUCT, LOC_TYPE, false, 0, e.value, o);
          // "Tt" defines a tag and a typedef of one name, so the name is entered in both name
          // spaces. For C++ this happens without the 't' as well.
          if (*p == 't')
            {
              scan_psymbol(st, string, length, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, e.value, o);
              p++;
            }
          else if (st.language == language_cplus)
            scan_psymbol(st, string, length, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, e.value, o);
        }
      scan_enumerators(st, p, o);
      break;
    case 't':
      p++;
      if (length > 0)
        scan_psymbol(st, string, length, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, e.value, o);
      scan_enumerators(st, p, o);
      break;
    case 'c':
      // For a constant the entry's value is the constant itself, so no section offset is added.
      scan_psymbol(st, string, length, NAMESPACE_VARIABLE, LOC_CONSTANT_INT, false, static_cast<int64_t>(e.value), 0, o);
      break;
    case 'f':
    case 'F':
      {
        uint64_t value = e.value + offsets->offsets[SECTION_TEXT];
        // Kept for the nameless N_FUN that ends this function.
        st.last_function_start = value;
        // A function below the start recorded so far lowers it: with the unit at 0x2000, a
        // function at 0x1800 moves the start to 0x1800. A function whose entry value is 0 does
        // not, since its address is then just the text offset.
        if (st.open && (st.text_low_unset || (value < st.open->text_start && value != offsets->offsets[SECTION_TEXT])))
          {
            st.open->text_start = value;
            st.text_low_unset = false;
          }
        // 'F' is a global function and 'f' one local to the file.
        scan_psymbol(st, string, length, NAMESPACE_VARIABLE, LOC_FUNCTION, descriptor == 'F', 0, value, o);
        (void) text_address;
        break;
      }
    // These letters are known and simply give no partial symbol.
    case '#': case '(': case '-': case ':': case 'P': case 'V': case 'Z':
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      break;
    default:
      report_complaint(&unknown_descriptor_complaint, descriptor);
      break;
    }
}

// The file-name language rule of N_BINCL and N_SOL.
static void scan_language_from (scan_state &st, const char *name)
{
  int language = language_for_file_suffix(name);
  // A name that reads as C does not turn a C++ unit into C, so a plain header included by a C++
  // source leaves the language alone.
  if (language != language_unknown && !(language == language_c && st.language == language_cplus))
    st.language = language;
}

// Recognises names like "crt0.o" and "-lc". The length test keeps the last comparison from
// starting before the string.
static bool ends_object_file (const char *s)
{
  size_t length = std::strlen(s);
  return (s[0] == '-' && s[1] == 'l') || (length >= 2 && std::strcmp(s + length - 2, ".o") == 0);
}

// Sorts one entry of the scan: linker symbols become minimal symbols, source and header entries
// open, close and link units, and naming entries go to scan_name.
static void scan_entry (scan_state &st, const stab_entry &e, section_offset_table *offsets,
                        uint64_t text_address, objfile *o)
{
  const uint64_t *off = offsets->offsets;
  const char *string = entry_string(o, e.string_offset);
  int number = stabs_entry_number;
  switch (e.type)
    {
    case N_TEXT | N_EXT:
    case N_NBTEXT | N_EXT:
      stabs_msymbol_add(string, e.value + off[SECTION_TEXT], e.type, o);
      return;
    case N_DATA | N_EXT:
    case N_NBDATA | N_EXT:
    case N_DATA:
      stabs_msymbol_add(string, e.value + off[SECTION_DATA], e.type, o);
      return;
    case N_BSS:
    case N_BSS | N_EXT:
    case N_SETV | N_EXT:
    case N_NBBSS | N_EXT:
      stabs_msymbol_add(string, e.value + off[SECTION_BSS], e.type, o);
      return;
    case N_ABS | N_EXT:
      stabs_msymbol_add(string, e.value, e.type, o);
      return;
    case N_UNDF | N_EXT:
      {
        // A common symbol (its value is its size): the target may know where it was put;
        // then it is a bss symbol there, otherwise (and for an undefined name) skipped.
        uint64_t address = 0;
        if (e.value != 0 && string && symfile_hooks.target_lookup_symbol
            && symfile_hooks.target_lookup_symbol(string, &address) == 0)
          stabs_msymbol_add(string, address, N_BSS | N_EXT, o);
        return;
      }
    case N_UNDF:
      // The header entry of a unit: its value is the size of the unit's strings, so the base moves
      // on by the size announced by the header before it. With sizes of 100 and 50, the second
      // header sets the base to 100 and the next base to 150.
      if (stabs_in_sections && e.string_offset == 1)
        {
          unit_base = next_unit_base;
          next_unit_base = unit_base + e.value;
          if (next_unit_base < unit_base)
            report_error("string table offset backs up at %d", number);
          st.past_first_source = true;
        }
      return;
    case N_TEXT:
    case N_FN_SEQ:
    case N_FN:
    case N_NBTEXT:
      {
        uint64_t value = e.value + off[SECTION_TEXT];
        // A text symbol that names no object file is an ordinary minimal symbol.
        if (!ends_object_file(string))
          {
            stabs_msymbol_add(string, value, e.type, o);
            return;
          }
        // If the program's entry point lies between the previous object file name and this one,
        // that range is the startup file. Names at 0x1000 and 0x1400 with an entry point of 0x1020
        // record 0x1000 to 0x1400.
        if (st.marker_set && o->entry_point >= st.marker_position && o->entry_point < value)
          {
            o->entry_file_start = st.marker_position;
            o->entry_file_end = value;
          }
        // The first object file name may come before any source and only sets the flag. A later
        // one ends the open unit, provided that unit does not start above this address.
        if (st.past_first_source && st.open && st.open->text_start <= value)
          scan_close_open(st, static_cast<int64_t>(number) * ENTRY_SIZE, value);
        else
          st.past_first_source = true;
        // Set only after the entry point test, which needs the previous position.
        st.marker_position = value;
        st.marker_set = true;
        return;
      }
    case N_SO:
      {
        uint64_t value = e.value + off[SECTION_TEXT];
        // The unit's start comes from the N_SO, so functions may only lower it from here on.
        st.text_low_unset = false;
        st.past_first_source = true;
        // A directory and a file name in consecutive N_SO entries count as one run, and only its
        // first entry closes the previous unit. With "/src/" at entry 50 and "a.c" at 51, the old
        // unit ends and the new one begins at 50 * 12 = 600.
        if (previous_so_number != number - 1)
          {
            st.first_so_of_run = number;
            scan_close_open(st, static_cast<int64_t>(number) * ENTRY_SIZE, value);
          }
        previous_so_number = number;
        size_t length = std::strlen(string);
        // An empty name ends a unit and a trailing '/' marks a directory; neither opens one.
        if (length == 0 || string[length - 1] == '/')
          return;
        // Further names in the same run do not open a second unit.
        if (!st.open)
          {
            st.open = stabs_psymtab_open(o, offsets, string, value,
                                         static_cast<int64_t>(st.first_so_of_run) * ENTRY_SIZE, &st.language);
          }
        return;
      }
    case N_BINCL:
      scan_language_from(st, string);
      if (!st.open)
        {
          report_complaint(&orphan_bincl_complaint, string, number);
          return;
        }
      // Recorded twice for two uses: "includes" lets later N_EXCL entries find this unit, and
      // "include_names" makes the header's own partial symtab at the close.
      st.includes.push_back({ string, e.value, st.open });
      st.include_names.push_back(string);
      return;
    case N_SOL:
      {
        scan_language_from(st, string);
        // An N_SOL also marks the return to the main file, which needs no entry of its own. The
        // loop below likewise passes over names already listed.
        if (st.open && std::strcmp(string, st.open->file_name) == 0)
          return;
        for (const char *name : st.include_names)
          if (std::strcmp(name, string) == 0)
            return;
        st.include_names.push_back(string);
        return;
      }
    case N_EXCL:
      {
        const include_record *found = nullptr;
        // Searches to the end, so when several records match the last one is used.
        for (const include_record &r : st.includes)
          if (r.instance == e.value && std::strcmp(r.name, string) == 0)
            found = &r;
        if (!found)
          {
            report_complaint(&scan_repeated_header_complaint, string, number);
            return;
          }
        // A header defined in this very unit needs no dependency, and one already noted is not
        // added again.
        if (found->psymtab != st.open)
          {
            for (psymtab *d : st.dependencies)
              if (d == found->psymtab)
                return;
            st.dependencies.push_back(found->psymtab);
          }
        return;
      }
    case N_GSYM: case N_FUN: case N_STSYM: case N_LCSYM: case N_ROSYM: case N_PC: case N_M2C:
    case N_LSYM: case N_SCOPE: case N_NBSTS: case N_NBLCS:
      scan_name(st, e, string, offsets, text_address, o);
      return;
    // Known types that carry nothing for the scan are passed over without a complaint.
    case N_ABS:
    case N_INDR: case N_INDR | N_EXT: case N_SETV: case N_FNAME: case N_MAIN: case N_NSYMS:
    case N_OBJ: case N_OPT: case N_RSYM: case N_DSLINE: case N_BSLINE: case N_DEFD:
    case N_EHDECL: case N_CATCH: case N_SSYM: case N_ENDM: case N_PSYM: case N_EINCL:
    case N_ENTRY: case N_LBRAC: case N_RBRAC: case N_BCOMM: case N_ECOMM: case N_ECOML:
    case N_NBDATA: case N_NBBSS: case N_LENG:
    case 0x14: case 0x15: case 0x16: case 0x17: case 0x18: case 0x19: case 0x1a: case 0x1b:
      return;
    case N_NOMAP:
    default:
      report_complaint(&unknown_type_complaint, language_hex_string(e.type));
      return;
    }
}

// Reads every entry once and leaves behind the minimal symbols and closed partial symtabs. The
// caller must have positioned the file and emptied the stream, and a minimal symbol collection
// must be under way.
static void stabs_scan_entries (section_offset_table *offsets, objfile *o, uint64_t text_address,
                                uint64_t text_size)
{
  stabs_reader_info *info = stabs_info_of(o);
  scan_state st;
  // Until a header entry moves them the bases are 0, so string offsets count from the start of the
  // table.
  unit_base = next_unit_base = 0;
  lowest_text_address = UINT64_MAX;
  // Needed already in the scan, because the enumerators of one type can run over several entries.
  stabs_continuation_fetch = stab_continuation_next;
  scan_has_lines = false;
  uint64_t last_value = 0;
  for (stabs_entry_number = 0; stabs_entry_number < info->entry_count; stabs_entry_number++)
    {
      if (quit_requested)
        report_quit();
      if (on_busy_tick)
        on_busy_tick();
      stab_entry e = stab_entry_next(o);
      last_value = e.value;
      // Line entries have no name to look at. Their presence is all that counts, for the test of
      // empty units in stabs_psymtab_close.
      if (e.type == N_SLINE)
        {
          scan_has_lines = true;
          continue;
        }
      scan_entry(st, e, offsets, text_address, o);
    }
  // No further object file name follows the last one, so its range is closed with the value of the
  // final entry.
  if (info->entry_count > 0 && st.marker_set && o->entry_point >= st.marker_position
      && o->entry_point < last_value)
    {
      o->entry_file_start = st.marker_position;
      o->entry_file_end = last_value;
    }
  // The last unit has no successor to cap it. Its end is the lowest text symbol plus the text
  // size, for example 0x1000 + 0x500 = 0x1500; without text symbols the relocated section address
  // stands in.
  uint64_t end = (lowest_text_address != UINT64_MAX ? lowest_text_address : text_address + offsets->offsets[SECTION_TEXT]) + text_size;
  if (st.open)
    {
      stabs_psymtab_close(st.open, st.include_names, static_cast<int64_t>(stabs_entry_number) * ENTRY_SIZE, end,
                          st.dependencies);
      st.open = nullptr;
    }
}

// ---- The COFF entry and the read slot -----------------------------------------------------

// The function-relative flag by the format's name.
static bool format_is_function_relative (const zib_file *file)
{
  const char *format = file->vector->name;
  // Compares prefixes, so "elf32-i386" and "pei-i386" both qualify while "a.out-i386" does not.
  for (const char *prefix : { "elf", "som", "coff", "pe", "nlm" })
    if (std::strncmp(format, prefix, std::strlen(prefix)) == 0)
      return true;
  return false;
}

// The symbols of one of the file's tables (ordinary or dynamic) through "bound" and
// "read"; empty when the format has no such table or reading it fails.
static std::vector<zib_symbol *> file_symbols (zib_file *file, long (*bound) (zib_file *),
                                               long (*read) (zib_file *, zib_symbol **))
{
  std::vector<zib_symbol *> symbols;
  // A format that lacks either routine gives -1 here and so an empty result.
  long bytes = bound && read ? bound(file) : -1;
  if (bytes <= 0)
    return symbols;
  // One slot more than the byte count asks for, so the array is big enough even when the division
  // rounds down.
  symbols.resize(size_t(bytes) / sizeof(zib_symbol *) + 1);
  long count = read(file, symbols.data());
  // Cut to the number actually read; a failed read gives a count of 0 or less and leaves nothing.
  symbols.resize(count > 0 ? size_t(count) : 0);
  return symbols;
}

// Flavour 1, a dynamically linked file without ordinary symbols: its dynamic symbols
// become minimal symbols, at their address plus the offset of their section's kind.
static void stabs_dynamic_msymbols (objfile *o, section_offset_table *offsets)
{
  zib_file *file = o->file;
  const zib_format_vector *v = file->vector;
  // The family has to be tested first, because format_data is an a.out record only for that
  // family.
  if (v->format_family != zib_family_aout
      || !static_cast<const zib_aout_file_data *>(file->format_data)->dynamic)
    return;
  // With ordinary symbols present the scan has recorded them already.
  if (!file_symbols(file, v->symtab_bound, v->read_symtab).empty())
    return;
  const uint64_t *off = offsets->offsets;
  for (zib_symbol *sym : file_symbols(file, v->dynamic_symtab_bound, v->read_dynamic_symtab))
    {
      zib_section *section = sym->section;
      if (!section || !sym->name)
        continue;
      int type;
      uint64_t offset;
      if (section->flags & ZIB_SEC_CODE)
        type = N_TEXT, offset = off[SECTION_TEXT];
      else if (section->flags & ZIB_SEC_DATA)
        type = N_DATA, offset = off[SECTION_DATA];
      else if (section->flags & ZIB_SEC_ALLOC)
        type = N_BSS, offset = off[SECTION_BSS];
      else
        continue;
      // The flag makes stabs_msymbol_add choose the global kind instead of the file-local one.
      if (sym->flags & ZIB_SYM_GLOBAL)
        type |= N_EXT;
      // The value counts from the section's start, so the section's address is added along with
      // the load offset.
      stabs_msymbol_add(sym->name, sym->value + section->vma + offset, type, o);
    }
}

// Runs the scan from the position and counts in the reader's record and installs the minimal
// symbols. The record must be filled and the stream emptied beforehand, which the entry points and
// stabs_reader_init do.
void stabs_reader_read (objfile *o, section_offset_table *offsets, int mainline)
{
  stabs_reader_info *info = stabs_info_of(o);
  relocatable_file = (o->file->file_flags & ZIB_HAS_RELOC) != 0;
  function_relative = format_is_function_relative(o->file);
  if (zib_seek_file(o->file, info->symtab_position, 0) != 0)
    report_system_error(o->name);
  if (mainline || o->global_psymbol_array.capacity == 0 || o->static_psymbol_array.capacity == 0)
    psymbol_arrays_reserve(o, info->entry_count);
  stabs_objfile = o;
  // From here an error gives back the pending lists and, once it is begun, the minimal symbol
  // collection; the normal end runs the same cleanups.
  cleanup_mark mark = push_cleanup(builder_free_pendings, nullptr);
  pending_blocks_reset();
  // A collection the reader before us installed already is given back before ours begins
  // (beginning one forgets the records of the last).
  msymbol_collection_discard();
  msymbol_collection_begin();
  push_cleanup(msymbol_collection_discard, nullptr);
  stabs_scan_entries(offsets, o, info->text_address, info->text_size);
  stabs_dynamic_msymbols(o, offsets);
  // Both sources of minimal symbols, the scan and the dynamic table, have to be in before the
  // collection is installed.
  msymbol_collection_install(o);
  stabs_objfile = nullptr;
  run_cleanups_to(mark);
}

// Loads the string table, resets the parser and the builder, sets the stream up for one or several
// sections and runs the common scan.
void stabs_scan_coff_sections (objfile *o, section_offset_table *offsets, int mainline,
                               uint64_t text_address, uint64_t text_size,
                               coff_stab_section_node *stab_sections, uint32_t string_position,
                               uint32_t string_size)
{
  stabs_reader_info *info = stabs_info_of(o);
  info->text_address = text_address;
  info->text_size = text_size;
  info->entry_size = ENTRY_SIZE;
  // Tested before the allocation, so a damaged size does not ask for more memory than the file
  // could fill.
  if (static_cast<int64_t>(string_size) > zib_file_size(o->file))
    report_error("ridiculous string table size: %d bytes", static_cast<int>(string_size));
  info->string_table = static_cast<char *>(arena_alloc(&o->psymbol_arena, string_size + 1));
  info->string_table_size = string_size;
  info->string_table[string_size] = 0;
  o->stats.string_table_bytes += static_cast<int>(string_size + 1);
  if (zib_seek_file(o->file, string_position, 0) != 0
      || zib_read_bytes(info->string_table, 1, string_size, o->file) != string_size)
    report_system_error(o->name);

  // The builder's reset forgets its spare pending lists; whatever the reader before us
  // left pending is given back first.
  stabs_parser_new_objfile();
  builder_free_pendings();
  builder_new_objfile_init();
  header_list_reset();
  // Units in sections start with a header entry, and this lets the N_UNDF case move the string
  // base.
  stabs_in_sections = true;

  stream_reset();
  int64_t total = 0;
  // Entry numbers run on through all sections, so the count is taken from their total size.
  for (coff_stab_section_node *n = stab_sections; n; n = n->next)
    total += static_cast<int64_t>(n->section->size);
  info->entry_count = static_cast<int>(total / ENTRY_SIZE);
  info->symtab_position = stab_sections ? stab_sections->section->contents_position : 0;
  // A single section is bounded by the entry count alone; the section rules are needed only to get
  // from one section to the next.
  if (stab_sections && stab_sections->next)
    {
      stream.sectioned = true;
      // Begins with the second section, since stabs_reader_read seeks to the first one itself.
      stream.more_sections = stab_sections->next;
      stream.bytes_left = static_cast<int64_t>(stab_sections->section->size);
      stream.bytes_read = 0;
    }
  // The COFF reader has made the objfile's tables already: this is never the main read.
  (void) mainline;
  stabs_reader_read(o, offsets, 0);
  // Switches the section rules off and drops what is left in the buffer.
  stream_reset();
}

// The ELF entry: the same from the positions and sizes the ELF reader found.  The ELF
// reader's minimal symbols are installed first, since the read begins a collection of
// its own.
void stabs_scan_elf_sections (objfile *o, section_offset_table *offsets, int mainline,
                              uint32_t stab_position, uint32_t stab_size,
                              uint32_t string_position, uint32_t string_size)
{
  // The text section gives the address and size that fix the end of the last unit, so nothing is
  // read without it.
  zib_section *text = zib_find_section(o->file, ".text");
  if (!text)
    report_error("Can't find .text section in symbol file");
  stabs_reader_info *info = stabs_info_of(o);
  info->text_address = text->vma;
  info->text_size = text->size;
  info->entry_size = ENTRY_SIZE;
  if (static_cast<int64_t>(string_size) > zib_file_size(o->file))
    report_error("ridiculous string table size: %d bytes", static_cast<int>(string_size));
  info->string_table = static_cast<char *>(arena_alloc(&o->psymbol_arena, string_size + 1));
  info->string_table_size = string_size;
  // The extra byte ends a last string that has no NUL of its own.
  info->string_table[string_size] = 0;
  o->stats.string_table_bytes += static_cast<int>(string_size + 1);
  if (zib_seek_file(o->file, string_position, 0) != 0
      || zib_read_bytes(info->string_table, 1, string_size, o->file) != string_size)
    report_system_error(o->name);

  stabs_parser_new_objfile();
  builder_free_pendings();
  builder_new_objfile_init();
  header_list_reset();
  stabs_in_sections = true;

  stream_reset();
  info->entry_count = static_cast<int>(stab_size / ENTRY_SIZE);
  info->symtab_position = stab_position;
  msymbol_collection_install(o);
  stabs_reader_read(o, offsets, mainline);
  stream_reset();
}

// Runs scan_name on a temporary scan state and copies back what has to survive between calls,
// chiefly the last function start, from which a later nameless N_FUN finds the function's end.
void stabs_scan_name_entry (stabs_name_scan *scan, int type, uint64_t value, const char *string,
                            section_offset_table *offsets, objfile *o)
{
  scan_state st;
  st.open = scan->open;
  st.language = scan->language;
  st.text_low_unset = scan->text_low_unset;
  st.last_function_start = scan->last_function_start;
  // The string offset and description can be 0 because scan_name reads neither; the string comes
  // as an argument.
  stab_entry e = { 0, type, 0, value };
  scan_name(st, e, string, offsets, 0, o);
  scan->language = st.language;
  scan->text_low_unset = st.text_low_unset;
  scan->last_function_start = st.last_function_start;
}

// The flavour-6 entry: like the ELF one, from the sections named by the caller.
void stabsect_build_psymtabs (objfile *o, section_offset_table *offsets, int mainline,
                              const char *stab_name, const char *string_name,
                              const char *text_name)
{
  zib_section *stab = zib_find_section(o->file, stab_name);
  // Having no stabs is not an error here, while a stab section without its strings or text section
  // is.
  if (!stab)
    return;
  zib_section *strings = zib_find_section(o->file, string_name);
  if (!strings)
    report_error("stabsect_build_psymtabs:  Found stabs (%s), but not string section (%s)",
                 stab_name, string_name);
  zib_section *text = zib_find_section(o->file, text_name);
  if (!text)
    report_error("Can't find %s section in symbol file", text_name);
  stabs_reader_info *info = stabs_info_of(o);
  info->text_address = text->vma;
  info->text_size = text->size;
  info->entry_size = ENTRY_SIZE;
  zib_size string_size = strings->size;
  if (static_cast<int64_t>(string_size) > zib_file_size(o->file))
    report_error("ridiculous string table size: %d bytes", static_cast<int>(string_size));
  info->string_table = static_cast<char *>(arena_alloc(&o->psymbol_arena, string_size + 1));
  info->string_table_size = string_size;
  info->string_table[string_size] = 0;
  o->stats.string_table_bytes += static_cast<int>(string_size + 1);
  // An empty string section is not read; the table then holds just its NUL, and entry_string
  // refuses every offset.
  if (string_size && !zib_read_section_bytes(o->file, strings, info->string_table, 0, string_size))
    report_error("%s: %s", o->name, zib_error_text(zib_last_error()));

  stabs_parser_new_objfile();
  builder_free_pendings();
  builder_new_objfile_init();
  header_list_reset();
  stabs_in_sections = true;
  stream_reset();
  info->entry_count = static_cast<int>(stab->size / ENTRY_SIZE);
  info->symtab_position = stab->contents_position;
  // The scan gives back a collection it did not begin: what the caller collected so far is
  // installed first.
  msymbol_collection_install(o);
  stabs_reader_read(o, offsets, mainline);
  stream_reset();
}

// ---- Expansion ----------------------------------------------------------------------------

// The builder keeps the pending lists of open contexts in the contexts themselves; damaged
// stabs can leave contexts open or symbols inside a bracket pair, and these helpers give
// such lists back instead of dropping them.
static void free_pending_chain (pending_list **list)
{
  // Frees the nodes and leaves the caller's pointer null. The symbols they pointed to are not
  // touched.
  while (*list)
    {
      pending_list *next = (*list)->next;
      std::free(*list);
      *list = next;
    }
}

// Frees the lists of every context below the top one (end_symtab drops those contexts).
static void release_buried_contexts ()
{
  // With three contexts open this frees the lists of contexts 0 and 1 and leaves the top one to
  // end_symtab.
  for (int i = 0; i + 1 < context_depth; i++)
    free_pending_chain(&builder_contexts[i].saved_locals);
}

// Cleanup of an expansion: the lists of every open context.
static void release_contexts (void *)
{
  for (int i = 0; i < context_depth; i++)
    free_pending_chain(&builder_contexts[i].saved_locals);
  // With the depth at 0 a second run finds nothing to free.
  context_depth = 0;
}

// Moves the symbols of "*from" onto "*to" (a damaged unit's symbols inside a bracket
// pair stay with the block).
static void pending_list_move (pending_list **from, pending_list **to)
{
  pending_list *list = *from;
  *from = nullptr;
  std::vector<symbol *> symbols;
  for (pending_list *p = list; p; p = p->next)
    for (int i = 0; i < p->symbol_count; i++)
      symbols.push_back(p->symbols[i]);
  free_pending_chain(&list);
  // The list runs from newer blocks to older ones; adding in reverse puts the symbols of older
  // blocks in first.
  for (auto it = symbols.rbegin(); it != symbols.rend(); ++it)
    pending_symbol_add(*it, to);
}

// Replays the unit's entries into the builder, then makes the symtab. The caller has set unit_base
// and pushed the cleanups that an error in here relies on.
static void stabs_read_unit (psymtab *p)
{
  objfile *o = p->objfile;
  auto *extra = static_cast<stabs_psymtab_extra *>(p->reader_data);
  // With no source name set, stabs_process_entry ignores whatever comes before the unit's N_SO.
  unit_source_name = nullptr;
  stream_reset();
  stabs_objfile = o;
  unit_symtab_position = extra->symtab_position;
  compiler_marker = 0;
  if (zib_seek_file(o->file, extra->symtab_position + extra->symbol_offset, 0) != 0)
    report_system_error(o->name);

  // The entry number is the loop's position: a continuation the parsers fetch moves it
  // too, so that the unit's range ends where the scan closed it.
  const int first = static_cast<int>(extra->symbol_offset / extra->entry_size);
  // An offset of 120 and a length of 180 select entries 10 to 24.
  const int end = first + static_cast<int>(extra->symbol_length / extra->entry_size);
  section_offset_table *offsets = p->offsets;
  for (stabs_entry_number = first; stabs_entry_number < end; stabs_entry_number++)
    {
      if (quit_requested)
        report_quit();
      if (on_busy_tick)
        on_busy_tick();
      stab_entry e = stab_entry_next(o);
      // The scan lets units begin only at an N_SO, so another type here means the recorded
      // position does not fit the file.
      if (stabs_entry_number == first && e.type != N_SO)
        report_error("First symbol in segment of executable not a source symbol");
      // Linker symbols were dealt with by the scan. Of those, only the N_TEXT compiler markers
      // still matter.
      if (e.type & STAB_BITS)
        stabs_process_entry(e.type, e.description, e.value, entry_string(o, e.string_offset), offsets, o);
      else if (e.type == N_TEXT)
        {
          const char *s = entry_string(o, e.string_offset);
          if (std::strcmp(s, "marl_compiled.") == 0)
            compiler_marker = 1;
          else if (std::strcmp(s, "marl2_compiled.") == 0)
            compiler_marker = 2;
          // The style is switched only while it is set to automatic, so a style chosen explicitly
          // stays.
          if (compiler_marker && (current_demangling_style & DEMANGLE_STYLE_AUTO))
            demangle_style_select("kivu");
        }
    }
  stabs_objfile = nullptr;
  // Functions may lie below the address of the N_SO; the scan has found the lower start, and it is
  // used if it is smaller.
  if (unit_start_address == 0 || unit_start_address > p->text_start)
    unit_start_address = p->text_start;
  // Must come before end_symtab, which drops the lower contexts without freeing their lists.
  release_buried_contexts();
  p->symtab = end_symtab(p->text_end, o, 0);
  // Runs before stabs_parser_unit_end frees the unit's type vector, and while unit_symtab_position
  // and unit_base still belong to this unit, since the queued text is read again by entry index.
  deferred_stabs_run(o);
  stabs_parser_unit_end();
}

// The cleanups pushed here are not run by stabs_embedded_unit_end. They stay on the chain until
// the caller runs it back to a mark of its own.
void stabs_embedded_unit_begin (objfile *o)
{
  push_cleanup(release_contexts, nullptr);
  push_cleanup(builder_free_pendings, nullptr);
  relocatable_file = (o->file->file_flags & ZIB_HAS_RELOC) != 0;
  function_relative = format_is_function_relative(o->file);
  unit_source_name = nullptr;
  stabs_objfile = o;
  stabs_parser_unit_init();
}

symtab *stabs_embedded_unit_end (objfile *o, uint64_t text_start, uint64_t text_end)
{
  stabs_objfile = nullptr;
  if (unit_start_address == 0 || unit_start_address > text_start)
    unit_start_address = text_start;
  // From here on the order is that of stabs_read_unit, for the same reasons.
  release_buried_contexts();
  symtab *s = end_symtab(text_end, o, 0);
  deferred_stabs_run(o);
  stabs_parser_unit_end();
  return s;
}

// Expands the dependencies first and then the unit's own entries. For a header the dependency is
// the unit that includes it; for a unit with N_EXCL entries it is the unit that defined the
// header, whose record header_file_reuse must find.
static void stabs_psymtab_expand (psymtab *p)
{
  if (p->is_read_in)
    {
      raw_fprintf(stderr, "Psymtab for %s already read in.  Shouldn't happen.\n", p->file_name);
      return;
    }
  // The recursion ends because the scan makes a unit depend only on units it opened earlier, and a
  // header only on its unit.
  for (int i = 0; i < p->dependency_count; i++)
    if (!p->dependencies[i]->is_read_in)
      {
        if (verbose_flag)
          {
            paged_puts(" ");
            set_wrap_point("");
            paged_puts("and ");
            set_wrap_point("");
            paged_printf("%s...", p->dependencies[i]->file_name);
            set_wrap_point("");
            flush_stream(stdout);
          }
        stabs_psymtab_expand(p->dependencies[i]);
      }
  auto *extra = static_cast<stabs_psymtab_extra *>(p->reader_data);
  // False for the partial symtab of a header, which is done once its unit has been read.
  if (extra && extra->symbol_length > 0)
    {
      stabs_parser_unit_init();
      builder_free_pendings();
      builder_state_reset();
      // These cover both ways out: an error unwinds through them, and the normal end runs them
      // below.
      cleanup_mark mark = push_cleanup(builder_free_pendings, nullptr);
      push_cleanup(release_contexts, nullptr);
      push_cleanup(unit_type_vector_free, nullptr);
      // Set after the dependencies are expanded, since each of them leaves its own string base
      // here.
      unit_base = extra->string_base;
      stabs_read_unit(p);
      if (p->symtab)
        symtab_sort_large_blocks(p->symtab);
      run_cleanups_to(mark);
    }
  // Also set when no symtab came out, so the unit is not read a second time.
  p->is_read_in = 1;
}

void stabs_psymtab_read_in (psymtab *p)
{
  if (p->is_read_in)
    {
      raw_fprintf(stderr, "Psymtab for %s already read in.  Shouldn't happen.\n", p->file_name);
      return;
    }
  auto *extra = static_cast<stabs_psymtab_extra *>(p->reader_data);
  // With neither entries nor dependencies there is nothing to expand.
  if (!(extra && extra->symbol_length > 0) && p->dependency_count == 0)
    return;
  if (verbose_flag)
    {
      paged_printf("Reading in symbols for %s...", p->file_name);
      flush_stream(stdout);
    }
  // An expansion abandoned by an error leaves nothing pending for the next one.
  cleanup_mark mark = push_cleanup(stabs_pending_lists_clear, nullptr);
  // Set again for each expansion, because the pointer is shared and another reader may have
  // installed its own fetch.
  stabs_continuation_fetch = stab_continuation_next;
  stabs_psymtab_expand(p);
  // Done once, after the unit and all its dependencies are in, so that their pending globals are
  // resolved together.
  stabs_globals_from_msymbols(p->objfile);
  run_cleanups_to(mark);
  if (verbose_flag)
    paged_printf("done.\n");
}

// ---- One entry of the expansion -----------------------------------------------------------

static void define_function (uint64_t value, const char *string, int description, int type, objfile *o)
{
  // In these formats the line and bracket values that follow count from this address.
  if (function_relative)
    function_start_offset = value;
  inside_function = 1;
  // The previous function had no end entry, so it ends where this one begins: with A open at
  // 0x1000 and B starting at 0x1080, A's block ends at 0x1080.
  if (context_depth > 0)
    {
      builder_context *c = context_stack_pop();
      make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start, value, o);
      free_pending_chain(&c->saved_locals);
    }
  // Contexts that remain after the function's was popped come from opening brackets without a
  // partner.
  if (context_depth > 0)
    report_complaint(&unmatched_lbrac_complaint, stabs_entry_number);
  context_stack_push(0, value);
  symbol *f = stabs_define_symbol(value, string, description, type, o);
  // The symbol exists only now, so it is filled into the context opened above. It is null when the
  // string defined nothing.
  builder_contexts[context_depth - 1].function = f;
}

static void define (uint64_t value, const char *string, int description, int type, objfile *o)
{
  if (!string)
    return;
  const char *colon = std::strchr(string, ':');
  char descriptor = colon ? colon[1] : 0;
  // The letter decides, not the entry type: any entry whose string says 'F' or 'f' opens a
  // function.
  if (descriptor == 'F' || descriptor == 'f')
    define_function(value, string, description, type, o);
  else
    stabs_define_symbol(value, string, description, type, o);
}

static void end_function (uint64_t value, objfile *o)
{
  inside_function = 0;
  builder_context *c = context_stack_pop();
  if (!c)
    return;
  // The value is the function's size, so it is added to the start. A function at 0x1000 with the
  // value 0x40 ends at 0x1040.
  make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start, c->start + value, o);
  free_pending_chain(&c->saved_locals);
  if (function_relative)
    function_start_offset = 0;
}

static void right_bracket (uint64_t value, int description, objfile *o)
{
  builder_context *c = context_stack_pop();
  if (!c)
    {
      report_complaint(&lbrac_mismatch_complaint, stabs_entry_number);
      return;
    }
  // A depth that does not match is reported, and the bracket still closes the innermost context.
  if (description != c->depth)
    report_complaint(&lbrac_mismatch_complaint, stabs_entry_number);
  builder_context saved = *c;
  pending_list_move(&local_pending, &saved.saved_locals);
  local_pending = saved.saved_locals;
  // Only the function's own context is left, so this was its outermost bracket pair. The symbols
  // stay on local_pending and go into the function's block when that is made.
  if (context_depth <= 1)
    {
      inside_function = 0;
      return;
    }
  // A bracket pair that declares nothing gets no block.
  if (local_pending)
    {
      // An end before the start is turned into an empty range: a start of 0x1040 with an end of
      // 0x1030 becomes 0x1030 to 0x1030.
      if (saved.start > value)
        {
          report_complaint(&block_order_complaint);
          saved.start = value;
        }
      make_block_from_pending(nullptr, &local_pending, saved.saved_blocks, saved.start, value, o);
    }
}

// Turns one entry into builder calls: source entries begin and end units, brackets and functions
// open and close contexts, and entries with a symbol go through define to the parser. The
// scanner's loop and readers with embedded stabs both feed it in file order.
void stabs_process_entry (int type, int description, uint64_t value, const char *string,
                          section_offset_table *offsets, objfile *o)
{
  const uint64_t *off = offsets->offsets;
  if (!function_relative)
    function_start_offset = off[SECTION_TEXT];
  // Outside a unit only an N_SO means anything, since there is no symtab being built to add to.
  if (!unit_source_name && type != N_SO)
    return;
  switch (type)
    {
    case N_SO:
      value += off[SECTION_TEXT];
      options_seen = false;
      if (unit_source_name)
        {
          // A second N_SO right after the first belongs to the same unit: the first gave the
          // directory and this one the file. The file entry is renamed and the unit stays open.
          if (stabs_previous_type == N_SO)
            {
              if (current_source_file && string && *string)
                pending_source_file_rename_from_dir(current_source_file, string);
              stabs_previous_type = type;
              return;
            }
          // An N_SO after other entries ends the unit in progress, with its address as the end of
          // the text.
          release_buried_contexts();
          end_symtab(value, o, 0);
          stabs_parser_unit_end();
        }
      // An N_SO with an empty name only ends a unit.
      if (string && *string)
        {
          if (function_relative)
            function_start_offset = 0;
          stabs_parser_unit_begin();
          symtab_build_begin(string, nullptr, value);
          symtab_set_debug_format("stabs");
        }
      break;
    case N_SOL:
      value += off[SECTION_TEXT];
      pending_source_file_begin(string, current_source_file ? current_source_file->directory : nullptr);
      break;
    case N_BINCL:
      // Remembers the file being read, so that the matching N_EINCL can return to it.
      pending_source_file_stack_push();
      // Gives the header the next file number, under which the type numbers in the following
      // strings are looked up.
      header_file_define(o, string, value);
      pending_source_file_begin(string, current_source_file ? current_source_file->directory : nullptr);
      break;
    case N_EINCL:
      {
        char *name = pending_source_file_stack_pop();
        pending_source_file_begin(name, current_source_file ? current_source_file->directory : nullptr);
        // The popped name is on the heap and is released only after the file has been entered
        // under it.
        std::free(name);
        break;
      }
    case N_EXCL:
      // The header's contents were left out of this unit, but it still takes a file number so that
      // type pairs keep their meaning.
      header_file_reuse(o, string, value);
      break;
    case N_SLINE:
      if (current_source_file)
        line_entry_add(current_source_file, description, value + function_start_offset);
      break;
    case N_LBRAC:
      // Once such an N_OPT was seen, brackets of depth 1 are ignored. N_RBRAC has the same test,
      // so the pairs stay balanced.
      if (options_seen && description == 1)
        break;
      // Bracket values count from the function in function-relative formats and from the unit's
      // start in the others.
      value += function_relative ? function_start_offset : unit_start_address;
      context_stack_push(description, value);
      break;
    case N_RBRAC:
      if (options_seen && description == 1)
        break;
      value += function_relative ? function_start_offset : unit_start_address;
      right_bracket(value, description, o);
      break;
    case N_FUN:
    case N_FNAME:
      // A nameless entry ends the function. Its value is a size and so gets no section offset.
      if (!string || !*string)
        {
          end_function(value, o);
          break;
        }
      value += off[SECTION_TEXT];
      define(value, string, description, type, o);
      break;
    case N_ENTRY:
      value += off[SECTION_TEXT];
      define(value, string, description, type, o);
      break;
    case N_STSYM:
    case N_LCSYM:
    case N_ROSYM:
      {
        const char *colon = string ? std::strchr(string, ':') : nullptr;
        // In a file without relocations an 'S' variable takes the text offset; otherwise the
        // offset follows from the entry type: data, bss or read-only data.
        if (!relocatable_file && colon && colon[1] == 'S')
          value += off[SECTION_TEXT];
        else
          value += off[type == N_STSYM ? SECTION_DATA : type == N_LCSYM ? SECTION_BSS : SECTION_RODATA];
        define(value, string, description, type, o);
        break;
      }
    case N_DSLINE:
      define(value + off[SECTION_DATA], string, description, type, o);
      break;
    case N_BSLINE:
      define(value + off[SECTION_BSS], string, description, type, o);
      break;
    case N_FN:
    case N_FN_SEQ:
      break;
    case N_OPT:
      // The marker string sets the compiler version; any other option string turns on the rule for
      // brackets of depth 1.
      if (string && std::strcmp(string, "marl2_compiled.") == 0)
        {
          compiler_marker = 2;
          if (current_demangling_style & DEMANGLE_STYLE_AUTO)
            demangle_style_select("kivu");
        }
      else
        options_seen = true;
      break;
    case N_BCOMM:
      common_block_open(string, o);
      break;
    case N_ECOMM:
      common_block_close(o);
      break;
    case N_MAIN:
    case N_OBJ:
    case N_ENDM:
      break;
    case N_GSYM: case N_NSYMS: case N_NOMAP: case N_RSYM: case N_DEFD: case N_SSYM: case N_LSYM:
    case N_PSYM: case N_LENG:
      define(value, string, description, type, o);
      break;
    default:
      report_complaint(&unknown_type_complaint, language_hex_string(type));
      // An unknown type is reported, yet its string is still tried as a symbol definition.
      define(value, string, description, type, o);
      break;
    }
  // Strings that begin with '#' define a numbered reference, which is noted here with the entry's
  // value for later strings to refer to.
  if (string && string[0] == '#')
    {
      const char *p = string;
      int number = alias_reference_parse(&p);
      if (number >= 0)
        alias_reference_note(o, number, string, value);
    }
  stabs_previous_type = type;
}

// ---- The reader record --------------------------------------------------------------------

void stabs_reader_state_begin (objfile *o)
{
  // Dropping the old pointer makes stabs_info_of build a fresh zeroed record instead of returning
  // the one in use.
  o->reader_state = nullptr;
  stabs_info_of(o);
}

void stabs_reader_new_objfile (objfile *)
{
  stabs_parser_new_objfile();
  builder_free_pendings();
  builder_new_objfile_init();
  header_list_reset();
}

// Flavour 1: the sections, the classic symbol table's place and its string table (read
// whole, its length word included, onto the psymbol arena).  Errors: no ".text"; a
// length word below 4 or beyond the file; the system error of a failed read.
void stabs_reader_init (objfile *o)
{
  stabs_reader_info *info = stabs_info_of(o);
  zib_file *file = o->file;
  info->text_section = zib_find_section(file, ".text");
  info->data_section = zib_find_section(file, ".data");
  info->bss_section = zib_find_section(file, ".bss");
  if (!info->text_section)
    report_error("Can't find .text section in symbol file");
  info->text_address = info->text_section->vma;
  info->text_size = info->text_section->size;
  const auto *aout = file->vector->format_family == zib_family_aout
                     ? static_cast<const zib_aout_file_data *>(file->format_data) : nullptr;
  // The format may state its own entry size; 12 is used when it gives none.
  info->entry_size = aout && aout->entry_size ? static_cast<int>(aout->entry_size) : ENTRY_SIZE;
  // Without a.out data the count is 0 and the later read scans nothing.
  info->entry_count = aout ? static_cast<int>(aout->symbol_count) : 0;
  info->symtab_position = aout ? aout->symbol_position : 0;
  info->string_table = nullptr;
  info->string_table_size = 0;
  // One string table serves all units here, so N_UNDF entries must not move the base.
  stabs_in_sections = false;
  stream_reset();
  if (!aout || aout->string_position == 0)
    return;
  uint8_t word[4];
  if (zib_seek_file(file, aout->string_position, 0) != 0)
    report_system_error(o->name);
  if (zib_read_bytes(word, 1, 4, file) != 4)
    return;                                   // nothing to read: no table
  // The table begins with its own length in the file's byte order, and that length includes these
  // four bytes, hence the lower limit of 4.
  uint32_t length = file->vector->data_byte_order == zib_little_endian ? zib_fetch_le32(word)
                                                                        : zib_fetch_be32(word);
  if (length < 4 || static_cast<int64_t>(length) > zib_file_size(file))
    report_error("ridiculous string table size (%d bytes).", static_cast<int>(length));
  info->string_table = static_cast<char *>(arena_alloc(&o->psymbol_arena, length + 1));
  info->string_table_size = length;
  info->string_table[length] = 0;
  o->stats.string_table_bytes += static_cast<int>(length + 1);
  // The length word is kept at the front because string offsets count from it. For a length of
  // 100, four bytes come from here and 96 from the read below.
  std::memcpy(info->string_table, word, 4);
  if (zib_read_bytes(info->string_table + 4, 1, length - 4, file) != length - 4)
    report_system_error(o->name);
}

void stabs_reader_finish (objfile *o)
{
  // The test keeps stabs_info_of from making a new record for an objfile that is being closed.
  if (o->reader_state)
    {
      stabs_reader_info *info = stabs_info_of(o);
      // The array is on the objfile's arena, so it is only forgotten here and not freed.
      info->header_files = nullptr;
      info->header_file_count = info->header_file_capacity = 0;
    }
  // The list of header numbers is on the heap and belongs to the module, so it is freed whether or
  // not the objfile had a record.
  header_list_drop();
}

// Flavour 1: stabs in a classic a.out symbol table.  No object format of the debugger has
// that flavour (the test build's container has).
static symbol_reader stabs_reader = {
  .flavour         = zib_family_aout,
  .new_objfile     = stabs_reader_new_objfile,
  .init            = stabs_reader_init,
  .read            = stabs_reader_read,
  .finish          = stabs_reader_finish,
  .section_offsets = symfile_offsets_uniform,
  .next            = nullptr,
};

void stabs_reader_module_init ()
{
  register_symbol_reader(&stabs_reader);
}
