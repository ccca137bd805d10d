// Fuzz target: the executable-file target over arbitrary object files.  The bytes are
// written to a file, opened with "exec-file" (errors are expected and caught), and every
// section-table entry is read whole and across both of its ends through the target stack.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/interpreter_fixture.h"
#include "infrun/target.h"

static int swallow_output (const char *text, FILE *)
{
  return static_cast<int>(std::char_traits<char>::length(text));
}

static std::string scratch_path ()
{
  static std::string path = "/tmp/vorn_exec_fuzz." + std::to_string(getpid());
  return path;
}

static void read_around (target_address start, target_address end)
{
  std::vector<uint8_t> buffer(64);
  read_target_memory(start, buffer.data(), 16);
  if (end > start + 8)
    read_target_memory(end - 8, buffer.data(), 16);
  int length = end - start > 4096 ? 4096 : static_cast<int>(end - start);
  buffer.resize(length + 1);
  read_target_memory(start, buffer.data(), length);
  int error = 0;
  read_target_memory_partial(end - 1, buffer.data(), 2, &error);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool set_up = false;
  if (!set_up)
    {
      interpreter_fixture_set_up_program();
      on_console_write = swallow_output;
      set_up = true;
    }
  std::string path = scratch_path();
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  try
    {
      cmd_exec_file(path.c_str(), 0);
      for (section_table_entry *entry = active_target.sections_start;
           entry && entry < active_target.sections_end; entry++)
        read_around(entry->start, entry->end);
    }
  catch (const unwind_exception &)
    {
    }
  try
    {
      cmd_exec_file(nullptr, 0);
    }
  catch (const unwind_exception &)
    {
    }
  unlink(path.c_str());
  return 0;
}
