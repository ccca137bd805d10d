// infrun/thread.cpp: the threads the debugger has seen, each with the stepping state it
// keeps while another thread is current, and the commands "info threads", "thread",
// "thread apply" and "thread apply all".
//
// Divisions: the thread list; switching threads; the commands; the initialiser.
#include "infrun/target.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "infrun/run_control_internal.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"

// One thread: its pid (-1 once known to be dead), its number and the stepping words
// saved while it is not the current thread.
struct thread_record {
  // The list owns its records; whoever unlinks one also deletes it.
  thread_record *next;
  int pid;
  // Stays the same for the life of the record, even when other threads are removed or this one
  // dies.
  int number;
  thread_stepping_words stepping;
};

// ---- The thread list ----------------------------------------------------------------

// Newest first; the counter is the highest number given out.
static thread_record *thread_list = nullptr;
// Deleting a record does not lower it: after threads 1, 2 and 3, removing 3 still makes the next
// one 4.
static int thread_counter = 0;

void forget_all_threads ()
{
  // A list that is already empty returns before the reset, so numbering goes on if the records
  // were removed one by one.
  if (!thread_list)
    return;
  while (thread_list)
    {
      // The successor must be read before the record that holds it is deleted.
      thread_record *next = thread_list->next;
      delete thread_list;
      thread_list = next;
    }
  thread_counter = 0;
}

void add_thread_record (int pid)
{
  // The increment comes before use, so numbers start at 1 and 0 stays free to mean "no thread".
  // The stepping words start out value-initialised. Pids are not checked for duplicates; a lookup
  // by pid finds the newest record.
  thread_list = new thread_record{thread_list, pid, ++thread_counter, {}};
}

void delete_thread_record (int pid)
{
  // The link is the pointer that leads to the record, so the head is unlinked in the same way as a
  // later one. An unknown pid changes nothing.
  for (thread_record **link = &thread_list; *link; link = &(*link)->next)
    if ((*link)->pid == pid)
      {
        thread_record *gone = *link;
        *link = gone->next;
        delete gone;
        return;
      }
}

static thread_record *thread_of_number (int number)
{
  for (thread_record *t = thread_list; t; t = t->next)
    if (t->number == number)
      return t;
  return nullptr;
}

// A record marked dead no longer matches the pid it once had, so a new thread that reuses the pid
// is not confused with it.
static thread_record *thread_of_pid (int pid)
{
  for (thread_record *t = thread_list; t; t = t->next)
    if (t->pid == pid)
      return t;
  return nullptr;
}

int thread_number_exists (int number) { return thread_of_number(number) != nullptr; }

int thread_number_of_pid (int pid)
{
  thread_record *t = thread_of_pid(pid);
  return t ? t->number : 0;
}

int pid_of_thread_number (int number)
{
  thread_record *t = thread_of_number(number);
  // -1 answers both for an unknown number and for a thread known to be dead.
  return t ? t->pid : -1;
}

int pid_is_known_thread (int pid) { return thread_of_pid(pid) != nullptr; }

void save_thread_stepping_state (int pid, const thread_stepping_words &words)
{
  // An unknown pid becomes number 0, which no record has, so the words are silently not kept.
  if (thread_record *t = thread_of_number(thread_number_of_pid(pid)))
    t->stepping = words;
}

void restore_thread_stepping_state (int pid, thread_stepping_words *words)
{
  // For an unknown pid the caller's words stay untouched, so they must hold usable values
  // beforehand.
  if (thread_record *t = thread_of_number(thread_number_of_pid(pid)))
    *words = t->stepping;
}

// Asks the target whether the thread still lives; a dead answer is remembered.
static int thread_is_alive (thread_record *t)
{
  if (t->pid == -1)
    return 0;
  if (!active_target.target_thread_alive(t->pid))
    {
      // The record is marked, not deleted, so a caller walking the list can still follow its next
      // pointer; prune_dead_threads does the removal.
      t->pid = -1;
      return 0;
    }
  return 1;
}

void prune_dead_threads ()
{
  // The link advances only past a record that is kept. After a removal it already leads to the
  // successor, and advancing would skip that one.
  for (thread_record **link = &thread_list; *link;)
    if (!thread_is_alive(*link))
      {
        thread_record *gone = *link;
        *link = gone->next;
        delete gone;
      }
    else
      link = &(*link)->next;
}

int thread_list_count ()
{
  int count = 0;
  for (thread_record *t = thread_list; t; t = t->next)
    ++count;
  return count;
}

// ---- Switching threads --------------------------------------------------------------

void make_thread_current (int pid)
{
  // For the thread that is already current, the caches and the selected frame are left alone.
  if (pid == program_pid)
    return;
  // The pid changes first and both caches are dropped before the pc is read; otherwise the pc and
  // the frame could still be those of the previous thread.
  program_pid = pid;
  flush_frame_cache();
  invalidate_register_cache();
  run_state.last_stop_pc = read_pc_register();
  select_frame_at_level(innermost_frame(), 0);
}

void return_to_thread (void *pid)
{
  make_thread_current(static_cast<int>(reinterpret_cast<intptr_t>(pid)));
}

static cleanup_mark push_return_to_current_thread ()
{
  // The pid is captured now and travels inside the pointer value itself, so there is no storage to
  // free. Commands that visit other threads push this first and run it at the end.
  return push_cleanup(return_to_thread, reinterpret_cast<void *>(intptr_t{program_pid}));
}

// ---- The commands -------------------------------------------------------------------

static void cmd_info_threads (const char *, int)
{
  if (!target_has_stack())
    report_error("No stack.");
  // The loop below switches to each record without testing it, so dead threads must be gone first.
  prune_dead_threads();
  // Remembered because the loop changes program_pid; the star has to mark the thread that was
  // current when the command began.
  int current = program_pid;
  cleanup_mark mark = push_return_to_current_thread();
  for (thread_record *t = thread_list; t; t = t->next)
    {
      paged_printf("%s%d %s  ", t->pid == current ? "* " : "  ", t->number,
                   pid_display_string(t->pid));
      make_thread_current(t->pid);
      if (selected_frame)
        print_frame_guarded(selected_frame, -1, 0);
      else
        paged_printf("[No stack.]\n");
    }
  run_cleanups_to(mark);
}

static const char thread_list_hint[] =
    "Use the \"info threads\" command to\nsee the IDs of currently known threads.";

static void cmd_thread (const char *args, int)
{
  if (!args || !*args)
    report_error("Please specify a thread ID.  %s", thread_list_hint);
  // Text without a leading number gives 0, which no thread has, so it ends in the "not known"
  // error.
  int number = std::atoi(args);
  thread_record *t = thread_of_number(number);
  if (!t)
    report_error("Thread ID %d not known.  %s", number, thread_list_hint);
  if (!thread_is_alive(t))
    report_error("Thread ID %d has terminated.\n", number);
  make_thread_current(t->pid);
  paged_printf("[Switching to %s]\n", pid_display_string(program_pid));
  print_frame_guarded(selected_frame, selected_frame_level, 1);
}

// Switches to "t" and runs "command" there under the thread's heading.
static void apply_in_thread (thread_record *t, const char *command, int from_tty)
{
  make_thread_current(t->pid);
  paged_printf("\nThread %d (%s):\n", t->number, pid_display_string(t->pid));
  execute_command_line(command, from_tty);
}

static void cmd_thread_apply_all (const char *command, int from_tty)
{
  if (!command || !*command)
    report_error("Please specify a command following the thread ID list");
  cleanup_mark mark = push_return_to_current_thread();
  // Dead threads are passed over without a word, unlike in "thread apply", where the user named
  // them and gets a warning.
  for (thread_record *t = thread_list; t; t = t->next)
    if (thread_is_alive(t))
      apply_in_thread(t, command, from_tty);
  run_cleanups_to(mark);
}

// Reads one decimal number at *p; false when there is none.
static bool read_thread_number (const char **p, long *out)
{
  // The digit test comes first because strtol would also accept blanks and a sign, and "-" has to
  // remain the range mark. On failure *p stays put, so the error message shows the offending text.
  if (!std::isdigit(static_cast<unsigned char>(**p)))
    return false;
  char *end;
  errno = 0;
  *out = std::strtol(*p, &end, 10);
  *p = end;
  return true;
}

static void cmd_thread_apply (const char *args, int from_tty)
{
  if (!args || !*args)
    report_error("Please specify a thread ID list");
  // The first letter ends the list and starts the command: "1 3-5 print x" splits into "1 3-5 "
  // and "print x".
  const char *command = args;
  while (*command && !std::isalpha(static_cast<unsigned char>(*command)))
    ++command;
  if (!*command)
    report_error("Please specify a command following the thread ID list");
  cleanup_mark mark = push_return_to_current_thread();
  const char *p = args;
  while (p < command)
    {
      while (p < command && (*p == ' ' || *p == '\t'))
        ++p;
      if (p >= command)
        break;
      long low, high;
      if (!read_thread_number(&p, &low))
        report_error("Error parsing %s", p);
      high = low;
      // A second cursor looks past blanks for a dash, so "2 - 4" is one range. Without a dash p
      // has not moved, and the number stands alone as a range from low to low.
      const char *q = p;
      while (*q == ' ' || *q == '\t')
        ++q;
      if (*q == '-')
        {
          ++q;
          while (*q == ' ' || *q == '\t')
            ++q;
          if (!read_thread_number(&q, &high))
            report_error("Error parsing %s", q);
          p = q;
        }
      // Both ends are included: "3-5" visits 3, 4 and 5, while "5-3" visits nothing.
      for (long number = low; number <= high; ++number)
        {
          // Looked up afresh for each number, since the command just run may have changed the
          // list. A gap in the range only warns and the rest still run.
          thread_record *t = thread_of_number(static_cast<int>(number));
          if (!t)
            report_warning("Unknown thread %ld.", number);
          else if (!thread_is_alive(t))
            report_warning("Thread %ld has terminated.", number);
          else
            apply_in_thread(t, command, from_tty);
        }
    }
  run_cleanups_to(mark);
}

// ---- The initialiser ----------------------------------------------------------------

static command_record *thread_commands = nullptr;
static command_record *thread_apply_commands = nullptr;

// The lists nest: "apply" is entered in the list of "thread", and "all" in the list of "apply",
// which gives "thread apply all".
void init_thread_module ()
{
  register_info_command("threads", cmd_info_threads, "IDs of currently known threads.");
  register_prefix_command("thread", class_running, cmd_thread,
                          "Use this command to switch between threads.\n"
                          "The new thread ID must be currently known.",
                          &thread_commands, "thread ", 1, &top_level_commands);
  register_prefix_command("apply", class_running, cmd_thread_apply,
                          "Apply a command to a list of threads.",
                          &thread_apply_commands, "thread apply ", 1, &thread_commands);
  register_command("all", class_running, cmd_thread_apply_all,
                   "Apply a command to all threads.", &thread_apply_commands);
  register_top_alias("t", "thread", class_running, 1);
}
