// remote/ser_hardwire.cpp: the "hardwire" kind of serial line: a host serial port or
// terminal driven through termios.
//
// Reads are timed by the terminal itself: VMIN 0 and VTIME in tenths of a second make a
// read return after that long with nothing.  A read of T seconds is made of T + 1 steps of
// one second, so an interrupt is looked at at least once a second.
//
// Divisions: speeds; terminal states; read timeouts and reads; the other operations; the
// record and its registration.
#include "remote/serial.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <termios.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/output.h"
#include "remote/serial_drivers.h"
#include "support/memory.h"

// ---- Speeds -------------------------------------------------------------------------

// The rates a line can be set to, in the order of their codes 1 to 17, with this host's
// speed value for each.
struct baud_row {
  int rate;
  speed_t host_speed;
};

static const baud_row baud_rows[] = {
  { 50, B50 },       { 75, B75 },       { 110, B110 },     { 134, B134 },
  { 150, B150 },     { 200, B200 },     { 300, B300 },     { 600, B600 },
  { 1200, B1200 },   { 1800, B1800 },   { 2400, B2400 },   { 4800, B4800 },
  { 9600, B9600 },   { 19200, B19200 }, { 38400, B38400 }, { 57600, B57600 },
  { 115200, B115200 },
};

// The code (1-17) of "rate", -1 for a rate not in the table.
static int hardwire_baud_code (int rate)
{
  for (size_t i = 0; i < std::size(baud_rows); i++)
    if (baud_rows[i].rate == rate)
      return static_cast<int>(i) + 1;
  return -1;
}

// The host's speed value for a code; a code outside the table is passed on as the
// invalid value, which the host refuses.
static speed_t host_speed_of_code (int code)
{
  if (code < 1 || code > static_cast<int>(std::size(baud_rows)))
    return static_cast<speed_t>(code);
  return baud_rows[code - 1].host_speed;
}

// ---- Terminal states ----------------------------------------------------------------

// The control characters a printed state shows.
static constexpr int PRINTED_CONTROL_CHARS = 18;
static_assert(NCCS >= PRINTED_CONTROL_CHARS);

static serial_tty_state *as_state (termios *attributes)
{
  return reinterpret_cast<serial_tty_state *>(attributes);
}

static termios *as_attributes (serial_tty_state *state)
{
  return reinterpret_cast<termios *>(state);
}

static int read_attributes (serial_line *line, termios *attributes)
{
  return tcgetattr(line->descriptor, attributes);
}

// Sets "attributes" at once: pending input and output are kept.
static int write_attributes (serial_line *line, const termios *attributes)
{
  return tcsetattr(line->descriptor, TCSANOW, attributes);
}

static void print_attribute_failure (const char *what)
{
  raw_fprintf(debugger_stderr, "%s failed: %s\n", what, errno_message(errno));
}

static serial_tty_state *hardwire_get_tty_state (serial_line *line)
{
  termios attributes{};
  if (read_attributes(line, &attributes) != 0)
    return nullptr;
  auto *copy = static_cast<termios *>(checked_alloc(sizeof attributes));
  *copy = attributes;
  return as_state(copy);
}

static int hardwire_set_tty_state (serial_line *line, serial_tty_state *state)
{
  return write_attributes(line, as_attributes(state)) == 0 ? 0 : -1;
}

static int hardwire_set_tty_state_no_flush (serial_line *line, serial_tty_state *new_state,
                                            serial_tty_state *)
{
  return hardwire_set_tty_state(line, new_state);
}

static void hardwire_print_tty_state (serial_line *, serial_tty_state *state)
{
  const termios *attributes = as_attributes(state);
  paged_printf("c_iflag = 0x%x, c_oflag = 0x%x,\n", static_cast<unsigned>(attributes->c_iflag),
               static_cast<unsigned>(attributes->c_oflag));
  paged_printf("c_cflag = 0x%x, c_lflag = 0x%x\n", static_cast<unsigned>(attributes->c_cflag),
               static_cast<unsigned>(attributes->c_lflag));
  paged_printf("c_cc: ");
  for (int i = 0; i < PRINTED_CONTROL_CHARS; i++)
    paged_printf("0x%x ", static_cast<unsigned>(attributes->c_cc[i]));
  paged_printf("\n");
}

// Raw mode.  When the attributes cannot be read the line is set up from zeroed ones
// (never from an uninitialised record).  Failures are printed; the result is 0.
static int hardwire_make_raw (serial_line *line)
{
  termios attributes{};
  if (read_attributes(line, &attributes) != 0)
    {
      print_attribute_failure("get_tty_state");
      std::memset(&attributes, 0, sizeof attributes);
    }
  attributes.c_iflag = 0;
  attributes.c_oflag = 0;
  attributes.c_lflag = 0;
  attributes.c_cflag &= ~(PARENB | CSIZE);
  attributes.c_cflag |= CS8 | CLOCAL;
  attributes.c_cc[VMIN] = 0;
  attributes.c_cc[VTIME] = 0;
  line->current_timeout = 0;
  if (write_attributes(line, &attributes) != 0)
    print_attribute_failure("set_tty_state");
  return 0;
}

static int hardwire_set_baud_rate (serial_line *line, int rate)
{
  termios attributes{};
  if (read_attributes(line, &attributes) != 0)
    return -1;
  speed_t speed = host_speed_of_code(hardwire_baud_code(rate));
  if (cfsetospeed(&attributes, speed) != 0 || cfsetispeed(&attributes, speed) != 0)
    return -1;
  return write_attributes(line, &attributes) == 0 ? 0 : -1;
}

static int hardwire_set_stop_bits (serial_line *line, int count)
{
  termios attributes{};
  if (read_attributes(line, &attributes) != 0)
    return -1;
  switch (count)
    {
    case 1:
      attributes.c_cflag &= ~CSTOPB;
      break;
    case 2:
    case 3:
      attributes.c_cflag |= CSTOPB;
      break;
    default:
      return 1;
    }
  return write_attributes(line, &attributes) == 0 ? 0 : -1;
}

// ---- Read timeouts and reads --------------------------------------------------------

// The longest timeout VTIME holds (tenths of a second in one byte), in seconds.
static constexpr int LONGEST_TERMINAL_TIMEOUT = 12;

// Programs the terminal so that a read waits "timeout" seconds (negative: until a byte
// comes).  A timeout longer than VTIME holds is programmed as 12 seconds, the rest left
// in the line's timeout remaining.  Failures are printed; the result is 0.
static int hardwire_line_wait_readable (serial_line *line, int timeout)
{
  if (timeout == line->current_timeout)
    return 0;
  line->current_timeout = timeout;
  termios attributes{};
  if (read_attributes(line, &attributes) != 0)
    print_attribute_failure("get_tty_state");
  if (timeout < 0)
    {
      attributes.c_cc[VMIN] = 1;
      attributes.c_cc[VTIME] = 0;
    }
  else
    {
      attributes.c_cc[VMIN] = 0;
      if (timeout * 10 > 255)
        {
          line->current_timeout = LONGEST_TERMINAL_TIMEOUT;
          attributes.c_cc[VTIME] = LONGEST_TERMINAL_TIMEOUT * 10;
          line->timeout_remaining = timeout - LONGEST_TERMINAL_TIMEOUT;
        }
      else
        attributes.c_cc[VTIME] = static_cast<cc_t>(timeout * 10);
    }
  if (write_attributes(line, &attributes) != 0)
    print_attribute_failure("set_tty_state");
  return 0;
}

// One byte, SERIAL_TIMEOUT or SERIAL_ERROR; see the file comment for the steps.  An
// interrupted read asks the interrupt check, then runs its step again.
static int hardwire_line_read_char (serial_line *line, int timeout)
{
  int buffered = serial_take_buffered_byte(line);
  if (buffered >= 0)
    return buffered;
  if (timeout > 0)
    timeout++;
  bool asked = false;
  for (;;)
    {
      int step = timeout != 0 ? 1 : 0;
      line->timeout_remaining = timeout < 0 ? timeout : timeout - step;
      hardwire_line_wait_readable(line, step);
      if (quit_requested && !asked)
        {
          serial_line_interrupted(line);
          asked = quit_requested != 0;
        }
      ssize_t count = ::read(line->descriptor, line->input_buffer, SERIAL_BUFFER_SIZE);
      if (count > 0)
        return serial_return_first_of(line, static_cast<int>(count));
      if (count < 0 && errno == EINTR)
        {
          serial_line_interrupted(line);
          asked = quit_requested != 0;
          continue;
        }
      if (count < 0)
        return SERIAL_ERROR;
      if (line->timeout_remaining == 0)
        return SERIAL_TIMEOUT;
      if (line->timeout_remaining > 0)
        timeout = line->timeout_remaining;
    }
}

// ---- The other operations -----------------------------------------------------------

static int hardwire_open (serial_line *line, const char *device_name)
{
  line->descriptor = ::open(device_name, O_RDWR);
  return line->descriptor < 0 ? -1 : 0;
}

static int hardwire_write (serial_line *line, const char *bytes, size_t count)
{
  return serial_write_all(line, bytes, count);
}

static int hardwire_discard_output (serial_line *line)
{
  return tcflush(line->descriptor, TCOFLUSH);
}

static int hardwire_discard_input (serial_line *line)
{
  line->buffered_count = 0;
  line->read_pointer = line->input_buffer;
  return tcflush(line->descriptor, TCIFLUSH);
}

static int hardwire_send_break (serial_line *line)
{
  return tcsendbreak(line->descriptor, 0);
}

static int hardwire_wait_output_drained (serial_line *line)
{
  return tcdrain(line->descriptor);
}

// ---- The record and its registration ------------------------------------------------

static serial_interface hardwire_interface = {
  .name                   = "hardwire",
  .link                   = nullptr,
  .open                   = hardwire_open,
  .close                  = serial_close_descriptor,
  .read_char              = hardwire_line_read_char,
  .write                  = hardwire_write,
  .discard_output         = hardwire_discard_output,
  .discard_input          = hardwire_discard_input,
  .send_break_signal      = hardwire_send_break,
  .make_raw               = hardwire_make_raw,
  .get_tty_state          = hardwire_get_tty_state,
  .set_tty_state          = hardwire_set_tty_state,
  .print_tty_state        = hardwire_print_tty_state,
  .set_tty_state_no_flush = hardwire_set_tty_state_no_flush,
  .set_baud_rate          = hardwire_set_baud_rate,
  .set_stop_bits          = hardwire_set_stop_bits,
  .wait_output_drained    = hardwire_wait_output_drained,
};

void init_hardwire_serial_module ()
{
  register_serial_interface(&hardwire_interface);
}
