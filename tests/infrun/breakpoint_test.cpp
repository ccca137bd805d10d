// The breakpoint module inside the whole debugger, on the simulator with the breaks
// fixture: instructions in memory only while the program runs (shadow contents, reads
// that hide them), duplicates at one pc, the stop-status chain (conditions, ignore and
// hit counts, temporary breakpoints, command lists) and the action table.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/breakpoint.h"
#include "infrun/target.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "lang/lang.h"
#include "support/strings.h"
#include "symtab/types.h"

namespace {

// Drives a debugger session through commands and direct calls to the module, then inspects the
// records left in the global breakpoint_chain. The fixture class starts each test from a freshly
// loaded simulator program, a breakpoint counter of zero and total at 0, so a test can call its
// breakpoints 1, 2, 3 in the order it makes them. Tests that build stop_status_entry chains by
// hand own those chains and clear them; the breakpoints behind them sit in the global chain and
// are discarded with it. Expected numbers follow from the series of totals that the program runs
// through.
const std::string fixtures = VORN_FIXTURE_DIR;

// Where the breaks fixture's lines start (see tests/fixtures/programs/breaks.s).
constexpr target_address twice_line_9 = 0x1046;

void discard_all_breakpoints ()
{
  while (breakpoint_chain)
    discard_breakpoint(breakpoint_chain);
}

// A command list of simple lines, as "commands" reads it.
command_node *command_list (const std::vector<std::string> &lines)
{
  // tail is the address of the link to fill next, first head itself and then each node's
  // next_line, so the first line needs no special case. An empty vector gives back a null list.
  command_node *head = nullptr, **tail = &head;
  for (const std::string &text : lines)
    {
      auto *node = static_cast<command_node *>(std::calloc(1, sizeof(command_node)));
      node->line = copy_string(text.c_str());
      node->control_kind = control_simple;
      *tail = node;
      tail = &node->next_line;
    }
  return head;
}

int discards_by_command = 0;

// "test-discard N": deletes breakpoint N from inside a command list.
void cmd_test_discard (const char *args, int)
{
  breakpoint_record *b = breakpoint_by_number(std::atoi(args));
  if (b)
    discard_breakpoint(b);
  discards_by_command++;
}

// Breakpoints, their counter and the connected target outlive a test object, so SetUp and TearDown
// reset them. memory and hidden read the same addresses by two routes: what the target really
// holds, and the program's own bytes with inserted breakpoints masked out.
class BreakpointTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    store_breakpoint_counter(0);
    static bool registered = false;
    if (!registered)
      {
        register_top_command("test-discard", class_internals, cmd_test_discard,
                             "Delete a breakpoint (tests only).");
        registered = true;
      }
    run("file " + fixtures + "/breaks-be.coff");
    ASSERT_EQ(run("target sim").out, "Connected to the simulator.\n");
    run("load");
    // "load" writes the sections with contents; the program's .bss keeps what an
    // earlier run left there.
    run("print total = 0");
  }
  void TearDown () override
  {
    // A test may end with the program stopped or already exited, and only a live one is killed.
    // The kill comes first, so the breakpoints are discarded with no program left.
    if (program_pid)
      active_target.target_kill();
    discard_all_breakpoints();
    run("target exec");
    InterpreterTest::TearDown();
  }

  std::vector<uint8_t> memory (target_address address, int length)
  {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    EXPECT_EQ(read_target_memory(address, bytes.data(), length), 0);
    return bytes;
  }
  std::vector<uint8_t> hidden (target_address address, int length)
  {
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    EXPECT_EQ(read_memory_hiding_breakpoints(address, bytes.data(), length), 0);
    return bytes;
  }
  // The value "print EXPRESSION" shows, after " = ".
  std::string value_of (const std::string &expression)
  {
    std::string out = run("print " + expression).out;
    size_t at = out.find(" = ");
    // The length drops three characters for " = " and one for the newline: "$1 = 12" and its
    // newline make 8 characters and at is 2, so substr(5, 2) gives "12". Output without " = "
    // comes back whole, so a failed comparison shows it.
    return at == std::string::npos ? out : out.substr(at + 3, out.size() - at - 4);
  }
};

TEST_F(BreakpointTest, InstructionsAreInMemoryOnlyWhileInsertedAndReadsHideThem)
{
  run("break twice");
  ASSERT_NE(breakpoint_chain, nullptr);
  EXPECT_EQ(breakpoint_chain->address, twice_line_9);
  run("run");
  ASSERT_TRUE(program_pid);
  // Stopped: the program's own bytes are back.
  std::vector<uint8_t> own = memory(twice_line_9 - 2, 6);
  EXPECT_FALSE(breakpoint_chain->inserted);

  insert_breakpoints_into_target();
  EXPECT_TRUE(breakpoint_chain->inserted);
  // own starts two bytes before the breakpoint, so own[2] and own[3] are the bytes at 0x1046 and
  // 0x1047 that the inserted instruction covers.
  EXPECT_NE(memory(twice_line_9, 2), std::vector<uint8_t>(own.begin() + 2, own.begin() + 4));
  // Across the instruction, from inside it and ending inside it.
  EXPECT_EQ(hidden(twice_line_9 - 2, 6), own);
  // One byte at 0x1047, inside the instruction: the byte put back has to come from offset 1 of the
  // saved contents, not offset 0.
  EXPECT_EQ(hidden(twice_line_9 + 1, 1), std::vector<uint8_t>(1, own[3]));
  EXPECT_EQ(hidden(twice_line_9 - 2, 3), std::vector<uint8_t>(own.begin(), own.begin() + 3));

  EXPECT_EQ(remove_breakpoints_from_target(), 0);
  EXPECT_FALSE(breakpoint_chain->inserted);
  EXPECT_EQ(memory(twice_line_9 - 2, 6), own);
}

TEST_F(BreakpointTest, OnlyTheFirstOfTwoAtOnePcIsInsertedAndTheSecondTakesOverItsPlace)
{
  run("break twice");
  run("break twice");
  breakpoint_record *first = breakpoint_chain, *second = first->chain_next;
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(first->duplicate);
  EXPECT_TRUE(second->duplicate);
  run("run");
  std::vector<uint8_t> own = memory(twice_line_9, 2);

  insert_breakpoints_into_target();
  EXPECT_TRUE(first->inserted);
  EXPECT_FALSE(second->inserted);
  discard_breakpoint(first);
  EXPECT_FALSE(second->duplicate);
  EXPECT_TRUE(second->inserted);
  // Together these two checks show that the takeover holds the program's bytes as its shadow; had
  // it saved the first one's breakpoint instruction, the hidden read would return that.
  EXPECT_NE(memory(twice_line_9, 2), own);
  EXPECT_EQ(hidden(twice_line_9, 2), own);
  remove_breakpoints_from_target();
  EXPECT_EQ(memory(twice_line_9, 2), own);

  // Disabling the first of two makes the second the one to insert.
  run("break twice");
  breakpoint_record *third = second->chain_next;
  EXPECT_TRUE(third->duplicate);
  // Writing the field goes round the commands, so the flags at this address are worked out again
  // by hand. A disabled breakpoint does not count as the first, although it comes earlier in the
  // chain.
  second->enable_state = BP_DISABLED;
  mark_duplicate_breakpoints(twice_line_9, nullptr);
  EXPECT_FALSE(third->duplicate);
}

TEST_F(BreakpointTest, TheNoteNamesEveryOtherBreakpointAtThePc)
{
  // The rows build on one another: each is checked first and then adds one breakpoint, so row n
  // runs with n already set at the address. After the last row there are four.
  struct {
    int others;
    const char *note;
  } cases[] = {
    {0, ""},
    {1, "Note: breakpoint 1 also set at pc 0x1046.\n"},
    {2, "Note: breakpoints 1 and 2 also set at pc 0x1046.\n"},
    {3, "Note: breakpoints 1, 2 and 3 also set at pc 0x1046.\n"},
  };
  for (const auto &c : cases)
    {
      interpreter_output o = capture([&] { note_other_breakpoints_at(twice_line_9, nullptr); });
      EXPECT_EQ(o.out, c.note) << c.others;
      run("break twice");
    }
  breakpoint_chain->chain_next->enable_state = BP_DISABLED;
  interpreter_output o = capture([&] { note_other_breakpoints_at(twice_line_9, nullptr); });
  EXPECT_EQ(o.out, "Note: breakpoints 1, 2 (disabled), 3 and 4 also set at pc 0x1046.\n");
}

TEST_F(BreakpointTest, ConditionIgnoreCountAndHitCountDecideTheStop)
{
  // Before the crossings total is 0, 2, 6, 12, 20: the first fails the condition, the
  // next two are ignored, the fourth stops.
  run("break twice if total >= 2");
  // Breakpoint 1 gets an ignore count of 2. Only crossings that pass the condition use it up, so
  // totals 2 and 6 take it to 0 and 12 stops.
  store_ignore_count(1, 2, 0);
  interpreter_output o = run("run");
  EXPECT_NE(o.out.find("Breakpoint 1, twice (v=4) at breaks.c:9"), std::string::npos) << o.out;
  EXPECT_EQ(value_of("total"), "12");
  // The crossing whose condition failed is counted too: one failed, two ignored and one stopped
  // make 4.
  EXPECT_EQ(breakpoint_chain->hit_count, 4);
  EXPECT_EQ(breakpoint_chain->ignore_count, 0);

  // "continue 2" ignores the next crossing: the fifth passes, the program exits.
  o = run("continue 2");
  EXPECT_NE(o.out.find("Program exited with code 036."), std::string::npos) << o.out;
  EXPECT_EQ(breakpoint_chain->hit_count, 5);
}

TEST_F(BreakpointTest, AConditionThatCannotBeEvaluatedStopsAfterItsMessage)
{
  run("break twice if total / 0");
  interpreter_output o = run("run");
  EXPECT_NE(o.out.find("Breakpoint 1, twice (v=1)"), std::string::npos) << o.out;
  EXPECT_NE((o.out + o.err).find("Error in testing breakpoint condition:\n"), std::string::npos)
    << o.out << o.err;
}

TEST_F(BreakpointTest, ATemporaryBreakpointGoesAtItsStopButNotWhenItsConditionIsFalse)
{
  run("tbreak twice if total == 6");
  run("break breaks.c:16");
  run("run");
  // First stop: line 16 after the first call; the temporary one was reached but did not
  // stop.
  ASSERT_NE(breakpoint_by_number(1), nullptr);
  EXPECT_EQ(breakpoint_by_number(1)->hit_count, 1);
  run("continue");
  ASSERT_NE(breakpoint_by_number(1), nullptr);
  interpreter_output o = run("continue");
  EXPECT_EQ(value_of("total"), "6");
  EXPECT_EQ(breakpoint_by_number(1), nullptr);
  // Its entry stays in the chain, pointing nowhere; it counts as a deleted breakpoint.
  stop_status_entry *walk = last_stop_status;
  // The call moves walk along, so a local pointer is used and last_stop_status keeps its head. -1
  // stands for an entry whose breakpoint is gone, 0 for the end of the chain.
  EXPECT_EQ(stop_status_next_number(&walk), -1);
  EXPECT_EQ(stop_status_next_number(&walk), 0);
}

TEST_F(BreakpointTest, ASilentCommandListPrintsAndContinuesAndTheNextStopsListRuns)
{
  run("break twice");
  run("break breaks.c:16");
  breakpoint_by_number(1)->command_list = command_list({"silent", "print total", "continue"});
  breakpoint_by_number(2)->command_list = command_list({"print total"});
  interpreter_output o = run_script("run\n");
  // "silent" makes the stop at twice quiet; its list continues to line 16, whose list
  // runs next.
  EXPECT_EQ(o.out.find("Breakpoint 1,"), std::string::npos) << o.out;
  size_t v = o.out.find(" = 0\n");
  size_t total = o.out.find(" = 2\n");
  EXPECT_NE(v, std::string::npos) << o.out;
  EXPECT_NE(total, std::string::npos) << o.out;
  // If the second banner were missing, find would give npos and this check would pass, but the
  // next one would then fail. Only together do they prove the order: first list, banner, second
  // list.
  EXPECT_LT(v, o.out.find("Breakpoint 2, add_to_total ("));
  EXPECT_LT(o.out.find("Breakpoint 2, add_to_total ("), total);
}

TEST_F(BreakpointTest, ACommandListThatDeletesItsOwnBreakpointRunsOnSafely)
{
  run("break twice");
  // The first line frees the breakpoint whose list is being run; 42 in the output proves that the
  // remaining line was still there to execute.
  breakpoint_by_number(1)->command_list = command_list({"test-discard 1", "print 6 * 7"});
  discards_by_command = 0;
  interpreter_output o = run_script("run\n");
  EXPECT_EQ(discards_by_command, 1);
  EXPECT_EQ(breakpoint_by_number(1), nullptr);
  EXPECT_NE(o.out.find(" = 42\n"), std::string::npos) << o.out;
  // Nothing stops the program any more.
  o = run("continue");
  EXPECT_NE(o.out.find("Program exited with code 036."), std::string::npos) << o.out;
}

TEST_F(BreakpointTest, AnErrorInACommandListDropsTheRestOfTheLists)
{
  run("break twice");
  breakpoint_by_number(1)->command_list = command_list({"print nosuchname", "print 1"});
  interpreter_output o = run_script("run\n");
  EXPECT_EQ(o.out.find(" = 1\n"), std::string::npos) << o.out;
  EXPECT_EQ(breakpoint_commands_running, 0);
  for (stop_status_entry *e = last_stop_status; e; e = e->chain_next)
    EXPECT_EQ(e->command_list, nullptr);
}

// The action table through entries made by hand: each row is a chain of (type, stop,
// print) and the action it reduces to.
TEST_F(BreakpointTest, TheChainReducesToOneActionThroughTheTable)
{
  struct entry_spec {
    int kind, stop, print;
  };
  // With two entries the stronger one decides, whether it comes first or second: a quiet and a
  // printing breakpoint give PRINT, and a step-resume beside a user breakpoint gives STEP_RESUME.
  // The table can also combine: a breakpoint that does not stop gives STEP_OVER by itself, but
  // with a longjmp-resume it gives JUMP_CLEAR_STEP. A step-resume with a clear stop flag is no
  // more than STEP_OVER.
  struct {
    std::vector<entry_spec> chain;
    int action;
    int call_dummy;
  } cases[] = {
    {{}, STOP_ACTION_NONE, 0},
    {{{bp_breakpoint, 1, 1}}, STOP_ACTION_PRINT, 0},
    {{{bp_breakpoint, 1, 0}}, STOP_ACTION_QUIET, 0},
    {{{bp_breakpoint, 0, 0}}, STOP_ACTION_STEP_OVER, 0},
    {{{bp_breakpoint, 1, 0}, {bp_breakpoint, 1, 1}}, STOP_ACTION_PRINT, 0},
    {{{bp_breakpoint, 0, 0}, {bp_breakpoint, 1, 0}}, STOP_ACTION_QUIET, 0},
    {{{bp_step_resume, 1, 1}, {bp_breakpoint, 1, 1}}, STOP_ACTION_STEP_RESUME, 0},
    {{{bp_step_resume, 0, 0}}, STOP_ACTION_STEP_OVER, 0},
    {{{bp_sigtramp, 1, 1}, {bp_step_resume, 1, 1}}, STOP_ACTION_SIGTRAMP, 0},
    {{{bp_call_dummy, 1, 1}}, STOP_ACTION_QUIET, 1},
    {{{bp_watchpoint_scope, 1, 1}}, STOP_ACTION_STEP_OVER, 0},
    {{{bp_watchpoint, 0, 0}, {bp_finish, 1, 1}}, STOP_ACTION_PRINT, 0},
    {{{bp_watchpoint, 1, 0}}, STOP_ACTION_QUIET, 0},
    {{{bp_shlib_events, 1, 1}}, STOP_ACTION_SHLIB, 0},
    {{{bp_longjmp, 1, 1}}, STOP_ACTION_JUMP_SET, 0},
    {{{bp_breakpoint, 0, 0}, {bp_longjmp_resume, 1, 1}}, STOP_ACTION_JUMP_CLEAR_STEP, 0},
  };
  code_location nowhere = {nullptr, nullptr, 0, 0x1000, 0};
  for (const auto &c : cases)
    {
      stop_status_entry *head = nullptr, *last = nullptr;
      for (const entry_spec &spec : c.chain)
        {
          breakpoint_record *b = plant_momentary_breakpoint(nowhere, nullptr, spec.kind);
          last = new_stop_status_entry(b, last);
          last->stop_flag = static_cast<unsigned char>(spec.stop);
          last->print_flag = static_cast<unsigned char>(spec.print);
          if (!head)
            head = last;
        }
      // -1 is neither expected value, so the check below fails if the function leaves call_dummy
      // unwritten, also for the empty chain.
      int call_dummy = -1;
      EXPECT_EQ(stop_status_action(head, &call_dummy), c.action) << c.chain.size();
      EXPECT_EQ(call_dummy, c.call_dummy);
      // A deleted breakpoint's entry counts for no class.
      if (head)
        {
          // With its record pointer null the head adds nothing, so the chain must give what its
          // tail gives alone. For a single entry the tail is null, as in the empty row.
          head->reached_breakpoint = nullptr;
          int rest = stop_status_action(head->chain_next, &call_dummy);
          EXPECT_EQ(stop_status_action(head, &call_dummy), rest);
        }
      stop_status_clear(&head);
      EXPECT_EQ(head, nullptr);
      discard_all_breakpoints();
    }
}

TEST_F(BreakpointTest, ReResolutionKeepsNamedBreakpointsAndDropsTheOthers)
{
  run("break twice");
  run("run");
  // A breakpoint at the default location (no text) and one whose text will not parse.
  run("break");
  ASSERT_NE(breakpoint_by_number(2), nullptr);
  EXPECT_EQ(breakpoint_by_number(2)->location_text, nullptr);
  run("break breaks.c:16");
  breakpoint_record *gone = breakpoint_by_number(3);
  std::free(gone->location_text);
  gone->location_text = copy_string("no_such_function");

  interpreter_output o = capture([] { reresolve_all_breakpoints(); });
  EXPECT_NE(breakpoint_by_number(1), nullptr);
  EXPECT_EQ(breakpoint_by_number(1)->address, twice_line_9);
  EXPECT_EQ(breakpoint_by_number(1)->enable_state, BP_ENABLED);
  EXPECT_EQ(breakpoint_by_number(2), nullptr);
  ASSERT_NE(breakpoint_by_number(3), nullptr);
  // Number 3 has a text, so it is kept but disabled and the error names it; number 2 has none and
  // is deleted.
  EXPECT_EQ(breakpoint_by_number(3)->enable_state, BP_DISABLED);
  EXPECT_NE((o.out + o.err).find("Error in re-setting breakpoint 3:\n"), std::string::npos)
    << o.out << o.err;
}

TEST_F(BreakpointTest, AChainCopyOwnsItsOwnOldValues)
{
  code_location nowhere = {nullptr, nullptr, 0, 0x1000, 0};
  breakpoint_record *b = plant_momentary_breakpoint(nowhere, nullptr, bp_breakpoint);
  stop_status_entry *head = new_stop_status_entry(b, nullptr);
  value_object *old = value_new_integer(builtin_int, 7);
  // A new value is on the chain of temporary values; taking it off leaves the entry as its owner
  // until stop_status_clear.
  value_unlink_from_chain(old);
  head->old_value = old;
  stop_status_entry *copy = stop_status_copy(head);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->old_value, head->old_value);
  EXPECT_EQ(stop_status_find_breakpoint(copy, b), copy);
  stop_status_clear(&head);
  EXPECT_EQ(value_to_integer(copy->old_value), 7);
  stop_status_clear(&copy);
}

}  // namespace

namespace {

TEST_F(BreakpointTest, CatchWantsNoNameAndFindsNoHandlersInAPlainFunction)
{
  run("break twice");
  run("run");
  interpreter_output o = run("catch exc");
  EXPECT_EQ(o.err, "catch NAME not implemented\n");
  o = run("catch");
  EXPECT_FALSE(o.unwound);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(breakpoint_chain->chain_next, nullptr);
}

TEST_F(BreakpointTest, ALineSpecificationAtTheDefaultLocationRefusesEmptyAndTrailingText)
{
  interpreter_output o = capture([] { resolve_line_spec_at_default(nullptr, 1); });
  EXPECT_EQ(o.err, "Empty line specification.\n");
  o = capture([] { resolve_line_spec_at_default("breaks.c:16 junk", 1); });
  EXPECT_EQ(o.err, "Junk at end of line specification: junk\n");
  source_position_list list = {nullptr, 0};
  o = capture([&] { list = resolve_line_spec_at_default("breaks.c:16", 1); });
  ASSERT_EQ(list.count, 1) << o.err;
  EXPECT_EQ(list.items[0].line, 16);
  std::free(list.items);
}

TEST_F(BreakpointTest, AWatchpointStopShowsTheOldAndTheNewValueOnce)
{
  code_location nowhere = {nullptr, nullptr, 0, 0, 0};
  breakpoint_record *w = new_breakpoint_record(nowhere);
  store_breakpoint_counter(breakpoint_counter + 1);
  w->number = breakpoint_counter;
  w->kind = bp_watchpoint;
  w->expression_text = copy_string("total");
  w->watch_value = value_new_integer(builtin_int, 2);
  value_unlink_from_chain(w->watch_value);
  stop_status_entry *entry = new_stop_status_entry(w, nullptr);
  entry->old_value = value_new_integer(builtin_int, 1);
  value_unlink_from_chain(entry->old_value);
  int result = 0;
  interpreter_output o = capture([&] { result = print_stop_normally(entry); });
  EXPECT_EQ(o.out, "Watchpoint 1: total\n\nOld value = 1\nNew value = 2\n");
  EXPECT_EQ(result, -1);
  // Printing uses the old value up and clears the pointer, which is why the second call below
  // prints nothing.
  EXPECT_EQ(entry->old_value, nullptr);
  // Without an old value there is nothing to tell.
  o = capture([&] { result = print_stop_normally(entry); });
  EXPECT_EQ(o.out, "");
  stop_status_clear(&entry);
}

}  // namespace

namespace {

int (*real_insert) (target_address address, uint8_t *shadow) = nullptr;

int insert_failing_at_twice (target_address address, uint8_t *shadow)
{
  // Only one address fails; others go through to the real hook, so real_insert must be set before
  // this function is installed.
  return address == twice_line_9 ? 5 /* EIO */ : real_insert(address, shadow);
}

TEST_F(BreakpointTest, AFailedInsertionNamesTheBreakpointAndKeepsTheEarlierOnesInserted)
{
  run("break breaks.c:16");
  run("break twice");
  run("break breaks.c:10");
  run("break breaks.c:25");
  run("run");
  ASSERT_TRUE(program_pid);
  real_insert = active_target.target_insert_breakpoint;
  active_target.target_insert_breakpoint = insert_failing_at_twice;
  interpreter_output o = capture([] { insert_breakpoints_into_target(); });
  // capture catches the unwinding, so this line is reached although insertion failed. The hook is
  // restored before the checks because removal and later tests use the same target.
  active_target.target_insert_breakpoint = real_insert;
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "Cannot insert breakpoint 2:\nCannot access memory at address 0x1046.\n");
  // Insertion goes in chain order and ends at the first failure: number 1 was in memory by then,
  // and number 3 is left out. Removal then has to cope with this half-inserted state.
  EXPECT_TRUE(breakpoint_by_number(1)->inserted);
  EXPECT_FALSE(breakpoint_by_number(2)->inserted);
  EXPECT_FALSE(breakpoint_by_number(3)->inserted);
  EXPECT_EQ(remove_breakpoints_from_target(), 0);
  EXPECT_FALSE(breakpoint_by_number(1)->inserted);
}

}  // namespace

namespace {

TEST_F(BreakpointTest, ATemporaryBreakpointsCommandsRunAfterItIsDeletedAtTheStop)
{
  run("tbreak twice");
  // The record is gone by the time the commands run, so the list must outlive it. The second line
  // shows that the list also survives its first command.
  breakpoint_by_number(1)->command_list = command_list({"print 6 * 7", "print 7 * 8"});
  interpreter_output o = run_script("run\n");
  EXPECT_EQ(breakpoint_by_number(1), nullptr);
  EXPECT_NE(o.out.find(" = 42\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find(" = 56\n"), std::string::npos) << o.out;
}

}  // namespace

namespace {

TEST_F(BreakpointTest, RbreakAndInfoLineGoThroughTheBreakpointModule)
{
  interpreter_output o = run("rbreak ^twice$");
  ASSERT_NE(breakpoint_chain, nullptr) << o.out << o.err;
  EXPECT_EQ(breakpoint_chain->address, twice_line_9);
  EXPECT_STREQ(breakpoint_chain->location_text, "breaks.c:'twice'");
  o = run("info line breaks.c:16 junk");
  EXPECT_EQ(o.err, "Junk at end of line specification: junk\n");
  // After a stop the default location is where it stopped: a bare line is in its file.
  run("run");
  o = run("info line 10");
  // The offsets fit the breakpoint address: 0x104c is twice+16, so twice starts at 0x103c and
  // 0x1046 is twice+10, past the function's first instructions.
  EXPECT_EQ(o.out, "Line 10 of \"breaks.c\" starts at address 0x104c <twice+16>\n"
                   "   and ends at 0x104e <twice+18>.\n");
}

}  // namespace

namespace {

// The stop processing may run while an expression that called a function of the program
// is still being evaluated: testing a condition must leave that expression's values alone.
TEST_F(BreakpointTest, TestingAConditionFreesOnlyTheConditionsValues)
{
  run("break twice if total >= 0");
  run("run");
  // Left on the chain of temporary values on purpose, like a value of a half-evaluated expression.
  // If the condition's clean-up freed the whole chain, reading 99 below would use freed memory.
  value_object *held = value_new_integer(builtin_int, 99);
  stop_status_entry *chain = build_stop_status(twice_line_9, 0);
  ASSERT_NE(chain, nullptr);
  EXPECT_TRUE(chain->stop_flag);
  EXPECT_EQ(value_to_integer(held), 99);
  stop_status_clear(&chain);
}

}  // namespace
