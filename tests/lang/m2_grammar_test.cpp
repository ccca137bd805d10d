// tests/lang/m2_grammar_test.cpp: the Modula-2 grammar and lexer (texts to their prefix
// dumps or error messages) and the Modula-2 language module's types and string printer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

struct parse_case {
  const char *text;
  const char *expected;         // the prefix dump, or the error message
};

class M2GrammarTest : public LangTest {
protected:
  void SetUp () override
  {
    LangTest::SetUp();
    language_select_by_id(LANG_MODULA2);
  }
  void TearDown () override
  {
    language_select_by_id(LANG_C);
    LangTest::TearDown();
  }
  void expect_table (const std::vector<parse_case> &cases)
  {
    for (const parse_case &c : cases)
      EXPECT_EQ(dump(c.text), c.expected) << "text: " << c.text;
  }
};

// The suffix picks the base and a "C" constant is a character; a constant read inside a
// unary minus is an INTEGER, every other one a CARDINAL, however deeply it is nested.
TEST_F(M2GrammarTest, ConstantsTakeTheirTypesFromSuffixAndSign)
{
  expect_table({
    { "5", "OP_INTEGER_LITERAL(CARDINAL 5)" },
    { "-5", "OP_NEGATE OP_INTEGER_LITERAL(INTEGER 5)" },
    { "-(1 + 2)",
      "OP_NEGATE OP_ADD OP_INTEGER_LITERAL(INTEGER 1) OP_INTEGER_LITERAL(INTEGER 2)" },
    { "3 - 2", "OP_SUBTRACT OP_INTEGER_LITERAL(CARDINAL 3) OP_INTEGER_LITERAL(CARDINAL 2)" },
    { "10H", "OP_INTEGER_LITERAL(CARDINAL 16)" },
    { "17B", "OP_INTEGER_LITERAL(CARDINAL 15)" },
    { "101C", "OP_INTEGER_LITERAL(CHAR 65)" },
    { "1.5E3", "OP_FLOAT_LITERAL(REAL 1500)" },
    { "1.5", "OP_FLOAT_LITERAL(REAL 1.5)" },
    { "'a'", "OP_INTEGER_LITERAL(CHAR 97)" },
    { "'ab'", "OP_M2_STRING_LITERAL(\"ab\")" },
    { "''", "OP_M2_STRING_LITERAL(\"\")" },
    { "'a\\n'", "OP_M2_STRING_LITERAL(\"a\\n\")" },
    { "TRUE", "OP_BOOLEAN_LITERAL(1)" },
    { "FALSE", "OP_BOOLEAN_LITERAL(0)" },
    { "0FFFFFFFFH", "OP_INTEGER_LITERAL(CARDINAL 4294967295)" },
  });
}

// The forms with no evaluation are still written; precedence and the postfix forms.
TEST_F(M2GrammarTest, FormsWriteTheirElements)
{
  expect_table({
    { "$a = $b OR $c",
      "OP_EQUAL_TO OP_CONVENIENCE_VAR($a) OP_OR_ELSE OP_CONVENIENCE_VAR($b) "
      "OP_CONVENIENCE_VAR($c)" },
    { "$a := $b + 1",
      "OP_ASSIGN_TO OP_CONVENIENCE_VAR($a) OP_ADD OP_CONVENIENCE_VAR($b) "
      "OP_INTEGER_LITERAL(CARDINAL 1)" },
    { "$x^.f", "OP_MEMBER(\"f\") OP_DEREFERENCE OP_CONVENIENCE_VAR($x)" },
    { "$a[1, 2]",
      "OP_MULTI_INDEX(2) OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(CARDINAL 1) "
      "OP_INTEGER_LITERAL(CARDINAL 2)" },
    { "$f(1, 2)",
      "OP_CALL(2) OP_CONVENIENCE_VAR($f) OP_INTEGER_LITERAL(CARDINAL 1) "
      "OP_INTEGER_LITERAL(CARDINAL 2)" },
    { "MAX(INTEGER)", "OP_M2_MAX(INTEGER)" },
    { "VAL(CHAR, 65)", "OP_M2_VAL(CHAR) OP_INTEGER_LITERAL(CARDINAL 65)" },
    { "SIZE(CHAR)", "OP_INTEGER_LITERAL(int 1)" },
    { "SIZE $a", "OP_SIZE_OF OP_CONVENIENCE_VAR($a)" },
    { "INC($a)", "OP_PRE_INCREMENT OP_CONVENIENCE_VAR($a)" },
    { "DEC($a, 2)",
      "OP_ASSIGN_WITH(OP_SUBTRACT) OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(CARDINAL 2)" },
    { "CAP('a')", "OP_M2_CAP OP_INTEGER_LITERAL(CHAR 97)" },
    { "NOT $a AND ~$b",
      "OP_AND_THEN OP_NOT OP_CONVENIENCE_VAR($a) OP_NOT OP_CONVENIENCE_VAR($b)" },
    { "{CARDINAL} 4096", "OP_MEMORY_AS(CARDINAL) OP_INTEGER_LITERAL(CARDINAL 4096)" },
    { "CARDINAL(-1)", "OP_CAST_TO(CARDINAL) OP_NEGATE OP_INTEGER_LITERAL(INTEGER 1)" },
    { "CARDINAL", "OP_TYPE_NAME(CARDINAL)" },
    { "7 DIV 2 MOD 3 * 4 / 5",
      "OP_DIVIDE OP_MULTIPLY OP_REMAINDER OP_INTEGER_DIVIDE OP_INTEGER_LITERAL(CARDINAL 7) "
      "OP_INTEGER_LITERAL(CARDINAL 2) OP_INTEGER_LITERAL(CARDINAL 3) "
      "OP_INTEGER_LITERAL(CARDINAL 4) OP_INTEGER_LITERAL(CARDINAL 5)" },
    { "1 # 2",
      "OP_NOT_EQUAL_TO OP_INTEGER_LITERAL(CARDINAL 1) OP_INTEGER_LITERAL(CARDINAL 2)" },
    { "$a@2", "OP_ARTIFICIAL_ARRAY OP_CONVENIENCE_VAR($a) OP_INTEGER_LITERAL(CARDINAL 2)" },
  });
}

// Every refusal of the lexer, the number reader and the grammar; none reads past the end
// of the text.
TEST_F(M2GrammarTest, ErrorsOfLexerAndGrammar)
{
  expect_table({
    { "'a", "Unterminated string or character constant." },
    { "'a\\", "Unterminated string or character constant." },
    { "\"a\\'", "Unterminated string or character constant." },
    { "1E5", "Invalid digit 'E' in number." },
    { "12.0H", "Floating point numbers must be base 10." },
    { "19B", "Invalid digit '9' in octal number." },
    { "1AB", "Invalid number \"1AB\"." },
    { "5000000000", "Overflow on numeric constant." },
    { "-5000000000", "Overflow on numeric constant." },
    { "18446744073709551616", "Overflow on numeric constant." },
    { "1 ; 2", "Invalid character ';' in expression." },
    { ".5", "Invalid character '.' in expression." },
    { "1 & 2", "A parse error in expression, near ` 2'." },
    { "1 IN {1}", "Sets are not implemented." },
    { "{1, 2}", "Sets are not implemented." },
    { "{}", "Sets are not implemented." },
    { "CARDINAL{1}", "Sets are not implemented." },
    { "EXCL($a, 1)", "Sets are not implemented." },
    { "$a[]", "A parse error in expression, near `'." },
    { "(1", "A parse error in expression, near `'." },
    { "nosuch", "No symbol table is loaded.  Use the \"symbol-file\" command." },
  });
}

// A Modula-2 string keeps a trailing 0 byte (C drops it); an empty one is "" on the stream
// given.
TEST_F(M2GrammarTest, StringPrinterKeepsTrailingZeroBytes)
{
  auto printed = [&] (const std::string &bytes, bool m2) {
    return capture([&] {
      const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
      unsigned int length = static_cast<unsigned int>(bytes.size());
      if (m2)
        m2_print_string_literal(stdout, data, length, 0);
      else
        c_print_string_literal(stdout, data, length, 0);
    }).out;
  };
  EXPECT_EQ(printed(std::string("ab\0\0", 4), true), "\"ab\\000\\000\"");
  EXPECT_EQ(printed(std::string("ab\0\0", 4), false), "\"ab\\000\"");
  EXPECT_EQ(printed(std::string("", 0), true), "\"\"");
  EXPECT_EQ(printed(std::string("\0", 1), true), "\"\\000\"");
}

// The kinds Modula-2 adds to C's: each complex type has a part type of its own; an unknown
// kind warns and stands in as a 4-byte int.
TEST_F(M2GrammarTest, FundamentalTypesOfModula2)
{
  struct row { int kind; type_code code; int length; const char *name; };
  const row rows[] = {
    { FUND_BOOLEAN, TYPE_CODE_BOOL, 1, "boolean" },
    { FUND_INT, TYPE_CODE_INT, 4, "int" },
    { FUND_COMPLEX, TYPE_CODE_COMPLEX_FLT, 8, "complex" },
    { FUND_DOUBLE_COMPLEX, TYPE_CODE_COMPLEX_FLT, 16, "double complex" },
    { FUND_LONG_DOUBLE_COMPLEX, TYPE_CODE_COMPLEX_FLT, 32, "long double complex" },
    { FUND_STRING, TYPE_CODE_STRING, 1, "string" },
    { FUND_FIXED_DECIMAL, TYPE_CODE_INT, 4, "fixed decimal" },
    { FUND_FLOAT_DECIMAL, TYPE_CODE_FLT, 8, "floating decimal" },
  };
  for (const row &r : rows)
    {
      type_node *t = m2_make_fundamental_type(nullptr, r.kind);
      EXPECT_EQ(t->code, r.code) << r.name;
      EXPECT_EQ(t->length, r.length) << r.name;
      EXPECT_STREQ(t->name, r.name);
    }
  type_node *first = m2_make_fundamental_type(nullptr, FUND_COMPLEX);
  type_node *second = m2_make_fundamental_type(nullptr, FUND_COMPLEX);
  ASSERT_TRUE(first->target_type && second->target_type);
  EXPECT_NE(first->target_type, second->target_type);
  EXPECT_EQ(first->target_type->code, TYPE_CODE_FLT);
  type_node *unknown = nullptr;
  interpreter_output out = capture([&] { unknown = m2_make_fundamental_type(nullptr, 30); });
  EXPECT_NE(out.err.find("internal error: no Modula fundamental type 30"), std::string::npos);
  EXPECT_STREQ(unknown->name, "<?type?>");
  EXPECT_EQ(unknown->length, 4);
}

}  // namespace
