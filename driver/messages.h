// driver/messages.h: the compiler drivers' messages, exit conventions, allocation that
// cannot fail and string joining.  The coverage tool links these as well.
//
// Every message is written to the error stream as the program name, ": " and the text.
// Exit statuses: 1 after a fatal error (the always-delete temporary files are removed
// first), 33 after an internal consistency failure (nothing is removed).
#pragma once

#include <cstddef>

namespace marl {

// The name every message begins with; the drivers' main sets it from its first argument.
// Until it is set the messages begin with "marl".
void driver_set_program_name (const char *name);
const char *driver_program_name ();

// Writes "NAME: " + the formatted message + "\n" to the error stream.  It does not count
// the error: callers that count errors do so themselves.
void driver_error (const char *format, ...) __attribute__((format(printf, 1, 2)));

// The same output, then removes the always-delete temporary files and exits with
// status 1.  The delete-on-failure files are left alone.
[[noreturn]] void driver_fatal (const char *format, ...) __attribute__((format(printf, 1, 2)));

// Ends the driver with "status" once its standard output is written out.  Output that
// could not be written (a full disk, a closed pipe) is the error "error writing standard
// output: TEXT" and exit status 1: what the user redirected to a file must not look
// complete when it is not.
[[noreturn]] void driver_exit (int status);

// driver_error / driver_fatal ("%s: %s", "name", system error text of errno).
void error_with_errno (const char *name);
[[noreturn]] void fatal_with_errno (const char *name);

// For a program that failed to start: the message "format" with "argument" (when not
// null) put into it, then driver_fatal ("%s: %s", message, text of the errno saved on
// entry).
[[noreturn]] void fatal_exec_error (const char *format, const char *argument);

// driver_fatal ("Internal marl abort.").
[[noreturn]] void driver_abort ();

// The internal-error report: "MODULE:LINE: Internal compiler error in function ROUTINE\n"
// on the error stream, then exit status 33 without removing any file.  "module" is
// driver_module_name() for the driver's own routines, "choose-temp" for the temporary
// files and "pexecute" for the process layer.
[[noreturn]] void driver_internal_error (const char *module, int line, const char *routine);

// The module name of the driver's own internal-error reports: "wox++" in the C++ driver,
// "marl" otherwise (driver_set_cxx_module_name selects it).
const char *driver_module_name ();
void driver_set_cxx_module_name (bool cxx);

// Test hook: "hook" is called with the exit status in place of exiting, by driver_fatal
// and the internal-error report; it must not return.  Null restores exiting.  Programs
// never call it; the fuzz targets use it to go on with the next input.
void driver_set_exit_hook_for_test (void (*hook) (int status));

// Heap allocation; failure is driver_fatal ("virtual memory exhausted").
void *driver_alloc (std::size_t size);
void *driver_realloc (void *block, std::size_t size);

// One new string (from driver_alloc) holding every text up to the null pointer, in order.
char *concat_strings (const char *first, ...) __attribute__((sentinel));

// A new string of "length" + 1 bytes: the first "length" bytes of "text" and a NUL.
char *copy_string_n (const char *text, std::size_t length);

}  // namespace marl
