// The object-file library's memory pool: chunks, large blocks, releasing to a mark.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/pool.h"

static uintptr_t addr (void *p) { return reinterpret_cast<uintptr_t>(p); }

TEST(BlockPool, SmallAllocationsAreAlignedAndFillTheFirstChunkBeforeANewOne)
{
  block_pool *pool = pool_create();
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->bytes_left, pool_chunk_usable);
  char *a = static_cast<char *>(pool_alloc(pool, 1));
  char *b = static_cast<char *>(pool_alloc(pool, 0));   // 0 counts as 1
  EXPECT_EQ(addr(b) - addr(a), pool_alignment);
  EXPECT_EQ(addr(a) % alignof(std::max_align_t), 0u);

  // The rest of the chunk holds exactly this many aligned blocks; the next one needs a
  // new chunk and does not follow on from the last.
  size_t fit = pool_chunk_usable / pool_alignment - 2;
  char *last = nullptr;
  for (size_t i = 0; i < fit; ++i)
    last = static_cast<char *>(pool_alloc(pool, 4));
  EXPECT_EQ(pool->bytes_left, 0u);
  char *next = static_cast<char *>(pool_alloc(pool, 4));
  EXPECT_NE(addr(next), addr(last) + pool_alignment);
  EXPECT_EQ(pool->bytes_left, pool_chunk_usable - pool_alignment);
  std::memset(next, 0x5a, 4);
  pool_destroy(pool);
}

TEST(BlockPool, ALargeRequestGetsItsOwnBlockAndTheChunkStaysCurrent)
{
  block_pool *pool = pool_create();
  // Leave 96 bytes in the current chunk.
  pool_alloc(pool, pool_chunk_usable - 96);
  ASSERT_EQ(pool->bytes_left, 96u);
  char *large = static_cast<char *>(pool_alloc(pool, 600));
  ASSERT_NE(large, nullptr);
  std::memset(large, 1, 600);
  EXPECT_EQ(pool->bytes_left, 96u);
  char *small = static_cast<char *>(pool_alloc(pool, 50));
  EXPECT_EQ(pool->bytes_left, 96u - 64u);
  std::memset(small, 2, 50);
  // A request too large for what is left, but not large, starts a new chunk.
  pool_alloc(pool, 100);
  EXPECT_EQ(pool->bytes_left, pool_chunk_usable - 112u);
  pool_destroy(pool);
}

TEST(BlockPool, FreeingToTheFirstBlockMakesTheWholeFirstChunkAvailableAgain)
{
  block_pool *pool = pool_create();
  void *first = pool_alloc(pool, 8);
  for (int i = 0; i < 2000; ++i)
    pool_alloc(pool, (i % 7 == 0) ? 700 : 24);   // more chunks and large blocks
  pool_free_to(pool, first);
  EXPECT_EQ(pool->bytes_left, pool_chunk_usable);
  EXPECT_EQ(pool_alloc(pool, 8), first);
  pool_destroy(pool);   // under ASan: nothing leaked, nothing freed twice
}

TEST(BlockPool, FreeingToALargeBlockResumesWhereThePoolStoodWhenItWasRequested)
{
  block_pool *pool = pool_create();
  pool_alloc(pool, pool_chunk_usable - 400);   // leave too little for the large request
  void *before = pool_alloc(pool, 40);
  void *large = pool_alloc(pool, 1000);
  void *after = pool_alloc(pool, 40);
  EXPECT_EQ(addr(after), addr(before) + 48);
  pool_alloc(pool, 2000);
  pool_free_to(pool, large);
  // The pool continues at the byte that was next when the large block was asked for.
  EXPECT_EQ(pool_alloc(pool, 16), after);
  pool_destroy(pool);
}

TEST(BlockPool, FreeingInsideAChunkKeepsOnlyTheLargeBlocksRequestedBeforeTheMark)
{
  block_pool *pool = pool_create();
  pool_alloc(pool, pool_chunk_usable - 512);
  char *early_large = static_cast<char *>(pool_alloc(pool, 800));
  std::memset(early_large, 7, 800);
  void *mark = pool_alloc(pool, 16);
  char *late_large = static_cast<char *>(pool_alloc(pool, 900));
  std::memset(late_large, 8, 900);
  for (int i = 0; i < 500; ++i)
    pool_alloc(pool, 32);   // into further chunks
  pool_free_to(pool, mark);
  EXPECT_EQ(early_large[799], 7);   // still ours (ASan would report a use after free)
  EXPECT_EQ(pool_alloc(pool, 16), mark);
  // Releasing to the early large block now takes the mark's chunk position back too.
  pool_free_to(pool, early_large);
  EXPECT_EQ(pool_alloc(pool, 16), mark);
  pool_destroy(pool);
}

TEST(BlockPool, AnAbsurdSizeGivesNullInsteadOfAWrappedSmallBlock)
{
  block_pool *pool = pool_create();
  EXPECT_EQ(pool_alloc(pool, SIZE_MAX), nullptr);
  EXPECT_EQ(pool_alloc(pool, SIZE_MAX - 3), nullptr);
  EXPECT_NE(pool_alloc(pool, 8), nullptr);   // the pool still works
  pool_destroy(pool);
}

TEST(BlockPoolDeathTest, FreeingAnAddressThePoolNeverHandedOutAborts)
{
  block_pool *pool = pool_create();
  pool_alloc(pool, 16);
  static char elsewhere[16];
  EXPECT_DEATH(pool_free_to(pool, elsewhere), "");
  pool_destroy(pool);
}
