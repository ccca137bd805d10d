// readers/mdebug_internal.h: what the files of the ECOFF debugging-information reader share:
// the ECOFF symbol types and storage classes, the reader state of the one reading in
// progress, the private record of each partial symtab, the pending types and the checked
// accessors of the tables.  Only the mdebug*.cpp and ecoffread.cpp files include it.
//
// Every access to a table goes through the accessors below, which check the index against
// the header's totals (and a name's NUL against its string area) and give "no record" or
// an empty name instead of reading outside what the table reader loaded.
#pragma once

#include <cstdint>
#include <new>

#include "readers/ecoff.h"
#include "symtab/symtab.h"

// A value-initialised (zeroed) record of type T on arena "a".
template <typename T> T *mdebug_arena_new (arena *a)
{
  return new (arena_alloc(a, sizeof(T))) T();
}

// ---- ECOFF numbers ----------------------------------------------------------------------------

enum ecoff_st : int {
  stNil = 0, stGlobal = 1, stStatic = 2, stParam = 3, stLocal = 4, stLabel = 5, stProc = 6,
  stBlock = 7, stEnd = 8, stMember = 9, stTypedef = 10, stFile = 11, stRegReloc = 12,
  stForward = 13, stStaticProc = 14, stConstant = 15, stStruct = 26, stUnion = 27, stEnum = 28,
  stIndirect = 34,
};

enum ecoff_sc : int {
  scNil = 0, scText = 1, scData = 2, scBss = 3, scRegister = 4, scAbs = 5, scUndefined = 6,
  scInfo = 11, scSData = 13, scSBss = 14, scRData = 15, scVar = 16, scCommon = 17,
  scSCommon = 18, scVarRegister = 19, scSUndefined = 21, scInit = 22, scXData = 24,
  scPData = 25, scFini = 26, scRConst = 27,
};

enum ecoff_bt : int {
  btNil = 0, btAdr = 1, btChar = 2, btUChar = 3, btShort = 4, btUShort = 5, btInt = 6,
  btUInt = 7, btLong = 8, btULong = 9, btFloat = 10, btDouble = 11, btStruct = 12,
  btUnion = 13, btEnum = 14, btTypedef = 15, btRange = 16, btSet = 17, btComplex = 18,
  btDComplex = 19, btIndirect = 20, btFixedDec = 21, btFloatDec = 22, btString = 23,
  btBit = 24, btPicture = 25, btVoid = 26, btMax = 37,
};

enum ecoff_tq : int {
  tqNil = 0, tqPtr = 1, tqProc = 2, tqArray = 3, tqFar = 4, tqVol = 5, tqConst = 6,
};

constexpr unsigned ENCODED_STAB_MASK = 0xfff00;
constexpr unsigned ENCODED_STAB_BASE = 0x8f300;

// Relocation groups of the storage classes.
enum mdebug_group : int { GROUP_NONE = -1, GROUP_TEXT = 0, GROUP_DATA = 1, GROUP_BSS = 2 };
int mdebug_sc_group (int sc);
// "value" plus the objfile's offset of the storage class's group.
uint64_t mdebug_relocate (int64_t value, int sc, section_offset_table *offsets);
bool mdebug_is_encoded_stab (const ecoff_symr &s);
bool mdebug_sc_undefined (int sc);              // scNil, scUndefined, scSUndefined

// ---- Pending types and the private record ------------------------------------------------------

struct mdebug_pending_type {
  mdebug_pending_type *next;
  int position;                                 // of the defining symbol (external index)
  type_node *type;
};

struct mdebug_private {
  int file_index;                               // -1 for the dummy psymtab
  struct objfile *objfile;
  const mdebug_swap_ops *swap;
  mdebug_info *info;
  mdebug_pending_type **pending_list;           // ifdMax heads
  ecoff_extr *externals;                        // the file's run of the per-file table
  int external_count;
  int language;
};

// ---- Reader state -------------------------------------------------------------------------------

struct mdebug_reader_state {
  struct objfile *objfile;
  zib_file *file;
  const mdebug_swap_ops *swap;
  mdebug_info *info;
  section_offset_table *offsets;
  const ecoff_fdr *fdr;                         // the current file, or null
  int fdr_index;                                // -1 none
  int symbol_index;                             // current local symbol (relative to the file)
  mdebug_pending_type **pending_list;
};
extern mdebug_reader_state mdebug_state;
extern int mdebug_psymtab_language;             // carries over from file to file
extern bool mdebug_found_native;                // native debugging information seen

// ---- Checked accessors ----------------------------------------------------------------------------

// Local symbol "index" of file "fdr" (relative); false when outside the file or the table.
bool mdebug_file_symbol (const ecoff_fdr *fdr, int index, ecoff_symr *out);
// The file descriptor "index", or null outside [0, ifdMax).
const ecoff_fdr *mdebug_fdr (int index);
// The local string "iss" of file "fdr", or "" when it (or its NUL) is outside the area.
const char *mdebug_local_string (const ecoff_fdr *fdr, int64_t iss);
const char *mdebug_external_string (int64_t iss);
// The name of local symbol "index" of "fdr" ("" when there is none).
const char *mdebug_file_symbol_name (const ecoff_fdr *fdr, int index);
// Auxiliary entry "base + index": false when not below iauxMax (or negative).
bool mdebug_aux_word (int64_t base, int64_t index, int big_endian, uint32_t *out);
bool mdebug_aux_tir (int64_t base, int64_t index, int big_endian, ecoff_tir *out);
bool mdebug_aux_rndx (int64_t base, int64_t index, int big_endian, ecoff_rndxr *out);
// Relative-file entry "rfd_base + index", or -1 when outside the table.
int mdebug_rfd_entry (int64_t position);
bool mdebug_pdr (int64_t index, ecoff_pdr *out);
bool mdebug_external (int64_t index, ecoff_extr *out);

const char *mdebug_file_name (const ecoff_fdr *fdr);
// The file descriptor index a relative index names from file "file_index" (-1 when it
// names none); see the relative-file rule of the tables.
int mdebug_file_of_rfd (int file_index, int relative_index);
// The next local symbol's name (continuation of stab strings ending in '\').
const char *mdebug_next_stab_text (objfile *objfile);

// ---- Shared between the passes --------------------------------------------------------------------

psymtab *mdebug_new_psymtab (const char *name, objfile *objfile, section_offset_table *offsets);
void mdebug_psymtab_read_in (psymtab *psymtab);
bool mdebug_typedef_is_opaque (const ecoff_fdr *fdr, const ecoff_symr &symbol);
// The pending type of (file, position), or null; recording one.
type_node *mdebug_pending_lookup (int file_index, int position);
void mdebug_pending_add (int file_index, int position, type_node *type);

// ---- Expansion and types (mdebug_symtab.cpp, mdebug_types.cpp) --------------------------------------

void mdebug_expand_psymtab (psymtab *psymtab, const char *file_name);
type_node *mdebug_parse_type (int file_index, int64_t aux_base, unsigned aux_index,
                              int *bit_size, int big_endian, const char *symbol_name);
// The "<function, no debug info>", "<variable, no debug info>" and 4-byte "int" types.
type_node *mdebug_nodebug_function_type ();
type_node *mdebug_nodebug_variable_type ();
type_node *mdebug_int_type ();
type_node *mdebug_void_type ();
// Forgets the cross references being decoded (the start of an expansion, or an error).
void mdebug_types_reset ();
void mdebug_types_module_init ();
