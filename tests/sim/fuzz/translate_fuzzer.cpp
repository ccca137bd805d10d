// tests/sim/fuzz/translate_fuzzer.cpp: translated blocks against the interpreter on
// arbitrary SH code and data.
//
// The input and the runs are those of fuzz_machine.h.  They are made three times from the
// same start state: never translating (threshold 0), translating each block at its first
// entry (1) and at its second (2: a block that runs interpreted once, then translated).
// Any difference in the register block (every word but the real time) or in a byte of
// memory aborts.
#include "sim/fuzz/fuzz_machine.h"

namespace {

struct machine_state {
  unsigned char regs[SH_SIM_WORD_COUNT][4];
  unsigned char memory[1u << FUZZ_MEMORY_BITS];
};

void run_with_threshold (const uint8_t *data, size_t size, int threshold, machine_state *state) {
  shsim_set_translation_threshold_for_test(threshold);
  fuzz_machine_run(data, size);
  for (int w = 0; w < SH_SIM_WORD_COUNT; w++) shsim_fetch_register(1, w, state->regs[w], 4);
  memset(state->regs[SH_SIM_REAL_TIME], 0, 4);   // the host's clock
  shsim_read_memory(1, 0, state->memory, (int)sizeof state->memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static machine_state interpreted, translated;
  run_with_threshold(data, size, 0, &interpreted);
  for (int threshold : {1, 2}) {
    run_with_threshold(data, size, threshold, &translated);
    if (memcmp(&interpreted, &translated, sizeof interpreted) != 0) __builtin_trap();
  }
  shsim_set_translation_threshold_for_test(-1);
  return 0;
}
