// pty_probe: the program the pseudo-terminal driver's tests run.  It reads commands a
// line at a time from its terminal (in the terminal's own cooked mode) and answers:
//   env NAME   prints "NAME=value" (or "NAME unset")
//   cwd        prints the working directory
//   size       prints "size ROWSxCOLS" from the terminal
//   raw        turns canonical mode and echo off, reads one key, prints "key N", restores
//   exit N     exits with status N
//   kill N     sends itself signal N
// On SIGWINCH it prints "winch ROWSxCOLS".  It starts by printing "ready".
//
// SIGWINCH stays blocked except inside ppoll, which unblocks it only while waiting: a
// resize that arrives while the probe is busy answering is then taken at the next wait
// instead of being noted just before a read that would sleep through it.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static volatile sig_atomic_t probe_winch = 0;

static void on_winch (int)
{
  probe_winch = 1;
}

static void print_size (const char *label)
{
  struct winsize size = {};
  ioctl(0, TIOCGWINSZ, &size);
  std::printf("%s %dx%d\n", label, size.ws_row, size.ws_col);
  std::fflush(stdout);
}

int main ()
{
  struct sigaction action = {};
  action.sa_handler = on_winch;
  sigaction(SIGWINCH, &action, nullptr);
  sigset_t winch_only, while_waiting;
  sigemptyset(&winch_only);
  sigaddset(&winch_only, SIGWINCH);
  sigprocmask(SIG_BLOCK, &winch_only, &while_waiting);
  sigdelset(&while_waiting, SIGWINCH);
  std::printf("ready\n");
  std::fflush(stdout);
  char line[512];
  for (;;) {
    struct pollfd input = { 0, POLLIN, 0 };
    int ready = ppoll(&input, 1, nullptr, &while_waiting);
    if (probe_winch) {
      probe_winch = 0;
      print_size("winch");
    }
    if (ready <= 0)
      continue;
    ssize_t n = read(0, line, sizeof line - 1);
    if (n < 0)
      continue;
    if (n == 0)
      return 3;
    line[n] = 0;
    line[strcspn(line, "\r\n")] = 0;
    if (!std::strncmp(line, "env ", 4)) {
      const char *value = std::getenv(line + 4);
      if (value)
        std::printf("%s=%s\n", line + 4, value);
      else
        std::printf("%s unset\n", line + 4);
    } else if (!std::strcmp(line, "cwd")) {
      char dir[1024];
      std::printf("cwd %s\n", getcwd(dir, sizeof dir) ? dir : "?");
    } else if (!std::strcmp(line, "size")) {
      print_size("size");
    } else if (!std::strcmp(line, "raw")) {
      struct termios saved, raw;
      tcgetattr(0, &saved);
      raw = saved;
      raw.c_lflag &= ~(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(0, TCSANOW, &raw);
      std::printf("raw on\n");
      std::fflush(stdout);
      unsigned char key = 0;
      while (read(0, &key, 1) < 0) {
      }
      tcsetattr(0, TCSANOW, &saved);
      std::printf("key %d\n", key);
    } else if (!std::strncmp(line, "exit ", 5)) {
      return std::atoi(line + 5);
    } else if (!std::strncmp(line, "kill ", 5)) {
      signal(std::atoi(line + 5), SIG_DFL);
      raise(std::atoi(line + 5));
    } else {
      std::printf("what? %s\n", line);
    }
    std::fflush(stdout);
  }
}
