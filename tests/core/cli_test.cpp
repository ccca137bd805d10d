// Command input and execution: user commands and their arguments, control structures,
// "show user", command files, echo, the repeat rules and annotations around input.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/hooks.h"
#include "core/interpreter_fixture.h"
#include "core/settings.h"
#include "core/test_hooks.h"
#include "core/services.h"

namespace {

// Sends command text through the interpreter and compares the captured output, error text and
// unwind state. The prompt is empty during a test, so output from typed() holds just what the
// commands print. The base set-up runs first and the base tear-down last, so both prompt commands
// run while the base fixture is up.
class CliTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    run("set prompt");
  }
  void TearDown () override
  {
    run("set prompt (vorn) ");
    InterpreterTest::TearDown();
  }
  // Runs "text" as typed input on stdin (from_tty, repeat on empty lines).
  interpreter_output typed (const std::string &text)
  {
    // The text must be waiting on stdin before the loop starts. The lambda captures nothing and
    // gets the text through that stream alone.
    feed_stdin(text);
    return capture([] { core_program().command_loop(stdin); });
  }
};

TEST_F(CliTest, UserCommandArgumentsAndTheirErrors)
{
  // In these C++ strings "\\n" reaches the script as backslash and n, which echo turns into a
  // newline, while "\n" ends a script line.
  run_script("define zzargs\necho [$arg0][$arg1] $argc\\n\nend\n");
  EXPECT_EQ(run("zzargs one 'two three'").out, "[one]['two three'] 2\n");
  // Quotes and backslashes group an argument and stay in its text ("echo" then decodes).
  EXPECT_EQ(run("zzargs \"a b\" c\\ d").out, "[\"a b\"][c d] 2\n");
  // With one argument $arg0 exists and $arg1 does not. The number in the message is the index of
  // the missing argument, not a count.
  interpreter_output out = run("zzargs only");
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "Missing argument 1 in user function.\n\n");
  // The words 0 to 10 make eleven arguments, one more than the limit of ten.
  out = run("zzargs 0 1 2 3 4 5 6 7 8 9 10");
  EXPECT_EQ(out.err, "user defined function may only have 10 arguments.\n\n");
  // Outside a user command there is no frame: every reference is missing.
  out = run_script("if 1\necho $arg0\nend\n");
  EXPECT_EQ(out.err, "Missing argument 0 in user function.\n\n");
}

TEST_F(CliTest, NestedBodiesRunAndShowBackWithTheirIndentation)
{
  // A while holds an if with an else, so running and showing the command both have to follow
  // nested bodies.
  run_script("define zznest\n"
             "set $i = 0\n"
             "while $i < 3\n"
             "  if $i == 1\n"
             "    echo one\\n\n"
             "  else\n"
             "    echo other\\n\n"
             "  end\n"
             "  set $i = $i + 1\n"
             "end\n"
             "end\n");
  // $i is 0, 1 and 2 in the three rounds, and only 1 takes the first branch. At 3 the condition is
  // false.
  EXPECT_EQ(run("zznest").out, "other\none\nother\n");
  // Body lines start at eight spaces and go two deeper for each open while or if. "else" and "end"
  // stand level with the line that opened the block, and an empty line closes the listing.
  EXPECT_EQ(run("show user zznest").out,
            "User command zznest:\n"
            "        set $i = 0\n"
            "        while $i < 3\n"
            "          if $i == 1\n"
            "            echo one\\n\n"
            "          else\n"
            "            echo other\\n\n"
            "          end\n"
            "          set $i = $i + 1\n"
            "        end\n"
            "\n");
  EXPECT_EQ(run("show user echo").err, "Not a user command.\n");
}

TEST_F(CliTest, LoopBreakAndContinue)
{
  // Both loop commands sit inside an "if" and must still act on the while around it. $n grows at
  // the top of the body, before loop_continue can skip the rest; otherwise it would stay at 2 for
  // ever.
  interpreter_output out = run_script("set $n = 0\n"
                                      "while 1\n"
                                      "  set $n = $n + 1\n"
                                      "  if $n == 2\n"
                                      "    loop_continue\n"
                                      "  end\n"
                                      "  if $n == 4\n"
                                      "    loop_break\n"
                                      "  end\n"
                                      "  echo $n\n"
                                      "end\n"
                                      "echo done\\n\n");
  EXPECT_EQ(out.err, "");
  // Rounds 1 and 3 print. Round 2 continues before the echo and round 4 breaks before it, which
  // gives two copies of "$n".
  EXPECT_EQ(out.out, "$n$ndone\n");   // echo prints its text: $n is not expanded
  // The false condition picks an else branch with no lines. Nothing runs there, and the script
  // goes on after "end".
  EXPECT_EQ(run_script("if 0\necho then\nelse\nend\necho after\\n\n").out, "after\n");
}

TEST_F(CliTest, EndlessUserCommandRecursionIsAnErrorNotACrash)
{
  run_script("define zzforever\nzzforever\nend\n");
  interpreter_output out = run("zzforever");
  EXPECT_EQ(out.err, "User-defined commands nested more than 1024 deep.\n");
  EXPECT_TRUE(out.unwound);
  // The depth is back to zero: a recursion of 1000 levels that ends runs.
  out = run_script("define zzcount\nset $zzdepth = $zzdepth + 1\n"
                   "if $zzdepth < 1000\nzzcount\nend\nend\n"
                   "set $zzdepth = 0\nzzcount\nif $zzdepth == 1000\necho thousand\\n\nend\n");
  // $zzdepth grows by one per call and the calls stop at 1000, which is under the limit of 1024.
  // Had the failed recursion left its depth behind, this run would go over the limit.
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "thousand\n");
}

TEST_F(CliTest, AFileThatSourcesItselfStopsAtTheNestingLimit)
{
  // The file has to contain its own path, so an empty one is written first to learn the path. The
  // second call fills the file of the same name.
  std::string path = write_file("zzself.cmds", "");
  write_file("zzself.cmds", "echo level\\n\nsource " + path + "\n");
  interpreter_output out = run("source " + path);
  EXPECT_TRUE(out.unwound);
  // 100 levels ran; the error names every level's file and line, outermost first.
  size_t levels = 0;
  // Searching on from at + 1 moves past the hit just counted, so each printed "level" adds one.
  for (size_t at = out.out.find("level\n"); at != std::string::npos;
       at = out.out.find("level\n", at + 1))
    levels++;
  EXPECT_EQ(levels, 100u);
  std::string lead = path + ":2: Error in sourced command file:\n";
  std::string expected;
  for (int i = 0; i < 100; i++)
    expected += lead;
  EXPECT_EQ(out.err, expected + "Command files nested more than 100 deep.\n");
  // The depth is back to zero afterwards.
  std::string once = write_file("zzonce.cmds", "echo once\\n\n");
  EXPECT_EQ(run("source " + once).out, "once\n");
}

TEST_F(CliTest, DeepNesting)
{
  // One while around ten ifs gives eleven open blocks, which is within the limit.
  std::string ten = "set $k = 0\nwhile $k < 1\n";
  for (int i = 0; i < 10; i++)
    ten += "if 1\n";
  ten += "echo deep\\n\n";
  for (int i = 0; i < 10; i++)
    ten += "end\n";
  // The ten "end" lines before this closed the ifs, so this line belongs to the while. Setting $k
  // to 1 makes it stop after one round.
  ten += "set $k = 1\nend\n";
  EXPECT_EQ(run_script(ten).out, "deep\n");

  // These 260 blocks are never closed with "end". The opening lines alone bring on the error.
  std::string too_deep;
  for (int i = 0; i < 260; i++)
    too_deep += "if 1\n";
  interpreter_output out = run_script(too_deep);
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "Control nesting too deep!\n\n");
}

TEST_F(CliTest, EchoEscapes)
{
  // The arguments are written as the command line holds them, with each backslash doubled for C++.
  // An octal escape takes at most three digits: "\0615" is 061, the character 1, followed by a
  // plain 5. "\^A" gives the control character with code 1.
  struct {
    const char *argument;
    const char *printed;
  } cases[] = {
    { "plain", "plain" },
    { "a\\nb", "a\nb" },
    { "\\101\\102C", "ABC" },
    { "\\0615", "15" },
    { "tab\\there", "tab\there" },
    { "\\e[0m", "\033[0m" },
    { "\\^Ax", "\001x" },
    { "\\ lead", " lead" },
    { "quote\\\"", "quote\"" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(std::string("echo ") + c.argument).out, c.printed) << c.argument;
  // A backslash at the very end stops the output there; what was printed stays.
  std::string cut = run("echo cut\\").out;
  // Joining the two outputs shows that the lone backslash prints nothing and does not affect the
  // next echo.
  EXPECT_EQ(cut + run("echo .").out, "cut.");
}

TEST_F(CliTest, ErrorInASourcedFileNamesTheFileAndLineAndStopsIt)
{
  std::string path = write_file("cmds", "echo one\\n\n\n# comment\nbogus thing\necho never\\n\n");
  error_lead_text = "LEAD";
  interpreter_output out = run("source " + path);
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.out, "one\n");
  // The lead text comes once, before the file and line, and is not repeated in front of the
  // message.
  EXPECT_EQ(out.err, "LEAD" + path + ":4: Error in sourced command file:\n"
                     "Undefined command: \"bogus\".  Try \"help\".\n");
  // The sourcing context is restored: errors after it have the old lead text again.
  EXPECT_EQ(sourcing_file_name, nullptr);
  EXPECT_STREQ(error_lead_text, "LEAD");
  // This global outlives the test, so it is cleared for the tests that follow.
  error_lead_text = nullptr;
}

TEST_F(CliTest, NestedSourcingRestoresTheOuterFilesReport)
{
  std::string inner = write_file("inner", "echo in\\n\n");
  std::string outer = write_file("outer", "source " + inner + "\nbogus\n");
  interpreter_output out = run("source " + outer);
  EXPECT_EQ(out.out, "in\n");
  EXPECT_EQ(out.err, outer + ":2: Error in sourced command file:\n"
                     "Undefined command: \"bogus\".  Try \"help\".\n");
}

TEST_F(CliTest, SourceArgumentErrors)
{
  EXPECT_EQ(run("source").err, "source command requires pathname of file to source.\n");
  EXPECT_EQ(run("source /no/such/file").err, "");     // from_tty 0: silent
  // The handler is called directly to pass from_tty as 1, which makes the failed open report an
  // error.
  interpreter_output out = capture([] { cmd_source("/no/such/file", 1); });
  EXPECT_EQ(out.err, "/no/such/file: No such file or directory.\n");
  // A directory is no command file (it would open and read as empty).
  out = capture([] { cmd_source("/", 1); });
  EXPECT_EQ(out.err, "/: Is a directory.\n");
  EXPECT_EQ(run("source /").err, "");
}

TEST_F(CliTest, RepeatServerPrefixCommentsAndContinuations)
{
  // The first empty line repeats "echo a". The "server" line runs but is not remembered, so the
  // next empty line prints "a" again. After the comment an empty line repeats nothing. The
  // backslash joins "con" and "tinued" into one command, and the last line, holding only blanks,
  // repeats it.
  interpreter_output out = typed("echo a\\n\n"
                                 "\n"
                                 "server echo s\\n\n"
                                 "\n"
                                 "# a comment\n"
                                 "\n"
                                 "echo con\\\n"
                                 "tinued\\n\n"
                                 "   \t\n");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "a\na\ns\na\ncontinued\ncontinued\n");
}

TEST_F(CliTest, DontRepeatInAUserCommandStopsTheRepeat)
{
  run_script("define zzonce\necho once\\n\ndont-repeat\nend\n");
  // The empty second line would run zzonce again if the dont-repeat in its body had no effect.
  // typed() is needed because the repeat belongs to typed input.
  EXPECT_EQ(typed("zzonce\n\n").out, "once\n");
}

TEST_F(CliTest, DocumentReplacesTheHelpText)
{
  run_script("define zzdoc\necho x\nend\n"
             "document zzdoc\nFirst line, of the doc.\nSecond line.\nend\n");
  EXPECT_EQ(run("help zzdoc").out, "First line, of the doc.\nSecond line.\n");
  // The list shows a summary cut at the first comma, so "First line, of the doc." becomes "First
  // line". Help for the command itself prints the whole text.
  EXPECT_NE(run("help user-defined").out.find("zzdoc -- First line\n"), std::string::npos);
  EXPECT_EQ(run_script("document echo\nx\nend\n").err, "Command \"echo\" is built-in.\n");
}

TEST_F(CliTest, DefineNameErrors)
{
  EXPECT_EQ(run("define").err, "Argument required (name of command to define).\n");
  // The name ends at the first character it cannot contain. "bad" is accepted as the name and the
  // rest is reported as junk.
  EXPECT_EQ(run("define bad!name").err, "Junk in argument list: \"!name\"\n");
  interpreter_output out = run_script("define hook-zznothing\necho h\nend\n");
  EXPECT_EQ(out.err, "warning: Your new `hook-zznothing' command does not hook any "
                     "existing command.\n");
}

TEST_F(CliTest, AnnotationsAroundThePromptAndAnError)
{
  // The set-up emptied the prompt. It is needed here because the annotations are written around
  // it.
  run("set prompt (vorn) ");
  annotation_level = 2;
  interpreter_output out = typed("echo x\nbogus\n");
  // The level is put back before the checks, so a failed check cannot leave later tests annotated.
  annotation_level = 0;
  // Echo prints "x" without a newline; the newline after it belongs to the next marker. The error
  // ends the captured loop, so no third prompt follows.
  EXPECT_EQ(out.out, "\n\032\032pre-prompt\n(vorn) \n\032\032prompt\n\n\032\032post-prompt\n"
                     "x"
                     "\n\032\032pre-prompt\n(vorn) \n\032\032prompt\n\n\032\032post-prompt\n"
                     "\n\032\032error\n");
  EXPECT_EQ(out.err, "\n\032\032error-begin\nUndefined command: \"bogus\".  Try \"help\".\n");
}

TEST_F(CliTest, AFrontEndSuppliesBodyLinesThroughItsHooks)
{
  // The hooks are lambdas without captures, so what they share with the test has to be static.
  // Statics keep their contents between runs, hence the fresh values below.
  static std::vector<std::string> lines;
  static std::vector<std::string> prompts;
  static std::string announced;
  lines = { "echo from the front end\\n", "end" };
  prompts.clear();
  on_read_input_line = [] (const char *prompt) -> char * {
    // A std::string cannot be built from a null pointer, so a missing prompt is recorded as a
    // fixed word.
    prompts.push_back(prompt ? prompt : "(none)");
    if (lines.empty())
      return nullptr;
    std::string line = lines.front();
    lines.erase(lines.begin());
    // "line" is destroyed on return, so the hook hands out a heap copy of its text.
    return strdup(line.c_str());
  };
  on_body_input_begin = [] (const char *format, const char *prompt, const char *end) {
    char text[200];
    std::snprintf(text, sizeof text, format, prompt, end);
    announced = text;
  };
  // The stream is null just for this define. Afterwards it and both hooks are restored, as they
  // are globals that other tests use.
  command_input = nullptr;
  interpreter_output out = capture([] { cmd_define("zzfront", 1); });
  command_input = stdin;
  on_read_input_line = nullptr;
  on_body_input_begin = nullptr;
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(announced, "Type commands for definition of \"zzfront\".  "
                       "End with a line saying just \"end\".\n");
  // Two prompts for two reads: the echo line and the "end" that closes the body.
  EXPECT_EQ(prompts, (std::vector<std::string>{ ">", ">" }));
  EXPECT_EQ(run("zzfront").out, "from the front end\n");
}

TEST_F(CliTest, WhileConditionErrorsUnwind)
{
  interpreter_output out = run_script("while nosuch\necho x\nend\n");
  // Without symbol tables the parser names what is missing: the symbols themselves.
  EXPECT_EQ(out.err, "No symbol table is loaded.  Use the \"file\" command.\n");
  // The missing condition is reported at once, without reading a body.
  EXPECT_EQ(run("while").err, "if/while commands require arguments.\n\n");
}

}  // namespace

// The fuzz targets' bound on loops: a loop whose condition stays true ends after the
// given rounds, and the next loop starts counting afresh.
TEST_F(CliTest, TheTestBoundOnLoopsEndsALoopThatWouldRunForEver)
{
  // With a bound of 3 each loop prints three times. If the count ran on from the first loop to the
  // second, there would be fewer than three "y".
  cli_limit_loops_for_test(3);
  interpreter_output out = run_script("while 1\necho x\nend\nwhile 1\necho y\nend\n"
                                      "echo done\\n\n");
  // Zero is put back so that the bound does not carry over to later tests.
  cli_limit_loops_for_test(0);
  EXPECT_EQ(out.out, "xxxyyydone\n");
}
