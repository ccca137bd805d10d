// lusk/lusk.h: the coverage report tool.
//
// lusk reads the three coverage files a compilation unit leaves behind (".bb": the source
// lines of every basic block; ".bbg": every function's flow graph; ".da": the counts of the
// arcs off the spanning tree), recovers every block's and arc's count by flow
// conservation, and writes a summary per source file and an annotated copy of it with the
// suffix ".lusk".
//
// Divisions, in the order of a run: memory and fatal errors (memory.cpp); the counted
// integers and the three file formats (coverage_files.cpp); solving (solve.cpp); the
// summaries and listings (output.cpp); the command line and file names (command_line.cpp).
//
// Exit statuses: 0 after a complete run; 33 for a usage error, a missing ".bb" or ".bbg",
// an empty ".bbg", exhausted memory, a listing or standard output that could not be
// written, and every internal error.  Messages go to the error
// stream, results to standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lusk {

// ---------------------------------------------------------------------------------------
// Memory and fatal errors

// Heap memory of "size" bytes, zeroed.  When the heap is exhausted: "error: virtual memory
// exhausted" (no newline) on the error stream and exit status 33.
void *lusk_alloc (size_t size);
// A copy of the "length" bytes at "text" with a NUL after them, from lusk_alloc.
char *lusk_copy_text (const char *text, size_t length);

// "lusk:LINE: Internal compiler error in function ROUTINE\n" on the error stream, then
// exit status 33.
[[noreturn]] void lusk_internal_error (int line, const char *routine);

// Ends the tool with "status".
[[noreturn]] void lusk_exit (int status);

// The streams results and messages go to (standard output and the error stream).
FILE *lusk_out ();
FILE *lusk_err ();

// ---------------------------------------------------------------------------------------
// Counted integers

// Reads the counted integer of "n" bytes at "bytes", of which "available" may be read, into
// "value".  False when n exceeds 10 or fewer than n bytes are available, or when a byte
// above the magnitude is not zero.  The magnitude is the first min(n, 8) bytes, least
// significant first; the last byte of the n holds the sign in bit 7 (so a value of 4 bytes
// has a 31-bit magnitude, one of 8 bytes a 63-bit one).
bool lusk_read_counted (const uint8_t *bytes, size_t available, unsigned n, int64_t *value);

// Writes "value" as a counted integer of "n" bytes to "out".  False when n exceeds 10 or
// is 0, or the magnitude does not fit.
bool lusk_encode_counted (int64_t value, unsigned n, uint8_t *out);

// ---------------------------------------------------------------------------------------
// Flow graphs: one `function_graph` per function of ".bbg", in file order.

struct arc_record {
  int source;                      // block number the arc leaves
  int destination;                 // block number it enters
  int64_t count;                   // executions (64-bit: long runs pass 2^31 easily)
  bool count_known;
  bool on_tree;                    // on the spanning tree: no count in ".da"
  bool fake;                       // a call that may not return
  bool fall_through;
  arc_record *next_successor;      // in the source block's successor list
  arc_record *next_predecessor;    // in the destination block's predecessor list
};

struct block_record {
  arc_record *successors;          // file order once the function is read
  arc_record *predecessors;        // newest first
  int64_t unknown_successors;      // successor arcs whose count is not known yet
  int64_t unknown_predecessors;    // predecessor arcs whose count is not known yet
  int64_t count;                   // executions of the block
  bool count_known;
};

struct function_graph {
  block_record *blocks;
  int block_count;
  function_graph *next;
};

// Adds an arc from block "source" to "destination" of "graph" (both already checked to be
// block numbers of it): count 0, no flags, at the head of both lists.
arc_record *lusk_add_arc (function_graph *graph, int source, int destination);

// Recovers every block's and arc's count of "graph" from the known arc counts.  A graph
// that cannot be solved is an internal error (exit status 33).
void solve_program_flow_graph (function_graph *graph);

// ---------------------------------------------------------------------------------------
// Reading the coverage files

// One distinct source file named in ".bb".
struct source_file_entry {
  char *name;                      // as written in ".bb"
  int64_t line_count;              // largest line number seen + 1; 0 until a line is seen
  source_file_entry *next;
};

// The open coverage files: their whole contents, read when they were opened.
struct coverage_input {
  const uint8_t *bytes;
  size_t length;
  size_t position;                 // next byte to read
  bool end_hit;                    // a read wanted more bytes than were left
  bool open;                       // false for a count file that could not be opened
};

// Reads one function of ".bbg" into "graph" and attaches the ".da" counts.
void create_program_flow_graph (function_graph *graph);
// Reads all of ".bbg" and ".da", solves every function and takes ".bb" in.
void read_files ();
// Builds the source-file list from ".bb".
void scan_for_source_files ();

// The results of reading, for the output step and tests.
function_graph *lusk_functions ();
source_file_entry *lusk_source_files ();

// ---------------------------------------------------------------------------------------
// Output

// The summaries on standard output and, unless output files are off, the listings.  False
// when a listing could not be created or written (the others are still written).
bool output_data ();

// ---------------------------------------------------------------------------------------
// Command line and file names

struct lusk_settings {
  const char *input_name;          // the one non-option argument
  bool branch_probabilities;       // -b
  bool output_files;               // on unless -n
  bool long_file_names;            // -l
  bool function_summaries;         // -f
  const char *object_directory;    // -o DIR, or null
};

// The settings in force.
lusk_settings *lusk_options ();

// Parses the command line into the settings; a usage error ends the tool with status 33.
void lusk_parse_options (int argc, char **argv);

// The name of one coverage file for the input "input" and the object directory
// "directory" (null for none): the directory and the input's base name, or the input, with
// the suffix of the last path component replaced by (or, without one, followed by)
// "suffix".  From lusk_alloc.
char *lusk_coverage_file_name (const char *input, const char *directory, const char *suffix);

// The whole tool: options, opening the files, reading, scanning and output.  Returns 0;
// every failure ends the tool with status 33 instead.
int lusk_main (int argc, char **argv);

}  // namespace lusk
