// support/strings.h: string copying and joining, formatting into new strings, path
// tails and argument vectors.
//
// Every "new" string here is a heap block the caller frees with free(); the copying
// routines allocate through checked_alloc (out of memory ends the program), while
// format_to_new_string, split_arg_string and copy_arg_vector report a failed allocation
// by returning nothing.
#pragma once

#include <cstdarg>
#include <cstddef>

// A new string of "length" + 1 bytes: the bytes and a terminating zero.
char *copy_bytes_as_string (const char *bytes, size_t length);
char *region_copy_bytes (void *region, const char *bytes, size_t length);

// A new copy of "text".
char *copy_string (const char *text);
char *clone_string (const char *text);
char *region_copy_string (void *region, const char *text);

// One new string holding all texts in order, up to the first null argument; a first
// text of null gives the empty string.
char *join_strings (const char *first, ...);

// The text after the last '/' of "path" (the whole path when it holds none); points into
// "path".
const char *path_tail (const char *path);

// Formats into a new C-library allocation stored in "*out" and returns the length.  When
// the allocation fails, "*out" is null and the result 0.  The buffer is measured first,
// so any output fits.
int format_to_new_string (char **out, const char *format, ...)
  __attribute__ ((format (printf, 2, 3)));
int format_to_new_string_v (char **out, const char *format, va_list args);

// Splits "text" into a NULL-terminated vector of new strings: arguments are separated by
// unquoted blanks and tabs; a backslash makes the next character literal; single and
// double quotes make stretches in which blanks are kept (the quotes are dropped).  An
// empty or all-blank text gives one empty argument; null gives null, and so does a
// failed allocation (nothing is left allocated).
char **split_arg_string (const char *text);

// A new copy of a NULL-terminated vector (null for a null vector or a failed allocation,
// nothing left allocated).
char **copy_arg_vector (char *const *vector);

// Frees each text of "vector" and the vector; null is ignored.
void free_arg_vector (char **vector);
