// remote/test_hooks.h: what the tests of remote/ reach inside it.  Nothing else includes
// this header.
#pragma once

struct serial_interface;
struct serial_line;
struct wait_status;

// The kind name serial_line_open looks up for "device_name" ("tcp", "hardwire", ...).
const char *serial_kind_for_device_name (const char *device_name);

// Opens a new line of "kind" on "device_name" as serial_line_open does once it has
// found the kind (so a scripted kind of a test can be opened and logged).
serial_line *serial_test_open_with (serial_interface *kind, const char *device_name);

// Replaces the one-second pause between the TCP driver's connection attempts; the
// routine gets the pause in seconds.  Null restores sleeping.
void serial_test_set_tcp_pause (void (*pause) (int seconds));

// ---- The ROM-monitor engine -------------------------------------------------------------

#include <cstdint>

struct monitor_ops;

// Puts "read" and "write" in place of the monitor line (null: the line again): "read"
// answers as serial_line_read_char does, "write" as serial_line_write.
void monitor_test_set_io (int (*read) (int timeout), int (*write) (const char *, int));
// Puts "send_break" in place of the line's break (null: the line's again).
void monitor_test_set_break (int (*send_break) ());
// Makes "ops" the current description without opening anything (breakpoints cleared);
// monitor_test_compile_patterns compiles its patterns as open does.
void monitor_test_set_ops (monitor_ops *ops);
void monitor_test_compile_patterns ();
// The engine's memory routines, breakpoint slots and download acknowledgement.
int monitor_test_write_memory (uint64_t address, const uint8_t *bytes, int length);
int monitor_test_write_memory_block (uint64_t address, const uint8_t *bytes, int length);
int monitor_test_read_memory (uint64_t address, uint8_t *buffer, int length);
int monitor_test_insert_breakpoint (uint64_t address, uint8_t *shadow);
int monitor_test_remove_breakpoint (uint64_t address);
int monitor_test_srec_ack ();
// The memory path as open makes it for the current description.
void monitor_test_memory_path_create ();
// As after starting a program: the next resume is its first.
void monitor_test_set_first_resume ();
// What a Ctrl-C does while the engine waits for the program to stop.
void monitor_test_interrupt ();
// Fetches register "regno" as the vector's fetch operation does.
void monitor_test_fetch_register (int regno);
// The SH-3 monitor's description (filled by init_sh3_monitor_module).
monitor_ops *sh3_monitor_test_ops ();

// Makes "line" the remote target's line without opening a target, so that the packet
// layer can be driven over a scripted kind of line (null forgets it).
void remote_test_set_line (serial_line *line);

// The remote target's reply decoders, for the fuzz target: a reply as the wait acts on it
// (1 when it ends the wait), a register reply, a "qOffsets" reply.  Each may raise an
// error for a malformed reply.
int remote_test_decode_stop_reply (const char *reply, wait_status *status);
void remote_test_decode_register_reply (const char *reply);
void remote_test_decode_offsets_reply (const char *reply);

// The reader of tracepoint frame replies ("F", "T", "OK"): false when the reply names no
// frame (F-1).  Errors for a reply of another form.
bool tracepoint_test_decode_frame_reply (const char *reply, int *frame, int *tracepoint);

// Makes "line" the shared line of the generic remote support and "prompt" the board's
// prompt, as an open would (null forgets the line).
void remote_support_test_set_line (serial_line *line, const char *prompt);

// ---- The e7000 target ---------------------------------------------------------------

// Makes "line" the emulator's line without opening the target (null forgets it), so that
// the reply readers below read a scripted line.
void e7000_test_set_line (serial_line *line);
// Reads a register display as "info registers" does ("sh3": the SH-3 display; "after_pc":
// the part of a stop report that follows "PC=").
void e7000_test_match_registers (int sh3, int after_pc);
// Reads "length" bytes as the target's memory transfer does: below 16 bytes by "m ;l"
// commands, else by a "d" dump.  The result and errno as the transfer gives them.
int e7000_test_read_memory (uint64_t address, uint8_t *buffer, int length);
// Reads the stop reason that ends a stop report: its index in the emulator's list.
int e7000_test_match_stop_reason ();
