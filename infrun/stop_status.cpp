// infrun/stop_status.cpp: what the breakpoints say about a stop.  At each trap the wait
// loop asks for the chain of breakpoints reached (one entry each, deciding whether it
// stops the program and whether the stop is announced), reduces it to one action through
// a fixed table, and after the stop has the announcement printed, the breakpoints whose
// disposition asks for it deleted, and the command lists run.
#include "infrun/breakpoint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/errors.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "infrun/run_control_internal.h"
#include "lang/lang.h"
#include "support/strings.h"

stop_status_entry *last_stop_status = nullptr;
int breakpoint_commands_running = 0;
int program_proceeded = 0;

// Each entry runs its own copy of the breakpoint's command list: the breakpoint may be
// deleted (by its disposition at the stop, or by one of its own commands) before or while
// the list runs, and a command that resumes the program frees the chain being run.
static command_node *copy_command_nodes (const command_node *node)
{
  command_node *head = nullptr, **tail = &head;
  for (; node; node = node->next_line)
    {
      auto *copy = static_cast<command_node *>(std::calloc(1, sizeof(command_node)));
      if (!copy)
        report_error("virtual memory exhausted.");
      *tail = copy;
      tail = &copy->next_line;
      copy->line = node->line ? copy_string(node->line) : nullptr;
      copy->control_kind = node->control_kind;
      if (node->body_count > 0)
        {
          grow_node_bodies(copy, node->body_count);
          for (int i = 0; i < node->body_count; i++)
            copy->bodies[i] = copy_command_nodes(node->bodies[i]);
        }
    }
  return head;
}

// ---- Entries ----------------------------------------------------------------------------

stop_status_entry *new_stop_status_entry (breakpoint_record *b, stop_status_entry *previous)
{
  auto *entry = static_cast<stop_status_entry *>(std::calloc(1, sizeof(stop_status_entry)));
  if (!entry)
    report_error("virtual memory exhausted.");
  entry->reached_breakpoint = b;
  entry->print_routine = print_stop_normally;
  if (previous)
    previous->chain_next = entry;
  return entry;
}

void stop_status_clear (stop_status_entry **head)
{
  while (*head)
    {
      stop_status_entry *next = (*head)->chain_next;
      free_command_nodes(&(*head)->command_list);
      std::free((*head)->old_value);
      std::free(*head);
      *head = next;
    }
}

stop_status_entry *stop_status_copy (stop_status_entry *head)
{
  stop_status_entry *copy = nullptr, *last = nullptr;
  for (; head; head = head->chain_next)
    {
      stop_status_entry *entry = new_stop_status_entry(head->reached_breakpoint, last);
      entry->command_list = copy_command_nodes(head->command_list);
      entry->old_value = head->old_value ? value_duplicate(head->old_value) : nullptr;
      if (entry->old_value)
        value_unlink_from_chain(entry->old_value);
      entry->print_flag = head->print_flag;
      entry->stop_flag = head->stop_flag;
      entry->print_routine = head->print_routine;
      if (!copy)
        copy = entry;
      last = entry;
    }
  return copy;
}

stop_status_entry *stop_status_find_breakpoint (stop_status_entry *head, breakpoint_record *b)
{
  for (; head; head = head->chain_next)
    if (head->reached_breakpoint == b)
      return head;
  return nullptr;
}

int stop_status_next_number (stop_status_entry **head)
{
  stop_status_entry *entry = *head;
  if (!entry)
    return 0;
  *head = entry->chain_next;
  return entry->reached_breakpoint ? entry->reached_breakpoint->number : -1;
}

int stop_status_first_type (stop_status_entry *head)
{
  return head && head->reached_breakpoint ? head->reached_breakpoint->kind : -1;
}

// ---- Building the chain -----------------------------------------------------------------

namespace {

int recheck_caught (void *entry)
{
  return recheck_watchpoint_value(static_cast<stop_status_entry *>(entry));
}

int condition_false_caught (void *condition)
{
  return condition_is_false(static_cast<parsed_expression *>(condition));
}

struct language_radix {
  int language;
};

// Selecting the language that is current already changes nothing (its checks and texts
// are those of the current language): it is not done, at each hit of a condition.
void select_language_unless_current (int language)
{
  if (!current_language || current_language->id != language)
    language_select_by_id(language);
}

void restore_language (void *argument)
{
  select_language_unless_current(static_cast<language_radix *>(argument)->language);
}

}  // namespace

int condition_is_false (parsed_expression *condition)
{
  value_chain_mark_t mark = value_chain_mark();
  value_object *value = expression_evaluate(condition);
  int is_false = !value_is_true(value);
  value_chain_free_back_to(mark);
  return is_false;
}

// A function of the program called by a condition can stop at a temporary breakpoint,
// which that stop deletes: entries of the chain being built (the condition's own
// breakpoint among them) then name no breakpoint, as a stop status does whose record
// was deleted.
static void forget_deleted_records (stop_status_entry *head)
{
  for (stop_status_entry *e = head; e; e = e->chain_next)
    if (e->reached_breakpoint && !breakpoint_in_chain(e->reached_breakpoint))
      e->reached_breakpoint = nullptr;
}

// An error that unwinds out of the build (a watched expression or a frame that cannot
// be read) frees the part of the chain built so far.
static void free_partial_chain (void *head)
{
  stop_status_clear(static_cast<stop_status_entry **>(head));
}

stop_status_entry *build_stop_status (target_address pc, int not_a_breakpoint)
{
  if (!breakpoint_chain)
    return nullptr;             // nothing can have been reached (a step with none set)
  stop_status_entry *head = nullptr, *last = nullptr;
  cleanup_mark partial = push_cleanup(free_partial_chain, &head);
  // A condition or a watched expression may call a function of the program, whose stops
  // can delete records of the chain (a temporary breakpoint it reached): walk a snapshot,
  // and take each record only while it is still in the chain.
  std::vector<breakpoint_record *> records;
  ALL_BREAKPOINTS(b)
    records.push_back(b);
  for (breakpoint_record *b : records)
    {
      if (!breakpoint_in_chain(b) || !breakpoint_is_enabled(b))
        continue;
      bool watch = breakpoint_is_watchpoint_type(b->kind);
      if (!watch)
        {
          if (b->address != pc || not_a_breakpoint)
            continue;
          if (overlay_mode != OVERLAY_OFF && section_overlaid(b->code_section)
              && !overlay_section_mapped(b->code_section))
            continue;
        }

      b->hit_count++;
      stop_status_entry *entry = new_stop_status_entry(b, last);
      if (!head)
        head = entry;
      last = entry;
      entry->stop_flag = 1;
      entry->print_flag = 1;

      if (b->kind == bp_watchpoint || b->kind == bp_hardware_watchpoint)
        {
          char lead[80];
          std::snprintf(lead, sizeof lead, "Error evaluating expression for watchpoint %d\n",
                        b->number);
          int result = call_catching_errors(recheck_caught, entry, lead, CATCH_ALL);
          if (result == 1)
            entry->print_routine = print_stop_done;
          else if (result == 3)
            {
              entry->print_routine = print_stop_nothing;
              entry->stop_flag = 0;
              continue;
            }
          else if (result != 2)
            {
              paged_printf("Watchpoint %d deleted.\n", b->number);
              b->disposition = DISP_DELETE_AT_NEXT_STOP;
              if (b->related)
                b->related->disposition = DISP_DELETE_AT_NEXT_STOP;
              entry->print_routine = print_stop_done;
            }
        }
      else if (b->kind == bp_read_watchpoint || b->kind == bp_access_watchpoint)
        continue;

      if (b->limit_frame && b->limit_frame != innermost_frame()->frame_address)
        entry->stop_flag = 0;
      else
        {
          int condition_false = 0;
          if (b->condition_expression)
            {
              select_frame_at_level(innermost_frame(), 0);
              // Conditions are evaluated in the language they were written in.
              language_radix saved = {current_language ? current_language->id : LANG_C};
              cleanup_mark mark = push_cleanup(restore_language, &saved);
              // Only the condition's own values go afterwards: this may run inside the
              // evaluation of an expression that called a function of the program.
              value_chain_mark_t values = value_chain_mark();
              if (b->condition_expression->language)
                select_language_unless_current(b->condition_expression->language->id);
              condition_false = call_catching_errors(condition_false_caught,
                                                     b->condition_expression,
                                                     "Error in testing breakpoint condition:\n",
                                                     CATCH_ALL);
              run_cleanups_to(mark);
              value_chain_free_back_to(values);
              forget_deleted_records(head);
            }
          if (condition_false)
            entry->stop_flag = 0;
          else if (!entry->reached_breakpoint)
            ;                     // the condition's call deleted it: nothing more to do
          else if (b->ignore_count > 0)
            {
              b->ignore_count--;
              entry->stop_flag = 0;
            }
          else
            {
              if (b->disposition == DISP_DISABLE)
                b->enable_state = BP_DISABLED;
              const command_node *commands = b->command_list;
              if (b->silent_flag)
                entry->print_flag = 0;
              if (commands && commands->line && std::strcmp(commands->line, "silent") == 0)
                {
                  commands = commands->next_line;
                  entry->print_flag = 0;
                }
              entry->command_list = copy_command_nodes(commands);
            }
        }
      if (!entry->stop_flag || !entry->print_flag)
        entry->print_routine = print_stop_nothing;
    }

  if (head && !head->stop_flag && head->reached_breakpoint
      && head->reached_breakpoint->kind >= bp_hardware_watchpoint
      && head->reached_breakpoint->kind <= bp_access_watchpoint)
    {
      remove_breakpoints_from_target();
      insert_breakpoints_into_target();
    }
  drop_cleanups_to(partial);
  return head;
}

// ---- The action -------------------------------------------------------------------------

static const int stop_action_table[11][10] = {
  /* no effect   */ {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
  /* watch quiet */ {1, 1, 2, 1, 1, 1, 1, 7, 8, 9},
  /* watch print */ {2, 2, 2, 2, 2, 2, 2, 7, 8, 9},
  /* no stop     */ {3, 1, 2, 3, 4, 6, 6, 7, 8, 9},
  /* break quiet */ {1, 1, 2, 1, 1, 1, 1, 7, 8, 9},
  /* break print */ {2, 2, 2, 2, 2, 2, 2, 7, 8, 9},
  /* jump        */ {4, 1, 2, 4, 2, 2, 2, 7, 8, 9},
  /* jump resume */ {5, 1, 2, 6, 2, 2, 2, 7, 8, 9},
  /* step resume */ {7, 7, 7, 7, 7, 7, 7, 7, 8, 9},
  /* sigtramp    */ {8, 8, 8, 8, 8, 8, 8, 8, 8, 9},
  /* shlib       */ {9, 9, 9, 9, 9, 9, 9, 9, 8, 9},
};

static int stop_class_of (const stop_status_entry *e)
{
  int kind = e->reached_breakpoint->kind;
  if (kind >= bp_watchpoint && kind <= bp_access_watchpoint)
    return !e->stop_flag ? STOP_CLASS_NO_EFFECT
           : e->print_flag ? STOP_CLASS_WATCH_PRINT : STOP_CLASS_WATCH_QUIET;
  switch (kind)
    {
    case bp_breakpoint:
    case bp_hardware_breakpoint:
    case bp_until:
    case bp_finish:
      return !e->stop_flag ? STOP_CLASS_NO_STOP
             : e->print_flag ? STOP_CLASS_BREAK_PRINT : STOP_CLASS_BREAK_QUIET;
    case bp_longjmp:          return STOP_CLASS_JUMP;
    case bp_longjmp_resume:   return STOP_CLASS_JUMP_RESUME;
    case bp_step_resume:      return e->stop_flag ? STOP_CLASS_STEP_RESUME : STOP_CLASS_NO_STOP;
    case bp_sigtramp:         return STOP_CLASS_SIGTRAMP;
    case bp_watchpoint_scope: return STOP_CLASS_NO_STOP;
    case bp_call_dummy:       return STOP_CLASS_BREAK_QUIET;
    case bp_shlib_events:     return STOP_CLASS_SHLIB;
    default:                  return STOP_CLASS_NO_EFFECT;
    }
}

int stop_status_action (stop_status_entry *head, int *call_dummy)
{
  int action = STOP_ACTION_NONE;
  *call_dummy = 0;
  for (stop_status_entry *e = head; e; e = e->chain_next)
    if (e->reached_breakpoint)
      {
        action = stop_action_table[stop_class_of(e)][action];
        if (e->reached_breakpoint->kind == bp_call_dummy)
          *call_dummy = 1;
      }
  return action;
}

// ---- Printing ---------------------------------------------------------------------------

int print_stop_normally (stop_status_entry *entry)
{
  breakpoint_record *b = entry->reached_breakpoint;
  if (!b)
    return 0;
  switch (b->kind)
    {
    case bp_breakpoint:
    case bp_hardware_breakpoint:
      annot_breakpoint(b->number);
      paged_printf("\nBreakpoint %d, ", b->number);
      return 0;
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_access_watchpoint:
      if (entry->old_value)
        {
          annot_watchpoint(b->number);
          announce_breakpoint(b);
          paged_printf("\nOld value = ");
          print_value_object(entry->old_value, debugger_stdout, 0, print_pretty);
          paged_printf("\nNew value = ");
          if (b->watch_value)
            print_value_object(b->watch_value, debugger_stdout, 0, print_pretty);
          paged_printf("\n");
          std::free(entry->old_value);
          entry->old_value = nullptr;
          return -1;
        }
      if (b->kind != bp_access_watchpoint)
        return -1;
      [[fallthrough]];
    case bp_read_watchpoint:
      announce_breakpoint(b);
      paged_printf("\nValue = ");
      if (b->watch_value)
        print_value_object(b->watch_value, debugger_stdout, 0, print_pretty);
      paged_printf("\n");
      return -1;
    default:
      return 0;
    }
}

int print_stop_done (stop_status_entry *)
{
  return 0;
}

int print_stop_nothing (stop_status_entry *)
{
  return -1;
}

int stop_status_print (stop_status_entry *head)
{
  for (; head; head = head->chain_next)
    {
      int result = head->print_routine ? head->print_routine(head) : -1;
      if (result >= 0)
        return result;
    }
  return 0;
}

// ---- After the stop ---------------------------------------------------------------------

void delete_breakpoints_after_stop (stop_status_entry *head)
{
  for (stop_status_entry *e = head; e; e = e->chain_next)
    if (e->stop_flag && e->reached_breakpoint
        && e->reached_breakpoint->disposition == DISP_DELETE)
      discard_breakpoint(e->reached_breakpoint);
  // Deleting one record may delete or change others: look again from the start.
  for (bool again = true; again;)
    {
      again = false;
      ALL_BREAKPOINTS(b)
        if (b->disposition == DISP_DELETE_AT_NEXT_STOP)
          {
            discard_breakpoint(b);
            again = true;
            break;
          }
    }
}

void delete_breakpoints_after_stop_cleanup (void *)
{
  delete_breakpoints_after_stop(last_stop_status);
}

void stop_status_drop_commands (stop_status_entry *head)
{
  for (; head; head = head->chain_next)
    {
      free_command_nodes(&head->command_list);
      std::free(head->old_value);
      head->old_value = nullptr;
    }
}

static void end_command_run (void *)
{
  breakpoint_commands_running = 0;
}

void stop_status_run_commands (stop_status_entry **head)
{
  if (breakpoint_commands_running)
    return;
  breakpoint_commands_running = 1;
  cleanup_mark mark = push_cleanup(end_command_run, nullptr);
restart:
  program_proceeded = 0;
  for (stop_status_entry *e = *head; e; e = e->chain_next)
    {
      // The list is taken off the entry: resuming the program frees the entry.
      command_node *list = e->command_list;
      e->command_list = nullptr;
      cleanup_mark list_mark = push_cleanup(free_command_nodes_cleanup, &list);
      for (command_node *line = list; line; line = line->next_line)
        {
          run_command_node(line);
          if (program_proceeded)
            break;
        }
      run_cleanups_to(list_mark);
      if (program_proceeded)
        goto restart;
    }
  run_cleanups_to(mark);
}
