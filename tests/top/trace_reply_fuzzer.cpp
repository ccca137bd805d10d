// Fuzz target: any bytes as what a debugging stub answers to tracing requests.  The bytes
// are fed to the packet layer through a scripted line; each reply the trace reader
// accepts (console output shown and passed over, empty and "E" replies raising their
// errors) is then read as a frame reply ("F", "T", "OK").  Errors unwind to this catch
// point; nothing may crash or read past a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/errors.h"
#include "core/hooks.h"
#include "remote/remote.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "remote/tracepoint.h"
#include "top/startup.h"

static const uint8_t *wire = nullptr;
static size_t wire_left = 0;

static int fuzz_open (serial_line *line, const char *) { line->descriptor = 97; return 0; }
static void fuzz_close (serial_line *line) { line->descriptor = -1; }
static int fuzz_read (serial_line *, int)
{
  if (!wire_left)
    return SERIAL_EOF;
  wire_left--;
  return *wire++;
}
static int fuzz_write (serial_line *, const char *, size_t) { return 0; }

static serial_interface fuzz_interface = {
  .name = "fuzz-wire", .link = nullptr, .open = fuzz_open, .close = fuzz_close,
  .read_char = fuzz_read, .write = fuzz_write, .discard_output = nullptr,
  .discard_input = nullptr, .send_break_signal = nullptr, .make_raw = nullptr,
  .get_tty_state = nullptr, .set_tty_state = nullptr, .print_tty_state = nullptr,
  .set_tty_state_no_flush = nullptr, .set_baud_rate = nullptr, .set_stop_bits = nullptr,
  .wait_output_drained = nullptr,
};

static int fuzz_discard_output (const char *, FILE *) { return 0; }
static void fuzz_no_flush (FILE *) {}

static serial_line *fuzz_set_up ()
{
  on_console_write = fuzz_discard_output;
  on_console_flush = fuzz_no_flush;
  want_window_interface = 0;
  set_up_debugger("vorn");
  serial_line *line = serial_test_open_with(&fuzz_interface, "fuzz-wire");
  remote_test_set_line(line);
  return line;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static serial_line *line = fuzz_set_up();
  (void) line;
  wire = data;
  wire_left = size;
  while (wire_left)
    {
      char buffer[REMOTE_BUFFER_SIZE];
      const char *reply = nullptr;
      try
        {
          reply = read_trace_reply(buffer);
          int frame, tracepoint;
          tracepoint_test_decode_frame_reply(reply, &frame, &tracepoint);
        }
      catch (const unwind_exception &)
        {
        }
      run_cleanups_to(nullptr);
    }
  return 0;
}
