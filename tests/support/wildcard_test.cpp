// Wildcard matching of names against patterns, with each flag.
#include <gtest/gtest.h>

#include "support/wildcard.h"

// Runs match_file_pattern over a table of patterns, names and flags and compares each return value
// with the expected one. A single loop walks the table, so covering a new case takes only a new
// row. The rows are independent of each other and share no state.
struct wildcard_case {
  const char *pattern;
  const char *name;
  // The match_ constants joined with |, or 0 for plain matching.
  int flags;
  int expected;   // 0 match, 1 no match
};

static const wildcard_case wildcard_cases[] = {
  // The configuration names the object-file library maps.
  { "sh-*-*",          "sh-hms-coff",    0, 0 },
  { "sh-*-rtems*",     "sh-hms-coff",    0, 1 },
  { "sh*-*-coff",      "shl-hms-coff",   0, 0 },
  { "*",               "",               0, 0 },
  { "",                "",               0, 0 },
  { "",                "x",              0, 1 },
  { "a*",              "a",              0, 0 },
  { "*a",              "bab",            0, 1 },
  { "*b*b",            "abcbxb",         0, 0 },
  { "*?",              "",               0, 1 },
  { "?*?",             "ab",             0, 0 },
  { "*?c",             "abc",            0, 0 },
  // Sets: negation, ranges, a leading ']', '-' before ']', escapes, malformed sets.
  { "[!a-c]x",         "dx",             0, 0 },
  { "[!a-c]x",         "bx",             0, 1 },
  { "[^a-c]x",         "bx",             0, 1 },
  { "[]]",             "]",              0, 0 },
  { "[a-]",            "-",              0, 0 },
  { "[z-a]",           "m",              0, 1 },
  { "[\\]]",           "]",              0, 0 },
  { "[abc",            "a",              0, 1 },
  { "[a",              "",               0, 1 },
  { "*[0-9]",          "coff9",          0, 0 },
  { "*[0-9]",          "coff",           0, 1 },
  // Escapes, and escapes turned off.
  { "a\\*",            "a*",             0, 0 },
  { "a\\*",            "ab",             0, 1 },
  { "a\\*",            "a\\b",           match_no_escape, 0 },
  { "a\\",             "a\\",            0, 1 },       // a trailing backslash escapes nothing
  { "a\\",             "a\\",            match_no_escape, 0 },
  { "*\\x",            "abx",            0, 0 },
  // Path names: '/' only by '/'.
  { "a?b",             "a/b",            match_path_name, 1 },
  { "a?b",             "a/b",            0, 0 },
  { "a*b",             "a/b",            match_path_name, 1 },
  { "a*",              "a/b",            match_path_name, 1 },
  { "*/b",             "a/b",            match_path_name, 0 },
  { "a[/]b",           "a/b",            match_path_name, 1 },
  { "a[!x]b",          "a/b",            match_path_name, 1 },   // not by a negated set either
  { "a[!x]b",          "a/b",            0, 0 },
  // Leading periods.
  { "*.c",             ".x.c",           match_period, 1 },
  { "*.c",             ".x.c",           0, 0 },
  { ".*.c",            ".x.c",           match_period, 0 },
  { "?x",              ".x",             match_period, 1 },
  { "[.]x",            ".x",             match_period, 1 },
  { "a/*",             "a/.x",           match_period | match_path_name, 1 },
  { "a/*",             "a/.x",           match_period, 0 },
  { "*/*",             "a/.x",           match_period | match_path_name, 1 },  // after a star too
  { "*/.*",            "a/.x",           match_period | match_path_name, 0 },
  { "*/?x",            "a/.x",           match_period | match_path_name, 1 },
  { "*/*",             "a/.x",           match_period, 0 },
  { "a*x",             "a.x",            match_period, 0 },
  // Leading directory and case folding.
  { "sh-*",            "sh-x/rest",      match_leading_dir | match_path_name, 0 },
  { "sh",              "sh/rest",        match_leading_dir, 0 },
  { "sh",              "shx",            match_leading_dir, 1 },
  { "SH-*-COFF",       "sh-hms-coff",    match_case_fold, 0 },
  { "SH-*-COFF",       "sh-hms-coff",    0, 1 },
  { "[A-C]x",          "bX",             match_case_fold, 0 },
};

TEST(MatchFilePattern, CaseTable)
{
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
  // identifies the row, since every row fails at the same source line.
  for (const wildcard_case &c : wildcard_cases)
    EXPECT_EQ(match_file_pattern(c.pattern, c.name, c.flags), c.expected)
      << "pattern \"" << c.pattern << "\" name \"" << c.name << "\" flags " << c.flags;
}
