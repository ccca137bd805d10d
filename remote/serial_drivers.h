// remote/serial_drivers.h: what the drivers of the serial layer share.  Only the files
// of remote/ that implement a kind of line include it.
#pragma once

#include <cstddef>
#include <ctime>

struct serial_line;

// Runs the installed interrupt check for "line" (serial_set_interrupt_check); it may
// unwind.  A driver calls it when a wait or a read of the line failed with EINTR, and
// before it starts to wait when `quit_requested` was set since it last asked.
void serial_line_interrupted (serial_line *line);

// The next byte of the line's input buffer, or -1 when the buffer is empty.
int serial_take_buffered_byte (serial_line *line);
// Makes the first of "count" bytes just read into the buffer the next one and returns
// it.
int serial_return_first_of (serial_line *line, int count);

// Writes all "count" bytes to the line's descriptor.  0 on success, 1 with errno set
// when a write failed.  A write interrupted by a signal asks the interrupt check and
// goes on.
int serial_write_all (serial_line *line, const char *bytes, size_t count);

// Closes the line's descriptor when it is open; the descriptor becomes -1.
void serial_close_descriptor (serial_line *line);

// Waits until the line's descriptor is readable or has an exceptional condition, for
// "timeout" seconds (negative: for ever).  1 when it is, 0 on a time-out, -1 with errno
// set on a failure.  SIGINT is held back from the test of `quit_requested` until the
// wait begins, so a Ctrl-C that comes in between still ends the wait; every
// interruption asks the interrupt check and the wait starts again.
int serial_wait_readable (serial_line *line, int timeout);
