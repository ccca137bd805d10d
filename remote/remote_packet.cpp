// remote/remote_packet.cpp: the packet layer of the remote serial protocol.
//
// Divisions: settings and sizes; bytes; sending; receiving; exchanges and output.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/target.h"
#include "remote/remote.h"
#include "remote/serial.h"
#include "symtab/symtab.h"

// ---- Settings and sizes -------------------------------------------------------------

int remote_break = 0;
// The initial 504 is one more than REMOTE_REPLY_LIMIT, so until the setting is lowered
// remote_packet_size cuts it to 503.
int remote_write_size = 504;

// The length of the first register reply since the debugger started (0: none yet).
static int register_reply_length = 0;

void remote_note_register_reply_length (int length)
{
  // Zero doubles as "none yet", so the first nonzero length sticks and later register replies
  // leave the bound alone.
  if (!register_reply_length)
    register_reply_length = length;
}

int remote_packet_size ()
{
  // No lower bound is applied to the setting here; remote_write_chunk copes with a tiny result by
  // never going below one byte.
  int size = remote_write_size < REMOTE_REPLY_LIMIT ? remote_write_size : REMOTE_REPLY_LIMIT;
  if (register_reply_length > 0 && register_reply_length < size)
    size = register_reply_length;
  return size;
}

// Counts the hex digits of a value printed without leading zeros: 0 gives 1, 0x1f gives 2 and
// 0x100 gives 3.
static int hex_digit_count (unsigned long value)
{
  int count = 1;
  while (value >>= 4)
    ++count;
  return count;
}

int remote_write_chunk (unsigned long start, int length)
{
  // The last address is measured, not the first, because it may need more digits. For 256 bytes
  // from 0x1000 the end 0x10ff takes 4 digits and the length 0x100 takes 3, so with a bound of 503
  // the chunk is (503 - 7 - 7) / 2 = 244 bytes, each byte taking two hex digits.
  int digits = hex_digit_count(start + length - 1) + hex_digit_count(length);
  int chunk = (remote_packet_size() - digits - 7) / 2;
  // At least one byte, so that a caller advancing by the result makes progress however small the
  // bound is.
  return chunk > 0 ? chunk : 1;
}

// ---- Bytes --------------------------------------------------------------------------

static void trace (const char *format, ...) VORN_PRINTF(1, 2);
static void trace (const char *format, ...)
{
  if (!remote_debug)
    return;
  va_list args;
  va_start(args, format);
  paged_vprintf(format, args);
  va_end(args);
}

// The line is looked up again for every read and write, so a target closed in the middle of an
// exchange is noticed at the next byte.
static serial_line *line_or_error ()
{
  serial_line *line = remote_target_line();
  if (!line)
    report_error("Remote connection closed");
  return line;
}

// One byte (its low 7 bits) or SERIAL_TIMEOUT.  A closed line and a read failure are
// errors: nothing more will come of the exchange.
static int read_byte (int timeout)
{
  // The special codes must be tested before the mask at the end, which could turn one of them into
  // an ordinary character.
  int c = serial_line_read_char(line_or_error(), timeout);
  if (c == SERIAL_TIMEOUT)
    return c;
  if (c == SERIAL_EOF)
    report_error("Remote connection closed");
  if (c == SERIAL_ERROR)
    report_system_error("Remote communication error");
  return c & 0x7f;
}

static void write_bytes (const char *bytes, size_t count)
{
  if (serial_line_write(line_or_error(), bytes, count))
    report_system_error("putpkt: write failed");
}

int remote_hex_digit_value (int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  report_error("Reply contains invalid hex digit %d", c);
}

// Lets read_frame_body test the digits of a checksum first; remote_hex_digit_value would raise an
// error on a bad one, where a retry is wanted.
static bool is_hex_digit (int c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Declared early because the sender must itself receive any frame that arrives while it waits for
// its "+".
static int receive_frame (char *buffer, int forever, bool started);

// ---- Sending ------------------------------------------------------------------------

int remote_send_packet (const char *text)
{
  size_t length = std::strlen(text);
  if (length >= REMOTE_PACKET_LIMIT)
    report_error("Remote packet too long to send (%zu characters)", length);
  // The sum covers the text alone, without "$" and "#". The text "g" is the single byte 0x67, so
  // its frame is "$g#67".
  unsigned sum = 0;
  for (size_t i = 0; i < length; ++i)
    sum += static_cast<unsigned char>(text[i]);
  // The longest text allowed, 499 characters, plus "$", "#", two digits and the NUL fills these
  // 504 bytes exactly.
  char frame[REMOTE_PACKET_LIMIT + 4];
  std::snprintf(frame, sizeof frame, "$%s#%02x", text, sum & 0xff);
  size_t frame_length = length + 4;

  char scratch[REMOTE_BUFFER_SIZE];
  for (int transmission = 0; transmission < 4; ++transmission)
    {
      if (remote_debug)
        {
          paged_printf("Sending packet: %s...", frame);
          flush_stream(stdout);
        }
      write_bytes(frame, frame_length);
      bool in_junk = false;
      for (;;)
        {
          // The time limit applies to each byte, so stray characters prolong the wait. A "-" has
          // no case of its own: it is skipped like other junk, and the frame goes out again once
          // the line has been quiet for the whole limit.
          int c = read_byte(remote_timeout);
          if (in_junk && (c == '+' || c == '$' || c == SERIAL_TIMEOUT))
            {
              trace("\n");
              in_junk = false;
            }
          if (c == '+')
            {
              trace("Ack\n");
              return 1;
            }
          if (c == SERIAL_TIMEOUT)
            break;
          if (c == '$')
            {
              // The stub is sending a packet: take it whole, and go on waiting for ours.
              receive_frame(scratch, 0, true);
              // The result of the receive does not matter here: the frame is dropped either way,
              // and the wait for "+" goes on without sending ours again.
              continue;
            }
          if (remote_debug)
            {
              if (!in_junk)
                paged_printf("putpkt: Junk: ");
              in_junk = true;
              paged_printf("%c", c);
            }
        }
    }
  return 0;
}

// ---- Receiving ----------------------------------------------------------------------

// Reads the body of a frame whose "$" was read, into "buffer", and checks its sum.  True
// when it is whole and right; false (with the traces and messages of each fault) when it
// must be sent again.
static bool read_frame_body (char *buffer, int timeout)
{
  int count = 0;
  unsigned sum = 0;
  for (;;)
    {
      // Terminating at the top of each round keeps the buffer a valid string on every way out,
      // including the failures that print it. "count" never exceeds REMOTE_REPLY_LIMIT, so the NUL
      // has room.
      buffer[count] = 0;
      int c = read_byte(timeout);
      if (c == SERIAL_TIMEOUT)
        {
          trace("Timeout in mid-packet, retrying\n");
          return false;
        }
      if (c == '$')
        {
          trace("Saw new packet start in middle of old one\n");
          return false;
        }
      if (c == '#')
        {
          int high = read_byte(timeout);
          // After a time-out on the first digit the second is not read, which would only wait the
          // full limit again.
          int low = high == SERIAL_TIMEOUT ? SERIAL_TIMEOUT : read_byte(timeout);
          if (low == SERIAL_TIMEOUT)
            {
              trace("Timeout in mid-packet, retrying\n");
              return false;
            }
          // A sum that is no hex number cannot match: the frame is sent again.
          int sent_sum = is_hex_digit(high) && is_hex_digit(low)
                           ? (remote_hex_digit_value(high) << 4) + remote_hex_digit_value(low)
                           : -1;
          // For example "OK" sums to 0x4f + 0x4b = 0x9a and must be followed by "#9a". The -1 of
          // an unreadable sum lies outside 0 to 255 and so never matches.
          if (sent_sum == static_cast<int>(sum & 0xff))
            return true;
          if (remote_debug)
            {
              paged_printf("Bad checksum, sentsum=0x%x, csum=0x%x, buf=", sent_sum & 0xff,
                           sum & 0xff);
              paged_fputs(buffer, stdout);
              paged_fputs("\n", stdout);
            }
          return false;
        }
      // The sum runs over the characters as sent, before any run is expanded; "*" and its count
      // byte are added too, but not the copies they stand for.
      sum += static_cast<unsigned>(c);
      if (c == '*')
        {
          int count_byte = read_byte(timeout);
          if (count_byte == SERIAL_TIMEOUT)
            {
              trace("Timeout in mid-packet, retrying\n");
              return false;
            }
          sum += static_cast<unsigned>(count_byte);
          // In "0* " the count byte is a space, 32, so three more zeros follow and the text
          // becomes "0000".
          int repeat = count_byte - 29;
          // A run with nothing stored before it has no byte to repeat.
          if (count == 0)
            return false;
          // A count byte below 30 would give no copies or a negative number, which the conversion
          // to size_t would turn into a huge fill; the second test keeps the run inside the
          // buffer.
          if (count_byte < 30 || count + repeat > REMOTE_REPLY_LIMIT)
            {
              paged_printf("Repeat count %d too large for buffer: ", repeat);
              paged_fputs(buffer, stdout);
              paged_fputs("\n", stdout);
              return false;
            }
          std::memset(buffer + count, buffer[count - 1], static_cast<size_t>(repeat));
          count += repeat;
          continue;
        }
      if (count >= REMOTE_REPLY_LIMIT)
        {
          paged_fputs("Remote packet too long: ", stdout);
          paged_fputs(buffer, stdout);
          paged_fputs("\n", stdout);
          return false;
        }
      buffer[count++] = static_cast<char>(c);
    }
}

// The receive of remote_receive_packet; "started" when the first try's "$" was read
// already (a frame that came while the sender waited for its "+").
static int receive_frame (char *buffer, int forever, bool started)
{
  // If no frame ever starts, this text is what the caller finds; a try that reads a body
  // overwrites it.
  std::strcpy(buffer, "timeout");
  int timeout = remote_timeout;
  if (forever)
    timeout = watchdog_timeout > 0 ? static_cast<int>(watchdog_timeout) : -1;
  for (int attempt = 0; attempt < 3; ++attempt)
    {
      // Only the first try can have its "$" already consumed; a retry has to look for a new one.
      bool have_start = started && attempt == 0;
      while (!have_start)
        {
          int c = read_byte(timeout);
          if (c == '$')
            have_start = true;
          else if (c == SERIAL_TIMEOUT)
            break;
        }
      if (!have_start)
        {
          if (forever)
            {
              // Mourning comes first because report_error does not return. A time-out inside a
              // frame body does not come here but is answered "-" like other bad frames.
              active_target.target_mourn_inferior();
              report_error("Watchdog has expired.  Target detached.\n");
            }
          trace("Timed out.\n");
        }
      else if (read_frame_body(buffer, timeout))
        {
          if (remote_debug)
            {
              paged_fputs("Packet received: ", stdout);
              paged_fputs(buffer, stdout);
              paged_fputs("\n", stdout);
            }
          write_bytes("+", 1);
          return 1;
        }
      write_bytes("-", 1);
    }
  paged_printf("Ignoring packet error, continuing...\n");
  // The third failure has already been answered "-"; this "+" accepts the packet after all, so
  // that the stub stops sending it again.
  write_bytes("+", 1);
  return 0;
}

int remote_receive_packet (char *buffer, int forever)
{
  return receive_frame(buffer, forever, false);
}

// ---- Exchanges and output -----------------------------------------------------------

int remote_exchange_packet (char *buffer)
{
  // One buffer serves both directions, so the request text is gone once this returns and must be
  // built again for another attempt.
  if (!remote_send_packet(buffer))
    {
      std::strcpy(buffer, "timeout");
      return 0;
    }
  if (!remote_receive_packet(buffer, 0))
    return 0;
  // Only an upper-case "E" in first place counts as a failure; data in lower-case hex that starts
  // with "e" passes.
  if (buffer[0] == 'E')
    report_error("Remote failure reply: %s", buffer);
  return 1;
}

void remote_print_console_output (const char *hex_text)
{
  // "4869" comes out as "H" and then "i", each a string of its own. A digit left without a partner
  // at the end is ignored.
  for (const char *p = hex_text; p[0] && p[1]; p += 2)
    {
      int high = remote_hex_digit_value(p[0]);
      char text[2] = {static_cast<char>(high << 4 | remote_hex_digit_value(p[1])), 0};
      if (on_target_text)
        on_target_text(text);
      else
        paged_fputs(text, stdout);
    }
}
