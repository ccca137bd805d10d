// support/getopt.cpp: the long-option parser (see getopt.h).
#include "support/getopt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Scans a program's argument vector one option per call, for short options, long options or both,
// and keeps its place between calls in the static and exported variables below. The three public
// entry points differ only in the table and the long_only flag they hand to parse_any. That
// routine picks the next element, moves skipped non-options behind the options, and passes the
// element to the long or the short scanner. Because the state is shared, two vectors cannot be
// scanned in alternation; setting option_index to 0 makes the next call start afresh.
char *option_argument = nullptr;
int option_index = 1;
int option_error_messages = 1;
int option_unknown_char = '?';

enum option_ordering { require_order, permute, return_in_order };

// Null or pointing at a NUL means the current element is used up, so the next call fetches
// another; otherwise the scan goes on inside a cluster such as -abc.
static const char *next_char = nullptr;   // rest of the element being scanned
static bool at_element_start = false;     // next_char was just set from a fresh element
static option_ordering ordering = permute;
static bool posixly_correct = false;
static int first_nonopt = 1;              // the skipped non-options are
static int last_nonopt = 1;               // vector[first_nonopt .. last_nonopt)
static bool started = false;

#define OPTION_MESSAGE(...) \
  do { if (option_error_messages) std::fprintf(stderr, __VA_ARGS__); } while (0)

// A lone "-" counts as a non-option, since programs commonly take it as a file name.
static bool is_nonoption (const char *element)
{
  return element[0] != '-' || element[1] == 0;
}

// Moves the skipped non-options [first_nonopt, last_nonopt) behind the options that
// followed them [last_nonopt, option_index), in place.
static void permute_arguments (char *const *vector)
{
  char **v = const_cast<char **>(vector);
  // With "a -x" at positions 1 and 2, first_nonopt 1, last_nonopt 2 and option_index 3, the
  // rotation gives "-x a" and the block becomes [2, 3). Order within both groups is kept, so an
  // option stays next to its argument.
  std::rotate(v + first_nonopt, v + last_nonopt, v + option_index);
  first_nonopt += option_index - last_nonopt;
  last_nonopt = option_index;
}

static void start (const char *option_string)
{
  if (option_index == 0)
    option_index = 1;
  first_nonopt = last_nonopt = option_index;
  next_char = nullptr;
  // The variable's presence is what counts, even with an empty value. It also selects the wording
  // of the unknown-option message.
  posixly_correct = std::getenv("POSIXLY_CORRECT") != nullptr;
  // A leading '-' or '+' in the option string overrides the environment. This has to see the
  // string before parse_any steps past that character.
  if (option_string[0] == '-')
    ordering = return_in_order;
  else if (option_string[0] == '+')
    ordering = require_order;
  else
    ordering = posixly_correct ? require_order : permute;
  started = true;
}

// The code for a missing argument.
static int missing_argument_code (const char *option_string)
{
  // Works on the option string after its '-' or '+' was skipped, so "+:ab" also selects ':'. The
  // distinct code lets a caller tell a missing argument from an unknown option.
  return option_string[0] == ':' ? ':' : '?';
}

// Looks "text" (a name, possibly followed by "=value") up in "table".  Returns the row
// found (exact match, or the only row the name abbreviates), null when none; sets
// "*ambiguous" when two or more rows begin with the name and none equals it.
static const long_option *find_long_option (const long_option *table, const char *text,
                                            size_t name_length, int *row_out, bool *ambiguous)
{
  const long_option *found = nullptr;
  *ambiguous = false;
  // The table ends at the row whose option_name is null.
  for (int row = 0; table[row].option_name; ++row) {
    const char *name = table[row].option_name;
    if (std::strncmp(name, text, name_length) != 0)
      continue;
    // An exact match wins even after several abbreviations matched. With rows "version", "verbose"
    // and "ver", the text "ver" first becomes ambiguous and then settles on the third row, while
    // "verb" matches "verbose" alone.
    if (std::strlen(name) == name_length) {
      *row_out = row;
      *ambiguous = false;
      return &table[row];
    }
    if (found) {
      *ambiguous = true;
    } else {
      found = &table[row];
      *row_out = row;
    }
  }
  return *ambiguous ? nullptr : found;
}

static int long_option_result (const long_option *row)
{
  // A row with a flag stores its value there and reports 0; a row without one reports the value
  // itself.
  if (row->flag) {
    *row->flag = row->value;
    return 0;
  }
  return row->value;
}

// Handles a long option whose text (after the dashes) is next_char; the element is
// vector[option_index].  "*fall_back" is set when the caller should treat it as short
// options instead.
static int scan_long_option (int count, char *const *vector, const char *option_string,
                             const long_option *table, int *index_out, bool long_only, bool *fall_back)
{
  const char *element = vector[option_index];
  bool double_dash = element[1] == '-';
  const char *name_end = next_char;
  while (*name_end && *name_end != '=')
    ++name_end;
  int row_number = 0;
  bool ambiguous = false;
  const long_option *row =
    find_long_option(table, next_char, static_cast<size_t>(name_end - next_char), &row_number, &ambiguous);

  if (ambiguous) {
    OPTION_MESSAGE("%s: option `%s' is ambiguous\n", vector[0], element);
    next_char = nullptr;
    ++option_index;
    // Zero marks a long name that matched no single row; errors about a known row store that row's
    // value instead.
    option_unknown_char = 0;
    return '?';
  }
  if (!row) {
    // A single-dash element whose first letter is a short option may still be a cluster. Nothing
    // has been advanced yet, so next_char still points at that letter for the short scanner.
    if (long_only && !double_dash && std::strchr(option_string, *next_char)) {
      *fall_back = true;
      return 0;
    }
    if (double_dash)
      OPTION_MESSAGE("%s: unrecognized option `--%s'\n", vector[0], next_char);
    else
      OPTION_MESSAGE("%s: unrecognized option `%c%s'\n", vector[0], element[0], next_char);
    next_char = nullptr;
    ++option_index;
    option_unknown_char = 0;
    return '?';
  }

  // Advancing before the argument is looked at makes vector[option_index] the following element,
  // and leaves the scan past this option on the error returns too.
  ++option_index;
  next_char = nullptr;
  if (*name_end == '=') {
    if (row->argument_kind == option_no_argument) {
      if (double_dash)
        OPTION_MESSAGE("%s: option `--%s' doesn't allow an argument\n", vector[0], row->option_name);
      else
        OPTION_MESSAGE("%s: option `%c%s' doesn't allow an argument\n", vector[0], element[0], row->option_name);
      option_unknown_char = row->value;
      return '?';
    }
    // "--name=" gives an empty string, not null. An optional argument is accepted in this form
    // alone: without '=' option_argument stays null and the next element is not taken.
    option_argument = const_cast<char *>(name_end + 1);
  } else if (row->argument_kind == option_required_argument) {
    if (option_index >= count) {
      OPTION_MESSAGE("%s: option `%s' requires an argument\n", vector[0], element);
      option_unknown_char = row->value;
      return missing_argument_code(option_string);
    }
    option_argument = vector[option_index++];
  }
  if (index_out)
    *index_out = row_number;
  return long_option_result(row);
}

// "-W name": the name is a long option.  option_argument holds the name text.
static int scan_w_option (int count, char *const *vector, const char *option_string,
                          const long_option *table, int *index_out)
{
  const char *text = option_argument;
  const char *name_end = text;
  while (*name_end && *name_end != '=')
    ++name_end;
  int row_number = 0;
  bool ambiguous = false;
  const long_option *row =
    table ? find_long_option(table, text, static_cast<size_t>(name_end - text), &row_number, &ambiguous) : nullptr;
  if (ambiguous) {
    OPTION_MESSAGE("%s: option `-W %s' is ambiguous\n", vector[0], text);
    option_unknown_char = 0;
    return '?';
  }
  // An unknown name is handed back as plain 'W' with option_argument still holding the text, so
  // the caller can interpret it.
  if (!row)
    return 'W';
  if (*name_end == '=') {
    if (row->argument_kind == option_no_argument) {
      OPTION_MESSAGE("%s: option `-W %s' doesn't allow an argument\n", vector[0], row->option_name);
      option_unknown_char = row->value;
      option_argument = nullptr;
      return '?';
    }
    option_argument = const_cast<char *>(name_end + 1);
  } else if (row->argument_kind == option_required_argument) {
    // scan_short_option has already stepped past the name, so option_index is at the name's own
    // argument and option_index - 1 is used for the message.
    if (option_index >= count) {
      OPTION_MESSAGE("%s: option `%s' requires an argument\n", vector[0], vector[option_index - 1]);
      option_unknown_char = row->value;
      option_argument = nullptr;
      return missing_argument_code(option_string);
    }
    option_argument = vector[option_index++];
  } else {
    // Clears the name text, which would otherwise look like an argument of the long option.
    option_argument = nullptr;
  }
  if (index_out)
    *index_out = row_number;
  return long_option_result(row);
}

static int scan_short_option (int count, char *const *vector, const char *option_string,
                              const long_option *table, int *index_out)
{
  char c = *next_char++;
  const char *spec = std::strchr(option_string, c);
  // The index moves on with the last letter: for -ab it stays put after 'a' and advances on 'b'.
  // The argument cases below rely on this to know whether the element is still to be stepped over.
  bool cluster_done = *next_char == 0;
  if (cluster_done)
    ++option_index;
  // A ':' in the option string is syntax, so it can't be an option letter itself.
  if (!spec || c == ':') {
    if (posixly_correct)
      OPTION_MESSAGE("%s: illegal option -- %c\n", vector[0], c);
    else
      OPTION_MESSAGE("%s: invalid option -- %c\n", vector[0], c);
    option_unknown_char = static_cast<unsigned char>(c);
    return '?';
  }
  bool w_long = spec[0] == 'W' && spec[1] == ';';
  if (spec[1] != ':' && !w_long)
    return static_cast<unsigned char>(c);

  if (spec[1] == ':' && spec[2] == ':') {   // optional: only the rest of the cluster
    if (!cluster_done) {
      option_argument = const_cast<char *>(next_char);
      // The rest of the cluster was taken as the argument, so the element is finished although its
      // last letter was not reached.
      ++option_index;
    }
    next_char = nullptr;
    return static_cast<unsigned char>(c);
  }
  // A required argument: the rest of the cluster, else the next element.
  if (!cluster_done) {
    option_argument = const_cast<char *>(next_char);
    ++option_index;
  } else if (option_index >= count) {
    OPTION_MESSAGE("%s: option requires an argument -- %c\n", vector[0], c);
    option_unknown_char = static_cast<unsigned char>(c);
    next_char = nullptr;
    return missing_argument_code(option_string);
  } else {
    option_argument = vector[option_index++];
  }
  next_char = nullptr;
  if (w_long)
    return scan_w_option(count, vector, option_string, table, index_out);
  return static_cast<unsigned char>(c);
}

static int parse_any (int count, char *const *vector, const char *option_string,
                      const long_option *table, int *index_out, bool long_only)
{
  // Cleared on each call, so an argument from an earlier option is not seen again.
  option_argument = nullptr;
  if (option_index == 0 || !started)
    start(option_string);
  if (option_string[0] == '-' || option_string[0] == '+')
    ++option_string;

  if (!next_char || *next_char == 0) {
    // The caller may have moved option_index; keep the skipped block within it.
    if (last_nonopt > option_index)
      last_nonopt = option_index;
    if (first_nonopt > option_index)
      first_nonopt = option_index;

    if (ordering == permute) {
      // Options were consumed since the last skipped block, so the block moves behind them before
      // more non-options join it. With no block, it just restarts at the current position.
      if (first_nonopt != last_nonopt && last_nonopt != option_index)
        permute_arguments(vector);
      else if (last_nonopt != option_index)
        first_nonopt = option_index;
      while (option_index < count && is_nonoption(vector[option_index]))
        ++option_index;
      last_nonopt = option_index;
    }

    // "--" ends the options and is itself moved ahead of the skipped block. For "prog a -x -- b"
    // the vector ends as "prog -x -- a b", the block covers positions 3 to 5, and the scan
    // finishes with option_index at 3, on "a".
    if (option_index < count && std::strcmp(vector[option_index], "--") == 0) {
      ++option_index;
      if (first_nonopt != last_nonopt && last_nonopt != option_index)
        permute_arguments(vector);
      else if (first_nonopt == last_nonopt)
        first_nonopt = option_index;
      last_nonopt = count;
      option_index = count;
    }

    if (option_index >= count) {
      // Leaves option_index at the first non-option, so the caller finds the operands from there
      // to count.
      if (first_nonopt != last_nonopt)
        option_index = first_nonopt;
      return -1;
    }

    if (is_nonoption(vector[option_index])) {
      if (ordering == require_order)
        return -1;
      // In return_in_order mode a non-option is reported as the argument of an option with code 1.
      option_argument = vector[option_index++];
      return 1;
    }

    const char *element = vector[option_index];
    // The second dash is skipped only when there is a table; without one, "--x" is scanned as the
    // short letters '-' and 'x'.
    next_char = element + 1 + (table && element[1] == '-' ? 1 : 0);
    at_element_start = true;
  }

  if (at_element_start && table) {
    at_element_start = false;
    const char *element = vector[option_index];
    // With long_only, "-help" is tried as a long option, but "-h" goes straight to the short
    // scanner if 'h' is in the option string.
    bool is_long = element[1] == '-'
                   || (long_only && (element[2] != 0 || !std::strchr(option_string, element[1])));
    if (is_long) {
      bool fall_back = false;
      int code = scan_long_option(count, vector, option_string, table, index_out, long_only, &fall_back);
      if (!fall_back)
        return code;
    }
  }
  at_element_start = false;
  return scan_short_option(count, vector, option_string, table, index_out);
}

int parse_options (int count, char *const *vector, const char *option_string)
{
  return parse_any(count, vector, option_string, nullptr, nullptr, false);
}

int parse_long_options (int count, char *const *vector, const char *option_string,
                        const long_option *table, int *index_out)
{
  return parse_any(count, vector, option_string, table, index_out, false);
}

int parse_long_only_options (int count, char *const *vector, const char *option_string,
                             const long_option *table, int *index_out)
{
  return parse_any(count, vector, option_string, table, index_out, true);
}
