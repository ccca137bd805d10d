// The drivers' growing-object arena: chunk changes, empty objects, alignment, failure.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/arena.h"

using namespace marl;

namespace {
// Records every chunk the arena takes and gives back.
struct chunk_log {
  std::vector<void *> allocated;
  std::vector<void *> released;
  bool fail_next = false;
};
}

static void *logged_alloc (void *extra, std::size_t size)
{
  auto *log = static_cast<chunk_log *>(extra);
  if (log->fail_next)
    return nullptr;
  void *block = std::malloc(size);
  log->allocated.push_back(block);
  return block;
}

static void logged_free (void *extra, void *block)
{
  static_cast<chunk_log *>(extra)->released.push_back(block);
  std::free(block);
}

static char *grow_word (arena *a, const std::string &text)
{
  arena_grow(a, text.data(), text.size());
  arena_grow1(a, '\0');
  return static_cast<char *>(arena_finish(a));
}

TEST(DriverArena, DefaultsAreA4072ByteChunkAndFourByteAlignment)
{
  chunk_log log;
  arena a;
  EXPECT_EQ(arena_begin_with_arg(&a, 0, 0, logged_alloc, logged_free, &log), 1);
  EXPECT_EQ(a.chunk_size, 4072u);
  EXPECT_EQ(a.alignment_mask, 3u);
  ASSERT_EQ(log.allocated.size(), 1u);
  EXPECT_EQ(a.chunk_limit - static_cast<char *>(log.allocated[0]), 4072);
  EXPECT_EQ(a.chunk->previous, nullptr);
  // Objects start aligned after the first one, whatever its length.
  char *first = grow_word(&a, "ab");
  char *second = grow_word(&a, "c");
  EXPECT_STREQ(first, "ab");
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) % 4, 0u);
  EXPECT_EQ(second - first, 4);
  arena_free(&a, nullptr);
  std::free(a.chunk);
}

TEST(DriverArena, AWordLongerThanTheRestOfTheChunkMovesAndKeepsItsText)
{
  chunk_log log;
  arena a;
  arena_begin_with_arg(&a, 0, 0, logged_alloc, logged_free, &log);
  char *kept = grow_word(&a, "kept");
  // A long word that starts mid-chunk: the old chunk holds "kept" and must stay.
  std::string long_word(5000, 'x');
  long_word[0] = 'A';
  long_word[4999] = 'Z';
  arena_grow(&a, long_word.data(), 3000);
  arena_grow(&a, long_word.data() + 3000, 2000);
  arena_grow1(&a, '\0');
  char *moved = static_cast<char *>(arena_finish(&a));
  EXPECT_EQ(std::string(moved), long_word);
  EXPECT_STREQ(kept, "kept");
  EXPECT_TRUE(log.released.empty());
  ASSERT_GE(log.allocated.size(), 2u);
  EXPECT_GE(arena_memory_used(&a), 4072u + 5000u);
  // A word alone at the start of a chunk moves without keeping that chunk.
  std::size_t before = log.allocated.size();
  arena_new_chunk(&a, 10);           // an empty object, alone in a fresh chunk...
  std::string huge(9000, 'y');
  arena_grow(&a, huge.data(), huge.size());   // ...grows past it: that chunk goes back
  EXPECT_EQ(log.allocated.size(), before + 2);
  EXPECT_EQ(log.released.size(), 1u);
  EXPECT_EQ(std::string(arena_object_base(&a), arena_object_size(&a)), huge);
  arena_free(&a, nullptr);
  std::free(a.chunk);
}

TEST(DriverArena, AnEmptyFinishedObjectKeepsItsChunkWhenTheNextObjectMoves)
{
  chunk_log log;
  arena a;
  arena_begin_with_arg(&a, 0, 0, logged_alloc, logged_free, &log);
  void *empty = arena_finish(&a);
  EXPECT_EQ(empty, arena_object_base(&a));
  EXPECT_TRUE(a.flags & ARENA_MAYBE_EMPTY_OBJECT);
  std::string big(6000, 'q');
  arena_grow(&a, big.data(), big.size());
  // The next object began at the start of the chunk, but the chunk holds the empty one.
  EXPECT_TRUE(log.released.empty());
  EXPECT_FALSE(a.flags & ARENA_MAYBE_EMPTY_OBJECT);
  EXPECT_EQ(a.chunk->previous, log.allocated[0]);
  arena_free(&a, nullptr);
  std::free(a.chunk);
}

TEST(DriverArena, FreeingBackToAnObjectReleasesTheNewerChunks)
{
  chunk_log log;
  arena a;
  arena_begin_with_arg(&a, 100, 8, logged_alloc, logged_free, &log);
  EXPECT_EQ(a.alignment_mask, 7u);
  char *first = grow_word(&a, "first");
  for (int i = 0; i < 20; i++)
    grow_word(&a, std::string(40, static_cast<char>('a' + i)));
  EXPECT_GT(log.allocated.size(), 3u);
  arena_free(&a, first);
  EXPECT_EQ(arena_object_base(&a), first);
  EXPECT_EQ(log.allocated.size() - log.released.size(), 1u);
  EXPECT_STREQ(grow_word(&a, "again"), "again");
  arena_free(&a, nullptr);
  std::free(a.chunk);
}

static void *failing_alloc (std::size_t) { return nullptr; }

TEST(DriverArenaDeathTest, AChunkThatCannotBeHadEndsWithMemoryExhausted)
{
  arena a;
  EXPECT_EXIT(arena_begin(&a, 0, 0, failing_alloc, std::free), testing::ExitedWithCode(1),
              "^memory exhausted\n$");
  chunk_log log;
  arena_begin_with_arg(&a, 0, 0, logged_alloc, logged_free, &log);
  log.fail_next = true;
  std::string big(5000, 'z');
  EXPECT_EXIT(arena_grow(&a, big.data(), big.size()), testing::ExitedWithCode(1),
              "memory exhausted");
  log.fail_next = false;
  arena_free(&a, nullptr);
  std::free(a.chunk);
}
