// Multilib selection and the -print-multi-lib table with the built-in and changed texts.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "driver_test_util.h"
#include "driver/multilib.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/test_hooks.h"

using namespace marl;

namespace {
// Selects a library directory from a list of switches and prints the directory table. given()
// installs the switches directly in the driver, without parsing a command line; the test then
// calls set_multilib_dir and reads driver.multilib_dir, or compares the output caught by
// printed(). Spec texts stay changed until the next SetUp or set_spec_text, whereas each given()
// starts the selection afresh.
class Multilib : public testing::Test {
protected:
  std::vector<switch_entry> table;
  void SetUp () override
  {
    driver_reset_for_test();
    // Each entry is a directory, a blank and its conditions, ended by ";". A "!" requires the
    // switch to be absent, so -ml with -m2 fits only "ml/m2 ml m2 !m3e".
    set_spec_text(SPEC_MULTILIB, ". !ml !m2 !m3e;ml ml !m2 !m3e;m2 !ml m2 !m3e;m3e !ml !m2 m3e;"
                                 "ml/m2 ml m2 !m3e;ml/m3e ml !m2 m3e;");
    // The left word is the switch as given and the right one the name it counts as, so -m3
    // satisfies a condition on m2.
    set_spec_text(SPEC_MULTILIB_MATCHES, "m3 m2;ml ml;m2 m2;m3e m3e;");
  }
  // The driver holds a pointer into table, so it is reset here, before the fixture's members are
  // destroyed.
  void TearDown () override { driver_reset_for_test(); }
  void given (std::vector<const char *> switches)
  {
    multilib_reset();
    table.clear();
    for (const char *s : switches)
      table.push_back(switch_entry{ s, nullptr, 0, 0 });
    table.push_back(switch_entry{});
    // The address is taken after the last push_back, since growing the vector may move its
    // storage. The empty entry at the end is not counted.
    driver.switches = table.data();
    driver.switch_count = static_cast<int>(switches.size());
  }
  static std::string printed ()
  {
    testing::internal::CaptureStdout();
    print_multilib_info();
    return testing::internal::GetCapturedStdout();
  }
};
}

TEST_F(Multilib, TheOptionsSelectTheDirectory)
{
  // A null directory has two causes: the "." line holds, as for no switches or the unlisted m1, or
  // no line holds, as for m2 together with m3e.
  struct { std::vector<const char *> switches; const char *dir; } cases[] = {
    { {}, nullptr }, { { "m1" }, nullptr }, { { "ml" }, "ml" }, { { "m2" }, "m2" },
    { { "m3" }, "m2" }, { { "m3e" }, "m3e" }, { { "ml", "m2" }, "ml/m2" },
    { { "m3", "ml" }, "ml/m2" }, { { "ml", "m3e" }, "ml/m3e" }, { { "m2", "m3e" }, nullptr },
  };
  for (auto &c : cases) {
    given(c.switches);
    set_multilib_dir();
    EXPECT_STREQ(driver.multilib_dir, c.dir) << c.switches.size();
  }
}

TEST_F(Multilib, PrintedTableWithBuiltInDefaultsAndExtra)
{
  given({});
  EXPECT_EQ(printed(), ".;\nml;@ml\nm2;@m2\nm3e;@m3e\nml/m2;@ml@m2\nml/m3e;@ml@m3e\n");
  // With ml as a default, the three lines that require ml disappear from the printed table.
  set_spec_text(SPEC_MULTILIB_DEFAULTS, "ml");
  EXPECT_EQ(printed(), ".;\nm2;@m2\nm3e;@m3e\n");
  set_multilib_dir();
  EXPECT_EQ(driver.multilib_dir, nullptr);   // "." holds: ml no longer decides
  set_spec_text(SPEC_MULTILIB_DEFAULTS, "");
  set_spec_text(SPEC_MULTILIB_EXTRA, "fast  small");
  // The newline before the second entry is skipped, and the second entry for "ml" is not printed
  // again. The double blank in the extra text makes no empty option.
  set_spec_text(SPEC_MULTILIB, ". !ml;\nml ml;ml ml m2;");
  EXPECT_EQ(printed(), ".;@fast@small\nml;@ml@fast@small\n");
}

TEST_F(Multilib, MalformedTextsAreInternalErrors)
{
  given({ "ml" });
  // "nodir" has no blank and so no conditions; the ". !ml" text further down lacks its closing
  // ";".
  set_spec_text(SPEC_MULTILIB, "nodir;");
  EXPECT_EXIT(set_multilib_dir(), testing::ExitedWithCode(33), "in function set_multilib_dir");
  EXPECT_EXIT(print_multilib_info(), testing::ExitedWithCode(33), "in function print_multilib_info");
  set_spec_text(SPEC_MULTILIB, ". !ml");
  EXPECT_EXIT(set_multilib_dir(), testing::ExitedWithCode(33), "in function set_multilib_dir");
  set_spec_text(SPEC_MULTILIB_MATCHES, "m3;");
  EXPECT_EXIT(used_arg("m2", 2), testing::ExitedWithCode(33), "in function used_arg");
  // The switch text runs to the first blank, a ';' included: one entry "m3;ml" -> "ml".
  set_spec_text(SPEC_MULTILIB_MATCHES, "m3;ml ml;");
  given({ "m3;ml" });
  EXPECT_EQ(used_arg("ml", 2), 1);
}

// The lines are read one at a time: a line that holds decides before a malformed line
// after it is reached, and the table is printed up to the malformed line.
TEST_F(Multilib, AMalformedLineIsOnlyReachedWhenTheLinesBeforeItDidNotDecide)
{
  given({});
  // With no switches the first line decides, and with ml the second. Only m2 fails both and
  // reaches "nodir".
  set_spec_text(SPEC_MULTILIB, ". !ml !m2;ml ml;nodir");
  set_multilib_dir();
  EXPECT_EQ(driver.multilib_dir, nullptr);
  given({ "ml" });
  set_multilib_dir();
  EXPECT_STREQ(driver.multilib_dir, "ml");
  given({ "m2" });
  EXPECT_EXIT(set_multilib_dir(), testing::ExitedWithCode(33), "in function set_multilib_dir");
  scratch_dir dir;
  const std::string out = dir.path + "/table";
  // stdout is redirected inside the child, so the parent's output is untouched. The child's exit
  // flushes the table to the file that is read next.
  EXPECT_EXIT({ std::freopen(out.c_str(), "w", stdout); print_multilib_info(); },
              testing::ExitedWithCode(33), "in function print_multilib_info");
  EXPECT_EQ(read_file(out), ".;\nml;@ml\n");
}

