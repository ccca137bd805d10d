// zib/zib.h: the object-file library.
//
// One view of an object file, whatever its format: a `zib_file` with its `zib_section`
// list, symbols, relocations and an architecture.  Every format is one constant
// `zib_format_vector`; a file points at the vector of its format and every
// format-dependent operation is a call through it.
//
// The library never unwinds and never exits: every operation returns a failure value
// (false, null or -1) and leaves a `zib_error_code` behind (zib_last_error); callers turn
// that into an error of their own with zib_error_text.  Everything allocated for an open
// file lives in that file's pool and dies with it.
//
// Divisions of this header, in order:
//   basic types and constants (error codes, kinds, flag bits)
//   records: sections, symbols, relocations, architectures, files
//   the format vector and its fillers
//   file records, open and close, errors, the per-file pool          (file.cpp)
//   format lookup and identification                                   (format.cpp)
//   byte order and file I/O                                            (libzib.cpp)
//   the open-file cache                                                (cache.cpp)
//   sections, architectures, core files                                (section.cpp)
//   generic symbol services                                            (symbols.cpp)
//   SH COFF: records and operations                                    (coff-sh.cpp, coffgen.cpp)
//   S-records, Intel hex, raw binary, Tektronix hex                    (srec.cpp ...)
//   archives                                                           (archive.cpp)
//   relocation processing                                              (reloc.cpp)
//   hash tables, string tables and the generic linker                  (linker.cpp)
//   the nine format vectors
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct block_pool;
struct stat;

// ============================================================================================
// Basic types and constants
// ============================================================================================

// Addresses, sizes and file positions are 32-bit unsigned and wrap.
typedef uint32_t zib_vma;
typedef uint32_t zib_size;

enum zib_error_code : int {
  zib_ok = 0,                    // "No error"
  zib_err_syscall = 1,           // the C library's text for errno
  zib_err_bad_format_name = 2,   // "Invalid zib target"
  zib_err_wrong_format = 3,      // "File in wrong format"
  zib_err_bad_operation = 4,     // "Invalid operation"
  zib_err_out_of_memory = 5,     // "Memory exhausted"
  zib_err_no_symbols = 6,        // "No symbols"
  zib_err_no_archive_index = 7,  // "Archive has no index; run ranlib to add one"
  zib_err_archive_exhausted = 8, // "No more archived files"
  zib_err_bad_archive = 9,       // "Malformed archive"
  zib_err_unrecognized = 10,     // "File format not recognized"
  zib_err_ambiguous = 11,        // "File format is ambiguous"
  zib_err_no_contents = 12,      // "Section has no contents"
  zib_err_unrepresentable = 13,  // "Nonrepresentable section on output"
  zib_err_no_debug_section = 14, // "Symbol needs debug section which does not exist"
  zib_err_bad_value = 15,        // "Bad value"
  zib_err_truncated = 16,        // "File truncated"
  zib_err_too_big = 17,          // "File too big"
  zib_err_invalid_code = 18,     // "#<Invalid error code>"
};

enum zib_format_kind : int {
  zib_kind_unknown = 0,
  zib_kind_object = 1,
  zib_kind_archive = 2,
  zib_kind_core = 3,
};

enum zib_direction : int {
  zib_direction_none = 0,   // not backed by a file
  zib_direction_read = 1,
  zib_direction_write = 2,
  zib_direction_both = 3,   // read and write
};

// The family is also the symbol readers' flavour.  No vector of the nine has family 1,
// 3, 4, 6 or 12; their readers are reached through the test formats (zib/test_hooks.h).
enum zib_format_family : int {
  zib_family_none = 0,      // raw binary
  zib_family_aout = 1,      // stabs in a classic symbol table
  zib_family_coff = 2,
  zib_family_ecoff = 3,
  zib_family_elf = 4,
  zib_family_stabsect = 6,  // own symbol table, stabs in ".stab"/".stabstr"
  zib_family_os9k = 12,     // symbols in companion ".stb"/".dbg" files
  zib_family_tekhex = 8,
  zib_family_srec = 9,
  zib_family_ihex = 10,
};

enum zib_byte_order : int {
  zib_big_endian = 0,
  zib_little_endian = 1,
  zib_order_unknown = 2,    // not applicable
};

// File flag bits (`file_flags`).
constexpr uint32_t ZIB_HAS_RELOC = 0x1;
constexpr uint32_t ZIB_EXEC_P = 0x2;
constexpr uint32_t ZIB_HAS_LINENO = 0x4;
constexpr uint32_t ZIB_HAS_SYMS = 0x10;
constexpr uint32_t ZIB_HAS_LOCALS = 0x20;
constexpr uint32_t ZIB_D_PAGED = 0x100;           // set by the COFF reader together with ZIB_EXEC_P
constexpr uint32_t ZIB_TRADITIONAL_FORMAT = 0x400;
constexpr uint32_t ZIB_IN_MEMORY = 0x800;

// Section flag bits (`zib_section::flags`); the names are what section dumps print.
constexpr uint32_t ZIB_SEC_ALLOC = 0x1;
constexpr uint32_t ZIB_SEC_LOAD = 0x2;
constexpr uint32_t ZIB_SEC_RELOC = 0x4;
constexpr uint32_t ZIB_SEC_READONLY = 0x10;
constexpr uint32_t ZIB_SEC_CODE = 0x20;
constexpr uint32_t ZIB_SEC_DATA = 0x40;
constexpr uint32_t ZIB_SEC_ROM = 0x80;
constexpr uint32_t ZIB_SEC_CONSTRUCTOR = 0x100;
constexpr uint32_t ZIB_SEC_HAS_CONTENTS = 0x200;
constexpr uint32_t ZIB_SEC_NEVER_LOAD = 0x400;
constexpr uint32_t ZIB_SEC_COFF_SHARED_LIBRARY = 0x800;
constexpr uint32_t ZIB_SEC_IS_COMMON = 0x8000;
constexpr uint32_t ZIB_SEC_DEBUGGING = 0x10000;   // debugging information only
constexpr uint32_t ZIB_SEC_IN_MEMORY = 0x20000;   // contents held in `contents`; no printed name
constexpr uint32_t ZIB_SEC_EXCLUDE = 0x40000;     // left out of a link's output

// Section state bits (`zib_section::state`).
constexpr uint8_t ZIB_SEC_RELOCATION_DONE = 0x2;
constexpr uint8_t ZIB_SEC_LINKER_MARK = 0x4;      // an input section a link order names

// Symbol flag bits (`zib_symbol::flags`).
constexpr uint32_t ZIB_SYM_LOCAL = 0x1;
constexpr uint32_t ZIB_SYM_GLOBAL = 0x2;
constexpr uint32_t ZIB_SYM_DEBUGGING = 0x8;
constexpr uint32_t ZIB_SYM_FUNCTION = 0x10;
constexpr uint32_t ZIB_SYM_WEAK = 0x80;
constexpr uint32_t ZIB_SYM_SECTION = 0x100;
constexpr uint32_t ZIB_SYM_OLD_COMMON = 0x200;
constexpr uint32_t ZIB_SYM_KEEP_G = 0x400;        // set with 0x10 on COFF global functions
constexpr uint32_t ZIB_SYM_CONSTRUCTOR = 0x800;
constexpr uint32_t ZIB_SYM_WARNING = 0x1000;
constexpr uint32_t ZIB_SYM_INDIRECT = 0x2000;
constexpr uint32_t ZIB_SYM_FILE = 0x4000;
constexpr uint32_t ZIB_SYM_DYNAMIC = 0x8000;
constexpr uint32_t ZIB_SYM_OBJECT = 0x10000;

// ============================================================================================
// Records
// ============================================================================================

struct zib_file;
struct zib_section;
struct zib_symbol;
struct zib_format_vector;
struct zib_coff_backend;
struct zib_member_header;
// The linker's records (relocation processing, link hash tables, the COFF linker and SH
// relaxation) are declared here so that the format vectors can name them.
struct zib_link_info;
struct zib_link_hash_table;
struct zib_reloc_link_order;
struct zib_internal_reloc;
struct zib_stab_section_info;
struct zib_stab_info;
struct zib_coff_link_entry;
struct zib_coff_syment;
struct zib_link_hash_entry;

// One piece of an output section of a link: kind 0 none, 1 an input section, 2 a fill
// value, 3 data bytes, 4 a section relocation, 5 a symbol relocation.
enum zib_link_order_kind : int {
  zib_link_order_none = 0,
  zib_link_order_indirect = 1,
  zib_link_order_fill = 2,
  zib_link_order_data = 3,
  zib_link_order_section_reloc = 4,
  zib_link_order_symbol_reloc = 5,
};
struct zib_link_order {
  zib_link_order *next;
  zib_link_order_kind kind;
  zib_vma offset;                // in the output section
  zib_size size;
  union {
    zib_section *section;        // indirect
    uint32_t fill;               // fill (16-bit value)
    const uint8_t *data;         // data
    zib_reloc_link_order *reloc; // section or symbol relocation
  } u;
};

// One line-number entry of a section's table: the line and either an address relative to
// the section's vma or, for line 0, the function symbol that starts there.  A table ends
// with an entry of line 0 and no function.
struct zib_line_entry {
  uint32_t line;
  union {
    zib_vma address;
    zib_symbol *function;
  } u;
};

struct zib_section {
  const char *name;              // owned by whoever created it (readers: the pool)
  uint32_t index;                // section_count of the file at creation
  zib_section *next;             // next section of the file
  uint32_t flags;                // ZIB_SEC_* bits
  uint8_t state;                 // ZIB_SEC_RELOCATION_DONE
  zib_vma vma;                   // run-time address
  zib_vma lma;                   // load address
  zib_size relaxed_size;         // size after relaxation
  zib_size size;                 // raw size in bytes
  zib_vma output_offset;         // offset inside its output section (linking)
  zib_section *output_section;   // output section of a link; standard sections: themselves
  uint32_t alignment_power;
  struct zib_reloc *relocs;      // relocations read from the file
  struct zib_reloc **output_relocs; // relocation pointer array to write
  uint32_t reloc_count;
  uint32_t contents_position;    // file position of the contents (text formats: first record)
  uint32_t relocs_position;
  uint32_t lines_position;
  uint8_t *contents;             // in-memory contents (ZIB_SEC_IN_MEMORY)
  zib_line_entry *lines;         // decoded line-number table
  uint32_t line_count;
  uint32_t moving_lines_position; // running line-number position while symbols are written
  uint32_t target_index;         // the section's number in the file (COFF: 1-based)
  void *format_section_data;     // COFF: zib_coff_section_data; srec/ihex: decoded bytes
  struct zib_reloc *constructor_chain;
  zib_file *owner;
  zib_symbol *section_symbol;
  zib_symbol **section_symbol_slot;
  zib_link_order *link_order_head, *link_order_tail;
};

struct zib_symbol {
  zib_file *owner;
  const char *name;
  zib_vma value;                 // relative to the section (absolute for *ABS*, size for *COM*)
  uint32_t flags;                // ZIB_SYM_* bits
  zib_section *section;          // a section of the owner or a standard section
  // Free for the format (COFF writer: the output index); while a link adds symbols, the
  // symbol's link hash entry.  Wide enough for a pointer.
  uintptr_t format_word;
};

struct zib_symbol_summary {
  zib_vma value;                 // section address added; 0 for undefined symbols
  char class_letter;
  const char *name;
};

// One relocation rule (howto).
struct zib_reloc;
// An apply function's result is a zib_reloc_status; "message" receives the text of a
// dangerous relocation (it may be null when the caller wants none).
typedef int (*zib_reloc_apply_fn) (zib_file *file, zib_reloc *reloc, zib_symbol *symbol,
                                   uint8_t *data, zib_section *input_section,
                                   zib_file *output, const char **message);
struct zib_reloc_rule {
  uint32_t type;
  uint32_t right_shift;
  // 0 one byte, 1 two, 2 four, 3 nothing changed, 4 eight; -1 two and -2 four bytes with
  // the value negated.
  int32_t size_code;
  uint32_t bit_size;
  bool pc_relative;
  uint32_t bit_position;
  uint32_t overflow_check;       // 0 none, 1 bit-field, 2 signed, 3 unsigned
  zib_reloc_apply_fn apply;      // may be null
  const char *name;              // null for the empty rules
  bool partial_in_place;
  uint32_t source_mask;
  uint32_t destination_mask;
  bool pc_relative_offset;
};

// One relocation as handed out by read_relocs.
struct zib_reloc {
  zib_symbol **symbol_slot;      // slot holding the symbol pointer
  zib_vma address;               // relative to the section
  zib_vma addend;
  const zib_reloc_rule *rule;
};

struct zib_arch_record {
  uint32_t bits_per_word;
  uint32_t bits_per_address;
  uint32_t bits_per_byte;
  uint32_t arch;                 // 24 SH, 0 unknown
  uint32_t machine;              // SH: 0, 0x30, 0x3e, 0x40
  const char *arch_name;
  const char *printable_name;
  uint32_t section_alignment_power;
  bool is_default;               // taken when machine 0 is asked for
  const zib_arch_record *(*compatible) (const zib_arch_record *a, const zib_arch_record *b);
  bool (*name_matches) (const zib_arch_record *record, const char *text);
  const zib_arch_record *next;   // next record of the same architecture
};

constexpr uint32_t ZIB_ARCH_UNKNOWN = 0;
constexpr uint32_t ZIB_ARCH_SH = 24;
constexpr uint32_t ZIB_MACH_SH3 = 0x30;
constexpr uint32_t ZIB_MACH_SH3E = 0x3e;
constexpr uint32_t ZIB_MACH_SH4 = 0x40;

// In-memory file buffer (file flag ZIB_IN_MEMORY): the stream field points at one.
struct zib_memory_buffer {
  uint32_t size;
  uint8_t *data;
};

struct file_replacement;         // support/files.h

struct zib_file {
  const char *filename;          // as given by the caller (not copied, not freed)
  const zib_format_vector *vector;
  void *stream;                  // FILE*, null while the cache closed it; in-memory: buffer
  bool cacheable;                // the cache may close the stream and reopen it by name
  bool format_defaulted;         // the vector is the default one
  zib_file *cache_next, *cache_prev;
  uint32_t position;             // as the library knows it (members: relative to origin)
  bool opened_before;            // a file being written was created once
  file_replacement *replacement; // a file opened for writing by name: what replaces the
                                 // file of that name at the close; null otherwise
  bool mtime_known;
  int64_t mtime;
  zib_format_kind format_kind;
  zib_direction direction;
  uint32_t file_flags;           // ZIB_* file flag bits
  uint32_t origin;               // archive member: offset of its data in the archive
  bool output_begun;             // sections can no longer be added or resized
  zib_section *sections;         // creation order
  uint32_t section_count;
  zib_vma start_address;
  uint32_t symbol_count;
  zib_symbol **output_symbols;   // null-terminated array of symbols to write
  uint32_t output_symbol_capacity; // entries of output_symbols while a link appends to it
  const zib_arch_record *arch;
  zib_member_header *member_header;
  zib_file *archive;             // containing archive of a member
  zib_file *next_member, *first_member;
  bool has_symbol_map;
  zib_file *link_next;
  uint32_t archive_pass;
  void *format_data;             // format-private data
  void *user_data;               // free for the caller
  block_pool *pool;              // everything allocated for the file lives here
};

// ============================================================================================
// The format vector
// ============================================================================================

struct zib_symbol_map_entry {
  const char *name;              // points into the map's text
  uint32_t member_position;      // file offset of the defining member's header
};

// One entry of a symbol map being built for writing.
struct zib_map_build_entry {
  const char *name;
  zib_file *member;
  uint32_t name_offset;          // offset of the name in the string part
};

// A parsed archive member header (from the archive's pool).
struct zib_member_header {
  const char *raw;               // the raw 60-byte header below
  zib_size size;                 // contents size (an inline long name already subtracted)
  const char *name;              // the member's name
  char raw_header[60];
  // for plain and inline names, the name text and a NUL follow
};

struct zib_format_vector {
  const char *name;
  zib_format_family format_family;
  zib_byte_order data_byte_order;
  zib_byte_order header_byte_order;
  uint32_t allowed_file_flags;
  uint32_t allowed_section_flags;
  char symbol_prefix_char;       // '_' for COFF, 0 otherwise
  char archive_pad_char;         // '/' for COFF, blank otherwise
  uint16_t archive_name_limit;   // 15 for COFF, 16 otherwise

  // 1-18: fixed-width fetch and store in memory, data order then header order.
  uint64_t (*fetch_u64) (const uint8_t *p);
  int64_t (*fetch_s64) (const uint8_t *p);
  void (*store_64) (uint8_t *p, uint64_t value);
  uint32_t (*fetch_u32) (const uint8_t *p);
  int32_t (*fetch_s32) (const uint8_t *p);
  void (*store_32) (uint8_t *p, uint32_t value);
  uint32_t (*fetch_u16) (const uint8_t *p);
  int32_t (*fetch_s16) (const uint8_t *p);
  void (*store_16) (uint8_t *p, uint32_t value);
  uint64_t (*header_fetch_u64) (const uint8_t *p);
  int64_t (*header_fetch_s64) (const uint8_t *p);
  void (*header_store_64) (uint8_t *p, uint64_t value);
  uint32_t (*header_fetch_u32) (const uint8_t *p);
  int32_t (*header_fetch_s32) (const uint8_t *p);
  void (*header_store_32) (uint8_t *p, uint32_t value);
  uint32_t (*header_fetch_u16) (const uint8_t *p);
  int32_t (*header_fetch_s16) (const uint8_t *p);
  void (*header_store_16) (uint8_t *p, uint32_t value);

  // 19-22: recognize a file positioned at its start: the vector to adopt, or null.  Null
  // with zib_err_wrong_format means "not this format"; any other code is a hard failure.
  const zib_format_vector *(*recognize_unknown) (zib_file *file);
  const zib_format_vector *(*recognize_object) (zib_file *file);
  const zib_format_vector *(*recognize_archive) (zib_file *file);
  const zib_format_vector *(*recognize_core) (zib_file *file);
  // 23-26: make an empty file of that kind ready to be written.
  bool (*prepare_unknown) (zib_file *file);
  bool (*prepare_object) (zib_file *file);
  bool (*prepare_archive) (zib_file *file);
  bool (*prepare_core) (zib_file *file);
  // 27-30: write the whole file out (at close, for files not opened for reading).
  bool (*emit_unknown) (zib_file *file);
  bool (*emit_object) (zib_file *file);
  bool (*emit_archive) (zib_file *file);
  bool (*emit_core) (zib_file *file);
  // 31: release format resources before the record is freed.
  bool (*close_cleanup) (zib_file *file);
  // 32: drop cached data that can be read again.
  bool (*free_cached_data) (zib_file *file);
  // 33: called for every new section; false refuses the section.
  bool (*section_created) (zib_file *file, zib_section *section);
  // 34: copy count bytes of contents from offset.
  bool (*read_section_contents) (zib_file *file, zib_section *section, void *buffer,
                                 zib_size offset, zib_size count);
  // 35: map a window of contents; unsupported (aborts).
  bool (*read_section_window) (zib_file *file, zib_section *section, void *window,
                               zib_size offset, zib_size count);
  // 36-41: private data of files, sections and symbols.
  bool (*copy_private_file_data) (zib_file *input, zib_file *output);
  bool (*merge_private_file_data) (zib_file *input, zib_file *output);
  bool (*copy_private_section_data) (zib_file *input, zib_section *input_section,
                                     zib_file *output, zib_section *output_section);
  bool (*copy_private_symbol_data) (zib_file *input, zib_symbol *input_symbol,
                                    zib_file *output, zib_symbol *output_symbol);
  bool (*set_private_flags) (zib_file *file, uint32_t flags);
  bool (*print_private_data) (zib_file *file, FILE *stream);
  // 42-44: core files.
  const char *(*core_command_name) (zib_file *core);
  int (*core_signal_number) (zib_file *core);
  bool (*core_matches_exec) (zib_file *core, zib_file *executable);
  // 45-54: archives.
  bool (*read_armap) (zib_file *archive);
  bool (*read_long_names) (zib_file *archive);
  bool (*build_long_names) (zib_file *archive, char **table, zib_size *table_size);
  void (*shorten_member_name) (zib_file *archive, const char *path, char *name_field);
  bool (*emit_symbol_map) (zib_file *archive, zib_size long_names_size,
                           zib_map_build_entry *entries, uint32_t count,
                           zib_size string_bytes);
  zib_member_header *(*read_member_header) (zib_file *archive);
  zib_file *(*next_archived_file) (zib_file *archive, zib_file *previous);
  zib_file *(*archived_file_at_index) (zib_file *archive, uint32_t index);
  int (*stat_archived_file) (zib_file *member, struct stat *status);
  bool (*refresh_armap_time) (zib_file *archive);
  // 55-65: symbols.
  long (*symtab_bound) (zib_file *file);
  long (*read_symtab) (zib_file *file, zib_symbol **array);
  zib_symbol *(*new_symbol) (zib_file *file);
  void (*dump_symbol) (zib_file *file, FILE *stream, zib_symbol *symbol, int how);
  void (*symbol_summary) (zib_file *file, zib_symbol *symbol, zib_symbol_summary *summary);
  bool (*is_local_label) (zib_file *file, const char *name);
  zib_line_entry *(*symbol_lines) (zib_file *file, zib_symbol *symbol);
  bool (*find_line) (zib_file *file, zib_section *section, zib_symbol **symbols,
                     zib_vma offset, const char **file_name, const char **function_name,
                     unsigned *line);
  zib_symbol *(*new_debug_symbol) (zib_file *file);
  long (*read_compact_symbols) (zib_file *file, bool dynamic, void **array,
                                unsigned *element_size);
  zib_symbol *(*compact_to_symbol) (zib_file *file, bool dynamic, const void *element,
                                    zib_symbol *symbol);
  // 66-68: relocations.
  long (*relocs_bound) (zib_file *file, zib_section *section);
  long (*read_relocs) (zib_file *file, zib_section *section, zib_reloc **array,
                       zib_symbol **symbols);
  const zib_reloc_rule *(*reloc_rule_lookup) (zib_file *file, int code);
  // 69-71: writing.
  bool (*set_arch) (zib_file *file, uint32_t arch, uint32_t machine);
  bool (*write_section_contents) (zib_file *file, zib_section *section, const void *data,
                                  zib_size offset, zib_size count);
  int (*header_size) (zib_file *file, bool flag);
  // 72-76: relocation and linking.
  uint8_t *(*relocated_contents) (zib_file *output, zib_link_info *info,
                                  zib_link_order *order, uint8_t *buffer, bool relocatable,
                                  zib_symbol **symbols);
  bool (*relax) (zib_file *file, zib_section *section, zib_link_info *info, bool *again);
  zib_link_hash_table *(*link_table_create) (zib_file *file);
  bool (*link_add_symbols) (zib_file *file, zib_link_info *info);
  bool (*final_link) (zib_file *file, zib_link_info *info);
  // 77: split an oversized section; never supported.
  bool (*split_section) (zib_file *file, zib_section *section);
  // 78-81: dynamic symbols and relocations; never supported.
  long (*dynamic_symtab_bound) (zib_file *file);
  long (*read_dynamic_symtab) (zib_file *file, zib_symbol **array);
  long (*dynamic_relocs_bound) (zib_file *file);
  long (*read_dynamic_relocs) (zib_file *file, zib_reloc **array, zib_symbol **symbols);

  const zib_coff_backend *backend; // COFF vectors only, else null
};

void zib_record_error (zib_error_code code);

// Fillers for the operations a format does not support.  Each is a template so that one
// name fills slots of any signature (the slot's type picks the instance).
template <typename... A> bool zib_refuse_false (A...)
{ zib_record_error(zib_err_bad_operation); return false; }
template <typename... A> bool zib_succeed (A...) { return true; }
template <typename R, typename... A> R zib_refuse_null (A...)
{ zib_record_error(zib_err_bad_operation); return nullptr; }
template <typename R, typename... A> R zib_return_zero (A...) { return R(0); }
template <typename... A> long zib_refuse_minus_one (A...)
{ zib_record_error(zib_err_bad_operation); return -1; }
template <typename... A> void zib_do_nothing (A...) {}
template <typename R, typename... A> R zib_not_this_format (A...)
{ zib_record_error(zib_err_wrong_format); return nullptr; }
const char *zib_core_command_refused (zib_file *core);
int zib_core_signal_refused (zib_file *core);
bool zib_core_match_refused (zib_file *core, zib_file *executable);
bool zib_contents_window_abort (zib_file *file, zib_section *section, void *window,
                                zib_size offset, zib_size count);
bool zib_split_section_none (zib_file *file, zib_section *section);

// ============================================================================================
// File records, open and close, errors, the per-file pool (file.cpp)
// ============================================================================================

zib_error_code zib_last_error ();
// The message of "code": zib_err_syscall gives the C library's text for errno; codes
// above 18 give "#<Invalid error code>".  Translated through the "zib" catalog.
const char *zib_error_text (int code);
// Prints the current error on stderr, after "prefix: " when the prefix is not empty.
void zib_report_error (const char *prefix);

// The printf-like printer of every library message (default: stderr, after the program
// name and ": ", or "ZIB: ", with a newline added).
typedef void (*zib_printer_fn) (const char *format, ...);
zib_printer_fn zib_install_error_printer (zib_printer_fn printer);
zib_printer_fn zib_current_error_printer ();
void zib_name_error_program (const char *name);
// Prints "zib assertion fail MODULE:LINE" through the printer and returns.
void zib_assertion_failed (const char *module, int line);

// A message of the library: its English format and the translation last looked up.
struct zib_message_site {
  const char *english;
  const char *translated;
  unsigned seen_counter;
};
// The translated format of a message site (looked up again only after a catalog load).
const char *zib_translate (zib_message_site *site);
// Prints a library message through the printer: ZIB_MESSAGE("fmt", args...).
#define ZIB_MESSAGE(format, ...)                                                          \
  do {                                                                                    \
    static zib_message_site zib_message_site_here_ = { format, nullptr, 0 };              \
    zib_current_error_printer()(zib_translate(&zib_message_site_here_) __VA_OPT__(,)      \
                                __VA_ARGS__);                                             \
  } while (0)

zib_file *zib_new_file_record ();
zib_file *zib_new_member_record (zib_file *archive);
// Opens "name" for reading in the format "format_name" (null: KIVUTARGET or the default).
zib_file *zib_open_read (const char *name, const char *format_name);
zib_file *zib_open_descriptor (const char *name, const char *format_name, int fd);
zib_file *zib_open_stream (const char *name, const char *format_name, FILE *stream);
zib_file *zib_open_write (const char *name, const char *format_name);
zib_file *zib_create_empty (const char *name, zib_file *template_file);
// Writes a file opened for writing, releases the stream and frees the record.  False
// (with the record kept) when the write-out or the format's cleanup fails.
bool zib_close_file (zib_file *file);
bool zib_close_without_writing (zib_file *file);

long zib_relocs_bound (zib_file *file, zib_section *section);
long zib_read_relocs (zib_file *file, zib_section *section, zib_reloc **array,
                      zib_symbol **symbols);
void zib_set_output_relocs (zib_file *file, zib_section *section, zib_reloc **array,
                            uint32_t count);
bool zib_store_file_flags (zib_file *file, uint32_t flags);
bool zib_store_start_address (zib_file *file, zib_vma address);
int64_t zib_file_mtime (zib_file *file);
long zib_file_size (zib_file *file);
unsigned long zib_scan_number (const char *text, char **end, int base);
uint8_t *zib_get_relocated_contents (zib_file *output, zib_link_info *info,
                                     zib_link_order *order, uint8_t *buffer,
                                     bool relocatable, zib_symbol **symbols);
// Two words of the private data of ECOFF- and ELF-family files; 0 and nothing elsewhere.
uint32_t zib_ecoff_get_gp_size (zib_file *file);
bool zib_ecoff_set_gp_size (zib_file *file, uint32_t value);
uint32_t zib_elf_get_dt_needed (zib_file *file);
bool zib_elf_set_dt_needed (zib_file *file, uint32_t value);
bool zib_elf_record_assignment (zib_file *file, uint32_t a, uint32_t b, uint32_t c,
                                unsigned flag_bits, uint32_t count, const uint32_t *words);

void *zib_pool_alloc (zib_file *file, size_t size);
void *zib_pool_alloc_zeroed (zib_file *file, size_t size);
void zib_pool_release (zib_file *file, void *block);
void *zib_heap_alloc (size_t size);
void *zib_heap_alloc_zeroed (size_t size);
void *zib_heap_realloc (void *block, size_t size);

// ============================================================================================
// ELF family records
// ============================================================================================

// Every symbol an ELF-family file hands out (read_symtab, read_dynamic_symtab) is this
// record, so a reader of that family may look past the `zib_symbol`.
struct zib_elf_symbol {
  zib_symbol symbol;             // first
  uint32_t section_index;        // the symbol's section index as the file gives it
  uint32_t size;                 // the symbol's size
};

// Section indexes with a meaning of their own.  Symbols of the first three and of the
// absolute index lie in "*ABS*"; readers tell them apart by `section_index`.
constexpr uint32_t ZIB_ELF_INDEX_UNDEFINED = 0;
constexpr uint32_t ZIB_ELF_INDEX_BSS = 0xff00;     // small common data
constexpr uint32_t ZIB_ELF_INDEX_TEXT = 0xff01;
constexpr uint32_t ZIB_ELF_INDEX_DATA = 0xff02;
constexpr uint32_t ZIB_ELF_INDEX_ABS = 0xfff1;
constexpr uint32_t ZIB_ELF_INDEX_COMMON = 0xfff2;

struct mdebug_swap_ops;          // the ECOFF debugging-information reader's swap description

// The private data (`format_data`) of ECOFF- and ELF-family files begins with this
// record: the two words of the accessors above, then what the back end offers readers.
struct zib_elf_file_data {
  uint32_t gp_size;              // word 0 (zib_ecoff_get_gp_size)
  uint32_t dt_needed;            // word 1 (zib_elf_get_dt_needed)
  // How the tables of a ".mdebug" section are swapped in; null when the format has none.
  const mdebug_swap_ops *debug_swap;
};

// The private data of a flavour-1 file (`format_data`, the family record first): where its
// classic symbol table (stab entries of `entry_size` bytes, linker symbols among them) and
// its string table (a length word, the length word included, then the strings) lie.
struct zib_aout_file_data {
  uint32_t symbol_position;      // file position of the first entry
  uint32_t symbol_count;
  uint32_t entry_size;           // 12
  uint32_t string_position;      // file position of the length word; 0: no string table
  bool dynamic;                  // the file is linked dynamically (has dynamic symbols)
};

// ============================================================================================
// Format lookup and identification (format.cpp)
// ============================================================================================

// The nine vectors in list order and a null; its length plus one.
extern const zib_format_vector *const zib_format_list[];
extern const unsigned zib_format_list_size;
const zib_format_vector *zib_default_format ();

const zib_format_vector *zib_find_format (const char *name);
bool zib_set_default_format (const char *name);
const zib_format_vector *zib_choose_format (const char *name, zib_file *file);
const char **zib_format_name_list ();
bool zib_identify_format (zib_file *file, zib_format_kind kind);
// As zib_identify_format; on zib_err_ambiguous "*matching" is a heap array of the
// matching names (null-terminated) that the caller frees; otherwise it is set to null.
bool zib_identify_format_candidates (zib_file *file, zib_format_kind kind,
                                     const char ***matching);
bool zib_declare_format_kind (zib_file *file, zib_format_kind kind);

// ============================================================================================
// Byte order and file I/O (libzib.cpp)
// ============================================================================================

uint32_t zib_fetch_be16 (const uint8_t *p);
uint32_t zib_fetch_le16 (const uint8_t *p);
int32_t zib_fetch_be16_signed (const uint8_t *p);
int32_t zib_fetch_le16_signed (const uint8_t *p);
void zib_store_be16 (uint8_t *p, uint32_t value);
void zib_store_le16 (uint8_t *p, uint32_t value);
uint32_t zib_fetch_be32 (const uint8_t *p);
uint32_t zib_fetch_le32 (const uint8_t *p);
int32_t zib_fetch_be32_signed (const uint8_t *p);
int32_t zib_fetch_le32_signed (const uint8_t *p);
void zib_store_be32 (uint8_t *p, uint32_t value);
void zib_store_le32 (uint8_t *p, uint32_t value);
uint64_t zib_fetch_be64 (const uint8_t *p);
uint64_t zib_fetch_le64 (const uint8_t *p);
int64_t zib_fetch_be64_signed (const uint8_t *p);
int64_t zib_fetch_le64_signed (const uint8_t *p);
void zib_store_be64 (uint8_t *p, uint64_t value);
void zib_store_le64 (uint8_t *p, uint64_t value);

size_t zib_read_bytes (void *buffer, size_t size, size_t count, zib_file *file);
size_t zib_write_bytes (const void *data, size_t size, size_t count, zib_file *file);
void zib_write_be32_word (zib_file *file, uint32_t value);
uint32_t zib_file_position (zib_file *file);
// Whence 0 absolute, 1 relative.  0 or -1.
int zib_seek_file (zib_file *file, int64_t offset, int whence);
int zib_flush_file (zib_file *file);
int zib_stat_file (zib_file *file, struct stat *status);

bool zib_read_contents_from_file (zib_file *file, zib_section *section, void *buffer,
                                  zib_size offset, zib_size count);
bool zib_write_contents_to_file (zib_file *file, zib_section *section, const void *data,
                                 zib_size offset, zib_size count);
unsigned zib_log2_ceiling (uint32_t value);
bool zib_local_label_test (zib_file *file, const char *name);
void zib_clear_three_words (uint32_t *words);

// ============================================================================================
// The open-file cache (cache.cpp)
// ============================================================================================

enum { ZIB_CACHE_LIMIT = 10 };
FILE *zib_cache_open (zib_file *file);
bool zib_cache_adopt (zib_file *file);
FILE *zib_cache_stream (zib_file *file);
bool zib_cache_evict_oldest ();
bool zib_cache_drop (zib_file *file);
bool zib_cache_release (zib_file *file);
// A file opened for writing by name replaces the file of that name only once it is
// wholly written (support/files.h).  Finishing puts the written file in place (false,
// with zib_err_syscall and errno, when that fails or a write or close failed before; the
// old file is then left whole); abandoning removes it.  Both do nothing for other files.
bool zib_cache_finish_replacement (zib_file *file);
void zib_cache_abandon_replacement (zib_file *file);
// Marks the replacement of "file" (or of its archive) as failed with "error".
void zib_cache_note_write_failure (zib_file *file, int error);
// Test view: streams open through the cache, and the most recently used file.
unsigned zib_cache_open_count ();
zib_file *zib_cache_head ();

// ============================================================================================
// Sections, architectures, core files (section.cpp)
// ============================================================================================

// The four standard sections, compared by pointer.
extern zib_section zib_com_section;  // "*COM*"
extern zib_section zib_und_section;  // "*UND*"
extern zib_section zib_abs_section;  // "*ABS*"
extern zib_section zib_ind_section;  // "*IND*"
bool zib_is_standard_section (const zib_section *section);

zib_section *zib_find_section (zib_file *file, const char *name);
zib_section *zib_find_or_add_section (zib_file *file, const char *name);
zib_section *zib_create_section (zib_file *file, const char *name);
zib_section *zib_append_section (zib_file *file, const char *name);
// The raw size of a section for callers outside the library.  Asking it of a section
// whose contents were relocated (ZIB_SEC_RELOCATION_DONE) is an internal error that ends
// the program: such a section's size is its relaxed size.
zib_size zib_section_size (const zib_section *section);
bool zib_section_store_flags (zib_file *file, zib_section *section, uint32_t flags);
bool zib_section_store_size (zib_file *file, zib_section *section, zib_size size);
void zib_for_each_section (zib_file *file,
                           void (*function) (zib_file *, zib_section *, void *), void *data);
bool zib_read_section_bytes (zib_file *file, zib_section *section, void *buffer,
                             int64_t offset, zib_size count);
bool zib_write_section_bytes (zib_file *file, zib_section *section, const void *data,
                              int64_t offset, zib_size count);

extern const zib_arch_record zib_unknown_arch;
extern const zib_arch_record zib_sh_arch;   // head of the SH chain ("sh")
const zib_arch_record *zib_file_arch_record (zib_file *file);
uint32_t zib_file_arch (zib_file *file);
uint32_t zib_file_mach (zib_file *file);
uint32_t zib_file_bits_per_byte (zib_file *file);
uint32_t zib_file_bits_per_address (zib_file *file);
const char *zib_file_arch_name (zib_file *file);
const zib_arch_record *zib_arch_by_name (const char *text);
const zib_arch_record *zib_find_arch_record (uint32_t arch, uint32_t machine);
const char *zib_arch_mach_label (uint32_t arch, uint32_t machine);
bool zib_generic_store_arch (zib_file *file, uint32_t arch, uint32_t machine);
const zib_arch_record *zib_arch_compatible_check (zib_file *a, zib_file *b);
const zib_arch_record *zib_arch_compatible_default (const zib_arch_record *a,
                                                    const zib_arch_record *b);
const char **zib_arch_printable_names ();
bool zib_sh_arch_name_matches (const zib_arch_record *record, const char *text);
bool zib_arch_name_matches_default (const zib_arch_record *record, const char *text);

const char *zib_core_command_name (zib_file *file);
int zib_core_signal_number (zib_file *file);
bool zib_core_matches_exec (zib_file *core, zib_file *executable);

// ============================================================================================
// Generic symbol services (symbols.cpp)
// ============================================================================================

char zib_symbol_class_letter (const zib_symbol *symbol);
char zib_section_class_letter (const char *section_name);
void zib_fill_symbol_summary (zib_file *file, zib_symbol *symbol, zib_symbol_summary *summary);
void zib_print_symbol_line (FILE *stream, const zib_symbol *symbol);
bool zib_symbol_is_local_label (zib_file *file, const zib_symbol *symbol);
bool zib_set_output_symbols (zib_file *file, zib_symbol **array, uint32_t count);
long zib_read_compact_symbols (zib_file *file, bool dynamic, void **array,
                               unsigned *element_size);
zib_symbol *zib_compact_to_symbol (zib_file *file, bool dynamic, const void *element,
                                   zib_symbol *symbol);
int zib_compare_words (uint32_t a, uint32_t b);
// Convenience for callers: the vector's symtab_bound, read_symtab, dump_symbol.
long zib_symtab_bound (zib_file *file);
long zib_read_symtab (zib_file *file, zib_symbol **array);
void zib_dump_symbol (zib_file *file, FILE *stream, zib_symbol *symbol, int how);
bool zib_find_line (zib_file *file, zib_section *section, zib_symbol **symbols,
                    zib_vma offset, const char **file_name, const char **function_name,
                    unsigned *line);

// ============================================================================================
// SH COFF (coff-sh.cpp: headers, sections, relocations, the writer;
//          coffgen.cpp: symbols, line numbers, the string table)
// ============================================================================================

// Relocation statuses of the apply functions.
enum zib_reloc_status : int {
  zib_reloc_ok = 0,
  zib_reloc_overflow = 1,
  zib_reloc_out_of_range = 2,    // the place lies beyond the section
  zib_reloc_continue = 3,        // go on with the generic processing
  zib_reloc_other = 5,
  zib_reloc_undefined = 6,
  zib_reloc_dangerous = 7,
};

// COFF storage classes the library itself tests.
constexpr uint8_t ZIB_C_EXT = 2;
constexpr uint8_t ZIB_C_STAT = 3;
constexpr uint8_t ZIB_C_LABEL = 6;
constexpr uint8_t ZIB_C_STRTAG = 10;
constexpr uint8_t ZIB_C_UNTAG = 12;
constexpr uint8_t ZIB_C_ENTAG = 15;
constexpr uint8_t ZIB_C_BLOCK = 100;
constexpr uint8_t ZIB_C_FCN = 101;
constexpr uint8_t ZIB_C_FILE = 103;
constexpr uint8_t ZIB_C_SECTION = 106;
constexpr uint8_t ZIB_C_NT_WEAK = 113;
constexpr uint8_t ZIB_C_EFCN = 255;

// A decoded symbol entry.  The name is inline (up to 8 bytes, not NUL-terminated when 8
// long) unless the first four bytes are zero; then `name_offset` is its string-table offset.
struct zib_coff_syment {
  uint8_t name[8];
  bool name_in_table;
  uint32_t name_offset;
  uint32_t value;
  int16_t section_number;        // 1-based; 0 undefined or common; -1 absolute; -2 debug
  uint16_t type;
  uint8_t storage_class;
  uint8_t aux_count;
};

// A decoded auxiliary entry; which fields mean something depends on the form.
struct zib_coff_auxent {
  // symbol form
  uint32_t tag_index;
  uint16_t line;                 // or the function size's low half, see function_size
  uint16_t size;
  uint32_t function_size;        // function-typed symbols
  uint32_t line_pointer;         // blocks, functions, tags, function-typed symbols
  uint32_t end_index;
  uint16_t dimensions[4];        // the other symbols
  uint16_t tv_index;
  // section form (classes 3, 106, 113 with type 0)
  uint32_t length;
  uint16_t reloc_count;
  uint16_t line_count;
  uint32_t checksum;
  uint16_t associated;
  uint8_t selection;
  // file form (class 103): inline name or string-table offset
  char file_name[15];
  bool file_name_in_table;
  uint32_t file_name_offset;
};

// Reference marks of a combined entry: which fields hold entry pointers.
constexpr uint8_t ZIB_COFF_MARK_TAG = 0x1;
constexpr uint8_t ZIB_COFF_MARK_END = 0x2;
constexpr uint8_t ZIB_COFF_MARK_VALUE = 0x4;
constexpr uint8_t ZIB_COFF_MARK_LINE = 0x8;      // the value is a line-number index

struct zib_coff_symbol;

// One entry of the decoded raw table: a symbol or one of its auxiliary entries.
struct zib_coff_combined {
  uint8_t marks;
  bool is_aux;
  uint32_t output_index;         // the index it gets on output
  zib_coff_syment symbol;        // primary entries
  zib_coff_auxent aux;           // auxiliary entries
  zib_coff_combined *tag;        // ZIB_COFF_MARK_TAG
  zib_coff_combined *end;        // ZIB_COFF_MARK_END
  zib_coff_combined *value_ref;  // ZIB_COFF_MARK_VALUE
  zib_coff_symbol *canonical;    // primary entries: the canonical symbol made from it
};

// A COFF symbol: the generic symbol, its combined entry, its line numbers.
struct zib_coff_symbol {
  zib_symbol symbol;             // first: a zib_coff_symbol* is a zib_symbol*
  zib_coff_combined *native;     // null for symbols of other formats
  zib_line_entry *lines;         // function symbols: its line-0 entry
  bool lines_done;               // its line numbers were written
};
zib_coff_symbol *zib_coff_symbol_of (zib_symbol *symbol);   // null unless COFF-owned

struct zib_coff_stabs;

// The COFF `format_data` of a file.
struct zib_coff_data {
  zib_coff_symbol *symbols;      // canonical symbols
  uint32_t *raw_to_canonical;    // one word per raw entry (auxiliary entries: ~0u)
  uint32_t raw_count;            // raw entries, auxiliary entries included
  uint32_t symbol_position;      // file position of the symbol table
  zib_coff_combined *raw;        // decoded raw table
  uint32_t raw_entries;          // entries in `raw`
  uint32_t contents_end;         // end of the section contents rounded to 16 (output)
  uint32_t type_mask, derived_shift, derived_mask, derived_step;   // 15, 4, 48, 2
  uint32_t symbol_entry_size, aux_entry_size, line_entry_size;     // 18, 18, 8
  uint8_t *external_symbols;
  bool keep_symbols;
  char *strings;                 // string table (heap), NUL-terminated
  uint32_t strings_size;         // its length word (counting the word itself)
  bool keep_strings;
  bool strings_read;
  bool section_relative;         // symbol values relative to sections: 0 for SH
  void *link_symbol_indices;
  zib_coff_link_entry **link_entries;  // a link: the entry of each raw symbol entry, or null
  zib_stab_info *stab_info;      // merged stabs made on this input (freed at close if left)
  bool linked;                   // output of the COFF linker: symbols, relocations and line
  uint32_t linked_symbol_count;  //   numbers are written; the writer only adds the headers
  zib_coff_stabs *stabs;         // the stabs line lookup
  bool symbols_read;
  bool layout_done;
  uint32_t first_undefined;      // output index of the first undefined symbol (writer)
  uint32_t file_flags_saved;
  zib_vma start_saved;
};

// The COFF `format_section_data` of a section (shared with the linker and relaxation).
struct zib_coff_section_data {
  zib_internal_reloc *relocs;    // cached internal relocations
  bool keep_relocs;
  uint8_t *contents;             // cached contents
  bool keep_contents;
  zib_vma line_offset;           // line-lookup cache: last offset looked up,
  uint32_t line_index;           // the line-table index reached,
  const char *line_function;     // the function name,
  uint32_t line_base;            // the base line
  bool line_cached;
  zib_stab_section_info *stab_info;
  void *extra;
  uint8_t *lines;                // the line entries as relaxation moved them (raw, from the
                                 //   pool), or null: the linker then reads the file's
};
zib_coff_section_data *zib_coff_section_data_of (zib_file *file, zib_section *section);

// The COFF backend table through which the generic COFF code is parameterised.
struct zib_coff_file_header {
  uint16_t magic, section_count;
  uint32_t time_stamp, symbol_position, symbol_count;
  uint16_t opt_header_size, flags;
};
struct zib_coff_opt_header {
  uint16_t magic, version;
  uint32_t text_size, data_size, bss_size, entry, text_start, data_start;
};
struct zib_coff_section_header {
  char name[8];
  uint32_t physical_address, virtual_address, size;
  uint32_t contents_position, relocs_position, lines_position;
  uint16_t reloc_count, line_count;
  uint32_t type;
};
struct zib_coff_reloc_entry {
  uint32_t address;
  int32_t symbol_index;
  uint32_t offset;
  uint16_t type;
};
struct zib_coff_line_entry {
  uint32_t index_or_address;
  uint32_t line;
};

struct zib_coff_backend {
  void (*decode_aux) (zib_file *, const uint8_t *ext, unsigned type, unsigned storage_class,
                      unsigned index, unsigned count, zib_coff_auxent *out);
  void (*decode_symbol) (zib_file *, const uint8_t *ext, zib_coff_syment *out);
  void (*decode_line) (zib_file *, const uint8_t *ext, zib_coff_line_entry *out);
  void (*encode_aux) (zib_file *, const zib_coff_auxent *in, unsigned type,
                      unsigned storage_class, unsigned index, unsigned count, uint8_t *ext);
  void (*encode_symbol) (zib_file *, const zib_coff_syment *in, uint8_t *ext);
  void (*encode_line) (zib_file *, const zib_coff_line_entry *in, uint8_t *ext);
  void (*encode_reloc) (zib_file *, const zib_coff_reloc_entry *in, uint8_t *ext);
  void (*encode_file_header) (zib_file *, const zib_coff_file_header *in, uint8_t *ext);
  void (*encode_opt_header) (zib_file *, const zib_coff_opt_header *in, uint8_t *ext);
  // Counts above 0xffff are reported and written as 0xffff; false for relocations.
  bool (*encode_section_header) (zib_file *, const zib_coff_section_header *in,
                                 const char *section_name, uint8_t *ext);
  unsigned file_header_size, opt_header_size, section_header_size, symbol_entry_size,
           aux_entry_size, reloc_entry_size, line_entry_size;
  bool long_file_names;          // file names above 14 characters go to the string table
  bool long_section_names;       // false: at most 8 characters
  unsigned default_alignment_power;   // 4; 2 in the small table
  void (*decode_file_header) (zib_file *, const uint8_t *ext, zib_coff_file_header *out);
  void (*decode_opt_header) (zib_file *, const uint8_t *ext, zib_coff_opt_header *out);
  void (*decode_section_header) (zib_file *, const uint8_t *ext, zib_coff_section_header *out);
  void (*decode_reloc) (zib_file *, const uint8_t *ext, zib_coff_reloc_entry *out);
  bool (*magic_ok) (const zib_coff_file_header *header);
  bool (*arch_from_magic) (zib_file *, const zib_coff_file_header *header);
  bool (*object_from_headers) (zib_file *, const zib_coff_file_header *header,
                               const zib_coff_opt_header *opt);
  uint32_t (*section_flags_from_header) (zib_file *, const zib_coff_section_header *header,
                                         const char *name);
  void (*section_header_hook) (zib_file *, zib_section *, const zib_coff_section_header *);
  bool (*read_symbols) (zib_file *);
  bool (*name_in_debug_section) (zib_file *, const zib_coff_syment *);
  bool (*aux_reference_hook) (zib_file *, zib_coff_combined *symbol, zib_coff_combined *aux);
  bool (*print_aux_hook) (zib_file *, FILE *, zib_coff_combined *symbol,
                          zib_coff_combined *aux, unsigned index);
  void (*reloc16_extra_cases) ();
  int (*reloc16_estimate) ();
  bool (*link_add_one_symbol_hook) (zib_file *, zib_coff_syment *);
  bool (*layout_hook) (zib_file *);
  bool (*final_link_start_hook) (zib_file *, zib_link_info *);
  bool (*link_relocate_section) (zib_file *output, zib_link_info *info, zib_file *input,
                                 zib_section *section, uint8_t *contents,
                                 zib_internal_reloc *relocs, zib_coff_syment *symbols,
                                 zib_section **sections);
  const zib_reloc_rule *(*rule_for_type) (unsigned type);
  bool (*link_adjust_reloc_hook) (zib_file *, zib_link_info *, zib_file *, zib_section *);
  bool (*link_enter_symbol) (zib_link_info *info, zib_file *file, const char *name,
                             uint32_t flags, zib_section *section, zib_vma value,
                             const char *string, bool copy, bool collect,
                             zib_link_hash_entry **entry);
  bool (*output_has_begun) (zib_file *);
  bool (*link_postscript) (zib_file *, zib_link_info *);
};

// SH COFF operations (the vectors' slots), and the rules of the SH relocation types.
const zib_reloc_rule *zib_coff_sh_rule_for_type (unsigned type);
int zib_sh_apply_reloc (zib_file *file, zib_reloc *reloc, zib_symbol *symbol, uint8_t *data,
                        zib_section *input_section, zib_file *output,
                        const char **message = nullptr);
bool zib_sh_check_endian (zib_file *input, zib_file *output);
uint32_t zib_coff_section_type_word (const zib_section *section);

long zib_coff_symtab_bound (zib_file *file);
long zib_coff_read_symtab (zib_file *file, zib_symbol **array);
zib_symbol *zib_coff_new_symbol (zib_file *file);
zib_symbol *zib_coff_new_debug_symbol (zib_file *file);
void zib_coff_symbol_summary (zib_file *file, zib_symbol *symbol, zib_symbol_summary *summary);
void zib_coff_dump_symbol (zib_file *file, FILE *stream, zib_symbol *symbol, int how);
bool zib_coff_local_label_test (zib_file *file, const char *name);
zib_line_entry *zib_coff_symbol_lines (zib_file *file, zib_symbol *symbol);
bool zib_coff_find_line (zib_file *file, zib_section *section, zib_symbol **symbols,
                         zib_vma offset, const char **file_name, const char **function_name,
                         unsigned *line);
// Reads and canonicalises the symbol table once (the backend's read_symbols).
bool zib_coff_read_symbols (zib_file *file);
// The string table, read once: null with zib_err_no_symbols without a symbol table.
const char *zib_coff_string_table (zib_file *file);
// A symbol's native entry, or one of its auxiliary entries, with references turned back
// into entry indices; false (zib_err_bad_value) for symbols without them.
bool zib_coff_get_syment (zib_file *file, zib_symbol *symbol, zib_coff_syment *out);
bool zib_coff_get_auxent (zib_file *file, zib_symbol *symbol, unsigned index,
                          zib_coff_auxent *out);
// Sets a symbol's storage class, making a native entry when it has none.
bool zib_coff_set_storage_class (zib_file *file, zib_symbol *symbol, unsigned storage_class);
// Writer steps used by the emit operation (coffgen.cpp).
bool zib_coff_renumber_symbols (zib_file *file, uint32_t *first_undefined);
void zib_coff_count_lines (zib_file *file);
bool zib_coff_write_symbols (zib_file *file);
bool zib_coff_write_lines (zib_file *file);

// ============================================================================================
// Archives (archive.cpp)
// ============================================================================================

// The member after "previous" (null: the first), opened from inside the archive; the same
// record is returned for the same member while the archive is open.
zib_file *zib_open_next_member (zib_file *archive, zib_file *previous);
// Walks the symbol map: given -1 or the last index returned, the next entry's index (and
// the entry in "*entry"); -1 past the end.
long zib_archive_next_map_entry (zib_file *archive, long index, zib_symbol_map_entry **entry);
zib_file *zib_archive_member_at_index (zib_file *archive, uint32_t index);
zib_file *zib_archive_member_at (zib_file *archive, uint32_t position);
bool zib_archive_set_members (zib_file *archive, zib_file *first_member);
int zib_archive_member_stat (zib_file *member, struct stat *status);
zib_file *zib_archive_new_member (zib_file *archive);

// The archive slots of the format vectors.
bool zib_archive_prepare (zib_file *file);
const zib_format_vector *zib_archive_recognize (zib_file *file);
bool zib_archive_read_armap (zib_file *archive);
bool zib_archive_read_long_names (zib_file *archive);
zib_member_header *zib_archive_read_member_header (zib_file *archive);
zib_file *zib_archive_next_member (zib_file *archive, zib_file *previous);
bool zib_archive_build_long_names (zib_file *archive, char **table, zib_size *table_size);
bool zib_archive_build_long_names_plain (zib_file *archive, char **table, zib_size *table_size);
void zib_archive_shorten_name (zib_file *archive, const char *path, char *name_field);
bool zib_archive_emit_symbol_map (zib_file *archive, zib_size long_names_size,
                                  zib_map_build_entry *entries, uint32_t count,
                                  zib_size string_bytes);
bool zib_archive_emit (zib_file *archive);

// Variants that no vector of this configuration uses: the 16-bit-count map reader, the
// sorted-entries map writer and its timestamp refresh, the name cutter that keeps ".o".
bool zib_archive_read_armap_short_count (zib_file *archive);
bool zib_archive_emit_bsd_map (zib_file *archive, zib_size long_names_size,
                               zib_map_build_entry *entries, uint32_t count,
                               zib_size string_bytes);
bool zib_archive_refresh_bsd_map_time (zib_file *archive);
void zib_archive_cut_member_name_keep_o (zib_file *archive, const char *path, char *field);
const char *zib_raw_member_header_from_path (zib_file *archive, const char *path);

// ============================================================================================
// Relocation processing (reloc.cpp)
// ============================================================================================

// The library's generic relocation codes; zib_reloc_code_name gives their names.
enum zib_reloc_code : int {
  ZIB_RELOC_64 = 1, ZIB_RELOC_32, ZIB_RELOC_26, ZIB_RELOC_24, ZIB_RELOC_16, ZIB_RELOC_14,
  ZIB_RELOC_8, ZIB_RELOC_64_PCREL, ZIB_RELOC_32_PCREL, ZIB_RELOC_24_PCREL, ZIB_RELOC_16_PCREL,
  ZIB_RELOC_12_PCREL, ZIB_RELOC_8_PCREL, ZIB_RELOC_32_GOT_PCREL, ZIB_RELOC_16_GOT_PCREL,
  ZIB_RELOC_8_GOT_PCREL, ZIB_RELOC_32_GOTOFF, ZIB_RELOC_16_GOTOFF, ZIB_RELOC_LO16_GOTOFF,
  ZIB_RELOC_HI16_GOTOFF, ZIB_RELOC_HI16_S_GOTOFF, ZIB_RELOC_8_GOTOFF, ZIB_RELOC_32_PLT_PCREL,
  ZIB_RELOC_24_PLT_PCREL, ZIB_RELOC_16_PLT_PCREL, ZIB_RELOC_8_PLT_PCREL, ZIB_RELOC_32_PLTOFF,
  ZIB_RELOC_16_PLTOFF, ZIB_RELOC_LO16_PLTOFF, ZIB_RELOC_HI16_PLTOFF, ZIB_RELOC_HI16_S_PLTOFF,
  ZIB_RELOC_8_PLTOFF, ZIB_RELOC_68K_GLOB_DAT, ZIB_RELOC_68K_JMP_SLOT, ZIB_RELOC_68K_RELATIVE,
  ZIB_RELOC_32_BASEREL, ZIB_RELOC_16_BASEREL, ZIB_RELOC_LO16_BASEREL, ZIB_RELOC_HI16_BASEREL,
  ZIB_RELOC_HI16_S_BASEREL, ZIB_RELOC_8_BASEREL, ZIB_RELOC_RVA, ZIB_RELOC_8_FFnn,
  ZIB_RELOC_32_PCREL_S2, ZIB_RELOC_16_PCREL_S2, ZIB_RELOC_23_PCREL_S2, ZIB_RELOC_HI22,
  ZIB_RELOC_LO10, ZIB_RELOC_GPREL16, ZIB_RELOC_GPREL32, ZIB_RELOC_I960_CALLJ, ZIB_RELOC_NONE,
  ZIB_RELOC_SPARC_WDISP22, ZIB_RELOC_SPARC22, ZIB_RELOC_SPARC13, ZIB_RELOC_SPARC_GOT10,
  ZIB_RELOC_SPARC_GOT13, ZIB_RELOC_SPARC_GOT22, ZIB_RELOC_SPARC_PC10, ZIB_RELOC_SPARC_PC22,
  ZIB_RELOC_SPARC_WPLT30, ZIB_RELOC_SPARC_COPY, ZIB_RELOC_SPARC_GLOB_DAT,
  ZIB_RELOC_SPARC_JMP_SLOT, ZIB_RELOC_SPARC_RELATIVE, ZIB_RELOC_SPARC_UA32,
  ZIB_RELOC_SPARC_BASE13, ZIB_RELOC_SPARC_BASE22, ZIB_RELOC_SPARC_10, ZIB_RELOC_SPARC_11,
  ZIB_RELOC_SPARC_OLO10, ZIB_RELOC_SPARC_HH22, ZIB_RELOC_SPARC_HM10, ZIB_RELOC_SPARC_LM22,
  ZIB_RELOC_SPARC_PC_HH22, ZIB_RELOC_SPARC_PC_HM10, ZIB_RELOC_SPARC_PC_LM22,
  ZIB_RELOC_SPARC_WDISP16, ZIB_RELOC_SPARC_WDISP19, ZIB_RELOC_SPARC_7, ZIB_RELOC_SPARC_6,
  ZIB_RELOC_SPARC_5, ZIB_RELOC_SPARC_PLT64, ZIB_RELOC_SPARC_HIX22, ZIB_RELOC_SPARC_LOX10,
  ZIB_RELOC_SPARC_H44, ZIB_RELOC_SPARC_M44, ZIB_RELOC_SPARC_L44, ZIB_RELOC_SPARC_REGISTER,
  ZIB_RELOC_SPARC_32LE, ZIB_RELOC_ALPHA_GPDISP_HI16, ZIB_RELOC_ALPHA_GPDISP_LO16,
  ZIB_RELOC_ALPHA_GPDISP, ZIB_RELOC_ALPHA_LITERAL, ZIB_RELOC_ALPHA_ELF_LITERAL,
  ZIB_RELOC_ALPHA_LITUSE, ZIB_RELOC_ALPHA_HINT, ZIB_RELOC_ALPHA_LINKAGE,
  ZIB_RELOC_ALPHA_CODEADDR, ZIB_RELOC_MIPS_JMP, ZIB_RELOC_MIPS16_JMP, ZIB_RELOC_MIPS16_GPREL,
  ZIB_RELOC_HI16, ZIB_RELOC_HI16_S, ZIB_RELOC_LO16, ZIB_RELOC_PCREL_HI16_S,
  ZIB_RELOC_PCREL_LO16, ZIB_RELOC_MIPS_LITERAL, ZIB_RELOC_MIPS_GOT16, ZIB_RELOC_MIPS_CALL16,
  ZIB_RELOC_MIPS_GOT_HI16, ZIB_RELOC_MIPS_GOT_LO16, ZIB_RELOC_MIPS_CALL_HI16,
  ZIB_RELOC_MIPS_CALL_LO16, ZIB_RELOC_386_GOT32, ZIB_RELOC_386_PLT32, ZIB_RELOC_386_COPY,
  ZIB_RELOC_386_GLOB_DAT, ZIB_RELOC_386_JUMP_SLOT, ZIB_RELOC_386_RELATIVE,
  ZIB_RELOC_386_GOTOFF, ZIB_RELOC_386_GOTPC, ZIB_RELOC_NS32K_IMM_8, ZIB_RELOC_NS32K_IMM_16,
  ZIB_RELOC_NS32K_IMM_32, ZIB_RELOC_NS32K_IMM_8_PCREL, ZIB_RELOC_NS32K_IMM_16_PCREL,
  ZIB_RELOC_NS32K_IMM_32_PCREL, ZIB_RELOC_NS32K_DISP_8, ZIB_RELOC_NS32K_DISP_16,
  ZIB_RELOC_NS32K_DISP_32, ZIB_RELOC_NS32K_DISP_8_PCREL, ZIB_RELOC_NS32K_DISP_16_PCREL,
  ZIB_RELOC_NS32K_DISP_32_PCREL, ZIB_RELOC_PPC_B26, ZIB_RELOC_PPC_BA26, ZIB_RELOC_PPC_TOC16,
  ZIB_RELOC_PPC_B16, ZIB_RELOC_PPC_B16_BRTAKEN, ZIB_RELOC_PPC_B16_BRNTAKEN, ZIB_RELOC_PPC_BA16,
  ZIB_RELOC_PPC_BA16_BRTAKEN, ZIB_RELOC_PPC_BA16_BRNTAKEN, ZIB_RELOC_PPC_COPY,
  ZIB_RELOC_PPC_GLOB_DAT, ZIB_RELOC_PPC_JMP_SLOT, ZIB_RELOC_PPC_RELATIVE,
  ZIB_RELOC_PPC_LOCAL24PC, ZIB_RELOC_PPC_EMB_NADDR32, ZIB_RELOC_PPC_EMB_NADDR16,
  ZIB_RELOC_PPC_EMB_NADDR16_LO, ZIB_RELOC_PPC_EMB_NADDR16_HI, ZIB_RELOC_PPC_EMB_NADDR16_HA,
  ZIB_RELOC_PPC_EMB_SDAI16, ZIB_RELOC_PPC_EMB_SDA2I16, ZIB_RELOC_PPC_EMB_SDA2REL,
  ZIB_RELOC_PPC_EMB_SDA21, ZIB_RELOC_PPC_EMB_MRKREF, ZIB_RELOC_PPC_EMB_RELSEC16,
  ZIB_RELOC_PPC_EMB_RELST_LO, ZIB_RELOC_PPC_EMB_RELST_HI, ZIB_RELOC_PPC_EMB_RELST_HA,
  ZIB_RELOC_PPC_EMB_BIT_FLD, ZIB_RELOC_PPC_EMB_RELSDA, ZIB_RELOC_CTOR,
  ZIB_RELOC_ARM_PCREL_BRANCH, ZIB_RELOC_ARM_IMMEDIATE, ZIB_RELOC_ARM_OFFSET_IMM,
  ZIB_RELOC_ARM_SHIFT_IMM, ZIB_RELOC_ARM_SWI, ZIB_RELOC_ARM_MULTI, ZIB_RELOC_ARM_CP_OFF_IMM,
  ZIB_RELOC_ARM_ADR_IMM, ZIB_RELOC_ARM_LDR_IMM, ZIB_RELOC_ARM_LITERAL, ZIB_RELOC_ARM_IN_POOL,
  ZIB_RELOC_ARM_OFFSET_IMM8, ZIB_RELOC_ARM_HWLITERAL, ZIB_RELOC_ARM_THUMB_ADD,
  ZIB_RELOC_ARM_THUMB_IMM, ZIB_RELOC_ARM_THUMB_SHIFT, ZIB_RELOC_ARM_THUMB_OFFSET,
  ZIB_RELOC_SH_PCDISP8BY2, ZIB_RELOC_SH_PCDISP12BY2, ZIB_RELOC_SH_IMM4, ZIB_RELOC_SH_IMM4BY2,
  ZIB_RELOC_SH_IMM4BY4, ZIB_RELOC_SH_IMM8, ZIB_RELOC_SH_IMM8BY2, ZIB_RELOC_SH_IMM8BY4,
  ZIB_RELOC_SH_PCRELIMM8BY2, ZIB_RELOC_SH_PCRELIMM8BY4, ZIB_RELOC_SH_SWITCH16,
  ZIB_RELOC_SH_SWITCH32, ZIB_RELOC_SH_USES, ZIB_RELOC_SH_COUNT, ZIB_RELOC_SH_ALIGN,
  ZIB_RELOC_SH_CODE, ZIB_RELOC_SH_DATA, ZIB_RELOC_SH_LABEL, ZIB_RELOC_THUMB_PCREL_BRANCH9,
  ZIB_RELOC_THUMB_PCREL_BRANCH12, ZIB_RELOC_THUMB_PCREL_BRANCH23, ZIB_RELOC_ARC_B22_PCREL,
  ZIB_RELOC_ARC_B26, ZIB_RELOC_D10V_10_PCREL_R, ZIB_RELOC_D10V_10_PCREL_L, ZIB_RELOC_D10V_18,
  ZIB_RELOC_D10V_18_PCREL, ZIB_RELOC_M32R_24, ZIB_RELOC_M32R_10_PCREL, ZIB_RELOC_M32R_18_PCREL,
  ZIB_RELOC_M32R_26_PCREL, ZIB_RELOC_M32R_HI16_ULO, ZIB_RELOC_M32R_HI16_SLO,
  ZIB_RELOC_M32R_LO16, ZIB_RELOC_M32R_SDA16, ZIB_RELOC_V850_9_PCREL, ZIB_RELOC_V850_22_PCREL,
  ZIB_RELOC_V850_SDA_16_16_OFFSET, ZIB_RELOC_V850_SDA_15_16_OFFSET,
  ZIB_RELOC_V850_ZDA_16_16_OFFSET, ZIB_RELOC_V850_ZDA_15_16_OFFSET,
  ZIB_RELOC_V850_TDA_6_8_OFFSET, ZIB_RELOC_V850_TDA_7_8_OFFSET, ZIB_RELOC_V850_TDA_7_7_OFFSET,
  ZIB_RELOC_V850_TDA_16_16_OFFSET, ZIB_RELOC_MN10300_32_PCREL, ZIB_RELOC_MN10300_16_PCREL,
  ZIB_RELOC_TIC30_LDP,
  ZIB_RELOC_UNUSED,
};

// Bytes a rule changes: 1, 2, 4, 0 (size code 3), 8 or 16; -1 (an assertion report) for a
// size code no rule may have.
int zib_reloc_size (const zib_reloc_rule *rule);
// Overflow test of a value for a field: 0 fits, 1 overflow (zib_reloc_overflow); an
// overflow kind no rule may have is an assertion report and zib_reloc_other.
int zib_check_overflow (uint32_t kind, uint32_t bit_size, uint32_t right_shift, zib_vma value);
// Applies one relocation to the whole contents of "section" (output null: for reading the
// section with relocations applied; else for relocatable output, where the relocation is
// rewritten for the output).  A zib_reloc_status; "message" is set for dangerous ones.
int zib_perform_reloc (zib_file *file, zib_reloc *reloc, uint8_t *contents,
                       zib_section *section, zib_file *output, const char **message);
// The same for the relocations of a file being written, into a buffer holding the section
// from "buffer_offset" on.
int zib_install_reloc (zib_file *file, zib_reloc *reloc, uint8_t *buffer,
                       zib_vma buffer_offset, zib_section *section, const char **message);
// Final-link relocation of the place at "address" of the contents.
int zib_final_link_relocate (const zib_reloc_rule *rule, zib_file *file, zib_section *section,
                             uint8_t *contents, zib_vma address, zib_vma value, zib_vma addend);
// Stores "value" into the field at "place" by the rule: ok or overflow (other for a size
// no rule may have).
int zib_relocate_contents (const zib_reloc_rule *rule, zib_file *file, zib_vma value,
                           uint8_t *place);
const zib_reloc_rule *zib_reloc_rule_for_code (zib_file *file, int code);
const zib_reloc_rule *zib_default_reloc_rule_lookup (zib_file *file, int code);
extern const char *const zib_reloc_code_names[232];
const char *zib_reloc_code_name (int code);   // null above 231
// The relax and relocated_contents slots of the formats without their own.
bool zib_relax_nothing (zib_file *file, zib_section *section, zib_link_info *info, bool *again);
uint8_t *zib_plain_relocated_contents (zib_file *output, zib_link_info *info,
                                       zib_link_order *order, uint8_t *buffer,
                                       bool relocatable, zib_symbol **symbols);

// ============================================================================================
// Hash tables, string tables and the generic linker (linker.cpp)
// ============================================================================================

struct zib_hash_table;

// The first fields of every entry of a zib_hash_table.
struct zib_hash_entry {
  zib_hash_entry *next;          // next entry in the bucket
  const char *string;            // the key
  uint32_t hash;                 // its full hash value
};
// Makes (entry null: allocates from the table) or initialises an entry; null on failure.
typedef zib_hash_entry *(*zib_hash_constructor) (zib_hash_entry *entry, zib_hash_table *table,
                                                 const char *string);
struct zib_hash_table {
  zib_hash_entry **buckets;
  uint32_t bucket_count;
  zib_hash_constructor constructor;
  block_pool *pool;              // every entry and copied key lives here
};
constexpr uint32_t ZIB_HASH_DEFAULT_SIZE = 4051;

uint32_t zib_hash_string (const char *string);
bool zib_hash_table_init (zib_hash_table *table, zib_hash_constructor constructor);
bool zib_hash_table_init_sized (zib_hash_table *table, zib_hash_constructor constructor,
                                uint32_t bucket_count);
void zib_hash_table_free (zib_hash_table *table);
zib_hash_entry *zib_hash_lookup (zib_hash_table *table, const char *key, bool create,
                                 bool copy);
void zib_hash_replace (zib_hash_table *table, zib_hash_entry *old_entry,
                       zib_hash_entry *new_entry);
void zib_hash_traverse (zib_hash_table *table, bool (*function) (zib_hash_entry *, void *),
                        void *data);
void *zib_hash_allocate (zib_hash_table *table, size_t size);
zib_hash_entry *zib_hash_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                    const char *string);

// An output string table: strings in the order first added, each with its byte offset.
struct zib_string_table_entry {
  zib_hash_entry root;
  long index;                    // -1 until assigned
  zib_string_table_entry *next;  // output order
};
struct zib_string_table {
  zib_hash_table table;
  zib_size size;
  zib_string_table_entry *first, *last;
  bool length_prefix;            // each string preceded by its 2-byte length
};
zib_string_table *zib_string_table_create ();
zib_string_table *zib_string_table_create_prefixed ();
long zib_string_table_add (zib_string_table *table, const char *string, bool hash, bool copy);
zib_size zib_string_table_size (const zib_string_table *table);
bool zib_string_table_emit (zib_file *file, zib_string_table *table);
void zib_string_table_free (zib_string_table *table);

// The link hash table in which the symbols of all inputs meet.
enum zib_link_entry_kind : int {
  zib_link_new = 0,
  zib_link_undefined = 1,
  zib_link_undefined_weak = 2,
  zib_link_defined = 3,
  zib_link_defined_weak = 4,
  zib_link_common = 5,
  zib_link_indirect = 6,
  zib_link_warning = 7,
};
struct zib_common_info {
  unsigned alignment_power;
  zib_section *section;          // where the common symbol is to be allocated
};
struct zib_link_hash_entry {
  zib_hash_entry root;
  zib_link_entry_kind kind;
  // Next on the undefined list; an entry not on it that was referenced points at itself.
  zib_link_hash_entry *next_undefined;
  union {
    struct { zib_file *file; } undefined;                        // both undefined kinds
    struct { zib_vma value; zib_section *section; } defined;     // both defined kinds
    struct { zib_size size; zib_common_info *info; } common;
    struct { zib_link_hash_entry *link; const char *warning; } indirect;   // and warning
  } u;
};
struct zib_link_hash_table {
  zib_hash_table table;
  const zib_format_vector *creator;    // the vector of the output file that made it
  zib_link_hash_entry *undefined_head, *undefined_tail;
};
// The entries of the generic linker's table.
struct zib_generic_link_entry {
  zib_link_hash_entry root;
  bool written;                  // put into the output symbol list
  zib_symbol *symbol;            // the input symbol that best describes it
};

struct zib_link_callbacks {
  bool (*member_wanted) (zib_link_info *, zib_file *member, const char *name);
  bool (*duplicate_definition) (zib_link_info *, const char *name, zib_file *old_file,
                                zib_section *old_section, zib_vma old_value,
                                zib_file *new_file, zib_section *new_section,
                                zib_vma new_value);
  bool (*duplicate_common) (zib_link_info *, const char *name, zib_file *old_file,
                            zib_link_entry_kind old_kind, zib_size old_size, zib_file *new_file,
                            zib_link_entry_kind new_kind, zib_size new_size);
  bool (*set_element) (zib_link_info *, zib_link_hash_entry *entry, int code, zib_file *file,
                       zib_section *section, zib_vma value);
  bool (*constructor_entry) (zib_link_info *, bool constructor, const char *name,
                             zib_file *file, zib_section *section, zib_vma value);
  bool (*warning_text) (zib_link_info *, const char *warning, const char *name,
                        zib_file *file, zib_section *section, zib_vma address);
  bool (*undefined_reference) (zib_link_info *, const char *name, zib_file *file,
                               zib_section *section, zib_vma address);
  bool (*overflow_report) (zib_link_info *, const char *name, const char *rule_name,
                           zib_vma addend, zib_file *file, zib_section *section,
                           zib_vma address);
  bool (*dangerous_reloc) (zib_link_info *, const char *message, zib_file *file,
                           zib_section *section, zib_vma address);
  bool (*unattached_reloc_report) (zib_link_info *, const char *name, zib_file *file,
                                   zib_section *section, zib_vma address);
  bool (*symbol_notice) (zib_link_info *, const char *name, zib_file *file,
                         zib_section *section, zib_vma value);
};

enum zib_strip_mode : int { zib_strip_none = 0, zib_strip_debugger = 1, zib_strip_some = 2,
                            zib_strip_all = 3 };
enum zib_discard_mode : int { zib_discard_none = 0, zib_discard_local_labels = 1,
                              zib_discard_all = 2 };

// What the program driving a link hands the library.
struct zib_link_info {
  const zib_link_callbacks *callbacks;
  bool relocatable;
  bool task_link;                // global symbols written as static
  uintptr_t caller_words[3];
  bool traditional_format;
  zib_strip_mode strip;
  zib_discard_mode discard;
  bool keep_memory;              // input symbols may stay in memory
  zib_file *input_files;         // chained through link_next
  zib_section *file_symbol_section;    // sections whose inputs get a file-name symbol
  zib_link_hash_table *hash;
  zib_hash_table *keep_table;    // names kept under zib_strip_some
  bool notice_all;
  zib_hash_table *notice_table;
  zib_hash_table *wrap_table;
  FILE *base_reloc_file;
  void *caller_data;             // the driver's own
};

// A section or symbol relocation of a link order.
struct zib_reloc_link_order {
  int code;                      // a zib_reloc_code
  union {
    zib_section *section;
    const char *name;
  } u;
  zib_vma addend;
};

bool zib_link_hash_table_init (zib_link_hash_table *table, zib_file *output,
                               zib_hash_constructor constructor);
void zib_link_hash_table_free (zib_link_hash_table *table);
zib_hash_entry *zib_link_hash_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                         const char *string);
zib_hash_entry *zib_generic_link_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                            const char *string);
zib_link_hash_entry *zib_link_hash_lookup (zib_link_hash_table *table, const char *name,
                                           bool create, bool copy, bool follow);
zib_link_hash_entry *zib_wrapped_link_hash_lookup (zib_file *file, zib_link_info *info,
                                                   const char *name, bool create, bool copy,
                                                   bool follow);
void zib_link_hash_traverse (zib_link_hash_table *table,
                             bool (*function) (zib_link_hash_entry *, void *), void *data);
void zib_link_add_undefined (zib_link_hash_table *table, zib_link_hash_entry *entry);
zib_file *zib_link_entry_file (zib_link_hash_entry *entry);
bool zib_link_entry_referenced (const zib_link_hash_table *table,
                                const zib_link_hash_entry *entry);
unsigned zib_common_alignment_power (zib_size size);   // the smallest p with 2^p >= size, at most 4

bool zib_link_enter_symbol (zib_link_info *info, zib_file *file, const char *name,
                            uint32_t flags, zib_section *section, zib_vma value,
                            const char *string, bool copy, bool collect,
                            zib_link_hash_entry **entry);
bool zib_link_read_symbols (zib_file *file);
bool zib_generic_link_add_symbol_list (zib_file *file, zib_link_info *info, uint32_t count,
                                       zib_symbol **symbols, bool collect);
bool zib_generic_link_add_object_symbols (zib_file *file, zib_link_info *info, bool collect);
typedef bool (*zib_archive_check_fn) (zib_file *member, zib_link_info *info, bool *needed);
bool zib_link_add_archive_symbols (zib_file *archive, zib_link_info *info,
                                   zib_archive_check_fn check);
bool zib_generic_check_archive_member (zib_file *member, zib_link_info *info, bool *needed,
                                       bool collect);
bool zib_check_archive_member (zib_file *member, zib_link_info *info, bool *needed);
bool zib_check_archive_member_collect (zib_file *member, zib_link_info *info, bool *needed);

// The generic linker slots.
zib_link_hash_table *zib_plain_link_table_create (zib_file *output);
bool zib_plain_link_add_symbols (zib_file *file, zib_link_info *info);
bool zib_plain_link_add_symbols_collect (zib_file *file, zib_link_info *info);
bool zib_plain_final_link (zib_file *output, zib_link_info *info);

// Steps of the final link.
zib_link_order *zib_new_link_order (zib_file *output, zib_section *section);
unsigned zib_count_reloc_link_orders (const zib_link_order *orders);
bool zib_add_output_symbol (zib_file *output, zib_symbol *symbol);
bool zib_link_output_symbols (zib_file *output, zib_link_info *info, zib_file *input);
void zib_symbol_from_link_entry (zib_symbol *symbol, zib_link_hash_entry *entry);
bool zib_generic_reloc_link_order (zib_file *output, zib_link_info *info,
                                   zib_section *section, zib_link_order *order);
bool zib_default_link_order (zib_file *output, zib_link_info *info, zib_section *section,
                             zib_link_order *order);
bool zib_fill_link_order (zib_file *output, zib_link_info *info, zib_section *section,
                          zib_link_order *order);
bool zib_indirect_link_order (zib_file *output, zib_link_info *info, zib_section *section,
                              zib_link_order *order, bool generic);

// ============================================================================================
// The COFF linker (cofflink.cpp), SH link relocation and relaxation (sh-link.cpp, sh-relax.cpp),
// stabs merging (stabs-merge.cpp)
// ============================================================================================

// A relocation of a COFF section as the linker handles it: the address as in the file
// (section address included), the raw symbol index (-1 none), the SH type (0 once
// relaxation deleted it), the field's bit size, and the entry's offset field.
struct zib_internal_reloc {
  zib_vma address;
  int32_t symbol_index;
  uint16_t type;
  uint8_t size;
  bool external;
  uint32_t offset;
};

// An entry of the COFF linker's table: a link entry and what COFF adds.
struct zib_coff_link_entry {
  zib_link_hash_entry root;
  int32_t index;                 // output symbol index; -1 not written, -2 needed by a reloc
  uint16_t type;
  uint8_t storage_class;
  uint8_t aux_count;
  zib_file *aux_source;          // the input the auxiliary entries came from
  zib_coff_auxent *aux;
};
struct zib_coff_link_table {
  zib_link_hash_table root;
  zib_stab_info *stab_info;      // the merged stabs, null until an input has them
};

// The vectors' slots and the linker's steps.
zib_link_hash_table *zib_coff_link_table_new (zib_file *output);
bool zib_coff_link_table_init (zib_coff_link_table *table, zib_file *output);
zib_hash_entry *zib_coff_link_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                         const char *string);
bool zib_coff_link_enter_symbols (zib_file *file, zib_link_info *info);
bool zib_coff_link_add_symbols (zib_file *input, zib_link_info *info);
bool zib_coff_check_archive_member (zib_file *member, zib_link_info *info, bool *needed);
bool zib_coff_link_output (zib_file *output, zib_link_info *info);
bool zib_coff_generic_relocate_section (zib_file *output, zib_link_info *info, zib_file *input,
                                        zib_section *section, uint8_t *contents,
                                        zib_internal_reloc *relocs, zib_coff_syment *symbols,
                                        zib_section **sections);
// The raw symbol table of a file, read once into `external_symbols` (heap); freed again
// unless the file keeps its symbols.
bool zib_coff_read_external_symbols (zib_file *file);
void zib_coff_free_external_symbols (zib_file *file);
// The close_cleanup slot of the SH COFF vectors: what the linker kept on the heap.
bool zib_coff_close_cleanup (zib_file *file);
void zib_free_stab_info (zib_stab_info *info);
// A decoded entry's name: inline (into "buffer") or from the string table ("" for an
// offset outside it); null when the string table cannot be read.
const char *zib_coff_entry_name (zib_file *file, const zib_coff_syment *symbol, char buffer[9]);
// The section of a symbol's section number (0: common for a non-zero value, else undefined).
zib_section *zib_coff_section_of_number (zib_file *file, int number, zib_vma value);
// A section's relocations in internal form (from the relaxation's cache when it has one;
// cached in the section data when "cache").
zib_internal_reloc *zib_coff_read_internal_relocs (zib_file *file, zib_section *section,
                                                   bool cache);

// SH link relocation, relaxation and the contents slot.
bool zib_sh_apply_link_relocs (zib_file *output, zib_link_info *info, zib_file *input,
                               zib_section *section, uint8_t *contents,
                               zib_internal_reloc *relocs, zib_coff_syment *symbols,
                               zib_section **sections);
uint8_t *zib_sh_relocated_contents (zib_file *output, zib_link_info *info, zib_link_order *order,
                                    uint8_t *buffer, bool relocatable, zib_symbol **symbols);
bool zib_sh_relax_code (zib_file *file, zib_section *section, zib_link_info *info, bool *again);
bool zib_sh_delete_bytes (zib_file *file, zib_section *section, zib_vma address, zib_size count);

// The instruction classes relaxation works with: for each top nibble, sub-tables of a mask
// and (opcode, flags) pairs, in lookup order.
struct zib_sh_opcode { uint16_t opcode, flags; };
struct zib_sh_minor_table {
  uint16_t mask;
  const zib_sh_opcode *opcodes;
  unsigned count;
};
struct zib_sh_major_table {
  const zib_sh_minor_table *minors;
  unsigned count;
};
extern const zib_sh_major_table zib_sh_insn_classes[16];
constexpr uint16_t ZIB_SH_LOAD = 0x0001, ZIB_SH_STORE = 0x0002, ZIB_SH_BRANCH = 0x0004,
                   ZIB_SH_DELAY = 0x0008, ZIB_SH_USES1 = 0x0010, ZIB_SH_USES2 = 0x0020,
                   ZIB_SH_USESR0 = 0x0040, ZIB_SH_SETS1 = 0x0080, ZIB_SH_SETS2 = 0x0100,
                   ZIB_SH_SETSR0 = 0x0200, ZIB_SH_SETSSP = 0x0400, ZIB_SH_USESSP = 0x0800,
                   ZIB_SH_USESF1 = 0x1000, ZIB_SH_USESF2 = 0x2000, ZIB_SH_USESF0 = 0x4000,
                   ZIB_SH_SETSF1 = 0x8000;
const zib_sh_opcode *zib_sh_insn_class (unsigned insn);
bool zib_sh_insn_reads_reg (unsigned insn, const zib_sh_opcode *entry, unsigned reg);
bool zib_sh_insn_reads_freg (unsigned insn, const zib_sh_opcode *entry, unsigned reg);
bool zib_sh_insns_conflict (unsigned first, const zib_sh_opcode *first_entry, unsigned second,
                            const zib_sh_opcode *second_entry);
bool zib_sh_load_feeds (unsigned load, const zib_sh_opcode *load_entry, unsigned next,
                        const zib_sh_opcode *next_entry);

// Stabs merging.
bool zib_link_section_stabs (zib_file *file, zib_stab_info **info, zib_section *stab,
                             zib_section *stabstr, zib_stab_section_info **section_info);
bool zib_write_section_stabs (zib_file *output, zib_stab_info **info, zib_section *stab,
                              zib_stab_section_info **section_info, uint8_t *contents);
bool zib_write_stab_strings (zib_file *output, zib_stab_info **info);
zib_section *zib_stab_strings_section (zib_stab_info *info);   // made for the merged strings
long zib_stab_section_offset (zib_file *output, zib_stab_info **info, zib_section *stab,
                              zib_stab_section_info **section_info, zib_vma offset);

// ============================================================================================
// The nine format vectors, in the order of the format list
// ============================================================================================

extern const zib_format_vector zib_coff_sh_vector;        // "coff-sh"
extern const zib_format_vector zib_coff_shl_vector;       // "coff-shl"
extern const zib_format_vector zib_coff_sh_small_vector;  // "coff-sh-small"
extern const zib_format_vector zib_coff_shl_small_vector; // "coff-shl-small"
extern const zib_format_vector zib_srec_vector;           // "srec"
extern const zib_format_vector zib_symbolsrec_vector;     // "symbolsrec"
extern const zib_format_vector zib_tekhex_vector;         // "tekhex"
extern const zib_format_vector zib_binary_vector;         // "binary"
extern const zib_format_vector zib_ihex_vector;           // "ihex"
