// infrun/watchpoint.cpp: software watchpoints.  "watch" makes a record whose expression
// is evaluated again after every single step (run control steps while one is enabled);
// an expression that uses local variables is bound to its frame, and a companion
// "watchpoint scope" breakpoint at the caller's return point ends it when that frame
// returns.  "rwatch" and "awatch" need hardware support, which no target here offers.
//
// Divisions: setting watchpoints; the check after a step; the query of run control.
#include "infrun/breakpoint.h"

#include <cstdlib>
#include <cstring>

#include "infrun/run_control_internal.h"
#include "core/errors.h"
#include "core/output.h"
#include "lang/lang.h"
#include "symtab/types.h"

enum watch_kind : int {
  WATCH_WRITE = 0,              // watch
  WATCH_READ = 1,               // rwatch
  WATCH_ACCESS = 2,             // awatch
};

// ---- Setting watchpoints ------------------------------------------------------------

// A heap copy of [start, end) without the blanks at its end.
static char *copy_trimmed (const char *start, const char *end)
{
  while (end > start && (end[-1] == ' ' || end[-1] == '\t'))
    --end;
  size_t length = static_cast<size_t>(end - start);
  char *text = static_cast<char *>(checked_alloc(length + 1));
  std::memcpy(text, start, length);
  text[length] = '\0';
  return text;
}

// How many of the values an evaluation made (from "value" back to "mark") a hardware
// watchpoint would have to watch: the ones in memory of at most 4 bytes.  0 as soon as a
// value is an lvalue of another kind that cannot be changed.
static int hardware_watch_value_count (value_object *value, value_chain_mark_t mark)
{
  int count = 0;
  for (value_object *v = value; v && v != mark; v = v->next)
    {
      if (v->lval == LVAL_IN_MEMORY)
        {
          if (type_resolve(v->type)->length <= 4)
            ++count;
        }
      else if (v->lval != LVAL_NONE && !v->modifiable)
        return 0;
    }
  return count;
}

static void free_expression_cleanup (void *address_of_expression)
{
  auto **expression = static_cast<parsed_expression **>(address_of_expression);
  std::free(*expression);
  *expression = nullptr;
}

void set_watchpoint (const char *text, int kind, int from_tty)
{
  (void) from_tty;
  if (!text)
    text = "";
  block *context = target_has_stack() ? selected_frame_block() : nullptr;

  // 1. The expression, and the innermost block of the locals it uses.
  parse_innermost_block = nullptr;
  const char *cursor = text;
  parsed_expression *expression = parse_expression_at(&cursor, context, 0);
  cleanup_mark mark = push_cleanup(free_expression_cleanup, &expression);
  const block *valid_block = parse_innermost_block;
  const char *expression_end = cursor;

  // 2. Its value now.
  value_chain_mark_t values = value_chain_mark();
  value_object *value = expression_evaluate(expression);
  if (value->lazy)
    value_fetch_contents(value);

  // 3. An "if" condition after it.  A keyword that ends the text gives the parser an
  // empty condition (and its error) instead of reading past the end.
  while (*cursor == ' ' || *cursor == '\t')
    ++cursor;
  const char *word_end = cursor;
  while (*word_end && *word_end != ' ' && *word_end != '\t')
    ++word_end;
  parsed_expression *condition = nullptr;
  push_cleanup(free_expression_cleanup, &condition);
  char *condition_text = nullptr;
  push_cleanup(free_through_pointer, &condition_text);
  size_t word_length = static_cast<size_t>(word_end - cursor);
  if (word_length && word_length <= 2 && std::strncmp(cursor, "if", word_length) == 0)
    {
      const char *condition_start = *word_end ? word_end + 1 : word_end;
      const char *condition_cursor = condition_start;
      condition = parse_expression_at(&condition_cursor, context, 0);
      condition_text = copy_trimmed(condition_start, condition_cursor);
      cursor = condition_cursor;
    }

  // 4. Nothing may follow.
  if (*cursor)
    report_error("Junk at end of command.");

  // 5. The hardware kinds have no support here; plain "watch" always goes on.
  int count = hardware_watch_value_count(value, values);
  if (kind != WATCH_WRITE)
    {
      if (count == 0)
        report_error("Expression cannot be implemented with read/access watchpoint.");
      report_error("Target does not have this type of hardware watchpoint support.");
    }

  // 6-8. The record, bound to the innermost frame running the expression's block.
  value_unlink_from_chain(value);
  breakpoint_record *b = new_breakpoint_record(code_location{nullptr, nullptr, 0, 0, 0});
  store_breakpoint_counter(breakpoint_counter + 1);
  b->number = breakpoint_counter;
  b->disposition = DISP_KEEP;
  b->watch_expression = expression;
  b->valid_block = valid_block;
  b->expression_text = copy_trimmed(text, expression_end);
  b->watch_value = value;
  b->condition_expression = condition;
  b->condition_text = condition_text;
  expression = nullptr;
  condition = nullptr;
  condition_text = nullptr;
  drop_cleanups_to(mark);

  frame_record *caller = nullptr;
  if (valid_block)
    if (frame_record *frame = innermost_frame_in_block(valid_block))
      {
        b->watch_frame = frame->frame_address;
        caller = caller_frame(frame);
      }
  b->kind = bp_watchpoint;

  // 9. The scope breakpoint at the caller's return point.
  if (valid_block && caller)
    {
      breakpoint_record *scope
          = new_breakpoint_record(code_location{nullptr, nullptr, 0, caller->pc, 0});
      store_breakpoint_counter(breakpoint_counter + 1);
      scope->number = breakpoint_counter;
      scope->kind = bp_watchpoint_scope;
      scope->enable_state = BP_ENABLED;
      scope->disposition = DISP_DELETE;
      scope->limit_frame = caller->frame_address;
      scope->address = caller->pc;
      b->related = scope;
    }

  // 10.
  value_chain_free_back_to(values);
  announce_breakpoint(b);
}

void cmd_watch (const char *args, int from_tty) { set_watchpoint(args, WATCH_WRITE, from_tty); }
void cmd_rwatch (const char *args, int from_tty) { set_watchpoint(args, WATCH_READ, from_tty); }
void cmd_awatch (const char *args, int from_tty) { set_watchpoint(args, WATCH_ACCESS, from_tty); }

// ---- The check after a step ---------------------------------------------------------

// The scope breakpoint of "b" while it is still on the chain (it can be deleted on its
// own by number, leaving the watchpoint's pointer stale).
static breakpoint_record *live_related (const breakpoint_record *b)
{
  if (b->related)
    ALL_BREAKPOINTS(other)
      if (other == b->related)
        return other;
  return nullptr;
}

int recheck_watchpoint_value (stop_status_entry *entry)
{
  breakpoint_record *b = entry->reached_breakpoint;
  if (b->valid_block)
    {
      reset_frame_cache();
      frame_record *frame = find_frame_by_address(b->watch_frame);
      if (!frame)
        {
          paged_printf("Watchpoint %d deleted because the program has left the block in\n"
                       "which its expression is valid.\n", b->number);
          if (breakpoint_record *scope = live_related(b))
            scope->disposition = DISP_DELETE_AT_NEXT_STOP;
          b->disposition = DISP_DELETE_AT_NEXT_STOP;
          return 1;
        }
      int level = 0;
      for (frame_record *f = innermost_frame(); f && f != frame; f = caller_frame(f))
        ++level;
      select_frame_at_level(frame, level);
    }

  value_chain_mark_t mark = value_chain_mark();
  value_object *value = expression_evaluate(b->watch_expression);
  if (b->watch_value && value_compare_equal(value, b->watch_value))
    {
      value_chain_free_back_to(mark);
      return 3;
    }
  if (value->lazy)
    value_fetch_contents(value);
  value_unlink_from_chain(value);
  value_chain_free_back_to(mark);
  // A watchpoint whose value could not be read when it was enabled has nothing to compare
  // with: the first value it reads becomes its value, without a stop.
  if (!b->watch_value)
    {
      b->watch_value = value;
      return 3;
    }
  std::free(entry->old_value);
  entry->old_value = b->watch_value;
  b->watch_value = value;
  return 2;
}

// ---- The query of run control -------------------------------------------------------

int software_watchpoint_enabled ()
{
  ALL_BREAKPOINTS(b)
    if (b->kind == bp_watchpoint && b->enable_state == BP_ENABLED)
      return 1;
  return 0;
}
