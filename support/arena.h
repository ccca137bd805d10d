// support/arena.h: the growing-object arena.
//
// An arena hands out memory from a chain of chunks and frees it only back to a mark
// (arena_free_to) or all at once.  Besides fixed-size allocations it builds one object
// at a time: bytes are appended to the "growing object" (arena_grow and friends), which
// moves to a bigger chunk when it outgrows the current one, and arena_finish closes it
// and returns its final address.  Objfiles keep their symbols, types and names here.
//
// The grow, finish and alloc steps are inline: a bounds check against chunk_limit, a copy
// and an add; only a full chunk calls arena_new_chunk.
//
// Objects are aligned to alignof(std::max_align_t) by default: the arena holds records
// with pointers and wide numbers, which this 64-bit host must not see misaligned.
#pragma once

#include <cstddef>
#include <cstring>

struct arena_chunk {
  char *limit;                     // address of the chunk's end
  arena_chunk *previous;           // the chunk before it, or null
  // The contents follow, from arena_chunk_contents().
};

enum : unsigned {
  arena_flag_extra_argument = 0x1, // the allocator and releaser take extra_argument first
  arena_flag_maybe_empty    = 0x2, // the current object may be empty: do not free its
                                   // chunk just because the object began at its start
  arena_flag_alloc_failed   = 0x4, // the last chunk allocation failed
};

using arena_alloc_fn = void *(*) (size_t size);
using arena_free_fn = void (*) (void *block);
using arena_alloc_arg_fn = void *(*) (void *extra, size_t size);
using arena_free_arg_fn = void (*) (void *extra, void *block);

struct arena {
  size_t chunk_size;               // preferred size of a new chunk (4072 when 0 is given)
  arena_chunk *chunk;              // the current (newest) chunk
  char *object_base;               // start of the object being built
  char *next_free;                 // first free byte: the end of the growing object
  char *chunk_limit;               // end of the current chunk
  size_t scratch;                  // a word for the inline steps
  size_t alignment_mask;           // alignment - 1
  union {
    arena_alloc_fn plain;
    arena_alloc_arg_fn with_argument;
  } chunk_alloc;                   // the chunk allocator (null result: failure)
  union {
    arena_free_fn plain;
    arena_free_arg_fn with_argument;
  } chunk_free;                    // the chunk releaser
  void *extra_argument;            // passed first when arena_flag_extra_argument is set
  unsigned flags;                  // arena_flag_*
};

constexpr size_t arena_default_chunk_size = 4072;
constexpr size_t arena_default_alignment = alignof(std::max_align_t);

// Where a chunk's contents start (after its header, kept aligned).
constexpr size_t arena_chunk_header_size =
  (sizeof(arena_chunk) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);
inline char *arena_chunk_contents (arena_chunk *chunk)
{
  return reinterpret_cast<char *>(chunk) + arena_chunk_header_size;
}

// Begins "a" with its first chunk.  A chunk size of 0 means 4072, an alignment of 0 the
// default alignment (a power of two is expected).  Returns 1, or 0 with
// arena_flag_alloc_failed set when the first chunk cannot be allocated.
int arena_begin (arena *a, size_t chunk_size, size_t alignment, arena_alloc_fn alloc, arena_free_fn release);
int arena_begin_with_arg (arena *a, size_t chunk_size, size_t alignment, arena_alloc_arg_fn alloc,
                          arena_free_arg_fn release, void *extra_argument);

// Begins "a" the way every arena of the debugger is begun: default chunk size and
// alignment, checked_alloc (out of memory ends the program) and free.
void arena_begin_checked (arena *a);

// Makes room for "length" more bytes of the growing object: moves it to a new chunk.
// On allocation failure sets arena_flag_alloc_failed and changes nothing else.
void arena_new_chunk (arena *a, size_t length);

// Frees "object" and everything allocated after it; the next object starts there.
// Null frees the whole arena (it may be begun again).  An address that is not in the
// arena aborts the program.
void arena_free_to (arena *a, void *object);
void arena_free_to_twin (arena *a, void *object);

// 1 when "address" lies in one of the arena's chunks, else 0.
int arena_contains (const arena *a, const void *address);

// The sum of the sizes of the arena's chunks.
size_t arena_bytes_used (const arena *a);

/* ---- The inline object steps ---------------------------------------------------------- */

// Start and current size of the growing object.
inline void *arena_object_base (const arena *a) { return a->object_base; }
inline size_t arena_object_size (const arena *a) { return static_cast<size_t>(a->next_free - a->object_base); }
inline size_t arena_room (const arena *a) { return static_cast<size_t>(a->chunk_limit - a->next_free); }

// Appends "length" bytes of "data" to the growing object.
inline void arena_grow (arena *a, const void *data, size_t length)
{
  if (arena_room(a) < length)
    arena_new_chunk(a, length);
  if (a->flags & arena_flag_alloc_failed)
    return;
  if (length > 0)
    std::memcpy(a->next_free, data, length);
  a->next_free += length;
}

// Appends "length" bytes of "data" and a terminating zero.
inline void arena_grow0 (arena *a, const void *data, size_t length)
{
  if (arena_room(a) < length + 1)
    arena_new_chunk(a, length + 1);
  if (a->flags & arena_flag_alloc_failed)
    return;
  if (length > 0)
    std::memcpy(a->next_free, data, length);
  a->next_free[length] = 0;
  a->next_free += length + 1;
}

// Appends one byte.
inline void arena_grow1 (arena *a, char c)
{
  if (arena_room(a) < 1)
    arena_new_chunk(a, 1);
  if (a->flags & arena_flag_alloc_failed)
    return;
  *a->next_free++ = c;
}

// Appends "length" uninitialised bytes.
inline void arena_blank (arena *a, size_t length)
{
  if (arena_room(a) < length)
    arena_new_chunk(a, length);
  if (a->flags & arena_flag_alloc_failed)
    return;
  a->next_free += length;
}

// Cuts the growing object back to its first "size" bytes (no more than it holds).
inline void arena_shrink_object (arena *a, size_t size)
{
  if (size < arena_object_size(a))
    a->next_free = a->object_base + size;
}
// Closes the growing object and returns its start (null when the last chunk allocation
// failed).  The next object starts at the next aligned address.
inline void *arena_finish (arena *a)
{
  if (a->flags & arena_flag_alloc_failed)
    return nullptr;
  char *object = a->object_base;
  if (a->next_free == object)
    a->flags |= arena_flag_maybe_empty;
  // Round the address itself up, but never beyond the chunk.
  size_t address = reinterpret_cast<size_t>(a->next_free);
  size_t aligned = (address + a->alignment_mask) & ~a->alignment_mask;
  size_t limit = reinterpret_cast<size_t>(a->chunk_limit);
  a->next_free = reinterpret_cast<char *>(aligned > limit ? limit : aligned);
  a->object_base = a->next_free;
  return object;
}

// "length" bytes as an object of their own (the growing object must be empty).
inline void *arena_alloc (arena *a, size_t length)
{
  arena_blank(a, length);
  return arena_finish(a);
}

// A copy of "length" bytes as an object of its own.
inline void *arena_copy (arena *a, const void *data, size_t length)
{
  arena_grow(a, data, length);
  return arena_finish(a);
}

// A copy of "length" bytes and a terminating zero, as a string of its own.
inline char *arena_copy_string (arena *a, const char *text, size_t length)
{
  arena_grow0(a, text, length);
  return static_cast<char *>(arena_finish(a));
}
inline char *arena_copy_string (arena *a, const char *text)
{
  return arena_copy_string(a, text, std::strlen(text));
}
