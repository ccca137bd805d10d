// tests/readers/dwarf1_test.cpp: the DWARF version 1 reader over builder-made ".debug" and
// ".line" bytes in a small COFF object: the partial scan (units, partial symbols, damaged
// lengths and siblings), the read-in (lines, compiler markers, directories, the warning of
// a second read-in) and the expansion into symbols, types and blocks, in both byte orders.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "core/settings.h"
#include "dwarf1_test_util.h"
#include "infrun/target.h"
#include "lang/lang.h"
#include "readers/dwarf1.h"
#include "stabs_test_util.h"
#include "zib/zib.h"

namespace {

// Values that unit() writes as the four-byte AT_language attribute. The C++ one matters to the
// scan: in such a unit a tagged type gives a second partial symbol, as a plain type name.
constexpr uint32_t LANG_C = 2, LANG_CPP = 4, LANG_ADA = 3;
// Opcodes of a location expression. In the blocks built here the first four are followed by a
// four-byte operand, so an address takes five bytes in all. ATOM_ADD has no operand and works on
// the entries already pushed.
constexpr uint8_t ATOM_REG = 1, ATOM_BASEREG = 2, ATOM_ADDR = 3, ATOM_CONST = 4, ATOM_ADD = 7;

// The parameter is the byte order of the object file, so every test body runs twice with the same
// expectations. It is separate from target_byte_order, which a test sets itself when it matters.
class Dwarf1Test : public InterpreterTest, public ::testing::WithParamInterface<fixkit_endian> {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
    // Many tests search the captured output for a complaint's text or require that there is none.
    // The limit therefore has to be well above the 0 that TearDown puts back, or an empty output
    // would prove nothing.
    complaint_limit = 1000;
    reset_complaints(0, 0);
  }
  void TearDown () override
  {
    // Several tests return with their objfile still loaded, or leave early through a failed
    // ASSERT, and count on this call to free it. It runs before the base class takes down the
    // interpreter.
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    symbol_reading_depth = 0;
    // Big-endian is the value the other tests start from.
    // BitFieldPositionFollowsTheTargetByteOrder changes this global, so it has to be put back here
    // even when that test stops at an ASSERT.
    target_byte_order = 4321;
    InterpreterTest::TearDown();
  }
  fixkit_endian endian () const { return GetParam(); }
  std::string file_name (const char *base) const
  {
    // The byte order goes into the name so that the two instances of a test write different files.
    // Rows of one test do share a name, which is why their loops destroy the objfiles before the
    // next row.
    return std::string(base) + (endian() == FIXKIT_BIG ? "-be" : "-le") + ".coff";
  }
  fixkit_bytes bytes () const { return fixkit_bytes(endian()); }

  // A compile unit named "name" in "language" over [low, high).
  int unit (fixkit_dwarf1 &b, const char *name, uint32_t language = LANG_C,
            uint32_t low = 0x1000, uint32_t high = 0x1100)
  {
    // A parent of -1 puts the entry at the top level. The returned handle stands for the entry in
    // later builder calls, so attributes and children can still be added after other entries
    // exist.
    int cu = b.entry(-1, TAG_compile_unit);
    // A null name leaves AT_name out altogether, which differs from an empty string; the
    // "<unknown>" partial symtab is tested this way.
    if (name)
      b.name(cu, name);
    b.data4(cu, AT_language, language);
    b.addr(cu, AT_low_pc, low);
    b.addr(cu, AT_high_pc, high);
    return cu;
  }
  int function (fixkit_dwarf1 &b, int parent, const char *name, uint32_t low, uint32_t high,
                uint16_t tag = TAG_global_subroutine)
  {
    // The default tag makes a global function; TAG_subroutine makes a file-static one, which the
    // scan files under the statics. As with unit(), a null name leaves the attribute out.
    int f = b.entry(parent, tag);
    if (name)
      b.name(f, name);
    b.addr(f, AT_low_pc, low);
    b.addr(f, AT_high_pc, high);
    return f;
  }
  // A variable with an address location.
  int variable (fixkit_dwarf1 &b, int parent, uint16_t tag, const char *name, uint32_t address)
  {
    int v = b.entry(parent, tag);
    b.name(v, name);
    b.data2(v, AT_fund_type, 0x07);
    // The operand is built with bytes() so that it has the byte order of the file under test. The
    // block is one opcode byte and four address bytes.
    b.block2(v, AT_location, bytes().u8(ATOM_ADDR).u32(address).data);
    return v;
  }

  // Writes the built sections to a file and loads it, which runs the partial scan but no
  // expansion. The text offset is what the reader adds to code and static addresses; with 0 they
  // stay as written in the entries.
  objfile *load (fixkit_dwarf1 &b, const char *base, interpreter_output *out = nullptr,
                 uint64_t text_offset = 0)
  {
    objfile *o = nullptr;
    // If the load unwinds, the assignment inside the lambda never happens and the result stays
    // null, so callers check the pointer before using it. The output is handed over in that case
    // too, when asked for.
    interpreter_output got = capture([&] {
      o = dwarf1_test_load_built(b, endian(), file_name(base), text_offset);
    });
    if (out)
      *out = got;
    return o;
  }
  // Runs the second stage, turning the partial symtabs into full ones. The result carries the
  // complaints in "out", errors and warnings in "err", and in "unwound" whether an error cut the
  // expansion short.
  interpreter_output expand_all (objfile *o)
  {
    return capture([&] { stabs_test_expand_all(o); });
  }
  static bool has (const std::vector<std::string> &names, const std::string &name)
  {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  static int count_psymtabs (objfile *o)
  {
    int n = 0;
    for (psymtab *p = o->psymtabs; p; p = p->next)
      n++;
    return n;
  }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, Dwarf1Test, ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE),
                         [] (const auto &info) { return info.param == FIXKIT_BIG ? "be" : "le"; });

// ---- The partial scan ---------------------------------------------------------------------

TEST_P(Dwarf1Test, PaddingOnlyGivesNoPartialSymtabAndNoComplaint)
{
  fixkit_dwarf1 b(endian());
  // Entries this short have no room for a four-byte length and a two-byte tag, so they are taken
  // as padding. The odd length in the middle makes the scan step by the stated length and not by
  // whole words.
  b.padding(-1, 4);
  b.padding(-1, 5);
  b.padding(-1, 4);
  interpreter_output out;
  objfile *o = load(b, "padding", &out);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->psymtabs, nullptr);
  // Both streams are joined so that neither a complaint nor a warning can slip through.
  EXPECT_EQ(out.out + out.err, "");
}

TEST_P(Dwarf1Test, ScanMakesThePartialSymbolsOfEachUnit)
{
  fixkit_dwarf1 b(endian());
  int cu = unit(b, "scan.c");
  int f = function(b, cu, "walk", 0x1000, 0x1040);
  variable(b, f, TAG_local_variable, "inner", 0x2000);        // a local: skipped with its function
  function(b, cu, "helper", 0x1040, 0x1080, TAG_subroutine);
  variable(b, cu, TAG_local_variable, "counter", 0x2004);     // a file-scope static
  variable(b, cu, TAG_global_variable, "total", 0x2008);
  int decl = b.entry(cu, TAG_structure_type);                 // a declaration: no size
  b.name(decl, "opaque");
  int s = b.entry(cu, TAG_structure_type);
  b.name(s, "node");
  b.data4(s, AT_byte_size, 8);
  int m = b.entry(s, TAG_member);
  b.name(m, "member_not_a_psymbol");
  int t = b.entry(cu, TAG_typedef);
  b.name(t, "word");
  int e = b.entry(cu, TAG_enumeration_type);                  // anonymous, long list form
  b.data4(e, AT_byte_size, 4);
  // Each element is a four-byte value followed by its NUL-terminated name. The enumeration itself
  // has no name, so its members appear among the partial symbols but no tag does.
  b.block4(e, AT_element_list, bytes().u32(1).text("ONE").u32(0).text("ZERO").data);
  int u = b.entry(cu, TAG_union_type);
  b.name(u, "either");
  b.data4(u, AT_byte_size, 4);

  int cu2 = unit(b, "second.cc", LANG_CPP, 0x1080, 0x1100);
  int cls = b.entry(cu2, TAG_class_type);
  b.name(cls, "shape");
  b.data4(cls, AT_byte_size, 12);
  int e2 = b.entry(cu2, TAG_enumeration_type);
  b.name(e2, "hue");
  b.data4(e2, AT_byte_size, 4);
  // The short list has the same elements as the long one, but its block length is held in two
  // bytes, not four. Both forms have to give partial symbols for the members.
  b.block2(e2, AT_short_element_list, bytes().u32(5).text("RED").data);

  objfile *o = load(b, "scan");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(count_psymtabs(o), 2);
  psymtab *first = stabs_test_psymtab(o, "scan.c");
  psymtab *second = stabs_test_psymtab(o, "second.cc");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The range comes from the unit's own low and high pc, not from its functions, which end at
  // 0x1080.
  EXPECT_EQ(first->text_start, 0x1000u);
  EXPECT_EQ(first->text_end, 0x1100u);

  std::vector<std::string> names = stabs_test_psymbol_names(first);
  // The number after the slash is the namespace: 1 for ordinary names, 2 for tags of structures,
  // unions and enumerations. "inner", "opaque" and "member_not_a_psymbol" are absent, so a local,
  // a declaration without a size or a member that got in would fail the comparison.
  std::vector<std::string> expected = { "total/1", "walk/1", "counter/1", "either/2", "helper/1",
                                        "node/2", "ONE/1", "word/1", "ZERO/1" };
  // Both lists are sorted, so the test does not depend on the order in which the scan records its
  // symbols.
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  // The two globals are "walk" and "total". "helper" and "counter" have the tags of a static
  // function and a local variable, so they count as statics.
  EXPECT_EQ(first->globals_count, 2);

  // In C++ a tagged type is also a type name; an enumeration's members count one each.
  std::vector<std::string> cpp = stabs_test_psymbol_names(second);
  std::sort(cpp.begin(), cpp.end());
  // The expected list is not sorted here, so it has to be written in sorted order, with capitals
  // before small letters. "hue" and "shape" each appear twice, as a type name and as a tag.
  EXPECT_EQ(cpp, (std::vector<std::string>{ "RED/1", "hue/1", "hue/2", "shape/1", "shape/2" }));

  // The functions' addresses, the static's class.
  for (int i = 0; i < first->globals_count; i++)
    {
      // The array belongs to the whole objfile and holds the globals of all its units. A unit owns
      // the slice that starts at globals_first and runs for globals_count entries.
      psymbol *p = o->global_psymbol_array.base[first->globals_first + i];
      if (std::string(p->name) == "walk")
        {
          EXPECT_EQ(p->address_class, LOC_FUNCTION);
          EXPECT_EQ(p->value.address, 0x1000u);
        }
    }
}

TEST_P(Dwarf1Test, UnitsWithoutSiblingOrNameStillGetTheirPartialSymtab)
{
  fixkit_dwarf1 b(endian());
  int cu = unit(b, nullptr);
  function(b, cu, "f", 0x1000, 0x1010);
  int lone = unit(b, "lone.c", LANG_C, 0x1010, 0x1020);
  // Without a sibling the top-level walk has nothing to jump over the children with, so it goes on
  // to the next entry in the section, which is "g". The unit then covers no children and its
  // partial symtab stays empty.
  b.no_sibling(lone);
  function(b, lone, "g", 0x1010, 0x1020);      // stepped over as a non-unit entry
  objfile *o = load(b, "names");
  ASSERT_NE(o, nullptr);
  psymtab *unknown = stabs_test_psymtab(o, "<unknown>");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(stabs_test_psymbol_names(unknown), (std::vector<std::string>{ "f/1" }));
  psymtab *p = stabs_test_psymtab(o, "lone.c");
  ASSERT_NE(p, nullptr);
  // Globals and statics are added together so that "g" is caught in whichever list it might land.
  EXPECT_EQ(p->globals_count + p->statics_count, 0);
}

// Puts one kind of damage at a time into the second of two units. The first unit must come out
// whole, and the second must keep what was read before the damage.
TEST_P(Dwarf1Test, DamagedLengthsAndSiblingsComplainAndTheScanEnds)
{
  struct row {
    const char *what;
    int damage;                              // 0 length past the end, 1 backward sibling,
                                             // 2 sibling past the unit, 3 short tail
    const char *complaint;
  };
  const row rows[] = {
    { "length past the end", 0, "malformed DIE, bad length" },
    { "backward sibling", 1, "reference to DIE (0x0) outside compilation unit" },
    { "sibling past the unit", 2, "outside compilation unit" },
    { "three bytes left", 3, "malformed DIE, bad length (0 bytes)" },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.what);
      // The rows trigger similar complaints, so each one starts from the state that SetUp leaves.
      reset_complaints(0, 0);
      fixkit_dwarf1 b(endian());
      int cu = unit(b, "good.c");
      function(b, cu, "kept", 0x1000, 0x1010);
      int bad_cu = unit(b, "bad.c", LANG_C, 0x1010, 0x1020);
      int f = function(b, bad_cu, "damaged", 0x1010, 0x1020);
      // This local is the probe for the sibling rows: it is normally skipped along with its
      // function, so it shows up as a partial symbol only when the jump over the children fails.
      variable(b, f, TAG_local_variable, "local", 0x2000);
      int after = variable(b, bad_cu, TAG_local_variable, "after", 0x2004);
      // The override changes the stated length and not the bytes, so the entry claims to run to
      // 0x10000 while the section ends soon after it.
      if (r.damage == 0)
        b.length_override(after, 0x10000);
      else if (r.damage == 1)
        b.sibling_raw(f, 0);
      else if (r.damage == 2)
        b.sibling_raw(f, 0x7fffffff);
      std::vector<uint8_t> debug = b.debug();
      // Three bytes cannot hold the four-byte length that begins an entry. They are added to the
      // finished section, after the last unit, since the builder itself lays out whole entries.
      if (r.damage == 3)
        debug.insert(debug.end(), { 0, 0, 0 });
      // This goes around load() because the section bytes may have been extended by hand and can
      // no longer be made by the builder alone.
      std::string path = dwarf1_test_write(file_name("damaged"), dwarf1_test_object(debug, {}, endian()));
      objfile *o = nullptr;
      interpreter_output out = capture([&] { o = dwarf1_test_load(path); });
      ASSERT_NE(o, nullptr) << out.err;
      EXPECT_NE(out.out.find(r.complaint), std::string::npos) << out.out;
      psymtab *good = stabs_test_psymtab(o, "good.c");
      ASSERT_NE(good, nullptr);
      EXPECT_EQ(stabs_test_psymbol_names(good), (std::vector<std::string>{ "kept/1" }));
      psymtab *bad = stabs_test_psymtab(o, "bad.c");
      ASSERT_NE(bad, nullptr);
      std::vector<std::string> names = stabs_test_psymbol_names(bad);
      // The damaged function keeps its partial symbol in all four rows: its own attributes are
      // intact, and a bad sibling affects just where the walk goes next.
      EXPECT_TRUE(has(names, "damaged/1"));
      if (r.damage == 0) {
        EXPECT_FALSE(has(names, "after/1"));         // that level's walk ended
      }
      if (r.damage == 1 || r.damage == 2)
        {
          // The walk went on after the function, into its children.
          EXPECT_TRUE(has(names, "local/1"));
          EXPECT_TRUE(has(names, "after/1"));
        }
      objfiles_destroy_all();
    }
}

// Appends raw bytes that end too soon or have an unknown form to an otherwise good entry. The
// reader must complain, drop the rest of that entry and carry on with the unit.
TEST_P(Dwarf1Test, AttributesThatDoNotFitTheirEntrySkipTheRest)
{
  struct row {
    const char *what;
    std::vector<uint8_t> tail;               // raw bytes after the name
    const char *complaint;
  };
  fixkit_bytes unterminated = bytes();
  // The low four bits of an attribute code give the form of its value. AT_producer is a string,
  // and the entry ends after "xy" with no terminator inside it.
  unterminated.u16(AT_producer).raw({ 'x', 'y' });
  fixkit_bytes long_block = bytes();
  // The block states 200 bytes but only one follows before the entry ends.
  long_block.u16(AT_location).u16(200).u8(ATOM_ADDR);
  fixkit_bytes bad_form = bytes();
  // The form nibble here is 9, which DWARF 1 does not define. The length of the value is then
  // unknown, so nothing after it in the entry can be found.
  bad_form.u16(0x0009).u32(0);
  fixkit_bytes half_code = bytes();
  // A code takes two bytes, and only one is left.
  half_code.u8(0x01);
  const row rows[] = {
    { "string without its NUL", unterminated.data, "unknown attribute length, skipped remaining attributes" },
    { "block longer than the entry", long_block.data, "unknown attribute length, skipped remaining attributes" },
    { "unknown form", bad_form.data, "unknown attribute form (0x9)" },
    { "one byte of a code", half_code.data, "unknown attribute length" },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.what);
      reset_complaints(0, 0);
      fixkit_dwarf1 b(endian());
      int cu = unit(b, "attrs.c");
      int v = b.entry(cu, TAG_global_variable);
      // The name comes before the bad bytes so that it has been read by the time the complaint is
      // made and can be quoted in it.
      b.name(v, "v");
      b.raw(v, r.tail);
      interpreter_output out;
      objfile *o = load(b, "attrs", &out);
      ASSERT_NE(o, nullptr);
      EXPECT_NE(out.out.find(r.complaint), std::string::npos) << out.out;
      EXPECT_NE(out.out.find("\"v\""), std::string::npos) << "the complaint names the entry";
      // Without a location the variable makes no partial symbol; the unit is still there.
      psymtab *p = stabs_test_psymtab(o, "attrs.c");
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->globals_count, 0);
      objfiles_destroy_all();
    }
}

// Calls the scanner directly, because a section size far larger than the file cannot come from a
// properly built object. The scan must raise an error before it makes any partial symtab.
TEST_P(Dwarf1Test, DebugSectionBeyondTheFileIsAnError)
{
  std::string path = dwarf1_test_write(file_name("short"), dwarf1_test_object({ 0, 0, 0, 4 }, {}, endian()));
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
  objfile *o = objfile_create(file, 0);
  section_offset_table offsets = {};
  interpreter_output out = capture([&] {
    // The debug section is said to start at 0x10 and run for 0x7fffffff bytes, in a file that
    // holds a handful.
    dwarf1_scan_objfile(o, &offsets, 1, 0x10, 0x7fffffff, 0, 0);
  });
  // This is an error that leaves the scan, unlike the complaints of the tests above, after which
  // reading goes on.
  EXPECT_TRUE(out.unwound);
  EXPECT_NE(out.err.find("can't read DWARF data from '" + path + "'"), std::string::npos) << out.err;
  EXPECT_EQ(o->psymtabs, nullptr);
}

// ---- Read-in: lines, markers, directories --------------------------------------------------

TEST_P(Dwarf1Test, LineTablesGiveTheUnitsLines)
{
  struct row {
    const char *what;
    int64_t length;                          // -1: the real length
    std::vector<int> lines;                  // lines expected, in order
    const char *error;
  };
  const row rows[] = {
    { "whole table, line 0 skipped", -1, { 3, 4, 9 }, nullptr },
    { "a cut entry does not count", 8 + 10 * 3 + 4, { 3, 4 }, nullptr },
    { "shorter than its header", 6, {}, nullptr },
    { "longer than the file", 0x7ffffff0, {}, "can't read DWARF line numbers" },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.what);
      fixkit_dwarf1 b(endian());
      int cu = unit(b, "lines.c");
      // Each entry gives a line, a position within it and an offset from the table's base address,
      // here 0x1000. The returned value is the place of the table in the line section, which
      // AT_stmt_list needs to point to it.
      uint32_t table = b.line_table(0x1000, { { 3, 0, 0 }, { 0, 0, 4 }, { 4, 0, 8 }, { 9, 1, 0x20 } },
                                    r.length);
      b.data4(cu, AT_stmt_list, table);
      function(b, cu, "f", 0x1000, 0x1040);
      objfile *o = load(b, "lines", nullptr, 0x400);
      ASSERT_NE(o, nullptr);
      // The line table is read during expansion and not by the partial scan. That is why the load
      // succeeds in the last row as well and the error is looked for here.
      interpreter_output out = expand_all(o);
      if (r.error)
        {
          // The error leaves the expansion before the unit is finished, so this row has no lines
          // to compare.
          EXPECT_TRUE(out.unwound);
          EXPECT_NE(out.err.find(r.error), std::string::npos) << out.err;
          objfiles_destroy_all();
          continue;
        }
      ASSERT_NE(o->symtabs, nullptr) << out.err;
      std::vector<int> got;
      std::vector<uint64_t> pcs;
      // A unit may have no line table at all; the list then stays empty, which is what the
      // short-header row expects.
      if (line_table *t = o->symtabs->lines)
        for (int i = 0; i < t->entry_count; i++)
          {
            got.push_back(t->entries[i].line);
            pcs.push_back(t->entries[i].pc);
          }
      EXPECT_EQ(got, r.lines);
      // The address is the table's base, plus the text offset, plus the entry's offset.
      if (!pcs.empty()) {
        // The base 0x1000, the text offset 0x400 and the entry's offset 0 add up to 0x1400.
        EXPECT_EQ(pcs[0], 0x1400u);
      }
      // Three addresses are present just in the row with the whole table. Its last entry has the
      // offset 0x20, which gives 0x1420.
      if (pcs.size() == 3) {
        EXPECT_EQ(pcs[2], 0x1420u);
      }
      objfiles_destroy_all();
    }
}

// The marker is derived from the producer string: 2 for the C compiler with major version 2, 1 for
// the others of the same family whatever their version, and 0 for an unrelated producer. The
// directory is the text after the last colon, so "a:b:/last" gives "/last" and a path without a
// colon is kept whole.
TEST_P(Dwarf1Test, ProducerMarkersAndCompilationDirectories)
{
  struct row {
    const char *producer;
    const char *comp_dir;
    int marker;
    const char *directory;
  };
  const row rows[] = {
    { "Kivu C 2.1", "host:/src/dir", 2, "/src/dir" },
    { "Kivu C 1.9", "/plain/dir", 1, "/plain/dir" },
    { "Kivu C++ 1.0", "a:b:/last", 1, "/last" },
    { "Kivu Chill 3", "/d", 1, "/d" },
    { "Other C 2.0", "/d", 0, "/d" },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.producer);
      fixkit_dwarf1 b(endian());
      int cu = unit(b, "marker.c");
      b.string(cu, AT_producer, r.producer);
      b.string(cu, AT_comp_dir, r.comp_dir);
      function(b, cu, "f", 0x1000, 0x1040);
      objfile *o = load(b, "marker");
      ASSERT_NE(o, nullptr);
      expand_all(o);
      ASSERT_NE(o->symtabs, nullptr);
      // A missing directory is compared as an empty string, so the row fails with a readable
      // message and not on a null pointer.
      EXPECT_EQ(o->symtabs->directory ? std::string(o->symtabs->directory) : "", r.directory);
      EXPECT_STREQ(o->symtabs->debug_format, "DWARF 1");
      // The marker is stored on blocks and not on the symtab; the global block stands in for the
      // unit here.
      const block *global = o->symtabs->blocks->blocks[GLOBAL_BLOCK];
      EXPECT_EQ(global->compiled_by_marker, r.marker);
      objfiles_destroy_all();
    }
}

TEST_P(Dwarf1Test, SecondReadInWarnsAndChangesNothing)
{
  fixkit_dwarf1 b(endian());
  int cu = unit(b, "twice.c");
  function(b, cu, "f", 0x1000, 0x1040);
  objfile *o = load(b, "twice");
  ASSERT_NE(o, nullptr);
  psymtab *p = stabs_test_psymtab(o, "twice.c");
  ASSERT_NE(p, nullptr);
  expand_all(o);
  symtab *made = p->symtab;
  ASSERT_NE(made, nullptr);
  // Calls the reader through the psymtab's own function pointer, so the reader itself has to
  // notice that the unit is already expanded.
  interpreter_output out = capture([&] { p->read_in(p); });
  EXPECT_NE(out.err.find("warning: psymtab for twice.c already read in.  Shouldn't happen."),
            std::string::npos) << out.err;
  EXPECT_EQ(p->symtab, made);
  // The symtab made first is still the head of the list, and its next pointer is null, so the
  // second call added nothing on either side.
  EXPECT_EQ(o->symtabs, made);
  EXPECT_EQ(made->next, nullptr);
}

TEST_P(Dwarf1Test, VerboseReadInTellsTheFileAndTheEntriesDecoded)
{
  fixkit_dwarf1 b(endian());
  int cu = unit(b, "loud.c");
  int f = function(b, cu, "f", 0x1000, 0x1040);
  variable(b, f, TAG_local_variable, "v", 0x2000);
  objfile *o = load(b, "loud");
  ASSERT_NE(o, nullptr);
  psymtab *p = stabs_test_psymtab(o, "loud.c");
  ASSERT_NE(p, nullptr);
  // Set after the load, so that the captured text belongs to the expansion alone, and cleared
  // right after it, before any check, because TearDown does not reset this flag.
  verbose_flag = 1;
  interpreter_output out = capture([&] { stabs_test_expand(p); });
  verbose_flag = 0;
  // The unit, the function and the variable: three entries decoded.
  EXPECT_EQ(out.out, "Reading in symbols for loud.c...3 DIE's, sorting...done.\n");
  EXPECT_TRUE(p->is_read_in);
}

// ---- Expansion: symbols, types, blocks --------------------------------------------------

TEST_P(Dwarf1Test, ExpansionBuildsTypesFromTheirEntries)
{
  fixkit_dwarf1 b(endian());
  int cu = unit(b, "types.c");
  // A variable whose struct type comes later: a placeholder, completed by the struct.
  int late_ref = b.entry(cu, TAG_global_variable);
  b.name(late_ref, "uses_later");
  b.block2(late_ref, AT_location, bytes().u8(ATOM_ADDR).u32(0x2050).data);
  int s = b.entry(cu, TAG_structure_type);
  // The reference can be added only now, when the structure's entry exists, but it belongs to an
  // entry that lies earlier in the section. The reader therefore meets the type's offset before
  // the type itself.
  b.ref(late_ref, AT_user_def_type, s);
  b.name(s, "later");
  b.data4(s, AT_byte_size, 8);
  int m1 = b.entry(s, TAG_member);
  b.name(m1, "a");
  b.data2(m1, AT_fund_type, 0x07);
  b.block2(m1, AT_location, bytes().u8(ATOM_CONST).u32(0).data);
  int bits = b.entry(s, TAG_member);
  b.name(bits, "flags");
  b.data2(bits, AT_fund_type, 0x09);
  b.data4(bits, AT_bit_size, 3);
  b.block2(bits, AT_location, bytes().u8(ATOM_CONST).u32(4).data);
  // Pointer to a reference to the struct, const: the first modifier is the outermost.
  int ptr_var = b.entry(cu, TAG_global_variable);    // pointer to a reference to the struct, const
  b.name(ptr_var, "pr");
  b.block2(ptr_var, AT_location, bytes().u8(ATOM_ADDR).u32(0x2010).data);
  int e = b.entry(cu, TAG_enumeration_type);
  b.name(e, "order");
  b.data4(e, AT_byte_size, 4);
  // The list is written from the highest value down, and the checks below expect a, b, c. The
  // reader has to reverse it to give the fields in ascending order.
  b.block4(e, AT_element_list, bytes().u32(2).text("c").u32(1).text("b").u32(0).text("a").data);
  int neg = b.entry(cu, TAG_enumeration_type);
  b.name(neg, "sign");
  b.data4(neg, AT_byte_size, 4);
  b.block4(neg, AT_element_list, bytes().u32(0xffffffff).text("minus").u32(1).text("plus").data);
  int arr = b.entry(cu, TAG_array_type);
  // Each dimension is a format byte 0, a two-byte index type and two four-byte bounds: 0 to 1,
  // then 0 to 2. Format 8 ends the list and introduces the element type as an ordinary attribute.
  b.block2(arr, AT_subscr_data, bytes().u8(0).u16(0x07).u32(0).u32(1)
                                    .u8(0).u16(0x07).u32(0).u32(2)
                                    .u8(8).u16(AT_fund_type).u16(0x07).data);
  int grid = b.entry(cu, TAG_global_variable);
  b.name(grid, "grid");
  b.ref(grid, AT_user_def_type, arr);
  b.block2(grid, AT_location, bytes().u8(ATOM_ADDR).u32(0x2020).data);
  int str = b.entry(cu, TAG_string_type);
  // The string has a size but no bounds; the reader must derive 0 to 9 from its 10 bytes.
  b.data4(str, AT_byte_size, 10);
  int text = b.entry(cu, TAG_global_variable);
  b.name(text, "text");
  b.ref(text, AT_user_def_type, str);
  b.block2(text, AT_location, bytes().u8(ATOM_ADDR).u32(0x2040).data);

  // Lays the entries out so that the structure's offset is known, since the modifier block below
  // needs it as a raw number. Adding the block afterwards is harmless to that offset: the pointer
  // variable comes later in the section, so only entries behind it move.
  b.debug();
  // One byte for each modifier, pointer, reference and const, then the four-byte offset of the
  // base type. The outermost comes first, so the reader has to apply them from the end of the
  // list.
  b.block2(ptr_var, AT_mod_u_d_type, bytes().u8(1).u8(2).u8(3).u32(b.offset_of(s)).data);

  interpreter_output loaded;
  objfile *o = load(b, "types", &loaded);
  ASSERT_NE(o, nullptr);
  interpreter_output out = expand_all(o);
  ASSERT_FALSE(out.unwound) << out.err;

  symbol *uses = stabs_test_symbol(o, "uses_later");
  ASSERT_NE(uses, nullptr);
  ASSERT_EQ(uses->type->code, TYPE_CODE_STRUCT);
  EXPECT_STREQ(uses->type->tagname, "later");
  ASSERT_EQ(uses->type->nfields, 2);
  EXPECT_EQ(uses->type->fields[0].bitpos, 0);
  EXPECT_EQ(uses->type->fields[1].bitsize, 3);
  // The same node must be found under the tag and through the variable. If the placeholder were
  // replaced and not filled in, the earlier variable would keep an incomplete type.
  EXPECT_EQ(stabs_test_symbol(o, "later", NAMESPACE_STRUCT)->type, uses->type);

  symbol *pr = stabs_test_symbol(o, "pr");
  ASSERT_NE(pr, nullptr);
  ASSERT_EQ(pr->type->code, TYPE_CODE_PTR);
  ASSERT_EQ(pr->type->target_type->code, TYPE_CODE_REF);
  // Const is dropped with a complaint and makes no node of its own, so the reference leads
  // straight to the structure.
  EXPECT_EQ(pr->type->target_type->target_type, uses->type);
  EXPECT_NE(out.out.find("type modifier 'const' ignored"), std::string::npos) << out.out;

  symbol *order = stabs_test_symbol(o, "order", NAMESPACE_STRUCT);
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(order->type->nfields, 3);
  EXPECT_STREQ(order->type->fields[0].name, "a");
  EXPECT_STREQ(order->type->fields[2].name, "c");
  // For an enumeration the bitpos field holds the member's value, here 2 for "c".
  EXPECT_EQ(order->type->fields[2].bitpos, 2);
  EXPECT_TRUE(order->type->flags & TYPE_FLAG_UNSIGNED);
  symbol *sign = stabs_test_symbol(o, "sign", NAMESPACE_STRUCT);
  ASSERT_NE(sign, nullptr);
  // One negative member is enough to clear the unsigned flag, while "order", with values 0 to 2,
  // has it set.
  EXPECT_FALSE(sign->type->flags & TYPE_FLAG_UNSIGNED);
  symbol *minus = stabs_test_symbol(o, "minus");
  ASSERT_NE(minus, nullptr);
  EXPECT_EQ(minus->address_class, LOC_CONSTANT_INT);
  // The four bytes 0xffffffff are read as a signed value and widened to the 64-bit -1, not to
  // 4294967295.
  EXPECT_EQ(minus->value.integer, -1);

  symbol *g = stabs_test_symbol(o, "grid");
  ASSERT_NE(g, nullptr);
  type_node *outer = type_resolve(g->type);
  ASSERT_EQ(outer->code, TYPE_CODE_ARRAY);
  // The inner array holds three elements of 4 bytes, which is 12, and the outer one two of those,
  // which is 24. Swapped dimensions would still give 24 outside but 8 inside.
  EXPECT_EQ(outer->length, 24);
  ASSERT_EQ(outer->target_type->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(outer->target_type->length, 12);
  int64_t low, high;
  ASSERT_EQ(discrete_type_bounds(outer->fields[0].type, &low, &high), 1);
  // These are the bounds of the first dimension, 0 to 1. The second one would give 2.
  EXPECT_EQ(high, 1);

  symbol *t = stabs_test_symbol(o, "text");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->type->code, TYPE_CODE_STRING);
  ASSERT_EQ(discrete_type_bounds(t->type->fields[0].type, &low, &high), 1);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 9);
}

TEST_P(Dwarf1Test, BitFieldPositionFollowsTheTargetByteOrder)
{
  for (int order : { 1234, 4321 })
    {
      SCOPED_TRACE(order);
      // Set before the load and varied independently of the file's byte order, so all four
      // combinations are run. The position depends on the target and not on how the file is
      // encoded.
      target_byte_order = order;
      fixkit_dwarf1 b(endian());
      int cu = unit(b, "bits.c");
      int s = b.entry(cu, TAG_structure_type);
      b.name(s, "packed");
      b.data4(s, AT_byte_size, 8);
      int m = b.entry(s, TAG_member);
      b.name(m, "three");
      b.data2(m, AT_fund_type, 0x09);
      b.data4(m, AT_byte_size, 4);
      // The offset is counted from the most significant bit of the 4-byte unit that holds the
      // field.
      b.data2(m, AT_bit_offset, 2);
      b.data4(m, AT_bit_size, 3);
      b.block2(m, AT_location, bytes().u8(ATOM_CONST).u32(4).data);
      objfile *o = load(b, "bits");
      ASSERT_NE(o, nullptr);
      expand_all(o);
      symbol *packed = stabs_test_symbol(o, "packed", NAMESPACE_STRUCT);
      ASSERT_NE(packed, nullptr);
      ASSERT_EQ(packed->type->nfields, 1);
      // The member lies 4 bytes into the structure, which is 32 bits. On a big-endian target the
      // offset 2 is added as it is, giving 34. On a little-endian one bits count from the other
      // end: 32 - 2 - 3 = 27, giving 59.
      EXPECT_EQ(packed->type->fields[0].bitpos, order == 1234 ? 32 + 27 : 32 + 2);
      EXPECT_EQ(packed->type->fields[0].bitsize, 3);
      objfiles_destroy_all();
    }
}

// Evaluates one location expression per row and checks the class, value and base register that
// follow from it. The same expression gives different classes for a local and a parameter, and
// damaged expressions keep the value they had reached.
TEST_P(Dwarf1Test, LocationsGiveTheSymbolClasses)
{
  struct row {
    const char *name;
    uint16_t tag;
    std::vector<uint8_t> location;           // empty with "none": no AT_location
    bool none;
    symbol_class cls;
    int64_t value;
    int base_register;
  };
  fixkit_bytes basereg = bytes();
  // The register is noted as the base and adds nothing to the value, so the sum is the offset 8
  // alone, with register 14 kept beside it.
  basereg.u8(ATOM_BASEREG).u32(14).u8(ATOM_CONST).u32(8).u8(ATOM_ADD);
  fixkit_bytes reg = bytes();
  reg.u8(ATOM_REG).u32(5);
  fixkit_bytes add_too_few = bytes();          // an add with one entry ends the expression
  // The first add finds a single entry on the stack and stops the evaluation, leaving 0x30 as the
  // result.
  add_too_few.u8(ATOM_CONST).u32(0x30).u8(ATOM_ADD).u8(ATOM_ADD).u8(ATOM_ADD);
  fixkit_bytes deep = bytes();                 // 70 pushes: the 64th ends it
  // The pushed value equals the number of the push, so the result tells where evaluation stopped:
  // 63 is the last one that was accepted.
  for (int i = 1; i <= 70; i++)
    deep.u8(ATOM_CONST).u32(i);
  fixkit_bytes cut = bytes();                  // an operand cut by the block's end
  // Only two of the constant's four bytes are there, so it is not pushed and 0x44 from the address
  // remains.
  cut.u8(ATOM_ADDR).u32(0x44).u8(ATOM_CONST).u16(1);
  const row rows[] = {
    { "based", TAG_local_variable, basereg.data, false, LOC_BASEREG, 8, 14 },
    { "gone", TAG_local_variable, {}, false, LOC_OPTIMIZED_AWAY, 0, 0 },
    { "in_reg", TAG_local_variable, reg.data, false, LOC_REG, 5, 0 },
    { "static_local", TAG_local_variable, bytes().u8(ATOM_ADDR).u32(0x300).data, false, LOC_STATIC, 0x300 + 0x40, 0 },
    { "few", TAG_local_variable, add_too_few.data, false, LOC_STATIC, 0x30 + 0x40, 0 },
    { "deep", TAG_local_variable, deep.data, false, LOC_STATIC, 63 + 0x40, 0 },
    { "cut", TAG_local_variable, cut.data, false, LOC_STATIC, 0x44 + 0x40, 0 },
    { "arg", TAG_formal_parameter, bytes().u8(ATOM_CONST).u32(12).data, false, LOC_ARG, 12, 0 },
    { "reg_arg", TAG_formal_parameter, reg.data, false, LOC_REGPARM, 5, 0 },
    { "base_arg", TAG_formal_parameter, basereg.data, false, LOC_BASEREG_PARAM, 8, 14 },
  };
  fixkit_dwarf1 b(endian());
  int cu = unit(b, "locs.c", LANG_C, 0x1000, 0x1100);
  int f = function(b, cu, "fn", 0x1000, 0x1080);
  for (const row &r : rows)
    {
      int v = b.entry(f, r.tag);
      b.name(v, r.name);
      b.data2(v, AT_fund_type, 0x07);
      b.block2(v, AT_location, r.location);
    }
  int noloc = b.entry(f, TAG_local_variable);   // no AT_location: in no list
  b.name(noloc, "nowhere");
  int lab = b.entry(f, TAG_label);
  b.name(lab, "again");
  b.addr(lab, AT_low_pc, 0x1010);
  objfile *o = load(b, "locs", nullptr, 0x40);
  ASSERT_NE(o, nullptr);
  expand_all(o);
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.name);
      symbol *s = stabs_test_symbol(o, r.name);
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->address_class, r.cls);
      EXPECT_EQ(static_cast<int64_t>(s->value.address), r.value);
      // The base register has a meaning just for these two classes, so it is not compared for the
      // rest.
      if (r.cls == LOC_BASEREG || r.cls == LOC_BASEREG_PARAM) {
        EXPECT_EQ(s->base_register, r.base_register);
      }
    }
  EXPECT_EQ(stabs_test_symbol(o, "nowhere"), nullptr);
  EXPECT_EQ(stabs_test_symbol(o, "again"), nullptr);
  symbol *fn = stabs_test_symbol(o, "fn");
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn->address_class, LOC_FUNCTION);
  ASSERT_NE(fn->value.function_block, nullptr);
  // Both ends of the function's block are moved by the text offset: 0x1000 to 0x1040 and 0x1080 to
  // 0x10c0.
  EXPECT_EQ(fn->value.function_block->start, 0x1040u);
  EXPECT_EQ(fn->value.function_block->end, 0x10c0u);
}

TEST_P(Dwarf1Test, ScopesFunctionsAndNestedUnits)
{
  fixkit_dwarf1 b(endian());
  int cu = unit(b, "scopes.c");
  int f = function(b, cu, "outer", 0x1000, 0x1080);
  int blk = b.entry(f, TAG_lexical_block);
  b.addr(blk, AT_low_pc, 0x1010);
  b.addr(blk, AT_high_pc, 0x1020);
  variable(b, blk, TAG_local_variable, "in_block", 0x2000);
  int empty_block = b.entry(f, TAG_lexical_block);  // no symbols: no block
  b.addr(empty_block, AT_low_pc, 0x1030);
  b.addr(empty_block, AT_high_pc, 0x1040);
  int nolow = b.entry(cu, TAG_global_subroutine);   // no AT_low_pc: no symbol, children skipped
  b.name(nolow, "declared");
  variable(b, nolow, TAG_local_variable, "skipped_local", 0x2004);
  int noname = b.entry(cu, TAG_global_subroutine);  // no name: complaint, children skipped
  b.addr(noname, AT_low_pc, 0x1080);
  b.addr(noname, AT_high_pc, 0x1090);
  variable(b, noname, TAG_local_variable, "skipped_too", 0x2008);
  int nested = b.entry(cu, TAG_compile_unit);       // read as part of the enclosing unit
  b.name(nested, "nested.c");
  // With neither a sibling nor a closing null entry, the nested unit's variable and then "main"
  // follow on as if they stood in the outer unit's own list.
  b.no_sibling(nested);
  b.no_null_entry(nested);
  variable(b, nested, TAG_global_variable, "from_nested", 0x200c);
  int main_fn = function(b, cu, "main", 0x1090, 0x10a0);
  (void) main_fn;

  interpreter_output loaded;
  objfile *o = load(b, "scopes", &loaded);
  ASSERT_NE(o, nullptr);
  interpreter_output out = expand_all(o);
  ASSERT_FALSE(out.unwound) << out.err;
  ASSERT_NE(o->symtabs, nullptr);
  // The outer symtab must be the only one; the nested unit's symbols go into it.
  EXPECT_EQ(o->symtabs->next, nullptr) << "a nested unit makes no second symtab";
  EXPECT_NE(stabs_test_symbol(o, "from_nested"), nullptr);
  EXPECT_EQ(stabs_test_symbol(o, "declared"), nullptr);
  EXPECT_EQ(stabs_test_symbol(o, "skipped_local"), nullptr);
  EXPECT_EQ(stabs_test_symbol(o, "skipped_too"), nullptr);
  EXPECT_NE(out.out.find("AT_name tag missing"), std::string::npos) << out.out;
  // Global, static, the function's block and one lexical block.
  block_vector *bv = o->symtabs->blocks;
  // The fifth block is that of "main". The empty lexical block, the function without an address
  // and the one without a name add none.
  ASSERT_EQ(bv->block_count, 5);
  symbol *in_block = stabs_test_symbol(o, "in_block");
  ASSERT_NE(in_block, nullptr);
  const block *inner = nullptr;
  // Looks for the block by the symbol it holds, so the test does not rely on the order of the
  // inner blocks in the vector.
  for (int i = 0; i < bv->block_count; i++)
    for (int k = 0; k < bv->blocks[i]->symbol_count; k++)
      if (bv->blocks[i]->symbols[k] == in_block)
        inner = bv->blocks[i];
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->start, 0x1010u);
  EXPECT_EQ(inner->end, 0x1020u);
  // The lexical block has to be nested directly in the block of "outer", which is the one that
  // carries the function symbol.
  ASSERT_NE(inner->outer_block, nullptr);
  ASSERT_NE(inner->outer_block->function, nullptr);
  EXPECT_STREQ(inner->outer_block->function->name, "outer");
  // The reader records the range of the function named "main" on the objfile. With no text offset
  // the addresses are those of the entry.
  EXPECT_EQ(o->main_function_start, 0x1090u);
  EXPECT_EQ(o->main_function_end, 0x10a0u);
}

TEST_P(Dwarf1Test, DamagedTypeDataComplainsAndGivesSubstitutes)
{
  struct row {
    const char *what;
    std::vector<uint8_t> subscripts;
    const char *complaint;
  };
  const row rows[] = {
    { "dimension cut by the block", bytes().u8(0).u16(0x07).u32(0).data, "can't decode subscript data items" },
    { "no element type", bytes().u8(0).u16(0x07).u32(0).u32(3).data, "can't decode subscript data items" },
    { "format 3", bytes().u8(3).data, "array subscript format 0x3 not handled yet" },
    { "format 9", bytes().u8(9).data, "unknown array subscript format 9" },
    { "bad element attribute", bytes().u8(8).u16(AT_name).u8(0).data, "bad array element type attribute 0x38" },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.what);
      reset_complaints(0, 0);
      fixkit_dwarf1 b(endian());
      int cu = unit(b, "damaged.c");
      int arr = b.entry(cu, TAG_array_type);
      b.block2(arr, AT_subscr_data, r.subscripts);
      // Added in each row, so the complaint about the ordering has to come even when the
      // subscripts cannot be read.
      b.data2(arr, AT_ordering, 1);
      int v = b.entry(cu, TAG_global_variable);
      b.name(v, "v");
      b.ref(v, AT_user_def_type, arr);
      b.block2(v, AT_location, bytes().u8(ATOM_ADDR).u32(0x2000).data);
      int w = b.entry(cu, TAG_global_variable);         // a reference outside the unit
      b.name(w, "w");
      // Written as a raw number, since the builder's ref() takes the handle of an existing entry.
      b.ref_raw(w, AT_user_def_type, 0x7ffffff0);
      b.block2(w, AT_location, bytes().u8(ATOM_ADDR).u32(0x2004).data);
      int x = b.entry(cu, TAG_global_variable);         // modifier list too short for its base
      b.name(x, "x");
      // Three bytes: one modifier and two more, too few for the four-byte reference that a
      // user-defined base type needs.
      b.block2(x, AT_mod_u_d_type, bytes().u8(1).u16(0).data);
      b.block2(x, AT_location, bytes().u8(ATOM_ADDR).u32(0x2008).data);
      objfile *o = load(b, "damaged");
      ASSERT_NE(o, nullptr);
      interpreter_output out = expand_all(o);
      // Damaged type data must cost no more than the type itself: the expansion runs to its end
      // and the variables still get symbols.
      ASSERT_FALSE(out.unwound) << out.err;
      EXPECT_NE(out.out.find(r.complaint), std::string::npos) << out.out;
      EXPECT_NE(out.out.find("array not row major; not handled correctly"), std::string::npos);
      EXPECT_NE(out.out.find("reference to DIE (0x7ffffff0) outside compilation unit"), std::string::npos);
      EXPECT_NE(out.out.find("botched modified type decoding"), std::string::npos);
      symbol *s = stabs_test_symbol(o, "v");
      ASSERT_NE(s, nullptr);
      ASSERT_NE(s->type, nullptr);
      symbol *sw = stabs_test_symbol(o, "w");
      ASSERT_NE(sw, nullptr);
      // The unresolvable reference is replaced by an integer type, so code that follows the
      // symbol's type never meets a null pointer here.
      EXPECT_EQ(sw->type->code, TYPE_CODE_INT);
      objfiles_destroy_all();
    }
}

TEST_P(Dwarf1Test, SampleUnitsReadWithoutComplaintsAndDamagedOnesWithThem)
{
  fixkit_dwarf1 good = fixkit_dwarf1_sample(endian(), 0);
  interpreter_output loaded;
  objfile *o = load(good, "sample0", &loaded);
  ASSERT_NE(o, nullptr);
  interpreter_output out = expand_all(o);
  // The load and the expansion both have to be silent, since each of them decodes the entries and
  // can complain.
  EXPECT_EQ(loaded.out + out.out, "");
  EXPECT_FALSE(out.unwound) << out.err;
  for (const char *name : { "main", "helper", "counter", "hidden", "grid", "label", "head", "shade",
                            "callback", "argc", "total", "i", "gone", "area", "RED" })
    EXPECT_NE(stabs_test_symbol(o, name), nullptr) << name;
  symbol *head = stabs_test_symbol(o, "head");
  ASSERT_NE(head, nullptr);
  ASSERT_EQ(head->type->code, TYPE_CODE_PTR);
  // The pointer's target has to be the very node found under the tag, not a copy of it.
  EXPECT_EQ(head->type->target_type, stabs_test_symbol(o, "node", NAMESPACE_STRUCT)->type);
  symbol *callback = stabs_test_symbol(o, "callback");
  ASSERT_EQ(callback->type->code, TYPE_CODE_PTR);
  EXPECT_EQ(callback->type->target_type->code, TYPE_CODE_FUNC);
  EXPECT_EQ(stabs_test_symbol(o, "gone")->address_class, LOC_OPTIMIZED_AWAY);
  // C++: the class is also a type name.
  symbol *shape = stabs_test_symbol(o, "shape");
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->address_class, LOC_TYPE);
  objfiles_destroy_all();

  fixkit_dwarf1 bad = fixkit_dwarf1_sample(endian(), 1);
  o = load(bad, "sample1", &loaded);
  ASSERT_NE(o, nullptr);
  out = expand_all(o);
  EXPECT_FALSE(out.unwound) << out.err;
  // Some complaints come from the partial scan and others, such as those about subscripts, from
  // the expansion, so the texts of both stages are searched together.
  std::string complaints = loaded.out + out.out;
  for (const char *text : { "malformed DIE, bad length", "reference to DIE (0x0) outside compilation unit",
                            "unknown attribute length", "can't decode subscript data items" })
    EXPECT_NE(complaints.find(text), std::string::npos) << text << "\n" << complaints;
  EXPECT_NE(stabs_test_symbol(o, "main"), nullptr) << "the good unit is read all the same";
}

}  // namespace
