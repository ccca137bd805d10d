// remote/sim_target.cpp: "target sim", the built-in SH simulator as a process target.
//
// The vector translates each target operation into a simulator entry point.  Nothing
// runs at resume: the wait runs the simulator (one instruction when stepping) with a
// SIGINT handler that only asks the simulator to stop, then maps its stop cause onto a
// wait status.  The simulator reaches the console, printing, failures and quit polls
// through a copy of its host-services table whose slots lead into the debugger.
//
// Divisions: state and tracing; the host-services copy; the vector's operations; the
// "sim" command and registration.
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/commands.h"
#include "core/hooks.h"
#include "core/output.h"
#include "core/settings.h"
#include "infrun/frame.h"
#include "infrun/target.h"
#include "remote/sim_target.h"
#include "sim/shsim.h"
#include "support/strings.h"
#include "zib/zib.h"

// ---- State and tracing --------------------------------------------------------------

// The pid a simulated program runs under.
static constexpr int SIM_PROGRAM_PID = 42;

// Zero means that no simulator instance is open. vornsim_open sets it, vornsim_close resets it,
// and cmd_sim refuses to work without it.
static int simulator_handle = 0;
// Becomes 1 when vornsim_load succeeds and gates memory transfers. It drops to 0 before each load
// attempt and at close, so a failed load never leaves the old state standing.
static int program_loaded = 0;
// Pairs one initialise with one shut_down: a repeated install or release returns at once.
static int services_installed = 0;
// shsim_open receives the address of this table, so it has static storage and outlives the frame
// of vornsim_open.
static sim_host_services services_copy;
// vornsim_resume leaves the step flag and the signal here for vornsim_wait to carry out.
static int pending_step = 0;
static int pending_signal = 0;
// One-shot across the whole session: the first register of an unexpected size clears it, so
// fetching all registers cannot repeat the message for each one.
static int register_size_warning = 1;

// Declared ahead of its definition because vornsim_open pushes the vector while the vector's
// initialiser names vornsim_open.
extern target_vector sim_target_vector;

static void trace (const char *format, ...) VORN_PRINTF(1, 2);
static void trace (const char *format, ...)
{
  // Arguments are evaluated before this test, which is why the operations on the stepping path
  // test remote_debug themselves before they call.
  if (!remote_debug)
    return;
  va_list args;
  va_start(args, format);
  paged_vprintf(format, args);
  va_end(args);
}

static uint32_t word_of (const uint8_t *bytes)
{
  // The caller must supply four readable bytes; trace_bytes calls this for lengths of 4 and 8
  // only.
  return static_cast<uint32_t>(extract_target_unsigned(bytes, 4));
}

// The trace dump of a transfer's bytes.
static void trace_bytes (const uint8_t *bytes, int length)
{
  if (!remote_debug)
    return;
  // Lengths 4 and 8 are shown as one or two words and other lengths up to 8 as single bytes. A
  // longer transfer prints nothing: 6 bytes give six items, 16 bytes give none.
  if (length == 4 || length == 8)
    {
      paged_printf("\t0x%x", word_of(bytes));
      if (length == 8)
        paged_printf(" 0x%x\n", word_of(bytes + 4));
      else
        paged_printf("\n");
    }
  else if (length <= 8)
    {
      paged_printf("\t");
      for (int i = 0; i < length; ++i)
        paged_printf("0x%x ", bytes[i]);
      paged_printf("\n");
    }
}

// ---- The host-services copy ---------------------------------------------------------

static void write_console_text (const char *buffer, int length, FILE *stream)
{
  // The text arrives as a pointer and a length, so each character is wrapped in its own
  // NUL-terminated string; no terminator is expected in the buffer.
  for (int i = 0; i < length; ++i)
    {
      char text[2] = {buffer[i], 0};
      // When the hook is set it receives the text of both consoles, and the choice between stdout
      // and stderr no longer matters.
      if (on_target_text)
        on_target_text(text);
      else
        paged_fputs(text, stream);
    }
}

static int services_write_console (sim_host_services *, const char *buffer, int length)
{
  write_console_text(buffer, length, stdout);
  // The full length is reported whatever the hook or stream did, so the simulator never sees a
  // short write.
  return length;
}

static int services_write_error_console (sim_host_services *, const char *buffer, int length)
{
  write_console_text(buffer, length, stderr);
  return length;
}

static void services_flush_console (sim_host_services *) { flush_stream(stdout); }
static void services_flush_error_console (sim_host_services *) { flush_stream(stderr); }

static void services_print (sim_host_services *, const char *format, ...)
{
  va_list args;
  va_start(args, format);
  paged_vfprintf(stdout, format, args);
  va_end(args);
}

static void services_vprint (sim_host_services *, const char *format, va_list args)
{
  paged_vfprintf(stdout, format, args);
}

static void services_vprint_error (sim_host_services *, const char *format, va_list args)
{
  paged_vfprintf(stderr, format, args);
}

[[noreturn]] static void services_fail (sim_host_services *, const char *format, ...)
{
  // The hook runs and the error output is prepared before the first character of the message is
  // printed.
  if (on_error)
    on_error();
  prepare_error_output();
  va_list args;
  va_start(args, format);
  paged_vfprintf(stderr, format, args);
  va_end(args);
  paged_fprintf(stderr, "\n");
  // Control leaves through the simulator's own frames to the top level, so nothing after the
  // simulator's call to this slot is executed.
  unwind_to_top_level(UNWIND_ERROR);
}

static int services_poll_quit (sim_host_services *)
{
  // Polling comes first so that an interrupt it notices is already visible in quit_requested
  // below.
  interrupt_poll_stub();
  if (quit_requested)
    {
      // The request is consumed here: one Ctrl-C stops the simulator once and is not seen again by
      // the next poll. quit_immediately is only read, since its owner raises and lowers it.
      quit_requested = 0;
      return 1;
    }
  return quit_immediately ? 1 : 0;
}

static void install_services ()
{
  if (services_installed)
    return;
  // Copying the defaults first keeps the slots that are not replaced below. The copy is
  // initialised before the replacement, so nothing that initialise puts into those slots can
  // displace the debugger's routines.
  services_copy = sim_default_host_services;
  services_copy.initialise(&services_copy);
  services_copy.write_console = services_write_console;
  services_copy.write_error_console = services_write_error_console;
  services_copy.flush_console = services_flush_console;
  services_copy.flush_error_console = services_flush_error_console;
  services_copy.print = services_print;
  services_copy.vprint = services_vprint;
  services_copy.vprint_error = services_vprint_error;
  services_copy.fail = services_fail;
  services_copy.poll_quit = services_poll_quit;
  services_copy.check_word = SIM_HOST_SERVICES_CHECK;
  services_installed = 1;
}

static void release_services ()
{
  if (!services_installed)
    return;
  // Runs after shsim_close in vornsim_close, because the simulator may still print or fail through
  // the table while it closes.
  services_copy.shut_down(&services_copy);
  services_installed = 0;
}

// ---- The vector's operations --------------------------------------------------------

static void free_argument_vector (void *vector)
{
  free_arg_vector(static_cast<char **>(vector));
}

// The simulator's memory wraps at its size: an address beyond it is the same place as
// its offset.
static target_address vornsim_memory_place (target_address address)
{
  // The address is cut to 32 bits before it is folded into the simulator's memory; with no
  // instance open it comes back unchanged.
  return simulator_handle ? shsim_memory_place(simulator_handle, static_cast<uint32_t>(address))
                          : address;
}

static void vornsim_open (const char *args, int)
{
  // Opening builds one option string, splits it into an argument vector, creates the instance and
  // only then pushes the vector, so a failed open leaves no new target on the stack.
  trace("vornsim_open: args \"%s\"\n", args ? args : "(null)");
  // The old vector comes off the stack before simulator_handle is overwritten below.
  if (simulator_handle)
    unpush_target_vector(&sim_target_vector);

  // This first word takes the place of the program name. A little-endian target with the argument
  // "-x" gives "vornsim -E little -x", so the user's own options come after the derived ones.
  std::string text = "vornsim";
  // An automatic byte order that an open executable decided is passed on too: the
  // simulator would otherwise run a little-endian program big-endian.
  if (!target_byte_order_auto || exec_file_object())
    {
      if (target_byte_order == 1234)
        text += " -E little";
      else if (target_byte_order == 4321)
        text += " -E big";
      else
        report_fatal("Value of TARGET_BYTE_ORDER unknown");
    }
  // An architecture is named only when the user fixed one; under automatic selection the simulator
  // gets no such option.
  if (!target_architecture_auto && target_architecture)
    {
      text += " --architecture=";
      text += target_architecture->printable_name;
    }
  if (args)
    {
      text += " ";
      text += args;
    }
  char **argv = split_arg_string(text.c_str());
  if (!argv)
    report_error("Insufficient memory available to allocate simulator arg list.");
  // From here the vector is freed on the normal path by run_cleanups_to, and by the unwinding when
  // the open below raises an error.
  cleanup_mark mark = push_cleanup(free_argument_vector, argv);

  // The table must be complete before shsim_open, which may already print or fail through it.
  install_services();
  simulator_handle = shsim_open(1, &services_copy, exec_file_object(), argv);
  if (!simulator_handle)
    report_error("unable to create simulator instance");
  run_cleanups_to(mark);

  // The push comes before the register fetch, since active_target leads to this vector's
  // operations only afterwards. The -1 asks for all registers.
  push_target_vector(&sim_target_vector);
  target_memory_place = vornsim_memory_place;
  active_target.target_fetch_registers(-1);
  paged_printf("Connected to the simulator.\n");
}

static void vornsim_close (int quitting)
{
  trace("vornsim_close: quitting %d\n", quitting);
  // Each step below checks what it undoes, so closing is also possible when no instance was
  // created.
  program_loaded = 0;
  // The hook is cleared only while it is still this target's own, so one installed by another
  // target survives.
  if (target_memory_place == vornsim_memory_place)
    target_memory_place = nullptr;
  if (simulator_handle)
    {
      shsim_close(simulator_handle, quitting);
      simulator_handle = 0;
    }
  release_services();
}

static void vornsim_detach (const char *args, int from_tty)
{
  trace("vornsim_detach: args \"%s\"\n", args ? args : "(null)");
  pop_target();
  if (from_tty)
    paged_printf("Ending simulator %s debugging\n", active_target.short_name);
}

static void vornsim_resume (int pid, int step, int signal)
{
  (void) pid;
  // vornsim_create_inferior sets this pid and vornsim_kill zeroes it, so resuming after a kill is
  // refused here.
  if (program_pid != SIM_PROGRAM_PID)
    report_error("The program is not being run.");
  if (remote_debug)             // tested here: every single step passes
    trace("vornsim_resume: step %d, signal %d\n", step, signal);
  pending_step = step;
  pending_signal = signal;
}

// The stop operation: the simulator stops after its current instruction (or after the
// first of its next run).
static void vornsim_stop ()
{
  // A zero answer from shsim_interrupt abandons the current command instead.
  if (!shsim_interrupt(simulator_handle))
    report_quit();
}

static int vornsim_wait (int, wait_status *status)
{
  if (remote_debug)
    trace("vornsim_wait\n");
  // Ctrl-C stays with the debugger's own handler, installed once at start-up: it sets
  // `quit_requested`, which the simulator polls on the first instruction of every run and
  // every 1001st after (`services_poll_quit`).  Swapping handlers here would cost two
  // system calls per single step and lose an interrupt that comes between them.
  shsim_resume(simulator_handle, pending_step, pending_signal ? signal_to_host(pending_signal) : 0);
  // A step request holds for one run. The signal stays until the next vornsim_resume overwrites
  // it.
  pending_step = 0;

  int reason = 0, value = 0;
  shsim_stop_cause(simulator_handle, &reason, &value);
  // Cause 2 carries an exit status, cause 3 the host signal that stopped the program and cause 4
  // the host signal that ended it. Signals are converted to the debugger's numbering; any other
  // cause leaves *status as the caller set it.
  switch (reason)
    {
    case 2:
      status->kind = WAIT_EXITED;
      status->value = value;
      break;
    case 3:
      if (value == TARGET_SIGNAL_ABRT)
        report_quit();
      status->kind = WAIT_STOPPED;
      status->value = signal_from_host(value);
      break;
    case 4:
      status->kind = WAIT_SIGNALLED;
      status->value = signal_from_host(value);
      break;
    default:
      break;
    }
  // The pid is returned for an ended program too, since nothing in the wait clears it.
  return program_pid;
}

static void vornsim_fetch_register (int regno)
{
  if (regno == -1)
    {
      for (int r = 0; r < REGISTER_COUNT; ++r)
        vornsim_fetch_register(r);
      return;
    }
  // A null or empty name marks a register slot that is not in use; it is neither fetched nor
  // entered in the cache.
  if (!register_names[regno] || !*register_names[regno])
    return;
  unsigned char buffer[4] = {};
  // The result is the register's size: 0 makes the value zero, 4 is expected, and another positive
  // size draws the single message while the buffer still goes to the cache.
  int result = shsim_fetch_register(simulator_handle, regno, buffer, 4);
  if (result == 0)
    std::memset(buffer, 0, sizeof buffer);
  else if (result > 0 && result != 4 && register_size_warning)
    {
      register_size_warning = 0;
      raw_printf("Size of register %s (%d) incorrect (%d instead of %d))", register_names[regno],
                 regno, result, 4);
    }
  fill_register_cache_entry(regno, buffer);
  if (remote_debug)
    {
      paged_printf("vornsim_fetch_register: %d", regno);
      trace_bytes(buffer, 4);
    }
}

static void vornsim_store_register (int regno)
{
  if (regno == -1)
    {
      for (int r = 0; r < REGISTER_COUNT; ++r)
        vornsim_store_register(r);
      return;
    }
  // Skips the same slots as the fetch, so a store of all registers touches just those that can be
  // read back.
  if (!register_names[regno] || !*register_names[regno])
    return;
  uint8_t buffer[4];
  read_raw_register(regno, buffer);
  // Unlike the fetch, a wrong positive size raises an error here. In a store of all registers that
  // ends the loop, and the registers before it are already written.
  int result = shsim_store_register(simulator_handle, regno, buffer, 4);
  if (result > 0 && result != 4)
    report_error("Register size different to expected");
  if (remote_debug)
    {
      paged_printf("vornsim_store_register: %d", regno);
      trace_bytes(buffer, 4);
    }
}

// Nothing has to be read first: each store sends one whole 4-byte register.
static void vornsim_prepare_to_store () {}

static int vornsim_xfer_inferior_memory (target_address address, uint8_t *buffer, int length,
                                         int write, target_vector *)
{
  // Breakpoints are inserted through memory too, so they also need a successful load first.
  if (!program_loaded)
    report_error("No program loaded.");
  if (remote_debug)
    {
      paged_printf("vornsim_xfer_inferior_memory: myaddr 0x%lx, memaddr 0x%x, len %d, write %d\n",
                   static_cast<unsigned long>(reinterpret_cast<uintptr_t>(buffer)),
                   static_cast<unsigned>(address), length, write);
      if (write)
        trace_bytes(buffer, length);
    }
  // Both directions use the low 32 bits of the address and return the simulator's own count to the
  // caller.
  uint32_t where = static_cast<uint32_t>(address);
  if (write)
    return shsim_write_memory(simulator_handle, where, buffer, length);
  int done = shsim_read_memory(simulator_handle, where, buffer, length);
  // A read is dumped after the transfer, when the buffer holds the bytes; a write is dumped before
  // it.
  trace_bytes(buffer, length);
  return done;
}

static void vornsim_files_info (target_vector *)
{
  // The name may be null here, so both uses below test it.
  const char *file = exec_file_name_or_error(0);
  trace("vornsim_files_info: file \"%s\"\n", file ? file : "nothing");
  if (file)
    {
      paged_printf("\tAttached to %s running program %s\n", active_target.short_name, file);
      shsim_print_statistics(simulator_handle, 0);
    }
}

static void vornsim_kill ()
{
  trace("vornsim_kill\n");
  // Only the pid is forgotten. The instance and program_loaded stay, so the program can be started
  // again without another load.
  program_pid = 0;
}

static void vornsim_load (const char *args, int)
{
  trace("vornsim_load: prog \"%s\"\n", args ? args : "(null)");
  // A running program ends with the load, because its memory is about to be replaced.
  program_pid = 0;
  program_loaded = 0;
  if (!shsim_load(simulator_handle, args, nullptr))
    report_error("unable to load program");
  program_loaded = 1;
}

static void vornsim_create_inferior (const char *exec_file, const char *args, char **)
{
  // Both messages are warnings, so the start goes on after them.
  if (!exec_file || !exec_file_object())
    report_warning("No exec file specified.");
  if (!program_loaded)
    report_warning("No program loaded.");
  trace("vornsim_create_inferior: exec_file \"%s\", args \"%s\"\n",
        exec_file ? exec_file : "(NULL)", args ? args : "");
  // The order matters: the old program and its breakpoints go first, then the new program is
  // created, and its pid is set before proceed_program because vornsim_resume insists on it.
  vornsim_kill();
  remove_breakpoints_from_target();
  reset_for_new_program();
  shsim_create_program(simulator_handle, exec_file_object());
  program_pid = SIM_PROGRAM_PID;
  // Cached values belong to the previous program; the new one has fresh registers.
  invalidate_register_cache();
  insert_breakpoints_into_target();
  clear_stepping_state();
  proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_DEFAULT, 0);
}

static void vornsim_mourn_inferior ()
{
  trace("vornsim_mourn_inferior:\n");
  // Breakpoints come out before the generic part forgets the program.
  remove_breakpoints_from_target();
  generic_mourn_program();
}

// Null slots are operations this target does not offer. Breakpoints use the generic memory
// routines, which work through target_xfer_memory.
target_vector sim_target_vector = {
  .short_name = "sim",
  .long_name = "simulator",
  .doc = "Use the compiled-in simulator.",
  .target_open = vornsim_open,
  .target_close = vornsim_close,
  .target_attach = nullptr,
  .target_detach = vornsim_detach,
  .target_resume = vornsim_resume,
  .target_wait = vornsim_wait,
  .target_fetch_registers = vornsim_fetch_register,
  .target_store_registers = vornsim_store_register,
  .target_prepare_to_store = vornsim_prepare_to_store,
  .target_xfer_memory = vornsim_xfer_inferior_memory,
  .target_files_info = vornsim_files_info,
  .target_insert_breakpoint = insert_breakpoint_in_memory,
  .target_remove_breakpoint = remove_breakpoint_from_memory,
  .target_terminal_init = nullptr,
  .target_terminal_inferior = nullptr,
  .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours = nullptr,
  .target_terminal_info = nullptr,
  .target_kill = vornsim_kill,
  .target_load = vornsim_load,
  .target_lookup_symbol = nullptr,
  .target_create_inferior = vornsim_create_inferior,
  .target_mourn_inferior = vornsim_mourn_inferior,
  .target_can_run = nullptr,
  .target_notice_signals = nullptr,
  .target_thread_alive = nullptr,
  .target_stop = vornsim_stop,
  .stratum = process_stratum,
  .spare = 0,
  .has_all_memory = 1,
  .has_memory = 1,
  .has_stack = 1,
  .has_registers = 1,
  .has_execution = 1,
  .sections_start = nullptr,
  .sections_end = nullptr,
  .magic = TARGET_VECTOR_MAGIC,
};

// ---- The "sim" command and registration ---------------------------------------------

static void cmd_sim (const char *args, int)
{
  // vornsim_close zeroes the handle, so the command works only between open and close.
  if (!simulator_handle)
    report_error("Not connected to the simulator target");
  shsim_command(simulator_handle, args);
}

void init_sim_target_module ()
{
  register_target_vector(&sim_target_vector);
  register_top_command("sim", class_obscure, cmd_sim, "Send a command to the simulator.");
}
