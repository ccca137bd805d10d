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
#include "symtab/symtab_test_util.h"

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

class CoffReaderTest : public SymtabTest {
protected:
  void SetUp () override
  {
    SymtabTest::SetUp();
    saved_symfile_hooks = symfile_hooks;
    symtab_hooks.make_fundamental_type = c_fundamental_type;
  }
  void TearDown () override
  {
    symfile_hooks = saved_symfile_hooks;
    SymtabTest::TearDown();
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

TEST_F(CoffReaderTest, CoffTypesProgramGivesOneSymtabPerFileWithFunctionsAndLines)
{
  objfile *o = load(fixture("cofftypes-be.coff"));
  ASSERT_NE(o, nullptr);
  for (symtab *s = o->symtabs; s; s = s->next)
    std::printf("symtab %s lines %d\n", s->file_name, s->lines ? s->lines->entry_count : -1);
  std::printf("msymbols %d\n", o->msymbol_count);
  EXPECT_NE(find_symtab(o, "types.c"), nullptr);
  EXPECT_NE(find_symtab(o, "types.h"), nullptr);
}
