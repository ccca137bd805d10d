// tests/harness/pty.h: a pseudo-terminal driver for tests.
//
// Runs a program on the slave side of a pseudo-terminal (forkpty), so that the program
// sees a real terminal on its standard input, output and error: raw modes, the window
// size, job-control signals and SIGWINCH all behave as at a person's terminal.  The test
// holds the master side: it types keys, reads what the program writes (with time-outs,
// never blocking forever), keeps a small model of the screen that output paints, changes
// the window size, and waits for the program's exit status.
//
// Divisions: the session record; starting and ending; typing; reading; the screen model.
//
// The screen model understands the subset of VT100/ANSI that the line editor and the
// pager write: printable characters with deferred wrap at the right margin, CR, LF, BS,
// TAB, BEL (counted), and the CSI sequences for cursor movement (A B C D G H f d),
// erase in line (K) and erase in display (J).  Other CSI sequences and attributes (m) are
// read and ignored, so they never show as text.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------
// The screen model
// ---------------------------------------------------------------------------------------

struct pty_screen {
  int rows = 24;                        // size of the screen in character cells
  int cols = 80;
  std::vector<std::string> cells;       // one string of "cols" characters per row
  int cursor_row = 0;                   // 0-based cursor position
  int cursor_col = 0;
  bool wrap_pending = false;            // a character was written in the last column
  int bell_count = 0;                   // BEL characters seen so far
  std::string pending_escape;           // an escape sequence split across two reads
};

// Makes a blank screen of the given size with the cursor at the top left.
void pty_screen_reset (pty_screen &screen, int rows, int cols);

// Changes the size, keeping what fits (as a terminal does on a resize).
void pty_screen_resize (pty_screen &screen, int rows, int cols);

// Paints "bytes" on the screen.
void pty_screen_feed (pty_screen &screen, std::string_view bytes);

// Row "row" as text with trailing blanks removed ("" for a row outside the screen).
std::string pty_screen_row (const pty_screen &screen, int row);

// Every row joined by newlines, trailing blank rows dropped: handy in failure messages.
std::string pty_screen_text (const pty_screen &screen);

// ---------------------------------------------------------------------------------------
// The session
// ---------------------------------------------------------------------------------------

struct pty_options {
  std::vector<std::string> argv;        // program and arguments; argv[0] is run by path
  std::vector<std::string> env;         // "NAME=value" entries: the child's whole environment
  bool inherit_env = false;             // when true, "env" is added to the parent's environment
  std::string cwd;                      // working directory of the child ("" = inherit)
  int rows = 24;                        // initial window size
  int cols = 80;
};

struct pty_session {
  int master_fd = -1;                   // our side of the pseudo-terminal
  pid_t pid = -1;                       // the child, -1 once reaped
  int exit_status = -1;                 // raw wait status once reaped
  std::string output;                   // every byte the child wrote, in order
  size_t consumed = 0;                  // how much of "output" pty_expect has passed over
  pty_screen screen;                    // what the output painted
  bool eof = false;                     // the slave side was closed (child gone)

  pty_session () = default;
  pty_session (const pty_session &) = delete;
  pty_session &operator= (const pty_session &) = delete;
  ~pty_session ();                      // kills (SIGKILL) and reaps a child still running
};

// Starts "options.argv" on a new pseudo-terminal.  Returns false (with "error" set) when
// the terminal or the process cannot be made; a program that cannot be executed makes the
// child exit with status 127 after writing "exec failed: ..." to the terminal.
bool pty_start (pty_session &session, const pty_options &options, std::string *error = nullptr);

// Sets the window size (the child gets SIGWINCH) and resizes the screen model.
void pty_resize (pty_session &session, int rows, int cols);

// Reads the terminal's current modes (on Linux the two sides share one set of modes), so
// that a test can check that a program put back ICANON, ECHO and the rest.  False when the
// modes cannot be read.
bool pty_get_modes (const pty_session &session, struct termios *modes);

// Sends a signal to the child's process group (as the terminal's keys would).
void pty_signal (pty_session &session, int signal_number);

// Waits up to "timeout" for the child to exit and reaps it.  Returns the exit code for a
// normal exit, 128 + the signal number for a child killed by a signal, -1 on time-out.
// Output written before the exit is read first, so it is in "output" afterwards.
int pty_wait_exit (pty_session &session, std::chrono::milliseconds timeout = std::chrono::seconds(10));

// ---------------------------------------------------------------------------------------
// Typing
// ---------------------------------------------------------------------------------------

// Writes "keys" to the terminal as typed input (all of it, retrying short writes).
void pty_type (pty_session &session, std::string_view keys);

// Key helpers: pty_ctrl('a') is C-a (byte 1), pty_ctrl('?') is DEL, pty_ctrl('@') NUL;
// pty_meta("b") is ESC b; pty_meta_byte('b') is 'b' + 128 (a meta key with the eighth bit).
std::string pty_ctrl (char key);
std::string pty_meta (std::string_view keys);
std::string pty_meta_byte (char key);
inline constexpr std::string_view pty_key_up = "\033[A";
inline constexpr std::string_view pty_key_down = "\033[B";
inline constexpr std::string_view pty_key_right = "\033[C";
inline constexpr std::string_view pty_key_left = "\033[D";

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------

// Reads whatever is available within "timeout" (returning at the first read that brings
// something, or at the time-out); feeds the screen model.  Returns the bytes read.
std::string pty_read (pty_session &session, std::chrono::milliseconds timeout);

// Reads until "text" appears in the output after the point the previous pty_expect
// reached, or the time-out passes.  On success the point moves past "text" and the result
// is true.  On failure the result is false and the point stays.
bool pty_expect (pty_session &session, std::string_view text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Reads until the output has been quiet for "quiet" (or "timeout" passed): use it after
// typing keys whose effect writes no recognisable text.
void pty_settle (pty_session &session, std::chrono::milliseconds quiet = std::chrono::milliseconds(150),
                 std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Reads until the screen row "row" (trailing blanks removed) equals "text", or the time-out.
bool pty_expect_row (pty_session &session, int row, std::string_view text,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The output since the previous pty_expect point (what is still to be matched).
std::string pty_unconsumed (const pty_session &session);
