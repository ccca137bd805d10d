// tests/sim/fuzz/interp_fuzzer.cpp: arbitrary SH code and data through the interpreter.
//
// The input and the runs are those of fuzz_machine.h; the stop cause is read at the end.
#include "sim/fuzz/fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  fuzz_machine_run(data, size);
  int reason, value;
  shsim_stop_cause(1, &reason, &value);
  return 0;
}
