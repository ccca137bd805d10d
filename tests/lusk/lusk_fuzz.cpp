// Fuzz target: the three coverage files taken from one input, read, solved, scanned and
// summarised, and on request listed.  The input: two bytes for the size of ".bb" (the low
// 13 bits) and three option bits (0x80 in the first byte: write the listings; 0x40: long
// listing names; 0x20: no branch and function summaries), two bytes for the size of
// ".bbg", then the bytes of ".bb" and ".bbg", the rest being ".da".  The tool's exits
// (status 33 for damage) jump back here.
//
// Listings are written in a private directory that holds a source "t.c" (with a line
// longer than the listing's read buffer), the working directory only while a run lists;
// the listings of a run are removed after it.  (A crash while listing leaves its artifact
// there unless -artifact_prefix names another place.)
#include "lusk/internal.h"
#include "lusk/lusk_test_hooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace lusk;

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

static char listing_directory[] = "/tmp/lusk_fuzz_XXXXXX";
static int home_directory = -1;   // the working directory the fuzzer started in

static void remove_listings ();

// Removes the private directory when the fuzz run ends.
static void remove_listing_directory () {
  if (chdir(listing_directory) != 0)
    return;
  remove_listings();
  unlink("t.c");
  if (fchdir(home_directory) == 0)
    rmdir(listing_directory);
}

// Makes the private directory with the source "t.c".
static void make_listing_directory () {
  home_directory = open(".", O_RDONLY | O_DIRECTORY);
  if (home_directory < 0 || mkdtemp(listing_directory) == nullptr || chdir(listing_directory) != 0)
    abort();
  atexit(remove_listing_directory);
  FILE *source = fopen("t.c", "w");
  fputs("int f (int x)\n{\n  if (x > 0)\n", source);
  fputs(std::string(450, 'x').c_str(), source);
  fputs("\n    return g (x);\n  else\n    return 0;\n}", source);
  fclose(source);
  if (fchdir(home_directory) != 0)
    abort();
}

// Removes the listings of the last run.
static void remove_listings () {
  DIR *directory = opendir(".");
  if (directory == nullptr)
    return;
  while (dirent *entry = readdir(directory)) {
    size_t length = strlen(entry->d_name);
    if (length > 5 && strcmp(entry->d_name + length - 5, ".lusk") == 0)
      unlink(entry->d_name);
  }
  closedir(directory);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size) {
  static FILE *sink = fopen("/dev/null", "w");
  static bool made_directory = false;
  if (size < 4)
    return 0;
  bool listings = (data[0] & 0x80) != 0;
  bool long_names = (data[0] & 0x40) != 0;
  bool summaries = (data[0] & 0x20) == 0;
  size_t bb_size = (size_t(data[0] & 0x1f) << 8 | data[1]);
  size_t bbg_size = (size_t(data[2]) << 8 | data[3]);
  data += 4;
  size -= 4;
  bb_size = bb_size < size ? bb_size : size;
  bbg_size = bbg_size < size - bb_size ? bbg_size : size - bb_size;
  if (listings && !made_directory) {
    make_listing_directory();
    made_directory = true;
  }
  lusk_set_streams_for_test(sink, sink);
  lusk_set_exit_hook_for_test(jump_back);
  // A line number near 2^31 asks for gigabytes of line counts: the tool ends with
  // "virtual memory exhausted" then, and here it does so at 4 MB.
  lusk_limit_allocation_size_for_test(4u << 20);
  lusk_reset_for_test();
  lusk_options()->output_files = listings;
  lusk_options()->long_file_names = long_names;
  lusk_options()->branch_probabilities = summaries;
  lusk_options()->function_summaries = summaries;
  lusk_options()->input_name = "t.c";
  take(lusk_bb_input(), data, bb_size);
  take(lusk_bbg_input(), data + bb_size, bbg_size);
  take(lusk_da_input(), data + bb_size + bbg_size, size - bb_size - bbg_size);
  if (listings && chdir(listing_directory) != 0)
    abort();
  if (setjmp(lusk_fuzz_exit) == 0) {
    read_files();
    scan_for_source_files();
    output_data();
  }
  lusk_reset_for_test();
  if (listings) {
    remove_listings();
    if (fchdir(home_directory) != 0)
      abort();
  }
  return 0;
}
