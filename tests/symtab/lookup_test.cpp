// tests/symtab/lookup_test.cpp: symbol lookup from a block outward through the global
// blocks, minimal symbols, partial symbols and static blocks; symtabs by file name; the
// mangled names of methods; types by name.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "symtab/symtab_test_util.h"

// Each test builds object files from a text description, calls the lookup functions and compares
// the symbol, block or symtab they return. Lookups take the innermost block to start from, or null
// for none, and report the symtab through an out pointer and the block through the global
// last_lookup_block. Tests that expect an error run the call inside capture, which records whether
// it unwound and what it printed. Expanding a partial symtab changes the list it belongs to, so
// the order of lookups within a test matters.
class LookupTest : public SymtabTest {
protected:
  // Two files: main.c with a global "count" hidden by a local in main, and a static
  // "helper" in each file; "nodebug" has only a minimal symbol inside main.c's range.
  objfile *two_files ()
  {
    // The addresses carry the cases. "nodebug" at 0x1060 lies just past main.c's helper, which
    // ends there, yet below the file's end at 0x1080, so an address search lands in main.c with no
    // function to show. The minimal "helper" is at 0x2000, the start of the one in other.c, not of
    // the one at 0x1040.
    return build(
      "file /src/main.c /src 0x1000\n"
      "global count static 0x8000\n"
      "function main 0x1000 0x1040\n"
      "local count local 4\n"
      "end\n"
      "static-function helper 0x1040 0x1060\n"
      "end\n"
      "line 3 0x1000\n"
      "endfile 0x1080\n"
      "file other.c - 0x2000\n"
      "static-function helper 0x2000 0x2020\n"
      "end\n"
      "static counter static 0x8100\n"
      "line 1 0x2000\n"
      "endfile 0x2040\n"
      "msymbol helper 0x2000 file-text\n"
      "msymbol nodebug 0x1060 text\n"
      "msymbol main 0x1000 text\n");
  }
  // Compares the stored name exactly, so main.c has to be asked for as "/src/main.c". It walks the
  // list itself and so gives an expected value that does not depend on symtab_for_filename. Null
  // when no name matches.
  symtab *symtab_named (objfile *o, const char *name)
  {
    for (symtab *s = o->symtabs; s; s = s->next)
      if (std::strcmp(s->file_name, name) == 0)
        return s;
    return nullptr;
  }
};

TEST_F(LookupTest, ALocalHidesAGlobalAndANullBlockFindsTheGlobal)
{
  objfile *o = two_files();
  symtab *main_c = symtab_named(o, "/src/main.c");
  ASSERT_NE(main_c, nullptr);
  block *body = nullptr;
  // A block that is not a function's has a null function, so that test has to come before the name
  // is read.
  for (int i = 0; i < main_c->blocks->block_count; i++)
    if (main_c->blocks->blocks[i]->function && std::strcmp(main_c->blocks->blocks[i]->function->name, "main") == 0)
      body = main_c->blocks->blocks[i];
  ASSERT_NE(body, nullptr);

  symtab *where = nullptr;
  // The search starts in main's own block and meets the local before it gets out to the global at
  // 0x8000.
  symbol *local = find_symbol_by_name("count", body, NAMESPACE_VARIABLE, nullptr, &where);
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->address_class, LOC_LOCAL);
  EXPECT_EQ(last_lookup_block, body);
  EXPECT_EQ(where, main_c);

  // With no block there is no local scope to search. LOC_STATIC here means storage at a fixed
  // address; the symbol itself is in the global block.
  symbol *global = find_symbol_by_name("count", nullptr, NAMESPACE_VARIABLE, nullptr, &where);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->address_class, LOC_STATIC);
  EXPECT_EQ(last_lookup_block, main_c->blocks->blocks[GLOBAL_BLOCK]);
  EXPECT_EQ(where, main_c);

  // Another namespace finds nothing and clears the symtab out.
  EXPECT_EQ(find_symbol_by_name("count", nullptr, NAMESPACE_STRUCT, nullptr, &where), nullptr);
  // The call before left main_c here, so null shows that a failed lookup writes the out pointer
  // too.
  EXPECT_EQ(where, nullptr);
}

TEST_F(LookupTest, StaticFunctionsAreFoundThroughTheirMinimalSymbolsFile)
{
  objfile *o = two_files();
  symtab *where = nullptr;
  // Both files have a static "helper"; the minimal symbol's address picks other.c's.
  symbol *helper = find_symbol_by_name("helper", nullptr, NAMESPACE_VARIABLE, nullptr, &where);
  ASSERT_NE(helper, nullptr);
  // A start of 0x1040 would mean that main.c's helper had been taken instead.
  EXPECT_EQ(helper->value.function_block->start, 0x2000u);
  EXPECT_EQ(where, symtab_named(o, "other.c"));

  // A function with a minimal symbol but no debugging symbol: null, with the symtab
  // that holds its address, so the caller falls back to the minimal symbol.
  EXPECT_EQ(find_symbol_by_name("nodebug", nullptr, NAMESPACE_VARIABLE, nullptr, &where), nullptr);
  // The out pointer still held other.c; 0x1060 falls in main.c's range of 0x1000 to 0x1080.
  EXPECT_EQ(where, symtab_named(o, "/src/main.c"));

  // A static variable is found in the static blocks.
  symbol *counter = find_symbol_by_name("counter", nullptr, NAMESPACE_VARIABLE, nullptr, &where);
  // "counter" has no minimal symbol to point to its file, unlike "helper", so other.c is reached
  // by its static block alone.
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(last_lookup_block, symtab_named(o, "other.c")->blocks->blocks[STATIC_BLOCK]);
}

TEST_F(LookupTest, AMemberOfThisIsReportedInsteadOfAGlobal)
{
  two_files();
  // Stands in for the check of the current object's fields and answers yes for "count" only. It
  // stays set for the later lookups in this test.
  symtab_hooks.this_has_field = [] (const char *name) { return std::strcmp(name, "count") == 0; };
  int field = -1;
  // A non-null value that is never dereferenced, so that the null expected below must have been
  // written by the call.
  symtab *where = reinterpret_cast<symtab *>(1);
  // main.c does have a global "count", yet the result is null: the field flag tells the caller
  // that the name was a member and not simply missing.
  EXPECT_EQ(find_symbol_by_name("count", nullptr, NAMESPACE_VARIABLE, &field, &where), nullptr);
  EXPECT_EQ(field, 1);
  EXPECT_EQ(where, nullptr);
  // Without the out, the member is not looked for.
  EXPECT_NE(find_symbol_by_name("count", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr), nullptr);
  EXPECT_NE(find_symbol_by_name("main", nullptr, NAMESPACE_VARIABLE, &field, nullptr), nullptr);
  // The flag was left at 1 by the first lookup, so 0 shows it is written when the name is no
  // member as well.
  EXPECT_EQ(field, 0);
}

TEST_F(LookupTest, PartialSymbolsExpandTheirFileOnDemand)
{
  // The text after each "expand" is what reading that file in produces. lazy.c delivers both
  // symbols it lists; liar.c and fibber.c produce only a line entry, so the global "ghost" and the
  // static "phantom" are promised but never made. One is global and one static because each kind
  // has its own message.
  objfile *o = build(
    "psymtab lazy.c 0x3000 0x3100\n"
    "pglobal later function 0x3000\n"
    "pstatic hidden static 0x9000\n"
    "expand\n"
    "file lazy.c - 0x3000\n"
    "function later 0x3000 0x3010\n"
    "end\n"
    "static hidden static 0x9000\n"
    "line 7 0x3000\n"
    "endfile 0x3100\n"
    "endpsymtab\n"
    "psymtab liar.c 0x4000 0x4100\n"
    "pglobal ghost function 0x4000\n"
    "expand\n"
    "file liar.c - 0x4000\n"
    "line 1 0x4000\n"
    "endfile 0x4100\n"
    "endpsymtab\n"
    "psymtab fibber.c 0x5000 0x5100\n"
    "pstatic phantom static 0x9100\n"
    "expand\n"
    "file fibber.c - 0x5000\n"
    "line 1 0x5000\n"
    "endfile 0x5100\n"
    "endpsymtab\n");
  // New partial symtabs go to the front of the list, which therefore runs fibber.c, liar.c,
  // lazy.c. The name check below guards this assumption.
  psymtab *lazy = o->psymtabs->next->next;
  ASSERT_STREQ(lazy->file_name, "lazy.c");
  EXPECT_EQ(lazy->symtab, nullptr);
  symtab *where = nullptr;
  symbol *later = find_symbol_by_name("later", nullptr, NAMESPACE_VARIABLE, nullptr, &where);
  ASSERT_NE(later, nullptr);
  // This pointer was null before the lookup, so the search for "later" is what read the file in.
  ASSERT_NE(lazy->symtab, nullptr);
  EXPECT_EQ(where, lazy->symtab);
  // lazy.c is already read in at this point, so the static is found with its full symtab in place.
  EXPECT_NE(find_symbol_by_name("hidden", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr), nullptr);

  // A reader whose partial symbols promise what its symtab lacks is an internal error.
  struct { const char *name, *message; } cases[] = {
    { "ghost", "Internal: global symbol `ghost' found in liar.c psymtab but not in symtab\n" },
    { "phantom", "Internal: static symbol `phantom' found in fibber.c psymtab but not in symtab\n" },
  };
  for (const auto &c : cases)
    {
      // The lookup reports the broken promise by unwinding, so no result comes back from it.
      interpreter_output out = capture([&] { find_symbol_by_name(c.name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr); });
      EXPECT_TRUE(out.unwound) << c.name;
      EXPECT_EQ(out.err, c.message);
      // The expansion happened once; the next lookup finds the symtab read in.
      out = capture([&] { find_symbol_by_name(c.name, nullptr, NAMESPACE_VARIABLE, nullptr, nullptr); });
      // Only the absence of a second error is checked, not what the lookup returned.
      EXPECT_FALSE(out.unwound) << c.name;
    }
}

TEST_F(LookupTest, SortedGlobalPartialSymbolsAreBisectedAndNamespacesKeptApart)
{
  // The names run from g1000 to g3093 in steps of 7. All have four digits, so their order as
  // strings equals their order as numbers. The value of each symbol is its index, which shows
  // exactly which entry was found.
  std::string text = "psymtab many.c 0 0x100\n";
  for (int i = 0; i < 300; i++)
    text += "pglobal g" + std::to_string(1000 + 7 * i) + " static " + std::to_string(i) + "\n";
  text += "pglobal shape typedef 1 struct\n";
  text += "pglobal shape static 2\n";
  text += "endpsymtab\n";
  objfile *o = build(text);
  psymtab *p = o->psymtabs;
  // Steps of 37 probe nine entries spread over the list, from index 0 to index 296.
  for (int i = 0; i < 300; i += 37)
    {
      std::string name = "g" + std::to_string(1000 + 7 * i);
      psymbol *found = psymtab_find_psymbol(p, name.c_str(), 1, NAMESPACE_VARIABLE);
      ASSERT_NE(found, nullptr) << name;
      EXPECT_EQ(found->value.address, static_cast<uint64_t>(i));
      // One above an existing number is never in the list: for i = 0 it is g1001, which falls
      // between g1000 and g1007. The search has to end between two neighbours without taking
      // either.
      std::string missing = "g" + std::to_string(1001 + 7 * i);
      EXPECT_EQ(psymtab_find_psymbol(p, missing.c_str(), 1, NAMESPACE_VARIABLE), nullptr);
    }
  // Two entries share this name, so stopping at the first equal name is not enough; the namespace
  // has to select between them.
  EXPECT_EQ(psymtab_find_psymbol(p, "shape", 1, NAMESPACE_STRUCT)->address_class, LOC_TYPE);
  EXPECT_EQ(psymtab_find_psymbol(p, "shape", 1, NAMESPACE_VARIABLE)->address_class, LOC_STATIC);
  // With 0 the global list is not consulted, and "shape" was described only as a global.
  EXPECT_EQ(psymtab_find_psymbol(p, "shape", 0, NAMESPACE_VARIABLE), nullptr);
  // "a" sorts before every entry and "zzz" after every entry, so these two searches run off either
  // end of the list.
  EXPECT_EQ(psymtab_find_psymbol(p, "a", 1, NAMESPACE_VARIABLE), nullptr);
  EXPECT_EQ(psymtab_find_psymbol(p, "zzz", 1, NAMESPACE_VARIABLE), nullptr);
}

TEST_F(LookupTest, SymtabsAreFoundByFullOrBaseNameButNotByAPartialPath)
{
  objfile *o = nullptr;
  // Building under capture lets the assertion below show the error text if the description is
  // rejected.
  interpreter_output made = capture([&] { o = two_files(); });
  ASSERT_FALSE(made.unwound) << made.err;
  made = capture([&] { build("psymtab /lib/deferred.c 0x5000 0x5100\n"
        "expand\n"
        "file /lib/deferred.c - 0x5000\n"
        "line 1 0x5000\n"
        "endfile 0x5100\n"
        "endpsymtab\n"); });
  ASSERT_FALSE(made.unwound) << made.err;
  symtab *main_c = symtab_named(o, "/src/main.c");
  // A first call under capture, so that an error shows its message here and does not break off the
  // plain comparisons that follow.
  interpreter_output out = capture([&] { symtab_for_filename("/src/main.c"); });
  ASSERT_FALSE(out.unwound) << out.err;
  EXPECT_EQ(symtab_for_filename("/src/main.c"), main_c);
  EXPECT_EQ(symtab_for_filename("main.c"), main_c);
  // This is neither the whole stored name nor its last component. "ain.c" below is only a tail of
  // the last component, so comparing the ends of the strings would wrongly accept both.
  EXPECT_EQ(symtab_for_filename("src/main.c"), nullptr);
  EXPECT_EQ(symtab_for_filename("ain.c"), nullptr);
  EXPECT_EQ(symtab_for_filename("other.c"), symtab_named(o, "other.c"));

  // A partial symtab of that name is expanded.
  EXPECT_NE(psymtab_for_filename("deferred.c"), nullptr);
  symtab *deferred = nullptr;
  out = capture([&] { deferred = symtab_for_filename("deferred.c"); });
  ASSERT_FALSE(out.unwound) << out.err;
  ASSERT_NE(deferred, nullptr);
  // The base name was enough to find it, but the symtab keeps its whole path.
  EXPECT_STREQ(deferred->file_name, "/lib/deferred.c");
  EXPECT_EQ(psymtab_for_filename("lib/deferred.c"), nullptr);

  // A partial symtab keeping the whole name whose expansion splits it into directory and
  // file: the whole name finds that symtab, the second time too (the psymtab is read in).
  made = capture([&] { build("psymtab /lib/split/part.c 0x6000 0x6100\n"
        "expand\n"
        "file part.c /lib/split 0x6000\n"
        "line 1 0x6000\n"
        "endfile 0x6100\n"
        "endpsymtab\n"); });
  ASSERT_FALSE(made.unwound) << made.err;
  // Round 0 reads the file in and round 1 meets a psymtab already marked as read. The symtab
  // stores "part.c" and "/lib/split" separately, so the request matches only when the two are
  // joined.
  for (int round = 0; round < 2; round++)
    {
      symtab *part = nullptr;
      out = capture([&] { part = symtab_for_filename("/lib/split/part.c"); });
      ASSERT_FALSE(out.unwound) << round << out.err;
      ASSERT_NE(part, nullptr) << round;
      EXPECT_STREQ(part->file_name, "part.c");
    }
  // Directory and file run together without a slash must not match. The next name has the right
  // last component but the wrong directory, so a name given with a directory is not matched by its
  // last component alone.
  EXPECT_EQ(symtab_for_filename("/lib/splitpart.c"), nullptr);
  EXPECT_EQ(symtab_for_filename("/lib/part.c"), nullptr);
}

TEST_F(LookupTest, AReadInPartialSymtabWithoutItsSymtabIsAnInternalError)
{
  objfile *o = build("psymtab stale.c 0 0x10\nendpsymtab\n");
  // Sets the flag by hand while no symtab for stale.c exists, a state that a proper expansion does
  // not leave behind.
  o->psymtabs->is_read_in = 1;
  interpreter_output out = capture([&] { symtab_for_filename("stale.c"); });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "Internal: readin stale.c pst for `stale.c' found when no symtab found.\n");
}

TEST_F(LookupTest, AnExpansionThatMakesNothingEndsTheSearch)
{
  // A reader that makes no symtab and leaves the psymtab unread must not be asked again
  // and again.
  objfile *o = build("psymtab empty.c 0 0x10\nendpsymtab\n");
  // Static so that the lambda can count without capturing anything; it is set to zero below
  // because its value would outlast one run of the test.
  static int calls;
  calls = 0;
  // Changes neither the symtab pointer nor the read-in flag, so the psymtab looks just as unread
  // after the call as before it.
  o->psymtabs->read_in = [] (psymtab *) { calls++; };
  EXPECT_EQ(symtab_for_filename("empty.c"), nullptr);
  EXPECT_EQ(calls, 1);
}

TEST_F(LookupTest, MainIsFoundAmongThePartialSymbols)
{
  // With nothing built there are no partial symbols to search, and the answer is null rather than
  // an error.
  EXPECT_EQ(psymtab_defining_main(), nullptr);
  objfile *o = build("psymtab a.c 0 0x10\npglobal other function 0\nendpsymtab\n"
                     "psymtab b.c 0x10 0x20\npglobal main function 0x10\nendpsymtab\n");
  // b.c was described last and so heads the list.
  psymtab *b = o->psymtabs;
  ASSERT_STREQ(b->file_name, "b.c");
  EXPECT_EQ(psymtab_defining_main(), b);
}

// A class "Point" with one method list of the given name and overloads.
static type_node *class_with_method (const char *method, std::initializer_list<std::pair<const char *, uint32_t>> overloads)
{
  // The name and signature pointers are stored as given, not copied, so callers must pass strings
  // that outlive the type. The arrays come from type_alloc and are not freed by the tests.
  type_node *t = type_create(TYPE_CODE_STRUCT, 8, 0, "Point", nullptr);
  type_add_cplus_part(t);
  cplus_part *c = t->type_specific.cplus_stuff;
  c->nfn_fields = 1;
  c->fn_fieldlists = static_cast<method_field_list *>(type_alloc(t, sizeof(method_field_list)));
  c->fn_fieldlists[0].name = method;
  c->fn_fieldlists[0].length = static_cast<int>(overloads.size());
  c->fn_fieldlists[0].overloads = static_cast<method_field *>(type_alloc(t, overloads.size() * sizeof(method_field)));
  int k = 0;
  // Pairs are stored in the order given, so the overload index passed to method_physname_build is
  // the position in the caller's list.
  for (const auto &o : overloads)
    {
      c->fn_fieldlists[0].overloads[k].physname = o.first;
      c->fn_fieldlists[0].overloads[k].bits = o.second;
      k++;
    }
  return t;
}

TEST_F(LookupTest, MethodPhysicalNamesAreBuiltFromClassAndSignature)
{
  // The first row reads as "foo", two underscores, "C" for const, the class name with its length
  // "5Point", then the signature "i". A constructor leaves out the method name, and a signature
  // that is already complete comes back unchanged.
  struct { const char *method, *signature; uint32_t bits; const char *expected; } cases[] = {
    { "foo", "i", METHOD_IS_CONST, "foo__C5Pointi" },
    { "foo", "i", METHOD_IS_CONST | METHOD_IS_VOLATILE, "foo__CV5Pointi" },
    { "Point", "i", 0, "__5Pointi" },                   // a constructor
    { "bar", "Q25Outer5Inner", 0, "bar__Q25Outer5Inner" },  // "Q": the class name is not used
    { "~Point", "_$_5Point", 0, "_$_5Point" },          // a destructor's signature is whole
    { "Point", "__5Pointd", 0, "__5Pointd" },           // a complete constructor name
  };
  for (const auto &c : cases)
    {
      type_node *t = class_with_method(c.method, { { c.signature, c.bits } });
      // The zeros select the first method list and its first overload. The caller owns the
      // returned string and frees it.
      char *name = method_physname_build(t, 0, 0);
      EXPECT_STREQ(name, c.expected) << c.method << " " << c.signature;
      std::free(name);
    }
  // An operator method takes "op", its marker and the operator's code instead of its name.
  type_node *op = class_with_method("op$+", { { "i", 0 } });
  char *name = method_physname_build(op, 0, 0);
  // The expected code is asked for rather than written out, so the check covers how the name is
  // put together and not the spelling of the operator's code.
  const char *code = mangle_operator_name("+", 0);
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(std::string(name), std::string("op$") + code + "__5Pointi");
  std::free(name);
  type_node *bad = class_with_method("op$@@", { { "i", 0 } });
  // The call unwinds before it returns a string, so the free around it is reached only if the
  // expected error fails to occur.
  interpreter_output out = capture([&] { std::free(method_physname_build(bad, 0, 0)); });
  EXPECT_TRUE(out.unwound);
  EXPECT_EQ(out.err, "No mangling for \"op$@@\"\n");
}

TEST_F(LookupTest, TypesByNameAndTheirErrors)
{
  build("file types.c - 0\n"
        "struct point 8\n"
        "global word typedef 0 unsigned_int\n"
        "endfile 0x10\n");
  // The typedef leads to the very type object it was described with, hence a comparison of
  // pointers.
  EXPECT_EQ(type_by_name("word", nullptr, 0), builtin_unsigned_int);
  // "int" is not in the description and comes from the built-in types. The last argument, 1, makes
  // a miss return null instead of raising the error seen in the table below.
  type_node *builtin = type_by_name("int", nullptr, 1);
  ASSERT_NE(builtin, nullptr);
  EXPECT_STREQ(builtin->name, "int");
  EXPECT_EQ(type_by_name("nosuch", nullptr, 1), nullptr);
  EXPECT_EQ(struct_type_by_name("point", nullptr)->code, TYPE_CODE_STRUCT);
  EXPECT_STREQ(unsigned_type_by_name("int")->name, "unsigned int");

  // Two kinds of failure are covered: a name that does not exist, and "point", which exists as a
  // struct when a union or an enum is wanted. The second message lists the kinds other than the
  // one asked for.
  struct { std::function<void ()> call; const char *message; } cases[] = {
    { [] { type_by_name("nosuch", nullptr, 0); }, "No type named nosuch.\n" },
    { [] { unsigned_type_by_name("nosuch"); }, "No type named unsigned nosuch.\n" },
    { [] { struct_type_by_name("nosuch", nullptr); }, "No struct type named nosuch.\n" },
    { [] { union_type_by_name("point", nullptr); }, "This context has class, struct or enum point, not a union.\n" },
    { [] { enum_type_by_name("point", nullptr); }, "This context has class, struct or union point, not an enum.\n" },
    { [] { enum_type_by_name("nosuch", nullptr); }, "No enum type named nosuch.\n" },
    { [] { template_type_by_name("list", builtin_int, nullptr); }, "No template type named list.\n" },
  };
  for (const auto &c : cases)
    {
      interpreter_output out = capture(c.call);
      EXPECT_TRUE(out.unwound) << c.message;
      EXPECT_EQ(out.err, c.message);
    }
}

TEST_F(LookupTest, TemplateTypesAreLookedUpWithABlankBeforeTheClosingBracket)
{
  objfile *o = build("file t.c - 0\nglobal tmpl typedef 0 int\nendfile 0x10\n");
  symbol *s = find_symbol_by_name("tmpl", nullptr, NAMESPACE_VARIABLE, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  // The descriptions separate their words with blanks, so a name containing one is put in after
  // the build. The copy goes on the objfile's own arena, like the symbol's other storage.
  s->name = arena_copy_string(&o->symbol_arena, "list<int >");
  // "list" and int combine to "list<int >". A spelling without the blank would miss the symbol and
  // give the "No template type named" error instead of the one expected here.
  interpreter_output out = capture([] { template_type_by_name("list", builtin_int, nullptr); });
  // The symbol exists (named "list<int >") but is no struct.
  EXPECT_EQ(out.err, "This context has class, union or enum list, not a struct.\n");
}
