// driver/multilib.cpp: multilib selection (see multilib.h).
#include "driver/multilib.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "driver/specs.h"
#include "driver/state.h"

namespace {
struct multilib_match {
  std::string text;               // the switch text
  std::string option;             // the option it gives
};
}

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
  matches = new std::vector<multilib_match>;
  given_options = new std::vector<std::string>;
  const char *p = spec_text(SPEC_MULTILIB_MATCHES);
  while (*p) {
    const char *start = p;
    while (*p && *p != ' ') {
      if (*p == ';')
        driver_internal_error(driver_module_name(), __LINE__, "used_arg");
      p++;
    }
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
        given_options->push_back(m.option);
        break;
      }
}

int used_arg (const char *option, std::size_t length)
{
  if (!matches)
    build_given_options();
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

// The selection lines of `multilib`; a malformed text is the internal-error report of
// "routine".
static std::vector<selection_line> selection_lines (const char *routine)
{
  std::vector<selection_line> lines;
  const char *p = spec_text(SPEC_MULTILIB);
  for (;;) {
    while (*p == '\n')
      p++;
    if (!*p)
      break;
    const char *start = p;
    while (*p && *p != ' ')
      p++;
    if (!*p)
      driver_internal_error(driver_module_name(), __LINE__, routine);
    selection_line line{ std::string(start, p), {} };
    p++;
    while (*p != ';') {
      if (!*p)
        driver_internal_error(driver_module_name(), __LINE__, routine);
      start = p;
      while (*p && *p != ' ' && *p != ';')
        p++;
      if (p > start)
        line.options.emplace_back(start, p);
      if (*p == ' ')
        p++;
    }
    p++;
    lines.push_back(line);
  }
  return lines;
}

static bool line_holds (const selection_line &line)
{
  for (const std::string &option : line.options) {
    bool negated = option[0] == '!';
    std::string name = negated ? option.substr(1) : option;
    if (multilib_default_given(name.data(), name.size()))
      continue;
    bool given = used_arg(name.data(), name.size());
    if (given == negated)
      return false;
  }
  return true;
}

void set_multilib_dir ()
{
  for (const selection_line &line : selection_lines("set_multilib_dir")) {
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
  for (const selection_line &line : selection_lines("print_multilib_info")) {
    bool skip = !first && line.dir == previous;
    previous = line.dir;
    first = false;
    for (const std::string &option : line.options)
      if (option[0] != '!' && multilib_default_given(option.data(), option.size()))
        skip = true;
    if (skip)
      continue;
    std::string text = line.dir + ";";
    for (const std::string &option : line.options)
      if (option[0] != '!')
        text += "@" + option;
    const char *extra = spec_text(SPEC_MULTILIB_EXTRA);
    const char *p = extra;
    while (*p) {
      while (*p == ' ')
        p++;
      const char *start = p;
      while (*p && *p != ' ')
        p++;
      if (p > start)
        text += "@" + std::string(start, p);
    }
    std::printf("%s\n", text.c_str());
  }
}
