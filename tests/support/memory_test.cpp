// Checked allocation and the out-of-memory exit.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>

#include "support/memory.h"

static void *failing_alloc (size_t) { return nullptr; }
static void *failing_realloc (void *, size_t) { return nullptr; }

TEST(CheckedAlloc, ZeroBytesGiveNoneAndOtherSizesMemory)
{
  EXPECT_EQ(checked_alloc(0), nullptr);
  EXPECT_EQ(region_alloc(nullptr, 0), nullptr);
  char *p = static_cast<char *>(checked_alloc(10));
  ASSERT_NE(p, nullptr);
  // Ten bytes are nine digits plus the terminating NUL, so the string comparison after growing is
  // valid.
  std::memcpy(p, "123456789", 10);
  p = static_cast<char *>(checked_realloc(p, 20000));
  EXPECT_STREQ(p, "123456789");
  region_free(nullptr, p);
  void *q = checked_realloc(nullptr, 8);   // none as block allocates
  ASSERT_NE(q, nullptr);
  std::free(q);
}

TEST(CheckedAlloc, ReallocatingToZeroBytesIsNotOutOfMemory)
{
  // The C library's realloc may return null for size 0, which must not be mistaken for failure.
  void *p = checked_alloc(16);
  p = checked_realloc(p, 0);
  EXPECT_NE(p, nullptr);
  std::free(p);
}

TEST(CheckedAllocDeathTest, RunningOutOfMemoryEndsTheProgramWithStatus1)
{
  EXPECT_EXIT({
    memory_set_raw_allocator_for_test(failing_alloc, failing_realloc);
    checked_alloc(123);
  }, testing::ExitedWithCode(1), "\nvorn: virtual memory exhausted: can't allocate 123 bytes.\n");
  EXPECT_EXIT({
    memory_set_raw_allocator_for_test(failing_alloc, failing_realloc);
    void *p = std::malloc(4);
    checked_realloc(p, 77);
  }, testing::ExitedWithCode(1), "can't allocate 77 bytes");
  // Size 0 drops the byte count from the message.
  EXPECT_EXIT(report_out_of_memory(0), testing::ExitedWithCode(1), "\nvorn: virtual memory exhausted.\n");
}

// Exits with 3 so the test can tell it from the default status 1.
static void custom_handler (const char *message)
{
  std::fprintf(stderr, "custom <%s>\n", message);
  std::exit(3);
}

TEST(CheckedAllocDeathTest, TheTopLevelCanReplaceHowTheProgramEnds)
{
  EXPECT_EXIT({
    set_out_of_memory_handler(custom_handler);
    report_out_of_memory(5);
  }, testing::ExitedWithCode(3), "custom <virtual memory exhausted: can't allocate 5 bytes.>");
  EXPECT_EXIT({
    set_out_of_memory_program_name("lusk");
    report_out_of_memory(0);
  }, testing::ExitedWithCode(1), "\nlusk: virtual memory exhausted.\n");
}
