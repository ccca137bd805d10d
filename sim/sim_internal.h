// sim/sim_internal.h: what the simulator's own files share (not for other folders).
//
// shsim.cpp owns the machine: the register block, the memory and the module state; the
// interpreter (interp.cpp), the trap handler (trap.cpp), the statistics and profile
// (stats.cpp) and the loader (loader.cpp) reach it through the record below.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct stat;
struct utimbuf;

#include "sim/shsim.h"

// The register block: the debugger's registers 0-58, then the run counters and the stop
// cause (sim/sh_registers.h names the words).
typedef uint32_t shsim_registers[SH_SIM_WORD_COUNT];

struct shsim_state {
  shsim_registers regs;               // the register block
  uint8_t *memory;                    // zero-filled when allocated; null before
  uint32_t memory_size;               // bytes in memory, 1 << memory_bits once prepared
  int memory_bits;                    // 1-24, default 19
  int little_endian;                  // 0 big-endian (default), 1 little-endian
  int open_kind;                      // 1 when the debugger opened the simulator
  std::string program_name;           // argv[0] of the open, starts loader messages
  sim_host_services *host;            // never null: the default table until an open
  uint32_t profile_frequency;         // 0 = off; else a sample every this many cycles
  int profile_bits;                   // histogram size in bits, default 17
  std::vector<uint16_t> histogram;    // 1 << profile_bits counters once profiling opened
  FILE *profile_file;                 // the open "gmon.out", or null
  bool loaded;                        // a load succeeded: "loaded_start" holds its start
  uint32_t loaded_start;              // the start address the last load reported
};

// The one machine.
shsim_state &shsim_machine ();

// The stop cause while a run is in progress: set by the interpreter, the trap handler and
// `shsim_interrupt` (from a signal handler too), read once per instruction.
extern std::atomic<int> shsim_live_stop_cause;
static_assert(std::atomic<int>::is_always_lock_free, "the stop cause must be lock-free");

// Set by `shsim_interrupt` and cleared by the run that stops for it, so an interrupt that
// comes between two runs (or while one starts) stops the next run after its first
// instruction.
extern std::atomic<bool> shsim_interrupt_pending;

// SIGFPE is ignored from the first open until the close (set once, not per run: a
// single-stepping debugger resumes once per instruction).
void shsim_ignore_float_trap ();
void shsim_release_float_trap ();

// Marks a run in progress: `shsim_interrupt` then only touches the live stop cause.
void shsim_set_running (bool running);

// Allocates memory of the configured size when it differs, opens the profile when
// profiling is on and no file is open.
void shsim_prepare ();

// The interpreter run of `shsim_resume`.
void shsim_run (int step);

// The interpreter's decoded-instruction cache.  Everything that changes memory outside
// the interpreter's own stores (the debugger's transfers, loads, the trap handler) calls
// `shsim_code_written` with the range it wrote (wrapping at the memory size); a write over
// a decoded instruction forgets the decoded blocks.  `shsim_forget_code` forgets them
// outright (new memory).
void shsim_code_written (uint32_t address, uint32_t length);
void shsim_forget_code ();

// The block translator: on a host it supports (x86-64), a block the run loop has entered
// "threshold" times is translated to host code, which then runs it.  The counts, the
// stops and every register and memory effect are the interpreter's.  Tests and fuzzers
// set the threshold (1: at the first entry; 0: never translate) to run a program both
// ways; the default is restored by `shsim_set_translation_threshold_for_test (-1)`.
void shsim_set_translation_threshold_for_test (int threshold);
// True when this host translates blocks (the threshold is then honoured).
bool shsim_translation_available ();

// The trap handler: "number" is the TRAPA number (or 0xC3 for SLEEP, 0xFF for MAC.L).
// Reads and writes the register block and memory; may set the live stop cause.
void shsim_trap (int number, uint32_t *regs, uint8_t *memory, uint32_t long_mask,
                 uint32_t word_mask, int little_endian);

// The host calls the trap handler makes itself rather than through the services table
// (chmod, stat and utime of paths, and writes to this process's standard output).  Tests
// and fuzzers replace them so that a simulated program cannot reach the host's files.
struct shsim_direct_calls {
  int (*chmod) (const char *path, unsigned mode);
  int (*stat) (const char *path, struct stat *buffer);
  int (*utime) (const char *path, const struct utimbuf *times);   // null times: now
  long (*write_stdout) (const void *buffer, unsigned long length);
};
// Null restores the host's own.
void shsim_set_direct_calls_for_test (const shsim_direct_calls *calls);

// The serial-port routine for a byte store to an address above 0x05000000.
void shsim_serial_port_access (uint32_t address, int direction, uint32_t value);

// Profile: opening at prepare, arcs from JSR, rewriting after each run.
void shsim_profile_open ();
void shsim_profile_arc (uint32_t from, uint32_t to);
void shsim_profile_write ();

// The start address of an object file, for `shsim_create_program`.
uint32_t shsim_file_start_address (zib_file *file);

// Test access to the decoder: the kind number (0 illegal, 1-220) of "word", and a kind's
// name as the kind list spells it ("ILLEGAL" for 0).
int shsim_decode_kind (unsigned word);
const char *shsim_kind_name (int kind);
