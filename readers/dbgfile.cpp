// readers/dbgfile.cpp: the flavour-12 symbol reader: the companion files ".stb" (minimal
// symbols) and ".dbg" (stabs-like records), the scan of the records into partial symtabs,
// and their expansion through the symtab builder and the stabs symbol parser.
// Divisions: state; reading the companion files; minimal symbols; partial symtabs; the
// scan; expansion; the reader record.
#include "readers/dbgfile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "lang/lang.h"
#include "readers/readers.h"
#include "readers/stabs.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------------

namespace {

// The reader's record of one objfile (its `reader_state`).  The stabs parser keeps its own
// per-objfile record in `reader_state` too (header files, references), so that record
// comes first and both readers find theirs at the same address.
struct dbgfile_reader_info {
  stabs_reader_info stabs;
  uint64_t text_start;                         // of ".text"
  uint64_t text_size;
  int record_count;                            // records seen by the last scan
};

// The private record of a partial symtab (its `reader_data`).
struct dbgfile_psymtab_extra {
  long first_record_position;                  // file position of its first record
  int first_record;                            // that record's number
  // The expansion reads at most this many records, starting at the saved position. A count of 0
  // means there is nothing to expand.
  int record_count;
  int language_marker;                         // in force at its first record
};

// One decoded ".dbg" record.
struct dbg_record {
  // The low four bits of the record's first word, so 0 to 15; codes above 5 are reported as
  // unknown by both walks.
  int type;
  // Set by type 0 (the whole second word) and type 1 (the low 12 bits of the second value), and
  // left at 0 for the other types.
  uint16_t desc;
  uint32_t value;
  std::string name;                            // type 2
  uint32_t line;                               // type 1
};

}  // namespace

static complaint unknown_type_complaint = { "unknown symbol type %s", 0, nullptr };
static complaint unknown_descriptor_complaint = { "unknown symbol descriptor `%c'", 0, nullptr };
static complaint block_order_complaint = { "block start larger than block end", 0, nullptr };

// The number of "S" records not yet closed by a type-5 record: 0 is outside a unit, 1 is in the
// main source file, more is inside an included file.
static int scan_include_depth = 0;             // of the scan
static int source_include_depth = 0;           // of an expansion
// Shared by the scan and the expansion, and updated by the record decoder itself, so either walk
// must set it to the right starting value before its first record.
static int language_marker = 0;                // low byte of the last type-0 record

static dbgfile_reader_info *info_of (objfile *o)
{
  return static_cast<dbgfile_reader_info *>(o->reader_state);
}

// ---- Reading the companion files ----------------------------------------------------------

// Reads "count" bytes; false at the end of the file (a record cut by it ends the walk); a
// read error is the system error for "reading .dbg file.".
static bool read_exact (FILE *stream, void *buffer, size_t count)
{
  size_t got = std::fread(buffer, 1, count, stream);
  if (got == count)
    return true;
  if (std::ferror(stream))
    report_system_error("reading .dbg file.");
  return false;
}

// The bytes are decoded through the object file's own vector, not by casting the buffer. On a
// short read "*value" is left unset.
static bool read_u16 (FILE *stream, objfile *o, uint32_t *value)
{
  unsigned char b[2];
  if (!read_exact(stream, b, 2))
    return false;
  *value = o->file->vector->fetch_u16(b);
  return true;
}

static bool read_u32 (FILE *stream, objfile *o, uint32_t *value)
{
  unsigned char b[4];
  if (!read_exact(stream, b, 4))
    return false;
  *value = o->file->vector->fetch_u32(b);
  return true;
}

// A NUL-terminated text of any length; false when the file ends before the NUL.
static bool read_text (FILE *stream, std::string *text)
{
  text->clear();
  for (;;)
    {
      int c = std::fgetc(stream);
      if (c == EOF)
        {
          if (std::ferror(stream))
            report_system_error("reading .dbg file.");
          return false;
        }
      // The NUL is consumed but not stored, which is why callers add 1 to the size when they work
      // out the padding.
      if (c == 0)
        return true;
      text->push_back(static_cast<char>(c));
    }
}

// Decodes the next record into "r": 1, or 0 at the end of the file.
static int dbgfile_read_record (FILE *stream, objfile *o, dbg_record *r)
{
  uint32_t word;
  if (!read_u16(stream, o, &word))
    return 0;
  // The upper twelve bits of the word are ignored: 0x0052 is a type-2 record.
  r->type = static_cast<int>(word & 0xf);
  // The walks reuse one record for the whole file, so fields that this type does not carry must
  // not keep the values of the previous record.
  r->desc = 0;
  r->value = 0;
  r->line = 0;
  r->name.clear();
  uint32_t a, b;
  switch (r->type)
    {
    case 0:
      if (!read_u16(stream, o, &a))
        return 0;
      r->desc = static_cast<uint16_t>(a);
      language_marker = a & 0xff;
      break;
    case 1:
      if (!read_u32(stream, o, &a) || !read_u32(stream, o, &b))
        return 0;
      r->value = a;
      r->line = b >> 12;
      r->desc = static_cast<uint16_t>(b & 0xfff);
      break;
    case 2:
      {
        if (!read_u32(stream, o, &a) || !read_text(stream, &r->name))
          return 0;
        r->value = a;
        // The text and its NUL are padded to an even length. "x:1" takes 4 bytes and has no
        // padding; "ab:1" takes 5, so one more byte is read and dropped. Without this step the
        // next record would be read one byte off.
        if ((r->name.size() + 1) % 2 && std::fgetc(stream) == EOF)
          return 0;
        size_t colon = r->name.find(':');
        // The extra words follow a function record only while marker 4 is in force, so a wrong
        // marker here would put all later records out of step. The length test keeps a name ending
        // in ':' from being indexed past its last character.
        if (colon != std::string::npos && colon + 1 < r->name.size()
            && (r->name[colon + 1] == 'F' || r->name[colon + 1] == 'f') && language_marker == 4)
          {
            // The words after a function record are skipped; they must be in the file.
            uint32_t count;
            if (!read_u16(stream, o, &count))
              return 0;
            long here = std::ftell(stream);
            // A seek beyond the end of a file can succeed, so the bytes left are measured first. A
            // count of 3 needs 6 more bytes; with fewer, the record counts as cut and the walk
            // ends.
            if (std::fseek(stream, 0, SEEK_END) != 0)
              report_system_error("reading .dbg file.");
            long end = std::ftell(stream);
            if (here < 0 || end < 0 || end - here < static_cast<long>(count) * 2)
              return 0;
            if (std::fseek(stream, here + static_cast<long>(count) * 2, SEEK_SET) != 0)
              report_system_error("reading .dbg file.");
          }
        break;
      }
    case 3:
    case 4:
      if (!read_u32(stream, o, &a))
        return 0;
      r->value = a;
      break;
    // Type 5 and the unknown types consume nothing beyond their first word, and their value stays
    // 0. Complaining about an unknown type is left to the caller.
    default:
      break;
    }
  return 1;
}

// ---- Minimal symbols ----------------------------------------------------------------------

static void dbgfile_read_msymbols (objfile *o, section_offset_table *offsets)
{
  FILE *stream = o->companion_symbols_stream;
  if (!stream)
    return;
  if (std::fseek(stream, 0, SEEK_END) != 0)
    report_system_error("reading .stb file.");
  long file_size = std::ftell(stream);
  std::string module;
  uint32_t table = 0, count = 0;
  unsigned char skip[80];
  // The header is 80 skipped bytes, a module name padded to an even length, 6 more skipped bytes,
  // then the position of the table and its entry count. The first failing step stops the chain,
  // and a file with a short header yields no symbols.
  bool header = std::fseek(stream, 0, SEEK_SET) == 0 && read_exact(stream, skip, 80)
                && read_text(stream, &module)
                && ((module.size() + 1) % 2 == 0 || std::fgetc(stream) != EOF)
                && read_exact(stream, skip, 6) && read_u32(stream, o, &table)
                && read_u32(stream, o, &count);
  msymbol_collection_discard();
  msymbol_collection_begin();
  // If an error leaves this function midway, the half-filled collection is discarded. After a
  // successful install the cleanup is dropped without being run.
  cleanup_mark mark = push_cleanup(msymbol_collection_discard, nullptr);
  // Only the entries inside the file are read.
  if (header && file_size >= 0 && table <= static_cast<uint64_t>(file_size))
    {
      // Each entry takes 10 bytes: with a file of 1000 bytes and a table at 900 there is room for
      // 10, so a stated count of 500 is cut to 10. The check above keeps the subtraction from
      // wrapping.
      uint64_t room = (static_cast<uint64_t>(file_size) - table) / 10;
      if (count > room)
        count = static_cast<uint32_t>(room);
    }
  else
    count = 0;
  std::string name;
  for (uint32_t i = 0; i < count; i++)
    {
      uint32_t value, type, name_offset;
      // An entry is a 4-byte value, a 2-byte type and a 4-byte name position. Every entry is
      // sought from the start of the file because reading the previous name moved the stream.
      if (std::fseek(stream, static_cast<long>(table + 10ull * i), SEEK_SET) != 0
          || !read_u32(stream, o, &value) || !read_u16(stream, o, &type)
          || !read_u32(stream, o, &name_offset))
        break;
      // A bad name costs just this entry, while an unreadable entry above ends the whole table.
      if (name_offset >= static_cast<uint64_t>(file_size)
          || std::fseek(stream, static_cast<long>(name_offset), SEEK_SET) != 0
          || !read_text(stream, &name))
        continue;
      uint64_t address = value;
      msymbol_kind kind;
      // The low three bits choose the kind, so type 0x14 counts as 4, text. Text addresses alone
      // are moved by the section offset here; the other kinds keep the value from the file.
      switch (type & 7)
        {
        case 0:
        case 3: kind = MSYM_DATA; break;
        case 1:
        case 2: kind = MSYM_BSS; break;
        case 4: kind = MSYM_TEXT; address += offsets->offsets[0]; break;
        case 6: kind = MSYM_ABS; break;
        default: kind = MSYM_UNKNOWN; break;
        }
      msymbol_record(name.c_str(), address, kind, o);
    }
  msymbol_collection_install(o);
  drop_cleanups_to(mark);
}

// ---- Partial symtabs ----------------------------------------------------------------------

static void dbgfile_psymtab_read_in (psymtab *p);

// Gives the number of symbols in the array, or 0 before it has been allocated. A psymtab's counts
// are this number minus the index of its first symbol.
static int array_used (const psymbol_array &a)
{
  return a.base ? static_cast<int>(a.next_free - a.base) : 0;
}

namespace {
// What the scan carries from one record to the next. The names of included files collect here
// until the unit closes, when each becomes a partial symtab of its own.
struct scan_state {
  // Null before the first main source file and again after a unit closes; symbols met while it is
  // null are dropped.
  psymtab *open = nullptr;
  std::vector<std::string> includes;
  int language = language_unknown;
  std::string last_function;                   // the last "F"/"f" name of the scan
};
}  // namespace

static psymtab *dbgfile_begin_psymtab (objfile *o, section_offset_table *offsets,
                                       const std::string &name, uint64_t start, long position,
                                       int record_number, scan_state &st)
{
  // The unit owns the symbols appended to the two arrays from this point until it is ended, so its
  // range is fixed by the current free positions.
  psymtab *p = begin_psymtab(o, offsets, name.c_str(), start, o->global_psymbol_array.next_free,
                             o->static_psymbol_array.next_free);
  auto *extra = static_cast<dbgfile_psymtab_extra *>(arena_alloc(&o->psymbol_arena, sizeof(dbgfile_psymtab_extra)));
  // The language marker decides how function records are laid out: the expansion starts
  // with the one the scan had here, not with whatever the last record read left.
  *extra = { position, record_number, 0, language_marker };
  p->reader_data = extra;
  p->read_in = dbgfile_psymtab_read_in;
  st.language = language_for_file_suffix(name.c_str());
  return p;
}

// Closes the open unit: settles its address range and symbol counts, makes a partial symtab for
// each included file, and discards the unit if nothing was found in it.
static void dbgfile_end_psymtab (scan_state &st, int record_number, uint64_t end_address)
{
  psymtab *p = st.open;
  objfile *o = p->objfile;
  auto *extra = static_cast<dbgfile_psymtab_extra *>(p->reader_data);
  // The record numbered "record_number" is not included: first record 12 and closing record 40
  // give 28 records, 12 to 39. The expansion therefore does not see the type-5 record that ended
  // the unit, and closes the symtab itself after its loop.
  extra->record_count = record_number - extra->first_record;
  if (end_address > p->text_end)
    p->text_end = end_address;
  // With no end address from the records, the end is taken from the minimal symbol of the last
  // function. The stored text is the whole record, so "main:F1" is cut to "main" for the lookup.
  if (p->text_end == 0 && !st.last_function.empty())
    {
      std::string name = st.last_function.substr(0, st.last_function.find(':'));
      if (msymbol *m = msymbol_by_name(name.c_str(), o))
        p->text_end = m->address + m->info;
      st.last_function.clear();
    }
  // A unit with no start address gets an empty range at its end. Otherwise its start serves as the
  // end of any other partial symtab that has a start but no end yet.
  if (p->text_start == 0)
    p->text_start = p->text_end;
  else
    for (psymtab *q = o->psymtabs; q; q = q->next)
      if (q != p && q->text_start != 0 && q->text_end == 0)
        q->text_end = p->text_start;
  p->globals_count = array_used(o->global_psymbol_array) - p->globals_first;
  p->statics_count = array_used(o->static_psymbol_array) - p->statics_first;
  p->dependencies = nullptr;
  p->dependency_count = 0;
  // An included file has no records of its own. It depends on the unit that included it, so asking
  // for its symbols expands that unit; the null "reader_data" tells the expansion there is nothing
  // more to do.
  for (const std::string &name : st.includes)
    {
      psymtab *sub = new_psymtab_record(name.c_str(), o);
      sub->offsets = p->offsets;
      sub->text_start = sub->text_end = 0;
      sub->dependencies = static_cast<psymtab **>(arena_alloc(&o->psymbol_arena, sizeof(psymtab *)));
      sub->dependencies[0] = p;
      sub->dependency_count = 1;
      sub->globals_first = sub->statics_first = 0;
      sub->reader_data = nullptr;
      sub->read_in = dbgfile_psymtab_read_in;
    }
  psymtab_sort_globals(p);
  file_symtabs_replaced_stub(p->file_name);
  // A unit with included files is kept even when it has no symbols, because their partial symtabs
  // point to it as their dependency.
  if (st.includes.empty() && p->globals_count == 0 && p->statics_count == 0)
    psymtab_discard(p);
  st.includes.clear();
  st.open = nullptr;
}

// ---- The scan -----------------------------------------------------------------------------

static void scan_psymbol (scan_state &st, const char *name, size_t length, symbol_namespace ns,
                          symbol_class cls, bool global, int64_t integer, uint64_t address,
                          objfile *o, int language)
{
  // Records before any source file belong to no partial symtab.
  if (!st.open)
    return;
  psymbol_array *array = global ? &o->global_psymbol_array : &o->static_psymbol_array;
  psymbol_append(name, static_cast<int>(length), ns, cls, array, integer, address, language, o);
}

// The enumerators of a "T" or "t" definition: past the descriptor, digits and "(,)=", an
// "e" and then "name:value," up to ";" or the end.
static void scan_enumerators (scan_state &st, const char *p, objfile *o)
{
  // The test of "*p" must come first, since strchr also matches the terminating NUL. In
  // "T(0,5)=ered:0,green:1,;" this stops at the 'e', and the loop below then records "red" and
  // "green".
  while (*p && (std::strchr("Tt(,)=", *p) || (*p >= '0' && *p <= '9')))
    p++;
  if (*p != 'e')
    return;
  p++;
  while (*p && *p != ';')
    {
      const char *colon = std::strchr(p, ':');
      if (!colon)
        return;
      // The enumerator is recorded with value 0, and the number after its colon is skipped. The
      // partial symbol serves to find the name.
      scan_psymbol(st, p, static_cast<size_t>(colon - p), NAMESPACE_VARIABLE, LOC_CONSTANT_INT,
                   false, 0, 0, o, st.language);
      p = colon + 1;
      while (*p && *p != ',' && *p != ';')
        p++;
      if (*p == ',')
        p++;
    }
}

static void scan_symbol_record (scan_state &st, const dbg_record &r, long position, int number,
                                section_offset_table *offsets, objfile *o)
{
  uint64_t toff = offsets->offsets[0];
  const char *name = r.name.c_str();
  const char *colon = std::strchr(name, ':');
  if (!colon)
    return;
  size_t length = static_cast<size_t>(colon - name);
  char descriptor = colon[1];
  uint64_t value = r.value;
  switch (descriptor)
    {
    case 'S':
      {
        // A value of 0 means the start is not known. It stays 0 without the offset, so that the
        // first function of the unit can supply the start below.
        uint64_t start = value ? value + toff : 0;
        if (scan_include_depth == 0)
          {
            if (!st.open)
              st.open = dbgfile_begin_psymtab(o, offsets, std::string(name, length), start, position,
                                              number, st);
          }
        else
          {
            std::string file(name, length);
            int language = language_for_file_suffix(file.c_str());
            // A C++ unit stays C++ when it includes a file whose suffix says C; otherwise the
            // symbols that follow would be recorded as C.
            if (!(st.language == language_cplus && language == language_c))
              st.language = language;
            st.includes.push_back(file);
          }
        scan_include_depth++;
        break;
      }
    case 'F':
    case 'f':
      value += toff;
      if (st.open && st.open->text_start == 0)
        st.open->text_start = value;
      st.last_function = r.name;
      scan_psymbol(st, name, length, NAMESPACE_VARIABLE, LOC_FUNCTION, descriptor == 'F', 0, value,
                   o, st.language);
      break;
    case 'V':
    case 'v':
      scan_psymbol(st, name, length, NAMESPACE_VARIABLE, LOC_STATIC, descriptor == 'V', 0, value,
                   o, st.language);
      break;
    case 'T':
      // An unnamed type, as in ":T(0,3)=e...", gets no symbol of its own, but its enumerators are
      // still recorded after this block.
      if (length > 0)
        {
          scan_psymbol(st, name, length, NAMESPACE_STRUCT, LOC_TYPE, false, 0, 0, o, st.language);
          // "Tt" defines a tag and a typedef at once, so the name goes into both namespaces. In
          // C++ a tag can be used as a type name by itself, so it is entered twice there too.
          if (colon[2] == 't')
            scan_psymbol(st, name, length, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, 0, o, st.language);
          else if (st.language == language_cplus)
            scan_psymbol(st, name, length, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, 0, o, language_cplus);
        }
      scan_enumerators(st, colon + 1, o);
      break;
    case 't':
      if (length > 0)
        scan_psymbol(st, name, length, NAMESPACE_VARIABLE, LOC_TYPE, false, 0, 0, o, st.language);
      scan_enumerators(st, colon + 1, o);
      break;
    case 'c':
      // The value is taken as a signed 32-bit number: 0xffffffff becomes -1.
      scan_psymbol(st, name, length, NAMESPACE_VARIABLE, LOC_CONSTANT_INT, false,
                   static_cast<int32_t>(r.value), 0, o, st.language);
      break;
    // These descriptors add nothing to the partial symbols and are passed over without a
    // complaint; the expansion hands them to the stabs parser.
    case ':':
    case 'l':
    case 'p':
    case 's':
      break;
    default:
      // A local variable's string has its type number right after the ':' (no letter).
      if ((descriptor >= '0' && descriptor <= '9') || descriptor == '-' || descriptor == '(')
        break;
      report_complaint(&unknown_descriptor_complaint, descriptor);
      break;
    }
}

// Walks the ".dbg" file once from start to end, opening a partial symtab at each main source file
// and recording names without building types or blocks. Without a companion stream it does
// nothing.
static void dbgfile_scan_psymtabs (section_offset_table *offsets, objfile *o, uint64_t text_start,
                                   uint64_t text_size)
{
  FILE *stream = o->companion_debug_stream;
  if (!stream)
    return;
  uint64_t toff = offsets->offsets[0];
  unsigned char header[14];
  if (std::fseek(stream, 0, SEEK_SET) != 0)
    report_system_error("reading .dbg file.");
  scan_state st;
  int number = 0;
  // A marker left by an earlier scan or expansion would change how the first function records are
  // decoded.
  language_marker = 0;
  if (read_exact(stream, header, sizeof header))
    {
      dbg_record r;
      for (;;)
        {
          if (quit_requested)
            report_quit();
          if (on_busy_tick)
            on_busy_tick();
          // Records vary in length, so the position must be taken before the read; the expansion
          // seeks straight to it for the unit's first record.
          long position = std::ftell(stream);
          if (!dbgfile_read_record(stream, o, &r))
            break;
          switch (r.type)
            {
            case 0:
            case 1:
            case 3:
              break;
            case 4:
              // Each block end can push the unit's end address upwards but not pull it back.
              if (st.open && r.value + toff > st.open->text_end)
                st.open->text_end = r.value + toff;
              break;
            case 5:
              // Type-5 records carry no value, so the address passed is just the text offset, and
              // the unit's end normally rests on the block ends seen so far. With a header inside
              // the main file, the first type-5 record lowers the depth from 2 to 1 and the second
              // closes the unit. One at depth 0 has no effect.
              if (scan_include_depth == 1 && st.open)
                dbgfile_end_psymtab(st, number, r.value + toff);
              if (scan_include_depth > 0)
                scan_include_depth--;
              break;
            case 2:
              scan_symbol_record(st, r, position, number, offsets, o);
              break;
            default:
              {
                char text[16];
                std::snprintf(text, sizeof text, "%x", r.type);
                report_complaint(&unknown_type_complaint, text);
                break;
              }
            }
          // Unknown types are counted too. The expansion counts its records in the same way, and
          // the two must agree for it to stop at the end of the unit.
          number++;
        }
    }
  info_of(o)->record_count = number;
  // The file ended inside a unit; the end of ".text" stands in for the end address it did not
  // give.
  if (st.open)
    dbgfile_end_psymtab(st, number, text_start + text_size + toff);
}

// ---- Expansion ----------------------------------------------------------------------------

static void free_pending_chain (pending_list **list)
{
  while (*list)
    {
      pending_list *next = (*list)->next;
      std::free(*list);
      *list = next;
    }
}

// The pending lists of contexts left open by damaged records (end_symtab drops the
// contexts, not their lists).
static void release_open_contexts ()
{
  // Each list is left null once freed, so this may run again, for example from the cleanup after
  // an error, without freeing a list twice.
  for (int i = 0; i < context_depth; i++)
    free_pending_chain(&builder_contexts[i].saved_locals);
}

// Cleanup of an expansion: the open contexts and the parser's objfile.
static void release_contexts (void *)
{
  release_open_contexts();
  context_depth = 0;
  stabs_parser_set_objfile(nullptr);
}

// Appends the symbols of "*from" to "*to" (a function body's outer block joins the
// function's own symbols).
static void pending_list_append (pending_list **from, pending_list **to)
{
  std::vector<symbol *> symbols;
  // The list is walked from the newest symbol to the oldest, and the vector is then replayed
  // backwards, so the symbols join "*to" in the order they were first added. The pointers must be
  // collected before the chain is freed.
  for (pending_list *p = *from; p; p = p->next)
    for (int i = p->symbol_count - 1; i >= 0; i--)
      symbols.push_back(p->symbols[i]);
  free_pending_chain(from);
  for (auto it = symbols.rbegin(); it != symbols.rend(); ++it)
    pending_symbol_add(*it, to);
}

// Names are read whole, however long, so a symbol string does not go on into another record.
static const char *no_continuation (objfile *)
{
  return nullptr;
}

// The expansion's own record of whether a compilation was begun.
static bool compilation_open = false;

static void expand_symbol_record (const dbg_record &r, section_offset_table *offsets, objfile *o)
{
  uint64_t toff = offsets->offsets[0];
  const char *name = r.name.c_str();
  const char *colon = std::strchr(name, ':');
  // A name without a colon gets descriptor 0 and goes to the stabs parser through the default
  // case.
  char descriptor = colon ? colon[1] : 0;
  uint64_t value = r.value;
  switch (descriptor)
    {
    case 'F':
    case 'f':
      {
        value += toff;
        inside_function = 1;
        // The context must be open before the parser runs. The function symbol is then stored in
        // it, and block_end takes it from there when the function's last block closes.
        context_stack_push(0, value);
        int index = context_depth - 1;
        symbol *f = stabs_define_symbol(value, name, r.desc, r.type, o);
        builder_contexts[index].function = f;
        break;
      }
    case 'S':
      {
        value += toff;
        std::string whole(name, static_cast<size_t>(colon - name));
        // "/src/lib/a.c" gives the directory "/src/lib" and the file "a.c". A name without a slash
        // has no directory, and null is passed for it.
        size_t slash = whole.rfind('/');
        std::string directory = slash == std::string::npos ? std::string() : whole.substr(0, slash);
        std::string file = slash == std::string::npos ? whole : whole.substr(slash + 1);
        source_include_depth++;
        if (source_include_depth == 1)
          {
            // A new main file begins while another is still open; the address where the new one
            // starts becomes the end of the old.
            if (compilation_open)
              {
                release_open_contexts();
                end_symtab(value, o, 0);
                stabs_parser_unit_end();
              }
            stabs_parser_unit_begin();
            // The start-of-file step turns the OS-9000 form off: these records are in it.
            stabs_parser_set_os9k_form(1);
            symtab_build_begin(file.c_str(), directory.empty() ? nullptr : directory.c_str(), value);
            symtab_set_debug_format("OS9");
            compilation_open = true;
          }
        else if (compilation_open)
          {
            // The including file is saved here so that the type-5 record closing this one can make
            // it current again. An included file named without a directory takes the directory of
            // the file that includes it.
            pending_source_file_stack_push();
            const char *dir = !directory.empty() ? directory.c_str()
                              : current_source_file ? current_source_file->directory : nullptr;
            pending_source_file_begin(file.c_str(), dir);
          }
        break;
      }
    case 'V':
    case 'v':
      // Variables are moved by the offset in slot 1, while functions, source files, lines and
      // blocks use slot 0.
      stabs_define_symbol(value + offsets->offsets[1], name, r.desc, r.type, o);
      break;
    default:
      stabs_define_symbol(value, name, r.desc, r.type, o);
      break;
    }
}

// Closes the innermost context, and the depth left after the pop decides what happens. For a
// function with two nested type-3 blocks the depth goes 3, 2, 1, 0: the inner block becomes a
// block of its own, the outer one's symbols are merged into the function's, and the last end
// builds the function's block.
static void block_end (uint64_t value, objfile *o)
{
  builder_context *c = context_stack_pop();
  if (!c)
    return;
  // Copied because the popped slot no longer belongs to the stack and may be filled again by a
  // later push.
  builder_context saved = *c;
  if (context_depth == 0)
    {
      make_block_from_pending(saved.function, &local_pending, saved.saved_blocks, saved.start, value, o);
      inside_function = 0;
    }
  else if (context_depth == 1)
    pending_list_append(&local_pending, &saved.saved_locals);
  else if (local_pending)
    {
      // A block starting at 0x120 and ending at 0x100 is reported and made empty at 0x100, so no
      // block is built with its start above its end.
      if (saved.start > value)
        {
          report_complaint(&block_order_complaint);
          saved.start = value;
        }
      make_block_from_pending(nullptr, &local_pending, saved.saved_blocks, saved.start, value, o);
    }
  free_pending_chain(&local_pending);
  // The symbols of the enclosing context become current again. In the merging case above, this
  // list already includes those of the block just closed.
  local_pending = saved.saved_locals;
}

// Reads the unit's records again, this time building the full symtab. The caller must have reset
// the builder and pushed the cleanups first, since an error can leave this function from inside
// the loop.
static void dbgfile_expand_records (psymtab *p)
{
  objfile *o = p->objfile;
  auto *extra = static_cast<dbgfile_psymtab_extra *>(p->reader_data);
  FILE *stream = o->companion_debug_stream;
  section_offset_table *offsets = p->offsets;
  uint64_t toff = offsets->offsets[0];
  if (!stream || std::fseek(stream, extra->first_record_position, SEEK_SET) != 0)
    report_system_error("reading .dbg file.");
  source_include_depth = 0;
  language_marker = extra->language_marker;
  compilation_open = false;
  unit_source_name = nullptr;
  stabs_parser_set_objfile(o);
  stabs_continuation_fetch = no_continuation;
  dbg_record r;
  for (int i = 0; i < extra->record_count; i++)
    {
      if (quit_requested)
        report_quit();
      if (on_busy_tick)
        on_busy_tick();
      if (!dbgfile_read_record(stream, o, &r))
        break;
      switch (r.type)
        {
        case 0:
          break;
        case 1:
          // Line records that come before any source file has been opened have nowhere to go and
          // are dropped.
          if (current_source_file)
            line_entry_add(current_source_file, static_cast<int>(r.line), r.value + toff);
          break;
        case 2:
          if (!r.name.empty())
            expand_symbol_record(r, offsets, o);
          break;
        case 3:
          context_stack_push(r.desc, r.value + toff);
          break;
        case 4:
          block_end(r.value + toff, o);
          break;
        case 5:
          source_include_depth--;
          // A depth of at least 1 after the decrement means an included file ended and its
          // includer continues. The popped name belongs to this code, so it is freed once the file
          // has been made current again.
          if (source_include_depth >= 1 && compilation_open)
            {
              char *name = pending_source_file_stack_pop();
              pending_source_file_begin(name, current_source_file ? current_source_file->directory : nullptr);
              std::free(name);
            }
          if (source_include_depth < 0)
            source_include_depth = 0;
          break;
        default:
          {
            char text[16];
            std::snprintf(text, sizeof text, "%x", r.type);
            report_complaint(&unknown_type_complaint, text);
            break;
          }
        }
    }
  // The main source record may have given no start address; the scan's value, possibly taken from
  // the first function, is used instead. This must happen before end_symtab closes the unit.
  if (unit_start_address == 0)
    unit_start_address = p->text_start;
  if (compilation_open)
    {
      release_open_contexts();
      p->symtab = end_symtab(p->text_end, o, 0);
      stabs_parser_unit_end();
      compilation_open = false;
    }
  stabs_parser_set_objfile(nullptr);
}

// Expands what this partial symtab depends on first, then its own records. For an included file
// the first step is all the work: the unit that included it is expanded and the file is then
// marked as read.
static void dbgfile_expand (psymtab *p)
{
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
        dbgfile_expand(p->dependencies[i]);
      }
  auto *extra = static_cast<dbgfile_psymtab_extra *>(p->reader_data);
  if (extra && extra->record_count > 0)
    {
      // The builder's state is global, so leftovers from an earlier unit are cleared before each
      // expansion. The cleanups run after a normal end as well as after an error.
      builder_free_pendings();
      builder_state_reset();
      cleanup_mark mark = push_cleanup(builder_free_pendings, nullptr);
      push_cleanup(release_contexts, nullptr);
      dbgfile_expand_records(p);
      // No symtab exists when the records never opened a source file.
      if (p->symtab)
        symtab_sort_large_blocks(p->symtab);
      run_cleanups_to(mark);
    }
  p->is_read_in = 1;
}

static void dbgfile_psymtab_read_in (psymtab *p)
{
  if (p->is_read_in)
    {
      raw_fprintf(stderr, "Psymtab for %s already read in.  Shouldn't happen.\n", p->file_name);
      return;
    }
  auto *extra = static_cast<dbgfile_psymtab_extra *>(p->reader_data);
  if (!(extra && extra->record_count > 0) && p->dependency_count == 0)
    return;
  if (verbose_flag)
    {
      paged_printf("Reading in symbols for %s...", p->file_name);
      flush_stream(stdout);
    }
  // The cleanup covers both the expansion and the step that resolves globals from the minimal
  // symbols, so the parser's lists last through both and are also cleared after an error.
  cleanup_mark mark = push_cleanup(stabs_pending_lists_clear, nullptr);
  dbgfile_expand(p);
  stabs_globals_from_msymbols(p->objfile);
  run_cleanups_to(mark);
  if (verbose_flag)
    paged_printf("done.\n");
}

// ---- The reader record --------------------------------------------------------------------

static void dbgfile_reader_new_objfile (objfile *)
{
  stabs_parser_new_objfile();
  builder_free_pendings();
  builder_new_objfile_init();
  // A file that ended inside a unit leaves the depth above 0, and the next scan would then take
  // its first main source file for an included one.
  scan_include_depth = 0;
}

static FILE *open_companion (objfile *o, const char *suffix)
{
  // The suffix is added to the full name, not put in place of an extension: "a.out" gives
  // "a.out.dbg". A missing file gives a warning and a null stream, which the minimal symbol reader
  // and the scan treat as nothing to read.
  std::string path = std::string(o->name ? o->name : "") + suffix;
  FILE *stream = std::fopen(path.c_str(), "rb");
  if (!stream)
    report_warning("Symbol file %s not found", path.c_str());
  return stream;
}

static void dbgfile_reader_init (objfile *o)
{
  // The companions stay open while the objfile lives; the finish slot closes them.
  o->companion_debug_stream = open_companion(o, ".dbg");
  o->companion_symbols_stream = open_companion(o, ".stb");
  auto *info = static_cast<dbgfile_reader_info *>(arena_alloc(&o->psymbol_arena, sizeof(dbgfile_reader_info)));
  // Zeroing also clears the stabs parser's part of the record, which shares this memory.
  std::memset(static_cast<void *>(info), 0, sizeof *info);
  o->reader_state = info;
  zib_section *text = o->file ? zib_find_section(o->file, ".text") : nullptr;
  if (!text)
    report_error("Can't find .text section in file");
  info->text_start = text->vma;
  info->text_size = text->size;
  info->record_count = 0;
}

static void dbgfile_reader_read (objfile *o, section_offset_table *offsets, int mainline)
{
  dbgfile_reader_info *info = info_of(o);
  // The count is 0 on the first read after init and the total of the previous scan on a later one,
  // so it serves as a size estimate rather than a limit.
  if (mainline || o->global_psymbol_array.capacity == 0 || o->static_psymbol_array.capacity == 0)
    psymbol_arrays_reserve(o, info->record_count);
  pending_blocks_reset();
  cleanup_mark mark = push_cleanup(builder_free_pendings, nullptr);
  push_cleanup(msymbol_collection_discard, nullptr);
  // Minimal symbols must be installed before the scan, because closing a unit may look up its last
  // function among them to find the end address.
  dbgfile_read_msymbols(o, offsets);
  dbgfile_scan_psymtabs(offsets, o, info->text_start, info->text_size);
  run_cleanups_to(mark);
}

static void dbgfile_reader_finish (objfile *o)
{
  if (o->companion_debug_stream)
    std::fclose(o->companion_debug_stream);
  if (o->companion_symbols_stream)
    std::fclose(o->companion_symbols_stream);
  // Clearing the pointers keeps a second call from closing a stream twice. The reader's record was
  // allocated in the objfile's arena, so it is not freed here.
  o->companion_debug_stream = o->companion_symbols_stream = nullptr;
  o->reader_state = nullptr;
}

constexpr int COMPANION_FLAVOUR = 12;

static symbol_reader dbgfile_reader = {
  .flavour         = COMPANION_FLAVOUR,
  .new_objfile     = dbgfile_reader_new_objfile,
  .init            = dbgfile_reader_init,
  .read            = dbgfile_reader_read,
  .finish          = dbgfile_reader_finish,
  .section_offsets = symfile_offsets_uniform,
  .next            = nullptr,
};

const symbol_reader *dbgfile_symbol_reader ()
{
  return &dbgfile_reader;
}

void dbgfile_reader_module_init ()
{
  register_symbol_reader(&dbgfile_reader);
}
