// core/input_backend.cpp: the line editor and its history as the command interpreter
// sees them; every routine is a call into quill/quill.h.
#include "core/input_backend.h"

#include <cstdlib>
#include <cstring>

#include "quill/quill.h"
#include "core/commands.h"

char *input_read_edited_line (const char *prompt)
{
  return zq_read_line(prompt);
}

void input_history_add (const char *line) { hist_add_entry(line); }
void input_history_set_limit (int limit) { hist_set_limit(limit); }
void input_history_clear_limit () { hist_clear_limit(); }
int input_history_length () { return hist_length(); }
int input_history_base () { return hist_base(); }

const char *input_history_entry (int number)
{
  hist_entry *entry = hist_entry_at(number);
  return entry ? entry->line : nullptr;
}

int input_history_load (const char *file_name) { return hist_load_file(file_name); }
int input_history_save (const char *file_name) { return hist_save_file(file_name); }
// A print-only expansion (":p") is not run but goes into the history as expanded, by the
// editor, which knows nothing of commands: its newest entry is masked here, as every line
// the command interpreter records is, so a password typed on such a line never reaches the
// history list or the history file.
int input_history_expand (const char *line, char **out)
{
  int result = hist_expand_line(line, out);
  int newest = hist_length() - 1;
  hist_entry *entry = newest >= 0 ? hist_entry_at(hist_base() + newest) : nullptr;
  if (result >= 0 || !*out || !entry || std::strcmp(entry->line, *out) != 0)
    return result;
  std::string masked = mask_secret_words(*out);
  if (masked != *out)
    if (hist_entry *old = hist_replace_entry(newest, masked.c_str(), nullptr))
      hist_free_entry(old);
  return result;
}

std::string input_expand_tildes (const char *text)
{
  char *expanded = expand_tildes_in_text(text);
  std::string result = expanded ? expanded : text;
  std::free(expanded);
  return result;
}

// The line editor's generator: our command completer over the line being edited.  It
// also tells the editor which word breaks the completer asked for.
static char *line_completion_entry (const char *text, int state)
{
  char *result = complete_command_line(text, state, zq_line_text(), zq_cursor_pos());
  zq_set_word_delimiters(completion_current_word_breaks());
  return result;
}

void input_configure_editor ()
{
  zq_set_completion_generator(line_completion_entry);
  zq_set_word_delimiters(completion_word_breaks);
  zq_set_quote_chars("'");
  zq_set_application_name("vorn");
}
