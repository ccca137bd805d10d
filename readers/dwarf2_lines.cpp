// readers/dwarf2_lines.cpp: the DWARF 2 line-number program of a unit into the builder's
// line tables, the tables that turn DWARF 2 codes into their standard names, and the die
// printer used before some of the reader's errors.
// Divisions: the line program; name tables; the die printer.
#include "readers/dwarf2.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/output.h"
#include "lang/lang.h"

// Decodes the line-number program of one unit straight into the builder's line tables and,
// separately, turns codes into text for dumps on stderr. dwarf2_run_line_program reads the section
// held in `dwarf2_state` through a bounded cursor, so the section pointers and the unit's base
// address must be set before it runs. It first collects the header's directories and files in a
// `line_program`, then executes the opcodes. File changes pass through begin_file and
// dwarf2_begin_line_file to `current_source_file`, the builder global under which emit_row records
// rows, so a file has to be selected before its rows are emitted. The die printer only reads the
// die it is given and gets its words from the name tables.
static complaint missing_line_complaint = { "missing .debug_line section", 0, nullptr };
static complaint mangled_line_complaint = { "mangled .debug_line section", 0, nullptr };

// ---- The line program -----------------------------------------------------------------------

namespace {

// One row of the program's file table, from the header or from DW_LNE_define_file. The name is a
// bare pointer that the table does not own, and `directory` is an index that is not checked until
// begin_file uses it.
struct file_entry {
  const char *name;
  unsigned directory;
  unsigned mtime;
  unsigned length;
};

// The tables that file numbers are resolved against. They last for the whole run, so a file
// defined in one sequence can still be selected in a later one.
struct line_program {
  std::vector<const char *> directories;
  std::vector<file_entry> files;
  const char *unit_directory;
};

// Makes file "index" (1-based) current; false when the index or its directory index lies
// outside its table.
bool begin_file (line_program &program, uint32_t index)
{
  // File numbers come from the input, and 0 has to be refused before the subtraction below, which
  // would otherwise wrap to a huge index.
  if (index < 1 || index > program.files.size())
    return false;
  const file_entry &f = program.files[index - 1];
  const char *directory;
  // Directory 0 stands for the unit's own directory and the listed ones count from 1. With two
  // directories listed, 1 and 2 select entries 0 and 1, and 3 makes the call fail without changing
  // the current file.
  if (f.directory == 0)
    directory = program.unit_directory;
  else if (f.directory <= program.directories.size())
    directory = program.directories[f.directory - 1];
  else
    return false;
  dwarf2_begin_line_file(f.name, directory);
  return true;
}

// Rows are dropped silently while no source file is current, which can happen when the program's
// file table is empty and nothing was begun earlier.
void emit_row (int line, uint64_t address)
{
  if (current_source_file)
    line_entry_add(current_source_file, line, address);
}

}  // namespace

// Makes a source file current, reusing a pending one if the joined path is already known. For
// directory "src" and name "a.c" it looks for a pending file named "src/a.c". Absolute names, and
// names without a directory, skip the search and go straight to pending_source_file_begin.
void dwarf2_begin_line_file (const char *name, const char *directory)
{
  if (name && name[0] != '/' && directory)
    {
      std::string joined = std::string(directory) + "/" + name;
      for (pending_source_file *f = pending_source_files; f; f = f->next)
        if (f->name && joined == f->name)
          {
            current_source_file = f;
            return;
          }
    }
  pending_source_file_begin(name, directory);
}

// Runs the program at `offset` of the loaded line section; `directory` is what directory index 0
// resolves to. Bad input is reported as a complaint and ends the run, never as an error to the
// caller. The header and its tables are checked in full before the first row is emitted.
void dwarf2_run_line_program (uint32_t offset, const char *directory, objfile *)
{
  dwarf2_reader_state &st = dwarf2_state;
  if (!st.line)
    {
      report_complaint(&missing_line_complaint);
      return;
    }
  // Checked before `start` is formed, so that the pointer stays inside the section.
  if (offset >= st.line_size)
    {
      report_complaint(&mangled_line_complaint);
      return;
    }
  const uint8_t *start = st.line + offset;
  dwarf2_cursor c = dwarf2_cursor_at(start, st.line + st.line_size);
  // The length does not count its own four bytes, hence the + 4 below. Held in 64 bits, a length
  // of 0xffffffff at offset 0 gives 0x100000003 and is rejected; in 32 bits the sum would wrap to
  // 3 and pass.
  uint64_t length = dwarf2_fetch_u32(&c);
  // The program must lie inside the section (computed without 32-bit wrap).
  if (c.overrun || offset + length + 4 > st.line_size)
    {
      report_complaint(&mangled_line_complaint);
      return;
    }
  // From here the cursor ends with this program, so a damaged one cannot read on into the bytes
  // that follow it in the section.
  c.end = start + length + 4;
  dwarf2_fetch_u16(&c);                        // version
  dwarf2_fetch_u32(&c);                        // header length
  unsigned minimum_length = dwarf2_fetch_u8(&c);
  dwarf2_fetch_u8(&c);                         // default is_stmt
  int line_base = dwarf2_fetch_s8(&c);
  unsigned line_range = dwarf2_fetch_u8(&c);
  unsigned opcode_base = dwarf2_fetch_u8(&c);
  // `line_range` is a divisor below. The opcode loop takes every value from 10 up as a special
  // opcode, so a base above 10 would make `opcode - opcode_base` wrap below zero.
  if (c.overrun || line_range == 0 || opcode_base == 0 || opcode_base > 10)
    {
      report_complaint(&mangled_line_complaint);
      return;
    }
  // Skips the table of operand counts, one byte for each standard opcode: a base of 10 means nine
  // bytes. The cursor must pass them to reach the directory list.
  for (unsigned i = 1; i < opcode_base; i++)
    dwarf2_fetch_u8(&c);

  line_program program;
  program.unit_directory = directory;
  for (;;)
    {
      // An empty string ends the list. A truncated string also comes back as null, so both table
      // loops stop on damaged input, and the `overrun` test after them tells the two cases apart.
      const char *d = dwarf2_fetch_string(&c);
      if (!d)
        break;
      program.directories.push_back(d);
    }
  for (;;)
    {
      const char *name = dwarf2_fetch_string(&c);
      if (!name)
        break;
      file_entry f;
      f.name = name;
      f.directory = dwarf2_fetch_uleb128(&c);
      // These two values do not affect which file is selected, but they must be decoded to bring
      // the cursor to the next entry.
      f.mtime = dwarf2_fetch_uleb128(&c);
      f.length = dwarf2_fetch_uleb128(&c);
      program.files.push_back(f);
    }
  if (c.overrun)
    {
      report_complaint(&mangled_line_complaint);
      return;
    }

  while (c.position < c.end)
    {
      uint64_t address = 0;
      int line = 1;
      bool end_sequence = false;
      // File 1 is current before any opcode runs. An empty table is accepted, since the program
      // may define its files itself.
      if (!program.files.empty() && !begin_file(program, 1))
        {
          report_complaint(&mangled_line_complaint);
          return;
        }
      while (!end_sequence)
        {
          unsigned opcode = dwarf2_fetch_u8(&c);
          bool ok = true;
          if (opcode >= 10)
            {
              // A special opcode advances address and line together and emits a row. With base 10,
              // line range 14 and line base -5, opcode 75 gives 65: the address grows by 65 / 14 =
              // 4 minimum instructions and the line by -5 + 65 % 14 = 4.
              unsigned adjusted = opcode - opcode_base;
              address += (adjusted / line_range) * minimum_length;
              line += line_base + static_cast<int>(adjusted % line_range);
              emit_row(line, address);
            }
          else
            switch (opcode)
              {
              // A zero byte introduces an extended opcode, whose sub-opcode selects the action.
              // The `break` on overrun leaves only the switch, so the shared check below it still
              // reports the problem.
              case 0:
                {
                  dwarf2_fetch_u8(&c);         // length of the extended opcode
                  unsigned sub = dwarf2_fetch_u8(&c);
                  if (c.overrun)
                    break;
                  if (sub == DW_LNE_end_sequence)
                    {
                      // Ends the inner loop after this last row; the outer loop then begins a new
                      // sequence if bytes remain.
                      end_sequence = true;
                      emit_row(line, address);
                    }
                  else if (sub == DW_LNE_set_address)
                    address = dwarf2_fetch_address(&c) + st.base_address;
                  else if (sub == DW_LNE_define_file)
                    {
                      // The new file takes the next number: after three header files it becomes
                      // file 4. It is not made current until DW_LNS_set_file names it.
                      file_entry f;
                      f.name = dwarf2_fetch_string(&c);
                      f.directory = dwarf2_fetch_uleb128(&c);
                      f.mtime = dwarf2_fetch_uleb128(&c);
                      f.length = dwarf2_fetch_uleb128(&c);
                      program.files.push_back(f);
                    }
                  else
                    ok = false;
                  break;
                }
              case DW_LNS_copy:
                emit_row(line, address);
                break;
              case DW_LNS_advance_pc:
                // The operand counts minimum-length instructions. The cast widens the product, so
                // 0x40000000 times 4 does not wrap to 0.
                address += static_cast<uint64_t>(dwarf2_fetch_uleb128(&c)) * minimum_length;
                break;
              case DW_LNS_advance_line:
                line += dwarf2_fetch_sleb128(&c);
                break;
              case DW_LNS_set_file:
                ok = begin_file(program, dwarf2_fetch_uleb128(&c)) && !c.overrun;
                break;
              case DW_LNS_set_column:
                // Columns are not recorded, but the operand has to be consumed or its bytes would
                // be taken for opcodes.
                dwarf2_fetch_uleb128(&c);
                break;
              case DW_LNS_negate_stmt:
              case DW_LNS_set_basic_block:
                break;
              case DW_LNS_const_add_pc:
                // Advances the address as special opcode 255 would, without touching the line or
                // emitting a row. With base 10 and line range 14 that is 245 / 14 = 17 minimum
                // instructions.
                address += ((255 - opcode_base) / line_range) * minimum_length;
                break;
              case DW_LNS_fixed_advance_pc:
                // Unlike DW_LNS_advance_pc, this operand is a plain byte count and is not scaled
                // by the minimum length.
                address += dwarf2_fetch_u16(&c);
                break;
              default:
                break;
              }
          // A program that runs past its end, or an opcode it cannot do, is abandoned; the
          // rows already given to the builder stay.
          if (!ok || c.overrun)
            {
              report_complaint(&mangled_line_complaint);
              return;
            }
          // Bytes that run out exactly between two opcodes end the run without a complaint, even
          // though the sequence was not closed. Without this test the next fetch would overrun and
          // be reported.
          if (!end_sequence && c.position >= c.end)
            return;
        }
    }
}

// ---- Name tables ----------------------------------------------------------------------------

struct code_name {
  unsigned code;
  const char *name;
};

// Linear search in which the first match wins, so the order of rows is free. A code without a row
// yields `unknown`, so callers can print the result without a null check.
static const char *lookup_name (const code_name *table, size_t count, unsigned code, const char *unknown)
{
  for (size_t i = 0; i < count; i++)
    if (table[i].code == code)
      return table[i].name;
  return unknown;
}

// Pairs an enumerator's value with its own spelling, so DW_TAG_member becomes { 0x0d,
// "DW_TAG_member" } and the two cannot drift apart.
#define NAME_ROW(x) { x, #x }

static const code_name tag_names[] = {
  NAME_ROW(DW_TAG_padding), NAME_ROW(DW_TAG_array_type), NAME_ROW(DW_TAG_class_type),
  NAME_ROW(DW_TAG_entry_point), NAME_ROW(DW_TAG_enumeration_type), NAME_ROW(DW_TAG_formal_parameter),
  NAME_ROW(DW_TAG_imported_declaration), NAME_ROW(DW_TAG_label), NAME_ROW(DW_TAG_lexical_block),
  NAME_ROW(DW_TAG_member), NAME_ROW(DW_TAG_pointer_type), NAME_ROW(DW_TAG_reference_type),
  NAME_ROW(DW_TAG_compile_unit), NAME_ROW(DW_TAG_string_type), NAME_ROW(DW_TAG_structure_type),
  NAME_ROW(DW_TAG_subroutine_type), NAME_ROW(DW_TAG_typedef), NAME_ROW(DW_TAG_union_type),
  NAME_ROW(DW_TAG_unspecified_parameters), NAME_ROW(DW_TAG_variant), NAME_ROW(DW_TAG_common_block),
  NAME_ROW(DW_TAG_common_inclusion), NAME_ROW(DW_TAG_inheritance), NAME_ROW(DW_TAG_inlined_subroutine),
  NAME_ROW(DW_TAG_module), NAME_ROW(DW_TAG_ptr_to_member_type), NAME_ROW(DW_TAG_set_type),
  NAME_ROW(DW_TAG_subrange_type), NAME_ROW(DW_TAG_with_stmt), NAME_ROW(DW_TAG_access_declaration),
  NAME_ROW(DW_TAG_base_type), NAME_ROW(DW_TAG_catch_block), NAME_ROW(DW_TAG_const_type),
  NAME_ROW(DW_TAG_constant), NAME_ROW(DW_TAG_enumerator), NAME_ROW(DW_TAG_file_type),
  NAME_ROW(DW_TAG_friend), NAME_ROW(DW_TAG_namelist), NAME_ROW(DW_TAG_namelist_item),
  NAME_ROW(DW_TAG_packed_type), NAME_ROW(DW_TAG_subprogram), NAME_ROW(DW_TAG_template_type_param),
  NAME_ROW(DW_TAG_template_value_param), NAME_ROW(DW_TAG_thrown_type), NAME_ROW(DW_TAG_try_block),
  NAME_ROW(DW_TAG_variant_part), NAME_ROW(DW_TAG_variable), NAME_ROW(DW_TAG_volatile_type),
  NAME_ROW(DW_TAG_MIPS_loop), NAME_ROW(DW_TAG_format_label), NAME_ROW(DW_TAG_function_template),
  NAME_ROW(DW_TAG_class_template),
};

// Rows given as a number and a string are for codes that have no enumerator in the header.
static const code_name attribute_names[] = {
  NAME_ROW(DW_AT_sibling), NAME_ROW(DW_AT_location), NAME_ROW(DW_AT_name), NAME_ROW(DW_AT_ordering),
  { 0x0a, "DW_AT_subscr_data" }, NAME_ROW(DW_AT_byte_size), NAME_ROW(DW_AT_bit_offset),
  NAME_ROW(DW_AT_bit_size), { 0x0f, "DW_AT_element_list" }, NAME_ROW(DW_AT_stmt_list),
  NAME_ROW(DW_AT_low_pc), NAME_ROW(DW_AT_high_pc), NAME_ROW(DW_AT_language),
  { 0x14, "DW_AT_member" }, NAME_ROW(DW_AT_discr), NAME_ROW(DW_AT_discr_value),
  NAME_ROW(DW_AT_visibility), NAME_ROW(DW_AT_import), NAME_ROW(DW_AT_string_length),
  NAME_ROW(DW_AT_common_reference), NAME_ROW(DW_AT_comp_dir), NAME_ROW(DW_AT_const_value),
  NAME_ROW(DW_AT_containing_type), NAME_ROW(DW_AT_default_value), NAME_ROW(DW_AT_inline),
  NAME_ROW(DW_AT_is_optional), NAME_ROW(DW_AT_lower_bound), NAME_ROW(DW_AT_producer),
  NAME_ROW(DW_AT_prototyped), NAME_ROW(DW_AT_return_addr), NAME_ROW(DW_AT_start_scope),
  NAME_ROW(DW_AT_stride_size), NAME_ROW(DW_AT_upper_bound), NAME_ROW(DW_AT_abstract_origin),
  NAME_ROW(DW_AT_accessibility), NAME_ROW(DW_AT_address_class), NAME_ROW(DW_AT_artificial),
  NAME_ROW(DW_AT_base_types), NAME_ROW(DW_AT_calling_convention), NAME_ROW(DW_AT_count),
  NAME_ROW(DW_AT_data_member_location), NAME_ROW(DW_AT_decl_column), NAME_ROW(DW_AT_decl_file),
  NAME_ROW(DW_AT_decl_line), NAME_ROW(DW_AT_declaration), NAME_ROW(DW_AT_discr_list),
  NAME_ROW(DW_AT_encoding), NAME_ROW(DW_AT_external), NAME_ROW(DW_AT_frame_base),
  NAME_ROW(DW_AT_friend), NAME_ROW(DW_AT_identifier_case), NAME_ROW(DW_AT_macro_info),
  NAME_ROW(DW_AT_namelist_items), NAME_ROW(DW_AT_priority), NAME_ROW(DW_AT_segment),
  NAME_ROW(DW_AT_specification), NAME_ROW(DW_AT_static_link), NAME_ROW(DW_AT_type),
  NAME_ROW(DW_AT_use_location), NAME_ROW(DW_AT_variable_parameter), NAME_ROW(DW_AT_virtuality),
  NAME_ROW(DW_AT_vtable_elem_location), NAME_ROW(DW_AT_sf_names), NAME_ROW(DW_AT_src_info),
  NAME_ROW(DW_AT_mac_info), NAME_ROW(DW_AT_src_coords), NAME_ROW(DW_AT_body_begin),
  NAME_ROW(DW_AT_body_end),
};

static const code_name form_names[] = {
  NAME_ROW(DW_FORM_addr), NAME_ROW(DW_FORM_block2), NAME_ROW(DW_FORM_block4), NAME_ROW(DW_FORM_data2),
  NAME_ROW(DW_FORM_data4), NAME_ROW(DW_FORM_data8), NAME_ROW(DW_FORM_string), NAME_ROW(DW_FORM_block),
  NAME_ROW(DW_FORM_block1), NAME_ROW(DW_FORM_data1), NAME_ROW(DW_FORM_flag), NAME_ROW(DW_FORM_sdata),
  NAME_ROW(DW_FORM_strp), NAME_ROW(DW_FORM_udata), NAME_ROW(DW_FORM_ref_addr), NAME_ROW(DW_FORM_ref1),
  NAME_ROW(DW_FORM_ref2), NAME_ROW(DW_FORM_ref4), NAME_ROW(DW_FORM_ref8), NAME_ROW(DW_FORM_ref_udata),
  NAME_ROW(DW_FORM_indirect),
};

static const code_name encoding_names[] = {
  NAME_ROW(DW_ATE_address), NAME_ROW(DW_ATE_boolean), NAME_ROW(DW_ATE_complex_float),
  NAME_ROW(DW_ATE_float), NAME_ROW(DW_ATE_signed), NAME_ROW(DW_ATE_signed_char),
  NAME_ROW(DW_ATE_unsigned), NAME_ROW(DW_ATE_unsigned_char),
};

#undef NAME_ROW

// The row count is computed from the array, so adding a row to the table is enough to name a new
// code. The attribute, form and encoding lookups work the same way.
const char *dwarf2_tag_text (unsigned code)
{
  return lookup_name(tag_names, sizeof tag_names / sizeof tag_names[0], code, "DW_TAG_<unknown>");
}

const char *dwarf2_attribute_text (unsigned code)
{
  return lookup_name(attribute_names, sizeof attribute_names / sizeof attribute_names[0], code,
                     "DW_AT_<unknown>");
}

const char *dwarf2_form_text (unsigned code)
{
  return lookup_name(form_names, sizeof form_names / sizeof form_names[0], code, "DW_FORM_<unknown>");
}

const char *dwarf2_encoding_text (unsigned code)
{
  return lookup_name(encoding_names, sizeof encoding_names / sizeof encoding_names[0], code,
                     "DW_ATE_<unknown>");
}

const char *dwarf2_flag_text (unsigned value)
{
  return value ? "TRUE" : "FALSE";
}

// The operations from DW_OP_addr (0x03) to DW_OP_nop (0x96): the fixed ones by name, the
// numbered families (lit, reg, breg) from their own tables.
const char *dwarf2_op_text (unsigned code)
{
  static const code_name fixed[] = {
    { 0x03, "DW_OP_addr" }, { 0x06, "DW_OP_deref" }, { 0x08, "DW_OP_const1u" },
    { 0x09, "DW_OP_const1s" }, { 0x0a, "DW_OP_const2u" }, { 0x0b, "DW_OP_const2s" },
    { 0x0c, "DW_OP_const4u" }, { 0x0d, "DW_OP_const4s" }, { 0x0e, "DW_OP_const8u" },
    { 0x0f, "DW_OP_const8s" }, { 0x10, "DW_OP_constu" }, { 0x11, "DW_OP_consts" },
    { 0x12, "DW_OP_dup" }, { 0x13, "DW_OP_drop" }, { 0x14, "DW_OP_over" }, { 0x15, "DW_OP_pick" },
    { 0x16, "DW_OP_swap" }, { 0x17, "DW_OP_rot" }, { 0x18, "DW_OP_xderef" }, { 0x19, "DW_OP_abs" },
    { 0x1a, "DW_OP_and" }, { 0x1b, "DW_OP_div" }, { 0x1c, "DW_OP_minus" }, { 0x1d, "DW_OP_mod" },
    { 0x1e, "DW_OP_mul" }, { 0x1f, "DW_OP_neg" }, { 0x20, "DW_OP_not" }, { 0x21, "DW_OP_or" },
    { 0x22, "DW_OP_plus" }, { 0x23, "DW_OP_plus_uconst" }, { 0x24, "DW_OP_shl" },
    { 0x25, "DW_OP_shr" }, { 0x26, "DW_OP_shra" }, { 0x27, "DW_OP_xor" }, { 0x28, "DW_OP_bra" },
    { 0x29, "DW_OP_eq" }, { 0x2a, "DW_OP_ge" }, { 0x2b, "DW_OP_gt" }, { 0x2c, "DW_OP_le" },
    { 0x2d, "DW_OP_lt" }, { 0x2e, "DW_OP_ne" }, { 0x2f, "DW_OP_skip" }, { 0x90, "DW_OP_regx" },
    { 0x91, "DW_OP_fbreg" }, { 0x92, "DW_OP_bregx" }, { 0x93, "DW_OP_piece" },
    { 0x94, "DW_OP_deref_size" }, { 0x95, "DW_OP_xderef_size" }, { 0x96, "DW_OP_nop" },
  };
  // Static storage keeps the returned pointers valid after the call. Sixteen bytes hold the
  // longest name, "DW_OP_breg31", with its terminator.
  static char numbered[3][32][16];
  static bool made = false;
  // The 96 family names are built once, on the first call of any kind.
  if (!made)
    {
      const char *prefixes[3] = { "DW_OP_lit", "DW_OP_reg", "DW_OP_breg" };
      for (int f = 0; f < 3; f++)
        for (int i = 0; i < 32; i++)
          std::snprintf(numbered[f][i], sizeof numbered[f][i], "%s%d", prefixes[f], i);
      made = true;
    }
  // Each family covers exactly 32 codes, so the subtraction gives an index from 0 to 31. Code
  // 0x53, for example, falls in the second family and returns "DW_OP_reg3".
  if (code >= 0x30 && code <= 0x4f)
    return numbered[0][code - 0x30];
  if (code >= 0x50 && code <= 0x6f)
    return numbered[1][code - 0x50];
  if (code >= 0x70 && code <= 0x8f)
    return numbered[2][code - 0x70];
  return lookup_name(fixed, sizeof fixed / sizeof fixed[0], code, "OP_<unknown>");
}

// ---- The die printer ------------------------------------------------------------------------

void dwarf2_print_die (dwarf2_die *die)
{
  raw_fprintf(stderr, "Die: %s (abbrev = %d, offset = %d)\n", dwarf2_tag_text(die->tag),
              static_cast<int>(die->abbrev_number), static_cast<int>(die->offset));
  raw_fprintf(stderr, "\thas children: %s\n", dwarf2_flag_text(die->has_children));
  raw_fprintf(stderr, "\tattributes:\n");
  for (unsigned i = 0; i < die->attribute_count; i++)
    {
      const dwarf2_attribute &a = die->attributes[i];
      raw_fprintf(stderr, "\t\t%s (%s) ", dwarf2_attribute_text(a.name), dwarf2_form_text(a.form));
      // The form decides which field of the attribute holds its data: `value`, `string` or
      // `block`. Each case leaves the output line open, and the newline after the switch closes
      // it.
      switch (a.form)
        {
        case DW_FORM_addr:
        case DW_FORM_ref_addr:
          raw_fprintf(stderr, "address: ");
          print_address_hex(a.value, 1, stderr);
          break;
        case DW_FORM_block2:
        case DW_FORM_block4:
        case DW_FORM_block:
        case DW_FORM_block1:
          raw_fprintf(stderr, "block: size %d", a.block ? static_cast<int>(a.block->size) : 0);
          break;
        case DW_FORM_string:
          // A null string stands for an empty one, so it is printed as "".
          raw_fprintf(stderr, "string: \"%s\"", a.string ? a.string : "");
          break;
        case DW_FORM_flag:
          raw_fprintf(stderr, "flag: %s", dwarf2_flag_text(static_cast<unsigned>(a.value)));
          break;
        case DW_FORM_ref1:
        case DW_FORM_ref2:
        case DW_FORM_ref4:
        case DW_FORM_data1:
        case DW_FORM_data2:
        case DW_FORM_data4:
        case DW_FORM_sdata:
        case DW_FORM_udata:
          // Printed as a signed int, so a DW_FORM_udata of 0xffffffff shows as -1. The ref forms
          // appear as the stored number, without being resolved to a die.
          raw_fprintf(stderr, "constant: %d", static_cast<int>(a.value));
          break;
        default:
          // Reached also by forms that have a name in `form_names`, such as DW_FORM_data8, which
          // prints its name and then "unsupported attribute form: 7."
          raw_fprintf(stderr, "unsupported attribute form: %d.", static_cast<int>(a.form));
          break;
        }
      raw_fprintf(stderr, "\n");
    }
}

// Follows `next`, the unit order, not the hash bucket link `table_next`. It starts at the given
// die and runs to the end of the list; null prints nothing.
void dwarf2_print_die_chain (dwarf2_die *die)
{
  for (; die; die = die->next)
    dwarf2_print_die(die);
}
