// Target float formats: packing and unpacking in every byte order, the extended formats,
// infinities, NaNs, denormals and overflow; the address cells.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/floatformat.h"

// Checks how values are laid out as target bytes and read back, by fixed tables, by round trips
// and against the host's own layout. The pack and unpack helpers wrap the library calls, and bytes
// are compared as hex text so that a failure prints readably. The random test relies on a
// little-endian host whose long double is the 80-bit extended type. The last tests cover the
// bit-field and mantissa helpers, and the rotating buffers that hold formatted addresses.
static std::string hex_bytes (const unsigned char *b, int n)
{
  std::string s;
  char buf[4];
  for (int i = 0; i < n; ++i) {
    // Every byte but the first brings its own leading space, so no trailing one needs trimming. A
    // space, two digits and the NUL fill the four bytes of buf exactly.
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", b[i]);
    s += buf;
  }
  return s;
}

// Packs one value and returns its bytes in memory order, failing the calling test if the byte just
// after the value changed.
static std::string pack (const float_format &f, long double v)
{
  // The widest format used here is 96 bits, or 12 bytes, so the guard byte read below at
  // total_bits / 8 is still inside the array.
  unsigned char out[16];
  // The fill makes an overrun visible, and also a byte inside the value that was never written: it
  // would show up as "ee" in the text.
  std::memset(out, 0xee, sizeof out);
  pack_target_float(&f, &v, out);
  EXPECT_EQ(out[f.total_bits / 8], 0xee) << "wrote past the value";
  return hex_bytes(out, f.total_bits / 8);
}

// The vector must hold at least total_bits / 8 bytes, since only its data pointer is passed on and
// its size is not checked.
static long double unpack (const float_format &f, std::vector<unsigned char> bytes)
{
  // Starts from a value no test expects, so an unpack that stored nothing cannot pass by chance.
  long double v = -12345;
  unpack_target_float(&f, bytes.data(), &v);
  return v;
}

// One value with the bytes it must pack to, in memory order. The value is a long double because
// some rows, such as 2^-16383, lie outside the range of a double.
struct pack_case {
  const float_format *format;
  long double value;
  const char *bytes;
};

TEST(TargetFloat, PackCaseTable)
{
  // The single 1.5 has exponent 127 and fraction .5, giving 3fc00000. The double 0.1 is
  // 3fb999999999999a, and cutting it to a single gives 3dcccccc where rounding would give
  // 3dcccccd. The ext96 formats store the leading 1 of the mantissa and have two zero padding
  // bytes: -3 is -1.5 * 2^1, so sign and exponent are c000 and the mantissa starts with c0. The
  // denormal -3 * 2^-140 is 3 * 2^9 = 0x600 steps of 2^-149.
  const pack_case cases[] = {
    { &float_format_ieee_single_big,        1.5L,                     "3f c0 00 00" },
    { &float_format_ieee_single_little,     1.5L,                     "00 00 c0 3f" },
    { &float_format_ieee_single_big,        static_cast<double>(0.1), "3d cc cc cc" },   // truncated
    { &float_format_ieee_single_little,     static_cast<double>(0.1), "cc cc cc 3d" },
    { &float_format_ieee_double_little,     static_cast<double>(0.1), "9a 99 99 99 99 99 b9 3f" },
    { &float_format_ieee_double_big,        static_cast<double>(0.1), "3f b9 99 99 99 99 99 9a" },
    { &float_format_ieee_double_little,     -2.0L,                    "00 00 00 00 00 00 00 c0" },
    { &float_format_ieee_double_wordswapped, 1.0L,                    "00 00 f0 3f 00 00 00 00" },
    { &float_format_ext96_big,              1.0L,                     "3f ff 00 00 80 00 00 00 00 00 00 00" },
    { &float_format_ext96_big,              -3.0L,                    "c0 00 00 00 c0 00 00 00 00 00 00 00" },
    { &float_format_ext80_big,              1.0L,                     "3f ff 80 00 00 00 00 00 00 00" },
    { &float_format_ext96_big_exp17,        1.0L,                     "00 00 3f ff 80 00 00 00 00 00 00 00" },
    { &float_format_ext96_little,           1.0L,                     "00 00 00 00 00 00 00 80 ff 3f 00 00" },
    // Zero and negative zero are all zero bits.
    { &float_format_ieee_single_big,        0.0L,                     "00 00 00 00" },
    { &float_format_ieee_single_big,        -0.0L,                    "00 00 00 00" },
    { &float_format_ext96_big,              -0.0L,                    "00 00 00 00 00 00 00 00 00 00 00 00" },
    // Infinities, overflow, NaNs (exponent all ones; a NaN keeps its sign and the
    // leading bits of its payload, here the host's quiet bit, and nothing is written
    // past the value).
    { &float_format_ieee_single_big,        HUGE_VALL,                "7f 80 00 00" },
    { &float_format_ieee_single_big,        -HUGE_VALL,               "ff 80 00 00" },
    { &float_format_ieee_single_big,        1e39L,                    "7f 80 00 00" },
    { &float_format_ieee_double_big,        -1e309L,                  "ff f0 00 00 00 00 00 00" },
    { &float_format_ieee_single_big,        NAN,                      "7f c0 00 00" },
    { &float_format_ieee_single_little,     NAN,                      "00 00 c0 7f" },
    { &float_format_ieee_double_big,        NAN,                      "7f f8 00 00 00 00 00 00" },
    { &float_format_ieee_double_big,        -NAN,                     "ff f8 00 00 00 00 00 00" },
    { &float_format_ext80_big,              HUGE_VALL,                "7f ff 80 00 00 00 00 00 00 00" },
    { &float_format_ext80_big,              NAN,                      "7f ff c0 00 00 00 00 00 00 00" },
    // Denormals, and values below them.
    { &float_format_ieee_single_big,        std::ldexp(1.0L, -149),   "00 00 00 01" },
    { &float_format_ieee_single_big,        std::ldexp(1.0L, -127),   "00 40 00 00" },
    { &float_format_ieee_single_big,        -std::ldexp(3.0L, -140),  "80 00 06 00" },
    { &float_format_ieee_single_big,        1e-50L,                   "00 00 00 00" },
    { &float_format_ieee_double_big,        std::ldexp(1.0L, -1074),  "00 00 00 00 00 00 00 01" },
    { &float_format_ext96_big,              std::ldexp(1.0L, -16383), "00 00 00 00 40 00 00 00 00 00 00 00" },
  };
  for (const pack_case &c : cases)
    EXPECT_EQ(pack(*c.format, c.value), c.bytes) << "value " << static_cast<double>(c.value);
}

TEST(TargetFloat, UnpackCaseTable)
{
  // The expected values are compared with ==, without a tolerance, because a long double holds
  // each of these results exactly.
  EXPECT_EQ(unpack(float_format_ieee_single_big, { 0x3f, 0xc0, 0, 0 }), 1.5L);
  EXPECT_EQ(unpack(float_format_ieee_single_little, { 0, 0, 0xc0, 0x3f }), 1.5L);
  EXPECT_EQ(unpack(float_format_ieee_double_big, { 0x3f, 0xb9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9a }), static_cast<long double>(0.1));
  EXPECT_EQ(unpack(float_format_ieee_double_wordswapped, { 0, 0, 0xf0, 0x3f, 0, 0, 0, 0 }), 1.0L);
  EXPECT_EQ(unpack(float_format_ext96_big, { 0xc0, 0, 0, 0, 0xc0, 0, 0, 0, 0, 0, 0, 0 }), -3.0L);
  EXPECT_EQ(unpack(float_format_ext96_big_exp17, { 0, 0, 0x3f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }), 1.0L);
  // Infinities and NaNs come back as such, not as huge numbers.
  EXPECT_EQ(unpack(float_format_ieee_single_big, { 0x7f, 0x80, 0, 0 }), HUGE_VALL);
  EXPECT_EQ(unpack(float_format_ieee_single_big, { 0xff, 0x80, 0, 0 }), -HUGE_VALL);
  // A NaN is unequal even to itself, so it has to be tested with isnan.
  EXPECT_TRUE(std::isnan(unpack(float_format_ieee_single_big, { 0x7f, 0xc0, 0, 0 })));
  // Only the lowest fraction bit is set here. A reader that looked just at the leading fraction
  // bits would take this for an infinity.
  EXPECT_TRUE(std::isnan(unpack(float_format_ieee_double_little, { 1, 0, 0, 0, 0, 0, 0xf0, 0x7f })));
  // The 0x80 is the stored leading 1 of the mantissa, not a payload bit, so this is an infinity
  // although the mantissa field is not zero.
  EXPECT_EQ(unpack(float_format_ext80_big, { 0x7f, 0xff, 0x80, 0, 0, 0, 0, 0, 0, 0 }), HUGE_VALL);
  // Denormals keep the scale of the smallest exponent.
  EXPECT_EQ(unpack(float_format_ieee_single_big, { 0, 0, 0, 1 }), std::ldexp(1.0L, -149));
  // Fraction 0x400000 is 2^22 steps of 2^-149, which makes 2^-127.
  EXPECT_EQ(unpack(float_format_ieee_single_big, { 0x80, 0x40, 0, 0 }), -std::ldexp(1.0L, -127));
  EXPECT_EQ(unpack(float_format_ieee_double_big, { 0, 0, 0, 0, 0, 0, 0, 1 }), std::ldexp(1.0L, -1074));
  // Unpacking keeps the sign of a zero, while packing writes -0.0 as all zero bits, so this sign
  // does not survive a round trip. Since -0.0 == 0 holds, only signbit can show it.
  long double zero = unpack(float_format_ieee_single_big, { 0x80, 0, 0, 0 });
  EXPECT_EQ(zero, 0);
  EXPECT_TRUE(std::signbit(zero));
}

// A NaN read from the target and written back keeps its sign and payload, in every
// format (0.0/0 and -(0.0/0) are different NaNs).
TEST(TargetFloat, ANaNKeepsItsSignAndPayloadThroughTheHost)
{
  struct nan_case {
    const float_format *format;
    std::vector<unsigned char> bytes;
    // It depends on the byte order: 0 for the big-endian rows, 3 for the little-endian single.
    int sign_byte;                      // the byte holding the sign bit (0x80)
  };
  // Several rows, such as 7f801234, have the quiet bit (the top fraction bit) clear. An ordinary
  // host conversion from float to long double would set it, so these rows demand that the payload
  // bits be carried over as they are.
  const nan_case cases[] = {
    { &float_format_ieee_single_big, { 0x7f, 0x80, 0x12, 0x34 }, 0 },
    { &float_format_ieee_single_big, { 0xff, 0xc0, 0x00, 0x01 }, 0 },
    { &float_format_ieee_single_little, { 0x01, 0x00, 0xa0, 0xff }, 3 },
    { &float_format_ieee_double_big, { 0x7f, 0xf4, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf1 }, 0 },
    { &float_format_ieee_double_big, { 0xff, 0xf8, 0, 0, 0, 0, 0, 0x01 }, 0 },
    { &float_format_ext80_big, { 0xff, 0xff, 0xc0, 0x12, 0, 0, 0, 0, 0, 0x05 }, 0 },
  };
  for (const nan_case &c : cases)
    {
      long double value = unpack(*c.format, c.bytes);
      std::string bytes = hex_bytes(c.bytes.data(), static_cast<int>(c.bytes.size()));
      EXPECT_TRUE(std::isnan(value)) << bytes;
      EXPECT_EQ(std::signbit(value), (c.bytes[c.sign_byte] & 0x80) != 0) << bytes;
      EXPECT_EQ(pack(*c.format, value), bytes);
      std::vector<unsigned char> negated = c.bytes;
      // Negating a NaN may flip the sign bit and nothing else, so the expected bytes differ from
      // the input in that one bit.
      negated[c.sign_byte] ^= 0x80;
      EXPECT_EQ(pack(*c.format, -value), hex_bytes(negated.data(), static_cast<int>(negated.size())))
        << bytes;
    }
}

// Against the host's own conversions: every float and double value, denormals included,
// packs to the host's bytes, and unpacks to the same value.
TEST(TargetFloat, AgreesWithTheHostsOwnLayoutForManyValues)
{
  // The seed is fixed so that a failure comes back with the same values on the next run.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 20000; ++i) {
    uint32_t fbits = static_cast<uint32_t>(random());
    uint64_t dbits = random();
    if (i % 4 == 0) {
      // The masks keep the sign and the fraction and clear the exponent. Random bits alone would
      // almost never give a denormal, so every fourth round forces one.
      fbits &= 0x807fffffu;   // denormals
      dbits &= 0x800fffffffffffffull;
    }
    float f;
    double d;
    std::memcpy(&f, &fbits, 4);
    std::memcpy(&d, &dbits, 8);
    // NaNs would fail the == checks below, and a negative zero packs to all zero bits, unlike the
    // host's own bytes. Both cases have their own tests.
    if (std::isnan(f) || std::isnan(d) || f == 0 || d == 0)
      continue;
    unsigned char out[8];
    long double lf = f, ld = d;
    pack_target_float(&float_format_ieee_single_little, &lf, out);
    // Only the first four bytes of out belong to the single; the double below uses all eight.
    ASSERT_EQ(std::memcmp(out, &f, 4), 0) << f;
    long double back;
    unpack_target_float(&float_format_ieee_single_little, out, &back);
    // Every float and double fits a long double exactly, so the round trip must be exact too.
    ASSERT_EQ(back, lf);
    pack_target_float(&float_format_ieee_double_little, &ld, out);
    ASSERT_EQ(std::memcmp(out, &d, 8), 0) << d;
    unpack_target_float(&float_format_ieee_double_little, out, &back);
    ASSERT_EQ(back, ld);
    // Big-endian is the byte reverse of little-endian.
    unsigned char big[8];
    pack_target_float(&float_format_ieee_double_big, &ld, big);
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(big[k], out[7 - k]);
    // The 80-bit format is the host's long double itself.
    long double wide = ld * 3.0L;
    // Multiplying by 3 can need more bits than a double has, so the low end of the 64-bit mantissa
    // is exercised as well. Ten bytes are the value itself; the rest of the host's long double is
    // padding with no defined content, so the comparison must stop there.
    unsigned char ext[10];
    pack_target_float(&float_format_ext80_little, &wide, ext);
    ASSERT_EQ(std::memcmp(ext, &wide, 10), 0);
    unpack_target_float(&float_format_ext80_little, ext, &back);
    ASSERT_EQ(back, wide);
  }
}

TEST(TargetFloat, DoubleFormsKnowOnlyTheTwoPlainByteOrders)
{
  double in = 1.0, out = 0;
  unsigned char bytes[8];
  pack_double_to_target_float(&float_format_ieee_double_big, &in, bytes);
  EXPECT_EQ(hex_bytes(bytes, 8), "3f f0 00 00 00 00 00 00");
  unpack_target_float_to_double(&float_format_ieee_double_big, bytes, &out);
  EXPECT_EQ(out, 1.0);
  // Given the word-swapped format, the double form writes plain little-endian bytes. The general
  // pack_target_float gives "00 00 f0 3f 00 00 00 00" for the same value, so the two are not
  // interchangeable for this format.
  pack_double_to_target_float(&float_format_ieee_double_wordswapped, &in, bytes);
  EXPECT_EQ(hex_bytes(bytes, 8), "00 00 00 00 00 00 f0 3f");
}

TEST(TargetFloat, FieldsAndMantissaSplit)
{
  unsigned char b[4] = { 0xff, 0xff, 0xff, 0xff };
  // Fields are given by start bit and length, with bit 0 the most significant bit of the whole
  // value. Bits 4 to 15 are therefore the low half of the first byte and all of the second.
  put_float_field(b, float_big_endian, 32, 4, 12, 0);
  EXPECT_EQ(hex_bytes(b, 4), "f0 00 ff ff");               // other bits untouched
  put_float_field(b, float_big_endian, 32, 4, 12, 0xabc);
  EXPECT_EQ(get_float_field(b, float_big_endian, 32, 4, 12), 0xabcu);
  EXPECT_EQ(hex_bytes(b, 4), "fa bc ff ff");
  unsigned char l[4] = {};
  // Bit numbering still starts at the top of the value, and only the bytes are reversed: 0x7f in
  // bits 1 to 8 is 0x3f800000, stored from its low byte up.
  put_float_field(l, float_little_endian, 32, 1, 8, 0x7f);
  EXPECT_EQ(hex_bytes(l, 4), "00 00 80 3f");
  EXPECT_EQ(get_float_field(l, float_little_endian, 32, 1, 8), 0x7fu);
  int e = 99;
  // The mantissa lies from 0.5 up to but not including 1, and the exponent fits that: 12 = 0.75 *
  // 2^4.
  EXPECT_EQ(split_float_mantissa(12.0L, &e), 0.75L);
  EXPECT_EQ(e, 4);
  // The sign is dropped: 0.1875 = 0.75 * 2^-2.
  EXPECT_EQ(split_float_mantissa(-0.1875L, &e), 0.75L);
  EXPECT_EQ(e, -2);
  EXPECT_EQ(split_float_mantissa(0.0L, &e), 0.0L);
  // Zero has no such mantissa and gives 0 for both; the -2 left in e by the call before shows that
  // it really is stored.
  EXPECT_EQ(e, 0);
}

// The formatters return pointers into a shared set of sixteen buffers, so a result lasts only
// until sixteen more have been made. Alternating two formatters in the loop shows that they draw
// on the same set.
TEST(AddressCells, SixteenCellsRotateAndTheSeventeenthReusesTheFirst)
{
  const char *cells[17];
  for (int i = 0; i < 17; ++i)
    cells[i] = (i % 2) ? format_hex8_value(static_cast<unsigned long>(i)) : format_hex_value(0xabcdef0u + i);
  // The hex8 form pads with zeros to eight digits, while the plain form on the next line does not
  // pad.
  EXPECT_STREQ(cells[1], "00000001");
  EXPECT_STREQ(cells[2], "abcdef2");
  EXPECT_EQ(cells[16], cells[0]);
  // The pointer was stored when the text was abcdef0; it now reads 0xabcdef0 + 16.
  EXPECT_STREQ(cells[0], "abcdf00");                    // overwritten by the 17th
  for (int i = 1; i < 16; ++i)
    EXPECT_NE(cells[i], cells[0]);
  EXPECT_STREQ(format_hex_address(0xffffffffffffffffUL), "ffffffffffffffff");
  EXPECT_STREQ(format_hex8_address(0x12), "00000012");
}
