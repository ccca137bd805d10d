// support/floatformat.cpp: target float formats and address cells (see floatformat.h).
#include "support/floatformat.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

/* ---- The fixed descriptors -------------------------------------------------------------- */

#define FLOAT_FORMAT(order, bits, sign, exp_start, exp_len, bias, nan, man_start, man_len, int_bit) \
  { order, bits, sign, exp_start, exp_len, bias, nan, man_start, man_len, int_bit }

const float_format float_format_ieee_single_big =
  FLOAT_FORMAT(float_big_endian, 32, 0, 1, 8, 127, 255, 9, 23, float_int_bit_implicit);
const float_format float_format_ieee_single_little =
  FLOAT_FORMAT(float_little_endian, 32, 0, 1, 8, 127, 255, 9, 23, float_int_bit_implicit);
const float_format float_format_ieee_double_big =
  FLOAT_FORMAT(float_big_endian, 64, 0, 1, 11, 1023, 2047, 12, 52, float_int_bit_implicit);
const float_format float_format_ieee_double_little =
  FLOAT_FORMAT(float_little_endian, 64, 0, 1, 11, 1023, 2047, 12, 52, float_int_bit_implicit);
const float_format float_format_ieee_double_wordswapped =
  FLOAT_FORMAT(float_little_wordswapped, 64, 0, 1, 11, 1023, 2047, 12, 52, float_int_bit_implicit);
const float_format float_format_ext80_little =
  FLOAT_FORMAT(float_little_endian, 80, 0, 1, 15, 16383, 32767, 16, 64, float_int_bit_explicit);
const float_format float_format_ext96_big =
  FLOAT_FORMAT(float_big_endian, 96, 0, 1, 15, 16383, 32767, 32, 64, float_int_bit_explicit);
const float_format float_format_ext96_little =
  FLOAT_FORMAT(float_little_endian, 96, 16, 17, 15, 16383, 32767, 32, 64, float_int_bit_explicit);
const float_format float_format_ext80_big =
  FLOAT_FORMAT(float_big_endian, 80, 0, 1, 15, 16383, 32767, 16, 64, float_int_bit_explicit);
const float_format float_format_ext96_big_exp17 =
  FLOAT_FORMAT(float_big_endian, 96, 0, 17, 15, 16383, 32767, 32, 64, float_int_bit_explicit);

/* ---- Fields ----------------------------------------------------------------------------- */

// The byte holding bit position "bit" (0 = the value's most significant bit).
static int byte_of_bit (int byte_order, int total_bits, int bit)
{
  int from_top = bit / 8;
  return byte_order == float_big_endian ? from_top : total_bits / 8 - 1 - from_top;
}

// Up to 64 bits; the exported routines keep to 32.
static uint64_t get_bits (const unsigned char *bytes, int order, int total_bits, int start, int length)
{
  uint64_t value = 0;
  for (int bit = start; bit < start + length; ++bit) {
    int b = bytes[byte_of_bit(order, total_bits, bit)] >> (7 - bit % 8) & 1;
    value = value << 1 | static_cast<uint64_t>(b);
  }
  return value;
}

static void put_bits (unsigned char *bytes, int order, int total_bits, int start, int length, uint64_t value)
{
  for (int bit = start + length - 1; bit >= start; --bit, value >>= 1) {
    unsigned char &byte = bytes[byte_of_bit(order, total_bits, bit)];
    unsigned char mask = static_cast<unsigned char>(1u << (7 - bit % 8));
    byte = static_cast<unsigned char>((value & 1) ? (byte | mask) : (byte & ~mask));
  }
}

unsigned long get_float_field (const unsigned char *bytes, int byte_order, int total_bits, int start, int length)
{
  if (length > 32)
    length = 32;
  return static_cast<unsigned long>(get_bits(bytes, byte_order, total_bits, start, length));
}

void put_float_field (unsigned char *bytes, int byte_order, int total_bits, int start, int length,
                      unsigned long value)
{
  if (length > 32)
    length = 32;
  put_bits(bytes, byte_order, total_bits, start, length, value);
}

// The mantissa field, read or written in pieces of at most 32 bits (it may be 64 long).
static uint64_t get_mantissa (const unsigned char *bytes, int order, const float_format *f)
{
  uint64_t value = 0;
  for (int done = 0; done < f->man_len;) {
    int piece = f->man_len - done < 32 ? f->man_len - done : 32;
    value = value << piece | get_float_field(bytes, order, f->total_bits, f->man_start + done, piece);
    done += piece;
  }
  return value;
}

static void put_mantissa (unsigned char *bytes, int order, const float_format *f, uint64_t value)
{
  for (int done = f->man_len; done > 0;) {
    int piece = done < 32 ? done : 32;
    put_float_field(bytes, order, f->total_bits, f->man_start + done - piece, piece,
                    static_cast<unsigned long>(value & 0xffffffffu));
    value = piece == 32 ? value >> 16 >> 16 : value >> piece;
    done -= piece;
  }
}

long double split_float_mantissa (long double x, int *exponent)
{
  if (x == 0) {
    *exponent = 0;
    return 0;
  }
  return std::frexp(std::fabs(x), exponent);
}

// Exchanges the two 4-byte halves of each 8-byte unit of "n" bytes.
static void swap_words (unsigned char *bytes, int n)
{
  for (int unit = 0; unit + 8 <= n; unit += 8)
    for (int i = 0; i < 4; ++i) {
      unsigned char t = bytes[unit + i];
      bytes[unit + i] = bytes[unit + 4 + i];
      bytes[unit + 4 + i] = t;
    }
}

// The widest format here is 96 bits; a larger descriptor is read as its first 16 bytes.
constexpr int max_float_bytes = 16;

// ---- NaNs through the host's extended format -----------------------------------------
// A NaN keeps its sign and payload (the fraction's leading bits) on its way between a
// target format and the host's x87 extended value: 80 bits, an explicit integer bit
// above 63 fraction bits.  On a host whose long double is another format a NaN goes
// through as the host's own NaN with the sign only.

static constexpr bool host_long_double_is_x87 = LDBL_MANT_DIG == 64;

// The sign and the 63 fraction bits of a host NaN.
static void host_nan_parts (long double value, bool *negative, uint64_t *fraction)
{
  *negative = std::signbit(value);
  *fraction = 0;
  if constexpr (host_long_double_is_x87)
    {
      unsigned char bytes[sizeof(long double)] = {};
      std::memcpy(bytes, &value, sizeof value);
      uint64_t mantissa;
      std::memcpy(&mantissa, bytes, 8);
      *fraction = mantissa & ~(uint64_t(1) << 63);
    }
}

// The host NaN of that sign and those 63 fraction bits (quiet when they are all zero).
static long double host_nan_from_parts (bool negative, uint64_t fraction)
{
  long double value = static_cast<long double>(NAN);
  if constexpr (host_long_double_is_x87)
    {
      if (fraction == 0)
        fraction = uint64_t(1) << 62;
      unsigned char bytes[sizeof(long double)] = {};
      uint64_t mantissa = fraction | uint64_t(1) << 63;
      std::memcpy(bytes, &mantissa, 8);
      bytes[8] = 0xff;
      bytes[9] = 0x7f;
      std::memcpy(&value, bytes, sizeof value);
    }
  value = std::fabs(value);
  return negative ? -value : value;
}

// The fraction of "f" (its mantissa without an explicit integer bit): its length.
static int fraction_length (const float_format *f)
{
  return f->man_len - (f->int_bit == float_int_bit_explicit ? 1 : 0);
}

// A fraction of "from" bits moved to "to" bits, the leading bits kept.
static uint64_t move_fraction (uint64_t fraction, int from, int to)
{
  if (from <= 0 || to <= 0)
    return 0;
  return to >= from ? fraction << (to - from) : fraction >> (from - to);
}

void unpack_target_float (const float_format *f, const void *raw, long double *out)
{
  int n = f->total_bits / 8;
  if (n > max_float_bytes)
    n = max_float_bytes;
  unsigned char bytes[max_float_bytes] = {};
  std::memcpy(bytes, raw, static_cast<size_t>(n));
  int order = f->byte_order;
  if (order == float_little_wordswapped) {
    swap_words(bytes, n);
    order = float_little_endian;
  }
  bool negative = get_float_field(bytes, order, f->total_bits, f->sign_start, 1) != 0;
  long exponent = static_cast<long>(get_float_field(bytes, order, f->total_bits, f->exp_start, f->exp_len));
  uint64_t mantissa = get_mantissa(bytes, order, f);
  bool explicit_bit = f->int_bit == float_int_bit_explicit;

  long double value;
  if (exponent == f->exp_nan) {
    // The fraction (the mantissa without an explicit integer bit) tells infinity from NaN.
    uint64_t fraction = explicit_bit && f->man_len > 0 ? mantissa & ~(uint64_t(1) << (f->man_len - 1)) : mantissa;
    if (fraction == 0)
      value = HUGE_VALL;
    else {
      int length = fraction_length(f) < 64 ? fraction_length(f) : 64;
      *out = host_nan_from_parts(negative, move_fraction(fraction, length, 63));
      return;
    }
  } else {
    // Exponent 0 holds zero and the denormals: the scale of exponent 1, no leading one.
    long e = (exponent == 0 ? 1 : exponent) - f->exp_bias;
    value = 0;
    if (explicit_bit)
      e += 1;
    else if (exponent != 0)
      value = std::ldexp(1.0L, static_cast<int>(e));
    value += std::ldexp(static_cast<long double>(mantissa), static_cast<int>(e - f->man_len));
  }
  *out = negative ? -value : value;
}

void pack_target_float (const float_format *f, const long double *in, void *raw)
{
  int n = f->total_bits / 8;
  if (n > max_float_bytes)
    n = max_float_bytes;
  unsigned char bytes[max_float_bytes] = {};
  int order = f->byte_order == float_little_wordswapped ? float_little_endian : f->byte_order;
  bool explicit_bit = f->int_bit == float_int_bit_explicit;
  uint64_t integer_bit = explicit_bit && f->man_len > 0 ? uint64_t(1) << (f->man_len - 1) : 0;
  long double value = *in;

  if (value == 0) {
    // Zero, -0.0 too, stays all zero bits.
  } else if (std::isnan(value)) {
    // Exponent all ones, the host NaN's sign and the leading bits of its payload; a
    // payload that does not reach the shorter fraction keeps its lowest bit set, so the
    // value stays a NaN, and an explicit integer bit is set.
    bool negative = false;
    uint64_t host_fraction = 0;
    host_nan_parts(value, &negative, &host_fraction);
    int length = fraction_length(f) < 64 ? fraction_length(f) : 64;
    uint64_t fraction = move_fraction(host_fraction, 63, length);
    if (fraction == 0)
      fraction = host_long_double_is_x87 ? 1 : uint64_t(1) << (length - 1);
    put_float_field(bytes, order, f->total_bits, f->exp_start, f->exp_len, static_cast<unsigned long>(f->exp_nan));
    put_mantissa(bytes, order, f, fraction | integer_bit);
    if (negative)
      put_float_field(bytes, order, f->total_bits, f->sign_start, 1, 1);
  } else {
    if (value < 0) {
      put_float_field(bytes, order, f->total_bits, f->sign_start, 1, 1);
      value = -value;
    }
    int e = 0;
    long double m = split_float_mantissa(value, &e);
    long field = static_cast<long>(f->exp_bias) + e - 1;
    if (std::isinf(value) || field >= f->exp_nan) {
      put_float_field(bytes, order, f->total_bits, f->exp_start, f->exp_len, static_cast<unsigned long>(f->exp_nan));
      put_mantissa(bytes, order, f, integer_bit);
    } else if (field <= 0) {
      // Below the normal range: exponent 0, the mantissa scaled to exponent 1's weight.
      int shift = f->man_len - (explicit_bit ? 1 : 0) + f->exp_bias - 1;
      long double scaled = std::floor(std::ldexp(value, shift));
      put_mantissa(bytes, order, f, static_cast<uint64_t>(scaled));
    } else {
      put_float_field(bytes, order, f->total_bits, f->exp_start, f->exp_len, static_cast<unsigned long>(field));
      // m = 0.1xxx in binary: an explicit field takes its bits from the first, an
      // implicit one from the bit after the leading one.
      long double bits = explicit_bit ? std::ldexp(m, f->man_len) : std::ldexp(2 * m - 1, f->man_len);
      put_mantissa(bytes, order, f, static_cast<uint64_t>(std::floor(bits)));
    }
  }
  if (f->byte_order == float_little_wordswapped)
    swap_words(bytes, n < 8 ? n : 8);
  std::memcpy(raw, bytes, static_cast<size_t>(n));
}

// The double forms know byte orders 0 and 1 only.
static float_format plain_order (const float_format *f)
{
  float_format plain = *f;
  if (plain.byte_order != float_big_endian)
    plain.byte_order = float_little_endian;
  return plain;
}

void unpack_target_float_to_double (const float_format *format, const void *bytes, double *out)
{
  float_format plain = plain_order(format);
  long double value;
  unpack_target_float(&plain, bytes, &value);
  *out = static_cast<double>(value);
}

void pack_double_to_target_float (const float_format *format, const double *in, void *out)
{
  float_format plain = plain_order(format);
  long double value = *in;
  pack_target_float(&plain, &value, out);
}

/* ---- Address cells ---------------------------------------------------------------------- */

static char address_cells[address_cell_count][address_cell_size];
static int address_cell_index = 0;

char *next_address_cell ()
{
  address_cell_index = (address_cell_index + 1) % address_cell_count;
  return address_cells[address_cell_index];
}

const char *format_hex_value (unsigned long value)
{
  char *cell = next_address_cell();
  std::snprintf(cell, address_cell_size, "%lx", value);
  return cell;
}

const char *format_hex8_value (unsigned long value)
{
  char *cell = next_address_cell();
  std::snprintf(cell, address_cell_size, "%08lx", value);
  return cell;
}

const char *format_hex_address (unsigned long value) { return format_hex_value(value); }

const char *format_hex8_address (unsigned long value) { return format_hex8_value(value); }
