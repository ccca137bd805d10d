// tests/lang/valprint_test.cpp: the value printers: number texts, floats with NaN,
// arrays with repeats and the element limit, strings read from program memory (the
// scripted target), the C printer's scalars, pointers, references, structs and unions,
// and the value history's chunks and convenience variables.
#include <cstring>
#include <string>
#include <vector>

#include "core/output.h"
#include "infrun/fake_target.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// Runs the printers over a scripted target with big-endian contents. Print settings, value
// history, convenience variables, byte order and the target stack are all global, so the teardown
// puts each of them back.
class ValprintTest : public LangTest {
protected:
  void SetUp () override
  {
    LangTest::SetUp();
    reset_targets();
    push_fake_target();
    // The byte vectors in these tests are written most significant byte first; a test that needs
    // the other order switches it itself.
    target_byte_order = BYTE_ORDER_BIG;
  }
  void TearDown () override
  {
    // The settings are restored through the same commands the tests use to change them, so a test
    // may leave any of these changed without affecting the next one.
    for (const char *line : {"set print elements 200", "set print repeats 10",
                             "set print pretty off", "set print union on",
                             "set print address on", "set print null-stop off",
                             "set print array off", "set output-radix 10"})
      run(line);
    value_history_clear();
    convenience_vars_clear();
    target_byte_order = BYTE_ORDER_BIG;
    reset_targets();
    LangTest::TearDown();
  }

  // What print_value_contents writes for "bytes" of "type" (or its error).
  std::string printed (type_node *type, const std::vector<unsigned char> &bytes,
                       int format = 0, int pretty = 0, uint64_t address = 0)
  {
    // The printing runs inside capture so that an error unwinds only to here. In that case the
    // error text is returned with its trailing newline, which the expected strings have to
    // include.
    interpreter_output out = capture([&] {
      print_value_contents(type, bytes.data(), address, stdout, format, 1, 0, pretty);
      paged_puts("|\n");
    });
    return out.unwound ? "error: " + out.err : without_end(out.out);
  }
  // What print_value_object writes for a lazy value of "type" at "address".
  std::string printed_at (type_node *type, uint32_t address, int format = 0)
  {
    // The value is only described here: its type, address and lazy flag. Its bytes are fetched
    // from the fake target while it is being printed, so a read error also lands inside the
    // capture.
    interpreter_output out = capture([&] {
      value_object *v = value_new_of_type(type);
      v->lval = LVAL_IN_MEMORY;
      v->location.address = address;
      v->lazy = 1;
      print_value_object(v, stdout, format, 2);
      paged_puts("|\n");
    });
    return out.unwound ? "error: " + out.err : without_end(out.out);
  }
  // The pager holds a line back until it ends: the printers' text is followed by "|\n".
  static std::string without_end (const std::string &text)
  {
    // The search runs from the back, so a "|\n" within the printed text itself would not cut it
    // short. A missing marker is reported in the result, which makes the comparison fail with a
    // readable text.
    size_t end = text.rfind("|\n");
    return end == std::string::npos ? "missing end: " + text : text.substr(0, end);
  }
  // Joins normal and error output, so that a command that fails shows its message in the
  // comparison.
  std::string line (const std::string &command)
  {
    interpreter_output out = run(command);
    return out.out + out.err;
  }

  // Writes the low "length" bytes of the number, highest first: 0x2000 in 4 bytes becomes 00 00 20
  // 00. The length must not exceed 8, because a longer one would shift a 64-bit number by 64 or
  // more.
  static std::vector<unsigned char> big_endian (uint64_t number, int length)
  {
    std::vector<unsigned char> bytes(length);
    for (int i = 0; i < length; i++)
      bytes[i] = static_cast<unsigned char>(number >> (8 * (length - 1 - i)));
    return bytes;
  }
  // The range bounds are inclusive, so 5 elements get the range 0 to 4.
  static type_node *array_of (type_node *element, int count)
  {
    return type_new_array(nullptr, element, type_new_range(nullptr, builtin_int, 0, count - 1));
  }
  // One field for aggregate. A bitsize of 0 means an ordinary field that takes its width from its
  // type; for an enum, bitpos holds the enumerator's value instead of a position.
  struct member { const char *name; type_node *type; int bitpos; int bitsize; };
  // Builds a struct, union or enum type by hand. The tag and the member names are stored as
  // pointers, not copied, so they must outlive the type; the callers pass string literals.
  static type_node *aggregate (type_code code, const char *tag, int length,
                               const std::vector<member> &members)
  {
    type_node *t = type_create(code, length, 0, nullptr, nullptr);
    t->tagname = tag;
    t->nfields = static_cast<int16_t>(members.size());
    // The field array is allocated against the type itself, and the loop below fills every entry.
    // The initializer follows the order of type_field, which puts the position and size before the
    // type and name.
    t->fields = static_cast<type_field *>(type_alloc(t, sizeof(type_field) * members.size()));
    for (size_t i = 0; i < members.size(); i++)
      t->fields[i] = {members[i].bitpos, members[i].bitsize, members[i].type, members[i].name};
    return t;
  }
};

TEST_F(ValprintTest, IntegerTextsInEachLetter)
{
  struct row { int letter; int local; int64_t number; const char *text; };
  // With "local" set, x and o add the C prefixes 0x and 0. The letters b, h, w and g pad
  // hexadecimal to 2, 4, 8 and 16 digits, so 5 as h is 0x0005. The u row with -1 shows the number
  // being taken as unsigned 64-bit.
  const row rows[] = {
    {'d', 1, 1000000000000000000, "1000000000000000000"},   // three groups, two padded
    {'d', 1, INT64_MIN, "-9223372036854775808"},
    {'d', 1, 2147483647, "2147483647"},
    {'d', 1, -2147483648LL, "-2147483648"},
    {'d', 1, 2147483648LL, "2147483648"},
    {'u', 0, 1000000001, "1000000001"},
    {'u', 0, -1, "18446744073709551615"},
    {'x', 1, 0x123456789, "0x123456789"},
    {'o', 1, 0x123456789, "0x123456789"},                  // wide octal prints hexadecimal
    {'x', 1, 0x100000000, "0x100000000"},
    {'x', 1, 255, "0xff"},
    {'x', 0, 255, "ff"},
    {'o', 1, 8, "010"},
    {'o', 0, 8, "10"},
    {'b', 1, 5, "0x05"},
    {'h', 1, 5, "0x0005"},
    {'w', 1, 255, "0x000000ff"},
    {'g', 1, 1, "0x0000000000000001"},
  };
  for (const row &r : rows)
    EXPECT_EQ(integer_formatted_text(r.letter, r.local, r.number), r.text)
        << static_cast<char>(r.letter) << " " << r.number;
  // 1 << 31 is 2147483648, one more than the largest signed 32-bit integer, so narrowing must
  // refuse it.
  EXPECT_EQ(error_of([] { int64_narrow_checked(1LL << 31); }), "Value out of range.");
  EXPECT_EQ(int64_narrow_checked(-5), -5);
}

TEST_F(ValprintTest, FloatsWithNaNAndInfinityInBothByteOrders)
{
  struct row { int length; uint64_t bits; const char *text; };
  // An exponent of all ones with a zero fraction is infinity; any other fraction is a NaN, shown
  // with its fraction bits. 0x7ff0000100000002 leaves 0x100000002 once sign and exponent are
  // removed, so the fraction must be gathered from both halves of the double. The finite rows
  // expect 9 significant digits for a float and 17 for a double.
  const row rows[] = {
    {4, 0x7f800001, "NaN(0x1)"},
    {4, 0xff800001, "-NaN(0x1)"},
    {4, 0x7f800000, "inf"},
    {4, 0xff800000, "-inf"},
    {4, 0x3dcccccd, "0.100000001"},
    {8, 0x7ff0000100000002, "NaN(0x100000002)"},
    {8, 0xfff0000000000001, "-NaN(0x1)"},
    {8, 0x3fd5555555555555, "0.33333333333333331"},
    {8, 0x7ff0000000000000, "inf"},
  };
  for (int little = 0; little < 2; little++)
    {
      target_byte_order = little ? BYTE_ORDER_LITTLE : BYTE_ORDER_BIG;
      for (const row &r : rows)
        {
          std::vector<unsigned char> bytes = big_endian(r.bits, r.length);
          // The same number is stored in reverse for a little-endian target, so both passes must
          // print the same text.
          if (little)
            bytes = std::vector<unsigned char>(bytes.rbegin(), bytes.rend());
          EXPECT_EQ(printed(r.length == 4 ? builtin_float : builtin_double, bytes), r.text)
              << std::hex << r.bits << (little ? " little" : " big");
        }
    }
  // "f" on an int reinterprets its bytes.
  target_byte_order = BYTE_ORDER_BIG;
  // 0x3f800000 is the bit pattern of 1.0 as a 4-byte float; converting the integer instead would
  // print 1065353216.
  EXPECT_EQ(printed(builtin_int, big_endian(0x3f800000, 4), 'f'), "1");
}

TEST_F(ValprintTest, ArraysCompressRepeatsAndStopAtTheElementLimit)
{
  type_node *ints = array_of(builtin_int, 300);
  std::vector<unsigned char> same(1200, 0);
  // Only the last byte of each big-endian 4-byte element is set, which makes every element 7.
  for (int i = 0; i < 300; i++)
    same[4 * i + 3] = 7;
  // All 300 elements print although the limit is 200, because the whole run counts only as the
  // repeat threshold, 10.
  EXPECT_EQ(printed(ints, same), "{7 <repeats 300 times>}");

  std::vector<unsigned char> distinct(1200, 0);
  for (int i = 0; i < 300; i++)
    {
      // Indexes above 255 need the second-lowest byte too: 299 is 0x012b, stored as 01 2b. Without
      // it the values would start again from 0 at element 256.
      distinct[4 * i + 2] = static_cast<unsigned char>(i >> 8);
      distinct[4 * i + 3] = static_cast<unsigned char>(i);
    }
  std::string text = printed(ints, distinct);
  EXPECT_EQ(text.substr(0, 10), "{0, 1, 2, ");
  // The limit of 200 ends the list at element 199, and the dots stand for the 100 elements left
  // out.
  EXPECT_EQ(text.substr(text.size() - 9), ", 199...}");

  // A limit of 0 means no limit, so the last element appears and there are no dots.
  run("set print elements 0");
  text = printed(ints, distinct);
  EXPECT_EQ(text.substr(text.size() - 6), ", 299}");

  // A repeat block counts as "repeats" elements; repeats 0 prints every element.
  run("set print elements 25");
  // Three runs of 20 equal elements, with the values 0, 1 and 2 coming from i / 20.
  type_node *sixty = array_of(builtin_int, 60);
  std::vector<unsigned char> runs(240, 0);
  for (int i = 0; i < 60; i++)
    runs[4 * i + 3] = static_cast<unsigned char>(i / 20);
  // With the threshold at 10, two blocks count as 20, still below 25, so the third block prints as
  // well.
  EXPECT_EQ(printed(sixty, runs),
            "{0 <repeats 20 times>, 1 <repeats 20 times>, 2 <repeats 20 times>}");
  // Now the two blocks use up the limit exactly, and the third run is replaced by dots.
  run("set print elements 20");
  EXPECT_EQ(printed(sixty, runs), "{0 <repeats 20 times>, 1 <repeats 20 times>...}");
  run("set print repeats 0");
  run("set print elements 3");
  EXPECT_EQ(printed(sixty, runs), "{0, 0, 0...}");
  // Exactly "repeats" equal elements print one by one.
  run("set print repeats 2");
  run("set print elements 200");
  // Three equal elements exceed the threshold of 2 and are folded, while the two-element array
  // after it is not.
  EXPECT_EQ(printed(array_of(builtin_int, 3), std::vector<unsigned char>(12, 0)),
            "{0 <repeats 3 times>}");
  EXPECT_EQ(printed(array_of(builtin_int, 2), std::vector<unsigned char>(8, 0)), "{0, 0}");
  run("set print array on");
  // The 8-byte number is a short way to write two ints: its upper half is element 0 and its lower
  // half element 1.
  EXPECT_EQ(printed(array_of(builtin_int, 2), big_endian(0x0000000100000002, 8)),
            "  {1,\n  2}");
}

TEST_F(ValprintTest, CharArraysPrintAsStringsUnlessAFormatIsGiven)
{
  type_node *chars = array_of(builtin_char, 5);
  std::vector<unsigned char> ab = {'a', 'b', 0, 0, 0};
  // Without null-stop the zero bytes print as \000, except that the last one of the array is
  // dropped as the terminator: three zeros give two escapes.
  EXPECT_EQ(printed(chars, ab), "\"ab\\000\\000\"");
  run("set print null-stop on");
  EXPECT_EQ(printed(chars, ab), "\"ab\"");
  // A format letter turns off the string form and null-stop with it, so all five elements are
  // listed, zeros included.
  EXPECT_EQ(printed(chars, ab, 'x'), "{0x61, 0x62, 0x0, 0x0, 0x0}");
  EXPECT_EQ(printed(chars, ab, 'd'), "{97, 98, 0, 0, 0}");
}

TEST_F(ValprintTest, PointersToCharReadTheStringFromProgramMemory)
{
  fake.poke(0x2000, {'h', 'i', 0});
  // Pointers are 4 bytes wide, so the words at 0x100, 0x104 and 0x108 are three separate pointer
  // variables: to a complete string, null, and to a string that runs out of memory.
  fake.poke_long(0x100, 0x2000);
  fake.poke_long(0x104, 0);
  fake.poke(0x3000, {'a', 'b', 'c'});              // memory ends after three characters
  fake.poke_long(0x108, 0x3000);
  // A plain char pointer prints without its type, while other pointer types get it in parentheses.
  // The string follows for both char types but not for int.
  EXPECT_EQ(printed_at(pointer_type_to(builtin_char), 0x100), "0x2000 \"hi\"");
  EXPECT_EQ(printed_at(pointer_type_to(builtin_unsigned_char), 0x100),
            "(unsigned char *) 0x2000 \"hi\"");
  // A null pointer prints as its address alone; no string is read from address 0.
  EXPECT_EQ(printed_at(pointer_type_to(builtin_char), 0x104), "0x0");
  // Characters read before the fault are kept, and the message names the first address that
  // failed: 0x3000 + 3.
  EXPECT_EQ(printed_at(pointer_type_to(builtin_char), 0x108),
            "0x3000 \"abc\"... <Address 0x3003 out of bounds>");
  EXPECT_EQ(printed_at(pointer_type_to(builtin_int), 0x100), "(int *) 0x2000");
  // With an explicit format the pointer is only a number, so the string is not followed.
  EXPECT_EQ(printed_at(pointer_type_to(builtin_char), 0x100, 'x'), "0x2000");
  run("set print address off");
  EXPECT_EQ(printed_at(pointer_type_to(builtin_char), 0x100), "\"hi\"");

  // A long string stops at the element limit with "..."; with no limit it reads on in
  // pieces up to its zero byte.
  run("set print address on");
  std::vector<uint8_t> long_text(300, 'x');
  long_text.push_back(0);
  fake.poke(0x4000, long_text);
  fake.poke_long(0x10c, 0x4000);
  std::string text = printed_at(pointer_type_to(builtin_char), 0x10c);
  // The 200 characters allowed by the limit are all equal, so they fold into one repeat block; the
  // dots show that the zero byte was not reached.
  EXPECT_EQ(text, "0x4000 '" + std::string("x") + "' <repeats 200 times>...");
  run("set print elements 0");
  text = printed_at(pointer_type_to(builtin_char), 0x10c);
  EXPECT_EQ(text, "0x4000 'x' <repeats 300 times>");
  // Here the length 5 is given by the caller rather than found by a zero byte. Only three
  // characters can be read, so the output ends with the same fault text, and it starts with a
  // space because no address precedes it.
  interpreter_output out = capture([] { print_target_string(0x3000, 5, stdout); paged_puts("|\n"); });
  EXPECT_EQ(without_end(out.out), " \"abc\"... <Address 0x3003 out of bounds>");
}

// With no element limit a string without a zero byte stops after 1 MiB instead of
// reading until memory ends, and shows "..." for the rest.
TEST_F(ValprintTest, AStringWithoutALimitStopsAtTheReadBound)
{
  run("set print elements 0");
  // The 64 characters past 1 MiB keep memory readable beyond the bound. If the text ended exactly
  // there, a stop caused by unreadable memory could be mistaken for the bound.
  std::vector<uint8_t> text((1u << 20) + 64, 'y');
  fake.poke(0x100000, text);
  fake.poke_long(0x100, 0x100000);
  EXPECT_EQ(printed_at(pointer_type_to(builtin_char), 0x100),
            "0x100000 'y' <repeats 1048576 times>...");
}

TEST_F(ValprintTest, ScalarsOfTheCPrinter)
{
  type_node *boolean = type_create(TYPE_CODE_BOOL, 1, TYPE_FLAG_UNSIGNED, "bool", nullptr);
  // The enumerators are red = 0 and blue = 5, with the values given in the bitpos column.
  type_node *colour = aggregate(TYPE_CODE_ENUM, "colour", 4,
                                {{"red", builtin_int, 0, 0}, {"blue", builtin_int, 5, 0}});
  EXPECT_EQ(printed(builtin_char, {65}), "65 'A'");
  // A character that does not print is shown as an octal escape: 130 is 202 in octal.
  EXPECT_EQ(printed(builtin_unsigned_char, {130}), "130 '\\202'");
  EXPECT_EQ(printed(boolean, {0}), "false");
  EXPECT_EQ(printed(boolean, {1}), "true");
  // Only 0 and 1 have names; any other boolean content prints as its number, as does an enum value
  // that matches no enumerator, such as the 3 below.
  EXPECT_EQ(printed(boolean, {2}), "2");
  EXPECT_EQ(printed(colour, big_endian(5, 4)), "blue");
  EXPECT_EQ(printed(colour, big_endian(3, 4)), "3");
  EXPECT_EQ(printed(colour, big_endian(5, 4), 'x'), "0x5");
  // The letter decides the signedness over the type: the bytes ff ff of a signed short are 65535
  // as u and -1 as d.
  EXPECT_EQ(printed(builtin_short, big_endian(0xffff, 2), 'u'), "65535");
  EXPECT_EQ(printed(builtin_short, big_endian(0xffff, 2), 'd'), "-1");
  EXPECT_EQ(printed(builtin_int, big_endian(5, 4), 't'), "101");
  // An unknown letter is an error raised while printing, which the helper returns with its prefix
  // and newline.
  EXPECT_EQ(printed(builtin_int, big_endian(5, 4), 'z'), "error: Undefined output format \"z\".\n");
  EXPECT_EQ(printed(builtin_void, {}), "void");
  // A radix other than 10 acts as a default format for scalars, so the character loses its quoted
  // form and the boolean its name.
  run("set output-radix 16");
  EXPECT_EQ(printed(builtin_char, {65}), "0x41");
  EXPECT_EQ(printed(boolean, {1}), "0x1");
  run("set output-radix 8");
  EXPECT_EQ(printed(builtin_int, big_endian(8, 4)), "010");
  // Zero in octal is a single 0: the prefix must not add a second digit.
  EXPECT_EQ(printed(builtin_int, big_endian(0, 4)), "0");
  // Longer integers: unsigned ones that fit in 8 bytes as numbers, others as bytes.
  run("set output-radix 10");
  type_node *wide = type_create(TYPE_CODE_INT, 16, TYPE_FLAG_UNSIGNED, "wide", nullptr);
  std::vector<unsigned char> small(16, 0);
  // Only the lowest byte of the 16 is set, so the value fits in 8 bytes and prints in decimal.
  small[15] = 9;
  EXPECT_EQ(printed(wide, small), "9");
  // Setting the highest byte pushes the value past 8 bytes, so all 16 bytes are written in
  // hexadecimal, leading zeros included.
  small[0] = 1;
  EXPECT_EQ(printed(wide, small), "0x01000000000000000000000000000009");
}

TEST_F(ValprintTest, StructsUnionsAndReferences)
{
  // Positions are in bits: b starts at 32, which is byte 4, and the two 3-bit fields share byte 6.
  // They hold the same bits 111, so only the signedness of their types tells -1 from 7.
  type_node *pair = aggregate(TYPE_CODE_STRUCT, "pair", 8,
                              {{"a", builtin_int, 0, 0}, {"b", builtin_short, 32, 0},
                               {"bits", builtin_int, 48, 3}, {"ubits", builtin_unsigned_int, 51, 3}});
  std::vector<unsigned char> bytes = {0, 0, 0, 1, 0, 2, 0xff, 0};   // bits 111 and 111
  EXPECT_EQ(printed(pair, bytes), "{a = 1, b = 2, bits = -1, ubits = 7}");
  EXPECT_EQ(printed(pair, bytes, 0, 1), "{\n  a = 1, \n  b = 2, \n  bits = -1, \n  ubits = 7\n}");
  // The signed bit-field is extended to its 4-byte type before it is formatted, hence 0xffffffff
  // rather than 0x7.
  EXPECT_EQ(printed(pair, bytes, 'x'), "{a = 0x1, b = 0x2, bits = 0xffffffff, ubits = 0x7}");

  type_node *two = array_of(pair, 2);
  std::vector<unsigned char> both = bytes;
  both.insert(both.end(), {0, 0, 0, 3, 0, 4, 0, 0});
  EXPECT_EQ(printed(two, both),
            "{{a = 1, b = 2, bits = -1, ubits = 7}, {a = 3, b = 4, bits = 0, ubits = 0}}");
  run("set print pretty on");
  // The fields are indented by four spaces here, against two for the single struct above, because
  // each struct is nested one level deeper in the array.
  EXPECT_EQ(printed(two, both, 0, 2),
            "{{\n    a = 1, \n    b = 2, \n    bits = -1, \n    ubits = 7\n  }, {\n"
            "    a = 3, \n    b = 4, \n    bits = 0, \n    ubits = 0\n  }}");
  run("set print pretty off");

  type_node *either = aggregate(TYPE_CODE_UNION, "either", 4,
                                {{"i", builtin_int, 0, 0}, {"c", builtin_char, 0, 0}});
  type_node *holder = aggregate(TYPE_CODE_STRUCT, "holder", 4, {{"u", either, 0, 0}});
  // Both union members start at byte 0. In big-endian order the int is 65 * 2^24 = 1090519040,
  // while the char sees just the first byte, 65.
  std::vector<unsigned char> word = {65, 0, 0, 0};
  EXPECT_EQ(printed(holder, word), "{u = {i = 1090519040, c = 65 'A'}}");
  run("set print union off");
  // With unions off, a union inside a struct shrinks to {...}; the next check shows that a union
  // printed on its own still shows its members.
  EXPECT_EQ(printed(holder, word), "{u = {...}}");
  EXPECT_EQ(printed(either, word), "{i = 1090519040, c = 65 'A'}");
  type_node *empty = aggregate(TYPE_CODE_STRUCT, "empty", 0, {});
  EXPECT_EQ(printed(empty, {}), "{<No data fields>}");

  fake.poke_long(0x2000, 5);
  type_node *ref = reference_type_to(builtin_int);
  // A reference holds an address: the printer shows it after @ and then reads the int stored
  // there. With addresses off only the value is left.
  EXPECT_EQ(printed(ref, big_endian(0x2000, 4)), "@0x2000: 5");
  run("set print address off");
  EXPECT_EQ(printed(ref, big_endian(0x2000, 4)), "5");
  // The stub flag marks a type that is declared but not defined, so the printer reports that
  // rather than an empty list of fields.
  type_node *incomplete = type_create(TYPE_CODE_STRUCT, 0, TYPE_FLAG_STUB, nullptr, nullptr);
  EXPECT_EQ(printed(incomplete, {}), "<incomplete type>");
}

TEST_F(ValprintTest, HistoryChunksAndConvenienceComponents)
{
  // Appending returns the new value's number, counted from 1. The 61 entries allow fetches on both
  // sides of the step from 60 to 61.
  for (int i = 1; i <= 61; i++)
    EXPECT_EQ(value_history_append(value_new_integer(builtin_int, i * 10)), i);
  EXPECT_EQ(value_to_integer(value_history_fetch(1)), 10);
  EXPECT_EQ(value_to_integer(value_history_fetch(60)), 600);
  EXPECT_EQ(value_to_integer(value_history_fetch(61)), 610);
  // A number below 1 counts back from the latest entry: 61 - 60 = 1, the value 10.
  EXPECT_EQ(value_to_integer(value_history_fetch(-60)), 10);
  // A recorded value must not be changed through the history, so a fetched value is marked as not
  // modifiable.
  EXPECT_EQ(value_history_fetch(5)->modifiable, 0);
  // The listing begins five entries before the one asked for, at 61 - 5 = 56, and stops at the
  // last entry.
  EXPECT_EQ(line("show values 61"), "$56 = 560\n$57 = 570\n$58 = 580\n$59 = 590\n"
                                    "$60 = 600\n$61 = 610\n");
  value_history_clear();
  EXPECT_EQ(error_of([] { value_history_fetch(0); }), "The history is empty.");

  // A convenience variable keeps its own copy; a component changes only its bytes.
  type_node *pair = aggregate(TYPE_CODE_STRUCT, "pair", 8,
                              {{"a", builtin_int, 0, 0}, {"b", builtin_int, 32, 0}});
  convenience_var *v = convenience_var_lookup_or_create("p");
  value_object *original = value_new_of_type(pair);
  std::memset(value_contents(original), 0x11, 8);
  convenience_var_assign(v, original);
  // The original is overwritten after the assignment, so the 0x11 found in the variable further
  // down proves that it does not share these bytes.
  std::memset(value_contents(original), 0x22, 8);
  // The arguments after the variable are byte offset, bit position and bit size. A size of 0
  // writes the whole value, so bytes 4 to 7 become 01 02 03 04; the next call writes a 4-bit field
  // in byte 0.
  convenience_var_assign_component(v, 4, 0, 0, value_new_integer(builtin_int, 0x01020304));
  convenience_var_assign_component(v, 0, 4, 4, value_new_integer(builtin_int, 0xf));
  value_object *now = convenience_var_value(v);
  const unsigned char *c = value_contents(now);
  EXPECT_EQ(c[4], 1);
  EXPECT_EQ(c[7], 4);
  EXPECT_EQ(c[1], 0x11);
  EXPECT_NE(c[0], 0x11);                          // the bit-field went into byte 0 only
  EXPECT_EQ(now->lval, LVAL_CONVENIENCE);
  // Parts that would reach past the value are dropped.
  convenience_var_assign_component(v, 6, 0, 0, value_new_integer(builtin_int, 0x55555555));
  EXPECT_EQ(value_contents(convenience_var_value(v))[6], 0x55);
  EXPECT_EQ(value_contents(convenience_var_value(v))[5], 2);
}

TEST_F(ValprintTest, InspectRecordQuotesTheExpressionText)
{
  inspect_epoch_flag = 1;
  interpreter_output out = run("inspect '\"' + 0");
  inspect_epoch_flag = 0;
  // The quote in the expression text must be escaped because the record puts that text in quotes
  // itself. The 1 after it is the history number, and 34 is the code of the quote character plus
  // 0.
  EXPECT_EQ(out.out, "\031(vorn-makebuffer \"'\\\"' + 0\"  1 '(\"34\n\") )\030");
  EXPECT_EQ(print_inspect_mode, 0);
  // With the flag cleared, inspect prints like an ordinary print command. The number is $2 because
  // the record above has already taken entry 1.
  EXPECT_EQ(run("inspect 5").out, "$2 = 5\n");
}

TEST_F(ValprintTest, FormatLettersAndTheirDefaults)
{
  struct row { const char *text; int default_format, default_size; int count; char format, size; const char *rest; };
  // Some formats override the default size: c turns a halfword into a byte, f turns a halfword
  // into g, and s ignores it unless it is w. A default size of 0 stays 0, meaning that the caller
  // uses no sizes.
  const row rows[] = {
    {"x foo", 'x', 'w', 1, 'x', 'w', "foo"},
    {"3xb\tz", 'x', 'w', 3, 'x', 'b', "z"},
    {"b", 'i', 'w', 1, 'x', 'b', ""},           // a size alone: the default "i" becomes "x"
    {"s", 'x', 'w', 1, 's', 'w', ""},
    {"s", 'x', 0, 1, 's', 0, ""},
    {"c", 'x', 'h', 1, 'c', 'b', ""},
    {"f", 'x', 'h', 1, 'f', 'g', ""},
    {"f", 'x', 'w', 1, 'f', 'w', ""},
    {"f", 'x', 0, 1, 'f', 0, ""},
    {"d", 'x', 'h', 1, 'd', 'h', ""},
    {"xd", 'x', 'h', 1, 'd', 'h', ""},          // the last letter wins
    {"", 'x', 'w', 1, 'x', 'w', ""},
    {"2147483647", 'x', 'w', 2147483647, 'x', 'w', ""},
  };
  for (const row &r : rows)
    {
      // The parser moves the cursor past the count, the letters and the blanks after them, so
      // "3xb\tz" leaves "z" for the caller to read as an expression.
      const char *cursor = r.text;
      print_format f = parse_format_letters(&cursor, r.default_format, r.default_size);
      EXPECT_EQ(f.count, r.count) << r.text;
      EXPECT_EQ(f.format, r.format) << r.text;
      EXPECT_EQ(f.size, r.size) << r.text;
      EXPECT_STREQ(cursor, r.rest) << r.text;
    }
  EXPECT_EQ(error_of([] {
    // One more than the largest int, which the table above still accepts; the count must be
    // refused before it overflows.
    const char *cursor = "2147483648x";
    parse_format_letters(&cursor, 'x', 'w');
  }), "Item count too large.");
  // The scalar printer refuses sizes it has no width for.
  EXPECT_EQ(error_of([&] {
    unsigned char b[4] = {};
    print_scalar_with_format(b, builtin_int, 't', 'q', stdout);
  }), "Undefined output size \"q\".");
}

}  // namespace
