// infrun/frame.cpp: the frame chain and its cache, blocks and functions at a pc, call
// dummies.
//
// Divisions: state; the selected frame; making and walking frames; the cache; entry
// file and chain validity; blocks at a pc; functions at a pc; call dummies; the module initialiser.
#include "infrun/frame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "infrun/infrun_internal.h"
#include "support/arena.h"
#include "support/memory.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "core/errors.h"
#include "core/output.h"

// ---- State --------------------------------------------------------------------------

frame_record *selected_frame = nullptr;
int selected_frame_level = -1;

static arena frame_arena;
static bool frame_arena_begun = false;
static void *frame_arena_first = nullptr;       // the first record since the last flush
static frame_record *innermost = nullptr;
static int trace_frame_is_selected = 0;       // set_trace_frame_selected

namespace {
struct call_dummy_record {
  call_dummy_record *next;              // the older record
  target_address pc;                    // pc at the push
  target_address frame_address;         // innermost frame address at the push
  target_address sp;                    // stack pointer at the push
  uint8_t registers[REGISTER_BYTES];
};

struct function_cache_record {
  bool valid;
  target_address start;
  target_address end;
  const char *name;
  zib_section *section;
};

// What an objfile's function lookups depend on: its symtabs (a partial symtab read in
// adds one at the head) and its minimal symbols.
struct objfile_mark {
  const objfile *file;
  const symtab *symtabs;
  const msymbol *msymbols;
  int msymbol_count;
};

// function_start_at_pc's last answer, kept while nothing it was made from changes: the
// objfiles (up to four), the function cache (its fills are counted) and overlays off.
struct start_memo_record {
  bool valid;
  target_address pc;
  target_address start;
  unsigned cache_fills;
  int objfile_count;
  objfile_mark objfiles[4];
};
}  // namespace

static call_dummy_record *call_dummies = nullptr;     // newest first
static function_cache_record function_cache = {};
static unsigned function_cache_fills = 0;             // changes of function_cache
static start_memo_record start_memo = {};

static const char *const signal_trampoline_name = "_sigtramp";

// ---- The selected frame -------------------------------------------------------------

void select_frame (frame_record *frame, int level)
{
  selected_frame = frame;
  selected_frame_level = level;
}

// ---- Making and walking frames ------------------------------------------------------

static void begin_frame_arena ()
{
  if (!frame_arena_begun)
    {
      arena_begin_checked(&frame_arena);
      frame_arena_begun = true;
    }
}

static frame_record *new_frame_record ()
{
  begin_frame_arena();
  auto *frame = static_cast<frame_record *>(arena_alloc(&frame_arena, sizeof(frame_record)));
  std::memset(frame, 0, sizeof *frame);
  if (!frame_arena_first)
    frame_arena_first = frame;
  return frame;
}

static int pc_in_signal_trampoline (target_address pc)
{
  const char *name = nullptr;
  pc_function_bounds(pc, &name, nullptr, nullptr);
  return name && std::strcmp(name, signal_trampoline_name) == 0;
}

frame_record *make_frame_record (target_address frame_address, target_address pc)
{
  frame_record *frame = new_frame_record();
  frame->frame_address = frame_address;
  frame->pc = pc;
  frame->signal_trampoline = pc_in_signal_trampoline(pc);
  sh_fill_frame_extra(0, frame);
  return frame;
}

void set_trace_frame_selected (int on) { trace_frame_is_selected = on; }
int trace_frame_selected () { return trace_frame_is_selected; }

int target_has_stack ()
{
  return active_target.has_stack && (!active_target.has_execution || program_pid != 0);
}

frame_record *innermost_frame ()
{
  if (innermost)
    return innermost;
  if (!target_has_stack())
    report_error("No stack.");
  target_address pc = read_pc_register();
  sh_frame_analysis_scope scope;        // the address and the saves share their scans
  innermost = make_frame_record(sh_innermost_frame_address(pc), pc);
  return innermost;
}

void set_innermost_frame (frame_record *frame)
{
  innermost = frame;
}

static frame_record *caller_frame_walk (frame_record *frame)
{
  if (!frame)
    return innermost_frame();
  if (frame->older)
    return frame->older;
  // A frame made up from an address ("frame ADDRESS") is on no chain: nothing is known
  // of its caller.
  if (!frame->newer && frame != innermost)
    return nullptr;

  // A frame that made a call without saving pr lost its return address to that call
  // (start-up code, or a function nobody knows): its caller cannot be found.
  if (frame->newer && frame->leaf && !frame->newer->signal_trampoline
      && !frame_is_call_dummy(frame))
    return nullptr;
  // In a trace frame whose saved return address was not collected (it reads as 0, see
  // sh_fill_frame_extra) nothing of the caller is known either.
  if (trace_frame_is_selected && frame->return_pc == 0)
    return nullptr;

  sh_frame_analysis_scope scope;        // the caller's address and saves share scans
  target_address chain = sh_caller_frame_address(frame);
  if (!frame_chain_is_valid(chain, frame) || chain == 0)
    return nullptr;

  frame_record *caller = new_frame_record();
  frame->older = caller;
  caller->newer = frame;
  caller->frame_address = chain;
  caller->signal_trampoline = 0;
  sh_fill_frame_extra(0, caller);
  caller->pc = frame->return_pc;

  // A caller identical to its callee would loop for ever: the chain ends here.
  if (caller->frame_address == frame->frame_address && caller->pc == frame->pc)
    {
      frame->older = nullptr;
      arena_free_to(&frame_arena, caller);
      return nullptr;
    }
  caller->signal_trampoline = pc_in_signal_trampoline(caller->pc);
  return caller;
}

frame_record *caller_frame (frame_record *frame)
{
  if (!frame)
    return innermost_frame();
  return caller_frame_walk(frame);
}

frame_record *newer_frame_of (frame_record *frame) { return frame->newer; }
target_address frame_pc_value (frame_record *frame) { return frame->pc; }

int frame_is_frameless (frame_record *frame)
{
  // A call dummy's frame is the snapshot of the frame it interrupted, not the code at
  // its pc (the entry point).
  if (frame_is_call_dummy(frame))
    return 0;
  // The same start the prologue analysis uses: a global label inside a function (a
  // minimal symbol above the function's start) does not begin a function of its own.
  target_address start = function_start_at_pc(frame->pc);
  if (start)
    return sh_scan_past_prologue(start) == start;
  return frame->pc == 0;
}

void frame_saved_registers (frame_record *frame, target_address table[REGISTER_COUNT])
{
  sh_analyse_frame(frame, table);
}

frame_record *find_frame_by_address (target_address frame_address)
{
  for (frame_record *frame = innermost_frame(); frame; frame = caller_frame(frame))
    if (frame->frame_address == frame_address)
      return frame;
  return nullptr;
}

// ---- The cache ----------------------------------------------------------------------

// The flush at every stop keeps the arena's first chunk for the next frames (a stop
// makes one at least).  Built with the address sanitizer, every chunk goes, so that a
// record used after the flush is caught.
#if defined(__SANITIZE_ADDRESS__)
static constexpr bool keep_first_frame_chunk = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
static constexpr bool keep_first_frame_chunk = false;
#else
static constexpr bool keep_first_frame_chunk = true;
#endif
#else
static constexpr bool keep_first_frame_chunk = true;
#endif

void flush_frame_cache ()
{
  if (frame_arena_begun && !keep_first_frame_chunk)
    {
      arena_free_to(&frame_arena, nullptr);
      frame_arena_begun = false;
    }
  else if (frame_arena_begun && frame_arena_first)
    arena_free_to(&frame_arena, frame_arena_first);
  frame_arena_first = nullptr;
  innermost = nullptr;
  select_frame(nullptr, -1);
  annot_frames_invalid();
}

void reset_frame_cache ()
{
  flush_frame_cache();
  if (program_pid)
    select_frame(innermost_frame(), 0);
}

// ---- Entry file and chain validity --------------------------------------------------

int pc_in_entry_file (target_address pc)
{
  if (pc == 0)
    return 1;
  target_address low, high;
  if (!entry_file_range(&low, &high) || pc == call_dummy_address())
    return 0;
  return pc >= low && pc < high;
}

int pc_in_main_function (target_address pc)
{
  if (pc == 0)
    return 1;
  target_address low, high;
  if (!main_function_range(&low, &high) || pc == call_dummy_address())
    return 0;
  return pc >= low && pc < high;
}

int frame_chain_is_valid (target_address chain, frame_record *frame)
{
  if (is_call_dummy_frame(frame->return_pc, chain))
    return 1;
  // The stack grows downwards: a caller's frame never lies below its callee's.
  return chain != 0 && chain >= frame->frame_address && !pc_in_entry_file(frame->return_pc);
}

// ---- Blocks at a pc -----------------------------------------------------------------

// The primary symtab whose global block holds "pc", the narrowest one when several do.
// Stands in for the symbol tables' own pc-to-symtab lookup until they offer one.
static symtab *symtab_holding_pc (target_address pc)
{
  symtab *best = nullptr;
  uint64_t best_size = UINT64_MAX;
  for (objfile *o = objfile_list; o; o = o->next)
    for (symtab *s = o->symtabs; s; s = s->next)
      {
        if (!s->is_primary || !s->blocks || s->blocks->block_count <= GLOBAL_BLOCK)
          continue;
        const block *global = s->blocks->blocks[GLOBAL_BLOCK];
        if (pc >= global->start && pc < global->end && global->end - global->start < best_size)
          {
            best = s;
            best_size = global->end - global->start;
          }
      }
  return best;
}

block_vector *blockvector_index_at_pc (target_address pc, zib_section *, int *index,
                                       symtab *file)
{
  if (!file)
    file = symtab_holding_pc(pc);
  if (!file || !file->blocks || file->blocks->block_count == 0)
    return nullptr;
  block_vector *vector = file->blocks;
  // The last block starting at or below pc; blocks nested in it follow it, so going back
  // from there the first block that also ends above pc is the innermost one holding it.
  int low = 0, high = vector->block_count;
  while (high - low > 1)
    {
      int middle = low + (high - low) / 2;
      if (vector->blocks[middle]->start <= pc)
        low = middle;
      else
        high = middle;
    }
  for (int i = low; i >= 0; i--)
    if (vector->blocks[i]->start <= pc && vector->blocks[i]->end > pc)
      {
        *index = i;
        return vector;
      }
  return nullptr;
}

block_vector *blockvector_at_pc (target_address pc, int *index)
{
  return blockvector_index_at_pc(pc, mapped_overlay_section_at_pc(pc), index, nullptr);
}

block *block_at_pc_in_section (target_address pc, zib_section *section)
{
  int index = 0;
  block_vector *vector = blockvector_index_at_pc(pc, section, &index, nullptr);
  return vector ? vector->blocks[index] : nullptr;
}

block *block_at_pc (target_address pc)
{
  return block_at_pc_in_section(pc, mapped_overlay_section_at_pc(pc));
}

symbol *function_at_pc_in_section (target_address pc, zib_section *section)
{
  block *b = block_at_pc_in_section(pc, section);
  return b ? block_function_symbol(b) : nullptr;
}

symbol *function_at_pc (target_address pc)
{
  return function_at_pc_in_section(pc, mapped_overlay_section_at_pc(pc));
}

block *block_of_frame (frame_record *frame)
{
  target_address pc = frame->pc;
  if (frame->newer && !frame->newer->signal_trampoline)
    pc--;
  return block_at_pc(pc);
}

block *block_at_current_pc ()
{
  return block_at_pc(read_pc_register());
}

symbol *function_of_frame (frame_record *frame)
{
  block *b = block_of_frame(frame);
  return b ? block_function_symbol(b) : nullptr;
}

frame_record *innermost_frame_in_block (const block *b)
{
  // With no stack no frame executes anywhere: the caller says so for its block.
  if (!target_has_stack())
    return nullptr;
  for (frame_record *frame = innermost_frame(); frame; frame = caller_frame(frame))
    if (frame->pc >= b->start && frame->pc < b->end)
      return frame;
  return nullptr;
}

block *selected_frame_block ()
{
  if (!target_has_stack() || !selected_frame)
    return nullptr;
  return block_of_frame(selected_frame);
}

// The partial symtab whose text holds "pc" and is not read in yet, or null.  Stands in
// for the symbol tables' own lookup until they offer one.
static psymtab *unread_psymtab_holding_pc (target_address pc)
{
  for (objfile *o = objfile_list; o; o = o->next)
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (!p->is_read_in && !p->symtab && pc >= p->text_start && pc < p->text_end)
        return p;
  return nullptr;
}

// The function block holding "pc" answers unless a minimal symbol lies above its start.
// The end of a function is wanted, so a partial symtab holding pc is read in first (the
// terminal goes back to the debugger for what reading prints).
static bool function_block_bounds (target_address pc, zib_section *section, const char **name,
                                   target_address *start, target_address *end)
{
  if (psymtab *partial = unread_psymtab_holding_pc(pc))
    {
      active_target.target_terminal_ours_for_output();
      expand_psymtab(partial);
    }
  symbol *function = function_at_pc_in_section(pc, section);
  if (!function || !function->value.function_block)
    return false;
  const block *body = function->value.function_block;
  msymbol *minimal = msymbol_at_pc_in_section(pc, section);
  if (minimal && minimal->address > body->start)
    return false;
  *name = function->name;
  *start = body->start;
  *end = body->end;
  return true;
}

// ---- Functions at a pc --------------------------------------------------------------

// The lookups behind pc_function_bounds_in_section when its cache does not answer: 1
// with the cache filled, 2 with a start and name that are not cached (an unexpanded
// partial symtab gives no end), 0 when no function holds pc.  Kept out of line: the
// cache answers most calls, several at every stop.
[[gnu::noinline]] static int look_up_function_bounds (target_address pc, zib_section *section,
                                                      const char **name, target_address *start)
{
  const char *found_name = nullptr;
  target_address found_start = 0, found_end = 0;
  // Without symbols (a program stepped with no symbol file) every lookup below fails:
  // they are not made.
  if (!symbols_may_hold_functions()
      || (!function_block_bounds(pc, section, &found_name, &found_start, &found_end)
          && !symbols_function_bounds(pc, &found_name, &found_start, &found_end)))
    return 0;
  if (found_end == 0)
    {
      *name = found_name;
      *start = found_start;
      return 2;
    }
  function_cache = {true, found_start, found_end, found_name, section};
  function_cache_fills++;
  return 1;
}

int pc_function_bounds_in_section (target_address pc, zib_section *section, const char **name,
                                   target_address *start, target_address *end)
{
  if (!(function_cache.valid && pc >= function_cache.start && pc < function_cache.end
        && section == function_cache.section))
    {
      const char *found_name = nullptr;
      target_address found_start = 0;
      int found = look_up_function_bounds(pc, section, &found_name, &found_start);
      if (found != 1)
        {
          if (name)
            *name = found_name;
          if (start)
            *start = found_start;
          if (end)
            *end = 0;
          return found ? 1 : 0;
        }
    }
  if (name)
    *name = function_cache.name;
  if (start)
    *start = function_cache.start;
  if (end)
    *end = function_cache.end;
  return 1;
}

int pc_function_bounds (target_address pc, const char **name, target_address *start,
                        target_address *end)
{
  // Without symbols (and nothing cached) no function is known anywhere.
  if (!function_cache.valid && !symbols_may_hold_functions())
    {
      if (name)
        *name = nullptr;
      if (start)
        *start = 0;
      if (end)
        *end = 0;
      return 0;
    }
  // A pc in an overlay's load range stands for the same place in its run range.
  zib_section *section = nullptr;
  if (overlay_mode != OVERLAY_OFF)
    {
      section = overlay_section_at_pc(pc);
      if (section && pc_in_overlay_load_range(pc, section))
        pc = overlay_load_to_run_address(pc, section);
    }
  return pc_function_bounds_in_section(pc, section, name, start, end);
}

void clear_pc_function_cache ()
{
  function_cache = {};
  function_cache_fills++;
  start_memo.valid = false;
}

// The objfiles as start_memo records them; false when there are too many to record.
static bool mark_objfiles (start_memo_record *memo)
{
  int count = 0;
  for (const objfile *o = objfile_list; o; o = o->next)
    {
      if (count == static_cast<int>(std::size(memo->objfiles)))
        return false;
      memo->objfiles[count++] = {o, o->symtabs, o->msymbols, o->msymbol_count};
    }
  memo->objfile_count = count;
  return true;
}

static bool objfiles_as_marked (const start_memo_record &memo)
{
  int count = 0;
  for (const objfile *o = objfile_list; o; o = o->next, count++)
    {
      if (count == memo.objfile_count)
        return false;
      const objfile_mark &mark = memo.objfiles[count];
      if (mark.file != o || mark.symtabs != o->symtabs || mark.msymbols != o->msymbols
          || mark.msymbol_count != o->msymbol_count)
        return false;
    }
  return count == memo.objfile_count;
}

static target_address look_up_function_start (target_address pc)
{
  // Without symbols no block holds pc (and the lookup below fails at once).
  symbol *function = symbols_may_hold_functions() ? function_at_pc(pc) : nullptr;
  if (function && function->value.function_block)
    return function->value.function_block->start;
  target_address start = 0;
  if (!pc_function_bounds(pc, nullptr, &start, nullptr))
    return 0;
  return start;
}

// A stop asks this several times for one pc (the frame's address, then its saves): the
// last answer is kept while the symbol tables and the function cache stay as they were
// (a lookup that reads a partial symtab in, or fills the cache for another pc, ends it).
target_address function_start_at_pc (target_address pc)
{
  if (!function_cache.valid && !symbols_may_hold_functions())
    return 0;                   // no symbols: no function anywhere
  if (overlay_mode != OVERLAY_OFF)
    return look_up_function_start(pc);
  if (start_memo.valid && start_memo.pc == pc && start_memo.cache_fills == function_cache_fills
      && objfiles_as_marked(start_memo))
    return start_memo.start;
  start_memo_record before;               // only the objfile marks are filled here
  bool marked = mark_objfiles(&before);
  target_address start = look_up_function_start(pc);
  start_memo.valid = false;
  if (marked && objfiles_as_marked(before))
    {
      start_memo.objfile_count = before.objfile_count;
      std::copy_n(before.objfiles, before.objfile_count, start_memo.objfiles);
      start_memo.valid = true;
      start_memo.pc = pc;
      start_memo.start = start;
      start_memo.cache_fills = function_cache_fills;
    }
  return start;
}

// ---- Call dummies -------------------------------------------------------------------

target_address call_dummy_address ()
{
  return main_symbol_entry_point();
}

static call_dummy_record *call_dummy_at (target_address pc, target_address address)
{
  if (pc != call_dummy_address())
    return nullptr;
  // The frame pointer the call kept (r14 in the snapshot) finds it too: back in the dummy
  // that is what the innermost frame's address is.
  for (call_dummy_record *dummy = call_dummies; dummy; dummy = dummy->next)
    if (dummy->frame_address == address || dummy->sp == address
        || extract_target_address(dummy->registers + REGISTER_SIZE * FP_REGNUM, REGISTER_SIZE)
             == address)
      return dummy;
  return nullptr;
}

const uint8_t *call_dummy_snapshot_at (target_address pc, target_address address)
{
  call_dummy_record *dummy = call_dummy_at(pc, address);
  return dummy ? dummy->registers : nullptr;
}

int is_call_dummy_frame (target_address pc, target_address address)
{
  return call_dummy_at(pc, address) != nullptr;
}

int frame_is_call_dummy (frame_record *frame)
{
  return is_call_dummy_frame(frame->pc, frame->frame_address);
}

target_address call_dummy_saved_register (target_address pc, target_address address, int regno)
{
  const uint8_t *snapshot = call_dummy_snapshot_at(pc, address);
  if (!snapshot)
    return 0;
  return extract_target_address(snapshot + REGISTER_SIZE * regno, REGISTER_SIZE);
}

void push_call_dummy_frame ()
{
  target_address frame_address = innermost_frame()->frame_address;
  // Records below the current frame belong to calls that have returned.
  while (call_dummies && call_dummies->frame_address < frame_address)
    {
      call_dummy_record *stale = call_dummies;
      call_dummies = stale->next;
      std::free(stale);
    }
  auto *dummy = static_cast<call_dummy_record *>(checked_alloc(sizeof(call_dummy_record)));
  dummy->pc = read_pc_register();
  dummy->frame_address = frame_address;
  dummy->sp = read_sp_register();
  read_register_bytes(0, dummy->registers, REGISTER_BYTES);
  dummy->next = call_dummies;
  call_dummies = dummy;
}

void pop_call_dummy_frame ()
{
  call_dummy_record *dummy = call_dummies;
  if (!dummy)
    report_error("Can't pop dummy frame!");
  call_dummies = dummy->next;
  write_register_byte_range(0, dummy->registers, REGISTER_BYTES);
  flush_frame_cache();
  std::free(dummy);
}

void pop_frame_or_dummy (void (*pop) (frame_record *frame))
{
  frame_record *frame = innermost_frame();
  if (frame_is_call_dummy(frame))
    pop_call_dummy_frame();
  else
    pop(frame);
}

// ---- The module initialiser ---------------------------------------------------------

void init_frame_module ()
{
  begin_frame_arena();
  register_symtab_services();
}
