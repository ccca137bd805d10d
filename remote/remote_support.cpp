// remote/remote_support.cpp: the shared line of prompt-driven board targets, its readers
// and generic operations, "remotedevice" and "remote <command>".
//
// Divisions: state; readers and writers; generic operations; the command and settings.
#include "remote/remote_support.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "remote/dcache.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "support/strings.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------

char *remote_device_name = nullptr;
// Zero means not chosen yet: opening a target turns it into 1, since a read with a zero limit is
// only a poll.
int sr_timeout = 0;
// Null while no device is open; the operations below test it before touching the line.
static serial_line *shared_line = nullptr;
// The operations record of the latest open, not owned here. Closing the line leaves it set, so
// code that needs a live connection has to test shared_line instead.
static generic_remote_ops *current_ops = nullptr;

serial_line *sr_line () { return shared_line; }

// ---- Readers and writers ------------------------------------------------------------

// One byte of the shared line: the low 7 bits, or SERIAL_TIMEOUT.  A closed line or a
// read failure is an error.
static int read_line_byte (int timeout)
{
  if (!shared_line)
    report_error("Remote device not open");
  int c = serial_line_read_char(shared_line, timeout);
  if (c == SERIAL_EOF)
    report_error("Remote connection closed");
  if (c == SERIAL_ERROR)
    report_system_error("Remote communication error");
  // The time-out code is passed on unmasked so that callers can still tell it from a character.
  return c == SERIAL_TIMEOUT ? c : c & 0x7f;
}

// A time-out becomes an error here, so the readers built on this one handle only real characters
// and end by unwinding when the board falls silent.
int sr_read_char ()
{
  int c = read_line_byte(sr_timeout);
  if (c == SERIAL_TIMEOUT)
    report_error("Timeout reading from remote system.");
  if (remote_debug > 0)
    paged_printf("%c", c);
  return c;
}

int sr_poll_char ()
{
  // A zero limit makes this return at once. Its result 0 means either that nothing was waiting or
  // that a NUL byte came; the two cannot be told apart.
  int c = read_line_byte(0);
  if (c == SERIAL_TIMEOUT)
    c = 0;
  if (remote_debug > 0)
    {
      if (c)
        paged_printf("%c", c);
      else
        paged_printf("<empty character poll>");
    }
  return c;
}

void sr_write (const char *bytes, int count)
{
  if (!shared_line)
    report_error("Remote device not open");
  if (serial_line_write(shared_line, bytes, static_cast<size_t>(count)))
    report_system_error("sr_write: Error writing to remote");
  if (remote_debug > 0)
    for (int i = 0; i < count; ++i)
      paged_printf("%c", bytes[i]);
}

void sr_write_line (const char *text)
{
  sr_write(text, static_cast<int>(std::strlen(text)));
  sr_write("\r", 1);
}

// The cleanup carries the old flag as an integer packed in its pointer argument, so nothing has to
// be allocated or freed.
static void restore_quit_immediately (void *saved)
{
  quit_immediately = static_cast<int>(reinterpret_cast<intptr_t>(saved));
}

void sr_expect (const char *text)
{
  // Registered as a cleanup because sr_read_char may raise an error, and the old flag must come
  // back then too.
  cleanup_mark mark = push_cleanup(restore_quit_immediately,
                                   reinterpret_cast<void *>(static_cast<intptr_t>(quit_immediately)));
  quit_immediately = 1;
  // Waiting for "ok" with "ook" coming in, the second "o" fails against "k" and is used up, so the
  // following "k" meets "o" and nothing has matched yet. An empty text is found at once, with
  // nothing read.
  const char *p = text;
  while (*p)
    {
      // A mismatch starts the match again at the text's start; the character that did
      // not match is not tried against the start.
      if (sr_read_char() == *p)
        ++p;
      else
        p = text;
    }
  run_cleanups_to(mark);
}

int sr_read_hex_digit (int skip_blanks)
{
  for (;;)
    {
      int c = sr_read_char();
      if (std::isxdigit(c))
        return std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
      if (skip_blanks && c == ' ')
        continue;
      // Reading on to the prompt first uses up the rest of the bad reply, so the next command
      // starts in step with the board. If the prompt does not come, the time-out error is raised
      // in place of the one below.
      if (current_ops && current_ops->prompt)
        sr_expect(current_ops->prompt);
      report_error("Invalid hex digit from remote system.");
    }
}

int sr_read_hex_byte ()
{
  // Blanks may come before the first digit but not between the two: " 3f" reads as 0x3f, while "3
  // f" is an error.
  int high = sr_read_hex_digit(1);
  return high << 4 | sr_read_hex_digit(0);
}

uint32_t sr_read_hex_word ()
{
  uint32_t word = 0;
  // Exactly eight digits are taken, highest first, with blanks allowed only before the first;
  // "0000001a" gives 26.
  for (int i = 0; i < 8; ++i)
    word = word << 4 | static_cast<uint32_t>(sr_read_hex_digit(i == 0));
  return word;
}

int sr_read_bytes (char *buffer, int count)
{
  int done = 0;
  while (done < count)
    {
      int c = sr_read_char();
      // A zero byte is stored and counted before it ends the read, so a short result includes it.
      // When "count" runs out first, no NUL is added.
      buffer[done++] = static_cast<char>(c);
      if (c == 0)
        break;
    }
  return done;
}

// Whether "c" matches "pattern_char" ("?" matches anything).
static bool matches (char pattern_char, int c)
{
  return pattern_char == '?' || pattern_char == c;
}

// Watches for all the texts at once and returns the index of the first one completed, the lowest
// index if several end on the same character. The list ends with a null pointer, and a "?" in a
// text stands for any character.
int sr_expect_one_of (const char *const *texts, int echo)
{
  int count = 0;
  while (texts[count])
    ++count;
  // For each text, how many of its characters the latest input has matched so far.
  std::vector<size_t> matched(static_cast<size_t>(count), 0);
  std::string pending;                                       // unechoed partial match
  for (;;)
    {
      int c = sr_read_char();
      // There is no limit on the number of characters read, so the user's interrupt and the busy
      // hook get a turn after each one.
      poll_interrupt();
      if (on_busy_tick)
        on_busy_tick();
      bool continued = false;
      for (int i = 0; i < count; ++i)
        {
          const char *text = texts[i];
          if (matches(text[matched[i]], c))
            {
              matched[i]++;
              continued = true;
              if (!text[matched[i]])
                return i;
            }
          else
            matched[i] = matches(text[0], c) ? 1 : 0;
          if (matched[i])
            continued = true;
        }
      // Characters that may belong to a match are held back and printed only once no text
      // continues. Waiting for "> " with "a> " coming in, "a" is echoed, ">" is held and the blank
      // completes the match, so the text found is never echoed.
      if (continued)
        pending.push_back(static_cast<char>(c));
      else
        {
          if (echo)
            {
              pending.push_back(static_cast<char>(c));
              paged_fputs(pending.c_str(), stdout);
            }
          pending.clear();
        }
    }
}

// ---- Generic operations -------------------------------------------------------------

static int clear_breakpoints ()
{
  // A target's own routine takes precedence; without one the general removal is used.
  if (current_ops && current_ops->clear_breakpoints)
    return current_ops->clear_breakpoints();
  return remove_breakpoints_from_target();
}

void generic_remote_close (int)
{
  if (shared_line)
    {
      // Clearing breakpoints may need to talk to the board, so it comes before the line is closed.
      // With no line open there is nothing to do, which makes a repeated close harmless.
      clear_breakpoints();
      serial_line_close(shared_line, 1);
    }
  shared_line = nullptr;
}

[[noreturn]] static void usage_error (const char *name)
{
  report_error("Usage: target %s [DEVICE [SPEED [DEBUG]]]\n"
               "where DEVICE is the name of a device or HOST:PORT",
               name);
}

// Takes the next blank-separated word of *cursor; empty at the end.
static std::string next_word (const char **cursor)
{
  const char *p = *cursor;
  while (*p == ' ' || *p == '\t')
    ++p;
  const char *start = p;
  while (*p && *p != ' ' && *p != '\t')
    ++p;
  *cursor = p;
  // The cursor is left on the blank after the word, so the caller can keep it as the start of what
  // remains.
  return std::string(start, p);
}

// Digits only: an empty word or one with a sign, such as "-1", is not a number and so cannot be a
// speed or debug level.
static bool is_decimal (const std::string &word)
{
  if (word.empty())
    return false;
  for (char c : word)
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

void generic_remote_open (const char *args, int from_tty, generic_remote_ops *ops)
{
  target_vector *vector = ops->vector;
  prepare_to_open_target(from_tty);
  // Without arguments the device, speed and debug level from the settings or an earlier open are
  // used again.
  if (args)
    {
      const char *p = args;
      std::string device = next_word(&p);
      if (!device.empty())
        {
          std::free(remote_device_name);
          // This is also the storage of the "remotedevice" setting, so a device named here is
          // remembered for later opens.
          remote_device_name = copy_string(device.c_str());
        }
      // "rest" marks the end of what was understood, for the message below. With "/dev/ttyS0 9600
      // 1 foo" the speed becomes 9600, the debug level 1, and "rest" ends up before "foo".
      const char *rest = p;
      std::string word = next_word(&p);
      if (is_decimal(word))
        {
          remote_baud_rate = std::atoi(word.c_str());
          rest = p;
          word = next_word(&p);
          if (is_decimal(word))
            {
              remote_debug = static_cast<unsigned>(std::atoi(word.c_str()));
              rest = p;
              word = next_word(&p);
            }
        }
      // By now the device, speed and debug level read before the unknown word have been stored,
      // and they stay so although the open fails.
      if (!word.empty())
        {
          while (*rest == ' ' || *rest == '\t')
            ++rest;
          paged_fprintf(stderr, "Unrecognized arguments: `%s'.\n", rest);
          usage_error(vector->short_name);
        }
    }

  unpush_target_vector(vector);
  // Memory cached from an earlier connection may no longer match the board, so each open starts
  // with a new cache bound to this target's memory routines.
  data_cache_free(ops->cache);
  ops->cache = data_cache_create(ops->read_memory, ops->write_memory);
  current_ops = ops;
  if (shared_line)
    generic_remote_close(0);
  if (!remote_device_name)
    usage_error(vector->short_name);
  if (sr_timeout == 0)
    sr_timeout = 1;
  shared_line = serial_line_open(remote_device_name);
  if (!shared_line)
    report_system_error(remote_device_name);
  // A rate of -1 means none was chosen, and the line keeps the speed it has.
  if (remote_baud_rate != -1 && shared_line->interface->set_baud_rate(shared_line, remote_baud_rate))
    {
      // Closing the line may change errno, which the error message still needs.
      int saved = errno;
      serial_line_close(shared_line, 1);
      shared_line = nullptr;
      errno = saved;
      report_system_error(remote_device_name);
    }
  if (shared_line->interface->make_raw)
    shared_line->interface->make_raw(shared_line);
  // Drops input that arrived before the connection, so it is not taken for the reply to the first
  // command.
  if (shared_line->interface->discard_input)
    shared_line->interface->discard_input(shared_line);
  if (from_tty)
    {
      paged_printf("Remote debugging using `%s'", remote_device_name);
      if (remote_baud_rate != -1)
        paged_printf(" at baud rate of %d", remote_baud_rate);
      paged_printf("\n");
    }
  push_target_vector(vector);
  if (ops->check_connection)
    ops->check_connection();
  clear_breakpoints();
}

void generic_remote_mourn ()
{
  // Done while the target is still on the stack, since removing breakpoints may go through it.
  clear_breakpoints();
  if (current_ops)
    unpush_target_vector(current_ops->vector);
  generic_mourn_program();
}

void generic_remote_create_inferior (const char *, const char *args, char **)
{
  // All the tests come before anything is changed, so a refused run leaves breakpoints and program
  // state as they were.
  if (args && *args)
    report_error("Can't pass arguments to remote process.");
  zib_file *exec = exec_file_object();
  if (!exec)
    report_error("No exec file specified");
  if (!shared_line)
    report_error("Remote device not open");
  clear_breakpoints();
  reset_for_new_program();
  if (current_ops && current_ops->check_connection)
    current_ops->check_connection();
  // Breakpoints go in before the program is started, since execution begins at the entry address
  // right away.
  insert_breakpoints_into_target();
  proceed_program(exec->start_address, TARGET_SIGNAL_DEFAULT, 0);
}

void generic_remote_files_info (target_vector *vector)
{
  paged_printf("\tAttached to %s\n", remote_device_name ? remote_device_name : "no device");
  if (remote_baud_rate != -1)
    paged_printf("\tat %d baud\n", remote_baud_rate);
  // The argument 0 asks for null instead of an error, as this listing is useful without a program
  // too.
  const char *exec = exec_file_name_or_error(0);
  if (exec)
    paged_printf("\trunning program %s\n", exec);
  paged_printf("\tusing the %s protocol\n", vector ? vector->short_name : "remote");
}

uint32_t generic_remote_fetch_word (target_address address)
{
  // Goes through the cache, so a target must have been opened first: current_ops is used without a
  // test.
  return data_cache_fetch_word(current_ops->cache, address);
}

int generic_remote_store_word (target_address address, uint32_t word)
{
  return data_cache_store_word(current_ops->cache, address, word);
}

// ---- The command and settings -------------------------------------------------------

static void cmd_remote_command (const char *args, int)
{
  if (!shared_line)
    report_error("Remote device not open");
  if (!args)
    return;
  sr_write_line(args);
  sr_write("\030", 1);
  // The monitor command may change registers on the board. Dropping the cached values before the
  // wait means they are gone even if the prompt times out.
  invalidate_register_cache();
  sr_expect(current_ops && current_ops->prompt ? current_ops->prompt : "");
}

void init_remote_support_module ()
{
  command_record *c = register_setting("remotedevice", class_obscure, kind_path,
                                       &remote_device_name,
                                       "Set device for remote serial I/O.\n"
                                       "This device is used as the serial port when debugging using remote\n"
                                       "targets.",
                                       &set_subcommands);
  // The matching show command is derived from the setting, so both share one variable and one help
  // text.
  derive_show_command(c, &show_subcommands);
  register_top_command("remote <command>", class_obscure, cmd_remote_command,
                       "Send a command to the remote monitor.");
}

void remote_support_test_set_line (serial_line *line, const char *prompt)
{
  // Static because current_ops keeps pointing at it after the call. Only the prompt is filled in
  // and the other fields stay null, so the generic fallbacks apply; the prompt text is not copied
  // and must outlive its use.
  static generic_remote_ops test_ops;
  test_ops.prompt = prompt;
  // The previous line is replaced without being closed; a null line detaches both the line and the
  // operations.
  shared_line = line;
  current_ops = line ? &test_ops : nullptr;
  if (line && sr_timeout == 0)
    sr_timeout = 1;
}
