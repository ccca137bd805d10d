// End-to-end runs of the built marl and wox++.  Every sub-program is the fake tool,
// installed under each name in a scratch folder; PATH holds only that folder, so no
// compiler, assembler or linker of the host can ever run.
#include <gtest/gtest.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "driver_test_util.h"


namespace {
// Runs the real driver programs as child processes over a folder of fake tools and judges them by
// exit status, both output streams, the tools' log and the files left behind. SetUp builds the
// tools, temporary and work folders; a test then adjusts files and the env map before calling
// marl() or woxxx(), which go through run(). commands() and log() read what the fake tools
// recorded, and temporaries() shows what was not cleaned up. The log grows over all runs of one
// test, so later runs are found at higher indexes unless the test deletes it.
struct run_result {
  int status = -1;                // exit status, or -1 when killed
  int signal = 0;                 // the killing signal
  std::string out, err;
};

class DriverRun : public testing::Test {
protected:
  scratch_dir root;
  std::string tools, tmp, work;
  // This map is the child's whole environment; nothing is inherited from the test process. Changes
  // stay in force for later runs of the same test.
  std::map<std::string, std::string> env;
  bool merge_streams = false;     // the error stream goes to the output file as well
  const char *stdout_device = nullptr;   // standard output goes there ("/dev/full") instead

  void SetUp () override
  {
    tools = root.sub("tools");
    tmp = root.sub("tmp");
    work = root.sub("work");
    // One program stands behind all nine names. DRIVER_FAKE_TOOL has to be an absolute path, since
    // a relative link target would be looked up from the tools folder.
    for (const char *name : { "cpp", "tox1", "tox1plus", "tox1obj", "ftox", "ratfor", "as", "reap2", "ld" })
      symlink(DRIVER_FAKE_TOOL, (tools + "/" + name).c_str());
    root.file("tools/crt0.o", "start file\n");
    env = { { "PATH", tools }, { "TMPDIR", tmp }, { "FAKE_TOOL_LOG", root.path + "/log" },
            { "HOME", root.path } };
    root.file("work/a.c", "int a;\n");
    root.file("work/b.c", "int b;\n");
  }

  std::string b_option () const { return "-B" + tools + "/"; }

  // Runs "program" with "args" in the work folder and the test's environment only.
  run_result run (const char *program, std::vector<std::string> args)
  {
    std::string out_path = root.path + "/stdout", err_path = root.path + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
      // The child leaves through _exit, so it neither flushes the test program's buffers nor runs
      // its exit handlers. Status 120 means the work folder could not be entered, 121 that the
      // driver could not be executed.
      if (chdir(work.c_str()) != 0)
        _exit(120);
      int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, 0);
      dup2(stdout_device ? open(stdout_device, O_WRONLY) : out, 1);
      // Duplicating the same descriptor gives both streams one file offset, so merged text lands
      // in the order it was written. Opening the file twice would let the streams overwrite each
      // other.
      dup2(merge_streams ? out : err, 2);
      // All strings are in place before any pointer into them is taken; a later push_back could
      // move them and leave envp dangling.
      std::vector<std::string> env_words;
      for (auto &[name, value] : env)
        env_words.push_back(name + "=" + value);
      std::vector<char *> envp, argv{ const_cast<char *>(program) };
      for (std::string &w : env_words)
        envp.push_back(w.data());
      envp.push_back(nullptr);
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      // The child has already changed folder, so the driver's path must be absolute as well.
      execve(program, argv.data(), envp.data());
      _exit(121);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    run_result r;
    if (WIFEXITED(status))
      r.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      r.signal = WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
  }
  run_result marl (std::vector<std::string> args) { return run(DRIVER_MARL, args); }
  run_result woxxx (std::vector<std::string> args) { return run(DRIVER_WOXXX, args); }

  // The fake tools' log, one command per line without the environment part.
  std::vector<std::string> commands () const
  {
    std::vector<std::string> lines;
    std::string text = read_file(root.path + "/log");
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      // Cuts the line where the logged environment begins. A line without that mark is kept whole,
      // because find then returns npos.
      lines.push_back(line.substr(0, line.find(" | REAP_MARL")));
      start = end + 1;
    }
    return lines;
  }
  std::string log () const { return read_file(root.path + "/log"); }

  // The files left in the temporary folder.
  std::vector<std::string> temporaries () const
  {
    std::vector<std::string> names;
    if (DIR *d = opendir(tmp.c_str())) {
      while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
          names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }
  std::string t (const std::string &text) const
  {
    return std::regex_replace(text, std::regex("\\$T"), tools);
  }
};

// Matches a temporary file's path without its suffix: any folder, then "cc" and six letters or
// digits. The tests append "\\.i", "\\.s" or "\\.o".
const char *const TEMP = "[A-Za-z0-9/._-]*/cc[A-Za-z0-9]{6}";
}

TEST_F(DriverRun, NoInputFilesAndAmbiguousOptions)
{
  run_result alone = marl({});
  EXPECT_EQ(alone.status, 1);
  EXPECT_EQ(alone.err, "marl: No input files\n");
  run_result ambiguous = marl({ "--ver" });
  // An ambiguous option does not end the run; the driver goes on to notice that there is no input
  // either, so both messages appear.
  EXPECT_EQ(ambiguous.err, "marl: Ambiguous abbreviation --ver\nmarl: No input files\n");
  EXPECT_EQ(ambiguous.status, 1);
  // wox++ adds its libraries, yet a command line with nothing else still has no input.
  run_result cxx = woxxx({});
  EXPECT_EQ(cxx.err, "wox++: No input files\n");
  EXPECT_EQ(cxx.status, 1);
}

TEST_F(DriverRun, InformationRequests)
{
  // None of these requests needs an input file. -b and -V change the machine and version reported,
  // each multilib line is a folder, ";" and its options marked with "@", and a program that cannot
  // be found is printed back as it was asked for.
  struct { std::vector<std::string> args; const char *out; } cases[] = {
    { { "-dumpversion" }, "brindle-1.1a\n" },
    { { "--version" }, "brindle-1.1a\n" },
    { { "-dumpmachine" }, "sh-hms\n" },
    { { "-b", "m68k", "-dumpmachine" }, "m68k\n" },
    { { "-V", "brindle-2.91.57", "-dumpversion" }, "brindle-2.91.57\n" },
    { { "-print-multi-lib" }, ".;\nml;@ml\nm2;@m2\nm3e;@m3e\nml/m2;@ml@m2\nml/m3e;@ml@m3e\n" },
    { { "-print-multi-directory" }, ".\n" },
    { { "-ml", "-m2", "-print-multi-directory" }, "ml/m2\n" },
    { { "-print-prog-name=nosuch" }, "nosuch\n" },
  };
  for (auto &c : cases) {
    run_result r = marl(c.args);
    EXPECT_EQ(r.out, c.out) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
    EXPECT_EQ(r.status, 0) << c.args[0];
  }
  run_result prog = marl({ b_option(), "-print-prog-name=as" });
  EXPECT_EQ(prog.out, tools + "/as\n");
  run_result file = marl({ b_option(), "-print-file-name=crt0.o" });
  EXPECT_EQ(file.out, tools + "/crt0.o\n");
  run_result dirs = marl({ b_option(), "-print-search-dirs" });
  // Only the start is compared, as more folders follow the last colon. The -B folder is searched
  // first in its machine and version subfolder, then directly.
  std::string dirs_head = "install: /usr/local/lib/marl-lib/sh-hms/brindle-1.1a/\n"
                          "programs: " + tools + "/sh-hms/brindle-1.1a/:" + tools + "/:";
  EXPECT_EQ(dirs.out.substr(0, dirs_head.size()), dirs_head);
  run_result bad = marl({ "-V", "2", "a.c" });
  EXPECT_EQ(bad.err, "marl: invalid version number format\n");
  EXPECT_EQ(bad.status, 1);
  run_result specs = marl({ "-dumpspecs" });
  // The dump writes "*name:", the text and an empty line, the same layout as the specs files
  // written by the tests below.
  EXPECT_EQ(specs.out.substr(0, 38), "*asm:\n%{ml:-little} %{mrelax:-relax}\n\n");
}

// What the driver prints may be redirected to a file; output that never got there is an
// error, not a quiet success.  /dev/full is only written to, never replaced.
TEST_F(DriverRun, OutputThatCannotBeWrittenIsAnError)
{
  // Opening this device succeeds and writing to it fails with "No space left on device", so the
  // driver sees the error only if it checks its writes or the final flush.
  stdout_device = "/dev/full";
  for (const char *request : { "-dumpspecs", "-dumpversion", "-print-multi-lib", "--help",
                               "-print-search-dirs" }) {
    run_result r = marl({ request });
    EXPECT_EQ(r.err, "marl: error writing standard output: No space left on device\n") << request;
    EXPECT_EQ(r.status, 1) << request;
  }
  stdout_device = nullptr;
  EXPECT_EQ(marl({ "-dumpversion" }).status, 0);
}

TEST_F(DriverRun, CompilingACFileRunsTheThreeStepsAndLeavesNoTemporaries)
{
  run_result r = marl({ b_option(), "-c", "a.c" });
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> c = commands();
  ASSERT_EQ(c.size(), 3u);
  std::string temp = TEMP;
  EXPECT_TRUE(std::regex_match(c[0], std::regex(
      "cpp -lang-c -isystem " + tools + "/include -undef -D__KIVUC__=2 -D__KIVUC_MINOR__=91 "
      "-D__sh__ -D__sh__ -Acpu\\(sh\\) -Amachine\\(sh\\) -D__sh1__ a\\.c (" + temp + ")\\.i"))) << c[0];
  // The last word of a step is the file it writes. Taking it from the log proves that tox1 reads
  // the very file cpp wrote, and below that as reads the one from tox1.
  std::string i_file = c[0].substr(c[0].rfind(' ') + 1);
  EXPECT_TRUE(std::regex_match(c[1], std::regex("tox1 " + i_file + " -quiet -dumpbase a\\.c -o (" + temp + ")\\.s")))
      << c[1];
  std::string s_file = c[1].substr(c[1].rfind(' ') + 1);
  EXPECT_EQ(c[2], "as -o a.o " + s_file);
  EXPECT_EQ(read_file(work + "/a.o"), "output of as\n");
  EXPECT_TRUE(temporaries().empty());
  // Every sub-program sees the driver's name and switches in its environment.
  EXPECT_NE(log().find("REAP_MARL=" DRIVER_MARL " REAP_MARL_OPTIONS='" + b_option() + "' '-c'"), std::string::npos);
}

// REAP_MARL_OPTIONS quotes each switch and each of its arguments; a quote inside one is
// written as '\'' so that a shell reads the words back unchanged.
TEST_F(DriverRun, TheSwitchesReachTheSubProgramsQuoted)
{
  run_result r = marl({ b_option(), "-c", "-DX='y'", "-o", "it's.o", "a.c" });
  EXPECT_EQ(r.status, 0) << r.err;
  // Ending the match with COMPILER_PATH shows that the list stops after the -o argument: the input
  // a.c is not among the switches.
  EXPECT_NE(log().find(" REAP_MARL_OPTIONS='" + b_option() + "' '-c' '-DX='\\''y'\\''' '-o' 'it'\\''s.o' "
                       "COMPILER_PATH"),
            std::string::npos) << log();
}

// Specs files that name themselves end the run with a report instead of a crash.
TEST_F(DriverRun, SpecsThatNameThemselvesEndWithAReport)
{
  // %C inserts the cpp spec, which here contains %C again, so the expansion would never end by
  // itself. Status 33 with signal 0 means the driver stopped at its own limit rather than by
  // exhausting the stack.
  root.file("work/loop.specs", "*cpp:\n-DX %C\n\n");
  run_result r = marl({ b_option(), "-specs=loop.specs", "-c", "a.c" });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 33);
  EXPECT_TRUE(std::regex_match(r.err, std::regex("marl:[0-9]+: Internal compiler error in function do_spec_1\n"))) << r.err;
  // The C++ driver names itself as the module of its internal errors.
  r = woxxx({ b_option(), "-specs=loop.specs", "-c", "a.c" });
  EXPECT_EQ(r.status, 33);
  EXPECT_TRUE(std::regex_match(r.err, std::regex("wox\\+\\+:[0-9]+: Internal compiler error in function do_spec_1\n"))) << r.err;
  root.file("work/self.specs", "%include <self.specs>\n");
  r = marl({ b_option(), "-specs=self.specs", "-c", "a.c" });
  EXPECT_EQ(r.signal, 0);
  // A file that includes itself is reported as an ordinary fatal error with status 1, not as an
  // internal error with status 33.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "marl: specs %include of self.specs nested too deeply\n");
}

// A specs file that sets cross_compile to "0" (a native tool set) adds the standard
// start-file folder and /lib/ and /usr/lib/ after the others; the built-in cross value
// adds neither and ignores LIBRARY_PATH.
TEST_F(DriverRun, ANativeSpecsFileAddsTheSystemLibraryFolders)
{
  root.file("work/native.specs", "*cross_compile:\n0\n\n");
  const std::string tail = ":/usr/local/sh-hms/lib/:/usr/local/lib/sh-hms/brindle-1.1a/:/usr/local/lib/"
                           ":/lib/sh-hms/brindle-1.1a/:/lib/:/usr/lib/sh-hms/brindle-1.1a/:/usr/lib/\n";
  run_result native = marl({ "-specs=native.specs", "-print-search-dirs" });
  std::string libraries = native.out.substr(native.out.find("libraries: "));
  // Guards the subtraction below, which is unsigned and would wrap if the list were shorter than
  // the expected tail.
  ASSERT_GE(libraries.size(), tail.size()) << native.out;
  EXPECT_EQ(libraries.substr(libraries.size() - tail.size()), tail);
  env["LIBRARY_PATH"] = root.path + "/libs";
  run_result cross = marl({ "-print-search-dirs" });
  EXPECT_EQ(cross.out.find(":/lib/"), std::string::npos) << cross.out;
  EXPECT_EQ(cross.out.find("/libs"), std::string::npos) << cross.out;
}

TEST_F(DriverRun, LinkingPassesStartFilesLibrariesAndTheSearchPaths)
{
  run_result r = marl({ "-v", b_option(), "a.c", "-o", "prog" });
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> c = commands();
  ASSERT_EQ(c.size(), 4u);
  // The object file is a temporary one because the run goes on to link. libmarl stands on both
  // sides of libc, so a linker that reads archives once, in order, can also resolve what libc
  // needs from it.
  EXPECT_TRUE(std::regex_match(c[3], std::regex(
      "reap2 -o prog " + tools + "/crt0\\.o -L" + tools + " " + TEMP + "\\.o -lmarl -lc -lmarl"))) << c[3];
  // commands() drops the environment part, so the raw log is used, from the last "reap2" onwards.
  std::string link_line = log().substr(log().rfind("reap2"));
  EXPECT_NE(link_line.find("COMPILER_PATH=" + tools + "/sh-hms/brindle-1.1a/:" + tools + "/:"), std::string::npos);
  EXPECT_NE(link_line.find("LIBRARY_PATH=" + tools + "/sh-hms/brindle-1.1a/:" + tools + "/:"), std::string::npos);
  EXPECT_NE(r.err.find("marl version brindle-2.91.57 19980901 (brindle-1.1 release)\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n " + tools + "/reap2 -o prog "), std::string::npos);
  EXPECT_EQ(read_file(work + "/prog"), "output of reap2\n");
  EXPECT_TRUE(temporaries().empty());
  // Without reap2 along the prefixes the linker is ld.
  unlink((tools + "/reap2").c_str());
  run_result ld = marl({ b_option(), "a.c" });
  EXPECT_EQ(ld.status, 0) << ld.err;
  EXPECT_EQ(commands().back().substr(0, 3), "ld ");
}

TEST_F(DriverRun, ASpecsFileAddsToTheCppSpec)
{
  // The leading "+" appends to the built-in spec instead of replacing it, which is why -D__sh1__
  // is still there in front of -DFOO.
  root.file("work/my.specs", "*cpp:\n+ -DFOO\n\n");
  run_result r = marl({ b_option(), "-specs=my.specs", "-c", "a.c" });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(commands()[0].find(" -D__sh1__ -DFOO a.c "), std::string::npos) << commands()[0];
  root.file("work/bad.specs", "*cpp\n");
  run_result bad = marl({ b_option(), "-specs", "bad.specs", "-c", "a.c" });
  // "*cpp" is 4 characters long and the colon that should follow is absent, hence the position in
  // the message.
  EXPECT_EQ(bad.err, "marl: specs file malformed after 4 characters\n");
  EXPECT_EQ(bad.status, 1);
}

TEST_F(DriverRun, TheCxxDriverLinksTheCxxLibrariesAndCompilesCAsCxx)
{
  root.file("work/a.o", "object\n");
  run_result r = woxxx({ b_option(), "a.o" });
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> c = commands();
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], "reap2 " + tools + "/crt0.o -L" + tools + " a.o -lstdc++ -lm -lmarl -lc -lmarl");
  run_result cc = woxxx({ b_option(), "-c", "a.c" });
  EXPECT_EQ(cc.status, 0) << cc.err;
  c = commands();
  // The link of the first run is still c[0] in the log, so the compilation of a.c starts at c[1].
  EXPECT_EQ(c[1].substr(0, 14), "cpp -lang-c++ ");
  EXPECT_EQ(c[2].substr(0, 9), "tox1plus ");
}

TEST_F(DriverRun, AnInputWithoutItsCompilerIsReportedAndTheOthersStillCompile)
{
  root.file("work/x.ada", "procedure X;\n");
  // There is no -c here, so a link would be the fourth command if the Ada input had not failed.
  run_result r = marl({ b_option(), "x.ada", "a.c" });
  EXPECT_EQ(r.err, "marl: x.ada: Ada compiler not installed on this system\n");
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> c = commands();
  ASSERT_EQ(c.size(), 3u);                  // a.c compiled, no link
  EXPECT_EQ(c[2].substr(0, 3), "as ");
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(DriverRun, OutputWithCompileOnlyAndSeveralInputsIsRefused)
{
  run_result r = marl({ b_option(), "-c", "-o", "x.o", "a.c", "b.c" });
  EXPECT_EQ(r.err, "marl: cannot specify -o with -c or -S and multiple compilations\n");
  EXPECT_EQ(r.status, 1);
  // The refusal comes before any sub-program starts; read_file gives an empty string for a log
  // that was never created.
  EXPECT_EQ(log(), "");
}

TEST_F(DriverRun, AFailingCompilerFailsItsInputAndDeletesItsOutput)
{
  env["FAKE_FAIL"] = "as";
  // The old object makes the deletion visible: left in place after the failure, it could pass for
  // the result of this run.
  root.file("work/a.o", "old object\n");
  run_result r = marl({ b_option(), "-c", "a.c" });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "fake as: told to fail\n");
  EXPECT_FALSE(file_exists(work + "/a.o"));   // %w output deleted on failure
  EXPECT_TRUE(temporaries().empty());
  // One input failing: the other is still compiled, no link, the failed one's output goes.
  env.erase("FAKE_FAIL");
  // This fails a command by a word in it rather than by tool name, so as fails for a.c and
  // succeeds for b.c within one run.
  env["FAKE_FAIL_ON"] = "a.o";
  root.file("work/a.o", "old object\n");
  run_result one = marl({ b_option(), "-c", "a.c", "b.c" });
  EXPECT_EQ(one.status, 1);
  EXPECT_FALSE(file_exists(work + "/a.o"));
  EXPECT_EQ(read_file(work + "/b.o"), "output of as\n");
  env.erase("FAKE_FAIL_ON");
  // Starts the log afresh, so that the count of 4 below covers the next run alone.
  unlink((root.path + "/log").c_str());
  env["FAKE_FAIL"] = "tox1";
  run_result two = marl({ b_option(), "a.c", "b.c" });
  EXPECT_EQ(two.status, 1);
  std::vector<std::string> c = commands();
  // a.c cpp, tox1; b.c cpp, tox1; no link.
  ASSERT_EQ(c.size(), 4u);
  EXPECT_NE(c.back().find("-dumpbase b.c"), std::string::npos);
}

TEST_F(DriverRun, ASubProgramKilledByASignalIsReportedAndTheTemporariesDeleted)
{
  // The value is the tool's name and a signal number. The signal ends only the tool; the driver
  // survives, reports it and exits with status 1.
  env["FAKE_SIGNAL"] = "tox1:11";
  run_result r = marl({ b_option(), "-c", "a.c" });
  EXPECT_EQ(r.err, "marl: Internal compiler error: program tox1 got fatal signal 11\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(DriverRun, AFatalSignalToTheDriverDeletesTheTemporariesAndEndsByIt)
{
  env["FAKE_KILL_PARENT"] = "tox1:15";
  run_result r = marl({ b_option(), "-c", "a.c" });
  // The driver must clean up and then die by the same signal, so that its caller can see why it
  // ended; a plain exit would leave this field 0.
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(DriverRun, AProgramFoundNowhereIsAnInstallationProblem)
{
  // Removing this one link is enough, because the -B option and PATH both lead to the same folder.
  unlink((tools + "/as").c_str());
  run_result r = marl({ b_option(), "-c", "a.c" });
  EXPECT_EQ(r.err, "marl: installation problem, cannot exec `as': No such file or directory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(DriverRun, MessagesThatDoNotStopTheRun)
{
  root.file("work/x.o", "object\n");
  run_result unused = marl({ b_option(), "-c", "x.o" });
  EXPECT_EQ(unused.err, "marl: x.o: linker input file unused since linking not done\n");
  EXPECT_EQ(unused.status, 0);
  run_result missing = marl({ b_option(), "-c", "nofile.c", "a.c" });
  EXPECT_EQ(missing.err, "marl: nofile.c: No such file or directory\n");
  EXPECT_EQ(missing.status, 1);
  // The run before this one compiled nothing, so a.o can only come from here: the missing file
  // costs the status but not the other input.
  EXPECT_TRUE(file_exists(work + "/a.o"));
  run_result late = marl({ b_option(), "-c", "a.c", "-x", "c" });
  EXPECT_EQ(late.err, "marl: Warning: `-x c' after last input file has no effect\n");
  EXPECT_EQ(late.status, 0);
  run_result odd = marl({ b_option(), "-c", "-zzz", "a.c" });
  EXPECT_EQ(odd.err, "marl: unrecognized option `-zzz'\n");
  EXPECT_EQ(odd.status, 0);
  run_result unused_b = marl({ b_option(), "-B" + root.path + "/nothing/", "-c", "a.c" });
  EXPECT_EQ(unused_b.status, 0);
  EXPECT_EQ(unused_b.err, "");   // one -B flag is shared: used by the tools folder
}

TEST_F(DriverRun, TheEnvironmentNamesWhereTheProgramsAre)
{
  env["COMPILER_PATH"] = tools;
  env["LIBRARY_PATH"] = "/ignored-with-cross-compile";
  run_result r = marl({ "-c", "a.c" });
  EXPECT_EQ(r.status, 0) << r.err;
  // The folder given in COMPILER_PATH also supplies an include folder for cpp, without any -B.
  EXPECT_NE(commands()[0].find(" -isystem " + tools + "/include "), std::string::npos) << commands()[0];
  env.erase("COMPILER_PATH");
  env["MARL_EXEC_PREFIX"] = tools + "/";
  run_result e = marl({ "a.c", "-Wl,-Map,out.map" });
  EXPECT_EQ(e.status, 0) << e.err;
  std::vector<std::string> c = commands();
  // Three commands come from the first run and four from the second, so c[3] is the second run's
  // cpp and c[6] its link.
  ASSERT_EQ(c.size(), 3u + 4u);
  EXPECT_NE(c[3].find(" -iprefix " + tools + "/sh-hms/brindle-1.1a/ "), std::string::npos) << c[3];
  EXPECT_NE(c[6].find(".o -Map out.map -lmarl"), std::string::npos) << c[6];
  std::string link_line = log().substr(log().rfind("reap2"));
  // LIBRARY_PATH is still set for this run, yet it must not reach the linker while the built-in
  // cross_compile value is in force.
  EXPECT_EQ(link_line.find("/ignored-with-cross-compile"), std::string::npos);
  EXPECT_NE(link_line.find("LIBRARY_PATH=" + tools + "/sh-hms/brindle-1.1a/:" + tools + "/:"), std::string::npos);
}

TEST_F(DriverRun, ABFolderThatNeverSuppliesAFileIsReportedOnce)
{
  std::string empty = root.sub("empty") + "/";
  run_result r = marl({ "-B" + empty, "-c", "a.c" });   // the tools come from PATH
  EXPECT_EQ(r.status, 0);
  // Comparing the whole error stream proves that the message appears once. It is only a remark,
  // since PATH supplies the tools and the status stays 0.
  EXPECT_EQ(r.err, "marl: file path prefix `" + empty + "' never used\n");
}

TEST_F(DriverRun, StandardPrefixesNeverUsedAreReportedAfterBOrV)
{
  run_result r = marl({ b_option(), "-b", "m68k", "-c", "a.c" });
  EXPECT_EQ(r.status, 0);
  // -b m68k takes the place of sh-hms in the standard folder's path. The tools come from the -B
  // folder, so that standard folder is never used.
  EXPECT_EQ(r.err, "marl: file path prefix `/usr/local/lib/marl-lib/m68k/brindle-1.1a/' never used\n");
}

TEST_F(DriverRun, HelpVersionAndTheDummyInput)
{
  run_result help = marl({ "--help" });
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 38), "Usage: marl [options] file...\nOptions:");
  EXPECT_NE(help.out.find("invoked by marl.  In order"), std::string::npos);
  EXPECT_NE(help.out.find("\nReport bugs to "), std::string::npos);
  EXPECT_NE(help.out.find("(Use '-v --help'"), std::string::npos);
  run_result version = woxxx({ "-v" });
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "Using builtin specs.\nmarl version brindle-2.91.57 19980901 (brindle-1.1 release)\n");
  run_result both = marl({ b_option(), "-v", "--help" });
  EXPECT_EQ(both.out.find("(Use '-v --help'"), std::string::npos);
  EXPECT_NE(both.out.find("Please see the file BUGS"), std::string::npos);
  std::vector<std::string> c = commands();
  // Plain --help and a lone -v start no sub-program, so c[0] is already the cpp of the run with
  // both options, working on the dummy input.
  ASSERT_GE(c.size(), 3u);
  EXPECT_NE(c[0].find("--help"), std::string::npos);   // cpp got --help through %Z
  EXPECT_NE(c[1].find("-dumpbase help-dummy.c"), std::string::npos);
  EXPECT_NE(c[1].find(" --help "), std::string::npos);
  // Into one file (as "2>&1" would), the help text comes before the echoed commands.
  merge_streams = true;
  run_result merged = marl({ b_option(), "-v", "--help" });
  std::size_t usage = merged.out.find("Usage: marl"), echo = merged.out.find(" " + tools + "/cpp ");
  // Checked first because a missing echo gives npos, which would satisfy the comparison below.
  // Standard output to a file is buffered, so the order holds only if the help text is flushed
  // before the first command is echoed.
  ASSERT_NE(echo, std::string::npos) << merged.out;
  EXPECT_LT(usage, echo) << merged.out;
}

TEST_F(DriverRun, SaveTempsKeepsTheIntermediateFilesInTheWorkFolder)
{
  run_result r = marl({ b_option(), "-save-temps", "-c", "a.c" });
  EXPECT_EQ(r.status, 0) << r.err;
  // The kept files take the input's name and land in the folder the driver runs in, not in TMPDIR.
  EXPECT_EQ(read_file(work + "/a.i"), "output of cpp\n");
  EXPECT_EQ(read_file(work + "/a.s"), "output of tox1\n");
  EXPECT_TRUE(temporaries().empty());
}

TEST_F(DriverRun, PipeRunsTheStepsAsOnePipeline)
{
  run_result r = marl({ b_option(), "-pipe", "-c", "a.c" });
  EXPECT_EQ(r.status, 0) << r.err;
  // The three run at once, so their log lines come in any order.
  std::vector<std::string> c = commands();
  // Sorting makes the order fixed: "as", "cpp", "tox1". No command names an intermediate file: cpp
  // ends with its input, tox1 writes to "-" and as has no input name.
  std::sort(c.begin(), c.end());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "as -o a.o");
  EXPECT_EQ(c[1].substr(0, 12), "cpp -lang-c ");
  EXPECT_EQ(c[1].substr(c[1].size() - 4), " a.c");
  EXPECT_EQ(c[2], "tox1 -quiet -dumpbase a.c -o -");
  EXPECT_TRUE(file_exists(work + "/a.o"));
}

TEST_F(DriverRun, AFileNamedPipeInTheWorkFolderSurvivesACxxCompilation)
{
  root.file("work/a.cc", "int a;\n");
  // "|" is a legal file name. The contents are compared, not just the presence, so that
  // overwriting the file fails the test as surely as deleting it.
  root.file("work/|", "precious\n");
  run_result r = woxxx({ b_option(), "-c", "a.cc" });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_file(work + "/|"), "precious\n");
}
