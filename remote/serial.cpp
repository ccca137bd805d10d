// remote/serial.cpp: the serial-line layer: the registry of kinds, the open lines with
// their reference counts, the logged read and write routines, the interrupt check and
// the session log.
//
// Divisions: the registry; the session log; opening and closing; reading and writing;
// interrupted waits; what the drivers share; the console line and registration.
#include "remote/serial.h"

#include <cerrno>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <csignal>
#include <sys/select.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/errors.h"
#include "core/services.h"
#include "core/settings.h"
#include "remote/serial_drivers.h"
#include "remote/test_hooks.h"
#include "support/strings.h"

// ---- The registry -------------------------------------------------------------------

static serial_interface *registered_kinds = nullptr;   // newest first
static serial_line *open_lines = nullptr;              // newest first

void register_serial_interface (serial_interface *kind)
{
  for (serial_interface *walk = registered_kinds; walk; walk = walk->link)
    if (walk == kind)
      return;
  kind->link = registered_kinds;
  registered_kinds = kind;
}

serial_interface *find_serial_interface (const char *name)
{
  for (serial_interface *walk = registered_kinds; walk; walk = walk->link)
    if (std::strcmp(walk->name, name) == 0)
      return walk;
  return nullptr;
}

const char *serial_kind_for_device_name (const char *device_name)
{
  if (std::strcmp(device_name, "ocd") == 0)
    return "ocd";
  if (std::strcmp(device_name, "pc") == 0)
    return "pc";
  if (std::strchr(device_name, ':'))
    return "tcp";
  if (std::strncmp(device_name, "lpt", 3) == 0)
    return "parallel";
  return "hardwire";
}

// ---- The session log ----------------------------------------------------------------

char *serial_log_file_name = nullptr;
static const char *const log_base_words[] = { "hex", "octal", "ascii", nullptr };
const char *serial_log_base = log_base_words[2];

static FILE *session_log = nullptr;
static int last_log_direction = 0;     // the letter of the entry line being written

// The value written for a break; outside the byte range and the read results.
static constexpr int LOG_BREAK = 1000;

// Writes one entry: a new line headed by "direction" when the direction changes, then
// "value" (a byte, a read result or LOG_BREAK) in the log's base.
static void log_session_byte (int direction, int value, int timeout)
{
  if (direction != last_log_direction)
    {
      std::fprintf(session_log, "\n%c ", direction);
      last_log_direction = direction;
    }
  bool ascii = std::strcmp(serial_log_base, "ascii") == 0;
  if (!ascii)
    std::fputc(' ', session_log);
  switch (value)
    {
    case LOG_BREAK:
      std::fputs("<Break>", session_log);
      return;
    case SERIAL_EOF:
      std::fputs("<Eof>", session_log);
      return;
    case SERIAL_TIMEOUT:
      std::fprintf(session_log, "<Timeout: %d seconds>", timeout);
      return;
    case SERIAL_ERROR:
      std::fprintf(session_log, "<Error: %s>", errno_message(errno));
      return;
    default:
      break;
    }
  if (std::strcmp(serial_log_base, "hex") == 0)
    {
      std::fprintf(session_log, "%02x", value & 0xff);
      return;
    }
  if (std::strcmp(serial_log_base, "octal") == 0)
    {
      std::fprintf(session_log, "%03o", value & 0xff);
      return;
    }
  static const char escaped[] = "\b\t\n\v\f\r\\";
  static const char letters[] = "btnvfr\\";
  const char *hit = value ? std::strchr(escaped, value) : nullptr;
  if (hit)
    std::fprintf(session_log, "\\%c", letters[hit - escaped]);
  else if (std::isprint(value))
    std::fputc(value, session_log);
  else
    std::fprintf(session_log, "\\x%02x", value & 0xff);
}

// Closes the log with its end mark.
static void end_session_log ()
{
  if (!session_log)
    return;
  std::fputs("\nEnd of log\n", session_log);
  last_log_direction = 0;
  std::fclose(session_log);
  session_log = nullptr;
}

// Starts the log named by "remotelogfile", truncated.  A log still open from an earlier
// open is closed first, so its file is complete and its handle not lost.
static void start_session_log ()
{
  if (session_log)
    {
      std::fclose(session_log);
      session_log = nullptr;
    }
  last_log_direction = 0;
  session_log = std::fopen(serial_log_file_name, "w");
  if (!session_log)
    report_system_error(serial_log_file_name);
}

void log_command_to_session (const char *command_line)
{
  if (!session_log)
    return;
  std::fprintf(session_log, "\nc %s", command_line);
  std::fflush(session_log);
  last_log_direction = 'c';
}

// ---- Opening and closing ------------------------------------------------------------

static void free_line_record (void *line)
{
  delete static_cast<serial_line *>(line);
}

// A new line of "kind" at the head of the open list, not yet opened.
static serial_line *new_line (serial_interface *kind)
{
  serial_line *line = new serial_line();
  line->descriptor = -1;
  line->interface = kind;
  line->read_pointer = line->input_buffer;
  return line;
}

static void link_line (serial_line *line)
{
  line->reference_count = 1;
  line->link = open_lines;
  open_lines = line;
}

// Opens a new line of "kind" on "device_name" (steps after the lookup of the kind).
static serial_line *open_line_of_kind (serial_interface *kind, const char *device_name)
{
  serial_line *line = new_line(kind);
  // The kind's open may raise an error (a malformed name): the record goes with it.
  cleanup_mark mark = push_cleanup(free_line_record, line);
  int failed = kind->open(line, device_name);
  drop_cleanups_to(mark);
  if (failed)
    {
      int saved = errno;
      delete line;
      errno = saved;
      return nullptr;
    }
  line->device_name = copy_string(device_name);
  link_line(line);
  if (serial_log_file_name)
    start_session_log();
  return line;
}

serial_line *serial_line_open (const char *device_name)
{
  for (serial_line *walk = open_lines; walk; walk = walk->link)
    if (walk->device_name && std::strcmp(walk->device_name, device_name) == 0)
      {
        walk->reference_count++;
        return walk;
      }
  serial_interface *kind = find_serial_interface(serial_kind_for_device_name(device_name));
  if (!kind)
    return nullptr;
  return open_line_of_kind(kind, device_name);
}

serial_line *serial_test_open_with (serial_interface *kind, const char *device_name)
{
  return open_line_of_kind(kind, device_name);
}

serial_line *serial_line_open_descriptor (int descriptor)
{
  for (serial_line *walk = open_lines; walk; walk = walk->link)
    if (walk->descriptor == descriptor)
      {
        walk->reference_count++;
        return walk;
      }
  serial_interface *kind = find_serial_interface("hardwire");
  if (!kind)
    return nullptr;
  serial_line *line = new_line(kind);
  line->descriptor = descriptor;
  link_line(line);
  return line;
}

void serial_line_close (serial_line *line, int really_close)
{
  end_session_log();
  if (!line)
    return;
  if (--line->reference_count > 0)
    return;
  if (really_close)
    line->interface->close(line);
  std::free(line->device_name);
  for (serial_line **walk = &open_lines; *walk; walk = &(*walk)->link)
    if (*walk == line)
      {
        *walk = line->link;
        break;
      }
  delete line;
}

// ---- Reading and writing ------------------------------------------------------------

int serial_line_read_char (serial_line *line, int timeout)
{
  int result = line->interface->read_char(line, timeout);
  if (session_log)
    {
      log_session_byte('r', result, timeout);
      std::fflush(session_log);
    }
  return result;
}

int serial_line_write (serial_line *line, const char *bytes, size_t count)
{
  if (session_log)
    {
      for (size_t i = 0; i < count; i++)
        log_session_byte('w', static_cast<unsigned char>(bytes[i]), 0);
      std::fflush(session_log);
    }
  return line->interface->write(line, bytes, count);
}

int serial_line_write_unlogged (serial_line *line, const char *bytes, size_t count)
{
  return line->interface->write(line, bytes, count);
}

int serial_line_send_break (serial_line *line)
{
  if (session_log)
    {
      log_session_byte('w', LOG_BREAK, 0);
      std::fflush(session_log);
    }
  return line->interface->send_break_signal(line);
}

int serial_line_printf (serial_line *line, const char *format, ...)
{
  char *text = nullptr;
  va_list args;
  va_start(args, format);
  int length = format_to_new_string_v(&text, format, args);
  va_end(args);
  if (!text)
    return -1;
  int result = serial_line_write(line, text, static_cast<size_t>(length));
  std::free(text);
  return result;
}

// ---- Interrupted waits --------------------------------------------------------------

static void default_interrupt_check (serial_line *)
{
  if (hangup_requested)
    act_on_pending_hangup();
  if (quit_immediately)
    report_quit();
}

static serial_interrupt_check interrupt_check = nullptr;   // null: the default

serial_interrupt_check serial_set_interrupt_check (serial_interrupt_check check)
{
  serial_interrupt_check previous = interrupt_check;
  interrupt_check = check;
  return previous;
}

void serial_line_interrupted (serial_line *line)
{
  if (interrupt_check)
    interrupt_check(line);
  else
    default_interrupt_check(line);
}

// ---- What the drivers share --------------------------------------------------------

int serial_take_buffered_byte (serial_line *line)
{
  if (line->buffered_count <= 0)
    return -1;
  line->buffered_count--;
  return *line->read_pointer++;
}

int serial_return_first_of (serial_line *line, int count)
{
  line->buffered_count = count - 1;
  line->read_pointer = line->input_buffer + 1;
  return line->input_buffer[0];
}

int serial_write_all (serial_line *line, const char *bytes, size_t count)
{
  while (count > 0)
    {
      ssize_t written = ::write(line->descriptor, bytes, count);
      if (written < 0 && errno == EINTR)
        {
          serial_line_interrupted(line);
          continue;
        }
      if (written < 0)
        return 1;
      bytes += written;
      count -= static_cast<size_t>(written);
    }
  return 0;
}

void serial_close_descriptor (serial_line *line)
{
  if (line->descriptor >= 0)
    ::close(line->descriptor);
  line->descriptor = -1;
}

// Lets SIGINT through again and asks the interrupt check; SIGINT is held back again
// when the check returns.  The check may unwind: the mask is back to "open" first.
static void ask_check_unblocked (serial_line *line, const sigset_t *open)
{
  sigprocmask(SIG_SETMASK, open, nullptr);
  serial_line_interrupted(line);
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

int serial_wait_readable (serial_line *line, int timeout)
{
  sigset_t held, open;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &open);
  // A request already pending is asked about once; the check either acts on it (and
  // clears it) or leaves it for a later poll, and then the wait must not spin on it.
  bool asked = false;
  int result;
  for (;;)
    {
      if (quit_requested && !asked)
        {
          ask_check_unblocked(line, &open);
          asked = quit_requested != 0;
          continue;
        }
      fd_set readable, exceptional;
      FD_ZERO(&readable);
      FD_SET(line->descriptor, &readable);
      exceptional = readable;
      struct timespec limit = { timeout, 0 };
      result = pselect(line->descriptor + 1, &readable, nullptr, &exceptional,
                       timeout < 0 ? nullptr : &limit, &open);
      if (result >= 0 || errno != EINTR)
        break;
      ask_check_unblocked(line, &open);
      asked = quit_requested != 0;
    }
  int saved = errno;
  sigprocmask(SIG_SETMASK, &open, nullptr);
  errno = saved;
  return result > 0 ? 1 : result;
}

// ---- The console line and registration ----------------------------------------------

// Waits until the console's output is out (when the debugger quits); closing the line
// ends the session log too.
static void drain_console (int descriptor)
{
  serial_line *console = serial_line_open_descriptor(descriptor);
  if (console && console->interface->wait_output_drained)
    console->interface->wait_output_drained(console);
  serial_line_close(console, 0);
}

static const core_console_services serial_console_services = {
  .drain_console = drain_console,
  .log_command   = log_command_to_session,
};

void init_serial_module ()
{
  core_register_console_services(&serial_console_services);
  command_record *c = register_setting("remotelogfile", class_none, kind_path,
                                       &serial_log_file_name,
                                       "Set filename for remote session recording.\n"
                                       "This file is used to record the remote session for future playback\n"
                                       "by vornserver.",
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
  c = register_enum_setting("remotelogbase", class_none, log_base_words, &serial_log_base,
                            "Set numerical base for remote session logging",
                            &set_subcommands);
  derive_show_command(c, &show_subcommands);
}
