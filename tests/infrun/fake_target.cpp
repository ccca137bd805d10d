// tests/infrun/fake_target.cpp: the scripted process target of the infrun tests.
#include "infrun/fake_target.h"

#include <cerrno>

#include "infrun/frame.h"
#include "infrun/test_hooks.h"

// A single global, because the target callbacks below are plain functions that receive no object.
// Tests script it and read its logs through this same name.
fake_target_state fake;

void fake_target_state::poke (target_address address, const std::vector<uint8_t> &bytes)
{
  // Creates entries that are missing, so poking is what makes an address accessible;
  // fake_xfer_memory changes only bytes that already exist.
  for (size_t i = 0; i < bytes.size(); i++)
    memory[address + i] = bytes[i];
}

void fake_target_state::poke_words (target_address address, const std::vector<uint16_t> &words)
{
  for (uint16_t word : words)
    {
      uint8_t bytes[2];
      // The bytes follow the target byte order in force now, so set target_byte_order before
      // poking. With 4321, 0x4f22 is laid out as 4f, 22.
      store_target_unsigned(bytes, 2, word);
      poke(address, {bytes[0], bytes[1]});
      address += 2;
    }
}

void fake_target_state::poke_long (target_address address, uint32_t value)
{
  uint8_t bytes[4];
  store_target_unsigned(bytes, 4, value);
  poke(address, {bytes[0], bytes[1], bytes[2], bytes[3]});
}

static void fake_open (const char *, int) {}
static void fake_close (int) { fake.close_count++; }

static void fake_fetch_registers (int regno)
{
  // Logged once per request, before any filtering, so a request for an unfetchable register still
  // shows up.
  fake.fetched.push_back(regno);
  for (int r = 0; r < REGISTER_COUNT; r++)
    {
      // A negative regno asks for the whole set. Unfetchable registers are skipped even then,
      // leaving their cache entries unfilled.
      if ((regno >= 0 && r != regno) || fake.unfetchable.count(r))
        continue;
      uint8_t bytes[REGISTER_SIZE];
      store_target_unsigned(bytes, REGISTER_SIZE, fake.registers[r]);
      fill_register_cache_entry(r, bytes);
    }
}

static void fake_store_registers (int regno)
{
  fake.stored.push_back(regno);
  // A negative regno is logged but copies nothing into the scripted registers.
  if (regno >= 0)
    fake.registers[regno] = peek_register_value(regno);
}

static void fake_prepare_to_store () { fake.prepare_count++; }

// Transfers the bytes present from "address" on; none present: errno 5.
static int fake_xfer_memory (target_address address, uint8_t *buffer, int length, int write,
                             target_vector *)
{
  // Forces short transfers: with a limit of 3, a request for 8 bytes moves at most 3 and the
  // caller has to ask again for the rest.
  if (fake.transfer_limit > 0 && length > fake.transfer_limit)
    length = fake.transfer_limit;
  int done = 0;
  for (; done < length; done++)
    {
      // Stops at the first gap. If only 0x1000 and 0x1001 exist, 4 bytes from 0x1000 give 2 and
      // leave errno alone, while a start at 0x1002 gives 0 and sets it.
      auto byte = fake.memory.find(address + done);
      if (byte == fake.memory.end())
        break;
      if (write)
        byte->second = buffer[done];
      else
        buffer[done] = byte->second;
    }
  if (done == 0)
    errno = TARGET_EIO;
  return done;
}

static void fake_kill () {}

// A null slot can still be callable through active_target: the frame tests find
// insert_breakpoint_in_memory in its insert slot.
target_vector fake_target = {
  .short_name                      = "fake",
  .long_name                       = "Scripted test target",
  .doc                             = "A target of the tests.",
  .target_open                     = fake_open,
  .target_close                    = fake_close,
  .target_attach                   = nullptr,
  .target_detach                   = nullptr,
  .target_resume                   = nullptr,
  .target_wait                     = nullptr,
  .target_fetch_registers          = fake_fetch_registers,
  .target_store_registers          = fake_store_registers,
  .target_prepare_to_store         = fake_prepare_to_store,
  .target_xfer_memory              = fake_xfer_memory,
  .target_files_info               = nullptr,
  .target_insert_breakpoint        = nullptr,
  .target_remove_breakpoint        = nullptr,
  .target_terminal_init            = nullptr,
  .target_terminal_inferior        = nullptr,
  .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours            = nullptr,
  .target_terminal_info            = nullptr,
  .target_kill                     = fake_kill,
  .target_load                     = nullptr,
  .target_lookup_symbol            = nullptr,
  .target_create_inferior          = nullptr,
  .target_mourn_inferior           = nullptr,
  .target_can_run                  = nullptr,
  .target_notice_signals           = nullptr,
  .target_thread_alive             = nullptr,
  .target_stop                     = nullptr,
  .stratum                         = process_stratum,
  .spare                           = 0,
  .has_all_memory                  = 0,
  .has_memory                      = 1,
  .has_stack                       = 1,
  .has_registers                   = 1,
  .has_execution                   = 1,
  .sections_start                  = nullptr,
  .sections_end                    = nullptr,
  .magic                           = TARGET_VECTOR_MAGIC,
};

void reset_targets ()
{
  target_debug = 0;
  program_pid = 0;
  reset_target_stack();
  invalidate_register_cache();
  flush_frame_cache();
  infrun_test_set_function_bounds(nullptr);
  infrun_test_set_entry_point(0);
  // Comes last so that closes counted while the stack is reset don't leak into the next test.
  fake = fake_target_state{};
}

void push_fake_target (int pid)
{
  // Wipes the scripted state and zeroes program_pid, so poke memory and set registers after this
  // call, and assign the pid below it.
  reset_targets();
  push_target_vector(&fake_target);
  program_pid = pid;
}
