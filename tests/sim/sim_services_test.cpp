// tests/sim/sim_services_test.cpp: host services, system calls, the loader and the profile.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/fixture_kit.h"
#include "sim/sim_harness.h"
#include "sim/sim_internal.h"
#include "zib/zib.h"

namespace {

// A fresh temporary folder that is the current directory while the object lives.
struct temp_folder {
  // Both paths are absolute, so the destructor can return to the old folder and delete the new one
  // whatever the current directory is by then.
  std::string path;
  std::string previous;
  // mkdtemp fills in the six X characters of its argument, hence a writable array and not a string
  // literal. The current directory belongs to the whole process, so relative names used by the
  // test, the simulator and the simulated program all resolve in this folder.
  temp_folder () {
    char name[] = "/tmp/sim_services_XXXXXX";
    path = mkdtemp(name);
    char cwd[PATH_MAX];
    previous = getcwd(cwd, sizeof cwd);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  // Leaves the folder before deleting it. Tests declare this object ahead of the harness, so the
  // harness is destroyed first and the folder is still there while it shuts down.
  ~temp_folder () {
    EXPECT_EQ(chdir(previous.c_str()), 0);
    std::string command = "rm -rf '" + path + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
};

// Runs "body" with host descriptor "which" pointed at a temporary file and returns what was
// written there. The switch is made on the descriptor itself, so it catches direct write() calls
// as well as stdio output.
template <typename Body>
std::string capture_fd (int which, Body body) {
  // Text still buffered from before the call must reach the real stream now, or it would be
  // flushed into the file and counted as output of "body".
  fflush(stdout);
  fflush(stderr);
  char path[] = "/tmp/sim_capture_XXXXXX";
  int fd = mkstemp(path);
  int saved = dup(which);
  dup2(fd, which);
  body();
  // Pushes out what "body" left in the stdio buffers while the descriptor still leads to the file.
  // After the next dup2 that text would go to the real stream and be missing from the result.
  fflush(stdout);
  fflush(stderr);
  dup2(saved, which);
  close(saved);
  std::string text;
  // The descriptors joined by dup2 share one file offset, which the captured writes have moved to
  // the end, so reading has to start with a rewind.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
  close(fd);
  unlink(path);
  return text;
}

// Assembles "source" at 0x1000 in the harness's byte order and starts PC there.
void load_source (sim_harness &h, const std::string &source) {
  // The ASSERT macros return without a value, which is why this helper returns void. On an
  // assembly error it leaves before memory or PC is touched.
  std::vector<uint8_t> image;
  std::string errors;
  ASSERT_TRUE(fixkit_assemble_image(source, h.little ? FIXKIT_LITTLE : FIXKIT_BIG, 0x1000,
                                    &image, &errors))
      << errors;
  shsim_write_memory(1, 0x1000, image.data(), (int)image.size());
  h.set_reg(SH_REG_PC, 0x1000);
}

// The console slots are plain function pointers that cannot carry captured state, so the recorders
// append to these globals. They live across tests, so a test that reads them clears them first.
std::string console_seen, error_console_seen;

// Returns the full length, which the caller takes as the count of bytes written; the 3 expected
// from a 3-byte write comes from here.
int record_console (sim_host_services *, const char *buffer, int length) {
  console_seen.append(buffer, (size_t)length);
  return length;
}

int record_error_console (sim_host_services *, const char *buffer, int length) {
  error_console_seen.append(buffer, (size_t)length);
  return length;
}

// ---- the services table

TEST(SimHostServices, DescriptorsAreHandedOutFromThreeAndRunOutAtTen) {
  temp_folder folder;
  { std::ofstream("f") << "x"; }
  sim_host_services t = sim_default_host_services;
  t.initialise(&t);
  // Descriptors 0 to 2 belong to the standard streams, which leaves the seven slots 3 to 9. The
  // eighth open finds none free and fails with the simulated EMFILE.
  for (int expected = 3; expected <= 9; expected++) EXPECT_EQ(t.open(&t, "f", SIM_O_RDONLY), expected);
  EXPECT_EQ(t.open(&t, "f", SIM_O_RDONLY), -1);
  EXPECT_EQ(t.last_error(&t), SIM_EMFILE);
  // With 5 closed it is the only free slot. The failed open of a missing file must not use it up,
  // so the next good open gets 5 again.
  EXPECT_EQ(t.close(&t, 5), 0);
  EXPECT_EQ(t.open(&t, "missing", SIM_O_RDONLY), -1);
  EXPECT_EQ(t.last_error(&t), 2);   // ENOENT in the simulated program's numbering
  EXPECT_EQ(t.descriptor_open[5], 0);
  EXPECT_EQ(t.open(&t, "f", SIM_O_RDONLY), 5);
  // Shutting down releases the slots the program opened, such as 5, but the standard stream in
  // slot 1 stays marked open.
  t.shut_down(&t);
  EXPECT_EQ(t.descriptor_open[5], 0);
  EXPECT_EQ(t.descriptor_open[1], 1);
}

TEST(SimHostServices, BadDescriptorsAreRefusedWithoutTouchingTheHost) {
  sim_host_services t = sim_default_host_services;
  t.initialise(&t);
  char buffer[4];
  struct stat st;
  // 10 is one past the last slot, -1 lies below the first, and 4 is in range but has not been
  // opened in this table.
  for (int fd : {10, -1, 4}) {
    SCOPED_TRACE(fd);
    // Clears the error left by the previous round, so the SIM_EINVAL checked below has to come
    // from this round's read.
    t.last_host_error = 0;
    EXPECT_EQ(t.read(&t, fd, buffer, 4), -1);
    EXPECT_EQ(t.last_error(&t), SIM_EINVAL);
    EXPECT_EQ(t.write(&t, fd, buffer, 4), -1);
    EXPECT_EQ(t.seek(&t, fd, 0, SEEK_SET), -1);
    EXPECT_EQ(t.close(&t, fd), -1);
    EXPECT_EQ(t.is_terminal(&t, fd), -1);
    EXPECT_EQ(t.stat_descriptor(&t, fd, &st), -1);
  }
}

TEST(SimHostServices, ClosingTheProgramsStandardOutputKeepsTheDebuggersOwn) {
  temp_folder folder;
  { std::ofstream("f") << "x"; }
  sim_host_services t = sim_default_host_services;
  t.initialise(&t);
  EXPECT_EQ(t.close(&t, 1), 0);
  // F_GETFD fails with -1 on a closed descriptor, so any other result proves that the simulated
  // close did not reach the host's descriptor 1.
  EXPECT_NE(fcntl(1, F_GETFD), -1);   // this process's standard output is still open
  EXPECT_EQ(t.descriptor_open[1], 1);
  EXPECT_EQ(t.open(&t, "f", SIM_O_RDONLY), 3);   // slot 1 is never handed out
}

TEST(SimHostServices, WritesToTheStandardStreamsGoThroughTheConsoleSlots) {
  sim_host_services t = sim_default_host_services;
  t.initialise(&t);
  // The slots are replaced after initialise so that the recorders are the ones in place when write
  // looks up where descriptors 1 and 2 go.
  t.write_console = record_console;
  t.write_error_console = record_error_console;
  console_seen.clear();
  error_console_seen.clear();
  EXPECT_EQ(t.write(&t, 1, "out", 3), 3);
  EXPECT_EQ(t.write(&t, 2, "err", 3), 3);
  EXPECT_EQ(console_seen, "out");
  EXPECT_EQ(error_console_seen, "err");
}

TEST(SimHostServices, OpenFlagsAndErrorCodesTranslateByName) {
  sim_host_services t = sim_default_host_services;
  t.initialise(&t);
  struct row { int target; int host; };
  // Flags are compared as combinations, so a translation that handled single flags but dropped a
  // bit when several are set would show up here.
  const row flags[] = {
    {SIM_O_RDONLY, O_RDONLY},
    {SIM_O_WRONLY | SIM_O_CREAT | SIM_O_TRUNC, O_WRONLY | O_CREAT | O_TRUNC},
    {SIM_O_RDWR | SIM_O_APPEND | SIM_O_EXCL, O_RDWR | O_APPEND | O_EXCL},
    {SIM_O_WRONLY | SIM_O_SYNC | SIM_O_NONBLOCK | SIM_O_NOCTTY,
     O_WRONLY | O_SYNC | O_NONBLOCK | O_NOCTTY},
  };
  for (const row &r : flags) EXPECT_EQ(sim_translate_open_flags(&t, r.target), r.host) << r.target;
  // In this table the columns change roles: "target" holds the host's errno and "host" the number
  // the simulated program sees. ENOTEMPTY, for instance, is 39 on Linux but comes out as 90. A
  // code without a counterpart, like 9999, becomes 0.
  const row codes[] = {{ENOENT, 2}, {EACCES, 13}, {EEXIST, 17}, {ENOTEMPTY, 90},
                       {ENAMETOOLONG, 91}, {ENOSYS, 88}, {ETIMEDOUT, 116}, {0, 0}, {9999, 0}};
  for (const row &r : codes) EXPECT_EQ(sim_translate_errno(&t, r.target), r.host) << r.target;
  // Call number 4 has no host number in a freshly initialised table, which is reported as -1.
  EXPECT_EQ(sim_syscall_host_number(&t, 4), -1);
}

TEST(SimHostServices, StatLayoutFillsDeviceAndInode) {
  sim_host_services t = sim_default_host_services;
  t.initialise(&t);
  struct stat st = {};
  st.st_dev = 0x0102;
  st.st_ino = 0x0A0B0C0D;
  // A null buffer asks only for the size. Without a layout that is 0; with the layout set below it
  // is 2 + 4 + 4 = 10 bytes.
  EXPECT_EQ(sim_write_stat_layout(&t, &st, nullptr), 0);   // no layout
  t.stat_layout = "st_dev,2:st_ino,4:st_mode,4";
  EXPECT_EQ(sim_write_stat_layout(&t, &st, nullptr), 10);
  unsigned char buffer[10];
  // The 0xEE fill shows that the last four bytes are really written: st_mode is 0, and its zeros
  // would otherwise look the same as an untouched buffer.
  memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(sim_write_stat_layout(&t, &st, buffer), 10);
  // Each field is written low byte first in the width its layout entry gives: st_dev 0x0102
  // becomes 02 01, and st_ino 0x0A0B0C0D becomes 0D 0C 0B 0A.
  const unsigned char expected[10] = {0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 0, 0, 0, 0};
  EXPECT_EQ(memcmp(buffer, expected, 10), 0);
  EXPECT_EQ(sim_file_exists(&t, "/"), 3);
  EXPECT_EQ(sim_file_exists(&t, "/no/such/file"), 2);
}

// ---- system calls from a simulated program

const char file_calls_program[] = R"(
_start:
  mov.l #results, r9
  mov #5, r4              ! open("data", write-only | create | truncate)
  mov.l #name, r5
  mov.l #0x601, r6
  trapa #34
  mov.l r0, @r9
  mov r0, r8
  mov #4, r4              ! write(fd, "hello", 5)
  mov r8, r5
  mov.l #text, r6
  mov #5, r7
  trapa #34
  mov.l r0, @(4,r9)
  mov #6, r4              ! close(fd)
  mov r8, r5
  trapa #34
  mov.l r0, @(8,r9)
  mov #5, r4              ! open("data", read-only)
  mov.l #name, r5
  mov #0, r6
  trapa #34
  mov r0, r8
  mov #19, r4             ! lseek(fd, 1, SEEK_SET)
  mov r8, r5
  mov #1, r6
  mov #0, r7
  trapa #34
  mov.l r0, @(12,r9)
  mov #3, r4              ! read(fd, buffer, 10)
  mov r8, r5
  mov.l #buffer, r6
  mov #10, r7
  trapa #34
  mov.l r0, @(16,r9)
  mov #6, r4
  mov r8, r5
  trapa #34
  mov #38, r4             ! stat("data", record)
  mov.l #name, r5
  mov.l #record, r6
  trapa #34
  mov.l r0, @(20,r9)
  mov #15, r4             ! chmod("data", 0600)
  mov.l #name, r5
  mov.l #0x180, r6
  trapa #34
  mov.l r0, @(24,r9)
  mov.l #201, r4          ! utime("data", {1000000000, 1200000000})
  mov.l #name, r5
  mov.l #times, r6
  trapa #34
  mov.l r0, @(28,r9)
  mov #38, r4             ! stat("missing", record2)
  mov.l #missing, r5
  mov.l #record2, r6
  trapa #34
  mov.l r0, @(32,r9)
  mov.l r1, @(36,r9)
  mov #1, r4              ! exit(7)
  mov #7, r5
  trapa #34
  .pool
  .align 4
results:
  .space 64
record:
  .space 52
record2:
  .space 52
times:
  .long 1000000000
  .long 1200000000
buffer:
  .space 16
name:
  .asciz "data"
missing:
  .asciz "missing"
text:
  .ascii "hello"
)";

// The parameter is the byte order handed to sim_harness::open, true meaning little-endian, so each
// test here runs once per order.
class SimSystemCalls : public ::testing::TestWithParam<bool> {};

TEST_P(SimSystemCalls, FileCallsMakeTheRightFileAndReturnValues) {
  temp_folder folder;
  sim_harness h;
  h.open(GetParam());
  load_source(h, file_calls_program);
  uint32_t results = 0, record = 0, buffer = 0;
  fixkit_object object;
  std::string errors;
  fixkit_asm_options options;
  // load_source keeps only the image, so the source is assembled again to learn the label
  // addresses. This relies on the default options starting at 0x1000 as well. The byte order does
  // not matter here, since it changes how words are stored and not where they lie.
  ASSERT_TRUE(fixkit_assemble(file_calls_program, options, &object, &errors)) << errors;
  fixkit_label_value(object, "results", &results);
  fixkit_label_value(object, "record", &record);
  fixkit_label_value(object, "buffer", &buffer);
  h.run();

  int reason = 0, value = 0;
  shsim_stop_cause(1, &reason, &value);
  EXPECT_EQ(reason, SHSIM_REASON_EXITED);
  EXPECT_EQ(value, 7);
  // The exit code is also left in r0, while r1 still holds the error of the last failing call
  // because exit does not clear it.
  EXPECT_EQ(h.reg(0), 7u);
  EXPECT_EQ(h.reg(1), 2u);   // the last error: the missing file's
  EXPECT_EQ(h.peek(results + 0, 4), 3u);      // first descriptor
  EXPECT_EQ(h.peek(results + 4, 4), 5u);      // bytes written
  EXPECT_EQ(h.peek(results + 8, 4), 0u);      // close
  EXPECT_EQ(h.peek(results + 12, 4), 1u);     // lseek
  // The file holds "hello" and the seek moved to offset 1, so of the 10 bytes asked for only the 4
  // of "ello" are left. They fill buffer[0] to buffer[3], and buffer[4] keeps its initial zero.
  EXPECT_EQ(h.peek(results + 16, 4), 4u);     // bytes read after the seek
  EXPECT_EQ(h.peek(buffer, 1), (uint32_t)'e');
  EXPECT_EQ(h.peek(buffer + 3, 1), (uint32_t)'o');
  EXPECT_EQ(h.peek(buffer + 4, 1), 0u);
  EXPECT_EQ(h.peek(results + 20, 4), 0u);     // stat
  EXPECT_EQ(h.peek(record + 16, 4), 5u);      // size
  // Only the file type is compared, because at this point in the program the permission bits still
  // depend on the creation mode and the host's umask.
  EXPECT_EQ(h.peek(record + 4, 4) & S_IFMT, (uint32_t)S_IFREG);
  EXPECT_EQ(h.peek(results + 24, 4), 0u);     // chmod
  EXPECT_EQ(h.peek(results + 28, 4), 0u);     // utime
  EXPECT_EQ(h.peek(results + 32, 4), 0xFFFFFFFFu);   // stat of a missing file
  EXPECT_EQ(h.peek(results + 36, 4), 2u);            // "no such file"

  // From here the file is checked through the host's own calls, so the test does not depend on
  // what the simulator reported. The stat comes before the contents are read, since a read can
  // move the access time away from the value utime set.
  struct stat st;
  ASSERT_EQ(stat("data", &st), 0);
  EXPECT_EQ(st.st_size, 5);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_atime, 1000000000);
  EXPECT_EQ(st.st_mtime, 1200000000);
  std::ifstream in("data");
  std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(contents, "hello");
}

TEST_P(SimSystemCalls, WritesToDescriptorOneBypassTheTableAndTwoUsesIt) {
  sim_harness h;
  h.open(GetParam());
  // Both console slots get recorders, so the test can tell the two routes apart: descriptor 2 must
  // show up in its recorder, while descriptor 1 must leave console_seen empty and appear on the
  // host's standard output.
  h.table.write_console = record_console;
  h.table.write_error_console = record_error_console;
  console_seen.clear();
  error_console_seen.clear();
  load_source(h, R"(
  mov #4, r4
  mov #1, r5
  mov.l #out, r6
  mov #4, r7
  trapa #34
  mov r0, r10
  mov #4, r4
  mov #2, r5
  mov.l #err, r6
  mov #3, r7
  trapa #34
  mov #0x41, r0
  trapa #1
  sleep
  .pool
out:
  .ascii "out\n"
err:
  .ascii "err"
)");
  std::string out = capture_fd(1, [&] { h.run(); });
  // The "A" comes from TRAPA #1, which prints the character in r0 and leaves r0 as it was. The
  // write's result of 4 was therefore copied to r10 beforehand.
  EXPECT_EQ(out, "out\nA");
  EXPECT_EQ(console_seen, "");
  EXPECT_EQ(error_console_seen, "err");
  EXPECT_EQ(h.reg(10), 4u);
  EXPECT_EQ(h.reg(0), 0x41u);
}

TEST_P(SimSystemCalls, PointerArgumentsStayInsideSimulatedMemory) {
  temp_folder folder;
  sim_harness h;
  // 12 is the base-2 logarithm of the memory size, so addresses run from 0 to 0xFFF.
  h.open(GetParam(), 12);   // 4 KB
  // write(2, 0xFF0, 0x100): the buffer runs past the end of memory and wraps.
  h.table.write_error_console = record_error_console;
  error_console_seen.clear();
  // MOV #4,R4; MOV #2,R5; two PC-relative loads into R6 and R7; TRAPA #34; SLEEP. The loads read
  // from 0x10C and 0x110, so the pokes below must stay at those addresses. The first one replaces
  // the two NOPs that fill out the code.
  h.put_code(0x100, {0xE404, 0xE502, 0xD601, 0xD702, 0xC322, 0x001B, 0x0009, 0x0009});
  h.poke(0x10C, 0xFF0, 4);
  h.poke(0x110, 0x100, 4);
  h.poke(0xFF0, 'Z', 1);
  h.poke(0x000, 'W', 1);
  h.set_reg(SH_REG_PC, 0x100);
  h.run();
  EXPECT_EQ(h.reg(0), 0x100u);
  ASSERT_EQ(error_console_seen.size(), 0x100u);
  EXPECT_EQ(error_console_seen[0], 'Z');
  // The bytes from 0xFF0 to 0xFFF are 0x10 in number, so index 0x10 of the output is the byte at
  // address 0, where the "W" was stored.
  EXPECT_EQ(error_console_seen[0x10], 'W');
}

TEST_P(SimSystemCalls, UnknownCallsChangeNothingAndTheRunGoesOn) {
  sim_harness h;
  h.open(GetParam());
  h.put_code(0x1000, {0xE463, 0xC303, 0x001B});   // MOV #99,R4; TRAPA #3; SLEEP
  // Marker values that an unhandled call must leave alone. A result or error code written by
  // mistake would replace them.
  h.set_reg(0, 0x1234);
  h.set_reg(1, 0x5678);
  h.set_reg(SH_REG_PC, 0x1000);
  h.run();
  // SIGTRAP is the stop that SLEEP gives, so reaching it shows that the run went past the unknown
  // call.
  EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
  EXPECT_EQ(h.reg(0), 0x1234u);
  EXPECT_EQ(h.reg(1), 0x5678u);
}

TEST_P(SimSystemCalls, AMisalignedStatRecordStopsWithSigbus) {
  temp_folder folder;
  { std::ofstream("f") << "x"; }
  sim_harness h;
  h.open(GetParam());
  load_source(h, R"(
  mov #38, r4
  mov.l #name, r5
  mov.l #0x2001, r6
  trapa #34
  sleep
  .pool
name:
  .asciz "f"
)");
  // The file "f" exists, so the lookup itself has no reason to fail and the stop comes from the
  // odd record address 0x2001.
  h.run();
  EXPECT_EQ(h.cause(), SHSIM_SIGBUS);
  EXPECT_EQ(h.reg(0), 0u);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, SimSystemCalls, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Little" : "Big"; });

// ---- the loader

std::string write_coff (const std::string &source, fixkit_endian endian, const char *name) {
  fixkit_object object;
  std::string errors;
  fixkit_asm_options options;
  options.endian = endian;
  EXPECT_TRUE(fixkit_assemble(source, options, &object, &errors)) << errors;
  std::vector<uint8_t> bytes = fixkit_write_coff(object);
  // The stream is a temporary that is closed at the end of this statement, so the file is complete
  // on disk before its name is returned.
  std::ofstream(name, std::ios::binary).write((const char *)bytes.data(), (long)bytes.size());
  return name;
}

// True when the object-file library reads SH COFF; the loader tests that need a real
// object file are skipped (and say so) while it does not.
bool zib_reads_coff () {
  // The probe gets a folder of its own, so it leaves nothing behind and can be called with or
  // without a temp_folder already active. The nested object returns to whichever folder was
  // current.
  temp_folder folder;
  write_coff("  nop\n", FIXKIT_BIG, "probe.coff");
  zib_file *file = zib_open_read("probe.coff", nullptr);
  if (!file) return false;
  bool ok = zib_identify_format(file, zib_kind_object);
  zib_close_file(file);
  return ok;
}

// This has to be a macro: GTEST_SKIP returns from the function that contains it, and inside a
// helper the test body would simply carry on.
#define SKIP_WITHOUT_COFF()                                                             \
  if (!zib_reads_coff()) GTEST_SKIP() << "the object-file library does not read SH COFF yet"

TEST(SimLoader, LoadsSectionsAtRunAddressesWithProgressLines) {
  SKIP_WITHOUT_COFF();
  temp_folder folder;
  sim_harness h;
  h.open(false);
  write_coff(R"(
  .text
_start:
  mov #3, r1
  sleep
  .data
value:
  .long 0x11223344
  .section .empty, 0x40, 0x3000
  .bss
  .space 16
)", FIXKIT_BIG, "prog.coff");
  // .text holds two 2-byte instructions and .data one long, 8 bytes or 64 bits in total. .data
  // begins at 0x1010, the next 16-byte boundary after the text ends at 0x1004.
  EXPECT_EQ(shsim_load(1, "prog.coff", nullptr), 1);
  EXPECT_EQ(sim_harness::printed.find("Loading section .text, size 0x4 vma 0x1000\n"), 0u)
      << sim_harness::printed;
  EXPECT_NE(sim_harness::printed.find("Loading section .data, size 0x4 vma 0x1010\n"),
            std::string::npos);
  // Neither the section without contents nor .bss has bytes to copy, so no line is printed for
  // them and they add nothing to the transfer total.
  EXPECT_EQ(sim_harness::printed.find(".empty"), std::string::npos);
  EXPECT_EQ(sim_harness::printed.find(".bss"), std::string::npos);
  EXPECT_NE(sim_harness::printed.find("Start address 0x1000\nTransfer rate: 64 bits in <1 sec.\n"),
            std::string::npos)
      << sim_harness::printed;
  EXPECT_EQ(h.peek(0x1010, 4), 0x11223344u);

  zib_file *file = zib_open_read("prog.coff", nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
  // A nonzero marker shows that creating the program clears the registers besides setting PC to
  // the file's start address. The code loaded earlier stays in memory, as the run that leaves 3 in
  // r1 proves.
  h.set_reg(3, 9);
  shsim_create_program(1, file);
  EXPECT_EQ(h.reg(SH_REG_PC), 0x1000u);
  EXPECT_EQ(h.reg(3), 0u);
  h.run();
  EXPECT_EQ(h.reg(1), 3u);
  zib_close_file(file);
}

TEST(SimLoader, AQuietOpenLoadsWithoutLinesAndSectionsAboveMemoryWrap) {
  SKIP_WITHOUT_COFF();
  temp_folder folder;
  sim_harness h;
  h.open(true);
  const char *argv[] = {"vornsim", nullptr};
  // Opens the simulator again with an argument list that holds only the program name, which makes
  // the load print nothing. It has to follow h.open, whose own opening gives the progress lines
  // seen in the previous test.
  shsim_open(0, &h.table, nullptr, const_cast<char *const *>(argv));
  write_coff(R"(
  .section .high, 0x40, 0x80100
  .long 0xCAFEF00D
)", FIXKIT_LITTLE, "high.coff");
  EXPECT_EQ(shsim_load(1, "high.coff", nullptr), 1);
  EXPECT_EQ(sim_harness::printed, "");
  // Addresses wrap at the size of memory, so 0x80100 lands at 0x80100 - 0x80000 = 0x100.
  EXPECT_EQ(h.peek(0x100, 4), 0xCAFEF00Du);
}

// A section whose contents cannot be read (its file offset lies past the end of the file)
// is loaded as zeros, never as whatever the host's buffer held.
TEST(SimLoader, AnUnreadableSectionLoadsAsZeros) {
  SKIP_WITHOUT_COFF();
  temp_folder folder;
  sim_harness h;
  h.open(false);
  write_coff("  .data\n  .long 0x11223344\n", FIXKIT_BIG, "bad.coff");
  std::vector<uint8_t> bytes;
  {
    std::ifstream in("bad.coff", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // File header: 20 bytes plus the optional header (size at offset 16); each section
  // header is 40 bytes with the contents' file offset at 20.
  uint32_t optional = fixkit_get16(bytes, 16, FIXKIT_BIG);
  uint32_t sections = fixkit_get16(bytes, 2, FIXKIT_BIG);
  for (uint32_t i = 0; i < sections; i++) {
    // Where the file offset of section i is stored: past the file header, the optional header and
    // the earlier section headers. Without an optional header the first would be at 20 + 0 + 0 +
    // 20 = 40.
    size_t at = 20 + optional + 40 * i + 20;
    // A zero offset marks a section without contents and stays as it is. Any other becomes
    // 0x00F0F0F0, about 15.8 million, far beyond the end of this small file.
    if (fixkit_get32(bytes, at, FIXKIT_BIG) != 0)
      for (int b = 0; b < 4; b++) bytes[at + b] = b == 0 ? 0x00 : 0xF0;   // 0x00F0F0F0
  }
  { std::ofstream("bad.coff", std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size()); }
  // Filling memory first separates zeros written by the load from memory that was zero anyway. The
  // word at 0x1004 must keep the pattern, which shows that only the section's 4 bytes were
  // cleared.
  for (uint32_t a = 0x1000; a < 0x1020; a += 4) h.poke(a, 0xAAAAAAAA, 4);
  shsim_load(1, "bad.coff", nullptr);
  EXPECT_NE(sim_harness::printed.find("Loading section .data, size 0x4 vma 0x1000\n"),
            std::string::npos) << sim_harness::printed;
  EXPECT_EQ(h.peek(0x1000, 4), 0u);
  EXPECT_EQ(h.peek(0x1004, 4), 0xAAAAAAAAu);
}

TEST(SimLoader, FailuresArePrintedWithTheProgramName) {
  temp_folder folder;
  sim_harness h;
  h.open(false);
  { std::ofstream("notes.txt") << "just some text\n"; }
  write_coff(R"(
  .section .comment, 0x200
  .ascii "no code here"
)", FIXKIT_BIG, "info.coff");
  // Each message is matched as a prefix, because two of them end in a reason that the test leaves
  // open.
  struct row { const char *path; const char *message; };
  const row rows[] = {
    {"nothing.coff", "vornsim: can't open \"nothing.coff\": "},
    {"notes.txt", "vornsim: \"notes.txt\" is not an object file: "},
    {"info.coff", "vornsim: no loadable sections \"info.coff\"\n"},
  };
  const bool coff = zib_reads_coff();
  for (const row &r : rows) {
    if (!coff && strcmp(r.path, "info.coff") == 0) continue;   // needs the COFF reader
    // "printed" is static and collects output across loads, so without this the prefix check would
    // look at the previous row's message.
    sim_harness::printed.clear();
    EXPECT_EQ(shsim_load(1, r.path, nullptr), 0);
    EXPECT_EQ(sim_harness::printed.find(r.message), 0u) << sim_harness::printed;
  }
}

// ---- the profile

TEST(SimProfile, GmonOutHoldsTheHeaderHistogramAndCallArcs) {
  temp_folder folder;
  sim_harness h;
  h.open(false);
  // 4 bits gives 16 two-byte counters, each covering 4 bytes of code, so the profile spans
  // addresses 0 to 63. A PC of 0x10 is counted in entry 0x10 / 4 = 4. A rate of 1 samples every
  // instruction in this program.
  shsim_set_profile_bits(4);
  shsim_set_profile_rate(1);
  // 0x00: MOV.L target,R1; JSR @R1; NOP; SLEEP; (0x10) target: RTS; NOP
  h.put_code(0x0, {0xD101, 0x410B, 0x0009, 0x001B, 0x0000, 0x0010, 0x0000, 0x0000,
                   0x000B, 0x0009});
  h.poke(0x8, 0x10, 4);
  h.set_reg(SH_REG_PC, 0);
  h.run();
  shsim_set_profile_rate(0);
  FILE *f = shsim_machine().profile_file;
  ASSERT_NE(f, nullptr);
  // The simulator still has the file open, so its buffered data must be flushed before a second
  // stream can read the whole file.
  fflush(f);
  std::ifstream in("gmon.out", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A 12-byte header, 32 bytes of histogram and one 12-byte call arc make 56 bytes. The size
  // stored in the header is 44, since it covers the header and histogram but not the arcs.
  ASSERT_EQ(bytes.size(), 12u + 2 * 16 + 12);
  EXPECT_EQ(fixkit_get32(bytes, 0, FIXKIT_BIG), 0u);
  EXPECT_EQ(fixkit_get32(bytes, 4, FIXKIT_BIG), 64u);
  EXPECT_EQ(fixkit_get32(bytes, 8, FIXKIT_BIG), 44u);
  // A sample per instruction at the PC after it: 0x2, 0x10 (JSR), 0x6 (RTS), 0x6 (SLEEP).
  EXPECT_EQ(fixkit_get16(bytes, 12 + 2 * 0, FIXKIT_BIG), 1u);
  EXPECT_EQ(fixkit_get16(bytes, 12 + 2 * 1, FIXKIT_BIG), 2u);
  EXPECT_EQ(fixkit_get16(bytes, 12 + 2 * 4, FIXKIT_BIG), 1u);
  // The arc follows the histogram at 12 + 32 = 44. JSR sits at 0x2 and its delay slot at 0x4, so
  // the return address is 6.
  EXPECT_EQ(fixkit_get32(bytes, 44, FIXKIT_BIG), 6u);      // return address
  EXPECT_EQ(fixkit_get32(bytes, 48, FIXKIT_BIG), 0x10u);   // callee
  EXPECT_EQ(fixkit_get32(bytes, 52, FIXKIT_BIG), 1u);
  fclose(f);
  // The profile settings and the open file are kept in the simulator's machine state and not in
  // the harness. The test closes the file, drops the pointer to it and empties the histogram so
  // that later tests do not inherit them.
  shsim_machine().profile_file = nullptr;
  shsim_machine().histogram.clear();
  shsim_set_profile_bits(17);
}

// A "gmon.out" that cannot be opened (here a folder of that name) is said once per prepare
// on standard error; the run goes on without the file, and a later prepare opens it.
TEST(SimProfile, AnUnopenableProfileIsReportedAndTriedAgain) {
  temp_folder folder;
  ASSERT_EQ(mkdir("gmon.out", 0755), 0);
  sim_harness h;
  h.open(false);
  shsim_set_profile_bits(4);
  shsim_set_profile_rate(1);
  h.put_code(0x0, {0x0009, 0x0009, 0x001B});
  h.set_reg(SH_REG_PC, 0);
  std::string said = capture_fd(2, [&] { h.run(); });
  EXPECT_EQ(said, "Can't open gmon.out\n");
  EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
  // Two NOPs and a SLEEP cost one cycle each, so the missing profile file did not change the
  // count.
  EXPECT_EQ(h.reg(SH_SIM_CYCLES), 3u);
  EXPECT_EQ(shsim_machine().profile_file, nullptr);
  // With the folder gone the name is free again, and the second run's prepare can create the file
  // without a new message.
  ASSERT_EQ(rmdir("gmon.out"), 0);
  h.set_reg(SH_REG_PC, 0);
  said = capture_fd(2, [&] { h.run(); });
  shsim_set_profile_rate(0);
  EXPECT_EQ(said, "");
  FILE *f = shsim_machine().profile_file;
  ASSERT_NE(f, nullptr);
  fflush(f);
  struct stat st;
  ASSERT_EQ(stat("gmon.out", &st), 0);
  // The program makes no calls, so the file is only the header and the histogram, 44 bytes.
  EXPECT_EQ(st.st_size, 12 + 2 * 16);
  fclose(f);
  shsim_machine().profile_file = nullptr;
  shsim_machine().histogram.clear();
  shsim_set_profile_bits(17);
}

// A DT/BF loop of 70,000 rounds sampled every cycle: the two counters of the loop stop at
// 65000, the cycles come out as without profiling (taken BF = 3 cycles), and a
// little-endian simulator writes the file little-endian.
TEST(SimProfile, CountersStopAt65000AndCyclesAreTheUnprofiledSum) {
  temp_folder folder;
  sim_harness h;
  // 0x0: MOV.L count,R1; 0x2: DT R1; 0x4: BF 0x2; 0x6: SLEEP; 0xC: count
  const std::vector<uint16_t> code = {0xD102, 0x4110, 0x8BFD, 0x001B, 0x0009, 0x0009};
  // MOV.L and SLEEP run once and the DT/BF pair 70,000 times, giving 140,002 instructions. BF is
  // taken on all rounds but the last and costs 2 extra cycles each time, so the total is 140,002 +
  // 139,998 = 280,000 cycles.
  const uint32_t instructions = 1 + 2 * 70000 + 1, cycles = instructions + 2 * 69999;
  // The same program runs first without profiling and then with it, against the same expected
  // counts, so any cost added by sampling would fail the second pass.
  for (bool profiled : {false, true}) {
    h.open(true);
    if (profiled) {
      shsim_set_profile_bits(4);
      shsim_set_profile_rate(1);
    }
    h.put_code(0x0, code);
    h.poke(0xC, 70000, 4);
    h.set_reg(SH_REG_PC, 0);
    h.run();
    shsim_set_profile_rate(0);
    EXPECT_EQ(h.cause(), SHSIM_SIGTRAP);
    EXPECT_EQ(h.reg(SH_SIM_INSTRUCTIONS), instructions) << profiled;
    EXPECT_EQ(h.reg(SH_SIM_CYCLES), cycles) << profiled;
  }
  FILE *f = shsim_machine().profile_file;
  ASSERT_NE(f, nullptr);
  fflush(f);
  std::ifstream in("gmon.out", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 12u + 2 * 16);
  EXPECT_EQ(fixkit_get32(bytes, 4, FIXKIT_LITTLE), 64u);
  EXPECT_EQ(fixkit_get32(bytes, 8, FIXKIT_LITTLE), 44u);
  // Both entries pass 65,000 in 70,000 rounds. A 16-bit counter left to run would wrap at 65,536
  // and end near 4,464, so stopping early keeps the busiest code at the top of the profile.
  EXPECT_EQ(fixkit_get16(bytes, 12 + 2 * 0, FIXKIT_LITTLE), 65000u);   // PC 0x2 after BF
  EXPECT_EQ(fixkit_get16(bytes, 12 + 2 * 1, FIXKIT_LITTLE), 65000u);   // PC 0x4, 0x6
  EXPECT_EQ(fixkit_get16(bytes, 12 + 2 * 2, FIXKIT_LITTLE), 0u);
  fclose(f);
  shsim_machine().profile_file = nullptr;
  shsim_machine().histogram.clear();
  shsim_set_profile_bits(17);
}

}  // namespace

// ---- the fixture programs, loaded from their files and run to the end

namespace {

struct fixture_program {
  const char *name;
  int exit_code;          // -1: stops with SIGILL instead
  const char *output;     // on this process's standard output
};

// The parameter is the end of the fixture's file name, which selects both the format and the byte
// order.
class SimFixturePrograms : public ::testing::TestWithParam<const char *> {};

TEST_P(SimFixturePrograms, LoadedProgramsRunToTheirExitCodes) {
  // One row serves both byte orders, since the same source must give the same exit code and output
  // in either.
  const fixture_program programs[] = {
    {"exit7", 7, ""},    {"loop", 10, ""},       {"calls", 34, ""},  {"recurse", 55, ""},
    {"hello", 0, "hello, world\n"}, {"noprologue", 12, ""}, {"coffdebug", 18, ""},
    {"twounits", 42, ""}, {"selfcheck", 0, ""}, {"illegal", -1, ""},
    {"types", 21, ""},    {"cofftypes", 21, ""},
  };
  for (const fixture_program &p : programs) {
    SCOPED_TRACE(p.name);
    const std::string path = std::string(VORN_FIXTURE_DIR) + "/" + p.name + "-" + GetParam();
    sim_harness h;
    // The byte order is taken from the file name: "le.coff" contains "le" and "be.coff" does not.
    // A new suffix has to keep to that.
    h.open(strstr(GetParam(), "le") != nullptr);
    const char *argv[] = {"vornsim", nullptr};
    shsim_open(0, &h.table, nullptr, const_cast<char *const *>(argv));
    ASSERT_EQ(shsim_load(1, path.c_str(), nullptr), 1) << sim_harness::printed;
    zib_file *file = zib_open_read(path.c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
    // Loading has already filled memory; this step takes the start address from the file. The file
    // can be closed before the run because nothing reads it after this call.
    shsim_create_program(1, file);
    zib_close_file(file);
    // The capture has to work on descriptor 1 itself, because the simulated program's writes to
    // standard output bypass the console slot in the table.
    std::string out = capture_fd(1, [&] { h.run(); });
    int reason = 0, value = 0;
    shsim_stop_cause(1, &reason, &value);
    if (p.exit_code < 0) {
      EXPECT_EQ(reason, SHSIM_REASON_STOPPED);
      EXPECT_EQ(value, SHSIM_SIGILL);
    } else {
      EXPECT_EQ(reason, SHSIM_REASON_EXITED);
      EXPECT_EQ(value, p.exit_code);
    }
    EXPECT_EQ(out, p.output);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SimFixturePrograms,
                         ::testing::Values("be.coff", "le.coff"),
                         [](const auto &info) {
                           std::string name = info.param;
                           // Test name suffixes may hold only letters, digits and underscores, so
                           // the dotted file names cannot be used directly. Every value other than
                           // "be.coff" maps to "LittleCoff", so a third format needs its own case
                           // to keep the names unique.
                           return name == "be.coff" ? std::string("BigCoff") : std::string("LittleCoff");
                         });

TEST(SimLoadedFormats, SRecordsLoadAndRunToo) {
  const std::string path = std::string(VORN_FIXTURE_DIR) + "/loop-be.srec";
  sim_harness h;
  h.open(false);
  ASSERT_EQ(shsim_load(1, path.c_str(), nullptr), 1) << sim_harness::printed;
  // Only the beginning of each line is checked, so the test does not depend on the section names
  // or the transfer size for this format.
  EXPECT_NE(sim_harness::printed.find("Loading section "), std::string::npos);
  EXPECT_NE(sim_harness::printed.find("Transfer rate: "), std::string::npos);
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
  shsim_create_program(1, file);
  zib_close_file(file);
  h.run();
  int reason = 0, value = 0;
  shsim_stop_cause(1, &reason, &value);
  EXPECT_EQ(reason, SHSIM_REASON_EXITED);
  // The same exit code that the COFF builds of "loop" give in the table above.
  EXPECT_EQ(value, 10);
}

}  // namespace
