// support_speed: rates of the support library's hot paths.
//
// Arena: names copied in as objfiles do with their symbols (grow, finish), then freed in
// one go.  Pool: small blocks as the object-file library takes them, freed to the first.
// Regular expressions: a ROM-monitor style prompt searched for at the end of a long reply,
// with and without the first-character map; a pattern with a loop over a long line;
// nested loops over a text they cannot match.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/arena.h"
#include "support/pool.h"
#include "support/regexp.h"

static double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void bench_arena ()
{
  const int names = 2000000;
  char name[32];
  arena a;
  arena_begin_checked(&a);
  auto start = std::chrono::steady_clock::now();
  size_t total = 0;
  for (int i = 0; i < names; ++i) {
    int n = std::snprintf(name, sizeof name, "symbol_%d", i);
    char *copy = arena_copy_string(&a, name, static_cast<size_t>(n));
    total += static_cast<size_t>(copy[0]);
  }
  double t = seconds_since(start);
  size_t used = arena_bytes_used(&a);
  arena_free_to(&a, nullptr);
  std::printf("arena: %d names copied in %.3f s (%.1f M/s), %zu bytes in chunks (check %zu)\n", names, t,
              names / t / 1e6, used, total % 10);
}

static void bench_pool ()
{
  const int rounds = 200, blocks = 20000;
  auto start = std::chrono::steady_clock::now();
  block_pool *pool = pool_create();
  for (int r = 0; r < rounds; ++r) {
    void *first = pool_alloc(pool, 24);
    for (int i = 1; i < blocks; ++i)
      pool_alloc(pool, static_cast<size_t>(8 + i % 64));
    pool_free_to(pool, first);
  }
  pool_destroy(pool);
  double t = seconds_since(start);
  double n = double(rounds) * blocks;
  std::printf("pool: %.0f blocks allocated and released in %.3f s (%.1f M/s)\n", n, t, n / t / 1e6);
}

static void bench_regexp (const char *label, const char *pattern, const std::string &text, bool with_map, int repeats)
{
  regexp_pattern record{};
  char map[256];
  if (with_map)
    record.first_chars = map;
  int previous = regexp_set_syntax(0);
  if (const char *error = regexp_compile(pattern, static_cast<int>(std::string(pattern).size()), &record)) {
    std::printf("regexp %s: %s\n", label, error);
    return;
  }
  regexp_set_syntax(previous);
  int n = static_cast<int>(text.size());
  int found = 0;
  auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r)
    found = regexp_search(&record, text.data(), n, 0, n, nullptr);
  double t = seconds_since(start);
  std::printf("regexp %s: %d searches of %d bytes in %.3f s (%.1f MB/s), found at %d\n", label, repeats, n, t,
              double(n) * repeats / t / 1e6, found);
  regexp_free_pattern(&record);
}

int main ()
{
  bench_arena();
  bench_pool();
  std::string reply;
  for (int i = 0; i < 2000; ++i)
    reply += "PC=8c001000 SR=400000f0 R0=00000000 R1=00000001\r\n";
  reply += "SH3>";
  bench_regexp("prompt, map", "SH3>\\|ERROR", reply, true, 200);
  bench_regexp("prompt, no map", "SH3>\\|ERROR", reply, false, 200);
  bench_regexp("loop over a line", "R1=[0-9a-f]*\r\nS", reply, true, 200);
  // Nested loops that cannot match: plain backtracking would try 2^1000 ways; places
  // already known to fail are skipped.
  bench_regexp("nested loops, no match", "\\(a*\\)*b", std::string(1000, 'a'), true, 5);
  return 0;
}
