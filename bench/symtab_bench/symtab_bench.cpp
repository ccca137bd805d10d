// symtab_bench: the speed of the symbol tables.
//
// Prints: the time to collect and install 100,000 minimal symbols (half of them mangled
// C++ names, which go through the demangler); byte-cache interning per second with its hit
// ratio; minimal-symbol lookups by name and by pc per second; block searches per second in
// a sorted block of 10,000 symbols.  The objfiles are made through the real builder from
// the test kit's text descriptions.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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
  constexpr int by_name = 200;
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

}  // namespace

int main ()
{
  // The debugger's own set-up: the modules' initialisers (builtin types among them).
  set_up_debugger("symtab_bench");
  bench_msymbols();
  bench_interning();
  bench_block_search();
  return 0;
}
