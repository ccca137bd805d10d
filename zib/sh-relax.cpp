// zib/sh-relax.cpp: SH relaxation.  Before a final link, a call through a register loaded
// from a constant pool (mov.l; jsr) whose target is near enough becomes a bsr; the load,
// and the pool word once no load uses it, are deleted, and everything that depends on the
// layout of the section (relocations, branch displacements, switch tables, symbols,
// addresses stored in other sections) is fixed.  Loads and stores are then moved onto
// four-byte boundaries by swapping them with a neighbouring independent instruction.  The
// assembler marks the code for this with the r_uses, r_count, r_align, r_code, r_data and
// r_label relocation types.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

bool fits_in (zib_section *section, zib_vma offset, zib_size bytes)
{
  return uint64_t(offset) + bytes <= section->relaxed_size;
}

}  // namespace

bool zib_sh_delete_bytes (zib_file *file, zib_section *section, zib_vma a, zib_size n)
{
  zib_coff_section_data *sd = section_data(file, section);
  zib_internal_reloc *relocs = cached_relocs(file, section);
  uint8_t *contents = cached_contents(file, section);
  if (!sd || !relocs || !contents)
    return false;
  const zib_format_vector *v = file->vector;
  zib_vma vma = section->vma;
  uint32_t count = section->reloc_count;

  // The end of the range that moves: the section's end, or the first alignment after A
  // that is coarser than the deletion (the gap before it is filled with nops).
  zib_vma end = section->relaxed_size;
  zib_internal_reloc *align = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    zib_internal_reloc &r = relocs[i];
    zib_vma off = r.address - vma;
    if (r.type == R_ALIGN && off > a && off < end && r.offset < 32
        && (uint64_t(1) << r.offset) > n) {
      align = &r;
      end = off;
    }
  }
  if (a > end || end - a < n) {
    RELAX_ASSERT_FAIL();
    return false;
  }
  memmove(contents + a, contents + a + n, end - a - n);
  if (!align) {
    section->relaxed_size -= n;
  } else {
    if (n & 1)
      RELAX_ASSERT_FAIL();
    for (zib_vma p = end - n; p + 1 < end; p += 2)
      v->store_16(contents + p, 0x0009);
  }

  for (uint32_t i = 0; i < count; i++) {
    zib_internal_reloc &r = relocs[i];
    zib_vma off = r.address - vma;
    zib_vma moved = off;
    if ((off > a && off < end) || (&r == align))
      moved = off - n;
    if (off >= a && off < a + n && r.type != R_ALIGN && r.type != R_CODE && r.type != R_DATA
        && r.type != R_LABEL)
      r.type = 0;
    int64_t start = 0, stop = 0;
    bool span = false;
    uint32_t insn = 0;
    zib_coff_syment sym;
    switch (r.type) {
    case R_PCDISP8:
    case R_PCDISP:
    case R_PCRELIMM8BY2:
    case R_PCRELIMM8BY4:
      if (!fits_in(section, moved, 2))
        break;
      insn = v->fetch_u16(contents + moved);
      start = off;
      span = true;
      if (r.type == R_PCDISP8) {
        stop = int64_t(off) + 4 + 2 * sign_extend(insn & 0xff, 8);
      } else if (r.type == R_PCDISP) {
        if (reloc_symbol(file, r.symbol_index, &sym) && sym.storage_class == ZIB_C_EXT)
          span = false;
        else
          stop = int64_t(off) + 4 + 2 * sign_extend(insn & 0xfff, 12);
      } else if (r.type == R_PCRELIMM8BY2) {
        stop = int64_t(off) + 4 + 2 * int64_t(insn & 0xff);
      } else {
        stop = int64_t(off & ~3u) + 4 + 4 * int64_t(insn & 0xff);
      }
      break;
    case R_IMM32:
      if (reloc_symbol(file, r.symbol_index, &sym) && sym.storage_class != ZIB_C_EXT
          && sym.section_number > 0 && uint32_t(sym.section_number) == section->target_index
          && fits_in(section, moved, 4)) {
        zib_vma value = sym.value - vma;
        if (value <= a || value >= end) {
          zib_vma stored = v->fetch_u32(contents + moved);
          zib_vma target = stored + value;
          if (target >= a && target < end)
            v->store_32(contents + moved, stored - n);
        }
      }
      break;
    case R_SWITCH16:
    case R_SWITCH32:
    case R_SWITCH8: {
      int64_t base = int64_t(off) - int32_t(r.offset);
      bool start_in = off > a && off < end, stop_in = base > a && base < int64_t(end);
      if (start_in && !stop_in)
        r.offset += n;
      else if (stop_in && !start_in)
        r.offset -= n;
      unsigned size = r.type == R_SWITCH16 ? 2 : r.type == R_SWITCH32 ? 4 : 1;
      if (!fits_in(section, moved, size))
        break;
      int64_t stored = r.type == R_SWITCH16 ? v->fetch_s16(contents + moved)
                       : r.type == R_SWITCH32 ? v->fetch_s32(contents + moved)
                                              : contents[moved];
      start = base;
      stop = base + stored;
      span = true;
      break;
    }
    case R_USES:
      start = off;
      stop = int64_t(off) + int32_t(r.offset) + 4;
      span = true;
      break;
    default:
      break;
    }
    if (span) {
      bool start_in = start > a && start < int64_t(end);
      bool stop_in = stop > a && stop < int64_t(end);
      int64_t adjust = start_in && !stop_in ? int64_t(n) : stop_in && !start_in ? -int64_t(n) : 0;
      if (adjust != 0) {
        bool overflow = false;
        switch (r.type) {
        // A displacement that leaves its field's range is an overflow: the signed
        // branch fields (8 and 12 bits) as well as the unsigned load fields.
        case R_PCDISP8: {
          int64_t disp = sign_extend(insn & 0xff, 8) + adjust / 2;
          overflow = disp < -128 || disp > 127;
          v->store_16(contents + moved, (insn & 0xff00) | (uint32_t(disp) & 0xff));
          break;
        }
        case R_PCRELIMM8BY2: {
          uint32_t changed = uint32_t(int64_t(insn) + adjust / 2) & 0xffff;
          overflow = (changed & 0xff00) != (insn & 0xff00);
          v->store_16(contents + moved, changed);
          break;
        }
        case R_PCDISP: {
          int64_t disp = sign_extend(insn & 0xfff, 12) + adjust / 2;
          overflow = disp < -2048 || disp > 2047;
          v->store_16(contents + moved, (insn & 0xf000) | (uint32_t(disp) & 0xfff));
          break;
        }
        case R_PCRELIMM8BY4: {
          int64_t step;
          if (n >= 4) {
            step = adjust / 4;
          } else {
            if (adjust != int64_t(n))
              RELAX_ASSERT_FAIL();
            step = off % 4 == 0 ? 1 : 0;
          }
          uint32_t changed = uint32_t(int64_t(insn) + step) & 0xffff;
          overflow = (changed & 0xff00) != (insn & 0xff00);
          v->store_16(contents + moved, changed);
          break;
        }
        case R_SWITCH16: {
          int64_t value = v->fetch_s16(contents + moved) + adjust;
          overflow = value < -0x8000 || value > 0x7fff;
          v->store_16(contents + moved, uint32_t(value));
          break;
        }
        case R_SWITCH32:
          v->store_32(contents + moved, uint32_t(v->fetch_s32(contents + moved) + adjust));
          break;
        case R_SWITCH8: {
          int64_t value = int64_t(contents[moved]) + adjust;
          overflow = value < 0 || value > 254;
          contents[moved] = uint8_t(value);
          break;
        }
        case R_USES:
          r.offset = uint32_t(int64_t(int32_t(r.offset)) + adjust);
          break;
        default:
          RELAX_ASSERT_FAIL();
          break;
        }
        if (overflow)
          return fatal_overflow(file, r.address);
      }
    }
    r.address = moved + vma;
  }

  // Addresses of the relaxed section stored in the file's other sections.
  for (zib_section *o = file->sections; o; o = o->next) {
    if (o == section || !(o->flags & ZIB_SEC_RELOC) || !o->reloc_count
        || !(o->flags & ZIB_SEC_HAS_CONTENTS))
      continue;
    zib_internal_reloc *orelocs = cached_relocs(file, o);
    if (!orelocs)
      return false;
    uint8_t *ocontents = nullptr;
    for (uint32_t i = 0; i < o->reloc_count; i++) {
      zib_internal_reloc &r = orelocs[i];
      zib_coff_syment sym;
      if (r.type != R_IMM32 || !reloc_symbol(file, r.symbol_index, &sym)
          || sym.storage_class == ZIB_C_EXT || sym.section_number <= 0
          || uint32_t(sym.section_number) != section->target_index)
        continue;
      zib_vma value = sym.value - vma;
      if (value > a && value < end)
        continue;
      zib_vma place = r.address - o->vma;
      if (!ocontents && !(ocontents = cached_contents(file, o)))
        return false;
      if (uint64_t(place) + 4 > o->size)
        continue;
      zib_vma stored = v->fetch_u32(ocontents + place);
      zib_vma target = stored + value;
      if (target >= a && target < end)
        v->store_32(ocontents + place, stored - n);
    }
  }

  zib_coff_data *data = coff_data_of(file);
  if (data->symbols) {
    relax_warning("%s: fatal: generic symbols retrieved before relaxing", file->filename);
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  // The symbols of the section after the deleted bytes move down.
  const zib_coff_backend *b = backend_of(file);
  for (uint32_t i = 0; data->external_symbols && i < data->raw_count;) {
    uint8_t *raw = data->external_symbols + size_t(i) * b->symbol_entry_size;
    zib_coff_syment s;
    b->decode_symbol(file, raw, &s);
    if (s.section_number > 0 && uint32_t(s.section_number) == section->target_index) {
      zib_vma value = s.value - vma;
      if (value > a && value < end) {
        s.value -= n;
        b->encode_symbol(file, &s, raw);
        zib_coff_link_entry *e = data->link_entries ? data->link_entries[i] : nullptr;
        if (e) {
          if (e->root.kind != zib_link_defined && e->root.kind != zib_link_defined_weak) {
            RELAX_ASSERT_FAIL();
          } else {
            if (e->root.u.defined.value < a || e->root.u.defined.value >= end)
              RELAX_ASSERT_FAIL();
            e->root.u.defined.value -= n;
          }
        }
      }
    }
    i += 1 + s.aux_count;
  }

  if (align && align->offset < 32) {
    zib_vma aligned_end = align_up(end, align->offset);
    zib_vma to = align_up(align->address - vma, align->offset);
    if (to != aligned_end && to < aligned_end)
      return zib_sh_delete_bytes(file, section, to, aligned_end - to);
  }
  return true;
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
  for (uint32_t i = 0; i < section->reloc_count; i++) {
    zib_internal_reloc &r = relocs[i];
    if (r.type == R_CODE)
      have_code = true;
    if (r.type != R_USES)
      continue;
    if (!contents && !(contents = cached_contents(file, section)))
      return false;
    zib_vma at = r.address - vma;
    int64_t load = int64_t(at) + int32_t(r.offset) + 4;
    // The call, the load and the pool word must lie whole inside the section.
    if (uint64_t(at) + 2 > section->relaxed_size || load < 0
        || uint64_t(load) + 2 > section->relaxed_size) {
      relax_warning("%s: 0x%lx: warning: bad R_SH_USES offset", file->filename,
                    (unsigned long)r.address);
      continue;
    }
    uint32_t insn = v->fetch_u16(contents + load);
    if ((insn & 0xf000) != 0xd000) {
      relax_warning("%s: 0x%lx: warning: R_SH_USES points to unrecognized insn 0x%x",
                    file->filename, (unsigned long)r.address, insn);
      continue;
    }
    zib_vma pool = zib_vma(((load + 4) & ~3) + 4 * (insn & 0xff));
    if (uint64_t(pool) + 4 > section->relaxed_size) {
      relax_warning("%s: 0x%lx: warning: bad R_SH_USES load offset", file->filename,
                    (unsigned long)r.address);
      continue;
    }
    zib_internal_reloc *word = nullptr;
    for (uint32_t k = 0; k < section->reloc_count && !word; k++)
      if (relocs[k].type == R_IMM32 && relocs[k].address == pool + vma)
        word = &relocs[k];
    if (!word) {
      relax_warning("%s: 0x%lx: warning: could not find expected reloc", file->filename,
                    (unsigned long)(pool + vma));
      continue;
    }
    if (!zib_coff_read_external_symbols(file))
      return false;
    zib_coff_syment sym;
    if (!reloc_symbol(file, word->symbol_index, &sym))
      continue;
    if (sym.section_number != 0 && uint32_t(sym.section_number) != section->target_index) {
      relax_warning("%s: 0x%lx: warning: symbol in unexpected section", file->filename,
                    (unsigned long)(pool + vma));
      continue;
    }
    zib_vma target;
    if (sym.storage_class != ZIB_C_EXT) {
      target = sym.value - vma + out_base;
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
      target = e->root.u.defined.value
               + (s && s->output_section ? s->output_section->vma + s->output_offset : 0);
    }
    target += v->fetch_u32(contents + pool);
    int64_t distance = int64_t(int32_t(target - (at + out_base + 4)));
    if (distance < -4096 || distance > 4095)
      continue;

    // Shorten the call: the relocation becomes the bsr's, against the pool word's symbol.
    data->keep_symbols = true;
    r.type = R_PCDISP;
    r.symbol_index = word->symbol_index;
    r.offset = 0;
    if (sym.storage_class == ZIB_C_EXT)
      v->store_16(contents + at, 0xb000);       // the final link fills the displacement in
    else
      v->store_16(contents + at, 0xb000 | ((uint32_t(distance) >> 1) & 0xfff));
    // Another call still using the load keeps it for now.
    bool shared = false;
    for (uint32_t k = 0; k < section->reloc_count && !shared; k++)
      shared = relocs[k].type == R_USES
               && int64_t(relocs[k].address - vma) + int32_t(relocs[k].offset) + 4 == load;
    if (shared)
      continue;
    zib_internal_reloc *counter = nullptr;
    for (uint32_t k = 0; k < section->reloc_count && !counter; k++)
      if (relocs[k].type == R_COUNT && relocs[k].address == pool + vma)
        counter = &relocs[k];
    if (!zib_sh_delete_bytes(file, section, zib_vma(load), 2))
      return false;
    *again = true;
    if (!counter) {
      relax_warning("%s: 0x%lx: warning: could not find expected COUNT reloc", file->filename,
                    (unsigned long)(pool + vma));
      continue;
    }
    if (counter->offset == 0) {
      relax_warning("%s: 0x%lx: warning: bad count", file->filename, (unsigned long)(pool + vma));
      continue;
    }
    if (--counter->offset == 0
        && !zib_sh_delete_bytes(file, section, word->address - vma, 4))
      return false;
  }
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
