// Completion of the word before the cursor, the listing and its question, tilde expansion.
#include "editor_fixture.h"

// Types keys into the editor with a known word list behind completion, then checks the finished
// line or the printed listing. SetUp installs word_generator, which serves the shared words
// vector, so a test changes its candidates by assigning to words before the next edit. Other tests
// put in quote characters, delimiters or hooks; an attempt hook is asked ahead of the generator.
static std::string RET = "\r";
static std::vector<std::string> words;

// State 0 starts a new scan and later calls go on from the static next, so two scans cannot be
// interleaved. Matches are handed over as heap copies, duplicates included, and null ends the
// list.
static char *word_generator (const char *text, int state)
{
  static size_t next;
  if (state == 0)
    next = 0;
  size_t length = std::strlen(text);
  while (next < words.size()) {
    const std::string &word = words[next++];
    if (word.compare(0, length, text) == 0)
      return strdup(word.c_str());
  }
  return nullptr;
}

class CompleteTest : public EditorTest {
protected:
  void SetUp () override
  {
    EditorTest::SetUp();
    words = { "help", "handle", "hbreak", "info", "show", "show" };
    zq_set_completion_generator(word_generator);
  }

  // Zeros go in after the n until a word has width characters, so numbered(25, 11) starts with
  // n0000000001. A width below the length of the longest plain word would wrap the unsigned count.
  static std::vector<std::string> numbered (int count, int width)
  {
    std::vector<std::string> list;
    for (int i = 1; i <= count; i++) {
      std::string word = "n" + std::to_string(i);
      word.insert(1, static_cast<size_t>(width) - word.size(), '0');
      list.push_back(word);
    }
    return list;
  }
};

TEST_F(CompleteTest, TabCompletesAUniqueWordAndAddsASpaceAtTheEnd)
{
  EXPECT_EQ(edit("hel\t" + RET), "help ");
  EXPECT_EQ(edit("x hel\t" + RET), "x help ") << "the word starts after a delimiter";
  // M-b goes to the w and C-b one back, which leaves the cursor right after hel.
  EXPECT_EQ(edit("hel world" + meta("b") + ctrl('b') + "\t" + RET), "help world")
      << "no space is added in the middle of the line";
  EXPECT_EQ(edit("s\t" + RET), "show ") << "duplicate candidates count once";
  EXPECT_EQ(edit("h\t" + RET), "h") << "several matches insert their common prefix (none here)";
  EXPECT_EQ(edit("ha\tx" + RET), "handle x");
  EXPECT_EQ(edit("zz\t" + RET), "zz");
}

TEST_F(CompleteTest, ASecondTabListsTheCandidates)
{
  // The first Tab adds nothing, since the three words share just h; the second lists them. Cells
  // are two wider than the longest word: handle has 6 letters, so help is padded to 8.
  edit("h\t\t" + RET);
  EXPECT_NE(output().find("\nhandle  hbreak  help    \n"), std::string::npos) << output();
  edit("h" + meta("?") + RET);
  EXPECT_NE(output().find("\nhandle  hbreak  help    \n"), std::string::npos) << "possible-completions";
  edit("hel" + meta("?") + RET);
  EXPECT_NE(output().find("\nhelp\n"), std::string::npos) << "a single match is listed alone";
}

TEST_F(CompleteTest, InsertCompletionsInsertsEveryCandidate)
{
  zq_bind_sequence("\\C-o", zq_function_by_name("insert-completions"), nullptr);
  EXPECT_EQ(edit("h" + ctrl('o') + RET), "handle hbreak help ");
}

TEST_F(CompleteTest, TheListingLayoutFillsColumnsFirst)
{
  words = numbered(25, 11);                   // width 13: 79 / 13 = 6 columns, 5 rows; every column
                                              // but the layout's last is padded
  edit("n" + meta("?") + RET);
  std::string text = output();
  EXPECT_NE(text.find("\nn0000000001  n0000000006  n0000000011  n0000000016  n0000000021  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("n0000000005  n0000000010  n0000000015  n0000000020  n0000000025  \n"), std::string::npos) << text;
  // 79 / 27 = 2 columns, so three words take 2 rows, filled downwards; word 3 stands beside word 1
  // in the layout's last column and gets no padding.
  words = numbered(3, 25);                    // width 27 divides nothing: 2 columns
  edit("n" + meta("?") + RET);
  EXPECT_NE(output().find("\nn000000000000000000000001  n000000000000000000000003\nn000000000000000000000002  \n"),
            std::string::npos) << output();
}

TEST_F(CompleteTest, ManyCandidatesAskFirst)
{
  words = numbered(100, 4);
  // The n after M-? answers the question; 100 candidates reach the limit, 99 further down do not.
  edit("n" + meta("?") + "n" + RET);
  std::string text = output();
  EXPECT_NE(text.find("There are 100 possibilities.  Do you really\nwish to see them all? (y or n)"),
            std::string::npos);
  EXPECT_EQ(text.find("n001"), std::string::npos) << "n: nothing listed";
  edit("n" + meta("?") + "xy" + RET);
  EXPECT_NE(output().find("n001  "), std::string::npos) << "other keys ring; y lists";
  edit("n" + meta("?") + ctrl('g') + "k" + RET);
  EXPECT_EQ(output().find("n001"), std::string::npos);
  words = numbered(99, 4);
  edit("n" + meta("?") + RET);
  EXPECT_EQ(output().find("There are"), std::string::npos) << "99 are listed at once";
  zq_parse_init_line("set completion-query-items 3");
  words = { "a1", "a2", "a3" };
  edit("a" + meta("?") + "n" + RET);
  EXPECT_NE(output().find("There are 3 possibilities."), std::string::npos);
}

TEST_F(CompleteTest, QuotedWordsAndDelimiters)
{
  zq_set_quote_chars("'\"");
  words = { "help", "hello world" };
  EXPECT_EQ(edit("x \"hel\t" + RET), "x \"hel") << "two matches, common prefix";
  words = { "help" };
  EXPECT_EQ(edit("x \"he\t" + RET), "x \"help\" ") << "the open quote is closed";
  zq_set_word_delimiters(" ");
  EXPECT_EQ(edit("a=he\t" + RET), "a=he") << "only a blank delimits now";
}

TEST_F(CompleteTest, MatchListsHoldTheCommonPrefixFirst)
{
  words = { "break", "breakpoints", "brk" };
  char **list = zq_completion_matches("br", word_generator);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list[0], "br");
  EXPECT_STREQ(list[1], "break");
  EXPECT_STREQ(list[3], "brk");
  EXPECT_EQ(list[4], nullptr);
  for (char **p = list; *p; p++)
    std::free(*p);
  std::free(list);
  // break is both the common prefix and a candidate, so it fills slots 0 and 1 and breakpoints
  // comes at 2.
  list = zq_completion_matches("brea", word_generator);
  EXPECT_STREQ(list[0], "break");
  EXPECT_STREQ(list[2], "breakpoints");
  for (char **p = list; *p; p++)
    std::free(*p);
  std::free(list);
  EXPECT_EQ(zq_completion_matches("x", word_generator), nullptr);
  EXPECT_EQ(zq_file_name_generator("", 0), nullptr);
}

// Gets the user name without the tilde or the path after it. Null leaves the text as typed, as
// with ~someone.
static char *tilde_hook (const char *name)
{
  return std::strcmp(name, "known") == 0 ? strdup("/home/known") : nullptr;
}

TEST_F(CompleteTest, TildeExpansion)
{
  setenv("HOME", "/home/u", 1);
  struct { const char *text, *expanded; } cases[] = {
    { "~/bin", "/home/u/bin" },
    { "~", "/home/u" },
    { "a~b", "a~b" },
    { "x ~", "x /home/u" },
    { "x\t~/a ~/b", "x\t/home/u/a /home/u/b" },
    { "~someone/x", "~someone/x" },
    { "~known/src", "/home/known/src" },
  };
  zq_set_tilde_hook(tilde_hook);
  for (const auto &c : cases) {
    char *out = expand_tildes_in_text(c.text);
    EXPECT_STREQ(out, c.expanded) << c.text;
    std::free(out);
  }
  std::string long_name = "~" + std::string(300, 'n') + "/x";
  char *out = expand_tilde_word(long_name.c_str());
  EXPECT_EQ(out, long_name) << "an over-long user name is left alone";
  std::free(out);
  // With HOME unset the tilde expands to nothing.
  unsetenv("HOME");
  out = expand_tilde_word("~/x");
  EXPECT_STREQ(out, "/x");
  std::free(out);
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(edit("ls ~/src" + meta("&") + "!" + RET), "ls /home/u/src!");
  EXPECT_EQ(edit("ls x" + meta("&") + RET), "ls x");
  // The environment outlasts the test, so the fixture's own directory is put back.
  setenv("HOME", home_.c_str(), 1);
}

// Shows three possible answers: zq_no_completion() ends the attempt, null passes the word on to
// the generator, and a null-ended heap list is taken as the matches. start and end are the word's
// place in the line, 0 and 2 for ab.
static char **attempt_hook (const char *text, int start, int end)
{
  if (std::strcmp(text, "none") == 0)
    return zq_no_completion();
  if (start != 0 || std::strcmp(text, "ab") != 0 || end != 2)
    return nullptr;
  auto **list = static_cast<char **>(std::malloc(2 * sizeof(char *)));
  list[0] = strdup("abacus");
  list[1] = nullptr;
  return list;
}

TEST_F(CompleteTest, AnAttemptHookAnswersFirst)
{
  zq_set_attempt_hook(attempt_hook);
  EXPECT_EQ(edit("ab\t" + RET), "abacus ");
  EXPECT_EQ(edit("hel\t" + RET), "help ") << "no answer: the generator completes";
  testing::internal::CaptureStderr();
  EXPECT_EQ(edit("none\t" + RET), "none");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no completion at all, not even the bell";
}
