// The line editor's read loop, dispatch, numeric arguments, macros, undo, the emacs
// editing commands and the kill ring, fed keys through a pipe.
#include "editor_fixture.h"

// One scripted session: the keys are the whole input of one edit call, and only the first line it
// returns is compared. Keys left over after the accepting key are dropped when the next type call
// closes the pipe.
struct edit_case {
  // Printed only when the comparison fails. It identifies the failing row, because all rows of a
  // table share one EXPECT line.
  const char *what;
  std::string keys;
  std::string line;                     // the line returned
};

// Must stay above edit_cases: both are built at program start in order of definition, and the
// table copies RET into its keys. Being a std::string, it also lets a plain literal be joined to
// it with +.
static const std::string RET = "\r";

// Kills show how the rows are to be read. In the M-y row C-w kills "bbb" and C-k kills "aaa "; C-y
// inserts the newer "aaa " and M-y swaps it for "bbb". Two M-d in a row join into "one two", while
// a C-b between two kills keeps them apart, so C-y brings back only " aa". The row with 25
// characters shows that one undo step covers at most 20 typed characters: undo removes the 5 of
// the second step and leaves 20.
static const edit_case edit_cases[] = {
  { "plain typing", "hello" + RET, "hello" },
  { "C-a then insert at the start", "world" + ctrl('a') + "hello " + RET, "hello world" },
  { "C-e after C-a", "bc" + ctrl('a') + "a" + ctrl('e') + "d" + RET, "abcd" },
  { "C-b and C-f move by characters", "abc" + ctrl('b') + ctrl('b') + "X" + ctrl('f') + "Y" + RET, "aXbYc" },
  { "C-d deletes under the cursor", "abc" + ctrl('a') + ctrl('d') + RET, "bc" },
  { "C-d at the end of the line only rings", "abc" + ctrl('d') + RET, "abc" },
  { "C-h and DEL rub out", "abcd" + ctrl('h') + ctrl('?') + RET, "ab" },
  { "C-k then C-y", "hello world" + meta("b") + ctrl('k') + ctrl('a') + ctrl('y') + RET, "worldhello " },
  { "C-y then M-y takes the older kill", "aaa bbb" + ctrl('w') + ctrl('a') + ctrl('k') + ctrl('y') + meta("y") + RET, "bbb" },
  { "yank-pop after a motion aborts", "ab" + ctrl('u') + "x" + ctrl('y') + ctrl('b') + meta("y") + RET, "xab" },
  { "two kill-words are one kill", "one two three" + ctrl('a') + meta("d") + meta("d") + ctrl('e') + ctrl('y') + RET, " threeone two" },
  { "a backward kill is put in front", "aa bb cc" + ctrl('a') + meta("f") + meta("d") + meta("\177") + ctrl('e') + ctrl('y') + RET, " ccaa bb" },
  { "a motion between kills makes two entries", "aa bb" + meta("\177") + ctrl('b') + meta("\177") + ctrl('e') + ctrl('y') + RET, " aa" },
  { "undo takes back a run of typing", "abc" + ctrl('_') + "x" + RET, "x" },
  { "undo is also C-x C-u", "ab cd" + ctrl('w') + ctrl('x') + ctrl('u') + RET, "ab cd" },
  { "typing 25 then undo removes the last 5", std::string(25, 'x') + ctrl('_') + RET, "xxxxxxxxxxxxxxxxxxxx" },
  { "revert-line undoes everything typed", "abc" + ctrl('a') + ctrl('d') + "Z" + meta("r") + "q" + RET, "q" },
  { "ESC - 3 C-f moves back three", "abcdef" + meta("-3") + ctrl('f') + "X" + RET, "abcXdef" },
  { "a minus after a digit is a key", "ab" + meta("2-") + RET, "ab--" },
  { "ESC 1 2 x inserts twelve", meta("12") + "x" + RET, "xxxxxxxxxxxx" },
  { "self-insert 1025 times", meta("1025") + "y" + RET, std::string(1025, 'y') },
  { "delete-char with an explicit 1 kills", "abc" + ctrl('a') + meta("1") + ctrl('d') + ctrl('e') + ctrl('y') + RET, "bca" },
  { "backward-delete-char with a count kills", "abcd" + meta("2") + ctrl('h') + ctrl('a') + ctrl('y') + RET, "cdab" },
  { "keyboard macro", ctrl('x') + "(ab" + ctrl('x') + ")" + ctrl('x') + "e" + RET, "abab" },
  { "keyboard macro with a count", ctrl('x') + "(z" + ctrl('x') + ")" + meta("3") + ctrl('x') + "e" + RET, "zzzz" },
  { "end-kbd-macro when not defining aborts", "q" + ctrl('x') + ")" + "r" + RET, "qr" },
  { "C-g aborts a key sequence", "ab" + ctrl('x') + ctrl('g') + "c" + RET, "abc" },
  { "an unbound key aborts and keeps the text", "ab" + ctrl('c') + "c" + RET, "abc" },
  { "C-d right after C-d is a key on an empty line", "a" + ctrl('b') + ctrl('d') + ctrl('d') + RET, "" },
  { "transpose-chars at the end", "ab" + ctrl('t') + RET, "ba" },
  { "transpose-chars inside", "abc" + ctrl('b') + ctrl('t') + RET, "acb" },
  { "transpose-words", "aa bb" + meta("t") + RET, "bb aa" },
  { "capitalize two words", "hELLO wORLD" + ctrl('a') + meta("2") + meta("c") + RET, "Hello World" },
  { "a digit ends a capitalised run", "a1b" + ctrl('a') + meta("c") + RET, "A1B" },
  { "upcase and downcase", "ab CD" + ctrl('a') + meta("u") + meta("l") + RET, "AB cd" },
  { "upcase backwards", "ab cd" + meta("-") + meta("u") + RET, "ab CD" },
  { "unix-word-rubout", "one two  " + ctrl('w') + RET, "one " },
  { "unix-line-discard", "one two" + ctrl('b') + ctrl('u') + RET, "o" },
  { "backward-kill-line", "one two" + ctrl('b') + ctrl('x') + "\177" + RET, "o" },
  { "delete-horizontal-space", "a   b" + ctrl('b') + ctrl('b') + meta("\\") + RET, "ab" },
  { "tab-insert", "a" + meta("\t") + "b" + RET, "a\tb" },
  { "quoted-insert takes any key", "a" + ctrl('q') + ctrl('a') + ctrl('v') + "\r" + RET, "a\001\r" },
  { "M-b and M-f by words", "ab, cd" + meta("b") + meta("b") + "X" + meta("f") + "Y" + RET, "XabY, cd" },
  { "a meta byte is ESC and the key", "ab cd" + std::string(1, static_cast<char>('b' | 0x80)) + "X" + RET, "ab Xcd" },
  { "arrow keys move", "abc" + std::string("\033[D\033[D") + "X" + std::string("\033[C") + "Y" + RET, "aXbYc" },
  { "upper-case meta keys act as lower-case", "ab cd" + meta("B") + "X" + RET, "ab Xcd" },
  { "C-j accepts too", "abc\n", "abc" },
};

TEST_F(EditorTest, EditingCommandsProduceTheExpectedLine)
{
  for (const auto &c : edit_cases) {
    // Keeps rows independent: a kill, macro or history position left by one row must not decide
    // the result of the next. It comes before edit, which then installs fresh streams.
    zq_reset_everything_for_test();
    // edit turns an end of input into "<eof>", so a row that expects "" passes only if an empty
    // line was really accepted. This matters for the C-d row: the first C-d deletes the "a", and
    // the second must not count as end of input on the now empty line.
    EXPECT_EQ(edit(c.keys), c.line) << c.what;
  }
}

// A hang can be told from a wait here because type closes the write end of the pipe: a nested read
// gets end of file instead of blocking for more keys.
TEST_F(EditorTest, NestedKeyReadsAtEndOfInputNeverHang)
{
  // Every command that reads a further key meets the end of the input: the line typed so
  // far is returned, and the next read reports the end.
  const std::string prefixes[] = {
    "\033", ctrl('x'), ctrl('v'), ctrl('q'), meta("["), meta("5"), meta("-"), ctrl('r'),
    meta("p"), ctrl('x') + "(", meta("o"),
  };
  for (const auto &prefix : prefixes) {
    zq_reset_everything_for_test();
    // type and read are called apart, since edit would open a new pipe each time and the second
    // read below must meet the end of this same input. The leading "abc" keeps the line non-empty,
    // so the end of input accepts it instead of being reported at once.
    type("abc" + prefix);
    auto line = read();
    // ASSERT rather than EXPECT, because the next check dereferences the optional, which is
    // undefined when it is empty.
    ASSERT_TRUE(line.has_value()) << "prefix " << testing::PrintToString(prefix);
    EXPECT_EQ(*line, "abc") << "prefix " << testing::PrintToString(prefix);
    EXPECT_FALSE(read().has_value());
  }
}

TEST_F(EditorTest, EndOfInputAndControlDOnAnEmptyLine)
{
  // On an empty line C-d yields no line at all, unlike the C-d at the end of "abc" in the table,
  // which only rings.
  type(ctrl('d'));
  EXPECT_FALSE(read().has_value());
  type("partial");
  EXPECT_EQ(read(), "partial") << "end of input on a non-empty line accepts it";
  EXPECT_FALSE(read().has_value());
  type("x" + RET);
  // The flag works once and consumes no keys: the first read returns nothing although "x" waits in
  // the pipe, and the next read still gets it.
  zq_set_pending_eof();
  EXPECT_FALSE(read().has_value()) << "a pending end of input is reported at once";
  EXPECT_EQ(read(), "x");
}

TEST_F(EditorTest, UniversalArgumentTwiceIsSixteen)
{
  // By default C-u discards the line, as the table shows, so the command has to be bound first.
  // The binding serves all three edits, which is why no reset comes between them.
  zq_bind_key(ctrl('u')[0], zq_function_by_name("universal-argument"));
  // Each further C-u multiplies the count by four: 4, then 4 * 4 = 16.
  EXPECT_EQ(edit(ctrl('u') + ctrl('u') + "x" + RET), std::string(16, 'x'));
  EXPECT_EQ(edit(ctrl('u') + "x" + RET), std::string(4, 'x'));
  // A digit replaces the implied 4 instead of extending it: C-u 3 is 3, neither 43 nor 12.
  EXPECT_EQ(edit(ctrl('u') + "3x" + RET), std::string(3, 'x'));
}

TEST_F(EditorTest, AMacroThatRunsAMacroResumesTheOuterOne)
{
  // The doubled backslashes leave \e in the string for the editor's own key notation. M-q types
  // "1", then M-w inside it starts the second macro, which types "ABC"; only then does the outer
  // one go on with "2", and the "!" from the pipe comes last.
  ASSERT_EQ(zq_bind_macro("\\eq", "1\\ew2", nullptr), 0);
  ASSERT_EQ(zq_bind_macro("\\ew", "ABC", nullptr), 0);
  EXPECT_EQ(edit(meta("q") + "!" + RET), "1ABC2!");
}

TEST_F(EditorTest, AMacroThatTypesItsOwnKeyStops)
{
  // Each run types one "a" and then its own key, so without a bound on nesting it would never
  // finish.
  ASSERT_EQ(zq_bind_macro("\\C-o", "a\\C-o", nullptr), 0);
  std::string line = edit(ctrl('o') + RET);
  // The exact nesting depth is left open: the line must hold at least one "a", at most 100, and
  // nothing else.
  EXPECT_FALSE(line.empty());
  EXPECT_LE(line.size(), 100u);
  EXPECT_EQ(line.find_first_not_of('a'), std::string::npos);
  zq_reset_everything_for_test();
  // Defining the macro already types "ab", and 500 runs add 1000 characters, hence 1002. The bound
  // on nesting must not cut a plain repeat count short.
  EXPECT_EQ(edit(ctrl('x') + "(ab" + ctrl('x') + ")" + meta("500") + ctrl('x') + "e" + RET).size(), 1002u)
      << "a large count runs the macro that many times";
}

TEST_F(EditorTest, AMacroRecordsWhatWasTypedOnce)
{
  // Keys a macro binding produces, keys a command reads itself, a numeric argument before
  // C-x ) and a refused C-x e: the macro holds what was typed, each key once.
  ASSERT_EQ(zq_bind_macro("\\eq", "ab", nullptr), 0);
  // The append row, traced: "ab" is typed while defining, the argument to C-x ( replays it as a
  // second "ab", "c" is added, and C-x e then runs the joined macro "abc", giving "ababcabc". With
  // ESC 3 C-x ) the definition itself counts as the first of three runs. The row after it replays
  // once more, which would show a macro that lost its last keys or kept those of the argument.
  const edit_case cases[] = {
    { "a key bound to a macro", ctrl('x') + "(" + meta("q") + ctrl('x') + ")" + ctrl('x') + "e" + RET, "abab" },
    { "an argument to C-x ( appends to the last macro",
      ctrl('x') + "(ab" + ctrl('x') + ")" + meta("1") + ctrl('x') + "(c" + ctrl('x') + ")" + ctrl('x') + "e" + RET,
      "ababcabc" },
    { "ESC 3 C-x ) ends the macro and runs it twice more", ctrl('x') + "(abc" + meta("3") + ctrl('x') + ")" + RET,
      "abcabcabc" },
    { "the macro ended with a count keeps all its keys",
      ctrl('x') + "(abc" + meta("3") + ctrl('x') + ")" + ctrl('x') + "e" + RET, "abcabcabcabc" },
    { "the key quoted-insert reads", ctrl('x') + "(" + ctrl('q') + ctrl('a') + ctrl('x') + ")" + ctrl('x') + "e" + RET,
      "\001\001" },
    { "C-x e while defining leaves no trace", ctrl('x') + "(a" + ctrl('x') + "eb" + ctrl('x') + ")" + ctrl('x') + "e" + RET,
      "abab" },
  };
  // There is no reset between these rows, because it would also drop the M-q binding the first row
  // needs. Each row defines its own macro before replaying it, so the macro left by the row before
  // does not matter.
  for (const auto &c : cases) {
    EXPECT_EQ(edit(c.keys), c.line) << c.what;
  }
}

TEST_F(EditorTest, TheKillRingKeepsTenEntries)
{
  // Eleven kills, one more than the ring holds. C-u empties the line each time, and the typing in
  // between keeps the kills from joining into one entry.
  std::string keys;
  for (int i = 1; i <= 11; i++)
    keys += "k" + std::to_string(i) + ctrl('u');
  std::string nine_pops, ten_pops;
  for (int i = 0; i < 9; i++)
    nine_pops += meta("y");
  // C-y starts at k11 and each M-y steps one entry older: nine steps reach k2, the oldest left,
  // and the tenth comes round to k11.
  ten_pops = nine_pops + meta("y");
  EXPECT_EQ(edit(keys + ctrl('y') + RET), "k11");
  zq_reset_everything_for_test();
  EXPECT_EQ(edit(keys + ctrl('y') + nine_pops + RET), "k2") << "k1 was dropped";
  zq_reset_everything_for_test();
  EXPECT_EQ(edit(keys + ctrl('y') + ten_pops + RET), "k11") << "the yank index wraps";
}

TEST_F(EditorTest, EditingARecalledLineLeavesTheHistoryEntryAlone)
{
  // The second line edits the recalled "first" and returns "firstX". The third goes up two
  // entries, past "firstX", to see whether the edit leaked into entry 1.
  auto lines = read_all("first" + RET + ctrl('p') + "X" + RET + ctrl('p') + ctrl('p') + RET);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "firstX");
  EXPECT_EQ(lines[2], "first") << "the oldest entry is still the unedited line";
  // read_all adds the third returned line too, so "first" is in the list twice.
  ASSERT_EQ(hist_length(), 3);
  EXPECT_STREQ(hist_entry_at(1)->line, "first");
  EXPECT_STREQ(hist_entry_at(2)->line, "firstX");
}

TEST_F(EditorTest, TheTypedLineComesBackAfterWalkingTheHistory)
{
  // While "thr" is being typed, C-p shows "two", then "one", and the third finds nothing older.
  // C-n goes back to "two" and then to "thr", where the third has nowhere to go, so "ee" completes
  // "three".
  auto lines = read_all("one" + RET + "two" + RET + "thr" + ctrl('p') + ctrl('p') + ctrl('p') + ctrl('n') +
                        ctrl('n') + ctrl('n') + "ee" + RET + meta("<") + RET + meta(">") + "x" + RET);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "three") << "C-p past the oldest entry rings and stays; C-n returns";
  EXPECT_EQ(lines[3], "one") << "M-< is the oldest entry";
  EXPECT_EQ(lines[4], "x") << "M-> is the empty typed line";
}

TEST_F(EditorTest, YankNthArgTakesAWordOfThePreviousLine)
{
  // Words count from 0, the command: in "print alpha beta" word 2 is "beta".
  auto lines = read_all("print alpha beta" + RET + meta("2") + meta("\031") + RET);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "beta");
  // The first line comes back empty, and read_all adds no empty lines, so "beta" is still the
  // previous line when argument 9 is asked for.
  lines = read_all(meta("\031") + RET + meta("9") + meta("\031") + "z" + RET);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "") << "the previous line \"beta\" has no first argument";
  EXPECT_EQ(lines[1], "z") << "a word that does not exist rings";
  lines = read_all("print alpha beta" + RET + meta("\031") + RET);
  EXPECT_EQ(lines[1], "alpha") << "the default count 1 is the first argument";
}

TEST_F(EditorTest, EndOfInputOnAnEditedRecalledLineRestoresTheEntry)
{
  // The recalled line is emptied and the input ends: the entry gets its text back and no
  // longer refers to the undo records freed with the line.
  auto lines = read_all("first" + RET + ctrl('p') + ctrl('a') + ctrl('k'));
  // Only "first" is returned: the recalled line was emptied by C-k, so the end of input finds an
  // empty line and reports the end.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_STREQ(hist_entry_at(1)->line, "first");
  EXPECT_EQ(hist_entry_at(1)->data, nullptr);
  // A second session recalls the same entry and undoes at once. With no undo records attached, C-_
  // has nothing to take back and the text stays whole.
  lines = read_all(ctrl('p') + ctrl('_') + RET);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "first");
}

TEST_F(EditorTest, UndoingARecalledLineKeepsItsEntryConsistent)
{
  // C-n stores the edit in the entry with its undo list; M-r then takes those records back
  // off the list while the entry still names them.
  auto lines = read_all("first" + RET + ctrl('p') + "X" + ctrl('n') + ctrl('p') + meta("r") + RET +
                        ctrl('p') + ctrl('p') + ctrl('_') + ctrl('_') + RET);
  // The second line is "first" because M-r undid the X before RET. Going up twice in the third
  // read then passes that new entry and reaches entry 1, which holds the "firstX" stored by C-n;
  // the two C-_ leave it unchanged.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "first");
  EXPECT_EQ(lines[2], "firstX") << "an edit stored while walking stays in its entry";
}

TEST_F(EditorTest, HugeCountsAreBounded)
{
  // The count is beyond the range of a 32-bit int, and C-b must still stop at the start of the
  // line, where "x" goes in.
  EXPECT_EQ(edit("ab" + meta("99999999999") + ctrl('b') + "x" + RET), "xab");
  // Cut to 32 bits, 4444444444 would become 149477148, still a huge repeat count. No macro has
  // been defined, so C-x ( with an argument has nothing to replay and the line stays empty.
  EXPECT_EQ(edit(meta("4444444444") + ctrl('x') + "(" + ctrl('x') + ")" + RET), "");
}
