// driver/execute.cpp: running sub-programs (see execute.h).
#include "driver/execute.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver/messages.h"
#include "driver/prefix.h"
#include "driver/state.h"

extern char **environ;   // the process environment, handed to the programs run

namespace marl {



// ---- the host layer --------------------------------------------------------------------

static int host_start (const char *path, char *const argv[], bool search_path, int in_fd, int out_fd)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 0 and 1 mean "inherit", so they get no action. The copies made by dup2 lose the
  // close-on-exec mark of the pipe ends and survive into the new program.
  if (in_fd != 0)
    posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  if (out_fd != 1)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  pid_t pid = -1;
  int rc = search_path ? posix_spawnp(&pid, path, &actions, nullptr, argv, environ)
                       : posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno, while the layer's contract
  // promises errno, so it is stored here after the clean-up call.
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  return static_cast<int>(pid);
}

static int host_wait (int pid, int *status)
{
  // A signal handled while waiting makes waitpid fail with EINTR; the child is still there, so the
  // wait is repeated. Other failures are returned as a negative number.
  for (;;) {
    pid_t done = waitpid(static_cast<pid_t>(pid), status, 0);
    if (done >= 0 || errno != EINTR)
      return static_cast<int>(done);
  }
}

const process_layer host_process_layer = {
  .check = PROCESS_LAYER_CHECK,
  .name  = "host",
  .start = host_start,
  .wait  = host_wait,
};

static const process_layer *current_layer = &host_process_layer;

// The previous layer is returned so that a caller can put it back later. A record whose check
// value differs is an internal error.
const process_layer *set_process_layer (const process_layer *layer)
{
  const process_layer *previous = current_layer;
  current_layer = layer ? layer : &host_process_layer;
  if (current_layer->check != PROCESS_LAYER_CHECK)
    driver_internal_error("pexecute", __LINE__, "pexecute");
  return previous;
}

// ---- pexecute ----------------------------------------------------------------------------

// The read end of the pipe that feeds the next command of a pipeline; 0 between pipelines.
static int pexecute_next_input;

// Successive calls build one pipeline through pexecute_next_input, so its commands must be started
// in order, the first with PEXECUTE_FIRST and the last with PEXECUTE_LAST. For "a | b", the call
// for a leaves the read end behind and the call for b takes it as input.
int pexecute (const char *program, char *const argv[], const char *driver_name,
              const char *temp_base, const char **errmsg_fmt, const char **errmsg_arg, int flags)
{
  (void) driver_name;
  (void) temp_base;
  if (flags & PEXECUTE_FIRST)
    pexecute_next_input = 0;
  int in_fd = pexecute_next_input;
  int out_fd = 1;
  int pipe_fds[2] = { -1, -1 };
  if (!(flags & PEXECUTE_LAST)) {
    // Close-on-exec keeps the original pipe ends out of the children, which then hold them only as
    // standard input or output. A writer that also held the read end would not notice its reader
    // quitting.
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
      *errmsg_fmt = "pipe";
      *errmsg_arg = nullptr;
      return -1;
    }
    out_fd = pipe_fds[1];
  }
  int pid = current_layer->start(program, argv, (flags & PEXECUTE_SEARCH) != 0, in_fd, out_fd);
  // The closes below may change errno, so the start's error is kept for the caller.
  int saved = errno;
  // The parent must give up the ends it handed over: while it held a write end, the reading
  // command would never see end of file.
  if (in_fd != 0)
    close(in_fd);
  if (out_fd != 1)
    close(out_fd);
  pexecute_next_input = (flags & PEXECUTE_LAST) ? 0 : pipe_fds[0];
  if (pid < 0) {
    if (pipe_fds[0] >= 0)
      close(pipe_fds[0]);
    pexecute_next_input = 0;
    errno = saved;
    *errmsg_fmt = "installation problem, cannot exec `%s'";
    *errmsg_arg = program;
    return -1;
  }
  return pid;
}

int wait_child (int pid, int *status)
{
  return current_layer->wait(pid, status);
}

// ---- execute -------------------------------------------------------------------------------

namespace {
// prog and argv point into the caller's word buffer, which must outlive the command; found is
// owned here and is freed once the command has started.
struct command {
  const char *prog;               // the program name as its spec string wrote it
  char **argv;                    // a slice of the argument buffer, null-terminated
  char *found;                    // the path found along the exec prefixes, or null
  int pid;
};
}

int execute (char **words, int count)
{
  // A "|" with no word before it (a spec string's line that starts with one, or two in a row)
  // makes an empty command, which is left out rather than started without a program.
  std::vector<command> commands;
  char **start = words;
  // Runs one step past the last word so that the final command is closed too; words[count] must
  // already be null to end its argv. For "a x | b" with count 4, index 2 closes "a x" and index 4
  // closes "b".
  for (int i = 0; i <= count; i++) {
    if (i < count && std::strcmp(words[i], "|") != 0)
      continue;
    if (i < count)
      words[i] = nullptr;
    if (&words[i] != start)
      commands.push_back({ start[0], start, nullptr, 0 });
    start = &words[i + 1];
  }
  // Returns before execution_count is raised, so link_program does not take this for a link that
  // ran.
  if (commands.empty())
    return 0;
  for (command &c : commands) {
    c.found = search_prefixes(&exec_prefixes, c.prog, PREFIX_ACCESS_EXECUTE);
    // The program is started, and shown under -v, with its full path; the name from the spec is
    // put back after the start.
    if (c.found)
      c.argv[0] = c.found;
  }
  if (driver.verbose) {
    if (driver.help_requested)
      std::fputc('\n', stderr);
    for (std::size_t n = 0; n < commands.size(); n++) {
      for (char **w = commands[n].argv; *w; w++)
        std::fprintf(stderr, " %s", *w);
      if (n + 1 < commands.size())
        std::fputs(" |", stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  // Text still buffered by the driver must go out before the children write to the same stream.
  std::fflush(stdout);
  for (std::size_t n = 0; n < commands.size(); n++) {
    command &c = commands[n];
    // A single command is both first and last and gets no pipe; of three, the middle one has
    // neither flag. Programs not found along the prefixes are left to the $PATH search.
    int flags = (n == 0 ? PEXECUTE_FIRST : 0) | (n + 1 == commands.size() ? PEXECUTE_LAST : 0)
                | (c.found ? 0 : PEXECUTE_SEARCH) | (driver.verbose ? PEXECUTE_VERBOSE : 0);
    const char *errmsg_fmt = nullptr, *errmsg_arg = nullptr;
    c.pid = pexecute(c.argv[0], c.argv, driver_program_name(), nullptr, &errmsg_fmt, &errmsg_arg, flags);
    if (c.pid == -1)
      fatal_exec_error(errmsg_fmt, errmsg_arg);
    // Restored before the path is freed, so that the word buffer never points at released memory;
    // the child already has its own copy.
    if (c.found) {
      c.argv[0] = const_cast<char *>(c.prog);
      std::free(c.found);
      c.found = nullptr;
    }
  }
  driver.execution_count++;

  // One non-zero exit makes the whole list fail, but the loop goes on so that every remaining
  // child is waited for.
  int result = 0;
  for (command &c : commands) {
    int status = 0;
    int pid = wait_child(c.pid, &status);
    if (pid < 0)
      driver_internal_error(driver_module_name(), __LINE__, "execute");
    if (WIFSIGNALED(status))
      driver_fatal("Internal compiler error: program %s got fatal signal %d", c.prog, WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
      result = -1;
  }
  return result;
}

}  // namespace marl
