// tests/lang/expression_test.cpp: the expression representation: element layout and
// counts, the writers, the type stack, the element-length rule and the prefix order.
#include <cstdlib>
#include <cstring>
#include <string>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

class ExpressionTest : public LangTest {};

// The parsed expression of "text" (freed by the caller), or null after an error.
parsed_expression *parse_whole (const char *text)
{
  return parse_expression_string(text);
}

// "1+2" is OP_ADD then two four-element integer heads, nine elements in prefix order.
TEST_F(ExpressionTest, OnePlusTwoIsNineElementsInPrefixOrder)
{
  parsed_expression *e = nullptr;
  ASSERT_EQ(error_of([&] { e = parse_whole("1+2"); }), "");
  ASSERT_EQ(e->count, 9);
  EXPECT_EQ(e->language, language_vector_of_id(LANG_C));
  const int opcodes[] = { OP_ADD, OP_INTEGER_LITERAL, -1, -1, OP_INTEGER_LITERAL,
                          OP_INTEGER_LITERAL, -1, -1, OP_INTEGER_LITERAL };
  for (int i = 0; i < 9; i++)
    {
      if (opcodes[i] < 0)
        continue;
      EXPECT_EQ(element_opcode(e->elements[i]), opcodes[i]) << i;
    }
  EXPECT_EQ(element_pointer(e->elements[2]), builtin_int);
  EXPECT_EQ(element_integer(e->elements[3]), 1);
  EXPECT_EQ(element_integer(e->elements[7]), 2);
  EXPECT_EQ(length_of_subexp(e->elements, 9), 4);   // read from the end: the last operand
  std::free(e);
}

// A counted name of 11 characters takes one byte element (11 bytes and the NUL), of 12
// two: the member head is 5 or 6 elements.
TEST_F(ExpressionTest, CountedTextsTakeWholeElements)
{
  struct { const char *text; int count; } cases[] = {
    { "$s.abcdefghijk", 3 + 5 },
    { "$s.abcdefghijkl", 3 + 6 },
    { "$s.a", 3 + 5 },
  };
  for (const auto &c : cases)
    {
      parsed_expression *e = nullptr;
      ASSERT_EQ(error_of([&] { e = parse_whole(c.text); }), "") << c.text;
      EXPECT_EQ(e->count, c.count) << c.text;
      EXPECT_EQ(element_opcode(e->elements[0]), OP_MEMBER);
      EXPECT_EQ(element_opcode(e->elements[c.count - 4]), OP_MEMBER);
      std::free(e);
    }
}

// A language whose parse slot writes what a test asks, to reach the writers no C form
// uses (bit strings, strings of any length).
const char *writer_request = "";

int writer_parse ()
{
  static const unsigned char bits[13] = { 0xff, 0x01 };
  if (std::strcmp(writer_request, "bits0") == 0 || std::strcmp(writer_request, "bits97") == 0)
    {
      expression_append_opcode(OP_BITSTRING_LITERAL);
      expression_append_bitstring(bits, writer_request[4] == '0' ? 0 : 97);
      expression_append_opcode(OP_BITSTRING_LITERAL);
    }
  else
    {
      std::string text(std::strtol(writer_request, nullptr, 10), 'x');
      expression_append_opcode(OP_STRING_LITERAL);
      expression_append_string(text.data(), static_cast<int>(text.size()));
      expression_append_opcode(OP_STRING_LITERAL);
    }
  parse_cursor += std::strlen(parse_cursor);
  return 0;
}

TEST_F(ExpressionTest, BitStringsAndStringsTakeTheirElementCounts)
{
  language_vector writer = *language_vector_of_id(LANG_C);
  writer.parse = writer_parse;
  struct { const char *request; int count; } cases[] = {
    { "bits0", 4 },             // no byte elements
    { "bits97", 6 },            // 13 bytes: two elements
    { "0", 5 },                 // the NUL alone
    { "11", 5 },
    { "12", 6 },
    { "100", 4 + 9 },           // 101 bytes with the NUL: nine elements, growing the block
  };
  const language_vector *saved = current_language;
  current_language = &writer;
  for (const auto &c : cases)
    {
      writer_request = c.request;
      parsed_expression *e = nullptr;
      std::string err = error_of([&] { e = parse_whole(c.request); });
      ASSERT_EQ(err, "") << c.request;
      EXPECT_EQ(e->count, c.count) << c.request;
      EXPECT_EQ(length_of_subexp(e->elements, e->count), c.count) << c.request;
      std::free(e);
    }
  current_language = saved;
}

TEST_F(ExpressionTest, LengthOfSubexpRejectsAnEmptyEnd)
{
  parsed_expression *e = nullptr;
  ASSERT_EQ(error_of([&] { e = parse_whole("1"); }), "");
  EXPECT_EQ(error_of([&] { length_of_subexp(e->elements, 0); }), "?error in length_of_subexp");
  std::free(e);
}

// The type stack answers END and 0 when empty; an array of unknown count has one element
// and an upper bound that cannot be determined.
TEST_F(ExpressionTest, TypeStackEdges)
{
  EXPECT_EQ(type_stack_pop_marker(), TYPE_MOD_END);
  EXPECT_EQ(type_stack_pop_int(), 0);
  type_stack_push_int(-1);
  type_stack_push_marker(TYPE_MOD_ARRAY);
  type_stack_push_marker(TYPE_MOD_POINTER);
  type_node *type = type_stack_apply(builtin_int);
  ASSERT_EQ(type->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(type->upper_bound_kind, BOUND_ASSUMED_SIZE);
  EXPECT_EQ(type->length, 4);
  EXPECT_EQ(type->target_type, pointer_type_to(builtin_int));
  EXPECT_EQ(type_stack_pop_marker(), TYPE_MOD_END);
}

// A parse that fails frees what it built (the sanitizers check) and leaves the argument
// counts balanced for the next parse.
TEST_F(ExpressionTest, AFailedParseLeavesNothingBehind)
{
  EXPECT_EQ(dump("$f(1, {2, (3"), "A parse error in expression, near `'.");
  EXPECT_EQ(dump("$f(1, 2)"),
            "OP_CALL(2) OP_CONVENIENCE_VAR($f) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)");
}

// $$ with an empty history parses; the error comes when it is evaluated.
TEST_F(ExpressionTest, HistoryReferencesParseBeforeTheyAreChecked)
{
  value_history_clear();
  EXPECT_EQ(dump("$$"), "OP_HISTORY_REF(-1)");
  EXPECT_EQ(error_of([] { eval_string_to_value("$$"); }), "History does not go back to $$1.");
  EXPECT_EQ(error_of([] { eval_string_to_value("$"); }), "The history is empty.");
}

}  // namespace
