// remote/serial.h: serial lines and the remote targets as the command interpreter uses them.
//
// Temporary: until the serial layer and the remote targets land, remote/temporary.cpp
// gives these interfaces a minimal body (a console line whose drain flushes nothing
// further, no session log, empty module initialisers).  The real subsystem replaces both.
#pragma once

struct serial_line;

// A serial line over an open descriptor; closing it with 0 leaves the descriptor open.
serial_line *serial_line_open_descriptor (int descriptor);
void serial_line_drain_output (serial_line *line);
void serial_line_close (serial_line *line, int close_descriptor);
// Writes a command line to the remote session log when one is open.
void log_command_to_session (const char *line);

// Module initialisers.
void init_monitor_module ();
void init_sh3_monitor_module ();
void init_e7000_module ();
void init_pcboard_serial_module ();
void init_tcp_serial_module ();
void init_hardwire_serial_module ();
void init_remote_module ();
void init_data_cache_module ();
void init_remote_support_module ();
void init_sim_target_module ();
void init_serial_module ();
