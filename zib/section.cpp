// zib/section.cpp: sections, architectures and core-file queries.
//
// Divisions: the standard sections; finding, creating and sizing sections; reading and
// writing section bytes; the architecture records; core files.
#include "zib/zib.h"
#include "zib/internal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// ============================================================================================
// The standard sections
// ============================================================================================

// Each exists once for the whole library, with its own section symbol; its output section
// is itself and every other field is zero.
#define ZIB_STANDARD_SECTION(var, sym, text, section_flags)                                \
  extern zib_section var;                                                                 \
  static zib_symbol sym = {                                                               \
    .owner = nullptr, .name = text, .value = 0, .flags = ZIB_SYM_SECTION,                  \
    .section = &var, .format_word = 0 };                                                  \
  zib_section var = {                                                                     \
    .name = text, .index = 0, .next = nullptr, .flags = section_flags, .state = 0,         \
    .vma = 0, .lma = 0, .relaxed_size = 0, .size = 0, .output_offset = 0,                  \
    .output_section = &var, .alignment_power = 0, .relocs = nullptr,                       \
    .output_relocs = nullptr, .reloc_count = 0, .contents_position = 0,                    \
    .relocs_position = 0, .lines_position = 0, .contents = nullptr, .lines = nullptr,      \
    .line_count = 0, .moving_lines_position = 0, .target_index = 0,                        \
    .format_section_data = nullptr, .constructor_chain = nullptr, .owner = nullptr,        \
    .section_symbol = &sym, .section_symbol_slot = &var.section_symbol,                    \
    .link_order_head = nullptr, .link_order_tail = nullptr };

// These four are found by address and belong to no file's list. Being their own output at vma 0
// and offset 0, they add nothing to a symbol's value when zib_perform_reloc adds up addresses.
// Only the first carries the common flag, which makes that routine ignore the symbol's value.
ZIB_STANDARD_SECTION(zib_com_section, zib_com_symbol, "*COM*", ZIB_SEC_IS_COMMON)
ZIB_STANDARD_SECTION(zib_und_section, zib_und_symbol, "*UND*", 0)
ZIB_STANDARD_SECTION(zib_abs_section, zib_abs_symbol, "*ABS*", 0)
ZIB_STANDARD_SECTION(zib_ind_section, zib_ind_symbol, "*IND*", 0)

bool zib_is_standard_section (const zib_section *section)
{
  return section == &zib_com_section || section == &zib_und_section
         || section == &zib_abs_section || section == &zib_ind_section;
}

// ============================================================================================
// Finding, creating and sizing sections
// ============================================================================================

zib_section *zib_find_section (zib_file *file, const char *name)
{
  // The first match in list order wins. This matters because zib_append_section allows a second
  // section of the same name, which cannot be reached by name here.
  for (zib_section *s = file->sections; s; s = s->next)
    if (strcmp(s->name, name) == 0)
      return s;
  return nullptr;
}

zib_section *zib_find_or_add_section (zib_file *file, const char *name)
{
  // The search covers only the file's own list, so a standard name such as "*ABS*" normally falls
  // through to zib_create_section, which returns the shared section.
  zib_section *section = zib_find_section(file, name);
  return section ? section : zib_create_section(file, name);
}

// A standard name returns the shared section, not a new one, so callers must not treat the result
// as belonging to the file. A name already in use gives null, and no error is recorded for that
// case here.
zib_section *zib_create_section (zib_file *file, const char *name)
{
  static zib_section *const standard[] = {
    &zib_abs_section, &zib_com_section, &zib_und_section, &zib_ind_section };
  for (zib_section *s : standard)
    if (strcmp(name, s->name) == 0)
      return s;
  if (zib_find_section(file, name))
    return nullptr;
  return zib_append_section(file, name);
}

// Adds a section without looking for duplicates. The name pointer is stored as it is, so the
// string has to live as long as the section. Once output has begun, no section can be added.
zib_section *zib_append_section (zib_file *file, const char *name)
{
  if (file->output_begun) {
    zib_record_error(zib_err_bad_operation);
    return nullptr;
  }
  auto *section = static_cast<zib_section *>(zib_pool_alloc_zeroed(file, sizeof(zib_section)));
  if (!section)
    return nullptr;
  section->name = name;
  section->index = file->section_count;
  section->owner = file;
  zib_symbol *symbol = file->vector->new_symbol(file);
  if (!symbol)
    return nullptr;
  symbol->name = name;
  symbol->value = 0;
  symbol->section = section;
  symbol->flags = ZIB_SYM_SECTION;
  section->section_symbol = symbol;
  section->section_symbol_slot = &section->section_symbol;
  // The format's hook sees the section complete with its symbol, but not yet in the list or the
  // count. If it refuses, both are still unchanged. The index was taken from the old count, so the
  // first section gets 0.
  if (!file->vector->section_created(file, section))
    return nullptr;
  file->section_count++;
  // Walking to the end keeps the list in order of creation, matching the indexes.
  zib_section **tail = &file->sections;
  while (*tail)
    tail = &(*tail)->next;
  *tail = section;
  return section;
}

zib_section *zib_new_numbered_section (zib_file *file, zib_vma address, zib_size size,
                                       uint32_t position)
{
  char name[16];
  // The number is one more than the count, so an empty file gets ".sec1". The longest result,
  // ".sec" with ten digits and the terminator, takes 15 of the 16 bytes.
  snprintf(name, sizeof name, ".sec%u", unsigned(file->section_count + 1));
  // The local array ends with this call while the section keeps the pointer, so the name is copied
  // into the file's pool first.
  auto *kept = static_cast<char *>(zib_pool_alloc(file, strlen(name) + 1));
  if (!kept)
    return nullptr;
  strcpy(kept, name);
  zib_section *s = zib_create_section(file, kept);
  if (!s)
    return nullptr;
  s->flags = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS;
  s->vma = s->lma = address;
  s->size = s->relaxed_size = size;
  s->contents_position = position;
  return s;
}

// After relocation this size may no longer be asked for, and doing so stops the program. Code that
// can run after zib_plain_relocated_contents has to read the field it needs directly.
zib_size zib_section_size (const zib_section *section)
{
  if (section->state & ZIB_SEC_RELOCATION_DONE)
    abort();
  return section->size;
}

// The whole set of flags is replaced, so a caller that wants to add one must pass the old ones
// too. Unlike the size, flags may still change after output has begun.
bool zib_section_store_flags (zib_file *, zib_section *section, uint32_t flags)
{
  section->flags = flags;
  return true;
}

// Both sizes are set together, so a later range test sees the same bound whichever of them it
// uses. The change is refused once bytes have been written.
bool zib_section_store_size (zib_file *file, zib_section *section, zib_size size)
{
  if (file->output_begun) {
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  section->size = size;
  section->relaxed_size = size;
  return true;
}

void zib_for_each_section (zib_file *file,
                           void (*function) (zib_file *, zib_section *, void *), void *data)
{
  uint32_t n = 0;
  // The next pointer is read after the callback, so the callback must leave the current section in
  // place. Sections it appends are visited too and counted in n, so the check below still holds.
  for (zib_section *s = file->sections; s; s = s->next, n++)
    function(file, s, data);
  if (n != file->section_count)
    abort();
}

// ============================================================================================
// Reading and writing section bytes
// ============================================================================================

static bool zib_range_ok (zib_size bound, int64_t offset, zib_size count)
{
  // The two parts are tested alone before their sum. With a bound of 16, offset 12 and count 8
  // pass alone but reach 20 and fail together; offset 16 with count 0 is accepted.
  return offset >= 0 && bound >= offset && bound >= count && bound >= offset + count;
}

bool zib_read_section_bytes (zib_file *file, zib_section *section, void *buffer,
                             int64_t offset, zib_size count)
{
  // This comes before the range test, so constructor sections give zeros for any offset and count.
  if (section->flags & ZIB_SEC_CONSTRUCTOR) {
    memset(buffer, 0, count);
    return true;
  }
  if (!zib_range_ok(section->size, offset, count)) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  if (count == 0)
    return true;
  // A section without contents reads as zeros, and this is no error. Writing to one is refused
  // below.
  if (!(section->flags & ZIB_SEC_HAS_CONTENTS)) {
    memset(buffer, 0, count);
    return true;
  }
  if (section->flags & ZIB_SEC_IN_MEMORY) {
    memcpy(buffer, section->contents + offset, count);
    return true;
  }
  return file->vector->read_section_contents(file, section, buffer, zib_size(offset), count);
}

bool zib_write_section_bytes (zib_file *file, zib_section *section, const void *data,
                              int64_t offset, zib_size count)
{
  if (!(section->flags & ZIB_SEC_HAS_CONTENTS)) {
    zib_record_error(zib_err_no_contents);
    return false;
  }
  // After relocation the section is written at its relaxed size, so that becomes the bound.
  zib_size bound = (section->state & ZIB_SEC_RELOCATION_DONE) ? section->relaxed_size
                                                               : section->size;
  if (!zib_range_ok(bound, offset, count)) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  switch (file->direction) {
  case zib_direction_write:
    break;
  case zib_direction_read:
  case zib_direction_none:
    zib_record_error(zib_err_bad_operation);
    return false;
  // A file open both ways is marked before the write, so even a failed write closes it to new
  // sections and size changes. For a write-only file the mark comes only after success.
  case zib_direction_both:
    file->output_begun = true;
    break;
  }
  if (!file->vector->write_section_contents(file, section, data, zib_size(offset), count))
    return false;
  file->output_begun = true;
  return true;
}

// ============================================================================================
// The architecture records
// ============================================================================================

#define ZIB_SH_RECORD(machine_number, printable, is_def, next_record)                     \
  { .bits_per_word = 32, .bits_per_address = 32, .bits_per_byte = 8,                     \
    .arch = ZIB_ARCH_SH, .machine = machine_number, .arch_name = "sh",                    \
    .printable_name = printable, .section_alignment_power = 1, .is_default = is_def,      \
    .compatible = zib_arch_compatible_default, .name_matches = zib_sh_arch_name_matches,  \
    .next = next_record }

// The records are defined from last to first because each one points to the next. Searches start
// at zib_sh_arch and go through sh3 and sh3e to sh4.
static const zib_arch_record zib_sh4_arch = ZIB_SH_RECORD(ZIB_MACH_SH4, "sh4", false, nullptr);
static const zib_arch_record zib_sh3e_arch =
  ZIB_SH_RECORD(ZIB_MACH_SH3E, "sh3e", false, &zib_sh4_arch);
static const zib_arch_record zib_sh3_arch =
  ZIB_SH_RECORD(ZIB_MACH_SH3, "sh3", false, &zib_sh3e_arch);
const zib_arch_record zib_sh_arch = ZIB_SH_RECORD(0, "sh", true, &zib_sh3_arch);

// This record is not in the list below, so searches by name or number never return it.
// zib_generic_store_arch assigns it when nothing was found.
const zib_arch_record zib_unknown_arch = {
  .bits_per_word = 32, .bits_per_address = 32, .bits_per_byte = 8,
  .arch = ZIB_ARCH_UNKNOWN, .machine = 0, .arch_name = "unknown",
  .printable_name = "unknown", .section_alignment_power = 2, .is_default = true,
  .compatible = zib_arch_compatible_default, .name_matches = zib_arch_name_matches_default,
  .next = nullptr,
};

// The architecture list: one chain in this configuration.
static const zib_arch_record *const zib_arch_list[] = { &zib_sh_arch, nullptr };

// These read through file->arch without a null test. zib_generic_store_arch keeps that valid by
// setting the unknown record even when it fails.
const zib_arch_record *zib_file_arch_record (zib_file *file) { return file->arch; }
uint32_t zib_file_arch (zib_file *file) { return file->arch->arch; }
uint32_t zib_file_mach (zib_file *file) { return file->arch->machine; }
uint32_t zib_file_bits_per_byte (zib_file *file) { return file->arch->bits_per_byte; }
uint32_t zib_file_bits_per_address (zib_file *file) { return file->arch->bits_per_address; }
const char *zib_file_arch_name (zib_file *file) { return file->arch->printable_name; }

const zib_arch_record *zib_arch_by_name (const char *text)
{
  for (const zib_arch_record *const *chain = zib_arch_list; *chain; chain++)
    for (const zib_arch_record *r = *chain; r; r = r->next)
      if (r->name_matches(r, text))
        return r;
  return nullptr;
}

const zib_arch_record *zib_find_arch_record (uint32_t arch, uint32_t machine)
{
  // Machine 0 asks for the default of an architecture, whatever its own number is. Other machine
  // numbers must match exactly.
  for (const zib_arch_record *const *chain = zib_arch_list; *chain; chain++)
    for (const zib_arch_record *r = *chain; r; r = r->next)
      if (r->arch == arch && (r->machine == machine || (machine == 0 && r->is_default)))
        return r;
  return nullptr;
}

const char *zib_arch_mach_label (uint32_t arch, uint32_t machine)
{
  const zib_arch_record *r = zib_find_arch_record(arch, machine);
  return r ? r->printable_name : "UNKNOWN!";
}

// On failure the file's former architecture is not kept: it is replaced by the unknown record, so
// the file always has one to read.
bool zib_generic_store_arch (zib_file *file, uint32_t arch, uint32_t machine)
{
  const zib_arch_record *r = zib_find_arch_record(arch, machine);
  if (r) {
    file->arch = r;
    return true;
  }
  file->arch = &zib_unknown_arch;
  zib_record_error(zib_err_bad_value);
  return false;
}

const zib_arch_record *zib_arch_compatible_check (zib_file *a, zib_file *b)
{
  // An unknown architecture fits anything, so the other file's record is the answer. If both are
  // unknown, the result is b's record, not null.
  if (a->arch->arch == ZIB_ARCH_UNKNOWN)
    return b->arch;
  if (b->arch->arch == ZIB_ARCH_UNKNOWN)
    return a->arch;
  return a->arch->compatible(a->arch, b->arch);
}

const zib_arch_record *zib_arch_compatible_default (const zib_arch_record *a,
                                                    const zib_arch_record *b)
{
  // Within one architecture the higher machine number wins, and a tie returns a. Different
  // architectures give null.
  if (a->arch != b->arch)
    return nullptr;
  return b->machine > a->machine ? b : a;
}

// Counts the records in one pass and fills the array in a second, with a null at the end. The
// array comes from the heap, but the strings belong to the records and must not be freed.
const char **zib_arch_printable_names ()
{
  unsigned n = 0;
  for (const zib_arch_record *const *chain = zib_arch_list; *chain; chain++)
    for (const zib_arch_record *r = *chain; r; r = r->next)
      n++;
  auto **names = static_cast<const char **>(zib_heap_alloc((n + 1) * sizeof(const char *)));
  if (!names)
    return nullptr;
  n = 0;
  for (const zib_arch_record *const *chain = zib_arch_list; *chain; chain++)
    for (const zib_arch_record *r = *chain; r; r = r->next)
      names[n++] = r->printable_name;
  names[n] = nullptr;
  return names;
}

// The whole printable name must match apart from case, so "SH3E" finds sh3e, while "sh" finds only
// the first record.
bool zib_sh_arch_name_matches (const zib_arch_record *record, const char *text)
{
  return strcasecmp(text, record->printable_name) == 0;
}

// Old-style names that number a machine: the arch and machine numbers they stand for.
static bool zib_numbered_machine (unsigned long number, uint32_t *arch, uint32_t *machine)
{
  // The outputs are set only when the result is true. Two numbers, 68020 and 68332, give the same
  // pair.
  switch (number) {
  case 3000: case 4000: *arch = 7; *machine = uint32_t(number); return true;
  case 6000: *arch = 19; *machine = 6000; return true;
  case 32000: *arch = 9; *machine = 32000; return true;
  case 68000: *arch = 2; *machine = 1; return true;
  case 68010: *arch = 2; *machine = 3; return true;
  case 68020: case 68332: *arch = 2; *machine = 4; return true;
  case 68030: *arch = 2; *machine = 5; return true;
  case 68040: *arch = 2; *machine = 6; return true;
  default: return false;
  }
}

bool zib_arch_name_matches_default (const zib_arch_record *record, const char *text)
{
  const char *arch_name = record->arch_name, *printable = record->printable_name;
  // The bare architecture name stands for the default machine only, so other records of the same
  // architecture do not claim it.
  if (strcasecmp(text, arch_name) == 0 && record->is_default)
    return true;
  if (strcasecmp(text, printable) == 0)
    return true;
  size_t arch_length = strlen(arch_name);
  const char *colon = strchr(printable, ':');
  // Without a colon in the printable name, the text may be the architecture name followed by it,
  // as in "unknown:unknown". With one, the text may leave the colon out: "abc12" matches "abc:12",
  // where head is 3.
  if (!colon) {
    if (strncasecmp(text, arch_name, arch_length) == 0) {
      const char *rest = text + arch_length;
      if (*rest == ':')
        rest++;
      if (strcasecmp(rest, printable) == 0)
        return true;
    }
  } else {
    size_t head = size_t(colon - printable);
    if (strncasecmp(text, printable, head) == 0 && strcasecmp(text + head, colon + 1) == 0)
      return true;
  }
  // This last attempt skips the part shared with the architecture name, this time with case
  // mattering, and then an optional colon. If nothing is left, the text was at most a shortened
  // name and only a default record matches; this includes empty text.
  const char *p = text, *q = arch_name;
  while (*p && *p == *q)
    p++, q++;
  if (*p == ':')
    p++;
  if (!*p)
    return record->is_default;
  unsigned long number = 0;
  // Text that does not go on with a digit leaves the number at 0, which the table does not know,
  // so it fails to match. For "unknown:68020" the number is 68020, and the pair 2 and 4 must equal
  // the record's own numbers.
  while (*p >= '0' && *p <= '9')
    number = number * 10 + unsigned(*p++ - '0');
  uint32_t arch, machine;
  if (!zib_numbered_machine(number, &arch, &machine))
    return false;
  return arch == record->arch && machine == record->machine;
}

// ============================================================================================
// Core files: no vector of this configuration reads them
// ============================================================================================

const char *zib_core_command_name (zib_file *file)
{
  if (file->format_kind != zib_kind_core) {
    zib_record_error(zib_err_bad_operation);
    return nullptr;
  }
  return file->vector->core_command_name(file);
}

int zib_core_signal_number (zib_file *file)
{
  // The result 0 also stands for failure here, so the recorded error tells a wrong kind of file
  // apart from a signal number of 0.
  if (file->format_kind != zib_kind_core) {
    zib_record_error(zib_err_bad_operation);
    return 0;
  }
  return file->vector->core_signal_number(file);
}

bool zib_core_matches_exec (zib_file *core, zib_file *executable)
{
  // Both kinds are checked before the core file's vector is asked. A mismatch is recorded as a
  // wrong format, unlike the bad operation of the two queries above.
  if (core->format_kind != zib_kind_core || executable->format_kind != zib_kind_object) {
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  return core->vector->core_matches_exec(core, executable);
}
