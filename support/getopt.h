// support/getopt.h: the long-option parser of the command line.
//
// One routine returns the options of an argument vector one at a time: short options
// from an option string ("ab:c::" - a colon after a letter means it takes an argument,
// two colons an optional one), long options from a table (unique abbreviations allowed),
// and in long-only mode a single dash introduces long options too.  In the default
// permute mode the vector is reordered so that the non-options end up after the options;
// option_index then points at the first of them.
//
// The option string's first character picks the ordering: '-' returns non-options in
// place as option 1, '+' stops at the first non-option (as does the environment variable
// POSIXLY_CORRECT), anything else permutes.  A ':' after that prefix makes a missing
// argument return ':' instead of '?'.  "W;" makes "-W name" a long option.
//
// The parser keeps its state in the globals below; setting option_index to 0 starts
// again with a new vector.
#pragma once

struct long_option {
  const char *option_name;         // null ends the table
  int argument_kind;               // option_no_argument, option_required_argument, option_optional_argument
  int *flag;                       // when not null, the value is stored here and 0 returned
  int value;                       // returned (or stored) when the option is found
};

enum : int {
  option_no_argument = 0,
  option_required_argument = 1,
  option_optional_argument = 2,
};

extern char *option_argument;      // the argument of the option just returned, or null
extern int option_index;           // index of the next vector element to scan
extern int option_error_messages;  // print messages to stderr when nonzero
extern int option_unknown_char;    // the option character that caused the last error

// Short options only.  Returns the option character, 1 for a non-option in return-in-order
// mode, '?' for an error, ':' for a missing argument (see above), -1 at the end.
int parse_options (int count, char *const *vector, const char *option_string);

// Short options and long options after "--".  For a long option the row's value is
// returned, or 0 when the row has a flag; "*index_out" (when not null) gets the row number.
int parse_long_options (int count, char *const *vector, const char *option_string,
                        const long_option *table, int *index_out);

// The same, with long options also after a single "-".
int parse_long_only_options (int count, char *const *vector, const char *option_string,
                             const long_option *table, int *index_out);
