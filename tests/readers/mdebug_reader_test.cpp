// tests/readers/mdebug_reader_test.cpp: the ECOFF debugging-information reader on the
// toolkit's sample tables in the test container, as flavour 3 and as ".mdebug" in the ELF
// family, in both byte orders: partial symtabs and minimal symbols by symbol type, storage
// class and relocation group; the expansion's symbols, blocks, types and lines; "@stabs"
// files; the damaged tables, each bad index a complaint and a fallback; the dynamic
// symbols of architecture 25.
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/interpreter_fixture.h"
#include "fixtures/mdebug_builder.h"
#include "readers/ecoff.h"
#include "symtab/symtab.h"
#include "zib/elf32_format.h"
#include "zib/zib.h"

namespace {

// The parameter of each test here. The byte order and flavour go unchanged into the sample
// builder, so one set of expected addresses and names has to hold for the four combinations listed
// at the instantiation.
struct variant {
  fixkit_endian endian;
  uint8_t flavour;                              // 3 ECOFF, 0 the ELF family
};

// Gives the suffixes BigEcoff, LittleEcoff, BigElf and LittleElf. GoogleTest wants these unique
// and made of letters and digits, so a further flavour needs its own word: anything but 3 is named
// Elf and would clash with flavour 0 of the same byte order.
std::string variant_name (const ::testing::TestParamInfo<variant> &info)
{
  return std::string(info.param.endian == FIXKIT_BIG ? "Big" : "Little")
         + (info.param.flavour == 3 ? "Ecoff" : "Elf");
}

class MdebugReaderTest : public InterpreterTest, public ::testing::WithParamInterface<variant> {
protected:
  // The swap table and the registered formats are process-wide, so they are set once for the suite
  // and no test undoes them.
  static void SetUpTestSuite ()
  {
    elf32_test_debug_swap = &mdebug_kit_swap_ops;
    elf32_test_formats_register();
  }
  // Runs after a failed ASSERT too, so a test may return early without freeing its objfile. The
  // complaint limit goes back to 0 because several tests raise it, and the next test must not
  // inherit that. The objfiles go before the base fixture is torn down.
  void TearDown () override
  {
    objfiles_destroy_all();
    complaint_limit = 0;
    reset_complaints(0, 0);
    InterpreterTest::TearDown();
  }
  // Creates an empty file to get its path, then replaces the contents in binary mode. The stream
  // is a temporary that closes at the end of its statement, so the bytes are written out before
  // the path is returned. A second call with the default name overwrites the first file.
  std::string write (const std::vector<uint8_t> &bytes, const char *name = "tables.elf")
  {
    std::string path = write_file(name, "");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    return path;
  }
  // Builds the sample for the current variant, writes it and loads it with the output captured.
  // The result stays null when the load unwinds, which is why the tests assert on it and print the
  // captured error text. With a main_flag of 0 and an address, the sample is loaded as an added
  // file, moved to that address.
  objfile *load (const std::string &sample, interpreter_output *out, bool arch25 = false,
                 bool got_tag = true, uint64_t address = 0, int main_flag = 1)
  {
    std::string path = write(fixkit_mdebug_sample_file(sample, GetParam().endian, GetParam().flavour,
                                                       arch25, got_tag));
    objfile *result = nullptr;
    *out = capture([&] { result = load_symbol_file(path.c_str(), 0, address, main_flag, 0, 0); });
    return result;
  }
  static psymtab *find_psymtab (objfile *o, const std::string &name)
  {
    for (psymtab *p = o->psymtabs; p; p = p->next)
      if (name == p->file_name)
        return p;
    return nullptr;
  }
  // Entries without a name are passed over, since making a std::string from a null pointer is
  // undefined. The first exact match wins.
  static const msymbol *find_msymbol (objfile *o, const char *name)
  {
    for (int i = 0; i < o->msymbol_count; i++)
      if (o->msymbols[i].name && std::string(o->msymbols[i].name) == name)
        return &o->msymbols[i];
    return nullptr;
  }
  // A partial symtab owns no symbols itself: it has a start and a count in each of two arrays
  // shared by the whole objfile. The "G " or "S " prefix keeps the two lists apart in one vector,
  // so a symbol filed in the wrong list makes a comparison fail. The order is that of the arrays,
  // and callers sort it.
  static std::vector<std::string> psymbols (objfile *o, psymtab *p)
  {
    std::vector<std::string> names;
    for (int i = 0; i < p->globals_count; i++)
      names.push_back("G " + std::string(o->global_psymbol_array.base[p->globals_first + i]->name));
    for (int i = 0; i < p->statics_count; i++)
      names.push_back("S " + std::string(o->static_psymbol_array.base[p->statics_first + i]->name));
    return names;
  }
  // The symbol of that name in any block of the objfile's symtabs.
  static symbol *find_symbol (objfile *o, const std::string &name, symbol_namespace ns = NAMESPACE_VARIABLE)
  {
    // This walks full symtabs, not partial ones, so the tests expand a file before looking here. A
    // symtab without blocks is skipped. The namespace has to match as well, which separates a
    // struct tag from a variable or typedef of the same name.
    for (symtab *s = o->symtabs; s; s = s->next)
      for (int b = 0; s->blocks && b < s->blocks->block_count; b++)
        {
          const block *blk = s->blocks->blocks[b];
          for (int i = 0; i < blk->symbol_count; i++)
            if (blk->symbols[i]->name_space == ns && name == blk->symbols[i]->name)
              return blk->symbols[i];
        }
    return nullptr;
  }
  // Null means either that no partial symtab has the name or that the expansion gave nothing. In
  // the first case "*out" is left untouched and still holds whatever was captured before;
  // otherwise the expansion's output replaces it.
  symtab *expand (objfile *o, const std::string &name, interpreter_output *out)
  {
    psymtab *p = find_psymtab(o, name);
    symtab *s = nullptr;
    if (p)
      *out = capture([&] { s = expand_psymtab(p); });
    return s;
  }
};

INSTANTIATE_TEST_SUITE_P(Layouts, MdebugReaderTest,
                         ::testing::Values(variant{ FIXKIT_BIG, 3 }, variant{ FIXKIT_LITTLE, 3 },
                                           variant{ FIXKIT_BIG, 0 }, variant{ FIXKIT_LITTLE, 0 }),
                         variant_name);

TEST_P(MdebugReaderTest, OnePartialSymtabPerFileWithSymbolsAndItsIncludes)
{
  interpreter_output out;
  objfile *o = load("native", &out);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_FALSE(out.unwound) << out.err;
  // Sorted before the comparison, so the order in which the reader links the partial symtabs is
  // not fixed by this test.
  std::vector<std::string> names;
  for (psymtab *p = o->psymtabs; p; p = p->next)
    names.push_back(p->file_name);
  // The dummy of file -1 is gone with the others there; nosyms.c has no local symbols.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{ "", "<stripped file>", "main.c", "other.c", "stabs.c",
                                              "stabs.h" }));
  psymtab *main_c = find_psymtab(o, "main.c");
  ASSERT_NE(main_c, nullptr);
  // The end is exclusive: setjmp's lines begin at 0x1020 and belong to this file, while sproc at
  // 0x1030 is already outside it.
  EXPECT_EQ(main_c->text_start, 0x1000u);
  EXPECT_EQ(main_c->text_end, 0x1030u);
  // The dependency comes from the variable "other", whose struct is defined in other.c; the
  // expansion test follows that reference.
  ASSERT_EQ(main_c->dependency_count, 1);
  EXPECT_STREQ(main_c->dependencies[0]->file_name, "other.c");
  std::vector<std::string> main_symbols = psymbols(o, main_c);
  std::sort(main_symbols.begin(), main_symbols.end());
  // Types, procedures, statics and enumerators; the empty struct has none; the externals
  // of the file (not procedures, not common, the odd one as a global).
  EXPECT_EQ(main_symbols, (std::vector<std::string>{
    "G gabs", "G gdata", "G glabel", "G main", "G odd", "G setjmp", "S badcont", "S color",
    "S cont", "S counter", "S green", "S other", "S pair", "S pair_t", "S red", "S u" }));
  psymtab *stabs_c = find_psymtab(o, "stabs.c");
  ASSERT_NE(stabs_c, nullptr);
  EXPECT_EQ(stabs_c->text_start, 0x1100u);
  EXPECT_EQ(stabs_c->text_end, 0x1108u);
  std::vector<std::string> stab_symbols = psymbols(o, stabs_c);
  std::sort(stab_symbols.begin(), stab_symbols.end());
  EXPECT_EQ(stab_symbols, (std::vector<std::string>{ "G sf", "S int", "S point" }));
}

TEST_P(MdebugReaderTest, MinimalSymbolsByTypeClassAndRelocationGroup)
{
  interpreter_output out;
  // The load takes the new address of the text, not an offset. The sample's text is at 0x1000, so
  // asking for 0x1000 + 0x10000 = 0x11000 moves it by 0x10000, and the data and bss symbols are
  // expected to move by the same amount. A shift of zero would hide a symbol relocated twice or
  // not at all.
  const uint64_t shift = 0x10000;
  objfile *o = load("native", &out, false, true, 0x1000 + shift, 0);   // text at 0x11000
  ASSERT_NE(o, nullptr) << out.err;
  struct expected { const char *name; uint64_t address; msymbol_kind kind; };
  // Two rows stay unshifted: "gabs", which is absolute, and "odd", whose kind is unknown. "glabel"
  // is a global in the partial symtab and yet gets the file-local text kind here.
  const expected table[] = {
    { "main", 0x1000 + shift, MSYM_TEXT },
    { "sproc", 0x1030 + shift, MSYM_FILE_TEXT },
    { "gdata", 0x2030 + shift, MSYM_DATA },
    { "gbss", 0x3020 + shift, MSYM_BSS },
    { "gabs", 0x42, MSYM_ABS },
    { "glabel", 0x1010 + shift, MSYM_FILE_TEXT },
    { "odd", 0x2040, MSYM_UNKNOWN },
    { "counter", 0x2000 + shift, MSYM_FILE_DATA },   // local statics
    { "cont", 0x3000 + shift, MSYM_FILE_BSS },
    { "hidden", 0x3010 + shift, MSYM_FILE_BSS },
  };
  for (const expected &e : table)
    {
      const msymbol *m = find_msymbol(o, e.name);
      ASSERT_NE(m, nullptr) << e.name;
      EXPECT_EQ(m->address, e.address) << e.name;
      EXPECT_EQ(m->kind, e.kind) << e.name;
    }
  // "hidden" was found above and ".hidden" must not be, so the look-up has to compare whole names.
  for (const char *absent : { "gcommon", "undef_fn", ".hidden", "stray" })
    EXPECT_EQ(find_msymbol(o, absent), nullptr) << absent;
}

TEST_P(MdebugReaderTest, BadExternalsAreComplaintsAndSkipped)
{
  // Has to be raised before the load, because these complaints are made while the external symbols
  // are read. Each test that searches for complaint texts does this.
  complaint_limit = 100;
  interpreter_output out;
  objfile *o = load("native", &out);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_NE(out.out.find("bad ifd for external symbol: 9 (max 5)"), std::string::npos) << out.out;
  // The text stops at "(max" so that the test does not depend on the size of the sample's string
  // table. "odd", in the next check, draws a complaint but is not dropped: it still becomes a
  // minimal symbol of unknown kind.
  EXPECT_NE(out.out.find("bad iss for external symbol: 100000 (max"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("unknown external symbol odd"), std::string::npos) << out.out;
}

TEST_P(MdebugReaderTest, ExpansionBuildsTypesBlocksAndLines)
{
  complaint_limit = 100;
  interpreter_output out;
  objfile *o = load("native", &out);
  ASSERT_NE(o, nullptr) << out.err;
  // Reuses "out", so the load's output is gone from here on and the complaint searches below see
  // only what the expansion printed.
  symtab *s = expand(o, "main.c", &out);
  ASSERT_NE(s, nullptr) << out.err;
  EXPECT_STREQ(s->debug_format, "ECOFF");

  symbol *pair = find_symbol(o, "pair", NAMESPACE_STRUCT);
  ASSERT_NE(pair, nullptr);
  // Two members in 8 bytes with the second at bit 32, which is byte 4. The non-zero offset sets
  // this type apart from the union "u" further down.
  EXPECT_EQ(pair->type->code, TYPE_CODE_STRUCT);
  EXPECT_EQ(pair->type->length, 8);
  ASSERT_EQ(pair->type->nfields, 2);
  EXPECT_STREQ(pair->type->fields[1].name, "b");
  EXPECT_EQ(pair->type->fields[1].bitpos, 32);
  EXPECT_STREQ(pair->type->name, "pair_t");          // the typedef names the type
  // The typedef's value is the block it was defined in; the tag's is 0.
  symbol *pair_t = find_symbol(o, "pair_t");
  ASSERT_NE(pair_t, nullptr);
  ASSERT_EQ(pair_t->address_class, LOC_TYPE);
  block *defining = nullptr;
  for (int b = 0; b < s->blocks->block_count; b++)
    for (int i = 0; i < s->blocks->blocks[b]->symbol_count; i++)
      if (s->blocks->blocks[b]->symbols[i] == pair_t)
        defining = s->blocks->blocks[b];
  ASSERT_NE(defining, nullptr);
  EXPECT_EQ(pair_t->value.function_block, defining);
  EXPECT_EQ(pair->value.address, 0u);

  symbol *u = find_symbol(o, "u", NAMESPACE_STRUCT);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->type->code, TYPE_CODE_UNION);         // two members both at 0

  symbol *color = find_symbol(o, "color", NAMESPACE_STRUCT);
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->type->code, TYPE_CODE_ENUM);
  EXPECT_EQ(color->type->length, 4);
  EXPECT_TRUE(color->type->flags & TYPE_FLAG_UNSIGNED);
  // Enumerators are found in the variable namespace as integer constants, while their tag "color"
  // is in the struct namespace.
  symbol *green = find_symbol(o, "green");
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green->address_class, LOC_CONSTANT_INT);
  EXPECT_EQ(green->value.integer, 1);
  EXPECT_EQ(find_symbol(o, "empty", NAMESPACE_STRUCT), nullptr);   // no members: a stub

  symbol *counter = find_symbol(o, "counter");
  ASSERT_NE(counter, nullptr);
  // Field 0 of an array type is its index range, and the range's target type is the index type.
  // The sample's index type is unusable, so int takes its place with a complaint, and the array
  // still keeps its length of 40 bytes.
  ASSERT_EQ(counter->type->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(counter->type->length, 40);
  EXPECT_EQ(counter->type->fields[0].type->target_type->code, TYPE_CODE_INT);
  EXPECT_NE(out.out.find("illegal array index type for counter, assuming int"), std::string::npos);

  symbol *cont = find_symbol(o, "cont");
  ASSERT_NE(cont, nullptr);
  // One ECOFF type record has room for six qualifiers. Seven pointer levels therefore show that
  // the reader went on into a continued record and lost none at the seam.
  int pointers = 0;
  for (type_node *t = cont->type; t && t->code == TYPE_CODE_PTR; t = t->target_type)
    pointers++;
  EXPECT_EQ(pointers, 7);
  EXPECT_NE(out.out.find("illegal TIR continued for badcont"), std::string::npos);

  symbol *other = find_symbol(o, "other");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->type->code, TYPE_CODE_STRUCT);
  EXPECT_STREQ(other->type->tagname, "node");        // other.c's struct, through the rfd table
  EXPECT_EQ(other->type->nfields, 1);

  symbol *main_fn = find_symbol(o, "main");
  ASSERT_NE(main_fn, nullptr);
  ASSERT_EQ(main_fn->address_class, LOC_FUNCTION);
  const block *body = main_fn->value.function_block;
  EXPECT_EQ(body->start, 0x1000u);
  EXPECT_EQ(body->end, 0x1020u);
  // Looked for in main's own block, because find_symbol would also accept them from any other
  // block.
  bool efi = false, argc = false;
  for (int i = 0; i < body->symbol_count; i++)
    {
      efi = efi || std::string(body->symbols[i]->name) == "__VORN_EFI_INFO__";
      argc = argc || std::string(body->symbols[i]->name) == "argc";
    }
  EXPECT_TRUE(efi);
  EXPECT_TRUE(argc);
  ASSERT_EQ(main_fn->type->nfields, 1);               // one field per argument
  symbol *x = find_symbol(o, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->address_class, LOC_LOCAL);

  symbol *self = find_symbol(o, "this");
  ASSERT_NE(self, nullptr);                          // "$t" is "this"
  EXPECT_NE(out.out.find("fixing bad setjmp PDR from libc"), std::string::npos);

  // Lines: 10 once for two zero deltas, then 12 and 16; setjmp 30 and 31.
  ASSERT_NE(s->lines, nullptr);
  std::vector<std::pair<int, uint64_t>> lines;
  for (int i = 0; i < s->lines->entry_count; i++)
    lines.push_back({ s->lines->entries[i].line, s->lines->entries[i].pc });
  EXPECT_EQ(lines, (std::vector<std::pair<int, uint64_t>>{
    { 10, 0x1000 }, { 12, 0x1008 }, { 16, 0x1010 }, { 30, 0x1020 }, { 31, 0x1028 } }));
}

TEST_P(MdebugReaderTest, StabsFileIsExpandedThroughTheStabsParser)
{
  interpreter_output out;
  objfile *o = load("native", &out);
  ASSERT_NE(o, nullptr) << out.err;
  symtab *s = expand(o, "stabs.c", &out);
  ASSERT_NE(s, nullptr) << out.err;
  // "sf" and "point" are the names the partial symtab listed as "G sf" and "S point"; here they
  // must have become full symbols with a class and a type.
  symbol *sf = find_symbol(o, "sf");
  ASSERT_NE(sf, nullptr);
  EXPECT_EQ(sf->address_class, LOC_FUNCTION);
  symbol *point = find_symbol(o, "point", NAMESPACE_STRUCT);
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->type->nfields, 2);
  ASSERT_NE(s->lines, nullptr);
  EXPECT_EQ(s->lines->entry_count, 2);
  EXPECT_EQ(s->lines->entries[0].line, 7);
}

TEST_P(MdebugReaderTest, DamagedIndexesAreComplaintsWithTheirFallbacks)
{
  complaint_limit = 100;
  interpreter_output out;
  objfile *o = load("damaged", &out);
  ASSERT_NE(o, nullptr) << out.err;
  // A second capture keeps the load's output from being overwritten. The two are joined below, so
  // a complaint counts whether it comes from the load or from the expansion.
  interpreter_output expanded;
  symtab *s = expand(o, "bad.c", &expanded);
  ASSERT_NE(s, nullptr) << expanded.err;
  std::string all = out.out + expanded.out;
  for (const char *text : {
         "bad proc end in aux found from symbol early", "bad aux index at symbol far",
         "bad aux index at block symbol", "bad file number 99",
         "unable to cross ref btIndirect for loop", "unable to cross ref btTypedef for",
         "bad rfd entry for badref: file 0, index 40",
         "cannot map ECOFF basic type 0x28 for odd",
         "guessed size of linetable for bad.c incorrectly",
         "illegal array index type for selfarr, assuming int" })
    EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << all;
  // A type that cannot be resolved falls back to int instead of losing the variable, so each of
  // these symbols must still exist.
  for (const char *name : { "loop", "fwd", "odd" })
    {
      symbol *v = find_symbol(o, name);
      ASSERT_NE(v, nullptr) << name;
      EXPECT_EQ(v->type->code, TYPE_CODE_INT) << name;
    }
  symbol *array = find_symbol(o, "selfarr");
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->type->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(array->type->length, 16);

  // "early" has no end entry before "far" begins: it is closed there, and far's block
  // lies beside it under the file's static block, not inside it.
  symbol *early = find_symbol(o, "early"), *far = find_symbol(o, "far");
  ASSERT_NE(early, nullptr);
  ASSERT_NE(far, nullptr);
  ASSERT_EQ(far->address_class, LOC_FUNCTION);
  block *static_block = s->blocks->blocks[STATIC_BLOCK];
  EXPECT_EQ(early->value.function_block->outer_block, static_block);
  EXPECT_EQ(far->value.function_block->outer_block, static_block);
  EXPECT_EQ(far->value.function_block->start, 0x1010u);
}

TEST_P(MdebugReaderTest, Architecture25CallStubsComeFromTheDynamicTable)
{
  // Skipped before anything is loaded, so the ELF family variants report a skip and not a failure.
  if (GetParam().flavour != 3)
    GTEST_SKIP() << "the dynamic table is the ECOFF reader's";
  interpreter_output out;
  objfile *o = load("native", &out, true);
  ASSERT_NE(o, nullptr) << out.err;
  const msymbol *puts = find_msymbol(o, "puts");
  ASSERT_NE(puts, nullptr);
  EXPECT_EQ(puts->kind, MSYM_TRAMPOLINE);
  EXPECT_EQ(puts->address, 0x1180u);
  const msymbol *printf = find_msymbol(o, "printf");
  ASSERT_NE(printf, nullptr);                        // GOT entry 2 + 2 - 1 = 3
  EXPECT_EQ(printf->address, 0x11a0u);
  for (const char *absent : { "unused", "local_fn", "dyncount" })
    EXPECT_EQ(find_msymbol(o, absent), nullptr) << absent;
  // Frees the first objfile before its file is written again under the same name. The pointers in
  // "o", "puts" and "printf" are dead after this, and the next load sets "o" anew.
  objfiles_destroy_all();
  // Only the GOT tag is taken away here and the architecture stays 25; the last load does the
  // reverse. Each condition is thus shown to be needed by itself.
  o = load("native", &out, true, false);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_EQ(find_msymbol(o, "puts"), nullptr);       // no GOT tag: no dynamic symbols
  objfiles_destroy_all();
  o = load("native", &out, false);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_EQ(find_msymbol(o, "puts"), nullptr);       // another architecture
}

}  // namespace
