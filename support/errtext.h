// support/errtext.h: the texts and names of error numbers and signals.
//
// Error numbers are the host C library's own (they come from real system calls), with
// the C library's messages.  Signal numbers are the tool set's own numbering (the one
// the simulated program and the stop reports use: SIGCHLD is 20, SIGUSR1 30, ...), which
// is not this host's: host_signal_to_native and host_signal_from_native translate by
// name where the two meet.
#pragma once

// The C library's message for error number "number" from 0 up to errno_max(); "Error N"
// (in a static buffer, overwritten by the next such call) for a number the table has no
// entry for; null outside the table.
const char *errno_description (int number);

// The symbolic name ("EPERM", "ENOENT", ...); "Error N" (static buffer) for a number
// without one; null outside the table.
const char *errno_symbolic_name (int number);

// The number of a symbolic name, 0 when unknown.
int errno_by_name (const char *name);

// The largest error number in the table.
int errno_max ();

// For the object-file library: errno_description, or "undocumented error #N" (in a
// static buffer, overwritten by the next such call) when there is none.  Never null.
const char *errno_text (int number);

// The text of signal "number" ("Hangup", ...), "Signal N" (static buffer) for an empty
// slot, null outside the table (0 to host_signal_max()).
const char *host_signal_description (int number);

// "SIGHUP" and so on; null when unknown.
const char *host_signal_name (int number);

// The number of a signal name ("SIGCHLD" and "SIGCLD" are both 20), 0 when unknown.
int host_signal_by_name (const char *name);

// The largest signal number in the table.
int host_signal_max ();

// Writes "TEXT: DESCRIPTION\n" to stderr, or "TEXT: unknown signal\n" for 0 or a number
// the table does not know.
void print_signal_message (int number, const char *text);

// This host's number for the signal of that name, 0 when the host has no such signal;
// and the tool set's number for a host signal, 0 when the table has none.
int host_signal_to_native (int number);
int host_signal_from_native (int native);
