// tests/top/fuzz_wire.h: the scripted serial line of the fuzz targets over remote replies.
// The fuzz input is fed byte by byte through a kind of line of its own; when the bytes
// run out the line reads as closed, so every reader ends in its error.  Writes are
// dropped, and so is the debugger's console output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/hooks.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "top/startup.h"

inline const uint8_t *fuzz_wire_bytes = nullptr;
inline size_t fuzz_wire_left = 0;

inline int fuzz_wire_open (serial_line *line, const char *) { line->descriptor = 97; return 0; }
inline void fuzz_wire_close (serial_line *line) { line->descriptor = -1; }
inline int fuzz_wire_read (serial_line *, int)
{
  if (!fuzz_wire_left)
    return SERIAL_EOF;
  fuzz_wire_left--;
  return *fuzz_wire_bytes++;
}
inline int fuzz_wire_write (serial_line *, const char *, size_t) { return 0; }

inline serial_interface fuzz_wire_interface = {
  .name = "fuzz-wire", .link = nullptr, .open = fuzz_wire_open, .close = fuzz_wire_close,
  .read_char = fuzz_wire_read, .write = fuzz_wire_write, .discard_output = nullptr,
  .discard_input = nullptr, .send_break_signal = nullptr, .make_raw = nullptr,
  .get_tty_state = nullptr, .set_tty_state = nullptr, .print_tty_state = nullptr,
  .set_tty_state_no_flush = nullptr, .set_baud_rate = nullptr, .set_stop_bits = nullptr,
  .wait_output_drained = nullptr,
};

inline int fuzz_wire_discard_output (const char *, FILE *) { return 0; }
inline void fuzz_wire_no_flush (FILE *) {}

// Sets the debugger up without windows or console output, opens the scripted line and
// hands it to "use_line" (the target's test hook that makes it the target's line).
inline serial_line *fuzz_wire_set_up (void (*use_line) (serial_line *line))
{
  on_console_write = fuzz_wire_discard_output;
  on_console_flush = fuzz_wire_no_flush;
  want_window_interface = 0;
  set_up_debugger("vorn");
  serial_line *line = serial_test_open_with(&fuzz_wire_interface, "fuzz-wire");
  use_line(line);
  return line;
}

// The next bytes the line reads.
inline void fuzz_wire_feed (const uint8_t *data, size_t size)
{
  fuzz_wire_bytes = data;
  fuzz_wire_left = size;
}
