// quill/complete.cpp: completion of the word before the cursor, the listing of the
// possible completions, and tilde expansion.
//
// Divisions: settings; match lists; generators; completing; commands; tilde expansion.
#include "quill/internal.h"

#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------

static zq_generator *s_generator = nullptr;
// Paired with s_have_delimiters, which tells "never chosen" from "chosen but empty": with an empty
// chosen set no character ends a word, while with no choice is_delimiter falls back to
// s_default_delimiters.
static std::string s_delimiters;
static bool s_have_delimiters = false;
// Empty turns off both the scan for an open quote and automatic quoting in zq_complete; otherwise
// the first character is the one put in front of a name that needs quoting.
static std::string s_quote_chars;
static std::string s_special_prefixes;
// Valid for one completion: zq_complete clears it on entry, so a generator or attempt hook has to
// set it again while it runs.
static int s_filename_completion = 0;
// Whether the last zq_complete altered the line; zq_complete_command reads it to choose between
// completing and listing.
static int s_changed_line = 0;
static int s_sort = 1;
static char *(*s_tilde_hook) (const char *) = nullptr;
static zq_attempt_function *s_attempt_hook = nullptr;

static const char s_default_delimiters[] = " \t\n\"\\'`@$><=;|&{(";

void zq_set_completion_generator (zq_generator *generator) { s_generator = generator; }
void zq_set_word_delimiters (const char *characters)
{
  s_have_delimiters = characters != nullptr;
  s_delimiters = characters ? characters : "";
}
// The pointer goes into s_delimiters and is good only until the delimiters are next set. A null
// result is how first-time setup learns that it still has to install the defaults.
const char *zq_word_delimiters () { return s_have_delimiters ? s_delimiters.c_str() : nullptr; }
void zq_default_word_delimiters () { zq_set_word_delimiters(s_default_delimiters); }
void zq_set_quote_chars (const char *characters) { s_quote_chars = characters ? characters : ""; }
void zq_set_special_prefixes (const char *characters) { s_special_prefixes = characters ? characters : ""; }
void zq_set_completion_query_items (int count) { zq_query_items = count; }
void zq_set_filename_completion (int on) { s_filename_completion = on; }
void zq_set_tilde_hook (char *(*hook) (const char *)) { s_tilde_hook = hook; }
void zq_set_attempt_hook (zq_attempt_function *hook) { s_attempt_hook = hook; }

static bool is_delimiter (char c)
{
  const char *set = s_have_delimiters ? s_delimiters.c_str() : s_default_delimiters;
  // strchr also finds the terminating zero of the set, so without the test of c a zero byte would
  // count as a delimiter.
  return c && std::strchr(set, c) != nullptr;
}

// ---------------------------------------------------------------------------------------
// Match lists
// ---------------------------------------------------------------------------------------

char **zq_completion_matches (const char *text, zq_generator *generator)
{
  // Calls the generator with state 0, 1, 2 and so on until it returns null. The result holds the
  // common prefix in slot 0, the candidates from slot 1 and a closing null; a lone candidate sits
  // in slot 0 with nothing after it. The list takes over the generator's strings and frees them
  // with std::free later, so they must come from the heap. No candidates gives null, not an empty
  // list.
  if (!generator)
    generator = zq_file_name_generator;
  std::vector<char *> found;
  for (int state = 0;; state++) {
    char *candidate = generator(text, state);
    if (!candidate)
      break;
    found.push_back(candidate);
  }
  if (found.empty())
    return nullptr;
  // Two slots beyond the candidates: one for the prefix, one for the closing null.
  auto **list = static_cast<char **>(zq_alloc(sizeof(char *) * (found.size() + 2)));
  if (found.size() == 1) {
    list[0] = found[0];
    list[1] = nullptr;
    return list;
  }
  // Comparing neighbours is enough, since a prefix shared by each adjacent pair is shared by all.
  // For "foobar", "foobaz", "food" the length starts at 6, drops to 5 after the first pair and to
  // 3 after the second, giving "foo".
  size_t common = std::strlen(found[0]);
  for (size_t i = 0; i + 1 < found.size(); i++) {
    size_t k = 0;
    while (k < common && found[i][k] && found[i][k] == found[i + 1][k])
      k++;
    common = std::min(common, k);
  }
  list[0] = zq_copy_bytes(found[0], common);
  for (size_t i = 0; i < found.size(); i++)
    list[i + 1] = found[i];
  list[found.size() + 1] = nullptr;
  return list;
}

static void free_matches (char **list)
{
  if (!list)
    return;
  for (char **p = list; *p; p++)
    std::free(*p);
  std::free(list);
}

// ---------------------------------------------------------------------------------------
// Generators
// ---------------------------------------------------------------------------------------

char *zq_file_name_generator (const char *, int)
{
  return nullptr;                       // no file names are offered in this configuration
}

char *zq_user_name_generator (const char *text, int state)
{
  // With a leading "~" the name is matched without it and the result gets it back, so "~ro" can
  // yield "~root". An empty name has length 0 and matches each account.
  bool tilde = text[0] == '~';
  const char *name = tilde ? text + 1 : text;
  size_t length = std::strlen(name);
  // The position in the account database lives in the C library between calls, so only the first
  // call rewinds; later calls go on after the last match.
  if (state == 0)
    setpwent();
  while (struct passwd *entry = getpwent()) {
    if (std::strncmp(entry->pw_name, name, length) != 0)
      continue;
    if (tilde) {
      // Makes zq_complete treat the match as a path, so that a home directory gets "/" after it
      // rather than a space.
      s_filename_completion = 1;
      std::string with = std::string("~") + entry->pw_name;
      return zq_copy_string(with.c_str());
    }
    return zq_copy_string(entry->pw_name);
  }
  endpwent();
  return nullptr;
}

const char *zq_file_type_char (const char *path)
{
  struct stat info;
  // lstat comes first because stat follows links: a link to a directory is marked "@", not "/". A
  // path that cannot be examined gets no mark, and neither does a plain file without any execute
  // bit.
  if (lstat(path, &info) != 0)
    return "";
  if (S_ISLNK(info.st_mode))
    return "@";
  if (stat(path, &info) != 0)
    return "";
  if (S_ISDIR(info.st_mode))
    return "/";
  if (S_ISSOCK(info.st_mode))
    return "=";
  if (S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)))
    return "*";
  return "";
}

// ---------------------------------------------------------------------------------------
// Completing
// ---------------------------------------------------------------------------------------

// Shows a listing name: file candidates from their last "/".
static const char *shown_name (const char *name)
{
  if (!s_filename_completion)
    return name;
  const char *slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

// Asks whether a long listing should be shown.  1 yes, 0 no, -1 aborted.
static int ask_yes_or_no ()
{
  for (;;) {
    // The answer comes through the ordinary key reader, so a running macro can supply it. End of
    // input and Ctrl-G (7) both abort; any other key rings the bell and waits again.
    int key = zq_next_key();
    if (key < 0 || key == 7)
      return -1;
    if (key == 'y' || key == 'Y')
      return 1;
    if (key == 'n' || key == 'N')
      return 0;
    zq_ring_bell();
  }
}

static void list_matches (char **matches)
{
  // A null slot 1 means a single match, held in slot 0. In a longer list slot 0 is only the common
  // prefix, so counting and printing start at 1.
  if (!matches[1]) {
    zq_write_newline();
    zq_write_text(shown_name(matches[0]));
    zq_write_newline();
    zq_forget_display();
    return;
  }
  int count = 0;
  int longest = 0;
  for (int i = 1; matches[i]; i++) {
    count++;
    longest = std::max(longest, static_cast<int>(std::strlen(shown_name(matches[i]))));
  }
  if (count >= zq_query_items) {
    zq_write_newline();
    char question[64];
    std::snprintf(question, sizeof question, "There are %d possibilities.  Do you really", count);
    zq_write_text(question);
    zq_write_newline();
    zq_write_text("wish to see them all? (y or n)");
    // The question must be on the screen before the wait for a key begins.
    zq_flush();
    int answer = ask_yes_or_no();
    if (answer < 0) {
      zq_write_newline();
      zq_forget_display();
      // Sets zq_aborting, which the read loop sees once the command has returned; declining with
      // "n" merely ends the listing.
      zq_abort_line();
      return;
    }
    if (answer == 0) {
      zq_write_newline();
      zq_forget_display();
      return;
    }
  }
  int width = longest + 2;
  int columns = zq_width / width;
  // Columns that fill the width exactly would put text in the last screen column, so one is given
  // up: at width 80 with a longest name of 18, each column takes 20 and 4 columns become 3.
  if (columns != 1 && columns * width == zq_width)
    columns--;
  if (columns <= 0)
    columns = 1;
  // Rounds up, and the names run down the columns. Ten names in 3 columns need (10 + 2) / 3 = 4
  // rows; row 1 shows names 1, 5 and 9, and row 3 shows 3 and 7, then stops because 11 is past the
  // end.
  int rows = (count + columns - 1) / columns;
  if (count < columns)
    rows = 1;
  zq_write_newline();
  for (int r = 1; r <= rows; r++) {
    for (int c = 0, index = r; c < columns; c++, index += rows) {
      if (index > count)
        break;
      const char *name = shown_name(matches[index]);
      zq_write_text(name);
      // The last column is not padded, which keeps trailing blanks off the row.
      if (c + 1 < columns)
        for (int k = static_cast<int>(std::strlen(name)); k < width; k++)
          zq_write_char(' ');
    }
    zq_write_newline();
  }
  zq_forget_display();
}

// Sorts the candidates and drops duplicates; a single remaining candidate equal to the
// common prefix makes the list a single match.
static void sort_matches (char **matches)
{
  if (!matches[1])
    return;
  int n = 0;
  while (matches[n + 1])
    n++;
  std::sort(matches + 1, matches + 1 + n, [] (const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  // Compacts in place: kept is the next free slot and never passes i. Sorting has put equal names
  // side by side, so comparing with the last one kept finds every duplicate.
  int kept = 1;
  for (int i = 1; i <= n; i++) {
    if (kept > 1 && std::strcmp(matches[kept - 1], matches[i]) == 0) {
      std::free(matches[i]);
      continue;
    }
    matches[kept++] = matches[i];
  }
  matches[kept] = nullptr;
  // Two candidates "foo" and "foo" leave prefix "foo" and one "foo"; dropping the latter lets
  // callers see a single match and finish the word.
  if (kept == 2 && std::strcmp(matches[0], matches[1]) == 0) {
    std::free(matches[1]);
    matches[1] = nullptr;
  }
}

int zq_complete (int what)
{
  // Tab completes, "?" lists, "*" inserts all matches; anything else is a programming error and
  // ends the program.
  if (what != '\t' && what != '?' && what != '*') {
    std::fputs("\r\nquill: bad value for what_to_do in zq_complete\n", stderr);
    std::abort();
  }
  std::string before = zq_line;
  zq_generator *generator = s_generator ? s_generator : zq_file_name_generator;
  s_filename_completion = 0;
  int end = zq_point;
  int start = end;
  char open_quote = 0;
  char closing = 0;
  if (!s_quote_chars.empty()) {
    bool escaped = false;
    // Reads from the start of the line because whether the cursor is inside quotes depends on all
    // that precedes it. A backslash hides the next character, and inside one kind of quote the
    // other kinds are ordinary text. If a quote is still open, the word begins just after it,
    // blanks included.
    for (int i = 0; i < end; i++) {
      char c = zq_line[static_cast<size_t>(i)];
      if (escaped) {
        escaped = false;
        continue;
      }
      if (c == '\\') {
        escaped = true;
        continue;
      }
      if (!open_quote && std::strchr(s_quote_chars.c_str(), c)) {
        open_quote = c;
        start = i + 1;
      } else if (open_quote && c == open_quote) {
        open_quote = 0;
        start = end;
      }
    }
  }
  if (!open_quote) {
    start = end;
    if (end > 0) {
      int p = end;
      // Steps back to the nearest delimiter or to index 0. For "cat fo" with the cursor at 6, p
      // stops on the space at 3 and moves to 4, giving "fo"; with no delimiter p stays 0 and the
      // word is the whole text before the cursor.
      while (--p > 0)
        if (is_delimiter(zq_line[static_cast<size_t>(p)]))
          break;
      char c = zq_line[static_cast<size_t>(p)];
      if (is_delimiter(c)) {
        // A quote that begins the word is remembered so that a finished match ends with it instead
        // of a space; a quote directly before the cursor does not count.
        if ((c == '"' || c == '\'') && end - p > 1)
          closing = c;
        // A delimiter that is also a special prefix stays in the word: with "$" in both sets,
        // "echo $HO" is completed as "$HO".
        if (!std::strchr(s_special_prefixes.c_str(), c) || s_special_prefixes.empty())
          p++;
      }
      start = p;
    }
  }
  std::string text = zq_line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  // The hook has first say: null passes the word on to the generator, while the zq_no_completion
  // value, compared by address, ends completion quietly. That value leaves before free_matches and
  // so is not freed; any other list becomes this function's to free.
  char **matches = s_attempt_hook ? s_attempt_hook(text.c_str(), start, end) : nullptr;
  if (matches == zq_no_completion()) {
    s_changed_line = 0;
    return 0;
  }
  if (!matches)
    matches = zq_completion_matches(text.c_str(), generator);
  if (!matches) {
    zq_ring_bell();
    s_changed_line = zq_line != before;
    return 0;
  }
  if (s_sort)
    sort_matches(matches);

  if (what == '\t') {
    std::string replacement = matches[0];
    // A file name containing a delimiter would not stay one word, so it gets an opening quote.
    // Setting open_quote also makes the terminator below close it.
    if (!s_quote_chars.empty() && !open_quote && s_filename_completion &&
        std::any_of(replacement.begin(), replacement.end(), is_delimiter)) {
      open_quote = s_quote_chars[0];
      replacement.insert(replacement.begin(), open_quote);
    }
    if (replacement != text) {
      // The group lets one undo step take back both the deletion and the insertion.
      zq_begin_undo_group();
      zq_delete_range(start, end);
      // Deleting moves the cursor only when it falls beyond the end of the line, so with text
      // after the word it must be set back by hand.
      zq_point = start;
      zq_insert_text(replacement.c_str());
      zq_end_undo_group();
    }
    if (!matches[1]) {
      std::string terminator;
      if (open_quote)
        terminator += open_quote;
      terminator += closing ? closing : ' ';
      bool directory = false;
      if (s_filename_completion) {
        // stat knows nothing of "~", so the path is expanded for the test only; the line keeps the
        // tilde.
        char *path = expand_tildes_in_text(matches[0]);
        struct stat info;
        directory = stat(path, &info) == 0 && S_ISDIR(info.st_mode);
        std::free(path);
      }
      if (directory) {
        // A "/" already under the cursor is not doubled. Other matches get their terminator only
        // at the end of the line, not in front of existing text.
        if (zq_point >= zq_line_length() || zq_line[static_cast<size_t>(zq_point)] != '/')
          zq_insert_text("/");
      } else if (zq_point == zq_line_length()) {
        zq_insert_text(terminator.c_str());
      }
    } else if (zq_mode) {
      // Several matches remain: the bell says so in emacs mode, while vi mode stays silent.
      zq_ring_bell();
    }
  } else if (what == '*') {
    zq_begin_undo_group();
    zq_delete_range(start, end);
    zq_point = start;
    if (matches[1]) {
      for (int i = 1; matches[i]; i++) {
        zq_insert_text(matches[i]);
        zq_insert_text(" ");
      }
    } else {
      zq_insert_text(matches[0]);
      zq_insert_text(" ");
    }
    zq_end_undo_group();
  } else {
    list_matches(matches);
  }
  free_matches(matches);
  s_changed_line = zq_line != before;
  return 0;
}

// ---------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------

int zq_complete_command (int, int)
{
  // The dispatcher updates zq_last_command after a command returns, so here it still names the
  // previous one. With "foobar" and "foobaz", Tab turns "fo" into "fooba", a second Tab changes
  // nothing and rings, and a third lists.
  if (zq_last_command == zq_complete_command && !s_changed_line)
    return zq_complete('?');
  return zq_complete('\t');
}

int zq_possible_completions (int, int) { return zq_complete('?'); }
int zq_insert_completions (int, int) { return zq_complete('*'); }

// ---------------------------------------------------------------------------------------
// Tilde expansion
// ---------------------------------------------------------------------------------------

enum { USER_NAME_MAX = 259 };

char *expand_tilde_word (const char *word)
{
  // The result is a new string in every case, for the caller to free; a word that cannot be
  // expanded comes back as a copy.
  if (word[0] != '~')
    return zq_copy_string(word);
  // "~" and "~/..." use HOME, and an unset HOME counts as empty text, so "~/src" then becomes
  // "/src".
  if (word[1] == 0 || word[1] == '/') {
    const char *home = std::getenv("HOME");
    std::string result = std::string(home ? home : "") + (word + 1);
    return zq_copy_string(result.c_str());
  }
  const char *slash = std::strchr(word, '/');
  // Length of the name without "~" and "/": in "~bob/x" the slash is at 4, giving 3.
  size_t length = slash ? static_cast<size_t>(slash - word - 1) : std::strlen(word + 1);
  if (length > USER_NAME_MAX || !s_tilde_hook)
    return zq_copy_string(word);
  std::string name(word + 1, length);
  char *answer = s_tilde_hook(name.c_str());
  if (!answer)
    return zq_copy_string(word);
  std::string result = std::string(answer) + (slash ? slash : "");
  // The hook's answer is owned here, so a hook must return heap memory.
  std::free(answer);
  return zq_copy_string(result.c_str());
}

char *expand_tildes_in_text (const char *text)
{
  std::string result;
  size_t i = 0;
  size_t length = std::strlen(text);
  while (i < length) {
    size_t j = i;
    // A tilde counts only at the start of the text or after a blank, so "a~b" is copied as it is.
    while (j < length && !(text[j] == '~' && (j == 0 || text[j - 1] == ' ' || text[j - 1] == '\t')))
      j++;
    result.append(text + i, j - i);
    if (j >= length)
      break;
    size_t end = j;
    // The word stops before "/", and the rest of the path is copied by the next pass. As text[j]
    // is "~", end moves at least one past j and the loop always advances.
    while (end < length && text[end] != '/' && text[end] != ' ' && text[end] != '\n')
      end++;
    std::string word(text + j, end - j);
    char *expanded = expand_tilde_word(word.c_str());
    result += expanded;
    std::free(expanded);
    i = end;
  }
  return zq_copy_string(result.c_str());
}

int zq_tilde_expand_command (int, int)
{
  int start = zq_point;
  // With the cursor just after a "~", expansion starts at that tilde even in the middle of a word;
  // otherwise it starts at the beginning of the blank-separated word.
  if (start > 0 && zq_line[static_cast<size_t>(start - 1)] == '~') {
    start--;
  } else {
    while (start > 0 && zq_line[static_cast<size_t>(start - 1)] != ' ' && zq_line[static_cast<size_t>(start - 1)] != '\t')
      start--;
  }
  int end = zq_point;
  while (end < zq_line_length() && zq_line[static_cast<size_t>(end)] != ' ' && zq_line[static_cast<size_t>(end)] != '\t')
    end++;
  // The length test comes first because start may equal the line length, as on an empty line. A
  // word without a leading tilde leaves the line and the undo list alone.
  if (start >= zq_line_length() || zq_line[static_cast<size_t>(start)] != '~')
    return 0;
  std::string word = zq_line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  char *expanded = expand_tildes_in_text(word.c_str());
  zq_begin_undo_group();
  zq_delete_range(start, end);
  zq_point = start;
  zq_insert_text(expanded);
  zq_end_undo_group();
  std::free(expanded);
  return 0;
}

void zq_complete_reset_for_test ()
{
  s_generator = nullptr;
  s_delimiters.clear();
  s_have_delimiters = false;
  s_quote_chars.clear();
  s_special_prefixes.clear();
  s_filename_completion = 0;
  s_changed_line = 0;
  s_sort = 1;
  s_tilde_hook = nullptr;
  s_attempt_hook = nullptr;
}
