// top/builtins.cpp: the built-in top-level commands and their initialisers.
//
// Divisions: state; working directory; quitting; shell and make; byte order;
// architecture; command history; version, licence and warranty; info; initialisers.
#include "top/builtins.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "infrun/target.h"
#include "lang/lang.h"
#include "support/strings.h"
#include "symtab/symtab.h"
#include "core/cli.h"
#include "core/commands.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/input_backend.h"
#include "core/output.h"
#include "core/settings.h"
#include "top/startup.h"
#include "zib/zib.h"

// ---- State --------------------------------------------------------------------------

static int history_list_position = 0;

// ---- Working directory --------------------------------------------------------------

void cmd_pwd (const char *argument, int)
{
  // The commands in these divisions receive a null argument when nothing was typed after the name.
  // The code after this check, like the code after the other error reports here, counts on the
  // reporting call not returning.
  if (argument)
    report_error("The \"pwd\" command does not take an argument: %s", argument);
  // With a null buffer and size 0, the C library allocates a buffer as long as the path needs, so
  // there is no length limit to choose here. The buffer belongs to this function and is released
  // with free below.
  char *real = getcwd(nullptr, 0);
  if (!real)
    report_system_error("getcwd");
  // working_directory holds the path as the user spelled it through "cd", while getcwd gives the
  // path with symbolic links resolved. The canonical form is added only when the two differ.
  // Before working_directory is set, the real path stands in for both.
  const char *ours = working_directory ? working_directory : real;
  if (std::strcmp(real, ours) != 0)
    raw_printf("Working directory %s\n (canonically %s).\n", ours, real);
  else
    raw_printf("Working directory %s.\n", ours);
  std::free(real);
}

// Simplifies "." and ".." purely as text, without asking the file system, so symbolic links are
// not resolved. It scans once from the left and edits its own copy of the path in place. For
// example, "/a/./b/../c" first becomes "/a/b/../c" and then "/a/c".
std::string normalise_directory_text (std::string path)
{
  // Both helpers capture the path by reference, so they see its current length after each erase.
  // The end of the string counts as the end of a component, which lets a final "/." or "/.."
  // match, while names such as ".x" or "..x" do not.
  auto is_separator = [&] (size_t i) { return i < path.size() && path[i] == '/'; };
  auto ends_component = [&] (size_t i) { return i >= path.size() || path[i] == '/'; };
  bool passed_name = false;
  size_t i = 0;
  while (i < path.size())
    {
      if (is_separator(i) && i + 1 < path.size() && path[i + 1] == '.' && ends_component(i + 2))
        {
          // The index stays put because the separator of the next component has just moved into
          // this position, and it may begin another "." or "..".
          path.erase(i, 2);
          continue;
        }
      if (is_separator(i) && i + 2 < path.size() && path[i + 1] == '.' && path[i + 2] == '.'
          && ends_component(i + 3))
        {
          // A ".." at the very start has no component before it to cancel, so it is kept and
          // stepped over: "/../a" comes back unchanged.
          if (!passed_name)
            {
              i += 3;
              continue;
            }
          // Walks back to the first character of the component before the "..". In "/a/b/../c" the
          // separator is at i = 4 and start ends at 3, the position of "b".
          size_t start = i;
          while (start > 0 && path[start - 1] != '/')
            start--;
          // No separator precedes the component, so there is nothing that can be removed together
          // with its slash. The text is kept and the scan moves on, as with "a/..", which stays as
          // it is.
          if (start == 0)
            {
              i++;
              continue;
            }
          // Removes the separator before the component, the component itself and the "/..". With i
          // = 4 and start = 3 this erases 5 characters from position 2, turning "/a/b/../c" into
          // "/a/c".
          path.erase(start - 1, i + 3 - (start - 1));
          // Scanning resumes where the text was joined, so a following ".." can cancel the next
          // component up: "/a/b/../../c" becomes "/a/../c" and then "/c".
          i = start - 1;
          continue;
        }
      passed_name = true;
      i++;
    }
  // "/a/.." leaves nothing at all: that is the root.
  if (path.empty())
    path.push_back('/');
  return path;
}

// Changes the directory of the process first and the remembered path second, so a failed chdir
// leaves working_directory as it was. The two are kept apart because the remembered path preserves
// the user's spelling.
void cmd_cd (const char *argument, int from_tty)
{
  // Done before the argument is checked, so that an empty line after "cd" does not run it again. A
  // repeated "cd .." would otherwise climb one more level each time.
  suppress_command_repeat();
  if (!argument)
    report_missing_argument("new working directory");
  // chdir itself gives "~" no special meaning, so it has to be expanded beforehand.
  std::string directory = input_expand_tildes(argument);
  if (chdir(directory.c_str()) < 0)
    report_system_error(directory.c_str());
  // Drops one trailing slash, so "/usr/" is remembered as "/usr". The size test keeps a lone "/"
  // from becoming empty.
  if (directory.size() > 1 && directory.back() == '/')
    directory.pop_back();

  std::string current = working_directory ? working_directory : "";
  // An absolute path replaces the remembered one; a relative path is appended to it. The root
  // already ends in a slash, so "/" and "usr" join as "/usr". From "/home/u", "../src" first gives
  // "/home/u/../src" and is then normalised to "/home/src".
  if (directory[0] == '/')
    current = directory;
  else if (current == "/")
    current += directory;
  else
    current += "/" + directory;
  current = normalise_directory_text(current);
  // working_directory owns a heap string. The new text is already complete in a separate
  // std::string, so the old one can be freed before the copy is made.
  std::free(working_directory);
  working_directory = copy_string(current.c_str());

  forget_source_caches();
  if (from_tty)
    cmd_pwd(nullptr, 1);
}

// ---- Quitting -----------------------------------------------------------------------

int confirm_quit ()
{
  // Without a process, or with a target that cannot execute, there is nothing to lose and the
  // answer is yes without a question.
  if (!program_pid || !active_target.has_execution)
    return 1;
  // With a user interface installed, one general question serves both attached and started
  // programs, so this test has to come before the attach test.
  if (on_ui_init)
    return ask_yes_no("A debugging session is active.\nDo you still want to close the debugger?");
  if (program_was_attached)
    return ask_yes_no("The program is running.  Quit anyway (and detach it)? ");
  return ask_yes_no("The program is running.  Exit anyway? ");
}

// The interactive way out, which asks first. quit_debugger itself asks nothing, so a caller that
// needs the confirmation must get it beforehand.
void cmd_quit (const char *argument, int from_tty)
{
  if (!confirm_quit())
    report_error("Not confirmed.");
  quit_debugger(argument, from_tty);
}

// Ends the session in a fixed order: work out the status, let go of the program, close the target,
// save the history, run the cleanups, flush and exit. It does not return to its caller.
void quit_debugger (const char *argument, int from_tty)
{
  int status = 0;
  // The status expression is evaluated while the target is still there, so it may depend on the
  // program's state. The system passes on only the low 8 bits of an exit status, so "quit 256" is
  // seen by the parent as 0.
  if (argument)
    status = static_cast<int>(value_to_integer(eval_string_to_value(argument)));
  if (program_pid && active_target.has_execution)
    {
      // A program that was running before the debugger attached to it is let go and continues; one
      // that the debugger started is killed.
      if (program_was_attached)
        detach_current_target(argument, from_tty);
      else
        active_target.target_kill();
    }
  // Runs whether or not there was a live process, and only after that process has been detached or
  // killed.
  active_target.target_close(1);
  // A history that cannot be saved is worth a word, but it does not change the status
  // the user asked for; the old file is still whole.
  if (history_save_flag && history_file_name)
    if (int error = input_history_save(history_file_name))
      report_warning("Could not save the command history in %s: %s.", history_file_name,
                     errno_message(error));
  run_exit_cleanups_to(nullptr);
  flush_stream(stdout);
  flush_stream(stderr);
  std::exit(status);
}

// ---- Shell and make -----------------------------------------------------------------

void run_shell_command (const char *command, int)
{
  // The user's own shell is preferred, so its syntax applies to the command; /bin/sh is used only
  // when SHELL is not set.
  const char *shell = std::getenv("SHELL");
  if (!shell)
    shell = "/bin/sh";
  // By convention argv[0] is the program's base name: "/bin/bash" gives "bash", and a value
  // without a slash is used whole.
  const char *slash = std::strrchr(shell, '/');
  const char *shell_name = slash ? slash + 1 : shell;

  // Output waiting in our buffers must not be written twice (once by the child).
  flush_stream(stdout);
  flush_stream(stderr);
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0)
    {
      // A command is handed to the shell as one string after "-c"; without one the shell starts
      // interactively. execl takes variable arguments, so the terminating null must be cast to a
      // pointer type.
      if (command)
        execl(shell, shell_name, "-c", command, static_cast<char *>(nullptr));
      else
        execl(shell, shell_name, static_cast<char *>(nullptr));
      // Reached only if execl failed, since on success it replaces the child and does not return.
      std::fprintf(stderr, "Cannot execute %s: %s\n", shell, errno_message(errno));
      std::fflush(stderr);
      // _exit skips the exit handlers and stdio buffers inherited from the parent, which must not
      // run or be written in the child. 127 is the status shells use for a command that could not
      // be found.
      _exit(127);
    }
  if (child < 0)
    report_error("Fork failed");
  int status;
  // A signal can interrupt the wait before the child has ended, so the wait is repeated on EINTR.
  // The status is collected to reap the child and is not passed on to the caller.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR)
    ;
}

// Builds one command line and leaves its parsing to the shell, so quotes, wildcards and
// redirections in the arguments work as they do at a shell prompt.
void run_make_command (const char *arguments, int from_tty)
{
  std::string command = arguments ? std::string("make ") + arguments : std::string("make");
  run_shell_command(command.c_str(), from_tty);
}

// ---- Byte order ---------------------------------------------------------------------

static void cmd_show_endian (const char *, int)
{
  // The byte order is stored as 4321 for big and 1234 for little endian, and a value other than
  // 4321 is shown as little.
  const char *order = target_byte_order == 4321 ? "big" : "little";
  if (target_byte_order_auto)
    raw_printf("The target endianness is set automatically (currently %s endian)\n", order);
  else
    raw_printf("The target is assumed to be %s endian\n", order);
}

// Runs for "set endian" without a known choice. It only prints the choices and the current state;
// no setting changes.
static void cmd_set_endian (const char *, int from_tty)
{
  raw_printf("\"set endian\" must be followed by \"auto\", \"big\" or \"little\".\n");
  cmd_show_endian(nullptr, from_tty);
}

// An explicit choice also clears the automatic flag; otherwise "show endian" would go on reporting
// the order as set automatically.
static void cmd_set_endian_big (const char *, int)
{
  target_byte_order = 4321;
  target_byte_order_auto = 0;
}

static void cmd_set_endian_little (const char *, int)
{
  target_byte_order = 1234;
  target_byte_order_auto = 0;
}

static void cmd_set_endian_auto (const char *, int)
{
  // Only the flag changes here; the last byte order stays in force until something else sets it.
  // After "set endian big" and "set endian auto", "show endian" therefore says "currently big
  // endian".
  target_byte_order_auto = 1;
}

// ---- Architecture -------------------------------------------------------------------

void select_architecture (const zib_arch_record *record)
{
  // The hook lets the target refuse an architecture, and without a hook every record is accepted.
  // A refusal prints a message and returns before either variable changes.
  if (on_architecture_check && !on_architecture_check(record))
    {
      raw_printf("Target does not support `%s' architecture.\n", record->printable_name);
      return;
    }
  // Choosing a record ends automatic selection. The pointer is stored without copying the record,
  // so the record must stay valid for as long as it is selected.
  target_architecture_auto = 0;
  target_architecture = record;
}

static void cmd_set_architecture (const char *argument, int)
{
  if (!argument)
    {
      raw_printf("\"set architecture\" must be followed by \"auto\" or an architecture name.\n");
      return;
    }
  // "auto" is tested before the name lookup and sets only the flag, keeping the current record. It
  // cannot go through select_architecture, which clears that flag.
  if (std::strcmp(argument, "auto") == 0)
    {
      target_architecture_auto = 1;
      return;
    }
  const zib_arch_record *record = zib_arch_by_name(argument);
  if (!record)
    {
      raw_printf("Architecture `%s' not reconized.\n", argument);
      return;
    }
  select_architecture(record);
}

static void cmd_show_architecture (const char *, int)
{
  // The record pointer may still be null, in which case "unknown" is shown.
  const char *name = target_architecture ? target_architecture->printable_name : "unknown";
  if (target_architecture_auto)
    paged_printf("The target architecture is set automatically (currently %s)\n", name);
  else
    paged_printf("The target architecture is assumed to be %s\n", name);
}

static void cmd_info_architecture (const char *, int)
{
  paged_puts("Available architectures are:\n");
  // Prints one line per architecture number that has a record. The lookup with machine 0 gives the
  // starting record, and the next links lead to the further variants. Numbers without a record are
  // skipped.
  for (unsigned int arch = 2; arch <= 34; arch++)
    {
      const zib_arch_record *record = zib_find_arch_record(arch, 0);
      if (!record)
        continue;
      for (; record; record = record->next)
        paged_printf(" %s", record->printable_name);
      paged_puts("\n");
    }
}

// Meant for numbers fixed in the program rather than typed by the user, so a failed lookup is
// fatal instead of just a message. The target hook can still refuse the record, and then the
// previous architecture remains.
void select_architecture_by_number (unsigned int architecture, unsigned int machine)
{
  const zib_arch_record *record = zib_find_arch_record(architecture, machine);
  if (!record)
    report_fatal("hardwired architecture/machine not reconized");
  select_architecture(record);
}

// ---- Command history ----------------------------------------------------------------

static void cmd_show_commands (const char *argument, int from_tty)
{
  // The loop works with indexes from 0 to count - 1, while the user sees and types history
  // numbers, which are index + base.
  int count = input_history_length();
  int base = input_history_base();
  int start;
  // Without an argument the last ten entries are shown, "+" continues after the previous listing,
  // and a number is placed near the middle. With base 1 and 50 entries, "20" gives 20 - 1 - 5 =
  // 14, which lists commands 15 to 24.
  if (!argument)
    start = count - 10;
  else if (argument[0] == '+' && argument[1] == '\0')
    start = history_list_position;
  else
    start = static_cast<int>(eval_string_to_address(argument)) - base - 5;
  // A number near the beginning gives a negative index: with base 1, "3" gives -3, and the listing
  // starts at the first entry.
  if (start < 0)
    start = 0;
  // Moves the window back so that it is full whenever the history has ten entries. With 50
  // entries, a start of 42 becomes 40; with 4 entries it becomes 0, and the loop stops at the end
  // of the history.
  if (count - start < 10)
    start = count - 10 < 0 ? 0 : count - 10;
  for (int i = start; i < start + 10 && i < count; i++)
    paged_printf("%5d  %s\n", i + base, input_history_entry(i + base));
  // Remembered for "+". The value may lie beyond the last entry; the adjustment above then brings
  // the next listing back to the last ten.
  history_list_position = start + 10;
  if (from_tty && argument)
    {
      // An empty line repeats this command as "show commands +".
      set_repeat_command_text("show commands +");
    }
}

// ---- Version, licence and warranty --------------------------------------------------

static void cmd_show_version (const char *, int)
{
  // This is a counter, not a flag, so nested uses leave an outer one in force; each increment
  // needs its matching decrement once the output is done.
  quit_immediately++;
  print_banner(stdout);
  paged_puts("\n");
  quit_immediately--;
}

// The closing null pointer ends the loop in builtins_print_lines, so it must remain the last
// element when lines are added or removed.
static const char *const licence_lines[] = {
  "VORN, the SH cross-development debugger, may be copied and distributed",
  "freely, in source or binary form, provided that this notice and the",
  "copyright line of the banner are kept with every copy.",
  "",
  "You may change your copy and distribute the changed version under the",
  "same conditions, provided that the changed files carry a notice saying",
  "that you changed them and when.",
  nullptr,
};

static const char *const warranty_lines[] = {
  "VORN is provided \"as is\", without warranty of any kind, either expressed",
  "or implied, including but not limited to the implied warranties of",
  "merchantability and fitness for a particular purpose.  The whole risk as",
  "to the quality and performance of the program is with you.",
  nullptr,
};

static void builtins_print_lines (const char *const *lines)
{
  quit_immediately++;
  // The text goes through "%s", so a percent sign in a line would be printed as it stands.
  for (const char *const *line = lines; *line; line++)
    paged_printf("%s\n", *line);
  quit_immediately--;
}

// The printers have the signature of a command function, so the same one serves under both "show"
// and "info".
static void show_copying_text (const char *, int) { builtins_print_lines(licence_lines); }
static void show_warranty_text (const char *, int) { builtins_print_lines(warranty_lines); }

// ---- Info ---------------------------------------------------------------------------

static void cmd_info (const char *, int)
{
  // Runs when "info" is given without a subcommand. The list is read at that moment, so it
  // includes the info commands registered by other initialisers.
  raw_printf("\"info\" must be followed by the name of an info command.\n");
  print_command_list_help(info_subcommands, "info ", class_none, stdout);
}

// ---- Initialisers -------------------------------------------------------------------

void init_shell_commands ()
{
  register_top_command("shell", class_support, run_shell_command,
                       "Execute the rest of the line as a shell command.  \n"
                       "With no arguments, run an inferior shell.");
  register_top_command("make", class_support, run_make_command,
                       "Run the ``make'' program using the rest of the line as arguments.");
  register_command("user", class_none, show_user_commands,
                   "Show definitions of user defined commands.\n"
                   "Argument is the name of the user defined command.\n"
                   "With no argument, show definitions of all user defined commands.",
                   &show_subcommands);
}

// Each text is registered twice with the same function and wording, once under "show" and once
// under "info"; a change to one help text should be made to both.
void init_licence_commands ()
{
  register_command("copying", class_none, show_copying_text,
                   "Conditions for redistributing copies of VORN.", &show_subcommands);
  register_command("warranty", class_none, show_warranty_text,
                   "Various kinds of warranty you do not have.", &show_subcommands);
  register_info_command("copying", show_copying_text,
                        "Conditions for redistributing copies of VORN.");
  register_info_command("warranty", show_warranty_text,
                        "Various kinds of warranty you do not have.");
}

static void builtins_register_help_topics ()
{
  // The table is static and its strings are literals, so the names and texts last as long as the
  // program, even if a command record keeps only pointers to them.
  static const struct {
    const char *name;
    int class_;
    const char *doc;
  } topics[] = {
    { "internals", class_internals,
      "Maintenance commands.\n"
      "Some vorn commands are provided just for use by vorn maintainers.\n"
      "These commands are subject to frequent change, and may not be as\n"
      "well documented as user commands." },
    { "obscure", class_obscure, "Obscure features." },
    { "aliases", class_aliases, "Aliases of other commands." },
    { "user-defined", class_user,
      "User-defined commands.\n"
      "The commands in this class are those defined by the user.\n"
      "Use the \"define\" command to define a command." },
    { "support", class_support, "Support facilities." },
    { "status", class_status, "Status inquiries." },
    { "files", class_files, "Specifying and examining files." },
    { "breakpoints", class_breakpoints, "Making program stop at certain points." },
    { "data", class_data, "Examining data." },
    { "stack", class_stack,
      "Examining the stack.\n"
      "The stack is made up of stack frames.  Vorn assigns numbers to stack frames\n"
      "counting from zero for the innermost (currently executing) frame.\n\n"
      "At any time vorn identifies one frame as the \"selected\" frame.\n"
      "Variable lookups are done with respect to the selected frame.\n"
      "When the program being debugged stops, vorn selects the innermost frame.\n"
      "The commands below can be used to select other frames by number or address." },
    { "running", class_running, "Running the program." },
  };
  // These entries have no function: they only give a command class a name and a help text. The
  // class must match the one used when the commands of that topic are registered.
  for (const auto &topic : topics)
    register_top_command(topic.name, topic.class_, nullptr, topic.doc);
}

void init_top_level_commands ()
{
  // The prompt is a heap string that can be replaced, so the old one is freed and a literal is
  // copied rather than assigned. Freeing a null pointer is harmless the first time.
  std::free(prompt_text);
  prompt_text = copy_string("(vorn) ");
  // The editing and history defaults are in place before the editor is configured. History saving
  // starts off, so quit_debugger writes no history file unless the setting is turned on later.
  editing_flag = 1;
  history_expansion_flag = 0;
  history_save_flag = 0;
  input_configure_editor();

  // "set endian" is both a command and a prefix: cmd_set_endian answers the bare form, and the
  // three choices below go into its own list, set_endian_list.
  command_record *c = register_prefix_command("endian", class_support, cmd_set_endian,
                                              "Set endianness of target.", &set_endian_list,
                                              "set endian ", 0, &set_subcommands);
  (void) c;
  register_command("big", class_support, cmd_set_endian_big, "Set target as being big endian.",
                   &set_endian_list);
  register_command("little", class_support, cmd_set_endian_little,
                   "Set target as being little endian.", &set_endian_list);
  register_command("auto", class_support, cmd_set_endian_auto,
                   "Select target endianness automatically.", &set_endian_list);
  register_command("endian", class_support, cmd_show_endian, "Show endianness of target.",
                   &show_subcommands);

  // The same word is registered in the set, show and info lists with a different function in each;
  // the list decides which one runs.
  register_command("architecture", class_support, cmd_set_architecture,
                   "Set architecture of target.", &set_subcommands);
  register_command_alias("processor", "architecture", class_support, 1, &set_subcommands);
  register_command("architecture", class_support, cmd_show_architecture,
                   "Show architecture of target.", &show_subcommands);
  register_command("architecture", class_support, cmd_info_architecture,
                   "List supported target architectures", &info_subcommands);

  builtins_register_help_topics();

  register_top_command("pwd", class_files, cmd_pwd,
                       "Print working directory.  This is used for your program as well.");
  c = register_top_command("cd", class_files, cmd_cd,
                           "Set working directory to DIR for debugger and program being "
                           "debugged.\n"
                           "The change does not take effect for the program being debugged\n"
                           "until the next time it is started.");
  // The argument is a path, so file names are offered for completion; "source" gets the same
  // completer below.
  c->completer = complete_paths;

  init_core_settings();

  register_top_command("echo", class_support, cmd_echo,
                       "Print a constant string.  Give string as argument.\n"
                       "C escape sequences may be used in the argument.\n"
                       "No newline is added at the end of the argument;\n"
                       "use \"\\n\" if you want a newline to be printed.\n"
                       "Since leading and trailing whitespace are ignored in command arguments,\n"
                       "if you want to print some you must use \"\\\" before leading whitespace\n"
                       "to be printed or after trailing whitespace.");
  register_top_command("document", class_support, cmd_document,
                       "Document a user-defined command.\n"
                       "Give command name as argument.  Give documentation on following lines.\n"
                       "End with a line of just \"end\".");
  register_top_command("define", class_support, cmd_define,
                       "Define a new command name.  Command name is argument.\n"
                       "Definition appears on following lines, one command per line.\n"
                       "End with a line of just \"end\".\n"
                       "Use the \"document\" command to give documentation for the new command.\n"
                       "Commands defined in this way may have up to ten arguments.");
  c = register_top_command("source", class_support, cmd_source,
                           "Read commands from a file named FILE.\n"
                           "Note that the file \"vorn.ini\" is read automatically in this way\n"
                           "when vorn is started.");
  c->completer = complete_paths;
  register_top_command("quit", class_support, cmd_quit, "Exit vorn.");
  register_top_alias("q", "quit", class_support, 1);
  register_top_command("help", class_support, cmd_help, "Print list of commands.");
  register_top_alias("h", "help", class_support, 1);
  register_top_command("dont-repeat", class_support, cmd_dont_repeat,
                       "Don't repeat this command.\n"
                       "Primarily used inside of user-defined commands that should not be "
                       "repeated when\nhitting return.");

  // Bare "info" reaches cmd_info, while its subcommands live in info_subcommands, the same list
  // that cmd_info prints.
  register_prefix_command("info", class_status, cmd_info,
                          "Generic command for showing things about the program being "
                          "debugged.",
                          &info_subcommands, "info ", 0, &top_level_commands);
  register_top_alias("i", "info", class_status, 1);
  register_top_command("complete", class_obscure, cmd_complete,
                       "List the completions for the rest of the line as a command.");
  register_prefix_command("show", class_status, cmd_show_all_settings,
                          "Generic command for showing things about the debugger.",
                          &show_subcommands, "show ", 0, &top_level_commands);
  // "info set" and bare "show" share one function, so they print the same settings.
  register_info_command("set", cmd_show_all_settings, "Show all VORN settings.");
  register_command("commands", class_none, cmd_show_commands,
                   "Show the history of commands you typed.\n"
                   "You can supply a command number to start with, or a `+' to start after\n"
                   "the previous command number shown.",
                   &show_subcommands);
  register_command("version", class_none, cmd_show_version,
                   "Show what version of VORN this is.", &show_subcommands);
  register_top_command("while", class_support, cmd_while,
                       "Execute nested commands WHILE the conditional expression is non zero.\n"
                       "The conditional expression must follow the word `while' and must in "
                       "turn be\nfollowed by a new line.  The nested commands must be entered "
                       "one per line,\nand should be terminated by the word `end'.");
  register_top_command("if", class_support, cmd_if,
                       "Execute nested commands once IF the conditional expression is non "
                       "zero.\n"
                       "The conditional expression must follow the word `if' and must in turn "
                       "be\nfollowed by a new line.  The nested commands must be entered one "
                       "per line,\nand should be terminated by the word 'else' or `end'.  If "
                       "an else clause\nis used, the same rules apply to its nested commands "
                       "as to the first ones.");
}
