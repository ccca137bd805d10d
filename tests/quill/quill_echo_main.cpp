// quill_echo: reads lines through the line editor and prints each one as "[line]", the
// way the debugger's command loop uses the editor.  Used by the terminal tests.
//
//   quill_echo [--history FILE] [--limit N] [--expand] [--app NAME] [--words N] [--noecho]
//              [PROMPT]
//
// --history loads FILE at start and saves it at the end; --limit limits the history;
// --expand runs history expansion on each line (printing the expansion or the error);
// --app sets the application name for the init file (default "vorn"); --words N makes
// the completer offer N numbered words ("w001" ...) besides a few command names; --noecho
// turns the terminal's echo off before the first line (the editor then shows nothing).
// Non-empty lines go into the history.  End of input prints "[eof]" and exits with 0.
// The line "modes" prints the terminal's modes as they are between two lines.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quill/quill.h"

static std::vector<std::string> echo_words = { "help", "handle", "hbreak", "info", "show" };

static char *echo_generator (const char *text, int state)
{
  static size_t next;
  if (state == 0)
    next = 0;
  size_t length = std::strlen(text);
  while (next < echo_words.size()) {
    const std::string &word = echo_words[next++];
    if (word.compare(0, length, text) == 0)
      return strdup(word.c_str());
  }
  return nullptr;
}

int main (int argc, char **argv)
{
  const char *history = nullptr;
  const char *prompt = "(vorn) ";
  const char *app = "vorn";
  bool expand = false;
  int limit = -1;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--history" && i + 1 < argc)
      history = argv[++i];
    else if (arg == "--limit" && i + 1 < argc)
      limit = std::atoi(argv[++i]);
    else if (arg == "--noecho") {
      struct termios modes;
      tcgetattr(0, &modes);
      modes.c_lflag &= ~ECHO;
      tcsetattr(0, TCSANOW, &modes);
    } else if (arg == "--expand")
      expand = true;
    else if (arg == "--app" && i + 1 < argc)
      app = argv[++i];
    else if (arg == "--words" && i + 1 < argc) {
      int n = std::atoi(argv[++i]);
      for (int k = 1; k <= n; k++) {
        char word[16];
        std::snprintf(word, sizeof word, "w%03d", k);
        echo_words.push_back(word);
      }
    } else
      prompt = argv[i];
  }
  zq_set_application_name(app);
  zq_set_completion_generator(echo_generator);
  if (limit >= 0)
    hist_set_limit(limit);
  if (history)
    hist_load_file(history);
  for (;;) {
    char *line = zq_read_line(prompt);
    if (!line)
      break;
    std::string text = line;
    std::free(line);
    if (expand) {
      char *out = nullptr;
      int rc = hist_expand_line(text.c_str(), &out);
      if (rc != 0)
        std::printf("%s\n", out);
      if (rc < 0) {
        std::free(out);
        continue;
      }
      text = out;
      std::free(out);
    }
    if (!text.empty())
      hist_add_entry(text.c_str());
    if (text == "modes") {
      struct termios modes;
      tcgetattr(0, &modes);
      std::printf("icanon=%d echo=%d icrnl=%d\n", (modes.c_lflag & ICANON) ? 1 : 0,
                  (modes.c_lflag & ECHO) ? 1 : 0, (modes.c_iflag & ICRNL) ? 1 : 0);
    }
    std::printf("[%s]\n", text.c_str());
    std::fflush(stdout);
  }
  std::printf("[eof]\n");
  if (history && hist_save_file(history) != 0)
    std::printf("history not saved\n");
  return 0;
}
