// The generic remote support: "remote <command>" and "remotedevice", the sr_* readers and
// writers over a scripted line, and the generic open on a pseudo-terminal with a board
// target built on the toolkit for the test.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "core/settings.h"
#include "remote/remote_support.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "scripted_line.h"

namespace {

// Both names are references to the scripted line's own containers, so clearing or measuring them
// here acts directly on what the serial reads take and the writes leave.
std::deque<int> &script = line_script;
std::string &written = line_written;

void add_bytes (const std::string &bytes) { script_bytes(bytes); }

// What the other side of a pty wrote, up to "count" bytes: one read may return only part
// of a write when the machine is busy, so it reads on while more comes within a second.
std::string read_from_pty (int fd, size_t count)
{
  std::string got;
  char buffer[64];
  while (got.size() < count)
    {
      pollfd p{fd, POLLIN, 0};
      // A timeout (0) or a poll error (negative) ends the loop. The caller then compares a short
      // string and fails instead of hanging.
      if (poll(&p, 1, 1000) <= 0)
        break;
      // The read is held to what is still wanted, so bytes beyond "count" stay in the pty, where a
      // later poll can notice them.
      ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
      if (n <= 0)
        break;
      got.append(buffer, size_t(n));
    }
  return got;
}

class RemoteSupportTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    // Script and written bytes are shared by the tests of the process, so leftovers of one test
    // must go before the next.
    script_reset();
  }
  void TearDown () override
  {
    if (line)
      {
        // The support code lets go of the line before it is closed, so it never holds a closed
        // one. Tests that opened no scripted line have a null "line" and skip both steps.
        remote_support_test_set_line(nullptr, nullptr);
        serial_line_close(line, 1);
      }
    run("set remotedebug 0");
    InterpreterTest::TearDown();
  }
  void open_scripted (const char *prompt = "=>")
  {
    line = open_scripted_line("support-script");
    remote_support_test_set_line(line, prompt);
  }
  serial_line *line = nullptr;
};

TEST_F(RemoteSupportTest, WithoutALineTheCommandSaysSo)
{
  for (const char *typed : {"remote", "remote reset board", "remote <command>"})
    {
      interpreter_output o = run(typed);
      EXPECT_EQ(o.err, "Remote device not open\n") << typed;
    }
  EXPECT_EQ(run("set remotedevice /dev/ttyS1").err, "");
  EXPECT_EQ(run("show remotedevice").out, "Device for remote serial I/O is \"/dev/ttyS1\".\n");
}

TEST_F(RemoteSupportTest, TheCommandIsSentAndThePromptAwaited)
{
  open_scripted();
  add_bytes("reset done\r\n=>rest");
  EXPECT_EQ(run("remote reset").err, "");
  EXPECT_EQ(written, "reset\r\x18");
  // Reading stops at the last character of the prompt, so what follows "=>" is left for the next
  // reader.
  EXPECT_EQ(script_unread(), "rest");
  written.clear();
  EXPECT_EQ(run("remote").err, "");
  EXPECT_EQ(written, "") << "no text, nothing sent";
}

TEST_F(RemoteSupportTest, CharactersAndTimeouts)
{
  open_scripted();
  add_bytes("\xc1");
  // 0xc1 without its top bit is 0x41, which is "A".
  EXPECT_EQ(sr_read_char(), 'A') << "the low 7 bits";
  interpreter_output o = capture([] { sr_read_char(); });
  EXPECT_EQ(o.err, "Timeout reading from remote system.\n");
  // On the same empty line sr_read_char ends in an error, while the poll just returns 0.
  EXPECT_EQ(sr_poll_char(), 0);
  run("set remotedebug 1");
  add_bytes("z");
  // With debugging on, the first poll takes and echoes "z" and the second reports that nothing was
  // there. The echoed line shows the carriage return that sr_write_line adds.
  o = capture([] { sr_poll_char(); sr_poll_char(); sr_write_line("go"); });
  EXPECT_EQ(o.out, "z<empty character poll>go\r");
  EXPECT_EQ(written, "go\r");
}

TEST_F(RemoteSupportTest, ExpectRestartsWithoutReusingTheMismatch)
{
  open_scripted();
  // "aab": the second "a" breaks the match and is not taken as a new start, so the
  // text is only seen at the second "ab".
  add_bytes("aababX");
  sr_expect("ab");
  EXPECT_EQ(script_unread(), "X");
}

TEST_F(RemoteSupportTest, HexNumbersAndBytes)
{
  open_scripted("=>");
  add_bytes("  7f 0A1b2C3d");
  // The argument 1 lets blanks be skipped before the digit, so this gives 7. The next call, with
  // 0, takes the "f" directly.
  EXPECT_EQ(sr_read_hex_digit(1), 7);
  EXPECT_EQ(sr_read_hex_digit(0), 15);
  EXPECT_EQ(sr_read_hex_byte(), 0x0a);
  // The byte read skipped the blank before "0A" and left the six digits "1b2C3d". A word needs
  // eight, so the "4e" added next completes it as 0x1b2c3d4e.
  EXPECT_EQ(script.size(), 6u);
  add_bytes("4e5f");
  EXPECT_EQ(sr_read_hex_word(), 0x1b2c3d4eu);
  EXPECT_EQ(script_unread(), "5f");

  // A bad digit: the prompt is awaited first, then the error.
  script.clear();
  // The "g" is the bad digit. Everything up to and including "=>" is then consumed, so only
  // "after" remains once the error is raised.
  add_bytes("g junk=>after");
  interpreter_output o = capture([] { sr_read_hex_digit(0); });
  EXPECT_EQ(o.err, "Invalid hex digit from remote system.\n");
  EXPECT_EQ(script_unread(), "after");

  script.clear();
  // The explicit length 5 keeps the NUL and the "cd" behind it; a plain C string would end at
  // "ab".
  add_bytes(std::string("ab\0cd", 5));
  char buffer[8] = {};
  EXPECT_EQ(sr_read_bytes(buffer, 8), 3) << "ends after the NUL";
  EXPECT_EQ(script_unread(), "cd");
  EXPECT_EQ(sr_read_bytes(buffer, 1), 1) << "or at the count";
}

TEST_F(RemoteSupportTest, ExpectOneOfMatchesAnyCharacterAndEchoesTheRest)
{
  open_scripted();
  const char *const texts[] = {"ok>", "e?r", nullptr};
  // "x", "y" and "z" start neither text and are echoed because the second argument is 1. Then
  // "eqr" matches "e?r", with "?" standing for the "q". The matched text itself is not echoed.
  add_bytes("xyzeqrTAIL");
  int index = -1;
  interpreter_output o = capture([&] { index = sr_expect_one_of(texts, 1); });
  EXPECT_EQ(index, 1);
  EXPECT_EQ(o.out, "xyz");
  EXPECT_EQ(script_unread(), "TAIL");
  add_bytes("ok>");
  EXPECT_EQ(sr_expect_one_of(texts, 0), 0);
}

// A board target on the toolkit: its open, close and mourn are the generic ones.
int board_reads (target_address, uint8_t *, int length) { return length; }
// Like the reader, it claims the whole length and moves nothing; the test needs the two functions
// to be present, not real memory.
int board_writes (target_address, const uint8_t *, int length) { return length; }
generic_remote_ops board_ops;
// A target's open takes only the arguments and the tty flag, so this wrapper supplies the board's
// own ops.
void board_open (const char *args, int from_tty) { generic_remote_open(args, from_tty, &board_ops); }

// Designated initializers must follow the order of the fields in target_vector, so a new field has
// to be added at its own place in the list.
target_vector board_vector = {
  .short_name = "board", .long_name = "test board", .doc = "A board for the tests.",
  .target_open = board_open, .target_close = generic_remote_close, .target_attach = nullptr,
  .target_detach = nullptr, .target_resume = nullptr, .target_wait = nullptr,
  .target_fetch_registers = nullptr, .target_store_registers = nullptr,
  .target_prepare_to_store = nullptr, .target_xfer_memory = nullptr,
  .target_files_info = generic_remote_files_info, .target_insert_breakpoint = nullptr,
  .target_remove_breakpoint = nullptr, .target_terminal_init = nullptr,
  .target_terminal_inferior = nullptr, .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours = nullptr, .target_terminal_info = nullptr, .target_kill = nullptr,
  .target_load = nullptr, .target_lookup_symbol = nullptr,
  .target_create_inferior = generic_remote_create_inferior,
  .target_mourn_inferior = generic_remote_mourn, .target_can_run = nullptr,
  .target_notice_signals = nullptr, .target_thread_alive = nullptr, .target_stop = nullptr,
  .stratum = process_stratum, .spare = 0, .has_all_memory = 1, .has_memory = 1,
  .has_stack = 1, .has_registers = 1, .has_execution = 1, .sections_start = nullptr,
  .sections_end = nullptr, .magic = TARGET_VECTOR_MAGIC,
};

TEST_F(RemoteSupportTest, TheGenericOpenParsesItsArgumentsAndTalksOverTheLine)
{
  // The ops are global, so they are cleared first. The cache is then null before the open, and the
  // later check proves that the open made it.
  board_ops = {};
  board_ops.prompt = "=>";
  board_ops.vector = &board_vector;
  board_ops.read_memory = board_reads;
  board_ops.write_memory = board_writes;
  // "9600" and "1" are the speed and debug arguments of an open that is refused. Both settings are
  // put back afterwards, so the next open starts from the usual values.
  int saved_baud = remote_baud_rate;

  interpreter_output o = capture([] { board_open("/dev/null 9600 1 extra words", 0); });
  EXPECT_EQ(o.err, "Unrecognized arguments: `extra words'.\n"
                   "Usage: target board [DEVICE [SPEED [DEBUG]]]\n"
                   "where DEVICE is the name of a device or HOST:PORT\n");
  remote_baud_rate = saved_baud;
  remote_debug = 0;

  int master, slave;
  char name[256];
  // Both ends of the pty belong to this process: the debugger opens the slave by its name while
  // the test plays the board on the master.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  o = capture([&] { board_open(name, 1); });
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, std::string("Remote debugging using `") + name + "'\n");
  ASSERT_NE(sr_line(), nullptr);
  EXPECT_NE(board_ops.cache, nullptr) << "the open made the cache";
  o = capture([] { generic_remote_files_info(&board_vector); });
  EXPECT_EQ(o.out, std::string("\tAttached to ") + name + "\n\tusing the board protocol\n");

  // The answer is queued before the command is run, because "remote status" returns only after it
  // has seen the prompt and nothing else could write it meanwhile.
  ASSERT_EQ(write(master, "ok\r\n=>", 6), 6);
  EXPECT_EQ(run("remote status").err, "");
  EXPECT_EQ(read_from_pty(master, 8), "status\r\x18");
  pollfd more{master, POLLIN, 0};
  EXPECT_EQ(poll(&more, 1, 0), 0) << "nothing after the command";

  o = capture([] { generic_remote_create_inferior("prog", "an argument", nullptr); });
  EXPECT_EQ(o.err, "Can't pass arguments to remote process.\n");
  // Taking the target off the stack calls its close function. This line was opened by the generic
  // code, so the fixture's "line" stays null and TearDown does not close it again.
  capture([] { unpush_target_vector(&board_vector); });
  EXPECT_EQ(sr_line(), nullptr) << "the close closed the line";
  close(master);
  close(slave);
}

}  // namespace
