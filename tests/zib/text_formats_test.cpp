// S-records, Intel hex, raw binary and Tektronix hex: reading, writing and the messages,
// each as the file's exact lines; COFF copied to each format and back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "zib/test_util.h"
#include "zib/zib.h"

namespace {
// Each test gets its own fixture object and so its own directory. SetUp clears the state that
// could leak in from outside or from an earlier test, then moves into that directory; TearDown
// moves out again before the dir member is destroyed and the directory deleted. The tests depend
// on this, because the expected texts contain bare file names such as out.srec.
struct ZibText : testing::Test {
  temp_dir dir;
  std::string saved_cwd;
  // Tests run inside the temporary directory so that file names (which the formats
  // write into their records and messages) are short and fixed.
  void SetUp () override
  {
    unsetenv("KIVUTARGET");
    zib_record_error(zib_ok);
    char cwd[4096];
    // If the starting directory can't be read, "/" still gives TearDown somewhere to go outside
    // the temporary directory.
    saved_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
  }
  void TearDown () override { ASSERT_EQ(chdir(saved_cwd.c_str()), 0); }
};

// Opens "name" in "format" (null: identify among all) as an object.
zib_file *open_as (const char *name, const char *format)
{
  // Null means that either the opening or the identification failed; in the second case the file
  // has already been closed here. A file that is returned belongs to the caller, who must close
  // it.
  zib_file *file = zib_open_read(name, format);
  if (!file)
    return nullptr;
  if (!zib_identify_format(file, zib_kind_object)) {
    zib_close_file(file);
    return nullptr;
  }
  return file;
}

// Writes "text" to "name" and checks that identifying it fails with "code", the messages
// on the error stream being exactly "message".
void expect_identify_fails (const char *name, const char *text, const char *message,
                            zib_error_code code)
{
  write_text(name, text);
  zib_file *file = zib_open_read(name, nullptr);
  ASSERT_NE(file, nullptr);
  // The capture covers the identification alone, so messages from opening or closing the file
  // can't enter the comparison. The error code is likewise read before the file is closed.
  std::string err = stderr_of([&] { EXPECT_FALSE(zib_identify_format(file, zib_kind_object)); });
  EXPECT_EQ(err, message) << name;
  EXPECT_EQ(zib_last_error(), code) << name;
  zib_close_file(file);
}

struct section_view {
  std::string name;
  zib_vma vma;
  zib_size size;
};

std::vector<section_view> sections_of (zib_file *file)
{
  std::vector<section_view> out;
  // The views keep the order of the file's section list, so comparing two vectors checks the order
  // of the sections as well as their values.
  for (zib_section *s = file->sections; s; s = s->next)
    out.push_back({ s->name, s->vma, s->size });
  return out;
}

bool operator== (const section_view &a, const section_view &b)
{
  return a.name == b.name && a.vma == b.vma && a.size == b.size;
}

std::ostream &operator<< (std::ostream &o, const section_view &s)
{
  // std::hex stays in force for the size too: 50 bytes at 0x1000 print as .sec1@1000+32 in a
  // failure message.
  return o << s.name << "@" << std::hex << s.vma << "+" << s.size;
}

std::vector<uint8_t> contents_of (zib_file *file, zib_section *section)
{
  std::vector<uint8_t> bytes(section->size);
  // This can't be an ASSERT, which needs a function returning void. After a failed read the test
  // is marked as failed and the caller still gets a buffer of the section's size.
  EXPECT_TRUE(zib_read_section_bytes(file, section, bytes.data(), 0, section->size));
  return bytes;
}

// Writes one loaded section of "bytes" at "address" in "format", with a start address.
void write_one_section (const char *name, const char *format, zib_vma address,
                        const std::vector<uint8_t> &bytes, zib_vma start,
                        zib_symbol **symbols = nullptr, uint32_t symbol_count = 0)
{
  // The steps go from the file kind to the section, its flags and size, then the symbols and last
  // the contents. Callers read the result back from disk, so the file must be closed before this
  // returns.
  zib_file *file = zib_open_write(name, format);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  zib_section *s = zib_create_section(file, ".text");
  ASSERT_NE(s, nullptr);
  zib_section_store_flags(file, s, ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS);
  zib_section_store_size(file, s, zib_size(bytes.size()));
  s->vma = s->lma = address;
  s->output_section = s;
  zib_store_start_address(file, start);
  if (symbols) {
    // Symbols without a section are attached to the new one, in the caller's own objects. Their
    // values are then offsets into it: 0x10 in a section at 0x1000 is written as 1010.
    for (uint32_t i = 0; i < symbol_count; i++)
      if (!symbols[i]->section)
        symbols[i]->section = s;
    ASSERT_TRUE(zib_set_output_symbols(file, symbols, symbol_count));
  }
  ASSERT_TRUE(zib_write_section_bytes(file, s, bytes.data(), 0, zib_size(bytes.size())));
  ASSERT_TRUE(zib_close_file(file));
}

std::vector<uint8_t> counting (size_t n)
{
  std::vector<uint8_t> bytes(n);
  // The values wrap after 255, so byte 999 is 999 - 3 * 256 = 231.
  for (size_t i = 0; i < n; i++)
    bytes[i] = uint8_t(i);
  return bytes;
}
}

// ============================================================================================
// S-records
// ============================================================================================

TEST_F(ZibText, SRecordsOfFiftyBytesAtAnAddress)
{
  // A data record holds up to 21 bytes, so 50 bytes split into 21, 21 and 8, at 0x1000, 0x1015 and
  // 0x102A. The count byte covers the address, data and checksum: 2 + 21 + 1 = 0x18, and 2 + 8 + 1
  // = 0x0B for the last. The checksum is the complement of the sum's low byte: in the S9 record 03
  // + 10 + 00 = 13, which gives EC.
  write_one_section("out.srec", "srec", 0x1000, counting(50), 0x1000);
  EXPECT_EQ(read_text("out.srec"),
            "S00B00006F75742E73726563C1\r\n"
            "S1181000000102030405060708090A0B0C0D0E0F101112131405\r\n"
            "S118101515161718191A1B1C1D1E1F2021222324252627282937\r\n"
            "S10B102A2A2B2C2D2E2F30314E\r\n"
            "S9031000EC\r\n");
  zib_file *file = open_as("out.srec", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->vector->name, "srec");
  // S-records carry no section names, so the .text that was written comes back as .sec1.
  EXPECT_EQ(sections_of(file), (std::vector<section_view> { { ".sec1", 0x1000, 50 } }));
  EXPECT_EQ(contents_of(file, file->sections), counting(50));
  EXPECT_EQ(file->start_address, 0x1000u);
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibText, SRecordsAboveSixtyFourKilobytesUseWiderAddresses)
{
  // 0x10000 does not fit in 16 bits, so the data goes into S2 records with three address bytes:
  // the count is 3 + 6 + 1 = 0x0A. The end record widens with it, to S8, even though the start
  // address is 0. The S0 header keeps its two address bytes.
  write_one_section("wide.srec", "srec", 0x10000, { 1, 2, 3, 4, 5, 6 }, 0);
  EXPECT_EQ(read_text("wide.srec"), "S00C0000776964652E737265636F\r\n"
                                    "S20A010000010203040506DF\r\n"
                                    "S804000000FB\r\n");
}

TEST_F(ZibText, SRecordsWidenToHoldTheStartAddress)
{
  // Data below 64 KB with a start address above it: the records are as wide as the start
  // address needs (S2 and S8, or S3 and S7), never cut to 16 bits.
  write_one_section("s2.srec", "srec", 0x1000, { 1, 2 }, 0x12345);
  EXPECT_EQ(read_text("s2.srec"), "S00A000073322E7372656375\r\n"
                                  "S2060010000102E6\r\n"
                                  "S80401234592\r\n");
  write_one_section("s3.srec", "srec", 0x1000, { 1, 2 }, 0x1234567);
  EXPECT_EQ(read_text("s3.srec"), "S00A000073332E7372656374\r\n"
                                  "S307000010000102E5\r\n"
                                  "S705012345672A\r\n");
}

TEST_F(ZibText, SRecordBytesPastTheAddressSpaceAreRefused)
{
  zib_file *file = zib_open_write("end.srec", "srec");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  zib_section *s = zib_create_section(file, ".text");
  ASSERT_NE(s, nullptr);
  zib_section_store_flags(file, s, ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS);
  zib_section_store_size(file, s, 32);
  s->vma = s->lma = 0xfffffff0;
  std::vector<uint8_t> bytes = counting(32);
  // The first half fills 0xfffffff0 to 0xffffffff exactly and must be accepted. The second half
  // would start at 0x100000000, which no longer fits in the four address bytes of an S3 record.
  EXPECT_TRUE(zib_write_section_bytes(file, s, bytes.data(), 0, 16));   // up to 0xffffffff
  EXPECT_FALSE(zib_write_section_bytes(file, s, bytes.data(), 16, 16));
  EXPECT_EQ(zib_last_error(), zib_err_bad_value);
  EXPECT_TRUE(zib_close_without_writing(file));
}

TEST_F(ZibText, SRecordScansMakeOneSectionPerContiguousRun)
{
  // A run ends at a jump in the address, but also at any line that is not a data record: in
  // "comment" and "count" the second record continues at 0x1000 + 2 = 0x1002 and still opens
  // .sec2. The S9 record ends the scan, so the line of rubbish after it is no error. The data
  // records close with 00 where the first record of "gap" would need 85, which shows that the scan
  // accepts wrong checksums.
  static const struct {
    const char *name, *text;
    std::vector<section_view> sections;
    zib_vma start;
  } cases[] = {
    { "contiguous",
      "S1131000000102030405060708090A0B0C0D0E0F00\nS10B1010101112131415161700\nS9030400F8\n",
      { { ".sec1", 0x1000, 24 } }, 0x400 },
    { "gap", "S1051000AABB00\nS1052000CCDD00\n",
      { { ".sec1", 0x1000, 2 }, { ".sec2", 0x2000, 2 } }, 0 },
    { "comment", "S1051000AABB00\n$ a comment\nS1051002CCDD00\n",
      { { ".sec1", 0x1000, 2 }, { ".sec2", 0x1002, 2 } }, 0 },
    { "count", "S1051000AABB00\nS5030002FA\nS1051002CCDD00\n",
      { { ".sec1", 0x1000, 2 }, { ".sec2", 0x1002, 2 } }, 0 },
    { "after-end", "S1051000AABB00\nS9031234B6\nS1052000CCDD00\nrubbish\n",
      { { ".sec1", 0x1000, 2 } }, 0x1234 },
  };
  for (const auto &c : cases) {
    write_text(c.name, c.text);
    // No format is named, so these inputs also check that probing picks srec over the other
    // formats.
    zib_file *file = open_as(c.name, nullptr);
    ASSERT_NE(file, nullptr) << c.name << ": " << zib_error_text(zib_last_error());
    EXPECT_STREQ(file->vector->name, "srec");
    EXPECT_EQ(sections_of(file), c.sections) << c.name;
    EXPECT_EQ(file->start_address, c.start) << c.name;
    EXPECT_TRUE(zib_close_file(file));
  }
  // The contents of the two records of the first case, checksums unchecked.
  zib_file *file = open_as("contiguous", "srec");
  std::vector<uint8_t> bytes = contents_of(file, file->sections);
  EXPECT_EQ(bytes, counting(24));
  zib_close_file(file);
  // A section the scan ended at a comment line reads whole and without complaint.
  file = open_as("comment", "srec");
  ASSERT_NE(file, nullptr);
  std::string messages = stderr_of([&] {
    EXPECT_EQ(contents_of(file, file->sections), (std::vector<uint8_t> { 0xaa, 0xbb }));
    EXPECT_EQ(contents_of(file, file->sections->next), (std::vector<uint8_t> { 0xcc, 0xdd }));
  });
  EXPECT_EQ(messages, "");
  zib_close_file(file);
}

TEST_F(ZibText, SRecordErrorsNameTheFileAndLine)
{
  // Characters that can't be part of a record give a message with the file and line; a control
  // character is shown in octal, and CR LF counts as one line end. The last two cases fail
  // silently, with just the error code: "short" promises 5 bytes after the count and has 3, and
  // "negative" counts 1 byte where the address and checksum need 3.
  static const struct { const char *name, *text, *message; zib_error_code code; } cases[] = {
    { "lower", "S1051000AABB00\ns1051002CCDD00\n",
      "ZIB: lower:2: Unexpected character `s' in S-record file\n\n", zib_err_bad_value },
    { "control", "S1051000AABB00\r\n\x01", "ZIB: control:2: Unexpected character `\\001' in "
      "S-record file\n\n", zib_err_bad_value },
    { "count", "S1051000AABB00\nS10G1000\n",
      "ZIB: count:2: Unexpected character `G' in S-record file\n\n",
      zib_err_bad_value },
    { "short", "S1051000AA", "", zib_err_truncated },
    { "negative", "S1011000\n", "", zib_err_bad_value },   // no room for address and sum
  };
  for (const auto &c : cases)
    expect_identify_fails(c.name, c.text, c.message, c.code);
}

TEST_F(ZibText, SymbolSRecordsCarryAbsoluteSymbols)
{
  zib_symbol main_symbol {}, local_label {}, data_symbol {};
  main_symbol.name = "_main";
  main_symbol.flags = ZIB_SYM_GLOBAL;
  local_label.name = ".L1";
  local_label.flags = ZIB_SYM_LOCAL;
  data_symbol.name = "_data";
  data_symbol.flags = ZIB_SYM_GLOBAL;
  data_symbol.value = 0x10;
  zib_symbol *symbols[] = { &main_symbol, &local_label, &data_symbol, nullptr };
  // The count of 3 leaves out the closing null. All three symbols have no section yet, so
  // write_one_section places them in .text at 0x1000.
  write_one_section("sym.srec", "symbolsrec", 0x1000, { 0, 9 }, 0x1000, symbols, 3);
  std::string text = read_text("sym.srec");
  // The symbol block comes before the S0 header, so cutting at the first "S0" isolates it. The
  // local label .L1 is left out, and the values are final addresses: 0x1000 + 0 for _main and
  // 0x1000 + 0x10 for _data.
  EXPECT_EQ(text.substr(0, text.find("S0")),
            "$$ sym.srec\r\n  _main $1000\r\n  _data $1010\r\n$$ \r\n");
  zib_file *file = open_as("sym.srec", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->vector->name, "symbolsrec");
  std::vector<zib_symbol *> read(size_t(zib_symtab_bound(file)) / sizeof(zib_symbol *));
  ASSERT_EQ(zib_read_symtab(file, read.data()), 2);
  EXPECT_STREQ(read[0]->name, "_main");
  EXPECT_EQ(read[0]->value, 0x1000u);
  // The block gives addresses without naming a section, so the symbols return as absolute ones and
  // their values are no longer offsets into .text.
  EXPECT_EQ(read[0]->section, &zib_abs_section);
  EXPECT_EQ(zib_symbol_class_letter(read[1]), 'A');
  EXPECT_EQ(read[1]->value, 0x1010u);
  EXPECT_EQ(sections_of(file), (std::vector<section_view> { { ".sec1", 0x1000, 2 } }));
  EXPECT_TRUE(zib_close_file(file));
  // Several pairs on one line, with '$' optional.
  write_text("pairs.srec", "$$ mod\n  a $10 b 20\n$$ \nS1051000AABB00\n");
  file = open_as("pairs.srec", nullptr);
  ASSERT_NE(file, nullptr);
  // The vector sized for the first file is used again, which works because this file also has two
  // symbols. The pointers into the closed file are overwritten.
  ASSERT_EQ(zib_read_symtab(file, read.data()), 2);
  EXPECT_EQ(read[1]->value, 0x20u);
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// Intel hex
// ============================================================================================

TEST_F(ZibText, IntelHexRecordsMakeSectionsAndStartAddresses)
{
  // In "linear" the type 04 record supplies the upper 16 bits, so 0001 puts the data at 0x10000.
  // In "split" such a record changes nothing in the address, yet it ends the section, and offset 2
  // opens .sec2. A data record without bytes makes no section, as "empty" shows; its start address
  // 0x100 comes from the address field of the end record. In "start-first" the type 05 record has
  // already set 0x123456, and the end record's 0x100 does not replace it.
  static const struct {
    const char *name, *text;
    std::vector<section_view> sections;
    zib_vma start;
  } cases[] = {
    { "two", ":10000000000102030405060708090A0B0C0D0E0F78\n"
             ":10001000101112131415161718191A1B1C1D1E1F68\n:00000001FF\n",
      { { ".sec1", 0, 32 } }, 0 },
    { "linear", ":020000040001F9\n:02000000AABB99\n:00000001FF\n", { { ".sec1", 0x10000, 2 } }, 0 },
    { "split", ":02000000AABB99\n:020000040000FA\n:02000200AABB97\n",
      { { ".sec1", 0, 2 }, { ".sec2", 2, 2 } }, 0 },
    { "empty", ":00010000FF\n:00010001FE\n", {}, 0x100 },
    { "start-first", ":04000005001234565B\n:00010001FE\n", {}, 0x123456 },
  };
  for (const auto &c : cases) {
    write_text(c.name, c.text);
    zib_file *file = open_as(c.name, nullptr);
    ASSERT_NE(file, nullptr) << c.name << ": " << zib_error_text(zib_last_error());
    EXPECT_STREQ(file->vector->name, "ihex");
    EXPECT_EQ(sections_of(file), c.sections) << c.name;
    EXPECT_EQ(file->start_address, c.start) << c.name;
    EXPECT_TRUE(zib_close_file(file));
  }
  zib_file *file = open_as("two", nullptr);
  EXPECT_EQ(contents_of(file, file->sections), counting(32));
  zib_close_file(file);
}

TEST_F(ZibText, IntelHexErrorsStopIdentification)
{
  static const struct { const char *name, *text, *message; zib_error_code code; } cases[] = {
    { "checksum", ":020000000102FC\n",
      "ZIB: checksum:1: bad checksum in Intel Hex file (expected 251, found 252)\n",
      zib_err_bad_value },
    { "character", ":020000000102FB\n:0200x0000102FB\n",
      "ZIB: character:2: unexpected character `x' in Intel Hex file\n\n", zib_err_bad_value },
    { "segment", ":0100000200FD\n",
      "ZIB: segment:1: bad extended address record length in Intel Hex file\n",
      zib_err_bad_value },
    { "type", ":00000005FB\n:00000006FA\n",
      "ZIB: type:1: bad extended linear start address length in Intel Hex file\n",
      zib_err_bad_value },
    { "short", ":020000000102", "", zib_err_truncated },
  };
  for (const auto &c : cases)
    expect_identify_fails(c.name, c.text, c.message, c.code);
}

TEST_F(ZibText, IntelHexWritingUsesSegmentsAndNeverCrossesSixtyFourKilobytes)
{
  // 0x12340 is within reach of a segment record: 1000 shifted left by 4 is 0x10000, leaving offset
  // 0x2340. The 30 bytes split into 21 and 9, the second record starting at 0x2340 + 0x15 =
  // 0x2355.
  write_one_section("seg.hex", "ihex", 0x12340, counting(30), 0);
  EXPECT_EQ(read_text("seg.hex"), ":020000021000EC\r\n"
                                  ":15234000000102030405060708090A0B0C0D0E0F1011121314B6\r\n"
                                  ":0923550015161718191A1B1C1D9E\r\n"
                                  ":00000001FF\r\n");
  // 0x200000 is beyond the 20 bits a segment record can reach, so the writer turns to a type 04
  // record with the upper half, 0020. The start address gets its own type 05 record just before
  // the end record.
  write_one_section("start.hex", "ihex", 0x200000, { 7 }, 0x123456);
  std::string text = read_text("start.hex");
  EXPECT_NE(text.find(":04000005001234565B\r\n:00000001FF\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(0, 15), ":020000040020DA");
  // 30 bytes from 0x1fff0: the record stops at 0x20000 and the rest follows a new
  // segment record, so a reader that wraps record addresses inside 64 KiB is right too.
  write_one_section("edge.hex", "ihex", 0x1fff0, counting(30), 0);
  EXPECT_EQ(read_text("edge.hex"), ":020000021000EC\r\n"
                                   ":10FFF000000102030405060708090A0B0C0D0E0F89\r\n"
                                   ":020000022000DC\r\n"
                                   ":0E000000101112131415161718191A1B1C1DB7\r\n"
                                   ":00000001FF\r\n");
  zib_file *file = open_as("edge.hex", nullptr);
  ASSERT_NE(file, nullptr);
  // The two pieces touch, since 0x1fff0 + 16 = 0x20000, but the second segment record ends the
  // first section, so one written section comes back as two.
  EXPECT_EQ(sections_of(file), (std::vector<section_view> { { ".sec1", 0x1fff0, 16 },
                                                            { ".sec2", 0x20000, 14 } }));
  zib_close_file(file);
}

// ============================================================================================
// Raw binary
// ============================================================================================

TEST_F(ZibText, RawBinaryIsOneDataSectionWithThreeSymbols)
{
  // The name has a dot and a hyphen on purpose: both must become underscores in the symbol names,
  // giving _binary_a_out_x_start.
  write_file("a.out-x", counting(1000));
  zib_file *file = open_as("a.out-x", nullptr);
  EXPECT_EQ(file, nullptr);   // never identified unless named
  file = open_as("a.out-x", "binary");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(sections_of(file), (std::vector<section_view> { { ".data", 0, 1000 } }));
  EXPECT_EQ(file->sections->flags, 0x243u);
  std::vector<zib_symbol *> symbols(size_t(zib_symtab_bound(file)) / sizeof(zib_symbol *));
  // The bound includes a slot for the closing null, so three symbols need four pointers; the null
  // itself is checked below.
  ASSERT_EQ(symbols.size(), 4u);
  ASSERT_EQ(zib_read_symtab(file, symbols.data()), 3);
  // The start and end are offsets into .data and move with it. The size is a plain number, so it
  // is absolute although it has the same value as the end.
  static const struct { const char *name; zib_vma value; bool absolute; } expected[] = {
    { "_binary_a_out_x_start", 0, false },
    { "_binary_a_out_x_end", 1000, false },
    { "_binary_a_out_x_size", 1000, true },
  };
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(symbols[i]->name, expected[i].name);
    EXPECT_EQ(symbols[i]->value, expected[i].value);
    EXPECT_EQ(symbols[i]->section, expected[i].absolute ? &zib_abs_section : file->sections);
    EXPECT_EQ(symbols[i]->flags, ZIB_SYM_GLOBAL);
    EXPECT_EQ(symbols[i]->format_word, 0u);   // handed out zeroed
  }
  EXPECT_EQ(symbols[3], nullptr);
  uint8_t bytes[4];
  // Reads the last four bytes, 996 to 999, to check that a partial read honours its offset up to
  // the very end of the section.
  ASSERT_TRUE(zib_read_section_bytes(file, file->sections, bytes, 996, 4));
  EXPECT_EQ(bytes[3], uint8_t(999));
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibText, RawBinaryPlacesSectionsByLoadAddress)
{
  zib_file *file = zib_open_write("image.bin", "binary");
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  const uint32_t loaded = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS;
  zib_section *a = zib_create_section(file, "a");
  zib_section *b = zib_create_section(file, "b");
  zib_section *info = zib_create_section(file, "info");
  zib_section_store_flags(file, a, loaded);
  zib_section_store_flags(file, b, loaded);
  zib_section_store_flags(file, info, ZIB_SEC_HAS_CONTENTS);
  // The lowest load address of the loaded sections becomes offset 0 of the file, so b lands at
  // 0x1800 - 0x1000 = 0x800 and the file is 0x804 bytes long. The info section is neither
  // allocated nor loaded: its address 0 must not become the base, which would make the file 0x1804
  // bytes long, and its bytes must not appear.
  a->lma = 0x1000;
  b->lma = 0x1800;
  info->lma = 0;
  zib_section_store_size(file, a, 4);
  zib_section_store_size(file, b, 4);
  zib_section_store_size(file, info, 4);
  // b is written before a, so the layout can't depend on the order of the writes.
  ASSERT_TRUE(zib_write_section_bytes(file, b, "BBBB", 0, 4));
  ASSERT_TRUE(zib_write_section_bytes(file, a, "AAAA", 0, 4));
  ASSERT_TRUE(zib_write_section_bytes(file, info, "IIII", 0, 4));
  ASSERT_TRUE(zib_close_file(file));
  std::vector<uint8_t> bytes = read_file("image.bin");
  ASSERT_EQ(bytes.size(), 0x804u);
  EXPECT_EQ(bytes[0], 'A');
  EXPECT_EQ(bytes[0x800], 'B');
  EXPECT_EQ(bytes[4], 0);
}

// ============================================================================================
// Tektronix hex
// ============================================================================================

TEST_F(ZibText, TekhexRecordsOfASectionAndASymbol)
{
  zib_symbol five {}, zero {}, long_name {};
  five.name = "five";
  five.flags = ZIB_SYM_GLOBAL;
  five.value = 5;
  zero.name = "zero";
  zero.flags = ZIB_SYM_LOCAL;
  long_name.name = "a_twenty_char_name_x";
  long_name.flags = ZIB_SYM_GLOBAL;
  zib_symbol *symbols[] = { &five, &zero, &long_name, nullptr };
  write_one_section("t.tek", "tekhex", 0, { 0x12, 0, 0x34 }, 0, symbols, 3);
  std::string text = read_text("t.tek");
  // Numbers carry their own digit count: 10 is the one-digit number 0, and 13 is 3. The first
  // record holds a whole block of 32 bytes, with zeros after the three given, while the .text
  // record keeps the real range 0 to 3. In the symbol records 3 marks the global symbols and 7 the
  // local one. A name's length is a single hex digit in which 0 stands for 16, so the 20-character
  // name is cut to its first 16.
  EXPECT_EQ(text,
            "%4761C101200340000000000000000000000000000000000000000000000000000000000\n"
            "%103165.text11013\n"
            "%133E65.text34five15\n"
            "%133FB5.text74zero10\n"
            "%1F32C5.text30a_twenty_char_na10\n"
            "%0781010\n");
  zib_file *file = open_as("t.tek", nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->vector->name, "tekhex");
  EXPECT_EQ(sections_of(file), (std::vector<section_view> { { ".text", 0, 3 } }));
  EXPECT_EQ(contents_of(file, file->sections), (std::vector<uint8_t> { 0x12, 0, 0x34 }));
  std::vector<zib_symbol *> read(size_t(zib_symtab_bound(file)) / sizeof(zib_symbol *));
  ASSERT_EQ(read.size(), 4u);   // sized by the host's pointers
  ASSERT_EQ(zib_read_symtab(file, read.data()), 3);
  EXPECT_STREQ(read[0]->name, "five");
  EXPECT_EQ(read[0]->value, 5u);
  EXPECT_EQ(read[0]->flags, ZIB_SYM_GLOBAL);
  EXPECT_EQ(read[1]->value, 0u);
  EXPECT_EQ(read[1]->flags, ZIB_SYM_LOCAL);
  EXPECT_STREQ(read[2]->name, "a_twenty_char_na");
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibText, TekhexImagesAcrossChunksAndDamagedRecords)
{
  // A section of 100 bytes at 0x1ff0 spans two 8 KiB chunks.
  std::vector<uint8_t> bytes = counting(100);
  write_one_section("span.tek", "tekhex", 0x1ff0, bytes, 0);
  zib_file *file = open_as("span.tek", nullptr);
  ASSERT_NE(file, nullptr);
  uint8_t part[8];
  // Offset 0x20 is address 0x2010, past the chunk boundary at 0x2000, so this read lies wholly in
  // the second chunk; the full read after it crosses the boundary.
  ASSERT_TRUE(zib_read_section_bytes(file, file->sections, part, 0x20, 8));
  EXPECT_EQ(part[0], 0x20);
  EXPECT_EQ(contents_of(file, file->sections), bytes);
  EXPECT_TRUE(zib_close_file(file));

  // The sections field is compared only when identification succeeds. In "bad-length" and
  // "short-record" the damage follows a good record, so the file is still accepted with what was
  // read up to there, and the section named other never appears.
  static const struct { const char *name, *text; int sections; zib_error_code code; } cases[] = {
    // A section only a symbol record names has no contents.
    { "symbol-only", "%1231C5.text1210213\n%123934data34five15\n", 2, zib_ok },
    // Length characters that are not hex digits end the reading there.
    { "bad-length", "%1231C5.text1210213\n%ZZ3005data11013\n", 1, zib_ok },
    // A record shorter than its own header ends the walk.
    { "short-record", "%1231C5.text1210213\n%033005\n%1231A5other1210213\n", 1, zib_ok },
    // A range that ends before it starts is malformed.
    { "backwards", "%1231A5.text1220210\n", 0, zib_err_bad_value },
  };
  for (const auto &c : cases) {
    write_text(c.name, c.text);
    file = zib_open_read(c.name, nullptr);
    ASSERT_NE(file, nullptr);
    bool ok = zib_identify_format(file, zib_kind_object);
    EXPECT_EQ(ok, c.code == zib_ok) << c.name;
    if (!ok) {
      EXPECT_EQ(zib_last_error(), c.code) << c.name;
    } else {
      EXPECT_EQ(int(file->section_count), c.sections) << c.name;
    }
    if (ok && c.sections == 2) {
      // Bytes of a range that no data record filled read as zeros.
      zib_section *text = zib_find_section(file, ".text");
      ASSERT_NE(text, nullptr);
      // The buffer is filled with 0x55 first, so that zeros afterwards can only have come from the
      // read.
      memset(part, 0x55, sizeof part);
      EXPECT_TRUE(zib_read_section_bytes(file, text, part, 0, 3));
      EXPECT_EQ(part[0] | part[1] | part[2], 0);
      zib_section *data = zib_find_section(file, "data");
      ASSERT_NE(data, nullptr);
      zib_record_error(zib_ok);
      // This calls the format's own read function instead of zib_read_section_bytes, so the result
      // is that function's alone. The last error was reset just before, to show that the refusal
      // leaves it untouched.
      EXPECT_FALSE(file->vector->read_section_contents(file, data, part, 0, 1));
      EXPECT_EQ(zib_last_error(), zib_ok);   // refused without an error code
    }
    zib_close_file(file);
  }
  // A file starting with '%' and non-hex digits is not tekhex.
  write_text("not.tek", "%0G3\n");
  file = zib_open_read("not.tek", nullptr);
  EXPECT_FALSE(zib_identify_format(file, zib_kind_object));
  EXPECT_EQ(zib_last_error(), zib_err_unrecognized);
  zib_close_file(file);
}

// Zero bytes written are part of the image, so the file carries them.
TEST_F(ZibText, TekhexWritesZeroBytesItWasGiven)
{
  write_one_section("zeros.tek", "tekhex", 0x100, std::vector<uint8_t>(40, 0), 0);
  std::string text = read_text("zeros.tek");
  // Two 32-byte blocks, 0x100-0x11f and 0x120-0x13f, both written.
  EXPECT_EQ(text.substr(0, 8), "%4961731");
  size_t records = 0;
  // Each record starts with its length 49, four address characters for 0x100 or 0x120 included,
  // and the block type 6. Stepping one character past a match is enough to find the next, as the
  // data holds no percent signs. The 40 bytes end at 0x128, inside the second block.
  for (size_t at = 0; (at = text.find("%496", at)) != std::string::npos; at++)
    records++;
  EXPECT_EQ(records, 2u);
}

// ============================================================================================
// COFF to every format and back
// ============================================================================================

TEST_F(ZibText, CoffCopiedToEachFormatAndBackKeepsTheContents)
{
  // The tests have moved into the temporary directory, so a relative fixture directory would not
  // be found from here.
  std::string coff = fixture("loop-be.coff");
  zib_file *original = open_as(coff.c_str(), nullptr);
  ASSERT_NE(original, nullptr);
  zib_section *text = zib_find_section(original, ".text");
  ASSERT_NE(text, nullptr);
  std::vector<uint8_t> expected = contents_of(original, text);
  zib_vma address = text->vma;
  zib_close_file(original);

  for (const char *format : { "srec", "symbolsrec", "ihex", "tekhex", "binary" }) {
    std::string copy = std::string("copy.") + format, back = std::string("back.") + format;
    tool_result r = run_zibtool({ "copy", coff, copy, format });
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    // Raw binary is never identified by probing, so it has to be named, here and as the input
    // format of the copy back. The other formats must be recognized by their contents.
    zib_file *file = open_as(copy.c_str(), strcmp(format, "binary") == 0 ? "binary" : nullptr);
    ASSERT_NE(file, nullptr) << format << ": " << zib_error_text(zib_last_error());
    EXPECT_STREQ(file->vector->name, format);
    zib_section *first = file->sections;
    ASSERT_NE(first, nullptr);
    std::vector<uint8_t> bytes = contents_of(file, first);
    // A copy's first section can hold more than .text, for instance when the image runs on into
    // later sections, so the comparison covers just the length of the original .text.
    bytes.resize(expected.size());
    EXPECT_EQ(bytes, expected) << format;
    // A raw image stores no addresses and its section reads back at 0, so the address can't be
    // compared for it.
    if (strcmp(format, "binary") != 0) {
      EXPECT_EQ(first->vma, address) << format;
    }
    zib_close_file(file);
    // And back into COFF.
    r = run_zibtool({ "copy", copy, back, "coff-sh", strcmp(format, "binary") == 0 ? "binary" : format });
    ASSERT_EQ(r.status, 0) << format << ": " << r.err;
    file = open_as(back.c_str(), nullptr);
    ASSERT_NE(file, nullptr) << format;
    EXPECT_STREQ(file->vector->name, "coff-sh");
    // The section is taken by position, not by name: after a trip through S-records, Intel hex or
    // raw binary it is no longer called .text.
    bytes = contents_of(file, file->sections);
    bytes.resize(expected.size());
    EXPECT_EQ(bytes, expected) << format;
    zib_close_file(file);
  }
}
