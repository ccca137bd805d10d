// vorntk/vorntk_internal.h: what the bridge's start-up (bridge.cpp) and its Tcl commands
// (commands.cpp) share.  Nothing outside vorntk/ includes it.
#pragma once

#include <cstdio>

#include <tcl.h>

// The one Tcl interpreter: null before start-up and after a failed one.
extern Tcl_Interp *vorntk_interp;
// The dynamic string collecting the result of the bridge command now running, or null.
extern Tcl_DString *vorntk_result_sink;
// 1 while a command of class "running" executes on behalf of the front end.
extern int vorntk_busy;
// Linked to the Tcl variable "disassemble-from-exec": -1 decide by the target (once),
// 0 read code from target memory, 1 read it from the executable file.
extern int vorntk_disassemble_from_exec;

// The handler of one bridge command: (client data, interpreter, argument count, argument
// vector) -> TCL_OK.  Failures unwind (report_error); the wrapper turns them into
// TCL_ERROR with the printed message as the result.
using vorntk_handler = int (*) (ClientData client_data, Tcl_Interp *interp, int argc,
                                const char *argv[]);

struct vorntk_command_entry {
  const char *name;                    // the Tcl command word
  vorntk_handler handler;
};

// The 14 bridge commands, ended by an entry with a null name (commands.cpp).
extern const vorntk_command_entry vorntk_commands[];

// The on_console_write hook: appends "text" to the result sink while a bridge command
// runs, otherwise hands it to "vorntk_tcl_fputs" as one list element.  Returns the
// length taken.
int vorntk_console_write (const char *text, FILE *stream);

// Sends out the text the pager holds back after its last wrap point, so that text
// printed through the paged routines keeps its place among the elements and plain text
// appended straight to the sink.
void vorntk_flush_pager ();

// Appends "text" to the result sink as one list element (nothing without a sink).
void vorntk_append_element (const char *text);
// Appends "text" to the result sink as plain text.
void vorntk_append_text (const char *text);
// The same for a printf-formatted element.
void vorntk_append_elementf (const char *format, ...) __attribute__((format(printf, 1, 2)));
// Starts and ends a sublist element in the result sink.
void vorntk_start_sublist ();
void vorntk_end_sublist ();

// Evaluates the procedure "name" with "argc" words of "argv" as its arguments, each one
// list element, so no text is substituted or run.  The Tcl result code; the interpreter's
// result holds the answer or the error text.
int vorntk_eval_procedure (const char *name, int argc, const char *const argv[]);

