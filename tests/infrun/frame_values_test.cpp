// Variables by symbol class, values held in registers and their lvalue kinds, addresses
// of variables, and registers of the selected frame, over the fake target.
#include <cstring>
#include <string>
#include <vector>

#include "core/interpreter_fixture.h"
#include "infrun/fake_target.h"
#include "infrun/frame.h"
#include "infrun/test_hooks.h"
#include "lang/lang.h"
#include "symtab/symtab.h"
#include "symtab/types.h"

namespace {

// Hand-made symbols and poked registers go through the value lookup, and the tests check where
// each resulting value says it lives: its lvalue kind, its address and whether its contents are
// still to be read. The fixture supplies the common state: a big-endian fake target, one known
// function, and a selected innermost frame whose address is the constant below. Tests that later
// change the byte order or the prologue must drop the caches filled under the old state before
// they look anything up again.
constexpr target_address FA = 0x7f000;

// One function, "g", at 0x1000 (the prologue the test pokes there).
bool g_bounds (target_address pc, const char **name, target_address *start, target_address *end)
{
  // The range is half open: 0x107e belongs to g, 0x1080 does not. Outside it the three outputs are
  // left unwritten, so a caller has to test the result first.
  if (pc < 0x1000 || pc >= 0x1080)
    return false;
  *name = "g";
  *start = 0x1000;
  *end = 0x1080;
  return true;
}

class FrameValuesTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    push_fake_target();
    target_byte_order = 4321;
    infrun_test_set_function_bounds(g_bounds);
    fake.poke_words(0x1000, {0x0009});          // no prologue unless a test writes one
    fake.registers[FP_REGNUM] = FA;
    // g sets no frame pointer: its frame address is the stack pointer.
    fake.registers[SP_REGNUM] = FA;
    fake.registers[PC_REGNUM] = 0x1000;
    // Selecting comes last because the innermost frame is worked out from the registers set above.
    select_frame(innermost_frame(), 0);
  }
  void TearDown () override
  {
    reset_targets();
    InterpreterTest::TearDown();
  }

  // Fields not set here stay zero. Callers that need more, such as a base register or a signed
  // constant, fill it in on the returned copy.
  symbol make_symbol (const char *name, symbol_class address_class, uint64_t value,
                      type_node *type = builtin_int)
  {
    symbol s{};
    s.name = name;
    s.address_class = address_class;
    s.value.address = value;
    s.type = type;
    return s;
  }
};

TEST_F(FrameValuesTest, EachSymbolClassFindsItsVariable)
{
  // The "argument" and "by reference" rows both use offset 4, and this word tells them apart: the
  // first yields the slot itself, 0x7f004, the second the 0x3000 stored in it.
  fake.poke_long(FA + 4, 0x3000);               // a by-reference argument's address
  fake.registers[5] = 0x5000;
  fake.registers[4] = 0x1234;
  // For the register rows the expected address is a byte offset into the register area, so r4
  // gives 4 * 4 = 16. Their lazy flag is 0 because the contents are already there, while memory
  // values wait to be read.
  struct {
    const char *what;
    symbol_class address_class;
    uint64_t value;
    lval_kind lval;
    uint32_t address;
    int lazy;
  } cases[] = {
    {"static", LOC_STATIC, 0x2000, LVAL_IN_MEMORY, 0x2000, 1},
    {"local", LOC_LOCAL, 8, LVAL_IN_MEMORY, FA + 8, 1},
    {"argument", LOC_ARG, 4, LVAL_IN_MEMORY, FA + 4, 1},
    {"by reference", LOC_ARG_BY_REFERENCE, 4, LVAL_IN_MEMORY, 0x3000, 1},
    {"shuffled", LOC_SHUFFLED_ARG, 12, LVAL_IN_MEMORY, FA + 12, 1},
    {"register", LOC_REG, 4, LVAL_IN_REGISTER, 16, 0},
    {"register parameter", LOC_REGPARM, 4, LVAL_IN_REGISTER, 16, 0},
  };
  for (const auto &c : cases)
    {
      symbol s = make_symbol(c.what, c.address_class, c.value);
      EXPECT_TRUE(symbol_value_needs_frame(&s) || c.address_class == LOC_STATIC) << c.what;
      // A null frame stands for the selected one, at FA, so the local at offset 8 comes out at
      // 0x7f008.
      value_object *value = symbol_value_in_frame(&s, nullptr);
      ASSERT_NE(value, nullptr) << c.what;
      EXPECT_EQ(value->lval, c.lval) << c.what;
      EXPECT_EQ(value->location.address, c.address) << c.what;
      EXPECT_EQ(value->lazy, c.lazy) << c.what;
    }

  symbol based = make_symbol("based", LOC_BASEREG, 0x10);
  // The offset is added to what the base register holds: r5 has 0x5000, which gives 0x5010.
  based.base_register = 5;
  EXPECT_EQ(symbol_value_in_frame(&based, nullptr)->location.address, 0x5010u);

  symbol constant = make_symbol("c", LOC_CONSTANT_INT, 0);
  constant.value.integer = -42;
  value_object *value = symbol_value_in_frame(&constant, nullptr);
  EXPECT_EQ(value->lval, LVAL_NONE);
  EXPECT_EQ(extract_target_signed(value->contents, 4), -42);
  EXPECT_FALSE(symbol_value_needs_frame(&constant));

  // A variable that was optimized away still gets a value object, marked as such, and not a null
  // pointer or an error.
  symbol gone = make_symbol("gone", LOC_OPTIMIZED_AWAY, 0);
  EXPECT_EQ(symbol_value_in_frame(&gone, nullptr)->optimized_out, 1);

  symbol in_register = make_symbol("r", LOC_REG, 4);
  EXPECT_EQ(extract_target_unsigned(symbol_value_in_frame(&in_register, nullptr)->contents, 4),
            0x1234u);
}

TEST_F(FrameValuesTest, FrameVariablesNeedAFrameAndBadClassesAreErrors)
{
  // With no frame selected, a null frame argument has nothing to fall back on, and frame-bound
  // classes answer with a null value, not an error. Callers must test for it.
  select_frame(nullptr, -1);
  for (symbol_class address_class : {LOC_LOCAL, LOC_ARG, LOC_REG, LOC_REGPARM_ADDR})
    {
      symbol s = make_symbol("v", address_class, 4);
      EXPECT_EQ(symbol_value_in_frame(&s, nullptr), nullptr) << address_class;
    }
  // There is still no frame here, yet the complaint is about the class: these symbols are refused
  // whether or not a frame exists.
  symbol botched = make_symbol("b", LOC_UNDEFINED, 0);
  EXPECT_EQ(capture([&] { symbol_value_in_frame(&botched, nullptr); }).err,
            "Cannot look up value of a botched symbol.\n");
  symbol type_name = make_symbol("t", LOC_TYPE, 0);
  EXPECT_EQ(capture([&] { symbol_value_in_frame(&type_name, nullptr); }).err,
            "Cannot look up value of a typedef\n");
}

TEST_F(FrameValuesTest, AShortValueInABigEndianRegisterIsItsLowOrderBytes)
{
  fake.registers[4] = 0x11223344;
  // Both rows describe the same short, 0x3344. Big-endian, r4 is 11 22 33 44 and its low half
  // starts at byte 2; little-endian, it is 44 33 22 11 and the low half starts at byte 0.
  struct {
    int order;
    std::vector<uint8_t> bytes;
    int offset;
  } cases[] = {
    {4321, {0x33, 0x44}, 2},
    {1234, {0x44, 0x33}, 0},
  };
  for (const auto &c : cases)
    {
      target_byte_order = c.order;
      // Bytes cached under the previous order would otherwise be reused, and the second row would
      // read them the wrong way round.
      invalidate_register_cache();
      value_object *value = value_from_register(builtin_short, 4, selected_frame);
      EXPECT_EQ(std::vector<uint8_t>(value->contents, value->contents + 2), c.bytes) << c.order;
      EXPECT_EQ(value->offset, c.offset) << c.order;
      EXPECT_EQ(value->lval, LVAL_IN_REGISTER);
    }
}

TEST_F(FrameValuesTest, AValueOverSeveralRegistersTakesTheLvalueKindOfWhereTheyWereSaved)
{
  fake.registers[8] = 0x88888888;
  fake.registers[9] = 0x99999999;
  // The innermost frame: both live.
  value_object *live = value_from_register(builtin_double, 8, selected_frame);
  EXPECT_EQ(live->lval, LVAL_IN_REGISTER);
  // A double takes r8 and r9, and its location is the offset of the first: 8 * 4 = 32.
  EXPECT_EQ(live->location.address, 32u);

  // Pushes move down the stack, so saving r9 and then r8 leaves r8 at FA and r9 at FA + 4, one
  // contiguous double in memory. With 0x7ffc between the pushes the stack drops another 4 bytes
  // and the slots no longer adjoin. A value that is not in one piece is LVAL_FRAME_REGISTERS, and
  // its location is then the plain register number, 8.
  struct {
    const char *what;
    std::vector<uint16_t> prologue;
    lval_kind lval;
    uint32_t location;
  } cases[] = {
    {"both saved, in order", {0x2f96, 0x2f86}, LVAL_IN_MEMORY, FA},           // r9, then r8
    {"only r8 saved", {0x2f86}, LVAL_FRAME_REGISTERS, 8},
    {"saved apart", {0x2f86, 0x7ffc, 0x2f96}, LVAL_FRAME_REGISTERS, 8},
  };
  for (const auto &c : cases)
    {
      std::vector<uint16_t> words = c.prologue;
      // This word is no push, so the prologue ends where the row's own words do.
      words.push_back(0x0009);
      fake.poke_words(0x1000, words);
      fake.poke_long(FA, 0x01020304);
      fake.poke_long(FA + 4, 0x05060708);
      fake.poke_long(FA + 8, 0x0a0b0c0d);
      // Stopped after the prologue, with the stack pointer it left.
      fake.registers[PC_REGNUM] = static_cast<uint32_t>(0x1000 + 2 * c.prologue.size());
      // The previous row's PC, function facts and frames are all cached. Each has to go before the
      // innermost frame is built, or this row would be judged by the old prologue.
      invalidate_register_cache();
      clear_pc_function_cache();
      flush_frame_cache();
      frame_record *callee = innermost_frame();
      // Only the address and the link to the newer frame are filled in: the caller's r8 and r9 are
      // found through what its callee saved.
      frame_record caller{};
      caller.frame_address = FA + 0x100;
      caller.newer = callee;
      value_object *value = value_from_register(builtin_double, 8, &caller);
      EXPECT_EQ(value->lval, c.lval) << c.what;
      EXPECT_EQ(value->location.address, c.location) << c.what;
    }
}

TEST_F(FrameValuesTest, AddressesOfVariablesArePointersAndRegistersHaveNone)
{
  // The pointer holds the symbol's own address, so nothing has to be stored at 0x2000 for this to
  // work.
  symbol global = make_symbol("global", LOC_STATIC, 0x2000);
  value_object *pointer = symbol_address_value(&global, nullptr);
  EXPECT_EQ(type_resolve(pointer->type)->code, TYPE_CODE_PTR);
  EXPECT_EQ(value_to_integer(pointer), 0x2000);

  struct {
    symbol_class address_class;
    const char *message;
  } cases[] = {
    {LOC_REG, "Address requested for identifier \"v\" which is in a register.\n"},
    {LOC_CONSTANT_INT, "Can't take address of \"v\" which isn't an lvalue.\n"},
    {LOC_UNRESOLVED, "Address of \"v\" is unknown.\n"},
  };
  for (const auto &c : cases)
    {
      symbol s = make_symbol("v", c.address_class, 4);
      EXPECT_EQ(capture([&] { symbol_address_value(&s, nullptr); }).err, c.message)
        << c.address_class;
    }
}

TEST_F(FrameValuesTest, RegisterValuesOfTheSelectedFrameCarryTheirLocation)
{
  fake.registers[PC_REGNUM] = 0x1000;
  value_object *pc = selected_frame_register_value(PC_REGNUM);
  EXPECT_EQ(value_to_integer(pc), 0x1000);
  EXPECT_EQ(pc->lval, LVAL_IN_REGISTER);
  // The PC is register 16, hence byte offset 16 * 4 = 64.
  EXPECT_EQ(pc->location.address, 64u);
  EXPECT_EQ(pc->register_number, PC_REGNUM);
  EXPECT_EQ(register_type(25), builtin_float);
  EXPECT_EQ(register_type(PC_REGNUM), builtin_int);
}

TEST_F(FrameValuesTest, CallArgumentsAndReturnValuesTakeTheProgramsTypes)
{
  for (target_address a = 0x7efe0; a < 0x7f000; a++)
    fake.memory[a] = 0;
  value_object *arguments[] = {value_new_integer(builtin_char, 'x'),
                               value_new_integer(builtin_short, -2),
                               value_new_integer(builtin_int, 7)};
  // Each argument takes a full 4-byte slot whatever its type, so the stack pointer drops by 12
  // although all three also arrive in r4 to r6. The short -2 arrives as 0xfffe, without its sign
  // spread over the upper half.
  target_address sp = sh_place_call_arguments(3, arguments, 0x7f000, 0, 0);
  EXPECT_EQ(sp, 0x7f000u - 12);
  EXPECT_EQ(fake.registers[4], static_cast<uint32_t>('x'));
  EXPECT_EQ(fake.registers[5], 0xfffeu);
  EXPECT_EQ(fake.registers[6], 7u);

  // A short sits in the low-order end of the first big-endian register, bytes 2 and 3, which hold
  // 3 and 4. A double uses all eight bytes in order.
  const uint8_t registers[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t value[8] = {};
  sh_copy_return_value(builtin_short, registers, value);
  EXPECT_EQ(value[0], 3);
  EXPECT_EQ(value[1], 4);
  sh_copy_return_value(builtin_double, registers, value);
  EXPECT_EQ(std::vector<uint8_t>(value, value + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
