// tests/lang/f77_test.cpp: the Fortran language: the grammar's elements, the literal
// printers, the fundamental types, the COMMON-block lookup, and array bounds that live
// in the stack frame (which no reader makes: stabs bounds are constants) over
// hand-built types, a fake frame and a fake program memory.
#include <cstring>
#include <string>

#include "core/output.h"
#include "infrun/frame.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// 64 bytes of program memory at 0x1000; the frame's address is 0x1000.
unsigned char program_memory[64];

void fake_read (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
  if (address < 0x1000 || address + length > 0x1000 + sizeof program_memory)
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  std::memcpy(buffer, program_memory + (address - 0x1000), length);
}

void put_word (uint32_t address, uint32_t word)
{
  unsigned char *p = program_memory + (address - 0x1000);
  p[0] = word >> 24, p[1] = word >> 16, p[2] = word >> 8, p[3] = word;
}

type_node *array_of (type_node *element, int64_t low, int64_t high)
{
  return type_new_array(nullptr, element, type_new_range(nullptr, builtin_int, low, high));
}

type_node *integer_array (int64_t low, int64_t high)
{
  return array_of(f77_builtin_type("integer"), low, high);
}

class F77Test : public LangTest {
protected:
  const language_vector *saved_language = nullptr;
  void (*saved_reader) (uint32_t, unsigned char *, int, zib_section *) = nullptr;
  frame_record *saved_frame = nullptr;
  frame_record frame{};

  void SetUp () override
  {
    LangTest::SetUp();
    saved_language = current_language;
    language_select_by_id(LANG_FORTRAN);
    saved_reader = value_memory_reader;
    value_memory_reader = fake_read;
    std::memset(program_memory, 0, sizeof program_memory);
    saved_frame = selected_frame;
    frame.frame_address = 0x1000;
  }
  void TearDown () override
  {
    selected_frame = saved_frame;
    value_memory_reader = saved_reader;
    language_select_by_id(saved_language->id);
    LangTest::TearDown();
  }
  std::string ptype (type_node *type)
  {
    interpreter_output out = capture([&] { 
      f77_print_type_decl(type, "", debugger_stdout, 1, 0);
      paged_fputs("\n", debugger_stdout);   // ends the line the wrap point holds back
    });
    if (!out.err.empty())
      return out.err;
    out.out.pop_back();
    return out.out;
  }
  // The array's contents printed from program memory at 0x1000 + "offset".
  std::string contents (type_node *type, int offset)
  {
    interpreter_output out = capture([&] {
      f77_print_value_contents(type, program_memory + offset, 0x1000 + offset, debugger_stdout, 0,
                               1, 0, 0);
      paged_fputs("\n", debugger_stdout);
    });
    if (!out.out.empty())
      out.out.pop_back();
    return out.out + out.err;
  }
};

}  // namespace

// The dot words exist in all-lower and all-upper case only; .eqv. and .eq. are one
// operator; a substring writes two operands, an empty call none.
TEST_F(F77Test, GrammarWritesTheFortranElements)
{
  struct row { const char *text, *expected; };
  const row rows[] = {
    { "1 .and. 2", "OP_AND_THEN" }, { "1 .AND. 2", "OP_AND_THEN" },
    { "1 .eqv. 2", "OP_EQUAL_TO" }, { "1 .eq. 2", "OP_EQUAL_TO" },
    { "1 .NEQV. 2", "OP_NOT_EQUAL_TO" }, { "(1.0, 2.0)", "OP_COMPLEX_LITERAL" },
    { "(integer) 1", "OP_CAST_TO" }, { "sizeof(integer_2)", "OP_INTEGER_LITERAL" },
  };
  for (const row &r : rows)
    EXPECT_NE(dump(r.text).find(r.expected), std::string::npos) << r.text << ": " << dump(r.text);
  EXPECT_EQ(dump("1 .And. 2"), "A parse error in expression, near `And. 2'.");
  EXPECT_EQ(dump("''"), "Invalid character ''' in expression.");
  EXPECT_EQ(dump("'abc"), "Invalid character ''' in expression.");
  EXPECT_EQ(dump("1 # 2"), "Invalid character '#' in expression.");
  EXPECT_EQ(dump("1l2"), "Invalid number \"1l2\".");
  EXPECT_EQ(dump("4294967296"), "Overflow on numeric constant.");
  EXPECT_EQ(dump("99999999999999999999"), "Overflow on numeric constant.");
  EXPECT_NE(dump("4294967295").find("OP_INTEGER_LITERAL"), std::string::npos);
  EXPECT_NE(dump("$v(1:3)").find("OP_F77_CALL_OR_INDEX(2) OP_CONVENIENCE_VAR($v) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 3)"), std::string::npos) << dump("$v(1:3)");
  EXPECT_NE(dump("$v()").find("OP_F77_CALL_OR_INDEX(0)"), std::string::npos) << dump("$v()");
  EXPECT_NE(dump("$v(1, 2, 3)").find("OP_F77_CALL_OR_INDEX(3)"), std::string::npos);
}

// 'abc'; a quote inside prints escaped, a double quote as itself; an empty string is ''.
TEST_F(F77Test, StringAndCharacterLiterals)
{
  auto text = [&] (const char *bytes, unsigned int length) {
    return capture([&] {
      f77_print_string_literal(debugger_stdout, reinterpret_cast<const unsigned char *>(bytes),
                               length, 0);
    }).out;
  };
  EXPECT_EQ(text("abc", 3), "'abc'");
  EXPECT_EQ(text("it's \"x\"", 8), "'it\\'s \"x\"'");
  EXPECT_EQ(text("", 0), "''");
  EXPECT_EQ(text("ab\0", 3), "'ab\\000'");          // nothing is dropped at the end
  EXPECT_EQ(text("xaaaaaaaaaaaaaay", 16), "'x', 'a' <repeats 14 times>, 'y'");
  EXPECT_EQ(capture([] { f77_print_char_literal('\'', debugger_stdout); }).out, "'\\''");
}

TEST_F(F77Test, FundamentalTypesAndCommonBlocks)
{
  type_node *boolean = f77_make_fundamental_type(nullptr, FUND_BOOLEAN);
  EXPECT_STREQ(boolean->name, "boolean");
  EXPECT_EQ(boolean->code, TYPE_CODE_BOOL);
  type_node *complex = f77_make_fundamental_type(nullptr, FUND_DOUBLE_COMPLEX);
  EXPECT_STREQ(complex->target_type->name, "real*8");
  type_node *odd = nullptr;
  interpreter_output out = capture([&] { odd = f77_make_fundamental_type(nullptr, 26); });
  EXPECT_NE(out.err.find("internal error: no F77 fundamental type 26"), std::string::npos);
  EXPECT_STREQ(odd->name, "<?type?>");
  EXPECT_EQ(find_common_block("blk", "main"), nullptr);
  EXPECT_EQ(common_block_first(), nullptr);
}

// Bound kinds 3 (the word at the frame address plus the constant), 4 (the word at the
// address held there) and 5 (assumed size), with and without a selected frame.
TEST_F(F77Test, BoundsThatLiveInTheFrame)
{
  for (int i = 0; i < 6; i++)
    put_word(0x1020 + 4 * i, 10 + i);          // the array's elements
  put_word(0x1008, 3);                         // upper bound by value at frame + 8
  put_word(0x100c, 0x1010);                    // address of the upper bound
  put_word(0x1010, 2);
  type_node *by_value = integer_array(1, 8);
  by_value->upper_bound_kind = BOUND_VALUE_IN_FRAME;
  type_node *by_reference = integer_array(1, 12);
  by_reference->upper_bound_kind = BOUND_ADDRESS_IN_FRAME;
  type_node *assumed = integer_array(1, 0);
  assumed->upper_bound_kind = BOUND_ASSUMED_SIZE;
  type_node *star_lower = integer_array(0, 3);
  star_lower->lower_bound_kind = BOUND_ASSUMED_SIZE;
  type_node *in_register = integer_array(1, 3);
  in_register->upper_bound_kind = static_cast<array_bound_kind>(1);

  selected_frame = nullptr;
  int bound = 0;
  EXPECT_EQ(f77_array_upper_bound(by_value, &bound), F77_BOUND_UNKNOWN);
  EXPECT_EQ(bound, 999999);
  EXPECT_EQ(ptype(by_value), "integer (???" ")");
  EXPECT_EQ(contents(by_value, 0x20), "Cannot obtain dynamic upper bound\n");

  selected_frame = &frame;
  EXPECT_EQ(f77_array_upper_bound(by_value, &bound), 1);
  EXPECT_EQ(bound, 3);
  EXPECT_EQ(ptype(by_value), "integer (3)");
  by_value->length = 6 * 4;                    // the bytes the value holds
  EXPECT_EQ(contents(by_value, 0x20), "(10, 11, 12)");
  EXPECT_EQ(ptype(by_reference), "integer (2)");
  by_reference->length = 6 * 4;
  EXPECT_EQ(contents(by_reference, 0x20), "(10, 11)");
  EXPECT_EQ(ptype(assumed), "integer (*)");
  assumed->length = 4;
  EXPECT_EQ(contents(assumed, 0x20), "(<assumed size array> 10)");
  EXPECT_EQ(ptype(star_lower), "Lower bound may not be '*' in F77\n");
  EXPECT_EQ(ptype(in_register), "??? unhandled dynamic array bound type ???\n");

  // A bound read from the frame that says more than the value holds prints what is
  // held and stops there.
  put_word(0x1008, 1000000);
  by_value->length = 2 * 4;
  EXPECT_EQ(contents(by_value, 0x20), "(10, 11, ...)");
}

// The element limit counts every element of a many-dimensional array.
TEST_F(F77Test, ElementLimitCountsEveryDimension)
{
  for (int i = 0; i < 12; i++)
    put_word(0x1000 + 4 * i, i + 1);
  type_node *cube = array_of(array_of(integer_array(1, 2), 1, 3), 1, 2);
  EXPECT_EQ(ptype(cube), "integer (2,3,2)");
  EXPECT_EQ(contents(cube, 0), "(( ( 1, 2) ( 3, 4) ( 5, 6) ) ( ( 7, 8) ( 9, 10) ( 11, 12) ) )");
  unsigned int saved = print_max_elements;
  print_max_elements = 5;
  EXPECT_EQ(contents(cube, 0), "(( ( 1, 2) ( 3, 4) ( 5...) ) )");
  print_max_elements = saved;
}

// A character*N value whose bound comes from the frame never prints past its bytes.
TEST_F(F77Test, StringLengthFromTheFrameStaysInsideTheValue)
{
  std::memcpy(program_memory + 0x20, "hello", 5);
  put_word(0x1008, 500);
  type_node *text = type_new_string(nullptr, type_new_range(nullptr, builtin_int, 1, 8));
  text->upper_bound_kind = BOUND_VALUE_IN_FRAME;
  text->target_type = f77_builtin_type("character");
  text->length = 5;
  selected_frame = &frame;
  EXPECT_EQ(contents(text, 0x20), "'hello'");
  EXPECT_EQ(ptype(text), "character*500");
}
