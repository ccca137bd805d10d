// readers/dwarf2.h: the DWARF 2 reader's interface inside readers/: the entries the ELF
// reader calls, the codes of the format, the records of abbreviations, dies and
// attributes, the reader's state and the routines its four files share.
//
// dwarf2_units.cpp: sections, bounded fetches, abbreviations, partial dies, the unit scan,
//   full dies, attribute lookup, references, the read-in routine.
// dwarf2_symbols.cpp: expansion of a unit, dies into symbols and blocks, locations.
// dwarf2_types.cpp: type dies into type nodes.
// dwarf2_lines.cpp: the line-number program, the name tables, the die printer.
//
// The reader keeps its state in one set of globals (`dwarf2_state`): one unit is read at a
// time and the reader is not re-entrant.
#pragma once

#include <cstdint>

#include "readers/readers.h"
#include "support/arena.h"
#include "symtab/symtab.h"

struct zib_file;
struct zib_section;

// ---- Entries of the ELF reader --------------------------------------------------------------
//
// `dwarf2_sections_found` (the positions of the DWARF 2 sections of a file; true with both
// ".debug_info" and ".debug_abbrev") and `dwarf2_scan_objfile` (loads the sections the last
// call recorded and makes one partial symtab per unit) are declared in readers/readers.h.

// The scan over sections already in memory (the fuzz target and the tests use it too):
// "big_endian" picks the byte order of every multi-byte value, "format_address_size" is
// the object format's address size and "has_relocations" its relocation flag.  The
// buffers must live as long as the objfile.
struct dwarf2_section_buffers {
  const uint8_t *info;
  uint32_t info_size;
  const uint8_t *abbrev;
  uint32_t abbrev_size;
  const uint8_t *line;
  uint32_t line_size;
};
void dwarf2_scan_buffers (objfile *objfile, section_offset_table *offsets, int mainline,
                          const dwarf2_section_buffers &buffers, bool big_endian,
                          int format_address_size, bool has_relocations);

// ---- Codes ----------------------------------------------------------------------------------

enum dwarf2_tag : unsigned {
  DW_TAG_padding = 0x00, DW_TAG_array_type = 0x01, DW_TAG_class_type = 0x02,
  DW_TAG_entry_point = 0x03, DW_TAG_enumeration_type = 0x04, DW_TAG_formal_parameter = 0x05,
  DW_TAG_imported_declaration = 0x08, DW_TAG_label = 0x0a, DW_TAG_lexical_block = 0x0b,
  DW_TAG_member = 0x0d, DW_TAG_pointer_type = 0x0f, DW_TAG_reference_type = 0x10,
  DW_TAG_compile_unit = 0x11, DW_TAG_string_type = 0x12, DW_TAG_structure_type = 0x13,
  DW_TAG_subroutine_type = 0x15, DW_TAG_typedef = 0x16, DW_TAG_union_type = 0x17,
  DW_TAG_unspecified_parameters = 0x18, DW_TAG_variant = 0x19, DW_TAG_common_block = 0x1a,
  DW_TAG_common_inclusion = 0x1b, DW_TAG_inheritance = 0x1c, DW_TAG_inlined_subroutine = 0x1d,
  DW_TAG_module = 0x1e, DW_TAG_ptr_to_member_type = 0x1f, DW_TAG_set_type = 0x20,
  DW_TAG_subrange_type = 0x21, DW_TAG_with_stmt = 0x22, DW_TAG_access_declaration = 0x23,
  DW_TAG_base_type = 0x24, DW_TAG_catch_block = 0x25, DW_TAG_const_type = 0x26,
  DW_TAG_constant = 0x27, DW_TAG_enumerator = 0x28, DW_TAG_file_type = 0x29,
  DW_TAG_friend = 0x2a, DW_TAG_namelist = 0x2b, DW_TAG_namelist_item = 0x2c,
  DW_TAG_packed_type = 0x2d, DW_TAG_subprogram = 0x2e, DW_TAG_template_type_param = 0x2f,
  DW_TAG_template_value_param = 0x30, DW_TAG_thrown_type = 0x31, DW_TAG_try_block = 0x32,
  DW_TAG_variant_part = 0x33, DW_TAG_variable = 0x34, DW_TAG_volatile_type = 0x35,
  DW_TAG_MIPS_loop = 0x4081, DW_TAG_format_label = 0x4101, DW_TAG_function_template = 0x4102,
  DW_TAG_class_template = 0x4103,
};

enum dwarf2_attribute_name : unsigned {
  DW_AT_sibling = 0x01, DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_ordering = 0x09,
  DW_AT_byte_size = 0x0b, DW_AT_bit_offset = 0x0c, DW_AT_bit_size = 0x0d,
  DW_AT_stmt_list = 0x10, DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12, DW_AT_language = 0x13,
  DW_AT_discr = 0x15, DW_AT_discr_value = 0x16, DW_AT_visibility = 0x17, DW_AT_import = 0x18,
  DW_AT_string_length = 0x19, DW_AT_common_reference = 0x1a, DW_AT_comp_dir = 0x1b,
  DW_AT_const_value = 0x1c, DW_AT_containing_type = 0x1d, DW_AT_default_value = 0x1e,
  DW_AT_inline = 0x20, DW_AT_is_optional = 0x21, DW_AT_lower_bound = 0x22,
  DW_AT_producer = 0x25, DW_AT_prototyped = 0x27, DW_AT_return_addr = 0x2a,
  DW_AT_start_scope = 0x2c, DW_AT_stride_size = 0x2e, DW_AT_upper_bound = 0x2f,
  DW_AT_abstract_origin = 0x31, DW_AT_accessibility = 0x32, DW_AT_address_class = 0x33,
  DW_AT_artificial = 0x34, DW_AT_base_types = 0x35, DW_AT_calling_convention = 0x36,
  DW_AT_count = 0x37, DW_AT_data_member_location = 0x38, DW_AT_decl_column = 0x39,
  DW_AT_decl_file = 0x3a, DW_AT_decl_line = 0x3b, DW_AT_declaration = 0x3c,
  DW_AT_discr_list = 0x3d, DW_AT_encoding = 0x3e, DW_AT_external = 0x3f,
  DW_AT_frame_base = 0x40, DW_AT_friend = 0x41, DW_AT_identifier_case = 0x42,
  DW_AT_macro_info = 0x43, DW_AT_namelist_items = 0x44, DW_AT_priority = 0x45,
  DW_AT_segment = 0x46, DW_AT_specification = 0x47, DW_AT_static_link = 0x48,
  DW_AT_type = 0x49, DW_AT_use_location = 0x4a, DW_AT_variable_parameter = 0x4b,
  DW_AT_virtuality = 0x4c, DW_AT_vtable_elem_location = 0x4d,
  DW_AT_linkage_name_vendor = 0x2007,    // the mangled name, when present
  DW_AT_sf_names = 0x2101, DW_AT_src_info = 0x2102, DW_AT_mac_info = 0x2103,
  DW_AT_src_coords = 0x2104, DW_AT_body_begin = 0x2105, DW_AT_body_end = 0x2106,
};

enum dwarf2_form : unsigned {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04, DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07, DW_FORM_string = 0x08, DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a, DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10, DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13, DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
};

enum dwarf2_op : unsigned {
  DW_OP_addr = 0x03, DW_OP_deref = 0x06, DW_OP_const1u = 0x08, DW_OP_const1s = 0x09,
  DW_OP_const2u = 0x0a, DW_OP_const2s = 0x0b, DW_OP_const4u = 0x0c, DW_OP_const4s = 0x0d,
  DW_OP_const8u = 0x0e, DW_OP_const8s = 0x0f, DW_OP_constu = 0x10, DW_OP_consts = 0x11,
  DW_OP_dup = 0x12, DW_OP_minus = 0x1c, DW_OP_plus = 0x22, DW_OP_plus_uconst = 0x23,
  DW_OP_lit0 = 0x30, DW_OP_reg0 = 0x50, DW_OP_reg31 = 0x6f, DW_OP_breg0 = 0x70,
  DW_OP_breg31 = 0x8f, DW_OP_regx = 0x90, DW_OP_fbreg = 0x91, DW_OP_bregx = 0x92,
  DW_OP_nop = 0x96,
};

enum dwarf2_encoding : unsigned {
  DW_ATE_address = 1, DW_ATE_boolean = 2, DW_ATE_complex_float = 3, DW_ATE_float = 4,
  DW_ATE_signed = 5, DW_ATE_signed_char = 6, DW_ATE_unsigned = 7, DW_ATE_unsigned_char = 8,
};

enum dwarf2_language_code : unsigned {
  DW_LANG_C89 = 1, DW_LANG_C = 2, DW_LANG_Ada83 = 3, DW_LANG_C_plus_plus = 4,
  DW_LANG_Cobol74 = 5, DW_LANG_Cobol85 = 6, DW_LANG_Fortran77 = 7, DW_LANG_Fortran90 = 8,
  DW_LANG_Pascal83 = 9, DW_LANG_Modula2 = 10, DW_LANG_Mips_Assembler = 0x8001,
};

enum dwarf2_line_opcode : unsigned {
  DW_LNS_copy = 1, DW_LNS_advance_pc = 2, DW_LNS_advance_line = 3, DW_LNS_set_file = 4,
  DW_LNS_set_column = 5, DW_LNS_negate_stmt = 6, DW_LNS_set_basic_block = 7,
  DW_LNS_const_add_pc = 8, DW_LNS_fixed_advance_pc = 9,
  DW_LNE_end_sequence = 1, DW_LNE_set_address = 2, DW_LNE_define_file = 3,
};

// ---- Records --------------------------------------------------------------------------------

constexpr int DWARF2_UNIT_HEADER_SIZE = 11;
constexpr int DWARF2_ABBREV_BUCKETS = 121;
constexpr int DWARF2_DIE_BUCKETS = 1021;
constexpr int DWARF2_LOCATION_STACK = 64;

struct dwarf2_block {
  uint32_t size;
  const uint8_t *data;                         // inside the loaded section
};

struct dwarf2_attr_spec {
  unsigned name;
  unsigned form;
};

struct dwarf2_abbrev {
  unsigned number;
  unsigned tag;
  uint8_t has_children;
  unsigned attribute_count;
  unsigned capacity;
  dwarf2_attr_spec *specs;                     // heap, grown by 4
  dwarf2_abbrev *next;                         // same bucket
};

// One decoded attribute.  `value` holds the numbers and addresses (signed forms
// sign-extended); `string` the text of DW_FORM_string (null for ""); `block` the blocks.
struct dwarf2_attribute {
  unsigned name;
  unsigned form;
  uint64_t value;
  const char *string;
  dwarf2_block *block;
};

struct dwarf2_die {
  unsigned tag;
  uint8_t has_children;
  unsigned abbrev_number;
  uint32_t offset;                             // from the start of ".debug_info"
  unsigned attribute_count;
  dwarf2_attribute *attributes;                // heap
  dwarf2_die *table_next;                      // die table bucket
  dwarf2_die *next;                            // unit order
  type_node *type;                             // built for it, or null
  uint8_t type_in_progress;                    // its type is being built
};

struct dwarf2_partial_die {
  unsigned tag;
  uint8_t has_children, external, declaration, has_type;
  uint32_t offset;
  unsigned abbrev_number;
  const char *name;
  uint64_t low_pc, high_pc;
  dwarf2_block *location;
  unsigned language;
  const uint8_t *sibling;                      // inside ".debug_info", or null
};

// Hung on every DWARF 2 psymtab: what its expansion needs of the loaded sections.
struct dwarf2_unit_private {
  const uint8_t *info;
  uint32_t info_size;
  uint32_t unit_offset;
  const uint8_t *abbrev;
  uint32_t abbrev_size;
  const uint8_t *line;
  uint32_t line_size;
  bool big_endian;
  int format_address_size;
  bool has_relocations;
};

// A read position that never leaves [position, end): a read past the end sets `overrun`
// and yields zero, and the caller decides what that means (an error for a unit, the
// "mangled" complaint for a line program).
struct dwarf2_cursor {
  const uint8_t *position;
  const uint8_t *end;
  bool overrun;
};

// ---- State ----------------------------------------------------------------------------------

struct dwarf2_section_record {
  uint32_t position;
  uint32_t size;
};

struct dwarf2_reader_state {
  // ".debug_info", ".debug_abbrev", ".debug_line", ".debug_pubnames", ".debug_aranges",
  // ".debug_loc", ".debug_macinfo", ".debug_str"; only the first three are loaded.
  dwarf2_section_record sections[8];
  const uint8_t *info;
  uint32_t info_size;
  const uint8_t *abbrev;
  uint32_t abbrev_size;
  const uint8_t *line;
  uint32_t line_size;
  bool big_endian;
  bool has_relocations;
  uint32_t unit_offset;                        // base of unit-relative references
  uint32_t unit_end;                           // offset just past the current unit
  uint64_t base_address;
  int address_size;
  int format_address_size;
  int language;                                // language_id of the unit
  const language_vector *language_record;
  type_node *fundamental_types[FUND_TYPE_COUNT];
  // Frame base of the current function and the flags the location evaluator leaves.
  int frame_base_register;
  int64_t frame_base_offset;
  bool is_register, is_base_register, frame_base_missing, optimized_out;
  int base_register;
  pending_list **scope;                        // where local symbols go
  int bits_per_byte;
  arena scratch;
  bool scratch_live;
  struct objfile *current_objfile;
  dwarf2_abbrev *abbrevs[DWARF2_ABBREV_BUCKETS];
  dwarf2_die *dies[DWARF2_DIE_BUCKETS];
  dwarf2_die *first_die;
};
extern dwarf2_reader_state dwarf2_state;

// ---- Fetches (dwarf2_units.cpp) ---------------------------------------------------------------

dwarf2_cursor dwarf2_cursor_at (const uint8_t *position, const uint8_t *end);
uint32_t dwarf2_fetch_u8 (dwarf2_cursor *c);
int32_t dwarf2_fetch_s8 (dwarf2_cursor *c);
uint32_t dwarf2_fetch_u16 (dwarf2_cursor *c);
int32_t dwarf2_fetch_s16 (dwarf2_cursor *c);
uint32_t dwarf2_fetch_u32 (dwarf2_cursor *c);
int32_t dwarf2_fetch_s32 (dwarf2_cursor *c);
uint64_t dwarf2_fetch_u64 (dwarf2_cursor *c);
uint64_t dwarf2_fetch_address (dwarf2_cursor *c);
// The NUL-terminated string at the cursor (null when empty or when it runs past the end).
const char *dwarf2_fetch_string (dwarf2_cursor *c);
uint32_t dwarf2_fetch_uleb128 (dwarf2_cursor *c, int *length = nullptr);
int32_t dwarf2_fetch_sleb128 (dwarf2_cursor *c, int *length = nullptr);
// A block of "size" bytes at the cursor, on the scratch arena.
dwarf2_block *dwarf2_scratch_block (dwarf2_cursor *c, uint32_t size);
void dwarf2_scratch_begin ();
void dwarf2_scratch_free (void *unused = nullptr);

// ---- Units and dies (dwarf2_units.cpp) ------------------------------------------------------

// The error that a value runs past the end of the current unit.
[[noreturn]] void dwarf2_unit_overrun ();
void dwarf2_load_abbrevs (uint32_t offset);
void dwarf2_clear_abbrevs (void *unused = nullptr);
dwarf2_abbrev *dwarf2_lookup_abbrev (unsigned number);
// Reads the header of the unit at "offset" into the state (checks as the scan does).
void dwarf2_read_unit_header (uint32_t offset, uint32_t *abbrev_offset);
int dwarf2_choose_unit_language (unsigned code);
void dwarf2_read_unit_dies (uint32_t offset, objfile *objfile);
void dwarf2_free_dies (void *unused = nullptr);
dwarf2_attribute *dwarf2_die_attribute (dwarf2_die *die, unsigned name);
dwarf2_die *dwarf2_next_sibling (dwarf2_die *die);
const char *dwarf2_die_symbol_name (dwarf2_die *die);
uint32_t dwarf2_reference_offset (dwarf2_attribute *attribute);
dwarf2_die *dwarf2_die_at_offset (uint32_t offset);
bool dwarf2_die_pc_range (dwarf2_die *die, uint64_t *low, uint64_t *high, objfile *objfile);
// The attribute's number when it is present; "fallback" otherwise.
uint64_t dwarf2_die_number (dwarf2_die *die, unsigned name, uint64_t fallback);
bool dwarf2_die_flag (dwarf2_die *die, unsigned name);
void dwarf2_psymtab_read_in (psymtab *psymtab);

// ---- Symbols (dwarf2_symbols.cpp) -----------------------------------------------------------

void dwarf2_expand_unit (psymtab *psymtab);
void dwarf2_handle_die (dwarf2_die *die, objfile *objfile);
symbol *dwarf2_make_symbol (dwarf2_die *die, type_node *type, objfile *objfile);
uint64_t dwarf2_eval_location (dwarf2_block *block, objfile *objfile);

// ---- Types (dwarf2_types.cpp) ---------------------------------------------------------------

type_node *dwarf2_type_from_attribute (dwarf2_die *die, objfile *objfile);
type_node *dwarf2_containing_type_of (dwarf2_die *die, objfile *objfile);
type_node *dwarf2_type_of_die (dwarf2_die *die, objfile *objfile);
void read_type_die (dwarf2_die *die, objfile *objfile);
type_node *dwarf2_unit_fundamental_type (objfile *objfile, int id);
void dwarf2_build_aggregate_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_enum_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_array_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_pointer_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_reference_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_member_pointer_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_string_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_function_type (dwarf2_die *die, objfile *objfile);
void dwarf2_build_base_type (dwarf2_die *die, objfile *objfile);

// ---- Lines, names and the die printer (dwarf2_lines.cpp) --------------------------------------

void dwarf2_run_line_program (uint32_t offset, const char *directory, objfile *objfile);
void dwarf2_begin_line_file (const char *name, const char *directory);
const char *dwarf2_tag_text (unsigned code);
const char *dwarf2_attribute_text (unsigned code);
const char *dwarf2_form_text (unsigned code);
const char *dwarf2_op_text (unsigned code);
const char *dwarf2_encoding_text (unsigned code);
const char *dwarf2_flag_text (unsigned value);
void dwarf2_print_die (dwarf2_die *die);
void dwarf2_print_die_chain (dwarf2_die *die);
