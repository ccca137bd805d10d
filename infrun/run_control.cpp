// infrun/run_control.cpp: proceeding, the wait loop and the report of a normal stop.
//
// Every command that lets the program run ends here: `proceed_program` plants the
// breakpoints and resumes, `wait_for_program_event` decides after each event whether to
// stop, step on or resume, and `report_normal_stop` says where the program stopped.
//
// Divisions: the state; proceeding and resuming; the wait loop; the stop report;
// saving and restoring around calls; connecting to a stopped program; the commands.
#include "infrun/run_control_internal.h"

#include <cstdio>
#include <cstring>

#include "core/annotate.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/output.h"
#include "lang/lang.h"
#include "symtab/types.h"

// ---- The state ----------------------------------------------------------------------

run_control_state run_state = {};

// Exists only to carry a user's hook. It is null until init_run_control_module registers it, which
// is why the stop report tests it before use.
static command_record *stop_command = nullptr;

// Puts the stepping words into the state for running freely. Callers do this first and then set
// what they need, since anything set earlier is lost. It also frees the chain of the last stop, so
// a command that wants to know which breakpoints were hit must read the chain before.
void clear_stepping_state ()
{
  run_state.expecting_step_trap = 0;
  run_state.step_range_low = 0;
  // A high end of 0 means that no range is being stepped, and the wait loop then skips its
  // stepping checks.
  run_state.step_range_high = 0;
  run_state.step_origin_frame = 0;
  // -1 enters called functions that have line information, 0 stops at a function's first
  // instruction, and 1 runs each call to its return.
  run_state.step_call_mode = -1;
  run_state.quiet_trap_stop = 0;
  run_state.stop_without_reporting = 0;
  run_state.save_registers_at_stop = 0;
  run_state.program_resumed = 1;
  stop_status_clear(&last_stop_status);
}

// Drops what refers to the memory and functions of the previous program. The breakpoints are
// forgotten and not removed, because the new program's memory never held them; a removal would
// write old instruction bytes into it.
void reset_for_new_program ()
{
  run_state.previous_pc = 0;
  run_state.previous_function_start = 0;
  run_state.previous_function_name = nullptr;
  run_state.breakpoints_in_memory = 0;
  reset_breakpoints_for_new_program();
  forget_inserted_breakpoints();
  run_state.last_stop_signal = 0;
}

// ---- Proceeding and resuming --------------------------------------------------------

// Resuming failed (a Ctrl-C polled before the target resumed, or the target refused):
// this stop is the last one of a counted step, so it is reported in full.
static void report_stop_cleanup (void *)
{
  // Cleared first, since report_normal_stop keeps quiet about a step that has others to follow.
  run_state.repeating_step = 0;
  report_normal_stop();
}

void resume_program (int step, int signal)
{
  // The cleanup covers the stretch in which an interrupt or a failing target can leave by an
  // error. Once the target has resumed it is dropped without being run, as the report then belongs
  // to whoever waits for the event.
  cleanup_mark mark = push_cleanup(report_stop_cleanup, nullptr);
  poll_interrupt();
  if (on_busy_tick)
    on_busy_tick();
  // The program gets the terminal just before it runs, after the last point where the debugger
  // itself may be interrupted by the poll.
  active_target.target_terminal_inferior();
  active_target.target_resume(-1, step, signal);
  drop_cleanups_to(mark);
}

void proceed_program (target_address address, int signal, int step)
{
  // Resumes the program, waits and reports, and so returns only at the next stop. An address of -1
  // resumes at the current pc. A "step" above 0 is a stepping command, 0 runs freely, and below 0
  // ends quietly at the first trap. The callers have set the stepping words in run_state
  // beforehand.
  program_proceeded = 1;
  if (step > 0)
    {
      const char *name = nullptr;
      target_address start = 0;
      pc_function_bounds(read_pc_register(), &name, &start, nullptr);
      run_state.step_origin_function = name;
      // Kept for the stop report, which prints only the source line when a step ends in the frame
      // and function where it began.
      run_state.step_origin_function_start = start;
    }
  else if (step < 0)
    run_state.quiet_trap_stop = 1;

  int step_off_breakpoint = 0;
  if (address == static_cast<target_address>(-1))
    {
      target_address pc = read_pc_register();
      // Resuming on an enabled breakpoint would hit it again at once. So one instruction is run
      // with the breakpoints out of memory, and the wait loop inserts them at the trap that
      // follows. Stopped at 0x1000, "continue" steps to 0x1002, say, puts the breakpoints in there
      // and then runs freely. A pc that has been moved since the stop gets no such step, so a
      // breakpoint at the new place is hit.
      if (pc == run_state.last_stop_pc && breakpoint_enabled_at(pc))
        {
          run_state.expecting_step_trap = 1;
          step_off_breakpoint = 1;
        }
    }
  else
    write_pc_register(address);

  if (!step_off_breakpoint)
    {
      // Left out when stepping off a breakpoint, since the original instruction has to be in
      // memory for that step. The flag is set only after the insertion succeeded, as the wait loop
      // and the stop report act on it.
      int error = insert_breakpoints_into_target();
      if (error)
        {
          print_system_error("ptrace", error);
          report_error("Cannot insert breakpoints.\n"
                       "The same program may be running in another process.");
        }
      run_state.breakpoints_in_memory = 1;
    }

  if (signal == TARGET_SIGNAL_DEFAULT)
    {
      // By default the signal that stopped the program is delivered on resuming, unless its
      // handling says that it is not passed. A signal given explicitly replaces it, and an
      // explicit 0 delivers none.
      if (!signal_is_passed(run_state.last_stop_signal))
        run_state.last_stop_signal = 0;
    }
  else
    run_state.last_stop_signal = signal;

  annot_starting();
  flush_stream(stdout);
  // Single-steps for a step off a breakpoint, for a stepping command, and also when a software
  // watchpoint is enabled, as its value must be checked after each instruction.
  resume_program(step_off_breakpoint || step || software_watchpoint_enabled(),
                 run_state.last_stop_signal);
  wait_for_program_event();
  report_normal_stop();
}

// ---- The wait loop ------------------------------------------------------------------

namespace {

// The loop's locals that its steps share.
struct wait_loop {
  // While this is set the program runs freely to it and the range checks are suspended. It marks
  // the return from a call that is stepped over, the body of a function being entered, or the
  // point where a signal handler came in.
  breakpoint_record *step_resume = nullptr;
  // Set where a signal handler interrupted a step off a breakpoint. The program runs freely
  // through the handler until it is hit.
  breakpoint_record *sigtramp = nullptr;
  symtab *current_file = nullptr;
  // The line the step is leaving. Together with the file it decides whether a stop at the start of
  // a line is at a new line.
  int current_line = 0;
  // Asks for one more single instruction with a trap expected after it, and holds back the
  // insertion of breakpoints until that trap.
  int another_trap = 0;
  int update_step_stack = 0;
  // The breakpoints were put in only to get through a signal handler; they must come out again
  // once it has returned.
  int remove_on_next_step = 0;
};

void discard_loop_breakpoints (void *argument)
{
  // Runs as a cleanup at the end of the wait and also when an error leaves the loop, so these
  // breakpoints do not outlive the local record that points to them.
  auto *loop = static_cast<wait_loop *>(argument);
  if (loop->step_resume)
    discard_breakpoint(loop->step_resume);
  if (loop->sigtramp)
    discard_breakpoint(loop->sigtramp);
  loop->step_resume = loop->sigtramp = nullptr;
}

void insert_when_in_memory ()
{
  // A breakpoint planted during the loop is at first only recorded. When the others are already in
  // memory, step 15 will not insert again, so it has to be put in here or the program would run
  // past it.
  if (run_state.breakpoints_in_memory)
    insert_breakpoints_into_target();
}

void print_signal_received (int signal)
{
  // Takes the terminal for output only. A caller that lets the program go on hands it back with
  // target_terminal_inferior.
  active_target.target_terminal_ours_for_output();
  annot_signal();
  paged_printf("\nProgram received signal ");
  annot_signal_name();
  paged_printf("%s", signal_name(signal));
  annot_signal_name_end();
  paged_printf(", ");
  annot_signal_string();
  paged_printf("%s", signal_description(signal));
  annot_signal_string_end();
  paged_printf(".\n");
  flush_stream(stdout);
}

// Where no function is known, a step went into a call only when the instruction at
// "previous_pc" was one: an SH call leaves its return address (past the delay slot) in pr.
bool just_called (target_address previous_pc)
{
  // SH instructions are two bytes long, so a call at 0x1000 with its delay slot at 0x1002 leaves
  // 0x1004 in pr.
  return read_register_value(PR_REGNUM) == static_cast<uint32_t>(previous_pc + 4);
}

// A trap the program executed itself (a trap instruction that is no breakpoint of ours)
// leaves the pc on it, where a single step would have moved on: stepping into it again
// would never end.
bool program_trap_at (target_address pc)
{
  // A completed step changes the pc, so only a trap at the address of the previous stop can be of
  // this kind.
  if (pc != run_state.previous_pc)
    return false;
  int length = 0;
  const uint8_t *trap = breakpoint_instruction_bytes(pc, &length);
  uint8_t bytes[8];
  // Unknown trap bytes, a length beyond the buffer or unreadable memory all count as no program
  // trap.
  if (!trap || length <= 0 || length > int(sizeof bytes) || read_target_memory(pc, bytes, length))
    return false;
  return std::memcmp(bytes, trap, static_cast<size_t>(length)) == 0;
}

bool same_string (const char *a, const char *b)
{
  // Functions without a symbol have a null name. Two null names are equal, and a null name never
  // equals a real one.
  return (a == b) || (a && b && std::strcmp(a, b) == 0);
}

// Keeps the stepping words of the current thread in its record and takes those of the
// thread "pid", which becomes the current one.
void switch_stepping_thread (int pid, wait_loop *loop)
{
  // The two momentary breakpoints go along with the thread they were planted for, so the loop
  // handles only those of the thread it is following.
  thread_stepping_words words = {
    .previous_pc = run_state.previous_pc,
    .previous_function_start = run_state.previous_function_start,
    .previous_function_name = run_state.previous_function_name,
    .step_resume_breakpoint = loop->step_resume,
    .sigtramp_breakpoint = loop->sigtramp,
    .step_range_low = run_state.step_range_low,
    .step_range_high = run_state.step_range_high,
    .step_origin_frame = run_state.step_origin_frame,
    .expecting_step_trap = run_state.expecting_step_trap,
    .longjmp_flag = 0,
    .another_trap = loop->another_trap,
  };
  // Saved under the old pid, so this has to come before program_pid changes.
  save_thread_stepping_state(program_pid, words);
  program_pid = pid;
  // Emptied before the lookup, so that values of the thread just left cannot pass for those of the
  // new one.
  words = thread_stepping_words{};
  restore_thread_stepping_state(pid, &words);
  run_state.previous_pc = words.previous_pc;
  run_state.previous_function_start = words.previous_function_start;
  run_state.previous_function_name = words.previous_function_name;
  loop->step_resume = words.step_resume_breakpoint;
  loop->sigtramp = words.sigtramp_breakpoint;
  run_state.step_range_low = words.step_range_low;
  run_state.step_range_high = words.step_range_high;
  run_state.step_origin_frame = words.step_origin_frame;
  run_state.expecting_step_trap = words.expecting_step_trap;
  loop->another_trap = words.another_trap;
}

} // namespace

void wait_for_program_event ()
{
  // Each round of the loop takes one event. "continue" waits for the next event, "break" stops,
  // and reaching the end of the round resumes the program. The program must already be running or
  // have an event pending. What the stop was is left in run_state and last_stop_status, from which
  // report_normal_stop works.
  wait_loop loop;
  cleanup_mark mark = push_cleanup(discard_loop_breakpoints, &loop);
  pc_line previous;
  // The place the program was resumed from gives the line that a step has to leave. If it has no
  // line, the empty defaults make the start of any known line count as new.
  if (line_at_pc(run_state.previous_pc, 0, &previous))
    {
      loop.current_file = previous.file;
      loop.current_line = previous.line;
    }

  const char *stop_name = nullptr;
  target_address stop_start = 0, stop_end = 0;
  for (;;)
    {
      // 1-2. The event.
      invalidate_register_cache();
      wait_status status = {WAIT_SPURIOUS, 0};
      int pid = on_target_wait ? on_target_wait(-1, &status) : active_target.target_wait(-1, &status);
      // The program has run, so cached frames no longer describe its stack.
      flush_frame_cache();

      // 3. A thread not seen before: it is noted and the program goes on.
      if (status.kind != WAIT_EXITED && status.kind != WAIT_SIGNALLED && pid != program_pid
          && !pid_is_known_thread(pid))
        {
          add_thread_record(pid);
          paged_printf("[New %s]\n", pid_display_string(pid));
          active_target.target_resume(-1, 0, 0);
          continue;
        }

      // 4. Events that only ask for the next one.
      if (status.kind == WAIT_LOADED || status.kind == WAIT_SPURIOUS)
        {
          resume_program(0, 0);
          continue;
        }

      // 5. The program exited.
      if (status.kind == WAIT_EXITED)
        {
          target_terminal_ours();
          annot_exited(status.value);
          // The code is shown in octal with a leading zero, so an exit value of 9 appears as 011.
          if (status.value)
            paged_printf("\nProgram exited with code 0%o.\n", static_cast<unsigned>(status.value));
          else
            paged_printf("\nProgram exited normally.\n");
          // Makes the exit value available to the user's expressions as the convenience variable
          // $_exitcode.
          convenience_var_assign(convenience_var_lookup_or_create("_exitcode"),
                                 value_new_integer(builtin_int, status.value));
          flush_stream(stdout);
          active_target.target_mourn_inferior();
          // There is no frame left to show, so the report must not try.
          run_state.show_frame_at_stop = 0;
          break;
        }

      // 6. The program was killed by a signal.
      if (status.kind == WAIT_SIGNALLED)
        {
          run_state.show_frame_at_stop = 0;
          run_state.last_stop_signal = status.value;
          target_terminal_ours();
          annot_signalled();
          active_target.target_kill();
          paged_printf("\nProgram terminated with signal ");
          annot_signal_name();
          paged_printf("%s", signal_name(status.value));
          annot_signal_name_end();
          paged_printf(", ");
          annot_signal_string();
          paged_printf("%s", signal_description(status.value));
          annot_signal_string_end();
          paged_printf(".\n");
          paged_printf("The program no longer exists.\n");
          flush_stream(stdout);
          break;
        }

      // 7. Stopped.  A breakpoint that is meant for another thread than the one that hit
      // it is stepped over in that thread, and the program goes on.
      int signal = status.value;
      run_state.last_stop_signal = signal;
      target_address stop_pc = read_register_value_for_pid(PC_REGNUM, pid);
      run_state.last_stop_pc = stop_pc;
      // Applies only when an enabled breakpoint is there but none at that address applies to this
      // thread. Other traps take the usual way below.
      if (signal == TARGET_SIGNAL_TRAP && run_state.breakpoints_in_memory
          && breakpoint_enabled_at(stop_pc) && !breakpoint_for_thread_at(stop_pc, pid))
        {
          write_register_value_for_pid(PC_REGNUM, static_cast<uint32_t>(stop_pc), pid);
          // With the breakpoints out, this thread alone runs the one instruction they covered.
          // Only after its event are they put back and all threads resumed; a general resume
          // earlier would let other threads run past the missing breakpoints.
          remove_breakpoints_from_target();
          active_target.target_resume(pid, 1, 0);
          wait_status stepped = {WAIT_SPURIOUS, 0};
          active_target.target_wait(pid, &stepped);
          insert_breakpoints_into_target();
          active_target.target_resume(-1, 0, 0);
          continue;
        }

      // 8. Another thread reported the event.
      if (pid != program_pid)
        {
          // A signal that does not stop the program is announced (when it is printed)
          // and handed to that thread at once; one that stops it is announced once, by
          // the signal step below, after the switch.
          if (signal != TARGET_SIGNAL_TRAP && !signal_stops_program(signal))
            {
              if (signal_is_printed(signal))
                {
                  print_signal_received(signal);
                  active_target.target_terminal_inferior();
                }
              // The signal is handed only to the thread that received it, and replaced by 0 if its
              // handling says not to pass it. The thread being stepped stays the current one.
              if (!signal_is_passed(signal))
                signal = 0;
              active_target.target_resume(pid, 0, signal);
              continue;
            }
          // From here on the other thread is the one being followed. The frames and the pc are
          // fetched again because they belonged to the thread just left.
          switch_stepping_thread(pid, &loop);
          paged_printf("[Switching to %s]\n", pid_display_string(pid));
          flush_frame_cache();
          stop_pc = read_pc_register();
          run_state.last_stop_pc = stop_pc;
        }

      // 9. Where it stopped; the per-event flags.
      stop_name = nullptr;
      // These are declared outside the loop, so the values of the previous event would remain if
      // the lookup finds no function.
      stop_start = stop_end = 0;
      pc_function_bounds(stop_pc, &stop_name, &stop_start, &stop_end);
      loop.another_trap = 0;
      stop_status_clear(&last_stop_status);
      // Cleared for each event, so that the commands and the stop report see only what the last
      // one set.
      run_state.stopped_after_step = 0;
      run_state.stopped_in_call_dummy = 0;
      run_state.show_frame_at_stop = 1;
      int plain_signal = 0;
      run_state.stopped_by_plain_signal = 0;
      run_state.breakpoint_insert_errno = 0;

      // 10. Classify.
      bool stop_now = false;
      bool to_keep_going = false;     // continue at 15
      bool to_signal_check = false;   // continue at 14
      // Decides whether the event is the debugger's own doing, a breakpoint or a step, or a signal
      // of the program. Some processors raise an illegal-instruction or emulation signal at a
      // breakpoint, so with breakpoints in memory those two are looked at as possible traps.
      bool trap_like = signal == TARGET_SIGNAL_TRAP;
      if (!trap_like)
        {
          if ((run_state.breakpoints_in_memory
               && (signal == TARGET_SIGNAL_ILL || signal == TARGET_SIGNAL_EMT))
              || run_state.stop_without_reporting)
            trap_like = true;
          else
            plain_signal = 1;
        }
      if (trap_like)
        {
          // For a start with a negative "step": the first trap ends the wait with no frame shown,
          // before any breakpoint is looked at.
          if (signal == TARGET_SIGNAL_TRAP && run_state.quiet_trap_stop)
            {
              run_state.show_frame_at_stop = 0;
              break;
            }
          // Attaching and connecting end here at their first stop, whatever its signal, so no
          // signal is announced.
          if (run_state.stop_without_reporting)
            break;
          // The trap after a step off a breakpoint is expected and the breakpoints were out of
          // memory, so none can have caused it. If the step landed on another breakpoint, that one
          // is hit when the program goes on from there. While a signal handler is being run
          // through, breakpoints are in memory and the chain is needed.
          if (!(signal == TARGET_SIGNAL_TRAP && run_state.expecting_step_trap && !loop.sigtramp))
            {
              // A condition that calls a function which stops leaves that stop's
              // chain behind: it goes before this stop's chain takes its place.
              stop_status_entry *chain = build_stop_status(stop_pc, 0);
              stop_status_clear(&last_stop_status);
              last_stop_status = chain;
              // Set again because building the chain may have run a program function, whose own
              // stop can have changed it.
              run_state.show_frame_at_stop = 1;
            }
          // A trap that no breakpoint explains belongs to the program if none was expected. During
          // a range step the trap normally comes from the step itself, except when the program was
          // running freely to the step-resume breakpoint or has executed a trap instruction of its
          // own.
          if (signal == TARGET_SIGNAL_TRAP)
            plain_signal = !last_stop_status && !run_state.expecting_step_trap
                           && (run_state.step_range_high == 0 || loop.step_resume
                               || program_trap_at(stop_pc));
          else
            {
              // Such a signal is the program's own unless a breakpoint accounts for it. If one
              // does, it is turned into a trap, so that step 15 treats it as one and does not
              // deliver it to the program.
              plain_signal = !last_stop_status;
              if (!plain_signal)
                signal = run_state.last_stop_signal = TARGET_SIGNAL_TRAP;
            }
        }

      // 11. A signal the program received.
      if (plain_signal)
        {
          // The signal is printed first if its handling asks for it, and then either stops the
          // program or goes on. On a stop last_stop_signal keeps it, so that "continue" can
          // deliver it.
          run_state.stopped_by_plain_signal = 1;
          int printed = signal_is_printed(signal);
          if (printed)
            print_signal_received(signal);
          if (signal_stops_program(signal))
            break;
          if (printed)
            active_target.target_terminal_inferior();
          // Cleared when the signal is not to be passed; otherwise resume_program delivers it at
          // the end of this round.
          if (!signal_is_passed(signal))
            run_state.last_stop_signal = 0;
          // The signal says nothing about a breakpoint or the end of a step, so steps 12 and 13
          // are passed over and the step stays in progress.
          to_signal_check = true;
        }
      else
        {
          // 12. What the breakpoints ask for.
          int call_dummy = 0;
          // Reduces the chain, which may hold several breakpoints, to a single action, and reports
          // apart from it whether the call dummy's breakpoint was among them.
          int action = stop_status_action(last_stop_status, &call_dummy);
          if (call_dummy)
            run_state.stopped_in_call_dummy = 1;
          switch (action)
            {
            case STOP_ACTION_QUIET:
              run_state.show_frame_at_stop = 0;
              stop_now = true;
              break;
            case STOP_ACTION_PRINT:
              run_state.show_frame_at_stop = 1;
              stop_now = true;
              break;
            // The breakpoint was reached but need not stop the program. The breakpoints come out,
            // one instruction is stepped, and step 15 puts them back at the next trap; resuming
            // with them in place would hit the same one again.
            case STOP_ACTION_STEP_OVER:
              if (run_state.breakpoints_in_memory)
                remove_breakpoints_from_target();
              run_state.breakpoints_in_memory = 0;
              loop.another_trap = 1;
              break;
            case STOP_ACTION_JUMP_SET:
              disable_longjmp_breakpoints();
              remove_breakpoints_from_target();
              run_state.breakpoints_in_memory = 0;
              to_keep_going = true;
              break;
            case STOP_ACTION_JUMP_CLEAR:
            case STOP_ACTION_JUMP_CLEAR_STEP:
              remove_breakpoints_from_target();
              run_state.breakpoints_in_memory = 0;
              disable_longjmp_breakpoints();
              if (action == STOP_ACTION_JUMP_CLEAR_STEP)
                loop.another_trap = 1;
              break;
            case STOP_ACTION_STEP_RESUME:
              if (loop.step_resume)
                discard_breakpoint(loop.step_resume);
              // With the breakpoint gone the range checks below apply again, so the step either
              // goes on from here or ends at this very stop.
              loop.step_resume = nullptr;
              break;
            case STOP_ACTION_SIGTRAMP:
              if (loop.sigtramp)
                discard_breakpoint(loop.sigtramp);
              loop.sigtramp = nullptr;
              // The handler has returned. If it had interrupted a step off a breakpoint, that
              // single instruction is still to be run.
              loop.another_trap = run_state.expecting_step_trap;
              break;
            default:
              break;
            }
          if (stop_now)
            break;
        }

      // 13. The stepping checks.
      if (!to_keep_going && !to_signal_check)
        {
          // The step is not over while the program runs to the step-resume breakpoint, while no
          // range is set, or while the pc is inside the range. The high end is outside: with
          // 0x1000 to 0x1008, a pc of 0x1008 goes on to the checks below.
          if (loop.step_resume || run_state.step_range_high == 0
              || (stop_pc >= run_state.step_range_low && stop_pc < run_state.step_range_high))
            to_signal_check = true;
          else
            {
              // The range was left, so the stack level that tells a signal frame is taken anew
              // before resuming.
              loop.update_step_stack = 1;
              target_address sp = read_sp_register();
              if (same_string(stop_name, "_sigtramp")
                  && !same_string(run_state.previous_function_name, "_sigtramp")
                  && sp < run_state.step_stack_limit)
                {
                  // A signal handler came in between: the pc is newly in the trampoline and the
                  // stack has grown. The handler is not what the user is stepping, so it runs
                  // freely until the program is back at the interrupted instruction.
                  loop.step_resume = plant_momentary_breakpoint_at(run_state.previous_pc, 0, bp_step_resume);
                  insert_when_in_memory();
                  if (run_state.step_range_high == 1)
                    {
                      // For an instruction step the interrupted instruction is still to be run,
                      // but any pc lies outside the range of 1 to 1. A range covering just that
                      // address keeps the return from the handler from counting as the end.
                      run_state.step_range_low = run_state.previous_pc;
                      run_state.step_range_high = run_state.previous_pc + 1;
                    }
                  loop.remove_on_next_step = 1;
                  to_keep_going = true;
                }
              else if (stop_pc == stop_start
                       || (stop_start == 0 && just_called(run_state.previous_pc))
                       || (stop_start && stop_pc > stop_start
                           && !same_string(stop_name, run_state.previous_function_name)
                           && stop_pc < sh_scan_past_prologue(stop_start)))
                {
                  // Stepped into a call.
                  pc_line callee;
                  // A call shows itself by a pc on a function's first instruction, by the return
                  // address in pr where no function is known, or by a pc inside the prologue of a
                  // function with another name. Whether the function has lines decides if "step"
                  // may enter it.
                  bool callee_has_lines = stop_start && line_at_pc(stop_start, 0, &callee);
                  if (run_state.step_call_mode == 0)
                    {
                      run_state.stopped_after_step = 1;
                      break;
                    }
                  if (run_state.step_call_mode == 1 || !callee_has_lines)
                    {
                      // The return address is taken from pr, where an SH call leaves it. The
                      // breakpoint is tied to the frame in which the step began, so a recursive
                      // call returning to the same address further down does not end the step.
                      target_address return_pc = read_register_value(PR_REGNUM);
                      loop.step_resume = plant_momentary_breakpoint_at(
                          return_pc, run_state.step_origin_frame, bp_step_resume);
                      insert_when_in_memory();
                      to_keep_going = true;
                    }
                  else
                    {
                      // "step" enters the function, but stops after the prologue, when the frame
                      // is set up and arguments can be shown. Assembler code is taken to start at
                      // its first instruction.
                      target_address body = stop_start;
                      if (!symtab_is_assembler(callee.file))
                        body = function_body_start(stop_start);
                      pc_line at_body;
                      // A body that begins in the middle of a line is moved to the end of that
                      // line, unless this would leave the function. With a line at 0x2000 up to
                      // 0x2010 and a body at 0x200a, the stop is made at 0x2010.
                      if (line_at_pc(body, 0, &at_body) && at_body.end
                          && (!stop_end || at_body.end < stop_end) && at_body.start != body)
                        body = at_body.end;
                      if (body == stop_pc)
                        {
                          run_state.stopped_after_step = 1;
                          break;
                        }
                      loop.step_resume = plant_momentary_breakpoint_at(body, 0, bp_step_resume);
                      insert_when_in_memory();
                      // An empty range with a nonzero end: the step is still in progress, but no
                      // pc is inside it, so the arrival at the body goes straight to the checks
                      // that end the step.
                      run_state.step_range_high = run_state.step_range_low;
                      to_keep_going = true;
                    }
                }
              else
                {
                  pc_line here;
                  bool has_line = line_at_pc(stop_pc, 0, &here);
                  // No call was entered. An instruction step is then complete wherever it landed,
                  // and a place without line information has no line to step to the end of.
                  if (run_state.step_range_high == 1 || !has_line)
                    {
                      run_state.stopped_after_step = 1;
                      break;
                    }
                  // The usual end of a step: the first instruction of a line other than the one it
                  // started on.
                  if (stop_pc == here.start
                      && (here.line != loop.current_line || here.file != loop.current_file))
                    {
                      run_state.stopped_after_step = 1;
                      break;
                    }
                  if (!stop_end || here.end <= stop_end)
                    {
                      // The pc is in the middle of a line, as after returning into the line of a
                      // call, or back on the same line. That line becomes the new range, and
                      // stepping goes on to its edge: returning to 0x1006 in a line at 0x1000 up
                      // to 0x1010 continues until 0x1010.
                      run_state.step_range_low = here.start;
                      run_state.step_range_high = here.end;
                      // The line may be in the caller, so the frame must follow; otherwise calls
                      // made from here on would be stepped over with the wrong frame.
                      run_state.step_origin_frame = innermost_frame()->frame_address;
                      loop.current_line = here.line;
                      loop.current_file = here.file;
                      to_keep_going = true;
                    }
                  else
                    {
                      run_state.stopped_after_step = 1;
                      break;
                    }
                }
            }
        }

      // 14. Stepping off a breakpoint into a signal trampoline.
      if (to_signal_check && !to_keep_going && run_state.expecting_step_trap
          && same_string(stop_name, "_sigtramp")
          && !same_string(run_state.previous_function_name, "_sigtramp")
          && read_sp_register() < run_state.step_stack_limit)
        {
          // Like the trampoline case above, but the interrupted step was the one off a breakpoint.
          // The breakpoints go in so the handler can run freely to this one, and are marked to
          // come out again, because the step off is still owed.
          loop.sigtramp = plant_momentary_breakpoint_at(run_state.previous_pc, 0, bp_sigtramp);
          insert_when_in_memory();
          loop.remove_on_next_step = 1;
          loop.another_trap = 1;
        }

      // 15. Keep going.
      run_state.previous_pc = stop_pc;
      run_state.previous_function_start = stop_start;
      run_state.previous_function_name = stop_name;
      // Left for this point so that the checks above still compare with the level from before this
      // event.
      if (loop.update_step_stack)
        run_state.step_stack_limit = read_sp_register();
      loop.update_step_stack = 0;
      // If a step trap is awaited but another signal arrived, the trap is still to come, so
      // neither the breakpoints nor the expectation is touched.
      if (!run_state.expecting_step_trap || signal == TARGET_SIGNAL_TRAP)
        {
          // Both handler breakpoints are gone, so the handler has returned. The breakpoints that
          // were in memory for its sake come out, so that the interrupted instruction can be
          // stepped even if a breakpoint covers it.
          if (!loop.step_resume && !loop.sigtramp && loop.remove_on_next_step)
            {
              loop.remove_on_next_step = 0;
              remove_breakpoints_from_target();
              run_state.breakpoints_in_memory = 0;
            }
          else if (!run_state.breakpoints_in_memory && (loop.sigtramp || !loop.another_trap))
            {
              // Not while one more single instruction is wanted, as the breakpoint being stepped
              // over would be back too early. A pending trampoline breakpoint overrides this, for
              // without it in memory the program would not stop after the handler.
              int error = insert_breakpoints_into_target();
              if (error)
                {
                  // Stops the program at once, since going on would run past the missing
                  // breakpoints; report_normal_stop prints the reason.
                  run_state.breakpoint_insert_errno = error;
                  break;
                }
              run_state.breakpoints_in_memory = 1;
            }
          run_state.expecting_step_trap = loop.another_trap;
          // The trap was caused by the debugger, and delivering it could kill the program.
          if (signal == TARGET_SIGNAL_TRAP)
            run_state.last_stop_signal = 0;
        }
      int step = 0;
      // Single-steps while a range is stepped or a step trap is awaited. With a step-resume
      // breakpoint pending the program runs to it at full speed, and a trampoline breakpoint rules
      // out stepping for either reason.
      if (!loop.sigtramp
          && ((run_state.step_range_high && !loop.step_resume) || run_state.expecting_step_trap))
        step = 1;
      else
        step = software_watchpoint_enabled();
      resume_program(step, run_state.last_stop_signal);
    }

  // 16. Stop.
  if (active_target.has_execution)
    {
      // Recorded as the starting point of the next command, whose wait loop compares lines and
      // function names with it. After an exit there are no registers to read.
      run_state.previous_pc = read_pc_register();
      const char *name = nullptr;
      target_address start = 0;
      pc_function_bounds(run_state.previous_pc, &name, &start, nullptr);
      run_state.previous_function_start = start;
      run_state.previous_function_name = name;
    }
  run_cleanups_to(mark);
}

// ---- The stop report ----------------------------------------------------------------

static int run_stop_hook (void *)
{
  run_user_command(stop_command->hook, nullptr);
  // A nonzero result tells call_catching_errors that the hook ran through; 0 is left to mean a
  // caught error.
  return 1;
}

void report_normal_stop ()
{
  if (active_target.has_execution && target_has_stack())
    {
      frame_record *innermost = innermost_frame();
      innermost->pc = read_pc_register();
    }
  if (run_state.breakpoint_insert_errno)
    {
      active_target.target_terminal_ours_for_output();
      print_system_error("ptrace", run_state.breakpoint_insert_errno);
      paged_printf("Stopped; cannot insert breakpoints.\n"
                   "The same program may be running in another process.\n");
    }
  // Taken out on every stop, so that the user's looks at memory show the program's own
  // instructions. proceed_program puts them in again.
  if (active_target.has_execution && run_state.breakpoints_in_memory
      && remove_breakpoints_from_target())
    {
      active_target.target_terminal_ours_for_output();
      paged_printf("Cannot remove breakpoints because program is no longer writable.\n"
                   "It might be running in another process.\n"
                   "Further execution is probably impossible.\n");
    }
  run_state.breakpoints_in_memory = 0;
  // After the removal above, so that the breakpoints deleted here are normally no longer in
  // memory. The chain tells which ones this stop has used up.
  delete_breakpoints_after_stop(last_stop_status);
  if (run_state.stopped_by_plain_signal)
    display_disable_current();

  // The steps before the last of a counted step pass silently. If "step 3" runs into a breakpoint
  // in its second step, stopped_after_step is 0 and the stop is reported in full.
  if (!(run_state.repeating_step && run_state.stopped_after_step))
    {
      target_terminal_ours();
      if (stop_status_first_type(last_stop_status) == bp_shlib_events)
        paged_printf("Stopped due to shared library event\n");
      // Errors in the user's hook are caught, so the rest of the stop is still reported.
      if (stop_command && stop_command->hook)
        call_catching_errors(run_stop_hook, nullptr, "Error while running hook_stop:\n", CATCH_ALL);

      // After the program is gone there is no frame to show, but the displays that need
      // none are shown still.
      if (active_target.has_stack)
        {
          // On the return from a called function the user sees no stop: neither a frame nor the
          // displays are shown.
          if (!run_state.stopped_in_call_dummy)
            {
              if (target_has_stack())
                select_frame_at_level(innermost_frame(), 0);
              if (run_state.show_frame_at_stop && target_has_stack())
                {
                  int printed = stop_status_print(last_stop_status);
                  const char *name = nullptr;
                  target_address start = 0;
                  pc_function_bounds(read_pc_register(), &name, &start, nullptr);
                  // Both the frame and the function must be those in which the step began. Going
                  // from one line to the next in a function prints only the source line, while
                  // entering or leaving a function prints the frame as well.
                  int same_place = run_state.stopped_after_step
                                   && innermost_frame()->frame_address == run_state.step_origin_frame
                                   && start == run_state.step_origin_function_start;
                  // 0: nothing printed, or "Breakpoint N, " that wants the location
                  // after it; above 0: the reason was printed in full.  A step that ended
                  // where it began shows only the source line.
                  int source_flag = (printed > 0 || same_place) ? -1 : 1;
                  print_frame_guarded(selected_frame, -1, source_flag);
                }
              displays_show_all();
            }
        }
      // Must come before the dummy's frame is popped below, because the pop changes the registers.
      // "finish" and run_call_dummy read the function's result from this copy.
      if (run_state.save_registers_at_stop)
        read_register_bytes(0, run_state.stop_register_copy, REGISTER_BYTES);
      if (run_state.stopped_in_call_dummy)
        {
          // Removes the dummy's frame, so that the program is back where it was before the call;
          // the stop pc and the selected frame then follow the registers.
          sh_pop_innermost_frame();
          run_state.last_stop_pc = read_pc_register();
          select_frame_at_level(innermost_frame(), 0);
        }
    }
  annot_stopped();
}

// ---- Saving and restoring around calls ----------------------------------------------

struct saved_program_status {
  run_control_state state;
  // Owned by the record until it is put back or discarded.
  stop_status_entry *chain;
  // The frame is kept by address and level and not by pointer, since the frame records are rebuilt
  // when the program runs.
  target_address selected_address;
  int selected_level;
  uint8_t registers[REGISTER_BYTES];
  int restore_frame;
};

saved_program_status *capture_program_status (int restore_frame)
{
  // The record belongs to the caller, who hands it to either restore_program_status or
  // discard_program_status; each of them deletes it.
  auto *record = new saved_program_status{};
  record->state = run_state;
  record->chain = last_stop_status;
  // The record takes over the chain and the live state gets a copy, so that clearing the stepping
  // state for the call frees only the copy.
  last_stop_status = stop_status_copy(record->chain);
  record->selected_address = selected_frame ? selected_frame->frame_address : 0;
  record->selected_level = selected_frame_level;
  if (active_target.has_registers)
    read_register_bytes(0, record->registers, REGISTER_BYTES);
  record->restore_frame = restore_frame;
  return record;
}

// Walks outward from the innermost frame by the saved level and accepts the frame only if its
// address matches, as the same level may now be another frame. It runs under call_catching_errors,
// because unwinding the stack can fail.
static int reselect_saved_frame (void *argument)
{
  auto *record = static_cast<saved_program_status *>(argument);
  frame_record *frame = innermost_frame();
  for (int level = record->selected_level; frame && level > 0; --level)
    frame = caller_frame(frame);
  if (!frame || frame->frame_address != record->selected_address)
    {
      report_warning("Unable to restore previously selected frame.\n");
      select_frame_at_level(innermost_frame(), 0);
      return 0;
    }
  select_frame_at_level(frame, record->selected_level);
  return 1;
}

void restore_program_status (void *argument)
{
  auto *record = static_cast<saved_program_status *>(argument);
  uint8_t copy[REGISTER_BYTES];
  std::memcpy(copy, run_state.stop_register_copy, sizeof copy);
  run_state = record->state;
  // Frees the chain left by the call before the saved one takes its place. The record then no
  // longer owns that chain, so deleting it below does not free it.
  stop_status_clear(&last_stop_status);
  last_stop_status = record->chain;
  // The registers go back before the frame is looked for, since the walk along the stack starts
  // from them.
  if (active_target.has_execution)
    write_register_byte_range(0, record->registers, REGISTER_BYTES);
  if (target_has_stack() && record->restore_frame)
    if (!call_catching_errors(reselect_saved_frame, record,
                              "Unable to restore previously selected frame:\n", CATCH_ERRORS))
      select_frame_at_level(innermost_frame(), 0);
  delete record;
}

// Forgets the saved state without putting it back (a called function stopped).
void discard_program_status (void *argument)
{
  auto *record = static_cast<saved_program_status *>(argument);
  // The chain is still owned by the record here and would be lost with it. The live state stays
  // that of the stop inside the called function.
  stop_status_clear(&record->chain);
  delete record;
}

// ---- Connecting to a stopped program ------------------------------------------------

void connect_and_stop ()
{
  // Threads of the earlier connection are dropped before the wait, so that their ids are not taken
  // for known ones.
  forget_all_threads();
  reset_for_new_program();
  clear_stepping_state();
  // As in cmd_attach, set after clear_stepping_state, so that the first stop ends the wait
  // whatever its signal.
  run_state.stop_without_reporting = 1;
  run_state.expecting_step_trap = 0;
  wait_for_program_event();
  report_normal_stop();
}

void show_connected_stop ()
{
  // For a program that is already standing still: nothing is waited for. Cached frames and
  // registers may come from before the connection, so both are dropped before the pc and the frame
  // pointer are read to build the innermost frame.
  flush_frame_cache();
  invalidate_register_cache();
  run_state.last_stop_pc = read_pc_register();
  frame_record *frame = make_frame_record(read_fp_register(), run_state.last_stop_pc);
  set_innermost_frame(frame);
  select_frame(frame, 0);
  print_stack_frame_entry(frame, 0, 1, 1);
}

// ---- The commands -------------------------------------------------------------------

void init_run_control_module ()
{
  // The zeroed initial state would mean "stop on entering any function"; -1 is the neutral value
  // that clear_stepping_state also sets.
  run_state.step_call_mode = -1;
  register_top_command("handle", class_running, cmd_handle,
                       "Specify how to handle a signal.\n"
                       "Args are signals and actions to apply to those signals.\n"
                       "Signals are names like SIGSEGV, numbers 1-15 or ranges like 10-14, or \"all\".\n"
                       "Actions: stop, nostop, print, noprint, pass, nopass, ignore, noignore.");
  register_info_command("signals", cmd_info_signals,
                        "What debugger does when program gets various signals.\n"
                        "Specify a signal as argument to print info on that signal only.");
  register_info_alias("handle", "signals", 0);
  // The record is kept because report_normal_stop looks up the hook through it; the command itself
  // does nothing.
  stop_command = register_top_command("stop", class_obscure, empty_command_handler,
                                      "There is no `stop' command, but you can set a hook on `stop'.\n"
                                      "This allows you to set a list of commands to be run each time execution\n"
                                      "of the program stops.");
}
