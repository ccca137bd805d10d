// sim/trap.cpp: the simulator's trap handler, system calls and serial port.
//
// Divisions: simulated-memory helpers (everything wraps inside memory); the system calls;
// `shsim_trap`; the serial port.
//
// The console output of trap 1, of a write to descriptor 1 and of the serial port goes
// straight to this process's standard output, not through the services table, so a
// debugger front end that replaced console output does not see it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

#include "sim/sim_internal.h"

// ---------------------------------------------------------------------------------------
// Simulated memory as the system calls see it

namespace {
// A view of simulated memory for one trap: the masks and the byte order.
struct sim_memory_view {
  uint8_t *memory;
  uint32_t byte_mask;
  uint32_t word_mask;
  uint32_t long_mask;
  bool little;
};
}

// Copies the NUL-terminated text at "address" out of simulated memory, wrapping at its
// end; at most the whole memory is read, so a text without a NUL ends there.
static std::string sim_read_text (const sim_memory_view &v, uint32_t address) {
  std::string text;
  for (uint32_t i = 0; i <= v.byte_mask; i++) {
    char c = (char)v.memory[(address + i) & v.byte_mask];
    if (c == '\0') break;
    text.push_back(c);
  }
  return text;
}

// A host buffer for "length" bytes at "address": the memory itself when the range does
// not wrap, else a copy ("copy" holds it; the length is cut to the memory size).
static char *sim_buffer (const sim_memory_view &v, uint32_t address, uint32_t &length,
                         std::vector<char> &copy) {
  uint32_t size = v.byte_mask + 1;
  uint32_t start = address & v.byte_mask;
  if (length > size) length = size;
  if (start == address && (uint64_t)start + length <= size)
    return reinterpret_cast<char *>(v.memory + start);
  copy.resize(length);
  for (uint32_t i = 0; i < length; i++) copy[i] = (char)v.memory[(address + i) & v.byte_mask];
  return copy.data();
}

// Writes a copied buffer back into simulated memory after a read.
static void sim_buffer_back (const sim_memory_view &v, uint32_t address, const char *data,
                             uint32_t length, const std::vector<char> &copy) {
  if (copy.empty() || data != copy.data()) return;
  for (uint32_t i = 0; i < length; i++) v.memory[(address + i) & v.byte_mask] = (uint8_t)data[i];
}

// Word and long stores with the interpreter's rules: masked, byte order, bus check.
static void sim_store (const sim_memory_view &v, uint32_t address, uint32_t value, int size) {
  uint32_t mask = size == 2 ? v.word_mask : v.long_mask;
  if (address & ~mask) shsim_live_stop_cause.store(SHSIM_SIGBUS, std::memory_order_relaxed);
  uint8_t *p = v.memory + (address & mask);
  shsim_code_written(address & mask, (uint32_t)size);
  for (int i = 0; i < size; i++) {
    int shift = v.little ? 8 * i : 8 * (size - 1 - i);
    p[i] = (uint8_t)(value >> shift);
  }
}

static uint32_t sim_load32 (const sim_memory_view &v, uint32_t address) {
  if (address & ~v.long_mask)
    shsim_live_stop_cause.store(SHSIM_SIGBUS, std::memory_order_relaxed);
  const uint8_t *p = v.memory + (address & v.long_mask);
  uint32_t value = 0;
  for (int i = 0; i < 4; i++) value |= (uint32_t)p[i] << (v.little ? 8 * i : 8 * (3 - i));
  return value;
}

// ---------------------------------------------------------------------------------------
// Direct host calls

static int sim_host_chmod (const char *path, unsigned mode) { return ::chmod(path, (mode_t)mode); }
static int sim_host_stat (const char *path, struct stat *buffer) { return ::stat(path, buffer); }
static int sim_host_utime (const char *path, const struct utimbuf *times) {
  return ::utime(path, times);
}
static long sim_host_write_stdout (const void *buffer, unsigned long length) {
  return (long)::write(1, buffer, length);
}

static const shsim_direct_calls sim_host_direct_calls = {
  .chmod = sim_host_chmod,
  .stat = sim_host_stat,
  .utime = sim_host_utime,
  .write_stdout = sim_host_write_stdout,
};
static const shsim_direct_calls *sim_direct = &sim_host_direct_calls;

void shsim_set_direct_calls_for_test (const shsim_direct_calls *calls) {
  sim_direct = calls ? calls : &sim_host_direct_calls;
}

// ---------------------------------------------------------------------------------------
// System calls

// The simulated program's whence values (0, 1, 2) as this host's.
static int sim_host_whence (uint32_t whence) {
  switch (whence) {
  case 0: return SEEK_SET;
  case 1: return SEEK_CUR;
  case 2: return SEEK_END;
  default: return -1;   // the host refuses it with EINVAL
  }
}

// Writes the 52-byte stat record of the simulated program at "address".
static void sim_write_stat_record (const sim_memory_view &v, uint32_t address,
                                   const struct stat &st) {
  sim_store(v, address + 0, (uint32_t)st.st_dev & 0xFFFF, 2);
  sim_store(v, address + 2, (uint32_t)st.st_ino & 0xFFFF, 2);
  sim_store(v, address + 4, (uint32_t)st.st_mode, 4);
  sim_store(v, address + 8, (uint32_t)st.st_nlink & 0xFFFF, 2);
  sim_store(v, address + 10, (uint32_t)st.st_uid & 0xFFFF, 2);
  sim_store(v, address + 12, (uint32_t)st.st_gid & 0xFFFF, 2);
  sim_store(v, address + 14, (uint32_t)st.st_rdev & 0xFFFF, 2);
  sim_store(v, address + 16, (uint32_t)st.st_size, 4);
  sim_store(v, address + 20, (uint32_t)st.st_atime, 4);
  sim_store(v, address + 24, 0, 4);
  sim_store(v, address + 28, (uint32_t)st.st_mtime, 4);
  sim_store(v, address + 32, 0, 4);
  sim_store(v, address + 36, (uint32_t)st.st_ctime, 4);
  for (uint32_t off = 40; off < 52; off += 4) sim_store(v, address + off, 0, 4);
}

// Runs system call R4 with R5-R7; R0 = result and R1 = the table's last error, except for
// unknown call numbers, which change nothing.
static void sim_system_call (uint32_t *R, const sim_memory_view &v) {
  sim_host_services *host = shsim_machine().host;
  int saved_errno = errno;
  errno = 0;
  uint32_t a5 = R[5], a6 = R[6], a7 = R[7];
  int result = 0;
  std::vector<char> copy;
  switch (R[4]) {
  case 1:   // exit
    shsim_live_stop_cause.store(SHSIM_SIGQUIT, std::memory_order_relaxed);
    result = (int)a5;
    break;
  case 3: {   // read
    uint32_t length = a7;
    char *buffer = sim_buffer(v, a6, length, copy);
    result = host->read(host, (int)a5, buffer, (int)length);
    if (result > 0) {
      sim_buffer_back(v, a6, buffer, (uint32_t)result, copy);
      shsim_code_written(a6, (uint32_t)result);
    }
    break;
  }
  case 4: {   // write
    uint32_t length = a7;
    char *buffer = sim_buffer(v, a6, length, copy);
    if (a5 == 1) {
      fflush(stdout);
      result = (int)sim_direct->write_stdout(buffer, length);
      host->last_host_error = errno;
    } else {
      result = host->write(host, (int)a5, buffer, (int)length);
    }
    break;
  }
  case 5:   // open
    result = host->open(host, sim_read_text(v, a5).c_str(), (int)a6);
    break;
  case 6:   // close
    result = host->close(host, (int)a5);
    break;
  case 15:   // chmod
    result = sim_direct->chmod(sim_read_text(v, a5).c_str(), a6);
    host->last_host_error = errno;
    break;
  case 19:   // lseek
    result = host->seek(host, (int)a5, (long)(int32_t)a6, sim_host_whence(a7));
    if (result < 0) host->last_host_error = errno;
    break;
  case 38: {   // stat
    struct stat st;
    memset(&st, 0, sizeof st);
    result = sim_direct->stat(sim_read_text(v, a5).c_str(), &st);
    host->last_host_error = errno;
    sim_write_stat_record(v, a6, st);
    break;
  }
  case 201: {   // utime: the times record holds access and modification time, two longs
    std::string path = sim_read_text(v, a5);
    if (a6 == 0) {
      result = sim_direct->utime(path.c_str(), nullptr);
    } else {
      struct utimbuf times;
      times.actime = (time_t)sim_load32(v, a6);
      times.modtime = (time_t)sim_load32(v, a6 + 4);
      result = sim_direct->utime(path.c_str(), &times);
    }
    host->last_host_error = errno;
    break;
  }
  default:   // unknown: the run goes on with R0 and R1 unchanged
    errno = saved_errno;
    return;
  }
  R[0] = (uint32_t)result;
  R[1] = (uint32_t)host->last_error(host);
  errno = saved_errno;
}

// ---------------------------------------------------------------------------------------
// The trap handler

void shsim_trap (int number, uint32_t *regs, uint8_t *memory, uint32_t long_mask,
                 uint32_t word_mask, int little_endian) {
  switch (number) {
  case 1:
    fputc((int)(regs[0] & 0xFF), stdout);
    fflush(stdout);
    return;
  case 2:
    shsim_live_stop_cause.store(SHSIM_SIGQUIT, std::memory_order_relaxed);
    return;
  case 3:
  case 34: {
    sim_memory_view view = {
      .memory = memory,
      .byte_mask = shsim_machine().memory_size - 1,
      .word_mask = word_mask,
      .long_mask = long_mask,
      .little = little_endian != 0,
    };
    sim_system_call(regs, view);
    return;
  }
  case 0xC3:
  case 0xFF:
    shsim_live_stop_cause.store(SHSIM_SIGTRAP, std::memory_order_relaxed);
    return;
  default:   // 0 and 4-19: nothing
    return;
  }
}

// ---------------------------------------------------------------------------------------
// The serial port

void shsim_serial_port_access (uint32_t address, int, uint32_t value) {
  if (address != 0x05FFFECBu || value == 13) return;
  fputc((int)(value & 0xFF), stdout);
  fflush(stdout);
}
