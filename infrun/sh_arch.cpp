// infrun/sh_arch.cpp: what the debugger knows of the SH calling convention.
//
// Divisions: prologue patterns; skipping and analysing prologues; filling and walking
// frames; popping a frame; calls into the program; register names per machine;
// breakpoints in memory; instruction printing; "regs"; the module initialiser.
#include "infrun/frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "disasm/disasm.h"
#include "infrun/breakpoint.h"
#include "infrun/infrun_internal.h"
#include "lang/lang.h"
#include "sim/sh_registers.h"
#include "support/memory.h"
#include "symtab/types.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "zib/zib.h"

// ---- Prologue patterns --------------------------------------------------------------

// The instructions a prologue is made of (ORDER PROLOGUE).
enum prologue_kind {
  PROLOGUE_NONE,
  PROLOGUE_PUSH_PR,             // sts.l pr,@-r15
  PROLOGUE_PUSH_REGISTER,       // mov.l rm,@-r15
  PROLOGUE_SET_FP,              // mov r15,r14
  PROLOGUE_ADJUST_SP,           // add #imm,r15
  PROLOGUE_LOAD_R3,             // taken as r3 := sign-extended low byte
  PROLOGUE_DOUBLE_R3,           // shll r3
  PROLOGUE_SUBTRACT_R3,         // add r3,r15
  PROLOGUE_PUSH_FLOAT,          // fmov.s frm,@-rn
};

namespace {
struct prologue_pattern {
  uint16_t mask;
  uint16_t value;
  prologue_kind kind;
};
}  // namespace

static const prologue_pattern prologue_patterns[] = {
  {0xffff, 0x4f22, PROLOGUE_PUSH_PR},
  {0xff0f, 0x2f06, PROLOGUE_PUSH_REGISTER},
  {0xffff, 0x6ef3, PROLOGUE_SET_FP},
  {0xff00, 0x7f00, PROLOGUE_ADJUST_SP},
  {0xff00, 0x1a00, PROLOGUE_LOAD_R3},
  {0xffff, 0x4300, PROLOGUE_DOUBLE_R3},
  {0xffff, 0x3f3c, PROLOGUE_SUBTRACT_R3},
  {0xf00f, 0xf00b, PROLOGUE_PUSH_FLOAT},
};

constexpr target_address PROLOGUE_ANALYSIS_LIMIT = 40;       // bytes from the start
constexpr uint32_t FPSCR_SZ = 1u << 20;

static prologue_kind classify_prologue_insn (uint16_t insn)
{
  for (const prologue_pattern &pattern : prologue_patterns)
    if ((insn & pattern.mask) == pattern.value)
      return pattern.kind;
  return PROLOGUE_NONE;
}

// The instruction at "pc" as the program has it (an inserted breakpoint's shadow, not
// the trap), or false when it cannot be read (a prologue ends there).
static bool read_insn (target_address pc, uint16_t *insn)
{
  uint8_t bytes[2];
  if (read_memory_hiding_breakpoints(pc, bytes, 2) != 0)
    return false;
  *insn = static_cast<uint16_t>(extract_target_unsigned(bytes, 2));
  return true;
}

// The instructions of a scan, read ahead from its first address in one memory read (a
// scan runs after every single step).  An instruction outside what was read, or all of
// them when the one read fails (near the end of memory), is read by itself.
namespace {
struct insn_window {
  target_address base = 0;
  target_address length = 0;            // bytes read at base
  uint8_t bytes[PROLOGUE_ANALYSIS_LIMIT];

  insn_window (target_address from, target_address wanted)
    : base(from)
  {
    wanted = std::min<target_address>(wanted, sizeof bytes) & ~target_address(1);
    if (wanted && read_memory_hiding_breakpoints(from, bytes, static_cast<int>(wanted)) == 0)
      length = wanted;
  }

  bool insn (target_address pc, uint16_t *value) const
  {
    if (pc >= base && pc - base + 2 <= length)
      {
        *value = static_cast<uint16_t>(extract_target_unsigned(bytes + (pc - base), 2));
        return true;
      }
    return read_insn(pc, value);
  }
};
}  // namespace

// ---- Skipping and analysing prologues -----------------------------------------------

target_address sh_scan_past_prologue (target_address pc)
{
  insn_window window(pc, PROLOGUE_ANALYSIS_LIMIT);
  uint16_t insn;
  while (window.insn(pc, &insn) && classify_prologue_insn(insn) != PROLOGUE_NONE)
    pc += 2;
  return pc;
}

// What a run of prologue instructions did, counted from the function's start.
namespace {
struct prologue_scan {
  long position[PR_REGNUM + 1];         // depth at which each register was pushed, -1 not
                                        // (only r0-r15 and pr are pushed)
  long depth;                           // bytes the pushes and adds took from the entry sp
  long fp_depth;                        // the depth when mov r15,r14 ran, -1 before
  bool saves_pr;                        // sts.l pr,@-r15 ran
  target_address end;                   // where the scan stopped: its limit, or the first
                                        // instruction that is no prologue's (or unread)
};
}  // namespace

// ---- One frame's analysis, kept while the frame is made -----------------------------

// Making a frame asks the same questions more than once: the innermost frame's address
// and then its saves come from the same prologue (scanned to the pc and whole) and the
// same epilogue, and a caller's address and saves from its own.  Memory and registers do
// not change while a frame is made, so inside a `sh_frame_analysis_scope` each scan is
// made once and its result kept; when the outermost scope ends nothing is kept.
namespace {
struct kept_prologue {
  target_address start;
  target_address limit;                 // the scan's end: min(stop, start + 40)
  prologue_scan result;
};

struct kept_epilogue {
  target_address pc;
  bool found;
  target_address saves[PR_REGNUM + 1];  // only r0-r15 and pr are popped
  target_address entry_sp;
};

struct analysis_memo {
  int depth = 0;                        // scopes open
  int prologue_count = 0;               // entries of "prologues" in use
  int next_prologue = 0;                // the entry replaced when all are in use
  kept_prologue prologues[4];
  bool have_epilogue = false;
  kept_epilogue epilogue;
};
}  // namespace

static analysis_memo memo;

sh_frame_analysis_scope::sh_frame_analysis_scope ()
{
  memo.depth++;
}

sh_frame_analysis_scope::~sh_frame_analysis_scope ()
{
  if (--memo.depth > 0)
    return;
  memo.prologue_count = 0;
  memo.next_prologue = 0;
  memo.have_epilogue = false;
}

// A kept scan from "start" answers for "limit" when it had the same limit, or when it
// stopped before its own limit and before this one: a scan to "limit" meets the same
// instructions and stops at the same one.
static const prologue_scan *kept_prologue_scan (target_address start, target_address limit)
{
  for (int i = 0; i < memo.prologue_count; i++)
    {
      const kept_prologue &kept = memo.prologues[i];
      if (kept.start != start)
        continue;
      if (kept.limit == limit || (kept.result.end < kept.limit && kept.result.end < limit))
        return &kept.result;
    }
  return nullptr;
}

static void keep_prologue_scan (target_address start, target_address limit,
                                const prologue_scan &result)
{
  constexpr int size = static_cast<int>(std::size(memo.prologues));
  int slot = memo.prologue_count;
  if (slot == size)
    {
      slot = memo.next_prologue;
      memo.next_prologue = (slot + 1) % size;
    }
  else
    memo.prologue_count++;
  memo.prologues[slot] = {start, limit, result};
}

// ---- Skipping and analysing prologues, continued ------------------------------------

static void read_prologue (target_address start, target_address limit, prologue_scan *scan);

// Applies the prologue instructions from "start" that lie below "stop" (and below
// start + 40), ending at the first other instruction.  A "stop" at the frame's own pc
// counts only what has run: inside a prologue the saves still to come are not made.
static void scan_prologue (target_address start, target_address stop, prologue_scan *scan)
{
  target_address limit = std::min(stop, start + PROLOGUE_ANALYSIS_LIMIT);
  if (memo.depth > 0 && start != 0)
    {
      if (const prologue_scan *kept = kept_prologue_scan(start, limit))
        {
          *scan = *kept;
          return;
        }
      read_prologue(start, limit, scan);
      keep_prologue_scan(start, limit, *scan);
      return;
    }
  read_prologue(start, limit, scan);
}

// The scan itself, up to "limit".
static void read_prologue (target_address start, target_address limit, prologue_scan *scan)
{
  for (long &p : scan->position)
    p = -1;
  scan->depth = 0;
  scan->fp_depth = -1;
  scan->saves_pr = false;
  scan->end = start;
  if (start == 0)
    return;                     // no function known: nothing to read
  long r3 = 0;
  insn_window window(start, limit > start ? limit - start : 0);
  uint16_t insn;
  target_address pc = start;
  for (; pc < limit && window.insn(pc, &insn); pc += 2)
    {
      prologue_kind kind = classify_prologue_insn(insn);
      if (kind == PROLOGUE_NONE)
        break;
      switch (kind)
        {
        case PROLOGUE_PUSH_PR:
          scan->position[PR_REGNUM] = scan->depth;
          scan->saves_pr = true;
          scan->depth += 4;
          break;
        case PROLOGUE_PUSH_REGISTER:
          scan->position[(insn >> 4) & 0xf] = scan->depth;
          scan->depth += 4;
          break;
        case PROLOGUE_SET_FP:
          scan->fp_depth = scan->depth;
          break;
        case PROLOGUE_ADJUST_SP:
          scan->depth -= static_cast<int8_t>(insn & 0xff);
          break;
        case PROLOGUE_LOAD_R3:
          r3 = static_cast<int8_t>(insn & 0xff);
          break;
        case PROLOGUE_DOUBLE_R3:
          r3 *= 2;
          break;
        case PROLOGUE_SUBTRACT_R3:
          scan->depth -= r3;
          break;
        case PROLOGUE_PUSH_FLOAT:
          scan->depth += (read_register_value(SH_REG_FPSCR) & FPSCR_SZ) ? 8 : 4;
          break;
        case PROLOGUE_NONE:
          break;
        }
    }
  scan->end = pc;
}

// The distance from a frame's address down from its entry sp: the depth at which the
// whole prologue sets the frame pointer, or for a function that never sets it the depth
// all its pushes and adds reach.  The frame address is then the same at every pc of the
// function, in its prologue and epilogue too (a watchpoint's frame is found again).
static long frame_base_depth (target_address start)
{
  prologue_scan whole;
  scan_prologue(start, start + PROLOGUE_ANALYSIS_LIMIT, &whole);
  return whole.fp_depth >= 0 ? whole.fp_depth : whole.depth;
}

static target_address address_below (target_address entry_sp, long depth)
{
  return static_cast<uint32_t>(entry_sp - depth);
}

// The frame address of a frame at "pc" whose stack pointer is "sp" and frame pointer
// "fp" (the values in that frame): fp once the prologue set it, else the entry sp (sp
// plus what has been pushed) less the base depth.  In a function that is not known, fp.
static target_address frame_address_at (target_address pc, target_address sp, target_address fp)
{
  target_address start = function_start_at_pc(pc);
  if (!start)
    return fp;                  // code nobody knows: taken to keep a frame pointer
  prologue_scan done;
  scan_prologue(start, pc, &done);
  if (done.fp_depth >= 0)
    return fp;
  return address_below(static_cast<uint32_t>(sp + done.depth), frame_base_depth(start));
}

// An epilogue from "pc" on, run in the mind from the live sp and r14: the moves of the
// frame pointer (add #imm,r14; mov r14,r15), the pops (mov.l @r15+,rn; lds.l @r15+,pr)
// and adds to r15 up to the rts.  Answers whether "pc" lies in one, with the save
// address of each register still to be popped (0: none) and in *entry_sp the sp at the
// rts, which is the sp the function was entered with.
static const int EPILOGUE_LIMIT = 12;            // instructions looked at

static bool read_epilogue (target_address pc, target_address saves[REGISTER_COUNT],
                           target_address *entry_sp);

static bool scan_epilogue (target_address pc, target_address saves[REGISTER_COUNT],
                           target_address *entry_sp)
{
  if (memo.depth == 0)
    return read_epilogue(pc, saves, entry_sp);
  kept_epilogue &kept = memo.epilogue;
  if (memo.have_epilogue && kept.pc == pc)
    {
      std::memset(saves, 0, sizeof(target_address) * REGISTER_COUNT);
      std::memcpy(saves, kept.saves, sizeof kept.saves);
    }
  else
    {
      kept.pc = pc;
      kept.entry_sp = 0;
      kept.found = read_epilogue(pc, saves, &kept.entry_sp);
      std::memcpy(kept.saves, saves, sizeof kept.saves);
      memo.have_epilogue = true;
    }
  if (kept.found)
    *entry_sp = kept.entry_sp;
  return kept.found;
}

// The scan itself, from the live registers.
static bool read_epilogue (target_address pc, target_address saves[REGISTER_COUNT],
                           target_address *entry_sp)
{
  std::memset(saves, 0, sizeof(target_address) * REGISTER_COUNT);
  uint32_t sp = static_cast<uint32_t>(read_sp_register());
  uint32_t fp = static_cast<uint32_t>(read_fp_register());
  bool fp_known = true;         // false once r14 has been popped
  insn_window window(pc, 2 * EPILOGUE_LIMIT);
  uint16_t insn;
  for (int i = 0; i < EPILOGUE_LIMIT && window.insn(pc, &insn); i++, pc += 2)
    {
      if (insn == 0x000b)                                     // rts
        {
          *entry_sp = sp;
          return true;
        }
      if ((insn & 0xff00) == 0x7e00)                          // add #imm,r14
        fp += static_cast<int8_t>(insn & 0xff);
      else if (insn == 0x6fe3 && fp_known)                    // mov r14,r15
        sp = fp;
      else if ((insn & 0xf0ff) == 0x60f6 && (insn & 0x0f00) != 0x0f00)  // mov.l @r15+,rn
        {
          int regno = (insn >> 8) & 0xf;
          saves[regno] = sp;
          sp += 4;
          if (regno == FP_REGNUM)
            fp_known = false;
        }
      else if (insn == 0x4f26)                                // lds.l @r15+,pr
        {
          saves[PR_REGNUM] = sp;
          sp += 4;
        }
      else if ((insn & 0xff00) == 0x7f00)                     // add #imm,r15
        sp += static_cast<int8_t>(insn & 0xff);
      else
        return false;
    }
  return false;
}

// The innermost frame inside its function's epilogue: the frame is known from the live
// registers there (r14 may have been moved or restored already), with the saves not yet
// popped in "table"; false when "frame" is not the innermost frame in an epilogue.
static bool innermost_epilogue (frame_record *frame, target_address table[REGISTER_COUNT],
                                target_address *frame_address)
{
  if (frame->newer)
    return false;
  target_address start = function_start_at_pc(frame->pc);
  if (!start || frame->pc == start)
    return false;
  target_address entry_sp = 0;
  if (!scan_epilogue(frame->pc, table, &entry_sp))
    return false;
  table[SP_REGNUM] = entry_sp;
  *frame_address = address_below(entry_sp, frame_base_depth(start));
  return true;
}

// The analysis behind sh_analyse_frame: the saves that have been made by the frame's pc,
// the caller's sp (its entry sp) in the sp entry; the leaf flag and frame offset.
static void analyse_prologue (frame_record *frame, target_address table[REGISTER_COUNT])
{
  std::memset(table, 0, sizeof(target_address) * REGISTER_COUNT);
  frame->leaf = 1;
  frame->frame_offset = 0;
  const uint8_t *snapshot = call_dummy_snapshot_at(frame->pc, frame->frame_address);
  if (snapshot)
    {
      // A dummy saved every register in its snapshot, which is where they are found (see
      // sh_caller_register_value); the table has only what is true of the dummy's frame:
      // the stack pointer of the frame it interrupted.
      table[SP_REGNUM] = call_dummy_saved_register(frame->pc, frame->frame_address, SP_REGNUM);
      frame->leaf = 0;
      return;
    }
  target_address epilogue_address;
  if (innermost_epilogue(frame, table, &epilogue_address))
    {
      frame->leaf = table[PR_REGNUM] == 0;
      frame->frame_offset = table[FP_REGNUM] ? long(table[FP_REGNUM] - frame->frame_address) : 0;
      return;
    }

  target_address start = function_start_at_pc(frame->pc);
  prologue_scan done;
  scan_prologue(start, frame->pc, &done);
  target_address entry_sp = static_cast<uint32_t>(frame->frame_address + frame_base_depth(start));
  if (done.end > start)           // else no prologue instruction ran: nothing was pushed
    for (int regno = 0; regno <= PR_REGNUM; regno++)
      if (done.position[regno] >= 0)
        table[regno] = address_below(entry_sp, done.position[regno] + 4);
  table[SP_REGNUM] = entry_sp;
  frame->leaf = !done.saves_pr;
  if (done.position[FP_REGNUM] >= 0)
    frame->frame_offset = long(table[FP_REGNUM] - frame->frame_address);
}

void sh_analyse_frame (frame_record *frame, target_address table[REGISTER_COUNT])
{
  analyse_prologue(frame, table);
}

target_address sh_innermost_frame_address (target_address pc)
{
  // Back in the call dummy, the frame is found by the frame pointer the call kept.
  if (pc == call_dummy_address())
    return read_fp_register();
  frame_record probe = {};
  probe.pc = pc;
  target_address table[REGISTER_COUNT], address;
  if (innermost_epilogue(&probe, table, &address))
    return address;
  return frame_address_at(pc, read_sp_register(), read_fp_register());
}

// ---- Filling and walking frames -----------------------------------------------------

// The return address saved at "address".  A live program's stack can be read, and an
// address that cannot be is the memory error; a trace frame holds only what its
// tracepoint collected, so there an address not collected answers 0 (no caller known)
// and the frame itself stays usable.
static target_address saved_return_pc (target_address address)
{
  if (!trace_frame_selected())
    return static_cast<uint32_t>(read_target_signed(address, 4));
  uint8_t bytes[4];
  if (read_target_memory(address, bytes, 4) != 0)
    return 0;
  return static_cast<uint32_t>(extract_target_signed(bytes, 4));
}

void sh_fill_frame_extra (int, frame_record *frame)
{
  if (frame->newer)
    frame->pc = frame->newer->return_pc;
  if (is_call_dummy_frame(frame->pc, frame->frame_address))
    {
      frame->frame_address = call_dummy_saved_register(frame->pc, frame->frame_address, SP_REGNUM);
      frame->return_pc = call_dummy_saved_register(frame->pc, frame->frame_address, PC_REGNUM);
      frame->frame_offset = -4;
      frame->leaf = 0;
      return;
    }
  target_address table[REGISTER_COUNT];
  sh_analyse_frame(frame, table);
  // sh_caller_register_value(frame, PR_REGNUM) without analysing this frame again: pr
  // saved by this frame, else where the newer frames (or the registers) have it.
  if (table[PR_REGNUM])
    frame->return_pc = saved_return_pc(table[PR_REGNUM]);
  else
    frame->return_pc = sh_caller_register_value(frame->newer, PR_REGNUM);
}

target_address sh_caller_frame_address (frame_record *frame)
{
  target_address caller_pc = frame->return_pc;
  target_address table[REGISTER_COUNT];
  sh_analyse_frame(frame, table);
  target_address caller_sp = table[SP_REGNUM];
  target_address caller_fp = sh_caller_register_value(frame, FP_REGNUM);
  if (frame_is_call_dummy(frame))
    return frame_address_at(caller_pc, caller_sp, caller_fp);
  // Entry code has no caller of interest; of code nobody knows, nothing can be read.
  if (pc_in_entry_file(frame->pc) || !function_start_at_pc(frame->pc))
    return 0;
  // A function called from the debugger returns into the dummy, found by the frame
  // pointer the call kept.
  if (caller_pc == call_dummy_address())
    return caller_fp;
  return frame_address_at(caller_pc, caller_sp, caller_fp);
}
target_address sh_caller_register_value (frame_record *frame, int regno)
{
  for (; frame; frame = frame->newer)
    {
      const uint8_t *snapshot = call_dummy_snapshot_at(frame->pc, frame->frame_address);
      if (snapshot)
        return extract_target_address(snapshot + REGISTER_SIZE * regno, REGISTER_SIZE);
      target_address table[REGISTER_COUNT];
      sh_analyse_frame(frame, table);
      if (table[regno])
        return static_cast<uint32_t>(read_target_signed(table[regno], 4));
    }
  return read_register_value(regno);
}

void sh_locate_saved_register (uint8_t *buffer, int *optimized_out, target_address *address,
                               frame_record *frame, int regno, register_lval *lval)
{
  locate_saved_register(buffer, optimized_out, address, frame, regno, lval);
}

// ---- Popping a frame ----------------------------------------------------------------

void sh_pop_innermost_frame ()
{
  frame_record *frame = innermost_frame();
  if (frame_is_call_dummy(frame))
    {
      pop_call_dummy_frame();
      flush_frame_cache();
      return;
    }
  target_address table[REGISTER_COUNT];
  analyse_prologue(frame, table);
  target_address return_pc = frame->return_pc;
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    {
      // The sp entry is a value, not a place: the caller's sp, set below.
      if (!table[regno] || regno == SP_REGNUM)
        continue;
      write_register_value(regno, static_cast<uint32_t>(read_target_unsigned(table[regno], 4)));
    }
  write_pc_register(return_pc);
  // The popped frame's sp is the one it was entered with, whether or not it set a frame
  // pointer (and however far its prologue had gone).
  write_sp_register(table[SP_REGNUM]);
  flush_frame_cache();
}

// ---- Calls into the program ---------------------------------------------------------

static int rounded_to_words (int length) { return (length + 3) & ~3; }

target_address sh_place_call_arguments (int count, const call_argument *arguments,
                                        target_address sp, int struct_return,
                                        target_address struct_address)
{
  sp &= ~target_address(3);
  if (struct_return)
    write_register_value(2, static_cast<uint32_t>(struct_address));
  for (int i = 0; i < count; i++)
    sp -= rounded_to_words(arguments[i].length);

  int next_register = 4;
  target_address stack_offset = 0;
  for (int i = 0; i < count; i++)
    {
      int length = arguments[i].length;
      int padded = rounded_to_words(length);
      uint8_t words[64];
      uint8_t *image = padded <= static_cast<int>(sizeof words)
                         ? words
                         : static_cast<uint8_t *>(checked_alloc(padded));
      std::memset(image, 0, padded);
      if (length <= 3)
        std::memcpy(image + 4 - length, arguments[i].bytes, length);
      else
        std::memcpy(image, arguments[i].bytes, length);
      bool to_stack = length > 4 && length % 4 != 0;
      for (int offset = 0; offset < padded; offset += 4)
        {
          if (next_register > 7 || to_stack)
            {
              write_memory_or_error(sp + stack_offset, image + offset, 4);
              stack_offset += 4;
            }
          if (next_register <= 7)
            {
              write_register_value(next_register,
                                   static_cast<uint32_t>(extract_target_unsigned(image + offset, 4)));
              next_register++;
            }
        }
      if (image != words)
        std::free(image);
    }
  return sp;
}

target_address sh_place_call_arguments (int count, value_object **values, target_address sp,
                                        int struct_return, target_address struct_address)
{
  std::vector<call_argument> arguments(count);
  for (int i = 0; i < count; i++)
    arguments[i] = {value_contents(values[i]), value_length(values[i])};
  return sh_place_call_arguments(count, arguments.data(), sp, struct_return, struct_address);
}

target_address sh_point_return_to_dummy (target_address, target_address sp)
{
  write_register_value(PR_REGNUM, static_cast<uint32_t>(call_dummy_address()));
  return sp;
}

void sh_copy_return_value (int length, const uint8_t *registers, uint8_t *buffer)
{
  if (length > 8)
    report_error("bad size for return value");
  int end = length <= 4 ? REGISTER_SIZE : 2 * REGISTER_SIZE;
  std::memcpy(buffer, registers + end - length, length);
}

void sh_copy_return_value (type_node *type, const uint8_t *registers, uint8_t *buffer)
{
  sh_copy_return_value(type_resolve(type)->length, registers, buffer);
}

// ---- Register names per machine -----------------------------------------------------

// Which registers a machine has beyond r0-r15, pc, pr, gbr, vbr, mach, macl and sr.
namespace {
struct machine_registers {
  uint32_t machine;
  bool has_fpu;                 // fpul, fpscr, fr0-fr15
  bool has_sh3;                 // ssr, spc and the banked registers
};
}  // namespace

static const machine_registers machine_register_sets[] = {
  {0, false, false},
  {ZIB_MACH_SH3, false, true},
  {ZIB_MACH_SH3E, true, true},
  {ZIB_MACH_SH4, true, true},
};

int sh_select_register_names (const zib_arch_record *record)
{
  if (record->arch != ZIB_ARCH_SH)
    return 0;
  const machine_registers *set = nullptr;
  for (const machine_registers &candidate : machine_register_sets)
    if (candidate.machine == record->machine)
      set = &candidate;
  // An SH machine without a register set is refused, not fatal: the debugger goes on
  // with the names it had.
  if (!set)
    report_error("Architecture `%s' unreconized", record->printable_name);
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    {
      bool fpu = regno == SH_REG_FPUL || regno == SH_REG_FPSCR
                 || (regno >= SH_REG_FR0 && regno <= SH_REG_FR15);
      bool sh3 = regno >= SH_REG_SSR;
      bool present = fpu ? set->has_fpu : sh3 ? set->has_sh3 : true;
      register_names[regno] = present ? all_register_names[regno] : "";
    }
  return 1;
}

// ---- Breakpoints in memory ----------------------------------------------------------

static const uint8_t sh_breakpoint_insn[2] = {0xc3, 0xc3};   // trapa #0xc3, either order

const uint8_t *breakpoint_instruction_bytes (target_address, int *length)
{
  *length = sizeof sh_breakpoint_insn;
  return sh_breakpoint_insn;
}

int insert_breakpoint_in_memory (target_address address, uint8_t *shadow)
{
  int length;
  const uint8_t *insn = breakpoint_instruction_bytes(address, &length);
  int error = read_target_memory(address, shadow, length);
  if (error == 0)
    error = write_target_memory(address, insn, length);
  return error;
}

int remove_breakpoint_from_memory (target_address address, uint8_t *shadow)
{
  return write_target_memory(address, shadow, sizeof sh_breakpoint_insn);
}

// ---- Instruction printing -----------------------------------------------------------

int (*instruction_printer) (target_address address, disassembly_context *context) = nullptr;

int sh_choose_disassembler (target_address address, disassembly_context *context)
{
  auto at = static_cast<uint32_t>(address);
  if (target_byte_order == 4321)
    return sh_disassemble_big(at, context);
  return sh_disassemble_little(at, context);
}

int disassembler_read_memory (uint32_t address, uint8_t *buffer, uint32_t length,
                              disassembly_context *)
{
  return read_target_memory(address, buffer, static_cast<int>(length));
}

void disassembler_memory_error (int status, uint32_t address, disassembly_context *)
{
  report_memory_error(status, address);
}

void disassembler_print_address (uint32_t address, disassembly_context *context)
{
  context->print_function(context->stream, "0x%x", address);
}

// ---- "regs" -------------------------------------------------------------------------

static uint32_t shown_machine ()
{
  if (!target_architecture || target_architecture->arch != ZIB_ARCH_SH)
    return 0;
  return target_architecture->machine == ZIB_MACH_SH4 ? ZIB_MACH_SH3 : target_architecture->machine;
}

static void print_register_row (const char *label, const uint32_t *values)
{
  paged_printf("%s", label);
  for (int i = 0; i < 8; i++)
    paged_printf(" %08x", values[i]);
  paged_printf("\n");
}

// Registers are read in number order first, so the target sees its fetches in an order
// that does not depend on how the compiler evaluates arguments.
static void cmd_regs (const char *, int)
{
  if (!active_target.has_registers)
    report_error("The program has no registers now.");
  uint32_t value[REGISTER_COUNT];
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    value[regno] = register_names[regno][0] ? read_register_value(regno) : 0;
  uint32_t machine = shown_machine();
  paged_printf("PC=%08x SR=%08x PR=%08x MACH=%08x MACHL=%08x\n", value[SH_REG_PC],
               value[SH_REG_SR], value[SH_REG_PR], value[SH_REG_MACH], value[SH_REG_MACL]);
  paged_printf("GBR=%08x VBR=%08x", value[SH_REG_GBR], value[SH_REG_VBR]);
  if (machine == ZIB_MACH_SH3 || machine == ZIB_MACH_SH3E)
    paged_printf(" SSR=%08x SPC=%08x", value[SH_REG_SSR], value[SH_REG_SPC]);
  if (machine == ZIB_MACH_SH3E)
    paged_printf(" FPUL=%08x FPSCR=%08x", value[SH_REG_FPUL], value[SH_REG_FPSCR]);
  paged_printf("\n");
  print_register_row("R0-R7 ", value);
  print_register_row("R8-R15", value + 8);
  if (machine == ZIB_MACH_SH3E)
    {
      print_register_row("FP0-FP7 ", value + SH_REG_FR0);
      print_register_row("FP8-FP15", value + SH_REG_FR0 + 8);
    }
}

// ---- The module initialiser ---------------------------------------------------------

void init_sh_arch_module ()
{
  instruction_printer = sh_choose_disassembler;
  on_architecture_check = sh_select_register_names;
  register_top_command("regs", class_data, cmd_regs, "Print all registers");
}
