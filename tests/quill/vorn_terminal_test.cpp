// The line editor inside the debugger: vorn reads its commands through quill at a
// terminal.  Completion through the debugger's completer, history expansion, the history
// file across two runs, and C-d on an empty line quitting with status 0.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness/pty.h"

// Drives the whole debugger at a pseudo-terminal: a test starts it in a temporary home directory,
// types commands with command(), and ends it with C-d. Most commands are echo with a typed "\n" at
// the end. The editor shows that as a backslash and an "n", while the debugger's output ends in a
// real line break that the terminal sends as "\r\n", which tells the answer from the typed line.
static const std::string PROMPT = "(vorn) ";
static const std::string RET = "\r";

class VornTerminalTest : public ::testing::Test {
protected:
  std::string home_;
  pty_session session_;

  void SetUp () override
  {
    char dir[] = "/tmp/quill_vorn_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home_ = dir;
  }

  void TearDown () override { std::filesystem::remove_all(home_); }

  void start (std::vector<std::string> env = {}, const std::string &term = "vt100")
  {
    // A test may run the debugger several times in the same home directory, so the descriptor of
    // the run before is closed first.
    if (session_.master_fd >= 0) {
      close(session_.master_fd);
      session_.master_fd = -1;
    }
    pty_options options;
    options.argv = { VORN_PROGRAM, "--nw", "-nx", "-q" };
    options.env = { "HOME=" + home_, "TERM=" + term };
    options.env.insert(options.env.end(), env.begin(), env.end());
    options.cwd = home_;
    ASSERT_TRUE(pty_start(session_, options));
    ASSERT_TRUE(pty_expect(session_, PROMPT)) << pty_unconsumed(session_);
  }

  void command (const std::string &keys, const std::string &answer)
  {
    // The answer is looked for anywhere in the output, so it has to contain something that the
    // typed line does not show, such as the line break.
    pty_type(session_, keys + RET);
    EXPECT_TRUE(pty_expect(session_, answer)) << testing::PrintToString(keys) << "\n" << pty_unconsumed(session_);
    EXPECT_TRUE(pty_expect(session_, PROMPT)) << pty_unconsumed(session_);
  }

  std::string read_file (const std::string &name)
  {
    std::ifstream file(home_ + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

TEST_F(VornTerminalTest, EditingKeysAndControlDOnAnEmptyLineQuits)
{
  start();
  // "cho hi" becomes "echo hi\n": C-a goes back for the missing "e" and C-e to the end for the
  // rest.
  command("cho hi" + pty_ctrl('a') + "e" + pty_ctrl('e') + "\\n", "hi\r\n");
  command("echo one two" + pty_ctrl('w') + pty_ctrl('w') + "three\\n", "three\r\n");
  // C-d means end of input just on an empty line, so C-u clears "junk" first.
  pty_type(session_, "junk" + pty_ctrl('u'));
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0) << pty_unconsumed(session_);
}

TEST_F(VornTerminalTest, TabCompletesCommandsThroughTheDebugger)
{
  start();
  pty_type(session_, "hel\t");
  ASSERT_TRUE(pty_expect_row(session_, 0, PROMPT + "help")) << pty_screen_text(session_.screen);
  EXPECT_EQ(session_.screen.cursor_col, static_cast<int>(PROMPT.size() + 5));
  pty_type(session_, pty_ctrl('u') + "he\t\t");
  EXPECT_TRUE(pty_expect(session_, "help")) << pty_unconsumed(session_);
  pty_type(session_, pty_ctrl('u') + pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
}

TEST_F(VornTerminalTest, HistoryExpansionAndTheHistoryFileAcrossTwoRuns)
{
  start({ "HISTSIZE=3" });
  // PROMPT.substr(0, 0) is an empty answer: nothing but the next prompt is waited for.
  command("set history save on", PROMPT.substr(0, 0));
  command("set history expansion on", PROMPT.substr(0, 0));
  command("echo a a\\n", "a a\r\n");
  // An expanded line is printed before it runs, so the answer holds the expansion and then its
  // output.
  command("!!", "echo a a\\n\r\na a\r\n");
  command("^a^b^", "echo b a\\n\r\nb a\r\n");
  command("!x", "x: Event not found.");
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
  // Five commands were entered and the limit of 3 keeps the last three, already expanded. The
  // failed "!x" is not among them.
  EXPECT_EQ(read_file(".vorn_history"), "echo a a\\n\necho a a\\n\necho b a\\n\n");

  start({ "HISTSIZE=3" });
  command(pty_ctrl('p') + pty_ctrl('p'), "a a\r\n");
  // The history now holds "a a", "b a" and "a a" again; five C-p stop at the oldest of the three.
  command(pty_ctrl('p') + pty_ctrl('p') + pty_ctrl('p') + pty_ctrl('p') + pty_ctrl('p'), "a a\r\n");
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
}

TEST_F(VornTerminalTest, TheInitFileSeesTheApplicationNameVorn)
{
  // Two levels of escapes are undone on the way: the file holds "\\n", the init file parser makes
  // it "\n", and echo turns that into a line break. The macro contains no Return; command() types
  // it.
  std::ofstream(home_ + "/.inputrc") << "$if vorn\n"
                                        "set editing-mode vi\n"
                                        "\"\\C-o\": \"echo from-macro\\\\n\"\n"
                                        "$endif\n";
  start();
  command(pty_ctrl('o'), "from-macro\r\n");
  // ESC 0 w goes to "xx" and dw deletes it with its blank, which leaves "echo foo\n".
  command("echo xx foo\\n\0330wdw", "foo\r\n");
  pty_type(session_, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session_), 0);
}

// The keys as a terminal sends them, at a pseudo-terminal that says it is an xterm or a
// vt100: the arrows move and recall, Delete deletes once the init file binds it, and a
// key that nothing binds (Home, End, Delete without a binding) inserts nothing.
TEST_F(VornTerminalTest, ArrowsHomeEndAndDeleteAtTheTerminal)
{
  const std::string left = "\033[D", up = "\033[A", del = "\033[3~";
  for (const char *term : { "xterm", "vt100" }) {
    for (bool bind_delete : { false, true }) {
      // The file of the run before would keep Delete bound; removing one that does not exist does
      // no harm.
      std::filesystem::remove(home_ + "/.inputrc");
      if (bind_delete)
        std::ofstream(home_ + "/.inputrc") << "\"\\e[3~\": delete-char\n";
      SCOPED_TRACE(std::string(term) + (bind_delete ? ", Delete bound" : ", no init file"));
      start({}, term);
      const std::string end = pty_ctrl('e') + "\\n";
      // Three lefts put the cursor on the "X", which goes away if Delete is bound and stays
      // otherwise. The leading "\r\n" ties the answer to the start of a line.
      command("echo aXbc" + left + left + left + del + end, bind_delete ? "\r\nabc\r\n" : "\r\naXbc\r\n");
      // The "b" lands between "a" and "c" just when none of the four Home and End sequences moves
      // the cursor or inserts text.
      command("echo ac" + left + "\033[H" + "\033[1~" + "\033OF" + "\033[4~" + "b" + end, "\r\nabc\r\n");
      // The recalled line already ends in "\n", so it needs no more than Return.
      command(up, "\r\nabc\r\n");
      pty_type(session_, pty_ctrl('d'));
      EXPECT_EQ(pty_wait_exit(session_), 0);
    }
  }
}
