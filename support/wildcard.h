// support/wildcard.h: shell-style wildcard matching of names, as the object-file library
// uses it to map configuration names (sh-hms-coff) to object-file formats.
#pragma once

// Flags of match_file_pattern (the object-file library always passes 0).
enum : int {
  match_path_name   = 0x1,    // '/' is matched only by a '/' in the pattern
  match_no_escape   = 0x2,    // a backslash is an ordinary character
  match_period      = 0x4,    // a leading '.' (after '/' too, with match_path_name)
                              // must be matched by a '.' in the pattern
  match_leading_dir = 0x8,    // the name may go on with '/' and anything after the pattern
  match_case_fold   = 0x10,   // upper-case letters compare as lower case
};

// Matches "name" against "pattern" ('*', '?', '[set]', '[!set]', '[^set]', backslash
// escapes).  Returns 0 when the name matches and 1 otherwise; a malformed pattern (a set
// without ']', a trailing backslash) matches nothing.
int match_file_pattern (const char *pattern, const char *name, int flags);
