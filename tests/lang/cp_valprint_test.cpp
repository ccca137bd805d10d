// tests/lang/cp_valprint_test.cpp: the C++ value printer on classes built by hand over a
// program described with the symtab kit and a fake program memory: pointers to data
// members and to methods in all their forms, static members and virtual bases after a
// print that failed half-way, fields and bases the debugging information places outside
// the object, the inspect record's field headings, and the entry count of a virtual table
// that the complete-object search believes only up to a bound.  The classes fixture shows
// the rest end to end (tests/e2e/cases/cplus).
#include <cstring>
#include <string>
#include <vector>

#include "core/output.h"
#include "infrun/fake_target.h"
#include "infrun/target.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"

namespace {

// Program memory (the infrun tests' scripted target, big-endian) holds:
//   0x1000 D {0x1008, 7}, 0x1008 V {5}, 0x1010 first {11}, 0x1014 second {22}.
void put_memory ()
{
  fake.poke_long(0x1000, 0x1008);
  fake.poke_long(0x1004, 7);
  fake.poke_long(0x1008, 5);
  fake.poke_long(0x100c, 0);
  fake.poke_long(0x1010, 11);
  fake.poke_long(0x1014, 22);
}

// The bytes of program memory from "address" on (the printers take an object's bytes).
std::vector<unsigned char> bytes_at (target_address address, int length)
{
  std::vector<unsigned char> bytes(length);
  for (int i = 0; i < length; i++)
    bytes[i] = fake.memory.count(address + i) ? fake.memory[address + i] : 0;
  return bytes;
}

// A method type of "owner" returning "result", without parameters.
type_node *method_type (type_node *owner, type_node *result)
{
  auto **arguments = static_cast<type_node **>(type_alloc(owner, 2 * sizeof(type_node *)));
  arguments[0] = pointer_type_to(owner);
  arguments[1] = builtin_void;
  type_node *type = new_type_record(nullptr);
  type_make_method(type, owner, result, arguments);
  return type;
}

unsigned char *one_bit (type_node *owner)
{
  auto *bits = static_cast<unsigned char *>(type_alloc(owner, 1));
  bits[0] = 1;
  return bits;
}

// The classes under test:
//   struct O { int w; int x; int y; };             ints at 0, 4, 8
//   struct Bits { int a; unsigned b : 4; int c; }; b at bit 12, c at 4
//   struct T { int t; };
//   struct S { int n; static T first; static T second; };   first at 0x1010, second 0x1014
//   struct V { int v; };
//   struct D : virtual V { V *_vb$V; int d; static T second; };  V lies outside D
//   struct F { int near; int far; };               far placed at 8, past F's 4 bytes
//   struct M { int f (); virtual int g (); virtual int h (); };   f at 0x2000, h badly named
// Memory: 0x1000 D {0x1008, 7}, 0x1008 V {5}, 0x1010 first {11}, 0x1014 second {22}.
class CplusValprintTest : public LangTest {
protected:
  objfile *program = nullptr;
  type_node *o_type = nullptr, *bits_type = nullptr, *s_type = nullptr, *d_type = nullptr;
  type_node *f_type = nullptr, *m_type = nullptr;

  void give_m_a_table (uint32_t count, uint32_t function = 0x2000);

  void SetUp () override
  {
    LangTest::SetUp();
    reset_targets();
    push_fake_target();
    target_byte_order = BYTE_ORDER_BIG;
    put_memory();
    std::string error;
    program = symtab_kit_build("file a.cc\n"
                               "struct O 12\n"
                               "struct Bits 8\n"
                               "struct T 4\n"
                               "struct S 4\n"
                               "struct V 4\n"
                               "struct D 8\n"
                               "struct F 4\n"
                               "struct M 4\n"
                               "struct N 4\n"
                               "struct Self 4\n"
                               "global O typedef 0 struct:O\n"
                               "global Bits typedef 0 struct:Bits\n"
                               "global T typedef 0 struct:T\n"
                               "global S typedef 0 struct:S\n"
                               "global V typedef 0 struct:V\n"
                               "global D typedef 0 struct:D\n"
                               "global F typedef 0 struct:F\n"
                               "global M typedef 0 struct:M\n"
                               "global N typedef 0 struct:N\n"
                               "global Self typedef 0 struct:Self\n"
                               "global Self::root static 0x1010 struct:Self\n"
                               "global S::first static 0x1010 struct:T\n"
                               "global S::second static 0x1014 struct:T\n"
                               "global D::second static 0x1014 struct:T\n"
                               "function f__1M 0x2000 0x2010 int\n"
                               "end\n"
                               "function other 0x2010 0x2020 int\n"
                               "end\n"
                               "function f__1N 0x2020 0x2030 int\n"
                               "end\n"
                               "endfile 0x3000\n"
                               "section 0x1000 0x7000\n"
                               "msymbol _vt$1M 0x1020 data\n", &error);
    ASSERT_NE(program, nullptr) << error;
    o_type = kit_class_named("O");
    set_type_fields(o_type, {{0, 0, builtin_int, "w"}, {32, 0, builtin_int, "x"},
                        {64, 0, builtin_int, "y"}});
    bits_type = kit_class_named("Bits");
    set_type_fields(bits_type, {{0, 0, builtin_int, "a"}, {12, 4, builtin_unsigned_int, "b"},
                           {32, 0, builtin_int, "c"}});
    type_node *t_type = kit_class_named("T");
    set_type_fields(t_type, {{0, 0, builtin_int, "t"}});
    s_type = kit_class_named("S");
    set_type_fields(s_type, {{0, 0, builtin_int, "n"}, {0, -1, t_type, "first"},
                        {0, -1, t_type, "second"}});
    type_node *v_type = kit_class_named("V");
    set_type_fields(v_type, {{0, 0, builtin_int, "v"}});
    d_type = kit_class_named("D");
    set_type_fields(d_type, {{0, 0, v_type, "V"}, {0, 0, pointer_type_to(v_type), "_vb$V"},
                        {32, 0, builtin_int, "d"}, {0, -1, t_type, "second"}});
    d_type->type_specific.cplus_stuff->n_baseclasses = 1;
    d_type->type_specific.cplus_stuff->virtual_field_bits = one_bit(d_type);
    f_type = kit_class_named("F");
    set_type_fields(f_type, {{0, 0, builtin_int, "near"}, {64, 0, builtin_int, "far"}});
    m_type = kit_class_named("M");
    auto *methods = static_cast<method_field *>(type_alloc(m_type, 3 * sizeof(method_field)));
    methods[0] = {"f__1M", method_type(m_type, builtin_int), nullptr, 0};
    methods[1] = {"g__1M", method_type(m_type, builtin_int), nullptr, 3u << METHOD_VOFFSET_SHIFT};
    methods[2] = {"h_badly", method_type(m_type, builtin_int), nullptr,
                  4u << METHOD_VOFFSET_SHIFT};
    auto *lists = static_cast<method_field_list *>(type_alloc(m_type, 3 * sizeof(method_field_list)));
    lists[0] = {"f", 1, &methods[0]};
    lists[1] = {"g", 1, &methods[1]};
    lists[2] = {"h", 1, &methods[2]};
    m_type->type_specific.cplus_stuff->nfn_fields = 3;
    m_type->type_specific.cplus_stuff->nfn_fields_total = 3;
    m_type->type_specific.cplus_stuff->fn_fieldlists = lists;
    language_select_by_id(LANG_CPLUSPLUS);
  }
  void TearDown () override
  {
    objfile_destroy(program);
    print_inspect_mode = 0;
    reset_targets();
    LangTest::TearDown();
  }

  // What "body" printed to stdout, followed by its error message (if any) after " | ".
  // The pager holds a line back until it ends: the text is followed by "|\n".
  template <typename Body>
  std::string printed (Body body)
  {
    interpreter_output out = capture([&] {
      body();
      paged_puts("|\n");
    });
    std::string text = out.out;
    size_t end = text.rfind("|\n");
    if (end != std::string::npos)
      text.resize(end);
    std::string err = out.err;
    if (!err.empty() && err.back() == '\n')
      err.pop_back();
    return err.empty() ? text : text + " | " + err;
  }
  // The object of "type" at "address" (0: bytes with no address), as "print" prints it.
  std::string object_at (type_node *type, uint32_t address, uint32_t bytes_from = 0)
  {
    std::vector<unsigned char> bytes = bytes_at(address ? address : bytes_from,
                                                type_resolve(type)->length);
    return printed([&] {
      print_value_contents(type, bytes.data(), address, stdout, 0, 0, 0, 0);
    });
  }
};

TEST_F(CplusValprintTest, DataMemberPointersNameTheFieldAtTheirOffset)
{
  struct row { type_node *domain; int32_t offset; const char *text; };
  const row rows[] = {
    {o_type, 0, "&O::w"},
    {o_type, 4, "&O::x"},
    {o_type, 6, "&O::x + 2 bytes"},
    {o_type, 9, "9"},          // past the last one's position
    {o_type, 12, "12"},
    // 0x20000000 bytes are 2^32 bits: a 32-bit bit offset would wrap to w's position.
    {o_type, 0x20000000, "536870912"},
    {bits_type, 1, "&Bits::a + 1 bytes"},
    {bits_type, 2, "&Bits::b + 4 bytes (offset in bits)"},
  };
  for (const row &r : rows)
    {
      unsigned char bytes[4] = {static_cast<unsigned char>(uint32_t(r.offset) >> 24),
                                static_cast<unsigned char>(uint32_t(r.offset) >> 16),
                                static_cast<unsigned char>(uint32_t(r.offset) >> 8),
                                static_cast<unsigned char>(r.offset)};
      EXPECT_EQ(printed([&] { cplus_print_member_pointer(bytes, r.domain, stdout, "&"); }),
                r.text) << r.offset;
    }
}

TEST_F(CplusValprintTest, MethodPointersByAddressOrVirtualSlot)
{
  type_node *pointer = pointer_type_to(
    m_type->type_specific.cplus_stuff->fn_fieldlists[0].overloads[0].type);
  struct row { uint32_t word; const char *text; };
  const row rows[] = {
    {0x2004, "&M::f(void)"},                                // inside f's code
    {0x80000001, "&virtual M::g(void)"},                    // slot 1
    {0x80000002, "&virtual <badly mangled name h_badly>"},  // slot 2
    {0x2014, "(int ( class M::*)()) 1026"},                 // a function of no method
    {0x80000009, "(int ( class M::*)()) -268435455"},       // no such slot
    {0x3000, " | invalid pointer to member function"},      // outside every function
  };
  for (const row &r : rows)
    {
      unsigned char bytes[4] = {static_cast<unsigned char>(r.word >> 24),
                                static_cast<unsigned char>(r.word >> 16),
                                static_cast<unsigned char>(r.word >> 8),
                                static_cast<unsigned char>(r.word)};
      EXPECT_EQ(printed([&] { cplus_print_method_pointer(bytes, pointer, stdout); }), r.text)
        << std::hex << r.word;
    }
  type_node *orphan = new_type_record(nullptr);
  type_make_method(orphan, nullptr, builtin_int, nullptr);
  unsigned char zero[4] = {};
  EXPECT_EQ(printed([&] { cplus_print_method_pointer(zero, pointer_type_to(orphan), stdout); }),
            "<unknown>");
}

// A print that fails half-way leaves nothing "already seen" for the next one: the static
// member printed before the failure and the virtual base are printed again in full.
TEST_F(CplusValprintTest, AFailedPrintLeavesNoStaticMemberOrVirtualBaseSeen)
{
  struct row { type_node *type; const char *before_failure; const char *whole; };
  const row rows[] = {
    {s_type, "{n = 4104, static first = {t = 11}, static second = ",
     "{n = 4104, static first = {t = 11}, static second = {t = 22}}"},
    {d_type, "{<V> = {v = 5}, _vb$V = 0x1008, d = 7, static second = ",
     "{<V> = {v = 5}, _vb$V = 0x1008, d = 7, static second = {t = 22}}"},
  };
  for (const row &r : rows)
    {
      for (int i = 0; i < 4; i++)
        fake.memory.erase(0x1014 + i);               // second cannot be read
      EXPECT_EQ(object_at(r.type, 0x1000),
                std::string(r.before_failure) + " | Cannot access memory at address 0x1014.");
      printed([] {});                                 // ends the line the failure left
      put_memory();
      EXPECT_EQ(object_at(r.type, 0x1000), r.whole);
    }
}

// A static member of its own class declared through a typedef prints once, like one
// declared with the class itself (printed as a plain value it would start a fresh list
// each time, and recurse until the stack ran out).
TEST_F(CplusValprintTest, AStaticMemberOfItsOwnTypeThroughATypedefPrintsOnce)
{
  type_node *self = kit_class_named("Self");
  type_node *alias = type_create(TYPE_CODE_TYPEDEF, 4, 0, "self_t", nullptr);
  alias->target_type = self;
  set_type_fields(self, {{0, 0, builtin_int, "id"}, {0, -1, alias, "root"}});
  EXPECT_EQ(object_at(self, 0x1008),
            "{id = 5, static root = {id = 11, \n"
            "    static root = <same as static member of an already seen type>}}");
}

// A field the debugging information places past the object's bytes is read from memory
// when the object has an address, and is "<invalid address>" when it has none or the
// memory cannot be read.
TEST_F(CplusValprintTest, FieldsOutsideTheObjectAreReadFromMemory)
{
  EXPECT_EQ(object_at(f_type, 0x1000), "{near = 4104, far = 5}");
  EXPECT_EQ(object_at(f_type, 0, 0x1000), "{near = 4104, far = <invalid address>}");
  // A virtual base whose base pointer lies outside: the base cannot be placed.
  type_node *g_type = type_create(TYPE_CODE_STRUCT, 4, 0, "G", nullptr);
  type_add_cplus_part(g_type);
  type_node *v_type = type_resolve(d_type->fields[0].type);
  set_type_fields(g_type, {{0, 0, v_type, "V"}, {256, 0, pointer_type_to(v_type), "_vb$V"}});
  g_type->type_specific.cplus_stuff->n_baseclasses = 1;
  g_type->type_specific.cplus_stuff->virtual_field_bits = one_bit(g_type);
  EXPECT_EQ(object_at(g_type, 0x1000), "{<V> = <invalid address>, _vb$V = <invalid address>}");
}

// The inspect record quotes each field name twice; a '"' or '\' in a name is escaped so
// that it cannot end the record's strings.
TEST_F(CplusValprintTest, InspectHeadingsEscapeTheFieldName)
{
  type_node *odd = type_create(TYPE_CODE_STRUCT, 8, 0, nullptr, nullptr);
  set_type_fields(odd, {{0, 0, builtin_int, "q\"x\\"}, {32, 0, pointer_type_to(builtin_int), "p"}});
  print_inspect_mode = 1;
  EXPECT_EQ(object_at(odd, 0, 0x1000),
            R"({"( nodef "q\"x\\" "q\"x\\") "4104, "( ptr "p" "p") "0x7})");
}

// M's virtual table at 0x1020 holding "count" in entry 0, entry 1 of delta 0 for the
// method at "function" (f__1M, or f__1N of the class N derived from M),
// and 2048 entries of delta 1 after it; the object at 0x6000 points to it.
void CplusValprintTest::give_m_a_table (uint32_t count, uint32_t function)
{
  // struct entry { short delta; short index; int (*pfn) (); };
  type_node *entry = type_create(TYPE_CODE_STRUCT, 8, 0, "__vtbl_ptr_type", nullptr);
  set_type_fields(entry, {{0, 0, builtin_short, "delta"}, {16, 0, builtin_short, "index"},
                     {32, 0, pointer_type_to(builtin_int), "pfn"}});
  type_node *table = type_new_array(nullptr, entry, type_new_range(nullptr, builtin_int, 0, 1));
  set_type_fields(m_type, {{0, 0, pointer_type_to(table), "_vptr$"}});
  m_type->vptr_fieldno = 0;
  m_type->vptr_basetype = m_type;
  fake.poke_long(0x6000, 0x1020);
  fake.poke_long(0x1020, 0);
  fake.poke_long(0x1024, count);
  fake.poke_long(0x1028, 0x00000001);
  fake.poke_long(0x102c, function);
  for (target_address at = 0x1030; at < 0x1030 + 8 * 2048; at += 8)
    {
      fake.poke_long(at, 0x00010000);
      fake.poke_long(at + 4, 0);
    }
}

// The complete-object search reads the entry count from the table itself; a count beyond
// any real table is believed only up to a bound, so the search ends within the table's
// readable entries (here with entry 1, whose function is M's, the only one of delta 0).
TEST_F(CplusValprintTest, AHugeVirtualTableCountIsBounded)
{
  give_m_a_table(0x7fffffff);
  std::string type_name;
  std::string text = printed([&] {
    value_object *object = value_new_integer(pointer_type_to(m_type), 0x6000);
    value_object *complete = value_full_object(object, m_type);
    type_node *pointer = type_resolve(complete->type);
    type_name = std::string(pointer->name ? pointer->name : "") + "|"
                + type_display_name(type_resolve(pointer->target_type));
  });
  EXPECT_EQ(text, "");
  EXPECT_EQ(type_name, "|M");                        // not "suspicious *|M"
}

// With "set print object" a reference, like a pointer, is followed to its complete
// object through the virtual table (an N, whose method the table holds); the answer is a
// reference again.
TEST_F(CplusValprintTest, PrintObjectFollowsAReference)
{
  give_m_a_table(1, 0x2020);
  type_node *n_type = kit_class_named("N");
  set_type_fields(n_type, {{0, 0, m_type, "M"}});
  n_type->type_specific.cplus_stuff->n_baseclasses = 1;
  convenience_var_assign(convenience_var_lookup_or_create("r"),
                         value_new_integer(reference_type_to(m_type), 0x6000));
  run("set print object on");
  EXPECT_EQ(printed([] { print_command_common("$r", 0, 1); }),
            "$1 = (class N &) @0x6000: {<M> = {\n"
            "      _vptr$ = 0x1020 <M virtual table>}, <No data fields>}\n");
  run("set print object off");
  convenience_vars_clear();
  value_history_clear();
}

}  // namespace
