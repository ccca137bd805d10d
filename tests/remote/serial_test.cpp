// The serial-line layer and its drivers inside the whole debugger: the kinds chosen from
// device names, shared lines, the session log (over a scripted kind of line), the
// "hardwire" kind on pseudo-terminals, the "tcp" kind on 127.0.0.1, reads that a SIGINT
// interrupts, and both kinds talking through a socat relay.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since (clock_type::time_point start)
{
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::string read_file (const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// ---- A scripted kind of line ----------------------------------------------------------

// Reads answer from "script" (bytes or SERIAL_ codes), then time out; writes are kept.
std::deque<int> script;
std::string written;
int breaks_sent = 0;

int scripted_open (serial_line *line, const char *) { line->descriptor = 99; return 0; }
void scripted_close (serial_line *line) { line->descriptor = -1; }
int scripted_read (serial_line *, int)
{
  if (script.empty())
    return SERIAL_TIMEOUT;
  int next = script.front();
  script.pop_front();
  if (next == SERIAL_ERROR)
    errno = EIO;
  return next;
}
int scripted_write (serial_line *, const char *bytes, size_t count)
{
  written.append(bytes, count);
  return 0;
}
int scripted_break (serial_line *) { breaks_sent++; return 0; }

serial_interface scripted_interface = {
  .name = "scripted", .link = nullptr, .open = scripted_open, .close = scripted_close,
  .read_char = scripted_read, .write = scripted_write, .discard_output = nullptr,
  .discard_input = nullptr, .send_break_signal = scripted_break, .make_raw = nullptr,
  .get_tty_state = nullptr, .set_tty_state = nullptr, .print_tty_state = nullptr,
  .set_tty_state_no_flush = nullptr, .set_baud_rate = nullptr, .set_stop_bits = nullptr,
  .wait_output_drained = nullptr,
};

// ---- Pseudo-terminals and sockets -----------------------------------------------------

// A pseudo-terminal whose master side the test holds; the layer opens the slave by name.
struct pty_pair {
  int master = -1;
  std::string slave_name;

  pty_pair ()
  {
    int slave = -1;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
      {
        slave_name = name;
        close(slave);                   // the layer opens its own descriptor
      }
  }
  ~pty_pair () { if (master >= 0) close(master); }
  void send (const std::string &bytes) const
  {
    ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives on the master within a second, up to "count" bytes.
  std::string receive (size_t count) const
  {
    std::string got;
    auto start = clock_type::now();
    while (got.size() < count && seconds_since(start) < 1.0)
      {
        char buffer[256];
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(master, &readable);
        timeval wait = { 0, 50000 };
        if (select(master + 1, &readable, nullptr, nullptr, &wait) > 0)
          {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
              got.append(buffer, static_cast<size_t>(n));
          }
      }
    return got;
  }
};

// A TCP socket bound to an ephemeral port of 127.0.0.1, listening or not.
struct local_port {
  int socket_fd = -1;
  int port = 0;

  explicit local_port (bool listening)
  {
    socket_fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(socket_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socket_fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(socket_fd, reinterpret_cast<sockaddr *>(&address), &length);
    port = ntohs(address.sin_port);
    if (listening)
      listen(socket_fd, 4);
  }
  ~local_port () { if (socket_fd >= 0) close(socket_fd); }
  std::string device_name () const { return "127.0.0.1:" + std::to_string(port); }
  int accept_one () const { return accept(socket_fd, nullptr, nullptr); }
};

// Sends SIGINT to the calling thread "delay" from now (from a helper thread, so that
// exactly this thread's blocking call is interrupted).
struct interrupter {
  std::thread helper;
  explicit interrupter (std::chrono::milliseconds delay)
  {
    pthread_t target = pthread_self();
    helper = std::thread([target, delay] {
      std::this_thread::sleep_for(delay);
      pthread_kill(target, SIGINT);
    });
  }
  ~interrupter () { helper.join(); }
};

class SerialTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    install_signal_handler(SIGINT, on_interrupt_signal);
    script.clear();
    written.clear();
    breaks_sent = 0;
    log_path = write_file("session.log", "");
  }
  void TearDown () override
  {
    serial_set_interrupt_check(nullptr);
    serial_test_set_tcp_pause(nullptr);
    quit_requested = 0;
    quit_immediately = 0;
    run("set remotelogbase ascii");
    std::free(serial_log_file_name);
    serial_log_file_name = nullptr;
    InterpreterTest::TearDown();
  }
  // Starts logging into log_path with "base", then opens a scripted line.
  serial_line *open_logged (const char *base)
  {
    run(std::string("set remotelogbase ") + base);
    run("set remotelogfile " + log_path);
    return serial_test_open_with(&scripted_interface, "scripted-line");
  }

  std::string log_path;
};

// ---- Kinds and shared lines -----------------------------------------------------------

TEST_F(SerialTest, KindComesFromTheDeviceName)
{
  const struct { const char *device; const char *kind; } cases[] = {
    { "pc", "pc" },                 // only the exact name is the e7000 board
    { "PC", "hardwire" },
    { "host:1234", "tcp" },
    { "/dev/ttyS0", "hardwire" },
    { "ocd", "ocd" },
    { "lpt1", "parallel" },
    { "lpt1:9", "tcp" },            // the colon rule comes first
  };
  for (const auto &c : cases)
    EXPECT_STREQ(serial_kind_for_device_name(c.device), c.kind) << c.device;

  // The kinds this program lacks open nothing.
  EXPECT_EQ(serial_line_open("ocd"), nullptr);
  EXPECT_EQ(serial_line_open("lpt1"), nullptr);
  ASSERT_NE(find_serial_interface("hardwire"), nullptr);
  ASSERT_NE(find_serial_interface("tcp"), nullptr);
  EXPECT_EQ(find_serial_interface("parallel"), nullptr);
  // Registering a kind again neither duplicates it nor loops the registry.
  register_serial_interface(find_serial_interface("tcp"));
  EXPECT_EQ(find_serial_interface("no such kind"), nullptr);
}

TEST_F(SerialTest, OneDeviceOpenedTwiceIsOneLineUntilTheLastClose)
{
  pty_pair pty;
  ASSERT_FALSE(pty.slave_name.empty());
  serial_line *first = serial_line_open(pty.slave_name.c_str());
  ASSERT_NE(first, nullptr);
  serial_line *second = serial_line_open(pty.slave_name.c_str());
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->reference_count, 2);
  int descriptor = first->descriptor;
  // The same descriptor given as a descriptor is that line too.
  EXPECT_EQ(serial_line_open_descriptor(descriptor), first);
  EXPECT_EQ(first->reference_count, 3);
  serial_line_close(first, 1);
  serial_line_close(first, 1);
  EXPECT_EQ(first->reference_count, 1);
  EXPECT_NE(fcntl(descriptor, F_GETFD), -1) << "closed while still in use";
  serial_line_close(first, 1);
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST_F(SerialTest, DescriptorLineClosedWithoutClosingLeavesTheDescriptorOpen)
{
  int descriptor = dup(STDERR_FILENO);
  serial_line *line = serial_line_open_descriptor(descriptor);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->device_name, nullptr);
  EXPECT_STREQ(line->interface->name, "hardwire");
  serial_line_close(line, 0);
  EXPECT_NE(fcntl(descriptor, F_GETFD), -1);
  close(descriptor);
}

TEST_F(SerialTest, MissingDeviceFailsWithTheDriversErrno)
{
  errno = 0;
  EXPECT_EQ(serial_line_open("/nonexistent/tty"), nullptr);
  EXPECT_EQ(errno, ENOENT);
}

// ---- The session log ------------------------------------------------------------------

TEST_F(SerialTest, HexLogOfAFrameAndItsAcknowledgement)
{
  serial_line *line = open_logged("hex");
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(serial_line_write(line, "$?#3f", 5), 0);
  script = { '+' };
  EXPECT_EQ(serial_line_read_char(line, 2), '+');
  EXPECT_EQ(written, "$?#3f");
  EXPECT_EQ(read_file(log_path), "\nw  24 3f 23 33 66\nr  2b");
  serial_line_close(line, 1);
  EXPECT_EQ(read_file(log_path), "\nw  24 3f 23 33 66\nr  2b\nEnd of log\n");
}

TEST_F(SerialTest, LogEntriesInEachBase)
{
  const std::string bytes = std::string("\b\t\n\v\f\r\\A ~", 10) + '\x01' + '\x80' + '\0';
  const struct { const char *base; const char *expected; } cases[] = {
    { "ascii", "\nw \\b\\t\\n\\v\\f\\r\\\\A ~\\x01\\x80\\x00"
               "\nr <Timeout: 2 seconds><Eof><Error: Input/output error>z"
               "\nw <Break>\nc info line\nEnd of log\n" },
    { "octal", "\nw  010 011 012 013 014 015 134 101 040 176 001 200 000"
               "\nr  <Timeout: 2 seconds> <Eof> <Error: Input/output error> 172"
               "\nw  <Break>\nc info line\nEnd of log\n" },
  };
  for (const auto &c : cases)
    {
      serial_line *line = open_logged(c.base);
      serial_line_write(line, bytes.data(), bytes.size());
      script = { SERIAL_TIMEOUT, SERIAL_EOF, SERIAL_ERROR, 'z' };
      EXPECT_EQ(serial_line_read_char(line, 2), SERIAL_TIMEOUT);
      EXPECT_EQ(serial_line_read_char(line, 2), SERIAL_EOF);
      EXPECT_EQ(serial_line_read_char(line, 2), SERIAL_ERROR);
      EXPECT_EQ(serial_line_read_char(line, 2), 'z');
      EXPECT_EQ(serial_line_send_break(line), 0);
      EXPECT_EQ(breaks_sent, 1);
      breaks_sent = 0;
      log_command_to_session("info line");
      serial_line_close(line, 1);
      EXPECT_EQ(read_file(log_path), c.expected) << c.base;
    }
}

TEST_F(SerialTest, CommandsTypedWhileLoggingAreLogged)
{
  serial_line *line = open_logged("ascii");
  serial_line_printf(line, "%s%d", "m", 4);
  run("echo logged\\n");
  serial_line_write(line, "x", 1);
  serial_line_close(line, 1);
  EXPECT_EQ(read_file(log_path), "\nw m4\nc echo logged\\n\nw x\nEnd of log\n");
  // With no log open nothing is written anywhere.
  run("echo not logged\\n");
  EXPECT_EQ(read_file(log_path), "\nw m4\nc echo logged\\n\nw x\nEnd of log\n");
}

TEST_F(SerialTest, AnyCloseEndsTheLogEvenWhenTheLineStaysOpen)
{
  serial_line *line = open_logged("ascii");
  serial_line *again = serial_line_open("scripted-line");
  EXPECT_EQ(again, line);
  serial_line_write(line, "a", 1);
  serial_line_close(line, 1);
  EXPECT_EQ(line->reference_count, 1);
  EXPECT_EQ(read_file(log_path), "\nw a\nEnd of log\n");
  // The line works on, unlogged.
  serial_line_write(line, "b", 1);
  EXPECT_EQ(written, "ab");
  EXPECT_EQ(read_file(log_path), "\nw a\nEnd of log\n");
  serial_line_close(line, 1);
}

TEST_F(SerialTest, QuitEndsTheSessionLog)
{
  serial_line *line = open_logged("ascii");
  serial_line_write(line, "q", 1);
  interpreter_output o = capture([] { report_quit(); });
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(read_file(log_path), "\nw q\nEnd of log\n");
  serial_line_close(line, 1);
}

TEST_F(SerialTest, OpeningWhileLoggingStartsANewLogAndClosesTheOld)
{
  auto open_descriptors = [] {
    int count = 0;
    for (int fd = 0; fd < 1024; fd++)
      count += fcntl(fd, F_GETFD) != -1;
    return count;
  };
  serial_line *first = open_logged("ascii");
  serial_line_write(first, "1", 1);
  int before = open_descriptors();
  std::string second_log = write_file("second.log", "stale");
  run("set remotelogfile " + second_log);
  serial_line *second = serial_test_open_with(&scripted_interface, "another-line");
  EXPECT_EQ(open_descriptors(), before) << "the earlier log file was left open";
  serial_line_write(second, "2", 1);
  serial_line_close(second, 1);
  serial_line_close(first, 1);
  // The command that named the new log was logged in the old one.
  EXPECT_EQ(read_file(log_path), "\nw 1\nc set remotelogfile " + second_log);
  // The new log starts with its own direction line.
  EXPECT_EQ(read_file(second_log), "\nw 2\nEnd of log\n");
}

TEST_F(SerialTest, UncreatableLogIsAnErrorAndTheLineStaysOpen)
{
  run("set remotelogfile /nonexistent/dir/session.log");
  serial_line *line = nullptr;
  interpreter_output o = capture([&] {
    line = serial_test_open_with(&scripted_interface, "unlogged-line");
  });
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "/nonexistent/dir/session.log: No such file or directory.\n");
  std::free(serial_log_file_name);
  serial_log_file_name = nullptr;
  serial_line *same = serial_line_open("unlogged-line");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->reference_count, 2);
  serial_line_close(same, 1);
  serial_line_close(same, 1);
}

TEST_F(SerialTest, LogSettingsShowAndRefuse)
{
  EXPECT_EQ(run("show remotelogbase").out,
            "Numerical base for remote session logging is \"ascii\".\n");
  interpreter_output o = run("set remotelogbase decimal");
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(run("show remotelogbase").out,
            "Numerical base for remote session logging is \"ascii\".\n");
  EXPECT_NE(run("help set remotelogfile").out.find("by vornserver."), std::string::npos);
}

// ---- "hardwire" on a pseudo-terminal --------------------------------------------------

TEST_F(SerialTest, HardwireCarriesBytesBothWays)
{
  pty_pair pty;
  serial_line *line = serial_line_open(pty.slave_name.c_str());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->interface->make_raw(line), 0);
  EXPECT_EQ(serial_line_write(line, "$?#3f", 5), 0);
  EXPECT_EQ(pty.receive(5), "$?#3f");
  pty.send("+OK\n");
  std::string got;
  for (int i = 0; i < 4; i++)
    got += static_cast<char>(serial_line_read_char(line, 2));
  EXPECT_EQ(got, "+OK\n");  // raw: nothing translated, no echo
  EXPECT_EQ(pty.receive(1), "");

  // Dropping input drops what the line buffered too.
  pty.send("hello");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(serial_line_read_char(line, 1), 'h');
  EXPECT_EQ(line->interface->discard_input(line), 0);
  EXPECT_EQ(serial_line_read_char(line, 0), SERIAL_TIMEOUT);
  serial_line_close(line, 1);
}

TEST_F(SerialTest, HardwireReadTimesOutInOneSecondSteps)
{
  pty_pair pty;
  serial_line *line = serial_line_open(pty.slave_name.c_str());
  line->interface->make_raw(line);
  auto start = clock_type::now();
  EXPECT_EQ(serial_line_read_char(line, 0), SERIAL_TIMEOUT);
  EXPECT_LT(seconds_since(start), 0.5) << "a poll waited";
  start = clock_type::now();
  EXPECT_EQ(serial_line_read_char(line, 2), SERIAL_TIMEOUT);
  double waited = seconds_since(start);
  EXPECT_GT(waited, 2.7);             // three steps of one second
  EXPECT_LT(waited, 4.5);
  // A byte arriving during a long wait ends it.
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    pty.send("k");
  });
  start = clock_type::now();
  EXPECT_EQ(serial_line_read_char(line, -1), 'k');
  sender.join();
  EXPECT_LT(seconds_since(start), 2.5);
  serial_line_close(line, 1);
}

TEST_F(SerialTest, HardwireSpeedsStopBitsAndState)
{
  pty_pair pty;
  serial_line *line = serial_line_open(pty.slave_name.c_str());
  line->interface->make_raw(line);
  auto attributes = [&] {
    termios t{};
    tcgetattr(line->descriptor, &t);
    return t;
  };
  auto output_speed = [&] {
    termios t = attributes();
    return cfgetospeed(&t);
  };
  ASSERT_EQ(line->interface->set_baud_rate(line, 9600), 0);
  EXPECT_EQ(output_speed(), B9600);
  ASSERT_EQ(line->interface->set_baud_rate(line, 115200), 0);
  termios now = attributes();
  EXPECT_EQ(cfgetospeed(&now), B115200);
  EXPECT_EQ(cfgetispeed(&now), B115200);
  errno = 0;
  EXPECT_EQ(line->interface->set_baud_rate(line, 12345), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(output_speed(), B115200);

  EXPECT_EQ(line->interface->set_stop_bits(line, 2), 0);
  EXPECT_TRUE(attributes().c_cflag & CSTOPB);
  EXPECT_EQ(line->interface->set_stop_bits(line, 4), 1);
  EXPECT_TRUE(attributes().c_cflag & CSTOPB) << "a refused count changed the line";
  EXPECT_EQ(line->interface->set_stop_bits(line, 1), 0);
  EXPECT_FALSE(attributes().c_cflag & CSTOPB);

  // Raw mode as the board needs it.
  now = attributes();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(now.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_TRUE(now.c_cflag & CLOCAL);
  EXPECT_FALSE(now.c_cflag & PARENB);

  // A saved state comes back, and prints its words and 18 control characters.
  serial_tty_state *saved = line->interface->get_tty_state(line);
  ASSERT_NE(saved, nullptr);
  line->interface->set_stop_bits(line, 2);
  EXPECT_EQ(line->interface->set_tty_state(line, saved), 0);
  EXPECT_FALSE(attributes().c_cflag & CSTOPB);
  interpreter_output o = capture([&] { line->interface->print_tty_state(line, saved); });
  EXPECT_TRUE(std::regex_match(o.out, std::regex("c_iflag = 0x0, c_oflag = 0x0,\n"
                                                 "c_cflag = 0x[0-9a-f]+, c_lflag = 0x0\n"
                                                 "c_cc: (0x[0-9a-f]+ ){18}\n")))
    << o.out;
  std::free(saved);

  serial_line_close(line, 1);

  // A break on a pseudo-terminal does nothing there; the log shows it.
  run("set remotelogfile " + log_path);
  line = serial_line_open(pty.slave_name.c_str());
  EXPECT_EQ(serial_line_send_break(line), 0);
  serial_line_close(line, 1);
  EXPECT_EQ(read_file(log_path), "\nw <Break>\nEnd of log\n");
}

TEST_F(SerialTest, MakeRawOnSomethingThatIsNoTerminalSaysSo)
{
  std::string path = write_file("not-a-tty", "");
  serial_line *line = serial_line_open(path.c_str());
  ASSERT_NE(line, nullptr);
  interpreter_output o = capture([&] { EXPECT_EQ(line->interface->make_raw(line), 0); });
  EXPECT_EQ(o.err, "get_tty_state failed: Inappropriate ioctl for device\n"
                   "set_tty_state failed: Inappropriate ioctl for device\n");
  EXPECT_EQ(line->interface->get_tty_state(line), nullptr);
  serial_line_close(line, 1);
}

// ---- "tcp" on 127.0.0.1 ---------------------------------------------------------------

TEST_F(SerialTest, TcpCarriesBytesAndReportsThePeersClose)
{
  local_port listener(true);
  serial_line *line = serial_line_open(listener.device_name().c_str());
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->interface->name, "tcp");
  int peer = listener.accept_one();
  ASSERT_GE(peer, 0);
  EXPECT_EQ(serial_line_write(line, "$?#3f", 5), 0);
  char buffer[8] = {};
  EXPECT_EQ(read(peer, buffer, sizeof buffer), 5);
  EXPECT_STREQ(buffer, "$?#3f");
  EXPECT_EQ(write(peer, "+-", 2), 2);
  EXPECT_EQ(serial_line_read_char(line, 2), '+');
  EXPECT_EQ(serial_line_read_char(line, 2), '-');
  auto start = clock_type::now();
  EXPECT_EQ(serial_line_read_char(line, 1), SERIAL_TIMEOUT);
  EXPECT_GT(seconds_since(start), 0.9);

  serial_line_close(line, 1);
  close(peer);

  // Logged: the peer closes the connection; that reads as the end of the line, and
  // writing to it fails instead of ending the program.
  run("set remotelogfile " + log_path);
  line = serial_line_open(listener.device_name().c_str());
  ASSERT_NE(line, nullptr);
  peer = listener.accept_one();
  close(peer);
  EXPECT_EQ(serial_line_read_char(line, 5), SERIAL_EOF);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  int failed = 0;
  for (int i = 0; i < 3; i++)
    failed += serial_line_write(line, "x", 1) != 0;
  EXPECT_GT(failed, 0);
  serial_line_close(line, 1);
  EXPECT_EQ(read_file(log_path), "\nr <Eof>\nw xxx\nEnd of log\n");
}

int pauses = 0;
local_port *late_listener = nullptr;
void count_pause (int seconds)
{
  EXPECT_EQ(seconds, 1);
  pauses++;
  // The listener appears after the second pause, two seconds into the open.
  if (late_listener && pauses == 2)
    listen(late_listener->socket_fd, 4);
}

TEST_F(SerialTest, TcpTriesARefusedPortFifteenTimes)
{
  local_port closed(false);           // bound, never listening: connections are refused
  pauses = 0;
  late_listener = nullptr;
  serial_test_set_tcp_pause(count_pause);
  errno = 0;
  EXPECT_EQ(serial_line_open(closed.device_name().c_str()), nullptr);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(pauses, 14);              // fifteen attempts, one second apart

  local_port late(false);
  late_listener = &late;
  pauses = 0;
  serial_line *line = serial_line_open(late.device_name().c_str());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(pauses, 2);
  int peer = late.accept_one();
  EXPECT_GE(peer, 0);
  int on = 0;
  socklen_t size = sizeof on;
  getsockopt(line->descriptor, IPPROTO_TCP, TCP_NODELAY, &on, &size);
  EXPECT_NE(on, 0);
  getsockopt(line->descriptor, SOL_SOCKET, SO_KEEPALIVE, &on, &size);
  EXPECT_NE(on, 0);
  close(peer);
  serial_line_close(line, 1);
  late_listener = nullptr;
}

TEST_F(SerialTest, TcpRefusesMalformedAndUnknownHosts)
{
  interpreter_output o = capture([] {
    serial_test_open_with(find_serial_interface("tcp"), "no-colon");
  });
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "tcp_open: No colon in host name!\n");

  serial_line *line = nullptr;
  o = capture([&] { line = serial_line_open("no-such-host.invalid:1234"); });
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(o.err, "no-such-host.invalid: unknown host\n");
}

// ---- Interrupted reads ----------------------------------------------------------------

// A line of either kind with the test holding its other end.
struct line_under_test {
  pty_pair pty;
  local_port listener{true};
  int peer = -1;
  serial_line *line = nullptr;

  explicit line_under_test (bool tcp)
  {
    if (tcp)
      {
        line = serial_line_open(listener.device_name().c_str());
        peer = listener.accept_one();
      }
    else
      {
        line = serial_line_open(pty.slave_name.c_str());
        line->interface->make_raw(line);
      }
  }
  ~line_under_test ()
  {
    serial_line_close(line, 1);
    if (peer >= 0)
      close(peer);
  }
  int other_end () const { return peer >= 0 ? peer : pty.master; }
};

// The check a remote target installs: it takes the request and sends the board its
// interrupt byte, which the test's end of the line echoes back as the board's answer.
int checks = 0;
line_under_test *current = nullptr;
void answering_check (serial_line *line)
{
  checks++;
  if (!quit_requested)
    return;
  quit_requested = 0;
  serial_line_write(line, "\003", 1);
  char byte = 0;
  if (read(current->other_end(), &byte, 1) == 1)
    {
      EXPECT_EQ(byte, '\003');
      EXPECT_EQ(write(current->other_end(), "S", 1), 1);
    }
}

void quiet_check (serial_line *) { checks++; }

TEST_F(SerialTest, InterruptedReadsAskTheCheck)
{
  for (bool tcp : { false, true })
    {
      SCOPED_TRACE(tcp ? "tcp" : "hardwire");
      line_under_test under(tcp);
      ASSERT_NE(under.line, nullptr);
      current = &under;

      // The default check with quit_immediately raised: Quit, at once.
      quit_immediately = 1;
      auto start = clock_type::now();
      interpreter_output o;
      {
        interrupter ctrl_c(std::chrono::milliseconds(200));
        o = capture([&] { serial_line_read_char(under.line, -1); });
      }
      EXPECT_TRUE(o.unwound);
      EXPECT_EQ(o.err, "Quit\n");
      EXPECT_LT(seconds_since(start), 1.5);
      quit_immediately = 0;

      // A target's check answers the interrupt; the read then goes on and gets the
      // board's reply.
      checks = 0;
      serial_set_interrupt_check(answering_check);
      {
        interrupter ctrl_c(std::chrono::milliseconds(200));
        EXPECT_EQ(serial_line_read_char(under.line, 5), 'S');
      }
      EXPECT_GE(checks, 1);

      // A request made before the read starts is not lost, and asked about only once
      // when the check leaves it pending.
      quit_requested = 1;
      EXPECT_EQ(serial_line_read_char(under.line, 5), 'S');
      EXPECT_EQ(quit_requested, 0);
      checks = 0;
      serial_set_interrupt_check(quiet_check);
      quit_requested = 1;
      EXPECT_EQ(serial_line_read_char(under.line, 0), SERIAL_TIMEOUT);
      EXPECT_EQ(checks, 1);
      quit_requested = 0;
      serial_set_interrupt_check(nullptr);
      current = nullptr;
    }
}

// ---- Both kinds through socat ---------------------------------------------------------

TEST_F(SerialTest, HardwireAndTcpMeetThroughASocatRelay)
{
  // socat makes a pseudo-terminal and relays it to a TCP port it listens on: a hardwire
  // line on its terminal and a tcp line on its port talk to each other.  The tcp line
  // is opened while socat may still be starting: refusals are tried again.
  int port;
  {
    local_port probe(false);
    port = probe.port;
  }
  std::string link = write_file("relay-link", "");
  unlink(link.c_str());
  pid_t relay = fork();
  if (relay == 0)
    {
      std::string pty_side = "PTY,raw,echo=0,link=" + link;
      std::string tcp_side = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
      execlp("socat", "socat", pty_side.c_str(), tcp_side.c_str(), (char *) nullptr);
      _exit(127);
    }
  ASSERT_GT(relay, 0);
  serial_line *host = serial_line_open(("127.0.0.1:" + std::to_string(port)).c_str());
  ASSERT_NE(host, nullptr) << "socat did not listen (is it installed?)";
  struct stat st;
  for (int i = 0; i < 100 && lstat(link.c_str(), &st) != 0; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  serial_line *board = serial_line_open(link.c_str());
  ASSERT_NE(board, nullptr);
  EXPECT_STREQ(board->interface->name, "hardwire");
  board->interface->make_raw(board);

  ASSERT_EQ(serial_line_write(board, "$?#3f", 5), 0);
  std::string got;
  for (int i = 0; i < 5; i++)
    got += static_cast<char>(serial_line_read_char(host, 3));
  EXPECT_EQ(got, "$?#3f");
  ASSERT_EQ(serial_line_write(host, "+", 1), 0);
  EXPECT_EQ(serial_line_read_char(board, 3), '+');

  serial_line_close(board, 1);
  serial_line_close(host, 1);
  kill(relay, SIGTERM);
  waitpid(relay, nullptr, 0);
}

}  // namespace
