// Key bindings, the key-sequence notation, the init file with its conditionals and
// variables, the command names and the binding listings.
#include "editor_fixture.h"

#include <fstream>

// Drives key bindings through direct calls, init lines and init files, then checks them by looking
// into keymap entries, by typing keys and comparing the line that edit returns, or by reading the
// printed listing. Keymaps and variables are shared library state, so steps within a test build on
// earlier ones: a file is written before the edit that should see it, and a later binding replaces
// an earlier one.
static std::string RET = "\r";

class BindTest : public EditorTest {
protected:
  void write_inputrc (const std::string &text)
  {
    std::ofstream(home_ + "/.inputrc") << text;
  }

  // The binding listing, as written to the output stream.
  std::string listing (int readable)
  {
    type("");
    zq_print_bindings(readable);
    return output();
  }
};

TEST_F(BindTest, KeySequenceNotation)
{
  // A control key keeps the low five bits: a (0x61) gives 001 and X (0x58) gives 030, while ? is
  // the exception at 0177. Meta becomes an ESC in front, whichever order \C- and \M- are written
  // in. A bare \C yields C, and a lone backslash at the end is dropped.
  struct { const char *text; std::string keys; } cases[] = {
    { "\\C-a", "\001" },
    { "\\C-X", "\030" },
    { "\\C-?", "\177" },
    { "\\M-x", "\033x" },
    { "\\M-\\C-a", "\033\001" },
    { "\\C-\\M-x", "\033\030" },
    { "\\e[A", "\033[A" },
    { "a\\\\b", "a\\b" },
    { "\\\"q", "\"q" },
    { "\\C", "C" },
    { "ab\\", "ab" },
  };
  for (const auto &c : cases) {
    char out[32];
    int length = -1;
    zq_translate_keyseq(c.text, out, sizeof out, &length);
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.keys) << c.text;
  }
  char small[3];
  int length;
  zq_translate_keyseq("abcdef", small, sizeof small, &length);
  EXPECT_STREQ(small, "ab") << "never written past the buffer";
}

TEST_F(BindTest, BindingASequenceMakesPrefixKeymaps)
{
  zq_keymap *ctlx = zq_keymap_by_name("emacs-ctlx");
  ASSERT_NE(ctlx, nullptr);
  EXPECT_EQ(zq_bind_sequence("\\C-xq", zq_function_by_name("kill-line"), nullptr), 0);
  EXPECT_EQ(ctlx->entries[int('q')].command, zq_function_by_name("kill-line"));
  EXPECT_EQ(edit("abc" + ctrl('a') + ctrl('x') + "q" + "z" + RET), "z");
  EXPECT_EQ(zq_bind_sequence("\\C-x", zq_function_by_name("beginning-of-line"), nullptr), 0);
  zq_keymap *emacs = zq_keymap_by_name("emacs");
  EXPECT_EQ(emacs->entries[030].kind, ZQ_ENTRY_COMMAND) << "a binding of the prefix alone replaces it";
  EXPECT_EQ(zq_bind_sequence("", zq_function_by_name("abort"), nullptr), -1);
  EXPECT_EQ(zq_bind_key(-1, nullptr), -1);
  EXPECT_EQ(zq_bind_key('x' + 128, zq_function_by_name("kill-line")), 0);
  EXPECT_EQ(zq_keymap_by_name("emacs-meta")->entries[int('x')].command, zq_function_by_name("kill-line"))
      << "a meta key is bound under ESC";
  // The new map belongs to the caller, who releases it with free. It is not blank: Q already
  // stands for do-lowercase-version, while q is unbound.
  zq_keymap *fresh = zq_new_keymap();
  EXPECT_EQ(fresh->entries[int('Q')].command, zq_function_by_name("do-lowercase-version"));
  EXPECT_EQ(fresh->entries[int('q')].command, nullptr);
  std::free(fresh);
  // Two names for one map: a binding made under either name shows under both.
  EXPECT_EQ(zq_keymap_by_name("vi-command"), zq_keymap_by_name("vi-move"));
  EXPECT_EQ(zq_keymap_by_name("nothing"), nullptr);
}

TEST_F(BindTest, InitLinesBindKeysMacrosAndVariables)
{
  zq_parse_init_line("Control-o: kill-line");
  zq_parse_init_line("\"\\C-t\": \"typed \\\"text\\\"\"");
  zq_parse_init_line("C-Meta-w: upcase-word");
  zq_parse_init_line("Meta-Rubout: kill-word");
  zq_parse_init_line("  # a comment");
  zq_parse_init_line("Control-b: no-such-command");
  zq_parse_init_line("\"\\C-xy\": yank");
  // Entries are indexed by key code: 017 is C-o, 027 C-w, decimal 127 Rubout and 2 C-b. Meta keys
  // sit in the emacs-meta map under the code without the meta part.
  EXPECT_EQ(zq_keymap_by_name("emacs")->entries[017].command, zq_function_by_name("kill-line"));
  EXPECT_EQ(zq_keymap_by_name("emacs-meta")->entries[027].command, zq_function_by_name("upcase-word"));
  EXPECT_EQ(zq_keymap_by_name("emacs-meta")->entries[127].command, zq_function_by_name("kill-word"));
  EXPECT_EQ(zq_keymap_by_name("emacs")->entries[2].command, nullptr) << "an unknown name unbinds";
  EXPECT_EQ(zq_keymap_by_name("emacs-ctlx")->entries[int('y')].command, zq_function_by_name("yank"));
  EXPECT_EQ(edit("ab" + ctrl('t') + RET), "abtyped \"text\"");
  EXPECT_EQ(edit("ab" + ctrl('b') + "c" + RET), "abc") << "the unbound C-b aborts";
  // 0351 is i (0151) with the high bit set. With conversion off it goes into the line as it is;
  // further down, with conversion on, 0342 turns into ESC b and moves the cursor.
  zq_parse_init_line("set convert-meta off");
  EXPECT_EQ(edit("a" + std::string(1, '\351') + RET), "a\351") << "meta bytes insert themselves";
  // The mode reads 0 for vi and 1 for emacs. Case in the value is ignored, and an unknown value
  // leaves the mode as it was.
  zq_parse_init_line("set editing-mode vi");
  EXPECT_EQ(zq_editing_mode(), 0);
  zq_parse_init_line("set editing-mode Emacs");
  EXPECT_EQ(zq_editing_mode(), 1);
  zq_parse_init_line("set editing-mode other");
  EXPECT_EQ(zq_editing_mode(), 1);
  // Blanks and a CR at the end of a line are not part of the value.
  zq_parse_init_line("set convert-meta on  ");
  EXPECT_EQ(edit("a" + std::string(1, '\342') + RET), "a") << "M-b: back to the start";
  zq_parse_init_line("Control-o: yank\r");
  EXPECT_EQ(zq_keymap_by_name("emacs")->entries[017].command, zq_function_by_name("yank"));
  zq_parse_init_line("\"\\C-xy\": yank-pop\r");
  EXPECT_EQ(zq_keymap_by_name("emacs-ctlx")->entries[int('y')].command, zq_function_by_name("yank-pop"));
  zq_parse_init_line("name:=value");
  EXPECT_EQ(zq_function_by_name("KILL-LINE"), zq_function_by_name("kill-line"));
}

// Generator: state is 0 on the first call and counts up until null ends the list. It ignores the
// typed text and hands over heap copies, aa and then ab.
static char *two_words (const char *, int state)
{
  return state < 2 ? strdup(state ? "ab" : "aa") : nullptr;
}

TEST_F(BindTest, CompletionQueryItemsBelowZeroAlwaysAsks)
{
  zq_parse_init_line("set completion-query-items -5");
  zq_set_completion_generator(two_words);
  edit("a" + meta("?") + "n" + RET);
  EXPECT_NE(output().find("There are 2 possibilities."), std::string::npos);
  zq_parse_init_line("set completion-query-items");
  edit("a" + meta("?") + RET);
  EXPECT_EQ(output().find("There are"), std::string::npos) << "an empty value is 100";
}

TEST_F(BindTest, TheInitFileConditionalsSelectTheDebuggersPart)
{
  // With vorn as the application name, C-o must keep the macro from the first part. Inside the
  // skipped "$if other", the inner $else must not switch reading back on, or C-t would get a
  // macro. The unknown directive and the unmatched $endif are passed over, which the binding on
  // the last line proves.
  write_inputrc("# start-up bindings\n"
                "$if vorn\n"
                "\"\\C-o\": \"from-vorn\"\n"
                "$else\n"
                "\"\\C-o\": \"from-other\"\n"
                "$endif\n"
                "$if other\n"
                "  $if vorn\n"
                "  $else\n"
                "\"\\C-t\": \"nested-else\"\n"
                "  $endif\n"
                "$endif\n"
                "$if mode=emacs\n"
                "\"\\C-]\": \"emacs-mode\"\n"
                "$endif\n"
                "$if term=vt100\n"
                "\"\\C-b\": \"term\"\n"
                "$endif\n"
                "$unknown directive\n"
                "$endif\n"
                "\"\\C-\\\\\": \"after\"\n");
  zq_set_application_name("vorn");
  EXPECT_EQ(edit(ctrl('o') + RET), "from-vorn");
  // C-t keeps its transpose command, so ab becomes ba; two lines on, C-b likewise still moves
  // back, putting c between a and b.
  EXPECT_EQ(edit("ab" + ctrl('t') + RET), "ba") << "the else of an if inside a skipped if keeps skipping";
  EXPECT_EQ(edit(ctrl(']') + RET), "emacs-mode");
  EXPECT_EQ(edit("ab" + ctrl('b') + "c" + RET), "acb") << "no terminal name is known";
  EXPECT_EQ(edit(ctrl('\\') + RET), "after") << "a stray endif is ignored";
}

TEST_F(BindTest, TheOtherApplicationGetsTheElsePart)
{
  write_inputrc("$if vorn\n\"\\C-o\": \"from-vorn\"\n$else\n\"\\C-o\": \"from-other\"\n$endif\n");
  EXPECT_EQ(edit(ctrl('o') + RET), "from-other");
  write_inputrc("\"\\C-o\": \"re-read\"\n");
  // The re-read takes effect within the line being edited: the C-o typed right after it already
  // gives the new macro.
  EXPECT_EQ(edit(ctrl('x') + ctrl('r') + ctrl('o') + RET), "re-read") << "C-x C-r reads the file again";
  EXPECT_EQ(zq_read_init_file((home_ + "/missing").c_str()), ENOENT);
  EXPECT_EQ(zq_read_init_file(""), ENOENT);
}

TEST_F(BindTest, AnInitFileWithCrLfLineEndsReadsAsItsLfTwin)
{
  write_inputrc("$if vorn\r\n\"\\C-o\": \"from-vorn\"\r\n$else\r\n\"\\C-o\": \"from-other\"\r\n"
                "$endif\r\n\"\\C-t\": \"after\"\r\n");
  zq_set_application_name("vorn");
  EXPECT_EQ(edit(ctrl('o') + RET), "from-vorn") << "the macro has no CR, the $else is seen";
  EXPECT_EQ(edit(ctrl('t') + RET), "after") << "the $endif is seen";
}

TEST_F(BindTest, IncludeReadsAnotherFileUnderTheConditionals)
{
  // ~/.inputrc includes a file by a tilde name inside "$if vorn"; that file includes itself
  // and the first file again (both loops are read once), and a missing file is passed over.
  std::ofstream(home_ + "/keys.inc") << "\"\\C-o\": \"included\"\n"
                                        "$include ~/keys.inc\n"
                                        "$include " + home_ + "/.inputrc\n"
                                        "\"\\C-t\": \"after-loops\"\n";
  std::ofstream(home_ + "/other.inc") << "\"\\C-]\": \"not-for-vorn\"\n";
  // The missing file comes first, so the bindings after it show that reading went on. Blanks after
  // a file name are trimmed, and the line after $endif shows the outer file resuming once the
  // nested ones are done.
  write_inputrc("$include ~/missing.inc\n"
                "$if vorn\n"
                "$include ~/keys.inc   \n"
                "$else\n"
                "$include ~/other.inc\n"
                "$endif\n"
                "\"\\C-\\\\\": \"outer-goes-on\"\n");
  zq_set_application_name("vorn");
  EXPECT_EQ(edit(ctrl('o') + RET), "included");
  EXPECT_EQ(edit(ctrl('t') + RET), "after-loops");
  EXPECT_EQ(edit("ab" + ctrl(']') + "c" + RET), "abc") << "the skipped part's include is not read";
  EXPECT_EQ(edit(ctrl('\\') + RET), "outer-goes-on");
  // C-x C-r re-reads the outer file, not the last one included.
  write_inputrc("\"\\C-o\": \"re-read\"\n");
  EXPECT_EQ(edit(ctrl('x') + ctrl('r') + ctrl('o') + RET), "re-read");
}

TEST_F(BindTest, TheNamedCommandTableIsSortedAndComplete)
{
  const char *const *names = zq_list_function_names();
  int count = 0;
  for (; names[count]; count++) {
    // Strictly less rules out duplicates as well as disorder.
    if (count > 0) {
      EXPECT_LT(std::strcmp(names[count - 1], names[count]), 0);
    }
  }
  // Adding or removing a command means changing this number.
  EXPECT_EQ(count, 90);
  for (int i = 0; i < count; i++)
    EXPECT_NE(zq_function_by_name(names[i]), nullptr) << names[i];
  EXPECT_EQ(zq_function_by_name("no-such"), nullptr);
}

TEST_F(BindTest, DumpFunctionsListsEveryCommand)
{
  std::string text = listing(0);
  // The searches below start with a newline so that they match at the start of a line; this
  // leading newline lets the first entry match too.
  EXPECT_EQ(text[0], '\n');
  EXPECT_NE(text.find("\nabort can be found on \"\\C-g\", \"\\C-x\\C-g\", \"\\e\\C-g\".\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\naccept-line can be found on \"\\C-j\", \"\\C-m\".\n"), std::string::npos);
  EXPECT_NE(text.find("\ndo-lowercase-version can be found on \"\\C-xA\", \"\\C-xB\", \"\\C-xC\", \"\\C-xD\", \"\\C-xE\", ...\n"),
            std::string::npos);
  EXPECT_NE(text.find("\ndump-functions is not bound to any keys\n"), std::string::npos);
  EXPECT_NE(text.find("\nbackward-kill-word can be found on \"\\e\\C-?\".\n"), std::string::npos);
  EXPECT_NE(text.find("\ndelete-horizontal-space can be found on \"\\e\\\\\".\n"), std::string::npos);
  text = listing(1);
  EXPECT_NE(text.find("\n# dump-functions (not bound)\n"), std::string::npos);
  EXPECT_NE(text.find("\n\"\\C-g\": abort\n\"\\C-x\\C-g\": abort\n\"\\e\\C-g\": abort\n"), std::string::npos);
  // The readable form reads back as the same bindings.
  zq_parse_init_line("\"\\e\\C-g\": kill-line");
  EXPECT_EQ(zq_keymap_by_name("emacs-meta")->entries[7].command, zq_function_by_name("kill-line"));
}

TEST_F(BindTest, KeyseqsForAFunction)
{
  // The caller frees each string and then the array, which ends in null. A function without keys
  // gives a null pointer, not an empty array.
  char **keys = zq_keyseqs_for_function(zq_function_by_name("yank"), nullptr);
  ASSERT_NE(keys, nullptr);
  EXPECT_STREQ(keys[0], "\\C-y");
  EXPECT_EQ(keys[1], nullptr);
  std::free(keys[0]);
  std::free(keys);
  EXPECT_EQ(zq_keyseqs_for_function(zq_function_by_name("dump-functions"), nullptr), nullptr);
  int kind = -1;
  const zq_keymap_entry *entry = zq_function_for_keyseq("\\C-xe", nullptr, &kind);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(kind, ZQ_ENTRY_COMMAND);
  EXPECT_EQ(entry->command, zq_function_by_name("call-last-kbd-macro"));
}

// The keys a terminal sends for arrows, Home, End, Delete and the like: the arrows work
// with and without an init file that binds sequences of their own under ESC [ and ESC O,
// and a sequence nothing binds rings the bell and inserts nothing of itself.
TEST_F(BindTest, TheTerminalsKeysSurviveAnInitFileAndUnboundSequencesInsertNothing)
{
  const std::string left = "\033[D", right = "\033[C", up = "\033[A";
  const std::string app_left = "\033OD", app_right = "\033OC", app_up = "\033OA";
  // The whole sequence has to be swallowed, not just its start: the ;5D of Ctrl-Left would
  // otherwise land in the line.
  const std::string unbound[] = {
    "\033[1~", "\033[4~", "\033[H", "\033[F", "\033OH", "\033OF",   // Home and End
    "\033[15~", "\033[1;5D", "\033[2J",                           // F5, Ctrl-Left, others
  };
  // Delete is tried after two Lefts, with the cursor on the 2: unbound it changes nothing, bound
  // to delete-char it gives p 13. A null inputrc means no file at all.
  struct {
    const char *inputrc;
    const char *delete_gives;     // "p 123", Left, Left, Delete
  } setups[] = {
    { nullptr, "p 123" },
    { "\"\\e[3~\": delete-char\n", "p 13" },
    { "\"\\eOH\": beginning-of-line\n\"\\e[3~\": delete-char\n", "p 13" },
  };
  for (const auto &setup : setups) {
    // Clears what the last round bound; the file goes too, so the null setup runs without one.
    zq_reset_everything_for_test();
    std::filesystem::remove(home_ + "/.inputrc");
    if (setup.inputrc)
      write_inputrc(setup.inputrc);
    const std::string what = setup.inputrc ? setup.inputrc : "no init file";
    EXPECT_EQ(edit("p 123" + left + left + "\033[3~" + RET), setup.delete_gives) << what;
    EXPECT_EQ(edit("abc" + left + left + "X" + right + "Y" + RET), "aXbYc") << what;
    EXPECT_EQ(edit("abc" + app_left + app_left + "X" + app_right + "Y" + RET), "aXbYc") << what;
    for (const auto &keys : unbound) {
      // Both setups with a file skip this key, though only the third binds it as Home; its effect
      // is checked after the loop.
      if (setup.inputrc && keys == "\033OH")
        continue;
      EXPECT_EQ(edit("p 123" + left + left + keys + "x" + RET), "p 1x23")
        << what << ": " << testing::PrintToString(keys);
    }
    std::vector<std::string> lines = read_all("first" + RET + up + RET + app_up + RET);
    EXPECT_EQ(lines, (std::vector<std::string>{ "first", "first", "first" })) << what;
  }
  // Relies on the last setup still being in force, so a setup added after it must keep this Home
  // binding.
  EXPECT_EQ(edit("p 123" + std::string("\033OH") + "x" + RET), "xp 123") << "the init file's Home";
}
