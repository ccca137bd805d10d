// tests/sim/fuzz/fuzz_machine.h: the simulated machine of the simulator's fuzz targets.
//
// An input is: byte 0 chooses the byte order (bit 0: little-endian) and single-stepping
// (bit 1); the rest is a memory image at address 0 of a 4 KB machine whose first 16 words
// also become R0-R15.  `fuzz_machine_run` runs it as a debugger would: a first run (a
// single step when bit 1 is set) and a second, since resuming after any stop must be safe
// too.  Each run ends at the program's own stop or at the second quit poll (1001
// instructions), so loops end.  Every file and console operation of the simulated program
// is refused, so nothing it does reaches the host.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/sim_internal.h"

constexpr int FUZZ_MEMORY_BITS = 12;

namespace fuzz_machine_detail {

inline int polls;
inline int poll (sim_host_services *) { return ++polls >= 2; }
inline int refuse_fd (sim_host_services *t, int) { t->last_host_error = EACCES; return -1; }
inline int refuse_seek (sim_host_services *t, int, long, int) {
  t->last_host_error = EACCES;
  return -1;
}
inline int refuse_open (sim_host_services *t, const char *, int) {
  t->last_host_error = EACCES;
  return -1;
}
inline int refuse_io (sim_host_services *t, int, char *, int) {
  t->last_host_error = EACCES;
  return -1;
}
inline int refuse_write (sim_host_services *t, int, const char *, int) {
  t->last_host_error = EACCES;
  return -1;
}
inline int refuse_stat_fd (sim_host_services *t, int, struct stat *) {
  t->last_host_error = EACCES;
  return -1;
}
inline void quiet_vprint (sim_host_services *, const char *, va_list) {}
inline void quiet_print (sim_host_services *, const char *, ...) {}

inline int no_chmod (const char *, unsigned) { errno = EACCES; return -1; }
inline int no_stat (const char *, struct stat *) { errno = EACCES; return -1; }
inline int no_utime (const char *, const struct utimbuf *) { errno = EACCES; return -1; }
inline long no_write (const void *, unsigned long length) { return (long)length; }

inline const shsim_direct_calls refused_calls = {
  .chmod = no_chmod,
  .stat = no_stat,
  .utime = no_utime,
  .write_stdout = no_write,
};

}  // namespace fuzz_machine_detail

// Opens the machine for "data" (at least one byte), loads its image and registers and
// makes both runs.
inline void fuzz_machine_run (const uint8_t *data, size_t size) {
  namespace d = fuzz_machine_detail;
  static sim_host_services table;
  table = sim_default_host_services;
  table.initialise(&table);
  table.close = d::refuse_fd;
  table.seek = d::refuse_seek;
  table.open = d::refuse_open;
  table.read = d::refuse_io;
  table.write = d::refuse_write;
  table.stat_descriptor = d::refuse_stat_fd;
  table.poll_quit = d::poll;
  table.print = d::quiet_print;
  table.vprint = d::quiet_vprint;
  table.vprint_error = d::quiet_vprint;
  shsim_set_direct_calls_for_test(&d::refused_calls);

  const bool little = data[0] & 1;
  const char *argv[] = {"fuzz", "-E", little ? "little" : "big", "12", nullptr};
  shsim_open(0, &table, nullptr, const_cast<char *const *>(argv));
  shsim_create_program(1, nullptr);
  std::vector<unsigned char> image(1u << FUZZ_MEMORY_BITS, 0);
  memcpy(image.data(), data + 1, size - 1 < image.size() ? size - 1 : image.size());
  shsim_write_memory(1, 0, image.data(), (int)image.size());
  for (int r = 0; r < 16; r++) shsim_store_register(1, r, image.data() + 4 * r, 4);
  d::polls = 0;
  shsim_resume(1, (data[0] & 2) != 0, 0);
  d::polls = 0;
  shsim_resume(1, 0, 0);
}
