// tests/lang/c_lang_test.cpp: the C language module: characters and strings as C
// literals, the fundamental types of C and the three records.
#include <string>
#include <vector>

#include "core/output.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// Tables of inputs and expected texts run through the C literal printers, the maker of fundamental
// types and the language records. Printers write to stdout, so each call is wrapped in capture and
// the collected text is compared; string_literal does this for strings. Bytes travel with an
// explicit length, never as terminated text, so zero bytes can be part of a case. The character
// test also changes print_sevenbit_strings, a global that must be 0 again before other literals
// are printed.
class CLangTest : public LangTest {
protected:
  std::string string_literal (const std::vector<unsigned char> &bytes, int force_ellipses)
  {
    return capture([&] {
      c_print_string_literal(stdout, bytes.data(), static_cast<unsigned int>(bytes.size()),
                             force_ellipses);
    }).out;
  }
};

// The iterator copy keeps embedded zero bytes, and the conversion makes a byte such as \xc8 arrive
// as 200 even where plain char is signed.
std::vector<unsigned char> bytes_of (const std::string &text)
{
  return std::vector<unsigned char>(text.begin(), text.end());
}

TEST_F(CLangTest, StringsPrintWithRepeatsAndEllipses)
{
  // One trailing zero byte is dropped unless ellipses are forced: the three bytes of "ab\0" print
  // as "ab" with force 0, but show \000 and three dots with force 1. The explicit length in the
  // std::string constructor is what keeps that zero in the input. Ten equal bytes stay inside the
  // quotes and eleven become a repeat block, so the rows of 10 and 11 pin both sides of the
  // threshold.
  struct { std::string bytes; int force; const char *expected; } cases[] = {
    { std::string("ab\0", 3), 0, "\"ab\"" },
    { std::string("ab\0", 3), 1, "\"ab\\000\"..." },
    { "", 0, "\"\"" },
    { std::string("\0", 1), 0, "\"\"" },
    { std::string(12, 'a'), 0, "'a' <repeats 12 times>" },
    { std::string(10, 'a'), 0, "\"aaaaaaaaaa\"" },
    { std::string(11, 'a'), 0, "'a' <repeats 11 times>" },
    { "x" + std::string(12, 'y') + "z", 0, "\"x\", 'y' <repeats 12 times>, \"z\"" },
    { std::string(12, 'y') + std::string(12, 'z'), 0,
      "'y' <repeats 12 times>, 'z' <repeats 12 times>" },
    { "\x01\"\\\n\t", 0, "\"\\001\\\"\\\\\\n\\t\"" },
    { "\x9f\xc8", 0, "\"\\237\xc8\"" },   // 127..159 escaped; above that printable
  };
  for (const auto &c : cases)
    EXPECT_EQ(string_literal(bytes_of(c.bytes), c.force), c.expected) << c.expected;
}

TEST_F(CLangTest, TheElementLimitStopsAStringWithEllipses)
{
  std::string text;
  // Cycling through the alphabet keeps neighbours different, so no repeat block forms and exactly
  // the first 200 letters are expected.
  for (int i = 0; i < 250; i++)
    text += static_cast<char>('a' + i % 26);
  std::string printed = string_literal(bytes_of(text), 0);
  EXPECT_EQ(printed, "\"" + text.substr(0, 200) + "\"...");
  // A repeat block counts as many elements as the threshold.
  std::string repeated;
  // Twenty runs of eleven letters, each charged as 10 elements, use up the 200 allowed before
  // "tail" is reached. Charged as one element each, they would use only 20 and "tail" would be
  // printed.
  for (int i = 0; i < 20; i++)
    repeated += std::string(11, static_cast<char>('a' + i));
  repeated += "tail";
  std::string out = string_literal(bytes_of(repeated), 0);
  EXPECT_EQ(out.substr(out.size() - 3), "...");
  EXPECT_EQ(out.find("tail"), std::string::npos);
}

TEST_F(CLangTest, CharactersPrintAsCLiterals)
{
  // The last two rows are the same byte: -56 taken modulo 256 is 200, octal 310, so a
  // sign-extended char prints like its unsigned value. A double quote needs no backslash between
  // single quotes.
  struct { int c; const char *expected; } cases[] = {
    { 'a', "'a'" }, { '\'', "'\\''" }, { '"', "'\"'" }, { '\\', "'\\\\'" }, { 7, "'\\a'" },
    { 8, "'\\b'" }, { 9, "'\\t'" }, { 10, "'\\n'" }, { 12, "'\\f'" }, { 13, "'\\r'" },
    { 27, "'\\e'" }, { 0, "'\\000'" }, { 127, "'\\177'" }, { 159, "'\\237'" },
    { 200, "'\310'" }, { -56, "'\310'" },
  };
  for (const auto &c : cases)
    EXPECT_EQ(capture([&] { c_print_char_literal(c.c, stdout); }).out, c.expected) << c.c;
  // With this setting on, byte 200 is escaped in octal (3 * 64 + 1 * 8 + 0) instead of being
  // written raw as in the table above.
  print_sevenbit_strings = 1;
  EXPECT_EQ(capture([] { c_print_char_literal(200, stdout); }).out, "'\\310'");
  // EXPECT_EQ records a mismatch without leaving the test, so the reset is reached even then.
  print_sevenbit_strings = 0;
}

TEST_F(CLangTest, FundamentalTypesOfC)
{
  // int and long are both 4 bytes here and differ only in name; void has length 1, not 0.
  struct { int kind; type_code code; int length; bool is_unsigned; const char *name; } cases[] = {
    { FUND_VOID, TYPE_CODE_VOID, 1, false, "void" },
    { FUND_CHAR, TYPE_CODE_INT, 1, false, "char" },
    { FUND_UNSIGNED_CHAR, TYPE_CODE_INT, 1, true, "unsigned char" },
    { FUND_SIGNED_SHORT, TYPE_CODE_INT, 2, false, "short" },
    { FUND_UNSIGNED_SHORT, TYPE_CODE_INT, 2, true, "unsigned short" },
    { FUND_SIGNED_INT, TYPE_CODE_INT, 4, false, "int" },
    { FUND_UNSIGNED_INT, TYPE_CODE_INT, 4, true, "unsigned int" },
    { FUND_SIGNED_LONG, TYPE_CODE_INT, 4, false, "long" },
    { FUND_UNSIGNED_LONG, TYPE_CODE_INT, 4, true, "unsigned long" },
    { FUND_SIGNED_LONG_LONG, TYPE_CODE_INT, 8, false, "signed long long" },
    { FUND_UNSIGNED_LONG_LONG, TYPE_CODE_INT, 8, true, "unsigned long long" },
    { FUND_FLOAT, TYPE_CODE_FLT, 4, false, "float" },
    { FUND_DOUBLE, TYPE_CODE_FLT, 8, false, "double" },
    { FUND_LONG_DOUBLE, TYPE_CODE_FLT, 16, false, "long double" },
  };
  for (const auto &c : cases)
    {
      type_node *t = c_make_fundamental_type(nullptr, c.kind);
      EXPECT_EQ(t->code, c.code) << c.kind;
      EXPECT_EQ(t->length, c.length) << c.kind;
      EXPECT_EQ((t->flags & TYPE_FLAG_UNSIGNED) != 0, c.is_unsigned) << c.kind;
      EXPECT_STREQ(t->name, c.name);
    }
  // A kind without a C type still yields a usable record, a 4-byte int with a placeholder name,
  // along with the warning.
  for (int kind : { FUND_BOOLEAN, FUND_COMPLEX, FUND_FLOAT_DECIMAL, FUND_RESERVED_27 })
    {
      type_node *t = nullptr;
      // The lambda assigns to the outer t, because capture returns only the printed text.
      interpreter_output out = capture([&] { t = c_make_fundamental_type(nullptr, kind); });
      EXPECT_EQ(out.err, "warning: internal error: no C/C++ fundamental type "
                           + std::to_string(kind) + "\n");
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t->name, "<?type?>");
      EXPECT_EQ(t->length, 4);
      EXPECT_EQ(t->code, TYPE_CODE_INT);
    }
}

TEST_F(CLangTest, TheThreeRecordsShareTheirSlots)
{
  const language_vector *c = language_vector_of_id(LANG_C);
  const language_vector *cplus = language_vector_of_id(LANG_CPLUSPLUS);
  const language_vector *as = language_vector_of_id(LANG_ASM);
  // A null record must end the test here, since the lines below read through all three pointers.
  ASSERT_TRUE(c && cplus && as);
  EXPECT_STREQ(c->name, "c");
  EXPECT_STREQ(cplus->name, "c++");
  EXPECT_STREQ(as->name, "asm");
  // The slots are compared as pointers, so the records must refer to the same parser and tables,
  // not to equal copies.
  for (const language_vector *l : { cplus, as })
    {
      EXPECT_EQ(l->parse, c->parse);
      EXPECT_EQ(l->builtin_types, c->builtin_types);
      EXPECT_EQ(l->operator_table, c->operator_table);
      EXPECT_EQ(l->magic, LANGUAGE_MAGIC);
    }
  // The type lookups compare identity with the builtin objects; an unknown name gives null, as
  // does an operator without a text of its own.
  EXPECT_EQ(language_builtin_type_by_name("unsigned long long"), builtin_unsigned_long_long);
  EXPECT_EQ(language_builtin_type_by_name("double complex"), builtin_double_complex);
  EXPECT_EQ(language_builtin_type_by_name("int8_t"), nullptr);
  EXPECT_STREQ(operator_text_of(OP_SIZE_OF), "sizeof ");
  EXPECT_STREQ(operator_text_of(OP_BIT_XOR), "^");
  EXPECT_EQ(operator_text_of(OP_CALL), nullptr);
}

}  // namespace
