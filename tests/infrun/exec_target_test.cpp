// The executable-file target: opening files, "info files", memory from the sections,
// "section", "core-file", the object-format setting and writing into the file.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "infrun/fake_target.h"
#include "infrun/infrun_internal.h"
#include "platform/host.h"
#include "core/interpreter_fixture.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

namespace {

// Checks the executable-file target from outside: tests open fixtures with "exec-file", then read
// memory through the target stack and compare bytes, error codes and messages. No program runs;
// the bytes come from file sections, and in one test also from a scripted target pushed above
// them. The open file, the byte order, the format and the write setting are global, so the fixture
// class resets them around each test. Closing the file is itself a step that matters, because with
// writing on the changes reach the disk then.
const std::string fixtures = VORN_FIXTURE_DIR;

class ExecTargetTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    reset_targets();
    target_byte_order_auto = 1;
  }
  void TearDown () override
  {
    // Undoes the settings whichever test changed them, then closes the file before the target
    // stack is reset. A format left forced would keep the next test's files from being recognised.
    run("set kivutarget auto");
    run("set write off");
    run("exec-file");
    target_architecture = &zib_sh_arch;
    reset_targets();
    InterpreterTest::TearDown();
  }

  // A copy of a fixture in the fixture's scratch directory.
  std::string copy_fixture (const std::string &fixture, const std::string &name)
  {
    std::ifstream in(fixtures + "/" + fixture, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // write_file creates the empty file and gives its path; the stream then fills it in binary
    // mode. The stream is a temporary, so it is closed, and its bytes flushed, before the path is
    // returned.
    std::string path = write_file(name, "");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(ExecTargetTest, InfoFilesListsTheAllocatedSectionsAndTheFileAdoptsItsByteOrder)
{
  struct {
    const char *file;
    const char *format;
    int byte_order;
  } cases[] = {
    {"hello-be.coff", "coff-sh", 4321},
    {"hello-le.coff", "coff-shl", 1234},
  };
  run("set width 0");                 // the fixture paths differ in length between builds
  for (const auto &c : cases)
    {
      std::string path = fixtures + "/" + c.file;
      auto out = run("exec-file " + path);
      EXPECT_EQ(out.err, "") << c.file;
      EXPECT_EQ(target_byte_order, c.byte_order) << c.file;
      out = run("info files");
      EXPECT_EQ(out.out, "Local exec file:\n"
                         "\t`" + path + "', file type " + c.format + ".\n"
                         "\tEntry point: 0x1000\n"
                         "\t0x00001000 - 0x0000106c is .text\n"
                         "\t0x00001070 - 0x0000107d is .data\n") << c.file;
      EXPECT_STREQ(exec_file_name_or_error(1), path.c_str());
    }
}

TEST_F(ExecTargetTest, MemoryComesFromTheSectionsAndGapsFailWithZeroFill)
{
  run("exec-file " + fixtures + "/hello-be.coff");
  // A read that leaves the sections reports an error but still delivers what it could. At 0x106a
  // two bytes are left before .text ends at 0x106c, so a read of 8 gives those two and six zeros;
  // at 0x107b two of the four lie in .data.
  struct {
    target_address address;
    int length;
    int error;
    std::string bytes;
  } cases[] = {
    {0x1070, 5, 0, "hello"},
    {0x1079, 4, 0, std::string("rld\0", 4)},            // up to the section's last byte
    {0x107b, 4, TARGET_EIO, std::string("d\0\0\0", 4)},  // runs off its end: zero-filled
    {0x106c, 4, TARGET_EIO, std::string(4, '\0')},       // between .text and .data
    {0x106a, 8, TARGET_EIO, std::string("\x10\x34", 2) + std::string(6, '\0')},
    {0x0ffe, 2, TARGET_EIO, std::string(2, '\0')},       // below every section
  };
  for (const auto &c : cases)
    {
      // 0xee fills the buffer first, so a zero in the result was written by the read and not left
      // over from before.
      std::vector<uint8_t> buffer(c.length, 0xee);
      EXPECT_EQ(read_target_memory(c.address, buffer.data(), c.length), c.error) << c.address;
      EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.bytes) << c.address;
    }
  EXPECT_EQ(read_target_unsigned(0x1000, 2), 0xdf03u);   // the first instruction
  auto out = capture([] { read_target_signed(0x106c, 4); });
  EXPECT_EQ(out.err, "Cannot access memory at address 0x106c.\n");
}

TEST_F(ExecTargetTest, SetEndianChangesHowTheFilesBytesReadAsNumbers)
{
  run("exec-file " + fixtures + "/hello-be.coff");
  EXPECT_EQ(read_target_unsigned(0x1000, 2), 0xdf03u);
  run("set endian little");
  // The bytes in the file stay df 03 d0 04 and only their reading changes: 0xdf03 becomes 0x03df,
  // and all four give 0x04d003df.
  EXPECT_EQ(read_target_unsigned(0x1000, 2), 0x03dfu);
  EXPECT_EQ(read_target_signed(0x1000, 4), 0x04d003df);
  // Opening a big-endian file while the order is fixed keeps it, with a warning.
  EXPECT_EQ(run("exec-file " + fixtures + "/hello-be.coff").err,
            "warning: big endian file does not match little endian target.\n");
  EXPECT_EQ(target_byte_order, 1234);
  run("set endian auto");
  run("exec-file " + fixtures + "/hello-be.coff");
  EXPECT_EQ(target_byte_order, 4321);
}

TEST_F(ExecTargetTest, WithOverlayDebuggingAnOverlaysLoadAddressReadsThatOverlay)
{
  // .ov1 and .ov2 both run at 0x8000 and are stored at 0x9000 and 0x9100.
  std::string path = fixtures + "/overlays-be.coff";
  ASSERT_EQ(run("exec-file " + path).err, "");
  zib_file *symbols = zib_open_read(path.c_str(), nullptr);
  ASSERT_TRUE(symbols && zib_identify_format(symbols, zib_kind_object));
  objfile *o = objfile_create(symbols, 0);

  uint8_t bytes[4];
  EXPECT_EQ(read_target_memory(0x9100, bytes, 4), TARGET_EIO);   // overlays off
  // Both overlays cover 0x8000, and with overlay debugging off the first one answers. The fourth
  // byte tells them apart: 0x01 in .ov1, 0x02 in .ov2.
  EXPECT_EQ(read_target_memory(0x8000, bytes, 4), 0);
  EXPECT_EQ(bytes[3], 0x01);                                     // the first at 0x8000: .ov1

  ASSERT_EQ(run("overlay manual").err, "");
  ASSERT_EQ(run("overlay map-overlay .ov2").err, "");
  struct {
    target_address address;
    uint8_t last;
  } cases[] = {
    {0x9100, 0x02},             // .ov2's load address: read where it runs
    {0x9000, 0x01},             // .ov1's, though .ov2 is the one mapped
    {0x8000, 0x02},             // the run address: the mapped overlay
  };
  for (const auto &c : cases)
    {
      EXPECT_EQ(read_target_memory(c.address, bytes, 4), 0) << c.address;
      EXPECT_EQ(bytes[3], c.last) << c.address;
    }
  // Overlay debugging is global too; it is turned off while the objfile with the mapped section
  // still exists.
  run("overlay off");
  objfile_destroy(o);
}

TEST_F(ExecTargetTest, SectionMovesOneEntryAndReportsANameThatMatchesNone)
{
  run("exec-file " + fixtures + "/hello-be.coff");
  auto out = capture([] { cmd_section(".data 0x2000", 1); });
  EXPECT_EQ(out.err, "");
  // The size moves with the entry: 0x2000 plus the 13 bytes of .data gives 0x200d.
  EXPECT_NE(out.out.find("\t0x00002000 - 0x0000200d is .data\n"), std::string::npos) << out.out;
  uint8_t buffer[5];
  EXPECT_EQ(read_target_memory(0x2000, buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, buffer + 5), "hello");
  // The entry was moved, not copied, so its old address now belongs to no section.
  EXPECT_EQ(read_target_memory(0x1070, buffer, 1), TARGET_EIO);

  struct {
    const char *line;
    const char *message;
  } cases[] = {
    {"section .nosuch 0x1000", "Section .nosuch not found\n"},
    {"section", "Must specify section name and its virtual address\n"},
    {"section .dat 0x1000", "Section .dat not found\n"},        // names match exactly
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.line).err, c.message) << c.line;
}

TEST_F(ExecTargetTest, FileCommandsReportTheirRefusals)
{
  std::string text_file = write_file("notes.txt", "not an object file\n");
  // Words that start with a dash are skipped as options, so "-x -y" leaves no name and gives the
  // same error as "-x".
  struct {
    std::string line;
    std::string message;
  } cases[] = {
    {"core-file x", "VORN can't read core files on this machine.\n"},
    {"core-file", "VORN can't read core files on this machine.\n"},
    {"exec-file -x", "no exec file name was specified\n"},
    {"exec-file -x -y", "no exec file name was specified\n"},
    {"exec-file /nonexistent/prog", "/nonexistent/prog: No such file or directory.\n"},
    {"exec-file " + text_file,
     "\"" + text_file + "\": not in executable format: File format not recognized\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.line).err, c.message) << c.line;
  // Nothing half-open stays behind.
  EXPECT_EQ(exec_file_name_or_error(0), nullptr);
  EXPECT_STREQ(active_target.short_name, "None");
  EXPECT_EQ(run("info files").out, "");
}

TEST_F(ExecTargetTest, LeadingOptionWordsAreSkippedAndNoArgumentLeavesNoFile)
{
  std::string path = fixtures + "/hello-be.coff";
  EXPECT_EQ(run("exec-file -x " + path).err, "");
  EXPECT_STREQ(exec_file_name_or_error(0), path.c_str());
  auto out = capture([] { cmd_exec_file(nullptr, 1); });
  EXPECT_EQ(out.out, "No exec file now.\n");
  EXPECT_EQ(exec_file_name_or_error(0), nullptr);
  // The argument 1 turns a missing file into an error; with 0, as above, the same call returns
  // null.
  out = capture([] { exec_file_name_or_error(1); });
  EXPECT_EQ(out.err, "No executable file specified.\nUse the \"file\" or \"exec-file\" command.\n");
}

TEST_F(ExecTargetTest, ANameFoundNowhereIsLookedUpWithTheHostsExecutableSuffixAlongPath)
{
  std::string copy = copy_fixture("hello-be.coff", "prog.exe");
  std::string directory = copy.substr(0, copy.rfind('/'));
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The nonexistent directory comes first, so the search has to go on past an entry that fails.
  setenv("PATH", ("/nonexistent:" + directory).c_str(), 1);

  // Linux has no executable suffix: "prog" is not found.
  EXPECT_EQ(run("exec-file prog").err, "prog: No such file or directory.\n");
  // The Windows conventions change both the separator, from a colon to a semicolon, and the
  // suffix, so PATH is written again and "prog" finds prog.exe.
  host_set_conventions_for_test(&host_windows_conventions);
  setenv("PATH", ("/nonexistent;" + directory).c_str(), 1);
  auto out = run("exec-file prog");
  // Conventions and PATH are process-wide, so they are put back before the checks.
  host_set_conventions_for_test(nullptr);
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_EQ(out.err, "");
  EXPECT_STREQ(exec_file_name_or_error(0), copy.c_str());
}

TEST_F(ExecTargetTest, TheFormatSettingForcesAFormatByNameAndAutoRecognisesAgain)
{
  std::string path = fixtures + "/hello-be.coff";
  // The unknown name causes an error when a file is opened with it, so the refusal is looked for
  // there.
  run("set kivutarget nosuch");
  EXPECT_EQ(run("exec-file " + path).err,
            "\"" + path + "\": could not open as an executable file: Invalid zib target\n");
  run("set kivutarget binary");
  // A raw image has no architecture of its own; the SH register set stays.
  EXPECT_EQ(run("exec-file " + path).err, "warning: Target may not support unknown architecture\n");
  EXPECT_NE(run("info files").out.find("file type binary.\n"), std::string::npos);
  run("set kivutarget auto");
  EXPECT_EQ(run("exec-file " + path).err, "");
  EXPECT_NE(run("info files").out.find("file type coff-sh.\n"), std::string::npos);
}

TEST_F(ExecTargetTest, WithWriteOnMemoryWritesChangeTheExecutableFile)
{
  // Works on a copy because the write below changes the file itself.
  std::string copy = copy_fixture("hello-be.coff", "writable.coff");
  run("set write on");
  ASSERT_EQ(run("exec-file " + copy).err, "");
  const uint8_t jello[] = {'j'};
  EXPECT_EQ(write_target_memory(0x1070, jello, 1), 0);
  run("exec-file");                       // closing writes the file out
  run("set write off");
  // Opened afresh, so that the bytes come from the disk and not from the open file that was
  // written to.
  ASSERT_EQ(run("exec-file " + copy).err, "");
  uint8_t buffer[5];
  EXPECT_EQ(read_target_memory(0x1070, buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, buffer + 5), "jello");
}

TEST_F(ExecTargetTest, AProcessTargetAboveTheFileAnswersFirstAndTheFileFillsTheRest)
{
  run("exec-file " + fixtures + "/hello-be.coff");
  push_target_vector(&fake_target);
  // The upper target is given only one byte, so a single five-byte read is split: "J" comes from
  // there and "ello" from .data.
  fake.poke(0x1070, {'J'});
  uint8_t buffer[5];
  EXPECT_EQ(read_target_memory(0x1070, buffer, 5), 0);
  EXPECT_EQ(std::string(buffer, buffer + 5), "Jello");
  auto out = run("info target");
  EXPECT_EQ(out.out.find("Scripted test target:\nLocal exec file:\n"), 0u) << out.out;
}

}  // namespace
