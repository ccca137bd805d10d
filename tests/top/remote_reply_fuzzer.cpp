// Fuzz target: any bytes as what a debugging stub sends.  The bytes are fed to the packet
// layer through a scripted line until they run out; every frame it accepts is then
// decoded as each kind of reply the remote target reads (a stop reply, a register reply,
// a "qOffsets" reply).  Errors unwind to this catch point; nothing may crash or read
// past a buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "fuzz_wire.h"
#include "infrun/target.h"
#include "remote/remote.h"
#include "remote/test_hooks.h"

// Runs one decoder under a catch point.
template <typename Body>
static void catching (Body body)
{
  try
    {
      body();
    }
  catch (const unwind_exception &)
    {
    }
  run_cleanups_to(nullptr);
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static serial_line *line = fuzz_wire_set_up(remote_test_set_line);
  (void) line;
  fuzz_wire_feed(data, size);
  while (fuzz_wire_left)
    {
      char buffer[REMOTE_BUFFER_SIZE];
      int received = 0;
      catching([&] { received = remote_receive_packet(buffer, 0); });
      if (!received)
        continue;
      buffer[REMOTE_BUFFER_SIZE - 1] = 0;
      wait_status status = {0, 0};
      catching([&] { remote_test_decode_stop_reply(buffer, &status); });
      catching([&] { remote_test_decode_register_reply(buffer); });
      catching([&] { remote_test_decode_offsets_reply(buffer); });
    }
  return 0;
}
