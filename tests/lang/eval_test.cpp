// tests/lang/eval_test.cpp: the evaluator, the value operations and the arithmetic over a
// fake program memory and a program described with the symtab kit.
#include <cstring>
#include <string>

#include "infrun/target.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"

namespace {

// 64 bytes of program memory at 0x1000, read and written by the values.
unsigned char program_memory[64];
// Both count calls rather than bytes, and a refused access counts too, because the handlers
// increment before they check the range. A test that expects zero therefore proves that no access
// was even tried.
int memory_reads = 0, memory_writes = 0;

// The end is exclusive: 4 bytes at 0x103c end at 0x1040 and pass, while 4 bytes at 0x103d are
// refused. An access that starts inside the block but runs past its end is refused as a whole.
bool in_program_memory (uint32_t address, int length)
{
  return address >= 0x1000 && address + length <= 0x1000 + sizeof program_memory;
}

void fake_read (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
  memory_reads++;
  // The copy below relies on report_error not returning: it leaves through the error that error_of
  // turns into text. The message names the start of the access, not the first byte out of range.
  if (!in_program_memory(address, length))
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  std::memcpy(buffer, program_memory + (address - 0x1000), length);
}

void fake_write (uint32_t address, const unsigned char *bytes, int length)
{
  memory_writes++;
  if (!in_program_memory(address, length))
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  std::memcpy(program_memory + (address - 0x1000), bytes, length);
}

class EvalTest : public LangTest {
protected:
  objfile *program = nullptr;
  void (*saved_reader) (uint32_t, unsigned char *, int, zib_section *) = nullptr;
  void (*saved_writer) (uint32_t, const unsigned char *, int) = nullptr;

  void SetUp () override
  {
    LangTest::SetUp();
    // The two hooks are globals shared with the other tests of the process, so the old values are
    // kept for TearDown to put back.
    saved_reader = value_memory_reader;
    saved_writer = value_memory_writer;
    value_memory_reader = fake_read;
    value_memory_writer = fake_write;
    // Each byte holds its own offset, so an expected value can be worked out from its address: the
    // int at 0x1004 is made of bytes 4 5 6 7, which is 0x04050607 in big-endian order.
    for (size_t i = 0; i < sizeof program_memory; i++)
      program_memory[i] = static_cast<unsigned char>(i);
    memory_reads = memory_writes = 0;
    std::string error;
    // The variables lie inside the fake memory: c at offset 0, n at 4 and p at 8. The code of f at
    // 0x2000 lies outside it. Since p is never set up, it holds the pattern 0x08090a0b, an address
    // that cannot be read.
    program = symtab_kit_build("file a.c\n"
                               "global c static 0x1000 unsigned_char\n"
                               "global n static 0x1004 int\n"
                               "global p static 0x1008 *int\n"
                               "function f 0x2000 0x2100 int\n"
                               "end\n"
                               "endfile 0x2200\n", &error);
    ASSERT_NE(program, nullptr) << error;
  }
  void TearDown () override
  {
    objfile_destroy(program);
    value_memory_reader = saved_reader;
    value_memory_writer = saved_writer;
    LangTest::TearDown();
  }
  // "value type" of the text evaluated fully, or its error.
  std::string eval (const std::string &text, int type_only = 0)
  {
    std::string result;
    std::string err = error_of([&] {
      parsed_expression *e = parse_expression_string(text.c_str());
      // Frees the expression when evaluation raises an error. On success the run_cleanups_to call
      // at the end of the lambda does it, once the value has been turned into text.
      push_cleanup(std::free, e);
      value_object *v = type_only ? expression_evaluate_type_only(e) : expression_evaluate(e);
      type_node *t = type_resolve(v->type);
      // Pointer and array types built on the fly may have no name, so their kind stands in for it.
      // Expected strings such as "4104 pointer" come from here.
      std::string type_name = t->name ? t->name : t->code == TYPE_CODE_PTR ? "pointer"
                            : t->code == TYPE_CODE_ARRAY ? "array" : "?";
      // The order matters: floats and arrays are taken out before the integer conversions. An
      // array shows only its size, and a double gets the six decimals of std::to_string, so 2.5
      // reads "2.500000".
      if (t->code == TYPE_CODE_FLT)
        result = std::to_string(static_cast<double>(value_to_double(v))) + " " + type_name;
      else if (t->code == TYPE_CODE_ARRAY)
        result = std::to_string(t->length) + " bytes " + type_name;
      else if (t->flags & TYPE_FLAG_UNSIGNED)
        result = std::to_string(static_cast<uint64_t>(value_to_integer(v))) + " " + type_name;
      else
        result = std::to_string(value_to_integer(v)) + " " + type_name;
      run_cleanups_to(nullptr);
    });
    return err.empty() ? result : err;
  }
};

// The expected string is either "value type" or the bare error message, since eval returns both
// the same way.
struct eval_case {
  const char *text;
  const char *expected;
};

TEST_F(EvalTest, IntegerArithmeticPromotesAsCDoes)
{
  // The target's long has 32 bits, and binary integer arithmetic is done in at least a long, while
  // unary operators and comparisons give int. So 1u - 2 wraps to 4294967295, (char)200 is -56 and
  // adding 1 gives -55, and -1 < 1u is false because -1 becomes 4294967295.
  const eval_case cases[] = {
    { "1 + 2 * 3", "7 long" },
    { "1u - 2", "4294967295 unsigned long" },
    { "(char)200 + 1", "-55 long" },
    { "(unsigned char)255 + 1", "256 long" },
    { "-9223372036854775807 - 1", "-9223372036854775808 long long" },
    { "(-9223372036854775807 - 1) / -1", "-9223372036854775808 long long" },
    { "(-9223372036854775807 - 1) % -1", "0 long long" },
    { "10 / 3", "3 long" },
    { "-7 / 2", "-3 long" },
    { "-7 % 2", "-1 long" },
    { "1 << 33", "0 long" },               // shifted in 64 bits, kept in a long
    { "-16 >> 2", "-4 long" },
    { "0xffffffffu >> 4", "268435455 unsigned long" },
    { "1ll << 40", "1099511627776 long long" },
    { "10 / 0", "Erroneous arithmetic operation." },
    { "10 % 0", "Erroneous arithmetic operation." },
    { "3 < 4", "1 int" },
    { "-1 < 1u", "0 int" },
    { "2 >= 2", "1 int" },
    { "!5", "0 int" },
    { "~0", "-1 int" },
    { "-(char)5", "-5 int" },
    { "1.5 + 1", "2.500000 double" },
    { "1.0 / 4", "0.250000 double" },
    { "1.5 % 2", "Integer-only operation on floating point number." },
    { "(1 ? 2 : 3) + (0 ? 4 : 5)", "7 long" },
    { "$v = 5, $v * 2", "10 long" },
  };
  for (const eval_case &c : cases)
    EXPECT_EQ(eval(c.text), c.expected) << c.text;
}

TEST_F(EvalTest, VariablesReadProgramMemoryLazily)
{
  EXPECT_EQ(eval("n"), "67438087 int");                 // bytes 4 5 6 7, big-endian
  // The whole int is fetched by one call, and looking up the name adds none.
  EXPECT_EQ(memory_reads, 1);
  EXPECT_EQ(eval("c + 1"), "1 long");
  EXPECT_EQ(eval("*(int *) 0x1004"), "67438087 int");
  // Bytes 2 and 3 make 0x0203, which is 515.
  EXPECT_EQ(eval("{short} 0x1002"), "515 short");
  // Pointer arithmetic scales by the size of the target: 0x1000 + 2 * 4 is 0x1008, or 4104. The
  // difference below divides by it: 0x10 / 4 is 4.
  EXPECT_EQ(eval("(int *) 0x1000 + 2"), "4104 pointer");
  EXPECT_EQ(eval("(int *) 0x1010 - (int *) 0x1000"), "4 long");
  EXPECT_EQ(eval("(int *) 8 - (char *) 0"),
            "First argument of `-' is a pointer and second argument is neither\n"
            "an integer nor a pointer of the same type.");
  EXPECT_EQ(eval("*(int *) 0x3000"), "Cannot access memory at address 0x3000");
  // Full evaluation takes a plain int as an address, here the value of n, 0x04050607. Under sizeof
  // the same operand is refused, as the next test shows.
  EXPECT_EQ(eval("*n"), "Cannot access memory at address 0x4050607");
  EXPECT_EQ(eval("*1.5"), "Attempt to take contents of a non-pointer value.");
  EXPECT_EQ(eval("&n"), "4100 pointer");
  EXPECT_EQ(eval("&1"), "Attempt to take address of value not located in memory.");
}

TEST_F(EvalTest, TypeOnlyAndWalkingTouchNothing)
{
  memory_reads = 0;
  // The type that full evaluation gives (int / int is long), without dividing.
  EXPECT_EQ(eval("n / 0", 1), "0 long");
  EXPECT_EQ(eval("n % 0", 1), "0 long");
  EXPECT_EQ(eval("n / 0.0", 1), "0.000000 double");
  // The 4 is the size of the long that the division would give; the int is the type of the sizeof
  // result itself.
  EXPECT_EQ(eval("sizeof(n / 0)"), "4 int");
  EXPECT_EQ(eval("sizeof(*p)"), "4 int");
  EXPECT_EQ(eval("sizeof(*n)"), "Attempt to take contents of a non-pointer value.");
  EXPECT_EQ(eval("sizeof(f())"), "4 int");
  EXPECT_EQ(memory_reads, 0);
  // The untaken side is walked: no call, no division, no assignment.
  EXPECT_EQ(eval("0 && f()"), "0 int");
  // Evaluation has to resume right after the skipped call for the 1 to be added to the 0.
  EXPECT_EQ(eval("(0 && f()) + 1"), "1 long");
  EXPECT_EQ(eval("1 || 1 / 0"), "1 int");
  EXPECT_EQ(eval("0 ? f() : 7"), "7 int");
  EXPECT_EQ(eval("1 ? 7 : (n = 1)"), "7 int");
  EXPECT_EQ(memory_writes, 0);
  // A call that is really evaluated raises this error, so the results above also show that f was
  // not called there.
  EXPECT_EQ(eval("f()"), "You can't do that without a process to debug");
}

TEST_F(EvalTest, AssignmentCastsToTheDestination)
{
  // The result is the stored value, not the right operand: 300 modulo 256 is 44.
  EXPECT_EQ(eval("c = 300"), "44 unsigned char");
  EXPECT_EQ(program_memory[0], 44);
  EXPECT_EQ(eval("n = -2"), "-2 int");
  // -2 is 0xfffffffe, stored with the high byte first: 0xff at offset 4 and 0xfe at offset 7.
  EXPECT_EQ(program_memory[4], 0xff);
  EXPECT_EQ(program_memory[7], 0xfe);
  // These lines build on each other through program memory: -2 + 5 stores 3, n++ yields the old 3
  // and stores 4, and --n brings it back to 3. Reordering them changes the expected values.
  EXPECT_EQ(eval("n += 5"), "3 int");
  EXPECT_EQ(eval("n++"), "3 int");
  EXPECT_EQ(eval("n"), "4 int");
  EXPECT_EQ(eval("--n"), "3 int");
  EXPECT_EQ(eval("$x = 1.5"), "1.500000 double");
  EXPECT_EQ(eval("$x += 1"), "2.500000 double");
  EXPECT_EQ(eval("$i = 7, $i++, $i"), "8 long");   // the variable takes the sum's type
  EXPECT_EQ(eval("3 = 4"), "Left operand of assignment is not an lvalue.");
  EXPECT_EQ(eval("(char) 65"), "65 char");
  EXPECT_EQ(eval("(double) 3"), "3.000000 double");
  // Conversion to an integer cuts toward zero, so -2.75 gives -2 and not -3.
  EXPECT_EQ(eval("(int) 2.75"), "2 int");
  EXPECT_EQ(eval("(int) -2.75"), "-2 int");
  EXPECT_EQ(eval("(long long) 1e30"), "9223372036854775807 long long");   // saturates
  EXPECT_EQ(eval("(long long) -1 + 0u"), "-1 long long");
}

TEST_F(EvalTest, ArtificialArraysComeFromMemory)
{
  EXPECT_EQ(eval("n@3"), "12 bytes array");
  EXPECT_EQ(eval("n@3", 1), "12 bytes array");
  EXPECT_EQ(eval("$a = 1, $a@2"), "Only values in memory can be extended with '@'.");
  EXPECT_EQ(eval("n@1.5"), "Non-integral right operand for \"@\" operator.");
  EXPECT_EQ(eval("n@0"), "Invalid number 0 of repetitions.");
  // 60000000 repetitions of a one-byte value pass the count check and fail only when the memory is
  // read; 70000000 are refused before any read. For n, 2000000000 ints would take 8000000000
  // bytes, more than 32 bits can hold.
  EXPECT_EQ(eval("c@60000000"), "Cannot access memory at address 0x1000");
  EXPECT_EQ(eval("c@70000000"), "Invalid number 70000000 of repetitions.");
  EXPECT_EQ(eval("n@2000000000"), "Invalid number 2000000000 of repetitions.");
  // Element 1 is at 0x1008, bytes 8 to 11: 0x08090a0b is 134810123. The same bytes are the value
  // of p, so p[1] below looks 4 further on, at 0x08090a0f.
  EXPECT_EQ(eval("(n@3)[1]"), "134810123 int");
  EXPECT_EQ(eval("p[1]"), "Cannot access memory at address 0x8090a0f");
}

// Expressions as deep as the parser takes them evaluate without running out of stack,
// sanitizer builds included.
TEST_F(EvalTest, ExpressionsAtTheDepthLimitEvaluate)
{
  auto repeat = [] (const std::string &piece, int count) {
    std::string text;
    for (int i = 0; i < count; i++)
      text += piece;
    return text;
  };
  // The leading 1 plus one less than the limit of additions sums to the limit itself, 2500. One
  // more addition is refused by the parser, before evaluation starts.
  EXPECT_EQ(eval("1" + repeat("+1", EXPRESSION_MAX_DEPTH - 1)), "2500 long");
  EXPECT_EQ(eval("1" + repeat("+1", EXPRESSION_MAX_DEPTH)),
            "A parser stack overflow in expression, near `'.");
  // The space keeps two minus signs from being read as a decrement. The result is -1 because the
  // number of signs is odd, so an odd C_GRAMMAR_MAX_NESTING would flip it.
  EXPECT_EQ(eval(repeat("- ", C_GRAMMAR_MAX_NESTING - 1) + "1"), "-1 int");
  EXPECT_EQ(eval(repeat("(int)", C_GRAMMAR_MAX_NESTING - 1) + "1"), "1 int");
  EXPECT_EQ(eval("$q = " + repeat("$b = ", EXPRESSION_MAX_DEPTH - 2) + "3"), "3 int");
  EXPECT_EQ(eval(repeat("1 ? ", 1200) + "7" + repeat(" : 0", 1200)), "7 int");
}

// A parse slot writing forms no C text makes: a[i] as OP_MULTI_INDEX and a complex literal.
const char *writer_form = "";

// The opcode goes on both sides of the operands, as with OP_VARIABLE below, so the element can be
// recognised from either end.
void write_integer (int64_t number)
{
  expression_append_opcode(OP_INTEGER_LITERAL);
  expression_append_type(builtin_int);
  expression_append_integer(number);
  expression_append_opcode(OP_INTEGER_LITERAL);
}

// Operands are written before their operator: n, 3, then the array operator, then the subscript 2.
// The text being parsed is ignored; writer_form picks what is written, so a test must set it
// first.
int writer_parse ()
{
  if (std::strcmp(writer_form, "multi") == 0)
    {
      expression_append_opcode(OP_VARIABLE);
      expression_append_block(nullptr);
      expression_append_symbol(lang_lookup_symbol("n", nullptr, nullptr, nullptr));
      expression_append_opcode(OP_VARIABLE);
      write_integer(3);
      expression_append_opcode(OP_ARTIFICIAL_ARRAY);
      write_integer(2);
      expression_append_opcode(OP_MULTI_INDEX);
      // The number of subscripts, kept between the two copies of the opcode.
      expression_append_integer(1);
      expression_append_opcode(OP_MULTI_INDEX);
    }
  else
    {
      write_integer(3);
      write_integer(4);
      expression_append_opcode(OP_COMPLEX_LITERAL);
    }
  // Marks the whole text as read, since nothing else here moves the cursor.
  parse_cursor += std::strlen(parse_cursor);
  return 0;
}

TEST_F(EvalTest, SeveralSubscriptsAndComplexLiterals)
{
  // A copy, so that replacing the parse function leaves the shared C entry as it was.
  language_vector writer = *language_vector_of_id(LANG_C);
  writer.parse = writer_parse;
  const language_vector *saved = current_language;
  current_language = &writer;
  writer_form = "multi";
  EXPECT_EQ(eval("multi"), "202182159 int");            // (n@3)[2]: bytes 12..15
  EXPECT_EQ(eval("multi", 1), "0 int");
  writer_form = "complex";
  value_object *z = nullptr;
  EXPECT_EQ(error_of([&] {
    parsed_expression *e = parse_expression_string("complex");
    z = expression_evaluate(e);
    std::free(e);
  }), "");
  // current_language points at a local variable, so it is restored before the ASSERT below, which
  // returns from the test when it fails.
  current_language = saved;
  ASSERT_NE(z, nullptr);
  EXPECT_STREQ(z->type->name, "complex*16");   // the Fortran complex*16
  // The literal holds two 8-byte doubles, the real part first. Each is copied into a double value
  // so that value_to_double does the decoding from the target's format.
  value_object *re = value_new_of_type(builtin_double), *im = value_new_of_type(builtin_double);
  std::memcpy(re->contents, z->contents, 8);
  std::memcpy(im->contents, z->contents + 8, 8);
  EXPECT_EQ(value_to_double(re), 3.0L);
  EXPECT_EQ(value_to_double(im), 4.0L);
}

TEST_F(EvalTest, MemberPointersNeedAPointerToAMember)
{
  EXPECT_EQ(eval("$s = 1, $m = 2, $s->*$m"),
            "non-pointer-to-member value used in pointer-to-member construct");
  // $m is still 2 from the expression before: convenience variables outlive an evaluation, even
  // one that ends in an error.
  EXPECT_EQ(eval("n .* $m"), "non-pointer-to-member value used in pointer-to-member construct");
  EXPECT_EQ(eval("0 ? n .* $m : 3"), "3 int");
}

TEST_F(EvalTest, LiteralsThatNeedTheProgramsMalloc)
{
  const char *no_malloc =
    "evaluation of this expression requires the program to have a function \"malloc\".";
  EXPECT_EQ(eval("\"hi\""), no_malloc);
  EXPECT_EQ(eval("{1, 2}"), no_malloc);
  // Unlike sizeof(f()), sizeof does not spare a string literal the need for malloc in the program,
  // and the program described in SetUp has no such function.
  EXPECT_EQ(eval("sizeof(\"hi\")"), no_malloc);
  EXPECT_EQ(eval("int"), "Attempt to use a type name as an expression");
}

// Arguments of calls: the parameter's type when there is one, else the promotions of an
// unprototyped call (a prototype keeps a float a float).
TEST_F(EvalTest, CallArgumentsTakeTheParameterTypesOrThePromotions)
{
  struct coerce_case {
    type_node *argument;
    type_node *parameter;
    int prototyped;
    type_node *expected;
  };
  // A parameter type alone does not keep a float: with prototyped 0 it still becomes a double, and
  // only the row with prototyped 1 stays a float.
  const coerce_case cases[] = {
    {builtin_char, nullptr, 0, builtin_int},
    {builtin_unsigned_short, nullptr, 0, builtin_int},
    {builtin_long, nullptr, 0, builtin_long},
    {builtin_float, nullptr, 0, builtin_double},
    {builtin_float, builtin_float, 1, builtin_float},
    {builtin_float, builtin_float, 0, builtin_double},
    {builtin_int, builtin_double, 1, builtin_double},
    {builtin_char, builtin_long, 1, builtin_long},
  };
  for (const coerce_case &c : cases)
    {
      std::string err = error_of([&] {
        value_object *argument = type_resolve(c.argument)->code == TYPE_CODE_FLT
                                   ? value_new_float(c.argument, extended_from_host(3.0L))
                                   : value_new_integer(c.argument, 3);
        value_object *converted = call_argument_coerce(argument, c.parameter, c.prototyped);
        // Types are compared by address, so the result must carry the very type object expected,
        // not one that merely looks the same.
        EXPECT_EQ(converted->type, c.expected) << c.argument->name << " to " << c.expected->name;
        EXPECT_EQ(value_to_double(converted), 3.0L);
      });
      EXPECT_EQ(err, "");
    }
  std::string err = error_of([&] {
    // Bounds 0 to 3 give four ints. Passed as an argument, the array becomes a pointer to its
    // start, 0x1010.
    type_node *range = type_new_range(nullptr, builtin_int, 0, 3);
    value_object *array = value_at_address_lazy(type_new_array(nullptr, builtin_int, range), 0x1010,
                                                nullptr);
    value_object *pointer = call_argument_coerce(array, nullptr, 0);
    EXPECT_EQ(type_resolve(pointer->type)->code, TYPE_CODE_PTR);
    EXPECT_EQ(value_to_integer(pointer), 0x1010);
  });
  EXPECT_EQ(err, "");
  // The array was created lazily and only its address was needed, so its contents must not have
  // been fetched.
  EXPECT_EQ(memory_reads, 0);
}

}  // namespace
