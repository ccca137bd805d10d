// The line editor's display: what it writes for each change, control characters, TABs,
// horizontal scrolling, messages in place of the prompt, the bell.  The output is read
// back from a file and painted on the pseudo-terminal driver's screen model.
#include "editor_fixture.h"

#include "harness/pty.h"

static std::string RET = "\r";

class DisplayTest : public EditorTest {
protected:
  pty_screen screen_;

  // Edits "keys" (without accepting) and paints the output so far; the returned line is
  // whatever the keys left when the input ended.
  void show (const std::string &keys, const char *prompt = "> ")
  {
    edit(keys, prompt);
    std::string text = output();
    // The end of input accepted the line with a newline: drop it to see the edited row.
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    // A terminal's output processing turns each newline into CR LF.
    std::string painted;
    for (char c : text)
      painted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    pty_screen_reset(screen_, 5, 80);
    pty_screen_feed(screen_, painted);
  }
};

TEST_F(DisplayTest, TypingAtTheEndWritesOnlyTheNewCharacters)
{
  edit("ab" + RET);
  EXPECT_EQ(output(), "> ab\n");
}

TEST_F(DisplayTest, RubbingOutTheLastCharacterIsBackspaceSpaceBackspace)
{
  edit("ab\177" + RET);
  EXPECT_EQ(output(), "> ab\b \b\n");
}

TEST_F(DisplayTest, AnInsertionRewritesFromTheFirstDifference)
{
  edit("ac" + ctrl('b') + "b" + RET);
  EXPECT_EQ(output(), "> ac\bbc\b\n");
  edit("abcd" + ctrl('a') + ctrl('d') + RET);
  EXPECT_EQ(output(), "> abcd\r> bcd  \b\b\b\b\b\n")
      << "back by carriage return when shorter, old text cleared with spaces";
}

TEST_F(DisplayTest, ControlCharactersTabsAndMetaBytes)
{
  show("a" + ctrl('q') + ctrl('a') + "b" + ctrl('q') + std::string(1, '\310') + ctrl('q') + "\177");
  EXPECT_EQ(pty_screen_row(screen_, 0), "> a^Ab\\310^?");
  show(ctrl('q') + "\tx", "abc");
  EXPECT_EQ(pty_screen_row(screen_, 0), "abc     x") << "a TAB after a 3-column prompt takes 5 columns";
  EXPECT_EQ(screen_.cursor_col, 9);
}

TEST_F(DisplayTest, ALongLineScrollsInThirdsWithMarkers)
{
  std::string text;
  for (int i = 0; i < 10; i++)
    text += "0123456789";
  std::string built = "> " + text;           // 102 columns
  show(text);
  // Width 79: the cursor passed column 77 at built position 78, so the margin became
  // (78 / 26 - 2) * 26 = 26; the text before it is marked with "<".
  EXPECT_EQ(pty_screen_row(screen_, 0), "<" + built.substr(27));
  EXPECT_EQ(screen_.cursor_col, 102 - 26);
  show(text + ctrl('a'));
  // Back at the start the margin is 0 and ">" in the last column marks more text.
  EXPECT_EQ(pty_screen_row(screen_, 0), built.substr(0, 78) + ">");
  EXPECT_EQ(screen_.cursor_col, 2);
  show(text + ctrl('a') + meta("60") + ctrl('f'));
  // Cursor at built position 62: within the window, so nothing scrolls.
  EXPECT_EQ(pty_screen_row(screen_, 0), built.substr(0, 78) + ">");
  EXPECT_EQ(screen_.cursor_col, 62);
}

TEST_F(DisplayTest, MessagesReplaceThePromptAndGoAgain)
{
  show("ab" + meta("3"));
  EXPECT_NE(output().find("\r(arg: 1) ab"), std::string::npos) << "shown in place of the prompt";
  EXPECT_NE(output().find("3) ab"), std::string::npos) << "then only the changed part";
  EXPECT_EQ(pty_screen_row(screen_, 0), "> ab") << "the prompt is back after the argument";
}

TEST_F(DisplayTest, EditedHistoryLinesAreMarkedWhenAsked)
{
  zq_parse_init_line("set mark-modified-lines on");
  read_all("old" + RET);
  show(ctrl('p') + "X");
  EXPECT_EQ(pty_screen_row(screen_, 0), "*> oldX");
}

TEST_F(DisplayTest, TheBellGoesToTheErrorStream)
{
  testing::internal::CaptureStderr();
  edit("ab" + ctrl('f') + ctrl('f') + RET);
  std::string bells = testing::internal::GetCapturedStderr();
  EXPECT_EQ(bells, "\a\a");
}

TEST_F(DisplayTest, ClearScreenRedrawsTheLineBelow)
{
  show("abc" + ctrl('l'));
  EXPECT_EQ(pty_screen_row(screen_, 0), "> abc");
  EXPECT_EQ(pty_screen_row(screen_, 1), "> abc");
  EXPECT_EQ(screen_.cursor_row, 1);
}
