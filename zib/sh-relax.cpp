// zib/sh-relax.cpp: SH relaxation.  Before a final link, a call through a register loaded
// from a constant pool (mov.l; jsr) whose target is near enough becomes a bsr; the load,
// and the pool word once no load uses it, are deleted, and everything that depends on the
// layout of the section (relocations, branch displacements, switch tables, symbols,
// addresses stored in other sections, line numbers, stabs, function sizes) is fixed, all
// of a pass's deletions in one sweep.  Loads and stores are then moved onto
// four-byte boundaries by swapping them with a neighbouring independent instruction.  The
// assembler marks the code for this with the r_uses, r_count, r_align, r_code, r_data and
// r_label relocation types.
//
// Divisions: instruction classes; relaxation helpers; deleting bytes (the plan of a pass
// and its application); swapping and aligning loads; the relax slot.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>
#include <vector>

#include "zib/internal.h"
#include "zib/zib.h"

#define RELAX_ASSERT_FAIL() zib_assertion_failed("sh-relax", __LINE__)

// ============================================================================================
// Instruction classes
// ============================================================================================

namespace {

const zib_sh_opcode ops_0_0[] = {
  { 0x0008, 0x0400 }, { 0x0009, 0x0000 }, { 0x000b, 0x080c }, { 0x0018, 0x0400 },
  { 0x0019, 0x0400 }, { 0x001b, 0x0000 }, { 0x0028, 0x0400 }, { 0x002b, 0x040c },
  { 0x0038, 0x0c00 }, { 0x0048, 0x0400 }, { 0x0058, 0x0400 },
};
const zib_sh_opcode ops_0_1[] = {
  { 0x0002, 0x0880 }, { 0x0003, 0x041c }, { 0x000a, 0x0880 }, { 0x0012, 0x0880 },
  { 0x001a, 0x0880 }, { 0x0022, 0x0880 }, { 0x0023, 0x001c }, { 0x0029, 0x0880 },
  { 0x002a, 0x0880 }, { 0x0032, 0x0880 }, { 0x0042, 0x0880 }, { 0x005a, 0x0880 },
  { 0x006a, 0x0880 }, { 0x0082, 0x0880 }, { 0x0083, 0x0011 }, { 0x0092, 0x0880 },
  { 0x00a2, 0x0880 }, { 0x00b2, 0x0880 }, { 0x00c2, 0x0880 }, { 0x00d2, 0x0880 },
  { 0x00e2, 0x0880 }, { 0x00f2, 0x0880 },
};
const zib_sh_opcode ops_0_2[] = {
  { 0x0004, 0x0072 }, { 0x0005, 0x0072 }, { 0x0006, 0x0072 }, { 0x0007, 0x0430 },
  { 0x000c, 0x00e1 }, { 0x000d, 0x00e1 }, { 0x000e, 0x00e1 }, { 0x000f, 0x0db1 },
};
const zib_sh_minor_table minors_0[] = {
  { 0xffff, ops_0_0, std::size(ops_0_0) },
  { 0xf0ff, ops_0_1, std::size(ops_0_1) },
  { 0xf00f, ops_0_2, std::size(ops_0_2) },
};
const zib_sh_opcode ops_1_0[] = {
  { 0x1000, 0x0032 },
};
const zib_sh_minor_table minors_1[] = {
  { 0xf000, ops_1_0, std::size(ops_1_0) },
};
const zib_sh_opcode ops_2_0[] = {
  { 0x2000, 0x0032 }, { 0x2001, 0x0032 }, { 0x2002, 0x0032 }, { 0x2004, 0x00b2 },
  { 0x2005, 0x00b2 }, { 0x2006, 0x00b2 }, { 0x2007, 0x0c30 }, { 0x2008, 0x0430 },
  { 0x2009, 0x00b0 }, { 0x200a, 0x00b0 }, { 0x200b, 0x00b0 }, { 0x200c, 0x0430 },
  { 0x200d, 0x00b0 }, { 0x200e, 0x0430 }, { 0x200f, 0x0430 },
};
const zib_sh_minor_table minors_2[] = {
  { 0xf00f, ops_2_0, std::size(ops_2_0) },
};
const zib_sh_opcode ops_3_0[] = {
  { 0x3000, 0x0430 }, { 0x3002, 0x0430 }, { 0x3003, 0x0430 }, { 0x3004, 0x0c30 },
  { 0x3005, 0x0430 }, { 0x3006, 0x0430 }, { 0x3007, 0x0430 }, { 0x3008, 0x00b0 },
  { 0x300a, 0x0cb0 }, { 0x300b, 0x04b0 }, { 0x300c, 0x00b0 }, { 0x300d, 0x0430 },
  { 0x300e, 0x0cb0 }, { 0x300f, 0x04b0 },
};
const zib_sh_minor_table minors_3[] = {
  { 0xf00f, ops_3_0, std::size(ops_3_0) },
};
const zib_sh_opcode ops_4_0[] = {
  { 0x4000, 0x0490 }, { 0x4001, 0x0490 }, { 0x4002, 0x0892 }, { 0x4003, 0x0892 },
  { 0x4004, 0x0490 }, { 0x4005, 0x0490 }, { 0x4006, 0x0491 }, { 0x4007, 0x0491 },
  { 0x4008, 0x0090 }, { 0x4009, 0x0090 }, { 0x400a, 0x0410 }, { 0x400b, 0x001c },
  { 0x400e, 0x0410 }, { 0x4010, 0x0490 }, { 0x4011, 0x0410 }, { 0x4012, 0x0892 },
  { 0x4013, 0x0892 }, { 0x4015, 0x0410 }, { 0x4016, 0x0491 }, { 0x4017, 0x0491 },
  { 0x4018, 0x0090 }, { 0x4019, 0x0090 }, { 0x401a, 0x0410 }, { 0x401b, 0x0411 },
  { 0x401e, 0x0410 }, { 0x4020, 0x0490 }, { 0x4021, 0x0490 }, { 0x4022, 0x0892 },
  { 0x4023, 0x0892 }, { 0x4024, 0x0c90 }, { 0x4025, 0x0c90 }, { 0x4026, 0x0491 },
  { 0x4027, 0x0491 }, { 0x4028, 0x0090 }, { 0x4029, 0x0090 }, { 0x402a, 0x0410 },
  { 0x402b, 0x001c }, { 0x402e, 0x0410 }, { 0x4033, 0x0892 }, { 0x4037, 0x0491 },
  { 0x403e, 0x0410 }, { 0x4043, 0x0892 }, { 0x4047, 0x0491 }, { 0x404e, 0x0410 },
  { 0x4052, 0x0892 }, { 0x4056, 0x0491 }, { 0x405a, 0x0410 }, { 0x4062, 0x0892 },
  { 0x4066, 0x0491 }, { 0x406a, 0x0410 },
};
const zib_sh_opcode ops_4_1[] = {
  { 0x4083, 0x0892 }, { 0x4087, 0x0491 }, { 0x408e, 0x0410 },
};
const zib_sh_opcode ops_4_2[] = {
  { 0x400c, 0x00b0 }, { 0x400d, 0x00b0 }, { 0x400f, 0x0db1 },
};
const zib_sh_minor_table minors_4[] = {
  { 0xf0ff, ops_4_0, std::size(ops_4_0) },
  { 0xf08f, ops_4_1, std::size(ops_4_1) },
  { 0xf00f, ops_4_2, std::size(ops_4_2) },
};
const zib_sh_opcode ops_5_0[] = {
  { 0x5000, 0x00a1 },
};
const zib_sh_minor_table minors_5[] = {
  { 0xf000, ops_5_0, std::size(ops_5_0) },
};
const zib_sh_opcode ops_6_0[] = {
  { 0x6000, 0x00a1 }, { 0x6001, 0x00a1 }, { 0x6002, 0x00a1 }, { 0x6003, 0x00a0 },
  { 0x6004, 0x01a1 }, { 0x6005, 0x01a1 }, { 0x6006, 0x01a1 }, { 0x6007, 0x00a0 },
  { 0x6008, 0x00a0 }, { 0x6009, 0x00a0 }, { 0x600a, 0x0ca0 }, { 0x600b, 0x00a0 },
  { 0x600c, 0x00a0 }, { 0x600d, 0x00a0 }, { 0x600e, 0x00a0 }, { 0x600f, 0x00a0 },
};
const zib_sh_minor_table minors_6[] = {
  { 0xf00f, ops_6_0, std::size(ops_6_0) },
};
const zib_sh_opcode ops_7_0[] = {
  { 0x7000, 0x0090 },
};
const zib_sh_minor_table minors_7[] = {
  { 0xf000, ops_7_0, std::size(ops_7_0) },
};
const zib_sh_opcode ops_8_0[] = {
  { 0x8000, 0x0062 }, { 0x8100, 0x0062 }, { 0x8400, 0x0221 }, { 0x8500, 0x0221 },
  { 0x8800, 0x0440 }, { 0x8900, 0x0804 }, { 0x8b00, 0x0804 }, { 0x8d00, 0x080c },
  { 0x8f00, 0x080c },
};
const zib_sh_minor_table minors_8[] = {
  { 0xff00, ops_8_0, std::size(ops_8_0) },
};
const zib_sh_opcode ops_9_0[] = {
  { 0x9000, 0x0081 },
};
const zib_sh_minor_table minors_9[] = {
  { 0xf000, ops_9_0, std::size(ops_9_0) },
};
const zib_sh_opcode ops_a_0[] = {
  { 0xa000, 0x000c },
};
const zib_sh_minor_table minors_a[] = {
  { 0xf000, ops_a_0, std::size(ops_a_0) },
};
const zib_sh_opcode ops_b_0[] = {
  { 0xb000, 0x000c },
};
const zib_sh_minor_table minors_b[] = {
  { 0xf000, ops_b_0, std::size(ops_b_0) },
};
const zib_sh_opcode ops_c_0[] = {
  { 0xc000, 0x0842 }, { 0xc100, 0x0842 }, { 0xc200, 0x0842 }, { 0xc300, 0x0804 },
  { 0xc400, 0x0a01 }, { 0xc500, 0x0a01 }, { 0xc600, 0x0a01 }, { 0xc700, 0x0200 },
  { 0xc800, 0x0440 }, { 0xc900, 0x0240 }, { 0xca00, 0x0240 }, { 0xcb00, 0x0240 },
  { 0xcc00, 0x0c41 }, { 0xcd00, 0x0843 }, { 0xce00, 0x0843 }, { 0xcf00, 0x0843 },
};
const zib_sh_minor_table minors_c[] = {
  { 0xff00, ops_c_0, std::size(ops_c_0) },
};
const zib_sh_opcode ops_d_0[] = {
  { 0xd000, 0x0081 },
};
const zib_sh_minor_table minors_d[] = {
  { 0xf000, ops_d_0, std::size(ops_d_0) },
};
const zib_sh_opcode ops_e_0[] = {
  { 0xe000, 0x0080 },
};
const zib_sh_minor_table minors_e[] = {
  { 0xf000, ops_e_0, std::size(ops_e_0) },
};
const zib_sh_opcode ops_f_0[] = {
  { 0xf000, 0xb000 }, { 0xf001, 0xb000 }, { 0xf002, 0xb000 }, { 0xf003, 0xb000 },
  { 0xf004, 0x3400 }, { 0xf005, 0x3400 }, { 0xf006, 0x8061 }, { 0xf007, 0x2052 },
  { 0xf008, 0x8021 }, { 0xf009, 0x8121 }, { 0xf00a, 0x2012 }, { 0xf00b, 0x2092 },
  { 0xf00c, 0xa000 }, { 0xf00e, 0xf000 },
};
const zib_sh_opcode ops_f_1[] = {
  { 0xf00d, 0x8800 }, { 0xf01d, 0x1400 }, { 0xf02d, 0x8800 }, { 0xf03d, 0x1400 },
  { 0xf04d, 0x9000 }, { 0xf05d, 0x9000 }, { 0xf06d, 0x9000 }, { 0xf07d, 0x1400 },
  { 0xf08d, 0x8000 }, { 0xf09d, 0x8000 },
};
const zib_sh_minor_table minors_f[] = {
  { 0xf00f, ops_f_0, std::size(ops_f_0) },
  { 0xf0ff, ops_f_1, std::size(ops_f_1) },
};

}  // namespace

const zib_sh_major_table zib_sh_insn_classes[16] = {
  { minors_0, std::size(minors_0) },
  { minors_1, std::size(minors_1) },
  { minors_2, std::size(minors_2) },
  { minors_3, std::size(minors_3) },
  { minors_4, std::size(minors_4) },
  { minors_5, std::size(minors_5) },
  { minors_6, std::size(minors_6) },
  { minors_7, std::size(minors_7) },
  { minors_8, std::size(minors_8) },
  { minors_9, std::size(minors_9) },
  { minors_a, std::size(minors_a) },
  { minors_b, std::size(minors_b) },
  { minors_c, std::size(minors_c) },
  { minors_d, std::size(minors_d) },
  { minors_e, std::size(minors_e) },
  { minors_f, std::size(minors_f) },
};

const zib_sh_opcode *zib_sh_insn_class (unsigned insn)
{
  const zib_sh_major_table &major = zib_sh_insn_classes[(insn >> 12) & 0xf];
  for (unsigned m = 0; m < major.count; m++) {
    const zib_sh_minor_table &minor = major.minors[m];
    for (unsigned k = 0; k < minor.count; k++)
      if ((insn & minor.mask) == minor.opcodes[k].opcode)
        return &minor.opcodes[k];
  }
  return nullptr;
}

bool zib_sh_insn_reads_reg (unsigned insn, const zib_sh_opcode *e, unsigned reg)
{
  return ((e->flags & ZIB_SH_USES1) && ((insn >> 8) & 0xf) == reg)
         || ((e->flags & ZIB_SH_USES2) && ((insn >> 4) & 0xf) == reg)
         || ((e->flags & ZIB_SH_USESR0) && reg == 0);
}

bool zib_sh_insn_reads_freg (unsigned insn, const zib_sh_opcode *e, unsigned reg)
{
  return ((e->flags & ZIB_SH_USESF1) && ((insn >> 8) & 0xf) == reg)
         || ((e->flags & ZIB_SH_USESF2) && ((insn >> 4) & 0xf) == reg)
         || ((e->flags & ZIB_SH_USESF0) && reg == 0);
}

// Whether "first" writes something "second" reads.
static bool writes_what_reads (unsigned first, const zib_sh_opcode *fe, unsigned second,
                               const zib_sh_opcode *se)
{
  if ((fe->flags & ZIB_SH_SETS1) && zib_sh_insn_reads_reg(second, se, (first >> 8) & 0xf))
    return true;
  if ((fe->flags & ZIB_SH_SETS2) && zib_sh_insn_reads_reg(second, se, (first >> 4) & 0xf))
    return true;
  if ((fe->flags & ZIB_SH_SETSR0) && zib_sh_insn_reads_reg(second, se, 0))
    return true;
  if ((fe->flags & ZIB_SH_SETSF1) && zib_sh_insn_reads_freg(second, se, (first >> 8) & 0xf))
    return true;
  return false;
}

bool zib_sh_insns_conflict (unsigned first, const zib_sh_opcode *fe, unsigned second,
                            const zib_sh_opcode *se)
{
  if (((fe->flags | se->flags) & (ZIB_SH_BRANCH | ZIB_SH_DELAY)) != 0)
    return true;
  if (((fe->flags & ZIB_SH_SETSSP) && (se->flags & ZIB_SH_USESSP))
      || ((se->flags & ZIB_SH_SETSSP) && (fe->flags & ZIB_SH_USESSP)))
    return true;
  return writes_what_reads(first, fe, second, se) || writes_what_reads(second, se, first, fe);
}

bool zib_sh_load_feeds (unsigned load, const zib_sh_opcode *le, unsigned next,
                        const zib_sh_opcode *ne)
{
  if ((le->flags & ZIB_SH_SETS1) && !(le->flags & ZIB_SH_SETSSP)
      && zib_sh_insn_reads_reg(next, ne, (load >> 8) & 0xf))
    return true;
  if ((le->flags & ZIB_SH_SETSR0) && zib_sh_insn_reads_reg(next, ne, 0))
    return true;
  if ((le->flags & ZIB_SH_SETSF1) && zib_sh_insn_reads_freg(next, ne, (load >> 8) & 0xf))
    return true;
  return false;
}

// ============================================================================================
// Relaxation
// ============================================================================================

namespace {

enum : uint16_t {
  R_PCDISP8 = 10, R_PCDISP = 12, R_IMM32 = 14, R_PCRELIMM8BY2 = 22, R_PCRELIMM8BY4 = 23,
  R_SWITCH16 = 25, R_SWITCH32 = 26, R_USES = 27, R_COUNT = 28, R_ALIGN = 29, R_CODE = 30,
  R_DATA = 31, R_LABEL = 32, R_SWITCH8 = 33,
};

zib_coff_data *coff_data_of (zib_file *file)
{
  return static_cast<zib_coff_data *>(file->format_data);
}
const zib_coff_backend *backend_of (zib_file *file) { return file->vector->backend; }

// Warnings of relaxation: printed untranslated, the call left alone.
template <typename... A> void relax_warning (const char *format, A... args)
{
  zib_current_error_printer()(format, args...);
}

int32_t sign_extend (uint32_t value, unsigned bits)
{
  uint32_t m = uint32_t(1) << (bits - 1);
  return int32_t((value & ((m << 1) - 1)) ^ m) - int32_t(m);
}

zib_vma align_up (zib_vma value, uint32_t power)
{
  if (power >= 32)
    return value ? 0xffffffffu : 0;
  uint64_t unit = uint64_t(1) << power;
  uint64_t r = (uint64_t(value) + unit - 1) & ~(unit - 1);
  return r > 0xffffffffu ? 0xffffffffu : zib_vma(r);
}

// The decoded raw symbol of a relocation; false when the index names no symbol entry.
bool reloc_symbol (zib_file *file, int32_t index, zib_coff_syment *out)
{
  zib_coff_data *data = coff_data_of(file);
  if (index < 0 || uint32_t(index) >= data->raw_count || !data->external_symbols)
    return false;
  backend_of(file)->decode_symbol(file, data->external_symbols
                                  + size_t(index) * backend_of(file)->symbol_entry_size, out);
  return true;
}

zib_coff_section_data *section_data (zib_file *file, zib_section *section)
{
  return zib_coff_section_data_of(file, section);
}

// The relocations of a section, read once and kept in its section data.
zib_internal_reloc *cached_relocs (zib_file *file, zib_section *section)
{
  zib_coff_section_data *sd = section_data(file, section);
  if (!sd)
    return nullptr;
  if (!sd->relocs && !zib_coff_read_internal_relocs(file, section, true))
    return nullptr;
  sd->keep_relocs = true;
  return sd->relocs;
}

// The contents of a section, read once and kept in its section data (a heap copy).
uint8_t *cached_contents (zib_file *file, zib_section *section)
{
  zib_coff_section_data *sd = section_data(file, section);
  if (!sd)
    return nullptr;
  if (!sd->contents) {
    if (uint64_t(section->size) > uint64_t(zib_file_size(file))) {
      zib_record_error(zib_err_truncated);
      return nullptr;
    }
    auto *contents = static_cast<uint8_t *>(zib_pool_alloc(file, section->size ? section->size : 1));
    if (!contents || (section->size && !zib_read_section_bytes(file, section, contents, 0,
                                                               section->size)))
      return nullptr;
    sd->contents = contents;
  }
  sd->keep_contents = true;
  return sd->contents;
}

bool fatal_overflow (zib_file *file, zib_vma address)
{
  relax_warning("%s: 0x%lx: fatal: reloc overflow while relaxing", file->filename,
                (unsigned long)address);
  zib_record_error(zib_err_bad_value);
  return false;
}

}  // namespace

// ============================================================================================
// Deleting bytes
// ============================================================================================
//
// A pass of the relaxation collects its deletions in a `deletion_plan` and applies them
// in one sweep at its end (`apply_plan`): contents, relocations, branch and load fields,
// switch tables, symbols, addresses stored in other sections, line numbers, stabs and
// function sizes all move once, however many deletions the pass made.  While the pass
// runs, the plan answers where any place of the pass's starting layout stands after the
// deletions made so far, exactly as if each had been made at once, so that the decisions
// (is this call near enough?) are those of deleting one at a time.
//
// The model.  Deleting N bytes at A moves what follows A down by N, up to the end E of
// the range: the section's end, or the first alignment relocation after A whose alignment
// is larger than N.  That alignment moves down with the code before it, the freed bytes
// become nops in front of what it aligns, and the padding it no longer needs is deleted
// in turn, starting at its aligned end.  So the alignment relocations (the plan's
// "slots", in offset order) cut the section into regions: region 0 before the first slot,
// region k from slot k on.  A deletion made in region r moves the places of r after it,
// then, whole, every slot and region up to the slot that bounds it; that slot's padding
// deletion moves its own region whole and spreads the same way.  A place's shift is what
// reached its region whole (`reach`: a Fenwick tree over the regions and slots,
// interleaved, region r at 2r and slot k at 2k - 1) plus the deletions made in its own
// region before it (`own`: a Fenwick tree over the places where the pass can delete: the
// loads and the pool words).
//
// Rules kept from deleting one at a time: a place moves when it lies strictly after the
// deletion (a symbol or line exactly at a deleted load stays, the next instruction comes
// to it); a 32-bit address moves when it lies at or after it, unless its symbol moved; the
// places exactly at the section's end move with the end.

namespace {

// Sums over a prefix, with one element added to at a time; range_add/at give the
// opposite use (add over a range, read one element).
struct fenwick {
  std::vector<int64_t> tree;
  explicit fenwick (size_t n = 0) : tree(n + 1, 0) {}
  void add (size_t i, int64_t value)
  {
    for (i++; i < tree.size(); i += i & (~i + 1))
      tree[i] += value;
  }
  int64_t prefix (size_t n) const        // sum of elements [0, n)
  {
    int64_t s = 0;
    for (; n > 0; n -= n & (~n + 1))
      s += tree[n];
    return s;
  }
  void range_add (size_t lo, size_t hi, int64_t value)
  {
    add(lo, value);
    if (hi + 2 < tree.size())
      add(hi + 1, -value);
  }
  int64_t at (size_t i) const { return prefix(i + 1); }
};

struct plan_slot {
  zib_vma at;                    // offset of the alignment relocation when the pass began
  uint32_t power;                // it aligns to 2^power
  zib_size absorbed;             // bytes deleted against it: the nops in front of it
};

// A deletion as it spread: the range of `reach` it moved whole (empty when lo > hi).
struct plan_event {
  size_t lo, hi;
  size_t region;                 // the region it was made in
  zib_vma at;                    // its offset (deletions of the pass's own)
  zib_size count;
  bool own;                      // made by the pass (else a slot's padding deletion)
};

// A call this pass turned into a bsr against a symbol of its own (non-external) kind:
// its displacement was right for the layout of that moment and follows its two ends.
struct plan_call {
  uint32_t reloc;
  int64_t halfwords;             // the displacement stored
  zib_vma at;                    // the call
  int64_t at_shift;              // the call's shift when it was made
  bool local;                    // the target lies in this section
  zib_vma target;
  int64_t target_shift;
};

struct plan_deletion {
  zib_vma at;
  zib_size count;
};

constexpr unsigned size_classes = 32;

struct deletion_plan {
  zib_file *file = nullptr;
  zib_section *section = nullptr;
  zib_internal_reloc *relocs = nullptr;
  uint8_t *contents = nullptr;
  zib_vma size = 0;                     // the relaxed size when the pass began
  std::vector<plan_slot> slots;         // by offset, then in relocation order
  std::vector<int32_t> slot_of;         // per relocation: its slot (1-based), or 0
  std::vector<uint32_t> bound;          // [k * 32 + c]: first slot >= k aligning past 2^(c+1) - 1
  std::vector<zib_vma> places;          // offsets where the pass may delete, sorted
  fenwick own, reach;
  std::vector<plan_deletion> deletions;
  std::vector<plan_event> events;
  std::vector<plan_call> calls;
};

// The plan of a pass over "section" (relocations and contents cached), with the loads and
// pool words its relocations name, and "extra" (another place), as the places to delete.
void plan_begin (deletion_plan &p, zib_file *file, zib_section *section,
                 zib_internal_reloc *relocs, uint8_t *contents, int64_t extra = -1)
{
  p.file = file;
  p.section = section;
  p.relocs = relocs;
  p.contents = contents;
  p.size = section->relaxed_size;
  zib_vma vma = section->vma;
  uint32_t count = section->reloc_count;
  std::vector<std::pair<zib_vma, uint32_t>> aligns;
  for (uint32_t i = 0; i < count; i++) {
    const zib_internal_reloc &r = relocs[i];
    zib_vma off = r.address - vma;
    if (r.type == R_ALIGN && r.offset < 32 && off < p.size)
      aligns.push_back({ off, i });
    else if (r.type == R_USES)
      p.places.push_back(zib_vma(int64_t(off) + int32_t(r.offset) + 4));
    else if (r.type == R_IMM32)
      p.places.push_back(off);
  }
  if (extra >= 0)
    p.places.push_back(zib_vma(extra));
  std::stable_sort(aligns.begin(), aligns.end(),
                   [] (const auto &x, const auto &y) { return x.first < y.first; });
  p.slot_of.assign(count, 0);
  for (const auto &[off, i] : aligns) {
    p.slots.push_back({ off, relocs[i].offset, 0 });
    p.slot_of[i] = int32_t(p.slots.size());
  }
  std::sort(p.places.begin(), p.places.end());
  p.places.erase(std::unique(p.places.begin(), p.places.end()), p.places.end());
  size_t m = p.slots.size();
  p.bound.assign((m + 2) * size_classes, uint32_t(m + 1));
  for (size_t k = m; k >= 1; k--)
    for (unsigned c = 0; c < size_classes; c++)
      p.bound[k * size_classes + c] = p.slots[k - 1].power > c ? uint32_t(k)
                                                               : p.bound[(k + 1) * size_classes + c];
  p.own = fenwick(p.places.size());
  p.reach = fenwick(2 * m + 1);
}

// The region of a place (the number of slots at or before it).
size_t region_of (const deletion_plan &p, zib_vma x)
{
  return size_t(std::upper_bound(p.slots.begin(), p.slots.end(), x,
                                 [] (zib_vma v, const plan_slot &s) { return v < s.at; })
                - p.slots.begin());
}

// Bytes deleted by the pass itself at offsets in [lo, hi).
int64_t own_between (const deletion_plan &p, zib_vma lo, uint64_t hi)
{
  auto index = [&] (uint64_t x) {
    return size_t(std::lower_bound(p.places.begin(), p.places.end(), x,
                                   [] (zib_vma v, uint64_t y) { return v < y; })
                  - p.places.begin());
  };
  return p.own.prefix(index(hi)) - p.own.prefix(index(lo));
}

// How far the place at "x" (of the pass's starting layout) has moved down: a place moves
// with a deletion strictly before it, or with one at it too when "inclusive".  Places
// past the section's end do not move.
int64_t shift_of (const deletion_plan &p, int64_t x, bool inclusive = false)
{
  if (x < 0 || x > int64_t(p.size))
    return 0;
  size_t r = region_of(p, zib_vma(x));
  zib_vma lo = r ? p.slots[r - 1].at : 0;
  return p.reach.at(2 * r) + own_between(p, lo, uint64_t(x) + (inclusive ? 1 : 0));
}

int64_t moved (const deletion_plan &p, int64_t x) { return x - shift_of(p, x); }

// Where slot "k" (1-based) stands now.
int64_t slot_position (const deletion_plan &p, size_t k)
{
  return int64_t(p.slots[k - 1].at) - p.reach.at(2 * k - 1);
}

// Whether "e" has moved the place "x" (inclusive: also when made at it).
bool event_moves (const deletion_plan &p, const plan_event &e, int64_t x, bool inclusive)
{
  if (x < 0 || x > int64_t(p.size))
    return false;
  size_t r = region_of(p, zib_vma(x));
  if (e.own && e.region == r)
    return inclusive ? e.at <= x : e.at < x;
  return e.lo <= 2 * r && 2 * r <= e.hi;
}

// How far the 32-bit address "symbol" + addend = "target" has moved: with every
// deletion at or before the target, and with every one that moved the symbol (the
// addend then stays).  A section's own symbol (value 0) never moves.
int64_t address_shift (const deletion_plan &p, zib_vma symbol, zib_vma target)
{
  if (symbol == 0)
    return shift_of(p, target, true);
  if (symbol <= p.size && target <= p.size && region_of(p, symbol) == region_of(p, target))
    return symbol <= target ? shift_of(p, target, true) : shift_of(p, symbol);
  int64_t s = 0;
  for (const plan_event &e : p.events)
    if (event_moves(p, e, symbol, false) || event_moves(p, e, target, true))
      s += e.count;
  return s;
}

uint32_t size_class (zib_size n)
{
  unsigned c = 0;
  while (c + 1 < size_classes && (zib_size(1) << (c + 1)) <= n)
    c++;
  return n >= (zib_size(1) << 31) ? size_classes : c;
}

// The first slot from "k" on that bounds a deletion of "n" bytes (slots + 1: none).
size_t bounding_slot (const deletion_plan &p, size_t k, zib_size n)
{
  uint32_t c = size_class(n);
  if (c >= size_classes || k > p.slots.size())
    return p.slots.size() + 1;
  return p.bound[k * size_classes + c];
}

// Records the deletion of "n" bytes at "a" (an offset of the pass's starting layout, one
// of the plan's places) and spreads it through the slots.  False (an assertion report)
// when the bytes do not lie whole before the end of their range.
bool plan_delete (deletion_plan &p, zib_vma a, zib_size n)
{
  size_t r = region_of(p, a);
  size_t m = p.slots.size();
  size_t k = bounding_slot(p, r + 1, n);
  int64_t now = moved(p, a);
  int64_t end = k <= m ? slot_position(p, k) : moved(p, p.size);
  auto place = std::lower_bound(p.places.begin(), p.places.end(), a);
  if (now > end || end - now < int64_t(n) || place == p.places.end() || *place != a) {
    RELAX_ASSERT_FAIL();
    return false;
  }
  p.own.add(size_t(place - p.places.begin()), n);
  p.deletions.push_back({ a, n });
  for (bool own = true;; own = false) {
    size_t lo = own ? 2 * r + 1 : 2 * r, hi = k <= m ? 2 * k - 1 : 2 * m;
    int64_t before = k <= m ? slot_position(p, k) : 0;
    if (lo <= hi)
      p.reach.range_add(lo, hi, n);
    p.events.push_back({ lo, hi, r, a, n, own });
    if (k > m)
      return true;
    plan_slot &s = p.slots[k - 1];
    s.absorbed += n;
    if (n & 1)
      RELAX_ASSERT_FAIL();
    zib_vma aligned_end = align_up(zib_vma(before), s.power);
    zib_vma to = align_up(zib_vma(before - n), s.power);
    if (to >= aligned_end)
      return true;
    r = k;
    n = aligned_end - to;
    k = bounding_slot(p, r + 1, n);
  }
}

// ---- Applying a plan ------------------------------------------------------------------------

bool is_function (zib_file *file, uint16_t type)
{
  zib_coff_data *data = coff_data_of(file);
  return ((type & data->derived_mask) >> data->derived_shift) == 2;
}

// The line entries of a section, read once into its section data (where the COFF linker
// takes them from).
uint8_t *cached_lines (zib_file *file, zib_section *section)
{
  zib_coff_section_data *sd = section_data(file, section);
  if (!sd || !section->line_count)
    return nullptr;
  if (!sd->lines) {
    uint64_t bytes = uint64_t(section->line_count) * coff_data_of(file)->line_entry_size;
    if (uint64_t(section->lines_position) + bytes > uint64_t(zib_file_size(file))) {
      zib_record_error(zib_err_truncated);
      return nullptr;
    }
    auto *lines = static_cast<uint8_t *>(zib_pool_alloc(file, size_t(bytes)));
    if (!lines || zib_seek_file(file, section->lines_position, 0) != 0
        || zib_read_bytes(lines, 1, size_t(bytes), file) != bytes)
      return nullptr;
    sd->lines = lines;
  }
  return sd->lines;
}

// Line numbers and the sizes of functions of the relaxed section follow the code.
bool move_lines_and_sizes (const deletion_plan &p)
{
  zib_file *file = p.file;
  zib_section *section = p.section;
  zib_vma vma = section->vma;
  const zib_coff_backend *b = backend_of(file);
  if (section->line_count) {
    uint8_t *lines = cached_lines(file, section);
    if (!lines)
      return false;
    for (uint32_t k = 0; k < section->line_count; k++) {
      uint8_t *raw = lines + size_t(k) * b->line_entry_size;
      zib_coff_line_entry l;
      b->decode_line(file, raw, &l);
      if (l.line == 0)
        continue;                          // the function's symbol index
      l.index_or_address -= zib_vma(shift_of(p, zib_vma(l.index_or_address - vma)));
      b->encode_line(file, &l, raw);
    }
  }
  zib_coff_data *data = coff_data_of(file);
  for (uint32_t i = 0; data->external_symbols && i < data->raw_count;) {
    zib_coff_syment s;
    b->decode_symbol(file, data->external_symbols + size_t(i) * b->symbol_entry_size, &s);
    if (s.section_number > 0 && uint32_t(s.section_number) == section->target_index
        && s.aux_count && is_function(file, s.type) && i + 1 < data->raw_count) {
      uint8_t *raw = data->external_symbols + size_t(i + 1) * b->aux_entry_size;
      zib_coff_auxent a;
      b->decode_aux(file, raw, s.type, s.storage_class, 0, s.aux_count, &a);
      int64_t start = zib_vma(s.value - vma), end = start + a.function_size;
      if (a.function_size && end <= int64_t(p.size)) {
        a.function_size = uint32_t(moved(p, end) - moved(p, start));
        b->encode_aux(file, &a, s.type, s.storage_class, 0, s.aux_count, raw);
      }
    }
    i += 1 + s.aux_count;
  }
  return true;
}

// The stabs of the relaxed section's functions: line, block and end values are relative
// to the function's start, which comes from the N_FUN entry's relocation.
bool move_stabs (const deletion_plan &p)
{
  enum : uint8_t { N_UNDF = 0, N_FUN = 0x24, N_SLINE = 0x44, N_LBRAC = 0xc0, N_RBRAC = 0xe0 };
  zib_file *file = p.file;
  zib_section *stab = zib_find_section(file, ".stab");
  zib_section *stabstr = zib_find_section(file, ".stabstr");
  if (!stab || !stabstr || !(stab->flags & ZIB_SEC_HAS_CONTENTS) || stab->size % 12
      || !stab->size || !stab->reloc_count || !(stab->flags & ZIB_SEC_RELOC))
    return true;
  zib_internal_reloc *relocs = cached_relocs(file, stab);
  uint8_t *entries = cached_contents(file, stab);
  if (!relocs || !entries)
    return false;
  std::vector<uint8_t> strings(stabstr->size);
  if (stabstr->size && !zib_read_section_bytes(file, stabstr, strings.data(), 0, stabstr->size))
    return false;
  std::vector<std::pair<zib_vma, int32_t>> symbol_at;      // value field -> symbol index
  for (uint32_t k = 0; k < stab->reloc_count; k++)
    if (relocs[k].type == R_IMM32)
      symbol_at.push_back({ relocs[k].address - stab->vma, relocs[k].symbol_index });
  std::sort(symbol_at.begin(), symbol_at.end());
  const zib_format_vector *v = file->vector;
  zib_vma vma = p.section->vma;
  uint64_t base = 0, running = 0;
  bool inside = false;
  int64_t start = 0;
  for (zib_vma at = 0; at + 12 <= stab->size; at += 12) {
    uint8_t *e = entries + at;
    uint8_t type = e[4];
    uint32_t value = v->fetch_u32(e + 8);
    if (type == N_UNDF) {
      base = running;
      running += value;
      continue;
    }
    if (type == N_FUN) {
      uint64_t name = base + v->fetch_u32(e);
      if (name < strings.size() && strings[size_t(name)] != 0) {
        inside = false;
        auto it = std::lower_bound(symbol_at.begin(), symbol_at.end(),
                                   std::pair<zib_vma, int32_t> { at + 8, INT32_MIN });
        zib_coff_syment sym;
        if (it != symbol_at.end() && it->first == at + 8
            && reloc_symbol(file, it->second, &sym) && sym.section_number > 0
            && uint32_t(sym.section_number) == p.section->target_index) {
          start = int64_t(zib_vma(sym.value - vma)) + value;
          inside = start <= int64_t(p.size);
        }
        continue;
      }
    } else if (type != N_SLINE && type != N_LBRAC && type != N_RBRAC) {
      continue;
    }
    if (!inside)
      continue;
    v->store_32(e + 8, uint32_t(moved(p, start + value) - moved(p, start)));
    if (type == N_FUN)
      inside = false;                      // the function's end
  }
  return true;
}

// Where "r" (an R_IMM32 of any section of the file) points into the relaxed section:
// its stored addend is corrected for the deletions.  Nothing for other relocations.
void move_stored_address (const deletion_plan &p, const zib_internal_reloc &r, uint8_t *word)
{
  zib_coff_syment sym;
  if (r.type != R_IMM32 || !reloc_symbol(p.file, r.symbol_index, &sym)
      || sym.storage_class == ZIB_C_EXT || sym.section_number <= 0
      || uint32_t(sym.section_number) != p.section->target_index)
    return;
  const zib_format_vector *v = p.file->vector;
  zib_vma value = sym.value - p.section->vma;
  zib_vma stored = v->fetch_u32(word);
  int64_t change = address_shift(p, value, zib_vma(stored + value)) - shift_of(p, value);
  if (change)
    v->store_32(word, uint32_t(int64_t(stored) - change));
}

// The R_IMM32 relocations of the file's other sections against the symbols of "section":
// gathered once per file, for every section at once, and kept in the section data.
struct outside_refs {
  size_t count;
  std::pair<zib_section *, uint32_t> *refs;
};

const outside_refs *refs_into (zib_file *file, zib_section *section)
{
  zib_coff_section_data *sd = section_data(file, section);
  if (!sd)
    return nullptr;
  if (sd->extra)
    return static_cast<outside_refs *>(sd->extra);
  std::map<uint32_t, std::vector<std::pair<zib_section *, uint32_t>>> by_target;
  for (zib_section *o = file->sections; o; o = o->next) {
    if (!(o->flags & ZIB_SEC_RELOC) || !o->reloc_count || !(o->flags & ZIB_SEC_HAS_CONTENTS))
      continue;
    zib_internal_reloc *relocs = cached_relocs(file, o);
    if (!relocs)
      return nullptr;
    for (uint32_t i = 0; i < o->reloc_count; i++) {
      zib_coff_syment sym;
      if (relocs[i].type == R_IMM32 && reloc_symbol(file, relocs[i].symbol_index, &sym)
          && sym.storage_class != ZIB_C_EXT && sym.section_number > 0
          && uint32_t(sym.section_number) != o->target_index)
        by_target[uint32_t(sym.section_number)].push_back({ o, i });
    }
  }
  for (zib_section *s = file->sections; s; s = s->next) {
    zib_coff_section_data *d = section_data(file, s);
    if (!d)
      return nullptr;
    auto *refs = static_cast<outside_refs *>(zib_pool_alloc_zeroed(file, sizeof(outside_refs)));
    if (!refs)
      return nullptr;
    const auto &list = by_target[s->target_index];
    if (!list.empty()) {
      refs->refs = static_cast<std::pair<zib_section *, uint32_t> *>(
        zib_pool_alloc(file, list.size() * sizeof(list[0])));
      if (!refs->refs)
        return nullptr;
      std::copy(list.begin(), list.end(), refs->refs);
      refs->count = list.size();
    }
    d->extra = refs;
  }
  return static_cast<outside_refs *>(sd->extra);
}

bool store_field (const deletion_plan &p, const zib_internal_reloc &r, zib_vma at,
                  uint32_t insn, int64_t field, unsigned bits, bool is_signed)
{
  int64_t lo = is_signed ? -(int64_t(1) << (bits - 1)) : 0;
  int64_t hi = is_signed ? (int64_t(1) << (bits - 1)) - 1 : (int64_t(1) << bits) - 1;
  if (field < lo || field > hi)
    return fatal_overflow(p.file, r.address);
  uint32_t mask = (1u << bits) - 1;
  p.file->vector->store_16(p.contents + at, (insn & ~mask & 0xffff) | (uint32_t(field) & mask));
  return true;
}

// One relocation of the relaxed section: its pc-relative field, switch entry, stored
// address or load offset for the moved layout (read and written at its offset of the
// pass's starting layout, before the contents move).
bool move_reloc_field (const deletion_plan &p, zib_internal_reloc &r, zib_vma off,
                       int64_t now)
{
  const zib_format_vector *v = p.file->vector;
  uint8_t *c = p.contents;
  auto fits = [&] (zib_size bytes) { return uint64_t(off) + bytes <= p.size; };
  zib_coff_syment sym;
  switch (r.type) {
  case R_PCDISP8:
  case R_PCDISP:
  case R_PCRELIMM8BY2:
  case R_PCRELIMM8BY4: {
    if (!fits(2))
      return true;
    if (r.type == R_PCDISP && reloc_symbol(p.file, r.symbol_index, &sym)
        && sym.storage_class == ZIB_C_EXT)
      return true;                         // the final link fills it in
    uint32_t insn = v->fetch_u16(c + off);
    int64_t stop = r.type == R_PCDISP8 ? int64_t(off) + 4 + 2 * sign_extend(insn & 0xff, 8)
                   : r.type == R_PCDISP ? int64_t(off) + 4 + 2 * sign_extend(insn & 0xfff, 12)
                   : r.type == R_PCRELIMM8BY2 ? int64_t(off) + 4 + 2 * int64_t(insn & 0xff)
                                              : int64_t(off & ~3u) + 4 + 4 * int64_t(insn & 0xff);
    int64_t then = moved(p, stop);
    if (then - stop == now - int64_t(off))
      return true;                         // both ends moved alike
    switch (r.type) {
    case R_PCDISP8: return store_field(p, r, off, insn, (then - now - 4) / 2, 8, true);
    case R_PCDISP: return store_field(p, r, off, insn, (then - now - 4) / 2, 12, true);
    case R_PCRELIMM8BY2: return store_field(p, r, off, insn, (then - now - 4) / 2, 8, false);
    default: return store_field(p, r, off, insn, (then - (now & ~int64_t(3)) - 4) / 4, 8, false);
    }
  }
  case R_IMM32:
    if (fits(4))
      move_stored_address(p, r, c + off);
    return true;
  case R_SWITCH16:
  case R_SWITCH32:
  case R_SWITCH8: {
    int64_t base = int64_t(off) - int32_t(r.offset), base_now = moved(p, base);
    r.offset = uint32_t(now - base_now);
    unsigned size = r.type == R_SWITCH16 ? 2 : r.type == R_SWITCH32 ? 4 : 1;
    if (!fits(size))
      return true;
    int64_t stored = r.type == R_SWITCH16 ? v->fetch_s16(c + off)
                     : r.type == R_SWITCH32 ? v->fetch_s32(c + off) : c[off];
    int64_t value = moved(p, base + stored) - base_now;
    if (r.type == R_SWITCH16) {
      if (value < -0x8000 || value > 0x7fff)
        return fatal_overflow(p.file, r.address);
      v->store_16(c + off, uint32_t(value));
    } else if (r.type == R_SWITCH32) {
      v->store_32(c + off, uint32_t(value));
    } else {
      if (value < 0 || value > 254)
        return fatal_overflow(p.file, r.address);
      c[off] = uint8_t(value);
    }
    return true;
  }
  case R_USES: {
    int64_t load = int64_t(off) + int32_t(r.offset) + 4;
    r.offset = uint32_t(moved(p, load) - now - 4);
    return true;
  }
  default:
    return true;
  }
}

// The relocations of the relaxed section: deleted ones become type 0, fields follow the
// moved layout, each moves to its new place.
bool move_relocs (const deletion_plan &p, const std::vector<plan_deletion> &sorted)
{
  zib_vma vma = p.section->vma;
  std::vector<bool> made(p.section->reloc_count, false);
  for (const plan_call &call : p.calls)
    made[call.reloc] = true;
  for (uint32_t i = 0; i < p.section->reloc_count; i++) {
    zib_internal_reloc &r = p.relocs[i];
    zib_vma off = r.address - vma;
    int64_t now = p.slot_of[i] ? slot_position(p, size_t(p.slot_of[i])) : moved(p, off);
    if (r.type != R_ALIGN && r.type != R_CODE && r.type != R_DATA && r.type != R_LABEL) {
      auto d = std::upper_bound(sorted.begin(), sorted.end(), off,
                                [] (zib_vma x, const plan_deletion &y) { return x < y.at; });
      if (d != sorted.begin() && off < uint64_t(d[-1].at) + d[-1].count)
        r.type = 0;
    }
    if (!made[i] && !move_reloc_field(p, r, off, now))
      return false;
    r.address = zib_vma(now) + vma;
  }
  const zib_format_vector *v = p.file->vector;
  for (const plan_call &call : p.calls) {
    int64_t at_moved = shift_of(p, call.at) - call.at_shift;
    int64_t target_moved = call.local ? shift_of(p, call.target) - call.target_shift : 0;
    int64_t halfwords = call.halfwords + (at_moved - target_moved) / 2;
    uint32_t insn = v->fetch_u16(p.contents + call.at);
    if (!store_field(p, p.relocs[call.reloc], call.at, insn, halfwords, 12, true))
      return false;
  }
  return true;
}

// The symbols of the relaxed section (and their link entries) follow the code.
bool move_symbols (const deletion_plan &p)
{
  zib_file *file = p.file;
  zib_coff_data *data = coff_data_of(file);
  const zib_coff_backend *b = backend_of(file);
  zib_vma vma = p.section->vma;
  for (uint32_t i = 0; data->external_symbols && i < data->raw_count;) {
    uint8_t *raw = data->external_symbols + size_t(i) * b->symbol_entry_size;
    zib_coff_syment s;
    b->decode_symbol(file, raw, &s);
    if (s.section_number > 0 && uint32_t(s.section_number) == p.section->target_index) {
      int64_t shift = shift_of(p, zib_vma(s.value - vma));
      if (shift) {
        s.value -= uint32_t(shift);
        b->encode_symbol(file, &s, raw);
        zib_coff_link_entry *e = data->link_entries ? data->link_entries[i] : nullptr;
        if (e) {
          if (e->root.kind != zib_link_defined && e->root.kind != zib_link_defined_weak)
            RELAX_ASSERT_FAIL();
          else
            e->root.u.defined.value -= uint32_t(shift);
        }
      }
    }
    i += 1 + s.aux_count;
  }
  return true;
}

// The contents: the kept bytes of each region move down by their shift; in front of each
// slot's aligned code go the nops of what was deleted against it, then what is left of
// its original padding.
void move_contents (const deletion_plan &p, const std::vector<plan_deletion> &sorted)
{
  const zib_format_vector *v = p.file->vector;
  zib_vma new_size = zib_vma(moved(p, p.size));
  std::vector<uint8_t> out(p.size ? p.size : 1, 0);
  uint8_t nop[2];
  v->store_16(nop, 0x0009);
  auto copy = [&] (zib_vma from, zib_vma to) {
    if (from >= to)
      return;
    int64_t at = moved(p, from);
    if (at >= 0 && uint64_t(at) + (to - from) <= out.size())
      memcpy(out.data() + at, p.contents + from, to - from);
  };
  size_t m = p.slots.size();
  for (size_t r = 0; r <= m; r++) {
    zib_vma lo = r ? p.slots[r - 1].at : 0, hi = r < m ? p.slots[r].at : p.size;
    zib_vma start = lo;
    if (r) {
      const plan_slot &s = p.slots[r - 1];
      zib_vma pad_end = std::min(std::max(align_up(s.at, s.power), lo), hi);
      int64_t at = slot_position(p, r);
      int64_t length = int64_t(align_up(zib_vma(at), s.power)) - at;
      for (int64_t j = 0; j < length && at + j < int64_t(out.size()); j++)
        out[size_t(at + j)] = j < s.absorbed ? nop[(at + j) & 1]
                              : s.at + (j - s.absorbed) < pad_end
                                ? p.contents[s.at + (j - s.absorbed)] : 0;
      start = pad_end;
    }
    auto d = std::lower_bound(sorted.begin(), sorted.end(), start,
                              [] (const plan_deletion &x, zib_vma y) { return x.at < y; });
    for (; d != sorted.end() && d->at < hi; ++d) {
      copy(start, d->at);
      start = std::max(start, zib_vma(std::min<uint64_t>(uint64_t(d->at) + d->count, hi)));
    }
    copy(start, hi);
  }
  memcpy(p.contents, out.data(), new_size);
  p.section->relaxed_size = new_size;
}

// Applies the plan's deletions: everything that depends on the section's layout moves.
bool apply_plan (deletion_plan &p)
{
  if (p.deletions.empty())
    return true;
  std::vector<plan_deletion> sorted = p.deletions;
  std::sort(sorted.begin(), sorted.end(),
            [] (const plan_deletion &x, const plan_deletion &y) { return x.at < y.at; });
  // Lines, sizes and stabs first: they read symbols and addresses as the pass found them.
  if (!move_lines_and_sizes(p) || !move_stabs(p))
    return false;
  if (!move_relocs(p, sorted))
    return false;
  const outside_refs *refs = refs_into(p.file, p.section);
  if (!refs)
    return false;
  for (size_t k = 0; k < refs->count; k++) {
    auto [o, i] = refs->refs[k];
    zib_coff_section_data *od = section_data(p.file, o);
    const zib_internal_reloc &r = od->relocs[i];
    zib_vma place = r.address - o->vma;
    if (uint64_t(place) + 4 > o->size)
      continue;
    uint8_t *contents = cached_contents(p.file, o);
    if (!contents)
      return false;
    move_stored_address(p, r, contents + place);
  }
  if (!move_symbols(p))
    return false;
  move_contents(p, sorted);
  return true;
}

// The fatal condition of deleting: the generic symbols already made from the raw ones.
bool symbols_still_raw (zib_file *file)
{
  if (!coff_data_of(file)->symbols)
    return true;
  relax_warning("%s: fatal: generic symbols retrieved before relaxing", file->filename);
  zib_record_error(zib_err_bad_operation);
  return false;
}

}  // namespace

bool zib_sh_delete_bytes (zib_file *file, zib_section *section, zib_vma a, zib_size n)
{
  zib_internal_reloc *relocs = cached_relocs(file, section);
  uint8_t *contents = cached_contents(file, section);
  if (!relocs || !contents || !symbols_still_raw(file))
    return false;
  deletion_plan plan;
  plan_begin(plan, file, section, relocs, contents, a);
  return plan_delete(plan, a, n) && apply_plan(plan);
}

namespace {

// Exchanges the instructions at X and X + 2 and the relocations that go with them.
bool exchange_insns (zib_file *file, zib_section *section, zib_internal_reloc *relocs,
                     uint8_t *contents, zib_vma x)
{
  const zib_format_vector *v = file->vector;
  uint32_t first = v->fetch_u16(contents + x), second = v->fetch_u16(contents + x + 2);
  v->store_16(contents + x, second);
  v->store_16(contents + x + 2, first);
  zib_vma vma = section->vma;
  for (uint32_t i = 0; i < section->reloc_count; i++) {
    zib_internal_reloc &r = relocs[i];
    if (r.type >= R_ALIGN && r.type <= R_LABEL)
      continue;
    zib_vma off = r.address - vma;
    if (r.type == R_USES) {
      zib_vma load = off + int32_t(r.offset) + 4;
      if (load == x)
        r.offset += 2;
      else if (load == x + 2)
        r.offset -= 2;
    }
    int change = off == x ? -2 : off == x + 2 ? 2 : 0;
    if (change == 0)
      continue;
    zib_vma now = off == x ? x + 2 : x;
    r.address = now + vma;
    bool adjust = r.type == R_PCDISP8 || r.type == R_PCRELIMM8BY2 || r.type == R_PCDISP
                  || (r.type == R_PCRELIMM8BY4 && x % 4 != 0);
    if (!adjust)
      continue;
    uint32_t insn = v->fetch_u16(contents + now);
    uint32_t changed;
    bool overflow;
    if (r.type == R_PCDISP || r.type == R_PCDISP8) {
      unsigned bits = r.type == R_PCDISP ? 12 : 8;
      int64_t disp = sign_extend(insn & ((1u << bits) - 1), bits) + change / 2;
      overflow = disp < -(int64_t(1) << (bits - 1)) || disp >= (int64_t(1) << (bits - 1));
      changed = (insn & ~((1u << bits) - 1)) | (uint32_t(disp) & ((1u << bits) - 1));
    } else {
      changed = uint32_t(int32_t(insn) + change / 2) & 0xffff;
      overflow = (changed & 0xff00) != (insn & 0xff00);
    }
    if (overflow)
      return fatal_overflow(file, r.address);
    v->store_16(contents + now, changed);
  }
  return true;
}

struct label_cursor {
  const std::vector<zib_vma> *labels;
  size_t at;
  void past (zib_vma limit) { while (at < labels->size() && (*labels)[at] < limit) at++; }
  bool at_label (zib_vma offset) const { return at < labels->size() && (*labels)[at] == offset; }
};

bool align_load_span (zib_file *file, zib_section *section, uint8_t *contents,
                      zib_internal_reloc *relocs, label_cursor &labels, zib_vma s, zib_vma t,
                      bool *swapped)
{
  const zib_format_vector *v = file->vector;
  s = (s + 1) & ~1u;
  if (t > section->relaxed_size)
    t = section->relaxed_size;
  auto insn_at = [&] (zib_vma at) { return v->fetch_u16(contents + at); };
  for (zib_vma i = s % 4 == 2 ? s : s + 2; i < t && i + 2 <= section->relaxed_size; i += 4) {
    uint32_t insn = insn_at(i);
    const zib_sh_opcode *e = zib_sh_insn_class(insn);
    if (!e || !(e->flags & (ZIB_SH_LOAD | ZIB_SH_STORE)))
      continue;
    labels.past(i);
    const zib_sh_opcode *pe = nullptr;
    uint32_t prev = 0;
    if (i > s) {
      prev = insn_at(i - 2);
      pe = zib_sh_insn_class(prev);
      if (!pe || (pe->flags & ZIB_SH_DELAY))
        continue;
      if (!labels.at_label(i) && !(pe->flags & (ZIB_SH_LOAD | ZIB_SH_STORE))
          && !zib_sh_insns_conflict(prev, pe, insn, e)) {
        bool allowed = true;
        if (i >= s + 4) {
          uint32_t before = insn_at(i - 4);
          const zib_sh_opcode *be = zib_sh_insn_class(before);
          if (!be || (be->flags & ZIB_SH_DELAY)
              || ((be->flags & ZIB_SH_LOAD) && zib_sh_load_feeds(before, be, insn, e)))
            allowed = false;
        }
        if (allowed) {
          if (!exchange_insns(file, section, relocs, contents, i - 2))
            return false;
          *swapped = true;
          continue;
        }
      }
    }
    labels.past(i + 2);
    if (i + 2 < t && i + 4 <= section->relaxed_size && !labels.at_label(i + 2)) {
      uint32_t next = insn_at(i + 2);
      const zib_sh_opcode *ne = zib_sh_insn_class(next);
      if (ne && !(ne->flags & (ZIB_SH_LOAD | ZIB_SH_STORE))
          && !zib_sh_insns_conflict(insn, e, next, ne)) {
        bool allowed = true;
        if (pe && (pe->flags & ZIB_SH_LOAD) && zib_sh_load_feeds(prev, pe, next, ne))
          allowed = false;
        if (allowed && i + 4 < t && i + 6 <= section->relaxed_size && (e->flags & ZIB_SH_LOAD)) {
          uint32_t after = insn_at(i + 4);
          const zib_sh_opcode *ae = zib_sh_insn_class(after);
          // An instruction the table does not know is taken as not fed.
          if (ae && !(ae->flags & (ZIB_SH_LOAD | ZIB_SH_STORE))
              && zib_sh_load_feeds(insn, e, after, ae))
            allowed = false;
        }
        if (allowed) {
          if (!exchange_insns(file, section, relocs, contents, i))
            return false;
          *swapped = true;
        }
      }
    }
  }
  return true;
}

bool align_loads (zib_file *file, zib_section *section, zib_internal_reloc *relocs,
                  uint8_t *contents, bool *swapped)
{
  *swapped = false;
  zib_vma vma = section->vma;
  std::vector<zib_vma> labels;
  for (uint32_t i = 0; i < section->reloc_count; i++)
    if (relocs[i].type == R_LABEL)
      labels.push_back(relocs[i].address - vma);
  std::sort(labels.begin(), labels.end());
  label_cursor cursor { &labels, 0 };
  for (uint32_t i = 0; i < section->reloc_count; i++) {
    if (relocs[i].type != R_CODE)
      continue;
    zib_vma start = relocs[i].address - vma, stop = section->relaxed_size;
    uint32_t j = i + 1;
    for (; j < section->reloc_count; j++)
      if (relocs[j].type == R_DATA) {
        stop = relocs[j].address - vma;
        break;
      }
    cursor.at = 0;
    if (!align_load_span(file, section, contents, relocs, cursor, start, stop, swapped))
      return false;
    i = j < section->reloc_count ? j : i;
  }
  return true;
}

}  // namespace

namespace {

// The relocations a pass looks up by offset, indexed when the pass begins: the first
// R_IMM32 and R_COUNT at each pool word (dropped when the word is deleted), and the number
// of R_USES still naming each load.
struct pass_index {
  std::unordered_map<zib_vma, zib_internal_reloc *> word_at, count_at;
  std::unordered_map<int64_t, uint32_t> uses_of_load;
};

void index_pass (pass_index &x, zib_section *section, zib_internal_reloc *relocs)
{
  for (uint32_t k = 0; k < section->reloc_count; k++) {
    zib_internal_reloc &r = relocs[k];
    if (r.type == R_IMM32)
      x.word_at.emplace(r.address, &r);
    else if (r.type == R_COUNT)
      x.count_at.emplace(r.address, &r);
    else if (r.type == R_USES)
      x.uses_of_load[int64_t(r.address - section->vma) + int32_t(r.offset) + 4]++;
  }
}

}  // namespace

bool zib_sh_relax_code (zib_file *file, zib_section *section, zib_link_info *info, bool *again)
{
  *again = false;
  if (info->relocatable || !(section->flags & ZIB_SEC_RELOC) || section->reloc_count == 0
      || !coff_data_of(file))
    return true;
  if (section->relaxed_size == 0)
    section->relaxed_size = section->size;
  zib_internal_reloc *relocs = cached_relocs(file, section);
  if (!relocs)
    return false;
  zib_coff_data *data = coff_data_of(file);
  const zib_format_vector *v = file->vector;
  zib_vma vma = section->vma;
  zib_section *out = section->output_section;
  zib_vma out_base = (out ? out->vma : 0) + section->output_offset;
  bool have_code = false;
  uint8_t *contents = nullptr;
  // Decisions are taken on the layout the pass began with, corrected by the plan for the
  // deletions made so far; the deletions are applied together at the end.
  deletion_plan plan;
  pass_index index;
  for (uint32_t i = 0; i < section->reloc_count; i++) {
    zib_internal_reloc &r = relocs[i];
    if (r.type == R_CODE)
      have_code = true;
    if (r.type != R_USES)
      continue;
    if (!contents) {
      if (!(contents = cached_contents(file, section)))
        return false;
      plan_begin(plan, file, section, relocs, contents);
      index_pass(index, section, relocs);
    }
    zib_vma at = r.address - vma;
    int64_t load = int64_t(at) + int32_t(r.offset) + 4;
    // The call, the load and the pool word must lie whole inside the section.
    if (uint64_t(at) + 2 > plan.size || load < 0 || uint64_t(load) + 2 > plan.size) {
      relax_warning("%s: 0x%lx: warning: bad R_SH_USES offset", file->filename,
                    (unsigned long)moved(plan, at) + vma);
      continue;
    }
    uint32_t insn = v->fetch_u16(contents + load);
    if ((insn & 0xf000) != 0xd000) {
      relax_warning("%s: 0x%lx: warning: R_SH_USES points to unrecognized insn 0x%x",
                    file->filename, (unsigned long)moved(plan, at) + vma, insn);
      continue;
    }
    zib_vma pool = zib_vma(((load + 4) & ~3) + 4 * (insn & 0xff));
    if (uint64_t(pool) + 4 > plan.size) {
      relax_warning("%s: 0x%lx: warning: bad R_SH_USES load offset", file->filename,
                    (unsigned long)moved(plan, at) + vma);
      continue;
    }
    unsigned long pool_now = (unsigned long)(moved(plan, pool) + vma);
    auto found = index.word_at.find(pool + vma);
    if (found == index.word_at.end()) {
      relax_warning("%s: 0x%lx: warning: could not find expected reloc", file->filename,
                    pool_now);
      continue;
    }
    zib_internal_reloc *word = found->second;
    if (!zib_coff_read_external_symbols(file))
      return false;
    zib_coff_syment sym;
    if (!reloc_symbol(file, word->symbol_index, &sym))
      continue;
    if (sym.section_number != 0 && uint32_t(sym.section_number) != section->target_index) {
      relax_warning("%s: 0x%lx: warning: symbol in unexpected section", file->filename,
                    pool_now);
      continue;
    }
    zib_vma stored = v->fetch_u32(contents + pool);
    zib_vma target, local_target = 0;
    bool local = false;
    if (sym.storage_class != ZIB_C_EXT) {
      zib_vma value = sym.value - vma;
      local_target = value + stored;
      local = sym.section_number != 0;
      target = local_target + out_base;
      if (local)
        target -= zib_vma(address_shift(plan, value, local_target));
    } else {
      zib_coff_link_entry *e = data->link_entries ? data->link_entries[word->symbol_index]
                                                  : nullptr;
      if (!e) {
        RELAX_ASSERT_FAIL();
        continue;
      }
      if (e->root.kind != zib_link_defined && e->root.kind != zib_link_defined_weak)
        continue;
      zib_section *s = e->root.u.defined.section;
      zib_vma value = e->root.u.defined.value;
      if (s == section)
        value -= zib_vma(shift_of(plan, value));
      target = value + stored
               + (s && s->output_section ? s->output_section->vma + s->output_offset : 0);
    }
    int64_t at_shift = shift_of(plan, at);
    int64_t distance = int64_t(int32_t(target - (at - zib_vma(at_shift) + out_base + 4)));
    if (distance < -4096 || distance > 4095)
      continue;

    // Shorten the call: the relocation becomes the bsr's, against the pool word's symbol.
    data->keep_symbols = true;
    r.type = R_PCDISP;
    r.symbol_index = word->symbol_index;
    r.offset = 0;
    if (sym.storage_class == ZIB_C_EXT) {
      v->store_16(contents + at, 0xb000);       // the final link fills the displacement in
    } else {
      v->store_16(contents + at, 0xb000 | ((uint32_t(distance) >> 1) & 0xfff));
      plan.calls.push_back({ i, distance / 2, at, at_shift, local, local_target,
                             local ? shift_of(plan, local_target) : 0 });
    }
    // Another call still using the load keeps it for now.
    if (--index.uses_of_load[load] > 0)
      continue;
    auto counted = index.count_at.find(pool + vma);
    zib_internal_reloc *counter = counted == index.count_at.end() ? nullptr : counted->second;
    if (!symbols_still_raw(file) || !plan_delete(plan, zib_vma(load), 2))
      return false;
    *again = true;
    if (!counter) {
      relax_warning("%s: 0x%lx: warning: could not find expected COUNT reloc", file->filename,
                    pool_now);
      continue;
    }
    if (counter->offset == 0) {
      relax_warning("%s: 0x%lx: warning: bad count", file->filename, pool_now);
      continue;
    }
    if (--counter->offset == 0) {
      if (!plan_delete(plan, word->address - vma, 4))
        return false;
      index.word_at.erase(pool + vma);
      index.count_at.erase(pool + vma);
    }
  }
  if (!apply_plan(plan))
    return false;
  if (have_code) {
    if (!contents && !(contents = cached_contents(file, section)))
      return false;
    bool swapped = false;
    if (!align_loads(file, section, relocs, contents, &swapped))
      return false;
    if (swapped)
      data->keep_symbols = true;
  }
  return true;
}
