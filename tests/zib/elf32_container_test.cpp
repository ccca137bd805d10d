// tests/zib/elf32_container_test.cpp: the test-only ELF32 container on files the fixture
// toolkit's ELF writer makes: identification after the nine formats and the flavour
// byte, sections by name with their contents, the symbol tables with each symbol's ELF
// section index and size, and refusal of damaged tables.
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixture_kit.h"
#include "zib/test_util.h"
#include "zib/elf32_format.h"
#include "zib/test_hooks.h"
#include "zib/zib.h"

namespace {

// Later tests count on this layout: three 2-byte instructions put helper 6 bytes after _start,
// _start and counter are global while helper and buffer are local, the long 5 shows the byte order
// of .data, and .bss has 16 bytes.
const char *const program_source =
  "        .text\n"
  "        .global _start\n"
  "_start: mov #1,r4\n"
  "        rts\n"
  "        nop\n"
  "helper: nop\n"
  "        .data\n"
  "        .global counter\n"
  "counter: .long 5\n"
  "        .bss\n"
  "buffer: .space 16\n";

// EXPECT_TRUE is used because a fatal ASSERT can only stand in a function that returns void; after
// a failure the object is still returned.
fixkit_object assemble (fixkit_endian endian)
{
  fixkit_asm_options options;
  options.endian = endian;
  fixkit_object object;
  std::string errors;
  EXPECT_TRUE(fixkit_assemble(program_source, options, &object, &errors)) << errors;
  return object;
}

// Closes the file when the scope ends, also when a failed ASSERT returns early. A local holder
// goes before the fixture's names and directory, which outlive it. Use one holder per file, since
// a new pointer put in it would leave the old file open.
struct opened {
  zib_file *file = nullptr;
  ~opened () { if (file) zib_close_file(file); }
};

// Runs its tests once for each byte order, given by GetParam. The test vectors are registered
// before the first test of the suite, because files are opened without a format name and
// identification can only choose from registered vectors.
class Elf32ContainerTest : public ::testing::TestWithParam<fixkit_endian> {
protected:
  static void SetUpTestSuite () { ASSERT_TRUE(elf32_test_formats_register()); }
  temp_dir dir;
  // Each call writes the same t.elf, so in a loop the holder must go out of scope before the next
  // call. The null format leaves the choice to zib_identify_format.
  zib_file *open (const std::vector<uint8_t> &bytes, opened *holder)
  {
    std::string path = dir.file("t.elf");
    write_file(path, bytes);
    holder->file = zib_open_read(strdup_path(path), nullptr);
    return holder->file;
  }
  // zib keeps the name it was given: keep it alive for the file's life.
  const char *strdup_path (const std::string &path)
  {
    names.push_back(path);
    return names.back().c_str();
  }
  std::vector<std::string> names = std::vector<std::string>();
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, Elf32ContainerTest,
                         ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE));

TEST_P(Elf32ContainerTest, FlavourByteChoosesTheVector)
{
  // The marker byte and the byte order together choose the vector: 3 gives ecoff-sh-test in a
  // big-endian file and ecoff-shl-test in a little-endian one.
  struct row { uint8_t marker; zib_format_family family; const char *big, *little; };
  const row rows[] = {
    { 0, zib_family_elf, "elf32-sh-test", "elf32-shl-test" },
    { 3, zib_family_ecoff, "ecoff-sh-test", "ecoff-shl-test" },
    { 6, zib_family_stabsect, "som-sh-test", "som-shl-test" },
    { 12, zib_family_os9k, "os9k-sh-test", "os9k-shl-test" },
  };
  fixkit_object object = assemble(GetParam());
  for (const row &r : rows) {
    fixkit_elf_extras extras;
    extras.flavour_marker = r.marker;
    opened f;
    ASSERT_NE(open(fixkit_write_elf(object, extras), &f), nullptr);
    ASSERT_TRUE(zib_identify_format(f.file, zib_kind_object)) << int(r.marker) << ": "
                                                             << zib_error_text(zib_last_error());
    EXPECT_EQ(f.file->vector->format_family, r.family);
    EXPECT_STREQ(f.file->vector->name, GetParam() == FIXKIT_BIG ? r.big : r.little);
    EXPECT_EQ(unsigned(r.marker), elf32_test_flavour_marker(r.family));
  }
  // An unknown flavour byte is no format at all.
  fixkit_elf_extras odd;
  odd.flavour_marker = 5;
  opened f;
  ASSERT_NE(open(fixkit_write_elf(object, odd), &f), nullptr);
  EXPECT_FALSE(zib_identify_format(f.file, zib_kind_object));
  EXPECT_EQ(zib_last_error(), zib_err_unrecognized);
}

TEST(Elf32ContainerRegistry, NineFormatsComeFirstAndTestVectorsCanBeNamed)
{
  // This test is outside the fixture class, so it registers the formats itself and does not depend
  // on the other suite having run.
  ASSERT_TRUE(elf32_test_formats_register());
  ASSERT_TRUE(elf32_test_formats_register());   // a second time adds nothing
  unsigned count = 0;
  for (const zib_format_vector *const *v = zib_test_vectors(); *v; v++)
    count++;
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(zib_find_format("elf32-shl-test"), &elf32_test_shl_vector);
  // A COFF program is still COFF, not ambiguous.
  zib_file *coff = zib_open_read(fixture("calls-be.coff").c_str(), nullptr);
  ASSERT_NE(coff, nullptr);
  ASSERT_TRUE(zib_identify_format(coff, zib_kind_object));
  EXPECT_STREQ(coff->vector->name, "coff-sh");
  zib_close_file(coff);
  // The qemu twin (an ELF file of the writer) is the container's.
  zib_file *twin = zib_open_read(fixture("calls-le.elf").c_str(), nullptr);
  ASSERT_NE(twin, nullptr);
  ASSERT_TRUE(zib_identify_format(twin, zib_kind_object));
  EXPECT_STREQ(twin->vector->name, "elf32-shl-test");
  EXPECT_NE(zib_find_section(twin, ".text"), nullptr);
  zib_close_file(twin);
}

TEST_P(Elf32ContainerTest, SectionsByNameWithTheirContentsAndFlags)
{
  fixkit_object object = assemble(GetParam());
  fixkit_elf_extras extras;
  // The numbers are ELF's own: type 1 is contents kept in the file, and flag 0x2 marks memory the
  // program occupies. .rodata has that flag without the write flag and so is loaded and read-only;
  // .debug_info lacks it and takes no memory.
  extras.sections.push_back({ ".debug_info", 1, 0, 0, { 1, 2, 3, 4, 5 }, 0 });
  extras.sections.push_back({ ".mdebug", 1, 0, 0, { 9, 8 }, 0 });
  extras.sections.push_back({ ".rodata", 1, 0x2, 0x3000, { 7, 7, 7, 7 }, 0 });
  opened f;
  ASSERT_NE(open(fixkit_write_elf(object, extras), &f), nullptr);
  ASSERT_TRUE(zib_identify_format(f.file, zib_kind_object));

  zib_section *text = zib_find_section(f.file, ".text");
  zib_section *data = zib_find_section(f.file, ".data");
  zib_section *bss = zib_find_section(f.file, ".bss");
  zib_section *info = zib_find_section(f.file, ".debug_info");
  zib_section *rodata = zib_find_section(f.file, ".rodata");
  ASSERT_TRUE(text && data && bss && info && rodata);
  EXPECT_EQ(text->flags & (ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_CODE),
            ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_CODE);
  EXPECT_EQ(text->vma, 0x1000u);
  EXPECT_EQ(data->flags & (ZIB_SEC_LOAD | ZIB_SEC_DATA), ZIB_SEC_LOAD | ZIB_SEC_DATA);
  // The masks name bits that must be clear as well as those that must be set: .bss takes memory
  // but is not loaded and has no contents.
  EXPECT_EQ(bss->flags & (ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS), ZIB_SEC_ALLOC);
  EXPECT_EQ(bss->size, 16u);
  EXPECT_EQ(info->flags & (ZIB_SEC_ALLOC | ZIB_SEC_DEBUGGING), ZIB_SEC_DEBUGGING);
  EXPECT_EQ(rodata->flags & (ZIB_SEC_LOAD | ZIB_SEC_READONLY), ZIB_SEC_LOAD | ZIB_SEC_READONLY);
  // The container's own tables are not sections.
  for (const char *hidden : { ".symtab", ".strtab", ".shstrtab" })
    EXPECT_EQ(zib_find_section(f.file, hidden), nullptr) << hidden;

  uint8_t bytes[5] = {};
  ASSERT_TRUE(zib_read_section_bytes(f.file, info, bytes, 0, 5));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 5), (std::vector<uint8_t>{ 1, 2, 3, 4, 5 }));
  uint8_t word[4] = {};
  ASSERT_TRUE(zib_read_section_bytes(f.file, data, word, 0, 4));
  // The long 5 is 00 00 00 05 in big-endian order and 05 00 00 00 in little-endian order, so the 5
  // is in the last or the first byte.
  EXPECT_EQ(GetParam() == FIXKIT_BIG ? word[3] : word[0], 5);
  // Reads stay inside the section.
  EXPECT_FALSE(zib_read_section_bytes(f.file, info, bytes, 3, 3));
}

TEST_P(Elf32ContainerTest, SymbolsCarryTheirSectionIndexAndSize)
{
  fixkit_object object = assemble(GetParam());
  fixkit_elf_extras extras;
  extras.explicit_symbols = true;
  // An index other than 0 is written as it stands, and 0 leaves the index to the section name.
  // With index 0 and no section name the symbol is undefined, as puts is.
  auto sym = [] (const char *name, uint32_t value, uint32_t size, fixkit_elf_bind bind,
                 fixkit_elf_type type, const char *section, uint16_t index) {
    fixkit_elf_symbol s;
    s.name = name;
    s.value = value;
    s.size = size;
    s.bind = bind;
    s.type = type;
    s.section = section;
    s.index = index;
    return s;
  };
  extras.symbols = {
    sym("prog.c", 0, 0, FIXKIT_ELF_LOCAL, FIXKIT_ELF_FILE, "", 0xfff1),
    sym("_start", 0x1000, 6, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_FUNC, ".text", 0),
    sym("helper", 0x1006, 2, FIXKIT_ELF_LOCAL, FIXKIT_ELF_FUNC, ".text", 0),
    sym("counter", 0, 4, FIXKIT_ELF_WEAK, FIXKIT_ELF_OBJECT, ".data", 0),
    sym("puts", 0, 0, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_FUNC, "", 0),
    sym("limit", 99, 0, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_NOTYPE, "", 0xfff1),
    sym("small", 0x40, 8, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_OBJECT, "", 0xff00),
    sym("code", 0x10, 0, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_FUNC, "", 0xff01),
    sym("more", 0x20, 0, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_OBJECT, "", 0xff02),
    sym("shared", 4, 12, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_OBJECT, "", 0xfff2),
  };
  const uint32_t data_vma = fixkit_find_section(object, ".data")->vma;
  // The address of .data is known only after assembly, so counter, entry 3 of the list, gets it
  // here. Its expected value is then 0, counted from the section start.
  extras.symbols[3].value = data_vma + 0;
  extras.dynamic_symbols = { sym("puts", 0x1234, 0, FIXKIT_ELF_GLOBAL, FIXKIT_ELF_FUNC, "", 0) };
  opened f;
  ASSERT_NE(open(fixkit_write_elf(object, extras), &f), nullptr);
  ASSERT_TRUE(zib_identify_format(f.file, zib_kind_object));
  EXPECT_EQ(f.file->symbol_count, 10u);

  long bound = f.file->vector->symtab_bound(f.file);
  // The bound is in bytes and covers the closing null pointer: ten symbols need eleven pointers.
  ASSERT_EQ(bound, long(11 * sizeof(zib_symbol *)));
  std::vector<zib_symbol *> symbols(11);
  ASSERT_EQ(f.file->vector->read_symtab(f.file, symbols.data()), 10);
  EXPECT_EQ(symbols[10], nullptr);

  struct expect { const char *name; const char *section; uint32_t value, flags, index, size; };
  // Values are offsets from the section, so helper at 0x1006 in .text at 0x1000 reads as 6. The
  // common symbol takes its size 12 as value instead of the 4 written in the file. The weak and
  // the undefined symbol do not carry the global flag. An index of 0 in a row means that the index
  // is not compared.
  const expect rows[] = {
    // Locals come first in the table.
    { "prog.c", "*ABS*", 0, ZIB_SYM_LOCAL | ZIB_SYM_FILE | ZIB_SYM_DEBUGGING, 0xfff1, 0 },
    { "helper", ".text", 6, ZIB_SYM_LOCAL | ZIB_SYM_FUNCTION, 0, 2 },
    { "_start", ".text", 0, ZIB_SYM_GLOBAL | ZIB_SYM_FUNCTION, 0, 6 },
    { "counter", ".data", 0, ZIB_SYM_WEAK | ZIB_SYM_OBJECT, 0, 4 },
    { "puts", "*UND*", 0, ZIB_SYM_FUNCTION, 0, 0 },
    { "limit", "*ABS*", 99, ZIB_SYM_GLOBAL, 0xfff1, 0 },
    { "small", "*ABS*", 0x40, ZIB_SYM_GLOBAL | ZIB_SYM_OBJECT, 0xff00, 8 },
    { "code", "*ABS*", 0x10, ZIB_SYM_GLOBAL | ZIB_SYM_FUNCTION, 0xff01, 0 },
    { "more", "*ABS*", 0x20, ZIB_SYM_GLOBAL | ZIB_SYM_OBJECT, 0xff02, 0 },
    { "shared", "*COM*", 12, ZIB_SYM_OBJECT, 0xfff2, 12 },
  };
  for (size_t i = 0; i < std::size(rows); i++) {
    const expect &r = rows[i];
    // The table holds pointers to plain symbols, which are part of a larger zib_elf_symbol. The
    // cast is right only for symbols read by these ELF vectors.
    const auto *s = reinterpret_cast<const zib_elf_symbol *>(symbols[i]);
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(s->symbol.name, r.name);
    EXPECT_STREQ(s->symbol.section->name, r.section);
    EXPECT_EQ(s->symbol.value, r.value);
    EXPECT_EQ(s->symbol.flags, r.flags);
    if (r.index) {
      EXPECT_EQ(s->section_index, r.index);
    }
    EXPECT_EQ(s->size, r.size);
  }

  ASSERT_EQ(f.file->vector->dynamic_symtab_bound(f.file), long(2 * sizeof(zib_symbol *)));
  zib_symbol *dynamic[2] = {};
  ASSERT_EQ(f.file->vector->read_dynamic_symtab(f.file, dynamic), 1);
  EXPECT_STREQ(dynamic[0]->name, "puts");
  EXPECT_EQ(dynamic[0]->section, &zib_und_section);
  EXPECT_EQ(dynamic[0]->value, 0x1234u);
  EXPECT_TRUE(dynamic[0]->flags & ZIB_SYM_DYNAMIC);
}

TEST_P(Elf32ContainerTest, FileWithoutDynamicTableSaysSo)
{
  opened f;
  ASSERT_NE(open(fixkit_write_elf(assemble(GetParam())), &f), nullptr);
  ASSERT_TRUE(zib_identify_format(f.file, zib_kind_object));
  // The bound is negative when there is no dynamic table, so a caller has to check its sign before
  // allocating by it.
  EXPECT_LT(f.file->vector->dynamic_symtab_bound(f.file), 0);
  // The labels make the ordinary table: locals first, then globals.
  std::vector<zib_symbol *> symbols(size_t(f.file->vector->symtab_bound(f.file)));
  // The four labels of the source are the whole table, without symbols for the sections. The
  // checks below expect .text labels to be functions and the .data label to be an object.
  ASSERT_EQ(f.file->vector->read_symtab(f.file, symbols.data()), 4);
  EXPECT_STREQ(symbols[0]->name, "helper");
  EXPECT_EQ(symbols[0]->flags, ZIB_SYM_LOCAL | ZIB_SYM_FUNCTION);
  EXPECT_STREQ(symbols[1]->name, "buffer");
  EXPECT_STREQ(symbols[1]->section->name, ".bss");
  EXPECT_STREQ(symbols[2]->name, "_start");
  EXPECT_STREQ(symbols[3]->name, "counter");
  EXPECT_EQ(symbols[3]->flags, ZIB_SYM_GLOBAL | ZIB_SYM_OBJECT);
}

// Damage one 32-bit field of a written file; identification or the symbol read fails
// with the library's error, and nothing reads outside the file.
TEST_P(Elf32ContainerTest, DamagedTablesAreRefused)
{
  const fixkit_endian e = GetParam();
  fixkit_object object = assemble(e);
  const std::vector<uint8_t> good = fixkit_write_elf(object);
  // Writes the value in the byte order of the file: the top byte, i 0, goes to at in a big-endian
  // file and to at + 3 in a little-endian one.
  auto put32 = [e] (std::vector<uint8_t> &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++)
      b[at + (e == FIXKIT_BIG ? i : 3 - i)] = uint8_t(v >> (24 - 8 * i));
  };
  auto put16 = [e] (std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at + (e == FIXKIT_BIG ? 0 : 1)] = uint8_t(v >> 8);
    b[at + (e == FIXKIT_BIG ? 1 : 0)] = uint8_t(v);
  };
  const size_t symtab = fixkit_elf_section_header(good, e, ".symtab");
  const size_t strtab = fixkit_elf_section_header(good, e, ".strtab");
  const size_t text = fixkit_elf_section_header(good, e, ".text");
  ASSERT_TRUE(symtab && strtab && text);
  // Offset 16 of a section header holds the file offset of its contents; 20 and 24, used below,
  // are the size and the linked section.
  const uint32_t symbols_at = fixkit_get32(good, symtab + 16, e);

  struct damage { const char *what; bool at_identify; zib_error_code code;
                  std::function<void (std::vector<uint8_t> &)> apply; };
  // Offsets 32, 46 and 50 lie in the ELF header: the place of the section headers, the size of
  // one, which should be 40, and the index of the names section. With a string offset of
  // 0xfffffff0, offset plus size passes 32 bits, so a bounds check must not let the sum wrap. The
  // last two rows add 16 to skip the empty first symbol, and 14 is the section index inside an
  // entry.
  const damage rows[] = {
    { "section headers past the end", true, zib_err_truncated,
      [&] (auto &b) { put32(b, 32, uint32_t(b.size()) - 8); } },
    { "names index beyond the count", true, zib_err_bad_value,
      [&] (auto &b) { put16(b, 50, 0x7fff); } },
    { "odd section header size", true, zib_err_bad_value, [&] (auto &b) { put16(b, 46, 36); } },
    { "section contents past the end", true, zib_err_truncated,
      [&] (auto &b) { put32(b, text + 20, 0x7ffffff0); } },
    { "symbol table past the end", true, zib_err_truncated,
      [&] (auto &b) { put32(b, symtab + 20, 0x10000000); } },
    { "symbol strings past the end", true, zib_err_truncated,
      [&] (auto &b) { put32(b, strtab + 16, 0xfffffff0); } },
    { "symbol table linked to no string table", true, zib_err_bad_value,
      [&] (auto &b) { put32(b, symtab + 24, 1); } },
    { "section name beyond the names", true, zib_err_bad_value,
      [&] (auto &b) { put32(b, text, 0x100000); } },
    { "symbol name beyond the strings", false, zib_err_bad_value,
      [&] (auto &b) { put32(b, symbols_at + 16, 0x100000); } },
    { "symbol section beyond the count", false, zib_err_bad_value,
      [&] (auto &b) { put16(b, symbols_at + 16 + 14, 0x2000); } },
  };
  for (const damage &d : rows) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    opened f;
    ASSERT_NE(open(bytes, &f), nullptr);
    bool identified = zib_identify_format(f.file, zib_kind_object);
    // Damage to the headers or tables must already stop identification. A bad name or section
    // index inside a symbol passes it, and only reading the symbols returns -1.
    if (d.at_identify) {
      EXPECT_FALSE(identified);
      EXPECT_EQ(zib_last_error(), d.code);
      continue;
    }
    ASSERT_TRUE(identified);
    std::vector<zib_symbol *> symbols(size_t(f.file->vector->symtab_bound(f.file)));
    EXPECT_EQ(f.file->vector->read_symtab(f.file, symbols.data()), -1);
    EXPECT_EQ(zib_last_error(), d.code);
  }
}

} // namespace
