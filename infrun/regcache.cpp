// infrun/regcache.cpp: the target byte order and the register cache.
//
// Divisions: state; byte-order conversions; floating point; register names; the cache;
// whole registers and shorthands; registers seen from a frame; "info registers".
#include "infrun/target.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "infrun/frame.h"
#include "infrun/infrun_internal.h"
#include "lang/lang.h"
#include "support/floatformat.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------

int target_byte_order = 4321;
int target_byte_order_auto = 1;
const zib_arch_record *target_architecture = &zib_sh_arch;
int target_architecture_auto = 1;

namespace {
// One shared copy of the registers, indexed by number: register n occupies the REGISTER_SIZE bytes
// at REGISTER_SIZE * n, so register 17 starts at byte 68. An entry counts as known when its valid
// flag is set and the owner still equals program_pid.
struct register_cache_record {
  uint8_t bytes[REGISTER_BYTES];        // target byte order
  unsigned char valid[REGISTER_COUNT];
  int owner;                            // the pid the contents belong to; -1 none
};
}  // namespace

static register_cache_record register_cache = {{}, {}, -1};
// Called by store_raw_register after a changed pc has gone to the target; null means nobody
// listens. write_register_value, and so write_pc_register, does not call it.
void (*on_pc_register_written) () = nullptr;

// ORDER SHREGS: the full SH register set; the architecture support narrows it.
const char *const all_register_names[REGISTER_COUNT] = {
  "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
  "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
  "pc", "pr", "gbr", "vbr", "mach", "macl", "sr", "fpul", "fpscr",
  "fr0", "fr1", "fr2", "fr3", "fr4", "fr5", "fr6", "fr7",
  "fr8", "fr9", "fr10", "fr11", "fr12", "fr13", "fr14", "fr15",
  "ssr", "spc",
  "r0b0", "r1b0", "r2b0", "r3b0", "r4b0", "r5b0", "r6b0", "r7b0",
  "r0b1", "r1b1", "r2b1", "r3b1", "r4b1", "r5b1", "r6b1", "r7b1",
};

// The working table, writable where all_register_names is constant. A null or empty entry means
// the register does not exist: it is then skipped in name lookup, in block fetches and in the full
// listing.
const char *register_names[REGISTER_COUNT] = {
  "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7",
  "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15",
  "pc", "pr", "gbr", "vbr", "mach", "macl", "sr", "fpul", "fpscr",
  "fr0", "fr1", "fr2", "fr3", "fr4", "fr5", "fr6", "fr7",
  "fr8", "fr9", "fr10", "fr11", "fr12", "fr13", "fr14", "fr15",
  "ssr", "spc",
  "r0b0", "r1b0", "r2b0", "r3b0", "r4b0", "r5b0", "r6b0", "r7b0",
  "r0b1", "r1b1", "r2b1", "r3b1", "r4b1", "r5b1", "r6b1", "r7b1",
};

// ---- Byte-order conversions ---------------------------------------------------------

static void check_integer_length (int length)
{
  if (length > 8)
    report_error("That operation is not available on integers of more than %d bytes.", 8);
}

// Assembles the bytes most significant first, whatever the host's order. The bytes 12 34 56 78
// (hex) give 0x12345678 under order 4321 and 0x78563412 under another order. Length 0 gives 0;
// more than 8 bytes is an error.
uint64_t extract_target_unsigned (const uint8_t *bytes, int length)
{
  check_integer_length(length);
  uint64_t value = 0;
  if (target_byte_order == 4321)
    for (int i = 0; i < length; i++)
      value = (value << 8) | bytes[i];
  else
    for (int i = length - 1; i >= 0; i--)
      value = (value << 8) | bytes[i];
  return value;
}

int64_t extract_target_signed (const uint8_t *bytes, int length)
{
  uint64_t value = extract_target_unsigned(bytes, length);
  // Widths of 1 to 7 bytes need their sign bit spread upward. Eight bytes already fill the result,
  // and length 0 would make the shift count negative.
  if (length > 0 && length < 8)
    {
      // For two bytes holding 0xfffe, sign is 0x8000; the exclusive or gives 0x7ffe, and
      // subtracting 0x8000 wraps to -2. A positive 0x0005 becomes 0x8005 and then 5 again.
      uint64_t sign = uint64_t(1) << (8 * length - 1);
      value = (value ^ sign) - sign;
    }
  return static_cast<int64_t>(value);
}

target_address extract_target_address (const uint8_t *bytes, int length)
{
  return extract_target_unsigned(bytes, length);
}

// Accepts integers wider than 8 bytes as long as their value fits in 64 bits, where
// extract_target_unsigned would raise an error. On false, *out is left untouched.
bool extract_unsigned_if_fits (const uint8_t *bytes, int length, uint64_t *out)
{
  if (length <= 8)
    {
      *out = extract_target_unsigned(bytes, length);
      return true;
    }
  // The most significant length - 8 bytes must be zero.
  const uint8_t *high = target_byte_order == 4321 ? bytes : bytes + 8;
  // For 12 bytes, the excess is the first four under order 4321 and the last four otherwise. One
  // nonzero byte there means the value does not fit; the remaining eight are then read as usual.
  for (int i = 0; i < length - 8; i++)
    if (high[i])
      return false;
  *out = extract_target_unsigned(target_byte_order == 4321 ? bytes + length - 8 : bytes, 8);
  return true;
}

// Writes from the least significant byte, shifting value down as it goes. Bits that do not fit are
// dropped: 0x12345 in two bytes under order 4321 is stored as 23 45. Beyond eight bytes the value
// has run out and zeros follow.
void store_target_unsigned (uint8_t *buffer, int length, uint64_t value)
{
  if (target_byte_order == 4321)
    for (int i = length - 1; i >= 0; i--, value >>= 8)
      buffer[i] = static_cast<uint8_t>(value);
  else
    for (int i = 0; i < length; i++, value >>= 8)
      buffer[i] = static_cast<uint8_t>(value);
}

void store_target_signed (uint8_t *buffer, int length, int64_t value)
{
  store_target_unsigned(buffer, length, static_cast<uint64_t>(value));
}

void store_target_address (uint8_t *buffer, int length, target_address address)
{
  store_target_unsigned(buffer, length, address);
}

// ---- Floating point -----------------------------------------------------------------

long double extract_target_float (const uint8_t *bytes, int length)
{
  // Twelve bytes are taken as the host's own long double representation, with no regard to
  // target_byte_order. store_target_float does the same, so the two round-trip.
  if (length == 12)
    {
      long double value = 0;
      std::memcpy(&value, bytes, 12);
      return value;
    }
  if (length != 4 && length != 8)
    report_error("Can't deal with a floating point number of %d bytes.", length);
  // In this order the bytes are copied straight into a host float or double, which relies on the
  // host using the same layout. Other orders go through the big-endian format descriptions below.
  if (target_byte_order == 1234)
    {
      if (length == 4)
        {
          float value;
          std::memcpy(&value, bytes, 4);
          return value;
        }
      double value;
      std::memcpy(&value, bytes, 8);
      return value;
    }
  long double value;
  unpack_target_float(length == 4 ? &float_format_ieee_single_big : &float_format_ieee_double_big,
                      bytes, &value);
  return value;
}

void store_target_float (uint8_t *buffer, int length, long double value)
{
  if (length == 12)
    {
      std::memcpy(buffer, &value, 12);
      return;
    }
  if (length != 4 && length != 8)
    report_error("Can't deal with a floating point number of %d bytes.", length);
  if (target_byte_order == 1234)
    {
      if (length == 4)
        {
          // The value is rounded to the host's narrower type before its bytes are copied, so
          // precision beyond a float is lost here.
          float single = static_cast<float>(value);
          std::memcpy(buffer, &single, 4);
        }
      else
        {
          double dbl = static_cast<double>(value);
          std::memcpy(buffer, &dbl, 8);
        }
      return;
    }
  pack_target_float(length == 4 ? &float_format_ieee_single_big : &float_format_ieee_double_big,
                    &value, buffer);
}

// ---- Register names -----------------------------------------------------------------

bool register_is_float (int regno)
{
  // By the order of the name tables, 23 is fpul and 25 to 40 are fr0 to fr15; fpscr, number 24,
  // lies between them and is treated as an integer. A change in that order must be carried over
  // here.
  return regno == 23 || (regno >= 25 && regno <= 40);
}

// The name need not end in a null byte, since length bounds it. Returns -1 when nothing matches,
// also for an empty name.
int register_number_from_name (const char *name, int length)
{
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    {
      const char *known = register_names[regno];
      // Comparing the lengths first keeps "r1" from matching the start of "r10".
      if (known && *known && static_cast<int>(std::strlen(known)) == length
          && std::strncmp(known, name, length) == 0)
        return regno;
    }
  // The table is searched first, so an entry there wins over these general names. "fp" and "sp"
  // are not in the initial table and are resolved here.
  std::string word(name, length);
  if (word == "pc")
    return PC_REGNUM;
  if (word == "fp")
    return FP_REGNUM;
  if (word == "sp")
    return SP_REGNUM;
  return -1;
}

static bool register_exists (int regno)
{
  return register_names[regno] && register_names[regno][0];
}

// ---- The cache ----------------------------------------------------------------------

// The contents belong to one pid; a different inferior pid makes them stale.
static void ensure_register_owner ()
{
  if (register_cache.owner != program_pid)
    {
      invalidate_register_cache();
      // This must follow the invalidation, which resets the owner to -1; in the other order each
      // access would find a foreign owner and throw the cache away again.
      register_cache.owner = program_pid;
    }
}

// Clears the valid flags but leaves the bytes, which peek_register_value can still read. With the
// owner at -1, the next checked access claims the cache for the current program_pid.
void invalidate_register_cache ()
{
  register_cache.owner = -1;
  std::memset(register_cache.valid, 0, sizeof register_cache.valid);
  if (on_registers_invalidated)
    on_registers_invalidated();
}

// Declares the present bytes good without fetching. The owner is not touched, so if it differs
// from program_pid the next checked access discards these marks.
void validate_register_cache ()
{
  std::memset(register_cache.valid, 1, sizeof register_cache.valid);
}

// Puts one register's target-order bytes in the cache and marks it valid without storing to the
// target. Null bytes record the register as zero, which then counts as known.
void fill_register_cache_entry (int regno, const uint8_t *bytes)
{
  uint8_t *slot = register_cache.bytes + REGISTER_SIZE * regno;
  if (bytes)
    std::memcpy(slot, bytes, REGISTER_SIZE);
  else
    std::memset(slot, 0, REGISTER_SIZE);
  register_cache.valid[regno] = 1;
}

// Makes the registers at the two ends of the range and between them valid, then copies. A null
// buffer asks for the fetching alone. Registers without a name are not fetched, and their part of
// the copy is whatever the cache holds.
void read_register_bytes (int offset, uint8_t *buffer, int length)
{
  ensure_register_owner();
  int end = offset + length;
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    {
      // Tested anew for each register, because one fetch may have filled several entries.
      if (register_cache.valid[regno] || !register_exists(regno))
        continue;
      int first = REGISTER_SIZE * regno;
      int after = first + REGISTER_SIZE;
      // With offset 6 and length 4 the range ends at 10: register 1 (bytes 4 to 7) ends inside it
      // and register 2 (bytes 8 to 11) starts inside it, so both are fetched.
      bool starts_inside = first >= offset && first < end;
      bool ends_inside = after > offset && after <= end;
      if (!starts_inside && !ends_inside)
        continue;
      active_target.target_fetch_registers(regno);
      if (!register_cache.valid[regno])
        report_error("read_register_bytes:  Couldn't update register %d.", regno);
    }
  if (buffer)
    std::memcpy(buffer, register_cache.bytes + offset, length);
}

void read_raw_register (int regno, uint8_t *buffer)
{
  ensure_register_owner();
  if (!register_cache.valid[regno])
    active_target.target_fetch_registers(regno);
  std::memcpy(buffer, register_cache.bytes + REGISTER_SIZE * regno, REGISTER_SIZE);
}

void store_raw_register (int regno, const uint8_t *bytes)
{
  ensure_register_owner();
  uint8_t *slot = register_cache.bytes + REGISTER_SIZE * regno;
  // An unchanged value costs no target traffic. The valid flag must be tested too, since equal
  // bytes in a stale entry say nothing about the target.
  if (register_cache.valid[regno] && std::memcmp(slot, bytes, REGISTER_SIZE) == 0)
    return;
  // Preparing comes before the cache is changed, so that a fetch made during it cannot overwrite
  // the new bytes. The store comes after, as the target is told the register's number and not its
  // contents.
  active_target.target_prepare_to_store();
  std::memcpy(slot, bytes, REGISTER_SIZE);
  register_cache.valid[regno] = 1;
  active_target.target_store_registers(regno);
  if (regno == PC_REGNUM && on_pc_register_written)
    on_pc_register_written();
}

void write_register_byte_range (int offset, const uint8_t *bytes, int length)
{
  ensure_register_owner();
  active_target.target_prepare_to_store();
  int end = offset + length;
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    {
      int first = REGISTER_SIZE * regno;
      int after = first + REGISTER_SIZE;
      // Registers wholly outside the range are passed over. With offset 6 and length 8, register 1
      // is partly covered, register 2 wholly, and register 3 partly.
      if (after <= offset || first >= end)
        continue;
      if (first >= offset && after <= end)
        {
          store_raw_register(regno, bytes + (first - offset));
          continue;
        }
      // The range covers only the start or only the end of this register.
      uint8_t whole[REGISTER_SIZE];
      // Read for its effect on the cache: the bytes outside the range must be current before the
      // whole register is stored back. The new bytes are then laid over the cache entry itself.
      read_raw_register(regno, whole);
      // Clips the range to this register. For offset 6 and length 4, register 1 takes bytes 6 and
      // 7 from the start of the input, and register 2 takes bytes 8 and 9 from input position 2.
      int from = first > offset ? first : offset;
      int to = after < end ? after : end;
      std::memcpy(register_cache.bytes + from, bytes + (from - offset), to - from);
      active_target.target_store_registers(regno);
    }
}

// ---- Whole registers and shorthands -------------------------------------------------

// read_raw_register and extract_target_unsigned in one: each stop reads the pc, sp, fp
// and pr several times.
uint32_t read_register_value (int regno)
{
  // The two return expressions spell out exactly four bytes.
  static_assert(REGISTER_SIZE == 4);
  ensure_register_owner();
  if (!register_cache.valid[regno])
    active_target.target_fetch_registers(regno);
  const uint8_t *b = register_cache.bytes + REGISTER_SIZE * regno;
  if (target_byte_order == 4321)
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
  return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

// Changing program_pid makes the owner check drop the cache if it belongs to another pid. After
// reading for pid 7 while pid 5 is current, the cache belongs to 7, and the next access for 5
// drops it once more.
uint32_t read_register_value_for_pid (int regno, int pid)
{
  int saved = program_pid;
  program_pid = pid;
  uint32_t value = read_register_value(regno);
  program_pid = saved;
  return value;
}

// Takes a host integer and converts it to target order, then follows the same steps as
// store_raw_register apart from the pc callback.
void write_register_value (int regno, uint32_t value)
{
  ensure_register_owner();
  uint8_t bytes[REGISTER_SIZE];
  store_target_unsigned(bytes, REGISTER_SIZE, value);
  uint8_t *slot = register_cache.bytes + REGISTER_SIZE * regno;
  if (register_cache.valid[regno] && std::memcmp(slot, bytes, REGISTER_SIZE) == 0)
    return;
  active_target.target_prepare_to_store();
  std::memcpy(slot, bytes, REGISTER_SIZE);
  register_cache.valid[regno] = 1;
  active_target.target_store_registers(regno);
}

void write_register_value_for_pid (int regno, uint32_t value, int pid)
{
  int saved = program_pid;
  program_pid = pid;
  write_register_value(regno, value);
  program_pid = saved;
}

// Checks neither owner nor valid flag, so the result may be stale or, before a first fetch, zero.
uint32_t peek_register_value (int regno)
{
  return static_cast<uint32_t>(
    extract_target_unsigned(register_cache.bytes + REGISTER_SIZE * regno, REGISTER_SIZE));
}

target_address read_pc_register () { return read_register_value(PC_REGNUM); }
void write_pc_register (target_address pc) { write_register_value(PC_REGNUM, uint32_t(pc)); }
target_address read_sp_register () { return read_register_value(SP_REGNUM); }
void write_sp_register (target_address sp) { write_register_value(SP_REGNUM, uint32_t(sp)); }
target_address read_fp_register () { return read_register_value(FP_REGNUM); }
void write_fp_register (target_address fp) { write_register_value(FP_REGNUM, uint32_t(fp)); }

// ---- Registers seen from a frame ----------------------------------------------------

void locate_saved_register (uint8_t *buffer, int *optimized_out, target_address *address,
                            frame_record *frame, int regno, register_lval *lval)
{
  if (!active_target.has_registers)
    report_error("No registers.");
  if (optimized_out)
    *optimized_out = 0;
  // An outer frame's pc is the frame's own (where it continues), which is no saved word.
  if (regno == PC_REGNUM && frame && newer_frame_of(frame))
    {
      if (buffer)
        store_target_unsigned(buffer, REGISTER_SIZE, frame_pc_value(frame));
      if (lval)
        *lval = REGISTER_LVAL_NONE;
      if (address)
        *address = 0;
      return;
    }
  // A register's value in this frame is kept by the nearest newer frame that saved it, so the walk
  // goes toward the innermost frame and stops at the first save. For the innermost frame, or a
  // null one, there is nothing to walk and the live register is used.
  for (frame_record *newer = frame ? newer_frame_of(frame) : nullptr; newer;
       newer = newer_frame_of(newer))
    {
      // A call dummy stands for a call made by the debugger, and the registers of the frames
      // beyond it are in the snapshot, so the walk ends here.
      if (frame_is_call_dummy(newer))
        {
          const uint8_t *snapshot = call_dummy_snapshot_at(newer->pc, newer->frame_address);
          if (lval)
            *lval = REGISTER_LVAL_NONE;
          if (address)
            *address = 0;
          if (buffer && snapshot)
            std::memcpy(buffer, snapshot + REGISTER_SIZE * regno, REGISTER_SIZE);
          return;
        }
      target_address saved[REGISTER_COUNT];
      frame_saved_registers(newer, saved);
      // Zero means this frame did not save the register, so its value passed through unchanged and
      // the search goes on.
      if (!saved[regno])
        continue;
      if (regno == SP_REGNUM)
        {
          // The analysis holds the caller's stack pointer itself, not where it lies.
          if (buffer)
            store_target_unsigned(buffer, REGISTER_SIZE, saved[regno]);
          if (lval)
            *lval = REGISTER_LVAL_NONE;
          if (address)
            *address = 0;
          return;
        }
      if (buffer)
        read_memory_or_error(saved[regno], buffer, REGISTER_SIZE);
      if (lval)
        *lval = REGISTER_LVAL_MEMORY;
      if (address)
        *address = saved[regno];
      return;
    }
  // No newer frame saved it, so the value is still in the register. The address reported is then
  // an offset into the register block, not a memory address: register 17 gives 68.
  if (lval)
    *lval = REGISTER_LVAL_REGISTER;
  if (address)
    *address = target_address(REGISTER_SIZE) * regno;
  if (buffer)
    read_raw_register(regno, buffer);
}

// Reads the register as the selected frame sees it; without a selected frame this is the live
// register. A nonzero result means that no value is available.
int read_frame_register_raw (int regno, uint8_t *buffer)
{
  frame_record *frame = selected_frame;
  // The frame pointer shown is the frame's own computed address, not the contents of the register.
  if (regno == FP_REGNUM && frame)
    {
      store_target_unsigned(buffer, REGISTER_SIZE, frame->frame_address);
      return 0;
    }
  int optimized_out = 0;
  locate_saved_register(buffer, &optimized_out, nullptr, frame, regno, nullptr);
  return optimized_out;
}

// ---- "info registers" ---------------------------------------------------------------

static void print_register_line (int regno)
{
  uint8_t bytes[REGISTER_SIZE];
  paged_printf("%-15s", register_names[regno]);
  if (read_frame_register_raw(regno, bytes))
    {
      paged_printf("Invalid register contents\n");
      return;
    }
  // The natural format is the current language's printer of the register's type.
  type_node *type = register_type(regno);
  if (register_is_float(regno))
    {
      current_language->print_value_contents(type, bytes, 0, stdout, 0, 0, 0, 2);
      paged_printf("\t(raw 0x");
      // Prints the most significant byte first in either order: 1.0 held as 00 00 80 3f in a
      // little-endian target shows as 3f800000.
      for (int i = 0; i < REGISTER_SIZE; i++)
        paged_printf("%02x", bytes[target_byte_order == 4321 ? i : REGISTER_SIZE - 1 - i]);
      paged_printf(")\n");
      return;
    }
  uint64_t value = extract_target_unsigned(bytes, REGISTER_SIZE);
  paged_printf("%s\t", language_hex_string_custom(static_cast<int64_t>(value), ""));
  current_language->print_value_contents(type, bytes, 0, stdout, 0, 0, 0, 2);
  paged_printf("\n");
}

// The register a word of the argument names (a leading "$" dropped): a name, or a number
// when it starts with a digit.
static int register_of_word (const std::string &word)
{
  std::string name = word[0] == '$' ? word.substr(1) : word;
  int regno = register_number_from_name(name.c_str(), static_cast<int>(name.size()));
  // Names are tried before numbers, so a register whose name began with a digit would still be
  // found by name.
  if (regno >= 0)
    return regno;
  if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])))
    {
      char *end;
      long number = std::strtol(name.c_str(), &end, 10);
      // The whole word must be a number in range: "12x" stops at the x and is refused, and so is a
      // number equal to REGISTER_COUNT.
      if (!*end && number >= 0 && number < REGISTER_COUNT)
        return static_cast<int>(number);
    }
  report_error("%.*s: invalid register", static_cast<int>(name.size()), name.c_str());
}

static void show_registers (const char *args, bool all)
{
  if (!active_target.has_registers)
    report_error("The program has no registers now.");
  if (!selected_frame)
    report_error("No selected frame.");
  // Without arguments the floating-point registers are listed only if all is set. Registers named
  // explicitly are printed whatever all says.
  if (!args)
    {
      for (int regno = 0; regno < REGISTER_COUNT; regno++)
        if (register_exists(regno) && (all || !register_is_float(regno)))
          print_register_line(regno);
      return;
    }
  const char *cursor = args;
  while (*cursor)
    {
      cursor += std::strspn(cursor, " \t");
      size_t length = std::strcspn(cursor, " \t");
      // Reached when just blanks remain, as after the last word of "r0 ". A bad word raises its
      // error only when its turn comes, after the earlier registers have been printed.
      if (length == 0)
        break;
      print_register_line(register_of_word(std::string(cursor, length)));
      cursor += length;
    }
}

void cmd_info_registers (const char *args, int) { show_registers(args, false); }
void cmd_info_all_registers (const char *args, int) { show_registers(args, true); }
