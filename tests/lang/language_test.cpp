// tests/lang/language_test.cpp: the language registry, "set language", the checks and
// their warnings, the reports and the number formats.
#include <string>

#include "lang/lang_fixture.h"

namespace {

// The language and check settings are globals that outlive a test, so TearDown returns all three
// to auto through the commands themselves, while the interpreter is still up. Without a frame "set
// language auto" keeps whatever language was current; it is the SetUp of the next test that
// selects C again.
class LanguageTest : public LangTest {
protected:
  void TearDown () override
  {
    run("set language auto");
    run("set check type auto");
    run("set check range auto");
    LangTest::TearDown();
  }
};

// The listing leaves out the "unknown" entry, although language_name_of_id answers for it. The
// command without a word only lists: the setting is still auto with C afterwards.
TEST_F(LanguageTest, SetLanguageWithoutAWordListsTheRegisteredLanguages)
{
  interpreter_output out = run("set language");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out, "The currently understood settings are:\n\n"
                     "local or auto    Automatic setting based on source file\n"
                     "c                Use the C language\n"
                     "c++              Use the C++ language\n"
                     "asm              Use the Asm language\n"
                     "chill            Use the Chill language\n"
                     "fortran          Use the Fortran language\n"
                     "modula-2         Use the Modula-2 language\n"
                     "scheme           Use the Scheme language\n");
  EXPECT_EQ(run("show language").out, "The current source language is \"auto; currently c\".\n");
}

TEST_F(LanguageTest, LocalAndAutoFollowTheFrameAndAWordFixesTheLanguage)
{
  for (const char *word : { "local", "auto" })
    {
      // Each pass first fixes C++, so the later 0 shows that the word itself switched the mode
      // back, and the C++ that remains differs from the C that SetUp selected.
      run("set language c++");
      // The variable is 1 while a named language is fixed and 0 in automatic mode, the reverse of
      // how its name reads.
      EXPECT_EQ(language_auto_mode, 1);
      EXPECT_EQ(run(std::string("set language ") + word).err, "");
      EXPECT_EQ(language_auto_mode, 0);
      // No frame: the language stays what it was.
      EXPECT_EQ(run("show language").out,
                "The current source language is \"auto; currently c++\".\n");
    }
  run("set language c");
  EXPECT_EQ(run("show language").out, "The current source language is \"c\".\n");
  EXPECT_EQ(current_language, language_vector_of_id(LANG_C));
}

TEST_F(LanguageTest, AnUnknownLanguageLeavesTheSettingAlone)
{
  // Asm is neither the default nor the language of SetUp, so a fallback to auto or to C would show
  // up below.
  run("set language asm");
  interpreter_output out = run("set language foo");
  EXPECT_EQ(out.err, "Unknown language `foo'.\n");
  EXPECT_EQ(run("show language").out, "The current source language is \"asm\".\n");
  EXPECT_EQ(current_language->id, LANG_ASM);
  EXPECT_EQ(run("set language C").err, "Unknown language `C'.\n");   // names match exactly
}

TEST_F(LanguageTest, ChecksWarnWhenTheyDifferFromTheLanguage)
{
  const char *range_warning =
    "Warning: the current range check setting does not match the language.\n";
  // C has range checking off, so both "on" and "warn" count as a mismatch. The setting is stored
  // all the same, and the warning arrives on the normal output, not the error output.
  EXPECT_EQ(run("set check range on").out, range_warning);
  EXPECT_EQ(range_check, CHECK_ON);
  EXPECT_EQ(run("show check range").out,
            std::string("Range checking is \"on\".\n") + range_warning);
  EXPECT_EQ(run("set check range warn").out, range_warning);
  EXPECT_EQ(range_check, CHECK_WARN);
  // Auto takes the level from the language, here off, so there is nothing left to disagree with.
  EXPECT_EQ(run("set check range auto").out, "");
  EXPECT_EQ(range_check, CHECK_OFF);
  EXPECT_EQ(run("show check range").out, "Range checking is \"auto; currently off\".\n");
  // An unknown word changes nothing and says nothing but a mismatch.
  EXPECT_EQ(run("set check type foo").out, "");
  EXPECT_EQ(run("show check type").out, "Type checking is \"auto; currently off\".\n");
  // Type checking is turned on first so that a mismatch exists; the unknown word then repeats the
  // warning but leaves the level on.
  run("set check type on");
  EXPECT_EQ(run("set check type foo").out,
            "Warning: the current type check setting does not match the language.\n");
  EXPECT_EQ(type_check, CHECK_ON);
  // An explicit "off" equals the level of C and draws no warning, yet it is no longer reported as
  // auto. The prefixes "ch" and "c" are accepted for "check" here.
  EXPECT_EQ(run("set ch type off").out, "");
  EXPECT_EQ(run("show c type").out, "Type checking is \"off\".\n");
}

TEST_F(LanguageTest, SetCheckAloneListsItsSubcommands)
{
  interpreter_output out = run("set check");
  // The first line is 64 characters long with its newline. The subcommand lines are searched for
  // separately, so their order and any lines between them do not matter.
  EXPECT_EQ(out.out.substr(0, 64),
            "\"set check\" must be followed by the name of a check subcommand.\n");
  EXPECT_NE(out.out.find("set check range -- Set range checking"), std::string::npos);
  EXPECT_NE(out.out.find("set check type -- Set type checking"), std::string::npos);
  interpreter_output shown = run("show check");
  EXPECT_NE(shown.out.find("Range checking is \"auto; currently off\"."), std::string::npos);
  EXPECT_NE(shown.out.find("Type checking is \"auto; currently off\"."), std::string::npos);
}

TEST_F(LanguageTest, TheRegistryAnswersByIdAndChecksTheMagic)
{
  EXPECT_STREQ(language_name_of_id(LANG_C), "c");
  EXPECT_STREQ(language_name_of_id(LANG_AUTO), "local");
  EXPECT_STREQ(language_name_of_id(LANG_UNKNOWN), "unknown");
  // Lower-case "unknown" is the name of a language that can be selected; the capitalised form is
  // the answer for an id with no entry, for which the vector lookup gives null.
  EXPECT_STREQ(language_name_of_id(9), "Unknown");
  EXPECT_EQ(language_vector_of_id(9), nullptr);
  // The return value is the id that was current before the call: C here, then asm for the rejected
  // 42.
  EXPECT_EQ(language_select_by_id(LANG_ASM), LANG_C);
  EXPECT_EQ(language_select_by_id(42), LANG_ASM);      // no such id: nothing changes
  EXPECT_EQ(current_language->id, LANG_ASM);
  language_select_by_id(LANG_C);
  language_vector bad = *language_vector_of_id(LANG_C);
  bad.name = "bad";
  bad.magic = 4711;
  // The death test runs the registration in a child process, so the bad copy, which lives on this
  // stack frame, never reaches the registry the later tests use.
  EXPECT_DEATH(language_register(&bad), "Magic number of bad language struct wrong");
}

TEST_F(LanguageTest, TheUnknownLanguageRefusesToParse)
{
  // The text "1" parses under C, so the error below comes from the selected language and not from
  // the expression.
  language_select_by_id(LANG_UNKNOWN);
  EXPECT_EQ(dump("1"), "Attempted to parse an expression with unknown language");
  language_select_by_id(LANG_C);
}

TEST_F(LanguageTest, ReportsNameTheLanguageAndTheChecks)
{
  // Clearing the record makes the language count as not yet announced. The full report with 0 then
  // settles it, which is why the call with 1 prints nothing until asm is selected, and then gives
  // only the language line without the two checks.
  announced_language = nullptr;
  interpreter_output out = capture([] { language_report_current(0); });
  EXPECT_EQ(out.out, "Current language:  auto; currently c\n"
                     "Type checking:     auto; currently off\n"
                     "Range checking:    auto; currently off\n");
  EXPECT_EQ(capture([] { language_report_current(1); }).out, "");
  language_select_by_id(LANG_ASM);
  EXPECT_EQ(capture([] { language_report_current(1); }).out,
            "Current language:  auto; currently asm\n");
  language_select_by_id(LANG_C);
}

TEST_F(LanguageTest, NumberFormatsOfTheCurrentLanguage)
{
  EXPECT_STREQ(language_hex_string(255), "0xff");
  // The custom text goes between the percent sign and the conversion letter, after the language's
  // own prefix: "08" gives 0x%08x.
  EXPECT_STREQ(language_hex_format_custom("08"), "0x%08x");
  EXPECT_STREQ(language_octal_format_custom(""), "0%o");
  EXPECT_STREQ(language_decimal_format_custom("-"), "%-d");
  // The width covers the digits only, so 255 with "04" becomes 00ff behind the 0x.
  EXPECT_STREQ(language_hex_string_custom(255, "04"), "0x00ff");
  // Nine hex digits need more than 32 bits, so this fails if the value is narrowed on its way to
  // the text.
  EXPECT_STREQ(language_hex_string_custom(0x123456789, ""), "0x123456789");
}

TEST_F(LanguageTest, RangeCheckReportsWarnOrUnwindByTheLevel)
{
  // The level is written straight into the global, bypassing the command and its mismatch warning;
  // TearDown sets it back to auto.
  range_check = CHECK_WARN;
  interpreter_output warned = capture([] { range_check_report("out of %s", "range"); });
  EXPECT_EQ(warned.err, "warning: out of range\n");
  EXPECT_FALSE(warned.unwound);
  range_check = CHECK_ON;
  interpreter_output failed = capture([] { range_check_report("out of %s", "range"); });
  EXPECT_EQ(failed.err, "out of range\n");
  EXPECT_TRUE(failed.unwound);
  // Off does not silence the report: the message still prints, without the "warning: " prefix and
  // without unwinding. A caller that wants silence has to test the level before calling.
  range_check = CHECK_OFF;
  interpreter_output off = capture([] { range_check_report("quiet"); });
  EXPECT_EQ(off.err, "quiet\n");
  EXPECT_FALSE(off.unwound);
  // The opcode is turned into its operator text, OP_ADD into +, to fill the %s. The last argument
  // picks the outcome, 0 for a warning and 1 for an error, whatever range_check says.
  EXPECT_EQ(capture([] { operator_check_report("bad %s here", OP_ADD, 0); }).err,
            "warning: bad + here\n");
  EXPECT_EQ(error_of([] { operator_check_report("bad %s here", OP_ADD, 1); }), "bad + here");
}

}  // namespace
