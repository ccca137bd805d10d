// quill_jobs: runs a program as a job of its own, the way a shell with job control does,
// so that the terminal's stop key can stop it (a process group without such a parent is
// "orphaned", and the kernel discards stop signals sent to it).
//
//   quill_jobs PROGRAM ARGS...
//
// The program gets its own process group, which becomes the terminal's foreground group.
// When it stops, quill_jobs prints "[stopped icanon=I echo=E]" with the terminal's modes
// at that moment, gives the terminal back to the program and continues it (as "fg").  It
// exits with the program's exit status.
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

int main (int argc, char **argv)
{
  if (argc < 2)
    return 2;
  signal(SIGTTOU, SIG_IGN);
  signal(SIGTTIN, SIG_IGN);
  pid_t child = fork();
  if (child < 0)
    return 2;
  if (child == 0) {
    setpgid(0, 0);
    tcsetpgrp(0, getpgrp());
    signal(SIGTTOU, SIG_DFL);
    signal(SIGTTIN, SIG_DFL);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  setpgid(child, child);
  tcsetpgrp(0, child);
  for (;;) {
    int status;
    if (waitpid(child, &status, WUNTRACED) < 0)
      return 2;
    if (WIFSTOPPED(status)) {
      struct termios modes;
      tcgetattr(0, &modes);
      std::printf("[stopped icanon=%d echo=%d]\n", (modes.c_lflag & ICANON) ? 1 : 0,
                  (modes.c_lflag & ECHO) ? 1 : 0);
      std::fflush(stdout);
      tcsetpgrp(0, child);
      kill(-child, SIGCONT);
      continue;
    }
    if (WIFEXITED(status))
      return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
  }
}
