// remote/temporary.cpp: temporary bodies for the serial-line interfaces (see
// remote/serial.h).  Replaced when the real subsystem lands.
#include "remote/serial.h"

#include "core/services.h"

#include <termios.h>
#include <unistd.h>

// Treats a serial line as a bare file descriptor, registers console services that drain it without
// closing it, and supplies empty initialisers for the other remote modules.
struct serial_line {
  int descriptor;
};

serial_line *serial_line_open_descriptor (int descriptor)
{
  // One static record serves all callers: nothing has to be freed, but a second call changes the
  // descriptor of the line returned before.
  static serial_line console;
  console.descriptor = descriptor;
  return &console;
}

void serial_line_drain_output (serial_line *line)
{
  // tcdrain works on terminals only and would fail on a pipe or a file.
  if (isatty(line->descriptor))
    tcdrain(line->descriptor);
}

void serial_line_close (serial_line *line, int close_descriptor)
{
  if (close_descriptor)
    close(line->descriptor);
}

void log_command_to_session (const char *) {}

void init_monitor_module () {}
void init_sh3_monitor_module () {}
void init_e7000_module () {}
void init_pcboard_serial_module () {}
void init_tcp_serial_module () {}
void init_hardwire_serial_module () {}
void init_remote_module () {}
void init_data_cache_module () {}
void init_remote_support_module () {}
// Drains the console line when the debugger quits.
static void temporary_drain_console (int descriptor)
{
  serial_line *console = serial_line_open_descriptor(descriptor);
  serial_line_drain_output(console);
  // The 0 keeps the descriptor open, as it was only borrowed for the drain.
  serial_line_close(console, 0);
}

static const core_console_services temporary_console_services = {
  .drain_console = temporary_drain_console,
  .log_command   = log_command_to_session,
};

void init_serial_module ()
{
  core_register_console_services(&temporary_console_services);
}
