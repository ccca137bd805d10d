// quill/search.cpp: the editor's walk through the history, the incremental and
// non-incremental history searches, and bracket matching.
//
// Divisions: the typed line and recalled entries; history commands; incremental search;
// non-incremental search; bracket matching.
#include "quill/internal.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------
// The typed line and recalled entries
// ---------------------------------------------------------------------------------------

// The line being typed, with its undo list, kept while the user walks the history.
hist_entry *zq_saved_line = nullptr;

static void free_undo_data (void *data)
{
  zq_free_undo_list(static_cast<zq_undo_record *>(data));
}

static void hook_history ()
{
  zq_hist_free_data = free_undo_data;
}

bool zq_hist_have_saved_line () { return zq_saved_line != nullptr; }

void zq_hist_drop_saved_line ()
{
  hook_history();
  if (!zq_saved_line)
    return;
  free_undo_data(zq_saved_line->data);
  hist_free_entry(zq_saved_line);
  zq_saved_line = nullptr;
}

void zq_hist_save_typed_line ()
{
  hook_history();
  if (zq_saved_line)
    return;
  zq_saved_line = static_cast<hist_entry *>(zq_alloc(sizeof(hist_entry)));
  zq_saved_line->line = zq_copy_string(zq_line.c_str());
  zq_saved_line->data = zq_undo_list;
  zq_undo_list = nullptr;
}

void zq_hist_restore_typed_line ()
{
  if (!zq_saved_line) {
    zq_ring_bell();
    return;
  }
  zq_line = zq_saved_line->line;
  zq_undo_list = static_cast<zq_undo_record *>(zq_saved_line->data);
  hist_free_entry(zq_saved_line);
  zq_saved_line = nullptr;
  zq_point = zq_line_length();
}

// Stores the edited text of a recalled entry back in it, with the undo list that can
// take it back to what it was.
void zq_hist_update_current_entry ()
{
  hist_entry *entry = hist_current_entry();
  if (!entry || entry->data == static_cast<void *>(zq_undo_list))
    return;
  hist_entry *old = hist_replace_entry(hist_position(), zq_line.c_str(), zq_undo_list);
  hist_free_entry(old);                 // its undo data is the tail of the current list
}

void zq_hist_load_entry (hist_entry *entry)
{
  zq_line = entry->line;
  zq_undo_list = static_cast<zq_undo_record *>(entry->data);
  zq_point = zq_mode ? zq_line_length() : 0;
}

// ---------------------------------------------------------------------------------------
// History commands
// ---------------------------------------------------------------------------------------

int zq_previous_history (int count, int key)
{
  if (count == 0)
    return 0;
  if (count < 0)
    return zq_next_history(-count, key);
  zq_hist_save_typed_line();
  zq_hist_update_current_entry();
  hist_entry *reached = nullptr;
  for (int i = 0; i < count; i++) {
    hist_entry *entry = hist_previous_entry();
    if (!entry)
      break;
    reached = entry;
  }
  if (!reached) {
    if (!hist_current_entry())
      zq_hist_restore_typed_line();     // nothing older: the typed line stays as it was
    return zq_ring_bell();
  }
  zq_hist_load_entry(reached);
  return 0;
}

int zq_next_history (int count, int key)
{
  if (count < 0)
    return zq_previous_history(-count, key);
  if (count == 0)
    return 0;
  zq_hist_update_current_entry();
  hist_entry *reached = nullptr;
  for (int i = 0; i < count; i++) {
    reached = hist_next_entry();
    if (!reached)
      break;
  }
  if (!reached) {
    zq_hist_restore_typed_line();
    return 0;
  }
  zq_hist_load_entry(reached);
  return 0;
}

int zq_beginning_of_history (int, int key)
{
  return zq_previous_history(hist_position() + 1, key);
}

int zq_end_of_history (int, int)
{
  zq_hist_update_current_entry();
  hist_go_to_end();
  if (zq_saved_line)
    zq_hist_restore_typed_line();
  return 0;
}

// ---------------------------------------------------------------------------------------
// Incremental search
// ---------------------------------------------------------------------------------------

static void show_isearch_prompt (int direction, const std::string &text)
{
  std::string message = "(";
  if (direction < 0)
    message += "reverse-";
  message += "i-search)`" + text + "': ";
  zq_show_message(message.c_str());
}

// The first occurrence of "text" in "line" from "from" toward "direction", or -1.
static int find_in_line (const std::string &line, const std::string &text, int from, int direction)
{
  int last = static_cast<int>(line.size()) - static_cast<int>(text.size());
  if (last < 0)
    return -1;
  if (direction < 0) {
    for (int at = std::min(from, last); at >= 0; at--)
      if (line.compare(static_cast<size_t>(at), text.size(), text) == 0)
        return at;
    return -1;
  }
  for (int at = std::max(from, 0); at <= last; at++)
    if (line.compare(static_cast<size_t>(at), text.size(), text) == 0)
      return at;
  return -1;
}

static int incremental_search (int count)
{
  int direction = count < 0 ? -1 : 1;
  zq_hist_update_current_entry();
  std::vector<std::string> lines;
  for (int i = 0; i < hist_length(); i++)
    lines.emplace_back(hist_entry_at(hist_base() + i)->line);
  lines.push_back(zq_saved_line ? zq_saved_line->line : zq_line);
  const std::string original = zq_line;
  const int original_point = zq_point;
  const int start_index = hist_position();
  int found_index = start_index, found_pos = zq_point;
  int scan_index = start_index, scan_pos = zq_point;
  std::string text;
  show_isearch_prompt(direction, text);

  auto scan = [&] () {
    for (;;) {
      const std::string &line = lines[static_cast<size_t>(scan_index)];
      int at = find_in_line(line, text, scan_pos, direction);
      if (at >= 0) {
        found_index = scan_index;
        found_pos = scan_pos = at;
        zq_line = line;
        zq_point = at;
        show_isearch_prompt(direction, text);
        return;
      }
      // The next entry in the direction long enough to hold the text.
      do
        scan_index += direction;
      while (scan_index >= 0 && scan_index < static_cast<int>(lines.size()) &&
             lines[static_cast<size_t>(scan_index)].size() < text.size());
      if (scan_index < 0 || scan_index >= static_cast<int>(lines.size())) {
        zq_ring_bell();
        scan_index = found_index;
        scan_pos = found_pos;
        return;
      }
      const std::string &next = lines[static_cast<size_t>(scan_index)];
      scan_pos = direction < 0 ? static_cast<int>(next.size() - text.size()) : 0;
    }
  };

  for (;;) {
    int key = zq_next_key();
    if (key < 0 || key == 7) {          // C-g (or the input ended): as before the search
      zq_line = original;
      zq_point = original_point;
      zq_restore_prompt();
      return 0;
    }
    const zq_keymap_entry &entry = zq_keymap_now->entries[key];
    zq_command *command = entry.kind == ZQ_ENTRY_COMMAND ? entry.command : nullptr;
    bool again = false, turn = false;
    if (command == zq_reverse_search_history) {
      again = direction < 0;
      turn = !again;
    } else if (command == zq_forward_search_history) {
      again = direction > 0;
      turn = !again;
    } else if (key == 27) {
      break;
    } else if (key < 32 || key > 126) {
      zq_set_pending_key(key);
      break;
    } else {
      text += static_cast<char>(key);
    }
    if (again) {
      if (text.empty())
        continue;
      const std::string &line = lines[static_cast<size_t>(scan_index)];
      if (direction < 0)
        scan_pos--;
      else if (scan_pos < static_cast<int>(line.size()))
        scan_pos++;
      else
        zq_ring_bell();
    }
    if (turn)
      direction = -direction;
    show_isearch_prompt(direction, text);
    if (!text.empty())
      scan();
  }
  // Done: move through the history to the match, so the typed line is kept as usual.
  zq_line = original;
  if (found_index < start_index)
    zq_previous_history(start_index - found_index, 0);
  else if (found_index > start_index)
    zq_next_history(found_index - start_index, 0);
  zq_point = found_pos < 0 ? zq_line_length() : std::min(found_pos, zq_line_length());
  zq_restore_prompt();
  return 0;
}

int zq_reverse_search_history (int count, int)
{
  return incremental_search(-std::abs(count ? count : 1));
}

int zq_forward_search_history (int count, int)
{
  return incremental_search(std::abs(count ? count : 1));
}

// ---------------------------------------------------------------------------------------
// Non-incremental search
// ---------------------------------------------------------------------------------------

std::string zq_last_search_string;
static int s_last_search_position = -1;

// The index of the first entry from "position" toward "direction" that holds "text" (as
// a prefix when it starts with "^"), or -1.  The history position is left alone.
static int search_history_from (int position, const std::string &text, int direction)
{
  bool anchored = !text.empty() && text[0] == '^';
  std::string wanted = anchored ? text.substr(1) : text;
  for (int i = position; i >= 0 && i < hist_length(); i += direction) {
    const char *line = hist_entry_at(hist_base() + i)->line;
    if (anchored ? std::strncmp(line, wanted.c_str(), wanted.size()) == 0
                 : std::strstr(line, wanted.c_str()) != nullptr)
      return i;
  }
  return -1;
}

// Loads history entry "found" as a recalled line: the history position moves there, so
// that an edit of it is kept and restored like that of any recalled line.  The line that
// was there before must already be owned elsewhere (its entry or the saved typed line).
static void load_found_entry (int found)
{
  s_last_search_position = found;
  hist_set_position(found);
  zq_hist_load_entry(hist_current_entry());
  zq_point = 0;
  zq_restore_prompt();
}

// Hands the line being edited to its owner before another line replaces it: the typed
// line is saved, an edited recalled line goes back into its entry.
static void release_current_line ()
{
  if (hist_current_entry())
    zq_hist_update_current_entry();
  else
    zq_hist_save_typed_line();
  zq_undo_list = nullptr;
}

// Puts back the line that was being edited before a search (text, undo list, cursor).
static void put_back_line (const std::string &original, int point)
{
  zq_discard_undo_list();
  if (hist_entry *entry = hist_current_entry())
    zq_hist_load_entry(entry);
  else if (zq_saved_line)
    zq_hist_restore_typed_line();
  else
    zq_line = original;
  zq_point = std::min(point, zq_line_length());
  zq_restore_prompt();
}

int zq_noninc_search_again (const char *text, int direction)
{
  if (!text || !*text || s_last_search_position < 0)
    return zq_ring_bell();
  int found = search_history_from(s_last_search_position + direction, text, direction);
  if (found < 0) {
    zq_point = 0;
    zq_restore_prompt();
    return zq_ring_bell();
  }
  release_current_line();
  load_found_entry(found);
  return 0;
}

int zq_noninc_search (int direction, int prompt_char)
{
  hook_history();
  const std::string original = zq_line;
  const int saved_point = zq_point;
  release_current_line();
  zq_line.clear();
  zq_point = 0;
  std::string message = zq_prompt_text ? zq_prompt_text : "";
  message += static_cast<char>(prompt_char);
  zq_show_message(message.c_str());
  for (;;) {
    int key = zq_next_key();
    if (key < 0 || key == 3 || key == 7) {
      put_back_line(original, saved_point);
      return zq_ring_bell();
    }
    if (key == 0 || key == '\n' || key == '\r')
      break;
    if ((key == 8 || key == 127) && zq_line.empty()) {
      put_back_line(original, saved_point);
      return -1;
    }
    if (key == 8 || key == 127 || key == 21 || key == 23) {
      zq_dispatch_key(key, zq_keymap_now);
      zq_aborting = false;
    } else {
      char text[2] = { static_cast<char>(key), 0 };
      zq_insert_text(text);
    }
    zq_refresh_display();
  }
  if (zq_point != 0) {
    zq_last_search_string = zq_line;
    s_last_search_position = hist_position();
  } else if (zq_last_search_string.empty()) {
    // Nothing to search for: the line comes back rather than being lost.
    put_back_line(original, saved_point);
    return zq_ring_bell();
  }
  const std::string wanted = zq_last_search_string;
  int found = s_last_search_position < 0 ? -1
              : search_history_from(s_last_search_position + direction, wanted, direction);
  if (found < 0) {
    put_back_line(original, 0);
    return zq_ring_bell();
  }
  zq_discard_undo_list();               // the records of the typed search text
  load_found_entry(found);
  return 0;
}

int zq_noninc_reverse_search (int, int key)
{
  return zq_noninc_search(-1, key == '/' ? '/' : ':');
}

int zq_noninc_forward_search (int, int key)
{
  return zq_noninc_search(1, key == '?' ? '?' : ':');
}

int zq_vi_search (int, int key)
{
  if (key == '/')
    return zq_noninc_search(-1, '/');
  if (key == '?')
    return zq_noninc_search(1, '?');
  return zq_ring_bell();
}

int zq_vi_search_again (int, int key)
{
  if (zq_last_search_string.empty())
    return zq_ring_bell();
  if (key == 'n')
    return zq_noninc_search_again(zq_last_search_string.c_str(), -1);
  if (key == 'N')
    return zq_noninc_search_again(zq_last_search_string.c_str(), 1);
  return zq_ring_bell();
}

// ---------------------------------------------------------------------------------------
// Bracket matching
// ---------------------------------------------------------------------------------------

int zq_find_open_bracket (const char *text, int position, int closing)
{
  char opening;
  switch (closing) {
  case ')': opening = '('; break;
  case ']': opening = '['; break;
  case '}': opening = '{'; break;
  default: return -1;
  }
  int depth = 1;
  char quote = 0;
  for (int i = position; i >= 0; i--) {
    char c = text[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    if (c == closing)
      depth++;
    else if (c == opening && --depth == 0)
      return i;
  }
  return -1;
}

void zq_search_reset_for_test ()
{
  if (zq_saved_line) {
    free_undo_data(zq_saved_line->data);
    hist_free_entry(zq_saved_line);
    zq_saved_line = nullptr;
  }
  zq_last_search_string.clear();
  s_last_search_position = -1;
}
