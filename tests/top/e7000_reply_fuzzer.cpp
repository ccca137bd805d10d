// Fuzz target: any bytes as what the e7000 emulator answers.  The first byte picks the
// reader: a register display (SH-1 or SH-3, whole or after "PC="), a memory read by "m"
// commands (4 bytes) or by a dump (16 bytes), or the stop reason of a stop report.  The
// rest is fed through a scripted line; when it runs out the line reads as closed, so
// every reader ends in its error.  Errors unwind to the catch here; nothing may crash or
// read past a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "core/errors.h"
#include "core/hooks.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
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
  e7000_test_set_line(line);
  return line;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static serial_line *line = fuzz_set_up();
  (void) line;
  if (size == 0)
    return 0;
  wire = data + 1;
  wire_left = size - 1;
  uint8_t buffer[16];
  try
    {
      switch (data[0] % 7)
        {
        case 0: e7000_test_match_registers(0, 0); break;
        case 1: e7000_test_match_registers(1, 0); break;
        case 2: e7000_test_match_registers(0, 1); break;
        case 3: e7000_test_match_registers(1, 1); break;
        case 4: e7000_test_read_memory(0x1000, buffer, 4); break;
        case 5: e7000_test_read_memory(0x1000, buffer, 16); break;
        default: e7000_test_match_stop_reason(); break;
        }
    }
  catch (const unwind_exception &)
    {
    }
  run_cleanups_to(nullptr);
  return 0;
}
