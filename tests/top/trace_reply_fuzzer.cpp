// Fuzz target: any bytes as what a debugging stub answers to tracing requests.  The bytes
// are fed to the packet layer through a scripted line; each reply the trace reader
// accepts (console output shown and passed over, empty and "E" replies raising their
// errors) is then read as a frame reply ("F", "T", "OK").  Errors unwind to this catch
// point; nothing may crash or read past a buffer.
#include <cstddef>
#include <cstdint>

#include "core/errors.h"
#include "fuzz_wire.h"
#include "remote/remote.h"
#include "remote/test_hooks.h"
#include "remote/tracepoint.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static serial_line *line = fuzz_wire_set_up(remote_test_set_line);
  (void) line;
  fuzz_wire_feed(data, size);
  while (fuzz_wire_left)
    {
      char buffer[REMOTE_BUFFER_SIZE];
      const char *reply = nullptr;
      try
        {
          reply = read_trace_reply(buffer);
          int frame, tracepoint;
          tracepoint_test_decode_frame_reply(reply, &frame, &tracepoint);
        }
      catch (const unwind_exception &)
        {
        }
      run_cleanups_to(nullptr);
    }
  return 0;
}
