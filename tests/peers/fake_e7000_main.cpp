// tests/peers/fake_e7000_main.cpp: a fake e7000 in-circuit emulator for the tests.
//
// It speaks the emulator's command dialogue as the debugger's e7000 target expects it and
// runs the program on our simulator core.  Where the debugger reaches it:
//   fake_e7000 --pty            a pseudo-terminal; prints the terminal's name
//   fake_e7000 --tcp            a TCP port on 127.0.0.1; prints "127.0.0.1:PORT"
//   fake_e7000 --board FILE     the PC board's 64 KiB memory in FILE (created), answering
//                               in window --window N (20-23, default 22); prints "pc"
// Options: --log FILE (every byte received, as received), --sh3 (the SH-3 displays),
// --silent (reads and logs, never answers), --little (a little-endian program).
// The first line on standard output says where it listens; it then serves one
// connection and exits when the line closes.
//
// Commands: ":" prompts; every byte is echoed (except inside downloads and the ftp
// password); "R" displays the registers; ".PC X", ".R3 X" ... set them; "m A V", "m A
// V;l" write, "m A;l" reads longs interactively ("\r" next, "." ends; addresses from
// 0xF0000000 up are unreadable: "*"); "d A B" dumps; "IL ;S:FK" takes S-records, "mw"
// binary "DT" blocks; "B A", "B - A", "BC%d A=X", "BC%d - " breakpoints; "G" runs with
// "** PC" lines until a breakpoint, a SLEEP ("** SLEEP", then the interrupt byte gives
// BREAK KEY) or the interrupt byte; "S" steps; "ftp M" the ftp dialogue.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "sim/host_services.h"
#include "sim/shsim.h"

namespace {

// ---- The line -----------------------------------------------------------------------

int fd = -1;                            // pty master or TCP connection
volatile uint8_t *board = nullptr;      // the board window
FILE *log_file = nullptr;
bool silent = false;
bool sh3 = false;
bool little = false;

uint16_t word_at (uint32_t offset)
{
  return static_cast<uint16_t>(board[offset] | (board[offset + 1] << 8));
}

void set_word (uint32_t offset, uint16_t value)
{
  board[offset] = static_cast<uint8_t>(value);
  board[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::string board_input;                // bytes of the last frame not yet taken

[[noreturn]] void line_closed ()
{
  if (log_file)
    std::fclose(log_file);
  std::exit(0);
}

// The next byte from the debugger, or -1 when none came within "ms" milliseconds.
int get_byte (int ms)
{
  int c = -1;
  if (board)
    {
      for (int waited = 0; board_input.empty(); waited += 1)
        {
          if (word_at(0x3000) & 1)
            {
              int length = word_at(0x2002);
              for (int i = 0; i < length; ++i)
                board_input += static_cast<char>(board[0x2008 + (i ^ 1)]);
              set_word(0x3000, 0);
              continue;
            }
          if (ms >= 0 && waited >= ms)
            return -1;
          usleep(1000);
        }
      c = static_cast<unsigned char>(board_input[0]);
      board_input.erase(0, 1);
    }
  else
    {
      pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, ms) <= 0)
        {
          if (p.revents & (POLLHUP | POLLERR))
            line_closed();
          return -1;
        }
      unsigned char byte;
      if (read(fd, &byte, 1) != 1)
        line_closed();
      c = byte;
    }
  if (log_file)
    {
      std::fputc(c, log_file);
      std::fflush(log_file);
    }
  return c;
}

int need_byte ()
{
  return get_byte(-1);
}

void put (const std::string &text)
{
  if (silent)
    return;
  if (board)
    {
      for (size_t done = 0; done < text.size();)
        {
          size_t part = text.size() - done < 900 ? text.size() - done : 900;
          while (word_at(0x3002) & 1)
            usleep(1000);
          set_word(0x2402, static_cast<uint16_t>(part));
          for (size_t i = 0; i < part; ++i)
            board[0x2408 + (i ^ 1)] = static_cast<uint8_t>(text[done + i]);
          set_word(0x3002, 1);
          done += part;
        }
      return;
    }
  if (write(fd, text.data(), text.size()) < 0)
    line_closed();
}

std::string format (const char *f, ...) __attribute__ ((format (printf, 1, 2)));
std::string format (const char *f, ...)
{
  char buffer[512];
  va_list args;
  va_start(args, f);
  std::vsnprintf(buffer, sizeof buffer, f, args);
  va_end(args);
  return buffer;
}

// ---- The machine --------------------------------------------------------------------

sim_host_services services;

uint32_t reg (int n)
{
  unsigned char b[4] = {};
  shsim_fetch_register(1, n, b, 4);
  return little ? (b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24)
                : (static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
}

void set_reg (int n, uint32_t v)
{
  unsigned char b[4];
  for (int i = 0; i < 4; ++i)
    b[little ? i : 3 - i] = static_cast<unsigned char>(v >> (8 * i));
  shsim_store_register(1, n, b, 4);
}

uint8_t peek (uint32_t address)
{
  unsigned char b = 0;
  shsim_read_memory(1, address, &b, 1);
  return b;
}

void poke (uint32_t address, uint8_t value)
{
  shsim_write_memory(1, address, &value, 1);
}

std::set<uint32_t> breakpoints;

std::string hex8 (uint32_t v)
{
  return format("%08X", v);
}

// The register display; "lead" is "" for the "R" command and " " after a stop.
std::string register_display (const char *lead)
{
  std::string s = "PC=" + hex8(reg(16)) + " SR=" + hex8(reg(22)) + "\r\n";
  s += std::string(lead) + "PR=" + hex8(reg(17)) + " GBR=" + hex8(reg(18)) + " VBR=" + hex8(reg(19)) + "\r\n";
  s += std::string(lead) + "MACH=" + hex8(reg(20)) + " MACL=" + hex8(reg(21));
  if (sh3)
    s += " SSR=" + hex8(reg(41)) + " SPC=" + hex8(reg(42));
  s += "\r\n";
  s += std::string(lead) + "R0-7 ";
  for (int i = 0; i < 8; ++i)
    s += " " + hex8(reg(i));
  s += "\r\n" + std::string(lead) + "R8-15";
  for (int i = 8; i < 16; ++i)
    s += " " + hex8(reg(i));
  s += "\r\n";
  if (sh3)
    {
      const char *names[] = {"R0_BANK0-R3_BANK0", "R4_BANK0-R7_BANK0", "R0_BANK1-R3_BANK1",
                             "R4_BANK1-R7_BANK1"};
      for (int row = 0; row < 4; ++row)
        {
          s += std::string(lead) + names[row];
          for (int i = 0; i < 4; ++i)
            s += " " + hex8(reg(43 + 4 * row + i));
          s += "\r\n";
        }
    }
  return s;
}

void report_stop (const char *reason)
{
  put(register_display(" ") + reason + "\r\n:");
}

uint16_t instruction_at (uint32_t pc)
{
  return little ? static_cast<uint16_t>(peek(pc) | peek(pc + 1) << 8)
                : static_cast<uint16_t>(peek(pc) << 8 | peek(pc + 1));
}

void run (bool step)
{
  put("\r\n");
  if (step)
    {
      shsim_resume(1, 1, 0);
      report_stop("STEP NORMAL");
      return;
    }
  for (long count = 0;; ++count)
    {
      uint32_t pc = reg(16);
      if (count > 0 && breakpoints.count(pc))
        {
          report_stop("BREAK POINT");
          return;
        }
      if (instruction_at(pc) == 0x001B)
        {
          set_reg(16, pc + 2);
          put("** SLEEP\r\n");
          while (need_byte() != 0x03)
            ;
          report_stop("BREAK KEY");
          return;
        }
      if (count % 4096 == 4095)
        {
          put("** PC " + hex8(pc) + "\r\n");
          if (get_byte(0) == 0x03)
            {
              report_stop("BREAK KEY");
              return;
            }
        }
      shsim_resume(1, 1, 0);
      int reason = 0, value = 0;
      shsim_stop_cause(1, &reason, &value);
      if (reason == SHSIM_REASON_EXITED || (reason == SHSIM_REASON_STOPPED && value != 5))
        {
          report_stop("ILLEGAL INSTRUCTION");
          return;
        }
    }
}

// ---- Commands -----------------------------------------------------------------------

// A line typed by the debugger, echoed as it comes (without echo for a password).
std::string read_line (bool echo)
{
  std::string line;
  for (;;)
    {
      int c = need_byte();
      if (c == 0x03)
        return "\003";
      if (echo)
        put(std::string(1, static_cast<char>(c)));
      if (c == '\r')
        return line;
      line += static_cast<char>(c);
    }
}

void read_longs (uint32_t address)
{
  for (;;)
    {
      if (address >= 0xF0000000u)
        put("\r\n *");
      else
        put("\r\n " + hex8(address) + " " + format("%02X%02X%02X%02X", peek(address), peek(address + 1),
                                                 peek(address + 2), peek(address + 3)) + " ?");
      int c = need_byte();
      if (c == '.')
        {
          need_byte();
          put("\r\n:");
          return;
        }
      address += 4;
    }
}

void dump (uint32_t first, uint32_t last)
{
  std::string s = "\r\n ADDRESS  +0 +1 +2 +3 +4 +5 +6 +7 +8 +9 +A +B +C +D +E +F >\r\n";
  for (uint32_t a = first; a <= last && a >= first;)
    {
      std::string text;
      s += " " + hex8(a) + " ";
      for (int i = 0; i < 16 && a <= last && a >= first; ++i, ++a)
        {
          uint8_t b = peek(a);
          s += format(" %02X", b);
          text += b >= 32 && b < 127 && b != '"' ? static_cast<char>(b) : '.';
        }
      s += "  \"" + text + "\"\r\n";
    }
  put(s + ":");
}

int hex_digit (int c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void load_srecords ()
{
  put("\005");
  while (need_byte() != 0x06)
    ;
  put("LO FK\r");
  for (;;)
    {
      std::string record;
      int c;
      while ((c = need_byte()) != '\r')
        record += static_cast<char>(c);
      if (record.compare(0, 2, "S7") == 0)
        break;                          // the end record has no line feed and NUL
      need_byte();                      // line feed
      need_byte();                      // NUL
      if (record.size() < 4 || record[0] != 'S')
        continue;
      std::vector<int> bytes;
      for (size_t i = 2; i + 1 < record.size(); i += 2)
        bytes.push_back(hex_digit(record[i]) * 16 + hex_digit(record[i + 1]));
      int address_bytes = record[1] == '1' ? 2 : record[1] == '2' ? 3 : 4;
      unsigned sum = 0;
      for (size_t i = 0; i + 1 < bytes.size(); ++i)
        sum += static_cast<unsigned>(bytes[i]);
      if (((~sum) & 0xFF) != static_cast<unsigned>(bytes.back()))
        {
          put("\005\r\n:");
          return;
        }
      uint32_t address = 0;
      for (int i = 0; i < address_bytes; ++i)
        address = address << 8 | static_cast<uint32_t>(bytes[1 + i]);
      for (int i = 0; i < bytes[0] - address_bytes - 1; ++i)
        poke(address + static_cast<uint32_t>(i), static_cast<uint8_t>(bytes[1 + address_bytes + i]));
    }
  while (need_byte() != 26)
    ;
  put("\005");
  while (need_byte() != 0x06)
    ;
  put("\r\n:");
}

uint32_t need_word32 ()
{
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v = v << 8 | static_cast<uint32_t>(need_byte());
  return v;
}

void memory_write_mode ()
{
  put("\r\nOK");
  for (;;)
    {
      int a = need_byte(), b = need_byte();
      if (a == 'E' && b == 'D')
        break;
      uint32_t address = need_word32(), length = need_word32();
      for (uint32_t i = 0; i < length; ++i)
        poke(address + i, static_cast<uint8_t>(need_byte()));
      put("OK");
    }
  put("\r\n:");
}

void ftp_dialogue ()
{
  put(" Username : ");
  read_line(true);
  put(" Password : ");
  read_line(false);
  put("\r\n230 login success\r\nFTP>");
  for (;;)
    {
      std::string line = read_line(true);
      if (line == "bye")
        break;
      put("\r\nFTP>");
    }
  put("\r\n:");
}

void set_register_command (const std::string &line)
{
  static const char *const names[] = {"PC", "PR", "GBR", "VBR", "MACH", "MACL", "SR"};
  char name[16] = {};
  unsigned value = 0;
  if (std::sscanf(line.c_str(), ".%15s %x", name, &value) != 2)
    return;
  for (int i = 0; i < 7; ++i)
    if (std::strcmp(name, names[i]) == 0)
      set_reg(16 + i, value);
  if (name[0] == 'R' && name[1] >= '0' && name[1] <= '9')
    set_reg(std::atoi(name + 1), value);
}

void memory_command (const std::string &line)
{
  unsigned address = 0, value = 0;
  char rest[16] = {};
  if (line.find(';') != std::string::npos && line.find(' ', 2) == std::string::npos)
    {
      std::sscanf(line.c_str(), "m %x", &address);
      read_longs(address);
      return;
    }
  int n = std::sscanf(line.c_str(), "m %x %x%15s", &address, &value, rest);
  if (n >= 2 && std::strcmp(rest, ";l") == 0)
    for (int i = 0; i < 4; ++i)
      poke(address + static_cast<unsigned>(i), static_cast<uint8_t>(value >> (8 * (3 - i))));
  else if (n >= 2)
    poke(address, static_cast<uint8_t>(value));
  put("\r\n:");
}

void serve ()
{
  for (;;)
    {
      std::string line = read_line(true);
      if (line == "\003" || line.empty())
        {
          put("\r\n:");
          continue;
        }
      unsigned a = 0, b = 0;
      if (line == "R" || line == "r")
        put("\n" + register_display("") + ":");
      else if (line[0] == '.')
        {
          set_register_command(line);
          put("\r\n:");
        }
      else if (line.compare(0, 2, "m ") == 0)
        memory_command(line);
      else if (std::sscanf(line.c_str(), "d %x %x", &a, &b) == 2)
        dump(a, b);
      else if (line == "IL ;S:FK")
        load_srecords();
      else if (line == "mw")
        memory_write_mode();
      else if (line == "b -")
        {
          breakpoints.clear();
          put("\r\n:");
        }
      else if (std::sscanf(line.c_str(), "B - %x", &a) == 1)
        {
          breakpoints.erase(a);
          put("\r\n:");
        }
      else if (std::sscanf(line.c_str(), "BC%u A=%x", &b, &a) == 2
               || std::sscanf(line.c_str(), "B %x", &a) == 1)
        {
          breakpoints.insert(a);
          put("\r\n:");
        }
      else if (line == "G")
        run(false);
      else if (line == "S")
        run(true);
      else if (line.compare(0, 4, "ftp ") == 0)
        ftp_dialogue();
      else
        put("\r\n:");
    }
}

// ---- Start-up -----------------------------------------------------------------------

int open_pty ()
{
  int master, slave;
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
    return -1;
  termios modes;
  tcgetattr(slave, &modes);
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  std::printf("%s\n", name);
  std::fflush(stdout);
  // The slave stays open here too, so the master sees no hang-up between the debugger's
  // opens; the end of the session is the debugger's exit (POLLHUP never comes: a
  // time-out of a minute without bytes ends it instead).
  return master;
}

int open_tcp ()
{
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
      || listen(listener, 1) != 0)
    return -1;
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
  std::printf("127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  int connection = accept(listener, nullptr, nullptr);
  close(listener);
  return connection;
}

bool open_board (const char *file, int window)
{
  int f = open(file, O_RDWR | O_CREAT, 0600);
  if (f < 0 || ftruncate(f, 0x10000) != 0)
    return false;
  void *memory = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
  close(f);
  if (memory == MAP_FAILED)
    return false;
  board = static_cast<volatile uint8_t *>(memory) + 0x4000 * (window - 20);
  set_word(0x300E, 1);
  set_word(0x300C, static_cast<uint16_t>(0xAAA0 | window));
  std::printf("pc\n");
  std::fflush(stdout);
  return true;
}

}  // namespace

int main (int argc, char **argv)
{
  std::string where, board_file;
  int window = 22;
  for (int i = 1; i < argc; ++i)
    {
      std::string a = argv[i];
      if (a == "--pty" || a == "--tcp")
        where = a;
      else if (a == "--board" && i + 1 < argc)
        where = a, board_file = argv[++i];
      else if (a == "--window" && i + 1 < argc)
        window = std::atoi(argv[++i]);
      else if (a == "--log" && i + 1 < argc)
        log_file = std::fopen(argv[++i], "wb");
      else if (a == "--sh3")
        sh3 = true;
      else if (a == "--silent")
        silent = true;
      else if (a == "--little")
        little = true;
      else
        {
          std::fprintf(stderr, "fake_e7000: unknown argument %s\n", argv[i]);
          return 2;
        }
    }
  services = sim_default_host_services;
  services.initialise(&services);
  char name[] = "fake_e7000", e[] = "-E", endian_big[] = "big", endian_little[] = "little";
  char *sim_argv[] = {name, e, little ? endian_little : endian_big, nullptr};
  shsim_open(0, &services, nullptr, sim_argv);
  shsim_create_program(1, nullptr);

  if (where == "--pty")
    fd = open_pty();
  else if (where == "--tcp")
    fd = open_tcp();
  else if (where == "--board")
    {
      if (!open_board(board_file.c_str(), window))
        return 1;
    }
  else
    {
      std::fprintf(stderr, "fake_e7000: --pty, --tcp or --board FILE\n");
      return 2;
    }
  if (!board && fd < 0)
    return 1;
  serve();
}
