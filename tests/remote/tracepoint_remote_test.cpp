// Tracepoints over "target remote", against the fake stub's transcripts: the packets of
// "tstart", "tstop" and "tstatus" and how their replies are read (console output, the
// error codes, empty and bogus replies); the frame requests of every "tfind" form, the
// frame replies, the end of the buffer in a script, the frame variables, the caches
// dropped at each selection, and "tdump".
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/interpreter_fixture.h"
#include "infrun/frame.h"
#include "lang/lang.h"
#include "remote_stub_fixture.h"
#include "remote/tracepoint.h"

namespace {

// The register reply with pc 0x1000 (the frames of the transcripts below are all there).
const std::string registers_at_1000 = register_reply("00001000");

// A frame reply followed by the register fetch every selection makes.
std::string frame_step (const std::string &request, const std::string &reply)
{
  return "expect " + request + "\nreply " + reply + "\nexpect g\nreply " + registers_at_1000
         + "\n";
}

class TracepointRemoteTest : public RemoteTargetTest {
protected:
  void SetUp () override
  {
    RemoteTargetTest::SetUp();
    run("delete tracepoints");
    store_tracepoint_counter(0);
    store_trace_frame_number(-1);
    store_current_tracepoint_number(-1);
  }
  void TearDown () override
  {
    run("delete tracepoints");
    run("set verbose off");
    RemoteTargetTest::TearDown();
  }

  // The packets the debugger sent after the session start, one per line.
  std::string packets_after_start ()
  {
    std::string log = stub_log(), packets;
    size_t at = log.find("packet g\n");
    std::istringstream lines(log.substr(at == std::string::npos ? 0 : at + 9));
    for (std::string line; std::getline(lines, line);)
      {
        if (line.rfind("packet ", 0) == 0)
          packets += line.substr(7) + "\n";
        if (line.rfind("mismatch", 0) == 0)
          packets += line + "\n";
      }
    return packets;
  }
  // "line" as typed at the terminal (from_tty set).
  interpreter_output typed (const std::string &line)
  {
    return capture([&] { execute_command_line(line.c_str(), 1); });
  }
  int variable (const char *name)
  {
    return static_cast<int>(value_to_integer(eval_string_to_value(name)));
  }
};

TEST_F(TracepointRemoteTest, TstartSendsEveryDefinitionBetweenInitAndStart)
{
  // No tracepoints: only the two requests.  Then a collecting one (its reply preceded by
  // console output) and a disabled one with only a stepping part and no count.
  open_on(session_start
          + "expect QTinit\nreply OK\nexpect QTStart\nreply OK\n"
            "expect QTinit\nreply OK\n"
            "expect QTDP:1:1000:E:0:0R07FFFFFFFFFFFFFF\nreply O48690a\nreply OK\n"
            "expect QTDP:2:1004:D:ffffffff:0SR02\nreply OK\n"
            "expect QTStart\nreply OK\n"
            "expect qTStatus\nreply T1:extra\nexpect QTStop\nreply OK\n"
            "expect qTStatus\nreply T0\n");
  interpreter_output o = run("tstart");
  EXPECT_EQ(o.out + o.err, "");
  run_script("trace *0x1000\nactions\ncollect $regs\nend\n"
             "trace *0x1004\nactions\nwhile-stepping\ncollect $r1\nend\nend\n"
             "disable tracepoints 2\n");
  o = run("tstart");
  EXPECT_EQ(o.out, "Hi\n");
  EXPECT_EQ(o.err, "");
  // After a start no frame is selected and the frame context is empty.
  EXPECT_EQ(run("output $trace_frame").out, "-1");
  EXPECT_EQ(run("output $tracepoint").out, "-1");
  EXPECT_EQ(run("output $trace_line").out, "-1");
  EXPECT_EQ(run("output $trace_func").out, "0x0");
  EXPECT_EQ(run("ptype $trace_file").out, "type = char *\n");
  o = run_script("tstatus\ntstop\ntstatus\n");
  EXPECT_EQ(o.out + o.err, "") << "the status is checked, never shown";
  EXPECT_EQ(packets_after_start(),
            "QTinit\nQTStart\nQTinit\nQTDP:1:1000:E:0:0R07FFFFFFFFFFFFFF\n"
            "QTDP:2:1004:D:ffffffff:0SR02\nQTStart\nqTStatus\nQTStop\nqTStatus\n");
}

TEST_F(TracepointRemoteTest, TstartLeavesTheSelectedFrame)
{
  // Frame 0 has its pc at 0x2000; after a new start the stub presents the live program
  // again, so the registers are fetched anew (pc 0x1000).
  open_on(session_start + "expect QTFrame:0\nreply F0T1\nexpect g\nreply "
          + register_reply("00002000") + "\nexpect QTinit\nreply OK\n"
            "expect QTStart\nreply OK\nexpect g\nreply " + registers_at_1000 + "\n");
  run("tfind start");
  EXPECT_EQ(run("output $pc").out, "8192");
  run("tstart");
  EXPECT_EQ(run("output $pc").out, "4096");
  EXPECT_EQ(packets_after_start(), "QTFrame:0\ng\nQTinit\nQTStart\ng\n");
}

TEST_F(TracepointRemoteTest, ClosingTheConnectionLeavesTheTraceFrame)
{
  open_on(session_start + frame_step("QTFrame:0", "F0T1") + "expect D\nreply OK\n");
  run("tfind start");
  ASSERT_TRUE(trace_frame_selected());
  EXPECT_EQ(run("detach").err, "");
  EXPECT_EQ(run("output $trace_frame").out, "-1");
  EXPECT_FALSE(trace_frame_selected()) << "live frames are made as live ones again";
}

TEST_F(TracepointRemoteTest, RepliesOfTheWrongFormRaiseTheirMessages)
{
  struct row {
    const char *commands;
    const char *steps;          // after the session start
    const char *error;
  } rows[] = {
    {"tstart", "expect QTinit\nreply E10\n", "tracepoint: error in outgoing packet.\n"},
    {"tstart", "expect QTinit\nreply E112\n",
     "tracepoint: error in outgoing packet at field #18.\n"},
    {"tstart", "expect QTinit\nreply E2a5\n", "trace API error 0xa5.\n"},
    {"tstart", "expect QTinit\nreply E05\n", "Target returns error code '05'.\n"},
    {"tstart", "expect QTinit\nreply\n", "Target does not support this command.\n"},
    {"tstart", "expect QTinit\nreply XY\n", "Target does not support this command.\n"},
    {"trace *0x1000\ntstart", "expect QTinit\nreply OK\nexpect QTDP:1:1000:E:0:0\nreply XY\n",
     "Target does not support tracepoints.\n"},
    {"tstart", "expect QTinit\nreply OK\nexpect QTStart\nreply XY\n",
     "Bogus reply from target: XY\n"},
    {"tstop", "expect QTStop\nreply T1\n", "Bogus reply from target: T1\n"},
    {"tstatus", "expect qTStatus\nreply T2\n", "Bogus reply from target: T2\n"},
    {"tstatus", "expect qTStatus\nreply\n", "Target does not support this command.\n"},
    // Console output carries hex digits; anything else in it is refused.
    {"tstop", "expect QTStop\nreply OKAY\n", "Reply contains invalid hex digit 75\n"},
    {"tfind", "expect QTFrame:0\nreply F0X\n", "Bogus reply from target: X\n"},
    {"tfind", "expect QTFrame:0\nreply F0T1OKx\n", "Bogus reply from target: OKx\n"},
    {"tfind", "expect QTFrame:0\nreply F0Tffffffff\n",
     "Target failed to find requested trace frame.\n"},
    {"tfind", "expect QTFrame:0\nreply E112\n",
     "tracepoint: error in outgoing packet at field #18.\n"},
  };
  for (const row &r : rows)
    {
      open_on(session_start + r.steps);
      interpreter_output o = run_script(std::string(r.commands) + "\n");
      EXPECT_NE(o.err.find(r.error), std::string::npos) << r.steps << o.err;
      // A failed selection leaves the frame state as it was.
      EXPECT_EQ(trace_frame_number, -1) << r.steps;
      EXPECT_EQ(current_tracepoint_number, -1) << r.steps;
      std::string packets = packets_after_start();
      EXPECT_EQ(packets.find("mismatch"), std::string::npos) << packets;
      run("delete tracepoints");
    }
}

TEST_F(TracepointRemoteTest, EveryTfindFormSendsItsRequest)
{
  std::string steps = frame_step("QTFrame:0", "F0T1") + frame_step("QTFrame:1", "F1T1")
                      + frame_step("QTFrame:0", "F0T1") + frame_step("QTFrame:5", "F5T2")
                      + frame_step("QTFrame:pc:1004", "F6T1")
                      + frame_step("QTFrame:pc:1000", "F7T1OK")
                      + frame_step("QTFrame:tdp:1", "F8T1")
                      + frame_step("QTFrame:tdp:3", "F9T3")
                      + frame_step("QTFrame:range:1000:1010", "FaT1")
                      + frame_step("QTFrame:range:1000:1001", "FbT1")
                      + frame_step("QTFrame:outside:1000:1010", "FcT1")
                      + frame_step("QTFrame:ffffffff", "OK")
                      + frame_step("QTFrame:0", "F0T1")
                      + frame_step("QTFrame:ffffffff", "OK")
                      + frame_step("QTFrame:0", "F0T1")
                      + frame_step("QTFrame:ffffffff", "OK");
  open_on(session_start + steps);
  struct row {
    const char *command;
    int frame, tracepoint;
  } rows[] = {
    {"tfind", 0, 1}, {"tfind", 1, 1}, {"tfind -", 0, 1}, {"tfind 2 + 3", 5, 2},
    {"tfind pc 0x1004", 6, 1}, {"tfind pc", 7, 1}, {"tfind tracepoint", 8, 1},
    {"tfind tracepoint 3", 9, 3}, {"tfind range 0x1000,0x1010", 10, 1},
    {"tfind range 0x1000", 11, 1}, {"tfind outside 0x1000, 0x1010", 12, 1},
    {"tfind end", -1, -1}, {"tfind start", 0, 1},
    // From a script, "-" at frame 0 leaves trace frames.
    {"tfind -", -1, -1}, {"tfind start", 0, 1}, {"tfind none", -1, -1},
  };
  for (const row &r : rows)
    {
      interpreter_output o = run(r.command);
      EXPECT_EQ(o.err, "") << r.command;
      EXPECT_EQ(variable("$trace_frame"), r.frame) << r.command;
      EXPECT_EQ(variable("$tracepoint"), r.tracepoint) << r.command;
    }
  EXPECT_EQ(packets_after_start().find("mismatch"), std::string::npos);
}

TEST_F(TracepointRemoteTest, TfindRefusalsAndTheTypedEndOfTheBuffer)
{
  open_on(session_start + frame_step("QTFrame:0", "F0T1") + "expect QTFrame:1\nreply F-1\n");
  struct row {
    const char *command;
    const char *out, *err;
  } refusals[] = {
    {"tfind -", "", "not debugging trace buffer\n"},
    {"tfind tracepoint", "", "No current tracepoint -- please supply an argument.\n"},
    {"tfind range", "Usage: tfind range <startaddr>,<endaddr>\n", ""},
    {"tfind outside", "Usage: tfind outside <startaddr>,<endaddr>\n", ""},
  };
  for (const row &r : refusals)
    {
      interpreter_output o = typed(r.command);
      EXPECT_EQ(o.out, r.out) << r.command;
      EXPECT_EQ(o.err, r.err) << r.command;
    }
  typed("tfind");
  EXPECT_EQ(typed("tfind -").err, "already at start of trace buffer\n");
  // Typed, the end of the buffer is an error and frame 0 stays selected.
  EXPECT_EQ(typed("tfind").err, "Target failed to find requested trace frame.\n");
  EXPECT_EQ(trace_frame_number, 0);
  EXPECT_EQ(current_tracepoint_number, 1);
  EXPECT_EQ(packets_after_start(), "QTFrame:0\ng\nQTFrame:1\n");
}

TEST_F(TracepointRemoteTest, TfindLineWithoutLineInformationSearchesThePcAlone)
{
  // No symbol file: an address is searched as [pc, pc + 1) inside the range; without an
  // argument the current pc (0x1000) is searched outside it.
  open_on(session_start + frame_step("QTFrame:range:1004:1004", "F0T1")
          + frame_step("QTFrame:outside:1000:1000", "F1T1"));
  const char *by_pc = " -- will attempt to find by PC. \n";
  interpreter_output o = run("tfind line *0x1004");
  EXPECT_EQ(o.out, std::string("TFIND: No line number information available for address 0x1004;\n")
                   + by_pc);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(trace_frame_number, 0);
  o = run("tfind line");
  EXPECT_EQ(o.out, std::string("TFIND: No line number information available for address 0x1000;\n")
                   + by_pc);
  EXPECT_EQ(trace_frame_number, 1);
  EXPECT_EQ(packets_after_start(), "QTFrame:range:1004:1004\ng\nQTFrame:outside:1000:1000\ng\n");
}

TEST_F(TracepointRemoteTest, AScriptLoopOverTheBufferEndsAtItsEnd)
{
  open_on(session_start + frame_step("QTFrame:0", "F0T1") + frame_step("QTFrame:1", "F1T1")
          + "expect QTFrame:2\nreply F-1\n" + frame_step("QTFrame:ffffffff", "OK")
          + frame_step("QTFrame:0", "F0T1") + "expect QTFrame:1\nreply Fffffffff\n"
          + frame_step("QTFrame:ffffffff", "OK"));
  interpreter_output o = run_script("set verbose on\ntfind start\nwhile $trace_frame != -1\n"
                                    "  echo frame\\n\n  tfind\nend\n");
  EXPECT_EQ(o.out, "frame\nframe\nEnd of trace buffer.\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(variable("$trace_frame"), -1);
  // Without "verbose" the loop ends silently.
  o = run_script("set verbose off\ntfind start\ntfind\n");
  EXPECT_EQ(o.out + o.err, "");
  EXPECT_EQ(variable("$trace_frame"), -1);
  EXPECT_EQ(variable("$tracepoint"), -1);
  EXPECT_EQ(packets_after_start().find("mismatch"), std::string::npos);
}

TEST_F(TracepointRemoteTest, ASelectionDropsTheRemoteMemoryCache)
{
  // The same line of memory is read live, in frame 0 and live again: each time from the
  // stub, though the cache is on.
  std::string live(64, '0'), traced = "2a" + std::string(62, '0');
  open_on(session_start + "expect m1000,20\nreply " + live + "\n"
          + frame_step("QTFrame:0", "F0T1") + "expect m1000,20\nreply " + traced + "\n"
          + frame_step("QTFrame:ffffffff", "OK") + "expect m1000,20\nreply " + live + "\n");
  run("set remotecache on");
  EXPECT_EQ(run("x/1xb 0x1000").out, "0x1000:\t0x00\n");
  run("tfind start");
  EXPECT_EQ(run("x/1xb 0x1000").out, "0x1000:\t0x2a\n");
  run("tfind none");
  EXPECT_EQ(run("x/1xb 0x1000").out, "0x1000:\t0x00\n");
  EXPECT_EQ(packets_after_start().find("mismatch"), std::string::npos);
}

TEST_F(TracepointRemoteTest, TdumpShowsTheFramesCollectLinesAndRangesFromTheirRegister)
{
  // r0 = 0x3000, pc = 0x1000.  The frame is the tracepoint's own (pc at its address): the
  // stepping part's line is not shown.  A range based on r0 is read at r0 + 8.
  std::string registers = "00003000" + register_reply("00001000").substr(8);
  open_on(session_start + "expect QTFrame:0\nreply F0T1\nexpect g\nreply " + registers + "\n"
          "expect m2000,1\nreply 01\nexpect m2001,1\nreply 02\nexpect m3008,1\nreply 7f\n");
  run_script("trace *0x1000\nactions\ncollect $(0x2000, 2), $r0, $r0 + 1, $($r0, 8, 1)\n"
             "while-stepping 2\ncollect $r2\nend\nend\n");
  EXPECT_EQ(run("tdump").err, "warning: No current trace frame.\n");
  run("tfind start");
  interpreter_output o = run("tdump");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "Data collected at tracepoint 1, trace frame 0:\n"
                   "0x2000:\t0x01\t0x02\n"
                   "$r0 = 12288\n"
                   "$r0 + 1 = 12289\n"
                   "0x3008:\t0x7f\n");
  // The stored line is unchanged (its commas were put back).
  EXPECT_EQ(std::string(tracepoint_chain->action_lines->line_text),
            "collect $(0x2000, 2), $r0, $r0 + 1, $($r0, 8, 1)");
  run("delete tracepoints");
  EXPECT_EQ(run("tdump").err, "No known tracepoint matches 'current' tracepoint #1.\n");
  std::string packets = packets_after_start();
  EXPECT_EQ(packets.find("mismatch"), std::string::npos) << packets;
}

TEST_F(TracepointRemoteTest, OnlyTheTargetNamedRemoteTraces)
{
  open_on(session_start + "expect !\nreply OK\n", "extended-remote");
  EXPECT_EQ(run("tstart").out, "Trace can only be run on remote targets.\n");
  for (const char *command : {"tstop", "tstatus", "tfind", "tfind pc", "tfind line",
                              "tfind range 1", "tfind none"})
    EXPECT_EQ(run(command).err, "Trace can only be run on remote targets.\n") << command;
}

}  // namespace
