// symtab/bytecache.cpp: the byte-string cache through which an objfile interns partial
// symbol names and whole partial symbols.  Divisions: hashing and lookup; interning;
// statistics.
#include "symtab/symtab.h"

#include <cstdlib>
#include <cstring>

#include "core/output.h"
#include "support/memory.h"

// One entry: the bytes follow the link (exactly the interned length, no terminator), so
// they are aligned as the link is: whole records are interned and used in place.
struct byte_cache_entry {
  byte_cache_entry *next;
  unsigned char bytes[];
};

// The figures the statistics print count an entry as its length plus a 4-byte link and a
// table as 4096 4-byte bucket heads, whatever this host allocates.
constexpr int TABLE_FIGURE = BYTE_CACHE_BUCKETS * 4;
constexpr int ENTRY_LINK_FIGURE = 4;

void byte_cache_begin (byte_cache *cache)
{
  std::memset(cache, 0, sizeof *cache);
  arena_begin_checked(&cache->storage);
}

// A side index of every entry by its length and full hash (open addressing, at most half
// full), so that interning costs the same however long the 4096 chains grow.  The chains
// stay what the statistics and byte_cache_lookup walk.
struct byte_cache_index {
  struct slot {
    byte_cache_entry *entry;                   // null: free
    uint32_t hash;
    int length;
  };
  slot *slots;
  size_t mask;                                 // slot count - 1
  size_t used;
};

static size_t index_start (uint32_t hash, int length, size_t mask)
{
  return (static_cast<size_t>(hash) * 0x9e3779b1u + static_cast<size_t>(length)) & mask;
}

static void index_place (byte_cache_index *x, byte_cache_entry *entry, uint32_t hash, int length)
{
  size_t i = index_start(hash, length, x->mask);
  while (x->slots[i].entry)
    i = (i + 1) & x->mask;
  x->slots[i] = {entry, hash, length};
  x->used++;
}

// Makes room for one more entry, growing (or creating) the index.
static void index_reserve (byte_cache *cache)
{
  byte_cache_index *x = cache->index;
  if (x && 2 * (x->used + 1) <= x->mask + 1)
    return;
  size_t slots = x ? 2 * (x->mask + 1) : 1024;
  auto *grown = static_cast<byte_cache_index *>(checked_alloc(sizeof(byte_cache_index)));
  grown->slots = static_cast<byte_cache_index::slot *>(checked_alloc(slots * sizeof(byte_cache_index::slot)));
  std::memset(grown->slots, 0, slots * sizeof(byte_cache_index::slot));
  grown->mask = slots - 1;
  grown->used = 0;
  if (x)
    {
      for (size_t i = 0; i <= x->mask; i++)
        if (x->slots[i].entry)
          index_place(grown, x->slots[i].entry, x->slots[i].hash, x->slots[i].length);
      std::free(x->slots);
      std::free(x);
    }
  cache->index = grown;
}

static const void *index_find (const byte_cache *cache, const void *bytes, int length,
                               uint32_t hash)
{
  const byte_cache_index *x = cache->index;
  if (!x)
    return nullptr;
  for (size_t i = index_start(hash, length, x->mask); x->slots[i].entry; i = (i + 1) & x->mask)
    {
      const byte_cache_index::slot &s = x->slots[i];
      if (s.hash == hash && s.length == length && std::memcmp(s.entry->bytes, bytes, length) == 0)
        return s.entry->bytes;
    }
  return nullptr;
}

void byte_cache_free (byte_cache *cache)
{
  if (cache->index)
    {
      std::free(cache->index->slots);
      std::free(cache->index);
    }
  if (cache->storage.chunk)
    arena_free_to(&cache->storage, nullptr);
  std::memset(cache, 0, sizeof *cache);
}

// ---- Hashing and lookup ---------------------------------------------------------------------

// The hash of the bytes before it is cut to a bucket number.
static uint32_t full_hash (const void *bytes, int length)
{
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  uint32_t h = 0;
  for (int i = 0; i < length; i++)
    {
      h += p[i] * 0x20001u;
      h ^= h >> 2;
    }
  h += static_cast<uint32_t>(length) * 0x20001u;
  h ^= h >> 2;
  return h;
}

unsigned byte_cache_hash (const void *bytes, int length)
{
  return full_hash(bytes, length) & 0xfff;
}

const void *byte_cache_lookup (const void *bytes, int length, unsigned bucket, byte_cache *cache)
{
  if (length < 0 || length >= BYTE_CACHE_MAX_LENGTH || !cache->tables_by_length[length])
    return nullptr;
  for (byte_cache_entry *e = cache->tables_by_length[length][bucket]; e; e = e->next)
    if (std::memcmp(e->bytes, bytes, length) == 0)
      return e->bytes;
  return nullptr;
}

// ---- Interning ------------------------------------------------------------------------------

const void *byte_cache_intern (const void *bytes, int length, byte_cache *cache)
{
  if (length >= BYTE_CACHE_MAX_LENGTH)
    {
      void *copy = arena_copy(&cache->storage, bytes, length);
      cache->space_used += length;
      cache->overflows++;
      return copy;
    }
  uint32_t hash = full_hash(bytes, length);
  unsigned bucket = hash & 0xfff;
  if (const void *found = index_find(cache, bytes, length, hash))
    {
      cache->space_saved += length;
      cache->hits++;
      return found;
    }
  cache->misses++;
  byte_cache_entry **&table = cache->tables_by_length[length];
  if (!table)
    {
      size_t size = sizeof(byte_cache_entry *) * BYTE_CACHE_BUCKETS;
      table = static_cast<byte_cache_entry **>(arena_alloc(&cache->storage, size));
      std::memset(table, 0, size);
      cache->space_used += TABLE_FIGURE;
    }
  auto *entry = static_cast<byte_cache_entry *>(
    arena_alloc(&cache->storage, sizeof(byte_cache_entry) + length));
  cache->space_used += length + ENTRY_LINK_FIGURE;
  if (length > 0)
    std::memcpy(entry->bytes, bytes, length);
  entry->next = table[bucket];
  table[bucket] = entry;
  index_reserve(cache);
  index_place(cache->index, entry, hash, length);
  return entry->bytes;
}

// ---- Statistics -----------------------------------------------------------------------------

// Prints "FORMAT\n" with "value", or "(not applicable)\n" when "applicable" is false.
static void print_figure_or_na (bool applicable, const char *format, int value)
{
  if (applicable)
    paged_printf(format, value);
  else
    paged_printf("(not applicable)\n");
}

void byte_cache_print_statistics (byte_cache *cache, const char *title)
{
  int tables = 0, used_buckets = 0, entries = 0;
  int longest = 0, longest_length = 0, longest_bucket = 0;
  for (int length = 0; length < BYTE_CACHE_MAX_LENGTH; length++)
    {
      byte_cache_entry **table = cache->tables_by_length[length];
      if (!table)
        continue;
      tables++;
      for (int bucket = 0; bucket < BYTE_CACHE_BUCKETS; bucket++)
        {
          int chain = 0;
          for (byte_cache_entry *e = table[bucket]; e; e = e->next)
            chain++;
          if (chain == 0)
            continue;
          used_buckets++;
          entries += chain;
          if (chain > longest)
            {
              longest = chain;
              longest_length = length;
              longest_bucket = bucket;
            }
        }
    }

  int lookups = cache->hits + cache->misses;
  paged_printf("  Cached '%s' statistics:\n", title);
  paged_printf("    Cache hits: %d\n", cache->hits);
  paged_printf("    Cache misses: %d\n", cache->misses);
  paged_printf("    Cache hit ratio: ");
  print_figure_or_na(lookups > 0, "%d%%\n",
                     lookups > 0 ? static_cast<int>(cache->hits * 100LL / lookups) : 0);
  paged_printf("    Space used for caching: %d\n", cache->space_used);
  paged_printf("    Space saved by cache hits: %d\n", cache->space_saved);
  paged_printf("    Number of bcache overflows: %d\n", cache->overflows);
  paged_printf("    Number of index buckets used: %d\n", tables);
  paged_printf("    Number of hash table buckets used: %d\n", used_buckets);
  paged_printf("    Number of chained items: %d\n", entries);
  paged_printf("    Average hash table population: ");
  print_figure_or_na(tables > 0, "%d%%\n",
                     tables > 0 ? static_cast<int>(used_buckets * 100LL / (tables * BYTE_CACHE_BUCKETS)) : 0);
  paged_printf("    Average chain length ");
  print_figure_or_na(used_buckets > 0, "%d\n", used_buckets > 0 ? entries / used_buckets : 0);
  paged_printf("    Maximum chain length %d at %d:%d\n", longest, longest_length, longest_bucket);
}
