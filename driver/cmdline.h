// driver/cmdline.h: the command line and the environment of a driver run.
//
// parse_command_line fills driver (state.h): search prefixes, the switch table, the input
// list with languages, the option lists and the print requests.  Two passes: the first
// counts, answers -dumpspecs, -dumpversion and -dumpmachine, and handles the options that
// change prefixes, version and target; the second fills the tables.
#pragma once

#include <cstddef>

namespace marl {

void parse_command_line (int argc, char **argv);

void add_cpp_option (const char *text, std::size_t length);
void add_asm_option (const char *text, std::size_t length);
void add_ld_option (const char *text, std::size_t length);

// "name" with the host's executable suffix when linking and the name has no suffix yet.
const char *add_exe_suffix (const char *name, bool linking);

// True when "version" has the shape -V accepts ("2.91.57", "brindle-2.91.57").
bool valid_version_format (const char *version);

}  // namespace marl
