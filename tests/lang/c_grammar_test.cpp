// tests/lang/c_grammar_test.cpp: the C expression grammar and lexer: texts to their
// prefix dumps or error messages, grouped by what they show.
#include <string>
#include <vector>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"

namespace {

// One text and the answer wanted for it. Dumps and errors share a field because dump returns
// either one as a string.
struct parse_case {
  const char *text;
  const char *expected;         // the prefix dump, or the error message
};

// No program is loaded in this fixture, so a plain name that needs a symbol ends in the "No symbol
// table" error. Operands are therefore mostly numbers and $ variables, which parse without
// symbols.
class CGrammarTest : public LangTest {
protected:
  // Uses a check that does not stop the test, so one wrong row does not hide the rows after it.
  void expect_table (const std::vector<parse_case> &cases)
  {
    for (const parse_case &c : cases)
      EXPECT_EQ(dump(c.text), c.expected) << "text: " << c.text;
  }
};

// Literals take the types of the promotion rules: int, unsigned int, long, unsigned long,
// long long, unsigned long long by value and suffix; floats by suffix.
TEST_F(CGrammarTest, LiteralsTakeTheirPromotedTypes)
{
  // Int and long both have 32 bits here. 2147483647 is the largest int, one more becomes unsigned
  // int, and 4294967296 no longer fits 32 bits and becomes long long. The dump prints values as
  // signed 64-bit numbers, so 18446744073709551615 shows as -1 although its type is unsigned. A
  // leading 0 means octal, so 010 is 8, while 0t and 0d force decimal. Char is signed: '\377' is
  // 255 and reads as -1.
  expect_table({
    { "2147483647", "OP_INTEGER_LITERAL(int 2147483647)" },
    { "2147483648", "OP_INTEGER_LITERAL(unsigned int 2147483648)" },
    { "0xffffffff", "OP_INTEGER_LITERAL(unsigned int 4294967295)" },
    { "4294967296", "OP_INTEGER_LITERAL(long long 4294967296)" },
    { "1l", "OP_INTEGER_LITERAL(long 1)" },
    { "1lu", "OP_INTEGER_LITERAL(unsigned long 1)" },
    { "1UL", "OP_INTEGER_LITERAL(unsigned long 1)" },
    { "1u", "OP_INTEGER_LITERAL(unsigned int 1)" },
    { "1ll", "OP_INTEGER_LITERAL(long long 1)" },
    { "0x7fffffffffffffff", "OP_INTEGER_LITERAL(long long 9223372036854775807)" },
    { "0x8000000000000000", "OP_INTEGER_LITERAL(unsigned long long -9223372036854775808)" },
    { "18446744073709551615", "OP_INTEGER_LITERAL(unsigned long long -1)" },
    { "010", "OP_INTEGER_LITERAL(int 8)" },
    { "0t10", "OP_INTEGER_LITERAL(int 10)" },
    { "0d12", "OP_INTEGER_LITERAL(int 12)" },
    { "0", "OP_INTEGER_LITERAL(int 0)" },
    { "'x'", "OP_INTEGER_LITERAL(char 120)" },
    { "'\\n'", "OP_INTEGER_LITERAL(char 10)" },
    { "'\\377'", "OP_INTEGER_LITERAL(char -1)" },
    { "1.5", "OP_FLOAT_LITERAL(double 1.5)" },
    { "1.5f", "OP_FLOAT_LITERAL(float 1.5)" },
    { "1.5L", "OP_FLOAT_LITERAL(long double 1.5)" },
    { "1e3", "OP_FLOAT_LITERAL(double 1000)" },
    { "2.5e-1", "OP_FLOAT_LITERAL(double 0.25)" },
    { ".5", "OP_FLOAT_LITERAL(double 0.5)" },
  });
}

// Every lexer error, with the texts that reach it; none reads past the end of the text.
TEST_F(CGrammarTest, LexerErrorsNameTheirToken)
{
  // A number is taken as a whole token before it is judged, so the message shows all of "12abc"
  // and not just the part that failed. 18446744073709551616 is 2 to the power 64, the first value
  // too large for 64 bits. The rows that end in a quote or a backslash check that an escape or a
  // literal cut off by the end of the text is noticed there.
  expect_table({
    { "08", "Invalid number \"08\"." },
    { "0x", "Invalid number \"0x\"." },
    { "1.5q", "Invalid number \"1.5q\"." },
    { "12abc", "Invalid number \"12abc\"." },
    { "1e", "Invalid number \"1e\"." },
    { "1lu2", "Invalid number \"1lu2\"." },
    { "18446744073709551616", "Numeric constant too large." },
    { "99999999999999999999999", "Numeric constant too large." },
    { "''", "Empty character constant." },
    { "'", "Unmatched single quote." },
    { "'\\", "Unmatched single quote." },
    { "'a", "Invalid character constant." },
    { "'abc", "Unmatched single quote." },
    { "\"abc", "Unterminated string in expression." },
    { "\"abc\\", "Unterminated string in expression." },
    { "1 # 2", "Invalid character '#' in expression." },
    { "1 + `", "Invalid character '`' in expression." },
  });
}

// The syntax error names the text left after the token the parser could not take.
TEST_F(CGrammarTest, SyntaxErrorsShowTheRestOfTheText)
{
  // In "$a : 1" the colon is the token refused, so " 1" is what remains. A lone ")" ends the
  // expression before anything was read and is not consumed, so it appears in the message itself.
  // In "1 )" a complete expression comes first, so the parse succeeds and the leftover is reported
  // as junk. The empty text is refused with its own message.
  expect_table({
    { "1 +", "A parse error in expression, near `'." },
    { "1 2", "A parse error in expression, near `'." },
    { "(1 + 2", "A parse error in expression, near `'." },
    { "1 + * ", "A parse error in expression, near `'." },
    { "$a ? 1", "A parse error in expression, near `'." },
    { "$a : 1", "A parse error in expression, near ` 1'." },
    { ")", "A parse error in expression, near `)'." },
    { "long unsigned", "A parse error in expression, near `'." },
    { "1 + int", "A parse error in expression, near `'." },
    { "1 )", "Junk after end of expression." },
    { "", "Argument required (expression to compute)." },
  });
}

// Precedence and associativity of the binary, assignment and conditional operators.
TEST_F(CGrammarTest, OperatorsBindByPrecedence)
{
  // In a prefix dump the operator that binds loosest comes first. "1 - 2 - 3" starts with two
  // subtractions because it groups as (1 - 2) - 3, while "$a = $b = $c" groups from the right. The
  // @ operator binds looser than +, so "$x@2+1" takes 3 elements. The conditional binds tighter
  // than an assignment after it: "$a ? 1 : $b = 2" is ($a ? 1 : $b) = 2, though an assignment may
  // stand between ? and the colon.
  expect_table({
    { "1 + 2", "OP_ADD OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "1 + 2 * 3",
      "OP_ADD OP_INTEGER_LITERAL(int 1) OP_MULTIPLY OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 - 2 - 3",
      "OP_SUBTRACT OP_SUBTRACT OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 << 2 + 3",
      "OP_SHIFT_LEFT OP_INTEGER_LITERAL(int 1) OP_ADD OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 | 2 ^ 3 & 4",
      "OP_BIT_OR OP_INTEGER_LITERAL(int 1) OP_BIT_XOR OP_INTEGER_LITERAL(int 2) OP_BIT_AND OP_INTEGER_LITERAL(int 3) OP_INTEGER_LITERAL(int 4)" },
    { "1 == 2 < 3",
      "OP_EQUAL_TO OP_INTEGER_LITERAL(int 1) OP_LESS_THAN OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 || 2 && 3",
      "OP_OR_ELSE OP_INTEGER_LITERAL(int 1) OP_AND_THEN OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "$a = $b = $c",
      "OP_ASSIGN_TO OP_CONVENIENCE_VAR($a) OP_ASSIGN_TO OP_CONVENIENCE_VAR($b) OP_CONVENIENCE_VAR($c)" },
    { "$a += 2 * 3",
      "OP_ASSIGN_WITH(OP_ADD) OP_CONVENIENCE_VAR($a) OP_MULTIPLY OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "$a >>= 1", "OP_ASSIGN_WITH(OP_SHIFT_RIGHT) OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(int 1)" },
    { "$x@2+1",
      "OP_ARTIFICIAL_ARRAY OP_CONVENIENCE_VAR($x) OP_ADD OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 1)" },
    { "$a ? 1 : $b ? 2 : 3",
      "OP_CONDITIONAL OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(int 1) OP_CONDITIONAL OP_CONVENIENCE_VAR($b) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "$a ? $b = 1 : 2",
      "OP_CONDITIONAL OP_CONVENIENCE_VAR($a) OP_ASSIGN_TO OP_CONVENIENCE_VAR($b) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "$a ? 1 : $b = 2",
      "OP_ASSIGN_TO OP_CONDITIONAL OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(int 1) OP_CONVENIENCE_VAR($b) OP_INTEGER_LITERAL(int 2)" },
    { "$a || $b ? 1 : 2",
      "OP_CONDITIONAL OP_OR_ELSE OP_CONVENIENCE_VAR($a) OP_CONVENIENCE_VAR($b) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "1, 2, 3",
      "OP_SEQUENCE OP_SEQUENCE OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
  });
}

// Prefix and postfix forms: postfix binds tightest, then prefix operators and casts.
TEST_F(CGrammarTest, PrefixAndPostfixForms)
{
  // The number in OP_CALL is the argument count, and nested calls must not disturb each other's:
  // "$f($g(1), 2)(3)" gives 1 for the outer call, 2 for the call of $f and 1 for $g. A comma
  // separates arguments inside a call but is the sequence operator inside an index. In "sizeof
  // ($x)[1]" the parentheses hold an expression and not a type, so the index is applied before
  // sizeof.
  expect_table({
    { "-$a[1]", "OP_NEGATE OP_INDEX OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(int 1)" },
    { "*$p++", "OP_DEREFERENCE OP_POST_INCREMENT OP_CONVENIENCE_VAR($p)" },
    { "--$p", "OP_PRE_DECREMENT OP_CONVENIENCE_VAR($p)" },
    { "!~&$x", "OP_NOT OP_BIT_NOT OP_ADDRESS_OF OP_CONVENIENCE_VAR($x)" },
    { "$s.a", "OP_MEMBER(\"a\") OP_CONVENIENCE_VAR($s)" },
    { "$p->b.c",
      "OP_MEMBER(\"c\") OP_MEMBER_VIA_POINTER(\"b\") OP_CONVENIENCE_VAR($p)" },
    { "$s.*$m", "OP_MEMBER_POINTER_OF_OBJECT OP_CONVENIENCE_VAR($s) OP_CONVENIENCE_VAR($m)" },
    { "$x * $s .* $m",
      "OP_MULTIPLY OP_CONVENIENCE_VAR($x) OP_MEMBER_POINTER_OF_OBJECT OP_CONVENIENCE_VAR($s) OP_CONVENIENCE_VAR($m)" },
    { "$p->*$m", "OP_MEMBER_POINTER_OF_POINTER OP_CONVENIENCE_VAR($p) OP_CONVENIENCE_VAR($m)" },
    { "$f(1, 2)",
      "OP_CALL(2) OP_CONVENIENCE_VAR($f) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "$f()", "OP_CALL(0) OP_CONVENIENCE_VAR($f)" },
    { "$f($g(1), 2)(3)",
      "OP_CALL(1) OP_CALL(2) OP_CONVENIENCE_VAR($f) OP_CALL(1) OP_CONVENIENCE_VAR($g) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "$a[1, 2]",
      "OP_INDEX OP_CONVENIENCE_VAR($a) OP_SEQUENCE OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "sizeof $x", "OP_SIZE_OF OP_CONVENIENCE_VAR($x)" },
    { "sizeof ($x)[1]", "OP_SIZE_OF OP_INDEX OP_CONVENIENCE_VAR($x) OP_INTEGER_LITERAL(int 1)" },
    { "sizeof $x + 1", "OP_ADD OP_SIZE_OF OP_CONVENIENCE_VAR($x) OP_INTEGER_LITERAL(int 1)" },
  });
}

// Types: the type expression, casts, sizeof of a type, and the memory cast.
TEST_F(CGrammarTest, TypesCastsAndSizeof)
{
  // Declarators are read inside out: "int *[3]" is an array of three pointers, and "int (*)[3]" is
  // a pointer to an array of three. Qualifiers and parameter types do not show in the dump. The
  // size of a type is folded into an int literal at parse time, so sizeof(char *[5]) is 5 pointers
  // of 4 bytes, 20, whereas sizeof of an expression stays an operator.
  expect_table({
    { "int", "OP_TYPE_NAME(int)" },
    { "unsigned char", "OP_TYPE_NAME(unsigned char)" },
    { "signed char", "OP_TYPE_NAME(signed char)" },
    { "unsigned", "OP_TYPE_NAME(unsigned int)" },
    { "unsigned long int", "OP_TYPE_NAME(unsigned long)" },
    { "unsigned long long", "OP_TYPE_NAME(unsigned long long)" },
    { "long long int", "OP_TYPE_NAME(long long)" },
    { "short int", "OP_TYPE_NAME(short)" },
    { "long double", "OP_TYPE_NAME(long double)" },
    { "const volatile int", "OP_TYPE_NAME(int)" },
    { "char **", "OP_TYPE_NAME(char * *)" },
    { "int *[3]", "OP_TYPE_NAME(int * [3])" },
    { "int (*)[3]", "OP_TYPE_NAME(int [3] *)" },
    { "int [ ]", "OP_TYPE_NAME(int [])" },
    { "int (*)(char, long)", "OP_TYPE_NAME(int () *)" },
    { "int &", "OP_TYPE_NAME(int &)" },
    { "sizeof(int)", "OP_INTEGER_LITERAL(int 4)" },
    { "sizeof(long long)", "OP_INTEGER_LITERAL(int 8)" },
    { "sizeof(char *[5])", "OP_INTEGER_LITERAL(int 20)" },
    { "(char)65", "OP_CAST_TO(char) OP_INTEGER_LITERAL(int 65)" },
    { "(unsigned short) -1", "OP_CAST_TO(unsigned short) OP_NEGATE OP_INTEGER_LITERAL(int 1)" },
    { "(int *) $p[1]", "OP_CAST_TO(int *) OP_INDEX OP_CONVENIENCE_VAR($p) OP_INTEGER_LITERAL(int 1)" },
    { "(int) 1 + 2", "OP_ADD OP_CAST_TO(int) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "{int} 100", "OP_MEMORY_AS(int) OP_INTEGER_LITERAL(int 100)" },
    { "struct s", "No struct type named s." },
    { "union u *", "No union type named u." },
    { "enum e", "No enum type named e." },
    { "unsigned float", "No type named unsigned float." },
    { "int::x", "`int' is not defined as an aggregate type." },
  });
}

// Strings become character literals and an array; braces make array literals.
TEST_F(CGrammarTest, StringAndArrayLiterals)
{
  // The two numbers are the lower and upper bounds. A string counts its closing zero, so "ab" has
  // three elements and bounds 0 and 2, and the empty string still has one. Empty braces have no
  // element, hence the upper bound -1. A backslash before a newline drops both characters: a, tab,
  // b, c and the zero give bounds 0 and 4.
  expect_table({
    { "\"ab\"",
      "OP_ARRAY_LITERAL(0 2) OP_INTEGER_LITERAL(char 97) OP_INTEGER_LITERAL(char 98) OP_INTEGER_LITERAL(char 0)" },
    { "\"\"", "OP_ARRAY_LITERAL(0 0) OP_INTEGER_LITERAL(char 0)" },
    { "\"a\\tb\\\nc\"",
      "OP_ARRAY_LITERAL(0 4) OP_INTEGER_LITERAL(char 97) OP_INTEGER_LITERAL(char 9) OP_INTEGER_LITERAL(char 98) OP_INTEGER_LITERAL(char 99) OP_INTEGER_LITERAL(char 0)" },
    { "{}", "OP_ARRAY_LITERAL(0 -1)" },
    { "{1, 2, 3}",
      "OP_ARRAY_LITERAL(0 2) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "{{1}, 2}",
      "OP_ARRAY_LITERAL(0 1) OP_ARRAY_LITERAL(0 0) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
  });
}

// Names: $-references, template argument lists joined to a name, names without symbols,
// and the keywords that only C++ has.
TEST_F(CGrammarTest, NamesAndDollarReferences)
{
  // One $ counts from the start of the history and two count back from its end, so $$2 is -2.
  // Register names are tried before convenience variables, and $sp and $r15 are the same register.
  // A < joins the name only when a matching > follows: "$a<b>c" is one name, while "$a<$b" is a
  // comparison. In C, "class" and "template" are ordinary names and fail in the symbol lookup.
  expect_table({
    { "$", "OP_HISTORY_REF(0)" },
    { "$$", "OP_HISTORY_REF(-1)" },
    { "$5", "OP_HISTORY_REF(5)" },
    { "$$2", "OP_HISTORY_REF(-2)" },
    { "$pc", "OP_REGISTER(16)" },
    { "$r15", "OP_REGISTER(15)" },
    { "$fp", "OP_REGISTER(14)" },
    { "$sp", "OP_REGISTER(15)" },
    { "$sr", "OP_REGISTER(22)" },
    { "$foo", "OP_CONVENIENCE_VAR($foo)" },
    { "$a<b>c", "OP_CONVENIENCE_VAR($a<b>c)" },
    { "$a<$b", "OP_LESS_THAN OP_CONVENIENCE_VAR($a) OP_CONVENIENCE_VAR($b)" },
    { "$a < $b", "OP_LESS_THAN OP_CONVENIENCE_VAR($a) OP_CONVENIENCE_VAR($b)" },
    { "nosuch", "No symbol table is loaded.  Use the \"file\" command." },
    { "::nosuch", "No symbol table is loaded.  Use the \"file\" command." },
    { "'file.c'", "No symbol table is loaded.  Use the \"file\" command." },
    { "this", "No symbol table is loaded.  Use the \"file\" command." },
    { "class", "No symbol table is loaded.  Use the \"file\" command." },
    { "template", "No symbol table is loaded.  Use the \"file\" command." },
  });
  // The same words are tried again after the switch. "class" is now a keyword that needs a tag
  // after it, so alone it is a syntax error, while "this" still gets as far as the symbol lookup.
  ASSERT_EQ(error_of([] { language_select_by_id(LANG_CPLUSPLUS); }), "");
  expect_table({
    { "class", "A parse error in expression, near `'." },
    { "class x", "No struct type named x." },
    { "this", "No symbol table is loaded.  Use the \"file\" command." },
  });
}

// With an input radix above 10 a name no symbol has reads as a number when it can.
TEST_F(CGrammarTest, HexRadixNamesReadAsNumbers)
{
  // In radix 16 "abc" is 10*256 + 11*16 + 12 = 2748, and "1e3" is 256 + 14*16 + 3 = 483. The
  // prefix 0t still forces decimal. The g in "abg" is no hex digit, so the text stays a name and
  // fails in the lookup.
  input_radix = 16;
  expect_table({
    { "abc", "OP_INTEGER_LITERAL(int 2748)" },
    { "10", "OP_INTEGER_LITERAL(int 16)" },
    { "0t10", "OP_INTEGER_LITERAL(int 10)" },
    { "abg", "No symbol table is loaded.  Use the \"file\" command." },
    { "1e3", "OP_INTEGER_LITERAL(int 483)" },     // "e" is a digit: no exponent
  });
}

// Where the expression ends: "if", a closing parenthesis at depth 0, a comma with the
// comma stop; the cursor is left there.
TEST_F(CGrammarTest, TheExpressionEndsWhereTheCursorIsLeft)
{
  struct end_case {
    const char *text;
    // Nonzero makes a comma outside parentheses end the expression; with 0 it is the sequence
    // operator.
    int stop_at_comma;
    const char *expected;
    // The text from the cursor onwards once the parse is done, including the token that ended it.
    const char *rest;
  };
  // Only a token at depth 0 ends the expression. In "$f($a))" the first closing parenthesis
  // belongs to the call and the second is left over. In "$f($a, $b), 3" the comma between the
  // arguments is passed and the next one stops. "$iffy" shows that the letters of "if" within a
  // name do not count as the word.
  const end_case cases[] = {
    { "$x if $y", 0, "OP_CONVENIENCE_VAR($x)", "if $y" },
    { "$f($a))", 0, "OP_CALL(1) OP_CONVENIENCE_VAR($f) OP_CONVENIENCE_VAR($a)", ")" },
    { "$a, $b", 1, "OP_CONVENIENCE_VAR($a)", ", $b" },
    { "$f($a, $b), 3", 1,
      "OP_CALL(2) OP_CONVENIENCE_VAR($f) OP_CONVENIENCE_VAR($a) OP_CONVENIENCE_VAR($b)", ", 3" },
    { "$a, $b", 0, "OP_SEQUENCE OP_CONVENIENCE_VAR($a) OP_CONVENIENCE_VAR($b)", "" },
    { "$iffy", 0, "OP_CONVENIENCE_VAR($iffy)", "" },
  };
  for (const end_case &c : cases)
    {
      std::string rest;
      EXPECT_EQ(dump_at(c.text, c.stop_at_comma, &rest), c.expected) << c.text;
      EXPECT_EQ(rest, c.rest) << c.text;
    }
}

// Long and deep expressions: long chains take no stack, deep nesting ends with the
// grammar's overflow error instead of a crash.
TEST_F(CGrammarTest, LongAndDeepExpressionsAreBounded)
{
  auto repeat = [] (const std::string &piece, int count) {
    std::string text;
    for (int i = 0; i < count; i++)
      text += piece;
    return text;
  };
  // One leading 1 and 1999 additions make 2000 terms, which is the sum expected below.
  std::string sum_2000 = "1" + repeat("+1", 1999);
  std::string parsed = dump(sum_2000);
  // Two additions at the front show the grouping from the left, where each sum becomes the first
  // operand of the next.
  EXPECT_EQ(parsed.substr(0, 14), "OP_ADD OP_ADD ");
  // Evaluated once with errors caught, so a failure is reported as text before the value is
  // compared.
  EXPECT_EQ(error_of([&] { eval_string_to_address(sum_2000.c_str()); }), "");
  EXPECT_EQ(eval_string_to_address(sum_2000.c_str()), 2000u);

  const char *overflow_end = "A parser stack overflow in expression, near `'.";
  EXPECT_EQ(dump("1" + repeat("+1", 99999)), overflow_end);
  // Assignment groups from the right, so no level can be completed until the last operand is read,
  // and 20000 levels are open at once. The nested conditionals below do the same.
  EXPECT_EQ(dump(repeat("$a=", 20000) + "1"), overflow_end);
  EXPECT_EQ(dump(repeat("1?", 20000) + "1" + repeat(":0", 20000)), overflow_end);
  std::string deep = dump(repeat("(", 50000) + "1" + repeat(")", 50000));
  // Only the first 46 characters are compared, up to the first parenthesis left over. The overflow
  // strikes while parentheses are still being opened, and the test does not fix at which one.
  EXPECT_EQ(deep.substr(0, 46), "A parser stack overflow in expression, near `(");
  // Nesting that must still work: 1999 prefix operators and, below, 1500 parentheses. The blank
  // after each minus keeps two of them from being read as the decrement operator. Parentheses add
  // no node, so the second dump is just the literal.
  EXPECT_EQ(dump(repeat("- ", 1999) + "1").substr(0, 9), "OP_NEGATE");
  EXPECT_EQ(dump(repeat("(", 1500) + "1" + repeat(")", 1500)), "OP_INTEGER_LITERAL(int 1)");
  EXPECT_EQ(dump(repeat("(int)", 50000) + "1").substr(0, 24), "A parser stack overflow ");
}

}  // namespace

namespace {

// Names found in a program's symbols: variables, typedefs, functions as blocks, and the
// innermost block of a local the expression uses.
class CGrammarSymbolsTest : public LangTest {
protected:
  objfile *program = nullptr;
  // The block of main, used as the context for lookups. It belongs to program and is gone once
  // that is destroyed.
  block *main_block = nullptr;
  void SetUp () override
  {
    LangTest::SetUp();
    std::string error;
    // Each kind of name the grammar tells apart appears once: a static variable, a typedef, a
    // struct tag of 8 bytes, a function and a local inside it.
    program = symtab_kit_build("file a.c\n"
                               "global g static 0x2000 int\n"
                               "global counter_t typedef 0 unsigned_int\n"
                               "struct pt 8\n"
                               "function main 0x1000 0x1100 int\n"
                               "local x local 4 int\n"
                               "end\n"
                               "endfile 0x1200\n", &error);
    ASSERT_NE(program, nullptr) << error;
    // The index relies on main being the one function in the text above. Adding another may move
    // its block.
    main_block = program->symtabs->blocks->blocks[2];
  }
  void TearDown () override
  {
    objfile_destroy(program);
    LangTest::TearDown();
  }
  // Parses as if stopped inside main, so the local x is visible. The text left over is not checked
  // and is dropped.
  std::string in_main (const std::string &text)
  {
    std::string rest;
    return dump_at(text, 0, &rest, main_block);
  }
};

TEST_F(CGrammarSymbolsTest, NamesAreLookedUpInTheContextBlock)
{
  // A function name before :: selects its block, so "main::x" finds the local, while x is no
  // function and cannot qualify y. A tag found with the wrong keyword gets an error of its own,
  // different from that for an unknown tag such as qq. A typedef is replaced by its target type
  // early, which is why the last message reads "unsigned unsigned int".
  struct { const char *text; const char *expected; } cases[] = {
    { "g + x", "OP_ADD OP_VARIABLE(g) OP_VARIABLE(x)" },
    { "counter_t", "OP_TYPE_NAME(unsigned int)" },
    { "(counter_t) -1", "OP_CAST_TO(unsigned int) OP_NEGATE OP_INTEGER_LITERAL(int 1)" },
    { "sizeof(counter_t)", "OP_INTEGER_LITERAL(int 4)" },
    { "main", "OP_VARIABLE(main)" },
    { "main::x", "OP_VARIABLE(x)" },
    { "main::nosuch", "No symbol \"nosuch\" in specified context." },
    { "main::x::y", "No function \"x\" in specified context." },
    { "nosuch", "No symbol \"nosuch\" in current context." },
    { "sizeof(struct pt)", "OP_INTEGER_LITERAL(int 8)" },
    { "(struct pt *) 0", "OP_CAST_TO(pt *) OP_INTEGER_LITERAL(int 0)" },
    { "union pt", "This context has class, struct or enum pt, not a union." },
    { "enum pt", "This context has class, struct or union pt, not an enum." },
    { "struct qq", "No struct type named qq." },
    { "unsigned counter_t", "No type named unsigned unsigned int." },
  };
  for (const auto &c : cases)
    EXPECT_EQ(in_main(c.text), c.expected) << c.text;
}

TEST_F(CGrammarSymbolsTest, ALocalSetsTheInnermostBlock)
{
  // This global keeps its value from one parse to the next, so it is cleared first to show that
  // parsing "g" leaves it unset.
  parse_innermost_block = nullptr;
  EXPECT_EQ(in_main("g"), "OP_VARIABLE(g)");
  EXPECT_EQ(parse_innermost_block, nullptr);      // a static needs no frame
  EXPECT_EQ(in_main("g + x"), "OP_ADD OP_VARIABLE(g) OP_VARIABLE(x)");
  // One local is enough: x lives in the block of main, so the expression depends on a frame of
  // main even though g does not.
  EXPECT_EQ(parse_innermost_block, main_block);
  // Cleared because TearDown destroys the program the block belongs to, and the global would
  // otherwise point to freed memory.
  parse_innermost_block = nullptr;
}

}  // namespace
