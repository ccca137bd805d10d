// quill/bind.cpp: key bindings, the named-command table, the init file and the editor
// variables, and the "dump-functions" listing.
//
// Divisions: variables; the named-command table; keymaps by name; binding; key-sequence
// notation; the init file; listing bindings.
#include "quill/internal.h"

#include "support/files.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Variables
// ---------------------------------------------------------------------------------------

int zq_convert_meta = 1;
int zq_meta_flag = 0;
int zq_mark_modified_lines = 0;
std::string zq_comment_begin;
int zq_query_items = 100;
std::string zq_app_name = "other";
int zq_init_skipping = 0;

static int s_horizontal_scroll = 0;
static int s_prefer_visible_bell = 0;
static int s_blink_matching_paren = 0;
static int s_expand_tilde = 0;
static std::vector<int> s_skip_stack;   // the skip flag before each open "$if"
static std::string s_init_file_name;

// The name is what a plain "$if NAME" is compared with, so it has to be set before the init file
// is read to have an effect there. Null goes back to "other".
void zq_set_application_name (const char *name) { zq_app_name = name ? name : "other"; }

// The flag and the stack are cleared together: a saved flag left behind would be restored by some
// later "$endif" that does not belong to it.
void zq_reset_init_conditionals ()
{
  zq_init_skipping = 0;
  s_skip_stack.clear();
}

// An empty value counts as on, so "set meta-flag" alone turns the flag on. Anything besides empty,
// "on" in any case or "1" turns it off, "yes" and "true" included.
static int boolean_value (const std::string &value)
{
  return value.empty() || strcasecmp(value.c_str(), "on") == 0 || value == "1";
}

struct boolean_variable {
  const char *name;
  int *flag;
};

// Each row ties a name to the int it sets, so a new on/off variable needs a row here and no new
// branch in set_variable.
static const boolean_variable boolean_variables[] = {
  { "horizontal-scroll-mode", &s_horizontal_scroll },
  { "mark-modified-lines", &zq_mark_modified_lines },
  { "prefer-visible-bell", &s_prefer_visible_bell },
  { "meta-flag", &zq_meta_flag },
  { "blink-matching-paren", &s_blink_matching_paren },
  { "convert-meta", &zq_convert_meta },
  { "expand-tilde", &s_expand_tilde },
};

// Handles "set NAME VALUE"; names that are not editor variables are ignored.
static void set_variable (const std::string &name, const std::string &value)
{
  for (const auto &v : boolean_variables)
    if (strcasecmp(name.c_str(), v.name) == 0) {
      *v.flag = boolean_value(value);
      return;
    }
  // The mode and the current keymap change together. The bindings that follow in the init file go
  // into the newly chosen map, so the place of this line among them matters. A value that starts
  // with neither "vi" nor "emacs" changes nothing.
  if (strcasecmp(name.c_str(), "editing-mode") == 0) {
    zq_ensure_keymaps();
    if (strncasecmp(value.c_str(), "vi", 2) == 0) {
      zq_mode = 0;
      zq_keymap_now = &zq_vi_insertion_keymap;
    } else if (strncasecmp(value.c_str(), "emacs", 5) == 0) {
      zq_mode = 1;
      zq_keymap_now = &zq_emacs_standard_keymap;
    }
  } else if (strcasecmp(name.c_str(), "comment-begin") == 0) {
    // An empty value keeps the earlier text instead of clearing it.
    if (!value.empty())
      zq_comment_begin = value;
  } else if (strcasecmp(name.c_str(), "completion-query-items") == 0) {
    // With no value the limit returns to 100. Text that is not a number gives 0 through atoi, and
    // a negative number is raised to 0.
    zq_query_items = value.empty() ? 100 : std::max(0, std::atoi(value.c_str()));
  }
}

// ---------------------------------------------------------------------------------------
// The named-command table
// ---------------------------------------------------------------------------------------

struct named_function {
  const char *name;
  zq_command *command;
};

static const named_function builtin_functions[] = {
  { "abort", zq_abort },
  { "accept-line", zq_accept_line },
  { "arrow-key-prefix", zq_arrow_key_prefix },
  { "backward-char", zq_backward_char },
  { "backward-delete-char", zq_backward_delete_char },
  { "backward-kill-line", zq_backward_kill_line },
  { "backward-kill-word", zq_backward_kill_word },
  { "backward-word", zq_backward_word },
  { "beginning-of-history", zq_beginning_of_history },
  { "beginning-of-line", zq_beginning_of_line },
  { "call-last-kbd-macro", zq_call_last_kbd_macro },
  { "capitalize-word", zq_capitalize_word },
  { "clear-screen", zq_clear_screen },
  { "complete", zq_complete_command },
  { "delete-char", zq_delete_char },
  { "delete-horizontal-space", zq_delete_horizontal_space },
  { "digit-argument", zq_digit_argument },
  { "do-lowercase-version", zq_do_lowercase_version },
  { "downcase-word", zq_downcase_word },
  { "dump-functions", zq_dump_functions },
  { "end-kbd-macro", zq_end_kbd_macro },
  { "end-of-history", zq_end_of_history },
  { "end-of-line", zq_end_of_line },
  { "forward-char", zq_forward_char },
  { "forward-search-history", zq_forward_search_history },
  { "forward-word", zq_forward_word },
  { "insert-completions", zq_insert_completions },
  { "kill-line", zq_kill_line },
  { "kill-word", zq_kill_word },
  { "next-history", zq_next_history },
  { "non-incremental-forward-search-history", zq_noninc_forward_search },
  { "non-incremental-reverse-search-history", zq_noninc_reverse_search },
  { "possible-completions", zq_possible_completions },
  { "previous-history", zq_previous_history },
  { "quoted-insert", zq_quoted_insert },
  { "re-read-init-file", zq_re_read_init_file },
  { "redraw-current-line", zq_redraw_current_line },
  { "reverse-search-history", zq_reverse_search_history },
  { "revert-line", zq_revert_line },
  { "self-insert", zq_self_insert },
  { "start-kbd-macro", zq_start_kbd_macro },
  { "tab-insert", zq_tab_insert },
  { "transpose-chars", zq_transpose_chars },
  { "transpose-words", zq_transpose_words },
  { "undo", zq_undo_command },
  { "universal-argument", zq_universal_argument },
  { "unix-line-discard", zq_unix_line_discard },
  { "unix-word-rubout", zq_unix_word_rubout },
  { "upcase-word", zq_upcase_word },
  { "yank", zq_yank },
  { "yank-nth-arg", zq_yank_nth_arg },
  { "yank-pop", zq_yank_pop },
  { "vi-append-eol", zq_vi_append_eol },
  { "vi-append-mode", zq_vi_append_mode },
  { "vi-arg-digit", zq_vi_arg_digit },
  { "vi-bWord", zq_vi_bWord },
  { "vi-bracktype", zq_vi_bracktype_command },
  { "vi-bword", zq_vi_bword },
  { "vi-change-case", zq_vi_change_case },
  { "vi-change-char", zq_vi_change_char },
  { "vi-change-to", zq_vi_change_to },
  { "vi-char-search", zq_vi_char_search },
  { "vi-column", zq_vi_column },
  { "vi-comment", zq_vi_comment },
  { "vi-complete", zq_vi_complete },
  { "vi-delete", zq_vi_delete },
  { "vi-delete-to", zq_vi_delete_to },
  { "vi-eWord", zq_vi_eWord },
  { "vi-editing-mode", zq_vi_editing_mode },
  { "vi-end-word", zq_vi_end_word },
  { "vi-eof-maybe", zq_vi_eof_maybe },
  { "vi-eword", zq_vi_eword },
  { "vi-fWord", zq_vi_fWord },
  { "vi-first-print", zq_vi_first_print },
  { "vi-fword", zq_vi_fword },
  { "vi-insert-beg", zq_vi_insert_beg },
  { "vi-insertion-mode", zq_vi_insertion_mode },
  { "vi-match", zq_vi_match },
  { "vi-movement-mode", zq_vi_movement_mode },
  { "vi-next-word", zq_vi_next_word },
  { "vi-overstrike", zq_vi_overstrike },
  { "vi-overstrike-delete", zq_vi_overstrike_delete },
  { "vi-prev-word", zq_vi_prev_word },
  { "vi-put", zq_vi_put },
  { "vi-replace", zq_vi_replace },
  { "vi-search", zq_vi_search },
  { "vi-search-again", zq_vi_search_again },
  { "vi-subst", zq_vi_subst },
  { "vi-yank-arg", zq_vi_yank_arg },
  { "vi-yank-to", zq_vi_yank_to },
};
// Adding or dropping a row means changing this number too, or the build stops here.
static_assert(std::size(builtin_functions) == 90, "the built-in command table has 90 names");

static std::vector<named_function> s_functions;   // built-in names, then added ones
static std::vector<const char *> s_sorted_names;  // null-terminated, rebuilt on change

// Fills the table once. The functions that use the table call this first, so no separate start-up
// step is needed, and a later call leaves the added commands in place.
void zq_init_function_names ()
{
  if (!s_functions.empty())
    return;
  s_functions.reserve(80);
  s_functions.assign(std::begin(builtin_functions), std::end(builtin_functions));
  s_sorted_names.clear();
}

// A linear search in table order, ignoring case. The first match wins, so a command added under a
// built-in name does not replace the built-in one here. The null for an unknown name matters to
// callers that bind the result: it leaves the key without a command.
zq_command *zq_function_by_name (const char *name)
{
  zq_init_function_names();
  for (const auto &f : s_functions)
    if (strcasecmp(f.name, name) == 0)
      return f.command;
  return nullptr;
}

// The name is copied because the table keeps the pointer for good. A "key" of -1 means no binding;
// 0 is a real key (Control-@) and is bound.
void zq_add_named_function (const char *name, zq_command *command, int key)
{
  zq_init_function_names();
  s_functions.push_back({ zq_copy_string(name), command });
  // An empty list is the sign that it must be rebuilt, which zq_list_function_names does when next
  // asked.
  s_sorted_names.clear();
  if (key != -1)
    zq_bind_key(key, command);
}

// The array belongs to this code and ends with a null pointer. It is built on demand, and adding a
// command makes it stale, so a caller must not hold the pointer across zq_add_named_function.
const char *const *zq_list_function_names ()
{
  zq_init_function_names();
  if (s_sorted_names.empty()) {
    for (const auto &f : s_functions)
      s_sorted_names.push_back(f.name);
    // The null is appended after the sort because strcmp cannot be given a null pointer.
    std::sort(s_sorted_names.begin(), s_sorted_names.end(),
              [] (const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    s_sorted_names.push_back(nullptr);
  }
  return s_sorted_names.data();
}

void zq_print_function_names ()
{
  for (const char *const *name = zq_list_function_names(); *name; name++)
    std::fprintf(zq_out(), "%s\n", *name);
  zq_flush();
}

// A numeric argument before the command switches the listing to the init-file form; without one it
// is prose.
int zq_dump_functions (int, int)
{
  zq_print_bindings(zq_arg_given);
  return 0;
}

// Null stands for the file read last, or "~/.inputrc" when none has been. The errno value is
// reduced to -1, the failure value of a command.
int zq_re_read_init_file (int, int)
{
  return zq_read_init_file(nullptr) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------------------
// Keymaps by name
// ---------------------------------------------------------------------------------------

zq_keymap *zq_keymap_by_name (const char *name)
{
  zq_ensure_keymaps();
  static const struct { const char *name; zq_keymap *map; } names[] = {
    { "emacs", &zq_emacs_standard_keymap },
    { "emacs-standard", &zq_emacs_standard_keymap },
    { "emacs-meta", &zq_emacs_meta_keymap },
    { "emacs-ctlx", &zq_emacs_ctlx_keymap },
    { "vi", &zq_vi_movement_keymap },
    { "vi-move", &zq_vi_movement_keymap },
    { "vi-command", &zq_vi_movement_keymap },
    { "vi-insert", &zq_vi_insertion_keymap },
  };
  for (const auto &n : names)
    if (std::strcmp(n.name, name) == 0)
      return n.map;
  return nullptr;
}

// Builds a map in which only A to Z do something: they run the command of the matching lower-case
// key. This makes an upper-case key after a prefix follow its lower-case binding until it is bound
// itself.
zq_keymap *zq_new_keymap ()
{
  auto *map = static_cast<zq_keymap *>(zq_alloc(sizeof(zq_keymap)));
  for (auto &entry : map->entries)
    entry = zq_keymap_entry{ ZQ_ENTRY_COMMAND, nullptr, nullptr, nullptr };
  for (int c = 'A'; c <= 'Z'; c++)
    map->entries[c].command = zq_do_lowercase_version;
  return map;
}

// Prefix keymaps made by bindings; kept on a list so that a reset can free them.
struct created_keymap {
  zq_keymap map;
  created_keymap *next;
};
static created_keymap *s_created_keymaps = nullptr;

// The entries are copied by plain assignment into the node and the scratch map is then freed. That
// is sound since a new map owns no macro text yet.
static zq_keymap *new_prefix_keymap ()
{
  auto *created = static_cast<created_keymap *>(zq_alloc(sizeof(created_keymap)));
  zq_keymap *fresh = zq_new_keymap();
  created->map = *fresh;
  std::free(fresh);
  created->next = s_created_keymaps;
  s_created_keymaps = created;
  return &created->map;
}

// Builds a map for typing text: codes 32 to 126, 128 to 255 and Tab insert themselves, while 8 and
// 127 delete backward. The other control codes stay unbound.
zq_keymap *zq_new_plain_keymap ()
{
  auto *map = static_cast<zq_keymap *>(zq_alloc(sizeof(zq_keymap)));
  for (auto &entry : map->entries)
    entry = zq_keymap_entry{ ZQ_ENTRY_COMMAND, nullptr, nullptr, nullptr };
  for (int c = ' '; c <= '~'; c++)
    map->entries[c].command = zq_self_insert;
  for (int c = 128; c < 256; c++)
    map->entries[c].command = zq_self_insert;
  map->entries[9].command = zq_self_insert;
  map->entries[8].command = zq_backward_delete_char;
  map->entries[127].command = zq_backward_delete_char;
  return map;
}

// Macro texts are duplicated because each map frees its own; sharing them would free the same text
// twice. Keymaps below a prefix are not duplicated, so a binding made under a prefix in the copy
// shows in the original too.
zq_keymap *zq_copy_keymap (const zq_keymap *keymap)
{
  auto *map = static_cast<zq_keymap *>(zq_alloc(sizeof(zq_keymap)));
  *map = *keymap;
  for (auto &entry : map->entries)
    if (entry.kind == ZQ_ENTRY_MACRO && entry.macro)
      entry.macro = zq_copy_string(entry.macro);
  return map;
}

// Works on this one map and does not follow prefixes. The pointer is set to null after the free so
// that a second call does no harm.
void zq_free_keymap_macros (zq_keymap *keymap)
{
  for (auto &entry : keymap->entries)
    if (entry.kind == ZQ_ENTRY_MACRO) {
      std::free(entry.macro);
      entry.macro = nullptr;
    }
}

// ---------------------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------------------

int zq_bind_key_in_map (int key, zq_command *command, zq_keymap *keymap)
{
  if (key < 0 || key > 255 || !keymap)
    return -1;
  if (key > 127 && zq_convert_meta) {
    zq_keymap_entry &escape = keymap->entries[27];
    if (escape.kind != ZQ_ENTRY_KEYMAP || !escape.keymap)
      return -1;
    keymap = escape.keymap;
    key -= 128;
  }
  zq_set_command(*keymap, key, command);
  return 0;
}

int zq_bind_key (int key, zq_command *command)
{
  return zq_bind_key_in_map(key, command, zq_current_keymap());
}

int zq_unbind_key_in_map (int key, zq_keymap *keymap) { return zq_bind_key_in_map(key, nullptr, keymap); }
int zq_unbind_key (int key) { return zq_bind_key(key, nullptr); }

// True when "key" in "map" runs "arrow-key-prefix", itself or through its lower-case
// version (ESC O runs ESC o).
static bool runs_arrow_key_prefix (const zq_keymap &map, int key)
{
  const zq_keymap_entry &entry = map.entries[key];
  if (entry.kind != ZQ_ENTRY_COMMAND)
    return false;
  // Adding 32 turns 'O' (79) into 'o' (111). The lower-case key is outside A to Z, so the
  // recursion goes one step at most.
  if (entry.command == zq_do_lowercase_version && key >= 'A' && key <= 'Z')
    return runs_arrow_key_prefix(map, key + 32);
  return entry.command == zq_arrow_key_prefix;
}

// Binds the translated key bytes "keys" to an entry of "kind" with "data" (a command, or
// a macro text that the entry takes).
static int bind_keys (const std::string &keys, zq_entry_kind kind, zq_command *command, char *macro, zq_keymap *map)
{
  if (keys.empty()) {
    std::free(macro);
    return -1;
  }
  for (size_t i = 0; i < keys.size(); i++) {
    int key = static_cast<unsigned char>(keys[i]);
    // Unlike zq_bind_key_in_map, this does not fail when ESC leads to no keymap: the key keeps its
    // full code and the entry above 127 in the same map is used.
    if (key > 127 && zq_convert_meta) {
      zq_keymap_entry &escape = map->entries[27];
      if (escape.kind == ZQ_ENTRY_KEYMAP && escape.keymap) {
        map = escape.keymap;
        key -= 128;
      }
    }
    zq_keymap_entry &entry = map->entries[key];
    if (i + 1 < keys.size()) {
      // A key that had a command or macro and now starts a longer sequence loses it: after "\C-xa"
      // is bound, Control-x alone only waits for the next key.
      if (entry.kind != ZQ_ENTRY_KEYMAP || !entry.keymap) {
        // A sequence bound under ESC [ or ESC O ("\e[3~" for Delete) must not take the
        // arrow keys away: the keymap that replaces "arrow-key-prefix" keeps them.
        bool arrows = runs_arrow_key_prefix(*map, key);
        zq_keymap *prefix = new_prefix_keymap();
        if (arrows)
          zq_bind_arrow_keys(*prefix);
        zq_set_prefix(*map, key, prefix);
      }
      // The entry is a reference into the map, so it already shows a prefix map put there just
      // above.
      map = entry.keymap;
      continue;
    }
    // The old text has to be freed before the entry is overwritten, as the entry holds the only
    // pointer to it. An old prefix keymap needs no such step here: those made by bindings stay on
    // their list. Binding the prefix key itself cuts off all the sequences below it in this map.
    if (entry.kind == ZQ_ENTRY_MACRO)
      std::free(entry.macro);
    entry = zq_keymap_entry{ kind, kind == ZQ_ENTRY_COMMAND ? command : nullptr, nullptr, macro };
  }
  return 0;
}

// Turns the backslash notation into raw bytes. The length comes back separately because a byte may
// be zero, as for "\C-@". No escape yields more bytes than it has characters, so the buffer has
// room to spare.
static std::string translate (const char *text)
{
  std::vector<char> out(std::strlen(text) * 2 + 2);
  int length = 0;
  zq_translate_keyseq(text, out.data(), static_cast<int>(out.size()), &length);
  return std::string(out.data(), static_cast<size_t>(length));
}

// A null or empty sequence is refused before any map is touched. A null "keymap" means the current
// one.
int zq_bind_sequence (const char *sequence, zq_command *command, zq_keymap *keymap)
{
  if (!sequence || !*sequence)
    return -1;
  zq_ensure_keymaps();
  return bind_keys(translate(sequence), ZQ_ENTRY_COMMAND, command, nullptr, keymap ? keymap : zq_keymap_now);
}

// Both sides use the same notation and are translated: the sequence into the keys to bind, the
// text into what the macro holds. A null text makes an empty macro.
int zq_bind_macro (const char *sequence, const char *text, zq_keymap *keymap)
{
  if (!sequence || !*sequence)
    return -1;
  zq_ensure_keymaps();
  std::string keys = translate(text ? text : "");
  return bind_keys(translate(sequence), ZQ_ENTRY_MACRO, nullptr, zq_copy_string(keys.c_str()),
                   keymap ? keymap : zq_keymap_now);
}

// Follows the keys like bind_keys but makes no maps. It stops early at the first entry that is not
// a prefix, so a sequence longer than its binding finds that shorter binding. Null comes back for
// an empty sequence, or for a meta byte when ESC leads nowhere, and then *kind is not set. The
// result points into the live map.
const zq_keymap_entry *zq_function_for_keyseq (const char *keys, zq_keymap *keymap, int *kind)
{
  zq_ensure_keymaps();
  zq_keymap *map = keymap ? keymap : zq_keymap_now;
  std::string bytes = translate(keys);
  for (size_t i = 0; i < bytes.size(); i++) {
    int key = static_cast<unsigned char>(bytes[i]);
    if (key > 127 && zq_convert_meta) {
      zq_keymap_entry &escape = map->entries[27];
      if (escape.kind != ZQ_ENTRY_KEYMAP || !escape.keymap)
        return nullptr;
      map = escape.keymap;
      key -= 128;
    }
    const zq_keymap_entry &entry = map->entries[key];
    if (i + 1 == bytes.size() || entry.kind != ZQ_ENTRY_KEYMAP) {
      if (kind)
        *kind = entry.kind;
      return &entry;
    }
    map = entry.keymap;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Key-sequence notation
// ---------------------------------------------------------------------------------------

static int control_of (int c)
{
  if (c == '?')
    return 127;
  if (c >= 'a' && c <= 'z')
    c -= 32;
  return c & ~0x40 & 0xff;
}

// Copies plain characters and decodes those after a backslash; an escape it does not know gives
// the character itself, which is how "\\" and "\"" work. Output that does not fit is dropped while
// the text is still scanned, and the length counts only the bytes stored, without the final zero.
int zq_translate_keyseq (const char *text, char *out, int size, int *length)
{
  int n = 0;
  auto put = [&] (int c) {
    // One byte stays in reserve for the terminating zero.
    if (n < size - 1)
      out[n++] = static_cast<char>(c);
  };
  for (size_t i = 0; text[i]; i++) {
    char c = text[i];
    if (c != '\\') {
      put(c);
      continue;
    }
    c = text[++i];
    if (!c)
      break;                            // a backslash at the end ends the text
    // This form is tested before plain "C-", which would otherwise take the second backslash as
    // the key to control. "\C-\M-a" gives 27 and 1, the same bytes as "\M-\C-a", since ESC has to
    // come first to reach the map under it.
    if (std::strncmp(text + i, "C-\\M-", 5) == 0 && text[i + 5]) {
      put(27);
      put(control_of(static_cast<unsigned char>(text[i + 5])));
      i += 5;
    } else if (c == 'C' && text[i + 1] == '-' && text[i + 2]) {
      put(control_of(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else if (c == 'M' && text[i + 1] == '-') {
      // Only the ESC is written; the loop then decodes what follows by itself, which lets "\M-"
      // stand before another escape.
      put(27);
      i += 1;
    } else if (c == 'e') {
      put(27);
    } else {
      put(c);
    }
  }
  if (size > 0)
    out[std::min(n, size - 1)] = 0;
  if (length)
    *length = n;
  return 0;
}

// ---------------------------------------------------------------------------------------
// The init file
// ---------------------------------------------------------------------------------------

static const struct { const char *name; int key; } key_names[] = {
  { "DEL", 127 }, { "ESC", 27 }, { "Escape", 27 }, { "LFD", 10 }, { "Newline", 10 },
  { "RET", 13 }, { "Return", 13 }, { "Rubout", 127 }, { "SPC", 32 }, { "Space", 32 },
  { "Tab", 9 },
};

static bool is_blank (char c) { return c == ' ' || c == '\t'; }

static bool contains_nocase (const std::string &text, const char *part)
{
  size_t n = std::strlen(part);
  for (size_t i = 0; i + n <= text.size(); i++)
    if (strncasecmp(text.c_str() + i, part, n) == 0)
      return true;
  return false;
}

// Declared ahead because reading is recursive: lines lead to directives, and "$include" leads back
// to reading.
static int read_init_lines (const std::string &path);

// "$include FILE": the lines of another init file, read where the directive stands (the
// conditionals in force apply to them).  The name is tilde-expanded; a file that is already
// being read (an include loop), one more than INCLUDE_DEPTH_MAX levels down, or anything
// but a plain file is skipped.
enum { INCLUDE_DEPTH_MAX = 16 };
// Device and inode together name the file itself, so a loop is noticed even when the same file is
// reached by another path or a link.
struct file_identity {
  dev_t device;
  ino_t inode;
};
static std::vector<file_identity> s_files_being_read;

static void include_file (const std::string &name)
{
  // The file at the top counts too: with 16 entries on the list, one more include is ignored.
  if (name.empty() || s_files_being_read.size() >= INCLUDE_DEPTH_MAX)
    return;
  char *expanded = expand_tildes_in_text(name.c_str());
  std::string path = expanded;
  std::free(expanded);
  struct stat info;
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return;                             // only plain files: a pipe or device could block
  read_init_lines(path);
}

// Splits the line after '$' into a directive name and its first word, then acts on it. The
// conditionals are handled even inside a skipped part, since the stack must see each "$if" and
// "$endif" to pair them; "$include" is obeyed only when nothing is being skipped. Unknown
// directives do nothing.
static void parse_directive (const std::string &line)
{
  size_t i = 1;
  size_t start = i;
  while (i < line.size() && !is_blank(line[i]))
    i++;
  std::string name = line.substr(start, i - start);
  while (i < line.size() && is_blank(line[i]))
    i++;
  size_t word_start = i;
  while (i < line.size() && !is_blank(line[i]))
    i++;
  std::string word = line.substr(word_start, i - word_start);
  if (strcasecmp(name.c_str(), "if") == 0) {
    // The old flag is saved even when this block lies in a skipped one. The test is then not
    // evaluated and the flag stays set, so the whole inner block is skipped and its "$endif"
    // restores the same state.
    s_skip_stack.push_back(zq_init_skipping);
    if (zq_init_skipping)
      return;
    bool match;
    if (strncasecmp(word.c_str(), "term=", 5) == 0)
      match = false;                    // no terminal name is known here
    else if (strncasecmp(word.c_str(), "mode=", 5) == 0)
      match = (word.substr(5) == "emacs" && zq_mode == 1) || (word.substr(5) == "vi" && zq_mode == 0);
    else
      match = strcasecmp(word.c_str(), zq_app_name.c_str()) == 0;
    zq_init_skipping = match ? 0 : 1;
  } else if (strcasecmp(name.c_str(), "else") == 0) {
    if (s_skip_stack.empty())
      return;
    // Any saved flag that is set means an outer block is being skipped, and an "$else" inside it
    // must not switch reading on again. With "$if" skipped and an inner "$if ... $else", both
    // inner branches stay skipped.
    if (std::any_of(s_skip_stack.begin(), s_skip_stack.end(), [] (int skipping) { return skipping != 0; }))
      return;
    zq_init_skipping = !zq_init_skipping;
  } else if (strcasecmp(name.c_str(), "endif") == 0) {
    if (s_skip_stack.empty())
      return;
    // This restores the state before the matching "$if" instead of clearing the flag, so leaving
    // an inner block does not end an outer skip.
    zq_init_skipping = s_skip_stack.back();
    s_skip_stack.pop_back();
  } else if (strcasecmp(name.c_str(), "include") == 0) {
    if (zq_init_skipping)
      return;
    // The file name is the rest of the line, without trailing blanks.
    std::string file = line.substr(word_start);
    while (!file.empty() && is_blank(file.back()))
      file.pop_back();
    include_file(file);
  }
}

// Handles one line: a directive, "set NAME VALUE", or a binding whose key is either a quoted
// sequence or a key name. Directives are passed on before the skip test, as "$else" and "$endif"
// must work while lines are skipped. Bindings go into the keymap that is current at this moment.
void zq_parse_init_line (const char *text)
{
  zq_ensure_keymaps();
  zq_init_function_names();
  std::string line = text;
  // A file written with CR LF line ends (or a value followed by blanks) binds and sets as
  // the same file without them.
  while (!line.empty() && (line.back() == '\r' || is_blank(line.back())))
    line.pop_back();
  size_t i = 0;
  while (i < line.size() && is_blank(line[i]))
    i++;
  line.erase(0, i);
  if (line.empty() || line[0] == '#')
    return;
  if (line[0] == '$') {
    parse_directive(line);
    return;
  }
  if (zq_init_skipping)
    return;
  // The key part.
  i = 0;
  bool quoted_key = line[0] == '"';
  std::string key_part;
  if (quoted_key) {
    i = 1;
    while (i < line.size() && line[i] != '"') {
      // The backslash is kept together with the character after it. An escaped quote therefore
      // does not end the key, and the later translation still sees the whole escape.
      if (line[i] == '\\' && i + 1 < line.size()) {
        key_part += line[i];
        i++;
      }
      key_part += line[i];
      i++;
    }
    if (i < line.size())
      i++;                              // the closing quote
  } else {
    while (i < line.size() && !is_blank(line[i]) && line[i] != ':')
      i++;
    key_part = line.substr(0, i);
  }
  // The quotes tell a key sequence "set" from the keyword, so the sequence can still be bound.
  bool is_set = !quoted_key && strcasecmp(key_part.c_str(), "set") == 0;
  // A key part followed at once by ":=" is passed over without binding.
  if (i < line.size() && line[i] == ':' && i + 1 < line.size() && line[i + 1] == '=' && !is_set)
    return;
  if (is_set) {
    while (i < line.size() && is_blank(line[i]))
      i++;
    size_t name_start = i;
    while (i < line.size() && !is_blank(line[i]))
      i++;
    std::string name = line.substr(name_start, i - name_start);
    while (i < line.size() && is_blank(line[i]))
      i++;
    set_variable(name, line.substr(i));
    return;
  }
  // The value.
  if (i < line.size() && line[i] == ':')
    i++;
  while (i < line.size() && is_blank(line[i]))
    i++;
  std::string value;
  bool quoted_value = i < line.size() && (line[i] == '"' || line[i] == '\'');
  // A quoted value becomes a macro and a bare word is a command name, so the quotes decide the
  // kind of binding. The quote that opened the value must also close it, which lets the other kind
  // appear inside. A missing closing quote takes the rest of the line.
  if (quoted_value) {
    char quote = line[i++];
    while (i < line.size() && line[i] != quote) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[i];
        i++;
      }
      value += line[i];
      i++;
    }
  } else {
    size_t start = i;
    while (i < line.size() && !is_blank(line[i]))
      i++;
    value = line.substr(start, i - start);
  }
  if (quoted_key) {
    if (quoted_value)
      zq_bind_macro(key_part.c_str(), value.c_str(), zq_keymap_now);
    else
      zq_bind_sequence(key_part.c_str(), zq_function_by_name(value.c_str()), zq_keymap_now);
    return;
  }
  // A key name such as "Control-u" or "Meta-Rubout".
  size_t dash = key_part.rfind('-');
  std::string name = dash == std::string::npos ? key_part : key_part.substr(dash + 1);
  // Nothing after the last dash means that the key is the dash itself, as in "Control--".
  if (name.empty())
    name = "-";
  // The first character is the key unless the whole name is in key_names: "Control-u" starts from
  // 'u' and "Meta-Rubout" from 127.
  int key = static_cast<unsigned char>(name[0]);
  for (const auto &k : key_names)
    if (strcasecmp(k.name, name.c_str()) == 0)
      key = k.key;
  // Control is applied before Meta. "Control-Meta-a" goes from 97 to 1 and then to 129, in
  // whichever order the words stand.
  if (contains_nocase(key_part, "Control-") || contains_nocase(key_part, "C-") ||
      contains_nocase(key_part, "CTRL-"))
    key = control_of(key);
  if (contains_nocase(key_part, "Meta") || contains_nocase(key_part, "M-"))
    key += 128;
  if (quoted_value) {
    // The key is already one byte, so it goes straight to bind_keys; translating it again would
    // misread a key that is a backslash.
    std::string keys(1, static_cast<char>(key));
    std::string macro = translate(value.c_str());
    bind_keys(keys, ZQ_ENTRY_MACRO, nullptr, zq_copy_string(macro.c_str()), zq_keymap_now);
  } else if (strcasecmp(value.c_str(), "prefix-meta") == 0) {
    std::string keys(1, static_cast<char>(key));
    // This first pass drops what the key held, a macro text included, and leaves an entry without
    // a keymap. The real map is put in below, at the place the same meta rule leads to.
    bind_keys(keys, ZQ_ENTRY_KEYMAP, nullptr, nullptr, zq_keymap_now);
    zq_keymap *map = zq_keymap_now;
    int k = key;
    // Repeats the split made in bind_keys so that the prefix lands in the entry just cleared: a
    // meta key is under ESC when that is a prefix, and otherwise in the current map under its full
    // code.
    if (k > 127 && zq_convert_meta && map->entries[27].kind == ZQ_ENTRY_KEYMAP) {
      map = map->entries[27].keymap;
      k -= 128;
    }
    zq_set_prefix(*map, k, &zq_emacs_meta_keymap);
  } else {
    zq_bind_key(key, zq_function_by_name(value.c_str()));
  }
}

// Reads the lines of the init file "path" and hands each to zq_parse_init_line.  0 or an
// errno.
static int read_init_lines (const std::string &path)
{
  if (path.empty())
    return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return errno;
  // The list holds the chain of files still open to reading, not all those read before, so two
  // includes of one file side by side are both obeyed.
  for (const auto &file : s_files_being_read)
    if (file.device == info.st_dev && file.inode == info.st_ino)
      return ELOOP;                     // included from itself: read once
  std::FILE *file = std::fopen(path.c_str(), "r");
  if (!file)
    return errno;
  std::string text(static_cast<size_t>(info.st_size), '\0');
  size_t got = std::fread(text.data(), 1, text.size(), file);
  // The error is saved before fclose, which may change errno.
  int error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  // The count is checked on the raw bytes, before text_mode_squeeze, because st_size counts those.
  // A short read without a stream error, such as a file cut meanwhile, is reported as EIO.
  if (got != text.size())
    return error ? error : EIO;
  text_mode_squeeze(text);              // an init file is a text file
  // The entry must be on the list while the lines are parsed, for an include among them to find
  // it, and it is taken off again at the end.
  s_files_being_read.push_back({ info.st_dev, info.st_ino });
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line counts even without a newline.
    if (end == std::string::npos)
      end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line[0] != '#')
      zq_parse_init_line(line.c_str());
    start = end + 1;
  }
  s_files_being_read.pop_back();
  return 0;
}

// Reads an init file as a fresh start and returns 0 or an errno. The conditionals are reset on
// both sides, so an "$if" left open neither comes in from earlier lines nor skips later ones.
// Variables and bindings set before are kept unless the file changes them.
int zq_read_init_file (const char *name)
{
  std::string wanted = name ? name : (s_init_file_name.empty() ? "~/.inputrc" : s_init_file_name);
  char *expanded = expand_tildes_in_text(wanted.c_str());
  std::string path = expanded;
  std::free(expanded);
  if (path.empty())
    return ENOENT;
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return errno;
  // Opening the file is tried before anything is changed, so a name that cannot be read does not
  // replace the remembered one or disturb the conditionals.
  if (std::FILE *probe = std::fopen(path.c_str(), "r"))
    std::fclose(probe);
  else
    return errno;
  s_init_file_name = path;
  zq_reset_init_conditionals();
  s_files_being_read.clear();
  int error = read_init_lines(path);
  s_files_being_read.clear();
  zq_reset_init_conditionals();
  return error;
}

// ---------------------------------------------------------------------------------------
// Listing bindings
// ---------------------------------------------------------------------------------------

static std::string render_key (int key, bool leads_to_keymap)
{
  // ESC is written "\e" only as a prefix; bound by itself it falls to the control case and is
  // written "\C-[".
  if (key == 27 && leads_to_keymap)
    return "\\e";
  if (key == 127)
    return "\\C-?";
  if (key < 32) {
    static const char tail[] = "[\\]^_";
    // Codes 1 to 26 map to letters, so 21 gives "\C-u". Code 0 gives "\C-@", and from 27 the
    // character comes from "tail": 30 is index 3, "\C-^".
    char c = key == 0 ? '@' : key >= 27 ? tail[key - 27] : static_cast<char>('a' + key - 1);
    return std::string("\\C-") + c;
  }
  if (key == '\\' || key == '"')
    return std::string("\\") + static_cast<char>(key);
  return std::string(1, static_cast<char>(key));
}

// Goes through the map depth first in key order, adding the written form of each key to "prefix"
// on the way down. Only keys 0 to 127 are visited, so a binding stored above 127 is not listed.
static void collect_keyseqs (zq_command *command, const zq_keymap *map, const std::string &prefix,
                             std::vector<std::string> &found, int depth)
{
  if (depth > 8)
    return;                             // a prefix that leads back to itself
  for (int key = 0; key < 128; key++) {
    const zq_keymap_entry &entry = map->entries[key];
    // The test for a null command matters because unbound entries hold null too, and would
    // otherwise all match.
    if (entry.kind == ZQ_ENTRY_COMMAND && entry.command == command && command)
      found.push_back(prefix + render_key(key, false));
    else if (entry.kind == ZQ_ENTRY_KEYMAP && entry.keymap)
      collect_keyseqs(command, entry.keymap, prefix + render_key(key, true), found, depth + 1);
  }
}

// Gives a null-terminated array in which each string is its own allocation, or null, not an empty
// array, when the command is on no key. A null "keymap" means the current one.
char **zq_keyseqs_for_function (zq_command *command, zq_keymap *keymap)
{
  zq_ensure_keymaps();
  std::vector<std::string> found;
  collect_keyseqs(command, keymap ? keymap : zq_keymap_now, "", found, 0);
  if (found.empty())
    return nullptr;
  auto **list = static_cast<char **>(zq_alloc(sizeof(char *) * (found.size() + 1)));
  for (size_t i = 0; i < found.size(); i++)
    list[i] = zq_copy_string(found[i].c_str());
  list[found.size()] = nullptr;
  return list;
}

// Lists the commands in sorted order with their keys in the current map. The readable form has one
// line for each binding in init-file notation, and puts unbound commands behind '#', which makes
// those lines comments there. The other form is a sentence for each command.
void zq_print_bindings (int readable)
{
  zq_ensure_keymaps();
  std::FILE *out = zq_out();
  std::fputc('\n', out);
  for (const char *const *name = zq_list_function_names(); *name; name++) {
    zq_command *command = zq_function_by_name(*name);
    std::vector<std::string> found;
    collect_keyseqs(command, zq_keymap_now, "", found, 0);
    if (readable) {
      if (found.empty())
        std::fprintf(out, "# %s (not bound)\n", *name);
      for (const auto &keys : found)
        std::fprintf(out, "\"%s\": %s\n", keys.c_str(), *name);
      continue;
    }
    if (found.empty()) {
      std::fprintf(out, "%s is not bound to any keys\n", *name);
      continue;
    }
    std::fprintf(out, "%s can be found on ", *name);
    // At most five sequences are shown. With seven found, the fifth is followed by ", ..."; with
    // two, the second is followed by a full stop.
    size_t shown = std::min<size_t>(found.size(), 5);
    for (size_t i = 0; i < shown; i++) {
      const char *after = i + 1 < shown ? ", " : found.size() > 5 ? ", ...\n" : ".\n";
      std::fprintf(out, "\"%s\"%s", found[i].c_str(), after);
    }
  }
  std::fflush(out);
  zq_forget_display();
}

void zq_bind_reset_for_test ()
{
  // The head moves on before the node is freed, since its link lies in the freed memory. Macro
  // texts go first because the entries hold the only pointers to them.
  while (created_keymap *created = s_created_keymaps) {
    s_created_keymaps = created->next;
    zq_free_keymap_macros(&created->map);
    std::free(created);
  }
  zq_convert_meta = 1;
  zq_meta_flag = 0;
  zq_mark_modified_lines = 0;
  zq_comment_begin.clear();
  zq_query_items = 100;
  zq_app_name = "other";
  s_horizontal_scroll = s_prefer_visible_bell = s_blink_matching_paren = s_expand_tilde = 0;
  zq_reset_init_conditionals();
  s_init_file_name.clear();
}
