// support/hex.h: the value of each hexadecimal digit character, for the S-record, Intel
// hex and Tektronix hex readers.
#pragma once

// Value of the byte as a hex digit: 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', and
// hex_not_a_digit (99, which the readers compare against as the character 'c') otherwise.
extern unsigned char hex_value_table[256];
constexpr unsigned char hex_not_a_digit = 99;

// Fills hex_value_table.  The readers call it before first use; calling it again gives
// the same table.  (The table is also filled from the start, so a reader that forgot the
// call still sees the right values.)
void init_hex_value_table ();

inline int hex_value (unsigned char c) { return hex_value_table[c]; }
inline bool is_hex_digit (unsigned char c) { return hex_value_table[c] != hex_not_a_digit; }
