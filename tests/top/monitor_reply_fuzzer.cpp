// Fuzz target: the monitor engine's reply parsers.  The first byte picks one:
//   0  a block memory reply after a delimiter ("^ [0-9A-F]+ "), 16 bytes asked
//   1  a block memory reply as a hex dump of the aligned line
//   2  an SH-3 register dump through the SH-3 pattern and supply routine
//   3  an SH-3 single register read (".R3\r" echoed, then the bytes)
//   4  an SH-3 single memory read ("m 1000;l\r" echoed, then the bytes)
// The rest is the reply.  Errors unwind to the catch here; every input ends because the
// scripted line times out when its bytes are used up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "remote/monitor.h"
#include "remote/serial.h"
#include "remote/test_hooks.h"
#include "top/startup.h"

static std::string pending;
static size_t next_byte;

static int fuzz_read (int)
{
  if (next_byte >= pending.size())
    return SERIAL_TIMEOUT;
  return static_cast<unsigned char>(pending[next_byte++]);
}

static int fuzz_write (const char *, int) { return 0; }
static int fuzz_discard_output (const char *, FILE *) { return 0; }
static void fuzz_no_flush (FILE *) {}

static monitor_ops block_ops;
static monitor_ops dump_ops;
static target_vector fuzz_vector;

static void fuzz_set_up ()
{
  on_console_write = fuzz_discard_output;
  on_console_flush = fuzz_no_flush;
  set_up_debugger("vorn");
  monitor_test_set_io(fuzz_read, fuzz_write);
  fuzz_vector.short_name = "fuzz";
  block_ops.getmem.cmdb = "d %x %x\r";
  block_ops.getmem.resp_delim = "^ [0-9A-F]+ ";
  block_ops.prompt = ">";
  block_ops.target = &fuzz_vector;
  block_ops.magic = MONITOR_OPS_MAGIC;
  dump_ops = block_ops;
  dump_ops.flags = MO_GETMEM_16_BOUNDARY;
  dump_ops.getmem.resp_delim = nullptr;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static bool ready = false;
  if (!ready)
    {
      fuzz_set_up();
      ready = true;
    }
  if (size == 0)
    return 0;
  std::string reply(reinterpret_cast<const char *>(data) + 1, size - 1);
  int length = static_cast<int>(reply.size());
  uint8_t buffer[16];
  next_byte = 0;
  try
    {
      switch (data[0] % 5)
        {
        case 0:
          monitor_test_set_ops(&block_ops);
          monitor_test_compile_patterns();
          monitor_parse_memory_reply(0x1004, reply.data(), length, buffer, 12, 0x1000);
          break;
        case 1:
          monitor_test_set_ops(&dump_ops);
          monitor_parse_memory_reply(0x1004, reply.data(), length, buffer, 12, 0x1000);
          break;
        case 2:
          monitor_test_set_ops(sh3_monitor_test_ops());
          monitor_test_compile_patterns();
          monitor_parse_register_dump(reply.data(), length);
          break;
        case 3:
          monitor_test_set_ops(sh3_monitor_test_ops());
          pending = ".R3\r" + reply;
          monitor_test_fetch_register(3);
          break;
        default:
          monitor_test_set_ops(sh3_monitor_test_ops());
          monitor_test_compile_patterns();
          pending = "m 1000;l\r" + reply;
          monitor_test_read_memory(0x1000, buffer, 4);
          break;
        }
    }
  catch (const unwind_exception &)
    {
    }
  run_cleanups_to(nullptr);
  pending.clear();
  return 0;
}
