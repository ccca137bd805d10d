// Tracepoints inside the whole debugger: the action lines and their checks, the
// collection lists (sorting, merging, the register mask) and the definition packets
// built from them, with their length limits; the "actions" prompt at a terminal.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/interpreter_fixture.h"
#include "harness/pty.h"
#include "remote/tracepoint.h"

namespace {

class TracepointTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    run("delete tracepoints");
    store_tracepoint_counter(0);
  }
  void TearDown () override
  {
    run("delete tracepoints");
    InterpreterTest::TearDown();
  }

  // The definition packet of the last tracepoint after "script" made it.
  std::string definition (const std::string &script)
  {
    interpreter_output out = run_script(script);
    EXPECT_FALSE(out.unwound) << out.err;
    tracepoint_record *t = tracepoint_chain;
    while (t && t->chain_next)
      t = t->chain_next;
    if (!t)
      return "(none)";
    char buffer[2048];
    interpreter_output built = capture([&] { format_tracepoint_definition(t, buffer); });
    return built.unwound ? "error: " + built.err : std::string(buffer);
  }
};

TEST_F(TracepointTest, DefinitionPacketsCarryTheEncodedCollections)
{
  struct row {
    const char *actions;
    const char *packet;
  } rows[] = {
    {"", "QTDP:1:1000:E:0:0"},
    {"actions\nend\n", "QTDP:1:1000:E:0:0"},
    {"actions\ncollect $regs\nend\n", "QTDP:1:1000:E:0:0R07FFFFFFFFFFFFFF"},
    {"actions\ncollect $r0, $r14, $(0x1000, 4)\nend\n", "QTDP:1:1000:E:0:0R4001MFFFFFFFF,1000,4"},
    // A gap of 2 merges into one range of 8 bytes; a gap of 5 keeps two; overlaps merge.
    {"actions\ncollect $(0x1006, 2), $(0x1000, 4)\nend\n", "QTDP:1:1000:E:0:0MFFFFFFFF,1000,8"},
    {"actions\ncollect $(0x1000, 4), $(0x1009, 2)\nend\n",
     "QTDP:1:1000:E:0:0MFFFFFFFF,1000,4MFFFFFFFF,1009,2"},
    {"actions\ncollect $(0x1000, 8), $(0x1002, 2)\nend\n", "QTDP:1:1000:E:0:0MFFFFFFFF,1000,8"},
    // A register-relative range collects its base register too.
    {"actions\ncollect $($r14, 8, 4)\nend\n", "QTDP:1:1000:E:0:0R4000ME,8,4"},
    // Only a stepping part: "S" right after the pass count; no count sends ffffffff.
    {"actions\nwhile-stepping\ncollect $r1\nend\nend\n", "QTDP:1:1000:E:ffffffff:0SR02"},
    {"actions\ncollect $r0\nwhile-stepping 3\ncollect $r1\nend\nend\n",
     "QTDP:1:1000:E:3:0R01SR02"},
    // A comment in the middle is skipped; the lines after it still count.
    {"actions\n# registers\ncollect $r2\nend\n", "QTDP:1:1000:E:0:0R04"},
    {"disable tracepoints 1\npasscount 7\n", "QTDP:1:1000:D:0:7"},
  };
  for (const row &r : rows)
    {
      run("delete tracepoints");
      store_tracepoint_counter(0);
      EXPECT_EQ(definition(std::string("trace *0x1000\n") + r.actions), r.packet) << r.actions;
    }
}

TEST_F(TracepointTest, CollectedVariablesFollowTheirStorage)
{
  run("file " + std::string(VORN_FIXTURE_DIR) + "/loop-be.coff");
  // counter is static storage; i a local from the frame pointer (register 14).
  std::string packet = definition("trace main\nactions\ncollect counter, i\nend\n");
  EXPECT_NE(packet.find("R4000"), std::string::npos) << packet;
  EXPECT_NE(packet.find("ME,"), std::string::npos) << packet;
  EXPECT_NE(packet.find("MFFFFFFFF,"), std::string::npos) << packet;
}

TEST_F(TracepointTest, SortingComparesBaseZeroWithoutSignAndOthersWithSign)
{
  collection_list list{};
  clear_collection_list(&list);
  collect_memrange(&list, 0, 0x80000000LL, 4);
  collect_memrange(&list, 0, 0x10, 4);
  collect_memrange(&list, 2, 0x10, 4);
  collect_memrange(&list, 2, 0xFFFFFFF0LL, 4);
  collect_memrange(&list, -1, 0x20, 4);
  sort_and_merge_memranges(&list);
  ASSERT_EQ(list.range_count, 5);
  std::vector<std::pair<int, long long>> order;
  for (int i = 0; i < list.range_count; i++)
    order.emplace_back(list.ranges[i].base_register, list.ranges[i].range_start);
  std::vector<std::pair<int, long long>> expected = {
    {-1, 0x20}, {0, 0x10}, {0, 0x80000000LL}, {2, 0xFFFFFFF0LL}, {2, 0x10}};
  EXPECT_EQ(order, expected);
  char buffer[2048];
  EXPECT_STREQ(encode_collection_list(&list, buffer, 1),
               "R05MFFFFFFFF,20,4M0,10,4M0,80000000,4M2,FFFFFFF0,4M2,10,4");
  std::free(list.ranges);
}

TEST_F(TracepointTest, RangesGrowPastTheFirstCapacity)
{
  collection_list list{};
  clear_collection_list(&list);
  for (int i = 0; i < 300; i++)
    collect_memrange(&list, -1, 0x1000 + 16 * i, 2);
  sort_and_merge_memranges(&list);
  EXPECT_EQ(list.range_count, 300);
  EXPECT_GE(list.capacity, 300);
  std::free(list.ranges);
}

TEST_F(TracepointTest, TooComplexActionsAreRefused)
{
  // 40 ranges fit an encoding of 2047 characters but not a packet of 499.
  std::string items;
  for (int i = 0; i < 40; i++)
    items += (i ? ", " : "") + std::string("$(0x") + std::to_string(1000 + 10 * i) + ", 2)";
  EXPECT_EQ(definition("trace *0x1000\nactions\ncollect " + items + "\nend\n"),
            "error: Actions for tracepoint 1 too complex; please simplify.\n");
  run("delete tracepoints");
  // 200 ranges exceed the encoding itself.
  items.clear();
  for (int i = 0; i < 200; i++)
    items += (i ? ", " : "") + std::string("$(0x") + std::to_string(1000 + 10 * i) + ", 2)";
  EXPECT_EQ(definition("trace *0x1000\nactions\ncollect " + items + "\nend\n"),
            "error: Actions for tracepoint 2 too complex; please simplify.\n");
}

TEST_F(TracepointTest, ActionLinesAreCheckedAndBadOnesDropped)
{
  struct row {
    const char *line;
    const char *warning;
  } rows[] = {
    {"frobnicate 3", "warning: 'frobnicate 3' is not an action that I know, or is ambiguous.\n"},
    {"info registers", "warning: 'info registers' is not a supported tracepoint action.\n"},
    // The message's own newline and the warning's.
    {"collect 1 + 2", "warning: collect requires a variable or register name.\n\n"},
    {"while-stepping 0", "warning: '0' evaluates to zero -- command ignored.\n"},
    {"   ", ""},
  };
  for (const row &r : rows)
    {
      run("delete tracepoints");
      interpreter_output out =
        run_script(std::string("trace *0x1000\nactions\n") + r.line + "\ncollect $r3\nend\n");
      EXPECT_EQ(out.err, r.warning) << r.line;
      ASSERT_NE(tracepoint_chain, nullptr);
      // Only the good line and "end" are kept.
      ASSERT_NE(tracepoint_chain->action_lines, nullptr);
      EXPECT_STREQ(tracepoint_chain->action_lines->line_text, "collect $r3") << r.line;
    }
}

TEST_F(TracepointTest, RangesAreStoredRewrittenAndSteppingTwiceWarns)
{
  interpreter_output out = run_script("trace *0x1000\nactions\n"
                                      "collect $( 0x800 + 0x800 ,2*2 ), $r1\n"
                                      "while-stepping 2\nwhile-stepping\nend\nend\n");
  EXPECT_EQ(out.err, "warning: Already processing 'while-stepping'\n");
  ASSERT_NE(tracepoint_chain, nullptr);
  tracepoint_action *a = tracepoint_chain->action_lines;
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->line_text, "collect $(0x1000, 4), $r1");
  int count = 0;
  for (; a; a = a->chain_next)
    count++;
  EXPECT_EQ(count, 5);
  // The list ended at the second "end": the next line is a command again.
  EXPECT_EQ(run("output 7").out, "7");
}

TEST_F(TracepointTest, EndOfInputEndsTheActionList)
{
  interpreter_output out = run_script("trace *0x1000\nactions\ncollect $r5\n");
  EXPECT_FALSE(out.unwound) << out.err;
  ASSERT_NE(tracepoint_chain, nullptr);
  ASSERT_NE(tracepoint_chain->action_lines, nullptr);
  EXPECT_EQ(tracepoint_chain->action_lines->chain_next, nullptr);
}

TEST_F(TracepointTest, AnErrorWhileReadingLeavesNoActions)
{
  interpreter_output out = run_script("trace *0x1000\nactions\ncollect $r5\ncollect (\nend\n");
  EXPECT_TRUE(out.unwound);
  ASSERT_NE(tracepoint_chain, nullptr);
  EXPECT_EQ(tracepoint_chain->action_lines, nullptr);
}

TEST_F(TracepointTest, NumberListsWarnAndGoOn)
{
  run_script("trace *0x1000\ntrace *0x1002\ntrace *0x1004\n");
  interpreter_output out = run("disable tracepoints 1 frob 7 3");
  EXPECT_EQ(out.err, "warning: bad tracepoint number at or near 'frob'\n"
                     "warning: No tracepoint number 7.\n\n");
  std::vector<int> enabled;
  for (tracepoint_record *t = tracepoint_chain; t; t = t->chain_next)
    enabled.push_back(t->enabled_flag);
  EXPECT_EQ(enabled, (std::vector<int>{0, 1, 0}));
  run("set $which = 2");
  run("delete tracepoints $which");
  EXPECT_EQ(tracepoint_chain->chain_next->number, 3);
  EXPECT_EQ(run("passcount 4 $tpnum").err, "");
  EXPECT_EQ(tracepoint_chain->chain_next->pass_count, 4);
  run("set $which = 1.5");
  EXPECT_EQ(run("enable tracepoints $which").err,
            "Convenience variable must have integral type.\n");
}

std::string read_whole_file (const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// vorn at a pseudo-terminal: a line typed at the "actions" prompt enters the command
// history as a top-level line does, with a command's secret word masked, so a password
// typed there (here by mistake, so the line is refused as an action) reaches neither the
// history list nor the history file saved at the exit.
TEST(TracepointTerminalTest, ActionLinesEnterTheHistoryWithSecretsMasked)
{
  char dir[] = "/tmp/tracepoint_terminal_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string home = dir, history_path = home + "/history";
  struct removed_at_end {
    std::string path;
    ~removed_at_end () { std::filesystem::remove_all(path); }
  } tidy{home};
  pty_options options;
  options.argv = { VORN_PROGRAM, "--nw", "-nx", "-q", VORN_FIXTURE_DIR "/loop-be.coff" };
  options.env = { "HOME=" + home, "TERM=vt100" };
  options.cwd = home;
  pty_session vorn;
  ASSERT_TRUE(pty_start(vorn, options));
  ASSERT_TRUE(pty_expect(vorn, "(vorn) ")) << pty_unconsumed(vorn);
  // Types "line" and returns what the terminal showed up to "prompt".
  auto type_line = [&] (const std::string &line, const std::string &prompt) {
    size_t start = vorn.consumed;
    pty_type(vorn, line + "\r");
    EXPECT_TRUE(pty_expect(vorn, prompt, std::chrono::seconds(30)))
      << line << "\n" << pty_unconsumed(vorn);
    return vorn.output.substr(start, vorn.consumed - start);
  };
  type_line("set history save on", "(vorn) ");
  type_line("set history filename " + history_path, "(vorn) ");
  type_line("trace *0x1000", "(vorn) ");
  type_line("actions", "> ");
  std::string refused = type_line("ftplogin m u secret d", "> ");
  EXPECT_NE(refused.find("is not a supported tracepoint action."), std::string::npos)
    << refused;
  type_line("collect $r0", "> ");
  type_line("end", "(vorn) ");
  std::string listed = type_line("show commands", "(vorn) ");
  EXPECT_NE(listed.find("actions\r\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("ftplogin m u ******** d\r\n"), std::string::npos) << listed;
  EXPECT_NE(listed.find("collect $r0\r\n"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("secret"), std::string::npos) << listed;
  pty_type(vorn, pty_ctrl('d'));
  EXPECT_EQ(pty_wait_exit(vorn), 0) << pty_unconsumed(vorn);

  std::string history = read_whole_file(history_path);
  EXPECT_NE(history.find("\nactions\nftplogin m u ******** d\ncollect $r0\nend\n"),
            std::string::npos) << history;
  EXPECT_EQ(history.find("secret"), std::string::npos) << history;
}

}  // namespace
