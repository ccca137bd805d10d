// lusk/memory.cpp: the coverage tool's one allocation routine, its fatal exits and its
// output streams; and the drivers' arena, which travels with the tool.
#include "lusk/lusk.h"
#include "lusk/lusk_test_hooks.h"

#include "driver/arena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lusk {

// The tool set ships one growing-object arena, the drivers' (driver/arena.h), in every
// program that has one.  lusk never grows objects in it: all its memory comes from
// lusk_alloc.  Keeping its entry points referenced keeps the code in the program.
struct lusk_carried_arena_entries {
  int (*begin) (marl::arena *, std::size_t, std::size_t, void *(*) (std::size_t),
                void (*) (void *));
  void (*new_chunk) (marl::arena *, std::size_t);
  void (*fail_exit) ();
};
[[maybe_unused]] __attribute__((used)) static const lusk_carried_arena_entries lusk_arena = {
  .begin     = marl::arena_begin,
  .new_chunk = marl::arena_new_chunk,
  .fail_exit = marl::arena_fail_exit,
};

static FILE *lusk_out_stream = nullptr;
static FILE *lusk_err_stream = nullptr;
static long lusk_allocations_left = -1;   // test hook: fail after this many; -1 never
static void (*lusk_exit_hook) (int) = nullptr;
static size_t lusk_largest_allocation = SIZE_MAX;   // test hook: bigger ones fail

FILE *lusk_out () { return lusk_out_stream ? lusk_out_stream : stdout; }
FILE *lusk_err () { return lusk_err_stream ? lusk_err_stream : stderr; }

void lusk_set_streams_for_test (FILE *out, FILE *err) {
  lusk_out_stream = out;
  lusk_err_stream = err;
}

void lusk_fail_allocation_after_for_test (long count) { lusk_allocations_left = count; }

void lusk_limit_allocation_size_for_test (size_t largest) { lusk_largest_allocation = largest; }

void lusk_set_exit_hook_for_test (void (*hook) (int status)) { lusk_exit_hook = hook; }

void lusk_exit (int status) {
  fflush(lusk_out());
  fflush(lusk_err());
  if (lusk_exit_hook)
    lusk_exit_hook(status);   // does not return
  exit(status);
}

void *lusk_alloc (size_t size) {
  void *block = nullptr;
  if (lusk_allocations_left != 0 && size <= lusk_largest_allocation)
    block = calloc(1, size ? size : 1);
  if (lusk_allocations_left > 0)
    lusk_allocations_left--;
  if (block == nullptr) {
    fputs("error: virtual memory exhausted", lusk_err());
    lusk_exit(33);
  }
  return block;
}

char *lusk_copy_text (const char *text, size_t length) {
  char *copy = static_cast<char *>(lusk_alloc(length + 1));
  if (length)
    memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

void lusk_internal_error (int line, const char *routine) {
  fprintf(lusk_err(), "%s:%d: Internal compiler error in function %s\n", "lusk", line, routine);
  lusk_exit(33);
}

}  // namespace lusk
