// quill/commands.cpp: the emacs-mode editing commands, the kill ring, the default emacs
// keymaps.
//
// Divisions: helpers; motion; insertion; deletion; case changes and transposition; the
// kill ring and killing; yanking; screen commands; the emacs keymaps.
//
// Every command takes (count, key) and returns 0, or -1 after ringing the bell when it
// cannot act; a negative count turns a command into its twin.
#include "quill/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------

static int end_pos () { return zq_line_length(); }
// Goes through unsigned char so that bytes from 128 up come out as 128 to 255 rather than
// negative, which keeps the range tests and zq_is_word_char on a 0 to 255 scale. The index must
// lie inside the line.
static int char_at (int i) { return static_cast<unsigned char>(zq_line[static_cast<size_t>(i)]); }
static bool is_blank (int c) { return c == ' ' || c == '\t'; }

// ---------------------------------------------------------------------------------------
// Motion
// ---------------------------------------------------------------------------------------

int zq_forward_char (int count, int key)
{
  // A negative count is handed to the twin with its sign flipped, so the loops below deal only
  // with zero or more steps.
  if (count < 0)
    return zq_backward_char(-count, key);
  // With zq_mode 0, which is vi, the cursor rests on a character and so stops at length - 1; in
  // emacs mode it may stand after the last one. For "abc" the limits are 2 and 3. An empty vi line
  // would give -1, which is raised to 0.
  int last = end_pos() - (zq_mode == 0 ? 1 : 0);
  if (last < 0)
    last = 0;
  for (int i = 0; i < count; i++) {
    // Running into the limit rings the bell but keeps the steps already made: from 1 in "abc", a
    // count of 5 in emacs mode ends at 3 and returns the bell's result.
    if (zq_point >= last) {
      zq_point = last;
      return zq_ring_bell();
    }
    zq_point++;
  }
  return 0;
}

int zq_backward_char (int count, int key)
{
  if (count < 0)
    return zq_forward_char(-count, key);
  for (int i = 0; i < count; i++) {
    if (zq_point == 0)
      return zq_ring_bell();
    zq_point--;
  }
  return 0;
}

int zq_beginning_of_line (int, int) { zq_point = 0; return 0; }
int zq_end_of_line (int, int) { zq_point = end_pos(); return 0; }

// Each round skips non-word characters and then the word itself, so point lands just past a word:
// in "  foo bar" it goes from 0 to 5. Reaching the end of the line is no error here; the kill,
// case and transpose commands compare positions afterwards instead of checking the result.
int zq_forward_word (int count, int key)
{
  if (count < 0)
    return zq_backward_word(-count, key);
  for (int i = 0; i < count; i++) {
    if (zq_point == end_pos())
      return 0;
    while (zq_point < end_pos() && !zq_is_word_char(char_at(zq_point)))
      zq_point++;
    while (zq_point < end_pos() && zq_is_word_char(char_at(zq_point)))
      zq_point++;
  }
  return 0;
}

// Mirror of zq_forward_word. It tests the character before point, so it stops on the first
// character of a word: from 8 in "foo bar " it goes to 4.
int zq_backward_word (int count, int key)
{
  if (count < 0)
    return zq_forward_word(-count, key);
  for (int i = 0; i < count; i++) {
    if (zq_point == 0)
      return 0;
    while (zq_point > 0 && !zq_is_word_char(char_at(zq_point - 1)))
      zq_point--;
    while (zq_point > 0 && zq_is_word_char(char_at(zq_point - 1)))
      zq_point--;
  }
  return 0;
}

// ---------------------------------------------------------------------------------------
// Insertion
// ---------------------------------------------------------------------------------------

int zq_self_insert (int count, int key)
{
  if (count <= 0)
    return 0;
  char c = static_cast<char>(key);
  if (count > 1) {
    while (count > 0) {
      // A large repeat goes in by blocks, which bounds the temporary string: a count of 2500
      // becomes 1024, 1024 and 452.
      int piece = std::min(count, 1024);
      std::string text(static_cast<size_t>(piece), c);
      zq_insert_text(text.c_str());
      count -= piece;
    }
    return 0;
  }
  // Keys already typed ahead that also insert go in as one run.
  std::string text(1, c);
  int next;
  // Collects queued keys for as long as the current keymap maps them to zq_self_insert, so a burst
  // of typing costs one insertion. NUL is left out because zq_insert_text takes a C string, which
  // a zero byte would cut short.
  while (zq_queue_length() > 0 && zq_unqueue_key(&next)) {
    const zq_keymap_entry &entry = zq_keymap_now->entries[next];
    if (entry.kind == ZQ_ENTRY_COMMAND && entry.command == zq_self_insert && next != 0) {
      text += static_cast<char>(next);
      continue;
    }
    // The first key that does not insert goes back to the front of the queue, so it is still the
    // next one read and the typing order holds.
    zq_requeue_key_front(next);
    break;
  }
  zq_insert_text(text.c_str());
  return 0;
}

// Reads the next key directly, without looking it up in a keymap, so a control character bound to
// a command can be inserted literally. A negative result means no key came, and the line is
// aborted.
int zq_quoted_insert (int count, int)
{
  int key = zq_next_key();
  if (key < 0)
    return zq_abort_line();
  if (key == 0)
    return 0;                           // NUL cannot live in the line
  return zq_self_insert(count, key);
}

int zq_tab_insert (int count, int)
{
  return zq_self_insert(count, '\t');
}

int zq_accept_line (int, int)
{
  // In vi mode the open insert group and the remembered last command belong to the line being
  // finished, so both are dealt with before zq_done is set.
  if (!zq_mode) {
    zq_vi_close_insert_group();
    zq_vi_reset_last_command();
  }
  zq_done = 1;
  if (zq_echoing) {
    zq_write_newline();
    zq_flush();
    zq_display_fixed = 1;
  }
  return 0;
}

// Changes nothing when run. zq_init_emacs_keymaps puts it under A to Z in the meta and ctlx maps,
// whose own letter bindings are all lower case.
int zq_do_lowercase_version (int, int)
{
  return 0;
}

// ---------------------------------------------------------------------------------------
// Deletion
// ---------------------------------------------------------------------------------------

int zq_backward_delete_char (int count, int key)
{
  if (count < 0)
    return zq_delete_char(-count, key);
  // An explicit argument, even 1, sends the text to the kill ring; a plain single deletion does
  // not. If zq_backward_char hits the start of the line it rings the bell, yet what it passed over
  // is still killed.
  if (count > 1 || zq_arg_given) {
    int orig = zq_point;
    zq_backward_char(count, key);
    return zq_kill_range(orig, zq_point);
  }
  if (zq_point == 0)
    return zq_ring_bell();
  // The character and the end-of-line test must be taken before the deletion, since both are gone
  // afterwards.
  int c = char_at(zq_point - 1);
  bool at_end = zq_point == end_pos();
  zq_point--;
  zq_delete_range(zq_point, zq_point + 1);
  // Quick path for the display: with a printable ASCII character removed from the end of the line,
  // nothing to its right has to move, so erasing its width is enough. It is not taken when the
  // cursor is at column 0.
  if (at_end && c >= 32 && c < 127 && zq_display_cursor_col() != 0)
    zq_erase_chars_back(zq_char_display_width(c, 0));
  return 0;
}

int zq_delete_char (int count, int key)
{
  if (count < 0)
    return zq_backward_delete_char(-count, key);
  if (zq_point >= end_pos())
    return zq_ring_bell();
  if (count > 1 || zq_arg_given) {
    int orig = zq_point;
    // The target is cut to the line's end, so a count of 9 with 3 characters left kills those 3.
    int target = std::min(end_pos(), zq_point + count);
    int rc = zq_kill_range(orig, target);
    zq_point = orig;
    return rc;
  }
  zq_delete_range(zq_point, zq_point + 1);
  return 0;
}

// Removes spaces and tabs on both sides of point, so "a  b" with point between the spaces becomes
// "ab". It uses zq_delete_range, so the kill ring is untouched.
int zq_delete_horizontal_space (int, int)
{
  int start = zq_point;
  while (start > 0 && is_blank(char_at(start - 1)))
    start--;
  int end = zq_point;
  while (end < end_pos() && is_blank(char_at(end)))
    end++;
  if (start != end)
    zq_delete_range(start, end);
  zq_point = start;
  return 0;
}

// Words here end only at spaces and tabs, unlike zq_backward_kill_word, which goes by
// zq_is_word_char. After "cp /usr/lib" the whole "/usr/lib" goes. Passing the old point first
// marks the kill as backward for zq_kill_range.
int zq_unix_word_rubout (int, int)
{
  if (zq_point == 0)
    return zq_ring_bell();
  int orig = zq_point;
  while (zq_point > 0 && is_blank(char_at(zq_point - 1)))
    zq_point--;
  while (zq_point > 0 && !is_blank(char_at(zq_point - 1)))
    zq_point--;
  return zq_kill_range(orig, zq_point);
}

int zq_unix_line_discard (int, int)
{
  if (zq_point == 0)
    return zq_ring_bell();
  int rc = zq_kill_range(zq_point, 0);
  zq_point = 0;
  return rc;
}

int zq_kill_word (int count, int key)
{
  if (count < 0)
    return zq_backward_kill_word(-count, key);
  int orig = zq_point;
  zq_forward_word(count, key);
  // When the motion did not move there is nothing to kill, and the ring and kill chain stay as
  // they were.
  int rc = orig != zq_point ? zq_kill_range(orig, zq_point) : 0;
  zq_point = orig;
  return rc;
}

int zq_backward_kill_word (int count, int key)
{
  if (count < 0)
    return zq_kill_word(-count, key);
  int orig = zq_point;
  zq_backward_word(count, key);
  int target = zq_point;
  int rc = orig != target ? zq_kill_range(orig, target) : 0;
  zq_point = target;
  return rc;
}

// Kills from point to the end; the size of the count is ignored and only its sign matters. At the
// end of the line the range is empty, so zq_kill_range returns 0 without a bell.
int zq_kill_line (int count, int key)
{
  if (count < 0)
    return zq_backward_kill_line(1, key);
  int orig = zq_point;
  int rc = zq_kill_range(zq_point, end_pos());
  zq_point = orig;
  return rc;
}

int zq_backward_kill_line (int count, int key)
{
  if (count < 0)
    return zq_kill_line(1, key);
  if (zq_point == 0)
    return zq_ring_bell();
  int rc = zq_kill_range(zq_point, 0);
  zq_point = 0;
  return rc;
}

// ---------------------------------------------------------------------------------------
// Case changes and transposition
// ---------------------------------------------------------------------------------------

enum { CASE_UP, CASE_DOWN, CASE_CAPITAL };

// Lets zq_forward_word choose the range, so the commands work from point rather than from the
// start of the word. A negative count leaves point before where it began, hence the swap.
static int change_word_case (int count, int op)
{
  int start = zq_point;
  zq_forward_word(count, 0);
  int end = zq_point;
  if (start > end)
    std::swap(start, end);
  if (start == end)
    return 0;
  // The loop writes into zq_line directly, bypassing the insert and delete calls, so the old text
  // has to be saved for undo first.
  zq_save_range_for_undo(start, end);
  bool in_run = false;
  for (int i = start; i < end; i++) {
    int c = char_at(i);
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    int to = c;
    // Capitalizing raises a letter only when the previous character in the range was not one, and
    // lowers the rest: "hELLO" becomes "Hello" and "3rd" becomes "3Rd". Bytes outside a to z and A
    // to Z pass through unchanged.
    if (op == CASE_UP || (op == CASE_CAPITAL && letter && !in_run))
      to = (c >= 'a' && c <= 'z') ? c - 32 : c;
    else
      to = (c >= 'A' && c <= 'Z') ? c + 32 : c;
    in_run = letter;
    zq_line[static_cast<size_t>(i)] = static_cast<char>(to);
  }
  zq_point = count < 0 ? start : end;
  return 0;
}

int zq_upcase_word (int count, int) { return change_word_case(count, CASE_UP); }
int zq_downcase_word (int count, int) { return change_word_case(count, CASE_DOWN); }
int zq_capitalize_word (int count, int) { return change_word_case(count, CASE_CAPITAL); }

// Finds both words by motion alone. With "foo bar", point 3 and count 1, the stops are 7, 4, 0 and
// 3, giving word two as 4 to 7 and word one as 0 to 3.
int zq_transpose_words (int count, int)
{
  if (count == 0)
    return 0;
  int orig = zq_point;
  zq_forward_word(count, 0);
  int w2_end = zq_point;
  zq_backward_word(1, 0);
  int w2_beg = zq_point;
  zq_backward_word(count, 0);
  int w1_beg = zq_point;
  zq_forward_word(1, 0);
  int w1_end = zq_point;
  // With a single word both searches find the same start, and there is nothing to swap. Point is
  // put back before the bell.
  if (w1_beg == w2_beg || w2_beg < w1_end) {
    zq_point = orig;
    return zq_ring_bell();
  }
  char *word1 = zq_copy_range(w1_beg, w1_end);
  char *word2 = zq_copy_range(w2_beg, w2_end);
  // The later word is replaced first, so the offsets of the earlier one stay valid even when the
  // lengths differ. The swap keeps the total length, which is why w2_end is still the right final
  // point. The group makes the four edits one undo step.
  zq_begin_undo_group();
  zq_point = w2_beg;
  zq_delete_range(w2_beg, w2_end);
  zq_insert_text(word1);
  zq_point = w1_beg;
  zq_delete_range(w1_beg, w1_end);
  zq_insert_text(word2);
  zq_point = w2_end;
  zq_end_undo_group();
  std::free(word1);
  std::free(word2);
  return 0;
}

int zq_transpose_chars (int count, int)
{
  if (count == 0)
    return 0;
  if (zq_point == 0 || end_pos() < 2)
    return zq_ring_bell();
  zq_begin_undo_group();
  // At the end of the line the last two characters are swapped and the given count is dropped:
  // "ab" with point 2 removes "a" from 0 and puts it back at 1, giving "ba".
  if (zq_point == end_pos()) {
    zq_point--;
    count = 1;
  }
  zq_point--;
  char moved[2] = { zq_line[static_cast<size_t>(zq_point)], 0 };
  zq_delete_range(zq_point, zq_point + 1);
  // The character before point is carried by count places, held within the shortened line. With
  // point 2 in "abcd" and count 1, "b" leaves 1 and goes in at 2, giving "acbd".
  zq_point = std::clamp(zq_point + count, 0, end_pos());
  zq_insert_text(moved);
  zq_end_undo_group();
  return 0;
}

// ---------------------------------------------------------------------------------------
// The kill ring and killing
// ---------------------------------------------------------------------------------------

enum { KILL_RING_MAX = 10 };
static std::vector<std::string> s_kill_ring;   // oldest first
// Entry the next yank inserts. A kill sets it to the newest entry and zq_yank_pop moves it back,
// so a later plain yank repeats the entry last popped to.
static int s_yank_index = 0;

// Deletes the text between two positions and stores it in the ring. The order of the ends carries
// meaning: from below to is a forward kill, from above to a backward one. An empty range leaves
// the ring and the chain alone.
int zq_kill_range (int from, int to)
{
  if (from == to)
    return 0;
  char *copy = zq_copy_range(from, to);
  std::string text = copy;
  std::free(copy);
  zq_delete_range(from, to);
  // A kill that continues a chain joins the newest entry so the text reads as it stood in the
  // line. Killing "one" and then " two" forward appends to give "one two"; killing "three" and
  // then "two " backward prepends to give "two three". In vi mode the newest entry is replaced
  // instead.
  if (zq_kill_chain && !s_kill_ring.empty()) {
    std::string &newest = s_kill_ring.back();
    if (zq_mode == 0)
      newest = text;
    else if (from < to)
      newest += text;
    else
      newest.insert(0, text);
  } else {
    // With 10 entries held, the oldest at the front is dropped before the new one is added.
    if (s_kill_ring.size() == KILL_RING_MAX)
      s_kill_ring.erase(s_kill_ring.begin());
    s_kill_ring.push_back(text);
  }
  s_yank_index = static_cast<int>(s_kill_ring.size()) - 1;
  // A nonzero value makes the next kill join this entry, until the variable is set back to zero.
  zq_kill_chain++;
  return 0;
}

void zq_kill_ring_reset ()
{
  s_kill_ring.clear();
  s_yank_index = 0;
}

// ---------------------------------------------------------------------------------------
// Yanking
// ---------------------------------------------------------------------------------------

int zq_yank (int, int)
{
  if (s_kill_ring.empty())
    return zq_abort_line();
  zq_mark = zq_point;
  zq_insert_text(s_kill_ring[static_cast<size_t>(s_yank_index)].c_str());
  return 0;
}

// Replaces the text just yanked with the next older entry, wrapping from the oldest to the newest:
// with three entries the index runs 2, 1, 0, 2. It must directly follow a yank or another pop.
int zq_yank_pop (int count, int key)
{
  if ((zq_last_command != zq_yank && zq_last_command != zq_yank_pop) || s_kill_ring.empty())
    return zq_abort_line();
  const std::string &text = s_kill_ring[static_cast<size_t>(s_yank_index)];
  int length = static_cast<int>(text.size());
  // The text before point must still equal the current entry; otherwise the deletion below would
  // remove something that was never yanked.
  if (zq_point < length || zq_line.compare(static_cast<size_t>(zq_point - length),
                                           static_cast<size_t>(length), text) != 0)
    return zq_abort_line();
  int start = zq_point - length;
  zq_delete_range(start, zq_point);
  zq_point = start;
  s_yank_index = s_yank_index == 0 ? static_cast<int>(s_kill_ring.size()) - 1 : s_yank_index - 1;
  return zq_yank(count, key);
}

int zq_yank_nth_arg (int count, int)
{
  hist_entry *entry = hist_previous_entry();
  if (!entry)
    return zq_ring_bell();
  // Steps the history position forward again after the look back, so the command leaves the user's
  // place in the history where it was.
  hist_next_entry();
  char *word = hist_extract_words(count, count, entry->line);
  if (!word || !*word) {
    std::free(word);
    return zq_ring_bell();
  }
  zq_begin_undo_group();
  // In vi mode point sits on a character, so it moves one to the right and the word goes in after
  // that character.
  if (zq_mode == 0 && zq_point < end_pos())
    zq_point++;
  zq_insert_text(word);
  zq_end_undo_group();
  std::free(word);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Screen commands
// ---------------------------------------------------------------------------------------

int zq_clear_screen (int count, int key)
{
  // With an explicit argument the line is redrawn from column zero; without one, output first
  // moves to a fresh line.
  if (zq_arg_given)
    return zq_redraw_current_line(count, key);
  zq_write_newline();
  zq_redraw_all();
  zq_display_fixed = 1;
  return 0;
}

int zq_redraw_current_line (int, int)
{
  zq_move_to_column_zero();
  zq_redraw_all();
  zq_display_fixed = 1;
  return 0;
}

// The arrow keys' final bytes and what they run; "arrow-key-prefix" and the keymaps that
// replace it follow this one table.
static const struct {
  // Upper-case ASCII letter. zq_arrow_key_prefix folds input to upper case before comparing, and
  // zq_bind_arrow_keys adds 32 for the lower-case form, so a lower-case entry here would break
  // both.
  int final;
  zq_command *command;
} arrow_keys[] = {
  { 'A', zq_previous_history },
  { 'B', zq_next_history },
  { 'C', zq_forward_char },
  { 'D', zq_backward_char },
};

// Runs after the introducer and reads the final byte itself. ESC [ C therefore reaches
// zq_forward_char with the count and key passed on unchanged. A byte not in the table goes to
// zq_discard_control_sequence.
int zq_arrow_key_prefix (int count, int key)
{
  int c = zq_next_key();
  if (c < 0)
    return zq_abort_line();
  int upper = c >= 'a' && c <= 'z' ? c - 32 : c;
  for (const auto &arrow : arrow_keys)
    if (arrow.final == upper)
      return arrow.command(count, key);
  return zq_discard_control_sequence(c);
}

void zq_bind_arrow_keys (zq_keymap &map)
{
  for (const auto &arrow : arrow_keys) {
    zq_set_command(map, arrow.final, arrow.command);
    zq_set_command(map, arrow.final + 32, arrow.command);
  }
}

// ---------------------------------------------------------------------------------------
// The emacs keymaps
// ---------------------------------------------------------------------------------------

zq_keymap zq_emacs_standard_keymap;
zq_keymap zq_emacs_meta_keymap;
zq_keymap zq_emacs_ctlx_keymap;

// Keeps the low five bits, as the Control key does in ASCII: 'A' (65) gives 1, 'M' (77) gives 13
// and '_' (95) gives 31.
static constexpr int ctrl (char c) { return c & 0x1f; }

// Leaves each key as a command entry with a null command. A map owns its macro strings and frees
// them here, so they must come from malloc; submaps are only pointed to and are not freed.
void zq_clear_keymap (zq_keymap &map)
{
  for (auto &entry : map.entries) {
    if (entry.kind == ZQ_ENTRY_MACRO)
      std::free(entry.macro);
    entry = zq_keymap_entry{ ZQ_ENTRY_COMMAND, nullptr, nullptr, nullptr };
  }
}

// Replaces whatever the key held, freeing an old macro first because the assignment overwrites the
// only pointer kept in the entry. The key indexes the table directly and must be in range.
void zq_set_command (zq_keymap &map, int key, zq_command *command)
{
  zq_keymap_entry &entry = map.entries[key];
  if (entry.kind == ZQ_ENTRY_MACRO)
    std::free(entry.macro);
  entry = zq_keymap_entry{ ZQ_ENTRY_COMMAND, command, nullptr, nullptr };
}

void zq_set_prefix (zq_keymap &map, int key, zq_keymap *sub)
{
  zq_keymap_entry &entry = map.entries[key];
  if (entry.kind == ZQ_ENTRY_MACRO)
    std::free(entry.macro);
  entry = zq_keymap_entry{ ZQ_ENTRY_KEYMAP, nullptr, sub, nullptr };
}

struct key_binding {
  int key;
  zq_command *command;
};

static void bind_table (zq_keymap &map, const key_binding *table, size_t count)
{
  for (size_t i = 0; i < count; i++)
    zq_set_command(map, table[i].key, table[i].command);
}

static const key_binding emacs_standard_bindings[] = {
  { ctrl('A'), zq_beginning_of_line },
  { ctrl('B'), zq_backward_char },
  { ctrl('D'), zq_delete_char },
  { ctrl('E'), zq_end_of_line },
  { ctrl('F'), zq_forward_char },
  { ctrl('G'), zq_abort },
  { ctrl('H'), zq_backward_delete_char },
  { '\t', zq_complete_command },
  { ctrl('J'), zq_accept_line },
  { ctrl('M'), zq_accept_line },
  { ctrl('K'), zq_kill_line },
  { ctrl('L'), zq_clear_screen },
  { ctrl('N'), zq_next_history },
  { ctrl('P'), zq_previous_history },
  { ctrl('Q'), zq_quoted_insert },
  { ctrl('R'), zq_reverse_search_history },
  { ctrl('S'), zq_forward_search_history },
  { ctrl('T'), zq_transpose_chars },
  { ctrl('U'), zq_unix_line_discard },
  { ctrl('V'), zq_quoted_insert },
  { ctrl('W'), zq_unix_word_rubout },
  { ctrl('Y'), zq_yank },
  { ctrl('_'), zq_undo_command },
  { 127, zq_backward_delete_char },
};

// Reached through ESC, which the standard map holds as a prefix. Letters appear in lower case
// only; digits and capitals are filled in by loops in zq_init_emacs_keymaps.
static const key_binding emacs_meta_bindings[] = {
  { ctrl('G'), zq_abort },
  { '\t', zq_tab_insert },
  { ctrl('J'), zq_vi_editing_mode },
  { ctrl('M'), zq_vi_editing_mode },
  { ctrl('R'), zq_revert_line },
  { ctrl('Y'), zq_yank_nth_arg },
  { '&', zq_tilde_expand_command },
  { '-', zq_digit_argument },
  { '<', zq_beginning_of_history },
  { '>', zq_end_of_history },
  { '?', zq_possible_completions },
  { '[', zq_arrow_key_prefix },
  { '\\', zq_delete_horizontal_space },
  { 'b', zq_backward_word },
  { 'c', zq_capitalize_word },
  { 'd', zq_kill_word },
  { 'f', zq_forward_word },
  { 'l', zq_downcase_word },
  { 'n', zq_noninc_forward_search },
  { 'o', zq_arrow_key_prefix },
  { 'p', zq_noninc_reverse_search },
  { 'r', zq_revert_line },
  { 't', zq_transpose_words },
  { 'u', zq_upcase_word },
  { 'y', zq_yank_pop },
  { 127, zq_backward_kill_word },
};

static const key_binding emacs_ctlx_bindings[] = {
  { ctrl('G'), zq_abort },
  { ctrl('R'), zq_re_read_init_file },
  { ctrl('U'), zq_undo_command },
  { '(', zq_start_kbd_macro },
  { ')', zq_end_kbd_macro },
  { 'e', zq_call_last_kbd_macro },
  { 127, zq_backward_kill_line },
};

// Can be run again: clearing first frees old macros and drops any bindings made since. The maps
// are rebuilt in place, so pointers to them, such as the two prefix entries, stay good.
void zq_init_emacs_keymaps ()
{
  zq_clear_keymap(zq_emacs_standard_keymap);
  zq_clear_keymap(zq_emacs_meta_keymap);
  zq_clear_keymap(zq_emacs_ctlx_keymap);
  for (int c = ' '; c <= '~'; c++)
    zq_set_command(zq_emacs_standard_keymap, c, zq_self_insert);
  // Bytes 128 to 255 insert themselves too, so text outside ASCII can be typed. 127 is skipped by
  // both loops and bound to deletion by the table.
  for (int c = 128; c < 256; c++)
    zq_set_command(zq_emacs_standard_keymap, c, zq_self_insert);
  bind_table(zq_emacs_standard_keymap, emacs_standard_bindings, std::size(emacs_standard_bindings));
  zq_set_prefix(zq_emacs_standard_keymap, ctrl('X'), &zq_emacs_ctlx_keymap);
  zq_set_prefix(zq_emacs_standard_keymap, 27, &zq_emacs_meta_keymap);
  for (int c = '0'; c <= '9'; c++)
    zq_set_command(zq_emacs_meta_keymap, c, zq_digit_argument);
  for (int c = 'A'; c <= 'Z'; c++) {
    zq_set_command(zq_emacs_meta_keymap, c, zq_do_lowercase_version);
    zq_set_command(zq_emacs_ctlx_keymap, c, zq_do_lowercase_version);
  }
  bind_table(zq_emacs_meta_keymap, emacs_meta_bindings, std::size(emacs_meta_bindings));
  bind_table(zq_emacs_ctlx_keymap, emacs_ctlx_bindings, std::size(emacs_ctlx_bindings));
}

void zq_ensure_keymaps ()
{
  static bool built = false;
  // The maps are built on the first call only, so later calls keep any bindings changed in
  // between.
  if (!built) {
    built = true;
    zq_init_emacs_keymaps();
    zq_init_vi_keymaps();
  }
  // A keymap already chosen is respected; the mode picks one only when none is set, and vi starts
  // in its insertion map.
  if (!zq_keymap_now)
    zq_keymap_now = zq_mode ? &zq_emacs_standard_keymap : &zq_vi_insertion_keymap;
}

// Empties the kill ring and rebuilds the emacs and vi maps, but leaves zq_keymap_now and
// zq_kill_chain as they are.
void zq_commands_reset_for_test ()
{
  zq_kill_ring_reset();
  zq_init_emacs_keymaps();
  zq_init_vi_keymaps();
}
