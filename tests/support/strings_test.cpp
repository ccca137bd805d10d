// String copies, joining, formatting into new strings, argument vectors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/io.h"
#include "support/memory.h"
#include "support/strings.h"

// Checks the string helpers by comparing what they return with literal expectations, releasing the
// allocated results along the way. Argument vectors are first turned from a null-terminated char
// ** into a std::vector<std::string>, so one comparison covers count, order and text. One test
// swaps the raw allocator, which is shared state, and has to put it back for the tests that
// follow. The last two tests turn to reading a pipe in pieces and to the process signal mask.
static std::vector<std::string> as_list (char **vector)
{
  std::vector<std::string> out;
  // A null vector gives an empty list, so a failed split shows up as a mismatch rather than a
  // crash.
  for (char **p = vector; p && *p; ++p)
    out.emplace_back(*p);
  return out;
}

TEST(StringCopies, CopiesJoinsAndTails)
{
  char *c = copy_bytes_as_string("abcdef", 3);
  EXPECT_STREQ(c, "abc");
  std::free(c);
  char *j = join_strings("a", "b", "c", nullptr);
  EXPECT_STREQ(j, "abc");
  std::free(j);
  // With no pieces before the terminating null the result is still a string that the caller frees,
  // not null.
  j = join_strings(nullptr);
  EXPECT_STREQ(j, "");
  std::free(j);
  char *s = clone_string("xyz");
  EXPECT_STREQ(s, "xyz");
  std::free(s);
  EXPECT_STREQ(path_tail("/x/y/z.c"), "z.c");
  EXPECT_STREQ(path_tail("z.c"), "z.c");
  EXPECT_STREQ(path_tail("dir/"), "");
}

TEST(FormatToNewString, MeasuresFirstSoLongOutputFits)
{
  char *out = nullptr;
  EXPECT_EQ(format_to_new_string(&out, "%s-%d", "abc", 42), 6);
  EXPECT_STREQ(out, "abc-42");
  std::free(out);
  // Widths from '*' and long floats are where an estimate goes wrong.
  int n = format_to_new_string(&out, "%*d|%.*f|%Lf", 500, 7, 300, 1.0, 1e300L);
  // Must stop the test here, because building a std::string from null below is undefined.
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(n, static_cast<int>(std::string(out).size()));
  // The padded integer takes 500 characters and 1.0 with 300 decimals takes 302, so with the bar
  // between them there are 803 before the long double adds its digits.
  EXPECT_GT(n, 800);
  std::free(out);
}

static void *failing_alloc (size_t) { return nullptr; }
static void *failing_realloc (void *, size_t) { return nullptr; }

TEST(FormatToNewString, AFailedAllocationGivesNoneAndLengthZero)
{
  memory_set_raw_allocator_for_test(failing_alloc, failing_realloc);
  // Starts as a non-null value, so the null seen below proves that the failing call wrote it.
  char *out = reinterpret_cast<char *>(1);
  int n = format_to_new_string(&out, "%d", 5);
  char **v = split_arg_string("a b");
  // The allocator goes back before the checks, which confines the failure to the two calls above.
  memory_set_raw_allocator_for_test(nullptr, nullptr);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(v, nullptr);
}

struct split_case {
  const char *text;
  std::vector<std::string> expected;
};

TEST(SplitArgString, CaseTable)
{
  // Quotes group characters without ending an argument: in the row with "cd ef", the quoted part
  // joins ab and gh into abcd efgh.
  const split_case cases[] = {
    { "a 'b c' d\\\"e",          { "a", "b c", "d\"e" } },
    { "",                        { "" } },
    { "   \t ",                  { "" } },
    { "  lead  trail\t ",        { "lead", "trail" } },
    { "\"x 'y' z\"",             { "x 'y' z" } },
    { "'a\\'b'",                 { "a'b" } },           // backslash inside quotes too
    { "ab\"cd ef\"gh i",         { "abcd efgh", "i" } },
    { "''",                      { "" } },
    { "'' x",                    { "", "x" } },
    { "'unclosed stretch",       { "unclosed stretch" } },
    { "end\\",                   { "end" } },
    { "a\\ b c",                 { "a b", "c" } },
    { "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
      { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17" } },
  };
  for (const split_case &c : cases) {
    char **v = split_arg_string(c.text);
    EXPECT_EQ(as_list(v), c.expected) << "text: " << c.text;
    char **copy = copy_arg_vector(v);
    EXPECT_EQ(as_list(copy), c.expected);
    // Both vectors are freed below, so a shared one would be freed twice.
    EXPECT_NE(copy, v);
    free_arg_vector(v);
    free_arg_vector(copy);
  }
  EXPECT_EQ(split_arg_string(nullptr), nullptr);
  EXPECT_EQ(copy_arg_vector(nullptr), nullptr);
  free_arg_vector(nullptr);
}

TEST(ReadAllBytes, ReadsUntilFullOrEndOfFileAndReportsErrors)
{
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "hello", 5), 5);
  // With the write end closed, the second read meets end of file after two bytes instead of
  // waiting for more.
  close(fds[1]);
  char buffer[16] = {};
  EXPECT_EQ(read_all_bytes(fds[0], buffer, 3), 3);
  EXPECT_EQ(read_all_bytes(fds[0], buffer + 3, 10), 2);
  EXPECT_STREQ(buffer, "hello");
  close(fds[0]);
  EXPECT_LT(read_all_bytes(-1, buffer, 4), 0);
}

TEST(UnblockAllSignals, EmptiesTheMaskAndAbortsOnANonzeroArgument)
{
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  EXPECT_EQ(unblock_all_signals(0), 1);
  sigset_t now;
  // A null new set changes nothing and only fetches the current mask.
  sigprocmask(SIG_BLOCK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGUSR1));
  // The death check runs the call in a child process, so the abort does not end this one.
  EXPECT_DEATH(unblock_all_signals(1), "");
}
