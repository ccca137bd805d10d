// "target remote" and "target extended-remote" inside the whole debugger, against the
// fake stub of tests/peers: transcripts that script the stub's side byte for byte (the
// session start, stop replies, memory sizing, the cache, the session log, faults of the
// line), and the stub backed by our simulator (load, breakpoints, stepping, output).
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "remote_stub_fixture.h"
#include "infrun/target.h"

namespace {

TEST_F(RemoteTargetTest, TheSessionStartsInOrderAndTheStopNamesTheThread)
{
  interpreter_output o = open_on(session_start);
  EXPECT_EQ(o.err, "");
  EXPECT_TRUE(remote_is_open());
  EXPECT_EQ(program_pid, 2) << "the thread of the stop reply replaced the placeholder";
  EXPECT_EQ(run("info registers pc").out, "pc             0x1000\t4096\n");
  // The "ack +" lines are acknowledgements from the debugger. The first comes before "Hc-1", so
  // the opening "+" is sent ahead of any packet. stub_log() takes the target off first, which is
  // why "closed" can be expected as the last line.
  EXPECT_EQ(stub_log(),
            "ack +\npacket Hc-1\nreply OK\nack +\npacket qOffsets\nreply \nack +\n"
            "packet ?\nreply T0510:00001000;thread:2;\nack +\n"
            "packet Hg2\nreply OK\nack +\npacket g\nreply " + register_reply("00001000")
            + "\nack +\nclosed\n");
}

TEST_F(RemoteTargetTest, ANamelessOrUnreachableDeviceIsRefused)
{
  // The first case fails for want of a device name, the second in opening the device. Neither may
  // leave a remote target active.
  interpreter_output o = run("target remote");
  EXPECT_EQ(o.err, "To open a remote debug connection, you need to specify what serial\n"
                   "device is attached to the remote system (e.g. /dev/ttya).\n");
  o = run("target remote /nonexistent/tty");
  EXPECT_EQ(o.err, "/nonexistent/tty: No such file or directory.\n");
  EXPECT_FALSE(remote_is_open());
}

TEST_F(RemoteTargetTest, MemoryWritesAreCutToTheWriteSize)
{
  // 64 bytes at 0x1000 as S-records.
  std::string records;
  for (int part = 0; part < 2; ++part)
    {
      unsigned address = 0x1000 + 32 * part;
      // An S1 record's count is 35 (0x23): two address bytes, 32 data bytes and the checksum. The
      // sum starts with the count and both address bytes, so for 0x1020 it starts at 35 + 16 + 32
      // = 83.
      unsigned sum = 35 + (address >> 8) + (address & 0xff);
      char head[16];
      std::snprintf(head, sizeof head, "S123%04X", address);
      records += head;
      for (int i = 0; i < 32; ++i)
        {
          unsigned byte = (32 * part + i) & 0xff;
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02X", byte);
          records += hex;
          sum += byte;
        }
      char tail[4];
      // The checksum is the complement of the sum's low byte. The closing S9 record follows the
      // same rule: 0x03 + 0x10 + 0x00 = 0x13, whose complement is 0xEC.
      std::snprintf(tail, sizeof tail, "%02X\n", ~sum & 0xff);
      records += tail;
    }
  records += "S9031000EC\n";
  std::string srec = write_file("data.srec", records);

  // At a write size of 100 a request for these 64 bytes holds (100 - 4 - 2 - 7) / 2 = 43 bytes, or
  // 0x2b. The other 21 (0x15) go to 0x1000 + 0x2b = 0x102b.
  std::string first = "M1000,2b:", second = "M102b,15:";
  for (int i = 0; i < 64; ++i)
    {
      // Each byte's value is its offset from 0x1000, so a byte sent in the wrong packet or at the
      // wrong place changes the expected text.
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", i);
      (i < 0x2b ? first : second) += hex;
    }
  std::string transcript = session_start;
  transcript += "expect " + first + "\nreply OK\nexpect " + second + "\nreply OK\n";
  open_on(transcript);
  run("set remotewritesize 100");
  interpreter_output o = run("load " + srec);
  EXPECT_EQ(o.err, "");
  std::string log = stub_log();
  EXPECT_NE(log.find("packet " + first + "\nreply OK\nack +\npacket " + second + "\n"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("mismatch"), std::string::npos) << log;
}

TEST_F(RemoteTargetTest, TheCacheReadsOneLineForNearbyExamines)
{
  std::string line;
  for (int i = 0; i < 32; ++i)
    {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", i);
      line += hex;
    }
  std::string transcript = session_start;
  // This is the only memory read the transcript offers. The examine at 0x1006 must therefore be
  // widened to the whole 32-byte line at 0x1000, and 0x1010, in the same line, must come from the
  // cache.
  transcript += "expect m1000,20\nreply " + line + "\n";
  open_on(transcript);
  run("set remotecache on");
  EXPECT_EQ(run("x/4xb 0x1006").out, "0x1006:\t0x06\t0x07\t0x08\t0x09\n");
  EXPECT_EQ(run("x/1xb 0x1010").out, "0x1010:\t0x10\n");
  std::string info = run("info dcache").out;
  EXPECT_NE(info.find("Line at 00001000d, referenced 4 times\n"), std::string::npos) << info;
  std::string log = stub_log();
  // The inner search finds the one expected read, and the outer one starts a character later so
  // that it cannot find the same packet again.
  EXPECT_EQ(log.find("packet m", log.find("packet m1000,20") + 1), std::string::npos)
      << "a second read was sent:\n" << log;
}

TEST_F(RemoteTargetTest, TheSessionLogShowsTheWireInHex)
{
  std::string session_log = write_file("session.log", "");
  run("set remotelogbase hex");
  run("set remotelogfile " + session_log);
  open_on(session_start);
  // Called for its effect: it takes the target off and waits for the stub, so the session log is
  // complete before it is read below.
  stub_log();
  run("set remotelogbase ascii");
  std::string log = read_file(session_log);
  // The written bytes are "+" and then "$Hc-1#09". The 2b read back is the stub's acknowledgement.
  // The text compared is 30 characters for the write line and 6 for the start of the read line.
  EXPECT_EQ(log.substr(0, 36), "\nw  2b 24 48 63 2d 31 23 30 39\nr  2b") << log;
  // Checked with ASSERT because the substr below would throw on a log shorter than 12 characters.
  ASSERT_GE(log.size(), 12u);
  EXPECT_EQ(log.substr(log.size() - 12), "\nEnd of log\n");
}

TEST_F(RemoteTargetTest, StopRepliesAndTheirWarnings)
{
  // Each resume answered in turn: output and a failure reply on the way, then an exit.
  std::string transcript = session_start;
  // "48690a" is "Hi" and a newline in hex. In "T0510:1234;" register 0x10 (the pc) has four digits
  // where eight are due.
  transcript += "expect Hc2\nreply OK\nexpect c\nreply O48690a\nreply E01\nreply Q\n"
                "reply T0510:1234;\nreply W07\n";
  open_on(transcript);
  interpreter_output o = run("continue");
  EXPECT_NE(o.out.find("Hi\n"), std::string::npos) << o.out;
  EXPECT_NE(o.err.find("warning: Remote failure reply: E01\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("warning: Invalid remote reply: Q\n"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("warning: Remote reply is too short: T0510:1234;\n"), std::string::npos)
      << o.err;
  // 59 is the character code of ";". The decoder ran past the four digits given and met the
  // separator where it wanted a fifth.
  EXPECT_NE(o.err.find("Reply contains invalid hex digit 59"), std::string::npos) << o.err;
}

TEST_F(RemoteTargetTest, ExitAndTerminationEndTheSession)
{
  // "W": the program exited; "remote" leaves the stack with it.
  std::string transcript = session_start;
  transcript += "expect Hc2\nreply OK\nexpect c\nreply W07\n";
  open_on(transcript);
  interpreter_output o = run("continue");
  // The exit code is printed in octal with a leading 0, which is why other tests here expect 012
  // for 10.
  EXPECT_NE(o.out.find("Program exited with code 07.\n"), std::string::npos) << o.out;
  EXPECT_FALSE(remote_is_open());
  // Both stubs of this test write to the same log path, so the first must have ended before the
  // second one starts.
  stub_log();

  // "X": killed by a signal; a kill afterwards sends no "k".
  transcript = session_start;
  transcript += "expect Hc2\nreply OK\nexpect c\nreply X09\n";
  open_on(transcript);
  o = run("continue");
  // The two digits after "X" are the signal number in hex; 9 is SIGKILL.
  EXPECT_NE(o.out.find("Program terminated with signal SIGKILL"), std::string::npos) << o.out;
  std::string log = stub_log();
  EXPECT_EQ(log.find("packet k"), std::string::npos) << log;
}

TEST_F(RemoteTargetTest, AStubThatCannotSendSignalsGetsAPlainContinue)
{
  std::string transcript = session_start;
  // "C02" is a continue with signal 2, SIGINT. The empty reply means that the stub does not know
  // the request, and the debugger must then go on with a plain "c".
  transcript += "expect Hc2\nreply OK\nexpect C02\nreply\nexpect c\nreply S05\n";
  open_on(transcript);
  interpreter_output o = run("signal SIGINT");
  EXPECT_NE(o.out.find("Can't send signals to this remote system.  SIGINT not sent.\n"),
            std::string::npos) << o.out << o.err;
  std::string log = stub_log();
  EXPECT_EQ(log.find("mismatch"), std::string::npos) << log;
}

TEST_F(RemoteTargetTest, FaultsOfTheLineAreRecoveredOrReported)
{
  // A bad checksum is answered "-" and the frame sent again; a lost "+" makes the
  // debugger send again; a run-length reply is expanded.
  std::string transcript =
    "expect-noack Hc-1\nexpect Hc-1\nreply-badsum OK\nreply OK\nexpect qOffsets\n"
    "reply-rle Text=0;Data=0;Bss=0\nexpect ?\nreply S05\n"
    "expect Hg0\nreply OK\nexpect g\nreply-rle 0*~0*~0*~0*~0*l\n";
  interpreter_output o = open_on(transcript);
  EXPECT_EQ(o.err, "");
  // The run-length reply must expand to 59 registers of 8 digits, 472 zeros. A count character
  // stands for its code less 29: "~" (126) adds 97 to the zero before it, giving 98, and "l" (108)
  // adds 79, giving 80. 4 * 98 + 80 = 472.
  EXPECT_EQ(run("info registers r0").out, "r0             0x0\t0\n");
  std::string log = stub_log();
  // The two "packet Hc-1" lines are the first send, left unacknowledged, and its repeat. "ack -"
  // is the debugger refusing the bad sum, after which the same reply comes again and is accepted.
  EXPECT_NE(log.find("packet Hc-1\npacket Hc-1\nreply-badsum OK\nack -\nreply OK\nack +\n"),
            std::string::npos) << log;
}

TEST_F(RemoteTargetTest, ASilentOrVanishingStubGivesThePromptBack)
{
  // Silence: four sends of "Hc-1" of one second each, and the target is gone.
  auto start = std::chrono::steady_clock::now();
  // SetUp made the remote timeout 1 second, so the four sends take about four. The limit of 8
  // below leaves room for a slow machine but would catch further rounds of retries.
  interpreter_output o = open_on("silent\n");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(o.err, "Couldn't establish connection to remote target\n"
                   "Remote target did not answer \"Hc-1\"\n");
  EXPECT_LT(seconds, 8.0);
  EXPECT_FALSE(remote_is_open());
  // The silent stub is waited for, so that it does not share the log file with the stub started
  // next.
  stub_log();

  // A connection closed in the middle of a session.
  std::string transcript = session_start;
  transcript += "expect Hc2\nreply OK\nexpect c\nclose\n";
  open_on(transcript);
  o = run("continue");
  EXPECT_NE(o.err.find("Remote connection closed\n"), std::string::npos) << o.err;
}

TEST_F(RemoteTargetTest, TheWatchdogDetachesASilentRunningProgram)
{
  std::string transcript = session_start;
  transcript += "expect Hc2\nreply OK\nexpect c\nsleep 5000\n";
  open_on(transcript);
  // Set after the open, so only the continue runs under it.
  run("set watchdog 1");
  auto start = std::chrono::steady_clock::now();
  interpreter_output o = run("continue");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Switched off here because the fixture's TearDown does not reset it, and later tests would
  // otherwise run under a one-second watchdog.
  run("set watchdog 0");
  EXPECT_NE(o.err.find("Watchdog has expired.  Target detached.\n"), std::string::npos) << o.err;
  EXPECT_FALSE(remote_is_open());
  EXPECT_LT(seconds, 4.0);
}

TEST_F(RemoteTargetTest, StoresUseGWhenPIsNotSupported)
{
  std::string transcript = session_start;
  // The empty reply to "P1" says that single-register writes are not supported, so the first store
  // is repeated as "G" with the whole register set. The second must use "G" at once, as the
  // debugger has to remember the refusal.
  transcript += "expect P1=00000005\nreply\nexpect G*\nreply OK\nexpect G*\nreply OK\n";
  open_on(transcript);
  EXPECT_EQ(run("set $r1 = 5").err, "");
  EXPECT_EQ(run("set $r2 = 6").err, "");
  std::string log = stub_log();
  EXPECT_EQ(log.find("mismatch"), std::string::npos) << log;
  EXPECT_EQ(log.find("packet P2"), std::string::npos) << "P was tried again:\n" << log;
}

TEST_F(RemoteTargetTest, DetachAndExtendedRemote)
{
  std::string transcript = session_start;
  transcript += "expect D\nreply OK\n";
  open_on(transcript);
  // The refused detach must send nothing: the transcript expects a single "D", and the target has
  // to stay open for the real detach.
  EXPECT_EQ(run("detach foo").err, "Argument given to \"detach\" when remotely debugging.\n");
  EXPECT_EQ(run("detach").err, "");
  EXPECT_FALSE(remote_is_open());
  // The stub ends by itself after the detach. Waiting here also reaps it, so its destructor has no
  // process left to kill.
  EXPECT_EQ(stub->wait_for_end(), 0);

  transcript = session_start;
  // "!" follows the usual session start and is what sets the extended session apart on the wire.
  transcript += "expect !\nreply OK\nexpect Hc2\nreply OK\nexpect c\nreply W00\n";
  open_on(transcript, "extended-remote");
  interpreter_output o = run("continue");
  EXPECT_NE(o.out.find("Program exited normally."), std::string::npos) << o.out;
  EXPECT_EQ(std::strcmp(active_target.short_name, "extended-remote"), 0)
      << "the extended target stays for the next run";
  std::string log = stub_log();
  EXPECT_EQ(log.find("mismatch"), std::string::npos) << log;
}

TEST_F(RemoteTargetTest, ExtendedRemoteRunRestartsTheProgram)
{
  // "run" kills the program it found ("k"), then "R0" and "?" restart it and the program
  // is continued from there; the target stays after the exit (its registers are read
  // again).
  std::string transcript = session_start;
  // "k" and "R0" have no reply lines, since the debugger goes on without waiting for one. "S05"
  // names no thread, so the "Hc2" that follows shows that thread 2 is still the current one.
  transcript += "expect !\nreply OK\nexpect k\nexpect R0\nexpect ?\nreply S05\n"
                "expect g\nreply " + register_reply("00001000") + "\n"
                "expect Hc2\nreply OK\nexpect c\nreply W03\n"
                "expect g\nreply " + register_reply("00001000") + "\n";
  open_on(transcript, "extended-remote");
  interpreter_output o = run("run");
  EXPECT_NE(o.out.find("Program exited with code 03.\n"), std::string::npos) << o.out << o.err;
  EXPECT_TRUE(remote_is_open());
  std::string log = stub_log();
  EXPECT_EQ(log.find("mismatch"), std::string::npos) << log;
}

TEST_F(SimulatorStubTest, LoadBreakContinueAndNext)
{
  // The source directory is needed because "next" is checked by the source line it prints.
  run("directory " + std::string(VORN_PROGRAM_SOURCES));
  interpreter_output o = open_sim("loop-be.coff");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(run("load").err, "");
  o = run("break main");
  EXPECT_EQ(o.err, "");
  o = run("continue");
  EXPECT_NE(o.out.find("Breakpoint 1, main () at loop.c:"), std::string::npos) << o.out << o.err;
  o = run("next");
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("counter = counter + 1;"), std::string::npos) << o.out;
  o = run("continue");
  // 012 is octal for 10.
  EXPECT_NE(o.out.find("Program exited with code 012."), std::string::npos) << o.out << o.err;
}

TEST_F(SimulatorStubTest, OutputAndThreadsComeThrough)
{
  // The stub is told to report its program as thread 7, and that number must become program_pid in
  // place of the transcripts' usual 2.
  open_sim("hello-be.coff", {"--thread", "7"});
  EXPECT_EQ(program_pid, 7);
  EXPECT_NE(run("info threads").out.find("thread 7"), std::string::npos);
  EXPECT_EQ(run("load").err, "");
  interpreter_output o = run("continue");
  // The expected output is read from a file beside the program's source and must appear unbroken
  // in what the debugger prints.
  EXPECT_NE(o.out.find(read_file(std::string(VORN_PROGRAM_SOURCES) + "/hello.out")),
            std::string::npos) << o.out << o.err;
}

// ---- qemu-sh4 as the board ---------------------------------------------------------------

// qemu-sh4 (its user mode) on a fixture's ELF twin with its debugging stub on a free port;
// the symbols come from the COFF twin of the same code.  Its TRAPA is a system call, so no
// breakpoint can be planted: these sessions step and continue only.
class QemuTest : public RemoteTargetTest {
protected:
  void SetUp () override
  {
    // The base is set up before the skip is decided, because TearDown runs for a skipped test too
    // and relies on that state.
    RemoteTargetTest::SetUp();
    // CMake's program search leaves a value ending in "NOTFOUND" when it finds nothing, so that
    // counts as not installed, just as an empty path does.
    if (std::string(VORN_QEMU_SH4).empty() || std::string(VORN_QEMU_SH4).find("NOTFOUND") != std::string::npos)
      GTEST_SKIP() << "qemu-sh4 is not installed";
  }
  void TearDown () override
  {
    // The test for a positive pid matters: qemu_status() sets -1 once the process is reaped, and
    // kill() with -1 would signal every process the user may signal.
    if (qemu > 0)
      {
        kill(qemu, SIGKILL);
        waitpid(qemu, nullptr, 0);
      }
    RemoteTargetTest::TearDown();
  }
  // Starts qemu on "program"-le.elf and opens "target remote" on it.
  interpreter_output open_qemu (const std::string &program)
  {
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The address has port 0, so the kernel picks a free port. getsockname() reads the number
    // back, and the probe is closed so that qemu can listen there.
    bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size);
    int port = ntohs(address.sin_port);
    close(probe);
    std::string elf = fixtures + "/" + program + "-le.elf";
    std::string port_text = std::to_string(port);
    qemu = fork();
    if (qemu == 0)
      {
        // The child's output goes to /dev/null so that it does not mix with the test's own.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(VORN_QEMU_SH4, VORN_QEMU_SH4, "-g", port_text.c_str(), elf.c_str(), nullptr);
        // Reached only when execl fails. _exit ends the child at once, so it does not carry on as
        // a second copy of the test program.
        _exit(127);
      }
    run("file " + fixtures + "/" + program + "-linux-le.coff");
    return run("target remote 127.0.0.1:" + port_text);
  }
  // qemu's exit status once it ended by itself, or -1.
  int qemu_status ()
  {
    // 500 rounds of 10 ms give the process about 5 seconds to end.
    for (int i = 0; i < 500; ++i)
      {
        int status;
        if (waitpid(qemu, &status, WNOHANG) == qemu)
          {
            qemu = -1;
            // A death by signal becomes 128 plus its number, for example 137 for SIGKILL, so it
            // cannot be taken for the program's own exit code 7.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          }
        usleep(10000);
      }
    return -1;
  }
  int qemu = -1;
};

TEST_F(QemuTest, RegistersMemoryStepiAndContinueToTheExit)
{
  // What the file holds at the start, read before the board is there.
  run("file " + fixtures + "/exit7-linux-le.coff");
  // With no target open yet, these bytes come from the COFF file. The same examine after
  // connecting reads the board's memory, and equal text shows that the two twins hold the same
  // code there.
  std::string from_file = run("x/8xb start").out;
  interpreter_output o = open_qemu("exit7");
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("0x1000 in start ()"), std::string::npos) << o.out;
  std::string registers = run("info registers").out;
  EXPECT_NE(registers.find("pc             0x1000\t4096\n"), std::string::npos) << registers;
  EXPECT_NE(registers.find("r15            0x"), std::string::npos) << "the loader's stack";
  EXPECT_EQ(run("x/8xb start").out, from_file);
  o = run("stepi");
  // SH instructions are two bytes long, so one step from 0x1000 ends at 0x1002.
  EXPECT_EQ(o.out, "0x1002 in start ()\n");
  EXPECT_EQ(read_pc_register(), 0x1002u);
  o = run("continue");
  EXPECT_NE(o.out.find("Program exited with code 07.\n"), std::string::npos) << o.out << o.err;
  EXPECT_FALSE(remote_is_open());
  EXPECT_EQ(qemu_status(), 7) << "the program ran to its own exit";
}

TEST_F(QemuTest, StepIntoMainAndNextBySteppingOnly)
{
  run("directory " + std::string(VORN_PROGRAM_SOURCES));
  open_qemu("loop");
  interpreter_output o;
  // With no breakpoint to run to, main is reached by single steps. The output starts empty, so at
  // least one step is made; if three are not enough, the check below fails.
  for (int i = 0; i < 3 && o.out.find("main") == std::string::npos; ++i)
    o = run("stepi");
  EXPECT_NE(o.out.find("main ()"), std::string::npos) << o.out;
  o = run("next");
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("for (i = 0; i < 10; i++)"), std::string::npos) << o.out;
  o = run("next");
  EXPECT_NE(o.out.find("counter = counter + 1;"), std::string::npos) << o.out;
  o = run("continue");
  EXPECT_NE(o.out.find("Program exited with code 012.\n"), std::string::npos) << o.out << o.err;
}

TEST_F(QemuTest, KillEndsTheProgramAndDetachLetsItRun)
{
  open_qemu("exit7");
  run("stepi");
  // "kill" asks for confirmation, so the answer has to be waiting on standard input before the
  // command runs.
  feed_stdin("y\n");
  EXPECT_EQ(run("kill").err, "");
  EXPECT_FALSE(remote_is_open());
  EXPECT_NE(qemu_status(), 7) << "killed before its exit";

  // qemu_status() has reaped the first process by now, so this second start can reuse the "qemu"
  // member without losing track of a running one.
  open_qemu("exit7");
  EXPECT_EQ(run("detach").err, "");
  EXPECT_FALSE(remote_is_open());
  EXPECT_EQ(qemu_status(), 7) << "detached, it ran to its own exit";
}

}  // namespace
