// remote_transfer: memory traffic over the remote protocol.
//
// Starts the fake stub of tests/peers with the simulator behind it and connects with
// "target remote".  Prints, for a 64 KiB read with "remotecache" off and on, the number of
// "m" packets and the rate; the rate of loading 256 KiB of S-records; and, when qemu-sh4
// is installed, the milliseconds per "stepi" of a program under its debugging stub.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "infrun/target.h"
#include "remote/dcache.h"
#include "remote/remote.h"
#include "top/startup.h"

namespace {

double seconds_since (std::chrono::steady_clock::time_point start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Collects what the debugger writes once main() has set the hook. Only qemu_stepi() clears it, so
// a failure message printed by main() also carries the output of earlier commands.
std::string captured;
int capture_output (const char *text, FILE *)
{
  captured += text;
  return 1;
}

// A command that fails unwinds to here and becomes false. Callers that ignore the result, as for
// the "set" commands, simply go on.
bool command (const std::string &line)
{
  try
    {
      execute_command_line(line.c_str(), 0);
      return true;
    }
  catch (const unwind_exception &)
    {
      return false;
    }
}

// Starts the stub with "--sim"; its pid, and its port in *port.
pid_t start_stub (const std::string &log, int *port)
{
  int out[2];
  if (pipe(out) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0)
    {
      // The stub's standard output becomes the pipe, through which the parent learns the port.
      dup2(out[1], 1);
      close(out[0]);
      execl(VORN_FAKE_STUB, VORN_FAKE_STUB, "--sim", "--log", log.c_str(), nullptr);
      // Reached only when execl() fails. _exit() leaves the stdio buffers copied from the parent
      // unflushed, and the parent then reads end of file and keeps port 0.
      _exit(127);
    }
  // The parent must drop its own write end, or fgets() would wait forever if the stub ended
  // without printing a line.
  close(out[1]);
  FILE *stream = fdopen(out[0], "r");
  char line[64] = {};
  *port = 0;
  // Blocks until the stub has written its first line; "port 4321" stores 4321, and other text
  // leaves 0, which main() takes as a failed start.
  if (stream && std::fgets(line, sizeof line, stream))
    std::sscanf(line, "port %d", port);
  if (stream)
    std::fclose(stream);
  return pid;
}

void stop_process (pid_t pid)
{
  // A failed fork gives -1, and kill() would send the signal to every process it may reach; 0
  // would mean this process's own group.
  if (pid <= 0)
    return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// The lines of the stub's log that begin with "prefix".
int count_log_lines (const std::string &log, const std::string &prefix)
{
  std::ifstream in(log);
  std::string line;
  int count = 0;
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0)
      ++count;
  return count;
}

void read_64k (const char *label, const std::string &log)
{
  constexpr int size = 64 * 1024;
  std::vector<uint8_t> buffer(size);
  // Emptied first, so that the read with the cache on cannot be answered from data fetched
  // earlier.
  if (remote_target_data_cache())
    data_cache_invalidate(remote_target_data_cache());
  // The log keeps growing through the run, so the packets of this read are the difference of two
  // counts. Both scans of the file lie outside the timed stretch.
  int before = count_log_lines(log, "packet m");
  auto start = std::chrono::steady_clock::now();
  int error = read_target_memory(0x10000, buffer.data(), size);
  double seconds = seconds_since(start);
  int packets = count_log_lines(log, "packet m") - before;
  if (error)
    std::printf("64 KiB read, cache %s: failed (errno %d)\n", label, error);
  else
    std::printf("64 KiB read, cache %s: %d packets, %.3f s, %.0f bytes/s\n", label, packets,
                seconds, size / seconds);
}

// 256 KiB of S3 records at 0x10000, 64 bytes each.
std::string write_srecords (const std::string &path)
{
  std::ofstream out(path);
  for (unsigned address = 0x10000; address < 0x50000; address += 64)
    {
      // 69 is the record's byte count, 45 in hexadecimal: 4 address bytes, 64 data bytes and 1
      // checksum byte. For the first record, at 0x10000, the sum starts at 69 + 1 = 70.
      unsigned sum = 69 + (address >> 24) + ((address >> 16) & 0xff) + ((address >> 8) & 0xff)
                     + (address & 0xff);
      char head[16];
      std::snprintf(head, sizeof head, "S345%08X", address);
      out << head;
      for (int i = 0; i < 64; ++i)
        {
          // The product is taken before the mask, so the first record's data runs 00, 07, 0E and
          // so on.
          unsigned byte = (address + i) * 7 & 0xff;
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02X", byte);
          out << hex;
          sum += byte;
        }
      char tail[4];
      // The checksum is the complement of the sum's low byte. The buffer holds exactly two digits,
      // the newline and the terminating zero.
      std::snprintf(tail, sizeof tail, "%02X\n", ~sum & 0xff);
      out << tail;
    }
  out << "S70500010000E9\n";
  return path;
}

void qemu_stepi ()
{
  std::string qemu = VORN_QEMU_SH4;
  if (qemu.empty() || qemu.find("NOTFOUND") != std::string::npos)
    {
      std::printf("qemu-sh4 stepi: qemu-sh4 is not installed\n");
      return;
    }
  // Finds a free port for qemu: binding to port 0 makes the kernel choose one, getsockname() reads
  // it back, and the socket is closed so that qemu can listen there.
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr *>(&address), &size);
  std::string port = std::to_string(ntohs(address.sin_port));
  close(probe);
  std::string elf = std::string(VORN_FIXTURE_DIR) + "/loop-le.elf";
  pid_t pid = fork();
  if (pid == 0)
    {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execl(qemu.c_str(), qemu.c_str(), "-g", port.c_str(), elf.c_str(), nullptr);
      _exit(127);
    }
  command("file " + std::string(VORN_FIXTURE_DIR) + "/loop-linux-le.coff");
  // From here on the text holds only what the connection and the steps write, which is what the
  // failure messages below print.
  captured.clear();
  if (!command("target remote 127.0.0.1:" + port))
    {
      std::printf("qemu-sh4 stepi: no connection: %s\n", captured.c_str());
      stop_process(pid);
      return;
    }
  constexpr int steps = 100;
  auto start = std::chrono::steady_clock::now();
  // One command makes all 100 steps, so the cost of parsing it is spread over them; 0.5 s in total
  // would print as 5.00 ms per step.
  bool ok = command("stepi " + std::to_string(steps));
  double seconds = seconds_since(start);
  if (ok)
    std::printf("qemu-sh4 stepi: %d steps, %.2f ms per stepi\n", steps, 1000 * seconds / steps);
  else
    std::printf("qemu-sh4 stepi: failed: %s\n", captured.c_str());
  command("kill");
  // If qemu has already ended, it is still an unreaped child, so its pid cannot belong to another
  // process and the call merely collects it.
  stop_process(pid);
}

}  // namespace

int main ()
{
  // Line buffering shows each result as soon as it is printed, even when the output goes to a file
  // or pipe.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  char folder_template[] = "/tmp/remote_transfer.XXXXXX";
  // mkdtemp() fills in the template in place and returns a pointer to it, so the array must be
  // writable and outlive "folder".
  const char *folder = mkdtemp(folder_template);
  if (!folder)
    return 1;
  std::string log = std::string(folder) + "/stub.log";
  std::string records = write_srecords(std::string(folder) + "/data.srec");

  want_window_interface = 0;   // no graphical front end here
  set_up_debugger("vorn");
  on_console_write = capture_output;
  command("set confirm off");

  int port = 0;
  pid_t stub = start_stub(log, &port);
  // Port 0 means that the stub never reported one, and no connection is tried.
  if (!port || !command("target remote 127.0.0.1:" + std::to_string(port)))
    {
      std::printf("remote_transfer: the fake stub did not start: %s\n", captured.c_str());
      stop_process(stub);
      return 1;
    }
  command("set remotecache off");
  read_64k("off", log);
  command("set remotecache on");
  read_64k("on", log);
  // The load is measured with the cache off, whatever the read before it used.
  command("set remotecache off");

  // The prefix is case-sensitive: "M" packets write memory, while read_64k() counts the "m"
  // packets that read it.
  int before = count_log_lines(log, "packet M");
  auto start = std::chrono::steady_clock::now();
  bool loaded = command("load " + records);
  double seconds = seconds_since(start);
  if (loaded)
    std::printf("256 KiB load: %d packets, %.3f s, %.0f bytes/s\n",
                count_log_lines(log, "packet M") - before, seconds, 256 * 1024 / seconds);
  else
    std::printf("256 KiB load: failed: %s\n", captured.c_str());
  // Ends the session while the stub is still alive, before it is killed and qemu_stepi() opens a
  // connection of its own.
  command("detach");
  stop_process(stub);

  qemu_stepi();
  // Both files must go first, since rmdir() removes only an empty directory.
  std::remove(log.c_str());
  std::remove(records.c_str());
  rmdir(folder);
  return 0;
}
