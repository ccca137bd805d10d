// remote/monitor.h: the ROM-monitor engine and the monitor targets built on it.
//
// A board's ROM monitor is a command line on a serial port.  One engine drives any such
// monitor from a description, `monitor_ops`: the command texts it takes (format strings,
// see monitor_format_command), the replies it gives (prompts, terminators, regular
// expressions), its register names and its behaviour bits (MO_ below).  A monitor target
// is a target_vector copied from the engine's base vector (monitor_copy_base_vector)
// with its own names and open operation; its open calls monitor_target_open with its
// description.  Memory goes through the engine's memory routines, programs go down as
// S-records (remote/srec.h) or through the description's own load routine.
//
// Divisions: descriptions; the engine for a monitor target; the dialogue; parsers the
// fuzz target drives; module initialisers.
#pragma once

#include <cstdint>
#include <string>

#include "infrun/target.h"

struct serial_line;

// ---- Descriptions ---------------------------------------------------------------------

constexpr long MONITOR_OPS_MAGIC = 600925;
constexpr int MONITOR_BREAKPOINT_COUNT = 8;

// Behaviour bits of monitor_ops::flags.
enum : int {
  MO_CLR_BREAK_USES_ADDR    = 1 << 0,   // clr_break takes the address (else the slot)
  MO_FILL_USES_ADDR         = 1 << 1,   // fill takes the end address (else the count)
  MO_GETMEM_NEEDS_RANGE     = 1 << 3,   // memory read takes start and end address
  MO_GETMEM_READ_SINGLE     = 1 << 4,   // memory is read one value at a time
  MO_HANDLE_NL              = 1 << 5,   // CR, LF and their pairs read as one CR
  MO_NO_ECHO_ON_OPEN        = 1 << 6,   // init without echo, no prompt after the stop
  MO_SEND_BREAK_ON_STOP     = 1 << 7,   // a break before the stop text
  MO_SREC_ACK               = 1 << 8,   // each S-record waits for an acknowledgement
  MO_HEX_PREFIX             = 1 << 9,   // register and single memory values start "0x"
  MO_RUN_FIRST_TIME         = 1 << 10,  // the first resume of a program sends "run\r"
  MO_NO_ECHO_ON_SETMEM      = 1 << 11,  // memory writes without reading the echo
  MO_REGISTER_VALUE_FIRST   = 1 << 12,  // register write: value before name
  MO_32_REGS_PAIRED         = 1 << 13,  // odd registers up to 31: delimiter twice
  MO_SETREG_INTERACTIVE     = 1 << 14,  // register write: name, terminator, value
  MO_SETMEM_INTERACTIVE     = 1 << 15,  // memory write: address, terminator, value
  MO_GETMEM_16_BOUNDARY     = 1 << 16,  // memory read by aligned start, hex-dump reply
  MO_CLR_BREAK_1_BASED      = 1 << 17,  // clr_break slot numbers from 1
  MO_SREC_ACK_PLUS          = 1 << 18,  // an acknowledgement is a "+"
  MO_SREC_ACK_ROTATE        = 1 << 19,  // an acknowledgement is four characters
  MO_PRINT_PROGRAM_OUTPUT   = 1 << 21,  // stop-reply bytes after 0x0F are program output
  MO_GETMEM_NO_ALIGN        = 1 << 22,  // block reads not aligned down to 16
  MO_HAS_BLOCKWRITES        = 1 << 23,  // writes of 8-byte values (or bytes) in blocks
};

// One command group: the command texts by value size (byte, word, long, long long), the
// reply delimiter, the terminator awaited and the command that leaves the mode.  A null
// field: the monitor lacks it.
struct monitor_memory_commands {
  const char *cmdb;
  const char *cmdw;
  const char *cmdl;
  const char *cmdll;
  const char *resp_delim;               // memory reads: a regular expression
  const char *term;
  const char *term_cmd;
};

struct monitor_register_commands {
  const char *cmd;                      // takes the register name (and value)
  const char *resp_delim;
  const char *term;
  const char *term_cmd;
};

// The description of one monitor (47 words; one static record per monitor, or a copy
// made at open).  Command fields are monitor_format_command formats; null where the
// monitor lacks the feature.
struct monitor_ops {
  int flags;                            // MO_ bits
  const char *const *init;              // commands sent at open, null-terminated
  const char *cont;
  const char *step;
  const char *stop;                     // text that interrupts a running program
  const char *set_break;                // takes the address
  const char *clr_break;                // the address or the slot (MO_CLR_BREAK_*)
  const char *clr_all_break;            // sent at open
  const char *fill;                     // address, count or end address, value
  monitor_memory_commands setmem;       // memory writes (resp_delim unused)
  monitor_memory_commands getmem;       // memory reads (cmdll unused)
  monitor_register_commands setreg;     // register writes (resp_delim unused)
  monitor_register_commands getreg;     // register reads; term_cmd ends block writes too
  const char *dump_registers;           // prints all registers
  const char *register_pattern;         // one dump item: group 1 name, group 2 value
  // Stores one dumped register: "name"/"value" are not NUL-terminated.
  void (*supply_register) (const char *name, int name_length, const char *value,
                           int value_length);
  // Downloads "file_name" over "line"; null: the engine's S-record load.
  void (*load_routine) (serial_line *line, const char *file_name, int hash);
  void (*fetch_all_routine) ();         // null: dump_registers and register_pattern
  void (*continue_routine) ();          // null: send cont
  // Reads the stop reply into "buffer" (of "size"); null: read up to the prompt.
  int (*wait_filter) (char *buffer, int size, int *reply_length, wait_status *status);
  const char *load;                     // starts an S-record download
  const char *loadresp;                 // awaited after load
  const char *prompt;
  const char *line_term;                // sent at the end of open to provoke a prompt
  const char *cmd_end;                  // not used by the engine
  target_vector *target;                // the monitor's vector (its short name)
  int stopbits;
  const char *const *regnames;          // REGISTER_COUNT names; null or "": unreachable
  long magic;                           // MONITOR_OPS_MAGIC
};

// ---- The engine for a monitor target ----------------------------------------------------

// Copies the engine's base vector (every field) into "vector"; the caller then sets the
// names, the documentation and target_open.
void monitor_copy_base_vector (target_vector *vector);

// Opens the monitor described by "ops" on the device of "args" (a device path or
// HOST:PORT): checks the description, opens and prepares the line, stops the program,
// sends the init commands, pushes ops->target and takes the first stop.  Errors unwind.
void monitor_target_open (const char *args, monitor_ops *ops, int from_tty);
// The base vector's close: the line is closed and forgotten.
void monitor_close (int quitting);

// Stores "text" (hexadecimal) as register "regno" in the register cache; an unreadable
// value is the error "monitor_supply_register (N):  bad value from monitor: TEXT.".
void monitor_supply_register (int regno, const char *text);

// ---- The dialogue -----------------------------------------------------------------------

// The command "format" with its arguments: each "%" takes an optional width of up to 7
// digits and a letter; "A" prints the argument as a hexadecimal address without prefix,
// "s" a text, "%" itself, any other letter through the C library.  Every argument but a
// text is passed as one unsigned long.  Any length.
std::string monitor_format_command (const char *format, ...);

// Sends a formatted command; monitor_printf then reads back its whole echo.
void monitor_printf_noecho (const char *format, ...);
void monitor_printf (const char *format, ...);
// Writes raw bytes to the monitor line (a failure is printed, not raised).
void monitor_write (const char *bytes, int length);

// Reads until "text" has come (the byte 0x03 in it matches any character).  With a
// "buffer" of "size", what was read is kept there NUL-terminated: the count stored, or
// -1 when the buffer filled up first.  0 without a buffer.  A time-out is the error
// "Timeout reading from remote system.".
int monitor_expect (const char *text, char *buffer, int size);
int monitor_expect_prompt (char *buffer, int size);

// ---- Parsers the fuzz target drives ---------------------------------------------------

// Reads the bytes of a block-read "reply" (of "length") for "count" bytes at "address"
// into "buffer" as the engine's block read does after collecting it, by the current
// description ("scan_start": the address the reply starts at).  The count placed (the
// hex-dump form may place fewer); a malformed reply unwinds with the read's error.
int monitor_parse_memory_reply (target_address address, const char *reply, int length,
                                uint8_t *buffer, int count, target_address scan_start);
// Every register item of a register dump "reply" to the description's supply routine.
void monitor_parse_register_dump (const char *reply, int length);

// ---- Module initialisers --------------------------------------------------------------

// The base vector, "set hash" and "monitor".
void init_monitor_module ();
// "target sh3" and "target sh3e".
void init_sh3_monitor_module ();
