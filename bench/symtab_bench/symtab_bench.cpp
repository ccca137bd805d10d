// symtab_bench: the speed of the symbol tables.
//
// Prints: the time to collect and install 100,000 minimal symbols (half of them mangled
// C++ names, which go through the demangler) and to index them by name; minimal-symbol
// lookups by name and by pc per second; byte-cache interning per second with its hit
// ratio; block searches per second in a sorted block of 10,000 symbols; symbol lookups (hits and a miss) over 2,000 symtabs
// and 50,000 partial symbols; completing "pr" over 20,000 names; indexing a 1 MB source.
// The objfiles are made through the real builder from the test kit's text descriptions.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/commands.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"
#include "top/startup.h"

namespace {

double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A plain name for even "i", a mangled C++ function name for odd ones.
std::string symbol_name (int i)
{
  std::string base = "fn" + std::to_string(i);
  if (i % 2 == 0)
    return "_" + base;
  return "_" + base + "__FiPc";
}

void bench_msymbols ()
{
  constexpr int count = 100000;
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; i++)
    names.push_back(symbol_name(i));
  objfile *o = objfile_create(nullptr, 0);

  auto start = std::chrono::steady_clock::now();
  msymbol_collection_begin();
  // Recorded out of address order, as readers meet them.
  for (int i = 0; i < count; i++)
    msymbol_record(names[i].c_str(), 0x1000 + 4 * static_cast<uint64_t>((i * 7919) % count), MSYM_TEXT, o);
  msymbol_collection_install(o);
  msymbol_collection_discard();
  double install = seconds_since(start);
  std::printf("install %d minimal symbols (half mangled): %.3f s\n", count, install);

  // The pc lookups need a section holding the addresses.
  objfile_section section = { 0x1000, 0x1000 + 4 * count, 0, nullptr, o, 0 };
  o->sections = &section;
  o->sections_end = &section + 1;
  // The first lookup by name builds the index by name.
  start = std::chrono::steady_clock::now();
  msymbol_by_name("not-there", nullptr);
  std::printf("index %d minimal symbols by name: %.1f ms\n", count, 1000 * seconds_since(start));
  constexpr int by_name = 200000;
  start = std::chrono::steady_clock::now();
  int found = 0;
  for (int i = 0; i < by_name; i++)
    found += msymbol_by_name(names[(i * 499) % count].c_str(), nullptr) != nullptr;
  double t = seconds_since(start);
  std::printf("msymbol_by_name over %d symbols: %.0f lookups/s (%d found)\n", count, by_name / t, found);

  constexpr int by_pc = 1000000;
  start = std::chrono::steady_clock::now();
  found = 0;
  for (int i = 0; i < by_pc; i++)
    found += msymbol_at_pc(0x1000 + (static_cast<uint64_t>(i) * 13) % (4 * count)) != nullptr;
  t = seconds_since(start);
  std::printf("msymbol_at_pc over %d symbols: %.0f lookups/s (%d found)\n", count, by_pc / t, found);
  o->sections = o->sections_end = nullptr;
  objfile_destroy(o);
}

void bench_interning ()
{
  byte_cache cache;
  byte_cache_begin(&cache);
  constexpr int distinct = 50000, operations = 2000000;
  std::vector<std::string> pool;
  for (int i = 0; i < distinct; i++)
    pool.push_back("name_" + std::to_string(i * 2654435761u));
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < operations; i++)
    {
      const std::string &s = pool[(static_cast<unsigned>(i) * 40503u) % distinct];
      byte_cache_intern(s.c_str(), static_cast<int>(s.size()) + 1, &cache);
    }
  double t = seconds_since(start);
  std::printf("byte_cache_intern: %.0f operations/s, hit ratio %d%%\n", operations / t,
              static_cast<int>(cache.hits * 100LL / (cache.hits + cache.misses)));
  byte_cache_free(&cache);
}

void bench_block_search ()
{
  constexpr int count = 10000;
  std::string text = "file big.c\n";
  for (int i = 0; i < count; i++)
    text += "static v" + std::to_string(i) + " static " + std::to_string(0x2000 + 4 * i) + "\n";
  text += "endfile 0x100\n";
  std::string error;
  objfile *o = symtab_kit_build(text, &error);
  if (!o)
    {
      std::printf("block search: kit failed: %s\n", error.c_str());
      return;
    }
  symtab_sort_large_blocks(o->symtabs);
  const block *statics = o->symtabs->blocks->blocks[STATIC_BLOCK];
  std::vector<std::string> wanted;
  for (int i = 0; i < 1000; i++)
    wanted.push_back("v" + std::to_string((i * 37) % count));
  constexpr int searches = 1000000;
  int found = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < searches; i++)
    found += block_find_symbol(statics, wanted[i % wanted.size()].c_str(), NAMESPACE_VARIABLE) != nullptr;
  double t = seconds_since(start);
  std::printf("block_find_symbol in a sorted block of %d: %.0f searches/s (%d found)\n", count, searches / t, found);
  objfile_destroy(o);
}

// Lookups through every step: 2,000 symtabs (a global and a static function each) and
// 50,000 partial symbols in 500 partial symtabs not read in.  A hit is a static of the
// last file (found through its minimal symbol); a miss passes every step.
void bench_lookup ()
{
  constexpr int files = 2000, partial_files = 500, per_partial = 100;
  std::string text;
  for (int i = 0; i < files; i++)
    {
      uint64_t start = 0x10000 + 0x100 * static_cast<uint64_t>(i);
      std::string n = std::to_string(i);
      text += "file f" + n + ".c - " + std::to_string(start) + "\n"
              "global g" + n + " static " + std::to_string(0x800000 + 4 * i) + "\n"
              "static-function s" + n + " " + std::to_string(start) + " " + std::to_string(start + 0x80) + "\n"
              "end\n"
              "line 1 " + std::to_string(start) + "\n"
              "endfile " + std::to_string(start + 0x100) + "\n"
              "msymbol s" + n + " " + std::to_string(start) + " file-text\n";
    }
  for (int p = 0; p < partial_files; p++)
    {
      uint64_t start = 0x1000000 + 0x1000 * static_cast<uint64_t>(p);
      text += "psymtab p" + std::to_string(p) + ".c " + std::to_string(start) + " " + std::to_string(start + 0x1000) + "\n";
      for (int k = 0; k < per_partial; k++)
        text += "pglobal q" + std::to_string(p * per_partial + k) + " static " + std::to_string(k) + "\n";
      text += "endpsymtab\n";
    }
  std::string error;
  objfile *o = symtab_kit_build(text, &error);
  if (!o)
    {
      std::printf("lookup: kit failed: %s\n", error.c_str());
      return;
    }
  struct { const char *what; const char *name; int rounds; } cases[] = {
    { "hit (a static through its minimal symbol)", "s1999", 2000 },
    { "hit (a global of the symtab searched last)", "g0", 2000 },
    { "miss", "nowhere_at_all", 2000 },
  };
  for (const auto &c : cases)
    {
      int found = 0;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < c.rounds; i++)
        found += find_symbol_by_name(c.name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr) != nullptr;
      double t = seconds_since(start);
      std::printf("find_symbol_by_name %s over %d symtabs and %d partial symbols: %.3f ms (%d found)\n",
                  c.what, files, partial_files * per_partial, 1000 * t / c.rounds, found);
    }
  objfile_destroy(o);
}

// Completing "pr" among 10,000 minimal symbols whose names start with it, and as many
// that do not.
void bench_completion ()
{
  constexpr int count = 10000;
  std::string text;
  for (int i = 0; i < count; i++)
    {
      text += "msymbol pr_" + std::to_string(i) + " " + std::to_string(0x1000 + 4 * i) + " text\n";
      text += "msymbol other_" + std::to_string(i) + " " + std::to_string(0x100000 + 4 * i) + " data\n";
    }
  std::string error;
  objfile *o = symtab_kit_build(text, &error);
  if (!o)
    {
      std::printf("completion: kit failed: %s\n", error.c_str());
      return;
    }
  const char *line = "pr";
  auto start = std::chrono::steady_clock::now();
  char **list = complete_symbol_names(line, line);
  double t = seconds_since(start);
  int offered = 0;
  for (char **p = list; p && *p; p++)
    offered++;
  free_completion_array(list);
  std::printf("complete \"pr\" over %d names: %.1f ms (%d offered)\n", 2 * count, 1000 * t, offered);
  objfile_destroy(o);
}

// Indexing the line starts of a 1 MB source file.
void bench_source_index ()
{
  char pattern[] = "/tmp/vorn-bench-XXXXXX";
  const char *dir = mkdtemp(pattern);
  if (!dir)
    return;
  std::string path = std::string(dir) + "/big.c";
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f)
    return;
  size_t bytes = 0;
  int lines = 0;
  while (bytes < 1000000)
    {
      std::string l = "  int variable_" + std::to_string(lines) + " = " + std::to_string(lines * 7) + ";\n";
      std::fputs(l.c_str(), f);
      bytes += l.size();
      lines++;
    }
  std::fclose(f);
  std::string error;
  objfile *o = symtab_kit_build("file " + path + " - 0\nline 1 0\nendfile 4\n", &error);
  if (o)
    {
      constexpr int rounds = 20;
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < rounds; i++)
        {
          forget_source_caches();
          source_file_prepare(o->symtabs, nullptr);
        }
      double t = seconds_since(start);
      std::printf("index a %zu-byte source of %d lines: %.2f ms\n", bytes, o->symtabs->line_count,
                  1000 * t / rounds);
      objfile_destroy(o);
    }
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace

int main ()
{
  // The debugger's own set-up: the modules' initialisers (builtin types among them).
  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("symtab_bench");
  bench_msymbols();
  bench_interning();
  bench_block_search();
  bench_lookup();
  bench_completion();
  bench_source_index();
  return 0;
}
