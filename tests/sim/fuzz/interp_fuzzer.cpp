// tests/sim/fuzz/interp_fuzzer.cpp: arbitrary SH code and data through the interpreter.
//
// Input: byte 0 chooses the byte order (bit 0) and single-stepping (bit 1); the rest is a
// memory image at address 0 of a 4 KB machine whose first 16 words also become R0-R15.
// The run ends at the program's own stop or at the second quit poll (1001 instructions),
// so loops end.  Every file and console operation of the simulated program is refused, so
// nothing it does reaches the host.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/sim_internal.h"

namespace {

int polls;
int fuzz_poll (sim_host_services *) { return ++polls >= 2; }
int refuse_fd (sim_host_services *t, int) { t->last_host_error = EACCES; return -1; }
int refuse_seek (sim_host_services *t, int, long, int) { t->last_host_error = EACCES; return -1; }
int refuse_open (sim_host_services *t, const char *, int) { t->last_host_error = EACCES; return -1; }
int refuse_io (sim_host_services *t, int, char *, int) { t->last_host_error = EACCES; return -1; }
int refuse_write (sim_host_services *t, int, const char *, int) {
  t->last_host_error = EACCES;
  return -1;
}
int refuse_stat_fd (sim_host_services *t, int, struct stat *) {
  t->last_host_error = EACCES;
  return -1;
}
void quiet_vprint (sim_host_services *, const char *, va_list) {}
void quiet_print (sim_host_services *, const char *, ...) {}

int no_chmod (const char *, unsigned) { errno = EACCES; return -1; }
int no_stat (const char *, struct stat *) { errno = EACCES; return -1; }
int no_utime (const char *, const struct utimbuf *) { errno = EACCES; return -1; }
long no_write (const void *, unsigned long length) { return (long)length; }

const shsim_direct_calls refused_calls = {
  .chmod = no_chmod,
  .stat = no_stat,
  .utime = no_utime,
  .write_stdout = no_write,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static sim_host_services table;
  table = sim_default_host_services;
  table.initialise(&table);
  table.close = refuse_fd;
  table.seek = refuse_seek;
  table.open = refuse_open;
  table.read = refuse_io;
  table.write = refuse_write;
  table.stat_descriptor = refuse_stat_fd;
  table.poll_quit = fuzz_poll;
  table.print = quiet_print;
  table.vprint = quiet_vprint;
  table.vprint_error = quiet_vprint;
  shsim_set_direct_calls_for_test(&refused_calls);

  const bool little = data[0] & 1;
  const char *argv[] = {"fuzz", "-E", little ? "little" : "big", "12", nullptr};
  shsim_open(0, &table, nullptr, const_cast<char *const *>(argv));
  shsim_create_program(1, nullptr);
  std::vector<unsigned char> image(4096, 0);
  memcpy(image.data(), data + 1, size - 1 < image.size() ? size - 1 : image.size());
  shsim_write_memory(1, 0, image.data(), (int)image.size());
  for (int r = 0; r < 16; r++) shsim_store_register(1, r, image.data() + 4 * r, 4);
  polls = 0;
  shsim_resume(1, (data[0] & 2) != 0, 0);
  polls = 0;
  shsim_resume(1, 0, 0);   // resuming after any stop must be safe too
  int reason, value;
  shsim_stop_cause(1, &reason, &value);
  return 0;
}
