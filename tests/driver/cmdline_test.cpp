// The command line and the environment: inputs with their languages, switches with their
// arguments, option lists, prefixes, and the errors of both passes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver/cmdline.h"
#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/test_hooks.h"
#include "driver_test_util.h"
#include "platform/host.h"

using namespace marl;

namespace {
// Feeds word lists to parse_command_line inside the test process and checks what it leaves in the
// global driver state and the prefix lists. The fixture unsets three environment variables, makes
// two empty C files and resets the driver around each test; parse() builds the argument vector,
// and inputs(), switches() and list() flatten the result into strings that one comparison can
// check. Because the state is global, a test that parses again in the same process resets the
// driver first. Fatal errors end the process, so those cases run under EXPECT_EXIT.
class CommandLine : public testing::Test {
protected:
  scratch_dir tmp;
  scoped_env compiler_path{"COMPILER_PATH", nullptr};
  scoped_env library_path{"LIBRARY_PATH", nullptr};
  scoped_env exec_prefix{"MARL_EXEC_PREFIX", nullptr};
  std::string a_c, b_c;
  void SetUp () override
  {
    driver_reset_for_test();
    a_c = tmp.file("a.c", "");
    b_c = tmp.file("b.c", "");
  }
  void TearDown () override
  {
    host_set_conventions_for_test(nullptr);
    driver_reset_for_test();
  }
  void parse (std::vector<std::string> words)
  {
    // Static, so the words outlive this call: the tests read the driver's state after parse() has
    // returned, and that state may point into them. The next parse() replaces them.
    static std::vector<std::string> storage;
    storage = words;
    std::vector<char *> argv{ const_cast<char *>("marl") };
    for (std::string &w : storage)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    // The closing null pointer is not counted: for { "-c" } the vector holds "marl", "-c" and
    // null, so the count passed is 2.
    parse_command_line(static_cast<int>(argv.size()) - 1, argv.data());
  }
  static std::string inputs ()
  {
    std::string text;
    for (int i = 0; i < driver.input_count; i++)
      text += std::string(i ? " " : "") + driver.inputs[i].name + "/"
              + (driver.inputs[i].language ? driver.inputs[i].language : "-");
    return text;
  }
  static std::string switches ()
  {
    std::string text;
    // Arguments follow their switch after "=", up to the null that ends the array, so "-o prog"
    // reads "o=prog" while a joined "-Iinc" stays one word.
    for (int i = 0; i < driver.switch_count; i++) {
      text += std::string(i ? " " : "") + driver.switches[i].text;
      if (driver.switches[i].args)
        for (const char **a = driver.switches[i].args; *a; a++)
          text += std::string("=") + *a;
    }
    return text;
  }
  static std::string list (const prefix_list &l)
  {
    std::string text;
    for (prefix_node *n = l.head; n; n = n->next)
      text += std::string(text.empty() ? "" : " ") + n->prefix;
    return text;
  }
};
}

TEST_F(CommandLine, InputsKeepTheirOrderAndLanguages)
{
  // -Wl pieces, -l words and the argument of -Xlinker become inputs of language "*", in their
  // place among the files. "-x assembler" covers b.c alone, because "-x none" takes it back before
  // the second a.c.
  parse({ "-lm", a_c, "-Wl,-Map,out.map", "-x", "assembler", b_c, "-x", "none", "-Xlinker", "-M", a_c });
  EXPECT_EQ(inputs(), "-lm/* " + a_c + "/- -Map/* out.map/* " + b_c + "/assembler -M/* " + a_c + "/-");
  EXPECT_EQ(switches(), "");
}

TEST_F(CommandLine, SwitchesTakeTheirArgumentsAndOptionListsCollectPieces)
{
  // "-Wa,-little,,x" splits at each comma into "-little", "" and "x"; the empty piece is kept,
  // hence a count of 3. Neither -Wa nor -Wp shows up among the switches.
  parse({ "-o", "prog", "-Tdata", "0x0", "-Iinc", "-I", "inc2", "+e1", "-Wa,-little,,x", "-Wp,-dM", "-save-temps", a_c });
  EXPECT_EQ(switches(), "o=prog Tdata=0x0 Iinc I=inc2 +e1 save-temps");
  ASSERT_EQ(driver.asm_options.count, 3);
  EXPECT_STREQ(driver.asm_options.items[1], "");
  EXPECT_STREQ(driver.cpp_options.items[0], "-dM");
  EXPECT_TRUE(driver.save_temps);
  EXPECT_EQ(driver.switches[5].validated, 1);   // save-temps is the driver's own
}

TEST_F(CommandLine, SwitchesThatNeedSpacesSplitTheirLetter)
{
  set_spec_text(SPEC_SWITCHES_NEED_SPACES, "z");
  parse({ "-zdefs", a_c });
  EXPECT_EQ(switches(), "z=defs");
}

TEST_F(CommandLine, BPrefixesVersionAndMachine)
{
  // The later -B is searched first. The one ending in stage1/ yields two include folders,
  // ../include beside its own, where dir/ yields only dir/include.
  parse({ "-B", "dir/", "-B../stage1/", "-V", "brindle-2.91.57", "-b", "m68k", a_c });
  EXPECT_EQ(list(exec_prefixes).substr(0, 18), "../stage1/ dir/ /u");
  EXPECT_EQ(list(include_prefixes), "../include ../stage1/include dir/include");
  EXPECT_STREQ(driver.spec_version, "brindle-2.91.57");
  EXPECT_STREQ(driver.compiler_version, "brindle-2.91.57");
  EXPECT_STREQ(driver.target_machine, "m68k");
  EXPECT_NE(driver.standard_prefix_used_flag, nullptr);
  EXPECT_NE(list(exec_prefixes).find("/usr/local/m68k/bin/"), std::string::npos);
}

TEST_F(CommandLine, TheEnvironmentAddsPrefixes)
{
  // The empty element between the two colons means the current folder and becomes "./", and
  // "/tools/bin" gains its missing slash. MARL_EXEC_PREFIX goes ahead of them all.
  scoped_env cp("COMPILER_PATH", "/tools/bin::/more/");
  scoped_env lp("LIBRARY_PATH", "/libs");
  scoped_env ep("MARL_EXEC_PREFIX", "/opt/marl/lib/marl-lib/");
  parse({ a_c });
  EXPECT_EQ(list(exec_prefixes).substr(0, 51), "/opt/marl/lib/marl-lib/ /tools/bin/ ./ /more/ /usr/");
  EXPECT_EQ(list(include_prefixes), "/tools/bin/include ./include /more/include");
  EXPECT_EQ(list(startfile_prefixes).find("/libs"), std::string::npos);   // cross_compile is "1"
  EXPECT_STREQ(install_prefix(), "/opt/marl");
  // With cross_compile "0" the library paths count.
  driver_reset_for_test();
  set_spec_text(SPEC_CROSS_COMPILE, "0");
  parse({ a_c });
  EXPECT_NE(list(startfile_prefixes).find("/libs/"), std::string::npos);
}

TEST_F(CommandLine, OutputNamesGetTheExecutableSuffixOnlyWhenLinking)
{
  host_set_conventions_for_test(&host_windows_conventions);
  // A dot in the name or a -c anywhere on the line prevents the suffix. The fourth row has -c
  // after -o, so the words read so far are not enough to decide.
  struct { std::vector<std::string> words; const char *output; } cases[] = {
    { { "-o", "prog", a_c }, "prog.exe" },
    { { "-o", "prog.x", a_c }, "prog.x" },
    { { "-c", "-o", "a", a_c }, "a" },
    { { "-o", "a", "-c", a_c }, "a" },
    { { "-o", "a", "-I", "-c", a_c }, "a.exe" },   // "-c" here is -I's argument
    { { "-oprog", a_c }, nullptr },
  };
  for (auto &c : cases) {
    driver_reset_for_test();
    parse(c.words);
    int o = 0;
    while (o < driver.switch_count && driver.switches[o].text[0] != 'o')
      o++;
    ASSERT_LT(o, driver.switch_count);
    if (c.output) {
      ASSERT_NE(driver.switches[o].args, nullptr);
      EXPECT_STREQ(driver.switches[o].args[0], c.output) << c.words[0];
    } else {
      EXPECT_STREQ(driver.switches[o].text, "oprog.exe");
    }
  }
  // The dot in "dir.d" belongs to a folder, not to the file name, so the suffix is still added
  // after the backslash.
  EXPECT_STREQ(add_exe_suffix("-o", true), "-o");
  EXPECT_STREQ(add_exe_suffix("dir.d\\prog", true), "dir.d\\prog.exe");
  host_set_conventions_for_test(nullptr);
  EXPECT_STREQ(add_exe_suffix("prog", true), "prog");
}

TEST_F(CommandLine, VersionFormats)
{
  // An optional name ending in "-" comes first, then digits, a dot and digits; after those only
  // the end, a "-" or a space appears in the accepted ones. "2.91x" fails because a letter follows
  // the digits directly.
  for (const char *good : { "2.91.57", "brindle-2.91.57", "2.9", "x-10.0-beta", "1.2 extra" })
    EXPECT_TRUE(valid_version_format(good)) << good;
  for (const char *bad : { "2", "brindle2.91", "2.", ".5", "2.91x", "" })
    EXPECT_FALSE(valid_version_format(bad)) << bad;
}

TEST_F(CommandLine, ErrorsAndWarnings)
{
  testing::internal::CaptureStderr();
  parse({ (tmp.path + "/nofile.c"), a_c, "-pipe", "-save-temps", "-x", "c" });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "marl: " + tmp.path + "/nofile.c: No such file or directory\n"
            "marl: Warning: -pipe ignored since -save-temps specified\n"
            "marl: Warning: `-x c' after last input file has no effect\n");
  // Only the missing file counts as an error, and it is dropped from the inputs; the two warnings
  // leave the count alone.
  EXPECT_EQ(driver.driver_errors, 1);
  EXPECT_EQ(inputs(), a_c + "/-");
  struct { std::vector<std::string> words; const char *message; } fatal[] = {
    { { "-B" }, "^marl: argument to `-B' is missing\n$" },
    { { "-V" }, "^marl: argument to `-V' is missing\n$" },
    { { "-b" }, "^marl: argument to `-b' is missing\n$" },
    { { "-V", "2", a_c }, "^marl: invalid version number format\n$" },
    { { "-Xlinker" }, "^marl: argument to `-Xlinker' is missing\n$" },
    { { "-specs" }, "^marl: argument to `-specs' is missing\n$" },
    { { "-specs=" }, "^marl: argument to `-specs=' is missing\n$" },
    { { a_c, "-x" }, "^marl: argument to `-x' is missing\n$" },
    { { a_c, "-I" }, "^marl: argument to `-I' is missing\n$" },
    { { "-c", "-o", "x.o", a_c, b_c }, "^marl: cannot specify -o with -c or -S and multiple compilations\n$" },
    { { "-S", "-ox.s", a_c, b_c }, "^marl: cannot specify -o with -c or -S and multiple compilations\n$" },
  };
  // Each case parses in a child process, so its changes are lost with it and the loop needs no
  // reset.
  for (auto &c : fatal)
    EXPECT_EXIT(parse(c.words), testing::ExitedWithCode(1), c.message) << c.words[0];
}
