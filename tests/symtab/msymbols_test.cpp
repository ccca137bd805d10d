// tests/symtab/msymbols_test.cpp: collecting and installing minimal symbols (leading
// character, compaction, compiler markers) and the lookups by name and by pc.
#include <cstring>
#include <iterator>
#include <string>

#include "symtab/symtab_test_util.h"
#include "zib/zib.h"

class MsymbolsTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    // The object-file library keeps the name it was opened with.
    static const std::string path = std::string(VORN_FIXTURE_DIR) + "/hello-be.coff";
    zib_file *file = zib_open_read(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
    coff = objfile_create(file, 0);     // sections 0x1000-0x106c and 0x1070-0x107d
    msymbol_collection_begin();
  }
  void TearDown () override
  {
    msymbol_collection_discard();
    SymtabTest::TearDown();
  }
  // The names of an objfile's installed minimal symbols, in order.
  static std::string names (const objfile *o)
  {
    std::string out;
    for (int i = 0; i < o->msymbol_count; i++)
      out += std::string(o->msymbols[i].name ? o->msymbols[i].name : "(null)") + " ";
    EXPECT_EQ(o->msymbols[o->msymbol_count].name, nullptr);
    return out;
  }
  objfile *coff = nullptr;
};

TEST_F(MsymbolsTest, InstallStripsTheLeadingCharacterSortsAndCompacts)
{
  msymbol_record("_main", 0x103c, MSYM_TEXT, coff);
  msymbol_record("_start", 0x1000, MSYM_TEXT, coff);
  msymbol_record("_message", 0x1070, MSYM_DATA, coff);
  msymbol_record("_message", 0x1070, MSYM_UNKNOWN, coff);     // compacts into the data one
  msymbol_record("_write", 0x1026, MSYM_TEXT, coff);
  msymbol_record("_write", 0x1026, MSYM_TEXT, coff);
  msymbol_record(nullptr, 0x1026, MSYM_UNKNOWN, coff);        // nameless: sorts last, safe
  EXPECT_EQ(msymbol_record_full("marl_compiled.", 0x1000, MSYM_FILE_TEXT, 0, 0, nullptr, coff), nullptr);
  EXPECT_EQ(msymbol_record_full("___kivu_compiled_c", 0x1000, MSYM_FILE_TEXT, 0, 0, nullptr, coff), nullptr);
  EXPECT_NE(msymbol_record_full("marl_compiled.", 0x1070, MSYM_DATA, 0, 1, nullptr, coff), nullptr);
  msymbol_collection_install(coff);

  EXPECT_EQ(names(coff), "start write (null) main marl_compiled. message ");
  const msymbol *message = msymbol_by_name("message", coff);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->kind, MSYM_DATA);
  EXPECT_EQ(message->language, language_unknown);
  EXPECT_EQ(msymbol_by_name("_main", nullptr), nullptr);
  EXPECT_EQ(msymbol_by_name("main", nullptr)->address, 0x103cu);
  EXPECT_TRUE(any_msymbols_loaded());
}

TEST_F(MsymbolsTest, ManyCollectedSymbolsSpanSeveralBunches)
{
  for (int i = 0; i < 300; i++)
    msymbol_record(("f" + std::to_string(i)).c_str(), 0x1000 + 2 * (299 - i), MSYM_TEXT, coff);
  msymbol_collection_install(coff);
  ASSERT_EQ(coff->msymbol_count, 300);
  EXPECT_STREQ(coff->msymbols[0].name, "f299");
  EXPECT_STREQ(coff->msymbols[299].name, "f0");
  // A second collection merges with the installed array.
  msymbol_collection_begin();
  msymbol_record("extra", 0x1001, MSYM_FILE_TEXT, coff);
  msymbol_collection_install(coff);
  EXPECT_EQ(coff->msymbol_count, 301);
  EXPECT_STREQ(coff->msymbols[1].name, "extra");
}

TEST_F(MsymbolsTest, GlobalNameWinsOverFileLocalAndTrampoline)
{
  objfile *second = objfile_create(nullptr, 0);
  msymbol_record("foo", 0x1000, MSYM_FILE_TEXT, coff);
  msymbol_record("stub", 0x1002, MSYM_TRAMPOLINE, coff);
  msymbol_collection_install(coff);
  msymbol_collection_begin();
  msymbol_record("foo", 0x2000, MSYM_TEXT, second);
  msymbol_record("stub", 0x2004, MSYM_TEXT, second);
  msymbol_collection_install(second);

  EXPECT_EQ(msymbol_by_name("foo", nullptr)->address, 0x2000u);
  EXPECT_EQ(msymbol_by_name("foo", coff)->address, 0x1000u);
  EXPECT_EQ(msymbol_text_by_name("foo", coff)->kind, MSYM_FILE_TEXT);
  EXPECT_EQ(msymbol_text_by_name("foo", nullptr)->kind, MSYM_TEXT);
  EXPECT_EQ(msymbol_trampoline_by_name("stub", nullptr)->address, 0x1002u);
  EXPECT_EQ(msymbol_trampoline_at_pc(0x1003)->address, 0x1002u);
  EXPECT_EQ(trampoline_target(0x1003), 0x2004u);
  EXPECT_EQ(trampoline_target(0x1000), 0u);
}

TEST_F(MsymbolsTest, PcLookupFindsTheLastSymbolAtOrBelow)
{
  msymbol_record("start", 0x1000, MSYM_TEXT, coff);
  msymbol_record("alpha", 0x1020, MSYM_TEXT, coff);
  msymbol_record("beta", 0x1020, MSYM_TEXT, coff);
  msymbol_record("absolute", 0x1030, MSYM_ABS, coff);
  msymbol_record("message", 0x1070, MSYM_DATA, coff);
  msymbol_collection_install(coff);
  zib_section *data = coff->sections[1].section;
  const struct { uint64_t pc; const char *name; } cases[] = {
    { 0x1000, "start" }, { 0x101f, "start" }, { 0x1020, "beta" }, { 0x1034, "beta" },
    { 0x1070, "message" }, { 0x107c, "message" },
  };
  for (const auto &c : cases)
    {
      msymbol *m = msymbol_at_pc(c.pc);
      ASSERT_NE(m, nullptr) << std::hex << c.pc;
      EXPECT_STREQ(m->name, c.name) << std::hex << c.pc;
    }
  // Outside every section nothing is found, though symbols lie below.
  EXPECT_EQ(msymbol_at_pc(0x106c), nullptr);
  EXPECT_EQ(msymbol_at_pc(0x2000), nullptr);
  // Restricted to a section, the nearest record of that section.
  coff->msymbols[4].section = data;
  EXPECT_STREQ(msymbol_at_pc_in_section(0x107c, data)->name, "message");
  EXPECT_EQ(msymbol_at_pc_in_section(0x1034, data), nullptr);
}

TEST_F(MsymbolsTest, RecordsWithoutASectionGetTheOneHoldingTheirAddress)
{
  zib_section *text = coff->sections[0].section;
  zib_section *data = coff->sections[1].section;
  msymbol_record("start", 0x1000, MSYM_TEXT, coff);
  msymbol_record("message", 0x1070, MSYM_FILE_DATA, coff);
  msymbol_record("beyond", 0x2000, MSYM_DATA, coff);           // in no section
  msymbol_record("absolute", 0x1010, MSYM_ABS, coff);          // absolute: never a section
  // Two records of one symbol: the earlier one's section survives the compaction, though
  // the later one (which has none) is the one kept.
  msymbol_record_full("main", 0x103c, MSYM_TEXT, 0, 0, text, coff);
  msymbol_record_full("main", 0x103c, MSYM_UNKNOWN, 0, -1, nullptr, coff);
  msymbol_collection_install(coff);

  const struct { const char *name; zib_section *section; } cases[] = {
    { "start", text }, { "message", data }, { "beyond", nullptr }, { "absolute", nullptr },
    { "main", text },
  };
  for (const auto &c : cases)
    {
      const msymbol *m = msymbol_by_name(c.name, coff);
      ASSERT_NE(m, nullptr) << c.name;
      EXPECT_EQ(m->section, c.section) << c.name;
    }
  EXPECT_EQ(msymbol_by_name("main", coff)->kind, MSYM_TEXT);
  EXPECT_STREQ(msymbol_at_pc_in_section(0x1044, text)->name, "main");
  EXPECT_STREQ(msymbol_at_pc_in_section(0x1074, data)->name, "message");
}

TEST_F(MsymbolsTest, PcLookupSkipsAbsoluteSymbolsAndNeverIndexesBelowZero)
{
  msymbol_record("only_absolute", 0x1000, MSYM_ABS, coff);
  msymbol_collection_install(coff);
  EXPECT_EQ(msymbol_at_pc(0x1010), nullptr);
  zib_section *text = coff->sections[0].section;
  EXPECT_EQ(msymbol_at_pc_in_section(0x1010, text), nullptr);
}

TEST_F(MsymbolsTest, ChillNamesByTheLanguageRule)
{
  symtab_hooks.chill_demangle_name = [] (const char *name) -> char * {
    const char *marker = std::strstr(name, "$$");
    return marker ? strndup(name, marker - name) : nullptr;
  };
  msymbol_record("proc$$1", 0x1000, MSYM_TEXT, coff);
  msymbol_record("plain", 0x1002, MSYM_TEXT, coff);
  msymbol_collection_install(coff);
  msymbol *chill = msymbol_by_name("proc", nullptr);
  ASSERT_NE(chill, nullptr);
  EXPECT_EQ(chill->language, language_chill);
  EXPECT_STREQ(chill->demangled_name, "proc");
  EXPECT_EQ(msymbol_by_name("plain", nullptr)->language, language_unknown);
}

TEST_F(MsymbolsTest, CplusNamesAreFoundByTheirDemangledSpellingIgnoringBlanks)
{
  msymbol_record("_foo__5Pointi", 0x1010, MSYM_TEXT, coff);
  msymbol_collection_install(coff);
  // Until the demangler answers, give the record what it would have made.
  msymbol &m = coff->msymbols[0];
  EXPECT_STREQ(m.name, "foo__5Pointi");
  m.language = language_cplus;
  m.demangled_name = "Point::foo(int)";
  EXPECT_EQ(msymbol_by_name("Point::foo", nullptr), &m);
  EXPECT_EQ(msymbol_by_name("Point :: foo", nullptr), &m);
  EXPECT_EQ(msymbol_text_by_name("Point::foo", nullptr), &m);
  EXPECT_EQ(msymbol_by_name("Point::fo", nullptr), nullptr);
  // Any other language ignores the demangled name.
  m.language = language_c;
  EXPECT_EQ(msymbol_by_name("Point::foo", nullptr), nullptr);
}

// A collection large enough for the sort by address to take its fast way: addresses far
// apart (above 32 bits too), many records at one address told apart by their names
// (nameless ones last), given in no order; then the same with two equal records (one
// address, one name), which compact into one as a small collection's do.
TEST_F(MsymbolsTest, ALargeCollectionSortsByAddressThenName)
{
  static const uint64_t addresses[] = { 0x1000, 0x1070, 0xffffffffull, 0x100000000ull,
                                        0x123456789abcull, 0xfffffffffffffff0ull, 0x1026 };
  for (bool with_equal_records : { false, true })
    {
      msymbol_collection_begin();
      int recorded = 0;
      for (int i = 0; i < 1200; i++, recorded++)
        {
          uint64_t address = addresses[(i * 5) % std::size(addresses)] + (i % 3 == 0 ? 0 : 2 * (i % 97));
          std::string name = "s" + std::to_string((i * 7919) % 1200);
          msymbol_record(name.c_str(), address, MSYM_TEXT, coff);
        }
      for (int k = 0; k < 24; k++, recorded++)
        msymbol_record(nullptr, addresses[k % std::size(addresses)] + 2 * k, MSYM_UNKNOWN, coff);
      if (with_equal_records)
        {
          msymbol_record("twin", 0x1070, MSYM_DATA, coff);
          msymbol_record("twin", 0x1070, MSYM_UNKNOWN, coff);
          recorded += 2;
        }
      msymbol_collection_install(coff);
      ASSERT_EQ(coff->msymbol_count, recorded - (with_equal_records ? 1 : 0)) << with_equal_records;
      for (int i = 1; i < coff->msymbol_count; i++)
        {
          const msymbol &a = coff->msymbols[i - 1], &b = coff->msymbols[i];
          ASSERT_LE(a.address, b.address) << i;
          if (a.address == b.address)
            {
              ASSERT_TRUE(b.name == nullptr || (a.name && std::strcmp(a.name, b.name) < 0))
                << i << ": " << (a.name ? a.name : "(null)") << " before "
                << (b.name ? b.name : "(null)");
            }
        }
      if (with_equal_records)
        {
          EXPECT_EQ(msymbol_by_name("twin", coff)->kind, MSYM_DATA);
        }
      // The next collection starts from none installed (the array stays on the arena).
      msymbol_index_forget(coff);
      coff->msymbols = nullptr;
      coff->msymbol_count = 0;
    }
}
