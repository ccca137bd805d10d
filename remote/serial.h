// remote/serial.h: serial lines, the kinds of line and the session log.
//
// Every connection from the debugger to hardware goes through a `serial_line`: a host
// serial port or terminal ("hardwire"), a TCP connection given as HOST:PORT ("tcp"), or
// the e7000 PC board ("pc").  Each kind is one static `serial_interface` record of
// operations, registered once at start-up.  A line is opened by device name (the kind is
// chosen from the name), shared by every user that opens the same name (a reference
// count), and closed when the last user closes it.
//
// Every byte read or written goes through serial_line_read_char, serial_line_write or
// serial_line_send_break, which also write the session log while one is open ("set
// remotelogfile").  The other operations of a kind are called directly through the
// line's interface record and are not logged:
//
//     line->interface->make_raw(line);
//     line->interface->set_baud_rate(line, 9600);
//
// Reads answer a byte 0-255 or one of the SERIAL_ codes below.  Timeouts are whole
// seconds: 0 polls, a negative timeout waits for ever.
//
// Interrupts: the SIGINT handler only sets `quit_requested` (core/errors.h).  A driver
// waiting for bytes that is interrupted by a signal, or that finds `quit_requested`
// already set when it is about to wait, calls the interrupt check (see "Interrupted
// waits" below), then waits on.  So a user of the layer decides what a Ctrl-C does while
// it reads: the default check quits when `quit_immediately` is raised, a remote target's
// check sends its interrupt to the board.
//
// Divisions: results of reads; kinds of line; lines; opening and closing; reading and
// writing; interrupted waits; the session log; module initialisers.
#pragma once

#include <cstddef>

// ---- Results of reads -----------------------------------------------------------------

constexpr int SERIAL_ERROR   = -1;  // the read failed; errno says why
constexpr int SERIAL_TIMEOUT = -2;  // nothing arrived within the timeout
constexpr int SERIAL_EOF     = -3;  // the peer closed the line (a TCP connection): no byte
                                    // will ever come; report the closed line, do not retry

// The size of a line's input buffer.
constexpr int SERIAL_BUFFER_SIZE = 1024;

// ---- Kinds of line --------------------------------------------------------------------

struct serial_line;

// A device state saved by get_tty_state: opaque, allocated by the kind, freed by the
// caller with std::free.
struct serial_tty_state;

// The operations of one kind of line.  One static record per kind, never freed.  A slot
// may be null where a kind has no such operation (the "pc" kind has no
// wait_output_drained); every user calls only the slots its kind fills.
struct serial_interface {
  const char *name;                     // "hardwire", "tcp" or "pc"
  serial_interface *link;               // next record of the registry (set by the layer)

  // Opens "device_name" for "line" and sets line->descriptor.  0 on success, -1 with
  // errno set on failure.  May raise an error (report_error) for a malformed name.
  int (*open) (serial_line *line, const char *device_name);
  // Closes the device; the line's descriptor becomes -1.
  void (*close) (serial_line *line);
  // One byte 0-255; SERIAL_TIMEOUT when nothing came within "timeout" seconds (0 polls,
  // negative waits for ever); SERIAL_ERROR with errno set on a failure; SERIAL_EOF when
  // the peer closed the line.  Bytes come from the line's buffer first.
  int (*read_char) (serial_line *line, int timeout);
  // Sends all "count" bytes.  0 on success, nonzero with errno set on a failure.
  int (*write) (serial_line *line, const char *bytes, size_t count);
  // Drops output not yet sent.  0 on success.
  int (*discard_output) (serial_line *line);
  // Drops input received and not yet read, the line's own buffer included.  0 on success.
  int (*discard_input) (serial_line *line);
  // Sends a break condition.  0 on success.
  int (*send_break_signal) (serial_line *line);
  // Raw mode: 8 bits, no parity, no echo, no line discipline.  0 (failures are printed).
  int (*make_raw) (serial_line *line);
  // A new copy of the device state, or null on a failure (errno set).
  serial_tty_state *(*get_tty_state) (serial_line *line);
  // Restores a state from get_tty_state.  0, or -1 with errno set.
  int (*set_tty_state) (serial_line *line, serial_tty_state *state);
  // Prints a state for the user (paged output).
  void (*print_tty_state) (serial_line *line, serial_tty_state *state);
  // Restores "new_state" without flushing pending data; "old_state" is the state the
  // device has now.  0, or -1 with errno set.
  int (*set_tty_state_no_flush) (serial_line *line, serial_tty_state *new_state,
                                 serial_tty_state *old_state);
  // Sets the speed in bits per second.  0, or -1 with errno set (a rate the host does
  // not know fails with the host's answer).
  int (*set_baud_rate) (serial_line *line, int rate);
  // 1 = one stop bit, 2 or 3 = two.  0 on success, 1 for a count outside 1-3 (nothing
  // changed), -1 with errno set on a failure.
  int (*set_stop_bits) (serial_line *line, int count);
  // Waits until all output has been transmitted.  0 on success.
  int (*wait_output_drained) (serial_line *line);
};

// Adds "kind" at the head of the registry (newest first); a record already registered
// is not added again.
void register_serial_interface (serial_interface *kind);
// The first registered kind named exactly "name", or null.
serial_interface *find_serial_interface (const char *name);

// ---- Lines ----------------------------------------------------------------------------

// One open device.  Allocated by the layer, freed when the last user closes it.  The
// drivers keep all their state here.
struct serial_line {
  int descriptor;                       // host descriptor; -1 when closed; for "pc" a
                                        // nonzero value when the board is present
  serial_interface *interface;          // the kind of line
  int buffered_count;                   // bytes left unread in input_buffer
  unsigned char *read_pointer;          // the next unread byte of input_buffer
  unsigned char input_buffer[SERIAL_BUFFER_SIZE];
  int current_timeout;                  // "hardwire": the read timeout programmed now
  int timeout_remaining;                // "hardwire": seconds still to wait
  char *device_name;                    // the name it was opened with; null for a line
                                        // made from a descriptor
  serial_line *link;                    // next line of the open list
  int reference_count;                  // number of users
};

// ---- Opening and closing --------------------------------------------------------------

// Opens the line named "device_name", or shares it when it is open already (its count
// goes up).  The kind comes from the name: exactly "pc" is the e7000 board; a name
// holding a colon is "tcp" (HOST:PORT); anything else is "hardwire" (a device path).
// The names "ocd" and "lpt..." name kinds this program lacks and fail.  Returns null
// with errno as the driver left it when there is no such kind or the device does not
// open; callers report report_system_error(device_name).  While "remotelogfile" is set
// a new session log of that name is started (truncated); when it cannot be created the
// error is raised (report_system_error with the log's name) and the line stays open.
serial_line *serial_line_open (const char *device_name);

// A "hardwire" line on an open "descriptor" (the debugger's own terminal), or the line
// already open on it with its count raised.  Null when "hardwire" is not registered.
serial_line *serial_line_open_descriptor (int descriptor);

// Ends the session log if one is open (on every call, "\nEnd of log\n"), then, for a
// non-null "line", drops one user; the last one frees the line, closing the device first
// when "really_close" is nonzero (zero leaves a descriptor line's descriptor open).
void serial_line_close (serial_line *line, int really_close);

// ---- Reading and writing --------------------------------------------------------------

// The kind's read_char, logged as an 'r' entry.  Returns the driver's result unchanged.
int serial_line_read_char (serial_line *line, int timeout);
// Logs each byte as a 'w' entry, then the kind's write; its result.
int serial_line_write (serial_line *line, const char *bytes, size_t count);
// The kind's write without a log entry: for secrets (a password) that must never reach
// the session log.
int serial_line_write_unlogged (serial_line *line, const char *bytes, size_t count);
// Logs "<Break>", then the kind's send_break_signal; its result.
int serial_line_send_break (serial_line *line);
// Formats, then writes the whole text with serial_line_write; its result (-1 when the
// text could not be made).
int serial_line_printf (serial_line *line, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));

// ---- Interrupted waits ----------------------------------------------------------------

// What a driver calls when its wait for bytes on "line" was interrupted.  It may unwind
// (report_quit, report_error); when it returns, the driver waits on.
using serial_interrupt_check = void (*) (serial_line *line);

// Installs "check" for every line and returns the one it replaces (null stands for the
// default).  A target installs its own around its waits and puts the old one back, with a
// cleanup (push_cleanup) so that an error or Quit in between puts it back too.
// Null restores the default check: Quit (report_quit) when `quit_immediately` is
// nonzero, acting on a pending hangup first; otherwise nothing.
serial_interrupt_check serial_set_interrupt_check (serial_interrupt_check check);

// ---- The session log ------------------------------------------------------------------

// "remotelogfile" (null: no log) and "remotelogbase" ("hex", "octal" or "ascii").
extern char *serial_log_file_name;
extern const char *serial_log_base;

// Writes "\nc " and the command line to the session log when one is open.  The command
// interpreter calls it for every command line it runs.
void log_command_to_session (const char *command_line);

// ---- Module initialisers --------------------------------------------------------------

// The layer: the two settings and the console line of the interpreter.
void init_serial_module ();
// The kinds "hardwire" and "tcp".
void init_hardwire_serial_module ();
void init_tcp_serial_module ();
// The kind "pc", the e7000 PC board (its memory from platform/pcboard.h).
void init_pcboard_serial_module ();
