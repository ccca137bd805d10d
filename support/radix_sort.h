// support/radix_sort.h: a stable sort of records by an unsigned 64-bit key held in each,
// for the large sorts of symbol reading (names by their first bytes, minimal symbols by
// address).  It never compares two records, so it costs the same whatever the order it
// is given, and it walks the records in order, which a sort through pointers does not.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Below this many records a comparison sort costs less than the radix sort's tables.
constexpr size_t RADIX_SORT_THRESHOLD = 256;

// Sorts "records" by their member "key", records of equal keys keeping their order: one
// pass a byte of the key, the lowest first, passing over the bytes every key shares.
template <typename R> void radix_sort_by_key (std::vector<R> &records, uint64_t R::*key)
{
  size_t n = records.size();
  if (n < RADIX_SORT_THRESHOLD)
    {
      std::stable_sort(records.begin(), records.end(),
                       [key] (const R &a, const R &b) { return a.*key < b.*key; });
      return;
    }
  size_t counts[8][256] = {};                  // per key byte: how many keys hold each value
  for (const R &r : records)
    for (int b = 0; b < 8; b++)
      counts[b][(r.*key >> (8 * b)) & 0xff]++;
  std::vector<R> spare(n);
  for (int b = 0; b < 8; b++)
    {
      size_t *count = counts[b];
      if (count[(records[0].*key >> (8 * b)) & 0xff] == n)
        continue;
      size_t offset = 0;
      for (int v = 0; v < 256; v++)
        {
          size_t here = count[v];
          count[v] = offset;
          offset += here;
        }
      for (const R &r : records)
        spare[count[(r.*key >> (8 * b)) & 0xff]++] = r;
      records.swap(spare);
    }
}
