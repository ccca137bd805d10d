// The pseudo-terminal driver: the screen model on its own, then sessions with the probe.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include "harness/pty.h"

using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------
// The screen model
// ---------------------------------------------------------------------------------------

struct screen_case {
  const char *what;
  // Read as a C string, so a case cannot contain a NUL byte.
  const char *bytes;
  int rows, cols;
  const char *row0, *row1;              // expected rows 0 and 1
  // 0-based, as in the model. With a wrap pending, the cursor still counts as being in the last
  // column.
  int cursor_row, cursor_col;
};

// Each row starts from a blank screen. For example, "1\r\n2\r\n3\r\n4" on 3 rows scrolls once: "1"
// is lost, rows 0 and 1 hold "2" and "3", and the cursor ends after "4" at row 2, column 1. In
// "abcde\bX" on 5 columns the backspace goes from column 4 to 3, so X replaces "d" and not "e".
static const screen_case screen_cases[] = {
  { "plain text",              "abc",                    3, 10, "abc", "", 0, 3 },
  { "CR returns to column 0",  "abc\rX",                 3, 10, "Xbc", "", 0, 1 },
  { "LF keeps the column",     "ab\ncd",                 3, 10, "ab", "  cd", 1, 4 },
  { "BS moves left only",      "ab\b\b\bX",              3, 10, "Xb", "", 0, 1 },
  { "BS space BS erases",      "abc\b \b",               3, 10, "ab", "", 0, 2 },
  { "TAB to the next stop",    "a\tb",                   3, 20, "a       b", "", 0, 9 },
  { "wrap is deferred",        "abcde",                  3, 5,  "abcde", "", 0, 4 },
  { "the next character wraps", "abcdef",                3, 5,  "abcde", "f", 1, 1 },
  { "CR cancels a pending wrap", "abcde\rX",             3, 5,  "Xbcde", "", 0, 1 },
  { "BS from a pending wrap",  "abcde\bX",              3, 5,  "abcXe", "", 0, 4 },
  { "scrolls at the bottom",   "1\r\n2\r\n3\r\n4",       3, 5,  "2", "3", 2, 1 },
  { "cursor moves",            "abcdef\033[3D\033[1CX",  3, 10, "abcdXf", "", 0, 5 },
  { "cursor position H",       "\033[2;3HX",             3, 10, "", "  X", 1, 3 },
  { "cursor up and down",      "\n\nab\033[2AX\033[BY",  3, 10, "  X", "   Y", 1, 4 },
  { "column G",                "abcdef\033[2GZ",         3, 10, "aZcdef", "", 0, 2 },
  { "erase to line end",       "abcdef\033[3D\033[K",    3, 10, "abc", "", 0, 3 },
  { "erase whole line",        "abcdef\033[2K",          3, 10, "", "", 0, 6 },
  { "erase display",           "ab\r\ncd\033[2J",        3, 10, "", "", 1, 2 },
  { "erase below",             "ab\r\ncd\033[1;2H\033[J", 3, 10, "a", "", 0, 1 },
  { "attributes are invisible", "\033[1mbold\033[0m",    3, 10, "bold", "", 0, 4 },
  { "private modes are invisible", "\033[?25lx",         3, 10, "x", "", 0, 1 },
  { "control characters are not shown", "a\001b",        3, 10, "ab", "", 0, 2 },
};

TEST(PtyScreen, PaintsTheSequencesTheEditorAndPagerWrite)
{
  for (const auto &c : screen_cases) {
    pty_screen screen;
    pty_screen_reset(screen, c.rows, c.cols);
    pty_screen_feed(screen, c.bytes);
    // EXPECT and not ASSERT, so one failing case does not hide the later ones; the label tells
    // which case failed.
    EXPECT_EQ(pty_screen_row(screen, 0), c.row0) << c.what;
    EXPECT_EQ(pty_screen_row(screen, 1), c.row1) << c.what;
    EXPECT_EQ(screen.cursor_row, c.cursor_row) << c.what;
    EXPECT_EQ(screen.cursor_col, c.cursor_col) << c.what;
  }
}

TEST(PtyScreen, EscapeSequencesSplitAcrossReadsAndBellsAreCounted)
{
  pty_screen screen;
  pty_screen_reset(screen, 3, 10);
  // The three feeds together make "abcd", ESC [ 2 D, "X" and two bells. The cursor goes from
  // column 4 back to 2, so X replaces "c". If the partial sequence were not kept between feeds,
  // "2" and "D" would show as text.
  pty_screen_feed(screen, "abcd\033[");
  pty_screen_feed(screen, "2");
  pty_screen_feed(screen, "DX\a\a");
  EXPECT_EQ(pty_screen_row(screen, 0), "abXd");
  EXPECT_EQ(screen.bell_count, 2);
  // The two blank rows below are dropped, but the newline that ends the last row used stays.
  EXPECT_EQ(pty_screen_text(screen), "abXd\n");
}

TEST(PtyScreen, ResizeKeepsWhatFits)
{
  pty_screen screen;
  pty_screen_reset(screen, 3, 10);
  pty_screen_feed(screen, "abcdefgh");
  pty_screen_resize(screen, 2, 4);
  EXPECT_EQ(pty_screen_row(screen, 0), "abcd");
  // The cursor was at column 8, which no longer exists in 4 columns, so it is held at the last
  // one.
  EXPECT_EQ(screen.cursor_col, 3);
  EXPECT_EQ(pty_screen_row(screen, 5), "");
}

TEST(PtyKeys, HelpersMakeControlAndMetaKeys)
{
  EXPECT_EQ(pty_ctrl('a'), "\001");
  EXPECT_EQ(pty_ctrl('A'), "\001");
  // The length is given explicitly because a "\0" literal would compare as an empty string.
  EXPECT_EQ(pty_ctrl('@'), std::string(1, '\0'));
  EXPECT_EQ(pty_ctrl('?'), "\177");
  EXPECT_EQ(pty_ctrl('_'), "\037");
  EXPECT_EQ(pty_meta("b"), "\033b");
  // 'b' is 0x62; adding 0x80 gives 0xE2, octal 342.
  EXPECT_EQ(pty_meta_byte('b'), "\342");
}

// ---------------------------------------------------------------------------------------
// Sessions
// ---------------------------------------------------------------------------------------

static pty_options probe_options ()
{
  pty_options options;
  options.argv = { PTY_PROBE };
  // HOME is left out on purpose: with inherit_env false, the environment test relies on the probe
  // finding it unset.
  options.env = { "PROBE_VALUE=42", "TERM=vt100" };
  return options;
}

TEST(PtySession, RunsWithTheGivenEnvironmentAndDirectory)
{
  // A writable array, because mkdtemp replaces the X's in place; afterwards "dir" holds the real
  // name.
  char dir[] = "/tmp/pty_test_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  pty_options options = probe_options();
  options.cwd = dir;
  pty_session session;
  ASSERT_TRUE(pty_start(session, options));
  // The probe prints this after installing its SIGWINCH handler and blocking the signal, so
  // nothing is typed or resized before it is prepared.
  ASSERT_TRUE(pty_expect(session, "ready"));
  pty_type(session, "env PROBE_VALUE\n");
  // The terminal echoes the typed command too, so the expected text includes the "=42" that only
  // the answer can contain.
  EXPECT_TRUE(pty_expect(session, "PROBE_VALUE=42"));
  pty_type(session, "env HOME\n");
  EXPECT_TRUE(pty_expect(session, "HOME unset")) << "the environment is exactly the one given";
  pty_type(session, "cwd\n");
  EXPECT_TRUE(pty_expect(session, std::string("cwd ") + dir));
  pty_type(session, "exit 7\n");
  EXPECT_EQ(pty_wait_exit(session), 7);
  rmdir(dir);
}

TEST(PtySession, ResizeSendsSigwinchAndTheChildSeesTheNewSize)
{
  pty_options options = probe_options();
  // Different from the 24x80 defaults, so the answer shows that the options reached the terminal.
  options.rows = 30;
  options.cols = 100;
  pty_session session;
  ASSERT_TRUE(pty_start(session, options));
  ASSERT_TRUE(pty_expect(session, "ready"));
  pty_type(session, "size\n");
  EXPECT_TRUE(pty_expect(session, "size 30x100"));
  pty_resize(session, 20, 60);
  // No key is typed here: the signal interrupts the probe's ppoll, and the probe reports the new
  // size before waiting again.
  EXPECT_TRUE(pty_expect(session, "winch 20x60"));
  EXPECT_EQ(session.screen.cols, 60);
}

TEST(PtySession, EchoAndTheScreenFollowTheTerminal)
{
  pty_session session;
  ASSERT_TRUE(pty_start(session, probe_options()));
  ASSERT_TRUE(pty_expect(session, "ready"));
  pty_type(session, "hello\n");
  ASSERT_TRUE(pty_expect(session, "what? hello"));
  // pty_expect returns as soon as the text matches, perhaps before the line ending after it has
  // been read. The cursor checks below need that ending painted.
  pty_settle(session);
  // The terminal echoed the typed line on row 1, the answer is on row 2.
  EXPECT_EQ(pty_screen_row(session.screen, 1), "hello");
  EXPECT_EQ(pty_screen_row(session.screen, 2), "what? hello");
  EXPECT_EQ(session.screen.cursor_row, 3);
  EXPECT_EQ(session.screen.cursor_col, 0);
}

TEST(PtySession, ModesCanBeReadWhileAProgramChangesThem)
{
  pty_session session;
  ASSERT_TRUE(pty_start(session, probe_options()));
  ASSERT_TRUE(pty_expect(session, "ready"));
  struct termios modes;
  ASSERT_TRUE(pty_get_modes(session, &modes));
  EXPECT_TRUE(modes.c_lflag & ICANON);
  pty_type(session, "raw\n");
  // Printed after the probe has switched modes, so the modes read next are the raw ones. Waiting
  // for "raw" alone could match the echo of the command.
  ASSERT_TRUE(pty_expect(session, "raw on"));
  ASSERT_TRUE(pty_get_modes(session, &modes));
  EXPECT_FALSE(modes.c_lflag & ICANON);
  EXPECT_FALSE(modes.c_lflag & ECHO);
  // No newline is needed, since the probe's read now returns after one byte. The probe restores
  // the modes before it prints "key 1", so that text also marks when they can be checked again.
  pty_type(session, pty_ctrl('a'));
  EXPECT_TRUE(pty_expect(session, "key 1"));
  ASSERT_TRUE(pty_get_modes(session, &modes));
  EXPECT_TRUE(modes.c_lflag & ICANON);
}

TEST(PtySession, ExitStatusOfSignalsEndOfInputAndFailedExec)
{
  {
    pty_session session;
    ASSERT_TRUE(pty_start(session, probe_options()));
    ASSERT_TRUE(pty_expect(session, "ready"));
    // The probe resets the signal to its default action and raises it, so it dies by the signal:
    // 128 + 15 = 143.
    pty_type(session, "kill 15\n");
    EXPECT_EQ(pty_wait_exit(session), 128 + SIGTERM);
  }
  {
    pty_session session;
    ASSERT_TRUE(pty_start(session, probe_options()));
    ASSERT_TRUE(pty_expect(session, "ready"));
    // This gives end of file only at the start of a line; after other typed characters it would
    // just hand those to the reader.
    pty_type(session, pty_ctrl('d'));        // the terminal's end of file: read gives 0
    EXPECT_EQ(pty_wait_exit(session), 3);
  }
  {
    pty_options options;
    options.argv = { "/nonexistent/program" };
    pty_session session;
    // Starting succeeds even though the program does not exist: the exec fails in the child, and
    // shows only as its exit status and message.
    ASSERT_TRUE(pty_start(session, options));
    EXPECT_EQ(pty_wait_exit(session), 127);
    EXPECT_NE(session.output.find("exec failed: /nonexistent/program"), std::string::npos);
  }
}

TEST(PtySession, ExpectTimesOutAndKeepsItsPlace)
{
  pty_session session;
  ASSERT_TRUE(pty_start(session, probe_options()));
  ASSERT_TRUE(pty_expect(session, "ready"));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(pty_expect(session, "never written", 300ms));
  // Only a lower bound is checked, so a slow machine cannot make this fail.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  pty_type(session, "one\n");
  EXPECT_TRUE(pty_expect(session, "what? one"));
  // "ready" is still in session.output, but before the point that the earlier matches moved
  // forward.
  EXPECT_FALSE(pty_expect(session, "ready", 100ms)) << "text before the point is not matched again";
  // SIGKILL cannot be caught or blocked, so the status is certain: 128 + 9 = 137.
  pty_signal(session, SIGKILL);
  EXPECT_EQ(pty_wait_exit(session), 128 + SIGKILL);
}
