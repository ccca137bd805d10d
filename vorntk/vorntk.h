// vorntk/vorntk.h: the graphical front-end bridge as the command interpreter uses it.
//
// The bridge brings up a Tcl interpreter with Tk, [incr Tcl] and Tix, registers the Tcl
// commands the front-end scripts drive the debugger with, runs the scripts' "main.tcl"
// and routes console output, questions, line input, breakpoint changes, the command loop
// and running commands to Tcl procedures the scripts define.  A start-up that fails (no
// display, no scripts, a failing main.tcl) reports its error, deletes the interpreter and
// resets every hook it set, so the debugger goes on at the terminal.
#pragma once

// Module initialiser: points on_ui_init at the bridge's start-up when windows are wanted
// (want_window_interface, cleared by --nw, --fullname, --help and --version).
void install_gui_init_hook ();
