// tests/symtab/objfiles_test.cpp: objfiles on the list, the section table of a fixture
// COFF, entry information, relocation of everything an objfile owns, and what destroying
// one clears.
#include <cstring>

#include "symtab/symtab_test_util.h"
#include "zib/zib.h"

#include <deque>

// The path of a fixture; the text lives as long as the test program (the object-file
// library keeps the name it was opened with).
static const std::string &fixture (const char *name)
{
  // A deque never moves its elements when it grows at the end, so earlier references and c_str()
  // pointers stay valid; a vector would break them. Every call adds an entry, even for a name seen
  // before.
  static std::deque<std::string> paths;
  return paths.emplace_back(std::string(VORN_FIXTURE_DIR) + "/" + name);
}

// An objfile of a fixture object file (opened and identified as an object).
static objfile *objfile_of_fixture (const char *name)
{
  zib_file *file = zib_open_read(fixture(name).c_str(), nullptr);
  EXPECT_NE(file, nullptr) << name;
  // EXPECT_NE only records the failure, and ASSERT_NE cannot be used in a function that returns a
  // value. Hence the explicit return of null, which the callers check with ASSERT_NE before using
  // the objfile.
  if (!file)
    return nullptr;
  EXPECT_TRUE(zib_identify_format(file, zib_kind_object)) << name;
  return objfile_create(file, 0);
}

using ObjfilesTest = SymtabTest;

TEST_F(ObjfilesTest, SectionTableOfAFixtureCoff)
{
  objfile *o = objfile_of_fixture("hello-be.coff");
  ASSERT_NE(o, nullptr);
  // STREQ compares the text, since this second call to fixture() makes a new string at another
  // address.
  EXPECT_STREQ(o->name, fixture("hello-be.coff").c_str());
  // .text and .data; the empty .bss and the unallocated stabs are left out.
  ASSERT_EQ(o->sections_end - o->sections, 2);
  EXPECT_EQ(o->sections[0].address, 0x1000u);
  // The end address is exclusive: .text holds 0x6c bytes, so its last byte is at 0x106b.
  EXPECT_EQ(o->sections[0].end_address, 0x106cu);
  EXPECT_STREQ(o->sections[0].section->name, ".text");
  EXPECT_EQ(o->sections[0].objfile, o);
  EXPECT_EQ(o->sections[1].address, 0x1070u);
  EXPECT_STREQ(o->sections[1].section->name, ".data");

  EXPECT_EQ(objsection_at_pc(0x1000, nullptr), &o->sections[0]);
  EXPECT_EQ(objsection_at_pc(0x106b, nullptr), &o->sections[0]);
  // 0x106c lies in the gap between the end of .text and the start of .data at 0x1070, so no
  // section holds it.
  EXPECT_EQ(objsection_at_pc(0x106c, nullptr), nullptr);
  // A section passed as second argument restricts the search to it: 0x1070 is in .data, so asking
  // for it in .text finds nothing.
  EXPECT_EQ(objsection_at_pc(0x1070, o->sections[0].section), nullptr);
  EXPECT_EQ(objsection_at_pc(0x1070, o->sections[1].section), &o->sections[1]);
  EXPECT_EQ(objfile_leading_char(o->file), '_');
}

TEST_F(ObjfilesTest, EntryPointOnlyForExecutables)
{
  objfile *exec = objfile_of_fixture("hello-be.coff");
  objfile *object = objfile_of_fixture("edges-le.o");
  ASSERT_NE(exec, nullptr);
  ASSERT_NE(object, nullptr);
  objfile_init_entry_info(exec);
  objfile_init_entry_info(object);
  EXPECT_EQ(exec->entry_point, exec->file->start_address);
  // UINT64_MAX marks an objfile without an entry point; zero would not do, as it can be a real
  // address.
  EXPECT_EQ(object->entry_point, UINT64_MAX);
  EXPECT_EQ(exec->main_function_start, UNKNOWN_RANGE_START);
  EXPECT_EQ(exec->main_function_end, UNKNOWN_RANGE_END);
  // The entry point is taken from main_objfile, so the answer is 0 until that is set, even though
  // exec already has its own.
  EXPECT_EQ(symfile_entry_point(), 0u);
  main_objfile = exec;
  EXPECT_EQ(symfile_entry_point(), exec->entry_point);

  object->offsets = symfile_offsets_uniform(object, 0);
  // The markers for "unknown" must survive a relocation. Adding 0x100 to UINT64_MAX would wrap to
  // 0xff, which would then pass for a real entry point.
  section_offset_table moved = { { 0x100, 0x100, 0x100, 0x100 } };
  objfile_shift_addresses(object, &moved);
  EXPECT_EQ(object->entry_point, UINT64_MAX);
  EXPECT_EQ(object->main_function_start, UNKNOWN_RANGE_START);
}

TEST_F(ObjfilesTest, ObjfilesAreListedInLoadOrder)
{
  objfile *a = objfile_create(nullptr, 0), *b = objfile_create(nullptr, 0), *c = objfile_create(nullptr, 0);
  EXPECT_EQ(objfile_list, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, c);
  // The list goes from a, b, c to c, a, b; unlinking a then leaves c, b.
  objfile_move_to_front(c);
  EXPECT_EQ(objfile_list, c);
  EXPECT_EQ(c->next, a);
  objfile_unlink(a);
  EXPECT_EQ(c->next, b);
  objfile_unlink(a);                    // not listed: no effect
  // By now a is off the list, so destroying an objfile must not depend on finding it there.
  objfile_destroy(a);
  EXPECT_FALSE(any_symtabs_loaded());
  EXPECT_FALSE(any_psymtabs_loaded());
  EXPECT_FALSE(any_msymbols_loaded());
}

TEST_F(ObjfilesTest, MappedRequestIsWarnedAboutOnce)
{
  // The first warning comes from the argument 1, the second from mapped_file_request. That request
  // is used up by one creation, so the last call adds no third warning.
  interpreter_output out = capture([] {
    objfile_create(nullptr, 1);
    mapped_file_request = 1;
    objfile_create(nullptr, 0);
    objfile_create(nullptr, 0);
  });
  EXPECT_EQ(out.err, "warning: mapped symbol tables are not supported on this machine; missing or broken mmap().\n"
                     "warning: mapped symbol tables are not supported on this machine; missing or broken mmap().\n");
  EXPECT_EQ(mapped_file_request, 0);
}

static int reresolve_calls = 0;
static void count_reresolve () { reresolve_calls++; }
static int cache_clears = 0;
static void count_cache_clear () { cache_clears++; }

TEST_F(ObjfilesTest, RelocationMovesEverythingOnce)
{
  // The local and the constant are here to show what must not move: 4 and 7 are not program
  // addresses, unlike the values of "counter" and "here".
  objfile *o = build(
    "file main.c\n"
    "function main 0x1000 0x1040\n"
    "local i local 4\n"
    "end\n"
    "static counter static 0x2000\n"
    "static here label 0x1010\n"
    "static k const 7\n"
    "line 10 0x1000\n"
    "include inc.h\n"
    "line 3 0x1020\n"
    "endfile 0x1100\n");
  ASSERT_NE(o, nullptr);
  o->offsets = symfile_offsets_uniform(o, 0);
  // Room in the partial symbol arrays is reserved before anything is appended to them.
  psymbol_arrays_reserve(o, 100);
  // A typedef partial symbol of two files: one record, moved once.
  psymbol_append("word", 4, NAMESPACE_VARIABLE, LOC_TYPE, &o->static_psymbol_array, 0, 0x500, language_c, o);
  psymbol_append("word", 4, NAMESPACE_VARIABLE, LOC_TYPE, &o->static_psymbol_array, 0, 0x500, language_c, o);
  psymtab *p = begin_psymtab(o, o->offsets, "main.c", 0x1000, o->global_psymbol_array.next_free,
                             o->static_psymbol_array.next_free);
  p->text_end = 0x1100;
  msymbol_collection_begin();
  msymbol_record("main", 0x1000, MSYM_TEXT, o);
  msymbol_record("counter", 0x2000, MSYM_DATA, o);
  // Recorded last but with the lowest address, so it comes first only if the installed table is
  // sorted.
  msymbol_record("zero", 0x0, MSYM_ABS, o);
  msymbol_collection_install(o);
  msymbol_collection_discard();

  symtab_hooks.reresolve_all_breakpoints = count_reresolve;
  reresolve_calls = 0;
  section_offset_table same = { { 0, 0, 0, 0 } };
  // The objfile already has these offsets, so nothing moves and the breakpoints are not resolved
  // again.
  objfile_shift_addresses(o, &same);
  EXPECT_EQ(reresolve_calls, 0);

  // Different values per slot expose a wrong index. The old offsets are zero, so each expected
  // address is the original plus its slot: text 0x1000 becomes 0x1100, data 0x2000 becomes 0x6000.
  section_offset_table moved = { { 0x100, 0x4000, 0x8000, 0 } };
  objfile_shift_addresses(o, &moved);
  EXPECT_EQ(reresolve_calls, 1);
  EXPECT_EQ(o->offsets->offsets[1], 0x4000u);

  // The main file's symtab is made last: it heads the list.
  symtab *main_file = o->symtabs, *header = o->symtabs->next;
  ASSERT_NE(header, nullptr);
  EXPECT_STREQ(header->file_name, "inc.h");
  EXPECT_EQ(header->is_primary, 0);
  EXPECT_EQ(main_file->is_primary, 1);
  // Both symtabs share one block vector, so relocating it once per symtab would shift it twice:
  // the global block would start at 0x200 instead of 0x100.
  EXPECT_EQ(header->blocks, main_file->blocks);
  EXPECT_EQ(header->lines->entries[0].pc, 0x1120u);
  EXPECT_EQ(main_file->lines->entries[0].pc, 0x1100u);
  block_vector *v = main_file->blocks;
  EXPECT_EQ(v->blocks[GLOBAL_BLOCK]->start, 0x100u);     // moved once, not twice
  EXPECT_EQ(v->blocks[2]->start, 0x1100u);
  EXPECT_EQ(v->blocks[2]->end, 0x1140u);
  block *statics = v->blocks[STATIC_BLOCK];
  // The symbols' own section index (0) decides their delta.
  EXPECT_EQ(block_find_symbol(statics, "counter", NAMESPACE_VARIABLE)->value.address, 0x2100u);
  EXPECT_EQ(block_find_symbol(statics, "here", NAMESPACE_VARIABLE)->value.address, 0x1110u);
  EXPECT_EQ(block_find_symbol(statics, "k", NAMESPACE_VARIABLE)->value.integer, 7);
  EXPECT_EQ(block_find_symbol(v->blocks[2], "i", NAMESPACE_VARIABLE)->value.address, 4u);
  EXPECT_EQ(p->text_start, 0x1100u);
  EXPECT_EQ(p->text_end, 0x1200u);
  // Both array entries lead to the same record, so shifting per entry would give 0x700 rather than
  // 0x600.
  EXPECT_EQ(o->static_psymbol_array.base[0]->value.address, 0x600u);
  // Minimal symbols move by their kind's section and are sorted again.
  EXPECT_STREQ(o->msymbols[0].name, "zero");
  EXPECT_EQ(o->msymbols[0].address, 0u);
  EXPECT_STREQ(o->msymbols[1].name, "main");
  EXPECT_EQ(o->msymbols[1].address, 0x1100u);
  // The minimal symbol "counter" uses the data slot and lands at 0x6000, while the full symbol of
  // the same name went to 0x2100 by slot 0.
  EXPECT_EQ(o->msymbols[2].address, 0x6000u);
}

TEST_F(ObjfilesTest, RelocationMovesSectionsByTheirKind)
{
  objfile *o = objfile_of_fixture("hello-be.coff");
  ASSERT_NE(o, nullptr);
  o->offsets = symfile_offsets_uniform(o, 0);
  section_offset_table moved = { { 0x10, 0x200, 0x3000, 0 } };
  objfile_shift_addresses(o, &moved);
  EXPECT_EQ(o->sections[0].address, 0x1010u);
  EXPECT_EQ(o->sections[0].end_address, 0x107cu);
  // .data uses the second slot: 0x1070 + 0x200. Both ends of .text moved by 0x10, so its size is
  // unchanged.
  EXPECT_EQ(o->sections[1].address, 0x1270u);
  EXPECT_EQ(o->sections[0].offset, 0u);
}

TEST_F(ObjfilesTest, DestroyingAnObjfileClearsWhatPointsIntoIt)
{
  objfile *keep = build("file keep.c\nstatic k static 0x10\nendfile 0x20\n");
  objfile *gone = build("file gone.c\nstatic g static 0x10\nendfile 0x20\n");
  ASSERT_NE(gone, nullptr);
  // From here to last_lookup_block, each global is pointed into the objfile about to be destroyed;
  // any of them left alone would dangle.
  main_objfile = gone;
  default_source_symtab = gone->symtabs;
  default_source_line = 12;
  last_lookup_block = gone->symtabs->blocks->blocks[STATIC_BLOCK];
  symtab_hooks.clear_pc_function_cache = count_cache_clear;
  cache_clears = 0;
  objfile_destroy(gone);
  EXPECT_EQ(main_objfile, nullptr);
  EXPECT_EQ(default_source_symtab, nullptr);
  // The line is reset with its symtab, as 12 means nothing without the file it belonged to.
  EXPECT_EQ(default_source_line, 0);
  EXPECT_EQ(last_lookup_block, nullptr);
  EXPECT_EQ(cache_clears, 1);
  EXPECT_EQ(objfile_list, keep);

  // Pointers into another objfile stay.
  default_source_symtab = keep->symtabs;
  last_lookup_block = keep->symtabs->blocks->blocks[0];
  // Destroying an unrelated objfile shows that the clearing checks the owner of each pointer
  // instead of resetting them all.
  objfile_destroy(build("file other.c\nendfile 0\n"));
  EXPECT_EQ(default_source_symtab, keep->symtabs);
  EXPECT_EQ(last_lookup_block, keep->symtabs->blocks->blocks[0]);
  objfiles_destroy_all();
  EXPECT_EQ(objfile_list, nullptr);
  EXPECT_EQ(default_source_symtab, nullptr);
}
