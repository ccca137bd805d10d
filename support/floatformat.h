// support/floatformat.h: target floating-point formats, and the rotating text cells in
// which addresses are formatted.
//
// A float_format describes how a target lays out one floating-point value: byte order,
// size, and the position and length of the sign, exponent and mantissa fields.  Bit
// positions count from the most significant bit of the value (position 0); which byte
// holds a position follows from the byte order.  unpack_target_float and
// pack_target_float convert between such a byte image and the host's long double.
//
// Packing truncates the mantissa toward zero (no rounding).  Zero, negative zero
// included, packs as all zero bits.  Values too large for the format pack as infinity,
// values below its normal range as denormals (or zero), infinities and NaNs both ways.
#pragma once

#include <cstdint>

struct float_format {
  int byte_order;    // float_little_endian, float_big_endian, float_little_wordswapped
  int total_bits;    // size of the value in bits
  int sign_start;    // bit position of the sign
  int exp_start;     // position of the exponent field
  int exp_len;       // and its length
  int exp_bias;      // exponent bias
  int exp_nan;       // exponent of infinities and NaNs (all ones)
  int man_start;     // position of the mantissa field
  int man_len;       // and its length
  int int_bit;       // float_int_bit_explicit: the mantissa holds the integer bit;
                     // float_int_bit_implicit: the leading one is not stored
};

enum : int {
  float_little_endian = 0,
  float_big_endian = 1,
  float_little_wordswapped = 2,    // little-endian 4-byte words, in big-endian word order
};
enum : int { float_int_bit_explicit = 0, float_int_bit_implicit = 1 };

extern const float_format float_format_ieee_single_big;
extern const float_format float_format_ieee_single_little;
extern const float_format float_format_ieee_double_big;
extern const float_format float_format_ieee_double_little;
extern const float_format float_format_ieee_double_wordswapped;
extern const float_format float_format_ext80_little;
extern const float_format float_format_ext96_big;
extern const float_format float_format_ext96_little;
extern const float_format float_format_ext80_big;
extern const float_format float_format_ext96_big_exp17;

// Reads the "length"-bit field (at most 32 bits) at bit "start" of the value in "bytes".
// Byte order 2 is read as little-endian (callers swap the words first).
unsigned long get_float_field (const unsigned char *bytes, int byte_order, int total_bits, int start, int length);

// Stores the low "length" bits of "value" in that field, leaving the other bits alone.
void put_float_field (unsigned char *bytes, int byte_order, int total_bits, int start, int length,
                      unsigned long value);

// Returns m with |x| = m * 2^*exponent and 0.5 <= m < 1 (0 with exponent 0 for 0).
long double split_float_mantissa (long double x, int *exponent);

// Converts the target value in "bytes" (total_bits / 8 of them) to a long double.
void unpack_target_float (const float_format *format, const void *bytes, long double *out);

// Converts "*in" to the target's byte image in "out" (total_bits / 8 bytes).
void pack_target_float (const float_format *format, const long double *in, void *out);

// The same through the host double; byte order 2 is taken as plain little-endian.
void unpack_target_float_to_double (const float_format *format, const void *bytes, double *out);
void pack_double_to_target_float (const float_format *format, const double *in, void *out);

/* ---- Address cells ---------------------------------------------------------------------- */

// 16 cells of 32 bytes used in rotation, so up to 16 formatted addresses can be alive in
// one message; the 17th reuses the first.
constexpr int address_cell_count = 16;
constexpr int address_cell_size = 32;
char *next_address_cell ();

// "%lx" and "%08lx" of "value" in the next cell; the _address forms are twins.
const char *format_hex_value (unsigned long value);
const char *format_hex8_value (unsigned long value);
const char *format_hex_address (unsigned long value);
const char *format_hex8_address (unsigned long value);
