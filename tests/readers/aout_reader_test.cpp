// tests/readers/aout_reader_test.cpp: the flavour-1 reader (stabs in a classic symbol
// table) on files written into the test-only container with a hand-made table: linker
// symbols, common symbols the target places or does not know, and the set-up's errors
// (a string table whose length word is impossible).
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "fixtures/fixture_kit.h"
#include "readers/readers.h"
#include "symtab/symtab.h"
#include "zib/elf32_format.h"
#include "zib/zib.h"

namespace {

// One entry of a classic table, its string appended to "strings" (which starts with the
// four bytes of the length word).
void put_entry (std::vector<uint8_t> &table, std::string &strings, bool big,
                const std::string &name, uint8_t type, uint32_t value)
{
  uint32_t offset = 0;
  if (!name.empty())
    {
      offset = static_cast<uint32_t>(strings.size());
      strings += name;
      strings += '\0';
    }
  auto word = [&] (uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++)
      table.push_back(static_cast<uint8_t>(v >> (big ? 8 * (bytes - 1 - i) : 8 * i)));
  };
  word(offset, 4);
  table.push_back(type);
  table.push_back(0);
  word(0, 2);
  word(value, 4);
}

class AoutReaderTest : public InterpreterTest, public ::testing::WithParamInterface<fixkit_endian> {
protected:
  static void SetUpTestSuite () { elf32_test_formats_register(); }
  void SetUp () override
  {
    InterpreterTest::SetUp();
    saved_hooks = symfile_hooks;
  }
  void TearDown () override
  {
    symfile_hooks = saved_hooks;
    objfiles_destroy_all();
    InterpreterTest::TearDown();
  }
  // The flavour-1 file of "source" with the entries "fill" makes; "length" replaces the
  // string table's length word when not 0.
  std::string write (const std::string &source,
                     void (*fill) (std::vector<uint8_t> &, std::string &, bool, uint32_t),
                     uint32_t length = 0)
  {
    fixkit_asm_options options;
    options.endian = GetParam();
    fixkit_object object;
    std::string errors;
    EXPECT_TRUE(fixkit_assemble(source, options, &object, &errors)) << errors;
    const fixkit_section *text = fixkit_find_section(object, ".text");
    bool big = GetParam() == FIXKIT_BIG;
    std::vector<uint8_t> table;
    std::string strings(4, '\0');
    fill(table, strings, big, text ? text->vma : 0);
    uint32_t word = length ? length : static_cast<uint32_t>(strings.size());
    for (int i = 0; i < 4; i++)
      strings[size_t(i)] = static_cast<char>(word >> (big ? 8 * (3 - i) : 8 * i));
    fixkit_elf_extras extras;
    extras.flavour_marker = 1;
    extras.sections.push_back({ AOUT_SYMBOLS_SECTION, 1, 0, 0, table, 0 });
    extras.sections.push_back({ AOUT_STRINGS_SECTION, 1, 0, 0,
                                std::vector<uint8_t>(strings.begin(), strings.end()), 0 });
    std::vector<uint8_t> bytes = fixkit_write_elf(object, extras);
    std::string path = write_file("prog.aout", "");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    return path;
  }
  objfile *load (const std::string &path, interpreter_output *out)
  {
    objfile *result = nullptr;
    *out = capture([&] { result = load_symbol_file(path.c_str(), 0, 0, 1, 0, 0); });
    return result;
  }
  symfile_services saved_hooks = {};
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, AoutReaderTest, ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE));

const char *const program = "        .text\n_main:  rts\n        nop\n";

// A common symbol is a bss symbol where the target placed it; one the target does not
// know, and an undefined name (value 0), give none.
TEST_P(AoutReaderTest, CommonSymbolsAreWhereTheTargetPutThem)
{
  symfile_hooks.target_lookup_symbol = [] (const char *name, uint64_t *address) {
    if (std::string(name) != "_placed")
      return 1;
    *address = 0x3000;
    return 0;
  };
  std::string path = write(program, [] (std::vector<uint8_t> &t, std::string &s, bool big,
                                         uint32_t text) {
    put_entry(t, s, big, "_main", 0x05, text);          // N_TEXT, external
    put_entry(t, s, big, "_placed", 0x01, 16);          // N_UNDF, external: common
    put_entry(t, s, big, "_unplaced", 0x01, 8);
    put_entry(t, s, big, "_undefined", 0x01, 0);
  });
  interpreter_output out;
  objfile *o = load(path, &out);
  ASSERT_NE(o, nullptr) << out.err;
  const msymbol *main_symbol = msymbol_by_name("main", o);
  ASSERT_NE(main_symbol, nullptr);
  EXPECT_EQ(main_symbol->kind, MSYM_TEXT);
  const msymbol *placed = msymbol_by_name("placed", o);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->address, 0x3000u);
  EXPECT_EQ(placed->kind, MSYM_BSS);
  EXPECT_EQ(msymbol_by_name("unplaced", o), nullptr);
  EXPECT_EQ(msymbol_by_name("undefined", o), nullptr);
}

// A global's stab carries no address: once its unit is read in, the deferred global
// takes the address of the linker symbol of its name.
TEST_P(AoutReaderTest, GlobalsTakeTheirAddressesFromTheLinkerSymbols)
{
  std::string path = write(program, [] (std::vector<uint8_t> &t, std::string &s, bool big,
                                         uint32_t text) {
    put_entry(t, s, big, "_main", 0x05, text);
    put_entry(t, s, big, "_counter", 0x07, 0x2000);     // N_DATA, external
    put_entry(t, s, big, "g.c", 0x64, text);            // N_SO
    put_entry(t, s, big, "int:t1=r1;-2147483648;2147483647;", 0x80, 0);   // N_LSYM
    put_entry(t, s, big, "counter:G1", 0x20, 0);        // N_GSYM
    put_entry(t, s, big, "main:F1", 0x24, text);        // N_FUN
    put_entry(t, s, big, "", 0x64, text + 4);           // N_SO: the unit ends
  });
  interpreter_output out;
  objfile *o = load(path, &out);
  ASSERT_NE(o, nullptr) << out.err;
  symbol *counter = nullptr;
  out = capture([&] {
    counter = find_symbol_by_name("counter", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
  });
  ASSERT_FALSE(out.unwound) << out.err;
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->address_class, LOC_STATIC);
  EXPECT_EQ(counter->value.address, 0x2000u);
  EXPECT_EQ(counter->type->code, TYPE_CODE_INT);
}

// The set-up's errors: a string table whose length word is below 4 or beyond the file.
// (The toolkit's writer always writes a ".text", so the error of a file without one is
// not shown here.)
TEST_P(AoutReaderTest, TheSetUpRefusesImpossibleTables)
{
  auto main_only = [] (std::vector<uint8_t> &t, std::string &s, bool big, uint32_t text) {
    put_entry(t, s, big, "_main", 0x05, text);
  };
  const struct { const char *source; uint32_t length; const char *message; } cases[] = {
    { program, 2, "ridiculous string table size (2 bytes).\n" },
    { program, 0x7fffff00, "ridiculous string table size (2147483392 bytes).\n" },
  };
  for (const auto &c : cases)
    {
      interpreter_output out;
      objfile *o = load(write(c.source, main_only, c.length), &out);
      EXPECT_EQ(o, nullptr) << c.message;
      EXPECT_TRUE(out.unwound) << c.message;
      EXPECT_EQ(out.err, c.message);
      EXPECT_EQ(objfile_list, nullptr) << "the failed load leaves no objfile";
    }
}

} // namespace
