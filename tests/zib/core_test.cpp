// The object-file library's core: errors, opening, format choice and identification,
// byte order and I/O, the open-file cache, sections, architectures and symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

#include "zib/test_util.h"
#include "zib/zib.h"

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {
// Every test starts without KIVUTARGET and with the library's own printer.
struct ZibCore : testing::Test {
  temp_dir dir;
  // The recorded error belongs to the library and not to a file, so a code left by an earlier test
  // would otherwise show up in the next one.
  void SetUp () override { unsetenv("KIVUTARGET"); zib_record_error(zib_ok); }
  void TearDown () override { unsetenv("KIVUTARGET"); }
};
}

// ============================================================================================
// Errors
// ============================================================================================

TEST_F(ZibCore, ErrorTextsByCodeIncludingInvalidCodes)
{
  // Codes below and above the known range share one text, so the lookup must guard both ends: 17
  // has the last real message, while 18, 1000 and -1 give the invalid text. The system call error
  // depends on errno and is checked after the loop.
  static const struct { int code; const char *text; } cases[] = {
    { 0, "No error" }, { 2, "Invalid zib target" }, { 3, "File in wrong format" },
    { 4, "Invalid operation" }, { 5, "Memory exhausted" }, { 6, "No symbols" },
    { 7, "Archive has no index; run ranlib to add one" }, { 8, "No more archived files" },
    { 9, "Malformed archive" }, { 10, "File format not recognized" },
    { 11, "File format is ambiguous" }, { 12, "Section has no contents" },
    { 13, "Nonrepresentable section on output" },
    { 14, "Symbol needs debug section which does not exist" }, { 15, "Bad value" },
    { 16, "File truncated" }, { 17, "File too big" }, { 18, "#<Invalid error code>" },
    { 19, "#<Invalid error code>" }, { 1000, "#<Invalid error code>" },
    { -1, "#<Invalid error code>" },
  };
  for (const auto &c : cases)
    EXPECT_STREQ(zib_error_text(c.code), c.text) << c.code;
  errno = ENOENT;
  EXPECT_STREQ(zib_error_text(zib_err_syscall), strerror(ENOENT));
}

TEST_F(ZibCore, ReportErrorWithAndWithoutPrefix)
{
  EXPECT_EQ(zib_open_read(dir.file("x").c_str(), "no-such-format"), nullptr);
  EXPECT_EQ(zib_last_error(), zib_err_bad_format_name);
  CaptureStderr();
  zib_report_error("vorn");
  zib_report_error("");
  zib_report_error(nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "vorn: Invalid zib target\nInvalid zib target\nInvalid zib target\n");

  EXPECT_EQ(zib_open_read(dir.file("missing").c_str(), nullptr), nullptr);
  EXPECT_EQ(zib_last_error(), zib_err_syscall);
  CaptureStderr();
  zib_report_error("vorn");
  EXPECT_EQ(GetCapturedStderr(), std::string("vorn: ") + strerror(ENOENT) + "\n");
}

TEST_F(ZibCore, LibraryMessagesStartWithZibOrTheProgramName)
{
  CaptureStderr();
  zib_assertion_failed("cache", 7);
  // The name replaces the ZIB prefix until null brings the prefix back. It holds for the whole
  // process, so leaving it set would break the check below and could reach other tests.
  zib_name_error_program("tool");
  zib_assertion_failed("srec", 3);
  zib_name_error_program(nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "ZIB: zib assertion fail cache:7\ntool: zib assertion fail srec:3\n");
  // 64-bit accesses report the assertion and give 0.
  uint8_t bytes[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };
  CaptureStderr();
  EXPECT_EQ(zib_fetch_be64(bytes), 0u);
  // rfind with a start of 0 can match only at the beginning, which makes this a starts-with test
  // and leaves the number after libzib: out of the comparison.
  EXPECT_EQ(GetCapturedStderr().rfind("ZIB: zib assertion fail libzib:", 0), 0u);
}

// ============================================================================================
// Format choice and identification
// ============================================================================================

TEST_F(ZibCore, KivutargetChoosesTheFormatOfFilesOpenedWithoutOne)
{
  std::string path = dir.file("f");
  write_file(path, { 1, 2, 3 });
  // The default applies when the variable is unset or exactly default, and only then is
  // format_defaulted true. Other values must be a vector name or match a known pattern:
  // sh-unknown-rtems and sh-hms-elf both lead to coff-sh. A near miss such as defaults or Default
  // is an error and does not fall back to the default.
  static const struct {
    const char *value;        // null: unset
    const char *format;       // expected vector, null: open fails
    bool defaulted;
  } cases[] = {
    { nullptr, "coff-sh", true },
    { "default", "coff-sh", true },
    { "srec", "srec", false },
    { "sh-unknown-rtems", "coff-sh", false },
    { "sh-hms-elf", "coff-sh", false },
    { "defaults", nullptr, false },
    { "Default", nullptr, false },
    { "m68k-coff", nullptr, false },
  };
  for (const auto &c : cases) {
    if (c.value)
      setenv("KIVUTARGET", c.value, 1);
    else
      unsetenv("KIVUTARGET");
    zib_file *file = zib_open_read(path.c_str(), nullptr);
    if (!c.format) {
      EXPECT_EQ(file, nullptr) << c.value;
      EXPECT_STREQ(zib_error_text(zib_last_error()), "Invalid zib target") << c.value;
      continue;
    }
    ASSERT_NE(file, nullptr) << (c.value ? c.value : "unset");
    EXPECT_STREQ(file->vector->name, c.format);
    EXPECT_EQ(file->format_defaulted, c.defaulted);
    EXPECT_TRUE(zib_close_file(file));
  }
}

TEST_F(ZibCore, FindFormatByNameAndPatternAndTheDefault)
{
  // A lookup takes a vector's own name or a configuration pattern, but not a mere beginning: coff
  // starts four vector names and still finds nothing.
  EXPECT_EQ(zib_find_format("coff-shl"), &zib_coff_shl_vector);
  EXPECT_EQ(zib_find_format("sh-hms-coff"), &zib_coff_sh_vector);
  EXPECT_EQ(zib_find_format("coff"), nullptr);
  EXPECT_EQ(zib_last_error(), zib_err_bad_format_name);
  EXPECT_TRUE(zib_set_default_format("coff-sh"));
  EXPECT_FALSE(zib_set_default_format("nonsense"));
  EXPECT_EQ(zib_default_format(), &zib_coff_sh_vector);

  // The list ends with a null pointer, and the caller frees the array alone, not the names in it.
  const char **names = zib_format_name_list();
  std::string joined;
  for (const char **n = names; *n; n++)
    joined += std::string(*n) + " ";
  free(names);
  EXPECT_EQ(joined, "coff-sh coff-shl coff-sh-small coff-shl-small srec symbolsrec tekhex "
                    "binary ihex ");
  // The size is one more than the nine names listed above, so it must not be used as the count of
  // names.
  EXPECT_EQ(zib_format_list_size, 10u);
  tool_result r = run_zibtool({ "formats" });
  EXPECT_EQ(r.out, "coff-sh\ncoff-shl\ncoff-sh-small\ncoff-shl-small\nsrec\nsymbolsrec\ntekhex\n"
                   "binary\nihex\n");
}

TEST_F(ZibCore, RandomBytesAreNotRecognized)
{
  std::string path = dir.file("random");
  std::vector<uint8_t> bytes(300);
  srand(7);
  for (auto &b : bytes)
    b = uint8_t((rand() & 0x7f) | 0x80);   // no '%', ':', 'S', '$' or '!' can start it
  write_file(path, bytes);
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(zib_identify_format(file, zib_kind_object));
  EXPECT_EQ(zib_last_error(), zib_err_unrecognized);
  EXPECT_STREQ(zib_error_text(zib_last_error()), "File format not recognized");
  EXPECT_EQ(file->format_kind, zib_kind_unknown);
  EXPECT_EQ(file->vector, &zib_coff_sh_vector);   // the vector it had before
  // Only a named "binary" takes such bytes.
  EXPECT_TRUE(zib_close_file(file));
  file = zib_open_read(path.c_str(), "binary");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(zib_identify_format(file, zib_kind_object));
  EXPECT_STREQ(file->vector->name, "binary");
  // Asking for another kind after identification answers without reading.
  EXPECT_FALSE(zib_identify_format(file, zib_kind_archive));
  EXPECT_TRUE(zib_identify_format(file, zib_kind_object));
  EXPECT_TRUE(zib_close_file(file));
}

TEST_F(ZibCore, IdentifyRefusesFilesOpenedForWriting)
{
  zib_file *file = zib_open_write(dir.file("w").c_str(), "srec");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(zib_identify_format(file, zib_kind_object));
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  EXPECT_TRUE(zib_close_without_writing(file));
}

// ============================================================================================
// Byte order and file I/O
// ============================================================================================

TEST_F(ZibCore, FetchAndStoreInBothByteOrders)
{
  // The first two bytes have the top bit set, so the signed forms must widen the sign: ff fe is
  // 0xfffe or -2 in big-endian order, and 0xfeff or -257 in little-endian order.
  const uint8_t b[4] = { 0xff, 0xfe, 0x12, 0x34 };
  EXPECT_EQ(zib_fetch_be16_signed(b), -2);
  EXPECT_EQ(zib_fetch_le16(b), 0xfeffu);
  EXPECT_EQ(zib_fetch_be16(b), 0xfffeu);
  EXPECT_EQ(zib_fetch_le16_signed(b), int32_t(int16_t(0xfeff)));
  EXPECT_EQ(zib_fetch_be32(b), 0xfffe1234u);
  EXPECT_EQ(zib_fetch_le32(b), 0x3412feffu);
  EXPECT_EQ(zib_fetch_be32_signed(b), int32_t(0xfffe1234u));
  uint8_t out[4] = {};
  zib_store_le32(out, 0x11223344);
  EXPECT_EQ(memcmp(out, "\x44\x33\x22\x11", 4), 0);
  zib_store_be32(out, 0x11223344);
  EXPECT_EQ(memcmp(out, "\x11\x22\x33\x44", 4), 0);
  // A 16-bit store keeps only the low half of its argument: 0xabcd1234 is stored as 12 34, and the
  // abcd is dropped.
  zib_store_be16(out, 0xabcd1234);
  EXPECT_EQ(memcmp(out, "\x12\x34", 2), 0);
  zib_store_le16(out, 0x1234);
  EXPECT_EQ(memcmp(out, "\x34\x12", 2), 0);
}

TEST_F(ZibCore, Log2CeilingAndLocalLabels)
{
  // The result is the smallest n for which 2 to the n is at least the value: 5 gives 3, because 4
  // is too small and 8 is enough. Zero gives 0, as 1 does. For 0x80000001 the answer is 32, a
  // power that no longer fits in 32 bits, so the computation must not rely on a 32-bit shift that
  // far.
  static const struct { uint32_t value; unsigned log; } cases[] = {
    { 0, 0 }, { 1, 0 }, { 2, 1 }, { 5, 3 }, { 8, 3 }, { 9, 4 }, { 0x80000001u, 32 },
  };
  for (const auto &c : cases)
    EXPECT_EQ(zib_log2_ceiling(c.value), c.log) << c.value;
}

TEST_F(ZibCore, PositionsFollowReadsAndSeeksToTheSamePlaceAreSkipped)
{
  std::string path = dir.file("data");
  // Byte i holds the value i, so the first byte of a read tells where in the file the read began.
  std::vector<uint8_t> bytes(140);
  for (size_t i = 0; i < bytes.size(); i++)
    bytes[i] = uint8_t(i);
  write_file(path, bytes);
  zib_file *file = zib_open_read(path.c_str(), "binary");
  ASSERT_NE(file, nullptr);
  uint8_t buffer[100];
  ASSERT_EQ(zib_seek_file(file, 100, 0), 0);
  // The result counts bytes, not items: ten items of one byte and one item of ten bytes both
  // return 10. The position moves from 100 to 110 and then to 120, so the second read starts with
  // the value 110.
  EXPECT_EQ(zib_read_bytes(buffer, 1, 10, file), 10u);
  EXPECT_EQ(zib_read_bytes(buffer, 10, 1, file), 10u);
  EXPECT_EQ(buffer[0], 110);
  EXPECT_EQ(file->position, 120u);
  // Move the stream behind the library's back: a seek to 120 is skipped, so the stream
  // stays where it was put.
  FILE *stream = static_cast<FILE *>(file->stream);
  fseek(stream, 0, SEEK_SET);
  EXPECT_EQ(zib_seek_file(file, 120, 0), 0);
  EXPECT_EQ(ftell(stream), 0);
  // The target now differs from the recorded 120, so this seek is carried out and brings the
  // stream and the recorded position together again. Without it the next read would start at byte
  // 0.
  EXPECT_EQ(zib_seek_file(file, 100, 0), 0);
  // Reading 100 bytes where 40 remain.
  EXPECT_EQ(zib_read_bytes(buffer, 1, 100, file), 40u);
  // A short read returns what it got and records the error as well: 140 less 100 leaves 40.
  EXPECT_EQ(zib_last_error(), zib_err_truncated);
  EXPECT_EQ(buffer[0], 100);
  // A seek before the start is a truncated file, and a relative seek moves the position.
  EXPECT_EQ(zib_seek_file(file, -5, 0), -1);
  EXPECT_EQ(zib_last_error(), zib_err_truncated);
  ASSERT_EQ(zib_seek_file(file, 10, 0), 0);
  ASSERT_EQ(zib_seek_file(file, 5, 1), 0);
  EXPECT_EQ(zib_file_position(file), 15u);
  EXPECT_EQ(zib_file_size(file), 140);
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// The open-file cache
// ============================================================================================

TEST_F(ZibCore, TwelveFilesReadRoundRobinNeverHoldMoreThanTenStreams)
{
  std::vector<zib_file *> files;
  for (int i = 0; i < 12; i++) {
    std::string path = dir.file("f" + std::to_string(i));
    write_file(path, { uint8_t(i), uint8_t(i + 100), uint8_t(i + 200) });
    // The file keeps the pointer to its name, and an evicted file has to be opened again by name.
    // path ends with this pass of the loop, so the name is a heap copy that the test frees after
    // the close.
    zib_file *file = zib_open_read(strdup(path.c_str()), "binary");
    ASSERT_NE(file, nullptr);
    files.push_back(file);
    EXPECT_LE(zib_cache_open_count(), 10u);
  }
  unsigned base = zib_cache_open_count();
  EXPECT_EQ(base, 10u);
  // Twelve files share ten streams, and the least recently used one goes first, so a file has lost
  // its stream by the time its turn comes round. The read then has to reopen it and return to the
  // saved position: file 3 gives 3, 103 and 203 in the three rounds.
  for (int round = 0; round < 3; round++)
    for (int i = 0; i < 12; i++) {
      uint8_t byte = 0;
      ASSERT_EQ(zib_read_bytes(&byte, 1, 1, files[size_t(i)]), 1u);
      EXPECT_EQ(byte, uint8_t(i + 100 * round));   // resumes where the last read stopped
      EXPECT_LE(zib_cache_open_count(), 10u);
    }
  EXPECT_EQ(files[0]->stream, nullptr);   // evicted again by the later files
  for (zib_file *file : files) {
    // The name is fetched before the close, because the record may not be used after it, and freed
    // only afterwards, because the file refers to it until then.
    const char *name = file->filename;
    EXPECT_TRUE(zib_close_file(file));
    free(const_cast<char *>(name));
  }
  EXPECT_EQ(zib_cache_open_count(), 0u);
  EXPECT_EQ(zib_cache_head(), nullptr);
}

TEST_F(ZibCore, AFileOpenedOnADescriptorIsNeverEvicted)
{
  std::string first = dir.file("descriptor");
  write_file(first, { 42 });
  int fd = open(first.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  zib_file *held = zib_open_descriptor(first.c_str(), "binary", fd);
  ASSERT_NE(held, nullptr);
  // The caller supplied the descriptor, so the library has no open of its own to repeat, and the
  // stream has to last until the close.
  EXPECT_FALSE(held->cacheable);
  std::vector<zib_file *> files;
  std::vector<std::string> names;
  // The files hold pointers into these strings. Reserving room first keeps the vector from moving
  // them, which would leave short names, stored inside the string object, at a dead address.
  names.reserve(12);
  for (int i = 0; i < 12; i++) {
    names.push_back(dir.file("n" + std::to_string(i)));
    write_file(names.back(), { 1 });
    files.push_back(zib_open_read(names.back().c_str(), "binary"));
    ASSERT_NE(files.back(), nullptr);
  }
  EXPECT_NE(held->stream, nullptr);     // least recently used, but not cacheable
  EXPECT_LE(zib_cache_open_count(), 10u);
  uint8_t byte = 0;
  EXPECT_EQ(zib_read_bytes(&byte, 1, 1, held), 1u);
  EXPECT_EQ(byte, 42);
  for (zib_file *file : files)
    EXPECT_TRUE(zib_close_file(file));
  EXPECT_TRUE(zib_close_file(held));
  EXPECT_EQ(zib_cache_open_count(), 0u);
}

TEST_F(ZibCore, WriteOnlyDescriptorsAndReopenedOutputKeepTheirBytes)
{
  // A write-only descriptor is accepted (its stream uses the mode that matches it).
  std::string path = dir.file("wo");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  zib_file *file = zib_open_descriptor(path.c_str(), "binary", fd);
  ASSERT_NE(file, nullptr);
  // No direction is passed to zib_open_descriptor; it follows from the access mode of the
  // descriptor, which is O_WRONLY.
  EXPECT_EQ(file->direction, zib_direction_write);
  EXPECT_EQ(zib_write_bytes("abc", 1, 3, file), 3u);
  EXPECT_TRUE(zib_close_without_writing(file));
  EXPECT_EQ(read_text(path), "abc");

  // A file opened for writing, evicted and written again keeps what was written before.
  std::string out = dir.file("out");
  zib_file *writer = zib_open_write(out.c_str(), "binary");
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(zib_write_bytes("12345", 1, 5, writer), 5u);
  std::vector<zib_file *> others;
  std::vector<std::string> names;
  names.reserve(10);
  for (int i = 0; i < 10; i++) {
    names.push_back(dir.file("o" + std::to_string(i)));
    write_file(names.back(), { 1 });
    others.push_back(zib_open_read(names.back().c_str(), "binary"));
  }
  // The ten newer files must have pushed the writer out. If it still had its stream, the next
  // write would show nothing about reopening.
  EXPECT_EQ(writer->stream, nullptr);
  // This write has to reopen the file without truncating it and continue at position 5. A reopen
  // that truncated would lose 12345, and one that started at 0 would give 67345.
  EXPECT_EQ(zib_write_bytes("67", 1, 2, writer), 2u);
  for (zib_file *f : others)
    zib_close_file(f);
  EXPECT_TRUE(zib_close_without_writing(writer));
  EXPECT_EQ(read_text(out), "1234567");
}

// ============================================================================================
// Closing, flags, the pool
// ============================================================================================

TEST_F(ZibCore, ClosingAnExecutableAddsExecutePermissionTheUmaskAllows)
{
  // Closing adds the execute bits that the umask leaves over: 0111 without 022 is still 0111, so
  // 0644 becomes 0755, while 0111 without 077 is 0100 and gives 0744.
  static const struct { mode_t umask_value; mode_t expected; } cases[] = {
    { 022, 0755 }, { 077, 0744 },
  };
  for (const auto &c : cases) {
    std::string path = dir.file("exe" + std::to_string(c.umask_value));
    mode_t old = umask(c.umask_value);
    zib_file *file = zib_open_write(path.c_str(), "binary");
    ASSERT_NE(file, nullptr);
    // The mode at creation depends on the umask, so setting 0644 gives both cases the same start.
    chmod(path.c_str(), 0644);
    ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
    EXPECT_TRUE(zib_store_file_flags(file, ZIB_EXEC_P));
    EXPECT_TRUE(zib_close_file(file));
    // The old mask comes back only after the close, since the close is what applies it. The mask
    // belongs to the whole process and would otherwise affect later tests.
    umask(old);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, c.expected) << std::oct << c.umask_value;
  }
}

// A file written by name takes the old file's place only once it is whole: through a
// link the link stays, the mode stays, a device stays a device, and a failed write leaves
// the old file as it was with no new file left beside it.
TEST_F(ZibCore, WritingByNameReplacesTheOldFileOnlyWhenWhole)
{
  // Lists the whole directory, so a temporary file left behind would show up. The order of
  // directory_iterator is unspecified, hence the sort.
  auto names = [&] {
    std::vector<std::string> out;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path))
      out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  };
  std::string object = dir.file("obj"), link = dir.file("latest");
  write_text(object, "old");
  chmod(object.c_str(), 0600);
  ASSERT_EQ(symlink("obj", link.c_str()), 0);

  zib_file *file = zib_open_write(link.c_str(), "binary");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zib_write_bytes("new bytes", 1, 9, file), 9u);
  EXPECT_TRUE(zib_close_without_writing(file));
  // The bytes arrive in obj while latest is still a link, so the replacement is made at the far
  // end of the link and takes over the mode 0600 of the old file.
  EXPECT_EQ(read_text(object), "new bytes");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat status;
  ASSERT_EQ(stat(object.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // Writes past 64 bytes fail as on a full disk.
  std::vector<uint8_t> big(10000, 'x');
  struct rlimit saved, small;
  getrlimit(RLIMIT_FSIZE, &saved);
  small = saved;
  // Only the soft limit is lowered. The hard limit stays where it was, so the process may raise
  // the soft one again without extra rights.
  small.rlim_cur = 64;
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with EFBIG instead.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  file = zib_open_write(object.c_str(), "binary");
  // While the limit holds, results are kept in variables and not asserted: a fatal assertion would
  // return from the test with the limit and the signal setting still in force.
  bool opened = file != nullptr;
  if (opened)
    zib_write_bytes(big.data(), 1, big.size(), file);   // the stream may take it all in
  // The stream buffers what it is given, so the failure may appear only when the close flushes it.
  // The close has to report it, as that is the last point at which the old file can be kept.
  bool closed = opened && zib_close_without_writing(file);
  // errno is saved at once, as setrlimit and signal may change it.
  int error = errno;
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(closed);
  EXPECT_EQ(zib_last_error(), zib_err_syscall);
  EXPECT_TRUE(error == EFBIG || error == ENOSPC) << "a short write counts as a full disk";
  EXPECT_EQ(read_text(object), "new bytes");
  EXPECT_EQ(names(), (std::vector<std::string>{ "latest", "obj" }));

  if (geteuid() != 0)
    GTEST_SKIP() << "making a device node needs root";
  std::string device = dir.file("null");
  // Device 1, 3 is the null device on Linux. Putting a new file in its place would make it a
  // regular file, so lstat, which looks at the entry itself, must still find a character device.
  ASSERT_EQ(mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
  file = zib_open_write(device.c_str(), "binary");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zib_write_bytes("gone", 1, 4, file), 4u);
  EXPECT_TRUE(zib_close_without_writing(file));
  ASSERT_EQ(lstat(device.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(ZibCore, StoreFileFlagsChecksKindDirectionAndAllowedBits)
{
  zib_file *file = zib_open_write(dir.file("flags").c_str(), "binary");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(zib_store_file_flags(file, ZIB_EXEC_P));      // not declared an object yet
  EXPECT_EQ(zib_last_error(), zib_err_wrong_format);
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  EXPECT_FALSE(zib_store_file_flags(file, ZIB_EXEC_P | ZIB_HAS_SYMS));   // binary: only 0x2
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  // A false result does not mean that the flags are unchanged. A caller that goes on after the
  // refusal has to store a valid set again.
  EXPECT_EQ(file->file_flags, ZIB_EXEC_P | ZIB_HAS_SYMS);                // stored all the same
  EXPECT_TRUE(zib_close_without_writing(file));
}

TEST_F(ZibCore, PoolBlocksAreUsableAndAligned)
{
  zib_file *file = zib_new_file_record();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->arch, &zib_unknown_arch);
  // A request for 0 bytes still gives a block of its own, and the next block begins above it. Both
  // start on a pointer boundary, whatever size was asked for.
  auto *a = static_cast<uint8_t *>(zib_pool_alloc(file, 0));
  auto *b = static_cast<uint8_t *>(zib_pool_alloc(file, 1));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  memset(a, 0xaa, 4);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignof(void *), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % alignof(void *), 0u);
  EXPECT_GT(b, a);
  auto *zeroed = static_cast<uint8_t *>(zib_pool_alloc_zeroed(file, 64));
  for (int i = 0; i < 64; i++)
    EXPECT_EQ(zeroed[i], 0);
  // b is not the newest block, as zeroed was taken after it, yet the next request gets the address
  // of b again. A pointer must therefore not be used after its block is released.
  zib_pool_release(file, b);
  EXPECT_EQ(zib_pool_alloc(file, 1), b);   // released and handed out again
  file->direction = zib_direction_read;
  file->vector = &zib_binary_vector;
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// Sections
// ============================================================================================

TEST_F(ZibCore, SectionsAreCreatedFoundReadAndWritten)
{
  std::string path = dir.file("image");
  zib_file *file = zib_open_write(path.c_str(), "binary");
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  // Standard names give the standard sections and add nothing.
  EXPECT_EQ(zib_create_section(file, "*COM*"), &zib_com_section);
  EXPECT_EQ(zib_create_section(file, "*ABS*"), &zib_abs_section);
  EXPECT_EQ(file->section_count, 0u);
  EXPECT_EQ(zib_com_section.output_section, &zib_com_section);
  EXPECT_EQ(zib_com_section.flags, ZIB_SEC_IS_COMMON);

  zib_section *text = zib_create_section(file, ".text");
  zib_section *bss = zib_create_section(file, ".bss");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(bss, nullptr);
  // The error is cleared first because a duplicate name returns null without recording one. Only
  // that tells this case apart from a real failure, such as the .late section below, which records
  // a bad operation.
  zib_record_error(zib_ok);
  EXPECT_EQ(zib_create_section(file, ".text"), nullptr);   // duplicate: null, no error
  EXPECT_EQ(zib_last_error(), zib_ok);
  EXPECT_EQ(zib_find_or_add_section(file, ".text"), text);
  EXPECT_EQ(zib_find_section(file, ".bss"), bss);
  EXPECT_EQ(zib_find_section(file, ".BSS"), nullptr);
  EXPECT_EQ(text->index, 0u);
  EXPECT_EQ(bss->index, 1u);
  EXPECT_EQ(text->section_symbol->flags, ZIB_SYM_SECTION);
  EXPECT_EQ(text->section_symbol->section, text);
  EXPECT_EQ(*text->section_symbol_slot, text->section_symbol);

  zib_section_store_flags(file, text, ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS);
  EXPECT_TRUE(zib_section_store_size(file, text, 8));
  // The load address 0x1000 must not turn into padding: the file read back after the close holds
  // just the eight bytes.
  text->lma = 0x1000;
  zib_section_store_flags(file, bss, ZIB_SEC_ALLOC);
  zib_section_store_size(file, bss, 16);

  // A bss section reads as zeros inside its size and fails outside it.
  uint8_t buffer[8];
  // The 0x55 filling shows that the read really writes zeros and does not merely return true. At
  // offset 14, four bytes would end at 18, past the size of 16.
  memset(buffer, 0x55, sizeof buffer);
  EXPECT_TRUE(zib_read_section_bytes(file, bss, buffer, 0, 4));
  EXPECT_EQ(memcmp(buffer, "\0\0\0\0", 4), 0);
  EXPECT_FALSE(zib_read_section_bytes(file, bss, buffer, 14, 4));
  EXPECT_EQ(zib_last_error(), zib_err_bad_value);
  EXPECT_FALSE(zib_read_section_bytes(file, bss, buffer, -1, 1));
  // Writes: no contents, out of range, then a good one.
  EXPECT_FALSE(zib_write_section_bytes(file, bss, "x", 0, 1));
  EXPECT_EQ(zib_last_error(), zib_err_no_contents);
  EXPECT_FALSE(zib_write_section_bytes(file, text, "123456789", 0, 9));
  EXPECT_EQ(zib_last_error(), zib_err_bad_value);
  EXPECT_TRUE(zib_write_section_bytes(file, text, "ABCDEFGH", 0, 8));
  // The first good write fixes the layout: from then on a new section or a changed size is
  // refused, so sections and sizes have to be settled before it.
  EXPECT_TRUE(file->output_begun);
  EXPECT_EQ(zib_create_section(file, ".late"), nullptr);   // no sections once output began
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  EXPECT_FALSE(zib_section_store_size(file, text, 4));

  // A constructor section reads as zeros, even past its size.
  zib_section constructor {};
  constructor.flags = ZIB_SEC_CONSTRUCTOR;
  memset(buffer, 0x55, sizeof buffer);
  EXPECT_TRUE(zib_read_section_bytes(file, &constructor, buffer, 100, 8));
  EXPECT_EQ(buffer[7], 0);

  EXPECT_EQ(zib_section_size(text), 8u);
  zib_section relocated {};
  relocated.state = ZIB_SEC_RELOCATION_DONE;
  // Asking for the size once relocation is done stops the process, so the call runs in the child
  // process that EXPECT_DEATH starts, and the test itself goes on.
  EXPECT_DEATH(zib_section_size(&relocated), "");

  unsigned visited = 0;
  // The lambda captures nothing, so that it can serve as a plain function pointer, and the counter
  // travels through the data argument. The two visits are .text and .bss; the standard sections
  // and the refused names were not added.
  zib_for_each_section(file, [] (zib_file *, zib_section *, void *data) {
    ++*static_cast<unsigned *>(data);
  }, &visited);
  EXPECT_EQ(visited, 2u);
  EXPECT_TRUE(zib_close_file(file));
  EXPECT_EQ(read_text(path), "ABCDEFGH");

  // Read back as binary: one .data section of the whole file.
  file = zib_open_read(path.c_str(), "binary");
  ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
  zib_section *data = zib_find_section(file, ".data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->size, 8u);
  EXPECT_TRUE(zib_read_section_bytes(file, data, buffer, 2, 3));
  EXPECT_EQ(memcmp(buffer, "CDE", 3), 0);
  EXPECT_FALSE(zib_write_section_bytes(file, data, "x", 0, 1));   // opened for reading
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// Architectures
// ============================================================================================

TEST_F(ZibCore, ArchitectureRecordsByNumberAndName)
{
  // The two rows with a null name cover an unknown machine of a known architecture and an unknown
  // architecture. The lookup then gives null, while the label function still gives a printable
  // text.
  static const struct { uint32_t arch, mach; const char *name; } lookups[] = {
    { 24, 0, "sh" }, { 24, 0x30, "sh3" }, { 24, 0x3e, "sh3e" }, { 24, 0x40, "sh4" },
    { 24, 7, nullptr }, { 2, 0, nullptr },
  };
  for (const auto &l : lookups) {
    const zib_arch_record *r = zib_find_arch_record(l.arch, l.mach);
    if (!l.name) {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(zib_arch_mach_label(l.arch, l.mach), "UNKNOWN!");
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->printable_name, l.name);
    EXPECT_STREQ(zib_arch_mach_label(l.arch, l.mach), l.name);
  }
  ASSERT_NE(zib_arch_by_name("SH3E"), nullptr);
  EXPECT_STREQ(zib_arch_by_name("SH3E")->printable_name, "sh3e");
  EXPECT_EQ(zib_arch_by_name("sh2"), nullptr);
  // Of these two records of one architecture the one with the higher machine number wins, 0x40
  // over 0x30. The unknown record and the sh record have nothing in common and give null.
  EXPECT_STREQ(zib_arch_compatible_default(zib_find_arch_record(24, 0x30),
                                           zib_find_arch_record(24, 0x40))->printable_name,
               "sh4");
  EXPECT_EQ(zib_arch_compatible_default(&zib_unknown_arch, &zib_sh_arch), nullptr);
  // The default name test of the unknown record.
  EXPECT_TRUE(zib_arch_name_matches_default(&zib_unknown_arch, "unknown"));
  EXPECT_TRUE(zib_arch_name_matches_default(&zib_unknown_arch, "UNKNOWN"));
  EXPECT_FALSE(zib_arch_name_matches_default(&zib_unknown_arch, "unknown:68000"));

  const char **names = zib_arch_printable_names();
  std::string joined;
  for (const char **n = names; *n; n++)
    joined += std::string(*n) + " ";
  free(names);
  EXPECT_EQ(joined, "sh sh3 sh3e sh4 ");

  zib_file *file = zib_new_file_record();
  EXPECT_TRUE(zib_generic_store_arch(file, 24, 0x3e));
  EXPECT_STREQ(zib_file_arch_name(file), "sh3e");
  EXPECT_EQ(zib_file_bits_per_address(file), 32u);
  // A failed store does not keep the earlier sh3e: the file falls back to the unknown
  // architecture.
  EXPECT_FALSE(zib_generic_store_arch(file, 99, 0));
  EXPECT_EQ(zib_last_error(), zib_err_bad_value);
  EXPECT_EQ(file->arch, &zib_unknown_arch);
  // Core files are never supported.
  EXPECT_EQ(zib_core_command_name(file), nullptr);
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  EXPECT_FALSE(zib_core_matches_exec(file, file));
  EXPECT_EQ(zib_last_error(), zib_err_wrong_format);
  file->direction = zib_direction_read;
  file->vector = &zib_binary_vector;
  EXPECT_TRUE(zib_close_file(file));
}

// ============================================================================================
// Generic symbol services
// ============================================================================================

TEST_F(ZibCore, SymbolClassLettersAndSummaries)
{
  zib_section text {}, sdata {}, mydata {}, bss {};
  text.name = ".text";
  text.vma = 0x1000;
  sdata.name = ".sdata";
  mydata.name = "mydata";
  bss.name = ".bss";
  static const struct {
    zib_section *section;
    uint32_t flags;
    char letter;
  } cases[] = {
    { &text, ZIB_SYM_GLOBAL, 'T' }, { &text, ZIB_SYM_LOCAL, 't' },
    { &sdata, ZIB_SYM_GLOBAL, 'G' }, { &mydata, ZIB_SYM_GLOBAL, '?' },
    { &bss, ZIB_SYM_LOCAL, 'b' },
    { &zib_com_section, 0, 'C' }, { &zib_com_section, ZIB_SYM_GLOBAL, 'C' },
    { &zib_und_section, ZIB_SYM_GLOBAL, 'U' }, { &zib_ind_section, 0, 'I' },
    { &text, ZIB_SYM_WEAK | ZIB_SYM_GLOBAL, 'W' }, { &text, ZIB_SYM_DEBUGGING, '?' },
    { &zib_abs_section, ZIB_SYM_GLOBAL, 'A' }, { &zib_abs_section, ZIB_SYM_LOCAL, 'a' },
    { nullptr, ZIB_SYM_LOCAL, '?' },
  };
  for (const auto &c : cases) {
    zib_symbol symbol {};
    symbol.name = "s";
    symbol.section = c.section;
    symbol.flags = c.flags;
    EXPECT_EQ(zib_symbol_class_letter(&symbol), c.letter)
      << (c.section ? c.section->name : "none") << " " << c.flags;
  }
  zib_symbol symbol {};
  symbol.name = "main";
  symbol.section = &text;
  symbol.value = 0x20;
  symbol.flags = ZIB_SYM_GLOBAL;
  zib_symbol_summary summary;
  zib_fill_symbol_summary(nullptr, &symbol, &summary);
  EXPECT_EQ(summary.value, 0x1020u);
  EXPECT_EQ(summary.class_letter, 'T');
  // The symbol still has the value 0x20, but for the undefined section the summary gives 0, where
  // .text gave 0x1000 + 0x20.
  symbol.section = &zib_und_section;
  zib_fill_symbol_summary(nullptr, &symbol, &summary);
  EXPECT_EQ(summary.value, 0u);
  EXPECT_EQ(summary.class_letter, 'U');
}

TEST_F(ZibCore, PrintedSymbolLines)
{
  zib_section text {};
  text.name = ".text";
  text.vma = 0x1000;
  // Seven columns follow the address 0x1000 + 0x10: the binding, w, C, W, I, then d or D, then F,
  // f or O. Unset columns stay blank so that the lines align, and a symbol marked both local and
  // global gets an exclamation mark.
  static const struct { uint32_t flags; const char *line; } cases[] = {
    { ZIB_SYM_GLOBAL | ZIB_SYM_FUNCTION, "00001010 g     F" },
    { ZIB_SYM_LOCAL | ZIB_SYM_GLOBAL, "00001010 !      " },
    { ZIB_SYM_LOCAL | ZIB_SYM_DEBUGGING | ZIB_SYM_FILE, "00001010 l    df" },
    { ZIB_SYM_WEAK | ZIB_SYM_CONSTRUCTOR | ZIB_SYM_WARNING | ZIB_SYM_INDIRECT,
      "00001010  wCWI  " },
    { ZIB_SYM_DYNAMIC | ZIB_SYM_OBJECT, "00001010      DO" },
  };
  for (const auto &c : cases) {
    zib_symbol symbol {};
    symbol.section = &text;
    symbol.value = 0x10;
    symbol.flags = c.flags;
    char *text_out = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&text_out, &length);
    zib_print_symbol_line(out, &symbol);
    // The buffer and its length are valid only after the stream is closed or flushed, and the
    // buffer is then the caller's to free. Comparing the full length also shows that no newline is
    // written.
    fclose(out);
    EXPECT_EQ(std::string(text_out, length), std::string(c.line)) << c.flags;
    free(text_out);
  }
}

TEST_F(ZibCore, CompactSymbolsOfIntelHexAreRefused)
{
  std::string path = dir.file("h.hex");
  write_text(path, ":00000001FF\r\n");
  zib_file *file = zib_open_read(path.c_str(), "ihex");
  ASSERT_NE(file, nullptr);
  void *array = nullptr;
  unsigned size = 0;
  EXPECT_EQ(file->vector->read_compact_symbols(file, false, &array, &size), -1);
  EXPECT_EQ(zib_last_error(), zib_err_bad_operation);
  EXPECT_TRUE(zib_close_file(file));
}
