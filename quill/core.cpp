// quill/core.cpp: the heart of the line editor.
//
// Divisions: memory; editor state; the input queue and keyboard macros; reading keys;
// text primitives; undo; numeric arguments and abort; dispatch; the read loop.
//
// "abort" does not jump: it sets zq_aborting and returns -1, every nested reader returns
// as soon as it sees the flag, and the read loop clears it and redisplays.  That is the
// read loop's "abort point" without a non-local jump through the commands' frames.
#include "quill/internal.h"

#include "support/memory.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------------------

// Every allocation goes through the support library's checked routines: when the heap
// is out of room the program ends with the tool set's "virtual memory exhausted" message.
void *zq_alloc (size_t size)
{
  return checked_alloc(size ? size : 1);
}

void *zq_realloc (void *block, size_t size)
{
  return checked_realloc(block, size ? size : 1);
}

char *zq_copy_bytes (const char *text, size_t length)
{
  char *copy = static_cast<char *>(zq_alloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

char *zq_copy_string (const char *text)
{
  return zq_copy_bytes(text, std::strlen(text));
}

// ---------------------------------------------------------------------------------------
// Editor state
// ---------------------------------------------------------------------------------------

std::string zq_line;
int zq_point = 0;
int zq_mark = 0;
int zq_done = 0;
const char *zq_prompt_text = nullptr;
int zq_pending = 0;
bool zq_have_pending = false;
int zq_numeric_arg = 1;
int zq_arg_sign = 1;
int zq_arg_given = 0;
zq_command *zq_last_command = nullptr;
int zq_key_seq_length = 0;
int zq_kill_chain = 0;
zq_keymap *zq_keymap_now = nullptr;
int zq_mode = 1;
int zq_eof_char = 4;
int zq_echoing = 1;
zq_undo_record *zq_undo_list = nullptr;
int zq_undoing = 0;
bool zq_aborting = false;
std::string zq_macro_text;
int zq_defining_macro = 0;

static std::FILE *s_input_stream = nullptr;
static std::FILE *s_output_stream = nullptr;
static bool s_first_time_done = false;
static int s_pending_eof = 0;           // zq_pending_key = -1 in the model: next read is EOF

std::FILE *zq_in ()
{
  if (!s_input_stream)
    s_input_stream = stdin;
  return s_input_stream;
}

std::FILE *zq_out ()
{
  if (!s_output_stream)
    s_output_stream = stdout;
  return s_output_stream;
}

void zq_set_input_stream (std::FILE *stream) { s_input_stream = stream; }
void zq_set_output_stream (std::FILE *stream) { s_output_stream = stream; }
void zq_set_pending_eof () { s_pending_eof = 1; }

const char *zq_line_text () { return zq_line.c_str(); }
int zq_line_length () { return static_cast<int>(zq_line.size()); }
int zq_cursor_pos () { return zq_point; }
zq_keymap *zq_current_keymap () { zq_ensure_keymaps(); return zq_keymap_now; }
void zq_set_keymap (zq_keymap *keymap) { if (keymap) zq_keymap_now = keymap; }
int zq_editing_mode () { return zq_mode; }

zq_keymap *zq_keymap_for_mode ()
{
  zq_ensure_keymaps();
  zq_keymap_now = zq_mode ? &zq_emacs_standard_keymap : &zq_vi_insertion_keymap;
  return zq_keymap_now;
}

int zq_is_word_char (int c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int zq_ring_bell ()
{
  if (zq_echoing) {
    std::fputc(7, stderr);
    std::fflush(stderr);
  }
  return -1;
}

int zq_do_nothing () { return 0; }

// ---------------------------------------------------------------------------------------
// The input queue and keyboard macros
// ---------------------------------------------------------------------------------------

enum { QUEUE_SIZE = 512 };
static unsigned char s_queue[QUEUE_SIZE];
static int s_queue_push = 0, s_queue_pop = 0;

struct macro_level {
  char *text;                           // owned
  int index;
  macro_level *next;
};
static char *s_executing = nullptr;     // the string being executed (owned)
static int s_executing_index = 0;
static macro_level *s_macro_stack = nullptr;
// Where the keys of the current key sequence begin in the macro being defined: the keys of
// "end-kbd-macro" (and of a refused "call-last-kbd-macro") are taken off from there.
static size_t s_macro_sequence_start = 0;

int zq_queue_space ()
{
  return (s_queue_pop - s_queue_push - 1 + QUEUE_SIZE) % QUEUE_SIZE;
}

int zq_queue_length ()
{
  return (s_queue_push - s_queue_pop + QUEUE_SIZE) % QUEUE_SIZE;
}

void zq_queue_key (int key)
{
  if (zq_queue_space() == 0)
    return;
  s_queue[s_queue_push] = static_cast<unsigned char>(key);
  s_queue_push = (s_queue_push + 1) % QUEUE_SIZE;
}

int zq_unqueue_key (int *key)
{
  if (s_queue_push == s_queue_pop)
    return 0;
  *key = s_queue[s_queue_pop];
  s_queue_pop = (s_queue_pop + 1) % QUEUE_SIZE;
  return 1;
}

int zq_requeue_key_front (int key)
{
  if (zq_queue_space() == 0)
    return 0;
  s_queue_pop = (s_queue_pop - 1 + QUEUE_SIZE) % QUEUE_SIZE;
  s_queue[s_queue_pop] = static_cast<unsigned char>(key);
  return 1;
}

void zq_set_pending_key (int key)
{
  zq_pending = key;
  zq_have_pending = true;
}

enum { MACRO_DEPTH_MAX = 100 };          // a macro that types its own key stops here

static int macro_depth ()
{
  int depth = s_executing ? 1 : 0;
  for (macro_level *level = s_macro_stack; level; level = level->next)
    depth++;
  return depth;
}

void zq_push_macro_input (char *keys)
{
  if (macro_depth() >= MACRO_DEPTH_MAX) {
    std::free(keys);
    zq_abort_line();
    return;
  }
  if (s_executing) {
    auto *level = static_cast<macro_level *>(zq_alloc(sizeof(macro_level)));
    level->text = s_executing;
    level->index = s_executing_index;
    level->next = s_macro_stack;
    s_macro_stack = level;
  }
  s_executing = keys;
  s_executing_index = 0;
}

// Ends the innermost executing string and resumes the one it interrupted.
static void zq_pop_macro_level ()
{
  std::free(s_executing);
  s_executing = nullptr;
  s_executing_index = 0;
  if (macro_level *level = s_macro_stack) {
    s_executing = level->text;
    s_executing_index = level->index;
    s_macro_stack = level->next;
    std::free(level);
  }
}

void zq_reset_macros ()
{
  while (s_executing)
    zq_pop_macro_level();
  zq_defining_macro = 0;
}

// Runs the macro text "count" times as input, as one string of the repeated text (so a
// large count does not nest executions); more than a megabyte of keys only rings the bell.
static void zq_execute_macro_text (int count)
{
  if (count <= 0 || zq_macro_text.empty())
    return;
  if (zq_macro_text.size() * static_cast<size_t>(count) > (1u << 20)) {
    zq_ring_bell();
    return;
  }
  std::string keys;
  for (int i = 0; i < count; i++)
    keys += zq_macro_text;
  zq_push_macro_input(zq_copy_string(keys.c_str()));
}

int zq_start_kbd_macro (int, int)
{
  if (zq_defining_macro)
    return zq_abort_line();
  if (zq_arg_given)
    zq_execute_macro_text(1);
  else
    zq_macro_text.clear();
  zq_defining_macro = 1;
  return 0;
}

// Takes the keys of the current key sequence (those that ran the command now running,
// with any numeric argument typed before them) off the end of the macro being defined.
static void zq_drop_sequence_from_macro ()
{
  zq_macro_text.erase(std::min(s_macro_sequence_start, zq_macro_text.size()));
}

int zq_end_kbd_macro (int count, int)
{
  if (!zq_defining_macro)
    return zq_abort_line();
  zq_drop_sequence_from_macro();
  zq_defining_macro = 0;
  zq_execute_macro_text(count - 1);
  return 0;
}

int zq_call_last_kbd_macro (int count, int)
{
  if (zq_macro_text.empty())
    return zq_abort_line();
  if (zq_defining_macro) {
    zq_ring_bell();
    zq_drop_sequence_from_macro();
    return 0;
  }
  zq_execute_macro_text(count);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Reading keys
// ---------------------------------------------------------------------------------------

int zq_read_byte (std::FILE *stream)
{
  int fd = fileno(stream);
  for (;;) {
    zq_handle_pending_signals();
    // Wait for a key or a signal: a signal arriving just before the read would
    // otherwise wait for the next key to be handled.
    int wake = zq_wake_fd();
    if (wake >= 0) {
      struct pollfd fds[2] = { { fd, POLLIN, 0 }, { wake, POLLIN, 0 } };
      int ready = poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready > 0 && (fds[1].revents & POLLIN) && !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
    }
    unsigned char byte;
    ssize_t n = read(fd, &byte, 1);
    if (n == 1)
      return byte;
    if (n == 0)
      return -1;
    if (errno == EINTR)
      continue;                         // a signal: handled at the top of the loop
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int flags = fcntl(fd, F_GETFL, 0);
      if (flags < 0)
        return -1;
      if (flags & O_NONBLOCK) {
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        continue;
      }
      return -1;
    }
    return -1;
  }
}

int zq_next_key ()
{
  zq_key_seq_length++;
  if (zq_have_pending) {
    zq_have_pending = false;
    int key = zq_pending;
    zq_pending = 0;
    return key;
  }
  while (s_executing) {
    unsigned char c = static_cast<unsigned char>(s_executing[s_executing_index]);
    if (c) {
      s_executing_index++;
      return c;
    }
    zq_pop_macro_level();
  }
  int key;
  if (zq_unqueue_key(&key))
    return key;
  // A macro records what was typed: the bytes read here, whether a command dispatches
  // them or reads them itself (quoted-insert, searches, vi's f and r).  Keys that come
  // from a macro being executed, a pending key and keys put back were recorded (or
  // produced) already, so they are not recorded again.
  key = zq_read_byte(zq_in());
  if (key >= 0 && zq_defining_macro)
    zq_macro_text += static_cast<char>(key);
  return key;
}

// ---------------------------------------------------------------------------------------
// Text primitives
// ---------------------------------------------------------------------------------------

void zq_insert_text (const char *text)
{
  size_t length = std::strlen(text);
  if (!length)
    return;
  zq_point = std::clamp(zq_point, 0, zq_line_length());
  zq_line.insert(static_cast<size_t>(zq_point), text, length);
  int start = zq_point;
  zq_point += static_cast<int>(length);
  if (zq_undoing)
    return;
  // A one-character insertion extends the newest insertion record that ends here, up to
  // 20 characters, so that typing is undone a few words at a time rather than per key.
  if (length == 1 && zq_undo_list && zq_undo_list->kind == ZQ_UNDO_INSERT &&
      zq_undo_list->end == start && zq_undo_list->end - zq_undo_list->start < 20) {
    zq_undo_list->end++;
    return;
  }
  zq_record_undo(ZQ_UNDO_INSERT, start, zq_point, nullptr);
}

void zq_delete_range (int from, int to)
{
  if (from > to)
    std::swap(from, to);
  int length = zq_line_length();
  from = std::clamp(from, 0, length);
  to = std::clamp(to, 0, length);
  if (from == to)
    return;
  char *text = zq_copy_range(from, to);
  zq_line.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  if (zq_undoing)
    std::free(text);
  else
    zq_record_undo(ZQ_UNDO_DELETE, from, to, text);
  if (zq_point > zq_line_length())
    zq_point = zq_line_length();
}

void zq_delete_text (int from, int to)
{
  zq_delete_range(from, to);
}

char *zq_copy_range (int from, int to)
{
  if (from > to)
    std::swap(from, to);
  from = std::clamp(from, 0, zq_line_length());
  to = std::clamp(to, 0, zq_line_length());
  return zq_copy_bytes(zq_line.data() + from, static_cast<size_t>(to - from));
}

void zq_set_line_text (const char *text)
{
  zq_line = text ? text : "";
  if (zq_point > zq_line_length())
    zq_point = zq_line_length();
}

// ---------------------------------------------------------------------------------------
// Undo
// ---------------------------------------------------------------------------------------

void zq_record_undo (int kind, int start, int end, char *text)
{
  auto *record = static_cast<zq_undo_record *>(zq_alloc(sizeof(zq_undo_record)));
  record->next = zq_undo_list;
  record->start = start;
  record->end = end;
  record->text = text;
  record->kind = kind;
  zq_undo_list = record;
}

void zq_begin_undo_group () { zq_record_undo(ZQ_UNDO_BEGIN, 0, 0, nullptr); }
void zq_end_undo_group () { zq_record_undo(ZQ_UNDO_END, 0, 0, nullptr); }

void zq_save_range_for_undo (int from, int to)
{
  if (from > to)
    std::swap(from, to);
  zq_begin_undo_group();
  zq_record_undo(ZQ_UNDO_DELETE, from, to, zq_copy_range(from, to));
  zq_record_undo(ZQ_UNDO_INSERT, from, to, nullptr);
  zq_end_undo_group();
}

void zq_free_undo_list (zq_undo_record *list)
{
  while (list) {
    zq_undo_record *next = list->next;
    std::free(list->text);
    std::free(list);
    list = next;
  }
}

void zq_discard_undo_list ()
{
  zq_free_undo_list(zq_undo_list);
  zq_undo_list = nullptr;
}

int zq_undo_step ()
{
  if (!zq_undo_list)
    return 0;
  zq_undoing = 1;
  int nesting = 0;
  // A recalled line shares its undo list with its history entry, which points at the
  // list or at a part further down; records taken off here leave the entry with the rest.
  hist_entry *entry = hist_current_entry();
  do {
    zq_undo_record *record = zq_undo_list;
    if (!record)
      break;
    zq_undo_list = record->next;
    if (entry && entry->data == record)
      entry->data = record->next;
    switch (record->kind) {
    case ZQ_UNDO_INSERT:
      zq_delete_range(record->start, record->end);
      zq_point = std::min(record->start, zq_line_length());
      break;
    case ZQ_UNDO_DELETE:
      zq_point = std::min(record->start, zq_line_length());
      zq_insert_text(record->text);     // the cursor ends after the text put back
      break;
    case ZQ_UNDO_END:
      nesting++;
      break;
    case ZQ_UNDO_BEGIN:
      if (nesting > 0)
        nesting--;
      else
        zq_ring_bell();
      break;
    }
    std::free(record->text);
    std::free(record);
  } while (nesting > 0);
  zq_undoing = 0;
  return 1;
}

int zq_undo_command (int count, int)
{
  if (count < 0)
    return 0;
  for (int i = 0; i < count; i++)
    if (!zq_undo_step())
      return zq_ring_bell();
  return 0;
}

int zq_revert_line (int, int)
{
  if (!zq_undo_list)
    return zq_ring_bell();
  while (zq_undo_list)
    zq_undo_step();
  return 0;
}

// ---------------------------------------------------------------------------------------
// Numeric arguments and abort
// ---------------------------------------------------------------------------------------

void zq_reset_argument ()
{
  zq_numeric_arg = 1;
  zq_arg_sign = 1;
  zq_arg_given = 0;
}

int zq_discard_argument ()
{
  zq_ring_bell();
  zq_restore_prompt();
  zq_reset_argument();
  return 0;
}

int zq_abort_line ()
{
  zq_ring_bell();
  zq_restore_prompt();
  zq_reset_argument();
  zq_have_pending = false;
  zq_pending = 0;
  zq_reset_macros();
  zq_last_command = nullptr;
  zq_aborting = true;
  return -1;
}

int zq_abort (int, int)
{
  return zq_abort_line();
}

// Counts are kept below this bound, so that typed digits and repeated universal
// arguments cannot overflow.
enum { ARG_MAX = 1000000 };

static int bounded (long value)
{
  return static_cast<int>(std::min<long>(value, ARG_MAX));
}

int zq_read_numeric_argument ()
{
  for (;;) {
    char message[64];
    std::snprintf(message, sizeof message, "(arg: %d) ", zq_numeric_arg * zq_arg_sign);
    zq_show_message(message);
    int key = zq_next_key();
    if (key < 0) {
      zq_restore_prompt();
      return zq_abort_line();
    }
    const zq_keymap_entry &entry = zq_keymap_now->entries[key];
    if (entry.kind == ZQ_ENTRY_COMMAND && entry.command == zq_universal_argument) {
      zq_numeric_arg = bounded(zq_numeric_arg * 4L);
      continue;
    }
    int c = key & 0x7f;
    if (c >= '0' && c <= '9') {
      zq_numeric_arg = zq_arg_given ? bounded(zq_numeric_arg * 10L + (c - '0')) : c - '0';
      zq_arg_given = 1;
      continue;
    }
    if (c == '-' && !zq_arg_given) {
      zq_numeric_arg = 1;
      zq_arg_sign = -1;
      continue;
    }
    zq_restore_prompt();
    zq_dispatch_key(key, zq_keymap_now);
    return 0;
  }
}

int zq_digit_argument (int, int key)
{
  zq_set_pending_key(key);
  return zq_read_numeric_argument();
}

int zq_universal_argument (int, int)
{
  zq_numeric_arg = bounded(zq_numeric_arg * 4L);
  return zq_read_numeric_argument();
}

int zq_swap_point_and_mark ()
{
  if (zq_mark > zq_line_length())
    zq_mark = -1;
  if (zq_mark < 0)
    return zq_ring_bell();
  std::swap(zq_point, zq_mark);
  return 0;
}

// ---------------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------------

// The keys of the keymap entries passed on the way to the key being dispatched, so that
// an unbound key inside a terminal's control sequence can drop the rest of it.
static int s_walk_keys[2];
static int s_walk_length = 0;

// Reads past the parameter and intermediate bytes that follow "key" up to the final byte
// of the control sequence ("key" itself when it is the final one).
static void skip_control_sequence (int key)
{
  while (key >= 0x20 && key <= 0x3f)
    key = zq_next_key();
}

int zq_discard_control_sequence (int key)
{
  skip_control_sequence(key);
  return zq_ring_bell();
}

// True when the walk so far is ESC followed by "[" or "O" (either case, as the meta
// keymap's upper-case letters run their lower-case version).
static bool walk_is_control_sequence ()
{
  if (s_walk_length < 2 || s_walk_keys[0] != 27)
    return false;
  return s_walk_keys[1] == '[' || s_walk_keys[1] == 'O' || s_walk_keys[1] == 'o';
}

void zq_dispatch_key (int key, zq_keymap *map)
{
  if (key < 0 || key > 255 || !map) {
    zq_abort_line();                    // end of input inside a key sequence
    return;
  }
  if (key > 127 && zq_convert_meta) {
    const zq_keymap_entry &escape = map->entries[27];
    if (escape.kind == ZQ_ENTRY_KEYMAP && escape.keymap) {
      zq_key_seq_length += 2;
      zq_dispatch_key(key - 128, escape.keymap);
    } else {
      zq_ring_bell();
    }
    return;
  }
  const zq_keymap_entry &entry = map->entries[key];
  zq_command *command = nullptr;
  switch (entry.kind) {
  case ZQ_ENTRY_COMMAND:
    if (!entry.command) {
      if (walk_is_control_sequence())
        skip_control_sequence(key);
      zq_abort_line();
      return;
    }
    if (entry.command == zq_do_lowercase_version) {
      zq_dispatch_key(key >= 'A' && key <= 'Z' ? key + 32 : key, map);
      return;
    }
    command = entry.command;
    command(zq_numeric_arg * zq_arg_sign, key);
    if (!zq_have_pending)
      zq_last_command = command;
    break;
  case ZQ_ENTRY_KEYMAP: {
    if (!entry.keymap) {
      zq_abort_line();
      return;
    }
    zq_key_seq_length++;
    int next = zq_next_key();
    if (next < 0) {
      zq_abort_line();
      return;
    }
    int walked = s_walk_length;
    if (walked < static_cast<int>(std::size(s_walk_keys)))
      s_walk_keys[s_walk_length++] = key;
    zq_dispatch_key(next, entry.keymap);
    s_walk_length = walked;
    break;
  }
  case ZQ_ENTRY_MACRO:
    zq_push_macro_input(zq_copy_string(entry.macro ? entry.macro : ""));
    return;
  }
  if (!zq_mode && zq_keymap_now == &zq_vi_movement_keymap && zq_vi_is_changing_key(key))
    zq_vi_note_command(key, zq_numeric_arg, zq_arg_sign);
}

// ---------------------------------------------------------------------------------------
// The read loop
// ---------------------------------------------------------------------------------------

static void zq_first_time_setup ()
{
  zq_in();
  zq_out();
  zq_ensure_keymaps();
  zq_init_terminal_state();
  zq_bind_terminal_keys(zq_keymap_now);
  zq_init_function_names();
  zq_read_init_file(nullptr);
  if (!zq_word_delimiters())
    zq_default_word_delimiters();
}

static void zq_prepare_line ()
{
  if (!s_first_time_done) {
    s_first_time_done = true;
    zq_first_time_setup();
  }
  zq_line.clear();
  zq_point = 0;
  zq_done = 0;
  hist_go_to_end();
  zq_hist_drop_saved_line();
  zq_new_prompt();
  zq_last_command = nullptr;
  zq_reset_init_conditionals();
}

// Puts the history entry a recalled and edited line came from back as it was, keeping the
// edited text in the line: the history keeps what was typed before, the caller gets the edit.
static void zq_restore_recalled_entry ()
{
  hist_entry *entry = hist_current_entry();
  if (!entry || !zq_undo_list)
    return;
  std::string edited = zq_line;
  while (zq_undo_list)
    zq_undo_step();
  hist_entry *old = hist_replace_entry(hist_position(), zq_line.c_str(), nullptr);
  if (old)
    hist_free_entry(old);
  zq_line = edited;
  zq_point = std::min(zq_point, zq_line_length());
}

static char *zq_edit_line ()
{
  if (zq_echoing) {
    zq_forget_display();
    zq_refresh_display();
    if (!zq_mode)
      zq_vi_enter_insertion();
  } else if (zq_prompt_text && *zq_prompt_text) {
    std::fprintf(zq_out(), "%s", zq_prompt_text);
    std::fflush(zq_out());
  }
  bool eof = false;
  int previous_key = -2;
  while (!zq_done) {
    int chain = zq_kill_chain;
    zq_aborting = false;
    if (!zq_have_pending) {
      zq_reset_argument();
      zq_key_seq_length = 0;
      s_macro_sequence_start = zq_macro_text.size();
    }
    int key = zq_next_key();
    if (key < 0 && !zq_line.empty())
      key = '\n';
    if ((key < 0 || (key == zq_eof_char && key != previous_key)) && zq_line.empty()) {
      eof = true;
      break;
    }
    zq_dispatch_key(key, zq_keymap_now);
    previous_key = key;
    if (zq_aborting) {
      zq_aborting = false;
      zq_refresh_display();
      continue;
    }
    if (!zq_have_pending && zq_kill_chain == chain)
      zq_kill_chain = 0;
    if (!zq_mode && zq_keymap_now == &zq_vi_movement_keymap)
      zq_vi_keep_on_char();
    if (!zq_done)
      zq_refresh_display();
  }
  // Also at end of input: the entry must not keep a pointer into the list freed here.
  zq_restore_recalled_entry();
  zq_discard_undo_list();
  if (eof)
    return nullptr;
  return zq_copy_string(zq_line.c_str());
}

char *zq_read_line (const char *prompt)
{
  std::free(const_cast<char *>(zq_prompt_text));
  zq_prompt_text = prompt ? zq_copy_string(prompt) : nullptr;
  if (s_pending_eof || (zq_have_pending && zq_pending < 0)) {
    s_pending_eof = 0;
    zq_have_pending = false;
    zq_pending = 0;
    return nullptr;
  }
  zq_prepare_line();
  zq_enter_raw_mode(zq_meta_flag);
  zq_install_signal_handlers();
  char *line = zq_edit_line();
  zq_leave_raw_mode();
  zq_restore_signal_handlers();
  return line;
}

void zq_core_reset_for_test ()
{
  zq_line.clear();
  zq_point = 0;
  zq_mark = 0;
  zq_done = 0;
  zq_have_pending = false;
  zq_pending = 0;
  zq_reset_argument();
  zq_last_command = nullptr;
  zq_key_seq_length = 0;
  zq_kill_chain = 0;
  zq_mode = 1;
  zq_eof_char = 4;
  zq_echoing = 1;
  zq_discard_undo_list();
  zq_undoing = 0;
  zq_aborting = false;
  zq_reset_macros();
  zq_macro_text.clear();
  s_queue_push = s_queue_pop = 0;
  s_macro_sequence_start = 0;
  s_first_time_done = false;
  s_pending_eof = 0;
  s_input_stream = nullptr;
  s_output_stream = nullptr;
  zq_keymap_now = nullptr;
}

void zq_reset_everything_for_test ()
{
  zq_core_reset_for_test();
  zq_commands_reset_for_test();
  zq_bind_reset_for_test();
  zq_complete_reset_for_test();
  zq_vi_reset_for_test();
  zq_search_reset_for_test();
  zq_history_reset_for_test();
  zq_display_reset_for_test();
}
