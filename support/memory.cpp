// support/memory.cpp: checked allocation and the out-of-memory exit (see memory.h).
#include "support/memory.h"

#include <cstdio>
#include <cstdlib>

// Layers allocation: the checked calls pass a null region to the region calls, which go through
// the raw calls to the C library or to substituted functions. A null from the raw layer for a
// nonzero size ends in report_out_of_memory. That routine reads the handler and program name kept
// in the statics here.
static out_of_memory_handler oom_handler = nullptr;
static const char *oom_program_name = "vorn";
static void *(*raw_alloc) (size_t) = nullptr;
static void *(*raw_realloc) (void *, size_t) = nullptr;

void set_out_of_memory_handler (out_of_memory_handler handler) { oom_handler = handler; }

void set_out_of_memory_program_name (const char *name) { oom_program_name = name ? name : "vorn"; }

void memory_set_raw_allocator_for_test (void *(*alloc) (size_t), void *(*realloc) (void *, size_t))
{
  raw_alloc = alloc;
  raw_realloc = realloc;
}

void report_out_of_memory (size_t size)
{
  // Built on the stack, because the heap may have nothing left.
  char message[100];
  if (size > 0)
    std::snprintf(message, sizeof message, "virtual memory exhausted: can't allocate %ld bytes.",
                  static_cast<long>(size));
  else
    std::snprintf(message, sizeof message, "virtual memory exhausted.");
  if (oom_handler)
    oom_handler(message);
  // Pending normal output is written out before the error text.
  std::fflush(stdout);
  std::fprintf(stderr, "\n%s: %s\n", oom_program_name, message);
  std::exit(1);
}

void *region_raw_alloc (void *, size_t size)
{
  return raw_alloc ? raw_alloc(size) : std::malloc(size);
}

void *region_raw_realloc (void *, void *block, size_t size)
{
  return raw_realloc ? raw_realloc(block, size) : std::realloc(block, size);
}

void *region_alloc (void *region, size_t size)
{
  // Returning before the raw call keeps this null from counting as exhaustion.
  if (size == 0)
    return nullptr;
  void *block = region_raw_alloc(region, size);
  if (!block)
    report_out_of_memory(size);
  return block;
}

void *region_realloc (void *region, void *block, size_t size)
{
  // Asking for 0 bytes keeps a 1-byte block: the C library may answer a 0-byte realloc
  // with null, which is not running out of memory.
  if (size == 0)
    size = 1;
  // A null block goes to the raw alloc hook, not the realloc hook.
  void *grown = block ? region_raw_realloc(region, block, size) : region_raw_alloc(region, size);
  if (!grown)
    report_out_of_memory(size);
  return grown;
}

// Uses the C library's free even while test hooks are set, so substituted allocators must return
// blocks that free accepts.
void region_free (void *, void *block) { std::free(block); }

void *checked_alloc (size_t size) { return region_alloc(nullptr, size); }

void *checked_realloc (void *block, size_t size) { return region_realloc(nullptr, block, size); }
