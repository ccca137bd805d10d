// Byte-order conversions, the register cache over the fake target, register names per
// SH machine, "info registers" and "regs".
#include <cstring>
#include <string>
#include <vector>

#include "infrun/fake_target.h"
#include "infrun/frame.h"
#include "infrun/infrun_internal.h"
#include "core/interpreter_fixture.h"
#include "zib/zib.h"

namespace {

// Exercises the path from raw register bytes to printed output: conversion in either byte order,
// the cache between the debugger and the target, the names each SH machine gives its registers,
// and the commands that list them. The fake target logs each register fetched or stored, so the
// cache tests can check the traffic as well as the values. Byte order, register names and
// architecture are globals shared with other tests, which is why the fixture puts them back after
// each one.
class RegcacheTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    push_fake_target();
    // Has to be saved before the next line overwrites it, since TearDown restores from this copy.
    saved_order = target_byte_order;
    target_byte_order = 4321;
  }
  void TearDown () override
  {
    target_byte_order = saved_order;
    // Choosing a machine rewrites this table in place, so the full set of names is copied back
    // over it.
    std::memcpy(register_names, all_register_names, sizeof register_names);
    target_architecture = &zib_sh_arch;
    target_architecture_auto = 1;
    reset_targets();
    InterpreterTest::TearDown();
  }
  int saved_order = 4321;
};

TEST_F(RegcacheTest, IntegersReadAndStoreInTheTargetByteOrder)
{
  // The leading 0x80 makes the sign matter. Big-endian, two bytes are 0x8001, or 0x8001 - 0x10000
  // = -32767 when signed. Little-endian, the top byte is 0x01 or 0x03 for the longer lengths, so
  // both readings agree.
  const uint8_t bytes[] = {0x80, 0x01, 0x02, 0x03};
  struct {
    int order;
    int length;
    uint64_t unsigned_value;
    int64_t signed_value;
  } cases[] = {
    {4321, 1, 0x80, -128},
    {4321, 2, 0x8001, -32767},
    {4321, 4, 0x80010203, static_cast<int32_t>(0x80010203)},
    {1234, 1, 0x80, -128},
    {1234, 2, 0x0180, 0x0180},
    {1234, 4, 0x03020180, 0x03020180},
  };
  for (const auto &c : cases)
    {
      target_byte_order = c.order;
      EXPECT_EQ(extract_target_unsigned(bytes, c.length), c.unsigned_value) << c.order << c.length;
      EXPECT_EQ(extract_target_signed(bytes, c.length), c.signed_value) << c.order << c.length;
      uint8_t stored[4] = {};
      // Storing the signed value must give back the bytes it was read from. Only the first
      // c.length bytes are compared.
      store_target_signed(stored, c.length, c.signed_value);
      EXPECT_EQ(std::memcmp(stored, bytes, c.length), 0) << c.order << c.length;
    }

  target_byte_order = 4321;
  // Ten bytes are accepted as long as those beyond the low eight are zero. The 9 in the second
  // byte of the next array is what makes it fail.
  const uint8_t wide[10] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  uint64_t value = 0;
  EXPECT_TRUE(extract_unsigned_if_fits(wide, 10, &value));
  EXPECT_EQ(value, 0x0102030405060708u);
  const uint8_t too_wide[10] = {0, 9, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(extract_unsigned_if_fits(too_wide, 10, &value));
  // Here the length alone decides: the first of the nine bytes is zero, so the number itself would
  // fit in eight.
  auto out = capture([&] { extract_target_unsigned(wide, 9); });
  EXPECT_EQ(out.err, "That operation is not available on integers of more than 8 bytes.\n");
}

TEST_F(RegcacheTest, FloatsConvertInBothByteOrders)
{
  // Both numbers are exact in binary, so they can be compared with plain equality at either
  // length.
  struct {
    int order;
    std::vector<uint8_t> bytes;
    long double value;
  } cases[] = {
    {4321, {0x3f, 0xc0, 0x00, 0x00}, 1.5L},
    {1234, {0x00, 0x00, 0xc0, 0x3f}, 1.5L},
    {4321, {0xc0, 0x04, 0, 0, 0, 0, 0, 0}, -2.5L},
    {1234, {0, 0, 0, 0, 0, 0, 0x04, 0xc0}, -2.5L},
  };
  for (const auto &c : cases)
    {
      target_byte_order = c.order;
      int length = static_cast<int>(c.bytes.size());
      EXPECT_EQ(extract_target_float(c.bytes.data(), length), c.value) << c.order << length;
      std::vector<uint8_t> stored(length);
      store_target_float(stored.data(), length, c.value);
      EXPECT_EQ(stored, c.bytes) << c.order << length;
    }
  // The length is refused before any byte is read, so the null pointer is not followed.
  auto out = capture([] { extract_target_float(nullptr, 6); });
  EXPECT_EQ(out.err, "Can't deal with a floating point number of 6 bytes.\n");
}

TEST_F(RegcacheTest, TheCacheFetchesOnlyMissingRegistersAndRefetchesForAnotherPid)
{
  fake.registers[PC_REGNUM] = 0x1234;
  fake.registers[4] = 0xabcd;
  fake.registers[5] = 7;
  EXPECT_EQ(read_pc_register(), 0x1234u);
  EXPECT_EQ(read_pc_register(), 0x1234u);
  // Two reads but one fetch: the second was answered from the cache.
  EXPECT_EQ(fake.fetched, std::vector<int>{PC_REGNUM});

  // A range covering r4's end and r5's start fetches both; one inside r16 fetches none.
  fake.fetched.clear();
  uint8_t bytes[4];
  // Offset 18 is byte 2 of r4, so the range takes the low half of r4, ab cd, and the high half of
  // r5, 00 00.
  read_register_bytes(4 * 4 + 2, bytes, 4);
  EXPECT_EQ(fake.fetched, (std::vector<int>{4, 5}));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0xab, 0xcd, 0, 0}));
  fake.fetched.clear();
  // Bytes 65 and 66 lie within the PC's 64 to 67, which the reads above already cached.
  read_register_bytes(4 * PC_REGNUM + 1, bytes, 2);
  EXPECT_TRUE(fake.fetched.empty());

  // Another inferior pid: everything is fetched again.
  program_pid = 43;
  // The cached contents belong to one pid. After the change the PC is fetched afresh although its
  // value is the same.
  EXPECT_EQ(read_pc_register(), 0x1234u);
  EXPECT_EQ(fake.fetched, std::vector<int>{PC_REGNUM});

  fake.unfetchable.insert(3);
  // The range spans r0 to r3, and the failure on r3 is raised before anything is copied to the
  // null buffer.
  auto out = capture([] { read_register_bytes(0, nullptr, 4 * 4); });
  EXPECT_EQ(out.err, "read_register_bytes:  Couldn't update register 3.\n");
}

TEST_F(RegcacheTest, WritingARegisterWithTheValueItHoldsSendsNothing)
{
  fake.registers[PC_REGNUM] = 0x1000;
  // Fills the cache, so that the write after it has a known value to compare with. An equal value
  // then skips even the target's preparation for storing.
  read_pc_register();
  write_pc_register(0x1000);
  EXPECT_TRUE(fake.stored.empty());
  EXPECT_EQ(fake.prepare_count, 0);
  write_pc_register(0x1002);
  EXPECT_EQ(fake.stored, std::vector<int>{PC_REGNUM});
  EXPECT_EQ(fake.registers[PC_REGNUM], 0x1002u);

  // A byte range over the end of r0 and the start of r1 stores both registers.
  fake.stored.clear();
  fake.registers[0] = 0x11223344;
  fake.registers[1] = 0x55667788;
  const uint8_t patch[] = {0xaa, 0xbb, 0xcc, 0xdd};
  // Offset 2 with four bytes covers half of each register. The other halves, 0x1122 and 0x7788,
  // must survive, so the current contents are merged with the patch before whole registers are
  // stored.
  write_register_byte_range(2, patch, 4);
  EXPECT_EQ(fake.stored, (std::vector<int>{0, 1}));
  EXPECT_EQ(fake.registers[0], 0x1122aabbu);
  EXPECT_EQ(fake.registers[1], 0xccdd7788u);
}

TEST_F(RegcacheTest, EachShMachineHasItsOwnRegisterNames)
{
  // Each flag stands for one slot of the name table: 41 for ssr, 23 for fpul and 58 for r7b1. A
  // slot the machine lacks still holds a string, just a different one, and slot 22 is sr for all
  // four.
  struct {
    uint32_t machine;
    bool ssr, fpul, bank;
  } cases[] = {
    {0, false, false, false},
    {ZIB_MACH_SH3, true, false, true},
    {ZIB_MACH_SH3E, true, true, true},
    {ZIB_MACH_SH4, true, true, true},
  };
  for (const auto &c : cases)
    {
      EXPECT_EQ(sh_select_register_names(zib_find_arch_record(ZIB_ARCH_SH, c.machine)), 1);
      EXPECT_EQ(std::string(register_names[41]) == "ssr", c.ssr) << c.machine;
      EXPECT_EQ(std::string(register_names[23]) == "fpul", c.fpul) << c.machine;
      EXPECT_EQ(std::string(register_names[58]) == "r7b1", c.bank) << c.machine;
      EXPECT_STREQ(register_names[22], "sr");
    }
  // Another architecture changes nothing; an SH machine without names is an error.
  zib_arch_record other = *zib_find_arch_record(ZIB_ARCH_SH, 0);
  other.arch = 99;
  EXPECT_EQ(sh_select_register_names(&other), 0);
  // The names are still those of the SH4, the last row of the loop. The failing call further down
  // must leave them alone too.
  EXPECT_STREQ(register_names[23], "fpul");
  other.arch = ZIB_ARCH_SH;
  other.machine = 0x77;
  other.printable_name = "sh-new";
  auto out = capture([&] { sh_select_register_names(&other); });
  EXPECT_EQ(out.err, "Architecture `sh-new' unreconized\n");
  EXPECT_STREQ(register_names[23], "fpul");
}

TEST_F(RegcacheTest, InfoRegistersListsTheMachinesIntegerRegistersAndAllRegistersAddsFloats)
{
  run("set architecture sh3e");
  // Each register holds its own number, so a printed value shows which slot it came from: ssr
  // prints 0x29, which is 41.
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    fake.registers[regno] = regno;
  fake.registers[PC_REGNUM] = 0x1234;
  fake.registers[25] = 0x3fc00000;           // fr0 = 1.5
  fake.registers[3] = 0xffffffff;
  // The frame is selected after the registers are set, so that it is built from the new PC.
  select_frame(innermost_frame(), 0);

  auto out = run("info registers");
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(out.out.find("r0             0x0\t0\n"), 0u) << out.out;
  EXPECT_NE(out.out.find("r3             0xffffffff\t-1\n"), std::string::npos);
  EXPECT_NE(out.out.find("pc             0x1234\t4660\n"), std::string::npos);
  EXPECT_NE(out.out.find("ssr            0x29\t41\n"), std::string::npos);
  EXPECT_NE(out.out.find("r7b1           0x3a\t58\n"), std::string::npos);
  EXPECT_EQ(out.out.find("fpul"), std::string::npos);
  EXPECT_EQ(out.out.find("fr0"), std::string::npos);

  out = run("info all-registers");
  EXPECT_NE(out.out.find("\t(raw 0x00000017)\n"), out.out.find("fpul           ")) << out.out;
  EXPECT_NE(out.out.find("fr0            1.5\t(raw 0x3fc00000)\n"), std::string::npos);

  // Words may be split by blanks or tabs, the dollar sign is optional and a bare number selects by
  // index. The output keeps the order asked for, and sp is printed under its table name, r15.
  out = run("info registers $pc sp\t3");
  EXPECT_EQ(out.out, "pc             0x1234\t4660\n"
                     "r15            0xf\t15\n"
                     "r3             0xffffffff\t-1\n");

  run("set architecture sh");
  out = run("info registers");
  EXPECT_EQ(out.out.find("ssr"), std::string::npos);
  EXPECT_NE(out.out.find("sr             0x16\t22\n"), std::string::npos);
}

TEST_F(RegcacheTest, InfoRegistersRefusesUnknownWordsAndAMissingProgram)
{
  select_frame(innermost_frame(), 0);
  // Register 58 is valid in the tests above, so 59 is just past the end. In the last row a good
  // name comes first, and the bad one is still reported, by its own name.
  struct {
    const char *line;
    const char *message;
  } cases[] = {
    {"info registers $r16", "r16: invalid register\n"},
    {"info registers 59", "59: invalid register\n"},
    {"info registers pc nosuch", "nosuch: invalid register\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(run(c.line).err, c.message) << c.line;

  // Without a target all three commands stop with the same message.
  reset_targets();
  EXPECT_EQ(run("info registers").err, "The program has no registers now.\n");
  EXPECT_EQ(run("info all-registers").err, "The program has no registers now.\n");
  EXPECT_EQ(run("regs").err, "The program has no registers now.\n");
}

TEST_F(RegcacheTest, RegsShowsTheMachinesRegisterGroups)
{
  // The added 0x100 keeps the numbers readable in the output: PC=00000110 is register 16, and FP0
  // at 00000119 is register 25.
  for (int regno = 0; regno < REGISTER_COUNT; regno++)
    fake.registers[regno] = 0x100 + regno;
  run("set architecture sh3e");
  auto out = run("regs");
  EXPECT_EQ(out.out,
            "PC=00000110 SR=00000116 PR=00000111 MACH=00000114 MACHL=00000115\n"
            "GBR=00000112 VBR=00000113 SSR=00000129 SPC=0000012a FPUL=00000117 FPSCR=00000118\n"
            "R0-R7  00000100 00000101 00000102 00000103 00000104 00000105 00000106 00000107\n"
            "R8-R15 00000108 00000109 0000010a 0000010b 0000010c 0000010d 0000010e 0000010f\n"
            "FP0-FP7  00000119 0000011a 0000011b 0000011c 0000011d 0000011e 0000011f 00000120\n"
            "FP8-FP15 00000121 00000122 00000123 00000124 00000125 00000126 00000127 00000128\n");
  run("set architecture sh4");               // shown as the SH-3
  out = run("regs");
  // The pattern runs from GBR straight into the R0-R7 line, so finding it at the first GBR shows
  // that no FPUL or FPSCR follows SPC.
  EXPECT_EQ(out.out.find("GBR=00000112 VBR=00000113 SSR=00000129 SPC=0000012a\nR0-R7"),
            out.out.find("GBR"));
  EXPECT_EQ(out.out.find("FP0"), std::string::npos);
}

}  // namespace
