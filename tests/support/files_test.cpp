// Text mode (CR LF read as LF) and replacing whole files: kinds of file, modes, links,
// failures.  Device nodes are made in the test's own folder (as root, else skipped);
// the machine's own /dev nodes are never replaced.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"

namespace fs = std::filesystem;

// ---- Text mode ------------------------------------------------------------------------

TEST(TextMode, OnlyACrRightBeforeALfIsDropped)
{
  struct { std::string in, out; } cases[] = {
    { "a\r\nb\r\n", "a\nb\n" },
    { "\r\r\n", "\r\n" },               // the first CR stands before a CR
    { "a\rb", "a\rb" },                 // a lone CR is a character of the line
    { "end\r", "end\r" },               // no LF after it: kept
    { "\n\r\n\r", "\n\n\r" },
    { "", "" },
  };
  for (const auto &c : cases) {
    std::string text = c.in;
    text_mode_squeeze(text);
    EXPECT_EQ(text, c.out) << "input \"" << c.in << "\"";

    // The stream readers give the same characters.
    FILE *stream = fmemopen(const_cast<char *>(c.in.data()), c.in.size(), "r");
    ASSERT_NE(stream, nullptr);
    std::string read;
    for (int ch; !c.in.empty() && (ch = text_mode_getc(stream)) != EOF;)
      read += static_cast<char>(ch);
    std::fclose(stream);
    EXPECT_EQ(read, c.out) << "text_mode_getc on \"" << c.in << "\"";
  }
}

TEST(TextMode, FgetsKeepsAPairSplitByTheBufferTogether)
{
  std::string text = "abc\r\nxy\rz\r\nlast";
  FILE *stream = fmemopen(text.data(), text.size(), "r");
  ASSERT_NE(stream, nullptr);
  char buffer[4];                       // three characters a piece
  std::vector<std::string> pieces;
  while (text_mode_fgets(buffer, sizeof buffer, stream))
    pieces.emplace_back(buffer);
  std::fclose(stream);
  EXPECT_EQ(pieces, (std::vector<std::string>{ "abc", "\n", "xy\r", "z\n", "las", "t" }));

  std::string line = "echo hi\r";
  text_mode_end_line(line);
  EXPECT_EQ(line, "echo hi");
  text_mode_end_line(line);
  EXPECT_EQ(line, "echo hi") << "only a CR is taken off";
}

// ---- Replacing a whole file -------------------------------------------------------------

class FileReplacement : public testing::Test {
 protected:
  void SetUp () override
  {
    char pattern[] = "/tmp/vorn_files_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown () override { fs::remove_all(dir_); }

  std::string path (const std::string &name) const { return dir_ + "/" + name; }

  static void spit (const std::string &file, const std::string &text)
  {
    std::ofstream(file, std::ios::binary) << text;
  }
  static std::string slurp (const std::string &file)
  {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static mode_t mode_of (const std::string &file)
  {
    struct stat status;
    return stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }
  // The names in the test's folder (so that a temporary file left behind shows).
  std::vector<std::string> names () const
  {
    std::vector<std::string> out;
    list_folder(dir_, "", out);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Links are listed, never followed (some of them loop).
  static void list_folder (const std::string &folder, const std::string &prefix,
                           std::vector<std::string> &out)
  {
    for (const auto &entry : fs::directory_iterator(folder)) {
      std::string name = prefix + entry.path().filename().string();
      out.push_back(name);
      if (fs::is_directory(fs::symlink_status(entry.path())))
        list_folder(entry.path().string(), name + "/", out);
    }
  }
  static int replace (const std::string &file, const std::string &text)
  {
    return file_replace_contents(file.c_str(), text.data(), text.size());
  }

  std::string dir_;
};

TEST_F(FileReplacement, ARegularFileKeepsItsModeAndAMissingOneFollowsTheUmask)
{
  spit(path("secret"), "old\n");
  chmod(path("secret").c_str(), 0600);
  spit(path("script"), "old\n");
  chmod(path("script").c_str(), 0751);
  EXPECT_EQ(replace(path("secret"), "new\n"), 0);
  EXPECT_EQ(replace(path("script"), "#!\n"), 0);
  mode_t saved = umask(027);
  EXPECT_EQ(replace(path("fresh"), "made\n"), 0);
  umask(saved);

  EXPECT_EQ(slurp(path("secret")), "new\n");
  EXPECT_EQ(mode_of(path("secret")), 0600u) << "a history of typed secrets stays private";
  EXPECT_EQ(mode_of(path("script")), 0751u);
  EXPECT_EQ(slurp(path("fresh")), "made\n");
  EXPECT_EQ(mode_of(path("fresh")), 0640u);
  EXPECT_EQ(names(), (std::vector<std::string>{ "fresh", "script", "secret" }));
}

TEST_F(FileReplacement, LinksAreFollowedAndStayLinks)
{
  fs::create_directory(path("sub"));
  spit(path("real"), "old\n");
  spit(path("sub/inner"), "old\n");
  struct { const char *link, *points_to, *target; } cases[] = {
    { "relative", "real", "real" },
    { "sub/up", "../real", "real" },                 // relative to the link's own folder
    { "sub/down", "inner", "sub/inner" },
    { "absolute", nullptr, "real" },                 // points at dir_/real
    { "chain", "relative", "real" },                 // a link to a link
    { "dangling", "made-through-link", "made-through-link" },
  };
  for (const auto &c : cases) {
    std::string points_to = c.points_to ? c.points_to : path("real");
    ASSERT_EQ(symlink(points_to.c_str(), path(c.link).c_str()), 0);
    std::string text = std::string("through ") + c.link + "\n";
    EXPECT_EQ(replace(path(c.link), text), 0) << c.link;
    EXPECT_TRUE(fs::is_symlink(path(c.link))) << c.link << " is still a link";
    EXPECT_EQ(fs::read_symlink(path(c.link)).string(), points_to) << c.link;
    EXPECT_EQ(slurp(path(c.target)), text) << c.link << " replaced its target";
    EXPECT_FALSE(fs::is_symlink(path(c.target))) << c.target;
  }
}

TEST_F(FileReplacement, AFifoIsWrittenInPlace)
{
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = slurp(path("pipe")); });
  int error = replace(path("pipe"), "down the pipe\n");
  reader.join();
  EXPECT_EQ(error, 0);
  EXPECT_EQ(received, "down the pipe\n");
  EXPECT_TRUE(fs::is_fifo(path("pipe")));
  EXPECT_EQ(names(), (std::vector<std::string>{ "pipe" }));
}

TEST_F(FileReplacement, ADeviceNodeStaysADeviceAndAFullOneFails)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "making device nodes needs root";
  // The null and full devices' numbers, as nodes of the test's own folder.
  ASSERT_EQ(mknod(path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_EQ(mknod(path("full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  EXPECT_EQ(replace(path("null"), "gone\n"), 0);
  EXPECT_EQ(replace(path("full"), "no room\n"), ENOSPC);

  // The same through a stream: the failure is the write's own error, not a guess.
  file_replacement r;
  ASSERT_EQ(file_replace_begin(path("full").c_str(), &r), 0);
  EXPECT_TRUE(r.in_place);
  std::fprintf(file_replace_stream(&r), "%s\n", "no room");
  EXPECT_EQ(file_replace_finish(&r), ENOSPC);

  for (const char *name : { "null", "full" }) {
    struct stat status;
    ASSERT_EQ(lstat(path(name).c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode)) << name << " is still a device";
  }
  EXPECT_EQ(names(), (std::vector<std::string>{ "full", "null" }));
}

// Makes every write past "limit" bytes of a file fail (EFBIG), as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit (rlim_t limit)
  {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct rlimit small = saved_;
    small.rlim_cur = limit;
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit ()
  {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }

 private:
  struct rlimit saved_;
  sighandler_t old_handler_;
};

TEST_F(FileReplacement, AFailedWriteLeavesTheOldFileWhole)
{
  spit(path("kept"), "precious\n");
  std::string big(10000, 'x');
  int direct, streamed;
  {
    FileSizeLimit limit(64);
    direct = replace(path("kept"), big);
    file_replacement r;
    ASSERT_EQ(file_replace_begin(path("kept").c_str(), &r), 0);
    FILE *stream = file_replace_stream(&r);
    for (int i = 0; i < 100; i++)
      std::fprintf(stream, "%s\n", big.c_str());
    streamed = file_replace_finish(&r);
  }
  EXPECT_EQ(direct, EFBIG);
  EXPECT_EQ(streamed, EFBIG);
  EXPECT_EQ(slurp(path("kept")), "precious\n");
  EXPECT_EQ(names(), (std::vector<std::string>{ "kept" })) << "no new file is left behind";

  // Given up on purpose: the same.
  file_replacement r;
  ASSERT_EQ(file_replace_begin(path("kept").c_str(), &r), 0);
  file_replace_write(&r, "half", 4);
  file_replace_abandon(&r);
  EXPECT_EQ(slurp(path("kept")), "precious\n");
  EXPECT_EQ(names(), (std::vector<std::string>{ "kept" }));
}

TEST_F(FileReplacement, WhatCannotBeReplacedIsReported)
{
  fs::create_directory(path("folder"));
  ASSERT_EQ(symlink("loop-b", path("loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", path("loop-b").c_str()), 0);
  struct { const char *name; int error; } cases[] = {
    { "no/such/folder/file", ENOENT },
    { "folder", EISDIR },
    { "loop-a", ELOOP },
  };
  for (const auto &c : cases)
    EXPECT_EQ(replace(path(c.name), "x"), c.error) << c.name;
  EXPECT_EQ(names(), (std::vector<std::string>{ "folder", "loop-a", "loop-b" }));
}

// A file its owner made read-only is not replaced behind their back, though the folder
// would allow the rename.  Root may write anything, so the check runs as another user.
TEST_F(FileReplacement, AReadOnlyFileIsNotReplaced)
{
  spit(path("locked"), "keep\n");
  chmod(path("locked").c_str(), 0444);
  chmod(dir_.c_str(), 0777);
  if (geteuid() != 0) {
    EXPECT_EQ(replace(path("locked"), "x"), EACCES);
  } else {
    const uid_t nobody = 65534;
    ASSERT_EQ(chown(path("locked").c_str(), nobody, nobody), 0);
    pid_t child = fork();
    if (child == 0) {
      if (setgid(nobody) != 0 || setuid(nobody) != 0)
        _exit(2);
      _exit(replace(path("locked"), "x") == EACCES ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(slurp(path("locked")), "keep\n");
  EXPECT_EQ(names(), (std::vector<std::string>{ "locked" }));
}
