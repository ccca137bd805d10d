// infrun/breakpoint_commands.cpp: the commands that change existing breakpoints
// ("condition", "commands", "ignore", "enable" with "once" and "delete", "disable",
// "delete", "clear"), the reading of breakpoint numbers they share, and the module
// initialiser that registers every breakpoint and watchpoint command.
//
// Divisions: breakpoint numbers; condition, commands, ignore; enabling and disabling;
// deleting and clearing; the initialiser.
#include "infrun/breakpoint.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "infrun/run_control_internal.h"
#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "lang/lang.h"
#include "symtab/types.h"

// A heap copy of "text" (freed with std::free, as the record's texts are).
static char *copy_text (const char *text)
{
  // The extra byte is for the terminator, so "x>5" takes 4 bytes and the copy can be read as an
  // ordinary C string.
  size_t length = std::strlen(text) + 1;
  return static_cast<char *>(std::memcpy(checked_alloc(length), text, length));
}

// ---- Breakpoint numbers -------------------------------------------------------------

int parse_breakpoint_number (const char **cursor)
{
  // Without a cursor the result is the last number given out. This is how "commands" with no
  // argument picks its breakpoint; nothing here checks that a record with that number still
  // exists.
  if (!cursor || !*cursor)
    return breakpoint_counter;
  // The cursor must stand on the first character of a number or "$" name: a leading blank counts
  // as a missing argument. On return it stands on the next word or on the terminator, so with "2 x
  // > 5" the result is 2 and the caller is left with "x > 5".
  const char *p = *cursor;
  int number;
  if (*p == '$')
    {
      const char *start = ++p;
      // The cast keeps characters above 127 from reaching isalnum as negative values, for which
      // its behaviour is undefined.
      while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_')
        ++p;
      std::string name(start, p);
      value_object *value = convenience_var_value(convenience_var_lookup_or_create(name.c_str()));
      if (type_resolve(value->type)->code != TYPE_CODE_INT)
        report_error("Convenience variables used to specify breakpoints must have integer "
                     "values.");
      number = static_cast<int>(value_to_integer(value));
    }
  else
    {
      // The digits are only measured here and std::atoi converts them afterwards. A minus sign is
      // accepted, so "-3" gives -3, and it is left to the lookup to find no such record.
      const char *start = p;
      if (*p == '-')
        ++p;
      while (*p >= '0' && *p <= '9')
        ++p;
      // Nothing was consumed, so the text starts with something that is neither a number nor a "$"
      // name, such as "foo".
      if (p == start)
        report_missing_argument("breakpoint number");
      number = std::atoi(start);
    }
  // A number must end at a blank or at the end of the text, so "3,4" and "3x" are errors rather
  // than being read as 3.
  if (*p && *p != ' ' && *p != '\t')
    report_error("breakpoint number expected");
  // Skipping the blanks lets callers test for "nothing more" with one look at the character under
  // the cursor, and lets the next call start directly on its number.
  while (*p == ' ' || *p == '\t')
    ++p;
  *cursor = p;
  return number;
}

// True when "b" is still a record of the chain (a related record may have been deleted on
// its own, leaving the pointer to it stale).
static bool breakpoint_on_chain (const breakpoint_record *b)
{
  // Only the pointer values are compared. "b" itself is not dereferenced, because it may point to
  // a record that is already freed.
  ALL_BREAKPOINTS(other)
    if (other == b)
      return true;
  return false;
}

// Works through the list from left to right and applies the operation as it goes, not after
// checking the whole list. With "2 7 x" and no breakpoint 7, breakpoint 2 is changed, a message is
// printed for 7, and then "x" raises an error; the change to 2 stays.
void apply_to_breakpoint_numbers (const char *text, void (*operation) (breakpoint_record *))
{
  // An empty list is an error here, so commands for which "no argument" means "all breakpoints"
  // have to handle that case before calling.
  if (!text || !*text)
    report_missing_argument("one or more breakpoint numbers");
  const char *p = text;
  while (*p)
    {
      int number = parse_breakpoint_number(&p);
      breakpoint_record *b = breakpoint_by_number(number);
      if (!b)
        {
          // An unknown number is only reported, so the rest of the list is still processed. The
          // cursor has already moved past it, which keeps the loop advancing.
          raw_printf("No breakpoint number %d.\n", number);
          continue;
        }
      // The operation may delete the record: its companion is taken first.
      breakpoint_record *related = b->related;
      // After this call "b" may be freed and must not be used. The companion, a local watchpoint's
      // scope breakpoint, gets the same operation, but only if the first call did not take it off
      // the chain as well.
      operation(b);
      if (related && breakpoint_on_chain(related))
        operation(related);
    }
}

// For commands that need one existing breakpoint: the error unwinds, so callers use the result
// without testing it for null. The list commands use `breakpoint_by_number` directly because they
// must carry on after a bad number.
static breakpoint_record *breakpoint_or_error (int number)
{
  breakpoint_record *b = breakpoint_by_number(number);
  if (!b)
    report_error("No breakpoint number %d.", number);
  return b;
}

// ---- condition, commands, ignore ----------------------------------------------------

static void cmd_condition (const char *args, int from_tty)
{
  if (!args || !*args)
    report_missing_argument("breakpoint number");
  const char *p = args;
  // The number is looked up before anything is freed, so a bad number leaves every existing
  // condition as it was.
  int number = parse_breakpoint_number(&p);
  breakpoint_record *b = breakpoint_or_error(number);
  // The old condition goes before the new text is looked at. Each pointer is cleared right after
  // its free, because the parse below can unwind and the record stays on the chain with whatever
  // it holds at that moment.
  std::free(b->condition_expression);
  b->condition_expression = nullptr;
  std::free(b->condition_text);
  b->condition_text = nullptr;
  // With only a number, as in "condition 3", the clearing above was the whole job.
  if (!*p)
    {
      if (from_tty)
        raw_printf("Breakpoint %d now unconditional.\n", number);
    }
  else
    {
      // The text is kept before the parse, so a condition that fails to parse leaves its
      // text in the record (and no parsed condition).
      b->condition_text = copy_text(p);
      // The parser moves this separate cursor. The record's own pointer must stay at the start of
      // the allocation, since that is what is freed later.
      const char *cursor = b->condition_text;
      // Names are looked up in the block that contains the breakpoint's address, not in the
      // selected frame's, so a condition can use the locals visible where the program will stop.
      b->condition_expression = parse_expression_at(&cursor, block_at_pc(b->address), 0);
      if (*cursor)
        report_error("Junk at end of expression");
    }
  annot_breakpoints_invalid();
}

static void cmd_commands (const char *args, int from_tty)
{
  // The flag is set while `stop_status_run_commands` is working through command lists, so a
  // breakpoint's own commands can't replace a list during that run.
  if (breakpoint_commands_running)
    report_error("Can't use the \"commands\" command among a breakpoint's commands.");
  // An empty argument is turned into null so that it takes the same path as a missing one and
  // selects the last breakpoint set.
  const char *p = args && *args ? args : nullptr;
  int number = parse_breakpoint_number(p ? &p : nullptr);
  if (p && *p)
    report_error("Unexpected extra arguments following breakpoint number.");
  // Called only for its error: an unknown number is refused before the user is asked to type a
  // command body. The returned record is not kept, because it could be gone by the time the body
  // has been read.
  breakpoint_or_error(number);
  char prompt[96];
  // The fixed text is 56 characters and the longest int is 11, so with the terminator at most 68
  // of the 96 bytes are used.
  std::snprintf(prompt, sizeof prompt, "Type commands for when breakpoint %d is hit, one per line.",
                number);
  command_node *body = read_command_body(prompt, from_tty);
  // Reading may have run other commands' cleanups; the record is looked up again.
  breakpoint_record *b = breakpoint_by_number(number);
  if (!b)
    {
      // No record has taken over the new body yet, so it must be freed before the error unwinds.
      free_command_nodes(&body);
      report_error("No breakpoint number %d.", number);
    }
  // The record owns its list, so the old one is released before the pointer is overwritten. After
  // the assignment the body belongs to the record and must not be freed here.
  free_command_nodes(&b->command_list);
  b->command_list = body;
  annot_breakpoints_invalid();
}

// Replaces the count instead of adding to it, so a count of 0 cancels an earlier one. The messages
// end without a newline, which leaves the caller to finish the line, as `cmd_ignore` does.
void store_ignore_count (int number, int count, int from_tty)
{
  // Negative counts are treated as 0: "ignore 2 -5" stores 0 and says that breakpoint 2 will stop
  // next time.
  if (count < 0)
    count = 0;
  breakpoint_record *b = breakpoint_or_error(number);
  b->ignore_count = count;
  if (!from_tty)
    return;
  if (count == 0)
    paged_printf("Will stop next time breakpoint %d is reached.", number);
  else if (count == 1)
    paged_printf("Will ignore next crossing of breakpoint %d.", number);
  else
    paged_printf("Will ignore next %d crossings of breakpoint %d.", count, number);
  annot_breakpoints_invalid();
}

// Takes a breakpoint number followed by an expression for the count. The expression is the whole
// rest of the line, so "ignore 2 3+4" stores 7 for breakpoint 2.
static void cmd_ignore (const char *args, int from_tty)
{
  if (!args || !*args)
    report_missing_argument("a breakpoint number");
  const char *p = args;
  int number = parse_breakpoint_number(&p);
  if (!*p)
    report_error("Second argument (specified ignore-count) is missing.");
  // The evaluation leaves temporary values on the value chain. The mark lets them be released as
  // soon as the count has been taken out as a plain int.
  value_chain_mark_t mark = value_chain_mark();
  int count = int64_narrow_checked(value_to_integer(eval_string_to_value(p)));
  value_chain_free_back_to(mark);
  // The breakpoint's existence is checked only in here, after the count has been evaluated, so any
  // side effect of the expression happens even for an unknown number.
  store_ignore_count(number, count, from_tty);
  paged_printf("\n");
  annot_breakpoints_invalid();
}

// ---- Enabling and disabling ---------------------------------------------------------

// The level of "frame" counted from the innermost frame (0 when it is not found).
static int level_of (frame_record *frame)
{
  // Walks outwards from the innermost frame and compares record pointers, so "frame" must be a
  // record from that same walk. The innermost frame gives 0, its caller 1, and the next one out 2.
  int level = 0;
  for (frame_record *f = innermost_frame(); f; f = caller_frame(f), ++level)
    if (f == frame)
      return level;
  return 0;
}

// The frame selection to put back after a watchpoint has been evaluated in another frame. A null
// frame means the selection was not changed and there is nothing to restore.
struct reselect_frame {
  frame_record *frame;
  int level;
};

// Receives a pointer to a `reselect_frame` and reads it only when it runs, so the owner may fill
// it in after pushing the cleanup. That record must stay alive until the cleanup has been run or
// dropped.
static void reselect_frame_cleanup (void *record)
{
  auto *saved = static_cast<reselect_frame *>(record);
  if (saved->frame)
    select_frame_at_level(saved->frame, saved->level);
}

// The single place where breakpoints are enabled; the "enable" variants differ only in the
// disposition they pass. Watchpoints need more than the flag: their stored value may be out of
// date, so the expression is evaluated again in the frame it belongs to and the result becomes the
// new value to compare with.
void enable_one_breakpoint (breakpoint_record *b, int disposition)
{
  // Tested before the record is touched, so a refused breakpoint keeps its state and disposition.
  if (b->kind == bp_hardware_breakpoint)
    report_error("No hardware breakpoint support in the target.");
  b->enable_state = BP_ENABLED;
  b->disposition = disposition;
  // The duplicate flag depends on which records at an address are enabled, so every change of the
  // enable state has to be followed by this call. Otherwise two records at one address could both
  // count as the one to insert, or neither could.
  mark_duplicate_breakpoints(b->address, b->code_section);
  annot_breakpoints_invalid();
  if (breakpoint_is_watchpoint_type(b->kind))
    {
      // The cleanup is pushed while the record is still empty. An error before the frame is
      // switched then restores nothing, and one after it puts the user's selection back.
      reselect_frame saved = {nullptr, 0};
      cleanup_mark mark = push_cleanup(reselect_frame_cleanup, &saved);
      // Only an expression tied to a block needs a particular frame. A null block marks a global
      // expression, which is evaluated with the current selection.
      if (b->valid_block)
        {
          // The watchpoint stores its frame's address instead of a frame record, so the record is
          // searched for each time. Null means that the function activation being watched was not
          // found.
          frame_record *frame = find_frame_by_address(b->watch_frame);
          if (!frame)
            {
              paged_printf("Cannot enable watchpoint %d because the block in which its "
                           "expression\nis valid is not currently in scope.\n", b->number);
              // The enabling above is undone, though the new disposition stays. No frame was
              // selected, so the cleanup is dropped instead of run; it has to go before the return
              // because it points at a local variable.
              b->enable_state = BP_DISABLED;
              drop_cleanups_to(mark);
              return;
            }
          // The selection is saved before it is changed. The expression must be evaluated in the
          // watched frame, or a local of the same name in another activation could be read.
          saved = {selected_frame, selected_frame_level};
          select_frame_at_level(frame, level_of(frame));
        }
      // The old value goes first; when the new evaluation fails the watchpoint stays
      // enabled with no value, and its next check that reads one takes it as its value.
      std::free(b->watch_value);
      // Cleared at once because the evaluation below can unwind, and the record would otherwise be
      // left pointing at freed memory.
      b->watch_value = nullptr;
      // Marks the value chain so that intermediate results of the evaluation can be released
      // together afterwards.
      value_chain_mark_t values = value_chain_mark();
      value_object *value = expression_evaluate(b->watch_expression);
      // Fetched while still on the chain, so that a failed read frees it with the rest.
      if (value->lazy)
        value_fetch_contents(value);
      // The result is taken off the chain before the chain is cut back to the mark. In the other
      // order the value now owned by the record would be freed with the temporaries.
      value_unlink_from_chain(value);
      b->watch_value = value;
      value_chain_free_back_to(values);
      // Puts the user's frame selection back. For a global expression the saved frame is null and
      // nothing is reselected.
      run_cleanups_to(mark);
    }
  if (on_breakpoint_modified)
    on_breakpoint_modified(b);
}

// Passes the record's own disposition back in, so a plain "enable" leaves a temporary breakpoint
// temporary.
static void enable_keeping_disposition (breakpoint_record *b)
{
  enable_one_breakpoint(b, b->disposition);
}
// Gives the disposition that turns the breakpoint off again when it stops the program. The wrapper
// exists because the list walkers take a function with a single argument.
static void enable_for_one_hit (breakpoint_record *b) { enable_one_breakpoint(b, DISP_DISABLE); }
// The same wrapper for the disposition that deletes the breakpoint when it stops the program,
// which is what "tbreak" offers in one step.
static void enable_for_deletion (breakpoint_record *b) { enable_one_breakpoint(b, DISP_DELETE); }

// Disabling keeps the record with its condition, commands and counts, so it can be enabled again
// later.
void disable_one_breakpoint (breakpoint_record *b)
{
  // `apply_to_breakpoint_numbers` passes on a local watchpoint's scope breakpoint too. It is left
  // enabled here, so disabling the watchpoint does not switch off the breakpoint that marks the
  // end of its scope.
  if (b->kind == bp_watchpoint_scope)
    return;
  b->enable_state = BP_DISABLED;
  // If this record was the one standing for its address, another enabled record there has to take
  // over, so the flags are worked out again after the state has changed.
  mark_duplicate_breakpoints(b->address, b->code_section);
  if (on_breakpoint_modified)
    on_breakpoint_modified(b);
}

// Applies "operation" to every user breakpoint (the next record is read first).
static void apply_to_user_breakpoints (void (*operation) (breakpoint_record *))
{
  // Run control's internal breakpoints are filtered out by type, so a bare "enable" or "disable"
  // does not disturb stepping. Unlike the walk over numbers, this one passes each record alone,
  // without its companion.
  ALL_BREAKPOINTS_SAFE(b, next)
    if (breakpoint_is_user_type(b->kind))
      operation(b);
}

// In both forms an error from one breakpoint, such as a watchpoint whose expression can't be
// evaluated, ends the command there. Breakpoints handled earlier stay enabled.
static void cmd_enable (const char *args, int)
{
  if (!args || !*args)
    apply_to_user_breakpoints(enable_keeping_disposition);
  else
    apply_to_breakpoint_numbers(args, enable_keeping_disposition);
}

// Has no "all breakpoints" form: without numbers the list walker reports the missing argument.
static void cmd_enable_once (const char *args, int)
{
  apply_to_breakpoint_numbers(args, enable_for_one_hit);
}

// As with "once", numbers are required, so a bare "enable delete" can't mark every breakpoint for
// deletion.
static void cmd_enable_delete (const char *args, int)
{
  apply_to_breakpoint_numbers(args, enable_for_deletion);
}

// Uses the same split as "enable": no argument means all user breakpoints, otherwise only the
// numbers given.
static void cmd_disable (const char *args, int)
{
  if (!args || !*args)
    apply_to_user_breakpoints(disable_one_breakpoint);
  else
    apply_to_breakpoint_numbers(args, disable_one_breakpoint);
}

// ---- Deleting and clearing ----------------------------------------------------------

static bool deleted_by_plain_delete (const breakpoint_record *b)
{
  // A call dummy's breakpoint is kept because the called function returns to it. Number 0 passes
  // the test, so other internal breakpoints are removed by a plain "delete"; records with negative
  // numbers are kept.
  return b->kind != bp_call_dummy && b->number >= 0;
}

// With numbers it deletes at once and asks nothing. Without them it deletes all that
// `deleted_by_plain_delete` accepts, and asks first only when the command came from the terminal.
static void cmd_delete (const char *args, int from_tty)
{
  if (args && *args)
    {
      apply_to_breakpoint_numbers(args, discard_breakpoint);
      return;
    }
  // Looks first whether there is anything to delete, so that the user isn't asked to confirm a
  // deletion that would do nothing.
  bool any = false;
  ALL_BREAKPOINTS(b)
    if (deleted_by_plain_delete(b))
      any = true;
  if (from_tty && !any)
    return;
  if (from_tty && !ask_yes_no("Delete all breakpoints? "))
    return;
  // Each deletion starts from the head again: deleting one record never leaves the walk
  // holding a freed one.
  for (;;)
    {
      // Each pass finds the first record that qualifies and removes it. The loop ends because
      // every pass shortens the chain, and the records that must be kept are simply passed over.
      breakpoint_record *doomed = nullptr;
      ALL_BREAKPOINTS(b)
        if (deleted_by_plain_delete(b))
          {
            doomed = b;
            break;
          }
      if (!doomed)
        break;
      discard_breakpoint(doomed);
    }
}

// Frees only the array. The list structure itself is a local variable of `cmd_clear`.
static void free_positions_cleanup (void *list)
{
  std::free(static_cast<source_position_list *>(list)->items);
}

// Deletes by place instead of by number. The argument, or the default location, becomes a list of
// positions; the matching records are collected first and deleted afterwards, so the chain is not
// changed while it is being walked.
static void cmd_clear (const char *args, int from_tty)
{
  source_position_list locations = {nullptr, 0};
  if (args && *args)
    locations = parse_location_spec_string(args, 1);
  else
    {
      if (!default_breakpoint_location.symtab)
        report_error("No source file specified.");
      // Allocated on the heap even for one entry, because the cleanup frees the array in the same
      // way whether it came from here or from the location parser.
      locations.items = static_cast<source_position *>(checked_alloc(sizeof(source_position)));
      // The pc is left at 0, which makes the search below compare file and line. All breakpoints
      // on the default line are then found, whatever their addresses.
      locations.items[0] = {default_breakpoint_location.symtab, nullptr,
                            default_breakpoint_location.line, 0, 0};
      locations.count = 1;
    }
  // From here on the array is released on every way out, including the errors raised when nothing
  // matches.
  cleanup_mark mark = push_cleanup(free_positions_cleanup, &locations);

  // Newest found first.
  std::vector<breakpoint_record *> found;
  for (int i = 0; i < locations.count; ++i)
    {
      const source_position &where = locations.items[i];
      ALL_BREAKPOINTS(b)
        {
          // Watchpoints are tied to an expression, not to a place; their address is 0 and could
          // not be matched meaningfully.
          if (breakpoint_is_watchpoint_type(b->kind))
            continue;
          // A position with a pc matches by address; one without matches by source file name and
          // line. The section is compared only when overlays are in use, since different overlays
          // can then occupy the same address. The null tests matter because a breakpoint set
          // without a symbol table has no file name.
          bool match;
          if (where.pc)
            match = b->address == where.pc
                    && (overlay_mode == OVERLAY_OFF || b->code_section == where.section);
          else
            match = b->source_file && where.symtab && where.symtab->file_name
                    && std::strcmp(b->source_file, where.symtab->file_name) == 0
                    && b->line_number == where.line;
          // Several positions can match the same record. Without this check it would be listed
          // twice, and the second deletion would use freed memory.
          bool already = false;
          for (breakpoint_record *f : found)
            already = already || f == b;
          // The chain is in creation order, so inserting at the front reverses it. For one
          // position that matches breakpoints 2, 3 and 5 the result is 5, 3, 2.
          if (match && !already)
            found.insert(found.begin(), b);
        }
    }
  if (found.empty())
    {
      if (args && *args)
        report_error("No breakpoint at %s.", args);
      report_error("No breakpoint at this line.");
    }
  // A single deletion from a script stays silent, but more than one is reported even there, since
  // the user may not expect "clear" to remove several.
  bool report = from_tty || found.size() > 1;
  if (report)
    raw_printf("Deleted breakpoint%s ", found.size() > 1 ? "s" : "");
  annot_breakpoints_invalid();
  for (breakpoint_record *b : found)
    {
      // The number has to be printed before the record is discarded, because the record no longer
      // exists after that.
      if (report)
        raw_printf("%d ", b->number);
      discard_breakpoint(b);
    }
  if (report)
    raw_printf("\n");
  run_cleanups_to(mark);
}

// ---- The initialiser ----------------------------------------------------------------

// Other modules add their forms ("delete display"...) by finding these lists through
// the prefix commands.
static command_record *enable_commands = nullptr;
// Separate from `enable_commands`, so that "enable breakpoints" can have its own "once" and
// "delete".
static command_record *enable_breakpoints_commands = nullptr;
// Holds "breakpoints", which lets "disable breakpoints 3" work like "disable 3".
static command_record *disable_commands = nullptr;
// Starts with "breakpoints" here; commands that delete other kinds of objects belong in the same
// list.
static command_record *delete_commands = nullptr;


// The list of "maintenance info", found through the commands that own it (null when the
// maintenance commands are not registered).
static command_record **maintenance_info_list ()
{
  // The lookup works on a cursor into this text. Any text left over means that not every word was
  // matched, and the command found is then not the one wanted.
  const char *text = "maintenance info";
  command_record *c = find_command_word(&text, top_level_commands, nullptr, false);
  if (!c || c == ambiguous_command || *text || !c->prefix_list)
    return nullptr;
  // Returns the address of the list head instead of the head itself, so that a registration can
  // change the list.
  return c->prefix_list;
}

// "maintenance info breakpoints" goes in after the maintenance commands exist.
void init_breakpoint_maintenance_commands ()
{
  // When the maintenance commands are absent this does nothing and reports no error, so the call
  // itself is harmless but the command stays unavailable.
  command_record **list = maintenance_info_list();
  if (!list)
    return;
  register_command("breakpoints", class_internals, cmd_maintenance_info_breakpoints,
                   "Status of all breakpoints, or breakpoint number NUMBER.\n"
                   "The \"Type\" column indicates one of:\n"
                   "\tbreakpoint     - normal breakpoint\n"
                   "\twatchpoint     - watchpoint\n"
                   "\tlongjmp        - internal breakpoint used to step through longjmp()\n"
                   "\tlongjmp resume - internal breakpoint at the target of longjmp()\n"
                   "\tuntil          - internal breakpoint used by the \"until\" command\n"
                   "\tfinish         - internal breakpoint used by the \"finish\" command\n"
                   "The \"Disp\" column contains one of \"keep\", \"del\", or \"dis\" to indicate\n"
                   "the disposition of the breakpoint after it gets hit.  \"dis\" means that the\n"
                   "breakpoint will be disabled.  The \"Address\" and \"What\" columns indicate the\n"
                   "address and file/line number respectively.",
                   list);
}

void init_breakpoint_module ()
{
  // The counter is set without "$bpnum": the value module is not set up yet.
  while (breakpoint_chain)
    discard_breakpoint(breakpoint_chain);
  // With the counter at 0 and the chain empty, "commands" without an argument looks for number 0
  // and reports that there is no such breakpoint.
  breakpoint_counter = 0;

  register_top_command("ignore", class_breakpoints, cmd_ignore,
                       "Set ignore-count of breakpoint number N to COUNT.\n"
                       "Usage is `ignore N COUNT'.");
  register_top_command("commands", class_breakpoints, cmd_commands,
                       "Set commands to be executed when a breakpoint is hit.\n"
                       "Give breakpoint number as argument after \"commands\".\n"
                       "With no argument, the targeted breakpoint is the last one set.\n"
                       "The commands themselves follow starting on the next line.\n"
                       "Type a line containing \"end\" to indicate the end of them.\n"
                       "Give \"silent\" as the first line to make the breakpoint silent;\n"
                       "then no output is printed when it is hit, except what the commands print.");
  // Giving only the number, as in "condition 2", removes the condition.
  register_top_command("condition", class_breakpoints, cmd_condition,
                       "Specify breakpoint number N to break only if COND is true.\n"
                       "Usage is `condition N COND', where N is an integer and COND is an\n"
                       "expression to be evaluated whenever breakpoint N is reached.  ");
  register_top_command("tbreak", class_breakpoints, cmd_tbreak,
                       "Set a temporary breakpoint.  Args like \"break\" command.\n"
                       "Like \"break\" except the breakpoint is only temporary,\n"
                       "so it will be deleted when hit.  Equivalent to \"break\" followed\n"
                       "by using \"enable delete\" on the breakpoint number.");
  register_top_command("hbreak", class_breakpoints, cmd_hbreak,
                       "Set a hardware assisted  breakpoint. Args like \"break\" command.\n"
                       "Like \"break\" except the breakpoint requires hardware support,\n"
                       "some target hardware may not have this support.");
  register_top_command("thbreak", class_breakpoints, cmd_thbreak,
                       "Set a temporary hardware assisted breakpoint. Args like \"break\" command.\n"
                       "Like \"hbreak\" except the breakpoint is only temporary,\n"
                       "so it will be deleted when hit.");

  // A prefix command with its own handler: `cmd_enable` covers the bare form and the number lists,
  // while the words in `enable_commands` lead to the variants.
  register_prefix_command("enable", class_breakpoints, cmd_enable,
                          "Enable some breakpoints.\n"
                          "Give breakpoint numbers (separated by spaces) as arguments.\n"
                          "With no subcommand, breakpoints are enabled until you command otherwise.\n"
                          "This is used to cancel the effect of the \"disable\" command.\n"
                          "With a subcommand you can enable temporarily.",
                          &enable_commands, "enable ", 1, &top_level_commands);
  register_top_alias("en", "enable", class_breakpoints, 1);
  // Runs the same handler as "enable" but has its own list of subcommands, so both "enable
  // breakpoints 3" and "enable breakpoints once 3" can be typed.
  register_abbrev_prefix_command("breakpoints", class_breakpoints, cmd_enable,
                                 "Enable some breakpoints.\n"
                                 "Give breakpoint numbers (separated by spaces) as arguments.\n"
                                 "This is used to cancel the effect of the \"disable\" command.\n"
                                 "May be abbreviated to simply \"enable\".\n",
                                 &enable_breakpoints_commands, "enable breakpoints ", 1,
                                 &enable_commands);
  // Each of these two help texts is used by two registrations. Being static, they outlive this
  // function, as the string literals passed elsewhere do.
  static const char once_doc[] =
      "Enable breakpoints for one hit.  Give breakpoint numbers.\n"
      "If a breakpoint is hit while enabled in this fashion, it becomes disabled.";
  static const char delete_doc[] =
      "Enable breakpoints and delete when hit.  Give breakpoint numbers.\n"
      "If a breakpoint is hit while enabled in this fashion, it is deleted.";
  register_command("once", class_none, cmd_enable_once, once_doc, &enable_breakpoints_commands);
  register_command("delete", class_none, cmd_enable_delete, delete_doc,
                   &enable_breakpoints_commands);
  // Registered a second time, directly under "enable", so that "enable delete 3" and "enable
  // breakpoints delete 3" reach the same handler with the same argument.
  register_command("delete", class_none, cmd_enable_delete, delete_doc, &enable_commands);
  register_command("once", class_none, cmd_enable_once, once_doc, &enable_commands);

  register_prefix_command("disable", class_breakpoints, cmd_disable,
                          "Disable some breakpoints.\n"
                          "Arguments are breakpoint numbers with spaces in between.\n"
                          "To disable all breakpoints, give no argument.\n"
                          "A disabled breakpoint is not forgotten, but has no effect until reenabled.",
                          &disable_commands, "disable ", 1, &top_level_commands);
  register_top_alias("dis", "disable", class_breakpoints, 1);
  register_top_alias("disa", "disable", class_breakpoints, 1);
  // An ordinary command, not a prefix: there are no variants of disabling, so the words after it
  // are taken as breakpoint numbers.
  register_command("breakpoints", class_aliases, cmd_disable,
                   "Disable some breakpoints.\n"
                   "Arguments are breakpoint numbers with spaces in between.\n"
                   "To disable all breakpoints, give no argument.\n"
                   "A disabled breakpoint is not forgotten, but has no effect until reenabled.\n"
                   "This command may be abbreviated \"disable\".",
                   &disable_commands);

  register_prefix_command("delete", class_breakpoints, cmd_delete,
                          "Delete some breakpoints or auto-display expressions.\n"
                          "Arguments are breakpoint numbers with spaces in between.\n"
                          "To delete all breakpoints, give no argument.\n"
                          "\n"
                          "Also a prefix command for deletion of other VORN objects.\n"
                          "The \"unset\" command is also an alias for \"delete\".",
                          &delete_commands, "delete ", 1, &top_level_commands);
  register_top_alias("d", "delete", class_breakpoints, 1);
  // Shares `cmd_delete` with the prefix itself, so "delete breakpoints" without numbers also asks
  // before it deletes everything.
  register_command("breakpoints", class_aliases, cmd_delete,
                   "Delete some breakpoints or auto-display expressions.\n"
                   "Arguments are breakpoint numbers with spaces in between.\n"
                   "To delete all breakpoints, give no argument.\n"
                   "This command may be abbreviated \"delete\".",
                   &delete_commands);

  register_top_command("clear", class_breakpoints, cmd_clear,
                       "Clear breakpoint at specified line or function.\n"
                       "Argument may be line number, function name, or \"*\" and an address.\n"
                       "If line number is specified, all breakpoints in that line are cleared.\n"
                       "If function is specified, breakpoints at beginning of function are cleared.\n"
                       "If an address is specified, breakpoints at that address are cleared.\n"
                       "\n"
                       "With no argument, clears all breakpoints in the line that the selected frame\n"
                       "is executing in.\n"
                       "\n"
                       "See also the \"delete\" command which clears breakpoints by number.");
  register_top_command("break", class_breakpoints, cmd_break,
                       "Set breakpoint at specified line or function.\n"
                       "Argument may be line number, function name, or \"*\" and an address.\n"
                       "If line number is specified, break at start of code for that line.\n"
                       "If function is specified, break at start of code for that function.\n"
                       "If an address is specified, break at that exact address.\n"
                       "With no arg, uses current execution address of selected stack frame.\n"
                       "This is useful for breaking on return to a stack frame.\n"
                       "\n"
                       "Multiple breakpoints at one place are permitted, and useful if conditional.\n"
                       "\n"
                       "Do \"help breakpoints\" for info on other commands dealing with breakpoints.");
  register_top_alias("b", "break", class_running, 1);
  register_top_alias("br", "break", class_running, 1);
  register_top_alias("bre", "break", class_running, 1);
  register_top_alias("brea", "break", class_running, 1);

  register_info_command("breakpoints", cmd_info_breakpoints,
                        "Status of user-settable breakpoints, or breakpoint number NUMBER.\n"
                        "The \"Type\" column indicates one of:\n"
                        "\tbreakpoint     - normal breakpoint\n"
                        "\twatchpoint     - watchpoint\n"
                        "The \"Disp\" column contains one of \"keep\", \"del\", or \"dis\" to indicate\n"
                        "the disposition of the breakpoint after it gets hit.  \"dis\" means that the\n"
                        "breakpoint will be disabled.  The \"Address\" and \"What\" columns indicate the\n"
                        "address and file/line number respectively.\n"
                        "\n"
                        "Convenience variable \"$_\" and default examine address for \"x\"\n"
                        "are set to the address of the last breakpoint listed.\n"
                        "\n"
                        "Convenience variable \"$bpnum\" contains the number of the last\n"
                        "breakpoint set.");
  register_top_command("catch", class_breakpoints, cmd_catch,
                       "Set breakpoints to catch exceptions that are raised.\n"
                       "Argument may be a single exception to catch, multiple exceptions\n"
                       "to catch, or the default exception \"default\".  If no arguments\n"
                       "are given, breakpoints are set at all exception handlers catch clauses\n"
                       "within the current scope.\n"
                       "\n"
                       "A condition specified for the catch applies to all breakpoints set\n"
                       "with this command\n"
                       "\n"
                       "Do \"help breakpoints\" for info on other commands dealing with breakpoints.");
  register_top_command("watch", class_breakpoints, cmd_watch,
                       "Set a watchpoint for an expression.\n"
                       "A watchpoint stops execution of your program whenever the value of\n"
                       "an expression changes.");
  register_top_command("rwatch", class_breakpoints, cmd_rwatch,
                       "Set a read watchpoint for an expression.\n"
                       "A watchpoint stops execution of your program whenever the value of\n"
                       "an expression is read.");
  register_top_command("awatch", class_breakpoints, cmd_awatch,
                       "Set a watchpoint for an expression.\n"
                       "A watchpoint stops execution of your program whenever the value of\n"
                       "an expression is either read or written.");
  // Uses the same handler as "info breakpoints", so the listing is not limited to watchpoints.
  register_info_command("watchpoints", cmd_info_breakpoints, "Synonym for ``info breakpoints''.");
}
