// remote/remote_target.cpp: "target remote" and "target extended-remote".
//
// Both vectors sequence the requests of the packet layer: the session start ("+", "Hc-1",
// "qOffsets", "?" and the stop it reports), resume and wait with the stop replies,
// registers ("g", "G", "P"), memory through the data cache ("m", "M"), memory
// breakpoints, threads, detach and kill.  The extended variant also sends "!" at open,
// starts programs ("R0", "?") and stays on the stack when the program ends.
//
// Interrupts: while the wait reads a stop reply it installs its own serial interrupt
// check.  The first Ctrl-C sends the byte 0x03 (a break with "remotebreak") to the stub;
// a second one asks whether to give up.
//
// Divisions: state; threads and offsets; memory; registers; resume and wait; the
// session; the vectors and the settings.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "remote/dcache.h"
#include "remote/remote.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "remote/tracepoint.h"
#include "symtab/symtab.h"

// ---- State --------------------------------------------------------------------------

// The process id of a session's program until the stub names a thread.
static constexpr int REMOTE_PLACEHOLDER_PID = 42000;

static serial_line *remote_line = nullptr;
static data_cache_record *remote_cache = nullptr;
static int single_register_store = 1;       // cleared by an empty reply to "P"
static int general_thread = -2;             // last ids sent with "Hg" and "Hc"
static int continue_thread = -2;
static int register_byte_count = 0;         // bytes in the last register reply
static int last_signal = 0;                 // of the last resume
static int last_step = 0;
static int program_terminated = 0;          // "X" seen: kill sends nothing
static int interrupts_seen = 0;             // Ctrl-Cs during the current wait

extern target_vector remote_target_vector;
extern target_vector extended_remote_target_vector;

bool remote_target_is_open () { return remote_line != nullptr; }
serial_line *remote_target_line () { return remote_line; }
data_cache_record *remote_target_data_cache () { return remote_cache; }

// Exchanges "buffer" and raises an error when the stub did not answer: a request that
// was never acknowledged or whose reply failed three times has no answer to act on.
static void exchange_or_error (char *buffer)
{
  std::string request = buffer;
  if (!remote_exchange_packet(buffer))
    report_error("Remote target did not answer \"%s\"", request.c_str());
}

// Appends "count" bytes as lower-case hex digits at "out"; the end of what was written.
static char *put_hex_bytes (char *out, const uint8_t *bytes, int count)
{
  static const char digits[] = "0123456789abcdef";
  for (int i = 0; i < count; ++i)
    {
      *out++ = digits[bytes[i] >> 4];
      *out++ = digits[bytes[i] & 15];
    }
  *out = 0;
  return out;
}

// The byte of the two hex digits at "p"; a missing or bad digit is the error (the first
// digit is read first, so the text's end is never passed).
static int hex_pair_value (const char *p)
{
  int high = remote_hex_digit_value(p[0]);
  return high << 4 | remote_hex_digit_value(p[1]);
}

// ---- Threads and offsets ------------------------------------------------------------

// Sends "Hg" or "Hc" with "id" unless it is the current one; the reply is not used.
static void set_thread (int id, bool general)
{
  int &current = general ? general_thread : continue_thread;
  if (current == id)
    return;
  char buffer[REMOTE_BUFFER_SIZE];
  const char *letter = general ? "Hg" : "Hc";
  if (id == REMOTE_PLACEHOLDER_PID)
    std::snprintf(buffer, sizeof buffer, "%s0", letter);
  else if (id < 0)
    std::snprintf(buffer, sizeof buffer, "%s-%x", letter, static_cast<unsigned>(-id));
  else
    std::snprintf(buffer, sizeof buffer, "%s%x", letter, static_cast<unsigned>(id));
  exchange_or_error(buffer);
  current = id;
}

static int remote_thread_alive (int pid)
{
  char buffer[REMOTE_BUFFER_SIZE];
  if (pid < 0)
    std::snprintf(buffer, sizeof buffer, "T-%x", static_cast<unsigned>(-pid));
  else
    std::snprintf(buffer, sizeof buffer, "T%x", static_cast<unsigned>(pid));
  if (!remote_exchange_packet(buffer))
    return 0;
  return std::strcmp(buffer, "OK") == 0;
}

// Reads a hex number at *cursor into *value: false when no hex digit is there.
static bool take_hex_number (const char **cursor, unsigned long *value)
{
  const char *p = *cursor;
  unsigned long number = 0;
  int digits = 0;
  for (; (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F'); ++p)
    {
      number = number << 4 | static_cast<unsigned long>(remote_hex_digit_value(*p));
      ++digits;
    }
  if (!digits)
    return false;
  *cursor = p;
  *value = number;
  return true;
}

// A reply "Text=T;Data=D;Bss=B" moves the symbols of the main symbol file by T (text)
// and D (data and bss); anything else is the malformed-response error.
static void decode_offsets_reply (const char *buffer)
{
  const char *p = buffer;
  unsigned long text = 0, data = 0, bss = 0;
  bool ok = std::strncmp(p, "Text=", 5) == 0;
  if (ok)
    {
      p += 5;
      ok = take_hex_number(&p, &text) && std::strncmp(p, ";Data=", 6) == 0;
    }
  if (ok)
    {
      p += 6;
      ok = take_hex_number(&p, &data) && std::strncmp(p, ";Bss=", 5) == 0;
    }
  if (ok)
    {
      p += 5;
      ok = take_hex_number(&p, &bss);
    }
  if (!ok)
    report_error("Malformed response to offset query, %s", buffer);
  if (!main_objfile)
    return;
  section_offset_table offsets = {};
  if (main_objfile->offsets)
    offsets = *main_objfile->offsets;
  offsets.offsets[0] = text;
  offsets.offsets[1] = data;
  offsets.offsets[2] = data;
  objfile_shift_addresses(main_objfile, &offsets);
}

// "qOffsets": moves the symbols by the text and data offsets the stub names.
static void get_offsets ()
{
  char buffer[REMOTE_BUFFER_SIZE] = "qOffsets";
  if (!remote_send_packet(buffer) || !remote_receive_packet(buffer, 0))
    report_error("Remote target did not answer \"qOffsets\"");
  if (!buffer[0])
    return;
  if (buffer[0] == 'E')
    {
      report_warning("Remote failure reply: %s", buffer);
      return;
    }
  decode_offsets_reply(buffer);
}

// ---- Memory -------------------------------------------------------------------------

// The data cache's read routine: "m" requests of at most W / 2 bytes.  The bytes read
// (fewer when a reply was short), or 0 with errno 5.
static int remote_read_bytes (target_address address, uint8_t *buffer, int length)
{
  int piece_limit = remote_packet_size() / 2;
  int total = 0;
  while (total < length)
    {
      int piece = length - total < piece_limit ? length - total : piece_limit;
      char packet[REMOTE_BUFFER_SIZE];
      std::snprintf(packet, sizeof packet, "m%lx,%x",
                    static_cast<unsigned long>(address + total), static_cast<unsigned>(piece));
      if (!remote_send_packet(packet) || !remote_receive_packet(packet, 0) || packet[0] == 'E')
        {
          errno = TARGET_EIO;
          return 0;
        }
      const char *p = packet;
      for (int i = 0; i < piece; ++i, p += 2)
        {
          if (!p[0] || !p[1])
            {
              if (!total)
                errno = TARGET_EIO;
              return total;
            }
          buffer[total++] = static_cast<uint8_t>(hex_pair_value(p));
        }
    }
  return total;
}

// The data cache's write routine: "M" requests sized to the packet limit, each answered
// before the next.  The length, or 0 with errno 5.
static int remote_write_bytes (target_address address, const uint8_t *bytes, int length)
{
  int piece_limit = remote_write_chunk(static_cast<unsigned long>(address), length);
  int done = 0;
  while (done < length)
    {
      int piece = length - done < piece_limit ? length - done : piece_limit;
      char packet[REMOTE_BUFFER_SIZE];
      int head = std::snprintf(packet, sizeof packet, "M%lx,%x:",
                               static_cast<unsigned long>(address + done),
                               static_cast<unsigned>(piece));
      put_hex_bytes(packet + head, bytes + done, piece);
      if (!remote_send_packet(packet) || !remote_receive_packet(packet, 0) || packet[0] == 'E')
        {
          errno = TARGET_EIO;
          return 0;
        }
      done += piece;
    }
  return length;
}

// Memory through the data cache.  In a trace frame the stub answers only what was
// collected; code it refuses comes from the executable file (read_trace_frame_code).
static int remote_xfer_memory (target_address address, uint8_t *buffer, int length, int write,
                               target_vector *)
{
  int done = data_cache_transfer(remote_cache, address, buffer, length, write);
  if (done > 0 || write || trace_frame_number == -1)
    return done;
  int saved_errno = errno;
  done = read_trace_frame_code(address, buffer, length);
  if (!done)
    errno = saved_errno;
  return done;
}

static int remote_insert_breakpoint (target_address address, uint8_t *shadow)
{
  int result = read_target_memory(address, shadow, 2);
  if (result)
    return result;
  int length = 0;
  const uint8_t *instruction = breakpoint_instruction_bytes(address, &length);
  return write_target_memory(address, instruction, length);
}

static int remote_remove_breakpoint (target_address address, uint8_t *shadow)
{
  return write_target_memory(address, shadow, 2);
}

static void remote_load (const char *args, int from_tty)
{
  if (remote_cache)
    data_cache_invalidate(remote_cache);
  download_object_sections(args, from_tty);
}

// ---- Registers ----------------------------------------------------------------------

static bool is_register_digit (int c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

static void decode_register_reply (const char *buffer);

static void remote_fetch_registers (int)
{
  set_thread(program_pid, true);
  char buffer[REMOTE_BUFFER_SIZE] = "g";
  exchange_or_error(buffer);
  remote_note_register_reply_length(static_cast<int>(std::strlen(buffer)));
  while (!is_register_digit(buffer[0]))
    {
      if (remote_debug)
        paged_printf("Bad register packet; fetching a new packet\n");
      if (!remote_receive_packet(buffer, 0))
        report_error("Remote target did not answer \"g\"");
    }
  decode_register_reply(buffer);
}

// Supplies all registers from the hex digits of a register reply (zeros past its end).
static void decode_register_reply (const char *buffer)
{
  uint8_t block[REGISTER_BYTES] = {};
  int count = 0;
  const char *p = buffer;
  while (p[0] && count < REGISTER_BYTES)
    {
      if (!p[1])
        {
          report_warning("Remote reply is of odd length: %s", buffer);
          break;
        }
      block[count++] = static_cast<uint8_t>(hex_pair_value(p));
      p += 2;
    }
  register_byte_count = count;
  for (int r = 0; r < REGISTER_COUNT; ++r)
    fill_register_cache_entry(r, block + r * REGISTER_SIZE);
}

static void remote_prepare_to_store ()
{
  uint8_t block[REGISTER_BYTES];
  read_register_bytes(0, block, REGISTER_BYTES);
}

static void remote_store_registers (int regno)
{
  set_thread(program_pid, true);
  char buffer[REMOTE_BUFFER_SIZE];
  if (regno >= 0 && single_register_store)
    {
      uint8_t bytes[REGISTER_SIZE];
      read_raw_register(regno, bytes);
      int head = std::snprintf(buffer, sizeof buffer, "P%x=", static_cast<unsigned>(regno));
      put_hex_bytes(buffer + head, bytes, REGISTER_SIZE);
      exchange_or_error(buffer);
      if (buffer[0])
        return;
      single_register_store = 0;
    }
  uint8_t block[REGISTER_BYTES];
  read_register_bytes(0, block, REGISTER_BYTES);
  int count = register_byte_count ? register_byte_count : REGISTER_BYTES;
  buffer[0] = 'G';
  put_hex_bytes(buffer + 1, block, count);
  exchange_or_error(buffer);
}

// ---- Resume and wait ----------------------------------------------------------------

// Sends the resume request of "step" and "signal" (0: none); the reply is the wait's.
static void send_resume (int step, int signal)
{
  char buffer[8];
  if (signal)
    std::snprintf(buffer, sizeof buffer, "%c%02x", step ? 'S' : 'C', signal & 0xff);
  else
    std::snprintf(buffer, sizeof buffer, "%c", step ? 's' : 'c');
  remote_send_packet(buffer);
}

static void remote_resume (int pid, int step, int signal)
{
  if (pid == -1)
    pid = program_pid;
  set_thread(pid, false);
  data_cache_invalidate(remote_cache);
  last_signal = signal;
  last_step = step;
  send_resume(step, signal);
}

// The serial interrupt check of the wait: the first Ctrl-C asks the stub to stop the
// program, a second one asks the user whether to give up.
static void remote_interrupt_check (serial_line *line)
{
  if (!quit_requested)
    return;
  quit_requested = 0;
  if (interrupts_seen++ == 0)
    {
      if (remote_debug)
        paged_printf("remote_interrupt called\n");
      if (remote_break)
        serial_line_send_break(line);
      else
        serial_line_write(line, "\003", 1);
      return;
    }
  active_target.target_terminal_ours();
  if (ask_yes_no("Interrupted while waiting for the program.\n"
                 "Give up (and stop debugging it)? "))
    {
      active_target.target_mourn_inferior();
      unwind_to_top_level(UNWIND_QUIT);
    }
  active_target.target_terminal_inferior();
  interrupts_seen = 1;
}

static void restore_interrupt_check (void *previous)
{
  serial_set_interrupt_check(reinterpret_cast<serial_interrupt_check>(previous));
}

// Receives one stop reply with the wait's interrupt check installed.
static void receive_stop_reply (char *buffer)
{
  serial_interrupt_check previous = serial_set_interrupt_check(remote_interrupt_check);
  cleanup_mark mark = push_cleanup(restore_interrupt_check, reinterpret_cast<void *>(previous));
  remote_receive_packet(buffer, 1);
  run_cleanups_to(mark);
}

// The two hex digits after a stop reply's letter.
static int reply_value (const char *reply)
{
  return hex_pair_value(reply + 1);
}

// The fields of a "T" reply after its signal: registers are supplied to the cache; the
// thread named, if any, goes to *thread.
static void read_stop_fields (const char *reply, int *thread)
{
  const char *p = reply + 3;
  while (*p)
    {
      const char *field = p;
      unsigned long number = 0;
      if (take_hex_number(&p, &number))
        {
          if (*p != ':')
            {
              report_warning("Malformed packet (missing colon): %s\nPacket: '%s'\n", field, reply);
              break;
            }
          ++p;
          if (number > REGISTER_COUNT - 1)
            {
              report_warning("Remote sent bad register number %ld: %s\nPacket: '%s'\n",
                             static_cast<long>(number), field, reply);
              while (*p && *p != ';')
                ++p;
            }
          else
            {
              uint8_t bytes[REGISTER_SIZE];
              int digits = 0;
              while (digits < 8 && is_register_digit(p[digits] | 0x20))
                ++digits;
              if (digits < 8)
                report_warning("Remote reply is too short: %s", reply);
              for (int i = 0; i < REGISTER_SIZE; ++i, p += 2)
                bytes[i] = static_cast<uint8_t>(hex_pair_value(p));
              fill_register_cache_entry(static_cast<int>(number), bytes);
            }
        }
      else
        {
          const char *colon = std::strchr(p, ':');
          const char *semicolon = std::strchr(p, ';');
          if (!colon || (semicolon && semicolon < colon))
            {
              report_warning("Malformed packet (missing colon): %s\nPacket: '%s'\n", field, reply);
              break;
            }
          std::string name(p, colon);
          p = colon + 1;
          unsigned long id = 0;
          if (name == "thread" && take_hex_number(&p, &id))
            *thread = static_cast<int>(id);
          while (*p && *p != ';')
            ++p;
        }
      if (*p != ';')
        {
          report_warning("Remote register badly formatted: %s", reply);
          break;
        }
      ++p;
    }
}

// Acts on one reply read by the wait: 1 when it ends the wait ("status" and *thread then
// say how), 0 when the wait goes on (output, warnings, a plain resume sent again).
static int handle_stop_reply (const char *buffer, wait_status *status, int *thread)
{
  switch (buffer[0])
    {
    case 'E':
      report_warning("Remote failure reply: %s", buffer);
      return 0;
    case 'O':
      remote_print_console_output(buffer + 1);
      return 0;
    case 'S':
      status->kind = WAIT_STOPPED;
      status->value = reply_value(buffer);
      return 1;
    case 'T':
      status->kind = WAIT_STOPPED;
      status->value = reply_value(buffer);
      read_stop_fields(buffer, thread);
      return 1;
    case 'W':
      status->kind = WAIT_EXITED;
      status->value = reply_value(buffer);
      return 1;
    case 'X':
      status->kind = WAIT_SIGNALLED;
      status->value = reply_value(buffer);
      program_terminated = 1;
      return 1;
    case 0:
      if (last_signal)
        {
          active_target.target_terminal_ours_for_output();
          const char *name = signal_name(last_signal);
          paged_printf("Can't send signals to this remote system.  %s not sent.\n",
                       name ? name : "?");
          last_signal = 0;
          active_target.target_terminal_inferior();
          send_resume(last_step, 0);
          return 0;
        }
      [[fallthrough]];
    default:
      report_warning("Invalid remote reply: %s", buffer);
      return 0;
    }
}

static int remote_wait (int, wait_status *status)
{
  status->kind = WAIT_EXITED;
  status->value = 0;
  int thread = -1;
  interrupts_seen = 0;
  char buffer[REMOTE_BUFFER_SIZE];
  do
    receive_stop_reply(buffer);
  while (!handle_stop_reply(buffer, status, &thread));
  if (thread == -1)
    return program_pid;
  if (program_pid == REMOTE_PLACEHOLDER_PID)
    {
      program_pid = thread;
      add_thread_record(thread);
    }
  return thread;
}

// ---- The session --------------------------------------------------------------------

static void remote_close (int)
{
  if (remote_line)
    serial_line_close(remote_line, 1);
  remote_line = nullptr;
  // The stub's trace frames go with the connection: what follows is live again.
  if (trace_frame_number != -1)
    store_trace_frame_number(-1);
}

static void remote_detach (const char *args, int from_tty)
{
  if (args)
    report_error("Argument given to \"detach\" when remotely debugging.");
  char buffer[REMOTE_BUFFER_SIZE] = "D";
  exchange_or_error(buffer);
  pop_target();
  if (from_tty)
    paged_printf("Ending remote debugging.\n");
}

static int send_kill (void *)
{
  remote_send_packet("k");
  return 1;
}

static void remote_kill ()
{
  if (program_terminated)
    program_terminated = 0;
  else
    call_catching_errors(send_kill, nullptr, "", CATCH_ERRORS);
  active_target.target_mourn_inferior();
}

static void remote_mourn ()
{
  unpush_target_vector(&remote_target_vector);
  generic_mourn_program();
}

static void extended_remote_mourn () {}

static void extended_remote_create_inferior (const char *, const char *, char **)
{
  remove_breakpoints_from_target();
  char buffer[REMOTE_BUFFER_SIZE];
  remote_send_packet("R0");
  remote_send_packet("?");
  remote_receive_packet(buffer, 0);
  invalidate_register_cache();
  insert_breakpoints_into_target();
  clear_stepping_state();
  proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_0, 0);
}

static void restore_quit_immediately (void *saved)
{
  quit_immediately = static_cast<int>(reinterpret_cast<intptr_t>(saved));
}

// "+", "Hc-1", "qOffsets", "?" and the stop the "?" reports.
static int start_session (void *)
{
  cleanup_mark mark = push_cleanup(restore_quit_immediately,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(quit_immediately)));
  quit_immediately = 1;
  if (serial_line_write(remote_line, "+", 1))
    report_system_error("putpkt: write failed");
  set_thread(-1, false);
  get_offsets();
  if (!remote_send_packet("?"))
    report_error("Remote target did not answer \"?\"");
  run_cleanups_to(mark);
  connect_and_stop();
  return 1;
}

static void open_remote (const char *name, int from_tty, target_vector *vector)
{
  if (!name)
    report_error("To open a remote debug connection, you need to specify what serial\n"
                 "device is attached to the remote system (e.g. /dev/ttya).");
  prepare_to_open_target(from_tty);
  // Both vectors share the line: whichever is open goes before the new line is opened.
  unpush_target_vector(&remote_target_vector);
  unpush_target_vector(&extended_remote_target_vector);
  data_cache_free(remote_cache);
  remote_cache = data_cache_create(remote_read_bytes, remote_write_bytes);

  remote_line = serial_line_open(name);
  if (!remote_line)
    report_system_error(name);
  if (remote_baud_rate != -1 && remote_line->interface->set_baud_rate(remote_line, remote_baud_rate))
    {
      int saved = errno;
      serial_line_close(remote_line, 1);
      remote_line = nullptr;
      errno = saved;
      report_system_error(name);
    }
  if (remote_line->interface->make_raw)
    remote_line->interface->make_raw(remote_line);
  if (remote_line->interface->discard_input)
    remote_line->interface->discard_input(remote_line);
  if (from_tty)
    {
      paged_puts("Remote debugging using ");
      paged_puts(name);
      paged_puts("\n");
    }

  push_target_vector(vector);
  single_register_store = 1;
  general_thread = continue_thread = -2;
  program_terminated = 0;
  last_signal = 0;
  program_pid = REMOTE_PLACEHOLDER_PID;
  if (!call_catching_errors(start_session, nullptr,
                            "Couldn't establish connection to remote target\n", CATCH_ALL))
    {
      pop_target();
      program_pid = 0;
      return;
    }
  if (vector == &extended_remote_target_vector)
    {
      char buffer[REMOTE_BUFFER_SIZE] = "!";
      remote_exchange_packet(buffer);
    }
}

static void remote_open (const char *name, int from_tty)
{
  open_remote(name, from_tty, &remote_target_vector);
}

static void extended_remote_open (const char *name, int from_tty)
{
  open_remote(name, from_tty, &extended_remote_target_vector);
}

static void remote_files_info (target_vector *)
{
  paged_printf("Debugging a target over a serial line.\n");
}

// ---- The vectors and the settings ---------------------------------------------------

// The two vectors differ in their names, open, program start and mourn.
#define REMOTE_VECTOR(SHORT, LONG, OPEN, CREATE, MOURN)                                  \
  {                                                                                      \
    .short_name = SHORT,                                                                 \
    .long_name = LONG,                                                                   \
    .doc = "Use a remote computer via a serial line; using a vorn-specific protocol.\n"  \
           "Specify the serial device it is connected to (e.g. /dev/ttya).",             \
    .target_open = OPEN,                                                                 \
    .target_close = remote_close,                                                        \
    .target_attach = nullptr,                                                            \
    .target_detach = remote_detach,                                                      \
    .target_resume = remote_resume,                                                      \
    .target_wait = remote_wait,                                                          \
    .target_fetch_registers = remote_fetch_registers,                                    \
    .target_store_registers = remote_store_registers,                                    \
    .target_prepare_to_store = remote_prepare_to_store,                                  \
    .target_xfer_memory = remote_xfer_memory,                                            \
    .target_files_info = remote_files_info,                                              \
    .target_insert_breakpoint = remote_insert_breakpoint,                                \
    .target_remove_breakpoint = remote_remove_breakpoint,                                \
    .target_terminal_init = nullptr,                                                     \
    .target_terminal_inferior = nullptr,                                                 \
    .target_terminal_ours_for_output = nullptr,                                          \
    .target_terminal_ours = nullptr,                                                     \
    .target_terminal_info = nullptr,                                                     \
    .target_kill = remote_kill,                                                          \
    .target_load = remote_load,                                                          \
    .target_lookup_symbol = nullptr,                                                     \
    .target_create_inferior = CREATE,                                                    \
    .target_mourn_inferior = MOURN,                                                      \
    .target_can_run = nullptr,                                                           \
    .target_notice_signals = nullptr,                                                    \
    .target_thread_alive = remote_thread_alive,                                          \
    .target_stop = nullptr,                                                              \
    .stratum = process_stratum,                                                          \
    .spare = 0,                                                                          \
    .has_all_memory = 1,                                                                 \
    .has_memory = 1,                                                                     \
    .has_stack = 1,                                                                      \
    .has_registers = 1,                                                                  \
    .has_execution = 1,                                                                  \
    .sections_start = nullptr,                                                           \
    .sections_end = nullptr,                                                             \
    .magic = TARGET_VECTOR_MAGIC,                                                        \
  }

target_vector remote_target_vector =
  REMOTE_VECTOR("remote", "Remote serial target in vorn-specific protocol", remote_open,
                nullptr, remote_mourn);
target_vector extended_remote_target_vector =
  REMOTE_VECTOR("extended-remote", "Extended remote serial target in vorn-specific protocol",
                extended_remote_open, extended_remote_create_inferior, extended_remote_mourn);

static void add_setting (const char *name, int *variable, const char *doc)
{
  command_record *c = register_setting(name, class_none, kind_int_unlimited, variable, doc,
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
}

void init_remote_module ()
{
  register_target_vector(&remote_target_vector);
  register_target_vector(&extended_remote_target_vector);
  add_setting("remotetimeout", &remote_timeout, "Set timeout value for remote read.\n");
  add_setting("remotebreak", &remote_break, "Set whether to send break if interrupted.\n");
  add_setting("remotewritesize", &remote_write_size,
              "Set the maximum number of bytes in each memory write packet.\n");
}

void remote_test_set_line (serial_line *line)
{
  remote_line = line;
}

int remote_test_decode_stop_reply (const char *reply, wait_status *status)
{
  int thread = -1;
  return handle_stop_reply(reply, status, &thread);
}

void remote_test_decode_register_reply (const char *reply)
{
  decode_register_reply(reply);
}

void remote_test_decode_offsets_reply (const char *reply)
{
  decode_offsets_reply(reply);
}
