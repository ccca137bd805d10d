// quill/display.cpp: how the line editor shows the line, the terminal's raw mode, the
// window size and the signals that arrive while a line is read.
//
// Divisions: output; the display state; building and updating the row; terminal modes;
// window size; signals.
//
// The display uses only carriage return, backspace, newline and plain characters, on one
// screen row with horizontal scrolling: no terminal database is consulted.
//
// Signal handlers only record the signal and wake the key reader through a pipe; the work
// (restoring the terminal, stopping for job control, redrawing after a window change) is
// done by zq_handle_pending_signals on the reading path.
#include "quill/internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Output
// ---------------------------------------------------------------------------------------

void zq_write_char (int c) { std::fputc(c, zq_out()); }
void zq_write_bytes (const char *text, size_t length) { std::fwrite(text, 1, length, zq_out()); }
void zq_write_text (const char *text) { zq_write_bytes(text, std::strlen(text)); }
void zq_write_newline () { zq_write_char('\n'); }
void zq_flush () { std::fflush(zq_out()); }

void zq_backspace (int n)
{
  for (int i = 0; i < n; i++)
    zq_write_char('\b');
}

void zq_keypad_mode (int) {}

void zq_show_char (int c)
{
  if (c > 127 && zq_convert_meta) {
    zq_write_text("M-");
    c -= 128;
  }
  if (c < 32 && c != '\t') {
    zq_write_char('^');
    c += 64;
  } else if (c == 127) {
    zq_write_char('^');
    c = '?';
  }
  zq_write_char(c);
  zq_flush();
}

// ---------------------------------------------------------------------------------------
// The display state
// ---------------------------------------------------------------------------------------

int zq_width = 79;
int zq_height = 24;
int zq_display_fixed = 0;

static std::string s_visible;           // what the screen row shows, from column 0
static int s_cursor_col = 0;            // column of the terminal cursor
static int s_margin = 0;                // first character of the built line shown
static bool s_forced = false;           // a full redraw is due
static std::string s_display_prompt;    // the prompt, or a message shown in its place

int zq_screen_width () { return zq_width; }
int zq_screen_height () { return zq_height; }
int zq_display_cursor_col () { return s_cursor_col; }

int zq_char_display_width (int c, int column)
{
  if (c == '\t')
    return ((column | 7) + 1) - column;
  if (c > 127)
    return zq_convert_meta ? 4 : 1;
  if (c < 32 || c == 127)
    return 2;
  return 1;
}

void zq_forget_display ()
{
  s_visible.clear();
  s_cursor_col = 0;
  s_margin = 0;
}

void zq_new_prompt ()
{
  zq_forget_display();
  s_display_prompt = zq_prompt_text ? zq_prompt_text : "";
  s_forced = true;
}

void zq_redraw_all ()
{
  zq_forget_display();
  s_forced = true;
  zq_refresh_display();
}

void zq_show_message (const char *text)
{
  s_display_prompt = text;
  zq_refresh_display();
}

void zq_restore_prompt ()
{
  s_display_prompt = zq_prompt_text ? zq_prompt_text : "";
  zq_refresh_display();
}

void zq_erase_chars_back (int n)
{
  zq_backspace(n);
  for (int i = 0; i < n; i++)
    zq_write_char(' ');
  zq_backspace(n);
  s_visible.erase(s_visible.size() - std::min(static_cast<size_t>(n), s_visible.size()));
  s_cursor_col = std::max(0, s_cursor_col - n);
  zq_display_fixed = 1;
}

void zq_move_to_column_zero ()
{
  zq_write_char('\r');
  s_cursor_col = 0;
}

// ---------------------------------------------------------------------------------------
// Building and updating the row
// ---------------------------------------------------------------------------------------

// Moves the terminal cursor to "column" of the row whose new text is "text": back with
// backspaces (or a carriage return when that is shorter), forward by writing the text.
static void move_cursor_to (int column, const std::string &text)
{
  if (column == s_cursor_col)
    return;
  if (column + 1 < s_cursor_col - column) {
    zq_write_char('\r');
    s_cursor_col = 0;
  }
  if (column > s_cursor_col) {
    for (int i = s_cursor_col; i < column; i++)
      zq_write_char(i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ');
  } else {
    zq_backspace(s_cursor_col - column);
  }
  s_cursor_col = column;
}

// Rewrites the row from the first column where "old" and "fresh" differ.  A shorter new
// text is cleared to the old one's end with spaces (one more than the difference, but
// never into the terminal's last column: there a terminal with deferred wrap would take
// the backspaces from another column than the one we count from).
static void update_row (const std::string &old, const std::string &fresh)
{
  size_t i = 0;
  while (i < old.size() && i < fresh.size() && old[i] == fresh[i])
    i++;
  if (i == old.size() && i == fresh.size())
    return;
  move_cursor_to(static_cast<int>(i), fresh);
  zq_write_bytes(fresh.data() + i, fresh.size() - i);
  s_cursor_col = static_cast<int>(fresh.size());
  if (fresh.size() <= old.size()) {
    int blanks = static_cast<int>(old.size() - fresh.size()) + 1;
    blanks = std::min(blanks, zq_width - static_cast<int>(fresh.size()));
    for (int k = 0; k < blanks; k++)
      zq_write_char(' ');
    zq_backspace(blanks);
  }
}

void zq_refresh_display ()
{
  if (!zq_echoing)
    return;
  std::string built;
  if (zq_mark_modified_lines && hist_current_entry() && zq_undo_list)
    built += '*';
  std::string prompt = s_display_prompt;
  size_t newline = prompt.rfind('\n');
  if (newline != std::string::npos) {
    if (s_forced)
      zq_write_bytes(prompt.data(), newline + 1);
    prompt.erase(0, newline + 1);
  }
  built += prompt;
  int cursor = -1;
  for (size_t i = 0; i < zq_line.size(); i++) {
    if (static_cast<int>(i) == zq_point)
      cursor = static_cast<int>(built.size());
    int c = static_cast<unsigned char>(zq_line[i]);
    if (c > 127 && zq_convert_meta) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      built += octal;
    } else if (c == '\t') {
      size_t to = (built.size() | 7) + 1;
      built.append(to - built.size(), ' ');
    } else if (c == 127) {
      built += "^?";
    } else if (c < 32) {
      built += '^';
      built += static_cast<char>(c + 64);
    } else {
      built += static_cast<char>(c);
    }
  }
  if (cursor < 0)
    cursor = static_cast<int>(built.size());

  // Horizontal scrolling in steps of a third of the width.
  int width = std::max(zq_width, 1);
  int third = std::max(width / 3, 1);
  int margin = s_margin;
  if (cursor - margin > width - 2)
    margin = (cursor / third - 2) * third;
  else if (cursor <= margin)
    margin = ((cursor - 1) / third) * third;
  margin = std::clamp(margin, 0, std::max(static_cast<int>(built.size()), 0));
  std::string shown = built.substr(static_cast<size_t>(margin), static_cast<size_t>(width));
  if (margin > 0 && !shown.empty())
    shown[0] = '<';
  if (static_cast<int>(built.size()) > margin + width)
    shown[static_cast<size_t>(width - 1)] = '>';

  if (!zq_display_fixed || s_forced || margin != s_margin) {
    update_row(s_visible, shown);
    move_cursor_to(cursor - margin, shown);
    s_margin = margin;
  }
  zq_flush();
  s_visible = shown;
  s_forced = false;
  zq_display_fixed = 0;
}

// ---------------------------------------------------------------------------------------
// Terminal modes
// ---------------------------------------------------------------------------------------

static struct termios s_saved_modes;
static bool s_raw = false;

static int terminal_fd () { return fileno(zq_in()); }

static void block_interrupt (sigset_t *old)
{
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, old);
}

static int get_modes (struct termios *modes)
{
  int rc;
  do
    rc = tcgetattr(terminal_fd(), modes);
  while (rc < 0 && errno == EINTR);
  return rc;
}

static int set_modes (const struct termios *modes)
{
  int rc;
  do
    rc = tcsetattr(terminal_fd(), TCSADRAIN, modes);
  while (rc < 0 && errno == EINTR);
  return rc;
}

void zq_enter_raw_mode (int meta)
{
  if (s_raw)
    return;
  sigset_t old;
  block_interrupt(&old);
  struct termios modes;
  if (get_modes(&modes) == 0) {
    s_saved_modes = modes;
    zq_echoing = (modes.c_lflag & ECHO) ? 1 : 0;
    if (modes.c_cc[VEOF])
      zq_eof_char = modes.c_cc[VEOF];
    modes.c_lflag &= ~(ICANON | ECHO);
    modes.c_lflag |= ISIG;
    if ((modes.c_cflag & CSIZE) == CS8 || meta)
      modes.c_iflag &= ~(ISTRIP | INPCK);
    modes.c_iflag &= ~(ICRNL | INLCR);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    modes.c_cc[VLNEXT] = 0;
    if (set_modes(&modes) == 0)
      s_raw = true;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void zq_leave_raw_mode ()
{
  if (!s_raw)
    return;
  sigset_t old;
  block_interrupt(&old);
  set_modes(&s_saved_modes);
  s_raw = false;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void zq_restart_output ()
{
  tcflow(fileno(zq_out()), TCOON);
}

void zq_stop_output ()
{
  tcflow(terminal_fd(), TCOOFF);
}

void zq_bind_terminal_keys (zq_keymap *keymap)
{
  struct termios modes;
  if (!keymap || get_modes(&modes) != 0)
    return;
  struct { int index; zq_command *command; } keys[] = {
    { VERASE, zq_backward_delete_char },
    { VKILL, zq_unix_line_discard },
    { VLNEXT, zq_quoted_insert },
    { VWERASE, zq_unix_word_rubout },
  };
  for (const auto &k : keys) {
    int c = modes.c_cc[k.index];
    if (c != 0 && keymap->entries[c].kind == ZQ_ENTRY_COMMAND)
      zq_set_command(*keymap, c, k.command);
  }
}

// ---------------------------------------------------------------------------------------
// Window size
// ---------------------------------------------------------------------------------------

void zq_query_window_size (int fd, int ignore_environment)
{
  int cols = 0, rows = 0;
  struct winsize size = {};
  bool answered = ioctl(fd, TIOCGWINSZ, &size) == 0;
  if (answered) {
    cols = size.ws_col;
    rows = size.ws_row;
  } else if (ignore_environment) {
    return;                             // keep the previous size
  }
  if (!ignore_environment) {
    if (cols <= 0)
      if (const char *env = std::getenv("COLUMNS"))
        cols = std::atoi(env);
    if (rows <= 0)
      if (const char *env = std::getenv("LINES"))
        rows = std::atoi(env);
  }
  if (cols <= 0)
    cols = 80;
  if (rows <= 0)
    rows = 24;
  zq_width = cols - 1;
  zq_height = rows;
}

void zq_init_terminal_state ()
{
  zq_width = 79;
  zq_height = 24;
  // Start from the real window's width, so that a terminal narrower or wider than 80
  // columns is used as it is rather than wrapped or wasted.  The input terminal is asked:
  // the output may be redirected while the keys still come from the terminal.
  zq_query_window_size(terminal_fd(), 1);
}

int zq_reset_terminal (const char *)
{
  zq_init_terminal_state();
  return 0;
}

// ---------------------------------------------------------------------------------------
// Signals
// ---------------------------------------------------------------------------------------

static const int s_signals[] = { SIGINT, SIGALRM, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH };
enum { SIGNAL_COUNT = 6, WINCH_INDEX = 5 };
static struct sigaction s_previous[SIGNAL_COUNT];
static bool s_installed = false;
static volatile sig_atomic_t s_caught[SIGNAL_COUNT];
static int s_wake_pipe[2] = { -1, -1 };

static void on_signal (int signal_number)
{
  int saved = errno;
  for (int i = 0; i < SIGNAL_COUNT; i++)
    if (s_signals[i] == signal_number)
      s_caught[i] = 1;
  if (s_wake_pipe[1] >= 0)
    (void) !write(s_wake_pipe[1], "s", 1);
  errno = saved;
}

int zq_wake_fd ()
{
  return s_wake_pipe[0];
}

void zq_install_signal_handlers ()
{
  if (s_installed)
    return;
  if (s_wake_pipe[0] < 0 && pipe(s_wake_pipe) == 0) {
    for (int fd : s_wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction action = {};
  action.sa_handler = on_signal;        // no SA_RESTART: a blocked read returns EINTR
  sigemptyset(&action.sa_mask);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  for (int i = 0; i < SIGNAL_COUNT; i++) {
    sigaction(s_signals[i], &action, &s_previous[i]);
    if (i != WINCH_INDEX && s_previous[i].sa_handler == SIG_IGN)
      sigaction(s_signals[i], &ignore, nullptr);
  }
  if (s_previous[2].sa_handler == SIG_IGN) {   // SIGTSTP ignored: so are TTIN and TTOU
    sigaction(SIGTTIN, &ignore, nullptr);
    sigaction(SIGTTOU, &ignore, nullptr);
  }
  s_installed = true;
}

void zq_restore_signal_handlers ()
{
  if (!s_installed)
    return;
  for (int i = 0; i < SIGNAL_COUNT; i++)
    sigaction(s_signals[i], &s_previous[i], nullptr);
  s_installed = false;
}

// The work of the editor's handler for SIGINT, SIGALRM and the job-control signals: put
// the terminal back, stop when the signal is a stop signal, and take the terminal again.
static void handle_signal (int index)
{
  int signal_number = s_signals[index];
  if (signal_number == SIGINT) {
    hist_entry *entry = hist_current_entry();
    for (zq_undo_record *r = zq_undo_list; entry && r; r = r->next)
      if (entry->data == r)
        entry->data = nullptr;          // the entry's part of the list goes too
    zq_discard_undo_list();
    zq_reset_macros();
    zq_restore_prompt();
    zq_reset_argument();
  }
  if (zq_echoing) {
    zq_flush();
    zq_restart_output();
  }
  zq_leave_raw_mode();
  zq_restore_signal_handlers();
  zq_have_pending = false;
  zq_pending = 0;
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU) {
    // Stop as any terminal program does, with the terminal as the shell expects it.
    struct sigaction standard = {}, kept;
    standard.sa_handler = SIG_DFL;
    sigaction(signal_number, &standard, &kept);
    raise(signal_number);
    sigaction(signal_number, &kept, nullptr);
  }
  zq_enter_raw_mode(zq_meta_flag);
  zq_install_signal_handlers();
  if (signal_number != SIGINT && signal_number != SIGALRM) {
    zq_forget_display();                // the shell wrote on the screen meanwhile
    zq_redraw_all();
  }
}

static void handle_window_change ()
{
  if (zq_echoing) {
    zq_query_window_size(terminal_fd(), 1);
    zq_move_to_column_zero();
    zq_redraw_all();
  }
  void (*previous) (int) = s_previous[WINCH_INDEX].sa_handler;
  if (!(s_previous[WINCH_INDEX].sa_flags & SA_SIGINFO) && previous != SIG_DFL &&
      previous != SIG_IGN && previous != nullptr)
    previous(SIGWINCH);
}

void zq_handle_pending_signals ()
{
  if (s_wake_pipe[0] >= 0) {
    char drain[64];
    while (read(s_wake_pipe[0], drain, sizeof drain) > 0) {
    }
  }
  for (int i = 0; i < SIGNAL_COUNT; i++) {
    if (!s_caught[i])
      continue;
    s_caught[i] = 0;
    if (i == WINCH_INDEX)
      handle_window_change();
    else
      handle_signal(i);
  }
}

void zq_display_reset_for_test ()
{
  zq_width = 79;
  zq_height = 24;
  zq_display_fixed = 0;
  s_visible.clear();
  s_cursor_col = 0;
  s_margin = 0;
  s_forced = false;
  s_display_prompt.clear();
}
