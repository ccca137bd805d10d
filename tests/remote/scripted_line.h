// tests/remote/scripted_line.h: a kind of serial line whose reads come from a script, for
// the tests of the layers above the serial lines (the packet layer, the generic remote
// support).  Reads answer the script's next entry (a byte or a SERIAL_ code; SERIAL_ERROR
// with errno EIO) and time out once it is empty; writes are kept.
#pragma once

#include <deque>
#include <string>

struct serial_line;

extern std::deque<int> line_script;      // what the reads answer, in order
extern std::string line_written;         // everything written

// Appends the bytes of "bytes" to the script.
void script_bytes (const std::string &bytes);
// The bytes left unread.
std::string script_unread ();
// Clears the script and what was written.
void script_reset ();
// A new line of the scripted kind named "name" (serial_line_close frees it).
serial_line *open_scripted_line (const char *name);
