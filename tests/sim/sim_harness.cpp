// tests/sim/sim_harness.cpp: the test driver of the one simulated machine.
#include "sim/sim_harness.h"

#include <cstdio>

// Sends the simulator's console callbacks into static state, and reaches registers and memory as
// byte arrays laid out in the machine's current byte order. The state is static because a callback
// is handed the services table and no harness; every harness object therefore shares it, and each
// open clears it. Call open before the accessors, since it sets the byte order they use.
std::string sim_harness::printed;
int sim_harness::poll_calls;
int sim_harness::poll_answer_at;

static void harness_vprint (sim_host_services *, const char *format, va_list args) {
  char buffer[1024];
  // One call keeps at most 1023 characters; longer output is cut there.
  vsnprintf(buffer, sizeof buffer, format, args);
  sim_harness::printed += buffer;
}

static void harness_print (sim_host_services *t, const char *format, ...) {
  va_list args;
  va_start(args, format);
  harness_vprint(t, format, args);
  va_end(args);
}

static int harness_poll (sim_host_services *) {
  sim_harness::poll_calls++;
  return sim_harness::poll_calls == sim_harness::poll_answer_at;
}

void sim_harness::open (bool little_endian, int memory_bits) {
  little = little_endian;
  table = sim_default_host_services;
  table.initialise(&table);
  // Set after initialise, so nothing it writes to the table can undo these.
  table.print = harness_print;
  table.vprint = harness_vprint;
  table.vprint_error = harness_vprint;
  table.poll_quit = harness_poll;
  printed.clear();
  poll_calls = 0;
  poll_answer_at = 0;
  std::string bits = std::to_string(memory_bits);
  const char *argv[] = {"vornsim", "-E", little_endian ? "little" : "big", bits.c_str(),
                        nullptr};
  shsim_open(1, &table, nullptr, const_cast<char *const *>(argv));
  shsim_set_profile_rate(0);
  shsim_create_program(1, nullptr);
  // Memory outlives an open: start every test from zeroed memory.
  std::vector<unsigned char> zeros(1u << memory_bits);
  // The length goes through an int, so memory_bits must stay below 31; the default 19 clears
  // 0x80000 bytes.
  shsim_write_memory(1, 0, zeros.data(), (int)zeros.size());
}

uint32_t sim_harness::reg (int n) const {
  unsigned char b[4];
  shsim_fetch_register(1, n, b, 4);
  // The top byte is widened before its shift, since 0x80 << 24 does not fit an int.
  if (little) return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
  return (uint32_t)b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

void sim_harness::set_reg (int n, uint32_t v) {
  unsigned char b[4];
  for (int i = 0; i < 4; i++) b[i] = (unsigned char)(v >> (little ? 8 * i : 8 * (3 - i)));
  shsim_store_register(1, n, b, 4);
}

void sim_harness::poke (uint32_t address, uint32_t value, int size) {
  unsigned char b[4];
  for (int i = 0; i < size; i++)
    b[i] = (unsigned char)(value >> (little ? 8 * i : 8 * (size - 1 - i)));
  shsim_write_memory(1, address, b, size);
}

uint32_t sim_harness::peek (uint32_t address, int size) const {
  unsigned char b[4];
  shsim_read_memory(1, address, b, size);
  uint32_t v = 0;
  for (int i = 0; i < size; i++) v |= (uint32_t)b[i] << (little ? 8 * i : 8 * (size - 1 - i));
  return v;
}

void sim_harness::put_code (uint32_t address, const std::vector<uint16_t> &words) {
  for (size_t i = 0; i < words.size(); i++) poke(address + 2 * (uint32_t)i, words[i], 2);
}
