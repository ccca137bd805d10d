// Fuzzes the regular-expression compiler and matcher.  Input: one syntax byte, then the
// pattern up to the first NUL byte, then the text (its first 12 bytes).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "support/regexp.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < 1)
    return 0;
  int syntax = data[0] & 0x3f;
  const char *rest = reinterpret_cast<const char *>(data + 1);
  size_t rest_size = size - 1;
  const void *nul = std::memchr(rest, 0, rest_size);
  size_t pattern_length = nul ? static_cast<size_t>(static_cast<const char *>(nul) - rest) : rest_size;
  std::string pattern(rest, pattern_length);
  std::string text = nul ? std::string(rest + pattern_length + 1, rest_size - pattern_length - 1) : std::string("abc");
  // The matcher's pruning is polynomial but steep with back references (their groups'
  // registers are part of each place), and the plain matcher below (for the comparison)
  // is exponential; short texts keep each run fast while reaching every operation.
  if (pattern.size() > 200)
    pattern.resize(200);
  if (text.size() > 12)
    text.resize(12);

  regexp_pattern record{};
  char map[256];
  record.first_chars = map;
  int previous = regexp_set_syntax(syntax);
  const char *error = regexp_compile(pattern.data(), static_cast<int>(pattern.size()), &record);
  regexp_set_syntax(previous);
  if (!error) {
    regexp_registers regs;
    int n = static_cast<int>(text.size());
    int at = regexp_search(&record, text.data(), n, 0, n, &regs);
    if (at >= 0 && (regs.start[0] != at || regs.end[0] < at || regs.end[0] > n))
      __builtin_trap();
    regexp_search(&record, text.data(), n, n, -n, nullptr);
    int half = n / 2;
    regexp_search_pair(&record, text.data(), half, text.data() + half, n - half, 0, n, &regs, n - 1);
    record.first_chars = nullptr;
    regexp_match(&record, text.data(), n, 0, &regs);

    // Skipping places already known to fail must not change an answer: compare with
    // plain backtracking on a fresh copy of the program (matching rewrites loop jumps).
    // The plain matcher is exponential in the nesting of loops and in the text's length,
    // so only small cases are compared.
    if (n <= 6 && pattern.size() <= 32) {
      regexp_pattern plain{};
      regexp_set_syntax(syntax);
      regexp_compile(pattern.data(), static_cast<int>(pattern.size()), &plain);
      regexp_set_syntax(previous);
      regexp_registers a, b;
      std::memset(&a, 0, sizeof a);
      std::memset(&b, 0, sizeof b);
      long threshold = regexp_set_memo_threshold_for_test(0);
      int x = regexp_search(&record, text.data(), n, 0, n, &a);
      regexp_set_memo_threshold_for_test(-1);
      int y = regexp_search(&plain, text.data(), n, 0, n, &b);
      regexp_set_memo_threshold_for_test(threshold);
      if (y != -2 && (x != y || (x >= 0 && std::memcmp(&a, &b, sizeof a) != 0)))
        __builtin_trap();
      regexp_free_pattern(&plain);
    }
  }
  regexp_free_pattern(&record);
  return 0;
}
