// readers/coffread.cpp: the COFF symbol reader, the symbol reader of the COFF format family.
// In one pass over an objfile's COFF symbol table it records the minimal symbols and
// builds full symtabs (one per source file, then "_globals_"), their blocks, line tables
// and types; afterwards it hands the ".stab" sections to the stabs scanner.
//
// Everything read from the file is range-checked: a string-table offset, a tag index or a
// line-number pointer outside the file's data is a complaint and gives an empty name, no
// type or no lines, never a read outside what was loaded.
// Divisions: complaints; reader state; reading entries and names; line numbers; symtabs;
// types; making symbols; the symbol loop; the reader operations and the initialiser.
#include "readers/readers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "infrun/target.h"
#include "support/memory.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- Complaints -----------------------------------------------------------------------------

static complaint ef_unmatched = { "Unmatched .ef symbol(s) ignored starting at symnum %d", 0, nullptr };
static complaint ef_without_bf = {
  "`.ef' symbol without matching `.bf' symbol ignored starting at symnum %d", 0, nullptr
};
static complaint eb_without_bb = {
  "`.eb' symbol without matching `.bb' symbol ignored starting at symnum %d", 0, nullptr
};
static complaint bf_no_aux = { "`.bf' symbol %d has no aux entry", 0, nullptr };
static complaint ef_no_aux = { "`.ef' symbol %d has no aux entry", 0, nullptr };
static complaint line_pointer_low = { "Line number pointer %d lower than start of line numbers", 0, nullptr };
static complaint unexpected_type = { "Unexpected type for symbol %s", 0, nullptr };
static complaint bad_sclass = { "Bad n_sclass for symbol %s", 0, nullptr };
// Defined with the others; this reader never reports it.
[[maybe_unused]] static complaint blocks_out_of_order = { "Blocks out of order at address %x", 0, nullptr };
static complaint bad_tagndx = { "Symbol table entry for %s has bad tagndx value", 0, nullptr };
static complaint eb_mismatched = { "Mismatched .eb symbol ignored starting at symnum %d", 0, nullptr };
static complaint bad_string_offset = {
  "String table offset %u of symbol %d is outside the string table", 0, nullptr
};

// ---- Reader state ---------------------------------------------------------------------------

// The reader's record of one objfile (its `format_state`).
struct coff_reader_info {
  uint32_t line_area_start;                    // smallest line-number position
  uint32_t line_area_end;                      // largest end of a section's line numbers
  uint32_t text_address;                       // of the section named ".text"
  uint32_t text_size;                          // sizes of the ".text*" sections
  coff_stab_section_node *stab_sections;       // in section order
  zib_section *string_section;                 // ".stabstr", or null
};

// One decoded symbol entry as the reader works on it.
struct coff_symbol_view {
  const char *name;
  int symbol_number;
  int aux_count;
  uint32_t value;
  int storage_class;
  int section_number;                          // 0 undefined, -1 absolute, -2 debugging
  unsigned type_word;                          // 0 without base-type and first derived bits
};

// A pointer typedef whose struct was still incomplete, waiting for a complete one.
struct opaque_node {
  opaque_node *next;
  symbol *typedef_symbol;
};
constexpr int OPAQUE_BUCKETS = 127;

// The symbol window's size, far above one entry of any variant.
constexpr size_t SYMBOL_WINDOW_SIZE = 65536;

// The pending line vector of the current source file.
constexpr int LINE_VECTOR_START = 1000;

// The state of one read (one objfile at a time).
struct coff_read_state {
  struct objfile *objfile;
  zib_file *file;
  const zib_coff_backend *backend;
  section_offset_table *offsets;
  uint32_t symbol_count;                       // raw entries, auxiliary entries included
  uint32_t current_symbol;                     // index of the next entry to read
  unsigned type_mask, derived_shift, derived_mask, derived_step;
  unsigned symbol_size, aux_size, line_size;
  uint8_t *window;                             // symbol entries read ahead of the reader
  size_t window_fill, window_next;             // bytes in the window, the next one's place
  uint64_t table_left;                         // bytes of the table after the window
  zib_section **sections;                      // by COFF section number, 0 unused
  uint32_t section_limit;                      // numbers below it are in "sections"
  bool pe;
  char *strings;                               // the string table, its length word first
  uint32_t strings_length;
  uint8_t *line_area;                          // line numbers and one zeroed entry
  uint32_t line_area_start;
  uint32_t line_area_size;
  type_node **type_vector;                     // by symbol number
  uint32_t type_vector_length;
  opaque_node *opaque[OPAQUE_BUCKETS];
  pending_line_vector *lines;
  int lines_capacity;                          // -1: no vector
  char *file_name;                             // the current source file's name
  char *file_symbol_name;                      // the name of the last file symbol
  bool file_current;                           // a source file is open and named
  uint64_t file_start, file_end;
  uint64_t code_low, code_high;                // the current file's functions, low > high: none
  // The last function symbol, saved until its ".bf".
  coff_symbol_view function_view;
  zib_coff_syment function_raw;
  zib_coff_auxent function_aux;
  uint64_t function_start;
  int function_first_line;
  uint32_t function_line_pointer;
  int block_depth;
  char short_name[9];                          // the last eight-byte name
};

static coff_read_state rs;

// The size of the file being read, or -1 when it cannot be told.
static long file_size_of (zib_file *file, const char *name)
{
  long size = zib_file_size(file);
  struct stat status;
  if (size <= 0 && name && stat(name, &status) == 0)
    size = long(status.st_size);
  return size > 0 ? size : -1;
}

static uint64_t text_offset () { return rs.offsets ? rs.offsets->offsets[0] : 0; }

static coff_reader_info *reader_info (objfile *o)
{
  return static_cast<coff_reader_info *>(o->format_state);
}

// ---- Reading entries and names ------------------------------------------------------------

static const char *string_at (uint32_t offset, int symbol_number)
{
  if (rs.strings && offset >= 4 && offset < rs.strings_length)
    return rs.strings + offset;
  report_complaint(&bad_string_offset, offset, symbol_number);
  return "";
}

// The name of a raw entry, valid until the next call.
static const char *coff_symbol_name (const zib_coff_syment *raw, int symbol_number)
{
  if (raw->name_in_table)
    return string_at(raw->name_offset, symbol_number);
  std::memcpy(rs.short_name, raw->name, 8);
  rs.short_name[8] = 0;
  return rs.short_name;
}

// The file name of a file symbol's auxiliary entry: the text after its last '/'.
static std::string coff_file_name_from_aux (const zib_coff_auxent *aux, int symbol_number)
{
  std::string name;
  if (aux->file_name_in_table)
    name = string_at(aux->file_name_offset, symbol_number);
  else
    name.assign(aux->file_name, strnlen(aux->file_name, 14));
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

static bool is_external_class (int c) { return c == 2 || c == 130 || c == 150; }
static bool is_static_function_class (int c) { return c == 3 || c == 131 || c == 151; }
static bool is_tag_class (int c) { return c == 10 || c == 12 || c == 15; }

static unsigned first_derived (unsigned word)
{
  return (word & rs.derived_mask) >> rs.derived_shift;
}
constexpr unsigned DERIVED_POINTER = 1, DERIVED_FUNCTION = 2, DERIVED_ARRAY = 3;   // 0: none

// The first of the file's sections with COFF section number "number", or null.
static zib_section *section_by_number (int number)
{
  if (number <= 0)
    return nullptr;
  if (static_cast<uint32_t>(number) < rs.section_limit)
    return rs.sections[number];
  for (zib_section *s = rs.file->sections; s; s = s->next)
    if (s->target_index == static_cast<uint32_t>(number))
      return s;
  return nullptr;
}

// Every symbol asks for its section by number: a table of the numbers up to the section
// count saves walking the list each time, which costs the more the more sections a
// large program has.  Other numbers (none in a well-formed file) still walk the list.
static void coff_number_sections ()
{
  uint32_t count = 0;
  for (zib_section *s = rs.file->sections; s; s = s->next)
    count++;
  rs.section_limit = count + 1;
  rs.sections = static_cast<zib_section **>(checked_alloc(rs.section_limit * sizeof(zib_section *)));
  std::fill(rs.sections, rs.sections + rs.section_limit, nullptr);
  for (zib_section *s = rs.file->sections; s; s = s->next)
    if (s->target_index > 0 && s->target_index < rs.section_limit && !rs.sections[s->target_index])
      rs.sections[s->target_index] = s;
}

// The relocation kind of a COFF section number: 0 text, 1 data, 2 bss, -1 none.
static int coff_symbol_section_kind (int number)
{
  zib_section *s = section_by_number(number);
  if (!s)
    return -1;
  if (s->flags & ZIB_SEC_CODE)
    return 0;
  if (s->flags & (ZIB_SEC_LOAD | ZIB_SEC_DATA))
    return 1;
  if (s->flags & ZIB_SEC_ALLOC)
    return 2;
  return -1;
}

// Starts reading symbol entries at the file's current position, the start of the table.
static void coff_window_begin ()
{
  rs.window = static_cast<uint8_t *>(checked_alloc(SYMBOL_WINDOW_SIZE));
  rs.window_fill = rs.window_next = 0;
  rs.table_left = uint64_t(rs.symbol_count) * rs.symbol_size;
}

// The next "size" bytes of the symbol table, or null (what there was is passed) when the
// file ends before them.  Reading one entry at a time costs a library call per entry, so
// the window reads ahead as much of the table as it holds: bytes that the reader, which
// goes through the whole table, reads in any case.  Past the table's counted entries (the
// auxiliary entries of a last entry that claims more than the table holds) it reads one
// entry at a time, as before, so the bytes read and the errors met are the same.
static const uint8_t *coff_window_take (size_t size)
{
  if (rs.window_fill - rs.window_next < size)
    {
      size_t kept = rs.window_fill - rs.window_next;
      std::memmove(rs.window, rs.window + rs.window_next, kept);
      rs.window_fill = kept;
      rs.window_next = 0;
      size_t wanted = size - kept;
      size_t ahead = std::max(wanted, size_t(std::min<uint64_t>(SYMBOL_WINDOW_SIZE - kept, rs.table_left)));
      size_t got = zib_read_bytes(rs.window + kept, 1, ahead, rs.file);
      rs.window_fill += got;
      rs.table_left -= std::min<uint64_t>(got, rs.table_left);
      if (rs.window_fill < size)
        {
          rs.window_next = rs.window_fill;
          return nullptr;
        }
    }
  const uint8_t *bytes = rs.window + rs.window_next;
  rs.window_next += size;
  return bytes;
}

// Reads the next entry into "view", "raw" and "aux" (its first auxiliary entry); false at
// the end of the file's data.
static bool coff_next_symbol (coff_symbol_view *view, zib_coff_syment *raw, zib_coff_auxent *aux)
{
  view->symbol_number = static_cast<int>(rs.current_symbol);
  const uint8_t *entry = coff_window_take(rs.symbol_size);
  if (!entry)
    return false;
  rs.backend->decode_symbol(rs.file, entry, raw);
  *aux = {};
  unsigned count = raw->aux_count;
  for (unsigned i = 0; i < count; i++)
    {
      const uint8_t *place = coff_window_take(rs.aux_size);
      if (!place)
        return false;
      if (i == 0)
        rs.backend->decode_aux(rs.file, place, raw->type, raw->storage_class, 0, count, aux);
    }
  view->name = coff_symbol_name(raw, view->symbol_number);
  view->aux_count = static_cast<int>(count);
  view->value = raw->value;
  view->storage_class = raw->storage_class;
  view->section_number = raw->section_number;
  view->type_word = (raw->type & (rs.type_mask | rs.derived_mask)) ? raw->type : 0;
  rs.current_symbol += 1 + count;
  static const int pe_classes[] = { 2, 3, 6, 100, 101, 104, 105, 130, 131, 134, 150, 151, 255 };
  if (rs.pe && view->section_number != 0)
    for (int c : pe_classes)
      if (c == view->storage_class)
        if (zib_section *s = section_by_number(view->section_number))
          view->value += s->vma;
  return true;
}

// ---- Line numbers ---------------------------------------------------------------------------

static void free_line_area ()
{
  std::free(rs.line_area);
  rs.line_area = nullptr;
}

// Loads "size" bytes of line numbers from "position": 0, or -1 when they cannot be read.
static int coff_load_line_area (uint32_t position, uint32_t size)
{
  free_line_area();
  rs.line_area_start = position;
  rs.line_area_size = size;
  if (size == 0)
    return 0;
  long file_size = file_size_of(rs.file, rs.objfile->name);
  if (file_size >= 0 && uint64_t(position) + size > uint64_t(file_size))
    return -1;
  if (zib_seek_file(rs.file, position, 0) != 0)
    return -1;
  rs.line_area = static_cast<uint8_t *>(checked_alloc(size_t(size) + rs.line_size));
  if (zib_read_bytes(rs.line_area, 1, size, rs.file) != size)
    return -1;
  std::memset(rs.line_area + size, 0, rs.line_size);
  return 0;
}

static void free_string_table ()
{
  std::free(rs.strings);
  rs.strings = nullptr;
  rs.strings_length = 0;
}

// Loads the string table at "position": 0, or -1 when it cannot be read.
static int coff_load_string_table (uint32_t position)
{
  free_string_table();
  if (position == 0)
    return 0;
  if (zib_seek_file(rs.file, position, 0) != 0)
    return -1;
  uint8_t word[4];
  if (zib_read_bytes(word, 1, 4, rs.file) != 4)
    return 0;
  uint32_t length = rs.file->vector->header_fetch_u32(word);
  if (length < 4)
    return 0;
  long file_size = file_size_of(rs.file, rs.objfile->name);
  if (file_size >= 0 && uint64_t(position) + length > uint64_t(file_size))
    return -1;
  rs.strings = static_cast<char *>(checked_alloc(length));
  std::memcpy(rs.strings, word, 4);
  rs.strings_length = length;
  if (length > 4
      && (zib_read_bytes(rs.strings + 4, 1, length - 4, rs.file) != length - 4
          || rs.strings[length - 1] != 0))
    return -1;
  return 0;
}

static void coff_line_vector_add (int line, uint64_t pc)
{
  if (!rs.lines)
    return;
  if (rs.lines->entry_count + 2 >= rs.lines_capacity)
    {
      rs.lines_capacity *= 2;
      rs.lines = static_cast<pending_line_vector *>(checked_realloc(
        rs.lines, sizeof(pending_line_vector) + size_t(rs.lines_capacity) * sizeof(line_table_entry)));
    }
  rs.lines->entries[rs.lines->entry_count++] = { line, pc };
}

// Enters the lines of one function: the entries after its first one (which names the
// function), up to a zero line or one above "last_line".
static void coff_function_lines (uint32_t pointer, int first_line, uint32_t last_line)
{
  if (!rs.line_area)
    return;
  uint64_t offset;
  if (pointer < rs.line_area_start)
    {
      report_complaint(&line_pointer_low, static_cast<int>(pointer));
      if (pointer > rs.line_area_size)
        return;
      offset = pointer;
    }
  else
    offset = pointer - rs.line_area_start;
  if (offset >= rs.line_area_size)
    return;
  // The zeroed entry after the area ends every walk inside the buffer.
  for (offset += rs.line_size; offset + rs.line_size <= uint64_t(rs.line_area_size) + rs.line_size;
       offset += rs.line_size)
    {
      zib_coff_line_entry entry;
      rs.backend->decode_line(rs.file, rs.line_area + offset, &entry);
      if (entry.line == 0 || entry.line > last_line)
        break;
      coff_line_vector_add(first_line + static_cast<int>(entry.line) - 1,
                           entry.index_or_address + text_offset());
    }
}

// ---- Symtabs --------------------------------------------------------------------------------

static void drop_line_vector ()
{
  std::free(rs.lines);
  rs.lines = nullptr;
  rs.lines_capacity = -1;
}

// Gives back the nodes of a pending list whose symbols no block will take (the symbols
// stay on the objfile's arena).
static void drop_pending (pending_list **list)
{
  while (*list)
    {
      pending_list *next = (*list)->next;
      std::free(*list);
      *list = next;
    }
}

// Closes the contexts a bad table left open above the outermost one, so that the end of
// the compilation finds at most one and no pending symbols are lost.
static void close_extra_contexts ()
{
  while (context_depth > 1)
    {
      builder_context *c = context_stack_pop();
      make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start,
                              std::max(c->start, rs.file_end), rs.objfile);
      local_pending = c->saved_locals;
    }
}

// Forgets the contexts still open (a function without its ".ef" when a new symtab opens
// or the table ends), keeping their pending symbols for the builder to free.
static void abandon_contexts ()
{
  while (context_depth > 0)
    {
      builder_context *c = context_stack_pop();
      drop_pending(&local_pending);
      local_pending = c->saved_locals;
    }
}

static void coff_symtab_open (const char *name)
{
  // What a symtab that was never given its file left pending has no file to go to.
  abandon_contexts();
  drop_pending(&file_pending);
  drop_pending(&global_pending);
  pending_blocks_reset();
  symtab_build_begin(name, nullptr, 0);
  symtab_set_debug_format("COFF");
  drop_line_vector();
  rs.lines_capacity = LINE_VECTOR_START;
  rs.lines = static_cast<pending_line_vector *>(
    checked_alloc(sizeof(pending_line_vector) + size_t(rs.lines_capacity) * sizeof(line_table_entry)));
  rs.lines->entry_count = 0;
  rs.code_low = UINT64_MAX;
  rs.code_high = 0;
}

static void set_name (char **place, const char *name)
{
  char *copy = copy_string(name);
  std::free(*place);
  *place = copy;
}

static void coff_symtab_set_range (const char *name, uint64_t start, uint64_t length)
{
  set_name(&rs.file_name, name);
  rs.file_current = true;
  rs.file_start = start;
  rs.file_end = start + length;
  objfile *o = rs.objfile;
  if (o->entry_point != UINT64_MAX && o->entry_point >= rs.file_start && o->entry_point < rs.file_end)
    {
      o->entry_file_start = rs.file_start;
      o->entry_file_end = rs.file_end;
    }
}

static void coff_symtab_close ()
{
  // A file whose part of the text was not given spans its functions, so that their
  // blocks lie inside its file and global blocks.
  if (rs.file_end <= rs.file_start && rs.code_low <= rs.code_high)
    {
      rs.file_start = rs.code_low;
      rs.file_end = rs.code_high;
    }
  unit_start_address = rs.file_start;
  if (pending_source_file *f = pending_source_files)
    {
      // The file's symtab is named after the file, whose name may have come only after
      // the symtab was opened (the first file of the table).
      const char *name = rs.file_name ? rs.file_name : "";
      if (!f->name || std::strcmp(f->name, name) != 0)
        {
          std::free(f->name);
          f->name = copy_string(name);
          f->language = language_for_file_suffix(name);
          unit_source_name = f->name;
        }
      std::free(f->lines);
      f->lines = rs.lines;
      f->capacity = rs.lines_capacity;
      if (rs.lines && rs.lines->entry_count > 0)
        have_line_numbers = 1;
      rs.lines = nullptr;
    }
  close_extra_contexts();
  symtab *s = end_symtab(rs.file_end, rs.objfile, 0);
  if (s)
    file_symtabs_replaced_stub(s->file_name);
  drop_line_vector();
  rs.file_current = false;
}

// ---- Types ----------------------------------------------------------------------------------

static type_node **coff_type_slot (uint32_t index)
{
  if (index >= rs.type_vector_length)
    {
      uint32_t old = rs.type_vector_length;
      uint32_t length = old * 2;
      if (length <= index)
        length = index * 2;
      rs.type_vector = static_cast<type_node **>(
        checked_realloc(rs.type_vector, size_t(length) * sizeof(type_node *)));
      std::memset(rs.type_vector + old, 0, size_t(length - old) * sizeof(type_node *));
      rs.type_vector_length = length;
    }
  return &rs.type_vector[index];
}

static type_node *coff_type_for_index (uint32_t index)
{
  type_node **slot = coff_type_slot(index);
  if (!*slot)
    *slot = new_type_record(rs.objfile);
  return *slot;
}

static type_node *fundamental (int id)
{
  return fundamental_type_for_objfile(rs.objfile, id);
}

// A copy of "name" less the format's symbol prefix character, on the objfile's arena.
static const char *arena_name (const char *name, arena *a)
{
  char prefix = rs.file->vector->symbol_prefix_char;
  if (prefix && name[0] == prefix)
    name++;
  return arena_copy_string(a, name);
}

static type_node *coff_type_from_word (coff_symbol_view *view, unsigned word, zib_coff_auxent *aux);

static void store_fields (type_node *type, const std::vector<type_field> &fields)
{
  type->nfields = static_cast<int16_t>(fields.size());
  type->fields = nullptr;
  if (fields.empty())
    return;
  type->fields = static_cast<type_field *>(type_alloc(type, fields.size() * sizeof(type_field)));
  std::memcpy(type->fields, fields.data(), fields.size() * sizeof(type_field));
}

static bool before_end (uint32_t last_symbol)
{
  return rs.current_symbol < last_symbol && rs.current_symbol < rs.symbol_count;
}

// A struct (or union) definition: the member entries after the tag, up to its ".eos".
static type_node *coff_struct_type (uint32_t index, int length, uint32_t last_symbol)
{
  type_node *type = coff_type_for_index(index);
  type->code = TYPE_CODE_STRUCT;
  type->type_specific.cplus_stuff = &shared_empty_cplus_part;
  type->length = length;
  std::vector<type_field> fields;
  coff_symbol_view view;
  zib_coff_syment raw;
  zib_coff_auxent aux;
  while (before_end(last_symbol) && coff_next_symbol(&view, &raw, &aux))
    {
      if (view.storage_class == 102)
        break;
      if (view.storage_class != 8 && view.storage_class != 11 && view.storage_class != 18)
        continue;
      const char *name = arena_name(view.name, &rs.objfile->type_arena);
      type_node *member = coff_type_from_word(&view, view.type_word, &aux);
      if (view.storage_class == 18)
        fields.push_back({ static_cast<int32_t>(view.value), aux.size, member, name });
      else
        fields.push_back({ static_cast<int32_t>(8 * view.value), 0, member, name });
    }
  store_fields(type, fields);
  return type;
}

static pending_list **enum_target_list ()
{
  return inside_function ? &local_pending : &file_pending;
}

// An enum definition: the member entries after the tag become constants of the scope.
static type_node *coff_enum_type (uint32_t index, int length, uint32_t last_symbol)
{
  type_node *type = coff_type_for_index(index);
  pending_list **list = enum_target_list();
  pending_list *old_block = *list;
  int old_count = old_block ? old_block->symbol_count : 0;
  coff_symbol_view view;
  zib_coff_syment raw;
  zib_coff_auxent aux;
  while (before_end(last_symbol) && coff_next_symbol(&view, &raw, &aux))
    {
      if (view.storage_class == 102)
        break;
      if (view.storage_class != 16)
        continue;
      auto *s = static_cast<symbol *>(arena_alloc(&rs.objfile->symbol_arena, sizeof(symbol)));
      std::memset(s, 0, sizeof *s);
      s->name = arena_name(view.name, &rs.objfile->symbol_arena);
      s->address_class = LOC_CONSTANT_INT;
      s->name_space = NAMESPACE_VARIABLE;
      s->value.integer = static_cast<int32_t>(view.value);
      s->section_index = -1;
      rs.objfile->stats.symbols++;
      pending_symbol_add(s, list);
    }
  type->length = length > 0 ? length : 4;
  type->code = TYPE_CODE_ENUM;
  std::vector<type_field> fields;
  bool negative = false;
  for (pending_list *p = *list; p; p = p->next)
    {
      int first = p == old_block ? old_count : 0;
      for (int i = first; i < p->symbol_count; i++)
        {
          symbol *s = p->symbols[i];
          s->type = type;
          fields.push_back({ static_cast<int32_t>(s->value.integer), 0, nullptr, s->name });
          negative = negative || s->value.integer < 0;
        }
      if (p == old_block)
        break;
    }
  store_fields(type, fields);
  if (!negative)
    type->flags |= TYPE_FLAG_UNSIGNED;
  return type;
}

// The empty type a struct, union or enum without its definition entries gets.
static type_node *empty_aggregate (uint32_t index, type_code code)
{
  type_node *type = coff_type_for_index(index);
  type->code = code;
  type->name = nullptr;
  type->tagname = nullptr;
  type->length = 0;
  type->nfields = 0;
  type->fields = nullptr;
  if (code == TYPE_CODE_STRUCT || code == TYPE_CODE_UNION)
    type->type_specific.cplus_stuff = &shared_empty_cplus_part;
  return type;
}

static type_node *coff_base_type (coff_symbol_view *view, unsigned base, zib_coff_auxent *aux)
{
  bool long_long = view->storage_class == 18 && aux->size > 32;
  switch (base)
    {
    case 0: case 1: return fundamental(FUND_VOID);
    case 2: return fundamental(FUND_CHAR);
    case 3: return fundamental(FUND_SHORT);
    case 4: return fundamental(FUND_INT);
    case 5: return fundamental(long_long ? FUND_LONG_LONG : FUND_LONG);
    case 6: return fundamental(FUND_FLOAT);
    case 7: return fundamental(FUND_DOUBLE);
    case 8: case 9: case 10:
      {
        uint32_t index = static_cast<uint32_t>(view->symbol_number);
        type_code code = base == 8 ? TYPE_CODE_STRUCT : base == 9 ? TYPE_CODE_UNION : TYPE_CODE_ENUM;
        if (view->aux_count != 1)
          return empty_aggregate(index, code);
        if (base == 10)
          return coff_enum_type(index, aux->size, aux->end_index);
        type_node *type = coff_struct_type(index, aux->size, aux->end_index);
        type->code = code;
        return type;
      }
    case 12: return fundamental(FUND_UNSIGNED_CHAR);
    case 13: return fundamental(FUND_UNSIGNED_SHORT);
    case 14: return fundamental(FUND_UNSIGNED_INT);
    case 15: return fundamental(long_long ? FUND_UNSIGNED_LONG_LONG : FUND_UNSIGNED_LONG);
    case 16: return fundamental(FUND_LONG_DOUBLE);
    default:
      report_complaint(&unexpected_type, view->name);
      return fundamental(FUND_VOID);
    }
}

// The type of a type word; null for a word whose first derived slot is empty while higher
// slots are not.
static type_node *coff_type_from_word (coff_symbol_view *view, unsigned word, zib_coff_auxent *aux)
{
  if (word & ~rs.type_mask)
    {
      unsigned inner = ((word >> rs.derived_step) & ~rs.type_mask) | (word & rs.type_mask);
      switch (first_derived(word))
        {
        case DERIVED_POINTER:
          if (type_node *target = coff_type_from_word(view, inner, aux))
            return pointer_type_to(target);
          return nullptr;
        case DERIVED_FUNCTION:
          if (type_node *result = coff_type_from_word(view, inner, aux))
            return function_type_returning(result);
          return nullptr;
        case DERIVED_ARRAY:
          {
            if (aux->tag_index == 0)
              view->aux_count = 0;
            int n = aux->dimensions[0];
            for (int i = 0; i < 3; i++)
              aux->dimensions[i] = aux->dimensions[i + 1];
            aux->dimensions[3] = 0;
            type_node *element = coff_type_from_word(view, inner, aux);
            if (!element)
              return nullptr;
            type_node *range = type_new_range(nullptr, fundamental(FUND_INT), 0, n - 1);
            return type_new_array(nullptr, element, range);
          }
        default:
          return nullptr;
        }
    }
  if (view->aux_count > 0 && aux->tag_index != 0)
    {
      // A tag index names an entry of this table; anything else is not followed.
      if (!is_tag_class(view->storage_class) && static_cast<int32_t>(aux->tag_index) >= 0
          && aux->tag_index < rs.symbol_count)
        return coff_type_for_index(aux->tag_index);
      report_complaint(&bad_tagndx, view->name);
    }
  return coff_base_type(view, word & rs.type_mask, aux);
}

static type_node *coff_function_return_type (coff_symbol_view *view, unsigned word, zib_coff_auxent *aux)
{
  if (aux->tag_index == 0)
    view->aux_count = 0;
  unsigned inner = ((word >> rs.derived_step) & ~rs.type_mask) | (word & rs.type_mask);
  return coff_type_from_word(view, inner, aux);
}

// A copy of "text" that lives as long as "type".
static const char *type_text (const type_node *type, const char *text)
{
  return type->objfile ? arena_copy_string(&type->objfile->type_arena, text) : copy_string(text);
}

// Gives "type" (of an objfile) a copy of "source"'s complete definition.
static void coff_copy_complete_type (type_node *type, const type_node *source)
{
  type->length = source->length;
  type->nfields = source->nfields;
  type->fields = nullptr;
  if (source->nfields > 0)
    {
      size_t size = size_t(source->nfields) * sizeof(type_field);
      type->fields = static_cast<type_field *>(type_alloc(type, size));
      std::memcpy(type->fields, source->fields, size);
    }
  if (source->name)
    type->name = type_text(type, source->name);
}

static void coff_resolve_opaque_types (symtab *s)
{
  if (!s->blocks || s->blocks->block_count <= STATIC_BLOCK)
    return;
  block *b = s->blocks->blocks[STATIC_BLOCK];
  for (int i = b->symbol_count - 1; i >= 0; i--)
    {
      symbol *complete = b->symbols[i];
      if (complete->address_class != LOC_TYPE || complete->name_space != NAMESPACE_VARIABLE
          || !complete->type || complete->type->code != TYPE_CODE_PTR
          || !complete->type->target_type || complete->type->target_type->length == 0)
        continue;
      int bucket = symbol_name_hash(complete->name);
      for (opaque_node **link = &rs.opaque[bucket]; *link;)
        {
          opaque_node *n = *link;
          const char *name = n->typedef_symbol->name;
          if (std::strcmp(name, complete->name) != 0)
            {
              link = &n->next;
              continue;
            }
          *link = n->next;
          coff_copy_complete_type(n->typedef_symbol->type->target_type,
                                  complete->type->target_type);
          std::free(n);
        }
    }
}

// ---- Making symbols -------------------------------------------------------------------------

static bool is_integer_shorter_than_int (const type_node *type)
{
  return type && type->code == TYPE_CODE_INT && type->length < fundamental(FUND_INT)->length;
}

static void add_opaque (symbol *s)
{
  auto *n = static_cast<opaque_node *>(checked_alloc(sizeof(opaque_node)));
  int bucket = symbol_name_hash(s->name);
  n->typedef_symbol = s;
  n->next = rs.opaque[bucket];
  rs.opaque[bucket] = n;
}

static symbol *coff_make_symbol (coff_symbol_view *view, zib_coff_auxent *aux)
{
  objfile *o = rs.objfile;
  auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
  std::memset(s, 0, sizeof *s);
  s->name = arena_name(view->name, &o->symbol_arena);
  s->language = language_unknown;
  if (char *demangled = demangle_name(s->name, DEMANGLE_OPT_PARAMS | DEMANGLE_OPT_QUALIFIERS))
    {
      s->demangled_name = arena_copy_string(&o->symbol_arena, demangled);
      s->language = language_cplus;
      std::free(demangled);
    }
  else if (char *chill = symtab_hooks.chill_demangle_name ? symtab_hooks.chill_demangle_name(s->name)
                                                          : nullptr)
    {
      s->demangled_name = arena_copy_string(&o->symbol_arena, chill);
      s->language = language_chill;
      std::free(chill);
    }
  s->value.address = view->value;
  s->name_space = NAMESPACE_VARIABLE;
  s->section_index = static_cast<int16_t>(coff_symbol_section_kind(view->section_number));
  o->stats.symbols++;
  int sc = view->storage_class;

  if (first_derived(view->type_word) == DERIVED_FUNCTION)
    {
      s->value.address = view->value + text_offset();
      type_node *result = coff_function_return_type(view, view->type_word, aux);
      s->type = function_type_returning(result ? result : fundamental(FUND_VOID));
      s->address_class = LOC_FUNCTION;
      if (is_static_function_class(sc))
        pending_symbol_add(s, &file_pending);
      else if (is_external_class(sc))
        pending_symbol_add(s, &global_pending);
      return s;
    }

  s->type = coff_type_from_word(view, view->type_word, aux);
  switch (sc)
    {
    case 1:
      s->address_class = LOC_LOCAL;
      pending_symbol_add(s, &local_pending);
      break;
    case 2: case 130: case 150:
      s->address_class = LOC_STATIC;
      s->value.address = view->value + text_offset();
      pending_symbol_add(s, &global_pending);
      break;
    case 3: case 131: case 151:
      s->address_class = LOC_STATIC;
      s->value.address = view->value + text_offset();
      pending_symbol_add(s, inside_function ? &local_pending : &file_pending);
      break;
    case 4:
      s->address_class = LOC_REG;
      pending_symbol_add(s, &local_pending);
      break;
    case 9:
      s->address_class = LOC_ARG;
      // The file's own byte order, not the global one: "symbol-file" alone never sets
      // the latter from the file.
      if (rs.file->vector->data_byte_order != zib_little_endian
          && is_integer_shorter_than_int(s->type))
        {
          int int_length = fundamental(FUND_INT)->length;
          if (int_length > 0 && s->value.address % int_length == 0)
            s->value.address += int_length - s->type->length;
        }
      pending_symbol_add(s, &local_pending);
      break;
    case 17:
      s->address_class = LOC_REGPARM;
      if (is_integer_shorter_than_int(s->type))
        s->type = fundamental((s->type->flags & TYPE_FLAG_UNSIGNED) ? FUND_UNSIGNED_INT : FUND_INT);
      pending_symbol_add(s, &local_pending);
      break;
    case 13:
      s->address_class = LOC_TYPE;
      if (s->type && !s->type->name && s->type->code != TYPE_CODE_PTR
          && s->type->code != TYPE_CODE_FUNC)
        s->type->name = type_text(s->type, s->name);
      if (s->type && s->type->code == TYPE_CODE_PTR && s->type->target_type
          && s->type->target_type->length == 0 && s->type->target_type->code != TYPE_CODE_UNDEF)
        add_opaque(s);
      pending_symbol_add(s, &file_pending);
      break;
    case 10: case 12: case 15:
      s->address_class = LOC_TYPE;
      s->name_space = NAMESPACE_STRUCT;
      if (s->type && !s->type->tagname && s->name[0] != '~' && s->name[0] != '.')
        s->type->tagname = type_text(s->type, s->name);
      pending_symbol_add(s, &file_pending);
      break;
    default:
      break;
    }
  return s;
}

// ---- The symbol loop ------------------------------------------------------------------------

static bool is_compiler_label (const char *name)
{
  static const char *const prefixes[] = { "LI%", "LF%", "LC%", "LP%", "LPB%", "LBB%", "LBE%", "LPBX%" };
  if (name[0] != 'L')
    return false;
  for (const char *p : prefixes)
    if (std::strncmp(name, p, std::strlen(p)) == 0)
      return true;
  return false;
}

static void coff_msymbol_add (const char *name, uint64_t address, msymbol_kind kind,
                              uint64_t info, int section_index, zib_section *section)
{
  if (name[0] == '@')
    return;
  msymbol_record_full(name, address, kind, info, section_index, section, rs.objfile);
}

// A minimal symbol (and, when typed, a symbol) for an external or static entry.
static void coff_external_symbol (coff_symbol_view *view, zib_coff_auxent *aux)
{
  int sc = view->storage_class;
  bool external = is_external_class(sc);
  uint64_t address;
  int section_index;
  msymbol_kind kind;
  zib_section *section = nullptr;
  if (view->section_number == 0)
    {
      uint64_t resolved = 0;
      if (!symfile_hooks.target_lookup_symbol
          || symfile_hooks.target_lookup_symbol(view->name, &resolved) != 0)
        return;
      address = resolved;
      section_index = -2;
      kind = (sc == 2 || sc == 130) ? MSYM_BSS : MSYM_FILE_BSS;
    }
  else
    {
      section_index = coff_symbol_section_kind(view->section_number);
      section = section_by_number(view->section_number);
      address = view->value;
      if (external && section_index >= 0 && rs.offsets)
        address += rs.offsets->offsets[section_index];
      bool data_external = sc == 2 || sc == 130;
      switch (section_index)
        {
        case 0: kind = external ? MSYM_TEXT : MSYM_FILE_TEXT; break;
        case 1: case 2: kind = data_external ? MSYM_DATA : MSYM_FILE_DATA; break;
        default: kind = MSYM_UNKNOWN; break;
        }
    }
  coff_msymbol_add(view->name, address, kind, static_cast<uint64_t>(sc), section_index, section);
  if (view->type_word & (rs.type_mask | rs.derived_mask))
    {
      symbol *s = coff_make_symbol(view, aux);
      s->value.address = address;
      s->section_index = static_cast<int16_t>(section_index);
    }
}

static void coff_begin_function (coff_symbol_view *view, zib_coff_auxent *aux)
{
  inside_function = 1;
  if (view->aux_count != 1)
    report_complaint(&bf_no_aux, view->symbol_number);
  rs.function_first_line = aux->line;
  rs.block_depth = 0;
  builder_context *c = context_stack_push(0, rs.function_start);
  // The short-name buffer has been reused since the function's entry was read.
  rs.function_view.name = coff_symbol_name(&rs.function_raw, rs.function_view.symbol_number);
  c->function = coff_make_symbol(&rs.function_view, &rs.function_aux);
}

static void coff_end_function (coff_symbol_view *view, zib_coff_auxent *aux)
{
  if (context_depth == 0)
    {
      report_complaint(&ef_without_bf, view->symbol_number);
      inside_function = 0;
      return;
    }
  builder_context *c = context_stack_pop();
  if (context_depth > 0)
    {
      report_complaint(&ef_unmatched, view->symbol_number);
      inside_function = 0;
      drop_pending(&local_pending);
      local_pending = c->saved_locals;
      return;
    }
  uint32_t last_line = 2147483647;
  if (view->aux_count == 1)
    last_line = aux->line;
  else
    report_complaint(&ef_no_aux, view->symbol_number);
  int entries_before = rs.lines ? rs.lines->entry_count : 0;
  coff_function_lines(rs.function_line_pointer, rs.function_first_line, last_line);
  // A function whose line entries are missing (a table cut at its 65,535th entry) starts
  // at its ".bf" line, so that its pcs never take the lines of the function before.
  if (rs.lines && rs.lines->entry_count == entries_before && rs.function_first_line > 0)
    coff_line_vector_add(rs.function_first_line, c->start);
  uint64_t end = rs.function_view.value + rs.function_aux.function_size + text_offset();
  make_block_from_pending(c->function, &local_pending, c->saved_blocks, c->start, end, rs.objfile);
  rs.code_low = std::min(rs.code_low, c->start);
  rs.code_high = std::max(rs.code_high, end);
  local_pending = c->saved_locals;
  inside_function = 0;
}

static void coff_block_marker (coff_symbol_view *view)
{
  if (std::strcmp(view->name, ".bb") == 0)
    {
      context_stack_push(rs.block_depth + 1, view->value + text_offset());
      rs.block_depth++;
      return;
    }
  if (std::strcmp(view->name, ".eb") != 0)
    return;
  if (context_depth == 0)
    {
      report_complaint(&eb_without_bb, view->symbol_number);
      return;
    }
  builder_context *c = context_stack_pop();
  if (c->depth == rs.block_depth)
    {
      if (local_pending && context_depth > 0)
        make_block_from_pending(nullptr, &local_pending, c->saved_blocks, c->start,
                                view->value + text_offset(), rs.objfile);
      drop_pending(&local_pending);
      local_pending = c->saved_locals;
    }
  else
    {
      // The symbols pending when that context began have no block to go to.
      report_complaint(&eb_mismatched, static_cast<int>(rs.current_symbol));
      drop_pending(&c->saved_locals);
    }
  rs.block_depth--;
}

static void coff_dispatch (coff_symbol_view *view, zib_coff_auxent *aux, int *file_symbol_index,
                           bool *range_pending)
{
  int sc = view->storage_class;
  switch (sc)
    {
    case 103:
      {
        *file_symbol_index = static_cast<int>(view->value);
        std::string name = view->aux_count > 0 ? coff_file_name_from_aux(aux, view->symbol_number)
                                               : std::string();
        set_name(&rs.file_symbol_name, name.c_str());
        if (rs.file_current)
          {
            coff_symtab_close();
            coff_symtab_open(rs.file_symbol_name);
            // Current at once, with an empty range until its ".text" entry gives one: a
            // file without that entry still keeps its statics and types.
            coff_symtab_set_range(rs.file_symbol_name, 0, 0);
          }
        *range_pending = true;
        return;
      }
    case 3: case 6: case 131: case 134: case 151:
      if (view->name[0] == '.')
        {
          if (std::strcmp(view->name, ".text") == 0 && *range_pending)
            {
              coff_symtab_set_range(rs.file_symbol_name, view->value + text_offset(),
                                    aux->length);
              *range_pending = false;
            }
          return;
        }
      if (!(view->type_word & (rs.type_mask | rs.derived_mask)) && is_compiler_label(view->name))
        return;
      coff_external_symbol(view, aux);
      return;
    case 2: case 130: case 150:
      coff_external_symbol(view, aux);
      return;
    case 101:
      if (std::strcmp(view->name, ".bf") == 0)
        coff_begin_function(view, aux);
      else if (std::strcmp(view->name, ".ef") == 0)
        coff_end_function(view, aux);
      return;
    case 100:
      coff_block_marker(view);
      return;
    case 5: case 7: case 14: case 104: case 105: case 106: case 255:
      report_complaint(&bad_sclass, view->name);
      return;
    default:
      coff_make_symbol(view, aux);
      return;
    }
}

static void coff_read_symbol_table (uint32_t position)
{
  if (zib_seek_file(rs.file, 0, 0) != 0 || zib_seek_file(rs.file, position, 0) != 0)
    report_system_error(rs.objfile->name);
  coff_window_begin();
  std::memset(rs.opaque, 0, sizeof rs.opaque);
  rs.type_vector_length = 160;
  rs.type_vector = static_cast<type_node **>(std::calloc(rs.type_vector_length, sizeof(type_node *)));
  if (!rs.type_vector)
    report_out_of_memory(rs.type_vector_length * sizeof(type_node *));
  rs.file_current = false;
  set_name(&rs.file_symbol_name, "");
  // The first symtab is current, so that the first file symbol closes it (empty) and
  // opens the file's own.
  coff_symtab_open("");
  coff_symtab_set_range("", 0, 0);
  rs.current_symbol = 0;
  int file_symbol_index = -1;
  bool range_pending = false;

  coff_symbol_view view;
  zib_coff_syment raw;
  zib_coff_auxent aux;
  while (rs.current_symbol < rs.symbol_count)
    {
      poll_interrupt();
      if (on_busy_tick)
        on_busy_tick();
      if (!coff_next_symbol(&view, &raw, &aux))
        break;
      if (view.symbol_number == file_symbol_index && view.storage_class != 103)
        {
          if (rs.file_current)
            coff_symtab_close();
          coff_symtab_open("_globals_");
          coff_symtab_set_range("_globals_", 0, 0);
        }
      if (!rs.file_current && view.type_word && view.section_number == -2)
        coff_symtab_set_range(rs.file_symbol_name, 0, 0);
      if (first_derived(view.type_word) == DERIVED_FUNCTION && view.storage_class != 13)
        {
          uint64_t start = view.value + text_offset();
          coff_msymbol_add(view.name, start, MSYM_TEXT, static_cast<uint64_t>(view.storage_class), 0,
                           section_by_number(view.section_number));
          rs.function_view = view;
          rs.function_raw = raw;
          rs.function_aux = aux;
          rs.function_start = start;
          rs.function_line_pointer = aux.line_pointer;
          continue;
        }
      coff_dispatch(&view, &aux, &file_symbol_index, &range_pending);
    }
  if (rs.file_current)
    coff_symtab_close();
  abandon_contexts();
  for (symtab *s = rs.objfile->symtabs; s; s = s->next)
    coff_resolve_opaque_types(s);
}

// ---- The reader operations and the initialiser ----------------------------------------------

// Frees what one read holds (at its end, or on an error).
static void coff_read_cleanup (void *)
{
  std::free(rs.window);
  std::free(rs.sections);
  free_line_area();
  free_string_table();
  std::free(rs.type_vector);
  for (opaque_node *&head : rs.opaque)
    while (head)
      {
        opaque_node *next = head->next;
        std::free(head);
        head = next;
      }
  drop_line_vector();
  std::free(rs.file_name);
  std::free(rs.file_symbol_name);
  if (rs.objfile)
    if (coff_reader_info *info = reader_info(rs.objfile))
      while (coff_stab_section_node *n = info->stab_sections)
        {
          info->stab_sections = n->next;
          std::free(n);
        }
  rs = {};
  rs.lines_capacity = -1;
}

static void coff_note_line_area (zib_section *s, coff_reader_info *info)
{
  if (s->line_count == 0)
    return;
  if (s->lines_position < info->line_area_start || info->line_area_start == 0)
    info->line_area_start = s->lines_position;
  uint64_t end = uint64_t(s->lines_position) + uint64_t(s->line_count) * rs.line_size;
  if (end > info->line_area_end)
    info->line_area_end = static_cast<uint32_t>(end > UINT32_MAX ? UINT32_MAX : end);
}

static bool is_stab_section_name (const char *name)
{
  if (std::strncmp(name, ".stab", 5) != 0)
    return false;
  for (const char *p = name + 5; *p; p++)
    if (*p < '0' || *p > '9')
      return false;
  return true;
}

static void coff_note_section (zib_section *s, coff_reader_info *info)
{
  const char *name = s->name ? s->name : "";
  if (std::strcmp(name, ".text") == 0)
    {
      info->text_address = s->vma;
      info->text_size += s->size;
    }
  else if (std::strncmp(name, ".text", 5) == 0)
    info->text_size += s->size;
  else if (std::strcmp(name, ".stabstr") == 0)
    info->string_section = s;
  else if (is_stab_section_name(name))
    {
      auto *n = static_cast<coff_stab_section_node *>(checked_alloc(sizeof(coff_stab_section_node)));
      n->next = nullptr;
      n->section = s;
      coff_stab_section_node **tail = &info->stab_sections;
      while (*tail)
        tail = &(*tail)->next;
      *tail = n;
    }
}

static void coff_reader_new_objfile (objfile *) {}

static void coff_reader_init (objfile *o)
{
  stabs_reader_state_begin(o);
  auto *info = static_cast<coff_reader_info *>(arena_alloc(&o->psymbol_arena, sizeof(coff_reader_info)));
  std::memset(info, 0, sizeof *info);
  o->format_state = info;
  o->flags |= reordered;
  objfile_init_entry_info(o);
}

static void coff_reader_finish (objfile *o)
{
  // The record lives on the objfile's arena and goes with it.
  o->format_state = nullptr;
}

static void coff_reader_read (objfile *o, section_offset_table *offsets, int mainline)
{
  coff_reader_info *info = reader_info(o);
  if (!info)
    {
      coff_reader_init(o);
      info = reader_info(o);
    }
  auto *data = static_cast<zib_coff_data *>(o->file->format_data);
  const zib_coff_backend *backend = o->file->vector->backend;
  if (!data || !backend)
    report_error("\"%s\": not a COFF file", o->name);

  cleanup_mark mark = push_cleanup(coff_read_cleanup, nullptr);
  rs.objfile = o;
  rs.file = o->file;
  rs.backend = backend;
  rs.offsets = offsets;
  rs.lines_capacity = -1;
  rs.type_mask = data->type_mask;
  rs.derived_shift = data->derived_shift;
  rs.derived_mask = data->derived_mask;
  rs.derived_step = data->derived_step;
  rs.symbol_size = backend->symbol_entry_size;
  rs.aux_size = backend->aux_entry_size;
  rs.line_size = backend->line_entry_size;
  rs.pe = std::strncmp(o->file->vector->name, "pe", 2) == 0;
  coff_number_sections();
  uint32_t position = data->symbol_position;
  // A count beyond the file's end is cut to the entries the file holds.
  rs.symbol_count = data->raw_count;
  long file_size = file_size_of(o->file, o->name);
  if (file_size >= 0 && position <= uint64_t(file_size)
      && uint64_t(rs.symbol_count) * rs.symbol_size > uint64_t(file_size) - position)
    rs.symbol_count = static_cast<uint32_t>((uint64_t(file_size) - position) / rs.symbol_size);

  info->line_area_start = info->line_area_end = 0;
  for (zib_section *s = o->file->sections; s; s = s->next)
    coff_note_line_area(s, info);
  uint32_t area_size = info->line_area_end > info->line_area_start
                       ? info->line_area_end - info->line_area_start : 0;
  if (coff_load_line_area(info->line_area_start, area_size) < 0)
    report_error("\"%s\": error reading line numbers\n", o->name);
  uint64_t strings_position = uint64_t(position) + uint64_t(data->raw_count) * rs.symbol_size;
  if (position != 0
      && (strings_position > UINT32_MAX
          || coff_load_string_table(static_cast<uint32_t>(strings_position)) < 0))
    report_error("\"%s\": can't get string table", o->name);

  msymbol_collection_begin();
  push_cleanup(msymbol_collection_discard, nullptr);
  push_cleanup(builder_free_pendings, nullptr);
  if (position != 0)
    coff_read_symbol_table(position);

  for (symtab *s = o->symtabs; s; s = s->next)
    symtab_sort_large_blocks(s);
  msymbol_collection_install(o);

  for (zib_section *s = o->file->sections; s; s = s->next)
    coff_note_section(s, info);
  if (info->stab_sections && info->string_section)
    stabs_scan_coff_sections(o, offsets, mainline, info->text_address, info->text_size,
                             info->stab_sections, info->string_section->contents_position,
                             info->string_section->size);
  run_cleanups_to(mark);
}

static symbol_reader coff_reader = {
  .flavour         = zib_family_coff,
  .new_objfile     = coff_reader_new_objfile,
  .init            = coff_reader_init,
  .read            = coff_reader_read,
  .finish          = coff_reader_finish,
  .section_offsets = symfile_offsets_uniform,
  .next            = nullptr,
};

void coff_reader_module_init ()
{
  register_symbol_reader(&coff_reader);
}
