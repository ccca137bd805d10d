// tests/lang/addrprint_test.cpp: addresses printed as <symbol+offset> (function or
// closer minimal symbol, the offset limit, demangled names, no symbol) and "info address"
// for every symbol class, over a program described with the symtab kit.
#include <string>

#include "core/output.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"
#include "symtab/symtab_kit.h"

namespace {

// Builds a small program for each test and compares printed text. The print settings outlive a
// test, so TearDown puts back the ones changed here.
class AddressPrintTest : public LangTest {
protected:
  objfile *program = nullptr;

  void SetUp () override
  {
    LangTest::SetUp();
    std::string error;
    // Functions f and _Z1gv fill the section from 0x2000 to 0x2200, and the data lies in the one
    // from 0x3000 to 0x3100. The minimal symbol inner sits inside f to compete with it,
    // found_later has its address only as a minimal symbol, and bare has no debugging symbol at
    // all.
    program = symtab_kit_build("file a.c\n"
                               "global counter static 0x3000 int\n"
                               "global ticks register 9 int\n"
                               "global shadow local 12 int\n"
                               "global first arg 4 int\n"
                               "global inreg regparm 5 int\n"
                               "global size_type typedef 0 int\n"
                               "global there label 0x2010 int\n"
                               "global seven const 7 int\n"
                               "global later unresolved 0 int\n"
                               "global found_later unresolved 0 int\n"
                               "global gone optimized 0 int\n"
                               "function f 0x2000 0x2100 int\n"
                               "end\n"
                               "function _Z1gv 0x2100 0x2200 int\n"
                               "demangled g()\n"
                               "end\n"
                               "msymbol f 0x2000 text\n"
                               "msymbol inner 0x2080 file-text\n"
                               "msymbol _Z1gv 0x2100 text\n"
                               "msymbol found_later 0x3010 data\n"
                               "msymbol counter 0x3000 data\n"
                               "msymbol bare 0x3020 data\n"
                               "section 0x2000 0x2200\n"
                               "section 0x3000 0x3100\n"
                               "endfile 0x2200\n", &error);
    ASSERT_NE(program, nullptr) << error;
  }
  void TearDown () override
  {
    // Restored here and not just in the tests, so a test that stops early does not pass its
    // settings on to the next one.
    run("set print max-symbolic-offset 0");
    run("set print demangle on");
    run("set print asm-demangle off");
    objfile_destroy(program);
    LangTest::TearDown();
  }
  // Prints a closing mark after the address and cuts the text at the last one, so stray blanks or
  // newlines after the address stay visible to the comparison. An error comes back as text with a
  // prefix, and so fails the comparison with its message shown.
  std::string full (uint64_t address)
  {
    interpreter_output out = capture([&] {
      print_address_full(address, stdout);
      paged_puts("|\n");
    });
    return out.unwound ? "error: " + out.err : out.out.substr(0, out.out.rfind("|\n"));
  }
  // Joins output and error text, so that one table can hold both answers and refusals.
  std::string line (const std::string &command)
  {
    interpreter_output out = run(command);
    return out.out + out.err;
  }
};

TEST_F(AddressPrintTest, TheFunctionOrACloserMinimalSymbolNamesAnAddress)
{
  struct row { uint64_t address; const char *text; };
  // Offsets are printed in decimal: 0x2020 is 0x20 past f, hence +32. For 0x2084 the nearer start
  // wins, 0x2080 of inner over 0x2000 of f, giving +4.
  const row rows[] = {
    {0x2000, "0x2000 <f>"},
    {0x2020, "0x2020 <f+32>"},
    {0x2084, "0x2084 <inner+4>"},          // the minimal symbol starts after f
    {0x3004, "0x3004 <counter+4>"},        // data: minimal symbols only
    {0x1000, "0x1000"},                    // below every symbol
    {0x4000, "0x4000"},                    // outside every section
  };
  for (const row &r : rows)
    EXPECT_EQ(full(r.address), r.text) << std::hex << r.address;

  // The limit is inclusive: offset 16 is still named and 17 is not. A limit of 0 means no limit,
  // so 17 is named again below.
  run("set print max-symbolic-offset 16");
  EXPECT_EQ(full(0x2010), "0x2010 <f+16>");
  EXPECT_EQ(full(0x2011), "0x2011");
  run("set print max-symbolic-offset 0");
  EXPECT_EQ(full(0x2011), "0x2011 <f+17>");

  // Address 0 is printed as a bare 0, without the 0x prefix or a symbol.
  EXPECT_EQ(capture([] { print_address_or_zero(0, stdout, 1); paged_puts("|\n"); }).out, "0|\n");
  run("set print address off");
  EXPECT_EQ(capture([] { print_address_or_zero(0x2004, stdout, 1); paged_puts("|\n"); }).out,
            "<f+4>|\n");
  // TearDown does not restore this setting, so the test has to do it itself.
  run("set print address on");
}

TEST_F(AddressPrintTest, DemanglingFollowsTheTwoSettings)
{
  // print_address_full follows "asm-demangle" (off by default); the value printers pass
  // the demangle flag and follow "demangle" alone.
  EXPECT_EQ(full(0x2104), "0x2104 <_Z1gv+4>");
  run("set print asm-demangle on");
  EXPECT_EQ(full(0x2104), "0x2104 <g()+4>");
  // Turning "demangle" off wins over "asm-demangle", which is still on: print_address_full needs
  // both to show g().
  run("set print demangle off");
  EXPECT_EQ(full(0x2104), "0x2104 <_Z1gv+4>");
  run("set print demangle on");
  run("set print asm-demangle off");
  EXPECT_EQ(capture([] { print_address_or_zero(0x2104, stdout, 1); paged_puts("|\n"); }).out,
            "0x2104 <g()+4>|\n");
}

TEST_F(AddressPrintTest, InfoAddressTellsEachClassOfSymbol)
{
  struct row { const char *name; const char *text; };
  // An unresolved symbol takes its address from the minimal symbol of the same name, so
  // found_later reads as static storage at 0x3010. The symbol later has no such partner and stays
  // unresolved. The name bare is known only as a minimal symbol, which gives the text about a file
  // without debugging.
  const row rows[] = {
    {"counter", "Symbol \"counter\" is static storage at address 0x3000.\n"},
    {"ticks", "Symbol \"ticks\" is a variable in register r9.\n"},
    {"shadow", "Symbol \"shadow\" is a local variable at frame offset 12.\n"},
    {"first", "Symbol \"first\" is an argument at offset 4.\n"},
    {"inreg", "Symbol \"inreg\" is an argument in register r5.\n"},
    {"size_type", "Symbol \"size_type\" is a typedef.\n"},
    {"there", "Symbol \"there\" is a label at address 0x2010.\n"},
    {"seven", "Symbol \"seven\" is constant.\n"},
    {"later", "Symbol \"later\" is unresolved.\n"},
    {"found_later", "Symbol \"found_later\" is static storage at address 0x3010.\n"},
    {"gone", "Symbol \"gone\" is optimized out.\n"},
    {"f", "Symbol \"f\" is a function at address 0x2000.\n"},
    {"bare", "Symbol \"bare\" is at 0x3020 in a file compiled without debugging.\n"},
    {"nothing", "No symbol \"nothing\" in current context.\n"},
  };
  for (const row &r : rows)
    EXPECT_EQ(line(std::string("info address ") + r.name), r.text) << r.name;
  EXPECT_EQ(line("info address"), "Argument required.\n");
  EXPECT_EQ(line("info symbol"), "Argument required (address).\n");
}

} // namespace
