// infrun/inferior_terminal.cpp: the terminal shared by the debugger and a program that
// runs as a process of the host, and the "kill" and "info terminal" commands.
//
// When the debugger starts it records what descriptor 0 is like: its flags, its tty
// state (through a serial line on the descriptor) and its process group.  A target whose
// program shares the terminal hands it over around each run (terminal_inferior) and takes
// it back at each stop (terminal_ours), saving the program's modes in between so that
// each side finds the terminal as it left it.  No target of this debugger runs the
// program on the host, so the operations are here for such a target; the simulator and
// the boards keep the terminal slots' do-nothing defaults.
//
// Divisions: the terminal state; probing the debugger's terminal; handing the terminal
// over and back; the terminal report; interrupts and activity on the program's
// descriptors; the commands and their registration.
#include "infrun/run_control_internal.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "infrun/test_hooks.h"
#include "remote/serial.h"

// ---- The terminal state -------------------------------------------------------------

int host_has_job_control = 1;

enum class terminal_known { not_yet, yes, no };

static terminal_known debugger_terminal = terminal_known::not_yet;
static serial_line *stdin_line = nullptr;     // the line on descriptor 0
static int debugger_flags = 0;                // the debugger's flags of descriptor 0
static serial_tty_state *debugger_tty_state = nullptr;
static pid_t debugger_process_group = 0;
static int program_flags = 0;                 // the program's, saved while it is away
static serial_tty_state *program_tty_state = nullptr;
static pid_t program_process_group = 0;
static int terminal_is_ours = 1;
static const char *program_own_terminal = nullptr;   // the program's own, for this run
// The debugger's SIGINT and SIGQUIT dispositions while, without job control, they are
// ignored for the program's sake.
static struct sigaction saved_sigint, saved_sigquit;

void terminal_set_program_own_terminal (const char *terminal_name)
{
  program_own_terminal = terminal_name;
}

// ---- Probing the debugger's terminal ------------------------------------------------

int probe_debugger_terminal ()
{
  if (debugger_terminal != terminal_known::not_yet)
    return debugger_terminal == terminal_known::yes;
  debugger_terminal = terminal_known::no;
  debugger_flags = fcntl(STDIN_FILENO, F_GETFL, 0);
  stdin_line = serial_line_open_descriptor(STDIN_FILENO);
  if (!stdin_line)
    return 0;
  debugger_tty_state = stdin_line->interface->get_tty_state(stdin_line);
  if (!debugger_tty_state)
    return 0;
  debugger_terminal = terminal_known::yes;
  debugger_process_group = tcgetpgrp(STDIN_FILENO);
  return 1;
}

void infrun_test_forget_terminal ()
{
  std::free(debugger_tty_state);
  std::free(program_tty_state);
  debugger_tty_state = program_tty_state = nullptr;
  if (stdin_line)
    serial_line_close(stdin_line, 0);
  stdin_line = nullptr;
  debugger_terminal = terminal_known::not_yet;
  terminal_is_ours = 1;
  program_own_terminal = nullptr;
  program_flags = 0;
  program_process_group = 0;
}

// ---- Handing the terminal over and back ---------------------------------------------

static void print_terminal_failure (const char *what)
{
  raw_fprintf(debugger_stderr, "[%s failed in terminal_inferior: %s]\n", what,
              errno_message(errno));
}

void terminal_init_inferior (int process_group)
{
  if (!probe_debugger_terminal())
    return;
  std::free(program_tty_state);
  program_tty_state = stdin_line->interface->get_tty_state(stdin_line);
  program_process_group = process_group;
  terminal_is_ours = 1;
}

void terminal_init_inferior_for_pid ()
{
  terminal_init_inferior(program_pid);
}

void terminal_inferior ()
{
  if (!probe_debugger_terminal() || !terminal_is_ours || program_own_terminal)
    return;
  if (fcntl(STDIN_FILENO, F_SETFL, program_flags) < 0)
    print_terminal_failure("fcntl F_SETFL");
  if (program_tty_state
      && stdin_line->interface->set_tty_state(stdin_line, program_tty_state) != 0)
    print_terminal_failure("setting tty state");
  if (!host_has_job_control)
    {
      struct sigaction ignore = {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGINT, &ignore, &saved_sigint);
      sigaction(SIGQUIT, &ignore, &saved_sigquit);
    }
  else if (tcsetpgrp(STDIN_FILENO, program_process_group) != 0 && !program_was_attached)
    print_terminal_failure("tcsetpgrp");
  terminal_is_ours = 0;
}

void terminal_ours ()
{
  if (program_own_terminal || !probe_debugger_terminal() || terminal_is_ours)
    return;
  terminal_is_ours = 1;
  struct sigaction ignore = {}, saved_sigttou = {};
  ignore.sa_handler = SIG_IGN;
  if (host_has_job_control)
    sigaction(SIGTTOU, &ignore, &saved_sigttou);
  std::free(program_tty_state);
  program_tty_state = stdin_line->interface->get_tty_state(stdin_line);
  program_process_group = tcgetpgrp(STDIN_FILENO);
  stdin_line->interface->set_tty_state_no_flush(stdin_line, debugger_tty_state,
                                                program_tty_state);
  if (host_has_job_control)
    {
      tcsetpgrp(STDIN_FILENO, debugger_process_group);
      sigaction(SIGTTOU, &saved_sigttou, nullptr);
    }
  else
    {
      sigaction(SIGINT, &saved_sigint, nullptr);
      sigaction(SIGQUIT, &saved_sigquit, nullptr);
    }
  program_flags = fcntl(STDIN_FILENO, F_GETFL, 0);
  fcntl(STDIN_FILENO, F_SETFL, debugger_flags);
}

void terminal_ours_for_output ()
{
  terminal_ours();
}

void make_debugger_process_group_leader ()
{
  if (host_has_job_control)
    setpgid(0, getpid());
}

// ---- The terminal report ------------------------------------------------------------

// The descriptor flags the report names, beyond the access mode.  This host's O_NDELAY
// is O_NONBLOCK, printed once; it has no binary-mode flag.
struct named_flag {
  int bit;
  const char *name;
};
static const named_flag reported_flags[] = {
  { O_NONBLOCK, "O_NONBLOCK" },
  { O_APPEND,   "O_APPEND" },
};
static_assert(O_NDELAY == O_NONBLOCK, "O_NDELAY needs its own row");

void print_inferior_terminal_info (const char *, int)
{
  if (!probe_debugger_terminal())
    {
      paged_printf("This VORN does not control a terminal.\n");
      return;
    }
  paged_printf("Inferior's terminal status (currently saved by VORN):\n");
  paged_printf("File descriptor flags = ");
  static const char *const access_names[] = { "O_RDONLY", "O_WRONLY", "O_RDWR" };
  int access = program_flags & O_ACCMODE;
  paged_printf("%s", access < 3 ? access_names[access] : "O_ACCMODE");
  int rest = program_flags & ~O_ACCMODE;
  for (const auto &flag : reported_flags)
    if (rest & flag.bit)
      {
        paged_printf(" | %s", flag.name);
        rest &= ~flag.bit;
      }
  if (rest)
    paged_printf(" | 0x%x", static_cast<unsigned>(rest));
  paged_printf("\n");
  paged_printf("Process group = %d\n", static_cast<int>(program_process_group));
  if (program_tty_state)
    stdin_line->interface->print_tty_state(stdin_line, program_tty_state);
}

// ---- Interrupts and activity on the program's descriptors ----------------------------

static void ignore_interrupt (int) {}
static struct sigaction sigint_before_trap;
static int sigint_trapped = 0;

void set_sigint_trap ()
{
  if (!program_was_attached && !program_own_terminal)
    return;
  struct sigaction quiet = {};
  quiet.sa_handler = ignore_interrupt;
  sigemptyset(&quiet.sa_mask);
  sigaction(SIGINT, &quiet, &sigint_before_trap);
  sigint_trapped = 1;
}

void clear_sigint_trap ()
{
  if (!sigint_trapped)
    return;
  sigaction(SIGINT, &sigint_before_trap, nullptr);
  sigint_trapped = 0;
}

static volatile std::sig_atomic_t descriptor_activity = 0;
static int watched_descriptor = -1;
static int watched_old_flags = 0;
static pid_t watched_old_owner = 0;
static struct sigaction sigio_before_watch;

// Installed with sigaction, the handler stays in place; it only notes the activity.
static void note_descriptor_activity (int) { descriptor_activity = 1; }

void watch_descriptor_activity (int descriptor)
{
  struct sigaction note = {};
  note.sa_handler = note_descriptor_activity;
  sigemptyset(&note.sa_mask);
  sigaction(SIGIO, &note, &sigio_before_watch);
  watched_descriptor = descriptor;
  descriptor_activity = 0;
  watched_old_owner = fcntl(descriptor, F_GETOWN);
  fcntl(descriptor, F_SETOWN, getpid());
  watched_old_flags = fcntl(descriptor, F_GETFL, 0);
  fcntl(descriptor, F_SETFL, watched_old_flags | O_ASYNC);
}

int descriptor_activity_seen ()
{
  return descriptor_activity != 0;
}

int wait_for_descriptor_activity ()
{
  if (watched_descriptor < 0)
    return -1;
  fd_set readable;
  for (;;)
    {
      FD_ZERO(&readable);
      FD_SET(watched_descriptor, &readable);
      int ready = select(watched_descriptor + 1, &readable, nullptr, nullptr, nullptr);
      if (ready > 0)
        {
          descriptor_activity = 0;
          return 0;
        }
      if (errno != EINTR)
        return -1;
      poll_interrupt();
    }
}

void unwatch_descriptor_activity ()
{
  if (watched_descriptor < 0)
    return;
  fcntl(watched_descriptor, F_SETOWN, watched_old_owner);
  fcntl(watched_descriptor, F_SETFL, watched_old_flags);
  sigaction(SIGIO, &sigio_before_watch, nullptr);
  watched_descriptor = -1;
}

// ---- The commands and their registration --------------------------------------------

static void cmd_info_terminal (const char *args, int from_tty)
{
  active_target.target_terminal_info(args, from_tty);
}

static void cmd_kill (const char *, int)
{
  if (!program_pid)
    report_error("The program is not being run.");
  if (!ask_yes_no("Kill the program being debugged? "))
    report_error("Not confirmed.");
  active_target.target_kill();
  forget_all_threads();
  if (!active_target.has_stack)
    return;
  paged_printf("In %s,\n", active_target.long_name);
  if (selected_frame)
    print_frame_guarded(selected_frame, selected_frame_level, 1);
  else
    paged_printf("No selected stack frame.\n");
}

void init_inferior_terminal_module ()
{
  register_info_command("terminal", cmd_info_terminal,
                        "Print inferior's saved terminal status.");
  register_top_command("kill", class_running, cmd_kill,
                       "Kill execution of program being debugged.");
  program_pid = 0;
  terminal_is_ours = 1;
  host_has_job_control = 1;
}
