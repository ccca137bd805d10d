// sim/shsim.cpp: the simulated machine and the simulator's entry points.
//
// Divisions: the machine record; prepare (lazy memory allocation); open, close and the
// commands; memory and register transfers; resume, interrupt and the stop cause.
#include "sim/shsim.h"

#include <cstdlib>
#include <cstring>

#include "sim/sim_internal.h"

// ---------------------------------------------------------------------------------------
// The machine record

static uint8_t shsim_fallback_byte;   // the single byte used when allocation failed

static shsim_state shsim_the_machine = {
  .regs = {},
  .memory = nullptr,
  .memory_size = 0,
  .memory_bits = 19,
  .little_endian = 0,
  .open_kind = 0,
  .program_name = {},
  .host = nullptr,
  .profile_frequency = 0,
  .profile_bits = 17,
  .histogram = {},
  .profile_file = nullptr,
  .loaded = false,
  .loaded_start = 0,
};

std::atomic<int> shsim_live_stop_cause{0};
std::atomic<bool> shsim_interrupt_pending{false};
static std::atomic<bool> shsim_in_run{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the interrupt flag must be lock-free");

void shsim_set_running (bool running) { shsim_in_run.store(running); }

shsim_state &shsim_machine () { return shsim_the_machine; }

// The services in force: the table given at open, else an initialised copy of the default
// table (the default itself is read-only and has no descriptors mapped).
static sim_host_services *shsim_host () {
  static sim_host_services own;
  if (shsim_the_machine.host) return shsim_the_machine.host;
  if (own.check_word != SIM_HOST_SERVICES_CHECK) {
    own = sim_default_host_services;
    own.initialise(&own);
  }
  shsim_the_machine.host = &own;
  return &own;
}

// ---------------------------------------------------------------------------------------
// Prepare

// Frees the current memory unless it is the fallback byte.
static void shsim_free_memory (shsim_state &m) {
  if (m.memory && m.memory != &shsim_fallback_byte) free(m.memory);
  m.memory = nullptr;
}

// Allocates zeroed memory of 1 << memory_bits bytes when the size differs (contents are
// lost).  When the host has no room, says so on standard error and runs with one byte;
// the next prepare tries the full size again.
void shsim_prepare () {
  shsim_state &m = shsim_the_machine;
  shsim_host();
  uint32_t want = 1u << m.memory_bits;
  if (m.memory_size != want || !m.memory) {
    shsim_free_memory(m);
    m.memory = static_cast<uint8_t *>(calloc(want, 1));
    m.memory_size = want;
    shsim_forget_code();
    if (!m.memory) {
      fprintf(stderr, "Not enough VM for simulation of %d bytes of RAM\n", (int)want);
      shsim_fallback_byte = 0;
      m.memory = &shsim_fallback_byte;
      m.memory_size = 1;
    }
  }
  if (m.profile_frequency != 0 && !m.profile_file) shsim_profile_open();
}

// ---------------------------------------------------------------------------------------
// Open, close and commands

int shsim_open (int open_kind, sim_host_services *services, zib_file *, char *const *argv) {
  shsim_state &m = shsim_the_machine;
  m.open_kind = open_kind;
  m.host = services;
  shsim_host();
  m.program_name = (argv && argv[0]) ? argv[0] : "";
  shsim_ignore_float_trap();
  if (!argv || !argv[0]) return 1;
  for (int i = 1; argv[i]; i++) {
    const char *arg = argv[i];
    if (strcmp(arg, "-E") == 0) {
      if (!argv[i + 1]) {
        m.host->print(m.host, "Missing argument to `-E'.\n");
        return 0;
      }
      m.little_endian = strcmp(argv[++i], "big") == 0 ? 0 : 1;
    } else if (arg[0] >= '0' && arg[0] <= '9') {
      shsim_set_memory_bits(arg);
    }
  }
  return 1;
}

void shsim_close (int, int) { shsim_release_float_trap(); }

int shsim_trace (int) { return 0; }

void shsim_set_memory_bits (const char *text) {
  int bits = atoi(text ? text : "");
  if (bits < 1 || bits > 24) {
    sim_host_services *host = shsim_host();
    host->print(host, "Bad memory size %d; must be 1 to 24, inclusive\n", bits);
    return;
  }
  shsim_the_machine.memory_bits = bits;
}

void shsim_command (int, const char *text) {
  sim_host_services *host = shsim_host();
  static const char set_size[] = "set-memory-size";
  const size_t set_len = sizeof set_size - 1;
  if (!text || !*text || strcmp(text, "help") == 0) {
    host->print(host, "List of SH simulator commands:\n\n");
    host->print(host, "set-memory-size <n> -- Set the number of address bits to use\n");
    host->print(host, "\n");
    return;
  }
  if (strncmp(text, set_size, set_len) == 0) {
    char next = text[set_len];
    if (next == ' ' || next == '\t') {
      shsim_set_memory_bits(text + set_len + 1);
      return;
    }
    if (next == '\0') {
      shsim_set_memory_bits("");
      return;
    }
  }
  host->print(host, "Error: \"%s\" is not a valid SH simulator command.\n", text);
}

void shsim_set_profile_rate (int frequency) {
  shsim_the_machine.profile_frequency = (uint32_t)frequency;
}

void shsim_set_profile_bits (int bits) { shsim_the_machine.profile_bits = bits; }

void shsim_set_host_services (sim_host_services *services) {
  if (services) shsim_the_machine.host = services;
}

int shsim_create_program (int, zib_file *file) {
  memset(shsim_the_machine.regs, 0, sizeof shsim_the_machine.regs);
  // Without an object file the program starts where the last load said it would.
  if (file) shsim_the_machine.regs[SH_REG_PC] = shsim_file_start_address(file);
  else if (shsim_the_machine.loaded) shsim_the_machine.regs[SH_REG_PC] = shsim_the_machine.loaded_start;
  return 1;
}

// ---------------------------------------------------------------------------------------
// Memory and register transfers

uint32_t shsim_memory_place (int, uint32_t address) {
  shsim_prepare();
  return address & (shsim_the_machine.memory_size - 1);
}

int shsim_write_memory (int, uint32_t address, const unsigned char *buffer, int length) {
  shsim_prepare();
  shsim_state &m = shsim_the_machine;
  uint32_t mask = m.memory_size - 1;
  uint32_t at = address & mask;
  if (length > 0) shsim_code_written(address, (uint32_t)length);   // breakpoints, loads
  if (length > 0 && (uint64_t)at + (uint32_t)length <= m.memory_size) {
    memcpy(m.memory + at, buffer, (size_t)length);   // no wrap: one copy
    return length;
  }
  for (int i = 0; i < length; i++) m.memory[(address + (uint32_t)i) & mask] = buffer[i];
  return length;
}

int shsim_read_memory (int, uint32_t address, unsigned char *buffer, int length) {
  shsim_prepare();
  shsim_state &m = shsim_the_machine;
  uint32_t mask = m.memory_size - 1;
  uint32_t at = address & mask;
  if (length > 0 && (uint64_t)at + (uint32_t)length <= m.memory_size) {
    memcpy(buffer, m.memory + at, (size_t)length);   // no wrap: one copy
    return length;
  }
  for (int i = 0; i < length; i++) buffer[i] = m.memory[(address + (uint32_t)i) & mask];
  return length;
}

// Byte i of a register in the simulator's byte order.
static unsigned shsim_register_byte_shift (int i) {
  return shsim_the_machine.little_endian ? 8u * i : 8u * (3 - i);
}

int shsim_store_register (int, int regno, const unsigned char *buffer, int length) {
  shsim_prepare();
  if (regno < 0 || regno >= SH_SIM_WORD_COUNT) return 0;
  if (regno == SH_REG_FPSCR) return -1;
  uint32_t value = 0;
  for (int i = 0; i < 4 && i < length; i++)
    value |= (uint32_t)buffer[i] << shsim_register_byte_shift(i);
  shsim_the_machine.regs[regno] = value;
  return -1;
}

int shsim_fetch_register (int, int regno, unsigned char *buffer, int length) {
  shsim_prepare();
  if (regno < 0 || regno >= SH_SIM_WORD_COUNT) return 0;
  uint32_t value = shsim_the_machine.regs[regno];
  for (int i = 0; i < 4 && i < length; i++)
    buffer[i] = (unsigned char)(value >> shsim_register_byte_shift(i));
  return -1;
}

// ---------------------------------------------------------------------------------------
// Resume, interrupt and the stop cause

void shsim_resume (int, int step, int) { shsim_run(step); }

int shsim_interrupt (int) {
  // The pending flag outlives the start of the next run, which would otherwise overwrite
  // the live cause with its own starting value: an interrupt is never lost.
  shsim_interrupt_pending.store(true, std::memory_order_relaxed);
  shsim_live_stop_cause.store(SHSIM_SIGINT, std::memory_order_relaxed);
  // During a run the loop copies the live cause into the block when it stops; touching the
  // block here could race with that copy.
  if (!shsim_in_run.load()) shsim_the_machine.regs[SH_SIM_STOP_CAUSE] = SHSIM_SIGINT;
  return 1;
}

void shsim_stop_cause (int, int *reason, int *value) {
  const uint32_t *regs = shsim_the_machine.regs;
  if (regs[SH_SIM_STOP_CAUSE] == SHSIM_SIGQUIT) {
    *reason = SHSIM_REASON_EXITED;
    *value = (int)regs[5];
    return;
  }
  *reason = SHSIM_REASON_STOPPED;
  *value = (int)regs[SH_SIM_STOP_CAUSE];
}
