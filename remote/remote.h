// remote/remote.h: the remote serial protocol and the targets "remote" and
// "extended-remote".
//
// The debugger talks to a debugging stub on a board through packets over one serial line
// (remote/serial.h).  A packet is a text of printable characters; on the wire it is the
// frame "$", the text, "#" and two lower-case hex digits of the sum of the text's bytes
// modulo 256.  Every frame received is answered "+" (good) or "-" (send it again); every
// frame sent waits for its "+".  Replies may repeat a byte with run-length encoding ("*"
// and a count byte, count - 29 more copies).
//
// The packet layer below works on the line of the open remote target; with no remote
// target open its calls fail ("Remote connection closed").  Other users of the protocol
// (tracepoints) send their requests through the same three calls:
//
//     char buffer[REMOTE_BUFFER_SIZE];
//     std::snprintf(buffer, sizeof buffer, "QTinit");
//     if (!remote_exchange_packet(buffer)) ...     // not answered: buffer is "timeout"
//
// Divisions: sizes and settings; the packet layer; the targets; module initialiser.
#pragma once

#include <cstddef>

struct serial_line;
struct data_cache_record;

// ---- Sizes and settings -----------------------------------------------------------------

// A packet text sent must be shorter than this (at most 499 characters).
constexpr int REMOTE_PACKET_LIMIT = 500;
// The characters a reply may hold; every receive buffer has room for them and a NUL.
constexpr int REMOTE_REPLY_LIMIT = 503;
constexpr int REMOTE_BUFFER_SIZE = REMOTE_REPLY_LIMIT + 1;

// "remotebreak": interrupting a running program sends a break instead of the byte 0x03.
extern int remote_break;
// "remotewritesize": the upper bound on the size of memory packets (initially 504).  The
// "remotetimeout" setting is the interpreter's `remote_timeout` (core/settings.h).
extern int remote_write_size;

// The bound W on memory packets: "remotewritesize", at most REMOTE_REPLY_LIMIT (so that
// every request is shorter than REMOTE_PACKET_LIMIT and every "m" reply fits the receive
// buffer), and at most the length of the first register reply received.
int remote_packet_size ();
// The register target reports the length of each register reply; the first one received
// since the debugger started bounds W from then on.
void remote_note_register_reply_length (int length);
// The bytes one "M" request carries when "length" bytes are written from "start".
int remote_write_chunk (unsigned long start, int length);

// ---- The packet layer -------------------------------------------------------------------

// Frames "text" and sends it until the stub acknowledges it, up to four times, each time
// waiting "remotetimeout" seconds for the "+".  A frame the stub sends meanwhile is read,
// acknowledged and dropped.  1 when acknowledged, 0 when given up.  A text of
// REMOTE_PACKET_LIMIT characters or more is the error "Remote packet too long to send"; a
// failing write is a system error ("putpkt: write failed"), a closed line "Remote
// connection closed".
int remote_send_packet (const char *text);

// Reads one reply frame into "buffer" (REMOTE_BUFFER_SIZE bytes) and acknowledges it, up
// to three tries (each bad one answered "-").  With "forever" it waits without the
// "remotetimeout" limit, for a running program: up to "watchdog" seconds when that is set
// (then the program is mourned and "Watchdog has expired.  Target detached.\n" raised).
// 1 on success; 0 when all three tries failed: "Ignoring packet error, continuing..." was
// printed, "+" sent, and the buffer holds the text "timeout" or what the last try read.
int remote_receive_packet (char *buffer, int forever);

// Sends the text in "buffer" and receives the reply into it.  1 when the request was
// acknowledged and its reply received; 0 otherwise (the buffer then holds "timeout" or a
// partial reply: callers must not use it).  A reply beginning with "E" is the error
// "Remote failure reply: %s".
int remote_exchange_packet (char *buffer);

// Decodes pairs of hex digits into characters and hands each to `on_target_text` when
// that hook is set, else writes it to the console ("O" replies: the program's output).
void remote_print_console_output (const char *hex_text);

// The value of hex digit "c" of either case; any other character is the error "Reply
// contains invalid hex digit %d".
int remote_hex_digit_value (int c);

// ---- The targets --------------------------------------------------------------------------

// True while "target remote" or "target extended-remote" is open.
bool remote_target_is_open ();
// The line of the open remote target; null when none is open.
serial_line *remote_target_line ();
// The data cache of the open remote target (null before the first open).
data_cache_record *remote_target_data_cache ();

// ---- Module initialiser -------------------------------------------------------------------

// The two targets and the settings "remotebreak", "remotewritesize" and "remotetimeout"
// (the interpreter's later registration of "remotetimeout" keeps its own help text).
void init_remote_module ();
