// tests/peers/fake_stub.cpp: a debugging stub for the tests of the remote protocol.
//
// It listens on 127.0.0.1 (an ephemeral port, printed as "port N" on standard output) or
// on a pseudo-terminal ("--pty": "pty NAME"), takes one connection, and speaks the
// remote packet protocol in one of two modes:
//
//   --transcript FILE   follows a script of steps (below), so a test can send bad
//                       checksums, drop an acknowledgement, answer with run-length
//                       bodies, errors or nothing at all, and close the line.
//   --sim               answers from our SH simulator core: memory, registers, stepping,
//                       continuing to breakpoints (T05) or the exit (W), the program's
//                       console output as "O" packets, Ctrl-C (the byte 0x03) while it
//                       runs.  --endian big|little, --thread N (stop replies name thread
//                       N), --pc ADDR (the pc of a fresh program), --no-P (an empty reply
//                       to "P"), --offsets TEXT (the reply to "qOffsets"), --deaf (0x03
//                       is logged and ignored: a board that does not stop),
//                       --trace-frames N (the trace buffer's size, 4096 frames).
//                       It also traces (fake_stub_trace.h): tracepoint definitions,
//                       collection runs that record a frame at each hit, and "g" and "m"
//                       answered from the frame "QTFrame" selected.
//
// --log FILE records every event, one per line: "packet TEXT" (a good frame received),
// "bad-checksum TEXT", "ack +", "ack -", "interrupt" (0x03), "junk C", "reply TEXT",
// "closed".  The tests read it to see what the debugger sent.
//
// Transcript steps, one per line ("#" starts a comment; TEXT takes C escapes \xNN, \n,
// \\, and a final "*" in an expected text matches any rest):
//   expect TEXT          the next packet must be TEXT; it is acknowledged with "+"
//   expect-nak TEXT      the same, answered with "-" (the debugger sends it again)
//   expect-noack TEXT    the same, answered with nothing (a lost "+")
//   reply TEXT           sends TEXT as a frame and reads the debugger's acknowledgement
//   reply-badsum TEXT    the same with a wrong checksum
//   reply-rle TEXT       sends TEXT unchanged as a frame body ("*" runs pass through)
//   raw TEXT             writes the bytes as they are
//   wait-interrupt       waits for the byte 0x03
//   sleep MS             pauses
//   silent               reads and drops everything until the debugger closes
//   close                closes the connection and ends
// A packet that does not match is logged "mismatch EXPECTED / GOT" and ends the stub with
// status 2.  After the last step the stub logs what arrives until the line closes.
//
// The tracing replies a debugger must cope with are scripted as any other reply: "reply
// E10", "reply E112", "reply E2beef", "reply" (empty), "reply O6869" then "reply OK"
// (console output before the answer), "reply F0X" (a bogus frame reply).
//
// Extending it: the simulator mode dispatches on `sim_handlers`, a table of packet
// prefixes and handlers; a new request is one more row and one function that answers
// with `send_reply`.
//
// Divisions: the line and the log; frames; transcript mode; simulator mode; main.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/host_services.h"
#include "tests/peers/fake_stub_trace.h"
#include "sim/shsim.h"
#include "sim/sim_internal.h"
#include <sys/stat.h>
#include <utime.h>

namespace {

// ---- The line and the log -------------------------------------------------------------

int line_fd = -1;
FILE *log_file = nullptr;

void log_event (const char *format, ...) __attribute__((format(printf, 1, 2)));
void log_event (const char *format, ...)
{
  if (!log_file)
    return;
  va_list args;
  va_start(args, format);
  std::vfprintf(log_file, format, args);
  va_end(args);
  std::fputc('\n', log_file);
  std::fflush(log_file);
}

constexpr int BYTE_TIMEOUT = -2;
constexpr int BYTE_CLOSED = -3;

// One byte of the line within "timeout_ms" (negative: for ever).
int read_byte (int timeout_ms)
{
  pollfd p = {line_fd, POLLIN, 0};
  for (;;)
    {
      int ready = poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0)
        return BYTE_TIMEOUT;
      unsigned char c;
      ssize_t n = ::read(line_fd, &c, 1);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return BYTE_CLOSED;
      return c;
    }
}

void write_bytes (const std::string &bytes)
{
  size_t done = 0;
  while (done < bytes.size())
    {
      ssize_t n = ::write(line_fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return;
      done += static_cast<size_t>(n);
    }
}

[[noreturn]] void end_stub (int status)
{
  log_event("closed");
  std::exit(status);
}

// ---- Frames ---------------------------------------------------------------------------

std::string frame_of (const std::string &text, bool good_sum = true)
{
  unsigned sum = 0;
  for (unsigned char c : text)
    sum += c;
  if (!good_sum)
    sum += 1;
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xff);
  return "$" + text + tail;
}

// Reads the debugger's acknowledgement of a frame just sent; logs it.  '+', '-', or a
// BYTE_ code.  Interrupt bytes meanwhile are logged and skipped.
int read_ack ()
{
  for (;;)
    {
      int c = read_byte(5000);
      if (c == BYTE_CLOSED)
        end_stub(0);
      if (c == '+' || c == '-')
        {
          log_event("ack %c", c);
          return c;
        }
      if (c == BYTE_TIMEOUT)
        return c;
      if (c == 3)
        log_event("interrupt");
      else
        log_event("junk %c", c);
    }
}

// Sends "text" and waits for its "+", sending it again after a "-" (three times at most).
void send_reply (const std::string &text)
{
  log_event("reply %s", text.c_str());
  for (int attempt = 0; attempt < 4; ++attempt)
    {
      write_bytes(frame_of(text));
      if (read_ack() != '-')
        return;
    }
}

// A received packet: its text, whether its sum was right, or the end of the line.
struct received_packet {
  std::string text;
  bool good = false;
  bool closed = false;
};

// Reads the next frame; the bytes between frames are logged (0x03 as "interrupt",
// acknowledgements as "ack").  "on_interrupt" is called for each 0x03 outside a frame.
received_packet read_packet (void (*on_interrupt) () = nullptr)
{
  received_packet packet;
  int c;
  for (;;)
    {
      c = read_byte(-1);
      if (c == BYTE_CLOSED)
        {
          packet.closed = true;
          return packet;
        }
      if (c == '$')
        break;
      if (c == 3)
        {
          log_event("interrupt");
          if (on_interrupt)
            on_interrupt();
        }
      else if (c == '+' || c == '-')
        log_event("ack %c", c);
      else
        log_event("junk %c", c);
    }
  unsigned sum = 0;
  for (;;)
    {
      c = read_byte(5000);
      if (c < 0)
        {
          packet.closed = c == BYTE_CLOSED;
          return packet;
        }
      if (c == '#')
        break;
      sum += static_cast<unsigned>(c);
      packet.text.push_back(static_cast<char>(c));
    }
  char digits[3] = {0, 0, 0};
  for (int i = 0; i < 2; ++i)
    {
      c = read_byte(5000);
      if (c < 0)
        {
          packet.closed = c == BYTE_CLOSED;
          return packet;
        }
      digits[i] = static_cast<char>(c);
    }
  packet.good = std::strtoul(digits, nullptr, 16) == (sum & 0xff);
  log_event("%s %s", packet.good ? "packet" : "bad-checksum", packet.text.c_str());
  return packet;
}

// Reads packets until a good one, answering each bad one "-".
received_packet read_good_packet (void (*on_interrupt) () = nullptr)
{
  for (;;)
    {
      received_packet packet = read_packet(on_interrupt);
      if (packet.closed || packet.good)
        return packet;
      write_bytes("-");
    }
}

// ---- Transcript mode ------------------------------------------------------------------

std::string unescape (const std::string &text)
{
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    {
      if (text[i] != '\\' || i + 1 == text.size())
        {
          out.push_back(text[i]);
          continue;
        }
      char next = text[++i];
      if (next == 'n')
        out.push_back('\n');
      else if (next == 'x' && i + 2 < text.size() + 1)
        {
          out.push_back(static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16)));
          i += 2;
        }
      else
        out.push_back(next);
    }
  return out;
}

bool text_matches (const std::string &pattern, const std::string &text)
{
  if (!pattern.empty() && pattern.back() == '*')
    return text.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == text;
}

void drain_until_closed ()
{
  for (;;)
    {
      received_packet packet = read_packet();
      if (packet.closed)
        end_stub(0);
      write_bytes(packet.good ? "+" : "-");
    }
}

int run_transcript (const char *path)
{
  std::ifstream in(path);
  if (!in)
    {
      std::fprintf(stderr, "fake_stub: cannot read %s\n", path);
      return 1;
    }
  std::string line;
  while (std::getline(in, line))
    {
      if (line.empty() || line[0] == '#')
        continue;
      size_t blank = line.find(' ');
      std::string step = line.substr(0, blank);
      std::string argument = blank == std::string::npos ? "" : unescape(line.substr(blank + 1));
      if (step == "expect" || step == "expect-nak" || step == "expect-noack")
        {
          received_packet packet = read_good_packet();
          if (packet.closed)
            end_stub(0);
          if (!text_matches(argument, packet.text))
            {
              log_event("mismatch %s / %s", argument.c_str(), packet.text.c_str());
              end_stub(2);
            }
          if (step == "expect")
            write_bytes("+");
          else if (step == "expect-nak")
            write_bytes("-");
        }
      else if (step == "reply")
        send_reply(argument);
      else if (step == "reply-badsum" || step == "reply-rle")
        {
          log_event("%s %s", step.c_str(), argument.c_str());
          write_bytes(frame_of(argument, step == "reply-rle"));
          read_ack();
        }
      else if (step == "raw")
        write_bytes(argument);
      else if (step == "wait-interrupt")
        {
          for (;;)
            {
              int c = read_byte(-1);
              if (c == BYTE_CLOSED)
                end_stub(0);
              if (c == 3)
                {
                  log_event("interrupt");
                  break;
                }
              log_event("junk %c", c);
            }
        }
      else if (step == "sleep")
        usleep(static_cast<useconds_t>(std::atoi(argument.c_str())) * 1000);
      else if (step == "silent")
        {
          while (read_byte(-1) != BYTE_CLOSED)
            ;
          end_stub(0);
        }
      else if (step == "close")
        {
          ::close(line_fd);
          end_stub(0);
        }
      else
        {
          std::fprintf(stderr, "fake_stub: unknown step %s\n", step.c_str());
          return 1;
        }
    }
  drain_until_closed();
  return 0;
}

// ---- Simulator mode -------------------------------------------------------------------

constexpr int REGISTER_COUNT = 59;

struct sim_options {
  int thread = 0;                       // named in stop replies when nonzero
  uint32_t start_pc = 0x1000;
  bool refuse_p = false;
  bool deaf = false;                    // 0x03 is logged but does not stop the program
  std::string offsets;
  size_t trace_frames = TRACE_FRAME_LIMIT;  // frames a collection run may record
};

sim_options options;
sim_host_services services;
bool big_endian = true;
std::string last_stop;
bool interrupt_seen = false;

std::string hex_of (const unsigned char *bytes, int count)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < count; ++i)
    {
      out.push_back(digits[bytes[i] >> 4]);
      out.push_back(digits[bytes[i] & 15]);
    }
  return out;
}

std::vector<unsigned char> bytes_of_hex (const std::string &hex)
{
  std::vector<unsigned char> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
  return out;
}

// The program's console output goes to the debugger as "O" packets.
int console_write (sim_host_services *, const char *buffer, int length)
{
  send_reply("O" + hex_of(reinterpret_cast<const unsigned char *>(buffer), length));
  return length;
}

void console_flush (sim_host_services *) {}

// The simulator writes the program's standard output itself; here it becomes "O" packets
// too.  The program reaches no host file through the other direct calls.
long direct_write_stdout (const void *buffer, unsigned long length)
{
  return console_write(nullptr, static_cast<const char *>(buffer), static_cast<int>(length));
}
int direct_chmod (const char *, unsigned) { return -1; }
int direct_stat (const char *, struct stat *) { return -1; }
int direct_utime (const char *, const struct utimbuf *) { return -1; }
const shsim_direct_calls direct_calls = {direct_chmod, direct_stat, direct_utime,
                                         direct_write_stdout};

// The simulator's quit poll: a 0x03 that arrived while the program runs stops it.
int poll_interrupt_byte (sim_host_services *)
{
  if (interrupt_seen)
    {
      interrupt_seen = false;
      return 1;
    }
  pollfd p = {line_fd, POLLIN, 0};
  if (poll(&p, 1, 0) <= 0)
    return 0;
  int c = read_byte(0);
  if (c == BYTE_CLOSED)
    end_stub(0);
  if (c == 3)
    {
      log_event("interrupt");
      return options.deaf ? 0 : 1;
    }
  if (c >= 0)
    log_event("junk %c", c);
  return 0;
}

void sim_fail (sim_host_services *, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  end_stub(3);
}

// "T" with the signal, the pc and the thread when there is one.
std::string stop_reply (int signal)
{
  char text[64];
  unsigned char pc[4];
  shsim_fetch_register(1, 16, pc, 4);
  std::snprintf(text, sizeof text, "T%02x10:%s;", signal & 0xff, hex_of(pc, 4).c_str());
  std::string reply = text;
  if (options.thread)
    {
      std::snprintf(text, sizeof text, "thread:%x;", options.thread);
      reply += text;
    }
  return reply;
}

std::string stop_reply_after_run ()
{
  int reason = 0, value = 0;
  shsim_stop_cause(1, &reason, &value);
  if (reason == SHSIM_REASON_EXITED)
    {
      char text[8];
      std::snprintf(text, sizeof text, "W%02x", value & 0xff);
      return text;
    }
  return stop_reply(value);
}

uint32_t current_pc ()
{
  unsigned char b[4];
  shsim_fetch_register(1, 16, b, 4);
  if (big_endian)
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// True when the instruction at "pc" stops a run by itself although a single step ends
// with the same cause: the breakpoint trap (trapa #0xc3), SLEEP and MAC.L.
bool stops_by_itself (uint32_t pc)
{
  unsigned char b[2];
  shsim_read_memory(1, pc, b, 2);
  unsigned word = big_endian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0]);
  return word == 0xc3c3 || word == 0x001b || (word & 0xf00f) == 0x000f;
}

// The pc whose tracepoints were looked at when a traced run stopped there, so that
// resuming from it does not count a second hit; -1 when there is none.
int64_t traced_rest_pc = -1;

// A run while tracepoints collect: one instruction at a time, each pc reached reported to
// the tracing, until the program stops as a plain run would stop it (or after the one
// instruction of "step").  When the collection ends on the way, the rest is a plain run.
void traced_run (bool step)
{
  if (traced_rest_pc != current_pc())
    trace_reached(current_pc(), false);
  for (;;)
    {
      traced_rest_pc = -1;
      if (!trace_collecting())
        {
          shsim_resume(1, step ? 1 : 0, 0);
          return;
        }
      uint32_t before = current_pc();
      bool stops = stops_by_itself(before);
      shsim_resume(1, 1, 0);
      int reason = 0, value = 0;
      shsim_stop_cause(1, &reason, &value);
      if (reason == SHSIM_REASON_EXITED || value != SHSIM_SIGTRAP)
        return;
      // A trap that leaves the pc where it was ran no instruction of the program.
      if (!stops || current_pc() != before)
        trace_reached(current_pc(), true);
      traced_rest_pc = current_pc();
      if (step || stops)
        return;
    }
}

void resume (bool step)
{
  if (trace_collecting())
    traced_run(step);
  else
    {
      traced_rest_pc = -1;
      shsim_resume(1, step ? 1 : 0, 0);
    }
  last_stop = stop_reply_after_run();
  send_reply(last_stop);
}

// One handler per request; "packet" is the whole text.
void handle_status (const std::string &) { send_reply(last_stop); }
void handle_ok (const std::string &) { send_reply("OK"); }

// With a trace frame selected, the registers it holds.
void handle_read_registers (const std::string &)
{
  if (trace_frame_selected())
    {
      const std::vector<unsigned char> &frame = trace_frame_registers();
      send_reply(hex_of(frame.data(), static_cast<int>(frame.size())));
      return;
    }
  std::string reply;
  for (int r = 0; r < REGISTER_COUNT; ++r)
    {
      unsigned char bytes[4] = {};
      shsim_fetch_register(1, r, bytes, 4);
      reply += hex_of(bytes, 4);
    }
  send_reply(reply);
}

void handle_write_registers (const std::string &packet)
{
  std::vector<unsigned char> bytes = bytes_of_hex(packet.substr(1));
  for (int r = 0; r < REGISTER_COUNT && static_cast<size_t>(r * 4 + 4) <= bytes.size(); ++r)
    shsim_store_register(1, r, bytes.data() + r * 4, 4);
  send_reply("OK");
}

void handle_write_register (const std::string &packet)
{
  if (options.refuse_p)
    {
      send_reply("");
      return;
    }
  size_t equals = packet.find('=');
  int regno = static_cast<int>(std::strtoul(packet.substr(1, equals - 1).c_str(), nullptr, 16));
  std::vector<unsigned char> bytes = bytes_of_hex(packet.substr(equals + 1));
  if (regno >= REGISTER_COUNT || bytes.size() != 4)
    {
      send_reply("E01");
      return;
    }
  shsim_store_register(1, regno, bytes.data(), 4);
  send_reply("OK");
}

void handle_read_memory (const std::string &packet)
{
  char *end;
  uint32_t address = static_cast<uint32_t>(std::strtoul(packet.c_str() + 1, &end, 16));
  int length = static_cast<int>(std::strtoul(end + 1, nullptr, 16));
  if (length > 256)
    {
      send_reply("E01");
      return;
    }
  std::vector<unsigned char> bytes(static_cast<size_t>(length));
  if (trace_frame_selected())
    {
      // A trace frame has only the memory its tracepoint collected.
      if (!trace_frame_memory(address, static_cast<uint32_t>(length), &bytes))
        {
          send_reply("E01");
          return;
        }
    }
  else
    shsim_read_memory(1, address, bytes.data(), length);
  send_reply(hex_of(bytes.data(), length));
}

void handle_write_memory (const std::string &packet)
{
  char *end;
  uint32_t address = static_cast<uint32_t>(std::strtoul(packet.c_str() + 1, &end, 16));
  int length = static_cast<int>(std::strtoul(end + 1, &end, 16));
  std::vector<unsigned char> bytes = bytes_of_hex(end + 1);
  if (*end != ':' || static_cast<int>(bytes.size()) != length)
    {
      send_reply("E02");
      return;
    }
  shsim_write_memory(1, address, bytes.data(), length);
  send_reply("OK");
}

void handle_continue (const std::string &) { resume(false); }
void handle_step (const std::string &) { resume(true); }
void handle_offsets (const std::string &) { send_reply(options.offsets); }

void handle_thread_alive (const std::string &packet)
{
  int id = static_cast<int>(std::strtol(packet.c_str() + 1, nullptr, 16));
  send_reply(options.thread && id == options.thread ? "OK" : "E01");
}

void handle_kill (const std::string &) { end_stub(0); }

void handle_detach (const std::string &)
{
  send_reply("OK");
  end_stub(0);
}

// A fresh program: registers cleared, the pc at the start address.
void fresh_program ()
{
  shsim_create_program(1, nullptr);
  uint32_t pc = options.start_pc;
  unsigned char bytes[4];
  for (int i = 0; i < 4; ++i)
    bytes[big_endian ? i : 3 - i] = static_cast<unsigned char>(pc >> (24 - 8 * i));
  shsim_store_register(1, 16, bytes, 4);
  traced_rest_pc = -1;
  last_stop = stop_reply(5);
}

void handle_restart (const std::string &) { fresh_program(); }

void handle_unknown (const std::string &) { send_reply(""); }

void handle_trace (const std::string &packet) { send_reply(trace_reply(packet)); }

struct sim_handler {
  const char *prefix;                   // the request's first characters
  void (*handle) (const std::string &packet);
};

// Longest prefixes first where one starts another.  "R0" restarts without a reply;
// "k" ends the stub without one.
const sim_handler sim_handlers[] = {
  {"qOffsets", handle_offsets},
  {"qTStatus", handle_trace},
  {"QT", handle_trace},
  {"?", handle_status},
  {"Hg", handle_ok},
  {"Hc", handle_ok},
  {"!", handle_ok},
  {"g", handle_read_registers},
  {"G", handle_write_registers},
  {"P", handle_write_register},
  {"m", handle_read_memory},
  {"M", handle_write_memory},
  {"c", handle_continue},
  {"C", handle_continue},
  {"s", handle_step},
  {"S", handle_step},
  {"T", handle_thread_alive},
  {"k", handle_kill},
  {"D", handle_detach},
  {"R", handle_restart},
};

int run_simulator (const char *endian)
{
  services = sim_default_host_services;
  services.initialise(&services);
  services.write_console = console_write;
  services.write_error_console = console_write;
  services.flush_console = console_flush;
  services.flush_error_console = console_flush;
  services.poll_quit = poll_interrupt_byte;
  services.fail = sim_fail;
  char program[] = "fake_stub", flag[] = "-E";
  char order[16];
  std::snprintf(order, sizeof order, "%s", endian);
  big_endian = std::strcmp(endian, "big") == 0;
  char *argv[] = {program, flag, order, nullptr};
  shsim_set_direct_calls_for_test(&direct_calls);
  if (!shsim_open(0, &services, nullptr, argv))
    return 1;
  trace_configure(big_endian, REGISTER_COUNT, options.trace_frames);
  fresh_program();
  for (;;)
    {
      received_packet packet = read_good_packet([] { interrupt_seen = false; });
      if (packet.closed)
        end_stub(0);
      write_bytes("+");
      interrupt_seen = false;
      const sim_handler *chosen = nullptr;
      for (const auto &h : sim_handlers)
        if (packet.text.compare(0, std::strlen(h.prefix), h.prefix) == 0)
          {
            chosen = &h;
            break;
          }
      (chosen ? chosen->handle : handle_unknown)(packet.text);
    }
}

// ---- Main -----------------------------------------------------------------------------

// After the line's name is printed, standard output goes nowhere: the test that started
// the stub reads that one line and closes its end of the pipe.
void quiet_standard_output ()
{
  std::fflush(stdout);
  int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0)
    {
      dup2(null, 1);
      ::close(null);
    }
}

int open_line (bool use_pty)
{
  if (use_pty)
    {
      int master, slave;
      char name[256];
      if (openpty(&master, &slave, name, nullptr, nullptr) < 0)
        return -1;
      termios t;
      tcgetattr(master, &t);
      cfmakeraw(&t);
      tcsetattr(master, TCSANOW, &t);
      std::printf("pty %s\n", name);
      quiet_standard_output();
      // The slave stays open here too, so the master reads no hang-up before the debugger
      // opens it.
      return master;
    }
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0
      || listen(listener, 1) < 0)
    return -1;
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
  std::printf("port %d\n", ntohs(address.sin_port));
  quiet_standard_output();
  int fd = accept(listener, nullptr, nullptr);
  ::close(listener);
  // The stub's "+" and the reply after it are two small writes: without this the second
  // waits for the debugger's delayed acknowledgement of the first.
  int on = 1;
  if (fd >= 0)
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace

int main (int argc, char **argv)
{
  const char *transcript = nullptr;
  const char *endian = "big";
  bool simulator = false, use_pty = false;
  for (int i = 1; i < argc; ++i)
    {
      std::string a = argv[i];
      auto value = [&] { return i + 1 < argc ? argv[++i] : ""; };
      if (a == "--transcript")
        transcript = value();
      else if (a == "--sim")
        simulator = true;
      else if (a == "--pty")
        use_pty = true;
      else if (a == "--log")
        log_file = std::fopen(value(), "w");
      else if (a == "--endian")
        endian = value();
      else if (a == "--thread")
        options.thread = std::atoi(value());
      else if (a == "--pc")
        options.start_pc = static_cast<uint32_t>(std::strtoul(value(), nullptr, 0));
      else if (a == "--deaf")
        options.deaf = true;
      else if (a == "--no-P")
        options.refuse_p = true;
      else if (a == "--offsets")
        options.offsets = value();
      else if (a == "--trace-frames")
        options.trace_frames = std::strtoul(value(), nullptr, 0);
      else
        {
          std::fprintf(stderr, "fake_stub: unknown option %s\n", a.c_str());
          return 1;
        }
    }
  signal(SIGPIPE, SIG_IGN);
  if (!transcript && !simulator)
    {
      std::fprintf(stderr, "usage: fake_stub (--transcript FILE | --sim) [options]\n");
      return 1;
    }
  line_fd = open_line(use_pty);
  if (line_fd < 0)
    {
      std::perror("fake_stub");
      return 1;
    }
  return transcript ? run_transcript(transcript) : run_simulator(endian);
}
