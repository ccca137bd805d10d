// The data cache over scripted memory routines: whole-line reads, per-byte writes sent
// back as runs, recycling of the oldest line, the pass-through when "remotecache" is off,
// failing routines, and "info dcache".
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/interpreter_fixture.h"
#include "remote/dcache.h"

namespace {

// The target's memory: 64 KiB whose byte at A is A & 0xff, and every routine call.
struct memory_call {
  bool write;
  target_address address;
  int length;
};
std::vector<memory_call> calls;
uint8_t memory[0x10000];
bool fail_reads = false;
bool fail_writes = false;
// Reads of bytes outside [readable_start, readable_end) fail whole, as a trace frame's
// memory outside what was collected does.
target_address readable_start = 0;
target_address readable_end = sizeof memory;

int scripted_read (target_address address, uint8_t *buffer, int length)
{
  calls.push_back({false, address, length});
  if (fail_reads || address < readable_start || address + length > readable_end)
    {
      errno = 5;
      return 0;
    }
  std::memcpy(buffer, memory + address, static_cast<size_t>(length));
  return length;
}

int scripted_write (target_address address, const uint8_t *bytes, int length)
{
  calls.push_back({true, address, length});
  if (fail_writes)
    {
      errno = 5;
      return 0;
    }
  std::memcpy(memory + address, bytes, static_cast<size_t>(length));
  return length;
}

class DataCacheTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    for (size_t i = 0; i < sizeof memory; ++i)
      memory[i] = static_cast<uint8_t>(i);
    calls.clear();
    fail_reads = fail_writes = false;
    readable_start = 0;
    readable_end = sizeof memory;
    cache = data_cache_create(scripted_read, scripted_write);
    run("set remotecache on");
  }
  void TearDown () override
  {
    run("set remotecache off");
    data_cache_free(cache);
    InterpreterTest::TearDown();
  }
  int transfer (target_address address, uint8_t *buffer, int length, int write)
  {
    return data_cache_transfer(cache, address, buffer, length, write);
  }
  data_cache_record *cache = nullptr;
};

TEST_F(DataCacheTest, ReadsFillWholeLinesAndCountReferences)
{
  uint8_t four[4];
  ASSERT_EQ(transfer(0x1006, four, 4, 0), 4);
  EXPECT_EQ(four[0], 0x06);
  EXPECT_EQ(four[3], 0x09);
  uint8_t one;
  ASSERT_EQ(transfer(0x1010, &one, 1, 0), 1);
  EXPECT_EQ(one, 0x10);
  ASSERT_EQ(calls.size(), 1u) << "one read of the line, nothing for the hits";
  EXPECT_EQ(calls[0].address, 0x1000u);
  EXPECT_EQ(calls[0].length, 32);

  std::string expected_data;
  for (int i = 0; i < 32; ++i)
    {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", i);
      expected_data += hex;
    }
  std::string states;
  for (int i = 0; i < 32; ++i)
    states += "  2";
  EXPECT_EQ(run("info dcache").out,
            "Dcache enabled, line width 32, depth 64\nCache state:\n"
            "Line at 00001000d, referenced 4 times\n" + expected_data + "\n" + states + "\n");
}

TEST_F(DataCacheTest, WritesSendOnlyTheBytesWritten)
{
  uint8_t two[2] = {0xaa, 0xbb};
  ASSERT_EQ(transfer(0x2002, two, 2, 1), 2);
  ASSERT_EQ(calls.size(), 1u) << "nothing is read for a write";
  EXPECT_TRUE(calls[0].write);
  EXPECT_EQ(calls[0].address, 0x2002u);
  EXPECT_EQ(calls[0].length, 2);
  EXPECT_EQ(memory[0x2002], 0xaa);

  // The line's other bytes stay unknown: reading one of them reads the line.
  uint8_t other;
  ASSERT_EQ(transfer(0x2010, &other, 1, 0), 1);
  EXPECT_EQ(other, 0x10);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].write);
  EXPECT_EQ(calls[1].address, 0x2000u);

  // Two runs in one line go out as two writes.
  uint8_t a = 1, b = 2;
  data_cache_invalidate(cache);
  calls.clear();
  std::vector<uint8_t> bytes = {1, 2, 3};
  ASSERT_EQ(transfer(0x3000, bytes.data(), 3, 1), 3);
  ASSERT_EQ(transfer(0x3008, &a, 1, 1), 1);
  ASSERT_EQ(transfer(0x3009, &b, 1, 1), 1);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].address, 0x3009u) << "an earlier run is not written twice";
}

TEST_F(DataCacheTest, TheSixtyFifthLineRecyclesTheOldest)
{
  uint8_t byte;
  for (int line = 0; line < 65; ++line)
    ASSERT_EQ(transfer(0x4000 + 32 * line, &byte, 1, 0), 1);
  ASSERT_EQ(calls.size(), 65u);
  calls.clear();
  ASSERT_EQ(transfer(0x4000 + 32 * 64, &byte, 1, 0), 1);   // the newest is held
  ASSERT_EQ(transfer(0x4000 + 32 * 1, &byte, 1, 0), 1);    // the second oldest too
  EXPECT_EQ(calls.size(), 0u);
  ASSERT_EQ(transfer(0x4000, &byte, 1, 0), 1);             // the oldest went
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DataCacheTest, OffPassesStraightThroughAfterOneInvalidation)
{
  uint8_t byte = 0x55;
  ASSERT_EQ(transfer(0x1000, &byte, 1, 0), 1);
  memory[0x1000] = 0x99;                     // the program changed it meanwhile
  run("set remotecache off");
  calls.clear();
  uint8_t buffer[40];
  ASSERT_EQ(transfer(0x1000, buffer, 40, 0), 40);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].length, 40) << "one call with the whole range";
  EXPECT_EQ(buffer[0], 0x99);
  EXPECT_EQ(run("info dcache").out, "Dcache not enabled\n");
  run("set remotecache on");
  EXPECT_EQ(run("info dcache").out, "Dcache enabled, line width 32, depth 64\nCache state:\n")
      << "the pass-through emptied the cache";
}

TEST_F(DataCacheTest, FailuresMakeTheTransferReturnZero)
{
  uint8_t buffer[4];
  fail_reads = true;
  errno = 0;
  EXPECT_EQ(transfer(0x1000, buffer, 4, 0), 0);
  EXPECT_EQ(errno, 5);

  // A failing write-back after the transfer: the user's bytes were not written.
  fail_reads = false;
  fail_writes = true;
  errno = 0;
  EXPECT_EQ(transfer(0x1000, buffer, 4, 1), 0);
  EXPECT_EQ(errno, 5);

  // A failing write-back of a recycled line fails the transfer that needed the line.
  data_cache_invalidate(cache);
  fail_writes = false;
  uint8_t byte = 7;
  for (int line = 0; line < 64; ++line)
    ASSERT_EQ(transfer(0x6000 + 32 * line, &byte, 1, 0), 1);
  // The oldest line holds a byte the debugger wrote and could not send yet.
  cache->valid_head->state[0] = DATA_CACHE_DIRTY;
  cache->valid_head->dirty = 1;
  fail_writes = true;
  errno = 0;
  EXPECT_EQ(transfer(0x9000, &byte, 1, 0), 0);
  EXPECT_EQ(errno, 5);
}

// The calls in order, as "R address,length" / "W address,length" (hex address).
std::string call_text ()
{
  std::string text;
  for (const memory_call &call : calls)
    {
      char one[48];
      std::snprintf(one, sizeof one, "%c %llx,%d ", call.write ? 'W' : 'R',
                    static_cast<unsigned long long>(call.address), call.length);
      text += one;
    }
  return text;
}

TEST_F(DataCacheTest, ALineThatCannotBeReadWholeGivesTheAskedBytes)
{
  // Only 0x1004..0x1023 can be read: no line of it can be filled whole.
  readable_start = 0x1004;
  readable_end = 0x1024;
  uint8_t buffer[4];
  ASSERT_EQ(transfer(0x1006, buffer, 4, 0), 4);
  EXPECT_EQ(buffer[0], 0x06);
  EXPECT_EQ(buffer[3], 0x09);
  EXPECT_EQ(call_text(), "R 1000,32 R 1006,4 ");

  // The bytes read are kept: asking them again asks nothing of the target.
  calls.clear();
  ASSERT_EQ(transfer(0x1007, buffer, 3, 0), 3);
  EXPECT_EQ(buffer[2], 0x09);
  EXPECT_EQ(call_text(), "");

  // Across two lines each line is asked for its own part only.
  calls.clear();
  ASSERT_EQ(transfer(0x101e, buffer, 4, 0), 4);
  EXPECT_EQ(buffer[0], 0x1e);
  EXPECT_EQ(buffer[3], 0x21);
  EXPECT_EQ(call_text(), "R 1000,32 R 101e,2 R 1020,32 R 1020,2 ");

  // A byte that cannot be read at all still fails the transfer, with the target's errno.
  calls.clear();
  errno = 0;
  EXPECT_EQ(transfer(0x1002, buffer, 4, 0), 0);
  EXPECT_EQ(errno, 5);
  errno = 0;
  EXPECT_EQ(transfer(0x1022, buffer, 4, 0), 0);
  EXPECT_EQ(errno, 5);
}

TEST_F(DataCacheTest, WordsGoThroughTheCache)
{
  uint32_t word = data_cache_fetch_word(cache, 0x1004);
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x07);
  EXPECT_EQ(data_cache_store_word(cache, 0x1008, word), 1);
  EXPECT_EQ(memory[0x1008], 0x04);
  fail_reads = true;
  data_cache_invalidate(cache);
  interpreter_output o = capture([&] { data_cache_fetch_word(cache, 0x2000); });
  EXPECT_TRUE(o.unwound);
  EXPECT_EQ(o.err, "Cannot access memory at address 0x2000.\n");
}

TEST_F(DataCacheTest, TheSettingStartsOffAndKeepsItsHelp)
{
  run("set remotecache off");
  EXPECT_EQ(run("show remotecache").out, "Cache use for remote targets is off.\n");
  EXPECT_NE(run("help set remotecache").out.find("By default, this option is on."),
            std::string::npos);
}

}  // namespace
