// top/builtins.h: the built-in top-level commands: help classes, pwd and cd, quit, shell
// and make, byte order and architecture, "show commands", version, licence and warranty,
// and the "info" and "show" prefixes.
#pragma once

#include <string>

struct zib_arch_record;
struct zib_file;

// The byte order and architecture in force, and the checks of a file against them,
// belong to execution control (infrun/target.h).

void init_top_level_commands ();
void init_shell_commands ();
void init_licence_commands ();

void cmd_pwd (const char *argument, int from_tty);
void cmd_cd (const char *argument, int from_tty);
void cmd_quit (const char *argument, int from_tty);
// Ends the debugger: the exit status is the argument's value (0 without one).
[[noreturn]] void quit_debugger (const char *argument, int from_tty);
// 1 to go on quitting, 0 to stay.
int confirm_quit ();
void run_shell_command (const char *command, int from_tty);
void run_make_command (const char *arguments, int from_tty);

void select_architecture (const zib_arch_record *record);
void select_architecture_by_number (unsigned int architecture, unsigned int machine);

// Normalises "path" as "cd" does ("/./" and "/x/.." removed); exposed for tests.
std::string normalise_directory_text (std::string path);
