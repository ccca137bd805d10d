// top/input_backend.cpp: the line editor and history as the command interpreter sees
// them.
//
// Temporary: the history list, the history file, history expansion and tilde expansion
// are kept here in a minimal form until the line editor offers its own; then each routine
// becomes a call into quill/quill.h.
#include "top/input_backend.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <pwd.h>
#include <unistd.h>

#include "quill/quill.h"
#include "support/strings.h"
#include "top/commands.h"

char *input_read_edited_line (const char *prompt)
{
  return zq_read_line(prompt);
}

// ---- The history list (temporary) ---------------------------------------------------

struct input_history {
  std::deque<std::string> entries;
  int base = 1;
  int limit = -1;               // -1: no limit
};

static input_history &input_history_state ()
{
  static input_history state;
  return state;
}

static void input_history_trim ()
{
  input_history &h = input_history_state();
  while (h.limit >= 0 && static_cast<int>(h.entries.size()) > h.limit)
    {
      h.entries.pop_front();
      h.base++;
    }
}

void input_history_add (const char *line)
{
  input_history_state().entries.emplace_back(line);
  input_history_trim();
}

void input_history_set_limit (int limit)
{
  input_history_state().limit = limit < 0 ? 0 : limit;
  input_history_trim();
}

void input_history_clear_limit () { input_history_state().limit = -1; }
int input_history_length () { return static_cast<int>(input_history_state().entries.size()); }
int input_history_base () { return input_history_state().base; }

const char *input_history_entry (int number)
{
  input_history &h = input_history_state();
  int index = number - h.base;
  if (index < 0 || index >= static_cast<int>(h.entries.size()))
    return nullptr;
  return h.entries[static_cast<size_t>(index)].c_str();
}

int input_history_load (const char *file_name)
{
  FILE *file = std::fopen(file_name, "r");
  if (!file)
    return errno;
  char *line = nullptr;
  size_t room = 0;
  ssize_t length;
  while ((length = getline(&line, &room, file)) >= 0)
    {
      if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
      input_history_add(line);
    }
  std::free(line);
  std::fclose(file);
  return 0;
}

int input_history_save (const char *file_name)
{
  std::string temporary = std::string(file_name) + ".tmp";
  FILE *file = std::fopen(temporary.c_str(), "w");
  if (!file)
    return errno;
  for (const std::string &entry : input_history_state().entries)
    std::fprintf(file, "%s\n", entry.c_str());
  if (std::fclose(file) != 0 || std::rename(temporary.c_str(), file_name) != 0)
    {
      int saved = errno;
      std::remove(temporary.c_str());
      return saved;
    }
  return 0;
}

int input_history_expand (const char *line, char **out)
{
  // No "!" events are known yet: the line stands as typed.
  *out = copy_string(line);
  return 0;
}

// ---- Tilde expansion (temporary) ----------------------------------------------------

// The home directory of "user" (empty: the current user, from HOME), or null.
static const char *input_home_of (const std::string &user)
{
  if (user.empty())
    {
      const char *home = std::getenv("HOME");
      if (home)
        return home;
    }
  struct passwd *entry = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
  return entry ? entry->pw_dir : nullptr;
}

std::string input_expand_tildes (const char *text)
{
  std::string result;
  const char *p = text;
  while (*p)
    {
      bool word_start = p == text || p[-1] == ' ' || p[-1] == '\t';
      if (*p != '~' || !word_start)
        {
          result += *p++;
          continue;
        }
      const char *end = p + 1;
      while (*end && *end != '/' && *end != ' ' && *end != '\t')
        end++;
      std::string user(p + 1, end);
      const char *home = input_home_of(user);
      if (home)
        result += home;
      else
        result.append(p, end);
      p = end;
    }
  return result;
}

void input_configure_editor ()
{
  zq_set_application_name("vorn");
}
