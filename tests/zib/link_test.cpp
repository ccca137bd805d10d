// tests/zib/link_test.cpp: relocation processing, the hash and string tables, the link
// hash table's combination rules, the archive search and the generic final link, up to
// linked programs that run on the simulator.
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixture_kit.h"
#include "zib/test_util.h"
#include "zib/zib.h"

namespace {

// ---- the library's printer, captured

std::string printed;
// Formats one message into the shared text. A message longer than 1023 characters is cut by
// vsnprintf, and the newline keeps messages that follow each other apart.
void capture_printer (const char *format, ...)
{
  char buffer[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  printed += buffer;
  printed += "\n";
}
// Swaps the library's printer for the capturing one while it lives. The installer returns the
// printer it replaces, which the destructor puts back even when a failed ASSERT leaves the test
// early. Each new capture empties the shared text, so a second one discards what the first
// gathered.
struct printer_capture {
  zib_printer_fn saved;
  printer_capture () : saved(zib_install_error_printer(capture_printer)) { printed.clear(); }
  ~printer_capture () { zib_install_error_printer(saved); }
};

// ---- a writable file to hang sections and symbols on

struct scratch_file {
  // Declared before the file, so it is destroyed after the destructor body has closed the file
  // inside it.
  temp_dir dir;
  zib_file *file = nullptr;
  explicit scratch_file (const char *format = "srec", const char *name = "scratch")
  {
    // The checks here are EXPECT, because GoogleTest's ASSERT macros return from the function and
    // can't be used in a constructor.
    file = zib_open_write(dir.file(name).c_str(), format);
    EXPECT_NE(file, nullptr);
    EXPECT_TRUE(zib_declare_format_kind(file, zib_kind_object));
  }
  ~scratch_file () { zib_close_without_writing(file); }
  // Makes a loadable section that can serve as input and output at once, which lets a relocation
  // be applied without a real link having laid anything out.
  zib_section *section (const char *name, zib_size size = 0x100, zib_vma vma = 0)
  {
    zib_section *s = zib_create_section(file, name);
    EXPECT_NE(s, nullptr);
    s->size = s->relaxed_size = size;
    s->vma = vma;
    // The section is its own output section, so a symbol's final address is this vma plus the
    // output offset plus the symbol's value.
    s->output_section = s;
    s->flags = ZIB_SEC_ALLOC | ZIB_SEC_LOAD | ZIB_SEC_HAS_CONTENTS;
    return s;
  }
  // Has the file's own format allocate the symbol, then fills in the fields that the linker and
  // the relocation code look at. The section may be one of the shared ones, such as the undefined
  // section.
  zib_symbol *symbol (const char *name, zib_section *section, zib_vma value, uint32_t flags)
  {
    zib_symbol *s = file->vector->new_symbol(file);
    s->name = name;
    s->section = section;
    s->value = value;
    s->flags = flags;
    return s;
  }
};

// Builds a relocation rule from just the properties the tests vary; everything not set here stays
// zero. The size code picks the width of the place, while the bit count sets the width of the
// field inside it.
zib_reloc_rule plain_rule (int size_code, uint32_t bits, uint32_t overflow, bool pcrel = false)
{
  zib_reloc_rule r {};
  r.type = 1;
  r.size_code = size_code;
  r.bit_size = bits;
  r.pc_relative = pcrel;
  r.overflow_check = overflow;
  r.name = "test";
  // The mask covers the low bits of the field: 8 bits give 0xff and 16 give 0xffff. A width of 32
  // needs its own branch, since shifting a 32-bit one by 32 is undefined in C++.
  r.source_mask = r.destination_mask = bits >= 32 ? 0xffffffffu : (1u << bits) - 1;
  r.pc_relative_offset = pcrel;
  return r;
}

// ============================================================================================
// Relocation processing
// ============================================================================================

TEST(RelocRules, OverflowKindsAndSizeCodes)
{
  // The kinds are 0 for no test, 1 for a bitfield, 2 for signed and 3 for unsigned; an expected 1
  // means overflow. The shift is applied before the range test, so with 8 signed bits and a shift
  // of 1 the value 254 becomes 127 and fits, while 256 becomes 128 and does not.
  struct overflow_case { uint32_t kind, bits, shift; zib_vma value; int expected; };
  const overflow_case cases[] = {
    { 0, 8, 0, 0x12345678, 0 },               // no test
    { 2, 8, 0, zib_vma(-128), 0 },            // signed 8 bits: -128 .. 127
    { 2, 8, 0, 127, 0 },
    { 2, 8, 0, 128, 1 },
    { 2, 8, 0, zib_vma(-129), 1 },
    { 2, 8, 1, zib_vma(-256), 0 },            // after the shift: -128
    { 2, 8, 1, 254, 0 },                      // 127
    { 2, 8, 1, 256, 1 },                      // 128
    { 2, 8, 1, zib_vma(-258), 1 },            // -129
    { 3, 32, 0, 0xffffffff, 0 },              // 32-bit unsigned never overflows
    { 3, 32, 0, 0, 0 },
    { 3, 8, 0, 255, 0 },
    { 3, 8, 0, 256, 1 },
    { 1, 8, 0, 0xff, 0 },                     // bitfield: unsigned or signed view fits
    { 1, 8, 0, zib_vma(-1), 0 },
    { 1, 8, 0, 0x1ff, 1 },
    { 1, 12, 1, zib_vma(-4096), 0 },          // a negative shifted value
  };
  for (const overflow_case &c : cases)
    EXPECT_EQ(zib_check_overflow(c.kind, c.bits, c.shift, c.value), c.expected)
      << "kind " << c.kind << " bits " << c.bits << " shift " << c.shift << " value "
      << int32_t(c.value);

  // The code is not a byte count or a plain power of two: -2 is four bytes like 2, 3 is an empty
  // place, and 8 is sixteen bytes.
  struct size_case { int code; int bytes; };
  const size_case sizes[] = { { 0, 1 }, { 1, 2 }, { 2, 4 }, { -2, 4 }, { 3, 0 }, { 4, 8 },
                              { 8, 16 } };
  for (const size_case &c : sizes) {
    zib_reloc_rule r = plain_rule(c.code, 32, 0);
    EXPECT_EQ(zib_reloc_size(&r), c.bytes) << c.code;
  }
  // Codes no rule may have are a report and a failure; the library never exits.
  printer_capture capture;
  // Code 5 has no size, and its -1 stays distinct from the valid zero-byte answer of code 3.
  zib_reloc_rule bad = plain_rule(5, 32, 0);
  EXPECT_EQ(zib_reloc_size(&bad), -1);
  EXPECT_EQ(zib_check_overflow(9, 8, 0, 1), zib_reloc_other);
  uint8_t place[4] = {};
  scratch_file f;
  EXPECT_EQ(zib_relocate_contents(&bad, f.file, 1, place), zib_reloc_other);
  // This rule has a valid size code, so it gets past the size lookup and the failure has to come
  // from overflow kind 7.
  zib_reloc_rule bad_kind = plain_rule(2, 32, 7);
  EXPECT_EQ(zib_relocate_contents(&bad_kind, f.file, 1, place), zib_reloc_other);
  EXPECT_NE(printed.find("zib assertion fail reloc:"), std::string::npos) << printed;
}

// Checks the name table at both ends. Index 0 and index 231 hold placeholder texts, the real names
// lie between them, and the numbers just outside, -1 and 232, give null.
TEST(RelocRules, CodeNames)
{
  EXPECT_STREQ(zib_reloc_code_name(0), "@@uninitialized@@");
  EXPECT_STREQ(zib_reloc_code_name(1), "ZIB_RELOC_64");
  EXPECT_STREQ(zib_reloc_code_name(165), "ZIB_RELOC_CTOR");
  EXPECT_EQ(ZIB_RELOC_CTOR, 165);
  EXPECT_STREQ(zib_reloc_code_name(ZIB_RELOC_SH_PCDISP12BY2), "ZIB_RELOC_SH_PCDISP12BY2");
  EXPECT_STREQ(zib_reloc_code_name(230), "ZIB_RELOC_TIC30_LDP");
  EXPECT_STREQ(zib_reloc_code_name(231), "@@overflow: ZIB_RELOC_UNUSED@@");
  EXPECT_EQ(zib_reloc_code_name(232), nullptr);
  EXPECT_EQ(zib_reloc_code_name(-1), nullptr);

  // The built-in constructor rule, for 32-bit addresses only; and the vectors' lookup
  // slot, which refuses every code.
  scratch_file f;
  // The architecture has to be set before the lookup, because the constructor rule depends on the
  // width of the file's addresses.
  f.file->vector->set_arch(f.file, ZIB_ARCH_SH, 0);
  const zib_reloc_rule *ctor = zib_default_reloc_rule_lookup(f.file, ZIB_RELOC_CTOR);
  ASSERT_NE(ctor, nullptr);
  EXPECT_STREQ(ctor->name, "VRT32");
  EXPECT_EQ(ctor->size_code, 2);
  printer_capture capture;
  EXPECT_EQ(zib_default_reloc_rule_lookup(f.file, ZIB_RELOC_32), nullptr);
  // The same code that the default lookup has just answered is refused here, since this call goes
  // through the slot of the S-record vector.
  EXPECT_EQ(zib_reloc_rule_for_code(f.file, ZIB_RELOC_CTOR), nullptr);
}

// Applies relocations to a 16-byte section through both entry points, the one that takes a
// relocation record and the one that takes a finished value, and checks that each refuses a place
// that doesn't fit wholly inside.
TEST(RelocApply, PlacesValuesAndRefusesPlacesPastTheEnd)
{
  scratch_file f;
  zib_section *text = f.section(".text", 16, 0x1000);
  zib_section *data = f.section(".data", 16, 0x12000);
  // A nonzero offset shows that the input section's position in its output section is counted.
  // Without it the first case would store 0x12009 instead of 0x1200d.
  data->output_offset = 4;
  zib_symbol *target = f.symbol("target", data, 8, ZIB_SYM_GLOBAL);
  zib_symbol *undefined = f.symbol("nowhere", &zib_und_section, 0, 0);
  // Differs from the strong undefined symbol in the weak flag alone, and that flag decides between
  // an error and the value 0.
  zib_symbol *weak = f.symbol("maybe", &zib_und_section, 0, ZIB_SYM_WEAK);
  zib_reloc_rule word = plain_rule(2, 32, 1);
  zib_reloc_rule half_pcrel = plain_rule(1, 16, 2, true);

  struct apply_case {
    const char *what;
    zib_symbol **symbol;
    const zib_reloc_rule *rule;
    zib_vma address, addend;
    int status;
    uint32_t stored;     // the 32-bit word at 12 afterwards (4-byte cases)
  };
  // In the first row the word covers bytes 12 to 15 and just fits; its value is 0x12000 + 4 + 8 +
  // 1 = 0x1200d. At 14 the word would end at 18, past the size of 16. The weak undefined symbol
  // counts as 0, which leaves the addend 5.
  const apply_case cases[] = {
    { "word at the last full place", &target, &word, 12, 1, zib_reloc_ok, 0x1200d },
    { "word at 14 would pass the end", &target, &word, 14, 0, zib_reloc_out_of_range, 0 },
    { "word at the size", &target, &word, 16, 0, zib_reloc_out_of_range, 0 },
    { "undefined strong", &undefined, &word, 12, 0, zib_reloc_undefined, 0 },
    { "undefined weak is 0", &weak, &word, 12, 5, zib_reloc_ok, 5 },
  };
  for (const apply_case &c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed for each case, so the word read back holds what this one relocation stored and
    // nothing from the case before.
    uint8_t contents[16] = {};
    // The record refers to the symbol through a pointer to a symbol pointer, as relocations share
    // the slots of a symbol table. That is why the cases hold addresses of the local pointers.
    zib_reloc r { c.symbol, c.address, c.addend, c.rule };
    EXPECT_EQ(zib_perform_reloc(f.file, &r, contents, text, nullptr, nullptr), c.status);
    // An undefined strong symbol is reported, yet its word is still checked to be 0. The refused
    // places are left out, because they have no stored value to compare.
    if (c.status == zib_reloc_ok || c.status == zib_reloc_undefined) {
      EXPECT_EQ(zib_fetch_be32(contents + 12), c.stored);
    }
  }
  // Pc-relative: target (0x12000 + 4 + 8) relative to the place 0x1000 + 2 is too far for
  // a signed halfword; a symbol at 0x1000 + 10 is 8 bytes ahead.
  uint8_t contents[16] = {};
  zib_reloc r { &target, 2, 0, &half_pcrel };
  EXPECT_EQ(zib_perform_reloc(f.file, &r, contents, text, nullptr, nullptr), zib_reloc_overflow);
  // Clears whatever the overflowing attempt may have left in the halfword, so the next result
  // can't include it.
  memset(contents, 0, sizeof contents);
  zib_symbol *near = f.symbol("near", text, 10, ZIB_SYM_GLOBAL);
  r = { &near, 2, 0, &half_pcrel };
  EXPECT_EQ(zib_perform_reloc(f.file, &r, contents, text, nullptr, nullptr), zib_reloc_ok);
  // The symbol lies at 0x100a and the place at 0x1002, which gives 8. Had the place's offset of 2
  // in the section been ignored, the field would hold 10.
  EXPECT_EQ(zib_fetch_be16(contents + 2), 8u);

  // Final-link relocation: the same range rule, and the signed 8-bit field of a byte.
  zib_reloc_rule byte = plain_rule(0, 8, 2);
  // As long as the .text section, whose size sets the limit: byte 15 is the last valid place and
  // 16 is the first one refused.
  uint8_t place[16] = {};
  EXPECT_EQ(zib_final_link_relocate(&byte, f.file, text, place, 15, 0x7f, 0), zib_reloc_ok);
  EXPECT_EQ(place[15], 0x7f);
  EXPECT_EQ(zib_final_link_relocate(&byte, f.file, text, place, 16, 1, 0),
            zib_reloc_out_of_range);
  // These values and the two in the next loop sit on either side of the signed 8-bit limits, so a
  // range test that is off by one fails here.
  for (int v : { -128, -1, 0, 127 }) {
    uint8_t b = 0;
    EXPECT_EQ(zib_relocate_contents(&byte, f.file, zib_vma(v), &b), zib_reloc_ok) << v;
  }
  for (int v : { -129, 128 }) {
    uint8_t b = 0;
    EXPECT_EQ(zib_relocate_contents(&byte, f.file, zib_vma(v), &b), zib_reloc_overflow) << v;
  }
}

// ============================================================================================
// Hash and string tables
// ============================================================================================

TEST(HashTables, LookupReplaceTraverseAndStringIndexes)
{
  zib_hash_table t;
  // A deliberately small table size; the entry function given here is the one that allocates each
  // new entry.
  ASSERT_TRUE(zib_hash_table_init_sized(&t, zib_hash_new_entry, 7));
  EXPECT_EQ(zib_hash_lookup(&t, "alpha", false, false), nullptr);
  // The third argument decides whether a missing name is created: without it the lookup above
  // gives null, with it an entry appears. A second creating lookup of the same name must return
  // that same entry and not add another.
  zib_hash_entry *a = zib_hash_lookup(&t, "alpha", true, true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(zib_hash_lookup(&t, "alpha", true, true), a);
  EXPECT_EQ(a->hash, zib_hash_string("alpha"));
  // The hash has to depend on the order of the characters and not just on which ones occur.
  EXPECT_NE(zib_hash_string("ab"), zib_hash_string("ba"));
  zib_hash_entry *b = zib_hash_lookup(&t, "beta", true, false);
  // The new entry is allocated outside the table and knows nothing of its place yet. It takes over
  // the old entry's string and hash, because later lookups of "beta" have to find it by them.
  zib_hash_entry *replacement = zib_hash_new_entry(nullptr, &t, "beta");
  replacement->string = b->string;
  replacement->hash = b->hash;
  zib_hash_replace(&t, b, replacement);
  EXPECT_EQ(zib_hash_lookup(&t, "beta", false, false), replacement);
  int seen = 0;
  zib_hash_traverse(&t, [] (zib_hash_entry *, void *n) { ++*static_cast<int *>(n); return true; },
                    &seen);
  // The replaced entry no longer counts: alpha and the new beta are the two entries visited.
  EXPECT_EQ(seen, 2);
  zib_hash_table_free(&t);

  zib_string_table *s = zib_string_table_create();
  // An index is the byte offset of a string, with its closing zero counted. "one" takes bytes 0 to
  // 3, so "two" starts at 4 and the next new string at 8, for a total of 12. The third argument
  // turns the search for an equal string on or off.
  EXPECT_EQ(zib_string_table_add(s, "one", true, true), 0);
  EXPECT_EQ(zib_string_table_add(s, "two", true, false), 4);
  EXPECT_EQ(zib_string_table_add(s, "one", true, true), 0);        // hashed: the same index
  EXPECT_EQ(zib_string_table_add(s, "one", false, true), 8);       // unhashed: a new one
  EXPECT_EQ(zib_string_table_size(s), 12u);
  zib_string_table_free(s);
  zib_string_table *p = zib_string_table_create_prefixed();
  // In the prefixed form two length bytes stand before each string, and the index points past
  // them. "ab" therefore starts at 2 and its record takes 5 bytes; "c" starts at 5 + 2 = 7, and
  // its 4 bytes bring the total to 9.
  EXPECT_EQ(zib_string_table_add(p, "ab", true, true), 2);
  EXPECT_EQ(zib_string_table_add(p, "c", true, true), 7);
  EXPECT_EQ(zib_string_table_size(p), 9u);
  temp_dir dir;
  // Opened in a big-endian format, which is why the length 3 is expected as the bytes 0, 3. The
  // length counts the closing zero.
  zib_file *out = zib_open_write(dir.file("strings").c_str(), "coff-sh");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(zib_string_table_emit(out, p));
  // Closing this way adds no headers or other object data, so the file holds the nine bytes of the
  // table alone. It is read after the close, when buffered output has reached it.
  zib_close_without_writing(out);
  EXPECT_EQ(read_file(dir.file("strings")),
            (std::vector<uint8_t> { 0, 3, 'a', 'b', 0, 0, 2, 'c', 0 }));
  zib_string_table_free(p);
}

// ============================================================================================
// The link hash table
// ============================================================================================

// A link of hand-made symbols: two input files, a table and callbacks that log.
struct link_bench {
  scratch_file output { "srec", "out" };
  scratch_file a { "srec", "a.o" }, b { "srec", "b.o" };
  zib_section *sec_a, *sec_b;
  zib_link_info info {};
  std::string log;
  // The callbacks are captureless lambdas used as plain function pointers, so they reach the log
  // through this pointer. It names the bench built last: once a second bench exists, everything is
  // logged there, even for a link run on the first.
  static link_bench *current;

  link_bench ()
  {
    current = this;
    sec_a = a.section(".text");
    sec_b = b.section(".text");
    // The table is filled by position, so the order of the lambdas has to follow the order of the
    // members in the library's callback structure. Each one logs its call and returns true, which
    // lets the link go on after a problem.
    static const zib_link_callbacks callbacks = {
      [] (zib_link_info *, zib_file *m, const char *n) { say("member_wanted", n, m->filename); return true; },
      [] (zib_link_info *, const char *n, zib_file *, zib_section *, zib_vma, zib_file *,
          zib_section *, zib_vma) { say("duplicate_definition", n); return true; },
      [] (zib_link_info *, const char *n, zib_file *, zib_link_entry_kind ok, zib_size os,
          zib_file *, zib_link_entry_kind nk, zib_size ns) {
        // Logs the old kind and size, then the new ones. For instance, 5/8/3/0 is a common of 8
        // bytes met by a definition, for which the size is given as 0.
        say("duplicate_common", n, (std::to_string(ok) + "/" + std::to_string(os) + "/"
                                    + std::to_string(nk) + "/" + std::to_string(ns)).c_str());
        return true; },
      [] (zib_link_info *, zib_link_hash_entry *e, int code, zib_file *, zib_section *,
          zib_vma) { say("set_element", e->root.string, zib_reloc_code_name(code)); return true; },
      [] (zib_link_info *, bool ctor, const char *n, zib_file *, zib_section *, zib_vma) {
        say(ctor ? "constructor" : "destructor", n); return true; },
      [] (zib_link_info *, const char *w, const char *n, zib_file *, zib_section *, zib_vma) {
        say("warning_text", n, w); return true; },
      [] (zib_link_info *, const char *n, zib_file *, zib_section *, zib_vma) {
        say("undefined_reference", n); return true; },
      [] (zib_link_info *, const char *n, const char *, zib_vma, zib_file *, zib_section *,
          zib_vma) { say("overflow_report", n); return true; },
      [] (zib_link_info *, const char *m, zib_file *, zib_section *, zib_vma) {
        say("dangerous_reloc", m); return true; },
      [] (zib_link_info *, const char *n, zib_file *, zib_section *, zib_vma) {
        say("unattached_reloc_report", n); return true; },
      [] (zib_link_info *, const char *n, zib_file *, zib_section *, zib_vma) {
        say("symbol_notice", n); return true; },
    };
    info.callbacks = &callbacks;
    info.hash = zib_plain_link_table_create(output.file);
    EXPECT_NE(info.hash, nullptr);
  }
  // The body runs before the members are destroyed, so the table is freed while the bench's own
  // files, to which its entries refer, are still open.
  ~link_bench () { zib_link_hash_table_free(info.hash); }
  // Adds one "what name more;" item to the current bench's log. The semicolon ends each item, so a
  // test can compare a whole sequence of calls as one string.
  static void say (const char *what, const char *name, const char *more = nullptr)
  {
    current->log += std::string(what) + " " + name + (more ? std::string(" ") + more : "") + ";";
  }
  // Creates nothing and follows nothing: an absent name gives null, and an indirect or warning
  // entry is returned itself and not the entry it stands for.
  zib_link_hash_entry *lookup (const char *name)
  {
    return zib_link_hash_lookup(info.hash, name, false, false, false);
  }
  // Feeds one symbol to the linker as if it had been read from the file. For a common symbol the
  // value is its size; the string is the target's name for an indirect symbol and the text for a
  // warning. The collect flag turns on the recognition of constructor names.
  bool enter (zib_file *file, const char *name, uint32_t flags, zib_section *section,
              zib_vma value, const char *string = nullptr, bool collect = false)
  {
    return zib_link_enter_symbol(&info, file, name, flags, section, value, string, false,
                                 collect, nullptr);
  }
  bool referenced (const char *name)
  {
    return zib_link_entry_referenced(info.hash, lookup(name));
  }
};
link_bench *link_bench::current;

// What the entry "sym" holds before the new symbol comes, made by entering symbols of
// file a (the indirect and warning entries stand for "tgt", defined in a).
void prepare (link_bench &t, zib_link_entry_kind kind)
{
  // Passed as the section of a symbol to make it common, in which case the value 8 below is a size
  // and not an address.
  zib_section *com = &zib_com_section;
  // The target exists before the switch, so the indirect and warning cases find it defined. For
  // the other kinds it is an unrelated entry.
  t.enter(t.a.file, "tgt", ZIB_SYM_GLOBAL, t.sec_a, 4);
  switch (kind) {
  // A creating lookup makes the entry without entering any symbol, which is how it stays in the
  // "new" state.
  case zib_link_new: zib_link_hash_lookup(t.info.hash, "sym", true, false, false); break;
  case zib_link_undefined: t.enter(t.a.file, "sym", 0, &zib_und_section, 0); break;
  case zib_link_undefined_weak: t.enter(t.a.file, "sym", ZIB_SYM_WEAK, &zib_und_section, 0); break;
  case zib_link_defined: t.enter(t.a.file, "sym", ZIB_SYM_GLOBAL, t.sec_a, 4); break;
  case zib_link_defined_weak: t.enter(t.a.file, "sym", ZIB_SYM_WEAK, t.sec_a, 4); break;
  case zib_link_common: t.enter(t.a.file, "sym", ZIB_SYM_GLOBAL, com, 8); break;
  case zib_link_indirect: t.enter(t.a.file, "sym", ZIB_SYM_INDIRECT, t.sec_a, 0, "tgt"); break;
  case zib_link_warning:
    // The entry is created first and then turned into a warning. At that point it refers to a
    // fresh entry with no definition, so the link is redirected by hand.
    zib_link_hash_lookup(t.info.hash, "sym", true, false, false);
    t.enter(t.a.file, "sym", ZIB_SYM_WARNING, t.sec_a, 0, "W");
    // "sym" now warns about a new entry: make that one stand for "tgt".
    t.lookup("sym")->u.indirect.link = t.lookup("tgt");
    break;
  }
  // Drops anything logged while the starting state was built, so the test sees the callbacks of
  // the next symbol alone.
  t.log.clear();
}

// Enters each of eight sorts of symbol over each of eight starting kinds and compares the
// resulting kind and the callbacks with a fixed table. A change to a combination rule shows up as
// the one cell it affects.
TEST(LinkHashTable, CombinationTableCellByCell)
{
  // The section is held as a number because b's .text belongs to a bench that is built anew for
  // each cell.
  struct row { const char *name; uint32_t flags; int section; const char *string; };
  // section: 0 undefined, 1 b's .text, 2 the common section, 3 the indirect section.
  const row rows[8] = {
    { "undefined", 0, 0, nullptr }, { "undefined weak", ZIB_SYM_WEAK, 0, nullptr },
    { "defined", ZIB_SYM_GLOBAL, 1, nullptr }, { "defined weak", ZIB_SYM_WEAK, 1, nullptr },
    { "common", ZIB_SYM_GLOBAL, 2, nullptr }, { "indirect", 0, 3, "tgt2" },
    { "warning", ZIB_SYM_WARNING, 1, "warn" }, { "set", ZIB_SYM_CONSTRUCTOR, 1, nullptr },
  };
  // The numbers are the entry kinds in enumeration order: 0 new, 1 undefined, 2 undefined weak, 3
  // defined, 4 defined weak, 5 common, 6 indirect and 7 warning.
  struct cell { int kind; const char *log; };
  const char *dd = "duplicate_definition sym;";
  const char *se = "set_element sym ZIB_RELOC_CTOR;";
  // A set element that meets an indirect or warning entry is passed on to the entry it stands for,
  // so the callback names "tgt" while "sym" keeps its kind.
  const char *st = "set_element tgt ZIB_RELOC_CTOR;";
  // [row][entry kind before]: the kind of "sym" afterwards (as found in the table, not
  // followed) and the callbacks called.
  const cell expected[8][8] = {
    /* undefined */ { { 1, "" }, { 1, "" }, { 1, "" }, { 3, "" }, { 4, "" }, { 5, "" },
                      { 6, "" }, { 7, "warning_text sym W;" } },
    /* undef weak */ { { 2, "" }, { 1, "" }, { 2, "" }, { 3, "" }, { 4, "" }, { 5, "" },
                       { 6, "" }, { 7, "warning_text sym W;" } },
    /* defined */ { { 3, "" }, { 3, "" }, { 3, "" }, { 3, dd }, { 3, "" },
                    { 3, "duplicate_common sym 5/8/3/0;" }, { 6, dd }, { 7, dd } },
    /* defined weak */ { { 4, "" }, { 4, "" }, { 4, "" }, { 3, "" }, { 4, "" }, { 5, "" },
                         { 6, "" }, { 7, "" } },
    /* common */ { { 5, "" }, { 5, "" }, { 5, "" }, { 3, "duplicate_common sym 3/0/5/16;" },
                   { 4, "duplicate_common sym 4/0/5/16;" }, { 5, "duplicate_common sym 5/8/5/16;" },
                   { 6, "duplicate_common sym 3/0/5/16;" },
                   { 7, "warning_text sym W;duplicate_common sym 3/0/5/16;" } },
    /* indirect */ { { 6, "" }, { 6, "" }, { 6, "" }, { 3, dd }, { 6, "" },
                     { 6, "duplicate_common sym 5/8/6/0;" }, { 6, dd }, { 7, dd } },
    /* warning */ { { 7, "" }, { 1, "warning_text sym warn;" }, { 2, "warning_text sym warn;" },
                    { 7, "" }, { 7, "" }, { 5, "warning_text sym warn;" }, { 7, "" }, { 7, "" } },
    /* set */ { { 0, se }, { 1, se }, { 2, se }, { 3, se }, { 4, se }, { 5, se }, { 6, st },
                { 7, st } },
  };
  for (int r = 0; r < 8; r++)
    for (int k = 0; k < 8; k++) {
      SCOPED_TRACE(std::string(rows[r].name) + " over kind " + std::to_string(k));
      // A fresh table for each cell, because entering a symbol changes the entry for good and one
      // cell must not start from the result of another.
      link_bench t;
      prepare(t, zib_link_entry_kind(k));
      zib_section *sections[] = { &zib_und_section, t.sec_b, &zib_com_section, &zib_ind_section };
      // The common row is entered with size 16, different from the 8 bytes already there, so the
      // two sizes can be told apart in the log. The other rows use 8, which also differs from the
      // value 4 of the earlier definition.
      ASSERT_TRUE(t.enter(t.b.file, "sym", rows[r].flags, sections[rows[r].section],
                          r == 4 ? 16 : 8, rows[r].string));
      // The lookup doesn't follow links; otherwise kinds 6 and 7 would be hidden behind the kind
      // of the target.
      zib_link_hash_entry *e = t.lookup("sym");
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(int(e->kind), expected[r][k].kind);
      EXPECT_EQ(t.log, expected[r][k].log);
    }
}

// Goes past kinds and callbacks to the data an entry keeps: which section, value, size or file
// won, and what a later lookup finds.
TEST(LinkHashTable, WhatTheCellsLeaveBehind)
{
  {  // a strong definition replaces a weak one; a weak one after a strong changes nothing
    link_bench t;
    t.enter(t.a.file, "f", ZIB_SYM_WEAK, t.sec_a, 4);
    // The strong definition comes second and still wins, bringing b's section and value 8. The
    // weak one entered after it with 12 must leave that 8 in place.
    t.enter(t.b.file, "f", ZIB_SYM_GLOBAL, t.sec_b, 8);
    EXPECT_EQ(t.lookup("f")->u.defined.section, t.sec_b);
    t.enter(t.a.file, "f", ZIB_SYM_WEAK, t.sec_a, 12);
    EXPECT_EQ(t.lookup("f")->u.defined.value, 8u);
  }
  {  // commons: 24 then 8 keeps 24 and power 4; the section is the file's "COMMON"
    link_bench t;
    // The larger size comes first, so the test catches a rule that simply takes the latest size.
    // The section's owner is then expected to be file a, which offered the 24 bytes.
    t.enter(t.a.file, "c", ZIB_SYM_GLOBAL, &zib_com_section, 24);
    t.enter(t.b.file, "c", ZIB_SYM_GLOBAL, &zib_com_section, 8);
    zib_link_hash_entry *c = t.lookup("c");
    EXPECT_EQ(c->u.common.size, 24u);
    EXPECT_EQ(c->u.common.info->alignment_power, 4u);
    EXPECT_STREQ(c->u.common.info->section->name, "COMMON");
    EXPECT_EQ(c->u.common.info->section->owner, t.a.file);
    // A common still waits for a possible definition, so it stands on the table's list of
    // undefined symbols, here as the first entry.
    EXPECT_EQ(t.info.hash->undefined_head, c);
    // The power is that of the smallest power of two not below the size, capped at 4. Size 3 needs
    // 4 bytes and gives 2, 9 needs 16 and gives 4; 100 would need 128, power 7, but is held at 4.
    const std::pair<zib_size, unsigned> powers[] = { { 1, 0 }, { 2, 1 }, { 3, 2 }, { 8, 3 },
                                                     { 9, 4 }, { 100, 4 } };
    for (auto [size, power] : powers)
      EXPECT_EQ(zib_common_alignment_power(size), power) << size;
  }
  {  // two strong absolute definitions with equal values are no duplicate
    link_bench t;
    t.enter(t.a.file, "k", ZIB_SYM_GLOBAL, &zib_abs_section, 5);
    t.enter(t.b.file, "k", ZIB_SYM_GLOBAL, &zib_abs_section, 5);
    EXPECT_EQ(t.log, "");
    // The same name with the value 6 instead of 5 is a real conflict, so the exemption depends on
    // the values being equal and not merely on both being absolute.
    t.enter(t.b.file, "k", ZIB_SYM_GLOBAL, &zib_abs_section, 6);
    EXPECT_EQ(t.log, "duplicate_definition k;");
  }
  {  // a warning is given once, however often the name is referenced afterwards
    link_bench t;
    t.enter(t.a.file, "old_api", ZIB_SYM_WARNING, t.sec_a, 0, "old_api is obsolete");
    // The definition comes from the file that gave the warning and doesn't set it off. The first
    // reference from b does, and the second one finds it already given.
    t.enter(t.a.file, "old_api", ZIB_SYM_GLOBAL, t.sec_a, 4);
    t.enter(t.b.file, "old_api", 0, &zib_und_section, 0);
    t.enter(t.b.file, "old_api", 0, &zib_und_section, 0);
    EXPECT_EQ(t.log, "warning_text old_api old_api is obsolete;");
    // The warning entry stands for the definition, and a lookup that follows finds it.
    zib_link_hash_entry *e = zib_link_hash_lookup(t.info.hash, "old_api", false, false, true);
    EXPECT_EQ(e->kind, zib_link_defined);
    // A warning about a name already referenced is given at once.
    t.log.clear();
    // The reference has to come before the warning here. The entry remembers it even after the
    // definition has replaced the undefined state, which is what makes the warning fire at once.
    t.enter(t.b.file, "used", 0, &zib_und_section, 0);
    t.enter(t.a.file, "used", ZIB_SYM_GLOBAL, t.sec_a, 0);
    EXPECT_TRUE(t.referenced("used"));
    t.enter(t.a.file, "used", ZIB_SYM_WARNING, t.sec_a, 0, "careful");
    EXPECT_EQ(t.log, "warning_text used careful;");
  }
  {  // an indirect entry passes the reference on to its target
    link_bench t;
    // The target isn't known yet, so the alias creates it as undefined and records file a as the
    // one that needs it. The later definition from b fills in that same entry, and a following
    // lookup of the alias arrives there.
    t.enter(t.a.file, "alias", 0, &zib_ind_section, 0, "real");
    EXPECT_EQ(t.lookup("real")->kind, zib_link_undefined);
    EXPECT_EQ(t.lookup("real")->u.undefined.file, t.a.file);
    t.enter(t.b.file, "real", ZIB_SYM_GLOBAL, t.sec_b, 4);
    EXPECT_EQ(zib_link_hash_lookup(t.info.hash, "alias", false, false, true), t.lookup("real"));
  }
  {  // the notice table
    link_bench t;
    zib_hash_table notice;
    ASSERT_TRUE(zib_hash_table_init(&notice, zib_hash_new_entry));
    // Creating an entry is all it takes to watch a name. The table has to be attached to the link
    // before the symbols are entered, since the check is made as each one comes in.
    zib_hash_lookup(&notice, "watched", true, false);
    t.info.notice_table = &notice;
    t.enter(t.a.file, "watched", ZIB_SYM_GLOBAL, t.sec_a, 0);
    t.enter(t.a.file, "other", ZIB_SYM_GLOBAL, t.sec_a, 0);
    EXPECT_EQ(t.log, "symbol_notice watched;");
    zib_hash_table_free(&notice);
  }
}

TEST(LinkHashTable, ConstructorNamesUnderCollect)
{
  struct name_case { const char *name; const char *log; };
  const name_case cases[] = {
    { "_GLOBAL_$I$setup", "constructor _GLOBAL_$I$setup;" },
    { "___GLOBAL_$D$teardown", "destructor ___GLOBAL_$D$teardown;" },
    { "_GLOBAL_.I.dots", "constructor _GLOBAL_.I.dots;" },
    { "_GLOBAL_$I.mixed", "" },        // the characters around the letter differ
    { "_GLOBAL_$X$other", "" },
    { "GLOBAL_$I$bare", "" },          // no leading underscore
    { "_GLOBAL_$I", "" },
  };
  for (const name_case &c : cases) {
    link_bench t;
    t.enter(t.a.file, c.name, ZIB_SYM_GLOBAL, t.sec_a, 0, nullptr, true);
    EXPECT_EQ(t.log, c.log) << c.name;
    t.log.clear();
    // Building this bench redirects the callbacks to its own log, so the first bench has to be
    // checked before this point. Here the same names are entered without collecting, and none may
    // be reported.
    link_bench quiet;
    quiet.enter(quiet.a.file, c.name, ZIB_SYM_GLOBAL, quiet.sec_a, 0, nullptr, false);
    EXPECT_EQ(quiet.log, "") << c.name;
  }
}

TEST(LinkHashTable, WrappedLookups)
{
  link_bench t;
  zib_hash_table wrap;
  ASSERT_TRUE(zib_hash_table_init(&wrap, zib_hash_new_entry));
  // The wrapped name is listed without any prefix character, because the lookup takes the prefix
  // off before it searches this table.
  zib_hash_lookup(&wrap, "malloc", true, false);
  t.info.wrap_table = &wrap;
  // The symbol prefix of COFF names ('_') is kept in front.
  scratch_file coff("coff-sh", "c.o");
  // From "_malloc" the prefix is removed, "malloc" is found in the table, and the prefix is put
  // back before "__wrap_malloc". That accounts for the three underscores in the result.
  zib_link_hash_entry *w = zib_wrapped_link_hash_lookup(coff.file, &t.info, "_malloc", true,
                                                        false, false);
  EXPECT_STREQ(w->root.string, "___wrap_malloc");
  // The reverse direction: without the prefix this is "__real_malloc", whose remainder is a
  // wrapped name, so it leads to the plain "_malloc".
  zib_link_hash_entry *r = zib_wrapped_link_hash_lookup(coff.file, &t.info, "___real_malloc",
                                                        true, false, false);
  EXPECT_STREQ(r->root.string, "_malloc");
  // "free" isn't in the wrap table, so its name passes through unchanged.
  EXPECT_STREQ(zib_wrapped_link_hash_lookup(coff.file, &t.info, "_free", true, false, false)
                 ->root.string, "_free");
  // Formats without a prefix: the bare name.
  EXPECT_STREQ(zib_wrapped_link_hash_lookup(t.a.file, &t.info, "malloc", true, false, false)
                 ->root.string, "__wrap_malloc");
  zib_hash_table_free(&wrap);
}

// ============================================================================================
// Linking files
// ============================================================================================

std::string endian_suffix (bool little) { return little ? "le" : "be"; }

// Gives the inputs in link order. The helpers come last, because an archive is searched for names
// already referenced, and it is main that refers to them.
std::vector<std::string> three_parts (bool little, bool archive = false)
{
  std::string e = endian_suffix(little);
  return { fixture("link_runtime-" + e + ".o"), fixture("link_main-" + e + ".o"),
           archive ? fixture("libhelpers-" + e + ".a") : fixture("link_helpers-" + e + ".o") };
}

// Runs the tool's link command and returns its status and both output texts. The options go before
// the inputs on the command line.
tool_result link (const std::string &out, const std::string &format,
                  const std::vector<std::string> &inputs, std::vector<std::string> options = {})
{
  std::vector<std::string> args { "link", "-o", out, "-b", format };
  args.insert(args.end(), options.begin(), options.end());
  args.insert(args.end(), inputs.begin(), inputs.end());
  return run_zibtool(args);
}

// The loaded bytes of a file by address, as the library reads them back.
std::map<zib_vma, uint8_t> loaded_bytes (const std::string &path, const char *format,
                                         zib_vma binary_base = 0)
{
  // Keyed by address, so files that split the same memory into different sections compare equal.
  std::map<zib_vma, uint8_t> bytes;
  zib_file *f = zib_open_read(path.c_str(), format);
  EXPECT_NE(f, nullptr);
  if (!f)
    return bytes;
  EXPECT_TRUE(zib_identify_format(f, zib_kind_object)) << path;
  for (zib_section *s = f->sections; s; s = s->next) {
    // Sections that aren't loaded, such as a bss, have no bytes in the file and are passed over.
    if (!(s->flags & ZIB_SEC_LOAD))
      continue;
    std::vector<uint8_t> b(s->size);
    EXPECT_TRUE(zib_read_section_bytes(f, s, b.data(), 0, s->size));
    // The base is added for raw images, which carry no addresses of their own and would otherwise
    // appear to start at 0.
    for (zib_size i = 0; i < s->size; i++)
      bytes[binary_base + s->vma + i] = b[i];
  }
  zib_close_file(f);
  return bytes;
}

// The parameter is true for the little-endian fixtures and false for the big-endian ones, so each
// test below runs once for each byte order.
class ThreePartProgram : public ::testing::TestWithParam<bool> {};

TEST_P(ThreePartProgram, LinksWithTheHelpersAsObjectOrArchiveMember)
{
  bool little = GetParam();
  temp_dir dir;
  std::vector<uint8_t> linked[2];
  for (bool archive : { false, true }) {
    SCOPED_TRACE(archive ? "helpers from the archive" : "helpers as an object");
    // Both rounds write to the same name, so the result is read into memory before the next link
    // replaces it.
    std::string out = dir.file("p.bin");
    tool_result r = link(out, "binary", three_parts(little, archive));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The one common, 8 bytes in main and 24 in the helpers, is reported and kept at 24.
    EXPECT_NE(r.out.find("duplicate_common _scratch"), std::string::npos) << r.out;
    // The callback must appear when the helpers come from the archive, and must not appear when
    // they are named directly as an object.
    EXPECT_EQ(r.out.find("member_wanted") != std::string::npos, archive) << r.out;
    linked[archive] = read_file(out);
  }
  // Where the helpers came from must not show in the result: the two images are the same byte for
  // byte.
  EXPECT_EQ(linked[0], linked[1]);
}

// Decodes a call from the main object into the helpers in the linked output and works out by hand
// where it leads, which checks the displacement independently of the relocation code.
TEST_P(ThreePartProgram, TheCrossObjectBsrLandsOnItsTarget)
{
  bool little = GetParam();
  temp_dir dir;
  // This format is used because its text lists the symbols with their addresses and also carries
  // the loaded bytes.
  std::string out = dir.file("p.symbolsrec");
  tool_result r = link(out, "symbolsrec", three_parts(little));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string text = read_text(out);
  // Finds the "  name $hex" entry of a symbol. The spaces and the dollar sign around the name keep
  // it from matching part of a longer one. The digits start 4 characters beyond the name's length:
  // two spaces, one space and the dollar sign. A missing name fails the test and gives 0.
  auto address_of = [&] (const std::string &name) {
    size_t at = text.find("  " + name + " $");
    EXPECT_NE(at, std::string::npos) << name << "\n" << text;
    return at == std::string::npos ? 0u : zib_vma(strtoul(text.c_str() + at + name.size() + 4,
                                                          nullptr, 16));
  };
  zib_vma main_at = address_of("_main"), add_three = address_of("_add_three");
  std::map<zib_vma, uint8_t> bytes = loaded_bytes(out, nullptr);
  // SH instructions are two bytes long, so the three before the call take 6.
  zib_vma bsr_at = main_at + 6;   // after sts.l, mov.l and mov
  uint32_t insn = little ? bytes[bsr_at] | bytes[bsr_at + 1] << 8
                         : bytes[bsr_at] << 8 | bytes[bsr_at + 1];
  // The top four bits 0xb mark a bsr and the lower twelve hold its displacement. If this isn't a
  // bsr, decoding the rest would mean nothing, so the test stops.
  ASSERT_EQ(insn & 0xf000, 0xb000u) << std::hex << insn;
  int32_t disp = int32_t(insn & 0xfff);
  // Extends the sign of the 12-bit field: 0xfff is 4095, and minus 4096 it becomes -1.
  if (disp & 0x800)
    disp -= 0x1000;
  // The displacement counts halfwords from the address of the bsr plus 4. A field of 0x010, for
  // example, would lead to bsr_at + 4 + 32.
  EXPECT_EQ(bsr_at + 4 + 2 * disp, add_three);
  // The text starts at 0x1000 and the data on the next 16-byte boundary after it.
  EXPECT_EQ(address_of("_start"), 0x1000u);
  EXPECT_EQ(address_of("_base") % 16, 0u);
}

TEST_P(ThreePartProgram, EveryTextFormatLoadsTheSameBytes)
{
  bool little = GetParam();
  temp_dir dir;
  ASSERT_EQ(link(dir.file("p.srec"), "srec", three_parts(little)).status, 0);
  // The S-record output serves as the reference, because it states an address for its data. The
  // assertion below stops the test if it is empty, since the comparisons would then prove nothing.
  std::map<zib_vma, uint8_t> reference = loaded_bytes(dir.file("p.srec"), "srec");
  ASSERT_FALSE(reference.empty());
  // Every format holds the same bytes at the same addresses; where one holds more (the
  // gaps and the bss of Tektronix hex, the gaps of a raw image) they are zero.
  struct format_case { const char *format, *name; zib_vma base; };
  // The raw image needs the base 0x1000, where the text of the linked program starts; the other
  // formats record their addresses themselves.
  const format_case formats[] = { { "ihex", "p.hex", 0 }, { "tekhex", "p.tek", 0 },
                                  { "symbolsrec", "p.sym", 0 }, { "binary", "p.bin", 0x1000 } };
  for (const format_case &f : formats) {
    SCOPED_TRACE(f.format);
    std::string out = dir.file(f.name);
    tool_result r = link(out, f.format, three_parts(little));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::map<zib_vma, uint8_t> bytes = loaded_bytes(out, f.format, f.base);
    for (auto [address, byte] : reference)
      EXPECT_EQ(bytes[address], byte) << std::hex << address;
    // Looks in the other direction: an address that the reference lacks may appear, but its byte
    // has to be zero.
    for (auto [address, byte] : bytes)
      if (!reference.count(address)) {
        EXPECT_EQ(byte, 0) << std::hex << address;
      }
  }
}

// Names the instances by byte order, so a failure reads as Big or Little instead of an index.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ThreePartProgram, ::testing::Values(false, true),
                         [] (const auto &info) { return info.param ? "Little" : "Big"; });

// Each case breaks one thing about a link that otherwise works and expects status 1 with a
// message. Problems with symbols are reported on the tool's output, while a missing entry symbol
// or archive map is reported on its error stream.
TEST(GenericLink, ErrorsOfTheLinkAreReportedAndFailIt)
{
  temp_dir dir;
  std::string out = dir.file("x.srec");
  struct error_case {
    const char *what;
    std::vector<std::string> inputs, options;
    const char *out_text, *err_text;
  };
  const error_case cases[] = {
    { "a missing part", { fixture("link_runtime-be.o"), fixture("link_main-be.o") }, {},
      "undefined_reference _add_three " , "" },
    { "a part twice", { fixture("link_runtime-be.o"), fixture("link_main-be.o"),
                        fixture("link_helpers-be.o"), fixture("link_helpers-be.o") }, {},
      "duplicate_definition _add_three ", "" },
    { "an entry that is not there", three_parts(false), { "-e", "_nothere" }, "",
      "entry symbol _nothere not defined" },
    { "an archive without a map", { fixture("link_main-be.o"), fixture("libnomap-be.a") }, {},
      "", "Archive has no index; run ranlib to add one" },
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.what);
    tool_result r;
    // The result is assigned inside the lambda but declared outside it, so it is still there to
    // check once the capture has ended.
    std::string library = stderr_of([&] { r = link(out, "srec", c.inputs, c.options); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.out_text), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.err_text), std::string::npos) << r.err;
  }
}

// Calls one step of the generic linker directly. A relocatable link has to carry the input's
// relocations over, and the S-record output has no place for them, so the step must refuse and not
// drop them.
TEST(GenericLink, RelocatableInputIntoAnOutputSectionWithoutRelocations)
{
  zib_file *in = zib_open_read(fixture("parts_a-be.o").c_str(), nullptr);
  ASSERT_TRUE(zib_identify_format(in, zib_kind_object));
  link_bench t;
  t.info.relocatable = true;
  zib_section *text_in = zib_find_section(in, ".text");
  zib_section *text_out = t.output.section(".text", text_in->size);
  // Does by hand what a linker's layout does: the input section is placed at the start of its
  // output section before the link order that copies it is made.
  text_in->output_section = text_out;
  text_in->output_offset = 0;
  zib_link_order *order = zib_new_link_order(t.output.file, text_out);
  // An indirect order takes its contents from an input section, which is why the section is stored
  // in the union below.
  order->kind = zib_link_order_indirect;
  order->size = text_in->size;
  order->u.section = text_in;
  std::string library = stderr_of([&] {
    EXPECT_FALSE(zib_indirect_link_order(t.output.file, &t.info, text_out, order, false));
  });
  // Read before the next library call, which might set another error.
  EXPECT_EQ(zib_last_error(), zib_err_wrong_format);
  EXPECT_NE(library.find("Attempt to do relocateable link with coff-sh input and srec output"),
            std::string::npos) << library;
  zib_close_file(in);
}

TEST(GenericLink, ArchivesPullInTheMembersThatDefineReferences)
{
  temp_dir dir;
  // parts_a refers to _beta; of libparts only _beta's member is pulled in (parts_a.o is
  // not added again, odd.txt is no object).
  tool_result r = link(dir.file("p.srec"), "srec",
                       { fixture("parts_a-be.o"), fixture("libparts-be.a") }, { "-e", "_alpha" });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Compares the whole output, so one more member pulled in, or any other report, would fail the
  // test. The member is shown as archive(member), followed by the name that called for it.
  EXPECT_EQ(r.out, "member_wanted " + fixture("libparts-be.a")
                   + "(beta_member_long_name.o) _beta\n");
  // An empty archive adds nothing and is no error.
  r = link(dir.file("q.srec"), "srec", { fixture("link_runtime-be.o"), fixture("link_main-be.o"),
                                        fixture("link_helpers-be.o"), fixture("libempty.a") });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Damaged archives give the library's error, never a crash.
  for (const char *bad : { "bad-ar-member-magic.a", "bad-ar-member-size.a",
                           "bad-ar-truncated-member.a", "bad-ar-long-name-range.a",
                           "bad-ar-huge-map-count.a" }) {
    SCOPED_TRACE(bad);
    // The link runs under capture so that the library's own messages stay out of the test output;
    // the checks that follow use the tool's status and error text.
    std::string library = stderr_of([&] {
      r = link(dir.file("d.srec"), "srec", { fixture("parts_a-be.o"), fixture(bad) },
               { "-e", "_alpha" });
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(": "), std::string::npos) << r.err;
  }
}

TEST(GenericLink, AMemberOfferingOnlyACommonIsNotPulledIn)
{
  temp_dir dir;
  // An archive whose map (written by the library, which lists commons) names parts_a.o
  // for _shared, and an object that refers to _shared.
  std::string archive = dir.file("libcommon.a");
  // The map has to be written by the library here, since the test depends on the common _shared
  // being listed in it.
  ASSERT_EQ(run_zibtool({ "archive", archive, "coff-sh", "--map", fixture("parts_a-be.o") }).status, 0);
  std::string user = dir.file("user.o");
  // The .long leaves a reference to _shared that nothing in this object defines, and so gives the
  // archive search a name to look for.
  assemble_coff(user, "        .text\n        .global _start\n_start: rts\n        nop\n"
                      "        .align 4\n        .long _shared\n", false, true);
  scratch_file output("srec", "out");
  link_bench t;
  zib_file *in = zib_open_read(user.c_str(), nullptr);
  zib_file *ar = zib_open_read(archive.c_str(), nullptr);
  ASSERT_TRUE(zib_identify_format(in, zib_kind_object));
  ASSERT_TRUE(zib_identify_format(ar, zib_kind_archive));
  // The object goes in first, so that _shared is already undefined in the table when the archive
  // is searched. In the other order nothing would be wanted from it.
  ASSERT_TRUE(in->vector->link_add_symbols(in, &t.info));
  // The generic check (the COFF formats have their own, which takes the member).
  ASSERT_TRUE(zib_link_add_archive_symbols(ar, &t.info, zib_check_archive_member));
  EXPECT_EQ(t.log, "");   // no member_wanted
  zib_link_hash_entry *e = t.lookup("_shared");
  // The reference has turned into a common although no member was added. The check took the size
  // of 16 from the member and gave the space to the file that made the reference, which is why the
  // owner below is that file.
  ASSERT_EQ(e->kind, zib_link_common);
  EXPECT_EQ(e->u.common.size, 16u);
  EXPECT_STREQ(e->u.common.info->section->name, "COMMON");
  EXPECT_EQ(e->u.common.info->section->owner, in);
  // Closed after the checks, because the entry's section and its owner belong to the input file.
  zib_close_file(ar);
  zib_close_file(in);
}

// Links the same program with different strip options and looks in the output's symbol list. By
// default the names are there, -s removes them, and --keep leaves the one that is named and drops
// the others.
TEST(GenericLink, StripAndDiscardChooseTheOutputSymbols)
{
  temp_dir dir;
  struct strip_case { std::vector<std::string> options; std::vector<std::string> present, absent; };
  const strip_case cases[] = {
    { {}, { "_main", "_base", "_add_three" }, {} },
    { { "-s" }, {}, { "_main", "_base" } },
    { { "--keep", "_base" }, { "_base" }, { "_main", "_add_three" } },
  };
  for (const strip_case &c : cases) {
    std::string out = dir.file("s.symbolsrec");
    tool_result r = link(out, "symbolsrec", three_parts(false), c.options);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string text = read_text(out);
    // Searches for the name with the spaces and dollar sign that surround it in a symbol entry, so
    // a longer name that contains it doesn't count.
    for (const std::string &name : c.present)
      EXPECT_NE(text.find("  " + name + " $"), std::string::npos) << name << "\n" << text;
    for (const std::string &name : c.absent)
      EXPECT_EQ(text.find("  " + name + " $"), std::string::npos) << name << "\n" << text;
  }
}

}  // namespace
