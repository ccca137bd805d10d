// The drivers' messages and exit conventions, allocation and string joining.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "driver/messages.h"
#include "driver/state.h"
#include "driver/tempfiles.h"
#include "driver_test_util.h"

using namespace marl;

// The tests put the driver's modules back to their start between cases, dropping what the
// driver keeps until exit by design; that is not a leak of the driver.  The programs run by
// the end-to-end tests keep their own leak check.
extern "C" const char *__asan_default_options () { return "detect_leaks=0"; }

TEST(DriverMessages, ErrorsBeginWithTheProgramNameAndDoNotCount)
{
  driver_state_reset();
  driver_set_program_name("wox++");
  testing::internal::CaptureStderr();
  driver_error("%s: %s compiler not installed on this system", "a.ada", "Ada");
  errno = ENOENT;
  error_with_errno("nofile.c");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "wox++: a.ada: Ada compiler not installed on this system\n"
            "wox++: nofile.c: No such file or directory\n");
  EXPECT_EQ(driver.driver_errors, 0);
  driver_set_program_name("marl");
}

TEST(DriverMessagesDeathTest, FatalRemovesOnlyTheAlwaysDeleteFilesAndExitsOne)
{
  scratch_dir dir;
  std::string always = dir.file("always.s", "x");
  std::string failure = dir.file("failure.o", "x");
  note_temp_file(always.c_str(), 1, 0);
  note_temp_file(failure.c_str(), 0, 1);
  EXPECT_EXIT(driver_fatal("cannot specify -o with -c or -S and multiple compilations"),
              testing::ExitedWithCode(1),
              "^marl: cannot specify -o with -c or -S and multiple compilations\n$");
  // The child removed the file before exiting; the failure file is still there.
  EXPECT_FALSE(file_exists(always));
  EXPECT_TRUE(file_exists(failure));
  forget_failure_files();
  remove_temp_files();
}

TEST(DriverMessagesDeathTest, ExitStatusesOfTheOtherReports)
{
  EXPECT_EXIT(driver_internal_error("pexecute", 17, "pexecute"), testing::ExitedWithCode(33),
              "^pexecute:17: Internal compiler error in function pexecute\n$");
  EXPECT_EXIT(driver_abort(), testing::ExitedWithCode(1), "^marl: Internal marl abort.\n$");
  errno = ENOENT;
  EXPECT_EXIT(fatal_exec_error("installation problem, cannot exec `%s'", "as"),
              testing::ExitedWithCode(1),
              "^marl: installation problem, cannot exec `as': No such file or directory\n$");
  // A program name far longer than any fixed buffer is formatted whole.
  std::string long_name(5000, 'p');
  errno = EACCES;
  EXPECT_EXIT(fatal_exec_error("installation problem, cannot exec `%s'", long_name.c_str()),
              testing::ExitedWithCode(1), long_name + "': Permission denied\n$");
  errno = EISDIR;
  EXPECT_EXIT(fatal_with_errno("specs"), testing::ExitedWithCode(1),
              "^marl: specs: Is a directory\n$");
  driver_set_cxx_module_name(true);
  EXPECT_STREQ(driver_module_name(), "wox++");
  driver_set_cxx_module_name(false);
  EXPECT_STREQ(driver_module_name(), "marl");
}

TEST(DriverMessages, StringJoiningAndCopies)
{
  char *joined = concat_strings("sh-hms", "/", "brindle-1.1a", "/", "", nullptr);
  EXPECT_STREQ(joined, "sh-hms/brindle-1.1a/");
  std::free(joined);
  char *none = concat_strings("", nullptr);
  EXPECT_STREQ(none, "");
  std::free(none);
  char *part = copy_string_n("include-prefix", 7);
  EXPECT_STREQ(part, "include");
  std::free(part);
  void *grown = driver_realloc(nullptr, 3);
  grown = driver_realloc(grown, 3000);
  std::free(grown);
}
