// Command lists: lookup and its messages, registration, aliases and hooks, help,
// completion.
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/commands.h"
#include "core/interpreter_fixture.h"

namespace {

using CommandsTest = InterpreterTest;

// Each line is run and its whole error text compared, where an empty text means the word was
// found. At the top level the message quotes just the first word, but below a prefix it quotes all
// that is left, as in "foo bar". A word shared by several commands lists them in alphabetical
// order, and upper case matches like lower case. In "show e.x" the lookup stops at the dot and
// finds "e" ambiguous, yet the message shows "e.x".
TEST_F(CommandsTest, LookupMessagesForUnknownAndAmbiguousWords)
{
  struct {
    const char *line;
    const char *message;
  } cases[] = {
    { "frobnicate now", "Undefined command: \"frobnicate\".  Try \"help\".\n" },
    { "info foo", "Undefined info command: \"foo\".  Try \"help info\".\n" },
    { "info foo bar", "Undefined info command: \"foo bar\".  Try \"help info\".\n" },
    { "set history frob", "Undefined set history command: \"frob\".  "
                          "Try \"help set history\".\n" },
    { "sho", "" },                                          // unique prefix of "show"
    { "se", "Ambiguous command \"se\": search, section, select-frame, set.\n" },
    { "show hist si", "" },                                 // prefixes all the way down
    { "sh", "Ambiguous command \"sh\": shell, show.\n" },
    { "show e", "Ambiguous show command \"e\": editing, endian, environment.\n" },
    // What was typed is shown, control characters and high bytes as escapes; the
    // candidates are those of the word the lookup found ambiguous.
    { "sh\bxyz", "Ambiguous command \"sh\\bxyz\": shell, show.\n" },
    { "SH", "Ambiguous command \"SH\": shell, show.\n" },
    { "show e.x", "Ambiguous show command \"e.x\": editing, endian, environment.\n" },
    { "\303\251cho hi", "Undefined command: \"\\303\\251cho\".  Try \"help\".\n" },
    { "fro\001b\033[D now", "Undefined command: \"fro\\001b\\e\".  Try \"help\".\n" },
    { "info \177x", "Undefined info command: \"\\177x\".  Try \"help info\".\n" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.line).err, c.message) << c.line;
}

// Stands in as the handler where a test looks at lookup or list order and the handler's effect
// does not matter.
void noop_handler (const char *, int) {}

TEST_F(CommandsTest, AmbiguityListLongerThanNinetyNineCharactersEndsInDots)
{
  // The list is static because "zztest" stays in the top-level commands after the test and still
  // refers to it.
  static command_record *list = nullptr;
  static const char *const names[] = {
    "zzalpha-one", "zzalpha-two", "zzalpha-three", "zzalpha-four", "zzalpha-five",
    "zzalpha-six", "zzalpha-seven", "zzalpha-eight", "zzalpha-nine", "zzalpha-ten",
  };
  // The names are registered out of order on purpose; the message must list them sorted.
  for (const char *name : names)
    register_command(name, class_support, noop_handler, "Test.", &list);
  register_prefix_command("zztest", class_support, noop_handler, "Test prefix.", &list,
                          "zztest ", 0, &top_level_commands);
  interpreter_output out = run("zztest zz");
  // The six names shown take 83 characters with their separators. Adding ", zzalpha-six" would
  // make 96, which leaves no room to go on, so the dots stand for the four names left out.
  EXPECT_EQ(out.err, "Ambiguous zztest command \"zz\": zzalpha-eight, zzalpha-five, "
                     "zzalpha-four, zzalpha-nine, zzalpha-one, zzalpha-seven...\n");
}

TEST_F(CommandsTest, ExactNameWinsOverLongerNamesItBegins)
{
  // "delete" and "detach" share "de", and the alias "d" begins both of them. That makes "d" an
  // exact match and "de" an ambiguous one.
  static command_record *list = nullptr;
  register_command("delete", class_support, noop_handler, "Del.", &list);
  register_command("detach", class_support, noop_handler, "Det.", &list);
  register_command_alias("d", "delete", class_support, 1, &list);
  const char *cursor = "d";
  command_record *c = find_command_word(&cursor, list, nullptr, true);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->command_name, "delete");     // the alias stands for its target
  cursor = "de";
  // Ambiguity is told by a special record pointer, distinct from null, so a caller has to test for
  // it before using the result as a command.
  EXPECT_EQ(find_command_word(&cursor, list, nullptr, true), ambiguous_command);
  // Matching ignores case and accepts an unfinished word when one command fits. The cursor moves
  // past the word and stops at the space, leaving the arguments for the caller.
  cursor = "DEL rest";
  c = find_command_word(&cursor, list, nullptr, true);
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->command_name, "delete");
  EXPECT_STREQ(cursor, " rest");
}

TEST_F(CommandsTest, ReRegisteringReplacesTheEntryAndKeepsTheListSorted)
{
  static command_record *list = nullptr;
  register_command("beta", class_support, noop_handler, "Old beta.", &list);
  register_command("alpha", class_support, noop_handler, "Alpha.", &list);
  register_command("gamma", class_support, noop_handler, "Gamma.", &list);
  // This second "beta" must take the place of the first. The walk below then finds three entries,
  // not four, with the new text in the old sorted position.
  register_command("beta", class_support, noop_handler, "New beta.", &list);
  std::vector<std::string> names;
  for (command_record *c = list; c; c = c->next_command)
    names.push_back(std::string(c->command_name) + ":" + c->doc);
  EXPECT_EQ(names, (std::vector<std::string>{ "alpha:Alpha.", "beta:New beta.",
                                              "gamma:Gamma." }));
}

TEST_F(CommandsTest, AliasFollowsItsCommandWhenTheCommandIsRedefined)
{
  // "define quit" replaces the record "q" stands for; "q" must run the new one.
  run_script("define zzq\necho old\\n\nend\n");
  // The alias is made while the first zzq exists, so it is tied to a record that the next define
  // replaces.
  register_top_alias("zq", "zzq", class_support, 1);
  run_script("define zzq\necho new\\n\nend\n");
  // "new" shows that the alias was moved to the new record. An alias left on the first one would
  // print "old" or use a record that is gone.
  interpreter_output out = run("zq");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "new\n");
}

TEST_F(CommandsTest, HookRunsFirstAndSurvivesRedefinitionOfItsCommand)
{
  // The hook is tied to its command by name, "hook-" plus the command's name. The command is
  // defined first, because a hook for an unknown name brings a warning.
  run_script("define zzhooked\necho body\\n\nend\n"
             "define hook-zzhooked\necho hook\\n\nend\n");
  EXPECT_EQ(run("zzhooked").out, "hook\nbody\n");
  run_script("define zzhooked\necho body two\\n\nend\n");
  // The new record has taken over the hook of the one it replaced, so the hook did not have to be
  // defined again.
  EXPECT_EQ(run("zzhooked").out, "hook\nbody two\n");
  // Help shows the command's own text and does not mention the hook.
  EXPECT_EQ(run("help zzhooked").out,
            "User-defined.\n");
  // Redefining the hook replaces it; the old hook record is never run again.
  run_script("define hook-zzhooked\necho new hook\\n\nend\n");
  EXPECT_EQ(run("zzhooked").out, "new hook\nbody two\n");
}

TEST_F(CommandsTest, HookThatRunsItsOwnCommandRunsItWithoutTheHook)
{
  // Inside its hook the command runs without the hook: no endless recursion.
  interpreter_output out = run_script("define zzself\necho self\\n\nend\n"
                                      "define hook-zzself\necho hook\\n\nzzself\nend\n"
                                      "zzself\nzzself\n");
  EXPECT_EQ(out.err, "");
  // Each outer call prints "hook", then "self" from the call inside the hook, then "self" from its
  // own body. The second outer call prints the same, so the hook is active again once the first
  // has finished.
  EXPECT_EQ(out.out, "hook\nself\nself\nhook\nself\nself\n");
  // An error inside the hook does not leave the command without its hook.
  run_script("define hook-zzself\necho hook\\n\nbogus-command\nend\n");
  // The error in the hook also stops the command, so the body's "self" is missing. The second run
  // still prints "hook", which shows that the mark against recursion is cleared on an unwind too.
  EXPECT_EQ(run("zzself").out, "hook\n");
  EXPECT_EQ(run("zzself").out, "hook\n");
}

TEST_F(CommandsTest, DefineTakesANameThatOnlyBeginsSeveralCommands)
{
  // Two commands with a common beginning make "zzamb" ambiguous to run while it is still free as a
  // name to define.
  register_top_command("zzambone", class_support, empty_command_handler, "One.");
  register_top_command("zzambtwo", class_support, empty_command_handler, "Two.");
  EXPECT_EQ(run("zzamb").err,
            "Ambiguous command \"zzamb\": zzambone, zzambtwo.\n");
  interpreter_output out = run_script("define zzamb\necho mine\\n\nend\n");
  EXPECT_EQ(out.err, "");
  // Now that "zzamb" exists in full, the exact name wins over the two longer ones.
  EXPECT_EQ(run("zzamb").out, "mine\n");
  // A hook whose name only begins commands hooks none of them.
  out = run_script("define hook-zzambo\necho h\nend\n");
  // "zzambo" begins just one of the commands, zzambone, and would be enough to run it. A hook
  // still needs the full name.
  EXPECT_EQ(out.err, "warning: Your new `hook-zzambo' command does not hook any "
                     "existing command.\n");
}

TEST_F(CommandsTest, HiddenAliasesResolveButStayOutOfHelpAndCompletion)
{
  interpreter_output help = run("help support");
  EXPECT_NE(help.out.find("quit -- Exit vorn\n"), std::string::npos);
  // The newline before and the dashes after the letter make this match a whole list entry, not a
  // name that merely ends in q.
  EXPECT_EQ(help.out.find("\nq -- "), std::string::npos);
  EXPECT_EQ(help.out.find("\nh -- "), std::string::npos);
  EXPECT_EQ(run("complete q").out, "quit\n");
  // "h" still works as "help" when typed. Just the first 33 characters are compared, so the rest
  // of the help text is free to change.
  EXPECT_EQ(run("h echo").out.substr(0, 33), "Print a constant string.  Give st");
}

TEST_F(CommandsTest, HelpTexts)
{
  // Checks the start and end of the list and leaves out the classes between them, so a new class
  // does not break the test.
  interpreter_output out = run("help");
  EXPECT_EQ(out.out.substr(0, 35), "List of classes of commands:\n\nalias");
  EXPECT_NE(out.out.find("\nuser-defined -- User-defined commands\n\nType \"help\" followed by "
                         "a class name for a list of commands in that class.\nType \"help\" "
                         "followed by command name for full documentation.\nCommand name "
                         "abbreviations are allowed if unambiguous.\n"),
            std::string::npos);

  // Help for a prefix command prints its own text first, then its subcommands with one summary
  // line each, then the closing hint.
  out = run("help info");
  EXPECT_EQ(out.out.substr(0, 102),
            "Generic command for showing things about the program being debugged.\n\n"
            "List of info subcommands:\n\ninfo ");
  EXPECT_NE(out.out.find("\ninfo set -- Show all VORN settings\n"), std::string::npos);
  EXPECT_NE(out.out.find("\nType \"help info\" followed by info subcommand name for full "
                         "documentation.\n"),
            std::string::npos);

  out = run("help set");
  EXPECT_NE(out.out.find("\nList of set subcommands:\n\n"), std::string::npos);
  EXPECT_NE(out.out.find("\nset width -- Set number of characters vorn thinks are in a line\n"),
            std::string::npos);

  out = run("help pwd");
  EXPECT_EQ(out.out, "Print working directory.  This is used for your program as well.\n");

  // Here the word names a class, so the answer is a list of commands from different places and not
  // one command's text.
  out = run("help files");   // a class: its commands, recursively
  EXPECT_NE(out.out.find("List of commands:\n\nadd-shared-symbol-files -- Load the symbols "
                         "from shared objects in the dynamic linker's link map\n"),
            std::string::npos);
  EXPECT_NE(out.out.find("\ncd -- Set working directory to DIR for "
                         "debugger and program being debugged\n"),
            std::string::npos);
  EXPECT_EQ(run("help nosuch").err, "Undefined command: \"nosuch\".  Try \"help\".\n");
}

TEST_F(CommandsTest, AHelpTopicIsNoCommand)
{
  // "running" is known to help as a class of commands, but typing it must give the same message as
  // an unknown word.
  EXPECT_EQ(run("running").err, "Undefined command: \"running\".  Try \"help\".\n");
}

TEST_F(CommandsTest, CompletionOfCommandWords)
{
  // Each completion is the whole command line, not just the last word. A space at the end asks for
  // what may follow: "set endian " lists all three choices, while "info zzz " gives nothing
  // because "zzz" matches no subcommand.
  struct {
    const char *line;
    const char *completions;
  } cases[] = {
    { "sho", "show\n" },
    { "info ar", "info architecture\ninfo args\n" },
    { "info arc", "info architecture\n" },
    { "show hist", "show history\n" },
    { "show history s", "show history save\nshow history size\n" },
    { "set endian ", "set endian auto\nset endian big\nset endian little\n" },
    { "info zzz ", "" },
    { "xyzzy", "" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(std::string("complete ") + c.line).out, c.completions) << c.line;
}

}  // namespace
