// The list of specs, specs files and the compiler table.
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/test_hooks.h"
#include "driver_test_util.h"

using namespace marl;

namespace {
// Exercises the specs code through its public calls and compares spec texts, compiler rows and
// fatal messages with literal expectations. Those calls work on global state, so the fixture
// resets the driver around each test, and a test that needs the built-in specs loads them itself.
// Specs files are written into a scratch folder by specs_file() and read by load_specs_file(),
// after which text_of() or find_compiler() shows the effect. Cases that must end the program run
// inside EXPECT_EXIT.
class Specs : public testing::Test {
protected:
  scratch_dir tmp;
  void SetUp () override { driver_reset_for_test(); }
  void TearDown () override { driver_reset_for_test(); }
  // The current text of spec "name", or "(none)".
  static std::string text_of (const char *name)
  {
    // A missing spec yields "(none)", which keeps it apart from one that exists with an empty
    // text, as cpp does after it has been renamed.
    spec_entry *e = find_spec(name, std::strlen(name));
    return e ? *e->text_slot : "(none)";
  }
  // The name is my.specs on every call, so a file has to be loaded before the next one is written.
  std::string specs_file (const std::string &contents) { return tmp.file("my.specs", contents); }
};
}

TEST_F(Specs, TheBuiltInListHasItsTwentyEntriesInOrderAndDumpsThem)
{
  load_builtin_spec_list();
  std::vector<std::string> names;
  for (spec_entry *e = spec_list_head(); e; e = e->next)
    names.push_back(e->name);
  // The vectors are compared element by element, so a built-in spec that is added, dropped or
  // moved has to be changed here at the same place.
  std::vector<std::string> expected = {
    "asm", "asm_final", "cpp", "tox1", "tox1plus", "endfile", "link", "lib", "libmarl",
    "startfile", "switches_need_spaces", "signed_char", "predefines", "cross_compile",
    "version", "multilib", "multilib_defaults", "multilib_extra", "multilib_matches", "linker",
  };
  EXPECT_EQ(names, expected);
  testing::internal::CaptureStdout();
  dump_specs();
  std::string out = testing::internal::GetCapturedStdout();
  // An entry is dumped as its "*name:" line, its text and a blank line. The empty asm_final
  // therefore shows as three newlines in a row before "*cpp:".
  std::string head = "*asm:\n%{ml:-little} %{mrelax:-relax}\n\n*asm_final:\n\n\n*cpp:\n";
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_NE(out.find("*linker:\nreap2\n\n"), std::string::npos);
}

TEST_F(Specs, DefineSpecReplacesAppendsAndCreates)
{
  define_spec("cpp", "-DONE");
  EXPECT_EQ(text_of("cpp"), "-DONE");
  // A '+' followed by white space appends to the old text instead of replacing it, with one blank
  // between the two parts.
  define_spec("cpp", "+ -DTWO");
  EXPECT_EQ(text_of("cpp"), "-DONE -DTWO");
  EXPECT_EQ(spec_text(SPEC_CPP), std::string("-DONE -DTWO"));   // %C reads the same text
  define_spec("brand_new", "x");
  // A name not yet known is put at the head of the list, before the entries already there.
  EXPECT_EQ(std::string(spec_list_head()->name), "brand_new");
  define_spec("brand_new", "+y");   // '+' without white space is a plain text
  EXPECT_EQ(text_of("brand_new"), "+y");
}

TEST_F(Specs, SpecsFilesSetAppendRenameAndAddRows)
{
  // Each row gives a file, the spec to look at and its expected text. In the third row the
  // backslash joins the two lines and the comment is dropped, but the blank before '#' stays,
  // hence the trailing blank in "-lfirst -lsecond ". After a rename the old name still exists with
  // an empty text; renaming a spec to itself leaves its text alone.
  struct { const char *file; const char *spec; const char *expected; } cases[] = {
    { "*cpp:\n+ -DFOO\n\n", "cpp", "%{ml:-D__LITTLE_ENDIAN__} %{m1:-D__sh1__} %{m2:-D__sh2__} %{m3:-D__sh3__} %{m3e:-D__SH3E__} %{!m1:%{!m2:%{!m3:%{!m3e:-D__sh1__}}}} -DFOO" },
    { "*cpp:\n-DFOO\n\n", "cpp", "-DFOO" },
    { "# a comment\n*lib :  -lfirst \\\n-lsecond # gone\n\n", "lib", "-lfirst -lsecond " },
    { "%rename cpp old_cpp\n", "cpp", "" },
    { "%rename cpp old_cpp\n", "old_cpp", "%{ml:-D__LITTLE_ENDIAN__} %{m1:-D__sh1__} %{m2:-D__sh2__} %{m3:-D__sh3__} %{m3e:-D__SH3E__} %{!m1:%{!m2:%{!m3:%{!m3e:-D__sh1__}}}}" },
    { "%rename lib lib\n", "lib", "%{!shared:%{g*:-lg} %{!p:%{!pg:-lc}}%{p:-lc_p}%{pg:-lc_p}}" },
  };
  for (auto &c : cases) {
    // Every row starts from a fresh built-in list. Without this the second rename of cpp would
    // find its text already moved away by the first.
    driver_reset_for_test();
    load_builtin_spec_list();
    load_specs_file(specs_file(c.file).c_str(), false);
    EXPECT_EQ(text_of(c.spec), c.expected) << c.file;
  }
  driver_reset_for_test();
  // The entry "*link_command" sets the variable link_command_spec. A block headed by a suffix adds
  // a compiler row, and its body "@c" borrows the specs of language c.
  load_specs_file(specs_file("*link_command:\nld %o\n\n.foo:\n@c\n\n").c_str(), false);
  EXPECT_STREQ(link_command_spec, "ld %o");
  const compiler_entry *row = find_compiler("x.foo", 5, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(std::string(row->spec[0]).substr(0, 11), "cpp -lang-c");
}

TEST_F(Specs, IncludesAreSearchedAlongTheStartfilePrefixes)
{
  tmp.file("extra.specs", "*asm_final:\n-final\n\n");
  // Names in angle brackets are looked up along these prefixes, so the scratch folder has to be
  // registered before the load.
  insert_prefix(&startfile_prefixes, (tmp.path + "/").c_str(), nullptr, false, 0, nullptr);
  load_builtin_spec_list();
  // The missing second file does not stop the load, because %include_noerr makes it optional; with
  // a plain %include it would be fatal.
  load_specs_file(specs_file("%include <extra.specs>\n%include_noerr <missing.specs>\n").c_str(), false);
  EXPECT_EQ(text_of("asm_final"), "-final");
  // With -v the missing optional file is mentioned.
  driver.verbose = 1;
  testing::internal::CaptureStderr();
  load_specs_file(specs_file("%include_noerr <missing.specs>\n").c_str(), false);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Could not find specs file missing.specs\n"), std::string::npos);
}

TEST_F(Specs, InAMainSpecsFilePercentLinesAreEntries)
{
  // With true as the last argument the % line is no command: it becomes the key of a compiler row,
  // with "body" as its spec.
  load_specs_file(specs_file("%include <x>:\nbody\n\n").c_str(), true);
  EXPECT_EQ(text_of("%include <x>"), "(none)");
  // The length 13 is one letter plus the twelve characters of the key, since this key matches as
  // the suffix of a longer name.
  const compiler_entry *row = find_compiler("a%include <x>", 13, nullptr);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->spec[0], "body");
}

TEST_F(Specs, MalformedSpecsFilesAreFatal)
{
  // The patterns are anchored at both ends, so the message has to be all that is written to
  // stderr. The counts are part of the contract: in "*cpp\n" the 4 is the length of "*cpp", the
  // point where the colon is missing.
  struct { const char *file; const char *message; } cases[] = {
    { "%include <missing.specs>\n", "^marl: missing.specs: No such file or directory\n$" },
    { "%include missing\n", "^marl: specs %include syntax malformed after 11 characters\n$" },
    { "%include_noerr <bad\n", "^marl: specs %include syntax malformed after 17 characters\n$" },
    { "%rename cpp\n", "^marl: specs %rename syntax malformed after 13 characters\n$" },
    { "%rename 1cpp x\n", "^marl: specs %rename syntax malformed after 10 characters\n$" },
    { "%rename cpp new extra\n", "^marl: specs %rename syntax malformed after 17 characters\n$" },
    { "%rename nosuch other\n", "^marl: specs nosuch spec was not found to be renamed\n$" },
    { "%define x\n", "^marl: specs unknown % command after 0 characters\n$" },
    { "*cpp\n-DFOO\n\n", "^marl: specs file malformed after 4 characters\n$" },
    { "*cpp:\nx\n\n\n\n*lib:\ny\n\n", "^marl: specs file malformed after 8 characters\n$" },
    { "*cpp:\n", "^marl: specs file malformed after 6 characters\n$" },
  };
  for (auto &c : cases) {
    std::string path = specs_file(c.file);
    // The load runs in a child process, so its changes to the lists vanish with it and no reset is
    // needed between rows.
    EXPECT_EXIT({ load_builtin_spec_list(); load_specs_file(path.c_str(), false); },
                testing::ExitedWithCode(1), c.message) << c.file;
  }
  EXPECT_EXIT(load_specs_file((tmp.path + "/none").c_str(), false), testing::ExitedWithCode(1),
              "^marl: .*/none: No such file or directory\n$");
  // The other loads pass without a "*link_command" entry, so the variable has to be cleared by
  // hand to reach this message.
  EXPECT_EXIT({ link_command_spec = nullptr; load_specs_file(specs_file("").c_str(), false); },
              testing::ExitedWithCode(1), "^marl: spec file has no spec for linking\n$");
}

TEST_F(Specs, CompilerLookupBySuffixAndLanguage)
{
  // A given language wins over the suffix: a.c with "assembler" gets the specs of a.s, and a.o,
  // which has no row of its own, is found through "c".
  struct { const char *name; const char *language; const char *first_spec_start; } cases[] = {
    { "a.ada", nullptr, "#Ada" },
    { "dir/b.pas", nullptr, "#Pascal" },
    { "a.cc", nullptr, "cpp -lang-c++" },       // the later "@c++" row, not "#C++"
    { "a.f", nullptr, "%{!M:%{!MM:%{!E:ftox %i" },
    { "a.c", nullptr, "cpp -lang-c%{ansi:89}" },
    { "a.S", nullptr, "cpp -lang-asm" },
    { "a.s", nullptr, "%{!M:%{!MM:%{!E:%{!S:as" },
    { "-", nullptr, "%{E:cpp" },
    { "x-", nullptr, "%{E:cpp" },             // the "-" row matches by suffix too
    { "a.o", "c", "cpp -lang-c%{ansi:89}" },
    { "a.c", "assembler", "%{!M:%{!MM:%{!E:%{!S:as" },
  };
  for (auto &c : cases) {
    const compiler_entry *row = find_compiler(c.name, std::strlen(c.name), c.language);
    ASSERT_NE(row, nullptr) << c.name;
    // Only the beginning of the first spec is compared, cut to the length of the expected text.
    EXPECT_EQ(std::string(row->spec[0]).substr(0, std::strlen(c.first_spec_start)), c.first_spec_start)
        << c.name;
  }
  // The row found carries the key ".cc" although its specs come from the "@c++" row.
  const compiler_entry *cxx = find_compiler("a.cc", 4, nullptr);
  EXPECT_STREQ(cxx->key, ".cc");
  EXPECT_NE(cxx->spec[1], nullptr);
  EXPECT_EQ(find_compiler(".c", 2, nullptr), nullptr);     // the key must be shorter
  EXPECT_EQ(find_compiler("a.o", 3, nullptr), nullptr);
  EXPECT_EQ(find_compiler("a.c", 3, "*"), nullptr);
  // An unknown language gives null and a message as well, so the capture has to start before the
  // call.
  testing::internal::CaptureStderr();
  EXPECT_EQ(find_compiler("a.c", 3, "cobol"), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "marl: language cobol not recognized\n");
}

// A file that includes itself, directly or through another, ends with a message instead of
// reading until the stack runs out; a chain of includes that ends is read in full.
TEST_F(Specs, IncludeLoopsAreFatalAndChainsAreRead)
{
  insert_prefix(&startfile_prefixes, (tmp.path + "/").c_str(), nullptr, false, 0, nullptr);
  tmp.file("self.specs", "%include <self.specs>\n");
  // %include_noerr excuses a missing file only; a loop that passes through it is still fatal.
  tmp.file("ping.specs", "%include_noerr <pong.specs>\n");
  tmp.file("pong.specs", "%include <ping.specs>\n");
  for (const char *start : { "self.specs", "ping.specs" })
    EXPECT_EXIT({ load_builtin_spec_list(); load_specs_file((tmp.path + "/" + start).c_str(), false); },
                testing::ExitedWithCode(1), "^marl: specs %include of [a-z]+\\.specs nested too deeply\n$")
        << start;
  std::string chain = "*asm_final:\n-end\n\n";
  // The chain is built from its end: c20 holds the entry, c19 includes c20, and so on down to c1,
  // which my.specs includes. The nesting limit must therefore allow twenty includes inside one
  // another.
  for (int i = 20; i > 0; i--) {
    tmp.file("c" + std::to_string(i) + ".specs", chain);
    chain = "%include <c" + std::to_string(i) + ".specs>\n";
  }
  load_builtin_spec_list();
  load_specs_file(specs_file(chain).c_str(), false);
  EXPECT_EQ(text_of("asm_final"), "-end");
}
