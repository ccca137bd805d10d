// tests/symtab/bytecache_test.cpp: interning, sharing limits and the statistics of the
// byte-string cache.
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "symtab/symtab_test_util.h"

class ByteCacheTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    byte_cache_begin(&cache);
  }
  void TearDown () override
  {
    byte_cache_free(&cache);
    SymtabTest::TearDown();
  }
  std::string statistics ()
  {
    return capture([&] { byte_cache_print_statistics(&cache, "partial symbol cache"); }).out;
  }
  byte_cache cache;
};

TEST_F(ByteCacheTest, FreshCacheStatisticsSayNotApplicable)
{
  EXPECT_EQ(statistics(),
            "  Cached 'partial symbol cache' statistics:\n"
            "    Cache hits: 0\n"
            "    Cache misses: 0\n"
            "    Cache hit ratio: (not applicable)\n"
            "    Space used for caching: 0\n"
            "    Space saved by cache hits: 0\n"
            "    Number of bcache overflows: 0\n"
            "    Number of index buckets used: 0\n"
            "    Number of hash table buckets used: 0\n"
            "    Number of chained items: 0\n"
            "    Average hash table population: (not applicable)\n"
            "    Average chain length (not applicable)\n"
            "    Maximum chain length 0 at 0:0\n");
}

TEST_F(ByteCacheTest, EqualBytesShareOneCopyAndCountAHit)
{
  const void *first = byte_cache_intern("0123456789", 10, &cache);
  char again[] = "0123456789";
  const void *second = byte_cache_intern(again, 10, &cache);
  EXPECT_EQ(first, second);
  EXPECT_NE(second, static_cast<const void *>(again));
  EXPECT_EQ(cache.hits, 1);
  EXPECT_EQ(cache.misses, 1);
  EXPECT_EQ(cache.space_saved, 10);
  EXPECT_EQ(cache.space_used, 16384 + 10 + 4);
  // The same bytes with the terminator are another length: another entry.
  EXPECT_NE(byte_cache_intern("0123456789", 11, &cache), first);
  EXPECT_EQ(cache.misses, 2);
}

TEST_F(ByteCacheTest, StringsOf128BytesOrMoreAreNeverShared)
{
  std::string s127(127, 'a'), s128(128, 'b');
  EXPECT_EQ(byte_cache_intern(s127.data(), 127, &cache), byte_cache_intern(s127.data(), 127, &cache));
  const void *x = byte_cache_intern(s128.data(), 128, &cache);
  const void *y = byte_cache_intern(s128.data(), 128, &cache);
  EXPECT_NE(x, y);
  EXPECT_EQ(std::memcmp(x, s128.data(), 128), 0);
  EXPECT_EQ(cache.overflows, 2);
  EXPECT_EQ(cache.hits, 1);
}

TEST_F(ByteCacheTest, HashFollowsTheRecurrence)
{
  // h = 0; for "a": h += 97 * 0x20001 -> 0xC20061, h ^= h >> 2; then the length step.
  uint32_t h = 0;
  h += 97u * 0x20001u;
  h ^= h >> 2;
  h += 1u * 0x20001u;
  h ^= h >> 2;
  EXPECT_EQ(byte_cache_hash("a", 1), h & 0xfff);
  EXPECT_EQ(byte_cache_hash("", 0), 0u);
}

TEST_F(ByteCacheTest, StatisticsCountTablesBucketsAndChains)
{
  byte_cache_intern("ab", 2, &cache);
  byte_cache_intern("ab", 2, &cache);
  byte_cache_intern("abc", 3, &cache);
  std::string out = statistics();
  EXPECT_NE(out.find("    Cache hit ratio: 33%\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    Number of index buckets used: 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    Number of chained items: 2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    Average hash table population: 0%\n"), std::string::npos) << out;
  EXPECT_NE(out.find("    Average chain length 1\n"), std::string::npos) << out;
  char expected[64];
  std::snprintf(expected, sizeof expected, "    Maximum chain length 1 at 2:%u\n", byte_cache_hash("ab", 2));
  EXPECT_NE(out.find(expected), std::string::npos) << out;
}

// Enough strings that the cache's side index grows many times, of several lengths (a
// string and the same text with its terminator are different entries), with repeats and
// lookups in between: every repeat gives the first copy back, a lookup finds what was
// interned since the last walk of the chains, and the chain figures are those of putting
// each new entry at the head of its bucket.  Some repeats come at once, while their first
// copy is among the newest entries.
TEST_F(ByteCacheTest, ManyEntriesAreFoundAgainAndChainedAsInterned)
{
  std::vector<std::string> texts;
  for (int i = 0; i < 30000; i++)
    {
      std::string text(1, 's');
      text += std::to_string(i * 7919 % 30011);
      texts.push_back(text.append(i % 5, 'x'));
    }
  texts.push_back("");

  std::vector<std::pair<std::string, const void *>> first;   // the bytes and their copy
  std::map<std::pair<int, unsigned>, int> chains;            // (length, bucket) -> entries
  auto intern_new = [&] (const std::string &bytes) {
    const void *copy = byte_cache_intern(bytes.data(), static_cast<int>(bytes.size()), &cache);
    first.emplace_back(bytes, copy);
    chains[{ static_cast<int>(bytes.size()), byte_cache_hash(bytes.data(), static_cast<int>(bytes.size())) }]++;
  };
  int early_hits = 0;
  for (size_t i = 0; i < texts.size(); i++)
    {
      intern_new(texts[i]);
      intern_new(std::string(texts[i].c_str(), texts[i].size() + 1));
      if (i % 7 == 0)                        // again at once: found among the newest
        {
          ASSERT_EQ(byte_cache_intern(texts[i].data(), static_cast<int>(texts[i].size()), &cache),
                    first[first.size() - 2].second) << i;
          early_hits++;
        }
      if (i % 1000 == 999)
        {
          const std::string &recent = first[first.size() - 3].first;
          int length = static_cast<int>(recent.size());
          ASSERT_EQ(byte_cache_lookup(recent.data(), length, byte_cache_hash(recent.data(), length), &cache),
                    first[first.size() - 3].second) << i;
        }
    }
  for (const auto &[bytes, copy] : first)
    ASSERT_EQ(byte_cache_intern(bytes.data(), static_cast<int>(bytes.size()), &cache), copy) << bytes;
  EXPECT_EQ(cache.misses, static_cast<int>(first.size()));
  EXPECT_EQ(cache.hits, static_cast<int>(first.size()) + early_hits);

  int longest = 0;
  std::pair<int, unsigned> longest_at;
  for (const auto &[at, count] : chains)     // lengths, then buckets, upward
    if (count > longest)
      longest = count, longest_at = at;
  std::string out = statistics();
  EXPECT_NE(out.find("    Number of hash table buckets used: " + std::to_string(chains.size()) + "\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("    Number of chained items: " + std::to_string(first.size()) + "\n"),
            std::string::npos) << out;
  EXPECT_NE(out.find("    Maximum chain length " + std::to_string(longest) + " at "
                     + std::to_string(longest_at.first) + ":" + std::to_string(longest_at.second) + "\n"),
            std::string::npos) << out;
  // An absent string of an existing length is not found.
  EXPECT_EQ(byte_cache_lookup("zz", 2, byte_cache_hash("zz", 2), &cache), nullptr);
}
