// remote/e7000.h: the e7000 in-circuit emulator target ("target e7000", the commands
// "e7000", "ftplogin", "ftpload", "drain" and the setting "usehardbreakpoints"),
// registered by its module initialiser.
#pragma once

#include <string>

void init_e7000_module ();

// What the arguments of "target e7000" name.
struct e7000_open_words {
  std::string device;                   // "pc", a device path or HOST:PORT
  int speed = 0;                        // bits per second; 0 when not given
  int network = 0;                      // the device is HOST:PORT
  int named_tcp = 0;                    // the "tcp_remote HOST[:PORT]" form
  int pc_board = 0;                     // the PC board
};

// Reads "args"; the "Bad arguments." error when no device is named.
void e7000_parse_open_args (const char *args, e7000_open_words *out);
