// infrun/run_control_internal.h: what run control, the run commands and the stack
// commands share inside execution control (run_control.cpp, run_commands.cpp, stack.cpp,
// source_lines.cpp, inferior_terminal.cpp).  Nothing outside infrun/ includes it.
#pragma once

#include "infrun/infrun_internal.h"
#include "infrun/breakpoint.h"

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

// ---- Lines and sources, from the symbol tables (source_lines.cpp) -------------------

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

void print_frame_guarded (frame_record *frame, int level, int source_flag);
void select_frame_at_level (frame_record *frame, int level);
void cmd_frame (const char *args, int from_tty);
void cmd_select_frame (const char *args, int from_tty);
