// infrun/run_control_internal.h: what run control, the run commands and the stack
// commands share inside execution control (run_control.cpp, run_commands.cpp, stack.cpp,
// and the stand-ins of temporary.cpp).  Nothing outside infrun/ includes it.
#pragma once

#include "infrun/infrun_internal.h"

struct breakpoint_record;
struct symtab;

// ---- The run-control state (run_control.cpp) ----------------------------------------

struct run_control_state {
  int last_stop_signal;
  target_address last_stop_pc;
  int stopped_after_step;
  int stopped_in_call_dummy;
  int stopped_by_plain_signal;
  int show_frame_at_stop;
  int expecting_step_trap;
  target_address step_range_low;       // [low, high); high 0: not stepping
  target_address step_range_high;      // low = high = 1: an instruction step
  target_address step_origin_frame;
  int step_call_mode;                  // -1 step, 0 stepi, 1 next/nexti
  target_address step_stack_limit;
  const char *step_origin_function;    // name of the function where a step began
  target_address step_origin_function_start;
  int repeating_step;
  int quiet_trap_stop;
  int stop_without_reporting;
  int save_registers_at_stop;
  uint8_t stop_register_copy[REGISTER_BYTES];
  int program_resumed;
  int breakpoints_in_memory;
  int breakpoint_insert_errno;
  target_address previous_pc;
  target_address previous_function_start;
  const char *previous_function_name;
};

extern run_control_state run_state;

// ---- Breakpoints (stand-ins in temporary.cpp until the breakpoint module lands) -----

enum breakpoint_type : int {
  bp_breakpoint = 0,
  bp_until = 2,
  bp_finish = 3,
  bp_step_resume = 10,
  bp_sigtramp = 11,
  bp_call_dummy = 13,
  bp_shlib_events = 14,
};

enum stop_action : int {
  STOP_ACTION_NONE = 0,
  STOP_ACTION_QUIET = 1,
  STOP_ACTION_PRINT = 2,
  STOP_ACTION_STEP_OVER = 3,
  STOP_ACTION_JUMP_SET = 4,
  STOP_ACTION_JUMP_CLEAR = 5,
  STOP_ACTION_JUMP_CLEAR_STEP = 6,
  STOP_ACTION_STEP_RESUME = 7,
  STOP_ACTION_SIGTRAMP = 8,
  STOP_ACTION_SHLIB = 9,
};

// An internal breakpoint at "address", limited to the frame at "frame_address" (0: any).
breakpoint_record *plant_momentary_breakpoint (target_address address,
                                               target_address frame_address, int type);
void discard_breakpoint (breakpoint_record *breakpoint);
void discard_breakpoint_cleanup (void *breakpoint);
int breakpoint_type_of (const breakpoint_record *breakpoint);
// 0, or the errno of the first insertion that failed.
int insert_breakpoints_into_target ();
int remove_breakpoints_from_target ();
// The program's memory is gone: nothing is inserted any more.
void forget_inserted_breakpoints ();
int breakpoint_enabled_at (target_address pc);
int breakpoint_for_thread_at (target_address pc, int pid);
void enable_longjmp_breakpoints ();
void disable_longjmp_breakpoints ();
void disable_longjmp_cleanup (void *unused);
void reset_breakpoint_hit_counts ();
int any_software_watchpoint ();
// The stop-status chain of the breakpoints reached at "pc".
stop_status *build_stop_status (target_address pc, int not_a_breakpoint);
void stop_status_clear (stop_status **head);
stop_status *stop_status_copy (stop_status *head);
// The reduced action of the chain; *call_dummy set when a call-dummy entry is in it.
int stop_status_action (stop_status *head, int *call_dummy);
// -1 when no entry printed the stop reason; else what the printing answered.
int stop_status_print (stop_status *head);
int stop_status_has_breakpoint (stop_status *head, breakpoint_record *breakpoint);
int stop_status_first_type (stop_status *head);
void delete_breakpoints_after_stop (stop_status *head);
// Sets the ignore count of every user breakpoint of the chain; how many there were.
int stop_status_set_ignore_counts (stop_status *head, int count, int from_tty);
void remember_default_breakpoint_location (int valid, target_address pc, symtab *file, int line);

// ---- Lines and sources (stand-ins until the symbol lookups land) --------------------

struct pc_line {
  symtab *file;
  int line;
  target_address start;                // first address of the line's code
  target_address end;                  // one past its last; 0 unknown
};
// The line holding "pc" (the line of pc - 1 when "not_current"); false without one.
bool line_at_pc (target_address pc, int not_current, pc_line *out);
const char *symtab_file_name (symtab *file);
const char *symtab_language_name (symtab *file);
int symtab_is_assembler (symtab *file);
// Prints source line "line" of "file" (nothing when the file cannot be read).
void print_source_line (symtab *file, int line);
// The pc past the prologue of the function starting at "start" (its first line's end).
target_address function_body_start (target_address start);

// ---- Stack commands (stack.cpp) -----------------------------------------------------

void print_stack_frame_entry (frame_record *frame, int level, int source_flag, int print_args);
void print_frame_guarded (frame_record *frame, int level, int source_flag);
void select_frame_at_level (frame_record *frame, int level);
void cmd_frame (const char *args, int from_tty);
void cmd_select_frame (const char *args, int from_tty);
