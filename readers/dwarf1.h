// readers/dwarf1.h: what the two halves of the DWARF version 1 reader share: the decoded
// entry, the reader's state, the entry decoder and the unit-level helpers of
// dwarfread.cpp that the symbol, type and scope walker of dwarfread_symbols.cpp calls.
//
// Internal to readers/ (the folder's public header is readers/readers.h, which declares
// the entry `dwarf1_scan_objfile`).  Only dwarfread*.cpp include it.
//
// Outside input: the ".debug" and ".line" bytes come from the file being debugged.  The
// decoder keeps every read inside the loaded bytes: an entry's length is read only when
// four bytes remain, and every attribute value, string and block must lie inside its
// entry (otherwise the entry's remaining attributes are skipped with a complaint).  The
// consumers of a block (location expressions, element lists, subscript data, modifier
// lists) read only inside the block the decoder checked.
#pragma once

#include <cstdint>

#include "readers/readers.h"
#include "symtab/symtab.h"

struct language_vector;

// ---- Numberings (the standard's names) ---------------------------------------------------

enum : uint16_t {
  TAG_padding = 0x00, TAG_array_type = 0x01, TAG_class_type = 0x02, TAG_entry_point = 0x03,
  TAG_enumeration_type = 0x04, TAG_formal_parameter = 0x05, TAG_global_subroutine = 0x06,
  TAG_global_variable = 0x07, TAG_label = 0x0a, TAG_lexical_block = 0x0b,
  TAG_local_variable = 0x0c, TAG_member = 0x0d, TAG_pointer_type = 0x0f,
  TAG_reference_type = 0x10, TAG_compile_unit = 0x11, TAG_string_type = 0x12,
  TAG_structure_type = 0x13, TAG_subroutine = 0x14, TAG_subroutine_type = 0x15,
  TAG_typedef = 0x16, TAG_union_type = 0x17,
};

enum : uint16_t {
  FORM_ADDR = 1, FORM_REF = 2, FORM_BLOCK2 = 3, FORM_BLOCK4 = 4, FORM_DATA2 = 5,
  FORM_DATA4 = 6, FORM_DATA8 = 7, FORM_STRING = 8,
};

enum : uint16_t {
  AT_sibling = 0x0012, AT_location = 0x0023, AT_name = 0x0038, AT_fund_type = 0x0055,
  AT_mod_fund_type = 0x0063, AT_user_def_type = 0x0072, AT_mod_u_d_type = 0x0083,
  AT_ordering = 0x0095, AT_subscr_data = 0x00a3, AT_byte_size = 0x00b6,
  AT_bit_offset = 0x00c5, AT_bit_size = 0x00d6, AT_short_element_list = 0x00f3,
  AT_element_list = 0x00f4, AT_stmt_list = 0x0106, AT_low_pc = 0x0111, AT_high_pc = 0x0121,
  AT_language = 0x0136, AT_member = 0x0142, AT_discr = 0x0152, AT_discr_value = 0x0163,
  AT_string_length = 0x0193, AT_comp_dir = 0x01b8, AT_producer = 0x0258,
  AT_prototyped = 0x0278, AT_start_scope = 0x02c6, AT_stride_size = 0x02e6,
  AT_vendor_8016 = 0x8016,
};

// Bits of `dwarf1_die::flags`.
constexpr unsigned DIE_HAS_LOW_PC = 0x1;
constexpr unsigned DIE_HAS_STMT_LIST = 0x2;
constexpr unsigned DIE_HAS_BYTE_SIZE = 0x4;
constexpr unsigned DIE_SHORT_ELEMENT_LIST = 0x8;

// ---- One decoded entry ---------------------------------------------------------------------
//
// Block-valued attributes hold the position of the block's length field inside the loaded
// data, strings the position of their text; both were checked to lie inside the entry.
// Every field starts at zero for each entry read.
struct dwarf1_die {
  const unsigned char *position;               // the entry's place in the loaded data
  uint32_t length;                             // 0 after a malformed length
  uint32_t die_ref;                            // offset from the start of ".debug"
  uint16_t tag;
  uint32_t sibling;
  const unsigned char *location;
  const char *name;
  uint16_t fund_type;
  const unsigned char *mod_fund_type;
  uint32_t user_def_type;
  const unsigned char *mod_u_d_type;
  uint16_t ordering;
  const unsigned char *subscr_data;
  uint32_t byte_size;
  uint16_t bit_offset;
  uint32_t bit_size;
  const unsigned char *element_list;
  uint32_t stmt_list;
  uint64_t low_pc;                             // with the text offset added
  uint64_t high_pc;
  uint32_t language;
  uint32_t member;
  uint32_t discr;
  const unsigned char *discr_value;
  const unsigned char *string_length;
  const char *comp_dir;                        // past the last ':' of "host:/dir"
  const char *producer;
  uint32_t start_scope;
  uint32_t stride_size;
  uint32_t vendor_8016;
  const char *prototyped;                      // non-null when present
  unsigned flags;                              // DIE_* bits
  // Results of the location expression (dwarf1_location_value).
  int is_register;
  int optimized_out;
  int is_offset_from_register;
  uint16_t base_register;
  // Which attributes were present (the walker takes the first type attribute present).
  bool has_fund_type, has_mod_fund_type, has_user_def_type, has_mod_u_d_type;
  bool has_sibling;
};

// ---- The reader's state (one set: the reader is not re-entrant) ---------------------------

struct dwarf1_reader_state {
  objfile *reading_objfile;                    // null outside a scan or read-in
  const unsigned char *debug_data;             // the loaded ".debug" bytes
  uint32_t debug_size;
  uint32_t unit_offset;                        // ".debug" offset of the first loaded byte
  const unsigned char *line_data;              // the unit's line table, or null
  uint32_t line_size;                          // its bytes as loaded
  section_offset_table *section_offsets;
  uint64_t base_address;                       // the text offset, added to code addresses
  // The entry most recently started, which every complaint names (its reference, and its
  // name or ""): copied, because the record itself lives on a walker's stack.
  uint32_t current_die_ref;
  const char *current_die_name;
  int die_count;
  int language_id;                             // the unit language
  const language_vector *language;             // its record (may be null)
  type_node **user_types;                      // one slot per 4 bytes of the unit
  uint32_t user_type_count;
  type_node *fundamental_types[FUND_TYPE_COUNT];
  pending_list **symbols_in_scope;             // &file_pending or &local_pending
};

extern dwarf1_reader_state dwarf1_state;

// ---- The entry decoder (dwarfread.cpp) ----------------------------------------------------

// The entry at "position": zeroes the record, reads its length and tag.  A malformed length
// (below 4, or an entry ending beyond the loaded data, or fewer than 4 bytes left) gives the
// complaint and a length of 0.
void dwarf1_read_die_header (dwarf1_die *die, const unsigned char *position, objfile *objfile);
// Decodes the entry's attributes into the record.
void dwarf1_read_die_attributes (dwarf1_die *die, objfile *objfile);
// A value of "size" bytes in the file's data byte order (8 bytes: the low 32 bits).
uint32_t dwarf1_fetch_value (const unsigned char *position, int size, objfile *objfile);
// The size read for an attribute's form (blocks: their length field), -1 for no form.
int dwarf1_attribute_size (uint16_t attribute);
// The loaded position of reference "ref", or null when it lies outside the loaded data.
const unsigned char *dwarf1_ref_position (uint32_t ref);
// The entry that follows "die" in a walk ending at "end": its sibling when it has one that
// lies past the entry and not beyond "end", the entry right after it otherwise (a bad
// sibling gives the outside-the-unit complaint).
const unsigned char *dwarf1_next_entry (const dwarf1_die *die, const unsigned char *end);
void dwarf1_set_unit_language (const dwarf1_die *unit);
void dwarf1_note_producer (const char *text);
void dwarf1_decode_lines (const unsigned char *table, uint32_t size);
// The entry's name for complaints: its name, or "".
const char *dwarf1_die_name (const dwarf1_die *die);

// ---- Symbols, types and scopes (dwarfread_symbols.cpp) ------------------------------------

void dwarf1_process_dies (const unsigned char *start, const unsigned char *end, objfile *objfile);
// Frees the unit's user-type vector (a cleanup too).
void dwarf1_user_types_free (void *unused = nullptr);

// The symtab the compile-unit entry of the unit being read in made, or null.
extern symtab *dwarf1_unit_symtab;

// Complaints shared by both halves.
extern complaint dwarf1_outside_unit_complaint;
