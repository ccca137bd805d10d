// The breakpoint management commands, the breakpoint table and watchpoints over the fake
// target: breakpoint numbers and their refusals, what "condition" keeps when its
// expression fails, a local watchpoint and its scope breakpoint under "disable" and
// "delete" (also once the scope breakpoint went first), "delete" of every record, the
// table's detail lines and what it leaves in "$_", and enabling a watchpoint whose frame
// is gone.
#include <string>
#include <vector>

#include "infrun/breakpoint.h"
#include "infrun/fake_target.h"
#include "core/interpreter_fixture.h"

namespace {

class BreakpointCommandTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    push_fake_target();
    fake.registers[PC_REGNUM] = 0x1000;
    fake.registers[FP_REGNUM] = 0x7ff0;
    fake.registers[SP_REGNUM] = 0x7ff0;
    fake.poke_long(0x2000, 7);
    // A readable stack, so that the frame chain ends inside it.
    fake.poke(0x7f00, std::vector<uint8_t>(0x100, 0));
    run("delete");
    breakpoint_counter = 0;
  }
  void TearDown () override
  {
    run("delete");
    while (breakpoint_chain)
      discard_breakpoint(breakpoint_chain);
    reset_targets();
    InterpreterTest::TearDown();
  }

  // A numbered breakpoint record at "pc" without symbols.
  breakpoint_record *numbered_at (target_address pc, int kind = bp_breakpoint)
  {
    breakpoint_record *b = new_breakpoint_record(code_location{nullptr, nullptr, 0, pc, 0});
    store_breakpoint_counter(breakpoint_counter + 1);
    b->number = breakpoint_counter;
    b->kind = kind;
    b->disposition = DISP_KEEP;
    return b;
  }

  // A watchpoint bound to the frame at "frame_address" with its scope breakpoint (the
  // numbers N and N + 1, as "watch" makes them for a local).
  breakpoint_record *local_watchpoint (target_address frame_address)
  {
    static block some_block{};
    interpreter_output o = run("watch *(int *) 0x2000");
    EXPECT_EQ(o.err, "");
    breakpoint_record *w = breakpoint_by_number(breakpoint_counter);
    w->valid_block = &some_block;
    w->watch_frame = frame_address;
    breakpoint_record *scope = numbered_at(0x1100, bp_watchpoint_scope);
    scope->disposition = DISP_DELETE;
    w->related = scope;
    return w;
  }
};

TEST_F(BreakpointCommandTest, NumbersAndTheRefusalsOfTheCommands)
{
  numbered_at(0x1000);
  run("set $one = 1");
  run("set $half = 1.5");
  EXPECT_EQ(run("disable $one").err, "");
  EXPECT_EQ(breakpoint_by_number(1)->enable_state, BP_DISABLED);

  struct {
    const char *line;
    const char *error;
  } cases[] = {
    {"disable $half", "Convenience variables used to specify breakpoints must have integer values.\n"},
    {"disable $never_set", "Convenience variables used to specify breakpoints must have integer values.\n"},
    {"disable 1x", "breakpoint number expected\n"},
    {"condition", "Argument required (breakpoint number).\n"},
    {"condition x > 1", "Argument required (breakpoint number).\n"},
    {"condition 9 1", "No breakpoint number 9.\n"},
    {"ignore", "Argument required (a breakpoint number).\n"},
    {"ignore 1", "Second argument (specified ignore-count) is missing.\n"},
    {"ignore 1 5000000000", "Value out of range.\n"},
    {"ignore 9 1", "No breakpoint number 9.\n"},
    {"commands 1 2", "Unexpected extra arguments following breakpoint number.\n"},
    {"commands 9", "No breakpoint number 9.\n"},
    {"enable once", "Argument required (one or more breakpoint numbers).\n"},
    {"enable delete", "Argument required (one or more breakpoint numbers).\n"},
    {"clear *0x3000", "No breakpoint at *0x3000.\n"},
  };
  for (const auto &c : cases)
    {
      interpreter_output o = run(c.line);
      EXPECT_TRUE(o.unwound) << c.line;
      EXPECT_EQ(o.err, c.error) << c.line;
    }

  // An unknown number inside a list is only reported; the others are still handled.
  numbered_at(0x1010);
  interpreter_output o = run("enable 7 1 2");
  EXPECT_FALSE(o.unwound);
  EXPECT_EQ(o.out, "No breakpoint number 7.\n");
  EXPECT_EQ(breakpoint_by_number(1)->enable_state, BP_ENABLED);

  // A negative ignore count is taken as 0; a hardware breakpoint cannot be enabled.
  run("ignore 2 4");
  run("ignore 2 -3");
  EXPECT_EQ(breakpoint_by_number(2)->ignore_count, 0);
  breakpoint_by_number(2)->kind = bp_hardware_breakpoint;
  EXPECT_EQ(run("enable 2").err, "No hardware breakpoint support in the target.\n");
}

TEST_F(BreakpointCommandTest, ConditionKeepsItsTextWhenTheExpressionFails)
{
  breakpoint_record *b = numbered_at(0x1000);
  // Junk after the expression: the text and the parsed part are kept.
  interpreter_output o = run("condition 1 1 if 2");
  EXPECT_EQ(o.err, "Junk at end of expression\n");
  ASSERT_NE(b->condition_text, nullptr);
  EXPECT_STREQ(b->condition_text, "1 if 2");
  EXPECT_NE(b->condition_expression, nullptr);
  // An expression that does not parse: the text stays, with no parsed condition.
  o = run("condition 1 1 +");
  EXPECT_TRUE(o.unwound);
  EXPECT_STREQ(b->condition_text, "1 +");
  EXPECT_EQ(b->condition_expression, nullptr);
  EXPECT_NE(run("info breakpoints").out.find("\tstop only if 1 +\n"), std::string::npos);
  // No expression: unconditional again (the message is for the terminal only).
  o = run("condition 1");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(b->condition_text, nullptr);
  EXPECT_EQ(b->condition_expression, nullptr);
}

TEST_F(BreakpointCommandTest, ALocalWatchpointAndItsScopeBreakpoint)
{
  local_watchpoint(0x7ff0);
  ASSERT_EQ(breakpoint_counter, 2);
  // "disable" leaves the scope breakpoint alone, "enable" of the watchpoint finds its
  // frame again, and "delete" takes both.
  run("disable 1");
  EXPECT_EQ(breakpoint_by_number(1)->enable_state, BP_DISABLED);
  EXPECT_EQ(breakpoint_by_number(2)->enable_state, BP_ENABLED);
  EXPECT_EQ(run("disable").err, "");
  EXPECT_EQ(breakpoint_by_number(2)->enable_state, BP_ENABLED);
  run("delete 1");
  EXPECT_EQ(breakpoint_by_number(1), nullptr);
  EXPECT_EQ(breakpoint_by_number(2), nullptr);

  // The scope breakpoint deleted on its own first: the watchpoint's link to it is stale,
  // and the commands must not follow it.
  breakpoint_record *w = local_watchpoint(0x7ff0);
  run("delete 4");
  EXPECT_EQ(run("disable 3").err, "");
  EXPECT_EQ(run("enable 3").err, "");
  EXPECT_EQ(w->enable_state, BP_ENABLED);
  EXPECT_EQ(run("delete 3").err, "");
  EXPECT_EQ(breakpoint_chain, nullptr);
}

TEST_F(BreakpointCommandTest, EnablingAWatchpointWhoseFrameIsGone)
{
  breakpoint_record *w = local_watchpoint(0x5550);
  run("disable 1");
  fake.poke_long(0x2000, 8);
  interpreter_output o = run("enable 1");
  EXPECT_EQ(o.out, "Cannot enable watchpoint 1 because the block in which its expression\n"
                   "is valid is not currently in scope.\n");
  EXPECT_EQ(w->enable_state, BP_DISABLED);

  // In its frame it is evaluated again: the value it compares with is the new one.
  w->watch_frame = 0x7ff0;
  run("enable 1");
  EXPECT_EQ(w->enable_state, BP_ENABLED);
  ASSERT_NE(w->watch_value, nullptr);
  EXPECT_EQ(fake.memory[0x2003], 8);
  EXPECT_EQ(w->watch_value->contents[3], 8);
}

TEST_F(BreakpointCommandTest, DeleteWithoutArgumentsTakesInternalRecordsButNotCallDummies)
{
  numbered_at(0x1000);
  plant_momentary_breakpoint(code_location{nullptr, nullptr, 0, 0x1020, 0}, nullptr,
                             bp_step_resume);
  plant_momentary_breakpoint(code_location{nullptr, nullptr, 0, 0x1030, 0}, nullptr,
                             bp_call_dummy);
  EXPECT_EQ(run("delete").out, "");
  ASSERT_NE(breakpoint_chain, nullptr);
  EXPECT_EQ(breakpoint_chain->kind, bp_call_dummy);
  EXPECT_EQ(breakpoint_chain->chain_next, nullptr);
}

TEST_F(BreakpointCommandTest, TheTableDetailLinesAndWhatItLeavesInTheExamineAddress)
{
  // Only a watchpoint: "$_" stays as it was.
  run("set $_ = 99");
  run("watch *(int *) 0x2000");
  interpreter_output o = run("info watchpoints");
  EXPECT_EQ(o.out, "Num Type           Disp Enb Address    What\n"
                   "1   watchpoint     keep y   *(int *) 8192\n");
  EXPECT_EQ(run("print $_").out, "$1 = 99\n");

  breakpoint_record *b = numbered_at(0x1010);
  b->limit_frame = 0x7ff0;
  b->thread_number = 3;
  b->hit_count = 1;
  b->ignore_count = 2;
  b->disposition = DISP_DISABLE;
  b->enable_state = BP_DISABLED;
  plant_momentary_breakpoint(code_location{nullptr, nullptr, 0, 0x1020, 0}, nullptr,
                             bp_step_resume);
  o = run("info breakpoints 2");
  EXPECT_EQ(o.out, "Num Type           Disp Enb Address    What\n"
                   "2   breakpoint     dis  n   0x00001010 \n"
                   "\tstop only in stack frame at 0x7ff0\n"
                   "\tstop only in thread 3\n"
                   "\tbreakpoint already hit 1 time\n"
                   "\tignore next 2 hits\n");
  EXPECT_EQ(run("print $_").out, "$2 = (void *) 0x1010\n");

  // The maintenance table lists the internal records too, numbered 0.
  o = run("maintenance info breakpoints");
  EXPECT_NE(o.out.find("\n0   step resume    keep y   0x00001020 \n"), std::string::npos)
      << o.out;
  EXPECT_EQ(run("info breakpoints 0").out, "No breakpoint or watchpoint number 0.\n");
}

} // namespace

namespace {

// The check after a step, through the stop status the wait loop builds.
class WatchpointCheckTest : public BreakpointCommandTest {
protected:
  stop_status_entry *chain = nullptr;
  void TearDown () override
  {
    stop_status_clear(&chain);
    BreakpointCommandTest::TearDown();
  }
  // The stop status after a step, with the stop printed as the normal stop prints it.
  interpreter_output check ()
  {
    stop_status_clear(&chain);
    invalidate_register_cache();
    return capture([&] {
      chain = build_stop_status(0x1000, 0);
      stop_status_print(chain);
    });
  }
};

TEST_F(WatchpointCheckTest, UnchangedChangedAndFailingChecks)
{
  fake.registers[3] = 0x2000;
  run("watch *(int *) $r3");
  breakpoint_record *w = breakpoint_by_number(1);

  // Unchanged: no stop, no report, but a hit.
  interpreter_output o = check();
  EXPECT_EQ(o.out, "");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->stop_flag, 0);
  EXPECT_EQ(w->hit_count, 1);

  // Changed: the old value moves into the entry and is printed with the new one.
  fake.poke_long(0x2000, 9);
  o = check();
  EXPECT_EQ(o.out, "Watchpoint 1: *(int *) $r3\n\nOld value = 7\nNew value = 9\n");
  EXPECT_EQ(chain->stop_flag, 1);
  EXPECT_EQ(w->hit_count, 2);

  // The expression can no longer be evaluated: the watchpoint goes at this stop.
  fake.registers[3] = 0x9000;
  o = check();
  EXPECT_NE(o.err.find("Error evaluating expression for watchpoint 1\n"), std::string::npos)
      << o.err;
  EXPECT_NE(o.out.find("Watchpoint 1 deleted.\n"), std::string::npos) << o.out;
  EXPECT_EQ(w->disposition, DISP_DELETE_AT_NEXT_STOP);
  delete_breakpoints_after_stop(chain);
  EXPECT_EQ(breakpoint_by_number(1), nullptr);
}

TEST_F(WatchpointCheckTest, AWatchpointEnabledWhereItsValueCannotBeReadKeepsNoValue)
{
  fake.registers[3] = 0x2000;
  run("watch *(int *) $r3");
  breakpoint_record *w = breakpoint_by_number(1);
  run("disable 1");
  fake.registers[3] = 0x9000;
  invalidate_register_cache();
  interpreter_output o = run("enable 1");
  EXPECT_EQ(o.err, "Cannot access memory at address 0x9000.\n");
  EXPECT_EQ(w->enable_state, BP_ENABLED);
  EXPECT_EQ(w->watch_value, nullptr) << "the released value is not kept";
  // Readable again: the first check takes the value it reads without a stop, and the
  // next change stops with that value as the old one.
  fake.registers[3] = 0x2000;
  o = check();
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(chain->stop_flag, 0);
  fake.poke_long(0x2000, 12);
  o = check();
  EXPECT_EQ(o.out, "Watchpoint 1: *(int *) $r3\n\nOld value = 7\nNew value = 12\n");
}

TEST_F(WatchpointCheckTest, ALocalWatchpointGoesWithItsScopeWhenItsFrameIsGone)
{
  breakpoint_record *w = local_watchpoint(0x5550);
  interpreter_output o = check();
  EXPECT_EQ(o.out, "Watchpoint 1 deleted because the program has left the block in\n"
                   "which its expression is valid.\n");
  EXPECT_EQ(w->disposition, DISP_DELETE_AT_NEXT_STOP);
  EXPECT_EQ(breakpoint_by_number(2)->disposition, DISP_DELETE_AT_NEXT_STOP);
  delete_breakpoints_after_stop(chain);
  EXPECT_EQ(breakpoint_chain, nullptr);
  EXPECT_EQ(software_watchpoint_enabled(), 0);
}

} // namespace
