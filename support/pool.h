// support/pool.h: the object-file library's memory pool.
//
// A block_pool is a stack-like allocator: every open object file (and every link hash
// table) takes its memory from one, and gives it back only to a mark (pool_free_to) or
// all at once (pool_destroy).  Memory comes from fixed chunks; a request too large to be
// worth a chunk gets a block of its own that is linked in beside the chunks.
//
// The list of blocks runs newest first.  Each block starts with a two-word header
// {previous block, saved position}: the saved position is 0 for a chunk and, for a large
// block, the pool's next free byte at the time of the request, so that releasing to a
// mark can tell which large blocks were requested before the mark.
//
// Blocks are aligned to alignof(std::max_align_t): the pool holds records with pointers
// and wider numbers, which this 64-bit host must not see misaligned.
#pragma once

#include <cstddef>

struct pool_block_header;

struct block_pool {
  char *next_free;                 // first free byte of the current chunk
  size_t bytes_left;               // bytes left in the current chunk
  pool_block_header *blocks;       // newest block first
};

// Sizes of the pool's pieces, for tests and for callers that size requests to fit.
constexpr size_t pool_alignment = alignof(std::max_align_t);
constexpr size_t pool_chunk_size = 4064;                    // heap bytes per chunk
constexpr size_t pool_header_size =                        // two words, kept aligned
  (2 * sizeof(void *) + pool_alignment - 1) / pool_alignment * pool_alignment;
constexpr size_t pool_chunk_usable = pool_chunk_size - pool_header_size;
constexpr size_t pool_large_request = 511;                  // above this: a block of its own

// Makes a pool with its first chunk.  Null when the heap has no room (nothing is left
// allocated then).
block_pool *pool_create ();

// Returns "size" bytes (0 counts as 1; rounded up to the pool's alignment) from "pool",
// or null when the heap has no room.  The memory lives until pool_free_to releases it or
// the pool is destroyed.
void *pool_alloc (block_pool *pool, size_t size);

// Releases "block" and everything allocated from "pool" after it; the pool goes on from
// there.  "block" must be an address pool_alloc returned (and not yet released): anything
// else is an internal error that aborts the program.
void pool_free_to (block_pool *pool, void *block);

// Frees every block of "pool" and the pool record.  A null pool is ignored.
void pool_destroy (block_pool *pool);
