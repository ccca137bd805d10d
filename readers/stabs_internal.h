// readers/stabs_internal.h: what the four stabs files share among themselves: the state
// of the unit being read, the header files and their type vectors, the type parser's
// helpers the symbol parser and the cfront continuations call, the global-symbol table
// and the reference map.  Only the stabs_*.cpp files include it.
//
// One unit is read at a time; the state below is module state of the stabs reader.
#pragma once

#include <cstdint>

#include "readers/stabs.h"

// ---- Reading state ----------------------------------------------------------------------

extern objfile *stabs_objfile;                 // the objfile being read, or null
extern int stabs_entry_number;                 // number of the entry being read ("symtab pos")
extern symbol *stabs_current_symbol;           // the symbol being defined, or null
extern int stabs_os9k_form;                    // strings in the OS-9000 form (the companion-file reader)
extern int stabs_previous_type;                // stab type of the previous entry

// The objfile's stabs record, made zeroed on its psymbol arena when it has none.
stabs_reader_info *stabs_info_of (objfile *objfile);

// ---- Header files and type vectors ------------------------------------------------------

// One header file met during expansion (the objfile's array, on its arena).
struct header_file_entry {
  char *name;
  uint64_t instance;                           // value of its N_BINCL
  type_node **vector;                          // types numbered (k, n) in this header
  int length;
};

void header_list_reset ();
void header_list_append (int header_index);
void header_list_drop ();
void header_list_unit_start ();                // count 1: entry 0 is the unit itself
int header_list_count ();
int header_list_entry (int k);
void header_file_define (objfile *objfile, const char *name, uint64_t instance);
void header_file_reuse (objfile *objfile, const char *name, uint64_t instance);

// Frees the unit's own type vector (the end of a unit, or an abandoned one).
void unit_type_vector_free (void *unused = nullptr);

// ---- Type parser helpers ------------------------------------------------------------------

// The type every malformed definition becomes (code TYPE_CODE_ERROR, made once).
type_node *stabs_error_type ();
// The complaint "debug info mismatch between compiler and debugger", the position moved
// to the end of the string (through continuations), and the error type.
type_node *stabs_skip_bad_type (const char **position, objfile *objfile);
// A number at "*position" (see stabs_types.cpp); "*bits" 0 when it fit, the bits of an
// overflowing octal number, or -1 for a malformed or overflowing decimal one.
int64_t stabs_read_number (const char **position, int terminator, int *bits);
// Moves "*position" to the next entry's string when it ends in '\' or at a final '?'.
void stabs_continue (const char **position, objfile *objfile);
// The type of a builtin (negative) type number.
type_node *stabs_builtin_type (int number);

// Fields and methods collected while a class is read, in reading order.
struct pending_field {
  char visibility;                             // '0' private, '1' protected, '2' public, '9' absent
  type_field field;
};
struct pending_method_list {
  method_field_list list;                      // overloads copied out when installed
  int overload_count;
  method_field *overloads;                     // heap, grown while read
  int overload_capacity;
};
struct field_builder {
  pending_field *fields;                       // heap
  int field_count, field_capacity;
  pending_method_list *methods;                // heap
  int method_count, method_capacity;
};
// Releases a builder's heap nodes (also a cleanup; the argument is the builder).
void field_builder_release (void *builder);
pending_field *field_builder_add_field (field_builder *builder);
pending_method_list *field_builder_add_method_list (field_builder *builder, const char *name);
method_field *field_builder_add_overload (pending_method_list *list);
void stabs_install_fields (field_builder *builder, type_node *type, objfile *objfile);
void stabs_install_methods (field_builder *builder, type_node *type);

// A string copied onto the objfile's type arena.
char *stabs_type_arena_copy (objfile *objfile, const char *text, int length);

// ---- Symbols, references and the global table ----------------------------------------------

// A zeroed symbol on the objfile's symbol arena.
symbol *stabs_new_symbol (objfile *objfile);
// Links a 'G' or common-block symbol into the global-symbol table (chained through the
// value word until resolved).
void global_symbol_table_add (symbol *symbol);
symbol *reference_map_symbol (objfile *objfile, int number);
uint64_t reference_map_value (objfile *objfile, int number);
void reference_map_put (objfile *objfile, int number, symbol *symbol, const char *text,
                        uint64_t value);

// The demangled text of a member name from its last ':' on (past "::"), or null.
char *stabs_member_name_from_demangled (const char *name);

// The cfront continuation queued for 'Z' (its text is re-read by entry index when run).
void deferred_stab_add (symbol *symbol, const char *string, const char *text);
int cfront_complete_class (objfile *objfile, symbol *symbol, const char *text);

// ---- The entry stream (stabs_scan.cpp) ---------------------------------------------------

// The string of entry "index" of the unit being read, re-read from the file, or null.
const char *stab_entry_string_by_index (objfile *objfile, int index);
// Positions the stream so that the next continuation fetch returns entry "index" + 1.
void stab_stream_seek_after (objfile *objfile, int index);
