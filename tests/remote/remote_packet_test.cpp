// The packet layer over a scripted kind of line: frames and sums, run-length bodies,
// acknowledgements and retries with their "remotedebug" traces, the messages printed
// always, the closed line, and the sizing of memory packets.
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "core/settings.h"
#include "remote/remote.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "scripted_line.h"

namespace {

// Reads answer from "script" (bytes or SERIAL_ codes), then time out; writes are kept.
std::deque<int> &script = line_script;
std::string &written = line_written;

void add_bytes (const std::string &bytes) { script_bytes(bytes); }

class PacketTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    script_reset();
    line = open_scripted_line("packet-script");
    remote_test_set_line(line);
  }
  void TearDown () override
  {
    remote_test_set_line(nullptr);
    serial_line_close(line, 1);
    run("set remotedebug 0");
    run("set remotewritesize 504");
    InterpreterTest::TearDown();
  }
  serial_line *line = nullptr;
};

TEST_F(PacketTest, FramesCarryTheSumInLowerCaseHex)
{
  const struct { const char *text; const char *frame; } cases[] = {
    {"g", "$g#67"},
    {"?", "$?#3f"},
    {"Hc-1", "$Hc-1#09"},
    {"qOffsets", "$qOffsets#4b"},
    {"", "$#00"},
  };
  for (const auto &c : cases)
    {
      written.clear();
      add_bytes("+");
      EXPECT_EQ(remote_send_packet(c.text), 1) << c.text;
      EXPECT_EQ(written, c.frame);
    }
}

TEST_F(PacketTest, RepliesAreDecodedAndAcknowledged)
{
  const struct {
    const char *wire;
    const char *text;
    const char *answers;
  } cases[] = {
    {"$OK#9a", "OK", "+"},
    {"junk$OK#9A", "OK", "+"},                  // bytes before "$" dropped; sum of either case
    {"$0* #7a", "0000", "+"},                  // 0, "*", blank: three more zeros
    {"$ab*!cd#d5", "abbbbbcd", "+"},           // "!" is 33: four more
    {"$OK#00$OK#9a", "OK", "-+"},              // a bad sum is answered "-"
    {"$O$OK#9a$OK#9a", "OK", "-+"},                // a new frame in the middle of one
    {"\xa4OK#9a", "OK", "+"},                  // bytes count by their low 7 bits
  };
  for (const auto &c : cases)
    {
      written.clear();
      script.clear();
      add_bytes(c.wire);
      char buffer[REMOTE_BUFFER_SIZE];
      EXPECT_EQ(remote_receive_packet(buffer, 0), 1) << c.wire;
      EXPECT_STREQ(buffer, c.text) << c.wire;
      EXPECT_EQ(written, c.answers) << c.wire;
    }
}

TEST_F(PacketTest, ThreeBadFramesAreIgnoredWithAPositiveAcknowledgement)
{
  add_bytes("$ab#00$ab#00$ab#00");
  char buffer[REMOTE_BUFFER_SIZE];
  interpreter_output o = capture([&] { EXPECT_EQ(remote_receive_packet(buffer, 0), 0); });
  EXPECT_EQ(o.out, "Ignoring packet error, continuing...\n");
  EXPECT_EQ(written, "---+");
  EXPECT_STREQ(buffer, "ab") << "the caller gets what the last try read";

  // Nothing at all: "timeout" stays in the buffer.
  written.clear();
  o = capture([&] { EXPECT_EQ(remote_receive_packet(buffer, 0), 0); });
  EXPECT_STREQ(buffer, "timeout");
  EXPECT_EQ(written, "---+");
}

TEST_F(PacketTest, OverlongAndOverRepeatedBodiesFailAndSaySo)
{
  std::string long_body(504, 'a');
  add_bytes("$" + long_body + "#00$OK#9a");
  char buffer[REMOTE_BUFFER_SIZE];
  interpreter_output o = capture([&] { EXPECT_EQ(remote_receive_packet(buffer, 0), 1); });
  EXPECT_EQ(o.out, "Remote packet too long: " + std::string(503, 'a') + "\n");
  EXPECT_EQ(written, "-+");

  // 503 characters fit exactly.
  script.clear();
  written.clear();
  std::string full(503, 'b');
  unsigned sum = 0;
  for (char c : full)
    sum += static_cast<unsigned char>(c);
  char tail[4];
  std::snprintf(tail, sizeof tail, "#%02x", sum & 0xff);
  add_bytes("$" + full + tail);
  EXPECT_EQ(remote_receive_packet(buffer, 0), 1);
  EXPECT_EQ(std::string(buffer), full);

  // A run that would not fit the buffer.
  script.clear();
  written.clear();
  add_bytes("$" + std::string(500, 'c') + "*~#00$OK#9a");
  o = capture([&] { remote_receive_packet(buffer, 0); });
  EXPECT_EQ(o.out, "Repeat count 97 too large for buffer: " + std::string(500, 'c') + "\n");
  EXPECT_EQ(written, "-+");
}

TEST_F(PacketTest, RemotedebugTracesEachStep)
{
  run("set remotedebug 1");
  add_bytes("xy+");
  interpreter_output o = capture([&] { remote_send_packet("g"); });
  EXPECT_EQ(o.out, "Sending packet: $g#67...putpkt: Junk: xy\nAck\n");

  add_bytes("$OK#00$O$OK#9a$OK#9a");
  char buffer[REMOTE_BUFFER_SIZE];
  o = capture([&] { remote_receive_packet(buffer, 0); });
  EXPECT_EQ(o.out, "Bad checksum, sentsum=0x0, csum=0x9a, buf=OK\n"
                   "Saw new packet start in middle of old one\n"
                   "Packet received: OK\n");
  o = capture([&] { remote_receive_packet(buffer, 0); });
  EXPECT_EQ(o.out, "Timed out.\nTimed out.\nTimed out.\nIgnoring packet error, continuing...\n");
  add_bytes("$O");
  o = capture([&] { remote_receive_packet(buffer, 0); });
  EXPECT_EQ(o.out.substr(0, 32), "Timeout in mid-packet, retrying\n");
}

TEST_F(PacketTest, SendingRetriesFourTimesAndTakesAFrameThatArrivesMeanwhile)
{
  // No "+" at all: four transmissions, then 0.
  EXPECT_EQ(remote_send_packet("c"), 0);
  EXPECT_EQ(written, "$c#63$c#63$c#63$c#63");

  // The stub's own frame comes before our "+": it is read, acknowledged and dropped.
  written.clear();
  add_bytes("$S05#b8+");
  EXPECT_EQ(remote_send_packet("c"), 1);
  EXPECT_EQ(written, "$c#63+");

  // A lost "+": the second transmission is acknowledged.
  written.clear();
  script.push_back(SERIAL_TIMEOUT);
  add_bytes("+");
  EXPECT_EQ(remote_send_packet("s"), 1);
  EXPECT_EQ(written, "$s#73$s#73");

  interpreter_output o = capture([&] { remote_send_packet(std::string(500, 'x').c_str()); });
  EXPECT_TRUE(o.unwound) << "a text of 500 characters is never cut short on the wire";
}

TEST_F(PacketTest, AClosedOrFailingLineEndsTheExchange)
{
  const struct { int code; const char *message; } cases[] = {
    {SERIAL_EOF, "Remote connection closed\n"},
    {SERIAL_ERROR, "Remote communication error: Input/output error.\n"},
  };
  for (const auto &c : cases)
    {
      script.clear();
      script.push_back(c.code);
      char buffer[REMOTE_BUFFER_SIZE] = "g";
      interpreter_output o = capture([&] { remote_exchange_packet(buffer); });
      EXPECT_TRUE(o.unwound);
      EXPECT_EQ(o.err, c.message);
    }
  remote_test_set_line(nullptr);
  interpreter_output o = capture([] { remote_send_packet("g"); });
  EXPECT_EQ(o.err, "Remote connection closed\n");
}

TEST_F(PacketTest, ExchangesReportFailureRepliesAndUnansweredRequests)
{
  add_bytes("+$E03#a8");
  char buffer[REMOTE_BUFFER_SIZE] = "D";
  interpreter_output o = capture([&] { remote_exchange_packet(buffer); });
  EXPECT_EQ(o.err, "Remote failure reply: E03\n");

  std::strcpy(buffer, "D");
  EXPECT_EQ(remote_exchange_packet(buffer), 0) << "never acknowledged";
  EXPECT_STREQ(buffer, "timeout");
}

TEST_F(PacketTest, MemoryPacketsAreSizedToTheLimit)
{
  run("set remotewritesize 100");
  // D = 4 digits of 0x103f, E = 2 digits of 0x40: (100 - 4 - 2 - 7) / 2.
  EXPECT_EQ(remote_write_chunk(0x1000, 64), 43);
  EXPECT_EQ(remote_packet_size(), 100);
  run("set remotewritesize 504");
  EXPECT_EQ(remote_packet_size(), REMOTE_REPLY_LIMIT);
  // The largest "M" request at the limit stays below the sender's 500 characters.
  int chunk = remote_write_chunk(0xfffff000, 4096);
  EXPECT_LT(1 + 8 + 1 + 3 + 1 + 2 * chunk, REMOTE_PACKET_LIMIT);
}

TEST_F(PacketTest, ConsoleOutputIsDecoded)
{
  interpreter_output o = capture([] { remote_print_console_output("48690a"); });
  EXPECT_EQ(o.out, "Hi\n");
  o = capture([] { remote_print_console_output("4g"); });
  EXPECT_EQ(o.err, "Reply contains invalid hex digit 103\n");
}

}  // namespace
