// support/strings.cpp: string copying, formatting and argument vectors (see strings.h).
#include "support/strings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"

// Copies, joins, formats and splits C strings, each result built in newly allocated memory except
// a path tail, which points into its argument. The plain copies pass a null region down to one
// routine that sizes, copies and terminates. Joining and formatting measure first and allocate
// once. Splitting gathers each argument in a scratch buffer, copies it out and appends it to a
// growing vector whose closing null is what the freeing and copying loops stop at.
char *region_copy_bytes (void *region, const char *bytes, size_t length)
{
  char *copy = static_cast<char *>(region_alloc(region, length + 1));
  // With a length of 0 "bytes" is not touched, so it may then be null.
  if (length > 0)
    std::memcpy(copy, bytes, length);
  copy[length] = 0;
  return copy;
}

char *copy_bytes_as_string (const char *bytes, size_t length)
{
  return region_copy_bytes(nullptr, bytes, length);
}

char *region_copy_string (void *region, const char *text)
{
  return region_copy_bytes(region, text, std::strlen(text));
}

char *copy_string (const char *text) { return region_copy_string(nullptr, text); }

char *clone_string (const char *text) { return region_copy_string(nullptr, text); }

char *join_strings (const char *first, ...)
{
  size_t length = 0;
  va_list args;
  va_start(args, first);
  for (const char *text = first; text; text = va_arg(args, const char *))
    length += std::strlen(text);
  va_end(args);

  char *joined = static_cast<char *>(checked_alloc(length + 1));
  char *end = joined;
  // The first pass used up the argument list, so it is started again. "ab", "c", null measures 3,
  // allocates 4 bytes and fills them in this pass.
  va_start(args, first);
  for (const char *text = first; text; text = va_arg(args, const char *)) {
    size_t n = std::strlen(text);
    std::memcpy(end, text, n);
    end += n;
  }
  va_end(args);
  *end = 0;
  return joined;
}

const char *path_tail (const char *path)
{
  const char *slash = std::strrchr(path, '/');
  // "lib/x.c" gives "x.c", and "lib/" gives the empty string at its end.
  return slash ? slash + 1 : path;
}

int format_to_new_string_v (char **out, const char *format, va_list args)
{
  *out = nullptr;
  va_list measure;
  // Measuring consumes a va_list, so it works on a copy and leaves "args" intact for the real
  // formatting.
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0)
    return 0;
  char *text = static_cast<char *>(region_raw_alloc(nullptr, static_cast<size_t>(length) + 1));
  if (!text)
    return 0;
  std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
  *out = text;
  // Empty output also returns 0, but with "*out" set; only a null "*out" marks failure.
  return length;
}

int format_to_new_string (char **out, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  int length = format_to_new_string_v(out, format, args);
  va_end(args);
  return length;
}

/* ---- Argument vectors ---------------------------------------------------------------- */

void free_arg_vector (char **vector)
{
  if (!vector)
    return;
  for (char **entry = vector; *entry; ++entry)
    std::free(*entry);
  std::free(vector);
}

// A growing vector of new strings, always NULL-terminated.
struct arg_vector_builder {
  char **entries = nullptr;
  size_t count = 0;
  size_t room = 0;
};

// Appends "text" (already a new string; freed on failure).  False on allocation failure.
static bool append_arg (arg_vector_builder *b, char *text)
{
  if (!text)
    return false;
  // One slot stays reserved for the closing null: 8 slots hold 7 texts, and the eighth text
  // doubles the room to 16.
  if (b->room == 0 || b->count + 1 >= b->room) {
    size_t room = b->room == 0 ? 8 : b->room * 2;
    auto **grown = static_cast<char **>(region_raw_realloc(nullptr, b->entries, room * sizeof(char *)));
    if (!grown) {
      std::free(text);
      return false;
    }
    b->entries = grown;
    b->room = room;
  }
  b->entries[b->count++] = text;
  b->entries[b->count] = nullptr;
  return true;
}

static char *raw_copy (const char *bytes, size_t length)
{
  char *copy = static_cast<char *>(region_raw_alloc(nullptr, length + 1));
  if (copy) {
    std::memcpy(copy, bytes, length);
    copy[length] = 0;
  }
  return copy;
}

static bool is_blank (char c) { return c == ' ' || c == '\t'; }

char **split_arg_string (const char *text)
{
  if (!text)
    return nullptr;
  // No argument is longer than the text, so one scratch buffer of its size serves all.
  char *scratch = static_cast<char *>(region_raw_alloc(nullptr, std::strlen(text) + 1));
  if (!scratch)
    return nullptr;
  arg_vector_builder b;
  const char *p = text;
  bool ok = true;
  // The body runs at least once, which is how an empty text still yields one empty argument.
  do {
    while (is_blank(*p))
      ++p;
    size_t length = 0;
    char quote = 0;   // the quote that opened the current stretch, or 0
    for (; *p; ++p) {
      // Tested before the quotes, so a backslash escapes inside single quotes too.
      if (*p == '\\') {
        if (p[1] == 0)
          break;   // a backslash at the very end escapes nothing and is dropped
        scratch[length++] = *++p;
      } else if (quote) {
        if (*p == quote)
          quote = 0;
        else
          scratch[length++] = *p;
      } else if (*p == '\'' || *p == '"') {
        // A quote does not end the argument: a"b c"d becomes the single argument ab cd.
        quote = *p;
      } else if (is_blank(*p)) {
        break;
      } else {
        scratch[length++] = *p;
      }
    }
    // Steps over the dropped final backslash; left there, it would keep the outer loop running
    // forever.
    if (*p == '\\')
      ++p;
    ok = append_arg(&b, raw_copy(scratch, length));
    // Skipping trailing blanks here keeps "a " from producing a second, empty argument.
    while (is_blank(*p))
      ++p;
  } while (ok && *p);
  std::free(scratch);
  if (!ok) {
    // The entries are null if the first append failed, otherwise null-terminated after the last
    // success, so both cases can be freed.
    free_arg_vector(b.entries);
    return nullptr;
  }
  return b.entries;
}

char **copy_arg_vector (char *const *vector)
{
  if (!vector)
    return nullptr;
  size_t count = 0;
  while (vector[count])
    ++count;
  auto **copy = static_cast<char **>(region_raw_alloc(nullptr, (count + 1) * sizeof(char *)));
  if (!copy)
    return nullptr;
  for (size_t i = 0; i < count; ++i) {
    copy[i] = raw_copy(vector[i], std::strlen(vector[i]));
    if (!copy[i]) {
      // This null ends the partly filled vector, so freeing stops before the uninitialised slots.
      copy[i] = nullptr;
      free_arg_vector(copy);
      return nullptr;
    }
  }
  copy[count] = nullptr;
  return copy;
}
