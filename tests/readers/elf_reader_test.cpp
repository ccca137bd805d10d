// tests/readers/elf_reader_test.cpp: the ELF reader on files the fixture toolkit writes
// into the test-only ELF32 container: which symbols of the symbol tables become which
// minimal symbols (labels, the special section indexes, dynamic call stubs), the text
// offset of an added file, the per-file section records the stabs partial symtabs take
// their offsets from, with the four complaints, and the read error.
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

const char *const program_source =
  "        .text\n"
  "        .global main\n"
  "main:   mov #1,r4\n"
  "        rts\n"
  "        nop\n"
  "        nop\n"
  "        .data\n"
  "        .long 1,2,3,4\n"
  "        .bss\n"
  "        .space 32\n";

fixkit_elf_symbol sym (const char *name, uint32_t value, fixkit_elf_bind bind,
                       fixkit_elf_type type, const char *section, uint16_t index = 0,
                       uint32_t size = 0)
{
  fixkit_elf_symbol s;
  s.name = name;
  s.value = value;
  s.size = size;
  s.bind = bind;
  s.type = type;
  s.section = section;
  s.index = index;
  return s;
}

constexpr auto L = FIXKIT_ELF_LOCAL;
constexpr auto G = FIXKIT_ELF_GLOBAL;
constexpr auto W = FIXKIT_ELF_WEAK;

class ElfReaderTest : public InterpreterTest, public ::testing::WithParamInterface<fixkit_endian> {
protected:
  static void SetUpTestSuite () { elf32_test_formats_register(); }
  void SetUp () override
  {
    InterpreterTest::SetUp();
    fixkit_asm_options options;
    options.endian = GetParam();
    std::string errors;
    ASSERT_TRUE(fixkit_assemble(program_source, options, &object, &errors)) << errors;
    text = fixkit_find_section(object, ".text")->vma;
    data = fixkit_find_section(object, ".data")->vma;
    bss = fixkit_find_section(object, ".bss")->vma;
  }
  void TearDown () override
  {
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    InterpreterTest::TearDown();
  }
  std::string write (const fixkit_elf_extras &extras, const char *name = "prog.elf")
  {
    std::vector<uint8_t> bytes = fixkit_write_elf(object, extras);
    std::string path = write_file(name, "");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    return path;
  }
  objfile *load (const std::string &path, interpreter_output *out, uint64_t address = 0,
                 int main_flag = 1)
  {
    objfile *result = nullptr;
    *out = capture([&] { result = load_symbol_file(path.c_str(), 0, address, main_flag, 0, 0); });
    return result;
  }
  static const msymbol *find (objfile *o, const char *name)
  {
    for (int i = 0; i < o->msymbol_count; i++)
      if (o->msymbols[i].name && std::string(o->msymbols[i].name) == name)
        return &o->msymbols[i];
    return nullptr;
  }
  fixkit_object object;
  uint32_t text = 0, data = 0, bss = 0;
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, ElfReaderTest, ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE));

TEST_P(ElfReaderTest, SymbolTableGivesMinimalSymbolsByBindingAndSection)
{
  fixkit_elf_extras extras;
  extras.sections.push_back({ ".comment", 1, 0, 0, { 'x', 0 }, 0 });
  extras.explicit_symbols = true;
  extras.symbols = {
    sym("prog.c", 0, L, FIXKIT_ELF_FILE, "", 0xfff1),
    sym("main", text, G, FIXKIT_ELF_FUNC, ".text", 0, 6),
    sym("helper", text + 4, L, FIXKIT_ELF_FUNC, ".text", 0, 2),
    sym(".Llocal", text + 2, L, FIXKIT_ELF_NOTYPE, ".text"),
    sym(".Lglobal", text + 2, G, FIXKIT_ELF_NOTYPE, ".text"),
    sym("$Llocal", text + 2, L, FIXKIT_ELF_NOTYPE, ".text"),
    sym("$Lglobal", text + 2, G, FIXKIT_ELF_NOTYPE, ".text"),
    sym("weakling", text + 4, W, FIXKIT_ELF_FUNC, ".text"),
    sym("counter", data, G, FIXKIT_ELF_OBJECT, ".data", 0, 4),
    sym("tally", data + 4, L, FIXKIT_ELF_OBJECT, ".data"),
    sym("buffer", bss, G, FIXKIT_ELF_OBJECT, ".bss", 0, 16),
    sym("scratch", bss + 16, L, FIXKIT_ELF_OBJECT, ".bss"),
    sym("limit", 99, G, FIXKIT_ELF_NOTYPE, "", 0xfff1),
    sym("code_area", 0x10, G, FIXKIT_ELF_FUNC, "", 0xff01),
    sym(".code_dot", 0x10, G, FIXKIT_ELF_FUNC, "", 0xff01),
    sym("data_area", 0x20, G, FIXKIT_ELF_OBJECT, "", 0xff02),
    sym("small_area", 0x30, G, FIXKIT_ELF_OBJECT, "", 0xff00),
    sym("noted", 0, G, FIXKIT_ELF_OBJECT, ".comment"),
    sym("extern_fn", 0, G, FIXKIT_ELF_FUNC, ""),
  };
  // With ordinary symbols, the dynamic table gives only its call stubs.
  extras.dynamic_symbols = {
    sym("puts", 0x1200, G, FIXKIT_ELF_FUNC, ""),
    sym("dynamic_only", text, G, FIXKIT_ELF_FUNC, ".text"),
    sym("zero_stub", 0, G, FIXKIT_ELF_FUNC, ""),
  };
  interpreter_output out;
  objfile *o = load(write(extras), &out);
  ASSERT_NE(o, nullptr) << out.err;

  struct row { const char *name; msymbol_kind kind; uint64_t address; int section; uint64_t size; };
  const row rows[] = {
    { "main", MSYM_TEXT, text, 0, 6 },
    { "helper", MSYM_FILE_TEXT, text + 4, 0, 2 },
    { "$Lglobal", MSYM_TEXT, text + 2, 0, 0 },
    { "weakling", MSYM_UNKNOWN, text + 4, -1, 0 },
    { "counter", MSYM_DATA, data, 1, 4 },
    { "tally", MSYM_FILE_DATA, data + 4, 1, 0 },
    { "buffer", MSYM_BSS, bss, 2, 16 },
    { "scratch", MSYM_FILE_BSS, bss + 16, 2, 0 },
    { "limit", MSYM_ABS, 99, -1, 0 },
    { "code_area", MSYM_TEXT, 0x10, 0, 0 },
    { "data_area", MSYM_DATA, 0x20, 1, 0 },
    { "small_area", MSYM_BSS, 0x30, 2, 0 },
    { "puts", MSYM_TRAMPOLINE, 0x1200, -1, 0 },
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    const msymbol *m = find(o, r.name);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->kind, r.kind);
    EXPECT_EQ(m->address, r.address);
    EXPECT_EQ(m->section_index, r.section);
    EXPECT_EQ(m->info, r.size);
  }
  for (const char *absent : { ".Llocal", ".Lglobal", "$Llocal", ".code_dot", "noted",
                              "extern_fn", "prog.c", "dynamic_only", "zero_stub" })
    EXPECT_EQ(find(o, absent), nullptr) << absent;
}

TEST_P(ElfReaderTest, FileWithoutOrdinarySymbolsTakesTheWholeDynamicTable)
{
  fixkit_elf_extras extras;
  extras.explicit_symbols = true;   // and none
  extras.dynamic_symbols = {
    sym("exported", text, G, FIXKIT_ELF_FUNC, ".text", 0, 6),
    sym("shared_data", data, G, FIXKIT_ELF_OBJECT, ".data"),
    sym("puts", 0x1200, G, FIXKIT_ELF_FUNC, ""),
  };
  interpreter_output out;
  objfile *o = load(write(extras), &out);
  ASSERT_NE(o, nullptr) << out.err;
  ASSERT_NE(find(o, "exported"), nullptr);
  EXPECT_EQ(find(o, "exported")->kind, MSYM_TEXT);
  ASSERT_NE(find(o, "shared_data"), nullptr);
  EXPECT_EQ(find(o, "shared_data")->kind, MSYM_DATA);
  ASSERT_NE(find(o, "puts"), nullptr);
  EXPECT_EQ(find(o, "puts")->kind, MSYM_TRAMPOLINE);
}

// An added file moves by the text offset: every symbol of a section once, the special
// text, data and small-common indexes once as well, absolute symbols never.
TEST_P(ElfReaderTest, TextOffsetIsAddedOnceAndNeverToAbsoluteSymbols)
{
  fixkit_elf_extras extras;
  extras.explicit_symbols = true;
  extras.symbols = {
    sym("main", text, G, FIXKIT_ELF_FUNC, ".text"),
    sym("counter", data, G, FIXKIT_ELF_OBJECT, ".data"),
    sym("limit", 99, G, FIXKIT_ELF_NOTYPE, "", 0xfff1),
    sym("code_area", 0x10, G, FIXKIT_ELF_FUNC, "", 0xff01),
    sym("data_area", 0x20, G, FIXKIT_ELF_OBJECT, "", 0xff02),
    sym("small_area", 0x30, G, FIXKIT_ELF_OBJECT, "", 0xff00),
  };
  interpreter_output out;
  objfile *o = load(write(extras), &out, 0x40000, 0);
  ASSERT_NE(o, nullptr) << out.err;
  ASSERT_NE(find(o, "main"), nullptr);
  const uint64_t offset = find(o, "main")->address - text;
  ASSERT_NE(offset, 0u);
  EXPECT_EQ(find(o, "counter")->address, data + offset);
  EXPECT_EQ(find(o, "limit")->address, 99u);
  EXPECT_EQ(find(o, "code_area")->address, 0x10 + offset);
  EXPECT_EQ(find(o, "data_area")->address, 0x20 + offset);
  EXPECT_EQ(find(o, "small_area")->address, 0x30 + offset);
}

// One stabs unit per name, each with a function so that its partial symtab is kept.
fixkit_stab_unit unit (const std::string &name, uint32_t address)
{
  fixkit_stab_unit u;
  u.name = name;
  u.entries.push_back({ name, 0x64, 0, 0, address });             // N_SO
  u.entries.push_back({ "f:F1", 0x24, 0, 0, address });           // N_FUN
  u.entries.push_back({ "", 0x64, 0, 0, address + 2 });           // N_SO end
  return u;
}

TEST_P(ElfReaderTest, StabsPartialSymtabsTakeTheirFilesSectionRecords)
{
  // Two files named x.c (in two directories), then y.c; "Ddata.data" before any file
  // symbol makes a record without a name; x.c's first record has its data entry twice.
  object.stab_units = { unit("one/x.c", text), unit("two/x.c", text + 2), unit("three/x.c", text + 4),
                        unit("y.c", text + 6), unit("z.c", text + 6) };
  fixkit_elf_extras extras;
  extras.explicit_symbols = true;
  extras.symbols = {
    sym("Ddata.data", data + 12, L, FIXKIT_ELF_NOTYPE, ".data"),
    sym("x.c", 0, L, FIXKIT_ELF_FILE, "", 0xfff1),
    sym("Ddata.data", data, L, FIXKIT_ELF_NOTYPE, ".data"),
    sym("Bbss.bss", bss, L, FIXKIT_ELF_NOTYPE, ".bss"),
    sym("Drodata.rodata", data + 8, L, FIXKIT_ELF_NOTYPE, ".data"),
    sym("Ddata.data", data, L, FIXKIT_ELF_NOTYPE, ".data"),
    sym("x.c", 0, L, FIXKIT_ELF_FILE, "", 0xfff1),
    sym("Ddata.data", data + 4, L, FIXKIT_ELF_NOTYPE, ".data"),
    sym("Bbss.bss", bss + 8, L, FIXKIT_ELF_NOTYPE, ".bss"),
    sym("y.c", 0, L, FIXKIT_ELF_FILE, "", 0xfff1),
    sym("Bbss.bss", bss + 16, L, FIXKIT_ELF_NOTYPE, ".bss"),
    sym("main", text, G, FIXKIT_ELF_FUNC, ".text"),
  };
  complaint_limit = 100;
  interpreter_output out;
  objfile *o = load(write(extras), &out);
  ASSERT_NE(o, nullptr) << out.err;
  for (const char *text : { "elf/stab section information Ddata.data without a preceding file symbol",
                            "duplicated elf/stab section information for x.c",
                            "elf/stab section information questionable for x.c",
                            "elf/stab section information missing for z.c" })
    EXPECT_NE(out.out.find(text), std::string::npos) << text << "\n" << out.out;
  // The records are not minimal symbols.
  EXPECT_EQ(find(o, "Ddata.data"), nullptr);
  EXPECT_EQ(find(o, "Bbss.bss"), nullptr);

  struct row { const char *file; uint64_t data, bss, rodata; bool own; };
  const row rows[] = {
    { "one/x.c", data, bss, data + 8, true },
    { "two/x.c", data + 4, bss + 8, 0, true },
    { "three/x.c", data + 4, bss + 8, 0, true },    // the last x.c record, reused
    { "y.c", 0, bss + 16, 0, true },
    { "z.c", 0, 0, 0, false },                      // no record: the file's offsets
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.file);
    psymtab *p = nullptr;
    for (psymtab *q = o->psymtabs; q; q = q->next)
      if (std::string(q->file_name) == r.file)
        p = q;
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->offsets, nullptr);
    if (!r.own) {
      EXPECT_EQ(p->offsets->offsets[1], 0u);
      continue;
    }
    EXPECT_EQ(p->offsets->offsets[0], 0u);
    EXPECT_EQ(p->offsets->offsets[1], r.data);
    EXPECT_EQ(p->offsets->offsets[2], r.bss);
    EXPECT_EQ(p->offsets->offsets[3], r.rodata);
  }
}

TEST_P(ElfReaderTest, UnreadableSymbolTableIsAnErrorAndLeavesNoObjfile)
{
  fixkit_elf_extras extras;
  std::vector<uint8_t> bytes = fixkit_write_elf(object, extras);
  const fixkit_endian e = GetParam();
  size_t symtab = fixkit_elf_section_header(bytes, e, ".symtab");
  ASSERT_NE(symtab, 0u);
  // The first real symbol's name points far past the strings.
  uint32_t at = fixkit_get32(bytes, symtab + 16, e) + 16;
  for (int i = 0; i < 4; i++)
    bytes[at + i] = 0x7f;
  std::string path = write_file("bad.elf", "");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                               std::streamsize(bytes.size()));
  interpreter_output out;
  EXPECT_EQ(load(path, &out), nullptr);
  EXPECT_TRUE(out.unwound);
  EXPECT_NE(out.err.find("Can't read symbols from " + path + ": Bad value"), std::string::npos)
    << out.err;
  EXPECT_EQ(objfile_list, nullptr);
}

// The types twin's stabs come through the ELF reader.  Its unit has strings continued
// in a next entry: the expansion counts those entries in the unit's range, so the unit's
// symtab is the one the expansion returns (it used to read past the range into the
// closing N_SO and hand back nothing).
TEST_P(ElfReaderTest, StabsOfTheTypesTwinExpandIntoTheUnitsSymtab)
{
  interpreter_output out;
  const std::string path = std::string(VORN_FIXTURE_DIR) + "/types-"
                           + (GetParam() == FIXKIT_BIG ? "be" : "le") + ".elf";
  objfile *o = load(path, &out);
  ASSERT_NE(o, nullptr) << out.err;
  psymtab *unit = nullptr;
  for (psymtab *p = o->psymtabs; p; p = p->next)
    if (std::string(p->file_name) == "types.c")
      unit = p;
  ASSERT_NE(unit, nullptr);
  symtab *s = expand_psymtab(unit);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->file_name, "types.c");
  for (const char *name : { "walk", "main", "nodes", "shade" })
    EXPECT_NE(block_find_symbol(s->blocks->blocks[GLOBAL_BLOCK], name, NAMESPACE_VARIABLE), nullptr)
      << name;
  EXPECT_NE(block_find_symbol(s->blocks->blocks[1], "calls", NAMESPACE_VARIABLE), nullptr);
  // The ELF symbols are there too, the ".L" labels of the code left out.
  EXPECT_NE(find(o, "walk"), nullptr);
  EXPECT_EQ(find(o, ".LTend"), nullptr);
}

} // namespace
