// tests/symtab/symbols_test.cpp: symtab and psymtab records, partial symbols interned in
// the byte cache, and the search of one block (linear, bisected, locals before arguments,
// aliases).
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "symtab/symtab_test_util.h"

class SymbolsTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    o = objfile_create(nullptr, 0);
  }
  symbol *make_symbol (const std::string &name, symbol_class c = LOC_STATIC, int language = language_c)
  {
    auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    s->name = arena_copy_string(&o->symbol_arena, name.c_str());
    s->address_class = c;
    s->name_space = NAMESPACE_VARIABLE;
    s->language = language;
    return s;
  }
  block *make_block (const std::vector<symbol *> &symbols, symbol *function = nullptr)
  {
    auto *b = static_cast<block *>(arena_alloc(&o->symbol_arena, sizeof(block) + symbols.size() * sizeof(symbol *)));
    b->start = b->end = 0;
    b->outer_block = nullptr;
    b->compiled_by_marker = 0;
    b->symbol_count = static_cast<int>(symbols.size());
    for (size_t i = 0; i < symbols.size(); i++)
      b->symbols[i] = symbols[i];
    b->function = function;
    return b;
  }
  // "count" symbols named s00, s01, ... in reverse order (not sorted).
  std::vector<symbol *> reversed_symbols (int count)
  {
    std::vector<symbol *> v;
    for (int i = count - 1; i >= 0; i--)
      {
        char name[16];
        std::snprintf(name, sizeof name, "s%02d", i);
        v.push_back(make_symbol(name));
      }
    return v;
  }
  objfile *o = nullptr;
};

TEST_F(SymbolsTest, ThirtyNineSymbolsAreSearchedLinearlyFortyByBisection)
{
  // Left unsorted, a block below the threshold still finds every name; at the threshold
  // the search bisects, which only a sorted block answers.
  block *small = make_block(reversed_symbols(39));
  for (const char *name : { "s00", "s19", "s38" })
    EXPECT_NE(block_find_symbol(small, name, NAMESPACE_VARIABLE), nullptr) << name;
  block *large = make_block(reversed_symbols(40));
  int found_unsorted = 0;
  for (int i = 0; i < 40; i++)
    {
      char name[8];
      std::snprintf(name, sizeof name, "s%02d", i);
      found_unsorted += block_find_symbol(large, name, NAMESPACE_VARIABLE) != nullptr;
    }
  EXPECT_LT(found_unsorted, 40);
  block_sort_symbols(large);
  for (int i = 0; i < 40; i++)
    {
      char name[8];
      std::snprintf(name, sizeof name, "s%02d", i);
      symbol *s = block_find_symbol(large, name, NAMESPACE_VARIABLE);
      ASSERT_NE(s, nullptr) << name;
      EXPECT_STREQ(s->name, name);
    }
  EXPECT_EQ(block_find_symbol(large, "s40", NAMESPACE_VARIABLE), nullptr);
  EXPECT_EQ(block_find_symbol(large, "a", NAMESPACE_VARIABLE), nullptr);
  EXPECT_EQ(block_find_symbol(large, "s05", NAMESPACE_STRUCT), nullptr);
  // A function block is never taken as sorted.
  symbol *f = make_symbol("f", LOC_FUNCTION);
  block *body = make_block(reversed_symbols(45), f);
  EXPECT_NE(block_find_symbol(body, "s00", NAMESPACE_VARIABLE), nullptr);
}

// The order a sorted block must have: names without a name first, then by the first byte
// taken as signed, then by the bytes as strcmp compares them; equal names keep their order.
static std::vector<symbol *> reference_order (std::vector<symbol *> v)
{
  std::stable_sort(v.begin(), v.end(), [] (const symbol *x, const symbol *y) {
    if (!x->name || !y->name)
      return !x->name && y->name;
    if (x->name[0] != y->name[0])
      return static_cast<signed char>(x->name[0]) < static_cast<signed char>(y->name[0]);
    return std::strcmp(x->name, y->name) < 0;
  });
  return v;
}

TEST_F(SymbolsTest, BlockSortOrdersBytesWithTheFirstSignedAndKeepsEqualNamesInOrder)
{
  // Names around every edge of the ordering: missing and empty names, first bytes with
  // the high bit set (they come before ""), high bytes further in (after the low ones),
  // names that end inside and beyond their first eight bytes, share those eight bytes and
  // differ after them, and equal names given by different symbols.
  static const char *const names[] = {
    nullptr, "", "\x80", "\xff" "a", "\x80" "b", "a", "a\xff", "ab", "a\x01", "b",
    "prefix_l", "prefix_lo", "prefix_long_b", "prefix_long_a", "prefix_long", "prefix_",
    "prefix_l\xff", "prefix_l\x7f", "zz", "s00", "\xc3\xa9t\xc3\xa9", "a", "prefix_long_a",
  };
  // A small block and a large one (the large one also with generated tails, so that long
  // runs of equal first bytes and equal first eight bytes occur).
  for (int count : { 60, 1500 })
    {
      std::vector<symbol *> v;
      for (int i = 0; i < count; i++)
        {
          const char *name = names[(i * 7) % std::size(names)];
          std::string text = name ? name : "";
          if (name && i % 3 == 0 && count > 100)
            text += std::to_string(i % 29);
          symbol *s = make_symbol(text);
          if (!name)
            s->name = nullptr;
          v.push_back(s);
        }
      block *b = make_block(v);
      block_sort_symbols(b);
      std::vector<symbol *> expected = reference_order(v);
      std::vector<symbol *> sorted(b->symbols, b->symbols + b->symbol_count);
      for (int i = 0; i < count; i++)
        ASSERT_EQ(sorted[i], expected[i]) << count << " symbols, place " << i << ": "
                                          << (sorted[i]->name ? sorted[i]->name : "(null)");
    }
}

TEST_F(SymbolsTest, SortedCplusBlockFallsBackToTheDemangledNames)
{
  std::vector<symbol *> v = reversed_symbols(40);
  symbol *mangled = make_symbol("foo__Fi", LOC_STATIC, language_cplus);
  mangled->demangled_name = "foo(int)";
  v.push_back(mangled);
  for (symbol *s : v)
    s->language = language_cplus;
  block *b = make_block(v);
  block_sort_symbols(b);
  // The demangled name matches up to its parameter list, blanks ignored.
  EXPECT_EQ(block_find_symbol(b, "foo", NAMESPACE_VARIABLE), mangled);
  mangled->demangled_name = "ns::foo(int)";
  EXPECT_EQ(block_find_symbol(b, "ns:: foo", NAMESPACE_VARIABLE), mangled);
  // The same demangled name on a C symbol means nothing.
  mangled->language = language_c;
  for (symbol *s : v)
    s->language = language_c;
  EXPECT_EQ(block_find_symbol(b, "ns::foo", NAMESPACE_VARIABLE), nullptr);
}

TEST_F(SymbolsTest, LocalBeatsArgumentOfTheSameName)
{
  symbol *f = make_symbol("f", LOC_FUNCTION);
  symbol *arg = make_symbol("x", LOC_ARG);
  symbol *local = make_symbol("x", LOC_LOCAL);
  EXPECT_EQ(block_find_symbol(make_block({ arg, local }, f), "x", NAMESPACE_VARIABLE), local);
  EXPECT_EQ(block_find_symbol(make_block({ local, arg }, f), "x", NAMESPACE_VARIABLE), local);
  symbol *reg_arg = make_symbol("y", LOC_REGPARM);
  EXPECT_EQ(block_find_symbol(make_block({ arg, reg_arg }, f), "y", NAMESPACE_VARIABLE), reg_arg);
  // Every parameter class is one.
  for (symbol_class c : { LOC_ARG, LOC_ARG_BY_REFERENCE, LOC_REGPARM, LOC_REGPARM_ADDR,
                          LOC_SHUFFLED_ARG, LOC_BASEREG_PARAM })
    EXPECT_TRUE(symbol_class_is_parameter(c)) << c;
  for (symbol_class c : { LOC_LOCAL, LOC_STATIC, LOC_REG, LOC_BASEREG, LOC_TYPE })
    EXPECT_FALSE(symbol_class_is_parameter(c)) << c;
}

static bool pc_for_test (uint64_t *pc)
{
  *pc = 0x1050;
  return true;
}

TEST_F(SymbolsTest, AliasesAreChosenByTheCurrentPcOnlyWithAProgram)
{
  symbol *x = make_symbol("x", LOC_LOCAL);
  symbol *early = make_symbol("x", LOC_REG);
  symbol *late = make_symbol("x", LOC_STATIC);
  live_range early_range = { 0x1000, 0x1040, nullptr }, late_range = { 0x1040, 0x1080, nullptr };
  early->live_ranges = &early_range;
  late->live_ranges = &late_range;
  symbol_alias second = { late, nullptr }, first = { early, &second };
  x->aliases = &first;
  block *b = make_block({ x });
  // No registers: the symbol itself.
  EXPECT_EQ(block_find_symbol(b, "x", NAMESPACE_VARIABLE), x);
  symtab_hooks.read_pc_register = pc_for_test;
  EXPECT_EQ(block_find_symbol(b, "x", NAMESPACE_VARIABLE), late);
  late_range.start = 0x2000;
  late_range.end = 0x2004;
  EXPECT_EQ(block_find_symbol(b, "x", NAMESPACE_VARIABLE), x);
}

TEST_F(SymbolsTest, BlockNestingAndFunctions)
{
  symbol *f = make_symbol("f", LOC_FUNCTION);
  block *outer = make_block({}, f);
  outer->start = 0x100;
  outer->end = 0x200;
  block *inner = make_block({});
  inner->start = 0x110;
  inner->end = 0x200;
  inner->outer_block = outer;
  EXPECT_EQ(block_function_symbol(inner), f);
  EXPECT_EQ(block_function_symbol(make_block({})), nullptr);
  EXPECT_TRUE(block_within_block(inner, outer));
  EXPECT_FALSE(block_within_block(outer, inner));
  EXPECT_FALSE(block_within_block(nullptr, outer));
}

TEST_F(SymbolsTest, PartialSymbolsAreInternedWholeAndShared)
{
  psymbol_arrays_reserve(o, 9);
  EXPECT_EQ(o->global_psymbol_array.base, nullptr);
  EXPECT_EQ(o->global_psymbol_array.capacity, 0);
  int first = psymbol_append("counter", 7, NAMESPACE_VARIABLE, LOC_STATIC, &o->static_psymbol_array,
                             0, 0x2000, language_c, o);
  int second = psymbol_append("counter_and_more", 7, NAMESPACE_VARIABLE, LOC_STATIC, &o->static_psymbol_array,
                              0, 0x2000, language_c, o);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(o->static_psymbol_array.capacity, 255);
  psymbol **entries = o->static_psymbol_array.base;
  // Two files' identical static partial symbols are one record.
  EXPECT_EQ(entries[0], entries[1]);
  EXPECT_STREQ(entries[0]->name, "counter");
  EXPECT_EQ(entries[0]->value.address, 0x2000u);
  // A non-zero integer value wins over the address.
  psymbol_append("limit", 5, NAMESPACE_VARIABLE, LOC_CONSTANT_INT, &o->static_psymbol_array, 42, 0x9999,
                 language_c, o);
  entries = o->static_psymbol_array.base;
  EXPECT_EQ(entries[2]->value.integer, 42);
  EXPECT_NE(entries[2], entries[0]);
  EXPECT_EQ(o->stats.psymbols, 3);
  // Growth doubles the capacity; positions stay valid.
  for (int i = 0; i < 300; i++)
    psymbol_append("g", 1, NAMESPACE_VARIABLE, LOC_STATIC, &o->global_psymbol_array, 0, i + 1, language_c, o);
  EXPECT_EQ(o->global_psymbol_array.capacity, 510);
  EXPECT_EQ(o->global_psymbol_array.base[299]->value.address, 300u);
}

TEST_F(SymbolsTest, PsymtabRunsSortingAndTheFreeList)
{
  psymbol_arrays_reserve(o, 100);
  psymtab *p = begin_psymtab(o, nullptr, "a.c", 0x1000, o->global_psymbol_array.next_free,
                             o->static_psymbol_array.next_free);
  EXPECT_EQ(p->text_start, 0x1000u);
  EXPECT_EQ(p->text_end, 0x1000u);
  EXPECT_EQ(p->globals_first, 0);
  for (const char *name : { "zeta", "alpha", "mid" })
    psymbol_append(name, static_cast<int>(std::strlen(name)), NAMESPACE_VARIABLE, LOC_STATIC,
                   &o->global_psymbol_array, 0, 1, language_c, o);
  p->globals_count = 3;
  psymtab_sort_globals(p);
  EXPECT_STREQ(o->global_psymbol_array.base[0]->name, "alpha");
  EXPECT_STREQ(o->global_psymbol_array.base[2]->name, "zeta");

  psymtab *q = new_psymtab_record("b.h", o);
  EXPECT_EQ(o->psymtabs, q);
  psymtab_discard(q);
  EXPECT_EQ(o->psymtabs, p);
  EXPECT_EQ(new_psymtab_record("c.h", o), q);
  EXPECT_STREQ(q->file_name, "c.h");
  EXPECT_EQ(q->dependency_count, 0);
}

TEST_F(SymbolsTest, RemovingAPsymtabTakesItsDependentsAlong)
{
  psymtab *header = new_psymtab_record("h.h", o);
  psymtab *user = new_psymtab_record("u.c", o);
  psymtab *other = new_psymtab_record("o.c", o);
  psymtab *user_of_user = new_psymtab_record("uu.c", o);
  static psymtab *deps1[1], *deps2[1];
  deps1[0] = header;
  deps2[0] = user;
  user->dependencies = deps1;
  user->dependency_count = 1;
  user_of_user->dependencies = deps2;
  user_of_user->dependency_count = 1;
  psymtab_remove_with_dependents(header);
  EXPECT_EQ(o->psymtabs, other);
  EXPECT_EQ(other->next, nullptr);
  psymtab_remove_with_dependents(header);      // not listed: nothing happens
  EXPECT_EQ(o->psymtabs, other);
}

TEST_F(SymbolsTest, SymtabRecordsAndArenaStrings)
{
  symtab *s = new_symtab_record("dir/prog.cc", o);
  EXPECT_EQ(o->symtabs, s);
  EXPECT_EQ(s->language, language_cplus);
  EXPECT_STREQ(s->debug_format, "unknown");
  EXPECT_EQ(s->full_name, nullptr);
  EXPECT_TRUE(arena_contains(&o->symbol_arena, s->file_name));
  EXPECT_STREQ(arena_copy_chars("abcdef", 3, &o->symbol_arena), "abc");
  EXPECT_STREQ(arena_concat_strings(&o->symbol_arena, "a", "bc", "def"), "abcdef");
  EXPECT_EQ(file_symtabs_replaced_stub("x.c"), nullptr);
}

TEST_F(SymbolsTest, LanguageOfASuffix)
{
  const struct { const char *name; int language; } cases[] = {
    { "a.c", language_c }, { "a.cc", language_cplus }, { "a.C", language_cplus },
    { "a.cxx", language_cplus }, { "a.cpp", language_cplus }, { "a.cp", language_cplus },
    { "a.c++", language_cplus }, { "a.ch", language_chill }, { "a.c186", language_chill },
    { "a.c286", language_chill }, { "a.f", language_fortran }, { "a.F", language_fortran },
    { "a.mod", language_m2 }, { "a.s", language_asm }, { "a.S", language_asm },
    { "Makefile", language_unknown }, { "a.c~", language_unknown }, { "x.y.c", language_c },
    { nullptr, language_unknown },
  };
  for (const auto &c : cases)
    EXPECT_EQ(language_for_file_suffix(c.name), c.language) << (c.name ? c.name : "(null)");
}
