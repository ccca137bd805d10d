// tests/lang/members_test.cpp: members of structure values and C++ classes: base classes,
// anonymous unions, static members, methods chosen by their argument types, destructors,
// pointers to members, casts between a class and its bases and user-defined operators;
// the class is built by hand over a program described with the symtab kit and a
// fake program memory.  Calls into the program are not made here (there is no program):
// the method a call selects is seen through its return type in type-only evaluation.
#include <cstring>
#include <string>

#include "infrun/target.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"

namespace {

// 32 bytes of program memory at 0x1000: byte i holds i.
unsigned char program_memory[32];

// Serves reads wholly inside the 32-byte window at 0x1000 and refuses others: 4 bytes at 0x101c
// end exactly at 0x1020 and pass, while 4 bytes at 0x101d would end at 0x1021 and raise the error.
// The message names the start of the read, not the first byte outside.
void fake_read (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
  if (address < 0x1000 || address + length > 0x1000 + sizeof program_memory)
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  std::memcpy(buffer, program_memory + (address - 0x1000), length);
}

// Any store fails, so the byte pattern that the expected numbers are worked out from stays as
// SetUp filled it.
void fake_write (uint32_t, const unsigned char *, int)
{
  report_error("the members tests write nothing");
}

// A method type of "owner" returning "result" with one parameter (null: none).
type_node *method_type (type_node *owner, type_node *result, type_node *parameter)
{
  // Three slots hold either shape: object pointer, parameter, void; or object pointer, void, null.
  // The void closes the list, so extra arguments are refused. A list ending in null instead is
  // open, as open_list shows in ArgumentsMatchParametersByTypeCode.
  auto **arguments = static_cast<type_node **>(type_alloc(owner, 3 * sizeof(type_node *)));
  arguments[0] = pointer_type_to(owner);
  arguments[1] = parameter ? parameter : builtin_void;
  arguments[2] = parameter ? builtin_void : nullptr;
  type_node *type = new_type_record(nullptr);
  type_make_method(type, owner, result, arguments);
  return type;
}

// The class under test, laid out in 16 bytes:
//   struct A { int a; };  struct C { int c; };
//   struct B : A, C { int b; union { int u1; char u2; }; static int s;
//     int m (int); double m (double); int get (); ~B (); int operator+ (int);
//     virtual int vm (); };
// with A at 0, C at 4, b at 8 and the union at 12.
class MembersTest : public LangTest {
protected:
  // Built anew by SetUp for each test and destroyed in TearDown.
  objfile *program = nullptr;
  // The memory hooks are globals shared with other tests, so the ones found at SetUp are kept here
  // for TearDown to put back.
  void (*saved_reader) (uint32_t, unsigned char *, int, zib_section *) = nullptr;
  void (*saved_writer) (uint32_t, const unsigned char *, int) = nullptr;
  // Records of the described classes. The description gives only their sizes; SetUp adds the
  // fields and, for B, the methods.
  type_node *a_type = nullptr, *b_type = nullptr, *c_type = nullptr;

  void SetUp () override
  {
    LangTest::SetUp();
    // Both hooks are saved before either is replaced; otherwise TearDown would reinstall the
    // fakes.
    saved_reader = value_memory_reader;
    saved_writer = value_memory_writer;
    value_memory_reader = fake_read;
    value_memory_writer = fake_write;
    for (size_t i = 0; i < sizeof program_memory; i++)
      program_memory[i] = static_cast<unsigned char>(i);
    std::string error;
    // The function names here must equal the physical names given to the method records below,
    // since those names tie a method to an address: the destructor's _$_1B is what
    // DestructorsByName expects at 0x2030. B::s lies at 0x1010, past the 16 bytes of obj but still
    // inside the fake memory.
    program = symtab_kit_build("file a.cc\n"
                               "struct A 4\n"
                               "struct C 4\n"
                               "struct B 16\n"
                               "global A typedef 0 struct:A\n"
                               "global C typedef 0 struct:C\n"
                               "global B typedef 0 struct:B\n"
                               "global obj static 0x1000 struct:B\n"
                               "global B::s static 0x1010 int\n"
                               "function m__1Bi 0x2000 0x2010 int\n"
                               "end\n"
                               "function m__1Bd 0x2010 0x2020 double\n"
                               "end\n"
                               "function get__1B 0x2020 0x2030 int\n"
                               "end\n"
                               "function _$_1B 0x2030 0x2040 void\n"
                               "end\n"
                               "function __pl__1Bi 0x2040 0x2050 int\n"
                               "end\n"
                               "endfile 0x3000\n", &error);
    ASSERT_NE(program, nullptr) << error;
    symbol *obj = find_symbol_by_name("obj", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
    ASSERT_NE(obj, nullptr);
    b_type = type_resolve(obj->type);
    a_type = kit_class_named("A");
    set_type_fields(a_type, {{0, 0, builtin_int, "a"}});
    c_type = kit_class_named("C");
    set_type_fields(c_type, {{0, 0, builtin_int, "c"}});
    // Both union members start at bit 0, so u1 and u2 overlap.
    type_node *u = type_create(TYPE_CODE_UNION, 4, 0, nullptr, nullptr);
    set_type_fields(u, {{0, 0, builtin_int, "u1"}, {0, 0, builtin_char, "u2"}});
    // Must come before cplus_stuff is read below, where the base count and the method lists are
    // stored.
    type_add_cplus_part(b_type);
    // The first number of each field is a bit position: 32, 64 and 96 are bytes 4, 8 and 12. The
    // -1 marks s as static, so its position means nothing and its value comes from the symbol
    // B::s. The null name makes the union anonymous.
    set_type_fields(b_type, {{0, 0, a_type, "A"}, {32, 0, c_type, "C"}, {64, 0, builtin_int, "b"},
                        {96, 0, u, nullptr}, {0, -1, builtin_int, "s"}});
    cplus_part *part = b_type->type_specific.cplus_stuff;
    // The first two fields, A and C, are the bases, so they have to stay at the front of the field
    // list.
    part->n_baseclasses = 2;
    auto *lists = static_cast<method_field_list *>(type_alloc(b_type, 5 * sizeof(method_field_list)));
    auto *m = static_cast<method_field *>(type_alloc(b_type, 2 * sizeof(method_field)));
    // Two overloads under one name, differing in both parameter and return type, so the type of a
    // call's result tells which one was chosen.
    m[0] = {"m__1Bi", method_type(b_type, builtin_int, builtin_int), nullptr, 0};
    m[1] = {"m__1Bd", method_type(b_type, builtin_double, builtin_double), nullptr, 0};
    auto *get = static_cast<method_field *>(type_alloc(b_type, sizeof(method_field)));
    *get = {"get__1B", method_type(b_type, builtin_int, nullptr), nullptr, 0};
    auto *destructor = static_cast<method_field *>(type_alloc(b_type, sizeof(method_field)));
    *destructor = {"_$_1B", method_type(b_type, builtin_void, nullptr), nullptr, 0};
    auto *plus = static_cast<method_field *>(type_alloc(b_type, sizeof(method_field)));
    *plus = {"__pl__1Bi", method_type(b_type, builtin_int, builtin_int), nullptr, 0};
    // The only method whose last member is not 0: it carries the virtual table offset 3, shifted
    // into place. The description above has no function for vm, and the tests only take its
    // address.
    auto *virtual_method = static_cast<method_field *>(type_alloc(b_type, sizeof(method_field)));
    *virtual_method = {"vm__1B", method_type(b_type, builtin_int, nullptr), nullptr,
                       3u << METHOD_VOFFSET_SHIFT};
    // One entry for each method name, with the number of overloads and their records. An operator
    // is listed under its encoded name, __pl, and the destructor under ~B.
    lists[0] = {"m", 2, m};
    lists[1] = {"get", 1, get};
    lists[2] = {"~B", 1, destructor};
    lists[3] = {"__pl", 1, plus};
    lists[4] = {"vm", 1, virtual_method};
    // Five names but six methods, because m counts twice. Both numbers must follow the lists when
    // a method is added.
    part->nfn_fields = 5;
    part->nfn_fields_total = 6;
    part->fn_fieldlists = lists;
    language_select_by_id(LANG_CPLUSPLUS);
  }
  void TearDown () override
  {
    // The program goes first, while the fake hooks are still in place; then the hooks are restored
    // and the base fixture is torn down last, the reverse of SetUp.
    objfile_destroy(program);
    value_memory_reader = saved_reader;
    value_memory_writer = saved_writer;
    LangTest::TearDown();
  }
  // "value type" of the text, or its error.
  std::string eval (const std::string &text, int type_only = 0)
  {
    // Filled in only when evaluation gets to its end. After an error it stays empty and the error
    // text is returned in its place.
    std::string result;
    std::string err = error_of([&] {
      parsed_expression *e = parse_expression_string(text.c_str());
      // Registered before evaluation, so that the cleanup chain owns the expression if an error
      // unwinds from here on.
      push_cleanup(std::free, e);
      value_object *v = type_only ? expression_evaluate_type_only(e) : expression_evaluate(e);
      type_node *t = type_resolve(v->type);
      // A plain name wins over a structure tag. Pointer and reference types usually have neither,
      // so they are described by their code, which gives the "pointer" in the expected texts.
      const char *name = t->name ? t->name : t->tagname ? t->tagname : t->code == TYPE_CODE_PTR ? "pointer"
                       : t->code == TYPE_CODE_REF ? "reference" : "?";
      // Type-only evaluation reports just the type. Otherwise a structure, which has no integer
      // value, is shown by its address: "(C) obj" gives 4100, that is 0x1000 plus the offset 4 of
      // C.
      if (type_only)
        result = name;
      else
        result = std::to_string(t->code == TYPE_CODE_STRUCT ? v->location.address + v->offset
                                                            : value_to_integer(v))
                 + " " + name;
      // On the path without an error this is what frees the expression.
      run_cleanups_to(nullptr);
    });
    return err.empty() ? result : err;
  }
};

// "expected" is compared with the result of eval: "value type" when type_only is 0, the type name
// alone when it is 1, or the error message in either mode.
struct member_case {
  const char *text;
  const char *expected;
  int type_only;
};

// Big-endian words of the fake memory: 0x00010203 at 0x1000, 0x04050607 at 0x1004...
TEST_F(MembersTest, DataMembersThroughBasesAndAnonymousUnions)
{
  // Each number is the member's bytes read in big-endian order: u1 at 0x100c is 0x0c0d0e0f, or
  // 202182159, and u2 is the first of those bytes, 12. The static s at 0x1010 is 0x10111213, or
  // 269554195.
  const member_case cases[] = {
    {"obj.b", "134810123 int", 0},             // 0x08090a0b
    {"obj.a", "66051 int", 0},                 // the first base's member
    {"obj.c", "67438087 int", 0},              // the second base's member, at 4
    {"obj.u1", "202182159 int", 0},            // inside the anonymous union
    {"obj.u2", "12 char", 0},
    {"(&obj)->c", "67438087 int", 0},
    {"obj.s", "269554195 int", 0},             // the static member's symbol, at 0x1010
    {"obj.nosuch", "There is no member or method named nosuch.", 0},
    {"obj.b.x", "Attempt to extract a component of a value that is not a structure.", 0},
    {"obj.u2", "char", 1},
  };
  for (const member_case &c : cases)
    EXPECT_EQ(eval(c.text, c.type_only), c.expected) << c.text;
}

TEST_F(MembersTest, MethodsAreChosenByTheirArguments)
{
  // In type-only mode the return type shows the overload picked. The same call with type_only 0
  // stops at the missing process, which shows that the choice itself succeeded. Without
  // parentheses, m is ambiguous while get, having one method, is refused for another reason.
  const member_case cases[] = {
    {"obj.m(1)", "int", 1},
    {"obj.m(1.5)", "double", 1},
    {"obj.get()", "int", 1},
    {"obj.m(1)", "You can't do that without a process to debug", 0},
    {"obj.m", "cannot resolve overloaded method `m'", 0},
    {"obj.get", "Cannot take address of a method", 0},
    {"obj.get(1)", "Argument list of get mismatch with component in the structure.", 1},
    {"obj.m(obj)", "Argument list of m mismatch with component in the structure.", 1},
    {"obj.nosuch(1)", "Structure has no component named nosuch.", 1},
  };
  for (const member_case &c : cases)
    EXPECT_EQ(eval(c.text, c.type_only), c.expected) << c.text;
}

// The grammar has no destructor names after "."; the lookup is asked directly.
TEST_F(MembersTest, DestructorsByName)
{
  // The count selects the argument list: 0 passes the object alone, 1 adds an integer, and -1
  // passes no list at all, as when the name is used without a call.
  auto lookup = [&] (const char *name, int argument_count) {
    return error_of([&] {
      value_object *object = value_at_address_lazy(b_type, 0x1000, nullptr);
      value_object *one = value_new_integer(builtin_int, 1);
      // For a count of 0 the null in the second slot ends the list right after the object.
      value_object *arguments[] = {object, argument_count ? one : nullptr, nullptr};
      int is_static = 0;
      value_object *found = value_struct_elt(&object, argument_count >= 0 ? arguments : nullptr,
                                             name, &is_static, "structure");
      EXPECT_EQ(found->location.address, 0x2030u);
    });
  };
  EXPECT_EQ(lookup("~B", 0), "");
  EXPECT_EQ(lookup("~B", 1), "destructor should not have any argument");
  EXPECT_EQ(lookup("~D", 0), "name of destructor must equal name of class");
  EXPECT_EQ(lookup("~B", -1), "Cannot get value of destructor");
}

TEST_F(MembersTest, PointersToMembers)
{
  // A data member gives its byte offset, 64 bits being 8. A member of the anonymous union is not
  // found this way, although "obj.u1" works.
  EXPECT_EQ(eval("&B::b"), "8 pointer");
  EXPECT_EQ(eval("&B::u1"), "There is no field named u1");
  // The expected value is 2147483649. The shift is done in 64 bits because 1 << 31 does not fit a
  // positive int.
  EXPECT_EQ(eval("&B::vm"), std::to_string(1 + (int64_t(1) << 31)) + " pointer");
  EXPECT_EQ(eval("&B::m"), "non-unique member `m' requires type instantiation");
}

TEST_F(MembersTest, CastsBetweenAClassAndItsBases)
{
  // Casting to C * adds the base's offset 4 to 0x1000 (4096), and casting back to B * subtracts it
  // again. The first base lies at offset 0, so A * keeps the address. An integer 0 cast to B *
  // stays 0.
  const member_case cases[] = {
    {"(C *) &obj", "4100 pointer", 0},          // the C inside the object
    {"(A *) &obj", "4096 pointer", 0},
    {"(B *) (C *) &obj", "4096 pointer", 0},    // back from the base to the object
    {"((C *) &obj)->c", "67438087 int", 0},
    {"(C) obj", "4100 C", 0},
    {"((C) obj).c", "67438087 int", 0},
    {"(B *) 0", "0 pointer", 0},
  };
  for (const member_case &c : cases)
    EXPECT_EQ(eval(c.text, c.type_only), c.expected) << c.text;
}

TEST_F(MembersTest, UserDefinedOperators)
{
  // The type-only result is the return type of __pl. Evaluated for real, the call gets as far as
  // needing a process, so the operator had been found.
  EXPECT_EQ(eval("obj + 1", 1), "int");
  EXPECT_EQ(eval("obj + 1"), "You can't do that without a process to debug");
  // B has no operator-, and the binary and the unary form fail with the same message. With the
  // object only on the right, as in "1 + obj", the error is the general one for binary operators.
  EXPECT_EQ(eval("obj - 1"), "member function operator- not found");
  EXPECT_EQ(eval("-obj"), "member function operator- not found");
  EXPECT_EQ(eval("1 + obj"), "Can't do that binary op on that type");
}

TEST_F(MembersTest, ArgumentsMatchParametersByTypeCode)
{
  type_node *int_pointer = pointer_type_to(builtin_int);
  // Element 0 is the object pointer in each list. The final void closes int_first and
  // pointer_first, while the null leaves open_list open to further arguments.
  type_node *int_first[] = {pointer_type_to(b_type), builtin_int, builtin_void};
  type_node *pointer_first[] = {pointer_type_to(b_type), int_pointer, builtin_void};
  type_node *open_list[] = {pointer_type_to(b_type), builtin_int, nullptr};
  value_object *object = value_zero_of_type(pointer_type_to(b_type), LVAL_NONE);
  value_object *one = value_new_integer(builtin_int, 1);
  value_object *pointer = value_zero_of_type(int_pointer, LVAL_NONE);
  value_object *real = value_zero_of_type(builtin_double, LVAL_NONE);
  value_object *with_int[] = {object, one, nullptr};
  value_object *with_real[] = {object, real, nullptr};
  value_object *with_pointer[] = {object, pointer, nullptr};
  value_object *with_two[] = {object, one, one, nullptr};
  value_object *with_none[] = {object, nullptr};
  // A result of 0 is a match. For a wrong type the result is the argument's index plus one, so a
  // mismatch at index 1 gives 2.
  EXPECT_EQ(method_arguments_match(0, int_first, with_int), 0);
  EXPECT_EQ(method_arguments_match(0, int_first, with_real), 2);
  EXPECT_EQ(method_arguments_match(0, pointer_first, with_pointer), 0);
  EXPECT_EQ(method_arguments_match(0, pointer_first, with_int), 2);
  // For a wrong number of arguments only a nonzero result is required, not a particular value. The
  // open list accepts the same two arguments.
  EXPECT_NE(method_arguments_match(0, int_first, with_two), 0);
  EXPECT_EQ(method_arguments_match(0, open_list, with_two), 0);
  EXPECT_NE(method_arguments_match(0, int_first, with_none), 0);
  EXPECT_EQ(method_arguments_match(0, int_first, nullptr), 1);
  // With the first parameter set to 1, a null parameter list matches when nothing follows the
  // object and refuses the extra integer.
  EXPECT_EQ(method_arguments_match(1, nullptr, with_none), 0);
  EXPECT_EQ(method_arguments_match(1, nullptr, with_int), 1);
}

}  // namespace

namespace {

TEST_F(MembersTest, TuplesTakeTheTypeExpected)
{
  // Initializers fill the expected type in order. An array element without one reads as 0, as
  // index 2 of {7, 8} in an int [3]; one initializer too many is an error, worded differently for
  // structures and arrays.
  const member_case cases[] = {
    {"((C) {5}).c", "5 int", 0},
    {"((C) {5, 6}).c", "too many initializers", 0},
    {"((int [3]) {7, 8})[1]", "8 int", 0},
    {"((int [3]) {7, 8})[2]", "0 int", 0},
    {"((int [2]) {7, 8, 9})[0]", "Too many array elements", 0},
  };
  for (const member_case &c : cases)
    EXPECT_EQ(eval(c.text, c.type_only), c.expected) << c.text;
}

}  // namespace
