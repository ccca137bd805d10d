// tests/remote/monitor_test.cpp: S-records and the ROM-monitor engine.
//
// The records are built from the breaks fixture's .text; the download goes over a
// scripted line.  The engine runs against small descriptions of our own, with a scripted
// character source and sink in place of the monitor line.
#include <cerrno>
#include <pty.h>
#include <unistd.h>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/interpreter_fixture.h"
#include "infrun/target.h"
#include "remote/monitor.h"
#include "remote/serial.h"
#include "remote/srec.h"
#include "remote/test_hooks.h"
#include "zib/zib.h"

namespace {

// ---- The scripted line ------------------------------------------------------------------

std::deque<int> incoming;           // what the "monitor" answers, byte by byte
std::string sent;                   // what the engine wrote

// Each byte passes through unsigned char, so 0x80 and above are queued as 128 to 255 and not as
// negative ints.
void answer (const std::string &text)
{
  for (unsigned char c : text)
    incoming.push_back(c);
}

// Takes the next queued byte whatever time-out is asked. An empty queue reports SERIAL_TIMEOUT at
// once, so a script that is too short ends in the engine's time-out error instead of hanging the
// test. The queue holds ints so that a line code such as SERIAL_EOF can be queued among the bytes.
int scripted_source (int)
{
  if (incoming.empty())
    return SERIAL_TIMEOUT;
  int c = incoming.front();
  incoming.pop_front();
  return c;
}

int scripted_sink (const char *bytes, int length)
{
  sent.append(bytes, static_cast<size_t>(length));
  return 0;
}

// These line_ functions give the download the same two buffers that the engine tests use, so a
// test can check either path through "sent".
int line_read (serial_line *, int timeout) { return scripted_source(timeout); }
int line_write (serial_line *, const char *bytes, size_t count)
{
  sent.append(bytes, count);
  return 0;
}
int line_discard (serial_line *) { return 0; }
// The 99 only marks the line as open; reads and writes here go to the buffers and do not use the
// descriptor.
int line_open (serial_line *line, const char *) { line->descriptor = 99; return 0; }
void line_close (serial_line *line) { line->descriptor = -1; }

// Only the operations that a download over this line needs are filled in. The null entries have no
// fallback here, so new code that calls one on this line needs a stub first.
serial_interface scripted_kind = {
  .name = "scripted-monitor", .link = nullptr, .open = line_open, .close = line_close,
  .read_char = line_read, .write = line_write, .discard_output = line_discard,
  .discard_input = line_discard, .send_break_signal = nullptr, .make_raw = nullptr,
  .get_tty_state = nullptr, .set_tty_state = nullptr, .print_tty_state = nullptr,
  .set_tty_state_no_flush = nullptr, .set_baud_rate = nullptr, .set_stop_bits = nullptr,
  .wait_output_drained = nullptr,
};

std::string fixture (const char *name) { return std::string(VORN_FIXTURE_DIR) + "/" + name; }

// Fixture for the record tests: holds the object file open for the length of one test, with its
// .text section at hand.
class SrecTest : public InterpreterTest {
protected:
  zib_file *file = nullptr;
  // Belongs to "file" and is found by walking its section list, so it must not be used once the
  // file is closed.
  zib_section *text = nullptr;

  // The format has to be identified before the section list is walked. The two buffers are globals
  // shared by all the tests, so they are emptied here, or bytes left by an earlier test would be
  // read as answers.
  void SetUp () override
  {
    InterpreterTest::SetUp();
    file = zib_open_read(fixture("breaks-be.coff").c_str(), nullptr);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(zib_identify_format(file, zib_kind_object));
    for (zib_section *s = file->sections; s; s = s->next)
      if (std::strcmp(s->name, ".text") == 0)
        text = s;
    ASSERT_NE(text, nullptr);
    incoming.clear();
    sent.clear();
  }
  void TearDown () override
  {
    zib_close_file(file);
    InterpreterTest::TearDown();
  }
};

// The sum of a record's bytes after "S" and the type, checksum included: 0xFF when sound.
unsigned record_sum (const std::string &record)
{
  unsigned sum = 0;
  // Starts at 2 to skip "S" and the type digit, and takes two hex digits at a time up to the
  // carriage return. For "S0030000FC\r" that is 03 + 00 + 00 + FC = FF.
  for (size_t i = 2; i + 1 < record.size() && record[i] != '\r'; i += 2)
    sum += static_cast<unsigned>(std::stoul(record.substr(i, 2), nullptr, 16));
  return sum & 0xFF;
}

// ---- make_srec ----------------------------------------------------------------------------

TEST_F(SrecTest, DataRecordsCarryWhatTheLengthAndTheSectionAllow)
{
  struct { uint32_t address; uint64_t offset; int length; int types; int bytes; const char *head; }
  // The count byte after the type covers address, data and checksum. In the first row 0x26 = 38 =
  // 2 + 35 + 1; with 4-byte addresses the same count leaves 33 data bytes, and with 3-byte ones
  // 34. In the last row the section ends at 0xcc, so from offset 0xc0 only 12 bytes are left and
  // the count is 0x0F = 2 + 12 + 1.
  cases[] = {
    { 0x1000,     0,    80, SREC_ALL_TYPES, 35, "S1261000" },    // 80 - 4 - 6 = 70 digits
    { 0x1000,     0,    80, 4 | 32,         33, "S32600001000" },// 4-byte addresses only
    { 0x1000,     0,    32, 4 | 32,          9, "S30E00001000" },// the engine's length
    { 0x12345,    0,    80, SREC_ALL_TYPES, 34, "S226012345" },  // 3-byte address
    { 0x10c0,     0xc0, 80, SREC_ALL_TYPES, 12, "S10F10C0" },    // the section's last 12
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE(c.head);
      char record[SREC_MAX_RECORD];
      // make_srec takes the longest record allowed through this pointer and stores the real length
      // there, so each case works on a copy.
      int length = c.length;
      EXPECT_EQ(make_srec(record, c.address, file, text, c.offset, &length, c.types), c.bytes);
      std::string r = record;
      // A search backwards that may start only at 0 finds the text just when the record begins
      // with it.
      EXPECT_EQ(r.rfind(c.head, 0), 0u) << r;
      EXPECT_EQ(length, static_cast<int>(r.size()));
      EXPECT_EQ(r.back(), '\r');
      EXPECT_EQ(r.find('\n'), std::string::npos);
      EXPECT_EQ(r.find_first_of("abcdef"), std::string::npos) << "upper-case digits";
      EXPECT_EQ(record_sum(r), 0xFFu);
    }
}

TEST_F(SrecTest, HeaderAndTerminationRecords)
{
  char record[SREC_MAX_RECORD];
  // An empty section with no file asks for the S0 header; a null section, as in the loop below,
  // asks for the termination record.
  zib_section header = {};
  int length = 32;
  // The result counts data bytes, of which a header has none, while the length counts characters:
  // ten plus the carriage return.
  EXPECT_EQ(make_srec(record, 0, nullptr, &header, 0, &length, SREC_ALL_TYPES), 0);
  EXPECT_STREQ(record, "S0030000FC\r");
  EXPECT_EQ(length, 11);

  // The start address picks the narrowest type that holds it: S9 for two bytes, S8 for three, S7
  // for four. The checksum is the complement of the sum, so for 0x1000 it is FF - (03 + 10 + 00) =
  // EC.
  struct { uint32_t start; const char *record; } ends[] = {
    { 0x1000,     "S9031000EC\r" },
    { 0x123456,   "S8041234565F\r" },
    { 0x1000000,  "S70501000000F9\r" },        // above 0xFFFFFF: S7 of count 05
  };
  for (const auto &e : ends)
    {
      // Set again on each round because the call before replaced it with the length of its record.
      length = 32;
      make_srec(record, e.start, nullptr, nullptr, 0, &length, SREC_ALL_TYPES);
      EXPECT_STREQ(record, e.record);
    }
}

// ---- download_srecords --------------------------------------------------------------------

int refusals_left;
int acks_asked;
// Acknowledge routine for the download: 0 refuses the record just sent and makes the sender repeat
// it, 1 accepts it. It counts its calls so that the test can tell which records were acknowledged.
int refuse_twice ()
{
  ++acks_asked;
  if (refusals_left > 0)
    {
      --refusals_left;
      return 0;
    }
  return 1;
}

TEST_F(SrecTest, DownloadSendsEveryRecordMarksItAndRepeatsRefusedOnes)
{
  serial_line *line = serial_test_open_with(&scripted_kind, "scripted");
  ASSERT_NE(line, nullptr);
  // Both counters are globals, so they are set before the download starts.
  refusals_left = 2;
  acks_asked = 0;
  std::string name = fixture("breaks-be.coff");
  auto output = capture([&] {
    download_srecords(line, name.c_str(), 0, 80, SREC_ALL_TYPES, 1, refuse_twice);
  });
  serial_line_close(line, 1);
  // "unwound" tells whether the captured body was left through an error; a refused record must not
  // do that.
  EXPECT_FALSE(output.unwound);
  // .text is 0xcc bytes: six records of 35 bytes at most; .data is empty.
  EXPECT_NE(output.out.find(".text\t: 0x00001000 .. 0x000010cc  ######\n"), std::string::npos)
    << output.out;
  // 0xcc is 204 bytes, and 204 * 8 = 1632. The repeats of the refused record are not counted.
  EXPECT_NE(output.out.find("Transfer rate: 1632 bits in <1 sec."), std::string::npos);
  // The header takes the first 11 characters of what was sent, which is why the first data record
  // is looked for from offset 11.
  EXPECT_EQ(sent.rfind("S0030000FC\r", 0), 0u);
  // The first data record went out three times: refused twice, then taken.
  std::string first = sent.substr(11, sent.find('\r', 11) - 11 + 1);
  EXPECT_EQ(first.rfind("S1261000", 0), 0u);
  EXPECT_EQ(sent.substr(11, 3 * first.size()), first + first + first);
  // One question for each of the six data records (204 bytes at 35 each) and one more for each
  // refusal. The header and the termination record are not acknowledged.
  EXPECT_EQ(acks_asked, 6 + 2);
  EXPECT_NE(sent.find("S9031000EC\r\r\r"), std::string::npos);
  // Ten characters of record and three carriage returns: its own and two more after it.
  EXPECT_EQ(sent.size() - sent.find("S9031000EC"), 13u) << "the termination ends it";
}

// Both failures are printed as ordinary output and the call returns normally, so a caller cannot
// rely on an error being raised.
TEST_F(SrecTest, DownloadOfAMissingOrNonObjectFileIsAMessage)
{
  serial_line *line = serial_test_open_with(&scripted_kind, "scripted");
  std::string junk = write_file("junk.txt", "not an object file at all\n");
  struct { std::string file; std::string message; } cases[] = {
    { "/nonexistent/prog.coff", "Unable to open file /nonexistent/prog.coff\n" },
    { junk, "File is not an object file\n" },
  };
  for (const auto &c : cases)
    {
      auto output = capture([&] {
        download_srecords(line, c.file.c_str(), 0, 80, SREC_ALL_TYPES, 0, nullptr);
      });
      EXPECT_FALSE(output.unwound);
      EXPECT_EQ(output.out, c.message);
    }
  serial_line_close(line, 1);
  // The file is checked before anything goes out, so not even the header record reaches the line.
  EXPECT_EQ(sent, "");
}

// ---- The engine -----------------------------------------------------------------------------

target_vector test_vector;

// A small monitor description to start from. All that is not set here is zero or null: no flags,
// no register commands, no start or stop text. Each test adds just what it is about.
monitor_ops small_ops ()
{
  monitor_ops o{};
  o.set_break = "B %x\r";
  o.clr_break = "C %x\r";
  o.fill = "F %x %x %x\r";
  o.setmem.cmdb = "MB %x %x\r";
  o.setmem.cmdw = "MW %x %x\r";
  o.setmem.cmdl = "ML %x %x\r";
  o.getmem.cmdb = "D %x %x\r";
  o.prompt = ">";
  // The description and the vector refer to each other's test: messages take the target's name
  // from this vector, so its short_name must be set before the engine reports anything.
  o.target = &test_vector;
  o.magic = MONITOR_OPS_MAGIC;
  return o;
}

class MonitorTest : public InterpreterTest {
protected:
  // A fresh copy for each test, as the framework builds a new fixture object every time. Changes
  // to flags or commands therefore do not leak into the next test.
  monitor_ops ops = small_ops();

  void SetUp () override
  {
    InterpreterTest::SetUp();
    // The vector is a global and outlives the fixture, so it is cleared before each test.
    test_vector = target_vector{};
    test_vector.short_name = "tiny";
    incoming.clear();
    sent.clear();
    monitor_test_set_io(scripted_source, scripted_sink);
    monitor_test_set_ops(&ops);
  }
  void TearDown () override
  {
    monitor_test_set_io(nullptr, nullptr);
    // The engine was given the address of a member of this fixture, so it has to let go of it
    // before the object is destroyed.
    monitor_test_set_ops(nullptr);
    InterpreterTest::TearDown();
  }
  // The monitor echoes "command" and prompts.
  void echo_and_prompt (const std::string &command) { answer(command + ">"); }
};

TEST_F(MonitorTest, FormattedCommands)
{
  // "%A" gives the address in lower-case hex, "%4d" pads the 7 to four columns and "%%" leaves one
  // percent sign.
  EXPECT_EQ(monitor_format_command("m %x;%A %4d%%\r", 0x1000ul, 0xABCDul, 7ul), "m 1000;abcd    7%\r");
  EXPECT_EQ(monitor_format_command(".%s %x\r", "R3", 0x55ul), ".R3 55\r");
  std::string long_text(3000, 'q');
  EXPECT_EQ(monitor_format_command("%s\r", long_text.c_str()), long_text + "\r")
    << "no limit on a command's length";
}

TEST_F(MonitorTest, ExpectMatchesWithWildcardAndRestarts)
{
  // 0x03 matches any character; a mismatch restarts, the mismatching "a" counting as the
  // first matched one; with a buffer everything read is kept.
  answer("Z" "xaab:" "aa");
  auto output = capture([&] {
    EXPECT_EQ(monitor_expect("\003", nullptr, 0), 0);
    char buffer[16];
    // The "x" matches nothing, the first "a" matches, the second breaks the match but starts it
    // anew, then "b:" completes it. All five characters are in the buffer, and the result leaves
    // out the terminating null.
    EXPECT_EQ(monitor_expect("ab:", buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "xaab:");
    char small[2];
    // Only "aa" is queued, so the room has to run out before the input does; otherwise the call
    // would leave through the time-out error.
    EXPECT_EQ(monitor_expect("b", small, sizeof small), -1) << "full before the match";
  });
  EXPECT_FALSE(output.unwound);
}

TEST_F(MonitorTest, LineEndsFoldAndErrorsOfTheLine)
{
  ops.flags = MO_HANDLE_NL;
  answer("a\r\n\n\rb\n\n>");
  char buffer[32];
  auto output = capture([&] { monitor_expect(">", buffer, sizeof buffer); });
  EXPECT_FALSE(output.unwound);
  // Two different line-end characters in a row fold into one carriage return, while two equal ones
  // stay two: "\r\n" and "\n\r" give one each, "\n\n" gives two.
  EXPECT_STREQ(buffer, "a\r\rb\r\r>");

  output = capture([&] { monitor_expect(">", nullptr, 0); });
  EXPECT_TRUE(output.unwound);
  EXPECT_NE(output.err.find("Timeout reading from remote system."), std::string::npos);
  // Pushed directly, because answer() would turn the code into a plain byte.
  incoming.push_back(SERIAL_EOF);
  output = capture([&] { monitor_expect(">", nullptr, 0); });
  EXPECT_TRUE(output.unwound) << "a closed line is an error at once";
  EXPECT_NE(output.err.find("Remote connection closed"), std::string::npos);
}

TEST_F(MonitorTest, ZerosGoOutAsOneFillWhenMoreThanFour)
{
  uint8_t eight[8] = {};
  // Address, length and value in hex: a single command covers all eight bytes.
  echo_and_prompt("F 2000 8 0\r");
  auto output = capture([&] { EXPECT_EQ(monitor_test_write_memory(0x2000, eight, 8), 8); });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(sent, "F 2000 8 0\r");

  sent.clear();
  ops.flags = MO_FILL_USES_ADDR;
  // Under this flag the second number is the last address and not the length: 0x2000 + 8 - 1 =
  // 0x2007.
  echo_and_prompt("F 2000 2007 0\r");
  capture([&] { monitor_test_write_memory(0x2000, eight, 8); });
  EXPECT_EQ(sent, "F 2000 2007 0\r");

  sent.clear();
  echo_and_prompt("ML 2000 0\r");
  output = capture([&] { EXPECT_EQ(monitor_test_write_memory(0x2000, eight, 4), 4); });
  EXPECT_FALSE(output.unwound);
  EXPECT_EQ(sent, "ML 2000 0\r") << "four zeros are written normally";
}

TEST_F(MonitorTest, WriteSizesFollowAlignment)
{
  uint8_t bytes[4] = { 0x12, 0x34, 0x56, 0x78 };
  // The widest unit that both the address and the length allow is written, and only that one. At
  // 0x3002 four bytes are asked but a 2-byte write is done and 2 returned, so the caller has to
  // come back for the rest. The value is put together with the first byte highest.
  struct { uint64_t address; int length; const char *command; int done; } cases[] = {
    { 0x3000, 4, "ML 3000 12345678\r", 4 },
    { 0x3002, 4, "MW 3002 1234\r", 2 },
    { 0x3001, 4, "MB 3001 12\r", 1 },
    { 0x3000, 1, "MB 3000 12\r", 1 },
  };
  ops.fill = nullptr;
  for (const auto &c : cases)
    {
      sent.clear();
      echo_and_prompt(c.command);
      auto output = capture([&] { EXPECT_EQ(monitor_test_write_memory(c.address, bytes, c.length), c.done); });
      EXPECT_FALSE(output.unwound) << c.command;
      EXPECT_EQ(sent, c.command);
    }
}

TEST_F(MonitorTest, BlockReadsStopAtSixteenByteBoundaries)
{
  // 10 bytes asked at 0x100c: only the 4 up to 0x1010 are read.
  echo_and_prompt("D 100c 4\r");
  // Takes back the ">" that echo_and_prompt queued, so that the data can stand between the echo
  // and the prompt.
  incoming.pop_back();
  answer(" 0a 0b 0c 0d\r>");
  uint8_t buffer[10] = {};
  auto output = capture([&] { EXPECT_EQ(monitor_test_read_memory(0x100c, buffer, 10), 4); });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(sent, "D 100c 4\r");
  EXPECT_EQ(buffer[0], 0x0a);
  EXPECT_EQ(buffer[3], 0x0d);
  // What lies beyond the returned count is left as it was.
  EXPECT_EQ(buffer[4], 0);

  // A hex dump of the aligned line: the bytes before the address are skipped.
  ops.flags = MO_GETMEM_16_BOUNDARY;
  // The command takes only an address, since the monitor answers with the whole 16-byte line.
  ops.getmem.cmdb = "D %x\r";
  sent.clear();
  answer("D 1000\r" "00112233445566778899AABBCCDDEEFF\r>");
  // 0x1006 is rounded down to 0x1000 for the command; six bytes, or twelve digits, are then
  // skipped and 66, 77 and 88 are stored.
  output = capture([&] { EXPECT_EQ(monitor_test_read_memory(0x1006, buffer, 3), 3); });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(sent, "D 1000\r");
  EXPECT_EQ(buffer[0], 0x66);
  EXPECT_EQ(buffer[2], 0x88);
}

TEST_F(MonitorTest, ABadReplyIsAnError)
{
  echo_and_prompt("D 1000 2\r");
  incoming.pop_back();
  // One byte is answered where two were asked: the prompt comes where the second value should be,
  // and the read fails instead of returning a short count.
  answer(" 0a\r>");
  uint8_t buffer[2];
  auto output = capture([&] { monitor_test_read_memory(0x1000, buffer, 2); });
  EXPECT_TRUE(output.unwound);
  EXPECT_NE(output.err.find("monitor_read_memory (0x1000):  badly terminated response from monitor"),
            std::string::npos) << output.err;
}

TEST_F(MonitorTest, EightBreakpointsAndNoMore)
{
  ops.flags = MO_CLR_BREAK_USES_ADDR | MO_GETMEM_READ_SINGLE;
  // A breakpoint saves two bytes, so under the single-read flag the 2-byte command is the one
  // used.
  ops.getmem.cmdw = "R %x\r";
  ops.getmem.resp_delim = "=";
  // Has to follow the setting of the patterns and delimiters in "ops", as later changes there are
  // not seen by what is already compiled.
  monitor_test_compile_patterns();
  auto output = capture([&] {
    for (int i = 0; i < 8; ++i)
      {
        char text[32];
        // The reply follows the order of an insertion: first the old contents are read, with the
        // value after "=", and only then is the breakpoint set. The shadow must hold the program's
        // own bytes.
        std::snprintf(text, sizeof text, "R %x\r=1234>B %x\r>", 0x1000 + 2 * i, 0x1000 + 2 * i);
        answer(text);
        uint8_t shadow[2];
        EXPECT_EQ(monitor_test_insert_breakpoint(0x1000 + 2 * i, shadow), 0);
        EXPECT_EQ(shadow[0], 0x12);
      }
  });
  EXPECT_FALSE(output.unwound) << output.err;
  uint8_t shadow[2];
  // All eight slots are taken, so the ninth insertion raises an error and does not return a code.
  output = capture([&] { monitor_test_insert_breakpoint(0x2000, shadow); });
  EXPECT_TRUE(output.unwound);
  EXPECT_NE(output.err.find("Too many breakpoints (> 8) for monitor."), std::string::npos);

  sent.clear();
  echo_and_prompt("C 1004\r");
  output = capture([&] {
    EXPECT_EQ(monitor_test_remove_breakpoint(0x1004), 0);
    // The first removal has freed the slot, so the second finds nothing: it prints a message,
    // returns 1 and sends nothing.
    EXPECT_EQ(monitor_test_remove_breakpoint(0x1004), 1);
  });
  EXPECT_EQ(sent, "C 1004\r");
  EXPECT_NE(output.err.find("Can't find breakpoint associated with 0x1004\n"), std::string::npos);

  // By slot number, counted from 1.
  ops.flags = MO_GETMEM_READ_SINGLE | MO_CLR_BREAK_1_BASED;
  sent.clear();
  echo_and_prompt("C 2\r");
  // 0x1002 was the second address inserted, so its slot number is 2. Freeing 0x1004 before did not
  // renumber the others.
  capture([&] { monitor_test_remove_breakpoint(0x1002); });
  EXPECT_EQ(sent, "C 2\r");
}

TEST_F(MonitorTest, DownloadAcknowledgements)
{
  ops.flags = MO_SREC_ACK | MO_SREC_ACK_PLUS;
  answer("+-");
  auto output = capture([&] {
    EXPECT_EQ(monitor_test_srec_ack(), 1);
    EXPECT_EQ(monitor_test_srec_ack(), 0);
  });
  EXPECT_FALSE(output.unwound);
  ops.flags = MO_SREC_ACK | MO_SREC_ACK_ROTATE;
  answer("abc");
  // None of the three characters ends the wait in this mode, and the queue then runs dry. That is
  // an error, unlike the "-" above, which returns 0 and leads to a repeat.
  output = capture([&] { monitor_test_srec_ack(); });
  EXPECT_TRUE(output.unwound) << "a silent second is the time-out";
}

TEST_F(MonitorTest, WrongCheckWordAndMissingDevice)
{
  // Any value other than MONITOR_OPS_MAGIC will do. The check stops a description that was not
  // filled in for this engine.
  ops.magic = 600926;
  auto output = capture([&] { monitor_target_open("/dev/null", &ops, 0); });
  EXPECT_TRUE(output.unwound);
  EXPECT_NE(output.err.find("Magic number of monitor_ops struct wrong."), std::string::npos);
  ops.magic = MONITOR_OPS_MAGIC;
  // With an empty device name the message is built from the vector's short_name, hence "tiny" in
  // it.
  output = capture([&] { monitor_target_open("", &ops, 0); });
  EXPECT_NE(output.err.find("Use `target tiny DEVICE-NAME' to use a serial port, or \n"
                            "`target tiny HOST-NAME:PORT-NUMBER' to use a network connection."),
            std::string::npos) << output.err;
}

std::string question_asked;
int question_answer;
// Stands in for the yes-or-no question: keeps the format as given, without filling it in, and
// returns the answer the test chose.
int record_question (const char *format, va_list)
{
  question_asked = format;
  return question_answer;
}

TEST_F(MonitorTest, FirstInterruptSendsTheStopTextSecondAsks)
{
  ops.stop = "\003";
  // The copy overwrites the whole vector, so the name given in SetUp has to be set again after it.
  monitor_copy_base_vector(&test_vector);
  test_vector.short_name = "tiny";
  auto output = capture([&] { push_target_vector(&test_vector); });
  ASSERT_FALSE(output.unwound) << output.err;
  on_ask_yes_no = record_question;
  question_asked.clear();
  auto interrupt = [&] {
    // Mimics the state after the user's interrupt; the handler has to clear the flag itself, or
    // the next poll would act on it once more.
    quit_requested = 1;
    return capture([&] { monitor_test_interrupt(); });
  };
  output = interrupt();
  EXPECT_FALSE(output.unwound);
  EXPECT_EQ(sent, "\003");
  EXPECT_EQ(quit_requested, 0) << "taken, not left for a poll to quit";
  EXPECT_EQ(question_asked, "");

  question_answer = 0;
  output = interrupt();
  EXPECT_FALSE(output.unwound);
  EXPECT_EQ(question_asked, "Interrupted while waiting for the program.\n"
                            "Give up (and stop debugging it)? ");
  EXPECT_EQ(sent, "\003") << "the second one sends nothing";
  // Saying "no" sets the sequence back to its start, so this third interrupt counts as a first one
  // and the fourth asks again.
  interrupt();
  EXPECT_EQ(sent, "\003\003") << "after \"no\" the next one stops again";

  question_answer = 1;
  output = interrupt();
  EXPECT_TRUE(output.unwound) << "\"yes\" gives up";
  EXPECT_FALSE(target_is_pushed(&test_vector));
  // The hook is a global and would otherwise still point at this test's routine in later tests.
  on_ask_yes_no = nullptr;
}

// ---- The other behaviour bits, through the base vector's operations ---------------------

target_vector engine;                 // a copy of the base vector
int breaks_sent;
int count_break () { ++breaks_sent; return 0; }
int dumps_fetched;
void count_dump () { ++dumps_fetched; }

// Runs the engine through the operations of a copied base vector, called directly and without
// pushing the target. Breaks are counted by a stub in place of a real line.
class MonitorFlagsTest : public MonitorTest {
protected:
  void SetUp () override
  {
    MonitorTest::SetUp();
    monitor_copy_base_vector(&engine);
    breaks_sent = 0;
    dumps_fetched = 0;
    monitor_test_set_break(count_break);
  }
  void TearDown () override
  {
    monitor_test_set_break(nullptr);
    MonitorTest::TearDown();
  }
};

// The entries past R3 are null, which is how a register that the monitor does not know is marked.
const char *const names[REGISTER_COUNT] = { "R0", "R1", "R2", "R3" };

TEST_F(MonitorFlagsTest, RegisterReads)
{
  ops.regnames = names;
  ops.getreg.cmd = "X%s\r";
  ops.getreg.resp_delim = ":";
  // Spaces after the delimiter and between digits are skipped, so "12 34" reads as 0x1234. With
  // the prefix flag a value without "0x" is refused. With paired registers an odd one stands
  // second, after the next ":". Register 5 has no name: it becomes zero with no reply queued.
  struct { int flags; int regno; const char *reply; bool fails; uint32_t value; } cases[] = {
    { 0,                 2, "XR2\r:  12 34\r>",           false, 0x1234 },
    { MO_HEX_PREFIX,     2, "XR2\r: 0x00ab\r>",           false, 0xab },
    { MO_HEX_PREFIX,     2, "XR2\r: 00ab>",             true,  0 },
    { MO_32_REGS_PAIRED, 1, "XR1\r:0000:00000007>",     false, 7 },    // odd: ":" twice
    { MO_32_REGS_PAIRED, 2, "XR2\r:00000009>",          false, 9 },
    { 0,                 5, "",                         false, 0 },    // no name: zero
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE(c.reply);
      ops.flags = c.flags;
      incoming.clear();
      answer(c.reply);
      auto output = capture([&] { engine.target_fetch_registers(c.regno); });
      EXPECT_EQ(output.unwound, c.fails) << output.err;
      if (c.fails)
        {
          // The message names the register, so a failing row has to use register 2.
          EXPECT_NE(output.err.find("Bad value returned from monitor while fetching register 2."),
                    std::string::npos);
          continue;
        }
      uint8_t bytes[4];
      read_raw_register(c.regno, bytes);
      EXPECT_EQ(extract_target_unsigned(bytes, 4), c.value);
    }
}

TEST_F(MonitorFlagsTest, RegisterWrites)
{
  ops.regnames = names;
  uint8_t value[4] = { 0, 0, 0, 0x2a };
  // The three rows are name then value, value then name, and a dialogue. In the dialogue the
  // command names only the register, the value goes out after "? ", and term_cmd closes it. The
  // value is printed without leading zeros, so 00 00 00 2a becomes "2a".
  struct { int flags; const char *cmd; const char *term; const char *term_cmd; const char *reply;
           const char *sent; } cases[] = {
    { 0,                      "S %s %x\r", nullptr, nullptr, "S R3 2a\r>",          "S R3 2a\r" },
    { MO_REGISTER_VALUE_FIRST, "S %x %s\r", nullptr, nullptr, "S 2a R3\r>",          "S 2a R3\r" },
    { MO_SETREG_INTERACTIVE,  "S %s\r",    "? ",    ".\r",   "S R3\r? 2a\r>.\r>",   "S R3\r2a\r.\r" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE(c.sent);
      ops.flags = c.flags;
      ops.setreg.cmd = c.cmd;
      ops.setreg.term = c.term;
      ops.setreg.term_cmd = c.term_cmd;
      incoming.clear();
      sent.clear();
      answer(c.reply);
      auto output = capture([&] {
        // The store takes its value from the register cache, so the cache has to be filled first.
        fill_register_cache_entry(3, value);
        engine.target_store_registers(3);
      });
      EXPECT_FALSE(output.unwound) << output.err;
      EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(MonitorFlagsTest, MemoryWriteDialogues)
{
  uint8_t bytes[2] = { 0xbe, 0xef };
  ops.fill = nullptr;
  ops.setmem.term = "? ";
  ops.setmem.term_cmd = ".\r";
  // The first reply is a bare prompt, as the command is not echoed under that flag. In the second
  // the value is sent again after "? " and then closed with ".\r".
  struct { int flags; const char *reply; const char *sent; } cases[] = {
    { MO_NO_ECHO_ON_SETMEM,  ">",                    "MW 4000 beef\r" },
    { MO_SETMEM_INTERACTIVE, "? beef\r.\r>",         "MW 4000 beef\rbeef\r.\r" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE(c.sent);
      ops.flags = c.flags;
      ops.setmem.cmdw = c.flags == MO_SETMEM_INTERACTIVE ? "MW %x beef\r" : "MW %x %x\r";
      incoming.clear();
      sent.clear();
      answer(c.reply);
      auto output = capture([&] { EXPECT_EQ(monitor_test_write_memory(0x4000, bytes, 2), 2); });
      EXPECT_FALSE(output.unwound) << output.err;
      EXPECT_EQ(sent, c.sent);
      // Nothing may be left over: unread bytes would be taken as the start of the next command's
      // reply.
      EXPECT_TRUE(incoming.empty());
    }
}

TEST_F(MonitorFlagsTest, BlockWritesInLongLongsOrBytes)
{
  ops.flags = MO_HAS_BLOCKWRITES;
  ops.setmem.cmdll = "LL %x\r";
  ops.getreg.term_cmd = "Q\r";
  uint8_t sixteen[16] = { 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80 };
  // Every line sent is echoed and prompted for, and the closing "Q" comes from the getreg
  // description. Sixteen bytes go out as two long longs.
  answer("LL 5000\r>1\r>8000000000000000\r>Q\r>");
  auto output = capture([&] { EXPECT_EQ(monitor_test_write_memory_block(0x5000, sixteen, 16), 16); });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(sent, "LL 5000\r1\r8000000000000000\rQ\r");

  sent.clear();
  uint8_t three[3] = { 0, 0x7f, 0xff };
  answer("MB 5000 \r>0\r>7f\r>ff\r>Q\r>");
  ops.setmem.cmdb = "MB %x \r";
  // Three bytes do not fill a long long, so the byte command opens the block and each value
  // follows on a line of its own.
  output = capture([&] { EXPECT_EQ(monitor_test_write_memory_block(0x5000, three, 3), 3); });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(sent, "MB 5000 \r0\r7f\rff\rQ\r");

  // The vector's memory path uses the block writes under this bit.
  sent.clear();
  answer("MB 6000 \r>0\r>Q\r>");
  output = capture([&] { monitor_test_memory_path_create(); engine.target_xfer_memory(0x6000, three, 1, 1, &engine); });
  EXPECT_EQ(sent, "MB 6000 \r0\rQ\r");
}

TEST_F(MonitorFlagsTest, BlockReadCommandForms)
{
  uint8_t buffer[16];
  // The range form gives the last address, 0x1004 + 4 - 1 = 0x1007. Lengths are in hex, so "10" in
  // the last row is sixteen bytes; the other 24 are left to further calls.
  struct { int flags; uint64_t address; int length; const char *sent; int done; } cases[] = {
    { MO_GETMEM_NEEDS_RANGE, 0x1004, 4,  "D 1004 1007\r", 4 },
    { 0,                     0x100e, 4,  "D 100e 2\r", 2 },     // cut at 0x1010
    { MO_GETMEM_NO_ALIGN,    0x100e, 4,  "D 100e 4\r", 4 },     // not cut
    { 0,                     0x1000, 40, "D 1000 10\r", 16 },   // 16 at the most
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE(c.sent);
      ops.flags = c.flags;
      incoming.clear();
      sent.clear();
      answer(c.sent);
      // The same sixteen values answer every case; a shorter read takes the first ones only, and
      // the queue is emptied before the next case.
      answer(" 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10\r>");
      auto output = capture([&] { EXPECT_EQ(monitor_test_read_memory(c.address, buffer, c.length), c.done); });
      EXPECT_FALSE(output.unwound) << output.err;
      EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(MonitorFlagsTest, ResumeStopAndWait)
{
  ops.cont = "G\r";
  ops.step = "T\r";
  ops.stop = "\003";
  ops.fetch_all_routine = count_dump;
  ops.flags = MO_RUN_FIRST_TIME | MO_SEND_BREAK_ON_STOP | MO_PRINT_PROGRAM_OUTPUT;
  answer("run\rG\rT\r");
  monitor_test_set_first_resume();
  auto output = capture([&] {
    engine.target_resume(0, 0, 0);
    engine.target_resume(0, 0, 0);
    // The second argument asks for a single step, which selects "T" instead of "G".
    engine.target_resume(0, 1, 0);
    engine.target_stop();
  });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(sent, "run\rG\rT\r\003") << "the first resume of a program is \"run\"";
  // Under the break flag a stop sends the stop text and a break as well.
  EXPECT_EQ(breaks_sent, 1);

  // The stop reply: what follows 0x0F is the program's output.
  answer("stopped\x0fhello>");
  wait_status status{};
  output = capture([&] { engine.target_wait(-1, &status); });
  EXPECT_FALSE(output.unwound) << output.err;
  EXPECT_EQ(status.kind, WAIT_STOPPED);
  EXPECT_EQ(status.value, TARGET_SIGNAL_TRAP);
  EXPECT_EQ(dumps_fetched, 1);
  // "stopped" and the 0x0F itself are not printed, but the prompt is passed on with the output.
  EXPECT_EQ(output.out, "hello>");
}

// Supplies every register at once. The description here has no register commands, so the opening
// must get its registers from this routine.
void zero_registers ()
{
  ++dumps_fetched;
  for (int r = 0; r < REGISTER_COUNT; ++r)
    fill_register_cache_entry(r, nullptr);
}

TEST_F(MonitorFlagsTest, OpenRunsItsStepsInOrder)
{
  // A real device is opened and prepared; the dialogue goes through the scripted bytes.
  int master = -1, slave = -1;
  char name[128];
  // Opening needs a name that can really be opened as a terminal, which the slave side gives. No
  // dialogue passes through it.
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  // The null entry ends the list of start-up commands.
  const char *const init[] = { "I1\r", "I2\r", nullptr };
  ops.flags = MO_NO_ECHO_ON_OPEN | MO_SEND_BREAK_ON_STOP;
  ops.stop = "\003";
  ops.init = init;
  ops.clr_all_break = "CA\r";
  ops.line_term = "\r";
  ops.fetch_all_routine = zero_registers;
  monitor_copy_base_vector(&test_vector);
  test_vector.short_name = "tiny";
  // No prompt after the stop text and no echo of the init commands (bit 6); the rest
  // echoed; the first stop's reply up to the prompt.
  answer(">" ">" "CA\r>" "\r" "stopped>");
  auto output = capture([&] { monitor_target_open(name, &ops, 1); });
  EXPECT_FALSE(output.unwound) << output.err;
  // The order is fixed: stop text, the init commands, clearing all breakpoints, and then a bare
  // line end that brings up the first stop's reply.
  EXPECT_EQ(sent, "\003I1\rI2\rCA\r\r");
  EXPECT_EQ(breaks_sent, 1);
  EXPECT_NE(output.out.find(std::string("Remote target tiny connected to ") + name + "\n"),
            std::string::npos) << output.out;
  EXPECT_TRUE(target_is_pushed(&test_vector));
  EXPECT_EQ(program_pid, 42000);
  EXPECT_GE(dumps_fetched, 1);
  EXPECT_TRUE(incoming.empty());

  output = capture([&] { engine.target_files_info(&engine); });
  EXPECT_NE(output.out.find(std::string("\tAttached to ") + name + " at "), std::string::npos);
  // Done while the terminal and "ops" still exist, since the pushed vector is a global that would
  // outlast both.
  capture([&] { unpush_target_vector(&test_vector); });
  EXPECT_FALSE(target_is_pushed(&test_vector));
  close(master);
  close(slave);
}

// The SH-3 dump pattern: "\w+" takes only "7" of "R0-7", so those values are not supplied.
std::string supplied;
// Name and value point into the dump and are not terminated, so the lengths decide where they end.
void record_item (const char *name, int name_length, const char *value, int value_length)
{
  supplied += std::string(name, static_cast<size_t>(name_length)) + "="
              + std::string(value, static_cast<size_t>(value_length)) + ";";
}

TEST_F(MonitorTest, DumpPatternItems)
{
  // The first group is the name, the second the value with any further values after spaces. A line
  // end is no space here, so a list stops at it. The "\b" keeps the start of a next name out of
  // the list: without it the "F" of a following "FPUL=" would be taken as a value.
  ops.register_pattern = "\\(\\w+\\)=\\([0-9a-fA-F]+\\( +[0-9a-fA-F]+\\b\\)*\\)";
  ops.supply_register = record_item;
  monitor_test_compile_patterns();
  std::string dump = "PC=0000109A SR=000000F0\r\nR0-7=00000001 00000002 00000003\r\n:";
  supplied.clear();
  capture([&] { monitor_parse_register_dump(dump.data(), static_cast<int>(dump.size())); });
  EXPECT_EQ(supplied, "PC=0000109A;SR=000000F0;7=00000001 00000002 00000003;");
}

}  // namespace
