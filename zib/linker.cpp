// zib/linker.cpp: string-keyed hash tables, output string tables, and the generic linker:
// the link hash table where the symbols of all inputs meet, the rules by which a newly
// seen symbol combines with what the table holds, the archive search, and the final link
// through link orders that the text formats use (and, until they have their own, the SH
// COFF formats).
//
// The library only carries out a link; the program that drives it makes the output
// sections, places the input sections, allocates commons and supplies the callbacks.
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/pool.h"
#include "zib/internal.h"
#include "zib/zib.h"

// Execution carries on after the report, so code that cannot continue has to return by itself
// after using this.
#define LINKER_ASSERT_FAIL() zib_assertion_failed("linker", __LINE__)

// ============================================================================================
// Hash tables
// ============================================================================================

uint32_t zib_hash_string (const char *string)
{
  // Each byte is added twice, once shifted by 17, and folded down by the xor; the length is mixed
  // in the same way at the end. "a" gives 0xF28079 after its byte and 0xC9A064 after the length 1,
  // and the empty string gives 0. Bytes are read as unsigned so that the result does not depend on
  // the host's plain char.
  uint32_t h = 0;
  size_t n = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(string); *p; p++, n++) {
    uint32_t c = *p;
    h += c + (c << 17);
    h ^= h >> 2;
  }
  uint32_t length = uint32_t(n);
  h += length + (length << 17);
  h ^= h >> 2;
  return h;
}

// A count of 0 is raised to 1 so that the remainder taken in zib_hash_lookup is defined. The
// bucket count stays as set here: a table that fills up gets longer chains, not more buckets. On
// failure the pool is destroyed again and its pointer is null.
bool zib_hash_table_init_sized (zib_hash_table *table, zib_hash_constructor constructor,
                                uint32_t bucket_count)
{
  table->pool = pool_create();
  table->buckets = nullptr;
  table->bucket_count = bucket_count ? bucket_count : 1;
  table->constructor = constructor;
  if (table->pool) {
    size_t bytes = sizeof(zib_hash_entry *) * table->bucket_count;
    table->buckets = static_cast<zib_hash_entry **>(pool_alloc(table->pool, bytes));
    if (table->buckets) {
      memset(table->buckets, 0, bytes);
      return true;
    }
    pool_destroy(table->pool);
    table->pool = nullptr;
  }
  zib_record_error(zib_err_out_of_memory);
  return false;
}

bool zib_hash_table_init (zib_hash_table *table, zib_hash_constructor constructor)
{
  return zib_hash_table_init_sized(table, constructor, ZIB_HASH_DEFAULT_SIZE);
}

// Entries are not freed one by one. Dropping the pool releases what was taken through
// zib_hash_allocate, so pointers to entries and to copied strings are dead afterwards.
void zib_hash_table_free (zib_hash_table *table)
{
  pool_destroy(table->pool);
  table->pool = nullptr;
  table->buckets = nullptr;
}

void *zib_hash_allocate (zib_hash_table *table, size_t size)
{
  void *block = pool_alloc(table->pool, size);
  if (!block)
    zib_record_error(zib_err_out_of_memory);
  return block;
}

// End of the constructor chain. A table with larger entries passes its own constructor, which
// allocates the full size when entry is null, hands the block down, and then sets its own fields.
// A non-null entry is thus already big enough and is passed through. The string, hash and chain
// link are filled in by zib_hash_lookup, not by constructors.
zib_hash_entry *zib_hash_new_entry (zib_hash_entry *entry, zib_hash_table *table, const char *)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table, sizeof(zib_hash_entry)));
  return entry;
}

// Returns null when the key is absent and create is false, or when memory runs out. With copy
// false a new entry keeps the caller's pointer, so the string must live as long as the table; for
// a key already present copy has no effect.
zib_hash_entry *zib_hash_lookup (zib_hash_table *table, const char *key, bool create, bool copy)
{
  uint32_t hash = zib_hash_string(key);
  uint32_t bucket = hash % table->bucket_count;
  for (zib_hash_entry *e = table->buckets[bucket]; e; e = e->next)
    if (e->hash == hash && strcmp(e->string, key) == 0)
      return e;
  if (!create)
    return nullptr;
  zib_hash_entry *entry = table->constructor(nullptr, table, key);
  if (!entry)
    return nullptr;
  if (copy) {
    size_t length = strlen(key) + 1;
    auto *kept = static_cast<char *>(zib_hash_allocate(table, length));
    if (!kept)
      return nullptr;
    memcpy(kept, key, length);
    key = kept;
  }
  // The entry joins its bucket last, so a failed copy above leaves the table as it was and the
  // unused entry merely stays in the pool.
  entry->string = key;
  entry->hash = hash;
  entry->next = table->buckets[bucket];
  table->buckets[bucket] = entry;
  return entry;
}

// Puts new_entry into the chain position of old_entry. new_entry must already carry the same
// string and hash, since neither is set here. Lookups no longer find old_entry, but its memory
// stays valid in the pool.
void zib_hash_replace (zib_hash_table *table, zib_hash_entry *old_entry,
                       zib_hash_entry *new_entry)
{
  uint32_t bucket = old_entry->hash % table->bucket_count;
  for (zib_hash_entry **p = &table->buckets[bucket]; *p; p = &(*p)->next)
    if (*p == old_entry) {
      new_entry->next = old_entry->next;
      *p = new_entry;
      return;
    }
  LINKER_ASSERT_FAIL();
}

// The order follows the buckets, not the order in which keys were entered. A false result from the
// function ends the walk, and the caller is not told; one that needs to know keeps a flag in data,
// as global_walk does.
void zib_hash_traverse (zib_hash_table *table, bool (*function) (zib_hash_entry *, void *),
                        void *data)
{
  for (uint32_t i = 0; i < table->bucket_count; i++)
    for (zib_hash_entry *e = table->buckets[i]; e; e = e->next)
      if (!function(e, data))
        return;
}

// ============================================================================================
// String tables
// ============================================================================================

static zib_hash_entry *string_table_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                               const char *string)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table,
                                                            sizeof(zib_string_table_entry)));
  if (!entry)
    return nullptr;
  entry = zib_hash_new_entry(entry, table, string);
  auto *e = reinterpret_cast<zib_string_table_entry *>(entry);
  // -1 marks a string that has no place in the output yet; zib_string_table_add tests for it.
  e->index = -1;
  e->next = nullptr;
  return entry;
}

// The zeroed block supplies the empty list and the size of 0, so just the nested hash table and
// the prefix flag need setting.
static zib_string_table *string_table_make (bool prefixed)
{
  auto *table = static_cast<zib_string_table *>(zib_heap_alloc_zeroed(sizeof(zib_string_table)));
  if (!table)
    return nullptr;
  if (!zib_hash_table_init(&table->table, string_table_new_entry)) {
    free(table);
    return nullptr;
  }
  table->length_prefix = prefixed;
  return table;
}

zib_string_table *zib_string_table_create () { return string_table_make(false); }
zib_string_table *zib_string_table_create_prefixed () { return string_table_make(true); }

// Returns the offset of the string in the emitted table, or -1 on failure. With hash set, equal
// strings share one entry and one offset. Without it the entry stays out of the buckets, so the
// string is appended anew each time and later hashed adds do not find it.
long zib_string_table_add (zib_string_table *table, const char *string, bool hash, bool copy)
{
  zib_string_table_entry *entry;
  if (hash) {
    entry = reinterpret_cast<zib_string_table_entry *>(
      zib_hash_lookup(&table->table, string, true, copy));
  } else {
    entry = reinterpret_cast<zib_string_table_entry *>(
      string_table_new_entry(nullptr, &table->table, string));
    if (entry) {
      const char *kept = string;
      if (copy) {
        size_t length = strlen(string) + 1;
        auto *p = static_cast<char *>(zib_hash_allocate(&table->table, length));
        if (!p)
          return -1;
        memcpy(p, string, length);
        kept = p;
      }
      entry->root.string = kept;
      entry->root.hash = 0;
      entry->root.next = nullptr;
    }
  }
  if (!entry)
    return -1;
  if (entry->index == -1) {
    entry->index = long(table->size);
    table->size += zib_size(strlen(entry->root.string) + 1);
    // The returned offset points past the two length bytes. In a prefixed table "ab" gets index 2
    // and brings the size to 5; "c" then gets index 7 and brings it to 9.
    if (table->length_prefix) {
      entry->index += 2;
      table->size += 2;
    }
    if (table->last)
      table->last->next = entry;
    else
      table->first = entry;
    table->last = entry;
  }
  return entry->index;
}

zib_size zib_string_table_size (const zib_string_table *table) { return table->size; }

// Strings go out in the order of the list, which is the order in which their offsets were handed
// out, so the two agree. The prefix counts the closing null byte: "ab" is preceded by 3, in the
// byte order of the file's format.
bool zib_string_table_emit (zib_file *file, zib_string_table *table)
{
  for (zib_string_table_entry *e = table->first; e; e = e->next) {
    size_t length = strlen(e->root.string) + 1;
    if (table->length_prefix) {
      uint8_t prefix[2];
      file->vector->store_16(prefix, uint32_t(length));
      if (zib_write_bytes(prefix, 1, 2, file) != 2)
        return false;
    }
    if (zib_write_bytes(e->root.string, 1, length, file) != length)
      return false;
  }
  return true;
}

void zib_string_table_free (zib_string_table *table)
{
  if (!table)
    return;
  zib_hash_table_free(&table->table);
  free(table);
}

// ============================================================================================
// Link hash tables
// ============================================================================================

zib_hash_entry *zib_link_hash_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                         const char *string)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table, sizeof(zib_link_hash_entry)));
  if (!entry)
    return nullptr;
  entry = zib_hash_new_entry(entry, table, string);
  auto *e = reinterpret_cast<zib_link_hash_entry *>(entry);
  // This kind means that the name exists in the table but no symbol has yet said what it is. The
  // null link says that it is neither on the undefined list nor marked as referenced.
  e->kind = zib_link_new;
  e->next_undefined = nullptr;
  memset(&e->u, 0, sizeof e->u);
  return entry;
}

zib_hash_entry *zib_generic_link_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                            const char *string)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table,
                                                            sizeof(zib_generic_link_entry)));
  if (!entry)
    return nullptr;
  entry = zib_link_hash_new_entry(entry, table, string);
  // Both extra fields serve the final link: symbol is the one that stands for the name in the
  // output, and written keeps it from being output twice.
  auto *e = reinterpret_cast<zib_generic_link_entry *>(entry);
  e->written = false;
  e->symbol = nullptr;
  return entry;
}

// creator records the output's format. Later code compares it with an input's format before it
// treats an entry as a zib_generic_link_entry, so a table for the generic linker needs a
// constructor that makes entries of that type.
bool zib_link_hash_table_init (zib_link_hash_table *table, zib_file *output,
                               zib_hash_constructor constructor)
{
  table->creator = output->vector;
  table->undefined_head = table->undefined_tail = nullptr;
  return zib_hash_table_init(&table->table, constructor);
}

void zib_link_hash_table_free (zib_link_hash_table *table)
{
  if (table)
    zib_hash_table_free(&table->table);
}

// Goes through indirect and warning entries to the one that holds the real state. Null, or an
// entry without a link, is returned as it stands. The step limit is what ends a cycle, and the
// entry returned then may still be an indirect one.
static zib_link_hash_entry *follow_links (zib_link_hash_entry *entry)
{
  // An indirect chain that comes back on itself ends where it started repeating.
  for (unsigned steps = 0; entry && steps < 1000000; steps++) {
    if (entry->kind != zib_link_indirect && entry->kind != zib_link_warning)
      return entry;
    if (!entry->u.indirect.link)
      return entry;
    entry = entry->u.indirect.link;
  }
  return entry;
}

// With follow false the caller gets the indirect or warning entry itself, which
// zib_link_enter_symbol needs because it may have to change that very entry.
zib_link_hash_entry *zib_link_hash_lookup (zib_link_hash_table *table, const char *name,
                                           bool create, bool copy, bool follow)
{
  auto *entry = reinterpret_cast<zib_link_hash_entry *>(
    zib_hash_lookup(&table->table, name, create, copy));
  return follow ? follow_links(entry) : entry;
}

// A null table holds no names, so callers need no test of their own for an option that was not
// given. Nothing is created by the lookup.
static bool name_in (zib_hash_table *table, const char *name)
{
  return table && zib_hash_lookup(table, name, false, false) != nullptr;
}

// Redirects names found in the wrap table. With "malloc" wrapped and '_' as the prefix character,
// "_malloc" is looked up as "___wrap_malloc" and "___real_malloc" as "_malloc"; the prefix is set
// aside for the match and put back in front. Other names are looked up as given.
zib_link_hash_entry *zib_wrapped_link_hash_lookup (zib_file *file, zib_link_info *info,
                                                   const char *name, bool create, bool copy,
                                                   bool follow)
{
  if (info->wrap_table) {
    char prefix = file ? file->vector->symbol_prefix_char : 0;
    const char *rest = name;
    std::string lead;
    if (prefix && *rest == prefix) {
      rest++;
      lead.assign(1, prefix);
    }
    if (name_in(info->wrap_table, rest)) {
      // The composed name lives in a local string, so copy is forced to true whatever the caller
      // asked for. Otherwise a created entry would keep a pointer to memory that is gone on
      // return.
      std::string wrapped = lead + "__wrap_" + rest;
      return zib_link_hash_lookup(info->hash, wrapped.c_str(), create, true, follow);
    }
    if (strncmp(rest, "__real_", 7) == 0 && name_in(info->wrap_table, rest + 7)) {
      std::string real = lead + (rest + 7);
      return zib_link_hash_lookup(info->hash, real.c_str(), create, true, follow);
    }
  }
  return zib_link_hash_lookup(info->hash, name, create, copy, follow);
}

namespace {
// Carries a callback on link entries, with its own data, through the traversal that knows plain
// hash entries alone. It can live on the stack because the traversal is over before
// zib_link_hash_traverse returns.
struct link_walk {
  bool (*function) (zib_link_hash_entry *, void *);
  void *data;
};
bool link_walk_step (zib_hash_entry *entry, void *data)
{
  auto *walk = static_cast<link_walk *>(data);
  return walk->function(reinterpret_cast<zib_link_hash_entry *>(entry), walk->data);
}
}  // namespace

void zib_link_hash_traverse (zib_link_hash_table *table,
                             bool (*function) (zib_link_hash_entry *, void *), void *data)
{
  link_walk walk { function, data };
  zib_hash_traverse(&table->table, link_walk_step, &walk);
}

// The list is chained through next_undefined and its tail has a null link. An entry already on it,
// or one marked as referenced by pointing at itself, must not be added again, as that would damage
// the chain. Additions go at the tail, where an archive search under way still reaches them.
void zib_link_add_undefined (zib_link_hash_table *table, zib_link_hash_entry *entry)
{
  if (entry->next_undefined || table->undefined_tail == entry) {
    LINKER_ASSERT_FAIL();
    return;
  }
  if (table->undefined_tail)
    table->undefined_tail->next_undefined = entry;
  else
    table->undefined_head = entry;
  table->undefined_tail = entry;
}

// A non-null link covers entries inside the list and those that point at themselves. The tail's
// link is null, so it needs the second test.
bool zib_link_entry_referenced (const zib_link_hash_table *table,
                                const zib_link_hash_entry *entry)
{
  return entry->next_undefined || table->undefined_tail == entry;
}

// Warning entries are looked through but indirect ones are not: they give null, as does an entry
// that is still new.
zib_file *zib_link_entry_file (zib_link_hash_entry *entry)
{
  while (entry && entry->kind == zib_link_warning)
    entry = entry->u.indirect.link;
  if (!entry)
    return nullptr;
  switch (entry->kind) {
  case zib_link_undefined:
  case zib_link_undefined_weak:
    return entry->u.undefined.file;
  case zib_link_defined:
  case zib_link_defined_weak:
    return entry->u.defined.section ? entry->u.defined.section->owner : nullptr;
  case zib_link_common:
    return entry->u.common.info && entry->u.common.info->section
             ? entry->u.common.info->section->owner : nullptr;
  default:
    return nullptr;
  }
}

// Rounds the size up to a power of two, with a ceiling of 4, that is 16 bytes. Size 4 gives 2,
// size 5 gives 3, and sizes from 9 upward give 4.
unsigned zib_common_alignment_power (zib_size size)
{
  unsigned p = 0;
  while (p < 4 && (uint64_t(1) << p) < size)
    p++;
  return p;
}

// ============================================================================================
// Entering a symbol
// ============================================================================================

namespace {

// These values index the rows of combination, so their order and the order of the rows have to
// change together.
enum row_kind { ROW_UNDEF, ROW_UNDEF_WEAK, ROW_DEF, ROW_DEF_WEAK, ROW_COMMON, ROW_INDIRECT,
                ROW_WARNING, ROW_SET };

// The actions with FOLLOW in their names do not finish the symbol: they step to the linked entry
// and consult the table again with the same row.
enum action {
  A_UNDEF, A_WEAK, A_DEF, A_DEFWEAK, A_NONE, A_REF, A_REF_FOLLOW, A_WARN_FOLLOW, A_MULTIPLE,
  A_COMMON_DEF, A_FOLLOW, A_COM, A_COMMON_REF, A_BIGGER, A_IND, A_COMMON_IND, A_MULTI_IND,
  A_MAKE_WARN, A_WARN, A_COND_WARN, A_SET,
};

// Rows: the new symbol; columns: the entry's kind (new ... warning).
const action combination[8][8] = {
  /* undefined */  { A_UNDEF, A_NONE, A_UNDEF, A_REF, A_REF, A_NONE, A_REF_FOLLOW, A_WARN_FOLLOW },
  /* undef weak */ { A_WEAK, A_NONE, A_NONE, A_REF, A_REF, A_NONE, A_REF_FOLLOW, A_WARN_FOLLOW },
  /* defined */    { A_DEF, A_DEF, A_DEF, A_MULTIPLE, A_DEF, A_COMMON_DEF, A_MULTIPLE, A_FOLLOW },
  /* def weak */   { A_DEFWEAK, A_DEFWEAK, A_DEFWEAK, A_NONE, A_NONE, A_NONE, A_NONE, A_FOLLOW },
  /* common */     { A_COM, A_COM, A_COM, A_COMMON_REF, A_COMMON_REF, A_BIGGER, A_REF_FOLLOW,
                     A_WARN_FOLLOW },
  /* indirect */   { A_IND, A_IND, A_IND, A_MULTIPLE, A_IND, A_COMMON_IND, A_MULTI_IND, A_FOLLOW },
  /* warning */    { A_MAKE_WARN, A_WARN, A_WARN, A_COND_WARN, A_COND_WARN, A_WARN, A_COND_WARN,
                     A_MAKE_WARN },
  /* set */        { A_SET, A_SET, A_SET, A_SET, A_SET, A_SET, A_FOLLOW, A_FOLLOW },
};

// The order of the tests decides mixed cases: a symbol both indirect and weak is indirect, and a
// weak symbol in a common section counts as a weak definition. What no test catches, a plain
// symbol with a null section included, is an ordinary definition.
row_kind row_of (uint32_t flags, zib_section *section)
{
  if (section == &zib_ind_section || (flags & ZIB_SYM_INDIRECT))
    return ROW_INDIRECT;
  if (flags & ZIB_SYM_WARNING)
    return ROW_WARNING;
  if (flags & ZIB_SYM_CONSTRUCTOR)
    return ROW_SET;
  if (section == &zib_und_section)
    return (flags & ZIB_SYM_WEAK) ? ROW_UNDEF_WEAK : ROW_UNDEF;
  if (flags & ZIB_SYM_WEAK)
    return ROW_DEF_WEAK;
  if (section && (section->flags & ZIB_SEC_IS_COMMON))
    return ROW_COMMON;
  return ROW_DEF;
}

zib_file *owner_of_common (zib_link_hash_entry *entry)
{
  return entry->u.common.info && entry->u.common.info->section
           ? entry->u.common.info->section->owner : nullptr;
}

// The section a common symbol of "file" is to be allocated in.
zib_section *common_section_for (zib_file *file, zib_section *section)
{
  // The symbol needs a section that belongs to its own file. One in zib_com_section goes to a
  // section named COMMON there, and one in another file's section goes to a section of the same
  // name in this file.
  zib_section *target;
  if (section == &zib_com_section)
    target = zib_find_or_add_section(file, "COMMON");
  else if (section->owner != file)
    target = zib_find_or_add_section(file, section->name);
  else
    target = section;
  if (target)
    target->flags |= ZIB_SEC_ALLOC;
  return target;
}

bool copy_string (zib_hash_table *table, const char *string, bool copy, const char **out)
{
  // Without copy the caller's pointer is kept, so the text must live as long as the table. A null
  // string is passed through and counts as success.
  if (!copy || !string) {
    *out = string;
    return true;
  }
  size_t length = strlen(string) + 1;
  auto *kept = static_cast<char *>(zib_hash_allocate(table, length));
  if (!kept)
    return false;
  memcpy(kept, string, length);
  *out = kept;
  return true;
}

// Names of the form _GLOBAL_$I$... or _GLOBAL_.D.... (with any run of leading
// underscores) are constructors and destructors; 'I' or 'D', or 0.
char constructor_letter (const char *name)
{
  if (*name != '_')
    return 0;
  while (*name == '_')
    name++;
  if (strncmp(name, "GLOBAL_", 6) != 0 || strlen(name) < 10)
    return 0;
  // With the underscores gone, "GLOBAL_$I$x" has '$' at index 7, the letter at 8 and '$' again at
  // 9. The two marks may be any character so long as they are the same. The length test above
  // ensures that index 9 exists.
  char kind = name[8];
  if ((kind == 'I' || kind == 'D') && name[7] == name[9])
    return kind;
  return 0;
}

}  // namespace

// Combines one symbol with what the table holds. entry_out may bring a known entry in and takes
// the entry used out; when a warning entry is made, it takes that one. string is the target's name
// for an indirect symbol and the text for a warning. False means that memory ran out, a callback
// returned false, or an assertion was reported.
bool zib_link_enter_symbol (zib_link_info *info, zib_file *file, const char *name,
                            uint32_t flags, zib_section *section, zib_vma value,
                            const char *string, bool copy, bool collect,
                            zib_link_hash_entry **entry_out)
{
  row_kind row = row_of(flags, section);
  const zib_link_callbacks *cb = info->callbacks;
  zib_link_hash_table *table = info->hash;
  zib_link_hash_entry *entry = entry_out ? *entry_out : nullptr;
  if (!entry) {
    // Wrapping applies to references alone. A definition of a wrapped name is entered under its
    // own name, and that is where "__real_" references find it. Links are not followed, since the
    // table of actions has columns for indirect and warning entries.
    if (row == ROW_UNDEF || row == ROW_UNDEF_WEAK)
      entry = zib_wrapped_link_hash_lookup(file, info, name, true, copy, false);
    else
      entry = zib_link_hash_lookup(table, name, true, copy, false);
  }
  if (entry_out)
    *entry_out = entry;
  if (!entry)
    return false;
  // The notice goes out before the symbol is combined, while the entry still shows its former
  // state.
  if (info->notice_all || name_in(info->notice_table, name))
    if (!cb->symbol_notice(info, name, file, section, value))
      return false;

  // A turn either returns or goes on with another entry, or, after A_IND, with another row. The
  // limit turns a circle of links into a reported assertion instead of an endless loop.
  for (unsigned steps = 0; steps < 1000000; steps++) {
    unsigned column = unsigned(entry->kind);
    if (column > 7) {
      LINKER_ASSERT_FAIL();
      return false;
    }
    action act = combination[row][column];
    switch (act) {
    case A_UNDEF:
      entry->kind = zib_link_undefined;
      entry->u.undefined.file = file;
      zib_link_add_undefined(table, entry);
      return true;
    case A_WEAK:
      // A weak reference does not go on the undefined list, so the archive search loads no member
      // on its account.
      entry->kind = zib_link_undefined_weak;
      entry->u.undefined.file = file;
      return true;
    case A_DEF:
    case A_DEFWEAK: {
      entry->kind = act == A_DEF ? zib_link_defined : zib_link_defined_weak;
      entry->u.defined.section = section;
      entry->u.defined.value = value;
      // The entry is complete before the callback runs. With collect set, a name such as
      // _GLOBAL_$I$x is also handed over as a constructor, and one with D in that place as a
      // destructor.
      char letter = collect ? constructor_letter(name) : 0;
      if (letter && !cb->constructor_entry(info, letter == 'I', name, file, section, value))
        return false;
      return true;
    }
    case A_NONE:
      return true;
    case A_REF:
    case A_REF_FOLLOW:
      // A reference to a name that is off the undefined list is recorded by pointing the entry at
      // itself. That makes zib_link_entry_referenced true without putting the entry on the list,
      // and A_COND_WARN relies on it. An entry on the list already counts as referenced.
      if (!entry->next_undefined && table->undefined_tail != entry)
        entry->next_undefined = entry;
      if (act == A_REF)
        return true;
      entry = entry->u.indirect.link;
      if (!entry)
        return true;
      continue;
    case A_FOLLOW:
      entry = entry->u.indirect.link;
      if (!entry)
        return true;
      continue;
    case A_WARN_FOLLOW:
      // The text goes out at the first reference. Clearing it keeps later references quiet while
      // they still pass through to the real entry.
      if (entry->u.indirect.warning) {
        if (!cb->warning_text(info, entry->u.indirect.warning, name, file, nullptr, 0))
          return false;
        entry->u.indirect.warning = nullptr;
      }
      entry = entry->u.indirect.link;
      if (!entry)
        return true;
      continue;
    case A_MULTI_IND:
      // Two indirect symbols that lead to the same target agree, so nothing is reported. Otherwise
      // the clash is handled as a duplicate definition, with zib_ind_section as the old section.
      if (string) {
        zib_link_hash_entry *named = zib_link_hash_lookup(table, string, false, false, false);
        if (named && entry->u.indirect.link == named)
          return true;
      }
      [[fallthrough]];
    case A_MULTIPLE: {
      zib_section *old_section;
      zib_vma old_value;
      if (entry->kind == zib_link_defined || entry->kind == zib_link_defined_weak) {
        old_section = entry->u.defined.section;
        old_value = entry->u.defined.value;
      } else if (entry->kind == zib_link_indirect) {
        old_section = &zib_ind_section;
        old_value = 0;
      } else {
        LINKER_ASSERT_FAIL();
        return false;
      }
      // The same absolute value given twice is no conflict: two inputs that both define a name as
      // absolute 0x100 pass without a report, while 0x100 against 0x200 goes to the callback.
      if (old_section == &zib_abs_section && section == &zib_abs_section && old_value == value)
        return true;
      return cb->duplicate_definition(info, name,
                                      old_section ? old_section->owner : nullptr, old_section,
                                      old_value, file, section, value);
    }
    case A_COMMON_DEF:
      // The definition wins over the common symbol. The callback runs first because it is told the
      // common's size and owner, which are no longer in the entry once the definition is stored.
      if (!cb->duplicate_common(info, name, owner_of_common(entry), zib_link_common,
                                entry->u.common.size, file, zib_link_defined, 0))
        return false;
      entry->kind = zib_link_defined;
      entry->u.defined.section = section;
      entry->u.defined.value = value;
      return true;
    case A_COMMON_REF:
      // The existing definition stays as it is; the common symbol leads to this report and changes
      // nothing in the entry.
      return cb->duplicate_common(info, name,
                                  entry->u.defined.section ? entry->u.defined.section->owner
                                                           : nullptr,
                                  entry->kind, 0, file, zib_link_common, value);
    case A_BIGGER:
      if (!cb->duplicate_common(info, name, owner_of_common(entry), zib_link_common,
                                entry->u.common.size, file, zib_link_common, value))
        return false;
      // The larger size wins and the section stays that of the first common. A size of 4 met by
      // one of 10 becomes 10, with alignment power 4; a smaller or equal size changes nothing.
      if (value > entry->u.common.size) {
        entry->u.common.size = value;
        if (entry->u.common.info)
          entry->u.common.info->alignment_power = zib_common_alignment_power(value);
      }
      return true;
    case A_COM: {
      // A common symbol goes on the undefined list too, so that an archive search can still find a
      // real definition for it. An entry that was undefined is already there, and adding it again
      // would be reported as an assertion.
      if (entry->kind == zib_link_new)
        zib_link_add_undefined(table, entry);
      auto *common = static_cast<zib_common_info *>(
        zib_hash_allocate(&table->table, sizeof(zib_common_info)));
      if (!common)
        return false;
      common->alignment_power = zib_common_alignment_power(value);
      common->section = common_section_for(file, section);
      if (!common->section)
        return false;
      entry->kind = zib_link_common;
      entry->u.common.size = value;
      entry->u.common.info = common;
      return true;
    }
    case A_COMMON_IND:
      if (!cb->duplicate_common(info, name, owner_of_common(entry), zib_link_common,
                                entry->u.common.size, file, zib_link_indirect, 0))
        return false;
      [[fallthrough]];
    case A_IND: {
      if (!string) {
        LINKER_ASSERT_FAIL();
        return false;
      }
      zib_link_hash_entry *target = zib_wrapped_link_hash_lookup(file, info, string, true,
                                                                 copy, false);
      if (!target)
        return false;
      // A target that nothing has mentioned before becomes undefined, with this file as the one
      // that refers to it, so that archives are searched for it.
      if (target->kind == zib_link_new) {
        target->kind = zib_link_undefined;
        target->u.undefined.file = file;
        zib_link_add_undefined(table, target);
      }
      bool was_new = entry->kind == zib_link_new;
      entry->kind = zib_link_indirect;
      entry->u.indirect.link = target;
      entry->u.indirect.warning = nullptr;
      // If the name was known before, it may have been referenced. Going round again as an
      // undefined symbol marks this entry as referenced and passes the reference on to the target.
      // An entry that is its own target has to stop here, since following its link would lead
      // straight back to it.
      if (was_new || target == entry)
        return true;
      row = ROW_UNDEF;
      continue;
    }
    case A_SET:
      // The entry's kind is not changed here, so it can still be new afterwards;
      // zib_generic_link_add_symbol_list allows for that.
      return cb->set_element(info, entry, ZIB_RELOC_CTOR, file, section, value);
    case A_WARN:
      // The entry is undefined or common, so the name is already in use and the text goes out at
      // once instead of being stored.
      return cb->warning_text(info, string, name, zib_link_entry_file(entry), nullptr, 0);
    case A_COND_WARN:
      // A name already referenced gets its warning now, and no warning entry is made. Otherwise
      // control falls through, and the text waits for the first reference.
      if (zib_link_entry_referenced(table, entry))
        return cb->warning_text(info, string, name, zib_link_entry_file(entry), nullptr, 0);
      [[fallthrough]];
    case A_MAKE_WARN: {
      // The new entry takes the old one's place in the bucket and links to it: lookups meet the
      // warning first, while the undefined list still holds the real entry. The table's own
      // constructor is used because its entries may be larger than zib_link_hash_entry. The memcpy
      // brings over the string and hash, which zib_hash_replace leaves alone.
      auto *made = reinterpret_cast<zib_link_hash_entry *>(
        table->table.constructor(nullptr, &table->table, entry->root.string));
      if (!made)
        return false;
      memcpy(made, entry, sizeof(zib_link_hash_entry));
      made->kind = zib_link_warning;
      made->u.indirect.link = entry;
      if (!copy_string(&table->table, string, copy, &made->u.indirect.warning))
        return false;
      zib_hash_replace(&table->table, &entry->root, &made->root);
      if (entry_out)
        *entry_out = made;
      return true;
    }
    }
  }
  LINKER_ASSERT_FAIL();
  return false;
}

// ============================================================================================
// Adding the symbols of an input
// ============================================================================================

static bool takes_part (const zib_symbol *s)
{
  // Locals and debugging symbols in ordinary sections fail this test and stay out of the link
  // table. A symbol without any of the flags still takes part when its section is undefined,
  // indirect or common.
  return (s->flags & (ZIB_SYM_GLOBAL | ZIB_SYM_WEAK | ZIB_SYM_CONSTRUCTOR | ZIB_SYM_WARNING
                      | ZIB_SYM_INDIRECT))
         || s->section == &zib_und_section || s->section == &zib_ind_section
         || (s->section && (s->section->flags & ZIB_SEC_IS_COMMON));
}

// A file's symbols are read once; later calls find output_symbols set and return. The adding step,
// the archive check and the final link thus work on the same symbol objects, and what one stores
// in them the next one sees.
bool zib_link_read_symbols (zib_file *file)
{
  if (file->output_symbols)
    return true;
  long bound = zib_symtab_bound(file);
  if (bound < 0)
    return false;
  // One pointer more than the bound is allocated, so the null stored after the last symbol fits
  // even if the bound leaves no room for it.
  auto **symbols = static_cast<zib_symbol **>(zib_pool_alloc(file, size_t(bound)
                                                                 + sizeof(zib_symbol *)));
  if (!symbols)
    return false;
  long count = zib_read_symtab(file, symbols);
  if (count < 0)
    return false;
  symbols[count] = nullptr;
  file->output_symbols = symbols;
  file->symbol_count = uint32_t(count);
  return true;
}

bool zib_generic_link_add_symbol_list (zib_file *file, zib_link_info *info, uint32_t count,
                                       zib_symbol **symbols, bool collect)
{
  for (uint32_t i = 0; i < count; i++) {
    zib_symbol *s = symbols[i];
    if (!s || !takes_part(s))
      continue;
    const char *name = s->name ? s->name : "";
    const char *string = nullptr;
    bool indirect = (s->flags & ZIB_SYM_INDIRECT) || s->section == &zib_ind_section;
    // Indirect and warning symbols come in pairs. An indirect symbol is followed by one whose name
    // is its target. A warning symbol has the text as its own name and is followed by one that
    // names the symbol concerned. Taking the second with ++i keeps it from being entered by
    // itself.
    if (indirect && i + 1 < count && symbols[i + 1]) {
      string = symbols[++i]->name;
    } else if ((s->flags & ZIB_SYM_WARNING) && i + 1 < count && symbols[i + 1]) {
      string = name;
      name = symbols[++i]->name ? symbols[i]->name : "";
    }
    zib_link_hash_entry *entry = nullptr;
    // copy is false, so the table keeps pointers to the names held by the input's symbols; these
    // have to live as long as the table.
    if (!zib_link_enter_symbol(info, file, name, s->flags, s->section, s->value, string,
                               false, collect, &entry))
      return false;
    // The entry of a set symbol may still be new after the callback. It is then not remembered,
    // and 0 makes entry_of_symbol look the name up instead.
    if ((s->flags & ZIB_SYM_CONSTRUCTOR) && entry && entry->kind == zib_link_new) {
      s->format_word = 0;
      continue;
    }
    // Remembers the entry for the final link, where entry_of_symbol reads it back instead of
    // looking the name up again.
    s->format_word = reinterpret_cast<uintptr_t>(entry);
    if (entry && info->hash->creator == file->vector) {
      auto *g = reinterpret_cast<zib_generic_link_entry *>(entry);
      bool is_common = s->section && (s->section->flags & ZIB_SEC_IS_COMMON);
      // Chooses the symbol that will stand for the name in the output. The first one seen is
      // taken; after that an undefined symbol replaces nothing, a common one replaces just an
      // undefined one, and other symbols replace whatever is there.
      if (!g->symbol
          || (s->section != &zib_und_section
              && (!is_common || g->symbol->section == &zib_und_section))) {
        g->symbol = s;
        if (is_common)
          s->flags |= ZIB_SYM_OLD_COMMON;
      }
    }
  }
  return true;
}

bool zib_generic_link_add_object_symbols (zib_file *file, zib_link_info *info, bool collect)
{
  if (!zib_link_read_symbols(file))
    return false;
  return zib_generic_link_add_symbol_list(file, info, file->symbol_count, file->output_symbols,
                                          collect);
}

// ============================================================================================
// Archive search
// ============================================================================================

namespace {

struct map_index_node {
  map_index_node *next;
  uint32_t index;
};
// Several members may offer the same name, so each name holds a list of map indices. The last
// pointer lets them be appended, which keeps them in the order of the map.
struct map_name_entry {
  zib_hash_entry root;
  map_index_node *first, *last;
};

zib_hash_entry *map_name_new_entry (zib_hash_entry *entry, zib_hash_table *table,
                                    const char *string)
{
  if (!entry)
    entry = static_cast<zib_hash_entry *>(zib_hash_allocate(table, sizeof(map_name_entry)));
  if (!entry)
    return nullptr;
  entry = zib_hash_new_entry(entry, table, string);
  auto *e = reinterpret_cast<map_name_entry *>(entry);
  e->first = e->last = nullptr;
  return entry;
}

bool is_undefined_or_common (const zib_link_hash_entry *e)
{
  // Common entries are included because a member may hold a real definition for them. Weak
  // undefined ones are not, so they pull nothing in.
  return e->kind == zib_link_undefined || e->kind == zib_link_common;
}

// Names the member of "archive" that could not be read (by its name, or by its place
// when even its header is unreadable), with the library's error, which stays set.
void report_bad_member (zib_file *archive, zib_file *member, uint32_t map_index)
{
  // The code is saved first because reading the map and printing the message may change the
  // library's error.
  zib_error_code code = zib_last_error();
  if (member) {
    ZIB_MESSAGE("%s(%s): %s", archive->filename, member->filename, zib_error_text(code));
  } else {
    zib_symbol_map_entry *entry = nullptr;
    // Asking for what follows map_index - 1 yields map_index itself. For index 0 this passes -1,
    // the same start that the archive search uses.
    long at = zib_archive_next_map_entry(archive, long(map_index) - 1, &entry);
    ZIB_MESSAGE("%s(the member at %lu): %s", archive->filename,
                at >= 0 && entry ? (unsigned long)entry->member_position : 0ul,
                zib_error_text(code));
  }
  zib_record_error(code);
}

bool member_is_object (zib_file *member)
{
  if (member->format_kind == zib_kind_object)
    return true;
  return zib_identify_format(member, zib_kind_object);
}

}  // namespace

// Loads the members that supply names still undefined or common. A single walk over the undefined
// list is enough, because the undefined names of a loaded member are appended to the very list
// being walked, and members turned down earlier can be checked again for them.
bool zib_link_add_archive_symbols (zib_file *archive, zib_link_info *info,
                                   zib_archive_check_fn check)
{
  if (!archive->has_symbol_map) {
    // An archive without a symbol map is accepted only when it has no members. Otherwise there is
    // nothing to search by, and the link of this archive fails.
    if (!zib_open_next_member(archive, nullptr)) {
      if (zib_last_error() == zib_err_archive_exhausted)
        return true;
      return false;
    }
    zib_record_error(zib_err_no_archive_index);
    return false;
  }
  zib_hash_table names;
  if (!zib_hash_table_init(&names, map_name_new_entry))
    return false;
  zib_symbol_map_entry *map_entry = nullptr;
  for (long i = zib_archive_next_map_entry(archive, -1, &map_entry); i >= 0;
       i = zib_archive_next_map_entry(archive, i, &map_entry)) {
    // The names are not copied, so this table has to be freed while the archive's map still
    // exists; both ends of the function see to that.
    auto *e = reinterpret_cast<map_name_entry *>(zib_hash_lookup(&names, map_entry->name,
                                                                 true, false));
    auto *node = static_cast<map_index_node *>(zib_hash_allocate(&names, sizeof(map_index_node)));
    if (!e || !node) {
      zib_hash_table_free(&names);
      return false;
    }
    node->next = nullptr;
    node->index = uint32_t(i);
    if (e->last)
      e->last->next = node;
    else
      e->first = node;
    e->last = node;
  }

  zib_link_hash_table *table = info->hash;
  // Pass numbers mark members. One that carries the current number was checked since the last load
  // and is skipped; uint32_t(-1) means finished with for good. Say the pass is 1: member A is
  // checked, not needed and gets 1, then B is loaded and the pass becomes 2. A no longer matches,
  // so a later name can have it checked again.
  uint32_t pass = archive->archive_pass + 1;
  zib_link_hash_entry *previous = nullptr;
  bool ok = true;
  for (zib_link_hash_entry *e = table->undefined_head; e && ok;) {
    if (!is_undefined_or_common(e)) {
      // Entries defined in the meantime are taken off the list as the walk meets them. The tail is
      // left in place, because new entries are appended through undefined_tail and would otherwise
      // hang on an entry outside the list.
      if (e != table->undefined_tail) {
        // Unlinked, but still marked as referenced (pointing at itself).
        zib_link_hash_entry *next = e->next_undefined;
        if (previous)
          previous->next_undefined = next;
        else
          table->undefined_head = next;
        e->next_undefined = e;
        e = next;
        continue;
      }
      previous = e;
      e = nullptr;
      continue;
    }
    auto *named = reinterpret_cast<map_name_entry *>(zib_hash_lookup(&names, e->root.string,
                                                                     false, false));
    if (named) {
      // The state of e is tested again before each member: once one has defined the name, the
      // others that offer it are left alone. While the entry is common the search goes on.
      for (map_index_node *n = named->first; n && is_undefined_or_common(e); n = n->next) {
        zib_file *member = archive->vector->archived_file_at_index(archive, n->index);
        if (!member) {
          report_bad_member(archive, nullptr, n->index);
          ok = false;
          break;
        }
        if (member->archive_pass == uint32_t(-1) || member->archive_pass == pass)
          continue;
        if (!member_is_object(member)) {
          // A member that is no object will not become one, so it is ruled out for later passes as
          // well.
          member->archive_pass = uint32_t(-1);
          continue;
        }
        bool needed = false;
        if (!check(member, info, &needed)) {
          report_bad_member(archive, member, n->index);
          ok = false;
          break;
        }
        if (needed) {
          member->archive_pass = uint32_t(-1);
          pass++;
        } else {
          member->archive_pass = pass;
        }
      }
    }
    previous = e;
    // The tail is compared after the checks, so entries added by a member that was just loaded are
    // still reached in this walk.
    e = e == table->undefined_tail ? nullptr : e->next_undefined;
  }
  zib_hash_table_free(&names);
  if (!ok)
    return false;
  // The next search of this archive starts one higher, so members that were not needed this time
  // are checked again then.
  archive->archive_pass = pass;
  return true;
}

// Goes through the member's symbols until one gives a reason to load it, and then enters all of
// the member's symbols at once. Common symbols met before that point may already have changed link
// entries, even if the member is not loaded in the end.
bool zib_generic_check_archive_member (zib_file *member, zib_link_info *info, bool *needed,
                                       bool collect)
{
  *needed = false;
  if (!zib_link_read_symbols(member))
    return false;
  const zib_link_callbacks *cb = info->callbacks;
  for (uint32_t i = 0; i < member->symbol_count; i++) {
    zib_symbol *s = member->output_symbols[i];
    if (!s)
      continue;
    bool is_common = s->section && (s->section->flags & ZIB_SEC_IS_COMMON);
    if (!(s->flags & (ZIB_SYM_GLOBAL | ZIB_SYM_WEAK | ZIB_SYM_INDIRECT)) && !is_common)
      continue;
    if (!s->name)
      continue;
    zib_link_hash_entry *e = zib_link_hash_lookup(info->hash, s->name, false, false, true);
    if (!e || !is_undefined_or_common(e))
      continue;
    // A common symbol is a reason to load the member just when the undefined entry names no
    // referring file, since then there is no file in which a section for the common could be made.
    if (!is_common || (e->kind == zib_link_undefined && !e->u.undefined.file)) {
      if (!cb->member_wanted(info, member, s->name))
        return false;
      *needed = true;
      return zib_generic_link_add_symbol_list(member, info, member->symbol_count,
                                              member->output_symbols, collect);
    }
    zib_size size = s->value + s->section->vma;
    if (e->kind == zib_link_common) {
      if (size > e->u.common.size)
        e->u.common.size = size;
      continue;
    }
    // An undefined name that this member only offers as a common symbol becomes a common
    // symbol of the file that referred to it; the member is not pulled in for it.
    zib_file *referrer = e->u.undefined.file;
    auto *common = static_cast<zib_common_info *>(
      zib_hash_allocate(&info->hash->table, sizeof(zib_common_info)));
    if (!common)
      return false;
    common->alignment_power = zib_common_alignment_power(size);
    common->section = s->section == &zib_com_section
                        ? zib_find_or_add_section(referrer, "COMMON")
                        : zib_find_or_add_section(referrer, s->section->name);
    if (!common->section)
      return false;
    common->section->flags |= ZIB_SEC_ALLOC;
    // The entry stays on the undefined list, so a later member with a real definition can still be
    // loaded for it. Writing the size and info ends the use of the undefined state, which is why
    // the referrer was read out beforehand.
    e->kind = zib_link_common;
    e->u.common.size = size;
    e->u.common.info = common;
  }
  return true;
}

// The archive search calls its check function without a collect argument, so the choice is made by
// passing either this function or its twin below.
bool zib_check_archive_member (zib_file *member, zib_link_info *info, bool *needed)
{
  return zib_generic_check_archive_member(member, info, needed, false);
}

bool zib_check_archive_member_collect (zib_file *member, zib_link_info *info, bool *needed)
{
  return zib_generic_check_archive_member(member, info, needed, true);
}

// ============================================================================================
// The generic linker slots
// ============================================================================================

zib_link_hash_table *zib_plain_link_table_create (zib_file *output)
{
  // The table itself lies in the output's pool, while its entries lie in a pool of their own that
  // zib_link_hash_table_free releases.
  auto *table = static_cast<zib_link_hash_table *>(zib_pool_alloc(output,
                                                                  sizeof(zib_link_hash_table)));
  if (!table)
    return nullptr;
  if (!zib_link_hash_table_init(table, output, zib_generic_link_new_entry)) {
    zib_pool_release(output, table);
    return nullptr;
  }
  return table;
}

static bool plain_add_symbols (zib_file *file, zib_link_info *info, bool collect)
{
  switch (file->format_kind) {
  case zib_kind_object:
    return zib_generic_link_add_object_symbols(file, info, collect);
  case zib_kind_archive:
    return zib_link_add_archive_symbols(file, info, collect ? zib_check_archive_member_collect
                                                            : zib_check_archive_member);
  default:
    zib_record_error(zib_err_wrong_format);
    return false;
  }
}

bool zib_plain_link_add_symbols (zib_file *file, zib_link_info *info)
{
  return plain_add_symbols(file, info, false);
}

bool zib_plain_link_add_symbols_collect (zib_file *file, zib_link_info *info)
{
  return plain_add_symbols(file, info, true);
}

// ============================================================================================
// The final link
// ============================================================================================

zib_link_order *zib_new_link_order (zib_file *output, zib_section *section)
{
  // Orders are chained in the order of the calls, which is also the order in which the final link
  // carries them out. The zeroed block leaves next null; kind, offset, size and the rest are for
  // the caller to fill in.
  auto *order = static_cast<zib_link_order *>(zib_pool_alloc_zeroed(output,
                                                                    sizeof(zib_link_order)));
  if (!order)
    return nullptr;
  if (section->link_order_tail)
    section->link_order_tail->next = order;
  else
    section->link_order_head = order;
  section->link_order_tail = order;
  return order;
}

// Counts the orders that stand for one output relocation each. Relocations that an indirect order
// brings along from its input section are not included.
unsigned zib_count_reloc_link_orders (const zib_link_order *orders)
{
  unsigned n = 0;
  for (const zib_link_order *o = orders; o; o = o->next)
    if (o->kind == zib_link_order_section_reloc || o->kind == zib_link_order_symbol_reloc)
      n++;
  return n;
}

// A null always follows the last symbol, so growth starts while one slot is still free: the first
// array of 124 holds 123 symbols, and the next one has 248. The old array stays in the output's
// pool. Symbols are kept by pointer, so a later change to one shows in the output.
bool zib_add_output_symbol (zib_file *output, zib_symbol *symbol)
{
  uint32_t count = output->symbol_count;
  if (!output->output_symbols || count + 1 >= output->output_symbol_capacity) {
    uint32_t wanted = output->output_symbols ? output->output_symbol_capacity * 2 : 124;
    while (wanted < count + 2)
      wanted *= 2;
    auto **grown = static_cast<zib_symbol **>(zib_pool_alloc(output,
                                                             wanted * sizeof(zib_symbol *)));
    if (!grown)
      return false;
    if (output->output_symbols)
      memcpy(grown, output->output_symbols, count * sizeof(zib_symbol *));
    output->output_symbols = grown;
    output->output_symbol_capacity = wanted;
  }
  output->output_symbols[count] = symbol;
  output->output_symbols[count + 1] = nullptr;
  output->symbol_count = count + 1;
  return true;
}

// The link entry of an input symbol that takes part in the link.
static zib_link_hash_entry *entry_of_symbol (zib_file *input, zib_link_info *info,
                                             zib_symbol *s)
{
  // The entry saved while symbols were added is used first. Failing that, the name is looked up
  // without creating anything, and undefined symbols go through the wrapping so that they land on
  // the entry their reference was entered under.
  if (s->format_word)
    return reinterpret_cast<zib_link_hash_entry *>(s->format_word);
  if ((s->flags & ZIB_SYM_DEBUGGING) || !s->name)
    return nullptr;
  if (s->section == &zib_und_section)
    return zib_wrapped_link_hash_lookup(input, info, s->name, false, false, true);
  return zib_link_hash_lookup(info->hash, s->name, false, false, true);
}

// Sets an input symbol from its entry, as the final link sees it; the symbol that stands
// for the entry (possibly another one) is returned.
static zib_symbol *settle_symbol (zib_file *input, zib_link_info *info, zib_symbol *s,
                                  zib_link_hash_entry **entry_out)
{
  zib_link_hash_entry *entry = entry_of_symbol(input, info, s);
  *entry_out = entry;
  if (!entry)
    return s;
  // For input in the table's own format, the inputs that mention a name share one chosen symbol.
  // The changes below are then made to that one, which may belong to another input, and not to
  // this input's own.
  if (info->hash->creator == input->vector) {
    auto *g = reinterpret_cast<zib_generic_link_entry *>(entry);
    if (g->symbol)
      s = g->symbol;
  }
  switch (entry->kind) {
  case zib_link_undefined:
    break;
  case zib_link_undefined_weak:
    s->flags |= ZIB_SYM_WEAK;
    break;
  case zib_link_defined:
  case zib_link_defined_weak:
    s->flags |= entry->kind == zib_link_defined ? ZIB_SYM_GLOBAL : ZIB_SYM_WEAK;
    s->flags &= ~ZIB_SYM_CONSTRUCTOR;
    // Value and section come from the entry because the definition that won may lie in another
    // input than this symbol.
    s->value = entry->u.defined.value;
    s->section = entry->u.defined.section;
    break;
  case zib_link_common:
    s->value = entry->u.common.size;
    s->flags |= ZIB_SYM_GLOBAL;
    // A symbol already in a common section keeps it, and an undefined one moves to
    // zib_com_section. Any other section contradicts the entry; that is reported, and the symbol
    // is moved all the same.
    if (!s->section || !(s->section->flags & ZIB_SEC_IS_COMMON)) {
      if (s->section != &zib_und_section)
        LINKER_ASSERT_FAIL();
      s->section = &zib_com_section;
    }
    break;
  case zib_link_indirect: {
    // An indirect name goes out with the value and section of the definition it leads to. If there
    // is none, both stay as they were.
    zib_link_hash_entry *target = follow_links(entry);
    s->flags |= ZIB_SYM_GLOBAL;
    s->flags &= ~ZIB_SYM_CONSTRUCTOR;
    if (target && (target->kind == zib_link_defined || target->kind == zib_link_defined_weak)) {
      s->value = target->u.defined.value;
      s->section = target->u.defined.section;
    }
    break;
  }
  default:
    LINKER_ASSERT_FAIL();
    break;
  }
  return s;
}

static zib_symbol *new_file_symbol (zib_file *input, zib_section *section)
{
  zib_symbol *s = input->vector->new_symbol(input);
  if (!s)
    return nullptr;
  s->name = input->filename;
  s->value = 0;
  s->flags = ZIB_SYM_LOCAL | ZIB_SYM_FILE;
  s->section = section;
  return s;
}

// Needs the ZIB_SEC_LINKER_MARK bits that zib_plain_final_link sets beforehand. Globals that are
// not output here are left to write_global_symbol, which passes over entries marked as written.
bool zib_link_output_symbols (zib_file *output, zib_link_info *info, zib_file *input)
{
  if (!zib_link_read_symbols(input))
    return false;
  if (info->file_symbol_section) {
    // The file symbol is tied to the first section of this input that goes to the chosen output
    // section. An input that adds nothing to that section gets no file symbol.
    for (zib_section *s = input->sections; s; s = s->next)
      if (s->output_section == info->file_symbol_section) {
        zib_symbol *file_symbol = new_file_symbol(input, s);
        if (!file_symbol || !zib_add_output_symbol(output, file_symbol))
          return false;
        break;
      }
  }
  for (uint32_t i = 0; i < input->symbol_count; i++) {
    zib_symbol *s = input->output_symbols[i];
    if (!s)
      continue;
    zib_link_hash_entry *entry = nullptr;
    if (takes_part(s))
      s = settle_symbol(input, info, s, &entry);
    bool output_it;
    const char *name = s->name ? s->name : "";
    // The first test that applies decides, and stripping comes before a symbol's class. A global
    // goes out here only if it belongs to this input and carries ZIB_SYM_KEEP_G; the ownership
    // test matters because settle_symbol may have returned another input's symbol.
    if (info->strip == zib_strip_all
        || (info->strip == zib_strip_some && !name_in(info->keep_table, name)))
      output_it = false;
    else if (s->flags & (ZIB_SYM_GLOBAL | ZIB_SYM_WEAK))
      output_it = s->owner == input && (s->flags & ZIB_SYM_KEEP_G);
    else if (s->section == &zib_ind_section)
      output_it = false;
    else if (s->flags & ZIB_SYM_DEBUGGING)
      output_it = info->strip == zib_strip_none;
    else if (s->section == &zib_und_section
             || (s->section && (s->section->flags & ZIB_SEC_IS_COMMON)))
      output_it = false;
    else if (s->flags & ZIB_SYM_LOCAL) {
      if (s->flags & ZIB_SYM_WARNING)
        output_it = false;
      else if (info->discard == zib_discard_none)
        output_it = true;
      else if (info->discard == zib_discard_local_labels)
        output_it = !input->vector->is_local_label(input, name);
      else
        output_it = false;
    } else if (s->flags & ZIB_SYM_CONSTRUCTOR) {
      output_it = true;
    } else {
      // A symbol of no class (a section symbol, for instance): not output.
      output_it = false;
      if (!(s->flags & ZIB_SYM_SECTION))
        LINKER_ASSERT_FAIL();
    }
    // A symbol in a section with contents is dropped when no indirect link order uses that
    // section, since the section then has no place in the output.
    if (output_it && s->section && (s->section->flags & ZIB_SEC_HAS_CONTENTS)
        && !(s->section->state & ZIB_SEC_LINKER_MARK))
      output_it = false;
    if (!output_it)
      continue;
    if (!zib_add_output_symbol(output, s))
      return false;
    // Keeps write_global_symbol from adding the same symbol a second time.
    if (entry)
      reinterpret_cast<zib_generic_link_entry *>(entry)->written = true;
  }
  return true;
}

// Gives a symbol the state of its link entry. Flags are added but none is cleared, so what the
// symbol carried before remains. For indirect and warning entries it is left untouched.
void zib_symbol_from_link_entry (zib_symbol *symbol, zib_link_hash_entry *entry)
{
  switch (entry->kind) {
  case zib_link_new:
    // An entry nobody defined or referenced is expected here for constructor symbols alone. A
    // symbol without a section is made one, absolute and with value 0.
    if (symbol->section) {
      if (!(symbol->flags & ZIB_SYM_CONSTRUCTOR))
        LINKER_ASSERT_FAIL();
    } else {
      symbol->flags |= ZIB_SYM_CONSTRUCTOR;
      symbol->section = &zib_abs_section;
      symbol->value = 0;
    }
    break;
  case zib_link_undefined:
  case zib_link_undefined_weak:
    symbol->section = &zib_und_section;
    symbol->value = 0;
    if (entry->kind == zib_link_undefined_weak)
      symbol->flags |= ZIB_SYM_WEAK;
    break;
  case zib_link_defined:
  case zib_link_defined_weak:
    symbol->section = entry->u.defined.section;
    symbol->value = entry->u.defined.value;
    if (entry->kind == zib_link_defined_weak)
      symbol->flags |= ZIB_SYM_WEAK;
    break;
  case zib_link_common:
    symbol->value = entry->u.common.size;
    if (!symbol->section || symbol->section == &zib_und_section)
      symbol->section = &zib_com_section;
    else if (!(symbol->section->flags & ZIB_SEC_IS_COMMON))
      LINKER_ASSERT_FAIL();
    break;
  case zib_link_indirect:
  case zib_link_warning:
    break;
  default:
    LINKER_ASSERT_FAIL();
    break;
  }
}

namespace {

// The traversal returns nothing, so failed is how an error in the callback reaches
// zib_plain_final_link.
struct global_walk {
  zib_file *output;
  zib_link_info *info;
  bool failed;
};

bool write_global_symbol (zib_link_hash_entry *entry, void *data)
{
  auto *walk = static_cast<global_walk *>(data);
  auto *g = reinterpret_cast<zib_generic_link_entry *>(entry);
  if (g->written)
    return true;
  // Set before the strip test, so the flag means that the entry has been dealt with, even when no
  // symbol goes out for it.
  g->written = true;
  zib_link_info *info = walk->info;
  if (info->strip == zib_strip_all
      || (info->strip == zib_strip_some && !name_in(info->keep_table, entry->root.string)))
    return true;
  zib_symbol *s = g->symbol;
  // No input symbol was chosen for this name, for instance because it came from input of another
  // format, so a symbol is made in the output's own format.
  if (!s) {
    s = walk->output->vector->new_symbol(walk->output);
    if (!s) {
      walk->failed = true;
      return false;
    }
    s->name = entry->root.string;
    s->flags = 0;
  }
  zib_symbol_from_link_entry(s, entry);
  s->flags |= ZIB_SYM_GLOBAL;
  if (!zib_add_output_symbol(walk->output, s)) {
    walk->failed = true;
    return false;
  }
  return true;
}

// The relocations of an input section as the library reads them; -1 on failure.
long count_input_relocs (zib_file *input, zib_section *section)
{
  // The symbols have to be there first, because the relocations are read against output_symbols.
  // The array made below serves for counting and is freed at once.
  if (!zib_link_read_symbols(input))
    return -1;
  long bound = zib_relocs_bound(input, section);
  if (bound < 0)
    return -1;
  auto **relocs = static_cast<zib_reloc **>(zib_heap_alloc(size_t(bound) + sizeof(zib_reloc *)));
  if (!relocs)
    return -1;
  long count = zib_read_relocs(input, section, relocs, input->output_symbols);
  free(relocs);
  return count;
}

}  // namespace

// The steps build on one another. Contributing sections are marked first because symbol output
// tests the mark; symbols go out before the relocations that refer to them; and the relocation
// arrays are sized before the link orders fill them.
bool zib_plain_final_link (zib_file *output, zib_link_info *info)
{
  // The output starts with an empty symbol list; zib_add_output_symbol makes the array at its
  // first call.
  output->output_symbols = nullptr;
  output->symbol_count = 0;
  output->output_symbol_capacity = 0;
  for (zib_section *o = output->sections; o; o = o->next)
    for (zib_link_order *l = o->link_order_head; l; l = l->next)
      if (l->kind == zib_link_order_indirect && l->u.section)
        l->u.section->state |= ZIB_SEC_LINKER_MARK;
  for (zib_file *input = info->input_files; input; input = input->link_next)
    if (!zib_link_output_symbols(output, info, input))
      return false;
  global_walk walk { output, info, false };
  zib_link_hash_traverse(info->hash, write_global_symbol, &walk);
  if (walk.failed)
    return false;

  if (info->relocatable) {
    for (zib_section *o = output->sections; o; o = o->next) {
      // A reloc order accounts for one relocation and an indirect order for as many as its input
      // section yields. Two reloc orders and an input section with 5 relocations make 7.
      uint32_t count = 0;
      for (zib_link_order *l = o->link_order_head; l; l = l->next) {
        if (l->kind == zib_link_order_section_reloc || l->kind == zib_link_order_symbol_reloc) {
          count++;
        } else if (l->kind == zib_link_order_indirect && l->u.section) {
          zib_section *in = l->u.section;
          long n = count_input_relocs(in->owner, in);
          if (n < 0)
            return false;
          if (uint32_t(n) != in->reloc_count)
            LINKER_ASSERT_FAIL();
          count += uint32_t(n);
        }
      }
      if (count) {
        // One zeroed slot more than was counted closes the array with a null.
        o->output_relocs = static_cast<zib_reloc **>(
          zib_pool_alloc_zeroed(output, (count + 1) * sizeof(zib_reloc *)));
        if (!o->output_relocs)
          return false;
        o->flags |= ZIB_SEC_RELOC;
        // From here on reloc_count is the next free index in output_relocs. It starts at 0 and
        // grows as the orders are carried out.
        o->reloc_count = 0;
      }
    }
  }

  for (zib_section *o = output->sections; o; o = o->next)
    for (zib_link_order *l = o->link_order_head; l; l = l->next) {
      bool ok;
      switch (l->kind) {
      case zib_link_order_indirect:
        // The last argument is true because zib_link_output_symbols has already settled the
        // symbols of the inputs on the list.
        ok = zib_indirect_link_order(output, info, o, l, true);
        break;
      case zib_link_order_section_reloc:
      case zib_link_order_symbol_reloc:
        ok = zib_generic_reloc_link_order(output, info, o, l);
        break;
      default:
        ok = zib_default_link_order(output, info, o, l);
        break;
      }
      if (!ok)
        return false;
    }
  return true;
}

// Makes one relocation asked for by a link order. It needs the array that zib_plain_final_link
// sized with this order counted in, and takes the next free slot of it.
bool zib_generic_reloc_link_order (zib_file *output, zib_link_info *info,
                                   zib_section *section, zib_link_order *order)
{
  if (!info->relocatable || !section->output_relocs) {
    LINKER_ASSERT_FAIL();
    zib_record_error(zib_err_bad_operation);
    return false;
  }
  zib_reloc_link_order *p = order->u.reloc;
  auto *r = static_cast<zib_reloc *>(zib_pool_alloc_zeroed(output, sizeof(zib_reloc)));
  if (!r || !p)
    return false;
  r->address = order->offset;
  r->rule = zib_reloc_rule_for_code(output, p->code);
  if (!r->rule) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  const char *name;
  if (order->kind == zib_link_order_section_reloc) {
    if (!p->u.section || !p->u.section->section_symbol_slot) {
      zib_record_error(zib_err_bad_value);
      return false;
    }
    r->symbol_slot = p->u.section->section_symbol_slot;
    name = p->u.section->name;
  } else {
    name = p->u.name;
    zib_link_hash_entry *e = zib_wrapped_link_hash_lookup(output, info, name, false, false,
                                                          true);
    auto *g = reinterpret_cast<zib_generic_link_entry *>(e);
    if (!g || !g->written || !g->symbol) {
      // The link fails here in either case; the callback's answer decides just whether
      // zib_err_bad_value is recorded.
      if (info->callbacks->unattached_reloc_report(info, name, nullptr, nullptr, 0))
        zib_record_error(zib_err_bad_value);
      return false;
    }
    r->symbol_slot = &g->symbol;
  }
  // A rule that keeps the addend in the section has it applied to a zeroed buffer, which is
  // written at the order's offset, and the relocation's own addend becomes 0. For other rules the
  // addend stays in the relocation and the contents are not touched.
  if (r->rule->partial_in_place) {
    int size = zib_reloc_size(r->rule);
    if (size < 0) {
      zib_record_error(zib_err_bad_value);
      return false;
    }
    uint8_t buffer[16] = {};
    int status = zib_relocate_contents(r->rule, output, p->addend, buffer);
    // An overflow does not fail the link by itself. If the callback returns true, the bytes in the
    // buffer are written as they are.
    if (status == zib_reloc_overflow) {
      if (!info->callbacks->overflow_report(info, name, r->rule->name ? r->rule->name : "",
                                            p->addend, nullptr, nullptr, 0))
        return false;
    } else if (status != zib_reloc_ok) {
      zib_record_error(zib_err_bad_value);
      return false;
    }
    if (size && !zib_write_section_bytes(output, section, buffer, order->offset, zib_size(size)))
      return false;
    r->addend = 0;
  } else {
    r->addend = p->addend;
  }
  section->output_relocs[section->reloc_count++] = r;
  return true;
}

bool zib_fill_link_order (zib_file *output, zib_link_info *, zib_section *section,
                          zib_link_order *order)
{
  if (!(section->flags & ZIB_SEC_HAS_CONTENTS)) {
    LINKER_ASSERT_FAIL();
    return true;
  }
  if (order->size == 0)
    return true;
  auto *buffer = static_cast<uint8_t *>(zib_heap_alloc(order->size));
  if (!buffer)
    return false;
  // The low 16 bits of fill are repeated with the high byte first, counted from the start of the
  // order. With 0x1234 and size 3 the bytes are 12 34 12.
  for (zib_size i = 0; i < order->size; i++)
    buffer[i] = uint8_t(i % 2 == 0 ? order->u.fill >> 8 : order->u.fill);
  bool ok = zib_write_section_bytes(output, section, buffer, order->offset, order->size);
  free(buffer);
  return ok;
}

// Reloc orders are refused here; they belong to zib_generic_reloc_link_order. An indirect order is
// passed on with generic false, so the input's symbols are settled on the way.
bool zib_default_link_order (zib_file *output, zib_link_info *info, zib_section *section,
                             zib_link_order *order)
{
  switch (order->kind) {
  case zib_link_order_indirect:
    return zib_indirect_link_order(output, info, section, order, false);
  case zib_link_order_fill:
    return zib_fill_link_order(output, info, section, order);
  case zib_link_order_data:
    if (!order->size)
      return true;
    return zib_write_section_bytes(output, section, order->u.data, order->offset, order->size);
  default:
    LINKER_ASSERT_FAIL();
    zib_record_error(zib_err_bad_operation);
    return false;
  }
}

// Writes one input section, with its relocations applied, to its place in the output section.
// generic true says that the input's symbols are already settled.
bool zib_indirect_link_order (zib_file *output, zib_link_info *info, zib_section *section,
                              zib_link_order *order, bool generic)
{
  zib_section *input_section = order->u.section;
  if (!input_section) {
    LINKER_ASSERT_FAIL();
    return false;
  }
  if (!(section->flags & ZIB_SEC_HAS_CONTENTS))
    LINKER_ASSERT_FAIL();
  // The order and the input section should agree on output section, offset and size. A mismatch is
  // reported, and the work then goes on with the order's offset and size.
  if (input_section->output_section != section || input_section->output_offset != order->offset
      || input_section->relaxed_size != order->size)
    LINKER_ASSERT_FAIL();
  if (order->size == 0)
    return true;
  zib_file *input = input_section->owner;
  // In a relocatable link the input's relocations need an array in the output section to go to.
  // Without one they would be lost, so the link is refused.
  if (info->relocatable && (input_section->flags & ZIB_SEC_RELOC) && input_section->reloc_count
      && !section->output_relocs) {
    ZIB_MESSAGE("Attempt to do relocateable link with %s input and %s output",
                input->vector->name, output->vector->name);
    zib_record_error(zib_err_wrong_format);
    return false;
  }
  if (!zib_link_read_symbols(input))
    return false;
  // Relocating uses symbol values, so symbols that nobody has settled yet are set from their link
  // entries first. The returned symbol is not needed here.
  if (!generic)
    for (uint32_t i = 0; i < input->symbol_count; i++) {
      zib_symbol *s = input->output_symbols[i];
      zib_link_hash_entry *entry;
      if (s && takes_part(s))
        settle_symbol(input, info, s, &entry);
    }
  // A section without contents has nothing to copy (and its size may be anything), and
  // contents that cannot be in the file are refused before a buffer is made for them.
  if (!(input_section->flags & ZIB_SEC_HAS_CONTENTS)) {
    zib_record_error(zib_err_no_contents);
    return false;
  }
  long file_size = zib_file_size(input);
  // A COFF section larger than its whole file cannot be real. A file size of 0 or less counts as
  // 0, so a section that claims any contents is then refused.
  if ((input_section->flags & ZIB_SEC_HAS_CONTENTS) && input->vector->format_family == zib_family_coff
      && uint64_t(input_section->size) > uint64_t(file_size > 0 ? file_size : 0)) {
    zib_record_error(zib_err_truncated);
    return false;
  }
  // order->size bytes are written out at the end, while the buffer is sized by the input section;
  // a larger order would read past the buffer.
  if (order->size > input_section->size) {
    zib_record_error(zib_err_bad_value);
    return false;
  }
  auto *buffer = static_cast<uint8_t *>(zib_heap_alloc(input_section->size ? input_section->size
                                                                          : 1));
  if (!buffer)
    return false;
  // A null result means failure. What gets written is the returned pointer, while the free below
  // goes by buffer, the block allocated here.
  uint8_t *contents = zib_get_relocated_contents(output, info, order, buffer, info->relocatable,
                                                 input->output_symbols);
  bool ok = contents && zib_write_section_bytes(output, section, contents, order->offset,
                                                order->size);
  free(buffer);
  return ok;
}
