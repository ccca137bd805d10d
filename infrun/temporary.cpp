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


int probe_debugger_terminal ()
{
  static int probed = -1;
  if (probed < 0)
    probed = isatty(STDIN_FILENO) ? 1 : 0;
  return probed;
}

void init_thread_module () {}
void init_tracepoint_module () {}

// ---- What the breakpoint module calls of the management, watchpoint and thread files ---
//
// Stand-ins until those files land: "break" and its variants are the only breakpoint
// commands; no watchpoints and no thread list exist.

#include "infrun/breakpoint.h"
#include "infrun/run_control_internal.h"
#include "lang/lang.h"

void init_breakpoint_module ()
{
  command_record *b = register_top_command(
    "break", class_breakpoints, cmd_break,
    "Set breakpoint at specified line or function.\n"
    "Argument may be line number, function name, or \"*\" and an address.\n"
    "If line number is specified, break at start of code for that line.\n"
    "If function is specified, break at start of code for that function.\n"
    "If an address is specified, break at that exact address.\n"
    "With no arg, uses current execution address of selected stack frame.\n"
    "This is useful for breaking on return to a stack frame.\n"
    "\n"
    "Multiple breakpoints at one place are permitted, and useful if conditional.\n"
    "\n"
    "Do \"help breakpoints\" for info on other commands dealing with breakpoints.");
  (void) b;
  register_top_alias("b", "break", class_running, 1);
  register_top_alias("br", "break", class_running, 1);
  register_top_alias("bre", "break", class_running, 1);
  register_top_alias("brea", "break", class_running, 1);
  register_top_command("tbreak", class_breakpoints, cmd_tbreak,
                       "Set a temporary breakpoint.  Args like \"break\" command.\n"
                       "Like \"break\" except the breakpoint is only temporary,\n"
                       "so it will be deleted when hit.  Equivalent to \"break\" followed\n"
                       "by using \"enable delete\" on the breakpoint number.");
  register_top_command("hbreak", class_breakpoints, cmd_hbreak,
                       "Set a hardware assisted  breakpoint. Args like \"break\" command.\n"
                       "Like \"break\" except the breakpoint requires hardware support,\n"
                       "some target hardware may not have this support.");
  register_top_command("thbreak", class_breakpoints, cmd_thbreak,
                       "Set a temporary hardware assisted breakpoint. Args like \"break\" command.\n"
                       "Like \"hbreak\" except the breakpoint is only temporary,\n"
                       "so it will be deleted when hit.");
  register_top_command("catch", class_breakpoints, cmd_catch,
                       "Set breakpoints to catch exceptions that are raised.\n"
                       "Argument may be a single exception to catch, multiple exceptions\n"
                       "to catch, or the default exception \"default\".  If no arguments\n"
                       "are given, breakpoints are set at all exception handlers catch clauses\n"
                       "within the current scope.\n"
                       "\n"
                       "A condition specified for the catch applies to all breakpoints set\n"
                       "with this command\n"
                       "\n"
                       "Do \"help breakpoints\" for info on other commands dealing with breakpoints.");
}

void store_ignore_count (int number, int count, int from_tty)
{
  if (count < 0)
    count = 0;
  breakpoint_record *b = breakpoint_by_number(number);
  if (!b)
    report_error("No breakpoint number %d.", number);
  b->ignore_count = count;
  if (!from_tty)
    return;
  if (count == 0)
    paged_printf("Will stop next time breakpoint %d is reached.", number);
  else if (count == 1)
    paged_printf("Will ignore next crossing of breakpoint %d.", number);
  else
    paged_printf("Will ignore next %d crossings of breakpoint %d.", count, number);
}

int recheck_watchpoint_value (stop_status_entry *) { return 3; }
int software_watchpoint_enabled () { return 0; }
int thread_number_of_pid (int) { return 0; }
int pid_is_known_thread (int) { return 0; }
int thread_number_exists (int) { return 0; }

// ---- Lines and sources, from the symbol lookups ------------------------------------

bool line_at_pc (target_address pc, int not_current, pc_line *out)
{
  source_position p = source_line_at_pc(pc, not_current);
  *out = pc_line{p.symtab, p.line, p.pc, p.end};
  return p.symtab && p.line;
}
const char *symtab_file_name (symtab *file) { return file ? file->file_name : nullptr; }
const char *symtab_language_name (symtab *file)
{
  const char *name = file ? language_name_of_id(file->language) : nullptr;
  return name ? name : "unknown";
}
int symtab_is_assembler (symtab *file) { return file && file->language == language_asm; }
void print_source_line (symtab *file, int line) { print_source_line_range(file, line, line + 1, 0); }
target_address function_body_start (target_address start) { return sh_scan_past_prologue(start); }

// ---- "kill" (until the inferior-terminal module lands) -------------------------------

static void cmd_kill (const char *, int)
{
  if (!program_pid)
    report_error("The program is not being run.");
  if (!ask_yes_no("Kill the program being debugged? "))
    report_error("Not confirmed.");
  active_target.target_kill();
  if (active_target.has_stack)
    {
      paged_printf("In %s,\n", active_target.long_name);
      if (selected_frame)
        print_frame_guarded(selected_frame, selected_frame_level, 1);
      else
        paged_printf("No selected stack frame.\n");
    }
}

void init_inferior_terminal_module ()
{
  register_top_command("kill", class_running, cmd_kill,
                       "Kill execution of program being debugged.");
}
