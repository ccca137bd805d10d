// remote/monitor.cpp: the ROM-monitor engine.
//
// One monitor is open at a time: its description, its line and the state below.  Every
// command goes out through monitor_printf (which reads back the echo) or
// monitor_printf_noecho, every reply comes in through monitor_read_char, so a test (and
// the fuzz target) can put its own bytes in place of the line (remote/test_hooks.h).
//
// Divisions: state; the line; commands; expecting replies; memory; the memory path;
// registers; breakpoints; running and waiting; loading; open, close and the rest of the
// vector; the "monitor" command and registration.
#include "remote/monitor.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/frame.h"
#include "remote/dcache.h"
#include "remote/serial.h"
#include "remote/srec.h"
#include "remote/test_hooks.h"
#include "support/floatformat.h"
#include "support/regexp.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

// ---- State ----------------------------------------------------------------------------

// The pid a monitor's program has while a monitor is open.
static constexpr int MONITOR_PROGRAM_PID = 42000;
static constexpr int MONITOR_DEFAULT_TIMEOUT = 30;

// Points at the description last opened and is not owned here. It is null until the first open and
// stays set after monitor_close, so a test for an open line must look at monitor_line instead.
static monitor_ops *current_ops;
static serial_line *monitor_line;
static std::string device_name;
static int monitor_timeout = MONITOR_DEFAULT_TIMEOUT;   // seconds; -1 while waiting

// A compiled pattern keeps a pointer to its map (compile_pattern stores it in first_chars), so the
// two maps below have to live as long as the patterns do.
static regexp_pattern register_pattern;
static regexp_pattern getmem_delimiter;
static char register_pattern_map[256];
static char getmem_delimiter_map[256];

// A slot's index matters as well as its address: monitors that clear breakpoints by number are
// sent this index, or the index plus one, by monitor_remove_breakpoint.
static target_address breakpoint_addresses[MONITOR_BREAKPOINT_COUNT];   // 0: free
// Set by monitor_create_inferior just before it proceeds; monitor_resume reads it to send "run"
// instead of the continue command under MO_RUN_FIRST_TIME.
static int first_resume;            // a program was started and has not run yet
static int last_line_end;           // MO_HANDLE_NL: the CR or LF just returned, else 0
static int interrupt_count;         // Ctrl-Cs seen during this wait
static int hash_flag;               // "set hash"

static target_vector monitor_base_vector;

// Gives zero when no description is set, so the reading and stopping code can test flags without
// checking current_ops first.
static int ops_flag (int bit) { return current_ops && (current_ops->flags & bit); }

// ---- The line -------------------------------------------------------------------------

static int line_read (int timeout) { return serial_line_read_char(monitor_line, timeout); }

static int line_write (const char *bytes, int length)
{
  return serial_line_write(monitor_line, bytes, static_cast<size_t>(length));
}

static int line_break () { return serial_line_send_break(monitor_line); }

// The three hooks that all reading, writing and breaks of the engine itself pass through. Passing
// null to the test setters below puts the real line routines back.
static int (*read_source) (int timeout) = line_read;
static int (*break_sink) () = line_break;
static int (*write_sink) (const char *bytes, int length) = line_write;

void monitor_test_set_io (int (*read) (int timeout), int (*write) (const char *, int))
{
  read_source = read ? read : line_read;
  write_sink = write ? write : line_write;
}

void monitor_test_set_break (int (*send_break) ())
{
  break_sink = send_break ? send_break : line_break;
}

// Also called by monitor_target_open, not just by tests. It forgets the recorded breakpoints
// without telling the monitor; during an open, clr_all_break does that on the monitor's side.
void monitor_test_set_ops (monitor_ops *ops)
{
  current_ops = ops;
  last_line_end = 0;
  std::memset(breakpoint_addresses, 0, sizeof breakpoint_addresses);
}

// A non-zero result from the sink is a failure. It gives a warning and no error, so the caller
// goes on and will usually notice through a timeout when it waits for the echo or the prompt.
void monitor_write (const char *bytes, int length)
{
  if (write_sink(bytes, length))
    paged_fprintf(stderr, "SERIAL_WRITE failed: %s\n", errno_message(errno));
}

// One character of the reply, 7 bits; under MO_HANDLE_NL line ends fold into one CR.
static int monitor_read_char_timeout (int timeout)
{
  for (;;)
    {
      int c = read_source(timeout);
      if (c == SERIAL_TIMEOUT)
        report_error("Timeout reading from remote system.");
      if (c == SERIAL_EOF)
        report_error("Remote connection closed");
      if (c < 0)
        report_system_error("remote-monitor");
      // The negative results have to be dealt with before this mask, because -1 & 0x7f would turn
      // into the ordinary character 127.
      c &= 0x7f;
      if (!ops_flag(MO_HANDLE_NL))
        return c;
      if (c == '\r' || c == '\n')
        {
          // A pair is two different line-end characters in a row. CR LF CR LF gives CR, drop, CR,
          // drop, so two line ends; LF LF gives two as well, because equal characters are separate
          // line ends.
          if (last_line_end && last_line_end != c)
            {
              last_line_end = 0;          // the second of a pair: dropped
              continue;
            }
          last_line_end = c;
          return '\r';
        }
      last_line_end = 0;
      return c;
    }
}

static int monitor_read_char () { return monitor_read_char_timeout(monitor_timeout); }

// ---- Commands -------------------------------------------------------------------------

static std::string vformat_command (const char *format, va_list args)
{
  // Expands a small printf dialect: up to seven digits of width, then one letter. Apart from %s,
  // which takes a string, each argument is fetched as unsigned long, so callers must pass that
  // type even for a byte or a zero. Signs and precisions are not understood.
  std::string out;
  for (const char *p = format; *p; ++p)
    {
      if (*p != '%')
        {
          out += *p;
          continue;
        }
      std::string conversion = "%";
      ++p;
      for (int digits = 0; digits < 7 && std::isdigit(static_cast<unsigned char>(*p)); ++digits)
        conversion += *p++;
      char letter = *p;
      if (!letter)
        break;
      char piece[64];
      if (letter == '%')
        out += '%';
      else if (letter == 'A')
        out += format_hex_value(va_arg(args, unsigned long));
      else if (letter == 's')
        {
          const char *text = va_arg(args, const char *);
          // The width pads on the left and never cuts: "%5s" with "pc" gives three blanks and
          // "pc", while a longer string goes out whole.
          int width = std::atoi(conversion.c_str() + 1);
          std::string value = text ? text : "(null)";
          if (static_cast<int>(value.size()) < width)
            value.insert(0, static_cast<size_t>(width) - value.size(), ' ');
          out += value;
        }
      else if (letter == 'c')
        {
          std::snprintf(piece, sizeof piece, (conversion + 'c').c_str(),
                        static_cast<int>(va_arg(args, unsigned long)));
          out += piece;
        }
      else if (std::strchr("diouxX", letter))
        {
          // The "l" is put in front of the letter because the argument was fetched as unsigned
          // long. "%08x" becomes "%08lx", and 0x1f comes out as 0000001f.
          std::snprintf(piece, sizeof piece, (conversion + 'l' + letter).c_str(),
                        va_arg(args, unsigned long));
          out += piece;
        }
      else
        {
          (void) va_arg(args, unsigned long);
          // An unknown letter is copied as text, but its argument is still consumed so that later
          // conversions keep their own arguments.
          out += conversion + letter;
        }
    }
  return out;
}

std::string monitor_format_command (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text = vformat_command(format, args);
  va_end(args);
  return text;
}

// Returns the text as it was sent, since monitor_printf needs the expanded form, not the format,
// to recognise the echo.
static std::string vsend (const char *format, va_list args)
{
  std::string text = vformat_command(format, args);
  monitor_write(text.data(), static_cast<int>(text.size()));
  return text;
}

void monitor_printf_noecho (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  vsend(format, args);
  va_end(args);
}

// Waiting for the echo also throws away whatever was on the line before it, so the next read
// starts at the monitor's answer. With a command the monitor does not echo, this would wait until
// the timeout error; such commands go through monitor_printf_noecho.
void monitor_printf (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text = vsend(format, args);
  va_end(args);
  monitor_expect(text.c_str(), nullptr, 0);
}

// ---- Expecting replies ----------------------------------------------------------------

static void restore_quit_immediately (void *saved)
{
  quit_immediately = static_cast<int>(reinterpret_cast<intptr_t>(saved));
}

// Reads until "text" has gone by, keeping what came, "text" included, in "buffer" when one is
// given. Zero bytes are not stored. The result is the count stored, 0 without a buffer, or -1 when
// the buffer filled first; the buffer then holds a terminated beginning of the reply and the rest
// is still on the line.
int monitor_expect (const char *text, char *buffer, int size)
{
  // While this waits, a quit may act at once. The old setting is restored through a cleanup
  // because a timeout or a closed line leaves by an error, skipping the normal return; the early
  // return below must run it too.
  cleanup_mark mark = push_cleanup(restore_quit_immediately,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(quit_immediately)));
  quit_immediately = 1;
  bool m32r = current_ops && current_ops->target
              && std::strcmp(current_ops->target->short_name, "m32r") == 0;
  const char *p = text;
  int stored = 0;
  while (*p)
    {
      int c = monitor_read_char();
      if (buffer && c != 0)
        {
          // The last byte is kept for the terminator, so a buffer of 1000 takes 999 characters.
          if (stored >= size - 1)
            {
              buffer[stored] = '\0';
              run_cleanups_to(mark);
              return -1;
            }
          buffer[stored++] = static_cast<char>(c);
        }
      // A Ctrl-C in the expected text is matched by whatever single character arrives in its
      // place, so its echo need not be the byte that was sent.
      if (c == static_cast<unsigned char>(*p) || *p == '\003')
        {
          ++p;
          continue;
        }
      // On the m32r target, characters 17 and 19 may turn up in the middle of the text; skipping
      // them here keeps the place reached in the match. They have already gone into the buffer.
      if (m32r && (c == 17 || c == 19))
        continue;
      // On a mismatch the match starts over, and the character just read is tried as its first
      // one. With "=> " expected, "==> " restarts at the second "=" and then matches.
      p = text;
      if (c == static_cast<unsigned char>(*p))
        ++p;
    }
  run_cleanups_to(mark);
  if (!buffer)
    return 0;
  buffer[stored] = '\0';
  return stored;
}

int monitor_expect_prompt (char *buffer, int size)
{
  return monitor_expect(current_ops->prompt, buffer, size);
}

// Reads until "pattern" matches what came; "buffer" of "size" keeps it (null: 1024 bytes
// of its own), its second half moving to the front when it fills.
static void monitor_expect_regexp (regexp_pattern *pattern, char *buffer, int size)
{
  char own[1024];
  if (!buffer)
    {
      buffer = own;
      size = sizeof own;
    }
  int length = 0;
  cleanup_mark mark = push_cleanup(restore_quit_immediately,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(quit_immediately)));
  quit_immediately = 1;
  for (;;)
    {
      if (length == size)
        {
          // Keeping the newer half means a match of up to half the buffer, 512 bytes with the
          // local one, is still found when it straddles the point where the buffer fills.
          std::memmove(buffer, buffer + size / 2, static_cast<size_t>(size - size / 2));
          length = size - size / 2;
        }
      buffer[length++] = static_cast<char>(monitor_read_char());
      // Searching again after each character stops the reading at the earliest match, so the value
      // that follows the delimiter is still on the line for read_hex_digits.
      if (regexp_search(pattern, buffer, length, 0, length, nullptr) >= 0)
        break;
    }
  run_cleanups_to(mark);
}

// Compiles "text" into "pattern" with the plain syntax and builds its first-character map.
static void compile_pattern (const char *text, regexp_pattern *pattern, char *map)
{
  regexp_free_pattern(pattern);
  *pattern = regexp_pattern{};
  // The syntax setting belongs to the regexp library as a whole. It is put back before the failure
  // is reported, since the error does not return here.
  int old_syntax = regexp_set_syntax(0);
  const char *failure = regexp_compile(text, static_cast<int>(std::strlen(text)), pattern);
  regexp_set_syntax(old_syntax);
  if (failure)
    report_error("compile_pattern: Can't compile pattern string `%s': %s!", text, failure);
  // The map has to be attached before the call below, which fills it for the searches.
  pattern->first_chars = map;
  regexp_build_fastmap(pattern);
}

// Reads hexadecimal digits into "digits" (of "count" at most), blanks skipped; the first
// other character is left in *stop (-1 when "count" digits came first).
static int read_hex_digits (char *digits, int count, int *stop)
{
  // "digits" needs room for "count" characters and a terminator. The stopping character has been
  // taken off the line by then, while after a full count nothing further is read. Blanks are
  // skipped between digits too, so "12 34" reads as 1234.
  int i = 0;
  *stop = -1;
  for (; i < count; ++i)
    {
      int c = monitor_read_char();
      while (c == ' ')
        c = monitor_read_char();
      if (!std::isxdigit(c))
        {
          *stop = c;
          break;
        }
      digits[i] = static_cast<char>(c);
    }
  digits[i] = '\0';
  return i;
}

// Under MO_HEX_PREFIX: blanks, then "0x"; false when something else came.
static bool read_hex_prefix ()
{
  int c = monitor_read_char();
  while (c == ' ')
    c = monitor_read_char();
  return c == '0' && monitor_read_char() == 'x';
}

// ---- Memory ---------------------------------------------------------------------------

// The size of one value at "address" with "left" bytes to go: 4, 2 or 1.
static int value_size (target_address address, int left, const char *long_cmd,
                       const char *word_cmd)
{
  // The widest size that alignment, remaining length and the monitor's commands allow. Seven bytes
  // from 0x1001, with both commands present, go as 1 at 0x1001, 2 at 0x1002 and 4 at 0x1004.
  if (address % 4 == 0 && left >= 4 && long_cmd)
    return 4;
  if ((address & 1) || left < 2)
    return 1;
  return word_cmd ? 2 : 1;
}

// Writes one piece from the front of "bytes" and returns its size, which may be less than
// "length"; the caller has to come back for the rest.
static int monitor_write_memory (target_address address, const uint8_t *bytes, int length)
{
  const monitor_ops *ops = current_ops;
  if (ops->fill)
    {
      int zeros = 0;
      while (zeros < length && bytes[zeros] == 0)
        ++zeros;
      // A run of more than four leading zeros goes out as one fill. For six zeros at 0x1000 the
      // second argument is the last address, 0x1005, under MO_FILL_USES_ADDR and the count 6
      // otherwise; 6 is returned, and what follows the run is left for another call.
      if (zeros > 4)
        {
          unsigned long extent = ops_flag(MO_FILL_USES_ADDR) ? address + zeros - 1
                                                             : static_cast<unsigned long>(zeros);
          monitor_printf(ops->fill, static_cast<unsigned long>(address), extent, 0ul);
          monitor_expect_prompt(nullptr, 0);
          return zeros;
        }
    }
  int size = value_size(address, length, ops->setmem.cmdl, ops->setmem.cmdw);
  const char *cmd = size == 4 ? ops->setmem.cmdl : size == 2 ? ops->setmem.cmdw
                                                             : ops->setmem.cmdb;
  // The bytes are turned into a number in the target's byte order, because the monitor's command
  // takes a value and stores it in that order itself.
  unsigned long value = static_cast<unsigned long>(extract_target_unsigned(bytes, size));
  unsigned long where = static_cast<unsigned long>(address);
  if (ops_flag(MO_NO_ECHO_ON_SETMEM))
    monitor_printf_noecho(cmd, where, value);
  else if (ops_flag(MO_SETMEM_INTERACTIVE))
    {
      // Here the command carries just the address. The value is typed once the monitor has shown
      // its term text, so it cannot be sent any earlier.
      monitor_printf_noecho(cmd, where);
      if (ops->setmem.term)
        {
          monitor_expect(ops->setmem.term, nullptr, 0);
          monitor_printf("%x\r", value);
        }
      if (ops->setmem.term_cmd)
        monitor_printf("%s", ops->setmem.term_cmd);
    }
  else
    monitor_printf(cmd, where, value);
  monitor_expect_prompt(nullptr, 0);
  return size;
}

// The writer for monitors with MO_HAS_BLOCKWRITES: one command gives the start address, then
// values follow one per prompt while the monitor moves on through memory. It takes the whole
// length in one call, unlike monitor_write_memory.
static int monitor_write_memory_block (target_address address, const uint8_t *bytes,
                                       int length)
{
  const monitor_ops *ops = current_ops;
  unsigned long where = static_cast<unsigned long>(address);
  // Doublewords need a length that is a multiple of 8 and greater than 8; a single group of 8
  // bytes goes through the byte loop below.
  if (length > 8 && length % 8 == 0 && ops->setmem.cmdll)
    {
      monitor_printf(ops->setmem.cmdll, where);
      monitor_expect_prompt(nullptr, 0);
      for (int i = 0; i < length; i += 8)
        {
          uint64_t value = 0;
          // The byte at the highest address becomes the most significant one: 01 02 03 04 05 06 07
          // 08 is sent as 807060504030201.
          for (int b = 7; b >= 0; --b)
            value = value << 8 | bytes[i + b];
          char text[24];
          // Formatted here and sent through %s because the command formatter fetches numbers as
          // unsigned long, which may be 32 bits wide and would lose the upper half.
          std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
          monitor_printf("%s\r", text);
          monitor_expect_prompt(nullptr, 0);
        }
    }
  else
    {
      monitor_printf(ops->setmem.cmdb, where);
      monitor_expect_prompt(nullptr, 0);
      for (int i = 0; i < length; ++i)
        {
          monitor_printf("%x\r", static_cast<unsigned long>(bytes[i]));
          monitor_expect_prompt(nullptr, 0);
        }
    }
  if (ops->getreg.term_cmd)
    monitor_printf("%s", ops->getreg.term_cmd);
  monitor_expect_prompt(nullptr, 0);
  return length;
}

// Reads one value of 4, 2 or 1 bytes and returns that size, so a longer transfer needs repeated
// calls. The reply is taken straight off the line in a fixed order: delimiter, optional "0x",
// digits, then the term or the prompt.
static int monitor_read_memory_single (target_address address, uint8_t *buffer, int length)
{
  const monitor_ops *ops = current_ops;
  int size = value_size(address, length, ops->getmem.cmdl, ops->getmem.cmdw);
  const char *cmd = size == 4 ? ops->getmem.cmdl : size == 2 ? ops->getmem.cmdw
                                                             : ops->getmem.cmdb;
  unsigned where = static_cast<unsigned>(address);
  monitor_printf(cmd, static_cast<unsigned long>(address));
  if (ops->getmem.resp_delim)
    monitor_expect_regexp(&getmem_delimiter, nullptr, 0);
  if (ops_flag(MO_HEX_PREFIX) && !read_hex_prefix())
    report_error("monitor_read_memory_single (0x%x):  bad response from monitor: %.*s%c.",
                 where, 0, "", '?');
  // Eight digits for the largest size, 4 bytes, and the terminator.
  char digits[9];
  int stop;
  int got = read_hex_digits(digits, 2 * size, &stop);
  // A value must come with its full width, two digits for each byte: a word reply of "12" is
  // refused, not read as 0x0012.
  if (got < 2 * size)
    report_error("monitor_read_memory_single (0x%x):  bad response from monitor: %.*s%c.",
                 where, got, digits, stop);
  if (ops->getmem.term)
    {
      monitor_expect(ops->getmem.term, nullptr, 0);
      if (ops->getmem.term_cmd)
        {
          monitor_printf("%s", ops->getmem.term_cmd);
          monitor_expect_prompt(nullptr, 0);
        }
    }
  else
    monitor_expect_prompt(nullptr, 0);
  char *end;
  unsigned long value = std::strtoul(digits, &end, 16);
  if (end == digits)
    report_error("monitor_read_memory_single (0x%x):  bad value from monitor: %s.", where,
                 digits);
  // The digits are a number, so it is laid out in the target's byte order before it can stand for
  // memory contents.
  store_target_unsigned(buffer, size, value);
  return size;
}

// Takes "count" bytes out of a block reply that has already been collected. "scan_start" is the
// address of the first byte the monitor printed and matters just for MO_GETMEM_16_BOUNDARY. The
// result may be less than "count" in that form; the other form gives them all or ends in an error.
int monitor_parse_memory_reply (target_address address, const char *reply, int length,
                                uint8_t *buffer, int count, target_address scan_start)
{
  const char *end = reply + length;
  const char *p = reply;
  unsigned where = static_cast<unsigned>(address);
  if (current_ops->getmem.resp_delim)
    {
      regexp_registers groups;
      if (regexp_search(&getmem_delimiter, reply, length, 0, length, &groups) < 0)
        report_error("monitor_read_memory (0x%x):  bad response from monitor: %.*s.", where,
                     length, reply);
      // Scanning starts after the delimiter, so hexadecimal digits in an echoed address or label
      // are not taken for data.
      p = reply + groups.end[0];
    }
  if (remote_debug)
    paged_printf("MON scanning  %d ,%08x '%.*s'\n", count, where,
                 static_cast<int>(end - p), p);
  if (ops_flag(MO_GETMEM_16_BOUNDARY))
    {
      int fetched = 0;
      target_address current = scan_start;
      // The dump of a 16-byte line: digit pairs are counted from scan_start and those below
      // "address" are passed over. With scan_start 0x1000, address 0x1004 and count 4, pairs 0 to
      // 3 are skipped and pairs 4 to 7 are stored. The line end stops it, even if fewer were
      // found.
      while (fetched < count && p < end && *p && *p != '\n' && *p != '\r')
        {
          if (p + 1 < end && std::isxdigit(static_cast<unsigned char>(p[0]))
              && std::isxdigit(static_cast<unsigned char>(p[1])))
            {
              char pair[3] = { p[0], p[1], 0 };
              if (current >= address)
                {
                  buffer[fetched++] = static_cast<uint8_t>(std::strtoul(pair, nullptr, 16));
                  if (remote_debug)
                    paged_printf("[%02x]", buffer[fetched - 1]);
                }
              ++current;
              p += 2;
            }
          else
            ++p;
        }
      if (remote_debug)
        paged_printf("\n");
      if (fetched == 0)
        report_error("Failed to read via monitor");
      return fetched;
    }
  // The listed form: each run of digits is one byte, so values must be separated by something that
  // is not a hexadecimal digit. A line end or zero byte before the next value is an error, which
  // means they all have to stand on one line.
  for (int i = 0; i < count; ++i)
    {
      while (p < end && !std::isxdigit(static_cast<unsigned char>(*p)))
        {
          if (*p == '\0' || *p == '\n' || *p == '\r')
            report_error("monitor_read_memory (0x%x):  badly terminated response from "
                         "monitor: %.*s", where, length, reply);
          ++p;
        }
      if (p == end)
        report_error("monitor_read_memory (0x%x):  badly terminated response from monitor: "
                     "%.*s", where, length, reply);
      char number[32];
      int n = 0;
      while (p < end && std::isxdigit(static_cast<unsigned char>(*p)) && n < 31)
        number[n++] = *p++;
      number[n] = '\0';
      if (n == 0)
        report_error("monitor_read_memory (0x%x):  bad value from monitor: %.*s.", where,
                     length, reply);
      buffer[i] = static_cast<uint8_t>(std::strtoul(number, nullptr, 16));
    }
  return count;
}

// Reads part or all of "length" and returns how much it got, at most 16 bytes for a block. The
// data cache is given this routine as its reader.
static int monitor_read_memory (target_address address, uint8_t *buffer, int length)
{
  const monitor_ops *ops = current_ops;
  if (remote_debug)
    paged_printf("MON read block ta(%08x) ha(%08lx) %d\n", static_cast<unsigned>(address),
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)), length);
  if (ops_flag(MO_GETMEM_READ_SINGLE))
    return monitor_read_memory_single(address, buffer, length);

  if (length > 16)
    length = 16;
  target_address scan_start = address;
  // Unless the monitor does not care, a request stops at the next 16-byte boundary. For 16 bytes
  // at 0x1009, scan_start is 0x1000 and the length becomes 7, covering 0x1009 to 0x100f.
  if (!ops_flag(MO_GETMEM_NO_ALIGN))
    {
      scan_start = address & ~static_cast<target_address>(15);
      if (address + length > scan_start + 16)
        length = static_cast<int>(scan_start + 16 - address);
    }
  unsigned long where = static_cast<unsigned long>(address);
  // The three ways of asking: first and last address, with the last one included (0x1000 and
  // 0x100f for 16 bytes); the start of the 16-byte line; or address and count.
  if (ops_flag(MO_GETMEM_NEEDS_RANGE))
    monitor_printf(ops->getmem.cmdb, where, where + length - 1);
  else if (ops_flag(MO_GETMEM_16_BOUNDARY))
    monitor_printf(ops->getmem.cmdb, static_cast<unsigned long>(scan_start));
  else
    monitor_printf(ops->getmem.cmdb, where, static_cast<unsigned long>(length));

  char reply[512];
  int collected;
  if (ops->getmem.term)
    {
      collected = monitor_expect(ops->getmem.term, reply, sizeof reply);
      if (collected <= 0)
        report_error("monitor_read_memory (0x%x):  excessive response from monitor: %.*s.",
                     static_cast<unsigned>(address), static_cast<int>(std::strlen(reply)),
                     reply);
      if (ops->getmem.term_cmd)
        {
          // Sent as plain bytes with no echo read back, so percent signs in it have no meaning
          // here; the prompt is waited for directly.
          monitor_write(ops->getmem.term_cmd, static_cast<int>(std::strlen(ops->getmem.term_cmd)));
          monitor_expect_prompt(nullptr, 0);
        }
    }
  else
    {
      collected = monitor_expect_prompt(reply, sizeof reply);
      // An overlong reply is still terminated and holds no zero bytes, so strlen gives the amount
      // that was kept and the parser works on that.
      if (collected < 0)
        collected = static_cast<int>(std::strlen(reply));
    }
  return monitor_parse_memory_reply(address, reply, collected, buffer, length, scan_start);
}

// ---- The memory path ------------------------------------------------------------------
//
// Transfers go through the data cache over the routines above, which move memory in
// pieces of their own choosing (a single read one value, a block read at most 16 bytes).
// A new cache is made at each open; it is emptied at every resume and load so nothing read
// before the program ran is used after it.

static data_cache_record *memory_cache;

// The writer is picked from the flags at this moment, so the description must already be in place;
// monitor_target_open calls this after setting it.
static void memory_path_create ()
{
  memory_cache = data_cache_create(monitor_read_memory,
                                   ops_flag(MO_HAS_BLOCKWRITES) ? monitor_write_memory_block
                                                                : monitor_write_memory);
}

static void memory_path_invalidate ()
{
  if (memory_cache)
    data_cache_invalidate(memory_cache);
}

static int monitor_xfer_memory (target_address address, uint8_t *buffer, int length,
                                int write, target_vector *)
{
  if (!memory_cache)
    memory_path_create();
  return data_cache_transfer(memory_cache, address, buffer, length, write);
}

void monitor_test_memory_path_create () { memory_path_create(); }

int monitor_test_write_memory (target_address address, const uint8_t *bytes, int length)
{
  return monitor_write_memory(address, bytes, length);
}

int monitor_test_write_memory_block (target_address address, const uint8_t *bytes, int length)
{
  return monitor_write_memory_block(address, bytes, length);
}

int monitor_test_read_memory (target_address address, uint8_t *buffer, int length)
{
  return monitor_read_memory(address, buffer, length);
}

// Does the same compiling as monitor_target_open for tests that set a description without opening
// a line. It has to run before a reply is parsed with either pattern.
void monitor_test_compile_patterns ()
{
  if (current_ops->register_pattern)
    compile_pattern(current_ops->register_pattern, &register_pattern, register_pattern_map);
  if (current_ops->getmem.resp_delim)
    compile_pattern(current_ops->getmem.resp_delim, &getmem_delimiter, getmem_delimiter_map);
}

// ---- Registers ------------------------------------------------------------------------

void monitor_supply_register (int regno, const char *text)
{
  char *end;
  errno = 0;
  unsigned long value = std::strtoul(text, &end, 16);
  // Text without a leading hexadecimal number, the empty string included, is an error; whatever
  // follows the number is ignored.
  if (end == text)
    report_error("monitor_supply_register (%d):  bad value from monitor: %s.", regno, text);
  uint8_t bytes[REGISTER_SIZE];
  store_target_unsigned(bytes, REGISTER_SIZE, value);
  fill_register_cache_entry(regno, bytes);
}

// A null or empty entry in regnames marks a register this monitor does not have; fetching and
// storing both depend on that.
static const char *register_name (int regno)
{
  const char *name = current_ops->regnames ? current_ops->regnames[regno] : nullptr;
  return name && *name ? name : nullptr;
}

static void fetch_one_register (int regno)
{
  const monitor_ops *ops = current_ops;
  const char *name = register_name(regno);
  if (!name)
    {
      // The register is entered with a null value and the monitor is not asked, since there is no
      // name to ask with.
      fill_register_cache_entry(regno, nullptr);
      return;
    }
  monitor_printf(ops->getreg.cmd, name);
  if (ops->getreg.resp_delim)
    {
      monitor_expect(ops->getreg.resp_delim, nullptr, 0);
      // For an odd register up to 31 the value comes after the second delimiter: register 5 waits
      // for two, register 4 and register 33 for one.
      if (ops_flag(MO_32_REGS_PAIRED) && (regno & 1) && regno <= 31)
        monitor_expect(ops->getreg.resp_delim, nullptr, 0);
    }
  if (ops_flag(MO_HEX_PREFIX) && !read_hex_prefix())
    report_error("Bad value returned from monitor while fetching register %x.", regno);
  char digits[9];
  int stop;
  read_hex_digits(digits, 8, &stop);
  if (ops->getreg.term)
    monitor_expect(ops->getreg.term, nullptr, 0);
  // When the monitor stops at a term text and has a term_cmd, that command ends the exchange and
  // brings the prompt. With a term and no term_cmd, the term itself is the end and no prompt is
  // awaited.
  if (ops->getreg.term_cmd)
    monitor_printf("%s", ops->getreg.term_cmd);
  if (!ops->getreg.term || ops->getreg.term_cmd)
    monitor_expect_prompt(nullptr, 0);
  monitor_supply_register(regno, digits);
}

// Hands the first two groups of each match to the description's supply_register, which decides
// which register they mean. Text between matches is skipped, so headings and line ends need no
// handling of their own.
void monitor_parse_register_dump (const char *reply, int length)
{
  regexp_registers groups;
  int position = 0;
  while (position <= length)
    {
      int at = regexp_search(&register_pattern, reply, length, position, length - position,
                             &groups);
      if (at < 0)
        break;
      current_ops->supply_register(reply + groups.start[1], groups.end[1] - groups.start[1],
                                   reply + groups.start[2], groups.end[2] - groups.start[2]);
      // An empty match ends where it began; stepping one character past it keeps the loop from
      // finding the same place for ever.
      position = groups.end[0] > at ? groups.end[0] : at + 1;
    }
}

// Fetches the whole register set, by the description's own routine if it has one, or else by its
// dump command. monitor_wait calls this after each stop, so a description needs one of the two
// even when it can fetch single registers.
static void monitor_dump_registers ()
{
  if (current_ops->fetch_all_routine)
    {
      current_ops->fetch_all_routine();
      return;
    }
  if (!current_ops->dump_registers)
    report_internal_error("No register dump command defined for this monitor");
  monitor_printf(current_ops->dump_registers);
  char reply[1024];
  int length = monitor_expect_prompt(reply, sizeof reply);
  if (length < 0)
    length = static_cast<int>(std::strlen(reply));
  monitor_parse_register_dump(reply, length);
}

void monitor_test_fetch_register (int regno) { fetch_one_register(regno); }

static void monitor_fetch_registers (int regno)
{
  // Without a command for a single register the whole dump is read, even when just one was asked
  // for.
  if (!current_ops->getreg.cmd)
    {
      monitor_dump_registers();
      return;
    }
  if (regno >= 0)
    {
      fetch_one_register(regno);
      return;
    }
  for (int r = 0; r < REGISTER_COUNT; ++r)
    fetch_one_register(r);
}

static void store_one_register (int regno)
{
  const monitor_ops *ops = current_ops;
  const char *name = register_name(regno);
  if (!name)
    return;
  unsigned long value = read_register_value(regno);
  // The order of the arguments follows the monitor's command: value then name, name alone when the
  // value is typed later, or name then value.
  if (ops_flag(MO_REGISTER_VALUE_FIRST))
    monitor_printf(ops->setreg.cmd, value, name);
  else if (ops_flag(MO_SETREG_INTERACTIVE))
    monitor_printf(ops->setreg.cmd, name);
  else
    monitor_printf(ops->setreg.cmd, name, value);
  if (ops->setreg.term)
    {
      monitor_expect(ops->setreg.term, nullptr, 0);
      // In the interactive form the command above named the register without a value; the value is
      // typed after the term text has come.
      if (ops_flag(MO_SETREG_INTERACTIVE))
        monitor_printf("%x\r", value);
    }
  monitor_expect_prompt(nullptr, 0);
  if (ops->setreg.term_cmd)
    {
      monitor_printf("%s", ops->setreg.term_cmd);
      monitor_expect_prompt(nullptr, 0);
    }
}

static void monitor_store_registers (int regno)
{
  if (regno >= 0)
    {
      store_one_register(regno);
      return;
    }
  // With a negative number the registers are sent one at a time; those without a name are passed
  // over by store_one_register.
  for (int r = 0; r < REGISTER_COUNT; ++r)
    store_one_register(r);
}

// Nothing to do: store_one_register sends a complete register by itself, so the others need not be
// read first.
static void monitor_prepare_to_store () {}

// ---- Breakpoints ----------------------------------------------------------------------

static int monitor_insert_breakpoint (target_address address, uint8_t *shadow)
{
  if (!current_ops->set_break)
    report_error("No set_break defined for this monitor");
  int length = 0;
  // Called for the length alone: the monitor plants its own breakpoint, and the length says how
  // many bytes to save in "shadow".
  breakpoint_instruction_bytes(address, &length);
  // The lowest free slot is taken. Clearing by number works only if the monitor hands out its own
  // numbers in the same order, so this search order must stay as it is.
  for (auto &slot : breakpoint_addresses)
    {
      if (slot != 0)
        continue;
      slot = address;
      // Read before the command goes out, so "shadow" gets the program's own bytes and not a
      // planted instruction.
      monitor_read_memory(address, shadow, length);
      monitor_printf(current_ops->set_break, static_cast<unsigned long>(address));
      monitor_expect_prompt(nullptr, 0);
      return 0;
    }
  report_error("Too many breakpoints (> %d) for monitor.", MONITOR_BREAKPOINT_COUNT);
}

static int monitor_remove_breakpoint (target_address address, uint8_t *)
{
  if (!current_ops->clr_break)
    report_error("No clr_break defined for this monitor");
  for (int i = 0; i < MONITOR_BREAKPOINT_COUNT; ++i)
    {
      if (breakpoint_addresses[i] != address)
        continue;
      breakpoint_addresses[i] = 0;
      // A monitor is told either the address or the slot. The third slot, index 2, is sent as 2,
      // or as 3 under MO_CLR_BREAK_1_BASED.
      if (ops_flag(MO_CLR_BREAK_USES_ADDR))
        monitor_printf(current_ops->clr_break, static_cast<unsigned long>(address));
      else
        monitor_printf(current_ops->clr_break,
                       static_cast<unsigned long>(ops_flag(MO_CLR_BREAK_1_BASED) ? i + 1 : i));
      monitor_expect_prompt(nullptr, 0);
      return 0;
    }
  paged_fprintf(stderr, "Can't find breakpoint associated with 0x%x\n",
                static_cast<unsigned>(address));
  return 1;
}

int monitor_test_insert_breakpoint (target_address address, uint8_t *shadow)
{
  return monitor_insert_breakpoint(address, shadow);
}

int monitor_test_remove_breakpoint (target_address address)
{
  return monitor_remove_breakpoint(address, nullptr);
}

// ---- Running and waiting --------------------------------------------------------------

static void monitor_stop ()
{
  // A break and a stop text are independent: a description may use either or both, and the break
  // goes first. The echo is not read, because this may run while monitor_wait is already reading
  // the line.
  if (ops_flag(MO_SEND_BREAK_ON_STOP))
    break_sink();
  if (current_ops->stop)
    monitor_printf_noecho(current_ops->stop);
}

// Starts the program and returns without reading a prompt. The prompt that appears when the
// program stops is left for monitor_wait.
static void monitor_resume (int, int step, int)
{
  if (ops_flag(MO_RUN_FIRST_TIME) && first_resume)
    {
      first_resume = 0;
      monitor_printf("run\r");
      return;
    }
  memory_path_invalidate();
  if (step)
    monitor_printf(current_ops->step);
  else if (current_ops->continue_routine)
    current_ops->continue_routine();
  else
    monitor_printf(current_ops->cont);
}

// The line's interrupt check while the program runs: the first Ctrl-C sends the stop
// text, the second asks whether to give up.
static void monitor_interrupt (serial_line *)
{
  // Called by the serial code again and again while it waits, so it has to return at once when no
  // Ctrl-C has come.
  if (!quit_requested)
    return;
  // Cleared here so that this Ctrl-C is handled once and does not also cause a quit elsewhere.
  quit_requested = 0;
  if (interrupt_count == 0)
    {
      interrupt_count = 1;
      if (remote_debug)
        paged_printf("monitor_interrupt called\n");
      active_target.target_stop();
      return;
    }
  // Starting the count again means that, after a "no", the next Ctrl-C sends the stop text once
  // more instead of asking.
  interrupt_count = 0;
  target_terminal_ours();
  if (ask_yes_no("Interrupted while waiting for the program.\n"
                 "Give up (and stop debugging it)? "))
    {
      // The target is taken down before unwinding, since the call below does not come back.
      active_target.target_mourn_inferior();
      unwind_to_top_level(UNWIND_QUIT);
    }
  active_target.target_terminal_inferior();
}

void monitor_test_set_first_resume () { first_resume = 1; }

void monitor_test_interrupt () { monitor_interrupt(monitor_line); }

static void restore_timeout (void *saved)
{
  monitor_timeout = static_cast<int>(reinterpret_cast<intptr_t>(saved));
}

static void restore_interrupt_check (void *check)
{
  serial_set_interrupt_check(reinterpret_cast<serial_interrupt_check>(check));
}

// Waits for the prompt that shows the program has stopped, then reads the registers. The stop is
// reported as a trap whatever the monitor printed.
static int monitor_wait (int, wait_status *status)
{
  cleanup_mark mark = push_cleanup(restore_timeout,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(monitor_timeout)));
  // The program may run for any length of time, so the reads have no limit. The timeout and the
  // interrupt check are both put back by cleanups, which also covers leaving by an error or a
  // quit.
  monitor_timeout = -1;
  interrupt_count = 0;
  serial_interrupt_check old = serial_set_interrupt_check(monitor_interrupt);
  push_cleanup(restore_interrupt_check, reinterpret_cast<void *>(old));

  char reply[1024];
  int length = 0;
  status->kind = WAIT_STOPPED;
  status->value = TARGET_SIGNAL_TRAP;
  if (current_ops->wait_filter)
    current_ops->wait_filter(reply, sizeof reply, &length, status);
  else
    for (;;)
      {
        // Program output can be longer than the buffer. Each overflow gives a warning and the
        // reading goes on, so in the end "reply" holds the last part, the one with the prompt.
        length = monitor_expect_prompt(reply, sizeof reply);
        if (length > 0)
          break;
        paged_fprintf(stderr, "monitor_wait:  excessive response from monitor: %s.", reply);
        if (length == 0)
          break;
      }
  if (remote_debug || ops_flag(MO_PRINT_PROGRAM_OUTPUT))
    {
      // What is shown begins after the first 0x0f byte and runs to the end of the reply, so the
      // prompt's text is part of it. Without that byte nothing is printed.
      const char *output = static_cast<const char *>(std::memchr(reply, 0x0f, static_cast<size_t>(length > 0 ? length : 0)));
      if (output)
        for (const char *p = output + 1; p < reply + length; ++p)
          raw_fputc(*p, stdout);
    }
  // Must come before the register dump, so that the dump runs with the normal timeout and a silent
  // monitor gives an error instead of an endless wait.
  run_cleanups_to(mark);
  monitor_dump_registers();
  status->kind = WAIT_STOPPED;
  status->value = TARGET_SIGNAL_TRAP;
  return program_pid;
}

// ---- Loading --------------------------------------------------------------------------

static int monitor_srec_ack ()
{
  // Passed to the downloader when MO_SREC_ACK is set. A plus sign is the one accepted answer in
  // the first form; in the second, four characters are read, a second at most for each, and their
  // values do not matter. A missing character ends the load with the timeout error.
  if (ops_flag(MO_SREC_ACK_PLUS))
    return monitor_read_char() == '+';
  if (ops_flag(MO_SREC_ACK_ROTATE))
    for (int i = 0; i < 4; ++i)
      monitor_read_char_timeout(1);
  return 1;
}

int monitor_test_srec_ack () { return monitor_srec_ack(); }

static void monitor_load (const char *args, int)
{
  // Memory is about to be overwritten without going through the cache, so what it holds would be
  // stale afterwards.
  memory_path_invalidate();
  const char *text = args ? args : "";
  if (current_ops->load_routine)
    current_ops->load_routine(monitor_line, text, hash_flag);
  else
    {
      std::string file_name = text;
      unsigned long offset = 0;
      char name[1024];
      // An offset counts only when written with 0x: "prog.srec 0x1000" gives the name and 0x1000.
      // Otherwise the complete text is the file name, blanks included.
      if (std::sscanf(text, "%1023s 0x%lx", name, &offset) >= 2)
        file_name = name;
      else
        offset = 0;
      // The monitor is put into its loading state first, and its loadresp text, if it has one, is
      // awaited so that no record is sent before it is ready.
      monitor_printf(current_ops->load);
      if (current_ops->loadresp)
        monitor_expect(current_ops->loadresp, nullptr, 0);
      download_srecords(monitor_line, file_name.c_str(), static_cast<uint32_t>(offset), 32,
                        SREC_ALL_TYPES, hash_flag,
                        ops_flag(MO_SREC_ACK) ? monitor_srec_ack : nullptr);
      monitor_expect_prompt(nullptr, 0);
    }
  if (zib_file *file = exec_file_object())
    write_pc_register(file->start_address);
  // Loading does not start anything, so there is no program until monitor_create_inferior sets the
  // pid again.
  program_pid = 0;
  reset_symbol_dependents();
}

// ---- Open, close and the rest of the vector -------------------------------------------

void monitor_target_open (const char *args, monitor_ops *ops, int from_tty)
{
  // Catches a description that was never filled in, before its other members are used.
  if (ops->magic != MONITOR_OPS_MAGIC)
    report_error("Magic number of monitor_ops struct wrong.");
  const char *name = ops->target->short_name;
  if (!args || !*args)
    report_error("Use `target %s DEVICE-NAME' to use a serial port, or \n"
                 "`target %s HOST-NAME:PORT-NUMBER' to use a network connection.",
                 name, name);
  prepare_to_open_target(from_tty);
  // The patterns are compiled before the line is opened, so a bad one ends the open with no line
  // to close.
  if (ops->register_pattern)
    compile_pattern(ops->register_pattern, &register_pattern, register_pattern_map);
  if (ops->getmem.resp_delim)
    compile_pattern(ops->getmem.resp_delim, &getmem_delimiter, getmem_delimiter_map);

  unpush_target_vector(ops->target);
  device_name = args;
  monitor_line = serial_line_open(device_name.c_str());
  if (!monitor_line)
    report_system_error(device_name.c_str());
  // A rate of -1 means none was chosen, and the line keeps the one it has.
  if (remote_baud_rate != -1
      && monitor_line->interface->set_baud_rate(monitor_line, remote_baud_rate))
    {
      // Closing the line may change errno, and the message has to give the reason the rate was
      // refused.
      int saved = errno;
      serial_line_close(monitor_line, 1);
      monitor_line = nullptr;
      errno = saved;
      report_system_error(device_name.c_str());
    }
  monitor_line->interface->make_raw(monitor_line);
  monitor_line->interface->discard_input(monitor_line);
  monitor_line->interface->set_stop_bits(monitor_line, ops->stopbits);

  // From here on the flags and the prompt are those of the new description. It must come before
  // monitor_stop and the first prompt, which both read current_ops.
  monitor_test_set_ops(ops);
  if (ops->stop)
    {
      monitor_stop();
      if (!ops_flag(MO_NO_ECHO_ON_OPEN))
        monitor_expect_prompt(nullptr, 0);
    }
  // The list ends at a null entry. Each string is used as a format with no arguments, so a percent
  // sign meant for the monitor has to be written twice.
  for (const char *const *init = ops->init; init && *init; ++init)
    {
      if (ops_flag(MO_NO_ECHO_ON_OPEN))
        monitor_printf_noecho(*init);
      else
        monitor_printf(*init);
      monitor_expect_prompt(nullptr, 0);
    }
  // Drops what is left over from the start-up exchange, so it is not taken for the answer to a
  // later command.
  monitor_line->interface->discard_input(monitor_line);
  if (ops->clr_all_break)
    {
      monitor_printf(ops->clr_all_break);
      monitor_expect_prompt(nullptr, 0);
    }
  if (from_tty)
    paged_printf("Remote target %s connected to %s\n", name, device_name.c_str());

  push_target_vector(ops->target);
  program_pid = MONITOR_PROGRAM_PID;
  // Just the echo is read back here, unlike the commands above; a prompt that follows stays on the
  // line for the next wait.
  monitor_printf(ops->line_term);
  memory_path_create();
  connect_and_stop();
}

// Clearing the pointer makes a second close harmless and lets the "monitor" command see that no
// line is open.
void monitor_close (int)
{
  if (monitor_line)
    serial_line_close(monitor_line, 1);
  monitor_line = nullptr;
}

static void monitor_detach (const char *, int from_tty)
{
  // Taken before the target is popped, because active_target may then describe another target.
  const char *name = current_ops ? current_ops->target->short_name : active_target.short_name;
  pop_target();
  if (from_tty)
    paged_printf("Ending remote %s debugging\n", name);
}

static void monitor_files_info (target_vector *)
{
  paged_printf("\tAttached to %s at %d baud.\n", device_name.c_str(), remote_baud_rate);
}

// Kill sends nothing: the program is left as it is on the board and the line stays open.
static void monitor_kill () {}

static void monitor_create_inferior (const char *, const char *args, char **)
{
  if (args && *args)
    report_error("Args are not supported by the monitor.");
  zib_file *file = exec_file_object();
  if (!file)
    report_error("No exec file specified");
  // Load left the pid 0; the started program has the monitor's pid again.
  program_pid = MONITOR_PROGRAM_PID;
  // Must be set before proceed_program, which leads to the resume that looks at it.
  first_resume = 1;
  clear_stepping_state();
  proceed_program(file->start_address, TARGET_SIGNAL_0, 0);
}

static void monitor_mourn_inferior ()
{
  // The vector on the stack is the description's own, not monitor_base_vector, which is just the
  // pattern it was copied from.
  unpush_target_vector(current_ops->target);
  generic_mourn_program();
}

// Fills in what the monitors have in common. The names, the documentation and the open routine
// stay null for each monitor to supply after monitor_copy_base_vector; a copy taken before
// init_monitor_module has run lacks these routines.
static void monitor_build_base_vector ()
{
  target_vector &v = monitor_base_vector;
  v = target_vector{};
  v.short_name = nullptr;
  v.long_name = nullptr;
  v.doc = nullptr;
  v.target_open = nullptr;
  v.target_close = monitor_close;
  v.target_detach = monitor_detach;
  v.target_resume = monitor_resume;
  v.target_wait = monitor_wait;
  v.target_fetch_registers = monitor_fetch_registers;
  v.target_store_registers = monitor_store_registers;
  v.target_prepare_to_store = monitor_prepare_to_store;
  v.target_xfer_memory = monitor_xfer_memory;
  v.target_files_info = monitor_files_info;
  v.target_insert_breakpoint = monitor_insert_breakpoint;
  v.target_remove_breakpoint = monitor_remove_breakpoint;
  v.target_kill = monitor_kill;
  v.target_load = monitor_load;
  v.target_create_inferior = monitor_create_inferior;
  v.target_mourn_inferior = monitor_mourn_inferior;
  v.target_stop = monitor_stop;
  v.stratum = process_stratum;
  v.has_all_memory = 1;
  v.has_memory = 1;
  v.has_stack = 1;
  v.has_registers = 1;
  v.has_execution = 1;
  v.magic = TARGET_VECTOR_MAGIC;
}

void monitor_copy_base_vector (target_vector *vector)
{
  *vector = monitor_base_vector;
}

// ---- The "monitor" command and registration ------------------------------------------

static void cmd_monitor (const char *args, int)
{
  if (!monitor_line)
    report_error("monitor target not open.");
  // The user's text goes in as an argument, not as the format, so percent signs in it reach the
  // monitor unchanged.
  monitor_printf("%s\r", args ? args : "");
  char reply[1000];
  // The length is not needed: the reply is terminated even when it overflows, and then its first
  // 999 characters are shown.
  int length = monitor_expect_prompt(reply, sizeof reply);
  (void) length;
  paged_fputs(reply, stdout);
}

void init_monitor_module ()
{
  monitor_build_base_vector();
  command_record *c = register_setting("hash", class_support, kind_on_off, &hash_flag,
                                       "Set display of activity while downloading a file.\n"
                                       "When enabled, a hashmark '#' is displayed.",
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
  register_top_command("monitor", class_obscure, cmd_monitor,
                       "Send a command to the debug monitor.");
}
