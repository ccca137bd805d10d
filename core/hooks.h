// core/hooks.h: the front-end hook words.
//
// Each is a global function pointer, null unless a front end (the graphical bridge) or a
// module sets it; while null the interpreter does the ordinary thing.  The callers are
// named beside each word.
#pragma once

#include <cstdarg>
#include <cstdio>

struct command_record;
struct breakpoint_record;
struct tracepoint_record;
struct symtab;
struct zib_arch_record;

// The windows-wanted flag of the command line: 1 at start, cleared by --nw, --nowindows,
// --fullname, --help and --version, set by --w and --windows.  The graphical bridge's
// initialiser reads it to decide whether to start.
extern int want_window_interface;

// Called first by set_up_debugger.
extern void (*on_before_init) ();
// Called last by set_up_debugger with the program path, under a catch point: a failing
// front end reports its error and the debugger goes on at the terminal.  While set,
// quitting asks with the front end's wording.
extern void (*on_ui_init) (const char *program_path);
// Replaces read_eval_loop in the top-level loop.
extern void (*on_command_loop) ();
// Called by read_eval_loop before each line read from stdin.
extern void (*on_prompt_window) (FILE *stream, const char *prompt);
// Supplies command and body lines while command_input is null; a heap line or null.
extern char *(*on_read_input_line) (const char *prompt);
// Called instead of an ordinary command's handler.
extern void (*on_run_command) (command_record *command, const char *argument, int from_tty);
// Announces ("%s  %s\n", prompt text, end text) and ends the reading of a command body.
extern void (*on_body_input_begin) (const char *format, const char *prompt, const char *end);
extern void (*on_body_input_end) ();
// Takes all stdout/stderr text that reaches raw_fputs; returns the count taken.
extern int (*on_console_write) (const char *text, FILE *stream);
// Replaces flushing of stdout/stderr.
extern void (*on_console_flush) (FILE *stream);
// Replaces ask_yes_no; returns 1 for yes, 0 for no.
extern int (*on_ask_yes_no) (const char *format, va_list args);
// Called first by report_error (the error path follows).
extern void (*on_error) ();
// Replaces the printing of a warning.
extern void (*on_warning) (const char *format, va_list args);
// Called at the interrupt polls of long loops.
extern void (*on_busy_tick) ();
// Replaces the target's wait in the wait loop.
extern int (*on_target_wait) (int pid, void *status);
// Breakpoint changes.
extern void (*on_breakpoint_created) (breakpoint_record *breakpoint);
extern void (*on_breakpoint_deleted) (breakpoint_record *breakpoint);
extern void (*on_breakpoint_modified) (breakpoint_record *breakpoint);
// Replaces listing the source line when a frame is printed.
extern void (*on_frame_source_listing) (symtab *file, int line, int end_line, int flags);
// Asked before an architecture is adopted; nonzero accepts.
extern int (*on_architecture_check) (const zib_arch_record *architecture);
// Called when the register cache is reset.
extern void (*on_registers_invalidated) ();
// Takes the console output of the targets, one character at a time.
extern void (*on_target_text) (const char *text);
// Replace the annotation records of the same names.
extern void (*on_annot_starting) ();
extern void (*on_annot_stopped) ();
extern void (*on_annot_exited) (int status);
extern void (*on_annot_signalled) ();
// Tracepoint changes (read by the tracepoint commands; no front end sets them).
extern void (*on_tracepoint_created) (tracepoint_record *tracepoint);
extern void (*on_tracepoint_modified) (tracepoint_record *tracepoint);
extern void (*on_tracepoint_deleted) (tracepoint_record *tracepoint);
