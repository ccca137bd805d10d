// tests/sim/fuzz/translate_fuzzer.cpp: translated blocks against the interpreter on
// arbitrary SH code and data.
//
// The input and the runs are those of fuzz_machine.h.  They are made three times from the
// same start state: never translating (threshold 0), translating each block at its first
// entry (1) and at its second (2: a block that runs interpreted once, then translated).
// Any difference in the register block (every word but the real time) or in a byte of
// memory aborts, after the differing words and bytes are printed on standard error.
#include <cstdio>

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

// Prints what differs between the two states (the register words in the simulated byte
// order, as fetched).
void report (const machine_state &interpreted, const machine_state &translated, int threshold) {
  fprintf(stderr, "threshold %d differs from the interpreter:\n", threshold);
  for (int w = 0; w < SH_SIM_WORD_COUNT; w++) {
    if (memcmp(interpreted.regs[w], translated.regs[w], 4) == 0) continue;
    const unsigned char *a = interpreted.regs[w], *b = translated.regs[w];
    fprintf(stderr, "  register word %d: interpreted %02x%02x%02x%02x, translated %02x%02x%02x%02x\n",
            w, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
  }
  for (size_t i = 0; i < sizeof interpreted.memory; i++) {
    if (interpreted.memory[i] == translated.memory[i]) continue;
    fprintf(stderr, "  memory 0x%03zx: interpreted %02x, translated %02x\n", i,
            interpreted.memory[i], translated.memory[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  static machine_state interpreted, translated;
  run_with_threshold(data, size, 0, &interpreted);
  for (int threshold : {1, 2}) {
    run_with_threshold(data, size, threshold, &translated);
    if (memcmp(&interpreted, &translated, sizeof interpreted) == 0) continue;
    report(interpreted, translated, threshold);
    __builtin_trap();
  }
  shsim_set_translation_threshold_for_test(-1);
  return 0;
}
