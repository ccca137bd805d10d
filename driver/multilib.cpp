// driver/multilib.cpp: multilib selection (see multilib.h).
#include "driver/multilib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "driver/specs.h"
#include "driver/state.h"

namespace marl {

namespace {
// Chooses the library directory that fits the command line's switches, and lists the available
// choices, by parsing the multilib spec texts. Switches are first translated into option names
// through a match table, built on the first used_arg call and kept until multilib_reset. Both
// set_multilib_dir and print_multilib_info then read selection lines one by one through
// next_selection_line; the former tests each against the given and default options, the latter
// prints them. The switches must therefore be in place before the first query.
struct multilib_match {
  std::string text;               // the switch text
  std::string option;             // the option it gives
};
}

// Null means not built yet; used_arg tests this pointer alone, so both lists are created and
// dropped together.
static std::vector<multilib_match> *matches;      // parsed once
static std::vector<std::string> *given_options;   // built once from the switches

void multilib_reset ()
{
  delete matches;
  delete given_options;
  matches = nullptr;
  given_options = nullptr;
}

// Parses `multilib_matches` and collects the options of the switches given.
static void build_given_options ()
{
  // Entries have the form "text option;". With "ma mx;mb mx;" and the switch mb, the table holds
  // (ma, mx) and (mb, mx), and mx is recorded as given. The last semicolon may be missing, but an
  // entry without a space, or with a second one, is an internal error.
  matches = new std::vector<multilib_match>;
  given_options = new std::vector<std::string>;
  const char *p = spec_text(SPEC_MULTILIB_MATCHES);
  while (*p) {
    const char *start = p;
    while (*p && *p != ' ')
      p++;
    if (!*p)
      driver_internal_error(driver_module_name(), __LINE__, "used_arg");
    std::string text(start, p);
    start = ++p;
    while (*p && *p != ';') {
      if (*p == ' ')
        driver_internal_error(driver_module_name(), __LINE__, "used_arg");
      p++;
    }
    matches->push_back({ text, std::string(start, p) });
    if (*p == ';')
      p++;
  }
  for (int i = 0; i < driver.switch_count; i++)
    for (const multilib_match &m : *matches)
      if (m.text == driver.switches[i].text) {
        // The first entry for a switch wins. Two switches may record the same option twice, which
        // does not matter to a membership test.
        given_options->push_back(m.option);
        break;
      }
}

int used_arg (const char *option, std::size_t length)
{
  if (!matches)
    build_given_options();
  // "option" need not end in a NUL, so exactly "length" bytes are compared.
  std::string asked(option, length);
  for (const std::string &given : *given_options)
    if (given == asked)
      return 1;
  return 0;
}

int multilib_default_given (const char *option, std::size_t length)
{
  const char *p = spec_text(SPEC_MULTILIB_DEFAULTS);
  while (*p) {
    while (*p == ' ' || *p == '\t')
      p++;
    const char *start = p;
    while (*p && *p != ' ' && *p != '\t')
      p++;
    // Whole words must match: "m3" does not match the default "m32", since the lengths 2 and 3
    // differ. Trailing blanks yield an empty last word, which the length test keeps from matching
    // an empty name.
    if (static_cast<std::size_t>(p - start) == length && length && std::strncmp(start, option, length) == 0)
      return 1;
  }
  return 0;
}

namespace {
struct selection_line {
  std::string dir;
  std::vector<std::string> options;   // with their '!'
};
}

// The next selection line of `multilib` at *p, or false at the end of the text.  Lines
// are read one at a time, so a malformed line (the internal-error report of "routine") is
// only reached when the lines before it did not already decide.
static bool next_selection_line (const char **p, const char *routine, selection_line *line)
{
  // A line reads "dir option !option;". From "m !a b;" come the directory "m" and the options "!a"
  // and "b", and *p moves just past the semicolon.
  const char *q = *p;
  while (*q == '\n')
    q++;
  if (!*q)
    return false;
  const char *start = q;
  while (*q && *q != ' ')
    q++;
  if (!*q)
    driver_internal_error(driver_module_name(), __LINE__, routine);
  line->dir.assign(start, q);
  // Callers reuse one object, so the options of the line before must go.
  line->options.clear();
  q++;
  while (*q != ';') {
    if (!*q)
      driver_internal_error(driver_module_name(), __LINE__, routine);
    start = q;
    while (*q && *q != ' ' && *q != ';')
      q++;
    // Doubled spaces give empty pieces, which are dropped; callers rely on this when they look at
    // option[0].
    if (q > start)
      line->options.emplace_back(start, q);
    if (*q == ' ')
      q++;
  }
  *p = q + 1;
  return true;
}

static bool line_holds (const selection_line &line)
{
  for (const std::string &option : line.options) {
    bool negated = option[0] == '!';
    std::string name = negated ? option.substr(1) : option;
    // An option that is a default counts as met, with or without '!', and the switches are not
    // consulted.
    if (multilib_default_given(name.data(), name.size()))
      continue;
    bool given = used_arg(name.data(), name.size());
    // A plain option fails when not given, a negated one when given. A line without options holds.
    if (given == negated)
      return false;
  }
  return true;
}

void set_multilib_dir ()
{
  const char *p = spec_text(SPEC_MULTILIB);
  selection_line line;
  while (next_selection_line(&p, "set_multilib_dir", &line)) {
    // The first line that holds decides, so the order of lines in the spec matters. A directory of
    // "." is stored as null, the same as no match.
    if (!line_holds(line))
      continue;
    driver.multilib_dir = line.dir == "." ? nullptr : copy_string_n(line.dir.data(), line.dir.size());
    return;
  }
  driver.multilib_dir = nullptr;
}

void print_multilib_info ()
{
  std::string previous;
  bool first = true;
  const char *p = spec_text(SPEC_MULTILIB);
  selection_line line;
  while (next_selection_line(&p, "print_multilib_info", &line)) {
    // Only the line directly before is compared, whether or not it was printed. "first" keeps an
    // empty directory on the opening line from matching the initial empty string.
    bool skip = !first && line.dir == previous;
    previous = line.dir;
    first = false;
    for (const std::string &option : line.options)
      if (option[0] != '!' && multilib_default_given(option.data(), option.size()))
        skip = true;
    if (skip)
      continue;
    // Negated options are left out of the output: "m a !b;" prints as "m;@a", followed by "@" and
    // the word for each extra option.
    std::string text = line.dir + ";";
    for (const std::string &option : line.options)
      if (option[0] != '!')
        text += "@" + option;
    for (const char *e = spec_text(SPEC_MULTILIB_EXTRA); *e;) {
      while (*e == ' ')
        e++;
      const char *start = e;
      while (*e && *e != ' ')
        e++;
      if (e > start)
        text += "@" + std::string(start, e);
    }
    std::printf("%s\n", text.c_str());
  }
}

}  // namespace marl
