// tests/readers/dwarf2_test.cpp: the DWARF 2 reader on sections made by the fixture kit's
// builder: the unit scan (partial symbols, minimal symbols, ranges, header errors, damaged
// units), the expansion (symbols, classes, locations, blocks), types, attribute forms,
// the line program, and the complaints of damaged input.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "dwarf2_test_util.h"
#include "fixtures/dwarf2_builder.h"
#include "fixtures/dwarf2_twins.h"

using namespace dw2;

namespace {

// The tests build DWARF 2 units in memory, serialise them in the parameter's byte order, load them
// as an objfile and compare the resulting symbol tables with expected values. Data goes from a
// unit tree through sections_of to load, which scans, expands on request and keeps the captured
// output in a member that the assertions then read. Complaints and errors are checked as text in
// that output, while symbols, types and line rows are checked in the objfile. Complaint counts,
// the reading depth and the list of objfiles are global, so they are reset around each test.
class Dwarf2Test : public InterpreterTest, public ::testing::WithParamInterface<fixkit_endian> {
protected:
  // The base fixture is set up first. The raised limit lets complaints reach the captured output,
  // where many tests search for their text; TearDown puts it back to 0.
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
    complaint_limit = 100;
    reset_complaints(0, 0);
  }
  // Objfiles go before the base fixture is torn down. The reading depth is zeroed by hand so that
  // a load which unwound midway cannot pass its count on to the next test.
  void TearDown () override
  {
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    symbol_reading_depth = 0;
    InterpreterTest::TearDown();
  }
  fixkit_endian endian () const { return GetParam(); }
  // Starts an empty location expression in the test's byte order, which matters as soon as an
  // address operand is added. Tests copy it with expr(x) for each location, so operations never
  // pile up in the shared one.
  expr e () const { expr x; x.endian = endian(); return x; }

  // Units are laid out in the order given, which the header and abbreviation tests depend on. The
  // line bytes are passed on untouched, and leaving them out gives the reader no line program, a
  // case tested on its own.
  dwarf2_test_sections sections_of (std::vector<unit *> units, const std::vector<uint8_t> &line = {})
  {
    info_sections s = write_units(units, endian());
    dwarf2_test_sections out;
    out.info = s.info;
    out.abbrev = s.abbrev;
    out.line = line;
    out.big_endian = endian() == FIXKIT_BIG;
    return out;
  }
  // Scans (and expands when asked) under a catch point; the output is kept.
  objfile *load (const dwarf2_test_sections &s, bool expand = false)
  {
    // The objfile comes back through a pointer rather than a return value, so the caller still
    // receives it when the scan unwinds after creating it. The header-error test needs that to
    // look at the units read before the failure. The global list keeps hold of the objfile, and
    // objfiles_destroy_all frees it.
    objfile *o = nullptr;
    last = capture([&] {
      dwarf2_test_load(s, &o);
      if (expand)
        dwarf2_test_expand_all(o);
    });
    return o;
  }
  // Names have the form name/namespace/scope: "pair/2/s" is a static entry in the struct namespace
  // (2), and "g/1/g" a global one in the variable namespace (1). The whole text must match, so a
  // symbol in the wrong namespace or list counts as absent.
  static bool has (const std::vector<std::string> &names, const std::string &name)
  {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // Each load overwrites this, so a test must check the output of one load before starting the
  // next.
  interpreter_output last;
};

// Each TEST_P body runs twice, and the suffix "be" or "le" in the test name shows which byte order
// failed.
INSTANTIATE_TEST_SUITE_P(ByteOrders, Dwarf2Test, ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE),
                         [] (const auto &info) { return info.param == FIXKIT_BIG ? "be" : "le"; });

// A unit like the calls program: functions with parameters, locals and a lexical block,
// globals, a file-static variable, a struct with a typedef, an enumeration, a declared
// struct, and an external variable known only by its type.
struct calls_unit {
  unit u;
  // These point into the tree owned by the unit above, so they are valid only as long as this
  // object is, and a copy's pointers would still lead to the original's dies.
  die *int_type, *pair, *colour;
  // The unit covers 0x1000 to 0x1040, split between g (up to 0x1020) and main (from 0x1020). Data
  // sits apart at 0x2000 and 0x2004. The tests repeat these numbers as expected values, so a
  // change here must be carried over to them.
  explicit calls_unit (fixkit_endian endian)
  {
    expr x;
    x.endian = endian;
    die &r = *u.root;
    r.str(AT_name, "calls.c").str(AT_comp_dir, "/src").num(AT_language, FORM_data1, LANG_C89)
      .addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1040).num(AT_stmt_list, FORM_data4, 0);
    int_type = &r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4)
                 .num(AT_encoding, FORM_data1, ATE_signed);
    // The sibling attribute gives a reader the offset of the next die at this level, so it can
    // step over the members without decoding them.
    pair = &r.add(TAG_structure_type).str(AT_name, "pair").num(AT_byte_size, FORM_data1, 8).with_sibling();
    pair->add(TAG_member).str(AT_name, "a").ref(AT_type, *int_type)
      .loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(0));
    pair->add(TAG_member).str(AT_name, "b").ref(AT_type, *int_type)
      .loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(4));
    r.add(TAG_typedef).str(AT_name, "pair_t").ref(AT_type, *pair);
    // The frame base is register 14 itself, so a frame offset of 8 means register 14 plus 8.
    // Parameter x names the register directly and y goes through the frame base; both must end up
    // in the same symbol class.
    die &g = r.add(TAG_subprogram).str(AT_name, "g").flag(AT_external).flag(AT_prototyped)
               .ref(AT_type, *int_type).addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1020)
               .loc(AT_frame_base, expr(x).op(OP_reg0 + 14)).with_sibling();
    g.add(TAG_formal_parameter).str(AT_name, "x").ref(AT_type, *int_type)
      .loc(AT_location, expr(x).op(OP_breg0 + 14).s(-4));
    g.add(TAG_formal_parameter).str(AT_name, "y").ref(AT_type, *int_type)
      .loc(AT_location, expr(x).op(OP_fbreg).s(8));
    g.add(TAG_variable).str(AT_name, "t").ref(AT_type, *int_type).loc(AT_location, expr(x).op(OP_fbreg).s(-8));
    // The block spans 0x1008 to 0x1010, strictly inside g, so its bounds are enough to tell it
    // from the function's own block after expansion.
    die &b = g.add(TAG_lexical_block).addr(AT_low_pc, 0x1008).addr(AT_high_pc, 0x1010);
    b.add(TAG_variable).str(AT_name, "inner").ref(AT_type, *int_type).loc(AT_location, expr(x).op(OP_reg0 + 5));
    r.add(TAG_subprogram).str(AT_name, "main").flag(AT_external).ref(AT_type, *int_type)
      .addr(AT_low_pc, 0x1020).addr(AT_high_pc, 0x1040);
    r.add(TAG_subprogram).str(AT_name, "helper").ref(AT_type, *int_type)
      .addr(AT_low_pc, 0x1040).addr(AT_high_pc, 0x1040);   // empty range: no symbol
    r.add(TAG_variable).str(AT_name, "counter").flag(AT_external).ref(AT_type, *int_type)
      .loc(AT_location, expr(x).op(OP_addr).addr(0x2000));
    r.add(TAG_variable).str(AT_name, "hidden").ref(AT_type, *int_type)
      .loc(AT_location, expr(x).op(OP_addr).addr(0x2004));
    r.add(TAG_variable).str(AT_name, "elsewhere").flag(AT_external).ref(AT_type, *int_type);
    colour = &r.add(TAG_enumeration_type).str(AT_name, "colour").num(AT_byte_size, FORM_data1, 4);
    colour->add(TAG_enumerator).str(AT_name, "RED").num(AT_const_value, FORM_data1, 0);
    colour->add(TAG_enumerator).str(AT_name, "GREEN").num(AT_const_value, FORM_data1, 1);
    r.add(TAG_structure_type).str(AT_name, "opaque").flag(AT_declaration);
  }
  // Four rows are emitted in rising address order, starting at the unit's low address. Ending the
  // sequence adds one more entry to the table, so the expansion test asks for at least four
  // entries rather than exactly four.
  static std::vector<uint8_t> lines (fixkit_endian endian)
  {
    line_program p;
    p.endian = endian;
    p.files.push_back({ "calls.c", 0 });
    p.set_address(0x1000).row(3, 0x1000).row(4, 0x1008).row(10, 0x1020).row(11, 0x1030);
    p.advance_pc(8).end_sequence();
    return p.bytes();
  }
};

}  // namespace

// ---- The scan ---------------------------------------------------------------------------------

TEST_P(Dwarf2Test, ScanMakesOnePartialSymtabWithItsSymbolsRangeAndMinimalSymbols)
{
  // Only the scan runs here, so everything checked below exists before any full symbol is built.
  calls_unit c(endian());
  objfile *o = load(sections_of({ &c.u }, calls_unit::lines(endian())));
  ASSERT_FALSE(last.unwound) << last.err << last.out;
  psymtab *p = dwarf2_test_psymtab(o, "calls.c");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->text_start, 0x1000u);
  EXPECT_EQ(p->text_end, 0x1040u);
  auto names = dwarf2_test_psymbol_names(p);
  for (const char *expected : { "g/1/g", "main/1/g", "counter/1/g", "elsewhere/1/g", "hidden/1/s",
                                "int/1/s", "pair/2/s", "pair_t/1/s", "colour/2/s", "RED/1/s", "GREEN/1/s" })
    EXPECT_TRUE(has(names, expected)) << expected;
  // Locals, members, a function without a range and a declared struct make none; a C unit
  // gives its structs only the struct namespace.
  for (const char *absent : { "x/1/s", "t/1/s", "a/1/s", "helper/1/s", "opaque/2/s", "pair/1/s" })
    EXPECT_FALSE(has(names, absent)) << absent;
  // The scan also records minimal symbols. The external function becomes a text symbol, and the
  // variable without the external flag becomes file-local data rather than global data.
  msymbol *g = msymbol_by_name("g", o);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->address, 0x1000u);
  EXPECT_EQ(g->kind, MSYM_TEXT);
  msymbol *hidden = msymbol_by_name("hidden", o);
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(hidden->kind, MSYM_FILE_DATA);
  EXPECT_EQ(hidden->address, 0x2004u);
}

// The loader is called directly because load() takes no offset. Adding 0x100000 must move the unit
// start from 0x1000 to 0x101000, the variable from 0x2000 to 0x102000 and the first line row to
// 0x101000. Checking all three catches an offset applied in one place and forgotten or doubled in
// another.
TEST_P(Dwarf2Test, TextOffsetMovesRangesSymbolsAndRows)
{
  calls_unit c(endian());
  dwarf2_test_sections s = sections_of({ &c.u }, calls_unit::lines(endian()));
  objfile *o = nullptr;
  last = capture([&] { dwarf2_test_load(s, &o, 0x100000); dwarf2_test_expand_all(o); });
  ASSERT_FALSE(last.unwound) << last.err << last.out;
  psymtab *p = dwarf2_test_psymtab(o, "calls.c");
  EXPECT_EQ(p->text_start, 0x101000u);
  symbol *counter = dwarf2_test_symbol(o, "counter");
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->value.address, 0x102000u);
  ASSERT_NE(p->symtab, nullptr);
  ASSERT_NE(p->symtab->lines, nullptr);
  EXPECT_EQ(p->symtab->lines->entries[0].pc, 0x101000u);
}

TEST_P(Dwarf2Test, CppUnitGivesStructsBothNamespacesAndSpecificationNames)
{
  expr x = e();
  unit u;
  die &r = *u.root;
  r.str(AT_name, "k.cc").num(AT_language, FORM_data1, LANG_C_plus_plus);
  die &i = r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
  die &k = r.add(TAG_class_type).str(AT_name, "K").num(AT_byte_size, FORM_data1, 4);
  k.add(TAG_member).str(AT_name, "v").ref(AT_type, i).loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(0));
  // The declaration comes first and carries the name, type and external flag. The definition after
  // it has only a location and a reference back, so everything else about it must be taken from
  // the declaration.
  die &decl = r.add(TAG_variable).str(AT_name, "shared").flag(AT_external).flag(AT_declaration).ref(AT_type, i);
  r.add(TAG_variable).ref(AT_specification, decl).loc(AT_location, expr(x).op(OP_addr).addr(0x3000));
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err << last.out;
  auto names = dwarf2_test_psymbol_names(dwarf2_test_psymtab(o, "k.cc"));
  EXPECT_TRUE(has(names, "K/2/s"));
  EXPECT_TRUE(has(names, "K/1/s"));
  // The definition is named through DW_AT_specification and takes its external flag.
  EXPECT_TRUE(has(names, "shared/1/g"));
  // The declaration is an unresolved global; the definition holds the address.
  symbol *shared = nullptr;
  // A lookup by name could return the declaration, which has the same name but no address. The
  // loops therefore walk every block of every symtab and accept only a symbol of static storage
  // class. Symtabs without blocks are skipped by the loop condition.
  for (symtab *s = o->symtabs; s; s = s->next)
    for (int k = 0; s->blocks && k < s->blocks->block_count; k++)
      for (int j = 0; j < s->blocks->blocks[k]->symbol_count; j++)
        {
          symbol *sym = s->blocks->blocks[k]->symbols[j];
          if (std::string(sym->name) == "shared" && sym->address_class == LOC_STATIC)
            shared = sym;
        }
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->value.address, 0x3000u);
  symbol *tag = dwarf2_test_symbol(o, "K", NAMESPACE_VARIABLE);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->address_class, LOC_TYPE);
}

// ---- Header errors and the end of the section ---------------------------------------------------

TEST_P(Dwarf2Test, HeaderChecksStopTheScanAndEarlierUnitsKeepTheirPsymtabs)
{
  // Each row damages one header field of the second unit and leaves the first intact. The length
  // 0xfffffff0 is close to the 32-bit limit, so adding it to an offset of 0x20 in 32 bits would
  // wrap to 0x10 and look small. Address size 2 fails against a format size of 4. Size 5 is paired
  // with a format size of 1, so it passes that comparison and reaches the check for 4 or 8.
  struct row {
    const char *what;
    void (*damage) (unit &);
    int format_address_size;
    const char *message;
  } rows[] = {
    { "version 3", [] (unit &u) { u.version = 3; }, 4,
      "Dwarf Error: wrong version in compilation unit header." },
    { "abbreviation offset", [] (unit &u) { u.abbrev_offset_override_set = true; u.abbrev_offset_override = 0x999; }, 4,
      "Dwarf Error: bad offset (0x999) in compilation unit header (offset 0x" },
    { "length", [] (unit &u) { u.length_override_set = true; u.length_override = 0xfffffff0; }, 4,
      "Dwarf Error: bad length (0xfffffff0) in compilation unit header (offset 0x" },
    { "address size below the format's", [] (unit &u) { u.address_size = 2; }, 4,
      "Dwarf Error: bad address size (2) in compilation unit header (offset 0x" },
    { "address size neither 4 nor 8", [] (unit &u) { u.address_size = 5; }, 1,
      "Dwarf Error: bad address size (5) in compilation unit header (offset 0x" },
  };
  for (const row &r : rows)
    {
      unit first, second;
      first.root->str(AT_name, "first.c").force_children = true;
      first.root->add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
      second.root->str(AT_name, "second.c");
      r.damage(second);
      dwarf2_test_sections s = sections_of({ &first, &second });
      s.format_address_size = r.format_address_size;
      // The scan unwinds at the second header, yet the objfile must remain with the first unit's
      // partial symbols complete and no partial symtab for the second.
      objfile *o = load(s);
      EXPECT_TRUE(last.unwound) << r.what;
      EXPECT_NE(last.err.find(r.message), std::string::npos) << r.what << ": " << last.err;
      ASSERT_NE(o, nullptr);
      psymtab *p = dwarf2_test_psymtab(o, "first.c");
      ASSERT_NE(p, nullptr) << r.what;
      EXPECT_TRUE(has(dwarf2_test_psymbol_names(p), "int/1/s")) << r.what;
      EXPECT_EQ(dwarf2_test_psymtab(o, "second.c"), nullptr) << r.what;
      // Each row leaves no objfile behind, so o must not be used past this point.
      objfiles_destroy_all();
    }
}

TEST_P(Dwarf2Test, BytesAfterTheLastUnitEndTheScanQuietly)
{
  // Units ending at 98 of 100 bytes, and 5 bytes left over (fewer than a header).
  for (size_t extra : { 2u, 5u, 10u })
    {
      unit u;
      u.root->str(AT_name, "a.c");
      dwarf2_test_sections s = sections_of({ &u });
      size_t unit_size = s.info.size();
      s.info.resize(unit_size + extra, 0xff);
      objfile *o = load(s);
      EXPECT_FALSE(last.unwound) << extra << ": " << last.err;
      EXPECT_NE(dwarf2_test_psymtab(o, "a.c"), nullptr);
      objfiles_destroy_all();
    }
  // The 98-of-100 case itself: 98 + 98 mod 4 is not below 100.
  unit u;
  // The name length makes the unit exactly 98 bytes: 11 for the header, 1 for the abbreviation
  // number, 85 for the characters and 1 for the terminating zero. The assertion below catches any
  // change in the builder's layout that would spoil this sum.
  u.root->str(AT_name, std::string(98 - 11 - 2, 'n'));
  dwarf2_test_sections s = sections_of({ &u });
  ASSERT_EQ(s.info.size(), 98u);
  s.info.resize(100, 0);
  load(s);
  EXPECT_FALSE(last.unwound) << last.err;
}

TEST_P(Dwarf2Test, DamagedDiesAreErrorsNamingTheUnit)
{
  // The string has two characters and no terminating zero, and the block announces 40 bytes but
  // supplies 2, so both would be read past the unit's end. The strp form is recognised but not
  // supported. The override 0x7f is 127, a number missing from the abbreviation table, and the
  // message prints it in decimal.
  struct row {
    const char *what;
    void (*build) (unit &);
    const char *message;
  } rows[] = {
    { "string running past the unit",
      [] (unit &u) { u.root->raw(AT_name, FORM_string, { 'a', 'b' }); },
      "Dwarf Error: value runs past the end of the compilation unit at offset 0x" },
    { "block running past the unit",
      [] (unit &u) { u.root->raw(AT_location, FORM_block1, { 40, 1, 2 }); },
      "Dwarf Error: value runs past the end of the compilation unit at offset 0x" },
    { "unhandled form",
      [] (unit &u) { u.root->num(AT_name, FORM_strp, 0); },
      "Dwarf Error: Cannot handle DW_FORM_strp in DWARF reader." },
    { "unknown abbreviation",
      [] (unit &u) { u.root->add(TAG_variable).str(AT_name, "v").abbrev_override = 0x7f; },
      "Dwarf Error: Could not find abbrev number 127." },
  };
  for (const row &r : rows)
    {
      unit u;
      r.build(u);
      dwarf2_test_sections s = sections_of({ &u });
      load(s);
      EXPECT_TRUE(last.unwound) << r.what;
      EXPECT_NE(last.err.find(r.message), std::string::npos) << r.what << ": " << last.err;
      objfiles_destroy_all();
    }
}

TEST_P(Dwarf2Test, SiblingsAndReferencesOutsideTheirUnitAreIgnored)
{
  unit u;
  die &r = *u.root;
  r.str(AT_name, "s.c");
  // A sibling pointing back at the unit die would loop; one past the unit would read
  // another unit's bytes.
  die &a = r.add(TAG_structure_type).str(AT_name, "a");
  // Offset 0 is the start of the unit's own header, so following it would go backwards. The reader
  // has to ignore it and walk the members to find the next structure.
  a.raw(AT_sibling, FORM_ref4, { 0, 0, 0, 0 });
  a.add(TAG_member).str(AT_name, "m");
  die &b = r.add(TAG_structure_type).str(AT_name, "b");
  // These bytes mean 0x7f00 in big-endian order and 0x7f0000 in little-endian order. Both lie far
  // past this small unit, so one byte list serves both runs.
  b.raw(AT_sibling, FORM_ref4, { 0, 0, 0x7f, 0 });
  b.add(TAG_member).str(AT_name, "m");
  // The bytes read as 0x00010100 in either order, again outside the unit. The die has no name of
  // its own and its specification cannot be followed, so it must not disturb the symbols around
  // it.
  r.add(TAG_variable).raw(AT_specification, FORM_ref4, { 0, 1, 1, 0 }).flag(AT_external);
  r.add(TAG_variable).str(AT_name, "v").flag(AT_external).ref(AT_type, r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4));
  objfile *o = load(sections_of({ &u }));
  ASSERT_FALSE(last.unwound) << last.err;
  auto names = dwarf2_test_psymbol_names(dwarf2_test_psymtab(o, "s.c"));
  EXPECT_TRUE(has(names, "a/2/s"));
  EXPECT_TRUE(has(names, "b/2/s"));
  EXPECT_TRUE(has(names, "v/1/g"));
  // Finding v, the last die in the unit, shows that the walk carried on past the bad references.
  // The complaints show that they were noticed and not silently accepted.
  EXPECT_NE(last.out.find("DW_AT_sibling of die at offset"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("lies outside its unit"), std::string::npos) << last.out;
}

TEST_P(Dwarf2Test, AbbreviationTableStopsAtTheNextUnitsFirstNumber)
{
  // Two units whose tables are back to back: the second table starts with number 1 again.
  unit first, second;
  // The two units need different entries for the same numbers: the second root also has a language
  // attribute, and its child is a typedef without a size. If the first table ran on into the
  // second, the first unit would be decoded with the wrong attribute list.
  first.root->str(AT_name, "one.c").force_children = true;
  first.root->add(TAG_base_type).str(AT_name, "one_t").num(AT_byte_size, FORM_data1, 4);
  second.root->str(AT_name, "two.c").num(AT_language, FORM_data1, dw2::LANG_C_plain).force_children = true;
  second.root->add(TAG_typedef).str(AT_name, "two_t");
  objfile *o = load(sections_of({ &first, &second }));
  ASSERT_FALSE(last.unwound) << last.err;
  EXPECT_TRUE(has(dwarf2_test_psymbol_names(dwarf2_test_psymtab(o, "one.c")), "one_t/1/s"));
  EXPECT_TRUE(has(dwarf2_test_psymbol_names(dwarf2_test_psymtab(o, "two.c")), "two_t/1/s"));
}

// ---- Expansion --------------------------------------------------------------------------------

TEST_P(Dwarf2Test, ExpansionGivesFunctionsBlocksAndSymbolClasses)
{
  // The same unit as in the scan test is now expanded, so each partial symbol has to gain a full
  // symbol with a class, a value and a place in a block.
  calls_unit c(endian());
  objfile *o = load(sections_of({ &c.u }, calls_unit::lines(endian())), true);
  ASSERT_FALSE(last.unwound) << last.err << last.out;
  symtab *s = dwarf2_test_psymtab(o, "calls.c")->symtab;
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->debug_format, "DWARF 2");
  EXPECT_STREQ(s->directory, "/src");
  symbol *g = dwarf2_test_symbol(o, "g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->address_class, LOC_FUNCTION);
  block *gb = g->value.function_block;
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(gb->start, 0x1000u);
  EXPECT_EQ(gb->end, 0x1020u);
  EXPECT_EQ(g->type->code, TYPE_CODE_FUNC);
  EXPECT_TRUE(g->type->flags & TYPE_FLAG_HAS_PROTOTYPE);
  // Only the two parameters become fields of the function type; the local variable t must not be
  // counted.
  ASSERT_EQ(g->type->nfields, 2);

  struct expected_symbol {
    const char *name;
    symbol_class cls;
    int64_t value;
    int base_register;
  } table[] = {
    { "x", LOC_BASEREG_PARAM, -4, 14 },        // breg14 -4
    { "y", LOC_BASEREG_PARAM, 8, 14 },         // fbreg 8 over a frame base in r14
    { "t", LOC_BASEREG, -8, 14 },
    { "inner", LOC_REG, 5, -1 },
    { "counter", LOC_STATIC, 0x2000, -1 },
    { "hidden", LOC_STATIC, 0x2004, -1 },
    { "elsewhere", LOC_UNRESOLVED, 0, -1 },
    { "RED", LOC_CONSTANT_INT, 0, -1 },
    { "GREEN", LOC_CONSTANT_INT, 1, -1 },
  };
  // A base register of -1 in the table means that the register is not checked. The value is cast
  // to a signed type so that an offset of -4 compares as -4 and not as a huge unsigned number.
  for (const auto &t : table)
    {
      symbol *sym = dwarf2_test_symbol(o, t.name);
      ASSERT_NE(sym, nullptr) << t.name;
      EXPECT_EQ(sym->address_class, t.cls) << t.name;
      EXPECT_EQ(static_cast<int64_t>(sym->value.address), t.value) << t.name;
      if (t.base_register >= 0)
        {
          EXPECT_EQ(sym->base_register, t.base_register) << t.name;
        }
    }
  // The lexical block lies inside g's block, and "inner" is found only there.
  bool found_inner_block = false;
  // The search starts at 2 to pass over the global and static blocks, then identifies the lexical
  // block by its exact bounds. The flag is needed because a missing block would otherwise leave
  // the checks inside the loop unexecuted and the test passing.
  for (int i = 2; i < s->blocks->block_count; i++)
    {
      block *b = s->blocks->blocks[i];
      if (b->start == 0x1008 && b->end == 0x1010)
        {
          found_inner_block = true;
          EXPECT_EQ(b->outer_block, gb);
          EXPECT_NE(block_find_symbol(b, "inner", NAMESPACE_VARIABLE), nullptr);
        }
    }
  EXPECT_TRUE(found_inner_block);
  // The external flag decides the block: counter has it and lies in the global block, while hidden
  // lacks it and lies in the static one.
  EXPECT_NE(block_find_symbol(s->blocks->blocks[GLOBAL_BLOCK], "counter", NAMESPACE_VARIABLE), nullptr);
  EXPECT_NE(block_find_symbol(s->blocks->blocks[STATIC_BLOCK], "hidden", NAMESPACE_VARIABLE), nullptr);
  symbol *pair = dwarf2_test_symbol(o, "pair", NAMESPACE_STRUCT);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->type->nfields, 2);
  // Member offsets are given in bytes but stored in bits, so byte 4 becomes bit 32.
  EXPECT_EQ(pair->type->fields[1].bitpos, 32);
  // The line table has the program's rows in address order.
  ASSERT_NE(s->lines, nullptr);
  ASSERT_GE(s->lines->entry_count, 4);
  EXPECT_EQ(s->lines->entries[0].line, 3);
  EXPECT_EQ(s->lines->entries[1].pc, 0x1008u);
  EXPECT_EQ(s->lines->entries[1].line, 4);
  EXPECT_EQ(s->lines->entries[3].line, 11);
}

TEST_P(Dwarf2Test, LocationExpressions)
{
  // Each row is a raw expression with the class, value and complaint it must produce. Minus
  // subtracts the top from the entry below it, so 10 and 3 give 7. The signed operand 0x7c has its
  // sign bit (bit 6) set and means 124 - 128 = -4. An empty expression is no error: it marks the
  // variable as optimised away. With a single 5 on the stack, minus has no second operand and
  // leaves the 5 as the result.
  struct row {
    const char *name;
    std::vector<uint8_t> bytes;
    symbol_class cls;
    int64_t value;
    const char *complaint;
  } rows[] = {
    { "minus", { OP_const1u, 10, OP_const1u, 3, OP_minus }, LOC_STATIC, 7, nullptr },
    { "plus", { OP_const1u, 10, OP_const1u, 3, OP_plus }, LOC_STATIC, 13, nullptr },
    { "uconst", { OP_plus_uconst, 8 }, LOC_STATIC, 8, nullptr },
    { "negative", { OP_consts, 0x7c }, LOC_STATIC, -4, nullptr },
    { "regx", { OP_regx, 0x22 }, LOC_REG, 0x22, nullptr },
    { "empty", {}, LOC_OPTIMIZED_AWAY, 0, nullptr },
    { "nobase", { OP_fbreg, 0x7c }, LOC_LOCAL, -4, "DW_AT_frame_base missing for DW_OP_fbreg" },
    // Popping below the first entry and unknown operations stop with the top so far.
    { "underflow", { OP_const1u, 5, OP_minus }, LOC_STATIC, 5, "unsupported stack op: 'DW_OP_minus'" },
    { "unknown", { OP_const1u, 6, 0x06 }, LOC_STATIC, 6, "unsupported stack op: 'DW_OP_deref'" },
  };
  for (const row &r : rows)
    {
      // Complaint counts start afresh for each row, so an earlier row's complaints cannot affect
      // whether this row's text is printed.
      reset_complaints(0, 0);
      unit u;
      die &root = *u.root;
      root.str(AT_name, "loc.c").addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1100);
      die &i = root.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
      die &f = root.add(TAG_subprogram).str(AT_name, "f").addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1010);
      // The bytes go in through a block form rather than the expression builder, which lets a row
      // hold an incomplete or unknown operation.
      f.add(TAG_variable).str(AT_name, r.name).ref(AT_type, i).block(AT_location, FORM_block1, r.bytes);
      objfile *o = load(sections_of({ &u }), true);
      ASSERT_FALSE(last.unwound) << r.name << ": " << last.err;
      symbol *s = dwarf2_test_symbol(o, r.name);
      ASSERT_NE(s, nullptr) << r.name;
      EXPECT_EQ(s->address_class, r.cls) << r.name;
      EXPECT_EQ(static_cast<int64_t>(s->value.address), r.value) << r.name;
      if (r.complaint)
        {
          EXPECT_NE(last.out.find(r.complaint), std::string::npos) << r.name << ": " << last.out;
        }
      objfiles_destroy_all();
    }
  // Pushing past the 64 entries of the stack is refused with the top so far.
  std::vector<uint8_t> deep;
  // Each round adds an opcode and its operand, 140 bytes in all, which still fits the one-byte
  // length of block1. The pushed values count up from 0, so the final value tells how many pushes
  // worked: 62 means that 63 succeeded and the next one was refused.
  for (int k = 0; k < 70; k++)
    deep.insert(deep.end(), { OP_const1u, static_cast<uint8_t>(k) });
  unit u;
  u.root->str(AT_name, "deep.c");
  u.root->add(TAG_variable).str(AT_name, "deep").flag(AT_external).block(AT_location, FORM_block1, deep);
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err;
  symbol *s = dwarf2_test_symbol(o, "deep");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->value.address, 62u);
  EXPECT_NE(last.out.find("unsupported stack op: 'DW_OP_const1u'"), std::string::npos) << last.out;
}

TEST_P(Dwarf2Test, ConstantsInEveryForm)
{
  // The fixed-size forms are zero-extended: 0xfe stays 254 and does not become -2, and 0x89abcdef
  // stays positive. Only sdata carries a sign, so -300 survives as a negative number. A data8
  // constant keeps its lower half, 0x87654321.
  struct row {
    const char *name;
    unsigned form;
    uint64_t number;
    symbol_class cls;
    int64_t value;
  } rows[] = {
    { "d1", FORM_data1, 0xfe, LOC_CONSTANT_INT, 0xfe },
    { "d2", FORM_data2, 0xfedc, LOC_CONSTANT_INT, 0xfedc },
    { "d4", FORM_data4, 0x89abcdef, LOC_CONSTANT_INT, 0x89abcdef },
    { "d8", FORM_data8, 0x1234567887654321ull, LOC_CONSTANT_INT, 0x87654321 },  // the low 32 bits
    { "sd", FORM_sdata, static_cast<uint64_t>(-300), LOC_CONSTANT_INT, -300 },
    { "ud", FORM_udata, 300, LOC_CONSTANT_INT, 300 },
  };
  unit u;
  die &r = *u.root;
  r.str(AT_name, "const.c");
  die &i = r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
  for (const row &c : rows)
    r.add(TAG_variable).str(AT_name, c.name).ref(AT_type, i).num(AT_const_value, c.form, c.number);
  r.add(TAG_variable).str(AT_name, "bytes").ref(AT_type, i).block(AT_const_value, FORM_block1, { 1, 2, 3, 4 });
  // This block has 2 bytes for a 4-byte type. The mismatch must produce a complaint and still
  // leave the unit expandable.
  r.add(TAG_variable).str(AT_name, "short_bytes").ref(AT_type, i).block(AT_const_value, FORM_block2, { 9, 9 });
  r.add(TAG_variable).str(AT_name, "address").ref(AT_type, i).addr(AT_const_value, 0x01020304);
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err;
  for (const row &c : rows)
    {
      symbol *s = dwarf2_test_symbol(o, c.name);
      ASSERT_NE(s, nullptr) << c.name;
      EXPECT_EQ(s->address_class, c.cls) << c.name;
      EXPECT_EQ(s->value.integer, c.value) << c.name;
    }
  symbol *bytes = dwarf2_test_symbol(o, "bytes");
  ASSERT_EQ(bytes->address_class, LOC_CONSTANT_BYTES);
  // Block bytes are stored as they stand, so the third byte is 3 in both byte orders. The address
  // constant below is different: it is a number, so 0x01020304 starts with 1 or with 4 depending
  // on the order.
  EXPECT_EQ(bytes->value.bytes[2], 3);
  symbol *address = dwarf2_test_symbol(o, "address");
  ASSERT_EQ(address->address_class, LOC_CONSTANT_BYTES);
  // In the target's byte order.
  EXPECT_EQ(address->value.bytes[0], endian() == FIXKIT_BIG ? 1 : 4);
  EXPECT_NE(last.out.find("const value length mismatch for 'short_bytes', got 2, expected 4"), std::string::npos)
    << last.out;
}

TEST_P(Dwarf2Test, EmptyStringAttributeReadsAsNoName)
{
  unit u;
  // A zero-length name must behave as if the attribute were missing. The external variable below
  // has a valid location, so nothing but its empty name can keep it out of the global list, whose
  // count is expected to be 0.
  u.root->str(AT_name, "");
  u.root->add(TAG_variable).str(AT_name, "").flag(AT_external).loc(AT_location, e().op(OP_addr).addr(0x10));
  u.root->add(TAG_variable).str(AT_name, "named").loc(AT_location, e().op(OP_addr).addr(0x14));
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err;
  ASSERT_NE(o->psymtabs, nullptr);
  EXPECT_STREQ(o->psymtabs->file_name, "");
  EXPECT_EQ(o->psymtabs->globals_count, 0);
  // The symtab of a nameless unit is named "<unknown>".
  ASSERT_NE(o->psymtabs->symtab, nullptr);
  EXPECT_STREQ(o->psymtabs->symtab->file_name, "<unknown>");
}

// ---- Types ------------------------------------------------------------------------------------

TEST_P(Dwarf2Test, TypeDiesBecomeTypes)
{
  // One unit holds a die for each kind of type under test, and each gets a variable of that type.
  // The checks then reach the types through the variables, as ordinary symbol lookups would, which
  // also covers types that have no name to look up.
  expr x = e();
  unit u;
  die &r = *u.root;
  r.str(AT_name, "types.c").num(AT_language, FORM_data1, dw2::LANG_C_plain);
  die &i = r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
  die &uc = r.add(TAG_base_type).str(AT_name, "unsigned char").num(AT_byte_size, FORM_data1, 1).num(AT_encoding, FORM_data1, ATE_unsigned_char);
  die &fl = r.add(TAG_base_type).str(AT_name, "float").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_float);
  // The encoding 0x33 is not a known one. The type must fall back to a plain integer, with a
  // complaint, so that one odd base type does not cost the whole unit.
  die &odd = r.add(TAG_base_type).str(AT_name, "odd").num(AT_byte_size, FORM_data1, 2).num(AT_encoding, FORM_data1, 0x33);
  die &unnamed = r.add(TAG_base_type).num(AT_byte_size, FORM_data1, 2).num(AT_encoding, FORM_data1, ATE_unsigned);
  // A struct with a member at plus_uconst 8 and a 4-bit field at bit offset 20.
  die &s = r.add(TAG_structure_type).str(AT_name, "s").num(AT_byte_size, FORM_data1, 16);
  s.add(TAG_member).str(AT_name, "far").ref(AT_type, i).loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(8));
  // The field sits in a 4-byte container at byte 4, and its bit offset counts from the most
  // significant bit of that container. The expected position is therefore bit 52 in big-endian
  // order and bit 40 in little-endian order.
  s.add(TAG_member).str(AT_name, "bits").ref(AT_type, i).num(AT_byte_size, FORM_data1, 4)
    .num(AT_bit_offset, FORM_data1, 20).num(AT_bit_size, FORM_data1, 4)
    .loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(4));
  die &stub = r.add(TAG_structure_type).str(AT_name, "stub").flag(AT_declaration);
  die &ptr = r.add(TAG_pointer_type).num(AT_byte_size, FORM_data1, 4).ref(AT_type, stub);
  die &arr = r.add(TAG_array_type).ref(AT_type, i);
  arr.add(TAG_subrange_type).ref(AT_type, i).num(AT_upper_bound, FORM_data1, 9);
  arr.add(TAG_subrange_type).ref(AT_type, i).num(AT_lower_bound, FORM_data1, 1).num(AT_upper_bound, FORM_data1, 3);
  // An array with no subrange has no known size. It is still a usable array type, with an upper
  // bound of -1.
  die &open = r.add(TAG_array_type).ref(AT_type, uc);
  die &loose = r.add(TAG_array_type).ref(AT_type, i);
  // A string form is no valid way to give a number, and its value here is just the terminating
  // zero. The reader must still consume that byte to stay in step with the dies that follow; the
  // bound itself then becomes 1, as checked below.
  loose.add(TAG_subrange_type).ref(AT_type, i).num(AT_upper_bound, FORM_string, 0);
  die &cst = r.add(TAG_const_type).ref(AT_type, i);
  die &fn = r.add(TAG_subroutine_type).ref(AT_type, i).flag(AT_prototyped);
  fn.add(TAG_formal_parameter).ref(AT_type, fl);
  // This die stands for the "..." of a prototype. It must set the varargs flag and must not be
  // counted as a parameter, so the function type ends up with one field, the float.
  fn.add(TAG_unspecified_parameters);
  die &e_die = r.add(TAG_enumeration_type).str(AT_name, "sign").num(AT_byte_size, FORM_data1, 4);
  e_die.add(TAG_enumerator).str(AT_name, "MINUS").sdata(AT_const_value, -1);
  e_die.add(TAG_enumerator).str(AT_name, "PLUS").sdata(AT_const_value, 1);
  die &str = r.add(TAG_string_type).num(AT_string_length, FORM_data1, 12);
  struct { const char *name; die *type; } vars[] = {
    { "v_uc", &uc }, { "v_fl", &fl }, { "v_odd", &odd }, { "v_unnamed", &unnamed }, { "v_s", &s },
    { "v_ptr", &ptr }, { "v_arr", &arr }, { "v_open", &open }, { "v_loose", &loose }, { "v_const", &cst },
    { "v_fn", &fn }, { "v_sign", &e_die }, { "v_str", &str },
  };
  // All the variables share one address, which does no harm because only their types are examined.
  for (auto &v : vars)
    r.add(TAG_variable).str(AT_name, v.name).ref(AT_type, *v.type).flag(AT_external)
      .loc(AT_location, expr(x).op(OP_addr).addr(0x4000));
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err;
  auto type_of = [&] (const char *name) {
    symbol *sym = dwarf2_test_symbol(o, name);
    EXPECT_NE(sym, nullptr) << name;
    return sym ? sym->type : nullptr;
  };
  type_node *t = type_of("v_uc");
  EXPECT_EQ(t->code, TYPE_CODE_INT);
  EXPECT_TRUE(t->flags & TYPE_FLAG_UNSIGNED);
  EXPECT_EQ(type_of("v_fl")->code, TYPE_CODE_FLT);
  EXPECT_EQ(type_of("v_odd")->code, TYPE_CODE_INT);
  EXPECT_NE(last.out.find("unsupported DW_AT_encoding: 'DW_ATE_<unknown>'"), std::string::npos);
  EXPECT_EQ(type_of("v_unnamed")->length, 2);

  t = type_of("v_s");
  ASSERT_EQ(t->code, TYPE_CODE_STRUCT);
  ASSERT_EQ(t->nfields, 2);
  EXPECT_EQ(t->fields[0].bitpos, 64);
  // Big-endian: the bit offset is added; little-endian: 32 - 20 - 4.
  EXPECT_EQ(t->fields[1].bitpos, endian() == FIXKIT_BIG ? 32 + 20 : 32 + 8);
  EXPECT_EQ(t->fields[1].bitsize, 4);

  t = type_of("v_ptr");
  ASSERT_EQ(t->code, TYPE_CODE_PTR);
  // The pointer leads to a structure that is only declared, so its target is marked as a stub. The
  // declaration must not put a symbol for the structure into the struct namespace, where it could
  // hide a full definition from another unit.
  EXPECT_TRUE(t->target_type->flags & TYPE_FLAG_STUB);
  EXPECT_EQ(dwarf2_test_symbol(o, "stub", NAMESPACE_STRUCT), nullptr);

  // The first subrange is the outer dimension: int [10][3].
  t = type_of("v_arr");
  ASSERT_EQ(t->code, TYPE_CODE_ARRAY);
  // An array's field 0 has the index range as its type, and that range keeps its lower bound in
  // the bitpos of field 0 and its upper bound in that of field 1. Here 9 is the last index of the
  // ten outer elements, and the inner range runs from 1 to 3.
  EXPECT_EQ(t->fields[0].type->fields[1].bitpos, 9);
  ASSERT_EQ(t->target_type->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(t->target_type->fields[0].type->fields[0].bitpos, 1);
  EXPECT_EQ(t->target_type->fields[0].type->fields[1].bitpos, 3);
  t = type_of("v_open");
  ASSERT_EQ(t->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(t->fields[0].type->fields[1].bitpos, -1);
  t = type_of("v_loose");
  EXPECT_EQ(t->fields[0].type->fields[1].bitpos, 1);
  EXPECT_NE(last.out.find("non-constant array bounds form 'DW_FORM_string' ignored"), std::string::npos);

  // The const qualifier has no type of its own here: the variable gets the plain integer type and
  // a complaint notes what was dropped.
  EXPECT_EQ(type_of("v_const")->code, TYPE_CODE_INT);
  EXPECT_NE(last.out.find("type qualifier 'const' ignored"), std::string::npos);
  t = type_of("v_fn");
  ASSERT_EQ(t->code, TYPE_CODE_FUNC);
  EXPECT_TRUE(t->flags & TYPE_FLAG_VARARGS);
  EXPECT_TRUE(t->flags & TYPE_FLAG_HAS_PROTOTYPE);
  ASSERT_EQ(t->nfields, 1);
  EXPECT_EQ(t->fields[0].type->code, TYPE_CODE_FLT);
  t = type_of("v_sign");
  ASSERT_EQ(t->code, TYPE_CODE_ENUM);
  // One negative enumerator is enough to keep the enumeration signed. Enumerator values are held
  // in bitpos too, so the first field reads -1.
  EXPECT_FALSE(t->flags & TYPE_FLAG_UNSIGNED);
  EXPECT_EQ(t->fields[0].bitpos, -1);
  EXPECT_EQ(type_of("v_str")->code, TYPE_CODE_STRING);
}

TEST_P(Dwarf2Test, FortranArraysStartAtOne)
{
  unit u;
  die &r = *u.root;
  r.str(AT_name, "f.f").num(AT_language, FORM_data1, LANG_Fortran77);
  die &i = r.add(TAG_base_type).str(AT_name, "integer").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
  die &a = r.add(TAG_array_type).ref(AT_type, i);
  // No lower bound is given, so it has to come from the unit's language. Fortran gives 1 and thus
  // the range 1 to 5, whereas the C unit in the test above starts the same kind of array at 0.
  a.add(TAG_subrange_type).ref(AT_type, i).num(AT_upper_bound, FORM_data1, 5);
  r.add(TAG_variable).str(AT_name, "vec").ref(AT_type, a).flag(AT_external).loc(AT_location, e().op(OP_addr).addr(0x10));
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err;
  type_node *t = dwarf2_test_symbol(o, "vec")->type;
  EXPECT_EQ(t->fields[0].type->fields[0].bitpos, 1);
  EXPECT_EQ(t->fields[0].type->fields[1].bitpos, 5);
}

TEST_P(Dwarf2Test, CppClassWithVptrMethodsAndBase)
{
  expr x = e();
  unit u;
  die &r = *u.root;
  r.str(AT_name, "c.cc").num(AT_language, FORM_data1, LANG_C_plus_plus);
  die &i = r.add(TAG_base_type).str(AT_name, "int").num(AT_byte_size, FORM_data1, 4).num(AT_encoding, FORM_data1, ATE_signed);
  die &base = r.add(TAG_structure_type).str(AT_name, "B").num(AT_byte_size, FORM_data1, 4);
  base.add(TAG_member).str(AT_name, "bv").ref(AT_type, i).loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(0));
  die &k = r.add(TAG_class_type).str(AT_name, "K").num(AT_byte_size, FORM_data1, 12);
  die &kptr = r.add(TAG_pointer_type).ref(AT_type, k);
  // The containing type names the class that holds the virtual table pointer. Here that is K
  // itself, so the finished type must give itself as its vptr base type and not the base B.
  k.ref(AT_containing_type, k);
  // Accessibility 1 is public and 3 is private. The base becomes field 0, followed by the table
  // pointer as field 1 and secret as field 2, and the expectations below use these indexes.
  k.add(TAG_inheritance).ref(AT_type, base).loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(0))
    .num(AT_accessibility, FORM_data1, 1);
  k.add(TAG_member).str(AT_name, "_vptr$K").ref(AT_type, kptr).loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(4))
    .flag(AT_artificial);
  k.add(TAG_member).str(AT_name, "secret").ref(AT_type, i).loc(AT_data_member_location, expr(x).op(OP_plus_uconst).u(8))
    .num(AT_accessibility, FORM_data1, 3);
  // The parameter lacks the artificial flag, so there is no hidden object pointer and the method
  // counts as static. The method spin, below, has an artificial first parameter and a table slot,
  // so it counts as virtual.
  die &st = k.add(TAG_subprogram).str(AT_name, "make__1K").ref(AT_type, i);
  st.add(TAG_formal_parameter).ref(AT_type, i);
  die &vm = k.add(TAG_subprogram).str(AT_name, "spin__1K").ref(AT_type, i)
              .loc(AT_vtable_elem_location, expr(x).op(OP_constu).u(0)).ref(AT_containing_type, k);
  vm.add(TAG_formal_parameter).ref(AT_type, kptr).flag(AT_artificial);
  r.add(TAG_variable).str(AT_name, "kk").ref(AT_type, k).flag(AT_external).loc(AT_location, expr(x).op(OP_addr).addr(0x40));
  objfile *o = load(sections_of({ &u }), true);
  ASSERT_FALSE(last.unwound) << last.err;
  type_node *t = dwarf2_test_symbol(o, "kk")->type;
  ASSERT_EQ(t->code, TYPE_CODE_STRUCT);
  ASSERT_EQ(t->nfields, 3);
  cplus_part *part = t->type_specific.cplus_stuff;
  EXPECT_EQ(part->n_baseclasses, 1);
  EXPECT_STREQ(t->fields[0].name, "B");
  EXPECT_EQ(t->vptr_fieldno, 1);
  EXPECT_EQ(t->vptr_basetype, t);
  // The private bits are indexed by field number. Field 2 is set by its accessibility and field 1
  // because it is artificial, although it has no accessibility attribute.
  EXPECT_TRUE(part->private_field_bits[0] & (1 << 2));
  EXPECT_TRUE(part->private_field_bits[0] & (1 << 1));   // artificial
  ASSERT_EQ(part->nfn_fields, 2);
  // The name before the double underscore becomes the method's name, so make__1K is listed under
  // "make". The offset field doubles as a marker: 1 means static, and a virtual slot n is stored
  // as n + 2, so slot 0 reads as 2.
  EXPECT_STREQ(part->fn_fieldlists[0].name, "make");
  EXPECT_EQ(method_field_voffset(&part->fn_fieldlists[0].overloads[0]), 1u);   // static
  EXPECT_STREQ(part->fn_fieldlists[1].name, "spin");
  EXPECT_EQ(method_field_voffset(&part->fn_fieldlists[1].overloads[0]), 2u);   // virtual, slot 0
  EXPECT_EQ(part->fn_fieldlists[1].overloads[0].type->code, TYPE_CODE_METHOD);
}

TEST_P(Dwarf2Test, TypeDiesThatCannotBeBuiltAreErrors)
{
  // Each row builds a type that can never be completed. The two cycles have to be detected,
  // because following them would recurse without end. The reference bytes mean 0x1000 or 0x100000
  // depending on the order, and neither offset holds a die. The label exists, but its tag is not
  // that of a type.
  struct row {
    const char *what;
    void (*build) (die &root);
    const char *message;
  } rows[] = {
    { "typedef cycle",
      [] (die &r) {
        die &a = r.add(TAG_typedef).str(AT_name, "a");
        die &b = r.add(TAG_typedef).str(AT_name, "b").ref(AT_type, a);
        a.ref(AT_type, b);
        r.add(TAG_variable).str(AT_name, "v").ref(AT_type, a);
      },
      "Dwarf Error: Problem turning type die at offset into vorn type." },
    { "array of itself",
      [] (die &r) {
        die &a = r.add(TAG_array_type);
        a.ref(AT_type, a);
        r.add(TAG_variable).str(AT_name, "v").ref(AT_type, a);
      },
      "Dwarf Error: Problem turning type die at offset into vorn type." },
    { "missing referent",
      [] (die &r) { r.add(TAG_variable).str(AT_name, "v").raw(AT_type, FORM_ref4, { 0, 0, 0x10, 0 }); },
      "Dwarf Error: Cannot find referent at offset" },
    { "type die of an odd tag",
      [] (die &r) {
        die &l = r.add(TAG_label).str(AT_name, "here");
        r.add(TAG_variable).str(AT_name, "v").ref(AT_type, l);
      },
      "Dwarf Error: Cannot find type of die." },
  };
  for (const row &rw : rows)
    {
      unit u;
      u.root->str(AT_name, "bad.c");
      rw.build(*u.root);
      // The error arises during expansion, so the partial symtab made by the scan is still there.
      objfile *o = load(sections_of({ &u }), true);
      EXPECT_TRUE(last.unwound) << rw.what;
      EXPECT_NE(last.err.find(rw.message), std::string::npos) << rw.what << ": " << last.err;
      // The psymtab stays unread; the builder kept nothing pending.
      ASSERT_NE(o->psymtabs, nullptr);
      // A failed expansion must not mark the partial symtab as read; otherwise later lookups would
      // take the missing symbols for a complete answer.
      EXPECT_FALSE(o->psymtabs->is_read_in) << rw.what;
      objfiles_destroy_all();
    }
}

// ---- The line program ---------------------------------------------------------------------------

TEST_P(Dwarf2Test, LineProgramOpcodes)
{
  struct row {
    const char *what;
    void (*program) (line_program &);
    std::vector<std::pair<int, uint32_t>> rows;   // (line, pc) in emission order
    bool mangled;
  } rows[] = {
    { "special opcode 0x4b",
      [] (line_program &p) { p.set_address(0x1000).copy().special(0x4b).end_sequence(); },
      { { 1, 0x1000 }, { 5, 0x1008 }, { 5, 0x1008 } }, false },
    { "const_add_pc",
      [] (line_program &p) { p.set_address(0x1000).const_add_pc().copy().end_sequence(); },
      { { 1, 0x1000 + 17 * 2 }, { 1, 0x1000 + 17 * 2 } }, false },
    { "fixed advance, advance line",
      [] (line_program &p) { p.set_address(0x1000).fixed_advance_pc(6).advance_line(9).copy().end_sequence(); },
      { { 10, 0x1006 }, { 10, 0x1006 } }, false },
    { "second sequence starts again",
      [] (line_program &p) {
        p.set_address(0x1000).advance_line(4).copy().end_sequence();
        p.raw({ 1 }).end_sequence();
      },
      { { 5, 0x1000 }, { 5, 0x1000 }, { 1, 0 }, { 1, 0 } }, false },
    { "sub-opcode 4",
      [] (line_program &p) { p.set_address(0x1000).copy().extended(4, {}).copy().end_sequence(); },
      { { 1, 0x1000 } }, true },
    { "file index outside the table",
      [] (line_program &p) { p.set_address(0x1000).copy().set_file(7).copy().end_sequence(); },
      { { 1, 0x1000 } }, true },
    { "operand past the program",
      [] (line_program &p) { p.set_address(0x1000).copy().raw({ 9, 1 }); },
      { { 1, 0x1000 } }, true },
  };
  for (const row &rw : rows)
    {
      reset_complaints(0, 0);
      line_program p;
      p.endian = endian();
      p.files.push_back({ "lines.c", 0 });
      rw.program(p);
      unit u;
      u.root->str(AT_name, "lines.c").num(AT_stmt_list, FORM_data4, 0).addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1100);
      objfile *o = load(sections_of({ &u }, p.bytes()), true);
      ASSERT_FALSE(last.unwound) << rw.what << ": " << last.err;
      symtab *s = o->psymtabs->symtab;
      ASSERT_NE(s, nullptr) << rw.what;
      std::vector<std::pair<int, uint32_t>> got;
      // A symtab may have no line table at all; the list then stays empty and the comparison
      // reports it instead of crashing.
      if (s->lines)
        for (int k = 0; k < s->lines->entry_count; k++)
          got.push_back({ s->lines->entries[k].line, static_cast<uint32_t>(s->lines->entries[k].pc) });
      EXPECT_EQ(got, rw.rows) << rw.what;
      // Both directions are checked: a damaged program must raise the complaint and a well-formed
      // one must not.
      EXPECT_EQ(last.out.find("mangled .debug_line section") != std::string::npos, rw.mangled)
        << rw.what << ": " << last.out;
      objfiles_destroy_all();
    }
}

TEST_P(Dwarf2Test, DamagedLineHeadersAreMangled)
{
  // A line range of 0 would be a divisor when special opcodes are decoded. An opcode base of 13
  // announces 12 standard opcodes where DWARF 2 defines 9. Directory index 3 points into a table
  // with no entries. Each fault has to be found before the opcodes are run.
  struct row {
    const char *what;
    void (*damage) (line_program &);
  } rows[] = {
    { "line range 0", [] (line_program &p) { p.line_range = 0; } },
    { "opcode base 0", [] (line_program &p) { p.opcode_base = 0; } },
    { "opcode base 13", [] (line_program &p) { p.opcode_base = 13; } },
    { "directory index outside the table", [] (line_program &p) { p.files[0].directory = 3; } },
  };
  for (const row &rw : rows)
    {
      reset_complaints(0, 0);
      line_program p;
      p.endian = endian();
      p.files.push_back({ "lines.c", 0 });
      // The damage comes before the opcodes are added and before the bytes are produced, so the
      // header is written with the bad value.
      rw.damage(p);
      p.set_address(0x1000).copy().end_sequence();
      unit u;
      u.root->str(AT_name, "lines.c").num(AT_stmt_list, FORM_data4, 0);
      u.root->add(TAG_variable).str(AT_name, "kept").flag(AT_external).loc(AT_location, e().op(OP_addr).addr(0x10));
      objfile *o = load(sections_of({ &u }, p.bytes()), true);
      ASSERT_FALSE(last.unwound) << rw.what << ": " << last.err;
      EXPECT_NE(last.out.find("mangled .debug_line section"), std::string::npos) << rw.what << ": " << last.out;
      // The unit's symbols are still built.
      EXPECT_NE(dwarf2_test_symbol(o, "kept"), nullptr) << rw.what;
      objfiles_destroy_all();
    }
  // A program longer than its section, and no section at all.
  line_program p;
  p.endian = endian();
  p.set_address(0x1000).copy().end_sequence();
  std::vector<uint8_t> bytes = p.bytes();
  // The header's length field still describes the full program, so after the cut it reaches 3
  // bytes past the section's end.
  bytes.resize(bytes.size() - 3);
  unit u;
  u.root->str(AT_name, "short.c").num(AT_stmt_list, FORM_data4, 0);
  load(sections_of({ &u }, bytes), true);
  EXPECT_NE(last.out.find("mangled .debug_line section"), std::string::npos) << last.out;
  objfiles_destroy_all();
  // The unit still refers to a line program while no line bytes are supplied. That earns a message
  // of its own, distinct from the one for damaged data.
  load(sections_of({ &u }), true);
  EXPECT_NE(last.out.find("missing .debug_line section"), std::string::npos) << last.out;
}

TEST_P(Dwarf2Test, RelativeFileNamesFindThePendingFileOfTheUnitDirectory)
{
  line_program p;
  p.endian = endian();
  p.directories.push_back("/inc");
  p.files.push_back({ "main.c", 0 });
  p.files.push_back({ "defs.h", 1 });
  // The program switches from file 1 to file 2 and back again. Returning to file 1 must find the
  // entry already in use, which is why the counts below demand exactly one symtab for each file.
  p.set_address(0x1000).copy().set_file(2).advance_line(1).advance_pc(2).copy().set_file(1).advance_pc(2).copy()
    .end_sequence();
  unit u;
  // The unit's own name is the joined "/src/main.c": file 1 must select it, not make another.
  u.root->str(AT_name, "/src/main.c").str(AT_comp_dir, "/src").num(AT_stmt_list, FORM_data4, 0)
    .addr(AT_low_pc, 0x1000).addr(AT_high_pc, 0x1010);
  objfile *o = load(sections_of({ &u }, p.bytes()), true);
  ASSERT_FALSE(last.unwound) << last.err;
  int main_files = 0, header_files = 0;
  for (symtab *s = o->symtabs; s; s = s->next)
    {
      // The comparisons add 0 or 1 to the counters. The header keeps the short name from the file
      // table, without its directory, and a bare "main.c" would mean that the name was never
      // matched with the unit's.
      std::string name = s->file_name;
      main_files += name == "/src/main.c";
      header_files += name == "defs.h";
      EXPECT_NE(name, "main.c");
    }
  EXPECT_EQ(main_files, 1);
  EXPECT_EQ(header_files, 1);
}

// ---- Names ----------------------------------------------------------------------------------------

TEST(Dwarf2Names, TablesNameStandardCodesAndMarkUnknownOnes)
{
  // The rows take codes from inside each table, from its gaps and from beyond its end. The
  // operation codes are computed ranges: 0x7e is 0x70 + 14 for breg14, and 0x4f is 0x30 + 31 for
  // lit31. The fallback for operations has no "DW_" prefix, unlike the others, and for flags any
  // value but 0 reads as true, as the 2 shows.
  struct row {
    const char *(*table) (unsigned);
    unsigned code;
    const char *name;
  } rows[] = {
    { dwarf2_tag_text, 0x00, "DW_TAG_padding" },
    { dwarf2_tag_text, 0x2e, "DW_TAG_subprogram" },
    { dwarf2_tag_text, 0x4103, "DW_TAG_class_template" },
    { dwarf2_tag_text, 0x99, "DW_TAG_<unknown>" },
    { dwarf2_attribute_text, 0x4d, "DW_AT_vtable_elem_location" },
    { dwarf2_attribute_text, 0x2106, "DW_AT_body_end" },
    { dwarf2_attribute_text, 0x2007, "DW_AT_<unknown>" },
    { dwarf2_form_text, 0x16, "DW_FORM_indirect" },
    { dwarf2_form_text, 0x17, "DW_FORM_<unknown>" },
    { dwarf2_op_text, 0x1c, "DW_OP_minus" },
    { dwarf2_op_text, 0x7e, "DW_OP_breg14" },
    { dwarf2_op_text, 0x4f, "DW_OP_lit31" },
    { dwarf2_op_text, 0x97, "OP_<unknown>" },
    { dwarf2_encoding_text, 8, "DW_ATE_unsigned_char" },
    { dwarf2_encoding_text, 9, "DW_ATE_<unknown>" },
    { dwarf2_flag_text, 2, "TRUE" },
    { dwarf2_flag_text, 0, "FALSE" },
  };
  for (const row &r : rows)
    EXPECT_STREQ(r.table(r.code), r.name) << r.code;
}

// ---- The twins of the fixture programs -----------------------------------------------------------

namespace {

// Assembles the program with the simulator runtime the way the fixtures are made.
fixkit_object assemble_program (const std::string &program, fixkit_endian endian)
{
  // The runtime and the program are joined into one source text, each introduced by a .srcfile
  // line with its name.
  std::string source;
  for (const std::string &name : { std::string("runtime.s"), program + ".s" })
    {
      std::ifstream in(std::string(VORN_FIXTURE_SOURCE_DIR) + "/programs/" + name);
      std::stringstream text;
      text << in.rdbuf();
      source += ".srcfile \"" + name + "\"\n" + text.str() + "\n";
    }
  fixkit_asm_options options;
  options.endian = endian;
  options.defines.push_back("SIM");
  fixkit_object object;
  std::string errors;
  // A fatal assertion is not possible in a function that returns a value, so a failure to assemble
  // is recorded and the object is returned anyway.
  EXPECT_TRUE(fixkit_assemble(source, options, &object, &errors)) << errors;
  return object;
}

}  // namespace

TEST_P(Dwarf2Test, TwinsDescribeTheFixturePrograms)
{
  fixkit_object calls = assemble_program("calls", endian());
  dw2_twin_sections twin;
  std::string error;
  ASSERT_TRUE(dw2_twin_sections_of("calls", calls, &twin, &error)) << error;
  dwarf2_test_sections s;
  s.info = twin.info;
  s.abbrev = twin.abbrev;
  s.line = twin.line;
  s.big_endian = endian() == FIXKIT_BIG;
  objfile *o = load(s, true);
  ASSERT_FALSE(last.unwound) << last.err << last.out;
  EXPECT_EQ(last.out, "");                    // no complaints
  // The expected addresses come from the assembler's labels and not from constants, so the test
  // keeps working when the fixture source changes its layout.
  uint32_t g_start, g_end, line7;
  ASSERT_TRUE(fixkit_label_value(calls, "_g", &g_start));
  ASSERT_TRUE(fixkit_label_value(calls, ".LGend", &g_end));
  ASSERT_TRUE(fixkit_label_value(calls, ".LG7", &line7));
  symbol *g = dwarf2_test_symbol(o, "g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->value.function_block->start, g_start);
  EXPECT_EQ(g->value.function_block->end, g_end);
  symbol *b = block_find_symbol(g->value.function_block, "b", NAMESPACE_VARIABLE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->address_class, LOC_BASEREG_PARAM);
  EXPECT_EQ(b->base_register, 14);
  EXPECT_EQ(static_cast<int64_t>(b->value.address), -4);
  symtab *st = dwarf2_test_psymtab(o, "calls.c")->symtab;
  ASSERT_NE(st, nullptr);
  int exact = 0;
  int index = line_table_best_entry(st->lines, 7, &exact);
  ASSERT_GE(index, 0);
  EXPECT_TRUE(exact);
  EXPECT_EQ(st->lines->entries[index].pc, line7);
  objfiles_destroy_all();

  fixkit_object types = assemble_program("types", endian());
  ASSERT_TRUE(dw2_twin_sections_of("types", types, &twin, &error)) << error;
  // The same section holder is used again. Only the three byte vectors change, since the byte
  // order is that of the first program.
  s.info = twin.info;
  s.abbrev = twin.abbrev;
  s.line = twin.line;
  o = load(s, true);
  ASSERT_FALSE(last.unwound) << last.err << last.out;
  symbol *nodes = dwarf2_test_symbol(o, "nodes");
  ASSERT_NE(nodes, nullptr);
  // The variable is an array, so the structure under test is the type of its elements.
  type_node *node = nodes->type->target_type;
  ASSERT_EQ(node->code, TYPE_CODE_STRUCT);
  ASSERT_EQ(node->nfields, 5);
  // The bit field lies at bit 128 in both byte orders, as the stabs say.
  EXPECT_EQ(node->fields[4].bitpos, 128);
  EXPECT_EQ(node->fields[4].bitsize, 3);
  // twice's lines belong to the header.
  bool header_has_lines = false;
  // The header needs a symtab that has line rows, not just one that exists, so the loop also
  // checks the entry count.
  for (symtab *t = o->symtabs; t; t = t->next)
    if (std::string(t->file_name) == "types.h" && t->lines && t->lines->entry_count > 0)
      header_has_lines = true;
  EXPECT_TRUE(header_has_lines);
  symbol *c = dwarf2_test_symbol(o, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->address_class, LOC_BASEREG);
}
