// driver/cmdline.cpp: command-line and environment processing (see cmdline.h).
//
// Divisions: option lists and small helpers; the environment; the first pass; the
// standard prefixes; the second pass.
#include "driver/cmdline.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "driver/cxx.h"
#include "driver/messages.h"
#include "driver/options.h"
#include "driver/prefix.h"
#include "driver/specs.h"
#include "driver/state.h"
#include "platform/host.h"

namespace marl {

// ---- option lists and small helpers ------------------------------------------------------

void add_cpp_option (const char *text, std::size_t length) { option_list_add(&driver.cpp_options, text, length); }
void add_asm_option (const char *text, std::size_t length) { option_list_add(&driver.asm_options, text, length); }
void add_ld_option (const char *text, std::size_t length) { option_list_add(&driver.ld_options, text, length); }

// A string instead of a char, so that it can be joined to literals with "+".
static std::string sep () { return std::string(1, host().dir_separator); }

// Returns "name" itself when nothing is added and a joined string otherwise, so callers must not
// count on a fresh copy. With the suffix ".exe", "out/prog" becomes "out/prog.exe" and "prog.x"
// stays. The first pass also hands in whole "-oprog" words, which become "-oprog.exe".
const char *add_exe_suffix (const char *name, bool linking)
{
  const char *suffix = host().executable_suffix;
  if (!linking || !*suffix)
    return name;
  std::size_t length = std::strlen(name);
  // A bare option such as "-o" holds no file name to extend.
  if (length == 2 && name[0] == '-')
    return name;
  // The dot is looked for in the last path component alone: "v1.2/prog" has none there and still
  // gets the suffix.
  const char *base = name + length;
  while (base > name && !host_is_dir_separator(base[-1]))
    base--;
  if (std::strchr(base, '.'))
    return name;
  return concat_strings(name, suffix, nullptr);
}

// On "brindle-2.91.57" the skip stops at '2', which is accepted because '-' stands before it; "2",
// "." and "91" follow, and the next '.' ends the check, so "57" is not looked at. "brindle2.91"
// fails for want of the '-', and "2." fails for want of a second number.
bool valid_version_format (const char *version)
{
  const char *p = version;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p)))
    p++;
  if (!*p || (p != version && p[-1] != '-'))
    return false;
  while (std::isdigit(static_cast<unsigned char>(*p)))
    p++;
  // On a bare "2" the first comparison already fails at the terminator, so the byte behind it is
  // not read.
  if (*p++ != '.' || !std::isdigit(static_cast<unsigned char>(*p)))
    return false;
  while (std::isdigit(static_cast<unsigned char>(*p)))
    p++;
  return !*p || *p == ' ' || *p == '.' || *p == '-';
}

// Splits "text" at ',' and hands every piece (empty ones too) to "add".
static void add_comma_pieces (const char *text, void (*add) (const char *, std::size_t))
{
  // The piece behind the last comma is handed on too: "a,,b" gives "a", "" and "b", and an empty
  // text gives one empty piece. Pieces are not null-terminated at the comma, so "add" has to go by
  // the length.
  for (;;) {
    const char *comma = std::strchr(text, ',');
    std::size_t length = comma ? static_cast<std::size_t>(comma - text) : std::strlen(text);
    add(text, length);
    if (!comma)
      return;
    text = comma + 1;
  }
}

// The argument of a one-letter option: the rest of the word, or the next word (fatal
// "argument to `-X' is missing" when there is none).
static const char *letter_argument (int argc, char **argv, int *i, const char *option)
{
  // For "-Bdir" the index stays put; for "-B dir" it moves on to "dir". Either way it ends on the
  // last word used, so the caller must not skip a word again.
  if (argv[*i][2])
    return argv[*i] + 2;
  if (*i + 1 >= argc)
    driver_fatal("argument to `%s' is missing", option);
  return argv[++*i];
}

// ---- the environment ---------------------------------------------------------------------

// Adds each element of the path list "value" (ending in a separator; an empty one is the
// current folder) with "add".
static void for_each_path_element (const char *value, auto &&add)
{
  const char list_sep = host().path_list_separator;
  const char *p = value;
  for (;;) {
    // With ':' as list separator and '/' as folder separator, "/a::/b/" yields "/a/", "./" and
    // "/b/". A separator at the very end yields one more "./".
    const char *end = std::strchr(p, list_sep);
    std::string element = end ? std::string(p, end) : std::string(p);
    if (element.empty())
      element = "." + sep();
    else if (!host_is_dir_separator(element.back()))
      element += sep();
    add(element);
    if (!end)
      return;
    p = end + 1;
  }
}

// True when "value" ends with SEP "lib" SEP "marl-lib" SEP (either separator each time).
static bool ends_with_marl_lib (const std::string &value)
{
  static const char tail[] = "/lib/marl-lib/";
  // The tail has 14 characters, the same number that read_environment cuts off. A value that is
  // nothing but the tail is turned down, since no prefix would remain.
  const std::size_t n = sizeof(tail) - 1;
  if (value.size() <= n)
    return false;
  for (std::size_t k = 0; k < n; k++) {
    char c = value[value.size() - n + k];
    if (tail[k] == '/' ? !host_is_dir_separator(c) : c != tail[k])
      return false;
  }
  return true;
}

static void read_environment ()
{
  // The install prefix is the value without its "/lib/marl-lib/" tail: "/opt/m/lib/marl-lib/" has
  // 20 characters, of which the first 6, "/opt/m", are passed on. The two search lists get the
  // value uncut.
  if (const char *value = std::getenv("MARL_EXEC_PREFIX")) {
    driver.exec_prefix = value;
    std::string text = value;
    if (ends_with_marl_lib(text))
      set_install_prefix(value, text.size() - 14);
    else
      set_install_prefix(value, text.size());
    insert_prefix(&exec_prefixes, value, "MARL", false, 0, nullptr);
    insert_prefix(&startfile_prefixes, value, "MARL", false, 0, nullptr);
  }
  driver.compiler_version = "brindle-2.91.57";
  set_spec_text(SPEC_VERSION, driver.compiler_version);
  // An empty variable counts as unset; otherwise for_each_path_element would turn it into the
  // current folder. Elements arrive with a closing separator, so "include" can be appended
  // directly.
  if (const char *value = std::getenv("COMPILER_PATH"); value && *value)
    for_each_path_element(value, [] (const std::string &element) {
      insert_prefix(&exec_prefixes, element.c_str(), nullptr, false, 0, nullptr);
      insert_prefix(&include_prefixes, (element + "include").c_str(), nullptr, false, 0, nullptr);
    });
  // The library variables are used only when the cross-compile spec starts with '0'. LIBRARY_PATH
  // is entered before LPATH.
  if (spec_text(SPEC_CROSS_COMPILE)[0] == '0')
    for (const char *variable : { "LIBRARY_PATH", "LPATH" })
      if (const char *value = std::getenv(variable); value && *value)
        for_each_path_element(value, [] (const std::string &element) {
          insert_prefix(&startfile_prefixes, element.c_str(), nullptr, false, 0, nullptr);
        });
}

// ---- the first pass ------------------------------------------------------------------------

namespace {
// What the first pass learns for parse_command_line. The switches and inputs counts size the
// tables of the second pass; inputs also covers linker words such as "-lfoo", while files counts
// just the plain words and serves the check of "-o" against several compilations.
struct first_pass_counts {
  int switches = 0;
  int inputs = 0;
  int files = 0;
  bool compile_only = false;
  bool output_given = false;
};
}

// Appends at the tail, so the list keeps the order of the command line. The name is stored as a
// pointer into the argument words, which must therefore stay alive.
static void add_user_specs (const char *name)
{
  auto *spec = static_cast<user_specs_file *>(driver_alloc(sizeof(user_specs_file)));
  spec->next = nullptr;
  spec->name = name;
  user_specs_file **end = &driver.user_specs;
  while (*end)
    end = &(*end)->next;
  *end = spec;
}

// "-B DIR": the exec and startfile lists, DIR + "include", and "include" in place of a
// trailing "stageN/".
static void add_b_prefix (const char *dir)
{
  insert_prefix(&exec_prefixes, dir, nullptr, true, 0, &driver.b_prefix_used_flag);
  insert_prefix(&startfile_prefixes, dir, nullptr, true, 0, &driver.b_prefix_used_flag);
  insert_prefix(&include_prefixes, (std::string(dir) + "include").c_str(), nullptr, true, 0, nullptr);
  // "stageN/" is 7 characters long and must be a whole path component, so the character before it,
  // if there is one, has to be a separator. "obj/stage1/" has length 11: index 3 holds '/', the
  // tail is "stage1/", and the extra entry is "obj/include".
  std::size_t length = std::strlen(dir);
  if (length < 7 || (length > 7 && !host_is_dir_separator(dir[length - 8])))
    return;
  const char *tail = dir + length - 7;
  if (std::strncmp(tail, "stage", 5) == 0 && std::isdigit(static_cast<unsigned char>(tail[5]))
      && host_is_dir_separator(tail[6])) {
    std::string include = std::string(dir, tail) + "include";
    insert_prefix(&include_prefixes, include.c_str(), nullptr, true, 0, nullptr);
  }
}

// After "-o": a later exact "-c" or "-S" makes the run compile-only.
static bool later_compile_only (int argc, char **argv, int from)
{
  for (int j = from; j < argc; j++) {
    const char *w = argv[j];
    if (std::strcmp(w, "-c") == 0 || std::strcmp(w, "-S") == 0)
      return true;
    // Skips the argument of an option, so that a "-c" which is merely such an argument does not
    // count.
    if (w[0] == '-' && ((switch_takes_arg(w[1]) && !w[2]) || word_switch_takes_arg(w + 1)))
      j++;
  }
  return false;
}

// Words are handled strictly from left to right, and some are rewritten in place for the second
// pass. What is counted here must cover what second_pass stores, so a word kind that gains an
// entry there needs its count here.
static void first_pass (int argc, char **argv, first_pass_counts *n)
{
  for (int i = 1; i < argc; i++) {
    char *arg = argv[i];
    // The dump options answer at once with the state reached so far: "-V 2.8 -dumpversion" prints
    // 2.8, while in the reverse order the earlier version is printed and -V is not reached.
    if (std::strcmp(arg, "-dumpspecs") == 0) {
      dump_specs();
      driver_exit(0);
    }
    if (std::strcmp(arg, "-dumpversion") == 0) {
      std::printf("%s\n", driver.spec_version);
      driver_exit(0);
    }
    if (std::strcmp(arg, "-dumpmachine") == 0) {
      std::printf("%s\n", driver.target_machine);
      driver_exit(0);
    }
    if (std::strcmp(arg, "-fhelp") == 0) {
      driver.help_requested = true;
      // Counted whether or not -v has been seen, because a later -v still makes the second pass
      // add the dummy input and the switch.
      n->inputs++;
      n->switches++;
      add_cpp_option("--help", 6);
      add_asm_option("--help", 6);
      add_ld_option("--help", 6);
    } else if (std::strcmp(arg, "-print-search-dirs") == 0) {
      driver.print_search_dirs = true;
    } else if (std::strcmp(arg, "-print-multi-lib") == 0) {
      driver.print_multi_lib = true;
    } else if (std::strcmp(arg, "-print-multi-directory") == 0) {
      driver.print_multi_directory = true;
    } else if (std::strcmp(arg, "-print-libmarl-file-name") == 0) {
      driver.print_file_name = "libmarl.a";
    } else if (std::strncmp(arg, "-print-file-name=", 17) == 0) {
      driver.print_file_name = arg + 17;
    } else if (std::strncmp(arg, "-print-prog-name=", 17) == 0) {
      driver.print_prog_name = arg + 17;
    } else if (std::strncmp(arg, "-Wa,", 4) == 0) {
      add_comma_pieces(arg + 4, add_asm_option);
    } else if (std::strncmp(arg, "-Wp,", 4) == 0) {
      add_comma_pieces(arg + 4, add_cpp_option);
    } else if (std::strncmp(arg, "+e", 2) == 0) {
      n->switches++;
    } else if (std::strncmp(arg, "-Wl,", 4) == 0) {
      // Counting commas from the start of the word includes the one that closes "-Wl,": "-Wl,a,b"
      // has two commas and gives the two inputs "a" and "b".
      for (const char *p = arg; *p; p++)
        if (*p == ',')
          n->inputs++;
    } else if (std::strcmp(arg, "-Xlinker") == 0) {
      if (i + 1 >= argc)
        driver_fatal("argument to `-Xlinker' is missing");
      n->inputs++;
      i++;
    } else if (std::strncmp(arg, "-l", 2) == 0) {
      n->inputs++;
    } else if (std::strcmp(arg, "-save-temps") == 0) {
      // Set in this pass so that the second pass drops -pipe even when it stands before
      // -save-temps.
      driver.save_temps = true;
      n->switches++;
    } else if (std::strcmp(arg, "-specs") == 0) {
      if (i + 1 >= argc)
        driver_fatal("argument to `-specs' is missing");
      add_user_specs(argv[++i]);
    } else if (std::strncmp(arg, "-specs=", 7) == 0) {
      if (!arg[7])
        driver_fatal("argument to `-specs=' is missing");
      add_user_specs(arg + 7);
    } else if (arg[0] == '-' && arg[1]) {
      switch (arg[1]) {
      case 'B':
        add_b_prefix(letter_argument(argc, argv, &i, "-B"));
        n->switches++;
        // Bypasses the skipping code below the switch, since letter_argument has already moved
        // past a separate argument. The cases 'V' and 'b' do the same.
        continue;
      case 'V': {
        n->switches++;
        const char *version = letter_argument(argc, argv, &i, "-V");
        // Replaces the version that read_environment set. add_standard_prefixes later builds
        // folder names from spec_version.
        driver.spec_version = driver.compiler_version = version;
        set_spec_text(SPEC_VERSION, version);
        driver.standard_prefix_used_flag = &driver.standard_prefixes_used;
        if (!valid_version_format(version))
          driver_fatal("invalid version number format");
        continue;
      }
      case 'b':
        n->switches++;
        driver.target_machine = letter_argument(argc, argv, &i, "-b");
        driver.standard_prefix_used_flag = &driver.standard_prefixes_used;
        continue;
      case 'o':
        n->output_given = true;
        // The suffix depends on whether this run links, and a "-c" may still follow, so the rest
        // of the line is searched ahead. The search starts behind the file name: at the next word
        // for "-oprog", one further for "-o prog".
        if (!n->compile_only)
          n->compile_only = later_compile_only(argc, argv, arg[2] ? i + 1 : i + 2);
        // The new word goes back into argv, where the second pass picks it up. A missing name
        // after a final "-o" is left for the second pass to report.
        if (arg[2])
          argv[i] = const_cast<char *>(add_exe_suffix(arg, !n->compile_only));
        else if (i + 1 < argc)
          argv[i + 1] = const_cast<char *>(add_exe_suffix(argv[i + 1], !n->compile_only));
        break;
      case 'v':
        if (!arg[2])
          driver.verbose++;
        break;
      default:
        if (std::strcmp(arg, "-S") == 0 || std::strcmp(arg, "-c") == 0)
          n->compile_only = true;
        break;
      }
      n->switches++;
      // Must agree with the test in second_pass; otherwise the argument of a switch would be
      // counted here as an input file.
      if ((switch_takes_arg(arg[1]) && !arg[2]) || word_switch_takes_arg(arg + 1))
        i++;
    } else {
      n->inputs++;
      n->files++;
    }
  }
}

// ---- the standard prefixes -------------------------------------------------------------------

static void add_standard_prefixes ()
{
  // -b and -V change this pointer as well as the target and version used below, so the prefixes
  // can be added only after the first pass.
  int *flag = driver.standard_prefix_used_flag;
  insert_prefix(&exec_prefixes, STANDARD_EXEC_PREFIX, "HARROW", false, 2, flag);
  insert_prefix(&exec_prefixes, SECOND_EXEC_PREFIX, "HARROW", false, 2, flag);
  insert_prefix(&startfile_prefixes, STANDARD_EXEC_PREFIX, "HARROW", false, 1, flag);
  insert_prefix(&startfile_prefixes, SECOND_EXEC_PREFIX, "HARROW", false, 1, flag);
  std::string tooldir = std::string(TOOLDIR_BASE_PREFIX) + driver.target_machine + sep();
  // A relative tool folder is anchored below the version folder, target, separator, version,
  // separator. It is entered under the environment's exec prefix when there is one, and then under
  // the standard exec prefix, which makes "tooldir" complete for the two entries that follow.
  if (!host_is_dir_separator(tooldir[0])) {
    std::string version_dir = std::string(driver.target_machine) + sep() + driver.spec_version + sep();
    if (driver.exec_prefix) {
      insert_prefix(&exec_prefixes, (driver.exec_prefix + version_dir + tooldir + "bin" + sep()).c_str(),
                    nullptr, false, 0, nullptr);
      insert_prefix(&startfile_prefixes, (driver.exec_prefix + version_dir + tooldir + "lib" + sep()).c_str(),
                    nullptr, false, 0, nullptr);
    }
    tooldir = STANDARD_EXEC_PREFIX + version_dir + tooldir;
  }
  insert_prefix(&exec_prefixes, (tooldir + "bin" + sep()).c_str(), "HARROW", false, 0, nullptr);
  insert_prefix(&startfile_prefixes, (tooldir + "lib" + sep()).c_str(), "HARROW", false, 0, nullptr);
}

// ---- the second pass -------------------------------------------------------------------------

static void add_switch (const char *text, const char **args, int validated)
{
  // There is no bounds check here or in add_input: the room reserved by parse_command_line from
  // the first pass's counts has to suffice.
  driver.switches[driver.switch_count++] = switch_entry{ text, args, 0, validated };
}

static void add_input (const char *name, const char *language)
{
  driver.inputs[driver.input_count++] = input_entry{ name, language };
}

// A null-terminated list with one element. The word is not copied, so it must live as long as the
// switch table.
static const char **one_argument (const char *word)
{
  auto **args = static_cast<const char **>(driver_alloc(sizeof(char *) * 2));
  args[0] = word;
  args[1] = nullptr;
  return args;
}

// Turns the words into switches and inputs in command-line order. "language" is the current -x
// choice, which each plain file takes along; words for the linker get "*" instead.
static void second_pass (int argc, char **argv)
{
  int last_language_at = -1;
  const char *language = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    // These words were dealt with completely in the first pass and leave no switch behind.
    if (std::strncmp(arg, "-Wa,", 4) == 0 || std::strncmp(arg, "-Wp,", 4) == 0
        || std::strcmp(arg, "-print-search-dirs") == 0 || std::strcmp(arg, "-print-multi-lib") == 0
        || std::strcmp(arg, "-print-multi-directory") == 0
        || std::strcmp(arg, "-print-libmarl-file-name") == 0
        || std::strncmp(arg, "-print-file-name=", 17) == 0
        || std::strncmp(arg, "-print-prog-name=", 17) == 0 || std::strncmp(arg, "-specs=", 7) == 0)
      continue;
    if (std::strcmp(arg, "-specs") == 0) {
      // The file name after "-specs" was taken by the first pass and must not be read as an input.
      i++;
      continue;
    }
    if (std::strcmp(arg, "-fhelp") == 0) {
      if (driver.verbose) {
        add_input("help-dummy", "c");
        add_switch("--help", nullptr, 0);
      }
      continue;
    }
    if (std::strncmp(arg, "+e", 2) == 0) {
      add_switch(arg, nullptr, 0);
    } else if (std::strncmp(arg, "-Wl,", 4) == 0) {
      const char *p = arg + 4;
      for (;;) {
        const char *comma = std::strchr(p, ',');
        std::size_t length = comma ? static_cast<std::size_t>(comma - p) : std::strlen(p);
        // The piece is copied because it ends at a comma inside the word, while an input name has
        // to be a string of its own.
        add_input(copy_string_n(p, length), "*");
        if (!comma)
          break;
        p = comma + 1;
      }
    } else if (std::strcmp(arg, "-Xlinker") == 0) {
      // The first pass stops the run when "-Xlinker" is the last word, so the next one can be
      // taken without a test.
      add_input(argv[++i], "*");
    } else if (std::strncmp(arg, "-l", 2) == 0) {
      add_input(arg, "*");
    } else if (std::strcmp(arg, "-pipe") == 0 && driver.save_temps) {
      driver_error("Warning: -pipe ignored since -save-temps specified");
    } else if (std::strncmp(arg, "-x", 2) == 0) {
      int at = i;
      const char *value = arg[2] ? arg + 2 : nullptr;
      if (!value) {
        if (at + 1 >= argc)
          driver_fatal("argument to `-x' is missing");
        value = argv[++i];
      }
      if (std::strcmp(value, "none") == 0) {
        language = nullptr;
      } else {
        language = value;
        // Remembers how many inputs came before this -x. If the count is still the same at the
        // end, no input followed it.
        last_language_at = driver.input_count;
      }
    } else if (arg[0] == '-' && arg[1]) {
      const char *text = arg + 1;
      const char **args = nullptr;
      if ((switch_takes_arg(text[0]) && !text[1]) || word_switch_takes_arg(text)) {
        if (i + 1 >= argc)
          driver_fatal("argument to `-%s' is missing", text);
        args = one_argument(argv[++i]);
      } else if (text[1] && std::strchr(spec_text(SPEC_SWITCHES_NEED_SPACES), text[0])) {
        args = one_argument(text + 1);
        text = copy_string_n(text, 1);
      }
      // Marks the switches that the first pass has already acted on.
      int validated = std::strcmp(text, "save-temps") == 0 || text[0] == 'B' || text[0] == 'V'
                      || text[0] == 'b';
      // A file is tested for reading right away, while "-" is accepted without a test. On failure
      // error_with_errno must come first, while errno still belongs to access; the loop then goes
      // on, so one run reports all unreadable files.
      add_switch(text, args, validated);
    } else if (std::strcmp(arg, "-") == 0 || access(arg, R_OK) == 0) {
      add_input(arg, language);
    } else {
      error_with_errno(arg);
      driver.driver_errors++;
    }
  }
  // For "a.c -x c++" both numbers are 1 and the warning appears. The start value -1 cannot match a
  // count, and "-x none" clears the language, so neither case warns. Linker words count as inputs
  // here, so "-x c -lfoo" is silent.
  if (last_language_at == driver.input_count && language)
    driver_error("Warning: `-x %s' after last input file has no effect", language);
}

// The order matters: the environment supplies defaults that options override, the words are
// expanded and rewritten before they are counted, and the tables are allocated between the two
// passes.
void parse_command_line (int argc, char **argv)
{
  read_environment();
  expand_long_options(&argc, &argv);
  char **expanded = argv;
  // Leaves argv alone when it has nothing to add or wrap; the comparison below then keeps the
  // expanded vector.
  if (driver.cxx)
    cxx_rewrite_args(driver_fatal, &argc, &argv,
                     &driver.added_libraries);
  if (argv != expanded)
    std::free(expanded);   // the rewritten vector holds the same words
  driver.argc = argc;
  driver.argv = argv;
  first_pass_counts n;
  first_pass(argc, argv, &n);
  // One output name cannot serve several objects: "-c -o x a.c b.c" stops here, while the same
  // line without "-c" links into one file and passes.
  if (n.compile_only && n.output_given && n.files > 1)
    driver_fatal("cannot specify -o with -c or -S and multiple compilations");
  add_standard_prefixes();
  // Every word yields at most one switch and "-Wl," words one input per comma; the
  // tables are sized from the vector so that no count can fall short.
  std::size_t room = static_cast<std::size_t>(argc + n.switches + n.inputs + 2);
  driver.switches = static_cast<switch_entry *>(driver_alloc(sizeof(switch_entry) * room));
  driver.inputs = static_cast<input_entry *>(driver_alloc(sizeof(input_entry) * room));
  driver.switch_count = 0;
  driver.input_count = 0;
  second_pass(argc, argv);
  // An all-zero entry closes each table; it is not included in the counts.
  driver.switches[driver.switch_count] = switch_entry{};
  driver.inputs[driver.input_count] = input_entry{};
}

}  // namespace marl
