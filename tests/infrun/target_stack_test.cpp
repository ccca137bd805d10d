// The target stack: pushing by stratum, the merged record and its defaults, memory
// through the stack, the "target" command, and target-call tracing.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/fake_target.h"
#include "infrun/frame.h"
#include "infrun/infrun_internal.h"
#include "core/output.h"
#include "core/interpreter_fixture.h"

namespace {

// The target stack is global, so it is emptied on both sides of each test.
class TargetStackTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    reset_targets();
  }
  void TearDown () override
  {
    reset_targets();
    InterpreterTest::TearDown();
  }
};

// A second process-level vector: it answers memory only at 0x100-0x103.
int second_close_count = 0;
void second_close (int) { second_close_count++; }
// Mimics a target with partial memory: outside its range it returns 0 with errno set, and a
// request that runs past the end is cut short. Four bytes asked at 0x102 give two, 0xa2 and 0xa3.
int second_xfer (target_address address, uint8_t *buffer, int length, int, target_vector *)
{
  if (address < 0x100 || address >= 0x104)
    {
      errno = TARGET_EIO;
      return 0;
    }
  int done = 0;
  for (; done < length && address + done < 0x104; done++)
    buffer[done] = static_cast<uint8_t>(0xa0 + address + done - 0x100);
  return done;
}

// Slots not set here stay null, so the stack's defaults show through. Tests push the address of
// their local copy, so they must take it off before it goes out of scope: TearDown runs later than
// that.
target_vector make_vector (const char *name, long stratum)
{
  target_vector vector{};
  vector.short_name = name;
  vector.long_name = name;
  vector.doc = "";
  vector.stratum = stratum;
  vector.magic = TARGET_VECTOR_MAGIC;
  return vector;
}

TEST_F(TargetStackTest, ThePushedVectorOfHighestStratumFillsEachSlotAndDefaultsFillTheRest)
{
  EXPECT_STREQ(active_target.short_name, "None");
  // The result says whether the new vector is covered: 0 when it ends up on top, 1 when a higher
  // stratum hides it, as for the file vector below.
  EXPECT_EQ(push_target_vector(&fake_target), 0);
  EXPECT_STREQ(active_target.short_name, "fake");
  EXPECT_EQ(active_target.target_xfer_memory, fake_target.target_xfer_memory);
  EXPECT_EQ(active_target.has_execution, 1);
  EXPECT_EQ(active_target.magic, TARGET_VECTOR_MAGIC);

  // A file-stratum vector goes below the process target: its push reports it is covered.
  target_vector file = make_vector("file-like", file_stratum);
  file.has_memory = 1;
  file.target_files_info = [] (target_vector *) {};
  EXPECT_EQ(push_target_vector(&file), 1);
  EXPECT_STREQ(active_target.short_name, "fake");
  // A covered vector still supplies the slots that those above it leave empty.
  EXPECT_EQ(active_target.target_files_info, file.target_files_info);

  // Slots no vector defines take the defaults.
  EXPECT_EQ(active_target.target_lookup_symbol("main", nullptr), 1);
  EXPECT_EQ(active_target.target_can_run(), 0);
  EXPECT_NE(active_target.target_thread_alive(3), 0);
  auto out = capture([] { active_target.target_terminal_info(nullptr, 0); });
  EXPECT_EQ(out.out, "No saved terminal information.\n");
  EXPECT_TRUE(unpush_target_vector(&file));
}

TEST_F(TargetStackTest, ANewVectorOfTheSameStratumClosesAndReplacesTheOldOne)
{
  push_target_vector(&fake_target);
  target_vector second = make_vector("second", process_stratum);
  second.target_close = second_close;
  // The counter is a global, so it is cleared before the closes that this test counts.
  second_close_count = 0;
  push_target_vector(&second);
  EXPECT_EQ(fake.close_count, 1);
  EXPECT_FALSE(target_is_pushed(&fake_target));
  EXPECT_STREQ(active_target.short_name, "second");

  // pop_target closes through the merged record and then the vector's own slot.
  pop_target();
  EXPECT_EQ(second_close_count, 2);
  EXPECT_STREQ(active_target.short_name, "None");
  // Already taken off by pop_target, so unpushing it again finds nothing and returns 0.
  EXPECT_EQ(unpush_target_vector(&second), 0);
}

// Runs on an empty stack, so each slot holds its default body and the target's name in the
// messages is `None'.
TEST_F(TargetStackTest, DefaultBodiesRefuseWithTheTargetsNameOrTheMissingProcess)
{
  struct {
    const char *what;
    void (*call) ();
    const char *message;
  } cases[] = {
    {"resume", [] { active_target.target_resume(-1, 0, 0); },
     "You can't do that without a process to debug\n"},
    {"kill", [] { active_target.target_kill(); },
     "You can't do that without a process to debug\n"},
    {"load", [] { active_target.target_load("x", 0); },
     "You can't do that when your target is `None'\n"},
    {"open", [] { active_target.target_open("x", 0); },
     "You can't do that when your target is `None'\n"},
    {"attach", [] { active_target.target_attach("1", 0); },
     "Don't know how to attach.  Try \"help target\".\n"},
    {"create", [] { active_target.target_create_inferior("prog", "", nullptr); },
     "Don't know how to run.  Try \"help target\".\n"},
  };
  for (const auto &c : cases)
    {
      auto out = capture(c.call);
      // The message alone is not enough: the default bodies must also leave by an error, so that
      // their callers don't carry on.
      EXPECT_TRUE(out.unwound) << c.what;
      EXPECT_EQ(out.err, c.message) << c.what;
    }
}

TEST_F(TargetStackTest, MemoryNotAnsweredAboveIsAskedOfLowerVectorsAndMissingBytesReadAsZero)
{
  // The fake target has 0x200-0x201; the second vector below it answers 0x100-0x103.
  target_vector second = make_vector("lower", file_stratum);
  second.has_memory = 1;
  second.target_xfer_memory = second_xfer;
  // The order of these two pushes doesn't set the order of the stack; the stratum does, and puts
  // the fake target above.
  push_target_vector(&second);
  push_target_vector(&fake_target);
  fake.poke(0x200, {0x11, 0x22});

  uint8_t buffer[4];
  // The fake target has nothing at 0x100, so the request goes down to the lower vector.
  EXPECT_EQ(read_target_memory(0x100, buffer, 4), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0xa0, 0xa1, 0xa2, 0xa3}));

  // 0x1fe-0x1ff nobody has: the read fails with errno 5 and comes back zero-filled.
  std::memset(buffer, 0xee, sizeof buffer);
  EXPECT_EQ(read_target_memory(0x1fe, buffer, 4), TARGET_EIO);
  EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  // A vector with all memory keeps lower vectors from being asked.
  fake_target.has_all_memory = 1;
  push_target_vector(&fake_target);
  EXPECT_EQ(read_target_memory(0x100, buffer, 4), TARGET_EIO);
  // fake_target is shared by the tests, so the flag must be put back, or later tests would no
  // longer reach the vectors below it.
  fake_target.has_all_memory = 0;
  EXPECT_TRUE(unpush_target_vector(&second));
}

TEST_F(TargetStackTest, PartialAndStringReadsStopAtTheFirstUnreadableByte)
{
  push_fake_target();
  fake.poke(0x300, {1, 2});              // 0x302 is unreadable
  uint8_t buffer[6];
  int error = -1;
  // Unlike read_target_memory, this keeps the good part: 2 of the 6 bytes asked for, with the
  // reason for stopping in error.
  EXPECT_EQ(read_target_memory_partial(0x300, buffer, 6, &error), 2);
  EXPECT_EQ(error, TARGET_EIO);
  EXPECT_EQ(read_target_memory_partial(0x300, buffer, 2, &error), 2);
  EXPECT_EQ(error, 0);

  struct {
    target_address address;
    int limit;
    int count;
    std::string text;
    int error;
  } cases[] = {
    {0x401, 100, 7, std::string("abcdef\0", 7), 0},   // unaligned start, NUL counted
    {0x401, 3, 3, "abc", 0},                           // the limit ends it
    {0x501, 100, 5, "xyzuv", TARGET_EIO},              // unreadable byte ends it
  };
  // The '-' before the start and the 'g' after the NUL must not appear in the result: from 0x401,
  // six letters and the NUL make 7 bytes.
  fake.poke(0x400, {'-', 'a', 'b', 'c', 'd', 'e', 'f', 0, 'g'});
  // The data ends at 0x505, so the string at 0x501 breaks off after five bytes without a NUL.
  fake.poke(0x500, {'-', 'x', 'y', 'z', 'u', 'v'});
  for (const auto &c : cases)
    {
      char *text = nullptr;
      int count = read_target_string(c.address, &text, c.limit, &error);
      EXPECT_EQ(count, c.count) << c.address << " limit " << c.limit;
      // Built from the count, since the text may hold a NUL as its last byte or have none at all.
      EXPECT_EQ(std::string(text, count), c.text);
      EXPECT_EQ(error, c.error);
      // The string belongs to the caller, which releases it with free.
      std::free(text);
    }
}

TEST_F(TargetStackTest, ZeroLengthTransfersNeverReachATarget)
{
  push_fake_target();
  fake.transfer_limit = 1;
  uint8_t byte = 0;
  // Nothing is readable at 0x10 yet, so the 0 here shows that the target was not asked: asking
  // would have failed.
  EXPECT_EQ(read_target_memory(0x10, &byte, 0), 0);
  // A transfer done in pieces by the target is completed by the stack.
  fake.poke(0x10, {5, 6, 7});
  // With a limit of one byte per transfer, these three bytes take three calls, and bytes[2] comes
  // from the last.
  uint8_t bytes[3];
  EXPECT_EQ(read_target_memory(0x10, bytes, 3), 0);
  EXPECT_EQ(bytes[2], 7);
}

TEST_F(TargetStackTest, OpeningATargetOverARunningProgramKillsItFirst)
{
  // Without a terminal every query answers yes.
  push_fake_target();
  auto out = run("exec-file " + std::string(VORN_FIXTURE_DIR) + "/hello-be.coff");
  EXPECT_EQ(out.err, "");
  EXPECT_FALSE(target_is_pushed(&fake_target));     // the kill did not end it: popped
  EXPECT_STREQ(active_target.short_name, "exec");
  run("exec-file");
}

TEST_F(TargetStackTest, OfferingToKillAProgramThatSurvivesTheKillIsRefused)
{
  // With an empty stack there is no program to offer, and the kill itself is refused.
  auto out = capture([] { offer_to_kill_program(0); });
  EXPECT_EQ(out.err, "You can't do that when your target is `None'\n");
  push_fake_target();
  // Now the fake target's program is still there after its kill, and the caller gets an error
  // instead of going on.
  out = capture([] { offer_to_kill_program(0); });
  EXPECT_EQ(out.out, "You are already running a program:\n");
  EXPECT_EQ(out.err, "Killing the program did not help.\n");
  EXPECT_STREQ(pid_display_string(7), "process 7");
}

TEST_F(TargetStackTest, TargetAloneAsksForANameWithoutEndingTheCommandFile)
{
  // The message goes to the ordinary output and raises no error. An error would end the command
  // file, and "after" would not be printed.
  auto out = run_script("target\necho after\\n\n");
  EXPECT_EQ(out.out, "Argument required (target name).  Try `help target'\nafter\n");
  EXPECT_EQ(out.err, "");
}

TEST_F(TargetStackTest, RunWithoutARunnableTargetSaysHowToGetOne)
{
  // With nothing pushed, "run" ends in the default body of target_create_inferior, whose message
  // this is.
  auto out = run("run");
  EXPECT_EQ(out.err, "Don't know how to run.  Try \"help target\".\n");
}

TEST_F(TargetStackTest, InfoTargetListsEachVectorWithMemoryBelowTheOneThatHidesIt)
{
  target_vector file = make_vector("lower", file_stratum);
  file.long_name = "Lower memory";
  file.has_memory = 1;
  file.target_files_info = [] (target_vector *) { paged_printf("\tlower things\n"); };
  push_target_vector(&file);
  // Set before the push, so that the listing puts the "does not access memory from" line ahead of
  // the lower vector.
  fake_target.has_all_memory = 1;
  push_target_vector(&fake_target);
  auto out = run("info target");
  fake_target.has_all_memory = 0;
  EXPECT_EQ(out.out, "Scripted test target:\n"
                     "\tWhile running this, VORN does not access memory from...\n"
                     "Lower memory:\n"
                     "\tlower things\n");
  unpush_target_vector(&fake_target);
  unpush_target_vector(&file);
}

TEST_F(TargetStackTest, TracingLogsEachCallAfterItReturnsUntilTheNextUnpush)
{
  target_debug = 1;
  push_fake_target();
  target_debug = 1;
  push_target_vector(&fake_target);     // the push installs the wrappers
  fake.poke(0x1000, {0xde, 0xad, 0xbe, 0xef});
  // The fixed alignment keeps the buffer's position from varying between runs, because the
  // expected log includes the place where the byte dump breaks its line.
  alignas(16) uint8_t buffer[4];
  auto out = capture([&] { read_target_memory(0x1000, buffer, 4); });
  EXPECT_EQ(out.err, "target_xfer_memory (0x1000, xxx, 4, read, xxx) = 4, bytes =\n"
                     " de ad be ef\n");

  // The log gives a single register's value in hex and decimal, 0x1234 and 4660. A fetch of all
  // registers (-1) logs no value.
  fake.registers[PC_REGNUM] = 0x1234;
  out = capture([] {
    active_target.target_fetch_registers(-1);
    active_target.target_fetch_registers(PC_REGNUM);
  });
  EXPECT_EQ(out.err, "target_fetch_registers (-1)\n"
                     "target_fetch_registers (pc) = 0x1234 4660\n");

  // Nothing was poked at 0x2000, so the transfer returns 0 and the log has no byte dump.
  out = capture([&] { read_target_memory(0x2000, buffer, 2); });
  EXPECT_EQ(out.err, "target_xfer_memory (0x2000, xxx, 2, read, xxx) = 0\n");

  // An unpush rebuilds the record without the wrappers.
  target_vector file = make_vector("lower", file_stratum);
  // target_debug is still 1 here, so the silence that follows comes from the rebuilt record and
  // not from the flag.
  push_target_vector(&file);
  unpush_target_vector(&file);
  out = capture([&] { read_target_memory(0x1000, buffer, 4); });
  EXPECT_EQ(out.err, "");
  // A global, cleared so that pushes in later tests don't install the wrappers again.
  target_debug = 0;
}

}  // namespace
