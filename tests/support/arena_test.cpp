// The growing-object arena: growing, moving to new chunks, finishing, freeing to a mark.
#include <gtest/gtest.h>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/arena.h"

// A chunk allocator that records what it hands out and can be made to fail.
static std::vector<void *> live_chunks;
static bool fail_next_chunk = false;
static void *tracking_alloc (size_t size)
{
  if (fail_next_chunk)
    return nullptr;
  void *p = std::malloc(size);
  live_chunks.push_back(p);
  return p;
}
static void tracking_free (void *p)
{
  std::erase(live_chunks, p);
  std::free(p);
}

static uintptr_t addr (const void *p) { return reinterpret_cast<uintptr_t>(p); }

TEST(Arena, BeginGivesOneDefaultChunkAndAlignedObjects)
{
  live_chunks.clear();
  arena a;
  ASSERT_EQ(arena_begin(&a, 0, 0, tracking_alloc, tracking_free), 1);
  EXPECT_EQ(a.chunk_size, 4072u);
  EXPECT_EQ(arena_bytes_used(&a), 4072u);
  EXPECT_EQ(a.alignment_mask, alignof(std::max_align_t) - 1);
  char *s = arena_copy_string(&a, "abc");
  void *n = arena_alloc(&a, 8);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(addr(n) - addr(s), alignof(std::max_align_t));
  EXPECT_EQ(addr(n) % alignof(std::max_align_t), 0u);
  EXPECT_TRUE(arena_contains(&a, s));
  int local;
  EXPECT_FALSE(arena_contains(&a, &local));
  arena_free_to(&a, nullptr);
  EXPECT_TRUE(live_chunks.empty());
}

TEST(Arena, AGrowingObjectMovesToANewChunkAndItsOldChunkGoesWhenItHeldNothingElse)
{
  live_chunks.clear();
  arena a;
  arena_begin(&a, 0, 0, tracking_alloc, tracking_free);
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    char c = static_cast<char>('a' + i % 26);
    arena_grow1(&a, c);
    expected += c;
  }
  // The object began at the start of the first chunk, so each move released the old
  // chunk: one chunk is left, holding the whole object.
  EXPECT_EQ(live_chunks.size(), 1u);
  arena_grow1(&a, 0);
  char *text = static_cast<char *>(arena_finish(&a));
  EXPECT_EQ(std::string(text), expected);
  arena_free_to(&a, nullptr);
  EXPECT_TRUE(live_chunks.empty());
}

TEST(Arena, AnObjectThatMovesLeavesEarlierObjectsInPlace)
{
  live_chunks.clear();
  arena a;
  arena_begin(&a, 0, 0, tracking_alloc, tracking_free);
  char *first = arena_copy_string(&a, "first");
  std::vector<char> big(6000, 'x');
  arena_grow(&a, big.data(), big.size());
  char *moved = static_cast<char *>(arena_finish(&a));
  EXPECT_EQ(live_chunks.size(), 2u);               // the first chunk still holds "first"
  EXPECT_STREQ(first, "first");
  EXPECT_EQ(moved[5999], 'x');
  // The new chunk was sized for the object plus an eighth plus 100 bytes.
  EXPECT_EQ(arena_bytes_used(&a), 4072u + 6000u + 100u);
  arena_free_to(&a, nullptr);
}

TEST(Arena, AnEmptyFinishedObjectKeepsItsChunkWhenTheNextObjectMoves)
{
  live_chunks.clear();
  arena a;
  arena_begin(&a, 0, 0, tracking_alloc, tracking_free);
  void *empty = arena_finish(&a);                  // an empty object at the chunk's start
  std::vector<char> big(5000, 'y');
  arena_grow(&a, big.data(), big.size());
  arena_finish(&a);
  EXPECT_EQ(live_chunks.size(), 2u);               // the empty object's chunk is kept
  EXPECT_TRUE(arena_contains(&a, empty));
  arena_free_to(&a, nullptr);
}

TEST(Arena, FreeingToTheFirstObjectReleasesEveryLaterChunkAndKeepsTheFirst)
{
  live_chunks.clear();
  arena a;
  arena_begin(&a, 0, 0, tracking_alloc, tracking_free);
  char *first = static_cast<char *>(arena_alloc(&a, 16));
  for (int i = 0; i < 100; ++i)
    arena_alloc(&a, 1000);
  EXPECT_GT(live_chunks.size(), 10u);
  arena_free_to(&a, first);
  EXPECT_EQ(live_chunks.size(), 1u);
  EXPECT_EQ(arena_object_base(&a), first);
  EXPECT_EQ(arena_alloc(&a, 16), first);           // the space is handed out again
  arena_free_to_twin(&a, nullptr);
  EXPECT_TRUE(live_chunks.empty());
}

TEST(Arena, AFailingAllocatorSetsTheFlagAndLeavesTheObjectUnchanged)
{
  live_chunks.clear();
  arena a;
  arena_begin(&a, 0, 0, tracking_alloc, tracking_free);
  arena_grow(&a, "abc", 3);
  fail_next_chunk = true;
  std::vector<char> big(10000, 'z');
  arena_grow(&a, big.data(), big.size());
  fail_next_chunk = false;
  EXPECT_TRUE(a.flags & arena_flag_alloc_failed);
  EXPECT_EQ(arena_object_size(&a), 3u);
  EXPECT_EQ(arena_finish(&a), nullptr);
  arena_free_to(&a, nullptr);

  fail_next_chunk = true;
  arena b;
  EXPECT_EQ(arena_begin(&b, 0, 0, tracking_alloc, tracking_free), 0);
  EXPECT_TRUE(b.flags & arena_flag_alloc_failed);
  fail_next_chunk = false;
}

static int extra_calls = 0;
static void *alloc_with_arg (void *extra, size_t size) { ++*static_cast<int *>(extra); return std::malloc(size); }
static void free_with_arg (void *extra, void *p) { ++*static_cast<int *>(extra); std::free(p); }

TEST(Arena, TheExtraArgumentIsPassedToTheAllocatorAndReleaser)
{
  arena a;
  ASSERT_EQ(arena_begin_with_arg(&a, 100, 4, alloc_with_arg, free_with_arg, &extra_calls), 1);
  EXPECT_TRUE(a.flags & arena_flag_extra_argument);
  for (int i = 0; i < 10; ++i)
    arena_alloc(&a, 50);
  arena_free_to(&a, nullptr);
  EXPECT_GT(extra_calls, 10);
  EXPECT_EQ(extra_calls % 2, 0);   // every chunk allocated was released
}

TEST(ArenaDeathTest, FreeingAnAddressOutsideTheArenaAborts)
{
  arena a;
  arena_begin_checked(&a);
  arena_alloc(&a, 8);
  static char elsewhere[8];
  EXPECT_DEATH(arena_free_to(&a, elsewhere), "");
  arena_free_to(&a, nullptr);
}
