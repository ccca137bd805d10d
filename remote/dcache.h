// remote/dcache.h: a write-back cache of target memory for targets on a slow line.
//
// A target that reaches memory through a line (the remote protocol targets, the ROM
// monitors, the generic remote support) creates one cache at each open over its own
// memory read and write routines and sends its target_xfer_memory through
// data_cache_transfer.  While "set remotecache" is off every transfer goes straight to the
// routines; while it is on, memory is read in aligned lines of 32 bytes, 64 lines deep,
// and the debugger's writes are kept per byte and sent back as runs at the end of each
// transfer.  "info dcache" shows the most recently created cache.
//
// A target invalidates its cache whenever the program runs (at each resume) and before a
// download, so nothing read before the program ran is used after it.
#pragma once

#include <cstdint>

#include "infrun/target.h"

constexpr int DATA_CACHE_LINE_SIZE = 32;    // bytes per line; line addresses are multiples
constexpr int DATA_CACHE_DEPTH = 64;        // lines per cache

// The state of one byte of a line.
enum data_cache_byte_state : uint8_t {
  DATA_CACHE_UNKNOWN = 0,                   // nothing known of it
  DATA_CACHE_DIRTY = 1,                     // written by the debugger, not sent yet
  DATA_CACHE_VALID = 2,                     // the target's value (or sent)
};

// A target's memory routines under the cache: the bytes done, 0 for a failure (with
// errno set to what the caller should report).  A routine may do fewer bytes than asked;
// the cache asks again for the rest.
using data_cache_read_routine = int (*) (target_address address, uint8_t *buffer, int length);
using data_cache_write_routine = int (*) (target_address address, const uint8_t *bytes,
                                          int length);

struct data_cache_line {
  data_cache_line *link;                    // next line of the free or the valid list
  target_address address;                   // first address held (a multiple of 32)
  uint8_t data[DATA_CACHE_LINE_SIZE];
  uint8_t state[DATA_CACHE_LINE_SIZE];      // data_cache_byte_state of each byte
  int dirty;                                // some state byte is DATA_CACHE_DIRTY
  int reference_count;                      // lookups that found the line (kept on reuse)
};

struct data_cache_record {
  data_cache_read_routine read;
  data_cache_write_routine write;
  data_cache_line *free_head;               // lines holding nothing
  data_cache_line *free_tail;
  data_cache_line *valid_head;              // lines holding an address, oldest first
  data_cache_line *valid_tail;
  data_cache_line *lines;                   // DATA_CACHE_DEPTH lines, one zeroed block
  int in_use;                               // a cached transfer happened since the last
                                            // invalidation
};

// "set remotecache" (initially 0).
extern int data_cache_enabled;

// A new cache over the two routines, empty, and the one "info dcache" shows from now on.
// A cache lives until its target frees it (a target makes a new one at each open).
data_cache_record *data_cache_create (data_cache_read_routine read,
                                      data_cache_write_routine write);

// Frees "cache" (null: nothing).  A target frees its old cache when it makes a new one at
// its next open; "info dcache" then shows nothing until another cache is made.
void data_cache_free (data_cache_record *cache);

// Forgets every line (dirty bytes are dropped, not written) and clears the in-use flag.
void data_cache_invalidate (data_cache_record *cache);

// A target's memory transfer of "length" bytes at "address" to ("write" nonzero) or from
// "buffer": the count done, or 0 when it failed with errno as the routine set it (5 when
// writing the cached bytes back failed).
int data_cache_transfer (data_cache_record *cache, target_address address, uint8_t *buffer,
                         int length, int write);

// The 4 bytes at "address" through the cache as one word in host order (the bytes as
// read, first byte lowest in memory); fewer than 4 read is the memory error (errno 5).
uint32_t data_cache_fetch_word (data_cache_record *cache, target_address address);
// Writes the 4 bytes of "word" (host order) at "address" and every dirty line back: 1, or
// 0 when the transfer or a write-back failed.
int data_cache_store_word (data_cache_record *cache, target_address address, uint32_t word);

// "remotecache" and "info dcache".
void init_data_cache_module ();
