// infrun/breakpoint.cpp: the breakpoint chain.  Records are made, numbered, inserted into
// the program before each resumption and removed at each stop, deleted, and found again
// after the symbol tables change.  Breakpoint instructions are in the program's memory
// only while it runs; the displaced bytes live in each record's shadow contents.
#include "infrun/breakpoint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "lang/lang.h"
#include "support/strings.h"
#include "symtab/types.h"

// Kept in order of creation, since new records go to the tail. The records belong to the chain and
// are freed by discard_breakpoint.
breakpoint_record *breakpoint_chain = nullptr;
// The last number given out. Change it through store_breakpoint_counter, which keeps $bpnum in
// step.
int breakpoint_counter = 0;
default_location default_breakpoint_location = {0, 0, nullptr, 0};

// ---- Small questions --------------------------------------------------------------------

bool breakpoint_is_user_type (int kind)
{
  // The range test needs the watchpoint kinds, from bp_watchpoint to bp_access_watchpoint, to stay
  // next to each other in their enumeration.
  return kind == bp_breakpoint || kind == bp_hardware_breakpoint
         || (kind >= bp_watchpoint && kind <= bp_access_watchpoint);
}

bool breakpoint_is_watchpoint_type (int kind)
{
  return kind >= bp_watchpoint && kind <= bp_access_watchpoint;
}

bool breakpoint_is_enabled (const breakpoint_record *b)
{
  // Every state but these two counts as enabled here, whereas breakpoint_enabled_at and the
  // hardware counts ask for exactly BP_ENABLED.
  return b->enable_state != BP_DISABLED && b->enable_state != BP_SHLIB_DISABLED;
}

const char *breakpoint_type_name (int kind)
{
  // Indexed by kind, so the names must stay in the order of the enumeration, with bp_shlib_events
  // last; a new kind needs its name at the same position.
  static const char *const names[] = {
    "breakpoint", "hw breakpoint", "until", "finish", "watchpoint", "hw watchpoint",
    "read watchpoint", "acc watchpoint", "longjmp", "longjmp resume", "step resume",
    "sigtramp", "watchpoint scope", "call dummy", "shlib events",
  };
  return kind >= 0 && kind <= bp_shlib_events ? names[kind] : "?";
}

const char *breakpoint_disposition_name (int disposition)
{
  static const char *const names[] = {"del", "dstp", "dis", "keep"};
  return disposition >= 0 && disposition <= DISP_KEEP ? names[disposition] : "unknown";
}

bool breakpoint_in_chain (const breakpoint_record *record)
{
  // The pointer is only compared, not followed, so it may belong to a record that has already been
  // deleted.
  ALL_BREAKPOINTS(b)
    if (b == record)
      return true;
  return false;
}

breakpoint_record *breakpoint_by_number (int number)
{
  // Momentary breakpoints keep the number 0 they were made with, so 0 finds the first of those
  // rather than nothing.
  ALL_BREAKPOINTS(b)
    if (b->number == number)
      return b;
  return nullptr;
}

// Overlay debugging is on and the record's section is overlaid but not mapped: its
// address is not where the program runs now.
static bool in_unmapped_overlay (const breakpoint_record *b)
{
  return overlay_mode != OVERLAY_OFF && section_overlaid(b->code_section)
         && !overlay_section_mapped(b->code_section);
}

// ---- Making records ---------------------------------------------------------------------

// The address a breakpoint is kept at: where the target's memory puts "pc".
static target_address breakpoint_place (target_address pc)
{
  return target_memory_place ? target_memory_place(pc) : pc;
}

breakpoint_record *new_breakpoint_record (code_location location)
{
  // The zeroed memory already means not inserted, no number, no condition, no commands and no
  // frame limit; only fields with another start value are set below.
  auto *b = static_cast<breakpoint_record *>(std::calloc(1, sizeof(breakpoint_record)));
  if (!b)
    report_error("virtual memory exhausted.");
  b->address = breakpoint_place(static_cast<target_address>(location.pc));
  // The record keeps its own copy of the file name, which discard_breakpoint frees, so it does not
  // depend on how long the symtab lives.
  b->source_file = location.symtab && location.symtab->file_name
                     ? copy_string(location.symtab->file_name) : nullptr;
  b->code_section = location.section;
  b->creation_language = current_language ? current_language->id : LANG_UNKNOWN;
  b->input_radix = input_radix;
  b->thread_number = -1;
  b->line_number = location.line;
  b->enable_state = BP_ENABLED;
  // Callers that want the breakpoint to last must set another disposition, as
  // plant_momentary_breakpoint does.
  b->disposition = DISP_DELETE;
  b->kind = bp_breakpoint;

  // Appending matters for more than listing order: mark_duplicate_breakpoints makes the first
  // enabled record at an address the one that is inserted, so an older breakpoint keeps its place.
  breakpoint_record **tail = &breakpoint_chain;
  while (*tail)
    tail = &(*tail)->chain_next;
  *tail = b;

  // Only after linking, because the marking walks the chain and has to meet the new record.
  mark_duplicate_breakpoints(b->address, b->code_section);
  annot_breakpoints_invalid();
  return b;
}

void store_breakpoint_counter (int number)
{
  breakpoint_counter = number;
  convenience_var_set_integer("bpnum", builtin_int, number);
}

breakpoint_record *plant_momentary_breakpoint (code_location location, frame_record *frame,
                                               int kind)
{
  breakpoint_record *b = new_breakpoint_record(location);
  b->kind = kind;
  b->enable_state = BP_ENABLED;
  // Hitting it does not delete it; whoever planted it discards it, for instance through
  // discard_breakpoint_cleanup. Its number stays 0.
  b->disposition = DISP_KEEP;
  // A limit of 0 stands for no particular frame.
  b->limit_frame = frame ? frame->frame_address : 0;
  // Tied to the current thread if that is known; otherwise the thread number stays -1, which
  // breakpoint_for_thread_at takes as any thread.
  if (pid_is_known_thread(program_pid))
    b->thread_number = thread_number_of_pid(program_pid);
  return b;
}

breakpoint_record *plant_momentary_breakpoint_at (target_address pc,
                                                  target_address frame_address, int kind)
{
  // The line lookup supplies file and line only; pc and section are then set for the exact address
  // asked for.
  code_location location = source_line_at_pc(pc, 0);
  location.pc = pc;
  location.section = overlay_section_at_pc(pc);
  breakpoint_record *b = plant_momentary_breakpoint(location, nullptr, kind);
  b->limit_frame = frame_address;
  return b;
}

breakpoint_record *new_numbered_breakpoint (code_location location)
{
  breakpoint_record *b = new_breakpoint_record(location);
  store_breakpoint_counter(breakpoint_counter + 1);
  b->number = breakpoint_counter;
  b->kind = bp_breakpoint;
  b->thread_number = -1;
  return b;
}

void resolve_location_pc (code_location *location)
{
  // A pc of 0 means not resolved yet. With a symtab the line must have code or the call ends in an
  // error; without one the pc stays 0.
  if (location->pc == 0 && location->symtab)
    {
      location->pc = pc_of_source_line(location->symtab, location->line);
      if (location->pc == 0)
        report_error("No line %d in file \"%s\".", location->line, location->symtab->file_name);
    }
  if (!location->section && location->symtab)
    {
      // The section is taken from the function around the pc, so a pc outside any known function
      // leaves it null.
      symbol *function = function_at_pc(static_cast<target_address>(location->pc));
      if (function)
        {
          symbol_section_fill(function, location->symtab->objfile);
          location->section = static_cast<symbol_common *>(function)->section;
        }
    }
}

// ---- Duplicates -------------------------------------------------------------------------

void mark_duplicate_breakpoints (target_address address, zib_section *section)
{
  if (address == 0)
    return;
  // The first enabled record at the address gets 0 and the later ones 1. With three enabled
  // records the flags are 0, 1, 1; once the first is disabled it is passed over and the other two
  // become 0, 1. Insertion skips duplicates, so one instruction is written per address. Call this
  // again after a change of address, section or enable state.
  int count = 0;
  ALL_BREAKPOINTS(b)
    if (breakpoint_is_enabled(b) && b->address == address
        && (overlay_mode == OVERLAY_OFF || b->code_section == section))
      b->duplicate = count++ > 0;
}

// ---- Insertion and removal --------------------------------------------------------------

// Writes or removes the instruction of "b" through the target, the overlay's load address
// first when its section is overlaid.  0 or the failure code.
static int change_in_target (breakpoint_record *b, bool insert)
{
  auto slot = insert ? active_target.target_insert_breakpoint
                     : active_target.target_remove_breakpoint;
  if (overlay_mode != OVERLAY_OFF && section_overlaid(b->code_section))
    {
      // An overlaid section has a second copy of its code at the load address, which is changed
      // too. While the section is not mapped, other code may occupy the run address, so that is
      // left alone.
      target_address load = static_cast<target_address>(
        overlay_run_to_load_address(b->address, b->code_section));
      slot(load, b->shadow_contents);
      if (!overlay_section_mapped(b->code_section))
        return 0;
    }
  return slot(b->address, b->shadow_contents);
}

[[noreturn]] static void report_insertion_failure (breakpoint_record *b, int error)
{
  // The terminal must be the debugger's again before anything is printed.
  active_target.target_terminal_ours_for_output();
  raw_fprintf(debugger_stderr, "Cannot insert breakpoint %d:\n", b->number);
  report_memory_error(error, b->address);
}

int insert_breakpoints_into_target ()
{
  // Does not return on failure: the error is reported at once. Records handled before it stay
  // marked as inserted, so remove_breakpoints_from_target can still take them out.
  ALL_BREAKPOINTS(b)
    {
      if (breakpoint_is_watchpoint_type(b->kind))
        continue;       // software watchpoints are checked by single-stepping
      if (!breakpoint_is_enabled(b) || b->inserted || b->duplicate)
        continue;
      // No target call is made for a hardware breakpoint; -1 sends it straight to the failure
      // report.
      int error = b->kind == bp_hardware_breakpoint ? -1 : change_in_target(b, true);
      if (error)
        report_insertion_failure(b, error);
      b->inserted = 1;
    }
  return 0;
}

int remove_one_breakpoint (breakpoint_record *b)
{
  if (breakpoint_is_watchpoint_type(b->kind))
    return 0;
  if (b->kind == bp_hardware_breakpoint)
    return -1;
  int error = change_in_target(b, false);
  if (error)
    return error;
  // Cleared only after a successful removal, so after a failure the record still says that its
  // instruction is in memory.
  b->inserted = 0;
  return 0;
}

int remove_breakpoints_from_target ()
{
  ALL_BREAKPOINTS(b)
    if (b->inserted)
      {
        // The first failure ends the removal, and the records after it keep their inserted mark.
        int error = remove_one_breakpoint(b);
        if (error)
          return error;
      }
  return 0;
}

void forget_inserted_breakpoints ()
{
  // Clears the marks alone; the program's memory is not touched.
  ALL_BREAKPOINTS(b)
    b->inserted = 0;
}

// ---- Deletion ---------------------------------------------------------------------------

void discard_breakpoint (breakpoint_record *doomed)
{
  // The hook runs first, while the record is still whole and in the chain.
  if (on_breakpoint_deleted)
    on_breakpoint_deleted(doomed);
  // Kept aside because remove_one_breakpoint clears the mark, while the takeover further down
  // needs to know it.
  int was_inserted = doomed->inserted;
  if (was_inserted)
    remove_one_breakpoint(doomed);

  for (breakpoint_record **link = &breakpoint_chain; *link; link = &(*link)->chain_next)
    if (*link == doomed)
      {
        *link = doomed->chain_next;
        break;
      }
  // With the record out of the chain, the next enabled one at this address loses its duplicate
  // flag, which the loop below looks for.
  mark_duplicate_breakpoints(doomed->address, doomed->code_section);

  // A duplicate takes over the place in memory of the deleted breakpoint.
  if (was_inserted && !(doomed->kind >= bp_hardware_watchpoint
                        && doomed->kind <= bp_access_watchpoint))
    ALL_BREAKPOINTS(b)
      if (b->address == doomed->address && b->code_section == doomed->code_section
          && !b->duplicate && breakpoint_is_enabled(b) && !b->inserted
          && !breakpoint_is_watchpoint_type(b->kind))
        {
          // With breakpoints 1 and 2 at one address only 1 was in memory. Deleting it took the
          // instruction out, so 2 has to be written now or the program would run past it until the
          // next insertion.
          int error = active_target.target_insert_breakpoint(b->address, b->shadow_contents);
          if (error)
            report_insertion_failure(b, error);
          b->inserted = 1;
        }

  free_command_nodes(&doomed->command_list);
  std::free(doomed->condition_expression);
  std::free(doomed->condition_text);
  std::free(doomed->location_text);
  std::free(doomed->watch_expression);
  std::free(doomed->expression_text);
  std::free(doomed->watch_value);
  std::free(doomed->source_file);
  // Stop entries and partner records may still point here; those pointers are cleared before the
  // record is freed, so that none is left dangling.
  for (stop_status_entry *e = last_stop_status; e; e = e->chain_next)
    if (e->reached_breakpoint == doomed)
      e->reached_breakpoint = nullptr;
  ALL_BREAKPOINTS(b)
    if (b->related == doomed)
      b->related = nullptr;
  std::free(doomed);
}

void discard_breakpoint_cleanup (void *breakpoint)
{
  discard_breakpoint(static_cast<breakpoint_record *>(breakpoint));
}

// ---- Memory as the program wrote it -----------------------------------------------------

int read_memory_hiding_breakpoints (target_address address, uint8_t *buffer, int length)
{
  // A length of 0 or less ends the recursion below, when a breakpoint touches the start or end of
  // the range.
  if (length <= 0)
    return 0;
  int size = -1;
  // Without a known breakpoint instruction there is no size to hide, so memory is read as it is.
  if (!breakpoint_instruction_bytes(address, &size) || size <= 0)
    return read_target_memory(address, buffer, length);
  ALL_BREAKPOINTS(b)
    {
      if (!b->inserted || breakpoint_is_watchpoint_type(b->kind))
        continue;
      // Computed in 64 bits, so the end of a range at the top of a narrower address space does not
      // wrap to 0.
      uint64_t low = b->address, high = low + size;
      uint64_t want_low = address, want_high = want_low + static_cast<unsigned>(length);
      if (high <= want_low || low >= want_high)
        continue;
      // The overlap comes from the shadow contents, the rest from memory. Reading 16 bytes at
      // 0x1000 with a 4-byte breakpoint at 0x1006 copies 4 saved bytes to buffer + 6, then reads 6
      // bytes at 0x1000 and 6 at 0x100a. A breakpoint at 0xffe gives only its last two saved
      // bytes.
      uint64_t from = low > want_low ? low : want_low;
      uint64_t to = high < want_high ? high : want_high;
      std::memcpy(buffer + (from - want_low), b->shadow_contents + (from - low), to - from);
      // The parts before and after may hold further breakpoints, so each goes through this
      // function again.
      int error = read_memory_hiding_breakpoints(address, buffer,
                                                 static_cast<int>(from - want_low));
      if (error)
        return error;
      return read_memory_hiding_breakpoints(static_cast<target_address>(to),
                                            buffer + (to - want_low),
                                            static_cast<int>(want_high - to));
    }
  return read_target_memory(address, buffer, length);
}

// ---- Queries of run control -------------------------------------------------------------

int breakpoint_enabled_at (target_address pc)
{
  ALL_BREAKPOINTS(b)
    if (b->enable_state == BP_ENABLED && b->address == pc && !in_unmapped_overlay(b))
      return 1;
  return 0;
}

int breakpoint_inserted_at (target_address pc)
{
  ALL_BREAKPOINTS(b)
    if (b->inserted && b->address == pc && !in_unmapped_overlay(b))
      return 1;
  return 0;
}

int breakpoint_for_thread_at (target_address pc, int pid)
{
  int thread = thread_number_of_pid(pid);
  // Unlike breakpoint_inserted_at this does not ask whether the instruction is in memory, only
  // whether a breakpoint here would concern the thread.
  ALL_BREAKPOINTS(b)
    if (breakpoint_is_enabled(b) && b->address == pc && !in_unmapped_overlay(b)
        && (b->thread_number == -1 || b->thread_number == thread))
      return 1;
  return 0;
}

int count_hardware_breakpoints ()
{
  int count = 0;
  ALL_BREAKPOINTS(b)
    if (b->kind == bp_hardware_breakpoint && b->enable_state == BP_ENABLED)
      count++;
  return count;
}

int count_hardware_watchpoints (int kind, int *other)
{
  int count = 0;
  *other = 0;
  ALL_BREAKPOINTS(b)
    if (b->enable_state == BP_ENABLED)
      {
        // "other" is set when an enabled hardware watchpoint of a different kind exists; software
        // watchpoints count for neither result.
        if (b->kind == kind)
          count++;
        else if (b->kind >= bp_hardware_watchpoint && b->kind <= bp_access_watchpoint)
          *other = 1;
      }
  return count;
}

void enable_longjmp_breakpoints ()
{
  ALL_BREAKPOINTS(b)
    if (b->kind == bp_longjmp)
      {
        // The resume breakpoints stay disabled here; place_longjmp_resume_breakpoint enables one
        // once its address is known. Disabling covers both kinds.
        b->enable_state = BP_ENABLED;
        mark_duplicate_breakpoints(b->address, b->code_section);
      }
}

void disable_longjmp_breakpoints ()
{
  ALL_BREAKPOINTS(b)
    if (b->kind == bp_longjmp || b->kind == bp_longjmp_resume)
      {
        b->enable_state = BP_DISABLED;
        mark_duplicate_breakpoints(b->address, b->code_section);
      }
}

void disable_longjmp_cleanup (void *)
{
  disable_longjmp_breakpoints();
}

void place_longjmp_resume_breakpoint (target_address pc, frame_record *frame)
{
  ALL_BREAKPOINTS(b)
    if (b->kind == bp_longjmp_resume)
      {
        // Only the first resume breakpoint is moved; if there is none, nothing happens.
        b->address = pc;
        b->enable_state = BP_ENABLED;
        b->limit_frame = frame ? frame->frame_address : 0;
        mark_duplicate_breakpoints(b->address, b->code_section);
        return;
      }
}

// ---- Program lifetime -------------------------------------------------------------------

void reset_breakpoints_for_new_program ()
{
  ALL_BREAKPOINTS_SAFE(b, next)
    {
      // Cleared before a possible deletion, so that discard_breakpoint does not try to take an
      // instruction out of the old program.
      b->inserted = 0;
      // These belong to a call or block of the old run. A watchpoint without a valid block is
      // kept.
      if (b->kind == bp_call_dummy || b->kind == bp_watchpoint_scope
          || (breakpoint_is_watchpoint_type(b->kind) && b->valid_block))
        discard_breakpoint(b);
    }
}

void reset_breakpoint_hit_counts ()
{
  ALL_BREAKPOINTS(b)
    b->hit_count = 0;
}

void zero_all_ignore_counts ()
{
  ALL_BREAKPOINTS(b)
    b->ignore_count = 0;
}

void remember_default_breakpoint_location (int valid, target_address pc, struct symtab *file,
                                           int line)
{
  default_breakpoint_location = {valid, pc, file, line};
}

source_position_list resolve_line_spec_at_default (const char *text, int first_line)
{
  if (!text)
    report_error("Empty line specification.");
  const char *cursor = text;
  source_position_list list =
    default_breakpoint_location.valid
      ? parse_location_spec(&cursor, first_line, default_breakpoint_location.symtab,
                            default_breakpoint_location.line, nullptr)
      : parse_location_spec(&cursor, first_line, nullptr, 0, nullptr);
  if (*cursor)
    {
      // report_error does not come back, so the list is freed first. On success the items belong
      // to the caller.
      std::free(list.items);
      report_error("Junk at end of line specification: %s", cursor);
    }
  return list;
}

// ---- Re-resolution after a symbol change ------------------------------------------------

namespace {

struct reresolve_call {
  breakpoint_record *record;
};

int reresolve_one_caught (void *argument)
{
  // Adapts the call to call_catching_errors, which passes a single pointer.
  reresolve_one_breakpoint(static_cast<reresolve_call *>(argument)->record);
  return 1;
}

void free_position_list_cleanup (void *list)
{
  std::free(static_cast<source_position_list *>(list)->items);
}

struct language_radix {
  int language;
  int radix;
};

// The record's own language and radix are in force while its texts are parsed; this puts the
// user's back, also after an error.
void restore_language_radix (void *argument)
{
  auto *saved = static_cast<language_radix *>(argument);
  language_select_by_id(saved->language);
  input_radix = saved->radix;
}

void reresolve_code_breakpoint (breakpoint_record *b)
{
  // Without its text the location cannot be found again, so the breakpoint goes.
  if (!b->location_text)
    {
      discard_breakpoint(b);
      return;
    }
  int saved_state = b->enable_state;
  // Disabled while its location is in doubt. If parsing fails, the error leaves this function and
  // the breakpoint stays disabled instead of acting at an outdated address; the marking lets
  // another record there take over.
  b->enable_state = BP_DISABLED;
  mark_duplicate_breakpoints(b->address, b->code_section);
  language_select_by_id(b->creation_language);
  // Numbers in the text are read in the radix they were typed in: "*10" is another address in base
  // 16 than in base 10.
  input_radix = b->input_radix;

  const char *cursor = b->location_text;
  source_position_list list = parse_location_spec(&cursor, 1, nullptr, 0, nullptr);
  cleanup_mark mark = push_cleanup(free_position_list_cleanup, &list);
  for (int i = 0; i < list.count; i++)
    {
      code_location &where = list.items[i];
      resolve_location_pc(&where);
      if (b->condition_text)
        {
          // Release the old condition first; a failing parse leaves none.
          std::free(b->condition_expression);
          // If the parse below fails, a pointer left here would be freed again by
          // discard_breakpoint.
          b->condition_expression = nullptr;
          const char *text = b->condition_text;
          b->condition_expression =
            parse_expression_at(&text, block_at_pc(static_cast<target_address>(where.pc)), 0);
        }
      const char *new_file = where.symtab ? where.symtab->file_name : nullptr;
      // A change of line counts only when both the old and the new file are known; gaining or
      // losing the file counts by itself. An unmoved breakpoint is not announced again.
      bool moved = b->address != where.pc
                   || (b->source_file && new_file
                       && (std::strcmp(b->source_file, new_file) != 0
                           || b->line_number != where.line))
                   || (!b->source_file) != (!new_file);
      if (moved)
        {
          std::free(b->source_file);
          b->source_file = new_file ? copy_string(new_file) : nullptr;
          b->line_number = where.line;
          b->address = breakpoint_place(static_cast<target_address>(where.pc));
          mark_duplicate_breakpoints(b->address, b->code_section);
          announce_breakpoint(b);
          annot_breakpoints_invalid();
        }
      b->code_section = where.section;
      // Enabling comes after the new address and section are stored, and the marking after that,
      // because only enabled records take part in it.
      b->enable_state = saved_state;
      mark_duplicate_breakpoints(b->address, b->code_section);
    }
  run_cleanups_to(mark);
}

void reresolve_watchpoint (breakpoint_record *b)
{
  // Release what was parsed and evaluated before; a failure below leaves none of it.
  std::free(b->watch_expression);
  b->watch_expression = nullptr;
  std::free(b->watch_value);
  b->watch_value = nullptr;
  std::free(b->condition_expression);
  b->condition_expression = nullptr;

  // Every value made after this mark is freed at the end, except the one unlinked from the chain.
  value_chain_mark_t mark = value_chain_mark();
  // Reset first, as the parser records here the innermost block whose variables the expression
  // uses. If it stays null, the watchpoint is tied to no block and survives
  // reset_breakpoints_for_new_program.
  parse_innermost_block = nullptr;
  const char *text = b->expression_text ? b->expression_text : "";
  b->watch_expression = parse_expression_at(&text, selected_frame_block(), 0);
  b->valid_block = parse_innermost_block;
  value_object *value = expression_evaluate(b->watch_expression);
  // Fetched while still on the chain (only a lazy value reads memory), so that a failed
  // read frees it with the rest instead of losing it.
  if (value->lazy)
    value_fetch_contents(value);
  // Off the chain the value belongs to the record; otherwise the release at the end would free it.
  value_unlink_from_chain(value);
  b->watch_value = value;
  if (b->condition_text)
    {
      const char *condition = b->condition_text;
      b->condition_expression = parse_expression_at(&condition, selected_frame_block(), 0);
    }
  if (b->enable_state == BP_ENABLED)
    announce_breakpoint(b);
  value_chain_free_back_to(mark);
}

}  // namespace

void reresolve_one_breakpoint (breakpoint_record *b)
{
  switch (b->kind)
    {
    case bp_breakpoint:
    case bp_hardware_breakpoint:
      reresolve_code_breakpoint(b);
      break;
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
      reresolve_watchpoint(b);
      break;
    case bp_longjmp:
    case bp_longjmp_resume:
      discard_breakpoint(b);
      break;
    // These are left as they are: they were planted at an address and have no location text to
    // parse again.
    case bp_until:
    case bp_finish:
    case bp_step_resume:
    case bp_watchpoint_scope:
    case bp_call_dummy:
    case bp_shlib_events:
      break;
    default:
      paged_printf("Deleting unknown breakpoint type %d\n", b->kind);
      discard_breakpoint(b);
      break;
    }
}

void reresolve_all_breakpoints ()
{
  // With no current language, C is what gets restored.
  language_radix saved = {current_language ? current_language->id : LANG_C, input_radix};
  cleanup_mark mark = push_cleanup(restore_language_radix, &saved);
  // The safe walk is needed because re-resolution may delete the record it is working on.
  ALL_BREAKPOINTS_SAFE(b, next)
    {
      char lead[64];
      std::snprintf(lead, sizeof lead, "Error in re-setting breakpoint %d:\n", b->number);
      reresolve_call call = {b};
      // Each record has its own catch, so one that fails is reported under its number and the rest
      // are still handled.
      call_catching_errors(reresolve_one_caught, &call, lead, CATCH_ALL);
    }
  run_cleanups_to(mark);
}

static void forget_default_location ()
{
  remember_default_breakpoint_location(0, 0, nullptr, 0);
}

// "info line": functions at their entry, not past the prologue.
static source_position_list line_spec_for_info_line (const char *text)
{
  return resolve_line_spec_at_default(text, 0);
}

void register_breakpoint_services ()
{
  // The symbol side reaches the breakpoint code through these pointers, so this must run before
  // they are used.
  symtab_hooks.reresolve_all_breakpoints = reresolve_all_breakpoints;
  symtab_hooks.forget_default_breakpoint_location = forget_default_location;
  symtab_hooks.break_command = cmd_break;
  symtab_hooks.resolve_line_spec_at_default = line_spec_for_info_line;
}
