// The history list, its limit, the history file and history expansion.
#include "editor_fixture.h"

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

static std::string RET = "\r";

// Builds on the editor fixture for its reset and its fresh HOME, so each test starts with an empty
// list and can put history files in a folder that is removed afterwards. Some tests call the list
// functions directly, others drive them through keys.
class HistoryTest : public EditorTest {
protected:
  void add (std::initializer_list<const char *> lines)
  {
    for (const char *line : lines)
      hist_add_entry(line);
  }

  // Copies the texts, oldest first. Entry numbers start at hist_base(), not at 0 or 1, and the
  // base rises when a limit drops old entries, so it has to be added to the index.
  std::vector<std::string> entries ()
  {
    std::vector<std::string> all;
    for (int i = 0; i < hist_length(); i++)
      all.emplace_back(hist_entry_at(hist_base() + i)->line);
    return all;
  }

  // Returns the bytes unchanged, CRs included. A file that cannot be opened gives "", the same as
  // an empty one.
  static std::string slurp (const std::string &path)
  {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // Replaces any old content. The temporary stream is destroyed at the end of the statement, so
  // the file is written and closed before the code under test opens it.
  static void spit (const std::string &path, const std::string &text)
  {
    std::ofstream(path) << text;
  }
};

TEST_F(HistoryTest, ALimitDropsTheOldestAndRenumbers)
{
  hist_set_limit(3);
  add({ "a", "b", "c" });
  EXPECT_EQ(hist_base(), 1);
  // The fourth entry pushes out "a". Numbers stay with their entries, so the base becomes 2, "d"
  // is number 4 and number 1 no longer exists.
  add({ "d" });
  EXPECT_EQ(entries(), (std::vector<std::string>{ "b", "c", "d" }));
  EXPECT_EQ(hist_base(), 2);
  EXPECT_STREQ(hist_entry_at(4)->line, "d");
  EXPECT_EQ(hist_entry_at(1), nullptr);
  // Lowering the limit trims the list at once: "b" and "c" go, and "d" keeps its number 4.
  hist_set_limit(1);
  EXPECT_EQ(entries(), (std::vector<std::string>{ "d" }));
  EXPECT_EQ(hist_base(), 4);
  EXPECT_EQ(hist_clear_limit(), -1) << "minus the old limit while one was in force";
  // With no limit in force the same value comes back positive, so the sign tells the two states
  // apart.
  EXPECT_EQ(hist_clear_limit(), 1);
  hist_set_limit(0);
  add({ "e" });
  EXPECT_EQ(hist_length(), 0) << "a limit of 0 keeps nothing";
  // A negative limit is taken as 0.
  hist_set_limit(-5);
  EXPECT_EQ(hist_limit(), 0);
}

TEST_F(HistoryTest, PositionAndSearches)
{
  add({ "print x", "break main", "print y" });
  // Adding entries does not move the position; hist_go_to_end puts it one past the last entry,
  // where there is no current entry.
  EXPECT_EQ(hist_position(), 0);
  hist_go_to_end();
  EXPECT_EQ(hist_current_entry(), nullptr);
  EXPECT_EQ(hist_search("print", 1), -1) << "forward from the end fails at once";
  // The result is the column of the match: "int" starts at column 2 of "print y". That the
  // position also becomes 2 is a coincidence, as this is the third entry counted from 0.
  EXPECT_EQ(hist_search("int", -1), 2);
  EXPECT_EQ(hist_position(), 2);
  EXPECT_EQ(hist_search_prefix("break", -1), 0);
  EXPECT_EQ(hist_position(), 1);
  EXPECT_EQ(hist_search("zzz", -1), -1);
  EXPECT_EQ(hist_position(), 1) << "a failed search leaves the position";
  // This search returns the index of the entry instead of a column, 2 for "print y", and leaves
  // the position at 1.
  EXPECT_EQ(hist_search_at("print", 1, 1), 2);
  EXPECT_EQ(hist_position(), 1);
  // With three entries 4 is out of range: the call returns 0 and the position stays at 1, so the
  // previous entry is "print x".
  EXPECT_EQ(hist_set_position(4), 0);
  EXPECT_STREQ(hist_previous_entry()->line, "print x");
  EXPECT_EQ(hist_previous_entry(), nullptr);
  // The sum of the text lengths, without terminating NULs.
  EXPECT_EQ(hist_total_bytes(), 7 + 10 + 7);
}

// One input line with the expected return value and output text. A null out marks a row whose
// result only has to be non-zero; its text is not compared.
struct expansion_case {
  const char *line;
  // 0 when nothing was expanded, 1 when something was, and -1 when the line must not be run:
  // either an error, with the message in out, or a :p request, with the expansion in out.
  int result;
  const char *out;
};

TEST_F(HistoryTest, ExpansionEventsDesignatorsModifiersAndErrors)
{
  // All rows see the same three entries, so "!1" and "!-3" both name the "file" line and "!!"
  // names "print a b". Designators and modifiers apply from left to right: "!fi:1:t:r" takes word
  // 1, cuts it to "prog.c" and then to "prog". In the last row "!-1:$" gives "b", the substitution
  // makes it "B", and "!1:0" adds "file".
  static const expansion_case cases[] = {
    { "no events here", 0, "no events here" },
    { "a ! b != c", 0, "a ! b != c" },
    { "!!", 1, "print a b" },
    { "!-1", 1, "print a b" },
    { "!1", 1, "file /usr/src/prog.c" },
    { "!-3", 1, "file /usr/src/prog.c" },
    { "x !! y", 1, "x print a b y" },
    { "!:1-$", 1, "a b" },
    { "!!:0", 1, "print" },
    { "!$", 1, "b" },
    { "!^", 1, "a" },
    { "!*", 1, "a b" },
    { "!!:2", 1, "b" },
    { "!!:-1", 1, "a" },
    { "!!:1-", 0, nullptr },
    { "!!:5", -1, ":5: Bad word specifier." },
    { "!!:1^", -1, ":1^: Bad word specifier." },
    { "!fi", 1, "file /usr/src/prog.c" },
    { "!fi:1:h", 1, "/usr/src" },
    { "!fi:1:t", 1, "prog.c" },
    { "!fi:1:r", 1, "/usr/src/prog" },
    { "!fi:1:e", 1, ".c" },
    { "!fi:1:t:r", 1, "prog" },
    { "!?src?:1", 1, "/usr/src/prog.c" },
    { "!?src? %", 1, "file /usr/src/prog.c %" },
    { "!?src?:%", 1, "src" },
    { "!x", -1, "x: Event not found." },
    { "!99", -1, "99: Event not found." },
    { "^a^b^", 1, "print b b" },
    { "!!:s/b/c/", 1, "print a c" },
    { "!!:gs/ /_/", 1, "print_a_b" },
    { "!!:s/zz/y/", -1, "!:s/zz/y/: Event not found." },
    { "!!:q", 1, "print a b:q" },
    { "\\!!", 0, "\\!!" },
    { "echo hi!", 0, "echo hi!" },
    { "!! hi!", 1, "print a b hi!" },
    { "!!:p", -1, "print a b" },
    { "one !#", 1, "one one " },
    { "echo \"!pr\"", 1, "echo \"print a b\"" },
    { "echo '!br'", 1, "echo 'break main'" },
    { "!?prog", 1, "file /usr/src/prog.c" },
    { "!-1:$:s/b/B/ !1:0", 1, "B file" },
  };
  for (const auto &c : cases) {
    // The list is rebuilt for each row because a :p row adds its own expansion, which would shift
    // what "!-1" and "!-3" refer to.
    zq_reset_everything_for_test();
    add({ "file /usr/src/prog.c", "break main", "print a b" });
    char *out = nullptr;
    int result = hist_expand_line(c.line, &out);
    if (!c.out) {
      EXPECT_NE(result, 0) << c.line;   // only that it is handled
    } else {
      EXPECT_EQ(result, c.result) << c.line;
      EXPECT_STREQ(out, c.out) << c.line;
    }
    std::free(out);
  }
}

TEST_F(HistoryTest, QuickAndGlobalSubstitutionRules)
{
  add({ "print a a" });
  char *out;
  EXPECT_EQ(hist_expand_line("^a^b^", &out), 1);
  EXPECT_STREQ(out, "print b a") << "only the first occurrence";
  std::free(out);
  hist_add_entry("aaa");
  // Traced on "aaa": the first "a" becomes "b", the scan then skips the second "a", and the third
  // is replaced, giving "bab".
  EXPECT_EQ(hist_expand_line("!!:gs/a/b/", &out), 1);
  EXPECT_STREQ(out, "bab") << "the scan resumes one beyond the inserted text";
  std::free(out);
  // Expanding does not add to the history, so "!!" is still "aaa" and the same skip gives "xax".
  EXPECT_EQ(hist_expand_line("!!:g/a/x/", &out), 1);
  EXPECT_STREQ(out, "xax") << "g followed by another delimiter acts as gs";
  std::free(out);
}

TEST_F(HistoryTest, PrintOnlyAddsTheExpansionAndDoesNotRun)
{
  add({ "run" });
  char *out;
  EXPECT_EQ(hist_expand_line("!!:p", &out), -1);
  EXPECT_STREQ(out, "run");
  std::free(out);
  // The expander itself adds the line, as nothing else in this test does: "run" and its expansion
  // make two.
  EXPECT_EQ(hist_length(), 2);
}

TEST_F(HistoryTest, SplittingIntoWords)
{
  // Quotes and backslashes stay in the words, and shell operators split words even without blanks:
  // "2>&1" becomes "2", ">&" and "1".
  struct split_case {
    const char *line;
    std::vector<std::string> words;
  } cases[] = {
    { "print a b", { "print", "a", "b" } },
    { "  echo 'a b' \"c d\" `e f`", { "echo", "'a b'", "\"c d\"", "`e f`" } },
    { "a\\ b c", { "a\\ b", "c" } },
    { "x>>y 2>&1 a&>b <<-E $(q) $v", { "x", ">>", "y", "2", ">&", "1", "a", "&>", "b", "<<-", "E", "$(", "q", ")", "$v" } },
    { "a;b|c(d)", { "a", ";", "b", "|", "c", "(", "d", ")" } },
  };
  for (const auto &c : cases) {
    char **words = hist_split_words(c.line);
    std::vector<std::string> got;
    // The array ends with a null pointer. The caller owns each word as well as the array, so both
    // are freed.
    for (char **w = words; *w; w++) {
      got.emplace_back(*w);
      std::free(*w);
    }
    std::free(words);
    EXPECT_EQ(got, c.words) << c.line;
  }
  char *text = hist_extract_words(1, 36, "p a b c");
  EXPECT_STREQ(text, "a b c") << "36 is the last word";
  std::free(text);
  // "p a b c" has last index 3, so -1 means word 2, "b", not the last word.
  text = hist_extract_words(-1, -1, "p a b c");
  EXPECT_STREQ(text, "b") << "negative numbers count from the last index";
  std::free(text);
  // A range that runs backwards, or that starts past the last word as in the next line, gives a
  // null pointer instead of an empty string.
  EXPECT_EQ(hist_extract_words(2, 1, "p a b"), nullptr);
  EXPECT_EQ(hist_extract_words(4, 4, "p a b"), nullptr);
}

TEST_F(HistoryTest, TheFileIsReadWithoutAnUnfinishedLastLine)
{
  std::string path = home_ + "/hist";
  spit(path, "one\n\ntwo\nthree\nunfinished");
  EXPECT_EQ(hist_load_file(path.c_str()), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{ "one", "two", "three" })) << "empty lines are skipped";
  // Cleared first, so that the entries checked next come from the ranged load alone.
  hist_clear();
  EXPECT_EQ(hist_load_file_range(path.c_str(), 2, 3), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{ "two" }));
  // Failures come back as the errno value itself, not as -1.
  EXPECT_EQ(hist_load_file((home_ + "/missing").c_str()), ENOENT);
  EXPECT_EQ(hist_load_file(home_.c_str()), EISDIR) << "a folder cannot be read fully";
}

TEST_F(HistoryTest, AFileWithCrLfLineEndsReadsAsItsLfTwin)
{
  std::string path = home_ + "/hist";
  spit(path, "one\r\ntwo\rtoo\r\n\r\nthree\r\n");
  EXPECT_EQ(hist_load_file(path.c_str()), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{ "one", "two\rtoo", "three" }))
      << "a CR elsewhere stays; a CR LF line is empty";
  // Truncating counts empty lines although loading skips them: the last two lines of the file are
  // the empty one and "three".
  EXPECT_EQ(hist_truncate_file(path.c_str(), 2), 0);
  EXPECT_EQ(slurp(path), "\nthree\n") << "written back with LF alone";
}

TEST_F(HistoryTest, SavingReplacesTheFileAndRoundTrips)
{
  std::string path = home_ + "/hist";
  spit(path, "stale\n");
  add({ "a", "b c" });
  EXPECT_EQ(hist_save_file(path.c_str()), 0);
  EXPECT_EQ(slurp(path), "a\nb c\n");
  hist_clear();
  // With a limit of 1 the load still reads both lines, but only the newest, "b c", stays in the
  // list.
  hist_set_limit(1);
  EXPECT_EQ(hist_load_file(path.c_str()), 0);
  EXPECT_EQ(entries(), (std::vector<std::string>{ "b c" }));
  // Appends just the newest entry, so "b c" is now in the file twice; keeping the last two lines
  // then removes "a".
  EXPECT_EQ(hist_append_file(1, path.c_str()), 0);
  EXPECT_EQ(slurp(path), "a\nb c\nb c\n");
  EXPECT_EQ(hist_truncate_file(path.c_str(), 2), 0);
  EXPECT_EQ(slurp(path), "b c\nb c\n");
  EXPECT_EQ(hist_append_file(1, (home_ + "/none").c_str()), ENOENT) << "appending never creates";
  char *name = hist_file_name(nullptr);
  EXPECT_EQ(std::string(name), home_ + "/.history");
  std::free(name);
}

TEST_F(HistoryTest, AFailedSaveLeavesTheOldFileWhole)
{
  std::string path = home_ + "/hist";
  spit(path, "precious\n");
  // About 5300 bytes in all, so the save must run into the 64-byte limit set below.
  for (int i = 0; i < 100; i++)
    hist_add_entry("a line long enough to pass the file size limit below");
  // Make every write past 64 bytes fail, as a full disk would.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again without privileges.
  struct rlimit small = saved;
  small.rlim_cur = 64;
  // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
  // EFBIG, which the save can then report.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int error = hist_save_file(path.c_str());
  // Put back before the checks, because the limit holds for every file this process writes,
  // including test output sent to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(slurp(path), "precious\n");
  // Only "hist" itself may be left in the folder; a second file would be a partly written copy.
  int files = 0;
  for (const auto &entry : std::filesystem::directory_iterator(home_)) {
    (void) entry;
    files++;
  }
  EXPECT_EQ(files, 1) << "the temporary file is removed";
  EXPECT_NE(hist_save_file((home_ + "/no/such/folder/hist").c_str()), 0);
}

TEST_F(HistoryTest, UpAndDownThroughHistoryAtTheEditor)
{
  // The third line recalls "beta", which is added again, so three C-p are needed to reach "alpha".
  // That adds a second "alpha", and Up, Up, Down then goes "alpha", "beta", "alpha".
  auto lines = read_all("alpha" + RET + "beta" + RET + ctrl('p') + RET + ctrl('p') + ctrl('p') + ctrl('p') + RET +
                        "\033[A\033[A\033[B" + RET);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "beta");
  EXPECT_EQ(lines[3], "alpha") << "the list was alpha beta beta";
  EXPECT_EQ(lines[4], "alpha") << "the arrow keys walk it too";
}

TEST_F(HistoryTest, NonIncrementalSearchFromARecalledLineMovesTheHistoryThere)
{
  // The first RET after M-p ends the search string and the next one accepts the edited line. In
  // the last read the first C-p shows the new "print one!", the second the "list three" entry that
  // was edited before the search.
  auto lines = read_all("print one" + RET + "break two" + RET + "list three" + RET + ctrl('p') + "X" +
                        meta("p") + "one" + RET + ctrl('e') + "!" + RET + ctrl('p') + ctrl('p') + RET);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "print one!") << "the cursor was at the start of the found line";
  EXPECT_STREQ(hist_entry_at(1)->line, "print one") << "the found entry is restored after its edit";
  EXPECT_EQ(lines[4], "list threeX") << "the line left for the search kept its edit";
  // The first RET gives an empty search string, the second accepts the line that was found.
  lines = read_all("typed" + meta("n") + RET + RET);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "print one!") << "an empty search string repeats the last one, here toward newer entries";
  lines = read_all("typed" + meta("p") + "zzz" + RET + RET);
  EXPECT_EQ(lines[0], "typed") << "nothing matches: the typed line comes back";
}
