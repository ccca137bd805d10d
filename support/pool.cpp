// support/pool.cpp: the object-file library's memory pool (see pool.h).
#include "support/pool.h"

#include <cstdint>
#include <cstdlib>

// The header of every block on a pool's list.  "saved" is null for a chunk and, for a
// large block, the pool's next free byte when the block was requested.
struct alignas(std::max_align_t) pool_block_header {
  pool_block_header *previous;
  char *saved;
};
static_assert(sizeof(pool_block_header) <= pool_header_size);

static char *block_contents (pool_block_header *block)
{
  return reinterpret_cast<char *>(block) + pool_header_size;
}

static char *chunk_end (pool_block_header *chunk)
{
  return reinterpret_cast<char *>(chunk) + pool_chunk_size;
}

static bool is_chunk (const pool_block_header *block) { return block->saved == nullptr; }

static size_t round_up (size_t size)
{
  return (size + pool_alignment - 1) & ~(pool_alignment - 1);
}

static pool_block_header *new_chunk (pool_block_header *previous)
{
  auto *chunk = static_cast<pool_block_header *>(std::malloc(pool_chunk_size));
  if (!chunk)
    return nullptr;
  chunk->previous = previous;
  chunk->saved = nullptr;
  return chunk;
}

static void make_current (block_pool *pool, pool_block_header *chunk, char *next_free)
{
  pool->next_free = next_free;
  pool->bytes_left = static_cast<size_t>(chunk_end(chunk) - next_free);
}

block_pool *pool_create ()
{
  auto *pool = static_cast<block_pool *>(std::malloc(sizeof(block_pool)));
  if (!pool)
    return nullptr;
  pool_block_header *chunk = new_chunk(nullptr);
  if (!chunk) {
    std::free(pool);
    return nullptr;
  }
  pool->blocks = chunk;
  make_current(pool, chunk, block_contents(chunk));
  return pool;
}

void *pool_alloc (block_pool *pool, size_t size)
{
  if (size > SIZE_MAX / 2)
    return nullptr;   // no heap has that much; also keeps the sums below from wrapping
  size = round_up(size == 0 ? 1 : size);
  if (size <= pool->bytes_left) {
    char *block = pool->next_free;
    pool->next_free += size;
    pool->bytes_left -= size;
    return block;
  }
  if (size > pool_large_request) {
    auto *large = static_cast<pool_block_header *>(std::malloc(size + pool_header_size));
    if (!large)
      return nullptr;
    large->previous = pool->blocks;
    large->saved = pool->next_free;
    pool->blocks = large;
    return block_contents(large);
  }
  pool_block_header *chunk = new_chunk(pool->blocks);
  if (!chunk)
    return nullptr;
  pool->blocks = chunk;
  char *block = block_contents(chunk);
  make_current(pool, chunk, block + size);
  return block;
}

// Frees the list entries from "from" up to but not including "stop".
static void free_entries (pool_block_header *from, pool_block_header *stop)
{
  while (from != stop) {
    pool_block_header *previous = from->previous;
    std::free(from);
    from = previous;
  }
}

static pool_block_header *first_chunk_from (pool_block_header *block)
{
  while (block && !is_chunk(block))
    block = block->previous;
  return block;
}

void pool_free_to (block_pool *pool, void *address)
{
  char *block = static_cast<char *>(address);
  pool_block_header *last_chunk_passed = nullptr;
  pool_block_header *entry = pool->blocks;
  for (; entry; entry = entry->previous) {
    char *start = reinterpret_cast<char *>(entry);
    if (is_chunk(entry)) {
      // Compare as integers: the block may belong to no chunk at all.
      auto b = reinterpret_cast<uintptr_t>(block);
      if (b > reinterpret_cast<uintptr_t>(start) && b < reinterpret_cast<uintptr_t>(chunk_end(entry)))
        break;
      last_chunk_passed = entry;
    } else if (block == block_contents(entry)) {
      break;
    }
  }
  if (!entry)
    std::abort();   // not a block of this pool: an internal error

  if (!is_chunk(entry)) {
    // A large block: it and everything newer go; the pool continues where it stood
    // when the block was requested.
    char *saved = entry->saved;
    pool_block_header *rest = entry->previous;
    free_entries(pool->blocks, rest);
    pool->blocks = rest;
    pool_block_header *chunk = first_chunk_from(rest);
    make_current(pool, chunk, saved);
    return;
  }

  // Inside a chunk: the newer chunks go with the large blocks between them; of the large
  // blocks requested while this chunk was current, those requested before the block stay.
  pool_block_header *after = pool->blocks;
  if (last_chunk_passed) {
    after = last_chunk_passed->previous;
    free_entries(pool->blocks, after);
  }
  pool_block_header *newest_kept = nullptr;
  pool_block_header **link = &newest_kept;
  for (pool_block_header *large = after; large != entry;) {
    pool_block_header *previous = large->previous;
    if (reinterpret_cast<uintptr_t>(large->saved) <= reinterpret_cast<uintptr_t>(block)) {
      *link = large;
      link = &large->previous;
    } else {
      std::free(large);
    }
    large = previous;
  }
  *link = entry;
  pool->blocks = newest_kept;
  make_current(pool, entry, block);
}

void pool_destroy (block_pool *pool)
{
  if (!pool)
    return;
  free_entries(pool->blocks, nullptr);
  std::free(pool);
}
