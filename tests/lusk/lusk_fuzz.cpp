// Fuzz target: the three coverage files taken from one input (two length bytes for each of
// ".bb" and ".bbg", then their bytes, the rest being ".da"), read, solved, scanned and
// summarised without listings.  The tool's exits (status 33 for damage) jump back here.
#include "lusk/internal.h"
#include "lusk/lusk_test_hooks.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

static jmp_buf lusk_fuzz_exit;

[[noreturn]] static void jump_back (int) { longjmp(lusk_fuzz_exit, 1); }

static void take (coverage_input *input, const uint8_t *data, size_t size) {
  auto *copy = static_cast<uint8_t *>(malloc(size ? size : 1));
  if (size)
    memcpy(copy, data, size);
  *input = {};
  input->bytes = copy;
  input->length = size;
  input->open = true;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  static FILE *sink = fopen("/dev/null", "w");
  if (size < 4)
    return 0;
  size_t bb_size = (size_t(data[0]) << 8 | data[1]);
  size_t bbg_size = (size_t(data[2]) << 8 | data[3]);
  data += 4;
  size -= 4;
  bb_size = bb_size < size ? bb_size : size;
  bbg_size = bbg_size < size - bb_size ? bbg_size : size - bb_size;
  lusk_set_streams_for_test(sink, sink);
  lusk_set_exit_hook_for_test(jump_back);
  // A line number near 2^31 asks for gigabytes of line counts: the tool ends with
  // "virtual memory exhausted" then, and here it does so at 64 MB.
  lusk_limit_allocation_size_for_test(64u << 20);
  lusk_reset_for_test();
  lusk_options()->output_files = false;
  lusk_options()->branch_probabilities = true;
  lusk_options()->function_summaries = true;
  lusk_options()->input_name = "t.c";
  take(lusk_bb_input(), data, bb_size);
  take(lusk_bbg_input(), data + bb_size, bbg_size);
  take(lusk_da_input(), data + bb_size + bbg_size, size - bb_size - bbg_size);
  if (setjmp(lusk_fuzz_exit) == 0) {
    read_files();
    scan_for_source_files();
    output_data();
  }
  lusk_reset_for_test();
  return 0;
}
