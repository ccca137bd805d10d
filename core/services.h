// core/services.h: what the command interpreter needs of the subsystems above it.
//
// The interpreter sits below the symbol tables, languages, targets and the program's
// start-up, yet a few of its services call into them: "while" and "if" evaluate their
// conditions, the integer settings evaluate expressions, an error gives the terminal back
// to the debugger, "source" runs the command loop over a file.  Each subsystem hands its
// part in from its module initialiser through one of the registration calls below; the
// interpreter keeps the records and calls through them.
//
// Every slot may be null (or its record never registered); the meaning of a null slot is
// given beside it.  A registration replaces the previous record of its kind whole.
#pragma once

#include <cstdint>
#include <cstdio>

struct type_node;

// ---- Expressions and languages (registered by the language subsystem) ---------------

struct core_expression_services {
  // Parses "text" as an expression; the result is freed with free_expression.  Reports
  // its own errors.  Null: conditions report "No expression evaluator.".
  void *(*parse_expression) (const char *text);
  // Frees what parse_expression returned.  Null: nothing is freed.
  void (*free_expression) (void *expression);
  // Evaluates a parsed expression and tells whether its value is true, freeing the
  // values the evaluation made.  Null: false.
  bool (*expression_is_true) (void *expression);
  // The value of "text" as an address or count (the integer settings).  Null: 0.
  uint64_t (*evaluate_to_address) (const char *text);
  // Frees every value made since the last command (called before each command line).
  // Null: nothing to free.
  void (*free_all_values) ();
  // Reports a change of the current language since the last command and warns once when
  // the selected frame's language differs from it.  Null: nothing to report.
  void (*check_language) ();
  // The demangled form of "name" for the language "language_id" (a heap string), or
  // null when the name is not mangled or the language does not demangle.  Null: names
  // are printed as they stand.
  char *(*demangle) (const char *name, int language_id, int options);
  // Prints the hex digits of "address" (no "0x") as the print routines do.  Null:
  // lowercase hex digits.
  void (*print_address) (uint64_t address, FILE *stream);
  // True when "type" is a pointer to an object (annotations mark such values).  Null:
  // false.
  bool (*type_points_to_object) (const type_node *type);
  // Disables the auto-display being printed when an error ends it.  Null: no displays.
  void (*disable_current_display) ();
};

void core_register_expression_services (const core_expression_services *services);

// ---- Targets and the program (registered by execution control) ----------------------

struct core_target_services {
  // Gives the terminal back to the debugger before a message or query.  Null: the
  // debugger always has it.
  void (*terminal_ours) ();
  // True when the active target switches the terminal between the debugger and the
  // program.  Null: it does not.
  bool (*terminal_switches) ();
  // True when the host has job control (Ctrl-Z suspends the debugger).  Null: false.
  bool (*host_has_job_control) ();
  // True when the debugger has a terminal on descriptor 0.  Null: isatty(0).
  bool (*debugger_has_terminal) ();
  // Drops the command lists of the last stop's breakpoints (an error ends them).  Null:
  // nothing to drop.
  void (*discard_stop_actions) ();
};

void core_register_target_services (const core_target_services *services);

// ---- Symbols (registered by the symbol tables) --------------------------------------

// Completer of symbol names for commands that take expressions and locations:
// (text, word) -> null-terminated heap array, or null.  Null: no symbol completion.
using core_symbol_completer = char **(*) (const char *text, const char *word);
void core_register_symbol_completer (core_symbol_completer completer);
// Completes through the registered completer (the default completer of new command
// records, so records made before the registration use it too); null when none is
// registered.
char **core_complete_symbol_names (const char *text, const char *word);

// ---- The console line (registered by the serial layer) ------------------------------

struct core_console_services {
  // Writes out what is still buffered for the console on "descriptor" (called when the
  // debugger quits).  Null: nothing is buffered.
  void (*drain_console) (int descriptor);
  // Logs a command line to the remote session log.  Null: no log.
  void (*log_command) (const char *line);
};

void core_register_console_services (const core_console_services *services);

// ---- The program (registered by its start-up) ---------------------------------------

struct core_program_services {
  // Reads and executes commands from "stream" until its end ("source", "-x").  Null:
  // nothing is read.
  void (*command_loop) (FILE *stream);
  // Clears the object-file library's last error (a system error replaces it).  Null:
  // nothing to clear.
  void (*clear_library_error) ();
  // Quits the debugger without asking (killing the program) when the terminal hung up.
  // Null: nothing to do before the hangup signal ends the process.
  void (*quit_without_confirm) ();
};

void core_register_program_services (const core_program_services *services);

// ---- For the interpreter's own files ------------------------------------------------

const core_expression_services &core_expressions ();
const core_target_services &core_targets ();
// Gives the terminal back to the debugger through the target, if one switches it.
void core_terminal_ours ();
const core_console_services &core_console ();
const core_program_services &core_program ();
