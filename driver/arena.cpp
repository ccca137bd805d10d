// driver/arena.cpp: the growing-object arena (see arena.h).
#include "driver/arena.h"

#include <cstdio>
#include <cstdlib>

#include "driver/messages.h"

namespace marl {

void (*arena_fail_handler) () = arena_fail_exit;
int arena_fail_status = 1;

static const std::size_t ARENA_DEFAULT_CHUNK = 4072;
static const std::size_t ARENA_DEFAULT_ALIGNMENT = 4;

static char *chunk_contents (arena_chunk *chunk)
{
  return reinterpret_cast<char *>(chunk) + sizeof(arena_chunk);
}

// Gets a chunk of "size" bytes through the arena's allocator; a null answer runs the
// failure handler, which does not return.
static arena_chunk *arena_get_chunk (arena *a, std::size_t size)
{
  void *block = (a->flags & ARENA_ALLOC_TAKES_ARG) ? a->chunk_alloc.with_arg(a->extra_arg, size)
                                                   : a->chunk_alloc.plain(size);
  if (!block) {
    a->flags |= ARENA_ALLOC_FAILED;
    arena_fail_handler();
    std::abort();   // a failure handler must not return
  }
  return static_cast<arena_chunk *>(block);
}

static void arena_put_chunk (arena *a, arena_chunk *chunk)
{
  if (a->flags & ARENA_ALLOC_TAKES_ARG)
    a->chunk_free.with_arg(a->extra_arg, chunk);
  else
    a->chunk_free.plain(chunk);
}

// The part common to both arena_begin forms, once the allocator is stored.
static void arena_start (arena *a, std::size_t chunk_size, std::size_t alignment)
{
  if (chunk_size == 0)
    chunk_size = ARENA_DEFAULT_CHUNK;
  if (alignment == 0)
    alignment = ARENA_DEFAULT_ALIGNMENT;
  if (chunk_size < sizeof(arena_chunk) + alignment)
    chunk_size = sizeof(arena_chunk) + alignment;
  a->chunk_size = static_cast<std::uint32_t>(chunk_size);
  a->alignment_mask = static_cast<std::uint32_t>(alignment - 1);
  a->scratch = 0;
  a->flags &= static_cast<std::uint8_t>(~(ARENA_MAYBE_EMPTY_OBJECT | ARENA_ALLOC_FAILED));
  arena_chunk *chunk = arena_get_chunk(a, chunk_size);
  a->chunk = chunk;
  a->object_base = a->next_free = chunk_contents(chunk);
  a->chunk_limit = chunk->limit = reinterpret_cast<char *>(chunk) + chunk_size;
  chunk->previous = nullptr;
}

int arena_begin (arena *a, std::size_t chunk_size, std::size_t alignment,
                 void *(*allocator) (std::size_t), void (*releaser) (void *))
{
  a->chunk_alloc.plain = allocator;
  a->chunk_free.plain = releaser;
  a->extra_arg = nullptr;
  a->flags = 0;
  arena_start(a, chunk_size, alignment);
  return 1;
}

int arena_begin_with_arg (arena *a, std::size_t chunk_size, std::size_t alignment,
                          void *(*allocator) (void *, std::size_t),
                          void (*releaser) (void *, void *), void *extra)
{
  a->chunk_alloc.with_arg = allocator;
  a->chunk_free.with_arg = releaser;
  a->extra_arg = extra;
  a->flags = ARENA_ALLOC_TAKES_ARG;
  arena_start(a, chunk_size, alignment);
  return 1;
}

// The new chunk gets the object plus an eighth of it, the extra length and 100 bytes of
// slack, and at least the arena's chunk size.  When the object was alone in the old chunk
// (it starts at the contents and no empty object was finished there), the old chunk held
// nothing else and is released.
void arena_new_chunk (arena *a, std::size_t extra_length)
{
  std::size_t object_size = arena_object_size(a);
  std::size_t new_size = sizeof(arena_chunk) + object_size + (object_size >> 3) + extra_length + 100;
  if (new_size < a->chunk_size)
    new_size = a->chunk_size;
  arena_chunk *old_chunk = a->chunk;
  arena_chunk *chunk = arena_get_chunk(a, new_size);
  chunk->previous = old_chunk;
  chunk->limit = reinterpret_cast<char *>(chunk) + new_size;
  char *contents = chunk_contents(chunk);
  if (object_size)
    std::memcpy(contents, a->object_base, object_size);
  if (a->object_base == chunk_contents(old_chunk) && !(a->flags & ARENA_MAYBE_EMPTY_OBJECT)) {
    chunk->previous = old_chunk->previous;
    arena_put_chunk(a, old_chunk);
  }
  a->chunk = chunk;
  a->chunk_limit = chunk->limit;
  a->object_base = contents;
  a->next_free = contents + object_size;
  a->flags &= static_cast<std::uint8_t>(~ARENA_MAYBE_EMPTY_OBJECT);
}

void arena_fail_exit ()
{
  std::fputs("memory exhausted\n", stderr);
  std::exit(arena_fail_status);
}

// True when "object" lies in "chunk" (its contents or its end).
static bool chunk_holds (arena_chunk *chunk, const char *object)
{
  return object > reinterpret_cast<char *>(chunk) && object <= chunk->limit;
}

void arena_free (arena *a, void *object)
{
  char *target = static_cast<char *>(object);
  arena_chunk *chunk = a->chunk;
  while (chunk && !(target && chunk_holds(chunk, target))) {
    arena_chunk *previous = chunk->previous;
    if (!previous && !target)
      break;   // freeing everything keeps the first chunk for reuse
    arena_put_chunk(a, chunk);
    chunk = previous;
    a->flags |= ARENA_MAYBE_EMPTY_OBJECT;
  }
  if (!chunk)
    std::abort();   // the object was not in this arena
  a->chunk = chunk;
  a->chunk_limit = chunk->limit;
  a->object_base = a->next_free = target ? target : chunk_contents(chunk);
}

std::size_t arena_memory_used (const arena *a)
{
  std::size_t total = 0;
  for (const arena_chunk *chunk = a->chunk; chunk; chunk = chunk->previous)
    total += static_cast<std::size_t>(chunk->limit - reinterpret_cast<const char *>(chunk));
  return total;
}

void arena_begin_driver (arena *a)
{
  arena_begin(a, 0, 0, driver_alloc, std::free);
}

}  // namespace marl
