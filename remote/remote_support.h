// remote/remote_support.h: a toolkit for targets that talk to a board over one serial line
// with a prompt-driven text dialogue.
//
// The toolkit keeps one shared line (opened by generic_remote_open from the device named by
// "set remotedevice" or the open's arguments), reads characters and hex numbers from it,
// matches the board's prompt, and offers open, close, mourn and program-start operations
// driven by a `generic_remote_ops` record.  No target of this program is built on it yet:
// the user reaches the setting "remotedevice" and the command "remote <command>", which
// without an open line says "Remote device not open".
//
// Divisions: the operations record; the line; readers and writers; generic operations.
#pragma once

#include <cstdint>

#include "infrun/target.h"

struct data_cache_record;
struct serial_line;

// ---- The operations record ----------------------------------------------------------

struct generic_remote_ops {
  data_cache_record *cache;             // made by generic_remote_open over the routines
  const char *prompt;                   // the board's prompt text
  target_vector *vector;                // the target built on the toolkit
  // Removes every breakpoint from the board; null: remove_breakpoints_from_target.
  int (*clear_breakpoints) ();
  // The data cache's memory routines: the bytes done, 0 on a failure.
  int (*read_memory) (target_address address, uint8_t *buffer, int length);
  int (*write_memory) (target_address address, const uint8_t *bytes, int length);
  // Called after the target is pushed and before a program starts; null: nothing.
  void (*check_connection) ();
};

// ---- The line -----------------------------------------------------------------------

// "remotedevice": the device the toolkit opens (null: none named).
extern char *remote_device_name;
// The shared line (null when closed) and the read timeout in seconds.
serial_line *sr_line ();
extern int sr_timeout;

// ---- Readers and writers ------------------------------------------------------------

// One character (low 7 bits) read with sr_timeout; a time-out is the error "Timeout reading
// from remote system.".  Echoed with "remotedebug".
int sr_read_char ();
// The same without waiting: 0 when nothing is there.
int sr_poll_char ();
// Writes "count" bytes; a failure is the system error "sr_write: Error writing to remote".
void sr_write (const char *bytes, int count);
// The text and "\r".
void sr_write_line (const char *text);
// Reads until "text" has been seen (the user may interrupt while it waits).
void sr_expect (const char *text);
// The value of the next hex digit, blanks skipped first with "skip_blanks"; any other
// character: the prompt is expected, then the error "Invalid hex digit from remote system.".
int sr_read_hex_digit (int skip_blanks);
// Two digits (blanks skipped before the first), and eight.
int sr_read_hex_byte ();
uint32_t sr_read_hex_word ();
// Reads up to "count" bytes into "buffer", ending early after a NUL; the count read.
int sr_read_bytes (char *buffer, int count);
// Reads until one of "texts" (null-terminated list; "?" matches any character) has been
// seen: its index.  With "echo", characters that continue no text go to the console.
int sr_expect_one_of (const char *const *texts, int echo);

// ---- Generic operations -------------------------------------------------------------

// "target NAME DEVICE [SPEED [DEBUG]]" for a target built on the toolkit.
void generic_remote_open (const char *args, int from_tty, generic_remote_ops *ops);
void generic_remote_close (int quitting);
void generic_remote_mourn ();
void generic_remote_create_inferior (const char *exec_file, const char *args, char **env);
void generic_remote_files_info (target_vector *vector);
// Words through the record's data cache (remote/dcache.h).
uint32_t generic_remote_fetch_word (target_address address);
int generic_remote_store_word (target_address address, uint32_t word);

// "remotedevice" and "remote <command>".
void init_remote_support_module ();
