// tests/readers/stabs_fixture_test.cpp: the stabs scanner and the expansion on the
// fixture programs: partial symtabs with their ranges, partial symbols and header-file
// dependencies; the symbols, types, blocks and lines an expansion makes; globals resolved
// from minimal symbols; units in a second ".stab" section; the complaints and errors of
// damaged files.  Every program is read in both byte orders.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "readers/stabs_internal.h"
#include "stabs_test_util.h"

// Reads fixture COFF files through the stabs scanner and checks first the partial symtabs, then
// the full symbols, types, blocks and lines that an expansion builds from them. A test loads a
// program, picks a partial symtab by file name, expands it and looks symbols up by name in the
// objfile. Minimal symbols that a global should take its address from are installed before the
// expansion. Complaint settings and the reading depth are global state, so TearDown resets them
// after each test. The parameter is the byte-order suffix of the file name, which runs each test
// on a "be" and an "le" build of the same program.
class StabsFixtureTest : public InterpreterTest, public ::testing::WithParamInterface<const char *> {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
  }
  // The objfiles go before the interpreter fixture is torn down. The reading depth is put back to
  // 0 whatever a test left in it, so an expansion that ended in an error cannot affect the next
  // test.
  void TearDown () override
  {
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    symbol_reading_depth = 0;
    InterpreterTest::TearDown();
  }
  // With program "types" and parameter "be" this gives "types-be.coff" in the fixture directory.
  std::string path (const std::string &program)
  {
    return std::string(VORN_FIXTURE_DIR) + "/" + program + "-" + GetParam() + ".coff";
  }
  // A null result is recorded with EXPECT because gtest's ASSERT macros need a function that
  // returns void; callers therefore assert on the returned pointer before they use it.
  objfile *load (const std::string &program)
  {
    objfile *o = stabs_test_load(path(program));
    EXPECT_NE(o, nullptr) << path(program);
    return o;
  }
  // Names are compared whole, including the namespace number after the slash: "/1" is the variable
  // namespace and "/2" the struct tags, so "node/2" does not match a variable called node.
  static bool has (const std::vector<std::string> &names, const std::string &name)
  {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, StabsFixtureTest, ::testing::Values("be", "le"));

// Checks the scan alone, with no expansion: which partial symtabs exist, how they depend on each
// other and which names they list.
TEST_P(StabsFixtureTest, TypesProgramGivesOnePartialSymtabWithItsHeaderAndSymbols)
{
  objfile *o = load("types");
  ASSERT_NE(o, nullptr);
  psymtab *unit = stabs_test_psymtab(o, "types.c");
  psymtab *header = stabs_test_psymtab(o, "types.h");
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(header, nullptr);
  // The header's psymtab only leads to its unit.
  ASSERT_EQ(header->dependency_count, 1);
  EXPECT_EQ(header->dependencies[0], unit);
  // The header lists no symbols itself; "twice", which it defines, has to turn up under the unit
  // below.
  EXPECT_EQ(header->globals_count + header->statics_count, 0);
  // The text range runs from twice (the first function) to the end of main.
  EXPECT_GE(unit->text_start, 0x1000u);
  EXPECT_LT(unit->text_start, unit->text_end);
  std::vector<std::string> names = stabs_test_psymbol_names(unit);
  // Enumeration constants and typedefs share the variable namespace with functions and data, while
  // colour, node and word are tags.
  for (const char *expected : { "walk/1", "main/1", "nodes/1", "w/1", "op/1", "shade/1", "secret/1",
                                "add/1", "twice/1", "calls/1", "colour/2", "node/2", "word/2",
                                "RED/1", "GREEN/1", "BLUE/1", "binop_t/1", "int/1" })
    EXPECT_TRUE(has(names, expected)) << expected;
  // Locals and parameters make no partial symbols.
  EXPECT_FALSE(has(names, "total/1"));
  EXPECT_FALSE(has(names, "list/1"));
}

// Follows each variable to its type after the expansion, so a wrong type number or a node that was
// copied instead of shared shows as a wrong code, length or pointer.
TEST_P(StabsFixtureTest, TypesProgramExpandsToItsCTypes)
{
  objfile *o = load("types");
  ASSERT_NE(o, nullptr);
  stabs_test_expand(stabs_test_psymtab(o, "types.c"));

  symbol *nodes = stabs_test_symbol(o, "nodes");
  ASSERT_NE(nodes, nullptr);
  ASSERT_EQ(nodes->type->code, TYPE_CODE_ARRAY);
  // Three elements of 20 bytes each.
  EXPECT_EQ(nodes->type->length, 60);
  type_node *node = nodes->type->target_type;
  ASSERT_EQ(node->code, TYPE_CODE_STRUCT);
  EXPECT_STREQ(node->tagname, "node");
  EXPECT_EQ(node->length, 20);
  ASSERT_EQ(node->nfields, 5);
  const char *const member_names[] = { "value", "tag", "next", "pair", "mark" };
  for (int i = 0; i < 5; i++)
    EXPECT_STREQ(node->fields[i].name, member_names[i]);
  // Positions are in bits: 32 is byte 4, right after a four-byte value.
  EXPECT_EQ(node->fields[1].bitpos, 32);
  EXPECT_EQ(node->fields[1].bitsize, 0);             // a whole char: no bit field
  EXPECT_EQ(node->fields[2].type->code, TYPE_CODE_PTR);
  // Compared by address: the pointer must lead to the very node being defined, not to a second
  // copy of the struct.
  EXPECT_EQ(node->fields[2].type->target_type, node); // points to itself
  EXPECT_EQ(node->fields[3].type->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(node->fields[3].type->length, 4);
  // Bit 128 is byte 16. With 3 bits the member is narrower than its type, so unlike "tag" it keeps
  // its bit size.
  EXPECT_EQ(node->fields[4].bitpos, 128);
  EXPECT_EQ(node->fields[4].bitsize, 3);
  EXPECT_TRUE(node->fields[4].type->flags & TYPE_FLAG_UNSIGNED);

  symbol *shade = stabs_test_symbol(o, "shade");
  ASSERT_NE(shade, nullptr);
  type_node *colour = shade->type;
  ASSERT_EQ(colour->code, TYPE_CODE_ENUM);
  ASSERT_EQ(colour->nfields, 3);                    // continued in the next entry
  EXPECT_STREQ(colour->fields[0].name, "RED");
  EXPECT_STREQ(colour->fields[2].name, "BLUE");
  // For an enumeration, bitpos holds the constant's value, not a position: GREEN is 5 and BLUE 6.
  EXPECT_EQ(colour->fields[1].bitpos, 5);
  EXPECT_EQ(colour->fields[2].bitpos, 6);
  EXPECT_TRUE(colour->flags & TYPE_FLAG_UNSIGNED);
  // Each constant is also a symbol of its own, and its value has to agree with the field of the
  // enum type.
  symbol *blue = stabs_test_symbol(o, "BLUE");
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->address_class, LOC_CONSTANT_INT);
  EXPECT_EQ(blue->value.integer, 6);

  symbol *w = stabs_test_symbol(o, "w");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->type->code, TYPE_CODE_UNION);
  EXPECT_EQ(w->type->length, 4);
  symbol *op = stabs_test_symbol(o, "op");
  ASSERT_NE(op, nullptr);
  ASSERT_EQ(op->type->code, TYPE_CODE_PTR);
  EXPECT_EQ(op->type->target_type->code, TYPE_CODE_FUNC);
  symbol *secret = stabs_test_symbol(o, "secret");
  ASSERT_NE(secret, nullptr);
  ASSERT_EQ(secret->type->code, TYPE_CODE_PTR);
  // "hidden" is named but has no definition in the unit, so its struct keeps the tag and stays
  // marked as a stub.
  EXPECT_STREQ(secret->type->target_type->tagname, "hidden");
  EXPECT_TRUE(secret->type->target_type->flags & TYPE_FLAG_STUB);

  // The builtin ranges of the unit.
  symbol *unsigned_int = stabs_test_symbol(o, "unsigned int");
  ASSERT_NE(unsigned_int, nullptr);
  EXPECT_EQ(unsigned_int->type->code, TYPE_CODE_INT);
  EXPECT_EQ(unsigned_int->type->length, 4);
  EXPECT_TRUE(unsigned_int->type->flags & TYPE_FLAG_UNSIGNED);
  symbol *void_type = stabs_test_symbol(o, "void");
  ASSERT_NE(void_type, nullptr);
  EXPECT_EQ(void_type->type->code, TYPE_CODE_VOID);
}

// Checks where each symbol lives and how scopes and line tables are laid out. The meaning of a
// symbol's value depends on its address class: a register number, a frame offset, an address or a
// function block.
TEST_P(StabsFixtureTest, TypesProgramExpandsToItsSymbolsBlocksAndLines)
{
  objfile *o = load("types");
  ASSERT_NE(o, nullptr);
  stabs_test_expand(stabs_test_psymtab(o, "types.c"));

  // Register parameters and the register local.
  symbol *a = stabs_test_symbol(o, "a"), *b = stabs_test_symbol(o, "b"), *s = stabs_test_symbol(o, "s");
  ASSERT_TRUE(a && b && s);
  EXPECT_EQ(a->address_class, LOC_REGPARM);
  // For the register classes the address member holds the register number, here 4, 5 and 1.
  EXPECT_EQ(a->value.address, 4u);
  EXPECT_EQ(b->value.address, 5u);
  EXPECT_EQ(s->address_class, LOC_REG);
  EXPECT_EQ(s->value.address, 1u);
  symbol *list = stabs_test_symbol(o, "list"), *total = stabs_test_symbol(o, "total");
  ASSERT_TRUE(list && total);
  EXPECT_EQ(list->address_class, LOC_ARG);
  // Offsets below the frame pointer: the 32-bit words of -16 and -8.
  EXPECT_EQ(list->value.address, static_cast<uint32_t>(-16));
  EXPECT_EQ(total->address_class, LOC_LOCAL);
  EXPECT_EQ(total->value.address, static_cast<uint32_t>(-8));
  // One static is local to a function and the other belongs to the file; both end up with the same
  // address class.
  symbol *visits = stabs_test_symbol(o, "visits"), *calls = stabs_test_symbol(o, "calls");
  ASSERT_TRUE(visits && calls);
  EXPECT_EQ(visits->address_class, LOC_STATIC);
  EXPECT_EQ(calls->address_class, LOC_STATIC);
  EXPECT_NE(visits->value.address, 0u);

  // walk's body: the function block holds its parameters and body locals, "v" and "c"
  // each have a block of their own, nested in that order.
  symbol *walk = stabs_test_symbol(o, "walk");
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->address_class, LOC_FUNCTION);
  block *body = walk->value.function_block;
  ASSERT_NE(body, nullptr);
  EXPECT_NE(block_find_symbol(body, "list", NAMESPACE_VARIABLE), nullptr);
  EXPECT_NE(block_find_symbol(body, "total", NAMESPACE_VARIABLE), nullptr);
  symtab *st = nullptr;
  // The objfile has a symtab for the header as well as for the source file; the primary one is the
  // one whose blocks and lines are checked below.
  for (symtab *t = o->symtabs; t; t = t->next)
    if (t->is_primary)
      st = t;
  ASSERT_NE(st, nullptr);
  EXPECT_STREQ(st->file_name, "types.c");
  EXPECT_STREQ(st->debug_format, "stabs");
  block *v_block = nullptr, *c_block = nullptr;
  for (int i = 0; i < st->blocks->block_count; i++)
    {
      block *bl = st->blocks->blocks[i];
      // Blocks that belong to a function are passed over, so a match is an inner scope. Were "v"
      // wrongly put into walk's own block, v_block would stay null and the assertion after the
      // loop would fail.
      if (block_find_symbol(bl, "v", NAMESPACE_VARIABLE) && !bl->function)
        v_block = bl;
      if (block_find_symbol(bl, "c", NAMESPACE_VARIABLE) && !bl->function)
        c_block = bl;
    }
  ASSERT_TRUE(v_block && c_block);
  // Checked from the inside out: c's block lies in v's, and v's lies in the function body. The
  // starts must differ, but the two blocks may end at the same address.
  EXPECT_EQ(c_block->outer_block, v_block);
  EXPECT_EQ(v_block->outer_block, body);
  EXPECT_LT(v_block->start, c_block->start);
  EXPECT_LE(c_block->end, v_block->end);

  // twice comes from the header: its lines are types.h's, in their own symtab.
  bool header_lines = false;
  // A header symtab without line entries is skipped, so the first entry is read only where one
  // exists.
  for (symtab *t = o->symtabs; t; t = t->next)
    if (std::string(t->file_name) == "types.h" && t->lines && t->lines->entry_count > 0)
      header_lines = t->lines->entries[0].line == 4;
  EXPECT_TRUE(header_lines);
  // walk's first line is 41 at its start address.
  ASSERT_NE(st->lines, nullptr);
  bool found = false;
  for (int i = 0; i < st->lines->entry_count; i++)
    if (st->lines->entries[i].line == 41)
      found = st->lines->entries[i].pc == body->start;
  EXPECT_TRUE(found);
}

// Shows how the expansion settles the address of a global, whose own stab gives none: it looks for
// a minimal symbol of the same name with a leading underscore.
TEST_P(StabsFixtureTest, GlobalsTakeTheirMinimalSymbolsAddressOrStayUnresolved)
{
  objfile *o = load("types");
  ASSERT_NE(o, nullptr);
  // The COFF symbols' minimal symbol for one of the globals; "w" has none.
  msymbol_collection_begin();
  // The minimal symbols have to be installed before the expansion, because that is when globals
  // are matched with them.
  msymbol_record("_nodes", 0x2000, MSYM_BSS, o);
  msymbol_record("_op", 0x3000, MSYM_FILE_BSS, o);   // file-local: resolves nothing
  msymbol_collection_install(o);
  msymbol_collection_discard();
  stabs_test_expand(stabs_test_psymtab(o, "types.c"));
  symbol *nodes = stabs_test_symbol(o, "nodes");
  symbol *w = stabs_test_symbol(o, "w");
  symbol *op = stabs_test_symbol(o, "op");
  ASSERT_TRUE(nodes && w && op);
  // Three outcomes: "nodes" takes 0x2000 from its match, "w" has no match and keeps address 0, and
  // "op" ignores the file-local entry at 0x3000.
  EXPECT_EQ(nodes->address_class, LOC_STATIC);
  EXPECT_EQ(nodes->value.address, 0x2000u);
  EXPECT_EQ(w->address_class, LOC_UNRESOLVED);
  EXPECT_EQ(w->value.address, 0u);
  EXPECT_EQ(op->address_class, LOC_UNRESOLVED);
}

// Both units include the same header, but its contents are recorded once, in the first unit. The
// second can be understood only with the first, which the scan records as a dependency.
TEST_P(StabsFixtureTest, HeaderExclusionMakesTheDefiningUnitADependency)
{
  objfile *o = load("twounits");
  ASSERT_NE(o, nullptr);
  psymtab *first = stabs_test_psymtab(o, "twounits.c");
  psymtab *second = stabs_test_psymtab(o, "twounits_util.c");
  psymtab *header = stabs_test_psymtab(o, "twounits.h");
  ASSERT_TRUE(first && second && header);
  ASSERT_EQ(second->dependency_count, 1);
  // The dependency runs one way: the first unit has everything it needs and depends on nothing.
  EXPECT_EQ(second->dependencies[0], first);
  EXPECT_EQ(first->dependency_count, 0);
  EXPECT_EQ(header->dependencies[0], first);
  EXPECT_TRUE(has(stabs_test_psymbol_names(second), "twice/1"));
  EXPECT_TRUE(has(stabs_test_psymbol_names(first), "count_t/1"));

  // Expanding the second unit reads the first one too, and the header type (1,1) of the
  // second unit is the typedef the first one defined in the header.
  stabs_test_expand(second);
  EXPECT_TRUE(first->is_read_in);
  EXPECT_TRUE(second->is_read_in);
  symbol *n = stabs_test_symbol(o, "n");
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->type->code, TYPE_CODE_TYPEDEF);
  EXPECT_STREQ(n->type->name, "count_t");
  ASSERT_NE(n->type->target_type, nullptr);
  EXPECT_EQ(n->type->target_type->code, TYPE_CODE_INT);
  // Equal addresses show that both units share one typedef node instead of each building its own.
  EXPECT_EQ(stabs_test_symbol(o, "count_t")->type, n->type);
  symbol *twice = stabs_test_symbol(o, "twice");
  ASSERT_NE(twice, nullptr);
  // The target of a function type is its return type, here the same shared typedef.
  EXPECT_EQ(twice->type->target_type, n->type);
}

// Expands a C++ unit and follows the pointer "it" to its class, checking the base, the members,
// the virtual table pointer and the methods.
TEST_P(StabsFixtureTest, AUnitInASecondStabSectionIsReadFromItsOwnPlace)
{
  complaint_limit = 10;
  reset_complaints(1, 0);
  objfile *o = load("stabsmix");
  ASSERT_NE(o, nullptr);
  psymtab *klass = stabs_test_psymtab(o, "klass.cc");
  ASSERT_NE(klass, nullptr);
  EXPECT_TRUE(has(stabs_test_psymbol_names(klass), "use/1"));
  // A C++ tag is also a typedef.
  EXPECT_TRUE(has(stabs_test_psymbol_names(klass), "D/2"));
  EXPECT_TRUE(has(stabs_test_psymbol_names(klass), "D/1"));
  stabs_test_expand(klass);
  symbol *it = stabs_test_symbol(o, "it");
  ASSERT_NE(it, nullptr);
  ASSERT_EQ(it->type->code, TYPE_CODE_PTR);
  type_node *d = it->type->target_type;
  ASSERT_EQ(d->code, TYPE_CODE_STRUCT);
  EXPECT_STREQ(d->tagname, "D");
  EXPECT_STREQ(d->name, "D");
  EXPECT_EQ(d->length, 12);
  cplus_part *part = d->type_specific.cplus_stuff;
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->n_baseclasses, 1);
  // Base classes take the first places in the field list, so the three fields are one base and two
  // members.
  ASSERT_EQ(d->nfields, 3);
  EXPECT_STREQ(d->fields[0].name, "B");                 // the base, named by its type
  EXPECT_STREQ(d->fields[1].name, "d");
  EXPECT_STREQ(d->fields[2].name, "_vptr$");
  // An index into the field list that counts the base too. The class is its own vptr_basetype
  // because the pointer is declared in D and not inherited from B.
  EXPECT_EQ(d->vptr_fieldno, 2);
  EXPECT_EQ(d->vptr_basetype, d);
  // Methods are grouped by name, with the overloads inside each group. The total equals the number
  // of groups here because each name has one overload.
  ASSERT_EQ(part->nfn_fields, 2);
  EXPECT_EQ(part->nfn_fields_total, 2);
  EXPECT_STREQ(part->fn_fieldlists[0].name, "get");
  EXPECT_STREQ(part->fn_fieldlists[1].name, "vget");
  const method_field &get = part->fn_fieldlists[0].overloads[0];
  const method_field &vget = part->fn_fieldlists[1].overloads[0];
  EXPECT_STREQ(get.physname, "_get__1D");
  EXPECT_EQ(method_field_voffset(&get), 0u);
  // The stored value is the slot plus 2, so slot 1 gives 3; the plain method above has 0.
  EXPECT_EQ(method_field_voffset(&vget), 3u);           // virtual slot 1
  EXPECT_EQ(vget.fcontext, d);
  EXPECT_TRUE(vget.bits & METHOD_IS_PROTECTED);
  EXPECT_TRUE(get.bits & METHOD_IS_STUB);
  // The private vptr field is marked.
  ASSERT_NE(part->private_field_bits, nullptr);
  // The bits follow the field numbers, so bit 2 is the field that vptr_fieldno names.
  EXPECT_TRUE(part->private_field_bits[0] & (1 << 2));
}

// The whole read runs inside capture so that complaints can be checked as text afterwards. A
// failed ASSERT in the lambda leaves just the lambda, and the checks after it still run.
TEST_P(StabsFixtureTest, CornerCasesOfTheFirstUnit)
{
  complaint_limit = 10;
  reset_complaints(1, 0);
  interpreter_output out = capture([&] {
    objfile *o = load("stabsmix");
    ASSERT_NE(o, nullptr);
    // "_blk" stands for the common block as a whole; its members have no minimal symbols of their
    // own.
    msymbol_collection_begin();
    msymbol_record("_counter", 0x4000, MSYM_BSS, o);
    msymbol_record("_blk", 0x4010, MSYM_BSS, o);
    msymbol_collection_install(o);
    msymbol_collection_discard();
    stabs_test_expand(stabs_test_psymtab(o, "mixed.c"));

    // The subrange forms of the builtin types.
    struct { const char *name; type_code code; int length; bool is_unsigned; } expected[] = {
      { "char", TYPE_CODE_INT, 1, false },
      { "unsigned char", TYPE_CODE_INT, 1, true },
      { "short unsigned int", TYPE_CODE_INT, 2, true },
      { "long long int", TYPE_CODE_INT, 8, false },
      { "long long unsigned int", TYPE_CODE_INT, 8, true },
      { "float", TYPE_CODE_FLT, 4, false },
      { "double", TYPE_CODE_FLT, 8, false },
      { "signed char", TYPE_CODE_INT, 1, false },
      { "void", TYPE_CODE_VOID, 1, false },
    };
    // Size and kind follow from the two bounds of the range: 0 and 255 make a one-byte unsigned
    // integer, while 8 and 0 make an eight-byte float.
    for (const auto &e : expected)
      {
        symbol *s = stabs_test_symbol(o, e.name);
        ASSERT_NE(s, nullptr) << e.name;
        EXPECT_EQ(s->type->code, e.code) << e.name;
        EXPECT_EQ(s->type->length, e.length) << e.name;
        EXPECT_EQ((s->type->flags & TYPE_FLAG_UNSIGNED) != 0, e.is_unsigned) << e.name;
      }

    // The struct named before its definition is complete after the unit.
    symbol *holder = stabs_test_symbol(o, "holder", NAMESPACE_STRUCT);
    ASSERT_NE(holder, nullptr);
    type_node *target = holder->type->fields[0].type->target_type;
    EXPECT_FALSE(target->flags & TYPE_FLAG_STUB);
    EXPECT_EQ(target->nfields, 2);
    EXPECT_EQ(target->length, 8);

    symbol *ten = stabs_test_symbol(o, "ten");
    ASSERT_NE(ten, nullptr);
    EXPECT_EQ(ten->address_class, LOC_CONSTANT_INT);
    EXPECT_EQ(ten->value.integer, 10);
    // A floating constant does not fit the integer value, so it is kept as bytes.
    symbol *half = stabs_test_symbol(o, "half");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->address_class, LOC_CONSTANT_BYTES);

    // The register beyond the machine's becomes r15.
    symbol *bad = stabs_test_symbol(o, "bad");
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->address_class, LOC_REG);
    EXPECT_EQ(bad->value.address, 15u);

    // The global and the common block's members get their addresses.
    symbol *counter = stabs_test_symbol(o, "counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->address_class, LOC_STATIC);
    EXPECT_EQ(counter->value.address, 0x4000u);
    symbol *cm1 = stabs_test_symbol(o, "cm1"), *cm2 = stabs_test_symbol(o, "cm2");
    ASSERT_TRUE(cm1 && cm2);
    // A member's address is the block's address plus its offset: 0x4010 + 0 and 0x4010 + 4.
    EXPECT_EQ(cm1->value.address, 0x4010u);
    EXPECT_EQ(cm2->value.address, 0x4014u);
  });
  // Complaints are only printed: the expansion must reach its end in spite of the two bad strings
  // whose messages are checked next.
  EXPECT_FALSE(out.unwound) << out.err;
  std::string all = out.out + out.err;
  EXPECT_NE(all.find("unknown symbol descriptor `Q'"), std::string::npos) << all;
  EXPECT_NE(all.find("register number 70 too large (max 59) in symbol bad"), std::string::npos) << all;
}

// Separates damage that ends the load with an error from damage that is reported or tolerated
// while the read continues. The loader is called directly because load() would count a null result
// as a failure.
TEST_P(StabsFixtureTest, DamagedStabSectionsComplainOrFailCleanly)
{
  complaint_limit = 10;
  reset_complaints(1, 0);
  interpreter_output huge = capture([&] { stabs_test_load(path("bad-huge-stabstr-size")); });
  // The string table size is rejected during the load itself, so no expansion follows.
  EXPECT_TRUE(huge.unwound);
  EXPECT_NE(huge.err.find("ridiculous string table size: 2147483632 bytes"), std::string::npos) << huge.err;

  interpreter_output range = capture([&] {
    objfile *o = stabs_test_load(path("bad-stab-string-range"));
    ASSERT_NE(o, nullptr);
    // Every partial symtab is expanded so that the entry with the bad offset is certain to be
    // read.
    stabs_test_expand_all(o);
  });
  // Both output streams are searched, so the check does not depend on which of them the message
  // goes to.
  EXPECT_NE((range.out + range.err).find("bad string table offset in symbol 1"), std::string::npos)
    << range.out << range.err;

  // A unit header claiming more strings than the table has: the offsets it makes are
  // checked, the read goes on.
  interpreter_output unit = capture([&] {
    objfile *o = stabs_test_load(path("bad-stab-unit-size"));
    ASSERT_NE(o, nullptr);
    stabs_test_expand_all(o);
  });
  EXPECT_FALSE(unit.unwound) << unit.err;
}
