// core/errors.cpp: the error family, the unwind, call_catching_errors, the cleanup chains
// and the interrupt flags.
//
// Divisions: state; message formatting; the error family; quits and polls; the unwind
// and its catch routine; the cleanup chains.
#include "core/errors.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "support/errtext.h"
#include "core/annotate.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/services.h"

// ---- State --------------------------------------------------------------------------

const char *error_lead_text = nullptr;
const char *quit_lead_text = nullptr;
const char *warning_lead_text = "\nwarning: ";

// Written from signal handlers, hence volatile sig_atomic_t. The handler only sets the flag; the
// work waits for a poll in ordinary code.
volatile std::sig_atomic_t quit_requested = 0;
volatile std::sig_atomic_t hangup_requested = 0;
int quit_immediately = 0;

// The unwind and call_catching_errors touch only this chain. The exit and restart chains run when
// their own functions are called, so an error leaves them as they are.
static cleanup_record *cleanup_chain_ordinary = nullptr;
static cleanup_record *cleanup_chain_exit = nullptr;
static cleanup_record *cleanup_chain_restart = nullptr;
// Records popped are kept for the next pushes, up to a few: the wait loop pushes and pops
// some at every stop of the program.
static cleanup_record *spare_cleanup_records = nullptr;      // linked through "older"
// Must match the length of the spare list: cleanup_push_on and cleanup_pop_to change both
// together.
static int spare_cleanup_count = 0;
static constexpr int SPARE_CLEANUP_LIMIT = 16;

// ---- Message formatting -------------------------------------------------------------

// Formats "format" with "args" into a string; running out of memory is fatal.
static std::string errors_vformat (const char *format, va_list args)
{
  // Measuring consumes a va_list, so the first pass works on a copy and "args" stays fresh for the
  // second.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length is a formatting failure; the bare format text still tells the user
  // something.
  if (length < 0)
    return std::string(format);
  // With "abc%d" and 12 the length is 5: the string gets five characters, and the second pass may
  // write 6 bytes, the last being the null that falls on the string's own terminator.
  std::string text(static_cast<size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

// ---- The error family ---------------------------------------------------------------

void prepare_error_output ()
{
  core_terminal_ours();
  set_wrap_point("");
  // stdout is buffered apart from stderr; without the flush, earlier normal output could appear
  // after the error message.
  flush_stream(stdout);
  annot_error_begin();
  if (error_lead_text)
    paged_fputs(error_lead_text, stderr);
}

void report_verror (const char *format, va_list args)
{
  // Formatted before the hook and the terminal switch run, so nothing they change can alter the
  // text the arguments point at.
  std::string message = errors_vformat(format, args);
  if (on_error)
    on_error();
  prepare_error_output();
  paged_fputs(message.c_str(), stderr);
  paged_fputs("\n", stderr);
  // The message is already out when the throw happens. Catch points print nothing, so a lead text
  // has to be in place before the error is raised.
  unwind_to_top_level(UNWIND_ERROR);
}

void report_error (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  report_verror(format, args);
}

// Terminal back, an empty wrap point, stdout flushed, then the warning lead text.
static void print_warning_prefix ()
{
  core_terminal_ours();
  set_wrap_point("");
  flush_stream(stdout);
  if (warning_lead_text)
    raw_fputs(warning_lead_text, stderr);
}

void report_vwarning (const char *format, va_list args)
{
  if (on_warning)
    {
      // The hook receives the unformatted text and arguments and replaces the whole output, prefix
      // included.
      on_warning(format, args);
      return;
    }
  std::string message = errors_vformat(format, args);
  print_warning_prefix();
  raw_fputs(message.c_str(), stderr);
  raw_fputs("\n", stderr);
  // Errors get this reset from unwind_to_top_level; a warning returns to its caller and has to do
  // it here.
  pager_reset_column();
}

void report_warning (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  report_vwarning(format, args);
  va_end(args);
}

void report_fatal (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::string message = errors_vformat(format, args);
  va_end(args);
  raw_fputs("\nvorn: ", stderr);
  raw_fputs(message.c_str(), stderr);
  raw_fputs("\n", stderr);
  flush_stream(stderr);
  std::exit(1);
}

void report_internal_error (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  std::string message = errors_vformat(format, args);
  va_end(args);
  raw_fputs("\nvorn internal error: ", stderr);
  raw_fputs(message.c_str(), stderr);
  raw_fputs("\n", stderr);
  flush_stream(stderr);
  // With the default action back in place the raise ends the process, so the exit below is reached
  // only if the signal does not end it, for example because it is blocked.
  std::signal(SIGQUIT, SIG_DFL);
  std::raise(SIGQUIT);
  std::exit(1);
}

static void errors_out_of_memory (const char *message)
{
  // Passed through "%s" so that a percent sign in the message is not read as a conversion.
  report_fatal("%s", message);
}

void install_out_of_memory_handler ()
{
  set_out_of_memory_handler(errors_out_of_memory);
}

const char *errno_message (int errnum)
{
  // Shared by all calls: the next unknown number overwrites the text, so copy it before asking
  // again. The longest case, -2147483648, takes 33 bytes with its null.
  static char unknown[48];
  if (const char *text = errno_description(errnum))
    return text;
  std::snprintf(unknown, sizeof unknown, "(undocumented errno %d)", errnum);
  return unknown;
}

const char *signal_message (int signo)
{
  static char unknown[48];
  if (const char *text = host_signal_description(signo))
    return text;
  std::snprintf(unknown, sizeof unknown, "(undocumented signal %d)", signo);
  return unknown;
}

void report_system_error (const char *what)
{
  // errno is turned into text first, since the calls that follow may change it.
  std::string message = std::string(what) + ": " + errno_message(errno);
  if (core_program().clear_library_error)
    core_program().clear_library_error();
  errno = 0;
  report_error("%s.", message.c_str());
}

// The caller passes the number in, so the flush cannot disturb it through errno.
void print_system_error (const char *what, int errnum)
{
  flush_stream(stdout);
  std::string message = std::string(what) + ": " + errno_message(errnum) + ".\n";
  raw_fputs(message.c_str(), stderr);
}

void report_missing_argument (const char *description)
{
  report_error("Argument required (%s).", description);
}

// ---- Quits and polls ----------------------------------------------------------------

void report_quit ()
{
  core_terminal_ours();
  set_wrap_point(nullptr);
  flush_stream(stdout);
  flush_stream(stderr);
  if (core_console().drain_console)
    core_console().drain_console(STDOUT_FILENO);
  annot_error_begin();
  if (quit_lead_text)
    raw_fputs(quit_lead_text, stderr);
  const core_target_services &targets = core_targets();
  // A service that is not installed counts as false. With neither installed, "switches" is false
  // and the plain "Quit" is printed; the longer text needs switching terminals and no job control.
  bool job_control = targets.host_has_job_control && targets.host_has_job_control();
  bool switches = targets.terminal_switches && targets.terminal_switches();
  if (job_control || !switches)
    raw_fputs("Quit\n", stderr);
  else
    raw_fputs("Quit (expect signal SIGINT when the program is resumed)\n", stderr);
  unwind_to_top_level(UNWIND_QUIT);
}

static int errors_quit_without_confirm (void *)
{
  core_program().quit_without_confirm();
  return 0;
}

void act_on_pending_hangup ()
{
  // Cleared before the call below, so a poll made while quitting does not enter this function
  // again.
  hangup_requested = 0;
  if (core_program().quit_without_confirm)
    call_catching_errors(errors_quit_without_confirm, nullptr,
                         "Could not kill the program being debugged", CATCH_ALL);
  // An error or quit in the call above was caught, so control gets here either way. Restoring the
  // default action first makes the raised signal end the process as a real hangup.
  std::signal(SIGHUP, SIG_DFL);
  raise(SIGHUP);
}

void interrupt_poll_stub ()
{
}

void poll_interrupt ()
{
  interrupt_poll_stub();
  if (hangup_requested)
    act_on_pending_hangup();
  // The request is not cleared here; unwind_to_top_level does that on the way out.
  if (quit_requested || quit_immediately)
    report_quit();
}

void on_interrupt_signal (int)
{
  // Installed with sigaction, the handler stays in place: nothing to re-install.
  quit_requested = 1;
}

void install_signal_handler (int signo, void (*handler) (int))
{
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  // No further signals are held back while the handler runs; "signo" itself is, as SA_NODEFER is
  // not set.
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;          // no restart: the signal breaks a blocking read
  sigaction(signo, &action, nullptr);
}

// ---- The unwind and its catch routine -----------------------------------------------

void unwind_to_top_level (unwind_reason reason)
{
  // Every error and quit message has ended its line on the error stream by now.
  pager_reset_column();
  // Both flags are cleared before the cleanups run, or a cleanup that polls would start another
  // quit.
  quit_requested = 0;
  quit_immediately = 0;
  if (core_targets().discard_stop_actions)
    core_targets().discard_stop_actions();
  if (core_expressions().disable_current_display)
    core_expressions().disable_current_display();
  // Run before the throw, while the frames of the failing code still exist, so cleanup arguments
  // may point at their locals. Null reaches only as far as the innermost call_catching_errors,
  // which has detached the records of its callers.
  run_cleanups_to(nullptr);
  if (reason == UNWIND_QUIT)
    annot_quit();
  else
    annot_error();
  throw unwind_exception{reason};
}

int call_catching_errors (int (*function) (void *), void *argument, const char *lead_text,
                          catch_mask mask)
{
  // With the caller's records set aside, the unwind's run over the whole chain stops at this
  // frame.
  cleanup_mark outer_chain = detach_cleanup_chain();
  const char *saved_error_lead = error_lead_text;
  const char *saved_quit_lead = quit_lead_text;
  // Only the leads of caught kinds are replaced; a kind that passes through keeps the lead of the
  // outer catch point.
  if (mask & CATCH_ERRORS)
    error_lead_text = lead_text;
  if (mask & CATCH_QUITS)
    quit_lead_text = lead_text;

  int result = 0;
  try
    {
      result = function(argument);
    }
  catch (const unwind_exception &unwind)
    {
      // With mask CATCH_ERRORS (2) a quit gives kind 1, and 2 & 1 is 0, so it is passed on; an
      // error gives 2 and is caught.
      catch_mask kind = unwind.reason == UNWIND_ERROR ? CATCH_ERRORS : CATCH_QUITS;
      reattach_cleanup_chain(outer_chain);
      error_lead_text = saved_error_lead;
      quit_lead_text = saved_quit_lead;
      if (!(mask & kind))
        {
          // Not ours: the caller's cleanups run now, as the unwind would have run them
          // had the chain not been detached, and the unwind goes on outward.
          run_cleanups_to(nullptr);
          throw;
        }
      // The function may return 0 itself, so a caller that must recognise failure needs a function
      // returning nonzero on success.
      return 0;
    }
  // Records still pending after a normal return are discarded unrun; the function must run those
  // it needs before returning.
  drop_cleanups_to(nullptr);
  reattach_cleanup_chain(outer_chain);
  error_lead_text = saved_error_lead;
  quit_lead_text = saved_quit_lead;
  return result;
}

// ---- The cleanup chains -------------------------------------------------------------

static cleanup_mark cleanup_push_on (cleanup_record **chain, cleanup_function function,
                                     void *argument)
{
  cleanup_record *record = spare_cleanup_records;
  if (record)
    {
      spare_cleanup_records = record->older;
      spare_cleanup_count--;
    }
  else
    record = static_cast<cleanup_record *>(checked_alloc(sizeof(cleanup_record)));
  // Pushing A on an empty chain returns null, then pushing B returns A. Running to A handles B
  // alone; running to null handles both.
  cleanup_mark previous = *chain;
  record->older = previous;
  record->function = function;
  record->argument = argument;
  *chain = record;
  return previous;
}

// Pops records down to "mark", running each one (unlinked first) when "run" is set.
static void cleanup_pop_to (cleanup_record **chain, cleanup_mark mark, bool run)
{
  // A mark that is not on this chain never matches, so everything is popped. Use a mark only while
  // its record is still linked: a popped record can be handed out again by a later push.
  while (*chain && *chain != mark)
    {
      // The head is read afresh each round, so records pushed by a running cleanup are popped too.
      // If a cleanup raises an error, its own record is already off the chain and is not run
      // twice.
      cleanup_record *record = *chain;
      *chain = record->older;
      if (run)
        record->function(record->argument);
      // Recycled only after its function has returned, so a push made inside that function cannot
      // reuse this record. Beyond 16 spares, records go back to the heap.
      if (spare_cleanup_count < SPARE_CLEANUP_LIMIT)
        {
          record->older = spare_cleanup_records;
          spare_cleanup_records = record;
          spare_cleanup_count++;
        }
      else
        std::free(record);
    }
}

cleanup_mark push_cleanup (cleanup_function function, void *argument)
{
  return cleanup_push_on(&cleanup_chain_ordinary, function, argument);
}

cleanup_mark push_exit_cleanup (cleanup_function function, void *argument)
{
  return cleanup_push_on(&cleanup_chain_exit, function, argument);
}

cleanup_mark push_restart_cleanup (cleanup_function function, void *argument)
{
  return cleanup_push_on(&cleanup_chain_restart, function, argument);
}

void run_cleanups_to (cleanup_mark mark) { cleanup_pop_to(&cleanup_chain_ordinary, mark, true); }
void run_exit_cleanups_to (cleanup_mark mark) { cleanup_pop_to(&cleanup_chain_exit, mark, true); }
void run_restart_cleanups_to (cleanup_mark mark)
{
  cleanup_pop_to(&cleanup_chain_restart, mark, true);
}
// The functions are not called, so whatever the arguments refer to remains the caller's to
// release.
void drop_cleanups_to (cleanup_mark mark) { cleanup_pop_to(&cleanup_chain_ordinary, mark, false); }
void drop_exit_cleanups_to (cleanup_mark mark) { cleanup_pop_to(&cleanup_chain_exit, mark, false); }

cleanup_mark detach_cleanup_chain ()
{
  cleanup_mark head = cleanup_chain_ordinary;
  cleanup_chain_ordinary = nullptr;
  return head;
}

// Overwrites the current head without looking at it, so the chain should be empty by now;
// call_catching_errors gets it there by the unwind or by dropping.
void reattach_cleanup_chain (cleanup_mark head) { cleanup_chain_ordinary = head; }

cleanup_mark detach_exit_cleanup_chain ()
{
  cleanup_mark head = cleanup_chain_exit;
  cleanup_chain_exit = nullptr;
  return head;
}

void reattach_exit_cleanup_chain (cleanup_mark head) { cleanup_chain_exit = head; }

cleanup_mark current_cleanup_mark () { return cleanup_chain_ordinary; }

void free_through_pointer (void *address_of_pointer)
{
  // Takes the variable's address, so it frees the block held when the cleanup runs, even if it was
  // reallocated since the push. The variable must still exist then; a null in it is harmless.
  void **pointer = static_cast<void **>(address_of_pointer);
  std::free(*pointer);
  *pointer = nullptr;
}

void cleanup_do_nothing (void *)
{
}
