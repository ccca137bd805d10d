// remote/test_hooks.h: what the tests of remote/ reach inside it.  Nothing else includes
// this header.
#pragma once

struct serial_interface;
struct serial_line;

// The kind name serial_line_open looks up for "device_name" ("tcp", "hardwire", ...).
const char *serial_kind_for_device_name (const char *device_name);

// Opens a new line of "kind" on "device_name" as serial_line_open does once it has
// found the kind (so a scripted kind of a test can be opened and logged).
serial_line *serial_test_open_with (serial_interface *kind, const char *device_name);

// Replaces the one-second pause between the TCP driver's connection attempts; the
// routine gets the pause in seconds.  Null restores sleeping.
void serial_test_set_tcp_pause (void (*pause) (int seconds));
