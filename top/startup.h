// top/startup.h: the debugger's process entry, set-up, module initialisation in its fixed
// order, the top-level loop, the command loop and the signal handlers.
#pragma once

#include <cstdio>

#include "core/hooks.h"

// Start-up state (process globals, set before the loop starts).
// `want_window_interface` (--nw, --w) is the interpreter's (core/hooks.h).
extern int quiet_flag;                  // --quiet, -q, --silent; --batch
extern int batch_mode;                  // --batch
extern int inhibit_init_files;          // --nx, -n
extern int readnow_flag;                // --readnow, -r
extern int mapped_flag;                 // --mapped, -m
extern int epoch_flag;                  // --epoch
extern int show_help_flag;              // --help
extern int show_version_flag;           // --version
// `report_command_time` and `report_command_space` are the interpreter's (core/cli.h).
// `remote_baud_rate` and `remote_timeout` are the interpreter's (core/settings.h).
// The debugger's idea of the working directory (a heap string).
extern char *working_directory;

// The process entry; every path ends in exit.
[[noreturn]] void debugger_main (int argc, char **argv);
// The set-up: command lists, targets, output settings, every module, the top-level
// commands, the signal handlers, the language C, the front end's hook.
void set_up_debugger (const char *program_path);
// Calls every module initialiser once, in the fixed order.
void init_all_modules ();
// Reads and executes commands from command_input until it is null or at end of file.
void read_eval_loop ();
// Runs read_eval_loop over "stream", putting command_input back afterwards.
void read_commands_from_stream (FILE *stream);
void load_command_history ();
void install_signal_handlers ();
// The banner of --version, of start-up and of "show version" (no final newline).
void print_banner (FILE *stream);
// Reads the process's working directory into working_directory.
void refresh_working_directory ();
