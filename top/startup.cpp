// top/startup.cpp: debugger_main, the set-up, the module order, the top-level loop, the
// command loop and the signal handlers.
//
// Divisions: state; options; module initialisers; set-up; the loops; start-up files and
// steps; signal handlers; debugger_main.
#include "top/startup.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "infrun/target.h"
#include "lang/lang.h"
#include "readers/readers.h"
#include "remote/monitor.h"
#include "remote/dcache.h"
#include "remote/remote.h"
#include "remote/remote_support.h"
#include "remote/e7000.h"
#include "remote/serial.h"
#include "remote/sim_target.h"
#include "remote/tracepoint.h"
#include "support/getopt.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/annotate.h"
#include "top/builtins.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "core/settings.h"
#include "core/services.h"
#include "vorntk/vorntk.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------

int quiet_flag = 0;
// A true value also turns quiet_flag on, passes from_tty as 0 to the file-loading commands, and
// makes startup_run exit once the command files are done.
int batch_mode = 0;
// Skips both the vorn.ini in the home directory and the one in the current directory; files named
// with --command are still read.
int inhibit_init_files = 0;
int readnow_flag = 0;
int mapped_flag = 0;
int epoch_flag = 0;
int show_help_flag = 0;
int show_version_flag = 0;
// Heap memory owned by this variable and released with std::free. It stays null until a getcwd
// call succeeds, so readers need a fallback, as load_command_history has with ".".
char *working_directory = nullptr;

// Called at the start of startup_run and again in set_up_debugger. Relative paths are resolved by
// the system, so this string is just a record of the directory and has to be refreshed after a
// change.
void refresh_working_directory ()
{
  // With a null buffer and size 0 the C library allocates a block of the needed length. The new
  // path is fetched before the old one is freed, so a failure, such as a deleted current
  // directory, leaves the previous text in place.
  char *current = getcwd(nullptr, 0);
  if (!current)
    return;
  std::free(working_directory);
  working_directory = current;
}

// ---- Options ------------------------------------------------------------------------

enum : int {
  // These codes start at 10 to stay clear of 0, which means a flag was stored, and of the letter
  // codes such as 'f' (102) that share the same switch.
  option_code_se = 10,
  option_code_cd = 11,
  option_code_annotate = 12,
  option_code_statistics = 13,
};

// A row with a flag pointer stores its last column there and the parser returns 0; a row with
// nullptr returns the last column as the code for the switch in startup_parse_options. Long and
// short spellings are separate rows that must agree. Rows sharing a flag overwrite each other, so
// "-w -nw" ends with want_window_interface at 0. The all-null row ends the table.
static const long_option command_line_options[] = {
  { "readnow",    option_no_argument,       &readnow_flag,          1 },
  { "r",          option_no_argument,       &readnow_flag,          1 },
  { "mapped",     option_no_argument,       &mapped_flag,           1 },
  { "m",          option_no_argument,       &mapped_flag,           1 },
  { "quiet",      option_no_argument,       &quiet_flag,            1 },
  { "q",          option_no_argument,       &quiet_flag,            1 },
  { "silent",     option_no_argument,       &quiet_flag,            1 },
  { "nx",         option_no_argument,       &inhibit_init_files,    1 },
  { "n",          option_no_argument,       &inhibit_init_files,    1 },
  { "batch",      option_no_argument,       &batch_mode,            1 },
  { "epoch",      option_no_argument,       &epoch_flag,            1 },
  { "fullname",   option_no_argument,       nullptr,                'f' },
  { "f",          option_no_argument,       nullptr,                'f' },
  { "annotate",   option_required_argument, nullptr,                option_code_annotate },
  { "help",       option_no_argument,       &show_help_flag,        1 },
  { "se",         option_required_argument, nullptr,                option_code_se },
  { "symbols",    option_required_argument, nullptr,                's' },
  { "s",          option_required_argument, nullptr,                's' },
  { "exec",       option_required_argument, nullptr,                'e' },
  { "e",          option_required_argument, nullptr,                'e' },
  { "core",       option_required_argument, nullptr,                'c' },
  { "c",          option_required_argument, nullptr,                'c' },
  { "command",    option_required_argument, nullptr,                'x' },
  { "version",    option_no_argument,       &show_version_flag,     1 },
  { "x",          option_required_argument, nullptr,                'x' },
  { "directory",  option_required_argument, nullptr,                'd' },
  { "cd",         option_required_argument, nullptr,                option_code_cd },
  { "tty",        option_required_argument, nullptr,                't' },
  { "baud",       option_required_argument, nullptr,                'b' },
  { "b",          option_required_argument, nullptr,                'b' },
  { "nw",         option_no_argument,       &want_window_interface, 0 },
  { "nowindows",  option_no_argument,       &want_window_interface, 0 },
  { "w",          option_no_argument,       &want_window_interface, 1 },
  { "windows",    option_no_argument,       &want_window_interface, 1 },
  { "statistics", option_no_argument,       nullptr,                option_code_statistics },
  { nullptr,      0,                        nullptr,                0 },
};

// What the command line asks for beyond the flags.
struct startup_request {
  // Kept in command-line order and repeatable, as are the directories; the single-valued fields
  // below keep just the last value given.
  std::vector<std::string> command_files;
  std::vector<std::string> directories;
  // This pointer and the ones below are borrowed from the argument vector, not copied, so a
  // request must not outlive argv. Null means the option was not given.
  const char *exec_file = nullptr;
  const char *symbol_file = nullptr;
  const char *core_file = nullptr;
  const char *cd_directory = nullptr;
  const char *tty_name = nullptr;
};

// Records what was asked for and acts on none of it, since the commands that load files do not
// exist until set_up_debugger has run. What is left after the options is picked up by startup_run
// through option_index.
static void startup_parse_options (int argc, char **argv, startup_request &request)
{
  option_error_messages = 1;
  for (;;)
    {
      int index = 0;
      // The empty short-option string leaves all matching to the table, so "-x FILE" and
      // "--command=FILE" reach the same case.
      int code = parse_long_only_options(argc, argv, "", command_line_options, &index);
      if (code == -1)
        break;
      switch (code)
        {
        // The parser has already stored the value through the row's flag pointer.
        case 0:
          break;
        // Equivalent to annotation level 1 with the window interface off. A later --annotate or -w
        // on the same line overrides the matching half.
        case 'f':
          annotation_level = 1;
          want_window_interface = 0;
          break;
        case option_code_annotate:
          annotation_level = static_cast<unsigned int>(std::atoi(option_argument));
          break;
        // Both fields get the same pointer, so the strcmp in startup_run finds them equal and
        // loads the two as one step.
        case option_code_se:
          request.exec_file = option_argument;
          request.symbol_file = option_argument;
          break;
        case 's':
          request.symbol_file = option_argument;
          break;
        case 'e':
          request.exec_file = option_argument;
          break;
        case 'c':
          request.core_file = option_argument;
          break;
        case 'x':
          request.command_files.emplace_back(option_argument);
          break;
        case 'd':
          request.directories.emplace_back(option_argument);
          break;
        case option_code_cd:
          request.cd_directory = option_argument;
          break;
        case 't':
          request.tty_name = option_argument;
          break;
        case 'b':
          {
            char *end = nullptr;
            // Base 0 accepts decimal, hexadecimal and octal: "9600" and "0x2580" both give 9600.
            long rate = std::strtol(option_argument, &end, 0);
            // A zero result alone is not a failure; the text is rejected when no digit was
            // consumed. For "fast", end still equals the argument, so the warning is printed and
            // remote_baud_rate keeps its value.
            if (rate == 0 && end == option_argument)
              raw_fprintf(stderr, "warning: could not set baud rate to `%s'.\n",
                          option_argument);
            else
              remote_baud_rate = static_cast<int>(rate);
            break;
          }
        case option_code_statistics:
          report_command_time = 1;
          report_command_space = 1;
          break;
        // Reached for an unknown option or a missing argument, whose message the parser prints
        // because option_error_messages is 1. Set-up has not run yet, so this uses the raw output
        // calls and exits with status 1.
        default:
          raw_fprintf(stderr, "Use `%s --help' for a complete list of options.\n", argv[0]);
          flush_stream(stderr);
          std::exit(1);
        }
    }
}

// The left column is padded to 19 characters after two spaces. The longest entry,
// "--symbols=SYMFILE", takes 17, so a new entry longer than 18 would touch its description.
static void print_usage (FILE *stream)
{
  static const struct {
    const char *column;
    const char *text;
  } rows[] = {
    { "-b BAUDRATE", "Set serial port baud rate used for remote debugging." },
    { "--batch", "Exit after processing options." },
    { "--cd=DIR", "Change current directory to DIR." },
    { "--command=FILE", "Execute VORN commands from FILE." },
    { "--core=COREFILE", "Analyze the core dump COREFILE." },
    { "--directory=DIR", "Search for source files in DIR." },
    { "--epoch", "Output information used by epoch emacs-VORN interface." },
    { "--exec=EXECFILE", "Use EXECFILE as the executable." },
    { "--fullname", "Output information used by emacs-VORN interface." },
    { "--help", "Print this message." },
    { "--mapped", "Use mapped symbol files if supported on this system." },
    { "--nw", "Do not use a window interface." },
    { "--nx", "Do not read .vorninit file." },
    { "--quiet", "Do not print version number on startup." },
    { "--readnow", "Fully read symbol files on first access." },
    { "--se=FILE", "Use FILE as symbol file and executable file." },
    { "--symbols=SYMFILE", "Read symbols from SYMFILE." },
    { "--tty=TTY", "Use TTY for input/output by the program being debugged." },
    { "--version", "Print version information and then exit." },
  };
  raw_fputs("This is the Kivu debugger.  Usage:\n\n"
            "    vorn [options] [executable-file [core-file or process-id]]\n\n"
            "Options:\n\n",
            stream);
  for (const auto &row : rows)
    raw_fprintf(stream, "  %-19s%s\n", row.column, row.text);
  raw_fputs("\nFor more information, type \"help\" from within VORN, or consult the\n"
            "VORN manual.\n",
            stream);
}

// The text ends without a newline on purpose: the --version path adds its own, while a normal
// start may append ".." and leaves the line open until the executable and symbols are loaded.
void print_banner (FILE *stream)
{
  paged_fputs("VORN 1.0 (SH cross-development tool set)\n"
              "Copyright 2026 the VORN developers.\n"
              "VORN is free software, covered by the terms of its licence, and you are\n"
              "welcome to change it and/or distribute copies of it under certain conditions.\n"
              "Type \"show copying\" to see the conditions.\n"
              "There is absolutely no warranty for VORN.  Type \"show warranty\" for details.\n"
              "This VORN was configured as \"--host=i386-tarsk32 --target=sh-hms\".",
              stream);
}

// ---- Module initialisers ------------------------------------------------------------

// Every module's initialiser, in the order they register (ORDER MODULES).
static void (*const module_initialisers[]) () = {
  init_frame_module,
  init_breakpoint_module,
  init_stack_module,
  init_thread_module,
  source_module_init,
  value_module_init,
  value_ops_module_init,
  value_arith_module_init,
  value_print_module_init,
  print_commands_module_init,
  symtab_module_init,
  symfile_module_init,
  maint_dump_module_init,
  init_run_commands_module,
  init_run_control_module,
  init_shell_commands,
  types_module_init,
  init_licence_commands,
  init_sh_arch_module,
  init_monitor_module,
  init_sh3_monitor_module,
  init_e7000_module,
  init_pcboard_serial_module,
  init_tcp_serial_module,
  init_hardwire_serial_module,
  init_remote_module,
  init_data_cache_module,
  init_remote_support_module,
  init_tracepoint_module,
  init_sim_target_module,
  install_gui_init_hook,
  parse_module_init,
  language_module_init,
  builder_module_init,
  init_exec_module,
  maintenance_module_init,
  init_breakpoint_maintenance_commands,
  demangle_module_init,
  stabs_reader_module_init,
  coff_reader_module_init,
  elf_reader_module_init,
  ecoff_reader_module_init,
  stabs_module_init,
  init_core_module,
  c_language_module_init,
  chill_language_module_init,
  fortran_language_module_init,
  modula2_language_module_init,
  scheme_language_module_init,
  complaints_module_init,
  type_print_module_init,
  cplus_value_print_module_init,
  fortran_value_print_module_init,
  stabsect_reader_module_init,
  init_serial_module,
  mdebug_module_init,
  dbgfile_reader_module_init,
  init_annotations,
  init_inferior_terminal_module,
};

// Runs the table from top to bottom. The command lists, the target module and the output settings
// must be set up first, which is the order set_up_debugger keeps.
void init_all_modules ()
{
  for (auto initialiser : module_initialisers)
    initialiser();
}

// ---- Set-up -------------------------------------------------------------------------

static void startup_quit_without_confirm ()
{
  // The flag is not restored, because quit_debugger does not return. The null argument gives exit
  // status 0.
  confirm_flag = 0;
  quit_debugger(nullptr, 0);
}

// Wraps the library call in a function without parameters, the shape the services table needs.
static void startup_clear_library_error () { zib_record_error(zib_ok); }

// What the interpreter calls of the program: the command loop for "source" and the
// object-file library's error to clear.
static const core_program_services startup_program_services = {
  .command_loop        = read_commands_from_stream,
  .clear_library_error = startup_clear_library_error,
  .quit_without_confirm = startup_quit_without_confirm,
};

// The front end's start-up.  A failure has printed its message and the front end has
// taken its hooks back, so the debugger goes on at the terminal.
static int startup_run_ui_init (void *program_path)
{
  on_ui_init(static_cast<const char *>(program_path));
  return 1;
}

// The order matters: services and command lists come before the modules that register with them,
// and the language is chosen after the language modules have run. No catch surrounds the call in
// startup_run, so an unwind here, outside the front-end step, reaches debugger_main and ends the
// process with status 1.
void set_up_debugger (const char *program_path)
{
  if (on_before_init)
    on_before_init();
  // Repeated although startup_run has already done it, so that set-up does not depend on its
  // caller and sees a directory changed by the hook above.
  refresh_working_directory();
  core_register_program_services(&startup_program_services);
  init_command_lists();
  init_target_module();
  init_output_settings();
  init_all_modules();
  init_top_level_commands();
  install_signal_handlers();
  language_select_by_id(LANG_C);
  // Starts the two equal, so the initial choice of C does not count as a difference between them.
  announced_language = current_language;
  // Tested after init_all_modules, since a hook installed by a module initialiser is not there
  // earlier. The const_cast only fits the void pointer parameter; startup_run_ui_init turns it
  // back into a const pointer.
  if (on_ui_init)
    call_catching_errors(startup_run_ui_init, const_cast<char *>(program_path), "",
                         CATCH_ALL);
}

// ---- The loops ----------------------------------------------------------------------

// Processor time in microseconds, and the current data size, for the statistics.
static long startup_processor_microseconds ()
{
  // std::clock counts processor time, so waiting at the prompt for the user adds nothing to the
  // figure.
  return static_cast<long>(std::clock() * (1000000.0 / CLOCKS_PER_SEC));
}

// The static data area and the heap blocks in use.  The program break alone says little
// here: the heap starts at a random distance from the data area and large blocks are
// mapped apart from it.
static long startup_data_size ()
{
  extern char __data_start;   // the start of the data area, from the linker
  extern char end;            // the end of the uninitialised data, from the linker
  struct mallinfo2 heap = mallinfo2();
  // Pointer subtraction on char gives bytes. uordblks covers the blocks in use in the heap arena
  // and hblkhd the blocks mapped separately; leaving out the second would miss large allocations.
  return static_cast<long>(&end - &__data_start)
         + static_cast<long>(heap.uordblks + heap.hblkhd);
}

// Reads and runs lines until command_input ends or becomes null. It does not catch errors: an
// unwind leaves the loop and lands in debugger_main for the terminal, or in startup_catching for a
// start-up script, which is why a failing script stops at the bad line.
void read_eval_loop ()
{
  bool stdin_is_terminal = isatty(STDIN_FILENO);
  while (command_input && !std::feof(command_input))
    {
      // Worked out afresh for each line because command_input can change between rounds. It
      // decides the prompt, the page counters and the from_tty value passed to the command.
      bool from_stdin = command_input == stdin;
      if (on_prompt_window && from_stdin)
        on_prompt_window(command_input, current_prompt());
      // A Ctrl-C that came while the previous line of a command file ran (a line that
      // polls nothing) ends the file here rather than being forgotten.
      if (!from_stdin && quit_requested)
        report_quit();
      // Clears a request left from before this line, so that an old Ctrl-C does not cancel the
      // command about to be read.
      quit_requested = 0;
      if (from_stdin && stdin_is_terminal)
        reset_page_counters();
      // The do-nothing entry just marks a position in the cleanup chain. Whatever reading or
      // running the line pushes above it is undone at the end of the round, while entries of an
      // outer loop stay.
      cleanup_mark mark = push_cleanup(cleanup_do_nothing, nullptr);
      const char *line = read_command_input(from_stdin ? current_prompt() : nullptr,
                                            from_stdin, "prompt");
      if (!line)
        {
          // The break skips the normal call further down, so the mark has to be released here as
          // well.
          run_cleanups_to(mark);
          break;
        }
      // Taken even with reporting off, so a command that turns report_command_time on still gets a
      // correct time for itself.
      long start_time = startup_processor_microseconds();
      long start_space = report_command_space ? startup_data_size() : 0;
      execute_command_line(line, from_stdin);
      // Runs after the command has returned and before its cleanups are released. A command that
      // unwinds skips this step.
      stop_status_run_commands(&last_stop_status);
      run_cleanups_to(mark);
      if (report_command_time)
        {
          // The remainder is padded to six digits to keep the fraction right: 1234567 prints as
          // 1.234567 and 5000 as 0.005000.
          long spent = startup_processor_microseconds() - start_time;
          raw_printf("Command execution time: %ld.%06ld\n", spent / 1000000, spent % 1000000);
        }
      if (report_command_space)
        {
          long space = startup_data_size();
          // The sign is printed separately from the magnitude, so a drop of 4096 bytes shows as
          // -4096 and no change shows as +0.
          long change = space - start_space;
          raw_printf("Space used: %ld (%c%ld for this command)\n", space,
                     change >= 0 ? '+' : '-', change >= 0 ? change : -change);
        }
    }
}

static void startup_restore_input (void *saved)
{
  command_input = static_cast<FILE *>(saved);
}

// Calls can nest, as when a sourced file sources another, since each one saves the stream it
// replaces. The stream is not closed here and stays the caller's. Passing stdin makes
// read_eval_loop treat the lines as typed ones.
void read_commands_from_stream (FILE *stream)
{
  // The old stream is saved as a cleanup rather than in a local variable so that it also comes
  // back when a command unwinds past this function and the catcher runs the cleanups.
  cleanup_mark mark = push_cleanup(startup_restore_input, command_input);
  command_input = stream;
  read_eval_loop();
  run_cleanups_to(mark);
}

// Called after the start-up files, so that values they set are seen. For the size, HISTSIZE wins,
// then a nonzero setting, then 256; for the file, VORNHISTFILE wins, then a name already set, then
// .vorn_history in the working directory.
void load_command_history ()
{
  if (const char *size = std::getenv("HISTSIZE"))
    history_size_setting = std::atoi(size);
  else if (history_size_setting == 0)
    history_size_setting = 256;
  // The limit goes in before the file is read, so old lines are dropped during loading. A file of
  // 1000 lines with a limit of 256 leaves the last 256, numbered from 745. A negative size is
  // taken as 0, which keeps nothing.
  input_history_set_limit(history_size_setting);

  if (const char *file = std::getenv("VORNHISTFILE"))
    {
      // history_file_name owns heap memory, so the old name is freed and the environment's text is
      // copied rather than pointed to.
      std::free(history_file_name);
      history_file_name = copy_string(file);
    }
  else if (!history_file_name)
    history_file_name = join_strings(working_directory ? working_directory : ".",
                                     "/.vorn_history", nullptr);
  // The result is ignored because a missing file is normal on a first run and just leaves the list
  // empty.
  input_history_load(history_file_name);
}

// ---- Start-up files and steps -------------------------------------------------------

// Runs "step" under its own catch point: an error or an interrupt inside it has printed
// its message; start-up goes on with the next step.  Returns false after an unwind.
template <typename Step>
static bool startup_catching (Step step)
{
  // Only unwind_exception is caught; anything else passes through. Cleanups are not run here, so
  // startup_run follows its steps with run_cleanups_to(nullptr).
  try
    {
      step();
      return true;
    }
  catch (const unwind_exception &)
    {
      return false;
    }
}

// The identity of a file for "is it the same file": device and inode, or "missing".
struct startup_file_identity {
  bool exists;
  dev_t device;
  ino_t inode;
};

static startup_file_identity startup_identify (const std::string &path)
{
  // stat follows symbolic links, so a local vorn.ini linked to the home one has the same identity
  // and is not read twice.
  struct stat status;
  if (stat(path.c_str(), &status) != 0)
    return { false, 0, 0 };
  return { true, status.st_dev, status.st_ino };
}

static bool startup_same_file (const startup_file_identity &a, const startup_file_identity &b)
{
  // Two missing files count as the same, which lets startup_run skip a local vorn.ini when neither
  // exists. One present and one missing count as different.
  if (!a.exists || !b.exists)
    return a.exists == b.exists;
  // Inode numbers repeat across file systems, so the device has to match too.
  return a.device == b.device && a.inode == b.inode;
}

// ---- Signal handlers ----------------------------------------------------------------

// SIGQUIT (and SIGHUP when it was ignored at start-up): nothing happens.
static void on_ignored_signal (int)
{
}

static void on_hangup_signal (int)
{
  // The handler does no more than store a flag, because little else is allowed while the
  // interrupted code may be halfway through an allocation or output.
  hangup_requested = 1;
}

// Integer arithmetic in the debugger checks its divisors, so this only catches a fault
// that slipped through: the handler cannot unwind, it reports and ends the process.
static void on_float_signal (int)
{
  static const char message[] = "\nvorn: Erroneous arithmetic operation.\n";
  // write is allowed in a signal handler, while stdio is not. The size leaves out the terminating
  // zero byte.
  ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
  (void) ignored;
  // Unlike exit, _exit runs no exit handlers and flushes no stdio buffers, which could be in an
  // inconsistent state at this point.
  _exit(1);
}


void install_signal_handlers ()
{
  install_signal_handler(SIGINT, on_interrupt_signal);
  // Undoes an ignored SIGTRAP inherited from the parent process.
  std::signal(SIGTRAP, SIG_DFL);
  install_signal_handler(SIGQUIT, on_ignored_signal);
  struct sigaction previous;
  // A null new action only queries the current one. It must come before either SIGHUP handler is
  // installed, or the inherited state would be lost.
  sigaction(SIGHUP, nullptr, &previous);
  // SIGHUP is already ignored when started under nohup, and a hangup must then stay without
  // effect. An empty handler is used rather than SIG_IGN because handlers revert to the default on
  // exec, while an ignored signal would be passed on to programs started from here.
  if (previous.sa_handler == SIG_IGN)
    install_signal_handler(SIGHUP, on_ignored_signal);
  else
    install_signal_handler(SIGHUP, on_hangup_signal);
  install_signal_handler(SIGFPE, on_float_signal);
}

// ---- debugger_main ------------------------------------------------------------------

static void startup_run (int argc, char **argv, long start_time)
{
  // Lives until this function returns, which covers every step below that uses its strings.
  startup_request request;
  command_input = stdin;
  refresh_working_directory();
  startup_parse_options(argc, argv, request);
  // Symbol loading reads these two options.
  expand_all_on_load = readnow_flag;
  // Copied before set_up_debugger and before any file is loaded, since changing them after the
  // symbols are read would be too late for those files.
  mapped_file_request = mapped_flag;
  if (show_help_flag || show_version_flag)
    want_window_interface = 0;

  // Plain arguments override the matching options because they are applied afterwards. "vorn prog
  // core1" sets both the executable and the symbol file to prog and the core file to core1; a
  // third argument only produces the message, with " ..." when there are more.
  int positional = option_index;
  if (positional < argc)
    {
      request.exec_file = argv[positional];
      request.symbol_file = argv[positional];
      if (positional + 1 < argc)
        request.core_file = argv[positional + 1];
      if (positional + 2 < argc)
        raw_fprintf(stderr, "Excess command line arguments ignored. (%s%s)\n",
                    argv[positional + 2], positional + 3 < argc ? " ..." : "");
    }
  if (batch_mode)
    quiet_flag = 1;

  // Even --version and --help go through the full set-up, because their output uses the paged
  // stream.
  set_up_debugger(argv[0]);
  inspect_epoch_flag = epoch_flag;

  // Tested before --help, so giving both prints the version and exits.
  if (show_version_flag)
    {
      print_banner(stdout);
      set_wrap_point("");
      paged_puts("\n");
      std::exit(0);
    }
  if (show_help_flag)
    {
      print_usage(stdout);
      raw_puts("\n");
      std::exit(0);
    }
  if (!quiet_flag)
    {
      print_banner(stdout);
      if (request.symbol_file)
        paged_puts("..");
      set_wrap_point("");
      flush_stream(stdout);
    }

  // The banner line is still open while files load, so messages start with line breaks to stand
  // apart from it. The texts are shortened in stages and reach their normal values before the
  // local vorn.ini is read.
  error_lead_text = quit_lead_text = "\n\n";
  warning_lead_text = "\nwarning: ";

  const char *home = std::getenv("HOME");
  std::string home_ini = home ? std::string(home) + "/vorn.ini" : std::string();
  if (home)
    {
      if (!inhibit_init_files)
        startup_catching([&] { cmd_source(home_ini.c_str(), 0); });
      // Null runs the whole cleanup chain, so whatever an interrupted script left behind is gone
      // before the next step. The same call follows the later steps for this reason.
      run_cleanups_to(nullptr);
    }
  startup_file_identity home_identity = home ? startup_identify(home_ini)
                                             : startup_file_identity{};

  // Comes after the home vorn.ini and before everything else, so relative names of source
  // directories, executables, cores and scripts are taken from the new directory.
  if (request.cd_directory)
    startup_catching([&] { cmd_cd(request.cd_directory, 0); });
  run_cleanups_to(nullptr);

  for (const std::string &directory : request.directories)
    startup_catching([&] { cmd_directory(directory.c_str(), 0); });
  run_cleanups_to(nullptr);

  // With one name for both, the two commands share a catch: if the executable fails, the symbols
  // are not tried and the user sees one error. With different names each has its own catch, so one
  // can fail and the other still load.
  if (request.exec_file && request.symbol_file
      && std::strcmp(request.exec_file, request.symbol_file) == 0)
    startup_catching([&] {
      cmd_exec_file(request.exec_file, !batch_mode);
      cmd_symbol_file(request.symbol_file, 0);
    });
  else
    {
      if (request.exec_file)
        startup_catching([&] { cmd_exec_file(request.exec_file, !batch_mode); });
      if (request.symbol_file)
        startup_catching([&] { cmd_symbol_file(request.symbol_file, 0); });
    }
  run_cleanups_to(nullptr);

  // Ends the banner line left open above.
  if (!quiet_flag)
    paged_puts("\n");
  error_lead_text = quit_lead_text = "\n";
  warning_lead_text = "\nwarning: ";

  if (request.core_file)
    {
      bool done = startup_catching([&] { cmd_core_file(request.core_file, !batch_mode); });
      // The second argument may be a core file or a process number. "1234" is first tried as a
      // core file and, if that fails, as a process to attach to; "core.1234" does not start with a
      // digit and stops at the first error.
      if (!done && std::isdigit(static_cast<unsigned char>(request.core_file[0])))
        startup_catching([&] { cmd_attach(request.core_file, !batch_mode); });
    }
  run_cleanups_to(nullptr);

  if (request.tty_name)
    startup_catching([&] { cmd_tty(request.tty_name, !batch_mode); });
  run_cleanups_to(nullptr);

  error_lead_text = quit_lead_text = nullptr;
  warning_lead_text = "warning: ";

  // The file compared with the home one is the one read here, in the directory --cd
  // changed to, so a vorn.ini there is not skipped for the state of the old directory.
  startup_file_identity local_identity = startup_identify("vorn.ini");
  // Without HOME this is false, so the local file is tried. When the debugger starts in the home
  // directory the two identities match and the file is not run a second time.
  bool same_as_home = home && startup_same_file(home_identity, local_identity);
  if (!same_as_home && !inhibit_init_files)
    startup_catching([&] { cmd_source("vorn.ini", 0); });
  run_cleanups_to(nullptr);

  // A script that checks the status of "vorn --batch" can trust it: 1 when a command
  // file named here could not be opened or stopped on an error.
  bool command_file_failed = false;
  // Files run in the order given, and a failure in one does not stop the rest.
  for (const std::string &file : request.command_files)
    {
      bool done = startup_catching([&] {
        if (file == "-")
          read_commands_from_stream(stdin);
        else
          source_named_command_file(file.c_str());
      });
      // Once set it stays set, so a later file that succeeds cannot hide an earlier failure.
      command_file_failed |= !done;
      run_cleanups_to(nullptr);
    }

  load_command_history();
  // The status reflects the command files alone; an executable or core file that fails to load
  // does not change it.
  if (batch_mode)
    std::exit(command_file_failed ? 1 : 0);
  if (report_command_time)
    {
      // Measured from the start_time taken first in debugger_main, so it includes option parsing,
      // set-up and loading.
      long spent = startup_processor_microseconds() - start_time;
      raw_printf("Startup time: %ld.%06ld\n", spent / 1000000, spent % 1000000);
      raw_printf("Startup size: data size %ld\n", startup_data_size());
    }
}

// Does not return: start-up runs once, then the loop below restarts after every unwind until
// something ends the process.
void debugger_main (int argc, char **argv)
{
  long start_time = startup_processor_microseconds();
  install_out_of_memory_handler();
  try
    {
      startup_run(argc, argv, start_time);
    }
  catch (const unwind_exception &)
    {
      // Reached for an unwind outside the guarded start-up steps, such as one during module
      // set-up, where there is no complete debugger to fall back on.
      std::exit(1);
    }
  for (;;)
    {
      try
        {
          // Clears what the last failed command left on the chain. It sits inside the try because
          // a cleanup may itself unwind, which then just starts another round.
          run_cleanups_to(nullptr);
          if (on_command_loop)
            on_command_loop();
          else
            read_eval_loop();
          // Reached when the command loop returns, normally at end of input. If the quit returns
          // or unwinds, the loop goes round again.
          cmd_quit(nullptr, command_input == stdin);
        }
      catch (const unwind_exception &)
        {
        }
    }
}
