// infrun/breakpoint.h: the breakpoint module inside execution control: the chain of
// breakpoint records (user breakpoints, watchpoints and run control's internal ones), the
// stop-status chain built at each stop and the stop action it reduces to, and the
// commands that set breakpoints.  Nothing outside infrun/ includes it (tests apart).
//
// Who defines what:
//   breakpoint.cpp   the chain, numbering, insertion and removal, duplicates, deletion,
//                    memory reads that hide breakpoints, the queries of run control, the
//                    reset for a new program, re-resolution after symbols change.
//   stop_status.cpp  the stop-status chain, the action table, the print routines, the
//                    deletions after a stop and the running of breakpoint command lists.
//   break_command.cpp  "break" and its variants, "catch", "until LOCATION", the
//                    announcement and the note about other breakpoints at a pc.
//   breakpoint_commands.cpp  "condition", "commands", "ignore", "enable", "disable",
//                    "delete", "clear", and `init_breakpoint_module` (which registers
//                    every breakpoint command, the setting ones above included).
//   breakpoint_table.cpp  "info breakpoints" and "maintenance info breakpoints".
//   watchpoint.cpp   "watch", "rwatch", "awatch" and the check after each step.
//   thread.cpp       the thread list (its interface is in infrun/target.h).
#pragma once

#include <cstdint>

#include "infrun/infrun_internal.h"
#include "symtab/symtab.h"

struct command_node;
struct parsed_expression;
struct value_object;
struct block;
struct zib_section;

// A location as the location parser gives it: {symtab, section, line, pc, end}.
using code_location = source_position;

// ---- Enumerations -----------------------------------------------------------------------

enum breakpoint_type : int {
  bp_breakpoint = 0,             // "breakpoint": break, tbreak, catch, rbreak
  bp_hardware_breakpoint = 1,    // "hw breakpoint": never made (no hardware support)
  bp_until = 2,                  // "until": end of "until LOCATION"
  bp_finish = 3,                 // "finish": the return address of "finish"
  bp_watchpoint = 4,             // "watchpoint": software watchpoint
  bp_hardware_watchpoint = 5,    // "hw watchpoint": never made
  bp_read_watchpoint = 6,        // "read watchpoint": never made
  bp_access_watchpoint = 7,      // "acc watchpoint": never made
  bp_longjmp = 8,                // "longjmp": never made
  bp_longjmp_resume = 9,         // "longjmp resume": never made
  bp_step_resume = 10,           // "step resume": where stepping resumes after a call
  bp_sigtramp = 11,              // "sigtramp": return from a signal trampoline
  bp_watchpoint_scope = 12,      // "watchpoint scope": caller's pc of a local watchpoint
  bp_call_dummy = 13,            // "call dummy": return point of a called function
  bp_shlib_events = 14,          // "shlib events": never made
};

enum breakpoint_disposition : int {
  DISP_DELETE = 0,               // "del": delete when it stops the program
  DISP_DELETE_AT_NEXT_STOP = 1,  // "dstp": delete at the next stop, whatever stops it
  DISP_DISABLE = 2,              // "dis": disable when it stops the program
  DISP_KEEP = 3,                 // "keep"
};

enum breakpoint_enable_state : int {
  BP_DISABLED = 0,               // "n"
  BP_ENABLED = 1,                // "y"
  BP_SHLIB_DISABLED = 2,         // "n" (never set in this system; treated like 0)
};

// The rows of the action table.
enum stop_status_class : int {
  STOP_CLASS_NO_EFFECT = 0,
  STOP_CLASS_WATCH_QUIET = 1,
  STOP_CLASS_WATCH_PRINT = 2,
  STOP_CLASS_NO_STOP = 3,
  STOP_CLASS_BREAK_QUIET = 4,
  STOP_CLASS_BREAK_PRINT = 5,
  STOP_CLASS_JUMP = 6,
  STOP_CLASS_JUMP_RESUME = 7,
  STOP_CLASS_STEP_RESUME = 8,
  STOP_CLASS_SIGTRAMP = 9,
  STOP_CLASS_SHLIB = 10,
};

// The columns of the action table and what the wait loop does.
enum stop_action : int {
  STOP_ACTION_NONE = 0,          // go on with the stepping checks
  STOP_ACTION_QUIET = 1,         // stop without the frame
  STOP_ACTION_PRINT = 2,         // stop and print the frame
  STOP_ACTION_STEP_OVER = 3,     // remove the breakpoints, step over the instruction
  STOP_ACTION_JUMP_SET = 4,
  STOP_ACTION_JUMP_CLEAR = 5,
  STOP_ACTION_JUMP_CLEAR_STEP = 6,
  STOP_ACTION_STEP_RESUME = 7,   // delete the step-resume breakpoint
  STOP_ACTION_SIGTRAMP = 8,      // delete the signal-trampoline breakpoint
  STOP_ACTION_SHLIB = 9,
};

// ---- Records ----------------------------------------------------------------------------

constexpr int BREAKPOINT_SHADOW_BYTES = 16;

struct breakpoint_record {
  breakpoint_record *chain_next;
  int kind;                                   // breakpoint_type
  int enable_state;                           // breakpoint_enable_state
  int disposition;                            // breakpoint_disposition
  int number;                                 // 0: run control's momentary breakpoints
  target_address address;                     // 0 for watchpoints
  int line_number;                            // 0 unknown
  char *source_file;                          // owned; null without a symtab
  unsigned char silent_flag;
  int ignore_count;
  uint8_t shadow_contents[BREAKPOINT_SHADOW_BYTES];   // the program's displaced bytes
  unsigned char inserted;
  unsigned char duplicate;                    // an earlier enabled record has the address
  command_node *command_list;                 // owned
  target_address limit_frame;                 // 0: any frame
  parsed_expression *condition_expression;    // owned
  char *location_text;                        // owned
  int creation_language;                      // language_id
  int input_radix;
  char *condition_text;                       // owned
  char *expression_text;                      // owned (watchpoints)
  parsed_expression *watch_expression;        // owned (watchpoints)
  const block *valid_block;                   // watchpoints: null = global expression
  value_object *watch_value;                  // owned, kept off the value chain
  value_object *value_chain;                  // hardware watchpoints only: never filled
  breakpoint_record *related;                 // a local watchpoint's scope breakpoint
  target_address watch_frame;                 // 0: none
  int thread_number;                          // -1: any thread
  int hit_count;
  zib_section *code_section;                  // or null
};

struct stop_status_entry;
using stop_print_routine = int (*) (stop_status_entry *entry);

struct stop_status_entry {
  stop_status_entry *chain_next;
  breakpoint_record *reached_breakpoint;      // null once that breakpoint was deleted
  command_node *command_list;                 // owned: a copy of the breakpoint's list
  value_object *old_value;                    // owned: a watchpoint's value before the change
  unsigned char print_flag;
  unsigned char stop_flag;
  stop_print_routine print_routine;
};

struct default_location {
  int valid;
  target_address pc;
  struct symtab *symtab;
  int line;
};

// ---- Module state (breakpoint.cpp) ----------------------------------------------------

extern breakpoint_record *breakpoint_chain;      // creation order
extern int breakpoint_counter;                   // the last number given out
extern default_location default_breakpoint_location;
// The stop-status chain of the last stop (run control's `current_stop_status`).
extern stop_status_entry *last_stop_status;
// Set while `stop_status_run_commands` runs command lists ("commands" refuses then).
extern int breakpoint_commands_running;

// Iterate the chain; the "safe" form reads the next record first (the body may delete).
#define ALL_BREAKPOINTS(b) for (breakpoint_record *b = breakpoint_chain; b; b = b->chain_next)
#define ALL_BREAKPOINTS_SAFE(b, next)                                                   \
  for (breakpoint_record *b = breakpoint_chain, *next = b ? b->chain_next : nullptr; b; \
       b = next, next = b ? b->chain_next : nullptr)

// ---- Breakpoints (breakpoint.cpp) -------------------------------------------------------

// Types shown by "info breakpoints" and reached by enable/disable without arguments.
bool breakpoint_is_user_type (int kind);
// Types 4-7.
bool breakpoint_is_watchpoint_type (int kind);
// Enable state 1 (2 counts as disabled).
bool breakpoint_is_enabled (const breakpoint_record *b);
// The names shown in the Type and Disp columns; "?" / "unknown" outside the tables.
const char *breakpoint_type_name (int kind);
const char *breakpoint_disposition_name (int disposition);
// "record" is (still) in the chain.
bool breakpoint_in_chain (const breakpoint_record *record);
// The first record numbered "number", or null.
breakpoint_record *breakpoint_by_number (int number);

breakpoint_record *new_breakpoint_record (code_location location);
void store_breakpoint_counter (int number);
// An internal breakpoint (number 0, disposition "keep") limited to "frame" (null: any).
breakpoint_record *plant_momentary_breakpoint (code_location location, frame_record *frame,
                                               int kind);
// The same at exactly "pc" (with its source line), limited to the frame at
// "frame_address" (0: any).
breakpoint_record *plant_momentary_breakpoint_at (target_address pc,
                                                  target_address frame_address, int kind);
breakpoint_record *new_numbered_breakpoint (code_location location);
void mark_duplicate_breakpoints (target_address address, zib_section *section);
// 0, or unwinds with the memory error of the first failure.
int insert_breakpoints_into_target ();
// 0 or the first failure code.
int remove_breakpoints_from_target ();
int remove_one_breakpoint (breakpoint_record *b);
void forget_inserted_breakpoints ();
void discard_breakpoint (breakpoint_record *b);
void discard_breakpoint_cleanup (void *breakpoint);
int read_memory_hiding_breakpoints (target_address address, uint8_t *buffer, int length);
int breakpoint_enabled_at (target_address pc);
int breakpoint_inserted_at (target_address pc);
int breakpoint_for_thread_at (target_address pc, int pid);
int count_hardware_breakpoints ();
int count_hardware_watchpoints (int kind, int *other);
void enable_longjmp_breakpoints ();
void disable_longjmp_breakpoints ();
void disable_longjmp_cleanup (void *unused);
void place_longjmp_resume_breakpoint (target_address pc, frame_record *frame);
void reset_breakpoints_for_new_program ();
void reset_breakpoint_hit_counts ();
void zero_all_ignore_counts ();
void remember_default_breakpoint_location (int valid, target_address pc, struct symtab *file,
                                           int line);
// Heap list owned by the caller ("Empty line specification.", "Junk at end of line
// specification: %s").
source_position_list resolve_line_spec_at_default (const char *text, int first_line);
void reresolve_all_breakpoints ();
void reresolve_one_breakpoint (breakpoint_record *b);
// Fills the symbol tables' slots (re-resolution, forgetting the default location).
void register_breakpoint_services ();

// ---- Stop status (stop_status.cpp) ------------------------------------------------------

stop_status_entry *build_stop_status (target_address pc, int not_a_breakpoint);
// The reduced action; *call_dummy set when an entry's breakpoint is a call dummy.
int stop_status_action (stop_status_entry *head, int *call_dummy);
int stop_status_print (stop_status_entry *head);
void stop_status_clear (stop_status_entry **head);
stop_status_entry *stop_status_copy (stop_status_entry *head);
stop_status_entry *stop_status_find_breakpoint (stop_status_entry *head, breakpoint_record *b);
int stop_status_next_number (stop_status_entry **head);
// The type of the first entry's breakpoint, -1 without one.
int stop_status_first_type (stop_status_entry *head);
void stop_status_drop_commands (stop_status_entry *head);
void stop_status_run_commands (stop_status_entry **head);
void delete_breakpoints_after_stop (stop_status_entry *head);
// `delete_breakpoints_after_stop` on the last stop's chain, as a cleanup.
void delete_breakpoints_after_stop_cleanup (void *unused);
stop_status_entry *new_stop_status_entry (breakpoint_record *b, stop_status_entry *previous);
int condition_is_false (parsed_expression *condition);
int print_stop_normally (stop_status_entry *entry);
int print_stop_done (stop_status_entry *entry);
int print_stop_nothing (stop_status_entry *entry);
// Set by run control each time it prepares to resume the program.
extern int program_proceeded;

// ---- Setting breakpoints (break_command.cpp) -------------------------------------------

void cmd_break (const char *args, int from_tty);
void cmd_tbreak (const char *args, int from_tty);
void cmd_hbreak (const char *args, int from_tty);
void cmd_thbreak (const char *args, int from_tty);
// flags: bit 0 temporary, bit 1 hardware.
void set_breakpoints_at_location (const char *args, int flags, int from_tty);
void cmd_catch (const char *args, int from_tty);
void set_catch_breakpoints (const char *args, int temporary, int from_tty);
source_position_list find_handler_labels (int this_level_only);
void run_until_location (const char *args, int from_tty);
void announce_breakpoint (breakpoint_record *b);
void note_other_breakpoints_at (target_address pc, zib_section *section);

// ---- Defined by the management, table, watchpoint and thread files ----------------------
//
// Declared here so this module can call them.

// Registers every breakpoint and watchpoint command; empties the chain, counter 0.
void init_breakpoint_module ();
// Management commands.
int parse_breakpoint_number (const char **cursor);
void apply_to_breakpoint_numbers (const char *text, void (*operation) (breakpoint_record *));
void store_ignore_count (int number, int count, int from_tty);   // "continue N" uses it
void disable_one_breakpoint (breakpoint_record *b);
void enable_one_breakpoint (breakpoint_record *b, int disposition);
// The table.
void cmd_info_breakpoints (const char *args, int from_tty);
void cmd_maintenance_info_breakpoints (const char *args, int from_tty);
// Watchpoints.
void cmd_watch (const char *args, int from_tty);
void cmd_rwatch (const char *args, int from_tty);
void cmd_awatch (const char *args, int from_tty);
void set_watchpoint (const char *text, int kind, int from_tty);
// 1 deleted (frame gone, message printed), 2 changed (old value moved into the entry),
// 3 unchanged.  Run under the error catcher by `build_stop_status`.
int recheck_watchpoint_value (stop_status_entry *entry);
// Some type-4 record is enabled: run control single-steps.
int software_watchpoint_enabled ();
// Threads: the number of a pid (0 unknown), whether a pid / number is in the list.
int thread_number_of_pid (int pid);
int pid_is_known_thread (int pid);
int thread_number_exists (int number);
