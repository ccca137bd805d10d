// tests/readers/dbgfile_test.cpp: the flavour-12 reader over a small COFF object with its
// ".stb" and ".dbg" companions written beside it: missing companions, the minimal symbols
// of ".stb" (kinds, the text offset, long names, counts and offsets beyond the file), the
// scan of ".dbg" records into partial symtabs, and their expansion (blocks, lines, the
// debug format, the OS-9000 form), in both byte orders.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "dwarf1_test_util.h"
#include "stabs_test_util.h"

namespace {

// Appending ":S" is what turns a type 2 record into a source-file record: "one.c" is written as
// "one.c:S". Callers pass the bare file name, and the value is where that file's text starts,
// before any load offset.
fixkit_dbg_record source (const std::string &name, uint32_t value = 0)
{
  fixkit_dbg_record r;
  r.type = 2;
  r.name = name + ":S";
  r.value = value;
  return r;
}
// The name goes in as given, so the caller must write the descriptor after the colon: "main:F1"
// for a global function, "x:1" for a local that has only a type number.
fixkit_dbg_record symbol_record (const std::string &name, uint32_t value = 0)
{
  fixkit_dbg_record r;
  r.type = 2;
  r.name = name;
  r.value = value;
  return r;
}
// For records without a name. In these tests type 0 sets the language marker from desc, 3 opens a
// block at value, 4 closes one at value, 5 leaves the current source file, and 9 is a type the
// reader does not know.
fixkit_dbg_record plain (int type, uint32_t value = 0, uint16_t desc = 0)
{
  fixkit_dbg_record r;
  r.type = type;
  r.value = value;
  r.desc = desc;
  return r;
}
// The address travels in the value field, and the load offset is added to it later: 0x24 loaded
// with offset 0x1000 becomes pc 0x1024.
fixkit_dbg_record line_record (uint32_t line, uint32_t address)
{
  fixkit_dbg_record r;
  r.type = 1;
  r.line = line;
  r.value = address;
  return r;
}

// Each test runs once per byte order. The usual path is write(), load(), then checks on the
// partial symtabs or on what their expansion builds. Complaints, warnings and the objfile list are
// global state, so SetUp and TearDown reset them around each test.
class DbgfileTest : public InterpreterTest, public ::testing::WithParamInterface<fixkit_endian> {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
    stabs_module_init();
    // Several tests search the captured output for complaint texts, so the limit must be high
    // enough for them to be printed.
    complaint_limit = 1000;
    reset_complaints(0, 0);
  }
  void TearDown () override
  {
    // Objfiles go first, while the interpreter set up by the base class still exists.
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    symbol_reading_depth = 0;
    InterpreterTest::TearDown();
  }
  fixkit_endian endian () const { return GetParam(); }
  // Writes the object "base" and, when given, its companions; its path.
  std::string write (const char *base, const std::vector<fixkit_dbg_record> *records,
                     const std::vector<fixkit_stb_symbol> *symbols,
                     const fixkit_stb_options &options = {})
  {
    // The byte order is part of the file name, so the two instances of a test do not overwrite
    // each other's files.
    std::string name = std::string(base) + (endian() == FIXKIT_BIG ? "-be" : "-le") + ".o";
    // The object is built with empty debug and line data, so the partial symtabs a test sees come
    // from the companions alone.
    std::string path = dwarf1_test_write(name, dwarf1_test_object({}, {}, endian(), false));
    // File names are reused between runs and between the rows of a table. A companion left behind
    // by an earlier call would be found by the reader, and a null argument would no longer mean
    // "no such file".
    std::remove((path + ".dbg").c_str());
    std::remove((path + ".stb").c_str());
    // Null and empty differ: null leaves the companion out and provokes the "not found" warning,
    // while an empty vector writes a file that holds no records.
    if (records)
      dwarf1_test_write(name + ".dbg", fixkit_write_dbg(endian(), *records));
    if (symbols)
      dwarf1_test_write(name + ".stb", fixkit_write_stb(endian(), *symbols, options));
    return path;
  }
  objfile *load (const std::string &path, interpreter_output *out = nullptr, uint64_t offset = 0)
  {
    // Starts as null so that a load which does not finish returns null, and the caller's ASSERT_NE
    // then stops the test.
    objfile *o = nullptr;
    interpreter_output got = capture([&] { o = dbgfile_test_load(path, offset); });
    if (out)
      *out = got;
    return o;
  }
  // Takes its argument by value, so the caller's list is left alone. Used where a test cares about
  // the set of names and not their order.
  static std::vector<std::string> sorted (std::vector<std::string> v)
  {
    std::sort(v.begin(), v.end());
    return v;
  }
  // Counts included files too, since they sit on the same list as the files that include them.
  static int count_psymtabs (objfile *o)
  {
    int n = 0;
    for (psymtab *p = o->psymtabs; p; p = p->next)
      n++;
    return n;
  }
};

INSTANTIATE_TEST_SUITE_P(ByteOrders, DbgfileTest, ::testing::Values(FIXKIT_BIG, FIXKIT_LITTLE),
                         [] (const auto &info) { return info.param == FIXKIT_BIG ? "be" : "le"; });

TEST_P(DbgfileTest, WithoutCompanionsTwoWarningsAndNoSymbols)
{
  std::string path = write("alone", nullptr, nullptr);
  interpreter_output out;
  objfile *o = load(path, &out);
  ASSERT_NE(o, nullptr) << out.err;
  // Comparing the whole text also fixes the order, ".dbg" before ".stb", and rules out further
  // output on the error stream. The load itself still succeeds, with an empty object.
  EXPECT_EQ(out.err, "warning: Symbol file " + path + ".dbg not found\n"
                     "warning: Symbol file " + path + ".stb not found\n");
  EXPECT_EQ(o->psymtabs, nullptr);
  EXPECT_EQ(o->msymbol_count, 0);
}

TEST_P(DbgfileTest, MinimalSymbolsOfTheStbFile)
{
  std::string long_name(300, 'n');
  std::vector<fixkit_stb_symbol> symbols = {
    { 0x100, 4, "code" }, { 0x200, 6, "absolute" }, { 0x300, 0, "data" }, { 0x400, 1, "zeroed" },
    { 0x500, 0xc, long_name },   // only the low 3 bits count: 4, text
  };
  std::vector<fixkit_dbg_record> records;
  std::string path = write("msyms", &records, &symbols);
  // The offset must move text symbols only: "code" goes from 0x100 to 0x10100, while "absolute",
  // "data" and "zeroed" keep the addresses in the file.
  objfile *o = load(path, nullptr, 0x10000);
  ASSERT_NE(o, nullptr);
  struct row { const char *name; uint64_t address; msymbol_kind kind; };
  const row rows[] = {
    { "code", 0x10100, MSYM_TEXT }, { "absolute", 0x200, MSYM_ABS }, { "data", 0x300, MSYM_DATA },
    { "zeroed", 0x400, MSYM_BSS },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.name);
      msymbol *m = msymbol_by_name(r.name, o);
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->address, r.address);
      EXPECT_EQ(m->kind, r.kind);
    }
  msymbol *l = msymbol_by_name(long_name.c_str(), o);
  ASSERT_NE(l, nullptr) << "a long name is read whole";
  // Also shows that kind 0xc was read as text: 0xc & 7 is 4, so the offset applies and 0x500
  // becomes 0x10500.
  EXPECT_EQ(l->address, 0x10500u);
}

TEST_P(DbgfileTest, StbCountsAndNameOffsetsAreBoundedByTheFile)
{
  std::vector<fixkit_stb_symbol> symbols = { { 0x100, 4, "first" }, { 0x104, 4, "second" } };
  std::vector<fixkit_dbg_record> records;
  struct row { const char *what; fixkit_stb_options options; int expected; };
  fixkit_stb_options huge_count;
  huge_count.count_override = 0x7fffffff;
  fixkit_stb_options bad_names;
  bad_names.name_offset_override = 0x7ffffff0;
  fixkit_stb_options bad_table;
  bad_table.table_offset_override = 0x7ffffff0;
  // A count that is too large is cut down to the entries really present, so both symbols survive.
  // An offset past the end of the file leaves nothing to read, so the result is 0 symbols, yet the
  // load still succeeds.
  const row rows[] = {
    { "count beyond the file", huge_count, 2 },
    { "names beyond the file", bad_names, 0 },
    { "table beyond the file", bad_table, 0 },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.what);
      std::string path = write("bounded", &records, &symbols, r.options);
      objfile *o = load(path);
      ASSERT_NE(o, nullptr);
      EXPECT_EQ(o->msymbol_count, r.expected);
      // An objfile keeps its companions open, so it is destroyed before the next row removes and
      // rewrites the same "bounded" files.
      objfiles_destroy_all();
    }
}

TEST_P(DbgfileTest, ScanMakesPartialSymtabsFromTheRecords)
{
  std::vector<fixkit_dbg_record> records = {
    plain(0, 0, 1),
    source("/src/main.c", 0x10),
    source("again.c", 0x20),                    // depth 1 now: an included file
    plain(5),
    symbol_record("main:F1", 0x10),
    symbol_record("helper:f1", 0x40),
    symbol_record("total:V1", 0x2000),
    symbol_record("count:v1", 0x2004),
    symbol_record("node:Tt2=s4a:1,0,32;;"),
    symbol_record("colour:T3=eRED:0,GREEN:1,BLUE:2,;"),
    symbol_record("word:t1"),
    symbol_record("limit:c=i10", 10),
    symbol_record("arg:p1"),
    symbol_record("local:1", 4),                 // a local: its type number, no letter
    symbol_record("odd:Q1"),
    plain(4, 0x80),
    plain(5),                                    // depth 1: ends the psymtab
    source("second.c", 0x100),
    symbol_record("two:F1", 0x100),
    plain(9),                                    // an unknown record type
  };
  std::string path = write("scan", &records, nullptr);
  interpreter_output out;
  objfile *o = load(path, &out, 0x1000);
  ASSERT_NE(o, nullptr);
  EXPECT_NE(out.out.find("unknown symbol descriptor `Q'"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("unknown symbol type 9"), std::string::npos) << out.out;
  // In "local:1" a digit follows the colon. It starts a type number and must not be reported as an
  // unknown descriptor.
  EXPECT_EQ(out.out.find("descriptor `1'"), std::string::npos) << out.out;
  // "/src/main.c", "again.c" and "second.c". The included file gets a partial symtab of its own.
  ASSERT_EQ(count_psymtabs(o), 3);
  psymtab *first = stabs_test_psymtab(o, "/src/main.c");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text_start, 0x1010u);
  // The type 4 record at 0x80 sets the end: 0x80 + 0x1000 is 0x1080.
  EXPECT_EQ(first->text_end, 0x1080u);
  // "node:Tt" gives two entries, "/2" for the tag and "/1" for the typedef, whereas "colour:T"
  // gives only "/2" plus one entry per enumerator. The parameter "arg", the local and the unknown
  // "odd" must not appear.
  EXPECT_EQ(sorted(stabs_test_psymbol_names(first)),
            sorted({ "main/1", "total/1", "helper/1", "count/1", "node/2", "node/1", "colour/2",
                     "RED/1", "GREEN/1", "BLUE/1", "word/1", "limit/1" }));
  psymtab *included = stabs_test_psymtab(o, "again.c");
  ASSERT_NE(included, nullptr);
  ASSERT_EQ(included->dependency_count, 1);
  EXPECT_EQ(included->dependencies[0], first);
  psymtab *second = stabs_test_psymtab(o, "second.c");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(stabs_test_psymbol_names(second), (std::vector<std::string>{ "two/1" }));
  // Ended at the end of the records: the end of the text, moved by the offset.
  EXPECT_EQ(second->text_end, DWARF1_TEST_TEXT_ADDRESS + DWARF1_TEST_TEXT_SIZE + 0x1000u);
}

TEST_P(DbgfileTest, IncludeDepthDecidesWhatASourceRecordBegins)
{
  std::vector<fixkit_dbg_record> records = {
    source("one.c", 0x10),                       // depth 0: a psymtab, depth 1
    symbol_record("f:F1", 0x10),
    plain(4, 0x20),                              // a block end raises the text end
    plain(5),                                    // depth 1: ends "one.c", depth 0
    plain(5),                                    // at depth 0 the depth stays 0
    source("three.c", 0x40),                     // a new psymtab at depth 0
    source("inner.h", 0x40),                     // depth 1: an include of three.c
    plain(5),                                    // depth 2 -> 1: nothing ends
    source("four.c", 0x50),                      // depth 1 again: an include, not a psymtab
    symbol_record("h:F1", 0x50),
  };
  std::string path = write("depth", &records, nullptr);
  objfile *o = load(path);
  ASSERT_NE(o, nullptr);
  psymtab *one = stabs_test_psymtab(o, "one.c");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(stabs_test_psymbol_names(one), (std::vector<std::string>{ "f/1" }));
  EXPECT_EQ(one->text_end, 0x20u);
  // Found as a partial symtab of its own only because the extra type 5 record left the depth at 0.
  // Had it dropped below, this source record would not have been met at depth 0.
  psymtab *three = stabs_test_psymtab(o, "three.c");
  ASSERT_NE(three, nullptr);
  // "h" follows the record for "four.c" but belongs to "three.c": an include only points back to
  // its includer, and symbols go to the open partial symtab.
  EXPECT_EQ(stabs_test_psymbol_names(three), (std::vector<std::string>{ "h/1" }));
  for (const char *include : { "inner.h", "four.c" })
    {
      psymtab *p = stabs_test_psymtab(o, include);
      ASSERT_NE(p, nullptr) << include;
      ASSERT_EQ(p->dependency_count, 1);
      EXPECT_EQ(p->dependencies[0], three);
    }
  EXPECT_EQ(count_psymtabs(o), 4);
}

TEST_P(DbgfileTest, ExpansionBuildsBlocksLinesAndTheOs9Form)
{
  std::vector<fixkit_dbg_record> records = {
    plain(0, 0, 4),                              // language marker 4: functions carry words
    source("/work/prog.c", 0x10),
    line_record(5, 0x10),
    symbol_record("shared:V1", 0x100),           // OS-9000 form: "V" is a global
    [] { fixkit_dbg_record r = symbol_record("main:F1", 0x10);
         // Skipped words may follow a function record here because language marker 4 came first.
         // The reader has to step over all three to find the next record.
         r.has_skip_words = true; r.skip_words = { 1, 2, 3 }; return r; }(),
    plain(3, 0x10, 1),                           // the function's body
    symbol_record("x:1", 0),
    plain(3, 0x30, 2),                           // an inner block that ends before it starts
    symbol_record("y:1", 4),
    plain(4, 0x20),
    line_record(7, 0x24),
    plain(4, 0x50),
    plain(4, 0x60),                              // the function
    plain(5),
  };
  // Empty but not null, so a ".stb" file exists and its stream can be checked at the end.
  std::vector<fixkit_stb_symbol> no_symbols;
  std::string path = write("expand", &records, &no_symbols);
  objfile *o = load(path, nullptr, 0x1000);
  ASSERT_NE(o, nullptr);
  psymtab *p = stabs_test_psymtab(o, "/work/prog.c");
  ASSERT_NE(p, nullptr);
  interpreter_output out = capture([&] { stabs_test_expand(p); });
  ASSERT_FALSE(out.unwound) << out.err;
  // The inner block opens at 0x30 and closes at 0x20. The reader complains and carries on, giving
  // a block that is empty at 0x1020.
  EXPECT_NE(out.out.find("block start larger than block end"), std::string::npos) << out.out;
  ASSERT_NE(p->symtab, nullptr);
  EXPECT_STREQ(p->symtab->debug_format, "OS9");
  EXPECT_STREQ(p->symtab->file_name, "prog.c");
  EXPECT_STREQ(p->symtab->directory, "/work");
  ASSERT_NE(p->symtab->lines, nullptr);
  ASSERT_EQ(p->symtab->lines->entry_count, 2);
  EXPECT_EQ(p->symtab->lines->entries[0].line, 5);
  EXPECT_EQ(p->symtab->lines->entries[0].pc, 0x1010u);
  EXPECT_EQ(p->symtab->lines->entries[1].pc, 0x1024u);

  block_vector *bv = p->symtab->blocks;
  symbol *shared = block_find_symbol(bv->blocks[GLOBAL_BLOCK], "shared", NAMESPACE_VARIABLE);
  ASSERT_NE(shared, nullptr) << "the OS-9000 form makes V a global";
  symbol *main_fn = block_find_symbol(bv->blocks[GLOBAL_BLOCK], "main", NAMESPACE_VARIABLE);
  ASSERT_NE(main_fn, nullptr);
  block *body = main_fn->value.function_block;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->start, 0x1010u);
  // Three type 4 records close three levels: 0x20 the inner block, 0x50 the body and 0x60 the
  // function. The last one sets this end, 0x60 + 0x1000.
  EXPECT_EQ(body->end, 0x1060u);
  EXPECT_NE(block_find_symbol(body, "x", NAMESPACE_VARIABLE), nullptr) << "the body joins the function";
  const block *inner = nullptr;
  // Blocks carry no name to look up, so the inner one is recognised by holding "y".
  for (int i = 0; i < bv->block_count; i++)
    if (block_find_symbol(bv->blocks[i], "y", NAMESPACE_VARIABLE))
      inner = bv->blocks[i];
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->start, 0x1020u) << "the start is set to the end";
  EXPECT_EQ(inner->end, 0x1020u);
  EXPECT_EQ(inner->outer_block, body);
  // The companions stay open while the objfile lives.
  EXPECT_NE(o->companion_debug_stream, nullptr);
  EXPECT_NE(o->companion_symbols_stream, nullptr);
  // A second read-in only warns.
  out = capture([&] { p->read_in(p); });
  EXPECT_NE(out.err.find("Psymtab for /work/prog.c already read in.  Shouldn't happen."), std::string::npos);
}

TEST_P(DbgfileTest, ExpansionDecodesWithTheLanguageMarkerOfItsFirstRecord)
{
  // The first unit's function record carries skipped words (marker 4); the marker is 1
  // when the scan ends.  Read with the last marker, the skipped words would be taken for
  // records (a word 9: an unknown record type).
  fixkit_dbg_record f = symbol_record("f:F1", 0x10);
  f.has_skip_words = true;
  f.skip_words = { 0x0009, 0x0009 };
  std::vector<fixkit_dbg_record> records = {
    plain(0, 0, 4),
    source("one.c", 0x10),
    f,
    symbol_record("after:V1", 0x2000),
    plain(5),
    plain(0, 0, 1),
    source("two.c", 0x40),
    symbol_record("g:F1", 0x40),
  };
  std::vector<fixkit_stb_symbol> none;
  std::string path = write("marker", &records, &none);
  interpreter_output scanned;
  objfile *o = load(path, &scanned);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(scanned.out.find("unknown symbol type"), std::string::npos) << scanned.out;
  psymtab *one = stabs_test_psymtab(o, "one.c");
  ASSERT_NE(one, nullptr);
  interpreter_output out = capture([&] { stabs_test_expand(one); });
  EXPECT_FALSE(out.unwound) << out.err;
  // The scan met the markers in file order and so says little about this case. Expansion comes
  // after the scan, when the last marker seen is 1, and has to go back to 4 for this unit.
  EXPECT_EQ(out.out.find("unknown symbol type"), std::string::npos) << out.out;
  EXPECT_NE(stabs_test_symbol(o, "f"), nullptr);
  // "after" follows the skipped words directly, so finding it shows that reading resumed at the
  // right byte.
  EXPECT_NE(stabs_test_symbol(o, "after"), nullptr);
}

TEST_P(DbgfileTest, RecordsCutByTheEndOfTheFileEndTheWalk)
{
  struct row { const char *what; size_t cut; bool skip_words; };
  const row rows[] = {
    { "inside a symbol record's name", 4, false },
    { "inside a line record", 6, false },
    { "skipped words beyond the file", 0, true },
  };
  for (const row &r : rows)
    {
      SCOPED_TRACE(r.what);
      // Marker 4 is needed for the third row, where the reader must expect skipped words. "kept"
      // is a whole record ahead of the damage, so it has to survive in each row.
      std::vector<fixkit_dbg_record> records = {
        plain(0, 0, 4),
        source("cut.c", 0x10),
        symbol_record("kept:F1", 0x10),
      };
      // The cut size doubles as the selector: 6 picks the line record, anything else a function
      // record.
      fixkit_dbg_record last = r.skip_words ? symbol_record("lost:F1", 0x20) : r.cut == 6 ? line_record(3, 0x10)
                                                                                  : symbol_record("lost:F1", 0x20);
      if (r.skip_words)
        {
          last.has_skip_words = true;
          last.skip_words = { 7 };
        }
      records.push_back(last);
      std::vector<uint8_t> bytes = fixkit_write_dbg(endian(), records);
      if (r.skip_words)
        {
          // The count says 1000 words; one follows.
          size_t at = bytes.size() - 4;
          bytes[at] = endian() == FIXKIT_BIG ? 0x03 : 0xe8;
          bytes[at + 1] = endian() == FIXKIT_BIG ? 0xe8 : 0x03;
        }
      else
        bytes.resize(bytes.size() - r.cut);
      std::string name = std::string("cut") + (endian() == FIXKIT_BIG ? "-be" : "-le") + ".o";
      std::string path = dwarf1_test_write(name, dwarf1_test_object({}, {}, endian(), false));
      // Written directly instead of through write(), which takes records and could not produce
      // damaged bytes.
      dwarf1_test_write(name + ".dbg", bytes);
      std::vector<fixkit_stb_symbol> none;
      dwarf1_test_write(name + ".stb", fixkit_write_stb(endian(), none));
      objfile *o = load(path);
      ASSERT_NE(o, nullptr);
      psymtab *p = stabs_test_psymtab(o, "cut.c");
      ASSERT_NE(p, nullptr);
      // "lost" is absent: a record that runs past the end is dropped whole, not entered with what
      // could be read of it.
      EXPECT_EQ(stabs_test_psymbol_names(p), (std::vector<std::string>{ "kept/1" }));
      // Expansion walks the same cut bytes a second time, so it has to stop at the end of the file
      // just as the scan did.
      interpreter_output out = capture([&] { stabs_test_expand(p); });
      EXPECT_FALSE(out.unwound) << out.err;
      objfiles_destroy_all();
    }
}

}  // namespace
