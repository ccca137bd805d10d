// remote/e7000.cpp: "target e7000", a program on an SH processor through the Hitachi
// e7000 in-circuit emulator.
//
// The emulator has a command language of its own: every target operation becomes one or
// more emulator commands on a serial line (a host port, a TCP connection to the
// emulator's network interface, or the PC board).  The emulator echoes what it is sent
// and ends each answer with a ":" prompt; the dialogue below writes a command, checks its
// echo and reads the answer.
//
// Divisions: state; the low-level dialogue; registers; memory; breakpoints; open and
// synchronisation; run and stop; loading; the commands; the vector and registration.
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "remote/e7000.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------

namespace {

// ENQUIRY and ACKNOWLEDGE are the two ends of the handshake around an S-record load.
// e7000_write_memory_srec waits for the first, written there as "\005", and answers with the
// second. An ENQUIRY that arrives between records is taken as a failed write.
constexpr char ENQUIRY = 0x05;
constexpr char ACKNOWLEDGE = 0x06;
constexpr char INTERRUPT = 0x03;
constexpr int SOFTWARE_BREAKPOINTS = 200;
constexpr int HARDWARE_BREAKPOINTS = 5;
constexpr int SYNC_TRIES = 20;
// Data bytes per S-record. The record's count field is a single byte that also covers the address
// and the checksum, so 128 + 4 + 1 = 133 fits, and a value above 250 would overflow it for 4-byte
// addresses.
constexpr int SRECORD_DATA = 128;
constexpr int FAST_LOAD_BLOCK = 4096;
// The pid a program on the emulator runs under: run control takes a pid of 0 for "no
// program", so the wait answers this one.
constexpr int E7000_PROGRAM_PID = 42;

serial_line *e7000_line = nullptr;
std::string device_name;
int baud_rate = 9600;
// Seconds a read may wait before it becomes an error. The load commands replace it with
// remote_timeout while they run and put it back through a cleanup.
int e7000_timeout = 20;
// Set for a <host>:<port> device without the tcp word. It sends e7000_load to the block protocol
// of e7000_fast_load and keeps memory writes away from S-records.
int network_flag = 0;
int named_tcp_flag = 0;
int pc_board_flag = 0;
// While nonzero, e7000_expect copies what it reads to the console. cmd_e7000 turns it on for the
// answer to a user's command, and a read time-out turns it off again.
int echo_flag = 0;
// Set by watch_ends when it interrupts a sleeping program, so that e7000_wait can tell the
// resulting BREAK KEY stop from one the user asked for.
int woke_from_sleep = 0;
// Addresses of the inserted breakpoints, where 0 marks a free slot. With hardware breakpoints just
// the first 5 slots are used, and slot i stands for the emulator's channel BC(i+1).
target_address breakpoint_table[SOFTWARE_BREAKPOINTS];
int spinner_count = 0;
std::string ftp_machine, ftp_user, ftp_password, ftp_directory;
int use_hard_breakpoints = 0;

// Declared ahead of its definition at the end because the open and mourn routines need its
// address, while its initialiser needs theirs.
extern target_vector e7000_target_vector;

}  // namespace

// ---- The low-level dialogue ---------------------------------------------------------

namespace {

void write_bytes (const char *bytes, size_t count)
{
  if (serial_line_write(e7000_line, bytes, count))
    paged_fprintf(stderr, "SERIAL_WRITE failed: %s\n", errno_message(errno));
}

void e7000_write_text (const std::string &text)
{
  write_bytes(text.data(), text.size());
}

void e7000_write_byte (char byte)
{
  write_bytes(&byte, 1);
}

// A byte below 128 (line feeds as carriage returns) or, when "polling", -1 for a time-out;
// otherwise a time-out is the error.  A closed line is an error at once.
int read_char_within (int timeout, bool polling)
{
  int c;
  do
    c = serial_line_read_char(e7000_line, timeout);
  while (c >= 128);
  // A zero timeout is a probe: nothing waiting gives -1 instead of an error, which is how the
  // S-record writer looks for an early answer. With a longer timeout the error leaves the caller
  // in mid-dialogue, so echo_flag is cleared here because cmd_e7000 will not reach its own reset.
  if (c == SERIAL_TIMEOUT)
    {
      if (polling || timeout == 0)
        return -1;
      echo_flag = 0;
      report_error("Timeout reading from remote system.");
    }
  if (c < 0)
    report_error("Serial communication error");
  if (remote_debug)
    {
      std::putchar(c);
      std::fflush(stdout);
    }
  // Line feeds become carriage returns, so a CR LF pair reaches the callers as two '\r'. The
  // parsers therefore skip runs of '\r', and expected texts go through as_line_end before they are
  // compared.
  return c == '\n' ? '\r' : c;
}

int e7000_read_char (int timeout)
{
  return read_char_within(timeout, false);
}

// One second of the line: a byte, or -1 when nothing came in it.
int poll_one_second ()
{
  return read_char_within(1, true);
}

int as_line_end (int c)
{
  return c == '\n' ? '\r' : c;
}

// Whether the last character echoed was a line end. It makes a CR LF pair, which arrives as two
// '\r', print one newline; blank lines in the answer collapse in the same way.
int expect_last_was_line_end = 0;

void echo_to_console (int c)
{
  if (c == '\r')
    {
      if (!expect_last_was_line_end)
        paged_fputs("\n", stdout);
      expect_last_was_line_end = 1;
      return;
    }
  expect_last_was_line_end = 0;
  char text[2] = {static_cast<char>(c), 0};
  paged_fputs(text, stdout);
}

// Reads and discards input until "text" has gone by, leaving the line just after it. On a mismatch
// the same character is tried again as the start of the text: for "\r:" and the input CR CR ':',
// the second CR fails against ':' but counts as a new first character, so the ':' completes the
// match. If the text does not come, the read's time-out error ends the wait.
void e7000_expect (const char *text)
{
  const char *p = text;
  for (;;)
    {
      int c = e7000_read_char(e7000_timeout);
      if (echo_flag)
        echo_to_console(c);
      if (c == as_line_end(*p))
        ++p;
      else
        {
          p = text;
          if (c == as_line_end(*p))
            ++p;
        }
      if (!*p)
        return;
    }
}

void e7000_expect_prompt ()
{
  e7000_expect(":");
}

// Wants the prompt at the start of a line. It suits answers that may hold a ':' inside their text,
// where e7000_expect_prompt would stop too early and leave the rest for the next command.
void e7000_expect_prompt_line ()
{
  e7000_expect("\r:");
}

void check_line_open ()
{
  if (!e7000_line)
    report_error("Use \"target e7000 ...\" first.");
}

// Sends a command and reads up to the end of its echo, so the next character read belongs to the
// answer. Whatever was left on the line before the echo, such as the prompt of an earlier command,
// is discarded on the way. The text carries its own "\r", and text the emulator does not echo must
// not be sent through here, as the wait would time out.
void e7000_write_command (const std::string &text)
{
  check_line_open();
  if (remote_debug)
    paged_printf("Sending %s\n", text.c_str());
  e7000_write_text(text);
  e7000_expect(text.c_str());
}

std::string format_text (const char *format, ...) VORN_PRINTF(1, 2);
std::string format_text (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  // The first vsnprintf, which just measures, uses up "args"; the second needs an untouched copy.
  // A formatting failure (a negative length) gives an empty string.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, copy);
  va_end(copy);
  return text;
}

int hex_value (int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Reads hex digits starting with *current; the first other character becomes *current.
uint32_t read_hex_number (int *current)
{
  uint32_t value = 0;
  while (hex_value(*current) >= 0)
    {
      value = value * 16 + static_cast<uint32_t>(hex_value(*current));
      *current = e7000_read_char(e7000_timeout);
    }
  return value;
}

}  // namespace

// ---- Registers ----------------------------------------------------------------------

namespace {

// The SH-3 displays show SSR, SPC and the banked registers: 41, 42 and 43 to 58 in the
// register cache (23 to 40 are the SH-3E's floating-point registers).
const char sh1_registers[] =
  "PC=%16 SR=%22\nPR=%17 GBR=%18 VBR=%19\nMACH=%20 MACL=%21\nR0-7  %0 %1 %2 %3 %4 %5 %6 %7\n"
  "R8-15 %8 %9 %10 %11 %12 %13 %14 %15\n";
// The displays at a stop, matched after e7000_wait has read through the first "=". The template
// therefore begins with the value of PC rather than its name. The blank at the start of each later
// line skips any indentation.
const char sh1_registers_after_pc[] =
  "%16 SR=%22\n PR=%17 GBR=%18 VBR=%19\n MACH=%20 MACL=%21\n R0-7  %0 %1 %2 %3 %4 %5 %6 %7\n"
  " R8-15 %8 %9 %10 %11 %12 %13 %14 %15";
const char sh3_registers[] =
  "PC=%16 SR=%22\nPR=%17 GBR=%18 VBR=%19\nMACH=%20 MACL=%21 SSR=%41 SPC=%42\n"
  "R0-7  %0 %1 %2 %3 %4 %5 %6 %7\nR8-15 %8 %9 %10 %11 %12 %13 %14 %15\n"
  "R0_BANK0-R3_BANK0 %43 %44 %45 %46\nR4_BANK0-R7_BANK0 %47 %48 %49 %50\n"
  "R0_BANK1-R3_BANK1 %51 %52 %53 %54\nR4_BANK1-R7_BANK1 %55 %56 %57 %58";
const char sh3_registers_after_pc[] =
  "%16 SR=%22\n PR=%17 GBR=%18 VBR=%19\n MACH=%20 MACL=%21 SSR=%41 SPC=%42\n"
  " R0-7  %0 %1 %2 %3 %4 %5 %6 %7\n R8-15 %8 %9 %10 %11 %12 %13 %14 %15\n"
  " R0_BANK0-R3_BANK0 %43 %44 %45 %46\n R4_BANK0-R7_BANK0 %47 %48 %49 %50\n"
  " R0_BANK1-R3_BANK1 %51 %52 %53 %54\n R4_BANK1-R7_BANK1 %55 %56 %57 %58";

// Chooses between the register templates. With no architecture known the answer is false, and the
// shorter SH-1 display is expected.
bool processor_is_sh3 ()
{
  if (!target_architecture || target_architecture->arch != 24)
    return false;
  uint32_t machine = target_architecture->machine;
  return machine == 48 || machine == 62 || machine == 64;
}

bool is_blank (int c)
{
  return c == ' ' || c == '\t' || c == '\r';
}

// Matches the emulator's register display against "text", filling the register cache;
// registers the display does not show read as 0.
void e7000_match_register_template (const char *text)
{
  // Indexed by the numbers in the template with no range check, so a template must name registers
  // below REGISTER_COUNT.
  bool shown[REGISTER_COUNT] = {};
  // One character of lookahead, kept in "c" through the whole match. Each branch leaves in it the
  // first character it did not use. The last one is dropped when the template ends, so a caller
  // cannot count on reading the character that follows the display.
  int c = e7000_read_char(e7000_timeout);
  for (const char *p = text; *p;)
    {
      if (*p == '\n')
        {
          // A newline in the template drops the rest of the current line and then the whole run of
          // line ends, so extra text at the end of a line or blank lines between the rows do no
          // harm.
          while (c != '\r')
            c = e7000_read_char(e7000_timeout);
          while (c == '\r')
            c = e7000_read_char(e7000_timeout);
          ++p;
        }
      else if (*p == ' ')
        {
          // A blank in the template matches any number of blanks, including none, and also line
          // ends, since is_blank accepts '\r'.
          while (is_blank(c))
            c = e7000_read_char(e7000_timeout);
          ++p;
        }
      else if (*p == '%')
        {
          ++p;
          int regno;
          if (*p == 'f' || *p == 'p' || *p == 's')
            {
              regno = *p == 'f' ? FP_REGNUM : *p == 'p' ? PC_REGNUM : SP_REGNUM;
              ++p;
            }
          else
            for (regno = 0; std::isdigit(static_cast<unsigned char>(*p)); ++p)
              regno = regno * 10 + (*p - '0');
          uint32_t value = read_hex_number(&c);
          uint8_t bytes[REGISTER_SIZE];
          store_target_unsigned(bytes, REGISTER_SIZE, value);
          fill_register_cache_entry(regno, bytes);
          shown[regno] = true;
        }
      else
        {
          while (is_blank(c))
            c = e7000_read_char(e7000_timeout);
          if (c != *p)
            report_error("out of sync in fetch registers wanted <%s>, got <%c 0x%x>", p, c, c);
          ++p;
          // Reads on only while template text remains. A template that ends in a literal would
          // otherwise wait for a character that may never come.
          if (*p)
            c = e7000_read_char(e7000_timeout);
        }
    }
  for (int regno = 0; regno < REGISTER_COUNT; ++regno)
    if (!shown[regno])
      fill_register_cache_entry(regno, nullptr);
}

// The register number is ignored: the R command displays the whole set, so a request for one
// register refills the entire cache.
void e7000_fetch_registers (int)
{
  e7000_write_command("R\r");
  e7000_match_register_template(processor_is_sh3() ? sh3_registers : sh1_registers);
}

void e7000_store_one_register (int regno)
{
  static const char *const names[] = {"PC", "PR", "GBR", "VBR", "MACH", "MACL", "SR"};
  uint32_t value = read_register_value(regno);
  std::string command;
  // The names follow the register numbers from PC_REGNUM up to 22, for example 17 is "PR" and 22
  // is "SR". Their order must stay that of the cache, because the index is regno - PC_REGNUM.
  if (regno >= PC_REGNUM && regno <= 22)
    command = format_text(".%s %x\r", names[regno - PC_REGNUM], value);
  else
    command = format_text(".R%d %x\r", regno, value);
  e7000_write_command(command);
  e7000_expect_prompt();
}

void e7000_store_registers (int regno)
{
  if (regno != -1)
    {
      e7000_store_one_register(regno);
      return;
    }
  for (int r = 0; r < REGISTER_COUNT; ++r)
    e7000_store_one_register(r);
  // After a full store the cached values are dropped, so the next read takes what the emulator
  // really holds. The store of a single register keeps the cache.
  invalidate_register_cache();
}

void e7000_prepare_to_store () {}

}  // namespace

// ---- Memory -------------------------------------------------------------------------

namespace {

// Writes aligned groups of four bytes as one long and the others singly. Six bytes at 0x1002
// become byte commands for 0x1002 and 0x1003 and one long for 0x1004. The bytes are put into the
// command in memory order, so the result does not depend on the host's byte order.
int e7000_write_memory_small (target_address address, const uint8_t *bytes, int length)
{
  for (int i = 0; i < length;)
    {
      uint32_t where = static_cast<uint32_t>(address + static_cast<unsigned>(i));
      if (where % 4 != 0 || length - i < 4)
        {
          e7000_write_command(format_text("m %x %x\r", where, bytes[i]));
          i += 1;
        }
      else
        {
          e7000_write_command(format_text("m %x %x%02x%02x%02x;l\r", where, bytes[i],
                                          bytes[i + 1], bytes[i + 2], bytes[i + 3]));
          i += 4;
        }
    }
  // One wait is enough for the whole series: the prompts of the earlier commands were skipped
  // while e7000_write_command looked for the next echo.
  e7000_expect_prompt();
  return length;
}

// One S-record of "count" data bytes at "address".
std::string make_e7000_srecord (uint32_t address, const uint8_t *bytes, int count)
{
  // The record type follows from the start address: S1 with 2 address bytes below 0xFFFF, S2 with
  // 3 bytes up to 0xFFFFFE, S3 with 4 above that. For the bytes 01 02 at 0x1000 the count is 2 + 2
  // + 1 = 5, the sum is 0x18 and the checksum 0xE7, giving S10510000102E7.
  int address_bytes = address > 0xFFFFFE ? 4 : address < 0xFFFF ? 2 : 3;
  char type = address_bytes == 4 ? '3' : address_bytes == 2 ? '1' : '2';
  int record_count = count + address_bytes + 1;
  static const char digits[] = "0123456789ABCDEF";
  std::string record = "S";
  record += type;
  unsigned sum = 0;
  auto put = [&] (unsigned byte) {
    record += digits[(byte >> 4) & 0xF];
    record += digits[byte & 0xF];
    sum += byte;
  };
  // The order of these calls is the layout of the record. Each call to put also adds to the sum,
  // so the checksum must be taken after the last data byte and is itself written without put.
  put(static_cast<unsigned>(record_count));
  for (int i = address_bytes - 1; i >= 0; --i)
    put((address >> (8 * i)) & 0xFF);
  for (int i = 0; i < count; ++i)
    put(bytes[i]);
  unsigned checksum = ~sum & 0xFF;
  record += digits[checksum >> 4];
  record += digits[checksum & 0xF];
  record += "\r\n";
  // The zero byte belongs to the record. It is sent as well, because e7000_write_text goes by the
  // string's size and not by a terminator.
  record += '\0';
  return record;
}

// Opens the load and waits for the emulator's enquiry, acknowledges it, streams the records, and
// closes with a termination record and a second enquiry and acknowledgement. The records are not
// answered one by one, so the loop just probes for an early reply after each.
int e7000_write_memory_srec (target_address address, const uint8_t *bytes, int length)
{
  e7000_write_command("IL ;S:FK\r");
  e7000_expect("\005");
  e7000_write_byte(ACKNOWLEDGE);
  e7000_expect("LO FK\r");
  for (int done = 0; done < length;)
    {
      int count = length - done < SRECORD_DATA ? length - done : SRECORD_DATA;
      e7000_write_text(make_e7000_srecord(static_cast<uint32_t>(address + static_cast<unsigned>(done)),
                                          bytes + done, count));
      done += count;
      int c = e7000_read_char(0);
      if (c == ENQUIRY)
        {
          e7000_expect_prompt();
          report_error("Error writing memory");
        }
      // Unexpected characters are shown and read away, so they do not pile up in front of the
      // closing enquiry.
      if (c != -1)
        {
          paged_printf("@%d}@", c);
          while ((c = e7000_read_char(0)) != -1)
            paged_printf("@{%d}@", c);
        }
    }
  e7000_write_text("S70500000000FA\r");
  e7000_write_byte(26);
  e7000_expect("\005");
  e7000_write_byte(ACKNOWLEDGE);
  e7000_expect_prompt();
  return length;
}

// An end of exactly 0x100000000 is allowed: 16 bytes at 0xFFFFFFF0 pass, the same 16 at 0xFFFFFFF1
// do not. The test relies on target_address being wider than 32 bits, as a 32-bit sum would wrap
// before the comparison.
bool range_wraps (target_address address, int length)
{
  return address + static_cast<unsigned>(length) > 0x100000000ULL;
}

int read_hex_pair ()
{
  int high = hex_value(e7000_read_char(e7000_timeout));
  int low = hex_value(e7000_read_char(e7000_timeout));
  return (high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low);
}

// Steps through memory with the emulator's interactive "m" command, one long per line: "\r" asks
// for the next long and ".\r" leaves the command. The result is the length, 0 with errno set for a
// range that passes the end of memory, or -1 when the emulator marks the address with '*'.
int e7000_read_memory_longs (target_address address, uint8_t *buffer, int length)
{
  if (range_wraps(address, length))
    {
      errno = TARGET_EIO;
      return 0;
    }
  e7000_write_command(format_text("m %x;l\r", static_cast<uint32_t>(address)));
  for (int i = 0; i < length; i += 4)
    {
      int c;
      while ((c = e7000_read_char(e7000_timeout)) != ' ')
        ;
      c = e7000_read_char(e7000_timeout);
      if (c == '*')
        {
          // The command is still waiting for input at this point. It has to be ended and its
          // prompt read, or the next command would be taken as a value for this address.
          e7000_write_text(".\r");
          e7000_expect_prompt_line();
          return -1;
        }
      if (c != ' ')
        while (e7000_read_char(e7000_timeout) != ' ')
          ;
      for (int j = 0; j < 4; ++j)
        {
          int byte = read_hex_pair();
          // The emulator shows whole longs, so the digits beyond the request are read but not
          // stored. A length of 6 takes two longs and drops the last two bytes of the second.
          if (i + j < length)
            buffer[i + j] = static_cast<uint8_t>(byte);
        }
      e7000_read_char(e7000_timeout);
      e7000_read_char(e7000_timeout);
      e7000_write_text(i + 4 < length ? "\r" : ".\r");
    }
  e7000_expect_prompt();
  return length;
}

// Reads a block with the "d" command, whose second address is the last byte included: 16 bytes at
// 0x1000 ask for "d 1000 100f". After the heading, each row is an address, the byte pairs and then
// a part that starts with a double quote, which is skipped.
int e7000_read_memory_dump (target_address address, uint8_t *buffer, int length)
{
  if (range_wraps(address, length))
    {
      errno = TARGET_EIO;
      return 0;
    }
  uint32_t first = static_cast<uint32_t>(address);
  e7000_write_command(format_text("d %x %x\r", first,
                                  first + static_cast<uint32_t>(length) - 1));
  int c;
  // The heading ends with the line that holds a '>', and the rows start on the line after it.
  while ((c = e7000_read_char(e7000_timeout)) != '>')
    ;
  while ((c = e7000_read_char(e7000_timeout)) != '\r')
    ;
  int done = 0;
  while (done < length)
    {
      do
        c = e7000_read_char(e7000_timeout);
      while (c == ' ' || c == '\r');
      // Skips the row's address. It must not reach the pair reader below, which would store its
      // digits as data.
      while (c != ' ')
        c = e7000_read_char(e7000_timeout);
      while (done < length)
        {
          while (c == ' ')
            c = e7000_read_char(e7000_timeout);
          if (c == '"')
            break;
          int high = hex_value(c);
          int low = hex_value(e7000_read_char(e7000_timeout));
          buffer[done++] = static_cast<uint8_t>((high < 0 ? 0 : high) * 16 + (low < 0 ? 0 : low));
          c = e7000_read_char(e7000_timeout);
        }
      // Drops the quoted part of the row, and also the bytes left over when the request ends in
      // the middle of a row.
      while (c != '\r')
        c = e7000_read_char(e7000_timeout);
    }
  e7000_expect_prompt();
  return length;
}

int e7000_xfer_memory (target_address address, uint8_t *buffer, int length, int write,
                       target_vector *)
{
  if (write)
    {
      // The S-record load costs several exchanges before the first byte moves, so short writes use
      // "m" commands. Over a network line or the PC board "m" is used whatever the length.
      if (length < 16 || network_flag || pc_board_flag)
        return e7000_write_memory_small(address, buffer, length);
      return e7000_write_memory_srec(address, buffer, length);
    }
  if (length < 16)
    return e7000_read_memory_longs(address, buffer, length);
  return e7000_read_memory_dump(address, buffer, length);
}

}  // namespace

// ---- Breakpoints --------------------------------------------------------------------

namespace {

int breakpoint_entries ()
{
  return use_hard_breakpoints ? HARDWARE_BREAKPOINTS : SOFTWARE_BREAKPOINTS;
}

// Takes the first free slot and tells the emulator. The instruction in memory is not touched here,
// so the buffer for the saved bytes goes unused. Insertion and removal must see the same
// "usehardbreakpoints" value, since both the slots searched and the form of the command follow it.
int e7000_insert_breakpoint (target_address address, uint8_t *)
{
  int entries = breakpoint_entries();
  for (int i = 0; i < entries; ++i)
    if (breakpoint_table[i] == 0)
      {
        breakpoint_table[i] = address;
        if (use_hard_breakpoints)
          e7000_write_command(format_text("BC%d A=%x\r", i + 1, static_cast<uint32_t>(address)));
        else
          e7000_write_command(format_text("B %x\r", static_cast<uint32_t>(address)));
        e7000_expect_prompt();
        return 0;
      }
  report_error("Too many breakpoints ( > %d) for the E7000\n", entries);
}

int e7000_remove_breakpoint (target_address address, uint8_t *)
{
  int entries = breakpoint_entries();
  for (int i = 0; i < entries; ++i)
    if (breakpoint_table[i] == address)
      {
        breakpoint_table[i] = 0;
        if (use_hard_breakpoints)
          e7000_write_command(format_text("BC%d - \r", i + 1));
        else
          e7000_write_command(format_text("B - %x\r", static_cast<uint32_t>(address)));
        e7000_expect_prompt();
        return 0;
      }
  report_warning("Can't find breakpoint associated with 0x%x\n", static_cast<uint32_t>(address));
  return 1;
}

}  // namespace

// ---- Open and synchronisation -------------------------------------------------------

namespace {

// The e7000's own Ctrl-C while the serial layer waits: the interrupt goes to the
// emulator at the next poll of the loop that reads.
void ignore_interrupt (serial_line *) {}

void restore_interrupt_check (void *previous)
{
  serial_set_interrupt_check(reinterpret_cast<serial_interrupt_check>(previous));
}

// Silences the serial layer's own check so that the polling loops handle the interrupt themselves.
// The caller gets the mark and must run the cleanups back to it, or to an older one, to restore
// the previous check.
cleanup_mark install_e7000_interrupt_check ()
{
  serial_interrupt_check previous = serial_set_interrupt_check(ignore_interrupt);
  return push_cleanup(restore_interrupt_check, reinterpret_cast<void *>(previous));
}

void restore_quit_immediately (void *value)
{
  quit_immediately = static_cast<int>(reinterpret_cast<intptr_t>(value));
}

// Brings the emulator to a known prompt. Up to SYNC_TRIES times it sends a return and reads until
// a ':' appears or a second passes in silence. It runs under call_catching_errors, so a failure
// becomes a printed message and its result of 1 lets the open announce the connection.
int e7000_synchronise (void *)
{
  cleanup_mark mark = push_cleanup(restore_quit_immediately,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(quit_immediately)));
  quit_immediately = 1;
  install_e7000_interrupt_check();
  e7000_write_byte(INTERRUPT);
  bool synchronised = false;
  int tries;
  for (tries = 0; tries < SYNC_TRIES && !synchronised; ++tries)
    {
      paged_printf("[waiting for e7000...]\n");
      flush_stream(stdout);
      e7000_write_text("\r");
      int count = 0;
      bool stop = false;
      for (;;)
        {
          int c = poll_one_second();
          if (c == -1)
            break;
          if (c != '\r')
            {
              char text[2] = {static_cast<char>(c), 0};
              paged_fputs(text, stdout);
              flush_stream(stdout);
            }
          // A program that floods the line never gives a silent second, so the interrupt is
          // repeated after each 21 characters of a try.
          if (++count % 21 == 0)
            e7000_write_byte(INTERRUPT);
          if (quit_requested)
            report_quit();
          if (on_busy_tick)
            on_busy_tick();
          if (quit_requested)
            {
              e7000_write_byte(INTERRUPT);
              stop = true;
              break;
            }
          if (c == ':')
            {
              synchronised = true;
              break;
            }
        }
      if (stop)
        break;
    }
  if (!synchronised)
    {
      paged_fprintf(stderr, "Giving up after %d tries...\n", tries);
      report_error("Unable to syncronize with target.\n");
    }
  // The ':' found above may have been part of older output. An empty command with its echo and a
  // fresh prompt makes sure that the dialogue is in step before real commands follow.
  e7000_write_command("\r");
  e7000_expect_prompt();
  e7000_write_command("b -\r");
  e7000_expect_prompt();
  // The mark was taken before both cleanups were pushed, so this puts back the interrupt check as
  // well as quit_immediately.
  run_cleanups_to(mark);
  show_connected_stop();
  return 1;
}

// Splits "text" at blanks and tabs.
std::vector<std::string> split_words (const char *text)
{
  std::vector<std::string> words;
  std::string word;
  for (const char *p = text ? text : ""; ; ++p)
    {
      if (*p == ' ' || *p == '\t' || *p == '\n' || !*p)
        {
          if (!word.empty())
            words.push_back(word);
          word.clear();
          if (!*p)
            break;
        }
      else
        word += *p;
    }
  return words;
}

// Accepts what %d could start to read: an optional sign and one digit. "9600x" therefore counts as
// a number, and atoi then takes 9600 from it.
bool is_number (const std::string &word)
{
  if (word.empty())
    return false;
  size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
  return i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]));
}

}  // namespace

void e7000_parse_open_args (const char *args, e7000_open_words *out)
{
  *out = e7000_open_words();
  std::string text = args ? args : "";
  if (strcasecmp(text.c_str(), "pc") == 0)
    {
      out->device = "pc";
      out->pc_board = 1;
      return;
    }
  std::vector<std::string> words = split_words(args);
  size_t first = 0;
  // Here the first word is a keyword and the device comes second: "tcp_remote lab:23" gives the
  // device "lab:23" with named_tcp set and network clear. Plain "lab:23" sets network instead, and
  // "/dev/ttya 9600" sets neither flag.
  if (text.compare(0, 3, "tcp") == 0)
    {
      out->named_tcp = 1;
      first = 1;
    }
  // The words as " %s %d %s" would read them: a device, then a speed only when the next
  // word starts with a number.
  int items = 0;
  if (words.size() > first)
    {
      out->device = words[first];
      items = 1;
      if (words.size() > first + 1 && is_number(words[first + 1]))
        {
          out->speed = std::atoi(words[first + 1].c_str());
          items = 2;
        }
    }
  if (items < 1)
    report_error("Bad arguments.  Usage:\ttarget e7000 <device> <speed>\n"
                 "or \t\ttarget e7000 <host>[:<port>]\n"
                 "or \t\ttarget e7000 tcp_remote <host>[:<port>]\n"
                 "or \t\ttarget e7000 pc\n");
  if (!out->named_tcp && out->device.find(':') != std::string::npos)
    out->network = 1;
}

namespace {

void e7000_target_open (const char *args, int from_tty)
{
  prepare_to_open_target(from_tty);
  e7000_open_words words;
  e7000_parse_open_args(args, &words);
  device_name = words.device;
  // A command without a speed keeps the rate of the previous open, or 9600 the first time.
  if (words.speed)
    baud_rate = words.speed;
  network_flag = words.network;
  named_tcp_flag = words.named_tcp;
  pc_board_flag = words.pc_board;

  push_target_vector(&e7000_target_vector);
  e7000_line = serial_line_open(device_name.c_str());
  if (!e7000_line)
    report_system_error(device_name.c_str());
  e7000_line->interface->set_baud_rate(e7000_line, baud_rate);
  e7000_line->interface->make_raw(e7000_line);

  if (call_catching_errors(e7000_synchronise, nullptr,
                           "Couldn't establish connection to remote target\n", CATCH_ALL)
      && from_tty)
    paged_printf("Remote target %s connected to %s\n", e7000_target_vector.short_name,
                 device_name.c_str());
}

void e7000_close (int)
{
  if (e7000_line)
    {
      serial_line_close(e7000_line, 1);
      // Clearing the pointer lets check_line_open refuse later commands and makes a second close
      // do nothing.
      e7000_line = nullptr;
    }
}

void e7000_detach (const char *, int from_tty)
{
  pop_target();
  if (from_tty)
    paged_printf("Ending remote %s debugging\n", "e7000");
}

void e7000_kill () {}

void e7000_files_info (target_vector *)
{
  paged_printf("\tAttached to %s at %d baud.\n", device_name.c_str(), baud_rate);
}

void e7000_stop ()
{
  e7000_write_byte(INTERRUPT);
}

}  // namespace

// ---- Run and stop -------------------------------------------------------------------

namespace {

// Returns once the command's echo has been read. What the running program and the emulator print
// after that is left for e7000_wait.
void e7000_resume (int, int step, int)
{
  e7000_write_command(step ? "S\r" : "G\r");
}

// Watches the emulator's output for one of "texts" and answers its index; what matches
// none is shown on the console.
int e7000_wait_for_strings (const char *const *texts, int count,
                            bool (*on_match) (int index))
{
  // The number of characters matched so far for each text. All texts are followed at the same
  // time, since one can begin inside another, as "PC" does in "** PC".
  std::vector<size_t> positions(static_cast<size_t>(count), 0);
  std::string held;
  for (;;)
    {
      int c = poll_one_second();
      if (c == -1)
        {
          paged_printf("[waiting for e7000...]\n");
          flush_stream(stdout);
        }
      // Tested before the time-out is skipped, so the user's interrupt goes out even when the line
      // is silent. It is forwarded instead of ending the wait: the emulator stops the program and
      // its report then ends the loop in the usual way.
      if (quit_requested)
        {
          e7000_write_byte(INTERRUPT);
          quit_requested = 0;
        }
      if (c == -1)
        continue;
      bool advanced = false;
      for (int i = 0; i < count; ++i)
        {
          size_t &position = positions[static_cast<size_t>(i)];
          if (texts[i][position] == c)
            {
              advanced = true;
              if (!texts[i][++position])
                {
                  for (size_t &p : positions)
                    p = 0;
                  // A completed text was meant for the debugger, so it is not shown. When on_match
                  // answers false, the watch goes on with every position back at the start.
                  held.clear();
                  if (on_match(i))
                    return i;
                  break;
                }
            }
          else
            position = texts[i][0] == c ? 1 : 0;
        }
      // Characters that may belong to a watched text are held back. The first one that continues
      // none of them releases everything held to the console, so the program's output keeps its
      // order.
      if (advanced)
        {
          held += static_cast<char>(c);
          continue;
        }
      held += static_cast<char>(c);
      paged_fputs(held.c_str(), stdout);
      flush_stream(stdout);
      held.clear();
    }
}

int running_count = 0;

bool watch_ends (int index)
{
  switch (index)
    {
    // A sleeping program would not stop by itself, so it is interrupted here. The flag tells
    // e7000_wait how to read the break that follows.
    case 0:                     // "** SLEEP"
      e7000_write_byte(INTERRUPT);
      woke_from_sleep = 1;
      return true;
    // The emulator's display of a running program, not a stop. The watch continues, with a sign of
    // life after each 20 of them.
    case 2:                     // "** PC"
      if (++running_count % 20 == 0)
        {
          paged_printf("[running...]\n");
          flush_stream(stdout);
        }
      return false;
    default:
      return true;
    }
}

// The order is a contract: e7000_match_stop_reason answers the index, and the switch in e7000_wait
// gives each index its signal. Its loop also counts these 7 entries.
const char *const stop_reasons[] = {
  "STEP NORMAL", "BREAK POINT", "BREAK KEY", "BREAK CONDI", "CYCLE ACCESS",
  "ILLEGAL INSTRUCTION", "WRITE PROTECT",
};

int e7000_match_stop_reason ()
{
  std::string seen;
  for (;;)
    {
      seen += static_cast<char>(e7000_read_char(e7000_timeout));
      for (int i = 0; i < 7; ++i)
        {
          size_t n = std::strlen(stop_reasons[i]);
          // Compares just the end of what has been read, so text in front of the reason does not
          // matter. The loop ends by a match or by the time-out error of the read.
          if (seen.size() >= n && seen.compare(seen.size() - n, n, stop_reasons[i]) == 0)
            return i;
        }
    }
}

int e7000_wait (int, wait_status *status)
{
  cleanup_mark mark = install_e7000_interrupt_check();
  woke_from_sleep = 0;
  running_count = 0;
  e7000_read_char(e7000_timeout);
  e7000_read_char(e7000_timeout);
  // The indexes are those watch_ends switches on. "** PC" must stay ahead of "PC": both are
  // completed by the same 'C', and the first one found resets the others. In the opposite order
  // each display of the running program would be taken for a stop.
  static const char *const watched[] = {"** SLEEP", "BREAK !", "** PC", "PC"};
  e7000_wait_for_strings(watched, 4, watch_ends);
  // Moves past the first "=", which follows the name PC in the stop display, so that the template
  // can start at the value.
  e7000_expect("=");
  e7000_match_register_template(processor_is_sh3() ? sh3_registers_after_pc
                                                   : sh1_registers_after_pc);
  int reason = e7000_match_stop_reason();
  e7000_expect_prompt_line();
  run_cleanups_to(mark);

  int signal = TARGET_SIGNAL_TRAP;
  switch (reason)
    {
    case 1:
      write_pc_register(read_pc_register());
      break;
    case 2:
      if (woke_from_sleep)
        {
          // SH instructions are 2 bytes long, so this moves the PC back by one instruction. The
          // new value goes both into the register cache and to the emulator, which would otherwise
          // disagree. The stop stays a trap, because the user interrupted nothing.
          target_address pc = read_pc_register() - 2;
          uint8_t bytes[REGISTER_SIZE];
          store_target_unsigned(bytes, REGISTER_SIZE, pc);
          fill_register_cache_entry(PC_REGNUM, bytes);
          e7000_write_command(format_text(".PC %x\r", static_cast<uint32_t>(pc)));
          e7000_expect_prompt();
        }
      else
        signal = TARGET_SIGNAL_INT;
      break;
    case 4:
      paged_printf("a cycle address error?\n");
      signal = TARGET_SIGNAL_UNKNOWN;
      break;
    case 5:
      signal = TARGET_SIGNAL_ILL;
      break;
    case 6:
      signal = TARGET_SIGNAL_SEGV;
      break;
    default:
      break;
    }
  status->kind = WAIT_STOPPED;
  status->value = signal;
  // The pid set by e7000_create_inferior, since run control would take 0 for "no program".
  return program_pid;
}

// Starts the program at the exec file's start address. Nothing is sent to the emulator's memory
// here, so the program has to be loaded beforehand.
void e7000_create_inferior (const char *exec_file, const char *args, char **)
{
  if (args && *args)
    report_error("Can't pass arguments to remote E7000DEBUG process");
  if (!exec_file || !exec_file_object())
    report_error("No exec file specified");
  clear_stepping_state();
  reset_for_new_program();
  // The terminal routines are optional, and this target's own vector leaves them null.
  if (active_target.target_terminal_init)
    active_target.target_terminal_init();
  if (active_target.target_terminal_inferior)
    active_target.target_terminal_inferior();
  program_pid = E7000_PROGRAM_PID;
  proceed_program(exec_file_object()->start_address, TARGET_SIGNAL_DEFAULT, 0);
}

void e7000_mourn_inferior ()
{
  // Comes first, while the emulator is still on the target stack to carry out the removals.
  remove_breakpoints_from_target();
  unpush_target_vector(&e7000_target_vector);
  generic_mourn_program();
}

}  // namespace

// ---- Loading ------------------------------------------------------------------------

namespace {

void restore_timeout (void *value)
{
  e7000_timeout = static_cast<int>(reinterpret_cast<intptr_t>(value));
}

// The caller must run the cleanups back to the returned mark, or the shorter or longer load
// timeout would stay in force for the ordinary dialogue.
cleanup_mark use_remote_timeout ()
{
  cleanup_mark mark = push_cleanup(restore_timeout,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(e7000_timeout)));
  e7000_timeout = remote_timeout;
  return mark;
}

void close_object_file (void *file)
{
  zib_close_file(static_cast<zib_file *>(file));
}

// Options may be shortened to the dash and one letter: "-q" is -quiet and "-n" is -nostart. A lone
// "-" is too short to match and ends up as an unknown option.
bool is_prefix_of (const std::string &word, const char *option)
{
  return word.size() >= 2 && std::strncmp(option, word.c_str(), word.size()) == 0;
}

// High byte first whatever the host's order, as the block header needs: 4096 becomes 00 00 10 00.
void put_word32 (std::string &bytes, uint32_t value)
{
  for (int i = 3; i >= 0; --i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Loads an object file over the network line. "mw" opens the transfer, each block is "DT", the
// address, the count and the raw bytes and is answered with "OK", and "ED" closes it. The blocks
// go straight to the line because e7000_write_command would wait for an echo of binary data.
void e7000_fast_load (const char *args)
{
  bool quiet = false, no_start = false;
  std::string file_name;
  for (const std::string &word : split_words(args))
    {
      if (is_prefix_of(word, "-quiet"))
        quiet = true;
      else if (is_prefix_of(word, "-nostart"))
        no_start = true;
      else if (word[0] == '-')
        report_error("unknown option `%s'", word.c_str());
      else
        file_name = word;
    }
  if (file_name.empty())
    file_name = exec_file_name_or_error(1);

  zib_file *file = zib_open_read(file_name.c_str(), nullptr);
  if (!file)
    report_system_error(file_name.c_str());
  // No mark is kept here: e7000_load took its own before the call, and its run_cleanups_to closes
  // the file too.
  push_cleanup(close_object_file, file);
  if (!zib_identify_format(file, zib_kind_object))
    report_error("\"%s\" is not an object file: %s", file_name.c_str(),
                 zib_error_text(zib_last_error()));

  long start_time = static_cast<long>(std::time(nullptr));
  e7000_write_command("mw\r");
  e7000_expect("\nOK");
  unsigned long total = 0;
  std::vector<uint8_t> data(FAST_LOAD_BLOCK);
  for (zib_section *section = file->sections; section; section = section->next)
    {
      // Sections without contents to load, such as zero-initialised data, are skipped and not
      // cleared on the emulator.
      if (!(section->flags & ZIB_SEC_LOAD))
        continue;
      uint32_t address = static_cast<uint32_t>(section->vma);
      uint32_t size = static_cast<uint32_t>(zib_section_size(section));
      if (!quiet)
        paged_printf("[Loading section %s at 0x%x (%d bytes)]\n", section->name, address,
                     static_cast<int>(size));
      for (uint32_t offset = 0; offset < size;)
        {
          if (quit_requested)
            report_quit();
          if (on_busy_tick)
            on_busy_tick();
          // A block never exceeds the data buffer. A section of 10000 bytes goes as 4096, 4096 and
          // 1808.
          uint32_t count = size - offset < FAST_LOAD_BLOCK ? size - offset : FAST_LOAD_BLOCK;
          if (!zib_read_section_bytes(file, section, data.data(), offset, count))
            report_error("\"%s\": %s", file_name.c_str(), zib_error_text(zib_last_error()));
          std::string block = "DT";
          put_word32(block, address + offset);
          put_word32(block, count);
          block.append(reinterpret_cast<const char *>(data.data()), count);
          if (serial_line_write(e7000_line, block.data(), block.size()))
            paged_fprintf(stderr, "e7000_load: SERIAL_WRITE failed: %s\n", errno_message(errno));
          e7000_expect("OK");
          if (!quiet)
            {
              paged_printf("\r%c", "|/-\\"[spinner_count++ % 4]);
              flush_stream(stdout);
            }
          offset += count;
          total += count;
        }
    }
  e7000_write_text("ED");
  e7000_expect_prompt();
  long end_time = static_cast<long>(std::time(nullptr));

  zib_file *exec = exec_file_object();
  // The start address comes from the exec file, even when another file was named for the load.
  // Without an exec file the PC stays as it was.
  if (exec)
    write_pc_register(exec->start_address);
  program_pid = 0;
  reset_symbol_dependents();
  if (!no_start && !quiet && exec)
    paged_printf("[Starting %s at 0x%x]\n", file_name.c_str(),
                 static_cast<uint32_t>(exec->start_address));
  print_transfer_rate(total, start_time, end_time);
}

void e7000_load (const char *args, int from_tty)
{
  cleanup_mark mark = use_remote_timeout();
  if (network_flag)
    e7000_fast_load(args);
  else
    download_object_sections(args, from_tty);
  run_cleanups_to(mark);
}

}  // namespace

// ---- The commands -------------------------------------------------------------------

namespace {

void cmd_e7000 (const char *args, int)
{
  if (!e7000_line)
    report_error("e7000 target not open.");
  e7000_write_command(args && *args ? std::string(args) + "\r" : std::string("\r"));
  // Turned on after the command's own echo has been read, so the console shows the answer without
  // repeating what the user typed.
  echo_flag = 1;
  expect_last_was_line_end = 0;
  e7000_expect_prompt_line();
  echo_flag = 0;
  paged_printf("\n");
  // The command may have changed registers on the emulator, so the cached values can no longer be
  // relied on.
  invalidate_register_cache();
}

void cmd_ftplogin (const char *args, int from_tty)
{
  if (!args || !*args)
    report_error("Syntax is ftplogin <machine> <user> <passwd> <directory>");
  std::vector<std::string> words = split_words(args);
  // Missing words become empty strings and extra ones are dropped, so the four reads below stay
  // within the vector. The message that follows leaves the password out.
  words.resize(4);
  ftp_machine = words[0];
  ftp_user = words[1];
  ftp_password = words[2];
  ftp_directory = words[3];
  if (from_tty)
    paged_printf("ftp login to machine %s as user %s, directory %s\n", ftp_machine.c_str(),
                 ftp_user.c_str(), ftp_directory.c_str());
}

void cmd_ftpload (const char *args, int)
{
  check_line_open();
  cleanup_mark mark = use_remote_timeout();
  e7000_write_command("ftp " + ftp_machine + "\r");
  e7000_expect(" Username : ");
  e7000_write_command(ftp_user + "\r");
  e7000_expect(" Password : ");
  // The password does not go through e7000_write_command, which would print it under remote
  // debugging and then wait for the emulator to echo it.
  serial_line_write_unlogged(e7000_line, ftp_password.data(), ftp_password.size());
  e7000_write_text("\r");
  e7000_expect("success\r");
  e7000_expect("FTP>");
  e7000_write_command("cd " + ftp_directory + "\r");
  e7000_expect("FTP>");
  e7000_write_command(std::string("ll 0;s:") + (args ? args : "") + "\r");
  e7000_expect("FTP>");
  e7000_write_command("bye\r");
  e7000_expect(":");
  run_cleanups_to(mark);
}

// Reads until a whole second passes in silence and shows each character in hex. It serves to clear
// the line when the dialogue has fallen out of step.
void cmd_drain (const char *, int)
{
  check_line_open();
  e7000_write_command("end\r");
  e7000_write_byte(INTERRUPT);
  cleanup_mark mark = install_e7000_interrupt_check();
  int c;
  while ((c = poll_one_second()) != -1)
    {
      if (quit_requested)
        {
          e7000_write_byte(INTERRUPT);
          quit_requested = 0;
        }
      paged_printf("<%x>", c);
    }
  run_cleanups_to(mark);
}

}  // namespace

// ---- The vector and registration ----------------------------------------------------

namespace {

target_vector e7000_target_vector = {
  .short_name = "e7000",
  .long_name = "Remote Hitachi e7000 target",
  .doc = "Use a remote Hitachi e7000 ICE connected by a serial line;\n"
         "or a network connection.\n"
         "Arguments are the name of the device for the serial line,\n"
         "the speed to connect at in bits per second.\n"
         "eg\n"
         "target e7000 /dev/ttya 9600\n"
         "target e7000 foobar",
  .target_open = e7000_target_open,
  .target_close = e7000_close,
  .target_attach = nullptr,
  .target_detach = e7000_detach,
  .target_resume = e7000_resume,
  .target_wait = e7000_wait,
  .target_fetch_registers = e7000_fetch_registers,
  .target_store_registers = e7000_store_registers,
  .target_prepare_to_store = e7000_prepare_to_store,
  .target_xfer_memory = e7000_xfer_memory,
  .target_files_info = e7000_files_info,
  .target_insert_breakpoint = e7000_insert_breakpoint,
  .target_remove_breakpoint = e7000_remove_breakpoint,
  .target_terminal_init = nullptr,
  .target_terminal_inferior = nullptr,
  .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours = nullptr,
  .target_terminal_info = nullptr,
  .target_kill = e7000_kill,
  .target_load = e7000_load,
  .target_lookup_symbol = nullptr,
  .target_create_inferior = e7000_create_inferior,
  .target_mourn_inferior = e7000_mourn_inferior,
  .target_can_run = nullptr,
  .target_notice_signals = nullptr,
  .target_thread_alive = nullptr,
  .target_stop = e7000_stop,
  .stratum = process_stratum,
  .spare = 0,
  .has_all_memory = 1,
  .has_memory = 1,
  .has_stack = 1,
  .has_registers = 1,
  .has_execution = 1,
  .sections_start = nullptr,
  .sections_end = nullptr,
  .magic = TARGET_VECTOR_MAGIC,
};

}  // namespace

void init_e7000_module ()
{
  register_target_vector(&e7000_target_vector);
  register_top_command("e7000", class_obscure, cmd_e7000, "Send a command to the e7000 monitor.");
  command_record *c = register_top_command("ftplogin", class_obscure, cmd_ftplogin,
                                           "Login to machine and change to directory.");
  // The index under which cmd_ftplogin finds the password in its words. The two must change
  // together if the order of the arguments does.
  mark_command_secret_word(c, 2);
  register_top_command("ftpload", class_obscure, cmd_ftpload,
                       "Fetch and load a file from previously described place.");
  register_top_command("drain", class_obscure, cmd_drain, "Drain pending e7000 text buffers.");
  c = register_setting("usehardbreakpoints", class_support, kind_count,
                       &use_hard_breakpoints,
                       "Set use of hardware breakpoints for all breakpoints.\n", &set_subcommands);
  derive_show_command(c, &show_subcommands);
}

// ---- What the tests reach ----------------------------------------------------------

void e7000_test_set_line (serial_line *line)
{
  e7000_line = line;
  echo_flag = 0;
}

void e7000_test_match_registers (int sh3, int after_pc)
{
  if (after_pc)
    e7000_match_register_template(sh3 ? sh3_registers_after_pc : sh1_registers_after_pc);
  else
    e7000_match_register_template(sh3 ? sh3_registers : sh1_registers);
}

// Goes through the ordinary transfer, so the length picks the reader: below 16 the "m" dialogue,
// from 16 on the dump.
int e7000_test_read_memory (uint64_t address, uint8_t *buffer, int length)
{
  return e7000_xfer_memory(address, buffer, length, 0, nullptr);
}

int e7000_test_match_stop_reason ()
{
  return e7000_match_stop_reason();
}
