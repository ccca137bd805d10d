// quill/history.cpp: the command history list, the history file and history expansion.
//
// Divisions: the list; searching; the file; splitting lines into words; history expansion.
#include "quill/internal.h"

#include "support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// ---------------------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------------------

static hist_entry **s_entries = nullptr;  // always null-terminated once allocated
// Slots allocated in s_entries, counting the one that holds the closing null, so it stays above
// s_length once the array exists.
static int s_capacity = 0;
static int s_length = 0;
// Index in the array from 0 to s_length. The value s_length means past the newest entry, where
// there is no current entry.
static int s_position = 0;
// While this is 0 the limit below is only remembered and not applied.
static int s_limited = 0;
static int s_limit = 0;
// History number of s_entries[0]. It grows as the oldest entries are dropped, so that the
// remaining ones keep their numbers.
static int s_base = 1;
static char s_expansion_char = '!';
static char s_subst_char = '^';
// An expansion character followed by one of these is plain text, so "a != b" passes unchanged.
static const char s_no_expand_chars[] = " \t\n\r=";
static std::string s_last_search;       // text of the last "!?text?" event, for "%"
static bool s_have_last_search = false;

// Called with an entry's data when the list itself discards the entry. While it is null the data
// is left alone.
void (*zq_hist_free_data) (void *data) = nullptr;

// The line is copied, and a null line becomes an empty one; the data pointer is stored as given.
static hist_entry *make_entry (const char *line, void *data)
{
  auto *entry = static_cast<hist_entry *>(zq_alloc(sizeof(hist_entry)));
  entry->line = zq_copy_string(line ? line : "");
  entry->data = data;
  return entry;
}

// Frees the entry and its text but not its data, which stays the business of whoever took the
// entry off the list.
void hist_free_entry (hist_entry *entry)
{
  if (!entry)
    return;
  std::free(entry->line);
  std::free(entry);
}

// Frees an entry that leaves the list for good, with the undo data the editor hung on it.
static void discard_entry (hist_entry *entry)
{
  if (entry && entry->data && zq_hist_free_data)
    zq_hist_free_data(entry->data);
  hist_free_entry(entry);
}

// Removes the "count" oldest entries.
static void drop_oldest (int count)
{
  // The count must not exceed s_length; both callers derive it from the length and a limit that is
  // not negative.
  if (count <= 0)
    return;
  for (int i = 0; i < count; i++)
    discard_entry(s_entries[i]);
  // The extra slot carries the closing null along: with 5 entries and a count of 2, 4 pointers
  // move, 3 entries and the null.
  std::memmove(s_entries, s_entries + count, sizeof(hist_entry *) * static_cast<size_t>(s_length - count + 1));
  s_length -= count;
  s_base += count;
  // The position follows its entry down; if that entry was dropped, it rests on the oldest one
  // left.
  s_position = std::clamp(s_position - count, 0, s_length);
}

// Appends a copy of the line as the newest entry. The position does not move, so a caller that
// wants to be past the new entry calls hist_go_to_end.
void hist_add_entry (const char *line)
{
  if (s_limited && s_length >= s_limit) {
    // A limit of 0 means that nothing is kept, so the new line is ignored.
    if (s_limit <= 0)
      return;
    // Makes room before adding: with 3 entries and a limit of 3, one goes, and the list is back at
    // 3 afterwards.
    drop_oldest(s_length - s_limit + 1);
  }
  // Two free slots are needed, for the entry and for the null after it. With a capacity of 50 the
  // array therefore grows when the 50th entry comes, not the 51st.
  if (s_length + 1 >= s_capacity) {
    s_capacity += 50;
    s_entries = static_cast<hist_entry **>(zq_realloc(s_entries, sizeof(hist_entry *) * static_cast<size_t>(s_capacity)));
  }
  s_entries[s_length++] = make_entry(line, nullptr);
  s_entries[s_length] = nullptr;
}

// Takes effect at once by dropping the oldest entries. A negative limit counts as 0, which empties
// the list and keeps later lines out.
void hist_set_limit (int limit)
{
  if (limit < 0)
    limit = 0;
  if (s_length > limit)
    drop_oldest(s_length - limit);
  s_limited = 1;
  s_limit = limit;
}

// Removes the limit but remembers its number, and tells by the sign whether it was in force: after
// a limit of 500 the first call returns -500 and a second one 500.
int hist_clear_limit ()
{
  int was = s_limited;
  s_limited = 0;
  return was ? -s_limit : s_limit;
}

int hist_is_limited () { return s_limited; }
int hist_limit () { return s_limit; }
int hist_length () { return s_length; }
int hist_base () { return s_base; }

// Takes a history number, not an index: with a base of 3 and 5 entries, 3 to 7 are valid and the
// rest give null.
hist_entry *hist_entry_at (int number)
{
  int index = number - s_base;
  if (index < 0 || index >= s_length)
    return nullptr;
  return s_entries[index];
}

// Takes an index from 0. The old entry is handed to the caller with its data untouched, to be
// released with hist_free_entry; null means that the index was out of range and nothing changed.
hist_entry *hist_replace_entry (int index, const char *line, void *data)
{
  if (index < 0 || index >= s_length)
    return nullptr;
  hist_entry *old = s_entries[index];
  s_entries[index] = make_entry(line, data);
  return old;
}

// Unlinks the entry without freeing it, so the caller owns it afterwards. The base stays, and the
// entries behind the gap each get a number one lower.
hist_entry *hist_remove_entry (int index)
{
  if (index < 0 || index >= s_length)
    return nullptr;
  hist_entry *old = s_entries[index];
  // Moves the closing null too: removing index 1 of 5 moves 4 pointers, 3 entries and the null.
  std::memmove(s_entries + index, s_entries + index + 1, sizeof(hist_entry *) * static_cast<size_t>(s_length - index));
  s_length--;
  if (s_position > s_length)
    s_position = s_length;
  return old;
}

int hist_position () { return s_position; }

// Returns 1 on success. The position s_length is accepted, but before the array has been allocated
// even 0 is refused.
int hist_set_position (int position)
{
  if (position < 0 || position > s_length || !s_entries)
    return 0;
  s_position = position;
  return 1;
}

void hist_go_to_end () { s_position = s_length; }

hist_entry *hist_current_entry ()
{
  if (s_position >= s_length)
    return nullptr;
  return s_entries[s_position];
}

// Steps back first and then returns the entry reached, so from the end it yields the newest one.
// At the oldest entry it returns null and stays there.
hist_entry *hist_previous_entry ()
{
  if (s_position == 0)
    return nullptr;
  return s_entries[--s_position];
}

// Stepping on from the newest entry returns null but still moves the position to the end, so a
// following hist_previous_entry gives the newest entry again.
hist_entry *hist_next_entry ()
{
  if (s_position >= s_length)
    return nullptr;
  s_position++;
  return s_position < s_length ? s_entries[s_position] : nullptr;
}

// Returns the list's own null-terminated array, not a copy, or null when the list is empty. Adding
// an entry can reallocate it, so the pointer should not be kept across changes.
hist_entry **hist_list () { return s_length ? s_entries : nullptr; }

// Counts the text alone, without terminators or the newlines a file would have.
int hist_total_bytes ()
{
  int total = 0;
  for (int i = 0; i < s_length; i++)
    total += static_cast<int>(std::strlen(s_entries[i]->line));
  return total;
}

// The snapshot shares the array with the list; no entries are copied. The base and the limit are
// not part of it.
hist_state hist_get_state ()
{
  return hist_state{ s_entries, s_position, s_length, s_capacity };
}

// Takes over the given array without freeing the present one, so a caller who still needs that
// list must fetch it with hist_get_state first. The capacity must be the true one, since
// hist_add_entry relies on it to decide when to grow.
void hist_set_state (const hist_state &state)
{
  s_entries = state.entries;
  s_position = state.position;
  s_length = state.length;
  s_capacity = state.capacity;
}

// Frees the entries and restarts numbering at 1, but keeps the array, its capacity and the limit
// for reuse.
void hist_clear ()
{
  for (int i = 0; i < s_length; i++)
    discard_entry(s_entries[i]);
  if (s_entries)
    s_entries[0] = nullptr;
  s_length = 0;
  s_position = 0;
  s_base = 1;
}

void hist_set_expansion_chars (char expansion, char substitution)
{
  s_expansion_char = expansion;
  s_subst_char = substitution;
}

// ---------------------------------------------------------------------------------------
// Searching
// ---------------------------------------------------------------------------------------

static int search_from_position (const char *text, int direction, bool anchored)
{
  // The result is the offset of the match inside the line, with the position moved to that entry,
  // or -1 with the position unchanged. A direction of 0 or more goes towards newer entries, and
  // the entry at the position is itself the first one tried.
  if (s_length == 0)
    return -1;
  int i = s_position;
  // Past the newest entry there is nothing ahead to find, while a backward search begins with the
  // newest entry.
  if (i >= s_length) {
    if (direction >= 0)
      return -1;
    i = s_length - 1;
  }
  size_t length = std::strlen(text);
  for (; i >= 0 && i < s_length; i += direction >= 0 ? 1 : -1) {
    const char *line = s_entries[i]->line;
    size_t line_length = std::strlen(line);
    // Besides saving work, this keeps the unsigned subtraction in the backward scan below from
    // wrapping around.
    if (line_length < length)
      continue;
    if (anchored) {
      if (std::strncmp(line, text, length) == 0) {
        s_position = i;
        return 0;
      }
      continue;
    }
    if (direction >= 0) {
      // Forward searches report the first occurrence in the line, backward ones the last: for "ab"
      // in "abcab" the offsets are 0 and 3.
      for (size_t at = 0; at + length <= line_length; at++)
        if (std::strncmp(line + at, text, length) == 0) {
          s_position = i;
          return static_cast<int>(at);
        }
    } else {
      // The test lowers the unsigned offset after comparing it, so offset 0 is still tried and the
      // loop then ends. For "ab" in "abcab" it starts at 4 and compares at 3 first.
      for (size_t at = line_length - length + 1; at-- > 0;)
        if (std::strncmp(line + at, text, length) == 0) {
          s_position = i;
          return static_cast<int>(at);
        }
    }
  }
  return -1;
}

int hist_search (const char *text, int direction) { return search_from_position(text, direction, false); }
int hist_search_prefix (const char *text, int direction) { return search_from_position(text, direction, true); }

// Unlike the two searches above, this returns the index of the entry found, not an offset, and
// leaves the position as it was.
int hist_search_at (const char *text, int direction, int position)
{
  int saved = s_position;
  if (!hist_set_position(position))
    return -1;
  int found = search_from_position(text, direction, false) >= 0 ? s_position : -1;
  s_position = saved;
  return found;
}

// ---------------------------------------------------------------------------------------
// The file
// ---------------------------------------------------------------------------------------

char *hist_file_name (const char *name)
{
  // The result is a fresh copy in both cases, which callers release with std::free. Without HOME
  // the file is looked for in the current directory.
  if (name)
    return zq_copy_string(name);
  const char *home = std::getenv("HOME");
  std::string path = std::string(home ? home : ".") + "/.history";
  return zq_copy_string(path.c_str());
}

// Reads the whole of a file; false with errno set when it cannot be read fully.
static bool read_whole_file (const char *name, std::string &text)
{
  int fd = open(name, O_RDONLY);
  if (fd < 0)
    return false;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return false;
  }
  // The size is fixed here: what is appended to the file during the read is not seen.
  text.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    // An end of file before the expected size means that the file shrank meanwhile. read sets no
    // errno for that, so EIO is reported in its place.
    if (n <= 0) {
      int saved = n < 0 ? errno : EIO;
      close(fd);
      errno = saved;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

// Adds the lines numbered from "from" up to but not including "to", counted from 0; a negative
// "to" reads to the end. Returns 0 or an errno value.
int hist_load_file_range (const char *name, int from, int to)
{
  char *path = hist_file_name(name);
  std::string text;
  bool ok = read_whole_file(path, text);
  // Taken before the path is freed, so that nothing in between can change it.
  int error = errno;
  std::free(path);
  if (!ok)
    return error ? error : EIO;
  text_mode_squeeze(text);              // a history file is a text file
  int line_number = 0;
  size_t start = 0;
  for (;;) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos)
      break;                            // a last line without its newline is not taken
    if (to >= 0 && line_number >= to)
      break;
    // Empty lines are not added but still count: from "a", an empty line and "b", the range 1 to 3
    // adds only "b".
    if (line_number >= from && newline > start)
      hist_add_entry(text.substr(start, newline - start).c_str());
    line_number++;
    start = newline + 1;
  }
  return 0;
}

int hist_load_file (const char *name) { return hist_load_file_range(name, 0, -1); }

// A write may accept only part of the data, so it is repeated from where it stopped. On false,
// errno tells the cause.
static bool write_all (int fd, const std::string &text)
{
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Replaces the file "path" with "text" the safe way (support/files.h): a regular file
// through a new file renamed over it, keeping its mode, so that a failure (a full disk,
// a signal) leaves the old file whole; a link's target; a device in place.  0 or an
// errno.
static int replace_file (const char *path, const std::string &text)
{
  return file_replace_contents(path, text.data(), text.size());
}

static std::string newest_entries_text (int count)
{
  // Asking for more entries than there are gives all of them, and a negative count gives none.
  // With 3 entries and a count of 2 the loop starts at index 1.
  count = std::clamp(count, 0, s_length);
  std::string text;
  for (int i = s_length - count; i < s_length; i++) {
    text += s_entries[i]->line;
    text += '\n';
  }
  return text;
}

int hist_save_file (const char *name)
{
  char *path = hist_file_name(name);
  int error = replace_file(path, newest_entries_text(s_length));
  std::free(path);
  return error;
}

int hist_append_file (int count, const char *name)
{
  char *path = hist_file_name(name);
  // There is no O_CREAT, so appending to a file that does not exist returns an error and does not
  // create it.
  int fd = open(path, O_WRONLY | O_APPEND, 0666);
  std::free(path);
  if (fd < 0)
    return errno;
  int error = write_all(fd, newest_entries_text(count)) ? 0 : errno;
  // Some file systems report a failed write only at close. An earlier write error takes
  // precedence, being the first cause.
  if (close(fd) != 0 && !error)
    error = errno;
  return error;
}

// Keeps the last "lines" lines of the file, and empties it when "lines" is 0 or less. A file with
// fewer lines than that is not rewritten, and the result is still 0.
int hist_truncate_file (const char *name, int lines)
{
  char *path = hist_file_name(name);
  std::string text;
  if (!read_whole_file(path, text)) {
    int error = errno;
    std::free(path);
    return error;
  }
  text_mode_squeeze(text);              // read as text, written back with LF alone
  // Find the newline that precedes the kept lines, counting from the end.
  size_t i = text.size();
  // The final newline ends the last line and does not precede a kept one, so it must not be
  // counted.
  if (i > 0 && text[i - 1] == '\n')
    i--;
  int passed = 0;
  // For "a\nb\nc\n" and 2 lines, the scan starts before the last newline, passes the one at offset
  // 3 and stops at offset 1; the text from offset 2, "b\nc\n", is kept.
  while (i > 0) {
    i--;
    if (text[i] == '\n' && ++passed == lines)
      break;
  }
  int error = 0;
  if (passed == lines && i > 0 && lines > 0)
    error = replace_file(path, text.substr(i + 1));
  else if (lines <= 0)
    error = replace_file(path, "");
  std::free(path);
  return error;
}

// ---------------------------------------------------------------------------------------
// Splitting lines into words
// ---------------------------------------------------------------------------------------

static bool is_blank_char (char c) { return c == ' ' || c == '\t'; }

// Length of the word that starts at "s" (after blanks), by the shell-like rules.
static size_t word_length (const char *s)
{
  // The text must not be empty: strchr also finds the terminating null, so a null character would
  // be taken for an operator.
  char c = s[0];
  if (c == '(' || c == ')' || c == '\n')
    return 1;
  if (std::strchr("<>;&|$", c)) {
    char peek = s[1];
    // Doubled operators such as "&&", "||" and ">>" are one word, and "<<-" is one of three
    // characters.
    if (peek == c && c != '$')
      return (c == '<' && s[2] == '-') ? 3 : 2;
    if ((c == '>' || c == '<') && peek == '&')
      return 2;
    if (c == '&' && peek == '>')
      return 2;
    if (c == '$' && peek == '(')
      return 2;
    // A "$" that does not open "$(" starts an ordinary word, as in "$HOME"; the other operator
    // characters stand alone here.
    if (c != '$')
      return 1;
  }
  size_t i = 0;
  char quote = 0;
  while (s[i]) {
    char d = s[i];
    // Quotes stay part of the word and hide separators, so in "echo 'a b'c;ls" the second word is
    // 'a b'c. An unclosed quote runs to the end of the line.
    if (quote) {
      if (d == quote) {
        quote = 0;
      } else if (d == '\\' && quote != '\'' && s[i + 1]) {
        // Skips the escaped character too, so that an escaped quote does not end the quoted part.
        // Within single quotes a backslash has this effect only before a newline.
        i++;
      } else if (d == '\\' && quote == '\'' && s[i + 1] == '\n') {
        i++;
      }
      i++;
      continue;
    }
    if (d == '\\' && s[i + 1]) {
      i += 2;
      continue;
    }
    if (d == '\'' || d == '"' || d == '`') {
      quote = d;
      i++;
      continue;
    }
    if (std::strchr(" \t\n;&()|<>", d))
      break;
    i++;
  }
  return i;
}

static std::vector<std::string> split_words (const char *line)
{
  std::vector<std::string> words;
  const char *s = line;
  for (;;) {
    while (is_blank_char(*s))
      s++;
    if (!*s)
      break;
    size_t n = word_length(s);
    // Each pass must consume at least one character, or the loop would not end.
    if (n == 0)
      n = 1;
    words.emplace_back(s, n);
    s += n;
  }
  return words;
}

// The caller owns the array and each string in it. A line without words gives an array holding
// only the null.
char **hist_split_words (const char *line)
{
  std::vector<std::string> words = split_words(line);
  auto **array = static_cast<char **>(zq_alloc(sizeof(char *) * (words.size() + 1)));
  for (size_t i = 0; i < words.size(); i++)
    array[i] = zq_copy_string(words[i].c_str());
  array[words.size()] = nullptr;
  return array;
}

enum { LAST_WORD = '$' };               // 36: "the last word" inside the word functions

// Both ends are included and word 0 is the first. The words are joined by single spaces, whatever
// stood between them in the line; null means that the range does not fit the line.
char *hist_extract_words (int first, int last, const char *line)
{
  std::vector<std::string> words = split_words(line);
  int count = static_cast<int>(words.size());
  if (last == LAST_WORD)
    last = count - 1;
  if (first == LAST_WORD)
    first = count - 1;
  // Negative numbers count back from the word before the last: with 4 words, -1 becomes 2, while
  // the last word, 3, is asked for with LAST_WORD.
  if (last < 0)
    last += count - 1;
  if (first < 0)
    first += count - 1;
  if (first < 0 || last < 0 || first > last || first >= count || last >= count)
    return nullptr;
  std::string joined;
  for (int i = first; i <= last; i++) {
    if (i > first)
      joined += ' ';
    joined += words[static_cast<size_t>(i)];
  }
  return zq_copy_string(joined.c_str());
}

// ---------------------------------------------------------------------------------------
// History expansion
// ---------------------------------------------------------------------------------------

static bool is_digit (char c) { return c >= '0' && c <= '9'; }

// Parses the event at line[index] (the expansion character).  Returns the event's line
// or null; "index" moves past the event.
static const char *find_event (const char *line, size_t &index, char delimiter)
{
  size_t i = index + 1;
  // The doubled expansion character names the newest entry.
  if (line[i] == s_expansion_char) {
    index = i + 1;
    hist_entry *entry = hist_entry_at(s_base + s_length - 1);
    return entry ? entry->line : nullptr;
  }
  // A minus without a digit after it is not a number and is searched for as text.
  bool negative = line[i] == '-' && is_digit(line[i + 1]);
  if (negative || is_digit(line[i])) {
    if (negative)
      i++;
    long number = 0;
    while (is_digit(line[i])) {
      // The cap keeps a long run of digits from growing the value without bound.
      number = std::min(number * 10 + (line[i] - '0'), 1000000000L);
      i++;
    }
    index = i;
    // With a base of 3 and 5 entries, "-1" is number 7, the newest, and "-2" is number 6. The
    // check below also refuses "-0", which would be 8.
    long which = negative ? s_base + s_length - number : number;
    if (which < s_base || which >= s_base + s_length)
      return nullptr;
    return hist_entry_at(static_cast<int>(which))->line;
  }
  bool substring = line[i] == '?';
  if (substring)
    i++;
  size_t start = i;
  // The delimiter is a quote that stood just before the event, so in a quoted event such as "!ls"
  // the closing quote is not taken into the search text.
  while (line[i] && line[i] != ' ' && line[i] != '\t' && line[i] != '\n' && line[i] != ':' &&
         !(delimiter && line[i] == delimiter) && !(substring && line[i] == '?'))
    i++;
  std::string text(line + start, i - start);
  if (substring && line[i] == '?')
    i++;
  index = i;
  if (substring) {
    // Remembered for "%" even when the search then finds nothing.
    s_last_search = text;
    s_have_last_search = true;
  }
  int saved = s_position;
  // The search always starts from the newest entry, wherever the user's position was.
  s_position = s_length;
  int found = substring ? hist_search(text.c_str(), -1) : hist_search_prefix(text.c_str(), -1);
  // Must be read before the position is reset, since the search reports its entry only through
  // s_position.
  const char *result = found >= 0 ? s_entries[s_position]->line : nullptr;
  (void) saved;
  s_position = s_length;                // after a search the position returns to the end
  return result;
}

// Parses a word designator at line[index] for the event "event".  Returns true with
// "words" set (or "present" false when there is none); false for a designator that
// cannot be satisfied.  "index" moves past what was parsed.
static bool word_designator (const char *line, size_t &index, const char *event, std::string &words, bool &present)
{
  size_t i = index;
  present = false;
  bool colon = line[i] == ':';
  if (colon)
    i++;
  // Moves the index before trying the words, so that after a failure the caller's error message
  // can quote the designator.
  auto take = [&] (int first, int last) {
    index = i;
    present = true;
    char *text = hist_extract_words(first, last, event);
    if (!text)
      return false;
    words = text;
    std::free(text);
    return true;
  };
  char c = line[i];
  if (c == '%') {
    i++;
    index = i;
    present = true;
    words = s_have_last_search ? s_last_search : "";
    return true;
  }
  // All words after the first. A line of one word gives an empty text here, not an error.
  if (c == '*') {
    i++;
    if (!take(1, LAST_WORD))
      words.clear();
    return true;
  }
  if (c == '$') {
    i++;
    return take(LAST_WORD, LAST_WORD);
  }
  if (c == '^') {
    i++;
    return take(1, 1);
  }
  int first;
  if (c == '-') {
    // Numbers need the colon: in "!!2" the 2 is ordinary text that follows the event, in "!!:2" it
    // selects a word.
    first = 1;
  } else if (is_digit(c) && colon) {
    first = 0;
    while (is_digit(line[i])) {
      first = std::min(first * 10 + (line[i] - '0'), 100000);
      i++;
    }
    if (line[i] == '^') {
      i++;
      index = i;
      present = true;
      return false;
    }
    if (line[i] != '-')
      return take(first, first);
  } else {
    // The index has not moved, so the caller finds the colon still in place.
    return true;                        // no designator: the colon (if any) starts modifiers
  }
  i++;                                  // the minus
  int last;
  if (is_digit(line[i])) {
    last = 0;
    while (is_digit(line[i])) {
      last = std::min(last * 10 + (line[i] - '0'), 100000);
      i++;
    }
  } else if (line[i] == '$') {
    i++;
    last = LAST_WORD;
  } else {
    // A minus must be followed by a number or "$", so "2-" is refused.
    index = i;
    present = true;
    return false;
  }
  // Numbers this far below zero stay negative after the word count is added, so the extraction
  // fails while the index still moves past the designator. An example is ":3-2".
  if (first > last)
    return take(-1000000, -1000000);    // an invalid range
  return take(first, last);
}

// Replaces "old" by "fresh" in "text", once or globally.  False when "old" never occurs.
static bool substitute (std::string &text, const std::string &old, const std::string &fresh, bool global)
{
  // Also protects the case of a text shorter than what is sought; an empty "old" matches at once,
  // which puts "fresh" at the front.
  if (old.size() > text.size())
    return false;
  bool any = false;
  size_t at = 0;
  while (at + old.size() <= text.size()) {
    if (text.compare(at, old.size(), old) == 0) {
      text.replace(at, old.size(), fresh);
      any = true;
      if (!global)
        break;
      // The inserted text is not searched again, so replacing "a" by "aa" everywhere comes to an
      // end.
      at += fresh.size() + 1;           // resume one character beyond the inserted text
      continue;
    }
    at++;
  }
  return any;
}

// For "!xyz" with no match, the range 1 to 4 gives "xyz: Event not found."
static char *error_text (const char *line, size_t from, size_t to, const char *message)
{
  std::string text(line + from, to > from ? to - from : 0);
  text += ": ";
  text += message;
  text += '.';
  return zq_copy_string(text.c_str());
}

// Returns 0 when nothing was expanded, 1 when something was, and -1 for an error or a ":p" line.
// "out" receives a new string in each case, the message when it is an error, and the caller frees
// it.
int hist_expand_line (const char *line_in, char **out)
{
  std::string rewritten;
  const char *line = line_in;
  if (line[0] && line[0] == s_subst_char) {
    // The short form is turned into an ordinary event on the newest entry: "^old^new^" becomes
    // "!!:s^old^new^", with the substitution character as its delimiter.
    rewritten = std::string(2, s_expansion_char) + ":s" + line;
    line = rewritten.c_str();
  } else {
    bool any = false;
    // A line with no possible event is copied back at once. Escapes are not looked at here; the
    // main loop settles them and may still end with 0 expansions.
    for (size_t i = 0; line[i]; i++)
      if (line[i] == s_expansion_char && line[i + 1] && !std::strchr(s_no_expand_chars, line[i + 1])) {
        any = true;
        break;
      }
    if (!any) {
      *out = zq_copy_string(line);
      return 0;
    }
  }
  std::string result;
  int expansions = 0;
  bool print_only = false;
  size_t length = std::strlen(line);
  for (size_t i = 0; i < length;) {
    char c = line[i];
    // The backslash is kept in the result along with the character it protects.
    if (c == '\\' && line[i + 1] == s_expansion_char) {
      result += c;
      result += line[i + 1];
      i += 2;
      continue;
    }
    if (c != s_expansion_char) {
      result += c;
      i++;
      continue;
    }
    // An expansion character at the very end stays literal as well: an empty event
    // would otherwise match the newest entry and splice it in.
    char next = line[i + 1];
    if (!next || std::strchr(s_no_expand_chars, next)) {
      result += c;
      i++;
      continue;
    }
    // An event.
    size_t start = i;
    const char *event;
    std::string so_far;
    if (next == '#') {
      // The event here is the line as expanded so far. It is copied because "event" must stay
      // valid on its own.
      so_far = result;
      event = so_far.c_str();
      i += 2;
    } else if (next && std::strchr(":$*%^", next)) {
      // A designator directly after the expansion character implies the newest entry. Only that
      // one character is skipped, so that word_designator sees the rest.
      hist_entry *entry = hist_entry_at(s_base + s_length - 1);
      event = entry ? entry->line : nullptr;
      i += 1;
    } else {
      char delimiter = (i > 0 && (line[i - 1] == '\'' || line[i - 1] == '"')) ? line[i - 1] : 0;
      event = find_event(line, i, delimiter);
    }
    if (!event) {
      *out = error_text(line, start + 1, i, "Event not found");
      return -1;
    }
    // From here on the event is a copy, no longer a pointer into the history list.
    std::string event_line = event;
    size_t event_end = i;
    std::string words;
    bool present;
    if (!word_designator(line, i, event_line.c_str(), words, present)) {
      *out = error_text(line, event_end, i, "Bad word specifier");
      return -1;
    }
    std::string text = present ? words : event_line;
    // Modifiers.
    while (line[i] == ':') {
      char m = line[i + 1];
      bool global = false;
      if (m == 'g') {
        global = true;
        if (line[i + 2] == 's')
          i++;                          // ":gs": the delimiter follows the s
        m = 's';
      }
      // Modifiers apply from left to right, each to the previous result. On "/usr/lib/x.c", h
      // leaves "/usr/lib", t "x.c", r "/usr/lib/x" and e ".c"; without a slash or dot the text
      // stays as it is.
      if (m == 'h') {
        size_t slash = text.rfind('/');
        if (slash != std::string::npos)
          text.erase(slash);
      } else if (m == 't') {
        size_t slash = text.rfind('/');
        if (slash != std::string::npos)
          text.erase(0, slash + 1);
      } else if (m == 'r') {
        size_t dot = text.rfind('.');
        if (dot != std::string::npos)
          text.erase(dot);
      } else if (m == 'e') {
        size_t dot = text.rfind('.');
        if (dot != std::string::npos)
          text.erase(0, dot);
      } else if (m == 'p') {
        print_only = true;
      } else if (m == '#') {
        text = result;
      } else if (m == 's') {
        // Whatever character follows the s is the delimiter. The closing one may be missing at the
        // end of the line.
        char delimiter = line[i + 2];
        if (!delimiter) {
          i += 2;
          break;
        }
        size_t j = i + 3;
        size_t old_start = j;
        while (line[j] && line[j] != delimiter)
          j++;
        std::string old(line + old_start, j - old_start);
        if (line[j])
          j++;
        size_t new_start = j;
        while (line[j] && line[j] != delimiter)
          j++;
        std::string fresh(line + new_start, j - new_start);
        if (line[j])
          j++;
        // The index is already past the whole substitution, so the loop continues without the
        // common step of two characters below.
        i = j;
        if (!substitute(text, old, fresh, global)) {
          *out = error_text(line, start + 1, i, "Event not found");
          return -1;
        }
        continue;
      } else {
        // The outer loop then copies it: "!!:x" gives the newest line followed by ":x".
        break;                          // not a modifier: the ":" is copied as it is
      }
      i += 2;
    }
    result += text;
    expansions++;
  }
  *out = zq_copy_string(result.c_str());
  // The expanded line enters the history although it is returned with -1, the same value as an
  // error; "out" then holds the line and not a message.
  if (print_only) {
    hist_add_entry(result.c_str());
    return -1;
  }
  return expansions ? 1 : 0;
}

void zq_history_reset_for_test ()
{
  // The entries go through the usual discard, so their data reaches zq_hist_free_data if that is
  // set; the hook itself is not reset.
  hist_clear();
  s_limited = 0;
  s_limit = 0;
  s_base = 1;
  s_expansion_char = '!';
  s_subst_char = '^';
  s_last_search.clear();
  s_have_last_search = false;
}
