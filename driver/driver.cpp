// driver/driver.cpp: main and the compilation loop of the compiler drivers (driver.h).
//
// Divisions: texts; set-up (signals, multilib texts, environment, specs, library
// prefixes); information requests; the compilation loop; the link and the end of the run.
#include "driver/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "driver/arena.h"
#include "driver/cmdline.h"
#include "driver/cxx.h"
#include "driver/interp.h"
#include "driver/messages.h"
#include "driver/multilib.h"
#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "driver/tempfiles.h"
#include "platform/host.h"

namespace marl {

// ---- texts ---------------------------------------------------------------------------------

static const char *const help_lines[] = {
  "Usage: %s [options] file...\n",
  "Options:\n",
  "  --help                   Display this information\n",
  "  (Use '-v --help' to display command line options of sub-processes)\n",
  "  -dumpspecs               Display all of the built in spec strings\n",
  "  -dumpversion             Display the version of the compiler\n",
  "  -dumpmachine             Display the compiler's target processor\n",
  "  -print-search-dirs       Display the directories in the compiler's search path\n",
  "  -print-libmarl-file-name  Display the name of the compiler's companion library\n",
  "  -print-file-name=<lib>   Display the full path to library <lib>\n",
  "  -print-prog-name=<prog>  Display the full path to compiler component <prog>\n",
  "  -print-multi-directory   Display the root directory for versions of libmarl\n",
  "  -print-multi-lib         Display the mapping between command line options and\n",
  "                            multiple library search directories\n",
  "  -Wa,<options>            Pass comma-separated <options> on to the assembler\n",
  "  -Wp,<options>            Pass comma-separated <options> on to the preprocessor\n",
  "  -Wl,<options>            Pass comma-separated <options> on to the linker\n",
  "  -Xlinker <arg>           Pass <arg> on to the linker\n",
  "  -save-temps              Do not delete intermediate files\n",
  "  -pipe                    Use pipes rather than intermediate files\n",
  "  -specs=<file>            Override builtin specs with the contents of <file>\n",
  "  -B <directory>           Add <directory> to the compiler's search paths\n",
  "  -b <machine>             Run marl for target <machine>, if installed\n",
  "  -V <version>             Run marl version number <version>, if installed\n",
  "  -v                       Display the programs invoked by the compiler\n",
  "  -E                       Preprocess only; do not compile, assemble or link\n",
  "  -S                       Compile only; do not assemble or link\n",
  "  -c                       Compile and assemble, but do not link\n",
  "  -o <file>                Place the output into <file>\n",
  "  -x <language>            Specify the language of the following input files\n",
  "                            Permissable languages include: c c++ assembler none\n",
  "                            'none' means revert to the default behaviour of\n",
  "                            guessing the language based on the file's extension\n",
  "\nOptions starting with -g, -f, -m, -O or -W are automatically passed on to\n",
  "the various sub-processes invoked by %s.  In order to pass other options\n",
  "on to these processes the -W<letter> options must be used.\n",
};

static const char *const REPORT_ADDRESS = "<marl-bugs@grenwald.example>";

// Lines holding "%s" go through printf with the program name and the others through fputs, so a
// new line with any other percent sign must not also contain "%s". With -v the hint about '-v
// --help' is dropped, because that is the combination already given.
static void print_driver_help ()
{
  const char *name = driver_program_name();
  for (const char *line : help_lines) {
    if (driver.verbose && std::strncmp(line, "  (Use '-v --help'", 18) == 0)
      continue;
    if (std::strstr(line, "%s"))
      std::printf(line, name);
    else
      std::fputs(line, stdout);
  }
  // Out before the version line and the echoed commands on the error stream, so that the
  // two streams sent to one file keep their order.
  std::fflush(stdout);
}

// Printed right after the help text for a plain --help, but at the very end of the run for -v
// --help, so that it follows what the sub-programs print.
static void print_report_notice ()
{
  std::printf("\nReport bugs to %s.\n", REPORT_ADDRESS);
  std::fputs("Please see the file BUGS (included with the sources) first.\n", stdout);
}

// ---- set-up ------------------------------------------------------------------------------------

static arena multilib_arena;
// putenv keeps the pointer it is given instead of copying the text, so strings put into the
// environment live here and must stay unchanged for the rest of the run.
static arena environment_arena;

// Copies the text with a closing NUL into the arena, so callers may pass a temporary string. The
// arena must have been begun first, which driver_main does before each arena's first use.
static const char *arena_text (arena *a, const std::string &text)
{
  arena_grow(a, text.data(), text.size());
  arena_grow1(a, '\0');
  return static_cast<const char *>(arena_finish(a));
}

static void set_multilib_texts ()
{
  // The entries are joined with nothing between them, so each needs its own closing ";".
  static const char *const selections[] = {
    ". !ml !m2 !m3e;", "ml ml !m2 !m3e;", "m2 !ml m2 !m3e;", "m3e !ml !m2 m3e;",
    "ml/m2 ml m2 !m3e;", "ml/m3e ml !m2 m3e;",
  };
  static const char *const matches[] = { "m3 m2;", "ml ml;", "m2 m2;", "m3e m3e;" };
  std::string text;
  for (const char *line : selections)
    text += line;
  set_spec_text(SPEC_MULTILIB, arena_text(&multilib_arena, text));
  text.clear();
  for (const char *line : matches)
    text += line;
  set_spec_text(SPEC_MULTILIB_MATCHES, arena_text(&multilib_arena, text));
  set_spec_text(SPEC_MULTILIB_DEFAULTS, arena_text(&multilib_arena, ""));
}

// "'" inside a quoted word becomes "'\''".
static std::string shell_quoted (const char *text)
{
  std::string quoted = "'";
  for (const char *p = text; *p; p++)
    quoted += *p == '\'' ? std::string("'\\''") : std::string(1, *p);
  return quoted + "'";
}

// Must run after parse_command_line, which fills the switches. Switches "c" and "o" with the
// argument "a b" give REAP_MARL_OPTIONS='-c' '-o' 'a b', which a shell would split back into the
// same words.
static void export_switches ()
{
  std::string text = "REAP_MARL_OPTIONS=";
  for (int i = 0; i < driver.switch_count; i++) {
    if (i)
      text += ' ';
    // Switch texts are stored without their dash. For "c", shell_quoted gives 'c' in quotes;
    // substr(1) drops the opening quote and "'-" takes its place, which puts the dash inside the
    // quotes.
    text += "'-" + shell_quoted(driver.switches[i].text).substr(1);
    if (driver.switches[i].args)
      for (const char **arg = driver.switches[i].args; *arg; arg++)
        text += " " + shell_quoted(*arg);
  }
  putenv(const_cast<char *>(arena_text(&environment_arena, text)));
}

// Loads specs in layers: a "specs" file from the startfile prefixes or else the built-in list,
// then the one in the standard directory, then the user's files in list order. It needs
// short_machine_suffix, and the startfile prefixes searched here do not yet hold those of
// add_library_prefixes.
static void read_specs ()
{
  char *found = search_prefixes(&startfile_prefixes, "specs", PREFIX_ACCESS_READ);
  // A result that is just the bare name counts as not found, and the built-in list is used.
  if (found && std::strcmp(found, "specs") != 0)
    load_specs_file(found, true);
  else
    load_builtin_spec_list();
  std::free(found);
  // short_machine_suffix already ends in a separator, so "specs" can be appended directly.
  std::string standard = std::string(STANDARD_EXEC_PREFIX) + driver.short_machine_suffix + "specs";
  if (access(standard.c_str(), R_OK) == 0)
    load_specs_file(standard.c_str(), true);
  for (user_specs_file *uf = driver.user_specs; uf; uf = uf->next) {
    // A file not found along the prefixes is loaded under the name the user gave, so a plain path
    // works too. The search result belongs to the caller and is freed here.
    char *path = search_prefixes(&startfile_prefixes, uf->name, PREFIX_ACCESS_READ);
    load_specs_file(path ? path : uf->name, false);
    std::free(path);
  }
}

static void add_library_prefixes ()
{
  const char *standard = STANDARD_STARTFILE_PREFIX;
  const char *machine = driver.machine_suffix;
  // The text is read after read_specs, so a specs file can have its say. A first character of '0'
  // selects the native layout, which returns by itself; the two further standard prefixes are
  // therefore never added for a cross compiler.
  if (spec_text(SPEC_CROSS_COMPILE)[0] == '0') {
    // A standard prefix that starts with a separator or '$' is used as it stands. Any other is
    // taken as relative and is hung below the exec prefix, if there is one, and below the standard
    // exec prefix, each followed by the machine suffix.
    if (host_is_dir_separator(standard[0]) || standard[0] == '$') {
      insert_prefix(&startfile_prefixes, standard, "HARROW", false, 0, nullptr);
    } else {
      if (driver.exec_prefix)
        insert_prefix(&startfile_prefixes, (std::string(driver.exec_prefix) + machine + standard).c_str(),
                      nullptr, false, 0, nullptr);
      insert_prefix(&startfile_prefixes, (std::string(STANDARD_EXEC_PREFIX) + machine + standard).c_str(),
                    nullptr, false, 0, nullptr);
    }
    insert_prefix(&startfile_prefixes, STANDARD_STARTFILE_PREFIX_1, "HARROW", false, 0, nullptr);
    insert_prefix(&startfile_prefixes, STANDARD_STARTFILE_PREFIX_2, "HARROW", false, 0, nullptr);
    return;
  }
  if (standard[0] != '\\' && driver.exec_prefix)
    insert_prefix(&startfile_prefixes, (std::string(driver.exec_prefix) + machine + standard).c_str(),
                  "HARROW", false, 0, nullptr);
}

// ---- information requests -------------------------------------------------------------------

static void answer_information_requests ()
{
  // Every answer ends the run through driver_exit, so when several requests are given only the
  // first in the order of these tests is answered.
  if (driver.print_search_dirs) {
    std::printf("install: %s%s\n", STANDARD_EXEC_PREFIX, driver.machine_suffix);
    char *programs = join_prefix_list(&exec_prefixes, "", false);
    char *libraries = join_prefix_list(&startfile_prefixes, "", false);
    std::printf("programs: %s\n", programs);
    std::printf("libraries: %s\n", libraries);
    std::free(programs);
    std::free(libraries);
    driver_exit(0);
  }
  if (driver.print_file_name) {
    char *path = find_startfile(driver.print_file_name);
    std::printf("%s\n", path);
    std::free(path);
    driver_exit(0);
  }
  if (driver.print_prog_name) {
    // A program that is not found is printed as it was asked for, and the exit status is still 0.
    char *found = search_prefixes(&exec_prefixes, driver.print_prog_name, PREFIX_ACCESS_EXECUTE);
    std::printf("%s\n", found ? found : driver.print_prog_name);
    std::free(found);
    driver_exit(0);
  }
  if (driver.print_multi_lib) {
    print_multilib_info();
    driver_exit(0);
  }
  if (driver.print_multi_directory) {
    std::printf("%s\n", driver.multilib_dir ? driver.multilib_dir : ".");
    driver_exit(0);
  }
}

static void print_version_line ()
{
  std::string first_word = DRIVER_VERSION_STRING;
  // Only the text before the first blank is compared: "1.2 release" matches a compiler version of
  // "1.2". Without a blank, find returns npos and the whole string is kept.
  first_word = first_word.substr(0, first_word.find(' '));
  if (first_word == driver.compiler_version)
    std::fprintf(stderr, "marl version %s\n", DRIVER_VERSION_STRING);
  else
    std::fprintf(stderr, "marl driver version %s executing marl version %s\n",
                 DRIVER_VERSION_STRING, driver.compiler_version);
}

// ---- the compilation loop ------------------------------------------------------------------

// Runs the compiler specs of input "i"; false when the input failed.
static bool compile_input (int i)
{
  const input_entry &in = driver.inputs[i];
  // Has to come before run_spec: %b and %i read the names set here, and input_index tells the
  // interpreter which slot of output_names a %w word goes into.
  set_input(in.name, i);
  // The input's own name is the default. When a spec marks a word with %w, the interpreter stores
  // that word here instead, so %o in the link spec yields the compiled output for sources and the
  // name itself for linker inputs.
  driver.output_names[i] = in.name;
  const compiler_entry *cp = find_compiler(in.name, std::strlen(in.name), in.language);
  if (!cp) {
    driver.linker_input_only[i] = 1;
    return true;
  }
  // A spec starting with '#' stands for a language whose compiler is absent; the rest is its name.
  // "#Foo" gives "Foo compiler not installed on this system".
  if (cp->spec[0] && cp->spec[0][0] == '#') {
    driver_error("%s: %s compiler not installed on this system", in.name, cp->spec[0] + 1);
    return false;
  }
  std::string specs;
  // The pieces are joined without a separator, so any blank or newline needed between two of them
  // must be part of the pieces.
  for (const char *spec : cp->spec)
    if (spec)
      specs += spec;
  return run_spec(specs.c_str()) >= 0;
}

// The result says whether any command was run, not whether it succeeded; failures show in
// driver.driver_errors. The caller needs this to tell a finished link from a link spec that
// produced no command.
static bool link_program ()
{
  if (driver.cxx && pre_link_hook() != 0)
    driver.driver_errors++;
  if (driver.driver_errors)
    return false;
  // "reap2" is replaced by "ld" when it is not found along the exec prefixes. This must precede
  // run_spec, which reads the linker spec.
  if (std::strcmp(spec_text(SPEC_LINKER), "reap2") == 0) {
    char *found = search_prefixes(&exec_prefixes, "reap2", PREFIX_ACCESS_EXECUTE);
    if (!found)
      set_spec_text(SPEC_LINKER, "ld");
    std::free(found);
  }
  export_prefix_list(&exec_prefixes, "COMPILER_PATH=");
  export_prefix_list(&startfile_prefixes, "LIBRARY_PATH=");
  // execute raises the count once for each command list it starts, even when a program then exits
  // with an error, so a changed count means the link was attempted.
  int before = driver.execution_count;
  if (run_spec(link_command_spec ? link_command_spec : "") < 0)
    driver.driver_errors = 1;
  return driver.execution_count != before;
}

// The set-up steps depend on each other: parsed switches and machine suffixes first, then specs,
// then library prefixes, then the checks that read the finished specs. Only after that are inputs
// compiled one by one and linked. Each way out goes through driver_exit or a fatal error.
void driver_main (int argc, char **argv, bool cxx)
{
  driver_state_reset();
  // Set after the reset, which would otherwise be free to overwrite it.
  driver.cxx = cxx;
  driver_set_cxx_module_name(cxx);
  const char *name = argv[0];
  for (const char *p = argv[0]; *p; p++)
    if (host_is_dir_separator(*p))
      name = p + 1;
  driver_set_program_name(name);

  install_cleanup_signal_handlers();
  interp_init();
  arena_begin_driver(&multilib_arena);
  set_multilib_texts();
  arena_begin_driver(&environment_arena);
  putenv(const_cast<char *>(arena_text(&environment_arena, std::string("REAP_MARL=") + argv[0])));

  parse_command_line(argc, argv);
  export_switches();
  init_compiler_table();

  const std::string s(1, host().dir_separator);
  // With target "sh-elf", version "1.2" and separator '/', the suffixes become "sh-elf/1.2/" and
  // "sh-elf/". Both end in a separator because file names are appended to them directly.
  driver.machine_suffix = concat_strings(driver.target_machine, s.c_str(), driver.spec_version, s.c_str(), nullptr);
  driver.short_machine_suffix = concat_strings(driver.target_machine, s.c_str(), nullptr);
  read_specs();
  add_library_prefixes();
  // Extended only now, because add_library_prefixes appends the machine suffix to exec_prefix
  // itself; doing this earlier would put target and version into those paths twice.
  if (driver.exec_prefix)
    driver.exec_prefix = concat_strings(driver.exec_prefix, driver.target_machine, s.c_str(),
                                        driver.spec_version, s.c_str(), nullptr);

  // Needs the compiler table and all specs loaded: a switch counts as known when some spec
  // mentions it, so one used only in a user's specs file would otherwise be rejected below.
  mark_spec_switches();
  set_multilib_dir();
  for (int i = 0; i < driver.switch_count; i++)
    if (!driver.switches[i].validated)
      driver_error("unrecognized option `-%s'", driver.switches[i].text);

  answer_information_requests();
  // Plain --help stops here. With -v the run goes on, so that the sub-programs can show their own
  // options.
  if (driver.help_requested) {
    print_driver_help();
    if (!driver.verbose) {
      print_report_notice();
      driver_exit(0);
    }
  }
  if (driver.verbose) {
    print_version_line();
    if (driver.input_count == 0)
      driver_exit(0);
  }
  // Libraries that the C++ driver appended are counted as inputs. Two inputs of which two were
  // added mean that the user named no file.
  if (driver.input_count == driver.added_libraries)
    driver_fatal("No input files");

  std::size_t n = static_cast<std::size_t>(driver.input_count);
  driver.output_names = static_cast<const char **>(driver_alloc(sizeof(char *) * (n + 1)));
  driver.linker_input_only = static_cast<char *>(driver_alloc(n + 1));
  std::memset(driver.output_names, 0, sizeof(char *) * (n + 1));
  std::memset(driver.linker_input_only, 0, n + 1);

  // A failed input does not stop the loop: the remaining ones are still compiled, but the error
  // count keeps the link from running.
  for (int i = 0; i < driver.input_count; i++) {
    if (!compile_input(i)) {
      remove_failure_files();
      driver.driver_errors++;
    }
    // Emptied after every input, good or bad, so that a later failure cannot delete the outputs of
    // inputs already finished.
    forget_failure_files();
  }

  bool linker_ran = false;
  if (driver.driver_errors == 0)
    linker_ran = link_program();

  report_unused_prefixes(&exec_prefixes);
  report_unused_prefixes(&startfile_prefixes);
  // Reached without errors when the link spec ran nothing, for example when only compiling. Files
  // kept for the linker were then ignored, and each is reported.
  if (!linker_ran && driver.driver_errors == 0)
    for (int i = 0; i < driver.input_count; i++)
      if (driver.linker_input_only[i])
        driver_error("%s: linker input file unused since linking not done", driver.output_names[i]);
  // The list was emptied after each compiled input, so the files a failed link marked are deleted
  // while finished objects stay.
  if (driver.driver_errors)
    remove_failure_files();
  remove_temp_files();
  if (driver.help_requested && driver.verbose)
    print_report_notice();
  driver_exit(driver.driver_errors ? 1 : 0);
}

}  // namespace marl
