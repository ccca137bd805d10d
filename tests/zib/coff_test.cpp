// SH COFF: recognition, sections, relocations, symbols, line numbers and the writer, with
// files made by the fixture toolkit (which does not use the library) and through zibtool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/fixture_kit.h"
#include "zib/test_util.h"
#include "zib/zib.h"

namespace {
// googletest builds a new fixture object for every test, so each one works in its own temp_dir and
// may reuse plain file names such as "out.coff". State kept outside the object is reset in SetUp.
struct ZibCoff : testing::Test {
  temp_dir dir;
  // Two things could leak into a test from outside it: an environment variable inherited from the
  // shell and the error recorded by an earlier test in the same process. Clearing the error means
  // that a later zib_last_error() reflects calls made by this test.
  void SetUp () override { unsetenv("KIVUTARGET"); zib_record_error(zib_ok); }
};

// Opens and identifies an object, failing the test when that does not work.
zib_file *open_object (const std::string &path, const char *format = nullptr)
{
  // A null format leaves the choice to identification; a name makes that format the starting
  // point.
  zib_file *file = zib_open_read(path.c_str(), format);
  // EXPECT is used because googletest's ASSERT macros contain a bare return and do not compile in
  // a function that returns a value. Callers therefore test the result for null themselves before
  // they use it.
  EXPECT_NE(file, nullptr) << path;
  if (file && !zib_identify_format(file, zib_kind_object)) {
    ADD_FAILURE() << path << ": " << zib_error_text(zib_last_error());
    // A file that was opened but not identified is closed here, since the caller receives null and
    // has nothing left to close.
    zib_close_file(file);
    return nullptr;
  }
  return file;
}

// Returns the symbols without a closing null pointer, so size() is the symbol count. Calls that
// take the table itself, such as zib_find_line and zib_read_relocs, get it after the test has
// pushed a nullptr. The pointers refer to the open file's symbols and must not be used after it is
// closed.
std::vector<zib_symbol *> symbols_of (zib_file *file)
{
  long bound = zib_symtab_bound(file);
  EXPECT_GE(bound, 0);
  // The bound is in bytes, hence the division; with 8-byte pointers a bound of 80 gives 10 slots
  // and one spare. A negative bound has already failed the test above and is taken as 0 so that it
  // cannot turn into a huge size_t.
  std::vector<zib_symbol *> symbols(size_t(bound < 0 ? 0 : bound) / sizeof(zib_symbol *) + 1);
  long count = zib_read_symtab(file, symbols.data());
  EXPECT_GE(count, 0);
  // Cuts off the spare slots, and a failed read (-1) leaves an empty vector instead of
  // uninitialised entries.
  symbols.resize(size_t(count < 0 ? 0 : count));
  return symbols;
}

// Returns the first exact match in table order, or null when there is none, which callers check
// before they follow the pointer.
zib_symbol *find_symbol (const std::vector<zib_symbol *> &symbols, const char *name)
{
  for (zib_symbol *s : symbols)
    if (strcmp(s->name, name) == 0)
      return s;
  return nullptr;
}

// A section placed at "vma" holding "bytes" zero bytes.
fixkit_section placed_section (const char *name, fixkit_section_kind kind, uint32_t type_word,
                               uint32_t vma, size_t bytes)
{
  fixkit_section s;
  s.name = name;
  s.kind = kind;
  s.type_word = type_word;
  s.vma = s.lma = vma;
  // Contents and size come from the same count and so agree. A section that occupies memory but
  // has no bytes in the file cannot be made this way; the flags test builds its own for that
  // reason.
  s.data.assign(bytes, 0);
  s.size = uint32_t(bytes);
  // Says that the vma above was set on purpose, so an address of 0 counts as a real placement as
  // well.
  s.vma_given = true;
  return s;
}

// A symbol of storage class "storage_class" ("section" counts from 1; 0 undefined or
// common, -1 absolute, -2 debugging).
fixkit_coff_symbol coff_symbol (const char *name, uint32_t value, int16_t section,
                                uint8_t storage_class)
{
  fixkit_coff_symbol s;
  s.name = name;
  s.value = value;
  s.section = section;
  s.storage_class = storage_class;
  return s;
}

// A ".file"-class debugging symbol whose auxiliary entry names "file_name".
fixkit_coff_symbol file_symbol (const char *name, const char *file_name)
{
  fixkit_coff_symbol s = coff_symbol(name, 0, -2, 103);
  // The auxiliary entry takes up a symbol index of its own. With this symbol at index 0, index 1
  // is the auxiliary entry and the next symbol has index 2, which the relocation test depends on.
  s.aux.resize(1);
  s.aux[0].form = FIXKIT_AUX_FILE;
  s.aux[0].file_name = file_name;
  return s;
}

// Writes the object "bytes" to "path" and checks that it reads back as one symbol called
// "name".
void expect_one_symbol_named (const std::string &path, const std::vector<uint8_t> &bytes,
                              const char *name)
{
  write_file(path, bytes);
  zib_file *file = open_object(path);
  // A failed ASSERT leaves only this helper, not the test that called it, so the calling tests
  // make this their last step.
  ASSERT_NE(file, nullptr);
  // The expected name is the one the library reports. For a ".file" symbol that is the name in the
  // auxiliary entry, not ".file".
  std::vector<zib_symbol *> symbols = symbols_of(file);
  ASSERT_EQ(symbols.size(), 1u);
  EXPECT_STREQ(symbols[0]->name, name);
  EXPECT_TRUE(zib_close_file(file));
}

// A small linked program: two functions with COFF line numbers, a global in .data.
const char *const lines_program = R"(
        .file   "prog.c"
        .text
        .global _start
_start: nop
        nop
        .global _first
        .def    _first
        .val    _first
        .scl    2
        .type   0x24
        .size   .Lfirst_end-_first
        .endef
_first:
        .def    .bf
        .scl    101
        .line   20
        .endef
        .ln     1
        nop
        nop
        .ln     3
        nop
        nop
        .def    .ef
        .scl    101
        .line   4
        .endef
.Lfirst_end:
        .global _second
        .def    _second
        .val    _second
        .scl    2
        .type   0x24
        .size   .Lsecond_end-_second
        .endef
_second:
        .def    .bf
        .scl    101
        .line   40
        .endef
        .ln     1
        nop
        .ln     2
        rts
        nop
        .def    .ef
        .scl    101
        .line   3
        .endef
.Lsecond_end:
        nop
        .data
        .global _counter_with_long_name
_counter_with_long_name: .long 7
        .long 8
        .long 9
        .long 10
)";
}

// ============================================================================================
// Recognition
// ============================================================================================

TEST_F(ZibCoff, ByteOrderDecidesTheFormatAndANamedMismatchIsAmbiguous)
{
  std::string be = dir.file("be.coff"), le = dir.file("le.coff");
  assemble_coff(be, lines_program, false, false);
  assemble_coff(le, lines_program, true, false);
  // Without a format name the byte order settles the choice between the two plain formats, and the
  // "small" variants are not reported. Naming a variant of the right byte order selects it. Naming
  // one of the wrong byte order gives status 1 and lists both little-endian formats, because both
  // fit equally well and neither was asked for.
  static const struct {
    std::string path;
    const char *format;
    int status;
    const char *out, *err;
  } cases[] = {
    { be, nullptr, 0, "be.coff: coff-sh\n", "" },
    { le, nullptr, 0, "le.coff: coff-shl\n", "" },
    { le, "coff-shl", 0, "le.coff: coff-shl\n", "" },
    { be, "coff-sh-small", 0, "be.coff: coff-sh-small\n", "" },
    { le, "coff-sh", 1, "",
      "le.coff: File format is ambiguous\nle.coff: Matching formats: coff-shl coff-shl-small\n" },
  };
  for (const auto &c : cases) {
    std::vector<std::string> args { "identify", c.path };
    if (c.format)
      args.push_back(c.format);
    tool_result r = run_zibtool(args);
    // Turns full paths into bare file names, because the temporary directory differs from run to
    // run. The loop removes every occurrence, since the ambiguous case prints the path on two
    // lines; the extra 1 takes the slash too.
    auto strip = [&] (std::string text) {
      for (size_t at; (at = text.find(dir.path + "/")) != std::string::npos;)
        text.erase(at, dir.path.size() + 1);
      return text;
    };
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(strip(r.out), c.out);
    EXPECT_EQ(strip(r.err), c.err);
  }
}

// Each candidate of an identification starts from the file as it was: a failed one leaves
// no sections behind.
TEST_F(ZibCoff, AnAmbiguousIdentificationLeavesTheFileAsItWas)
{
  std::string le = dir.file("le.coff");
  assemble_coff(le, lines_program, true, false);
  zib_file *file = zib_open_read(le.c_str(), "coff-sh");
  ASSERT_NE(file, nullptr);
  // Naming the big-endian format for a little-endian file is what makes two candidates match. Each
  // of them builds up sections and format data while it is being tried.
  EXPECT_FALSE(zib_identify_format(file, zib_kind_object));
  EXPECT_EQ(zib_last_error(), zib_err_ambiguous);
  // The record must look as if nothing had been tried: no section list, a count of 0, no private
  // data, and the vector back at the one named when the file was opened. A leftover from either
  // candidate would show up in one of these four fields.
  EXPECT_EQ(file->sections, nullptr);
  EXPECT_EQ(file->section_count, 0u);
  EXPECT_EQ(file->format_data, nullptr);
  EXPECT_EQ(file->vector, &zib_coff_sh_vector);
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibCoff, DamagedHeadersAreOtherFormatsOrTruncatedFiles)
{
  // Where the damage lies decides the error. Without a complete header or a known magic number the
  // file could be anything, so it is "not recognized". Once the header has been accepted, a
  // section table that does not fit in the file means that the file is truncated.
  static const struct { const char *fixture_name; const char *error; } cases[] = {
    { "bad-truncate-header-be.coff", "File format not recognized" },
    { "bad-wrong-magic-le.coff", "File format not recognized" },
    { "bad-truncate-sections-be.coff", "File truncated" },
    { "bad-huge-section-count-le.coff", "File truncated" },
  };
  for (const auto &c : cases) {
    tool_result r = run_zibtool({ "identify", fixture(c.fixture_name) });
    EXPECT_EQ(r.status, 1) << c.fixture_name;
    // The tool puts the file name in front of the message, so the text is searched for and not
    // compared whole.
    EXPECT_NE(r.err.find(c.error), std::string::npos) << c.fixture_name << ": " << r.err;
  }
}

// An optional header longer than 28 bytes is read as 28 and the rest skipped.
TEST_F(ZibCoff, LongOptionalHeaderIsReadAs28BytesAndTheRestSkipped)
{
  byte_builder b;
  // The file header takes 20 bytes and announces an optional header of 40. The section table
  // therefore starts at 60 and the contents at 60 + 40 = 100, the value written into the section
  // header as 20 + 40 + 40.
  b.u16(0x0500).u16(1).u32(0).u32(0).u32(0).u16(40).u16(0x2 | 0x1 | 0x4 | 0x8);
  b.u16(0).u16(0).u32(4).u32(0).u32(0).u32(0x1234).u32(0x1000).u32(0);   // 28 bytes
  b.u32(0xdeadbeef).u32(0xdeadbeef).u32(0xdeadbeef);                     // 12 more
  // A reader that went on right after the 28 bytes it knows would take offset 48 for the section
  // table and find the 0xdeadbeef filler there. Finding ".text" at 0x1000 below proves that it
  // skipped by the announced length.
  b.text(".text", 8).u32(0x1000).u32(0x1000).u32(4).u32(20 + 40 + 40).u32(0).u32(0);
  b.u16(0).u16(0).u32(0x20);
  b.u32(0x0009000b);
  std::string path = dir.file("longopt.coff");
  write_file(path, b.bytes);
  zib_file *file = open_object(path);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->start_address, 0x1234u);
  zib_section *text = zib_find_section(file, ".text");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->vma, 0x1000u);
  uint8_t bytes[4];
  ASSERT_TRUE(zib_read_section_bytes(file, text, bytes, 0, 4));
  EXPECT_EQ(zib_fetch_be32(bytes), 0x0009000bu);
  // The header flags hold 0x2, executable, and 0x1, which in COFF means that relocations were
  // stripped. The first must appear as ZIB_EXEC_P, and the second must keep ZIB_HAS_RELOC off.
  EXPECT_EQ(file->file_flags & (ZIB_EXEC_P | ZIB_HAS_RELOC), ZIB_EXEC_P);
  EXPECT_STREQ(zib_file_arch_name(file), "sh");
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// Sections
// ============================================================================================

TEST_F(ZibCoff, SectionLinesShowTheFlagsOfEachSectionType)
{
  fixkit_object object;
  object.executable = false;
  // Bit 0x80 of the type word marks a section without contents. Such a section gets a size of 32
  // and an empty data vector whatever "bytes" says, which is why ".bss" is added with 0 and still
  // spans 0x6000 to 0x6020.
  auto add = [&] (const char *name, uint32_t type, uint32_t vma, size_t bytes) {
    fixkit_section s;
    s.name = name;
    s.kind = (type & 0x80) ? FIXKIT_SECTION_BSS : FIXKIT_SECTION_DATA;
    s.type_word = type;
    s.vma = s.lma = vma;
    s.data.assign(bytes, 0x11);
    s.size = uint32_t((type & 0x80) ? 32 : bytes);
    if (type & 0x80)
      s.data.clear();
    s.vma_given = true;
    object.sections.push_back(s);
  };
  add(".text", 0x20, 0x1000, 16);
  add("rodata", 0x8020 | 0x2, 0x2000, 8);   // literal text: READONLY, no-load ignored
  add(".stab", 0, 0, 12);                    // type 0: named ".stab", not loaded
  add("abcdefgh", 0x40, 0x3000, 4);          // eight characters, no NUL in the file
  add("shlib", 0x22, 0x4000, 4);
  add("shdata", 0x42, 0x5000, 4);
  add("pad", 0x8, 0, 4);
  add("comment", 0x200, 0, 4);
  add(".bss", 0x80, 0x6000, 0);
  // Has the same type word as ".stab" but ends up ALLOC LOAD. For type 0 the flags depend on the
  // name, and this row guards the default.
  add("other", 0, 0x7000, 4);
  std::string path = dir.file("flags.coff");
  write_coff_object(path, object);
  tool_result r = run_zibtool({ "sections", path });
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::vector<std::string> got;
  // Section lines carry a file position that this test does not care about. The 22 characters
  // after the indent are the range, as in "0x00001000->0x00001010", and the text from the colon on
  // holds the name and flags. The heading line is indented too but has no " at ", so it is kept
  // whole.
  while (std::getline(lines, line))
    got.push_back(line.substr(0, 4) == "    " && line.find(" at ") != std::string::npos
                    ? line.substr(4, 22) + line.substr(line.find(':'))
                    : line);
  // Shared-library sections keep CODE or DATA but lose ALLOC and LOAD in favour of NEVER_LOAD. The
  // rows follow the order in which the sections were added, so the comparison checks the order as
  // well as the flags.
  std::vector<std::string> expected {
    "Exec file:",
    "    `" + path + "', file type coff-sh.",
    "0x00001000->0x00001010: .text ALLOC LOAD CODE HAS_CONTENTS",
    "0x00002000->0x00002008: rodata ALLOC LOAD READONLY HAS_CONTENTS",
    "0x00000000->0x0000000c: .stab HAS_CONTENTS",
    "0x00003000->0x00003004: abcdefgh ALLOC LOAD DATA HAS_CONTENTS",
    "0x00004000->0x00004004: shlib CODE HAS_CONTENTS NEVER_LOAD COFF_SHARED_LIBRARY",
    "0x00005000->0x00005004: shdata DATA HAS_CONTENTS NEVER_LOAD COFF_SHARED_LIBRARY",
    "0x00000000->0x00000004: pad HAS_CONTENTS",
    "0x00000000->0x00000004: comment HAS_CONTENTS",
    "0x00006000->0x00006020: .bss ALLOC",
    "0x00007000->0x00007004: other ALLOC LOAD HAS_CONTENTS",
  };
  EXPECT_EQ(got, expected);
}

// The value is a power of two: 4 means 16 bytes, 2 means 4 bytes and 0 means no alignment. The
// vector gives the default, 4 for the plain formats and 2 for the small ones, and some names
// override it: ".stabstr" has 0 in both kinds.
TEST_F(ZibCoff, NewSectionsGetTheAlignmentOfTheirNameAndVector)
{
  static const struct { const char *format, *name; unsigned power; } cases[] = {
    { "coff-sh", ".text", 4 }, { "coff-sh", ".ctors", 2 }, { "coff-sh", ".dtors", 2 },
    { "coff-sh", ".stab", 2 }, { "coff-sh", ".stabstr", 0 }, { "coff-shl", ".data", 4 },
    { "coff-sh-small", ".text", 2 }, { "coff-shl-small", ".stabstr", 0 },
  };
  for (const auto &c : cases) {
    // All rows can share one path because each file is dropped with zib_close_without_writing
    // before the next is opened.
    zib_file *file = zib_open_write(dir.file("align").c_str(), c.format);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
    zib_section *s = zib_create_section(file, c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->alignment_power, c.power) << c.format << " " << c.name;
    EXPECT_TRUE(zib_close_without_writing(file));
  }
}

// ============================================================================================
// Symbols
// ============================================================================================

TEST_F(ZibCoff, SymbolsOfEveryStorageKindAndAnUnknownClassWarns)
{
  fixkit_object object;
  object.executable = false;
  // The section starts at 0x100, so the values read back are smaller than those put in: _global at
  // 0x108 must come back as 8. A section at 0 would hide a missing subtraction.
  object.sections.push_back(placed_section(".text", FIXKIT_SECTION_CODE, 0x20, 0x100, 16));
  auto sym = [&] (const char *name, uint32_t value, int16_t section, uint8_t cls) {
    object.symbols.push_back(coff_symbol(name, value, section, cls));
  };
  // Section 0 with class 2 covers two cases that differ in the value. A nonzero value makes a
  // common symbol and is its size, here 16; a value of 0 makes the symbol undefined.
  sym("_common", 16, 0, 2);
  sym("_undef", 0, 0, 2);
  sym("_abs", 5, -1, 2);
  sym("_global", 0x108, 1, 2);
  sym("_local", 0x104, 1, 3);
  sym("_dbg", 9, -2, 3);
  // Eight characters fill the name field of the entry with no room for a terminator, while the
  // longer name on the next line has to come from the string table.
  sym("abcdefgh", 0x10c, 1, 2);
  sym("a_name_longer_than_eight", 0x100, 1, 2);
  // Class 5 is not one the reader knows. The symbol is still returned, as a debugging symbol in
  // the absolute section, and reading goes on with a warning.
  sym("odd", 3, -1, 5);
  std::string path = dir.file("syms.coff");
  write_coff_object(path, object);

  zib_file *file = open_object(path);
  ASSERT_NE(file, nullptr);
  std::vector<zib_symbol *> symbols;
  // The warning appears while the symbols are read, so the read runs inside stderr_of. Comparing
  // the whole text also proves that none of the other eight symbols warns.
  std::string warnings = stderr_of([&] { symbols = symbols_of(file); });
  EXPECT_EQ(warnings, "ZIB: " + path + ": Unrecognized storage class 5 for *ABS* symbol `odd'\n");
  ASSERT_EQ(symbols.size(), 9u);
  // Common and undefined symbols have flags of 0: their section alone says what they are. The
  // letter follows the section and the binding, as with 'T' for a global and 't' for a local
  // symbol in .text.
  static const struct {
    const char *name;
    zib_section *section;   // null: the file's .text
    uint32_t value, flags;
    char letter;
  } cases[] = {
    { "_common", &zib_com_section, 16, 0, 'C' },
    { "_undef", &zib_und_section, 0, 0, 'U' },
    { "_abs", &zib_abs_section, 5, ZIB_SYM_GLOBAL, 'A' },
    { "_global", nullptr, 8, ZIB_SYM_GLOBAL, 'T' },
    { "_local", nullptr, 4, ZIB_SYM_LOCAL, 't' },
    { "_dbg", &zib_abs_section, 9, ZIB_SYM_DEBUGGING, '?' },
    { "abcdefgh", nullptr, 0xc, ZIB_SYM_GLOBAL, 'T' },
    { "a_name_longer_than_eight", nullptr, 0, ZIB_SYM_GLOBAL, 'T' },
    { "odd", &zib_abs_section, 3, ZIB_SYM_DEBUGGING, '?' },
  };
  zib_section *text_section = zib_find_section(file, ".text");
  for (const auto &c : cases) {
    zib_symbol *s = find_symbol(symbols, c.name);
    ASSERT_NE(s, nullptr) << c.name;
    // Null in the table stands for the .text of this file, whose address is not known when the
    // static table is set up. The other sections are single objects of the library and can be
    // compared by address.
    EXPECT_EQ(s->section, c.section ? c.section : text_section) << c.name;
    EXPECT_EQ(s->value, c.value) << c.name;
    EXPECT_EQ(s->flags, c.flags) << c.name;
    EXPECT_EQ(zib_symbol_class_letter(s), c.letter) << c.name;
  }
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibCoff, SymbolDumpsShowEntriesAuxiliaryEntriesAndLines)
{
  tool_result r = run_zibtool({ "symbols", fixture("coffdebug-be.coff") });
  ASSERT_EQ(r.status, 0) << r.err;
  // The pieces are searched for one by one, so the test does not depend on the rest of the dump.
  // Between them they cover file, structure tag, function, .bf, argument and section entries, each
  // with the form its auxiliary entry takes.
  for (const char *expected : {
         "? [  0](sec -2)(fl 0x00)(ty   0)(scl 103) (nx 1) 0x0000001d coffdebug.c\nFile \n",
         "(scl  10) (nx 1) 0x00000000 point\nAUX lnno 0 size 0x8 tagndx 0 endndx 8\n",
         "(ty  24)(scl   2) (nx 1) 0x0000103c _distance\nAUX lnno 0 size 0x0 tagndx 0 endndx 23"
         "\n_distance :\n   1 : 0x103c\n",
         "(scl 101) (nx 1) 0x0000103c .bf\nAUX lnno 13 size 0x0 tagndx 0\n",
         "(scl   9) (nx 1) 0x00000000 p\nAUX lnno 0 size 0x8 tagndx 2\n",
         "0x000010b0 _a_rather_long_global_name\n",
         "(scl   3) (nx 1) 0x00001000 .text\nAUX scnlen 0xac nreloc 0 nlnno 17",
       })
    EXPECT_NE(r.out.find(expected), std::string::npos) << expected;
  // The generic line of a symbol without a native entry, and the short forms.
  zib_file *file = zib_open_write(dir.file("w.coff").c_str(), "coff-sh");
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  zib_section *text = zib_create_section(file, ".text");
  // Starts zeroed and is filled in by hand. The symbol was not read from a COFF file, so the dump
  // has no native entry to print and must manage with the generic fields.
  zib_symbol plain {};
  plain.name = "_plain";
  plain.section = text;
  plain.value = 4;
  plain.flags = ZIB_SYM_GLOBAL;
  char *out = nullptr;
  size_t length = 0;
  // The stream writes to a growing buffer, and "out" and "length" are valid only after a flush or
  // close. The fclose has to come before the comparison, and the buffer is then released with
  // free.
  FILE *stream = open_memstream(&out, &length);
  // The last argument picks the form: 2 gives the full line with value, flags, section and name, 1
  // the short "coff" line, and 0 the name alone. The bars written in between show where each form
  // ends.
  zib_coff_dump_symbol(file, stream, &plain, 2);
  fputc('|', stream);
  zib_coff_dump_symbol(file, stream, text->section_symbol, 1);
  fputc('|', stream);
  zib_coff_dump_symbol(file, stream, &plain, 0);
  fclose(stream);
  EXPECT_EQ(std::string(out, length), "00000004 g       .text g   _plain|coff n  |_plain");
  free(out);
  EXPECT_TRUE(zib_close_without_writing(file));
}

// Names and offsets from the file are checked against the tables they point into.
TEST_F(ZibCoff, DamagedSymbolTablesAreRefusedOrGiveEmptyNames)
{
  // A long name's offset beyond the string table gives the empty name.
  zib_file *file = open_object(fixture("bad-string-offset-range-be.coff"));
  ASSERT_NE(file, nullptr);
  std::vector<zib_symbol *> symbols = symbols_of(file);
  // Exactly one name is damaged in this fixture. A count of 1 shows that the bad offset costs that
  // symbol its name and that the other symbols keep theirs.
  unsigned empty = 0;
  for (zib_symbol *s : symbols)
    empty += s->name[0] == 0;
  EXPECT_EQ(empty, 1u);
  EXPECT_TRUE(zib_close_file(file));

  // An empty message is found in every string, so the last two rows check the error text alone.
  // For the first row the detail is looked for in the captured stderr, and the general text in
  // what the tool reported.
  static const struct { const char *fixture_name, *message, *error; } cases[] = {
    { "bad-string-table-size-be.coff", "bad string table size 2", "Bad value" },
    { "bad-huge-symbol-count-le.coff", "", "File truncated" },
    { "bad-truncate-symbols-be.coff", "", "File truncated" },
  };
  for (const auto &c : cases) {
    std::string err;
    tool_result r;
    err = stderr_of([&] { r = run_zibtool({ "symbols", fixture(c.fixture_name) }); });
    EXPECT_EQ(r.status, 1) << c.fixture_name;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  }
}

// The name is longer than the 14 bytes an auxiliary entry can hold, so the fixture places it in
// the string table. That gives the test an offset to damage.
TEST_F(ZibCoff, AFileNameOffsetOutsideTheStringTableGivesTheEmptyName)
{
  fixkit_object object;
  object.executable = false;
  object.symbols.push_back(file_symbol(".file", "a_source_file_name_longer_than_14.c"));
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  // Bytes 8 to 11 of the COFF file header hold the position of the symbol table. An entry is 18
  // bytes long, so the auxiliary entry starts at symbols_at + 18.
  uint32_t symbols_at = fixkit_get32(bytes, 8, FIXKIT_BIG);
  ASSERT_EQ(fixkit_get32(bytes, symbols_at + 18, FIXKIT_BIG), 0u);   // the name is in the table
  // Four zero bytes at the start of the entry mean that the next four are a string table offset.
  // The value 0x7fff lies far beyond this small table, and the name must come back empty without a
  // read past the end.
  zib_store_be32(&bytes[symbols_at + 18 + 4], 0x7fff);
  expect_one_symbol_named(dir.file("filename.coff"), bytes, "");
}

TEST_F(ZibCoff, AStringTableWithoutAFinalNulEndsAtItsLength)
{
  fixkit_object object;
  object.executable = false;
  // More than eight characters, so the name is stored in the string table; as the only symbol, it
  // is also the last string in the file.
  object.symbols.push_back(coff_symbol("_a_name_at_the_end", 0, -1, 2));
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  ASSERT_EQ(bytes.back(), 0);
  bytes.back() = 'X';   // the last name loses its terminator
  // The reader has to end the string at the table's length. The added 'X' is then part of the
  // name, and nothing after the table may follow it.
  expect_one_symbol_named(dir.file("nonul.coff"), bytes, "_a_name_at_the_endX");
}

// ============================================================================================
// Relocations
// ============================================================================================

TEST_F(ZibCoff, RelocationsOfARelocatableObject)
{
  tool_result r = run_zibtool({ "relocs", fixture("parts_a-le.o"), ".text" });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "00000002 r_pcdisp12by2    _beta+0x0\n"
                   "00000010 r_imm32          _beta+0x0\n"
                   "00000014 r_imm32          .data+0x0\n");
  // The count claims more entries than the file can hold. The read has to fail with an error and
  // not try to fill an array of that size.
  r = run_zibtool({ "relocs", fixture("bad-huge-reloc-count-be.o"), ".text" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, fixture("bad-huge-reloc-count-be.o") + ": File truncated\n");
}

TEST_F(ZibCoff, RelocationSymbolIndicesAndTypesAreChecked)
{
  fixkit_object object;
  object.executable = false;
  // The section lies at 0x20 and not at 0, so that an address counted from the section start can
  // be told apart from one counted from 0.
  fixkit_section data = placed_section(".data", FIXKIT_SECTION_DATA, 0x40, 0x20, 32);
  object.symbols.push_back(file_symbol("x.c", "x.c"));
  // Symbol indices count auxiliary entries: .file is 0, its auxiliary entry 1 and _here 2. The raw
  // count is therefore 3, the first index beyond the table, while 1 is inside the table but not
  // the start of a symbol.
  object.symbols.push_back(coff_symbol("_here", 0x28, 1, 3));
  data.relocs = {
    { 0x0, -1, 0, 14 },       // *ABS*, addend 0
    { 0x4, -1, 7, 25 },       // a switch: the addend is the offset field
    { 0x8, 2, 0, 14 },        // _here: addend minus its address
    { 0xc, 3, 0, 14 },        // the raw count: illegal
    { 0x10, 1, 0, 14 },       // an auxiliary entry: illegal
  };
  // A line-number entry naming the .file symbol's auxiliary entry is illegal as well.
  data.lines = { { 0, 0, 1 }, { 2, 4, 0 } };
  object.sections.push_back(data);
  std::string path = dir.file("relocs.o");
  write_coff_object(path, object);
  zib_file *file = open_object(path);
  ASSERT_NE(file, nullptr);
  std::vector<zib_symbol *> symbols;
  // Line-number entries are tied to their symbols while the symbols are read, so their warning
  // appears here and not in zib_read_relocs.
  std::string line_warnings = stderr_of([&] { symbols = symbols_of(file); });
  EXPECT_EQ(line_warnings, "ZIB: " + path + ": warning: illegal symbol index 1 in line numbers\n");
  symbols.push_back(nullptr);
  zib_section *section = zib_find_section(file, ".data");
  // The bound is in bytes and has to cover a closing null pointer: five relocations need six
  // slots, and relocs[5] is checked below.
  std::vector<zib_reloc *> relocs(size_t(zib_relocs_bound(file, section)) / sizeof(zib_reloc *));
  long count = 0;
  std::string warnings = stderr_of([&] {
    count = zib_read_relocs(file, section, relocs.data(), symbols.data());
  });
  // An illegal symbol index does not drop its relocation. All five are returned, and the two bad
  // ones point at *ABS* with an addend of 0.
  ASSERT_EQ(count, 5);
  EXPECT_EQ(warnings, "ZIB: " + path + ": warning: illegal symbol index 3 in relocs\n"
                      "ZIB: " + path + ": warning: illegal symbol index 1 in relocs\n");
  // The addend for _here is 0 - 0x28, which is 0xffffffd8 in 32 bits. It cancels the symbol's own
  // address of 0x28 when that is added. Addresses are relative to the section, so they repeat the
  // offsets given above.
  static const struct { uint32_t address; const char *symbol; uint32_t addend; const char *rule; }
    expected[] = {
      { 0x0, "*ABS*", 0, "r_imm32" }, { 0x4, "*ABS*", 7, "r_switch16" },
      { 0x8, "_here", uint32_t(-0x28), "r_imm32" }, { 0xc, "*ABS*", 0, "r_imm32" },
      { 0x10, "*ABS*", 0, "r_imm32" },
    };
  for (size_t i = 0; i < std::size(expected); i++) {
    EXPECT_EQ(relocs[i]->address, expected[i].address) << i;
    // The relocation stores the address of a slot in a symbol table and not the symbol itself,
    // hence the two dereferences.
    EXPECT_STREQ((*relocs[i]->symbol_slot)->name, expected[i].symbol) << i;
    EXPECT_EQ(relocs[i]->addend, expected[i].addend) << i;
    EXPECT_STREQ(relocs[i]->rule->name, expected[i].rule) << i;
  }
  EXPECT_EQ(relocs[5], nullptr);
  EXPECT_TRUE(zib_close_file(file));

  // An unknown relocation type stops the read.
  object.sections[0].relocs = { { 0x0, -1, 0, 40 } };
  // Without this the line-number entries would warn again during symbols_of below, where stderr is
  // not captured.
  object.sections[0].lines.clear();
  write_coff_object(path, object);
  file = open_object(path);
  ASSERT_NE(file, nullptr);
  symbols = symbols_of(file);
  symbols.push_back(nullptr);
  // The first file record is closed, so the section and the symbols must both be fetched again
  // from the new one. The relocation array is reused, since six slots are plenty for one entry.
  section = zib_find_section(file, ".data");
  warnings = stderr_of([&] {
    count = zib_read_relocs(file, section, relocs.data(), symbols.data());
  });
  EXPECT_EQ(count, -1);
  EXPECT_EQ(zib_last_error(), zib_err_bad_value);
  // The message gives the address as stored in the file: the section's 0x20 plus the offset 0. For
  // the same place a relocation's address field would read 0x0.
  EXPECT_EQ(warnings, "ZIB: " + path + ": illegal relocation type 40 at address 0x20\n");
  EXPECT_TRUE(zib_close_file(file));
}

// The 12-bit branch field counts halfwords: target = branch + 4 + 2 * field.
TEST_F(ZibCoff, BranchDisplacementsAreStoredInHalfwordsWithTheirRangeChecked)
{
  zib_file *file = zib_open_write(dir.file("apply.o").c_str(), "coff-sh");
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  zib_section *text = zib_create_section(file, ".text");
  // The file is never written; it only supplies sections for the address arithmetic. Each section
  // is its own output section, so addresses are simply vma plus offset.
  text->vma = 0x1000;
  text->size = 0x20;
  text->output_section = text;
  zib_section *far = zib_create_section(file, ".far");
  far->vma = 0x10000;
  far->output_section = far;
  zib_symbol target {};
  target.name = "_target";
  target.flags = ZIB_SYM_GLOBAL;
  target.section = text;
  target.value = 0x100;   // address 0x1100
  // A relocation reaches its symbol through a slot, so the test needs a pointer variable that
  // outlives every relocation below.
  zib_symbol *slot = &target;
  // In the first row the branch is at 0x1010 and counts from 0x1014. The distance to 0x1100 is
  // 0xec bytes or 0x76 halfwords, giving 0xa076. In the second, 0x1000 - 0x1014 is -20 bytes or
  // -10 halfwords, which is 0xff6 in twelve bits.
  static const struct {
    uint32_t address, value;
    zib_section *section;
    uint16_t before, after;
    int status;
  } cases[] = {
    { 0x10, 0x100, nullptr, 0xa000, 0xa076, zib_reloc_ok },     // (0x1100 - 0x1014) / 2
    { 0x10, 0x000, nullptr, 0xb000, 0xbff6, zib_reloc_ok },     // backwards: -10
    { 0x10, 0x100, nullptr, 0xa002, 0xa078, zib_reloc_ok },     // the field is added
    { 0x10, 0x000, &zib_und_section, 0xa000, 0xa000, zib_reloc_undefined },
    { 0x1e, 0x100, nullptr, 0xa000, 0xa000, zib_reloc_out_of_range },   // past the end
  };
  for (const auto &c : cases) {
    uint8_t data[0x20] = {};
    zib_store_be16(data + (c.address < 0x20 ? c.address : 0), c.before);
    target.value = c.value;
    target.section = c.section ? c.section : text;
    // Two bytes at 0x1e would just fit a section of 0x20 bytes. The relocation is therefore moved
    // to 0x1f, where its second byte would fall on 0x20, the first byte past the end.
    zib_reloc reloc { &slot, c.address == 0x1e ? 0x1f : c.address, 0,
                      zib_coff_sh_rule_for_type(12) };
    int status = zib_sh_apply_reloc(file, &reloc, &target, data, text, nullptr);
    EXPECT_EQ(status, c.status) << std::hex << c.before;
    // For the out-of-range row only the status is compared, because its relocation address is not
    // where the "before" value was stored.
    if (c.address < 0x1e) {
      EXPECT_EQ(zib_fetch_be16(data + c.address), c.after) << std::hex << c.before;
    }
  }
  // A target beyond the 12-bit range overflows.
  uint8_t data[0x20] = {};
  // From 0x1014 to 0x10000 is 0xefec bytes, or 30710 halfwords, while a signed 12-bit field
  // reaches 2047 forwards.
  zib_store_be16(data + 0x10, 0xa000);
  target.section = far;
  target.value = 0;
  zib_reloc reloc { &slot, 0x10, 0, zib_coff_sh_rule_for_type(12) };
  EXPECT_EQ(zib_sh_apply_reloc(file, &reloc, &target, data, text, nullptr), zib_reloc_overflow);
  // Addresses are 32-bit and wrap: a branch in the cached area at 0x80000000 and one
  // across the top of the address space are in range like any other.
  static const struct { uint32_t vma; uint32_t value; uint16_t after; } high[] = {
    { 0x80001000, 0x100, 0xa076 },   // both at 0x8000xxxx
    { 0x7ffffff0, 0x20, 0xa006 },    // place below 0x80000000, target above it
    { 0xfffffff0, 0x20, 0xa006 },    // the target wraps to 0x10
  };
  // In the last two rows the distance is 0x20 - 0x10 - 4 = 12 bytes, or 6 halfwords, wherever the
  // section lies. Arithmetic in more than 32 bits, or a signed comparison of the addresses, could
  // report an overflow here.
  for (const auto &h : high) {
    text->vma = h.vma;
    target.section = text;
    target.value = h.value;
    // The relocation adds to the field already in the instruction, so each pass has to start from
    // an empty field again.
    zib_store_be16(data + 0x10, 0xa000);
    zib_reloc branch { &slot, 0x10, 0, zib_coff_sh_rule_for_type(12) };
    EXPECT_EQ(zib_sh_apply_reloc(file, &branch, &target, data, text, nullptr), zib_reloc_ok)
      << std::hex << h.vma;
    EXPECT_EQ(zib_fetch_be16(data + 0x10), h.after) << std::hex << h.vma;
  }
  // Puts the section back at 0x1000, which the sum checked below relies on.
  text->vma = 0x1000;
  // r_imm32 adds the symbol's address and the addend.
  target.section = text;
  target.value = 0x100;
  zib_store_be32(data + 4, 0x10);
  zib_reloc imm { &slot, 4, 2, zib_coff_sh_rule_for_type(14) };
  EXPECT_EQ(zib_sh_apply_reloc(file, &imm, &target, data, text, nullptr), zib_reloc_ok);
  // The sum has four parts: 0x1000 for the section, 0x100 for the symbol, 2 for the addend and
  // 0x10 already stored at the place.
  EXPECT_EQ(zib_fetch_be32(data + 4), 0x1112u);
  // A relocatable link only moves the address.
  text->output_offset = 0x40;
  // Passing an output file as the last argument asks for a relocatable link. The relocation is
  // kept for a later link, so its address moves by the section's output offset: 4 + 0x40 = 0x44.
  EXPECT_EQ(zib_sh_apply_reloc(file, &imm, &target, data, text, file), zib_reloc_ok);
  EXPECT_EQ(imm.address, 0x44u);
  EXPECT_TRUE(zib_close_without_writing(file));
}

// The check compares the input, given first, with the output. An S-record output accepts a
// little-endian input, and equal byte orders pass. Since the captured text is compared whole, it
// also shows that the two accepted calls print nothing.
TEST_F(ZibCoff, LinkInputsOfTheOtherByteOrderAreRefused)
{
  std::string b = dir.file("b"), l = dir.file("l"), s = dir.file("s");
  zib_file *big = zib_open_write(b.c_str(), "coff-sh");
  zib_file *little = zib_open_write(l.c_str(), "coff-shl");
  zib_file *srec = zib_open_write(s.c_str(), "srec");
  std::string err = stderr_of([&] {
    EXPECT_FALSE(zib_sh_check_endian(little, big));
    EXPECT_TRUE(zib_sh_check_endian(little, srec));
    EXPECT_TRUE(zib_sh_check_endian(big, big));
  });
  EXPECT_EQ(err, "ZIB: " + dir.file("l") + ": compiled for a little endian system and target "
                 "is big endian\n");
  for (zib_file *f : { big, little, srec })
    zib_close_without_writing(f);
}

// ============================================================================================
// Line numbers
// ============================================================================================

TEST_F(ZibCoff, LinesComeFromCoffLineNumbersWithoutStabs)
{
  std::string path = dir.file("lines.coff");
  fixkit_object object;
  assemble_coff(path, lines_program, false, false, &object);
  uint32_t first = 0, second = 0;
  ASSERT_TRUE(fixkit_label_value(object, "_first", &first));
  ASSERT_TRUE(fixkit_label_value(object, "_second", &second));
  // The tool and zib_find_line take offsets from the start of the section, while the labels give
  // addresses, so the section's address is subtracted each time.
  uint32_t text = fixkit_find_section(object, ".text")->vma;
  // ~0u marks the column that a row does not use. COFF lines count from 1 within a function and
  // its .bf gives the base: .ln 3 with base 20 is 20 + 3 - 1 = 22. Offsets 2 and 6 have no entry
  // of their own and take the line of the entry before them.
  static const struct { uint32_t from_first, from_second; const char *expected; } cases[] = {
    { 0, ~0u, "prog.c:20 _first" },     // the function's base line from its .bf
    { 2, ~0u, "prog.c:20 _first" },
    { 4, ~0u, "prog.c:22 _first" },
    { 6, ~0u, "prog.c:22 _first" },
    { ~0u, 0, "prog.c:40 _second" },
    { ~0u, 2, "prog.c:41 _second" },
    { 0, ~0u, "prog.c:20 _first" },     // going back past the cached position
  };
  for (const auto &c : cases) {
    uint32_t address = c.from_first != ~0u ? first + c.from_first : second + c.from_second;
    char offset[16];
    snprintf(offset, sizeof offset, "0x%x", address - text);
    tool_result r = run_zibtool({ "lines", path, ".text", offset });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.expected) + "\n") << offset;
  }
  // One file record: consecutive lookups walk on from the cache.
  zib_file *file = open_object(path);
  ASSERT_NE(file, nullptr);
  std::vector<zib_symbol *> symbols = symbols_of(file);
  symbols.push_back(nullptr);
  zib_section *section = zib_find_section(file, ".text");
  const char *name = nullptr, *function = nullptr;
  unsigned line = 0;
  // The tool runs above each name the file afresh. Here the same record serves all the lookups, so
  // an answer can build on the position remembered from the one before.
  for (uint32_t step : { 0u, 2u, 4u, 6u }) {
    ASSERT_TRUE(zib_find_line(file, section, symbols.data(), first - text + step, &name,
                              &function, &line));
    EXPECT_STREQ(function, "_first");
    EXPECT_EQ(line, step < 4 ? 20u : 22u);
  }
  // Offset 0 is _start, which has no line numbers. The lookup still succeeds, with the file name
  // from the .file symbol. It also goes back behind the remembered position, so nothing of _first
  // may remain in the result.
  ASSERT_TRUE(zib_find_line(file, section, symbols.data(), 0, &name, &function, &line));
  EXPECT_EQ(function, nullptr);   // below every function
  EXPECT_STREQ(name, "prog.c");
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibCoff, LinesComeFromStabsWhenTheyExist)
{
  // COFF line numbers and stabs that disagree: the stabs answer.
  std::string source = std::string(R"SRC(
        .text
        .stab_unit "unit.c"
        .stabs  "/src/",0x64,0,0,_f
        .stabs  "unit.c",0x64,0,0,_f
        .global _f
        .stabs  "f:F(0,1)",0x24,0,5,_f
        .def    _f
        .val    _f
        .scl    2
        .type   0x24
        .endef
_f:     .stabn  0x44,0,106,0
        .def    .bf
        .scl    101
        .line   1
        .endef
        .ln     1
        nop
.L2:    .stabn  0x44,0,107,.L2-_f
        .ln     2
        nop
        .stabs  "/abs/inc.h",0x84,0,0,.L3
.L3:    .stabn  0x44,0,3,.L3-_f
        nop
        nop
.Lend:  .stabs  "",0x24,0,0,.Lend-_f
        .stabs  "",0x64,0,0,.Lend
)SRC");
  std::string path = dir.file("stabs.coff");
  fixkit_object object;
  assemble_coff(path, source, true, false, &object);
  uint32_t f = 0;
  ASSERT_TRUE(fixkit_label_value(object, "_f", &f));
  uint32_t text = fixkit_find_section(object, ".text")->vma;
  // COFF line numbers would give 1 and 2 here, and the stabs give 106 and 107. The directory
  // "/src/" is put in front of "unit.c", but "/abs/inc.h" is absolute and stands alone. The
  // function name is the part of "f:F(0,1)" before the colon, so it has no underscore.
  static const struct { uint32_t offset; const char *expected; } cases[] = {
    { 0, "/src/unit.c:106 f" },
    { 2, "/src/unit.c:107 f" },
    { 4, "/abs/inc.h:3 f" },
    { 6, "/abs/inc.h:3 f" },
    { 2, "/src/unit.c:107 f" },
  };
  for (const auto &c : cases) {
    char offset[16];
    snprintf(offset, sizeof offset, "0x%x", f - text + c.offset);
    tool_result r = run_zibtool({ "lines", path, ".text", offset });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.expected) + "\n") << c.offset;
  }
  // A function of the second unit of a two-unit fixture, and damaged stab strings.
  zib_file *two = open_object(fixture("twounits-be.coff"));
  ASSERT_NE(two, nullptr);
  // The vector from symbols_of is gone after this statement, but the symbol it pointed to stays
  // valid as long as the file is open. The value is therefore read before zib_close_file below.
  zib_symbol *twice = find_symbol(symbols_of(two), "_twice");
  ASSERT_NE(twice, nullptr);
  char offset[16];
  snprintf(offset, sizeof offset, "0x%x", unsigned(twice->value + 2));
  zib_close_file(two);
  // The symbol's value is already relative to .text, as the tool expects. Adding 2 picks the
  // function's second instruction, so the match does not rest on the entry address.
  tool_result r = run_zibtool({ "lines", fixture("twounits-be.coff"), ".text", offset });
  EXPECT_EQ(r.out, "twounits_util.c:7 twice\n");
  // The unit's name lies outside ".stabstr": it is empty, and the object names the file.
  r = run_zibtool({ "lines", fixture("bad-stab-string-range-le.coff"), ".text", "0x40" });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, fixture("bad-stab-string-range-le.coff") + ":6 g\n");
}

// Lookups one after another on one file record: the remembered match of one function never
// carries over into another, even when the stabs list the functions out of address order.
TEST_F(ZibCoff, SuccessiveStabsLookupsDoNotReuseAnotherFunctionsLine)
{
  std::string source = R"SRC(
        .text
        .stab_unit "unit.c"
        .stabs  "unit.c",0x64,0,0,_g
        .global _f
        .global _g
        .stabs  "f:F(0,1)",0x24,0,10,_f
        .stabn  0x44,0,11,.Lf2-_f
        .stabs  "g:F(0,1)",0x24,0,20,_g
        .stabn  0x44,0,21,0
_g:     nop
        nop
_f:     nop
.Lf2:   nop
        nop
.Lend:  .stabs  "",0x24,0,0,.Lend-_g
        .stabs  "",0x64,0,0,.Lend
)SRC";
  std::string path = dir.file("order.coff");
  fixkit_object object;
  assemble_coff(path, source, false, false, &object);
  uint32_t f = 0, g = 0;
  ASSERT_TRUE(fixkit_label_value(object, "_f", &f));
  ASSERT_TRUE(fixkit_label_value(object, "_g", &g));
  // One record is used for every row, since what the lookups remember between calls is exactly
  // what this test is about.
  zib_file *file = open_object(path);
  ASSERT_NE(file, nullptr);
  std::vector<zib_symbol *> symbols = symbols_of(file);
  symbols.push_back(nullptr);
  zib_section *text = zib_find_section(file, ".text");
  ASSERT_NE(text, nullptr);
  // _g comes first in memory and _f four bytes later, but the stabs describe f first. The row for
  // f+0 is the critical one: f's first line starts at f+2, so the answer is 0, and the 21
  // remembered from g must not appear. The order of the rows matters.
  static const struct { const char *function; uint32_t offset; unsigned line; } cases[] = {
    { "g", 0, 21 },
    { "f", 0, 0 },    // before f's first line
    { "f", 2, 11 },
    { "g", 2, 21 },
    { "f", 4, 11 },
  };
  for (const auto &c : cases) {
    uint32_t address = (c.function[0] == 'f' ? f : g) + c.offset;
    const char *name = nullptr, *function = nullptr;
    // The start value 99 is not among the expected lines, so a lookup that returns true without
    // setting the line fails the test.
    unsigned line = 99;
    ASSERT_TRUE(zib_find_line(file, text, symbols.data(), address - text->vma, &name, &function,
                              &line)) << c.function << "+" << c.offset;
    EXPECT_STREQ(function, c.function) << c.function << "+" << c.offset;
    EXPECT_EQ(line, c.line) << c.function << "+" << c.offset;
  }
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibCoff, ALineNumberIndexOutsideTheTableAttachesToTheFirstSymbol)
{
  std::string path = fixture("bad-line-symbol-range-be.coff");
  zib_file *file = open_object(path);
  ASSERT_NE(file, nullptr);
  // symbols_of expects a valid count, so this also checks that the bad index leads to a warning
  // and not to a failed read. The index itself is left out of the comparison.
  std::string err = stderr_of([&] { symbols_of(file); });
  EXPECT_NE(err.find("ZIB: " + path + ": warning: illegal symbol index "), std::string::npos);
  EXPECT_NE(err.find(" in line numbers\n"), std::string::npos);
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// Writing
// ============================================================================================

// A normalised view of a file: its sections without file positions, its symbols and the
// line of every other address of .text.
static std::string describe (const std::string &path)
{
  std::string text;
  tool_result sections = run_zibtool({ "sections", path });
  std::istringstream in(sections.out);
  std::string line;
  // The first two lines of the listing name the path and the format, which differ between the two
  // files being compared, so they are dropped.
  std::getline(in, line);
  std::getline(in, line);
  while (std::getline(in, line))
    text += line.substr(0, 26) + line.substr(line.find(':')) + "\n";
  zib_file *file = open_object(path);
  // open_object has already recorded the failure; the sections alone are returned so that the
  // comparison can still show something.
  if (!file)
    return text;
  std::vector<zib_symbol *> symbols = symbols_of(file);
  // The set sorts the rows, so a different symbol order in the two files makes no difference.
  // Equal rows are kept once.
  std::set<std::string> sorted;
  for (zib_symbol *s : symbols) {
    char row[200];
    zib_symbol_summary summary;
    file->vector->symbol_summary(file, s, &summary);
    // The last column says whether line numbers are attached to the symbol, which makes lines lost
    // in a copy visible. It appears as "_first lines", the text searched for in the test below.
    snprintf(row, sizeof row, "%c %08x %s %s %s", summary.class_letter, unsigned(summary.value),
             s->section->name, s->name, zib_coff_symbol_lines(file, s) ? "lines" : "");
    sorted.insert(row);
  }
  for (const std::string &s : sorted)
    text += s + "\n";
  symbols.push_back(nullptr);
  zib_section *section = zib_find_section(file, ".text");
  // Steps by 2 because an instruction is two bytes long. If there is no .text the loop does not
  // run and the view simply lacks its lines.
  for (uint32_t offset = 0; section && offset < section->size; offset += 2) {
    const char *name = nullptr, *function = nullptr;
    unsigned number = 0;
    // Null names are replaced by "?" because building a std::string from a null pointer is
    // undefined. Code outside the functions is expected to have no function name.
    if (zib_find_line(file, section, symbols.data(), offset, &name, &function, &number))
      text += std::to_string(offset) + " " + (name ? name : "?") + ":" + std::to_string(number)
              + " " + (function ? function : "?") + "\n";
  }
  zib_close_file(file);
  return text;
}

TEST_F(ZibCoff, WriteThenReadBackKeepsSectionsSymbolsAndLines)
{
  // A new .text is aligned to 16 bytes and its contents are padded when written. Filling the
  // source up to a multiple of 16 beforehand leaves nothing to pad, so the sizes can be compared
  // directly.
  std::string source = std::string(lines_program) + "        .text\n        nop\n"
                                                    "        .align 16\n";
  for (bool little : { false, true }) {
    std::string in = dir.file("in.coff"), out = dir.file("out.coff");
    assemble_coff(in, source, little, false);
    // Each input is copied to its own byte order and to the other one, which makes four copies in
    // all. In two of them headers, symbols and line numbers have to be converted.
    for (const char *format : { "coff-sh", "coff-shl" }) {
      tool_result r = run_zibtool({ "copy", in, out, format });
      ASSERT_EQ(r.status, 0) << r.err;
      std::string before = describe(in), after = describe(out);
      EXPECT_EQ(before, after) << format;
      // Two empty or incomplete views would also be equal, so this makes sure that the input
      // really was described, with its line numbers.
      EXPECT_NE(before.find("_first lines"), std::string::npos) << before;
      tool_result id = run_zibtool({ "identify", out });
      EXPECT_EQ(id.out, out + ": " + format + "\n");
    }
  }
}

// Relocations handed to the writer come back with the same places, types, symbols and
// addends: their symbol indices count the auxiliary entries written before the symbol.
TEST_F(ZibCoff, WrittenRelocationsNameTheirSymbolsByOutputIndex)
{
  for (const char *name : { "parts_a-be.o", "parts_a-le.o" }) {
    std::string in_path = fixture(name), out_path = dir.file("relocs.o");
    zib_file *in = open_object(in_path);
    ASSERT_NE(in, nullptr);
    std::vector<zib_symbol *> symbols = symbols_of(in);
    symbols.push_back(nullptr);
    zib_file *out = zib_open_write(out_path.c_str(), in->vector->name);
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(zib_declare_format_kind(out, zib_kind_object));
    ASSERT_TRUE(out->vector->set_arch(out, zib_file_arch(in), zib_file_mach(in)));
    // Every output section is created, and linked through output_section, before any data is
    // copied. The loops below find their target through that link.
    for (zib_section *s = in->sections; s; s = s->next) {
      zib_section *o = zib_create_section(out, s->name);
      ASSERT_NE(o, nullptr);
      zib_section_store_flags(out, o, s->flags);
      zib_section_store_size(out, o, s->size);
      o->alignment_power = s->alignment_power;
      s->output_section = o;
    }
    // The closing null pointer is part of the array but not of the count.
    ASSERT_TRUE(zib_set_output_symbols(out, symbols.data(), uint32_t(symbols.size() - 1)));
    // Keeps the pointer arrays alive until the output has been closed, well past the loop that
    // fills them. When the outer vector grows it moves the inner ones, whose buffers stay where
    // they are, so the pointers already handed over remain valid.
    std::vector<std::vector<zib_reloc *>> arrays;
    for (zib_section *s = in->sections; s; s = s->next) {
      if (!s->reloc_count)
        continue;
      arrays.emplace_back(size_t(zib_relocs_bound(in, s)) / sizeof(zib_reloc *) + 1);
      long count = zib_read_relocs(in, s, arrays.back().data(), symbols.data());
      ASSERT_GT(count, 0);
      zib_set_output_relocs(out, s->output_section, arrays.back().data(), uint32_t(count));
    }
    for (zib_section *s = in->sections; s; s = s->next) {
      // Sections such as .bss have no bytes in the file, and for empty ones data() could be null;
      // both are skipped.
      if (!(s->flags & ZIB_SEC_HAS_CONTENTS) || !s->size)
        continue;
      std::vector<uint8_t> bytes(s->size);
      ASSERT_TRUE(zib_read_section_bytes(in, s, bytes.data(), 0, s->size));
      ASSERT_TRUE(zib_write_section_bytes(out, s->output_section, bytes.data(), 0, s->size));
    }
    // The output has to be closed first, because it was given symbols and relocations that belong
    // to the input.
    ASSERT_TRUE(zib_close_file(out)) << zib_error_text(zib_last_error());
    zib_close_file(in);
    tool_result before = run_zibtool({ "relocs", in_path, ".text" });
    tool_result after = run_zibtool({ "relocs", out_path, ".text" });
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(after.err, "") << name;
    // Guards the comparison below against passing on two empty listings.
    EXPECT_NE(before.out.find(".data+0x0"), std::string::npos) << before.out;
    EXPECT_EQ(after.out, before.out) << name;
  }
}

// A ".file" name longer than the 14 bytes of its auxiliary entry goes to the string table;
// the ".file" entries stay chained, and line lookups name the same files after a copy.
TEST_F(ZibCoff, LongFileNamesAndTheFileChainSurviveACopy)
{
  std::string source = std::string(lines_program);
  // The 8 characters are prog.c with its two quotation marks. The next statement replaces nothing,
  // which makes it an insertion: it starts a second source file in front of _second.
  source.replace(source.find("\"prog.c\""), 8, "\"a_unit_with_a_long_name.c\"");
  source.replace(source.find("        .global _second"), 0, "        .file   \"b.c\"\n");
  std::string in = dir.file("files.coff"), out = dir.file("files-copy.coff");
  fixkit_object object;
  assemble_coff(in, source, false, false, &object);
  tool_result r = run_zibtool({ "copy", in, out, "coff-sh" });
  ASSERT_EQ(r.status, 0) << r.err;
  tool_result before = run_zibtool({ "symbols", in }), after = run_zibtool({ "symbols", out });
  EXPECT_NE(before.out.find(" a_unit_with_a_long_name.c"), std::string::npos) << before.out;
  EXPECT_NE(before.out.find(" b.c"), std::string::npos) << before.out;
  // Comparing the complete dumps covers the values of the .file entries and the indices in the
  // auxiliary entries, so a chain that broke in the copy would show here.
  EXPECT_EQ(after.out, before.out);
  uint32_t first = 0, second = 0;
  ASSERT_TRUE(fixkit_label_value(object, "_first", &first));
  ASSERT_TRUE(fixkit_label_value(object, "_second", &second));
  uint32_t text = fixkit_find_section(object, ".text")->vma;
  for (uint32_t address : { first, second }) {
    char offset[16];
    snprintf(offset, sizeof offset, "0x%x", address - text);
    tool_result a = run_zibtool({ "lines", in, ".text", offset });
    tool_result b = run_zibtool({ "lines", out, ".text", offset });
    EXPECT_EQ(b.out, a.out) << offset;
    // Only the file name in front of the line number is compared: "a_unit_with_a_long_name.c" has
    // 25 characters and "b.c" has 3.
    EXPECT_EQ(a.out.substr(0, address == first ? 25 : 3),
              address == first ? "a_unit_with_a_long_name.c" : "b.c") << a.out;
  }
}

TEST_F(ZibCoff, WrittenHeadersFollowTheLayoutRules)
{
  std::string path = dir.file("layout.coff");
  zib_file *file = zib_open_write(path.c_str(), "coff-shl");
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  ASSERT_TRUE(file->vector->set_arch(file, ZIB_ARCH_SH, 0));
  zib_section *text = zib_create_section(file, ".text");
  zib_section *data = zib_create_section(file, ".data");
  zib_section *bss = zib_create_section(file, ".bss");
  zib_section_store_flags(file, text, ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_CODE | ZIB_SEC_HAS_CONTENTS);
  // 18 is deliberately not a multiple of the section's 16-byte alignment, and the 3 bytes of .data
  // not one of its 32, so both sections need padding.
  zib_section_store_size(file, text, 18);
  zib_section_store_flags(file, data, ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_DATA | ZIB_SEC_HAS_CONTENTS);
  zib_section_store_size(file, data, 3);
  zib_section_store_flags(file, bss, ZIB_SEC_ALLOC);
  zib_section_store_size(file, bss, 32);
  text->vma = text->lma = 0x1000;
  data->vma = data->lma = 0x3000;
  data->alignment_power = 5;
  // Lies below .data in memory although it was created after it. This is what makes the data start
  // in the optional header differ from the address of .data.
  bss->vma = bss->lma = 0x2000;
  zib_store_start_address(file, 0x1002);
  ASSERT_TRUE(zib_write_section_bytes(file, text, "\x09\x00\x0b\x00\x09\x00", 0, 6));
  ASSERT_TRUE(zib_write_section_bytes(file, data, "abc", 0, 3));
  // The file is read back only after the close, since the padding and the final headers are
  // checked in the finished bytes.
  ASSERT_TRUE(zib_close_file(file));
  std::vector<uint8_t> bytes = read_file(path);
  // Headers (168 bytes); .text at 176, padded to 208 and then to .data's 32-byte
  // alignment; .data at 224, padded to 32.
  ASSERT_EQ(bytes.size(), 256u);
  // Both helpers read little-endian, as the headers share the byte order of the chosen format; a
  // header in the wrong order would fail at the magic number.
  auto u16 = [&] (size_t at) { return zib_fetch_le16(&bytes[at]); };
  auto u32 = [&] (size_t at) { return zib_fetch_le32(&bytes[at]); };
  EXPECT_EQ(u16(0), 0x0550u);                    // SH, little-endian data
  EXPECT_EQ(u16(2), 3u);
  EXPECT_EQ(u32(8), 0u);                         // no symbols
  EXPECT_EQ(u16(16), 28u);
  // Besides 0x2, executable, the COFF bits 0x1, 0x4 and 0x8 say that there are no relocations,
  // line numbers or local symbols; none were given.
  EXPECT_EQ(u16(18), 0x1u | 0x2 | 0x4 | 0x8 | 0x100);
  // The 18 bytes are padded to 32, and the 16 bytes from 208 to 224 are counted in as well: 32 +
  // 16 = 48.
  EXPECT_EQ(u32(20 + 4), 48u);                   // text size: padded, and the gap before .data
  EXPECT_EQ(u32(20 + 8), 32u);                   // data size, padded
  EXPECT_EQ(u32(20 + 12), 32u);                  // bss size
  EXPECT_EQ(u32(20 + 16), 0x1002u);              // entry
  EXPECT_EQ(u32(20 + 20), 0x1000u);              // text start
  EXPECT_EQ(u32(20 + 24), 0x2000u);              // data start lowered to the bss
  // The section headers start at 20 + 28 = 48 and take 40 bytes each, so the three stand at 48, 88
  // and 128. Within each, the contents position is at 20 and the type word at 36.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(&bytes[48]), 5), ".text");
  EXPECT_EQ(u32(48 + 20), 176u);                 // contents aligned after the headers
  EXPECT_EQ(u32(48 + 36), 0x20u);
  EXPECT_EQ(u32(88 + 20), 224u);
  EXPECT_EQ(u32(88 + 36), 0x40u);
  EXPECT_EQ(u32(128 + 20), 0u);                  // bss: no contents position
  EXPECT_EQ(u32(128 + 36), 0x80u);
  EXPECT_EQ(bytes[176], 0x09);
  EXPECT_EQ(bytes[224], 'a');
  EXPECT_EQ(bytes.back(), 0);                    // the padding byte written at the end
}
