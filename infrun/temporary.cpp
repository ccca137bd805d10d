// infrun/temporary.cpp: stand-ins for the parts of execution control not built yet
// (run control, breakpoints, threads, the stack commands, the inferior terminal) and for
// what the symbol tables will answer.  Each piece goes when its real module lands.
#include "infrun/target.h"

#include <cstdio>
#include <unistd.h>

#include "infrun/infrun_internal.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "symtab/symtab.h"

extern char **environ;

int host_has_job_control = 0;
stop_status *last_stop_status = nullptr;

void cmd_attach (const char *process_id, int from_tty)
{
  active_target.target_attach(process_id, from_tty);
}

void cmd_tty (const char *terminal_name, int)
{
  if (!terminal_name)
    report_missing_argument("terminal name for running target process");
}

void stop_status_run_commands (stop_status *) {}
void stop_status_drop_commands (stop_status *) {}
int selected_frame_language () { return 0; }

int probe_debugger_terminal ()
{
  static int probed = -1;
  if (probed < 0)
    probed = isatty(STDIN_FILENO) ? 1 : 0;
  return probed;
}

void reset_breakpoints_for_new_program () {}

// ---- Run commands and run control ---------------------------------------------------

static void cmd_run (const char *args, int from_tty)
{
  suppress_command_repeat();
  if (program_pid && active_target.has_execution)
    {
      if (!ask_yes_no("The program being debugged has been started already.\n"
                      "Start it from the beginning? "))
        report_error("Program not restarted.");
      active_target.target_kill();
    }
  // A symbol file that changed on disk since it was read is read again first.
  reload_changed_symbol_files();
  const char *exec_file = exec_file_name_or_error(0);
  if (from_tty)
    {
      paged_printf("Starting program: %s %s\n", exec_file ? exec_file : "", args ? args : "");
      flush_stream(stdout);
    }
  active_target.target_create_inferior(exec_file, args ? args : "", environ);
}

void init_run_commands_module ()
{
  register_top_command("run", class_running, cmd_run,
                       "Start debugged program.  You may specify arguments to give it.");
  register_top_alias("r", "run", class_running, 1);
  register_info_command("registers", cmd_info_registers,
                        "List of integer registers and their contents, for selected stack frame.\n"
                        "Register name as argument means describe only that register.");
  register_info_command("all-registers", cmd_info_all_registers,
                        "List of all registers and their contents, for selected stack frame.\n"
                        "Register name as argument means describe only that register.");
}

void init_run_control_module ()
{
  register_top_command("handle", class_running, cmd_handle,
                       "Specify how to handle a signal.\n"
                       "Args are signals and actions to apply to those signals.\n"
                       "Signals are names like SIGSEGV, numbers 1-15 or ranges like 10-14, or \"all\".\n"
                       "Actions: stop, nostop, print, noprint, pass, nopass, ignore, noignore.");
  register_info_command("signals", cmd_info_signals,
                        "What debugger does when program gets various signals.\n"
                        "Specify a signal as argument to print info on that signal only.");
  register_info_alias("handle", "signals", 0);
}

void init_breakpoint_module () {}
void init_stack_module () {}
void init_thread_module () {}
void init_tracepoint_module () {}
void init_inferior_terminal_module () {}
