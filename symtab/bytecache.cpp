// symtab/bytecache.cpp: the byte-string cache through which an objfile interns partial
// symbol names and whole partial symbols.  Divisions: hashing and lookup; interning;
// statistics.
#include "symtab/symtab.h"

#include <bit>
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

// A side index of every entry, so that interning costs the same however long the 4096
// chains grow; the chains stay what the statistics and byte_cache_lookup walk.
//
// The index has a hash of its own: the chains' hash mixes its bytes too little to tell
// partial symbols apart (a load of 185,000 of them met 127,000 entries of equal hash and
// length), and every such meeting compared the bytes of an entry far away in memory.
// A table the size of a large program's does not stay in the processor's caches, so:
// - a slot is 8 bytes: the tag (the hash's top 25 bits over the length) and the entry's
//   number plus one in "entries" (0: a free slot); open addressing, at most half full;
// - most strings a scan interns are new, and a filter of 4 bits a slot (two bits set
//   per entry, in one word) answers most of those before the table is read;
// - new entries wait in "entries" and go into the table PENDING_ENTRIES at a time, in
//   one tight loop whose memory accesses overlap (a lookup also checks those waiting);
// - growing rehashes from "entries" in order, never reading the old table or the bytes.
//
// Interning does not link its entries into their chains: only byte_cache_lookup and the
// statistics walk them, and each first links the entries interned since the last walk,
// in the order interned, so the chains are the same as if every entry had been put at
// the head of its bucket when it came (and interning needs no chain hash).
constexpr size_t PENDING_ENTRIES = 64;
constexpr size_t FIRST_SLOTS = 1024;

struct byte_cache_index {
  struct indexed {
    byte_cache_entry *entry;
    uint32_t position;                         // the hash's low 32 bits
    uint32_t tag;
  };
  uint64_t *slots;
  size_t mask;                                 // slot count - 1
  uint64_t *filter;                            // (slot count / 16) words
  int filter_shift;                            // 64 - log2 of the filter's words
  indexed *entries;                            // by number, in the order interned
  size_t count;                                // entries
  size_t capacity;                             // of "entries"
  size_t placed;                               // entries in the table; the rest wait
  size_t chained;                              // entries linked into their chains
};

// The index's hash of "length" bytes: 8 bytes at a time, each word multiplied in.
static uint64_t index_hash (const void *bytes, int length)
{
  constexpr uint64_t K = 0x9e3779b97f4a7c15u;
  const unsigned char *p = static_cast<const unsigned char *>(bytes);
  uint64_t h = static_cast<uint64_t>(length) * K;
  int i = 0;
  for (; i + 8 <= length; i += 8)
    {
      uint64_t word;
      std::memcpy(&word, p + i, 8);
      h = (h ^ word) * K;
      h ^= h >> 32;
    }
  if (i < length)
    {
      uint64_t word = 0;
      std::memcpy(&word, p + i, length - i);
      h = (h ^ word) * K;
    }
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9u;
  return h ^ (h >> 32);
}

// The tag a slot keeps: hash bits the position does not use, and the length, so that a
// tag that matches names an entry of exactly this length.
static uint32_t index_tag (uint64_t hash, int length)
{
  return static_cast<uint32_t>(hash >> 39) << 7 | static_cast<uint32_t>(length);
}

// The filter's word for a position and tag (from the top bits of a remix) and the two
// bits in it (from the low bits).
static uint64_t filter_key (uint32_t position, uint32_t tag)
{
  return (static_cast<uint64_t>(tag) << 32 | position) * 0xd6e8feb86659fd93u;
}

static uint64_t filter_bits (uint64_t key)
{
  return uint64_t(1) << (key & 63) | uint64_t(1) << (key >> 6 & 63);
}

static void filter_add (byte_cache_index *x, const byte_cache_index::indexed &e)
{
  uint64_t key = filter_key(e.position, e.tag);
  x->filter[key >> x->filter_shift] |= filter_bits(key);
}

// Puts entry "number" into a free slot.
static void slot_place (byte_cache_index *x, size_t number)
{
  const byte_cache_index::indexed &e = x->entries[number];
  size_t i = e.position & x->mask;
  while (x->slots[i])
    i = (i + 1) & x->mask;
  x->slots[i] = static_cast<uint64_t>(e.tag) << 32 | (number + 1);
}

// Places entries "first" up to "end", asking for the slot of an entry some places ahead
// before it is needed, so that the table's cache misses overlap.
static void slots_place (byte_cache_index *x, size_t first, size_t end)
{
  constexpr size_t AHEAD = 16;
  for (size_t n = first; n < end; n++)
    {
      if (n + AHEAD < end)
        __builtin_prefetch(&x->slots[x->entries[n + AHEAD].position & x->mask], 1);
      slot_place(x, n);
    }
}

// Gives the index a table and filter of "count" slots, with the placed entries in the
// table and every entry in the filter.
static void index_resize (byte_cache_index *x, size_t count)
{
  std::free(x->slots);
  std::free(x->filter);
  // Fresh zeroed memory: a large table comes from the system already zero.
  x->slots = static_cast<uint64_t *>(std::calloc(count, sizeof(uint64_t)));
  if (!x->slots)
    report_out_of_memory(count * sizeof(uint64_t));
  x->filter = static_cast<uint64_t *>(std::calloc(count / 16, sizeof(uint64_t)));
  if (!x->filter)
    report_out_of_memory(count / 16 * sizeof(uint64_t));
  x->mask = count - 1;
  x->filter_shift = 64 - std::countr_zero(count / 16);
  slots_place(x, 0, x->placed);
  for (size_t n = 0; n < x->count; n++)
    filter_add(x, x->entries[n]);
}

// Puts the waiting entries into the table, growing it first when it would pass half full.
static void index_place_pending (byte_cache_index *x)
{
  size_t slots = x->mask + 1;
  while (2 * x->count > slots)
    slots *= 2;
  if (slots != x->mask + 1)
    index_resize(x, slots);
  slots_place(x, x->placed, x->count);
  x->placed = x->count;
}

// Records a new entry (the index is created with the first one).
static void index_add (byte_cache *cache, byte_cache_entry *entry, uint64_t hash, int length)
{
  byte_cache_index *x = cache->index;
  if (!x)
    {
      x = static_cast<byte_cache_index *>(checked_alloc(sizeof(byte_cache_index)));
      *x = {};
      cache->index = x;
      index_resize(x, FIRST_SLOTS);
    }
  if (x->count == x->capacity)
    {
      x->capacity = x->capacity ? 2 * x->capacity : 512;
      x->entries = static_cast<byte_cache_index::indexed *>(
        checked_realloc(x->entries, x->capacity * sizeof(byte_cache_index::indexed)));
    }
  x->entries[x->count] = { entry, static_cast<uint32_t>(hash), index_tag(hash, length) };
  filter_add(x, x->entries[x->count]);
  x->count++;
  if (x->count - x->placed == PENDING_ENTRIES)
    index_place_pending(x);
}

static const void *index_find (const byte_cache *cache, const void *bytes, int length,
                               uint64_t hash)
{
  const byte_cache_index *x = cache->index;
  if (!x)
    return nullptr;
  uint32_t tag = index_tag(hash, length);
  uint64_t key = filter_key(static_cast<uint32_t>(hash), tag), bits = filter_bits(key);
  if ((x->filter[key >> x->filter_shift] & bits) != bits)
    return nullptr;
  for (size_t i = hash & x->mask; uint64_t slot = x->slots[i]; i = (i + 1) & x->mask)
    if (static_cast<uint32_t>(slot >> 32) == tag)
      {
        const byte_cache_entry *e = x->entries[static_cast<uint32_t>(slot) - 1].entry;
        if (std::memcmp(e->bytes, bytes, length) == 0)
          return e->bytes;
      }
  for (size_t n = x->placed; n < x->count; n++)
    if (x->entries[n].tag == tag && std::memcmp(x->entries[n].entry->bytes, bytes, length) == 0)
      return x->entries[n].entry->bytes;
  return nullptr;
}

void byte_cache_free (byte_cache *cache)
{
  if (cache->index)
    {
      std::free(cache->index->slots);
      std::free(cache->index->filter);
      std::free(cache->index->entries);
      std::free(cache->index);
    }
  if (cache->storage.chunk)
    arena_free_to(&cache->storage, nullptr);
  std::memset(cache, 0, sizeof *cache);
}

// ---- Hashing and lookup ---------------------------------------------------------------------

// The chains' hash: the bucket of the bytes among the 4096 of their length.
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

// Links the entries interned since the last walk into their chains, in the order they
// were interned.
static void chains_complete (byte_cache *cache)
{
  byte_cache_index *x = cache->index;
  if (!x)
    return;
  for (; x->chained < x->count; x->chained++)
    {
      byte_cache_entry *e = x->entries[x->chained].entry;
      int length = static_cast<int>(x->entries[x->chained].tag & 0x7f);
      byte_cache_entry **table = cache->tables_by_length[length];
      unsigned bucket = byte_cache_hash(e->bytes, length);
      e->next = table[bucket];
      table[bucket] = e;
    }
}

const void *byte_cache_lookup (const void *bytes, int length, unsigned bucket, byte_cache *cache)
{
  chains_complete(cache);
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
  uint64_t hash = index_hash(bytes, length);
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
  entry->next = nullptr;                       // linked by chains_complete
  index_add(cache, entry, hash, length);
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
  chains_complete(cache);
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
