// remote/sh3_monitor.cpp: "target sh3" and "target sh3e", Hitachi evaluation boards
// running the SH-3 (or SH-3E) ROM monitor, driven by the monitor engine.
//
// Programs go down as S-records, over the monitor line after "il;s:x" and a short
// ENQ/ACK handshake, or over a second line (the board's parallel port) after "pl;s".
//
// Divisions: register names; the register dump; the download; the descriptions; open,
// close and registration.
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "remote/monitor.h"
#include "remote/serial.h"
#include "remote/srec.h"
#include "remote/test_hooks.h"
#include "zib/zib.h"

// ---- Register names -----------------------------------------------------------------

#define SH3_COMMON_0_22                                                               \
  "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12",   \
  "R13", "R14", "R15", "PC", "PR", "GBR", "VBR", "MACH", "MACL", "SR"
// The names are positional: SSR must land at index 41 and R7_BANK1 at 58, so an added or removed
// name shifts every later register.
#define SH3_COMMON_41_58                                                              \
  "SSR", "SPC", "R0_BANK0", "R1_BANK0", "R2_BANK0", "R3_BANK0", "R4_BANK0",           \
  "R5_BANK0", "R6_BANK0", "R7_BANK0", "R0_BANK1", "R1_BANK1", "R2_BANK1", "R3_BANK1", \
  "R4_BANK1", "R5_BANK1", "R6_BANK1", "R7_BANK1"

// The SH-3 monitor reaches neither the FPU registers (23-40) nor anything else.
static const char *const sh3_register_names[] = {
  SH3_COMMON_0_22,
  "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
  SH3_COMMON_41_58,
};
// Checks only the length, 23 + 18 + 18 = 59 entries; two swapped names would still compile.
static_assert(std::size(sh3_register_names) == REGISTER_COUNT);

// Differs from the SH-3 table only at 23-40, so numbers in dump_items mean the same register in
// both.
static const char *const sh3e_register_names[] = {
  SH3_COMMON_0_22,
  "FPUL", "FPSCR", "FR0", "FR1", "FR2", "FR3", "FR4", "FR5", "FR6", "FR7", "FR8", "FR9",
  "FR10", "FR11", "FR12", "FR13", "FR14", "FR15",
  SH3_COMMON_41_58,
};
static_assert(std::size(sh3e_register_names) == REGISTER_COUNT);

// ---- The register dump ----------------------------------------------------------------

// The registers one dump item names: "count" numbers from "first" (or the list).
struct dump_item {
  const char *name;
  // Unused slots are zero, which is also the number of R0, so count must say how many are real.
  int registers[8];
  int count;
};

// Numbers are indexes into the register name tables, for example 16 for PC and 41 for SSR. The
// banked registers have no entry here, so a dump never supplies them.
static const dump_item dump_items[] = {
  { "PC",    { 16 }, 1 },
  { "PR",    { 17 }, 1 },
  { "SR",    { 22 }, 1 },
  { "GBR",   { 18 }, 1 },
  { "VBR",   { 19 }, 1 },
  { "SSR",   { 41 }, 1 },
  { "SPC",   { 42 }, 1 },
  { "MACH",  { 20 }, 1 },
  { "MACL",  { 21 }, 1 },
  { "R0-7",  { 0, 1, 2, 3, 4, 5, 6, 7 }, 8 },
  { "R8-15", { 8, 9, 10, 11, 12, 13, 14, 15 }, 8 },
};

// Supplies the registers of one dump item "name" with its blank-separated "value"s;
// names it does not know are ignored.
static void sh3_supply_register_dump (const char *name, int name_length, const char *value,
                                      int value_length)
{
  // Both texts come with a length, so they are copied to keep the comparison and the searches
  // inside this item.
  std::string item(name, static_cast<size_t>(name_length));
  std::string values(value, static_cast<size_t>(value_length));
  for (const auto &entry : dump_items)
    {
      if (item != entry.name)
        continue;
      size_t at = 0;
      for (int i = 0; i < entry.count; ++i)
        {
          // Takes one value per pass. With "0000000A 0000000B", the first pass cuts 0-8 and leaves
          // "at" on the blank at 8; the second starts at 9, finds no further blank and takes the
          // rest. "at" is then npos, so another pass returns here, and registers without a value
          // are left alone.
          at = values.find_first_not_of(' ', at);
          if (at == std::string::npos)
            return;
          size_t end = values.find(' ', at);
          std::string one = values.substr(at, end == std::string::npos ? end : end - at);
          monitor_supply_register(entry.registers[i], one.c_str());
          at = end;
        }
      return;
    }
}

// ---- The download ---------------------------------------------------------------------

static serial_line *parallel_line;
// Nonzero only once parallel_line has been opened; it picks the download route and tells sh3_close
// whether there is a second line to release.
static int parallel_in_use;

static void sh3_download (serial_line *line, const char *file_name, int hash)
{
  if (parallel_in_use)
    {
      // The command still goes over the monitor line; only the records travel over the parallel
      // line.
      monitor_printf("pl;s\r");
      download_srecords(parallel_line, file_name, 0, 80, SREC_ALL_TYPES, hash, nullptr);
    }
  else
    {
      monitor_printf("il;s:x\r");
      // The board speaks first: its ENQ (octal 005) must arrive before the ACK (006) is sent, and
      // the records wait until it has answered "LO x".
      monitor_expect("\005", nullptr, 0);
      monitor_write("\006", 1);
      monitor_expect("LO x\r", nullptr, 0);
      download_srecords(line, file_name, 0, 80, SREC_ALL_TYPES, hash, nullptr);
      // A second ENQ follows the records and needs its own ACK before the prompt can be awaited.
      monitor_expect("\005", nullptr, 0);
      monitor_write("\006", 1);
    }
  monitor_expect_prompt(nullptr, 0);
}

// ---- The descriptions -----------------------------------------------------------------

static target_vector sh3_target_vector;
static target_vector sh3e_target_vector;

static const char *const sh3_init_commands[] = { "\003", nullptr };

static monitor_ops sh3_ops;
// Stays empty until sh3e_open fills it from sh3_ops.
static monitor_ops sh3e_ops;

static void fill_sh3_ops ()
{
  monitor_ops &o = sh3_ops;
  // Starts from an all-zero record, so every field not set below is null or zero.
  o = monitor_ops{};
  o.flags = MO_CLR_BREAK_USES_ADDR | MO_GETMEM_READ_SINGLE;
  o.init = sh3_init_commands;
  o.cont = "g\r";
  o.step = "s\r";
  o.stop = "\003";
  o.set_break = "b %x\r";
  // Takes the breakpoint's address, as MO_CLR_BREAK_USES_ADDR announces: a breakpoint at 0x1000 is
  // cleared with "b -1000".
  o.clr_break = "b -%x\r";
  o.clr_all_break = "b -\r";
  o.fill = "f %x @%x %x\r";
  o.setmem.cmdb = "m %x %x\r";
  o.setmem.cmdw = "m %x %x;w\r";
  o.setmem.cmdl = "m %x %x;l\r";
  o.getmem.cmdb = "m %x\r";
  o.getmem.cmdw = "m %x;w\r";
  o.getmem.cmdl = "m %x;l\r";
  o.getmem.resp_delim = "^ [0-9A-F]+ ";
  o.getmem.term = "? ";
  o.getmem.term_cmd = ".\r";
  o.setreg.cmd = ".%s %x\r";
  o.getreg.cmd = ".%s\r";
  o.getreg.resp_delim = "=";
  o.getreg.term = "? ";
  o.getreg.term_cmd = ".\r";
  o.dump_registers = "r\r";
  // The first group is the item's name and the second its whole run of blank-separated hex values,
  // the two texts sh3_supply_register_dump takes: "PC=00001000" gives "PC" and "00001000".
  o.register_pattern = "\\(\\w+\\)=\\([0-9a-fA-F]+\\( +[0-9a-fA-F]+\\b\\)*\\)";
  o.supply_register = sh3_supply_register_dump;
  o.load_routine = sh3_download;
  o.prompt = "\n:";
  o.line_term = "\r";
  o.cmd_end = ".\r";
  o.target = &sh3_target_vector;
  o.stopbits = 1;
  o.regnames = sh3_register_names;
  o.magic = MONITOR_OPS_MAGIC;
}

// Hands out the live record, not a copy, so changes made through it also reach sh3e_ops at the
// next sh3e_open.
monitor_ops *sh3_monitor_test_ops () { return &sh3_ops; }

// ---- Open, close and registration -----------------------------------------------------

// The SH-3 machine of the SH architecture, as "set architecture" would choose it.
static void select_sh3_machine ()
{
  const zib_arch_record *record = zib_find_arch_record(ZIB_ARCH_SH, ZIB_MACH_SH3);
  if (!record)
    report_fatal("hardwired architecture/machine not reconized");
  // A refusal by the hook only prints a message: the architecture stays as it was and the target
  // stays open.
  if (on_architecture_check && !on_architecture_check(record))
    {
      raw_printf("Target does not support `%s' architecture.\n", record->printable_name);
      return;
    }
  target_architecture_auto = 0;
  target_architecture = record;
}

// Splits "args" at the first blank: "/dev/ttya /dev/lp0" gives the monitor line "/dev/ttya" and
// the parallel port "/dev/lp0". Without a second name, downloads use the monitor line. Everything
// after the separating blanks belongs to the second name.
static void sh3_open_with (const char *args, monitor_ops *ops, int from_tty)
{
  std::string text = args ? args : "";
  size_t blank = text.find(' ');
  std::string serial_device = text.substr(0, blank);
  std::string parallel_device;
  if (blank != std::string::npos)
    {
      size_t start = text.find_first_not_of(" \t", blank);
      if (start != std::string::npos)
        parallel_device = text.substr(start);
    }
  monitor_target_open(serial_device.empty() ? nullptr : serial_device.c_str(), ops, from_tty);
  if (!parallel_device.empty())
    {
      parallel_line = serial_line_open(parallel_device.c_str());
      if (!parallel_line)
        report_system_error("Unable to open parallel port.");
      // Set only after the open succeeded, since report_system_error does not return; sh3_close
      // therefore never gets a null line from a failed first open.
      parallel_in_use = 1;
    }
  select_sh3_machine();
}

static void sh3_open (const char *args, int from_tty)
{
  sh3_open_with(args, &sh3_ops, from_tty);
}

static void sh3e_open (const char *args, int from_tty)
{
  // Copied afresh at each open, so sh3_ops must already be filled. The target and the register
  // names are replaced afterwards, because the copy would overwrite them.
  sh3e_ops = sh3_ops;
  sh3e_ops.target = &sh3e_target_vector;
  sh3e_ops.regnames = sh3e_register_names;
  sh3_open_with(args, &sh3e_ops, from_tty);
}

// Serves both targets. Clearing the pointer and the flag makes a repeated close skip the parallel
// line and sends the next download over the monitor line.
static void sh3_close (int quitting)
{
  monitor_close(quitting);
  if (parallel_in_use)
    {
      serial_line_close(parallel_line, 1);
      parallel_line = nullptr;
      parallel_in_use = 0;
    }
}

// Makes "vector" a monitor target named "name" with its own open.
static void make_monitor_vector (target_vector *vector, const char *name, const char *long_name,
                                 const char *doc, void (*open) (const char *, int))
{
  // The copy must come first, as it would wipe out the fields set below; registration comes last,
  // when the vector is complete.
  monitor_copy_base_vector(vector);
  vector->short_name = name;
  vector->long_name = long_name;
  vector->doc = doc;
  vector->target_open = open;
  vector->target_close = sh3_close;
  register_target_vector(vector);
}

void init_sh3_monitor_module ()
{
  fill_sh3_ops();
  make_monitor_vector(&sh3_target_vector, "sh3", "Hitachi SH-3 rom monitor",
                      "Debug on a Hitachi eval board running the SH-3 rom monitor.\n"
                      "Specify the serial device it is connected to (e.g. /dev/ttya).",
                      sh3_open);
  make_monitor_vector(&sh3e_target_vector, "sh3e", "Hitachi SH-3E rom monitor",
                      "Debug on a Hitachi eval board running the SH-3E rom monitor.\n"
                      "Specify the serial device it is connected to (e.g. /dev/ttya).",
                      sh3e_open);
}
