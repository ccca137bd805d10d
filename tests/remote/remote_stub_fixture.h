// tests/remote/remote_stub_fixture.h: the fake stub of tests/peers as a process of a test
// (on an ephemeral port, killed at the end), the transcript every session starts with,
// and the fixtures that open "target remote" on a transcript or on the stub backed by
// the simulator.  Included by the remote protocol's test files.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/interpreter_fixture.h"
#include "infrun/target.h"

namespace {

const std::string fixtures = VORN_FIXTURE_DIR;

inline std::string read_file (const std::string &path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The register reply of a stub whose pc is "pc" and every other register 0.
inline std::string register_reply (const char *pc)
{
  std::string reply;
  for (int r = 0; r < 59; ++r)
    reply += r == 16 ? pc : "00000000";
  return reply;
}

// One fake stub process on an ephemeral port; killed (by its pid) at the end.
class stub_process {
public:
  explicit stub_process (const std::vector<std::string> &arguments, const std::string &log)
  {
    int out[2];
    if (pipe(out) != 0)
      return;
    pid = fork();
    if (pid == 0)
      {
        dup2(out[1], 1);
        close(out[0]);
        std::vector<std::string> all = {VORN_FAKE_STUB, "--log", log};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        for (auto &a : all)
          argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
      }
    close(out[1]);
    FILE *stream = fdopen(out[0], "r");
    char line[128] = {};
    if (stream && std::fgets(line, sizeof line, stream))
      std::sscanf(line, "port %d", &port);
    if (stream)
      std::fclose(stream);
  }
  ~stub_process ()
  {
    if (pid > 0)
      {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
  }
  // Waits up to 5 s for the stub to end by itself; its exit status, or -1.
  int wait_for_end ()
  {
    for (int i = 0; i < 500; ++i)
      {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
          {
            pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          }
        usleep(10000);
      }
    return -1;
  }
  std::string device () const { return "127.0.0.1:" + std::to_string(port); }
  int pid = -1;
  int port = 0;
};

// The opening of every transcript: "Hc-1", no offsets, and a stop at 0x1000 in thread 2.
// The stop is reported with the registers of thread 2.
const std::string session_start =
  "expect Hc-1\nreply OK\nexpect qOffsets\nreply\nexpect ?\nreply T0510:00001000;thread:2;\n"
  "expect Hg2\nreply OK\nexpect g\nreply " + register_reply("00001000") + "\n";

// True while one of the remote targets is the process target.
inline bool remote_is_open ()
{
  return std::strcmp(active_target.short_name, "remote") == 0
         || std::strcmp(active_target.short_name, "extended-remote") == 0;
}

class RemoteTargetTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    log_path = write_file("stub.log", "");
    run("set remotetimeout 1");
  }
  void TearDown () override
  {
    run("set remotedebug 0");
    run("set remotecache off");
    run("set remotewritesize 504");
    run("set remotelogfile");
    if (program_pid)
      capture([] { active_target.target_kill(); });
    if (remote_is_open())
      capture([] { pop_target(); });
    run("target exec");
    stub.reset();
    quit_requested = 0;
    run("set remotetimeout 20");
    run("delete");
    InterpreterTest::TearDown();
  }

  // Starts the stub on "transcript" and opens "target remote" on it.
  interpreter_output open_on (const std::string &transcript, const std::string &kind = "remote")
  {
    std::string path = write_file("stub.tr", transcript);
    stub = std::make_unique<stub_process>(std::vector<std::string>{"--transcript", path}, log_path);
    return run("target " + kind + " " + stub->device());
  }
  // The stub's log once it ended (after the line was closed).
  std::string stub_log ()
  {
    if (remote_is_open())
      capture([] { pop_target(); });
    stub->wait_for_end();
    return read_file(log_path);
  }

  std::string log_path;
  std::unique_ptr<stub_process> stub;
};

// ---- The stub backed by the simulator -------------------------------------------------

class SimulatorStubTest : public RemoteTargetTest {
protected:
  interpreter_output open_sim (const std::string &program, std::vector<std::string> options = {})
  {
    run("file " + fixtures + "/" + program);
    options.insert(options.begin(), "--sim");
    stub = std::make_unique<stub_process>(options, log_path);
    return run("target remote " + stub->device());
  }
};

}  // namespace
