// zib/stabs-merge.cpp: merging the ".stab"/".stabstr" sections of a COFF link.  All stab
// strings go into one table (identical strings once); the per-file header entries after
// the first are dropped; the stabs of a header file that an earlier input contributed
// with the same contents become one exclusion entry.  The merged strings are written once,
// into the ".stabstr" section made for them.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zib/internal.h"
#include "zib/zib.h"

#define STABS_ASSERT_FAIL() zib_assertion_failed("stabs", __LINE__)

namespace {

constexpr uint32_t stab_size = 12;
constexpr uint8_t N_UNDF = 0, N_BINCL = 130, N_EINCL = 162, N_EXCL = 194;

struct checksum_node {
  checksum_node *next;
  uint32_t sum;
};
struct include_entry {
  zib_hash_entry root;
  checksum_node *sums;
};

zib_hash_entry *include_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                   const char *string)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table, sizeof(include_entry)));
  if (!entry)
    return nullptr;
  entry = zib_hash_new_entry(entry, table, string);
  reinterpret_cast<include_entry *>(entry)->sums = nullptr;
  return entry;
}

// A stab's string: in the string section at the unit's base plus its offset; a string
// outside the section is empty.
const char *stab_string (const std::vector<uint8_t> &strings, uint64_t base, uint32_t offset)
{
  uint64_t at = base + offset;
  if (at >= strings.size())
    return "";
  // The section's last string may lack its NUL: the buffer has one extra.
  return reinterpret_cast<const char *>(strings.data() + at);
}

bool placed_absolute (const zib_section *s)
{
  return s->output_section == &zib_abs_section;
}

}  // namespace

struct zib_stab_info {
  zib_string_table *strings;     // null once freed
  zib_hash_table includes;
  zib_section *stabstr;          // the section made for the merged strings
};

void zib_free_stab_info (zib_stab_info *info)
{
  if (!info || !info->strings)
    return;
  zib_string_table_free(info->strings);
  zib_hash_table_free(&info->includes);
  info->strings = nullptr;
}

struct zib_stab_excl_entry {
  zib_stab_excl_entry *next;
  uint32_t offset;               // of the begin-include entry in the section
  uint32_t value;                // the checksum
  uint8_t type;                  // N_BINCL or N_EXCL
};

struct zib_stab_section_info {
  zib_stab_excl_entry *excludes;
  uint32_t *cumulative_skips;    // bytes dropped before each entry, or null
  int32_t *string_indexes;       // 0 not handled, -1 dropped, else the merged index
  uint32_t count;
};

zib_section *zib_stab_strings_section (zib_stab_info *info) { return info->stabstr; }

bool zib_link_section_stabs (zib_file *file, zib_stab_info **info_slot, zib_section *stab,
                             zib_section *stabstr, zib_stab_section_info **section_slot)
{
  if (stab->size == 0 || stabstr->size == 0 || stab->size % stab_size != 0
      || stabstr->reloc_count != 0 || placed_absolute(stab) || placed_absolute(stabstr))
    return true;
  if (uint64_t(stab->size) + stabstr->size > uint64_t(zib_file_size(file))) {
    zib_record_error(zib_err_truncated);
    return false;
  }
  bool first_input = false;
  zib_stab_info *info = *info_slot;
  if (!info) {
    info = static_cast<zib_stab_info *>(zib_pool_alloc_zeroed(file, sizeof(zib_stab_info)));
    if (!info)
      return false;
    info->strings = zib_string_table_create();
    if (!info->strings)
      return false;
    if (!zib_hash_table_init_sized(&info->includes, include_new_entry, 251)) {
      zib_string_table_free(info->strings);
      return false;
    }
    // The merged strings' section: the file's own name for it cannot be taken twice.
    info->stabstr = zib_append_section(file, ".stabstr");
    if (!info->stabstr) {
      zib_string_table_free(info->strings);
      zib_hash_table_free(&info->includes);
      return false;
    }
    info->stabstr->flags = ZIB_SEC_HAS_CONTENTS | ZIB_SEC_READONLY | ZIB_SEC_DEBUGGING;
    *info_slot = info;
    // The input it lives on frees what is left of it when it is closed.
    if (file->vector->format_family == zib_family_coff && file->format_data)
      static_cast<zib_coff_data *>(file->format_data)->stab_info = info;
    first_input = true;
  }
  uint32_t count = stab->size / stab_size;
  auto *si = static_cast<zib_stab_section_info *>(zib_pool_alloc_zeroed(file,
                                                                        sizeof(zib_stab_section_info)));
  if (!si)
    return false;
  si->string_indexes = static_cast<int32_t *>(zib_pool_alloc_zeroed(file, count * sizeof(int32_t)));
  if (!si->string_indexes)
    return false;
  si->count = count;
  std::vector<uint8_t> stabs(stab->size), strings(size_t(stabstr->size) + 1, 0);
  if (!zib_read_section_bytes(file, stab, stabs.data(), 0, stab->size)
      || !zib_read_section_bytes(file, stabstr, strings.data(), 0, stabstr->size))
    return false;
  strings.resize(stabstr->size);
  strings.push_back(0);
  const zib_format_vector *v = file->vector;
  uint64_t base = 0, running = 0;
  uint32_t skips = 0;
  // The first header entry of the whole link is kept; every later one is dropped.
  bool header_kept = !first_input;
  for (uint32_t i = 0; i < count; i++) {
    if (si->string_indexes[i] != 0)
      continue;
    const uint8_t *e = &stabs[size_t(i) * stab_size];
    uint8_t type = e[4];
    if (type == N_UNDF) {
      base = running;
      running += v->fetch_u32(e + 8);
      if (header_kept) {
        si->string_indexes[i] = -1;
        skips++;
        continue;
      }
      header_kept = true;
    }
    const char *string = stab_string(strings, base, v->fetch_u32(e));
    long index = zib_string_table_add(info->strings, string, true, true);
    if (index < 0)
      return false;
    si->string_indexes[i] = int32_t(index);
    if (type != N_BINCL)
      continue;
    // The checksum of the header's stabs at depth 0, up to the matching end.
    uint32_t sum = 0;
    int depth = 0;
    uint32_t end = i + 1;
    for (; end < count; end++) {
      const uint8_t *x = &stabs[size_t(end) * stab_size];
      uint8_t t = x[4];
      if (t == N_UNDF)
        break;
      if (t == N_BINCL) {
        depth++;
        continue;
      }
      if (t == N_EINCL) {
        if (depth == 0)
          break;
        depth--;
        continue;
      }
      if (depth != 0)
        continue;
      for (const char *p = stab_string(strings, base, v->fetch_u32(x)); *p; p++) {
        sum += uint32_t(int32_t(static_cast<signed char>(*p)));
        if (*p == '(') {
          while (p[1] >= '0' && p[1] <= '9')
            p++;
        }
      }
    }
    auto *ie = reinterpret_cast<include_entry *>(zib_hash_lookup(&info->includes, string, true,
                                                                 true));
    auto *ex = static_cast<zib_stab_excl_entry *>(zib_pool_alloc_zeroed(file,
                                                                        sizeof(zib_stab_excl_entry)));
    if (!ie || !ex)
      return false;
    ex->offset = i * stab_size;
    ex->value = sum;
    ex->type = N_BINCL;
    ex->next = si->excludes;
    si->excludes = ex;
    bool seen = false;
    for (checksum_node *n = ie->sums; n && !seen; n = n->next)
      seen = n->sum == sum;
    if (seen) {
      ex->type = N_EXCL;
      // Everything at depth 0 after it, up to and including its end, is dropped.
      int d = 0;
      for (uint32_t j = i + 1; j < count; j++) {
        uint8_t t = stabs[size_t(j) * stab_size + 4];
        if (t == N_UNDF)
          break;
        if (t == N_BINCL) {
          d++;
          continue;
        }
        if (t == N_EINCL && d > 0) {
          d--;
          continue;
        }
        if (d != 0)
          continue;
        si->string_indexes[j] = -1;
        skips++;
        if (t == N_EINCL)
          break;
      }
    } else {
      auto *node = static_cast<checksum_node *>(zib_hash_allocate(&info->includes,
                                                                  sizeof(checksum_node)));
      if (!node)
        return false;
      node->sum = sum;
      node->next = ie->sums;
      ie->sums = node;
    }
  }
  stab->relaxed_size = (count - skips) * stab_size;
  if (stab->relaxed_size == 0)
    stab->flags |= ZIB_SEC_EXCLUDE;
  stabstr->flags |= ZIB_SEC_EXCLUDE;
  info->stabstr->size = info->stabstr->relaxed_size = zib_string_table_size(info->strings);
  if (skips) {
    si->cumulative_skips = static_cast<uint32_t *>(zib_pool_alloc(file, count * sizeof(uint32_t)));
    if (!si->cumulative_skips)
      return false;
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < count; i++) {
      si->cumulative_skips[i] = dropped;
      if (si->string_indexes[i] == -1)
        dropped += stab_size;
    }
    if (dropped == 0)
      STABS_ASSERT_FAIL();
  }
  *section_slot = si;
  return true;
}

bool zib_write_section_stabs (zib_file *output, zib_stab_info **info_slot, zib_section *stab,
                              zib_stab_section_info **section_slot, uint8_t *contents)
{
  zib_stab_section_info *si = *section_slot;
  zib_section *os = stab->output_section;
  if (!os)
    return true;
  if (!si)
    return zib_write_section_bytes(output, os, contents, stab->output_offset, stab->size);
  const zib_format_vector *v = stab->owner->vector;
  for (zib_stab_excl_entry *ex = si->excludes; ex; ex = ex->next) {
    if (uint64_t(ex->offset) + stab_size > stab->size) {
      STABS_ASSERT_FAIL();
      continue;
    }
    v->store_32(contents + ex->offset + 8, ex->value);
    contents[ex->offset + 4] = ex->type;
  }
  zib_stab_info *info = *info_slot;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < si->count; i++) {
    if (si->string_indexes[i] == -1)
      continue;
    uint8_t *to = contents + size_t(kept) * stab_size;
    memmove(to, contents + size_t(i) * stab_size, stab_size);
    v->store_32(to, uint32_t(si->string_indexes[i]));
    if (to[4] == N_UNDF) {
      if (kept != 0)
        STABS_ASSERT_FAIL();
      v->store_32(to + 8, info ? zib_string_table_size(info->strings) : 0);
      v->store_16(to + 6, os->size / stab_size - 1);
    }
    kept++;
  }
  if (kept * stab_size != stab->relaxed_size)
    STABS_ASSERT_FAIL();
  return zib_write_section_bytes(output, os, contents, stab->output_offset,
                                 kept * stab_size < stab->relaxed_size ? kept * stab_size
                                                                       : stab->relaxed_size);
}

bool zib_write_stab_strings (zib_file *output, zib_stab_info **info_slot)
{
  zib_stab_info *info = *info_slot;
  if (!info)
    return true;
  zib_section *made = info->stabstr;
  zib_section *os = made->output_section;
  zib_size size = zib_string_table_size(info->strings);
  bool ok = true;
  if (!os || uint64_t(made->output_offset) + size > os->size) {
    // Merged strings that would pass their output section fail the link rather than
    // overwrite what follows it.
    STABS_ASSERT_FAIL();
    zib_record_error(zib_err_bad_value);
    ok = false;
  } else {
    ok = zib_seek_file(output, int64_t(os->contents_position) + made->output_offset, 0) == 0
         && zib_string_table_emit(output, info->strings);
  }
  zib_free_stab_info(info);
  *info_slot = nullptr;
  return ok;
}

long zib_stab_section_offset (zib_file *, zib_stab_info **, zib_section *stab,
                              zib_stab_section_info **section_slot, zib_vma offset)
{
  zib_stab_section_info *si = *section_slot;
  if (!si)
    return long(offset);
  if (offset >= stab->size)
    return long(offset) + long(stab->relaxed_size) - long(stab->size);
  uint32_t i = offset / stab_size;
  if (si->string_indexes[i] == -1)
    return -1;
  return long(offset) - long(si->cumulative_skips ? si->cumulative_skips[i] : 0);
}
