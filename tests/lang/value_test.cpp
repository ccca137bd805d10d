// tests/lang/value_test.cpp: values: the chain and its marks, the lazy fetch over a fake
// program memory, conversions of contents, and bit-fields in both byte orders.
#include <cstring>
#include <string>
#include <vector>

#include "infrun/target.h"
#include "lang/lang_fixture.h"
#include "symtab/symtab.h"

namespace {

// A fake program memory: 64 bytes at 0x1000, each holding its offset; reads elsewhere
// fail with the target's message.  Counts the reads.
int memory_reads = 0;

void fake_memory (uint32_t address, unsigned char *buffer, int length, zib_section *)
{
  // The count goes up before the range check, so a failed read is counted too.
  memory_reads++;
  // The end is exclusive: 4 bytes at 0x103c end at 0x1040 and are accepted. On an error the buffer
  // has not been touched.
  if (address < 0x1000 || address + length > 0x1040)
    report_error("Cannot access memory at address 0x%lx", static_cast<unsigned long>(address));
  for (int i = 0; i < length; i++)
    buffer[i] = static_cast<unsigned char>(address - 0x1000 + i);
}

// Replaces the global memory reader with fake_memory, so that a test can see exactly when a value
// reads its contents, and puts the reader back afterwards.
class ValueTest : public LangTest {
protected:
  // A reference, not a copy: assigning byte_order in a test changes the global order that the
  // conversions read.
  int &byte_order = target_byte_order;
  void (*saved_reader) (uint32_t, unsigned char *, int, zib_section *) = nullptr;
  void SetUp () override
  {
    LangTest::SetUp();
    // The reader in use must be saved before it is replaced, because the teardown puts this
    // pointer back.
    saved_reader = value_memory_reader;
    value_memory_reader = fake_memory;
    memory_reads = 0;
    byte_order = BYTE_ORDER_BIG;
  }
  void TearDown () override
  {
    byte_order = BYTE_ORDER_BIG;
    value_memory_reader = saved_reader;
    LangTest::TearDown();
  }
  // Describes a value at an address without reading it. The bytes are fetched when something first
  // needs them, so an unreadable address causes no error here.
  value_object *in_memory (type_node *type, uint32_t address)
  {
    value_object *v = value_new_of_type(type);
    v->lval = LVAL_IN_MEMORY;
    v->location.address = address;
    v->lazy = 1;
    return v;
  }
};

TEST_F(ValueTest, ChainMarksFreeAndDetach)
{
  // A mark is simply the head of the chain at that moment. Values are added at the head, so
  // everything in front of the mark is newer than it.
  value_chain_mark_t start = value_chain_mark();
  value_object *a = value_new_integer(builtin_int, 1);
  value_chain_mark_t after_a = value_chain_mark();
  EXPECT_EQ(after_a, a);
  value_chain_free_back_to(after_a);                 // the mark is the head: nothing goes
  EXPECT_EQ(value_chain_mark(), a);
  EXPECT_EQ(value_chain_detach_to_mark(after_a), nullptr);
  EXPECT_EQ(value_chain_mark(), a);

  value_object *b = value_new_integer(builtin_int, 2);
  value_object *c = value_new_integer(builtin_int, 3);
  // Detaching takes only the values newer than the mark and leaves the mark as the head. The
  // detached list belongs to the caller, which is why b and c are freed by hand below.
  value_object *list = value_chain_detach_to_mark(after_a);
  EXPECT_EQ(list, c);                                 // newest first
  EXPECT_EQ(c->next, b);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(value_chain_mark(), a);
  std::free(b);
  std::free(c);

  value_object *kept = value_new_integer(builtin_int, 4);
  value_new_integer(builtin_int, 5);
  // At this point the chain is 5, 4, 1 from the head. Taking 4 out of the middle must join 5 to 1,
  // or the free that follows would lose its way.
  value_unlink_from_chain(kept);                      // an inner value
  // Frees 5 and also a, which is newer than start, so a must not be used after this. The unlinked
  // value survives and is freed by the test.
  value_chain_free_back_to(start);
  EXPECT_EQ(value_chain_mark(), start);
  EXPECT_EQ(value_to_integer(kept), 4);
  std::free(kept);
}

TEST_F(ValueTest, LazyValuesAreReadOnceAndStayLazyOnFailure)
{
  value_object *v = in_memory(builtin_unsigned_int, 0x1004);
  EXPECT_EQ(memory_reads, 0);
  // Each byte holds its offset, so the four bytes at 0x1004 are 04 05 06 07. The second conversion
  // must use the stored contents, which the count of one read confirms.
  EXPECT_EQ(value_to_integer(v), 0x04050607);
  EXPECT_EQ(value_to_integer(v), 0x04050607);
  EXPECT_EQ(memory_reads, 1);
  EXPECT_FALSE(v->lazy);

  value_object *copy = value_duplicate(in_memory(builtin_int, 0x1008));
  EXPECT_TRUE(copy->lazy);                            // copying a description reads nothing
  EXPECT_EQ(memory_reads, 1);

  value_object *bad = in_memory(builtin_int, 0x2000);
  EXPECT_EQ(error_of([&] { value_fetch_contents(bad); }), "Cannot access memory at address 0x2000");
  // A failed fetch must leave the value lazy; if the flag were cleared, the next use would take
  // unread contents as valid.
  EXPECT_TRUE(bad->lazy);

  // A type of length 0 has no contents: fetching reads nothing and clears lazy.
  type_node *empty = type_create(TYPE_CODE_STRUCT, 0, 0, "empty", nullptr);
  // The address lies outside the fake memory, so any attempt to read would raise an error and fail
  // the test.
  value_object *nothing = in_memory(empty, 0x5000);
  int reads = memory_reads;
  value_fetch_contents(nothing);
  EXPECT_EQ(memory_reads, reads);
  EXPECT_FALSE(nothing->lazy);
}

TEST_F(ValueTest, UnpackLongByTypeAndByteOrder)
{
  const unsigned char ones[4] = { 0xff, 0xff, 0xff, 0xff };
  // The same four bytes of ones show how each type widens to 64 bits: unsigned ints and pointers
  // are filled with zeros, signed ints with the sign bit.
  EXPECT_EQ(unpack_long(builtin_unsigned_int, ones), 4294967295);
  EXPECT_EQ(unpack_long(builtin_int, ones), -1);
  EXPECT_EQ(unpack_long(pointer_type_to(builtin_char), ones), 4294967295);
  const unsigned char pair[2] = { 0x12, 0x80 };
  EXPECT_EQ(unpack_long(builtin_short, pair), 0x1280);
  byte_order = BYTE_ORDER_LITTLE;
  // Read low byte first, 12 80 is 0x8012. Its top bit is set, so the signed short becomes negative
  // while the unsigned short stays 0x8012.
  EXPECT_EQ(unpack_long(builtin_short, pair), static_cast<int16_t>(0x8012));
  EXPECT_EQ(unpack_long(builtin_unsigned_short, pair), 0x8012);
  byte_order = BYTE_ORDER_BIG;

  // Fractions are cut towards zero, so -2.75 gives -2 and not -3. A number too large for 64 bits
  // gives the largest integer.
  struct { double number; int64_t truncated; } floats[] = {
    { 2.75, 2 }, { -2.75, -2 }, { 0.5, 0 }, { 1e30, INT64_MAX },
  };
  for (type_node *type : { builtin_float, builtin_double })
    for (const auto &f : floats)
      {
        value_object *v = value_new_float(type, extended_from_host(f.number));
        EXPECT_EQ(unpack_long(type, v->contents), f.truncated) << f.number;
      }

  // The typedef itself has length 0, so the conversion must follow target_type to the float to
  // find the real width and format.
  type_node *typedef_float = type_create(TYPE_CODE_TYPEDEF, 0, 0, "real", nullptr);
  typedef_float->target_type = builtin_float;
  value_object *real = value_new_float(builtin_float, extended_from_host(1.25));
  EXPECT_EQ(bytes_to_double(typedef_float, real->contents), 1.25L);
  EXPECT_EQ(bytes_to_double(builtin_unsigned_int, ones), 4294967295.0L);
  EXPECT_EQ(bytes_to_double(builtin_int, ones), -1.0L);
}

TEST_F(ValueTest, TargetFloatsRoundTripInEveryLength)
{
  type_node *extended = type_create(TYPE_CODE_FLT, 12, 0, "extended", nullptr);
  struct { type_node *type; long double number; } cases[] = {
    { builtin_float, 1.5L }, { builtin_double, 0.1L }, { extended, 0.1L },
    { builtin_long_double, -1234.5678L },
  };
  for (int order : { BYTE_ORDER_BIG, BYTE_ORDER_LITTLE })
    {
      byte_order = order;
      for (const auto &c : cases)
        {
          value_object *v = value_new_float(c.type, extended_from_host(c.number));
          // The expected number is narrowed the same way as the stored one: 0.1 in 8 bytes comes
          // back as the nearest double, not as the original long double, so comparing with
          // c.number directly would fail.
          long double expected = c.type->length == 4 ? static_cast<float>(c.number)
                                 : c.type->length == 8 ? static_cast<double>(c.number)
                                                       : c.number;
          EXPECT_EQ(value_to_double(v), expected) << c.type->name << " order " << order;
        }
    }
}

TEST_F(ValueTest, ConversionsOfUnsupportedTypesReportTheirErrors)
{
  type_node *s = type_create(TYPE_CODE_STRUCT, 8, 0, "s", nullptr);
  type_node *member = type_create(TYPE_CODE_MEMBER, 1, 0, nullptr, nullptr);
  const unsigned char bytes[8] = {};
  EXPECT_EQ(error_of([&] { value_new_integer(s, 1); }),
            "Unexpected type (3) encountered for integer constant.");
  EXPECT_EQ(error_of([&] { unpack_long(s, bytes); }), "Value can't be converted to integer.");
  EXPECT_EQ(error_of([&] { unpack_long(member, bytes); }),
            "not implemented: member types in unpack_long");
  EXPECT_EQ(error_of([&] { value_new_float(builtin_int, extended_from_host(1)); }),
            "Unexpected type encountered for floating constant.");
  // Pointer types are accepted by value_new_integer, which stores the number as the address.
  value_object *p = value_new_integer(pointer_type_to(builtin_int), 0x1234);
  EXPECT_EQ(value_to_address(p), 0x1234);
}

// Arrays decay to the address of their first element; a reference reads its target.
TEST_F(ValueTest, ArraysAndReferencesConvertThroughMemory)
{
  type_node *range = type_new_range(nullptr, builtin_int, 0, 3);
  type_node *array = type_new_array(nullptr, builtin_int, range);
  value_object *a = in_memory(array, 0x1010);
  // An array's integer value is its own address, so it is known without fetching any elements; the
  // read count stays 0.
  EXPECT_EQ(value_to_integer(a), 0x1010);
  EXPECT_EQ(memory_reads, 0);
  // The reference holds 0x1020 as its contents, and the conversion goes on to read the int there:
  // bytes 20 21 22 23.
  value_object *ref = value_new_integer(reference_type_to(builtin_int), 0x1020);
  EXPECT_EQ(value_to_integer(ref), 0x20212223);
}

TEST_F(ValueTest, BitfieldsStoreAndExtractInBothByteOrders)
{
  // One store: the number, the field's first bit and width, the warning expected, and the field's
  // bits read back as unsigned.
  struct store_case {
    int64_t number;
    int position, size;
    const char *warning;
    int64_t stored;
  };
  // A negative number fits if its sign-extended low bits do: -1 in 3 bits is 111, read back as 7,
  // with no warning. 9 is binary 1001, so 3 bits keep 001 and the store warns but still happens.
  const store_case cases[] = {
    { -1, 3, 3, "", 7 },
    { 9, 3, 3, "warning: Value does not fit in 3 bits.\n", 1 },
    { 4294967295, 0, 32, "", 4294967295 },
    { -4, 5, 3, "", 4 },
    { 0x123456789abcdef0, 0, 64, "", 0x123456789abcdef0 },
    { 0x7f, 9, 7, "", 0x7f },
  };
  for (int order : { BYTE_ORDER_BIG, BYTE_ORDER_LITTLE })
    for (const store_case &c : cases)
      {
        byte_order = order;
        unsigned char bytes[10];
        std::memset(bytes, 0xa5, sizeof bytes);
        interpreter_output out = capture([&] { bitfield_store(bytes, c.number, c.position, c.size); });
        EXPECT_EQ(out.err, c.warning) << c.number;
        // An unsigned 8-byte field type keeps the extraction from extending the sign, and it is
        // wide enough for the 64-bit case.
        type_node *field_type = type_create(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "u", nullptr);
        type_node *s = type_create(TYPE_CODE_STRUCT, 10, 0, "s", nullptr);
        type_field field = { c.position, c.size, field_type, "f" };
        s->nfields = 1;
        s->fields = &field;
        EXPECT_EQ(bitfield_extract(s, bytes, 0), c.stored) << c.number << " order " << order;
        // Every bit outside the field is as it was.
        unsigned char untouched[10];
        std::memset(untouched, 0xa5, sizeof untouched);
        bitfield_store(untouched, c.stored, c.position, c.size);
        EXPECT_EQ(std::memcmp(untouched, bytes, sizeof bytes), 0);
        // The field is a local of this loop pass, while the type was allocated elsewhere, so the
        // pointer is cleared before the local goes away.
        s->fields = nullptr;
      }
  byte_order = BYTE_ORDER_BIG;
  // Big-endian bit 0 is the top bit of the first byte; little-endian the bottom bit.
  const unsigned char big[2] = { 0x0a, 0xb0 };
  const unsigned char little[2] = { 0xb0, 0x0a };
  type_node *s = type_create(TYPE_CODE_STRUCT, 2, 0, "s", nullptr);
  type_field field = { 4, 8, builtin_int, "f" };
  s->nfields = 1;
  s->fields = &field;
  // Skipping 4 bits from the top of 0a b0 leaves a and b, so the field is 0xab; its signed type
  // makes that -85. For little-endian, b0 0a is the number 0x0ab0, and shifting it right by 4
  // gives the same 0xab.
  EXPECT_EQ(bitfield_extract(s, big, 0), static_cast<int8_t>(0xab));
  byte_order = BYTE_ORDER_LITTLE;
  EXPECT_EQ(bitfield_extract(s, little, 0), static_cast<int8_t>(0xab));
  s->fields = nullptr;
}

}  // namespace
