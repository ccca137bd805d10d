// symtab/bytecache.cpp: the byte-string cache through which an objfile interns partial
// symbol names and whole partial symbols.  Divisions: hashing and lookup; interning;
// statistics.
#include "symtab/symtab.h"

#include <cstring>

#include "core/output.h"

// One entry: the bytes follow the link (exactly the interned length, no terminator).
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

void byte_cache_free (byte_cache *cache)
{
  if (cache->storage.chunk)
    arena_free_to(&cache->storage, nullptr);
  std::memset(cache, 0, sizeof *cache);
}

// ---- Hashing and lookup ---------------------------------------------------------------------

unsigned byte_cache_hash (const void *bytes, int length)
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
  return h & 0xfff;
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
  unsigned bucket = byte_cache_hash(bytes, length);
  if (const void *found = byte_cache_lookup(bytes, length, bucket, cache))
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
