// tests/readers/stabsect_reader_test.cpp: the flavour-6 reader on files of the test
// container: the file's symbols as minimal symbols by section kind ("*ABS*" without the
// text offset), the stabs read through the flavour-6 entry (function-relative lines, the
// vector's name decides), main's range, a file without symbols, and the two errors of
// the entry.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "fixtures/fixture_kit.h"
#include "symtab/symtab.h"
#include "zib/elf32_format.h"
#include "zib/zib.h"

namespace {

// Checks the flavour-6 reader from source text to finished symbols, in both byte orders. The
// fixture assembles this program before each test, and load() wraps whatever "object" then holds
// in an ELF image, writes it to disk and reads it as a symbol file, so a test may swap the object
// first. Expected addresses are built from the assembled value of main: .L5 lies 2 bytes after it
// and .Lend 6, one two-byte instruction and three. Objfiles live until TearDown, so pointers into
// them hold for the whole test.
const char *const program_source =
  "        .text\n"
  "        .stab_unit \"six.c\"\n"
  "        .stabs  \"six.c\",0x64,0,0,main\n"
  "        .stabs  \"int:t1=r1;-2147483648;2147483647;\",0x80,0,0,0\n"
  "        .global main\n"
  "        .stabs  \"main:F1\",0x24,0,3,main\n"
  "main:   .stabn  0x44,0,4,0\n"
  "        mov     #1,r0\n"
  ".L5:    .stabn  0x44,0,5,.L5-main\n"
  "        rts\n"
  "        nop\n"
  ".Lend:  .stabs  \"\",0x24,0,0,.Lend-main\n"
  "        .stabs  \"\",0x64,0,0,.Lend\n"
  "        .data\n"
  "table:  .long 1,2\n";

class StabsectReaderTest : public InterpreterTest, public ::testing::WithParamInterface<fixkit_endian> {
protected:
  // The formats are registered once for the suite, before any test opens a file.
  static void SetUpTestSuite () { elf32_test_formats_register(); }
  void SetUp () override
  {
    InterpreterTest::SetUp();
    fixkit_asm_options options;
    options.endian = GetParam();
    std::string errors;
    ASSERT_TRUE(fixkit_assemble(program_source, options, &object, &errors)) << errors;
    fixkit_label_value(object, "main", &main_address);
  }
  void TearDown () override
  {
    objfiles_destroy_all();
    InterpreterTest::TearDown();
  }
  objfile *load (fixkit_elf_extras extras, interpreter_output *out, uint64_t address = 0,
                 int main_flag = 1)
  {
    // "extras" is passed by value, so setting the marker leaves the caller's copy alone.
    extras.flavour_marker = 6;
    std::vector<uint8_t> bytes = fixkit_write_elf(object, extras);
    // write_file is used for its path; the image then goes in through a binary stream, so that no
    // byte is translated as text.
    std::string path = write_file("six.som", "");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    // Stays null when the load unwinds inside the capture, which is how a test tells a failed load
    // from a good one.
    objfile *result = nullptr;
    *out = capture([&] { result = load_symbol_file(path.c_str(), 0, address, main_flag, 0, 0); });
    return result;
  }
  static const msymbol *find (objfile *o, const char *name)
  {
    // Null names are skipped before the comparison, and the first match wins.
    for (int i = 0; i < o->msymbol_count; i++)
      if (o->msymbols[i].name && std::string(o->msymbols[i].name) == name)
        return &o->msymbols[i];
    return nullptr;
  }
  fixkit_object object;
  uint32_t main_address = 0;
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, StabsectReaderTest, ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE));

TEST_P(StabsectReaderTest, SymbolsByKindAndStabsWithFunctionRelativeLines)
{
  fixkit_elf_extras extras;
  extras.explicit_symbols = true;
  extras.symbols = fixkit_elf_label_symbols(object);
  fixkit_elf_symbol limit;
  limit.name = "limit";
  limit.value = 99;
  // 0xfff1 is ELF's reserved index for absolute symbols, so "limit" belongs to no section of the
  // file.
  limit.index = 0xfff1;
  extras.symbols.push_back(limit);
  interpreter_output out;
  const uint64_t text_at = 0x20000;
  objfile *o = load(extras, &out, text_at, 0);
  ASSERT_NE(o, nullptr) << out.err;
  // Text laid out from 0x1000 and loaded at 0x20000 moves by 0x1f000; the text symbol and the line
  // addresses below must both show it.
  uint64_t shift = text_at - 0x1000;
  const msymbol *m = find(o, "main");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->kind, MSYM_TEXT);
  EXPECT_EQ(m->address, main_address + shift);
  const msymbol *t = find(o, "table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->kind, MSYM_DATA);
  // With the shift wrongly applied, 99 (0x63) would come out as 0x1f063.
  const msymbol *l = find(o, "limit");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->kind, MSYM_UNKNOWN);
  EXPECT_EQ(l->address, 99u);                       // "*ABS*": no text offset

  psymtab *p = o->psymtabs;
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->file_name, "six.c");
  symtab *s = nullptr;
  // The load leaves only a partial symtab; the line table checked below exists once it is
  // expanded.
  out = capture([&] { s = expand_psymtab(p); });
  ASSERT_NE(s, nullptr) << out.err;
  ASSERT_NE(s->lines, nullptr);
  // Fatal, because entries[1] is read next.
  ASSERT_GE(s->lines->entry_count, 2);
  // The second line's value is its offset from main.
  EXPECT_EQ(s->lines->entries[1].line, 5);
  // The stab holds .L5-main, which is 2, so the reader has to add main's address as well as the
  // load shift.
  EXPECT_EQ(s->lines->entries[1].pc, main_address + 2 + shift);
}

TEST_P(StabsectReaderTest, MainsRangeAndAFileWithoutSymbols)
{
  fixkit_elf_extras extras;
  extras.explicit_symbols = true;            // no symbols at all
  interpreter_output out;
  objfile *o = load(extras, &out);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_EQ(o->msymbol_count, 0);
  ASSERT_NE(o->psymtabs, nullptr);           // the stabs are read all the same
  EXPECT_EQ(o->main_function_start, main_address);
  // The end comes from the closing function stab, whose value .Lend-main is 6: mov, rts and nop at
  // two bytes each.
  EXPECT_EQ(o->main_function_end, main_address + 6);
}

TEST_P(StabsectReaderTest, StabsWithoutTheirStringSectionIsAnError)
{
  fixkit_object plain;
  fixkit_asm_options options;
  options.endian = GetParam();
  std::string errors;
  ASSERT_TRUE(fixkit_assemble("        .text\nmain:   rts\n        nop\n", options, &plain, &errors));
  // Replaces the fixture's program with one that has no stabs, so the section added below is the
  // only one and ".stabstr" is absent.
  object = plain;
  fixkit_elf_extras extras;
  // Twelve zero bytes are the size of one stab entry, so the section is not empty.
  extras.sections.push_back({ ".stab", 1, 0, 0, std::vector<uint8_t>(12, 0), 0 });
  interpreter_output out;
  EXPECT_EQ(load(extras, &out), nullptr);
  // A substring search, so other text around the message does not matter.
  EXPECT_NE(out.err.find("stabsect_build_psymtabs:  Found stabs (.stab), but not string section (.stabstr)"),
            std::string::npos) << out.err;
}

}  // namespace
