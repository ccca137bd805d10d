// tests/readers/coff_reader_test.cpp: the COFF symbol reader, through the reader registry:
// minimal symbols by class and section, the .file chain and "_globals_", functions with
// their blocks and lines, types from type words, register parameters, complaints, and the
// range checks on what the file points at.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/fixture_kit.h"
#include "readers/readers.h"
#include "core/interpreter_fixture.h"
#include "infrun/target.h"
#include "symtab/symtab.h"
#include "zib/zib.h"

namespace {

// C's fundamental types, as the C language makes them, so that type tests see sizes.
type_node *c_fundamental_type (objfile *o, int id)
{
  struct entry { type_code code; int length; int flags; const char *name; };
  static const entry table[] = {
    { TYPE_CODE_VOID, 1, 0, "void" }, { TYPE_CODE_INT, 1, 0, "boolean" },
    { TYPE_CODE_INT, 1, 0, "char" }, { TYPE_CODE_INT, 1, 0, "signed char" },
    { TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char" }, { TYPE_CODE_INT, 2, 0, "short" },
    { TYPE_CODE_INT, 2, 0, "short" }, { TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "unsigned short" },
    { TYPE_CODE_INT, 4, 0, "int" }, { TYPE_CODE_INT, 4, 0, "int" },
    { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned int" }, { TYPE_CODE_INT, 4, 0, "long" },
    { TYPE_CODE_INT, 4, 0, "long" }, { TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "unsigned long" },
    { TYPE_CODE_INT, 8, 0, "long long" }, { TYPE_CODE_INT, 8, 0, "long long" },
    { TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "unsigned long long" },
    { TYPE_CODE_FLT, 4, 0, "float" }, { TYPE_CODE_FLT, 8, 0, "double" },
    { TYPE_CODE_FLT, 8, 0, "long double" },
  };
  if (id >= 0 && id < int(std::size(table)))
    return type_create(table[id].code, table[id].length, table[id].flags, table[id].name, o);
  return type_create(TYPE_CODE_ERROR, 0, 0, "<?type?>", o);
}

// An in-process debugger whose objfiles, hooks and complaint counts are reset after
// every test.
class CoffReaderTest : public InterpreterTest {
protected:
  void SetUp () override
  {
    InterpreterTest::SetUp();
    types_module_init();
    saved_symtab_hooks = symtab_hooks;
    saved_symfile_hooks = symfile_hooks;
    symtab_hooks.make_fundamental_type = c_fundamental_type;
  }
  void TearDown () override
  {
    objfiles_destroy_all();
    symfile_hooks = saved_symfile_hooks;
    symtab_hooks = saved_symtab_hooks;
    complaint_limit = 0;
    reset_complaints(0, 0);
    InterpreterTest::TearDown();
  }

  // Assembles "source" (after the simulator runtime when "with_runtime"), writes it as
  // COFF to a file of the test's directory and returns the file's path.
  std::string assemble (const std::string &source, fixkit_endian endian = FIXKIT_BIG)
  {
    fixkit_asm_options options;
    options.endian = endian;
    fixkit_object object;
    std::string errors;
    EXPECT_TRUE(fixkit_assemble(source, options, &object, &errors)) << errors;
    std::vector<uint8_t> bytes = fixkit_write_coff(object);
    std::string path = write_file("prog.coff", "");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                 std::streamsize(bytes.size()));
    return path;
  }

  // Loads "path" as the main symbol file; null when the load failed.
  objfile *load (const std::string &path, interpreter_output *output = nullptr)
  {
    objfile *result = nullptr;
    interpreter_output out = capture([&] { result = load_symbol_file(path.c_str(), 0, 0, 1, 0, 0); });
    if (output)
      *output = out;
    return result;
  }

  static std::string fixture (const std::string &name)
  {
    return std::string(VORN_FIXTURE_DIR) + "/" + name;
  }

  symtab_services saved_symtab_hooks = {};
  symfile_services saved_symfile_hooks = {};
};

symtab *find_symtab (objfile *o, const char *name)
{
  for (symtab *s = o->symtabs; s; s = s->next)
    if (std::strcmp(s->file_name, name) == 0)
      return s;
  return nullptr;
}

[[maybe_unused]] msymbol *find_msymbol (objfile *o, const char *name)
{
  for (int i = 0; i < o->msymbol_count; i++)
    if (std::strcmp(o->msymbols[i].name, name) == 0)
      return &o->msymbols[i];
  return nullptr;
}

// The symbol of that name in any block of the symtab's block vector.
[[maybe_unused]] symbol *find_symbol (symtab *s, const char *name, symbol_namespace ns = NAMESPACE_VARIABLE)
{
  if (!s || !s->blocks)
    return nullptr;
  for (int b = 0; b < s->blocks->block_count; b++)
    if (symbol *found = block_find_symbol(s->blocks->blocks[b], name, ns))
      return found;
  return nullptr;
}

} // namespace


// The function symbol of "name" with its block, from any symtab of the objfile.
symbol *find_function (objfile *o, const char *name)
{
  for (symtab *s = o->symtabs; s; s = s->next)
    if (symbol *f = find_symbol(s, name))
      if (f->address_class == LOC_FUNCTION)
        return f;
  return nullptr;
}

const type_field *field_named (const type_node *t, const char *name)
{
  for (int i = 0; t && i < t->nfields; i++)
    if (t->fields[i].name && std::strcmp(t->fields[i].name, name) == 0)
      return &t->fields[i];
  return nullptr;
}

class CoffTypesProgram : public CoffReaderTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(CoffTypesProgram, GivesOneSymtabPerFileWithFunctionsBlocksAndLines)
{
  objfile *o = load(fixture(GetParam()));
  ASSERT_NE(o, nullptr);
  symtab *header = find_symtab(o, "types.h");
  symtab *source = find_symtab(o, "types.c");
  ASSERT_NE(header, nullptr);
  ASSERT_NE(source, nullptr);
  EXPECT_STREQ(source->debug_format, "COFF");

  // The static function twice belongs to types.h's file scope, walk to types.c's globals.
  symbol *twice = find_symbol(header, "twice");
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->address_class, LOC_FUNCTION);
  EXPECT_EQ(block_find_symbol(header->blocks->blocks[STATIC_BLOCK], "twice", NAMESPACE_VARIABLE), twice);
  symbol *walk = block_find_symbol(source->blocks->blocks[GLOBAL_BLOCK], "walk", NAMESPACE_VARIABLE);
  ASSERT_NE(walk, nullptr);
  msymbol *walk_msym = find_msymbol(o, "walk");
  ASSERT_NE(walk_msym, nullptr);
  block *body = walk->value.function_block;
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->start, walk_msym->address);
  EXPECT_GT(body->end, body->start);

  // Arguments and autos in the body; v one block down, c two blocks down.
  symbol *list = block_find_symbol(body, "list", NAMESPACE_VARIABLE);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->address_class, LOC_ARG);
  EXPECT_EQ(list->value.address, 4u);
  EXPECT_EQ(block_find_symbol(body, "total", NAMESPACE_VARIABLE)->address_class, LOC_LOCAL);
  symbol *visits = block_find_symbol(body, "visits", NAMESPACE_VARIABLE);
  ASSERT_NE(visits, nullptr);
  EXPECT_EQ(visits->address_class, LOC_STATIC);
  block *inner = nullptr, *innermost = nullptr;
  for (int b = 0; b < source->blocks->block_count; b++)
    {
      block *candidate = source->blocks->blocks[b];
      if (block_find_symbol(candidate, "v", NAMESPACE_VARIABLE))
        inner = candidate;
      if (block_find_symbol(candidate, "c", NAMESPACE_VARIABLE))
        innermost = candidate;
    }
  ASSERT_NE(inner, nullptr);
  ASSERT_NE(innermost, nullptr);
  EXPECT_EQ(inner->outer_block, body);
  EXPECT_EQ(innermost->outer_block, inner);
  EXPECT_EQ(inner->function, nullptr);

  // Lines: sorted by pc, inside the text, and add's "s = a + b" (line 36) inside add.
  ASSERT_NE(source->lines, nullptr);
  msymbol *add = find_msymbol(o, "add");
  ASSERT_NE(add, nullptr);
  bool line_36_in_add = false;
  for (int i = 0; i < source->lines->entry_count; i++)
    {
      const line_table_entry &e = source->lines->entries[i];
      if (i > 0)
        {
          EXPECT_LE(source->lines->entries[i - 1].pc, e.pc);
        }
      if (e.line == 36 && e.pc >= add->address && e.pc < walk_msym->address)
        line_36_in_add = true;
      EXPECT_LE(e.line, 73) << "a line past main's .ef was taken";
    }
  EXPECT_TRUE(line_36_in_add);
  ASSERT_NE(header->lines, nullptr);
  EXPECT_EQ(header->lines->entries[0].line, 4);
}

TEST_P(CoffTypesProgram, RecordsMinimalSymbolsByClassAndSection)
{
  objfile *o = load(fixture(GetParam()));
  ASSERT_NE(o, nullptr);
  struct expected { const char *name; msymbol_kind kind; const char *section; };
  const expected table[] = {
    { "walk",   MSYM_TEXT,      ".text" },
    { "add",    MSYM_TEXT,      ".text" },     // a static function still counts as text
    { "shade",  MSYM_DATA,      ".data" },
    { "visits", MSYM_FILE_DATA, ".data" },
    { "nodes",  MSYM_DATA,      ".bss" },      // bss of class 2 is data
    { "calls",  MSYM_FILE_DATA, ".bss" },
    { "start",  MSYM_TEXT,      ".text" },     // the underscore is the format's prefix
  };
  for (const expected &e : table)
    {
      msymbol *m = find_msymbol(o, e.name);
      ASSERT_NE(m, nullptr) << e.name;
      EXPECT_EQ(m->kind, e.kind) << e.name;
      ASSERT_NE(m->section, nullptr) << e.name << " has no section";
      EXPECT_STREQ(m->section->name, e.section) << e.name;
    }
  // A static variable's symbol has the minimal symbol's address.
  symbol *calls = find_symbol(find_symtab(o, "types.c"), "calls");
  ASSERT_NE(calls, nullptr);
  EXPECT_EQ(calls->value.address, find_msymbol(o, "calls")->address);
}

TEST_P(CoffTypesProgram, BuildsStructEnumUnionArrayAndTypedefTypes)
{
  objfile *o = load(fixture(GetParam()));
  ASSERT_NE(o, nullptr);
  symtab *source = find_symtab(o, "types.c");
  ASSERT_NE(source, nullptr);

  symbol *node_tag = find_symbol(source, "node", NAMESPACE_STRUCT);
  ASSERT_NE(node_tag, nullptr);
  type_node *node = node_tag->type;
  EXPECT_EQ(node->code, TYPE_CODE_STRUCT);
  EXPECT_EQ(node->length, 20);
  EXPECT_STREQ(node->tagname, "node");
  ASSERT_EQ(node->nfields, 5);
  struct field { const char *name; int bitpos, bitsize; type_code code; };
  const field fields[] = {
    { "value", 0, 0, TYPE_CODE_INT }, { "tag", 32, 0, TYPE_CODE_INT },
    { "next", 64, 0, TYPE_CODE_PTR }, { "pair", 96, 0, TYPE_CODE_ARRAY },
    { "mark", 128, 3, TYPE_CODE_INT },
  };
  for (int i = 0; i < 5; i++)
    {
      EXPECT_STREQ(node->fields[i].name, fields[i].name);
      EXPECT_EQ(node->fields[i].bitpos, fields[i].bitpos) << fields[i].name;
      EXPECT_EQ(node->fields[i].bitsize, fields[i].bitsize) << fields[i].name;
      ASSERT_NE(node->fields[i].type, nullptr) << fields[i].name;
      EXPECT_EQ(node->fields[i].type->code, fields[i].code) << fields[i].name;
    }
  EXPECT_EQ(node->fields[2].type->target_type, node) << "next points at its own struct";
  type_node *pair = node->fields[3].type;
  EXPECT_EQ(pair->length, 4);
  int64_t low = -1, high = -1;
  ASSERT_EQ(discrete_type_bounds(pair->fields[0].type, &low, &high), 1);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(node->fields[4].type->flags & TYPE_FLAG_UNSIGNED);

  type_node *colour = find_symbol(source, "colour", NAMESPACE_STRUCT)->type;
  EXPECT_EQ(colour->code, TYPE_CODE_ENUM);
  EXPECT_EQ(colour->length, 4);
  ASSERT_EQ(colour->nfields, 3);
  EXPECT_STREQ(colour->fields[1].name, "GREEN");
  EXPECT_EQ(colour->fields[1].bitpos, 5);
  EXPECT_TRUE(colour->flags & TYPE_FLAG_UNSIGNED);
  symbol *blue = find_symbol(source, "BLUE");
  ASSERT_NE(blue, nullptr);
  EXPECT_EQ(blue->address_class, LOC_CONSTANT_INT);
  EXPECT_EQ(blue->value.integer, 6);
  EXPECT_EQ(blue->type, colour);

  type_node *word = find_symbol(source, "word", NAMESPACE_STRUCT)->type;
  EXPECT_EQ(word->code, TYPE_CODE_UNION);
  ASSERT_NE(field_named(word, "bytes"), nullptr);
  EXPECT_EQ(field_named(word, "bytes")->type->length, 4);
  EXPECT_EQ(find_symbol(source, "w")->type, word) << "a variable's tag index shares the tag's type";

  type_node *nodes = find_symbol(source, "nodes")->type;
  EXPECT_EQ(nodes->code, TYPE_CODE_ARRAY);
  EXPECT_EQ(nodes->target_type, node);
  EXPECT_EQ(nodes->length, 60);

  symbol *binop = find_symbol(source, "binop_t");
  ASSERT_NE(binop, nullptr);
  EXPECT_EQ(binop->address_class, LOC_TYPE);
  EXPECT_EQ(binop->type->code, TYPE_CODE_PTR);
  EXPECT_EQ(binop->type->target_type->code, TYPE_CODE_FUNC);
  EXPECT_EQ(binop->type->name, nullptr) << "a pointer typedef does not name its type";
}

TEST_P(CoffTypesProgram, RegisterParametersAndFunctionTypesOfTheirOwn)
{
  objfile *o = load(fixture(GetParam()));
  ASSERT_NE(o, nullptr);
  symbol *add = find_function(o, "add");
  symbol *walk = find_function(o, "walk");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(walk, nullptr);
  symbol *a = block_find_symbol(add->value.function_block, "a", NAMESPACE_VARIABLE);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->address_class, LOC_REGPARM);
  EXPECT_EQ(a->value.address, 4u);
  EXPECT_EQ(block_find_symbol(add->value.function_block, "s", NAMESPACE_VARIABLE)->address_class, LOC_REG);
  // Both return int; each function type lists its own parameters.
  ASSERT_NE(add->type, walk->type);
  ASSERT_EQ(add->type->nfields, 2);
  ASSERT_EQ(walk->type->nfields, 2);
  EXPECT_EQ(add->type->fields[0].type->code, TYPE_CODE_INT);
  EXPECT_EQ(walk->type->fields[0].type->code, TYPE_CODE_PTR);
}

INSTANTIATE_TEST_SUITE_P(BothByteOrders, CoffTypesProgram,
                         ::testing::Values("cofftypes-be.coff", "cofftypes-le.coff"));

// ---- Small programs for the edge cases ------------------------------------------------------

// One function "_f" of file "n.c" with the given entries between its ".bf" and ".ef".
std::string one_function (const std::string &body)
{
  return "        .text\n"
         "        .file   \"n.c\"\n"
         "        .def    .text\n        .val    _f\n        .scl    3\n        .size   .Lend-_f\n        .endef\n"
         "        .global _f\n"
         "        .def    _f\n        .val    _f\n        .scl    2\n        .type   0x24\n        .size   .Lend-_f\n        .endef\n"
         "_f:\n"
         "        .def    .bf\n        .scl    101\n        .line   10\n        .endef\n"
         + body +
         "        .ln     1\n        mov r4,r0\n        .ln     2\n        rts\n        nop\n"
         "        .def    .ef\n        .scl    101\n        .line   3\n        .endef\n"
         ".Lend:\n";
}

// The narrow arguments are placed by the file's own byte order, whatever the global one
// is (a symbol file loaded without "file" leaves that alone).
TEST_F(CoffReaderTest, NarrowRegisterParametersWidenAndNarrowArgumentsSitAtTheHighEnd)
{
  std::string body =
    "        .def    c\n        .val    4\n        .scl    17\n        .type   2\n        .endef\n"
    "        .def    uc\n        .val    5\n        .scl    17\n        .type   12\n        .endef\n"
    "        .def    s\n        .val    8\n        .scl    9\n        .type   3\n        .endef\n"
    "        .def    ch\n        .val    16\n        .scl    9\n        .type   2\n        .endef\n"
    "        .def    odd\n        .val    6\n        .scl    9\n        .type   2\n        .endef\n"
    "        .def    wide\n        .val    12\n        .scl    9\n        .type   4\n        .endef\n";
  struct expected { const char *name; symbol_class c; uint64_t big, little; int length; bool is_unsigned; };
  const expected table[] = {
    { "c",    LOC_REGPARM, 4,  4,  4, false },   // a char in a register is passed as an int
    { "uc",   LOC_REGPARM, 5,  5,  4, true },
    { "s",    LOC_ARG,     10, 8,  2, false },   // big-endian: the short's two bytes
    { "ch",   LOC_ARG,     19, 16, 1, false },
    { "odd",  LOC_ARG,     6,  6,  1, false },   // not at an int boundary: left alone
    { "wide", LOC_ARG,     12, 12, 4, false },
  };
  for (fixkit_endian endian : { FIXKIT_LITTLE, FIXKIT_BIG })
    for (int global_order : { 4321, 1234 })
      {
        SCOPED_TRACE(std::string(endian == FIXKIT_BIG ? "big" : "little") + " file, global "
                     + std::to_string(global_order));
        int saved_order = target_byte_order;
        target_byte_order = global_order;
        objfile *o = load(assemble(one_function(body), endian));
        target_byte_order = saved_order;
        ASSERT_NE(o, nullptr);
        symbol *f = find_function(o, "f");
        ASSERT_NE(f, nullptr);
        block *b = f->value.function_block;
        for (const expected &e : table)
          {
            symbol *s = block_find_symbol(b, e.name, NAMESPACE_VARIABLE);
            ASSERT_NE(s, nullptr) << e.name;
            EXPECT_EQ(s->address_class, e.c) << e.name;
            EXPECT_EQ(s->value.address, endian == FIXKIT_BIG ? e.big : e.little) << e.name;
            EXPECT_EQ(s->type->length, e.length) << e.name;
            EXPECT_EQ((s->type->flags & TYPE_FLAG_UNSIGNED) != 0, e.is_unsigned) << e.name;
          }
      }
  objfile *o = load(assemble(one_function(body)));
  ASSERT_NE(o, nullptr);
  // The function's lines: .bf line 10, entries 1 and 2 relative to it.
  symtab *st = find_symtab(o, "n.c");
  ASSERT_NE(st, nullptr);
  ASSERT_NE(st->lines, nullptr);
  ASSERT_EQ(st->lines->entry_count, 2);
  EXPECT_EQ(st->lines->entries[0].line, 10);
  EXPECT_EQ(st->lines->entries[1].line, 11);
  EXPECT_EQ(st->lines->entries[0].pc, find_msymbol(o, "f")->address);
}

// Files given only by their ".file" entry (no ".text" entry after it): each still gets its
// symtab, with its typed statics as its own symbols and its externals in "_globals_"; a
// complaint from one of them is reported.
TEST_F(CoffReaderTest, FilesWithoutATextEntryKeepTheirSymbols)
{
  auto file = [](const char *name, const char *local, const char *global, int next) {
    return std::string("        .file   \"") + name + "\"\n"
           "        .def    .file\n        .val    " + std::to_string(next) + "\n        .endef\n"
           "        .def    _" + local + "\n        .val    _" + local + "\n        .scl    3\n"
           "        .type   4\n        .endef\n"
           "        .def    _" + global + "\n        .val    _" + global + "\n        .scl    2\n"
           "        .type   4\n        .endef\n";
  };
  std::string source =
    "        .data\n"
    "_a_static: .long 1\n_a_global: .long 2\n_b_static: .long 3\n_b_global: .long 4\n"
    "        .text\n"
    + file("a.c", "a_static", "a_global", 0)
    + "        .def    .ef\n        .scl    101\n        .line   1\n        .endef\n"
    + file("b.c", "b_static", "b_global", 0);
  complaint_limit = 10;
  interpreter_output out;
  objfile *o = load(assemble(source), &out);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_EQ(out.out.find("no debugging symbols"), std::string::npos) << out.out;
  EXPECT_NE(out.out.find("`.ef' symbol without matching `.bf' symbol ignored starting at symnum"),
            std::string::npos) << out.out;
  for (const char *name : { "a.c", "b.c" })
    {
      symtab *st = find_symtab(o, name);
      ASSERT_NE(st, nullptr) << name;
      symbol *local = find_symbol(st, name[0] == 'a' ? "a_static" : "b_static");
      ASSERT_NE(local, nullptr) << name;
      EXPECT_EQ(local->address_class, LOC_STATIC) << name;
      EXPECT_EQ(local->type->code, TYPE_CODE_INT) << name;
    }
  EXPECT_EQ(find_symbol(find_symtab(o, "a.c"), "b_static"), nullptr);
}

// A function without line entries of its own (as the functions past a table cut at its
// 65,535th entry are) starts at its ".bf" line, and no pc of it takes the line of the
// function before it, which "break" and "list" would show.
TEST_F(CoffReaderTest, AFunctionWithoutLineEntriesStartsAtItsBfLine)
{
  auto function = [](int i, bool with_lines) {
    std::string f = "_f" + std::to_string(i), end = ".Le" + std::to_string(i);
    return "        .def    " + f + "\n        .val    " + f + "\n        .scl    2\n"
           "        .type   0x24\n        .size   " + end + "-" + f + "\n        .endef\n"
           + f + ":\n"
           "        .def    .bf\n        .scl    101\n        .line   " + std::to_string(10 * i + 1)
           + "\n        .endef\n"
           + (with_lines ? "        .ln     1\n        nop\n        .ln     2\n" : "        nop\n")
           + "        rts\n        nop\n"
             "        .def    .ef\n        .scl    101\n        .line   2\n        .endef\n"
           + end + ":\n";
  };
  std::string source = "        .text\n        .file   \"cut.c\"\n" + function(0, true)
                       + function(1, true) + function(2, false);
  objfile *o = load(assemble(source));
  ASSERT_NE(o, nullptr);
  const struct { const char *name; int line, next_line; } cases[] = {
    { "f1", 11, 12 },
    { "f2", 21, 21 },                       // no entries: its .bf line throughout
  };
  for (const auto &c : cases)
    {
      const msymbol *m = find_msymbol(o, c.name);
      ASSERT_NE(m, nullptr) << c.name;
      EXPECT_EQ(source_line_at_pc(m->address, 0).line, c.line) << c.name;
      EXPECT_EQ(source_line_at_pc(m->address + 2, 0).line, c.next_line) << c.name;
    }
}

TEST_F(CoffReaderTest, BadStructureGivesComplaintsAndReadingGoesOn)
{
  std::string source =
    "        .text\n"
    "        .file   \"c.c\"\n"
    "        .def    .ef\n        .scl    101\n        .line   1\n        .endef\n"
    "        .def    .eb\n        .val    0x1000\n        .scl    100\n        .endef\n"
    "        .def    _weird\n        .val    0\n        .scl    5\n        .type   4\n        .endef\n"
    "        .def    _hidden\n        .val    0\n        .scl    106\n        .type   4\n        .endef\n"
    + one_function("");
  complaint_limit = 10;
  interpreter_output out;
  objfile *o = load(assemble(source), &out);
  ASSERT_NE(o, nullptr) << out.err;
  for (const char *text : { "`.ef' symbol without matching `.bf' symbol ignored starting at symnum",
                            "`.eb' symbol without matching `.bb' symbol ignored starting at symnum",
                            "Bad n_sclass for symbol _weird",
                            "Bad n_sclass for symbol _hidden" })
    EXPECT_NE(out.out.find(text), std::string::npos) << text << "\n" << out.out;
  EXPECT_NE(find_function(o, "f"), nullptr) << "the function after the bad entries is read";
}

// Block markers that do not nest (found by the fuzz target): the complaint, and the
// symbols pending before the unmatched block are given back (LeakSanitizer checks).
TEST_F(CoffReaderTest, MismatchedBlockEndsGiveAComplaintAndLoseNoPendingList)
{
  std::string body =
    "        .def    x\n        .val    4\n        .scl    1\n        .type   4\n        .endef\n"
    "        .def    .bb\n        .scl    100\n        .line   11\n        .endef\n"
    "        .def    .bf\n        .scl    101\n        .line   12\n        .endef\n"
    "        .def    .eb\n        .scl    100\n        .line   13\n        .endef\n"
    "        .def    .eb\n        .scl    100\n        .line   14\n        .endef\n"
    "        .def    .bb\n        .scl    100\n        .line   15\n        .endef\n"
    "        .def    .eb\n        .scl    100\n        .line   16\n        .endef\n";
  complaint_limit = 10;
  interpreter_output out;
  objfile *o = load(assemble(one_function(body)), &out);
  ASSERT_NE(o, nullptr) << out.err;
  EXPECT_NE(out.out.find("Mismatched .eb symbol ignored starting at symnum"), std::string::npos)
    << out.out;
  EXPECT_NE(find_function(o, "f"), nullptr);
}

TEST_F(CoffReaderTest, ComplaintsAreSilentByDefault)
{
  std::string source = "        .text\n        .file   \"c.c\"\n"
                       "        .def    .ef\n        .scl    101\n        .line   1\n        .endef\n"
                       + one_function("");
  interpreter_output out;
  ASSERT_NE(load(assemble(source), &out), nullptr);
  EXPECT_EQ(out.out.find("During symbol reading"), std::string::npos) << out.out;
}

// (The fixture assembler finds a tag by its name, so the complete struct has another tag;
// the completion goes by the typedef's name.)
TEST_F(CoffReaderTest, AnOpaqueStructIsCompletedFromAnotherFilesPointerTypedef)
{
  std::string source =
    "        .text\n"
    "        .file   \"a.c\"\n"
    "        .def    s\n        .scl    10\n        .type   8\n        .size   0\n        .endef\n"
    "        .def    .eos\n        .val    0\n        .scl    102\n        .size   0\n        .endef\n"
    "        .def    sp\n        .scl    13\n        .type   0x18\n        .tag    s\n        .size   0\n        .endef\n"
    "        .file   \"b.c\"\n"
    "        .def    t\n        .scl    10\n        .type   8\n        .size   8\n        .endef\n"
    "        .def    x\n        .val    0\n        .scl    8\n        .type   4\n        .endef\n"
    "        .def    y\n        .val    4\n        .scl    8\n        .type   4\n        .endef\n"
    "        .def    .eos\n        .val    8\n        .scl    102\n        .size   8\n        .endef\n"
    "        .def    sp\n        .scl    13\n        .type   0x18\n        .tag    t\n        .size   8\n        .endef\n"
    + one_function("");
  objfile *o = load(assemble(source));
  ASSERT_NE(o, nullptr);
  symbol *declared = find_symbol(find_symtab(o, "a.c"), "sp");
  symbol *defined = find_symbol(find_symtab(o, "b.c"), "sp");
  ASSERT_NE(declared, nullptr);
  ASSERT_NE(defined, nullptr);
  ASSERT_NE(declared->type->target_type, defined->type->target_type);
  type_node *completed = declared->type->target_type;
  EXPECT_EQ(completed->length, 8);
  ASSERT_EQ(completed->nfields, 2);
  EXPECT_STREQ(completed->fields[1].name, "y");
}

// A function whose line-number pointer lies outside the loaded line numbers gets none of
// them (or, below their start, a complaint), only its ".bf" line at its start, and
// nothing is read outside the area.
TEST_F(CoffReaderTest, LinePointersOutsideTheLineNumbersAreNotFollowed)
{
  struct entry { uint32_t pointer; const char *complaint; };
  const entry table[] = {
    { 0x7ffffff0, nullptr },
    { 4, "Line number pointer 4 lower than start of line numbers" },
  };
  for (const entry &e : table)
    {
      fixkit_asm_options options;
      fixkit_object object;
      std::string errors;
      ASSERT_TRUE(fixkit_assemble(one_function(""), options, &object, &errors)) << errors;
      for (fixkit_coff_symbol &s : object.symbols)
        if (s.name == "_f")
          {
            s.aux[0].lnnoptr_line = -1;
            s.aux[0].lnnoptr = e.pointer;
          }
      std::vector<uint8_t> bytes = fixkit_write_coff(object);
      std::string path = write_file("bad-pointer.coff", "");
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                   std::streamsize(bytes.size()));
      complaint_limit = 10;
      interpreter_output out;
      objfile *o = load(path, &out);
      ASSERT_NE(o, nullptr) << out.err;
      if (e.complaint)
        {
          EXPECT_NE(out.out.find(e.complaint), std::string::npos) << out.out;
        }
      else
        {
          symtab *st = find_symtab(o, "n.c");
          ASSERT_NE(st, nullptr);
          ASSERT_NE(st->lines, nullptr);
          ASSERT_EQ(st->lines->entry_count, 1);
          EXPECT_EQ(st->lines->entries[0].line, 10);
          EXPECT_EQ(st->lines->entries[0].pc, find_msymbol(o, "f")->address);
        }
      objfiles_destroy_all();
    }
}

// A symbol table of many times the size the reader takes from the file at once (3,000
// functions of eight entries, a struct definition among them), read whole: every
// function keeps its minimal symbol, its block with its locals and its lines, and the
// struct its members, whichever entries fall on the edges of what was read.  A last
// entry claiming auxiliary entries past the table's end (into the string table, then
// past the file's end) ends the read there without losing what came before.
TEST_F(CoffReaderTest, ALargeSymbolTableIsReadWholeAndALastEntryMayRunPastIt)
{
  constexpr int functions = 3000;
  std::string source = "        .text\n        .file   \"many.c\"\n";
  for (int i = 0; i < functions; i++)
    {
      std::string f = "_g" + std::to_string(i), end = ".Le" + std::to_string(i);
      if (i == functions / 2)
        source +=
          "        .def    pair\n        .scl    10\n        .type   8\n        .size   8\n        .endef\n"
          "        .def    first\n        .val    0\n        .scl    8\n        .type   4\n        .endef\n"
          "        .def    second\n        .val    4\n        .scl    8\n        .type   4\n        .endef\n"
          "        .def    .eos\n        .val    8\n        .scl    102\n        .size   8\n        .endef\n";
      source += "        .global " + f + "\n        .def    " + f + "\n        .val    " + f
                + "\n        .scl    2\n        .type   0x24\n        .size   " + end + "-" + f
                + "\n        .endef\n" + f + ":\n"
                "        .def    .bf\n        .scl    101\n        .line   " + std::to_string(i + 1)
                + "\n        .endef\n"
                "        .def    a\n        .val    0\n        .scl    1\n        .type   4\n        .endef\n"
                "        .def    b\n        .val    4\n        .scl    1\n        .type   4\n        .endef\n"
                "        .ln     1\n        mov r4,r0\n        .ln     2\n        rts\n        nop\n"
                "        .def    .ef\n        .scl    101\n        .line   2\n        .endef\n"
                + end + ":\n";
    }
  std::string path = assemble(source);
  for (bool run_past : { false, true })
    {
      if (run_past)
        {
          // The header's symbol-table position and entry count (big-endian words at 8
          // and 12); the last entry's auxiliary count is its eighteenth byte.
          std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
          unsigned char header[16];
          file.read(reinterpret_cast<char *>(header), sizeof header);
          auto word = [&] (int at) {
            return uint32_t(header[at]) << 24 | uint32_t(header[at + 1]) << 16
                   | uint32_t(header[at + 2]) << 8 | header[at + 3];
          };
          file.seekp(std::streamoff(word(8)) + std::streamoff(word(12) - 1) * 18 + 17);
          file.put(char(200));
        }
      objfile *o = load(path);
      ASSERT_NE(o, nullptr) << run_past;
      symtab *st = find_symtab(o, "many.c");
      ASSERT_NE(st, nullptr);
      ASSERT_NE(st->lines, nullptr);
      EXPECT_EQ(st->lines->entry_count, 2 * functions) << run_past;
      for (int i = 0; i < functions; i++)
        {
          std::string name = "g" + std::to_string(i);
          const msymbol *m = find_msymbol(o, name.c_str());
          ASSERT_NE(m, nullptr) << name;
          symbol *f = find_function(o, name.c_str());
          ASSERT_NE(f, nullptr) << name;
          EXPECT_EQ(f->value.function_block->start, m->address) << name;
          ASSERT_EQ(f->value.function_block->symbol_count, 2) << name;
          EXPECT_STREQ(f->value.function_block->symbols[1]->name, "b") << name;
          EXPECT_EQ(source_line_at_pc(m->address + 2, 0).line, i + 2) << name;
        }
      symbol *pair = find_symbol(st, "pair", NAMESPACE_STRUCT);
      ASSERT_NE(pair, nullptr);
      ASSERT_EQ(pair->type->nfields, 2);
      EXPECT_STREQ(pair->type->fields[1].name, "second");
      objfiles_destroy_all();
    }
}
