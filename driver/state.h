// driver/state.h: the process-wide state of a compiler-driver run.
//
// The command-line pass fills it (cmdline.h), main and the interpreter of spec strings read it.
// Everything here lives until the process exits.  Texts are owned by the run (heap copies
// or argument words) and never freed one by one.
#pragma once

#include <cstddef>

namespace marl {

// One command-line switch as the specs test it.
struct switch_entry {
  const char *text;               // the word without its leading '-' (whole word for "+e..")
  const char **args;              // null-terminated argument words, or null
  int live;                       // 0 not yet decided, 1 live, -1 cancelled by a later one
  int validated;                  // 1 when some spec or the driver itself knows the switch
};

// One input file (or linker input).
struct input_entry {
  const char *name;               // the file name, a -l word or a -Wl, piece
  const char *language;           // -x language, "*" linker input, or null (by suffix)
};

// A growing list of copied option texts (%X, %Y, %Z).
struct option_list {
  char **items;
  int count;
};

// A -specs file named on the command line.
struct user_specs_file {
  user_specs_file *next;
  const char *name;
};

struct driver_state {
  // Settings from the command line and the environment.
  bool cxx;                       // this is wox++: the C++ rewriting runs
  int verbose;                    // the number of "-v"
  bool help_requested;            // --help (-fhelp)
  bool save_temps;                // -save-temps
  const char *exec_prefix;        // MARL_EXEC_PREFIX, later with machine and version added
  const char *spec_version;       // "brindle-1.1a" or -V
  const char *target_machine;     // "sh-hms" or -b
  const char *compiler_version;   // "brindle-2.91.57" or -V
  const char *machine_suffix;     // machine + sep + version + sep; null until main sets it
  const char *short_machine_suffix;   // machine + sep; null until main sets it
  int *standard_prefix_used_flag; // the standard prefixes' used flag once -b or -V is given
  int b_prefix_used_flag;         // shared used flag of every -B prefix
  int standard_prefixes_used;     // storage of the standard prefixes' used flag

  int argc;                       // the argument vector after the long-option translation
  char **argv;                    // (and the C++ rewriting); switches point into it

  // Print requests.
  bool print_search_dirs;
  const char *print_file_name;    // -print-file-name= / -print-libmarl-file-name
  const char *print_prog_name;    // -print-prog-name=
  bool print_multi_lib;
  bool print_multi_directory;

  // The switch table and the input list, each followed by a null-text / null-name entry.
  switch_entry *switches;
  int switch_count;
  input_entry *inputs;
  int input_count;
  int added_libraries;            // libraries the C++ rewriting added

  option_list cpp_options;        // -Wp, pieces: %Z
  option_list asm_options;        // -Wa, pieces: %Y
  option_list ld_options;         // %x{...}: %X
  user_specs_file *user_specs;    // -specs files in command-line order

  // The compilation loop.
  int driver_errors;              // non-zero at the end means exit status 1
  int execution_count;            // incremented by every execute()
  const char **output_names;      // one per input: what the link's %o passes
  char *linker_input_only;        // one per input: 1 when no compiler row matched
  const char *multilib_dir;       // the chosen multilib directory, or null

  // The current input of the interpreter of spec strings.
  const char *input_filename;
  std::size_t input_filename_length;
  int input_index;
  const char *input_basename;
  std::size_t basename_length;    // without the suffix
  const char *input_suffix;       // after the last '.' of the base name, or ""
};

extern driver_state driver;

// The built-in texts.
extern const char *const DRIVER_VERSION_STRING;    // "brindle-2.91.57 19980901 (brindle-1.1 release)"
extern const char *const DRIVER_SPEC_VERSION;      // "brindle-1.1a"
extern const char *const DRIVER_TARGET_MACHINE;    // "sh-hms"

// Appends a copy of the first "length" characters of "text" to "list".
void option_list_add (option_list *list, const char *text, std::size_t length);

// Puts the state back to its start values (used by main at start-up and by tests).
void driver_state_reset ();

}  // namespace marl
