// The fake stub of tests/peers at the packet level: a small client of our own speaks the
// protocol to it over TCP (frames, acknowledgements), with the loop fixture written into
// the stub's simulator from its S-records.  These cases hold what the debugger's tests
// rely on: tracepoint definitions, collection runs, trace frames and what "g" and "m"
// answer from them, and the tracing replies a transcript can script.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "remote_stub_fixture.h"

namespace {

// The fake stub as a child process, and one TCP connection to it.
class stub_connection {
public:
  explicit stub_connection (const std::vector<std::string> &arguments)
    : process(arguments, "/dev/null")
  {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(process.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      {
        close(fd);
        fd = -1;
        return;
      }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval limit = {10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~stub_connection ()
  {
    if (fd >= 0)
      close(fd);
  }

  // Sends "text" as a frame and reads its acknowledgement.
  void send (const std::string &text)
  {
    unsigned sum = 0;
    for (unsigned char c : text)
      sum += c;
    char tail[4];
    std::snprintf(tail, sizeof tail, "#%02x", sum & 0xff);
    std::string frame = "$" + text + tail;
    ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    ASSERT_EQ(byte(), '+') << "no acknowledgement of " << text;
  }
  // The next frame's text (acknowledged), or "<none>" when the line closed or timed out.
  std::string receive ()
  {
    int c;
    while ((c = byte()) != '$')
      if (c < 0)
        return "<none>";
    std::string text;
    while ((c = byte()) != '#')
      {
        if (c < 0)
          return "<none>";
        text.push_back(static_cast<char>(c));
      }
    byte();
    byte();
    ::write(fd, "+", 1);
    return text;
  }
  // Sends a request and returns its reply; console output ("O" packets) before it is
  // kept in "output".
  std::string ask (const std::string &text)
  {
    send(text);
    for (;;)
      {
        std::string reply = receive();
        if (reply.size() < 2 || reply[0] != 'O' || reply == "OK")
          return reply;
        output += reply.substr(1);
      }
  }

  stub_process process;                 // declared first: it outlives the connection
  int fd = -1;
  std::string output;

private:
  int byte ()
  {
    unsigned char c;
    return ::read(fd, &c, 1) == 1 ? c : -1;
  }
};

// A word of a reply's hex digits at "offset", in the machine's byte order.
uint32_t word_at (const std::string &reply, size_t offset, bool little)
{
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    {
      uint32_t byte = static_cast<uint32_t>(std::strtoul(reply.substr(offset + 2 * i, 2).c_str(),
                                                         nullptr, 16));
      value |= byte << (little ? 8 * i : 24 - 8 * i);
    }
  return value;
}

// A fixture program in a stub backed by the simulator: its S-records written with "M",
// its symbols by name (from the big-endian symbolsrec: both byte orders have one layout).
class TraceStubTest : public ::testing::Test {
protected:
  void SetUp () override { load("loop"); }

  void load (const std::string &program, const std::string &endian = "big",
             std::vector<std::string> options = {})
  {
    little = endian == "little";
    options.insert(options.begin(), {"--sim", "--endian", endian});
    stub = std::make_unique<stub_connection>(options);
    ASSERT_GE(stub->fd, 0);
    symbols.clear();
    read_records(program + "-be.symbolsrec", !little);
    if (little)
      read_records(program + "-le.srec", true);
    ASSERT_EQ(symbols.count("_main"), 1u);
  }
  // The symbols of an S-record file, and its data written into the stub when
  // "write_data" is set.
  void read_records (const std::string &file, bool write_data)
  {
    std::ifstream in(fixtures + "/" + file);
    ASSERT_TRUE(in) << file;
    std::string line;
    while (std::getline(in, line))
      {
        if (!line.empty() && line.back() == '\r')
          line.pop_back();
        std::istringstream words(line);
        std::string name, value;
        if (line.size() > 2 && line[0] == ' ' && (words >> name >> value) && value[0] == '$')
          symbols[name] = static_cast<uint32_t>(std::strtoul(value.c_str() + 1, nullptr, 16));
        if (line.compare(0, 2, "S1") != 0 || !write_data)
          continue;
        size_t count = std::strtoul(line.substr(2, 2).c_str(), nullptr, 16);
        std::string data = line.substr(8, 2 * (count - 3));
        char head[32];
        std::snprintf(head, sizeof head, "M%s,%zx:", line.substr(4, 4).c_str(), count - 3);
        ASSERT_EQ(stub->ask(head + data), "OK");
      }
  }
  // Register "n" of a "g" reply.
  uint32_t register_of (const std::string &reply, int n)
  {
    return word_at(reply, 8 * static_cast<size_t>(n), little);
  }
  // "QTFrame:N" and, with a frame found, the memory word at "address" in it.
  std::string frame_and_word (const std::string &frame, uint32_t address)
  {
    std::string reply = stub->ask("QTFrame:" + frame);
    char request[32];
    std::snprintf(request, sizeof request, "m%x,4", address);
    return reply + " " + stub->ask(request);
  }

  // Addresses in main of loop.s: the loop body's first instruction (line 10) and the one
  // after the loop (line 11).
  uint32_t body () { return symbols["_main"] + 0x10; }
  uint32_t after_loop () { return symbols["_main"] + 0x26; }
  std::string hex (uint32_t value)
  {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
  }
  std::string counter_range () { return "MFFFFFFFF," + hex(symbols["_counter"]) + ",4"; }

  std::unique_ptr<stub_connection> stub;
  std::map<std::string, uint32_t> symbols;
  bool little = false;
};

TEST_F(TraceStubTest, EachHitRecordsRegistersAndRangesAndTheFramesAnswerGAndM)
{
  // counter (absolute) and i (4 bytes below r14), at each pass through the loop body.
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:0:0" + counter_range() + "ME,FFFFFFFC,4"),
            "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("qTStatus"), "T1");
  EXPECT_EQ(stub->ask("c"), "W0a") << "the tracepoint stops did not end the run";
  EXPECT_EQ(stub->ask("QTStop"), "OK");
  EXPECT_EQ(stub->ask("qTStatus"), "T0");

  EXPECT_EQ(frame_and_word("0", symbols["_counter"]), "F0T1 00000000");
  std::string registers = stub->ask("g");
  ASSERT_EQ(registers.size(), 59u * 8);
  EXPECT_EQ(register_of(registers, 16), body());
  uint32_t r14 = register_of(registers, 14);
  EXPECT_EQ(stub->ask("m" + hex(r14 - 4) + ",4"), "00000000") << "i of frame 0";
  EXPECT_EQ(frame_and_word("9", symbols["_counter"]), "F9T1 00000009");
  EXPECT_EQ(stub->ask("m" + hex(r14 - 4) + ",4"), "00000009") << "i of frame 9";
  EXPECT_EQ(stub->ask("m" + hex(r14 - 4) + ",5"), "E01") << "one byte past what was collected";
  EXPECT_EQ(stub->ask("m" + hex(body()) + ",2"), "E01") << "code was not collected";

  // No frame 10: the selection stays at frame 9; ffffffff goes back to the live program.
  EXPECT_EQ(frame_and_word("a", symbols["_counter"]), "F-1 00000009");
  EXPECT_EQ(frame_and_word("ffffffff", symbols["_counter"]), "OK 0000000a");
  EXPECT_NE(register_of(stub->ask("g"), 16), body());
}

TEST_F(TraceStubTest, ALittleEndianMachineRecordsTheSameFrames)
{
  // The pc compared with the tracepoint and the base register of a range are read in the
  // machine's byte order.
  load("loop", "little");
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:0:0" + counter_range() + "ME,FFFFFFFC,4"),
            "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("c"), "W0a");
  EXPECT_EQ(frame_and_word("9", symbols["_counter"]), "F9T1 09000000");
  std::string registers = stub->ask("g");
  EXPECT_EQ(register_of(registers, 16), body());
  EXPECT_EQ(stub->ask("m" + hex(register_of(registers, 14) - 4) + ",4"), "09000000");
}

TEST_F(TraceStubTest, AFullBufferEndsTheCollectionAndTheProgramRunsOn)
{
  load("loop", "big", {"--trace-frames", "4"});
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:0:0" + counter_range()), "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("c"), "W0a");
  EXPECT_EQ(stub->ask("qTStatus"), "T0");
  EXPECT_EQ(frame_and_word("3", symbols["_counter"]), "F3T1 00000003");
  EXPECT_EQ(stub->ask("QTFrame:4"), "F-1");
  EXPECT_EQ(frame_and_word("ffffffff", symbols["_counter"]), "OK 0000000a");
}

TEST_F(TraceStubTest, AnInterruptStopsATracedRun)
{
  // A tracepoint that is never reached in spin's endless loop: the run goes one
  // instruction at a time until the 0x03 stops it, and the collection goes on.
  load("spin");
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(symbols["__exit"]) + ":E:0:0"), "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  stub->send("c");
  usleep(100000);
  ASSERT_EQ(::write(stub->fd, "\x03", 1), 1);
  EXPECT_EQ(stub->receive().substr(0, 3), "T02");
  EXPECT_EQ(stub->ask("qTStatus"), "T1");
  EXPECT_EQ(stub->ask("QTFrame:0"), "F-1");
}

TEST_F(TraceStubTest, WhileSteppingFramesFollowEachHitUpToThePassCount)
{
  // Two stepping frames after each hit, three hits: then the collection ends by itself.
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:2:3" + counter_range() + "SR08"), "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("c"), "W0a");
  EXPECT_EQ(stub->ask("qTStatus"), "T0") << "the pass count ends the collection";
  std::string pcs;
  for (int frame = 0; frame < 10; ++frame)
    {
      std::string reply = stub->ask("QTFrame:" + hex(static_cast<uint32_t>(frame)));
      pcs += reply;
      if (reply != "F-1")
        pcs += "@" + hex(register_of(stub->ask("g"), 16) - symbols["_main"]) + " ";
    }
  EXPECT_EQ(pcs, "F0T1@10 F1T1@12 F2T1@14 F3T1@10 F4T1@12 F5T1@14 F6T1@10 F7T1@12 F8T1@14 F-1");
  // A stepping frame holds what the stepping list names (r3 after the load of counter),
  // not what the hit collects.
  ASSERT_EQ(stub->ask("QTFrame:5"), "F5T1");
  EXPECT_EQ(register_of(stub->ask("g"), 3), 1u);
  EXPECT_EQ(stub->ask("m" + hex(symbols["_counter"]) + ",4"), "E01");
}

TEST_F(TraceStubTest, FrameSearchesGoForwardFromTheSelectedFrame)
{
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:0:0"), "OK");
  ASSERT_EQ(stub->ask("QTDP:2:" + hex(after_loop()) + ":E:0:0" + counter_range()), "OK");
  ASSERT_EQ(stub->ask("QTDP:3:" + hex(symbols["_main"]) + ":D:0:0"), "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("c"), "W0a");
  // Frames 0-9 of tracepoint 1, frame 10 of tracepoint 2; none of the disabled 3.
  struct { std::string request, reply; } steps[] = {
    {"QTFrame:tdp:1", "F0T1"},
    {"QTFrame:tdp:1", "F1T1"},
    {"QTFrame:pc:" + hex(body()), "F2T1"},
    {"QTFrame:range:" + hex(after_loop()) + ":" + hex(after_loop() + 1), "FaT2"},
    {"QTFrame:tdp:1", "F-1"},
    {"QTFrame:5", "F5T1"},
    {"QTFrame:outside:" + hex(body()) + ":" + hex(body() + 1), "FaT2"},
    {"QTFrame:ffffffff", "OK"},
    {"QTFrame:range:" + hex(body()) + ":" + hex(body()), "F0T1"},
    {"QTFrame:tdp:3", "F-1"},
    {"QTFrame:pc:" + hex(symbols["_main"]), "F-1"},
  };
  for (const auto &step : steps)
    EXPECT_EQ(stub->ask(step.request), step.reply) << step.request;
}

TEST_F(TraceStubTest, ABreakpointAtATracepointCountsOneHitPerPass)
{
  // The debugger's breakpoint instruction on the tracepoint: each pass stops there, and
  // stepping off it (with the instruction put back) does not count the pass again.
  std::string original = stub->ask("m" + hex(body()) + ",2");
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:0:0" + counter_range()), "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  for (int pass = 0; pass < 2; ++pass)
    {
      ASSERT_EQ(stub->ask("M" + hex(body()) + ",2:c3c3"), "OK");
      EXPECT_EQ(stub->ask("c"), "T0510:" + std::string(8 - hex(body()).size(), '0') + hex(body()) + ";");
      ASSERT_EQ(stub->ask("M" + hex(body()) + ",2:" + original), "OK");
      EXPECT_EQ(stub->ask("s").substr(0, 3), "T05");
    }
  EXPECT_EQ(stub->ask("c"), "W0a");
  EXPECT_EQ(frame_and_word("1", symbols["_counter"]), "F1T1 00000001");
  EXPECT_EQ(frame_and_word("2", symbols["_counter"]), "F2T1 00000002")
    << "the third pass ran without the breakpoint";
  EXPECT_EQ(stub->ask("QTFrame:a"), "F-1");
}

TEST_F(TraceStubTest, ContinuationPacketsAddToADefinition)
{
  ASSERT_EQ(stub->ask("QTinit"), "OK");
  ASSERT_EQ(stub->ask("QTDP:1:" + hex(body()) + ":E:0:1" + counter_range()), "OK");
  ASSERT_EQ(stub->ask("QTDP:-1:" + hex(body()) + ":ME,FFFFFFFC,4"), "OK");
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("c"), "W0a");
  ASSERT_EQ(stub->ask("QTFrame:0"), "F0T1");
  uint32_t r14 = register_of(stub->ask("g"), 14);
  EXPECT_EQ(stub->ask("m" + hex(symbols["_counter"]) + ",4"), "00000000");
  EXPECT_EQ(stub->ask("m" + hex(r14 - 4) + ",4"), "00000000");
}

TEST_F(TraceStubTest, MalformedRequestsNameTheWrongField)
{
  struct { const char *request, *reply; } cases[] = {
    {"QTDP:", "E10"},
    {"QTDP:x:1000:E:0:0", "E11"},
    {"QTDP:1:", "E12"},
    {"QTDP:1:1000:Q:0:0", "E13"},
    {"QTDP:1:1000:E::0", "E14"},
    {"QTDP:1:1000:E:0:", "E15"},
    {"QTDP:1:1000:E:0:0M1,2", "E16"},
    {"QTDP:1:1000:E:0:0R1M3B,0,4", "E17"},      // no register 59
    {"QTDP:1:1000:E:0:0MFFFFFFFF,0,0", "E16"},  // an empty range
    {"QTDP:1:1000:E:0:0SR1S", "E18"},
    {"QTDP:1:1000:E:0:0R1X2,0102", "E17"},     // no expression items
    {"QTDP:1:1000:E:0:0R11111111111111111", "E16"},
    {"QTDP:-2:1000:R1", "E11"},                 // no tracepoint 2 to add to
    {"QTFrame:", "E11"},
    {"QTFrame:range:1000", "E12"},
    {"QTFrame:pc:1000x", "E10"},
    {"QTBogus", ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(stub->ask(c.request), c.reply) << c.request;
  // Nothing of the refused definitions was kept.
  ASSERT_EQ(stub->ask("QTStart"), "OK");
  EXPECT_EQ(stub->ask("c"), "W0a");
  EXPECT_EQ(stub->ask("QTFrame:0"), "F-1");
}

}  // namespace

TEST(TranscriptStubTest, TracingRepliesAreScriptedByteForByte)
{
  // The replies a debugger's tracing must cope with, each one frame as written; console
  // output before an answer comes as its own acknowledged frame.
  char path[] = "/tmp/fake_stub_transcriptXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string transcript =
    "expect QTinit\nreply O6869\nreply OK\n"
    "expect QTDP:1:*\nreply E10\nexpect QTDP:1:*\nreply E112\nexpect QTStart\nreply E2beef\n"
    "expect QTStop\nreply\nexpect QTFrame:0\nreply F0X\n";
  ASSERT_EQ(::write(fd, transcript.data(), transcript.size()),
            static_cast<ssize_t>(transcript.size()));
  close(fd);
  {
    stub_connection stub({"--transcript", path});
    ASSERT_GE(stub.fd, 0);
    EXPECT_EQ(stub.ask("QTinit"), "OK");
    EXPECT_EQ(stub.output, "6869");
    EXPECT_EQ(stub.ask("QTDP:1:1000:E:0:0"), "E10");
    EXPECT_EQ(stub.ask("QTDP:1:1000:E:0:0R01"), "E112");
    EXPECT_EQ(stub.ask("QTStart"), "E2beef");
    EXPECT_EQ(stub.ask("QTStop"), "");
    EXPECT_EQ(stub.ask("QTFrame:0"), "F0X");
  }
  unlink(path);
}
