// support/io.h: reading a whole buffer, and clearing the blocked-signal mask.
#pragma once

#include <cstddef>

// Reads from "descriptor" until "length" bytes are in "buffer", the file ends or a read
// fails.  Returns the number of bytes read, or the failed read's negative result.
long read_all_bytes (int descriptor, void *buffer, size_t length);

// Empties the process's blocked-signal mask and returns 1.  Any argument other than 0
// is a caller's error and aborts the program.
int unblock_all_signals (int must_be_zero);
