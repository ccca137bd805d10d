// remote/tracepoint.h: tracepoints.  A tracepoint names a place where a remote stub
// collects registers and memory without stopping the program; this module keeps the
// records and their action lists, the commands that make, list, change and save them,
// the checking of action lines and their encoding into the register mask and memory
// ranges the stub is sent, "tstart", "tstop" and "tstatus", and the trace frames the stub
// recorded ("tfind" in its forms, "tdump", $trace_frame, $tracepoint and $trace_func,
// $trace_file and $trace_line).  Everything that talks to the stub needs the target
// "remote" and goes through its packet layer (remote/remote.h).
#pragma once

#include <cstdint>

#include "infrun/target.h"
#include "symtab/symtab.h"

struct tracepoint_action {
  tracepoint_action *chain_next;
  char *line_text;                       // owned, as typed (or as rewritten by the check)
};

struct tracepoint_record {
  tracepoint_record *chain_next;
  int enabled_flag;                      // 1 enabled, 0 disabled
  int number;
  uint64_t address;
  int line_number;
  char *source_file;                     // owned full name, or null without a symtab
  int step_count;                        // 0 none, -1 "while-stepping" without a count
  int pass_count;                        // 0 no limit
  tracepoint_action *action_lines;
  char *location_text;                   // owned, or null
  int creation_language;
  int input_radix;
};

struct memrange {
  int base_register;                     // -1 for an absolute address
  int64_t range_start;
  int64_t range_end;                     // one past the last byte
};

struct collection_list {
  unsigned char register_mask[8];
  int capacity;
  int range_count;
  memrange *ranges;
};

// The kinds check_action_line returns.
enum action_line_kind : int {
  action_line_bad = -1,
  action_line_ordinary = 0,
  action_line_end = 1,
  action_line_while_stepping = 2,
};

extern tracepoint_record *tracepoint_chain;
extern int tracepoint_counter;
extern int trace_frame_number;
extern int current_tracepoint_number;

void init_tracepoint_module ();

bool target_is_remote ();
tracepoint_record *new_tracepoint_record (const source_position &where);
void store_tracepoint_counter (int n);
void store_trace_frame_number (int n);
void store_current_tracepoint_number (int n);
tracepoint_record *parse_tracepoint_number (const char **cursor);

int check_action_line (char **line, tracepoint_record *t);
void free_tracepoint_actions (tracepoint_record *t);
const char *parse_and_eval_memrange (const char *text, uint64_t address, int *base,
                                     int64_t *start, int64_t *length);
// Both outputs point into the module's buffers, or are null for an empty list.
void encode_tracepoint_actions (tracepoint_record *t, const char **tracepoint_text,
                                const char **stepping_text);

void clear_collection_list (collection_list *list);
void collect_register (collection_list *list, int n);
void collect_memrange (collection_list *list, int base, int64_t start, int64_t length);
int compare_memranges (const memrange &a, const memrange &b);
void sort_and_merge_memranges (collection_list *list);
// The text of the list in "buffer" (2048 bytes), or null when the list is empty.
// "number" names the tracepoint in the length error.
const char *encode_collection_list (const collection_list *list, char *buffer, int number);
// The definition packet of one tracepoint ("QTDP:..." and its collection texts).
void format_tracepoint_definition (tracepoint_record *t, char *buffer);

// ---- Replies and trace frames -------------------------------------------------------

// Reads the stub's reply to a tracing request into "buffer" (REMOTE_BUFFER_SIZE bytes)
// and returns it: "O" replies (console output) are shown and the next one read; an empty
// reply is the error "Target does not support this command."; "E" replies raise their
// decoded errors (raise_trace_reply_error); no reply at all raises "Remote target did
// not answer ...".
const char *read_trace_reply (char *buffer);
// "E10", "E1N" (the field N, hexadecimal), "E2..." (a trace API error) and the others.
[[noreturn]] void raise_trace_reply_error (const char *reply);
// Sends the frame request "request" ("QTFrame:...") and selects the frame the reply
// names: the caches of frames, registers and remote memory are dropped and the frame
// variables set; with "from_tty" the frame is printed.  At the end of the buffer a
// script leaves trace frames ("End of trace buffer." with "verbose"); typed, it is the
// error "Target failed to find requested trace frame.", nothing changed.
void select_trace_frame (const char *request, int from_tty);
// $trace_line, $trace_func and $trace_file for the frame at "pc"; -1 clears them (-1 and
// null char pointers).
void store_trace_frame_context (int64_t pc);
// "tfind [N | -]": frame N, or the next (previous) one.
void cmd_tfind (const char *args, int from_tty);
// While a trace frame is selected, the "length" bytes at "address" from the executable
// file when all of them lie in its loadable code or read-only sections: the program's
// code, which a frame seldom collects but which the frames need (prologue analysis) and
// which the program cannot have changed.  The count read, or 0 (no trace frame selected,
// a byte outside such sections, or the file could not be read).
int read_trace_frame_code (target_address address, uint8_t *buffer, int length);
