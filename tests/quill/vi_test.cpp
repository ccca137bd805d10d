// Vi mode: motions, operators with motions and counts, repeat, replace mode, undo.
#include "editor_fixture.h"

// Feeds key strings to the editor in vi mode and compares the lines it returns: edit() for one
// line, read_all() for several lines that share a history. Most of the commands are covered by a
// table that one test walks through; the other tests deal with brackets, history, searches and
// mode switches. The editor's settings are global, so a test that needs a fresh start resets
// everything and then selects vi mode again. RET and ESC are objects that the table's initializer
// concatenates, so they must stay defined above it.
static std::string RET = "\r";
static std::string ESC = "\033";

// One row of the table: the text shown on failure, the keys, and the whole line expected after
// Return. For "dwp", dw removes "foo " and leaves the cursor on "b", and p puts the text behind
// that character: "bfoo ar baz". For "5|ix", columns count from 1, so the "x" goes in at index 4:
// "foo xbar baz". In "$h5rXu" the count is cut to the two characters left, and u takes back just
// the last of them.
struct vi_case {
  const char *what;
  std::string keys;                     // typed after "foo bar baz" and ESC, with 0 first
  const char *line;
};

// Every case starts from the line "foo bar baz" in movement mode with the cursor at 0.
static const vi_case vi_cases[] = {
  { "dw deletes the word and the blank", "dw", "bar baz" },
  { "cw changes only the word", "cwX" + ESC, "X bar baz" },
  { "dd kills the whole line", "dd", "" },
  { "cc changes the whole line", "ccnew" + ESC, "new" },
  { "d3w deletes three words", "d3w", "" },
  { "3dw deletes three words", "3dw", "" },
  { "2dw then . deletes the rest", "dw.", "baz" },
  { "d$ deletes to the end", "wd$", "foo " },
  { "D deletes to the end", "wD", "foo " },
  { "de deletes to the word end", "de", " bar baz" },
  { "db deletes back a word", "wwdb", "foo baz" },
  { "x deletes under the cursor", "x", "oo bar baz" },
  { "3x deletes three", "3x", " bar baz" },
  { "x on the last character", "$xx", "foo bar b" },
  { "w moves by words", "wwix" + ESC, "foo bar xbaz" },
  { "b and e", "$bix" + ESC + "0eax" + ESC, "foox bar xbaz" },
  { "2w with a count", "2wiy" + ESC, "foo bar ybaz" },
  { "f moves onto a character", "fzix" + ESC, "foo bar baxz" },
  { "f then ; then ,", "fa;,ix" + ESC, "foo bxar baz" },
  { "t stops before", "tbix" + ESC, "foox bar baz" },
  { "F and T go back", "$Fbiy" + ESC + "$Tbiz" + ESC, "foo bar ybzaz" },
  { "dt deletes up to the character", "dtr", "r baz" },
  { "df deletes through the character", "dfr", " baz" },
  { "r replaces one character", "rX", "Xoo bar baz" },
  { "3r replaces three", "3rX", "XXX bar baz" },
  { "r then ESC changes nothing", "r" + ESC, "foo bar baz" },
  { "r with a count past the end stops there", "$h5rXu", "foo bar bXz" },
  { "3r then ix is on the last replaced", "3rXix" + ESC, "XXxX bar baz" },
  { "~ changes case", "~~", "FOo bar baz" },
  { "R replaces, DEL brings two back", "Rxyz\177\177", "xoo bar baz" },
  { "R then ESC then u undoes it", "Rxyz" + ESC + "u", "foo bar baz" },
  { "s then text then u restores", "s12" + ESC + "u", "foo bar baz" },
  { "s substitutes", "2sF" + ESC, "Fo bar baz" },
  { "S substitutes the line", "Snew" + ESC, "new" },
  { "yw then P puts the word", "ywP", "foo foo bar baz" },
  { "yy then p", "wyy$p", "foo bar bazfoo bar baz" },
  { "dw then p puts after the cursor", "dwp", "bfoo ar baz" },
  { "A appends at the end", "A!" + ESC, "foo bar baz!" },
  { "I inserts at the first", "wI>" + ESC, ">foo bar baz" },
  { "a appends after the cursor", "a-" + ESC, "f-oo bar baz" },
  { "u undoes the last change", "dwu", "foo bar baz" },
  { "U reverts the whole line read", "dwdwUiq" + ESC, "q" },
  { "| goes to a column", "5|ix" + ESC, "foo xbar baz" },
  { "^ goes to the first non-blank", "i  " + ESC + "$^ix" + ESC, "  xfoo bar baz" },
  { "C changes to the end", "wCend" + ESC, "foo end" },
  { "c$ changes to the end", "wc$end" + ESC, "foo end" },
  { "cw in the middle of a word", "lcwX" + ESC, "fX bar baz" },
  { "dh and dl", "ldhdl", "o bar baz" },
  { "d0 deletes to the start", "wd0", "bar baz" },
  { "an unknown motion fails", "dq", "foo bar baz" },
  { "# comments the line out", "#", "#foo bar baz" },
  { "C-e goes back to emacs", "\005" + std::string("\001X"), "Xfoo bar baz" },
};

TEST_F(EditorTest, ViCommandsEditTheLine)
{
  for (const auto &c : vi_cases) {
    // Without the reset, the history and the mode of one case would carry over into the next; the
    // C-e case, for one, leaves vi mode. The vi setting has to follow the reset.
    zq_reset_everything_for_test();
    zq_parse_init_line("set editing-mode vi");
    // The text is typed in insertion mode, ESC enters movement mode and "0" goes to the first
    // column. A case that ends in insertion or replace mode needs no ESC of its own, since Return
    // enters the line there too.
    std::string keys = "foo bar baz" + ESC + "0" + c.keys;
    // "#" puts the mark in front and enters the line by itself, so a Return after it would be left
    // over.
    if (c.keys != "#")
      keys += RET;
    EXPECT_EQ(edit(keys), c.line) << c.what;
  }
}

TEST_F(EditorTest, ViMatchJumpsToTheMatchingBracket)
{
  zq_parse_init_line("set editing-mode vi");
  // The jump from the "(" at 0 passes the inner pair and ends on the ")" at 6, where "x" is
  // inserted before it.
  EXPECT_EQ(edit("(a[b]c)" + ESC + "0%ix" + ESC + RET), "(a[b]cx)");
  zq_reset_everything_for_test();
  zq_parse_init_line("set editing-mode vi");
  EXPECT_EQ(edit("x (a) y" + ESC + "0%iz" + ESC + RET), "x (az) y") << "moves right to the next bracket first";
  zq_reset_everything_for_test();
  zq_parse_init_line("set editing-mode vi");
  EXPECT_EQ(edit("ab)" + ESC + "0d%" + RET), "ab)") << "a closing bracket found first fails";
  // The search goes back from the "]" at 13, just before the final ")". It passes over "[1]" and
  // the quoted ")" and ends at the "(" at 1.
  EXPECT_EQ(zq_find_open_bracket("f(a, \")\", b[1])", 13, ')'), 1);
  // With no opening bracket to find, or with ">" as the bracket asked for, the result is -1.
  EXPECT_EQ(zq_find_open_bracket("a)", 1, ')'), -1);
  EXPECT_EQ(zq_find_open_bracket("(x", 1, '>'), -1);
}

TEST_F(EditorTest, ViModeStartsEachLineInInsertionAndWalksTheHistory)
{
  zq_parse_init_line("set editing-mode vi");
  // The third line recalls "first" and x cuts it to "irst". The fourth recalls that line, and dw
  // empties it.
  auto lines = read_all("first" + RET + "second" + RET + ESC + "kk" + "x" + RET + ESC + "k" + "dw" + RET);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "irst") << "k recalls with the cursor at column 0";
  EXPECT_EQ(lines[3], "") << "a new line starts in insertion mode: ESC k dw";
  zq_reset_everything_for_test();
  zq_parse_init_line("set editing-mode vi");
  lines = read_all("one" + RET + "two" + RET + ESC + "1G" + RET + "x" + ESC + "G" + RET);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "one") << "1G is history entry 1";
  EXPECT_EQ(lines[3], "one") << "G alone is the oldest entry";
}

TEST_F(EditorTest, ViEditingModeFromEmacsAndBack)
{
  // ESC steps back from column 2 to 1 and h to 0, so "x" is inserted in front of "ab".
  EXPECT_EQ(edit("ab" + meta("\r") + ESC + "hix" + ESC + RET), "xab") << "ESC C-m switches to vi insertion";
  EXPECT_EQ(zq_editing_mode(), 0);
}

TEST_F(EditorTest, ViYankArgInsertsTheLastWordOfThePreviousLine)
{
  zq_parse_init_line("set editing-mode vi");
  // "_" adds a blank and the last word behind the cursor and stays in insertion mode, so "!" is
  // text and not a command.
  auto lines = read_all("print alpha beta" + RET + "x" + ESC + "_" + "!" + RET);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "x beta!");
}

TEST_F(EditorTest, ViSearchesTheHistoryWithSlashAndN)
{
  zq_parse_init_line("set editing-mode vi");
  // The first Return after a search text runs the search, the next one enters the line. In the
  // fifth line the search finds the repeated "print beta", the first n the original one and the
  // second n "print alpha". No entry starts with "main", so the last search leaves the line empty.
  auto lines = read_all("print alpha" + RET + "break main" + RET + "print beta" + RET + ESC + "/print" + RET + RET +
                        ESC + "/print" + RET + "nn" + RET + ESC + "/^main" + RET + RET);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "print beta");
  EXPECT_EQ(lines[4], "print alpha") << "n searches further back for the same text (past the repeated line)";
  EXPECT_EQ(lines[5], "") << "^ anchors the search at the start of entries";
}
