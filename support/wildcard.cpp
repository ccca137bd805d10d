// support/wildcard.cpp: shell-style wildcard matching (see wildcard.h).
#include "support/wildcard.h"

#include <cctype>

static unsigned char fold (unsigned char c, int flags)
{
  return (flags & match_case_fold) && std::isupper(c) ? static_cast<unsigned char>(std::tolower(c)) : c;
}

// True when "n" is a name position where a '.' counts as leading.
static bool at_leading_position (const char *n, const char *name, int flags)
{
  return (flags & match_period) && *n == '.'
         && (n == name || ((flags & match_path_name) && n[-1] == '/'));
}

// Reads one member character of a set at "p" (after an escape when escapes are on).
// Returns the position after it, or null when the pattern ends or, with
// match_path_name, the member is '/'.
static const char *set_member (const char *p, unsigned char *out, int flags)
{
  unsigned char c = static_cast<unsigned char>(*p++);
  if (c == '\\' && !(flags & match_no_escape))
    c = static_cast<unsigned char>(*p++);
  if (c == 0 || (c == '/' && (flags & match_path_name)))
    return nullptr;
  *out = c;
  return p;
}

// Matches the byte "ch" against the set that starts at "p" (just after '['). Returns the
// position after the closing ']', or null when the set is malformed (the pattern then
// fails).  "*matched" says whether "ch" is in the set, negation applied.
static const char *match_set (const char *p, unsigned char ch, int flags, bool *matched)
{
  bool negate = *p == '!' || *p == '^';
  if (negate)
    ++p;
  ch = fold(ch, flags);
  bool in_set = false;
  for (bool first = true;; first = false) {
    if (*p == ']' && !first)
      break;
    unsigned char low, high;
    p = set_member(p, &low, flags);
    if (!p)
      return nullptr;
    high = low;
    if (p[0] == '-' && p[1] != ']' && p[1] != 0) {
      p = set_member(p + 1, &high, flags);
      if (!p)
        return nullptr;
    }
    if (ch >= fold(low, flags) && ch <= fold(high, flags))
      in_set = true;
  }
  *matched = in_set != negate;
  return p + 1;
}

static bool match_here (const char *p, const char *n, const char *name, int flags)
{
  for (unsigned char c; (c = static_cast<unsigned char>(*p++)) != 0; ++n) {
    switch (c) {
    case '?':
      if (*n == 0 || (*n == '/' && (flags & match_path_name)) || at_leading_position(n, name, flags))
        return false;
      break;

    case '*': {
      if (at_leading_position(n, name, flags))
        return false;
      // Take the whole run of '*' and '?'; each '?' consumes one character.
      for (; *p == '*' || *p == '?'; ++p) {
        if (*p == '?') {
          if (*n == 0 || (*n == '/' && (flags & match_path_name)))
            return false;
          ++n;
        }
      }
      if (*p == 0) {
        // With path names, a trailing star still cannot cross a '/' (unless what follows
        // the '/' is the leading directory's rest).
        if ((flags & match_path_name) && !(flags & match_leading_dir))
          for (const char *rest = n; *rest; ++rest)
            if (*rest == '/')
              return false;
        return true;
      }
      unsigned char next = static_cast<unsigned char>(*p);
      if (next == '\\' && !(flags & match_no_escape))
        next = static_cast<unsigned char>(p[1]);
      next = fold(next, flags);
      // The rest is matched without the leading-period rule, since the star has taken the
      // name's start; with path names a '.' right after a '/' still counts as leading
      // (the star never spans the '/', so the rest starts at or before it).
      int rest_flags = (flags & match_path_name) ? flags : flags & ~match_period;
      for (; *n; ++n) {
        bool candidate = *p == '[' || fold(static_cast<unsigned char>(*n), flags) == next;
        if (candidate && match_here(p, n, name, rest_flags))
          return true;
        if (*n == '/' && (flags & match_path_name))
          break;   // the star itself never spans a '/'
      }
      return false;
    }

    case '[': {
      // With path names a '/' is matched only by a '/' in the pattern, never by a set
      // (not even a negated one).
      if (*n == 0 || at_leading_position(n, name, flags) || (*n == '/' && (flags & match_path_name)))
        return false;
      bool matched = false;
      p = match_set(p, static_cast<unsigned char>(*n), flags, &matched);
      if (!p || !matched)
        return false;
      break;
    }

    case '\\':
      if (!(flags & match_no_escape)) {
        c = static_cast<unsigned char>(*p++);
        if (c == 0)
          return false;   // a trailing backslash escapes nothing
      }
      [[fallthrough]];
    default:
      if (fold(c, flags) != fold(static_cast<unsigned char>(*n), flags))
        return false;
      break;
    }
  }
  return *n == 0 || ((flags & match_leading_dir) && *n == '/');
}

int match_file_pattern (const char *pattern, const char *name, int flags)
{
  return match_here(pattern, name, name, flags) ? 0 : 1;
}
