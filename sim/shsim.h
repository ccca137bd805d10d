// sim/shsim.h: the SH instruction-set simulator's entry points.
//
// One simulated SH-3E machine: a register block of 67 words (sim/sh_registers.h), one flat
// memory of 1 << memory bits bytes that every address wraps into, statistics counters and
// an optional execution profile.  The debugger's simulator target is the only caller.  There
// is exactly one instance: `shsim_open` returns the handle 1 and the other entries ignore
// the handle they are given.  Nothing the simulated program does raises an error of the
// debugger: illegal words, bad addresses, traps, exits and interrupts become stop causes.
//
// The usual order: `shsim_open`; any number of `shsim_load`, `shsim_create_program`,
// register and memory transfers, `shsim_resume` followed by `shsim_stop_cause`,
// `shsim_command`, `shsim_print_statistics`; `shsim_interrupt` from a signal handler or the
// target's stop operation; finally `shsim_close`.
#pragma once

#include <cstdint>

#include "sim/host_services.h"
#include "sim/sh_registers.h"

struct zib_file;

// Stop causes kept in word SH_SIM_STOP_CAUSE: the simulated program's signal numbers,
// which are not this host's <signal.h> values.
enum shsim_stop_code {
  SHSIM_RUNNING = 0,
  SHSIM_SIGINT = 2,    // interrupted
  SHSIM_SIGQUIT = 3,   // the program exited
  SHSIM_SIGILL = 4,    // illegal instruction
  SHSIM_SIGTRAP = 5,   // trap, breakpoint or single step finished
  SHSIM_SIGBUS = 10,   // address outside memory or misaligned
};

// Reasons of `shsim_stop_cause`; 0, 1 and 4 are never produced.
enum shsim_stop_reason {
  SHSIM_REASON_EXITED = 2,   // value: the exit code (R5)
  SHSIM_REASON_STOPPED = 3,  // value: the stop cause
};

struct sim_stop_cause {
  int reason;
  int value;
};

// Records "open_kind" (1: the debugger opened the simulator; loading is then verbose), the
// services table and the program name (argv[0]); scans argv[1..] (null-terminated): "-E"
// then "big" chooses big-endian and any other word little-endian; a word starting with a
// digit sets the memory bits; others are ignored.  1; 0 when "-E" is the last word (after
// printing "Missing argument to `-E'.").
int shsim_open (int open_kind, sim_host_services *services, zib_file *file,
                char *const *argv);
void shsim_close (int handle, int quitting);

// Loads the loadable sections of "path" (or of "file" when given) at their run
// addresses; 1 on success, 0 after the loader printed why not.
int shsim_load (int handle, const char *path, zib_file *file);

// Clears the whole register block; then PC = the start address of "file" when given, else
// the start address of the last successful load (0 before any).  1.
int shsim_create_program (int handle, zib_file *file);

// The offset in memory that an access to "address" reaches (addresses wrap at the
// memory size, which is prepared first).
uint32_t shsim_memory_place (int handle, uint32_t address);

// Memory transfers wrap at the memory size and never fail; they return "length".
int shsim_write_memory (int handle, uint32_t address, const unsigned char *buffer, int length);
int shsim_read_memory (int handle, uint32_t address, unsigned char *buffer, int length);

// Register transfers in the simulator's byte order; -1 (length not reported).  Storing
// FPSCR (24) is ignored.  A number outside the block transfers nothing and returns 0.
int shsim_store_register (int handle, int regno, const unsigned char *buffer, int length);
int shsim_fetch_register (int handle, int regno, unsigned char *buffer, int length);

// Runs until the stop cause is non-zero; "step" runs one instruction (with its delay slot)
// and stops with SIGTRAP.  "signal" is not used.  An interrupt asked for before the run
// (and not yet reported) stops it with SIGINT after its first instruction.  A host whose
// services have `poll_quit` keeps its own SIGINT handler (polled every 1001 instructions,
// with no system call per run); without one the simulator's handler is in force during
// the run.
void shsim_resume (int handle, int step, int signal);

// Stop cause = SIGINT; a running interpreter stops at the end of the block of decoded
// instructions it is in (at most 64 instructions on), and outside a run the next run stops
// after its first.  Safe in a signal handler.  1.
int shsim_interrupt (int handle);

// Exited (reason 2, R5) when the stop cause is SIGQUIT; otherwise stopped with the cause.
void shsim_stop_cause (int handle, int *reason, int *value);

// The statistics report through the table's `print`; "verbose" is not used.
void shsim_print_statistics (int handle, int verbose);

// The simulator's own commands ("set-memory-size N", "help"); null or empty is "help".
void shsim_command (int handle, const char *text);

// Decimal "text" 1-24 becomes the memory bits (applied at the next transfer or run);
// anything else is reported and changes nothing.
void shsim_set_memory_bits (const char *text);

int shsim_trace (int handle);
void shsim_set_profile_rate (int frequency);
void shsim_set_profile_bits (int bits);
void shsim_set_host_services (sim_host_services *services);
