// tests/symtab/symfile_test.cpp: loading symbol files: the commands and their errors, a
// failed load leaving nothing behind, added files at an address, re-reading a changed
// file, partial-symtab expansion and the language of main.
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "lang/lang.h"
#include "symtab/symtab_test_util.h"
#include "zib/zib.h"

namespace {

// Loads fixture object files through the commands or by direct calls, then checks the global
// objfile list, main_objfile and the number of files held open. run() and capture() return the
// printed text along with a flag saying whether an error unwound the command, so failures can be
// examined like any other result. Where a real file would not give enough control, a test
// registers a reader of its own or builds a psymtab by hand. Tests that change a file on disk work
// on a copy made by copy_fixture() and move its time forward, because re-reading is decided by
// comparing times. Hooks, language and the expansion flag are globals that the fixture puts back.
class SymfileTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    // The hooks are copied as a whole, so whatever a test replaces in them comes back with one
    // assignment.
    saved_symfile_hooks = symfile_hooks;
    // No language may be selected yet; C then stands in as the one to return to.
    saved_language = current_language ? current_language->id : language_c;
  }
  void TearDown () override
  {
    symfile_hooks = saved_symfile_hooks;
    // A set flag would make later loads expand their psymtabs at once.
    expand_all_on_load = 0;
    language_select_by_id(saved_language);
    SymtabTest::TearDown();
  }

  // VORN_FIXTURE_DIR is a string macro that has to be defined when this is compiled.
  static std::string fixture (const std::string &name)
  {
    return std::string(VORN_FIXTURE_DIR) + "/" + name;
  }

  // A copy of a fixture in the test's directory (so that it can be changed).
  std::string copy_fixture (const std::string &name, const std::string &as)
  {
    std::ifstream in(fixture(name), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The empty write creates the file and yields its path. The bytes then go through a binary
    // stream, a temporary that is closed at the end of its statement, so the contents are written
    // out before the path is returned.
    std::string path = write_file(as, "");
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Counts by walking the global list, so 0 also means that the list is empty.
  static int objfile_count ()
  {
    int n = 0;
    for (objfile *o = objfile_list; o; o = o->next)
      n++;
    return n;
  }

  symfile_services saved_symfile_hooks = {};
  int saved_language = language_c;
};

// Compares names one by one and returns the first match, or null if there is none or the objfile
// is null. The result points into the objfile's own table, so look it up again after the file is
// re-read.
msymbol *find_msymbol (objfile *o, const char *name)
{
  for (int i = 0; o && i < o->msymbol_count; i++)
    if (std::strcmp(o->msymbols[i].name, name) == 0)
      return &o->msymbols[i];
  return nullptr;
}

// Moves the file's modification time "seconds" into the future.
void touch_later (const std::string &path, int seconds)
{
  struct stat status;
  // A failed ASSERT leaves only this function; the calling test goes on.
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The access time is kept. The modification time is moved because it is compared in whole
  // seconds here, and a file rewritten within the same second would otherwise seem unchanged.
  struct utimbuf times = { status.st_atime, status.st_mtime + seconds };
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

} // namespace

TEST_F(SymfileTest, SymbolFileLoadsTheMainFileAndReplacesThePreviousOne)
{
  interpreter_output out = run("symbol-file " + fixture("cofftypes-be.coff"));
  EXPECT_FALSE(out.unwound) << out.err;
  ASSERT_NE(main_objfile, nullptr);
  EXPECT_NE(find_msymbol(main_objfile, "walk"), nullptr);
  // The flag shows that the reader ran to its end, beyond the objfile merely being created.
  EXPECT_TRUE(main_objfile->flags & symbols_read);
  EXPECT_EQ(out.out.find("(no debugging symbols found)"), std::string::npos) << out.out;

  out = run("symbol-file " + fixture("loop-be.coff"));
  EXPECT_FALSE(out.unwound) << out.err;
  // The count stays at 1 because the second load takes the place of the first; "counter" below
  // comes from the new file.
  EXPECT_EQ(objfile_count(), 1);
  EXPECT_NE(find_msymbol(main_objfile, "counter"), nullptr);

  // Without a file name the command drops all symbols, so both the list and the main objfile end
  // up null.
  out = run("symbol-file");
  EXPECT_FALSE(out.unwound) << out.err;
  EXPECT_EQ(objfile_list, nullptr);
  EXPECT_EQ(main_objfile, nullptr);
}

TEST_F(SymfileTest, ProgressTextsOnlyFromTheTerminal)
{
  std::string file = fixture("cofftypes-be.coff");
  // The two loads differ only in the second argument, 0 here and 1 below, which stands for a
  // command typed at the terminal.
  interpreter_output quiet = capture([&] { load_symbol_file(file.c_str(), 0, 0, 1, 0, 0); });
  EXPECT_EQ(quiet.out.find("Reading symbols"), std::string::npos) << quiet.out;
  interpreter_output told = capture([&] { load_symbol_file(file.c_str(), 1, 0, 1, 0, 0); });
  // The long name makes the pager break the line at the wrap point before "done.".
  EXPECT_EQ(told.out.rfind("Reading symbols from " + file + "...", 0), 0u) << told.out;
  EXPECT_NE(told.out.find("done.\n"), std::string::npos) << told.out;
}

// Each failing command leaves the debugger without an objfile and without an open file.
TEST_F(SymfileTest, FailedCommandsLeaveNoObjfileAndNoOpenFile)
{
  struct failing { std::string command; std::string message; };
  // Each message is a fragment looked for in the error text, so prefixes and file names around it
  // don't matter. The cases fail at different stages: parsing options, opening the file,
  // recognising its format, finding a reader for it and reading its tables.
  const failing table[] = {
    { "symbol-file -foo", "unknown option `-foo'" },
    { "symbol-file -readnow", "no symbol file name was specified" },
    { "symbol-file " + fixture("no-such-file.coff"), "No such file or directory" },
    { "symbol-file " + fixture("loop-be.srec"), "Symbol format `srec' unknown." },
    { "symbol-file " + fixture("bad-wrong-magic-be.coff"), "can't read symbols: File format not recognized." },
    { "symbol-file " + fixture("bad-unterminated-string-table-be.coff"), "can't get string table" },
    { "add-symbol-file", "add-symbol-file takes a file name and an address" },
    { "add-symbol-file -readnow", "add-symbol-file takes a file name" },
    { "add-symbol-file -x prog", "unknown option `-x'" },
    { "add-symbol-file " + fixture("loop-be.coff"), "Don't know how to get text start location for this file" },
    { "add-symbol-file " + fixture("loop-be.srec") + " 0x2000", "Symbol format `srec' unknown." },
    { "assf", "This command is not available in this configuration of VORN." },
  };
  // Taken once before the loop, so a file left open by one command also shows up in the cases
  // after it.
  unsigned open_before = zib_cache_open_count();
  for (const failing &f : table)
    {
      interpreter_output out = run(f.command);
      EXPECT_TRUE(out.unwound) << f.command;
      EXPECT_NE(out.err.find(f.message), std::string::npos) << f.command << ": " << out.err;
      EXPECT_EQ(objfile_list, nullptr) << f.command;
      EXPECT_EQ(zib_cache_open_count(), open_before) << f.command << " left a file open";
    }
}

TEST_F(SymfileTest, ReadnowBeforeTheNameExpandsAndAfterItIsHarmless)
{
  // Static because the lambdas below are turned into plain function pointers and can't capture
  // locals. It is set to 0 separately so that a repeated run of the test starts afresh.
  static int expansions;
  expansions = 0;
  // A reader of a made-up format family whose one partial symtab counts its expansions.
  static symbol_reader counting = {};
  // This family has no reader otherwise, as the "srec" errors in the failing commands show, so the
  // made-up one takes over its files.
  counting.flavour = zib_family_srec;
  counting.init = [] (objfile *) {};
  // Reading creates one psymtab and no symbols. Its read_in is the function that runs on
  // expansion, and the depth of 1 checked there shows that the caller raises the count first.
  counting.read = [] (objfile *o, section_offset_table *offsets, int) {
    psymtab *p = begin_psymtab(o, offsets, "one.c", 0, nullptr, nullptr);
    p->read_in = [] (psymtab *self) {
      EXPECT_EQ(symbol_reading_depth, 1);
      expansions++;
      // Without this mark the psymtab would count as unread and each later request would expand it
      // again.
      self->is_read_in = 1;
    };
  };
  counting.section_offsets = symfile_offsets_uniform;
  // The registry keeps the address, which is why the reader is static and stays valid after the
  // test returns.
  register_symbol_reader(&counting);

  // Given before the name, the option expands the psymtab during the load, so the count is 1 right
  // away.
  run("symbol-file -readnow " + fixture("loop-be.srec"));
  EXPECT_EQ(expansions, 1);
  // After the name the option has no effect: the file loads, its psymtab stays unexpanded and the
  // count remains 1.
  run("symbol-file " + fixture("loop-be.srec") + " -readnow");
  EXPECT_EQ(expansions, 1);
  EXPECT_EQ(symbol_reading_depth, 0);
  ASSERT_NE(main_objfile, nullptr);
  // The first explicit request expands the psymtab that the last load left alone. The result is
  // null because this read_in makes no symtab.
  EXPECT_EQ(expand_psymtab(main_objfile->psymtabs), nullptr);
  EXPECT_EQ(expansions, 2);
  expand_psymtab(main_objfile->psymtabs);
  EXPECT_EQ(expansions, 2) << "a psymtab is read in once";
  // The reader can't be taken off the list, so it gets a family that no file has; otherwise "srec"
  // files would load in tests that expect them to fail.
  counting.flavour = -1;   // out of the way of the other tests
}

TEST_F(SymfileTest, ExpansionThatFailsRestoresTheReadingDepth)
{
  objfile *o = objfile_create(nullptr, 0);
  o->offsets = symfile_offsets_uniform(o, 0);
  psymtab *p = begin_psymtab(o, o->offsets, "bad.c", 0, nullptr, nullptr);
  // The error leaves the expansion halfway, with the depth already raised. Unless it is put back
  // to 0 on that way out, later code would believe that a read is still going on.
  p->read_in = [] (psymtab *) { report_error("broken unit"); };
  interpreter_output out = capture([&] { expand_psymtab(p); });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(symbol_reading_depth, 0);
}

TEST_F(SymfileTest, AddedFileIsMovedSoItsTextStartsAtTheAddress)
{
  objfile *main_file = nullptr;
  // The main file is loaded first, so that the added one can be seen to come after it in the list
  // and to leave main_objfile alone.
  capture([&] { main_file = load_symbol_file(fixture("cofftypes-be.coff").c_str(), 0, 0, 1, 0, 0); });
  ASSERT_NE(main_file, nullptr);
  interpreter_output out = run("add-symbol-file " + fixture("loop-be.coff") + " 0x5000");
  EXPECT_FALSE(out.unwound) << out.err;
  ASSERT_EQ(objfile_count(), 2);
  objfile *added = main_file->next;
  EXPECT_EQ(main_objfile, main_file);
  objfile_section *text = nullptr;
  // sections_end points one past the last section, so the loop stops before it.
  for (objfile_section *s = added->sections; s < added->sections_end; s++)
    if (std::strcmp(s->section->name, ".text") == 0)
      text = s;
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->address, 0x5000u);
  // The offset is the requested address less the section's own: 0x5000 - 0x1000 = 0x4000.
  EXPECT_EQ(text->offset, 0x4000u);
  // ".text" of the fixture starts at 0x1000; main lies in it.
  msymbol *m = find_msymbol(added, "main");
  ASSERT_NE(m, nullptr);
  // The minimal symbols must have moved by the same amount as the section, which puts main between
  // 0x5000 and the section's exclusive end.
  EXPECT_GE(m->address, 0x5000u);
  EXPECT_LT(m->address, text->end_address);
}

// "add-symbol-file" loads quietly; with "verbose" on it tells its progress.
TEST_F(SymfileTest, AddedFileProgressOnlyWithVerbose)
{
  std::string command = "add-symbol-file " + fixture("loop-be.coff") + " 0x5000";
  interpreter_output quiet = run(command);
  EXPECT_FALSE(quiet.unwound) << quiet.err;
  EXPECT_EQ(quiet.out.find("Reading symbols from"), std::string::npos) << quiet.out;
  // Clears the first copy away, so the second command starts from an empty list as the first did.
  objfiles_destroy_all();
  run("set verbose on");
  interpreter_output told = run(command);
  // Switched off before the checks, since the setting is global and would make later tests print
  // progress too.
  run("set verbose off");
  EXPECT_FALSE(told.unwound) << told.err;
  EXPECT_NE(told.out.find("Reading symbols from"), std::string::npos) << told.out;
  EXPECT_NE(told.out.find("done.\n"), std::string::npos) << told.out;
}

TEST_F(SymfileTest, AChangedFileIsReadAgainKeepingItsOffsets)
{
  std::string path = copy_fixture("loop-be.coff", "prog.coff");
  objfile *o = nullptr;
  capture([&] { o = load_symbol_file(path.c_str(), 0, 0, 1, 0, 0); });
  ASSERT_NE(o, nullptr);
  uint64_t main_before = find_msymbol(o, "main")->address;
  // All four offsets are 0x100. They differ from the zero of a fresh load, so the check after the
  // re-read can tell kept offsets from new ones.
  section_offset_table moved = {{ 0x100, 0x100, 0x100, 0x100 }};
  objfile_shift_addresses(o, &moved);

  // The file's time hasn't changed, so nothing is read and nothing is printed.
  interpreter_output same = capture([] { reload_changed_symbol_files(); });
  EXPECT_EQ(same.out, "");

  // Other contents go to the same path: "counter" has to vanish and "walk" has to appear, which
  // shows that the old symbols were replaced and not added to.
  copy_fixture("cofftypes-be.coff", "prog.coff");
  touch_later(path, 10);
  interpreter_output out = capture([] { reload_changed_symbol_files(); });
  EXPECT_FALSE(out.unwound) << out.err;
  EXPECT_NE(out.out.find("`" + path + "' has changed; re-reading symbols.\n"), std::string::npos) << out.out;
  ASSERT_EQ(objfile_list, o) << "the record and its place are kept";
  EXPECT_EQ(main_objfile, o);
  EXPECT_EQ(find_msymbol(o, "counter"), nullptr);
  msymbol *walk = find_msymbol(o, "walk");
  ASSERT_NE(walk, nullptr);
  ASSERT_NE(o->offsets, nullptr);
  EXPECT_EQ(o->offsets->offsets[0], 0x100u);
  // The text section moved with the offsets, so the minimal symbol is found by its pc.
  EXPECT_EQ(msymbol_at_pc(walk->address), walk);
  (void) main_before;

  // A file that is gone can't be read again, so the objfile and its symbols stay and only a
  // message is printed.
  std::remove(path.c_str());
  interpreter_output gone = capture([] { reload_changed_symbol_files(); });
  EXPECT_NE(gone.out.find("has disappeared; keeping its symbols."), std::string::npos) << gone.out;
  EXPECT_EQ(objfile_list, o);
}

TEST_F(SymfileTest, AReReadThatFailsDestroysTheObjfileOnce)
{
  std::string path = copy_fixture("loop-be.coff", "prog.coff");
  objfile *o = nullptr;
  capture([&] { o = load_symbol_file(path.c_str(), 0, 0, 1, 0, 0); });
  ASSERT_NE(o, nullptr);
  // Counted after the load, so the number includes the file this objfile holds open.
  unsigned open_before = zib_cache_open_count();
  // The new text is in no object format, so the re-read fails after it has begun.
  write_file("prog.coff", "not an object file\n");
  touch_later(path, 10);
  interpreter_output out = capture([] { reload_changed_symbol_files(); });
  EXPECT_TRUE(out.unwound);
  EXPECT_NE(out.err.find("Can't read symbols from " + path), std::string::npos) << out.err;
  EXPECT_EQ(objfile_list, nullptr);
  EXPECT_EQ(main_objfile, nullptr);
  // Exactly one less than before: the objfile's file was closed, and the failed attempt left no
  // other one open.
  EXPECT_EQ(zib_cache_open_count(), open_before - 1);
}

TEST_F(SymfileTest, TheLanguageOfMainComesFromItsFileSuffix)
{
  struct entry { const char *file; const char *name; int before, language; };
  // The starting language differs from the expected one in the first three cases, so a pass proves
  // a change. In the last it is the same, to show that nothing happens without a main.
  const entry table[] = {
    { "prog.cc", "main", language_c, language_cplus },
    { "prog.s", "main", language_c, language_asm },
    { "prog", "main", language_asm, language_c },       // no suffix: C
    { "prog.cc", "helper", language_asm, language_asm }, // no main: the language stays
  };
  for (const entry &e : table)
    {
      language_select_by_id(e.before);
      objfile *o = objfile_create(nullptr, 0);
      o->offsets = symfile_offsets_uniform(o, 0);
      psymbol_arrays_reserve(o, 4);
      // The psymtab takes the next free positions as the start of its ranges, so it has to begin
      // before its symbol is appended.
      psymtab *p = begin_psymtab(o, o->offsets, e.file, 0, o->global_psymbol_array.next_free,
                                 o->static_psymbol_array.next_free);
      // The symbol's own language is unknown, which leaves the file name as the source of the
      // answer.
      psymbol_append(e.name, int(std::strlen(e.name)), NAMESPACE_VARIABLE, LOC_FUNCTION,
                     &o->global_psymbol_array, 0, 0x1000, language_unknown, o);
      // The count is set by hand because appending only fills the objfile's array; with 0 the
      // symbol would lie outside the psymtab's range.
      p->globals_count = 1;
      set_language_from_main();
      EXPECT_EQ(current_language->id, e.language) << e.file << " " << e.name;
      // Otherwise the main of one case would still be found in the next, and "helper" would not be
      // tested alone.
      objfiles_destroy_all();
    }
}
