// tests/peers/sh3_monitor_peer.cpp: a fake SH-3 ROM monitor for the monitor targets' tests.
//
// Speaks the monitor's dialogue on a pseudo-terminal (or on one TCP connection), backed by
// the simulator core, so memory, registers, breakpoints, "g" and "s" are real.  Every byte
// it gets is echoed; the prompt is "\n:".  It answers
//   m ADDR[;w|;l]        " ADDR VALUE ? " until "." (another value is stored, next shown)
//   m ADDR VALUE[;w|;l]  stores VALUE
//   .REG                 "REG=VALUE ? " until "."; ".REG VALUE" stores it
//   r                    the register dump lines
//   g, s                 run to a breakpoint (or the program's exit, or Ctrl-C), one step
//   b ADDR, b -ADDR, b - breakpoints
//   f ADDR @COUNT VALUE  fills bytes
//   il;s:x               ENQ, waits for ACK, "LO x\r", S-records on this line, ENQ, ACK
//   pl;s                 S-records on the parallel pseudo-terminal
// and logs each command line (and each S-record, with the line it came on) to the log.
//
// Usage: sh3_monitor_peer [--little] [--parallel] [--tcp] LOG
// Prints "serial NAME" (a pseudo-terminal's name, or 127.0.0.1:PORT) and, with
// --parallel, "parallel NAME", then serves until it is killed or the connection ends.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pty.h>
#include <set>
#include <string>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "sim/shsim.h"

static int serial_fd = -1;
static int parallel_fd = -1;
static FILE *log_file;
static bool little_endian;
static std::set<uint32_t> breakpoints;
static sim_host_services services;

// ---- The line -----------------------------------------------------------------------

static void put (int fd, const std::string &text)
{
  size_t done = 0;
  while (done < text.size())
    {
      ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        std::exit(0);
      done += static_cast<size_t>(n);
    }
}

static void say (const std::string &text) { put(serial_fd, text); }
static void prompt () { say("\n:"); }

// One byte of "fd"; the peer ends when the line does.
static int get (int fd)
{
  unsigned char c;
  for (;;)
    {
      ssize_t n = read(fd, &c, 1);
      if (n == 1)
        return c;
      if (n < 0 && errno == EINTR)
        continue;
      std::exit(0);
    }
}

// A command line up to its CR, each byte echoed; a Ctrl-C alone is a line of its own.
static std::string get_line ()
{
  std::string line;
  for (;;)
    {
      int c = get(serial_fd);
      say(std::string(1, static_cast<char>(c)));
      if (c == '\r')
        return line;
      if (c == 3)
        return "\003";
      if (c != '\n')
        line += static_cast<char>(c);
    }
}

static void log_line (const char *what, const std::string &text)
{
  std::fprintf(log_file, "%s %s\n", what, text.c_str());
  std::fflush(log_file);
}

// ---- The simulator ------------------------------------------------------------------

static uint32_t reg (int regno)
{
  unsigned char b[4] = {};
  shsim_fetch_register(1, regno, b, 4);
  return little_endian ? b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24
                       : static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

static void set_reg (int regno, uint32_t value)
{
  unsigned char b[4];
  for (int i = 0; i < 4; ++i)
    b[little_endian ? i : 3 - i] = static_cast<unsigned char>(value >> (8 * i));
  shsim_store_register(1, regno, b, 4);
}

static uint32_t mem (uint32_t address, int size)
{
  unsigned char b[4] = {};
  shsim_read_memory(1, address, b, size);
  uint32_t value = 0;
  for (int i = 0; i < size; ++i)
    value = little_endian ? value | static_cast<uint32_t>(b[i]) << (8 * i) : value << 8 | b[i];
  return value;
}

static void set_mem (uint32_t address, int size, uint32_t value)
{
  unsigned char b[4];
  for (int i = 0; i < size; ++i)
    b[little_endian ? i : size - 1 - i] = static_cast<unsigned char>(value >> (8 * i));
  shsim_write_memory(1, address, b, size);
}

static const char *const names[] = {
  "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13",
  "R14", "R15", "PC", "PR", "GBR", "VBR", "MACH", "MACL", "SR", "FPUL", "FPSCR", "FR0",
  "FR1", "FR2", "FR3", "FR4", "FR5", "FR6", "FR7", "FR8", "FR9", "FR10", "FR11", "FR12",
  "FR13", "FR14", "FR15", "SSR", "SPC", "R0_BANK0", "R1_BANK0", "R2_BANK0", "R3_BANK0",
  "R4_BANK0", "R5_BANK0", "R6_BANK0", "R7_BANK0", "R0_BANK1", "R1_BANK1", "R2_BANK1",
  "R3_BANK1", "R4_BANK1", "R5_BANK1", "R6_BANK1", "R7_BANK1",
};

static int register_number (const std::string &name)
{
  for (int i = 0; i < static_cast<int>(sizeof names / sizeof *names); ++i)
    if (name == names[i])
      return i;
  return -1;
}

// Runs one instruction; false when the program has exited.
static bool step_once ()
{
  shsim_resume(1, 1, 0);
  int reason = 0, value = 0;
  shsim_stop_cause(1, &reason, &value);
  return reason != 2;
}

// Ctrl-C waiting on the line, read without blocking.
static bool interrupt_waiting ()
{
  struct pollfd p = { serial_fd, POLLIN, 0 };
  if (poll(&p, 1, 0) <= 0)
    return false;
  int c = get(serial_fd);
  say(std::string(1, static_cast<char>(c)));
  return c == 3;
}

static void run_program ()
{
  for (unsigned long n = 1;; ++n)
    {
      if (!step_once())
        {
          say("\r\nProgram exited");
          return;
        }
      if (breakpoints.count(reg(16)))
        {
          char text[64];
          std::snprintf(text, sizeof text, "\r\nBreak at PC=%08X", reg(16));
          say(text);
          return;
        }
      if (n % 512 == 0 && interrupt_waiting())
        {
          say("\r\nInterrupted");
          return;
        }
    }
}

// ---- Downloads ----------------------------------------------------------------------

static unsigned hex_at (const std::string &text, size_t at, size_t digits)
{
  return static_cast<unsigned>(std::strtoul(text.substr(at, digits).c_str(), nullptr, 16));
}

// Reads S-records from "fd" up to the termination record and stores their data.
static void receive_srecords (int fd, const char *what)
{
  for (;;)
    {
      std::string record;
      for (int c = get(fd); c != '\r'; c = get(fd))
        record += static_cast<char>(c);
      if (record.empty())
        continue;
      log_line(what, record);
      if (record.size() < 4 || record[0] != 'S')
        continue;
      char type = record[1];
      unsigned count = hex_at(record, 2, 2);
      size_t address_size = type == '1' || type == '9' || type == '0' ? 2
                            : type == '2' || type == '8'              ? 3 : 4;
      if (type >= '7' && type <= '9')
        return;
      if (type < '1' || type > '3')
        continue;
      uint32_t address = hex_at(record, 4, 2 * address_size);
      for (size_t i = 0; i + address_size + 1 < count; ++i)
        set_mem(address + static_cast<uint32_t>(i), 1,
                hex_at(record, 4 + 2 * address_size + 2 * i, 2));
    }
}

// ---- Commands -----------------------------------------------------------------------

static void dump_registers ()
{
  char text[512];
  std::snprintf(text, sizeof text,
                "PC=%08X SR=%08X PR=%08X\r\nGBR=%08X VBR=%08X MACH=%08X MACL=%08X\r\n"
                "SSR=%08X SPC=%08X\r\nR0-7=", reg(16), reg(22), reg(17), reg(18), reg(19),
                reg(20), reg(21), reg(41), reg(42));
  std::string out = text;
  for (int bank = 0; bank < 2; ++bank)
    {
      if (bank)
        out += "\r\nR8-15=";
      for (int i = 0; i < 8; ++i)
        {
          std::snprintf(text, sizeof text, i ? " %08X" : "%08X", reg(bank * 8 + i));
          out += text;
        }
    }
  say(out);
}

// "m ADDR[;w|;l]" shown and changed value by value until ".".
static void memory_dialogue (uint32_t address, int size)
{
  for (;;)
    {
      char text[64];
      std::snprintf(text, sizeof text, " %08X %0*X ? ", address, 2 * size, mem(address, size));
      say(text);
      std::string answer = get_line();
      if (answer == "." || answer == "\003")
        return;
      if (!answer.empty())
        set_mem(address, size, static_cast<uint32_t>(std::strtoul(answer.c_str(), nullptr, 16)));
      address += static_cast<uint32_t>(size);
    }
}

static void memory_command (const std::string &line)
{
  int size = 1;
  std::string body = line.substr(2);
  size_t semicolon = body.find(';');
  if (semicolon != std::string::npos)
    {
      size = body[semicolon + 1] == 'w' ? 2 : body[semicolon + 1] == 'l' ? 4 : 1;
      body.erase(semicolon);
    }
  char *end;
  uint32_t address = static_cast<uint32_t>(std::strtoul(body.c_str(), &end, 16));
  while (*end == ' ')
    ++end;
  if (*end)
    set_mem(address, size, static_cast<uint32_t>(std::strtoul(end, nullptr, 16)));
  else
    memory_dialogue(address, size);
}

static void register_command (const std::string &line)
{
  std::string name = line.substr(1);
  std::string value;
  size_t blank = name.find(' ');
  if (blank != std::string::npos)
    {
      value = name.substr(blank + 1);
      name.erase(blank);
    }
  int regno = register_number(name);
  if (regno < 0)
    {
      say("\r\nInvalid register");
      return;
    }
  if (!value.empty())
    {
      set_reg(regno, static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 16)));
      return;
    }
  char text[64];
  std::snprintf(text, sizeof text, "%s=%08X ? ", name.c_str(), reg(regno));
  say(text);
  while (get_line() != ".")
    ;
}

static void breakpoint_command (const std::string &line)
{
  if (line == "b -")
    breakpoints.clear();
  else if (line.compare(0, 3, "b -") == 0)
    breakpoints.erase(static_cast<uint32_t>(std::strtoul(line.c_str() + 3, nullptr, 16)));
  else if (line.size() > 2)
    breakpoints.insert(static_cast<uint32_t>(std::strtoul(line.c_str() + 2, nullptr, 16)));
}

static void fill_command (const std::string &line)
{
  unsigned address = 0, count = 0, value = 0;
  if (std::sscanf(line.c_str(), "f %x @%x %x", &address, &count, &value) == 3)
    for (unsigned i = 0; i < count; ++i)
      set_mem(address + i, 1, value);
}

static void serial_download ()
{
  say("\005");
  while (get(serial_fd) != 6)
    ;
  say("LO x\r");
  receive_srecords(serial_fd, "serial-srec");
  // The debugger drops what is pending on the line right after the last record: the
  // closing ENQ must come after that.
  usleep(300000);
  say("\005");
  while (get(serial_fd) != 6)
    ;
}

static void serve ()
{
  for (;;)
    {
      std::string line = get_line();
      log_line("command", line);
      if (line == "\003" || line.empty())
        ;
      else if (line == "r")
        dump_registers();
      else if (line == "g")
        run_program();
      else if (line == "s")
        step_once();
      else if (line[0] == 'm' && line.size() > 2)
        memory_command(line);
      else if (line[0] == '.' && line.size() > 1)
        register_command(line);
      else if (line[0] == 'b')
        breakpoint_command(line);
      else if (line[0] == 'f')
        fill_command(line);
      else if (line == "il;s:x")
        serial_download();
      else if (line == "pl;s" && parallel_fd >= 0)
        receive_srecords(parallel_fd, "parallel-srec");
      else
        say("\r\nUnknown command");
      prompt();
    }
}

// ---- Start-up -----------------------------------------------------------------------

// A raw pseudo-terminal; its name printed after "what".  The peer keeps the other end
// open too, so the master never reads a hang-up between the debugger's opens.
static int open_pty (const char *what)
{
  int master, slave;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
    {
      std::perror("openpty");
      std::exit(1);
    }
  struct termios modes;
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  std::printf("%s %s\n", what, name);
  return master;
}

static int accept_tcp ()
{
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
      || listen(listener, 1) != 0
      || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    {
      std::perror("socket");
      std::exit(1);
    }
  std::printf("serial 127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  int fd = accept(listener, nullptr, nullptr);
  close(listener);
  return fd;
}

static int quiet_write (sim_host_services *, const char *, int length) { return length; }
static void quiet_print (sim_host_services *, const char *, ...) {}
static void quiet_vprint (sim_host_services *, const char *, va_list) {}

int main (int argc, char **argv)
{
  bool tcp = false, parallel = false;
  const char *log_name = nullptr;
  for (int i = 1; i < argc; ++i)
    {
      std::string word = argv[i];
      if (word == "--little")
        little_endian = true;
      else if (word == "--parallel")
        parallel = true;
      else if (word == "--tcp")
        tcp = true;
      else
        log_name = argv[i];
    }
  log_file = log_name ? std::fopen(log_name, "w") : stderr;
  if (!log_file)
    return 1;

  services = sim_default_host_services;
  services.initialise(&services);
  services.write_console = quiet_write;
  services.write_error_console = quiet_write;
  services.print = quiet_print;
  services.vprint = quiet_vprint;
  services.vprint_error = quiet_vprint;
  char program[] = "sh3-monitor", option[] = "-E", order[] = "big", little[] = "little";
  char *sim_argv[] = { program, option, little_endian ? little : order, nullptr };
  shsim_open(0, &services, nullptr, sim_argv);
  shsim_create_program(1, nullptr);

  if (parallel)
    parallel_fd = open_pty("parallel");
  if (tcp)
    serial_fd = accept_tcp();
  else
    {
      serial_fd = open_pty("serial");
      std::fflush(stdout);
    }
  serve();
}
