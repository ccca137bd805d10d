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

void reset_breakpoints_for_new_program () {}

void init_breakpoint_module () {}
void init_thread_module () {}
void init_tracepoint_module () {}

// ---- Breakpoints and the stop status (until the breakpoint module lands) ------------
//
// Only run control's own momentary breakpoints exist: step-resume, signal-trampoline,
// finish, until and call-dummy breakpoints, planted in memory through the target.

#include <cstdlib>
#include <vector>

#include "infrun/run_control_internal.h"
#include "lang/lang.h"

struct breakpoint_record {
  target_address address;
  target_address frame_address;         // 0: any frame
  int type;
  int inserted;
  uint8_t shadow[8];
};

struct stop_status {
  stop_status *next;
  breakpoint_record *breakpoint;
  int stop;
  int print;
};

stop_status *last_stop_status = nullptr;

static std::vector<breakpoint_record *> momentary_breakpoints;

breakpoint_record *plant_momentary_breakpoint (target_address address,
                                               target_address frame_address, int type)
{
  auto *b = new breakpoint_record{address, frame_address, type, 0, {}};
  momentary_breakpoints.push_back(b);
  return b;
}

void discard_breakpoint (breakpoint_record *breakpoint)
{
  for (auto i = momentary_breakpoints.begin(); i != momentary_breakpoints.end(); ++i)
    if (*i == breakpoint)
      {
        if (breakpoint->inserted)
          active_target.target_remove_breakpoint(breakpoint->address, breakpoint->shadow);
        momentary_breakpoints.erase(i);
        for (stop_status *e = last_stop_status; e; e = e->next)
          if (e->breakpoint == breakpoint)
            e->breakpoint = nullptr;
        delete breakpoint;
        return;
      }
}

void discard_breakpoint_cleanup (void *breakpoint)
{
  discard_breakpoint(static_cast<breakpoint_record *>(breakpoint));
}

int breakpoint_type_of (const breakpoint_record *breakpoint) { return breakpoint->type; }

int insert_breakpoints_into_target ()
{
  for (breakpoint_record *b : momentary_breakpoints)
    if (!b->inserted)
      {
        int error = active_target.target_insert_breakpoint(b->address, b->shadow);
        if (error)
          return error;
        b->inserted = 1;
      }
  return 0;
}

int remove_breakpoints_from_target ()
{
  for (breakpoint_record *b : momentary_breakpoints)
    if (b->inserted)
      {
        int error = active_target.target_remove_breakpoint(b->address, b->shadow);
        if (error)
          return error;
        b->inserted = 0;
      }
  return 0;
}

void forget_inserted_breakpoints ()
{
  for (breakpoint_record *b : momentary_breakpoints)
    b->inserted = 0;
}

int breakpoint_enabled_at (target_address pc)
{
  for (breakpoint_record *b : momentary_breakpoints)
    if (b->address == pc)
      return 1;
  return 0;
}

int breakpoint_for_thread_at (target_address pc, int) { return breakpoint_enabled_at(pc); }
void enable_longjmp_breakpoints () {}
void disable_longjmp_breakpoints () {}
void disable_longjmp_cleanup (void *) { disable_longjmp_breakpoints(); }
void reset_breakpoint_hit_counts () {}
int any_software_watchpoint () { return 0; }

stop_status *build_stop_status (target_address pc, int)
{
  stop_status *head = nullptr, **tail = &head;
  for (breakpoint_record *b : momentary_breakpoints)
    if (b->address == pc)
      {
        int in_frame = !b->frame_address
                       || innermost_frame()->frame_address == b->frame_address;
        *tail = new stop_status{nullptr, b, in_frame, b->type == bp_finish || b->type == bp_until};
        tail = &(*tail)->next;
      }
  return head;
}

void stop_status_clear (stop_status **head)
{
  while (*head)
    {
      stop_status *next = (*head)->next;
      delete *head;
      *head = next;
    }
}

stop_status *stop_status_copy (stop_status *head)
{
  stop_status *copy = nullptr, **tail = &copy;
  for (; head; head = head->next)
    {
      *tail = new stop_status{nullptr, head->breakpoint, head->stop, head->print};
      tail = &(*tail)->next;
    }
  return copy;
}

// The classes of the entries this stand-in makes and the action table's rows for them.
static int stop_class_of (const stop_status *e)
{
  switch (e->breakpoint->type)
    {
    case bp_step_resume: return e->stop ? 8 : 3;
    case bp_sigtramp:    return 9;
    case bp_call_dummy:  return 4;
    case bp_shlib_events: return 10;
    default:             return !e->stop ? 3 : e->print ? 5 : 4;
    }
}

static const int stop_action_table[11][10] = {
  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 1, 2, 1, 1, 1, 1, 7, 8, 9},
  {2, 2, 2, 2, 2, 2, 2, 7, 8, 9}, {3, 1, 2, 3, 4, 6, 6, 7, 8, 9},
  {1, 1, 2, 1, 1, 1, 1, 7, 8, 9}, {2, 2, 2, 2, 2, 2, 2, 7, 8, 9},
  {4, 1, 2, 4, 2, 2, 2, 7, 8, 9}, {5, 1, 2, 6, 2, 2, 2, 7, 8, 9},
  {7, 7, 7, 7, 7, 7, 7, 7, 8, 9}, {8, 8, 8, 8, 8, 8, 8, 8, 8, 9},
  {9, 9, 9, 9, 9, 9, 9, 9, 8, 9},
};

int stop_status_action (stop_status *head, int *call_dummy)
{
  int action = STOP_ACTION_NONE;
  *call_dummy = 0;
  for (stop_status *e = head; e; e = e->next)
    if (e->breakpoint)
      {
        action = stop_action_table[stop_class_of(e)][action];
        if (e->breakpoint->type == bp_call_dummy)
          *call_dummy = 1;
      }
  return action;
}

int stop_status_print (stop_status *) { return -1; }

int stop_status_has_breakpoint (stop_status *head, breakpoint_record *breakpoint)
{
  for (; head; head = head->next)
    if (head->breakpoint == breakpoint)
      return 1;
  return 0;
}

int stop_status_first_type (stop_status *head)
{
  return head && head->breakpoint ? head->breakpoint->type : -1;
}

void delete_breakpoints_after_stop (stop_status *) {}
int stop_status_set_ignore_counts (stop_status *, int, int) { return 0; }
void stop_status_run_commands (stop_status *) {}
void stop_status_drop_commands (stop_status *) {}
void remember_default_breakpoint_location (int, target_address, symtab *, int) {}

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
