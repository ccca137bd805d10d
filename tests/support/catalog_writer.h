// A writer of compiled message catalogs for the tests and the fuzz seeds: native or
// swapped byte order, with or without a hash table, any revision, optionally cut short.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

struct catalog_writer_options {
  bool swapped = false;      // write the words in the other byte order
  bool hash_table = true;    // with a hash table (else the lookup searches the sorted originals)
  uint32_t revision = 0;
  size_t truncate_to = 0;    // cut the file to this many bytes (0: whole)
};

inline uint32_t catalog_writer_hash (const std::string &s)
{
  uint32_t h = 0;
  for (unsigned char c : s) {
    h = (h << 4) + c;
    uint32_t top = h & 0xf0000000u;
    if (top) {
      h ^= top >> 24;
      h ^= top;
    }
  }
  return h;
}

inline bool catalog_writer_is_prime (uint32_t n)
{
  if (n < 2)
    return false;
  for (uint32_t d = 2; d * d <= n; ++d)
    if (n % d == 0)
      return false;
  return true;
}

// The bytes of a catalog holding "pairs" (original, translation).
inline std::vector<unsigned char> write_catalog (std::vector<std::pair<std::string, std::string>> pairs,
                                                 const catalog_writer_options &options = {})
{
  std::sort(pairs.begin(), pairs.end());
  uint32_t n = static_cast<uint32_t>(pairs.size());
  uint32_t hash_size = 0;
  if (options.hash_table) {
    hash_size = n * 2 + 3;
    while (!catalog_writer_is_prime(hash_size))
      ++hash_size;
  }
  std::vector<unsigned char> out;
  auto word = [&](uint32_t w) {
    if (options.swapped)
      w = __builtin_bswap32(w);
    unsigned char b[4];
    std::memcpy(b, &w, 4);
    out.insert(out.end(), b, b + 4);
  };
  uint32_t originals = 28, translations = originals + 8 * n, hash = translations + 8 * n;
  uint32_t strings = hash + 4 * hash_size;
  word(0x950412de);
  word(options.revision);
  word(n);
  word(originals);
  word(translations);
  word(hash_size);
  word(hash);
  std::string pool;
  std::vector<uint32_t> original_at, translation_at;
  for (auto &p : pairs) {
    original_at.push_back(strings + static_cast<uint32_t>(pool.size()));
    pool += p.first + '\0';
  }
  for (auto &p : pairs) {
    translation_at.push_back(strings + static_cast<uint32_t>(pool.size()));
    pool += p.second + '\0';
  }
  for (uint32_t i = 0; i < n; ++i) {
    word(static_cast<uint32_t>(pairs[i].first.size()));
    word(original_at[i]);
  }
  for (uint32_t i = 0; i < n; ++i) {
    word(static_cast<uint32_t>(pairs[i].second.size()));
    word(translation_at[i]);
  }
  std::vector<uint32_t> slots(hash_size, 0);
  for (uint32_t i = 0; i < n && hash_size; ++i) {
    uint32_t h = catalog_writer_hash(pairs[i].first);
    uint32_t index = h % hash_size, step = 1 + h % (hash_size - 2);
    while (slots[index])
      index = (index + step) % hash_size;
    slots[index] = i + 1;
  }
  for (uint32_t s : slots)
    word(s);
  out.insert(out.end(), pool.begin(), pool.end());
  if (options.truncate_to && options.truncate_to < out.size())
    out.resize(options.truncate_to);
  return out;
}
