// Temporary files: names in the temporary folder, exclusive creation, the deletion lists
// and the fatal-signal clean-up.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/state.h"
#include "driver/tempfiles.h"
#include "driver_test_util.h"

using namespace marl;

// Creates temporary files in scratch folders and checks how they are named, listed and deleted.
// The folder comes from environment variables, which the tests override for one scope at a time.
// The two flags of note_temp_file() put a name on the ordinary list, the failure list or both, and
// the remove calls then delete the files named there. Tests that end the process do so in a child
// and look at the files from the parent.
TEST(DriverTempFiles, NamesAreMadeInTmpdirWithTheCcPatternAndExistPrivately)
{
  scratch_dir dir;
  scoped_env tmpdir("TMPDIR", dir.path.c_str());
  char *first = make_temp_file(".s");
  char *second = make_temp_file(".s");
  EXPECT_TRUE(std::regex_match(first, std::regex(dir.path + "/cc[A-Za-z0-9]{6}\\.s")));
  EXPECT_STRNE(first, second);
  struct stat st;
  ASSERT_EQ(stat(first, &st), 0);
  // The name comes back with its file already made, empty and open to the owner alone, so the name
  // is taken before the caller uses it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  // A folder name that already ends in a separator gets no second one.
  std::string slashed = dir.path + "/";
  scoped_env tmpdir2("TMPDIR", slashed.c_str());
  char *third = make_temp_file("");
  EXPECT_TRUE(std::regex_match(third, std::regex(dir.path + "/cc[A-Za-z0-9]{6}")));
  // The caller owns the returned names and has to free them.
  std::free(first);
  std::free(second);
  std::free(third);
}

TEST(DriverTempFiles, TheFolderIsTheFirstUsableOfTmpdirTmpTemp)
{
  scratch_dir dir;
  std::string missing = dir.path + "/no-such-folder";
  // The variables are tried in the order of the columns. In the second row TMPDIR names a folder
  // that does not exist, so TMP decides.
  struct { const char *tmpdir, *tmp, *temp; std::string expected; } cases[] = {
    { dir.path.c_str(), nullptr, nullptr, dir.path },
    { missing.c_str(), dir.path.c_str(), nullptr, dir.path },
    { "", missing.c_str(), dir.path.c_str(), dir.path },
    { nullptr, nullptr, nullptr, "/tmp" },
  };
  for (auto &c : cases) {
    scoped_env a("TMPDIR", c.tmpdir), b("TMP", c.tmp), e("TEMP", c.temp);
    EXPECT_EQ(temp_directory(), c.expected);
  }
}

TEST(DriverTempFiles, TemplatesWithoutSixXAreRefusedUnchanged)
{
  char bad[] = "ccXXXXX.s";
  // The 2 is the length of ".s". The six characters before it are "cXXXXX", one X short of a
  // template.
  EXPECT_EQ(create_unique_file(bad, 2), -1);
  EXPECT_STREQ(bad, "ccXXXXX.s");
  char shorter[] = "XXXX";
  EXPECT_EQ(create_unique_file(shorter, 0), -1);
}

TEST(DriverTempFiles, AnUnwritableTemporaryFolderEndsWithTheChooseTempReport)
{
  // Every candidate folder is unusable, so "." is used; make "." unwritable.
  if (geteuid() == 0)
    GTEST_SKIP() << "root can write into any folder";
  scratch_dir dir;
  std::string locked = dir.sub("locked");
  // A failed preparation exits with 2, which cannot be mistaken for the expected 33.
  EXPECT_EXIT({
    scoped_env a("TMPDIR", locked.c_str());
    if (chdir(locked.c_str()) != 0 || chmod(locked.c_str(), 0500) != 0)
      std::exit(2);
    make_temp_file(".s");
  }, testing::ExitedWithCode(33),
              "^choose-temp:[0-9]+: Internal compiler error in function make_temp_file\n$");
  // The mode belongs to the folder and outlives the child that changed it, so it is put back here.
  chmod(locked.c_str(), 0755);
}

TEST(DriverTempFiles, DeletionListsDeleteEachNameOnceAndKeepWhatTheyShould)
{
  // The deletion lists are global and could still hold names from an earlier test.
  driver_state_reset();
  scratch_dir dir;
  std::string s = dir.file("a.s", "x");
  std::string o = dir.file("a.o", "x");
  std::string sub = dir.sub("folder");
  note_temp_file(s.c_str(), 1, 0);
  note_temp_file(s.c_str(), 1, 0);    // the same name twice is listed once
  note_temp_file(o.c_str(), 0, 1);
  note_temp_file(sub.c_str(), 1, 1);  // not a regular file: never deleted
  char *listed = temp_file_list_for_test(0);
  // Names are listed newest first: the folder was noted after a.s and stands before it.
  EXPECT_EQ(std::string(listed), sub + "\n" + s + "\n");
  std::free(listed);

  remove_failure_files();
  EXPECT_FALSE(file_exists(o));
  EXPECT_TRUE(file_exists(sub));
  listed = temp_file_list_for_test(1);
  EXPECT_EQ(std::string(listed), sub + "\n" + o + "\n");   // the list stays
  std::free(listed);
  forget_failure_files();
  listed = temp_file_list_for_test(1);
  EXPECT_STREQ(listed, "");
  std::free(listed);

  // Unlike remove_failure_files(), this call empties its list itself, and the folder's name goes
  // too although the folder stays on disk.
  remove_temp_files();
  EXPECT_FALSE(file_exists(s));
  EXPECT_TRUE(file_exists(sub));
  listed = temp_file_list_for_test(0);
  EXPECT_STREQ(listed, "");
  std::free(listed);
}

TEST(DriverTempFilesDeathTest, AFatalSignalDeletesBothListsAndEndsByThatSignal)
{
  scratch_dir dir;
  std::string s = dir.file("b.s", "x");
  std::string o = dir.file("b.o", "x");
  // The exit with 0 is reached only if the signal fails to end the child, and then the check for
  // SIGTERM fails.
  EXPECT_EXIT({
    note_temp_file(s.c_str(), 1, 0);
    note_temp_file(o.c_str(), 0, 1);
    install_cleanup_signal_handlers();
    raise(SIGTERM);
    std::exit(0);
  }, testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(file_exists(s));
  EXPECT_FALSE(file_exists(o));
}
