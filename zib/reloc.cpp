// zib/reloc.cpp: format-independent relocation processing: the size and overflow tests of
// a relocation rule, applying one relocation for reading, for relocatable output and for a
// final link, the built-in constructor rule, the names of the generic relocation codes,
// and the generic contents-with-relocations routine of the formats without their own.
#include <cstdlib>
#include <cstring>

#include "zib/internal.h"
#include "zib/zib.h"

// This stays a macro so that __LINE__ gives the line of the failed test. Control comes back after
// the report, so the code around each use still needs a result of its own to go on with.
#define RELOC_ASSERT_FAIL() zib_assertion_failed("reloc", __LINE__)

// A size code is not a width: 2 and -2 both mean 4 bytes, and 3 means no field at all. Code -1 has
// no case here and ends in the report with -1, which zib_relocate_contents turns into
// zib_reloc_other. place_size below answers 2 for that code, so the two functions are not
// interchangeable.
int zib_reloc_size (const zib_reloc_rule *rule)
{
  switch (rule->size_code) {
  case 0: return 1;
  case 1: return 2;
  case 2: case -2: return 4;
  case 3: return 0;
  case 4: return 8;
  case 8: return 16;
  default:
    // No rule of this library has another code; the library never exits, so a report.
    RELOC_ASSERT_FAIL();
    return -1;
  }
}

// The bits above a field of "bits" bits, within 32 bits.
static uint32_t bits_above (uint32_t bits)
{
  // Shifting a 32-bit number by 32 or more is undefined in C++, so the full width is answered
  // separately. For 16 bits the steps are 0x10000, 0xffff and finally 0xffff0000.
  return bits >= 32 ? 0 : ~((uint32_t(1) << bits) - 1);
}

// "value" shifted right logically, and the same with the vacated high bits set when the
// value is negative as a 32-bit number.
static uint32_t shift_logical (zib_vma value, uint32_t shift)
{
  return shift >= 32 ? 0 : value >> shift;
}
static uint32_t shift_signed (zib_vma value, uint32_t shift)
{
  uint32_t c = shift_logical(value, shift);
  // With value 0xfffffff0 (-16) and shift 2, the logical result is 0x3ffffffc; ORing in 0xc0000000
  // gives 0xfffffffc, which is -4. A shift of 0 vacates no bits, so it is left out.
  if (int32_t(value) < 0 && shift > 0)
    c |= shift >= 32 ? ~0u : ~(~0u >> shift);
  return c;
}

// Tests a finished value before it is shifted into place. Kind 1 accepts a value that fits either
// as signed or as unsigned, kind 2 only as signed, kind 3 only as unsigned. With 16 bits and no
// shift, 0x9000 passes kinds 1 and 3 but fails kind 2, since 36864 is above 32767. The field's old
// contents play no part here; zib_relocate_contents has its own test that includes them.
int zib_check_overflow (uint32_t kind, uint32_t bits, uint32_t shift, zib_vma value)
{
  // The width must be 1 to 32 before m is computed, because a width of 0 would shift by a huge
  // count. A rule of kind 0 wants no test, so its width does not matter.
  if (bits == 0 || bits > 32) {
    if (kind == 0)
      return zib_reloc_ok;
    RELOC_ASSERT_FAIL();
    return zib_reloc_other;
  }
  int64_t m = int64_t(1) << (bits - 1);
  uint32_t c = shift_logical(value, shift);
  uint32_t s = shift_signed(value, shift);
  bool negative = int32_t(value) < 0;
  switch (kind) {
  case 0:
    return zib_reloc_ok;
  case 1: {
    uint32_t above = bits_above(bits);
    uint32_t h = c & above;
    // The bits above the field must be all clear or all set. For 16 bits, 0x00009000 and
    // 0xffff9000 pass, while 0x00019000 leaves 0x10000 and fails.
    if (h == 0 || h == above)
      return zib_reloc_ok;
    // The logical shift brings zeros into the top of a negative value, which would fail the test
    // above. With 0xfffffffc, shift 2 and 24 bits, c is 0x3fffffff and h is 0x3f000000, but s is
    // 0xffffffff and has every upper bit set.
    if (shift > 0 && negative && (s & above) == above)
      return zib_reloc_ok;
    return zib_reloc_overflow;
  }
  case 2: {
    // For 8 bits m is 128, so the accepted range is -128 to 127. A negative value needs the
    // sign-filled form, or -4 shifted by 2 would be read as the large positive number 0x3fffffff.
    int64_t tested = int32_t(shift > 0 && negative ? s : c);
    return tested > m - 1 || tested < -m ? zib_reloc_overflow : zib_reloc_ok;
  }
  case 3:
    // The limit is computed in 64 bits, so a width of 32 gives 0xffffffff and does not wrap.
    return uint64_t(c) > uint64_t(2 * m - 1) ? zib_reloc_overflow : zib_reloc_ok;
  default:
    RELOC_ASSERT_FAIL();
    return zib_reloc_other;
  }
}

static zib_section *output_of (zib_section *section)
{
  // A section that has not been placed in an output counts as its own output, so callers can read
  // a vma from the result without a null test.
  return section->output_section ? section->output_section : section;
}

// Stores "value" into the field at "place" by the generic rule of the apply routines:
// the masked sum, or difference for the negated size codes, in the file's data order.
static int store_field (const zib_reloc_rule *rule, zib_file *file, zib_vma value,
                        uint8_t *place)
{
  const zib_format_vector *v = file->vector;
  uint32_t src = rule->source_mask, dst = rule->destination_mask;
  auto combine = [&] (uint32_t field, bool subtract) {
    // With field 0x12340010, both masks 0xffff and value 0x20, kept is 0x10, the sum is 0x30 and
    // the result is 0x12340030. A source mask of 0 ignores what the field held. Bits outside the
    // destination mask survive, and a carry out of it is dropped.
    uint32_t kept = field & src;
    uint32_t sum = subtract ? kept - value : kept + value;
    return (field & ~dst) | (sum & dst);
  };
  switch (rule->size_code) {
  case 0: place[0] = uint8_t(combine(place[0], false)); return zib_reloc_ok;
  case 1: v->store_16(place, combine(v->fetch_u16(place), false)); return zib_reloc_ok;
  case 2: v->store_32(place, combine(v->fetch_u32(place), false)); return zib_reloc_ok;
  case -1: v->store_16(place, combine(v->fetch_u16(place), true)); return zib_reloc_ok;
  case -2: v->store_32(place, combine(v->fetch_u32(place), true)); return zib_reloc_ok;
  case 3: return zib_reloc_ok;
  case 4:
    // No rule of this library has 8-byte fields; a report and a failure, never an exit.
    RELOC_ASSERT_FAIL();
    return zib_reloc_other;
  default:
    return zib_reloc_other;
  }
}

// Bytes a size code changes for the range test; 2 for -1 as well (the field is 2 bytes).
static uint32_t place_size (const zib_reloc_rule *rule)
{
  // Codes not listed count as 0 bytes, so the range test then only asks that the address is not
  // beyond the limit. The store step decides what becomes of such a code.
  switch (rule->size_code) {
  case 0: return 1;
  case 1: case -1: return 2;
  case 2: case -2: return 4;
  case 4: return 8;
  default: return 0;
  }
}

// Whether the place of a relocation lies inside "limit" bytes.  The whole place must fit:
// a relocation at the section's end would write past the contents.
static bool place_fits (const zib_reloc_rule *rule, zib_vma address, zib_size limit)
{
  // The sum is made in 64 bits so that it cannot wrap: address 0xfffffffe plus 4 bytes is
  // 0x100000002, not 2. In an 8-byte section a 4-byte field fits at address 4 but not at 5.
  return uint64_t(address) + place_size(rule) <= uint64_t(limit);
}

static bool coff_family_with_addend_in_place (zib_file *file)
{
  static const char *const excepted[] = { "aixcoff-rs6000", "xcoff-powermac",
                                          "coff-Intel-little", "coff-Intel-big" };
  // The name is compared only within this family. The answer tells the two routines below whether
  // to take the addend back out of the value before it is added to the field.
  if (file->vector->format_family != zib_family_coff)
    return false;
  for (const char *name : excepted)
    if (strcmp(file->vector->name, name) == 0)
      return false;
  return true;
}

// A null "output" asks for final bytes: the result goes into the contents. Otherwise the
// relocation is carried over to "output", and the record alone or the record and the field are
// updated. The record's address and addend are changed on the way, so applying the same record
// twice gives a different result. The order is symbol checks, the absolute shortcut, the rule's
// own routine, the range test, and then the generic sum.
int zib_perform_reloc (zib_file *file, zib_reloc *reloc, uint8_t *contents,
                       zib_section *section, zib_file *output, const char **message)
{
  const zib_reloc_rule *rule = reloc->rule;
  zib_symbol *symbol = reloc->symbol_slot ? *reloc->symbol_slot : nullptr;
  if (!rule || !symbol || !symbol->section) {
    zib_record_error(zib_err_bad_value);
    return zib_reloc_other;
  }
  // An absolute symbol does not move with any section, so for relocatable output only the place of
  // the relocation has to follow its section.
  if (symbol->section == &zib_abs_section && output) {
    reloc->address += section->output_offset;
    return zib_reloc_ok;
  }
  int status = zib_reloc_ok;
  // This does not stop the work: the field is still computed and stored. The status is kept to the
  // end, and the overflow test is skipped so that it cannot replace it. Weak symbols raise no
  // complaint.
  if (symbol->section == &zib_und_section && !(symbol->flags & ZIB_SYM_WEAK) && !output)
    status = zib_reloc_undefined;
  if (rule->apply) {
    // The rule's own routine may do the whole job. Only zib_reloc_continue leads on to the generic
    // steps; any other answer is final and also replaces an undefined status set above.
    int applied = rule->apply(file, reloc, symbol, contents, section, output, message);
    if (applied != zib_reloc_continue)
      return applied;
  }
  // The limit is relaxed_size, not size, so it must be set before relocations are applied;
  // zib_plain_relocated_contents does this itself.
  if (!place_fits(rule, reloc->address, section->relaxed_size))
    return zib_reloc_out_of_range;

  // A common symbol's own value is not counted; only its section's placement and the addend are.
  // With symbol value 0x10, output offset 0x100, output vma 0x8000 and addend 4, the final value
  // is 0x8114. For relocatable output without an in-place addend the vma is left out, which gives
  // 0x114.
  zib_vma value = (symbol->section->flags & ZIB_SEC_IS_COMMON) ? 0 : symbol->value;
  if (!output || rule->partial_in_place)
    value += output_of(symbol->section)->vma;
  value += symbol->section->output_offset;
  value += reloc->addend;
  // The value becomes a distance from the start of the section holding the place, or from the
  // place itself when pc_relative_offset is set. For 0x8114, a section at 0x8000 and address 0x20,
  // that is 0x114 or 0xf4.
  if (rule->pc_relative) {
    value -= output_of(section)->vma + section->output_offset;
    if (rule->pc_relative_offset)
      value -= reloc->address;
  }
  if (output) {
    // Without an in-place addend the record alone carries the result, so the contents stay
    // untouched.
    if (!rule->partial_in_place) {
      reloc->addend = value;
      reloc->address += section->output_offset;
      return status;
    }
    reloc->address += section->output_offset;
    // The store below adds to what the source mask keeps of the field. For this family the addend
    // is therefore taken out of the value and cleared in the record; other formats keep the full
    // value in the record as well.
    if (coff_family_with_addend_in_place(file)) {
      value -= reloc->addend;
      reloc->addend = 0;
    } else {
      reloc->addend = value;
    }
  } else {
    reloc->addend = 0;
  }
  if (rule->overflow_check && status == zib_reloc_ok)
    status = zib_check_overflow(rule->overflow_check, rule->bit_size, rule->right_shift, value);
  // Low bits are dropped first, then the rest is moved to its position. With right_shift 2 and
  // bit_position 5, 0x1000 becomes 0x400 and then 0x8000.
  value = shift_logical(value, rule->right_shift);
  value = rule->bit_position >= 32 ? 0 : value << rule->bit_position;
  int stored = store_field(rule, file, value, contents + reloc->address);
  return stored != zib_reloc_ok ? stored : status;
}

// Works like the relocatable half of zib_perform_reloc, but on a buffer that holds the section
// only from buffer_offset onwards. "file" is the output as well. The place's own address is
// subtracted only when the addend is kept in place.
int zib_install_reloc (zib_file *file, zib_reloc *reloc, uint8_t *buffer,
                       zib_vma buffer_offset, zib_section *section, const char **message)
{
  const zib_reloc_rule *rule = reloc->rule;
  zib_symbol *symbol = reloc->symbol_slot ? *reloc->symbol_slot : nullptr;
  if (!rule || !symbol || !symbol->section) {
    zib_record_error(zib_err_bad_value);
    return zib_reloc_other;
  }
  if (symbol->section == &zib_abs_section) {
    reloc->address += section->output_offset;
    return zib_reloc_ok;
  }
  if (rule->apply) {
    // Moving the pointer back by buffer_offset lets the routine index by the relocation's address
    // within the section, as it does when called from zib_perform_reloc.
    int applied = rule->apply(file, reloc, symbol, buffer - buffer_offset, section, file,
                              message);
    if (applied != zib_reloc_continue)
      return applied;
  }
  if (!place_fits(rule, reloc->address, section->relaxed_size))
    return zib_reloc_out_of_range;
  zib_vma value = (symbol->section->flags & ZIB_SEC_IS_COMMON) ? 0 : symbol->value;
  if (rule->partial_in_place)
    value += output_of(symbol->section)->vma;
  value += symbol->section->output_offset;
  value += reloc->addend;
  if (rule->pc_relative) {
    value -= output_of(section)->vma + section->output_offset;
    if (rule->pc_relative_offset && rule->partial_in_place)
      value -= reloc->address;
  }
  if (!rule->partial_in_place) {
    reloc->addend = value;
    reloc->address += section->output_offset;
    return zib_reloc_ok;
  }
  reloc->address += section->output_offset;
  if (coff_family_with_addend_in_place(file)) {
    value -= reloc->addend;
    reloc->addend = 0;
  } else {
    reloc->addend = value;
  }
  int status = zib_reloc_ok;
  if (rule->overflow_check)
    status = zib_check_overflow(rule->overflow_check, rule->bit_size, rule->right_shift, value);
  value = shift_logical(value, rule->right_shift);
  value = rule->bit_position >= 32 ? 0 : value << rule->bit_position;
  // The place: the relocation's address (already moved into the output) within the buffer.
  uint8_t *place = buffer + (reloc->address - section->output_offset) - buffer_offset;
  const zib_format_vector *v = file->vector;
  // Eight-byte fields are handled here because store_field reports them as a failure.
  if (rule->size_code == 4) {
    uint64_t field = v->fetch_u64(place);
    uint64_t sum = (field & rule->source_mask) + value;
    v->store_64(place, (field & ~uint64_t(rule->destination_mask))
                       | (sum & rule->destination_mask));
    return status;
  }
  if (rule->size_code == -1)
    return zib_reloc_other;
  int stored = store_field(rule, file, value, place);
  return stored != zib_reloc_ok ? stored : status;
}

// The caller supplies the symbol's final address, so neither a symbol nor a relocation record is
// needed. The bound is the section's size, not relaxed_size. With value 0x8100, addend 4, a
// section at 0x8000 plus offset 0x20 and address 8, the distance is 0xe4, or 0xdc with
// pc_relative_offset.
int zib_final_link_relocate (const zib_reloc_rule *rule, zib_file *file, zib_section *section,
                             uint8_t *contents, zib_vma address, zib_vma value, zib_vma addend)
{
  if (!place_fits(rule, address, section->size))
    return zib_reloc_out_of_range;
  value += addend;
  if (rule->pc_relative) {
    value -= output_of(section)->vma + section->output_offset;
    if (rule->pc_relative_offset)
      value -= address;
  }
  return zib_relocate_contents(rule, file, value, contents + address);
}

// Adds a value to the field at "place", counting what the field already holds as part of the
// addend, and tests the sum for overflow. There is no range test, so the caller must know that the
// field lies inside its buffer.
int zib_relocate_contents (const zib_reloc_rule *rule, zib_file *file, zib_vma value,
                           uint8_t *place)
{
  // Negating once turns the subtracting codes into the common addition below. Code -2 then goes on
  // as a 4-byte field, while -1 gets size -1 and leaves through the default case.
  if (rule->size_code < 0)
    value = zib_vma(0) - value;
  const zib_format_vector *v = file->vector;
  int size = rule->size_code == 3 ? 0 : zib_reloc_size(rule);
  uint32_t field;
  switch (size) {
  case 0: return zib_reloc_ok;
  case 1: field = place[0]; break;
  case 2: field = v->fetch_u16(place); break;
  case 4: field = v->fetch_u32(place); break;
  default:
    if (size > 0)
      RELOC_ASSERT_FAIL();
    return zib_reloc_other;
  }
  int status = zib_reloc_ok;
  uint32_t src = rule->source_mask;
  if (rule->overflow_check) {
    uint32_t check = shift_logical(value, rule->right_shift);
    uint32_t signed_check = shift_signed(value, rule->right_shift);
    uint32_t add = field & src;
    // This picks the highest bit of the source mask, which acts as the sign of the stored addend.
    // For mask 0xffff it is 0x8000, so a field of 0xfff0 becomes 0xfffffff0, or -16. A full 32-bit
    // mask gives 0, since that number already carries its sign.
    uint32_t top = (~src >> 1) & src;
    uint32_t signed_add = add;
    if (add & top)
      signed_add -= top << 1;
    uint32_t p = rule->bit_position;
    // The stored addend sits at bit_position while the value has been shifted down to bit 0, so
    // the addend is moved down before the two are added.
    if (p == 0) {
      check += add;
      signed_check += signed_add;
    } else {
      check += shift_logical(add, p);
      uint32_t shifted = shift_logical(add, p);
      if (int32_t(signed_add) < 0)
        shifted |= p >= 32 ? ~0u : ~(~0u >> p);
      signed_check += shifted;
    }
    uint32_t b = rule->bit_size;
    switch (rule->overflow_check) {
    // With 16 bits, a field of 0x7ff0 and a value of 0x20, the sum is 0x8010. That is 32784, above
    // the limit of 32767, so it overflows here, while kinds 1 and 3 accept it.
    case 2: {
      int64_t high = b >= 33 ? INT64_MAX : (int64_t(1) << (b - 1)) - 1;
      int64_t low = b >= 33 ? INT64_MIN : -(int64_t(1) << (b - 1));
      int64_t tested = int32_t(signed_check);
      if (b > 0 && (tested > high || tested < low))
        status = zib_reloc_overflow;
      break;
    }
    case 3:
      if (b < 32 && uint64_t(check) > (uint64_t(1) << b) - 1)
        status = zib_reloc_overflow;
      break;
    case 1: {
      // The sum passes when nothing lies above the field, or when the signed sum has all the upper
      // bits set. A value of -16 on an empty 16-bit field passes the second way.
      uint32_t above = bits_above(b);
      if ((check & above) && (signed_check & above) != above)
        status = zib_reloc_overflow;
      break;
    }
    default:
      RELOC_ASSERT_FAIL();
      return zib_reloc_other;
    }
  }
  uint32_t moved = shift_logical(value, rule->right_shift);
  moved = rule->bit_position >= 32 ? 0 : moved << rule->bit_position;
  uint32_t dst = rule->destination_mask;
  // The field is merged and written even when the test above found an overflow. The caller learns
  // of it from the status and decides whether to go on.
  field = (field & ~dst) | (((field & src) + moved) & dst);
  switch (size) {
  case 1: place[0] = uint8_t(field); break;
  case 2: v->store_16(place, field); break;
  default: v->store_32(place, field); break;
  }
  return status;
}

const zib_reloc_rule *zib_reloc_rule_for_code (zib_file *file, int code)
{
  return file->vector->reloc_rule_lookup(file, code);
}

// Plain 32-bit addition to a 4-byte field. Overflow kind 1 cannot fail at this width, because
// bits_above(32) is 0, so sums simply wrap.
static const zib_reloc_rule constructor_rule = {
  .type = 0, .right_shift = 0, .size_code = 2, .bit_size = 32, .pc_relative = false,
  .bit_position = 0, .overflow_check = 1, .apply = nullptr, .name = "VRT32",
  .partial_in_place = false, .source_mask = 0xffffffff, .destination_mask = 0xffffffff,
  .pc_relative_offset = true,
};

const zib_reloc_rule *zib_default_reloc_rule_lookup (zib_file *file, int code)
{
  // The constructor code is the one generic code answered here; any other is reported and gets
  // null, which callers have to expect.
  if (code != ZIB_RELOC_CTOR) {
    RELOC_ASSERT_FAIL();
    return nullptr;
  }
  switch (zib_file_bits_per_address(file)) {
  case 32:
    return &constructor_rule;
  case 64:
    RELOC_ASSERT_FAIL();
    return &constructor_rule;
  default:
    RELOC_ASSERT_FAIL();
    RELOC_ASSERT_FAIL();
    return nullptr;
  }
}

// The code itself is the index, so entries must stay in the order of the codes. With the size
// written out, too many names will not compile, but a missing one shifts its followers and leaves
// a null at the end.
const char *const zib_reloc_code_names[232] = {
  "@@uninitialized@@",
  "ZIB_RELOC_64", "ZIB_RELOC_32", "ZIB_RELOC_26", "ZIB_RELOC_24", "ZIB_RELOC_16",
  "ZIB_RELOC_14", "ZIB_RELOC_8", "ZIB_RELOC_64_PCREL", "ZIB_RELOC_32_PCREL",
  "ZIB_RELOC_24_PCREL", "ZIB_RELOC_16_PCREL", "ZIB_RELOC_12_PCREL", "ZIB_RELOC_8_PCREL",
  "ZIB_RELOC_32_GOT_PCREL", "ZIB_RELOC_16_GOT_PCREL", "ZIB_RELOC_8_GOT_PCREL",
  "ZIB_RELOC_32_GOTOFF", "ZIB_RELOC_16_GOTOFF", "ZIB_RELOC_LO16_GOTOFF",
  "ZIB_RELOC_HI16_GOTOFF", "ZIB_RELOC_HI16_S_GOTOFF", "ZIB_RELOC_8_GOTOFF",
  "ZIB_RELOC_32_PLT_PCREL", "ZIB_RELOC_24_PLT_PCREL", "ZIB_RELOC_16_PLT_PCREL",
  "ZIB_RELOC_8_PLT_PCREL", "ZIB_RELOC_32_PLTOFF", "ZIB_RELOC_16_PLTOFF",
  "ZIB_RELOC_LO16_PLTOFF", "ZIB_RELOC_HI16_PLTOFF", "ZIB_RELOC_HI16_S_PLTOFF",
  "ZIB_RELOC_8_PLTOFF", "ZIB_RELOC_68K_GLOB_DAT", "ZIB_RELOC_68K_JMP_SLOT",
  "ZIB_RELOC_68K_RELATIVE", "ZIB_RELOC_32_BASEREL", "ZIB_RELOC_16_BASEREL",
  "ZIB_RELOC_LO16_BASEREL", "ZIB_RELOC_HI16_BASEREL", "ZIB_RELOC_HI16_S_BASEREL",
  "ZIB_RELOC_8_BASEREL", "ZIB_RELOC_RVA", "ZIB_RELOC_8_FFnn", "ZIB_RELOC_32_PCREL_S2",
  "ZIB_RELOC_16_PCREL_S2", "ZIB_RELOC_23_PCREL_S2", "ZIB_RELOC_HI22", "ZIB_RELOC_LO10",
  "ZIB_RELOC_GPREL16", "ZIB_RELOC_GPREL32", "ZIB_RELOC_I960_CALLJ", "ZIB_RELOC_NONE",
  "ZIB_RELOC_SPARC_WDISP22", "ZIB_RELOC_SPARC22", "ZIB_RELOC_SPARC13", "ZIB_RELOC_SPARC_GOT10",
  "ZIB_RELOC_SPARC_GOT13", "ZIB_RELOC_SPARC_GOT22", "ZIB_RELOC_SPARC_PC10",
  "ZIB_RELOC_SPARC_PC22", "ZIB_RELOC_SPARC_WPLT30", "ZIB_RELOC_SPARC_COPY",
  "ZIB_RELOC_SPARC_GLOB_DAT", "ZIB_RELOC_SPARC_JMP_SLOT", "ZIB_RELOC_SPARC_RELATIVE",
  "ZIB_RELOC_SPARC_UA32", "ZIB_RELOC_SPARC_BASE13", "ZIB_RELOC_SPARC_BASE22",
  "ZIB_RELOC_SPARC_10", "ZIB_RELOC_SPARC_11", "ZIB_RELOC_SPARC_OLO10", "ZIB_RELOC_SPARC_HH22",
  "ZIB_RELOC_SPARC_HM10", "ZIB_RELOC_SPARC_LM22", "ZIB_RELOC_SPARC_PC_HH22",
  "ZIB_RELOC_SPARC_PC_HM10", "ZIB_RELOC_SPARC_PC_LM22", "ZIB_RELOC_SPARC_WDISP16",
  "ZIB_RELOC_SPARC_WDISP19", "ZIB_RELOC_SPARC_7", "ZIB_RELOC_SPARC_6", "ZIB_RELOC_SPARC_5",
  "ZIB_RELOC_SPARC_PLT64", "ZIB_RELOC_SPARC_HIX22", "ZIB_RELOC_SPARC_LOX10",
  "ZIB_RELOC_SPARC_H44", "ZIB_RELOC_SPARC_M44", "ZIB_RELOC_SPARC_L44",
  "ZIB_RELOC_SPARC_REGISTER", "ZIB_RELOC_SPARC_32LE", "ZIB_RELOC_ALPHA_GPDISP_HI16",
  "ZIB_RELOC_ALPHA_GPDISP_LO16", "ZIB_RELOC_ALPHA_GPDISP", "ZIB_RELOC_ALPHA_LITERAL",
  "ZIB_RELOC_ALPHA_ELF_LITERAL", "ZIB_RELOC_ALPHA_LITUSE", "ZIB_RELOC_ALPHA_HINT",
  "ZIB_RELOC_ALPHA_LINKAGE", "ZIB_RELOC_ALPHA_CODEADDR", "ZIB_RELOC_MIPS_JMP",
  "ZIB_RELOC_MIPS16_JMP", "ZIB_RELOC_MIPS16_GPREL", "ZIB_RELOC_HI16", "ZIB_RELOC_HI16_S",
  "ZIB_RELOC_LO16", "ZIB_RELOC_PCREL_HI16_S", "ZIB_RELOC_PCREL_LO16", "ZIB_RELOC_MIPS_LITERAL",
  "ZIB_RELOC_MIPS_GOT16", "ZIB_RELOC_MIPS_CALL16", "ZIB_RELOC_MIPS_GOT_HI16",
  "ZIB_RELOC_MIPS_GOT_LO16", "ZIB_RELOC_MIPS_CALL_HI16", "ZIB_RELOC_MIPS_CALL_LO16",
  "ZIB_RELOC_386_GOT32", "ZIB_RELOC_386_PLT32", "ZIB_RELOC_386_COPY", "ZIB_RELOC_386_GLOB_DAT",
  "ZIB_RELOC_386_JUMP_SLOT", "ZIB_RELOC_386_RELATIVE", "ZIB_RELOC_386_GOTOFF",
  "ZIB_RELOC_386_GOTPC", "ZIB_RELOC_NS32K_IMM_8", "ZIB_RELOC_NS32K_IMM_16",
  "ZIB_RELOC_NS32K_IMM_32", "ZIB_RELOC_NS32K_IMM_8_PCREL", "ZIB_RELOC_NS32K_IMM_16_PCREL",
  "ZIB_RELOC_NS32K_IMM_32_PCREL", "ZIB_RELOC_NS32K_DISP_8", "ZIB_RELOC_NS32K_DISP_16",
  "ZIB_RELOC_NS32K_DISP_32", "ZIB_RELOC_NS32K_DISP_8_PCREL", "ZIB_RELOC_NS32K_DISP_16_PCREL",
  "ZIB_RELOC_NS32K_DISP_32_PCREL", "ZIB_RELOC_PPC_B26", "ZIB_RELOC_PPC_BA26",
  "ZIB_RELOC_PPC_TOC16", "ZIB_RELOC_PPC_B16", "ZIB_RELOC_PPC_B16_BRTAKEN",
  "ZIB_RELOC_PPC_B16_BRNTAKEN", "ZIB_RELOC_PPC_BA16", "ZIB_RELOC_PPC_BA16_BRTAKEN",
  "ZIB_RELOC_PPC_BA16_BRNTAKEN", "ZIB_RELOC_PPC_COPY", "ZIB_RELOC_PPC_GLOB_DAT",
  "ZIB_RELOC_PPC_JMP_SLOT", "ZIB_RELOC_PPC_RELATIVE", "ZIB_RELOC_PPC_LOCAL24PC",
  "ZIB_RELOC_PPC_EMB_NADDR32", "ZIB_RELOC_PPC_EMB_NADDR16", "ZIB_RELOC_PPC_EMB_NADDR16_LO",
  "ZIB_RELOC_PPC_EMB_NADDR16_HI", "ZIB_RELOC_PPC_EMB_NADDR16_HA", "ZIB_RELOC_PPC_EMB_SDAI16",
  "ZIB_RELOC_PPC_EMB_SDA2I16", "ZIB_RELOC_PPC_EMB_SDA2REL", "ZIB_RELOC_PPC_EMB_SDA21",
  "ZIB_RELOC_PPC_EMB_MRKREF", "ZIB_RELOC_PPC_EMB_RELSEC16", "ZIB_RELOC_PPC_EMB_RELST_LO",
  "ZIB_RELOC_PPC_EMB_RELST_HI", "ZIB_RELOC_PPC_EMB_RELST_HA", "ZIB_RELOC_PPC_EMB_BIT_FLD",
  "ZIB_RELOC_PPC_EMB_RELSDA", "ZIB_RELOC_CTOR", "ZIB_RELOC_ARM_PCREL_BRANCH",
  "ZIB_RELOC_ARM_IMMEDIATE", "ZIB_RELOC_ARM_OFFSET_IMM", "ZIB_RELOC_ARM_SHIFT_IMM",
  "ZIB_RELOC_ARM_SWI", "ZIB_RELOC_ARM_MULTI", "ZIB_RELOC_ARM_CP_OFF_IMM",
  "ZIB_RELOC_ARM_ADR_IMM", "ZIB_RELOC_ARM_LDR_IMM", "ZIB_RELOC_ARM_LITERAL",
  "ZIB_RELOC_ARM_IN_POOL", "ZIB_RELOC_ARM_OFFSET_IMM8", "ZIB_RELOC_ARM_HWLITERAL",
  "ZIB_RELOC_ARM_THUMB_ADD", "ZIB_RELOC_ARM_THUMB_IMM", "ZIB_RELOC_ARM_THUMB_SHIFT",
  "ZIB_RELOC_ARM_THUMB_OFFSET", "ZIB_RELOC_SH_PCDISP8BY2", "ZIB_RELOC_SH_PCDISP12BY2",
  "ZIB_RELOC_SH_IMM4", "ZIB_RELOC_SH_IMM4BY2", "ZIB_RELOC_SH_IMM4BY4", "ZIB_RELOC_SH_IMM8",
  "ZIB_RELOC_SH_IMM8BY2", "ZIB_RELOC_SH_IMM8BY4", "ZIB_RELOC_SH_PCRELIMM8BY2",
  "ZIB_RELOC_SH_PCRELIMM8BY4", "ZIB_RELOC_SH_SWITCH16", "ZIB_RELOC_SH_SWITCH32",
  "ZIB_RELOC_SH_USES", "ZIB_RELOC_SH_COUNT", "ZIB_RELOC_SH_ALIGN", "ZIB_RELOC_SH_CODE",
  "ZIB_RELOC_SH_DATA", "ZIB_RELOC_SH_LABEL", "ZIB_RELOC_THUMB_PCREL_BRANCH9",
  "ZIB_RELOC_THUMB_PCREL_BRANCH12", "ZIB_RELOC_THUMB_PCREL_BRANCH23",
  "ZIB_RELOC_ARC_B22_PCREL", "ZIB_RELOC_ARC_B26", "ZIB_RELOC_D10V_10_PCREL_R",
  "ZIB_RELOC_D10V_10_PCREL_L", "ZIB_RELOC_D10V_18", "ZIB_RELOC_D10V_18_PCREL",
  "ZIB_RELOC_M32R_24", "ZIB_RELOC_M32R_10_PCREL", "ZIB_RELOC_M32R_18_PCREL",
  "ZIB_RELOC_M32R_26_PCREL", "ZIB_RELOC_M32R_HI16_ULO", "ZIB_RELOC_M32R_HI16_SLO",
  "ZIB_RELOC_M32R_LO16", "ZIB_RELOC_M32R_SDA16", "ZIB_RELOC_V850_9_PCREL",
  "ZIB_RELOC_V850_22_PCREL", "ZIB_RELOC_V850_SDA_16_16_OFFSET",
  "ZIB_RELOC_V850_SDA_15_16_OFFSET", "ZIB_RELOC_V850_ZDA_16_16_OFFSET",
  "ZIB_RELOC_V850_ZDA_15_16_OFFSET", "ZIB_RELOC_V850_TDA_6_8_OFFSET",
  "ZIB_RELOC_V850_TDA_7_8_OFFSET", "ZIB_RELOC_V850_TDA_7_7_OFFSET",
  "ZIB_RELOC_V850_TDA_16_16_OFFSET", "ZIB_RELOC_MN10300_32_PCREL",
  "ZIB_RELOC_MN10300_16_PCREL", "ZIB_RELOC_TIC30_LDP",
  "@@overflow: ZIB_RELOC_UNUSED@@",
};

const char *zib_reloc_code_name (int code)
{
  return code >= 0 && code <= 231 ? zib_reloc_code_names[code] : nullptr;
}

// Clearing *again tells the caller that no further pass is wanted, and true reports success.
bool zib_relax_nothing (zib_file *, zib_section *, zib_link_info *, bool *again)
{
  *again = false;
  return true;
}

// Fills the caller's buffer with the section's bytes and applies its relocations there one by one.
// It returns that same buffer, or null on failure, when the buffer may already be partly changed.
uint8_t *zib_plain_relocated_contents (zib_file *output, zib_link_info *info,
                                       zib_link_order *order, uint8_t *buffer,
                                       bool relocatable, zib_symbol **symbols)
{
  zib_section *section = order->u.section;
  zib_file *input = section->owner;
  long bound = zib_relocs_bound(input, section);
  if (bound < 0)
    return nullptr;
  // The extra pointer leaves room beyond the bound. The loop below relies on a null entry to end
  // the list, not on the count.
  auto **relocs = static_cast<zib_reloc **>(zib_heap_alloc(size_t(bound) + sizeof(zib_reloc *)));
  if (!relocs)
    return nullptr;
  uint8_t *result = nullptr;
  if (!zib_read_section_bytes(input, section, buffer, 0, section->size)) {
    free(relocs);
    return nullptr;
  }
  // relaxed_size is set before the flag because zib_write_section_bytes takes it as its bound once
  // the flag is on. From here on zib_section_size aborts for this section, so the bytes are read
  // first.
  section->relaxed_size = section->size;
  section->state |= ZIB_SEC_RELOCATION_DONE;
  long count = zib_read_relocs(input, section, relocs, symbols);
  if (count >= 0) {
    const zib_link_callbacks *cb = info->callbacks;
    result = buffer;
    for (zib_reloc **r = relocs; *r; r++) {
      const char *message = nullptr;
      int status = zib_perform_reloc(input, *r, buffer, section,
                                     relocatable ? output : nullptr, &message);
      if (relocatable) {
        // The record joins the output's list whatever its status, after zib_perform_reloc has
        // moved it. The list must have room, as reloc_count is only incremented here.
        zib_section *out = section->output_section;
        if (out && out->output_relocs)
          out->output_relocs[out->reloc_count++] = *r;
      }
      zib_symbol *symbol = (*r)->symbol_slot ? *(*r)->symbol_slot : nullptr;
      const char *name = symbol && symbol->name ? symbol->name : "*unknown*";
      bool go_on = true;
      // Overflow, undefined and dangerous results go to the linker's callbacks, whose answer
      // decides whether the loop goes on. A place out of range or an unlisted status always ends
      // it with an error.
      switch (status) {
      case zib_reloc_ok:
        break;
      case zib_reloc_overflow:
        go_on = cb->overflow_report(info, name, (*r)->rule->name ? (*r)->rule->name : "",
                                    (*r)->addend, input, section, (*r)->address);
        break;
      case zib_reloc_undefined:
        go_on = cb->undefined_reference(info, name, input, section, (*r)->address);
        break;
      case zib_reloc_dangerous:
        if (!message)
          RELOC_ASSERT_FAIL();
        go_on = cb->dangerous_reloc(info, message ? message : "", input, section,
                                    (*r)->address);
        break;
      case zib_reloc_out_of_range:
      default:
        zib_record_error(zib_err_bad_value);
        go_on = false;
        break;
      }
      if (!go_on) {
        result = nullptr;
        break;
      }
    }
  }
  free(relocs);
  return result;
}
