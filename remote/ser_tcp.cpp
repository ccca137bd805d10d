// remote/ser_tcp.cpp: the "tcp" kind of serial line: a TCP connection given as
// HOST:PORT (a terminal server, an emulator's network port, a stub on a socket).
//
// A refused connection is tried again once a second, 15 times in all, so a board or
// relay that is still starting up is reached.  A peer that closes the connection reads
// as SERIAL_EOF.
//
// Divisions: connecting; reading; the operations a socket does without; the record and
// its registration.
#include "remote/serial.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/errors.h"
#include "core/output.h"
#include "remote/serial_drivers.h"
#include "remote/test_hooks.h"
#include "support/memory.h"

// ---- Connecting ---------------------------------------------------------------------

static constexpr int CONNECT_ATTEMPTS = 15;
static constexpr size_t LONGEST_HOST_NAME = 99;

static void sleep_seconds (int seconds) { ::sleep(static_cast<unsigned>(seconds)); }
static void (*pause_between_attempts) (int seconds) = sleep_seconds;

void serial_test_set_tcp_pause (void (*pause) (int seconds))
{
  pause_between_attempts = pause ? pause : sleep_seconds;
}

// The first IPv4 address of "host" into "address"; false when the host is unknown.
static bool look_up_host (const std::string &host, sockaddr_in *address)
{
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
    return false;
  std::memcpy(address, found->ai_addr, sizeof *address);
  freeaddrinfo(found);
  return true;
}

static void set_socket_flag (int descriptor, int level, int option)
{
  int on = 1;
  setsockopt(descriptor, level, option, &on, sizeof on);
}

// One connection attempt: 0 when connected, else -1 with errno set and the socket
// closed.
static int try_to_connect (serial_line *line, const sockaddr_in &address)
{
  line->descriptor = socket(AF_INET, SOCK_STREAM, 0);
  if (line->descriptor < 0)
    return -1;
  set_socket_flag(line->descriptor, SOL_SOCKET, SO_REUSEADDR);
  set_socket_flag(line->descriptor, SOL_SOCKET, SO_KEEPALIVE);
  if (connect(line->descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
    return 0;
  int saved = errno;
  serial_close_descriptor(line);
  errno = saved;
  return -1;
}

// Opens "HOST:PORT".  A name without a colon is an error; an unknown host prints
// "HOST: unknown host" and fails with ENOENT; a refusal is tried again once a second (an
// interrupt in between quits); any other failure ends the open with its errno.
static int tcp_open (serial_line *line, const char *device_name)
{
  const char *colon = std::strchr(device_name, ':');
  if (!colon)
    report_error("tcp_open: No colon in host name!");
  size_t length = static_cast<size_t>(colon - device_name);
  std::string host(device_name, length < LONGEST_HOST_NAME ? length : LONGEST_HOST_NAME);
  int port = std::atoi(colon + 1);

  sockaddr_in address{};
  if (!look_up_host(host, &address))
    {
      raw_fprintf(debugger_stderr, "%s: unknown host\n", host.c_str());
      errno = ENOENT;
      return -1;
    }
  address.sin_port = htons(static_cast<uint16_t>(port));

  for (int attempt = 1;; attempt++)
    {
      if (try_to_connect(line, address) == 0)
        break;
      if (errno != ECONNREFUSED || attempt == CONNECT_ATTEMPTS)
        return -1;
      pause_between_attempts(1);
      if (quit_requested)
        poll_interrupt();
    }

  const protoent *tcp = getprotobyname("tcp");
  if (!tcp)
    {
      serial_close_descriptor(line);
      return -1;
    }
  int on = 1;
  if (setsockopt(line->descriptor, tcp->p_proto, TCP_NODELAY, &on, sizeof on) != 0)
    {
      int saved = errno;
      serial_close_descriptor(line);
      errno = saved;
      return -1;
    }
  // A write to a connection the peer closed fails with EPIPE instead of ending the
  // debugger.
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

// ---- Reading ------------------------------------------------------------------------

static int tcp_read_char (serial_line *line, int timeout)
{
  int buffered = serial_take_buffered_byte(line);
  if (buffered >= 0)
    return buffered;
  int ready = serial_wait_readable(line, timeout);
  if (ready == 0)
    return SERIAL_TIMEOUT;
  if (ready < 0)
    return SERIAL_ERROR;
  for (;;)
    {
      ssize_t count = ::read(line->descriptor, line->input_buffer, SERIAL_BUFFER_SIZE);
      if (count > 0)
        return serial_return_first_of(line, static_cast<int>(count));
      if (count == 0)
        return SERIAL_EOF;
      if (errno != EINTR)
        return SERIAL_ERROR;
      serial_line_interrupted(line);
    }
}

// ---- The operations a socket does without -------------------------------------------

static int tcp_write (serial_line *line, const char *bytes, size_t count)
{
  return serial_write_all(line, bytes, count);
}

static int tcp_nothing (serial_line *) { return 0; }

// A socket has no state to save: a one-word placeholder the caller frees.
static serial_tty_state *tcp_get_tty_state (serial_line *)
{
  return static_cast<serial_tty_state *>(checked_alloc(sizeof(int)));
}

static int tcp_set_tty_state (serial_line *, serial_tty_state *) { return 0; }
static void tcp_print_tty_state (serial_line *, serial_tty_state *) {}
static int tcp_set_tty_state_no_flush (serial_line *, serial_tty_state *, serial_tty_state *)
{
  return 0;
}
static int tcp_set_baud_rate (serial_line *, int) { return 0; }
static int tcp_set_stop_bits (serial_line *, int) { return 0; }

// ---- The record and its registration ------------------------------------------------

static serial_interface tcp_interface = {
  .name                   = "tcp",
  .link                   = nullptr,
  .open                   = tcp_open,
  .close                  = serial_close_descriptor,
  .read_char              = tcp_read_char,
  .write                  = tcp_write,
  .discard_output         = tcp_nothing,
  .discard_input          = tcp_nothing,      // the line's buffer stays as it is
  .send_break_signal      = tcp_nothing,
  .make_raw               = tcp_nothing,
  .get_tty_state          = tcp_get_tty_state,
  .set_tty_state          = tcp_set_tty_state,
  .print_tty_state        = tcp_print_tty_state,
  .set_tty_state_no_flush = tcp_set_tty_state_no_flush,
  .set_baud_rate          = tcp_set_baud_rate,
  .set_stop_bits          = tcp_set_stop_bits,
  .wait_output_drained    = tcp_nothing,
};

void init_tcp_serial_module ()
{
  register_serial_interface(&tcp_interface);
}
