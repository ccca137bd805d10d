// infrun/target.h: targets as the rest of the debugger uses them.
//
// Execution control offers two public headers: this one (the target stack and its
// vectors, memory through the stack, the executable-file target, the debugger's signal
// numbering, the register cache with the target byte order, target-call tracing) and
// infrun/frame.h (frames, blocks at a pc, call dummies and the SH calling convention).
//
// Divisions: target vectors; the target stack; memory; the executable file; signals;
// the byte order and the register cache; tracing; the program; module initialisers.
#pragma once

#include <cstddef>
#include <cstdint>

struct zib_file;
struct zib_section;
struct zib_arch_record;
struct stop_status_entry;

// A target address (the SH has 32-bit addresses; wider hosts keep them in 64 bits).
using target_address = uint64_t;

// The errno a target answers when it transferred nothing.
constexpr int TARGET_EIO = 5;

// ---- Target vectors -------------------------------------------------------------------

// Where a vector sits on the stack; higher strata are asked first.
enum target_stratum : long {
  dummy_stratum   = 0,      // "None", always at the bottom
  file_stratum    = 1,      // "exec"
  core_stratum    = 2,      // core files: no vector of this stratum exists here
  process_stratum = 4,      // a program under control (remote, e7000, sh3, sh3e, sim)
};

// The check word every vector carries in its last field.
constexpr long TARGET_VECTOR_MAGIC = 0xf00;

// One loadable section of the executable: [start, end) maps onto "section" of "file".
struct section_table_entry {
  target_address start;
  target_address end;                   // one past the last byte
  zib_section *section;
  zib_file *file;
};

// What waiting for the target returned.
enum wait_kind : int {
  WAIT_EXITED    = 0,       // value: the exit code
  WAIT_STOPPED   = 1,       // value: the debugger_signal that stopped it
  WAIT_SIGNALLED = 2,       // value: the debugger_signal that killed it
  WAIT_LOADED    = 3,
  WAIT_SPURIOUS  = 4,
};

struct wait_status {
  int kind;                             // wait_kind
  int value;
};

struct target_vector;

// The record of one kind of target.  Every operation slot may be null; the merged
// `active_target` then takes the slot from a lower vector, or the default body named
// beside the slot.  The fields' order is fixed (ORDER TARGETFIELDS): the merge and the
// tracing wrappers walk them in this order.
struct target_vector {
  const char *short_name;               // the word after "target"; the command name
  const char *long_name;                // printed by "info target"
  const char *doc;                      // help of "target NAME"

  // Opens the target with the rest of the "target NAME" line.  Default: error "You
  // can't do that when your target is `NAME'".
  void (*target_open) (const char *args, int from_tty);
  // Closes it; "quitting" is 1 when the debugger ends.  Must tolerate a second call.
  // Default: nothing.
  void (*target_close) (int quitting);
  // Default: offer to kill the program, then attach through the active record again.
  void (*target_attach) (const char *args, int from_tty);
  // Default: nothing.
  void (*target_detach) (const char *args, int from_tty);
  // Resumes "pid" (-1 all), one instruction when "step" is set, delivering "signal".
  // Default: error "You can't do that without a process to debug".
  void (*target_resume) (int pid, int step, int signal);
  // Waits for "pid" (-1 any) and fills "status"; the pid that stopped.  Default: as
  // resume.
  int (*target_wait) (int pid, wait_status *status);
  // Fetches register "regno" (-1 all) into the register cache.  Default: nothing.
  void (*target_fetch_registers) (int regno);
  // Stores register "regno" (-1 all) from the cache.  Default: as resume.
  void (*target_store_registers) (int regno);
  // Called before registers are changed in the cache.  Default: as resume.
  void (*target_prepare_to_store) ();
  // Transfers "length" bytes at "address" to or from "buffer"; "target" is the record
  // the call went through.  The count done; 0 with errno set when nothing was done, or a
  // negative distance to the next address that can be done.  Default: errno 5, 0.
  int (*target_xfer_memory) (target_address address, uint8_t *buffer, int length,
                             int write, target_vector *target);
  // Prints what the target is ("info target").  Default: nothing.
  void (*target_files_info) (target_vector *target);
  // Plants a breakpoint, saving the bytes under it in "shadow"; 0 or an errno.  Default:
  // insert_breakpoint_in_memory (infrun/frame.h).
  int (*target_insert_breakpoint) (target_address address, uint8_t *shadow);
  // Default: remove_breakpoint_from_memory.
  int (*target_remove_breakpoint) (target_address address, uint8_t *shadow);
  // The terminal slots; default: nothing.
  void (*target_terminal_init) ();
  void (*target_terminal_inferior) ();
  void (*target_terminal_ours_for_output) ();
  void (*target_terminal_ours) ();
  // Default: prints "No saved terminal information.\n".
  void (*target_terminal_info) (const char *args, int from_tty);
  // Default: as resume.
  void (*target_kill) ();
  // Downloads a program.  Default: as open.
  void (*target_load) (const char *args, int from_tty);
  // 0 with *address set when the target knows "name".  Default: 1.
  int (*target_lookup_symbol) (const char *name, target_address *address);
  // Starts the program.  Default: offer to kill, then create through the active record.
  void (*target_create_inferior) (const char *exec_file, const char *args, char **env);
  // Default: as resume.
  void (*target_mourn_inferior) ();
  // 1 when this target can start programs.  Default: 0.
  int (*target_can_run) ();
  // Default: nothing.
  void (*target_notice_signals) (int pid);
  // Non-zero while "pid" lives.  Default: alive.
  int (*target_thread_alive) (int pid);
  // Asks the running program to stop.  Default: nothing.
  void (*target_stop) ();

  long stratum;                         // target_stratum
  long spare;                           // always 0
  int has_all_memory;                   // answers for every address; lower ones not asked
  int has_memory;
  int has_stack;
  int has_registers;
  int has_execution;
  section_table_entry *sections_start;  // exec target only
  section_table_entry *sections_end;
  long magic;                           // TARGET_VECTOR_MAGIC
};

// The 27 operation slots in order (ORDER TARGETFIELDS), as X(name).
#define TARGET_OPERATION_SLOTS(X)                                                     \
  X(target_open) X(target_close) X(target_attach) X(target_detach) X(target_resume)   \
  X(target_wait) X(target_fetch_registers) X(target_store_registers)                  \
  X(target_prepare_to_store) X(target_xfer_memory) X(target_files_info)               \
  X(target_insert_breakpoint) X(target_remove_breakpoint) X(target_terminal_init)     \
  X(target_terminal_inferior) X(target_terminal_ours_for_output)                      \
  X(target_terminal_ours) X(target_terminal_info) X(target_kill) X(target_load)       \
  X(target_lookup_symbol) X(target_create_inferior) X(target_mourn_inferior)          \
  X(target_can_run) X(target_notice_signals) X(target_thread_alive) X(target_stop)

// All 40 fields in order, as X(name).
#define TARGET_VECTOR_FIELDS(X)                                                       \
  X(short_name) X(long_name) X(doc) TARGET_OPERATION_SLOTS(X) X(stratum) X(spare)     \
  X(has_all_memory) X(has_memory) X(has_stack) X(has_registers) X(has_execution)      \
  X(sections_start) X(sections_end) X(magic)

// ---- The target stack -----------------------------------------------------------------

// The merged record every caller uses (rebuilt after each push and pop).
extern target_vector active_target;

// Adds "vector" to the targets "target NAME" can open (and registers that command).
void register_target_vector (target_vector *vector);
// Pushes "vector", replacing a vector of the same stratum; 1 when a vector of higher
// stratum stays above it.  A wrong check word ends the process.
int push_target_vector (target_vector *vector);
// Closes and removes "vector"; 0 when it was not on the stack.
int unpush_target_vector (target_vector *vector);
// Closes and removes the top vector.
void pop_target ();
// True when "vector" is on the stack.
bool target_is_pushed (const target_vector *vector);
// Calls every target_open of a "target NAME" command first: offers to kill a program.
void prepare_to_open_target (int from_tty);
// The common body of kill-then-attach and kill-then-run.
void offer_to_kill_program (int from_tty);
void detach_current_target (const char *args, int from_tty);
// The one registered vector that can run programs; error "Don't know how to VERB..."
// otherwise.
target_vector *find_runnable_target (const char *verb);
void attach_via_runnable_target (const char *args, int from_tty);
void create_via_runnable_target (const char *exec_file, const char *args, char **env);
// The registered vector of core-file stratum, or null (always, here).
target_vector *find_core_target_vector ();
// Sets *address to -1 except on a target named "rombug".
void ask_target_relocation (const char *name, target_address *address);
// What every target's mourn slot calls when its program ended.
void generic_mourn_program ();
// "process N" or, on "remote", "thread N" (one static buffer).
const char *pid_display_string (int pid);
void cmd_info_target (const char *args, int from_tty);

// Shorthand for the terminal slot the interpreter calls before messages and queries.
void target_terminal_ours ();

// "set targetdebug": non-zero traces every call through `active_target`.
extern unsigned int target_debug;

// ---- Memory ---------------------------------------------------------------------------

// Transfers through the stack: 0 or an errno.  "section" is a hint only.
int transfer_target_memory (target_address address, uint8_t *buffer, int length, int write,
                            zib_section *section);
int read_target_memory (target_address address, uint8_t *buffer, int length);
int read_target_memory_in_section (target_address address, uint8_t *buffer, int length,
                                   zib_section *section);
int write_target_memory (target_address address, const uint8_t *buffer, int length);
// Bytes read before the first unreadable one; *error_out gets its errno (0: all read).
int read_target_memory_partial (target_address address, uint8_t *buffer, int count,
                                int *error_out);
// Reads a NUL-terminated string of at most "limit" bytes into a new heap buffer
// (*text_out, freed with std::free); the count includes the NUL when one was found.
int read_target_string (target_address address, char **text_out, int limit, int *error_out);

// The loud forms: a failure is "Cannot access memory at address 0x..." (errno 5) or
// "Error accessing memory address 0x...: TEXT." and unwinds.
[[noreturn]] void report_memory_error (int error, target_address address);
void read_memory_or_error (target_address address, uint8_t *buffer, int length);
void read_section_memory_or_error (target_address address, uint8_t *buffer, int length,
                                   zib_section *section);
void write_memory_or_error (target_address address, const uint8_t *buffer, int length);
int64_t read_target_signed (target_address address, int length);
uint64_t read_target_unsigned (target_address address, int length);

// ---- The executable file --------------------------------------------------------------

void cmd_exec_file (const char *file_text, int from_tty);
void cmd_file (const char *file_text, int from_tty);
void cmd_core_file (const char *file_text, int from_tty);
void cmd_section (const char *args, int from_tty);
// The executable's name; without one null, or the error when "must" is set.
const char *exec_file_name_or_error (int must);
// The open executable, or null.
zib_file *exec_file_object ();
// Reopens the executable when it changed on disk (only while "exec" is the top target).
void reopen_changed_executable ();
// Adds a function called with the file name after each successful "exec-file".
void add_exec_file_hook (void (*hook) (const char *file_name));
// "set write": the executable is opened for writing too.
extern int write_files_flag;
// "set kivutarget": the object-file format name; null means automatic.
extern const char *object_format_name;
// Adopts or checks the byte order and architecture of an opened file.
void check_endian_of_file (zib_file *file);
void check_architecture_of_file (zib_file *file);

// ---- Signals --------------------------------------------------------------------------

// The debugger's own signal numbering (never the host's).
enum debugger_signal : int {
  TARGET_SIGNAL_0 = 0,
  TARGET_SIGNAL_HUP = 1,
  TARGET_SIGNAL_INT = 2,
  TARGET_SIGNAL_QUIT = 3,
  TARGET_SIGNAL_ILL = 4,
  TARGET_SIGNAL_TRAP = 5,
  TARGET_SIGNAL_ABRT = 6,
  TARGET_SIGNAL_EMT = 7,
  TARGET_SIGNAL_FPE = 8,
  TARGET_SIGNAL_KILL = 9,
  TARGET_SIGNAL_BUS = 10,
  TARGET_SIGNAL_SEGV = 11,
  TARGET_SIGNAL_SYS = 12,
  TARGET_SIGNAL_PIPE = 13,
  TARGET_SIGNAL_ALRM = 14,
  TARGET_SIGNAL_TERM = 15,
  TARGET_SIGNAL_URG = 16,
  TARGET_SIGNAL_CHLD = 20,
  TARGET_SIGNAL_IO = 23,
  TARGET_SIGNAL_VTALRM = 26,
  TARGET_SIGNAL_PROF = 27,
  TARGET_SIGNAL_POLL = 33,
  TARGET_SIGNAL_REALTIME_33 = 45,
  TARGET_SIGNAL_REALTIME_63 = 75,
  TARGET_SIGNAL_UNKNOWN = 76,
  TARGET_SIGNAL_DEFAULT = 77,       // proceed: keep the pending signal
  TARGET_SIGNAL_MAGIC = 78,         // the table's check entry
  TARGET_SIGNAL_COUNT = 79,
};

const char *signal_description (int signal);
// "?" for 76; null for 77 and 78.
const char *signal_name (int signal);
// The entry 1-75 named exactly "name", else 76.
int signal_from_name (const char *name);
int signal_from_host (int host_signal);
// Warns "Signal NAME does not exist on this system." and answers 0 for signals without
// a host number.
int signal_to_host (int signal);
// Decodes a host wait status word into "status"; returns its value.
int decode_host_wait_status (wait_status *status, int host_status);
// Accepts 1-15; anything else is the error about numeric signals.
int parse_signal_argument (int number);
// The stop, print and pass tables of "handle" (indexed by debugger_signal, 0-77).
int signal_stops_program (int signal);
int signal_is_printed (int signal);
int signal_is_passed (int signal);
void cmd_handle (const char *args, int from_tty);
void cmd_info_signals (const char *args, int from_tty);

// ---- Byte order and the register cache ------------------------------------------------

// 4321 big-endian (the initial value), 1234 little-endian; "set endian" or the file.
extern int target_byte_order;
extern int target_byte_order_auto;
// The architecture record in force ("set architecture" or the file).
extern const zib_arch_record *target_architecture;
extern int target_architecture_auto;

int64_t extract_target_signed (const uint8_t *bytes, int length);
uint64_t extract_target_unsigned (const uint8_t *bytes, int length);
target_address extract_target_address (const uint8_t *bytes, int length);
// False when more than 8 significant bytes are set.
bool extract_unsigned_if_fits (const uint8_t *bytes, int length, uint64_t *out);
void store_target_signed (uint8_t *buffer, int length, int64_t value);
void store_target_unsigned (uint8_t *buffer, int length, uint64_t value);
void store_target_address (uint8_t *buffer, int length, target_address address);
long double extract_target_float (const uint8_t *bytes, int length);
void store_target_float (uint8_t *buffer, int length, long double value);

// The SH register file: 59 registers of 4 bytes, register N at byte offset 4N.
constexpr int REGISTER_COUNT = 59;
constexpr int REGISTER_SIZE = 4;
constexpr int REGISTER_BYTES = REGISTER_COUNT * REGISTER_SIZE;
constexpr int FP_REGNUM = 14;
constexpr int SP_REGNUM = 15;
constexpr int PC_REGNUM = 16;
constexpr int PR_REGNUM = 17;

// The current register names; an empty name: the register does not exist here.
extern const char *register_names[REGISTER_COUNT];
// The register number of "name" (the names, then "pc", "fp", "sp"), or -1.
int register_number_from_name (const char *name, int length);
// True for the registers of float type (fpul, fr0-fr15).
bool register_is_float (int regno);

// Called after the pc register was written (null: nothing to do).
extern void (*on_pc_register_written) ();

void invalidate_register_cache ();
void validate_register_cache ();
void read_register_bytes (int offset, uint8_t *buffer, int length);
void read_raw_register (int regno, uint8_t *buffer);
void store_raw_register (int regno, const uint8_t *bytes);
void write_register_byte_range (int offset, const uint8_t *bytes, int length);
uint32_t read_register_value (int regno);
uint32_t read_register_value_for_pid (int regno, int pid);
void write_register_value (int regno, uint32_t value);
void write_register_value_for_pid (int regno, uint32_t value, int pid);
// What a target's fetch operation calls: marks the register valid with "bytes" (null:
// zeros).
void fill_register_cache_entry (int regno, const uint8_t *bytes);
target_address read_pc_register ();
void write_pc_register (target_address pc);
target_address read_sp_register ();
void write_sp_register (target_address sp);
target_address read_fp_register ();
void write_fp_register (target_address fp);
// "info registers" and "info all-registers".
void cmd_info_registers (const char *args, int from_tty);
void cmd_info_all_registers (const char *args, int from_tty);

// ---- Tracing --------------------------------------------------------------------------

// Saves `active_target` and puts the tracing wrappers into its slots.
void install_target_tracing ();

// ---- The program ----------------------------------------------------------------------

extern int program_pid;                 // non-zero while a program is being debugged

// Where in the target's memory an access to "address" lands (a simulator's memory wraps
// at its size), so that a breakpoint is kept at the address the program will stop at;
// null: every address is its own.  Set by a target while it is open.
extern target_address (*target_memory_place) (target_address address);
extern int program_was_attached;
extern int host_has_job_control;

void cmd_attach (const char *process_id, int from_tty);
void cmd_tty (const char *terminal_name, int from_tty);

// The stop-status chain of the last stop (run control).
extern stop_status_entry *last_stop_status;
void stop_status_run_commands (stop_status_entry **head);
void stop_status_drop_commands (stop_status_entry *head);

int selected_frame_language ();

// ---- The program's environment --------------------------------------------------------

// A list of "NAME=value" texts, each owned by the vector, ended by a null.  "run" gives
// the program environment's entries to the target.
struct environment_vector;

// An empty vector (room for 10 entries); environment_free frees its texts and itself.
environment_vector *environment_new ();
void environment_free (environment_vector *vector);
// Replaces the entries by copies of the debugger's own environment.
void environment_copy_host (environment_vector *vector);
// The null-terminated entries; valid until the vector next changes.
char **environment_entries (environment_vector *vector);
// The value of "name" (the text after "name="), or null when it is not set.
const char *environment_get (environment_vector *vector, const char *name);
// Sets "name" to "value", replacing its entry or adding one at the end.
void environment_set (environment_vector *vector, const char *name, const char *value);
// Removes the entry of "name" (nothing when there is none).
void environment_unset (environment_vector *vector, const char *name);

// ---- The terminal shared with the program ---------------------------------------------

// Nonzero when the debugger has a terminal on descriptor 0.  The first call records the
// debugger's flags, tty state and process group of descriptor 0; later calls answer from
// that record.
int probe_debugger_terminal ();

// The terminal operations of a target whose program runs as a process of the host and
// shares the debugger's terminal (no target of this debugger installs them; the slots
// keep their do-nothing defaults).  Each does nothing when the debugger has no terminal.
//   terminal_init_inferior: the program starts with the terminal's current modes and
//     "process_group" (the _for_pid form: the program's pid); the terminal is ours.
//   terminal_inferior: gives the terminal to the program with its saved flags, modes and
//     process group (failures print "[WHAT failed in terminal_inferior: TEXT]").
//   terminal_ours, terminal_ours_for_output: saves the program's flags, modes and
//     process group and takes the terminal back with the debugger's.
// While the program has a terminal of its own none of them touches the terminal.
void terminal_init_inferior (int process_group);
void terminal_init_inferior_for_pid ();
void terminal_inferior ();
void terminal_ours ();
void terminal_ours_for_output ();
// Names the terminal the program has for itself on the next run (null: none).
void terminal_set_program_own_terminal (const char *terminal_name);
// With job control, makes the debugger the leader of a process group of its own.
void make_debugger_process_group_leader ();
// The terminal report of "info terminal" for such a target: the program's saved flags,
// process group and tty state, or "This VORN does not control a terminal.".
void print_inferior_terminal_info (const char *args, int from_tty);

// While the program was attached or has its own terminal, SIGINT reaches the program and
// not the debugger: set_sigint_trap installs a handler that does nothing, and
// clear_sigint_trap puts the previous one back.  Otherwise both do nothing.
void set_sigint_trap ();
void clear_sigint_trap ();

// Activity on a descriptor of the program: SIGIO is delivered to the debugger when it
// becomes readable (the descriptor's owner becomes the debugger and its flags get
// O_ASYNC).  The handler only notes it; descriptor_activity_seen tells whether it came and
// wait_for_descriptor_activity waits until the descriptor is readable (0; -1 with errno on
// a failure or with no descriptor watched; an interrupt quits).  unwatch puts the owner,
// the flags and the SIGIO handler back.
void watch_descriptor_activity (int descriptor);
int descriptor_activity_seen ();
int wait_for_descriptor_activity ();
void unwatch_descriptor_activity ();

// ---- Run control ----------------------------------------------------------------------

// Forgets the stepping words of the last command (and the last stop's status chain).
void clear_stepping_state ();
// Forgets where the program was and what was inserted, for a program started afresh.
void reset_for_new_program ();
// Plants the breakpoints, resumes at "address" ((target_address) -1: where it stopped)
// with "signal" (TARGET_SIGNAL_DEFAULT: the pending one) and "step" (-1/0/1), waits for
// the stop that ends the command and reports it.
void proceed_program (target_address address, int signal, int step);
void resume_program (int step, int signal);
void wait_for_program_event ();
void report_normal_stop ();
// For targets that connect to a program already stopped: take the stop silently.
void connect_and_stop ();
// For targets that find a program stopped when they connect and read no stop report:
// the stop pc from the pc register, the innermost frame from fp and pc, selected and
// printed with its source line.
void show_connected_stop ();
// Breakpoints in and out of the target around a new program (0 or an errno).
int insert_breakpoints_into_target ();
int remove_breakpoints_from_target ();

// Runs a called function from "start" until it returns into the call dummy: 0 with the
// registers at the return copied into "registers", 1 when the program stopped elsewhere.
int run_call_dummy (target_address start, uint8_t *registers);
// The run-control state around a call of a function in the program.
struct saved_program_status;
saved_program_status *capture_program_status (int restore_frame);
// Puts the state back and frees the record; usable as a cleanup.
void restore_program_status (void *record);
// Frees the record without restoring anything.
void discard_program_status (void *record);

// ---- Threads --------------------------------------------------------------------------

struct breakpoint_record;

// The stepping words of the wait loop that a thread keeps while another one is current.
struct thread_stepping_words {
  target_address previous_pc;
  target_address previous_function_start;
  const char *previous_function_name;
  breakpoint_record *step_resume_breakpoint;
  breakpoint_record *sigtramp_breakpoint;
  target_address step_range_low;
  target_address step_range_high;
  target_address step_origin_frame;
  int expecting_step_trap;
  int longjmp_flag;                     // always clear here
  int another_trap;
};

// The threads seen so far, numbered from 1 in the order of discovery (newest listed
// first).  Forgetting them all restarts the numbering.
void forget_all_threads ();
void add_thread_record (int pid);
void delete_thread_record (int pid);
int thread_number_exists (int number);
// 0 for a pid that is no known thread.
int thread_number_of_pid (int pid);
// -1 for a number that is no known thread.
int pid_of_thread_number (int number);
int pid_is_known_thread (int pid);
int thread_list_count ();
// Saving and loading the stepping words of the thread of "pid" (nothing for an unknown
// pid).
void save_thread_stepping_state (int pid, const thread_stepping_words &words);
void restore_thread_stepping_state (int pid, thread_stepping_words *words);
// Drops the threads the target no longer reports alive.
void prune_dead_threads ();
// Makes "pid" the program's pid: frames and registers are read afresh, the innermost
// frame selected.  return_to_thread is the same as a cleanup (the pid in the pointer).
void make_thread_current (int pid);
void return_to_thread (void *pid);

// ---- What front ends read (frontend_queries.cpp) --------------------------------------

struct command_node;

// The fields of one breakpoint record that a front end shows (valid while it lives).
struct breakpoint_view {
  int kind;                             // the breakpoint type; 0 an ordinary breakpoint
  int number;                           // 0 for run control's internal ones
  target_address address;               // 0 for watchpoints
  int enable_state;                     // 1 enabled
  int disposition;                      // 0 delete, 1 delete at next stop, 2 disable, 3 keep
  int silent;
  int ignore_count;
  const command_node *commands;         // its command list, or null
  const char *condition_text;           // or null
  int thread_number;                    // -1 any thread
  int hit_count;
};

// Fills "view" from "breakpoint" (what the breakpoint hooks are handed).
void view_breakpoint (const breakpoint_record *breakpoint, breakpoint_view *view);
// The first breakpoint numbered "number"; false when there is none.
bool view_breakpoint_by_number (int number, breakpoint_view *view);
// Calls "visit" with every breakpoint of the chain, in creation order.
void visit_breakpoints (void (*visit) (const breakpoint_view &view, void *data), void *data);
// The pc where the program last stopped.
target_address last_stop_pc ();
// Reads "length" bytes at "address" from the executable file, through the
// executable-file target's transfer operation whether or not it is on the stack: the
// count read, 0 with errno set when nothing could be read.
int read_exec_file_memory (target_address address, uint8_t *buffer, int length);

// ---- Module initialisers --------------------------------------------------------------

void init_target_module ();
void init_frame_module ();
void init_breakpoint_module ();
// "maintenance info breakpoints", registered after the maintenance commands.
void init_breakpoint_maintenance_commands ();
void init_stack_module ();
void init_thread_module ();
void init_run_commands_module ();
void init_run_control_module ();
void init_sh_arch_module ();
void init_exec_module ();
void init_core_module ();
void init_inferior_terminal_module ();
