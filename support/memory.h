// support/memory.h: checked allocation for the whole tool set.
//
// checked_alloc and friends never return null for a size above 0: when the heap is out
// of room they call report_out_of_memory, which ends the program.  The region argument of
// the region routines is accepted and ignored (there is one heap).
//
// How the program ends is a hook: the debugger's top level installs its fatal-error
// routine; without one, the message is printed to stderr as "\nvorn: MESSAGE\n" and the
// program exits with status 1.  The message is "virtual memory exhausted: can't allocate
// N bytes." (or "virtual memory exhausted." when the size is unknown, 0).
#pragma once

#include <cstddef>

void *checked_alloc (size_t size);                        // null only for size 0
void *checked_realloc (void *block, size_t size);         // null block allocates
void *region_alloc (void *region, size_t size);           // size 0 gives null
void *region_realloc (void *region, void *block, size_t size);
void region_free (void *region, void *block);             // the C library free

// The unchecked C library calls behind the routines above; null on failure.
void *region_raw_alloc (void *region, size_t size);
void *region_raw_realloc (void *region, void *block, size_t size);

// Ends the program because "size" bytes could not be had (0: size unknown).
[[noreturn]] void report_out_of_memory (size_t size);

// The routine that ends the program: given the message (without a newline), it must not
// return (if it does, the program exits with status 1 anyway).  Null restores the
// default, which prints "\nPROGRAM: MESSAGE\n" on stderr and exits with status 1.
using out_of_memory_handler = void (*)(const char *message);
void set_out_of_memory_handler (out_of_memory_handler handler);

// The program name the default handler prints ("vorn" unless set; the drivers and the
// coverage tool set their own).  The text must live for the program's run.
void set_out_of_memory_program_name (const char *name);

// Test hook: makes the raw allocation routines call "alloc" and "realloc" instead of the
// C library (null restores it), so that tests can make allocation fail.
void memory_set_raw_allocator_for_test (void *(*alloc) (size_t), void *(*realloc) (void *, size_t));
