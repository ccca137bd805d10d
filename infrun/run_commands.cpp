// infrun/run_commands.cpp: the commands that start, continue, step and stop the program.
//
// Each command checks what it needs, sets the stepping words of the run-control state and
// proceeds; the wait loop and the stop report do the rest (run_control.cpp).
//
// Divisions: the program's arguments; starting; continuing and stepping; finish, until,
// jump and signal; calls of program functions; the status commands; registration.
#include "infrun/run_control_internal.h"

#include <cstdio>
#include <cstring>
#include <cctype>
#include <cstdlib>
#include <string>

#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/output.h"
#include "infrun/frame.h"
#include "lang/lang.h"
#include "support/strings.h"
#include "symtab/symtab.h"

// ---- The program's arguments --------------------------------------------------------

static char *program_arguments = nullptr;   // "set args"
static char *inferior_terminal_name = nullptr;

// A target that can run programs but whose program ended or was killed (pid 0) has
// nothing to continue either.
static bool program_is_running ()
{
  return active_target.has_execution && program_pid != 0;
}

// The commands here that resume the program call this before they clear any stepping state, so a
// refusal leaves the record of the last stop as it was. The message goes through "%s", so a
// percent sign in it is not taken as a format.
static void require_execution (const char *message = "The program is not being run.")
{
  if (!program_is_running())
    report_error("%s", message);
}

// ---- Starting -----------------------------------------------------------------------

static void cmd_run (const char *args, int from_tty)
{
  suppress_command_repeat();
  if (program_pid && active_target.has_execution)
    {
      // The question comes before anything is changed: a "no" leaves the program running and the
      // breakpoint hit counts as they are.
      if (!ask_yes_no("The program being debugged has been started already.\n"
                      "Start it from the beginning? "))
        report_error("Program not restarted.");
      active_target.target_kill();
    }
  reset_breakpoint_hit_counts();
  // The name may come back null: the message below then shows an empty name, and the null is
  // handed on to the target.
  const char *exec_file = exec_file_name_or_error(0);
  run_restart_cleanups_to(nullptr);
  // A symbol file that changed on disk since it was read is read again first.
  reload_changed_symbol_files();
  if (args && *args)
    {
      // Arguments given to "run" are stored by executing "set args" with them, so "run a b" acts
      // as "set args a b" followed by "run", and a later plain "run" uses them again. This has to
      // happen before program_arguments is read below.
      std::string line = std::string("set args ") + args;
      execute_command_line(line.c_str(), from_tty);
    }
  const char *arguments = program_arguments ? program_arguments : "";
  if (from_tty)
    {
      paged_printf("Starting program: %s %s\n", exec_file ? exec_file : "", arguments);
      // Flushed before the program is created, so the message is written ahead of the program's
      // own output.
      flush_stream(stdout);
    }
  active_target.target_create_inferior(exec_file, arguments, program_environment_entries());
}

// Attaches, hands the terminal to the program, throws away what was remembered of an earlier
// program, and then waits for and reports one stop itself. It does not go through proceed_program,
// because nothing is to be resumed: the first event that arrives is the stop.
void cmd_attach (const char *args, int from_tty)
{
  suppress_command_repeat();
  if (active_target.has_execution)
    {
      // A program already under control is killed first, and only after a "yes"; with a "no"
      // nothing has been touched yet.
      if (!ask_yes_no("A program is being debugged already.  Kill it? "))
        report_error("Not killed.");
      active_target.target_kill();
    }
  active_target.target_attach(args, from_tty);
  active_target.target_terminal_init();
  active_target.target_terminal_inferior();
  reset_for_new_program();
  clear_stepping_state();
  // Set after clear_stepping_state, which zeroes it. It makes the wait loop end at the first
  // signal stop, whatever the signal, without announcing it or building a breakpoint chain; the
  // report that follows still shows the frame.
  run_state.stop_without_reporting = 1;
  wait_for_program_event();
  report_normal_stop();
}

static void cmd_detach (const char *args, int from_tty)
{
  suppress_command_repeat();
  active_target.target_detach(args, from_tty);
}

void cmd_tty (const char *terminal_name, int)
{
  if (!terminal_name)
    report_missing_argument("terminal name for running target process");
  std::free(inferior_terminal_name);
  inferior_terminal_name = copy_string(terminal_name);
}

// ---- Continuing and stepping --------------------------------------------------------

static void cmd_continue (const char *args, int from_tty)
{
  require_execution();
  if (args && *args)
    {
      // The argument is an expression, not just digits. The ignore count is one less than the
      // number given: "continue 3" stores 2, so two hits pass and the third one stops.
      int count = static_cast<int>(value_to_integer(eval_string_to_value(args)));
      // The chain of the last stop is walked before clear_stepping_state frees it further down.
      // The walk ends at 0; a negative number marks a breakpoint that was deleted since, and there
      // is no count to set on it.
      stop_status_entry *walk = last_stop_status;
      int stopped = 0;
      for (int number; (number = stop_status_next_number(&walk)) != 0;)
        if (number > 0)
          {
            store_ignore_count(number, count - 1, from_tty);
            if (from_tty)
              paged_printf("  ");
            stopped = 1;
          }
      if (!stopped && from_tty)
        paged_printf("Not stopped at any breakpoint; argument ignored.\n");
    }
  if (from_tty)
    paged_printf("Continuing.\n");
  clear_stepping_state();
  proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_DEFAULT, 0);
}

// "step", "next", "stepi", "nexti".
static void step_program (int step_over_calls, int one_instruction, const char *count_text)
{
  // Shared body of the four stepping commands. Each round sets up one step in run_state, lets
  // proceed_program run it to its stop, and looks at how it ended before starting the next.
  require_execution();
  // No argument means one step. A count of 0 or less never enters the loop, so the program is not
  // resumed at all.
  int count = count_text && *count_text
                ? static_cast<int>(value_to_integer(eval_string_to_value(count_text)))
                : 1;
  cleanup_mark mark = current_cleanup_mark();
  bool stepi = one_instruction && !step_over_calls;
  if (!stepi)
    {
      // A longjmp could carry the program out of the code being stepped, so breakpoints for it are
      // enabled while the steps run. "stepi" does without them, as it runs a single instruction.
      // The cleanup turns them off again also when an error leaves this function.
      enable_longjmp_breakpoints();
      push_cleanup(disable_longjmp_cleanup, nullptr);
    }
  for (; count > 0; --count)
    {
      // Done anew in each round, since the previous step changed these words, and the frame and pc
      // must be those of the stop just made.
      clear_stepping_state();
      frame_record *frame = innermost_frame();
      if (!frame)
        report_error("No current frame");
      run_state.step_origin_frame = frame->frame_address;
      // The stack pointer at the start of the step. The wait loop compares against it to recognise
      // a signal frame, which lies below it on the stack.
      run_state.step_stack_limit = read_sp_register();
      if (one_instruction)
        {
          // A range of 1 to 1 marks an instruction step. The nonzero high end says that a step is
          // in progress, and since no pc lies in the empty range, the first instruction already
          // leaves it.
          run_state.step_range_low = run_state.step_range_high = 1;
          // With 0 the step ends at once on entering a function. "nexti" gets 1 below, which runs
          // calls to their return, and "step" keeps the -1 from clear_stepping_state, which enters
          // functions that have line information.
          if (stepi)
            run_state.step_call_mode = 0;
        }
      else
        {
          pc_line line;
          if (line_at_pc(run_state.last_stop_pc, 0, &line) && line.end)
            {
              // The step goes on while the pc is at or above the low end and below the high end.
              // For a line covering 0x1000 up to 0x1008, a stop at 0x1006 is still inside and one
              // at 0x1008 is outside.
              run_state.step_range_low = line.start;
              run_state.step_range_high = line.end;
            }
          else
            {
              const char *name = nullptr;
              target_address start = 0, end = 0;
              // Without line information the whole function becomes the range, so the step lasts
              // until the function is left. Unknown bounds are an error, because an end of 0 would
              // mean that no step is in progress.
              if (!pc_function_bounds(run_state.last_stop_pc, &name, &start, &end) || !end)
                report_error("Cannot find bounds of current function");
              target_terminal_ours();
              paged_printf("Single stepping until exit from function %s, \n"
                           "which has no line number information.\n", name ? name : "??");
              run_state.step_range_low = start;
              run_state.step_range_high = end;
            }
        }
      if (step_over_calls)
        run_state.step_call_mode = 1;
      // Keeps report_normal_stop silent for the steps before the last. With "step 3" it is 1, 1
      // and then 0, so only the third step is shown, unless one ends early for another reason.
      run_state.repeating_step = count > 1;
      // Returns only after the program has stopped again and the stop was handled, so the tests
      // below and the next round see the new state.
      proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_DEFAULT, 1);
      // A step that ends anywhere else (a breakpoint, a signal, the program's exit) ends
      // the count.
      if (!run_state.stopped_after_step || !program_pid)
        break;
    }
  run_cleanups_to(mark);
}

static void cmd_step (const char *args, int) { step_program(0, 0, args); }
static void cmd_next (const char *args, int) { step_program(1, 0, args); }
static void cmd_stepi (const char *args, int) { step_program(0, 1, args); }
static void cmd_nexti (const char *args, int) { step_program(1, 1, args); }

// ---- Finish, until, jump and signal -------------------------------------------------

static void cmd_until (const char *args, int from_tty)
{
  require_execution("The program is not running.");
  if (args && *args)
    {
      run_until_location(args, from_tty);
      return;
    }
  // Without an argument "until" is a "next" with a wider range, built from the innermost frame and
  // not from the selected one.
  clear_stepping_state();
  frame_record *frame = innermost_frame();
  if (!frame)
    report_error("No stack.");
  target_address pc = read_pc_register();
  target_address start = 0;
  if (pc_function_bounds(pc, nullptr, &start, nullptr) && start)
    {
      pc_line line;
      // The range starts at the function's first instruction, not at the line's, so a jump back to
      // the top of a loop stays inside it. In a function at 0x1000, with the current line at
      // 0x1040 up to 0x1048, a branch back to 0x1010 keeps stepping, while reaching 0x1048 leaves
      // the range.
      run_state.step_range_low = start;
      run_state.step_range_high = line_at_pc(pc, 0, &line) && line.end ? line.end : pc;
    }
  else
    report_error("Execution is not within a known function.");
  run_state.step_call_mode = 1;
  run_state.step_origin_frame = frame->frame_address;
  run_state.step_stack_limit = read_sp_register();
  // An earlier counted step that was cut short by a breakpoint leaves this at 1, and
  // report_normal_stop would then say nothing about the end of this step.
  run_state.repeating_step = 0;
  proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_DEFAULT, 1);
}

static void cmd_finish (const char *args, int from_tty)
{
  if (args && *args)
    report_error("The \"finish\" command does not take any arguments.");
  require_execution("The program is not running.");
  if (!selected_frame)
    report_error("No selected frame.");
  // The stop is wanted where the selected frame returns to, so there has to be a caller. With an
  // outer frame selected, the inner ones are run through as well.
  frame_record *caller = caller_frame(selected_frame);
  if (!caller)
    report_error("\"finish\" not meaningful in the outermost frame.");
  clear_stepping_state();
  // Planted at the caller's resume address and tied to the caller's frame, so a deeper recursive
  // call returning to the same address does not count as the end.
  breakpoint_record *finish = plant_momentary_breakpoint_at(caller->pc, caller->frame_address,
                                                            bp_finish);
  // The breakpoint serves this command only. The cleanup discards it however the command ends, be
  // it at the return, at another stop or by an error.
  cleanup_mark mark = push_cleanup(discard_breakpoint_cleanup, finish);
  if (from_tty)
    {
      paged_printf("Run till exit from ");
      print_frame_guarded(selected_frame, selected_frame_level, 0);
    }
  // Looked up before the program runs, because the selected frame is a different one after the
  // stop.
  symbol *function = function_at_pc(selected_frame->pc);
  // Has report_normal_stop copy the registers, from which the returned value is read below. It
  // must follow clear_stepping_state, which zeroes it.
  run_state.save_registers_at_stop = 1;
  proceed_program(static_cast<target_address>(-1), TARGET_SIGNAL_DEFAULT, 0);
  // The value is printed only when the stop was made by this command's breakpoint. If another
  // breakpoint or a signal stops the program first, the function has not returned and there is no
  // value yet.
  if (function && stop_status_find_breakpoint(last_stop_status, finish))
    print_finished_function_value(function, run_state.stop_register_copy);
  run_cleanups_to(mark);
}

static void cmd_jump (const char *args, int from_tty)
{
  require_execution();
  if (!args || !*args)
    report_missing_argument("starting address");
  source_position_list list = resolve_line_spec_at_default(args, 1);
  // The cleanup frees the list if the count is refused below. The one entry is copied out before
  // the list is released.
  cleanup_mark list_mark = push_cleanup(std::free, list.items);
  if (list.count != 1)
    report_error("Unreasonable jump request");
  code_location where = list.items[0];
  run_cleanups_to(list_mark);
  if (!where.symtab && !where.pc)
    report_error("No source file has been specified.");
  resolve_location_pc(&where);
  target_address address = static_cast<target_address>(where.pc);
  const char *here = nullptr, *there = nullptr;
  target_address here_start = 0, there_start = 0;
  // The two functions are compared by their start addresses. A start that is not found stays 0, so
  // when neither address lies in a known function no question is asked.
  pc_function_bounds(innermost_frame()->pc, &here, &here_start, nullptr);
  pc_function_bounds(address, &there, &there_start, nullptr);
  if (here_start != there_start)
    {
      pc_line line;
      int line_number = line_at_pc(address, 0, &line) ? line.line : 0;
      if (!ask_yes_no("Line %d is not in `%s'.  Jump anyway? ", line_number, here ? here : "??"))
        report_error("Not confirmed.");
    }
  if (from_tty)
    {
      paged_printf("Continuing at ");
      paged_print_hex(address, stdout);
      paged_printf(".\n");
    }
  clear_stepping_state();
  // The address is written to the pc, and signal 0 drops whatever signal stopped the program.
  // Given an explicit address, proceed_program does not step off a breakpoint there, so one at the
  // target is hit at once.
  proceed_program(address, 0, 0);
}

static void cmd_signal (const char *args, int from_tty)
{
  suppress_command_repeat();
  require_execution();
  if (!args || !*args)
    report_missing_argument("signal number");
  // Trailing blanks are cut from a copy, since the lookup by name needs the bare word. The
  // untouched argument is still what is evaluated as an expression below.
  std::string word(args);
  while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back())))
    word.pop_back();
  int signal = signal_from_name(word.c_str());
  if (signal == TARGET_SIGNAL_UNKNOWN)
    {
      // Anything that is not a signal name is evaluated as a number. A result of 0 does not go
      // through parse_signal_argument but means to continue without a signal.
      int number = static_cast<int>(value_to_integer(eval_string_to_value(args)));
      signal = number ? parse_signal_argument(number) : 0;
    }
  if (from_tty)
    {
      if (signal)
        paged_printf("Continuing with signal %s.\n", signal_name(signal));
      else
        paged_printf("Continuing with no signal.\n");
    }
  clear_stepping_state();
  // From the last stop's pc; when the program is still there it is resumed as it stands
  // (-1), so a breakpoint at that pc is stepped over as "continue" does, not hit again.
  target_address from = static_cast<target_address>(-1);
  if (signal && read_pc_register() != run_state.last_stop_pc)
    from = run_state.last_stop_pc;
  proceed_program(from, signal, 0);
}

// ---- Calls of program functions -----------------------------------------------------

int run_call_dummy (target_address start, uint8_t *registers)
{
  // Runs the program from "start" until it returns to the call dummy. The result is 0 with the
  // registers at that return in "registers", or 1 with "registers" untouched when the program
  // stopped anywhere else. The mark set here takes in the cleanups pushed below.
  cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
  clear_stepping_state();
  target_address dummy = call_dummy_address();
  flush_frame_cache();
  // The innermost frame is replaced by one whose pc is the dummy address, so the breakpoint below
  // is planted for the frame that the function returns to.
  frame_record *frame = make_frame_record(read_fp_register(), dummy);
  set_innermost_frame(frame);
  breakpoint_record *b = plant_momentary_breakpoint_at(dummy, frame->frame_address, bp_call_dummy);
  b->disposition = DISP_DELETE;
  // Deleted at the stop in the dummy; a stop elsewhere leaves it for the function's return.
  push_cleanup(delete_breakpoints_after_stop_cleanup, nullptr);
  // The stop report pops the dummy's frame before control comes back here, so the registers must
  // be copied during the report. Like any such word it is set after clear_stepping_state.
  run_state.save_registers_at_stop = 1;
  proceed_program(start, 0, 0);
  // Taken before the cleanups run; it tells the return into the dummy from a breakpoint or signal
  // inside the called function.
  int returned = run_state.stopped_in_call_dummy;
  run_cleanups_to(mark);
  if (!returned)
    return 1;
  std::memcpy(registers, run_state.stop_register_copy, REGISTER_BYTES);
  return 0;
}

// ---- The status commands ------------------------------------------------------------

static void cmd_info_program (const char *, int from_tty)
{
  if (!program_is_running())
    {
      paged_printf("The program being debugged is not being run.\n");
      return;
    }
  active_target.target_files_info(&active_target);
  paged_printf("Program stopped at ");
  paged_print_hex(run_state.last_stop_pc, stdout);
  paged_printf(".\n");
  if (run_state.stopped_after_step)
    paged_printf("It stopped after being stepped.\n");
  else
    {
      // Each breakpoint in the chain gets a line of its own, and a negative number stands for one
      // deleted since the stop. The signal is named only when the chain yields no number at all.
      stop_status_entry *walk = last_stop_status;
      int number = stop_status_next_number(&walk);
      if (number != 0)
        for (; number != 0; number = stop_status_next_number(&walk))
          if (number < 0)
            paged_printf("It stopped at a breakpoint that has since been deleted.\n");
          else
            paged_printf("It stopped at breakpoint %d.\n", number);
      else if (run_state.last_stop_signal)
        paged_printf("It stopped with signal %s, %s.\n", signal_name(run_state.last_stop_signal),
                     signal_description(run_state.last_stop_signal));
    }
  if (!from_tty)
    paged_printf("Type \"info stack\" or \"info registers\" for more information.\n");
}

static void cmd_info_float (const char *, int)
{
  paged_printf("No floating point info available for this processor.\n");
}

// ---- Registration -------------------------------------------------------------------

void init_run_commands_module ()
{
  program_arguments = copy_string("");
  // The setting is given the address of program_arguments, so "set args" changes the very string
  // that cmd_run reads.
  command_record *c = register_setting("args", class_running, kind_text_verbatim, &program_arguments,
                                       "Set argument list to give program being debugged when it is started.\n"
                                       "Follow this command with any number of args, to be passed to the program.",
                                       &set_subcommands);
  derive_show_command(c, &show_subcommands);
  register_environment_commands();

  register_top_command("tty", class_running, cmd_tty,
                       "Set terminal for future runs of program being debugged.");
  register_top_command("attach", class_running, cmd_attach,
                       "Attach to a process or file outside of VORN.\n"
                       "This command attaches to another target, of the same type as your last\n"
                       "\"target\" command (\"info files\" will show your target stack).");
  register_top_command("detach", class_running, cmd_detach,
                       "Detach a process or file previously attached.\n"
                       "If a process, it is no longer traced, and it continues its execution.");
  register_top_command("signal", class_running, cmd_signal,
                       "Continue program giving it signal specified by the argument.\n"
                       "An argument of \"0\" means continue program without giving it a signal.");
  register_top_command("stepi", class_running, cmd_stepi,
                       "Step one instruction exactly.\n"
                       "Argument N means do this N times (or till program stops for another reason).");
  register_top_alias("si", "stepi", class_aliases, 0);
  register_top_command("nexti", class_running, cmd_nexti,
                       "Step one instruction, but proceed through subroutine calls.\n"
                       "Argument N means do this N times (or till program stops for another reason).");
  register_top_alias("ni", "nexti", class_aliases, 0);
  register_top_command("finish", class_running, cmd_finish,
                       "Execute until selected stack frame returns.\n"
                       "Upon return, the value returned is printed and put in the value history.");
  register_top_command("next", class_running, cmd_next,
                       "Step program, proceeding through subroutine calls.\n"
                       "Like the \"step\" command as long as subroutine calls do not happen;\n"
                       "when they do, the call is treated as one instruction.\n"
                       "Argument N means do this N times (or till program stops for another reason).");
  register_top_alias("n", "next", class_running, 1);
  register_top_command("step", class_running, cmd_step,
                       "Step program until it reaches a different source line.\n"
                       "Argument N means do this N times (or till program stops for another reason).");
  // The letter alone could mean "step", "stepi" or "signal"; the alias settles it for "step".
  register_top_alias("s", "step", class_running, 1);
  register_top_command("until", class_running, cmd_until,
                       "Execute until the program reaches a source line greater than the current\n"
                       "or a specified line or address or function (same args as break command).\n"
                       "Execution will also stop upon exit from the current stack frame.");
  register_top_alias("u", "until", class_running, 1);
  register_top_command("jump", class_running, cmd_jump,
                       "Continue program being debugged at specified line or address.\n"
                       "Give as argument either LINENUM or *ADDR, where ADDR is an expression\n"
                       "for an address to start at.");
  register_top_command("continue", class_running, cmd_continue,
                       "Continue program being debugged, after signal or breakpoint.\n"
                       "If proceeding from breakpoint, a number N may be used as an argument,\n"
                       "which means to set the ignore count of that breakpoint to N - 1 (so that\n"
                       "the breakpoint won't break until the Nth time it is reached).");
  register_top_alias("c", "cont", class_running, 1);
  register_top_alias("fg", "cont", class_running, 1);
  register_top_command("run", class_running, cmd_run,
                       "Start debugged program.  You may specify arguments to give it.\n"
                       "Args may include \"*\", or \"[...]\"; they are expanded using \"sh\".\n"
                       "Input and output redirection with \">\", \"<\", or \">>\" are also allowed.\n\n"
                       "With no arguments, uses arguments last specified (with \"run\" or \"set args\").\n"
                       "To cancel previous arguments and run with no arguments,\n"
                       "use \"set args\" without arguments.");
  register_top_alias("r", "run", class_running, 1);
  register_info_command("program", cmd_info_program,
                        "Execution status of the program.");
  register_info_command("registers", cmd_info_registers,
                        "List of integer registers and their contents, for selected stack frame.\n"
                        "Register name as argument means describe only that register.");
  register_info_command("all-registers", cmd_info_all_registers,
                        "List of all registers and their contents, for selected stack frame.\n"
                        "Register name as argument means describe only that register.");
  register_info_command("float", cmd_info_float,
                        "Print the status of the floating point unit\n");
}
