// The line editor at a real (pseudo-)terminal, through the program quill_echo: raw mode
// and its restoring, the window size, job-control signals, the history file across runs,
// completion, searches and the init file.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/pty.h"

using namespace std::chrono_literals;

// Runs programs on a pseudo-terminal, types keys at them as bytes, and checks either the output as
// it arrives or a row of the screen. start() launches quill_echo in the test's temporary home and
// waits for the first prompt, so an init file has to be written before it. line() does one round
// of keys, Return, printed result and next prompt; a test that looks at the screen before Return
// types and waits by itself. Row numbers count from 0 and depend on how many lines were printed
// before.
static const std::string PROMPT = "(vorn) ";
static const std::string RET = "\r";

// home_ outlives a single run of the program: a test may call start() twice and find the history
// file of the first run in place. It is removed only when the test ends.
class TerminalTest : public ::testing::Test {
protected:
  std::string home_;
  pty_session session_;

  void SetUp () override
  {
    // mkdtemp() writes the final name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/quill_pty_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
  }

  void TearDown () override
  {
    std::filesystem::remove_all(home_);
  }

  void start (std::vector<std::string> args = {}, int rows = 24, int cols = 80)
  {
    // A second run in one test uses the same session_, so the old master descriptor is closed
    // before pty_start() gets the object again. The tests wait for the first program's exit before
    // they come here.
    if (session_.master_fd >= 0) {             // a session that has ended
      close(session_.master_fd);
      session_.master_fd = -1;
    }
    pty_options options;
    options.argv = { QUILL_ECHO };
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    // HOME makes ~/.inputrc and "~/" in an $include resolve inside the test's directory, so
    // write_file() decides which bindings are in force.
    options.env = { "HOME=" + home_, "TERM=vt100" };
    options.cwd = home_;
    options.rows = rows;
    options.cols = cols;
    // A failed ASSERT returns from start() but not from the test that called it; the test body
    // runs on and may report follow-up failures.
    ASSERT_TRUE(pty_start(session_, options));
    ASSERT_TRUE(pty_expect(session_, PROMPT)) << pty_unconsumed(session_);
  }

  // Types a line's keys and Return, and waits for the echo of the result and the next prompt.
  void line (const std::string &keys, const std::string &result)
  {
    // The brackets that quill_echo puts around a line tell its result from the keys as the editor
    // draws them. Waiting for the prompt as well keeps the next keys from running ahead of the
    // program.
    pty_type(session_, keys + RET);
    EXPECT_TRUE(pty_expect(session_, "[" + result + "]")) << "typed " << testing::PrintToString(keys)
                                                           << "\n" << pty_unconsumed(session_);
    EXPECT_TRUE(pty_expect(session_, PROMPT)) << pty_unconsumed(session_);
  }

  void write_file (const std::string &name, const std::string &text)
  {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before a program started next can read it.
    std::ofstream(home_ + "/" + name) << text;
  }

  std::string read_file (const std::string &name)
  {
    // A file that does not exist gives an empty string. The history file is written after the end
    // of input, so read it after pty_wait_exit().
    std::ifstream file(home_ + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string row (int r) { return pty_screen_row(session_.screen, r); }
  int cursor_row () { return session_.screen.cursor_row; }
  int cursor_col () { return session_.screen.cursor_col; }
};

TEST_F(TerminalTest, EditingKeysShowOnTheScreenAndEndOfInputQuits)
{
  start();
  pty_type(session_, "world" + pty_ctrl('a') + "hello ");
  ASSERT_TRUE(pty_expect_row(session_, 0, PROMPT + "hello world"));
  EXPECT_EQ(cursor_col(), static_cast<int>(PROMPT.size() + 6));
  // C-e and "!" give "hello world!" with the cursor at 12; two C-b bring it to 10, on the "d",
  // which C-d deletes.
  pty_type(session_, pty_ctrl('e') + "!" + pty_ctrl('b') + pty_ctrl('b') + pty_ctrl('d'));
  EXPECT_TRUE(pty_expect_row(session_, 0, PROMPT + "hello worl!"));
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[hello worl!]"));
  ASSERT_TRUE(pty_expect(session_, PROMPT));
  // A count of -3 inserts no "x", and C-f with -3 goes three columns back, so "Z" lands before
  // "abc".
  line(pty_meta("-3") + "x" + "abc" + pty_meta("-3") + pty_ctrl('f') + "Z", "Zabc");
  // The keys between C-x ( and C-x ) take effect while they are recorded, and C-x e plays them
  // once more: "ab", "cd", "cd".
  line("ab" + pty_ctrl('x') + "(cd" + pty_ctrl('x') + ")" + pty_ctrl('x') + "e", "abcdcd");
  // The second C-y makes "one twotwo"; the undo takes back just that yank.
  line("one two" + pty_ctrl('w') + pty_ctrl('y') + pty_ctrl('y') + pty_ctrl('_'), "one two");
  // C-k kills "b", then "aa b" from column 0. The C-a between them keeps the kills apart, so C-y
  // brings "aa b" and M-y replaces it with the older "b".
  line("aa bb" + pty_ctrl('b') + pty_ctrl('k') + pty_ctrl('a') + pty_ctrl('k') + pty_ctrl('y') + pty_meta("y"), "b");
  pty_type(session_, pty_ctrl('d'));
  EXPECT_TRUE(pty_expect(session_, "[eof]"));
  EXPECT_EQ(pty_wait_exit(session_), 0);
}

TEST_F(TerminalTest, RawModeOnlyWhileALineIsRead)
{
  start();
  struct termios modes;
  ASSERT_TRUE(pty_get_modes(session_, &modes));
  EXPECT_FALSE(modes.c_lflag & ICANON) << "the editor reads keys one by one";
  EXPECT_FALSE(modes.c_lflag & ECHO) << "and echoes them itself";
  // ISIG has to stay on for C-c and C-z to become signals, as the tests below need. With ICRNL
  // off, Return arrives as CR and stays distinct from C-j.
  EXPECT_TRUE(modes.c_lflag & ISIG);
  EXPECT_FALSE(modes.c_iflag & ICRNL);
  // quill_echo looks at the modes itself when it gets this line, after the editor has returned and
  // before it is called again.
  pty_type(session_, "modes" + RET);
  EXPECT_TRUE(pty_expect(session_, "icanon=1 echo=1 icrnl=1")) << "modes are back between lines";
  ASSERT_TRUE(pty_expect(session_, PROMPT));
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
  ASSERT_TRUE(pty_get_modes(session_, &modes));
  EXPECT_TRUE(modes.c_lflag & ICANON) << "and after the last line";
  EXPECT_TRUE(modes.c_lflag & ECHO);
}

TEST_F(TerminalTest, ALongLineScrollsWithMarkers)
{
  start();
  std::string text;
  for (int i = 0; i < 10; i++)
    text += "abcdefghij";
  std::string built = PROMPT + text;        // 107 columns
  pty_type(session_, text);
  // Width 79: at built position 78 the margin became 26; it stays until position 104,
  // then (104 / 26 - 2) * 26 = 52.
  ASSERT_TRUE(pty_expect_row(session_, 0, "<" + built.substr(53))) << pty_screen_text(session_.screen);
  // The marker takes the place of built[52], so the text goes on with built[53]; the cursor behind
  // the last character is at 107 - 52 = 55.
  EXPECT_EQ(cursor_col(), 107 - 52);
  pty_type(session_, pty_ctrl('a'));
  // With the margin back at 0, the last of the 79 usable columns holds ">" and built[0] to
  // built[77] fill the others.
  EXPECT_TRUE(pty_expect_row(session_, 0, built.substr(0, 78) + ">")) << pty_screen_text(session_.screen);
  EXPECT_EQ(cursor_col(), static_cast<int>(PROMPT.size()));
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[" + text + "]"));
}

TEST_F(TerminalTest, AWindowResizeIsFollowed)
{
  start({}, 24, 100);
  std::string text(60, 'x');
  pty_type(session_, text);
  ASSERT_TRUE(pty_expect_row(session_, 0, PROMPT + text)) << "a 100-column window is used from the start";
  pty_resize(session_, 24, 40);
  // Width 39, steps of 13: the cursor at 67 puts the margin at (67 / 13 - 2) * 13 = 39.
  std::string built = PROMPT + text;
  ASSERT_TRUE(pty_expect(session_, "\r<" + built.substr(40))) << pty_unconsumed(session_);
  pty_settle(session_);
  // The marker and built[40] to built[66] make 28 columns; the rest of the row is not compared.
  EXPECT_EQ(row(0).substr(0, 28), "<" + built.substr(40));
  EXPECT_EQ(cursor_col(), 67 - 39);
  pty_type(session_, "y");
  // The "y" has to be handled at the narrow width before the window grows again; it brings the
  // cursor to 68, and the 32 "z" then to 100.
  EXPECT_TRUE(pty_expect(session_, "y"));
  pty_resize(session_, 24, 100);
  pty_type(session_, std::string(32, 'z'));
  // Width 99 again: the cursor passed 97 at 98, where (98 / 33 - 2) * 33 keeps the margin
  // at 0, and at 99, where it becomes 33.
  ASSERT_TRUE(pty_expect_row(session_, 0, "<" + (built + "y" + std::string(32, 'z')).substr(34)))
      << pty_screen_text(session_.screen);
  EXPECT_EQ(cursor_col(), 100 - 33);
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[" + text + "y" + std::string(32, 'z') + "]"));
}

TEST_F(TerminalTest, InterruptKeepsTheLine)
{
  start();
  pty_type(session_, "abc");
  // The terminal normally throws away unread input when C-c or C-z raises a signal, so the text
  // must be on the screen before the key is sent.
  ASSERT_TRUE(pty_expect_row(session_, 0, PROMPT + "abc"));
  pty_type(session_, pty_ctrl('c'));         // the terminal sends SIGINT: the read goes on
  pty_settle(session_);
  pty_type(session_, "d" + RET);
  EXPECT_TRUE(pty_expect(session_, "[abcd]")) << pty_unconsumed(session_);
  ASSERT_TRUE(pty_expect(session_, PROMPT));
  // SIGALRM would end a process that leaves it at its default action, so the answer also shows
  // that the program is still alive.
  pty_signal(session_, SIGALRM);
  pty_type(session_, "e" + RET);
  EXPECT_TRUE(pty_expect(session_, "[e]")) << "an alarm does not disturb the read either";
}

TEST_F(TerminalTest, ControlZStopsWithTheTerminalRestoredAndResumes)
{
  // start() is not used because quill_echo has to run as a job under quill_jobs, which gets its
  // path as an argument.
  pty_options options;
  options.argv = { QUILL_JOBS, QUILL_ECHO };
  options.env = { "HOME=" + home_, "TERM=vt100" };
  options.cwd = home_;
  ASSERT_TRUE(pty_start(session_, options));
  ASSERT_TRUE(pty_expect(session_, PROMPT));
  pty_type(session_, "ef");
  ASSERT_TRUE(pty_expect_row(session_, 0, PROMPT + "ef"));
  pty_type(session_, pty_ctrl('z'));
  // quill_jobs reads the modes once the stop is reported, so the editor must have restored them
  // before it stopped.
  EXPECT_TRUE(pty_expect(session_, "[stopped icanon=1 echo=1]")) << pty_unconsumed(session_);
  EXPECT_TRUE(pty_expect(session_, PROMPT + "ef")) << "the line is drawn again after fg";
  pty_type(session_, "g" + RET);
  EXPECT_TRUE(pty_expect(session_, "[efg]")) << pty_unconsumed(session_);
  EXPECT_TRUE(pty_expect(session_, PROMPT)) << pty_unconsumed(session_);
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0) << testing::PrintToString(session_.output);
}

TEST_F(TerminalTest, TheHistoryFileIsSavedAndReadBackWithALimit)
{
  start({ "--history", home_ + "/.vorn_history", "--limit", "3" });
  for (const char *l : { "one", "two", "three", "four" })
    line(l, l);
  // The history is now two, three, four. Two C-p reach "three", which is added again although it
  // is a duplicate, and "two" drops out.
  line(pty_ctrl('p') + pty_ctrl('p'), "three");
  // From three, four, three the keys go to the last "three", to "four" and back to "three"; adding
  // it leaves four, three, three, as the file shows.
  line(pty_ctrl('p') + pty_ctrl('p') + pty_ctrl('n'), "three");
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
  EXPECT_EQ(read_file(".vorn_history"), "four\nthree\nthree\n");

  start({ "--history", home_ + "/.vorn_history", "--limit", "3" });
  // The fourth C-p finds nothing older than the third entry and stays on "four". Adding that drops
  // the oldest entry, the same "four" read from the file.
  line(pty_ctrl('p') + pty_ctrl('p') + pty_ctrl('p') + pty_ctrl('p'), "four");
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
  EXPECT_EQ(read_file(".vorn_history"), "three\nthree\nfour\n");
}

TEST_F(TerminalTest, HistoryExpansionAtThePrompt)
{
  start({ "--expand" });
  line("print a a", "print a a");
  line("!!", "print a a");
  // The expanded text is what enters the history, so each line here builds on the result before
  // it: "!-1" stands for "print a a", and ^a^b^ then changes just the first "a".
  line("!-1 x", "print a a x");
  line("^a^b^", "print b a x");
  line("!p:gs/a/c/", "print b c x");
  line("!!:1-$", "b c x");
  // A failed expansion prints its message without brackets and adds nothing to the history, so
  // line() cannot be used, and "!!" below still means "b c x", which has no word 9.
  pty_type(session_, "!zz" + RET);
  EXPECT_TRUE(pty_expect(session_, "zz: Event not found."));
  ASSERT_TRUE(pty_expect(session_, PROMPT));
  pty_type(session_, "!!:9" + RET);
  EXPECT_TRUE(pty_expect(session_, ":9: Bad word specifier."));
  ASSERT_TRUE(pty_expect(session_, PROMPT));
}

TEST_F(TerminalTest, TabCompletesAndASecondTabLists)
{
  start();
  pty_type(session_, "hel\t");
  ASSERT_TRUE(pty_expect_row(session_, 0, PROMPT + "help")) << pty_screen_text(session_.screen);
  // The expected row leaves out the blank after "help"; the cursor column, 7 + 4 + 1 = 12, proves
  // that it is there.
  EXPECT_EQ(cursor_col(), static_cast<int>(PROMPT.size() + 5)) << "a space follows the unique match";
  // The three words share no more than "h", so the first Tab adds nothing and the second one lists
  // them, sorted and not in the order of echo_words.
  pty_type(session_, pty_ctrl('u') + "h\t\t");
  ASSERT_TRUE(pty_expect(session_, "handle  hbreak  help")) << pty_unconsumed(session_);
  EXPECT_TRUE(pty_expect_row(session_, 2, PROMPT + "h")) << "the line comes back below the list";
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[h]"));
}

TEST_F(TerminalTest, ManyCandidatesAskBeforeListing)
{
  start({ "--words", "120" });
  // w001 to w120 have just "w" in common, so the first Tab cannot extend it.
  pty_type(session_, "w\t\t");
  ASSERT_TRUE(pty_expect(session_, "There are 120 possibilities.  Do you really\r\nwish to see them all? (y or n)"))
      << pty_unconsumed(session_);
  pty_type(session_, "n");
  EXPECT_TRUE(pty_expect(session_, PROMPT + "w"));
  // One Tab is enough to be asked again after the "n".
  pty_type(session_, "\t");
  ASSERT_TRUE(pty_expect(session_, "(y or n)"));
  pty_type(session_, "y");
  EXPECT_TRUE(pty_expect(session_, "w120")) << pty_unconsumed(session_);
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[w]"));
}

TEST_F(TerminalTest, IncrementalAndNonIncrementalSearches)
{
  start();
  line("print alpha", "print alpha");
  line("break main", "break main");
  line("print beta", "print beta");
  pty_type(session_, pty_ctrl('r') + "pr");
  // Each of the three lines took two rows, one for the typed line and one for the bracketed
  // result, so this prompt is on row 6; after one more line it is on row 8.
  ASSERT_TRUE(pty_expect_row(session_, 6, "(reverse-i-search)`pr': print beta")) << pty_screen_text(session_.screen);
  pty_type(session_, pty_ctrl('r'));
  ASSERT_TRUE(pty_expect_row(session_, 6, "(reverse-i-search)`pr': print alpha"));
  pty_type(session_, pty_ctrl('g'));
  EXPECT_TRUE(pty_expect_row(session_, 6, "(vorn)")) << "C-g: the line as before the search";
  // ESC ends the search and keeps the line that was found; the "x" typed before is replaced by it.
  pty_type(session_, "x" + pty_ctrl('r') + "main" + "\033");
  EXPECT_TRUE(pty_expect_row(session_, 6, PROMPT + "break main")) << pty_screen_text(session_.screen);
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[break main]"));
  ASSERT_TRUE(pty_expect(session_, PROMPT));
  pty_type(session_, pty_meta("p") + "alp");
  ASSERT_TRUE(pty_expect_row(session_, 8, PROMPT + ":alp")) << pty_screen_text(session_.screen);
  // The first Return ends the search text and recalls the line; it takes a second one to enter it.
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect_row(session_, 8, PROMPT + "print alpha")) << pty_screen_text(session_.screen);
  EXPECT_EQ(cursor_col(), static_cast<int>(PROMPT.size())) << "the cursor goes to the start";
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[print alpha]"));
}

TEST_F(TerminalTest, AnInitFileSelectsViModeForVornAndBindsAMacro)
{
  write_file(".inputrc", "# for the debugger only\n"
                         "$if vorn\n"
                         "set editing-mode vi\n"
                         "\"\\C-o\": \"foo bar\"\n"
                         "$else\n"
                         "set editing-mode emacs\n"
                         "$endif\n");
  start();
  line(pty_ctrl('o'), "foo bar");
  // An octal escape takes at most three digits, so "\0330" is ESC followed by the vi command "0".
  line("foo bar baz\0330dw", "bar baz");
  line("foo bar baz\0330cwX\033", "X bar baz");
  line("foo bar baz\0330d3w", "");
  line("a b c d\0330dw.", "c d");
  line("foo bar baz\0330wd$", "foo ");
  line("abc\0330rX", "Xbc");
  // In replace mode DEL brings back the characters typed over: "xyzdef" becomes "xbcdef" after
  // two.
  line("abcdef\0330Rxyz\177\177", "xbcdef");
  pty_type(session_, "\004");
  EXPECT_TRUE(pty_expect(session_, "[eof]"));
  EXPECT_EQ(pty_wait_exit(session_), 0);
}

TEST_F(TerminalTest, TheSameInitFileLeavesAnotherApplicationInEmacsMode)
{
  // The C-x d binding stands after $endif and so holds for any application name; the vi setting is
  // skipped for "other".
  write_file(".inputrc", "$if vorn\nset editing-mode vi\n$endif\n\"\\C-xd\": dump-functions\n");
  start({ "--app", "other" });
  line("ab" + pty_meta("b") + "X", "Xab");
  pty_type(session_, "q" + pty_ctrl('x') + "d");
  EXPECT_TRUE(pty_expect(session_, "abort can be found on \"\\C-g\", \"\\C-x\\C-g\", \"\\e\\C-g\".\r\n"));
  EXPECT_TRUE(pty_expect(session_, "dump-functions can be found on \"\\C-xd\".\r\n"));
  EXPECT_TRUE(pty_expect(session_, PROMPT + "q")) << "the prompt and line are drawn again below";
  // With a numeric argument the same command lists the bindings in the form of an init file.
  pty_type(session_, pty_meta("1") + pty_ctrl('x') + "d");
  EXPECT_TRUE(pty_expect(session_, "\"\\C-xd\": dump-functions\r\n"));
  EXPECT_TRUE(pty_expect(session_, "# vi-yank-to (not bound)\r\n"));
  pty_type(session_, RET);
  EXPECT_TRUE(pty_expect(session_, "[q]"));
}

TEST_F(TerminalTest, UniversalArgumentTwiceFromAnIncludedFile)
{
  // The default keymap gives C-u to unix-line-discard; an included file rebinds it.
  write_file("args.inc", "\"\\C-u\": universal-argument\n");
  write_file(".inputrc", "$include ~/args.inc\n");
  start();
  line(pty_ctrl('u') + pty_ctrl('u') + "x", std::string(16, 'x'));
  // The count of 4 applies to the next key alone, so "a" comes four times and "b" once.
  line(pty_ctrl('u') + "ab", "aaaab");
  line("ab" + pty_ctrl('u') + pty_ctrl('u') + pty_ctrl('b') + "Z", "Zab");  // 16 steps stop at column 0
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
}

TEST_F(TerminalTest, WithEchoOffOnlyThePromptIsShown)
{
  start({ "--noecho" });
  // C-b steps onto the "t", so "X" goes in before it. The second C-f has nowhere to go, which is
  // where a bell could ring.
  pty_type(session_, "secret" + pty_ctrl('b') + "X" + pty_ctrl('f') + pty_ctrl('f') + RET);
  ASSERT_TRUE(pty_expect(session_, "[secreXt]"));
  // The first "secr" in all the output has to be the one right behind the bracket of the result.
  EXPECT_EQ(session_.output.find("secr"), session_.output.find("[secreXt]") + 1)
      << "the typed keys were not displayed, nor the bell rung";
  EXPECT_EQ(session_.screen.bell_count, 0);
  EXPECT_TRUE(pty_expect(session_, PROMPT));
}
