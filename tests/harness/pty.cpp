// tests/harness/pty.cpp: the pseudo-terminal driver for tests (see pty.h).
//
// Divisions: the screen model; starting and ending; typing; reading.
#include "harness/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Runs a program on a pseudo-terminal, types at it and keeps its output in two forms: raw bytes in
// session.output and a grid of cells in session.screen. pty_start() forks the child and fills in
// the session. From then on pty_read() alone takes bytes from the master and feeds both forms; the
// calls that wait, and typing when the terminal is full, go through it. pty_expect() searches the
// bytes from session.consumed on, while pty_expect_row() looks at the present screen. The
// destructor kills and reaps a child that is still held.
extern char **environ;

using clock_type = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// The screen model
// ---------------------------------------------------------------------------------------

void pty_screen_reset (pty_screen &screen, int rows, int cols)
{
  // At least one cell is kept, so that the cursor position is a valid index even for a size of 0
  // by 0.
  screen.rows = std::max(rows, 1);
  screen.cols = std::max(cols, 1);
  screen.cells.assign(screen.rows, std::string(screen.cols, ' '));
  screen.cursor_row = 0;
  screen.cursor_col = 0;
  screen.wrap_pending = false;
  screen.pending_escape.clear();
}

void pty_screen_resize (pty_screen &screen, int rows, int cols)
{
  rows = std::max(rows, 1);
  cols = std::max(cols, 1);
  // Rows are cut or added at the bottom and columns at the right; text is not wrapped anew. Going
  // from 24 rows to 10 keeps rows 0 to 9 and moves a cursor in row 20 to row 9.
  screen.cells.resize(rows, std::string(cols, ' '));
  for (auto &row : screen.cells)
    row.resize(cols, ' ');
  screen.rows = rows;
  screen.cols = cols;
  screen.cursor_row = std::min(screen.cursor_row, rows - 1);
  screen.cursor_col = std::min(screen.cursor_col, cols - 1);
  screen.wrap_pending = false;
}

// Moves the cursor down one row, scrolling the screen up at the bottom.
static void screen_line_feed (pty_screen &s)
{
  if (s.cursor_row + 1 < s.rows) {
    s.cursor_row++;
    return;
  }
  // Dropping the top row and adding a blank one keeps the number of rows equal to s.rows; the
  // cursor stays in the last row.
  s.cells.erase(s.cells.begin());
  s.cells.push_back(std::string(s.cols, ' '));
}

// Wrapping is put off until the next printable character. With 80 columns the 80th character lands
// in column 79 and only sets wrap_pending; the 81st goes to column 0 of the next row. Wrapping at
// once would scroll the screen as soon as the bottom row was full.
static void screen_put (pty_screen &s, char c)
{
  if (s.wrap_pending) {
    s.cursor_col = 0;
    screen_line_feed(s);
    s.wrap_pending = false;
  }
  s.cells[s.cursor_row][s.cursor_col] = c;
  if (s.cursor_col + 1 < s.cols)
    s.cursor_col++;
  else
    s.wrap_pending = true;
}

// A parameter that is absent, left empty (stored as -1) or 0 gives the fallback. ESC[;5H has the
// parameters -1 and 5, so the cursor goes to row 0, column 4.
static int csi_param (const std::vector<int> &params, size_t index, int fallback)
{
  if (index >= params.size() || params[index] <= 0)
    return fallback;
  return params[index];
}

// Carries out one complete CSI sequence: "params" are the numbers, "final" its last byte.
static void screen_csi (pty_screen &s, const std::vector<int> &params, bool private_mode, char final)
{
  if (private_mode)
    return;                             // mode switches (?25h and the like) change no cells
  int n = csi_param(params, 0, 1);
  switch (final) {
  case 'A': s.cursor_row = std::max(0, s.cursor_row - n); break;
  case 'B': s.cursor_row = std::min(s.rows - 1, s.cursor_row + n); break;
  case 'C': s.cursor_col = std::min(s.cols - 1, s.cursor_col + n); break;
  case 'D': s.cursor_col = std::max(0, s.cursor_col - n); break;
  case 'G': s.cursor_col = std::clamp(n - 1, 0, s.cols - 1); break;
  case 'd': s.cursor_row = std::clamp(n - 1, 0, s.rows - 1); break;
  case 'H':
  case 'f':
    // Positions arrive counted from 1 and are clamped to the grid: ESC[99;99H on 24 by 80 ends in
    // row 23, column 79.
    s.cursor_row = std::clamp(csi_param(params, 0, 1) - 1, 0, s.rows - 1);
    s.cursor_col = std::clamp(csi_param(params, 1, 1) - 1, 0, s.cols - 1);
    break;
  case 'K': {
    // Mode 0, also the default, clears from the cursor to the end of the row, and mode 1 from the
    // start up to and including the cursor's cell. The cursor does not move.
    int mode = params.empty() ? 0 : params[0];
    auto &row = s.cells[s.cursor_row];
    if (mode == 0)
      std::fill(row.begin() + s.cursor_col, row.end(), ' ');
    else if (mode == 1)
      std::fill(row.begin(), row.begin() + s.cursor_col + 1, ' ');
    else
      std::fill(row.begin(), row.end(), ' ');
    break;
  }
  case 'J': {
    // The modes are those of K carried over to the whole screen: the cursor's row is cleared in
    // part, the rows below (0) or above (1) entirely.
    int mode = params.empty() ? 0 : params[0];
    if (mode == 0) {
      std::fill(s.cells[s.cursor_row].begin() + s.cursor_col, s.cells[s.cursor_row].end(), ' ');
      for (int r = s.cursor_row + 1; r < s.rows; r++)
        s.cells[r].assign(s.cols, ' ');
    } else if (mode == 1) {
      for (int r = 0; r < s.cursor_row; r++)
        s.cells[r].assign(s.cols, ' ');
      std::fill(s.cells[s.cursor_row].begin(), s.cells[s.cursor_row].begin() + s.cursor_col + 1, ' ');
    } else {
      for (auto &row : s.cells)
        row.assign(s.cols, ' ');
    }
    break;
  }
  default:
    return;                             // attributes (m) and anything else: no visible effect
  }
  // After a cursor move the next character belongs at the new place, so a pending wrap is dropped.
  // The default case returns earlier, so a colour change after the last column keeps it.
  s.wrap_pending = false;
}

// Tries to take one escape sequence from the start of "text" (which begins with ESC).
// Returns the number of bytes it spans, or 0 when the sequence is not complete yet.
static size_t screen_escape (pty_screen &s, std::string_view text)
{
  if (text.size() < 2)
    return 0;
  if (text[1] != '[')
    return 2;                           // ESC x: two-byte sequences are ignored
  std::vector<int> params;
  bool private_mode = false;
  // The value -1 marks a parameter without digits, which keeps it apart from a typed 0.
  int value = -1;
  for (size_t i = 2; i < text.size(); i++) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      // The first digit replaces the -1 and later ones shift it up: "25" gives 2, then 25.
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';') {
      params.push_back(value);
      value = -1;
    } else if (c == '?' || c == '>' || c == '=') {
      private_mode = true;
    } else if (c >= 0x40 && c <= 0x7e) {
      // The final byte also closes the last parameter. ESC[K leaves the list empty, ESC[2K gives
      // 2, and ESC[5;H gives 5 and -1.
      if (value >= 0 || !params.empty())
        params.push_back(value);
      screen_csi(s, params, private_mode, c);
      return i + 1;
    }
  }
  // Nothing has been applied to the screen at this point, so the caller can parse the same bytes
  // again from the start once more have arrived.
  return 0;
}

void pty_screen_feed (pty_screen &s, std::string_view bytes)
{
  // The unfinished rest of the last call goes in front, so a sequence split between two reads,
  // such as ESC[2 and then J, is seen whole.
  std::string text = s.pending_escape + std::string(bytes);
  s.pending_escape.clear();
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\033') {
      size_t n = screen_escape(s, std::string_view(text).substr(i));
      if (n == 0) {
        s.pending_escape = text.substr(i);
        return;
      }
      i += n;
      continue;
    }
    i++;
    switch (c) {
    case '\r': s.cursor_col = 0; s.wrap_pending = false; break;
    // The column is kept; going back to column 0 takes a separate carriage return.
    case '\n': screen_line_feed(s); s.wrap_pending = false; break;
    case '\b':
      if (s.cursor_col > 0)
        s.cursor_col--;             // also from the last column with a wrap pending
      s.wrap_pending = false;
      break;
    case '\a': s.bell_count++; break;
    case '\t':
      // Tab stops are 8 columns apart: from column 3 the cursor goes to 8, and from 8 to 16. The
      // cells passed over keep their text.
      s.cursor_col = std::min(s.cols - 1, (s.cursor_col / 8 + 1) * 8);
      break;
    default:
      // The cast lets bytes from 128 up pass where char is signed. Each byte takes a cell of its
      // own, so a two-byte UTF-8 character fills two columns.
      if (static_cast<unsigned char>(c) >= 32 && c != 127)
        screen_put(s, c);
      break;
    }
  }
}

std::string pty_screen_row (const pty_screen &s, int row)
{
  if (row < 0 || row >= s.rows)
    return "";
  std::string text = s.cells[row];
  // In a blank row nothing is found, and npos + 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string pty_screen_text (const pty_screen &s)
{
  // Only blank rows at the end are left out; those between lines of text stay as empty lines.
  int last = s.rows - 1;
  while (last >= 0 && pty_screen_row(s, last).empty())
    last--;
  std::string text;
  for (int r = 0; r <= last; r++)
    text += pty_screen_row(s, r) + "\n";
  return text;
}

// ---------------------------------------------------------------------------------------
// Starting and ending
// ---------------------------------------------------------------------------------------

pty_session::~pty_session ()
{
  // pty_wait_exit() sets pid to -1 once it has reaped the child, so a number the system may have
  // given to another process is not killed here. The wait after the kill keeps the child from
  // staying behind as a zombie.
  if (pid > 0) {
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_fd >= 0)
    close(master_fd);
}

bool pty_start (pty_session &session, const pty_options &options, std::string *error)
{
  if (options.argv.empty()) {
    if (error)
      *error = "no program given";
    return false;
  }
  // Everything the child needs is built before the fork: after it only async-signal-safe
  // calls are made.
  std::vector<char *> argv;
  // The pointers refer to the strings inside options, which are not copied.
  for (const auto &a : options.argv)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_strings;
  if (options.inherit_env)
    for (char **e = environ; *e; e++)
      env_strings.emplace_back(*e);
  for (const auto &e : options.env) {
    std::string name = e.substr(0, e.find('='));
    // An entry replaces earlier ones of the same name. The '=' is part of the comparison, so
    // TERM=dumb removes TERM=xterm but leaves TERMINAL=x.
    std::erase_if(env_strings, [&] (const std::string &old) {
      return old.compare(0, name.size() + 1, name + "=") == 0;
    });
    env_strings.push_back(e);
  }
  // The pointers are taken only now that env_strings has its final size, since a vector that grows
  // may move its strings.
  std::vector<char *> envp;
  for (auto &e : env_strings)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.cols);
  int master = -1;
  // forkpty() gives the child the slave side as its standard input, output and error and makes it
  // the leader of a new session, which pty_signal() relies on.
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    if (error)
      *error = std::string("forkpty: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) {
      static const char msg[] = "chdir failed\r\n";
      (void) !write(1, msg, sizeof msg - 1);
      _exit(127);
    }
    // Undo what a test runner may have set up, so the child starts as from a shell.
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The first word is used as a path, without a search along $PATH. execve() returns only on
    // failure, so what follows reports the error on the terminal, where the test can read it.
    execve(argv[0], argv.data(), envp.data());
    static const char msg[] = "exec failed: ";
    (void) !write(1, msg, sizeof msg - 1);
    (void) !write(1, argv[0], std::strlen(argv[0]));
    (void) !write(1, "\r\n", 2);
    // _exit() leaves out the exit handlers and buffered output that the child copied from the test
    // process.
    _exit(127);
  }
  // Without this flag a program started later would inherit the master and keep it open after this
  // session closes it.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  session.master_fd = master;
  session.pid = pid;
  session.exit_status = -1;
  session.output.clear();
  session.consumed = 0;
  session.eof = false;
  pty_screen_reset(session.screen, options.rows, options.cols);
  return true;
}

void pty_resize (pty_session &session, int rows, int cols)
{
  struct winsize size = {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  ioctl(session.master_fd, TIOCSWINSZ, &size);   // the kernel sends SIGWINCH to the foreground group
  // Output still unread at this point is drawn on the grid of the new size, so a test that needs
  // it on the old one has to read it first.
  pty_screen_resize(session.screen, rows, cols);
}

bool pty_get_modes (const pty_session &session, struct termios *modes)
{
  return session.master_fd >= 0 && tcgetattr(session.master_fd, modes) == 0;
}

void pty_signal (pty_session &session, int signal_number)
{
  // A negative number addresses a process group. The child leads its own, so its pid names the
  // group; jobs it has moved to other groups are not reached.
  if (session.pid > 0)
    kill(-session.pid, signal_number);
}

// Returns the exit code, 128 plus the signal number for a child that was killed (137 for SIGKILL,
// which is 9), or -1 when the time runs out.
int pty_wait_exit (pty_session &session, std::chrono::milliseconds timeout)
{
  auto deadline = clock_type::now() + timeout;
  for (;;) {
    if (session.pid > 0) {
      int status;
      pid_t done = waitpid(session.pid, &status, WNOHANG);
      if (done == session.pid) {
        // The -1 marks the child as reaped. The status stays in the session, so a later call gives
        // the same answer without waiting again.
        session.pid = -1;
        session.exit_status = status;
      }
    }
    if (session.pid < 0) {
      // Drain what the child wrote before it went.
      while (!session.eof && !pty_read(session, std::chrono::milliseconds(50)).empty()) {
      }
      int status = session.exit_status;
      if (WIFEXITED(status))
        return WEXITSTATUS(status);
      if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
      return -1;
    }
    if (clock_type::now() >= deadline)
      return -1;
    // Reading goes on during the wait, because a child blocked on a full terminal buffer would
    // never get to its exit.
    pty_read(session, std::chrono::milliseconds(20));
  }
}

// ---------------------------------------------------------------------------------------
// Typing
// ---------------------------------------------------------------------------------------

void pty_type (pty_session &session, std::string_view keys)
{
  while (!keys.empty()) {
    // A write may take only part of the keys; that part is cut off the front and the loop goes on
    // with the rest.
    ssize_t n = write(session.master_fd, keys.data(), keys.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        pty_read(session, std::chrono::milliseconds(10));   // let the child drain its input
        continue;
      }
      return;
    }
    keys.remove_prefix(static_cast<size_t>(n));
  }
}

std::string pty_ctrl (char key)
{
  // DEL is a case of its own, since the mask below would turn '?' (0x3f) into 0x1f.
  if (key == '?')
    return std::string(1, '\177');
  if (key >= 'a' && key <= 'z')
    key = static_cast<char>(key - 'a' + 'A');
  // The low five bits make the control character: 'C' (0x43) becomes 0x03 and '[' (0x5b) becomes
  // 0x1b, which is ESC.
  return std::string(1, static_cast<char>(key & 0x1f));
}

std::string pty_meta (std::string_view keys)
{
  return "\033" + std::string(keys);
}

std::string pty_meta_byte (char key)
{
  // Here Meta is the eighth bit of the key itself, not an ESC in front as in pty_meta(): 'b'
  // (0x62) becomes 0xe2.
  return std::string(1, static_cast<char>(static_cast<unsigned char>(key) | 0x80));
}

// ---------------------------------------------------------------------------------------
// Reading
// ---------------------------------------------------------------------------------------

std::string pty_read (pty_session &session, std::chrono::milliseconds timeout)
{
  // An empty result can mean a timeout, a failed poll or the end of the output. Only the end sets
  // session.eof, by which the waiting loops know when to stop.
  if (session.master_fd < 0 || session.eof)
    return "";
  struct pollfd p = { session.master_fd, POLLIN, 0 };
  int ready;
  do
    ready = poll(&p, 1, static_cast<int>(timeout.count()));
  while (ready < 0 && errno == EINTR);
  if (ready <= 0)
    return "";
  char buffer[4096];
  ssize_t n;
  do
    n = read(session.master_fd, buffer, sizeof buffer);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    session.eof = true;                 // EIO: every slave descriptor is closed
    return "";
  }
  std::string bytes(buffer, static_cast<size_t>(n));
  session.output += bytes;
  pty_screen_feed(session.screen, bytes);
  return bytes;
}

bool pty_expect (pty_session &session, std::string_view text, std::chrono::milliseconds timeout)
{
  auto deadline = clock_type::now() + timeout;
  for (;;) {
    // The search covers all bytes not yet consumed, so a text split between two reads is still
    // found.
    size_t at = session.output.find(text, session.consumed);
    if (at != std::string::npos) {
      // The match and everything before it are used up, so expecting the same prompt twice needs
      // two prompts in the output.
      session.consumed = at + text.size();
      return true;
    }
    auto now = clock_type::now();
    // The limits are tested after the search, so bytes brought by the last read are still looked
    // at before giving up.
    if (now >= deadline || session.eof)
      return false;
    pty_read(session, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
}

void pty_settle (pty_session &session, std::chrono::milliseconds quiet, std::chrono::milliseconds timeout)
{
  auto deadline = clock_type::now() + timeout;
  while (clock_type::now() < deadline && !session.eof) {
    // One read that stays empty for the quiet time ends the wait; the timeout bounds it for a
    // child that keeps writing.
    if (pty_read(session, quiet).empty())
      return;
  }
}

bool pty_expect_row (pty_session &session, int row, std::string_view text, std::chrono::milliseconds timeout)
{
  auto deadline = clock_type::now() + timeout;
  for (;;) {
    // The whole row has to be equal. pty_screen_row() strips blanks at the end, so a text that
    // ends in a blank can never match.
    if (pty_screen_row(session.screen, row) == text)
      return true;
    auto now = clock_type::now();
    if (now >= deadline || session.eof)
      return false;
    pty_read(session, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
  }
}

std::string pty_unconsumed (const pty_session &session)
{
  // substr() throws for a start beyond the end, which the min() rules out.
  return session.output.substr(std::min(session.consumed, session.output.size()));
}
