// Fuzz target: a history file and a line to expand.  The bytes up to the first NUL are
// loaded as a history file; the rest is expanded against that history and split into words.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "quill/quill.h"
#include "quill/quill_test.h"

static std::string fuzz_file;

extern "C" int LLVMFuzzerInitialize (int *, char ***)
{
  char dir[] = "/tmp/quill_hfuzz_XXXXXX";
  if (mkdtemp(dir))
    fuzz_file = std::string(dir) + "/history";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  zq_reset_everything_for_test();
  std::string text(reinterpret_cast<const char *>(data), size);
  size_t split = text.find('\0');
  std::string file = text.substr(0, split);
  std::string line = split == std::string::npos ? "" : text.substr(split + 1);
  if (line.find('\0') != std::string::npos)
    line.erase(line.find('\0'));
  if (std::FILE *out = std::fopen(fuzz_file.c_str(), "w")) {
    std::fwrite(file.data(), 1, file.size(), out);
    std::fclose(out);
  }
  hist_set_limit(50);
  hist_load_file(fuzz_file.c_str());
  char *out = nullptr;
  hist_expand_line(line.c_str(), &out);
  std::free(out);
  char **words = hist_split_words(line.c_str());
  for (char **w = words; *w; w++)
    std::free(*w);
  std::free(words);
  std::free(hist_extract_words(1, 36, line.c_str()));
  hist_save_file(fuzz_file.c_str());
  zq_reset_everything_for_test();
  return 0;
}
