// infrun/temporary.cpp: stand-ins for the parts of execution control not built yet
// (the inferior terminal, tracepoints) and for
// what the symbol tables will answer.  Each piece goes when its real module lands.
#include "infrun/target.h"

#include <cstdio>
#include <unistd.h>

#include "infrun/infrun_internal.h"
#include "infrun/run_control_internal.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "lang/lang.h"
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

void init_tracepoint_module () {}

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
  forget_all_threads();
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
