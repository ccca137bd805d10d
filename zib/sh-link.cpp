// zib/sh-link.cpp: the SH-specific link-time operations of the SH COFF formats: reading a
// section's internal relocations, the relocation of a final link (what relaxation left:
// 32-bit addresses and 12-bit branch displacements), and the contents of a section with
// its relocations applied, from the relaxed copy when relaxation made one.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zib/internal.h"
#include "zib/zib.h"

namespace {

const zib_coff_backend *backend_of (zib_file *file) { return file->vector->backend; }
zib_coff_data *coff_data_of (zib_file *file)
{
  return static_cast<zib_coff_data *>(file->format_data);
}

}  // namespace

zib_internal_reloc *zib_coff_read_internal_relocs (zib_file *file, zib_section *section,
                                                   bool cache)
{
  zib_coff_section_data *sd = static_cast<zib_coff_section_data *>(section->format_section_data);
  if (sd && sd->relocs)
    return sd->relocs;
  const zib_coff_backend *b = backend_of(file);
  uint32_t count = section->reloc_count;
  auto *relocs = static_cast<zib_internal_reloc *>(
    zib_pool_alloc_zeroed(file, (count ? count : 1) * sizeof(zib_internal_reloc)));
  if (!relocs)
    return nullptr;
  if (count) {
    uint64_t bytes = uint64_t(count) * b->reloc_entry_size;
    if (uint64_t(section->relocs_position) + bytes > uint64_t(zib_file_size(file))) {
      zib_record_error(zib_err_truncated);
      return nullptr;
    }
    std::vector<uint8_t> raw(bytes);
    if (zib_seek_file(file, section->relocs_position, 0) != 0
        || zib_read_bytes(raw.data(), 1, size_t(bytes), file) != bytes)
      return nullptr;
    for (uint32_t i = 0; i < count; i++) {
      zib_coff_reloc_entry e;
      b->decode_reloc(file, &raw[size_t(i) * b->reloc_entry_size], &e);
      zib_internal_reloc &r = relocs[i];
      r.address = e.address;
      r.symbol_index = e.symbol_index;
      r.type = e.type;
      r.offset = e.offset;
      r.external = true;
      const zib_reloc_rule *rule = b->rule_for_type(e.type);
      r.size = rule ? uint8_t(rule->bit_size) : 0;
    }
  }
  if (cache) {
    zib_coff_section_data *data = zib_coff_section_data_of(file, section);
    if (!data)
      return nullptr;
    data->relocs = relocs;
  }
  return relocs;
}

// The symbol name of an entry for messages: inline up to 8 characters or from the
// file's string table.
static const char *symbol_name (zib_file *file, const zib_coff_syment *s, char buffer[9])
{
  const char *name = zib_coff_entry_name(file, s, buffer);
  return name ? name : "";
}

bool zib_sh_apply_link_relocs (zib_file *, zib_link_info *info, zib_file *input,
                               zib_section *section, uint8_t *contents,
                               zib_internal_reloc *relocs, zib_coff_syment *symbols,
                               zib_section **sections)
{
  zib_coff_data *data = coff_data_of(input);
  for (uint32_t k = 0; k < section->reloc_count; k++) {
    zib_internal_reloc &r = relocs[k];
    if (r.type != 14 && r.type != 12)
      continue;
    zib_coff_syment *sym = nullptr;
    zib_coff_link_entry *e = nullptr;
    long index = r.symbol_index;
    if (index != -1) {
      // The symbol count itself, and an auxiliary entry's slot, are no symbol.
      if (index < 0 || uint64_t(index) >= data->raw_count || !sections[index]) {
        ZIB_MESSAGE("%s: illegal symbol index %ld in relocs", input->filename, index);
        zib_record_error(zib_err_bad_value);
        return false;
      }
      sym = &symbols[index];
      e = data->link_entries ? data->link_entries[index] : nullptr;
    }
    // The displacement field of a branch holds no symbol value (the assembler and the
    // relaxation leave it 0 for the final link to fill), so its addend is only the 4 of
    // the pc; a 32-bit field holds the value of its symbol, which the addend takes out.
    zib_vma addend = sym && sym->section_number != 0 ? zib_vma(0) - sym->value : 0;
    if (r.type == 12)
      addend = zib_vma(0) - 4;
    const zib_reloc_rule *rule = zib_coff_sh_rule_for_type(r.type);
    if (!rule) {
      zib_record_error(zib_err_bad_value);
      return false;
    }
    zib_vma value = 0;
    if (!e) {
      if (r.type == 12)
        continue;                   // a branch within the section, resolved by relaxation
      if (sym) {
        zib_section *s = sections[index];
        if (zib_is_standard_section(s) || !s->output_section)
          value = sym->value;
        else
          value = s->output_section->vma + s->output_offset + sym->value - s->vma;
      }
    } else if (e->root.kind == zib_link_defined || e->root.kind == zib_link_defined_weak) {
      zib_section *s = e->root.u.defined.section;
      value = e->root.u.defined.value;
      if (s && s->output_section)
        value += s->output_section->vma + s->output_offset;
    } else if (info->relocatable) {
      // Left for the final link, which will know the symbol.
      continue;
    } else {
      if (!info->callbacks->undefined_reference(info, e->root.root.string, input, section,
                                                r.address - section->vma))
        return false;
      continue;                     // one report per cause: no overflow of the missing value
    }
    // A pc-relative displacement in a relocatable link is left alone: the final link
    // fills it in once, from the field the assembler wrote.
    if (info->relocatable && rule->pc_relative)
      continue;
    int status = zib_final_link_relocate(rule, input, section, contents, r.address - section->vma,
                                         value, addend);
    if (status == zib_reloc_overflow) {
      char buffer[9];
      const char *name = e ? e->root.root.string : sym ? symbol_name(input, sym, buffer) : "*ABS*";
      if (!info->callbacks->overflow_report(info, name, rule->name, 0, input, section,
                                            r.address - section->vma))
        return false;
    } else if (status != zib_reloc_ok) {
      ZIB_MESSAGE("%s: bad reloc address 0x%lx in section `%s'", input->filename,
                  (unsigned long)r.address, section->name);
      zib_record_error(zib_err_bad_value);
      return false;
    }
  }
  return true;
}

uint8_t *zib_sh_relocated_contents (zib_file *output, zib_link_info *info, zib_link_order *order,
                                    uint8_t *buffer, bool relocatable, zib_symbol **symbols)
{
  zib_section *section = order->u.section;
  zib_file *input = section->owner;
  auto *sd = static_cast<zib_coff_section_data *>(section->format_section_data);
  if (relocatable || !sd || !sd->contents)
    return zib_plain_relocated_contents(output, info, order, buffer, relocatable, symbols);
  memcpy(buffer, sd->contents, section->size);
  if (!(section->flags & ZIB_SEC_RELOC) || !section->reloc_count)
    return buffer;
  zib_coff_data *data = coff_data_of(input);
  const zib_coff_backend *b = backend_of(input);
  if (!zib_coff_read_external_symbols(input))
    return nullptr;
  zib_internal_reloc *relocs = zib_coff_read_internal_relocs(input, section, false);
  if (!relocs)
    return nullptr;
  uint32_t count = data->raw_count;
  std::vector<zib_coff_syment> syms(count ? count : 1);
  std::vector<zib_section *> sections(count ? count : 1, nullptr);
  for (uint32_t i = 0; i < count;) {
    b->decode_symbol(input, data->external_symbols + size_t(i) * b->symbol_entry_size, &syms[i]);
    sections[i] = zib_coff_section_of_number(input, syms[i].section_number, syms[i].value);
    i += 1 + syms[i].aux_count;
  }
  bool ok = zib_sh_apply_link_relocs(output, info, input, section, buffer, relocs, syms.data(),
                                     sections.data());
  if (!info->keep_memory)
    zib_coff_free_external_symbols(input);
  return ok ? buffer : nullptr;
}
