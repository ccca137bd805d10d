// The table reader over the toolkit's ECOFF table layout: tables the builder makes read
// back in both byte orders, and every count and offset of the header that leaves the
// section makes the whole read fail before anything is filled.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/mdebug_builder.h"
#include "readers/ecoff.h"

namespace {

// Builds one small set of debug tables, which the tests write to bytes with fixkit_write_mdebug
// and hand to mdebug_kit_parse. A good read leaves counts in the symbolic header and pointers into
// the caller's byte buffer, so that buffer has to outlive the mdebug_info. The records behind
// those pointers stay raw until a swap operation decodes one. The later tests damage a header
// word, the size or the magic and expect the parse to return false.
fixkit_mdebug_tables two_files ()
{
  fixkit_mdebug_tables t;
  fixkit_mdebug_file a;
  a.name = "a.c";
  a.adr = 0x1000;
  // Indexes count within the file: the closing entry's 1 names the procedure at position 1, and
  // the first entry's 3 is one past the last of the three symbols.
  a.symbols = { { "a.c", 0, FIXKIT_stFile, FIXKIT_scText, 3 },
                { "f", 0x1000, FIXKIT_stProc, FIXKIT_scText, 0 },
                { "f", 8, FIXKIT_stEnd, FIXKIT_scText, 1 } };
  a.aux = { 3, fixkit_mdebug_tir(FIXKIT_btInt) };
  a.procedures.push_back({ .adr = 0x1000, .isym = 1, .lnLow = 4, .lnHigh = 6,
                           .lines = { fixkit_mdebug_line_short(0, 1), fixkit_mdebug_line_short(2, 1) } });
  fixkit_mdebug_file b;
  b.name = "b.c";
  b.rfd = { 1, 0 };
  b.symbols = { { "v", 0x2000, FIXKIT_stStatic, FIXKIT_scData, FIXKIT_INDEX_NIL } };
  t.files = { a, b };
  t.externals = { { "f", 0, 0x1000, FIXKIT_stProc, FIXKIT_scText, 1 } };
  return t;
}

TEST(MdebugTables, BuilderTablesReadBackInBothByteOrders)
{
  for (fixkit_endian e : { FIXKIT_BIG, FIXKIT_LITTLE })
    {
      fixkit_mdebug_layout layout;
      std::vector<uint8_t> bytes = fixkit_write_mdebug(two_files(), e, &layout);
      mdebug_info info = {};
      ASSERT_TRUE(mdebug_kit_parse(bytes.data(), bytes.size(), e == FIXKIT_BIG, &info));
      const ecoff_hdrr &h = info.symbolic_header;
      EXPECT_EQ(h.ifdMax, 2);
      // Counts are totals over both files: three symbols from a.c and one from b.c.
      EXPECT_EQ(h.isymMax, 4);
      EXPECT_EQ(h.iauxMax, 2);
      EXPECT_EQ(h.ipdMax, 1);
      // Counted in bytes, not in source lines: each of the two short entries takes one.
      EXPECT_EQ(h.cbLine, 2);
      EXPECT_EQ(h.iextMax, 1);
      EXPECT_EQ(h.crfd, 3);                         // the builder keeps entry 0 unused
      EXPECT_EQ(info.external_fdr, bytes.data() + layout.fdr);
      EXPECT_EQ(info.external_sym, bytes.data() + layout.sym);
      EXPECT_EQ(info.fdr, nullptr);

      // The kit's swap operations take the byte order from the file; a null file is
      // big-endian, so the little-endian records are checked through their raw words.
      ecoff_fdr f;
      if (e == FIXKIT_BIG)
        {
          // A file descriptor takes 72 bytes, so this one is b.c's. Its symbols start at 3, after
          // a.c's three, and its rfd entries at 1, after the unused one.
          mdebug_kit_swap_ops.swap_fdr_in(nullptr, info.external_fdr + 72, &f);
          EXPECT_EQ(f.csym, 1);
          EXPECT_EQ(f.isymBase, 3);
          EXPECT_EQ(f.rfdBase, 1);
          EXPECT_EQ(f.crfd, 2);
          // A name is found in two steps: issBase leads to the file's part of the string table and
          // rss to the name inside that part.
          EXPECT_EQ(std::string(info.ss + f.issBase + f.rss), "b.c");
          ecoff_symr s;
          mdebug_kit_swap_ops.swap_sym_in(nullptr, info.external_sym + 12, &s);
          EXPECT_EQ(s.st, FIXKIT_stProc);
          EXPECT_EQ(s.sc, FIXKIT_scText);
          EXPECT_EQ(s.value, 0x1000);
          ecoff_extr x;
          mdebug_kit_swap_ops.swap_ext_in(nullptr, info.external_ext, &x);
          EXPECT_EQ(x.ifd, 0);
          EXPECT_EQ(std::string(info.ssext + x.asym.iss), "f");
          ecoff_pdr p;
          mdebug_kit_swap_ops.swap_pdr_in(nullptr, info.external_pdr, &p);
          EXPECT_EQ(p.lnLow, 4);
          // two_files gives no frame register, so 15 is what the builder fills in.
          EXPECT_EQ(p.framereg, 15);
        }
      // Auxiliary entries keep their file's own order (big-endian here either way).
      ecoff_tir tir;
      // The second auxiliary word, four bytes in, holds the type; the first is the plain number 3.
      // The byte order is an argument here, so no file is needed.
      mdebug_kit_swap_ops.swap_tir_in(1, info.external_aux + 4, &tir);
      EXPECT_EQ(tir.bt, unsigned(FIXKIT_btInt));
      EXPECT_EQ(tir.tq0, 0u);
    }
}

TEST(MdebugTables, RecordsSwapAllTheirBitFields)
{
  uint8_t word[4];
  // The six qualifiers differ from each other and are not in numeric order, so two swapped slots
  // would change the result.
  uint32_t tir = fixkit_mdebug_tir(FIXKIT_btShort,
                                   { FIXKIT_tqPtr, FIXKIT_tqArray, FIXKIT_tqProc, FIXKIT_tqVol,
                                     FIXKIT_tqConst, FIXKIT_tqFar }, true, true);
  for (int big : { 0, 1 })
    {
      // Byte 0 takes the top eight bits for big-endian and the lowest eight for little-endian, so
      // both rounds must decode to the same fields.
      for (int i = 0; i < 4; i++)
        word[i] = uint8_t(tir >> (big ? 24 - 8 * i : 8 * i));
      ecoff_tir t;
      mdebug_kit_swap_ops.swap_tir_in(big, word, &t);
      EXPECT_EQ(t.fBitfield, 1u);
      EXPECT_EQ(t.continued, 1u);
      EXPECT_EQ(t.bt, unsigned(FIXKIT_btShort));
      EXPECT_EQ((std::vector<unsigned>{ t.tq0, t.tq1, t.tq2, t.tq3, t.tq4, t.tq5 }),
                (std::vector<unsigned>{ 1, 3, 2, 5, 6, 4 }));
      // 4095 is twelve one-bits and 0xabcde takes twenty bits, so together they span the word and
      // a wrong shift or mask shows in one of them.
      uint32_t rndx = fixkit_mdebug_rndx(4095, 0xabcde);
      for (int i = 0; i < 4; i++)
        word[i] = uint8_t(rndx >> (big ? 24 - 8 * i : 8 * i));
      ecoff_rndxr r;
      mdebug_kit_swap_ops.swap_rndx_in(big, word, &r);
      EXPECT_EQ(r.rfd, 4095u);
      EXPECT_EQ(r.index, 0xabcdeu);
    }
}

// Each header word of a count or an offset, damaged so that its table leaves the section.
TEST(MdebugTables, ATableOutsideTheSectionRefusesTheWholeRead)
{
  struct damage { const char *what; size_t offset; uint32_t value; };
  // Some values also wrap in 32 bits: 0x15555556 symbols of 12 bytes make 2^32 + 8, which would
  // look like 8 bytes, and file offset 0xfffffffc plus two descriptors of 72 bytes would come out
  // as 140. The bounds check has to survive both.
  const damage cases[] = {
    { "line bytes count", 8, 0x10000 },  { "line offset", 12, 0xfffffff0 },
    { "pdr count", 16, 0x7fffffff },     { "pdr offset", 20, 0x7ffffff0 },
    { "symbol count", 24, 0x15555556 },  { "symbol offset", 28, 0xffffffff },
    { "aux count", 32, 0x40000000 },     { "aux offset", 36, 0x80000000 },
    { "string bytes", 40, 0x100000 },    { "string offset", 44, 0x7fffffff },
    { "external strings", 48, 0xffffff }, { "external string offset", 52, 0x10000 },
    { "file count", 56, 0x38e38e4 },     { "file offset", 60, 0xfffffffc },
    { "rfd count", 64, 0x40000001 },     { "rfd offset", 68, 0x12345678 },
    { "external count", 72, 0xcccccce }, { "external offset", 76, 0x7fffffff },
  };
  std::vector<uint8_t> good = fixkit_write_mdebug(two_files(), FIXKIT_BIG);
  for (const damage &d : cases)
    {
      // A fresh copy for each case keeps one damaged word from hiding the effect of the next.
      std::vector<uint8_t> bytes = good;
      fixkit_put32(&bytes, d.offset, d.value, FIXKIT_BIG);
      mdebug_info info = {};
      EXPECT_FALSE(mdebug_kit_parse(bytes.data(), bytes.size(), 1, &info)) << d.what;
      EXPECT_EQ(info.external_fdr, nullptr) << d.what;
    }
  // A table that ends exactly at the section's end is whole.
  mdebug_info info = {};
  EXPECT_TRUE(mdebug_kit_parse(good.data(), good.size(), 1, &info));
  // One byte less and the table that ended at the section's end runs past it.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  EXPECT_FALSE(mdebug_kit_parse(cut.data(), cut.size(), 1, &info));
}

TEST(MdebugTables, WrongMagicOrByteOrderOrShortHeaderIsNoTable)
{
  std::vector<uint8_t> bytes = fixkit_write_mdebug(two_files(), FIXKIT_BIG);
  mdebug_info info = {};
  EXPECT_FALSE(mdebug_kit_parse(bytes.data(), bytes.size(), 0, &info));
  // The buffer itself is whole; the size passed is what has to stop the read, since 95 bytes do
  // not hold a full header.
  EXPECT_FALSE(mdebug_kit_parse(bytes.data(), 95, 1, &info));
  bytes[0] ^= 1;
  EXPECT_FALSE(mdebug_kit_parse(bytes.data(), bytes.size(), 1, &info));
}

}  // namespace
