// driver/arena.h: the growing-object arena of the compiler drivers (the coverage tool
// carries it too).
//
// An arena hands out memory from big chunks.  One object at a time is "growing": bytes are
// appended at the free pointer and, when the chunk is full, the object moves to a new chunk
// that is big enough.  Finishing the object fixes its address and starts the next object
// at the next aligned byte.  Nothing is freed one object at a time; the drivers keep their
// arenas until they exit.
//
// Chunk layout: a header (the chunk's limit, the previous chunk) followed by the contents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace marl {

struct arena_chunk {
  char *limit;                    // one past the chunk's last byte
  arena_chunk *previous;          // the chunk allocated before this one, or null
};

// Flag bits of arena::flags.
enum : std::uint8_t {
  ARENA_ALLOC_TAKES_ARG   = 1,    // allocator and releaser get extra_arg first
  ARENA_MAYBE_EMPTY_OBJECT = 2,   // a finished empty object may sit at the chunk's start
  ARENA_ALLOC_FAILED      = 4,    // an allocation failed
};

struct arena {
  std::uint32_t chunk_size;       // default size of a new chunk, in bytes
  arena_chunk *chunk;             // the current chunk
  char *object_base;              // start of the object being grown
  char *next_free;                // where the next byte of the object goes
  char *chunk_limit;              // end of the current chunk
  std::intptr_t scratch;          // work word of the callers' inline operations
  std::uint32_t alignment_mask;   // alignment - 1; finished objects start aligned
  union {
    void *(*plain) (std::size_t);
    void *(*with_arg) (void *, std::size_t);
  } chunk_alloc;                  // gets a chunk; may return null (failure handler runs)
  union {
    void (*plain) (void *);
    void (*with_arg) (void *, void *);
  } chunk_free;                   // releases a chunk
  void *extra_arg;                // first argument of both when ARENA_ALLOC_TAKES_ARG
  std::uint8_t flags;             // ARENA_* bits
};

// The routine called when a chunk cannot be had; initially arena_fail_exit.  It must not
// return.
extern void (*arena_fail_handler) ();
// The exit status of arena_fail_exit; initially 1.
extern int arena_fail_status;

// Sets up "a" with a first chunk.  A chunk size of 0 means 4072 bytes, an alignment of 0
// means 4.  Returns 1.
int arena_begin (arena *a, std::size_t chunk_size, std::size_t alignment,
                 void *(*allocator) (std::size_t), void (*releaser) (void *));
// The same, the allocator and releaser receiving "extra" as their first argument.
int arena_begin_with_arg (arena *a, std::size_t chunk_size, std::size_t alignment,
                          void *(*allocator) (void *, std::size_t),
                          void (*releaser) (void *, void *), void *extra);

// Moves the growing object into a new chunk with room for "extra_length" more bytes.
void arena_new_chunk (arena *a, std::size_t extra_length);

// Writes "memory exhausted\n" to the error stream and exits with arena_fail_status.
[[noreturn]] void arena_fail_exit ();

// Frees every object allocated after "object" (which must come from "a"), and "object"
// itself; null frees everything.  The arena stays usable.
void arena_free (arena *a, void *object);

// The bytes of all chunks of "a" (headers included).
std::size_t arena_memory_used (const arena *a);

// The standard arena of the drivers: default sizes, driver_alloc and free.
void arena_begin_driver (arena *a);

// ---- inline operations of the callers -------------------------------------------------

// Appends "n" bytes to the growing object.
inline void arena_grow (arena *a, const void *bytes, std::size_t n)
{
  if (static_cast<std::size_t>(a->chunk_limit - a->next_free) < n)
    arena_new_chunk(a, n);
  if (n)
    std::memcpy(a->next_free, bytes, n);
  a->next_free += n;
}

// Appends one byte to the growing object.
inline void arena_grow1 (arena *a, char c)
{
  if (a->next_free + 1 > a->chunk_limit)
    arena_new_chunk(a, 1);
  *a->next_free++ = c;
}

// Bytes in the growing object so far, and where it starts now (it may still move).
inline std::size_t arena_object_size (const arena *a)
{
  return static_cast<std::size_t>(a->next_free - a->object_base);
}
inline char *arena_object_base (const arena *a) { return a->object_base; }

// Finishes the growing object and returns it; the next object starts aligned.
inline void *arena_finish (arena *a)
{
  if (a->next_free == a->object_base)
    a->flags |= ARENA_MAYBE_EMPTY_OBJECT;
  void *object = a->object_base;
  std::size_t pad = static_cast<std::size_t>(-reinterpret_cast<std::uintptr_t>(a->next_free))
                    & a->alignment_mask;
  if (pad > static_cast<std::size_t>(a->chunk_limit - a->next_free))
    a->next_free = a->chunk_limit;
  else
    a->next_free += pad;
  a->object_base = a->next_free;
  return object;
}

}  // namespace marl
