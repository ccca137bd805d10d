// Interpreting spec strings: words, escapes, brace groups, switch liveness, temporary names,
// and how commands end and fail.  Commands go to a recording process layer.
#include <gtest/gtest.h>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "driver/cmdline.h"
#include "driver/interp.h"
#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/tempfiles.h"
#include "driver/test_hooks.h"
#include "driver_test_util.h"
#include "recording_layer.h"

using namespace marl;

namespace {
// One interpreter run: the command line "args" (after the program name), the input
// "input", and what came out.
struct spec_run {
  int result = 0;
  std::vector<std::string> commands;   // each command's words joined by blanks
};

// Each test sends one spec through run(), which parses the argument words, sets the input,
// installs the recording layer and calls run_spec. Tests then look at three places: the returned
// spec_run, the global driver state and the temporary-file lists. Those last two outlive a single
// run(), so a test that calls run() twice sees what the first call left unless it forgets it
// explicitly.
class SpecInterpreter : public testing::Test {
protected:
  scratch_dir tmp;
  // Members are initialised in declaration order, so tmp has to stay above this line, which reads
  // tmp.path. Temporary names then fall in the scratch folder, which the regular expressions below
  // rely on.
  scoped_env tmpdir{"TMPDIR", tmp.path.c_str()};
  scoped_env compiler_path{"COMPILER_PATH", nullptr};
  scoped_env exec_prefix{"MARL_EXEC_PREFIX", nullptr};

  void SetUp () override
  {
    driver_reset_for_test();
    load_builtin_spec_list();
  }
  void TearDown () override
  {
    driver_reset_for_test();
    // recorded() gives storage that outlives the fixture, so commands and scripted statuses are
    // dropped here rather than carried into the next test.
    recorded() = recording{};
  }

  // Reads "args" as the command line, makes "input" the current input and runs "spec".
  spec_run run (const char *spec, std::vector<const char *> args = {}, const char *input = "dir/a.c",
                std::vector<int> statuses = {})
  {
    std::vector<char *> argv{ const_cast<char *>("marl") };
    for (const char *a : args)
      argv.push_back(const_cast<char *>(a));
    // The vector ends with a null pointer that the count leaves out: "-o" and "x.exe" give four
    // elements and an argc of 3.
    argv.push_back(nullptr);
    // This repeats the load done in SetUp. Specs that a test defines before calling run(), such as
    // "defs" or a changed SPEC_PREDEFINES, have to survive it.
    load_builtin_spec_list();
    parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());
    // Both suffixes are set by hand to fixed values after parsing, because the expected -L words
    // of the start file test contain them.
    driver.machine_suffix = "sh-hms/brindle-1.1a/";
    driver.short_machine_suffix = "sh-hms/";
    // calloc leaves the unused slots null. Slot 0 begins as the input name, and the %w escape
    // replaces it with the output name, which one test reads back.
    driver.output_names = static_cast<const char **>(std::calloc(4, sizeof(char *)));
    driver.output_names[0] = input;
    // Most argument lists here hold only switches, which would leave no input, while set_input
    // below selects input 0.
    if (driver.input_count == 0)
      driver.input_count = 1;
    set_input(input, 0);
    // Clearing comes first because assigning a new recording would also wipe the scripted
    // statuses. It also keeps a second run() in the same test from seeing the first one's
    // commands.
    recorded() = recording{};
    recorded().statuses = statuses;
    set_process_layer(&recording_layer);
    spec_run out;
    out.result = run_spec(spec);
    for (auto &c : recorded().commands)
      out.commands.push_back(joined(c));
    return out;
  }
  std::vector<std::string> words_of (const char *spec, std::vector<const char *> args = {})
  {
    spec_run r = run(spec, args);
    return r.commands;
  }
};
}

TEST_F(SpecInterpreter, WordsEscapesAndQuoting)
{
  // A blank inside a group ends a word, so "X " for two switches gives "X X" while "X" gives "XX".
  // A plain %{o*} keeps the switch and its argument apart, and %{^o*} joins them. The last of a
  // contradicting pair is the live one: "-O2 -O0" suppresses the define, "-O0 -O2" produces it,
  // and -fno-foo vanishes when -ffoo follows it.
  struct { const char *spec; std::vector<const char *> args; const char *expected; } cases[] = {
    { "tool a%%b a\\ b", {}, "tool a%b a b" },
    { "tool %b %i x%O %b.s", {}, "tool a dir/a.c x.o a.s" },
    { "tool %%only", {}, "tool %only" },
    { "tool %(no-such-spec)after", {}, "tool after" },
    { "tool -v%v1 -m%v2", {}, "tool -v2 -m91" },
    { "tool %p", {}, "tool -D__sh__" },
    { "tool %P", {}, "tool -D__sh__ -Acpu(sh) -Amachine(sh)" },
    { "tool %{o*}", { "-o", "x.exe" }, "tool -o x.exe" },
    { "tool %{^o*}", { "-o", "x.exe" }, "tool -ox.exe" },
    { "tool %{O*:%{!O0:-D__OPTIMIZE__}}", { "-O2", "-O0" }, "tool" },
    { "tool %{O*:%{!O0:-D__OPTIMIZE__}}", { "-O0", "-O2" }, "tool -D__OPTIMIZE__" },
    { "tool %{fno-foo}", { "-ffoo", "-fno-foo" }, "tool -fno-foo" },
    { "tool %{fno-foo}", { "-fno-foo", "-ffoo" }, "tool" },
    { "tool %{ml|m2:X }", { "-ml", "-m2" }, "tool X X" },
    { "tool %{ml|m2:X}", { "-ml", "-m2" }, "tool XX" },
    { "tool %{!ml:no-ml}", {}, "tool no-ml" },
    { "tool %{.c:is-c} %{!.s:not-s}", {}, "tool is-c not-s" },
    { "tool %{W*:-X%*}", { "-Wall", "-Wextra" }, "tool -Xall -Xextra" },
    { "tool %{|!pipe:out}", {}, "tool out" },
    { "tool %{|!pipe:out}", { "-pipe" }, "tool -" },
    { "%(linker) %l x", { "-ml" }, "reap2 -m shl x" },
    { "tool %x{-Map} %X", {}, "tool -Map" },
    { "tool %Y %Z", { "-Wa,-little,", "-Wp,-dM" }, "tool -little -dM" },
  };
  for (auto &c : cases) {
    // The added newline finishes the last word and runs the command. Without it the last word of
    // each row would be missing from the result.
    spec_run r = run((std::string(c.spec) + "\n").c_str(), c.args);
    // The assertion stops the test before commands[0] is read from an empty vector.
    ASSERT_EQ(r.commands.size(), 1u) << c.spec;
    EXPECT_EQ(r.commands[0], c.expected) << c.spec;
    EXPECT_EQ(r.result, 0) << c.spec;
  }
}

TEST_F(SpecInterpreter, ObsoleteBracketWarnsAndRewritesDefines)
{
  // Underscores go round the macro name only, so the part from "=" onwards stays outside them:
  // -Dbar=1 becomes -D__bar__=1.
  define_spec("defs", "-Dfoo -Dbar=1");
  testing::internal::CaptureStderr();
  spec_run r = run("tool %[defs]\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "marl: Warning: use of obsolete %[ operator in specs\n");
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], "tool -D__foo__ -D__bar__=1");
}

TEST_F(SpecInterpreter, PredefinesOutsideTheReservedNameSpaceGetBothForms)
{
  // The definitions come out in two rounds. The first gives -D__sh__, -D_Big and -D__v__=2; the
  // second adds -D__sh and -D__v=2 but nothing for _Big, whose underscore and capital already make
  // it reserved. The -A word follows unchanged, and -U yields nothing.
  set_spec_text(SPEC_PREDEFINES, "-Dsh -D_Big -Dv=2 -Asys(x) -Uignored");
  spec_run r = run("tool %P\n");
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], "tool -D__sh__ -D_Big -D__v__=2 -D__sh -D__v=2 -Asys(x)");
}

TEST_F(SpecInterpreter, ALinkerOptionSeenBeforeStopsTheRestOfTheSpec)
{
  // The first %x{-a} stores the option and the second finds it already stored, which ends the
  // interpretation with result 0. Neither adds a word to the command, and the stored count stays
  // at 1.
  spec_run r = run("tool %x{-a} %x{-a} never\n");
  EXPECT_EQ(r.result, 0);
  ASSERT_EQ(r.commands.size(), 1u);   // what was collected runs; "never" is not reached
  EXPECT_EQ(r.commands[0], "tool");
  EXPECT_EQ(driver.ld_options.count, 1);
}

TEST_F(SpecInterpreter, ErrorEscapeFailsOnlyWhenItsGroupApplies)
{
  // With -E given, the !E group does not apply, so its %e is skipped over without a message.
  spec_run quiet = run("%{!E:%eX}\n", { "-E" });
  EXPECT_EQ(quiet.result, 0);
  testing::internal::CaptureStderr();
  // The first line has already run when %e is met on the second, which is why one command is
  // recorded beside the result -1. The message ends at the closing brace here, and at the newline
  // when %e stands outside a group, as in the last run below.
  spec_run loud = run("tool\n%{!E:%eKivu C does not support -C}\nnever\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "marl: Kivu C does not support -C\n");
  EXPECT_EQ(loud.result, -1);
  EXPECT_EQ(loud.commands.size(), 1u);
  // A message is text, never a format: a '%' in it is printed as it is.
  testing::internal::CaptureStderr();
  run("%e100%s done\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "marl: 100%s done\n");
}

TEST_F(SpecInterpreter, PipeLinesAreTwoCommandsWithoutPipeAndOneListWithIt)
{
  // %g.i sits in a !pipe group, so with -pipe the first command loses that word, while the second
  // names its %g.s file either way. That is why the same "as" pattern serves both runs.
  const char *spec = "tox1 %{!pipe:%g.i} |\n as %g.s\n";
  spec_run plain = run(spec);
  ASSERT_EQ(plain.commands.size(), 2u);
  // The six characters after "cc" differ from run to run, so names are matched by pattern instead
  // of compared.
  std::regex tox1("tox1 " + tmp.path + "/cc[A-Za-z0-9]{6}\\.i");
  std::regex as("as " + tmp.path + "/cc[A-Za-z0-9]{6}\\.s");
  EXPECT_TRUE(std::regex_match(plain.commands[0], tox1)) << plain.commands[0];
  EXPECT_TRUE(std::regex_match(plain.commands[1], as)) << plain.commands[1];
  std::string always = temp_file_list_for_test(0);
  EXPECT_NE(always.find(".i\n"), std::string::npos);
  EXPECT_NE(always.find(".s\n"), std::string::npos);

  spec_run piped = run(spec, { "-pipe" });
  ASSERT_EQ(piped.commands.size(), 2u);   // both started, as one pipeline
  EXPECT_EQ(piped.commands[0], "tox1");
  EXPECT_TRUE(std::regex_match(piped.commands[1], as));
}

TEST_F(SpecInterpreter, TemporaryNamesAreSharedOrFreshAsTheEscapeSays)
{
  spec_run r = run("tool %g.s %g.s %u.o %U.o %u.o %U.o %g.o\n");
  ASSERT_EQ(r.commands.size(), 1u);
  std::vector<std::string> w;
  std::string word;
  // The extra blank pushes out the last word, which would otherwise stay in "word". The result is
  // "tool" and seven names, eight words in all.
  for (char c : r.commands[0] + " ")
    if (c == ' ') {
      w.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(w[1], w[2]);      // %g.s twice: one file
  EXPECT_EQ(w[3], w[4]);      // %U.o is the latest %u.o
  EXPECT_NE(w[3], w[5]);      // a second %u.o is new
  EXPECT_EQ(w[5], w[6]);
  EXPECT_NE(w[7], w[3]);      // %g.o is not a %u name
  // Commands are only recorded, so a file that exists at this point was created by the driver when
  // it made up the name.
  EXPECT_TRUE(file_exists(w[1]));
  EXPECT_TRUE(file_exists(w[5]));
  // -save-temps names the file after the input, in the current folder, kept.
  forget_temp_files();
  // The lists were emptied just before, so the empty list checked below shows that a saved file is
  // not queued for deletion. The name is the base of "dir/a.c" with ".i", without the folder.
  spec_run saved = run("tool %g.i\n", { "-save-temps" });
  ASSERT_EQ(saved.commands.size(), 1u);
  EXPECT_EQ(saved.commands[0], "tool a.i");
  EXPECT_STREQ(temp_file_list_for_test(0), "");
}

TEST_F(SpecInterpreter, OutputAndFailureMarksRecordTheRightFiles)
{
  spec_run r = run("as -o %w%b%O %i\n");
  ASSERT_EQ(r.commands.size(), 1u);
  // %w takes the finished word, "a" from %b plus ".o" from %O, and puts it where run() had stored
  // the input name.
  EXPECT_STREQ(driver.output_names[0], "a.o");
  // Argument 1 selects the files deleted after a failure, and argument 0 those deleted in every
  // case. Each name in a list is followed by a newline.
  EXPECT_EQ(std::string(temp_file_list_for_test(1)), "a.o\n");
  // The next check compares the whole failure list, so "a.o" has to be gone first.
  forget_failure_files();
  // %W{o*} marks the argument, not the switch: "out.i" enters the failure list and "-o" does not.
  spec_run w = run("cpp %W{o*}\n", { "-o", "out.i" });
  EXPECT_EQ(w.commands[0], "cpp -o out.i");
  EXPECT_EQ(std::string(temp_file_list_for_test(1)), "out.i\n");
  forget_failure_files();
  // %d: deleted after the run whatever happens.
  run("as -o %d%w%u%O x\n");
  // One word can carry both marks, so the same %u name must appear in both lists. It is searched
  // for by suffix because the rest of it is not fixed.
  EXPECT_NE(std::string(temp_file_list_for_test(0)).find(".o\n"), std::string::npos);
  EXPECT_NE(std::string(temp_file_list_for_test(1)).find(".o\n"), std::string::npos);
}

TEST_F(SpecInterpreter, ATemporaryFileIsDeletedEvenWhenItsWordIsNeverFinished)
{
  spec_run r = run("tool %g.s");   // no blank or newline after the name
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], "tool");
  std::string listed = temp_file_list_for_test(0);
  ASSERT_NE(listed.find(".s\n"), std::string::npos);
  // Only the final newline is cut off, which gives a usable file name because this run lists a
  // single file.
  std::string name = listed.substr(0, listed.size() - 1);
  EXPECT_TRUE(file_exists(name));
  remove_temp_files();
  EXPECT_FALSE(file_exists(name));
}

TEST_F(SpecInterpreter, ThePipeWordIsNeverMarkedForDeletion)
{
  // "%g.s|" ends a temporary word with "|": the "|" word must not inherit its mark, or a
  // file called "|" in the current folder would be deleted at the end of the run.
  run("tox1 -o %g.s|\n");
  EXPECT_EQ(std::string(temp_file_list_for_test(0)).find("|"), std::string::npos);
}

TEST_F(SpecInterpreter, StartFilesAndLibraryDirectoriesComeFromTheStartfilePrefixes)
{
  std::string dir = tmp.sub("lib");
  tmp.file("lib/crt0.o", "");
  // The machine folders are created because %D leaves out directories that do not exist.
  // lib/sh-hms exists too, yet no -L is expected for it.
  tmp.sub("lib/sh-hms");
  tmp.sub("lib/sh-hms/brindle-1.1a");
  std::string b = "-B" + dir + "/";
  spec_run r = run("ld %S %D\n", { b.c_str() });
  ASSERT_EQ(r.commands.size(), 1u);
  // crt0.o found by %s; -L for the machine directory and the -B folder, none for /lib.
  EXPECT_EQ(r.commands[0], "ld " + dir + "/crt0.o -L" + dir + "/sh-hms/brindle-1.1a -L" + dir);
}

TEST_F(SpecInterpreter, IncludeEscapeListsTheIncludePrefixes)
{
  std::string b = "-B" + tmp.path + "/stage2/";
  spec_run r = run("cpp %I\n", { b.c_str() });
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], "cpp -isystem " + tmp.path + "/include -isystem " + tmp.path + "/stage2/include");
}

TEST_F(SpecInterpreter, AFailingCommandStopsTheSpecAtItsLine)
{
  // The scripted values are wait statuses, with the exit code in the second byte: 1 << 8 means
  // that "second" exited with 1.
  spec_run r = run("first\nsecond\nthird\n", {}, "dir/a.c", { 0, 1 << 8 });
  EXPECT_EQ(r.result, -1);
  ASSERT_EQ(r.commands.size(), 2u);
  EXPECT_EQ(r.commands[1], "second");
}

TEST_F(SpecInterpreter, TextAfterTheLastBlankIsNotAWordAndDoesNotLeakIntoTheNextSpec)
{
  spec_run r = run("tool arg tail");
  ASSERT_EQ(r.commands.size(), 1u);
  EXPECT_EQ(r.commands[0], "tool arg");
  // If "tail" were still pending from the previous spec, this command would read "tailnext".
  spec_run next = run("next\n");
  EXPECT_EQ(next.commands[0], "next");
}

TEST_F(SpecInterpreter, SwitchesTestedBySomeSpecAreValidated)
{
  // The spec itself is empty; the run is there to fill driver.switches, in the order given, so
  // that indexes 0 to 3 below match the four arguments.
  run("\n", { "-ml", "-fjunk-option", "-Wall", "-zzz" });
  // The table comes before the marking because the %{f*} and %{W*} tests are found in the compiler
  // specs.
  init_compiler_table();
  mark_spec_switches();
  EXPECT_EQ(driver.switches[0].validated, 1);   // %{ml:...} in the asm spec
  EXPECT_EQ(driver.switches[1].validated, 1);   // %{f*} in the compiler specs
  EXPECT_EQ(driver.switches[2].validated, 1);   // %{W*}
  EXPECT_EQ(driver.switches[3].validated, 0);   // nothing tests -zzz
}

TEST_F(SpecInterpreter, MalformedSpecsEndTheDriver)
{
  struct { const char *spec; int status; const char *message; } cases[] = {
    { "tool %q\n", 33, "^marl:[0-9]+: Internal compiler error in function do_spec_1\n$" },
    { "tool %W(x)\n", 33, "in function do_spec_1" },
    { "tool %x-a\n", 33, "in function do_spec_1" },
    { "tool %{a\n", 33, "in function handle_braces" },
    { "tool %{a:b\n", 33, "in function handle_braces" },
    { "tool %{.c}\n", 33, "in function handle_braces" },
    { "tool %{|.c:x}\n", 33, "in function handle_braces" },
    { "tool %*\n", 33, "in function do_spec_1" },
    { "tool %", 1, "^marl: Invalid specification!  Bug in cc.\n$" },
    // A spec that names itself (through a specs file) would recurse for ever.
    { "tool %(self)\n", 33, "in function do_spec_1" },
    { "tool %C\n", 33, "in function do_spec_1" },
  };
  // These set up two kinds of recursion: "self" names itself directly, while %C expands "cpp",
  // which goes through "ping" back to %C.
  define_spec("self", "-x %(self)");
  define_spec("cpp", "%(ping)");
  define_spec("ping", "%C");
  // Each row ends the process, so EXPECT_EXIT runs it in a child, which inherits the specs defined
  // above.
  for (auto &c : cases)
    EXPECT_EXIT(run(c.spec), testing::ExitedWithCode(c.status), c.message) << c.spec;
  // Named specs that refer onwards, well nested but ending, are interpreted.
  for (int i = 1; i < 60; i++)
    define_spec(("n" + std::to_string(i)).c_str(), ("%{!q:%(n" + std::to_string(i + 1) + ")}").c_str());
  // The chain n1 to n60 passes through 59 brace groups, each of which applies because no -q is
  // given. A limit on recursion has to leave room for this depth.
  define_spec("n60", "deep");
  spec_run deep = run("tool %(n1)\n");
  ASSERT_EQ(deep.commands.size(), 1u);
  EXPECT_EQ(deep.commands[0], "tool deep");
  // %v1 needs a number from the version, and "release" has no digits to take it from.
  driver.compiler_version = "release";
  EXPECT_EXIT(run_spec("tool %v1\n"), testing::ExitedWithCode(33), "do_spec_1");
}
