// infrun/target_stack.cpp: the target stack.
//
// Divisions: state; default slot bodies; the merge; push and pop; the registry and the
// "target" command; memory through the stack; shared operations; "info target"; the
// dummy vector and the module initialiser.
#include "infrun/target.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "infrun/frame.h"
#include "infrun/infrun_internal.h"
#include "support/memory.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "core/services.h"
#include "core/settings.h"

// ---- State --------------------------------------------------------------------------

namespace {
// One link of the target stack, allocated by push_target_vector and freed when its vector is
// unpushed or replaced. The vector it points to is closed at that point but not freed.
struct pushed_node {
  pushed_node *next;                    // the node below (lower or equal stratum)
  target_vector *vector;
};
}  // namespace

// The merged view of the stack. Its slots are null until the first push or reset has run, and each
// push or unpush recomputes it, so a value written straight into a field is lost at the next
// rebuild.
target_vector active_target;
unsigned int target_debug = 0;
int program_pid = 0;
target_address (*target_memory_place) (target_address address) = nullptr;
int program_was_attached = 0;

static pushed_node *pushed_targets = nullptr;         // highest stratum first
// The registry of target kinds, in order of registration. It is separate from the stack:
// registering a vector does not push it.
static target_vector **known_targets = nullptr;
static int known_target_count = 0;
static int known_target_capacity = 0;
static command_record *target_subcommands = nullptr;

// ---- Default slot bodies ------------------------------------------------------------

[[noreturn]] static void refuse_on_this_target ()
{
  report_error("You can't do that when your target is `%s'", active_target.short_name);
}

[[noreturn]] static void refuse_without_process ()
{
  report_error("You can't do that without a process to debug");
}

static void default_open (const char *, int) { refuse_on_this_target(); }
static void default_close (int) {}

// After the kill this calls through active_target again, because the kill may have changed the
// stack and with it the merged slot. If the slot is still this function, the second round stops in
// offer_to_kill_program, which refuses once has_execution is 0.
static void kill_then_attach (const char *args, int from_tty)
{
  offer_to_kill_program(from_tty);
  active_target.target_attach(args, from_tty);
}

static void default_detach (const char *, int) {}
static void default_resume (int, int, int) { refuse_without_process(); }
static int default_wait (int, wait_status *) { refuse_without_process(); }
static void default_fetch_registers (int) {}
static void default_store_registers (int) { refuse_without_process(); }
static void default_prepare_to_store () { refuse_without_process(); }

// Moves no bytes and leaves the reason in errno, from which transfer_target_memory takes its error
// code when no vector makes progress.
static int default_xfer_memory (target_address, uint8_t *, int, int, target_vector *)
{
  errno = TARGET_EIO;
  return 0;
}

static void default_files_info (target_vector *) {}
static void default_terminal () {}

static void default_terminal_info (const char *, int)
{
  paged_printf("No saved terminal information.\n");
}

static void default_kill () { refuse_without_process(); }
static void default_load (const char *, int) { refuse_on_this_target(); }
static int default_lookup_symbol (const char *, target_address *) { return 1; }

static void kill_then_create_inferior (const char *exec_file, const char *args, char **env)
{
  offer_to_kill_program(0);
  active_target.target_create_inferior(exec_file, args, env);
}

static void default_mourn_inferior () { refuse_without_process(); }
// Answering 0 keeps a vector filled from these defaults out of the count in find_runnable_target.
static int default_can_run () { return 0; }
static void default_notice_signals (int) {}
static int default_thread_alive (int) { return 1; }
static void default_stop () {}

// The defaults in slot order, as a record of their own (ORDER TARGETFIELDS).
static const target_vector default_slots = {
  .short_name                      = nullptr,
  .long_name                       = nullptr,
  .doc                             = nullptr,
  .target_open                     = default_open,
  .target_close                    = default_close,
  .target_attach                   = kill_then_attach,
  .target_detach                   = default_detach,
  .target_resume                   = default_resume,
  .target_wait                     = default_wait,
  .target_fetch_registers          = default_fetch_registers,
  .target_store_registers          = default_store_registers,
  .target_prepare_to_store         = default_prepare_to_store,
  .target_xfer_memory              = default_xfer_memory,
  .target_files_info               = default_files_info,
  .target_insert_breakpoint        = insert_breakpoint_in_memory,
  .target_remove_breakpoint        = remove_breakpoint_from_memory,
  .target_terminal_init            = default_terminal,
  .target_terminal_inferior        = default_terminal,
  .target_terminal_ours_for_output = default_terminal,
  .target_terminal_ours            = default_terminal,
  .target_terminal_info            = default_terminal_info,
  .target_kill                     = default_kill,
  .target_load                     = default_load,
  .target_lookup_symbol            = default_lookup_symbol,
  .target_create_inferior          = kill_then_create_inferior,
  .target_mourn_inferior           = default_mourn_inferior,
  .target_can_run                  = default_can_run,
  .target_notice_signals           = default_notice_signals,
  .target_thread_alive             = default_thread_alive,
  .target_stop                     = default_stop,
  .stratum                         = 0,
  .spare                           = 0,
  .has_all_memory                  = 0,
  .has_memory                      = 0,
  .has_stack                       = 0,
  .has_registers                   = 0,
  .has_execution                   = 0,
  .sections_start                  = nullptr,
  .sections_end                    = nullptr,
  .magic                           = 0,
};

// Only null slots are written, so a vector's own functions survive. It has to follow each
// rebuild_current_target, which leaves a slot null where no pushed vector supplies one; afterwards
// the slots of active_target can be called without a null test.
void fill_default_slots (target_vector *record)
{
#define FILL_SLOT(slot) if (!record->slot) record->slot = default_slots.slot;
  TARGET_OPERATION_SLOTS(FILL_SLOT)
#undef FILL_SLOT
}

// ---- The merge ----------------------------------------------------------------------

// Every field of `active_target` comes from the highest pushed vector where it is
// non-zero: slots, names, stratum, flags, section pointers and the check word alike.
void rebuild_current_target ()
{
  // The macro below fills only fields that are still zero, so without this reset the functions of
  // a vector already taken off the stack would stay in place.
  active_target = target_vector{};
  // Walking from the top makes the first non-zero value win. Zero counts as not set, so a flag
  // cannot be switched off from above: has_memory 0 over a vector with has_memory 1 merges to 1.
  for (pushed_node *node = pushed_targets; node; node = node->next)
    {
      const target_vector *vector = node->vector;
#define MERGE_FIELD(field) if (!active_target.field) active_target.field = vector->field;
      TARGET_VECTOR_FIELDS(MERGE_FIELD)
#undef MERGE_FIELD
    }
}

// ---- Push and pop -------------------------------------------------------------------

[[noreturn]] static void abort_on_bad_stack (const char *format, const char *name)
{
  flush_stream(stdout);
  std::fprintf(stderr, format, name);
  std::fflush(stderr);
  std::abort();
}

// Links the vector in by stratum and returns 1 if a higher one stays above it. With strata 3, 1
// and 0 pushed, a vector of stratum 2 goes between 3 and 1 and the result is 1; one of stratum 4
// goes first and the result is 0. Only the pointer is stored, so the vector must stay alive while
// pushed.
int push_target_vector (target_vector *vector)
{
  if (vector->magic != TARGET_VECTOR_MAGIC)
    abort_on_bad_stack("Magic number of %s target struct wrong\n", vector->short_name);

  // link holds the address of the pointer to change, so the list head and a next field are handled
  // alike.
  pushed_node **link = &pushed_targets;
  while (*link && (*link)->vector->stratum > vector->stratum)
    link = &(*link)->next;
  bool covered = link != &pushed_targets;

  // A vector of the same stratum is replaced: a new process target closes the old one.
  while (*link && (*link)->vector->stratum == vector->stratum)
    {
      // Pushing a vector that is already on the stack also comes here: it is closed, its node is
      // freed and a new one is made below.
      pushed_node *old = *link;
      if (old->vector->target_close)
        old->vector->target_close(0);
      *link = old->next;
      std::free(old);
    }

  auto *node = static_cast<pushed_node *>(checked_alloc(sizeof(pushed_node)));
  node->vector = vector;
  node->next = *link;
  *link = node;

  // The order matters: the merge clears active_target, the defaults fill what is still null, and
  // tracing comes last because a rebuild would wipe whatever had been put into the record before
  // it.
  rebuild_current_target();
  fill_default_slots(&active_target);
  if (target_debug)
    install_target_tracing();
  return covered ? 1 : 0;
}

// Returns 1 if the vector was unlinked and 0 if it was not on the stack. The close slot is tested
// because a vector's own record, unlike active_target, may have null slots.
int unpush_target_vector (target_vector *vector)
{
  if (vector->target_close)
    vector->target_close(0);

  pushed_node **link = &pushed_targets;
  while (*link && (*link)->vector != vector)
    link = &(*link)->next;
  if (!*link)
    return 0;
  pushed_node *node = *link;
  *link = node->next;
  std::free(node);

  rebuild_current_target();
  fill_default_slots(&active_target);
  return 1;
}

// The dummy vector gets no exemption: if it alone is left it is taken off too, and
// reset_target_stack is what puts it back. An empty stack ends the process.
void pop_target ()
{
  active_target.target_close(0);
  if (!pushed_targets || !unpush_target_vector(pushed_targets->vector))
    abort_on_bad_stack("pop_target couldn't find target %s\n", active_target.short_name);
}

bool target_is_pushed (const target_vector *vector)
{
  for (pushed_node *node = pushed_targets; node; node = node->next)
    if (node->vector == vector)
      return true;
  return false;
}

target_vector *top_pushed_vector ()
{
  return pushed_targets ? pushed_targets->vector : nullptr;
}

// ---- The registry and the "target" command ------------------------------------------

static void cmd_target (const char *, int)
{
  raw_printf("Argument required (target name).  Try `help target'\n");
}

// Keeps the pointer, so the vector must outlive the registry. Its open function becomes the
// handler of the subcommand at this moment and has to be set before the call.
void register_target_vector (target_vector *vector)
{
  if (known_target_count == known_target_capacity)
    {
      known_target_capacity = known_target_capacity ? 2 * known_target_capacity : 10;
      known_targets = static_cast<target_vector **>(
        checked_realloc(known_targets, known_target_capacity * sizeof(target_vector *)));
    }
  // The prefix command is made once, with the first registration, before register_command adds an
  // entry under it.
  if (known_target_count == 0)
    register_prefix_command("target", class_running, cmd_target,
                            "Connect to a target machine or process.\n"
                            "The first word names the kind of target; the rest of the line goes\n"
                            "to that target.  \"help target NAME\" describes one kind.",
                            &target_subcommands, "target ", 0, &top_level_commands);
  known_targets[known_target_count++] = vector;
  register_command(vector->short_name, class_none, vector->target_open, vector->doc,
                   &target_subcommands);
}

// Asks the registered vectors, pushed or not, and insists on exactly one that can run. None and
// two both end in the error, so the caller need not test for null.
target_vector *find_runnable_target (const char *verb)
{
  target_vector *runnable = nullptr;
  int count = 0;
  for (int i = 0; i < known_target_count; i++)
    if (known_targets[i]->target_can_run && known_targets[i]->target_can_run())
      {
        runnable = known_targets[i];
        count++;
      }
  if (count != 1)
    report_error("Don't know how to %s.  Try \"help target\".", verb);
  return runnable;
}

// Sits in the dummy's attach slot, so the merge picks it when no higher vector has its own. The
// chosen vector's slot is called without a null test: a vector whose target_can_run answers
// non-zero must supply target_attach, and target_create_inferior for the run counterpart below.
void attach_via_runnable_target (const char *args, int from_tty)
{
  find_runnable_target("attach")->target_attach(args, from_tty);
}

void create_via_runnable_target (const char *exec_file, const char *args, char **env)
{
  find_runnable_target("run")->target_create_inferior(exec_file, args, env);
}

// Raises no error, unlike find_runnable_target: with no core vector, or more than one, the result
// is null and the caller has to test for it.
target_vector *find_core_target_vector ()
{
  target_vector *core = nullptr;
  int count = 0;
  for (int i = 0; i < known_target_count; i++)
    if (known_targets[i]->stratum == core_stratum)
      {
        core = known_targets[i];
        count++;
      }
  return count == 1 ? core : nullptr;
}

// ---- Memory through the stack -------------------------------------------------------

int transfer_target_memory (target_address address, uint8_t *buffer, int length, int write,
                            zib_section *)
{
  // A request of no bytes never reaches a target (the exec target cannot answer one).
  if (length <= 0)
    return 0;
  errno = 0;
  // The merged function gets the first try. A full answer ends the request; a partial one, say 6
  // of 16 bytes, moves address and buffer on by 6 and leaves 10 for the loop below.
  int done = active_target.target_xfer_memory(address, buffer, length, write, &active_target);
  if (done >= length)
    return 0;
  if (done > 0)
    {
      address += done;
      buffer += done;
      length -= done;
    }

  // Asks the vectors one by one, so a lower one can supply what a higher one lacks. After progress
  // the walk restarts at the top, because the next bytes may belong to a higher stratum again. A
  // round either shortens length or returns, so the loop ends.
  while (length > 0)
    {
      bool progress = false;
      for (pushed_node *node = pushed_targets; node; node = node->next)
        {
          target_vector *vector = node->vector;
          if (!vector->has_memory)
            continue;
          done = vector->target_xfer_memory
                   ? vector->target_xfer_memory(address, buffer, length, write, vector)
                   : 0;
          if (done > 0)
            {
              address += done;
              buffer += done;
              length -= done;
              progress = true;
              break;
            }
          // A vector with has_all_memory speaks for the whole address space: when it fails to
          // transfer, the lower ones are not asked.
          if (vector->has_all_memory)
            break;
        }
      if (!progress)
        {
          // On a failed read the rest of the buffer is zeroed, so no stale bytes are left there;
          // what was transferred earlier stays. TARGET_EIO is used when errno is still 0, so that
          // the failure is not returned as success.
          if (!write)
            std::memset(buffer, 0, length);
          return errno ? errno : TARGET_EIO;
        }
    }
  return 0;
}

int read_target_memory (target_address address, uint8_t *buffer, int length)
{
  return transfer_target_memory(address, buffer, length, 0, nullptr);
}

int read_target_memory_in_section (target_address address, uint8_t *buffer, int length,
                                   zib_section *section)
{
  return transfer_target_memory(address, buffer, length, 0, section);
}

int write_target_memory (target_address address, const uint8_t *buffer, int length)
{
  // Targets take one buffer for both directions; a write never changes it.
  return transfer_target_memory(address, const_cast<uint8_t *>(buffer), length, 1, nullptr);
}

// Tries the whole block first and goes byte by byte only after an error, to find where reading
// stops. With count 8 and the sixth byte unreadable, i is 5 at the failure, so the result is 5 and
// *error_out holds that byte's error.
int read_target_memory_partial (target_address address, uint8_t *buffer, int count,
                                int *error_out)
{
  int error = read_target_memory(address, buffer, count);
  if (error == 0)
    {
      *error_out = 0;
      return count;
    }
  for (int i = 0; i < count; i++)
    {
      error = read_target_memory(address + i, buffer + i, 1);
      if (error)
        {
          *error_out = error;
          return i;
        }
    }
  *error_out = 0;
  return count;
}

// Returns the number of bytes stored, including the terminating null if it was reached: "ab" gives
// 3. When limit or an error comes first there is no terminator, so callers must go by the count.
// *text_out is set even after an error, and the buffer is then the caller's to release.
int read_target_string (target_address address, char **text_out, int limit, int *error_out)
{
  int capacity = 4;
  auto *text = static_cast<char *>(checked_alloc(capacity));
  int count = 0;
  int error = 0;
  while (count < limit)
    {
      // Aligned 4-byte reads; a failing one is retried for its first byte alone.
      target_address aligned = (address + count) & ~target_address(3);
      // For address 0x1002 the first round has aligned 0x1000 and offset 2, so the word yields 2
      // bytes; the next starts at 0x1004 with offset 0 and yields 4.
      int offset = static_cast<int>(address + count - aligned);
      uint8_t word[4];
      int available;
      error = read_target_memory(aligned, word, 4);
      if (error == 0)
        available = 4 - offset;
      else
        {
          // The single byte goes to word + offset, where the copy loop expects it, so both cases
          // share that loop. error is overwritten too: success lets the string go on, and failure
          // ends it with the bytes gathered so far kept.
          error = read_target_memory(address + count, word + offset, 1);
          if (error)
            break;
          available = 1;
        }
      bool ended = false;
      for (int i = 0; i < available && count < limit; i++)
        {
          if (count == capacity)
            {
              capacity *= 2;
              text = static_cast<char *>(checked_realloc(text, capacity));
            }
          char c = static_cast<char>(word[offset + i]);
          text[count++] = c;
          if (c == '\0')
            {
              ended = true;
              break;
            }
        }
      if (ended)
        break;
    }
  *text_out = text;
  *error_out = error;
  return count;
}

// ---- Shared operations --------------------------------------------------------------

void target_terminal_ours ()
{
  // The test covers a call made before the stack is first built, when active_target is still all
  // zeros.
  if (active_target.target_terminal_ours)
    active_target.target_terminal_ours();
}

// Asks only if a process is recorded and the merged stack has execution. A refusal leaves through
// the error, so the caller does not go on to open its target. If has_execution is still set after
// the kill, the top vector is popped, where offer_to_kill_program would report an error.
void prepare_to_open_target (int)
{
  suppress_command_repeat();
  if (!program_pid || !active_target.has_execution)
    return;
  if (!ask_yes_no("A program is being debugged already.  Kill it? "))
    report_error("Program not killed.");
  active_target.target_kill();
  if (active_target.has_execution)
    pop_target();
}

// Calling this with no running program is itself an error. has_execution is read again after the
// kill, since the merged flag clears only when the stack is rebuilt; a normal return means that
// active_target no longer has execution.
void offer_to_kill_program (int)
{
  if (!active_target.has_execution)
    refuse_on_this_target();
  raw_printf("You are already running a program:\n");
  active_target.target_files_info(&active_target);
  if (!ask_yes_no("Kill it? "))
    report_error("Program not killed.");
  active_target.target_kill();
  if (active_target.has_execution)
    report_error("Killing the program did not help.");
}

void detach_current_target (const char *args, int from_tty)
{
  active_target.target_detach(args, from_tty);
}

// Any target not named "rombug" gets -1 converted to target_address, without a lookup. For rombug
// the outcome is judged by *address alone: zero is an error, and the return value of the lookup is
// not used.
void ask_target_relocation (const char *name, target_address *address)
{
  if (!active_target.short_name || std::strcmp(active_target.short_name, "rombug") != 0)
    {
      *address = static_cast<target_address>(-1);
      return;
    }
  active_target.target_lookup_symbol(name, address);
  if (*address == 0)
    report_error("Unable to link to %s and get relocation in rombug", name);
}

// program_pid is cleared first, so the resets that follow run with no process recorded.
void generic_mourn_program ()
{
  program_pid = 0;
  program_was_attached = 0;
  reset_breakpoints_for_new_program();
  invalidate_register_cache();
  reopen_changed_executable();
  reset_frame_cache();
}

// The text lives in one static buffer, so a second call overwrites the first result; copy it to
// show two pids together. The longest text with a 32-bit int, "process -2147483648", takes 20 of
// the 32 bytes with its null.
const char *pid_display_string (int pid)
{
  static char buffer[32];
  bool remote = active_target.short_name && std::strcmp(active_target.short_name, "remote") == 0;
  std::snprintf(buffer, sizeof buffer, remote ? "thread %d" : "process %d", pid);
  return buffer;
}

// ---- "info target" ------------------------------------------------------------------

void cmd_info_target (const char *, int)
{
  const char *symbols = main_symbol_file_name();
  if (symbols)
    paged_printf("Symbols from \"%s\".\n", symbols);
  const target_vector *previous = nullptr;
  // Goes through the pushed vectors rather than the merged one, so has_memory here is each
  // vector's own flag.
  for (pushed_node *node = pushed_targets; node; node = node->next)
    {
      target_vector *vector = node->vector;
      if (!vector->has_memory || vector->stratum <= dummy_stratum)
        continue;
      // transfer_target_memory does not go below a vector with has_all_memory, so what is listed
      // after one is not reached for memory. Skipped vectors leave previous unchanged.
      if (previous && previous->has_all_memory)
        paged_printf("\tWhile running this, VORN does not access memory from...\n");
      paged_printf("%s:\n", vector->long_name);
      if (vector->target_files_info)
        vector->target_files_info(vector);
      previous = vector;
    }
}

// ---- The dummy vector and the module initialiser ------------------------------------

static target_vector dummy_target = {
  .short_name                      = "None",
  .long_name                       = "None",
  .doc                             = "",
  .target_open                     = nullptr,
  .target_close                    = nullptr,
  .target_attach                   = attach_via_runnable_target,
  .target_detach                   = nullptr,
  .target_resume                   = nullptr,
  .target_wait                     = nullptr,
  .target_fetch_registers          = nullptr,
  .target_store_registers          = nullptr,
  .target_prepare_to_store         = nullptr,
  .target_xfer_memory              = nullptr,
  .target_files_info               = nullptr,
  .target_insert_breakpoint        = nullptr,
  .target_remove_breakpoint        = nullptr,
  .target_terminal_init            = nullptr,
  .target_terminal_inferior        = nullptr,
  .target_terminal_ours_for_output = nullptr,
  .target_terminal_ours            = nullptr,
  .target_terminal_info            = nullptr,
  .target_kill                     = nullptr,
  .target_load                     = nullptr,
  .target_lookup_symbol            = nullptr,
  .target_create_inferior          = create_via_runnable_target,
  .target_mourn_inferior           = nullptr,
  .target_can_run                  = nullptr,
  .target_notice_signals           = nullptr,
  .target_thread_alive             = nullptr,
  .target_stop                     = nullptr,
  .stratum                         = dummy_stratum,
  .spare                           = 0,
  .has_all_memory                  = 0,
  .has_memory                      = 0,
  .has_stack                       = 0,
  .has_registers                   = 0,
  .has_execution                   = 0,
  .sections_start                  = nullptr,
  .sections_end                    = nullptr,
  .magic                           = TARGET_VECTOR_MAGIC,
};

// The dummy is recognised by its address, which reset_target_stack compares. Its attach and create
// slots turn to the registry when no higher vector supplies them.
target_vector *dummy_target_vector () { return &dummy_target; }

void reset_target_stack ()
{
  // Every vector above the dummy is closed as an unpush closes it.
  while (pushed_targets && pushed_targets->vector != &dummy_target)
    unpush_target_vector(pushed_targets->vector);
  // True when the stack was empty on entry, as at start-up, or when the dummy had been popped and
  // the loop above emptied the rest.
  if (!pushed_targets)
    push_target_vector(&dummy_target);
  rebuild_current_target();
  fill_default_slots(&active_target);
}

// fill_default_slots puts default_terminal here when no pushed vector has a function of its own,
// so a different pointer means that the merged target does something on the switch.
static bool terminal_switches () { return active_target.target_terminal_inferior != default_terminal; }
static bool host_job_control () { return host_has_job_control != 0; }
static bool debugger_has_terminal () { return probe_debugger_terminal() != 0; }
static void discard_stop_actions () { stop_status_drop_commands(last_stop_status); }

// What the interpreter calls of the targets.
static const core_target_services target_services = {
  .terminal_ours         = target_terminal_ours,
  .terminal_switches     = terminal_switches,
  .host_has_job_control  = host_job_control,
  .debugger_has_terminal = debugger_has_terminal,
  .discard_stop_actions  = discard_stop_actions,
};

void init_target_module ()
{
  core_register_target_services(&target_services);
  // Makes the slots of active_target callable for the first time, so it has to come before
  // commands can run.
  reset_target_stack();
  register_info_command("target", cmd_info_target,
                        "Names of targets and files being debugged.\n"
                        "Shows the entire stack of targets currently in use (including the exec-file,\n"
                        "core-file, and process, if any), as well as the symbol file name.");
  register_info_command("files", cmd_info_target,
                        "Names of targets and files being debugged.\n"
                        "Shows the entire stack of targets currently in use (including the exec-file,\n"
                        "core-file, and process, if any), as well as the symbol file name.");
  command_record *c = register_setting("targetdebug", class_internals, kind_count, &target_debug,
                                       "Set target debugging.\n"
                                       "When non-zero, target debugging is enabled.",
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
  check_signal_table();
  reset_signal_tables();
}
