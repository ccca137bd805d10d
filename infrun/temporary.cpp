// infrun/temporary.cpp: temporary bodies for the execution-control interfaces (see
// infrun/target.h).  Replaced when the real subsystem lands.
#include "infrun/target.h"

#include <cstdio>
#include <unistd.h>

#include "core/errors.h"
#include "core/services.h"

static void temporary_terminal_ours () {}
static void temporary_kill () {}
static void temporary_close (int) {}

static void temporary_load (const char *, int)
{
  report_error("You can't do that when your target is `None'");
}

static int temporary_lookup_symbol (const char *, uint64_t *)
{
  return 1;
}

target_record active_target = {
  .terminal_ours     = temporary_terminal_ours,
  .terminal_inferior = nullptr,
  .has_stack         = false,
  .has_execution     = false,
  .kill              = temporary_kill,
  .close             = temporary_close,
  .load              = temporary_load,
  .lookup_symbol     = temporary_lookup_symbol,
};

void target_terminal_ours () { active_target.terminal_ours(); }

int program_pid = 0;
int program_was_attached = 0;
int host_has_job_control = 0;
stop_status *last_stop_status = nullptr;

// Opens the file to report a missing or unreadable one the way the real loader will.
static void temporary_probe_file (const char *file_name)
{
  FILE *file = std::fopen(file_name, "r");
  if (!file)
    report_system_error(file_name);
  std::fclose(file);
}

void cmd_exec_file (const char *file_name, int)
{
  temporary_probe_file(file_name);
  report_error("\"%s\": executable files cannot be loaded yet.", file_name);
}

const char *exec_file_name_or_error (int flag)
{
  if (flag)
    report_error("No executable file specified.\n"
                 "Use the \"file\" or \"exec-file\" command.");
  return nullptr;
}

void cmd_core_file (const char *, int)
{
  report_error("VORN can't read core files on this machine.");
}

void cmd_attach (const char *, int)
{
  report_error("Don't know how to attach.  Try \"help target\".");
}

void detach_current_target (const char *, int) {}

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

static bool temporary_terminal_switches () { return active_target.terminal_inferior != nullptr; }
static bool temporary_host_has_job_control () { return host_has_job_control != 0; }
static bool temporary_debugger_has_terminal () { return probe_debugger_terminal() != 0; }
static void temporary_discard_stop_actions () { stop_status_drop_commands(last_stop_status); }

// What the interpreter calls of the targets.
static const core_target_services temporary_target_services = {
  .terminal_ours         = target_terminal_ours,
  .terminal_switches     = temporary_terminal_switches,
  .host_has_job_control  = temporary_host_has_job_control,
  .debugger_has_terminal = temporary_debugger_has_terminal,
  .discard_stop_actions  = temporary_discard_stop_actions,
};

void init_target_module ()
{
  core_register_target_services(&temporary_target_services);
}
void init_frame_module () {}
void init_breakpoint_module () {}
void init_stack_module () {}
void init_thread_module () {}
void init_run_commands_module () {}
void init_run_control_module () {}
void init_sh_arch_module () {}
void init_tracepoint_module () {}
void init_exec_module () {}
void init_core_module () {}
void init_inferior_terminal_module () {}
