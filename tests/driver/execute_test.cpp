// Running commands: how exit statuses and signals are judged, programs that cannot be
// started, the -v echo, and pipelines on the host.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver/execute.h"
#include "driver/prefix.h"
#include "driver/state.h"
#include "driver/test_hooks.h"
#include "driver_test_util.h"
#include "recording_layer.h"

using namespace marl;

namespace {
class Execute : public testing::Test {
protected:
  scratch_dir tmp;
  void SetUp () override
  {
    driver_reset_for_test();
    recorded() = recording{};
  }
  void TearDown () override { driver_reset_for_test(); }
  // Runs "words" as the argument buffer would hold them.
  static int run (std::vector<std::string> words)
  {
    static std::vector<std::string> storage;
    storage = words;
    std::vector<char *> buffer;
    for (std::string &w : storage)
      buffer.push_back(w.data());
    buffer.push_back(nullptr);
    return execute(buffer.data(), static_cast<int>(words.size()));
  }
};
}

TEST_F(Execute, ExitStatusesAreJudgedAndCounted)
{
  set_process_layer(&recording_layer);
  struct { int status; int expected; } cases[] = {
    { 0, 0 },
    { 1 << 8, -1 },           // exit status 1: the input fails, the run goes on
    { 0x7f | (5 << 8), 0 },   // a stopped program counts as success
  };
  for (auto &c : cases) {
    recorded() = recording{};
    recorded().statuses = { c.status };
    EXPECT_EQ(run({ "as", "-o", "x.o", "y.s" }), c.expected) << c.status;
  }
  EXPECT_EQ(driver.execution_count, 3);
  // Programs not found along the exec prefixes are looked up along $PATH.
  EXPECT_TRUE(recorded().searched[0]);
}

TEST_F(Execute, AProgramKilledByASignalIsFatal)
{
  set_process_layer(&recording_layer);
  recorded().statuses = { SIGSEGV };
  EXPECT_EXIT(run({ "as", "y.s" }), testing::ExitedWithCode(1),
              "^marl: Internal compiler error: program as got fatal signal 11\n$");
}

TEST_F(Execute, AProgramThatCannotBeStartedIsAnInstallationProblem)
{
  scoped_env path("PATH", tmp.path.c_str());   // nothing can be found along it
  EXPECT_EXIT(run({ "as", "-o", "x.o", "y.s" }), testing::ExitedWithCode(1),
              "^marl: installation problem, cannot exec `as': No such file or directory\n$");
}

TEST_F(Execute, VerboseEchoesEveryCommandWithTheFoundPath)
{
  set_process_layer(&recording_layer);
  std::string as = tmp.file("as", "");
  chmod(as.c_str(), 0755);
  insert_prefix(&exec_prefixes, (tmp.path + "/").c_str(), nullptr, false, 0, nullptr);
  driver.verbose = 1;
  testing::internal::CaptureStderr();
  run({ "as", "-o", "x.o", "y.s" });
  run({ "tox1", "a.i", "|", "as", "-" });
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " " + as + " -o x.o y.s\n tox1 a.i | " + as + " -\n");
  EXPECT_EQ(recorded().commands[0][0], as);
  EXPECT_FALSE(recorded().searched[0]);
  ASSERT_EQ(recorded().commands.size(), 3u);
  EXPECT_TRUE(recorded().searched[1]);
}

TEST_F(Execute, EmptyCommandsAroundPipeWordsAreLeftOut)
{
  set_process_layer(&recording_layer);
  EXPECT_EQ(run({ "|", "as", "x.s", "|", "|", "ld", "x.o" }), 0);
  ASSERT_EQ(recorded().commands.size(), 2u);
  EXPECT_EQ(joined(recorded().commands[0]), "as x.s");
  EXPECT_EQ(joined(recorded().commands[1]), "ld x.o");
  EXPECT_EQ(run({ "|" }), 0);
  EXPECT_EQ(recorded().commands.size(), 2u);
}

TEST_F(Execute, HostPipelinesConnectTheCommands)
{
  std::string out = tmp.path + "/out";
  scoped_env path("PATH", "/bin:/usr/bin");
  // printf writes, tr reads it; only the basic utilities of the host are used here.
  EXPECT_EQ(run({ "printf", "abc", "|", "sh", "-c", "tr a-c A-C > " + out }), 0);
  EXPECT_EQ(read_file(out), "ABC");
  EXPECT_EQ(run({ "sh", "-c", "exit 3" }), -1);
}
