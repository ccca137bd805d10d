// tests/sim/link_run_test.cpp: programs linked by the object-file library's linker (through
// zibtool link) run on the simulator to their exit codes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "sim/sim_harness.h"
#include "zib/zib.h"
#include "zib/zibtool.h"

namespace {

// Joins a bare file name to VORN_FIXTURE_DIR, a string set at build time, so the tests do not
// depend on the working directory.
std::string fixture (const std::string &name) { return std::string(VORN_FIXTURE_DIR) + "/" + name; }

// Owns a directory for one test's linked files; the destructor removes it with its contents, also
// when a failed ASSERT leaves the test early.
struct scratch_dir {
  std::string path;
  scratch_dir ()
  {
    char pattern[] = "/tmp/link_run_test.XXXXXX";
    path = mkdtemp(pattern) ? pattern : "/tmp";
  }
  ~scratch_dir () { std::filesystem::remove_all(path); }
};

// Runs "zibtool link -o OUT -b FORMAT OPTIONS... INPUTS..."; the callback lines in "*out".
int link (const std::string &out, const std::string &format,
          const std::vector<std::string> &inputs, const std::vector<std::string> &options,
          std::string *lines)
{
  // Options go before the inputs, and the inputs keep the caller's order.
  std::vector<std::string> args { "zibtool", "link", "-o", out, "-b", format };
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), inputs.begin(), inputs.end());
  // These pointers refer into the strings of "args", so "args" must stay unchanged until
  // zibtool_run returns.
  std::vector<const char *> argv;
  for (const std::string &a : args)
    argv.push_back(a.c_str());
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  // Normal and error output share one stream, so "*lines" holds both in the order written.
  int status = zibtool_run(int(argv.size()), argv.data(), stream, stream);
  // The close must come before "text" and "length" are read: open_memstream brings them up to date
  // only on a flush or close. The buffer then belongs to the caller, hence the free below.
  fclose(stream);
  *lines = std::string(text, length);
  free(text);
  return status;
}

// Loads the file into the simulator and runs it: the exit code, or -1 when it stops
// otherwise.
int run (const std::string &path, bool little)
{
  sim_harness h;
  h.open(little);
  // A failed load also gives -1, so a caller cannot tell it from a program that stopped without
  // exiting.
  if (shsim_load(1, path.c_str(), nullptr) != 1)
    return -1;
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  if (!file || !zib_identify_format(file, zib_kind_object))
    return -1;
  shsim_create_program(1, file);
  zib_close_file(file);
  h.run();
  int reason = 0, value = 0;
  shsim_stop_cause(1, &reason, &value);
  // "value" counts as an exit code only for this stop reason; after any other stop it is ignored.
  return reason == SHSIM_REASON_EXITED ? value : -1;
}

class LinkedPrograms : public ::testing::TestWithParam<bool> {};

TEST_P(LinkedPrograms, TheThreePartProgramRunsToItsExitCode)
{
  // One flag picks the fixtures, the COFF format and the simulator's byte order, which must agree:
  // true gives link_main-le.o, coff-shl and a little-endian run.
  bool little = GetParam();
  std::string e = little ? "le" : "be";
  scratch_dir dir;
  struct link_case {
    const char *what, *format;
    std::vector<std::string> inputs, options;
    int exit_code;
  };
  const std::vector<std::string> parts = { fixture("link_runtime-" + e + ".o"),
                                           fixture("link_main-" + e + ".o"),
                                           fixture("link_helpers-" + e + ".o") };
  const char *coff = little ? "coff-shl" : "coff-sh";
  const link_case cases[] = {
    { "S-records", "srec", parts, {}, 39 },
    { "the helpers from their archive", "srec",
      { parts[0], parts[1], fixture("libhelpers-" + e + ".a") }, {}, 39 },
    { "Intel hex", "ihex", parts, {}, 39 },
    { "SH COFF", coff, parts, {}, 39 },
    { "SH COFF, relaxed", coff, parts, { "--relax" }, 39 },
    { "S-records, relaxed", "srec", parts, { "--relax" }, 39 },
    { "SH COFF, helpers from the archive", coff,
      { parts[0], parts[1], fixture("libhelpers-" + e + ".a") }, {}, 39 },
    { "wrapped calls", "srec", { parts[0], parts[1], parts[2], fixture("link_wrap-" + e + ".o") },
      { "--wrap", "twice" }, 40 },
  };
  for (const link_case &c : cases) {
    SCOPED_TRACE(c.what);
    // Cases with the same format reuse one path, such as program.srec. The ASSERT on the link
    // status ends the test before a file left by an earlier case could be run.
    std::string out = dir.path + "/program." + c.format, lines;
    ASSERT_EQ(link(out, c.format, c.inputs, c.options, &lines), 0) << lines;
    EXPECT_EQ(run(out, little), c.exit_code) << sim_harness::printed;
  }
}

TEST_P(LinkedPrograms, ARelocatableLinkThenAFinalLinkRunsTheSame)
{
  bool little = GetParam();
  std::string e = little ? "le" : "be";
  const char *coff = little ? "coff-shl" : "coff-sh";
  scratch_dir dir;
  std::string partial = dir.path + "/partial.o", program = dir.path + "/program.coff", lines;
  // The helpers are left out here; -r keeps the output relocatable, so the second link can still
  // add them.
  ASSERT_EQ(link(partial, coff, { fixture("link_runtime-" + e + ".o"), fixture("link_main-" + e + ".o") },
                 { "-r" }, &lines), 0) << lines;
  ASSERT_EQ(link(program, coff, { partial, fixture("link_helpers-" + e + ".o") }, {}, &lines), 0)
    << lines;
  EXPECT_EQ(run(program, little), 39) << sim_harness::printed;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, LinkedPrograms, ::testing::Values(false, true),
                         [] (const auto &info) { return info.param ? "Little" : "Big"; });

}  // namespace
