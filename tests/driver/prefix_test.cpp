// Search prefixes: search order with the machine suffixes, the executable suffix, used
// flags, joining, and the installation-prefix translation with the registry stand-in.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "driver/prefix.h"
#include "driver/state.h"
#include "driver/test_hooks.h"
#include "driver_test_util.h"
#include "platform/host.h"
#include "platform/registry.h"

using namespace marl;

namespace {
// Checks how prefix lists are searched, joined and reported, and how installation paths are
// translated. Tests add nodes with insert_prefix and look files up in a scratch tree through
// found(). The registry values, the host conventions and the driver's lists are global, so
// TearDown puts back all three. Both root variables are cleared so that the environment cannot
// re-root a path.
class Prefixes : public testing::Test {
protected:
  scratch_dir tmp;
  scoped_env harrow_root{"HARROW_ROOT", nullptr};
  scoped_env marl_root{"MARL_ROOT", nullptr};
  void SetUp () override { driver_reset_for_test(); }
  void TearDown () override
  {
    registry_set_fake_values_for_test(nullptr);
    host_set_conventions_for_test(nullptr);
    driver_reset_for_test();
  }
  std::string program (const std::string &name)
  {
    // The contents are never run; the search for programs looks at the file type and the execute
    // permission, which chmod grants.
    std::string path = tmp.file(name, "#!/bin/false\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  static std::string found (const prefix_list *list, const char *name, int mode)
  {
    // The result is allocated and belongs to the caller, and is null when nothing matches. The
    // text "(null)" lets a failed search be compared like any other.
    char *path = search_prefixes(list, name, mode);
    std::string text = path ? path : "(null)";
    std::free(path);
    return text;
  }
};
}

TEST_F(Prefixes, CandidatesAreTriedWithTheMachineSuffixesAsEachNodeRequires)
{
  driver.machine_suffix = "sh-hms/brindle-1.1a/";
  driver.short_machine_suffix = "sh-hms/";
  tmp.sub("a");
  tmp.sub("a/sh-hms");
  tmp.sub("b");
  tmp.sub("b/sh-hms");
  tmp.file("a/only-plain", "");
  tmp.file("a/sh-hms/short", "");
  tmp.file("b/sh-hms/short", "");
  tmp.file("b/only-plain", "");
  std::string a = tmp.path + "/a/", b = tmp.path + "/b/";
  // The flags start at 5 so that the check for 0 below proves that insert_prefix clears them.
  int used_a = 5, used_b = 5;
  // Requirement 2 means that the folder is tried only with a machine suffix. So a/only-plain is
  // passed over and b/only-plain is found, while a/sh-hms/short is reached through the short
  // suffix.
  insert_prefix(&startfile_prefixes, a.c_str(), nullptr, false, 2, &used_a);   // never alone
  insert_prefix(&startfile_prefixes, b.c_str(), nullptr, false, 0, &used_b);
  EXPECT_EQ(used_a, 0);                                                         // cleared
  EXPECT_EQ(found(&startfile_prefixes, "short", PREFIX_ACCESS_READ), a + "sh-hms/short");
  EXPECT_EQ(used_a, 1);
  EXPECT_EQ(found(&startfile_prefixes, "only-plain", PREFIX_ACCESS_READ), b + "only-plain");
  EXPECT_EQ(used_b, 1);
  EXPECT_EQ(found(&startfile_prefixes, "missing", PREFIX_ACCESS_READ), "(null)");
  // Absolute names are tested as they are.
  EXPECT_EQ(found(&startfile_prefixes, (b + "only-plain").c_str(), PREFIX_ACCESS_READ), b + "only-plain");
  EXPECT_EQ(found(&startfile_prefixes, (b + "nothing").c_str(), PREFIX_ACCESS_READ), "(null)");
}

TEST_F(Prefixes, ProgramsMustBeExecutableFilesAndTheExeSuffixComesFirstOnWindows)
{
  std::string dir = tmp.path + "/";
  insert_prefix(&exec_prefixes, dir.c_str(), nullptr, false, 0, nullptr);
  tmp.file("as", "not executable");
  tmp.sub("tox1");                       // a folder is not a program
  EXPECT_EQ(found(&exec_prefixes, "as", PREFIX_ACCESS_EXECUTE), "(null)");
  EXPECT_EQ(found(&exec_prefixes, "tox1", PREFIX_ACCESS_EXECUTE), "(null)");
  program("as");
  program("as.exe");
  // Both files exist now, so these two results show the order of the candidates: the bare name
  // here, and "as.exe" once the Windows conventions are set.
  EXPECT_EQ(found(&exec_prefixes, "as", PREFIX_ACCESS_EXECUTE), dir + "as");
  host_set_conventions_for_test(&host_windows_conventions);
  EXPECT_EQ(found(&exec_prefixes, "as", PREFIX_ACCESS_EXECUTE), dir + "as.exe");
}

TEST_F(Prefixes, LastBGivenIsSearchedFirstAndUnusedOnesAreReportedOnce)
{
  std::string one = tmp.sub("one") + "/", two = tmp.sub("two") + "/";
  tmp.file("one/crt0.o", "");
  tmp.file("two/crt0.o", "");
  // The true argument puts a node ahead of those inserted before it, which is how "two" comes to
  // be searched before "one".
  insert_prefix(&startfile_prefixes, one.c_str(), nullptr, true, 0, &driver.b_prefix_used_flag);
  insert_prefix(&startfile_prefixes, two.c_str(), nullptr, true, 0, &driver.b_prefix_used_flag);
  EXPECT_EQ(found(&startfile_prefixes, "crt0.o", PREFIX_ACCESS_READ), two + "crt0.o");

  driver_reset_for_test();
  insert_prefix(&exec_prefixes, one.c_str(), nullptr, true, 0, &driver.b_prefix_used_flag);
  insert_prefix(&exec_prefixes, two.c_str(), nullptr, true, 0, &driver.b_prefix_used_flag);
  // The two -B nodes share one flag, so reporting "two" also silences "one". This flag belongs to
  // the standard node alone, which is reported with the machine suffix because it is never
  // searched without one.
  int standard = 0;
  driver.machine_suffix = "sh-hms/brindle-1.1a/";
  insert_prefix(&exec_prefixes, "/usr/lib/marl/", nullptr, false, 2, &standard);
  testing::internal::CaptureStderr();
  // The second call must print nothing: the first one marks what it has reported.
  report_unused_prefixes(&exec_prefixes);
  report_unused_prefixes(&exec_prefixes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "marl: file path prefix `" + two + "' never used\n"
            "marl: file path prefix `/usr/lib/marl/sh-hms/brindle-1.1a/' never used\n");
}

TEST_F(Prefixes, TheLinkerIsNotToldAboutLibAndUsrLib)
{
  // The path is the two parts joined, so "/usr/" with "lib" is recognised as /usr/lib. These
  // exclusions and the check that the directory exists depend on the last argument; with false,
  // /nowhere/ is accepted.
  EXPECT_EQ(is_search_dir("/lib/", "", true), 0);
  EXPECT_EQ(is_search_dir("/usr/", "lib", true), 0);
  EXPECT_EQ(is_search_dir(tmp.path.c_str(), "", true), 1);
  EXPECT_EQ(is_search_dir(tmp.path.c_str(), "/missing", true), 0);
  EXPECT_EQ(is_search_dir("/nowhere/", "", false), 1);
}

TEST_F(Prefixes, JoinedListsFollowTheRequirements)
{
  insert_prefix(&exec_prefixes, "/b/", nullptr, false, 0, nullptr);
  insert_prefix(&exec_prefixes, "/std/", nullptr, false, 2, nullptr);
  insert_prefix(&exec_prefixes, "/only/", nullptr, false, 1, nullptr);
  // No machine suffix is set yet, so the nodes that require one are left out and only /b/ remains.
  char *before = join_prefix_list(&exec_prefixes, "X=", true);
  EXPECT_STREQ(before, "X=/b/");
  driver.machine_suffix = "m/v/";
  driver.short_machine_suffix = "m/";
  char *after = join_prefix_list(&exec_prefixes, "", false);
  // Requirement 0 gives the long suffix and then the plain folder, requirement 2 the long and the
  // short suffix, and requirement 1 the long suffix only.
  EXPECT_STREQ(after, "/b/m/v/:/b/:/std/m/v/:/std/m/:/only/m/v/");
  std::free(before);
  std::free(after);
}

TEST_F(Prefixes, PrefixesUnderTheInstallationPrefixAreReRooted)
{
  // The part "/usr/local" is exchanged for the value found, and the rest is kept. "/opt/tools/"
  // loses its last slash first, so the result has no double one.
  struct { const char *registry_value; const char *harrow_root; std::string expected; } cases[] = {
    { "/opt/tools/", "/ignored", "/opt/tools/lib/marl-lib/" },   // registry first
    { nullptr, "/env/root/", "/env/root/lib/marl-lib/" },         // then HARROW_ROOT
    { nullptr, nullptr, "/usr/local/lib/marl-lib/" },             // else unchanged
  };
  for (auto &c : cases) {
    driver_reset_for_test();
    registry_fake_value values[] = {
      { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Grenwald", "HARROW", REGISTRY_STRING, c.registry_value },
      { nullptr, nullptr, REGISTRY_STRING, nullptr },
    };
    registry_set_fake_values_for_test(c.registry_value ? values : nullptr);
    scoped_env root("HARROW_ROOT", c.harrow_root);
    char *prefix = localize_prefix("/usr/local/lib/marl-lib/", "HARROW");
    EXPECT_EQ(std::string(prefix), c.expected);
    std::free(prefix);
  }
  // Without a key nothing is re-rooted; other prefixes are left alone.
  char *plain = localize_prefix("/usr/local/lib/", nullptr);
  EXPECT_STREQ(plain, "/usr/local/lib/");
  std::free(plain);
  // This path does not lie under /usr/local, so the key has no effect on it.
  char *other = localize_prefix("/home/x/", "HARROW");
  EXPECT_STREQ(other, "/home/x/");
  std::free(other);
}

TEST_F(Prefixes, WindowsFormsTurnSlashesIntoBackslashesAndDropTheValuesLastSeparator)
{
  host_set_conventions_for_test(&host_windows_conventions);
  registry_fake_value values[] = {
    { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Grenwald", "HARROW", REGISTRY_STRING, "C:\\tools\\" },
    { nullptr, nullptr, REGISTRY_STRING, nullptr },
  };
  registry_set_fake_values_for_test(values);
  // The trailing backslash of "C:\tools\" is dropped before the rest is appended, and the
  // remaining slashes are turned round.
  char *prefix = localize_prefix("/usr/local/lib/marl-lib/", "HARROW");
  EXPECT_STREQ(prefix, "C:\\tools\\lib\\marl-lib\\");
  std::free(prefix);
  char *lib = localize_prefix("/lib/", "HARROW");
  EXPECT_STREQ(lib, "\\lib\\");
  // The rule that leaves out /lib has to recognise the backslash form as well.
  EXPECT_EQ(is_search_dir(lib, "", true), 0);
  std::free(lib);
}

TEST_F(Prefixes, RegistryValuesLongerThanTheFirstBufferAndOfOtherTypes)
{
  // The value is 201 characters long and must come back whole.
  std::string long_value = "/" + std::string(200, 'd');
  registry_fake_value values[] = {
    { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Grenwald", "LONG", REGISTRY_STRING, long_value.c_str() },
    { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Grenwald", "NUMBER", REGISTRY_OTHER, "12345678901234567890123456789012345" },
    { "HKEY_LOCAL_MACHINE\\SOFTWARE\\Grenwald", "SMALL", REGISTRY_OTHER, "1" },
    { nullptr, nullptr, REGISTRY_STRING, nullptr },
  };
  EXPECT_EQ(registry_key_value("LONG"), nullptr);   // no registry on this host
  registry_set_fake_values_for_test(values);
  char *value = registry_key_value("LONG");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value), long_value);
  std::free(value);
  // Values that are not strings count as absent, whatever their length.
  EXPECT_EQ(registry_key_value("NUMBER"), nullptr);
  EXPECT_EQ(registry_key_value("SMALL"), nullptr);
  EXPECT_EQ(registry_key_value("ABSENT"), nullptr);
}

TEST_F(Prefixes, APrefixThatIsTheInstallationPrefixKeepsItsFinalSeparator)
{
  // The 8 is the length of "/opt/sh/" with its final slash. No root is set for MARL, so both paths
  // must come back as they went in, that slash included.
  set_install_prefix("/opt/sh/", 8);
  char *text = localize_prefix("/opt/sh/", "MARL");
  EXPECT_STREQ(text, "/opt/sh/");
  std::free(text);
  char *below = localize_prefix("/opt/sh/bin/", "MARL");
  EXPECT_STREQ(below, "/opt/sh/bin/");
  std::free(below);
}

TEST_F(Prefixes, KeysAndVariablesThatNameThemselvesDoNotLoopForEver)
{
  // The value of LOOP begins with $LOOP again, so expanding until no "$" is left would never end.
  // The test checks only the first five characters, which show that the name was left standing.
  // The second half does the same with "@MARL", which leads back to the key MARL.
  scoped_env self("LOOP", "$LOOP/again");
  char *text = localize_prefix("/usr/local/x/", "$LOOP");
  EXPECT_EQ(std::string(text).substr(0, 5), "$LOOP");
  std::free(text);
  scoped_env marl("MARL_ROOT", "@MARL");
  char *marl_text = localize_prefix("/usr/local/y/", "MARL");
  EXPECT_EQ(std::string(marl_text).substr(0, 5), "@MARL");
  std::free(marl_text);
}

TEST_F(Prefixes, StartFilesPreferTheMultilibDirectory)
{
  std::string dir = tmp.path + "/";
  tmp.sub("ml");
  tmp.file("ml/crt0.o", "");
  tmp.file("crt0.o", "");
  insert_prefix(&startfile_prefixes, dir.c_str(), nullptr, false, 0, nullptr);
  EXPECT_STREQ(find_startfile("crt0.o"), (dir + "crt0.o").c_str());
  // Both files exist, so setting the directory is what changes the answer from crt0.o to
  // ml/crt0.o. A name found nowhere is returned as given, not as null.
  driver.multilib_dir = "ml";
  EXPECT_STREQ(find_startfile("crt0.o"), (dir + "ml/crt0.o").c_str());
  EXPECT_STREQ(find_startfile("none.o"), "none.o");
}
