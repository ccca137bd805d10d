// Fuzz target: arbitrary bytes typed at the line editor.  The first byte picks emacs or
// vi mode, a history limit and bindings under ESC [ and ESC O (the keymaps that take the
// arrow keys over); the rest are keys, read line by line (each non-empty line goes into the
// history, as the debugger does) until the input ends.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "quill/quill.h"
#include "quill/quill_test.h"

static std::FILE *fuzz_output;

static char *fuzz_generator (const char *text, int state)
{
  static const char *const words[] = { "help", "handle", "hbreak", "info", "show", "show", "~/x", nullptr };
  static int next;
  if (state == 0)
    next = 0;
  while (words[next]) {
    const char *word = words[next++];
    if (std::strncmp(word, text, std::strlen(text)) == 0)
      return strdup(word);
  }
  return nullptr;
}

extern "C" int LLVMFuzzerInitialize (int *, char ***)
{
  char dir[] = "/tmp/quill_fuzz_XXXXXX";
  if (mkdtemp(dir))
    setenv("HOME", dir, 1);
  fuzz_output = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0 || size > 32768)
    return 0;
  zq_reset_everything_for_test();
  int fds[2];
  if (pipe(fds) != 0)
    return 0;
  if (write(fds[1], data + 1, size - 1) != static_cast<ssize_t>(size - 1)) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  close(fds[1]);
  std::FILE *in = fdopen(fds[0], "r");
  zq_set_input_stream(in);
  zq_set_output_stream(fuzz_output);
  zq_set_completion_generator(fuzz_generator);
  if (data[0] & 1)
    zq_parse_init_line("set editing-mode vi");
  if (data[0] & 2)
    hist_set_limit(3);
  if (data[0] & 4) {
    zq_parse_init_line("\"\\e[3~\": delete-char");
    zq_parse_init_line("\"\\eOH\": beginning-of-line");
  }
  while (char *line = zq_read_line("> ")) {
    if (*line) {
      hist_add_entry(line);
      // Expansion is fuzzed on its own; here only short lines, since every "!!" copies the
      // previous line and counts make lines of a million characters.
      if (std::strlen(line) < 256) {
        char *expanded = nullptr;
        hist_expand_line(line, &expanded);
        std::free(expanded);
      }
    }
    std::free(line);
  }
  std::fclose(in);
  zq_reset_everything_for_test();
  return 0;
}
