// tests/lang/written_expressions_test.cpp: the evaluator's forms that only the languages
// without a grammar here write: Fortran calls and subscripts (OP_F77_CALL_OR_INDEX), and
// the Chill tuples with a type expected (labelled structure fields, array index ranges,
// powersets).  A test language's parse slot writes the elements as a grammar would (in
// postfix order), over a fake program memory.
#include <cstring>
#include <functional>
#include <string>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// 64 bytes of program memory at 0x1000: byte i holds i.
unsigned char program_memory[64];

void fake_read (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
  if (address < 0x1000 || address + length > 0x1000 + sizeof program_memory)
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  std::memcpy(buffer, program_memory + (address - 0x1000), length);
}

std::function<void ()> writer;

int write_expression ()
{
  writer();
  parse_cursor += std::strlen(parse_cursor);
  return 0;
}

void integer (int64_t number)
{
  expression_append_opcode(OP_INTEGER_LITERAL);
  expression_append_type(builtin_int);
  expression_append_integer(number);
  expression_append_opcode(OP_INTEGER_LITERAL);
}

void with_type (int opcode, type_node *type)
{
  expression_append_opcode(opcode);
  expression_append_type(type);
  expression_append_opcode(opcode);
}

void with_count (int opcode, int64_t count)
{
  expression_append_opcode(opcode);
  expression_append_integer(count);
  expression_append_opcode(opcode);
}

void with_name (int opcode, const char *name)
{
  expression_append_opcode(opcode);
  expression_append_string(name, static_cast<int>(std::strlen(name)));
  expression_append_opcode(opcode);
}

void tuple (int64_t count)
{
  expression_append_opcode(OP_ARRAY_LITERAL);
  expression_append_integer(0);
  expression_append_integer(count - 1);
  expression_append_opcode(OP_ARRAY_LITERAL);
}

type_node *array_of (type_node *element, int64_t low, int64_t high)
{
  return type_new_array(nullptr, element, type_new_range(nullptr, builtin_int, low, high));
}

class WrittenExpressionTest : public LangTest {
protected:
  language_vector written{};
  const language_vector *saved_language = nullptr;
  void (*saved_reader) (uint32_t, unsigned char *, int, zib_section *) = nullptr;

  void SetUp () override
  {
    LangTest::SetUp();
    saved_reader = value_memory_reader;
    value_memory_reader = fake_read;
    for (size_t i = 0; i < sizeof program_memory; i++)
      program_memory[i] = static_cast<unsigned char>(i);
    // Expected types reach the operands in Chill (and C++) only.
    written = *current_language;
    written.name = "written";
    written.id = LANG_CHILL;
    written.parse = write_expression;
    written.arrays_decay = 0;
    saved_language = current_language;
    current_language = &written;
  }
  void TearDown () override
  {
    current_language = saved_language;
    value_memory_reader = saved_reader;
    writer = nullptr;
    LangTest::TearDown();
  }
  // The value the written expression evaluates to, or null with "*error" set.
  value_object *evaluate (std::function<void ()> write, std::string *error)
  {
    writer = std::move(write);
    value_object *result = nullptr;
    *error = error_of([&] {
      parsed_expression *e = parse_expression_string("written");
      push_cleanup(std::free, e);
      result = expression_evaluate(e);
      value_contents(result);
      run_cleanups_to(nullptr);
    });
    return error->empty() ? result : nullptr;
  }
  std::string integer_or_error (std::function<void ()> write)
  {
    std::string error;
    value_object *v = evaluate(std::move(write), &error);
    return v ? std::to_string(value_to_integer(v)) : error;
  }
};

// A Fortran INTEGER A(3,2) at 0x1000 (the outer array level has 2 elements, the inner 3,
// and ptype shows the inner first): the first subscript goes with the inner level and
// varies fastest, so A(I,J) is the word at 4 x ((J - 1) x 3 + (I - 1)); the memory's
// words are big-endian.
TEST_F(WrittenExpressionTest, FortranSubscriptsAreColumnMajor)
{
  type_node *matrix = array_of(array_of(builtin_int, 1, 3), 1, 2);
  auto element = [&] (std::initializer_list<int> subscripts) {
    return [=] {
      integer(0x1000);
      with_type(OP_MEMORY_AS, matrix);
      for (int s : subscripts)
        integer(s);
      with_count(OP_F77_CALL_OR_INDEX, static_cast<int64_t>(subscripts.size()));
    };
  };
  EXPECT_EQ(integer_or_error(element({1, 1})), std::to_string(0x00010203));
  EXPECT_EQ(integer_or_error(element({2, 1})), std::to_string(0x04050607));
  EXPECT_EQ(integer_or_error(element({3, 1})), std::to_string(0x08090a0b));
  EXPECT_EQ(integer_or_error(element({1, 2})), std::to_string(0x0c0d0e0f));
  EXPECT_EQ(integer_or_error(element({3, 2})), std::to_string(0x14151617));
  EXPECT_EQ(integer_or_error(element({1})), "Wrong number of subscripts");
  EXPECT_EQ(integer_or_error(element({1, 1, 1, 1, 1, 1, 1, 1})), "Too many subscripts for F77 (7 Max)");
  EXPECT_EQ(integer_or_error([] {
              integer(5);
              integer(1);
              with_count(OP_F77_CALL_OR_INDEX, 1);
            }),
            "Cannot perform substring on this type");
}

TEST_F(WrittenExpressionTest, FortranCharactersAndSubstrings)
{
  type_node *text = type_new_string(nullptr, type_new_range(nullptr, builtin_int, 1, 8));
  std::string error;
  value_object *character = evaluate([&] {
    integer(0x1000);
    with_type(OP_MEMORY_AS, text);
    integer(3);
    with_count(OP_F77_CALL_OR_INDEX, 1);
  }, &error);
  ASSERT_NE(character, nullptr) << error;
  EXPECT_EQ(value_to_integer(character), 2);
  value_object *part = evaluate([&] {
    integer(0x1000);
    with_type(OP_MEMORY_AS, text);
    integer(2);
    integer(4);
    with_count(OP_F77_CALL_OR_INDEX, 2);
  }, &error);
  ASSERT_NE(part, nullptr) << error;
  ASSERT_EQ(value_length(part), 3);
  EXPECT_EQ(value_contents(part)[0], 1);
  EXPECT_EQ(value_contents(part)[2], 3);
}

TEST_F(WrittenExpressionTest, StructureTuplesByLabelAndPosition)
{
  type_node *pair = type_create(TYPE_CODE_STRUCT, 8, 0, "pair", nullptr);
  pair->nfields = 2;
  pair->fields = static_cast<type_field *>(type_alloc(pair, 2 * sizeof(type_field)));
  pair->fields[0] = {0, 0, builtin_int, "first"};
  pair->fields[1] = {32, 0, builtin_int, "second"};
  auto member_of = [&] (std::function<void ()> elements, int64_t count, const char *member) {
    return [=] {
      elements();
      tuple(count);
      with_type(OP_CAST_TO, pair);
      with_name(OP_MEMBER, member);
    };
  };
  auto labelled_second = [] {
    integer(5);
    with_name(OP_LABELED_FIELD, "second");
  };
  EXPECT_EQ(integer_or_error(member_of(labelled_second, 1, "second")), "5");
  EXPECT_EQ(integer_or_error(member_of(labelled_second, 1, "first")), "0");
  EXPECT_EQ(integer_or_error(member_of([] { integer(7); integer(8); }, 2, "second")), "8");
  EXPECT_EQ(integer_or_error(member_of([] { integer(1); integer(2); integer(3); }, 3, "first")),
            "too many initializers");
  EXPECT_EQ(integer_or_error(member_of([] {
              integer(1);
              with_name(OP_LABELED_FIELD, "nosuch");
            }, 1, "first")),
            "there is no field named nosuch");
}

// (INT [0..3]) {1:2 : 9}: the index part is a range, every index in it gets the element.
TEST_F(WrittenExpressionTest, ArrayTuplesWithIndexRanges)
{
  type_node *four = array_of(builtin_int, 0, 3);
  auto ranged = [&] (int64_t first, int64_t last) {
    return [=] {
      integer(first);
      integer(last);
      expression_append_opcode(OP_RANGE_COLON);
      integer(9);
      expression_append_opcode(OP_RANGE_COLON);
      tuple(1);
      with_type(OP_CAST_TO, four);
    };
  };
  std::string error;
  value_object *array = evaluate(ranged(1, 2), &error);
  ASSERT_NE(array, nullptr) << error;
  const unsigned char *bytes = value_contents(array);
  EXPECT_EQ(extract_signed_integer(bytes + 0, 4), 0);
  EXPECT_EQ(extract_signed_integer(bytes + 4, 4), 9);
  EXPECT_EQ(extract_signed_integer(bytes + 8, 4), 9);
  EXPECT_EQ(extract_signed_integer(bytes + 12, 4), 0);
  evaluate(ranged(2, 4), &error);
  EXPECT_EQ(error, "tuple range index out of range");
  evaluate([&] {
    for (int i = 0; i < 5; i++)
      integer(i);
    tuple(5);
    with_type(OP_CAST_TO, four);
  }, &error);
  EXPECT_EQ(error, "Too many array elements");
}

// A powerset over 0..15: members and ranges set their bits (from the most significant bit
// of each byte on a big-endian target); a reversed range only warns.
TEST_F(WrittenExpressionTest, PowersetTuples)
{
  type_node *set = type_new_set(nullptr, type_new_range(nullptr, builtin_int, 0, 15));
  auto members = [&] (std::function<void ()> elements, int64_t count) {
    return [=] {
      elements();
      tuple(count);
      with_type(OP_CAST_TO, set);
    };
  };
  std::string error;
  value_object *v = evaluate(members([] {
    integer(1);
    integer(3);
    integer(4);
    expression_append_opcode(OP_RANGE_COLON);
    integer(9);
  }, 3), &error);
  ASSERT_NE(v, nullptr) << error;
  EXPECT_EQ(value_contents(v)[0], 0x40 | 0x10 | 0x08);
  EXPECT_EQ(value_contents(v)[1], 0x40);
  // The warning is all the range gives: no bit is set.
  writer = members([] {
    integer(5);
    integer(3);
    expression_append_opcode(OP_RANGE_COLON);
  }, 1);
  int bits = -1;
  std::string warning = error_of([&] {
    parsed_expression *e = parse_expression_string("written");
    push_cleanup(std::free, e);
    value_object *empty = expression_evaluate(e);
    bits = value_contents(empty)[0] | value_contents(empty)[1];
    run_cleanups_to(nullptr);
  });
  EXPECT_EQ(warning, "warning: empty POWERSET tuple range");
  EXPECT_EQ(bits, 0);
  evaluate(members([] { integer(20); }, 1), &error);
  EXPECT_EQ(error, "POWERSET tuple element out of range");
}

}  // namespace
