// Cross-check of the instruction printer against the fixture assembler, whose table was
// written apart from the printer's: every form the assembler encodes must print, and the
// printed text must assemble back to the same word, in both byte orders.
#include "disasm/disasm.h"
#include "fixtures/fixture_kit.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

int append_output (void *stream, const char *format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(text, sizeof text, format, args);
  va_end(args);
  static_cast<std::string *>(stream)->append(text);
  return n;
}

// The printed text of "word" at FIXKIT_EXAMPLE_ADDRESS, with a literal pool after it.
std::string print_word (uint16_t word, fixkit_endian endian) {
  std::vector<uint8_t> image(32, 0);
  bool little = endian == FIXKIT_LITTLE;
  image[little ? 1 : 0] = uint8_t(word >> 8);
  image[little ? 0 : 1] = uint8_t(word);
  for (size_t i = 2; i < image.size(); i++)
    image[i] = uint8_t(0xa0 + i);
  std::string text;
  disassembly_context context = disasm_buffer_context(
      image.data(), uint32_t(image.size()), FIXKIT_EXAMPLE_ADDRESS, append_output, &text);
  if (little)
    sh_disassemble_little(FIXKIT_EXAMPLE_ADDRESS, &context);
  else
    sh_disassemble_big(FIXKIT_EXAMPLE_ADDRESS, &context);
  return text;
}

// The printer's text in the assembler's notation: the tab after the mnemonic becomes a
// blank and the literal comment ("\t! 0x...") goes.
std::string as_source (std::string text) {
  size_t comment = text.find("\t!");
  if (comment != std::string::npos)
    text.erase(comment);
  size_t tab = text.find('\t');
  if (tab != std::string::npos)
    text[tab] = ' ';
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

TEST(PrinterCrossCheck, EveryAssemblerFormPrintsAndAssemblesBack) {
  int forms = 0;
  for (const auto &form : fixkit_insn_forms()) {
    forms++;
    for (fixkit_endian endian : { FIXKIT_BIG, FIXKIT_LITTLE }) {
      std::string printed = print_word(form.example_word, endian);
      SCOPED_TRACE(std::string(form.example) + " printed as \"" + printed + "\"");
      ASSERT_NE(printed.rfind(".word", 0), 0u) << "the printer has no form for it";
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(fixkit_assemble_line(as_source(printed), FIXKIT_EXAMPLE_ADDRESS, endian,
                                       &bytes, &error))
          << error;
      ASSERT_GE(bytes.size(), 2u);
      uint16_t back = endian == FIXKIT_LITTLE ? uint16_t(bytes[1] << 8 | bytes[0])
                                              : uint16_t(bytes[0] << 8 | bytes[1]);
      EXPECT_EQ(back, form.example_word);
    }
  }
  EXPECT_GT(forms, 100);
}

// The printed text is the assembler's example itself, except where the printer's first
// matching entry spells the form its own way: "muls"/"mulu" for the ".w" names, the
// delayed branches as "bt.s"/"bf.s", and the single-precision moves as plain "fmov"
// (the "fmov.s" entries come after the "fmov" ones with the same encodings).
TEST(PrinterCrossCheck, CanonicalFormsPrintAsTheirExample) {
  std::vector<std::string> differing;
  for (const auto &form : fixkit_insn_forms()) {
    if (form.alias_of != nullptr)
      continue;
    std::string printed = as_source(print_word(form.example_word, FIXKIT_BIG));
    if (printed != form.example)
      differing.push_back(std::string(form.example) + " -> " + printed);
  }
  const std::vector<std::string> printer_spellings = {
    "muls.w r5,r3 -> muls r5,r3",
    "mulu.w r5,r3 -> mulu r5,r3",
    "bf/s 0x1010 -> bf.s 0x1010",
    "bt/s 0x1010 -> bt.s 0x1010",
    "fmov.s @r5,fr3 -> fmov @r5,fr3",
    "fmov.s fr5,@r3 -> fmov fr5,@r3",
    "fmov.s @r5+,fr3 -> fmov @r5+,fr3",
    "fmov.s fr5,@-r3 -> fmov fr5,@-r3",
    "fmov.s @(r0,r5),fr3 -> fmov @(r0,r5),fr3",
    "fmov.s fr5,@(r0,r3) -> fmov fr5,@(r0,r3)",
  };
  EXPECT_EQ(differing, printer_spellings);
}

// The other way round, over every word: whatever the printer prints and the assembler
// accepts assembles back to the same word.  The exceptions are the printer's rules: the
// bank-register forms do not check bit 3 of their field, which the assembler always sets;
// and the assembler (SH-1 to SH-3E) rejects the SH-4 forms.
TEST(PrinterCrossCheck, EveryPrintedWordAssemblesBackToItself) {
  const std::set<std::string> sh4_only = { "fcnvds", "fcnvsd", "fipr", "frchg", "fschg",
                                           "ftrv", "movca.l", "ocbi", "ocbp", "ocbwb" };
  int accepted = 0;
  int failures = 0;
  for (uint32_t word = 0; word < 65536; word++) {
    std::string text = as_source(print_word(uint16_t(word), FIXKIT_BIG));
    if (text.rfind(".word", 0) == 0)
      continue;
    std::string mnemonic = text.substr(0, text.find(' '));
    bool sh4 = sh4_only.count(mnemonic) || text.find("dbr") != std::string::npos ||
               text.find("sgr") != std::string::npos;
    std::vector<uint8_t> bytes;
    std::string error;
    bool assembled = fixkit_assemble_line(text, FIXKIT_EXAMPLE_ADDRESS, FIXKIT_BIG, &bytes,
                                          &error);
    if (assembled != !sh4) {
      if (failures++ < 10)
        ADD_FAILURE() << text << (assembled ? ": an SH-4 form assembled" : ": " + error);
      continue;
    }
    if (!assembled)
      continue;
    accepted++;
    uint32_t back = uint32_t(bytes[0]) << 8 | bytes[1];
    uint32_t expected = word;
    if (text.find("_bank") != std::string::npos)
      expected |= 0x0080;
    if (back != expected && failures++ < 10)
      ADD_FAILURE() << std::hex << word << " printed as \"" << text << "\" assembles to " << back;
  }
  EXPECT_EQ(failures, 0);
  EXPECT_GT(accepted, 50000);
}

}  // namespace
