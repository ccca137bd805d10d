// tests/lang/printcmds_test.cpp: expressions printed back as source text, "printf" with
// its conversions and refusals, "x" over a scripted program memory with "$_" and "$__",
// and the auto-displays (numbers, listing, scope-free formats, a failing display).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/output.h"
#include "infrun/fake_target.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// Runs the print commands against a fake big-endian target whose memory each test fills with poke.
// DisplayTest below builds on the same fixture.
class PrintCommandsTest : public LangTest {
protected:
  void SetUp () override
  {
    LangTest::SetUp();
    // Targets are reset before the fake one is pushed, so that a test does not start on top of a
    // target left by an earlier one.
    reset_targets();
    push_fake_target();
    // The expected texts depend on this order: the bytes 0, 0, 0, 1 must read as the word 1.
    target_byte_order = BYTE_ORDER_BIG;
  }
  void TearDown () override
  {
    // Displays, value history and convenience variables outlive a command, so they are cleared
    // here. Expectations such as "$1 = " rely on the history starting empty in each test.
    displays_clear_all();
    value_history_clear();
    convenience_vars_clear();
    reset_targets();
    LangTest::TearDown();
  }

  // The expression "text" parsed and printed back, or the error of either step.
  std::string reprinted (const std::string &text)
  {
    // Declared outside the capture so that it can be freed whether parsing or printing fails. If
    // parsing fails it is still null, which free accepts.
    parsed_expression *expression = nullptr;
    interpreter_output out = capture([&] {
      expression = parse_expression_string(text.c_str());
      print_parsed_expression(expression, stdout);
      paged_puts("|\n");
    });
    // Comes after the capture, which has already caught any error, so both outcomes pass through
    // here.
    std::free(expression);
    // The last character of the error text is its newline, which is dropped to keep the expected
    // strings short.
    if (out.unwound)
      return "error: " + out.err.substr(0, out.err.size() - 1);
    // Cuts the text at the end mark printed after the expression. The search runs from the back
    // because the expression may itself contain a "|".
    return out.out.substr(0, out.out.rfind("|\n"));
  }

  // The output and error text of one command line.
  std::string line (const std::string &command)
  {
    // Normal output comes first and errors after it, whatever their real order. Tests that must
    // tell the two streams apart use run directly.
    interpreter_output out = run(command);
    return out.out + out.err;
  }
};

// ---- The expression printer ---------------------------------------------------------

TEST_F(PrintCommandsTest, ExpressionsPrintWithTheParenthesesTheirPrecedenceNeeds)
{
  // Parentheses are rebuilt from the expression tree, not remembered from the text. "1-(2-3)"
  // keeps its pair because subtraction groups to the left, "$a=$b=$c" needs none because
  // assignment groups to the right, and a conditional in the middle of another gains a pair that
  // was not typed.
  struct row { const char *typed; const char *printed; };
  const row rows[] = {
    {"1+2*3", "1 + 2 * 3"},
    {"(1+2)*3", "(1 + 2) * 3"},
    {"1-(2-3)", "1 - (2 - 3)"},
    {"1-2-3", "1 - 2 - 3"},
    {"$a=$b=$c", "$a = $b = $c"},
    {"($a=$b)=$c", "($a = $b) = $c"},
    {"$x+=1", "$x += 1"},
    {"$x<<=2", "$x <<= 2"},
    {"$f(1,2)", "$f (1, 2)"},
    {"$f()", "$f ()"},
    {"$a[$i]", "$a[$i]"},
    {"-$x", "-$x"},
    {"-(1+2)", "-(1 + 2)"},
    {"$x++", "$x++"},
    {"--$x", "--$x"},
    {"*$p++", "*$p++"},
    {"(*$p)++", "(*$p)++"},
    {"&$a[1]", "&$a[1]"},
    {"!$x&&~$y", "!$x && ~$y"},
    {"(1|2)<<3", "(1 | 2) << 3"},
    {"1|2^3&4", "1 | 2 ^ 3 & 4"},        // & binds tighter than ^, as in the grammar
    {"1&(2^3)", "1 & (2 ^ 3)"},
    {"(1|2)^3", "(1 | 2) ^ 3"},
    {"(1|2)&3", "(1 | 2) & 3"},
    {"1==2<3", "1 == 2 < 3"},
    {"$a?1:2", "$a ? 1 : 2"},
    {"1+($a?1:2)", "1 + ($a ? 1 : 2)"},
    {"$a?$b?1:2:3", "$a ? ($b ? 1 : 2) : 3"},
    {"1,2", "1, 2"},
    {"$f((1,2))", "$f ((1, 2))"},
    {"$a@3", "$a @ 3"},
    {"(char)65", "(char) 65"},
    {"(char)(1+2)", "(char) (1 + 2)"},
    {"-(char)1", "-(char) 1"},
    {"((char)1)++", "((char) 1)++"},
    {"{int}4096", "{int} 4096"},
    {"sizeof $x", "sizeof $x"},
    {"$s.f", "$s.f"},
    {"$p->f.g", "$p->f.g"},
    {"$1", "$1"},
    {"$$2", "$$2"},
    {"$pc+2", "$pc + 2"},
    {"'a'", "'a'"},
    {"1.5", "1.5"},
    {"\"hi\"", "\"hi\""},
  };
  for (const row &r : rows)
    EXPECT_EQ(reprinted(r.typed), r.printed) << r.typed;
}

TEST_F(PrintCommandsTest, CodesWithoutAPrintedFormAreRefused)
{
  // A head the language's table does not know, and the two codes kept unimplemented.
  struct row { int opcode; const char *error; };
  // No text is typed for these codes here; each one is planted in an expression that parsed
  // normally.
  const row rows[] = {
    {OP_RESERVED_24, "Invalid expression"},
    {OP_RESERVED_33, "print_subexp:  Not implemented."},
    {OP_RESERVED_34, "print_subexp:  Not implemented."},
  };
  for (const row &r : rows)
    {
      std::string err = error_of([&] {
        // The elements are in prefix order, so the first one is the head of the addition.
        // Overwriting its code leaves the operands behind it as they were.
        parsed_expression *expression = parse_expression_string("1+2");
        int32_t opcode = r.opcode;
        std::memcpy(expression->elements[0].raw, &opcode, 4);
        // Printing is expected to fail, and the cleanup then frees the expression during the
        // unwinding. The run_cleanups_to call below covers the case where it returns.
        cleanup_mark mark = push_cleanup([] (void *e) { std::free(e); }, expression);
        print_parsed_expression(expression, stdout);
        run_cleanups_to(mark);
      });
      EXPECT_EQ(err, r.error) << r.opcode;
    }
}

// ---- printf -------------------------------------------------------------------------

TEST_F(PrintCommandsTest, PrintfConvertsEachArgumentAsItsConversionSays)
{
  // The terminated string lets %s be tried with a char pointer, with a plain integer address, and
  // with 0x2004, which reads just the final "o".
  fake.poke(0x2000, {'h', 'e', 'l', 'l', 'o', 0});
  struct row { const char *command; const char *out; };
  // Integers are cut to the size the conversion names: %ld takes the low 32 bits, so 0x100000005
  // prints 5; %hd turns 65537 into 1; %hhd turns 200 into 200 - 256 = -56; and %c takes 0x142 as
  // 0x42, "B".
  const row rows[] = {
    {"printf \"100%%\\n\"", "100%\n"},
    {"printf \"%d %i|%5d|%-5d|%+d|%05d\\n\", -3, 4, 42, 42, 7, 42", "-3 4|   42|42   |+7|00042\n"},
    {"printf \"%u %x %X %o %#x %#o\\n\", -1, 255, 255, 8, 255, 8",
     "4294967295 ff FF 10 0xff 010\n"},
    {"printf \"%ld %lu %lx\\n\", 0x100000005, -1, 0x1234567890", "5 4294967295 34567890\n"},
    {"printf \"%hd %hu %hhx %hhd\\n\", 65537, -1, 0x1ff, 200", "1 65535 ff -56\n"},
    {"printf \"%c%c%3c|\\n\", 65, 0x142, 'z'", "AB  z|\n"},
    {"printf \"%f %.2f %e %g %lf %10.3f|\\n\", 1.5, 2.25, 1.5, 0.5, 3.0, 1.0/3",
     "1.500000 2.25 1.500000e+00 0.5 3.000000      0.333|\n"},
    // An int's four bytes are taken as a float, not converted: the float whose bits are 1.
    {"printf \"%f|%g\\n\", 1, 1", "0.000000|1.4013e-45\n"},
    {"printf \"%f\\n\", (char)1", "1.000000\n"},
    {"printf \"[%s] [%3.2s] [%-7s] [%s]\\n\", (char *)0x2000, (char *)0x2000, 0x2000, 0x2004",
     "[hello] [ he] [hello  ] [o]\n"},
    {"printf \"tab\\there \\\"quoted\\\" back\\\\slash\\n\"", "tab\there \"quoted\" back\\slash\n"},
    {"printf \"\\a\\b\\f\\r\\v\"", "\a\b\f\r\v"},
    {"printf \"no newline\"", "no newline"},
    {"printf \"%d%d\" , 1 , 2", "12"},
  };
  for (const row &r : rows)
    EXPECT_EQ(line(r.command), r.out) << r.command;
}

TEST_F(PrintCommandsTest, PrintfRefusesBadFormatsBeforePrintingAnything)
{
  struct row { const char *command; const char *error; };
  // The expected text is the whole output with the errors, so a single character printed before
  // the refusal would fail the row. That is why several formats begin with ordinary text or a
  // valid conversion.
  const row rows[] = {
    {"printf", "Argument required (format-control string and values to print).\n"},
    {"printf 5", "Bad format string, missing '\"'.\n"},
    {"printf \"abc", "Bad format string, non-terminated '\"'.\n"},
    {"printf \"abc\\", "Bad format string, non-terminated '\"'.\n"},
    {"printf \"a\\qb\"", "Unrecognized escape character \\q in format string.\n"},
    {"printf \"%d\" 5", "Invalid argument syntax\n"},
    {"printf \"%d %d\\n\", 5", "Wrong number of arguments for specified format-string\n"},
    {"printf \"%d\\n\", 5, 6", "Wrong number of arguments for specified format-string\n"},
    {"printf \"x\\n\", 5", "Wrong number of arguments for specified format-string\n"},
    {"printf \"%*d\\n\", 5, 6", "`*' not supported for precision or width in printf\n"},
    {"printf \"%.*f\\n\", 5, 6", "`*' not supported for precision or width in printf\n"},
    {"printf \"%n\\n\", 5", "Format specifier `n' not supported in printf\n"},
    {"printf \"%\"", "Incomplete format specifier at end of format string.\n"},
    {"printf \"%5\"", "Incomplete format specifier at end of format string.\n"},
    {"printf \"%ls\\n\", 5", "Inappropriate modifiers to format specifier 's' in printf.\n"},
    {"printf \"%hf\\n\", 5", "Inappropriate modifiers to format specifier 'f' in printf.\n"},
    {"printf \"%hld\\n\", 5", "Inappropriate modifiers to format specifier 'd' in printf.\n"},
    {"printf \"%1$d\\n\", 5", "Unrecognized format specifier '$' in printf.\n"},
    {"printf \"%p\\n\", 5", "Unrecognized format specifier 'p' in printf.\n"},
    {"printf \"%99999999d\\n\", 5", "Field width or precision too large in printf.\n"},
    {"printf \"%d\\n\", $nothing", "Argument 1 does not suit the conversion %d in printf.\n"},
  };
  for (const row &r : rows)
    EXPECT_EQ(line(r.command), r.error) << r.command;
}

TEST_F(PrintCommandsTest, PrintfFailsMidwayOnlyForUnreadableStringsAndLongLong)
{
  fake.poke(0x2000, {'a', 'b', 'c'});            // no NUL: 0x2003 cannot be read
  // Output is produced piece by piece, so the text before the failing %s stays. The readable "abc"
  // does not appear, because the string has to be read up to its NUL before it is printed.
  interpreter_output out = run("printf \"n=%d s=%s!\\n\", 5, 0x2000");
  EXPECT_EQ(out.out, "n=5 s=");
  EXPECT_EQ(out.err, "Cannot access memory at address 0x2003.\n");

  // This refusal comes only when the conversion is reached, unlike the ones in the test above, so
  // the first number is already out.
  out = run("printf \"first %d, then %lld\\n\", 1, 2");
  EXPECT_EQ(out.out, "first 1, then ");
  EXPECT_EQ(out.err, "long long not supported in printf\n");
}

// ---- x ------------------------------------------------------------------------------

TEST_F(PrintCommandsTest, ExamineLinesUnitsAndTheConvenienceVariables)
{
  std::vector<uint8_t> bytes;
  // Byte i holds 0x11 * i, from 0x00 at 0x3000 to 0xff at 0x300f, so each printed unit shows which
  // bytes it came from.
  for (int i = 0; i < 16; i++)
    bytes.push_back(static_cast<uint8_t>(0x11 * i));
  fake.poke(0x3000, bytes);
  fake.poke(0x3100, {'o', 'n', 'e', 0, 't', 'w', 'o', 0});

  // The order of the commands from here on matters: each "x" sets the variables, the default
  // format and the next address that the following lines check.
  EXPECT_EQ(line("x/4xw 0x3000"), "0x3000:\t0x00112233\t0x44556677\t0x8899aabb\t0xccddeeff\n");
  // $_ points at the last unit, $__ holds it.
  EXPECT_EQ(line("print $_"), "$1 = (examine_w_type *) 0x300c\n");
  // The last word, 0xccddeeff, is taken as a signed int: 3437096703 - 4294967296 = -857870593.
  EXPECT_EQ(line("print $__"), "$2 = -857870593\n");
  // Bytes go eight to a line, and each line starts with its own address.
  EXPECT_EQ(line("x/10xb 0x3000"),
            "0x3000:\t0x00\t0x11\t0x22\t0x33\t0x44\t0x55\t0x66\t0x77\n"
            "0x3008:\t0x88\t0x99\n");
  // The unit has shrunk to one signed byte: 0x99 is 153, and 153 - 256 = -103, with 231 as its
  // octal form.
  EXPECT_EQ(line("print $__"), "$3 = -103 '\\231'\n");
  // The format and size carry over to a plain "x", which goes on where the last ended.
  EXPECT_EQ(line("x"), "0x300a:\t0xaa\n");
  // The halfwords are 0x0011, 0x2233 and 0x4455.
  EXPECT_EQ(line("x/3dh 0x3000"), "0x3000:\t17\t8755\t17493\n");
  // The second value has its top bit set, so it would come out negative if it were taken as
  // signed.
  EXPECT_EQ(line("x/2ug 0x3000"), "0x3000:\t4822678189205111\t9843086184167632639\n");
  // The unit of "s" is a whole string: the second begins at 0x3104, after the three letters and
  // the NUL of the first.
  EXPECT_EQ(line("x/2s 0x3100"), "0x3100:\t \"one\"\n0x3104:\t \"two\"\n");
  EXPECT_EQ(line("x/2c 0x3100"), "0x3100:\t111 'o'\t110 'n'\n");
  EXPECT_EQ(line("x/tb 0x3001"), "0x3001:\t00010001\n");
  EXPECT_EQ(line("x/z 0x3000"), "Undefined output format \"z\".\n");
  // 0x300c is the last readable word. It is printed before the read at 0x3010 fails, so the line
  // ends in the error.
  EXPECT_EQ(line("x/2xw 0x300c"),
            "0x300c:\t0xccddeeff\tCannot access memory at address 0x3010.\n");
}

TEST_F(PrintCommandsTest, ExamineInstructionsAdvanceByTheirLength)
{
  // Four 16-bit words fill 0x4000 to 0x4007. Each instruction takes two bytes, so after three of
  // them the plain "x/i" goes on at 0x4006, where 0xffff is no instruction and is shown as a word.
  fake.poke_words(0x4000, {0xe305, 0x000b, 0x0009, 0xffff});   // mov #5,r3; rts; nop
  EXPECT_EQ(line("x/3i 0x4000"),
            "0x4000:\tmov\t#5,r3\n0x4002:\trts\t\n0x4004:\tnop\t\n");
  EXPECT_EQ(line("print/x $_"), "$1 = 0x4004\n");   // a byte pointer would print as a string
  EXPECT_EQ(line("x/i"), "0x4006:\t.word 0xffff\n");
  // The address is printed before the instruction is read, so it stands in front of the error.
  EXPECT_EQ(line("x/i"), "0x4008:\tCannot access memory at address 0x4008.\n");
}

// ---- Displays -----------------------------------------------------------------------

// Display numbers are never given twice, so each test reads the numbers it was given.
class DisplayTest : public PrintCommandsTest {
protected:
  // The number of the display "display TEXT" makes.
  int display (const std::string &text)
  {
    // The output of the command is ignored; the number is read from the listing, where the newest
    // display is first.
    run("display " + text);
    std::string list = line("info display");
    size_t header = list.find("Num Enb Expression\n");
    // The header is 19 characters long with its newline, so atoi starts on the first entry and
    // stops at the colon after its number. With no displays there is no header and the result is
    // -1.
    return header == std::string::npos ? -1 : std::atoi(list.c_str() + header + 19);
  }
  static std::string n (int number) { return std::to_string(number); }
};

// Heads a listing that has entries; an empty list prints a different sentence.
const char listing_header[] = "Auto-display expressions now in effect:\nNum Enb Expression\n";

TEST_F(DisplayTest, DisplaysAreListedNewestFirstAndShownInTheirFormats)
{
  fake.poke(0x3000, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3});
  // This display uses up a number even though it is removed again, so the first number is read
  // only afterwards.
  EXPECT_EQ(line("display 1+2"), "");              // no program runs: not shown yet
  run("undisplay");
  int first = display("(1+2)*3");
  EXPECT_EQ(display("/x 255"), first + 1);
  display("/3xw 0x3000");
  display("/i 0x3000");
  display("/2xb 0x3001");
  // The listing gives the count, size letter and format letter in that order, with a count of 1
  // for "/i", and shows the parsed expression, so 0x3001 appears as 12289.
  EXPECT_EQ(line("info display"),
            listing_header
            + n(first + 4) + ":   y  /2bx 12289\n"
            + n(first + 3) + ":   y  /1bi 12288\n"
            + n(first + 2) + ":   y  /3wx 12288\n"
            + n(first + 1) + ":   y  /x 255\n"
            + n(first) + ":   y  (1 + 2) * 3\n");
  // A format with a size letter, or "i", examines memory at the value as "x" does. "/x" alone
  // prints the value itself, so 255 gives "= 0xff".
  EXPECT_EQ(line("display"),
            n(first + 4) + ": x/2xb 12289\n0x3001:\t0x00\t0x00\n"
            + n(first + 3) + ": x/i 12288  0x3000:\t.word 0x0000\n"
            + n(first + 2) + ": x/3xw 12288\n0x3000:\t0x00000001\t0x00000002\t0x00000003\n"
            + n(first + 1) + ": /x 255 = 0xff\n"
            + n(first) + ": (1 + 2) * 3 = 9\n");
  // Numbers may be separated by spaces or tabs, and the two oldest displays are left.
  EXPECT_EQ(line("undisplay " + n(first + 2) + " " + n(first + 3) + "\t" + n(first + 4)), "");
  EXPECT_EQ(line("display"), n(first + 1) + ": /x 255 = 0xff\n" + n(first) + ": (1 + 2) * 3 = 9\n");
}

TEST_F(DisplayTest, DisplayNumbersAreCheckedWordByWord)
{
  int one = display("1");
  int two = display("2");
  int three = display("3");
  // The first number is handled before the word that is not one stops the command.
  EXPECT_EQ(line("undisplay " + n(one) + " x"), "Arguments must be display numbers.\n");
  // A number with a letter stuck to it is refused as a whole, so display two survives.
  EXPECT_EQ(line("undisplay " + n(two) + "x"), "Arguments must be display numbers.\n");
  // For "undisplay" a missing number ends the command, so the valid number after it is not
  // handled. The listing below still shows two.
  EXPECT_EQ(line("undisplay 999999 " + n(two)), "No display number 999999.\n");
  EXPECT_EQ(line("info display"),
            listing_header + n(three) + ":   y  3\n" + n(two) + ":   y  2\n");
  // Disabling and enabling go on past a missing number.
  EXPECT_EQ(capture([&] { cmd_disable_display(("999999 " + n(three)).c_str(), 0); }).out,
            "No display number 999999.\n");
  // The missing number did not stop the command: three is disabled and only two is shown.
  EXPECT_EQ(line("display"), n(two) + ": 2 = 2\n");
  EXPECT_EQ(capture([&] { cmd_enable_display(("999998\t" + n(three)).c_str(), 0); }).out,
            "No display number 999998.\n");
  EXPECT_EQ(line("display"), n(three) + ": 3 = 3\n" + n(two) + ": 2 = 2\n");
  // No argument means every display. The enabling below passes an empty string instead of null,
  // with the same meaning.
  capture([] { cmd_disable_display(nullptr, 0); });
  EXPECT_EQ(line("display"), "");
  capture([] { cmd_enable_display("", 0); });
  EXPECT_EQ(line("display"), n(three) + ": 3 = 3\n" + n(two) + ": 2 = 2\n");
  // A new display takes the next number, never an old one.
  run("undisplay " + n(two) + " " + n(three));
  // The list is empty at this point, yet the numbering goes on from the highest number given.
  EXPECT_EQ(display("4"), three + 1);
  run("undisplay " + n(three + 1));
  EXPECT_EQ(line("info display"), "There are no auto-display expressions now.\n");
}

// "display" fails like any command at the first display that fails (a command file
// stops there); the unwinding disables that display, so the next "display" shows the rest.
TEST_F(DisplayTest, ADisplayThatFailsIsDisabledAndEndsTheDisplayCommand)
{
  // The failing display sits between two good ones. Displays run newest first, so 30 is shown, the
  // bad one fails, and 10 is not reached.
  int first = display("10");
  display("*(int *)0x9000");
  display("30");
  interpreter_output out = run("display");
  // The number and the expression are printed before the value is read, so the line breaks off
  // after the equals sign.
  EXPECT_EQ(out.out, n(first + 2) + ": 30 = 30\n" + n(first + 1) + ": *(int *) 36864 = ");
  EXPECT_EQ(out.err, "Cannot access memory at address 0x9000.\n"
                     "Disabling display " + n(first + 1) + " to avoid infinite recursion.\n");
  // The disabled display is passed over, so this time the command gets as far as 10.
  EXPECT_EQ(line("display"), n(first + 2) + ": 30 = 30\n" + n(first) + ": 10 = 10\n");
  // The failed display is kept in the list, marked "n", and not deleted.
  EXPECT_EQ(line("info display"),
            listing_header + n(first + 2) + ":   y  30\n" + n(first + 1)
            + ":   n  *(int *) 36864\n" + n(first) + ":   y  10\n");
}

} // namespace
