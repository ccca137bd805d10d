// remote/ser_pcboard.cpp: the "pc" kind of line, the e7000 PC interface board.
//
// The board is a block of memory shared with the emulator (platform/pcboard.h) holding
// two mailboxes.  The host places a frame in the transmit mailbox and raises its busy
// word; the emulator takes it and clears the word.  The emulator places a frame in the
// receive mailbox and raises the ready word; the host copies it out and clears the word.
// Frame data travels with the bytes of every pair swapped.
//
// Divisions: the board's layout; probing; frames; the kind's operations.
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/errors.h"
#include "core/output.h"
#include "platform/pcboard.h"
#include "remote/serial.h"
#include "remote/serial_drivers.h"

// ---- The board's layout -------------------------------------------------------------

namespace {

constexpr uint32_t TRANSMIT_FRAME = 0x2000;
constexpr uint32_t RECEIVE_FRAME = 0x2400;
constexpr uint32_t RECEIVE_LENGTH = 0x2402;
constexpr uint32_t RECEIVE_DATA = 0x2408;
constexpr uint32_t TRANSMIT_BUSY = 0x3000;
constexpr uint32_t RECEIVE_READY = 0x3002;
constexpr uint32_t TRANSMIT_NOTIFY = 0x3008;
constexpr uint32_t CONNECTED = 0x300A;
constexpr uint32_t SIGNATURE = 0x300C;
constexpr uint32_t STATUS = 0x300E;

constexpr uint16_t FRAME_MARK = 0x4349;        // "I", "C"
constexpr int FRAME_HEADER = 8;
// Frames on either side stay within this many bytes; a longer write goes as several.
constexpr int BUFFER_SIZE = 1000;
constexpr int MAX_FRAME_DATA = BUFFER_SIZE - FRAME_HEADER - 2;

struct board_window {
  int id;
  uint32_t base;
};

constexpr board_window windows[] = {
  {20, 0xD0000}, {21, 0xD4000}, {22, 0xD8000}, {23, 0xDC000},
};

volatile uint8_t *window = nullptr;     // the window in use
unsigned char receive_buffer[BUFFER_SIZE];
int receive_count = 0;
int receive_position = 0;

uint16_t read_word (volatile uint8_t *base, uint32_t offset)
{
  return static_cast<uint16_t>(base[offset] | (base[offset + 1] << 8));
}

void write_word (volatile uint8_t *base, uint32_t offset, uint16_t value)
{
  base[offset] = static_cast<uint8_t>(value);
  base[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// A short pause between two looks at the mailboxes.
void pause_briefly ()
{
  timespec pause = {0, 1000000};
  nanosleep(&pause, nullptr);
}

// ---- Probing ------------------------------------------------------------------------

void pcboard_probe ()
{
  volatile uint8_t *memory = pcboard_memory();
  if (memory)
    for (const board_window &w : windows)
      {
        volatile uint8_t *base = memory + (w.base - PCBOARD_MEMORY_BASE);
        if (read_word(base, SIGNATURE) != (0xAAA0 | w.id))
          continue;
        if ((read_word(base, STATUS) & 0xF) == 0)
          report_error("The E7000 PC board is working, but the E7000 is turned off.\n");
        write_word(base, TRANSMIT_BUSY, 0);
        write_word(base, RECEIVE_READY, 0);
        write_word(base, CONNECTED, 1);
        write_word(base, SIGNATURE, 1);
        paged_printf("\nConnected to the E7000PC at address 0x%x\n", w.base);
        window = base;
        receive_count = receive_position = 0;
        return;
      }
  report_error("VORN cannot connect to the E7000 PC board, check that it is installed\n"
               "and that the switch settings are correct.  Some other DOS programs can \n"
               "stop the board from working.  Try starting from a very minimal boot, \n"
               "perhaps you need to disable EMM386 over the region where the board has\n"
               "its I/O space, remove other unneeded cards, etc etc\n");
}

// ---- Frames -------------------------------------------------------------------------

// The next received byte; -1 when none is waiting; -2 (errno EIO) for a frame that
// claims more bytes than a frame can hold (it is dropped, never copied).
int pcboard_read_byte ()
{
  if (receive_position < receive_count)
    return receive_buffer[receive_position++];
  if (!(read_word(window, RECEIVE_READY) & 1))
    return -1;
  int length = read_word(window, RECEIVE_LENGTH);
  if (length + 1 > BUFFER_SIZE)
    {
      write_word(window, RECEIVE_READY, 0);
      errno = EIO;
      return -2;
    }
  unsigned char raw[BUFFER_SIZE];
  for (int i = 0; i < length + 1; ++i)
    raw[i] = window[RECEIVE_DATA + i];
  write_word(window, RECEIVE_READY, 0);
  for (int i = 0; i < length; ++i)
    receive_buffer[i] = raw[i ^ 1];
  receive_count = length;
  receive_position = 0;
  if (length == 0)
    return -1;
  return receive_buffer[receive_position++];
}

// Sends one frame of at most MAX_FRAME_DATA bytes.  The emulator may hold the mailbox
// for ever: a Ctrl-C ends the wait with "Quit".
void pcboard_write_frame (const char *bytes, int count)
{
  unsigned char frame[BUFFER_SIZE] = {};
  frame[0] = FRAME_MARK & 0xFF;
  frame[1] = FRAME_MARK >> 8;
  frame[2] = static_cast<unsigned char>(count);
  frame[3] = static_cast<unsigned char>(count >> 8);
  for (int i = 0; i < count; ++i)
    frame[FRAME_HEADER + (i ^ 1)] = static_cast<unsigned char>(bytes[i]);
  while (read_word(window, TRANSMIT_BUSY) & 1)
    {
      if (quit_requested)
        report_quit();
      pause_briefly();
    }
  for (int i = 0; i < count + FRAME_HEADER + 1; ++i)
    window[TRANSMIT_FRAME + i] = frame[i];
  write_word(window, TRANSMIT_BUSY, 1);
  write_word(window, TRANSMIT_NOTIFY, 1);
}

// ---- The kind's operations ----------------------------------------------------------

int pcboard_open (serial_line *line, const char *device_name)
{
  if (strncasecmp(device_name, "pc", 2) != 0)
    {
      errno = ENOENT;
      return -1;
    }
  pcboard_probe();
  line->descriptor = 1;
  return 0;
}

void pcboard_close (serial_line *line)
{
  line->descriptor = -1;
}

int pcboard_read_char (serial_line *line, int timeout)
{
  time_t deadline = std::time(nullptr) + timeout;
  bool asked = false;
  for (;;)
    {
      int c;
      while ((c = pcboard_read_byte()) >= 0)
        if (c != 0)
          return c;
      if (c == -2)
        return SERIAL_ERROR;
      if (timeout == 0 || (timeout > 0 && std::time(nullptr) > deadline))
        return SERIAL_TIMEOUT;
      if (quit_requested && !asked)
        {
          asked = true;
          serial_line_interrupted(line);
        }
      else if (!quit_requested)
        asked = false;
      pause_briefly();
    }
}

int pcboard_write (serial_line *, const char *bytes, size_t count)
{
  do
    {
      int part = count > static_cast<size_t>(MAX_FRAME_DATA) ? MAX_FRAME_DATA
                                                             : static_cast<int>(count);
      pcboard_write_frame(bytes, part);
      bytes += part;
      count -= static_cast<size_t>(part);
    }
  while (count > 0);
  return 0;
}

int pcboard_nothing (serial_line *) { return 0; }
int pcboard_no_stop_bits (serial_line *, int) { return 0; }
int pcboard_no_raw (serial_line *) { return 0; }

serial_tty_state *pcboard_get_tty_state (serial_line *)
{
  return static_cast<serial_tty_state *>(std::calloc(1, sizeof(int)));
}

int pcboard_set_tty_state (serial_line *, serial_tty_state *) { return 0; }
void pcboard_print_tty_state (serial_line *, serial_tty_state *) {}
int pcboard_set_tty_state_no_flush (serial_line *, serial_tty_state *, serial_tty_state *)
{
  return 0;
}
int pcboard_set_baud_rate (serial_line *, int) { return 0; }

serial_interface pcboard_interface = {
  "pc",
  nullptr,
  pcboard_open,
  pcboard_close,
  pcboard_read_char,
  pcboard_write,
  pcboard_nothing,
  pcboard_nothing,
  pcboard_nothing,
  pcboard_no_raw,
  pcboard_get_tty_state,
  pcboard_set_tty_state,
  pcboard_print_tty_state,
  pcboard_set_tty_state_no_flush,
  pcboard_set_baud_rate,
  pcboard_no_stop_bits,
  nullptr,
};

}  // namespace

void init_pcboard_serial_module ()
{
  register_serial_interface(&pcboard_interface);
}
