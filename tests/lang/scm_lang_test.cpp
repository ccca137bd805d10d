// tests/lang/scm_lang_test.cpp: the Scheme reader (texts to their prefix dumps or errors),
// its number reader, and the integer conversion of SCM words.
#include <string>
#include <vector>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// Runs each test with Scheme as the current language, since dump parses its text in whichever
// language is selected.
class SchemeTest : public LangTest {
protected:
  // The base fixture is set up first and Scheme selected after it, so nothing in the base setup
  // can replace the choice.
  void SetUp () override
  {
    LangTest::SetUp();
    language_select_by_id(LANG_SCHEME);
  }
  void TearDown () override
  {
    // The language is global state, so C is selected again before the base teardown; otherwise
    // later tests would parse with Scheme.
    language_select_by_id(LANG_C);
    LangTest::TearDown();
  }
};

// Numbers and booleans are SCM literals, names are looked up by text, lists write their
// members in order (joined as a sequence), and the reader never passes the end.
TEST_F(SchemeTest, ReaderWritesLiteralsNamesAndSequences)
{
  struct row { const char *text, *expected; };
  // A small integer n is written as the word 4n + 2: 42 gives 170, -3 gives -10 and #x1F (31)
  // gives 126. Text that fails as a number, such as #b102 with its digit 2 in base 2, falls back
  // to a name. Block comments nest, so the 5 is read only after both levels close.
  const row rows[] = {
    { "42", "OP_INTEGER_LITERAL(SCM 170)" },
    { "-3", "OP_INTEGER_LITERAL(SCM -10)" },
    { "#x1F", "OP_INTEGER_LITERAL(SCM 126)" },
    { "#t", "OP_INTEGER_LITERAL(SCM 9076)" },
    { "#f", "OP_INTEGER_LITERAL(SCM 8564)" },
    { "foo", "OP_NAME_TEXT(\"foo\")" },
    { "#b102", "OP_NAME_TEXT(\"#b102\")" },
    { "(f x)", "OP_SEQUENCE OP_NAME_TEXT(\"f\") OP_NAME_TEXT(\"x\")" },
    { "#(1 2) ; the rest", "OP_SEQUENCE OP_INTEGER_LITERAL(SCM 6) OP_INTEGER_LITERAL(SCM 10)" },
    { "#| a #| b |# c |# 5", "OP_INTEGER_LITERAL(SCM 22)" },
    { "$1", "OP_HISTORY_REF(1)" },
    { ")", "unexpected #\\)" },
    { "\"abc", "non-terminated string literal" },
    { "\"abc\\", "non-terminated string literal" },
    { "#| a #| b |# c", "unbalanced comment" },
    { "(1 2", "missing close paren" },
    { "\"abc\"", "A parse error in expression, near `\"abc\"'." },
    { "#\\", "A parse error in expression, near `#\\'." },
    { "#", "A parse error in expression, near `#'." },
    { "#{a\\", "A parse error in expression, near `#{a\\'." },
  };
  for (const row &r : rows)
    EXPECT_EQ(dump(r.text), r.expected) << "text: " << r.text;
}

TEST_F(SchemeTest, NumberReaderAndWordConversion)
{
  struct number { const char *text; int64_t word; };
  // The word 0x2174, which is also #f, reports "not a number": a lone sign, an inexact or
  // fractional number, a repeated prefix or an unknown one. One exactness and one radix prefix may
  // be combined: #e#o17 is 15, and 15 * 4 + 2 = 62.
  const number numbers[] = {
    { "42", 170 }, { "-3", -10 }, { "#x1F", 126 }, { "#e#o17", 62 }, { "#b102", 0x2174 },
    { "+", 0x2174 }, { "-", 0x2174 }, { "#i5", 0x2174 }, { "#x#x1", 0x2174 }, { "#q1", 0x2174 },
    { "1.5", 0x2174 }, { "#e#e1", 0x2174 },
  };
  // The last argument is the default radix 10, which a prefix such as #x or #o in the text
  // overrides.
  for (const number &n : numbers)
    EXPECT_EQ(scm_parse_number(n.text, static_cast<int>(std::string(n.text).size()), 10), n.word)
        << n.text;
  struct word { uint32_t word; int64_t integer; };
  // Conversion undoes the tagging: 170 gives (170 - 2) / 4 = 42, the character word 0x41F4 gives
  // its code 0x41 = 65, and #f and #t give 0 and 1. Words such as 0x1000 and 0x1001 come back
  // unchanged.
  const word words[] = { { 170, 42 }, { 0x41F4, 65 }, { 0x2174, 0 }, { 0x2374, 1 },
                         { 0x1000, 0x1000 }, { 0x1001, 0x1001 } };
  for (const word &w : words)
    {
      value_object *v = value_new_integer(builtin_type_scm, w.word);
      EXPECT_EQ(unpack_long(builtin_type_scm, value_contents(v)), w.integer) << w.word;
    }
  // Not every special word has an integer: this one must raise the error instead of returning its
  // raw bits.
  value_object *empty = value_new_integer(builtin_type_scm, 0x2974);
  EXPECT_EQ(error_of([&] { unpack_long(builtin_type_scm, value_contents(empty)); }),
            "Value can't be converted to integer.");
}

}  // namespace
