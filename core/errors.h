// core/errors.h: errors, warnings, the unwind to the catch points, cleanup chains and the
// interrupt flags.
//
// A failure is reported by one of the error() family below: it prints its message and
// throws the one exception type, `unwind_exception`, carrying the reason (quit or error).
// The exception is caught only at catch points: the top-level loop, the start-up steps and
// `call_catching_errors`.  Before the throw every ordinary cleanup pending on the chain is
// run, so a catch point finds the chain back at the state it detached.
//
// Cleanups are C-style records {older, function, argument} on three chains (ordinary,
// exit, restart), so code that is no C++ (readers, library callers) can push them too.
#pragma once

#include <csignal>
#include <cstdarg>

#include "support/memory.h"

// ---- Unwinding ----------------------------------------------------------------------

enum unwind_reason {
  UNWIND_QUIT  = 0,             // an interrupt, the pager's "q", a poll with a request
  UNWIND_ERROR = 1,             // report_error and everything built on it
};

// The exception thrown by `unwind_to_top_level`, and only there.
struct unwind_exception {
  unwind_reason reason;
};

// What a `call_catching_errors` frame catches.
using catch_mask = int;
constexpr catch_mask CATCH_QUITS  = 1;
constexpr catch_mask CATCH_ERRORS = 2;
constexpr catch_mask CATCH_ALL    = CATCH_QUITS | CATCH_ERRORS;

// Texts printed before every error, quit and warning message; null prints nothing.
extern const char *error_lead_text;
extern const char *quit_lead_text;
extern const char *warning_lead_text;

// Interrupt flags.  SIGINT sets `quit_requested`; polls turn it into "Quit".  While
// `quit_immediately` is nonzero a poll quits even without a request.
extern volatile std::sig_atomic_t quit_requested;
extern int quit_immediately;
// Set by the SIGHUP handler; the hangup is acted on (act_on_pending_hangup) at
// the next poll or read.
extern volatile std::sig_atomic_t hangup_requested;
void act_on_pending_hangup ();

#define VORN_PRINTF(f, a) __attribute__((format(printf, f, a)))

// Prints the message (after `error_lead_text`) and a newline on stderr and unwinds with
// the error reason.  `on_error` is called first when it is set.
[[noreturn]] void report_error (const char *format, ...) VORN_PRINTF(1, 2);
[[noreturn]] void report_verror (const char *format, va_list args);

// Gives the terminal back, sets an empty wrap point, flushes stdout, prints the
// "error-begin" annotation and `error_lead_text`: what precedes every error message.
void prepare_error_output ();

// Prints "warning: ..." (through `on_warning` when set) and returns.
void report_warning (const char *format, ...) VORN_PRINTF(1, 2);
void report_vwarning (const char *format, va_list args);

// "\nvorn: MESSAGE\n" on stderr, exit 1, no cleanups run.
[[noreturn]] void report_fatal (const char *format, ...) VORN_PRINTF(1, 2);

// "\nvorn internal error: MESSAGE\n" on stderr, then SIGQUIT to ourselves, then exit 1.
[[noreturn]] void report_internal_error (const char *format, ...) VORN_PRINTF(1, 2);

// Out of memory: support/memory.h's report_out_of_memory (the fatal message below).

// The error "WHAT: <system text for errno>."; leaves errno 0.
[[noreturn]] void report_system_error (const char *what);

// Prints "WHAT: <system text>.\n" on stderr after flushing stdout; returns.
void print_system_error (const char *what, int errnum);

// Text of a host errno value / host signal, or "(undocumented errno %d)" /
// "(undocumented signal %d)" in a static buffer.
const char *errno_message (int errnum);
const char *signal_message (int signo);

// "Argument required (DESCRIPTION)." as an error.
[[noreturn]] void report_missing_argument (const char *description);

// The interrupt path: drains the console, prints "Quit" and unwinds with the quit reason.
[[noreturn]] void report_quit ();

// Calls `report_quit` when a quit was requested (or `quit_immediately` is set).
void poll_interrupt ();

// The SIGINT handler: sets `quit_requested`, nothing else.
void on_interrupt_signal (int signo);

// Installs "handler" for "signo" so that it stays installed and a blocking read it
// interrupts returns (EINTR) instead of restarting.
void install_signal_handler (int signo, void (*handler) (int));

// Clears the interrupt flags, drops the last stop's command lists, runs every ordinary
// cleanup, prints the "quit"/"error" annotation and throws `unwind_exception`.
[[noreturn]] void unwind_to_top_level (unwind_reason reason);

// Calls "function" (argument) with its own catch point.  Returns the function's result,
// or 0 when an unwind of a kind in "mask" came out of it; the message of that unwind is
// printed after "lead_text".  Cleanups the function pushed are run by the unwind (or
// forgotten when it returns normally); the caller's chain, lead texts and catch points are
// as before.  An unwind whose kind is not in the mask goes on to the outer catch point.
int call_catching_errors (int (*function) (void *), void *argument, const char *lead_text,
                          catch_mask mask);

// ---- Cleanup chains -----------------------------------------------------------------

using cleanup_function = void (*) (void *argument);

struct cleanup_record {
  cleanup_record *older;        // the record pushed before this one, or null
  cleanup_function function;    // called with "argument" when the record is run
  void *argument;
};

// A position on a chain (what a push returns).  Null means "the whole chain".
using cleanup_mark = cleanup_record *;

// Each push returns a mark: the head before the push.  Running or dropping "to" a mark
// handles every record pushed after it.  Records are unlinked before their function runs
// and freed after, so a cleanup that pushes or runs cleanups sees a consistent chain.
cleanup_mark push_cleanup (cleanup_function function, void *argument);
cleanup_mark push_exit_cleanup (cleanup_function function, void *argument);
cleanup_mark push_restart_cleanup (cleanup_function function, void *argument);
void run_cleanups_to (cleanup_mark mark);
void run_exit_cleanups_to (cleanup_mark mark);
void run_restart_cleanups_to (cleanup_mark mark);
void drop_cleanups_to (cleanup_mark mark);
void drop_exit_cleanups_to (cleanup_mark mark);

// Takes the ordinary (or exit) chain away, leaving it empty, and gives it back.
cleanup_mark detach_cleanup_chain ();
void reattach_cleanup_chain (cleanup_mark head);
cleanup_mark detach_exit_cleanup_chain ();
void reattach_exit_cleanup_chain (cleanup_mark head);

// The head of the ordinary chain, without pushing.
cleanup_mark current_cleanup_mark ();

// Cleanup that frees (std::free) the block that *(void **) argument holds.
void free_through_pointer (void *address_of_pointer);

// Cleanup pushed only to obtain a mark.
void cleanup_do_nothing (void *argument);

// Makes running out of memory print "\nvorn: MESSAGE\n" through our sink and exit 1.
void install_out_of_memory_handler ();

// Called by every poll point; does nothing in this configuration.
void interrupt_poll_stub ();
