// infrun/target.h: execution control and targets as the command interpreter uses them.
//
// Temporary: until the execution-control subsystem lands, infrun/temporary.cpp gives these
// interfaces a minimal body: the target stack holds only the "None" target (no program,
// no stack, no execution), the file commands report that they cannot load anything yet,
// and every module initialiser is empty.  The real subsystem replaces both files.
#pragma once

#include <cstdint>

struct source_position_list;

// The merged record of the target stack (the operations the interpreter calls).
struct target_record {
  void (*terminal_ours) ();                 // give the terminal back to the debugger
  void (*terminal_inferior) ();             // give it to the program; null: no switching
  bool has_stack;                           // there is a stack to look at
  bool has_execution;                       // a program executes
  void (*kill) ();
  void (*close) (int quitting);
  void (*load) (const char *argument, int from_tty);
  int (*lookup_symbol) (const char *name, uint64_t *address_out);
};

extern target_record active_target;

// Gives the terminal back to the debugger (before messages and queries).
void target_terminal_ours ();

extern int program_pid;
extern int program_was_attached;
extern int host_has_job_control;

void cmd_exec_file (const char *file_name, int from_tty);
const char *exec_file_name_or_error (int flag);
void cmd_core_file (const char *file_name, int from_tty);
void cmd_attach (const char *process_id, int from_tty);
void detach_current_target (const char *argument, int from_tty);
void cmd_tty (const char *terminal_name, int from_tty);

// The stop-status chain of the last stop.
struct stop_status;
extern stop_status *last_stop_status;
void stop_status_run_commands (stop_status *head);
void stop_status_drop_commands (stop_status *head);

int selected_frame_language ();
// Nonzero when the debugger has a terminal on descriptor 0 (probed once).
int probe_debugger_terminal ();

// Module initialisers.
void init_target_module ();
void init_frame_module ();
void init_breakpoint_module ();
void init_stack_module ();
void init_thread_module ();
void init_run_commands_module ();
void init_run_control_module ();
void init_sh_arch_module ();
void init_tracepoint_module ();
void init_exec_module ();
void init_core_module ();
void init_inferior_terminal_module ();
