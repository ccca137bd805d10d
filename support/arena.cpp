// support/arena.cpp: chunk management of the growing-object arena (see arena.h).
#include "support/arena.h"

#include <cstdlib>

#include "support/memory.h"

// Keeps an arena's memory as a chain of chunks, newest first, linked through their previous
// pointers. The begin functions store the allocator and flags, then share one routine that makes
// the first chunk. When the inline steps run out of room, the growing object is copied to a new
// chunk at the head of the chain, while finished objects stay where they are. Freeing to a mark
// walks the chain the other way, releasing chunks until it reaches the one that holds the mark.
static void *call_alloc (arena *a, size_t size)
{
  if (a->flags & arena_flag_extra_argument)
    return a->chunk_alloc.with_argument(a->extra_argument, size);
  return a->chunk_alloc.plain(size);
}

static void call_free (arena *a, void *block)
{
  if (a->flags & arena_flag_extra_argument)
    a->chunk_free.with_argument(a->extra_argument, block);
  else
    a->chunk_free.plain(block);
}

// Sets the fields every begin shares and allocates the first chunk.
static int begin_common (arena *a, size_t chunk_size, size_t alignment)
{
  a->chunk_size = chunk_size ? chunk_size : arena_default_chunk_size;
  // Leaves at least one byte of contents after the header, however small the requested size.
  if (a->chunk_size < arena_chunk_header_size + 1)
    a->chunk_size = arena_chunk_header_size + 1;
  // Alignment 16 gives mask 15, with which arena_finish rounds 0x1001 up to 0x1010.
  a->alignment_mask = (alignment ? alignment : arena_default_alignment) - 1;
  a->scratch = 0;
  a->chunk = nullptr;
  a->object_base = a->next_free = a->chunk_limit = nullptr;

  auto *chunk = static_cast<arena_chunk *>(call_alloc(a, a->chunk_size));
  if (!chunk) {
    a->flags |= arena_flag_alloc_failed;
    return 0;
  }
  chunk->previous = nullptr;
  chunk->limit = reinterpret_cast<char *>(chunk) + a->chunk_size;
  a->chunk = chunk;
  a->chunk_limit = chunk->limit;
  a->object_base = a->next_free = arena_chunk_contents(chunk);
  a->flags &= ~arena_flag_maybe_empty;
  return 1;
}

int arena_begin (arena *a, size_t chunk_size, size_t alignment, arena_alloc_fn alloc, arena_free_fn release)
{
  a->chunk_alloc.plain = alloc;
  a->chunk_free.plain = release;
  a->extra_argument = nullptr;
  // Must be set before begin_common, whose call_alloc reads the flags to pick the union member.
  a->flags = 0;
  return begin_common(a, chunk_size, alignment);
}

int arena_begin_with_arg (arena *a, size_t chunk_size, size_t alignment, arena_alloc_arg_fn alloc,
                          arena_free_arg_fn release, void *extra_argument)
{
  a->chunk_alloc.with_argument = alloc;
  a->chunk_free.with_argument = release;
  a->extra_argument = extra_argument;
  a->flags = arena_flag_extra_argument;
  return begin_common(a, chunk_size, alignment);
}

void arena_begin_checked (arena *a)
{
  arena_begin(a, 0, 0, checked_alloc, std::free);
}

void arena_new_chunk (arena *a, size_t length)
{
  size_t size = arena_object_size(a);
  // Room for the object, the new bytes and an eighth more for growth; the 100 bytes of
  // slack cover the chunk header.
  size_t want = size + size / 8 + length + 100;
  if (want < size || want < length) {   // wrapped around: no heap has that much
    a->flags |= arena_flag_alloc_failed;
    return;
  }
  // A 800-byte object growing by 50 wants 800 + 100 + 50 + 100 = 1050 bytes, so it still gets a
  // default chunk of 4072.
  if (want < a->chunk_size)
    want = a->chunk_size;
  auto *chunk = static_cast<arena_chunk *>(call_alloc(a, want));
  if (!chunk) {
    a->flags |= arena_flag_alloc_failed;
    return;
  }
  // The inline steps append nothing while this flag is set, so a successful allocation has to
  // clear it.
  a->flags &= ~arena_flag_alloc_failed;
  arena_chunk *old = a->chunk;
  chunk->previous = old;
  chunk->limit = reinterpret_cast<char *>(chunk) + want;
  char *contents = arena_chunk_contents(chunk);
  if (size > 0)
    std::memcpy(contents, a->object_base, size);
  // The old chunk held nothing but this object: let it go.
  if (old && a->object_base == arena_chunk_contents(old) && !(a->flags & arena_flag_maybe_empty)) {
    // Unlinks the old chunk before its release. With maybe_empty set it is kept, since a finished
    // zero-length object may share the start address and its pointer must stay valid.
    chunk->previous = old->previous;
    call_free(a, old);
  }
  a->chunk = chunk;
  a->chunk_limit = chunk->limit;
  a->object_base = contents;
  a->next_free = contents + size;
  a->flags &= ~arena_flag_maybe_empty;
}

// True when "address" lies in "chunk": after its start and not beyond its limit.
static bool chunk_holds (const arena_chunk *chunk, const void *address)
{
  auto p = reinterpret_cast<size_t>(address);
  // The limit counts as inside because an empty object can sit at the very end of a full chunk.
  // The chunk's own start does not, so an adjoining chunk cannot claim that address.
  return p > reinterpret_cast<size_t>(chunk) && p <= reinterpret_cast<size_t>(chunk->limit);
}

void arena_free_to (arena *a, void *object)
{
  arena_chunk *chunk = a->chunk;
  while (chunk && !chunk_holds(chunk, object)) {
    arena_chunk *previous = chunk->previous;
    call_free(a, chunk);
    chunk = previous;
    // The chunk reached next may hold an empty object at its start, so arena_new_chunk must not
    // release it on the address test alone.
    a->flags |= arena_flag_maybe_empty;
  }
  a->chunk = chunk;
  if (chunk) {
    a->object_base = a->next_free = static_cast<char *>(object);
    a->chunk_limit = chunk->limit;
    return;
  }
  a->object_base = a->next_free = a->chunk_limit = nullptr;
  // Null matches no chunk, so the loop has released them all and this is the normal end.
  if (object)
    std::abort();   // the object was not in this arena
}

void arena_free_to_twin (arena *a, void *object) { arena_free_to(a, object); }

int arena_contains (const arena *a, const void *address)
{
  for (const arena_chunk *chunk = a->chunk; chunk; chunk = chunk->previous)
    if (chunk_holds(chunk, address))
      return 1;
  return 0;
}

size_t arena_bytes_used (const arena *a)
{
  // Counts whole chunks, headers and unused tails included: chunks of 4072 and 5000 bytes give
  // 9072.
  size_t total = 0;
  for (const arena_chunk *chunk = a->chunk; chunk; chunk = chunk->previous)
    total += static_cast<size_t>(chunk->limit - reinterpret_cast<const char *>(chunk));
  return total;
}
