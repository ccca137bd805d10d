// Set and show: every kind's parsing and show line, the listing of all settings, escapes.
#include <string>

#include "core/commands.h"
#include "core/interpreter_fixture.h"
#include "core/settings.h"

namespace {

using SettingsTest = InterpreterTest;

// One step of a set and show dialogue. Rows run in order against the same live settings, so after
// a failing set line "shown" is the value an earlier row left, which proves that the failure
// changed nothing.
struct setshow_case {
  const char *set_line;         // run first; null for none
  const char *error;            // expected stderr of the set line
  const char *show_line;
  const char *shown;            // expected stdout of the show line
};

class SettingsCases : public SettingsTest {
protected:
  // Runs the rows in order and compares the whole of each output. "shown" must not be null here,
  // as it is compared with a std::string; "error" is ignored when there is no set line.
  void check (const setshow_case *cases, size_t count)
  {
    for (size_t i = 0; i < count; i++)
      {
        const setshow_case &c = cases[i];
        if (c.set_line)
          {
            EXPECT_EQ(run(c.set_line).err, c.error) << c.set_line;
          }
        EXPECT_EQ(run(c.show_line).out, c.shown) << c.set_line << " / " << c.show_line;
      }
  }
};

// The argument is an expression, so 8 * 10 gives 80. Zero means unlimited for width, height and
// remotetimeout, but is a plain 0 for remotedebug. For remotetimeout -1 is taken as unsigned,
// hence 4294967295 in the message, and 2147483647 is refused too; both leave the 7 in place. SetUp
// does not reset the timeout, so the 20 of the last row is what later tests find.
TEST_F(SettingsCases, CountAndIntegerKinds)
{
  static const setshow_case cases[] = {
    { nullptr, "", "show width", "Number of characters vorn thinks are in a line is 80.\n" },
    { "set width 0", "", "show width",
      "Number of characters vorn thinks are in a line is unlimited.\n" },
    { "set width 8 * 10", "", "show width",
      "Number of characters vorn thinks are in a line is 80.\n" },
    { "set height 0", "", "show height",
      "Number of lines vorn thinks are in a page is unlimited.\n" },
    { "set remotetimeout 0", "", "show remotetimeout",
      "Timeout limit to wait for target to respond is unlimited.\n" },
    { "set remotetimeout 7", "", "show remotetimeout",
      "Timeout limit to wait for target to respond is 7.\n" },
    { "set remotetimeout -1", "integer 4294967295 out of range\n", "show remotetimeout",
      "Timeout limit to wait for target to respond is 7.\n" },
    { "set remotetimeout 2147483647", "integer 2147483647 out of range\n",
      "show remotetimeout", "Timeout limit to wait for target to respond is 7.\n" },
    { "set remotetimeout", "Argument required (integer to set it to.).\n",
      "show remotetimeout", "Timeout limit to wait for target to respond is 7.\n" },
    { "set remotedebug 0", "", "show remotedebug", "Debugging of remote protocol is 0.\n" },
    { "set remotetimeout 20", "", "show remotetimeout",
      "Timeout limit to wait for target to respond is 20.\n" },
  };
  check(cases, std::size(cases));
}

// Leading parts of the words are accepted, and "o", which fits both "on" and "off", counts as on,
// as does an empty argument. "onn" is longer than "on" and fails. The accepted rows switch between
// off and on, so a set that did nothing would show; the two failing rows must leave it on.
TEST_F(SettingsCases, OnOffAbbreviationsAndErrors)
{
  static const setshow_case cases[] = {
    { "set confirm of", "", "show confirm",
      "Whether to confirm potentially dangerous operations is off.\n" },
    { "set confirm y", "", "show confirm",
      "Whether to confirm potentially dangerous operations is on.\n" },
    { "set confirm 0", "", "show confirm",
      "Whether to confirm potentially dangerous operations is off.\n" },
    { "set confirm o", "", "show confirm",
      "Whether to confirm potentially dangerous operations is on.\n" },
    { "set confirm no", "", "show confirm",
      "Whether to confirm potentially dangerous operations is off.\n" },
    { "set confirm", "", "show confirm",
      "Whether to confirm potentially dangerous operations is on.\n" },
    { "set confirm x", "\"on\" or \"off\" expected.\n", "show confirm",
      "Whether to confirm potentially dangerous operations is on.\n" },
    { "set confirm onn", "\"on\" or \"off\" expected.\n", "show confirm",
      "Whether to confirm potentially dangerous operations is on.\n" },
  };
  check(cases, std::size(cases));
}

// Escapes are decoded by set and written again by show: \101 comes back as a plain A and \^A as
// \001. A lone backslash at the end is dropped, and the blank after "(x)" is kept. The last row
// leaves the prompt as "(vorn) " for later tests, since SetUp does not touch it.
TEST_F(SettingsCases, TextKinds)
{
  static const setshow_case cases[] = {
    { "set prompt a\\tb", "", "show prompt", "Vorn's prompt is \"a\\tb\".\n" },
    { "set prompt", "", "show prompt", "Vorn's prompt is \"\".\n" },
    { "set prompt (x) ", "", "show prompt", "Vorn's prompt is \"(x) \".\n" },
    { "set prompt say \"hi\"\\", "", "show prompt", "Vorn's prompt is \"say \\\"hi\\\"\".\n" },
    { "set prompt \\101\\^A\\e", "", "show prompt", "Vorn's prompt is \"A\\001\\e\".\n" },
    { "set history filename", "Argument required (filename to set it to.).\n",
      "show history filename", nullptr },
    { "set prompt (vorn) ", "", "show prompt", "Vorn's prompt is \"(vorn) \".\n" },
  };
  // A loop of its own instead of check, because the history filename row has a null "shown" and
  // only its error is compared.
  for (const auto &c : cases)
    {
      EXPECT_EQ(run(c.set_line).err, c.error) << c.set_line;
      if (c.shown)
        {
          EXPECT_EQ(run(c.show_line).out, c.shown) << c.set_line;
        }
    }
  // A known HOME makes the expansion of the tilde predictable: ~/hist becomes /home/someone/hist.
  setenv("HOME", "/home/someone", 1);
  run("set history filename ~/hist");
  EXPECT_EQ(run("show history filename").out,
            "The filename in which to record the command history is \"/home/someone/hist\".\n");
}

TEST_F(SettingsCases, ChoiceKind)
{
  // The null ends the list. The words and the variable are static because the command stays
  // registered after this test returns.
  static const char *const words[] = { "alpha", "alpine", "beta", nullptr };
  static const char *chosen = words[2];
  // The show line is made from this doc: "Set the test choice." turns into "The test choice is
  // ...".
  command_record *c = register_enum_setting("zzchoice", class_support, words, &chosen,
                                            "Set the test choice.", &set_subcommands);
  derive_show_command(c, &show_subcommands);
  // "alpi" fits only alpine and "b" only beta, while "al" fits alpha and alpine and is refused.
  // The undefined item is reported with the whole argument, "gamma x", not just its first word.
  static const setshow_case cases[] = {
    { "set zzchoice alpi", "", "show zzchoice", "The test choice is \"alpine\".\n" },
    { "set zzchoice al", "Ambiguous item \"al\".\n", "show zzchoice",
      "The test choice is \"alpine\".\n" },
    { "set zzchoice gamma x", "Undefined item: \"gamma x\".\n", "show zzchoice",
      "The test choice is \"alpine\".\n" },
    { "set zzchoice", "Requires an argument. Valid arguments are alpha, alpine, beta.\n",
      "show zzchoice", "The test choice is \"alpine\".\n" },
    { "set zzchoice b", "", "show zzchoice", "The test choice is \"beta\".\n" },
  };
  check(cases, std::size(cases));
}

TEST_F(SettingsCases, VerbatimTextKeepsBackslashes)
{
  // A null pointer is a valid start for a text setting and shows as an empty string, which the
  // first row checks.
  static char *text = nullptr;
  command_record *c = register_setting("zzverbatim", class_support, kind_text_verbatim, &text,
                                       "Set the verbatim text.", &set_subcommands);
  derive_show_command(c, &show_subcommands);
  // Nothing is decoded on set or escaped on show: \t stays two characters and the inner quotes
  // come back without backslashes, unlike in the prompt rows.
  static const setshow_case cases[] = {
    { nullptr, "", "show zzverbatim", "The verbatim text is \"\".\n" },
    { "set zzverbatim a\\tb \"q\"", "", "show zzverbatim",
      "The verbatim text is \"a\\tb \"q\"\".\n" },
    { "set zzverbatim", "", "show zzverbatim", "The verbatim text is \"\".\n" },
  };
  check(cases, std::size(cases));
}

TEST_F(SettingsTest, AfterChangeCallbackRunsAfterASuccessfulSetOnly)
{
  static int calls = 0;
  static int variable = 0;
  command_record *c = register_setting("zzcounted", class_support, kind_on_off, &variable,
                                       "Set the counted flag.", &set_subcommands);
  derive_show_command(c, &show_subcommands);
  // Set on the set record only, after the show record was derived. The lambda captures nothing, so
  // the counter it raises has to be static.
  c->after_change = [] (const char *, int, command_record *) { calls++; };
  run("set zzcounted off");
  // "maybe" is neither on nor off, so this set fails and must not reach the callback; the count
  // stays at 1.
  run("set zzcounted maybe");
  EXPECT_EQ(calls, 1);
  run("show zzcounted");       // the show record is a copy made before the callback
  EXPECT_EQ(calls, 1);
}

// The two show lines differ in their wording and not just in the final word, so the set has to
// change the text that show uses as well as the value.
TEST_F(SettingsTest, VerboseRewritesBothDocs)
{
  run("set verbose on");
  EXPECT_EQ(run("show verbose").out, "Verbose printing of informational messages is on.\n");
  run("set verbose off");
  EXPECT_EQ(run("show verbose").out, "Verbosity is off.\n");
}

TEST_F(SettingsTest, HistorySizeAcceptsUnlimited)
{
  EXPECT_EQ(run("set history size 0").err, "");
  EXPECT_EQ(run("show history size").out,
            "The size of the command history is unlimited.\n");
  // Ends with a bounded size, since SetUp does not reset this setting.
  run("set history size 50");
  EXPECT_EQ(run("show history size").out, "The size of the command history is 50.\n");
}

TEST_F(SettingsTest, ShowAllListsSubListsBeforeTheirEntryWithPrefixes)
{
  std::string all = run("show").out;
  size_t annotate = all.find("annotate:  Annotation_level is ");
  size_t history_size = all.find("history size:  The size of the command history is ");
  // The leading newline ties the match to the start of a line, so that "height" inside another
  // entry's text is not found.
  size_t history_entry = all.find("\nheight:  ");
  size_t print_entry = all.find("print demangle:  Demangling of encoded C++ names when "
                                "displaying symbols is ");
  size_t width = all.find("width:  Number of characters vorn thinks are in a line is ");
  EXPECT_NE(annotate, std::string::npos);
  EXPECT_NE(history_size, std::string::npos);
  EXPECT_NE(print_entry, std::string::npos);
  EXPECT_LT(annotate, history_size);
  EXPECT_LT(history_entry, history_size);   // "height" sorts before "history"
  EXPECT_LT(print_entry, width);
  EXPECT_EQ(run("info set").out, all);
  // Shown alone, a sub-list drops its "history " prefix, so the text starts directly with
  // "expansion".
  EXPECT_EQ(run("show history").out.substr(0, 14), "expansion:  Hi");
}

TEST_F(SettingsTest, SetHistoryAloneListsItsSubcommands)
{
  std::string out = run("set history").out;
  // The 69 characters are the 67 of the sentence, its newline and the first letter of the list
  // heading that follows.
  EXPECT_EQ(out.substr(0, 69),
            "\"set history\" must be followed by the name of a history subcommand.\nL");
  EXPECT_NE(out.find("set history save -- Set saving of the history record on exit\n"),
            std::string::npos);
}

// The text starts behind the backslash. Octal takes at most three digits, so "1234" gives 0123 and
// leaves the 4; 8 is no octal digit and stands for itself. A caret may be followed by another
// escape: ^\101 is control-A, five characters used. A newline gives -2, which is no character
// value, and an empty text gives 0 without moving.
TEST(DecodeEscape, Table)
{
  struct {
    const char *text;
    int value;
    size_t used;
  } cases[] = {
    { "n", 10, 1 }, { "t", 9, 1 }, { "e", 27, 1 }, { "a", 7, 1 }, { "v", 11, 1 },
    { "101x", 65, 3 }, { "0", 0, 1 }, { "1234", 0123, 3 }, { "8", '8', 1 },
    { "^A", 1, 2 }, { "^?", 127, 2 }, { "^\\101", 1, 5 }, { "\n", -2, 1 }, { "", 0, 0 },
    { "^", 0, 1 }, { "q", 'q', 1 },
  };
  for (const auto &c : cases)
    {
      // decode_escape moves the cursor it is given, so a copy is passed and c.text stays as the
      // start from which the used characters are counted.
      const char *cursor = c.text;
      EXPECT_EQ(decode_escape(&cursor), c.value) << c.text;
      EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.used) << c.text;
    }
}

}  // namespace
