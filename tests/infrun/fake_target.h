// tests/infrun/fake_target.h: a process-level target whose memory and registers a test
// scripts, and which records what was asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "infrun/target.h"

struct fake_target_state {
  std::map<target_address, uint8_t> memory;     // readable (and writable) bytes
  uint32_t registers[REGISTER_COUNT] = {};      // values in host order
  std::set<int> unfetchable;                    // registers the fetch never supplies
  std::vector<int> fetched;                     // register numbers asked for, in order
  std::vector<int> stored;
  int prepare_count = 0;
  int close_count = 0;
  int transfer_limit = 0;                       // >0: at most this many bytes per call

  // Puts "bytes" at "address" in memory.
  void poke (target_address address, const std::vector<uint8_t> &bytes);
  // Puts 16-bit words in target byte order from "address" on.
  void poke_words (target_address address, const std::vector<uint16_t> &words);
  void poke_long (target_address address, uint32_t value);
};

extern fake_target_state fake;
extern target_vector fake_target;

// Pushes the fake target with a fresh state (and the pid that owns its registers).
void push_fake_target (int pid = 42);
// Pops everything above the dummy target and forgets frames and registers.
void reset_targets ();
