// SH prologue analysis and the frame chain over the fake target's scripted memory and
// registers; popping frames, call dummies, argument placement, return values and
// breakpoints in memory.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "infrun/fake_target.h"
#include "infrun/frame.h"
#include "infrun/test_hooks.h"
#include "core/interpreter_fixture.h"
#include "disasm/disasm.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

namespace {

// The functions the tests' "symbols" know: [start, end) and a name.
struct known_function {
  target_address start, end;
  const char *name;
};
std::vector<known_function> functions;
int lookups = 0;

bool lookup_function (target_address pc, const char **name, target_address *start,
                      target_address *end)
{
  lookups++;
  for (const auto &f : functions)
    if (pc >= f.start && pc < f.end)
      {
        *name = f.name;
        *start = f.start;
        *end = f.end;
        return true;
      }
  return false;
}

constexpr uint16_t NOP = 0x0009;
constexpr uint16_t PUSH_PR = 0x4f22;          // sts.l pr,@-r15
constexpr uint16_t PUSH_R14 = 0x2fe6;         // mov.l r14,@-r15
constexpr uint16_t PUSH_R8 = 0x2f86;          // mov.l r8,@-r15
constexpr uint16_t SET_FP = 0x6ef3;           // mov r15,r14
constexpr uint16_t PUSH_FR8 = 0xff8b;         // fmov.s fr8,@-r15

class FrameTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    push_fake_target();
    target_byte_order = 4321;
    functions.clear();
    lookups = 0;
    infrun_test_set_function_bounds(lookup_function);
  }
  void TearDown () override
  {
    reset_targets();
    InterpreterTest::TearDown();
  }

  // A function at "start" made of "prologue" and then a nop.
  void define_function (target_address start, const char *name, std::vector<uint16_t> prologue)
  {
    prologue.push_back(NOP);
    fake.poke_words(start, prologue);
    functions.push_back({start, start + 0x80, name});
  }
  // Registers of a program stopped at "pc" with frame pointer "fp".
  void stop_at (target_address pc, target_address fp, target_address pr)
  {
    fake.registers[PC_REGNUM] = static_cast<uint32_t>(pc);
    fake.registers[FP_REGNUM] = static_cast<uint32_t>(fp);
    fake.registers[PR_REGNUM] = static_cast<uint32_t>(pr);
    invalidate_register_cache();
    flush_frame_cache();
  }
};

TEST_F(FrameTest, EachPrologueFormIsSkippedAndAnalysed)
{
  constexpr target_address FA = 0x7f000;
  struct {
    const char *what;
    std::vector<uint16_t> prologue;
    uint32_t fpscr;
    target_address skipped_to;            // offset from the start
    int leaf;
    long frame_offset;
    std::vector<std::pair<int, target_address>> saved;   // register, address
    target_address sp_entry;              // the caller's stack pointer
  } cases[] = {
    // The frame pointer set after the locals' room: the saves lie above all of it.
    {"standard, room then fp", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP}, 0, 8, 0, 8,
     {{FP_REGNUM, FA + 8}, {PR_REGNUM, FA + 12}}, FA + 16},
    // The frame pointer set before the room: the saves lie just above it.
    {"fp then room", {PUSH_PR, PUSH_R14, SET_FP, 0x7ff8}, 0, 8, 0, 0,
     {{FP_REGNUM, FA + 0}, {PR_REGNUM, FA + 4}}, FA + 8},
    // Without a frame pointer the frame address is the sp all the pushes and adds left.
    {"leaf saving r8", {PUSH_R8, 0x7ffc}, 0, 4, 1, 0, {{8, FA + 4}}, FA + 8},
    {"r14 saved, fp never set", {PUSH_PR, PUSH_R14, 0x7ff8}, 0, 6, 0, 8,
     {{FP_REGNUM, FA + 8}, {PR_REGNUM, FA + 12}}, FA + 16},
    {"large frame through r3", {PUSH_PR, PUSH_R14, 0x1a80, 0x4300, 0x3f3c, SET_FP}, 0, 12, 0, 256,
     {{FP_REGNUM, FA + 256}, {PR_REGNUM, FA + 260}}, FA + 264},
    {"single float push", {PUSH_PR, PUSH_FR8}, 0, 4, 0, 0, {{PR_REGNUM, FA + 4}}, FA + 8},
    {"double float push (SZ)", {PUSH_PR, PUSH_FR8}, 1u << 20, 4, 0, 0, {{PR_REGNUM, FA + 8}},
     FA + 12},
    {"no prologue", {}, 0, 0, 1, 0, {}, FA},
  };
  for (const auto &c : cases)
    {
      fake.memory.clear();
      functions.clear();
      clear_pc_function_cache();
      define_function(0x1000, "f", c.prologue);
      fake.registers[24] = c.fpscr;
      fake.poke_long(FA + 8, 0x7f100);   // the caller's r14 where the forms save it
      fake.poke_long(FA + 256, 0x7f100);
      stop_at(0x1000 + 2 * c.prologue.size(), FA, 0);
      EXPECT_EQ(sh_scan_past_prologue(0x1000), 0x1000 + c.skipped_to) << c.what;

      frame_record frame{};
      frame.frame_address = FA;
      frame.pc = 0x1000 + 2 * c.prologue.size();    // the whole prologue has run
      target_address table[REGISTER_COUNT];
      sh_analyse_frame(&frame, table);
      EXPECT_EQ(frame.leaf, c.leaf) << c.what;
      EXPECT_EQ(frame.frame_offset, c.frame_offset) << c.what;
      std::vector<std::pair<int, target_address>> saved;
      for (int regno = 0; regno < REGISTER_COUNT; regno++)
        if (table[regno] && regno != SP_REGNUM)
          saved.push_back({regno, table[regno]});
      EXPECT_EQ(saved, c.saved) << c.what;
      EXPECT_EQ(table[SP_REGNUM], c.sp_entry) << c.what;
    }
}

TEST_F(FrameTest, AnalysisReadsAtMostFortyBytesButSkippingHasNoLimit)
{
  define_function(0x1000, "pushes", std::vector<uint16_t>(21, PUSH_R8));
  EXPECT_EQ(sh_scan_past_prologue(0x1000), 0x1000u + 42);
  frame_record frame{};
  frame.frame_address = 0x7f000;
  frame.pc = 0x1000 + 42;
  target_address table[REGISTER_COUNT];
  sh_analyse_frame(&frame, table);
  // Twenty pushes counted (depth 80, not 84); the last one (position 76) is r8's place.
  EXPECT_EQ(table[SP_REGNUM], 0x7f000u + 80);
  EXPECT_EQ(table[8], 0x7f000u + 80 - 76 - 4);
}

TEST_F(FrameTest, TheChainWalksSavedFramePointersUntilTheReturnPcLeavesTheProgram)
{
  define_function(0x1000, "g", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  define_function(0x1100, "f", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  define_function(0x1200, "main", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  // Each frame saved its caller's pr at +12 and r14 at +8.
  fake.poke_long(0x7f000 + 12, 0x1120);
  fake.poke_long(0x7f000 + 8, 0x7f100);
  fake.poke_long(0x7f100 + 12, 0x1220);
  fake.poke_long(0x7f100 + 8, 0x7f200);
  fake.poke_long(0x7f200 + 12, 0);          // main returns to 0: outside the program
  fake.poke_long(0x7f200 + 8, 0x7f300);
  stop_at(0x1010, 0x7f000, 0xdead);         // the live pr is not g's return address

  std::vector<std::pair<target_address, target_address>> chain;
  for (frame_record *frame = caller_frame(nullptr); frame; frame = caller_frame(frame))
    chain.push_back({frame->frame_address, frame->pc});
  EXPECT_EQ(chain, (std::vector<std::pair<target_address, target_address>>{
                     {0x7f000, 0x1010}, {0x7f100, 0x1120}, {0x7f200, 0x1220}}));
  frame_record *g = innermost_frame();
  EXPECT_EQ(g->return_pc, 0x1120u);
  EXPECT_EQ(caller_frame(g), g->older);     // the walk is cached
  EXPECT_EQ(find_frame_by_address(0x7f200), g->older->older);
  EXPECT_EQ(find_frame_by_address(0x7f400), nullptr);
}

TEST_F(FrameTest, AFramelessLeafAtTheInnermostFrameReturnsThroughPr)
{
  define_function(0x1200, "main", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  define_function(0x1300, "add3", {});
  fake.poke_long(0x7f200 + 12, 0);
  fake.poke_long(0x7f200 + 8, 0x7f300);
  stop_at(0x1300, 0x7f200, 0x1210);
  frame_record *leaf = innermost_frame();
  EXPECT_TRUE(frame_is_frameless(leaf));
  frame_record *caller = caller_frame(leaf);
  ASSERT_NE(caller, nullptr);
  EXPECT_EQ(caller->frame_address, 0x7f200u);
  EXPECT_EQ(caller->pc, 0x1210u);
  EXPECT_EQ(caller_frame(caller), nullptr);
}

TEST_F(FrameTest, AFrameThatWouldRepeatItselfOrPointBelowItsCalleeEndsTheChain)
{
  define_function(0x1000, "g", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  fake.poke_long(0x7f000 + 12, 0x1010);     // returns to its own pc
  fake.poke_long(0x7f000 + 8, 0x7f000);     // with its own frame pointer
  stop_at(0x1010, 0x7f000, 0);
  EXPECT_EQ(caller_frame(innermost_frame()), nullptr);

  fake.poke_long(0x7f000 + 12, 0x1020);
  fake.poke_long(0x7f000 + 8, 0x7e000);     // below the callee: the stack grows down
  stop_at(0x1010, 0x7f000, 0);
  EXPECT_EQ(caller_frame(innermost_frame()), nullptr);
}

TEST_F(FrameTest, FunctionBoundsAreCachedAndTheTrampolineIsRecognised)
{
  define_function(0x1000, "g", {});
  define_function(0x1100, "_sigtramp", {});
  const char *name = nullptr;
  target_address start = 0, end = 0;
  EXPECT_TRUE(pc_function_bounds(0x1004, &name, &start, &end));
  EXPECT_TRUE(pc_function_bounds(0x1008, &name, &start, &end));
  EXPECT_EQ(lookups, 1);
  EXPECT_STREQ(name, "g");
  EXPECT_EQ(start, 0x1000u);
  EXPECT_EQ(end, 0x1080u);
  EXPECT_FALSE(pc_function_bounds(0x2000, &name, &start, &end));
  EXPECT_EQ(name, nullptr);
  EXPECT_EQ(function_start_at_pc(0x2000), 0u);

  stop_at(0x1104, 0x7f000, 0x1004);
  EXPECT_EQ(innermost_frame()->signal_trampoline, 1);
  stop_at(0x1004, 0x7f000, 0x1004);
  EXPECT_EQ(innermost_frame()->signal_trampoline, 0);
}

TEST_F(FrameTest, WithoutOtherSymbolsMinimalSymbolsBoundFunctionsInsideTheObjfilesSections)
{
  infrun_test_set_function_bounds(nullptr);
  std::string path = std::string(VORN_FIXTURE_DIR) + "/calls-be.coff";   // .text 0x1000-0x10b8
  zib_file *file = zib_open_read(path.c_str(), nullptr);
  ASSERT_TRUE(file && zib_identify_format(file, zib_kind_object));
  objfile *o = objfile_create(file, 0);
  msymbol_collection_begin();
  msymbol_record("_start", 0x1000, MSYM_TEXT, o);
  msymbol_record("_g", 0x1040, MSYM_TEXT, o);
  msymbol_record("_f", 0x1070, MSYM_TEXT, o);
  msymbol_record("_calls_made", 0x10c0, MSYM_DATA, o);
  msymbol_collection_install(o);

  struct {
    target_address pc;
    const char *name;
    target_address start, end;
  } cases[] = {
    {0x1050, "g", 0x1040, 0x1070},        // the COFF leading underscore is not kept
    {0x1070, "f", 0x1070, 0x10b8},       // the next symbol lies beyond .text's end
    {0x10b8, nullptr, 0, 0},              // between the sections
    {0x0ffe, nullptr, 0, 0},
  };
  for (const auto &c : cases)
    {
      const char *name = nullptr;
      target_address start = 1, end = 1;
      EXPECT_EQ(pc_function_bounds(c.pc, &name, &start, &end), c.name != nullptr) << c.pc;
      EXPECT_EQ(name ? std::string(name) : "", c.name ? c.name : "") << c.pc;
      EXPECT_EQ(start, c.start) << c.pc;
      EXPECT_EQ(end, c.end) << c.pc;
    }

  // The main symbol file is named first by "info target".
  main_objfile = o;
  EXPECT_EQ(run("info target").out.find("Symbols from \"" + path + "\".\nScripted test target:\n"),
            0u);
  objfile_destroy(o);
  clear_pc_function_cache();
}

symtab *symtab_with_blocks = nullptr;

// A block with no symbols, allocated on the heap (the test frees it).
block *new_block (target_address start, target_address end, symbol *function, block *outer)
{
  auto *b = static_cast<block *>(std::calloc(1, sizeof(block)));
  b->start = start;
  b->end = end;
  b->function = function;
  b->outer_block = outer;
  return b;
}

TEST_F(FrameTest, TheInnermostBlockHoldingAPcGivesItsFunctionAndFunctionBounds)
{
  infrun_test_set_function_bounds(nullptr);
  objfile *o = objfile_create(nullptr, 0);
  symtab *file = new_symtab_record("two.c", o);
  file->is_primary = 1;
  symbol g{}, f{};
  g.name = "g";
  f.name = "f";
  block *global = new_block(0x1000, 0x1100, nullptr, nullptr);
  block *statics = new_block(0x1000, 0x1100, nullptr, global);
  block *g_body = new_block(0x1000, 0x1040, &g, statics);
  block *inner = new_block(0x1010, 0x1020, nullptr, g_body);
  block *f_body = new_block(0x1040, 0x1080, &f, statics);
  g.value.function_block = g_body;
  f.value.function_block = f_body;
  auto *vector = static_cast<block_vector *>(std::calloc(1, sizeof(block_vector) + 5 * sizeof(block *)));
  vector->block_count = 5;
  block *blocks[] = {global, statics, g_body, inner, f_body};
  std::memcpy(vector->blocks, blocks, sizeof blocks);
  file->blocks = vector;

  struct {
    target_address pc;
    block *innermost;
    symbol *function;
  } cases[] = {
    {0x1000, g_body, &g},
    {0x1015, inner, &g},
    {0x1020, g_body, &g},
    {0x1040, f_body, &f},
    {0x10a0, statics, nullptr},
    {0x1100, nullptr, nullptr},
  };
  for (const auto &c : cases)
    {
      EXPECT_EQ(block_at_pc(c.pc), c.innermost) << c.pc;
      EXPECT_EQ(function_at_pc(c.pc), c.function) << c.pc;
    }

  // A return address at a block's end belongs to the calling line's block.
  frame_record callee{}, caller{};
  caller.pc = 0x1040;
  caller.newer = &callee;
  EXPECT_EQ(block_of_frame(&caller), g_body);
  callee.signal_trampoline = 1;
  EXPECT_EQ(block_of_frame(&caller), f_body);

  const char *name = nullptr;
  target_address start = 0, end = 0;
  EXPECT_TRUE(pc_function_bounds(0x1015, &name, &start, &end));
  EXPECT_STREQ(name, "g");
  EXPECT_EQ(start, 0x1000u);
  EXPECT_EQ(end, 0x1040u);
  EXPECT_EQ(function_start_at_pc(0x1050), 0x1040u);

  // A partial symtab holding a pc is read in before its functions answer.
  clear_pc_function_cache();
  symtab_with_blocks = file;
  file->is_primary = 0;                          // hidden until the partial one is read
  psymtab partial{};
  partial.objfile = o;
  partial.text_start = 0x1000;
  partial.text_end = 0x1100;
  partial.read_in = [] (psymtab *p) {
    symtab_with_blocks->is_primary = 1;
    p->symtab = symtab_with_blocks;
    p->is_read_in = 1;
  };
  o->psymtabs = &partial;
  EXPECT_TRUE(pc_function_bounds(0x1044, &name, &start, &end));
  EXPECT_STREQ(name, "f");
  EXPECT_EQ(partial.is_read_in, 1);
  o->psymtabs = nullptr;

  file->blocks = nullptr;
  objfile_destroy(o);
  for (block *b : blocks)
    std::free(b);
  std::free(vector);
  clear_pc_function_cache();
}

// A symtab of three blocks (global, static, the function's body) for "function" over
// [start, end), heap-allocated for the test to free.
block_vector *one_function_blocks (symbol *function, target_address start, target_address end)
{
  block *global = new_block(start, end, nullptr, nullptr);
  block *statics = new_block(start, end, nullptr, global);
  block *body = new_block(start, end, function, statics);
  function->value.function_block = body;
  auto *vector = static_cast<block_vector *>(std::calloc(1, sizeof(block_vector) + 3 * sizeof(block *)));
  vector->block_count = 3;
  vector->blocks[0] = global;
  vector->blocks[1] = statics;
  vector->blocks[2] = body;
  return vector;
}

void free_blocks (block_vector *vector)
{
  for (int i = 0; i < vector->block_count; i++)
    std::free(vector->blocks[i]);
  std::free(vector);
}

// A stop asks for the start of the function at a pc several times and the answer is
// kept: it must not outlive a change of the symbol tables (a symtab read in, another
// lookup stand-in).
TEST_F(FrameTest, AFunctionStartAnswersAnewAfterTheSymbolTablesChange)
{
  define_function(0x1000, "g", {});
  EXPECT_EQ(function_start_at_pc(0x1010), 0x1000u);
  EXPECT_EQ(function_start_at_pc(0x1010), 0x1000u);
  functions = {{0x1008, 0x1020, "h"}};
  infrun_test_set_function_bounds(lookup_function);
  EXPECT_EQ(function_start_at_pc(0x1010), 0x1008u);

  infrun_test_set_function_bounds(nullptr);
  objfile *o = objfile_create(nullptr, 0);
  symbol outer{}, inner{};
  outer.name = "outer";
  inner.name = "inner";
  symtab *first = new_symtab_record("outer.c", o);
  first->is_primary = 1;
  first->blocks = one_function_blocks(&outer, 0x1000, 0x1100);
  EXPECT_EQ(function_start_at_pc(0x1050), 0x1000u);
  // A narrower symtab read in later holds the pc too, and answers.
  symtab *second = new_symtab_record("inner.c", o);
  second->is_primary = 1;
  second->blocks = one_function_blocks(&inner, 0x1040, 0x1060);
  EXPECT_EQ(function_start_at_pc(0x1050), 0x1040u);

  free_blocks(first->blocks);
  free_blocks(second->blocks);
  first->blocks = second->blocks = nullptr;
  objfile_destroy(o);
  clear_pc_function_cache();
}

TEST_F(FrameTest, PoppingAFrameRestoresItsSavedRegistersAndReturns)
{
  define_function(0x1000, "g", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  fake.poke_long(0x7f000 + 12, 0x1120);
  fake.poke_long(0x7f000 + 8, 0x7f100);
  stop_at(0x1010, 0x7f000, 0xdead);
  sh_pop_innermost_frame();
  EXPECT_EQ(fake.registers[PC_REGNUM], 0x1120u);
  EXPECT_EQ(fake.registers[PR_REGNUM], 0x1120u);
  EXPECT_EQ(fake.registers[FP_REGNUM], 0x7f100u);
  EXPECT_EQ(fake.registers[SP_REGNUM], 0x7f010u);   // above the two saves and 8 of room
}

TEST_F(FrameTest, CallDummiesSnapshotTheRegistersAndStaleOnesAreDropped)
{
  infrun_test_set_entry_point(0x1000);
  for (int regno = 0; regno < 8; regno++)
    fake.registers[regno] = 0x50 + regno;
  stop_at(0x2000, 0x7f000, 0);
  fake.registers[SP_REGNUM] = 0x7eff0;
  invalidate_register_cache();
  push_call_dummy_frame();
  write_register_value(4, 0x999);
  write_pc_register(0x1000);               // the called function returned into the dummy
  write_sp_register(0x7eff0);
  flush_frame_cache();
  EXPECT_TRUE(is_call_dummy_frame(0x1000, 0x7eff0));
  EXPECT_EQ(call_dummy_saved_register(0x1000, 0x7f000, 4), 0x54u);
  EXPECT_FALSE(is_call_dummy_frame(0x1002, 0x7eff0));

  pop_call_dummy_frame();
  EXPECT_EQ(fake.registers[4], 0x54u);
  EXPECT_EQ(fake.registers[PC_REGNUM], 0x2000u);
  auto out = capture([] { pop_call_dummy_frame(); });
  EXPECT_EQ(out.err, "Can't pop dummy frame!\n");

  // A record left by a call that returned is dropped by the next push.
  push_call_dummy_frame();
  stop_at(0x2000, 0x7f100, 0);
  push_call_dummy_frame();
  pop_call_dummy_frame();
  out = capture([] { pop_call_dummy_frame(); });
  EXPECT_EQ(out.err, "Can't pop dummy frame!\n");
}

TEST_F(FrameTest, ArgumentsGoToR4ToR7ThenTheStackAndOddSizedOnesToBoth)
{
  const uint8_t c = 'x';
  const uint8_t i1[] = {0, 0, 0, 1};
  const uint8_t s6[] = {1, 2, 3, 4, 5, 6};
  const uint8_t i2[] = {0, 0, 0, 2}, i3[] = {0, 0, 0, 3}, i4[] = {0, 0, 0, 4};
  const call_argument arguments[] = {{&c, 1}, {i1, 4}, {s6, 6}, {i2, 4}, {i3, 4}, {i4, 4}};
  for (target_address a = 0x7efe0; a < 0x7f000; a++)
    fake.memory[a] = 0xee;
  stop_at(0x1000, 0x7f000, 0);

  target_address sp = sh_place_call_arguments(6, arguments, 0x7f003, 1, 0x7e800);
  EXPECT_EQ(sp, 0x7f000u - 28);
  EXPECT_EQ(fake.registers[2], 0x7e800u);
  EXPECT_EQ(fake.registers[4], static_cast<uint32_t>('x'));
  EXPECT_EQ(fake.registers[5], 1u);
  EXPECT_EQ(fake.registers[6], 0x01020304u);
  EXPECT_EQ(fake.registers[7], 0x05060000u);
  std::vector<uint8_t> stack;
  for (target_address a = sp; a < sp + 20; a++)
    stack.push_back(fake.memory[a]);
  EXPECT_EQ(stack, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3,
                                         0, 0, 0, 4}));
}

TEST_F(FrameTest, ReturnValuesAreTheLastBytesOfR0OrR0AndR1)
{
  const uint8_t registers[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct {
    int length;
    std::vector<uint8_t> value;
  } cases[] = {
    {1, {4}},
    {2, {3, 4}},
    {4, {1, 2, 3, 4}},
    {6, {3, 4, 5, 6, 7, 8}},
    {8, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto &c : cases)
    {
      std::vector<uint8_t> value(c.length);
      sh_copy_return_value(c.length, registers, value.data());
      EXPECT_EQ(value, c.value) << c.length;
    }
  uint8_t big[16];
  auto out = capture([&] { sh_copy_return_value(9, registers, big); });
  EXPECT_EQ(out.err, "bad size for return value\n");
}

TEST_F(FrameTest, BreakpointsInMemorySaveTheShadowAndPutItBack)
{
  fake.poke(0x1000, {0x4f, 0x22});
  uint8_t shadow[2] = {};
  EXPECT_EQ(insert_breakpoint_in_memory(0x1000, shadow), 0);
  EXPECT_EQ(fake.memory[0x1000], 0xc3);
  EXPECT_EQ(fake.memory[0x1001], 0xc3);
  EXPECT_EQ(shadow[0], 0x4f);
  EXPECT_EQ(remove_breakpoint_from_memory(0x1000, shadow), 0);
  EXPECT_EQ(fake.memory[0x1000], 0x4f);
  EXPECT_EQ(insert_breakpoint_in_memory(0x5000, shadow), TARGET_EIO);
  // The default insert slot of a target is this routine.
  EXPECT_EQ(active_target.target_insert_breakpoint, insert_breakpoint_in_memory);
}

// Collects what the instruction printer prints.
int append_text (void *stream, const char *format, ...)
{
  char text[128];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  *static_cast<std::string *>(stream) += text;
  return length;
}

TEST_F(FrameTest, InstructionsPrintInTheTargetByteOrderAndAnUnreadableOneIsAMemoryError)
{
  for (int order : {4321, 1234})
    {
      target_byte_order = order;
      fake.memory.clear();
      fake.poke_words(0x1000, {PUSH_PR});
      std::string text;
      disassembly_context context{};
      context.print_function = append_text;
      context.stream = &text;
      context.read_memory = disassembler_read_memory;
      context.memory_error = disassembler_memory_error;
      context.print_address = disassembler_print_address;
      EXPECT_EQ(instruction_printer(0x1000, &context), 2) << order;
      EXPECT_EQ(text, "sts.l\tpr,@-r15") << order;
      auto out = capture([&] { instruction_printer(0x2000, &context); });
      EXPECT_EQ(out.err, "Cannot access memory at address 0x2000.\n") << order;
    }
}

}  // namespace

TEST_F(FrameTest, AFrameThatCalledWithoutSavingPrEndsTheChainInsteadOfRepeating)
{
  // Start-up code without a prologue called main: its pr went to main's call, so the pr
  // main saved is start's pc, not start's return address.
  define_function(0x1000, "start", {});
  define_function(0x1200, "main", {PUSH_PR, PUSH_R14, 0x7ff8, SET_FP});
  fake.poke_long(0x7f200 + 12, 0x1008);
  fake.poke_long(0x7f200 + 8, 0x7f300);
  // Where start's missing r14 save would be read (its frame address - 3): an address
  // above it, so only the lost pr can end the chain.
  fake.poke_long(0x7f2fc, 0x000007f4);
  stop_at(0x1210, 0x7f200, 0xdead);
  std::vector<std::pair<target_address, target_address>> chain;
  for (frame_record *frame = caller_frame(nullptr); frame; frame = caller_frame(frame))
    chain.push_back({frame->frame_address, frame->pc});
  // start sets no frame pointer: its frame is main's entry sp (above main's 16 bytes).
  EXPECT_EQ(chain, (std::vector<std::pair<target_address, target_address>>{
                     {0x7f200, 0x1210}, {0x7f210, 0x1008}}));
}

TEST_F(FrameTest, AFrameAtTheTopOfTheAddressSpaceGivesA32BitPreviousSp)
{
  define_function(0x1000, "f", {PUSH_PR, PUSH_R14, SET_FP});
  frame_record frame{};
  frame.frame_address = 0xfffffff8;
  frame.pc = 0x1006;
  target_address table[REGISTER_COUNT];
  sh_analyse_frame(&frame, table);
  EXPECT_EQ(table[SP_REGNUM], 0u);
  EXPECT_EQ(table[FP_REGNUM], 0xfffffff8u);
  EXPECT_EQ(table[PR_REGNUM], 0xfffffffcu);
}

TEST_F(FrameTest, PoppingAFrameThatSetItsFramePointerFirstRestoresTheEntrySp)
{
  // mov r15,r14 before add #-8,r15: r14 was saved at fp + 0, pr at fp + 4, and the
  // caller's sp is fp + 8.
  define_function(0x1000, "sum", {PUSH_PR, PUSH_R14, SET_FP, 0x7ff8});
  fake.poke_long(0x7f000 + 4, 0x1120);
  fake.poke_long(0x7f000 + 0, 0x7f100);
  stop_at(0x1010, 0x7f000, 0xdead);
  EXPECT_EQ(innermost_frame()->return_pc, 0x1120u);
  EXPECT_EQ(sh_caller_frame_address(innermost_frame()), 0x7f100u);
  sh_pop_innermost_frame();
  EXPECT_EQ(fake.registers[PC_REGNUM], 0x1120u);
  EXPECT_EQ(fake.registers[FP_REGNUM], 0x7f100u);
  EXPECT_EQ(fake.registers[SP_REGNUM], 0x7f008u);
}

// Stopped at every instruction of a function's prologue, body and epilogue, the analysis
// counts only what has run: the frame address stays the same throughout (for a function
// that never sets r14, and for one whose epilogue moves r14 before restoring sp, too),
// the saves are those already made and not yet popped, the caller's sp is the entry sp
// and the caller is found at each stop.
TEST_F(FrameTest, EveryPcOfAFunctionGivesTheSameFrameAndOnlyTheSavesMadeSoFar)
{
  constexpr uint16_t ROOM = 0x7ff8, RESTORE_SP = 0x6fe3, POP_R14 = 0x6ef6, POP_PR = 0x4f26,
                     RTS = 0x000b, ADD_BACK = 0x7f04, PUSH_ROOM = 0x7ffc, POP_R8 = 0x68f6;
  constexpr target_address ENTRY = 0x7f0f0, CALLER_FP = 0x7f100, RETURN = 0x1120;
  define_function(0x1100, "f", {PUSH_PR, PUSH_R14, SET_FP, ROOM});
  // g sets its frame pointer; h never does.
  fake.poke_words(0x1000, {PUSH_PR, PUSH_R14, SET_FP, ROOM, NOP, RESTORE_SP, POP_R14, POP_PR,
                           RTS, NOP});
  functions.push_back({0x1000, 0x1014, "g"});
  fake.poke_words(0x1040, {PUSH_R8, PUSH_ROOM, NOP, ADD_BACK, POP_R8, RTS, NOP});
  functions.push_back({0x1040, 0x104e, "h"});
  // k sets its frame pointer below its room and moves it back up before the restore.
  constexpr uint16_t FP_BACK = 0x7e08;
  fake.poke_words(0x1080, {PUSH_PR, PUSH_R14, ROOM, SET_FP, NOP, FP_BACK, RESTORE_SP, POP_R14,
                           POP_PR, RTS, NOP});
  functions.push_back({0x1080, 0x1096, "k"});
  fake.poke_long(ENTRY - 4, RETURN);       // g's pr save; h's r8 save
  fake.poke_long(ENTRY - 8, CALLER_FP);    // g's r14 save
  fake.poke_long(CALLER_FP, 0);            // f's saves: its caller is not the test's
  fake.poke_long(CALLER_FP + 4, 0x1008);
  using saves = std::vector<std::pair<int, target_address>>;
  struct {
    target_address pc, sp, fp;
    saves saved;
    target_address frame = ENTRY - 8;
  } cases[] = {
    {0x1000, ENTRY, CALLER_FP, {}},
    {0x1002, ENTRY - 4, CALLER_FP, {{PR_REGNUM, ENTRY - 4}}},
    {0x1004, ENTRY - 8, CALLER_FP, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}},
    {0x1006, ENTRY - 8, ENTRY - 8, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}},
    {0x1008, ENTRY - 16, ENTRY - 8, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}},
    {0x100a, ENTRY - 16, ENTRY - 8, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}},
    {0x100c, ENTRY - 8, ENTRY - 8, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}},
    {0x100e, ENTRY - 4, CALLER_FP, {{PR_REGNUM, ENTRY - 4}}},        // r14 popped
    {0x1010, ENTRY, CALLER_FP, {}},                                   // at the rts
    {0x1040, ENTRY, CALLER_FP, {}},
    {0x1042, ENTRY - 4, CALLER_FP, {{8, ENTRY - 4}}},
    {0x1044, ENTRY - 8, CALLER_FP, {{8, ENTRY - 4}}},
    {0x1046, ENTRY - 8, CALLER_FP, {{8, ENTRY - 4}}},                 // at the add back
    {0x1048, ENTRY - 4, CALLER_FP, {{8, ENTRY - 4}}},                 // at the pop
    {0x104a, ENTRY, CALLER_FP, {}},
    {0x1088, ENTRY - 16, ENTRY - 16, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}, ENTRY - 16},
    {0x108a, ENTRY - 16, ENTRY - 16, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}, ENTRY - 16},
    {0x108c, ENTRY - 16, ENTRY - 8, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}, ENTRY - 16},
    {0x108e, ENTRY - 8, ENTRY - 8, {{FP_REGNUM, ENTRY - 8}, {PR_REGNUM, ENTRY - 4}}, ENTRY - 16},
    {0x1090, ENTRY - 4, CALLER_FP, {{PR_REGNUM, ENTRY - 4}}, ENTRY - 16},
    {0x1092, ENTRY, CALLER_FP, {}, ENTRY - 16},
  };
  for (const auto &c : cases)
    {
      clear_pc_function_cache();
      fake.registers[SP_REGNUM] = static_cast<uint32_t>(c.sp);
      // pr is live until it is saved; a stale value shows a wrong read.
      bool pr_saved = false;
      for (const auto &s : c.saved)
        pr_saved |= s.first == PR_REGNUM;
      stop_at(c.pc, c.fp, pr_saved ? 0xdead : RETURN);
      frame_record *frame = innermost_frame();
      SCOPED_TRACE(testing::Message() << "pc 0x" << std::hex << c.pc);
      EXPECT_EQ(frame->frame_address, c.frame);
      target_address table[REGISTER_COUNT];
      sh_analyse_frame(frame, table);
      saves saved;
      for (int regno = 0; regno < REGISTER_COUNT; regno++)
        if (table[regno] && regno != SP_REGNUM)
          saved.push_back({regno, table[regno]});
      EXPECT_EQ(saved, c.saved);
      EXPECT_EQ(table[SP_REGNUM], ENTRY);
      EXPECT_EQ(frame->return_pc, RETURN);
      frame_record *caller = caller_frame(frame);
      ASSERT_NE(caller, nullptr);
      EXPECT_EQ(caller->frame_address, CALLER_FP);
      EXPECT_EQ(caller->pc, RETURN);
    }
}

// "return" from a function that sets no frame pointer, anywhere in it, puts back the sp
// it was entered with (not the frame pointer's neighbour), and its saves.
TEST_F(FrameTest, PoppingAFramelessFrameRestoresTheEntrySpAndItsSaves)
{
  define_function(0x1100, "f", {PUSH_PR, PUSH_R14, SET_FP});
  define_function(0x1040, "h", {PUSH_R8, 0x7ffc});
  fake.poke_long(0x7f0ec, 0x88);
  for (target_address pc : {0x1040u, 0x1044u})
    {
      SCOPED_TRACE(pc);
      fake.registers[SP_REGNUM] = pc == 0x1040 ? 0x7f0f0 : 0x7f0e8;
      fake.registers[8] = 0x1;
      stop_at(pc, 0x7f100, 0x1120);
      sh_pop_innermost_frame();
      EXPECT_EQ(fake.registers[PC_REGNUM], 0x1120u);
      EXPECT_EQ(fake.registers[SP_REGNUM], 0x7f0f0u);
      EXPECT_EQ(fake.registers[FP_REGNUM], 0x7f100u);
      EXPECT_EQ(fake.registers[8], pc == 0x1040 ? 0x1u : 0x88u);
    }
}
