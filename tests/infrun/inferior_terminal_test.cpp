// The terminal shared with a program that runs on the host: probing the debugger's
// terminal, handing it over and back (flags, modes, process group, signals), the report,
// the SIGINT trap and activity on a descriptor.  Each case that needs a terminal on
// descriptor 0 runs in a child on a pseudo-terminal of its own.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "infrun/test_hooks.h"
#include "core/interpreter_fixture.h"

namespace {

class InferiorTerminalTest : public InterpreterTest {
protected:
  // Runs "body" in a child whose descriptors 0-2 are a new pseudo-terminal (its
  // controlling terminal), or /dev/null when "on_terminal" is false, and returns the text
  // the body returned (through a pipe).
  std::string in_child (bool on_terminal, const std::function<std::string()> &body)
  {
    int result_pipe[2];
    if (pipe(result_pipe) != 0)
      return "no pipe";
    int master = -1;
    pid_t child = on_terminal ? forkpty(&master, nullptr, nullptr, nullptr) : fork();
    if (child == 0)
      {
        close(result_pipe[0]);
        if (!on_terminal)
          {
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
          }
        infrun_test_forget_terminal();
        std::string text = body();
        ssize_t written = write(result_pipe[1], text.data(), text.size());
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
      }
    close(result_pipe[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(result_pipe[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<size_t>(n));
    close(result_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (master >= 0)
      close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
  }
};

bool echo_on ()
{
  termios t{};
  tcgetattr(0, &t);
  return (t.c_lflag & ECHO) != 0;
}

int stdin_status_flags () { return fcntl(0, F_GETFL) & (O_NONBLOCK | O_APPEND); }

TEST_F(InferiorTerminalTest, EachSideFindsTheTerminalAsItLeftIt)
{
  std::string text = in_child(true, [&] {
    std::string log;
    log += "probe=" + std::to_string(probe_debugger_terminal()) + "\n";
    // The program runs in a process group of its own, as a program the debugger starts.
    pid_t program = fork();
    if (program == 0)
      {
        setpgid(0, 0);
        pause();
        _exit(0);
      }
    setpgid(program, program);
    pid_t debugger_group = tcgetpgrp(0);
    terminal_init_inferior(program);
    terminal_inferior();
    log += "foreground is program=" + std::to_string(tcgetpgrp(0) == program) + "\n";
    // The program changes its descriptor flags and turns echo off (done from here, out
    // of the foreground, so without the stop that would bring).
    fcntl(0, F_SETFL, O_NONBLOCK | O_APPEND);
    termios t{};
    tcgetattr(0, &t);
    t.c_lflag &= ~ECHO;
    signal(SIGTTOU, SIG_IGN);
    tcsetattr(0, TCSANOW, &t);
    signal(SIGTTOU, SIG_DFL);

    terminal_ours();
    log += "ours: flags=" + std::to_string(stdin_status_flags()) + " echo="
           + std::to_string(echo_on()) + " foreground is debugger="
           + std::to_string(tcgetpgrp(0) == debugger_group) + "\n";
    log += capture([] { print_inferior_terminal_info(nullptr, 1); }).out;
    terminal_ours();                    // ours already: nothing is saved over
    terminal_inferior();
    log += "program's again: flags ok="
           + std::to_string(stdin_status_flags() == (O_NONBLOCK | O_APPEND)) + " echo="
           + std::to_string(echo_on()) + "\n";
    terminal_ours();
    log += "group=" + std::to_string(program) + "\n";
    kill(program, SIGKILL);
    waitpid(program, nullptr, 0);
    return log;
  });
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
    text, m,
    std::regex("probe=1\n"
               "foreground is program=1\n"
               "ours: flags=0 echo=1 foreground is debugger=1\n"
               "Inferior's terminal status \\(currently saved by VORN\\):\n"
               "File descriptor flags = O_RDWR \\| O_NONBLOCK \\| O_APPEND( \\| 0x8000)?\n"
               "Process group = ([0-9]+)\n"
               "c_iflag = 0x[0-9a-f]+, c_oflag = 0x[0-9a-f]+,\n"
               "c_cflag = 0x[0-9a-f]+, c_lflag = 0x([0-9a-f]+)\n"
               "c_cc: (0x[0-9a-f]+ ){18}\n"
               "program's again: flags ok=1 echo=0\n"
               "group=([0-9]+)\n")))
    << text;
  EXPECT_EQ(m[2], m[5]) << "the report names the program's process group";
  EXPECT_EQ(std::stoul(m[3].str(), nullptr, 16) & ECHO, 0u) << "the program's modes are shown";
}

TEST_F(InferiorTerminalTest, WithoutJobControlTheDebuggerIgnoresInterruptsMeanwhile)
{
  std::string text = in_child(true, [&] {
    host_has_job_control = 0;
    install_signal_handler(SIGINT, on_interrupt_signal);
    terminal_init_inferior(getpgrp());
    terminal_inferior();
    struct sigaction now{};
    sigaction(SIGINT, nullptr, &now);
    std::string log = "inferior: ignored=" + std::to_string(now.sa_handler == SIG_IGN);
    sigaction(SIGQUIT, nullptr, &now);
    log += std::to_string(now.sa_handler == SIG_IGN);
    terminal_ours();
    sigaction(SIGINT, nullptr, &now);
    log += " ours: handler back=" + std::to_string(now.sa_handler == on_interrupt_signal);
    return log;
  });
  EXPECT_EQ(text, "inferior: ignored=11 ours: handler back=1");
}

TEST_F(InferiorTerminalTest, FailuresToHandOverArePrinted)
{
  std::string text = in_child(true, [&] {
    program_was_attached = 0;
    terminal_init_inferior(999999);     // no such process group
    return capture([] { terminal_inferior(); }).err;
  });
  EXPECT_TRUE(std::regex_match(text, std::regex("\\[tcsetpgrp failed in terminal_inferior: "
                                                "[A-Za-z ]+\\]\n")))
    << text;
}

TEST_F(InferiorTerminalTest, AProgramWithItsOwnTerminalLeavesOursAlone)
{
  std::string text = in_child(true, [&] {
    terminal_init_inferior(getpgrp());
    terminal_set_program_own_terminal("/dev/tty9");
    int before = fcntl(0, F_GETFL);
    terminal_inferior();
    std::string log = "untouched=" + std::to_string(fcntl(0, F_GETFL) == before);
    // SIGINT belongs to the program meanwhile: the debugger's handler does nothing.
    install_signal_handler(SIGINT, on_interrupt_signal);
    set_sigint_trap();
    quit_requested = 0;
    raise(SIGINT);
    log += " trapped=" + std::to_string(quit_requested == 0);
    clear_sigint_trap();
    raise(SIGINT);
    log += " restored=" + std::to_string(quit_requested == 1);
    return log;
  });
  EXPECT_EQ(text, "untouched=1 trapped=1 restored=1");
}

TEST_F(InferiorTerminalTest, WithoutATerminalNothingIsTouched)
{
  std::string text = in_child(false, [&] {
    std::string log = "probe=" + std::to_string(probe_debugger_terminal()) + "\n";
    terminal_init_inferior(getpgrp());
    terminal_inferior();
    terminal_ours();
    log += capture([] { print_inferior_terminal_info(nullptr, 1); }).out;
    // Nor does the trap catch anything for a program that is neither attached nor on a
    // terminal of its own.
    install_signal_handler(SIGINT, on_interrupt_signal);
    set_sigint_trap();
    quit_requested = 0;
    raise(SIGINT);
    log += "interrupt seen=" + std::to_string(quit_requested == 1) + "\n";
    clear_sigint_trap();
    make_debugger_process_group_leader();
    log += "leader=" + std::to_string(getpgrp() == getpid()) + "\n";
    return log;
  });
  EXPECT_EQ(text, "probe=0\nThis VORN does not control a terminal.\ninterrupt seen=1\nleader=1\n");
}

TEST_F(InferiorTerminalTest, ActivityOnAWatchedDescriptorIsNoted)
{
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  int flags_before = fcntl(slave, F_GETFL);
  watch_descriptor_activity(slave);
  EXPECT_TRUE(fcntl(slave, F_GETFL) & O_ASYNC);
  EXPECT_EQ(fcntl(slave, F_GETOWN), getpid());
  EXPECT_FALSE(descriptor_activity_seen());
  ASSERT_EQ(write(master, "x\n", 2), 2);
  for (int i = 0; i < 100 && !descriptor_activity_seen(); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(descriptor_activity_seen());
  EXPECT_EQ(wait_for_descriptor_activity(), 0);
  EXPECT_FALSE(descriptor_activity_seen());
  unwatch_descriptor_activity();
  EXPECT_EQ(fcntl(slave, F_GETFL), flags_before);
  EXPECT_EQ(wait_for_descriptor_activity(), -1) << "nothing is watched any more";
  close(slave);
  close(master);
}

}  // namespace
