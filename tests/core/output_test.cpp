// Console output: wrapping, paging, the page prompt's answers, the sink.
#include <climits>
#include <string>

#include "core/annotate.h"
#include "core/interpreter_fixture.h"
#include "core/output.h"

namespace {

using OutputTest = InterpreterTest;

// The column restarts at the width even though no newline is written: 100 characters at width 80
// count one full line and leave the column at 100 - 80 = 20.
TEST_F(OutputTest, LongLineWithoutWrapPointIsWrittenUnbrokenAndCountsALine)
{
  screen_width = 80;
  screen_height = 1000;
  std::string line(100, 'x');
  interpreter_output out = capture([&] { paged_puts(line.c_str()); });
  EXPECT_EQ(out.out, line);
  EXPECT_EQ(pager_current_line_count(), 1u);
  EXPECT_EQ(pager_current_column(), 20u);
}

// 60 + 30 characters pass the width of 80, so the break goes to the wrap point at column 60 and
// the tail follows on a new line behind the four-blank indent.
TEST_F(OutputTest, WrapPointMovesTheRestBehindTheIndent)
{
  screen_width = 80;
  screen_height = 1000;
  std::string head(60, 'a');
  std::string tail(30, 'b');
  interpreter_output out = capture([&] {
    paged_puts(head.c_str());
    set_wrap_point("    ");
    paged_puts(tail.c_str());
    paged_puts("\n");
  });
  EXPECT_EQ(out.out, head + "\n    " + tail + "\n");
}

TEST_F(OutputTest, TabAdvancesToTheNextMultipleOfEight)
{
  screen_width = 80;
  screen_height = 1000;
  // "abc" ends at column 3, so the tab moves to 8 and not to 3 + 8.
  capture([] { paged_puts("abc\t"); });
  EXPECT_EQ(pager_current_column(), 8u);
}

TEST_F(OutputTest, HugeWidthCostsNothingUpFront)
{
  // The held text grows with what is held, not with the width.
  EXPECT_EQ(run("set width 4000000000").err, "");
  interpreter_output out = run("echo still here\\n");
  EXPECT_EQ(out.out, "still here\n");
  EXPECT_EQ(run("show width").out,
            "Number of characters vorn thinks are in a line is 4000000000.\n");
  run("set width 80");
}

// Ten lines are well past a height of 3. A page prompt would show up in stdout, so the empty "out"
// proves there was none; stderr gets 10 * 5 characters.
TEST_F(OutputTest, StderrIsNeverPaged)
{
  screen_height = 3;
  interpreter_output out = capture([] {
    for (int i = 0; i < 10; i++)
      paged_fputs("line\n", stderr);
  });
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.err.size(), 50u);
}

TEST_F(OutputTest, PageFullPromptsAndReturnShowsTheNextPage)
{
  // The prompt comes after height - 1 = 3 lines. One return is enough for five lines, and it is
  // not echoed, so "4" follows the prompt directly.
  screen_height = 4;
  feed_stdin("\n\n\n");
  interpreter_output out = capture([] {
    for (int i = 1; i <= 5; i++)
      paged_printf("%d\n", i);
  });
  EXPECT_FALSE(out.unwound);
  EXPECT_EQ(out.out, "1\n2\n3\n---Type <return> to continue, or q <return> to quit---4\n5\n");
}

TEST_F(OutputTest, QAtThePagePromptQuitsAtOnce)
{
  screen_height = 3;
  feed_stdin("q\n");
  // The quit unwinds out of the paged_printf call that prompted, so the loop never gets to print
  // 3.
  interpreter_output out = capture([] {
    for (int i = 1; i <= 5; i++)
      paged_printf("%d\n", i);
  });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.out, "1\n2\n---Type <return> to continue, or q <return> to quit---");
  EXPECT_EQ(out.err, "Quit\n");
}

TEST_F(OutputTest, QAtThePagePromptEndsASourcedFileOfEchoLines)
{
  // The command loop clears a pending quit before each line: the pager's request must not
  // wait for a later poll, or the file would run on to its end.
  screen_height = 3;
  feed_stdin("q\n");
  std::string script;
  // The doubled backslash gives echo a literal \n to decode, while the last newline ends the
  // command line in the script.
  for (int i = 1; i <= 10; i++)
    script += "echo " + std::to_string(i) + "\\n\n";
  interpreter_output out = run_script(script);
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.out, "1\n2\n---Type <return> to continue, or q <return> to quit---");
}

TEST_F(OutputTest, AnnotationsAroundThePagePrompt)
{
  // A height of 2 leaves one line per page, so the prompt falls in the middle of the single
  // string, between "a" and "b".
  screen_height = 2;
  annotation_level = 2;
  feed_stdin("\n");
  interpreter_output out = capture([] { paged_puts("a\nb\n"); });
  EXPECT_EQ(out.out, "a\n\n\032\032pre-prompt-for-continue\n---Type <return> to continue, or q "
                     "<return> to quit---\n\032\032prompt-for-continue\n\n\032\032"
                     "post-prompt-for-continue\nb\n");
}

TEST_F(OutputTest, QueriesWithoutATerminalAnswerYes)
{
  // The waiting "n" would give 0 if it were read; the result of 1 shows that it is not. The -1
  // below stands for no answer yet.
  feed_stdin("n\n");
  int answer = -1;
  interpreter_output out = capture([&] { answer = ask_yes_no("Really? "); });
  EXPECT_EQ(answer, 1);
  EXPECT_EQ(out.out, "");
}

TEST_F(OutputTest, CompareIgnoringBlanks)
{
  // The two sides are not treated alike: an argument list left over in the first string still
  // matches, but text left over in the second does not.
  EXPECT_EQ(compare_ignoring_blanks("foo (int)", "foo"), 0);
  EXPECT_EQ(compare_ignoring_blanks("a b", "ab"), 0);
  EXPECT_NE(compare_ignoring_blanks("ab", "abc"), 0);
}

TEST_F(OutputTest, ProtocolTraceEscapesAndStartsLinesWithThePrefix)
{
  // The carriage return and the newline are written as escapes, then come the "<" and a real line
  // break. The last text has neither character, and its ">" does not appear.
  interpreter_output out = capture([] {
    log_protocol_text("Sent: ", "ab\\\r", "<");
    log_protocol_text("Sent: ", "c\n", "<");
    log_protocol_text("Got: ", "\001", ">");
  });
  EXPECT_EQ(out.err, "Sent: ab\\\\\\r<\nSent: c\\n<\nGot: \\001");
}

}  // namespace
