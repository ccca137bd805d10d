// tests/symtab/download_test.cpp: "load" through the generic downloader into a scripted
// target: pieces of 256 bytes, the progress and rate lines, the load offset, the pc, and
// the files it refuses.
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/fixture_kit.h"
#include "infrun/fake_target.h"
#include "symtab/symtab_test_util.h"

namespace {

// Runs the "load" command on COFF images built in memory and compares the messages, the bytes that
// arrive in the fake target and the pc. SetUp points the fake target's load hook at
// download_object_sections before pushing the target, and TearDown restores the hook and clears
// the progress callback, since both outlive a test. Target memory accepts a write only where a
// test has made it writable, which is how the tests provoke a failure or prove where a section
// went.
class DownloadTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    reset_targets();
    saved_load = fake_target.target_load;
    fake_target.target_load = download_object_sections;   // the merged record copies it
    push_fake_target();
  }
  void TearDown () override
  {
    fake_target.target_load = saved_load;
    on_download_progress = nullptr;
    reset_targets();
    SymtabTest::TearDown();
  }

  // A program with 16 bytes of code at 0x1000, 600 bytes of data at 0x2000 and a bss.
  fixkit_object program ()
  {
    fixkit_object object;
    object.entry = 0x1000;
    fixkit_section text;
    text.name = ".text";
    text.kind = FIXKIT_SECTION_CODE;
    text.type_word = 0x20;
    text.vma = text.lma = 0x1000;
    text.data.assign(16, 0x09);
    text.size = 16;
    fixkit_section data;
    data.name = ".data";
    data.vma = data.lma = 0x2000;
    // The values wrap at 256, so the byte at offset 599 is 87.
    for (int i = 0; i < 600; i++)
      data.data.push_back(static_cast<uint8_t>(i));
    data.size = 600;
    fixkit_section bss;
    bss.name = ".bss";
    bss.kind = FIXKIT_SECTION_BSS;
    bss.type_word = 0x80;
    bss.vma = bss.lma = 0x3000;
    bss.size = 64;
    object.sections = { text, data, bss };
    return object;
  }

  // write_file supplies the path; the file is then rewritten in binary mode so that no byte of the
  // image is translated.
  std::string write_object (const std::string &name, const std::vector<uint8_t> &bytes)
  {
    std::string path = write_file(name, "");
    std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // Makes "count" bytes of target memory from "address" writable.
  void writable (target_address address, int count)
  {
    fake.poke(address, std::vector<uint8_t>(static_cast<size_t>(count), 0));
  }

  void (*saved_load) (const char *, int) = nullptr;
};

std::vector<unsigned long> progress;
// Keeps only the calls for .data, so that .text does not mix into the expected list. Returning 0
// lets the download go on; a nonzero result cancels it.
int record_progress (const char *section, unsigned long done)
{
  if (std::string(section) == ".data")
    progress.push_back(done);
  return 0;
}

TEST_F(DownloadTest, EveryLoadableSectionGoesInPiecesOf256AndThePcIsTheEntry)
{
  std::string path = write_object("prog.coff", fixkit_write_coff(program()));
  writable(0x1000, 16);
  writable(0x2000, 600);
  progress.clear();
  on_download_progress = record_progress;
  interpreter_output out = run("load " + path);
  EXPECT_EQ(out.err, "");
  // The callback gets running totals, not piece sizes: 600 bytes go as 256, 256 and 88.
  EXPECT_EQ(progress, (std::vector<unsigned long>{ 256, 512, 600 }));
  EXPECT_NE(out.out.find("Loading section .text, size 0x10 lma "), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("Loading section .data, size 0x258 lma "), std::string::npos);
  EXPECT_EQ(out.out.find(".bss"), std::string::npos);
  // Only sections with contents count: 16 + 600 = 616 bytes, which is 4928 bits. The 64 bytes of
  // .bss are neither sent nor announced.
  EXPECT_NE(out.out.find("Start address 0x1000 , load size 616\n"), std::string::npos);
  EXPECT_NE(out.out.find("Transfer rate: 4928 bits in <1 sec.\n"), std::string::npos);
  EXPECT_EQ(fake.memory[0x2000 + 599], static_cast<uint8_t>(599 & 0xff));
  EXPECT_EQ(fake.memory[0x1000], 0x09);
  EXPECT_EQ(read_pc_register(), 0x1000u);
}

TEST_F(DownloadTest, AnOffsetMovesEverySectionAndAFailedWriteNamesTheSection)
{
  std::string path = write_object("prog.coff", fixkit_write_coff(program()));
  // The offset moves .text from 0x1000 to 0x2000 and .data from 0x2000 to 0x3000. Only the moved
  // ranges are writable, so a section sent to its own address would fail.
  writable(0x2000, 16);
  writable(0x3000, 600);
  interpreter_output out = run("load " + path + " 0x1000");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(fake.memory[0x3000 + 100], 100);

  // Now only the range of .text is writable, so the first section succeeds and the second fails
  // after its "Loading" line is out.
  fake.memory.clear();
  writable(0x1000, 16);
  out = run("load " + path);
  EXPECT_EQ(out.err, "Memory access error while loading section .data.\n");
  EXPECT_NE(out.out.find("Loading section .data"), std::string::npos);
}

TEST_F(DownloadTest, ACancelFromTheFrontEndStopsTheDownload)
{
  std::string path = write_object("prog.coff", fixkit_write_coff(program()));
  writable(0x1000, 16);
  writable(0x2000, 600);
  on_download_progress = [] (const char *, unsigned long) { return 1; };
  EXPECT_EQ(run("load " + path).err, "Canceled the download\n");
}

TEST_F(DownloadTest, FilesThatCannotBeDownloaded)
{
  EXPECT_EQ(run("load /nonexistent/prog.coff").err,
            "/nonexistent/prog.coff: No such file or directory.\n");
  std::string text = write_file("notes.txt", "not an object\n");
  interpreter_output out = run("load " + text);
  // rfind from position 0 tests for a prefix, leaving the reason after the colon open.
  EXPECT_EQ(out.err.rfind("\"" + text + "\" is not an object file: ", 0), 0u) << out.err;

  // A section size forged far beyond the file is refused before anything is allocated.
  fixkit_object object = program();
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  size_t optional = fixkit_get16(bytes, 16, object.endian);
  // A COFF file starts with a 20-byte header, whose field at offset 16 gives the length of the
  // optional header. The 40-byte section headers follow, so one is skipped for .text, and the size
  // lies 16 bytes into the next.
  size_t size_field = 20 + optional + 1 * 40 + 16;   // the size word of .data
  bytes[size_field] = 0x7f;
  bytes[size_field + 1] = 0xff;
  bytes[size_field + 2] = 0xff;
  bytes[size_field + 3] = 0x00;
  std::string forged = write_object("forged.coff", bytes);
  writable(0x1000, 16);
  out = run("load " + forged);
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err.find("virtual memory exhausted"), std::string::npos) << out.err;
}

TEST_F(DownloadTest, TheRateLineForLongerTransfers)
{
  // 1000 bytes are 8000 bits, and from second 10 to second 14 that makes 2000 bits per second.
  interpreter_output out = capture([] { print_transfer_rate(1000, 10, 14); });
  EXPECT_EQ(out.out, "Transfer rate: 2000 bits/sec.\n");
}

}  // namespace
