// sim/stats.cpp: the simulator's statistics report and its "gmon.out" profile.
//
// Divisions: the profile file (open, arcs, rewrite); the statistics report.
//
// "gmon.out", every number in the simulator's byte order: lowest pc (0), highest pc
// (4 x entries), header and histogram size (12 + 2 x entries), the 16-bit counters (counter
// i for PC 4i .. 4i + 3), then the call arcs {return address, callee, 1} of the last run.
#include <cstdio>

#include "sim/sim_internal.h"

// ---------------------------------------------------------------------------------------
// The profile file

static uint32_t sh_profile_entries () {
  return 1u << shsim_machine().profile_bits;
}

// Writes "value" as "size" bytes in the simulator's byte order.
static void sh_profile_put (FILE *f, uint32_t value, int size) {
  unsigned char bytes[4];
  bool little = shsim_machine().little_endian != 0;
  for (int i = 0; i < size; i++)
    bytes[i] = (unsigned char)(value >> (little ? 8 * i : 8 * (size - 1 - i)));
  fwrite(bytes, 1, (size_t)size, f);
}

void shsim_profile_open () {
  shsim_state &m = shsim_machine();
  FILE *f = fopen("gmon.out", "wb");
  if (!f) {
    fprintf(stderr, "Can't open gmon.out\n");
    return;
  }
  uint32_t entries = sh_profile_entries();
  fseek(f, (long)(12 + 2 * entries), SEEK_SET);
  m.histogram.assign(entries, 0);
  m.profile_file = f;
}

void shsim_profile_arc (uint32_t from, uint32_t to) {
  FILE *f = shsim_machine().profile_file;
  if (!f) return;
  sh_profile_put(f, from, 4);
  sh_profile_put(f, to, 4);
  sh_profile_put(f, 1, 4);
}

void shsim_profile_write () {
  shsim_state &m = shsim_machine();
  FILE *f = m.profile_file;
  if (!f) return;
  uint32_t entries = (uint32_t)m.histogram.size();
  fseek(f, 0, SEEK_SET);
  sh_profile_put(f, 0, 4);
  sh_profile_put(f, 4 * entries, 4);
  sh_profile_put(f, 12 + 2 * entries, 4);
  for (uint16_t counter : m.histogram) sh_profile_put(f, counter, 2);
  fflush(f);
}

// ---------------------------------------------------------------------------------------
// The statistics report

void shsim_print_statistics (int, int) {
  shsim_state &m = shsim_machine();
  shsim_prepare();
  sim_host_services *host = m.host;
  const uint32_t *R = m.regs;
  double real_time = (double)R[SH_SIM_REAL_TIME];
  double virtual_time = (double)R[SH_SIM_CYCLES] / 36000000.0;
  host->print(host, "\n\n# instructions executed  %10d\n", (int)R[SH_SIM_INSTRUCTIONS]);
  host->print(host, "# cycles                 %10d\n", (int)R[SH_SIM_CYCLES]);
  host->print(host, "# pipeline stalls        %10d\n", (int)R[SH_SIM_STALLS]);
  host->print(host, "# misaligned load/store  %10d\n", (int)R[SH_SIM_MISALIGNED]);
  host->print(host, "# real time taken        %10.4f\n", real_time);
  host->print(host, "# virtual time taken     %10.4f\n", virtual_time);
  host->print(host, "# profiling size         %10d\n", m.profile_bits);
  host->print(host, "# profiling frequency    %10d\n", (int)m.profile_frequency);
  host->print(host, "# profile maxpc          %10x\n", 4u << m.profile_bits);
  if (real_time != 0) {
    // The figure is a 32-bit int as on the original host; it wraps rather than overflow.
    long long per_second = (long long)(R[SH_SIM_CYCLES] / real_time);
    host->print(host, "# cycles/second          %10d\n", (int)(uint32_t)per_second);
    host->print(host, "# simulation ratio       %10.4f\n", virtual_time / real_time);
  }
}
