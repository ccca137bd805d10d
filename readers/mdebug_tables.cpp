// readers/mdebug_tables.cpp: the swap operations over the toolkit's own layout of the ECOFF
// debugging tables, and the table reader that checks the layout before it fills an
// `mdebug_info`.
//
// The layout (all offsets from the start of the section; multi-byte fields in the file's
// header byte order):
//   header, 96 bytes: magic 0x7009 (16 bits), version stamp (16), ilineMax, then the pairs
//     (cbLine, cbLineOffset) (ipdMax, cbPdOffset) (isymMax, cbSymOffset)
//     (iauxMax, cbAuxOffset) (issMax, cbSsOffset) (issExtMax, cbSsExtOffset)
//     (ifdMax, cbFdOffset) (crfd, cbRfdOffset) (iextMax, cbExtOffset), 16 bytes reserved;
//   a local symbol, 12 bytes: iss, value, and a word of st (bits 0-5), sc (6-10) and
//     index (12-31);
//   an external symbol, 20 bytes: flags, ifd (signed), a local symbol;
//   a file descriptor, 72 bytes: adr, rss, issBase, cbSs, isymBase, csym, ilineBase,
//     cline, ioptBase, copt, ipdFirst and cpd (16 bits each), iauxBase, caux, rfdBase,
//     crfd, a word of lang (bits 0-4), fMerge (5), fReadin (6), fBigendian (7) and
//     glevel (8-9), cbLineOffset, cbLine;
//   a procedure descriptor, 56 bytes: adr, isym, iline, regmask, regoffset, iopt,
//     fregmask, fregoffset, frameoffset, framereg and pcreg (16 bits each), lnLow,
//     lnHigh, cbLineOffset, localoff;
//   a relative-file entry, 4 bytes: a file index;
//   an auxiliary entry, 4 bytes in the byte order of its file descriptor's fBigendian: a
//     type-information record (fBitfield bit 0, continued bit 1, bt bits 2-7, tq0..tq5 in
//     the nibbles from bit 8 up), a relative index (rfd bits 0-11, index bits 12-31) or a
//     plain value.
// Divisions: byte order; swap-in operations; the table reader; the record.
#include "readers/ecoff.h"

#include <cstring>

#include "zib/zib.h"

// ---- Byte order -------------------------------------------------------------------------------

static bool file_is_little (zib_file *file)
{
  return file && file->vector && file->vector->header_byte_order == zib_little_endian;
}

static uint32_t get32 (const uint8_t *p, bool little)
{
  if (little)
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

static uint16_t get16 (const uint8_t *p, bool little)
{
  return little ? uint16_t(p[0] | p[1] << 8) : uint16_t(p[1] | p[0] << 8);
}

static int32_t gets32 (const uint8_t *p, bool little) { return static_cast<int32_t>(get32(p, little)); }

// ---- Swap-in operations -----------------------------------------------------------------------

static void symr_from (const uint8_t *p, bool little, ecoff_symr *s)
{
  s->iss = gets32(p, little);
  s->value = gets32(p + 4, little);
  uint32_t word = get32(p + 8, little);
  s->st = word & 0x3f;
  s->sc = (word >> 6) & 0x1f;
  s->reserved = 0;
  s->index = word >> 12;
}

static void kit_swap_sym_in (zib_file *file, const void *external, ecoff_symr *internal)
{
  symr_from(static_cast<const uint8_t *>(external), file_is_little(file), internal);
}

static void kit_swap_ext_in (zib_file *file, const void *external, ecoff_extr *internal)
{
  auto *p = static_cast<const uint8_t *>(external);
  bool little = file_is_little(file);
  internal->flags = get32(p, little);
  internal->ifd = gets32(p + 4, little);
  symr_from(p + 8, little, &internal->asym);
}

static void kit_swap_fdr_in (zib_file *file, const void *external, ecoff_fdr *f)
{
  auto *p = static_cast<const uint8_t *>(external);
  bool little = file_is_little(file);
  std::memset(f, 0, sizeof *f);
  f->adr = get32(p, little);
  f->rss = gets32(p + 4, little);
  f->issBase = gets32(p + 8, little);
  f->cbSs = gets32(p + 12, little);
  f->isymBase = gets32(p + 16, little);
  f->csym = gets32(p + 20, little);
  f->ilineBase = gets32(p + 24, little);
  f->cline = gets32(p + 28, little);
  f->ioptBase = gets32(p + 32, little);
  f->copt = gets32(p + 36, little);
  f->ipdFirst = get16(p + 40, little);
  f->cpd = get16(p + 42, little);
  f->iauxBase = gets32(p + 44, little);
  f->caux = gets32(p + 48, little);
  f->rfdBase = gets32(p + 52, little);
  f->crfd = gets32(p + 56, little);
  uint32_t bits = get32(p + 60, little);
  f->lang = bits & 0x1f;
  f->fMerge = (bits >> 5) & 1;
  f->fReadin = (bits >> 6) & 1;
  f->fBigendian = (bits >> 7) & 1;
  f->glevel = (bits >> 8) & 3;
  f->cbLineOffset = get32(p + 64, little);
  f->cbLine = get32(p + 68, little);
}

static void kit_swap_pdr_in (zib_file *file, const void *external, ecoff_pdr *d)
{
  auto *p = static_cast<const uint8_t *>(external);
  bool little = file_is_little(file);
  std::memset(d, 0, sizeof *d);
  d->adr = get32(p, little);
  d->isym = gets32(p + 4, little);
  d->iline = gets32(p + 8, little);
  d->regmask = gets32(p + 12, little);
  d->regoffset = gets32(p + 16, little);
  d->iopt = gets32(p + 20, little);
  d->fregmask = gets32(p + 24, little);
  d->fregoffset = gets32(p + 28, little);
  d->frameoffset = gets32(p + 32, little);
  d->framereg = static_cast<int16_t>(get16(p + 36, little));
  d->pcreg = static_cast<int16_t>(get16(p + 38, little));
  d->lnLow = gets32(p + 40, little);
  d->lnHigh = gets32(p + 44, little);
  d->cbLineOffset = get32(p + 48, little);
  d->localoff = gets32(p + 52, little);
}

static void kit_swap_rfd_in (zib_file *file, const void *external, int32_t *internal)
{
  *internal = gets32(static_cast<const uint8_t *>(external), file_is_little(file));
}

static void kit_swap_tir_in (int big_endian, const void *external, ecoff_tir *t)
{
  uint32_t word = get32(static_cast<const uint8_t *>(external), !big_endian);
  t->fBitfield = word & 1;
  t->continued = (word >> 1) & 1;
  t->bt = (word >> 2) & 0x3f;
  t->tq0 = (word >> 8) & 0xf;
  t->tq1 = (word >> 12) & 0xf;
  t->tq2 = (word >> 16) & 0xf;
  t->tq3 = (word >> 20) & 0xf;
  t->tq4 = (word >> 24) & 0xf;
  t->tq5 = (word >> 28) & 0xf;
}

static void kit_swap_rndx_in (int big_endian, const void *external, ecoff_rndxr *r)
{
  uint32_t word = get32(static_cast<const uint8_t *>(external), !big_endian);
  r->rfd = word & 0xfff;
  r->index = word >> 12;
}

// ---- The table reader -------------------------------------------------------------------------

// True when "count" records of "size" bytes from "offset" lie inside "total" bytes (a
// negative count or offset never does; an empty table always does).
static bool area_fits (int32_t count, int32_t offset, size_t size, size_t total)
{
  if (count < 0 || offset < 0)
    return false;
  if (count == 0)
    return true;
  uint64_t end = uint64_t(uint32_t(offset)) + uint64_t(uint32_t(count)) * size;
  return end <= total;
}

bool mdebug_kit_parse (const uint8_t *bytes, size_t size, int big_endian, mdebug_info *info)
{
  bool little = !big_endian;
  if (size < MDEBUG_KIT_HEADER_SIZE || get16(bytes, little) != MDEBUG_KIT_MAGIC)
    return false;
  auto word = [&] (int at) { return gets32(bytes + at, little); };
  struct area { int32_t count, offset; size_t size; };
  const area areas[] = {
    { word(8), word(12), 1 },                 // line bytes
    { word(16), word(20), 56 },               // procedure descriptors
    { word(24), word(28), 12 },               // local symbols
    { word(32), word(36), 4 },                // auxiliary entries
    { word(40), word(44), 1 },                // local strings
    { word(48), word(52), 1 },                // external strings
    { word(56), word(60), 72 },               // file descriptors
    { word(64), word(68), 4 },                // relative-file entries
    { word(72), word(76), 20 },               // external symbols
  };
  for (const area &a : areas)
    if (!area_fits(a.count, a.offset, a.size, size))
      return false;
  mdebug_info out = {};
  out.symbolic_header.magic = MDEBUG_KIT_MAGIC;
  out.symbolic_header.ilineMax = word(4);
  out.symbolic_header.cbLine = areas[0].count;
  out.symbolic_header.ipdMax = areas[1].count;
  out.symbolic_header.isymMax = areas[2].count;
  out.symbolic_header.iauxMax = areas[3].count;
  out.symbolic_header.issMax = areas[4].count;
  out.symbolic_header.issExtMax = areas[5].count;
  out.symbolic_header.ifdMax = areas[6].count;
  out.symbolic_header.crfd = areas[7].count;
  out.symbolic_header.iextMax = areas[8].count;
  auto at = [&] (int i) { return bytes + areas[i].offset; };
  out.line = at(0);
  out.external_pdr = at(1);
  out.external_sym = at(2);
  out.external_aux = at(3);
  out.ss = reinterpret_cast<const char *>(at(4));
  out.ssext = reinterpret_cast<const char *>(at(5));
  out.external_fdr = at(6);
  out.external_rfd = at(7);
  out.external_ext = at(8);
  *info = out;
  return true;
}

static bool kit_read_debug_info (zib_file *file, zib_section *section, mdebug_info *info)
{
  if (!section)
    section = zib_find_section(file, ".mdebug");
  if (!section)
    {
      zib_record_error(zib_err_no_debug_section);
      return false;
    }
  zib_size size = section->size;
  long file_size = zib_file_size(file);
  if (file_size >= 0 && uint64_t(size) > uint64_t(file_size))
    {
      zib_record_error(zib_err_bad_value);
      return false;
    }
  auto *bytes = static_cast<uint8_t *>(zib_pool_alloc(file, size ? size : 1));
  if (!bytes)
    return false;
  if (size && !zib_read_section_bytes(file, section, bytes, 0, size))
    return false;
  if (!mdebug_kit_parse(bytes, size, !file_is_little(file), info))
    {
      zib_record_error(size >= MDEBUG_KIT_HEADER_SIZE ? zib_err_bad_value : zib_err_wrong_format);
      return false;
    }
  return true;
}

// ---- The record -------------------------------------------------------------------------------

const mdebug_swap_ops mdebug_kit_swap_ops = {
  .external_pdr_size = 56,
  .external_sym_size = 12,
  .external_fdr_size = 72,
  .external_rfd_size = 4,
  .external_ext_size = 20,
  .swap_fdr_in       = kit_swap_fdr_in,
  .swap_sym_in       = kit_swap_sym_in,
  .swap_ext_in       = kit_swap_ext_in,
  .swap_pdr_in       = kit_swap_pdr_in,
  .swap_rfd_in       = kit_swap_rfd_in,
  .swap_tir_in       = kit_swap_tir_in,
  .swap_rndx_in      = kit_swap_rndx_in,
  .read_debug_info   = kit_read_debug_info,
};
