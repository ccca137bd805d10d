// tests/zib/cofflink_test.cpp: the COFF linker (symbols file by file, globals last, tag
// merging, renumbered references), stabs merging, SH relaxation and the SH link
// relocation, through zibtool link and the library's own view of the output.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixture_kit.h"
#include "zib/test_util.h"
#include "zib/zib.h"

namespace {

tool_result link (const std::string &out, const std::string &format,
                  const std::vector<std::string> &inputs, std::vector<std::string> options = {})
{
  std::vector<std::string> args { "link", "-o", out, "-b", format };
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), inputs.begin(), inputs.end());
  return run_zibtool(args);
}

std::vector<std::string> three_parts (const std::string &e)
{
  return { fixture("link_runtime-" + e + ".o"), fixture("link_main-" + e + ".o"),
           fixture("link_helpers-" + e + ".o") };
}

// One raw symbol entry of a linked COFF file, as the library decodes it.
struct raw_symbol {
  std::string name;
  zib_coff_syment entry;
  std::vector<zib_coff_auxent> aux;
};

struct coff_view {
  zib_file *file = nullptr;
  std::vector<raw_symbol> symbols;       // indexed by raw index (auxiliary slots empty)
  explicit coff_view (const std::string &path)
  {
    file = zib_open_read(path.c_str(), nullptr);
    EXPECT_NE(file, nullptr);
    if (!file || !zib_identify_format(file, zib_kind_object)) {
      ADD_FAILURE() << path << ": " << zib_error_text(zib_last_error());
      return;
    }
    EXPECT_TRUE(zib_coff_read_external_symbols(file));
    auto *data = static_cast<zib_coff_data *>(file->format_data);
    const zib_coff_backend *b = file->vector->backend;
    symbols.resize(data->raw_count);
    for (uint32_t i = 0; i < data->raw_count;) {
      raw_symbol &s = symbols[i];
      b->decode_symbol(file, data->external_symbols + size_t(i) * 18, &s.entry);
      char buffer[9];
      const char *name = zib_coff_entry_name(file, &s.entry, buffer);
      s.name = name ? name : "?";
      for (unsigned j = 0; j < s.entry.aux_count && i + 1 + j < data->raw_count; j++) {
        zib_coff_auxent a;
        b->decode_aux(file, data->external_symbols + size_t(i + 1 + j) * 18, s.entry.type,
                      s.entry.storage_class, j, s.entry.aux_count, &a);
        s.aux.push_back(a);
      }
      i += 1 + s.entry.aux_count;
    }
  }
  ~coff_view () { if (file) zib_close_file(file); }
  long index_of (const std::string &name, int storage_class = -1) const
  {
    for (size_t i = 0; i < symbols.size(); i++)
      if (symbols[i].name == name && !symbols[i].name.empty()
          && (storage_class < 0 || symbols[i].entry.storage_class == storage_class))
        return long(i);
    return -1;
  }
  int count_named (const std::string &name) const
  {
    int n = 0;
    for (const raw_symbol &s : symbols)
      n += s.name == name;
    return n;
  }
  struct stab_entry { uint8_t type; uint16_t desc; uint32_t value; std::string string; };
  std::vector<stab_entry> stab_entries () const
  {
    std::vector<uint8_t> stab = section_bytes(".stab"), strings = section_bytes(".stabstr");
    EXPECT_EQ(stab.size() % 12, 0u);
    const zib_format_vector *fv = file->vector;
    std::vector<stab_entry> entries;
    for (size_t i = 0; i + 12 <= stab.size(); i += 12) {
      uint32_t offset = fv->fetch_u32(&stab[i]);
      std::string text = offset < strings.size()
                           ? std::string(reinterpret_cast<const char *>(&strings[offset])) : "?";
      entries.push_back({ stab[i + 4], uint16_t(fv->fetch_u16(&stab[i + 6])),
                          fv->fetch_u32(&stab[i + 8]), text });
    }
    return entries;
  }
  std::vector<zib_coff_line_entry> line_entries (const char *name) const
  {
    std::vector<zib_coff_line_entry> lines;
    zib_section *s = zib_find_section(file, name);
    if (!s || !s->line_count)
      return lines;
    size_t size = static_cast<zib_coff_data *>(file->format_data)->line_entry_size;
    std::vector<uint8_t> raw(size_t(s->line_count) * size);
    EXPECT_EQ(zib_seek_file(file, s->lines_position, 0), 0);
    EXPECT_EQ(zib_read_bytes(raw.data(), 1, raw.size(), file), raw.size());
    for (uint32_t k = 0; k < s->line_count; k++) {
      zib_coff_line_entry l;
      file->vector->backend->decode_line(file, &raw[size_t(k) * size], &l);
      lines.push_back(l);
    }
    return lines;
  }
  std::vector<uint8_t> section_bytes (const char *name) const
  {
    zib_section *s = zib_find_section(file, name);
    std::vector<uint8_t> bytes(s ? s->size : 0);
    if (s) {
      EXPECT_TRUE(zib_read_section_bytes(file, s, bytes.data(), 0, s->size));
    }
    return bytes;
  }
};

class CoffLink : public ::testing::TestWithParam<const char *> {};

TEST_P(CoffLink, SymbolsFileByFileGlobalsLastOneTagForEqualDefinitions)
{
  std::string e = GetParam();
  temp_dir dir;
  std::string out = dir.file("p.coff");
  tool_result r = link(out, e == "be" ? "coff-sh" : "coff-shl", three_parts(e));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  coff_view v(out);
  // The file symbols, in order: link_main.c's, then link_helpers.c's (runtime.s has none).
  std::vector<long> files;
  for (size_t i = 0; i < v.symbols.size(); i++)
    if (v.symbols[i].entry.storage_class == ZIB_C_FILE && !v.symbols[i].aux.empty())
      files.push_back(long(i));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_STREQ(v.symbols[files[0]].aux[0].file_name, "link_main.c");
  long main_file = files[0], helpers_file = files[1];
  ASSERT_GE(main_file, 0);
  ASSERT_GT(helpers_file, main_file);
  // The file symbols are chained through their values; the last one gives the index of
  // the first global, after which only globals follow.
  EXPECT_EQ(long(v.symbols[main_file].entry.value), helpers_file);
  long first_global = long(v.symbols[helpers_file].entry.value);
  ASSERT_GT(first_global, helpers_file);
  for (size_t i = 0; i < v.symbols.size(); i++) {
    const raw_symbol &s = v.symbols[i];
    if (s.name.empty() && s.entry.storage_class == 0)
      continue;   // an auxiliary slot
    bool global = s.entry.storage_class == ZIB_C_EXT;
    bool function = (s.entry.type & 0x30) == 0x20;
    if (long(i) >= first_global) {
      EXPECT_TRUE(global && !function) << s.name;
    } else if (global) {
      EXPECT_TRUE(function) << s.name << " is no function but before the globals";
    }
  }
  // Functions stay in their file's part, in place.
  long main_at = v.index_of("_main"), add_three = v.index_of("_add_three");
  EXPECT_TRUE(main_at > main_file && main_at < helpers_file);
  EXPECT_TRUE(add_three > helpers_file && add_three < first_global);
  // The data globals come last.
  EXPECT_GE(v.index_of("_base"), first_global);
  EXPECT_GE(v.index_of("_base_pointer"), first_global);
  // One tag "point" for the two equal definitions, with its members once.
  EXPECT_EQ(v.count_named("point"), 1);
  EXPECT_EQ(v.count_named(".eos"), 1);
  long point = v.index_of("point");
  ASSERT_GE(point, 0);
  ASSERT_EQ(v.symbols[point].aux.size(), 1u);
  long end = long(v.symbols[point].aux[0].end_index);
  EXPECT_EQ(v.symbols[end - 2].name, ".eos");
  // The .bf entries are chained: main's points at the next one, the last one at nothing.
  long bf = v.index_of(".bf");
  ASSERT_GE(bf, 0);
  long next_bf = long(v.symbols[bf].aux[0].end_index);
  ASSERT_GT(next_bf, bf);
  EXPECT_EQ(v.symbols[next_bf].name, ".bf");
  // With the traditional format the tags are not merged.
  std::string plain = dir.file("t.coff");
  ASSERT_EQ(link(plain, e == "be" ? "coff-sh" : "coff-shl", three_parts(e), { "--traditional" })
              .status, 0);
  coff_view t(plain);
  EXPECT_EQ(t.count_named("point"), 2);
  // A task link writes the globals as static symbols.
  std::string task = dir.file("k.coff");
  ASSERT_EQ(link(task, e == "be" ? "coff-sh" : "coff-shl", three_parts(e), { "--task-link" })
              .status, 0);
  coff_view k(task);
  EXPECT_EQ(k.symbols[k.index_of("_base")].entry.storage_class, ZIB_C_STAT);
  EXPECT_EQ(k.symbols[k.index_of("_main")].entry.storage_class, ZIB_C_STAT);
}

TEST_P(CoffLink, StabsAreMergedWithOneHeaderAndExcludedHeaders)
{
  std::string e = GetParam();
  temp_dir dir;
  std::string out = dir.file("p.coff");
  ASSERT_EQ(link(out, e == "be" ? "coff-sh" : "coff-shl", three_parts(e)).status, 0);
  coff_view v(out);
  std::vector<uint8_t> strings = v.section_bytes(".stabstr");
  using entry = coff_view::stab_entry;
  std::vector<entry> entries = v.stab_entries();
  ASSERT_FALSE(entries.empty());
  // One header: its description is the number of entries less one, its value the
  // merged strings' size.
  int headers = 0;
  for (const entry &x : entries)
    headers += x.type == 0;
  EXPECT_EQ(headers, 1);
  EXPECT_EQ(entries[0].type, 0);
  EXPECT_EQ(entries[0].desc, entries.size() - 1);
  EXPECT_EQ(entries[0].value, strings.size());
  // link.h: the same stabs in both parts, so the second is one N_EXCL with the first's
  // checksum; link_config.h differs and stays twice as N_BINCL.
  std::vector<const entry *> link_h, config_h;
  for (const entry &x : entries) {
    if (x.string == "link.h")
      link_h.push_back(&x);
    if (x.string == "link_config.h")
      config_h.push_back(&x);
  }
  ASSERT_EQ(link_h.size(), 2u);
  EXPECT_EQ(link_h[0]->type, 130);
  EXPECT_EQ(link_h[1]->type, 194);
  EXPECT_EQ(link_h[1]->value, link_h[0]->value);
  ASSERT_EQ(config_h.size(), 2u);
  EXPECT_EQ(config_h[0]->type, 130);
  EXPECT_EQ(config_h[1]->type, 130);
  EXPECT_NE(config_h[0]->value, config_h[1]->value);
  // The excluded header's stabs are gone: "point" is defined once.
  int points = 0;
  for (const entry &x : entries)
    points += x.string.rfind("point:T", 0) == 0;
  EXPECT_EQ(points, 1);
  // The N_FUN of a helper has the helper's linked address.
  coff_view again(out);
  long add_three = again.index_of("_add_three");
  for (const entry &x : entries)
    if (x.string == "add_three:F(0,1)") {
      EXPECT_EQ(x.value, again.symbols[add_three].entry.value);
    }
}

// The three parts of byte order "e" linked into "dir" plain and with --relax: the paths.
std::pair<std::string, std::string> link_plain_and_relaxed (const std::string &e, temp_dir &dir)
{
  const char *format = e == "be" ? "coff-sh" : "coff-shl";
  std::string plain = dir.file("p.coff"), relaxed = dir.file("r.coff");
  EXPECT_EQ(link(plain, format, three_parts(e)).status, 0);
  tool_result r = link(relaxed, format, three_parts(e), { "--relax" });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  return { plain, relaxed };
}

TEST_P(CoffLink, RelaxingTheThreePartProgramTurnsItsCallsIntoBsr)
{
  temp_dir dir;
  auto [plain, relaxed] = link_plain_and_relaxed(GetParam(), dir);
  auto jsr_count = [&] (const std::string &path) {
    coff_view v(path);
    std::vector<uint8_t> text = v.section_bytes(".text");
    int n = 0;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
      n += (v.file->vector->fetch_u16(&text[i]) & 0xf0ff) == 0x400b;
    return n;
  };
  // The runtime's call of _main and main's call of _twice: jsr through a pool word before,
  // bsr after (their loads and pool words deleted; each input's .text is padded to 16, so
  // the output's size does not show it).
  EXPECT_EQ(jsr_count(plain), 2);
  EXPECT_EQ(jsr_count(relaxed), 0);
}

TEST_P(CoffLink, RelaxationMovesLineNumbersStabsAndFunctionSizesWithTheCode)
{
  // main's call of _twice loses its load (line 12's first instruction) and its pool word:
  // every line after it, main's size and its stabs move with the code.
  temp_dir dir;
  auto [plain_path, relaxed_path] = link_plain_and_relaxed(GetParam(), dir);
  coff_view plain(plain_path), relaxed(relaxed_path);
  std::vector<uint8_t> ptext = plain.section_bytes(".text"), rtext = relaxed.section_bytes(".text");
  zib_vma base = zib_find_section(plain.file, ".text")->vma;
  ASSERT_EQ(zib_find_section(relaxed.file, ".text")->vma, base);
  auto word = [&] (const coff_view &v, const std::vector<uint8_t> &text, zib_vma address) {
    return address >= base && address - base + 2 <= text.size()
             ? v.file->vector->fetch_u16(&text[address - base]) : 0xdeadu;
  };
  // Each line starts at the instruction it started at: the same one, a moved load with its
  // displacement changed, a branch whose target moved, or a load become a bsr (or its
  // second instruction, swapped with a load).
  std::vector<zib_coff_line_entry> plines = plain.line_entries(".text");
  std::vector<zib_coff_line_entry> rlines = relaxed.line_entries(".text");
  ASSERT_EQ(plines.size(), rlines.size());
  std::vector<zib_vma> main_lines;
  long main_index = relaxed.index_of("_main");
  ASSERT_GE(main_index, 0);
  zib_vma main_start = relaxed.symbols[main_index].entry.value;
  uint32_t main_size = relaxed.symbols[main_index].aux.at(0).function_size;
  int moved = 0;
  for (size_t k = 0; k < plines.size(); k++) {
    if (plines[k].line == 0)
      continue;
    uint32_t was = word(plain, ptext, plines[k].index_or_address);
    uint32_t now = word(relaxed, rtext, rlines[k].index_or_address);
    // A load moved onto a four-byte boundary swaps with the line's next instruction.
    if (was != now && now == word(plain, ptext, plines[k].index_or_address + 2))
      was = now;
    SCOPED_TRACE(testing::Message() << "line entry " << k << std::hex << " at 0x"
                 << rlines[k].index_or_address << ": 0x" << was << " became 0x" << now);
    uint32_t kind = was >> 12;
    if (kind == 0xd)
      EXPECT_TRUE(now >> 12 == 0xd || now >> 12 == 0xb);
    else if (kind == 0xa || kind == 0xb)
      EXPECT_EQ(now >> 12, kind);
    else
      EXPECT_EQ(now, was);
    moved += plines[k].index_or_address != rlines[k].index_or_address;
    if (rlines[k].index_or_address >= main_start
        && rlines[k].index_or_address < main_start + main_size)
      main_lines.push_back(rlines[k].index_or_address);
  }
  EXPECT_EQ(moved, 4);                                  // main's lines 13 to 16
  long plain_main = plain.index_of("_main");
  // The pool word goes; the load's two bytes become a nop before the pool's alignment.
  EXPECT_EQ(main_size, plain.symbols[plain_main].aux.at(0).function_size - 4);
  // The stabs of main: its lines (relative to main) are the COFF ones, its end its size.
  std::vector<zib_vma> stab_lines;
  bool in_main = false;
  for (const coff_view::stab_entry &x : relaxed.stab_entries()) {
    if (x.type == 0x24 && !x.string.empty()) {
      in_main = x.string.rfind("main:", 0) == 0;
      if (in_main) {
        EXPECT_EQ(x.value, main_start);
      }
    } else if (in_main && x.type == 0x44) {
      stab_lines.push_back(main_start + x.value);
    } else if (in_main && x.type == 0x24) {
      EXPECT_EQ(x.value, main_size);
      in_main = false;
    }
  }
  ASSERT_FALSE(stab_lines.empty());
  for (zib_vma at : stab_lines)
    EXPECT_NE(std::find(main_lines.begin(), main_lines.end(), at), main_lines.end())
      << std::hex << at;
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, CoffLink, ::testing::Values("be", "le"),
                         [] (const auto &info) { return std::string(info.param) == "be" ? "Big" : "Little"; });

// ============================================================================================
// Relaxation
// ============================================================================================

struct relaxed {
  tool_result result;
  std::string library;           // what the library printed
  std::vector<uint8_t> text;     // the output's .text
  std::map<std::string, zib_vma> symbols;
  std::vector<uint8_t> data;
  std::vector<coff_view::stab_entry> stabs;
};

// Assembles "source" (relocatable, big-endian, with the relaxation marks), links it alone
// with --relax into SH COFF at 0x1000 and reads the result back.
relaxed relax_one (const std::string &source, bool relax = true,
                   const std::vector<std::string> &extra_sources = {})
{
  relaxed out;
  temp_dir dir;
  std::vector<std::string> inputs;
  std::vector<std::string> sources { source };
  sources.insert(sources.end(), extra_sources.begin(), extra_sources.end());
  for (size_t i = 0; i < sources.size(); i++) {
    fixkit_asm_options options;
    options.relocatable = true;
    options.relax = true;
    fixkit_object object;
    std::string errors;
    EXPECT_TRUE(fixkit_assemble(sources[i], options, &object, &errors)) << errors;
    std::string path = dir.file("in" + std::to_string(i) + ".o");
    write_coff_object(path, object);
    inputs.push_back(path);
  }
  std::string path = dir.file("out.coff");
  out.library = stderr_of([&] {
    out.result = link(path, "coff-sh", inputs, relax ? std::vector<std::string> { "--relax" }
                                                     : std::vector<std::string> {});
  });
  if (out.result.status != 0)
    return out;
  coff_view v(path);
  out.text = v.section_bytes(".text");
  out.data = v.section_bytes(".data");
  if (zib_find_section(v.file, ".stab"))
    out.stabs = v.stab_entries();
  for (const raw_symbol &s : v.symbols)
    if (!s.name.empty() && s.entry.section_number > 0)
      out.symbols[s.name] = s.entry.value;
  return out;
}

uint32_t word16 (const std::vector<uint8_t> &b, zib_vma offset)
{
  return offset + 1 < b.size() ? uint32_t(b[offset] << 8 | b[offset + 1]) : 0xdead;
}
uint32_t word32 (const std::vector<uint8_t> &b, zib_vma offset)
{
  return word16(b, offset) << 16 | word16(b, offset + 2);
}

TEST(SHRelax, CallsNearEnoughBecomeBsr)
{
  // The load at 0, a branch over the pool (at 8), the jsr at 12 (its pc + 4 = 16); the
  // target sits "distance" bytes past that.  Deleting the load and the pool word moves
  // the call and its target alike.
  struct distance_case { int distance; bool bsr; };
  const distance_case cases[] = { { 4094, true }, { 4096, false }, { 100, true } };
  for (const distance_case &c : cases) {
    SCOPED_TRACE(c.distance);
    std::string source = "        .text\n        .global _start\n_start:\n"
                         "        mov.l   #_target,r0\n        bra     .Lover\n        nop\n"
                         "        .pool\n.Lover: jsr     @r0\n        nop\n"
                         "        rts\n        nop\n"
                         "        .org    " + std::to_string(16 + c.distance) + "\n"
                         "        .global _target\n_target:\n        rts\n        nop\n";
    relaxed r = relax_one(source);
    ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
    if (c.bsr) {
      // The load and the pool word are gone: the bra (now first) still reaches the call,
      // now at 8, a bsr reaching the target.
      EXPECT_EQ(word16(r.text, 0), 0xa002u);   // bra to 8
      uint32_t insn = word16(r.text, 8);
      ASSERT_EQ(insn & 0xf000, 0xb000u) << std::hex << insn;
      int32_t disp = int32_t(insn & 0xfff);
      if (disp & 0x800)
        disp -= 0x1000;
      EXPECT_EQ(0x1000 + 8 + 4 + 2 * disp, r.symbols["_target"]);
    } else {
      EXPECT_EQ(word16(r.text, 12), 0x400bu);         // still jsr @r0
      EXPECT_EQ(word16(r.text, 0) & 0xf000, 0xd000u);  // after its load
    }
  }
}

TEST(SHRelax, ASharedLoadGoesWithTheLastCallAndTheWordWithItsCount)
{
  // Two calls through one load of r1: both become bsr; the load and (its count reaching
  // 0) the pool word are deleted.  A second load of the same word from another call
  // keeps the word until that one goes too.
  const std::string source =
    "        .text\n        .global _start\n_start:\n"
    "        mov.l   #_f,r1\n        jsr     @r1\n        nop\n        jsr     @r1\n        nop\n"
    "        rts\n        nop\n        .pool\n"
    "        .global _f\n_f:     rts\n        nop\n";
  relaxed plain = relax_one(source, false), r = relax_one(source);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
  EXPECT_EQ(word16(r.text, 0) & 0xf000, 0xb000u);
  EXPECT_EQ(word16(r.text, 4) & 0xf000, 0xb000u);
  // _f moved down by the load (2 bytes, filled with a nop before the pool's alignment)
  // and the pool word (4 bytes).
  EXPECT_EQ(plain.symbols["_f"] - r.symbols["_f"], 4u);
  for (zib_vma at : { zib_vma(0), zib_vma(4) }) {
    uint32_t insn = word16(r.text, at);
    int32_t disp = int32_t(insn & 0xfff);
    EXPECT_EQ(0x1000 + at + 4 + 2 * disp, r.symbols["_f"]) << at;
  }
}

TEST(SHRelax, DeletedBytesBeforeAnAlignmentBecomeNops)
{
  const std::string source =
    "        .text\n        .global _start\n_start:\n"
    "        mov.l   #_f,r0\n        jsr     @r0\n        nop\n        rts\n        nop\n"
    "        .pool\n        .align  16\n"
    "        .global _aligned\n_aligned:\n        rts\n        nop\n"
    "        .global _f\n_f:     rts\n        nop\n";
  relaxed plain = relax_one(source, false), r = relax_one(source);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
  // The aligned label stays where it was; before it, nops fill what was deleted.
  EXPECT_EQ(r.symbols["_aligned"], plain.symbols["_aligned"]);
  EXPECT_EQ(r.symbols["_aligned"] % 16, 0u);
  zib_vma aligned = r.symbols["_aligned"] - 0x1000;
  EXPECT_EQ(word16(r.text, aligned - 2), 0x0009u);
  EXPECT_EQ(word16(r.text, 0) & 0xf000, 0xb000u);
}

TEST(SHRelax, LoadsMoveOntoFourByteBoundaries)
{
  // The load at 2 (2 modulo 4) follows an unlabelled add that does not touch its
  // registers: the two are swapped.  The second load is labelled and is not moved back.
  const std::string source =
    "        .text\n        .global _start\n_start:\n"
    "        add     #1,r2\n        mov.l   @r4,r1\n        add     r1,r3\n        nop\n"
    "        add     #1,r2\n.Lhere: mov.l   @r4,r1\n        add     r1,r3\n        nop\n"
    "        rts\n        nop\n"
    "        .reloc  31,0,0\n"      // nothing to relax: the marks alone make the section relaxable
    ;
  relaxed r = relax_one(source);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
  EXPECT_EQ(word16(r.text, 0), 0x6142u);   // mov.l @r4,r1
  EXPECT_EQ(word16(r.text, 2), 0x7201u);   // add #1,r2
  EXPECT_EQ(word16(r.text, 8), 0x7201u);   // the labelled load stays at 10
  EXPECT_EQ(word16(r.text, 10), 0x6142u);
}

TEST(SHRelax, SymbolsAndAddressesAroundTheDeletion)
{
  // The load of the call is deleted at offset 2: the symbol _at_load, exactly there,
  // keeps its value; _after (past the deletion) moves down; a data word holding the
  // address of the deleted load is reduced, one holding _after's is too.
  const std::string source =
    "        .text\n        .global _start\n_start:\n        nop\n"
    "        .global _at_load\n_at_load:\n"
    "        mov.l   #_f,r0\n        jsr     @r0\n        nop\n"
    "        .global _after\n_after:\n        rts\n        nop\n"
    "        .global _f\n_f:     rts\n        nop\n        .pool\n"
    "        .global _end\n_end:\n"
    "        .data\n        .long   _at_load\n        .long   _after\n        .long   _end\n";
  relaxed plain = relax_one(source, false), r = relax_one(source);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
  EXPECT_EQ(r.symbols["_at_load"], plain.symbols["_at_load"]);
  EXPECT_EQ(r.symbols["_after"], plain.symbols["_after"] - 2);
  EXPECT_EQ(word32(r.data, 0), plain.symbols["_at_load"] - 2);
  EXPECT_EQ(word32(r.data, 4), r.symbols["_after"]);
  // A symbol at the section's end moves with the end: by the pool word (the load's two
  // bytes became a nop before the pool's alignment).
  EXPECT_EQ(r.symbols["_end"], plain.symbols["_end"] - 4);
  EXPECT_EQ(word32(r.data, 8), r.symbols["_end"]);
}

TEST(SHRelax, BlockAndLineStabsAndTheFunctionsEndFollowTheCode)
{
  // _f's call loses its load (2 bytes, before the block) and its pool word (4 bytes, at
  // the function's end, where the load's 2 bytes stay as a nop before the pool's
  // alignment): the values relative to _f after the load are 2 less, its size 4 less.
  const std::string source =
    "        .text\n        .stab_unit \"f.c\"\n"
    "        .stabs  \"f.c\",0x64,0,0,_f\n"
    "        .stabs  \"f:F1\",0x24,0,1,_f\n"
    "        .global _f\n_f:\n"
    "        .stabn  0x44,0,2,0\n"
    "        mov.l   #_g,r0\n        jsr     @r0\n        nop\n"
    ".Lb:    .stabn  0xc0,0,1,.Lb-_f\n"
    ".Ll:    .stabn  0x44,0,3,.Ll-_f\n"
    "        add     #1,r1\n"
    ".Le:    .stabn  0xe0,0,1,.Le-_f\n"
    "        rts\n        nop\n        .pool\n"
    ".Lend:  .stabs  \"\",0x24,0,0,.Lend-_f\n"
    "        .global _g\n_g:     rts\n        nop\n";
  relaxed plain = relax_one(source, false), r = relax_one(source);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
  ASSERT_EQ(plain.stabs.size(), r.stabs.size());
  // The stabs after the header: N_SO, N_FUN f, N_SLINE 2, N_LBRAC, N_SLINE 3, N_RBRAC,
  // N_FUN "" (the size).
  struct moved_case { uint8_t type; uint16_t desc; int change; };
  const moved_case cases[] = {
    { 0x44, 2, 0 }, { 0xc0, 1, -2 }, { 0x44, 3, -2 }, { 0xe0, 1, -2 }, { 0x24, 0, -4 },
  };
  size_t k = 0;
  for (size_t i = 0; i < r.stabs.size() && k < std::size(cases); i++) {
    if (r.stabs[i].type != cases[k].type || r.stabs[i].desc != cases[k].desc
        || (cases[k].type == 0x24 && !r.stabs[i].string.empty()))
      continue;
    SCOPED_TRACE(testing::Message() << "stab " << i << " type 0x" << std::hex
                 << int(cases[k].type));
    EXPECT_EQ(int64_t(r.stabs[i].value) - int64_t(plain.stabs[i].value), cases[k].change);
    k++;
  }
  EXPECT_EQ(k, std::size(cases));
  EXPECT_EQ(r.symbols["_g"], plain.symbols["_g"] - 4);
}

TEST(SHRelax, ACallAtTheEdgeOfReachWhoseLoadGoesFirstStaysInReach)
{
  // The jsr at 2 reaches 4094 bytes past its pc + 4.  Deleting its load moves it down
  // before the pool word behind it goes: half way through, the bsr would be 4096 bytes
  // short of its target; at the end it is 4092.
  const std::string source =
    "        .text\n        .global _start\n_start:\n"
    "        mov.l   #_target,r0\n        jsr     @r0\n        nop\n"
    "        bra     .Lover\n        nop\n        .pool\n.Lover: rts\n        nop\n"
    "        .org    4100\n"
    "        .global _target\n_target:\n        rts\n        nop\n";
  relaxed r = relax_one(source);
  ASSERT_EQ(r.result.status, 0) << r.result.out << r.result.err << r.library;
  uint32_t insn = word16(r.text, 0);
  ASSERT_EQ(insn & 0xf000, 0xb000u) << std::hex << insn;
  int32_t disp = int32_t(insn & 0xfff);
  if (disp & 0x800)
    disp -= 0x1000;
  EXPECT_EQ(0x1000 + 4 + 2 * disp, r.symbols["_target"]);
  EXPECT_EQ(disp, 2046);
}

TEST(SHRelax, BadMarksAreWarnedAboutAndLeftAlone)
{
  struct mark_case { const char *what, *source, *message; };
  const mark_case cases[] = {
    { "uses past the end", "        .text\n_s:     .reloc 27,0,100\n        nop\n        nop\n",
      "warning: bad R_SH_USES offset" },
    { "uses not at a load", "        .text\n_s:     .reloc 27,0,-4\n        nop\n        nop\n",
      "warning: R_SH_USES points to unrecognized insn 0x9" },
  };
  for (const mark_case &c : cases) {
    SCOPED_TRACE(c.what);
    relaxed r = relax_one(c.source);
    EXPECT_EQ(r.result.status, 0) << r.result.out << r.result.err;
    EXPECT_NE(r.library.find(c.message), std::string::npos) << r.library;
  }
}

TEST(SHRelax, TheClassTableKnowsEveryFormTheKitEncodes)
{
  for (const fixkit_insn_form &f : fixkit_insn_forms())
    EXPECT_NE(zib_sh_insn_class(f.example_word), nullptr) << f.example;
  // Lookup order: the first matching entry wins (mov.l @(disp,PC),Rn is a load that
  // writes bits 8-11; jsr is a branch with a delay slot).
  const zib_sh_opcode *load = zib_sh_insn_class(0xd103);
  ASSERT_NE(load, nullptr);
  EXPECT_EQ(load->flags, 0x0081);
  EXPECT_EQ(zib_sh_insn_class(0x410b)->flags, 0x001c);
  EXPECT_EQ(zib_sh_insn_class(0xfffd), nullptr);
  const zib_sh_opcode *add = zib_sh_insn_class(0x7201), *use = zib_sh_insn_class(0x312c);
  EXPECT_TRUE(zib_sh_insns_conflict(0x7201, add, 0x312c, use));    // add #1,r2; add r2,r1
  EXPECT_FALSE(zib_sh_insns_conflict(0x7201, add, 0x6142, load));  // add #1,r2; mov.l @r4,r1
  EXPECT_TRUE(zib_sh_load_feeds(0x6142, zib_sh_insn_class(0x6142), 0x331c,
                                zib_sh_insn_class(0x331c)));       // mov.l @r4,r1; add r1,r3
}

// ============================================================================================
// The SH link relocation and the COFF linker's messages
// ============================================================================================

TEST(SHLinkReloc, ErrorsAndWarningsOfTheCoffLink)
{
  temp_dir dir;
  auto assemble = [&] (const std::string &name, const std::string &source) {
    std::string path = dir.file(name);
    assemble_coff(path, source, false, true);
    return path;
  };
  std::string caller = assemble("caller.o", "        .text\n        .global _start\n_start:\n"
                                            "        bsr     _far\n        nop\n");
  std::string far = assemble("far.o", "        .text\n        .space  5000\n"
                                      "        .global _far\n_far:   rts\n        nop\n");
  tool_result r = link(dir.file("o.coff"), "coff-sh", { caller, far });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("overflow_report _far r_pcdisp12by2"), std::string::npos) << r.out;

  // A relocation whose symbol index is the symbol count itself.
  std::string library;
  library = stderr_of([&] {
    r = link(dir.file("i.coff"), "coff-sh", { fixture("bad-reloc-symbol-range-be.o") },
             { "-e", "_alpha" });
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(library.find("illegal symbol index"), std::string::npos) << library;

  // The same name declared with two types.
  std::string a = assemble("a.o", "        .text\n        .global _v\n        .def _v\n"
                                  "        .scl 2\n        .type 4\n        .endef\n_v:     nop\n");
  std::string b = assemble("b.o", "        .text\n        .global _start\n_start: nop\n"
                                  "        .def _v\n        .scl 2\n        .type 5\n        .endef\n"
                                  "        .long _v\n");
  library = stderr_of([&] { r = link(dir.file("t.coff"), "coff-sh", { a, b }); });
  EXPECT_NE(library.find("Warning: type of symbol `_v' changed from 4 to 5 in " + b),
            std::string::npos) << library;

  // Relocations in a section without contents.
  std::string bss = assemble("bss.o", "        .text\n        .global _start\n_start: nop\n"
                                      "        .bss\n        .reloc 14,_start,0\n        .space 4\n");
  library = stderr_of([&] { r = link(dir.file("b.coff"), "coff-sh", { bss }); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(library.find(bss + ": relocs in section `.bss', but it has no contents"),
            std::string::npos) << library;
}

TEST(SHLinkReloc, AnUndefinedBranchTargetIsOneErrorAndTheLinkLeavesNoOutput)
{
  temp_dir dir;
  std::string caller = dir.file("caller.o"), out = dir.file("o.coff");
  assemble_coff(caller, "        .text\n        .global _start\n_start:\n"
                        "        bsr     _missing\n        nop\n", false, true);
  tool_result r = link(out, "coff-sh", { caller });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("undefined_reference _missing " + caller + ":.text+0x0"),
            std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("overflow_report"), std::string::npos) << r.out;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(SHLinkReloc, AnInputOfTheOtherByteOrderIsRefusedByName)
{
  // Against the output's byte order, or the first input's when the output (S-records)
  // has none; a member of an archive is named with its archive.
  struct order_case { const char *format; std::vector<std::string> inputs; std::string named; };
  std::string le_main = fixture("link_main-le.o");
  const order_case cases[] = {
    { "coff-sh", { fixture("link_runtime-be.o"), le_main, fixture("link_helpers-be.o") },
      le_main + ": compiled for a little endian system and target is big endian" },
    { "srec", { fixture("link_runtime-be.o"), le_main, fixture("link_helpers-be.o") },
      le_main + ": compiled for a little endian system and target is big endian" },
    { "coff-shl", { fixture("link_runtime-le.o"), le_main, fixture("libhelpers-be.a") },
      "compiled for a big endian system and target is little endian" },
  };
  temp_dir dir;
  for (const order_case &c : cases) {
    SCOPED_TRACE(c.format + (" " + c.inputs.back()));
    std::string out = dir.file("o.out");
    tool_result r;
    std::string library = stderr_of([&] { r = link(out, c.format, c.inputs); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(library.find(c.named), std::string::npos) << library;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  tool_result r;
  stderr_of([&] { r = link(dir.file("o.out"), "coff-shl", { fixture("link_runtime-le.o"),
                                                             le_main, fixture("libhelpers-be.a") }); });
  EXPECT_NE(r.err.find(fixture("libhelpers-be.a") + "(link_helpers-be.o): File in wrong format"),
            std::string::npos) << r.err;
}

TEST(SHLinkReloc, SectionsMustEndWithinTheAddressSpace)
{
  temp_dir dir;
  struct space_case { const char *format, *text; int status; };
  const space_case cases[] = {
    { "srec", "0xfffffff0", 1 }, { "binary", "0xfffffff0", 1 }, { "coff-sh", "0xfffffff0", 1 },
    { "srec", "0xfffff000", 0 },
  };
  for (const space_case &c : cases) {
    SCOPED_TRACE(std::string(c.format) + " at " + c.text);
    std::string out = dir.file("o.out");
    tool_result r;
    stderr_of([&] { r = link(out, c.format, three_parts("be"), { "-Ttext", c.text }); });
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::filesystem::exists(out), c.status == 0);
    if (c.status) {
      EXPECT_NE(r.err.find("section .text (0x98 bytes at 0xfffffff0) does not fit in the "
                           "32-bit address space"), std::string::npos) << r.err;
      continue;
    }
    // Above 16 MB: S3 data records and an S7 end record.
    std::string text = read_text(out);
    EXPECT_NE(text.find("\r\nS3"), std::string::npos);
    EXPECT_NE(text.find("\r\nS705FFFFF000"), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\nS1"), std::string::npos);
  }
}

TEST(SHLinkReloc, ADamagedArchiveMemberIsReportedWithItsArchive)
{
  // The second member (defining _beta) is damaged; a program that needs _beta gets the
  // library's error naming the archive and the member, and the link fails.
  temp_dir dir;
  std::string caller = dir.file("caller.o");
  assemble_coff(caller, "        .text\n        .global _start\n_start: mov.l   #_beta,r0\n"
                        "        jsr     @r0\n        nop\n        rts\n        nop\n"
                        "        .pool\n", false, true);
  struct archive_case { const char *archive, *member, *message; };
  const archive_case cases[] = {
    { "bad-ar-long-name-range.a", "(the member at ", "Malformed archive" },
    { "bad-ar-member-magic.a", "(the member at ", "Malformed archive" },
    { "bad-ar-member-size.a", "(the member at ", "Malformed archive" },
    { "bad-ar-truncated-member.a", "(beta_member_long_name.o)", "File truncated" },
  };
  for (const archive_case &c : cases) {
    SCOPED_TRACE(c.archive);
    std::string archive = fixture(c.archive), out = dir.file("o.srec");
    tool_result r;
    std::string library = stderr_of([&] { r = link(out, "srec", { caller, archive }); });
    EXPECT_EQ(r.status, 1);
    size_t at = library.find(archive + c.member);
    ASSERT_NE(at, std::string::npos) << library;
    EXPECT_NE(library.find(std::string("): ") + c.message, at), std::string::npos) << library;
    EXPECT_EQ(r.out.find("undefined_reference"), std::string::npos) << r.out;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST(SHLinkReloc, DamagedInputsGiveTheirOwnOutcome)
{
  temp_dir dir;
  // Line-number and stab string references out of range are dropped and the input links;
  // a line count past the file's end leaves the lines out; a relocation count past it is
  // the truncated file it is.
  struct damaged_case { const char *input; int status; const char *message; };
  const damaged_case cases[] = {
    { "bad-line-symbol-range-be.coff", 0, "" },
    { "bad-stab-string-range-be.coff", 0, "" },
    { "bad-huge-line-count-be.coff", 0, "" },
    { "bad-huge-reloc-count-be.o", 1, "d.coff: File truncated" },
  };
  for (const damaged_case &c : cases) {
    SCOPED_TRACE(c.input);
    tool_result r;
    std::string out = dir.file("d.coff"), library;
    library = stderr_of([&] { r = link(out, "coff-sh", { fixture(c.input) }); });
    EXPECT_EQ(r.status, c.status) << r.out << r.err << library;
    if (*c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (c.status != 0) {
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    coff_view v(out);
    if (std::string(c.input) == "bad-line-symbol-range-be.coff") {
      // The function of the first line entries is stripped: index 0.
      std::vector<zib_coff_line_entry> lines = v.line_entries(".text");
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines[0].line, 0u);
      EXPECT_EQ(lines[0].index_or_address, 0u);
    } else if (std::string(c.input) == "bad-stab-string-range-be.coff") {
      std::vector<coff_view::stab_entry> stabs = v.stab_entries();
      ASSERT_GT(stabs.size(), 1u);
      EXPECT_EQ(stabs[1].string, "");
    } else {
      EXPECT_TRUE(v.line_entries(".text").empty());
    }
  }
}

}  // namespace
