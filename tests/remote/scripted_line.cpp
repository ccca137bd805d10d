// tests/remote/scripted_line.cpp: the scripted kind of serial line.
#include "scripted_line.h"

#include <cerrno>

#include "remote/serial.h"
#include "remote/test_hooks.h"

// Every line opened here reads from one global queue and appends to one global string, so entries
// left by one test reach the next unless script_reset runs between them.
std::deque<int> line_script;
std::string line_written;

namespace {

int scripted_open (serial_line *line, const char *) { line->descriptor = 98; return 0; }
void scripted_close (serial_line *line) { line->descriptor = -1; }
int scripted_read (serial_line *, int)
{
  // Returns at once whatever timeout was asked for, so tests never wait.
  if (line_script.empty())
    return SERIAL_TIMEOUT;
  int next = line_script.front();
  line_script.pop_front();
  if (next == SERIAL_ERROR)
    errno = EIO;
  return next;
}
int scripted_write (serial_line *, const char *bytes, size_t count)
{
  line_written.append(bytes, count);
  return 0;
}

serial_interface scripted_interface = {
  .name = "scripted-line", .link = nullptr, .open = scripted_open, .close = scripted_close,
  .read_char = scripted_read, .write = scripted_write, .discard_output = nullptr,
  .discard_input = nullptr, .send_break_signal = nullptr, .make_raw = nullptr,
  .get_tty_state = nullptr, .set_tty_state = nullptr, .print_tty_state = nullptr,
  .set_tty_state_no_flush = nullptr, .set_baud_rate = nullptr, .set_stop_bits = nullptr,
  .wait_output_drained = nullptr,
};

}  // namespace

void script_bytes (const std::string &bytes)
{
  // Unsigned, so byte 0x80 is queued as 128; a signed char would queue -128, which is no byte
  // value.
  for (unsigned char c : bytes)
    line_script.push_back(c);
}

std::string script_unread ()
{
  // Copies without consuming; each int narrows to a char, so a SERIAL_ code still queued shows up
  // as a stray byte.
  return std::string(line_script.begin(), line_script.end());
}

void script_reset ()
{
  line_script.clear();
  line_written.clear();
}

serial_line *open_scripted_line (const char *name)
{
  return serial_test_open_with(&scripted_interface, name);
}
