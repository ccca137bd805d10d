// support/regexp.h: a small backtracking regular-expression engine.
//
// A pattern is compiled into a byte program (regexp_compile), optionally analysed into
// a map of the bytes a match can begin with (regexp_build_fastmap), and run against one
// text or two texts taken as one (regexp_search, regexp_match and their _pair forms).
// The source-line searches and the symbol listings use the one remembered pattern
// (regexp_set_current / regexp_match_current); the ROM-monitor targets compile their
// own.
//
// The syntax is chosen by process-wide bits (regexp_set_syntax); with none set, groups
// are "\(...\)", alternation is "\|", and "*", "+" and "?" are operators.
//
// The compiled program is a sequence of operations, each a code byte and its operands
// (regexp_op below); jump offsets are 16-bit little-endian signed values relative to the
// end of the jump.  Matching rewrites loop jumps in place, so a program is not const.
#pragma once

// Syntax bits.
enum : int {
  regexp_bare_groups          = 1,   // ( ) group and \( \) are literal (else the reverse)
  regexp_bare_alternation     = 2,   // | alternates and \| is literal (else the reverse)
  regexp_escaped_plus_question = 4,  // + and ? are literal, \+ and \? operators
  regexp_tight_anchors        = 8,   // ^ only first, $ only last; $ closes the alternative
  regexp_newline_alternates   = 16,  // a newline in the pattern alternates
  regexp_context_free_ops     = 32,  // ^ $ * + ? are operators wherever they stand
};

// The operations of a compiled program.
enum regexp_op : unsigned char {
  rx_literal_run = 1,             // count (1-127), bytes
  rx_line_start = 2,
  rx_line_end = 3,
  rx_jump = 4,                    // offset
  rx_push_alternative = 5,        // offset: a failure point at the target
  rx_finalize_jump = 6,           // offset: drop the newest failure point, jump
  rx_loop_jump = 7,               // offset: becomes rx_finalize_jump or rx_jump when first run
  rx_push_dummy_alternative = 8,  // offset: a failure point that never succeeds, then jump
  rx_any_char = 9,                // any byte but newline
  rx_char_set = 10,               // length n (0-32), n bitmap bytes
  rx_char_set_not = 11,           // the same, complemented
  rx_group_start = 12,            // group 1-9
  rx_group_end = 13,              // group 1-9
  rx_back_reference = 14,         // group 1-9
  rx_text_start = 18,
  rx_text_end = 19,
  rx_word_char = 20,
  rx_non_word_char = 21,
  rx_word_start = 22,
  rx_word_end = 23,
  rx_word_boundary = 24,
  rx_not_word_boundary = 25,
};

// A compiled pattern, owned by the caller.  The program is a C-library heap block that
// the compiler grows; regexp_free_pattern frees it (and nothing else).
struct regexp_pattern {
  unsigned char *program;         // the compiled program
  unsigned long allocated;        // its size; 0 makes the compiler allocate 28 bytes
  unsigned long used;             // length of the compiled program
  char *first_chars;              // optional 256-byte map: 1 where a match can begin
  const unsigned char *translate; // optional 256-byte table applied to pattern and text bytes
  char first_chars_valid;         // the map matches the program
  char can_be_empty;              // 0 never empty, 1 empty anywhere, 2 empty only at a line end
};

// Filled by a successful match: 0 the whole match, 1-9 the groups; -1 in both for a
// group that took no part.
struct regexp_registers {
  int start[10];
  int end[10];
};

// The syntax bits in force (initially 0).
extern int regexp_syntax;

// Sets the syntax bits; returns the previous ones.
int regexp_set_syntax (int bits);

// Compiles "length" bytes of "pattern" into "record".  Returns null on success, else one
// of the error texts ("Memory exhausted", "Regular expression too big", "Premature end
// of regular expression", "Invalid regular expression", "Unmatched \\(", "Unmatched \\)",
// "Nesting too deep"); record->used is set either way, and a record whose compilation
// failed must not be used for matching.
const char *regexp_compile (const char *pattern, int length, regexp_pattern *record);

// Fills record->first_chars (which must be set) and can_be_empty; marks the map valid.
void regexp_build_fastmap (regexp_pattern *record);

// Searches "text" from position "start" over "range" + 1 positions (backward when range
// is negative).  Returns the first position where a match begins, -1 when there is none
// and -2 when the matcher ran out of failure points.  "registers" may be null.
int regexp_search (regexp_pattern *record, const char *text, int length, int start, int range,
                   regexp_registers *registers);

// The same over "text1" followed by "text2", matching only within the first "stop"
// characters.
int regexp_search_pair (regexp_pattern *record, const char *text1, int length1, const char *text2, int length2,
                        int start, int range, regexp_registers *registers, int stop);

// The length of the match at "position", -1 when there is none, -2 when the failure
// stack overflowed.
int regexp_match (regexp_pattern *record, const char *text, int length, int position, regexp_registers *registers);
int regexp_match_pair (regexp_pattern *record, const char *text1, int length1, const char *text2, int length2,
                       int position, regexp_registers *registers, int stop);

// Compiles "pattern" into the one remembered pattern with the syntax in force; null
// reuses the last one compiled ("No previous regular expression" when there is none).
// Returns null or an error text.
const char *regexp_set_current (const char *pattern);

// 1 when the remembered pattern occurs anywhere in "text", else 0.
int regexp_match_current (const char *text);

// Frees record->program and clears the record's program fields.
void regexp_free_pattern (regexp_pattern *record);

// Test hook: the number of failure points a call pops before the matcher starts to skip
// places already known to fail (normally 256; 0 from the start; negative never, which is
// the plain backtracking the pruning must agree with).  Returns the previous value.
// Programs never call it.
long regexp_set_memo_threshold_for_test (long pops);
