// infrun/target_trace.cpp: "set targetdebug" tracing of every call through the active
// target.
//
// Installing saves the merged record and puts a wrapper into each of its 27 slots; each
// wrapper calls the saved slot, then prints its line on the error stream (unpaged) and
// returns the saved slot's result.  The wrappers follow the slot order (ORDER
// TARGETFIELDS).
#include "infrun/target.h"

#include <cstdint>
#include <cstdio>

#include "infrun/infrun_internal.h"
#include "core/output.h"

// A call made through active_target lands in a wrapper, which forwards it through this copy and
// then prints with trace, so the copy is the wrappers' only route to the real operations.
// install_target_tracing must have filled it before a wrapper runs. Because forwarding comes
// first, an operation that does not return prints no line, and traced calls made inside an
// operation print before the operation's own line. A slot assigned in active_target after
// installation bypasses its wrapper, and the copy does not follow the change.
static target_vector traced_target;     // the record as it was before the wrappers

// Passing a null pointer for %s is undefined in printf-style formatting, so optional strings go
// through here first.
static const char *text_or_null (const char *text) { return text ? text : "(null)"; }

static void trace (const char *format, ...) VORN_PRINTF(1, 2);

// No newline is added, so one line of output can be built from several calls, as the wait and
// memory wrappers do.
static void trace (const char *format, ...)
{
  va_list args;
  va_start(args, format);
  raw_vfprintf(stderr, format, args);
  va_end(args);
}

// Variadic arguments are not converted to what the format expects; the cast gives %llx exactly the
// type it reads, whatever the width of target_address.
static unsigned long long shown (target_address address)
{
  return static_cast<unsigned long long>(address);
}

static void traced_target_open (const char *args, int from_tty)
{
  traced_target.target_open(args, from_tty);
  trace("target_open (%s, %d)\n", text_or_null(args), from_tty);
}

static void traced_target_close (int quitting)
{
  traced_target.target_close(quitting);
  trace("target_close (%d)\n", quitting);
}

static void traced_target_attach (const char *args, int from_tty)
{
  traced_target.target_attach(args, from_tty);
  trace("target_attach (%s, %d)\n", text_or_null(args), from_tty);
}

static void traced_target_detach (const char *args, int from_tty)
{
  traced_target.target_detach(args, from_tty);
  trace("target_detach (%s, %d)\n", text_or_null(args), from_tty);
}

static void traced_target_resume (int pid, int step, int signal)
{
  traced_target.target_resume(pid, step, signal);
  const char *name = signal_name(signal);
  trace("target_resume (%d, %s, %s)\n", pid, step ? "step" : "continue", text_or_null(name));
}

static int traced_target_wait (int pid, wait_status *status)
{
  // The status is read only after the real wait has had its chance to fill it. It must not be
  // null, since its kind is examined whatever the result was.
  int result = traced_target.target_wait(pid, status);
  trace("target_wait (%d, status) = %d,   ", pid, result);
  trace("status->kind = ");
  // The kind decides how the value is read: an exit status for exited, a signal number for stopped
  // and signalled, and not at all for the rest. Pid 42 exiting with status 3 and result 42 ends
  // the line with "= 42,   status->kind = exited, status = 3".
  switch (status->kind)
    {
    case WAIT_EXITED:
      trace("exited, status = %d\n", status->value);
      break;
    case WAIT_STOPPED:
      trace("stopped, signal = %s\n", text_or_null(signal_name(status->value)));
      break;
    case WAIT_SIGNALLED:
      trace("signalled, signal = %s\n", text_or_null(signal_name(status->value)));
      break;
    case WAIT_LOADED:
      trace("loaded\n");
      break;
    case WAIT_SPURIOUS:
      trace("spurious\n");
      break;
    default:
      trace("unknown???\n");
      break;
    }
  return result;
}

static void traced_target_fetch_registers (int regno)
{
  traced_target.target_fetch_registers(regno);
  // A number outside 0 to REGISTER_COUNT - 1, such as -1, has no entry in register_names and no
  // single value to show, so only the number is printed.
  if (regno < 0 || regno >= REGISTER_COUNT)
    {
      trace("target_fetch_registers (%d)\n", regno);
      return;
    }
  // Peeking after the fetch shows the value as it stands once the target has done its work. It is
  // printed in hex and as signed decimal: 0xffffffff appears as "0xffffffff -1".
  uint32_t value = peek_register_value(regno);
  trace("target_fetch_registers (%s) = 0x%x %d\n", register_names[regno], value,
        static_cast<int>(value));
}

static void traced_target_store_registers (int regno)
{
  traced_target.target_store_registers(regno);
  if (regno < 0 || regno >= REGISTER_COUNT)
    {
      trace("target_store_registers (%d)\n", regno);
      return;
    }
  // The range test above must come before this, because regno indexes register_names here as well.
  uint32_t value = peek_register_value(regno);
  trace("target_store_registers (%s) = 0x%x %d\n", register_names[regno], value,
        static_cast<int>(value));
}

static void traced_target_prepare_to_store ()
{
  traced_target.target_prepare_to_store();
  trace("target_prepare_to_store ()\n");
}

static int traced_target_xfer_memory (target_address address, uint8_t *buffer, int length,
                                      int write, target_vector *target)
{
  int result = traced_target.target_xfer_memory(address, buffer, length, write, target);
  trace("target_xfer_memory (0x%llx, xxx, %d, %s, xxx) = %d", shown(address), length,
        write ? "write" : "read", result);
  // A positive result is taken as the number of bytes moved, which may differ from length, and it
  // bounds the dump. Zero or a negative result prints no bytes.
  if (result > 0)
    {
      trace(", bytes =");
      // A line break falls where the debugger's own buffer crosses 16 bytes.
      for (int i = 0; i < result; i++)
        {
          // The test uses the buffer's address, not the index or the target address. With a buffer
          // at 0x1008 and 16 bytes, the break comes before byte 8, at 0x1010; an aligned buffer
          // breaks before its first byte.
          if (reinterpret_cast<uintptr_t>(buffer + i) % 16 == 0)
            trace("\n");
          trace(" %02x", buffer[i]);
        }
    }
  trace("\n");
  return result;
}

static void traced_target_files_info (target_vector *target)
{
  traced_target.target_files_info(target);
  trace("target_files_info (xxx)\n");
}

static int traced_target_insert_breakpoint (target_address address, uint8_t *shadow)
{
  int result = traced_target.target_insert_breakpoint(address, shadow);
  trace("target_insert_breakpoint (0x%llx, xxx) = %d\n", shown(address), result);
  return result;
}

static int traced_target_remove_breakpoint (target_address address, uint8_t *shadow)
{
  int result = traced_target.target_remove_breakpoint(address, shadow);
  trace("target_remove_breakpoint (0x%llx, xxx) = %d\n", shown(address), result);
  return result;
}

static void traced_target_terminal_init ()
{
  traced_target.target_terminal_init();
  trace("target_terminal_init ()\n");
}

static void traced_target_terminal_inferior ()
{
  traced_target.target_terminal_inferior();
  trace("target_terminal_inferior ()\n");
}

static void traced_target_terminal_ours_for_output ()
{
  traced_target.target_terminal_ours_for_output();
  trace("target_terminal_ours_for_output ()\n");
}

static void traced_target_terminal_ours ()
{
  traced_target.target_terminal_ours();
  trace("target_terminal_ours ()\n");
}

static void traced_target_terminal_info (const char *args, int from_tty)
{
  traced_target.target_terminal_info(args, from_tty);
  trace("target_terminal_info (%s, %d)\n", text_or_null(args), from_tty);
}

static void traced_target_kill ()
{
  traced_target.target_kill();
  trace("target_kill ()\n");
}

static void traced_target_load (const char *args, int from_tty)
{
  traced_target.target_load(args, from_tty);
  trace("target_load (%s, %d)\n", text_or_null(args), from_tty);
}

static int traced_target_lookup_symbol (const char *name, target_address *address)
{
  int result = traced_target.target_lookup_symbol(name, address);
  // Neither the result nor the address found is in the line; the caller still gets both.
  trace("target_lookup_symbol (%s, xxx)\n", text_or_null(name));
  return result;
}

static void traced_target_create_inferior (const char *exec_file, const char *args, char **env)
{
  traced_target.target_create_inferior(exec_file, args, env);
  trace("target_create_inferior (%s, %s, xxx)\n", text_or_null(exec_file), text_or_null(args));
}

static void traced_target_mourn_inferior ()
{
  traced_target.target_mourn_inferior();
  trace("target_mourn_inferior ()\n");
}

static int traced_target_can_run ()
{
  int result = traced_target.target_can_run();
  trace("target_can_run () = %d\n", result);
  return result;
}

static void traced_target_notice_signals (int pid)
{
  traced_target.target_notice_signals(pid);
  trace("target_notice_signals (%d)\n", pid);
}

static int traced_target_thread_alive (int pid)
{
  int result = traced_target.target_thread_alive(pid);
  trace("target_thread_alive (%d) = %d\n", pid, result);
  return result;
}

static void traced_target_stop ()
{
  traced_target.target_stop();
  trace("target_stop ()\n");
}

void install_target_tracing ()
{
  // The copy must be taken before the slots are replaced, and from a record without wrappers: a
  // wrapper saved here would forward to itself without end.
  traced_target = active_target;
// The name is pasted together, so slot target_kill receives traced_target_kill. A slot added to
// TARGET_OPERATION_SLOTS needs a wrapper of exactly that form and of the slot's type.
#define INSTALL_WRAPPER(slot) active_target.slot = traced_##slot;
  TARGET_OPERATION_SLOTS(INSTALL_WRAPPER)
#undef INSTALL_WRAPPER
}
