// driver/tempfiles.h: the compiler drivers' temporary files: unique names, the two
// deletion lists (always, and on failure of the current input) and their deletion,
// including from the handler of a fatal signal.
#pragma once

#include <cstddef>

namespace marl {

// Records a copy of "name" for deletion: on the always-delete list when "always" is
// non-zero, on the delete-on-failure list when "on_failure" is non-zero.  A name already
// on a list is not added to it again.
void note_temp_file (const char *name, int always, int on_failure);

// Deletes "name" when it exists and is a regular file; a failing deletion is reported
// ("%s: %s") when -v was given.
void remove_regular_file (const char *name);

// Deletes every file of the always-delete list and empties it.
void remove_temp_files ();
// Empties the always-delete list without deleting anything (tests).
void forget_temp_files ();
// Deletes every file of the delete-on-failure list; the list stays.
void remove_failure_files ();
// Empties the delete-on-failure list without deleting anything.
void forget_failure_files ();

// The directory for temporary files: the first of $TMPDIR, $TMP, $TEMP, "/tmp", "/usr/tmp"
// that can be read, written and searched, else ".".  Chosen anew on every call.
const char *temp_directory ();

// Creates a new empty file DIR/ccXXXXXX + "suffix" (mode 0600, created exclusively),
// closes it and returns its name (from driver_alloc).  Failure is the internal-error
// report of "choose-temp", make_temp_file.
char *make_temp_file (const char *suffix);

// A unique base name DIR/ccXXXXXX without a file; the drivers do not use it.
char *choose_temp_base ();

// Replaces the six X before the last "suffix_length" characters of "name" by letters and
// opens it read-write, created exclusively, mode 0600; up to 26 names are tried.  Returns
// the descriptor; -1 when the template has no "XXXXXX" there (the template is unchanged)
// or when every try failed (the template's first character is then NUL).
int create_unique_file (char *name, std::size_t suffix_length);

// For SIGINT, SIGHUP, SIGTERM and SIGPIPE not ignored: a handler that restores the
// default action, deletes the delete-on-failure files and then the always-delete files,
// and sends the signal again.
void install_cleanup_signal_handlers ();

// Test access: the names on a list, newest first (0 always-delete, 1 delete-on-failure),
// as one string with a newline after each name.
char *temp_file_list_for_test (int which);

}  // namespace marl
