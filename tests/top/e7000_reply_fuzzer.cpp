// Fuzz target: any bytes as what the e7000 emulator answers.  The first byte picks the
// reader: a register display (SH-1 or SH-3, whole or after "PC="), a memory read by "m"
// commands (4 bytes) or by a dump (16 bytes), or the stop reason of a stop report.  The
// rest is fed through a scripted line; when it runs out the line reads as closed, so
// every reader ends in its error.  Errors unwind to the catch here; nothing may crash or
// read past a buffer.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "fuzz_wire.h"
#include "remote/test_hooks.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static serial_line *line = fuzz_wire_set_up(e7000_test_set_line);
  (void) line;
  if (size == 0)
    return 0;
  fuzz_wire_feed(data + 1, size - 1);
  uint8_t buffer[16];
  try
    {
      switch (data[0] % 7)
        {
        case 0: e7000_test_match_registers(0, 0); break;
        case 1: e7000_test_match_registers(1, 0); break;
        case 2: e7000_test_match_registers(0, 1); break;
        case 3: e7000_test_match_registers(1, 1); break;
        case 4: e7000_test_read_memory(0x1000, buffer, 4); break;
        case 5: e7000_test_read_memory(0x1000, buffer, 16); break;
        default: e7000_test_match_stop_reason(); break;
        }
    }
  catch (const unwind_exception &)
    {
    }
  run_cleanups_to(nullptr);
  return 0;
}
