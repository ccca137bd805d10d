// tests/symtab/builder_test.cpp: the symtab builder: pending symbols, blocks with their
// patches and complaints, source files with their languages, line tables and the
// symtabs of one compilation.
#include <cstring>
#include <string>
#include <vector>

#include "symtab/symtab_test_util.h"

// Drives the symtab builder in two ways, by direct calls and through small text scripts that the
// test kit turns into an objfile, and then inspects the resulting symtabs, block vectors and line
// tables. The direct tests call symtab_build_begin, add pending symbols, contexts or line entries,
// and finish with end_symtab, which turns what is pending into blocks. That pending state is
// global, so the fixture initialises it before a test and frees it afterwards. Complaints are
// checked by searching captured output.
class BuilderTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    o = objfile_create(nullptr, 0);
    builder_new_objfile_init();
  }
  void TearDown () override
  {
    // Undoes SetUp in reverse: the builder's lists go first, while the base fixture is still in
    // place.
    builder_free_pendings();
    SymtabTest::TearDown();
  }
  symbol *make_symbol (const std::string &name, symbol_class c = LOC_STATIC)
  {
    auto *s = static_cast<symbol *>(arena_alloc(&o->symbol_arena, sizeof(symbol)));
    // The fields not set below have to read as zero, and the arena memory is not assumed to be
    // clear.
    std::memset(static_cast<void *>(s), 0, sizeof *s);
    // The name often comes from a temporary std::string, so it is copied into the objfile's arena,
    // where it lasts as long as the symbol.
    s->name = arena_copy_string(&o->symbol_arena, name.c_str());
    s->address_class = c;
    s->name_space = NAMESPACE_VARIABLE;
    s->type = builtin_int;
    return s;
  }
  objfile *o = nullptr;
};

TEST_F(BuilderTest, The101stSymbolOpensANewPendingBlockAndOrderIsKept)
{
  symtab_build_begin("many.c", nullptr, 0);
  for (int i = 0; i < 101; i++)
    pending_symbol_add(make_symbol("v" + std::to_string(i)), &file_pending);
  // A name that starts with # is dropped: the newest node still counts 1 symbol below, and the
  // static block ends up with 101.
  pending_symbol_add(make_symbol("#hidden"), &file_pending);
  ASSERT_NE(file_pending, nullptr);
  EXPECT_EQ(file_pending->symbol_count, 1);
  // A node holds 100 symbols and new nodes go in at the head, so the full one is now second.
  EXPECT_EQ(file_pending->next->symbol_count, 100);
  // The length limits how much of the text is the name: 3 characters of v50xyz look for v50.
  EXPECT_STREQ(pending_symbol_find(file_pending, "v50xyz", 3)->name, "v50");
  // Only v is looked for here, and a symbol whose name merely begins with it does not match.
  EXPECT_EQ(pending_symbol_find(file_pending, "v5", 1), nullptr);
  symtab *s = end_symtab(0x100, o, 0);
  ASSERT_NE(s, nullptr);
  block *statics = s->blocks->blocks[STATIC_BLOCK];
  ASSERT_EQ(statics->symbol_count, 101);
  // The pending nodes run newest first, yet the block lists the symbols in the order they were
  // added.
  for (int i = 0; i < 101; i++)
    EXPECT_EQ(statics->symbols[i]->name, "v" + std::to_string(i));
  EXPECT_EQ(s->lines, nullptr);
  EXPECT_EQ(statics->outer_block, s->blocks->blocks[GLOBAL_BLOCK]);
  EXPECT_EQ(s->blocks->blocks[GLOBAL_BLOCK]->outer_block, nullptr);
}

TEST_F(BuilderTest, InvertedAndOverhangingBlocksArePatchedWithComplaints)
{
  // Has to be high enough for both complaints to reach the captured output searched at the end.
  complaint_limit = 10;
  interpreter_output out = capture([&] {
    symtab_build_begin("f.c", nullptr, 0x1000);
    symbol *f = make_symbol("broken", LOC_FUNCTION);
    f->type = function_type_returning(builtin_int);
    pending_symbol_add(f, &global_pending);
    builder_context *c = context_stack_push(0, 0x1100);
    c->function = f;
    builder_context *inner = context_stack_push(1, 0x1000);
    pending_symbol_add(make_symbol("x", LOC_LOCAL), &local_pending);
    // Contexts close innermost first. The popped entry holds the block list and the locals as they
    // were when the context was opened.
    builder_context *popped = context_stack_pop();
    EXPECT_EQ(popped, inner);
    make_block_from_pending(nullptr, &local_pending, popped->saved_blocks, 0x1000, 0x1200, o);
    // Goes back to the enclosing scope's locals, and only after the block above has taken the
    // inner ones.
    local_pending = popped->saved_locals;
    popped = context_stack_pop();
    // The end, 0x10f0, lies below the start, 0x1100, so the block is patched to end at 0x1100. The
    // nested block from 0x1000 to 0x1200 then sticks out on both sides and is clipped to 0x1100 at
    // both ends.
    make_block_from_pending(popped->function, &local_pending, popped->saved_blocks, popped->start, 0x10f0, o);
    local_pending = popped->saved_locals;
    symtab *s = end_symtab(0x1200, o, 0);
    ASSERT_NE(s, nullptr);
    block_vector *v = s->blocks;
    // The global and static blocks come first, then the function and its nested block, although
    // the nested one was made earlier.
    ASSERT_EQ(v->block_count, 4);
    block *function_block = v->blocks[2], *nested = v->blocks[3];
    EXPECT_EQ(function_block->function, f);
    EXPECT_EQ(f->value.function_block, function_block);
    EXPECT_EQ(function_block->start, 0x1100u);
    EXPECT_EQ(function_block->end, 0x1100u);
    EXPECT_EQ(nested->outer_block, function_block);
    EXPECT_EQ(nested->start, 0x1100u);
    EXPECT_EQ(nested->end, 0x1100u);
  });
  EXPECT_NE(out.out.find("block end address less than block start address in broken (patched it)"),
            std::string::npos) << out.out;
  EXPECT_NE(out.out.find("inner block not inside outer block in broken"), std::string::npos) << out.out;
}

TEST_F(BuilderTest, NestedBlockWiderThanItsFunctionIsClipped)
{
  std::string error;
  objfile *k = symtab_kit_build(
    "file clip.c\n"
    "function f 0x100 0x200\n"
    "block 0x80 0x280\n"
    "local y local 4\n"
    "end\n"
    "end\n"
    "endfile 0x300\n", &error);
  ASSERT_NE(k, nullptr) << error;
  block_vector *v = k->symtabs->blocks;
  ASSERT_EQ(v->block_count, 4);
  // Both ends of the nested block overhang: 0x80 is raised to the function's 0x100, and 0x280 is
  // lowered to 0x200.
  EXPECT_EQ(v->blocks[3]->start, 0x100u);
  EXPECT_EQ(v->blocks[3]->end, 0x200u);
  EXPECT_EQ(v->blocks[3]->outer_block, v->blocks[2]);
  EXPECT_EQ(v->blocks[2]->outer_block, v->blocks[STATIC_BLOCK]);
}

TEST_F(BuilderTest, FunctionTypeGetsItsParameters)
{
  objfile *k = build(
    "file args.c\n"
    "function add 0x100 0x140\n"
    "local a arg 0 int\n"
    "local tmp local 8 long\n"
    "local b regparm 5 char\n"
    "end\n"
    "endfile 0x200\n");
  ASSERT_NE(k, nullptr);
  symbol *add = block_find_symbol(k->symtabs->blocks->blocks[GLOBAL_BLOCK], "add", NAMESPACE_VARIABLE);
  ASSERT_NE(add, nullptr);
  // Only the arg and regparm symbols become parameters. The local tmp between them is skipped,
  // which leaves int and char in declaration order.
  ASSERT_EQ(add->type->nfields, 2);
  EXPECT_EQ(add->type->fields[0].type, builtin_int);
  EXPECT_EQ(add->type->fields[1].type, builtin_char);
  EXPECT_EQ(add->value.function_block, k->symtabs->blocks->blocks[2]);
}

TEST_F(BuilderTest, CompilationsWithAndWithoutContents)
{
  symtab_build_begin("empty.c", nullptr, 0);
  // With no symbols, blocks or line entries there is nothing to record, so no symtab is made or
  // linked into the objfile.
  EXPECT_EQ(end_symtab(0x10, o, 0), nullptr);
  EXPECT_EQ(o->symtabs, nullptr);

  symtab_build_begin("lines.c", "/src", 0);
  // Line number 0xffff is discarded, so the compilation still counts as having no line numbers.
  line_entry_add(current_source_file, 0xffff, 0x10);
  EXPECT_EQ(have_line_numbers, 0);
  line_entry_add(current_source_file, 4, 0x10);
  for (int i = 0; i < 1500; i++)
    line_entry_add(current_source_file, 5 + i, 0x12 + 2 * i);
  symtab *s = end_symtab(0x2000, o, 1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->lines, nullptr);
  EXPECT_EQ(s->lines->entry_count, 1501);
  EXPECT_EQ(s->lines->entries[0].line, 4);
  EXPECT_EQ(s->lines->entries[1500].pc, 0x12u + 2 * 1499);
  EXPECT_STREQ(s->directory, "/src");
  EXPECT_EQ(s->section_index, 1);
  // Only the global and static blocks, since no function was entered.
  EXPECT_EQ(s->blocks->block_count, 2);
  // end_symtab clears the per-compilation globals, which leaves the builder ready for the next
  // begin.
  EXPECT_EQ(unit_source_name, nullptr);
  EXPECT_EQ(current_source_file, nullptr);
}

TEST_F(BuilderTest, SourceFileLanguages)
{
  symtab_build_begin("main.cc", nullptr, 0);
  pending_source_file_begin("defs.h", nullptr);
  EXPECT_EQ(current_source_file->language, language_cplus);
  pending_source_file_begin("more.c", nullptr);
  // A .c file would normally mean C, but it takes C++ from the compilation's earlier .cc file.
  EXPECT_EQ(current_source_file->language, language_cplus);
  pending_source_file_begin("main.cc", nullptr);
  EXPECT_STREQ(current_source_file->name, "main.cc");
  // The first compilation is dropped without end_symtab, so its pending state has to be released
  // before the next one.
  builder_free_pendings();

  symtab_build_begin("first.c", nullptr, 0);
  pending_source_file_begin("second.cc", nullptr);
  pending_source_file *second = current_source_file;
  // The newest file heads the list, so next is first.c, which turned to C++ once second.cc was
  // begun.
  EXPECT_EQ(second->next->language, language_cplus);
  // Applies to the current file only: second.cc reports COFF below, while first.c stays unknown.
  symtab_set_debug_format("COFF");
  line_entry_add(second, 1, 0);
  symtab *s = end_symtab(0x10, o, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->file_name, "first.c");
  EXPECT_EQ(s, o->symtabs);
  EXPECT_EQ(s->language, language_cplus);
  EXPECT_STREQ(s->debug_format, "unknown");
  EXPECT_STREQ(o->symtabs->next->debug_format, "COFF");
}

TEST_F(BuilderTest, TwoFilesShareOneBlockVectorWithOnePrimary)
{
  objfile *k = build(
    "file main.c\n"
    "line 1 0x10\n"
    "include part.h\n"
    "line 7 0x20\n"
    "endfile 0x40\n");
  ASSERT_NE(k, nullptr);
  symtab *main_file = k->symtabs, *part = main_file->next;
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(main_file->file_name, "main.c");
  EXPECT_EQ(main_file->is_primary, 1);
  EXPECT_EQ(part->is_primary, 0);
  // The two symtabs point at the same block vector, and only the main file's is marked primary;
  // the line tables stay separate.
  EXPECT_EQ(part->blocks, main_file->blocks);
  EXPECT_EQ(part->lines->entries[0].line, 7);
  EXPECT_EQ(main_file->lines->entries[0].line, 1);
}

TEST_F(BuilderTest, ReorderedObjfilesGetSortedBlocksAndLines)
{
  complaint_limit = 10;
  const char *text =
    "file order.c\n"
    "function late 0x200 0x240\n"
    "end\n"
    "function early 0x100 0x140\n"
    "end\n"
    "line 20 0x200\n"
    "line 11 0x104\n"
    "line 10 0x104\n"
    "endfile 0x300\n";
  // This objfile is not marked as reordered, so its blocks keep the order they came in and the
  // lower address after the higher one draws a complaint.
  interpreter_output plain = capture([&] { build(text); });
  EXPECT_NE(plain.out.find("block at 0x100 out of order"), std::string::npos) << plain.out;

  interpreter_output sorted = capture([&] {
    // The leading objfile statement marks the objfile as reordered, which makes the builder sort
    // instead of complain.
    objfile *k = build(std::string("objfile sorted reordered\n") + text);
    ASSERT_NE(k, nullptr);
    block_vector *v = k->symtabs->blocks;
    EXPECT_EQ(v->blocks[2]->start, 0x100u);
    EXPECT_EQ(v->blocks[3]->start, 0x200u);
    line_table *lines = k->symtabs->lines;
    EXPECT_EQ(lines->entries[0].line, 10);
    EXPECT_EQ(lines->entries[1].line, 11);
    EXPECT_EQ(lines->entries[2].line, 20);
  });
  EXPECT_EQ(sorted.out.find("out of order"), std::string::npos) << sorted.out;
}

// Many functions given in falling address order (as a reordered COFF file gives them)
// come out in rising order; two of one start keep the order they were made in.
TEST_F(BuilderTest, ReorderedBlocksSortStablyInRisingOrder)
{
  constexpr int count = 3000;
  std::string text = "objfile sorted reordered\nfile many.c\n";
  for (int i = count; i > 0; i--)
    {
      char line[96];
      std::snprintf(line, sizeof line, "function f%d 0x%x 0x%x\nend\n", i, 0x1000 + 16 * i,
                    0x1000 + 16 * i + 16);
      text += line;
    }
  // 0x800 is below the lowest address in the loop, 0x1010 for f1, so the twins take the first two
  // places after the global and static blocks.
  text += "function twin_first 0x800 0x810\nend\nfunction twin_second 0x800 0x810\nend\n";
  text += "endfile 0x100000\n";
  interpreter_output out = capture([&] {
    objfile *k = build(text);
    ASSERT_NE(k, nullptr);
    block_vector *v = k->symtabs->blocks;
    ASSERT_EQ(v->block_count, count + 4);
    EXPECT_STREQ(v->blocks[2]->function->name, "twin_first");
    EXPECT_STREQ(v->blocks[3]->function->name, "twin_second");
    // Block 4 is f1 at 0x1010, and the last, block 3003, is f3000 at 0x1000 + 16 * 3000.
    for (int i = 4; i < v->block_count; i++)
      EXPECT_EQ(v->blocks[i]->start, 0x1000u + 16 * (i - 3)) << i;
  });
  EXPECT_FALSE(out.unwound) << out.err;
  EXPECT_EQ(out.out.find("out of order"), std::string::npos) << out.out;
}

// A reordered objfile's blocks are sorted unless the builder knows them in order: every
// way a chain can fall out of order as its blocks are entered is caught, so the block
// vector rises (no "out of order" complaint) whichever order the functions came in.
TEST_F(BuilderTest, ReorderedBlocksComeOutRisingWhateverOrderTheyWereEnteredIn)
{
  complaint_limit = 10;
  struct order_case {
    const char *what;
    const char *functions;                    // the kit's lines between file and endfile
    std::vector<uint64_t> starts;             // the vector's starts after its two blocks
  };
  const order_case cases[] = {
    { "rising", "function a 0x100 0x140\nend\nfunction b 0x200 0x240\nend\n", { 0x100, 0x200 } },
    { "a later function lower",
      "function a 0x200 0x240\nend\nfunction b 0x300 0x340\nend\nfunction c 0x100 0x140\nend\n",
      { 0x100, 0x200, 0x300 } },
    // The nested block enters above "old" (in order), then its function goes in behind it,
    // below "old", which the function's entry must notice.
    { "a function entered behind its block, lower than the one before",
      "function old 0x100 0x140\nend\nfunction low 0x80 0x200\nblock 0x150 0x160\nend\nend\n",
      { 0x80, 0x100, 0x150 } },
  };
  for (const order_case &c : cases)
    {
      interpreter_output out = capture([&] {
        objfile *k = build(std::string("objfile sorted reordered\nfile order.c\n") + c.functions
                           + "endfile 0x1000\n");
        // A failed ASSERT returns from the lambda only, so the loop still goes on to the next
        // case.
        ASSERT_NE(k, nullptr) << c.what;
        block_vector *v = k->symtabs->blocks;
        // The two extra blocks are the global and static ones, which the expected starts leave
        // out.
        ASSERT_EQ(v->block_count, static_cast<int>(c.starts.size()) + 2) << c.what;
        for (size_t i = 0; i < c.starts.size(); i++)
          EXPECT_EQ(v->blocks[i + 2]->start, c.starts[i]) << c.what << ", block " << i + 2;
      });
      EXPECT_FALSE(out.unwound) << c.what << ": " << out.err;
      EXPECT_EQ(out.out.find("out of order"), std::string::npos) << c.what << ": " << out.out;
    }
}

// A compilation begun over one abandoned by an error gives its pending nodes back: the
// next pending symbols reuse them (LeakSanitizer sees them freed at the end, too).
TEST_F(BuilderTest, BeginningAgainGivesTheAbandonedPendingListsBack)
{
  symtab_build_begin("first.c", nullptr, 0);
  pending_symbol_add(make_symbol("file_one"), &file_pending);
  pending_symbol_add(make_symbol("global_one"), &global_pending);
  // The nodes are given back by the second begin, so these pointers serve only for comparing
  // addresses and must not be followed.
  pending_list *file_node = file_pending, *global_node = global_pending;
  symtab_build_begin("second.c", nullptr, 0);
  EXPECT_EQ(file_pending, nullptr);
  EXPECT_EQ(global_pending, nullptr);
  pending_symbol_add(make_symbol("file_two"), &file_pending);
  pending_symbol_add(make_symbol("global_two"), &global_pending);
  // Either node may be handed out first, so the test accepts both orders.
  EXPECT_TRUE(file_pending == file_node || file_pending == global_node);
  EXPECT_TRUE(global_pending == file_node || global_pending == global_node);
  // A reused node starts counting afresh and does not keep file_one.
  EXPECT_EQ(file_pending->symbol_count, 1);
}

TEST_F(BuilderTest, ContextsLeftOpenAreClosedAtTheEnd)
{
  complaint_limit = 10;
  interpreter_output out = capture([&] {
    symtab_build_begin("open.c", nullptr, 0);
    context_stack_push(0, 0x10);
    for (int i = 0; i < 12; i++)         // grows past the first 10 entries
      context_stack_push(i + 1, 0x10);
    // One push before the loop and 12 within it make 13 open contexts.
    EXPECT_GE(context_capacity, 13);
    symtab *s = end_symtab(0x40, o, 0);
    ASSERT_NE(s, nullptr);
    // end_symtab complains about the open contexts, but it still returns a symtab and empties the
    // stack.
    EXPECT_EQ(context_depth, 0);
  });
  EXPECT_NE(out.out.find("Context stack not empty in end_symtab"), std::string::npos) << out.out;
}

TEST_F(BuilderTest, RenameFromDirectoryAndTheNameStack)
{
  symtab_build_begin("/work/src/", nullptr, 0);
  // The compilation was begun with a directory in place of a file name. The rename turns that old
  // name into the directory and picks the language again from the new name.
  pending_source_file_rename_from_dir(current_source_file, "prog.cc");
  EXPECT_STREQ(current_source_file->name, "prog.cc");
  EXPECT_STREQ(current_source_file->directory, "/work/src/");
  EXPECT_STREQ(unit_source_name, "prog.cc");
  EXPECT_EQ(current_source_file->language, language_cplus);
  pending_source_file_stack_push();
  char *name = pending_source_file_stack_pop();
  EXPECT_STREQ(name, "prog.cc");
  // The popped name belongs to the caller, who frees it.
  std::free(name);
  // The one name pushed is already gone, so this pop raises an error, which capture reports as
  // unwound.
  interpreter_output out = capture([] { pending_source_file_stack_pop(); });
  EXPECT_TRUE(out.unwound);
}

TEST_F(BuilderTest, SymbolNameHash)
{
  // Only the first four characters count, with weights 1, 4, 16 and 64, so abcdefg hashes like
  // abcd. For ab the sum is 97 + 392 = 489, which leaves 108 modulo 127. The last row has a
  // character of value -1 where char is signed: 64000 is added before the remainder is taken,
  // giving 118 rather than a negative index.
  const struct { const char *name; int hash; } cases[] = {
    { "", 0 }, { "a", 97 % 127 }, { "ab", (97 + 4 * 98) % 127 },
    { "abc", (97 + 4 * 98 + 16 * 99) % 127 }, { "abcd", (97 + 4 * 98 + 16 * 99 + 64 * 100) % 127 },
    { "abcdefg", (97 + 4 * 98 + 16 * 99 + 64 * 100) % 127 },
    { "\xff", (-1 + 64000) % 127 },
  };
  for (const auto &c : cases)
    EXPECT_EQ(symbol_name_hash(c.name), c.hash) << c.name;
}

TEST_F(BuilderTest, LargeBlocksWithoutFunctionsAreSortedForBisection)
{
  std::string text = "file big.c\nfunction f 0x10 0x20\n";
  // Symbols are added from the highest number down, so a block that has been sorted is easy to
  // tell from one left alone.
  for (int i = 44; i >= 0; i--)
    text += "local l" + std::to_string(i) + " local " + std::to_string(i) + "\n";
  text += "end\n";
  for (int i = 44; i >= 0; i--)
    text += "static s" + std::to_string(i) + " static " + std::to_string(i) + "\n";
  text += "endfile 0x40\n";
  objfile *k = build(text);
  ASSERT_NE(k, nullptr);
  symtab_sort_large_blocks(k->symtabs);
  block_vector *v = k->symtabs->blocks;
  block *statics = v->blocks[STATIC_BLOCK], *body = v->blocks[2];
  EXPECT_STREQ(statics->symbols[0]->name, "s0");
  EXPECT_STREQ(statics->symbols[1]->name, "s1");
  // Names are compared as text, so s10 comes before s2.
  EXPECT_STREQ(statics->symbols[2]->name, "s10");
  // A function's block keeps the builder's order.
  EXPECT_STREQ(body->symbols[0]->name, "l44");
  // Looks up all 45 names, since a sort order that disagreed with the search would make some of
  // them impossible to find.
  for (int i = 0; i < 45; i++)
    EXPECT_NE(block_find_symbol(statics, ("s" + std::to_string(i)).c_str(), NAMESPACE_VARIABLE), nullptr) << i;
}

TEST_F(BuilderTest, KitReportsTheLineOfABadStatement)
{
  std::string error;
  EXPECT_EQ(symtab_kit_build("file a.c\nstatic x nonsense 1\n", &error), nullptr);
  EXPECT_EQ(error, "line 2: bad class or value");
  EXPECT_EQ(symtab_kit_build("line 1 2\n", &error), nullptr);
  EXPECT_EQ(error, "line 1: no file begun");
  // The failed builds left no objfile behind: the head of the list is still the one made in SetUp.
  EXPECT_EQ(objfile_list, o);
}
