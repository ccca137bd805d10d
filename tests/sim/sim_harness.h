// tests/sim/sim_harness.h: drives the one simulated machine for the simulator's tests.
//
// `sim_harness` opens the simulator in a chosen byte order with a services table whose
// console and printing go into a string, and offers register and memory access in the
// simulated byte order through the public entry points.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/shsim.h"

struct sim_harness {
  static std::string printed;      // everything printed through the table
  static int poll_calls;           // times `poll_quit` was asked
  static int poll_answer_at;       // answer 1 on this call (counting from 1); 0 never
  sim_host_services table;
  bool little = false;

  // Opens with "-E little"/"-E big" and the memory bits, then clears the machine.
  void open (bool little_endian, int memory_bits = 19);

  uint32_t reg (int n) const;
  void set_reg (int n, uint32_t value);
  bool T () const { return (reg(SH_REG_SR) & 1) != 0; }

  // Values in the simulated byte order; "size" is 1, 2 or 4.
  void poke (uint32_t address, uint32_t value, int size);
  uint32_t peek (uint32_t address, int size) const;
  void put_code (uint32_t address, const std::vector<uint16_t> &words);

  void run () { shsim_resume(1, 0, 0); }
  void step () { shsim_resume(1, 1, 0); }
  int cause () const { return (int)reg(SH_SIM_STOP_CAUSE); }
};
