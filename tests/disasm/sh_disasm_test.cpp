// Tests of the SH instruction printer: the documented examples, every operand kind, the
// literal peek after PC-relative loads, the default buffer callbacks, and the first-match
// index against the table walk over every 16-bit word.
#include "disasm/disasm.h"
#include "disasm/disasm_test_hooks.h"
#include "support/catalog.h"
#include "support/catalog_writer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Output routine that appends to a std::string.
int append_output (void *stream, const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::string *>(stream)->append(text);
  return n;
}

enum byte_order { BIG, LITTLE };

struct printed {
  int result;
  std::string text;
};

// Prints the instruction at "address" of a buffer of "bytes" starting at "base".
printed print_at (uint32_t base, const std::vector<uint8_t> &bytes, uint32_t address,
                  byte_order order) {
  printed out{0, ""};
  disassembly_context context = disasm_buffer_context(
      bytes.data(), static_cast<uint32_t>(bytes.size()), base, append_output, &out.text);
  out.result = order == BIG ? sh_disassemble_big(address, &context)
                            : sh_disassemble_little(address, &context);
  return out;
}

// Swaps each pair of bytes: the little-endian image of a big-endian instruction stream.
std::vector<uint8_t> swap_pairs (std::vector<uint8_t> bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    std::swap(bytes[i], bytes[i + 1]);
  return bytes;
}

struct print_case {
  const char *what;
  uint32_t address;                // also the buffer's start
  std::vector<uint8_t> bytes;      // in the byte order of "order"
  byte_order order;
  int result;
  const char *text;
};

// The documented examples, one line each.
const print_case documented_cases[] = {
  { "mov #5",          0x0,    { 0xe0, 0x05 }, BIG,    2, "mov\t#5,r0" },
  { "mov #-1",         0x0,    { 0xe0, 0xff }, BIG,    2, "mov\t#-1,r0" },
  { "mov #5 le",       0x0,    { 0x05, 0xe0 }, LITTLE, 2, "mov\t#5,r0" },
  { "nop",             0x0,    { 0x00, 0x09 }, BIG,    2, "nop\t" },
  { "rts",             0x0,    { 0x00, 0x0b }, BIG,    2, "rts\t" },
  { "rts le",          0x0,    { 0x0b, 0x00 }, LITTLE, 2, "rts\t" },
  { "stc ssr before bank", 0x0, { 0x00, 0x32 }, BIG,   2, "stc\tssr,r0" },
  { "stc bank",        0x0,    { 0x00, 0xb2 }, BIG,    2, "stc\tr3_bank,r0" },
  { "bt.s not bt/s",   0x1000, { 0x8d, 0xfe }, BIG,    2, "bt.s\t0x1000" },
  { "fmov single first", 0x0,  { 0xf1, 0x3c }, BIG,    2, "fmov\tfr3,fr1" },
  { ".word",           0x0,    { 0xff, 0xff }, BIG,    2, ".word 0xffff" },
  { ".word le",        0x0,    { 0xff, 0xff }, LITTLE, 2, ".word 0xffff" },
  // mov.l at 0x1002 with displacement 1 loads from 0x1000 + 4 + 4.
  { "mov.l literal",   0x1002, { 0xd1, 0x01, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78 }, BIG, 2,
    "mov.l\t0x1008,r1\t! 0x12345678" },
  { "mov.l literal le", 0x1002, { 0x01, 0xd1, 0, 0, 0, 0, 0x78, 0x56, 0x34, 0x12 }, LITTLE, 2,
    "mov.l\t0x1008,r1\t! 0x12345678" },
  { "mova no literal", 0x1002, { 0xc7, 0x01, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78 }, BIG, 2,
    "mova\t0x1008,r0" },
};

TEST(ShPrinter, PrintsTheDocumentedExamples) {
  for (const auto &c : documented_cases) {
    printed p = print_at(c.address, c.bytes, c.address, c.order);
    EXPECT_EQ(p.result, c.result) << c.what;
    EXPECT_EQ(p.text, c.text) << c.what;
  }
}

TEST(ShPrinter, ReportsAnInstructionOutsideTheBuffer) {
  std::vector<uint8_t> four = { 0x00, 0x09, 0x00, 0x09 };
  printed p = print_at(0x100, four, 0x103, BIG);
  EXPECT_EQ(p.result, -1);
  EXPECT_EQ(p.text, "Address 0x103 is out of bounds.\n");
  // Below the buffer, and at its very end.
  EXPECT_EQ(print_at(0x100, four, 0xfe, BIG).text, "Address 0xfe is out of bounds.\n");
  EXPECT_EQ(print_at(0x100, four, 0x104, LITTLE).result, -1);
  // The last whole word is still readable.
  EXPECT_EQ(print_at(0x100, four, 0x102, BIG).text, "nop\t");
}

// One instruction per operand kind (and per field kind that gives a value), big-endian,
// each at address 0x2000 with no literal pool behind it.
struct kind_case {
  const char *kind;
  uint16_t insn;
  const char *text;
};

const kind_case operand_kind_cases[] = {
  { "1 branch 12 back",  0xafff, "bra\t0x2002" },          // disp -1: 0x2000 - 2 + 4
  { "1 branch 12 fwd",   0xb7ff, "bsr\t0x3002" },          // disp 0x7ff
  { "1 branch 12 min",   0xa800, "bra\t0x1004" },          // disp -0x800
  { "2 branch 8",        0x897f, "bt\t0x2102" },
  { "2 branch 8 back",   0x8b80, "bf\t0x1f04" },
  { "2 bf.s",            0x8f00, "bf.s\t0x2004" },
  { "4 @-rn",            0x2a46, "mov.l\tr4,@-r10" },
  { "4 stc.l",           0x4c13, "stc.l\tgbr,@-r12" },
  { "5 gbr byte",        0xc4ff, "mov.b\t@(255,gbr),r0" },
  { "5 gbr word",        0xc5ff, "mov.w\t@(510,gbr),r0" },
  { "5 gbr long",        0xc6ff, "mov.l\t@(1020,gbr),r0" },
  { "5 gbr store long",  0xc201, "mov.l\tr0,@(4,gbr)" },
  { "7 disp rm byte",    0x845f, "mov.b\t@(15,r5),r0" },
  { "7 disp rm word",    0x815f, "mov.w\tr0,@(30,r5)" },
  { "7 disp rm long",    0x5123, "mov.l\t@(12,r2),r1" },
  { "8 disp rn long",    0x1123, "mov.l\tr2,@(12,r1)" },
  { "9 gbr",             0x401e, "ldc\tr0,gbr" },
  { "10 imm signed",     0xc980, "and\t#-128,r0" },
  { "10 imm positive",   0xc37f, "trapa\t#127" },
  { "11 @rm+",           0x6126, "mov.l\t@r2+,r1" },
  { "12 @rn+",           0x4f26, "lds.l\t@r15+,pr" },
  { "11 12 mac",         0x012f, "mac.l\t@r2+,@r1+" },
  { "13 @rm",            0x6122, "mov.l\t@r2,r1" },
  { "14 @rn",            0x412b, "jmp\t@r1" },
  { "15 @(r0,rm)",       0x012e, "mov.l\t@(r0,r2),r1" },
  { "16 @(r0,rn)",       0x0126, "mov.l\tr2,@(r0,r1)" },
  { "17 mach",           0x010a, "sts\tmach,r1" },
  { "18 macl",           0x411a, "lds\tr1,macl" },
  { "19 pr",             0x4f22, "sts.l\tpr,@-r15" },
  { "21 @(r0,gbr)",      0xcd0f, "and.b\t#15,@(r0,gbr)" },
  { "22 23 rm rn",       0x6ef3, "mov\tr15,r14" },
  { "24 bank ldc",       0x43fe, "ldc\tr3,r7_bank" },
  { "24 bank unchecked", 0x4387, "ldc.l\t@r3+,r0_bank" },
  { "25 sr",             0x0002, "stc\tsr,r0" },
  { "26 vbr",            0x4127, "ldc.l\t@r1+,vbr" },
  { "27 ssr",            0x413e, "ldc\tr1,ssr" },
  { "28 spc",            0x0142, "stc\tspc,r1" },
  { "29 sgr",            0x4163, "stc.l\tsgr,@-r1" },
  { "30 dbr",            0x417e, "ldc\tr1,dbr" },
  { "31 32 fr",          0xf120, "fadd\tfr2,fr1" },
  { "41 fr either",      0xf76d, "fsqrt\tfr7" },
  { "33 dr with fpul",   0xf2bd, "fcnvds\tdr2,fpul" },
  { "fmov single first", 0xf368, "fmov\t@r6,fr3" },  // the xd/dr forms are never printed
  { "39 40 fipr",        0xf6ed, "fipr\tfv8,fv4" },   // n = 1, m = 2
  { "42 xmtrx",          0xfcfd, "ftrv\txmtrx,fv12" },
  { "43 fr0",            0xf12e, "fmac\tfr0,fr2,fr1" },
  { "44 fpul src",       0xf42d, "float\tfpul,fr4" },
  { "45 fpul dst",       0x425a, "lds\tr2,fpul" },
  { "46 fpscr src",      0x4262, "sts.l\tfpscr,@-r2" },
  { "47 fpscr dst",      0x4266, "lds.l\t@r2+,fpscr" },
  { "no operands",       0xfbfd, "frchg\t" },
  { "dt",                0x4110, "dt\tr1" },
  { "mul.l first copy",  0x0127, "mul.l\tr2,r1" },
};

TEST(ShPrinter, PrintsEveryOperandKindInBothByteOrders) {
  for (const auto &c : operand_kind_cases) {
    std::vector<uint8_t> big = { static_cast<uint8_t>(c.insn >> 8),
                                 static_cast<uint8_t>(c.insn & 0xff) };
    printed p = print_at(0x2000, big, 0x2000, BIG);
    EXPECT_EQ(p.result, 2) << c.kind;
    EXPECT_EQ(p.text, c.text) << c.kind;
    printed q = print_at(0x2000, swap_pairs(big), 0x2000, LITTLE);
    EXPECT_EQ(q.text, c.text) << c.kind << " (little-endian)";
  }
}

// The kinds no reachable entry prints (every form using them has an earlier twin), printed
// one operand at a time through the test hook.
TEST(ShPrinter, PrintsTheKindsOnlyHiddenFormsUse) {
  struct operand_case {
    sh_operand_kind kind;
    int n, m;
    const char *text;
  } cases[] = {
    { OP_DR_M, 0, 6, "dr6" },
    { OP_XD_DR_N, 2, 0, "dr2" },
    { OP_XD_DR_N, 3, 0, "xd2" },
    { OP_XD_DR_N, 15, 0, "xd14" },
    { OP_XD_DR_M, 0, 0, "dr0" },
    { OP_XD_DR_M, 0, 9, "xd8" },
    { OP_DEC_M, 0, 5, "@-r5" },
  };
  for (const auto &c : cases) {
    std::string out;
    disassembly_context context = disasm_buffer_context(nullptr, 0, 0, append_output, &out);
    sh_disasm_print_operand_for_test(c.kind, c.n, c.m, &context);
    EXPECT_EQ(out, c.text) << int(c.kind);
  }
}

// PC-relative loads: the data address by operand size and alignment, the literal of 2 or 4
// bytes in the instruction's byte order, and silence when the literal cannot be read.
TEST(ShPrinter, PeeksAtTheLiteralOfPcRelativeLoads) {
  struct peek_case {
    const char *what;
    uint32_t address;
    uint16_t insn;
    size_t pool_length;  // bytes of pool after the instruction, filled 0x81 0x82 ...
    const char *big;
    const char *little;
  } cases[] = {
    // mov.w: the address aligned down to 2, plus 4, plus disp * 2.
    { "mov.w aligned", 0x3000, 0x9201, 8, "mov.w\t0x3006,r2\t! 0x8586",
      "mov.w\t0x3006,r2\t! 0x8685" },
    { "mov.w odd pool", 0x3002, 0x9200, 8, "mov.w\t0x3006,r2\t! 0x8384",
      "mov.w\t0x3006,r2\t! 0x8483" },
    // mov.l: aligned down to 4, so 0x3002 and 0x3000 load from the same place.
    { "mov.l at 0x3000", 0x3000, 0xd300, 8, "mov.l\t0x3004,r3\t! 0x83848586",
      "mov.l\t0x3004,r3\t! 0x86858483" },
    { "mov.l at 0x3002", 0x3002, 0xd300, 8, "mov.l\t0x3004,r3\t! 0x81828384",
      "mov.l\t0x3004,r3\t! 0x84838281" },
    // The literal lies outside the buffer: no comment, still 2 bytes.
    { "mov.l unreadable", 0x3000, 0xd3ff, 8, "mov.l\t0x3400,r3", "mov.l\t0x3400,r3" },
    { "mov.l half readable", 0x3000, 0xd301, 8, "mov.l\t0x3008,r3", "mov.l\t0x3008,r3" },
    { "mova", 0x3000, 0xc700, 8, "mova\t0x3004,r0", "mova\t0x3004,r0" },
  };
  for (const auto &c : cases) {
    std::vector<uint8_t> big = { static_cast<uint8_t>(c.insn >> 8),
                                 static_cast<uint8_t>(c.insn & 0xff) };
    for (size_t i = 0; i < c.pool_length; i++)
      big.push_back(static_cast<uint8_t>(0x81 + i));
    printed p = print_at(c.address, big, c.address, BIG);
    EXPECT_EQ(p.result, 2) << c.what;
    EXPECT_EQ(p.text, c.big) << c.what;
    std::vector<uint8_t> little = big;
    std::swap(little[0], little[1]);
    printed q = print_at(c.address, little, c.address, LITTLE);
    EXPECT_EQ(q.result, 2) << c.what;
    EXPECT_EQ(q.text, c.little) << c.what << " (little-endian)";
  }
}

// The messages of the default callbacks come from the catalog domain "tessera" when one is
// installed for the user's language.  Run in a child process: the printer keeps the
// translations it found, and the other tests expect the English.
// Installs a German "tessera" catalog, prints an address outside the buffer with
// LANGUAGE=de, and ends the process with 0 when the message came out translated.
[[noreturn]] void print_out_of_bounds_in_german () {
  char pattern[] = "/tmp/disasm_catalog_XXXXXX";
  std::filesystem::path root = mkdtemp(pattern);
  std::filesystem::create_directories(root / "de" / "LC_MESSAGES");
  std::vector<unsigned char> mo = write_catalog(
      { { "Address 0x%x is out of bounds.\n", "Adresse 0x%x liegt ausserhalb.\n" } });
  FILE *f = fopen((root / "de" / "LC_MESSAGES" / "tessera.mo").c_str(), "wb");
  fwrite(mo.data(), 1, mo.size(), f);
  fclose(f);
  catalog_set_directories_for_test(root.c_str(), root.c_str());
  for (const char *v : { "LC_ALL", "LC_MESSAGES", "LANG" })
    unsetenv(v);
  setenv("LANGUAGE", "de", 1);
  std::vector<uint8_t> two = { 0x00, 0x09 };
  std::string text = print_at(0x100, two, 0x200, BIG).text;
  std::filesystem::remove_all(root);
  fputs(text.c_str(), stderr);
  exit(text == "Adresse 0x200 liegt ausserhalb.\n" ? 0 : 1);
}

TEST(ShPrinterDeathTest, TranslatesTheOutOfBoundsMessage) {
  EXPECT_EXIT(print_out_of_bounds_in_german(), testing::ExitedWithCode(0),
              "Adresse 0x200 liegt ausserhalb");
}

// A read_memory that fails with a status of its own, to reach the unknown-error message.
int fail_with_status_7 (uint32_t, uint8_t *, uint32_t, disassembly_context *) { return 7; }

TEST(ShPrinter, ReportsOtherReadErrorsByStatus) {
  std::string out;
  uint8_t nothing[2] = { 0, 9 };
  disassembly_context context = disasm_buffer_context(nothing, 2, 0, append_output, &out);
  context.read_memory = fail_with_status_7;
  EXPECT_EQ(sh_disassemble_big(0, &context), -1);
  EXPECT_EQ(out, "Unknown error 7\n");
}

TEST(ShPrinter, EntryPointsSetAndClearTheLittleEndianFlag) {
  std::string out;
  uint8_t nop[2] = { 0x00, 0x09 };
  disassembly_context context = disasm_buffer_context(nop, 2, 0, append_output, &out);
  context.flags = 0x1;
  sh_disassemble_little(0, &context);
  EXPECT_EQ(context.flags, 0x3u);
  EXPECT_EQ(out, ".word 0x0900");
  out.clear();
  sh_disassemble_big(0, &context);
  EXPECT_EQ(context.flags, 0x1u);
  EXPECT_EQ(out, "nop\t");
}

TEST(ShPrinter, BufferReaderRejectsRangesThatWrapOrOverhang) {
  uint8_t data[4] = { 1, 2, 3, 4 };
  std::string out;
  disassembly_context context = disasm_buffer_context(data, 4, 0xfffffffc, append_output, &out);
  uint8_t got[4] = {};
  EXPECT_EQ(disasm_read_buffer(0xfffffffc, got, 4, &context), 0);
  EXPECT_EQ(got[3], 4);
  EXPECT_EQ(disasm_read_buffer(0xfffffffe, got, 4, &context), DISASM_STATUS_OUT_OF_BOUNDS);
  EXPECT_EQ(disasm_read_buffer(0x0, got, 2, &context), DISASM_STATUS_OUT_OF_BOUNDS);
  EXPECT_EQ(disasm_read_buffer(0xfffffffb, got, 1, &context), DISASM_STATUS_OUT_OF_BOUNDS);
  EXPECT_EQ(disasm_any_address_has_symbol(0x1234, &context), 1);
  disasm_print_address_hex(0xabc, &context);
  EXPECT_EQ(out, "0xabc");
}

// The first-match index must give exactly the table walk's answer for every word in both
// byte orders, literal peeks included (each word is followed by a small pool).
TEST(ShPrinter, IndexAgreesWithTheTableWalkOnEveryWord) {
  int mismatches = 0;
  int words = 0;
  for (int order = BIG; order <= LITTLE; order++) {
    for (uint32_t insn = 0; insn < 65536; insn++) {
      std::vector<uint8_t> bytes = { static_cast<uint8_t>(insn >> 8),
                                     static_cast<uint8_t>(insn & 0xff), 0x11, 0x22, 0x33,
                                     0x44, 0x55, 0x66 };
      if (order == LITTLE)
        bytes = swap_pairs(bytes);
      // An odd multiple of 2 so that 4-byte alignment matters.
      sh_disasm_walk_table_for_test(true);
      printed walked = print_at(0x4002, bytes, 0x4002, byte_order(order));
      sh_disasm_walk_table_for_test(false);
      printed indexed = print_at(0x4002, bytes, 0x4002, byte_order(order));
      words++;
      if (walked.result != 2 || indexed.result != 2 || walked.text != indexed.text) {
        if (mismatches++ < 10)
          ADD_FAILURE() << "word 0x" << std::hex << insn << ": walk \"" << walked.text
                        << "\" index \"" << indexed.text << "\"";
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(words, 2 * 65536);
}

// The printed text and result of every 16-bit word in both byte orders, hashed (64-bit
// FNV-1a, each text ended by its result): "callbacks" chooses the context's own buffer
// reader and hex address printer, or stand-ins outside the printer that do the same, so
// the printer cannot tell them for its defaults.
enum callback_choice { DEFAULT_CALLBACKS, OUTSIDE_CALLBACKS };

int read_like_the_buffer (uint32_t address, uint8_t *destination, uint32_t length,
                          disassembly_context *context) {
  return disasm_read_buffer(address, destination, length, context);
}

void print_hex_like_the_default (uint32_t address, disassembly_context *context) {
  context->print_function(context->stream, "0x%x", address);
}

uint64_t digest_of_every_word (callback_choice callbacks) {
  uint64_t hash = 0xcbf29ce484222325u;
  auto mix = [&hash] (const std::string &text) {
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 0x100000001b3u;
    }
  };
  for (int order = BIG; order <= LITTLE; order++) {
    for (uint32_t insn = 0; insn < 65536; insn++) {
      uint8_t bytes[8] = { static_cast<uint8_t>(insn >> 8), static_cast<uint8_t>(insn), 0x91,
                           0xa2, 0xb3, 0xc4, 0xd5, 0xe6 };
      if (order == LITTLE)
        std::swap(bytes[0], bytes[1]);
      std::string text;
      disassembly_context context =
          disasm_buffer_context(bytes, sizeof bytes, 0x7ffffffe, append_output, &text);
      if (callbacks == OUTSIDE_CALLBACKS) {
        context.read_memory = read_like_the_buffer;
        context.print_address = print_hex_like_the_default;
      }
      int result = order == BIG ? sh_disassemble_big(0x7ffffffe, &context)
                                : sh_disassemble_little(0x7ffffffe, &context);
      mix(text + "|" + std::to_string(result) + "\n");
    }
  }
  return hash;
}

// The text of every word is what the printer has always printed: the figure was taken
// from the printer that made one printf-style call per piece of text.  The base address
// lies 2 below a multiple of 4 and high enough that a branch or pool address carries into
// the top bit.
TEST(ShPrinter, EveryWordPrintsTheTextItAlwaysHas) {
  for (callback_choice callbacks : { DEFAULT_CALLBACKS, OUTSIDE_CALLBACKS })
    EXPECT_EQ(digest_of_every_word(callbacks), 0x9b1ce3bfa861797fu) << int(callbacks);
}

// A stream that records its calls, with callbacks of a caller's own that write into it
// directly: their marks show where they ran among the printer's text.
struct recording_stream {
  std::string text;
  int calls = 0;
  bool throw_on_literal = false;   // the read of the literal unwinds
};

int record_output (void *stream, const char *format, ...) {
  auto *out = static_cast<recording_stream *>(stream);
  out->calls++;
  char text[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out->text += text;
  return n;
}

int read_and_mark (uint32_t address, uint8_t *destination, uint32_t length,
                   disassembly_context *context) {
  auto *out = static_cast<recording_stream *>(context->stream);
  if (out->throw_on_literal && length == 4)
    throw std::runtime_error("unreadable");
  out->text += "[read " + std::to_string(length) + "]";
  return disasm_read_buffer(address, destination, length, context);
}

void print_symbolic_address (uint32_t address, disassembly_context *context) {
  context->print_function(context->stream, "<%#x>", address);
}

// The text goes to the stream in one call, and before each callback of the caller's that
// can print or unwind, so that it comes out in the order of its pieces and none of it is
// lost when a read fails by unwinding.
TEST(ShPrinter, TextGoesOutOnceAndAheadOfTheCallersCallbacks) {
  struct order_case {
    const char *what;
    uint16_t insn;              // at 0x1002, big-endian, a pool of 0x12345678 at 0x1008
    bool outside_callbacks;
    bool throw_on_literal;
    const char *text;
    int calls;
  } cases[] = {
    { "plain, defaults", 0x5123, false, false, "mov.l\t@(12,r2),r1", 1 },
    { "plain, outside", 0x5123, true, false, "[read 2]mov.l\t@(12,r2),r1", 1 },
    { "literal, defaults", 0xd101, false, false, "mov.l\t0x1008,r1\t! 0x12345678", 1 },
    { "literal, outside", 0xd101, true, false,
      "[read 2]mov.l\t<0x1008>,r1[read 4]\t! 0x12345678", 4 },
    { "branch, outside", 0xa001, true, false, "[read 2]bra\t<0x1008>", 2 },
    { "literal read unwinds", 0xd101, true, true, "[read 2]mov.l\t<0x1008>,r1", 3 },
    { ".word, outside", 0xffff, true, false, "[read 2].word 0xffff", 1 },
  };
  for (const auto &c : cases) {
    uint8_t bytes[10] = { static_cast<uint8_t>(c.insn >> 8), static_cast<uint8_t>(c.insn),
                          0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78 };
    recording_stream out;
    out.throw_on_literal = c.throw_on_literal;
    disassembly_context context =
        disasm_buffer_context(bytes, sizeof bytes, 0x1002, record_output, &out);
    if (c.outside_callbacks) {
      context.read_memory = read_and_mark;
      context.print_address = print_symbolic_address;
    }
    if (c.throw_on_literal)
      EXPECT_THROW(sh_disassemble_big(0x1002, &context), std::runtime_error) << c.what;
    else
      EXPECT_EQ(sh_disassemble_big(0x1002, &context), 2) << c.what;
    EXPECT_EQ(out.text, c.text) << c.what;
    EXPECT_EQ(out.calls, c.calls) << c.what;
  }
}

// Every entry is reachable unless an earlier entry has the very same encoding: a
// transcription slip that hides a form behind another shows up here.  The hidden ones are
// bt/s, bf/s, the second mul.l, the six double-precision arithmetic forms, and the seven xd
// forms of fmov and all twelve of fmov.d and fmov.s.
TEST(ShPrinter, OnlyFormsWithAnEarlierTwinAreNeverPrinted) {
  std::vector<bool> reached(SH_OPCODE_COUNT, false);
  for (uint32_t insn = 0; insn < 65536; insn++) {
    size_t index = sh_disasm_find_entry_for_test(insn);
    if (index < SH_OPCODE_COUNT)
      reached[index] = true;
  }
  std::vector<std::string> hidden;
  for (size_t i = 0; i < SH_OPCODE_COUNT; i++)
    if (!reached[i])
      hidden.push_back(sh_opcode_table[i].mnemonic);
  std::vector<std::string> expected = { "bt/s", "bf/s", "mul.l", "fadd", "fcmp/eq", "fcmp/gt",
                                        "fdiv" };
  for (int i = 0; i < 7; i++)
    expected.push_back("fmov");
  for (int i = 0; i < 6; i++)
    expected.push_back("fmov.d");
  for (int i = 0; i < 6; i++)
    expected.push_back("fmov.s");
  expected.push_back("fmul");
  expected.push_back("fsub");
  EXPECT_EQ(hidden, expected);
  EXPECT_EQ(sh_opcode_table[SH_OPCODE_COUNT].mnemonic, nullptr);
}

}  // namespace
