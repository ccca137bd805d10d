// symtab/symtab.h: symbol tables, types and source files.
//
// The public headers of symtab/ are this one and symtab/types.h (the type system, included
// here); the C++ demangler's declarations are in symtab/demangle.h, included here too.
// Divisions, in order: numberings; the byte-string cache; symbols, blocks and symtabs;
// objfiles; minimal symbols; complaints; the symtab builder; services of other
// subsystems; overlays; section download; symbol-file loading and the reader registry;
// maintenance commands; symbol lookup; pc-to-line and line-to-pc lookup; location
// specifications; source files; symbol queries and completion; module initialisers.
//
// Everything derived from one object file lives on that objfile's arenas or byte cache and
// is freed only with the objfile: the records below are plain structs without destructors.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lang/lang.h"
#include "support/arena.h"
#include "symtab/demangle.h"
#include "symtab/types.h"

struct command_record;
struct zib_file;
struct zib_section;
struct objfile;
struct block;
struct symtab;
struct psymtab;
struct symbol_reader;

// ---- Numberings ---------------------------------------------------------------------------

enum symbol_namespace : int {
  NAMESPACE_UNDEFINED = 0,
  NAMESPACE_VARIABLE  = 1,       // variables, functions, typedefs, constants
  NAMESPACE_STRUCT    = 2,       // struct, union and enum tags
  NAMESPACE_LABEL     = 3,
};

// How a symbol's value is found (the same numbers in partial symbols).
enum symbol_class : int {
  LOC_UNDEFINED        = 0,      // nothing known
  LOC_CONSTANT_INT     = 1,      // value: the constant
  LOC_STATIC           = 2,      // value: static storage address
  LOC_REG              = 3,      // value: register number
  LOC_ARG              = 4,      // value: offset in the argument area
  LOC_ARG_BY_REFERENCE = 5,      // value: offset of the argument's address
  LOC_REGPARM          = 6,      // value: register holding an argument
  LOC_REGPARM_ADDR     = 7,      // value: register holding an argument's address
  LOC_LOCAL            = 8,      // value: frame offset
  LOC_TYPE             = 9,      // names a type or tag
  LOC_CODE_LABEL       = 10,     // value: code address
  LOC_FUNCTION         = 11,     // value: the function's block (psymbol: its start)
  LOC_CONSTANT_BYTES   = 12,     // value: the constant's bytes
  LOC_SHUFFLED_ARG     = 13,     // value: frame offset of an argument the callee moved
  LOC_BASEREG          = 14,     // value: offset from base_register
  LOC_BASEREG_PARAM    = 15,     // argument at an offset from base_register
  LOC_UNRESOLVED       = 16,     // address from the minimal symbols by name
  LOC_OPTIMIZED_AWAY   = 17,     // the variable no longer exists
};

// True for the parameter classes 4, 5, 6, 7, 13 and 15.
bool symbol_class_is_parameter (symbol_class address_class);

enum msymbol_kind : int {
  MSYM_UNKNOWN    = 0,
  MSYM_TEXT       = 1,           // global code
  MSYM_DATA       = 2,           // global initialised data
  MSYM_BSS        = 3,           // global uninitialised data
  MSYM_ABS        = 4,           // absolute value (never the answer of a pc lookup)
  MSYM_TRAMPOLINE = 5,           // shared-library call stub
  MSYM_FILE_TEXT  = 6,           // file-local code
  MSYM_FILE_DATA  = 7,
  MSYM_FILE_BSS   = 8,
};

// Languages are the `language_id` numbers of lang/lang.h (0 unknown ... 8 Scheme).

// ---- The byte-string cache ----------------------------------------------------------------
//
// Interns byte strings: equal bytes give the same stable copy.  Strings of 128 bytes or
// more are copied without sharing.  Everything lives on `storage`.

constexpr int BYTE_CACHE_MAX_LENGTH = 128;     // lengths 0..127 are shared
constexpr int BYTE_CACHE_BUCKETS = 4096;

struct byte_cache_entry;

struct byte_cache {
  arena storage;                               // tables and copies
  byte_cache_entry **tables_by_length[BYTE_CACHE_MAX_LENGTH]; // null until first use
  int hits;                                    // lookups that found an equal string
  int misses;                                  // lookups that stored a new string
  int space_used;                              // bytes taken (tables 16384, entries length + 4)
  int space_saved;                             // bytes returned from the cache
  int overflows;                               // strings of 128 bytes or more
  struct byte_cache_index *index;              // heap: the entries by full hash, or null
};

void byte_cache_begin (byte_cache *cache);     // zeroes the record, begins the arena
void byte_cache_free (byte_cache *cache);      // frees the arena and zeroes the record
unsigned byte_cache_hash (const void *bytes, int length);           // 0..4095
const void *byte_cache_lookup (const void *bytes, int length, unsigned bucket, byte_cache *cache);
const void *byte_cache_intern (const void *bytes, int length, byte_cache *cache);
void byte_cache_print_statistics (byte_cache *cache, const char *title);

// ---- Symbols, blocks and symtabs ------------------------------------------------------------

// A symbol's value, by its class.
union symbol_value {
  uint64_t address;                            // addresses, offsets, register numbers
  int64_t integer;                             // LOC_CONSTANT_INT
  struct block *function_block;                // LOC_FUNCTION in a symbol
  unsigned char *bytes;                        // LOC_CONSTANT_BYTES
};

// The leading part that symbols and partial symbols share (one section fill serves both).
struct symbol_common {
  const char *name;                            // as stored (mangled for C++)
  symbol_value value;
  const char *demangled_name;                  // meaningful only for C++ and Chill
  int language;                                // language_id
  int16_t section_index;                       // 0 text, 1 data, 2 bss; -1 unknown
  struct zib_section *section;                 // filled lazily by symbol_section_fill
};

struct symbol_alias {
  struct symbol *symbol;
  symbol_alias *next;
};
struct live_range {
  uint64_t start;
  uint64_t end;                                // exclusive
  live_range *next;
};

struct symbol : symbol_common {
  type_node *type;
  symbol_namespace name_space;
  symbol_class address_class;
  uint16_t line;                               // line of the definition, 0 unknown
  int16_t base_register;                       // LOC_BASEREG, LOC_BASEREG_PARAM
  symbol_alias *aliases;                       // the same variable elsewhere, or null
  live_range *live_ranges;                     // where the storage is valid, or null
};

// Interned in the objfile's byte cache as raw bytes (padding zeroed): read-only except
// for the lazy fill of `section`.
struct psymbol : symbol_common {
  symbol_namespace name_space;
  symbol_class address_class;
};

// Blocks of 40 or more symbols without a function are sorted by name and bisected.
constexpr int BLOCK_SORT_THRESHOLD = 40;

struct block {
  uint64_t start;
  uint64_t end;                                // exclusive
  struct symbol *function;                     // the function of this body, or null
  block *outer_block;                          // null for the global block
  unsigned char compiled_by_marker;            // compiler marker version, 0 none
  int symbol_count;
  struct symbol *symbols[];
};

// Index 0 the global block, 1 the static block, then function and lexical blocks in
// start order, an enclosing block before those inside it.
constexpr int GLOBAL_BLOCK = 0;
constexpr int STATIC_BLOCK = 1;
struct block_vector {
  int block_count;
  block *blocks[];
};

struct line_table_entry {
  int line;
  uint64_t pc;
};
struct line_table {
  int entry_count;
  line_table_entry entries[];
};

struct symtab {
  symtab *next;                                // the objfile's list
  block_vector *blocks;                        // shared by every symtab of a compilation
  line_table *lines;                           // or null
  int section_index;                           // relocation index of blocks and lines
  int is_primary;                              // 1 for the main file of a compilation
  const char *file_name;
  const char *directory;                       // compilation directory, or null
  int line_count;                              // filled when the source is first read
  int *line_starts;
  int language;                                // language_id
  const char *debug_format;                    // "unknown" unless a reader says
  char *full_name;                             // heap: the path that opened the source
  struct objfile *objfile;
};

// The four relocation offsets of an objfile (text, data, bss, a fourth kind).
constexpr int SECTION_OFFSET_COUNT = 4;
struct section_offset_table {
  uint64_t offsets[SECTION_OFFSET_COUNT];
};

struct psymtab {
  psymtab *next;                               // the objfile's list
  const char *file_name;
  struct objfile *objfile;
  section_offset_table *offsets;               // the relocation the reader applied
  uint64_t text_start;
  uint64_t text_end;                           // exclusive
  psymtab **dependencies;                      // to be read in first
  int dependency_count;
  int globals_first, globals_count;            // run in the global psymbol array
  int statics_first, statics_count;            // run in the static psymbol array
  struct symtab *symtab;                       // once read in
  void (*read_in) (psymtab *psymtab);          // the reader's expansion routine
  void *reader_data;
  unsigned char is_read_in;
};

// A growing array of interned partial symbols: positions are indexes from `base`.
struct psymbol_array {
  psymbol **base;
  psymbol **next_free;
  int capacity;
};

struct symtab *new_symtab_record (const char *file_name, struct objfile *objfile);
psymtab *new_psymtab_record (const char *file_name, struct objfile *objfile);
void psymtab_discard (psymtab *psymtab);
void psymtab_remove_with_dependents (psymtab *psymtab);
psymtab *begin_psymtab (struct objfile *objfile, section_offset_table *offsets,
                        const char *file_name, uint64_t text_start,
                        psymbol **globals_position, psymbol **statics_position);
// Appends an interned partial symbol to "array" (value: "integer" when non-zero, else
// "address"); returns the position of the new entry.
int psymbol_append (const char *name, int name_length, symbol_namespace name_space,
                    symbol_class address_class, psymbol_array *array, int64_t integer,
                    uint64_t address, int language, struct objfile *objfile);
void psymbol_arrays_reserve (struct objfile *objfile, int symbol_count);
void psymtab_sort_globals (psymtab *psymtab);
void block_sort_symbols (block *block);
void symtab_sort_large_blocks (struct symtab *symtab);
char *arena_copy_chars (const char *text, int length, arena *arena);
char *arena_concat_strings (arena *arena, const char *a, const char *b, const char *c);
// The block's symbol of that name and namespace; a local beats a parameter.
struct symbol *block_find_symbol (const block *block, const char *name, symbol_namespace name_space);
struct symbol *block_function_symbol (const block *block);
bool block_within_block (const block *inner, const block *outer);
// Fills a missing section from the minimal symbol of the same name (of "objfile", or of
// all objfiles for null).
symbol_common *symbol_section_fill (symbol_common *symbol, struct objfile *objfile);
inline struct symbol *symbol_section_fill (struct symbol *s, struct objfile *o)
{
  symbol_section_fill(static_cast<symbol_common *>(s), o);
  return s;
}
inline psymbol *symbol_section_fill (psymbol *s, struct objfile *o)
{
  symbol_section_fill(static_cast<symbol_common *>(s), o);
  return s;
}
void *file_symtabs_replaced_stub (const char *file_name);

// The C++ or Chill demangled name of a symbol, null for other languages.
inline const char *symbol_demangled_name (const symbol_common *s)
{
  return s->language == language_cplus || s->language == language_chill ? s->demangled_name : nullptr;
}

// ---- Objfiles -------------------------------------------------------------------------------

// Bits of `objfile::flags`.
enum objfile_flag : uint8_t {
  symbols_read = 0x2,                          // a reader has run on it
  reordered    = 0x4,                          // functions may come out of address order
};

struct objfile_section {
  uint64_t address;                            // current start
  uint64_t end_address;                        // exclusive
  uint64_t offset;                             // relocation applied to the file's addresses
  struct zib_section *section;
  struct objfile *objfile;
  int overlay_mapped;
};

// Counted by the readers, printed by the maintenance statistics command.
struct objfile_statistics {
  int msymbols;                                // minimal symbols read
  int psymbols;                                // partial symbols read
  int symbols;                                 // full symbols read
  int stabs;                                   // stab symbols read
  int types;                                   // type records made
  int string_table_bytes;
};

// Start above end means an unknown range.
constexpr uint64_t UNKNOWN_RANGE_START = 3;
constexpr uint64_t UNKNOWN_RANGE_END = 1;

struct objfile {
  objfile *next;                               // objfile_list, in load order
  char *name;                                  // heap copy
  uint8_t flags;                               // objfile_flag bits
  struct symtab *symtabs;
  psymtab *psymtabs;
  psymtab *free_psymtabs;                      // discarded records for reuse
  struct zib_file *file;                       // owned; or null
  int64_t mtime;
  arena psymbol_arena;                         // psymtabs, sections, offsets, reader state
  arena symbol_arena;                          // symtabs, blocks, symbols, lines, msymbols
  arena type_arena;                            // types
  byte_cache psymbol_cache;
  psymbol_array global_psymbol_array;
  psymbol_array static_psymbol_array;
  struct msymbol *msymbols;                    // sorted by address, ended by a nameless one
  int msymbol_count;
  type_node **fundamental_types;               // FUND_TYPE_COUNT slots, made on demand
  const symbol_reader *reader;
  uint64_t entry_point;                        // UINT64_MAX (-1) unless executable
  uint64_t entry_file_start, entry_file_end;
  uint64_t entry_function_start, entry_function_end;
  uint64_t main_function_start, main_function_end;
  void *reader_state;                          // the stabs machinery, flavour-12 reader
  void *format_state;                          // the COFF reader, flavour-6 reader
  section_offset_table *offsets;               // the relocation last applied
  int offset_count;
  objfile_section *sections;
  objfile_section *sections_end;
  FILE *companion_symbols_stream;              // ".stb" (flavour-12 reader)
  FILE *companion_debug_stream;                // ".dbg"
  objfile_statistics stats;
  struct msymbol_name_index *msymbol_index;    // heap: the minimal symbols by name, or null
};

// One symbol reader (registered by the readers' initialisers).
struct symbol_reader {
  int flavour;                                 // the object-format flavour it handles
  void (*new_objfile) (objfile *objfile);
  void (*init) (objfile *objfile);
  void (*read) (objfile *objfile, section_offset_table *offsets, int main_flag);
  void (*finish) (objfile *objfile);           // releases the per-objfile state
  section_offset_table *(*section_offsets) (objfile *objfile, uint64_t address);
  symbol_reader *next;
};

extern objfile *objfile_list;
extern objfile *main_objfile;
// The command-line option --mapped: only produces a warning.
extern int mapped_file_request;
// Raised while a partial symtab is being expanded; types are not completed meanwhile.
extern int symbol_reading_depth;

// State of the lookup and source modules that points into objfiles; destroying an objfile
// clears whatever points into it.
extern block *last_lookup_block;
extern struct symtab *default_source_symtab;
extern int default_source_line;

objfile *objfile_create (struct zib_file *file, int mapped);
int objfile_build_sections (objfile *objfile);
void objfile_unlink (objfile *objfile);
void objfile_move_to_front (objfile *objfile);
void objfile_destroy (objfile *objfile);
void objfiles_destroy_all ();
void objfile_shift_addresses (objfile *objfile, const section_offset_table *new_offsets);
bool any_psymtabs_loaded ();
bool any_symtabs_loaded ();
bool any_msymbols_loaded ();
objfile_section *objsection_at_pc (uint64_t pc, struct zib_section *section);
objfile_section *objsection_at_mapped_pc (uint64_t pc);
void objfile_init_entry_info (objfile *objfile);
uint64_t symfile_entry_point ();
int objfile_leading_char (struct zib_file *file);
// The section-offset table most readers use: all four entries "address".
section_offset_table *symfile_offsets_uniform (objfile *objfile, uint64_t address);
// The language of a source file by its suffix; 0 when none.
int language_for_file_suffix (const char *file_name);
// After symbols change: values, displays, breakpoints, the source position, the caches.
void reset_symbol_dependents ();

// ---- Minimal symbols ------------------------------------------------------------------------

struct msymbol {
  const char *name;                            // on the symbol arena; null ends the array
  uint64_t address;
  const char *demangled_name;
  int language;                                // 0 none, 3 C++, 4 Chill (1 while undecided)
  int16_t section_index;                       // 0 text, 1 data, 2 bss, -1 none
  struct zib_section *section;
  uint64_t info;                               // free for the reader
  msymbol_kind kind;
};

void msymbol_collection_begin ();
void msymbol_record (const char *name, uint64_t address, msymbol_kind kind, objfile *objfile);
msymbol *msymbol_record_full (const char *name, uint64_t address, msymbol_kind kind,
                              uint64_t info, int section_index, struct zib_section *section,
                              objfile *objfile);
void msymbol_collection_install (objfile *objfile);
void msymbol_collection_discard (void *unused = nullptr);  // also a cleanup
void msymbols_sort (objfile *objfile);
// Frees the index by name (rebuilt on the next lookup); called whenever the array changes.
void msymbol_index_forget (objfile *objfile);
msymbol *msymbol_by_name (const char *name, objfile *objfile);
msymbol *msymbol_text_by_name (const char *name, objfile *objfile);
msymbol *msymbol_trampoline_by_name (const char *name, objfile *objfile);
// The first record of "objfile" in array order named exactly "name" (its own name, not a
// demangled one) that is not file-local, or null.
msymbol *msymbol_first_named (const char *name, objfile *objfile);
msymbol *msymbol_at_pc_in_section (uint64_t pc, struct zib_section *section);
msymbol *msymbol_at_pc (uint64_t pc);
msymbol *msymbol_trampoline_at_pc (uint64_t pc);
uint64_t trampoline_target (uint64_t pc);

// ---- Complaints -----------------------------------------------------------------------------

// One kind of anomaly in debugging information (static data of the module that owns it).
struct complaint {
  const char *message;                         // printf format, no final punctuation
  unsigned count;                              // occurrences since the last reset
  complaint *next_reported;                    // occurred list; null until the first
};

extern unsigned complaint_limit;               // "set complaints", default 0
void report_complaint (complaint *record, ...);
void reset_complaints (int series, int verbose);

// ---- The symtab builder ---------------------------------------------------------------------
//
// One compilation is built at a time; the state is global.  Readers add symbols to the
// three scopes, push and pop contexts, switch source files and record lines; end_symtab
// makes the blocks, one block vector and one symtab per source file.

constexpr int PENDING_BLOCK_SYMBOLS = 100;

struct pending_list {
  pending_list *next;                          // older block
  int symbol_count;
  struct symbol *symbols[PENDING_BLOCK_SYMBOLS];
};

struct pending_block_node {
  pending_block_node *next;
  struct block *block;
};

struct pending_line_vector {
  int entry_count;
  line_table_entry entries[];
};

struct pending_source_file {
  pending_source_file *next;                   // older file
  char *name;
  char *directory;
  pending_line_vector *lines;
  int capacity;
  int language;
  char *debug_format;
};

struct builder_context {
  pending_list *saved_locals;
  pending_block_node *saved_blocks;
  struct symbol *function;                     // set by the reader before popping
  uint64_t start;
  uint64_t end;
  int depth;
};

struct source_name_node {
  source_name_node *next;
  char *name;
};

extern pending_list *global_pending;
extern pending_list *file_pending;
extern pending_list *local_pending;
extern pending_block_node *made_blocks;
extern builder_context *builder_contexts;
extern int context_depth;
extern int context_capacity;
extern pending_source_file *pending_source_files;
extern pending_source_file *current_source_file;
extern const char *unit_source_name;
extern uint64_t unit_start_address;
extern unsigned char compiler_marker;
extern int inside_function;
extern int have_line_numbers;

void symtab_build_begin (const char *file_name, const char *directory, uint64_t start);
void pending_symbol_add (struct symbol *symbol, pending_list **list);
struct symbol *pending_symbol_find (pending_list *list, const char *name, int length);
builder_context *context_stack_push (int depth, uint64_t start);
// Pops the top context (the reader has set its function): returns it.
builder_context *context_stack_pop ();
void make_block_from_pending (struct symbol *function, pending_list **list,
                              pending_block_node *old_blocks, uint64_t start, uint64_t end,
                              objfile *objfile);
void pending_blocks_reset ();
void pending_source_file_begin (const char *name, const char *directory);
void pending_source_file_rename_from_dir (pending_source_file *file, const char *name);
void pending_source_file_stack_push ();
char *pending_source_file_stack_pop ();
void line_entry_add (pending_source_file *file, int line, uint64_t pc);
void symtab_set_debug_format (const char *name);
int symbol_name_hash (const char *name);
struct symtab *end_symtab (uint64_t end, objfile *objfile, int section_index);
void builder_state_reset ();
void builder_new_objfile_init ();
void builder_free_pendings (void *unused = nullptr);   // also a cleanup

// ---- Services of other subsystems -----------------------------------------------------------
//
// The symbol tables reach the language, execution-control and reader subsystems through
// these slots, which their initialisers fill at start-up (symtab_hooks.slot = routine).
// A null slot does what is said beside it, so symtab/ links and works alone.  Beside each
// slot: the routine of the other subsystem that belongs in it.
struct symtab_services {
  // The current language's make-fundamental-type operation: its type of "id" for
  // "objfile".  Null: a node named "<?type?>" of code TYPE_CODE_ERROR.
  type_node *(*make_fundamental_type) (objfile *objfile, int id);
  // The current language's string character type.  Null: builtin_char.
  type_node *(*string_char_type) ();
  // `eval_type`: parses "text" ("length" bytes) as a type of the current language.
  // Null: the error "Internal error in eval_type.".
  type_node *(*eval_type) (const char *text, int length);
  // `print_type_via_language`: a declaration of "name" with "type" ("show" -1 and an
  // empty name: the type alone).  Null: the type's display name, or "<unnamed type>".
  void (*print_type) (type_node *type, const char *name, FILE *stream, int show);
  // `chill_demangle_name`: the Chill name rule for minimal symbols (a heap text or null).
  // Null: no name is Chill.
  char *(*chill_demangle_name) (const char *name);
  // `clear_pc_function_cache`.  Null: nothing.
  void (*clear_pc_function_cache) ();
  // `reresolve_all_breakpoints`.  Null: nothing.
  void (*reresolve_all_breakpoints) ();
  // `remember_default_breakpoint_location` with all zero.  Null: nothing.
  void (*forget_default_breakpoint_location) ();
  // `read_pc_register` when the program has registers: stores the pc and answers true;
  // false without a program.  Null: no registers.
  bool (*read_pc_register) (uint64_t *pc);
  // `target_terminal_ours`.  Null: nothing.
  void (*target_terminal_ours) ();
  // The stabs reader's end-of-compilation fix-ups (undefined struct, union and enum types,
  // deferred global symbols).  Null: nothing.
  void (*end_symtab_fixups) (objfile *objfile);
  // The overlay module's mapped overlay section holding "pc", or null.  Null: no overlays.
  struct zib_section *(*mapped_overlay_section_at_pc) (uint64_t pc);

  // What the lookups, locations, listings and queries ask of the language and execution
  // subsystems.
  // `value_of_this_argument` (0) and `check_field`: true when the selected frame's method
  // has an object whose class has a member "name".  Null: never.
  bool (*this_has_field) (const char *name);
  // `is_destructor_name_of_class`.  Null: the same rule here.
  int (*is_destructor_name_of_class) (const char *name, type_node *class_type);
  // `print_typedef_line`.  Null: "typedef NAME;" with the type's display name.
  void (*print_typedef_line) (type_node *type, struct symbol *symbol, FILE *stream);
  // `print_address_full`: the address and its symbolic form.  Null: "0x%lx".
  void (*print_address_full) (uint64_t address, FILE *stream);
  // `set_examine_address`.  Null: nothing.
  void (*set_examine_address) (uint64_t address);
  // `cmd_break` ("rbreak" sets its breakpoints through it).  Null: the texts are recorded
  // (rbreak_recorded_request).
  void (*break_command) (const char *argument, int from_tty);
  // `resolve_line_spec_at_default` ("info line").  Null: the current source position is
  // the default.
  struct source_position_list (*resolve_line_spec_at_default) (const char *text);
  // The modification time of the executable file (for a symtab without objfile), or -1.
  // Null: -1.
  int64_t (*exec_file_mtime) ();
};
extern symtab_services symtab_hooks;

// ---- Overlays -------------------------------------------------------------------------------
//
// A section is overlaid when overlay debugging is on and its load address (lma) is neither 0
// nor its run address (vma).  Every query answers "not mapped" and every translation gives
// its address back for other sections, a null one, and while overlay debugging is off.

enum overlay_mode_value : int { OVERLAY_OFF = 0, OVERLAY_MANUAL = 1, OVERLAY_AUTO = -1 };
extern int overlay_mode;
// Set by the wait loop whenever the program ran; the auto mode then asks the program again.
extern int overlay_state_stale;
// How the auto mode learns a section's state (null: every section; "overlay load-target").
extern void (*read_overlay_state_hook) (objfile_section *section);
// The default hook: the table "_novlys"/"_ovly_table" in the program's memory.
void overlay_state_from_table (objfile_section *section);

bool section_overlaid (const struct zib_section *section);
bool overlay_section_mapped (const struct zib_section *section);
bool objfile_section_mapped (objfile_section *section);
bool pc_in_overlay_load_range (uint64_t pc, const struct zib_section *section);
bool pc_in_overlay_run_range (uint64_t pc, const struct zib_section *section);
uint64_t overlay_run_to_load_address (uint64_t pc, const struct zib_section *section);
uint64_t overlay_load_to_run_address (uint64_t pc, const struct zib_section *section);
// Where a symbol of an unmapped overlay is stored (its load address); else "address".
uint64_t overlay_symbol_address (uint64_t address, const struct zib_section *section);
// The overlay section to use for "pc": a mapped one whose run range holds it, else the
// last one whose run or load range holds it; null when none.
struct zib_section *overlay_section_at_pc (uint64_t pc);
struct zib_section *mapped_overlay_section_at_pc (uint64_t pc);
// Registers "overlay" with its aliases and subcommands (from symfile_module_init).
void register_overlay_commands ();

// ---- Section download -----------------------------------------------------------------------

// "load": without an argument the executable file; the active target does the loading.
void cmd_load (const char *argument, int from_tty);
// The generic downloader: "FILE [0xOFFSET]", every loadable section in 256-byte pieces.
void download_object_sections (const char *argument, int from_tty);
// "Transfer rate: N bits in <1 sec." or "N bits/sec."; times in whole seconds.
void print_transfer_rate (unsigned long bytes, long start_time, long end_time);
// Called after every piece with the bytes done of the section; non-zero cancels.
extern int (*on_download_progress) (const char *section_name, unsigned long bytes_done);

// ---- Symbol-file loading and the reader registry (symfile.cpp) -------------------------------
//
// "symbol-file" and "add-symbol-file" open an object file, make an objfile and run the
// reader registered for the file's format family on it.  A load that fails leaves no
// objfile and no open file behind.

// Set by --readnow: every later load expands all partial symtabs at once.
extern int expand_all_on_load;
// Front-end hooks replacing "Reading symbols from %s..." and "done."; null: the texts.
extern void (*on_symbol_file_reading) (const char *file_name);
extern void (*on_symbol_file_done) ();

// What loading needs of execution control: symfile_module_init points the slots at the
// target stack's routines; tests may replace them.  A null slot does what is said beside
// it.
struct symfile_services {
  // Stores where the target loaded the file of "base_name", or -1 when it knows no
  // relocation.  Null: -1.
  void (*ask_target_relocation) (const char *base_name, uint64_t *address);
  // Flushes the frame cache after the symbols changed.  Null: nothing.
  void (*reset_frame_cache) ();
  // The active target's symbol look-up: 0 with the address stored when it knows "name",
  // non-zero otherwise (the readers ask it about undefined common symbols).  Null: 1.
  int (*target_lookup_symbol) (const char *name, uint64_t *address);
};
extern symfile_services symfile_hooks;

// Pushes "reader" at the head of the registry (each reader's initialiser, once).
void register_symbol_reader (symbol_reader *reader);
// Sets the objfile's reader from its file's format family; an error naming the format
// when no reader handles it.
void select_symbol_reader (objfile *objfile);
// Opens "name" (a leading "~" expanded; searched along PATH when it holds no '/') as an
// object file.  The result's `filename` is a heap copy of the name that opened it, which
// the caller frees after closing the file (an objfile takes it over).  Errors: the
// system error of the name, "can't open to read symbols", "can't read symbols".
struct zib_file *open_symbol_file (const char *name);
objfile *load_symbol_file (const char *name, int from_tty, uint64_t address, int main_flag,
                           int mapped, int readnow);
void read_symbols_into_objfile (objfile *objfile, uint64_t address, int main_flag,
                                int verbose);
void finish_symbol_file_load (objfile *objfile, int main_flag, int verbose);
// Reads a partial symtab in (once) and returns its symtab, or null.
struct symtab *expand_psymtab (psymtab *psymtab);
// Re-reads every objfile whose file changed on disk since it was read ("run" calls it).
void reload_changed_symbol_files ();
// Selects the language of the source file defining "main" (a partial symbol), if any.
void set_language_from_main ();
void cmd_symbol_file (const char *arguments, int from_tty);
void cmd_add_symbol_file (const char *arguments, int from_tty);
void cmd_add_shared_symbol_files (const char *arguments, int from_tty);
// ---- Maintenance commands -------------------------------------------------------------------

// "set watchdog": the limit targets put on a low-level step or continue (0: none).
extern unsigned int watchdog_timeout;
// "maintenance info" with "sections", and "maintenance print" (maintenance_module_init).
void register_maintenance_prefixes ();
// The dumps, "check-symtabs", "translate-address", "time", "space" and "set watchdog".
void register_maintenance_dumps ();

// ---- Symbol lookup (lookup.cpp) -------------------------------------------------------------

// The block where the last lookup through blocks found its symbol (see objfiles above).
// From "block" outward, the member of "this", the global blocks, the minimal symbols, the
// global partial symbols, the static blocks and the static partial symbols.
struct symbol *find_symbol_by_name (const char *name, const block *block,
                                    symbol_namespace name_space, int *is_a_field_of_this,
                                    struct symtab **symtab_out);
psymbol *psymtab_find_psymbol (psymtab *psymtab, const char *name, int global,
                               symbol_namespace name_space);
// By full name, or by base name when "name" holds no '/'.
struct symtab *symtab_for_filename (const char *name);
psymtab *psymtab_for_filename (const char *name);
psymtab *psymtab_defining_main ();
struct symbol *symbol_alias_at_pc (struct symbol *symbol, uint64_t pc);
// The mangled name of a method of a class (a heap text the caller frees).
char *method_physname_build (type_node *class_type, int list_index, int overload_index);

// Types by name; a null block is the global scope.
type_node *language_builtin_type_by_name (const char *name);
type_node *type_by_name (const char *name, const block *block, int no_error);
type_node *unsigned_type_by_name (const char *name);
type_node *signed_type_by_name (const char *name);
type_node *struct_type_by_name (const char *name, const block *block);
type_node *union_type_by_name (const char *name, const block *block);
type_node *enum_type_by_name (const char *name, const block *block);
type_node *template_type_by_name (const char *name, type_node *argument, const block *block);

// ---- Pc-to-line and line-to-pc (pcline.cpp) ---------------------------------------------------

struct source_position {
  struct symtab *symtab;                       // or null
  struct zib_section *section;                 // or null
  int line;                                    // 0 unknown
  uint64_t pc;
  uint64_t end;                                // exclusive end of the line's code, 0 unknown
};

psymtab *psymtab_at_pc_in_section (uint64_t pc, struct zib_section *section);
psymtab *psymtab_at_pc (uint64_t pc);
psymbol *psymbol_at_pc_in_section (psymtab *psymtab, uint64_t pc, struct zib_section *section);
psymbol *psymbol_at_pc (psymtab *psymtab, uint64_t pc);
struct symtab *symtab_at_pc_in_section (uint64_t pc, struct zib_section *section);
struct symtab *symtab_at_pc (uint64_t pc);
// "not_current": the pc is a return address (the line of pc - 1 is wanted).
source_position source_line_at_pc_in_section (uint64_t pc, struct zib_section *section, int not_current);
source_position source_line_at_pc (uint64_t pc, int not_current);
int line_table_best_entry (const line_table *table, int line, int *exact_match);
bool symtab_best_line_entry (struct symtab *symtab, int line, line_table **table, int *index,
                             int *exact_match);
uint64_t pc_of_source_line (struct symtab *symtab, int line);
bool source_line_pc_range (source_position position, uint64_t *start, uint64_t *end);
bool pc_line_extent (uint64_t pc, uint64_t *start, uint64_t *end);
source_position function_start_position (struct symbol *function, int skip_prologue);
bool pc_in_function_prologue (uint64_t pc, uint64_t function_start);

// ---- Location specifications (linespec.cpp) ---------------------------------------------------

struct source_position_list {
  source_position *items;                      // heap, owned by the caller
  int count;
};

// Parses the location at *cursor (advanced past it) into positions; "canonical" (or null)
// receives one heap text per result (null where there is none), owned by the caller.
source_position_list parse_location_spec (const char **cursor, int skip_prologue,
                                          struct symtab *default_symtab, int default_line,
                                          char ***canonical);
source_position_list parse_location_spec_string (const char *text, int skip_prologue);
void canonical_name_for (source_position_list *list, const char *function_name, char ***canonical);
source_position_list overload_menu (struct symbol **symbols, int count, int skip_prologue,
                                    char ***canonical);
int class_method_symbols (type_node *class_type, const char *method_name, struct symbol **output);
int class_method_count (type_node *class_type);
void print_quote_hint (const char *text);

// ---- Source files (source.cpp) ----------------------------------------------------------------

extern char *source_search_path;
extern int list_first_line;
extern int list_last_line;
extern unsigned list_size;                     // "listsize"; 0 unlimited

void select_source_symtab (struct symtab *symtab);
void show_directories (const char *argument, int from_tty);
void forget_source_caches ();
void init_source_path ();
void cmd_directory (const char *directories, int from_tty);
// Adds the directories of "list" in front of *path (a heap text, replaced).
void path_add_directories (const char *list, char **path);
int open_on_search_path (const char *path, int try_bare_name_first, const char *name, int mode,
                         int permissions, char **full_name);
int open_source_file (struct symtab *symtab);
const char *symtab_source_full_name (struct symtab *symtab);
void index_source_lines (struct symtab *symtab, int descriptor);
int source_file_prepare (struct symtab *symtab, char **full_name);
int source_position_of_line (struct symtab *symtab, int line, int mid_statement, uint64_t pc);
void print_source_line_range (struct symtab *symtab, int line, int stop, int quiet);
void print_position_list (source_position_list list);
// Makes the next "list" without an argument show the lines around "line" of "symtab": it
// starts at max(line - listsize / 2, 1).  Used after a line was shown on its own (a stop,
// a frame, a search match).
void center_next_listing (struct symtab *symtab, int line);

// ---- Symbol queries and completion (symquery.cpp) ----------------------------------------------

extern type_node *builtin_unknown_type;
void search_and_list_symbols (const char *expression, int kind, int breakpoints, int from_tty);
void print_source_file_name (const char *name, int *first);
// The operator inside "text" (which starts with "operator"), with *end after it; "" when
// there is none.
const char *parse_operator_name (const char *text, const char **end);
// Completer of symbol names: (text, word) -> null-terminated heap array, or null.
char **complete_symbol_names (const char *text, const char *word);
// Offers "name" to the completion list being built when it starts with the symbol text
// ("length" bytes), relative to "word".
void completion_add_name (const char *name, const char *symbol_text, int length, const char *text,
                          const char *word);
// The "break" texts "rbreak" gave while no breakpoint command was registered (null past the
// last), and forgetting them.
const char *rbreak_recorded_request (int index);
void rbreak_recorded_requests_clear ();

// The sub-commands of "maintenance"; modules register theirs here.
extern command_record *maintenance_commands;

// ---- Module initialisers --------------------------------------------------------------------

void source_module_init ();
void symtab_module_init ();
void symfile_module_init ();
void maint_dump_module_init ();
void builder_module_init ();
void maintenance_module_init ();
void demangle_module_init ();
void complaints_module_init ();
