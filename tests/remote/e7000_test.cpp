// The e7000 target inside the whole debugger, against the fake emulator of tests/peers
// (our simulator core behind the emulator's dialogue) on a pseudo-terminal, a local TCP
// port and the PC board's shared memory; the board's kind of line on its own; the
// argument forms; secret words in what is recorded, also with vorn itself at a terminal.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/commands.h"
#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "core/cli.h"
#include "harness/pty.h"
#include "infrun/target.h"
#include "remote/e7000.h"
#include "remote/serial.h"

namespace {

const std::string fixtures = VORN_FIXTURE_DIR;

std::string read_file (const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

size_t count_of (const std::string &text, const std::string &what)
{
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
    ++n;
  return n;
}

// A fake emulator as a child process; "where" is what it printed (the device).
struct fake_e7000 {
  pid_t pid = -1;
  std::string where;

  bool start (const std::vector<std::string> &args)
  {
    int out[2];
    if (pipe(out) != 0)
      return false;
    pid = fork();
    if (pid == 0)
      {
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char *> argv;
        std::string program = FAKE_E7000;
        argv.push_back(program.data());
        std::vector<std::string> copy = args;
        for (std::string &a : copy)
          argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
      }
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
      where += c;
    close(out[0]);
    return !where.empty();
  }

  ~fake_e7000 ()
  {
    if (pid > 0)
      {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }
};

class E7000Test : public InterpreterTest {
protected:
  std::string log_path;

  void SetUp () override
  {
    InterpreterTest::SetUp();
    install_signal_handler(SIGINT, on_interrupt_signal);
    log_path = write_file("fake.log", "");
  }
  void TearDown () override
  {
    run("delete");
    run("set usehardbreakpoints 0");
    if (std::strcmp(active_target.short_name, "e7000") == 0)
      run("detach");
    run("target exec");
    unsetenv("VORN_E7000PC_MEMORY");
    quit_requested = 0;
    InterpreterTest::TearDown();
  }

  // A command as typed at a terminal.
  interpreter_output typed (const std::string &line)
  {
    return capture([&] { execute_command_line(line.c_str(), 1); });
  }

  std::string received ()
  {
    return read_file(log_path);
  }
};

// ---- The arguments ------------------------------------------------------------------

TEST_F(E7000Test, OpenArgumentForms)
{
  struct { const char *args; const char *device; int speed, network, named_tcp, pc; } cases[] = {
    {"/dev/ttyS0 19200", "/dev/ttyS0", 19200, 0, 0, 0},
    {"/dev/ttyS0", "/dev/ttyS0", 0, 0, 0, 0},
    {"host:4000", "host:4000", 0, 1, 0, 0},
    {"tcp_remote host:4000", "host:4000", 0, 0, 1, 0},
    {"PC", "pc", 0, 0, 0, 1},
    {"pC", "pc", 0, 0, 0, 1},
    {"pcx", "pcx", 0, 0, 0, 0},
  };
  for (const auto &c : cases)
    {
      e7000_open_words words;
      capture([&] { e7000_parse_open_args(c.args, &words); });
      EXPECT_EQ(words.device, c.device) << c.args;
      EXPECT_EQ(words.speed, c.speed) << c.args;
      EXPECT_EQ(words.network, c.network) << c.args;
      EXPECT_EQ(words.named_tcp, c.named_tcp) << c.args;
      EXPECT_EQ(words.pc_board, c.pc) << c.args;
    }
  interpreter_output bad = run("target e7000");
  EXPECT_NE(bad.err.find("Bad arguments.  Usage:\ttarget e7000 <device> <speed>\n"
                         "or \t\ttarget e7000 <host>[:<port>]\n"), std::string::npos) << bad.err;
  // A device name far beyond any fixed buffer is passed on whole.
  std::string long_name = "/nonexistent/" + std::string(300, 'x');
  interpreter_output missing = run("target e7000 " + long_name);
  EXPECT_NE(missing.err.find(long_name + ": No such file or directory."), std::string::npos);
}

// ---- A session on a pseudo-terminal --------------------------------------------------

TEST_F(E7000Test, SessionOnPseudoTerminal)
{
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--pty", "--log", log_path}));
  run("exec-file " + fixtures + "/breaks-be.coff");
  run("symbol-file " + fixtures + "/breaks-be.coff");
  interpreter_output opened = typed("target e7000 " + fake.where + " 19200");
  EXPECT_NE(opened.out.find("[waiting for e7000...]\n"), std::string::npos) << opened.out;
  EXPECT_NE(opened.out.find("Remote target e7000 connected to " + fake.where + "\n"),
            std::string::npos) << opened.out << opened.err;
  EXPECT_NE(opened.out.find("#0  0x0 in ?? ()"), std::string::npos) << opened.out;
  EXPECT_NE(received().find("\r\rb -\r"), std::string::npos);
  // The line runs at the speed asked for.
  int slave = open(fake.where.c_str(), O_RDWR | O_NOCTTY);
  termios modes;
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  EXPECT_EQ(cfgetospeed(&modes), B19200);
  close(slave);

  interpreter_output load = run("load");
  EXPECT_EQ(load.err, "");
  EXPECT_NE(received().find("IL ;S:FK\r"), std::string::npos);
  EXPECT_NE(received().find("S70500000000FA\r\032"), std::string::npos);
  interpreter_output brk = run("break main");
  EXPECT_EQ(brk.err, "");
  interpreter_output go = run("run");
  EXPECT_NE(go.out.find(", main () at breaks.c:"), std::string::npos) << go.out << go.err;
  EXPECT_NE(received().find("G\r"), std::string::npos);
  interpreter_output pc = run("info registers pc");
  interpreter_output step = run("stepi");
  EXPECT_EQ(step.err.find("Timeout"), std::string::npos) << step.err;
  EXPECT_NE(received().find("S\r"), std::string::npos);
  EXPECT_NE(run("info registers pc").out, pc.out);

  // Memory: reads of longs and dumps give the bytes the load wrote.
  interpreter_output words = run("x/2xw main");
  interpreter_output bytes = run("p/x *(unsigned char (*)[20]) main");
  EXPECT_NE(received().find(";l\r"), std::string::npos);
  EXPECT_NE(received().find("d "), std::string::npos);
  EXPECT_EQ(words.err, "");
  EXPECT_EQ(bytes.err, "");
  interpreter_output unreadable = run("x/x 0xf0000000");
  EXPECT_NE(unreadable.err.find("Cannot access memory at address 0xf0000000"), std::string::npos)
    << unreadable.err;

  // 10 bytes at a multiple of 4: two long commands and two byte commands.
  std::string before = received();
  const uint8_t letters[] = "ABCDEFGHI";
  interpreter_output ten = capture([&] { write_memory_or_error(0x20000, letters, 10); });
  EXPECT_EQ(ten.err, "");
  std::string sent = received().substr(before.size());
  EXPECT_EQ(count_of(sent, ";l\r"), 2u) << sent;
  EXPECT_NE(sent.find("m 20000 41424344;l\r"), std::string::npos) << sent;
  EXPECT_NE(sent.find("m 20008 49\r"), std::string::npos) << sent;
  EXPECT_NE(sent.find("m 20009 0\r"), std::string::npos) << sent;
  interpreter_output text = run("x/s 0x20000");
  EXPECT_NE(text.out.find("\"ABCDEFGHI\""), std::string::npos) << text.out << text.err;

  // 300 bytes: S-records of 128, 128 and 44 data bytes.
  before = received();
  const uint8_t zeros[300] = {};
  interpreter_output many = capture([&] { write_memory_or_error(0x30000, zeros, 300); });
  EXPECT_EQ(many.err, "");
  sent = received().substr(before.size());
  EXPECT_NE(sent.find("S2840300000000"), std::string::npos) << sent.substr(0, 80);
  EXPECT_NE(sent.find("S284030080"), std::string::npos);
  EXPECT_NE(sent.find("S230030100"), std::string::npos);

  // The emulator's own command shows its answer; drain shows codes.
  interpreter_output answer = run("e7000 r");
  EXPECT_NE(answer.out.find("PC="), std::string::npos) << answer.out;
  interpreter_output drained = run("drain");
  EXPECT_NE(drained.out.find("<3a>"), std::string::npos) << drained.out;

  // Hardware breakpoints: five channels, the sixth fails naming 5.
  run("delete");
  run("set usehardbreakpoints 1");
  for (const char *f : {"main", "twice", "add_to_total", "*main+2", "*main+4", "*main+6"})
    run(std::string("break ") + f);
  interpreter_output six = run("continue");
  EXPECT_NE(six.err.find("Too many breakpoints ( > 5) for the E7000"), std::string::npos)
    << six.out << six.err;
  EXPECT_NE(received().find("BC5 A="), std::string::npos);
}

TEST_F(E7000Test, Sh3DisplayFillsItsRegisters)
{
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--pty", "--sh3"}));
  run("set architecture sh3");
  run("target e7000 " + fake.where);
  run("set $ssr = 0x1234");
  run("set $r0_bank1 = 0x55");   // written through ".R%d" to the emulator
  run("flushregs");
  EXPECT_NE(run("p/x $ssr").out.find(" = 0x1234\n"), std::string::npos);
  run("set architecture auto");
}

// ---- ftp ----------------------------------------------------------------------------

TEST_F(E7000Test, FtpDialogueKeepsThePasswordOutOfRecords)
{
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--pty", "--log", log_path}));
  std::string session_log = write_file("session.log", "");
  run("set remotelogfile " + session_log);
  run("target e7000 " + fake.where);
  interpreter_output login = typed("ftplogin m u secret d");
  EXPECT_EQ(login.out.find("secret"), std::string::npos);
  run("ftpload f");
  std::string seen = received();
  EXPECT_NE(seen.find("ftp m\ru\rsecret\rcd d\rll 0;s:f\rbye\r"), std::string::npos) << seen;
  run("detach");
  run("set remotelogfile");
  std::string logged = read_file(session_log);
  EXPECT_NE(logged.find("ftplogin m u ******** d"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
  EXPECT_EQ(mask_secret_words("  ftplogin a b pass d"), "  ftplogin a b ******** d");
  EXPECT_EQ(mask_secret_words("ftplogin a b"), "ftplogin a b");
  EXPECT_EQ(mask_secret_words("echo a b pass"), "echo a b pass");
}

// vorn itself at a pseudo-terminal, typed at as a user would, with the fake on another:
// the password reaches the emulator, but the history list, the history file saved at the
// exit and the session log hold the masked line and never the password.
TEST(E7000TerminalTest, FtpPasswordStaysOutOfHistoryFileAndSessionLog)
{
  char dir[] = "/tmp/e7000_terminal_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string home = dir;
  struct removed_at_end {
    std::string path;
    ~removed_at_end () { std::filesystem::remove_all(path); }
  } tidy{home};
  const std::string seen_path = home + "/fake.log", history_path = home + "/history",
                    log_path = home + "/session.log";
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--pty", "--log", seen_path}));
  pty_options options;
  options.argv = { VORN_PROGRAM, "--nw", "-nx", "-q" };
  options.env = { "HOME=" + home, "TERM=vt100" };
  options.cwd = home;
  pty_session vorn;
  ASSERT_TRUE(pty_start(vorn, options));
  const std::string prompt = "(vorn) ";
  ASSERT_TRUE(pty_expect(vorn, prompt)) << pty_unconsumed(vorn);
  // Types "line" and returns what the terminal showed up to the next prompt.
  auto type_line = [&] (const std::string &line) {
    size_t start = vorn.consumed;
    pty_type(vorn, line + "\r");
    EXPECT_TRUE(pty_expect(vorn, prompt, std::chrono::seconds(30)))
      << line << "\n" << pty_unconsumed(vorn);
    return vorn.output.substr(start, vorn.consumed - start);
  };
  type_line("set history save on");
  type_line("set history filename " + history_path);
  type_line("set remotelogfile " + log_path);
  std::string opened = type_line("target e7000 " + fake.where);
  EXPECT_NE(opened.find("Remote target e7000 connected to " + fake.where), std::string::npos)
    << opened;
  type_line("ftplogin m u secret d");
  std::string loaded = type_line("ftpload f");
  EXPECT_EQ(loaded.find("rror"), std::string::npos) << loaded;   // "Error ...", "... error"
  // A print-only expansion is recorded as expanded, not run: masked as well.
  type_line("set history expansion on");
  std::string shown = type_line("ftplogin m u secret !$:p");
  EXPECT_NE(shown.find("ftplogin m u secret on\r\n"), std::string::npos) << shown;
  std::string listed = type_line("show commands");
  EXPECT_NE(listed.find("ftplogin m u ******** d\r\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("ftplogin m u ******** on\r\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("secret"), std::string::npos) << listed;
  pty_type(vorn, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(vorn), 0) << pty_unconsumed(vorn);

  EXPECT_NE(read_file(seen_path).find("ftp m\ru\rsecret\rcd d\rll 0;s:f\rbye\r"),
            std::string::npos) << read_file(seen_path);
  std::string history = read_file(history_path);
  EXPECT_NE(history.find("\nftplogin m u ******** d\nftpload f\n"), std::string::npos) << history;
  EXPECT_NE(history.find("\nftplogin m u ******** on\n"), std::string::npos) << history;
  EXPECT_EQ(history.find("secret"), std::string::npos) << history;
  std::string logged = read_file(log_path);
  EXPECT_NE(logged.find("ftplogin m u ******** d"), std::string::npos) << logged;
  EXPECT_EQ(logged.find("secret"), std::string::npos) << logged;
}

// ---- A silent emulator --------------------------------------------------------------

TEST_F(E7000Test, SilentEmulatorGivesUp)
{
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--pty", "--silent"}));
  interpreter_output opened = typed("target e7000 " + fake.where);
  EXPECT_EQ(count_of(opened.out, "[waiting for e7000...]\n"), 20u);
  EXPECT_NE(opened.err.find("Giving up after 20 tries...\n"), std::string::npos) << opened.err;
  EXPECT_NE(opened.err.find("Couldn't establish connection to remote target\n"
                          "Unable to syncronize with target."), std::string::npos) << opened.err;
  // The target stays pushed.
  EXPECT_STREQ(active_target.short_name, "e7000");
}

// ---- TCP and the fast load ----------------------------------------------------------

TEST_F(E7000Test, FastLoadOverTcp)
{
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--tcp", "--log", log_path}));
  run("file " + fixtures + "/breaks-be.coff");
  run("target e7000 " + fake.where);
  interpreter_output load = run("load");
  EXPECT_NE(load.out.find("[Loading section .text at 0x1000"), std::string::npos) << load.out << load.err;
  EXPECT_NE(load.out.find("[Starting "), std::string::npos) << load.out;
  EXPECT_NE(received().find("mw\rDT"), std::string::npos);
  EXPECT_NE(received().find("ED"), std::string::npos);
  // Small writes on the network go as "m" commands even when long.
  const uint8_t zeros[20] = {};
  capture([&] { write_memory_or_error(0x30000, zeros, 20); });
  EXPECT_EQ(received().find("IL ;S:FK"), std::string::npos);
  EXPECT_NE(run("load -q -nos").err, "-");
  EXPECT_NE(run("load -bogus").err.find("unknown option `-bogus'"), std::string::npos);
  run("break main");
  interpreter_output go = run("run");
  EXPECT_NE(go.out.find(", main () at breaks.c:"), std::string::npos) << go.out << go.err;
  // The fake going away is an error at once, not a time-out.
  kill(fake.pid, SIGKILL);
  waitpid(fake.pid, nullptr, 0);
  fake.pid = -1;
  interpreter_output gone = run("e7000 r");
  EXPECT_NE(gone.err.find("Serial communication error"), std::string::npos) << gone.err;
}

// ---- The PC board -------------------------------------------------------------------

class PcBoardTest : public E7000Test {
protected:
  std::string memory_path;
  volatile uint8_t *memory = nullptr;

  void SetUp () override
  {
    E7000Test::SetUp();
    memory_path = write_file("board", "");
    ASSERT_EQ(truncate(memory_path.c_str(), 0x10000), 0);
    setenv("VORN_E7000PC_MEMORY", memory_path.c_str(), 1);
  }
};

TEST_F(PcBoardTest, NoBoardGivesTheLongError)
{
  unsetenv("VORN_E7000PC_MEMORY");
  interpreter_output opened = run("target e7000 pc");
  EXPECT_NE(opened.err.find("VORN cannot connect to the E7000 PC board, check that it is installed\n"),
            std::string::npos) << opened.err;
}

TEST_F(PcBoardTest, SessionOverTheBoard)
{
  fake_e7000 fake;
  ASSERT_TRUE(fake.start({"--board", memory_path, "--window", "22", "--log", log_path}));
  run("file " + fixtures + "/breaks-be.coff");
  interpreter_output opened = typed("target e7000 PC");
  EXPECT_NE(opened.out.find("\nConnected to the E7000PC at address 0xd8000\n"), std::string::npos)
    << opened.out << opened.err;
  EXPECT_NE(opened.out.find("Remote target e7000 connected to pc"), std::string::npos);
  EXPECT_EQ(run("load").err, "");
  EXPECT_EQ(received().find("IL ;S:FK"), std::string::npos);  // the board takes "m" writes
  run("break main");
  interpreter_output go = run("run");
  EXPECT_NE(go.out.find(", main () at breaks.c:"), std::string::npos) << go.out << go.err;
  EXPECT_EQ(run("stepi").err.find("Timeout"), std::string::npos);
}

// The board's layout seen from the emulator's side, without an emulator.
TEST_F(PcBoardTest, FramesAndProbe)
{
  int f = open(memory_path.c_str(), O_RDWR);
  void *m = mmap(nullptr, 0x10000, PROT_READ | PROT_WRITE, MAP_SHARED, f, 0);
  close(f);
  ASSERT_NE(m, MAP_FAILED);
  auto *b = static_cast<volatile uint8_t *>(m);
  auto word = [&] (uint32_t at) { return b[at] | b[at + 1] << 8; };
  auto set = [&] (uint32_t at, int v) { b[at] = v & 0xFF; b[at + 1] = (v >> 8) & 0xFF; };
  constexpr uint32_t w22 = 0x8000;
  set(w22 + 0x300C, 0xAAB6);

  // Switched off: the signature matches but the status's low bits are 0.
  set(w22 + 0x300E, 0x10);
  interpreter_output off = capture([] { serial_line_open("pc"); });
  EXPECT_NE(off.err.find("The E7000 PC board is working, but the E7000 is turned off."),
            std::string::npos) << off.err;

  set(w22 + 0x300E, 0x11);
  serial_line *line = nullptr;
  interpreter_output on = capture([&] { line = serial_line_open("pc"); });
  ASSERT_NE(line, nullptr) << on.err;
  EXPECT_EQ(on.out, "\nConnected to the E7000PC at address 0xd8000\n");
  EXPECT_EQ(word(w22 + 0x300C), 1);
  EXPECT_EQ(word(w22 + 0x300A), 1);

  // "G\r" travels swapped.
  ASSERT_EQ(serial_line_write(line, "G\r", 2), 0);
  EXPECT_EQ(word(w22 + 0x2000), 0x4349);
  EXPECT_EQ(word(w22 + 0x2002), 2);
  EXPECT_EQ(b[w22 + 0x2008], '\r');
  EXPECT_EQ(b[w22 + 0x2009], 'G');
  EXPECT_EQ(word(w22 + 0x3000), 1);
  EXPECT_EQ(word(w22 + 0x3008), 1);

  // A stuck mailbox gives way to Ctrl-C.
  quit_requested = 1;
  interpreter_output stuck = capture([&] { serial_line_write(line, "x", 1); });
  EXPECT_TRUE(stuck.unwound);
  EXPECT_NE(stuck.err.find("Quit"), std::string::npos);
  set(w22 + 0x3000, 0);

  // A long write goes as several frames, each within the buffer.
  std::thread taker([&] {
    for (int frames = 0; frames < 3;)
      if (word(w22 + 0x3000) & 1)
        {
          EXPECT_LE(word(w22 + 0x2002), 1000 - 9);
          set(w22 + 0x3000, 0);
          ++frames;
        }
  });
  std::string big(2500, 'a');
  EXPECT_EQ(serial_line_write(line, big.data(), big.size()), 0);
  taker.join();

  // A received frame of 3 bytes comes out unswapped; a 0 byte is skipped.
  // "ab" and a 0, swapped; the fourth byte lies beyond the length and is never taken.
  const char frame[] = {'b', 'a', 'x', 0};
  for (int i = 0; i < 4; ++i)
    b[w22 + 0x2408 + i] = static_cast<uint8_t>(frame[i]);
  set(w22 + 0x2402, 3);
  set(w22 + 0x3002, 1);
  EXPECT_EQ(serial_line_read_char(line, 0), 'a');
  EXPECT_EQ(serial_line_read_char(line, 0), 'b');
  EXPECT_EQ(serial_line_read_char(line, 0), SERIAL_TIMEOUT);
  EXPECT_EQ(word(w22 + 0x3002), 0);

  // A length beyond the buffer is a read error, never copied.
  set(w22 + 0x2402, 5000);
  set(w22 + 0x3002, 1);
  EXPECT_EQ(serial_line_read_char(line, 0), SERIAL_ERROR);
  serial_line_close(line, 1);
  munmap(m, 0x10000);
}

}  // namespace
