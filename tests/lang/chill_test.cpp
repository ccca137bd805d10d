// tests/lang/chill_test.cpp: the Chill language: the grammar's prefix dumps and errors, its
// nesting limit and comma stop, the literal printers, the name rule, the fundamental
// types, and the printers' limits on damaged types.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// Expression texts go through the Chill parser and come back as one string, either a prefix dump
// with each operator ahead of its operands or the error message, so one table form serves good and
// bad input. SetUp selects Chill before a test body runs, and dump, dump_at and expect_table rely
// on that. The later tests bypass the parser and call the literal printers, the name rule, the
// type maker and the type and value printers directly, comparing captured output or the error
// raised.
struct parse_case {
  const char *text;
  const char *expected;         // the prefix dump, or the error message
};

class ChillTest : public LangTest {
protected:
  // The base fixture is set up first and Chill selected after it, so the choice made here is the
  // one in force. announced_language is then brought level with the current language.
  void SetUp () override
  {
    LangTest::SetUp();
    language_select_by_id(LANG_CHILL);
    announced_language = current_language;
  }
  void expect_table (const std::vector<parse_case> &cases)
  {
    // A mismatch does not end the loop, so one run reports every failing row, identified by its
    // text.
    for (const parse_case &c : cases)
      EXPECT_EQ(dump(c.text), c.expected) << "text: " << c.text;
  }
};

// The dump shows grouping without parentheses. In "1 - 2 - 3" the second OP_SUBTRACT directly
// follows the first, so the left pair is grouped first; in "1 := 2 := 3" the second OP_ASSIGN_TO
// follows the literal 1, so assignment groups to the right.
TEST_F(ChillTest, OperatorsBindByLevel)
{
  // A tuple's two numbers are its lowest and highest index: three elements give 0 2, none give 0
  // -1, and several labels on one value still make one element. A closing quote changes what a
  // based number means: O'17 is the integer 15, but B'101' is a string of 3 bits and H'A' one of
  // 4, as a hex digit holds 4 bits. C'41' is the character with code hex 41, which is 65.
  expect_table({
    { "1 + 2 * 3", "OP_ADD OP_INTEGER_LITERAL(int 1) OP_MULTIPLY OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 orif 2 andif 3", "OP_OR_ELSE OP_INTEGER_LITERAL(int 1) OP_AND_THEN OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 - 2 - 3", "OP_SUBTRACT OP_SUBTRACT OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "1 = 2 and 3 /= 4", "OP_BIT_AND OP_EQUAL_TO OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_NOT_EQUAL_TO OP_INTEGER_LITERAL(int 3) OP_INTEGER_LITERAL(int 4)" },
    { "- 1 mod 2", "OP_MODULO OP_NEGATE OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "not 1 // 2", "OP_CONCATENATE OP_NOT OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)" },
    { "1 := 2 := 3", "OP_ASSIGN_TO OP_INTEGER_LITERAL(int 1) OP_ASSIGN_TO OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "(1)(2, 3)", "OP_MULTI_INDEX(2) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "(1)()", "OP_MULTI_INDEX(0) OP_INTEGER_LITERAL(int 1)" },
    { "(1)(2:3)", "OP_SLICE OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "(1)(2 up 3)", "OP_SLICE_COUNT OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "[1, 2, 3]", "OP_ARRAY_LITERAL(0 2) OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2) OP_INTEGER_LITERAL(int 3)" },
    { "[]", "OP_ARRAY_LITERAL(0 -1)" },
    { "[(1): 7, (2, 3:4): 0]", "OP_ARRAY_LITERAL(0 1) OP_RANGE_COLON OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 7) OP_RANGE_COLON OP_SEQUENCE OP_INTEGER_LITERAL(int 2) OP_RANGE_COLON OP_INTEGER_LITERAL(int 3) OP_INTEGER_LITERAL(int 4) OP_INTEGER_LITERAL(int 0)" },
    { "[.a, .b: 1]", "OP_ARRAY_LITERAL(0 0) OP_LABELED_FIELD(\"a\") OP_LABELED_FIELD(\"b\") OP_INTEGER_LITERAL(int 1)" },
    { "(3) 'ab'", "OP_MULTI_INDEX(1) OP_INTEGER_LITERAL(int 3) OP_STRING_LITERAL(\"ab\")" },
    { "->1", "OP_ADDRESS_OF OP_INTEGER_LITERAL(int 1)" },
    { "(1)->", "OP_DEREFERENCE OP_INTEGER_LITERAL(int 1)" },
    { "(1).x", "OP_MEMBER(\"x\") OP_INTEGER_LITERAL(int 1)" },
    { "num(1)", "OP_CAST_TO(int) OP_INTEGER_LITERAL(int 1)" },
    { "size(1)", "OP_SIZE_OF OP_INTEGER_LITERAL(int 1)" },
    { "upper(1)", "OP_UPPER_BOUND OP_INTEGER_LITERAL(int 1)" },
    { "null", "OP_INTEGER_LITERAL(void * 0)" },
    { "H'F_F", "OP_INTEGER_LITERAL(int 255)" },
    { "O'17", "OP_INTEGER_LITERAL(int 15)" },
    { "B'101'", "OP_BITSTRING_LITERAL(3 bits)" },
    { "H'A'", "OP_BITSTRING_LITERAL(4 bits)" },
    { "C'41'", "OP_INTEGER_LITERAL(CHAR 65)" },
    { "'^^'", "OP_INTEGER_LITERAL(CHAR 94)" },
    { "\"a\"\"b\"", "OP_STRING_LITERAL(\"a\"b\")" },
    { "1e2", "OP_FLOAT_LITERAL(double 100)" },
  });
}

// Every message of the lexer and the parser that a text without symbols reaches; no
// reader runs past the end of the text.
TEST_F(ChillTest, ErrorsNameWhatIsWrong)
{
  // Several messages quote the text left unread, so these rows also fix where the lexer stood when
  // it gave up: after "1 ** 2" it is " 2". Both overflow rows are exactly 2^64, the smallest value
  // that does not fit in 64 bits. The & and | rows parse a complete 1 first and then fail on what
  // follows it.
  expect_table({
    { "B'102'", "Too-large digit in bitstring or integer." },
    { "O'18", "Too-large digit in bitstring or integer." },
    { "\"a^b\"", "Invalid control sequence" },
    { "\"a^(x)\"", "Invalid control sequence" },
    { "\"a^(65\"", "Invalid control sequence" },
    { "'^x'", "Invalid control sequence" },
    { "18446744073709551616", "Overflow on numeric constant." },
    { "H'10000000000000000", "Overflow on numeric constant." },
    { "1 ** 2", "invalid expression syntax at ` 2'" },
    { "'", "invalid expression syntax at `'" },
    { "\"abc", "invalid expression syntax at `abc'" },
    { "'^(", "invalid expression syntax at `^('" },
    { "pred(1)", "not implemented:  PRED builtin function" },
    { "succ(1)", "not implemented:  SUCC builtin function" },
    { "abs(1)", "not implemented:  ABS builtin function" },
    { "1 & 2", "Junk after end of expression." },
    { "1 | 2", "Junk after end of expression." },
    { "(1", "missing right parenthesis" },
    { "[1 2]", "bad syntax in tuple" },
    { "[(1]", "syntax error - expected a ')' here \"\"" },
    { "[(*): 1]", "(*) only possible with modename in front of tuple (mode[..])" },
    { "[.a 1]", "syntax error near `]' in named record tuple element" },
    { "[.a, 1: 2]", "expected a field name here `: 2]'" },
    { "(1)(2:3", "expected ')' to terminate slice" },
    { "[([1]]", "missing ')'" },
    { "array()(1)", "missing MODENAME after ARRAY()" },
    { "x", "No symbol table is loaded.  Use the \"file\" command." },
  });
}

// Nesting stops at the limit with an error instead of running out of stack; well below
// it every construct parses.
TEST_F(ChillTest, NestingIsLimited)
{
  // Builds depth copies of the opening, the middle once, and depth closings. Assignment passes an
  // empty closing, since it nests through its right operand alone.
  auto nested = [] (const char *open, const char *middle, const char *close, int depth) {
    std::string text;
    for (int i = 0; i < depth; i++)
      text += open;
    text += middle;
    for (int i = 0; i < depth; i++)
      text += close;
    return text;
  };
  const int limit = CHILL_GRAMMAR_MAX_NESTING;
  struct { const char *open, *middle, *close; } forms[] = {
    { "(", "1", ")" }, { "[", "1", "]" }, { "->(", "1", ")" }, { "1 := ", "2", "" },
  };
  for (const auto &form : forms)
    {
      // One copy more than the limit must fail whatever the form.
      EXPECT_EQ(dump(nested(form.open, form.middle, form.close, limit + 1)),
                "parser stack overflow") << form.open;
      // Half the limit is tried instead of the limit itself, so the test does not fix how many
      // levels a form uses per copy. Finding "OP_" tells a dump from an error message, which has
      // none.
      EXPECT_NE(dump(nested(form.open, form.middle, form.close, limit / 2)).find("OP_"),
                std::string::npos) << form.open;
    }
}

// With the comma stop the parse ends before a comma at the top and leaves it unread.
TEST_F(ChillTest, CommaStopLeavesTheComma)
{
  std::string rest;
  // The second argument turns the comma stop on, and rest receives the unread text, starting with
  // the comma itself. With 0, as in the last check, the same kind of comma is junk.
  EXPECT_EQ(dump_at("1 + 2, 3", 1, &rest),
            "OP_ADD OP_INTEGER_LITERAL(int 1) OP_INTEGER_LITERAL(int 2)");
  EXPECT_EQ(rest, ", 3");
  EXPECT_EQ(dump_at("1, 3", 0, &rest), "Junk after end of expression.");
}

// Characters and strings as Chill literals: control bytes in control sequences, quotes
// and carets doubled, runs as repeat blocks joined with "//".
TEST_F(ChillTest, LiteralsPrintInChillForm)
{
  // Quote and caret are doubled because they delimit a literal and open a control sequence; 0x9f
  // is printed by its decimal code, 159.
  struct { int c; const char *expected; } characters[] = {
    { 'a', "'a'" }, { 10, "'^(10)'" }, { '\'', "''''" }, { '^', "'^^'" }, { 127, "'^(127)'" },
    { 0x9f, "'^(159)'" },
  };
  for (const auto &row : characters)
    EXPECT_EQ(capture([&] { chill_print_char_literal(row.c, stdout); }).out, row.expected)
      << row.c;
  // Neighbouring control bytes share one sequence, so 10 and 13 give ^(10,13). A long run closes
  // the open quotes and is joined to its neighbours with //, and a literal that begins or ends
  // with the run gets no empty string beside it.
  struct { std::string bytes; const char *expected; } strings[] = {
    { "", "\"\"" },
    { "a\n\rb", "\"a^(10,13)b\"" },
    { "\n", "\"^(10)\"" },
    { "say \"hi\" ^", "\"say \"\"hi\"\" ^^\"" },
    { "ab" + std::string(12, 'x') + "c", "\"ab\"//'x'<repeats 12 times>//\"c\"" },
    { "\n" + std::string(12, 'x'), "\"^(10)\"//'x'<repeats 12 times>" },
  };
  for (const auto &row : strings)
    EXPECT_EQ(capture([&] {
                chill_print_string_literal(stdout,
                                           reinterpret_cast<const unsigned char *>(row.bytes.data()),
                                           static_cast<unsigned int>(row.bytes.size()), 0);
              }).out, row.expected) << row.bytes;
}

TEST_F(ChillTest, NamesWithADoubledMarkerAreChillNames)
{
  // The marker must be the same character twice, $$ or two dots; a single one or the mixed pair .$
  // gives null. The result is the part in front of the marker.
  struct { const char *name; const char *expected; } rows[] = {
    { "foo$$bar", "foo" }, { "foo$bar", nullptr }, { "foo", nullptr }, { "a.$b", nullptr },
    { "x..y", "x" },
  };
  for (const auto &row : rows)
    {
      char *name = chill_demangle_name(row.name);
      // Null is turned into "(none)" on both sides, as a std::string cannot be built from a null
      // pointer.
      EXPECT_EQ(name ? std::string(name) : "(none)", row.expected ? row.expected : "(none)")
        << row.name;
      // The returned name belongs to the caller; free accepts the null of a rejected name.
      std::free(name);
    }
}

TEST_F(ChillTest, FundamentalTypesAreChillModes)
{
  // CHAR has its own type code here, where the C module makes char an integer type. INT is the
  // 2-byte type, made from FUND_SHORT.
  struct { int kind; type_code code; int length; const char *name; } rows[] = {
    { FUND_BOOLEAN, TYPE_CODE_BOOL, 1, "BOOL" }, { FUND_CHAR, TYPE_CODE_CHAR, 1, "CHAR" },
    { FUND_SHORT, TYPE_CODE_INT, 2, "INT" }, { FUND_UNSIGNED_SHORT, TYPE_CODE_INT, 2, "UINT" },
    { FUND_UNSIGNED_LONG, TYPE_CODE_INT, 4, "ULONG" },
    { FUND_DOUBLE, TYPE_CODE_FLT, 8, "LONG_REAL" },
  };
  for (const auto &row : rows)
    {
      type_node *type = chill_make_fundamental_type(nullptr, row.kind);
      EXPECT_EQ(type->code, row.code) << row.name;
      EXPECT_EQ(type->length, row.length) << row.name;
      EXPECT_STREQ(type->name, row.name);
    }
  // FUND_SIGNED_SHORT is not accepted although FUND_SHORT is: it gives a 2-byte placeholder and a
  // message ending in the kind's number.
  interpreter_output out = capture([] {
    type_node *type = chill_make_fundamental_type(nullptr, FUND_SIGNED_SHORT);
    EXPECT_STREQ(type->name, "<?type?>");
    EXPECT_EQ(type->length, 2);
  });
  EXPECT_NE(out.err.find("internal error: no chill fundamental type 6"), std::string::npos);
}

// A type that contains itself (a damaged file) ends with an error, not a stack overflow;
// a powerset whose member range is far wider than its bytes prints only what they hold.
TEST_F(ChillTest, DamagedTypesPrintWithinBounds)
{
  type_node *range = type_new_range(nullptr, builtin_int, 0, 3);
  type_node *looping = type_new_array(nullptr, builtin_int, range);
  // The array is built normally and only then made its own element type, so following target_type
  // never reaches an end.
  looping->target_type = looping;
  EXPECT_EQ(error_of([&] { chill_print_type_decl(looping, "", stdout, 1, 0); }),
            "Type or value nested too deeply to print.");
  // An ordinary type printed right after the failure raises no error, so the nesting depth must
  // not carry over from the abandoned print.
  EXPECT_EQ(error_of([&] { chill_print_type_decl(builtin_int, "", stdout, 1, 0); }), "");

  type_node *wide = type_new_range(nullptr, builtin_long_long, 0, INT32_MAX);
  type_node *set = type_new_set(nullptr, wide);
  // The range has 2^31 members, which would need 268435456 bytes. One byte holds only members 0 to
  // 7, and with all bits of 0xff set they print as the single range [0:7].
  set->length = 1;
  unsigned char bytes[1] = { 0xff };
  interpreter_output out = capture([&] { chill_val_print(set, bytes, 0, stdout, 0, 0, 0, 0); });
  EXPECT_EQ(out.out, "[0:7]");
}
}  // namespace
