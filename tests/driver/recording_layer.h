// tests/driver/recording_layer.h: a process layer that runs nothing.  It records every
// command it is asked to start and answers the waits with scripted statuses (host
// encoding), so the interpreter and execute() can be tested without processes.
#pragma once

#include <string>
#include <vector>

#include "driver/execute.h"

namespace marl {

struct recording {
  std::vector<std::vector<std::string>> commands;   // argv of every start, in order
  std::vector<int> statuses;                        // status of the N-th start (default 0)
  std::vector<bool> searched;                       // whether the start asked for $PATH
  int fail_start_errno = 0;                         // non-zero: every start fails so
};

inline recording &recorded ()
{
  static recording r;
  return r;
}

inline int recording_start (const char *path, char *const argv[], bool search_path, int, int)
{
  recording &r = recorded();
  if (r.fail_start_errno) {
    errno = r.fail_start_errno;
    return -1;
  }
  std::vector<std::string> words;
  words.push_back(path);
  for (int i = 1; argv[i]; i++)
    words.push_back(argv[i]);
  r.commands.push_back(words);
  r.searched.push_back(search_path);
  return 1000 + static_cast<int>(r.commands.size()) - 1;
}

inline int recording_wait (int pid, int *status)
{
  recording &r = recorded();
  std::size_t index = static_cast<std::size_t>(pid - 1000);
  *status = index < r.statuses.size() ? r.statuses[index] : 0;
  return pid;
}

inline const process_layer recording_layer = {
  .check = PROCESS_LAYER_CHECK,
  .name  = "recording",
  .start = recording_start,
  .wait  = recording_wait,
};

// Joins a command's words with single blanks.
inline std::string joined (const std::vector<std::string> &words)
{
  std::string text;
  for (const std::string &w : words)
    text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace marl
