// quill/vi.cpp: the editor's vi mode.
//
// Divisions: state; modes; motions; operators; other commands; repeat; the vi keymaps.
//
// Keys that a command reads itself (the target of f, F, t, T and the replacement of r)
// come through zq_next_key like every other key, so that they also work from keyboard
// macros and pushed-back input.
#include "quill/internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------

static int s_last_command = 'i';
// The three s_last values are what "." replays: zq_vi_repeat_last_change dispatches the key again,
// with this count and sign unless a new count was typed.
static int s_last_count = 1;
static int s_last_sign = 1;
// Key of the last operator's motion, 0 when there is none. queue_motion feeds it back on a repeat,
// so "." after "dw" does not wait for a motion.
static int s_last_motion = 0;
static int s_last_replacement = 0;
int zq_vi_redoing = 0;
// Nonzero while an undo group opened by a change, a substitution or an overstrike is still open,
// so that the deletion and the text typed after it undo together.
static int s_inserting = 0;
static zq_keymap *s_overstrike_map = nullptr;
// Characters overstruck since R was typed; it limits how far backspace can restore the old text.
static int s_overstrike_count = 0;
// Target of the last f, F, t or T, kept for ";" and ",". Zero means no such search has been made.
static int s_search_char = 0;
static int s_search_kind = 0;           // 2 f, 1 t, -1 T, -2 F

zq_keymap zq_vi_insertion_keymap;
zq_keymap zq_vi_movement_keymap;

static const char s_changing_keys[] = "_*\\AaIiCcDdPpYyRrSsXx~";
static const char s_motion_keys[] = " hl^$0ftFT;,%wbeWBE|";

bool zq_vi_is_changing_key (int key)
{
  // Zero has to be ruled out first: strchr also finds the terminating null, so key 0 would count
  // as a changing key.
  return key > 0 && key < 128 && std::strchr(s_changing_keys, key);
}

void zq_vi_note_command (int key, int count, int sign)
{
  s_last_command = key;
  s_last_count = count;
  s_last_sign = sign;
}

void zq_vi_reset_last_command ()
{
  s_last_command = 'i';
  s_last_count = 1;
  s_last_sign = 1;
  s_last_motion = 0;
}

static int end_pos () { return zq_line_length(); }
// The cast keeps bytes above 127 from turning negative, so they compare equal to key values. The
// caller must have checked that the index lies within the line.
static int char_at (int i) { return static_cast<unsigned char>(zq_line[static_cast<size_t>(i)]); }
static bool is_blank (int c) { return c == ' ' || c == '\t'; }
static bool is_ident (int c) { return zq_is_word_char(c) || c == '_'; }
static bool is_upper (int c) { return c >= 'A' && c <= 'Z'; }

// The class of a character for word motions: 0 blank, 1 word, 2 punctuation; for big
// words every non-blank is 1.
static int char_class (int c, bool big)
{
  if (is_blank(c))
    return 0;
  if (big)
    return 1;
  return is_ident(c) ? 1 : 2;
}

// ---------------------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------------------

void zq_vi_close_insert_group ()
{
  // Does nothing when no group is open, so leaving plain insertion does not end a group that was
  // never begun.
  if (s_inserting) {
    zq_end_undo_group();
    s_inserting = 0;
  }
}

void zq_vi_enter_insertion ()
{
  // Switching the keymap is all there is to entering insertion. A command that wants its change
  // and the typing undone together opens the group itself and sets s_inserting.
  zq_keymap_now = &zq_vi_insertion_keymap;
}

void zq_vi_keep_on_char ()
{
  // In movement mode the cursor rests on a character, not after the last one: with 5 characters,
  // position 5 becomes 4.
  if (zq_point > 0 && zq_point >= end_pos())
    zq_point = end_pos() - 1;
}

int zq_vi_insertion_mode (int, int) { zq_vi_enter_insertion(); return 0; }
int zq_vi_insert_beg (int count, int key) { zq_point = 0; return zq_vi_insertion_mode(count, key); }

int zq_vi_append_mode (int count, int key)
{
  if (zq_point < end_pos())
    zq_point++;
  return zq_vi_insertion_mode(count, key);
}

int zq_vi_append_eol (int count, int key)
{
  zq_point = end_pos();
  return zq_vi_append_mode(count, key);
}

int zq_vi_movement_mode (int, int)
{
  // While inserting, the cursor stands after the last typed character; stepping left puts it on
  // that character.
  if (zq_point > 0)
    zq_point--;
  zq_vi_reset_last_command();
  zq_keymap_now = &zq_vi_movement_keymap;
  zq_vi_close_insert_group();
  return 0;
}

int zq_vi_eof_maybe (int count, int key) { return zq_accept_line(count, key); }

int zq_to_emacs_mode (int, int)
{
  // The mode also decides where zq_hist_load_entry puts the cursor in a recalled line: at the end
  // in this mode, at the start in vi mode.
  zq_mode = 1;
  zq_keymap_now = &zq_emacs_standard_keymap;
  return 0;
}

int zq_emacs_editing_mode (int count, int key) { return zq_to_emacs_mode(count, key); }

int zq_vi_editing_mode (int, int)
{
  zq_ensure_keymaps();
  zq_mode = 0;
  zq_vi_enter_insertion();
  return 0;
}

int zq_vi_arg_digit (int count, int key)
{
  // "0" is a motion unless a count is already being typed: in "10l" the "1" has started a count,
  // so the "0" extends it.
  if (key == '0' && !zq_arg_given)
    return zq_beginning_of_line(count, key);
  return zq_digit_argument(count, key);
}

// ---------------------------------------------------------------------------------------
// Motions
// ---------------------------------------------------------------------------------------

static int word_forward (int count, bool big)
{
  for (int i = 0; i < count; i++) {
    // On the last character there is no further word. The bell rings if not even the first step
    // could be made; a count that runs out later keeps the distance covered. Under an operator the
    // line is one blank longer, which lets the last word be crossed.
    if (zq_point >= end_pos() - 1)
      return i == 0 ? zq_ring_bell() : 0;
    int c = char_class(char_at(zq_point), big);
    // Leaves the current run of one class, then the blanks after it. In "foo.bar" from 0 the run
    // ends at 3, and since "." is not blank the cursor stops there.
    if (c != 0)
      while (zq_point < end_pos() && char_class(char_at(zq_point), big) == c)
        zq_point++;
    while (zq_point < end_pos() && is_blank(char_at(zq_point)))
      zq_point++;
  }
  return 0;
}

static int word_backward (int count, bool big)
{
  for (int i = 0; i < count; i++) {
    if (zq_point == 0)
      return i == 0 ? zq_ring_bell() : 0;
    int p = zq_point;
    // Looks at the character before p, so the start of a word already counts as done. In "ab cd"
    // from 3, the blank takes p to 2 and the word "ab" takes it to 0.
    while (p > 0 && is_blank(char_at(p - 1)))
      p--;
    if (p > 0) {
      int c = char_class(char_at(p - 1), big);
      while (p > 0 && char_class(char_at(p - 1), big) == c)
        p--;
    }
    zq_point = p;
  }
  return 0;
}

static int word_end (int count, bool big)
{
  if (count < 0)
    return zq_ring_bell();
  for (int i = 0; i < count; i++) {
    if (zq_point >= end_pos() - 1)
      return i == 0 ? zq_ring_bell() : 0;
    // The first step is unconditional, so a cursor already on a word's end goes on to the next
    // word: in "ab cd" from 1 it passes the blank, reaches 3 and ends on 4.
    zq_point++;
    while (zq_point < end_pos() && is_blank(char_at(zq_point)))
      zq_point++;
    // Nothing but blanks was left, so there is no character to classify and the cursor stays at
    // the end of the line.
    if (zq_point >= end_pos())
      break;
    int c = char_class(char_at(zq_point), big);
    while (zq_point + 1 < end_pos() && char_class(char_at(zq_point + 1), big) == c)
      zq_point++;
  }
  return 0;
}

int zq_vi_fword (int count, int) { return word_forward(count, false); }
int zq_vi_fWord (int count, int) { return word_forward(count, true); }
int zq_vi_bword (int count, int) { return word_backward(count, false); }
int zq_vi_bWord (int count, int) { return word_backward(count, true); }
int zq_vi_eword (int count, int) { return word_end(count, false); }
int zq_vi_eWord (int count, int) { return word_end(count, true); }

int zq_vi_next_word (int count, int key)
{
  // A negative count turns the motion round. The case of the key picks the word kind, so "w" and
  // "W" can share one command.
  if (count < 0)
    return word_backward(-count, is_upper(key));
  return word_forward(count, is_upper(key));
}

int zq_vi_prev_word (int count, int key)
{
  if (count < 0)
    return word_forward(-count, is_upper(key));
  return word_backward(count, is_upper(key));
}

int zq_vi_end_word (int count, int key)
{
  return word_end(count, is_upper(key));
}

int zq_vi_first_print (int, int)
{
  zq_point = 0;
  while (zq_point < end_pos() && is_blank(char_at(zq_point)))
    zq_point++;
  return 0;
}

int zq_vi_column (int count, int)
{
  // Columns count from 1 and positions from 0: "3|" goes to position 2. A column beyond the line
  // goes to its end, and zero or less to the start.
  if (count > end_pos())
    zq_point = end_pos();
  else
    zq_point = std::max(count - 1, 0);
  return 0;
}

static int bracket_type (int c)
{
  // The two brackets of a pair share a number and differ in sign, so a partner is found by
  // negation and the sign gives the direction to search.
  switch (c) {
  case '(': return 1;
  case ')': return -1;
  case '[': return 2;
  case ']': return -2;
  case '{': return 3;
  case '}': return -3;
  default: return 0;
  }
}

int zq_vi_bracktype_command (int, int) { return 0; }

int zq_vi_match (int, int)
{
  int start = zq_point;
  int p = zq_point;
  int type = p < end_pos() ? bracket_type(char_at(p)) : 0;
  // Off a bracket, the first one to the right is used, and it has to be an opening one; a closing
  // bracket or none at all rings the bell. The loop stops at the last character untested, so the
  // type is read again after it.
  if (type == 0) {
    while (p < end_pos() - 1 && bracket_type(char_at(p)) == 0)
      p++;
    type = p < end_pos() ? bracket_type(char_at(p)) : 0;
    if (type <= 0) {
      zq_point = start;
      return zq_ring_bell();
    }
  }
  // Counts nested pairs of the same kind. In "(a(b))" from 0, depth is 2 at position 2, 1 at
  // position 4 and 0 at position 5, which is the match. Brackets of other kinds are ignored.
  int depth = 1;
  int step = type > 0 ? 1 : -1;
  for (int q = p + step; q >= 0 && q < end_pos(); q += step) {
    int b = bracket_type(char_at(q));
    if (b == -type && --depth == 0) {
      zq_point = q;
      return 0;
    }
    if (b == type)
      depth++;
  }
  return zq_ring_bell();
}

// Searches for "target" "count" times toward "kind" (2 f, 1 t, -1 T, -2 F).
static int char_search (int count, int kind, int target)
{
  // The last target found is tracked apart from the cursor, because t and T stop beside it. With
  // "2t," on "a,b,c" from 0, the first comma at 1 leaves the cursor at 0, and the next search
  // starts from 1, finds 3 and stops at 2.
  int pos = zq_point;
  for (int i = 0; i < count; i++) {
    if (kind < 0) {
      if (pos == 0)
        return zq_ring_bell();
      int p = pos - 1;
      while (p >= 0 && char_at(p) != target)
        p--;
      if (p < 0)
        return zq_ring_bell();
      pos = p;
      zq_point = kind == -1 ? p + 1 : p;
    } else {
      if (pos >= end_pos() - 1)
        return zq_ring_bell();
      int p = pos + 1;
      while (p < end_pos() && char_at(p) != target)
        p++;
      if (p >= end_pos())
        return zq_ring_bell();
      pos = p;
      zq_point = kind == 1 ? p - 1 : p;
    }
  }
  return 0;
}

int zq_vi_char_search (int count, int key)
{
  if (count < 0)
    count = -count;
  // "," negates the kind for this one search and leaves s_search_kind alone, so a later ";" still
  // goes the original way.
  if (key == ';' || key == ',') {
    if (!s_search_char)
      return zq_ring_bell();
    return char_search(count, key == ';' ? s_search_kind : -s_search_kind, s_search_char);
  }
  int target;
  // On a repeat the old target is used, so "." after "dfx" reads no key from the user.
  if (zq_vi_redoing && s_search_char) {
    target = s_search_char;
  } else {
    target = zq_next_key();
    if (target < 0)
      return zq_abort_line();
  }
  s_search_char = target;
  switch (key) {
  case 'f': s_search_kind = 2; break;
  case 't': s_search_kind = 1; break;
  case 'T': s_search_kind = -1; break;
  case 'F': s_search_kind = -2; break;
  default: return zq_ring_bell();
  }
  return char_search(count, s_search_kind, target);
}

// ---------------------------------------------------------------------------------------
// Operators
// ---------------------------------------------------------------------------------------

// Reads a count typed between an operator and its motion ("d3w"): "first" is its first
// digit.  The first key after the count is put back for the motion.
static int read_motion_count (int first)
{
  // Kept in a long and capped at 1000000 after each digit, so a long run of digits cannot overflow
  // the int returned. For "d12w" the count goes from 1 to 12, and "w" is then put back.
  long count = first - '0';
  for (;;) {
    char message[64];
    std::snprintf(message, sizeof message, "(arg: %ld) ", count);
    zq_show_message(message);
    int key = zq_next_key();
    if (key < 0)
      break;
    const zq_keymap_entry &entry = zq_keymap_now->entries[key];
    // A key bound to the universal argument multiplies the count by four instead of ending it.
    if (entry.kind == ZQ_ENTRY_COMMAND && entry.command == zq_universal_argument) {
      count = std::min(count * 4L, 1000000L);
      continue;
    }
    if (key >= '0' && key <= '9') {
      count = std::min(count * 10L + (key - '0'), 1000000L);
      continue;
    }
    zq_requeue_key_front(key);
    break;
  }
  zq_restore_prompt();
  return static_cast<int>(count);
}

// Reads the motion of operator "op" and leaves the range in [zq_point, zq_mark).
// Returns the motion key, or -1 when the motion failed.
static int read_motion (int op)
{
  // The mark holds the start while the motion command moves zq_point, so the two ends of the range
  // come from running an ordinary motion.
  zq_mark = zq_point;
  int key = zq_next_key();
  if (key < 0)
    return -1;
  if (key >= '1' && key <= '9') {
    // The count before the operator and the one before the motion multiply: "2d3w" covers 6 words.
    zq_numeric_arg = static_cast<int>(std::min(static_cast<long>(zq_numeric_arg) * read_motion_count(key), 1000000L));
    key = zq_next_key();
    if (key < 0)
      return -1;
  }
  // The test for 0 is needed because strchr matches the terminating null. A key that is no motion
  // is accepted when it doubles the operator.
  if (!std::strchr(s_motion_keys, key) || key == 0) {
    if (key != op || (op != 'd' && op != 'y' && op != 'c'))
      return -1;
    zq_mark = end_pos();                // "dd", "yy", "cc": the whole line
    zq_point = 0;
    s_last_motion = key;
    return key;
  }
  s_last_motion = key;
  int original_length = end_pos();
  zq_line += ' ';                       // lets motions reach past the last character
  zq_dispatch_key(key, zq_keymap_now);
  // The extra blank has to go before any text is taken, and a cursor that moved onto or past it is
  // pulled back to the real end.
  zq_line.resize(static_cast<size_t>(original_length));
  if (zq_point > original_length)
    zq_point = original_length;
  // A motion that left the cursor where it was counts as failed, so callers never get an empty
  // range from this point; the word adjustments below can still produce one.
  if (zq_aborting || zq_mark == zq_point)
    return -1;
  bool word = key == 'w' || key == 'W';
  // "w" lands on the start of the next word, so it steps back one to suit callers that treat the
  // range as inclusive. For "dw" on "foo bar" from 0, 4 becomes 3, zq_vi_delete_to adds one again,
  // and "foo " goes.
  if (word && zq_point < end_pos() && zq_point > zq_mark && !is_blank(char_at(zq_point)))
    zq_point--;
  // Changing a word keeps the blank after it. For "cw" on "foo bar" from 0, the cursor at 3 backs
  // up over the blank to 2 and then moves to 3, so the range is [0, 3), just "foo".
  if (op == 'c' && word && zq_point >= zq_mark) {
    while (zq_point > 0 && zq_point < end_pos() && is_blank(char_at(zq_point)))
      zq_point--;
    if (zq_point >= 0 && zq_point < end_pos() - 1 && !is_blank(char_at(zq_point)))
      zq_point++;
  }
  // Backward motions end left of the start, and callers rely on zq_point being the lower end.
  if (zq_mark < zq_point)
    std::swap(zq_mark, zq_point);
  return key;
}

// Queues the motion of an upper-case operator, or the remembered one when repeating.
static void queue_motion (int key, bool repeat_motion)
{
  // D, C and Y act to the end of the line. The motion goes to the front of the queue so that
  // read_motion gets it before any other waiting key.
  if (is_upper(key))
    zq_requeue_key_front('$');
  else if (repeat_motion && zq_vi_redoing && s_last_motion)
    zq_requeue_key_front(s_last_motion);
}

int zq_vi_delete_to (int, int key)
{
  queue_motion(key, true);
  int motion = read_motion('d');
  if (motion < 0) {
    zq_aborting = false;
    return zq_ring_bell();
  }
  // Motions not in this list include the character they land on, so the end moves one further.
  // "de" on "foo bar" from 0 stops at 2 and needs [0, 3) to take all of "foo".
  if (!std::strchr(" l|h^0%bB", motion) && zq_mark < end_pos())
    zq_mark++;
  int start = zq_point;
  int rc = zq_kill_range(zq_point, zq_mark);
  zq_point = start;
  return rc;
}

int zq_vi_change_to (int count, int key)
{
  queue_motion(key, true);
  int start_pos = zq_point;
  int motion = read_motion('c');
  if (motion < 0) {
    zq_aborting = false;
    return zq_ring_bell();
  }
  if (!std::strchr(" l|h^0%bBwW", motion) && zq_mark < end_pos())
    zq_mark++;
  // Backing up over blanks can pass the starting point. In "a  b" with the cursor on 2,
  // read_motion returns the range [1, 2); raising the start to 2 keeps the blank to the left.
  if ((motion == 'w' || motion == 'W') && zq_point < start_pos)
    zq_point = start_pos;
  // Opened after the motion has succeeded, so a failed change leaves no group open. The group
  // stays open through the typing that follows, until zq_vi_close_insert_group ends it.
  zq_begin_undo_group();
  s_inserting = 1;
  int start = zq_point;
  zq_kill_range(zq_point, zq_mark);
  zq_point = start;
  return zq_vi_insertion_mode(count, key);
}

int zq_vi_yank_to (int, int key)
{
  int saved = zq_point;
  queue_motion(key, false);
  int motion = read_motion('y');
  if (motion < 0) {
    zq_aborting = false;
    zq_point = saved;
    return zq_ring_bell();
  }
  if (!std::strchr(" l|h^0%bB", motion) && zq_mark < end_pos())
    zq_mark++;
  // Yanking kills the text and then undoes the kill, which leaves the line as it was. The group
  // makes the kill a single step, so one zq_undo_step takes back all of it.
  zq_begin_undo_group();
  zq_kill_range(zq_point, zq_mark);
  zq_end_undo_group();
  zq_undo_step();
  zq_point = std::min(saved, end_pos());
  return 0;
}

// ---------------------------------------------------------------------------------------
// Other commands
// ---------------------------------------------------------------------------------------

int zq_vi_delete (int count, int)
{
  if (end_pos() == 0)
    return zq_ring_bell();
  // The count is held to at least one character and at most the rest of the line.
  int end = std::min(zq_point + std::max(count, 1), end_pos());
  int start = zq_point;
  zq_kill_range(zq_point, end);
  zq_point = start;
  // Deleting the last character leaves the cursor past the end: "abc" at 2 becomes "ab", and the
  // cursor moves to 1.
  if (zq_point > 0 && zq_point >= end_pos())
    zq_point = end_pos() - 1;
  return 0;
}

int zq_vi_put (int count, int key)
{
  // "p" puts the text after the character under the cursor, "P" before it. On an empty line there
  // is nothing to step over.
  if (!is_upper(key) && zq_point + 1 <= end_pos())
    zq_point++;
  int rc = zq_yank(count, key);
  if (rc == 0 && zq_point > 0)
    zq_point--;
  return rc;
}

int zq_vi_change_case (int count, int)
{
  for (int i = 0; i < count && zq_point < end_pos(); i++) {
    int c = char_at(zq_point);
    int to = 0;
    // ASCII letters differ by 32 between cases, so "A" (65) becomes "a" (97). Other characters are
    // stepped over unchanged.
    if (c >= 'A' && c <= 'Z')
      to = c + 32;
    else if (c >= 'a' && c <= 'z')
      to = c - 32;
    if (to) {
      char text[2] = { static_cast<char>(to), 0 };
      // Deletion and insertion form one group, so an undo does not stop halfway with the letter
      // missing.
      zq_begin_undo_group();
      zq_delete_range(zq_point, zq_point + 1);
      zq_insert_text(text);
      zq_end_undo_group();
    } else {
      zq_point++;
    }
  }
  zq_vi_keep_on_char();
  return 0;
}

int zq_vi_change_char (int count, int)
{
  int c;
  // A repeat takes the remembered character instead of reading one, so "." after "rx" writes "x"
  // again.
  if (zq_vi_redoing) {
    c = s_last_replacement;
  } else {
    c = zq_next_key();
    if (c < 0)
      return -1;
    s_last_replacement = c;
  }
  if (c == 27 || c == 3 || c <= 0)
    return -1;
  char text[2] = { static_cast<char>(c), 0 };
  int replaced = 0;
  // A count beyond the end replaces what there is: "5rx" on "abc" from 1 gives "axx", with the
  // cursor brought back from 3 to 2.
  for (; replaced < count && zq_point < end_pos(); replaced++) {
    zq_begin_undo_group();
    zq_delete_range(zq_point, zq_point + 1);
    zq_insert_text(text);
    zq_end_undo_group();
  }
  if (replaced > 0)
    zq_point--;                         // on the last character replaced
  return 0;
}

int zq_vi_subst (int count, int key)
{
  zq_begin_undo_group();
  if (is_upper(key)) {
    zq_point = 0;
    zq_delete_range(0, end_pos());
  } else {
    zq_delete_range(zq_point, std::min(zq_point + std::max(count, 1), end_pos()));
  }
  // The group begun above is left open on purpose, so that the deleted text and its replacement
  // undo in one step.
  s_inserting = 1;
  return zq_vi_insertion_mode(count, key);
}

static void build_overstrike_map ()
{
  if (s_overstrike_map)
    return;
  s_overstrike_map = static_cast<zq_keymap *>(zq_alloc(sizeof(zq_keymap)));
  // The memory comes raw from zq_alloc, so each entry is assigned before use. Keys not set below
  // keep a null command.
  for (auto &entry : s_overstrike_map->entries)
    entry = zq_keymap_entry{ ZQ_ENTRY_COMMAND, nullptr, nullptr, nullptr };
  for (int c = ' '; c <= '~'; c++)
    s_overstrike_map->entries[c].command = zq_vi_overstrike;
  s_overstrike_map->entries[127].command = zq_vi_overstrike_delete;
  s_overstrike_map->entries[27].command = zq_vi_movement_mode;
  s_overstrike_map->entries[10].command = zq_accept_line;
  s_overstrike_map->entries[13].command = zq_accept_line;
  // Backspace restores text if the insertion keymap has it deleting backward when this map is
  // built. The map is built once, so a later rebinding there does not reach it.
  const zq_keymap_entry &rubout = zq_vi_insertion_keymap.entries[8];
  if (rubout.kind == ZQ_ENTRY_COMMAND && rubout.command == zq_backward_delete_char)
    s_overstrike_map->entries[8].command = zq_vi_overstrike_delete;
}

int zq_vi_replace (int, int)
{
  build_overstrike_map();
  // Starts a new limit for backspace, so characters overstruck by an earlier R cannot be taken
  // back from this one.
  s_overstrike_count = 0;
  zq_keymap_now = s_overstrike_map;
  return 0;
}

int zq_vi_overstrike (int count, int key)
{
  // The outer group opens with the first character typed, so R followed at once by Escape leaves
  // no empty group.
  if (!s_inserting) {
    zq_begin_undo_group();
    s_inserting = 1;
  }
  char text[2] = { static_cast<char>(key), 0 };
  for (int i = 0; i < count; i++) {
    s_overstrike_count++;
    // Each character also gets an inner group, which lets zq_vi_overstrike_delete take back one at
    // a time while the outer group still undoes the whole run. At the end of the line there is
    // nothing to delete and the text grows.
    zq_begin_undo_group();
    if (zq_point < end_pos())
      zq_delete_range(zq_point, zq_point + 1);
    zq_insert_text(text);
    zq_end_undo_group();
  }
  return 0;
}

int zq_vi_overstrike_delete (int count, int)
{
  for (int i = 0; i < count; i++) {
    if (s_overstrike_count == 0) {
      zq_ring_bell();
      break;
    }
    int s = zq_point;
    // Undoing one inner group removes the typed character and brings back the one it replaced.
    if (zq_undo_step())
      s_overstrike_count--;
    // If the undo did not move the cursor, it is stepped left by hand so that backspace still goes
    // back one place.
    if (zq_point == s && zq_point > 0)
      zq_point--;
  }
  // Once all overstruck characters are taken back, the outer group is closed and undone too.
  // Clearing s_inserting lets the next character open a fresh one.
  if (s_overstrike_count == 0 && s_inserting) {
    zq_end_undo_group();
    zq_undo_step();
    s_inserting = 0;
  }
  return 0;
}

int zq_vi_comment (int count, int key)
{
  zq_point = 0;
  zq_insert_text(zq_comment_begin.empty() ? "#" : zq_comment_begin.c_str());
  // Drawn before the line is accepted, so that the screen shows the comment sign.
  zq_refresh_display();
  return zq_accept_line(count, key);
}

int zq_vi_complete (int count, int key)
{
  if (zq_point < end_pos() && !is_blank(char_at(zq_point))) {
    // On a word's last character word_end would run on to the next word, so it is called only when
    // the word continues. The step after it puts the cursor behind the word to be completed.
    if (zq_point + 1 < end_pos() && !is_blank(char_at(zq_point + 1)))
      word_end(1, true);
    zq_point++;
  }
  if (key == '*')
    zq_complete('*');
  else if (key == '=')
    zq_complete('?');
  else if (key == '\\')
    zq_complete('\t');
  else
    zq_complete_command(count, key);
  // These two keys put completions into the line, so typing goes on from there; the others leave
  // the keymap alone.
  if (key == '*' || key == '\\')
    zq_vi_insertion_mode(1, key);
  return 0;
}

int zq_vi_expand_tilde (int count, int key)
{
  zq_tilde_expand_command(count, key);
  return zq_vi_insertion_mode(count, key);
}

int zq_vi_yank_arg (int count, int key)
{
  hist_entry *entry = hist_previous_entry();
  if (!entry)
    return zq_ring_bell();
  // The entry is fetched by stepping back, so the step forward returns the history position to
  // where it was.
  hist_next_entry();
  // A count is a word number from 1, while words are numbered from 0: a count of 1 asks for word
  // 0. Without a count "$" is passed in place of a number.
  int first = zq_arg_given ? count - 1 : '$';
  char *word = hist_extract_words(first, first, entry->line);
  if (!word || !*word) {
    std::free(word);
    return zq_ring_bell();
  }
  // Begun after the checks have passed, so the early returns leave no group open. It joins the
  // blank and the word into one undo step.
  zq_begin_undo_group();
  if (zq_point < end_pos())
    zq_point++;                         // after the character under the cursor, as "a"
  zq_insert_text(" ");
  zq_insert_text(word);
  zq_end_undo_group();
  std::free(word);
  return zq_vi_insertion_mode(1, key);
}

int zq_vi_goto_history_line (int count, int key)
{
  // Entry numbers start at hist_base(). With base 1 and position 10 the current number is 11, so
  // "5G" goes back 6 entries, to position 4. No count, or a number that is not an older entry,
  // goes to the oldest one.
  int current = hist_base() + hist_position();
  if (zq_arg_given && count >= hist_base() && count < current)
    return zq_previous_history(current - count, key);
  return zq_beginning_of_history(count, key);
}

int zq_vi_possible_completions (int, int)
{
  int saved = zq_point;
  // Moves to the end of the word under the cursor, where a space or ";" ends it, so the whole word
  // is looked up. The cursor is put back afterwards.
  if (zq_point < end_pos() && char_at(zq_point) != ' ' && char_at(zq_point) != ';') {
    while (zq_point < end_pos() && char_at(zq_point) != ' ' && char_at(zq_point) != ';')
      zq_point++;
  } else if (zq_point > 0 && char_at(zq_point - 1) == ';') {
    return zq_ring_bell();
  }
  zq_complete('?');
  zq_point = saved;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Repeat
// ---------------------------------------------------------------------------------------

int zq_vi_repeat_last_change (int, int)
{
  // A count typed before "." replaces the remembered one; otherwise both count and sign are
  // restored before the command runs.
  if (!zq_arg_given) {
    zq_numeric_arg = s_last_count;
    zq_arg_sign = s_last_sign;
  }
  // While this is set, the operators, character searches and "r" use their remembered keys instead
  // of reading new ones. It must be cleared afterwards, or the next ordinary command would do the
  // same.
  zq_vi_redoing = 1;
  zq_dispatch_key(s_last_command, zq_keymap_now);
  zq_vi_redoing = 0;
  return 0;
}

// ---------------------------------------------------------------------------------------
// The vi keymaps
// ---------------------------------------------------------------------------------------

static constexpr int ctrl (char c) { return c & 0x1f; }

struct key_binding {
  int key;
  zq_command *command;
};

// Several keys share one command, which then looks at the key to choose its variant, such as case
// for word size or for "to the end of the line". A binding to a different key can therefore change
// what the command does. Digits are added separately in zq_init_vi_keymaps.
static const key_binding vi_movement_bindings[] = {
  { ctrl('D'), zq_vi_eof_maybe },
  { ctrl('E'), zq_to_emacs_mode },
  { ctrl('G'), zq_abort },
  { 27, zq_abort },
  { ctrl('H'), zq_backward_char },
  { 'h', zq_backward_char },
  { ctrl('J'), zq_accept_line },
  { ctrl('M'), zq_accept_line },
  { ctrl('K'), zq_kill_line },
  { ctrl('L'), zq_clear_screen },
  { ctrl('N'), zq_next_history },
  { 'j', zq_next_history },
  { '+', zq_next_history },
  { ctrl('P'), zq_previous_history },
  { 'k', zq_previous_history },
  { '-', zq_previous_history },
  { ctrl('Q'), zq_quoted_insert },
  { ctrl('V'), zq_quoted_insert },
  { ctrl('R'), zq_reverse_search_history },
  { ctrl('S'), zq_forward_search_history },
  { ctrl('T'), zq_transpose_chars },
  { ctrl('U'), zq_unix_line_discard },
  { ctrl('W'), zq_unix_word_rubout },
  { ctrl('Y'), zq_yank },
  { ctrl('_'), zq_undo_command },
  { 'u', zq_undo_command },
  { ' ', zq_forward_char },
  { 'l', zq_forward_char },
  { '#', zq_vi_comment },
  { '$', zq_end_of_line },
  { '%', zq_vi_match },
  { '&', zq_vi_expand_tilde },
  { '.', zq_vi_repeat_last_change },
  { '/', zq_vi_search },
  { '?', zq_vi_search },
  { 'A', zq_vi_append_eol },
  { 'B', zq_vi_prev_word },
  { 'b', zq_vi_prev_word },
  { 'C', zq_vi_change_to },
  { 'c', zq_vi_change_to },
  { 'D', zq_vi_delete_to },
  { 'd', zq_vi_delete_to },
  { 'E', zq_vi_end_word },
  { 'e', zq_vi_end_word },
  { 'F', zq_vi_char_search },
  { 'f', zq_vi_char_search },
  { 'T', zq_vi_char_search },
  { 't', zq_vi_char_search },
  { ';', zq_vi_char_search },
  { ',', zq_vi_char_search },
  { 'G', zq_vi_goto_history_line },
  { 'I', zq_vi_insert_beg },
  { 'N', zq_vi_search_again },
  { 'n', zq_vi_search_again },
  { 'P', zq_vi_put },
  { 'p', zq_vi_put },
  { 'R', zq_vi_replace },
  { 'S', zq_vi_subst },
  { 's', zq_vi_subst },
  { 'U', zq_revert_line },
  { 'W', zq_vi_next_word },
  { 'w', zq_vi_next_word },
  { 'X', zq_backward_delete_char },
  { 'Y', zq_vi_yank_to },
  { 'y', zq_vi_yank_to },
  { '\\', zq_vi_complete },
  { '*', zq_vi_complete },
  { '=', zq_vi_complete },
  { '^', zq_vi_first_print },
  { '_', zq_vi_yank_arg },
  { 'a', zq_vi_append_mode },
  { 'i', zq_vi_insertion_mode },
  { 'r', zq_vi_change_char },
  { 'x', zq_vi_delete },
  { '|', zq_vi_column },
  { '~', zq_vi_change_case },
};

static const key_binding vi_insertion_bindings[] = {
  { ctrl('D'), zq_vi_eof_maybe },
  { ctrl('H'), zq_backward_delete_char },
  { 127, zq_backward_delete_char },
  { '\t', zq_complete_command },
  { ctrl('J'), zq_accept_line },
  { ctrl('M'), zq_accept_line },
  { ctrl('R'), zq_reverse_search_history },
  { ctrl('S'), zq_forward_search_history },
  { ctrl('T'), zq_transpose_chars },
  { ctrl('U'), zq_unix_line_discard },
  { ctrl('V'), zq_quoted_insert },
  { ctrl('W'), zq_unix_word_rubout },
  { ctrl('Y'), zq_yank },
  { 27, zq_vi_movement_mode },
  { ctrl('_'), zq_undo_command },
};

void zq_init_vi_keymaps ()
{
  zq_clear_keymap(zq_vi_movement_keymap);
  zq_clear_keymap(zq_vi_insertion_keymap);
  for (const auto &b : vi_movement_bindings)
    zq_set_command(zq_vi_movement_keymap, b.key, b.command);
  for (int c = '0'; c <= '9'; c++)
    zq_set_command(zq_vi_movement_keymap, c, zq_vi_arg_digit);
  for (int c = ' '; c <= '~'; c++)
    zq_set_command(zq_vi_insertion_keymap, c, zq_self_insert);
  // Bytes above 127 insert themselves, so text outside ASCII can be typed.
  for (int c = 128; c < 256; c++)
    zq_set_command(zq_vi_insertion_keymap, c, zq_self_insert);
  // The control characters that have no command in the insertion table; they insert themselves.
  // ctrl keeps the low five bits, so "A" (0x41) gives 1. A key given a command in the table should
  // leave this list.
  static const char inserting_controls[] = "ABCEFGKLNOPQXZ\\]^";
  for (const char *c = inserting_controls; *c; c++)
    zq_set_command(zq_vi_insertion_keymap, ctrl(*c), zq_self_insert);
  for (const auto &b : vi_insertion_bindings)
    zq_set_command(zq_vi_insertion_keymap, b.key, b.command);
}

void zq_vi_reset_for_test ()
{
  // This leaves out s_last_replacement and the character search, so they are cleared one by one
  // below. The overstrike map is kept, with the backspace binding chosen when it was built.
  zq_vi_reset_last_command();
  s_last_replacement = 0;
  zq_vi_redoing = 0;
  s_inserting = 0;
  s_overstrike_count = 0;
  s_search_char = 0;
  s_search_kind = 0;
}
