// The debugger at a terminal: the pager, queries, Ctrl-C at the prompt and in a loop.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness/pty.h"

using namespace std::chrono_literals;

namespace {

// Runs the debugger on a pseudo-terminal and checks what a user sees after typing, Ctrl-D, an
// interrupt or a hangup. A test calls start, which launches the program in a new temporary home
// directory and waits for the first prompt; the test then alternates typed input with pty_expect,
// which consumes the output up to the text it finds. Waiting for a prompt before typing shows that
// the previous command is done. session.output keeps the whole transcript, including the echo of
// what was typed, so some checks choose text that an echo cannot contain.
class TerminalTest : public ::testing::Test {
protected:
  pty_session session;

  // ASSERT_TRUE requires a function returning void, and a failure in here returns from start
  // alone, not from the test that called it.
  void start (int rows = 24)
  {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/vorn-tty-XXXXXX";
    home = mkdtemp(pattern);
    pty_options options;
    options.argv = { VORN_PROGRAM, "--nw", "-nx", "-q" };
    options.env = { "HOME=" + home, "TERM=vt100" };
    options.cwd = home;
    options.rows = rows;
    options.cols = 80;
    std::string error;
    ASSERT_TRUE(pty_start(session, options, &error)) << error;
    ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  }

  // Ends the line with a carriage return, the character the Enter key sends.
  void type_line (const std::string &line)
  {
    pty_type(session, line + "\r");
  }

  // Serves as both HOME and working directory, so relative file names and the saved history file
  // resolve inside it.
  std::string home;
};

// A hundred lines of output against a page of 23 leave the pager with enough for a second stop
// after the first. The doubled backslash sends a literal \n for the debugger's echo to interpret.
const char long_loop[] = "set $i = 0\r"
                         "while $i < 100\r"
                         "echo line\\n\r"
                         "set $i = $i + 1\r"
                         "end\r";

void type_loop (pty_session &session)
{
  // Each line is typed after the previous prompt, as a person would.
  std::string text = long_loop;
  size_t start = 0;
  bool first = true;
  while (start < text.size())
    {
      // Every line of the text ends in a carriage return, so the search finds one as long as start
      // is inside the text.
      size_t end = text.find('\r', start);
      pty_type(session, text.substr(start, end + 1 - start));
      start = end + 1;
      // Nothing is awaited after the final "end": what follows is the loop's output, which the
      // caller examines.
      if (start < text.size())
        {
          // After "set $i = 0" the command prompt returns; from the "while" line on, the body is
          // being read and the prompt is ">".
          ASSERT_TRUE(pty_expect(session, first ? "(vorn) " : ">")) << pty_unconsumed(session);
        }
      first = false;
    }
}

TEST_F(TerminalTest, PagerStopsAtTheFullPageReturnShowsTheNextAndQQuits)
{
  start(24);
  type_loop(session);
  ASSERT_TRUE(pty_expect(session, "---Type <return> to continue, or q <return> to quit---"))
    << pty_unconsumed(session);
  // The prompt came before the 24th line: 23 lines of output on the page.
  std::string page = session.output;
  // The transcript also holds the echoed "echo line\n", but there a backslash follows "line", so
  // just the loop's own output matches "line\r\n".
  size_t lines = 0;
  for (size_t at = page.find("line\r\n"); at != std::string::npos;
       at = page.find("line\r\n", at + 1))
    lines++;
  EXPECT_EQ(lines, 23u);
  pty_type(session, "\r");
  ASSERT_TRUE(pty_expect(session, "---Type <return> to continue, or q <return> to quit---"))
    << pty_unconsumed(session);
  // The q has to end the whole loop, not just the page: the command prompt must come back and take
  // another command.
  pty_type(session, "q\r");
  ASSERT_TRUE(pty_expect(session, "Quit\r\n")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("echo still here\\n");
  EXPECT_TRUE(pty_expect(session, "still here")) << pty_unconsumed(session);
  // C-d only ends input once the editor has the terminal again: wait for the prompt.
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  pty_type(session, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session), 0);
}

TEST_F(TerminalTest, QueryAnsweredWithABareNewlineAsksAgainWithoutEatingTheNextLine)
{
  start();
  // The first definition, with an empty body, exists to make the name known, so that the second
  // one raises the question.
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, ">")) << pty_unconsumed(session);
  type_line("end");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, "Redefine command \"zz\"? (y or n) "))
    << pty_unconsumed(session);
  pty_type(session, "\r");
  ASSERT_TRUE(pty_expect(session, "Please answer y or n.")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(y or n) ")) << pty_unconsumed(session);
  pty_type(session, "n\r");
  ASSERT_TRUE(pty_expect(session, "Command \"zz\" not redefined.")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  // Had the repeated question swallowed input beyond its answer, this command would not arrive
  // whole.
  type_line("echo next\\n");
  EXPECT_TRUE(pty_expect(session, "next")) << pty_unconsumed(session);
}

TEST_F(TerminalTest, EndOfFileAtTheExitQuestionEndsTheLineAndExits)
{
  // Ctrl-D echoes nothing: without a newline of the debugger's own, what comes after the
  // exit (the shell's prompt) would start on the question's line.
  start();
  // The link lets the commands below use a short name relative to the working directory.
  ASSERT_EQ(symlink(VORN_FIXTURE_DIR "/breaks-be.coff", (home + "/breaks-be.coff").c_str()), 0);
  for (const char *line : { "file breaks-be.coff", "target sim", "load", "break twice" })
    {
      type_line(line);
      ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
    }
  // The program has to be started and stopped at a breakpoint, since a live program is what makes
  // "quit" ask.
  type_line("run");
  ASSERT_TRUE(pty_expect(session, "Breakpoint 1, twice")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("quit");
  ASSERT_TRUE(pty_expect(session, "Exit anyway? (y or n) ")) << pty_unconsumed(session);
  pty_type(session, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(session), 0);
  // pty_expect consumed everything through the question, so what remains is all that was written
  // between the Ctrl-D and the exit: one line end.
  EXPECT_EQ(pty_unconsumed(session), "\r\n");
}

TEST_F(TerminalTest, AnIgnoredSignalDuringAQueryIsNoAnswer)
{
  // Ctrl-\ (SIGQUIT) is ignored; the read it breaks must not count as an answer.
  start();
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, ">")) << pty_unconsumed(session);
  type_line("end");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, "Redefine command \"zz\"? (y or n) "))
    << pty_unconsumed(session);
  // The signal has to arrive while the query is blocked in its read; sent earlier, it would not
  // break that read at all.
  pty_settle(session);
  pty_signal(session, SIGQUIT);
  pty_settle(session);
  pty_type(session, "n\r");
  ASSERT_TRUE(pty_expect(session, "Command \"zz\" not redefined.")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  // The chosen status proves that this command ended the debugger; an exit caused by the signal
  // would not give 5.
  type_line("quit 5");
  EXPECT_EQ(pty_wait_exit(session), 5);
}

// Unlike an ignored signal, SIGINT abandons the question and the "define" with it, and returns to
// the prompt without an answer. The later status 6 shows that the session was still taking
// commands.
TEST_F(TerminalTest, InterruptDuringAQueryQuits)
{
  start();
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, ">")) << pty_unconsumed(session);
  type_line("end");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, "(y or n) ")) << pty_unconsumed(session);
  pty_settle(session);
  pty_signal(session, SIGINT);
  ASSERT_TRUE(pty_expect(session, "Quit")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("quit 6");
  EXPECT_EQ(pty_wait_exit(session), 6);
}

// A hangup ends the debugger itself, with status 0, so no prompt is awaited after it.
TEST_F(TerminalTest, HangupDuringAQueryQuits)
{
  start();
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, ">")) << pty_unconsumed(session);
  type_line("end");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("define zz");
  ASSERT_TRUE(pty_expect(session, "(y or n) ")) << pty_unconsumed(session);
  pty_settle(session);
  pty_signal(session, SIGHUP);
  EXPECT_EQ(pty_wait_exit(session), 0);
}

TEST_F(TerminalTest, InterruptInALoopQuitsBackToThePrompt)
{
  start();
  // The empty body prints nothing and the condition stays true, so the loop can end just by the
  // interrupt.
  type_line("while 1");
  ASSERT_TRUE(pty_expect(session, ">")) << pty_unconsumed(session);
  type_line("end");
  pty_settle(session);
  pty_signal(session, SIGINT);
  ASSERT_TRUE(pty_expect(session, "Quit")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("quit 4");
  EXPECT_EQ(pty_wait_exit(session), 4);
}

TEST_F(TerminalTest, InterruptWhileACommandFileRunsEndsTheFile)
{
  // A thousand files of a thousand quick lines: far longer than the wait below.  The
  // Ctrl-C lands while some line runs; it must not be forgotten before the next line.
  start();
  // The outer file sources the inner one 1000 times, a million "set" lines in all, and its last
  // line prints a marker that must not appear.
  std::string inner = home + "/inner.cmds", outer = home + "/outer.cmds";
  FILE *file = std::fopen(inner.c_str(), "w");
  ASSERT_NE(file, nullptr);
  for (int i = 0; i < 1000; i++)
    std::fputs("set $zz = 1\n", file);
  std::fclose(file);
  file = std::fopen(outer.c_str(), "w");
  ASSERT_NE(file, nullptr);
  for (int i = 0; i < 1000; i++)
    std::fprintf(file, "source %s\n", inner.c_str());
  std::fputs("echo finished\\n\n", file);
  std::fclose(file);

  type_line("source " + outer);
  pty_settle(session);
  pty_signal(session, SIGINT);
  // The short limit matters: the "Quit" has to come from the interrupt, well before the files
  // could run out.
  ASSERT_TRUE(pty_expect(session, "Quit", std::chrono::seconds(2))) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("echo after\\n");
  // The trailing "\r\n" matches the command's output and not its echo, where a backslash follows
  // "after". Running one more command first also gives a wrongly continued file the chance to
  // print its marker before the search below.
  ASSERT_TRUE(pty_expect(session, "after\r\n")) << pty_unconsumed(session);
  EXPECT_EQ(session.output.find("finished"), std::string::npos);
}

TEST_F(TerminalTest, InterruptAtAPlainPromptQuits)
{
  start();
  // With editing off the prompt is read without the line editor, so the signal meets a plain read.
  type_line("set editing off");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  pty_settle(session);
  pty_signal(session, SIGINT);
  ASSERT_TRUE(pty_expect(session, "Quit")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("echo after\\n");
  EXPECT_TRUE(pty_expect(session, "after")) << pty_unconsumed(session);
}

TEST_F(TerminalTest, HangupIsActedOnAtTheNextReadAndQuits)
{
  start();
  type_line("set editing off");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  pty_settle(session);
  pty_signal(session, SIGHUP);
  EXPECT_EQ(pty_wait_exit(session), 0);
}

TEST_F(TerminalTest, HangupDuringLineEditingIsActedOnWhenTheReadReturns)
{
  // The line editor reads on through the signal; the line it returns is not run.
  start();
  pty_settle(session);
  pty_signal(session, SIGHUP);
  pty_settle(session);
  // The typed line is what makes the editor's read return, and the pending hangup is then acted on
  // in place of the command.
  type_line("echo not run\\n");
  EXPECT_EQ(pty_wait_exit(session), 0);
  EXPECT_EQ(session.output.find("not run\r\n"), std::string::npos) << session.output;
}

TEST_F(TerminalTest, HangupWhileACommandRunsIsActedOnAtTheNextRead)
{
  // Nothing polls while "shell" waits for its child; the next read acts on the hangup.
  start();
  type_line("shell sleep 1");
  pty_settle(session);
  pty_signal(session, SIGHUP);
  EXPECT_EQ(pty_wait_exit(session), 0);
}

TEST_F(TerminalTest, TypedLinesGoToTheHistoryWhichIsListedAndSaved)
{
  start();
  type_line("set history save on");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("echo a\\n");
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  // The command lists itself as entry 3, so a line enters the history before it runs. Numbering
  // starts at 1 because the new home directory holds no earlier history.
  type_line("show commands");
  ASSERT_TRUE(pty_expect(session, "    1  set history save on\r\n"
                                  "    2  echo a\\n\r\n"
                                  "    3  show commands\r\n"))
    << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("quit");
  EXPECT_EQ(pty_wait_exit(session), 0);
  FILE *saved = std::fopen((home + "/.vorn_history").c_str(), "r");
  ASSERT_NE(saved, nullptr);
  char text[256] = {};
  size_t length = std::fread(text, 1, sizeof text - 1, saved);
  std::fclose(saved);
  // "quit" is in the file too, which shows that saving happens after the last line was recorded.
  EXPECT_EQ(std::string(text, length), "set history save on\necho a\\n\nshow commands\nquit\n");
}

TEST_F(TerminalTest, SymbolFileQueriesAnsweredNoAreNotConfirmedAndKeepTheSymbols)
{
  start();
  // Both files are linked into the working directory, so they can be named without a path.
  for (const char *name : { "coffdebug-be.coff", "cofftypes-be.coff" })
    ASSERT_EQ(symlink((std::string(VORN_FIXTURE_DIR) + "/" + name).c_str(),
                      (home + "/" + name).c_str()), 0);
  type_line("symbol-file coffdebug-be.coff");
  ASSERT_TRUE(pty_expect(session, "Reading symbols from coffdebug-be.coff...done.\r\n"))
    << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  // A second symbol file raises the question because one is already loaded; answering "n" must
  // leave the first in place.
  type_line("symbol-file cofftypes-be.coff");
  ASSERT_TRUE(pty_expect(session, "Load new symbol table from \"cofftypes-be.coff\"? (y or n) "))
    << pty_unconsumed(session);
  pty_type(session, "n\r");
  ASSERT_TRUE(pty_expect(session, "Not confirmed.")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("symbol-file");
  // The objfile is named by the full name that opened it.
  ASSERT_TRUE(pty_expect(session, ("Discard symbol table from `" + home
                                   + "/coffdebug-be.coff'? (y or n) ").c_str()))
    << pty_unconsumed(session);
  pty_type(session, "n\r");
  ASSERT_TRUE(pty_expect(session, "Not confirmed.")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  // The pattern finds "distance" through the symbols of the first file, so both refusals above
  // left them loaded.
  type_line("info functions ^dist");
  ASSERT_TRUE(pty_expect(session, "distance")) << "the first file's symbols stay\n" << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("symbol-file");
  ASSERT_TRUE(pty_expect(session, "(y or n) ")) << pty_unconsumed(session);
  pty_type(session, "y\r");
  ASSERT_TRUE(pty_expect(session, "No symbol file now.")) << pty_unconsumed(session);
  ASSERT_TRUE(pty_expect(session, "(vorn) ")) << pty_unconsumed(session);
  type_line("quit");
  EXPECT_EQ(pty_wait_exit(session), 0);
}

}  // namespace
